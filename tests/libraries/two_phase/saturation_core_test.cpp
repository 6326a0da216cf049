// The two solvers shared by the two-phase equations of state, on the van der
// Waals fluid in reduced units (p = 8 T rho / (3 - rho) - 3 rho^2), whose
// coexistence and volumes are known in closed form at every temperature,
// and on made-up equations that drive them into their guarded cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "libraries/two_phase/helmholtz/saturation_core.h"

namespace {

struct VanDerWaals {
  double Pressure(double rho, double T) const { return 8 * T * rho / (3 - rho) - 3 * rho * rho; }
  // v = 1/rho: p = 8T/(3v - 1) - 3/v^2
  double DpDv(double rho, double T) const {
    const double v = 1 / rho;
    return -24 * T / ((3 * v - 1) * (3 * v - 1)) + 6 / (v * v * v);
  }
  double D2pDv2(double rho, double T) const {
    const double v = 1 / rho;
    return 144 * T / std::pow(3 * v - 1, 3) - 18 / (v * v * v * v);
  }
  double IntPdv(double rho, double T) const {
    const double v = 1 / rho;
    return 8 * T / 3 * std::log(3 * v - 1) + 3 / v;
  }
};

// The coexistence of the van der Waals fluid at T: the pressure whose
// outer volumes, the roots of 3p v^3 - (p + 8T) v^2 + 9v - 3 = 0, enclose
// equal areas (bisection between the spinodal pressures).
struct Coexistence {
  double rhoV, rhoL, p;
};
void OuterRoots(double p, double T, double &vL, double &vV) {
  // v^3 + a v^2 + b v + c with a = -(p + 8T)/(3p), b = 3/p, c = -1/p.
  const double a = -(p + 8 * T) / (3 * p), b = 3 / p, c = -1 / p;
  const double Q = (a * a - 3 * b) / 9, R = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
  const double theta = std::acos(R / std::sqrt(Q * Q * Q));
  const double pi = std::acos(-1.0);
  double roots[3];
  for (int k = 0; k < 3; ++k)
    roots[k] = -2 * std::sqrt(Q) *
                   std::cos((theta + 2 * pi *
                                         (k == 0   ? 0
                                          : k == 1 ? 1
                                                   : -1)) /
                            3) -
               a / 3;
  vL = std::fmin(roots[0], std::fmin(roots[1], roots[2]));
  vV = std::fmax(roots[0], std::fmax(roots[1], roots[2]));
}
Coexistence Maxwell(double T) {
  const VanDerWaals f;
  // Spinodal pressures: extremes of p(v) on either side of v = 1.
  auto extreme = [&](double lo, double hi, bool minimum) {
    for (int i = 0; i < 200; ++i) {
      const double m = (lo + hi) / 2;
      const bool rising = f.DpDv(1 / m, T) > 0;
      ((rising == minimum) ? hi : lo) = m;
    }
    return f.Pressure(2 / (lo + hi), T);
  };
  double pLo = std::fmax(extreme(1.0 / 3 + 1e-9, 1, true), 1e-12), pHi = extreme(1, 1e3, false);
  double vL = 0, vV = 0;
  for (int i = 0; i < 200; ++i) {
    const double p = (pLo + pHi) / 2;
    OuterRoots(p, T, vL, vV);
    const double area = f.IntPdv(1 / vV, T) - f.IntPdv(1 / vL, T) - p * (vV - vL);
    (area > 0 ? pLo : pHi) = p;
  }
  const double p = (pLo + pHi) / 2;
  OuterRoots(p, T, vL, vV);
  return {1 / vV, 1 / vL, p};
}

TEST(SaturationCore, VanDerWaalsCoexistence) {
  // Published reduced values at T = 0.9: p 0.6470, v_l 0.6034, v_v 2.3488.
  const Coexistence c = Maxwell(0.9);
  EXPECT_NEAR(c.p, 0.6470, 1e-4);
  EXPECT_NEAR(1 / c.rhoL, 0.6034, 1e-4);
  EXPECT_NEAR(1 / c.rhoV, 2.3488, 1e-4);
}

TEST(SaturationCore, CorrectionConvergesOnVanDerWaals) {
  const VanDerWaals f;
  for (double T : {0.5, 0.7, 0.9, 0.97}) {
    const Coexistence c = Maxwell(T);
    // From densities 1 % and 0.5 % off, each pass closes the gap until the
    // rounding of the closed-form coexistence (1e-13) is reached.
    double rhoV = c.rhoV * 1.01, rhoL = c.rhoL * 0.995;
    double previous = std::fabs(rhoV / c.rhoV - 1) + std::fabs(rhoL / c.rhoL - 1);
    for (int pass = 0; pass < 4; ++pass) {
      tvk::sat::CorrectSaturatedDensities(f, T, rhoV, rhoL);
      const double error = std::fabs(rhoV / c.rhoV - 1) + std::fabs(rhoL / c.rhoL - 1);
      EXPECT_LT(error, std::max(previous, 1e-13)) << "T " << T << " pass " << pass;
      previous = error;
    }
    EXPECT_LT(previous, 1e-10) << T;
    EXPECT_NEAR(f.Pressure(rhoV, T) / c.p, 1, 1e-9) << T;
  }
}

TEST(SaturationCore, DensityAtPressureOnBothBranches) {
  const VanDerWaals f;
  const double T = 0.9;
  const Coexistence c = Maxwell(T);
  struct Case {
    double p, start;
    bool liquid;
  } cases[] = {{c.p * 1.2, c.rhoL * 1.01, true},
               {c.p * 0.8, c.rhoV * 0.99, false},
               {c.p * 0.999, c.rhoV * 0.99, false},
               {c.p * 3, c.rhoL * 1.01, true},
               {c.p * 0.5, 0.05 * c.rhoV, false}};
  for (const Case &k : cases) {
    const tvk::sat::PtResult r = tvk::sat::DensityAtPT(f, k.p, T, k.start, k.liquid);
    EXPECT_NEAR(f.Pressure(r.rho, T) / k.p, 1, 1e-12) << k.p;
    EXPECT_LT(r.passes, 51);
    EXPECT_EQ(r.rho > c.rhoL, k.liquid) << k.p;
  }
  // Supercritical.
  const tvk::sat::PtResult r = tvk::sat::DensityAtPT(f, 3.0, 1.5, 1.0, false);
  EXPECT_NEAR(f.Pressure(r.rho, 1.5) / 3.0, 1, 1e-12);
}

// A start inside the spinodal (dp/dv > 0): moved 5 % towards the phase
// sought instead of a Newton step, and the result is never NaN.
TEST(SaturationCore, SpinodalStartMovesTowardsThePhase) {
  const VanDerWaals f;
  const double T = 0.9;
  const Coexistence c = Maxwell(T);
  const double middle = 1.0;  // the critical density, inside the spinodal at 0.9
  ASSERT_GT(f.DpDv(middle, T), 0);
  const tvk::sat::PtResult liquid = tvk::sat::DensityAtPT(f, c.p * 1.1, T, middle, true);
  EXPECT_NEAR(f.Pressure(liquid.rho, T) / (c.p * 1.1), 1, 1e-12);
  EXPECT_GT(liquid.rho, c.rhoL);
  const tvk::sat::PtResult vapour = tvk::sat::DensityAtPT(f, c.p * 0.9, T, middle, false);
  EXPECT_NEAR(f.Pressure(vapour.rho, T) / (c.p * 0.9), 1, 1e-12);
  EXPECT_LT(vapour.rho, c.rhoV);
}

// The ideal gas p = rho T: the second-order step in v is exact, so a pass
// lands on p / T unless its relative step is clamped: above +1 the
// density doubles, below -0.95 it is divided by 20, and neither pass
// counts as converged (the pass after the landing does).
struct IdealGas {
  double Pressure(double rho, double T) const { return rho * T; }
  double DpDv(double rho, double T) const { return -rho * rho * T; }
  double D2pDv2(double rho, double T) const { return 2 * rho * rho * rho * T; }
  double IntPdv(double rho, double T) const { return -T * std::log(rho); }
};

TEST(SaturationCore, DensityStepClamps) {
  struct Case {
    double p, start, rho;
    int passes;
  } cases[] = {
      {1.5, 1, 1.5, 2},      // one step, then converged
      {10, 1, 10, 5},        // doubled to 2, 4, 8, then a step to 10
      {0.001, 1, 0.001, 4},  // divided by 20 twice (0.05, 0.0025), then a step
      {2, 1, 2, 2},          // a step of exactly +100 % is taken
  };
  for (const Case &c : cases) {
    const tvk::sat::PtResult r = tvk::sat::DensityAtPT(IdealGas{}, c.p, 1.0, c.start, false);
    EXPECT_NEAR(r.rho / c.rho, 1, 1e-15) << c.p;
    EXPECT_EQ(r.passes, c.passes) << c.p;
  }
}

// Equations that drive the correction into its guards: equal densities,
// a singular system, curvature 0, a result that would not be a vapour
// lighter than the liquid. The densities are kept.
struct Made {
  double p1, p2, d1, d2, e, i1, i2;  // values at the first (vapour) and second density
  double Pressure(double rho, double) const { return rho < 1 ? p1 : p2; }
  double DpDv(double rho, double) const { return rho < 1 ? d1 : d2; }
  double D2pDv2(double, double) const { return e; }
  double IntPdv(double rho, double) const { return rho < 1 ? i1 : i2; }
};

TEST(SaturationCore, CorrectionGuards) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *name;
    Made eos;
    double rhoV, rhoL;
    bool kept;
  } cases[] = {
      {"equal densities", {1, 1, -1, -1, 0, 0, 0}, 0.5, 0.5, true},
      {"singular system", {1, 1, 0, 0, 0, 0, 0}, 0.5, 2, true},
      {"non-finite derivative", {1, 2, nan, -1, 0, 0, 0}, 0.5, 2, true},
      {"vapour would pass the liquid", {1, 100, -1, -1, 0, 0, 50}, 0.5, 2, true},
      {"curvature 0 still steps", {1, 1.1, -2, -50, 0, 0, 0}, 0.5, 2, false},
  };
  for (const Case &c : cases) {
    double rhoV = c.rhoV, rhoL = c.rhoL;
    tvk::sat::CorrectSaturatedDensities(c.eos, 1.0, rhoV, rhoL);
    EXPECT_FALSE(std::isnan(rhoV) || std::isnan(rhoL)) << c.name;
    EXPECT_EQ(rhoV == c.rhoV && rhoL == c.rhoL, c.kept) << c.name << " " << rhoV << " " << rhoL;
    EXPECT_LE(rhoV, rhoL) << c.name;
  }
}

}  // namespace
