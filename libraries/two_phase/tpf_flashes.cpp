// Flashes: the state of a fluid instance from (p, h), (p, s), (p, x) or
// (T, rho), and the isentropic enthalpy change between two component
// states. Inside the saturation dome the lever rule answers (for a blend
// with a glide its own two-phase model); elsewhere a 2 x 2 Newton iteration
// on (T, v) starts from the last solution the caller keeps (flash memory,
// or the component's isentropic end state). A Newton result that is not a
// state of the fluid's range on the branch of the isobar the input lies on
// is replaced by the one a search along the isobar in T finds; where there
// is none, the run ends with a message naming the entry, the fluid and the
// input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_flash.h"
#include "libraries/two_phase/tpf_services.h"

namespace {
using namespace tpf;

constexpr double kTolerance = 1e-14;

bool Positive(double x) { return std::isfinite(x) && x > 0.0; }

// A result may be written back to memory unless this is a normal
// evaluation (discontinuity old flag 1).
bool MayMemorise() { return getofg_() != 1; }

[[noreturn]] void NoModel(const char *entry, int instance, const tpf_props_block &b) {
  tvkfprintf(stderr,
             "%s: fluid instance %d has no equation of state (code %d) to find its state in.\n",
             entry, instance, b.eos_code);
  TvkExit(1);
}

// A pressure at or below 0 (or not a number) gives no state to flash to: a
// stretched liquid's pressure is negative, but the saturated states and the
// Newton iteration of a flash need a positive one (they ran to negative
// temperatures and volumes of 1e101). The flash refuses it.
void RefuseNonPositive(double p, const char *entry, int instance) {
  if (p > 0.0) return;
  tvkfprintf(stderr, "%s: fluid instance %d: a flash needs a pressure above 0 (%g Pa given).\n",
             entry, instance, p);
  TvkExit(1);
}

// The instance routed, refused when its code selects no equation.
Routed WithModel(int instance, const char *entry) {
  const Routed r = Route(instance, entry);
  if (!HasModel(r.block)) NoModel(entry, instance, r.block);
  return r;
}

// a x = b for 2 x 2 a (column-major) by elimination with partial pivoting,
// as matsol_ does without its pivot allocation; false when singular.
bool Solve2(const double a[4], const double b[2], double x[2]) {
  double a00 = a[0], a10 = a[1], a01 = a[2], a11 = a[3], b0 = b[0], b1 = b[1];
  if (std::fabs(a10) > std::fabs(a00)) {
    std::swap(a00, a10);
    std::swap(a01, a11);
    std::swap(b0, b1);
  }
  if (a00 == 0.0) return false;
  const double l = a10 / a00;
  const double u11 = a11 - l * a01;
  if (u11 == 0.0) return false;
  x[1] = (b1 - l * b0) / u11;
  x[0] = (b0 - a01 * x[1]) / a00;
  return true;
}

// One flash on (p, y), y the enthalpy (p-h) or entropy (p-s).
enum class Flash { PH, PS };
const char *YName(Flash which) { return which == Flash::PH ? "h" : "s"; }
const char *YUnit(Flash which) { return which == Flash::PH ? "J/kg" : "J/(kg K)"; }

// y of a single-phase state (rho, T) by the forward functions, and its
// slope along an isobar: cp for the enthalpy, cp / T for the entropy.
double ValueAt(Flash which, double rho, double T, int k) {
  return which == Flash::PH ? tpf_h_2_(&rho, &T, &k) : tpf_s_2_(&rho, &T, &k);
}
double SlopeAlongIsobar(Flash which, double rho, double T, int k) {
  const double dpdT = tpf_dpdt_2_(&rho, &T, &k), dpdv = tpf_dpdv_2_(&rho, &T, &k);
  const double cp = tpf_dudt_2_(&rho, &T, &k) - T * dpdT * dpdT / dpdv;
  return which == Flash::PH ? cp : cp / T;
}

// The saturated state at p of a pure fluid (or of the simple fluid) for the
// flash: liquid and vapour volumes, T_sat and the value of y on both sides;
// `dome` false at or above the critical pressure (the liquid volume is the
// marker -1 there).
struct Dome {
  bool dome;
  double vV, vL, T, yV, yL;
};

Dome DomeAt(Flash which, double p, double y, const Routed &r, int k) {
  Dome d{false, 0.0, 0.0, 0.0, 0.0, 0.0};
  // A pure fluid's dome is its equation's, which may reach above the listed
  // critical pressure; the simple fluid's ends there.
  const bool simple = r.block.eos_code == kEosSimple;
  double pp = p, yy = y;
  if (which == Flash::PH) {
    double rhoV = 0.0, rhoL = 0.0;
    tpf_sat4_p_(&pp, &yy, &rhoV, &rhoL, &d.T, &k);
    d.vV = 1.0 / rhoV;
    d.vL = 1.0 / rhoL;
    if (!(rhoL > 0.0) || !(simple ? p <= r.fluid.p_crit : true)) return d;
    d.yV = tpf_u_2_(&rhoV, &d.T, &k) + p * d.vV;
    d.yL = tpf_u_2_(&rhoL, &d.T, &k) + p * d.vL;
  } else {
    tpf_dpdtsat_(&pp, &d.vV, &d.vL, &d.T, &k);
    if (!(d.vL > 0.0) || !(simple ? p <= r.fluid.p_crit : true)) return d;
    d.yV = tpf_s_(&d.vV, &d.T, &k);
    d.yL = tpf_s_(&d.vL, &d.T, &k);
  }
  d.dome = true;
  return d;
}

// Where the state of a flash at (p, y) lies: inside the dome (the
// two-phase state then known), or on one single-phase branch of the isobar
// between two temperatures, with the volumes a state of that branch lies
// beyond; the start of a first call, which also replaces a memorised start
// on the wrong side of it (a liquid's start lighter, a vapour's denser).
enum class Side { Liquid, Vapour, Any };
struct Frame {
  bool twoPhase;
  double v, T;  // the two-phase state
  bool lever;   // v and T hold a lever-rule state for want of a single-phase one
  Side side;
  double TLo, THi, vMin, vMax;
  double seedV, seedT;  // the start on the branch (none in a two-phase frame)
  bool checked;         // results are checked (every equation but the simple fluid's)
  // A blend's band at p (its bubble and dew temperatures) where its model
  // also has a mixture of y; 0 where it has none.
  double bandLo, bandHi;
};

// Tolerances of the checks: a temperature at the end of its branch to
// rounding; a volume beside the saturated one by 1e-3 of it (the liquid
// water colder than its density maximum is lighter than at T_sat).
constexpr double kEdge = 1e-9, kBeside = 1e-3, kStalled = 1e-10;

Frame SinglePhase(Side side, double TLo, double THi, double seedV, double seedT, bool checked) {
  return Frame{false, 0.0,      0.0,   false, side,    TLo, THi,
               0.0,   HUGE_VAL, seedV, seedT, checked, 0.0, 0.0};
}

// A pure fluid's frame from its saturated state at p. Below the
// triple-point pressure (the equation's saturation temperature at p below
// the triple point) there is no dome: the state is a vapour.
Frame PureFrame(double p, double y, const Dome &d, const Routed &r, int k) {
  const tpf_fluid_record &f = r.fluid;
  const tpf_props_block &b = r.block;
  const bool checked = r.block.eos_code != kEosSimple;
  const double lowest = LowestTemperature(b);
  // Where the saturated state is not the equation's, the isobar is one
  // branch, as above the critical pressure (the simple fluid's dome runs
  // past its nominal critical point); a value of y inside that dome keeps
  // its lever-rule state for want of a single-phase one. A saturation
  // temperature above the range's maximum (R236ea's first equation ends
  // 0.44 K below its critical point) puts the dome outside the range: its
  // states below the maximum are one branch, and a mixture none.
  const bool beyond = checked && d.dome && !(d.T <= f.T_max);
  if (!d.dome || beyond || (checked && !SaturationOnEquation(k, b, p, d.T, d.vV, d.vL))) {
    Frame fr = SinglePhase(Side::Any, lowest, f.T_max, f.v_crit / 2,
                           std::min(f.T_crit + 10.0, f.T_max), checked);
    if (d.dome && !beyond && y >= d.yL && y <= d.yV) {
      fr.lever = true;
      fr.T = d.T;
      fr.v = d.vL + (d.vV - d.vL) * (y - d.yL) / (d.yV - d.yL);
    }
    return fr;
  }
  if (checked && SaturationKind(b, d.T, 1 / d.vV, 1 / d.vL) == Saturation::BelowTriple) {
    Frame fr = SinglePhase(Side::Vapour, std::max(lowest, d.T), f.T_max, d.vV, d.T, true);
    fr.vMin = f.v_crit;
    return fr;
  }
  if (y < d.yL) {
    Frame fr = SinglePhase(Side::Liquid, lowest, d.T, d.vL, d.T, checked);
    fr.vMax = d.vL * (1 + kBeside);
    return fr;
  }
  if (y <= d.yV) {
    Frame fr = SinglePhase(Side::Any, 0.0, 0.0, 0.0, 0.0, checked);
    fr.twoPhase = true;
    fr.T = d.T;
    fr.v = d.vL + (d.vV - d.vL) * (y - d.yL) / (d.yV - d.yL);
    return fr;
  }
  Frame fr = SinglePhase(Side::Vapour, d.T, f.T_max, d.vV, d.T, checked);
  fr.vMin = d.vV * (1 - kBeside);
  return fr;
}

// The two-phase model of a blend with a temperature glide: at T and the
// quality x, the saturated liquid and vapour densities of its curves, the
// mixture's density between them and its pressure on the mean line p =
// a(T) rho + b(T); y of the mixture is x y_V + (1 - x) y_L, each phase's y
// from the forward functions at its own density. This is the state
// tpf_sat2_t_ gives at T and x.
struct MeanLine {
  Flash which;
  const tpf_props_block &b;
  int k;
  struct At {
    double v, p;
  };
  double Curve(TpfSatSpline c, double T) const {
    return tvk::sat::ReadSaturationCurve(b.sat_spline, c, T);
  }
  // The volume and pressure of the mixture at T whose y is the value given
  // (its quality held within [0, 1]).
  At Of(double T, double y) const {
    const double rhoV = Curve(kSatRhoVapourOfT, T), rhoL = Curve(kSatRhoLiquidOfT, T);
    const double yV = ValueAt(which, rhoV, T, k), yL = ValueAt(which, rhoL, T, k);
    const double x = std::min(std::max((y - yL) / (yV - yL), 0.0), 1.0);
    const double v = 1 / rhoL + x * (1 / rhoV - 1 / rhoL);
    return {v, Curve(kSatMeanAOfT, T) / v + Curve(kSatMeanBOfT, T)};
  }
  // y of the mixture of volume v at T, and of the saturated liquid (v = 1 /
  // rho_L) or vapour (v = 1 / rho_V) alone.
  double ValueOfVolume(double T, double v) const {
    const double rhoV = Curve(kSatRhoVapourOfT, T), rhoL = Curve(kSatRhoLiquidOfT, T);
    double x = (v - 1 / rhoL) / (1 / rhoV - 1 / rhoL);
    x = std::min(std::max(x, 0.0), 1.0);
    return x * ValueAt(which, rhoV, T, k) + (1 - x) * ValueAt(which, rhoL, T, k);
  }
  double Saturated(double T, bool vapour) const {
    return ValueAt(which, Curve(vapour ? kSatRhoVapourOfT : kSatRhoLiquidOfT, T), T, k);
  }
  // The mixture of pressure p and value y between the bubble and dew
  // temperatures at p: at each T the quality that gives y, and T where its
  // pressure is p (the pressure rises with T along a line of constant y),
  // by regula falsi with the Illinois halving; the nearer end of the band
  // where none has both.
  void Solve(double p, double y, double TBubble, double TDew, double &v, double &T) const {
    double a = std::min(TBubble, TDew), c = std::max(TBubble, TDew);
    At atA = Of(a, y), atC = Of(c, y);
    double fa = atA.p - p, fc = atC.p - p;
    if (!(fa < 0) || !(fc > 0)) {
      const bool nearA = !(std::fabs(fa) > std::fabs(fc));
      v = nearA ? atA.v : atC.v;
      T = nearA ? a : c;
      return;
    }
    At at = atA;
    double t = a;
    int side = 0;
    for (int pass = 0; pass < 100; ++pass) {
      double next = (a * fc - c * fa) / (fc - fa);
      if (!std::isfinite(next) || !(next > a && next < c)) next = 0.5 * (a + c);
      const bool done = std::fabs(next - t) <= 1e-13 * next;
      t = next;
      at = Of(t, y);
      const double ft = at.p - p;
      if (ft == 0 || done) break;
      if (ft > 0) {
        c = t;
        fc = ft;
        if (side < 0) fa /= 2;
        side = -1;
      } else {
        a = t;
        fa = ft;
        if (side > 0) fc /= 2;
        side = 1;
      }
    }
    v = at.v;
    T = t;
  }
};

// A blend's frame: below the critical pressure its bubble and dew
// temperatures at p bound its band; a state whose y lies below that of the
// liquid at the bubble temperature (on the equation) is a liquid, above
// that of the vapour at the dew temperature a vapour, and between them a
// mixture of its two-phase model, also where the whole band lies below the
// triple point (there any other state is a vapour).
Frame BlendFrame(Flash which, double p, double y, const Routed &r, int k) {
  const tpf_fluid_record &f = r.fluid;
  const tpf_props_block &b = r.block;
  const double lowest = LowestTemperature(b);
  const Frame above = SinglePhase(Side::Any, lowest, f.T_max, f.v_crit / 2,
                                  std::min(f.T_crit + 10.0, f.T_max), true);
  if (!(p < 1000.0 * b.p_c)) return above;
  int rank = b.eos_rank, block = r.index;
  double pp = p, x0 = 0, x1 = 1, rhoV, rhoL, TBubble, TDew;
  helmholtz_sat2_p_opt_(&pp, &x0, &rhoV, &rhoL, &TBubble, &rank, &block);
  helmholtz_sat2_p_opt_(&pp, &x1, &rhoV, &rhoL, &TDew, &rank, &block);
  // The model has no mixture at or above its critical temperature (its
  // curves end there): where they put the band at p above it (R445A's
  // band at T_c spans 3.74e6 to 4.27e6 Pa), it ends at T_c.
  if (!(TBubble < b.T_c)) return above;
  TDew = std::min(TDew, b.T_c);
  // The liquid at T_bubble and the vapour at T_dew on the equation, where
  // the phase has a density of p there (else the curves' saturated one),
  // and their values of y.
  double rhoBubble = 0, rhoDew = 0;
  bool bubble = false, dew = false;
  const MeanLine line{which, b, k};
  auto bubbleValue = [&] {
    bubble = PhaseDensity(k, p, TBubble, Phase::Liquid, rhoL, rhoBubble);
    return bubble ? ValueAt(which, rhoBubble, TBubble, k) : line.Saturated(TBubble, false);
  };
  auto dewValue = [&] {
    dew = PhaseDensity(k, p, TDew, Phase::Vapour, rhoV, rhoDew);
    return dew ? ValueAt(which, rhoDew, TDew, k) : line.Saturated(TDew, true);
  };
  // The model's mixture of y between the bubble and dew temperatures.
  auto mixture = [&] {
    Frame fr = SinglePhase(Side::Any, 0.0, 0.0, 0.0, 0.0, true);
    fr.twoPhase = true;
    line.Solve(p, y, TBubble, TDew, fr.v, fr.T);
    return fr;
  };
  if (TDew < b.T_t * (1 - kEdge)) {
    // The whole band lies below the triple point, where no liquid of the
    // range exists. A value of y above that of the dew vapour is a
    // vapour's, from the dew temperature up; one inside the model's band
    // (above that of the bubble liquid, on the equation or by the curves)
    // is its mixture, as where the band reaches above the triple point (the
    // caller reports it); no state of the range has any other.
    const double yDew = dewValue();
    Frame fr = SinglePhase(Side::Vapour, std::max(lowest, TDew), f.T_max,
                           dew ? 1 / rhoDew : 1 / rhoV, TDew, true);
    fr.vMin = f.v_crit;
    if (y >= yDew) {
      if (y <= line.Saturated(TDew, true)) fr.bandLo = TBubble, fr.bandHi = TDew;
      return fr;
    }
    if (y > bubbleValue() || y >= line.Saturated(TBubble, false)) return mixture();
    return fr;
  }
  const double yBubble = bubbleValue();
  // Where the model's own mixtures reach the same y (next to the critical
  // point its curves and its equation part), the single-phase state found
  // is the answer only outside the model's band at its temperature.
  const bool overlapBelow = y >= line.Saturated(TBubble, false);
  if (y <= yBubble) {
    Frame fr = SinglePhase(Side::Liquid, lowest, TBubble, bubble ? 1 / rhoBubble : 1 / rhoL,
                           TBubble, true);
    fr.vMax = fr.seedV * (1 + kBeside);
    if (overlapBelow) fr.bandLo = TBubble, fr.bandHi = TDew;
    return fr;
  }
  const double yDew = dewValue();
  if (y >= yDew) {
    Frame fr = SinglePhase(Side::Vapour, TDew, f.T_max, dew ? 1 / rhoDew : 1 / rhoV, TDew, true);
    fr.vMin = fr.seedV * (1 - kBeside);
    if (y <= line.Saturated(TDew, true)) fr.bandLo = TBubble, fr.bandHi = TDew;
    return fr;
  }
  return mixture();
}

Frame FrameAt(Flash which, double p, double y, const Routed &r, int k) {
  const tpf_props_block &b = r.block;
  if (b.n_comp > 1 && (b.eos_code == kEosHelmholtz || b.eos_code == kEosMixture))
    return BlendFrame(which, p, y, r, k);
  return PureFrame(p, y, DomeAt(which, p, y, r, k), r, k);
}

// The state on the frame's branch of the isobar where y has the value
// given: a 1-D search in T, Newton steps along the isobar (the slope cp or
// cp / T) inside the bracket of the branch's ends, bisection where a step
// would leave it or the steps shrink too slowly, the density at each T that of the branch's phase.
// False when y at the branch's ends does not enclose the value, a density of the phase does not
// exist at p, no state on the branch has the value, or the state is denser than the fluid's range.
bool SolveOnIsobar(Flash which, double p, double y, const Frame &fr, const Routed &r, int k,
                   double &v, double &T) {
  double rho = 0;  // the last density found, the guess of the next
  auto gap = [&](double t, double &g) {
    const Phase phase = fr.side == Side::Vapour ? Phase::Vapour : Phase::Liquid;
    if (!PhaseDensity(k, p, t, phase, rho, rho)) return false;
    g = ValueAt(which, rho, t, k) - y;
    return std::isfinite(g);
  };
  // The ends: where the phase has no density of the pressure at an end of
  // the branch (next to the critical point, where a blend's curves and
  // equation part; a cold liquid whose isotherms turn back below p, as
  // hydrogen's MBWR equation at 5e7 Pa below 14.23 K), the temperature
  // inward from which it has one, to 1e-12 of T between the last step
  // without and the first with one.
  auto end = [&](double from, double to, double &t, double &g) {
    double without = from;
    for (const double f : {0.0, 1e-9, 1e-6, 1e-4, 1e-3, 3e-3, 0.01, 0.02, 0.04, 0.07, 0.1, 0.15,
                           0.2, 0.3, 0.4, 0.5, 0.6, 0.8}) {
      t = from + f * (to - from);
      if (!gap(t, g)) {
        without = t;
        continue;
      }
      if (f == 0.0) return true;
      // The density found at `with` is the guess of the next (next to the
      // critical point the phase's density is searched from it).
      double with = t, gWith = g, rhoWith = rho;
      while (std::fabs(with - without) > 1e-12 * with) {
        const double mid = 0.5 * (with + without);
        if (gap(mid, g)) {
          with = mid;
          gWith = g;
          rhoWith = rho;
        } else {
          without = mid;
          rho = rhoWith;
        }
      }
      t = with;
      g = gWith;
      rho = rhoWith;
      return true;
    }
    return false;
  };
  double a = fr.TLo, b = fr.THi, ga = 0, gb = 0;
  if (!(a > 0) || !(b >= a) || !end(fr.TLo, fr.THi, a, ga) || ga > 0) return false;
  if (ga == 0) {
    v = 1 / rho;
    T = a;
    return v >= r.fluid.v_min;
  }
  if (!end(fr.THi, a, b, gb) || gb < 0) return false;
  double t = gb == 0 ? b : a + (b - a) * (-ga) / (gb - ga), g = gb, at = b;  // rho is at `at`
  double before = b - a;  // the step before the last
  for (int pass = 0; pass < 200 && g != 0; ++pass) {
    if (!gap(t, g)) return false;
    at = t;
    if (g == 0) break;
    (g < 0 ? a : b) = t;
    // Bisection also where the Newton steps shrink too slowly (a slope far
    // from the secant's).
    const double slope = SlopeAlongIsobar(which, rho, t, k);
    double next = t - g / slope;
    if (!std::isfinite(next) || !(next > a && next < b) ||
        std::fabs(2 * g) > std::fabs(before * slope))
      next = a + 0.5 * (b - a);
    before = next - t;
    const bool done = std::fabs(next - t) <= 1e-13 * t;
    t = next;
    if (done) break;
  }
  if (at != t && !gap(t, g)) return false;
  v = 1 / rho;
  T = t;
  // Where y jumps along the isobar (an equation's loop next to the critical
  // point, between the densities of two branches) the search ends at the
  // jump, not at a state of that value.
  const double slope = std::fabs(SlopeAlongIsobar(which, rho, t, k));
  return v >= r.fluid.v_min && std::fabs(g) <= 1e-9 * t * slope;
}

// The damped step of the p-s flash: when a relative step (rv of the
// volume, rT of the temperature) is below -0.5, the unknown with the larger
// relative step is halved and the other moves by -0.5 times its own step
// times that step ratio (a product). Which unknown is halved, if any.
enum class Halved { None, Volume, Temperature };
Halved DampedStep(double rv, double rT) {
  if (!(rv < -0.5 || rT < -0.5)) return Halved::None;
  return std::fabs(rT) > std::fabs(rv) ? Halved::Temperature : Halved::Volume;
}

// The damped step in (v, T); false for a full step, left to the caller.
bool Damp(double &v, double &T, double dv, double dT) {
  const double rv = dv / v, rT = dT / T;
  const Halved halved = DampedStep(rv, rT);
  if (halved == Halved::Temperature) {
    T = 0.5 * T;
    v = v - 0.5 * dv * rT;
  } else if (halved == Halved::Volume) {
    v = 0.5 * v;
    T = T - 0.5 * dT * rv;
  }
  return halved != Halved::None;
}

// The Newton iteration of the p-h or p-s flash from (v, T); dpdv is the
// last (dp/dv) evaluated.
struct NewtonEnd {
  double v, T;
  int passes;
  bool converged, usable;
  double dpdv, step;  // the last relative step, undamped
};
NewtonEnd NewtonPY(Flash which, double p, double y, double v, double T, const tpf_fluid_record &f,
                   int k) {
  const int cap = which == Flash::PH ? kPHPassCap : kPSPassCap;
  NewtonEnd e{v, T, 0, false, true, 0.0, HUGE_VAL};
  while (e.passes < cap && !e.converged) {
    ++e.passes;
    const double dpdv = tpf_dpdv_(&v, &T, &k), dpdT = tpf_dpdt_(&v, &T, &k);
    const double cv = tpf_dudt_(&v, &T, &k), pi = tpf_p_(&v, &T, &k);
    e.dpdv = dpdv;
    double a[4], b[2], x[2];
    if (which == Flash::PH) {
      const double hi = tpf_h_(&v, &T, &k);
      a[0] = cv + v * dpdT;
      a[2] = T * dpdT + v * dpdv;
      b[0] = y - hi;
    } else {
      const double si = tpf_s_(&v, &T, &k);
      a[0] = cv / T;
      a[2] = dpdT;
      b[0] = y - si;
    }
    a[1] = dpdT;
    a[3] = dpdv;
    b[1] = p - pi;
    if (!Solve2(a, b, x) || !std::isfinite(x[0]) || !std::isfinite(x[1])) {
      e.usable = false;
      break;
    }
    double dT = x[0], dv = x[1];
    if (which == Flash::PH) {
      dv = std::min(dv, v);
      dv = std::max(dv, -0.5 * v);
      dT = std::min(dT, T);
      dT = std::max(dT, -0.5 * T);
      v += dv;
      if (v <= f.v_min) v = f.v_min;
      T += dT;
      if (T >= f.T_max) T = f.T_max;
      if (T < 0.0) T = 0.0;
      e.step = std::max(std::fabs(dv / v), std::fabs(dT / T));
      e.converged = std::fabs(dv / v) <= kTolerance && std::fabs(dT / T) <= kTolerance;
    } else {
      e.step = HUGE_VAL;
      if (!Damp(v, T, dv, dT)) {
        e.step = std::max(std::fabs(dv / v), std::fabs(dT / T));
        e.converged = std::fabs(dv / v) <= kTolerance && std::fabs(dT / T) <= kTolerance;
        v += dv;
        T += dT;
      }
      if (v <= f.v_min) v = f.v_min;
      if (T >= f.T_max) T = f.T_max;
    }
    e.v = v;
    e.T = T;
  }
  return e;
}

// Whether a Newton result is the state of the frame: converged (or its
// steps stalled below 1e-10 of the unknowns, at the rounding of the
// equation next to the critical point, where 1e-14 is not reached), finite,
// mechanically stable, inside the fluid's range, on the frame's branch and
// outside the dome at its temperature (OnPhase). At the minimum volume or
// the maximum temperature the iteration held the state there: the state
// itself lies beyond.
bool Accepts(const NewtonEnd &e, const Frame &fr, const Routed &r) {
  const tpf_fluid_record &f = r.fluid;
  return (e.converged || e.step <= kStalled) && e.usable && std::isfinite(e.v) &&
         std::isfinite(e.T) && e.v > f.v_min && e.T < f.T_max && e.T >= fr.TLo * (1 - kEdge) &&
         e.T <= fr.THi * (1 + kEdge) && e.v >= fr.vMin && e.v <= fr.vMax && e.dpdv < 0 &&
         OnPhase(r.block, 1 / e.v, e.T, fr.side == Side::Vapour ? Phase::Vapour : Phase::Liquid);
}

[[noreturn]] void NoState(const char *entry, int instance, const Routed &r, Flash which, double p,
                          double y) {
  NoStateOfRange(entry, instance, r, p, YName(which), y, YUnit(which));
}

// The single-phase state of the frame from (v, T): the Newton iteration,
// then from the frame's start, then the search along the isobar (whose
// result the iteration polishes); a result the frame refuses is never
// returned, and false says that there is none. A state the simple fluid's
// iteration ends at is its result.
bool SinglePhaseState(Flash which, double p, double y, double v, double T, const Frame &fr,
                      const Routed &r, int k, NewtonEnd &e) {
  const tpf_fluid_record &f = r.fluid;
  e = NewtonPY(which, p, y, v, T, f, k);
  const bool fromSeed = v == fr.seedV && T == fr.seedT;
  if (!fr.checked) {
    // From the memory of a state far away (another region) the iteration
    // can end unconverged; it then starts again where a first call would.
    if (!e.converged && !fromSeed) {
      const int before = e.passes;
      const NewtonEnd again = NewtonPY(which, p, y, fr.seedV, fr.seedT, f, k);
      if (again.converged || !e.usable) e = again;
      e.passes += before;
    }
    return true;
  }
  if (Accepts(e, fr, r)) return true;
  int passes = e.passes;
  if (!fromSeed) {
    e = NewtonPY(which, p, y, fr.seedV, fr.seedT, f, k);
    passes += e.passes;
    if (Accepts(e, fr, r)) {
      e.passes = passes;
      return true;
    }
  }
  double vs, Ts;
  if (!SolveOnIsobar(which, p, y, fr, r, k, vs, Ts)) return false;
  e = NewtonPY(which, p, y, vs, Ts, f, k);
  passes += e.passes;
  if (!Accepts(e, fr, r)) e = NewtonEnd{vs, Ts, 0, true, true, 0.0, 0.0};
  e.passes = passes;
  return true;
}

// A mixture a flash or a p-x entry gives at or below the triple-point
// temperature (a blend's band lies there at low pressures, and the dome of
// an equation whose range reaches below the triple point) is reported as
// the component evaluation's validity test reports a state there: with the
// registry's locate flag 0, the first one since the instance was bound
// prints the minimum-temperature lines.
void ReportBelowTriple(const tpf_fluid_record &f, int instance, double T, double p) {
  if (!(T <= f.T_triple)) return;
  RegistryStore &registry = Registry();
  if (registry.locate_flag != 0) return;
  uint8_t &given = registry.Binding(instance).flash_warning_given;
  if (given) return;
  given = 1;
  WarnOutOfDomain(f, T, p, 0.0, false, false, false, true);
}

// The Newton passes a flash made (0 for the repeated input and inside the
// dome) and whether its state is a mixture.
struct FlashEnd {
  int passes;
  bool twoPhase;
};
FlashEnd FlashPY(Flash which, double p, double y, double *vOut, double *TOut, double *memory,
                 int instance, const char *entry) {
  const Routed r = WithModel(instance, entry);
  RefuseNonPositive(p, entry, instance);
  int k = instance;
  // Shortcut: the same input as the last memorised Newton solve.
  if (!firstc_() && memory[3] == y && memory[2] == p) {
    *vOut = memory[0];
    *TOut = memory[1];
    return {0, false};
  }
  // Above the fluid's maximum pressure no state of its range exists.
  if (r.block.eos_code != kEosSimple && !(p <= r.fluid.p_max)) NoState(entry, k, r, which, p, y);
  // Above a pure fluid's own critical temperature no state is two-phase:
  // from a memory there, its Newton result, converged on a mechanically
  // stable state of the range above that temperature, is the state of (p,
  // y) (a pure fluid's stable state of (p, y) is one), without the
  // saturated state at p (next to the critical point its equation's
  // equilibrium, a solve of its own).
  if (!firstc_() && PureEquation(r.block) && Positive(memory[0]) && Positive(memory[1])) {
    const tpf_equation_critical c = EquationCriticalPoint(r, k);
    if (c.state == 1 && memory[1] > c.T) {
      const NewtonEnd e = NewtonPY(which, p, y, memory[0], memory[1], r.fluid, k);
      if (e.converged && e.usable && std::isfinite(e.v) && e.v > r.fluid.v_min &&
          e.T < r.fluid.T_max && e.T > c.T && e.dpdv < 0) {
        *vOut = e.v;
        *TOut = e.T;
        if (MayMemorise()) {
          memory[0] = e.v;
          memory[1] = e.T;
          memory[2] = p;
          memory[3] = y;
        }
        return {e.passes, false};
      }
    }
  }
  const Frame fr = FrameAt(which, p, y, r, k);
  // A state written to the memory other than a Newton result of its
  // input (a mixture, a start) unkeys it: no pressure is 0, so the
  // shortcut never hands it out for the input last solved.
  // A mixture below the triple point (a blend's band there) is reported.
  auto giveMixture = [&](double v, double T, bool memorise) {
    *TOut = T;
    *vOut = v;
    if (memorise) {
      memory[0] = v;
      memory[1] = T;
      memory[2] = 0.0;
    }
    ReportBelowTriple(r.fluid, k, T, p);
  };
  auto mixture = [&](bool memorise) { giveMixture(fr.v, fr.T, memorise); };
  const double given[4] = {memory[0], memory[1], memory[2], memory[3]};
  // Seeding: a first call, or a memory without a usable state.
  if (firstc_() || !Positive(memory[0]) || !Positive(memory[1])) {
    if (fr.twoPhase) {
      mixture(true);
      return {0, true};
    }
    memory[0] = fr.seedV;
    memory[1] = fr.seedT;
    memory[2] = 0.0;
  }
  if (fr.twoPhase) {
    mixture(MayMemorise());
    return {0, true};
  }
  double v = memory[0], T = memory[1];
  if ((fr.side == Side::Liquid && v > fr.seedV) || (fr.side == Side::Vapour && v < fr.seedV)) {
    v = fr.seedV;
    T = fr.seedT;
  }
  NewtonEnd e;
  const bool found = SinglePhaseState(which, p, y, v, T, fr, r, k, e);
  // A blend's single-phase state inside its model's band at its own
  // temperature is no state of the blend: its model's mixture of y is.
  if (fr.bandHi > 0 && (!found || InsideCurvesDome(r.block, 1 / e.v, e.T))) {
    double vMix, TMix;
    MeanLine{which, r.block, k}.Solve(p, y, fr.bandLo, fr.bandHi, vMix, TMix);
    giveMixture(vMix, TMix, MayMemorise());
    return {0, true};
  }
  if (!found) {
    if (!fr.lever) {
      // A run ended leaves the memory as the call found it.
      std::copy(given, given + 4, memory);
      NoState(entry, k, r, which, p, y);
    }
    mixture(MayMemorise());
    return {0, true};
  }
  *vOut = e.v;
  *TOut = e.T;
  if (e.usable && MayMemorise() && !std::isnan(e.v)) {
    memory[0] = e.v;
    memory[1] = e.T;
    memory[2] = p;
    memory[3] = y;
  }
  return {e.passes, false};
}

// From 0.995 T_c a pure fluid's saturated state at T is the model's one
// correction pass, off the equation's equilibrium next to the critical
// point (up to 0.44 of p), and the pressure it weighs by the quality of a
// state far from the dome further off (R134a's vapour at 1 bar 0.2 % below
// T_c came back at 27 kPa, 0.1 % below it at -1.2e13 Pa); so are the
// repeated passes next to an equation's own critical point where that lies
// lower (hydrogen's third equation's at 32.94 K, the curves' at 33.19 K:
// its vapour at 368 Pa and 32.96 K came back at -7e7 Pa), and below the
// curves inside the range. There, and above T_c up to the equation's own
// critical point, the (T, rho) flash takes the equation's equilibrium at T.
bool ModelOffEquationAtT(const Routed &r, double T) {
  const tpf_props_block &b = r.block;
  if (BelowCurvesInRange(b, T)) return true;
  if (!PureEquation(b) || !(T * kNearCritical < b.T_c) || !(T >= kNearCritical * b.T_c))
    return false;
  if (T >= tvk::sat::kOnePassFrom * b.T_c) return true;
  const tpf_equation_critical c = EquationCriticalPoint(r, r.instance);
  return c.state == 1 && T >= tvk::sat::kOnePassFrom * c.T;
}

// EquilibriumFromModelAtT for the (T, rho) flash, whose callers (a
// simulation's Jacobian columns, a table) ask at one temperature for many
// densities: the instance's last one is kept with its only inputs, the
// temperature and the model's densities it started from, and given again
// for those, the same value whatever the call order. The pressure is
// written where the densities are not the model's (elsewhere the caller
// keeps the model's, which depends on the density).
bool EquilibriumFromModelAtTOnce(const Routed &r, double T, double &rhoV, double &rhoL, double &p) {
  const int k = r.instance;
  const tpf_equilibrium_at_t &last = Registry().Binding(k).equilibrium_at_t;
  if (!(last.T == T && last.modelV == rhoV && last.modelL == rhoL)) {
    tpf_equilibrium_at_t entry{T, rhoV, rhoL, 0, rhoV, rhoL, p};
    entry.found = EquilibriumFromModelAtT(r, T, entry.rhoV, entry.rhoL, entry.p);
    Registry().Binding(k).equilibrium_at_t = entry;
  }
  const tpf_equilibrium_at_t &e = Registry().Binding(k).equilibrium_at_t;
  if (!e.found) return false;
  rhoV = e.rhoV;
  rhoL = e.rhoL;
  if (!(rhoV == e.modelV && rhoL == e.modelL)) p = e.p;
  return true;
}

// The saturated state at T of the (T, rho) flash of a pure fluid where its
// model's may lie off its equation: the model's (its volumes, pressure and
// the quality x of the state of density rho) where it is the equation's
// equilibrium, else that equilibrium and the quality of rho between its
// phases; no dome (vL 0) above the equation's critical temperature. Where
// the isotherm has a loop but its equilibrium is not found, the run ends.
void EquilibriumOfFlashAtT(const Routed &r, double T, double rho, double &vV, double &vL,
                           double &pSat, double &x) {
  // Above the equation's own critical temperature (found once per
  // instance) its isotherm has no loop: no dome.
  const tpf_equation_critical c = EquationCriticalPoint(r, r.instance);
  if (c.state == 1 && T >= c.T) {
    vL = 0.0;
    return;
  }
  const bool model = vL > 0.0 && vV > vL;
  const double modelV = model ? 1 / vV : 0.0, modelL = model ? 1 / vL : 0.0;
  double rhoV = modelV, rhoL = modelL, p = pSat;
  if (EquilibriumFromModelAtTOnce(r, T, rhoV, rhoL, p)) {
    if (rhoV == modelV && rhoL == modelL) return;
    vV = 1 / rhoV;
    vL = 1 / rhoL;
    pSat = p;
    x = (rhoL - rho) * rhoV / ((rhoL - rhoV) * rho);
    return;
  }
  if (c.state != 1) {
    vL = 0.0;
    return;
  }
  NoStateOfRange("tpf_trho_to_ph_", r.instance, r, {"T", T, "K"}, {"rho", rho, "kg/m3"});
}

// The state of quality x at p: (v, T) and whether it lies in the dome.
struct MixtureAtP {
  double v, T, vV, vL;
  bool dome;
};
MixtureAtP StateAtPX(double p, double x, int instance, const char *entry) {
  const Routed r = Route(instance, entry);
  RefuseNonPositive(p, entry, instance);
  MixtureAtP m{0.0, 0.0, 0.0, 0.0, false};
  if (!QualityStateAtP(r, p, x, entry, m.T, m.vV, m.vL)) NoModel(entry, instance, r.block);
  if (!(m.vL > 0.0)) {
    m.v = m.vV;  // above the critical pressure: the critical point
    return m;
  }
  m.dome = true;
  m.v = x < 0.0 ? m.vL : x > 1.0 ? m.vV : x * (m.vV - m.vL) + m.vL;
  return m;
}
}  // namespace

namespace tpf {
int FlashPH(double p, double h, double *v, double *T, double *memory, int instance) {
  return FlashPY(Flash::PH, p, h, v, T, memory, instance, "tpf_ph_to_tv_").passes;
}
int FlashPS(double p, double s, double *v, double *T, double *memory, int instance) {
  return FlashPY(Flash::PS, p, s, v, T, memory, instance, "tpf_ps_to_tv_").passes;
}

bool QualityStateAtP(const Routed &r, double p, double x, const char *entry, double &T, double &vV,
                     double &vL) {
  if (!SaturatedVolumesAtP(r, p, x, vV, vL, T)) return false;
  // A pure fluid's saturated phases on its equation.
  SaturatedVolumesOnEquation(r, r.instance, p, T, vV, vL);
  if (!(vL > 0.0)) return true;
  // Below the triple-point pressure a pure fluid has no dome: no state of
  // its range has a quality there. A mixture at or below the triple point
  // (a blend's band there, the dome of an equation whose range reaches
  // below it) is reported as the flashes report theirs.
  const tpf_props_block &b = r.block;
  if (b.n_comp <= 1 && SaturationKind(b, T, 1 / vV, 1 / vL) == Saturation::BelowTriple)
    NoStateOfRange(entry, r.instance, r, p, "x", x, "");
  ReportBelowTriple(r.fluid, r.instance, T, p);
  return true;
}
}  // namespace tpf

extern "C" {

void tpf_ph_to_tv_(double *p, double *h, double *v, double *T, double *memory, int *instance) {
  FlashPY(Flash::PH, *p, *h, v, T, memory, *instance, "tpf_ph_to_tv_");
}

void tpf_ps_to_tv_(double *p, double *s, double *v, double *T, double *memory, int *instance) {
  FlashPY(Flash::PS, *p, *s, v, T, memory, *instance, "tpf_ps_to_tv_");
}

void tpf_px_to_vt_(double *p, double *x, double *v, double *T, int *instance) {
  const MixtureAtP m = StateAtPX(*p, *x, *instance, "tpf_px_to_vt_");
  *v = m.v;
  *T = m.T;
}

double tpf_px_h_(double *p, double *x, double *rho, double *T, void *, int *instance) {
  MixtureAtP m = StateAtPX(*p, *x, *instance, "tpf_px_h_");
  *rho = 1.0 / m.v;
  *T = m.T;
  double u;
  if (m.dome && *x >= 0.0 && *x <= 1.0) {
    const double uV = tpf_u_(&m.vV, &m.T, instance), uL = tpf_u_(&m.vL, &m.T, instance);
    u = *x * (uV - uL) + uL;
  } else {
    u = tpf_u_(&m.v, &m.T, instance);
  }
  return u + *p * m.v;
}

void tpf_trho_to_ph_(double *T, double *rho, double *p, double *h, int *instance) {
  const Routed r = Route(*instance, "tpf_trho_to_ph_");
  int rank = r.block.eos_rank, block = r.index;
  double v = 1.0 / *rho, vV = 0.0, vL = 0.0, pSat = 0.0, x = 0.0;
  switch (r.block.eos_code) {
    case kEosMbwr:
      mbwrx_sat_t_(T, &v, &vV, &vL, &pSat, &x, &rank, &block);
      break;
    case kEosSimple:
      tpf_simple_satt_(T, &vV, &vL, &pSat, &rank);
      x = (v - vL) / (vV - vL);
      break;
    case kEosPengRobinson:
      peng_robinson_sat_t_(T, &v, &vV, &vL, &pSat, &x, &rank, &block);
      break;
    case kEosHelmholtz:
    case kEosMixture: {
      double rhoV = 0.0, rhoL = 0.0;
      (r.block.eos_code == kEosMixture ? helmholtz_sat1_t_mix_ : helmholtz_sat1_t_)(
          T, rho, &rhoV, &rhoL, &pSat, &rank, &block);
      x = (rhoL - *rho) * rhoV / ((rhoL - rhoV) * *rho);
      vV = 1.0 / rhoV;
      vL = 1.0 / rhoL;
      break;
    }
    default:
      vL = 0.0;
  }
  if (ModelOffEquationAtT(r, *T)) EquilibriumOfFlashAtT(r, *T, *rho, vV, vL, pSat, x);
  // A blend's curves next to its critical point may cross (blend 40/1's
  // from 0.9967 T_c, R407C's mixture equation's within 0.1 % of T_c): with
  // their vapour no lighter than their liquid there is no band at T, and
  // the quality of the state, of the wrong sign, took a vapour at 1 bar for
  // a liquid below the bubble pressure, at 4.2e6 Pa.
  if (r.block.n_comp > 1 && !(vV > vL)) vL = 0.0;
  const double pState = tpf_p_(&v, T, instance);
  auto single = [&](double pp) { return tpf_u_(&v, T, instance) + pp * v; };
  auto mixed = [&](double pp) {
    const double uV = tpf_u_(&vV, T, instance), uL = tpf_u_(&vL, T, instance);
    return (uV - uL) * x + uL + pp * v;
  };
  if (!(vL > 0.0)) {
    *p = pState;
    *h = single(*p);
  } else if (x < 0.01) {
    *p = pState < pSat ? pSat : pState;
    *h = x > 0.0 ? mixed(*p) : single(*p);
  } else if (x > 0.99) {
    *p = pState > pSat ? pSat : pState;
    *h = x < 1.0 ? mixed(*p) : single(*p);
  } else {
    *p = pSat;
    *h = mixed(*p);
  }
}

double tpf_dhis_comp_(double *p1In, double *p2In, double *rho1In, double *rho2In, int *component1,
                      int *component2) {
  const char *entry = "tpf_dhis_comp_";
  double p1 = *p1In, p2 = *p2In, rho1 = *rho1In, rho2 = *rho2In;
  double T1, h1, x1, rhoV1, rhoL1, TSat1, T2, h2, x2, rhoV2, rhoL2, TSat2;
  int mode = 0;
  const int fluid1 = Component(*component1, entry).fluid;
  RefuseNonPositive(p1, entry, fluid1);
  RefuseNonPositive(p2, entry, fluid1);
  tpf_thermo_2_(component1, &p1, &rho1, &T1, &h1, &x1, &rhoV1, &rhoL1, &TSat1, &mode);
  tpf_thermo_2_(component2, &p2, &rho2, &T2, &h2, &x2, &rhoV2, &rhoL2, &TSat2, &mode);
  tpf_cnum_record &c1 = Component(*component1, entry);
  int k = c1.fluid;
  const Routed r = WithModel(k, entry);
  const tpf_fluid_record &f = r.fluid;
  // Entropy of state 1.
  double s1;
  if (c1.phase == 1) {
    const double sV = tpf_s_2_(&rhoV1, &TSat1, &k), sL = tpf_s_2_(&rhoL1, &TSat1, &k);
    s1 = sL + x1 * (sV - sL);
  } else {
    s1 = tpf_s_2_(&rho1, &T1, &k);
  }
  auto memorise = [&](double rho, double T) {
    if (!std::isnan(rho) && !std::isnan(T)) {
      Component(*component1, entry).isen_rho = rho;
      Component(*component1, entry).isen_T = T;
    }
  };
  // A blend's end state: the p-s flash by its own two-phase model, from the
  // end state kept (the flash's memory rules are those of the end state).
  if (r.block.n_comp > 1 && r.block.eos_code != kEosSimple) {
    double memory[4] = {1 / c1.isen_rho, c1.isen_T, std::nan(""), std::nan("")}, v, T;
    const FlashEnd end = FlashPY(Flash::PS, p2, s1, &v, &T, memory, k, entry);
    if (memory[0] != 1 / c1.isen_rho || memory[1] != c1.isen_T) memorise(1 / memory[0], memory[1]);
    const double hEnd =
        end.twoPhase ? MeanLine{Flash::PH, r.block, k}.ValueOfVolume(T, v) : tpf_h_(&v, &T, &k);
    return hEnd - h1;
  }
  if (r.block.eos_code != kEosSimple && !(p2 <= f.p_max)) NoState(entry, k, r, Flash::PS, p2, s1);
  // Saturated end states at p2; no dome above the critical pressure (the
  // equation's, the listed one's for the simple fluid), nor below the
  // triple-point pressure (the frame's).
  const bool dome = rhoL2 > 0.0 && (r.block.eos_code != kEosSimple || p2 <= f.p_crit);
  double sV2 = 0.0, sL2 = 0.0;
  if (dome) {
    sV2 = tpf_s_2_(&rhoV2, &TSat2, &k);
    sL2 = tpf_s_2_(&rhoL2, &TSat2, &k);
  }
  const Frame fr = PureFrame(p2, s1, Dome{dome, 1 / rhoV2, 1 / rhoL2, TSat2, sV2, sL2}, r, k);
  double rhoEnd = 0.0, result = 0.0;
  if (fr.twoPhase || fr.lever) {
    const double x = (s1 - sL2) / (sV2 - sL2);
    rhoEnd = rhoV2 * rhoL2 / (rhoV2 + x * (rhoL2 - rhoV2));
    const double hV2 = tpf_u_2_(&rhoV2, &TSat2, &k) + p2 / rhoV2;
    const double hL2 = tpf_u_2_(&rhoL2, &TSat2, &k) + p2 / rhoL2;
    result = x * (hV2 - hL2) + hL2 - h1;
  }
  // Seeding: a first call, or an end state without a usable value.
  if (firstc_() || !Positive(c1.isen_rho) || !Positive(c1.isen_T)) {
    double rho, T;
    if (fr.twoPhase) {
      c1.isen_rho = rhoEnd;
      c1.isen_T = TSat2;
      return result;
    } else if (dome) {
      rho = fr.side == Side::Liquid ? rho1 : rhoV2;
      T = fr.side == Side::Liquid ? T1 : TSat2;
    } else if (p1 > f.p_crit || c1.phase == 0) {
      rho = rho1;
      T = T1;
    } else {
      double Ta = 1.01 * f.T_crit, Tb = T1;
      int one = 1, status = 0;
      Ta = tpf_pv_to_t_(&p2, &rhoV2, &Ta, &one, &status, &k);
      const double sa = tpf_s_2_(&rhoV2, &Ta, &k);
      if (s1 < sa) {
        Tb = tpf_pv_to_t_(&p2, &rho1, &Tb, &one, &status, &k);
        const double sb = tpf_s_2_(&rho1, &Tb, &k);
        T = Tb - (sb - s1) * (Ta - Tb) / (sa - sb);
        rho = rho1 - (sb - s1) * (rhoV2 - rho1) / (sa - sb);
      } else {
        rho = rhoV2;
        T = Ta;
      }
    }
    c1.isen_rho = rho;
    c1.isen_T = T;
  }
  // An end state inside the dome is the lever rule's, also from above the
  // critical pressure.
  if (fr.twoPhase) {
    if (MayMemorise()) memorise(rhoEnd, TSat2);
    return result;
  }
  double rho = c1.isen_rho, T = c1.isen_T;
  if (dome && p1 < f.p_crit) {
    if (fr.side == Side::Liquid && rho < rhoL2) {
      rho = rhoL2;
      T = TSat2;
    } else if (fr.side == Side::Vapour && rho > rhoV2) {
      rho = rhoV2;
      T = TSat2;
    }
  }
  NewtonEnd e{0.0, 0.0, 0, false, true, 0.0, HUGE_VAL};
  for (int pass = 0; pass < kPSPassCap && !e.converged; ++pass) {
    ++e.passes;
    const double dpdv = tpf_dpdv_2_(&rho, &T, &k), dpdT = tpf_dpdt_2_(&rho, &T, &k);
    const double cv = tpf_dudt_2_(&rho, &T, &k), pi = tpf_p_2_(&rho, &T, &k);
    const double si = tpf_s_2_(&rho, &T, &k);
    e.dpdv = dpdv;
    const double a[4] = {cv / T, dpdT, dpdT, dpdv}, b[2] = {s1 - si, p2 - pi};
    double x[2];
    if (!Solve2(a, b, x) || !std::isfinite(x[0]) || !std::isfinite(x[1])) {
      e.usable = false;
      break;
    }
    const double dT = x[0], dv = x[1], rv = dv * rho, rT = dT / T;
    e.step = HUGE_VAL;
    // The damped step of the p-s flash, in density.
    const Halved halved = DampedStep(rv, rT);
    if (halved == Halved::Temperature) {
      T = 0.5 * T;
      rho = rho / (1.0 + rho * (-0.5 * dv * rT));
    } else if (halved == Halved::Volume) {
      rho = 2.0 * rho;
      T = T - 0.5 * dT * rv;
    } else {
      e.step = std::max(std::fabs(rv), std::fabs(rT));
      e.converged = std::fabs(rv) <= kTolerance && std::fabs(rT) <= kTolerance;
      rho = rho / (1.0 + rho * dv);
      T += dT;
    }
  }
  e.v = 1 / rho;
  e.T = T;
  // A result that is not the end state (unconverged, outside the range, on
  // the other side of the dome) is replaced by the p-s flash's state.
  if (fr.checked && !Accepts(e, fr, r)) {
    if (!SinglePhaseState(Flash::PS, p2, s1, e.v, e.T, fr, r, k, e)) {
      if (!fr.lever) NoState(entry, k, r, Flash::PS, p2, s1);
      if (MayMemorise()) memorise(rhoEnd, TSat2);
      return result;
    }
    rho = 1 / e.v;
    T = e.T;
  }
  const double u2 = tpf_u_2_(&rho, &T, &k);
  if (e.usable && MayMemorise()) memorise(rho, T);
  return u2 + p2 / rho - h1;
}

}  // extern "C"
