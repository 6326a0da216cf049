// Saturation queries of a fluid instance by the model code of its first
// block: the saturated states at a temperature or a pressure, in densities
// or volumes, the quality of a state by the lever rule, the slope of the
// vapour-pressure curve. Above the critical point the models answer with
// their critical values and a liquid density (volume) of -1, passed on as
// they are. A code without a model writes zeros.
#include <cmath>

#include "runtime/tables/cubic_spline.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_services.h"

namespace {
using namespace tpf;

double Reciprocal(double x) { return 1.0 / x; }

// The mass fraction of vapour of a state of density rho between saturated
// densities rhoV and rhoL: ((rhoL - rho) / (rhoL - rhoV)) rhoV / rho. At the
// top of the dome (rhoL = rhoV) the state is vapour below, liquid above it.
double LeverRule(double rho, double rhoV, double rhoL) {
  if (rhoL == rhoV) return rho > rhoV ? 0.0 : 1.0;
  return ((rhoL - rho) / (rhoL - rhoV)) * rhoV / rho;
}

// One model's saturated state at T (code 1, 5: volumes; 2: volumes;
// 3, 6: densities). `form` picks the entry: 1 the state's density given
// (x of the model for codes 1 and 5), 2 its quality given, 3 neither.
struct AtT {
  double rhoV, rhoL, p, x;
};
AtT SaturationAtT(const Routed &r, int form, double T, double in, const char *entry) {
  int rank = r.block.eos_rank, block = r.index;
  AtT s{0.0, 0.0, 0.0, 0.0};
  double vV = 0.0, vL = 0.0, v = form == 1 ? 1.0 / in : 0.0, x = in;
  switch (r.block.eos_code) {
    case kEosMbwr:
    case kEosPengRobinson: {
      const bool mbwr = r.block.eos_code == kEosMbwr;
      if (form == 1)
        (mbwr ? mbwrx_sat_t_ : peng_robinson_sat_t_)(&T, &v, &vV, &vL, &s.p, &s.x, &rank, &block);
      else if (form == 2)
        (mbwr ? mbwrx_sat2_t_ : peng_robinson_sat2_t_)(&T, &x, &vV, &vL, &s.p, &rank, &block);
      else
        (mbwr ? mbwrx_sat3_t_ : peng_robinson_sat3_t_)(&T, &vV, &vL, &s.p, &rank, &block);
      s.rhoV = Reciprocal(vV);
      s.rhoL = Reciprocal(vL);
      return s;
    }
    case kEosSimple:
      tpf_simple_satt_(&T, &vV, &vL, &s.p, &rank);
      s.rhoV = Reciprocal(vV);
      s.rhoL = Reciprocal(vL);
      if (form == 1) s.x = (v - vL) / (vV - vL);
      return s;
    case kEosHelmholtz:
    case kEosMixture: {
      const bool mix = r.block.eos_code == kEosMixture;
      double rho = in;
      if (form == 1) {
        (mix ? helmholtz_sat1_t_mix_ : helmholtz_sat1_t_)(&T, &rho, &s.rhoV, &s.rhoL, &s.p, &rank,
                                                          &block);
        s.x = LeverRule(rho, s.rhoV, s.rhoL);
      } else if (form == 2) {
        helmholtz_sat2_t_(&T, &x, &s.rhoV, &s.rhoL, &s.p, &rank, &block);
      } else {
        helmholtz_sat3_t_(&T, &s.rhoV, &s.rhoL, &s.p, &rank, &block);
      }
      return s;
    }
    default:
      (void)entry;
      return s;
  }
}

// One model's saturated state at p, in densities; T_sat and the slope
// dp_sat/dT (0 where the form has none). `form`: 1 the state's density
// given, 4 its enthalpy (less the datum) given, 0 the slope asked for, 3
// neither (the models that give the slope with the state still do).
struct AtP {
  double rhoV, rhoL, T, slope;
};
AtP SaturationAtP(const Routed &r, int form, double p, double in) {
  int rank = r.block.eos_rank, block = r.index;
  AtP s{0.0, 0.0, 0.0, 0.0};
  switch (r.block.eos_code) {
    case kEosMbwr:
      s.slope = mbwrx_sat_props_2_(&p, &s.rhoV, &s.rhoL, &s.T, &rank, &block);
      return s;
    case kEosPengRobinson:
      s.slope = peng_robinson_sat_props_2_(&p, &s.rhoV, &s.rhoL, &s.T, &rank, &block);
      return s;
    case kEosSimple: {
      double vV = 0.0, vL = 0.0;
      s.slope = tpf_simple_satp_(&p, &vV, &vL, &s.T, &rank);
      s.rhoV = Reciprocal(vV);
      s.rhoL = Reciprocal(vL);
      return s;
    }
    case kEosHelmholtz:
    case kEosMixture: {
      double x = in;
      if (form == 1) {
        helmholtz_sat1_p_opt_(&p, &x, &s.rhoV, &s.rhoL, &s.T, &rank, &block);
      } else if (form == 4) {
        (r.block.eos_code == kEosMixture ? helmholtz_sat4_p_opt_mix_ : helmholtz_sat4_p_opt_)(
            &p, &x, &s.rhoV, &s.rhoL, &s.T, &rank, &block);
      } else {
        helmholtz_sat3_p_opt_(&p, &s.rhoV, &s.rhoL, &s.T, &rank, &block);
        if (form == 0) helmholtz_sat1_t_dpdt_(&s.T, &s.rhoL, &s.slope, &rank, &block);
      }
      return s;
    }
    default:
      return s;
  }
}
// The slope dp_sat/dT of a saturated state at p: the curves' where the
// state is theirs on the equation; where it is the equation's own
// equilibrium next to the critical point (at another temperature, also
// above the listed critical pressure, where the curves give 0), Clapeyron's
// on it, (h_V - h_L) / (T (v_V - v_L)).
double SlopeOnEquation(const Routed &r, int instance, double curvesT, const SaturatedAtP &s,
                       double curves) {
  // Below the curves inside the range their slope is extrapolated too.
  const bool below = BelowCurvesInRange(r.block, s.T);
  if (!(below || s.T >= kNearCritical * r.block.T_c) || !(s.rhoL > s.rhoV && s.rhoV > 0) ||
      (!below && s.T == curvesT && curves > 0))
    return curves;
  double rV = s.rhoV, rL = s.rhoL, T = s.T;
  return (tpf_h_2_(&rV, &T, &instance) - tpf_h_2_(&rL, &T, &instance)) /
         (s.T * (1 / s.rhoV - 1 / s.rhoL));
}
}  // namespace

namespace tpf {

// The saturated state at p of a pure fluid with an equation of state, put
// on the equation: the curves give T_sat and the saturated densities within
// their interpolation errors; Newton steps on the equation's saturation
// pressure at T (the pressure tpf_sat3_t_ gives, from the saturated
// densities corrected on the equation), with the equation's own slope, make
// p(T) and T(p) one curve read both ways (one step is usually enough), and
// the densities are then the equation's at that T (or at the T before a
// last step below 1e-8 K), so that a state at p reads the same saturated
// phases as one at T_sat (the lever rule in volume and in enthalpy agree).
// Blends (whose curves are all they have), codes without an equation and
// states at or above the critical point keep the curves' state.
namespace {
SaturatedAtP CorrectedAtP(const Routed &r, int instance, double p, SaturatedAtP s) {
  const tpf_props_block &b = r.block;
  const SaturatedAtP curves = s;
  // The saturated state at T the steps read: the model's, its equation's
  // equilibrium where the curves are extrapolated inside the range.
  auto stateAt = [&](double T) {
    AtT at = SaturationAtT(r, 3, T, 0.0, nullptr);
    double rhoV = at.rhoV, rhoL = at.rhoL, pAt = at.p;
    if (BelowCurvesInRange(b, T) && EquilibriumFromModelAtT(r, T, rhoV, rhoL, pAt))
      at.rhoV = rhoV, at.rhoL = rhoL, at.p = pAt;
    return at;
  };
  double T = s.T, atT = 0.0;  // the temperature of `at`, 0 before the first
  AtT at{0.0, 0.0, 0.0, 0.0};
  // Where the range reaches below the curves, their T_sat at a pressure of
  // the range's saturated states may lie below the range, tens of kelvins
  // off (R236ea's second equation at 60 Pa: 131 K for 177 K): the steps
  // start at the range's lowest temperature.
  const double rangeLowest = LowestTemperature(b);
  if (T < rangeLowest && BelowCurvesInRange(b, rangeLowest) && stateAt(rangeLowest).p <= p)
    T = rangeLowest;
  // Below the curves' lowest state (an equation whose range reaches below
  // the triple point, where the curves start) their T_sat is extrapolated,
  // tens of kelvins off: a step of 5 % of T or more, and any after the
  // fourth pass, is one in ln p (ln p ~ A - B / T) held within 5 % of T.
  // Far below the range's lowest temperature the equation has no saturated
  // state (the steps went on to 2.7 K for hydrogen at 9 Pa, where the
  // equation gives none at p): 5 % below it the curves' state is kept, at a
  // temperature below the range.
  const double lowest = 0.95 * LowestTemperature(b);
  for (int pass = 0; pass < 40 && T > 0 && T < b.T_c; ++pass) {
    at = stateAt(T);
    atT = T;
    // The slope of the equation's curve by Clapeyron, dp/dT = (h_V - h_L) /
    // (T (v_V - v_L)) (the ideal-gas parts cancel at one T); the p(T)
    // curve's where that cannot be formed.
    double rV = at.rhoV, rL = at.rhoL, t = T;
    double slope = (tpf_h_2_(&rV, &t, &instance) - tpf_h_2_(&rL, &t, &instance)) /
                   (T * (1 / at.rhoV - 1 / at.rhoL));
    if (!(slope > 0) || !std::isfinite(slope))
      slope = tvk::sat::ReadSaturationSlope(b.sat_spline, 0, T);
    if (!(at.p > 0) || !std::isfinite(at.p) || !(slope > 0) || !std::isfinite(slope)) break;
    double dT = (p - at.p) / slope;
    const bool far = pass >= 4 || !(std::fabs(dT) < 0.05 * T);
    if (far) dT = std::fmin(std::fmax(std::log(p / at.p) * at.p / slope, -0.05 * T), 0.05 * T);
    // Next to the critical point the equation's curve may end below the
    // curves' (its critical pressure lower): T stays below T_c.
    if (!std::isfinite(dT) || !(T + dT < b.T_c)) break;
    if (!(T + dT >= lowest)) return {std::fmin(curves.T, lowest), curves.rhoV, curves.rhoL};
    T += dT;
    // The error left after a step of dT is about (B / T^2) dT^2 (ln p ~ A -
    // B / T, B / T^2 below 1 / K): below 1e-4 K a further pass changes T by
    // less than 1e-8 K. Far from the curves their slope is not the
    // equation's: those steps go on to 1e-8 K.
    if (std::fabs(dT) < (far ? 1e-8 : 1e-4)) break;
  }
  s.T = T;
  if (atT == 0.0) return s;  // no saturated state on the equation below T_c
  // The last step is the curves' interpolation error, mostly 1e-11 to
  // 1e-8 K: below 1e-8 K the densities at the T before it serve (they move
  // by a few 1e-8 of themselves at most, d ln rho / dT staying below a few
  // per kelvin); a larger step takes the saturated state at T anew.
  if (!(std::fabs(T - atT) < 1e-8)) at = stateAt(T);
  if (std::isfinite(at.rhoV) && std::isfinite(at.rhoL) && at.rhoV > 0 && at.rhoL > at.rhoV) {
    s.rhoV = at.rhoV;
    s.rhoL = at.rhoL;
  }
  return s;
}
}  // namespace

SaturatedAtP SaturationOnEquation(const Routed &r, int instance, double p, SaturatedAtP s) {
  const tpf_props_block &b = r.block;
  if (!PureEquation(b) || !(p > 0)) return s;
  if (!(p < 1000.0 * b.p_c)) {
    // At or above the listed critical pressure the equation's own dome may
    // reach higher (ammonia's to 2.2e-3 of p_c above it): its equilibrium
    // there, from its critical temperature down.
    const tpf_equation_critical c = EquationCriticalPoint(r, instance);
    double T = c.T, rhoV = 0, rhoL = 0;
    if (c.state == 1 && p < c.p && EquilibriumAtP(r, p, T, rhoV, rhoL)) return {T, rhoV, rhoL};
    return s;
  }
  // Within half a percent of T_c the saturated state at T is the one
  // correction pass, no ground for a solve at p: the curves' state is the
  // start of the equilibrium's.
  if (!(s.T >= tvk::sat::kOnePassFrom * b.T_c)) s = CorrectedAtP(r, instance, p, s);
  // Next to the critical point the saturated state at T is one correction
  // of the curves, not the equation's equilibrium: where its phases'
  // pressures are not p, the equation's equilibrium at p, from it; where
  // the equation has none (p above its own critical pressure), the
  // critical marker: there is no dome.
  if (!(s.T > kNearCritical * b.T_c) || HasPhasesAtP(r, p, s.T, s.rhoV, s.rhoL)) return s;
  double T = s.T, rhoV = s.rhoV, rhoL = s.rhoL;
  if (EquilibriumAtP(r, p, T, rhoV, rhoL)) return {T, rhoV, rhoL};
  return {b.T_c, static_cast<double>(b.rho_c * b.molar_mass), -1.0};
}

bool SaturationAtTOnEquation(const Routed &r, double T, double &rhoV, double &rhoL, double &p) {
  const tpf_props_block &b = r.block;
  AtT s{0.0, 0.0, 0.0, 0.0};
  if (T < b.T_c) s = SaturationAtT(r, 3, T, 0.0, nullptr);
  rhoV = s.rhoV;
  rhoL = s.rhoL;
  p = s.p;
  if (!PureEquation(b) || (T < kNearCritical * b.T_c && !BelowCurvesInRange(b, T)))
    return std::isfinite(rhoV) && std::isfinite(rhoL) && rhoV > 0 && rhoL > rhoV;
  return EquilibriumFromModelAtT(r, T, rhoV, rhoL, p);
}

bool BelowCurvesInRange(const tpf_props_block &b, double T) {
  // The curves start at the triple point or below it: only a range reaching
  // below the triple point can reach below them.
  if (!(b.T_min_eos < b.T_t) || !(T < b.T_t) || !(T >= LowestTemperature(b)) || !PureEquation(b))
    return false;
  const int curve = b.sat_spline[kSatPLiquidOfT];
  return curve >= 0 && T < CubicSplineFirstKnot(curve);
}

bool EquilibriumFromModelAtT(const Routed &r, double T, double &rhoV, double &rhoL, double &p) {
  const bool dome = std::isfinite(rhoV) && std::isfinite(rhoL) && rhoV > 0 && rhoL > rhoV;
  if (dome && IsEquilibriumAtT(r, T, rhoV, rhoL)) return true;
  if (!dome) rhoV = rhoL = 0.0;
  return EquilibriumAtT(r, T, rhoV, rhoL, p);
}

Saturation SaturationKind(const tpf_props_block &b, double TSat, double rhoV, double rhoL) {
  if (!(rhoL > rhoV && rhoV > 0) || (b.n_comp > 1 && !(TSat < b.T_c))) return Saturation::None;
  if (b.eos_code == kEosSimple || TSat >= LowestTemperature(b) * (1 - 1e-9))
    return Saturation::Dome;
  return Saturation::BelowTriple;
}

SaturatedAtP CurvesSaturationAtP(const Routed &r, double p) {
  const AtP m = SaturationAtP(r, 3, p, 0.0);
  return {m.T, m.rhoV, m.rhoL};
}

bool SaturatedVolumesAtP(const Routed &r, double p, double x, double &vV, double &vL, double &T) {
  int rank = r.block.eos_rank, block = r.index;
  switch (r.block.eos_code) {
    case kEosMbwr:
      mbwrx_sat3_opt_(&p, &vV, &vL, &T, &rank, &block);
      return true;
    case kEosSimple:
      tpf_simple_satp_(&p, &vV, &vL, &T, &rank);
      return true;
    case kEosPengRobinson:
      peng_robinson_sat3_opt_(&p, &vV, &vL, &T, &rank, &block);
      return true;
    case kEosHelmholtz:
    case kEosMixture: {
      double rhoV = 0.0, rhoL = 0.0;
      helmholtz_sat2_p_opt_(&p, &x, &rhoV, &rhoL, &T, &rank, &block);
      vV = 1.0 / rhoV;
      vL = 1.0 / rhoL;
      return true;
    }
    default:
      return false;
  }
}

void SaturatedVolumesOnEquation(const Routed &r, int instance, double p, double &T, double &vV,
                                double &vL) {
  const SaturatedAtP curves{T, 1 / vV, 1 / vL};
  const SaturatedAtP s = SaturationOnEquation(r, instance, p, curves);
  T = s.T;
  if (s.rhoV != curves.rhoV || s.rhoL != curves.rhoL) {
    vV = 1 / s.rhoV;
    vL = 1 / s.rhoL;
  }
}

}  // namespace tpf

extern "C" {

void tpf_sat1_t_(double *T, double *rho, double *rhoV, double *rhoL, double *p, double *x,
                 int *instance) {
  const Routed r = Route(*instance, "tpf_sat1_t_");
  const AtT s = SaturationAtT(r, 1, *T, *rho, "tpf_sat1_t_");
  *rhoV = s.rhoV;
  *rhoL = s.rhoL;
  *p = s.p;
  *x = s.x;
}

void tpf_sat2_t_(double *T, double *x, double *rhoV, double *rhoL, double *p, int *instance) {
  const Routed r = Route(*instance, "tpf_sat2_t_");
  const AtT s = SaturationAtT(r, 2, *T, *x, "tpf_sat2_t_");
  *rhoV = s.rhoV;
  *rhoL = s.rhoL;
  *p = s.p;
}

void tpf_sat3_t_(double *T, double *rhoV, double *rhoL, double *p, int *instance) {
  const Routed r = Route(*instance, "tpf_sat3_t_");
  const AtT s = SaturationAtT(r, 3, *T, 0.0, "tpf_sat3_t_");
  *rhoV = s.rhoV;
  *rhoL = s.rhoL;
  *p = s.p;
}

void tpf_sat3_(double *T, double *vV, double *vL, double *p, int *instance) {
  const Routed r = Route(*instance, "tpf_sat3_");
  int rank = r.block.eos_rank, block = r.index;
  // The volume-form models write volumes directly.
  switch (r.block.eos_code) {
    case kEosMbwr:
      mbwrx_sat3_t_(T, vV, vL, p, &rank, &block);
      return;
    case kEosPengRobinson:
      peng_robinson_sat3_t_(T, vV, vL, p, &rank, &block);
      return;
    case kEosSimple:
      tpf_simple_satt_(T, vV, vL, p, &rank);
      return;
    default: {
      const AtT s = SaturationAtT(r, 3, *T, 0.0, "tpf_sat3_");
      *vV = s.rhoV == 0.0 ? 0.0 : Reciprocal(s.rhoV);
      *vL = s.rhoL == 0.0 ? 0.0 : Reciprocal(s.rhoL);
      *p = s.p;
    }
  }
}

void tpf_sat1_p_(double *p, double *rho, double *rhoV, double *rhoL, double *T, double *x,
                 int *instance) {
  const Routed r = Route(*instance, "tpf_sat1_p_");
  const AtP m = SaturationAtP(r, 1, *p, *rho);
  const SaturatedAtP s = SaturationOnEquation(r, *instance, *p, {m.T, m.rhoV, m.rhoL});
  *rhoV = s.rhoV;
  *rhoL = s.rhoL;
  *T = s.T;
  // The lever rule for every code with a model; 0 without.
  const bool model = s.rhoV != 0.0 || s.rhoL != 0.0;
  *x = model ? LeverRule(*rho, s.rhoV, s.rhoL) : 0.0;
}

void tpf_sat4_p_(double *p, double *h, double *rhoV, double *rhoL, double *T, int *instance) {
  const Routed r = Route(*instance, "tpf_sat4_p_");
  // The models' enthalpy carries no datum.
  const AtP m = SaturationAtP(r, 4, *p, *h - r.fluid.u_datum);
  const SaturatedAtP s = SaturationOnEquation(r, *instance, *p, {m.T, m.rhoV, m.rhoL});
  *rhoV = s.rhoV;
  *rhoL = s.rhoL;
  *T = s.T;
}

double tpf_dpdtsat_(double *p, double *vV, double *vL, double *T, int *instance) {
  const Routed r = Route(*instance, "tpf_dpdtsat_");
  int rank = r.block.eos_rank, block = r.index;
  double slope;
  switch (r.block.eos_code) {
    case kEosMbwr:
      slope = mbwrx_sat_props_(p, vV, vL, T, &rank, &block);
      break;
    case kEosPengRobinson:
      slope = peng_robinson_sat_props_(p, vV, vL, T, &rank, &block);
      break;
    case kEosSimple:
      return tpf_simple_satp_(p, vV, vL, T, &rank);
    default: {
      const AtP s = SaturationAtP(r, 0, *p, 0.0);
      *vV = s.rhoV == 0.0 ? 0.0 : Reciprocal(s.rhoV);
      *vL = s.rhoL == 0.0 ? 0.0 : Reciprocal(s.rhoL);
      *T = s.T;
      slope = s.slope;
    }
  }
  const double curvesT = *T;
  SaturatedVolumesOnEquation(r, *instance, *p, *T, *vV, *vL);
  return SlopeOnEquation(r, *instance, curvesT, {*T, 1 / *vV, 1 / *vL}, slope);
}

double tpf_dpdtsat_2_(double *p, double *rhoV, double *rhoL, double *T, int *instance) {
  const Routed r = Route(*instance, "tpf_dpdtsat_2_");
  const AtP m = SaturationAtP(r, 0, *p, 0.0);
  const SaturatedAtP s = SaturationOnEquation(r, *instance, *p, {m.T, m.rhoV, m.rhoL});
  *rhoV = s.rhoV;
  *rhoL = s.rhoL;
  *T = s.T;
  return SlopeOnEquation(r, *instance, m.T, s, m.slope);
}

}  // extern "C"
