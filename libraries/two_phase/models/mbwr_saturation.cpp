// MBWR saturation states, state inversions, characteristic points, the
// critical point of the equation and the Joule-Thomson inversion. The
// saturation and (p, T) functions evaluate the temperature functions once
// per call (coefficient vector K with the scale T^2) and then only density
// terms; the (p, rho) functions compute the density's exponential factor
// once and iterate on temperature.
#include <cmath>

#include "runtime/kernel/messages.h"
#include "libraries/two_phase/models/eos_family.h"
#include "libraries/two_phase/models/mbwr.h"
#include "libraries/two_phase/models/mbwr_internal.h"
#include "libraries/two_phase/tpf_registry.h"
#include "runtime/solvers/dense_lu.h"

namespace tvk::eos2 {
namespace {
using namespace tvk::eos2::mbwr;

// Binds one property block to one MBWR slot and adapts the equation to the shared solvers in two
// forms: AtT fixes the temperature and varies density, AtDensity fixes the density and varies
// temperature. Both forms keep a reference to this object, so it must outlive them. The entries
// below pass a temporary, which lasts until the full call expression ends.
struct Mbwr {
  const tpf_props_block &block;
  int slot, index;
  const double *c;
  double M, Rb;

  // Members initialise in declaration order, and M and Rb read block, so block has to stay
  // declared first. Slot ends the run on a bad or empty slot, so c points to a usable equation
  // afterwards. Dividing R_eos by 100 turns J/(mol K) into the bar l/(mol K) of the coefficients,
  // since 1 bar l is 100 J.
  Mbwr(int slotNumber, int blockIndex, const char *function)
      : block(tpf::Block(blockIndex, function)),
        slot(slotNumber),
        index(blockIndex),
        c(Slot(slotNumber, function)),
        M(static_cast<double>(block.molar_mass)),
        Rb(static_cast<double>(block.R_eos / 100)) {}

  // A density in kg/m3 has the same value in g/l, so dividing by g/mol gives mol/l: 36 kg/m3 at 18
  // g/mol is 2 mol/l.
  double Molar(double rho) const { return static_cast<double>(rho / block.molar_mass); }
  double Pressure(double rho, double T) const {
    int s = slot, b = index;
    return mbwrx_pressure_(&rho, &T, &s, &b);
  }

  // The equation at one temperature: K = (T^2 a_10 .. T^2 a_15, a_9 .. a_1)
  // and, at each density, e = F / T^2.
  struct AtTemperature {
    const Mbwr &m;
    double K[15], e0;
    // c[33] is -gamma, so the exponent here is +gamma x^2 and the quotient equals F / T^2. At very
    // high density the exponential overflows to infinity and e becomes 0, which simply drops the
    // exponential part.
    double E(double x) const { return e0 / std::exp(-m.c[33] * x * x); }
    // The unnamed second argument is ignored: the temperature is the one AtT was given, and
    // another T needs a new AtTemperature.
    double Pressure(double rho, double) const {
      const double x = m.Molar(rho);
      return mbwrx_sat_pressure_(x, E(x), K);
    }
    double DpDv(double rho, double) const {
      const double x = m.Molar(rho);
      return mbwrx_sat_dpdv_(x, m.c[33], m.M, E(x), K);
    }
    double D2pDv2(double rho, double) const {
      const double x = m.Molar(rho);
      return mbwrx_sat_d2pdv2_(x, m.c[33], m.M, m.c[32], E(x), K);
    }
    // This is the integral of p dv up to a constant, so the difference between two densities is
    // what has meaning. It takes a logarithm of x and therefore needs a positive density. e0
    // supplies the exponential part's value at zero density, where F is 1.
    double IntPdv(double rho, double) const {
      const double x = m.Molar(rho);
      return mbwrx_sat_intpdv_(x, m.M, e0, m.c[32], E(x), K);
    }
  };
  // The scale T^2 put on the exponential coefficients must match the 1 / T^2 in e0. At 300 K they
  // are 90000 and 1/90000, and their product of 1 leaves the pressure unchanged; altering one
  // alone would rescale the exponential terms. T must not be zero.
  AtTemperature AtT(double T) const {
    AtTemperature at{*this, {}, 1 / (T * T)};
    double a[15];
    TemperatureFunctions(c, Rb, T, 0, a);
    Vector(a, T * T, at.K);
    return at;
  }

  // The equation at one density, its exponential factor computed once.
  struct AtDensityOf {
    // F depends on density alone, so it stays valid while a solver changes T. The locals in the
    // methods exist because the entries take non-const addresses.
    const Mbwr &m;
    double rho, F;
    double Pressure(double T) const {
      double r = rho, t = T, f = F;
      int s = m.slot, b = m.index;
      return mbwrx_pil_pressure_(&r, &t, &s, &b, &f);
    }
    double DpDt(double T) const {
      double r = rho, t = T, f = F;
      int s = m.slot, b = m.index;
      return mbwrx_pil_dpdt_(&r, &t, &s, &b, &f);
    }
  };
  // F here is the plain factor without the 1 / T^2 scale, as the pil entries expect; it is not
  // interchangeable with AtTemperature's e.
  AtDensityOf AtDensity(double rho) const {
    const double x = Molar(rho);
    return {*this, rho, std::exp(c[33] * x * x)};
  }
};

}  // namespace
}  // namespace tvk::eos2

using tvk::eos2::Mbwr;
namespace eos = tvk::eos2;

extern "C" {

void mbwrx_sat_t_(double *T, double *V, double *vV, double *vL, double *p, double *x, int *rank,
                  int *block) {
  eos::SatAtTOfVolume(Mbwr(*rank, *block, "mbwrx_sat_t_"), *T, *V, vV, vL, p, x);
}

// Unlike mbwrx_sat_t_, x is an input here and no total volume is taken.
void mbwrx_sat2_t_(double *T, double *x, double *vV, double *vL, double *p, int *rank, int *block) {
  eos::SatAtTOfQuality(Mbwr(*rank, *block, "mbwrx_sat2_t_"), *T, *x, vV, vL, p);
}

void mbwrx_sat3_t_(double *T, double *vV, double *vL, double *p, int *rank, int *block) {
  eos::SatAtT(Mbwr(*rank, *block, "mbwrx_sat3_t_"), *T, vV, vL, p);
}

// The saturation lookup by pressure works from the block alone, so the slot argument is unnamed
// and is not checked here. The slope is the return value; the volumes and temperature go out
// through the pointers.
double mbwrx_sat_props_(double *p, double *vV, double *vL, double *T, int *, int *block) {
  double slope;
  eos::SatVolumesAtP(tpf::Block(*block, "mbwrx_sat_props_"), *p, vV, vL, T, &slope);
  return slope;
}

double mbwrx_sat_props_2_(double *p, double *rhoV, double *rhoL, double *T, int *, int *block) {
  const eos::SatOfP s = eos::SatAtP(tpf::Block(*block, "mbwrx_sat_props_2_"), *p);
  *rhoV = s.rhoV;
  *rhoL = s.rhoL;
  *T = s.T;
  return s.slope;
}

void mbwrx_sat3_opt_(double *p, double *vV, double *vL, double *T, int *, int *block) {
  eos::SatVolumesAtP(tpf::Block(*block, "mbwrx_sat3_opt_"), *p, vV, vL, T);
}

// The volume derivatives follow the slope in the shared function's argument list, so the slope is
// requested here as well.
double mbwrx_sat_props2_(double *p, double *vV, double *vL, double *dvV, double *dvL, double *T,
                         int *, int *block) {
  double slope;
  eos::SatVolumesAtP(tpf::Block(*block, "mbwrx_sat_props2_"), *p, vV, vL, T, &slope, dvV, dvL);
  return slope;
}

double mbwrx_vt_to_p_(double *pSat, double *V, double *T, int *rank, int *block) {
  return eos::PressureOfState(Mbwr(*rank, *block, "mbwrx_vt_to_p_"), *V, *T, pSat);
}

double mbwrx_pt_to_v_(double *p, double *T, int *rank, int *passes, int *block) {
  return eos::VolumeOfState(Mbwr(*rank, *block, "mbwrx_pt_to_v_"), *p, *T, nullptr, passes);
}

// Differs from mbwrx_pt_to_v_ in passing a phase and crossing tracker with its warning text, and
// in reporting no pass count.
double mbwr_pt_to_v_(double *p, double *T, int *phase, int *crossed, int *rank, int *block) {
  const eos::PhaseTracking track{phase, crossed, "\nWarning: saturation curve crossed  "};
  return eos::VolumeOfState(Mbwr(*rank, *block, "mbwr_pt_to_v_"), *p, *T, &track, nullptr);
}

// A mode other than 1 turns the second flag off. mbwrx_temp_ runs the same solver with the first
// flag off, the second on, and 1e-13 in place of 1e-10.
double mbwrx_pv_to_t_(double *p, double *rho, double *Tguess, int *mode, int *passes, int *rank,
                      int *block) {
  return eos::TemperatureOfState(Mbwr(*rank, *block, "mbwrx_pv_to_t_"), *p, *rho, *Tguess, true,
                                 *mode == 1, 1e-10, passes);
}

double mbwrx_temp_(double *p, double *rho, double *Tguess, int *passes, int *rank, int *block) {
  return eos::TemperatureOfState(Mbwr(*rank, *block, "mbwrx_temp_"), *p, *rho, *Tguess, false, true,
                                 1e-13, passes);
}

void mbwrx_critxy_(double *p, double *V, double *T, int *block) {
  eos::CriticalPoint(tpf::Block(*block, "mbwrx_critxy_"), p, V, T);
}

void mbwrx_tripxy_(double *p, double *V, double *T, int *block) {
  eos::TriplePoint(tpf::Block(*block, "mbwrx_tripxy_"), p, V, T);
}

void mbwrx_max_(double *p, double *V, double *T, int *block) {
  eos::MaximumPoint(tpf::Block(*block, "mbwrx_max_"), p, V, T);
}

// Newton on the scaled conditions V^3 (d2p/dv2) / T = 0 and
// V^2 (dp/dv) / T = 0 from the block's critical point.
void mbwrx_crit_(double *p, double *V, double *T, int *mode, int *rank, int *block) {
  const tpf_props_block &b = tpf::Block(*block, "mbwrx_crit_");
  // Called for its check alone, so that an unusable slot is reported under this function's name
  // before the derivative entries run.
  tvk::eos2::mbwr::Slot(*rank, "mbwrx_crit_");
  double v = eos::CriticalVolume(b), t = b.T_c, r1 = 0, r2 = 0;
  int i = 1;
  for (;;) {
    double rho = 1 / v;
    const double p1 = mbwrx_dpdv_(&rho, &t, rank, block);
    const double p2 = mbwrx_d2pdv2_(&rho, &t, rank, block);
    const double p3 = mbwrx_d3pdv3_(&rho, &t, rank, block);
    const double p2T = mbwrx_d3pdv2dt_(&rho, &t, rank, block);
    const double p1T = mbwrx_d2pdtdv_(&rho, &t, rank, block);
    // The matrix is stored by columns: the v-derivatives of both conditions, then their
    // T-derivatives. Differentiating V^3 p2 / T gives (V^3 / T)(p3 + 3 p2 / V) and (V^3 / T)(p2T -
    // p2 / T); the row factors V^3 / T and V^2 / T cancel against the right side, leaving -p2 and
    // -p1.
    double A[4] = {p3 + 3 * p2 / v, p2 + 2 * p1 / v, p2T - p2 / t, p1T - p1 / t};
    const double rhs[2] = {-p2, -p1};
    double s[2] = {0, 0};
    const int n = 2;
    // A failed solve or a non-finite step becomes a zero step, which satisfies the stop test below
    // and keeps v and t at their last values.
    if (!matsol_(&n, A, rhs, s) || !std::isfinite(s[0]) || !std::isfinite(s[1])) s[0] = s[1] = 0;
    if (*mode == 1) {
      v += s[0];
      t += s[1];
      r1 = s[0] / v;
      r2 = s[1] / t;
    } else {
      r1 = s[0] / v;
      r2 = s[1] / t;
      // For small r the factor is close to 1 + r, a full Newton step, while large steps saturate:
      // r = 0.5 gives about 1.1 instead of 1.5. The factor stays at or above 0.9, so v and t
      // cannot change sign, a bound mode 1 does not have.
      v *= 1 + 0.1 * std::tanh(10 * r1);
      t *= 1 + 0.1 * std::tanh(10 * r2);
    }
    // Both relative steps must fall below 1e-15 in the same pass. Otherwise the loop ends after
    // 10001 passes, since i starts at 1 and is tested before it is raised.
    const bool stop = (std::fabs(r1) < 1e-15 && std::fabs(r2) < 1e-15) || i > 10000;
    ++i;
    if (stop) break;
  }
  // The rho inside the loop belongs to the volume before the last step, so it is formed again from
  // the final v.
  double rho = 1 / v;
  *p = mbwrx_pressure_(&rho, &t, rank, block);
  *V = v;
  *T = t;
  tvkprintf("\n");
  tvkprintf("\nPoint CRITIQUE:\n");
  tvkprintf("----------------\n");
  tvkprintf("\n");
  tvkprintf("Pression    critique = %17.16e Pa\n", *p);
  // Octal 351 is the Latin-1 byte for an accented e, which keeps the source itself plain ASCII.
  tvkprintf("Temp\351rature critique = %17.16e K\n", *T);
  tvkprintf("Volume sp\351. critique = %17.16e m**3/kg\n\n", *V);
  tvkprintf("Pression    critique = %17.16e kPa\n", *p / 1000);
  tvkprintf("Temp\351rature critique = %17.16e K\n", *T);
  tvkprintf("Densit\351.    critique = %17.16e mol/l\n\n",
            static_cast<double>((1 / *V) / b.molar_mass));
  tvkprintf("nombre d'it\351rations fruit 3 = %d\n", i);
  tvkprintf("err. rel. Vc         = %4.3e\n", r1);
  tvkprintf("err. rel. Tc         = %4.3e\n", r2);
}

// Newton on G = T rho (dp/dT)_v / (dp/dv)_T + 1 = 0 (T (dp/dT)_v + V (dp/dv)_T
// = 0 divided by V (dp/dv)_T) in the relative temperature step, damped so
// that no pass changes T by more than 50 %.
void mbwrx_JT_(double *V, double *T, double *p, int *rank, int *passes, int *block) {
  const tpf_props_block &b = tpf::Block(*block, "mbwrx_JT_");
  tvk::eos2::mbwr::Slot(*rank, "mbwrx_JT_");
  double rho = 1 / *V;
  *T = 10 * b.T_c;
  *passes = 0;
  for (;;) {
    const double pv = mbwrx_dpdv_(&rho, T, rank, block);
    const double pT = mbwrx_dpdt_(&rho, T, rank, block);
    const double pTv = mbwrx_d2pdtdv_(&rho, T, rank, block);
    const double pTT = mbwrx_d2pdt2_(&rho, T, rank, block);
    // This is -G / (T dG/dT) with numerator and denominator multiplied by pv^2, so pv is not
    // divided by separately. The pTv term comes from differentiating the 1 / pv in G.
    const double r =
        -(*T * rho * pT * pv + pv * pv) / (rho * *T * (pT * pv + *T * pv * pTT - *T * pT * pTv));
    const bool usable = std::isfinite(r);
    // The factor lies between 0.5 and 1.5, so T stays positive; with r = -3 the first pass takes
    // 10 T_c to about 5 T_c. A non-finite r leaves T untouched and ends the loop.
    if (usable) *T *= 1 + 0.5 * std::tanh(2 * r);
    const bool stop = !usable || std::fabs(r) < 1e-14 || *passes > 1000;
    // Raised before the break, so passes returns the number of passes made, at most 1002.
    ++*passes;
    if (stop) break;
  }
  *p = mbwrx_pressure_(&rho, T, rank, block);
}

}  // extern "C"
