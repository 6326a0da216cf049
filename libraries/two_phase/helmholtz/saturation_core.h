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

namespace tvk::sat {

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
// out non-finite or non-positive or the vapour is not the lighter phase.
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
  auto refine = [](double d, double e, double &u) {
    const double q = e * u * u, c = d * u;
    if (q == 0) return;
    const double disc = (2 * q + c) * c;
    if (!(disc >= 0)) return;
    const double r = c > 0 ? (std::sqrt(disc) - c) / q : (-c - std::sqrt(disc)) / q;
    if (r >= 0) u *= r;
  };
  refine(dL, eL, stepL);
  refine(dV, eV, stepV);
  const double newV = 1 / (1 / rhoV + stepV), newL = 1 / (1 / rhoL + stepL);
  if (!std::isfinite(newV) || !std::isfinite(newL) || !(newV > 0) || !(newL > 0) || newV >= newL)
    return;
  rhoV = newV;
  rhoL = newL;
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
