// The liquid-vapour equilibrium of a pure fluid's own equation of state,
// for the states next to its critical point, where the saturation curves
// and their one correction on the equation are not that equilibrium (the
// conditions of the correction are nearly singular there, and the curves'
// critical point is not the equation's): the two densities at T whose
// pressures and Gibbs energies are equal, each on its stable branch of the
// isotherm; at p the temperature of such a pair. A Newton iteration on the
// two conditions from the given densities comes first; where it fails,
// Maxwell's construction bracketed between the isotherm's spinodals (the
// maximum of its pressure on the vapour side, the minimum on the liquid
// side): the pressure where the Gibbs energies of the two branches' roots
// are equal. An isotherm without a loop has no equilibrium: its temperature
// lies above the equation's critical point.
#include <algorithm>
#include <cmath>

#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "libraries/two_phase/tpf_registry.h"
#include "libraries/two_phase/tpf_routing.h"

namespace {
using namespace tpf;

// The equation at one temperature: pressure, its slope in density and the
// Gibbs energy up to a function of T (g = -int p dv + p v).
struct Isotherm {
  const tpf_props_block &b;
  int block;
  double T;
  double P(double rho) const { return ModelAt(Model::P, b, block, rho, false, T); }
  double D(double rho) const {
    return -ModelAt(Model::DpDv, b, block, rho, false, T) / (rho * rho);
  }
  double G(double rho) const { return G(rho, P(rho)); }
  // The same from the pressure at rho, where it is known already.
  double G(double rho, double p) const {
    return -ModelAt(Model::IntPdv, b, block, rho, false, T) + p / rho;
  }
};

// The slopes, pressures and Gibbs energies of the two phases at a pair of
// densities, where they were formed already (`known`).
struct AtPair {
  bool known;
  double dV, dL, pV, pL, gV, gL;
};

// Whether the isotherm's pressure falls at rho, beyond the rounding of its
// slope (1e-9 of p / rho: at the critical point the slope's least value is
// 0 to rounding, and a fall below that is no loop).
bool Falls(const Isotherm &e, double rho, double slope) {
  if (!(slope < 0)) return false;  // no fall whatever the pressure
  return slope < -1e-9 * std::fabs(e.P(rho)) / rho;
}

// Whether the isotherm's pressure falls somewhere between two densities
// (at the three quarter points in ln rho): a loop lies between them.
bool LoopBetween(const Isotherm &e, double rhoV, double rhoL) {
  for (const double f : {0.5, 0.25, 0.75}) {
    const double rho = rhoV * std::pow(rhoL / rhoV, f);
    if (Falls(e, rho, e.D(rho))) return true;
  }
  return false;
}

// Whether (rhoV, rhoL) is an equilibrium: each mechanically stable, a loop
// of the isotherm between them (not two densities of one branch, next to
// the critical point, where the conditions hold for any pair close
// enough), the pressures equal to 1e-9 of p (or of the liquid's rho
// dp/drho, where the pressure is a small difference of large terms) and the
// Gibbs energies to 1e-9 of p v_V. The vapour's pressure in `pV` where it
// was formed; the values at the pair taken from `at` where known.
bool IsEquilibrium(const Isotherm &e, double rhoV, double rhoL, double *pVOut = nullptr,
                   const AtPair &at = AtPair{false, 0, 0, 0, 0, 0, 0}) {
  if (!(rhoV > 0) || !(rhoL > rhoV) || !std::isfinite(rhoL)) return false;
  const double dV = at.known ? at.dV : e.D(rhoV), dL = at.known ? at.dL : e.D(rhoL);
  if (!(dV > 0) || !(dL > 0) || !std::isfinite(dL) || !LoopBetween(e, rhoV, rhoL)) return false;
  const double pV = at.known ? at.pV : e.P(rhoV), pL = at.known ? at.pL : e.P(rhoL);
  if (pVOut) *pVOut = pV;
  if (!(pV > 0)) return false;
  if (!(std::fabs(pV - pL) <= 1e-9 * std::max(pV, 1e-6 * rhoL * dL))) return false;
  const double gV = at.known ? at.gV : e.G(rhoV, pV), gL = at.known ? at.gL : e.G(rhoL, pL);
  return std::fabs(gV - gL) <= 1e-9 * pV / rhoV;
}

// Newton steps on p_V = p_L and g_V = g_L in the two densities (dg/drho is
// (dp/drho) / rho), each phase kept on its stable branch, on its side of a
// density of the loop between them: a start inside the loop (next to the
// critical point the curves' densities lie 10 % off, inside the equation's
// loop) is first moved out of it, the vapour to lower densities, the liquid
// to higher, and a step that lands where the pressure falls, beyond the
// loop's density or beyond a factor 2, is halved, so that the two never
// meet. From a start next to the solution a few passes converge; 20
// without convergence end it (judged by IsEquilibrium). False without a
// loop between the start densities. Where the conditions held at the
// densities returned, their values in `at`.
bool NewtonAtT(const Isotherm &e, double &rhoV, double &rhoL, AtPair &at) {
  at.known = false;
  if (!(rhoV > 0) || !(rhoL > rhoV)) return false;
  double loop = 0;  // a density where the pressure falls, between the phases
  // The slopes at the current densities, each formed once.
  double dV = e.D(rhoV), dL;
  for (int pass = 0; pass < 100 && !(dV > 0); ++pass) {
    if (loop == 0) loop = rhoV;
    rhoV *= 0.97;
    dV = e.D(rhoV);
  }
  dL = e.D(rhoL);
  for (int pass = 0; pass < 100 && !(dL > 0); ++pass) {
    if (loop == 0) loop = rhoL;
    rhoL *= 1.03;
    dL = e.D(rhoL);
  }
  for (const double f : {0.5, 0.25, 0.75}) {
    const double rho = rhoV * std::pow(rhoL / rhoV, f);
    if (loop == 0 && e.D(rho) < 0) loop = rho;
  }
  if (loop == 0) return false;
  for (int pass = 0; pass < 20; ++pass) {
    if (!(dV > 0) || !(dL > 0) || !(rhoL > rhoV)) return false;
    const double pV = e.P(rhoV), pL = e.P(rhoL);
    const double gV = e.G(rhoV, pV), gL = e.G(rhoL, pL), f1 = pV - pL, f2 = gV - gL;
    // Converged where both conditions hold to 1e-12 of their scales (next to
    // the critical point the steps stall at the rounding of the conditions,
    // above 1e-13 of the densities).
    if (std::fabs(f1) <= 1e-12 * std::fabs(pV) && std::fabs(f2) <= 1e-12 * std::fabs(pV) / rhoV) {
      at = AtPair{true, dV, dL, pV, pL, gV, gL};
      return true;
    }
    const double det = dV * dL * (1 / rhoV - 1 / rhoL);
    double stepV = dL * (f1 / rhoL - f2) / det, stepL = dV * (f1 / rhoV - f2) / det;
    if (!std::isfinite(stepV) || !std::isfinite(stepL)) return false;
    double nV = rhoV + stepV, nL = rhoL + stepL, dnV = 0, dnL = 0;
    bool sloped = false;  // dnV and dnL are the slopes at nV and nL
    for (int half = 0; half < 30; ++half) {
      if (nV > 0.5 * rhoV && nV < 2 * rhoV && nL > 0.5 * rhoL && nL < 2 * rhoL && nV < loop &&
          loop < nL && (dnV = e.D(nV)) > 0 && (dnL = e.D(nL)) > 0) {
        sloped = true;
        break;
      }
      stepV *= 0.5;
      stepL *= 0.5;
      nV = rhoV + stepV;
      nL = rhoL + stepL;
    }
    const bool done = std::fabs(nV - rhoV) <= 1e-13 * rhoV && std::fabs(nL - rhoL) <= 1e-13 * rhoL;
    rhoV = nV;
    rhoL = nL;
    if (done) return true;
    dV = sloped ? dnV : e.D(rhoV);
    dL = sloped ? dnL : e.D(rhoL);
  }
  return true;
}

// The root of the isotherm's pressure less p on [a, c], where it rises
// through p: Newton steps from x inside the bracket, bisection in ln rho
// where one would leave it.
double RootBetween(const Isotherm &e, double p, double a, double c, double x) {
  if (!(x > a && x < c)) x = std::sqrt(a * c);
  for (int pass = 0; pass < 200; ++pass) {
    const double g = e.P(x) - p;
    if (g == 0) break;
    (g < 0 ? a : c) = x;
    double next = x - g / e.D(x);
    if (!std::isfinite(next) || !(next > a && next < c)) next = std::sqrt(a * c);
    const bool done = std::fabs(next - x) <= 1e-15 * x || c - a <= 1e-15 * c;
    x = next;
    if (done) break;
  }
  return x;
}

// Where the isotherm's loop lies: the least (dp/drho) between a tenth of
// the critical density and the range's maximum density, by golden sections
// (next to the critical point it lies near the critical density), at `m`,
// and the nearest densities on either side of it where the slope is
// positive again, `lo` and `hi`. Where the least slope lies on a tail where
// the pressure falls for good up to the range's maximum density (an
// equation past its liquid branch: hydrogen's MBWR isotherms turn down from
// 110 kg/m3, far below its maximum density, 210 kg/m3), the search is made
// again below that tail. False without a loop.
bool LoopBracket(const Isotherm &e, double rhoC, double rhoTop, double &m, double &lo, double &hi) {
  auto least = [&](double a, double c, double &d) {
    const double phi = 0.5 * (std::sqrt(5.0) - 1);
    double x1 = c - phi * (c - a), x2 = a + phi * (c - a), d1 = e.D(x1), d2 = e.D(x2);
    for (int pass = 0; pass < 80 && c - a > 1e-6 * c; ++pass) {
      if (d1 < d2) {
        c = x2;
        x2 = x1;
        d2 = d1;
        x1 = c - phi * (c - a);
        d1 = e.D(x1);
      } else {
        a = x1;
        x1 = x2;
        d1 = d2;
        x2 = a + phi * (c - a);
        d2 = e.D(x2);
      }
    }
    d = std::min(d1, d2);
    return d1 < d2 ? x1 : x2;
  };
  auto positive = [&](double from, double factor, double limit, double &at) {
    for (at = from * factor; factor < 1 ? at > limit : at < limit; at *= factor)
      if (e.D(at) > 0) return true;
    return false;
  };
  double d;
  m = least(0.1 * rhoC, std::min(10 * rhoC, rhoTop), d);
  if (!Falls(e, m, d) || !positive(m, 0.9, 1e-4 * rhoC, lo)) return false;
  if (!positive(m, 1.05, rhoTop, hi)) {
    if (!(lo > 0.1 * rhoC)) return false;
    m = least(0.1 * rhoC, lo, d);
    if (!Falls(e, m, d) || !positive(m, 0.9, 1e-4 * rhoC, lo) || !positive(m, 1.05, rhoTop, hi))
      return false;
  }
  return true;
}

// The isotherm's spinodals: from the loop's bracket (LoopBracket), the
// densities where the slope turns positive on either side of it, bisected.
// False without a loop.
bool Spinodals(const Isotherm &e, double rhoC, double rhoTop, double &sV, double &sL) {
  double m, lo, hi;
  if (!LoopBracket(e, rhoC, rhoTop, m, lo, hi)) return false;
  auto bisect = [&](double stable, double unstable) {
    for (int pass = 0; pass < 100 && std::fabs(stable - unstable) > 1e-9 * stable; ++pass) {
      const double mid = 0.5 * (stable + unstable);
      (e.D(mid) > 0 ? stable : unstable) = mid;
    }
    return stable;
  };
  sV = bisect(lo, m);
  sL = bisect(hi, m);
  return sV < sL;
}

// Maxwell's construction between the spinodals: in ln p, Newton steps on
// g_V - g_L (its slope p (v_V - v_L)) inside the bracket of the spinodals'
// pressures (from far below the maximum where the liquid's minimum is not
// positive), bisection where a step leaves it, each phase's density from
// the last one's; from `pGuess` where it lies in the bracket (the curves'
// saturation pressure, next to the critical point within 1e-3 of the
// equation's where their densities are 10 % off). Once the two roots are
// close (the first pressure, or a bracket below 1e-3 in ln p) the Newton
// steps in the two densities take over; where they do not converge, to 1e-8
// in ln p, then polished by them.
bool Maxwell(const Isotherm &e, double rhoC, double rhoTop, double pGuess, double &rhoV,
             double &rhoL) {
  double sV, sL;
  if (!Spinodals(e, rhoC, rhoTop, sV, sL)) return false;
  const double pMax = e.P(sV), pMin = e.P(sL);
  if (!(pMax > 0) || !(pMax > pMin)) return false;
  double top = sL;
  while (e.P(top) < pMax && top < 1.5 * rhoTop) top *= 1.01;
  if (!(e.P(top) >= pMax)) return false;
  rhoV = 0.5 * sV;
  rhoL = 0.5 * (sL + top);
  auto gap = [&](double lnp) {
    const double p = std::exp(lnp);
    rhoV = RootBetween(e, p, 1e-300, sV, rhoV);
    rhoL = RootBetween(e, p, sL, top, rhoL);
    return e.G(rhoV) - e.G(rhoL);
  };
  double a = std::log(pMin > 0 ? pMin : 1e-40 * pMax), c = std::log(pMax), x = 0.5 * (a + c);
  if (pGuess > 0 && std::log(pGuess) > a && std::log(pGuess) < c) x = std::log(pGuess);
  for (int pass = 0; pass < 200; ++pass) {
    const double g = gap(x);
    if (g == 0) break;
    if (pass == 0 || c - a < 1e-3) {
      double v = rhoV, l = rhoL;
      AtPair at;
      if (NewtonAtT(e, v, l, at) && IsEquilibrium(e, v, l, nullptr, at)) {
        rhoV = v;
        rhoL = l;
        return true;
      }
    }
    (g < 0 ? a : c) = x;
    double next = x - g / (std::exp(x) * (1 / rhoV - 1 / rhoL));
    if (!std::isfinite(next) || !(next > a && next < c)) next = 0.5 * (a + c);
    const bool done = std::fabs(next - x) <= 1e-8 || c - a <= 1e-8;
    x = next;
    if (done) break;
  }
  gap(x);
  double v = rhoV, l = rhoL;
  AtPair at;
  if (NewtonAtT(e, v, l, at) && IsEquilibrium(e, v, l, nullptr, at)) rhoV = v, rhoL = l;
  return true;
}

// Clapeyron's slope d ln p / dT of the equilibrium at T: (h_V - h_L) / (T
// (v_V - v_L) p) (the ideal-gas parts of the enthalpies cancel at one T).
double LogSlope(const Routed &r, double T, double rhoV, double rhoL, double p) {
  const double hV = ModelAt(Model::H, r.block, r.index, rhoV, false, T);
  const double hL = ModelAt(Model::H, r.block, r.index, rhoL, false, T);
  return (hV - hL) / (T * (1 / rhoV - 1 / rhoL) * p);
}
}  // namespace

namespace tpf {

tpf_equation_critical EquationCriticalPoint(const Routed &r, int instance) {
  const tpf_equation_critical &kept = Registry().Binding(instance).equation_critical;
  if (kept.state != 0) return kept;
  const tpf_props_block &b = r.block;
  const double rhoC = static_cast<double>(b.rho_c * b.molar_mass);
  // Whether the isotherm at T has a loop (its bracket alone: the spinodals
  // are bisected only at the temperature found).
  auto loop = [&](double T) {
    const Isotherm e{b, r.index, T};
    double m, sV, sL;
    return LoopBracket(e, rhoC, r.fluid.rho_max, m, sV, sL);
  };
  tpf_equation_critical c{-1, 0.0, 0.0, 0.0};
  double lo = b.T_c, hi;
  bool found = loop(lo);
  while (!found && lo > 0.9 * b.T_c) found = loop(lo *= 0.995);
  if (found) {
    // From the last temperature with a loop up in steps of 0.5 %, then the
    // bracket halved to 1e-12 of T.
    for (hi = lo * 1.005; loop(hi) && hi < 1.1 * b.T_c; hi *= 1.005) lo = hi;
    for (int pass = 0; pass < 60 && hi - lo > 1e-12 * hi; ++pass) {
      const double mid = 0.5 * (lo + hi);
      (loop(mid) ? lo : hi) = mid;
    }
    // The pressure of its vapour spinodal and the density between its
    // spinodals.
    const Isotherm e{b, r.index, lo};
    double sV, sL;
    if (hi < 1.1 * b.T_c && Spinodals(e, rhoC, r.fluid.rho_max, sV, sL))
      c = {1, lo, e.P(sV), 0.5 * (sV + sL)};
  }
  Registry().Binding(instance).equation_critical = c;
  return c;
}

bool IsEquilibriumAtT(const Routed &r, double T, double rhoV, double rhoL) {
  return IsEquilibrium(Isotherm{r.block, r.index, T}, rhoV, rhoL);
}

bool HasPhasesAtP(const Routed &r, double p, double T, double rhoV, double rhoL) {
  double pV = 0;
  return IsEquilibrium(Isotherm{r.block, r.index, T}, rhoV, rhoL, &pV) &&
         std::fabs(pV - p) <= 1e-9 * p;
}

bool EquilibriumAtT(const Routed &r, double T, double &rhoV, double &rhoL, double &p) {
  const tpf_props_block &b = r.block;
  const Isotherm e{b, r.index, T};
  double v = rhoV, l = rhoL;
  AtPair at;
  if (!(NewtonAtT(e, v, l, at) && IsEquilibrium(e, v, l, nullptr, at))) {
    const double rhoC = static_cast<double>(b.rho_c * b.molar_mass);
    const double pGuess =
        T < b.T_c ? tvk::sat::ReadSaturationCurve(b.sat_spline, kSatPLiquidOfT, T) : 0.0;
    if (!Maxwell(e, rhoC, r.fluid.rho_max, pGuess, v, l) || !IsEquilibrium(e, v, l)) return false;
  }
  rhoV = v;
  rhoL = l;
  p = e.P(v);
  return true;
}

bool EquilibriumAtP(const Routed &r, double p, double &T, double &rhoV, double &rhoL) {
  double t = T, v = rhoV, l = rhoL, pAt = 0;
  if (!EquilibriumAtT(r, t, v, l, pAt)) {
    // From a temperature whose isotherm has a loop: lower, in steps.
    bool found = false;
    for (double step = 1e-4 * t; !found && step < 0.2 * t; step *= 3) {
      t = T - step;
      v = rhoV;
      l = rhoL;
      found = EquilibriumAtT(r, t, v, l, pAt);
    }
    if (!found) return false;
  }
  // Newton steps in T on ln p, the last equilibrium the start of the next;
  // a step onto an isotherm without a loop (above the equation's critical
  // temperature) is halved, and one that cannot reach p (above its
  // critical pressure) ends the search.
  double hi = HUGE_VAL;  // a temperature with no equilibrium, or one above p
  for (int pass = 0; pass < 60; ++pass) {
    double step = std::log(p / pAt) / LogSlope(r, t, v, l, pAt);
    if (!std::isfinite(step)) return false;
    bool moved = false;
    for (int half = 0; half < 40 && !moved; ++half, step *= 0.5) {
      const double next = t + step;
      if (!(next < hi)) continue;
      double nv = v, nl = l, np = 0;
      if (EquilibriumAtT(r, next, nv, nl, np)) {
        if (np > p) hi = next;
        moved = true;
        const bool done = std::fabs(next - t) <= 1e-13 * t;
        t = next;
        v = nv;
        l = nl;
        pAt = np;
        if (done) break;
      } else {
        hi = next;
      }
    }
    if (!moved) return false;
    if (std::fabs(pAt / p - 1) <= 1e-13) break;
  }
  if (!(std::fabs(pAt / p - 1) <= 1e-10)) return false;
  T = t;
  rhoV = v;
  rhoL = l;
  return true;
}

}  // namespace tpf
