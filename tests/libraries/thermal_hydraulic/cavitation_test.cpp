// Aeration and cavitation: the regions of the first model with hand-computed
// values, central differences of the mixture laws and of the fractions'
// derivatives, the second model, gas content and rates, and the refusals of
// gas and vapour data.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::Derivative;
using thtest::ExitCodeOf;
using thtest::FluidTest;

using thtest::Fluid;

using thtest::FirstLine;

// Installs water's vapour-pressure laws: the IF97 expression for pvaph and
// the table file of pvapl.
void InstallWaterVapourLaws(int index) {
  // The two laws are given in different forms: pvaph as the expression text read from its file,
  // pvapl as the path of a table file.
  const std::string high = FirstLine(thtest::DataFile("water_pvaph.expr"));
  const std::string low = thtest::DataFile("water_pvapl.data");
  // A failed ASSERT leaves only this helper, so the calling test would go on with the vapour
  // pressures it had before.
  ASSERT_EQ(thh_set_pvap_laws_(high.c_str(), low.c_str(), &index), 0);
}

// A node on the test's own variables.
struct Point {
  // The node is built on the addresses of the members below, and a clamped pressure is written
  // back to p. A copied Point would hold a node that still refers to the original's variables, so
  // points are built in place.
  thh_node node;
  double p, T, xg, xu;
  // A negative gas or free value passes a null pointer, which leaves the fraction to the fluid.
  // Zero is a real value and is passed on, so 0.0 means no gas rather than the default.
  Point(double pressure, double temperature, int fi, double gas = -1.0, double free = -1.0)
      : p(pressure), T(temperature), xg(gas), xu(free) {
    tfnodeptix_(&node, &p, &T, &fi, gas < 0.0 ? nullptr : &xg, free < 0.0 ? nullptr : &xu);
  }
};

// Each test starts from fluid 1 with the first model (scavtype 2) and a saturation pressure of 4e5
// Pa. Tests of the second model register fluid 2 themselves with scavtype 1.
class CavitationTest : public FluidTest {
 protected:
  void SetUp() override {
    FluidTest::SetUp();
    InitDiscontinuityHandling(GetGlobalSystem());
    thtest::RegisterSynthetic(1, 20.0, 2);
    int one = 1;
    // The tests write this number out, as in (4e5 + pvaph) / 2 for the middle of the release
    // region, and use 5e5 and 6e5 Pa as dissolved states. A change here must be carried through to
    // them.
    double psat = 4e5;
    thh_reset_psat_(&psat, &one);
  }
  // Gas and vapour densities written out from the fluid's data.
  static double GasDensity(const th_fluid *f, double p, double T) {
    // The reference state is 101300 Pa and 0 degC, where the result is rhoair. With gamma 1.4,
    // four times that pressure gives 4^(1/1.4), about 2.69 times the density.
    return f->rhoair * 273.15 / (T + 273.15) * std::pow(p / 101300.0, 1.0 / f->gamma);
  }
  static double VapourDensity(const th_fluid *f, double p, double T) {
    // The same law as for the gas, but referred to pvaph: rhovap is the density at pvaph and 0
    // degC. When the vapour pressures follow the temperature, f->pvaph must already be the value
    // at T.
    return f->rhovap * 273.15 / (T + 273.15) * std::pow(p / f->pvaph, 1.0 / f->gamma);
  }
};

// Checks theta, which goes from 0 at psat to 1 at pvaph, and phi, which goes from 0 at pvaph to 1
// at pvapl. The last case, at half of pvapl, shows that both stay at 1 below their range.
TEST_F(CavitationTest, RatiosAtTheirEndsAndMidpoints) {
  th_fluid *f = Fluid(1);
  for (int option : {1, 2}) {
    f->solubility_opt = option;
    f->solubility = 0.02;
    const double xg = 2e-5;
    Point probe(1e5, 30.0, 1, xg, 0.0);
    // psat is read back from the node instead of being taken as 4e5, because with solubility
    // option 2 it depends on the gas fraction.
    const double psat = tfpsat_(&probe.node);
    const double pvaph = f->pvaph, pvapl = f->pvapl;
    struct Case {
      double p, theta, phi;
    } cases[] = {{psat, 0.0, 0.0},  {(psat + pvaph) / 2, 0.5, 0.0},
                 {pvaph, 1.0, 0.0}, {(pvaph + pvapl) / 2, 1.0, 0.5},
                 {pvapl, 1.0, 1.0}, {pvapl / 2, 1.0, 1.0}};
    for (const Case &c : cases) {
      Point at(c.p, 30.0, 1, xg, 0.0);
      EXPECT_DOUBLE_EQ(tftheta_(&at.node), c.theta) << option << " " << c.p;
      EXPECT_DOUBLE_EQ(tfphivap_(&at.node), c.phi) << option << " " << c.p;
    }
  }
}

TEST_F(CavitationTest, RegionRulesWithHandComputedValues) {
  const th_fluid *f = Fluid(1);
  const double T = 30.0, xg = 3e-4, xu = 1e-4;
  // The liquid's values are passed to the mixture functions as arguments, so round numbers serve
  // here and the mixing rules are tested apart from the liquid's own laws.
  const double rl = 1000.0, Kl = 2e9, mul = 1e-3, cpl = 4000.0, hl = 5e4;
  // Midpoints of the two transition regions, so that theta and phi are exactly 0.5 in the table
  // below.
  const double pRelease = (4e5 + f->pvaph) / 2, pVap = (f->pvaph + f->pvapl) / 2;
  struct Case {
    const char *region;
    double p, theta, phi;
  } cases[] = {{"dissolved", 5e5, 0.0, 0.0},
               {"release", pRelease, 0.5, 0.0},
               {"vaporisation", pVap, 1.0, 0.5},
               {"vapour", 1000.0, 1.0, 1.0}};
  for (int aeropt : {1, 2, 3}) {
    Fluid(1)->aeropt = aeropt;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.region) + " aeropt " + std::to_string(aeropt));
      Point at(c.p, T, 1, xg, xu);
      const double rg = GasDensity(f, c.p, T), rv = VapourDensity(f, c.p, T);
      // Specific volumes: liquid, free gas, vapour.
      double v;
      // With aeropt 3 the free gas is the state xu itself, present even above psat; otherwise it
      // is xg * theta. In the release case that is 1e-4 for aeropt 3 against 3e-4 * 0.5 = 1.5e-4
      // for the others.
      if (aeropt == 3)
        v = (1 - xg) * ((1 - c.phi) / rl + c.phi / rv) + xu / rg;
      else if (c.region[0] == 'd')
        v = (1 - xg) / rl;
      else
        v = (1 - xg) * ((1 - c.phi) / rl + c.phi / rv) + xg * c.theta / rg;
      EXPECT_NEAR(tfrhocavnode_(&at.node, rl), 1.0 / v, 1e-12 / v);
      // Enthalpy and heat capacity mix by mass, whatever the gas option.
      const double hg = f->cpair * (T - f->tref) + f->href, hv = f->href + f->cpvap * (T - f->tref);
      // The gas share here is the whole xg, dissolved or not, so neither theta nor xu enters. Gas
      // and vapour both take the enthalpy href at tref.
      EXPECT_NEAR(tfhcavnode_(&at.node, hl), xg * hg + (1 - xg) * ((1 - c.phi) * hl + c.phi * hv),
                  1e-9);
      EXPECT_NEAR(tfcpcavnode_(&at.node, cpl),
                  xg * f->cpair + (1 - xg) * ((1 - c.phi) * cpl + c.phi * f->cpvap), 1e-9);
    }
  }
  // The loop above leaves aeropt at 3, so it is set back before the checks that follow.
  Fluid(1)->aeropt = 1;
  // Without gas: the liquid's values above pvaph.
  for (double p : {5e5, pRelease}) {
    // At pRelease theta is 0.5, but with no gas to release the liquid's values must come back
    // unchanged.
    Point at(p, T, 1, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(tfrhocavnode_(&at.node, rl), rl);
    EXPECT_DOUBLE_EQ(tfbmcavnode_(&at.node, rl, Kl), Kl);
    EXPECT_DOUBLE_EQ(tfmucavnode_(&at.node, rl, mul), mul);
    EXPECT_EQ(tfvoidcontentnode_(&at.node), 0.0);
  }
  // All vapour: the gas law's bulk modulus, void fraction 1, alpha 1 / TK.
  Point vapour(1000.0, T, 1, xg, xu);
  // For the law rho ~ p^(1/gamma), rho / (drho/dp) is gamma * p, so the liquid's Kl must drop out
  // although it is passed in.
  EXPECT_DOUBLE_EQ(tfbmcavnode_(&vapour.node, rl, Kl), f->gamma * 1000.0);
  EXPECT_EQ(tfvoidcontentnode_(&vapour.node), 1.0);
  EXPECT_DOUBLE_EQ(tfalphacavnode_(&vapour.node, rl, 2e-4), 1.0 / (T + 273.15));
  // Dissolved: no free gas, no void; the gas density is not the gas law's.
  Fluid(1)->aeropt = 2;
  Point dissolved(5e5, T, 1, xg, xu);
  EXPECT_EQ(tfrhogas_(&dissolved.node), 1.0);
  // The node was given xu = 1e-4, but with aeropt 2 the free gas follows theta, which is 0 above
  // psat.
  EXPECT_EQ(tfvoidcontentnode_(&dissolved.node), 0.0);
}

// The mixture's bulk modulus and expansion coefficient against differences
// of its density, with theta and phi following the state (xu held for
// aeropt 3), in every region, for scavtype 2 and 3.
class MixtureDerivatives : public CavitationTest,
                           public ::testing::WithParamInterface<std::tuple<int, int>> {};

// Compares K with rho / (drho/dp) and alpha with -(drho/dT) / rho. The density is evaluated on a
// fresh node for each displaced state, so theta and phi move along with it.
TEST_P(MixtureDerivatives, FollowTheDensity) {
  const auto [scavtype, aeropt] = GetParam();
  th_fluid *f = Fluid(1);
  f->scavtype = scavtype;
  f->aeropt = aeropt;
  if (scavtype == 3) InstallWaterVapourLaws(1);
  const double T = 30.0, xg = 3e-4, xu = 1e-4;
  Point probe(1e5, T, 1, xg, xu);
  // With scavtype 3 the fluid's stored vapour pressures are those of the last evaluated
  // temperature, so this call must come before pvaph and pvapl are read.
  tfrhonode_(&probe.node);  // the vapour pressures at T
  const double pvaph = Fluid(1)->pvaph, pvapl = Fluid(1)->pvapl;
  // One pressure for each region and two for vaporisation, all well inside. The laws have kinks at
  // the region limits, and a central difference across one would match neither side.
  const double pressures[] = {6e5, (4e5 + pvaph) / 2, pvapl + 0.3 * (pvaph - pvapl),
                              pvapl + 0.8 * (pvaph - pvapl), 0.5 * pvapl};
  auto rho = [&](double p, double t) {
    Point at(p, t, 1, xg, xu);
    return tfrhonode_(&at.node);
  };
  for (double p : pressures) {
    SCOPED_TRACE("scavtype " + std::to_string(scavtype) + " aeropt " + std::to_string(aeropt) +
                 " p " + std::to_string(p));
    Point at(p, T, 1, xg, xu);
    const double density = rho(p, T);
    const double drhodp = Derivative([&](double x) { return rho(x, T); }, p, 1e-5 * p);
    const double drhodT = Derivative([&](double x) { return rho(p, x); }, T, 1e-4);
    const double K = tfbmnode_(&at.node);
    EXPECT_NEAR(K, density / drhodp, 1e-6 * std::fabs(K));
    const double alpha = tfalphanode_(&at.node);
    // The absolute term keeps the tolerance from vanishing where alpha itself is very small.
    EXPECT_NEAR(alpha, -drhodT / density, 1e-6 * std::fabs(alpha) + 1e-12);
  }
}

// Two vapour-pressure models times three gas options give six runs of the test, each over the five
// pressures.
INSTANTIATE_TEST_SUITE_P(Models, MixtureDerivatives,
                         ::testing::Combine(::testing::Values(2, 3), ::testing::Values(1, 2, 3)));

TEST_F(CavitationTest, FractionDerivativesByCentralDifferences) {
  th_fluid *f = Fluid(1);
  f->scavtype = 3;
  InstallWaterVapourLaws(1);
  f = Fluid(1);
  f->solubility_opt = 2;
  f->solubility = 0.02;
  f->aeropt = 2;
  const double T = 40.0, xg = 2e-5;
  Point probe(1e5, T, 1, xg, 0.0);
  tfrhonode_(&probe.node);
  const double pvaph = Fluid(1)->pvaph, pvapl = Fluid(1)->pvapl, psat = tfpsat_(&probe.node);
  // The vapour pressures are held by the fluid, not by the node. Without the reset, theta and phi
  // at a displaced temperature would use those of an earlier point, and the temperature
  // differences would miss the motion of pvaph and pvapl.
  auto at = [&](double p, double t, double gas, auto law) {
    Point point(p, t, 1, gas, 0.0);
    int fi = 1;
    thh_reset_pvap_(&point.T, &fi);  // the vapour pressures at this temperature
    return law(&point.node);
  };
  auto theta = [](thh_node *n) { return tftheta_(n); };
  auto phi = [](thh_node *n) { return tfphivap_(n); };
  auto highVapour = [](thh_node *n) {
    tfrhovap_(n);  // re-evaluates the laws at the node temperature
    return n->fluid->pvaph;
  };
  // Points 37 % and 61 % of the way up their regions, far enough from the limits that the
  // displaced states of the differences stay inside.
  const double pr = pvaph + 0.37 * (psat - pvaph), pv = pvapl + 0.61 * (pvaph - pvapl);
  Point release(pr, T, 1, xg, 0.0), vaporising(pv, T, 1, xg, 0.0);
  // The tolerance is scaled by 1 / (psat - pvaph), the mean slope of theta over the region; the
  // check of phi further down does the same with pvaph - pvapl.
  EXPECT_NEAR(tfdthetadp_(&release.node),
              Derivative([&](double x) { return at(x, T, xg, theta); }, pr, 1e-6 * pr),
              1e-7 / (psat - pvaph));
  EXPECT_NEAR(tfdthetadt_(&release.node),
              Derivative([&](double x) { return at(pr, x, xg, theta); }, T, 1e-3), 1e-7);
  // The step of 1e-9 is small against xg = 2e-5. The slope is not zero here because option 2 makes
  // psat move with the gas fraction.
  EXPECT_NEAR(tfdthetadxg_(&release.node),
              Derivative([&](double x) { return at(pr, T, x, theta); }, xg, 1e-9), 1e-4);
  EXPECT_NEAR(tfdphivapdp_(&vaporising.node),
              Derivative([&](double x) { return at(x, T, xg, phi); }, pv, 1e-6 * pv),
              1e-7 / (pvaph - pvapl));
  // The function returns dphi/dT and writes dpvaph/dT through the pointer. A start value of -1
  // would show up if nothing were written.
  double dpvaphdt = -1.0;
  const double dphidT = tfdphivapdt_(&vaporising.node, &dpvaphdt);
  EXPECT_NEAR(dphidT, Derivative([&](double x) { return at(pv, x, xg, phi); }, T, 1e-3), 1e-7);
  EXPECT_NEAR(dpvaphdt, Derivative([&](double x) { return at(pv, x, xg, highVapour); }, T, 1e-3),
              1e-6 * dpvaphdt);
  EXPECT_EQ(tfdpvaphdt(&vaporising.node), dpvaphdt);
  // Option 1 and no gas: theta does not depend on the gas fraction.
  Point none(pr, T, 1, 0.0, 0.0);
  EXPECT_EQ(tfdthetadxg_(&none.node), 0.0);
  Fluid(1)->solubility_opt = 1;
  // The node was built under option 2, so this also shows that the option is read from the fluid
  // at the call.
  EXPECT_EQ(tfdthetadxg_(&release.node), 0.0);
}

// Checks the slopes of the vapour mass fraction in pressure and temperature against differences of
// the fraction written out below.
TEST_F(CavitationTest, SecondModelMassFractionSlopes) {
  thtest::RegisterSynthetic(2, 20.0, 1);
  const th_fluid *f = Fluid(2);
  const double T = 35.0, p = f->pvapl + 0.4 * (f->pvaph - f->pvapl);
  // In this model phi is a share of volume, so it has to be weighted with the densities. With phi
  // 0.5, a vapour density of 0.02 and a liquid density of 1000, the mass fraction is only about
  // 2e-5.
  auto mass = [&](double pp, double tt) {
    Point at(pp, tt, 2);
    const double phi = tfphivap_(&at.node), rv = rbtfrhovapor_(&at.node),
                 rl = tfrholiqonlynode_(&at.node);
    return phi * rv / (phi * rv + (1 - phi) * rl);
  };
  Point at(p, T, 2);
  double dmdp = 0, dmdT = 0;
  rbtfdmassphivap_(&at.node, tfrholiqonlynode_(&at.node), rbtfrhovapor_(&at.node),
                   tfalphaliqonlynode_(&at.node), 1.0 / (T + 273.15), &dmdp, &dmdT);
  EXPECT_NEAR(dmdp, Derivative([&](double x) { return mass(x, T); }, p, 1e-6 * p),
              1e-6 * std::fabs(dmdp));
  EXPECT_NEAR(dmdT, Derivative([&](double x) { return mass(p, x); }, T, 1e-3),
              1e-6 * std::fabs(dmdT));
}

TEST_F(CavitationTest, SecondModelEdgeCases) {
  thtest::RegisterSynthetic(2, 20.0, 1);
  th_fluid *f = Fluid(2);
  // Registration stored the reference density once, through the model.
  EXPECT_EQ(f->init_rhoref, 0);
  const double rhoref = f->rhoref;
  EXPECT_GT(rhoref, 900.0);
  Point first(101300.0, 0.0, 2);
  tfrhonode_(&first.node);
  // An evaluation must leave the stored reference density as it was at registration.
  EXPECT_EQ(Fluid(2)->rhoref, rhoref);
  const double T = 30.0, rl = 1000.0;
  f = Fluid(2);
  f->aeropt = 2;
  // Without gas the liquid-vapour values.
  Point liquid(1e6, T, 2, 0.0, 0.0);
  EXPECT_EQ(rbtfrhocavnode_(&liquid.node, rl), rl);
  EXPECT_EQ(rbtfmucavnode_(&liquid.node, rl, 1e-3), 1e-3);
  EXPECT_EQ(rbtfvoidcontentcavnode_(&liquid.node), 0.0);
  // In the vapour region: void 1, expansion 1 / TK.
  Point vapour(f->pvapl, T, 2, 1e-4, 0.0);
  EXPECT_EQ(rbtfvoidcontentcavnode_(&vapour.node), 1.0);
  EXPECT_EQ(rbtfalphacavnode_(&vapour.node, rl, 2e-4), 1.0 / (T + 273.15));
  // At pvaph the liquid rules: nothing written by the energy terms.
  Point boundary(f->pvaph, T, 2, 1e-4, 0.0);
  // The value -7 marks outputs that were not touched; a function that wrote zeros would fail the
  // checks.
  double o1 = -7, o2 = -7, o3 = -7;
  rbtfaddcav_(&boundary.node, &o1, &o2, &o3);
  EXPECT_EQ(o1, -7.0);
  EXPECT_EQ(o2, -7.0);
  EXPECT_EQ(o3, -7.0);
  // The liquid region's entropy holds the gas term with its pressure part.
  f->aeropt = 2;
  // Both calls get the same liquid entropy of 100, so a difference between them can come only from
  // the gas term.
  Point a(1e6, T, 2, 1e-3, 0.0), b(2e6, T, 2, 1e-3, 0.0);
  EXPECT_NE(rbtfscavnode_(&a.node, 100.0), rbtfscavnode_(&b.node, 100.0));
}

TEST_F(CavitationTest, PressuresAtOrBelowZeroAreClampedAndStayFinite) {
  thtest::RegisterSynthetic(2, 20.0, 1);
  for (int fi : {1, 2}) {
    for (int aeropt : {1, 3}) {
      if (fi == 2 && aeropt == 3) continue;
      Fluid(fi)->aeropt = aeropt;
      for (double start : {-1.0, 0.0}) {
        SCOPED_TRACE("fluid " + std::to_string(fi) + " aeropt " + std::to_string(aeropt) + " p " +
                     std::to_string(start));
        Point at(start, 30.0, fi, 1e-4, 5e-5);
        // The result is dropped on purpose: reading the request clears it, so the 1 expected below
        // comes from the evaluations in between and not from an earlier pass.
        getredstep();
        const bool first = fi == 1;
        const double values[] = {
            first ? tfrhocavnode_(&at.node, 1000.0) : rbtfrhocavnode_(&at.node, 1000.0),
            first ? tfbmcavnode_(&at.node, 1000.0, 2e9) : rbtfbmcavnode_(&at.node, 1000.0, 2e9),
            first ? tfmucavnode_(&at.node, 1000.0, 1e-3) : rbtfmucavnode_(&at.node, 1000.0, 1e-3),
            first ? tflamcavnode_(&at.node, 0.6) : rbtflamcavnode_(&at.node, 0.6),
            first ? tfalphacavnode_(&at.node, 1000.0, 2e-4)
                  : rbtfalphacavnode_(&at.node, 1000.0, 2e-4),
            first ? tfcpcavnode_(&at.node, 4000.0) : rbtfcpcavnode_(&at.node, 4000.0),
            first ? tfhcavnode_(&at.node, 5e4) : rbtfhcavnode_(&at.node, 5e4),
            first ? tfscavnode_(&at.node, 300.0) : rbtfscavnode_(&at.node, 300.0),
            first ? tfvoidcontentnode_(&at.node) : rbtfvoidcontentcavnode_(&at.node)};
        // The clamp reaches the caller's variable: a start at -1 ends at 0. A start at exactly 0
        // asks for a smaller step too.
        EXPECT_EQ(at.p, 0.0);
        EXPECT_EQ(getredstep(), 1);  // a smaller step was asked for
        for (double value : values) EXPECT_TRUE(std::isfinite(value)) << value;
      }
    }
  }
}

TEST_F(CavitationTest, PointHookFluidsHaveNoGasNorVapour) {
  // Only the density hook is given. Such a fluid has no gas or vapour data, so even at 1e4 Pa with
  // gas passed in, both fractions must stay 0.
  thhpuserd2_(
      2, [](double *, double *, int *, int *) { return 900.0; }, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr);
  Point at(1e4, 20.0, 2, 1e-3, 1e-4);
  EXPECT_EQ(tftheta_(&at.node), 0.0);
  EXPECT_EQ(tfphivap_(&at.node), 0.0);
  EXPECT_EQ(Fluid(2)->pvaph, 0.0);
  EXPECT_EQ(Fluid(2)->pvapl, 0.0);
  double out = -1.0;
  EXPECT_EQ(tfdphivapdt_(&at.node, &out), 0.0);
  EXPECT_EQ(out, 0.0);  // always written
}

TEST_F(CavitationTest, HeatCapacityWithVapourLawsMayBeNegativeWithoutAnError) {
  th_fluid *f = Fluid(1);
  f->scavtype = 3;
  InstallWaterVapourLaws(1);
  Point probe(1e5, 60.0, 1, 1e-4, 0.0);
  tfrhonode_(&probe.node);
  const double pvaph = Fluid(1)->pvaph, pvapl = Fluid(1)->pvapl;
  // Halfway through the vaporisation region, where phi is 0.5 and the liquid still has half the
  // weight.
  Point at((pvaph + pvapl) / 2, 60.0, 1, 1e-4, 0.0);
  // Drops earlier output so that the check on Err() sees only what the heat capacity call prints.
  ClearCaptured();
  // The absurd liquid value forces the sign: its share alone is about -5e8, far beyond what the
  // other terms can offset.
  const double cp = tfcpcavnode_(&at.node, -1e9);
  EXPECT_LT(cp, 0.0);
  EXPECT_EQ(Err(), "");
}

TEST_F(CavitationTest, GasContentRates) {
  th_fluid *f = Fluid(1);
  f->aeropt = 3;
  f->aeratau = 0.01;
  f->disstau = 0.5;
  const double T = 30.0, xg = 3e-4;
  const double p = (4e5 + f->pvaph) / 2;
  Point probe(p, T, 1, xg, 0.0);
  // The equilibrium content is read back from the model, so the cases below are set by their
  // distance from it.
  const double xueq = tfxueq_(&probe.node);
  // The rate is (xueq - xu) / tau, with aeratau below equilibrium and disstau above: 1e-5 / 0.01 =
  // 1e-3 and -2e-5 / 0.5 = -4e-5.
  struct Case {
    double xu, rate;
  } cases[] = {{xueq, 0.0}, {xueq - 1e-5, 1e-5 / 0.01}, {xueq + 2e-5, -2e-5 / 0.5}};
  for (const Case &c : cases) {
    Point at(p, T, 1, xg, c.xu);
    EXPECT_NEAR(tfdxunode_(&at.node), c.rate, 1e-12) << c.xu;
  }
  // Expressions of p [bar], psat [bar], xu, xueq, T.
  int one = 1, option = 2;
  // Option 2 selects the expressions: the first is used when xu is below xueq, the second when it
  // is above.
  ASSERT_EQ(tfsetdynaeradiss_(&option, "(xueq - xu) * p", "(xueq - xu) / psat", &one), 0);
  Point above(p, T, 1, xg, xueq - 1e-5);
  EXPECT_NEAR(tfdxunode_(&above.node), 1e-5 * p / 1e5, 1e-15);
  Point below(p, T, 1, xg, xueq + 1e-5);
  // The expressions see pressures in bar, so the psat of 4e5 Pa enters as 4.
  EXPECT_NEAR(tfdxunode_(&below.node), -1e-5 / 4.0, 1e-15);
  // Temporary nodes are of kind 2: no density or enthalpy change by rates.
  EXPECT_EQ(tfdrhodx_(&above.node), 0.0);
  EXPECT_EQ(tfdhdx_(&above.node), 0.0);
}

TEST_F(CavitationTest, AFailingDynamicsExpressionIsReported) {
  th_fluid *f = Fluid(1);
  f->aeropt = 3;
  int one = 1, option = 2;
  // The product 1e200 * 1e200 overflows to infinity, so the law parses and is accepted here but
  // fails when it is evaluated.
  ASSERT_EQ(tfsetdynaeradiss_(&option, "1", "1e200 * 1e200 * xu", &one), 0);
  // More undissolved gas than at equilibrium: the dissolution law.
  Point at(1e5, 30.0, 1, 3e-4, 2.99e-4);
  // Guards the set-up: below equilibrium the aeration law "1" would be used and nothing would
  // fail.
  ASSERT_LT(tfxueq_(&at.node), 2.99e-4);
  EXPECT_EQ(ExitCodeOf([&] { tfdxunode_(&at.node); }), 1);
  EXPECT_NE(Err().find("dissolution dynamics expression '1e200 * 1e200 * xu' of "
                       "thermal-hydraulic fluid # 1 gives no value"),
            std::string::npos);
}

TEST_F(FluidTest, GasAndVapourDataAreChecked) {
  tfsetuserd_(1);
  int one = 1, aeropt = 1;
  double tau = 0.01;
  // Each row spoils one value of an otherwise accepted set, so a refusal points to that value. The
  // rows also spread over scavtype 1, 2 and 3.
  struct Case {
    const char *what;
    double xair, gamma, pvaph, pvapl, mvap, rhoair;
    int scavtype;
  } cases[] = {
      {"gamma", 2.0, 0.9, 3000, 2000, 18, 1.2, 2},
      {"gamma 1", 2.0, 1.0, 3000, 2000, 18, 1.2, 2},
      {"rhoair", 2.0, 1.4, 3000, 2000, 18, 0.0, 3},
      {"mvap", 2.0, 1.4, 3000, 2000, 0.0, 1.2, 1},
      {"pvapl", 2.0, 1.4, 3000, -1, 18, 1.2, 2},
      {"pvapl = pvaph", 2.0, 1.4, 3000, 3000, 18, 1.2, 2},
      {"pvaph > psat", 2.0, 1.4, 3e8, 2000, 18, 1.2, 2},
      {"xair", 100.0, 1.4, 3000, 2000, 18, 1.2, 2},
  };
  // The case is copied because the function takes its arguments through non-const pointers.
  for (Case c : cases) {
    double muair = 1.8e-5, muvap = 1e-5, cpair = 1000, cpvap = 1900, la = 0.026, lv = 0.018;
    ClearCaptured();
    EXPECT_EQ(initializeCavitationAerationModel_(
                  &c.scavtype, &c.xair, &c.gamma, &muair, &c.pvaph, &c.pvapl, &muvap, &c.mvap,
                  &c.rhoair, &cpair, &cpvap, &la, &lv, "", "", &aeropt, &tau, &tau, &one),
              2)
        << c.what;
    EXPECT_NE(Err().find("gas and vapour data of thermal-hydraulic fluid # 1 are refused"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(Fluid(1)->scavtype, 0) << c.what;  // nothing stored
  }
  // Without a cavitation model the data are not used and not checked.
  double xair = 2, gamma = 0.5, muair = 1.8e-5, pvaph = 0, pvapl = 0, muvap = 1e-5, mvap = 0,
         rhoair = 0, cpair = 1000, cpvap = 1900, la = 0.026, lv = 0.018;
  // This set has gamma 0.5 and zero for the vapour pressures, mvap and rhoair, which the cases
  // above refuse; with scavtype 0 the call must still return 0.
  int none = 0;
  EXPECT_EQ(initializeCavitationAerationModel_(&none, &xair, &gamma, &muair, &pvaph, &pvapl, &muvap,
                                               &mvap, &rhoair, &cpair, &cpvap, &la, &lv, "", "",
                                               &aeropt, &tau, &tau, &one),
            0);
  // The one-call registration and the user fluid's data end the run.
  std::array<double, 71> d = thtest::SyntheticVector();
  // Element 66 is rhoair, refused here as in the table above, but this entry point ends the run
  // instead of returning a code.
  d[66] = 0.0;
  EXPECT_EQ(ExitCodeOf([&] { RegisterThFluidProp_(d.data(), "x", 2, 2); }), 1);
  EXPECT_EQ(ExitCodeOf([] {
              // The vapour pressures are equal, 3000 and 3000, which is the one fault in this set.
              thh_usercav data = {1, 2, 20.0, 3000.0, 3000.0, 18.0, 1.8e-5, 1e-5, 2.0, 1.4, 1.2};
              thhpusercav_(data);
            }),
            1);
}

TEST_F(FluidTest, UserFluidGasDataStoreTheReferenceDensity) {
  // A fluid of hooks with the first model: no model stores rhoref itself.
  thhpuserd2_(
      1, [](double *, double *, int *, int *) { return 950.0; }, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr);
  thh_usercav data = {1, 2, 20.0, 3000.0, 2000.0, 18.0, 1.8e-5, 1e-5, 2.0, 1.4, 1.2};
  const th_fluid *f = thhpusercav_(data);
  // The density hook returns 950 at any state, so the stored reference must be exactly that.
  EXPECT_EQ(f->rhoref, 950.0);
  EXPECT_EQ(f->init_rhoref, 0);
  // Turns the 2 % of air by volume into a mass fraction: 0.024 / (0.024 + 931), about 2.58e-5.
  EXPECT_NEAR(f->xmair, 0.02 * 1.2 / (0.02 * 1.2 + 0.98 * 950.0), 1e-18);
  // With the second model the model stores it from its liquid-vapour density.
  thtest::RegisterSynthetic(2, 20.0, 0);
  // The same data are used again with only the fluid index and the model changed.
  data.index = 2;
  data.scavtype = 1;
  f = thhpusercav_(data);
  EXPECT_EQ(f->init_rhoref, 0);
  int two = 2;
  // The reference state is 101300 Pa and 0 degC, far above pvaph, so the liquid-vapour density
  // there is that of the liquid alone.
  double p = 101300.0, T = 0.0;
  EXPECT_NEAR(f->rhoref, tfrholiqonlypti_(&p, &T, &two), 1e-9);
}

}  // namespace
