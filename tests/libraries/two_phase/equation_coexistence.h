// The liquid-vapour equilibrium of a fluid variant's own equation of state,
// found from the library's forward functions alone (tpf_p_2_, tpf_dpdrho_2_,
// tpf_dpdt_2_ and the Gibbs energy h - T s of tpf_h_2_ and tpf_s_2_), for
// the tests that judge the saturated states, flashes and inversions next to
// the critical point, where the saturation curves and the library's one
// correction of them are not the equation's equilibrium:
// - at T, the two densities of equal pressure and equal Gibbs energy on the
//   isotherm's stable branches (Maxwell's construction): the pressure is
//   bracketed between the isotherm's spinodals (its local maximum from the
//   vapour side, its local minimum from the liquid side), each phase's
//   density at a trial pressure bracketed on its own branch, and the Gibbs
//   energies' difference, which rises with the pressure (by v_V - v_L), is
//   brought to zero; no spinodal (an isotherm without a loop) is no
//   equilibrium: the temperature lies above the equation's own critical
//   point;
// - at p, the temperature of the equilibrium whose pressure is p: Newton
//   steps in 1 / T on ln p (Clausius-Clapeyron's slope) inside a bracket
//   that ends at the equation's critical temperature.
// A Newton iteration from the library's saturated densities comes first
// (equal p and g in the two densities, or at p in the two densities and T);
// its result is kept only where it is such an equilibrium: each phase on
// its stable branch, the phases apart, pressures and Gibbs energies equal
// to rounding.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "libraries/two_phase/tpf_registry.h"
#include "libraries/two_phase/tpf_services.h"

namespace tpftest {

struct Coexistence {
  bool found;  // false: no equilibrium (above the equation's critical point)
  double T, p, rhoV, rhoL;
};

class EquationCoexistence {
 public:
  explicit EquationCoexistence(int instance) : k_(instance) {
    const tpf_fluid_record &f = tpf_get_first_fluid_()[instance];
    const tpf_props_block &b = *tpf_get_first_props_(f.first_block);
    rhoC_ = 1 / f.v_crit;
    rhoTop_ = f.rho_max;
    R_ = double(b.R_spec);
    Tc_ = b.T_c;
    lowest_ = std::min(b.T_t, b.T_min_eos);
    Tmax_ = f.T_max;
  }

  Coexistence AtT(double T) const {
    Coexistence c{false, T, 0, 0, 0};
    if (!(T > 0)) return c;
    // Newton from the library's saturated densities (below its T_c).
    if (T < Tc_) {
      double t = T, rhoV = 0, rhoL = 0, p = 0;
      int k = k_;
      tpf_sat3_t_(&t, &rhoV, &rhoL, &p, &k);
      if (NewtonAtT(T, rhoV, rhoL) && Checked(T, rhoV, rhoL)) {
        c = {true, T, P(rhoV, T), rhoV, rhoL};
        return c;
      }
    }
    return Maxwell(T);
  }

  Coexistence AtP(double p) const {
    Coexistence none{false, 0, p, 0, 0};
    if (!(p > 0)) return none;
    // Newton in (rhoV, rhoL, T) from the library's saturated state at p.
    {
      double pp = p, rhoV = 0, rhoL = 0, T = 0;
      int k = k_;
      tpf_dpdtsat_2_(&pp, &rhoV, &rhoL, &T, &k);
      if (rhoL > rhoV && rhoV > 0 && NewtonAtP(p, T, rhoV, rhoL) && Checked(T, rhoV, rhoL) &&
          std::fabs(P(rhoV, T) / p - 1) <= 1e-12)
        return {true, T, p, rhoV, rhoL};
    }
    // The bracket: from the lowest temperature up to the first without an
    // equilibrium (the equation's critical temperature lies below it).
    double lo = lowest_, hi = Tc_;
    Coexistence atLo = AtT(lo);
    if (!atLo.found || !(atLo.p <= p)) return none;
    Coexistence atHi = AtT(hi);
    while (atHi.found && atHi.p < p && hi < Tmax_) {
      lo = hi;
      atLo = atHi;
      hi = std::min(hi * 1.02, Tmax_);
      atHi = AtT(hi);
    }
    if (atHi.found && atHi.p < p) return none;
    if (atHi.found && atHi.p == p) return atHi;
    // Newton in T on ln p from the last equilibrium found, held inside the
    // bracket (bisection where a step leaves it).
    Coexistence at = atLo;
    for (int pass = 0; pass < 200 && hi - lo > 1e-14 * hi; ++pass) {
      double T = at.T + std::log(p / at.p) / ClapeyronLogSlope(at);
      if (!std::isfinite(T) || !(T > lo && T < hi)) T = 0.5 * (lo + hi);
      const Coexistence next = AtT(T);
      const bool close = next.found && std::fabs(T - at.T) <= 1e-14 * T;
      if (next.found && next.p <= p) {
        lo = T;
      } else {
        hi = T;
      }
      if (next.found) at = next;
      if (close || (at.found && at.p == p)) break;
    }
    if (!at.found || !(std::fabs(at.p / p - 1) <= 1e-11)) return none;
    return at;
  }

  // The density of the stable state at (p, T): where the isotherm has a
  // loop, the liquid's root (from the saturated liquid up) at or above the
  // saturation pressure, else the vapour's (from the saturated vapour
  // down); without a loop its one root. 0 where there is none up to the
  // range's maximum density.
  double StableDensity(double p, double T) const {
    const Coexistence c = AtT(T);
    if (c.found) return p >= c.p ? RootAbove(p, T, c.rhoL) : DensityOnBranch(p, T, 1e-300, c.rhoV);
    return RootAbove(p, T, 1e-300);
  }

  // The Gibbs energy h - T s, the pressure and its slope in density at (rho,
  // T).
  double G(double rho, double T) const { return H(rho, T) - T * S(rho, T); }
  double P(double rho, double T) const { return At(tpf_p_2_, rho, T); }
  double D(double rho, double T) const { return At(tpf_dpdrho_2_, rho, T); }

 private:
  double At(double (*f)(double *, double *, int *), double rho, double T) const {
    int k = k_;
    return f(&rho, &T, &k);
  }
  double DpDt(double rho, double T) const { return At(tpf_dpdt_2_, rho, T); }
  double S(double rho, double T) const { return At(tpf_s_2_, rho, T); }
  double H(double rho, double T) const { return At(tpf_h_2_, rho, T); }
  // d ln p / dT along the curve: (h_V - h_L) / (T (v_V - v_L) p).
  double ClapeyronLogSlope(const Coexistence &c) const {
    return (H(c.rhoV, c.T) - H(c.rhoL, c.T)) / (c.T * (1 / c.rhoV - 1 / c.rhoL) * c.p);
  }

  // An equilibrium: each phase mechanically stable, an unstable part of the
  // isotherm between them (the isotherm sampled at 9 densities evenly
  // spaced in ln rho, its slope there below -1e-9 p / rho, beyond its
  // rounding next to the critical point), pressures and Gibbs energies
  // equal to rounding (of p, and of R T).
  bool Checked(double T, double rhoV, double rhoL) const {
    if (!(rhoV > 0) || !(rhoL > rhoV) || !std::isfinite(rhoL)) return false;
    if (!(D(rhoV, T) > 0) || !(D(rhoL, T) > 0)) return false;
    bool loop = false;
    for (int i = 1; i <= 9 && !loop; ++i) {
      const double rho = rhoV * std::pow(rhoL / rhoV, i / 10.0);
      loop = D(rho, T) < -1e-9 * std::fabs(P(rho, T)) / rho;
    }
    if (!loop) return false;
    const double pV = P(rhoV, T), pL = P(rhoL, T);
    const double scale = std::max(std::fabs(pV), 1e-12 * rhoL * D(rhoL, T));
    return std::fabs(pV - pL) <= 1e-9 * scale + 1e-14 * rhoL * D(rhoL, T) &&
           std::fabs(G(rhoV, T) - G(rhoL, T)) <= 1e-10 * R_ * T;
  }

  // Newton on p_V = p_L, g_V = g_L in (rhoV, rhoL) at T (dg/drho = (dp/drho)
  // / rho), each density held within a factor 2 of the last.
  bool NewtonAtT(double T, double &rhoV, double &rhoL) const {
    if (!(rhoV > 0) || !(rhoL > rhoV)) return false;
    for (int pass = 0; pass < 60; ++pass) {
      const double pV = P(rhoV, T), pL = P(rhoL, T), dV = D(rhoV, T), dL = D(rhoL, T);
      const double f1 = pV - pL, f2 = G(rhoV, T) - G(rhoL, T);
      // [dV, -dL; dV / rhoV, -dL / rhoL] (dV, dL)' = -(f1, f2)'
      const double det = dV * dL * (1 / rhoV - 1 / rhoL);
      if (!(det != 0) || !std::isfinite(det)) return false;
      const double stepV = (-f1 * (-dL / rhoL) + f2 * (-dL)) / det;
      const double stepL = (dV * (-f2) + f1 * dV / rhoV) / det;
      const double nV = std::min(std::max(rhoV + stepV, rhoV / 2), 2 * rhoV);
      const double nL = std::min(std::max(rhoL + stepL, rhoL / 2), 2 * rhoL);
      if (!std::isfinite(nV) || !std::isfinite(nL)) return false;
      const bool done =
          std::fabs(nV - rhoV) <= 1e-14 * rhoV && std::fabs(nL - rhoL) <= 1e-14 * rhoL;
      rhoV = nV;
      rhoL = nL;
      if (done) return true;
    }
    return std::isfinite(rhoV) && std::isfinite(rhoL);
  }

  // Newton on p_V = p, p_L = p, g_V = g_L in (rhoV, rhoL, T); dg/dT at
  // constant rho is (dp/dT) / rho - s.
  bool NewtonAtP(double p, double &T, double &rhoV, double &rhoL) const {
    for (int pass = 0; pass < 60; ++pass) {
      const double dV = D(rhoV, T), dL = D(rhoL, T), tV = DpDt(rhoV, T), tL = DpDt(rhoL, T);
      const double gV = G(rhoV, T), gL = G(rhoL, T);
      const double a[3][3] = {
          {dV, 0, tV},
          {0, dL, tL},
          {dV / rhoV, -dL / rhoL, (tV / rhoV - S(rhoV, T)) - (tL / rhoL - S(rhoL, T))}};
      const double rhs[3] = {p - P(rhoV, T), p - P(rhoL, T), gL - gV};
      double x[3];
      if (!Solve3(a, rhs, x)) return false;
      const double nV = std::min(std::max(rhoV + x[0], rhoV / 2), 2 * rhoV);
      const double nL = std::min(std::max(rhoL + x[1], rhoL / 2), 2 * rhoL);
      const double nT = std::min(std::max(T + x[2], 0.9 * T), 1.1 * T);
      if (!std::isfinite(nV) || !std::isfinite(nL) || !std::isfinite(nT)) return false;
      const bool done = std::fabs(nV - rhoV) <= 1e-14 * rhoV &&
                        std::fabs(nL - rhoL) <= 1e-14 * rhoL && std::fabs(nT - T) <= 1e-15 * T;
      rhoV = nV;
      rhoL = nL;
      T = nT;
      if (done) return true;
    }
    return true;
  }
  static bool Solve3(const double a[3][3], const double b[3], double x[3]) {
    double m[3][4];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] = a[i][j];
      m[i][3] = b[i];
    }
    for (int c = 0; c < 3; ++c) {
      int pivot = c;
      for (int r = c + 1; r < 3; ++r)
        if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
      if (m[pivot][c] == 0 || !std::isfinite(m[pivot][c])) return false;
      for (int j = 0; j < 4; ++j) std::swap(m[c][j], m[pivot][j]);
      for (int r = c + 1; r < 3; ++r) {
        const double l = m[r][c] / m[c][c];
        for (int j = c; j < 4; ++j) m[r][j] -= l * m[c][j];
      }
    }
    for (int i = 2; i >= 0; --i) {
      double s = m[i][3];
      for (int j = i + 1; j < 3; ++j) s -= m[i][j] * x[j];
      x[i] = s / m[i][i];
    }
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
  }

  // The root of the isotherm's pressure less p on [a, b], where it rises
  // from below p at a to above p at b: Newton steps in the bracket,
  // bisection (in ln rho) where a step leaves it.
  double DensityOnBranch(double p, double T, double a, double b) const {
    double x = std::sqrt(a * b);
    for (int pass = 0; pass < 300; ++pass) {
      const double g = P(x, T) - p;
      if (g == 0) return x;
      (g < 0 ? a : b) = x;
      double next = x - g / D(x, T);
      if (!std::isfinite(next) || !(next > a && next < b)) next = std::sqrt(a * b);
      if (std::fabs(next - x) <= 1e-15 * x || b - a <= 1e-15 * b) return next;
      x = next;
    }
    return x;
  }

  // The root of p from `from` (below p there) up to the range's maximum
  // density, where the isotherm rises: its first density above p
  // bracketed by doubling, then solved.
  double RootAbove(double p, double T, double from) const {
    double hi = std::max(from, 1e-6 * rhoC_);
    while (P(hi, T) < p) {
      if (!(D(hi, T) > 0) || !(hi < rhoTop_)) return 0;
      hi = std::min(2 * hi, rhoTop_);
    }
    return DensityOnBranch(p, T, from, hi);
  }

  // Maxwell's construction at T between the isotherm's spinodals.
  Coexistence Maxwell(double T) const {
    Coexistence none{false, T, 0, 0, 0};
    // Samples of dp/drho from 1e-3 of the critical density to the range's
    // maximum density (a cubic's pole lies beyond), the least of them
    // refined by golden sections.
    // Where the isotherm falls for good up to that density (an equation
    // past its liquid branch: hydrogen's MBWR isotherms turn down from 110
    // kg/m3, its maximum density is 210 kg/m3), the samples end below that
    // tail.
    int n = 400;
    const double lo = 1e-3 * rhoC_, hi = rhoTop_;
    std::vector<double> rho(n + 1), d(n + 1);
    for (int i = 0; i <= n; ++i) {
      rho[i] = lo * std::pow(hi / lo, double(i) / n);
      d[i] = D(rho[i], T);
    }
    while (n > 0 && !(d[n] > 0)) --n;
    rho.resize(n + 1);
    d.resize(n + 1);
    int least = 0;
    for (int i = 0; i <= n; ++i)
      if (!(d[i] >= d[least])) least = i;
    if (least > 0 && least < n) {
      double a = rho[least - 1], b = rho[least + 1];
      const double phi = 0.5 * (std::sqrt(5.0) - 1);
      double c = b - phi * (b - a), e = a + phi * (b - a), dc = D(c, T), de = D(e, T);
      for (int pass = 0; pass < 200 && b - a > 1e-15 * b; ++pass) {
        if (dc < de) {
          b = e;
          e = c;
          de = dc;
          c = b - phi * (b - a);
          dc = D(c, T);
        } else {
          a = c;
          c = e;
          dc = de;
          e = a + phi * (b - a);
          de = D(e, T);
        }
      }
      const double m = dc < de ? c : e, dm = std::min(dc, de);
      rho.insert(rho.begin() + least + 1, m);
      d.insert(d.begin() + least + 1, dm);
    }
    // The spinodals: the first change of sign from each end, bisected.
    const size_t last = rho.size() - 1;
    size_t iV = 0, iL = last;
    while (iV <= last && d[iV] > 0) ++iV;
    while (iL > 0 && d[iL] > 0) --iL;
    if (iV == 0 || iV > last || iL == last || iL < iV) return none;
    auto spinodal = [&](double a, double b) {  // d(a) > 0 >= d(b) or the reverse
      const bool rising = D(a, T) > 0;
      for (int pass = 0; pass < 200 && std::fabs(b - a) > 1e-15 * b; ++pass) {
        const double m = 0.5 * (a + b);
        ((D(m, T) > 0) == rising ? a : b) = m;
      }
      return rising ? a : b;  // the stable side
    };
    const double sV = spinodal(rho[iV - 1], rho[iV]);
    const double sL = spinodal(rho[iL + 1], rho[iL]);
    const double pMax = P(sV, T), pMin = P(sL, T);
    if (!(pMax > pMin) || !(pMax > 0)) return none;
    // The liquid branch's top: a density whose pressure is above pMax.
    double top = sL;
    while (P(top, T) < pMax && D(top, T) > 0 && top < rhoTop_ * 1.5) top *= 1.01;
    if (!(P(top, T) >= pMax)) return none;
    // Delta g at a trial pressure, with both densities.
    double rhoV = 0, rhoL = 0;
    auto gap = [&](double p) {
      rhoV = DensityOnBranch(p, T, 1e-300, sV);
      rhoL = DensityOnBranch(p, T, sL, top);
      return G(rhoV, T) - G(rhoL, T);
    };
    // In ln p between the spinodals' pressures (or far below the maximum).
    double a = std::log(pMin > 0 ? pMin : pMax * 1e-60), b = std::log(pMax);
    double x = 0.5 * (a + b);
    for (int pass = 0; pass < 300; ++pass) {
      const double g = gap(std::exp(x));
      if (g == 0) break;
      (g < 0 ? a : b) = x;
      // d(delta g) / d ln p = p (v_V - v_L)
      double next = x - g / (std::exp(x) * (1 / rhoV - 1 / rhoL));
      if (!std::isfinite(next) || !(next > a && next < b)) next = 0.5 * (a + b);
      const bool done = std::fabs(next - x) <= 1e-15 * std::max(1.0, std::fabs(x));
      x = next;
      if (done || b - a <= 1e-15 * std::max(1.0, std::fabs(b))) break;
    }
    gap(std::exp(x));
    if (!Checked(T, rhoV, rhoL)) return none;
    return {true, T, P(rhoV, T), rhoV, rhoL};
  }

  int k_;
  double rhoC_, rhoTop_, R_, Tc_, lowest_, Tmax_;
};

// Density of a vapour at (p, T) on the equation of instance k (its gas
// constant R): Newton passes from the ideal gas, each density change held
// within a factor 2.
inline double VapourDensity(double p, double T, int k, double R) {
  double rho = p / (R * T);
  for (int pass = 0; pass < 200; ++pass) {
    double t = T;
    const double g = tpf_p_2_(&rho, &t, &k) - p, dpdrho = tpf_dpdrho_2_(&rho, &t, &k);
    double next = rho - g / dpdrho;
    if (!(dpdrho > 0) || !std::isfinite(next)) next = g > 0 ? rho / 2 : 2 * rho;
    next = std::min(std::max(next, rho / 2), 2 * rho);
    const bool done = std::fabs(next - rho) <= 1e-15 * rho;
    rho = next;
    if (done) break;
  }
  return rho;
}

}  // namespace tpftest
