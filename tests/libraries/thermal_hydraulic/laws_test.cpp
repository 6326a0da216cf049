// Liquid property laws: thermodynamic identities by central differences of
// the library's own functions on synthetic coefficient sets (polynomial
// degrees 2 and 20, Bode laws 1 and 2 with both heat-capacity forms, equal
// and differing definition points), hook order, refusals and edge cases.
#include <functional>
#include <string>
#include <vector>

#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::Derivative;
using thtest::ExitCodeOf;
using thtest::FluidTest;

using thtest::Fluid;

// Checks the property functions of a fluid by calling them with pressure in Pa, temperature in
// degC and a fluid index. The parameterised identities run over a table of fluids, each registered
// as fluid 1 by its own callback; the other tests change a record through Fluid() or replace laws
// by expressions, tables and hooks, then read the laws again through At() or directly.
// Registration has to come before evaluation. Errors that end the run are caught as exit codes,
// and the captured text is cleared where a later check must see new messages alone.
struct FluidSetup {
  const char *name;
  std::function<void()> registerFluid;
  double p0c;  // pressure at which cp is the base heat capacity
  double cpTolerance;
};

// The laws take pointers, so p and T are passed as local copies, and the index is fixed at 1.
// Tests on another fluid index have to call the law directly.
double At(double (*law)(double *, double *, int *), double p, double T) {
  int fi = 1;
  return law(&p, &T, &fi);
}

// Each row pairs a registration with the pressure at which that registration defines cp: 2e5 Pa
// for the plain sets, 1.5e6 Pa where the point is moved. A row with the wrong p0c would fail the
// cp checks at the end of LawIdentities.
std::vector<FluidSetup> Setups() {
  // Registers the set, then gives the heat capacity a definition point of its own at 1.5e6 Pa and
  // 30 degC, so that the reference of cp and that of the specific volume no longer coincide.
  auto differing = [](thtest::BodeSet set) {
    thtest::RegisterBode(1, set);
    double point[2] = {1.5e6, 30.0};
    int one = 1;
    registerDefinitionPointCporcs_(point, &one);
  };
  return {
      {"degree 20", [] { thtest::RegisterSynthetic(1, 20.0); }, 2e5, 1e-9},
      {"degree 2", [] { thtest::RegisterSynthetic(1, 2.0); }, 2e5, 1e-9},
      {"Bode 1", [] { thtest::RegisterBode(1, thtest::BodeLaw1()); }, 2e5, 1e-9},
      {"Bode 2 cp", [] { thtest::RegisterBode(1, thtest::BodeLaw2(1)); }, 2e5, 1e-9},
      // h and s integrate the heat capacity from the speed of sound by
      // Simpson's rule on three points over [t0cporcs, T]: their slopes give
      // cp to about 5e-4 here.
      {"Bode 2 sound", [] { thtest::RegisterBode(1, thtest::BodeLaw2(0)); }, 2e5, 1e-3},
      {"Bode 1 differing", [=] { differing(thtest::BodeLaw1()); }, 1.5e6, 1e-9},
      {"Bode 2 cp differing", [=] { differing(thtest::BodeLaw2(1)); }, 1.5e6, 1e-9},
      {"Bode 2 sound differing", [=] { differing(thtest::BodeLaw2(0)); }, 1.5e6, 1e-3},
  };
}

// The parameter is an index into Setups(), not the setup itself: each case builds the table again
// and runs its callback inside the test body, once the fixture exists.
class LawIdentities : public FluidTest, public ::testing::WithParamInterface<int> {};

// The specific volume is the common root: its slopes in p and T are taken by central differences,
// and the bulk modulus, expansion coefficient, enthalpy, entropy and gamma must all agree with
// them. A change to one law that is not carried over to the others breaks at least one relation.
TEST_P(LawIdentities, HoldForTheLibrarysOwnFunctions) {
  const FluidSetup setup = Setups()[size_t(GetParam())];
  setup.registerFluid();
  // The relations below are those of a single phase, so the fluid must have neither gas nor vapour
  // in it.
  ASSERT_EQ(Fluid(1)->scavtype, 0);
  const double points[][2] = {{2e5, 30.0}, {1e7, 60.0}, {2.5e7, 15.0}, {5e5, 85.0}};
  // The pressure step is a twentieth of the smallest pressure in the list, 2e5 Pa, so the
  // differences stay at positive pressures.
  const double hp = 1e4, hT = 1e-3;
  for (const auto &point : points) {
    // The laws take degC; kelvin enters only where the temperature itself is a factor in a
    // relation.
    const double p = point[0], T = point[1], TK = T + 273.15;
    SCOPED_TRACE(std::string(setup.name) + " at p = " + std::to_string(p) +
                 ", T = " + std::to_string(T));
    auto v = [&](double pp, double TT) { return At(tfvspti_, pp, TT); };
    const double vol = v(p, T);
    const double dvdp = Derivative([&](double x) { return v(x, T); }, p, hp);
    const double dvdT = Derivative([&](double x) { return v(p, x); }, T, hT);
    const double KT = At(tfbm2pti_, p, T), alpha = At(tfalphapti_, p, T);
    // Isothermal bulk modulus: K_T = -v / (dv/dp) at constant temperature.
    EXPECT_NEAR(KT, -vol / dvdp, 1e-7 * KT);
    EXPECT_EQ(At(tfbmliqonlypti_, p, T), KT);
    EXPECT_NEAR(alpha, dvdT / vol, 1e-7 * std::fabs(alpha));
    const double dhdp = Derivative([&](double x) { return At(tfhpti_, x, T); }, p, hp);
    // At constant temperature dh/dp = v - T dv/dT, with T in kelvin. The tolerance is scaled by v,
    // the leading term.
    EXPECT_NEAR(dhdp, vol - TK * dvdT, 1e-7 * vol);
    const double dsdp = Derivative([&](double x) { return At(tfspti_, x, T); }, p, hp);
    // The Maxwell relation ds/dp = -dv/dT ties the entropy to the same volume law.
    EXPECT_NEAR(dsdp, -dvdT, 1e-6 * std::fabs(dvdT));
    // cp, alpha and K_T by differences give the library's gamma.
    const double cp = At(tfcppti_, p, T);
    // The term subtracted is cp - cv = T v alpha^2 K_T. With round figures cp = 4180, T = 303.15
    // K, v = 1e-3, alpha = 3e-4 and K_T = 2.2e9 it is 60, and gamma = 4180 / 4120 = 1.0146.
    const double gamma = cp / (cp - TK * vol * (dvdT / vol) * (dvdT / vol) * (-vol / dvdp));
    EXPECT_NEAR(At(tfgammapti_, p, T), gamma, 1e-7 * gamma);
    EXPECT_NEAR(At(tfbmspti_, p, T), gamma * KT, 1e-7 * gamma * KT);
    // The speed of sound follows from the isentropic modulus gamma K_T: the same round figures
    // give sqrt(1.0146 * 2.2e9 * 1e-3) = 1494 m/s.
    EXPECT_NEAR(At(tfcspti_, p, T), std::sqrt(gamma * KT * vol),
                1e-7 * std::sqrt(gamma * KT * vol));
  }
  // At the heat capacity's definition pressure both potentials give cp.
  for (double T : {15.0, 30.0, 72.0}) {
    SCOPED_TRACE(std::string(setup.name) + " cp at T = " + std::to_string(T));
    // Away from this pressure the slope of h also carries the second temperature derivative of v,
    // which the cp law would have to match; that is not tested here.
    const double p = setup.p0c, TK = T + 273.15;
    const double cp = At(tfcppti_, p, T);
    const double dhdT = Derivative([&](double x) { return At(tfhpti_, p, x); }, T, 1e-3);
    const double dsdT = Derivative([&](double x) { return At(tfspti_, p, x); }, T, 1e-3);
    // The second term allows for the error of the difference itself: it governs the rows with
    // 1e-9, while the rows with 1e-3 are governed by their own tolerance.
    EXPECT_NEAR(dhdT, cp, setup.cpTolerance * cp + 1e-6 * cp);
    EXPECT_NEAR(TK * dsdT, cp, setup.cpTolerance * cp + 1e-6 * cp);
  }
}

// The upper end is excluded and taken from the table, so a new row in Setups() is run without a
// change here. Building the table at this point registers no fluid, as the callbacks are not
// called.
INSTANTIATE_TEST_SUITE_P(Fluids, LawIdentities, ::testing::Range(0, int(Setups().size())));

// The values are read before and after tripling coefficients that degree 2 must not use. Equality
// is exact, because an unused coefficient leaves the arithmetic unchanged; tripling can only
// reveal a coefficient that is not zero.
TEST_F(FluidTest, TheShortPolynomialSetIgnoresTheFullSetsTerms) {
  thtest::RegisterSynthetic(1, 2.0);
  th_fluid *f = Fluid(1);
  const double p = 1.2e7, T = 70.0;
  const double rho = At(tfrhopti_, p, T), lambda = At(tflampti_, p, T);
  const double mu = At(tfmupti_, p, T), cp = At(tfcppti_, p, T), h = At(tfhpti_, p, T),
               s = At(tfspti_, p, T);
  for (double th_fluid::*field :
       {&th_fluid::vspt2, &th_fluid::vsp2t, &th_fluid::vsp2t2, &th_fluid::vsp3, &th_fluid::vsp3t,
        &th_fluid::vsp3t2, &th_fluid::lamp, &th_fluid::lampt, &th_fluid::lamp2, &th_fluid::mupt,
        &th_fluid::mup2, &th_fluid::mut3, &th_fluid::cpp2, &th_fluid::cpp4t, &th_fluid::hp2t,
        &th_fluid::hp4})
    f->*field *= 3.0;
  EXPECT_EQ(At(tfrhopti_, p, T), rho);
  EXPECT_EQ(At(tflampti_, p, T), lambda);
  EXPECT_EQ(At(tfmupti_, p, T), mu);
  EXPECT_EQ(At(tfcppti_, p, T), cp);
  EXPECT_EQ(At(tfhpti_, p, T), h);
  EXPECT_EQ(At(tfspti_, p, T), s);
  // The short conductivity has no pressure term.
  EXPECT_EQ(At(tflampti_, 2e5, T), lambda);
}

TEST_F(FluidTest, BulkModulusWithoutGasIsTheLiquidOne) {
  thtest::RegisterSynthetic(1);
  // Without gas the effective modulus has no mixture term, so it must equal the liquid one to the
  // last bit, not just closely.
  for (double p : {2e5, 7e6, 2.9e7}) EXPECT_EQ(At(tfbmpti_, p, 40.0), At(tfbm2pti_, p, 40.0));
  EXPECT_EQ(At(tfbms2pti_, 7e6, 40.0), At(tfbmspti_, 7e6, 40.0));
  double T = 40.0, p = 7e6;
  int fi = 1;
  // Diffusivity is lambda / (cp rho), and kinematic viscosity mu / rho. Both take the density from
  // the same law as the other tests.
  EXPECT_DOUBLE_EQ(tfalpha2pti_(&p, &T, &fi),
                   At(tflampti_, p, T) / (At(tfcppti_, p, T) * At(tfrhopti_, p, T)));
  EXPECT_DOUBLE_EQ(tfnupti_(&p, &T, &fi), At(tfmupti_, p, T) / At(tfrhopti_, p, T));
  // The reference density and modulus are those at 101300 Pa and 20 degC.
  EXPECT_EQ(tfrho0_(&fi), At(tfrhopti_, 101300.0, 20.0));
  EXPECT_EQ(tfbm0_(&fi), At(tfbm2pti_, 101300.0, 20.0));
}

TEST_F(FluidTest, ViscosityAndConductivityFromExpressions) {
  thtest::RegisterSynthetic(1);
  int one = 1, kinematic = 2, dynamic = 1, unknown = 3;
  // An unknown kind is refused with status 2 before the record changes: viscdata is still 0
  // afterwards.
  EXPECT_EQ(registerViscosityAsFilenameOrExpression_(&unknown, "46", &one), 2);
  EXPECT_EQ(Fluid(1)->viscdata, 0);
  EXPECT_NE(Err().find("viscosity kind 3"), std::string::npos);
  ASSERT_EQ(registerViscosityAsFilenameOrExpression_(&kinematic, "46", &one), 0);
  const double p = 3e6, T = 50.0;
  // A kinematic value is in mm^2/s, so 46 becomes 46e-6 m^2/s and is multiplied by the liquid
  // density.
  EXPECT_DOUBLE_EQ(At(tfmupti_, p, T), 46e-6 * At(tfrholiqonlypti_, p, T));
  ASSERT_EQ(registerViscosityAsFilenameOrExpression_(&dynamic, "2 + T / 10 + P / 100", &one), 0);
  // Expressions see T in degC and P in bar, and a dynamic value is in cP: 3e6 Pa is P = 30, so the
  // law gives 2 + 5 + 0.3 = 7.3 cP, or 0.0073 Pa s.
  EXPECT_DOUBLE_EQ(At(tfmupti_, p, T), (2.0 + 5.0 + 0.3) / 1000.0);
  ASSERT_EQ(registerThermalConductivityAsFilenameOrExpression_("0.1 + T / 1000", &one), 0);
  EXPECT_DOUBLE_EQ(At(tflampti_, p, T), 0.15);
  // A text that does not compile replaces the working law set just before: the index becomes -1
  // instead of keeping the old expression.
  EXPECT_EQ(registerThermalConductivityAsFilenameOrExpression_("T +", &one), 2);
  EXPECT_EQ(Fluid(1)->lam_ind, -1);
  EXPECT_NE(Err().find("Error while interpreting expression or table T +"), std::string::npos);
  // Evaluating the law that did not compile is an error, not a value.
  ClearCaptured();
  EXPECT_EQ(ExitCodeOf([&] { At(tflampti_, p, T); }), 1);
  EXPECT_NE(Err().find("The thermal conductivity table or expression 'T +' gives no value at "
                       "T = 50 degC and P = 30 barA."),
            std::string::npos);
}

// A viscosity or conductivity table takes T and P, a vapour-pressure table
// T, and each gives one value: a grid of two axes is the viscosity law (at
// its knots the spline is the table value, in cP); a table of more
// arguments or values is refused with its file named, the law left unset.
TEST_F(FluidTest, ViscosityAndConductivityTablesOfTwoArgumentsAtMost) {
  thtest::RegisterSynthetic(1);
  int one = 1, dynamic = 1;
  // After the two axis sizes come three temperatures, two pressures in bar, and one row of three
  // viscosities for each pressure. The last entry, 0.75, thus belongs to T = 80 and P = 300.
  WriteFile("mu.2d", "# Table format: 2D\n3 2\n20 50 80\n1 300\n2 1 0.5\n3 1.5 0.75\n");
  ASSERT_EQ(registerViscosityAsFilenameOrExpression_(&dynamic, Path("mu.2d").c_str(), &one), 0)
      << Err();
  const struct { double T, P, cP; } knots[] = {{20, 1, 2}, {50, 1, 1}, {80, 300, 0.75}};
  // The table's pressure is in bar and the law's in Pa, hence the factor 1e5; dividing by 1000
  // turns cP into Pa s.
  for (const auto &k : knots) EXPECT_NEAR(At(tfmupti_, k.P * 1e5, k.T), k.cP / 1000, 1e-15) << k.T;

  WriteFile("cube.3d", "# Table format: 3D\n2 2 2\n0 100\n1 300\n0 1\n1 2 3 4 5 6 7 8\n");
  // The format line alone is enough here: the refusal names the shape of the table, three
  // arguments and one value.
  WriteFile("family.t3d", "# Table format: T3D\n");
  // A response surface of two factors and two responses.
  WriteFile("surface.rsm",
            "Response surface\nType of RSM: Second Order Response Surface\n2 factor(s):\n T\n P\n"
            "2 response variable(s):\n r1\n r2\nSTART\n1; 2; 3;\n2; 4; 0.5;\n3; 0.5; 6\nSTART\n"
            "0; 1; 0;\n1; 0; 0;\n0; 0; 0;\n");
  enum Law { kViscosity, kConductivity, kVapourPressure };
  // The shape text is spliced into the expected message and so starts with the arguments the law
  // accepts, followed by what the table offers.
  const struct {
    const char *file;
    Law law;
    const char *shape;  // arguments and values of the table
    const char *closing;
  } refused[] = {
      {"cube.3d", kViscosity, "T and P: it takes 3 arguments and gives 1", "interpreting"},
      {"cube.3d", kConductivity, "T and P: it takes 3 arguments and gives 1", "interpreting"},
      {"family.t3d", kViscosity, "T and P: it takes 3 arguments and gives 1", "interpreting"},
      {"surface.rsm", kViscosity, "T and P: it takes 2 arguments and gives 2", "interpreting"},
      {"surface.rsm", kVapourPressure, "T: it takes 2 arguments and gives 2", "loading"},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(std::string(r.file) + " law " + std::to_string(r.law));
    // The comparison below starts at the first captured character, so text left from the previous
    // case would make it fail.
    ClearCaptured();
    const std::string path = Path(r.file);
    const int status = r.law == kViscosity
                           ? registerViscosityAsFilenameOrExpression_(&dynamic, path.c_str(), &one)
                       : r.law == kConductivity
                           ? registerThermalConductivityAsFilenameOrExpression_(path.c_str(), &one)
                           : thh_set_pvap_laws_(path.c_str(), "0.01", &one);
    EXPECT_EQ(status, 2);
    // A refused table must leave the index of its own law at -1, which is why the field is picked
    // by the law under test.
    EXPECT_EQ(r.law == kViscosity      ? Fluid(1)->visc_ind
              : r.law == kConductivity ? Fluid(1)->lam_ind
                                       : Fluid(1)->pvaph2T,
              -1);
    const std::string closing = std::string(r.closing) == "loading"
                                    ? "Error while loading pvaph2T string\n"
                                    : "Error while interpreting expression or table " + path + "\n";
    // What follows comes from the low vapour-pressure law.
    const std::string expected =
        "\nThe table in file '" + path + "' is no law of " + r.shape + " values.\n" + closing;
    EXPECT_EQ(Err().substr(0, expected.size()), expected);
  }
}

TEST_F(FluidTest, NonPositiveLiquidValuesAreRefused) {
  thtest::RegisterSynthetic(1);
  th_fluid *f = Fluid(1);
  // A specific volume of exactly 0: fatal even with the fluid tests off.
  const double vs0 = f->vs0;
  // With each volume coefficient at zero the specific volume is exactly 0 at whatever p and T, so
  // the density cannot be formed.
  f->vs0 = 0.0;
  f->vst = f->vst2 = f->vsp = f->vspt = f->vsp2 = f->vsp2t = f->vsp2t2 = f->vspt2 = 0.0;
  f->vsp3 = f->vsp3t = f->vsp3t2 = 0.0;
  set_no_test(1);
  EXPECT_EQ(ExitCodeOf([] { At(tfrhopti_, 2e5, 30.0); }), 1);
  EXPECT_NE(Err().find("\ndensity should be greater than zero.\n\nError in Thermal-Hydraulic "
                       "Fluid 1\n"),
            std::string::npos);
  set_no_test(0);
  f = Fluid(1);
  // The base volume is put back first, so that the next exit comes from the heat capacity and not
  // from the density again.
  f->vs0 = vs0;
  // The temperature terms are cleared as well, since they could lift the base value of -1 above
  // zero at 30 degC.
  f->cp0 = -1.0;
  f->cpt = f->cpt2 = 0.0;
  ClearCaptured();
  EXPECT_EQ(ExitCodeOf([] { At(tfcppti_, 2e5, 30.0); }), 1);
  EXPECT_NE(Err().find("specific heat should be greater than zero."), std::string::npos);
  f = Fluid(1);
  f->lam0 = -0.1;
  f->lamt = f->lamt2 = 0.0;
  EXPECT_EQ(ExitCodeOf([] { At(tflampti_, 2e5, 30.0); }), 1);
  EXPECT_NE(Err().find("Thermal conductivity should be greater than zero."), std::string::npos);
}

TEST_F(FluidTest, AFatalExitLeavesRecordsAndNodesAsTheyWere) {
  thtest::RegisterSynthetic(1);
  th_fluid *f = Fluid(1);
  // The liquid-only law is asked of a fluid with cavitation. Any setting it changes for the
  // calculation has to be restored even when the error leaves the function early, so scavtype must
  // read 2 afterwards.
  f->scavtype = 2;
  f->vsp = -f->vsp;  // a negative compressibility: the bulk-modulus error
  EXPECT_EQ(ExitCodeOf([] { At(tfbmliqonlypti_, 2e6, 30.0); }), 1);
  EXPECT_NE(Err().find("Bulk modulus should be greater than zero."), std::string::npos);
  EXPECT_EQ(Fluid(1)->scavtype, 2);

  thtest::RegisterBode(2, thtest::BodeLaw2(0));
  thh_node node;
  double p = 5e6, T = 400.0;  // no positive speed of sound there
  int two = 2;
  tfnodepti_(&node, &p, &T, &two);
  EXPECT_EQ(ExitCodeOf([&] { tfbdcpnode_(&node); }), 1);
  // The node holds a pointer to the caller's pressure. After the early exit it must point there
  // again, and the caller's value must be untouched.
  EXPECT_EQ(node.p, &p);
  EXPECT_EQ(p, 5e6);
}

TEST_F(FluidTest, RatioOfSpecificHeatsWarnsOnceAndRefusesNegativeValues) {
  SetIsPrinting(GetGlobalSystem());
  thtest::RegisterSynthetic(1);
  thh_node node;
  double p = 1e7, T = 60.0;
  int fi = 1;
  tfnodepti_(&node, &p, &T, &fi);
  // Put as the modulus into the gamma relation of LawIdentities, a negative value makes the
  // denominator larger than cp, so gamma lies between 0 and 1. The value 1e30 used further down
  // makes the denominator negative and gamma with it.
  double negative = -2e9;
  const double low = tfcompgamma_(&node, &negative);
  EXPECT_GT(low, 0.0);
  EXPECT_LT(low, 1.0);
  EXPECT_NE(Err().find("The specific heat ratio gamma is between 0 and 1."), std::string::npos);
  ClearCaptured();
  // The same input again must give the same value silently: the warning is given once, the
  // calculation is not skipped.
  EXPECT_EQ(tfcompgamma_(&node, &negative), low);
  EXPECT_EQ(Err(), "");
  double huge = 1e30;
  EXPECT_EQ(ExitCodeOf([&] { tfcompgamma_(&node, &huge); }), 1);
  EXPECT_NE(Err().find("The specific heat ratio gamma is negative"), std::string::npos);
}

// Hooks that record which one was called.
std::vector<std::string> calls;
// Starts at a value the test does not expect, so a density hook that was never reached cannot pass
// for one called with 0 or 2.
int seenScavtype = -1;
double PointRho(double *, double *, int *, int *scav) {
  calls.push_back("rho");
  seenScavtype = *scav;
  return 900.0;
}
// The comma expression records the call first and then yields the constant, which differs from
// hook to hook so that a mix-up shows in the value too.
double PointMu(double *, double *, int *, int *) { return calls.push_back("mu"), 0.01; }
double PointBm(double *, double *, int *, int *) { return calls.push_back("bm"), 1.5e9; }
double PointCp(double *, double *, int *) { return calls.push_back("cp"), 2000.0; }
double PointLam(double *, double *, int *) { return calls.push_back("lam"), 0.12; }
double PointAlpha(double *, double *, int *) { return calls.push_back("alpha"), 7e-4; }
double PointH(double *, double *, int *) { return calls.push_back("h"), 5e4; }
double NodeRho(thh_node *) { return calls.push_back("node rho"), 880.0; }
// Zero on purpose: it serves the refusal of a diffusivity whose divisor cp rho vanishes.
double NodeCp(thh_node *) { return calls.push_back("node cp"), 0.0; }

TEST_F(FluidTest, HooksAreConsultedInOrder) {
  calls.clear();
  thhpuserd_(1, PointRho, nullptr, nullptr, PointMu, PointCp, PointLam, PointBm, PointAlpha,
             PointH);
  const double p = 1e6, T = 20.0;
  EXPECT_EQ(At(tfrhopti_, p, T), 900.0);
  EXPECT_EQ(seenScavtype, 2);
  EXPECT_EQ(At(tfrholiqonlypti_, p, T), 900.0);
  EXPECT_EQ(seenScavtype, 0);  // liquid alone
  EXPECT_EQ(At(tfmupti_, p, T), 0.01);
  EXPECT_EQ(At(tfcppti_, p, T), 2000.0);
  EXPECT_EQ(At(tflampti_, p, T), 0.12);
  EXPECT_EQ(At(tfbmpti_, p, T), 1.5e9);
  EXPECT_EQ(At(tfalphapti_, p, T), 7e-4);
  EXPECT_EQ(At(tfhpti_, p, T), 5e4);
  // The whole list is compared, so a law that consulted its hook twice, or another law's hook,
  // would fail. The density appears twice, for the mixture and for the liquid alone.
  EXPECT_EQ(calls, (std::vector<std::string>{"rho", "rho", "mu", "cp", "lam", "bm", "alpha", "h"}));
  // The spare hooks stay empty; node hooks come before point hooks.
  th_fluid *f = Fluid(1);
  EXPECT_EQ(f->userd_spare1, nullptr);
  EXPECT_EQ(f->userd_spare2, nullptr);
  // The point hook for the density is still set, so the value 880 instead of 900 shows which of
  // the two wins.
  f->userdnode_rho = NodeRho;
  calls.clear();
  EXPECT_EQ(At(tfrhopti_, p, T), 880.0);
  EXPECT_EQ(calls, std::vector<std::string>{"node rho"});
  // The fluid functions of is_userd 1 come first of all.
  f->is_userd = 1;
  calls.clear();
  EXPECT_EQ(At(tfrhopti_, p, T), 1.0);
  EXPECT_EQ(At(tfhpti_, p, T), 1.0);
  EXPECT_TRUE(calls.empty());
  // A diffusivity with a zero heat capacity is refused.
  thhpuserdnode_(2, NodeRho, nullptr, NodeCp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
  // A conductivity is supplied so that the zero heat capacity is the only thing left to refuse.
  Fluid(2)->userd_lam = PointLam;
  double pp = p, TT = T;
  int two = 2;
  EXPECT_EQ(ExitCodeOf([&] { tfalpha2pti_(&pp, &TT, &two); }), 1);
  EXPECT_NE(Err().find("Thermal diffusivity is not defined"), std::string::npos);
  // A user fluid without any density function has no liquid density.
  thhpuserdnode_(3, nullptr, nullptr, NodeCp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
  int three = 3;
  EXPECT_EQ(ExitCodeOf([&] { tfrholiqonlypti_(&pp, &TT, &three); }), 1);
  EXPECT_NE(Err().find("has no density function"), std::string::npos);
}

TEST_F(FluidTest, DefaultsOfFluidsDefinedByHooks) {
  th_fluid *f = thhpuserd2_(4, PointRho, PointMu, PointCp, PointLam, PointBm, PointAlpha, PointH);
  // Pairs a member pointer with its expected default, so that one loop can compare all fields
  // exactly.
  struct Case {
    double th_fluid::*field;
    double value;
  } cases[] = {{&th_fluid::degree, 2},
               {&th_fluid::aeratau, 0.001},
               {&th_fluid::disstau, 0.1},
               {&th_fluid::rhoref, 1000},
               {&th_fluid::xmair, 1e-5},
               {&th_fluid::psat, 2.5e8},
               {&th_fluid::pvaph, 50000},
               {&th_fluid::pvapl, 40000},
               {&th_fluid::ambt, 20},
               {&th_fluid::tmin, 0},
               {&th_fluid::tmax, 100},
               {&th_fluid::pmax, 2.5e8},
               {&th_fluid::p0, 101300},
               {&th_fluid::p0eos, 101300},
               {&th_fluid::p0cporcs, 101300},
               {&th_fluid::pref, 101300},
               {&th_fluid::tref, 20},
               {&th_fluid::rhoair, 1.2},
               {&th_fluid::rhovap, 1.2},
               {&th_fluid::cpair, 1004},
               {&th_fluid::cpvap, 1850},
               {&th_fluid::gamma, 1.4},
               {&th_fluid::lambdaair, 0.026},
               {&th_fluid::lambdavap, 0.017},
               {&th_fluid::solubility, 0.09},
               {&th_fluid::xair, 0},
               {&th_fluid::rgamma, 0},
               {&th_fluid::pmin, 0},
               {&th_fluid::t0, 0}};
  for (const Case &c : cases) EXPECT_EQ(f->*c.field, c.value);
  EXPECT_EQ(f->is_userd, 2);
  EXPECT_EQ(f->scavtype, 2);
  EXPECT_EQ(f->thh_mode, 1);
  EXPECT_EQ(f->inittemp, 1);
  EXPECT_EQ(f->aeropt, 1);
  EXPECT_EQ(f->solubility_opt, 1);
  th_fluid *g = thhpuserdnode_(5, NodeRho, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
  // The kind of hook is kept in is_userd: 2 for functions of p and T, 3 for functions of a node.
  // The cavitation defaults differ too, 2 against 0.
  EXPECT_EQ(g->is_userd, 3);
  EXPECT_EQ(g->scavtype, 0);
  // The library's own user-defined fluid functions.
  double p = 3.0, T = -7.0;
  // No fluid 42 is registered in this test, and the state is arbitrary: these functions return 1.0
  // without needing a record.
  int fi = 42;
  for (auto fn : {tfuserdrho_, tfuserdbm_, tfuserdalpha_, tfuserdmu_, tfuserdlam_, tfuserdcp_,
                  tfuserdh_, tfuserds_})
    EXPECT_EQ(fn(&p, &T, &fi), 1.0);
}

// The first call settles the answer for its system: 31 from fluid 3 stays even when fluid 2, with
// a lower index and 12 degC, is added. A new system record starts the search afresh and finds 44
// from fluid 5.
TEST_F(FluidTest, AmbientTemperatureOfTheLowestFluidPerSystem) {
  thtest::RegisterSynthetic(3);
  Fluid(3)->ambt = 31.0;
  EXPECT_EQ(thambt_(), 31.0);
  thtest::RegisterSynthetic(2);
  Fluid(2)->ambt = 12.0;
  EXPECT_EQ(thambt_(), 31.0);  // resolved once
  MakeSystem(2, 4, 2);
  ValidateRuntype(8);
  thtest::RegisterSynthetic(5);
  Fluid(5)->ambt = 44.0;
  EXPECT_EQ(thambt_(), 44.0);
}

}  // namespace
