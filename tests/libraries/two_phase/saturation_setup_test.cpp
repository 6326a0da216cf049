// Saturation curves of a block built from a table of saturated states.
#include <cmath>
#include <vector>

#include "libraries/two_phase/two_phase_fixture.h"
#include "tables/cubic_spline.h"

namespace {
using tpftest::TwoPhaseTest;

struct Table {
  std::vector<double> T, pl, pv, rl, rv;
};

// n saturated states of a made-up pure fluid plus its critical point.
Table PureTable(int n) {
  Table t;
  const double Tt = 200, Tc = 400;
  for (int i = 0; i <= n; ++i) {
    const double T = i < n ? Tt + (Tc - Tt) * i / (n + 0.5) : Tc;
    const double p = 4e6 * std::exp(6.0 * (1.0 - Tc / T));
    const double x = std::pow(1.0 - T / Tc, 0.35);
    t.T.push_back(T);
    t.pl.push_back(p);
    t.pv.push_back(p);
    t.rl.push_back(500.0 * (1.0 + 1.8 * x));
    t.rv.push_back(500.0 * (1.0 - 0.99 * x));
  }
  return t;
}

int Build(int block, Table &t) {
  int n = int(t.T.size());
  return tpf_fluidprops_common_init_(&block, &n, t.T.data(), t.pl.data(), t.pv.data(), t.rl.data(),
                                     t.rv.data());
}

double At(int handle, double x) { return getspl_(&handle, &x); }

TEST_F(TwoPhaseTest, PureTableGivesTenCurvesThroughItsPoints) {
  const int block = F(Create(13)).first_block;
  Table t = PureTable(192);
  ASSERT_EQ(t.T.size(), 193u);
  ASSERT_EQ(Build(block, t), 0);
  const int *h = B(block).sat_spline;
  for (int i = 0; i < 10; ++i) EXPECT_GE(h[i], 0) << i;
  for (size_t i = 0; i < t.T.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(At(h[kSatPLiquidOfT], t.T[i]), t.pl[i], 1e-9 * t.pl[i]);
    EXPECT_NEAR(At(h[kSatTVapourOfP], t.pv[i]), t.T[i], 1e-9 * t.T[i]);
    EXPECT_NEAR(At(h[kSatRhoLiquidOfP], t.pl[i]), t.rl[i], 1e-9 * t.rl[i]);
    EXPECT_NEAR(At(h[kSatRhoVapourOfT], t.T[i]), t.rv[i], 1e-9 * t.rv[i]);
    // Pure fluid: the mean line is flat at the saturation pressure.
    EXPECT_EQ(At(h[kSatMeanAOfT], t.T[i]), 0.0);
    EXPECT_NEAR(At(h[kSatMeanBOfT], t.T[i]), t.pl[i], 1e-9 * t.pl[i]);
  }
  // The last point is the critical point.
  EXPECT_NEAR(At(h[kSatPVapourOfT], 400.0), 4e6, 1e-3);
}

TEST_F(TwoPhaseTest, BlendMeanLinePassesThroughBothSaturatedStates) {
  const int block = F(Create(25)).first_block;
  Table t = PureTable(40);
  for (size_t i = 0; i + 1 < t.T.size(); ++i) t.pv[i] = 0.9 * t.pl[i];  // dew below bubble
  ASSERT_EQ(Build(block, t), 0);
  const int *h = B(block).sat_spline;
  for (size_t i = 0; i + 1 < t.T.size(); ++i) {
    const double a = At(h[kSatMeanAOfT], t.T[i]), b = At(h[kSatMeanBOfT], t.T[i]);
    EXPECT_NEAR(a * t.rv[i] + b, t.pv[i], 1e-6 * t.pv[i]);
    EXPECT_NEAR(a * t.rl[i] + b, t.pl[i], 1e-6 * t.pl[i]);
  }
}

TEST_F(TwoPhaseTest, CurvesThatCannotBeBuiltAreNamed) {
  const int block = F(Create(13)).first_block;
  Table t = PureTable(20);
  t.pv[5] = t.pv[4];  // vapour pressures no longer increase
  ClearCaptured();
  EXPECT_EQ(Build(block, t), -1);
  EXPECT_NE(Err().find("\nUnable to create T(P) vapor saturation curve."), std::string::npos);
  EXPECT_NE(Err().find("\nUnable to create rho(P) vapor saturation curve."), std::string::npos);
  EXPECT_EQ(Err().find("T(P) liquid saturation"), std::string::npos);
  EXPECT_EQ(Err().find("mean saturation curve"), std::string::npos);
  // No points at all: all eight fail.
  Table empty;
  ClearCaptured();
  EXPECT_EQ(Build(block, empty), -1);
  EXPECT_NE(Err().find("\nUnable to create P(T) liquid saturation curve."), std::string::npos);
  EXPECT_NE(Err().find("\nUnable to create rho(P) vapor saturation curve."), std::string::npos);
}
}  // namespace
