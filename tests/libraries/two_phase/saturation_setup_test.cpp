// Saturation curves of a block: built from a table of saturated states,
// the refinement of a pure fluid's states on its own equation (published
// saturation values, another implementation of the ammonia equation,
// IAPWS-95 for water, phase equilibrium of every pure Helmholtz slot), the
// curves of bound instances against the equation between their nodes, and
// the refusals.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "tests/libraries/two_phase/routing_reference.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_saturation_setup.h"
#include "runtime/tables/cubic_spline.h"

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

// Helmholtz equations loaded, ideal-gas parts loaded.
class Saturation : public tvktest::HelmholtzTest {
 protected:
  int Make(int number, int variant) { return Create(number, variant, ++tag_); }
  // The refined state at T from the densities given.
  struct State {
    double rhoV, rhoL, p;
    int status;
  };
  static State Refine(double T, double rhoV, double rhoL, int k) {
    State s{rhoV, rhoL, 0, 0};
    s.status = tpf_fluidprops_refine_sat_init_(&T, &s.rhoV, &s.rhoL, &s.p, &k);
    return s;
  }
  static double P(double rho, double T, int k) { return tpf_p_2_(&rho, &T, &k); }
  static double G(double rho, double T, int k) {
    double v = 1 / rho;
    return tpf_g_(&v, &T, &k);
  }
  static double S(double rho, double T, int k) { return tpf_s_2_(&rho, &T, &k); }
  static double Curve(int k, TpfSatSpline c, double x) {
    int handle = B(F(k).first_block).sat_spline[c];
    return getspl_(&handle, &x);
  }
  static double CurveSlope(int k, TpfSatSpline c, double x) {
    int handle = B(F(k).first_block).sat_spline[c];
    return getspd_(&handle, &x);
  }
  // The Helmholtz saturation table of instance k's slot.
  static tpf::SaturationTable TableOf(int k) {
    const tpf_props_block &b = B(F(k).first_block);
    tpf::SaturationTable t;
    int rank = b.eos_rank;
    EXPECT_EQ(helmholtz_sat_data_(&rank, &t.rows, &t.data, &t.T_c, &t.p_c, &t.rho_c), 0);
    return t;
  }
};

TEST_F(Saturation, R134aMatchesThePublishedTablesOfItsEquation) {
  // Slot 3 with cp row 4; starts a few percent off the published state.
  int k = BoundInstance(13, 2);
  const State s = Refine(273.15, 14.43 * 0.96, 1294.8 * 1.03, k);
  EXPECT_EQ(s.status, 0);
  EXPECT_NEAR(s.p, 292.80e3, 0.005e3);
  EXPECT_NEAR(s.rhoL, 1294.8, 0.05);
  EXPECT_NEAR(s.rhoV, 14.43, 0.005);
  double T = 273.15, rhoV = s.rhoV, rhoL = s.rhoL;
  EXPECT_NEAR(tpf_h_2_(&rhoV, &T, &k) - tpf_h_2_(&rhoL, &T, &k), 198.6e3, 0.05e3);
  // Normal boiling point from the liquid T(p) curve of the refined table.
  EXPECT_NEAR(Curve(k, kSatTLiquidOfP, 101325.0), 247.08, 0.005);
}

TEST_F(Saturation, AmmoniaRefinesToAnotherImplementationsPhaseEquilibrium) {
  int k = Make(8, 1);
  for (const SaturationReference &r : kAmmoniaSaturation) {
    SCOPED_TRACE(r.T);
    for (double off : {0.97, 1.03}) {
      const State s = Refine(r.T, r.rhoV * off, r.rhoL / off, k);
      EXPECT_EQ(s.status, 0);
      EXPECT_NEAR(s.p, r.p, 1e-8 * r.p);
      EXPECT_NEAR(s.rhoL, r.rhoL, 1e-8 * r.rhoL);
      EXPECT_NEAR(s.rhoV, r.rhoV, 1e-8 * r.rhoV);
    }
  }
}

TEST_F(Saturation, WaterRefinesToItsEquationsEquilibriumNearIapws95) {
  int k = Make(6, 1);
  for (size_t i = 0; i < std::size(kWaterSaturation); ++i) {
    const SaturationReference &own = kWaterSlotSaturation[i], &iapws = kWaterSaturation[i];
    SCOPED_TRACE(own.T);
    const State s = Refine(own.T, iapws.rhoV * 1.02, iapws.rhoL * 0.99, k);
    EXPECT_EQ(s.status, 0);
    EXPECT_NEAR(s.p, own.p, 1e-9 * own.p);
    EXPECT_NEAR(s.rhoL, own.rhoL, 1e-9 * own.rhoL);
    EXPECT_NEAR(s.rhoV, own.rhoV, 1e-9 * own.rhoV);
    // IAPWS-95: vapour pressure within 0.5 %, liquid density 0.2 %, vapour
    // density 2.5 % (near the critical point).
    EXPECT_NEAR(s.p, iapws.p, 5e-3 * iapws.p);
    EXPECT_NEAR(s.rhoL, iapws.rhoL, 2e-3 * iapws.rhoL);
    EXPECT_NEAR(s.rhoV, iapws.rhoV, 2.5e-2 * iapws.rhoV);
  }
}

TEST_F(Saturation, EveryPureSlotReachesPhaseEquilibriumFromStartsFivePercentOff) {
  const auto variants = tpftest::VariantsWithCode({3}, true);
  ASSERT_GT(variants.size(), 30u);
  for (const auto &[number, variant] : variants) {
    int k = Make(number, variant);
    const tpf_props_block &b = B(F(k).first_block);
    SCOPED_TRACE(std::string(b.name) + " variant " + std::to_string(variant));
    const tpf::SaturationTable t = TableOf(k);
    ASSERT_GT(t.rows, 10);
    const double R = double(b.R_spec);
    // Eight rows from the first (the triple point) to 0.99 T_c.
    int last = 0;
    while (last + 1 < t.rows && t.data[5 * (last + 1)] <= 0.99 * t.T_c) ++last;
    for (int j = 0; j < 8; ++j) {
      const double *row = t.data + 5 * (j * last / 7);
      const double T = row[0];
      for (double off : {0.95, 1.05}) {
        SCOPED_TRACE("T " + std::to_string(T) + " start factor " + std::to_string(off));
        double startL = (2 - off) / row[3], TT = T;
        const State s = Refine(T, off / row[4], startL, k);
        if (!(tpf_dpdrho_2_(&startL, &TT, &k) > 0)) {
          // A liquid start beyond the spinodal (isobutane near its triple
          // point) may end on an unstable pair, which is refused.
          EXPECT_TRUE(s.status == 0 || s.status == 2) << s.status;
          if (s.status == 2) continue;
        }
        EXPECT_EQ(s.status, 0);
        // The table's state (its rows are converged equilibria).
        EXPECT_NEAR(s.rhoL, 1 / row[3], 1e-9 / row[3]);
        EXPECT_NEAR(s.rhoV, 1 / row[4], 1e-6 / row[4]);
        const double pV = P(s.rhoV, T, k), pL = P(s.rhoL, T, k);
        // Near the triple point the liquid's pressure carries the rounding
        // of its density times its dp/drho (about 1e-7 Pa), which can exceed
        // 1e-9 of the vapour pressure.
        double rhoL = s.rhoL;
        const double rounding = 16 * DBL_EPSILON * rhoL * std::fabs(tpf_dpdrho_2_(&rhoL, &TT, &k));
        EXPECT_NEAR(pV, pL, 1e-9 * pL + rounding);
        EXPECT_EQ(s.p, pL);
        EXPECT_NEAR(G(s.rhoV, T, k), G(s.rhoL, T, k), 1e-9 * R * T);
      }
    }
  }
}

TEST_F(Saturation, CurvesOfABoundFluidFollowItsEquationBetweenTheirNodes) {
  // R134a, ammonia, water, carbon dioxide, nitrogen, propane.
  for (auto [number, variant] :
       std::vector<std::pair<int, int>>{{13, 2}, {8, 1}, {6, 1}, {5, 2}, {3, 2}, {30, 2}}) {
    int k = BoundInstance(number, variant);
    const tpf_props_block &b = B(F(k).first_block);
    SCOPED_TRACE(b.name);
    EXPECT_EQ(Err(), "");
    const tpf::SaturationTable t = TableOf(k);
    for (int j = 1; j < 10; ++j) {
      // Halfway between two nodes below 0.95 T_c.
      int i = j * (t.rows - 1) / 10;
      while (i > 0 && t.data[5 * (i + 1)] > 0.95 * t.T_c) --i;
      const double T = 0.5 * (t.data[5 * i] + t.data[5 * (i + 1)]);
      SCOPED_TRACE(T);
      const State s = Refine(T, Curve(k, kSatRhoVapourOfT, T), Curve(k, kSatRhoLiquidOfT, T), k);
      ASSERT_EQ(s.status, 0);
      // Cubic splines over steps of 0.25-0.5 K.
      EXPECT_NEAR(Curve(k, kSatPLiquidOfT, T), s.p, 1e-6 * s.p);
      EXPECT_NEAR(Curve(k, kSatRhoLiquidOfT, T), s.rhoL, 1e-6 * s.rhoL);
      EXPECT_NEAR(Curve(k, kSatRhoVapourOfT, T), s.rhoV, 1e-6 * s.rhoV);
      EXPECT_NEAR(Curve(k, kSatTVapourOfP, s.p), T, 1e-6 * T);
      EXPECT_NEAR(Curve(k, kSatRhoVapourOfP, s.p), s.rhoV, 1e-6 * s.rhoV);
      // Clausius-Clapeyron: the slope of p(T) from the routed entropies.
      const double slope = (S(s.rhoV, T, k) - S(s.rhoL, T, k)) / (1 / s.rhoV - 1 / s.rhoL);
      EXPECT_NEAR(CurveSlope(k, kSatPLiquidOfT, T), slope, 1e-5 * slope);
    }
  }
}

TEST_F(Saturation, ABlendsCurvesCarryItsEquationsPressures) {
  // R410A by one equation (slot 34) and as a mixture (mixture 0).
  for (int variant : {1, 2}) {
    int k = BoundInstance(26, variant);
    const tpf_props_block &b = B(F(k).first_block);
    tpf::SaturationTable t;
    int rank = b.eos_rank;
    if (b.eos_code == 6)
      ASSERT_EQ(helmholtz_sat_data_mix_(&rank, &t.rows, &t.data, &t.T_c, &t.p_c, &t.rho_c), 0);
    else
      ASSERT_EQ(helmholtz_sat_data_(&rank, &t.rows, &t.data, &t.T_c, &t.p_c, &t.rho_c), 0);
    for (int i = 0; i < t.rows; i += 37) {
      const double *row = t.data + 5 * i;
      const double T = row[0], pl = P(1 / row[3], T, k), pv = P(1 / row[4], T, k);
      SCOPED_TRACE(T);
      EXPECT_NEAR(Curve(k, kSatPLiquidOfT, T), pl, 1e-9 * pl);
      EXPECT_NEAR(Curve(k, kSatPVapourOfT, T), pv, 1e-9 * pv);
      EXPECT_GT(pl, pv);  // a glide: bubble above dew
      const double a = Curve(k, kSatMeanAOfT, T), m = Curve(k, kSatMeanBOfT, T);
      EXPECT_NEAR(a / row[3] + m, pl, 1e-6 * pl);
      EXPECT_NEAR(a / row[4] + m, pv, 1e-6 * pv);
    }
  }
}

TEST_F(Saturation, APassMovesADensityByAtMostFivePercent) {
  int k = Make(13, 2);
  const double rhoV = 14.43, rhoL = 1294.8, T = 273.15;
  double p = 0, v = rhoV * 1.3, l = rhoL * 0.99;
  const tpf::RefineOutcome one = tpf::RefineSaturatedState(T, v, l, p, k, 1);
  EXPECT_EQ(one.status, tpf::RefineStatus::Capped);
  EXPECT_EQ(v, 1.3 * rhoV * 0.95);
  // Limited passes do not count: the refinement still ends at the state.
  v = rhoV * 1.3;
  l = rhoL * 0.99;
  const tpf::RefineOutcome all = tpf::RefineSaturatedState(T, v, l, p, k);
  EXPECT_EQ(all.status, tpf::RefineStatus::Converged);
  EXPECT_GE(all.passes, 7);  // 1.3 * 0.95^n reaches 1 after n = 6, then converge
  EXPECT_NEAR(v, rhoV, 0.005);
  EXPECT_NEAR(l, rhoL, 0.05);
}

TEST_F(Saturation, UnusableRowsAreKeptAsTabulatedOrLeftOutAndCounted) {
  int k = Make(13, 2);
  tpf::SaturationTable t = TableOf(k);
  std::vector<double> rows(t.data, t.data + 5 * t.rows);
  const int n = t.rows;
  // Row 10: vapour and liquid swapped (left out). The last row: both
  // densities at the critical density, on which the iteration collapses
  // (kept as tabulated).
  std::swap(rows[5 * 10 + 3], rows[5 * 10 + 4]);
  const double vc = 1 / (t.rho_c * double(B(F(k).first_block).molar_mass));
  rows[5 * (n - 1) + 3] = vc * 0.999;
  rows[5 * (n - 1) + 4] = vc * 1.001;
  tpf::SaturationTable bad = t;
  bad.data = rows.data();
  ClearCaptured();
  tpf::BuildSaturationCurves(k, bad, tpf::kRefinePassCap);
  EXPECT_EQ(Err(),
            "\nWarning: saturation curves of R134A: 2 tabulated states kept unrefined or "
            "left out, 0 not converged in 9999 passes.\n");
  for (int i = 0; i < n; ++i) {
    const double T = rows[5 * i];
    for (TpfSatSpline c : {kSatPLiquidOfT, kSatRhoLiquidOfT, kSatRhoVapourOfT, kSatMeanBOfT})
      ASSERT_TRUE(std::isfinite(Curve(k, c, T))) << i;
  }
  // A pass cap reached is counted too; a good table warns about nothing.
  ClearCaptured();
  tpf::BuildSaturationCurves(k, t, 1);
  EXPECT_NE(Err().find("0 tabulated states kept unrefined or left out, "), std::string::npos);
  ClearCaptured();
  tpf::BuildSaturationCurves(k, t, tpf::kRefinePassCap);
  EXPECT_EQ(Err(), "");
}

TEST_F(Saturation, ABlendsRowWhosePressureFallsIsLeftOut) {
  int k = Make(26, 1);  // R410A, a blend: pressures from its densities
  tpf::SaturationTable t = TableOf(k);
  std::vector<double> rows(t.data, t.data + 5 * t.rows);
  rows[5 * 20 + 4] = rows[5 * 19 + 4] * 2;  // a dew pressure below the one before
  t.data = rows.data();
  ClearCaptured();
  tpf::BuildSaturationCurves(k, t, tpf::kRefinePassCap);
  EXPECT_EQ(Err(),
            "\nWarning: saturation curves of R410A: 1 tabulated states kept unrefined or "
            "left out, 0 not converged in 9999 passes.\n");
  // The dew curve passes between the neighbours, not through the fallen row.
  const double T19 = rows[5 * 19], T20 = rows[5 * 20], T21 = rows[5 * 21];
  const double p19 = P(1 / rows[5 * 19 + 4], T19, k), p21 = P(1 / rows[5 * 21 + 4], T21, k);
  const double p20 = Curve(k, kSatPVapourOfT, T20);
  EXPECT_GT(p20, p19);
  EXPECT_LT(p20, p21);
}

TEST_F(Saturation, ACurveThatCannotBeBuiltEndsTheRun) {
  int k = Make(13, 2);
  tpf::SaturationTable t = TableOf(k);
  t.p_c *= 0.5;  // a closing point below the last rows' pressure
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(tpf::BuildSaturationCurves(k, t, tpf::kRefinePassCap), 1);
  // The curves over the pressures fail, each after the spline registry's
  // own line (the vapour T(P) curve alone cannot fail: rho(P) vapour has
  // the same abscissa).
  const std::string err = Err();
  size_t at = 0;
  for (const char *word : {"T(P) liquid", "T(P) vapor", "rho(P) liquid", "rho(P) vapor"}) {
    const size_t next =
        err.find(std::string("\nUnable to create ") + word + " saturation curve.", at);
    ASSERT_NE(next, std::string::npos) << word;
    at = next + 1;
  }
  EXPECT_EQ(err.find("P(T) liquid"), std::string::npos);
  const std::string fatal = "\nFatal error in tpf_fluidprops_eos_init\nTerminating program.\n";
  EXPECT_EQ(err.substr(err.size() - fatal.size()), fatal);
}
}  // namespace
