// Isentropic-temperature, gamma and pressure-density splines.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/tables/cubic_spline.h"
#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::ExitCodeOf;
using thtest::FluidTest;

using thtest::Fluid;

std::vector<double> Linear(double from, double to, int count) {
  std::vector<double> axis;
  for (int i = 0; i < count; ++i) axis.push_back(from + (to - from) / (count - 1) * i);
  return axis;
}

double Entropy(double p, double T, int fi, double xg = -1.0, double xu = -1.0) {
  thh_node node;
  tfnodeptix_(&node, &p, &T, &fi, xg < 0 ? nullptr : &xg, xu < 0 ? nullptr : &xu);
  return tfsnode_(&node);
}

// A table node of kind 1 on the test's variables.
struct TableNode {
  double p, T, xg, xu, id = -1.0;
  int fi, status = 0;
  TableNode(double pressure, double temperature, int fluid, double gas = 0.0, double free = 0.0)
      : p(pressure), T(temperature), xg(gas), xu(free), fi(fluid) {
    int expected = -1, xuinit = 2;
    tfregisternode2_(&p, &T, &xg, &xu, &fi, 1, &id, &expected, &xuinit, &status, "TEST", 1);
  }
  thh_node *Node() { return tfgetnode_(&id); }
};

TEST_F(FluidTest, EveryCellOfTheFluidTableLiesOnItsIsentrope) {
  thtest::RegisterSynthetic(1);
  int one = 1;
  ASSERT_EQ(tfcreate_isentropic_temp_(&one), 0);
  const th_fluid *f = Fluid(1);
  const std::vector<double> pressures = Linear(f->pvaph + 1.0, f->pmax - 1.0, 20);
  const std::vector<double> temperatures = Linear(f->tmin + 0.01, f->tmax - 0.01, 20);
  double worst = 0.0;
  for (double Tk : temperatures)
    for (double pj : pressures) {
      const double target = Entropy(pj, Tk, 1);
      for (double pi : pressures) {
        double end = pi, start = pj, T = Tk;
        const double Tend = tftspti_(&end, &start, &T, &one);
        if (pi == pj) {
          EXPECT_NEAR(Tend, Tk, 1e-9);
        }
        worst = std::max(worst, std::fabs(Entropy(pi, Tend, 1) - target));
      }
    }
  EXPECT_LT(worst, 1e-7);  // J/kg/K: the root finder's tolerance
  // Compression heats the liquid here.
  double end = f->pmax - 1.0, start = f->pvaph + 1.0, T = 40.0;
  EXPECT_GT(tftspti_(&end, &start, &T, &one), 40.0);
}

TEST_F(FluidTest, WaterEndTemperaturesWithinTheDataSetsError) {
  ASSERT_TRUE(thtest::RegisterWater());
  const double stated =
      thtest::StatedErrors(thtest::DataFile("water_characteristic.data")).at("Tend");
  int one = 1;
  for (const thtest::ReferenceRow &r : thtest::ReadReference()) {
    if (r.p > 5e7) continue;
    SCOPED_TRACE("T " + std::to_string(r.T) + " p " + std::to_string(r.p));
    // A node starting at (1e5 Pa, T): its table has the start as a knot.
    TableNode node(1e5, r.T, 1);
    ASSERT_EQ(node.status, 0);
    node.p = r.p;
    EXPECT_LE(std::fabs(tftsnode_(node.Node()) - r.Tend), stated * (1 + 1e-6) + 1e-4);
    // The fluid table interpolates in the start pressure too.
    double end = r.p, start = 1e5, T = r.T;
    EXPECT_LE(std::fabs(tftspti_(&end, &start, &T, &one) - r.Tend), stated + 2e-3);
  }
}

// A cell or an interpolated value stands for T_end when the entropy at the
// end pressure crosses the start's between T_end - 0.1 K and T_end + 0.1 K.
bool OnTheIsentrope(double pEnd, double TEnd, double pStart, double TStart) {
  const double target = Entropy(pStart, TStart, 1);
  const double below = Entropy(pEnd, TEnd - 0.1, 1) - target;
  const double above = Entropy(pEnd, TEnd + 0.1, 1) - target;
  return (below <= 0.0 && above >= 0.0) || (below >= 0.0 && above <= 0.0);
}

TEST_F(FluidTest, CavitatingWaterTablesHoldTheIsentropicTemperatureAtAndBetweenNodes) {
  // The water data set as a cavitating fluid: its vapour pressures fixed,
  // following the temperature by the shipped laws, and by exponential laws.
  const std::string shippedHigh = thtest::FirstLine(thtest::DataFile("water_pvaph.expr"));
  const std::string shippedLow = thtest::DataFile("water_pvapl.data");
  struct Case {
    int scavtype;
    const char *high, *low;
  } cases[] = {{2, nullptr, nullptr},
               {3, shippedHigh.c_str(), shippedLow.c_str()},
               {3, "0.0061 * exp(0.0625 * T)", "0.003 * exp(0.0625 * T)"}};
  int one = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.high ? std::string(c.high).substr(0, 30) : "fixed vapour pressures");
    TvkCallAtEnd(0);
    ASSERT_TRUE(thtest::RegisterWater(c.scavtype));
    if (c.high) ASSERT_EQ(thh_set_pvap_laws_(c.high, c.low, &one), 0);
    ClearCaptured();
    int result = -1;
    ASSERT_EQ(ExitCodeOf([&] { result = tfcreate_isentropic_temp_(&one); }), -1) << Err();
    ASSERT_EQ(result, 0);
    const std::string warnings = Err();
    // The grid: tmin + 0.01 to tmax - 0.01 degC; from the highest high
    // vapour pressure of the temperatures searched (those and 10 K beyond
    // the range; these laws rise with the temperature) + 1 Pa to pmax - 1 Pa.
    const th_fluid *f = Fluid(1);
    const std::vector<double> T = Linear(f->tmin + 0.01, f->tmax - 0.01, 20);
    const double lo = f->tmin - 10.0, hi = f->tmax + 10.0;
    double pvaph = f->pvaph;
    for (double t : {T.front(), T.back(), lo, hi}) {
      thh_reset_pvap_(&t, &one);
      pvaph = std::max(pvaph, Fluid(1)->pvaph);
    }
    const std::vector<double> p = Linear(pvaph + 1.0, f->pmax - 1.0, 20);
    auto table = [&](double end, double start, double temperature) {
      return tftspti_(&end, &start, &temperature, &one);
    };
    int clamped = 0;
    for (double Tk : T)
      for (double pj : p)
        for (double pi : p) {
          const double Tend = table(pi, pj, Tk);
          if (OnTheIsentrope(pi, Tend, pj, Tk)) continue;
          // No temperature of the start's entropy in [lo, hi]: the end of it.
          const double target = Entropy(pj, Tk, 1);
          EXPECT_GT((Entropy(pi, lo, 1) - target) * (Entropy(pi, hi, 1) - target), 0.0)
              << pi << " " << pj << " " << Tk << ": " << Tend;
          EXPECT_TRUE(std::fabs(Tend - lo) < 1e-6 || std::fabs(Tend - hi) < 1e-6) << Tend;
          ++clamped;
        }
    if (clamped > 0) {
      EXPECT_NE(warnings.find(std::to_string(clamped) + " cells have no temperature"),
                std::string::npos)
          << warnings;
    }
    // Between the nodes.
    for (size_t k = 0; k + 1 < T.size(); ++k)
      for (size_t j = 0; j + 1 < p.size(); ++j)
        for (size_t i = 0; i + 1 < p.size(); ++i) {
          const double Tk = (T[k] + T[k + 1]) / 2, pj = (p[j] + p[j + 1]) / 2,
                       pi = (p[i] + p[i + 1]) / 2;
          EXPECT_TRUE(OnTheIsentrope(pi, table(pi, pj, Tk), pj, Tk))
              << pi << " " << pj << " " << Tk;
        }
    // A liquid start below the grid (extrapolated in the start pressure).
    EXPECT_TRUE(OnTheIsentrope(1e6, table(1e6, 3000.0, 20.0), 3000.0, 20.0))
        << table(1e6, 3000.0, 20.0);
  }
}

TEST_F(FluidTest, NodeTablesLieOnTheIsentropeOfEachGasContent) {
  thtest::RegisterSynthetic(1, 20.0, 2);
  int one = 1;
  double psat = 4e5, pref = 101300.0, tref = 20.0, zero = 0.0;
  thh_reset_psat_(&psat, &one);
  setReferenceState_(&pref, &tref, &zero, &zero, &one);
  const th_fluid *f = Fluid(1);
  // The knots above the high vapour pressure: geometric up to pmax - 1.
  std::vector<double> knots;
  for (int m = 0; m < 20; ++m)
    knots.push_back(f->pvaph * std::pow((f->pmax - 1.0) / f->pvaph, m / 19.0));
  struct Case {
    int aeropt;
    double xg, share;
  } cases[] = {
      {1, -1, -1},     {2, 0.001 / 9 * 3, -1}, {3, 0.001 / 9 * 4, 0.25}, {3, 0.001 / 9 * 7, 0.75},
      {3, 0.001, 1.0}, {3, 0.0, 0.5}};
  for (const Case &c : cases) {
    Fluid(1)->aeropt = c.aeropt;
    const double xg = c.aeropt == 1 ? Fluid(1)->xmair : c.xg;
    const double start = 2.345e6;  // between two knots: becomes one
    TableNode node(start, 35.0, 1, xg, c.share > 0 ? c.share * xg : 0.0);
    ASSERT_EQ(node.status, 0);
    const double xu = c.aeropt == 3 ? std::max(c.share, 0.0) * xg : *node.Node()->xu;
    const double target = Entropy(start, 35.0, 1, xg, xu);
    EXPECT_NEAR(tftsnode_(node.Node()), 35.0, 1e-9);
    // The first knot at or above the start pressure is replaced by it.
    const double replaced = *std::lower_bound(knots.begin(), knots.end(), start);
    for (double p : knots) {
      if (p == replaced) continue;
      SCOPED_TRACE("aeropt " + std::to_string(c.aeropt) + " xg " + std::to_string(xg) + " p " +
                   std::to_string(p));
      node.p = p;
      EXPECT_NEAR(Entropy(p, tftsnode_(node.Node()), 1, xg, xu), target, 1e-6);
    }
  }
}

TEST_F(FluidTest, NodeTableEdgeCases) {
  thtest::RegisterSynthetic(1);
  // Constant gas content: the table ignores the gas fractions.
  TableNode node(2.2e6, 30.0, 1);
  node.p = 1.7e7;
  const double T = tftsnode_(node.Node());
  node.Node()->xg = &node.xg;
  node.xg = 0.5;
  EXPECT_EQ(tftsnode_(node.Node()), T);
  // A start above the grid: every cell integrates downwards.
  TableNode high(3e7, 30.0, 1);
  high.p = 1e6;
  EXPECT_NEAR(Entropy(1e6, tftsnode_(high.Node()), 1), Entropy(3e7, 30.0, 1), 0.05);
  // The builder's target never points at the fluid's or the node's data.
  th_fluid *f = Fluid(1);
  f->inittemp = 1;
  f->ambt = 27.0;
  f->pref = 1.3e6;
  TableNode global(5e6, 60.0, 1);
  EXPECT_EQ(Fluid(1)->ambt, 27.0);
  EXPECT_EQ(Fluid(1)->pref, 1.3e6);
  EXPECT_EQ(global.p, 5e6);
  EXPECT_EQ(global.T, 60.0);
  // The global start state: (pref, ambt).
  global.p = 1.3e6;
  EXPECT_NEAR(tftsnode_(global.Node()), 27.0, 1e-9);
}

TEST_F(FluidTest, TablesOfUserFluidsAndRefusedAxes) {
  // Hooks of a node give a table; with an entropy that does not change with
  // the temperature the refinement finds no root: one warning names the
  // cells.
  thhpuserdnode_(
      1, [](thh_node *) { return 1000.0; }, nullptr, [](thh_node *) { return 4000.0; }, nullptr,
      nullptr, [](thh_node *) { return 2e-4; }, nullptr, [](thh_node *n) { return *n->p * 1e-6; },
      nullptr, nullptr, nullptr);
  ClearCaptured();
  TableNode node(2e5, 20.0, 1);
  EXPECT_EQ(node.status, 0);
  EXPECT_NE(Err().find("have no temperature of their start's entropy"), std::string::npos);
  EXPECT_EQ(Err().find("have no temperature of their start's entropy"),
            Err().rfind("have no temperature of their start's entropy"));
  // A fluid of point hooks gets no table; asking for its isentropic
  // temperature is an error.
  thhpuserd2_(
      2, [](double *, double *, int *, int *) { return 900.0; }, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr);
  TableNode hooked(2e5, 20.0, 2);
  EXPECT_EQ(hooked.Node()->isentropic_temp_ind, -1);
  EXPECT_EQ(ExitCodeOf([&] { tftsnode_(hooked.Node()); }), 1);
  EXPECT_NE(Err().find("has no isentropic temperature table"), std::string::npos);
  // Axes that are not strictly increasing are refused before any spline.
  thtest::RegisterSynthetic(3);
  Fluid(3)->pmax = Fluid(3)->pvaph + 1.5;
  int three = 3;
  ClearCaptured();
  EXPECT_EQ(tfcreate_isentropic_temp_(&three), 2);
  EXPECT_NE(Err().find("not finite and strictly increasing"), std::string::npos);
  EXPECT_EQ(tfcreate_gamma_spline_(&three), 2);
}

TEST_F(FluidTest, TheFluidTableIsBuiltOnFirstUse) {
  thtest::RegisterSynthetic(1);
  th_fluid *f = Fluid(1);
  f->thh_mode = 2;
  f->inittemp = 1;
  f->ambt = 25.0;
  f->pref = 1e6;
  EXPECT_EQ(f->isentropic_temp_ind, -1);
  int one = 1;
  double p = 2e7, T = -1.0, p0 = 0.0, T0 = 0.0;
  tfmanagetemp_(&p, &T, &p0, &T0, &one);
  EXPECT_GE(Fluid(1)->isentropic_temp_ind, 0);
  EXPECT_NEAR(Entropy(2e7, T, 1), Entropy(1e6, 25.0, 1), 0.05);
}

TEST_F(FluidTest, GammaSplineEqualsTheDirectRatioAtItsKnots) {
  thtest::RegisterSynthetic(1);
  int one = 1;
  set_no_test(1);
  ASSERT_EQ(tfcreate_gamma_spline_(&one), 0);
  EXPECT_EQ(get_no_test(), 1);  // restored, not cleared
  set_no_test(0);
  const th_fluid *f = Fluid(1);
  ASSERT_GE(f->gamma_ind, 0);
  const std::vector<double> pressures = Linear(10000.0, f->pmax - 1.0, 50);
  const std::vector<double> temperatures = Linear(f->tmin + 0.01, f->tmax - 0.01, 50);
  for (size_t i = 0; i < 50; i += 7)
    for (size_t j = 0; j < 50; j += 7) {
      thh_node node;
      double p = pressures[i], T = temperatures[j], xg = f->xmair, xu = 0.0;
      tfnodeptix_(&node, &p, &T, &one, &xg, &xu);
      double K = tfbmnode_(&node);
      const double gamma = tfcompgamma_(&node, &K);
      EXPECT_NEAR(tfgammasplnode_(&node), gamma, 1e-12 * gamma) << p << " " << T;
      EXPECT_NEAR(tfbmsnode_(&node), gamma * K, 1e-12 * gamma * K);
    }
  // Gas transport: no spline.
  Fluid(1)->aeropt = 2;
  EXPECT_EQ(tfcreate_gamma_spline_(&one), 0);
  EXPECT_EQ(Fluid(1)->gamma_ind, -1);
  // With cavitation the axis crowds at the vapour pressure and psat.
  thtest::RegisterSynthetic(2, 20.0, 2);
  int two = 2;
  double psat = 4e5;
  thh_reset_psat_(&psat, &two);
  ASSERT_EQ(tfcreate_gamma_spline_(&two), 0);
  for (double p : {Fluid(2)->pvaph, 4e5, Fluid(2)->pmax - 1.0}) {
    thh_node node;
    double pp = p, T = Fluid(2)->tmin + 0.01, xg = Fluid(2)->xmair, xu = 0.0;
    tfnodeptix_(&node, &pp, &T, &two, &xg, &xu);
    double K = tfbmnode_(&node);
    EXPECT_NEAR(tfgammasplnode_(&node), tfcompgamma_(&node, &K), 1e-12) << p;
  }
}

TEST_F(FluidTest, PressureAgainstDensity) {
  thtest::RegisterSynthetic(1);
  th_fluid *f = Fluid(1);
  f->thh_mode = 3;
  f->inittemp = 2;
  int one = 1;
  double p = 1e6, T = 40.0;
  const int handle = tf_create_iso_patrho_(&p, &T, &one);
  ASSERT_GE(handle, 0);
  for (double pressure : {5e3, 1.23e5, 7.7e6, 3.3e7, 2.1e8, 4.4e8}) {
    double pp = pressure, TT = 40.0;
    double rho = tfrhopti_(&pp, &TT, &one);
    int h = handle;
    EXPECT_NEAR(getspl_(&h, &rho), pressure, 1e-6 * pressure);
  }
  // A density that falls beyond 2e8 Pa: the spline ends there.
  f = Fluid(1);
  f->vsp3 = 3.5e-27 * f->vs0;
  const int falling = tf_create_iso_patrho_(&p, &T, &one);
  ASSERT_GE(falling, 0);
  double pp = 5e7, TT = 40.0;
  double rho = tfrhopti_(&pp, &TT, &one);
  int h = falling;
  EXPECT_NEAR(getspl_(&h, &rho), 5e7, 1e-6 * 5e7);
  // Decreasing from the start: fewer than three points, the run ends.
  f = Fluid(1);
  f->vsp = -f->vsp;
  EXPECT_EQ(ExitCodeOf([&] { tf_create_iso_patrho_(&p, &T, &one); }), 1);
  EXPECT_NE(Err().find("Error while creating spline rho = f(p)"), std::string::npos);
  // Not in full energy balance mode.
  Fluid(1)->thh_mode = 1;
  EXPECT_EQ(ExitCodeOf([&] { tf_create_iso_patrho_(&p, &T, &one); }), 1);
  EXPECT_NE(Err().find("Impossible to create a spline p = f(rho) in full energy balance mode"),
            std::string::npos);
}

}  // namespace
