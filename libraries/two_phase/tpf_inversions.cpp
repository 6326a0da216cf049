// State inversions of a fluid instance by the model code of its first
// block ((p, T) to v, (p, rho) to T, (v, T) to p) and the states of a
// liquid-vapour mixture on the saturation curve. The iterations are the
// models'; here the calling conventions, the volume/density conversions,
// the mixing rules and the answers of a code without a model.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "runtime/tables/cubic_spline.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_services.h"

namespace {
using namespace tpf;

[[noreturn]] void NoModel(const char *entry, int instance, const tpf_props_block &b) {
  tvkfprintf(stderr,
             "%s: fluid instance %d has no equation of state (code %d), so it has no saturated "
             "states.\n",
             entry, instance, b.eos_code);
  TvkExit(1);
}

// Saturated volumes and pressure at T for a mixture of quality x, from the
// model (densities inverted); false for a code without a model.
struct TwoPhaseAtT {
  double vV, vL, p;
};
bool SaturatedVolumesAtT(const Routed &r, double T, double x, TwoPhaseAtT &s) {
  int rank = r.block.eos_rank, block = r.index;
  double rhoV = 0.0, rhoL = 0.0;
  switch (r.block.eos_code) {
    case kEosMbwr:
      mbwrx_sat2_t_(&T, &x, &s.vV, &s.vL, &s.p, &rank, &block);
      return true;
    case kEosSimple:
      tpf_simple_satt_(&T, &s.vV, &s.vL, &s.p, &rank);
      return true;
    case kEosPengRobinson:
      peng_robinson_sat2_t_(&T, &x, &s.vV, &s.vL, &s.p, &rank, &block);
      return true;
    case kEosHelmholtz:
    case kEosMixture:
      (r.block.eos_code == kEosMixture ? helmholtz_sat2_t_mix_ : helmholtz_sat2_t_)(
          &T, &x, &rhoV, &rhoL, &s.p, &rank, &block);
      s.vV = 1.0 / rhoV;
      s.vL = 1.0 / rhoL;
      return true;
    default:
      s = {0.0, 0.0, 0.0};
      return false;
  }
}

// The equation's pressure less a target pressure along an isochore (at the
// density `fixed`, as a function of T) or an isotherm (at the temperature
// `fixed`, as a function of rho), and its slope (dp/dT or dp/drho).
struct PressureGap {
  int instance;
  double fixed, p;
  bool isochore;
  double Gap(double x) const {
    int k = instance;
    double rho = isochore ? fixed : x, T = isochore ? x : fixed;
    return tpf_p_2_(&rho, &T, &k) - p;
  }
  double Slope(double x) const {
    int k = instance;
    double rho = isochore ? fixed : x, T = isochore ? x : fixed;
    return isochore ? tpf_dpdt_2_(&rho, &T, &k) : tpf_dpdrho_2_(&rho, &T, &k);
  }
};

// Which side of the saturation temperature at p a single-phase state of a
// pure fluid lies on (below the critical pressure): a liquid denser than
// the saturated liquid is colder, a vapour lighter than the saturated
// vapour hotter.
enum class Side { Any, Liquid, Vapour };

// The model's temperature search at (p, rho) from `start`, without a
// two-phase test (the equations of state but the simple fluid's).
double ModelTemperature(const tpf_props_block &b, int block, double p, double rho, double start,
                        int *passes) {
  int rank = b.eos_rank;
  switch (b.eos_code) {
    case kEosMbwr:
      return mbwrx_temp_(&p, &rho, &start, passes, &rank, &block);
    case kEosPengRobinson:
      return peng_robinson_temp_(&p, &rho, &start, passes, &block);
    case kEosMixture:
      return helmholtz_temp_mix_(&p, &rho, &start, passes, &rank, &block);
    default:
      return helmholtz_temp_(&p, &rho, &start, passes, &rank, &block);
  }
}

// The temperature at which the fluid's equation gives p at density rho,
// inside the fluid's declared temperature range (its lowest temperature to
// its maximum) and on the side `side` of the saturation temperature TSat.
// Such a temperature is a root of the equation; not every root is one: an
// equation extrapolated past the range, or inside the saturation dome at
// its temperature (where a single-phase state of that density does not
// exist), gives the pressure again at other temperatures.
struct Search {
  int instance;
  const tpf_props_block &b;
  double p, rho;
  Side side;
  double TSat;
  // Whether a root inside the dome at its temperature is refused (on one
  // side of T_sat at p a pure fluid's isochore has its one root there), and
  // below 0.95 T_c whether the curves' dome serves (to their interpolation
  // error, 1e-6 of the densities) in place of the saturated state at T.
  bool domeCheck = true, curvesBelow = false;

  double Lowest() const {
    const double lo = LowestTemperature(b);
    return side == Side::Vapour ? std::fmax(lo, TSat) : lo;
  }
  double Highest() const {
    return side == Side::Liquid ? std::fmin(b.T_max_eos, TSat) : b.T_max_eos;
  }
  // p(rho, T) - p and its slope in T.
  double Gap(double T) const { return PressureGap{instance, rho, p, true}.Gap(T); }
  double Slope(double T) const { return PressureGap{instance, rho, p, true}.Slope(T); }
  // Whether the density lies strictly between the saturated densities at T
  // (next to the critical point the equation's; none above its critical
  // temperature).
  bool InsideDome(double T) const {
    const Routed r = Route(instance, "tpf_pv_to_t_");
    const bool pure = PureEquation(b);
    if (!(T < b.T_c || (pure && T * kNearCritical < b.T_c))) return false;
    if (pure && T >= kNearCritical * b.T_c) {
      const tpf_equation_critical c = EquationCriticalPoint(r, instance);
      if (c.state == 1 && !(T < c.T)) return false;
    }
    if (curvesBelow && T < kNearCritical * b.T_c) return InsideCurvesDome(b, rho, T);
    double rhoV = 0.0, rhoL = 0.0, pSat = 0.0;
    return SaturationAtTOnEquation(r, T, rhoV, rhoL, pSat) && rhoV < rho && rho < rhoL;
  }
  // A root: finite, inside the range (to rounding), a zero of the gap to a
  // Newton step below 1e-10 of itself (the models' searches stop below
  // 1e-10 or 1e-13), and outside the dome.
  bool Accepts(double T) const {
    if (!std::isfinite(T) || !(T > 0.0)) return false;
    if (T < Lowest() * (1 - 1e-9) || T > Highest() * (1 + 1e-9)) return false;
    const double step = Gap(T) / Slope(T);
    return std::isfinite(step) && std::fabs(step) <= 1e-10 * T && !(domeCheck && InsideDome(T));
  }
  // The root of the gap in [a, b] (its values ga, gb of opposite signs):
  // Newton steps kept inside the bracket, bisection where a step leaves it.
  double Solve(double a, double bb, double ga) const {
    double t = a + 0.5 * (bb - a);
    for (int pass = 0; pass < 100; ++pass) {
      const double g = Gap(t);
      if (g == 0.0) break;
      if ((g < 0.0) == (ga < 0.0)) {
        a = t;
        ga = g;
      } else {
        bb = t;
      }
      double next = t - g / Slope(t);
      if (!std::isfinite(next) || next <= a || next >= bb) next = a + 0.5 * (bb - a);
      const bool done = std::fabs(next - t) <= 1e-14 * t;
      t = next;
      if (done) break;
    }
    return t;
  }
  // The root in the range: a scan for the changes of sign of the gap, the
  // brackets taken nearest `start` first, the first root accepted.
  bool Bracketed(double start, double &root) const {
    const double lo = Lowest(), hi = Highest();
    if (!(lo > 0.0) || !(hi > lo)) return false;
    struct Bracket {
      double a, b, ga, distance;
    };
    std::vector<Bracket> brackets;
    constexpr int kNodes = 48;
    double prevT = lo, prevG = Gap(lo);
    if (prevG == 0.0 && Accepts(lo)) {
      root = lo;
      return true;
    }
    for (int i = 1; i <= kNodes; ++i) {
      const double t = i == kNodes ? hi : lo * std::pow(hi / lo, double(i) / kNodes);
      const double g = Gap(t);
      if (g == 0.0 && Accepts(t)) {
        root = t;
        return true;
      }
      if (std::isfinite(prevG) && std::isfinite(g) && (prevG < 0.0) != (g < 0.0))
        brackets.push_back(
            {prevT, t, prevG, std::fmin(std::fabs(prevT - start), std::fabs(t - start))});
      prevT = t;
      prevG = g;
    }
    std::sort(brackets.begin(), brackets.end(),
              [](const Bracket &x, const Bracket &y) { return x.distance < y.distance; });
    for (const Bracket &br : brackets) {
      const double t = Solve(br.a, br.b, br.ga);
      if (Accepts(t)) {
        root = t;
        return true;
      }
    }
    return false;
  }
};
// The root of an isotherm's gap on the stable branch (dp/drho > 0) through
// `start`, within [lo, hi]. Newton steps walk towards it, held to a factor 2
// up and 1000 down and halved while they land beyond the branch (where
// dp/drho is not positive, past a maximum or minimum of the pressure, or
// where the pressure moved back, past a cubic's pole) with the gap's sign
// unchanged, until the gap changes sign or the steps vanish;
// inside the bracket then found, Newton steps again, bisection where one
// would leave it. False when the branch ends before the root (its spinodal,
// or the limit) or the root found is not on the stable branch.
bool RootOnBranch(const PressureGap &iso, double start, double lo, double hi, double &rho) {
  double x = start, gx = iso.Gap(x);
  if (!std::isfinite(gx) || !(x > 0)) return false;
  const bool up = gx < 0;
  double a = x;  // the bracket's other end once the gap changed sign
  bool bracketed = false, converged = gx == 0;
  for (int pass = 0; pass < 200 && !bracketed && !converged; ++pass) {
    const double slope = iso.Slope(x);
    if (!(slope > 0) || !std::isfinite(slope)) return false;
    double next = x - gx / slope;
    next = up ? std::fmin(next, 2 * x) : std::fmax(next, 1e-3 * x);
    if (up ? !(next > x) : !(next < x)) {
      converged = true;  // a step below rounding
      break;
    }
    if (up ? next > hi : next < lo) {
      if (up ? !(x < hi) : !(x > lo)) return false;
      next = up ? hi : lo;
    }
    double gn = iso.Gap(next);
    for (int half = 0; half < 60 && !((gn > 0) == up); ++half) {
      const double sn = iso.Slope(next);
      if (std::isfinite(gn) && (up ? gn > gx : gn < gx) && sn > 0 && std::isfinite(sn)) break;
      next = x + 0.5 * (next - x);
      gn = iso.Gap(next);
    }
    if (!std::isfinite(gn)) return false;
    converged = gn == 0 || std::fabs(next - x) <= 1e-15 * x;
    bracketed = (gn > 0) == up;
    a = x;
    x = next;
    gx = gn;
  }
  // The steps also vanish at a maximum (or minimum) of the pressure below
  // (above) the target, where the isotherm of an equation extrapolated past
  // its range turns back: a root only where the step at x is at rounding.
  if (converged && !bracketed && gx != 0 && !(std::fabs(gx) <= 1e-12 * x * iso.Slope(x)))
    return false;
  if (bracketed && gx != 0) {
    double below = std::fmin(a, x), above = std::fmax(a, x);
    for (int pass = 0; pass < 100; ++pass) {
      double next = x - gx / iso.Slope(x);
      if (!std::isfinite(next) || !(next > below && next < above))
        next = below + 0.5 * (above - below);
      const bool done = std::fabs(next - x) <= 1e-15 * x;
      x = next;
      if (done) break;
      gx = iso.Gap(x);
      if (gx == 0 || !std::isfinite(gx)) break;
      (gx < 0 ? below : above) = x;
    }
    converged = iso.Slope(x) > 0;
  }
  if (!converged || !std::isfinite(x) || !(x > 0)) return false;
  rho = x;
  return true;
}

// Whether the volume v at T has the pressure p on the equation (to 1e-9 of
// p, or of rho dp/drho where the pressure is small against that).
bool HasPressure(int instance, double p, double T, double v) {
  if (!std::isfinite(v) || !(v > 0)) return false;
  const PressureGap iso{instance, T, p, false};
  const double rho = 1 / v, gap = iso.Gap(rho);
  if (std::fabs(gap) <= 1e-9 * p) return true;
  const double slope = iso.Slope(rho);
  return slope > 0 && std::fabs(gap) <= 1e-9 * rho * slope;
}
}  // namespace

namespace tpf {
void NoStateOfRange(const char *entry, int instance, const Routed &r, const Quantity &a,
                    const Quantity &b) {
  // A quantity without a unit (the quality) has no space before the stop.
  auto gap = [](const Quantity &q) { return q.unit[0] ? " " : ""; };
  tvkfprintf(stderr,
             "%s: fluid instance %d (%s): no state of the fluid's range (%g to %g K, up to %g Pa) "
             "has %s = %.10g%s%s and %s = %.10g%s%s.\n",
             entry, instance, r.fluid.name, LowestTemperature(r.block), r.fluid.T_max,
             r.fluid.p_max, a.name, a.value, gap(a), a.unit, b.name, b.value, gap(b), b.unit);
  TvkExit(1);
}

void NoStateOfRange(const char *entry, int instance, const Routed &r, double p, const char *name,
                    double value, const char *unit) {
  NoStateOfRange(entry, instance, r, {"p", p, "Pa"}, {name, value, unit});
}

bool InsideCurvesDome(const tpf_props_block &b, double rho, double T) {
  if (!HasModel(b) || b.eos_code == kEosSimple || !(T < b.T_c)) return false;
  if (b.sat_spline[kSatRhoLiquidOfT] < 0 || b.sat_spline[kSatRhoVapourOfT] < 0) return false;
  return tvk::sat::ReadSaturationCurve(b.sat_spline, kSatRhoVapourOfT, T) < rho &&
         rho < tvk::sat::ReadSaturationCurve(b.sat_spline, kSatRhoLiquidOfT, T);
}

bool OnPhase(const tpf_props_block &b, double rho, double T, Phase phase) {
  if (!(T < 0.98 * b.T_c)) return true;
  const double slack = b.n_comp > 1 ? 0.05 : 1e-3;
  if (phase == Phase::Vapour)
    return rho <= tvk::sat::ReadSaturationCurve(b.sat_spline, kSatRhoVapourOfT, T) * (1 + slack);
  return rho >= tvk::sat::ReadSaturationCurve(b.sat_spline, kSatRhoLiquidOfT, T) * (1 - slack);
}

bool SaturationOnEquation(int instance, const tpf_props_block &b, double p, double TSat, double vV,
                          double vL) {
  if (!(vV > vL && vL > 0)) return false;
  if (TSat < 0.98 * b.T_c) return true;
  int k = instance;
  for (double v : {vV, vL}) {
    double T = TSat;
    if (!(std::fabs(tpf_p_(&v, &T, &k) - p) <= 1e-6 * p) || !(tpf_dpdv_(&v, &T, &k) < 0))
      return false;
  }
  return true;
}

double SinglePhaseTemperature(int instance, double p, double rho, double T, double start,
                              Saturation kind, double TSat, double rhoL) {
  const Routed r = Route(instance, "tpf_pseudo_2_");
  if (r.block.eos_code == kEosSimple) return T;
  const bool sided = kind == Saturation::Dome && PureEquation(r.block);
  const Search search{
      instance, r.block, p,   rho, sided ? (rho >= rhoL ? Side::Liquid : Side::Vapour) : Side::Any,
      TSat,     !sided,  true};
  if (search.Accepts(T)) return T;
  double found;
  return search.Bracketed(start, found) ? found : T;
}

bool PhaseDensity(int instance, double p, double T, Phase phase, double guess, double &rho) {
  const Routed r = Route(instance, "tpf_pt_to_v_");
  const tpf_props_block &b = r.block;
  const PressureGap iso{instance, T, p, false};
  // No density far beyond the range's maximum (where a cubic's pole lies).
  const double dense = 1.5 * r.fluid.rho_max;
  // Below the critical temperature, and next to it where the equation's
  // own critical point lies higher, its saturated densities at T bound the
  // phases.
  const bool pure = PureEquation(b);
  double rhoV = 0, rhoL = 0, pSat = 0;
  if ((T < b.T_c || (pure && T * kNearCritical < b.T_c)) &&
      SaturationAtTOnEquation(r, T, rhoV, rhoL, pSat)) {
    // A blend's saturated densities are its curves', not its equation's.
    const double slack = b.n_comp > 1 ? 0.05 : 1e-6;
    const bool liquid = phase == Phase::Liquid;
    if (liquid ? RootOnBranch(iso, rhoL, rhoL * (1 - slack), dense, rho)
               : RootOnBranch(iso, rhoV, 0, rhoV * (1 + slack), rho))
      return true;
    // Below 0.95 T_c, and next to the critical point where they are the
    // equation's equilibrium, they bound the phase exactly. A blend's
    // curves next to its critical point may not: its stable branch from
    // the same start, or from the guess.
    if (pure || T < 0.95 * b.T_c) return false;
    if (RootOnBranch(iso, liquid ? rhoL : rhoV, 0, dense, rho)) return true;
    return guess > 0 && RootOnBranch(iso, guess, 0, dense, rho);
  }
  if (guess > 0 && RootOnBranch(iso, guess, 0, dense, rho)) return true;
  if (RootOnBranch(iso, static_cast<double>(b.rho_c * b.molar_mass), 0, dense, rho)) return true;
  if (RootOnBranch(iso, p / (static_cast<double>(b.R_spec) * T), 0, dense, rho)) return true;
  return RootOnBranch(iso, r.fluid.rho_max, 0, dense, rho);
}
}  // namespace tpf

extern "C" {

double tpf_pt_to_v_(double *p, double *T, int *hint, int *crossed, int *instance) {
  const Routed r = Route(*instance, "tpf_pt_to_v_");
  const tpf_props_block &b = r.block;
  int rank = b.eos_rank, block = r.index;
  double v;
  switch (b.eos_code) {
    case kEosMbwr:
      v = mbwr_pt_to_v_(p, T, hint, crossed, &rank, &block);
      break;
    case kEosSimple:
      return tpf_simple_pt_(p, T, hint, crossed, &rank);
    case kEosHelmholtz:
    case kEosMixture:
      v = helmholtz_pt_to_v2_(p, T, hint, crossed, &rank, &block);
      break;
    case kEosPengRobinson:
      v = peng_robinson_pt_to_v2_(p, T, hint, crossed, &rank, &block);
      break;
    default:
      *crossed = 0;
      return 0.0;  // the hint is the caller's state
  }
  // The models take the phase from their curves' saturation temperature at
  // p. A pure fluid's saturated states are its equation's: where the curves
  // and the equation may put T on different sides (within 0.1 K of the
  // curves' line, whose error stays below 0.02 K over the catalogue away
  // from the critical point; below the curves' lowest state, where they
  // are extrapolated), the volume is that of the equation's phase. A volume
  // the models' iteration ends at unconverged, denser than the fluid's
  // range, or inside the dome at T (OnPhase) is found again on the phase.
  const bool pure = PureEquation(b);
  const double guess = std::isfinite(v) && v > 0 ? 1 / v : 0.0;
  double rho = 0;
  // Next to the critical point (from 0.98 T_c, and above T_c where the
  // equation's own critical point lies higher) neither the curves nor the
  // models' saturated states are the equation's, and its isotherm may have
  // two stable roots at p: the stable one, the liquid at or above the
  // equation's saturation pressure at T, else the vapour (where the phase
  // has no root at p, the other's, at the rounding of the line).
  if (pure && *p > 0 && *T >= 0.98 * b.T_c && *T * kNearCritical < b.T_c) {
    double rhoV, rhoL, pSat;
    const bool dome = SaturationAtTOnEquation(r, *T, rhoV, rhoL, pSat);
    const Phase phase = !dome || *p >= pSat ? Phase::Liquid : Phase::Vapour;
    const Phase other = phase == Phase::Liquid ? Phase::Vapour : Phase::Liquid;
    if (PhaseDensity(*instance, *p, *T, phase, guess, rho) ||
        PhaseDensity(*instance, *p, *T, other, guess, rho))
      return 1 / rho;
    NoStateOfRange("tpf_pt_to_v_", *instance, r, *p, "T", *T, "K");
  }
  const bool below = *p > 0 && *p < 1000.0 * b.p_c && *T < b.T_c;
  double curves = 0, TSat = 0;
  if (below) {
    // The curves' saturation temperature at p (0 at or above the critical
    // pressure), and the lowest temperature they are built from.
    const double firstKnot = CubicSplineFirstKnot(b.sat_spline[kSatPLiquidOfT]);
    const SaturatedAtP atP = CurvesSaturationAtP(r, *p);
    curves = atP.rhoL > 0 ? atP.T : 0.0;
    if (pure && curves > 0 && (curves < firstKnot || std::fabs(*T - curves) <= 0.1)) {
      const SaturatedAtP s = SaturationOnEquation(r, *instance, *p, atP);
      TSat = s.T;
      if (!(s.rhoL > s.rhoV && s.rhoV > 0 && TSat < b.T_c)) TSat = curves;
    } else {
      TSat = curves;
    }
  }
  const Phase phase = below && *T > TSat ? Phase::Vapour : Phase::Liquid;
  const bool sameSide = !below || (*T <= curves) == (*T <= TSat);
  if (sameSide && std::isfinite(v) && v > 0 && 1 / v <= r.fluid.rho_max &&
      OnPhase(b, 1 / v, *T, phase) && HasPressure(*instance, *p, *T, v))
    return v;
  if (PhaseDensity(*instance, *p, *T, phase, guess, rho)) return 1 / rho;
  // No density of the phase has the pressure: the model's volume where it
  // has it, up to 1.5 times the range's maximum density as PhaseDensity
  // (and a blend's volume, whose band its curves give); else no state of
  // the range has (p, T) (an isotherm of an equation past its range that
  // turns back below p).
  if (!pure || (1 / v <= 1.5 * r.fluid.rho_max && HasPressure(*instance, *p, *T, v))) return v;
  NoStateOfRange("tpf_pt_to_v_", *instance, r, *p, "T", *T, "K");
}

double tpf_ptov_(double *p, double *T, int *passes, int *instance) {
  const Routed r = Route(*instance, "tpf_ptov_");
  int rank = r.block.eos_rank, block = r.index;
  switch (r.block.eos_code) {
    case kEosMbwr:
      return mbwrx_pt_to_v_(p, T, &rank, passes, &block);
    case kEosSimple: {
      int hint = -1, flag = 0;
      const double v = tpf_simple_pt_(p, T, &hint, &flag, &rank);
      *passes = 0;
      return v;
    }
    case kEosHelmholtz:
    case kEosMixture:
      return helmholtz_pt_to_v_(p, T, &rank, passes, &block);
    case kEosPengRobinson:
      return peng_robinson_pt_to_v_(p, T, &rank, passes, &block);
    default:
      *passes = 0;
      return 0.0;
  }
}

double tpf_pv_to_t_(double *p, double *rho, double *T, int *startSwitch, int *status,
                    int *instance) {
  const Routed r = Route(*instance, "tpf_pv_to_t_");
  const tpf_props_block &b = r.block;
  int rank = b.eos_rank, block = r.index, passes = 0;
  *status = 0;
  const int code = b.eos_code;
  if (code == kEosSimple) {
    double v = 1.0 / *rho;
    return tpf_simple_pv_(p, &v, T, startSwitch, &rank);
  }
  if (!HasModel(b)) return 0.0;
  const bool fromStart = *startSwitch == 1;
  const bool pure = b.n_comp <= 1 && code != kEosMixture;
  Side side = Side::Any;
  double TSat = b.T_c, result;
  bool mixture = false;
  if (pure) {
    // The two-phase test on the equation's saturated state at p; below the
    // critical pressure a single-phase state lies on the side of T_sat its
    // density gives. Below the triple-point pressure no liquid coexists
    // with the vapour. Next to the critical point, where the saturated
    // state at p is not the equation's (R125's at 3.62e6 Pa lies at 339.11
    // K, whose saturation pressure is 3.613e6 Pa), a density between its
    // phases' is a mixture only where no single-phase state of the range
    // has (p, rho).
    if (*p > 0.0) {
      double pp = *p, rhoV = 0.0, rhoL = 0.0;
      tpf_dpdtsat_2_(&pp, &rhoV, &rhoL, &TSat, instance);
      if (SaturationKind(b, TSat, rhoV, rhoL) == Saturation::Dome) {
        const bool inside = rhoV < *rho && *rho < rhoL;
        if (!inside)
          side = *rho >= rhoL ? Side::Liquid : Side::Vapour;
        else if (SaturationOnEquation(*instance, b, *p, TSat, 1 / rhoV, 1 / rhoL))
          return TSat;
        else
          mixture = true;
      }
    }
    double start = fromStart ? *T : TSat;
    if (!(*p > 0.0) && !fromStart) start = LowestTemperature(b);  // a stretched liquid
    result = ModelTemperature(b, block, *p, *rho, start, &passes);
  } else {
    // A blend: the model's test against its band.
    double start = *T;
    int mode = *startSwitch;
    result = (code == kEosMixture ? helmholtz_prho_to_t_mix_ : helmholtz_prho_to_t_)(
        p, rho, &start, &mode, &passes, &rank, &block);
    // A temperature of its band without an iteration; at or above T_c,
    // where the curves extrapolate the band (R445A's spans 3.74e6 to
    // 4.27e6 Pa at T_c), no mixture exists: the equation's root.
    if (passes == 0 && result < b.T_c) return result;
  }
  const Search search{*instance, b, *p, *rho, side, TSat};
  if (search.Accepts(result)) return result;
  // A root outside the fluid's range or on the wrong side, or none: the
  // root bracketed inside the range, nearest the start.
  double found;
  if (search.Bracketed(fromStart ? *T : TSat, found)) return found;
  if (mixture) return TSat;
  *status = 1;
  return result;
}

double tpf_temp_(double *p, double *rho, double *T, int *instance) {
  const Routed r = Route(*instance, "tpf_temp_");
  const tpf_props_block &b = r.block;
  int rank = b.eos_rank, passes = 0;
  if (b.eos_code == kEosSimple) {
    double v = 1.0 / *rho;
    int one = 1;
    return tpf_simple_pv_(p, &v, T, &one, &rank);
  }
  if (!HasModel(b)) return 0.0;
  // A start inside the fluid's range is the search's.
  const double lo = LowestTemperature(b), hi = b.T_max_eos;
  if (*T >= lo && *T <= hi) return ModelTemperature(b, r.index, *p, *rho, *T, &passes);
  // Any other start (not a number, or outside the range: below the
  // triple-point pressure the saturation temperature at p lies far below
  // the range, where the equation is extrapolated) can lead the search to
  // another root, or leave it short of one at its pass cap (helium's vapour
  // at 16 Pa and 1212 K came back at 131.6 K, CO2's at 48.7 Pa and 219.1 K
  // at 20.4 K). The search starts from the ideal gas's temperature at (p,
  // rho) held inside the range, next to a vapour's; a result that is not a
  // root in the range outside the dome at its temperature gives way to the
  // root bracketed in the range nearest that start.
  double start = *p / (*rho * static_cast<double>(b.R_spec));
  start = start >= lo ? std::fmin(start, hi) : lo;
  const double found = ModelTemperature(b, r.index, *p, *rho, start, &passes);
  return SinglePhaseTemperature(*instance, *p, *rho, found, start, Saturation::None, 0.0, 0.0);
}

double tpf_vt_to_p_(double *pSat, double *v, double *T, int *instance) {
  const Routed r = Route(*instance, "tpf_vt_to_p_");
  int rank = r.block.eos_rank, block = r.index;
  double rho = 1.0 / *v;
  switch (r.block.eos_code) {
    case kEosMbwr:
      return mbwrx_vt_to_p_(pSat, v, T, &rank, &block);
    case kEosSimple: {
      const double p = tpf_simple_p_(v, T, &rank);
      double vV = 0.0, vL = 0.0;
      tpf_simple_satt_(T, &vV, &vL, pSat, &rank);
      return p;
    }
    case kEosHelmholtz:
      return helmholtz_trho_to_p_(&rho, T, pSat, &rank, &block);
    case kEosPengRobinson:
      return peng_robinson_vt_to_p_(pSat, v, T, &rank, &block);
    case kEosMixture:
      return helmholtz_trho_to_p_mix_(&rho, T, pSat, &rank, &block);
    default:
      *pSat = 0.0;
      return 0.0;
  }
}

void tpf_rhopti_(double *p, double *x, double *rho, double *TSat, int *status, int *instance) {
  const char *entry = "tpf_rhopti_";
  const Routed r = Route(*instance, entry);
  *status = 0;
  double vV = 0.0, vL = 0.0, T = 0.0;
  if (!QualityStateAtP(r, *p, *x, entry, T, vV, vL)) NoModel(entry, *instance, r.block);
  *TSat = T;
  if (!(vL > 0.0)) {
    // Above the critical pressure no mixture exists: the critical point.
    *status = 1;
    *rho = 1.0 / vV;
    return;
  }
  *rho = 1.0 / (vL + *x * (vV - vL));
}

double tpf_hpti_(double *T, double *x, double *, int *instance) {
  const Routed r = Route(*instance, "tpf_hpti_");
  TwoPhaseAtT s{0.0, 0.0, 0.0};
  const bool model = SaturatedVolumesAtT(r, *T, *x, s);
  // Above the critical temperature no mixture exists: the state at the
  // critical volume.
  if (model && !(s.vL > 0.0)) return tpf_h_(&s.vV, T, instance);
  double uV = 0.0, uL = 0.0;
  if (model) {
    uV = ModelAt(Model::U, r.block, r.index, s.vV, true, *T);
    uL = ModelAt(Model::U, r.block, r.index, s.vL, true, *T);
  }
  const double h = (uL + *x * (uV - uL)) + s.p * (s.vL + *x * (s.vV - s.vL));
  return r.fluid.u_datum + (h + IdealAt(Ideal::U, r.block, r.index, 0.0, *T));
}

void tpf_u_2p_(double *T, double *rhoA, double *rhoB, double *uA, double *uB, int *instance) {
  const Routed r = Route(*instance, "tpf_u_2p_");
  const tpf_props_block &b = r.block;
  if (!HasModel(b)) {
    *uA = *uB = r.fluid.u_datum;  // no model: no ideal part either
    return;
  }
  const double u0 = IdealAt(Ideal::U, b, r.index, 0.0, *T);
  *uA = u0 + ModelAt(Model::U, b, r.index, *rhoA, false, *T);
  *uB = u0 + ModelAt(Model::U, b, r.index, *rhoB, false, *T);
  *uA += r.fluid.u_datum;
  *uB += r.fluid.u_datum;
}

void tpf_h_2p_(double *T, double *x, double *hV, double *hL, int *instance) {
  const Routed r = Route(*instance, "tpf_h_2p_");
  if (!HasModel(r.block)) NoModel("tpf_h_2p_", *instance, r.block);
  double rhoV = 0.0, rhoL = 0.0, p = 0.0, uV = 0.0, uL = 0.0;
  tpf_sat2_t_(T, x, &rhoV, &rhoL, &p, instance);
  // Above the critical temperature no mixture exists: both are the state at
  // the critical density.
  if (!(rhoL > 0.0)) {
    *hV = *hL = tpf_h_2_(&rhoV, T, instance);
    return;
  }
  tpf_u_2p_(T, &rhoV, &rhoL, &uV, &uL, instance);
  *hV = p / rhoV + uV;
  *hL = p / rhoL + uL;
}

void tpf_cp2p_(double *, double *T, double *vA, double *vB, double *cpA, double *cpB,
               int *instance) {
  for (int state = 0; state < 2; ++state) {
    double *v = state == 0 ? vB : vA;
    const double dpdT = tpf_dpdt_(v, T, instance);
    const double dpdv = tpf_dpdv_(v, T, instance);
    const double cv = tpf_dudt_(v, T, instance);
    (state == 0 ? *cpB : *cpA) = cv - dpdT * (dpdT * *T) / dpdv;
  }
}

}  // extern "C"
