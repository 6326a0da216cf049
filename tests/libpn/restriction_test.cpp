// Fixed restriction: the textbook orifice flow of a perfect gas (subsonic
// and choked), the isentropic jet velocity, the symmetry of the two sides,
// the smoothing near equal pressures and a closed orifice.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

class Restriction : public PneumaticsTest {
 protected:
  void SetUp() override {
    PneumaticsTest::SetUp();
    DefinePerfectGas(1, 1004.5, 717.5);  // r = 287, gamma = 1.4
  }
  struct Flow {
    double H, qm, cm, w;
    int regime;
  };
  static Flow Fix(double T1, double p1, double T2, double p2, double A = 1e-5, double cq = 0.8,
                  int gas = 1) {
    Flow f{};
    pn2rcqfix_(&f.H, &f.qm, &T1, &p1, &T2, &p2, &A, &cq, &gas, &f.cm, &f.w, &f.regime);
    return f;
  }
  // Isentropic nozzle mass flow per area of a perfect gas (gamma 1.4 and r
  // 287 unless given).
  static double Textbook(double pu, double Tu, double x, double g = 1.4, double r = 287.0) {
    return pu * std::sqrt(2.0 * g / ((g - 1.0) * r * Tu) *
                          (std::pow(x, 2.0 / g) - std::pow(x, (g + 1.0) / g)));
  }
};

TEST_F(Restriction, SubsonicAndChokedFlowsAreTheTextbookNozzleFlows) {
  const double A = 1e-5, cq = 0.8, Tu = 320.0, pu = 6e5;
  const double critical = std::pow(2.0 / 2.4, 3.5);
  // Subsonic: flow from side 2 into side 1 (positive), code 2.
  Flow f = Fix(300.0, 0.8 * pu, Tu, pu);
  EXPECT_EQ(f.regime, 2);
  EXPECT_NEAR(f.qm, A * cq * Textbook(pu, Tu, 0.8), 1e-12);
  EXPECT_NEAR(f.H, f.qm * 1004.5 * Tu, 1e-9);
  // Jet velocity of the isentropic expansion.
  EXPECT_NEAR(f.w, std::sqrt(2.0 * 1004.5 * Tu * (1.0 - std::pow(0.8, 0.4 / 1.4))), 1e-9);
  // At and below the critical ratio: the choked flow, the sonic velocity.
  const double choked =
      A * cq * pu * std::sqrt(1.4 / (287.0 * Tu)) * std::pow(2.0 / 2.4, 2.4 / 0.8);
  for (double x : {critical, 0.3, 0.01}) {
    f = Fix(Tu, pu, 300.0, x * pu);
    EXPECT_EQ(f.regime, x < critical ? 5 : 4) << x;
    EXPECT_NEAR(f.qm, -choked, 1e-9 * choked) << x;
    EXPECT_NEAR(f.w, -std::sqrt(2.0 * 1.4 / 2.4 * 287.0 * Tu), 1e-9) << x;
  }
}

TEST_F(Restriction, SwappingTheSidesReversesTheFlow) {
  const double cases[][2] = {{5e5, 4.5e5}, {5e5, 1e5}, {5e5, 4.99990e5}};
  const int mirrored[] = {0, 5, 4, 3, 2, 1};
  for (const auto &c : cases) {
    const Flow a = Fix(310.0, c[0], 290.0, c[1]);
    const Flow b = Fix(290.0, c[1], 310.0, c[0]);
    EXPECT_EQ(a.qm, -b.qm);
    EXPECT_EQ(a.H, -b.H);
    EXPECT_EQ(a.w, -b.w);
    EXPECT_EQ(a.cm, b.cm);
    EXPECT_GE(a.cm, 0.0);
    EXPECT_EQ(a.regime, mirrored[b.regime]);
  }
}

TEST_F(Restriction, NearEqualPressuresTheFlowIsSmoothedToZero) {
  Flow f = Fix(300.0, 1e5, 300.0, 1e5);
  EXPECT_EQ(f.regime, 3);
  EXPECT_EQ(f.qm, 0.0);
  EXPECT_EQ(f.H, 0.0);
  EXPECT_EQ(f.w, 0.0);
  EXPECT_EQ(f.cm, 0.0);
  // Just above lambda the smoothing factor tanh(12 |Cm/Cl| ln r / ln lambda).
  const double x = 0.99995;
  f = Fix(300.0, x * 1e5, 300.0, 1e5);
  EXPECT_EQ(f.regime, 3);
  double p = 1e5, T = 300.0, gs = 1.0 / 1.4, rho = p / (287.0 * T), lnx = std::log(x),
         lnl = saglogglbda_();
  const double Cm = sag_calc_cm_(&p, &T, &rho, &gs, &lnx),
               Cl = sag_calc_cm_(&p, &T, &rho, &gs, &lnl);
  EXPECT_NEAR(f.cm / Cm, 0.99959, 1e-5);
  EXPECT_NEAR(f.cm / Cm, std::tanh(12.0 * Cm / Cl * lnx / lnl), 1e-12);
  // From 0.999 down the factor is exactly 1.
  f = Fix(300.0, 0.999e5, 300.0, 1e5);
  lnx = std::log(0.999);
  EXPECT_EQ(f.regime, 2);
  EXPECT_EQ(f.cm, sag_calc_cm_(&p, &T, &rho, &gs, &lnx));
  // A new smoothing ratio moves the region.
  double lambda = 0.999;
  sagslbda_(&lambda);
  EXPECT_EQ(sagglbda_(), 0.999);
  EXPECT_EQ(saglogglbda_(), std::log(0.999));
  EXPECT_EQ(Fix(300.0, 0.9995e5, 300.0, 1e5).regime, 3);
}

// Calls that alternate between gases of different gamma, and a new
// smoothing ratio between calls: each flow is the textbook flow of its own
// gas and ratio, choked at its own critical ratio, smoothed with the ratio
// in force.
TEST_F(Restriction, AlternatingGasesAndANewSmoothingRatioEachGetTheirOwnFlow) {
  DefinePerfectGas(2, 1100.0, 1100.0 / 1.3);  // gamma 1.3, r = 1100 (1 - 1/1.3)
  DefinePerfectGas(3, 520.0, 312.0);          // gamma 5/3, r = 208 (argon)
  struct Gas {
    int index;
    double g, r;
  };
  const Gas gases[] = {{1, 1.4, 287.0}, {2, 1.3, 1100.0 - 1100.0 / 1.3}, {3, 520.0 / 312.0, 208.0}};
  const double A = 1e-5, cq = 0.8, Tu = 320.0, pu = 6e5;
  for (int round = 0; round < 2; ++round)
    for (double x : {0.9, 0.2, 0.6, 0.05})
      for (const Gas &gas : gases) {
        const double critical = std::pow(2.0 / (gas.g + 1.0), gas.g / (gas.g - 1.0));
        const Flow f = Fix(300.0, x * pu, Tu, pu, A, cq, gas.index);
        const double expected = A * cq * Textbook(pu, Tu, std::max(x, critical), gas.g, gas.r);
        EXPECT_NEAR(f.qm, expected, 1e-11 * expected) << "gas " << gas.index << ", x " << x;
        EXPECT_EQ(f.regime, x < critical ? 1 : 2) << "gas " << gas.index << ", x " << x;
        // The jet: sonic when choked, else the isentropic expansion velocity.
        const double cp = gas.r * gas.g / (gas.g - 1.0);
        const double w =
            x < critical ? std::sqrt(2.0 * gas.g / (gas.g + 1.0) * gas.r * Tu)
                         : std::sqrt(2.0 * cp * Tu * (1.0 - std::pow(x, (gas.g - 1.0) / gas.g)));
        EXPECT_NEAR(f.w, w, 1e-9 * w) << "gas " << gas.index << ", x " << x;
      }
  // The smoothing factor tanh(12 |Cm/Cl| ln x / ln lambda) with the Cm of the
  // textbook flow, for each smoothing ratio in turn.
  const double x = 0.9997;
  for (double lambda : {0.999, 0.9999, 0.9995})
    for (const Gas &gas : gases) {
      sagslbda_(&lambda);
      const Flow f = Fix(300.0, x * pu, Tu, pu, A, cq, gas.index);
      const double Cm = Textbook(pu, Tu, x, gas.g, gas.r),
                   Cl = Textbook(pu, Tu, lambda, gas.g, gas.r);
      const double factor = std::tanh(12.0 * Cm / Cl * std::log(x) / std::log(lambda));
      EXPECT_NEAR(f.qm, A * cq * Cm * factor, 1e-9 * A * cq * Cm)
          << "gas " << gas.index << ", lambda " << lambda;
      EXPECT_EQ(f.regime, x > lambda ? 3 : 2) << "gas " << gas.index << ", lambda " << lambda;
    }
}

// A semi-perfect gas (predefined air, cp a function of T) at upstream
// temperatures that change from call to call: each flow is the nozzle flow
// of the gamma at its own upstream temperature, choked at that gamma's
// critical ratio.
TEST_F(Restriction, ASemiPerfectGasChokesAtTheRatioOfEachUpstreamTemperature) {
  Pngd00 d;
  d.ip = {4, 2, 2, 1};  // predefined air, semi perfect
  ASSERT_EQ(Define(d), -1) << Err();
  int gas = 4;
  const double r = pn2ri_(&gas);
  const double A = 1e-5, cq = 0.8, pu = 6e5;
  for (double x : {0.2, 0.7})
    for (double Tu : {250.0, 1500.0, 600.0, 250.0, 3000.0}) {
      double p = pu, T = Tu;
      const double g = pn2gpti_(&p, &T, &gas);
      const double critical = std::pow(2.0 / (g + 1.0), g / (g - 1.0));
      const Flow f = Fix(300.0, x * pu, Tu, pu, A, cq, gas);
      const double expected = A * cq * Textbook(pu, Tu, std::max(x, critical), g, r);
      EXPECT_NEAR(f.qm, expected, 1e-11 * expected)
          << "x " << x << ", Tu " << Tu << ", gamma " << g;
      EXPECT_EQ(f.regime, x < critical ? 1 : 2) << "x " << x << ", Tu " << Tu;
    }
}

TEST_F(Restriction, ATinyOrificeHasNoVelocityButAFlow) {
  const Flow f = Fix(300.0, 2e5, 300.0, 1e5, 1e-11);
  EXPECT_EQ(f.w, 0.0);
  EXPECT_LT(f.qm, 0.0);
  const Flow closed = Fix(300.0, 2e5, 300.0, 1e5, 0.0);
  EXPECT_EQ(closed.qm, 0.0);
  EXPECT_EQ(closed.w, 0.0);
}

}  // namespace

// After the first pass a valve whose inputs repeat (as the columns of a
// Jacobian see them) gets the very bits the flow computes for them, in any
// order of calls; a new smoothing ratio, another area or a gas whose laws
// are registered again is computed afresh, not served from earlier calls.
TEST_F(Restriction, RepeatedInputsGetTheSameBitsAndChangedSettingsOrLawsAreComputedAfresh) {
  struct Inputs {
    double T1, p1, T2, p2, A, cq;
  };
  const Inputs inputs[] = {
      {300.0, 4.8e5, 320.0, 6e5, 1e-5, 0.8},     {320.0, 6e5, 300.0, 1e5, 1e-5, 0.8},
      {300.0, 0.99995e5, 300.0, 1e5, 1e-5, 0.8}, {300.0, 4.8e5, 320.0, 6e5, 2e-5, 0.8},
      {300.0, 4.8e5, 320.0, 6e5, 1e-5, 0.7},     {290.0, 1e5, 310.0, 1e5, 1e-11, 0.8}};
  constexpr int kCount = int(std::size(inputs));
  auto fix = [](const Inputs &in) { return Fix(in.T1, in.p1, in.T2, in.p2, in.A, in.cq); };
  auto same = [](const Flow &a, const Flow &b) {
    return std::memcmp(&a.H, &b.H, sizeof a.H) == 0 &&
           std::memcmp(&a.qm, &b.qm, sizeof a.qm) == 0 &&
           std::memcmp(&a.cm, &b.cm, sizeof a.cm) == 0 &&
           std::memcmp(&a.w, &b.w, sizeof a.w) == 0 && a.regime == b.regime;
  };
  Flow computed[kCount];
  for (int i = 0; i < kCount; ++i)
    computed[i] = fix(inputs[i]);  // the first pass computes every call
  LeaveFirstPass();
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k < kCount; ++k) {
      const int i = round == 1 ? kCount - 1 - k : (k * 5 + round) % kCount;
      EXPECT_TRUE(same(fix(inputs[i]), computed[i])) << "round " << round << ", inputs " << i;
    }
  // Another area gives another flow, in proportion.
  EXPECT_EQ(computed[3].qm, 2.0 * computed[0].qm);
  EXPECT_NE(computed[4].qm, computed[0].qm);
  // A ratio of 0.99995 is smoothed under lambda = 0.9999 and not under 0.99999.
  EXPECT_EQ(computed[2].regime, 3);
  double lambda = 0.99999;
  sagslbda_(&lambda);
  const Flow unsmoothed = fix(inputs[2]);
  EXPECT_EQ(unsmoothed.regime, 2);
  EXPECT_NEAR(unsmoothed.qm, 1e-5 * 0.8 * Textbook(1e5, 300.0, 0.99995),
              1e-9 * std::fabs(unsmoothed.qm));
  lambda = 0.9999;
  sagslbda_(&lambda);
  EXPECT_TRUE(same(fix(inputs[2]), computed[2]));
  // The gas's equation of state registered again with argon's molar mass:
  // r = 8.314.../0.039948, the same cp/r and so the same gamma.
  double eos[] = {0.0, 0.039948, 150.0, 4.8e6, 0.0, 100.0, 2000.0};
  int gas = 1;
  sag_register_eos_(eos, &gas);
  const double r = Gas(1).r;
  ASSERT_NEAR(r, 208.1, 0.1);
  const Flow argon = fix(inputs[0]);
  EXPECT_NEAR(argon.qm, 1e-5 * 0.8 * Textbook(6e5, 320.0, 0.8, 1.4, r), 1e-9 * argon.qm);
}
