// Saturation of Helmholtz fluids at a temperature or a pressure: start
// values from the block's saturation splines, one correction of the
// saturated densities on the equation of state for a pure fluid, the mean
// line p = a(T) rho + b(T) of a blend with a temperature glide, and the
// two-phase derivatives on the mean line.
#include <cmath>

#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "libraries/two_phase/cpexp.h"
#include "runtime/tables/cubic_spline.h"

namespace tvk::helm {

// Finds saturated densities together with the pressure or temperature, and the derivatives inside
// the two-phase region. The exported functions turn a block number into a view of the block, with
// the equation of state attached where needed, and pass it to SatAtT, SatAtP, SatAtPH or
// TwoPhaseDerivative. SatAtP and the Opt cases of SatAtT work from the splines alone; the other
// cases may also evaluate the equation of state. Beyond the critical point the solvers return a
// marker with a liquid density of -1, so callers have to test for it before using the densities.
double Spline(const BlockView &b, SatCurve c, double x) {
  return sat::ReadSaturationCurve(b.sat_spline, c, x);
}

double SplineSlope(const BlockView &b, SatCurve c, double x) {
  return sat::ReadSaturationSlope(b.sat_spline, c, x);
}

// A saturated density at p on one side; below the first knot of the
// curves of p (their straight tails reach zero density) the curve of T at
// that side's saturation temperature T.
double DensityOfP(const BlockView &b, bool vapour, double p, double T) {
  const SatCurve ofP = vapour ? kRhoVapourOfP : kRhoLiquidOfP;
  if (p < CubicSplineFirstKnot(b.sat_spline[ofP]))
    return Spline(b, vapour ? kRhoVapourOfT : kRhoLiquidOfT, T);
  return Spline(b, ofP, p);
}

// The saturation temperature at p on the liquid (bubble) or the vapour
// (dew) side: the T(p) curve's value, refined on the p(T) curve of that
// side, so that p(T) and T(p) are one curve read both ways.
double TemperatureOfP(const BlockView &b, bool vapour, double p) {
  const SatCurve pOfT = vapour ? kPVapourOfT : kPLiquidOfT;
  return sat::TemperatureOnCurve(
      p, Spline(b, vapour ? kTVapourOfP : kTLiquidOfP, p),
      [&](double T) { return Spline(b, pOfT, T); },
      [&](double T) { return SplineSlope(b, pOfT, T); });
}

// The vapour output carries the critical density converted by the molar mass, while the negative
// liquid density flags that there are no two phases.
void CriticalMarker(const BlockView &b, double *rhoV, double *rhoL) {
  *rhoV = static_cast<double>(b.rho_c * b.molar_mass);
  *rhoL = -1;
}

// The block holds p_c in kPa, while the pressures compared with it are in Pa.
double CriticalPressure(const BlockView &b) { return 1000 * b.p_c; }

double EosAt::Pressure(double rho, double T) const { return eval(Property::Pressure, rho, T); }
double EosAt::DpDv(double rho, double T) const { return eval(Property::DpDv, rho, T); }
double EosAt::D2pDv2(double rho, double T) const { return eval(Property::D2pDv2, rho, T); }
double EosAt::IntPdv(double rho, double T) const { return eval(Property::IntPdv, rho, T); }
double EosAt::DpDt(double rho, double T) const { return eval(Property::DpDt, rho, T); }
double EosAt::eval(Property which, double rho, double T) const {
  // For a mixture the slot field holds the mixture number, not a pure-fluid slot.
  if (mixture) return MixturePropertyAt(which, rho, T, slot, view, function, view.index);
  return PropertyAt(which, rho, T, slot, view, function, view.index);
}

namespace {

// The pressures at both corrected densities, combined by `combine`; a
// negative result while either pressure is negative falls back to p0.
template <class Combine>
double Combined(const EosAt &eos, double T, double rhoV, double rhoL, double p0, Combine combine) {
  const double PV = eos.Pressure(rhoV, T), PL = eos.Pressure(rhoL, T);
  const double p = combine(PV, PL);
  // A negative result from two non-negative pressures is kept; it can arise when the weight x lies
  // outside 0 to 1.
  if (p < 0 && (PL < 0 || PV < 0)) return p0;
  return p;
}

// The vapour mass fraction of a state of density rho between the saturated
// densities (lever rule; 0 when it cannot be formed).
double Quality(double rho, double rhoV, double rhoL) {
  // With rhoV = 10, rhoL = 1000 and rho = 20 the result is 980/990 * 10/20, about 0.495. It is not
  // clamped: a density above rhoL gives a negative value and one below rhoV a value above 1.
  if (rho == 0 || rhoL == rhoV) return 0;
  return ((rhoL - rho) / (rhoL - rhoV)) * rhoV / rho;
}

void SatAtTOpt(const BlockView &b, double T, double rho, double *rhoV, double *rhoL, double *p,
               bool withRho, double x) {
  *rhoV = Spline(b, kRhoVapourOfT, T);
  *rhoL = Spline(b, kRhoLiquidOfT, T);
  // Without a glide the bubble and dew pressures coincide, so one curve serves and neither rho nor
  // x is used.
  if (!b.Glide()) {
    *p = Spline(b, kPLiquidOfT, T);
    return;
  }
  // withRho chooses which input counts, rho or x. Outside the band the pressure comes from the
  // nearer phase's curve, inside it from the mean line.
  if (withRho) {
    if (rho >= *rhoL)
      *p = Spline(b, kPLiquidOfT, T);
    else if (rho <= *rhoV)
      *p = Spline(b, kPVapourOfT, T);
    else
      *p = rho * Spline(b, kMeanAOfT, T) + Spline(b, kMeanBOfT, T);
    return;
  }
  // Values of x outside 0 to 1 use the curve at that end. In between, the overall density is
  // recovered from x by inverting the lever rule: rhoV = 10, rhoL = 1000 and x = 0.495 give
  // 10000/500, about 20, which then goes into the mean line.
  if (x <= 0)
    *p = Spline(b, kPLiquidOfT, T);
  else if (x >= 1)
    *p = Spline(b, kPVapourOfT, T);
  else
    *p = Spline(b, kMeanAOfT, T) * *rhoV * *rhoL / (*rhoV + x * (*rhoL - *rhoV)) +
         Spline(b, kMeanBOfT, T);
}

}  // namespace

void SatAtT(Sat which, const EosAt &eos, double T, double in, double *rhoV, double *rhoL,
            double *p) {
  const BlockView &b = eos.view;
  const bool opt = which == Sat::T1Opt || which == Sat::T2Opt || which == Sat::T3Opt;
  // The Opt cases count T equal to T_c as critical; the others still compute there.
  if (opt ? T >= b.T_c : T > b.T_c) {
    CriticalMarker(b, rhoV, rhoL);
    *p = CriticalPressure(b);
    return;
  }
  switch (which) {
    case Sat::T1Opt:
      SatAtTOpt(b, T, in, rhoV, rhoL, p, true, 0);
      return;
    case Sat::T2Opt:
      SatAtTOpt(b, T, 0, rhoV, rhoL, p, false, in);
      return;
    case Sat::T3Opt:
      *rhoV = Spline(b, kRhoVapourOfT, T);
      *rhoL = Spline(b, kRhoLiquidOfT, T);
      *p = b.Glide() ? (Spline(b, kPVapourOfT, T) + Spline(b, kPLiquidOfT, T)) / 2
                     : Spline(b, kPLiquidOfT, T);
      return;
    case Sat::T1:
    case Sat::T2:
      if (b.Glide()) {
        // The input is passed both as density and as vapour fraction; the withRho flag picks the
        // one that is read.
        SatAtTOpt(b, T, in, rhoV, rhoL, p, which == Sat::T1, in);
        // The test uses the densities at T. Inside the band they are then replaced by the
        // densities at the pressure just found, so that both phases share the state's pressure
        // instead of each lying on its own curve at T.
        if (which == Sat::T1 && in > *rhoV && in < *rhoL) {
          *rhoV = DensityOfP(b, true, *p, T);
          *rhoL = DensityOfP(b, false, *p, T);
        }
        return;
      }
      {
        *rhoV = Spline(b, kRhoVapourOfT, T);
        *rhoL = Spline(b, kRhoLiquidOfT, T);
        const double p0 = Spline(b, kPLiquidOfT, T);
        // Next to the critical point the one pass about the mean, as the
        // saturation at T alone takes it (the curves' pressure where it
        // lands on no density).
        bool corrected = true;
        if (T >= sat::kOnePassFrom * b.T_c)
          corrected = sat::CorrectOnceAboutMean(eos, T, *rhoV, *rhoL);
        else
          sat::CorrectFromCurves(eos, T, *rhoV, *rhoL);
        // Has to follow the correction, because the fraction belongs to the corrected densities.
        // The weight then blends the two pressures linearly: x = 0 gives the liquid's and x = 1
        // the vapour's.
        const double x = which == Sat::T1 ? Quality(in, *rhoV, *rhoL) : in;
        *p = corrected ? Combined(eos, T, *rhoV, *rhoL, p0,
                                  [x](double PV, double PL) { return (PV - PL) * x + PL; })
                       : p0;
      }
      return;
    case Sat::T3: {
      *rhoV = Spline(b, kRhoVapourOfT, T);
      *rhoL = Spline(b, kRhoLiquidOfT, T);
      const double p0 = (Spline(b, kPLiquidOfT, T) + Spline(b, kPVapourOfT, T)) / 2;
      // A pure fluid's saturation pressure is its vapour's: at low reduced
      // pressure the liquid's, a small difference of large terms, carries a
      // rounding error far above the saturation pressure itself. Next to
      // the critical point the one pass about the mean and the mean of the
      // pressures (the curves' where the pass lands on no density).
      const bool onePass = !b.Glide() && T >= sat::kOnePassFrom * b.T_c;
      // A blend with a glide skips both corrections and takes the mean of the pressures at its
      // spline densities.
      const bool vapour = !b.Glide() && !onePass;
      if (onePass && !sat::CorrectOnceAboutMean(eos, T, *rhoV, *rhoL)) {
        *p = std::fmin(p0, CriticalPressure(b));
        return;
      }
      if (vapour) sat::CorrectFromCurves(eos, T, *rhoV, *rhoL);
      *p = Combined(eos, T, *rhoV, *rhoL, p0,
                    [vapour](double PV, double PL) { return vapour ? PV : (PV + PL) / 2; });
      // The equation of state can put the pressure slightly above critical near T_c, so it is
      // capped.
      if (*p > CriticalPressure(b)) *p = CriticalPressure(b);
      return;
    }
    // The remaining selectors are not handled here and leave the outputs untouched.
    default:
      return;
  }
}

void SatAtP(Sat which, const BlockView &b, double p, double in, double *rhoV, double *rhoL,
            double *T) {
  if (p >= CriticalPressure(b)) {
    CriticalMarker(b, rhoV, rhoL);
    *T = b.T_c;
    return;
  }
  // Starts from the bubble temperature, which is already the answer for a fluid without a glide.
  // The blend branches below move it.
  double t = TemperatureOfP(b, false, p);
  if (which == Sat::P3Opt && b.Glide()) t = (t + TemperatureOfP(b, true, p)) / 2;
  if (which == Sat::P1Opt && b.Glide()) {
    const double rho = in;
    const double tV = TemperatureOfP(b, true, p);
    // Each density is taken at its own side's temperature. They only place rho relative to the
    // band; the returned densities are read again at the final temperature. A rho at or above rL
    // leaves t at the bubble temperature.
    const double rV = DensityOfP(b, true, p, tV), rL = DensityOfP(b, false, p, t);
    if (rho <= rV) {
      t = tV;
    } else if (rho < rL) {
      const double x = Quality(rho, rV, rL);
      // A state inside the band lies between the bubble and dew
      // temperatures at p: the passes are held there.
      const double lo = std::fmin(t, tV), hi = std::fmax(t, tV);
      // The lever-rule fraction gives the starting point between bubble (x = 0) and dew (x = 1).
      t = x * tV + (1 - x) * t;
      // Newton passes on rho * a(t) + b(t) = p with rho fixed. A flat or non-finite slope ends
      // them with the last usable t.
      for (int pass = 0; pass < 12; ++pass) {
        const double slope = rho * SplineSlope(b, kMeanAOfT, t) + SplineSlope(b, kMeanBOfT, t);
        if (slope == 0 || !std::isfinite(slope)) break;
        const double dT = (p - (rho * Spline(b, kMeanAOfT, t) + Spline(b, kMeanBOfT, t))) / slope;
        if (!std::isfinite(dT)) break;
        t = std::fmin(std::fmax(t + dT, lo), hi);
        // dT is the step before clamping, so a temperature held at a bound may use up the
        // remaining passes without moving.
        if (std::fabs(dT) < 1e-12) break;
      }
    }
  }
  if (which == Sat::P2Opt && b.Glide()) {
    const double x = in;
    if (x >= 1) {
      t = TemperatureOfP(b, true, p);
    } else if (x > 0) {
      const double tV = TemperatureOfP(b, true, p);
      const double lo = std::fmin(t, tV), hi = std::fmax(t, tV);
      t = x * tV + (1 - x) * t;
      // The same Newton scheme with x fixed instead of rho, so the overall density changes with t
      // as well.
      for (int pass = 0; pass < 12; ++pass) {
        const double rV = Spline(b, kRhoVapourOfT, t), rL = Spline(b, kRhoLiquidOfT, t);
        const double dV = SplineSlope(b, kRhoVapourOfT, t), dL = SplineSlope(b, kRhoLiquidOfT, t);
        const double a = Spline(b, kMeanAOfT, t), da = SplineSlope(b, kMeanAOfT, t);
        const double bb = Spline(b, kMeanBOfT, t), db = SplineSlope(b, kMeanBOfT, t);
        const double rho = rL * rV / (rV + x * (rL - rV));
        // From 1/rho = x/rV + (1-x)/rL it follows that drho/dt = rho^2 * (x dV/rV^2 + (1-x)
        // dL/rL^2). The slope is therefore a' rho + a drho/dt + b'.
        const double slope =
            da * rho + a * rho * rho * (x * dV / (rV * rV) + (1 - x) * dL / (rL * rL)) + db;
        if (slope == 0 || !std::isfinite(slope)) break;
        const double dT = (p - (a * rho + bb)) / slope;
        if (!std::isfinite(dT)) break;
        t = std::fmin(std::fmax(t + dT, lo), hi);
        if (std::fabs(dT) < 1e-12) break;
      }
    }
  }
  *T = t;
  *rhoV = Spline(b, kRhoVapourOfT, t);
  *rhoL = Spline(b, kRhoLiquidOfT, t);
}

double TwoPhaseDerivative(Sat which, const EosAt &eos, double T, double rho) {
  const BlockView &b = eos.view;
  if (T >= b.T_c) return 0;
  switch (which) {
    case Sat::DpDv:
      // With rho = 1/v, drho/dv is -rho^2, which multiplies the slope a of the mean line.
      return -Spline(b, kMeanAOfT, T) * rho * rho;
    case Sat::DpDt:
      return rho * SplineSlope(b, kMeanAOfT, T) + SplineSlope(b, kMeanBOfT, T);
    case Sat::DvDt:
      // Taken at constant pressure: (a' rho + b') dT + a drho = 0 together with dv = -drho/rho^2
      // gives this quotient.
      return (SplineSlope(b, kMeanBOfT, T) / rho + SplineSlope(b, kMeanAOfT, T)) /
             (rho * Spline(b, kMeanAOfT, T));
    default:
      break;
  }
  // du/dT along the dome at the state's overall density.
  double rhoV, rhoL, p;
  // The Opt case keeps the densities on the curves whose slopes are read next; the pressure is not
  // used afterwards.
  SatAtT(Sat::T1Opt, eos, T, rho, &rhoV, &rhoL, &p);
  const double x = Quality(rho, rhoV, rhoL);
  // The change of saturated specific volume with T, since v = 1/rho gives dv/dT = -rho'/rho^2.
  const double gV = -SplineSlope(b, kRhoVapourOfT, T) / (rhoV * rhoV);
  const double gL = -SplineSlope(b, kRhoLiquidOfT, T) / (rhoL * rhoL);
  // The overall volume is fixed, so as both saturated volumes shift, the vapour fraction has to
  // change to keep x vV + (1-x) vL the same.
  const double dx = -((gV - gL) * x + gL) / (1 / rhoV - 1 / rhoL);
  // The total derivative along the saturation curve: the part at constant volume plus the change
  // of u with volume times the volume's own change with T.
  const double UV = eos.eval(Property::Cv, rhoV, T) + eos.eval(Property::DuDv, rhoV, T) * gV;
  const double UL = eos.eval(Property::Cv, rhoL, T) + eos.eval(Property::DuDv, rhoL, T) * gL;
  const double uV = eos.eval(Property::U, rhoV, T), uL = eos.eval(Property::U, rhoL, T);
  // Product rule on x uV + (1-x) uL. The ideal-gas energy depends on T alone, so it cancels in uV
  // - uL.
  return (UV - UL) * x + UL + (uV - uL) * dx;
}

double IdealGasU(const EosAt &eos, double T) {
  int rank = eos.view.cp_rank, block = eos.view.index;
  return eos.mixture ? cpexp_helmholtz_u_mix_id_(&T, &rank, &block)
                     : cpexp_helmholtz_u_(&T, &rank, &block);
}

// For a fluid without a glide h has no influence: the pressure alone fixes the temperature.
void SatAtPH(const EosAt &eos, double p, double h, double *rhoV, double *rhoL, double *T) {
  const BlockView &b = eos.view;
  if (p >= CriticalPressure(b)) {
    CriticalMarker(b, rhoV, rhoL);
    *T = b.T_c;
    return;
  }
  double t = TemperatureOfP(b, false, p);
  if (b.Glide()) {
    auto enthalpy = [&](double rho, double temperature) {
      // The property call returns a residual part, so the ideal-gas energy is added before
      // comparing with h.
      return IdealGasU(eos, temperature) + eos.eval(Property::H, rho, temperature);
    };
    const double TV = TemperatureOfP(b, true, p), TL = t;
    const double hV = enthalpy(DensityOfP(b, true, p, TV), TV);
    const double hL = enthalpy(DensityOfP(b, false, p, TL), TL);
    if (h <= hL) {
      t = TL;
    } else if (h >= hV) {
      t = TV;
    } else {
      // Linear start between the phase enthalpies: TL = 300, TV = 306, hL = 200, hV = 400 and h =
      // 300 give 303.
      t = TL + (h - hL) / (hV - hL) * (TV - TL);
      const double lo = std::fmin(TL, TV), hi = std::fmax(TL, TV);
      // Newton passes on the mixture enthalpy at fixed p. Everything that depends on t is formed
      // anew in each pass.
      for (int pass = 0; pass < 12; ++pass) {
        const double rV = Spline(b, kRhoVapourOfT, t), rL = Spline(b, kRhoLiquidOfT, t);
        const double dV = SplineSlope(b, kRhoVapourOfT, t), dL = SplineSlope(b, kRhoLiquidOfT, t);
        const double a = Spline(b, kMeanAOfT, t), bb = Spline(b, kMeanBOfT, t);
        const double u0 = IdealGasU(eos, t);
        const double hv = u0 + eos.eval(Property::H, rV, t), hl = u0 + eos.eval(Property::H, rL, t);
        // Despite its name the lambda goes over to constant pressure with cp = cv - T (dp/dT)^2 /
        // (dp/dv). Since dp/dv is normally negative, the second term adds.
        auto cvOf = [&](double rho) {
          const double dpdt = eos.eval(Property::DpDt, rho, t);
          return eos.eval(Property::Cv, rho, t) -
                 t * dpdt * dpdt / eos.eval(Property::DpDv, rho, t);
        };
        const double cv = cvOf(rV), cl = cvOf(rL);
        // Solves the mean line for the density at the target pressure; the next line is the lever
        // rule written out.
        const double rho = (p - bb) / a;
        const double x = (rV / rho) * (rL - rho) / (rL - rV);
        // At constant pressure, which is what keeps the slope below consistent with a search along
        // fixed p.
        const double g = TwoPhaseDerivative(Sat::DvDt, eos, t, rho);
        // Derivative of x = (v - vL)/(vV - vL). The leading factor is 1/(vV - vL), and the plus
        // signs arise because dvL/dT = -dL/rL^2 and dvV/dT = -dV/rV^2.
        const double dx =
            (rV * rL / (rL - rV)) * (dL / (rL * rL) + g + (dV / (rV * rV) - dL / (rL * rL)) * x);
        const double slope = (cv - cl) * x + cl + (hv - hl) * dx;
        if (slope == 0 || !std::isfinite(slope)) break;
        const double dT = (h - ((hv - hl) * x + hl)) / slope;
        if (!std::isfinite(dT)) break;
        t = std::fmin(std::fmax(t + dT, lo), hi);
        if (std::fabs(dT) < 1e-12) break;
      }
    }
  }
  *T = t;
  *rhoV = Spline(b, kRhoVapourOfT, t);
  *rhoL = Spline(b, kRhoLiquidOfT, t);
}

EosAt EosOf(int slot, int block, const char *function) {
  const BlockView view = ReadBlock(block);
  // The block's own code decides between the mixture and the pure-fluid path, so the caller's
  // number has to match the kind of block.
  return EosAt{slot, view, function, view.eos_code == 6};
}

}  // namespace tvk::helm

using namespace tvk::helm;

// When usesSlot is false the slot pointer is not read and -1 stands in; those cases work from the
// block's splines only.
#define TVK_SAT_T(name, which, usesSlot)                                                        \
  extern "C" void name(double *T, double *in, double *rhoV, double *rhoL, double *p, int *slot, \
                       int *block) {                                                            \
    SatAtT(which, EosOf(usesSlot ? *slot : -1, *block, #name), *T, *in, rhoV, rhoL, p);         \
  }
TVK_SAT_T(helmholtz_sat1_t_, Sat::T1, true)
TVK_SAT_T(helmholtz_sat1_t_opt_, Sat::T1Opt, false)
TVK_SAT_T(helmholtz_sat2_t_, Sat::T2, true)
TVK_SAT_T(helmholtz_sat2_t_opt_, Sat::T2Opt, false)
#undef TVK_SAT_T

extern "C" void helmholtz_sat3_t_(double *T, double *rhoV, double *rhoL, double *p, int *slot,
                                  int *block) {
  SatAtT(Sat::T3, EosOf(*slot, *block, "helmholtz_sat3_t_"), *T, 0, rhoV, rhoL, p);
}

// The unnamed slot argument is ignored and only keeps the argument list in line with the other
// variants.
extern "C" void helmholtz_sat3_t_opt_(double *T, double *rhoV, double *rhoL, double *p, int *,
                                      int *block) {
  SatAtT(Sat::T3Opt, EosOf(-1, *block, "helmholtz_sat3_t_opt_"), *T, 0, rhoV, rhoL, p);
}

extern "C" void helmholtz_sat1_p_opt_(double *p, double *rho, double *rhoV, double *rhoL, double *T,
                                      int *, int *block) {
  SatAtP(Sat::P1Opt, ReadBlock(*block), *p, *rho, rhoV, rhoL, T);
}

extern "C" void helmholtz_sat2_p_opt_(double *p, double *x, double *rhoV, double *rhoL, double *T,
                                      int *, int *block) {
  SatAtP(Sat::P2Opt, ReadBlock(*block), *p, *x, rhoV, rhoL, T);
}

extern "C" void helmholtz_sat3_p_opt_(double *p, double *rhoV, double *rhoL, double *T, int *,
                                      int *block) {
  SatAtP(Sat::P3Opt, ReadBlock(*block), *p, 0, rhoV, rhoL, T);
}

extern "C" void helmholtz_sat4_p_opt_(double *p, double *h, double *rhoV, double *rhoL, double *T,
                                      int *slot, int *block) {
  SatAtPH(EosOf(*slot, *block, "helmholtz_sat4_p_opt_"), *p, *h, rhoV, rhoL, T);
}

// The same work as the pure-fluid entry; apart from the name passed along, what differs is that
// the number is a mixture's.
extern "C" void helmholtz_sat4_p_opt_mix_(double *p, double *h, double *rhoV, double *rhoL,
                                          double *T, int *mixture, int *block) {
  SatAtPH(EosOf(*mixture, *block, "helmholtz_sat4_p_opt_mix_"), *p, *h, rhoV, rhoL, T);
}

// Only the energy derivative evaluates the equation of state and so needs the slot; the other
// three read the mean-line splines.
#define TVK_SAT_DERIVATIVE(name, which, usesSlot)                                            \
  extern "C" void name(double *T, double *rho, double *out, int *slot, int *block) {         \
    *out = TwoPhaseDerivative(which, EosOf(usesSlot ? *slot : -1, *block, #name), *T, *rho); \
  }
TVK_SAT_DERIVATIVE(helmholtz_sat1_t_dpdv_, Sat::DpDv, false)
TVK_SAT_DERIVATIVE(helmholtz_sat1_t_dpdt_, Sat::DpDt, false)
TVK_SAT_DERIVATIVE(helmholtz_sat1_t_dvdt_, Sat::DvDt, false)
TVK_SAT_DERIVATIVE(helmholtz_sat1_t_dudt_, Sat::DuDt, true)
#undef TVK_SAT_DERIVATIVE
