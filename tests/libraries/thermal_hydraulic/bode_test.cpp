// Bode-type fluids: registration, refusals, the density law and its
// derivatives, the heat-capacity forms and their round trips.
#include <cstdlib>
#include <string>

#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::ExitCodeOf;
using thtest::FluidTest;

using thtest::Fluid;

// Builds the fluid node for a pressure in Pa and a temperature in degC, by default for fluid 1.
// tfnodepti_ takes addresses, so p and T are members set before the constructor body runs. The
// fluid must already be registered when a NodeAt is made.
struct NodeAt {
  thh_node node;
  double p, T;
  NodeAt(double pressure, double temperature, int fi = 1) : p(pressure), T(temperature) {
    tfnodepti_(&node, &p, &T, &fi);
  }
};

TEST_F(FluidTest, RegistrationStoresTheLawAndTheReferenceState) {
  // The argument selects how set.cp is read: 1 as a heat-capacity polynomial, 0 as a
  // speed-of-sound polynomial, as the later tests use it.
  const thtest::BodeSet set = thtest::BodeLaw2(1);
  ASSERT_EQ(thtest::RegisterBode(1, set), 0);
  const th_fluid *f = Fluid(1);
  EXPECT_STREQ(f->name, "bode");
  EXPECT_EQ(f->bdftype, 2);
  // This is the order of set.law throughout the tests: law[0] to law[2] are rhob, alph and A, and
  // law[3] to law[6] are the coefficients of B as a cubic in absolute temperature.
  const double law[] = {f->rhob, f->alph, f->A, f->B1, f->B2, f->B3, f->B4};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(law[i], set.law[i]) << i;
  EXPECT_EQ(f->cporcs00, set.cp[0]);
  EXPECT_EQ(f->cporcs0t, set.cp[1]);
  EXPECT_EQ(f->cporcs0t2, set.cp[2]);
  // One definition point seeds four separate reference pressures, and the next loop checks the
  // same for the temperatures. They can be moved apart later, as registerDefinitionPointCporcs_
  // does for the heat capacity.
  for (double value : {f->p0, f->p0eos, f->p0cporcs, f->pref}) EXPECT_EQ(value, set.point[0]);
  for (double value : {f->t0, f->t0eos, f->t0cporcs, f->tref}) EXPECT_EQ(value, set.point[1]);
  EXPECT_EQ(f->pmin, set.point[2]);
  EXPECT_EQ(f->tmax, set.point[5]);
  EXPECT_EQ(f->href, 0.0);
  EXPECT_EQ(f->soffset, 0.0);
  // The reference density: the law at (101300 Pa, 0 degC).
  const double TK = 273.15;
  const double B = set.law[3] + TK * (set.law[4] + TK * (set.law[5] + TK * set.law[6]));
  // Density is rhob (1 - alph TK) / (1 - A ln(1 + (p - p0) / B)). log1p keeps its precision when
  // the pressure difference is tiny compared with B.
  const double rho = set.law[0] * (1 - set.law[1] * TK) /
                     (1 - set.law[2] * std::log1p((101300.0 - set.point[0]) / B));
  EXPECT_NEAR(f->rhoref, rho, 1e-12 * rho);

  // A law-1 fluid always has a linear heat-capacity polynomial.
  thtest::BodeSet one = thtest::BodeLaw1();
  // The quadratic coefficient 0.5 and the form 2 are both given on purpose: registration must drop
  // the first to 0 and turn the second into 1.
  one.cp[2] = 0.5;
  one.cporcs = 2;
  ASSERT_EQ(thtest::RegisterBode(2, one), 0);
  EXPECT_EQ(Fluid(2)->cporcs0t2, 0.0);
  EXPECT_EQ(Fluid(2)->cporcs, 1);
}

// Refused data must return 2, name the reason and leave rhob and bdftype at zero. This differs
// from a faulty conductivity text, where the rest of the fluid is still registered.
TEST_F(FluidTest, RefusedBodeDataLeaveTheRecordUntouched) {
  struct Case {
    const char *what;
    bool law1;
    void (*edit)(thtest::BodeSet &);
    const char *message;
  } cases[] = {
      {"rhob", false, [](thtest::BodeSet &s) { s.law[0] = 0.0; }, "rhob and A must be positive"},
      {"A", false, [](thtest::BodeSet &s) { s.law[2] = -0.1; }, "rhob and A must be positive"},
      {"alph", false, [](thtest::BodeSet &s) { s.law[1] = 1.0 / 350.0; },
       "1 - alph TK must be positive"},
      {"B law 1", true, [](thtest::BodeSet &s) { s.law[3] = 0.0; }, "B must be positive"},
      {"B cubic", false, [](thtest::BodeSet &s) { s.law[6] = -9.0; }, "B must be positive"},
      {"type", false, [](thtest::BodeSet &s) { s.bdftype = 0; }, "law type must be 1, 2 or 3"},
  };
  int index = 1;
  // Each case takes a fresh index, so the zeros checked below belong to a record that no earlier
  // case has filled. The counter runs on into the speed-of-sound cases.
  for (const Case &c : cases) {
    thtest::BodeSet set = c.law1 ? thtest::BodeLaw1() : thtest::BodeLaw2(1);
    c.edit(set);
    ClearCaptured();
    EXPECT_EQ(thtest::RegisterBode(index, set), 2) << c.what;
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.what;
    EXPECT_EQ(Fluid(index)->rhob, 0.0) << c.what;
    EXPECT_EQ(Fluid(index)->bdftype, 0) << c.what;
    ++index;
  }
  // The speed of sound must be positive and above the isothermal one.
  struct Sound {
    double c0;
    const char *message;
  } sounds[] = {{-10.0, "speed of sound must be positive"},
                {1900.0, "drho/dp must exceed 1 / c^2"}};
  for (const Sound &s : sounds) {
    thtest::BodeSet set = thtest::BodeLaw2(0);
    set.cp[0] = s.c0;
    // Without the higher coefficients the speed of sound is the constant c0. At 1900, 1 / c^2 is
    // about 2.77e-7, and the slope drho/dp of this law does not exceed it.
    set.cp[1] = set.cp[2] = 0.0;
    ClearCaptured();
    EXPECT_EQ(thtest::RegisterBode(index, set), 2);
    EXPECT_NE(Err().find(s.message), std::string::npos);
    ++index;
  }
  // An unknown record is not created here.
  thtest::BodeSet set = thtest::BodeLaw1();
  // Index 40 has no record. That ends the program with code 1 instead of returning 2 as refused
  // data do.
  int missing = 40, cporcs = 1, visctype = 1, viscdata = 0, lamdata = 0, bdftype = 1;
  EXPECT_EQ(ExitCodeOf([&] {
              RegisterThFluidBdProp_(&missing, "x", set.point, set.law, set.cp, &cporcs, &visctype,
                                     &viscdata, "", &lamdata, "", &bdftype);
            }),
            1);
}

TEST_F(FluidTest, ViscosityTextsAndPolynomialsAtRegistration) {
  // A characteristic fluid becomes Bode-type: its viscosity and
  // conductivity polynomials move to the new definition point.
  thtest::RegisterSynthetic(1);
  // The viscosity is read before the fluid changes type, at a point away from both definition
  // points, to be compared at the end of the first part.
  const double mu = [] {
    double p = 3e6, T = 55.0;
    int one = 1;
    return tfmupti_(&p, &T, &one);
  }();
  thtest::BodeSet set = thtest::BodeLaw2(1);
  set.point[0] = 5e6;
  set.point[1] = 45.0;
  // lamdata = 2 makes the conductivity come from the text, and "T +" is an incomplete expression,
  // so its interpretation fails and lam_ind becomes -1.
  int one = 1, cporcs = 1, visctype = 1, viscdata = 0, lamdata = 2, bdftype = 2;
  ClearCaptured();
  EXPECT_EQ(RegisterThFluidBdProp_(&one, "b", set.point, set.law, set.cp, &cporcs, &visctype,
                                   &viscdata, "", &lamdata, "T +", &bdftype),
            2);
  EXPECT_NE(Err().find("Error while interpreting expression or table T +"), std::string::npos);
  EXPECT_EQ(Fluid(1)->lam_ind, -1);
  EXPECT_EQ(Fluid(1)->bdftype, 2);  // the rest is registered
  // A table named from an environment variable is named, in every message,
  // as the file that was tried.
  setenv("TVK_TH_BODE_TEST", "/nonexistent/th data", 1);
  ClearCaptured();
  EXPECT_EQ(
      RegisterThFluidBdProp_(&one, "b", set.point, set.law, set.cp, &cporcs, &visctype, &viscdata,
                             "", &lamdata, "$TVK_TH_BODE_TEST/lambda.data", &bdftype),
      2);
  // The environment belongs to the whole process, so the variable is removed before the checks and
  // cannot reach later tests.
  unsetenv("TVK_TH_BODE_TEST");
  EXPECT_NE(Err().find("Impossible to open file '/nonexistent/th data/lambda.data'"),
            std::string::npos)
      << Err();
  EXPECT_NE(Err().find("Error while interpreting expression or table /nonexistent/th "
                       "data/lambda.data\n"),
            std::string::npos)
      << Err();
  EXPECT_EQ(Err().find("$TVK_TH_BODE_TEST"), std::string::npos) << Err();
  double p = 3e6, T = 55.0;
  // The fluid has been registered twice at the new point (5e6 Pa, 45 degC). The same viscosity at
  // 3e6 Pa and 55 degC shows that the coefficients were recalculated for the shift, not just kept.
  EXPECT_NEAR(tfmupti_(&p, &T, &one), mu, 1e-12 * mu);
  // Another degree: the polynomials are left as they were.
  thCreateFluidProp(2);
  // The degree is set by hand to a value for which registration must not move the polynomials, and
  // 0.25 serves as a marker that would change if it did.
  Fluid(2)->degree = 200.0;
  Fluid(2)->mut = 0.25;
  int two = 2;
  lamdata = 0;
  EXPECT_EQ(RegisterThFluidBdProp_(&two, "b", set.point, set.law, set.cp, &cporcs, &visctype,
                                   &viscdata, "", &lamdata, "", &bdftype),
            0);
  EXPECT_EQ(Fluid(2)->mut, 0.25);
}

// At p = p0 the logarithm in the density law is zero, so each property has a short closed form
// that can be checked almost to the last digit.
TEST_F(FluidTest, AtTheDefinitionPressure) {
  for (const thtest::BodeSet &set : {thtest::BodeLaw1(), thtest::BodeLaw2(1)}) {
    // Both laws use fluid index 1, so the system is rebuilt before each registration.
    MakeSystem(2, 4, 2);
    ValidateRuntype(8);
    thtest::RegisterBode(1, set);
    const double T = 47.0, TK = T + 273.15;
    NodeAt at(set.point[0], T);
    const double N = set.law[0] * (1 - set.law[1] * TK);
    const double B = set.bdftype == 1
                         ? set.law[3]
                         : set.law[3] + TK * (set.law[4] + TK * (set.law[5] + TK * set.law[6]));
    EXPECT_DOUBLE_EQ(tfbdrhonode_(&at.node), N);
    // The bulk modulus is rho / (drho/dp). With rho = N and drho/dp = A N / B, N cancels and B / A
    // remains.
    EXPECT_DOUBLE_EQ(tfbdbmnode_(&at.node), B / set.law[2]);
    EXPECT_DOUBLE_EQ(tfbddrhodpnode_(&at.node), set.law[2] * N / B);
    const double dT = T - set.point[1];
    EXPECT_DOUBLE_EQ(tfbdcpnode_(&at.node), set.cp[0] + dT * (set.cp[1] + dT * set.cp[2]));
    EXPECT_EQ(tfbdcppnode_(&at.node), 0.0);
    // No pressure part of h and s there: the heat-capacity integrals alone.
    const double T0K = set.point[1] + 273.15;
    // Integral of cp over temperature from the definition point, for cp = c0 + c1 dT + c2 dT^2.
    const double h0 = dT * (set.cp[0] + dT * (set.cp[1] / 2 + dT * set.cp[2] / 3));
    // Integral of cp / TK over the same range. Writing dT as TK - T0K splits it into a polynomial
    // part and a 1 / TK part, which gives the logarithm. The logarithm needs absolute
    // temperatures, while dT is the same in either scale.
    const double s0 = dT * (set.cp[1] - set.cp[2] * T0K + set.cp[2] * dT / 2) +
                      std::log(TK / T0K) * (set.cp[0] - set.cp[1] * T0K + set.cp[2] * T0K * T0K);
    EXPECT_NEAR(tfbdhnode_(&at.node), h0, 1e-9 * std::fabs(h0));
    EXPECT_NEAR(tfbdsnode_(&at.node), s0, 1e-9 * std::fabs(s0));
  }
}

TEST_F(FluidTest, LawOneWithoutExpansion) {
  thtest::BodeSet set = thtest::BodeLaw1();
  // In law 1, B does not depend on temperature, so with alph = 0 the density depends on pressure
  // alone. Its temperature derivatives are then exactly zero, cp and cv are equal, and cp has no
  // pressure correction even at 2e7 Pa.
  set.law[1] = 0.0;
  thtest::RegisterBode(1, set);
  NodeAt at(2e7, 60.0);
  EXPECT_EQ(tfbddrhodtnode_(&at.node), 0.0);
  EXPECT_EQ(tfbdd2rhodt2node_(&at.node), 0.0);
  EXPECT_EQ(tfbdalphanode_(&at.node), 0.0);
  EXPECT_EQ(tfbdgammanode_(&at.node), 1.0);
  // The 30 is 60 degC minus the 30 degC at which the law-1 data are defined.
  EXPECT_EQ(tfbdcpnode_(&at.node), set.cp[0] + set.cp[1] * 30.0);
}

TEST_F(FluidTest, DensityDerivativesByCentralDifferences) {
  for (const thtest::BodeSet &set : {thtest::BodeLaw1(), thtest::BodeLaw2(1)}) {
    MakeSystem(2, 4, 2);
    ValidateRuntype(8);
    thtest::RegisterBode(1, set);
    for (double p : {3e5, 2e7, 4.5e7})
      for (double T : {12.0, 50.0, 88.0}) {
        SCOPED_TRACE("law " + std::to_string(set.bdftype) + " p " + std::to_string(p) + " T " +
                     std::to_string(T));
        // Builds a new node for each shifted point, so the differences come from the density
        // function alone and not from the derivative functions under test.
        auto rho = [&](double pp, double TT) {
          NodeAt at(pp, TT);
          return tfbdrhonode_(&at.node);
        };
        NodeAt at(p, T);
        // The steps suit the scale of each variable: 1e4 Pa is small beside 3e5 Pa and more, and
        // 1e-3 degrees is small beside the temperatures used.
        const double drhodp = thtest::Derivative([&](double x) { return rho(x, T); }, p, 1e4);
        const double drhodT = thtest::Derivative([&](double x) { return rho(p, x); }, T, 1e-3);
        // The second derivative from differences of the first (checked
        // against differences of the density just below).
        auto drho = [&](double TT) {
          NodeAt node(p, TT);
          return tfbddrhodtnode_(&node.node);
        };
        const double d2 = thtest::Derivative(drho, T, 1e-2);
        EXPECT_NEAR(tfbddrhodpnode_(&at.node), drhodp, 1e-8 * drhodp);
        EXPECT_NEAR(tfbddrhodtnode_(&at.node), drhodT, 1e-8 * std::fabs(drhodT));
        // The added 1e-15 keeps the tolerance above rounding noise where the second derivative is
        // close to zero.
        EXPECT_NEAR(tfbdd2rhodt2node_(&at.node), d2, 1e-7 * std::fabs(d2) + 1e-15);
        EXPECT_NEAR(tfbdalphanode_(&at.node), -drhodT / rho(p, T), 1e-8 * std::fabs(drhodT));
        EXPECT_NEAR(tfbdbmnode_(&at.node), rho(p, T) / drhodp, 1e-8 * rho(p, T) / drhodp);
        double pp = p, TT = T;
        int one = 1;
        // Specific volume is 1 / rho, so its derivatives are those of the density divided by
        // -rho^2. These functions take pressure, temperature and fluid index directly instead of a
        // node.
        EXPECT_NEAR(tfdvsdppti_(&pp, &TT, &one), -drhodp / (rho(p, T) * rho(p, T)),
                    1e-8 * drhodp / (rho(p, T) * rho(p, T)));
        EXPECT_NEAR(tfdvsdtpti_(&pp, &TT, &one), -drhodT / (rho(p, T) * rho(p, T)),
                    1e-8 * std::fabs(drhodT) / (rho(p, T) * rho(p, T)));
      }
  }
}

// The correction is the pressure part of cp, accumulated from the heat-capacity definition
// pressure p0c up to p. Raising p0c from 2e5 to 1.5e6 Pa shortens that path, so at 50 degC and 3e7
// Pa the law-2 value shrinks from -13.52 to -12.92.
TEST_F(FluidTest, HeatCapacityCorrectionAgreesWithQuadrature) {
  // Reference values of bode_cp_correction.py (mpmath second derivatives,
  // scipy quad; /usr/bin/python3 bode_cp_correction.py).
  struct Case {
    thtest::BodeSet set;
    double p0c, T, p, correction;
  } cases[] = {
      {thtest::BodeLaw1(), 2e5, 50.0, 3e7, -13.697260457911762},
      {thtest::BodeLaw1(), 2e5, 15.0, 4.5e7, -16.881759392915832},
      {thtest::BodeLaw2(1), 2e5, 50.0, 3e7, -13.517989143113716},
      {thtest::BodeLaw2(1), 2e5, 15.0, 4.5e7, -16.405961020244057},
      {thtest::BodeLaw2(1), 1.5e6, 50.0, 3e7, -12.918339496466698},
      {thtest::BodeLaw2(1), 1.5e6, 15.0, 4.5e7, -15.913466728717735},
  };
  int index = 1;
  for (Case &c : cases) {
    thtest::RegisterBode(index, c.set);
    double point[2] = {c.p0c, c.set.point[1]};
    // This must follow RegisterBode, which sets the heat-capacity point to the density law's own
    // point and would overwrite p0c.
    registerDefinitionPointCporcs_(point, &index);
    NodeAt at(c.p, c.T, index);
    EXPECT_NEAR(tfbdcppnode_(&at.node), c.correction, 1e-9 * std::fabs(c.correction)) << index;
    ++index;
  }
}

// Here set.cp describes the speed of sound. The library derives cp from it, and the speed of sound
// computed for a node at the definition pressure must return the polynomial's value.
TEST_F(FluidTest, TheSpeedOfSoundFormGivesBackItsSpeedOfSound) {
  const thtest::BodeSet set = thtest::BodeLaw2(0);
  thtest::RegisterBode(1, set);
  for (double T : {10.0, 30.0, 66.0, 90.0}) {
    NodeAt at(set.point[0], T);
    const double dT = T - set.point[1];
    const double c = set.cp[0] + dT * (set.cp[1] + dT * set.cp[2]);
    EXPECT_NEAR(tfcsnode_(&at.node), c, 1e-10 * c) << T;
  }
  // Off the domain of the heat-capacity law (no positive speed of sound).
  NodeAt far(set.point[0], 500.0);
  // The failure appears when the heat capacity is evaluated, not when the node is built: the
  // constructor above has already run at 500 degC.
  EXPECT_EQ(ExitCodeOf([&] { tfbdcpnode_(&far.node); }), 1);
  EXPECT_NE(Err().find("specific heat should be greater than zero."), std::string::npos);
}

TEST_F(FluidTest, OffTheDensityLawsDomain) {
  thtest::RegisterBode(1, thtest::BodeLaw1());
  // 1 + (p - p0eos) / B <= 0 far below the definition pressure.
  NodeAt below(-4e8, 30.0);
  EXPECT_EQ(ExitCodeOf([&] { tfbdrhonode_(&below.node); }), 1);
  EXPECT_NE(Err().find("density should be greater than zero."), std::string::npos);
  ClearCaptured();
  // The enthalpy stops with its own message instead of the density one, hence the cleared capture
  // before it.
  EXPECT_EQ(ExitCodeOf([&] { tfbdhnode_(&below.node); }), 1);
  EXPECT_NE(Err().find("specific enthalpy is not defined"), std::string::npos);
  // With the fluid tests off the enthalpy and entropy give no value: 0.
  set_no_test(1);
  EXPECT_EQ(tfbdhnode_(&below.node), 0.0);
  EXPECT_EQ(tfbdsnode_(&below.node), 0.0);
  EXPECT_EQ(tfbdbmnode_(&below.node), 0.0);
  // The tests are switched back on before the last part, which again expects a fatal exit.
  set_no_test(0);
  // Not Bode-type: the volume derivatives are refused.
  thtest::RegisterSynthetic(2);
  double p = 1e6, T = 20.0;
  int two = 2;
  EXPECT_EQ(ExitCodeOf([&] { tfdvsdppti_(&p, &T, &two); }), 1);
  EXPECT_NE(Err().find("tfdvsdppti_ supported only for TFFD4/TFFD04"), std::string::npos);
}

}  // namespace
