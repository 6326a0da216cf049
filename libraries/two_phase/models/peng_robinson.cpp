// Peng-Robinson equation of state per unit mass with a constant volume
// translation c: the equation works on the translated volume v = 1/rho + c,
//   p = R T / (v - b) - a alpha(T) / (v^2 + 2 b v - b^2),
//   alpha = (1 + kappa (1 - sqrt(T / T_c)))^2,
// with a, b, c, kappa and the specific gas constant R from the property
// block. Residual energies are taken against the ideal gas at the same
// density and temperature.
#include "libraries/two_phase/models/peng_robinson.h"

#include <cmath>

#include "libraries/two_phase/models/eos_family.h"
#include "libraries/two_phase/models/eos_tables.h"
#include "libraries/two_phase/tpf_registry.h"

namespace tvk::eos2 {
namespace {

constexpr double kSqrt2 = 1.41421356237309504880;

// The derivatives are exact ones of the closed form, so pressure, energy and entropy built from
// them stay consistent with each other.
struct Alpha {
  double value, d1, d2;  // alpha, d alpha/dT, d2 alpha/dT2
};

// Copies the block's constants and supplies the closed forms used by the entries below. AtT and
// AtDensity give the shared solvers a view with one variable fixed; each view refers back to this
// object, which must outlive it. The formulas need a translated volume above b, and apart from
// BoundDensity nothing here checks that.
struct PengRobinson {
  const tpf_props_block &block;
  double a, b, c, kappa, Tc;
  tpf_ext R;  // J/(kg K), extended precision as the block keeps it

  PengRobinson(int index, const char *function) : PengRobinson(tpf::Block(index, function)) {}
  explicit PengRobinson(const tpf_props_block &blk)
      : block(blk),
        a(blk.pr_a),
        b(blk.pr_b),
        c(blk.pr_c),
        kappa(blk.pr_kappa),
        Tc(blk.T_c),
        R(blk.R_spec) {}

  // T must be positive, because d1 and d2 divide by its root. At T = T_c, m is 1, so alpha is 1
  // and d1 is -kappa / T_c. The second derivative has no m because that part of d1 is a constant,
  // kappa^2 / T_c. With positive kappa, m reaches zero at sqrt(T / T_c) = 1 + 1 / kappa, for kappa
  // = 0.5 at 9 T_c; above that alpha rises again and d1 is positive.
  Alpha AlphaAt(double T) const {
    const double tau = std::sqrt(T / Tc);
    const double m = 1 + kappa * (1 - tau);
    return {m * m, -kappa * m / (Tc * tau), kappa * (1 + kappa) / (2 * T * std::sqrt(T * Tc))};
  }
  // Callers pass real densities; c is added here, or in Coefficients when a volume is given. It
  // must be added once, since a second shift would move the pole at b.
  double Translated(double rho) const { return 1 / rho + c; }
  // Equals (v + (1 - sqrt 2) b)(v + (1 + sqrt 2) b), which is positive for v above about 0.414 b
  // and so throughout v > b; at v = b it is 2 b^2.
  double D(double v) const { return v * v + 2 * b * v - b * b; }
  // ln((v + (1 - sqrt 2) b) / (v + (1 + sqrt 2) b)) / (2 sqrt 2 b): the
  // integral of dv / D from infinity.
  double LogTerm(double v) const {
    // Negative for v > b > 0 and tending to 0 as v grows, which makes the residual energies vanish
    // at zero density. At v = b it is about -0.623 / b. b must not be zero, as it divides the
    // result.
    return std::log((v + (1 - kSqrt2) * b) / (v + (1 + kSqrt2) * b)) / (2 * kSqrt2 * b);
  }
  // The product is formed with the extended-precision R and rounded to double once.
  double RT(double T) const { return static_cast<double>(R * T); }

  double Pressure(double rho, double T) const {
    const double v = Translated(rho);
    return RT(T) / (v - b) - a * AlphaAt(T).value / D(v);
  }
  double DpDt(double rho, double T) const {
    const double v = Translated(rho);
    return static_cast<double>(R / (v - b)) - a * AlphaAt(T).d1 / D(v);
  }
  // The integral of T (dp/dT)_v - p from infinite volume. The R T / (v - b) part cancels in that
  // difference, so only the attraction term contributes.
  double U(double rho, double T) const {
    const Alpha al = AlphaAt(T);
    return a * (al.value - T * al.d1) * LogTerm(Translated(rho));
  }
  // The integral of (dp/dT)_v less the ideal gas's R rho. The logarithm combines the translated v
  // - b with the untranslated rho; their product tends to 1 at low density, so the residual
  // entropy goes to 0 there.
  double S(double rho, double T) const {
    const double v = Translated(rho);
    return static_cast<double>(R * std::log((v - b) * rho)) - a * AlphaAt(T).d1 * LogTerm(v);
  }

  // The equation at one temperature, for the shared solvers. Densities are
  // kept below the co-volume's pole: a step past it goes halfway to it.
  struct AtTemperature {
    // rt and aAlpha are fixed when AtT builds this, so the methods ignore their second argument
    // and evaluate at AtT's temperature.
    const PengRobinson &m;
    double rt, aAlpha;
    double Pressure(double rho, double) const {
      const double v = m.Translated(rho);
      return rt / (v - m.b) - aAlpha / m.D(v);
    }
    // Because c is a constant, a derivative with respect to the translated volume is also the one
    // with respect to 1/rho.
    double DpDv(double rho, double) const {
      const double v = m.Translated(rho), d = m.D(v);
      return -rt / ((v - m.b) * (v - m.b)) + 2 * aAlpha * (v + m.b) / (d * d);
    }
    double D2pDv2(double rho, double) const {
      const double v = m.Translated(rho), d = m.D(v), w = v - m.b;
      // The second term is the derivative of 2 aAlpha (v + b) / D^2, using D - 4 (v + b)^2 = -(3
      // v^2 + 6 b v + 5 b^2).
      return 2 * rt / (w * w * w) -
             2 * aAlpha * (3 * v * v + 6 * m.b * v + 5 * m.b * m.b) / (d * d * d);
    }
    // An antiderivative of p in v, so its constant is arbitrary and differences between two
    // densities at the same T are what count.
    double IntPdv(double rho, double) const {
      const double v = m.Translated(rho);
      return rt * std::log(v - m.b) - aAlpha * m.LogTerm(v);
    }
    // Takes the density a solver stands at and the one it proposes, and returns the proposal
    // unchanged if it is positive and its translated volume exceeds b.
    double BoundDensity(double from, double to) const {
      const double vTo = m.Translated(to);
      // The separate test on to is needed because a zero density has infinite volume and would
      // pass the first one. A NaN fails the comparison and is replaced too.
      if (vTo > m.b && to > 0) return to;
      double vFrom = m.Translated(from);
      // If the starting density is itself past the pole, 2 b stands in for it and the result lies
      // at 1.5 b.
      if (!(vFrom > m.b)) vFrom = 2 * m.b;
      // The midpoint is taken in translated volume, then c is removed to return a real density.
      // With b = 0.001, c = 0, from = 500 and to = 1250, the volumes are 0.002 and 0.0008, so the
      // step ends at 0.0015, a density of about 667.
      return 1 / (0.5 * (vFrom + m.b) - m.c);
    }
  };
  AtTemperature AtT(double T) const { return {*this, RT(T), a * AlphaAt(T).value}; }

  // The equation at one density: p = C1 T + C2 alpha(T).
  struct AtDensityOf {
    // C1 and C2 do not depend on temperature, so an iteration on T recomputes just alpha and its
    // derivative.
    const PengRobinson &m;
    double C1, C2;
    double Pressure(double T) const { return C1 * T + C2 * m.AlphaAt(T).value; }
    double DpDt(double T) const { return C1 + C2 * m.AlphaAt(T).d1; }
  };
  AtDensityOf AtDensity(double rho) const {
    double C1, C2;
    Coefficients(1 / rho, &C1, &C2);
    return {*this, C1, C2};
  }
  // Takes the untranslated specific volume, not a density. C2 carries the minus sign of the
  // attraction term, so the two parts are added.
  void Coefficients(double V, double *C1, double *C2) const {
    const double v = V + c;
    *C1 = static_cast<double>(R / (v - b));
    *C2 = -a / D(v);
  }
};

}  // namespace
}  // namespace tvk::eos2

using tvk::eos2::PengRobinson;
namespace eos = tvk::eos2;

extern "C" {

double peng_robinson_pressure_(double *rho, double *T, int *block) {
  return PengRobinson(*block, "peng_robinson_pressure_").Pressure(*rho, *T);
}

double peng_robinson_dpdt_(double *rho, double *T, int *block) {
  return PengRobinson(*block, "peng_robinson_dpdt_").DpDt(*rho, *T);
}

// Goes through AtT so that the entry and the solvers share one formula; the T passed to DpDv is
// ignored.
double peng_robinson_dpdv_(double *rho, double *T, int *block) {
  const PengRobinson m(*block, "peng_robinson_dpdv_");
  return m.AtT(*T).DpDv(*rho, *T);
}

double peng_robinson_d2pdv2_(double *rho, double *T, int *block) {
  const PengRobinson m(*block, "peng_robinson_d2pdv2_");
  return m.AtT(*T).D2pDv2(*rho, *T);
}

double peng_robinson_u_(double *rho, double *T, int *block) {
  return PengRobinson(*block, "peng_robinson_u_").U(*rho, *T);
}

// Residual Helmholtz energy u - T s with the entropy below (the logarithm
// of the translated v - b times the density), so that f, u and s agree for
// any translation.
double peng_robinson_f_(double *rho, double *T, int *block) {
  const PengRobinson m(*block, "peng_robinson_f_");
  return m.U(*rho, *T) - *T * m.S(*rho, *T);
}

// Enthalpy less the ideal-gas internal energy: u_res + p / rho (the
// untranslated p v, so that h - u = p v for any translation).
double peng_robinson_h_(double *rho, double *T, int *block) {
  const PengRobinson m(*block, "peng_robinson_h_");
  return m.U(*rho, *T) + m.Pressure(*rho, *T) / *rho;
}

double peng_robinson_s_(double *rho, double *T, int *block) {
  return PengRobinson(*block, "peng_robinson_s_").S(*rho, *T);
}

// The plain integral of p dv, with neither the sign change nor the ideal-gas part removed; it is
// not the residual Helmholtz energy of peng_robinson_f_.
double peng_robinson_intpdv_(double *rho, double *T, int *block) {
  const PengRobinson m(*block, "peng_robinson_intpdv_");
  return m.AtT(*T).IntPdv(*rho, *T);
}

double peng_robinson_dudv_(double *rho, double *T, int *block) {
  const PengRobinson m(*block, "peng_robinson_dudv_");
  const tvk::eos2::Alpha al = m.AlphaAt(*T);
  // T (dp/dT)_v - p, the integrand behind U: the R T / (v - b) terms cancel and the attraction
  // term remains.
  return m.a * (al.value - *T * al.d1) / m.D(m.Translated(*rho));
}

double peng_robinson_dudt_(double *rho, double *T, int *block) {
  const PengRobinson m(*block, "peng_robinson_dudt_");
  // Differentiating alpha - T d1 with respect to T leaves -T d2, as the two d1 terms cancel.
  // LogTerm is negative for v > b, so with positive a, b and kappa the result is positive.
  return -m.a * *T * m.AlphaAt(*T).d2 * m.LogTerm(m.Translated(*rho));
}

void peng_robinson_temperature_coeff_(double *T, double *alpha, double *dalpha, int *block) {
  const tvk::eos2::Alpha al = PengRobinson(*block, "peng_robinson_temperature_coeff_").AlphaAt(*T);
  *alpha = al.value;
  *dalpha = al.d1;
}

// With peng_robinson_temperature_coeff_ this splits the pressure as C1 T + C2 alpha, so a caller
// can hold one pair fixed while the other variable changes.
void peng_robinson_density_coeff_(double *V, double *C1, double *C2, int *block) {
  PengRobinson(*block, "peng_robinson_density_coeff_").Coefficients(*V, C1, C2);
}

// The unnamed argument sits where the MBWR entry takes its slot and is not read, since this
// equation's constants come from the block.
void peng_robinson_sat_t_(double *T, double *V, double *vV, double *vL, double *p, double *x, int *,
                          int *block) {
  eos::SatAtTOfVolume(PengRobinson(*block, "peng_robinson_sat_t_"), *T, *V, vV, vL, p, x);
}

void peng_robinson_sat2_t_(double *T, double *x, double *vV, double *vL, double *p, int *,
                           int *block) {
  eos::SatAtTOfQuality(PengRobinson(*block, "peng_robinson_sat2_t_"), *T, *x, vV, vL, p);
}

void peng_robinson_sat3_t_(double *T, double *vV, double *vL, double *p, int *, int *block) {
  eos::SatAtT(PengRobinson(*block, "peng_robinson_sat3_t_"), *T, vV, vL, p);
}

// The lookup by pressure reads the block directly, so no PengRobinson object is built and the
// cubic's constants are not passed on.
double peng_robinson_sat_props_(double *p, double *vV, double *vL, double *T, int *, int *block) {
  double slope;
  eos::SatVolumesAtP(tpf::Block(*block, "peng_robinson_sat_props_"), *p, vV, vL, T, &slope);
  return slope;
}

double peng_robinson_sat_props_2_(double *p, double *rhoV, double *rhoL, double *T, int *,
                                  int *block) {
  const eos::SatOfP s = eos::SatAtP(tpf::Block(*block, "peng_robinson_sat_props_2_"), *p);
  *rhoV = s.rhoV;
  *rhoL = s.rhoL;
  *T = s.T;
  return s.slope;
}

void peng_robinson_sat3_opt_(double *p, double *vV, double *vL, double *T, int *, int *block) {
  eos::SatVolumesAtP(tpf::Block(*block, "peng_robinson_sat3_opt_"), *p, vV, vL, T);
}

double peng_robinson_sat_props2_(double *p, double *vV, double *vL, double *dvV, double *dvL,
                                 double *T, int *, int *block) {
  double slope;
  eos::SatVolumesAtP(tpf::Block(*block, "peng_robinson_sat_props2_"), *p, vV, vL, T, &slope, dvV,
                     dvL);
  return slope;
}

double peng_robinson_vt_to_p_(double *pSat, double *V, double *T, int *, int *block) {
  return eos::PressureOfState(PengRobinson(*block, "peng_robinson_vt_to_p_"), *V, *T, pSat);
}

double peng_robinson_pt_to_v_(double *p, double *T, int *, int *passes, int *block) {
  return eos::VolumeOfState(PengRobinson(*block, "peng_robinson_pt_to_v_"), *p, *T, nullptr,
                            passes);
}

// Passes the caller's phase and crossed pointers to the solver in place of a pass counter;
// peng_robinson_pt_to_v_ does the reverse.
double peng_robinson_pt_to_v2_(double *p, double *T, int *phase, int *crossed, int *, int *block) {
  const eos::PhaseTracking track{phase, crossed, "\nWarning: saturation curve crossed ! "};
  return eos::VolumeOfState(PengRobinson(*block, "peng_robinson_pt_to_v2_"), *p, *T, &track,
                            nullptr);
}

// A mode of 1 sets the second flag. peng_robinson_temp_ fixes the flags at false and true and
// passes 1e-13 instead of 1e-10.
double peng_robinson_pv_to_t_(double *p, double *rho, double *Tguess, int *mode, int *passes, int *,
                              int *block) {
  return eos::TemperatureOfState(PengRobinson(*block, "peng_robinson_pv_to_t_"), *p, *rho, *Tguess,
                                 true, *mode == 1, 1e-10, passes);
}

// Has no slot position, unlike mbwrx_temp_, so the two argument lists are not interchangeable.
double peng_robinson_temp_(double *p, double *rho, double *Tguess, int *passes, int *block) {
  return eos::TemperatureOfState(PengRobinson(*block, "peng_robinson_temp_"), *p, *rho, *Tguess,
                                 false, true, 1e-13, passes);
}

void peng_robinson_critxy_(double *p, double *V, double *T, int *block) {
  eos::CriticalPoint(tpf::Block(*block, "peng_robinson_critxy_"), p, V, T);
}

void peng_robinson_tripxy_(double *p, double *V, double *T, int *block) {
  eos::TriplePoint(tpf::Block(*block, "peng_robinson_tripxy_"), p, V, T);
}

void peng_robinson_max_(double *p, double *V, double *T, int *block) {
  eos::MaximumPoint(tpf::Block(*block, "peng_robinson_max_"), p, V, T);
}

int peng_robinson_sat_data_(int *rank, int *rows, const double **table, double *Tc, double *pc,
                            double *rhoc) {
  // The rank is checked before it indexes the table list. A rank out of range sets rows to 0 and
  // returns 2, leaving table, Tc, pc and rhoc as the caller had them.
  if (*rank < 0 || *rank >= eos::kPengRobinsonRanks) {
    *rows = 0;
    return 2;
  }
  return eos::HandOut(eos::kPengRobinsonTables[*rank], rows, table, Tc, pc, rhoc);
}

}  // extern "C"
