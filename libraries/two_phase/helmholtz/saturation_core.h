// Two solvers shared by the two-phase equations of state, generic over the
// evaluation of one equation at (rho, T): the one-pass correction of a pair
// of saturated densities and the (p, T) Newton iteration for the density.
// An equation `E` offers, at density rho (kg/m3) and temperature T (K):
//   double Pressure(double rho, double T)    p (Pa)
//   double DpDv(double rho, double T)        (dp/dv) at constant T
//   double D2pDv2(double rho, double T)      (d2p/dv2) at constant T
//   double IntPdv(double rho, double T)      integral of p dv up to a function of T
#pragma once
#include <cmath>
#include <cstdint>

#include "runtime/tables/cubic_spline.h"

namespace tvk::sat {

// The ten saturation curves of a property block, by their handles in the
// block's order: p_l(T), p_v(T), T_l(p), T_v(p), rho_l(T), rho_v(T),
// rho_l(p), rho_v(p), a(T), b(T) of the mean line p = a rho + b.
//
// A curve of T read below its first knot T1 (the lowest saturated state it
// was built from) is not extrapolated as a cubic, whose straight tail turns
// the pressures and the vapour density negative a few kelvins lower: a
// pressure (p_l, p_v, and b, which is p for a pure fluid) follows ln p
// linear in T with its slope at T1; the vapour density follows that vapour
// pressure as an ideal gas, rho_v(T1) (p_v / p_v(T1)) (T1 / T); the liquid
// density and the mean-line slope keep their values at T1.
// Where a curve is read: inside its knots (or a curve of p) `inside`;
// below the first knot T1 of a curve of T, its value there and the rate
// d ln p / dT at T1 of the pressure curve of the same side (the vapour's
// for the vapour density).
struct CurveRead {
  bool inside;
  double T1, atT1, rate;
};
template <class Handle>
CurveRead WhereRead(const Handle *handles, int curve, double x) {
  int handle = handles[curve];
  const bool ofT = curve == 0 || curve == 1 || curve == 4 || curve == 5 || curve == 8 || curve == 9;
  if (!ofT) return {true, 0, 0, 0};
  double T1 = CubicSplineFirstKnot(handle);
  if (!(x < T1)) return {true, T1, 0, 0};
  int pressure = curve == 5 ? handles[1] : handle;
  const double p1 = getspl_(&pressure, &T1), dp1 = getspd_(&pressure, &T1);
  return {false, T1, getspl_(&handle, &T1), p1 > 0 && dp1 > 0 ? dp1 / p1 : 0.0};
}

template <class Handle>
double ReadSaturationCurve(const Handle *handles, int curve, double x) {
  int handle = handles[curve];
  const CurveRead r = WhereRead(handles, curve, x);
  if (r.inside) return getspl_(&handle, &x);
  if (curve == 4 || curve == 8) return r.atT1;
  const double ratio = std::exp(r.rate * (x - r.T1));
  if (curve != 5) return r.atT1 * ratio;
  return r.atT1 * ratio * r.T1 / std::fmax(x, 1e-3 * r.T1);
}

// The slope of a curve read as ReadSaturationCurve reads it.
template <class Handle>
double ReadSaturationSlope(const Handle *handles, int curve, double x) {
  int handle = handles[curve];
  const CurveRead r = WhereRead(handles, curve, x);
  if (r.inside) return getspd_(&handle, &x);
  if (curve == 4 || curve == 8) return 0.0;
  const double value = ReadSaturationCurve(handles, curve, x);
  return curve == 5 ? value * (r.rate - 1 / std::fmax(x, 1e-3 * r.T1)) : value * r.rate;
}

// The temperature at which a rising saturation-pressure curve p(T) (read by
// `pOf`, its slope by `slopeOf`) takes the value p, by Newton passes from
// T0 (the curve of T against p): the two curves read both ways agree
// exactly instead of within their interpolation errors. Steps are held to
// 10 % of T; a pass without a usable slope keeps the last value.
template <class P, class Slope>
double TemperatureOnCurve(double p, double T0, P pOf, Slope slopeOf) {
  double T = T0;
  if (!(T > 0) || !std::isfinite(T)) return T0;
  for (int pass = 0; pass < 40; ++pass) {
    const double d = slopeOf(T);
    if (!(d > 0) || !std::isfinite(d)) break;
    double dT = (p - pOf(T)) / d;
    if (!std::isfinite(dT)) break;
    dT = std::fmax(std::fmin(dT, 0.1 * T), -0.1 * T);
    T += dT;
    if (std::fabs(dT) <= 1e-13 * T) break;
  }
  return T;
}

// The second-order refinement of a volume step u of a saturated state
// whose (dp/dv) is d and (d2p/dv2) e: u times the root r near 1 of (e u^2 /
// 2) r^2 + d u r = d u, where it is not negative (the quadratic model of the
// pressure change reaches the linear step's).
inline void RefineStep(double d, double e, double &u) {
  const double q = e * u * u, c = d * u;
  if (q == 0) return;
  const double disc = (2 * q + c) * c;
  if (!(disc >= 0)) return;
  const double r = c > 0 ? (std::sqrt(disc) - c) / q : (-c - std::sqrt(disc)) / q;
  if (r >= 0) u *= r;
}

// One second-order correction of the saturated densities at T towards equal
// pressures and equal areas: the Newton step in the two volumes on
//   p_V(v_V) = p_L(v_L),   I_V - I_L = p_V (v_V - v_L)
// (I the integral of p dv, d = dp/dv, F = v_V - v_L):
//   d_V dV - d_L dL = p_L - p_V
//   d_V F dV + (p_L - p_V) dL = I_V - I_L - p_V F,
// then each step refined with the curvature of p(v). The equal-area
// condition is taken about the vapour's pressure, not the mean of both: a
// liquid's pressure, a small difference of large terms at low temperature,
// then enters the vapour's step only through (p_L - p_V) dL, so a step from
// good start values stays good (about the mean, the liquid's rounding times
// F moved a vapour by up to 1e-6 of its volume at a tenth of a pascal). The
// pass is skipped (the densities are kept) when the two densities are equal
// or the system is singular, and its result is refused when a density comes
// out non-finite or non-positive, the vapour is not the lighter phase, or a
// density moves by more than half the distance between the two: next to the
// critical point (within a few tenths of a kelvin) the conditions are nearly
// singular and a step from good start values can land far outside the dome
// (R134a 0.1 K below T_c: from 497 and 527 kg/m3 to 693 and 2292), while a
// step that corrects a curve's interpolation error moves a density by a
// small part of that distance.
template <class E>
void CorrectSaturatedDensities(const E &eos, double T, double &rhoV, double &rhoL) {
  if (!(rhoV > 0) || !(rhoL > 0) || rhoV == rhoL) return;
  const double pV = eos.Pressure(rhoV, T), dV = eos.DpDv(rhoV, T);
  const double eV = eos.D2pDv2(rhoV, T), iV = eos.IntPdv(rhoV, T);
  const double pL = eos.Pressure(rhoL, T), dL = eos.DpDv(rhoL, T);
  const double eL = eos.D2pDv2(rhoL, T), iL = eos.IntPdv(rhoL, T);
  const double F = 1 / rhoV - 1 / rhoL;
  const double gap = pL - pV, area = (iV - iL) - pV * F;
  const double D = gap + dL * F;
  if (D == 0 || dV == 0 || !std::isfinite(D) || !std::isfinite(dV)) return;
  double stepL = (area - F * gap) / D;
  double stepV = (gap * gap + dL * area) / (dV * D);
  // Second-order refinement of each step, liquid first.
  RefineStep(dL, eL, stepL);
  RefineStep(dV, eV, stepV);
  const double newV = 1 / (1 / rhoV + stepV), newL = 1 / (1 / rhoL + stepL);
  if (!std::isfinite(newV) || !std::isfinite(newL) || !(newV > 0) || !(newL > 0) || newV >= newL)
    return;
  const double reach = 0.5 * std::fabs(rhoL - rhoV);
  if (!(std::fabs(newV - rhoV) <= reach) || !(std::fabs(newL - rhoL) <= reach)) return;
  rhoV = newV;
  rhoL = newL;
}

// The one correction pass as first written, about the mean of the two
// pressures: with F = v_V - v_L, H = (p_L - p_V) / F and W = 2 (I_V - I_L)
// / F - (p_L + p_V), the steps in volume dL = ((p_L - p_V)(H + d_V) - W
// d_V) / D and dV = -(W d_L + (p_L - p_V)(H + d_L)) / D, D = H (d_L + d_V)
// - 2 d_L d_V, each refined with the curvature as above (liquid first).
// Within half a percent of the critical temperature the corrections above
// (about the vapour's pressure, repeated) can land farther from the
// equation's equilibrium than this one pass (C8H18's Peng-Robinson
// equation from 0.9955 T_c): the saturation at T takes this pass there.
// A step that lands on no density (a volume step below -v: R1234yf's
// 0.05 K below T_c, C12H26's Peng-Robinson vapour 1.9 K below) is refused,
// the densities kept: false.
constexpr double kOnePassFrom = 0.995;
template <class E>
bool CorrectOnceAboutMean(const E &eos, double T, double &rhoV, double &rhoL) {
  if (!(rhoV > 0) || !(rhoL > 0) || rhoV == rhoL) return false;
  const double pV = eos.Pressure(rhoV, T), dV = eos.DpDv(rhoV, T);
  const double eV = eos.D2pDv2(rhoV, T), iV = eos.IntPdv(rhoV, T);
  const double pL = eos.Pressure(rhoL, T), dL = eos.DpDv(rhoL, T);
  const double eL = eos.D2pDv2(rhoL, T), iL = eos.IntPdv(rhoL, T);
  const double F = 1 / rhoV - 1 / rhoL, gap = pL - pV, H = gap / F;
  const double W = 2 * (iV - iL) / F - (pL + pV), D = H * (dL + dV) - 2 * dL * dV;
  double stepL = (gap * (H + dV) - W * dV) / D;
  double stepV = -(W * dL + gap * (H + dL)) / D;
  RefineStep(dL, eL, stepL);
  RefineStep(dV, eV, stepV);
  const double newV = 1 / (1 / rhoV + stepV), newL = 1 / (1 / rhoL + stepL);
  if (!std::isfinite(newV) || !std::isfinite(newL) || !(newV > 0) || !(newL > 0)) return false;
  rhoV = newV;
  rhoL = newL;
  return true;
}

// The correction above from start values read off the saturation curves,
// repeated (up to three passes) while a pass still moves a density by more
// than 1e-7 of itself: between the widely spaced low-temperature nodes, where
// the vapour density changes by a fifth from one node to the next and the
// natural end of a curve is poorest, one pass from the curves' values leaves
// the two phases' Gibbs energies apart by more than 1e-6 R T. Elsewhere the
// first pass moves less and is the only one.
template <class E>
void CorrectFromCurves(const E &eos, double T, double &rhoV, double &rhoL) {
  for (int pass = 0; pass < 3; ++pass) {
    const double V = rhoV, L = rhoL;
    CorrectSaturatedDensities(eos, T, rhoV, rhoL);
    if (!(std::fabs(rhoV - V) > 1e-7 * V || std::fabs(rhoL - L) > 1e-7 * L)) break;
  }
}

// Density at (p, T) by Newton passes with a second-order step from `rho`.
// `towardsLiquid` says which phase is sought: where (dp/dv) is not negative
// and finite (spinodal, critical point) the pass moves the density 5 %
// towards that phase instead of taking a step. A pass whose relative step is
// below -0.95 divides the density by 20, above +1 doubles it; neither counts
// as converged. At most 51 passes; the result is never NaN. An equation
// with a pole in density (a cubic's co-volume) bounds each new density
// through `double BoundDensity(double from, double to) const`.
struct PtResult {
  double rho;
  int passes;
};
template <class E>
double NextDensity(const E &eos, double from, double to) {
  if constexpr (requires { eos.BoundDensity(from, to); })
    return eos.BoundDensity(from, to);
  else
    return to;
}
template <class E>
PtResult DensityAtPT(const E &eos, double p, double T, double rho, bool towardsLiquid) {
  int pass = 0;
  while (pass < 51) {
    ++pass;
    const double P = eos.Pressure(rho, T), P1 = eos.DpDv(rho, T), P2 = eos.D2pDv2(rho, T);
    if (!(P1 < 0) || !std::isfinite(P1) || !std::isfinite(P)) {
      rho = NextDensity(eos, rho, rho * (towardsLiquid ? 1.05 : 0.95));
      continue;
    }
    double dp = p - P;
    const double c = (-2 * P1 * rho - P2) * dp / (P1 * P1);
    if (1 - 2 * c > 1.001 && std::isfinite(c)) dp = dp * (1 - std::sqrt(1 - 2 * c)) / c;
    const double r = -dp * rho / P1;
    if (!std::isfinite(r)) {
      rho = NextDensity(eos, rho, rho * (towardsLiquid ? 1.05 : 0.95));
      continue;
    }
    if (r < -0.95) {
      rho = NextDensity(eos, rho, rho * 0.05);
    } else if (r > 1) {
      rho = NextDensity(eos, rho, rho * 2);
    } else {
      rho = NextDensity(eos, rho, rho * (1 + r));
      if (std::fabs(r) < 1e-14) break;
    }
  }
  return {rho, pass};
}

}  // namespace tvk::sat
