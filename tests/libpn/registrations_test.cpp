// Other ways of registering a gas: constant-property, polynomial and real
// gases against closed forms and published heat capacities, the refusals of
// meaningless data, new cp/h/s ranges, vapour-pressure expressions and
// user-defined gases.
#include <cmath>
#include <functional>

#include "runtime/kernel/run_flags.h"
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

// Each test fills slots of the gas table through the registration calls, then reads the result
// back through the property functions or directly from the stored record with Gas(index).
// Registration has to come first, since a slot that was never set makes the later additions end
// the run. Most reference values are computed in the tests from closed forms, so the tolerances
// are near rounding error, while published heat capacities get 0.1 %. Refusals are judged by exit
// code and captured error text, which is cleared before a new message is examined. The static
// helpers take their arguments by value because the property functions want addresses.
class Registrations : public PneumaticsTest {
 protected:
  static double Cp(int gas, double T, double p = 1e5) { return sagpc_(&p, &T, &gas); }
  static double H(int gas, double T, double p = 1e5) { return sagh_(&p, &T, &gas); }
  static double S(int gas, double T, double p = 1e5) { return sags_(&p, &T, &gas); }
};

// A 7-coefficient nitrogen set (cp/R = c1 + c2 T + ... + c5 T^4, h and s
// constants) fitted to the published NASA Glenn ranges of nitrogen by
//   /usr/bin/python3 tests/libpn/nitrogen_nasa7_fit.py /work/shared/data/gases/nitrogen.json
// laid out as a JANAF record: [2] T1, [3] T3, [4] T2, upper then lower range.
// (A 7-coefficient upper range up to 5000 K stays about 0.13 % below JANAF at
// 1500 K; the fit ends at 3000 K.)
std::vector<double> NitrogenJanaf() {
  // Entries 0 and 1 are unused by the layout above and stay zero. T3 precedes T2 here, so the
  // limits are not in ascending order. As a check of the lower range, at 300 K the five cp terms
  // sum to 3.5057, which times R gives about 29.15 J/(mol K).
  return {0, 0, 300.0, 3000.0, 1000.0,
          // upper range, 1000-3000 K
          2.6209793356e+00, 2.1245359305e-03, -1.0359431079e-06, 2.4577657496e-10,
          -2.2893171147e-14, -8.1349484104e+02, 7.6546195649e+00,
          // lower range, 300-1000 K
          3.7581813692e+00, -1.7769599609e-03, 3.7050650000e-06, -2.0450769335e-09,
          2.9124608702e-13, -1.0703514008e+03, 2.0152326869e+00};
}

// Legacy transport record: [2] T0, [5] mu0, [6] lambda0, [7] Tlo, [8] Thi,
// [12..14] viscosity c1..c3, [15..17] conductivity c1..c3.
std::vector<double> Transport() {
  // Indices 14 and 17, the third coefficient of each law, keep the zero fill. At 400 K, 100 K
  // above T0, the viscosity is mu0 * 10^(0.001 * 100) and the conductivity is lambda0 * (1 + 0.002
  // * 100).
  std::vector<double> t(18, 0.0);
  t[2] = 300.0;
  t[5] = 1.78e-5;
  t[6] = 0.0259;
  t[7] = 200.0;
  t[8] = 2000.0;
  t[12] = 0.0;
  t[13] = 1.0e-3;
  t[15] = 1.0;
  t[16] = 2.0e-3;
  return t;
}

TEST_F(Registrations, APerfectGasOfConstantProperties) {
  pn2RegisterPerfectGasProp_(1005.0, 718.0, 1.8e-5, 0.026, 3);
  const GasProp &g = Gas(3);
  EXPECT_STREQ(g.name.data(), "gas with index = 3");
  // r is not an argument: it follows as cp - cv = 1005 - 718.
  EXPECT_DOUBLE_EQ(g.r, 287.0);
  EXPECT_DOUBLE_EQ(g.molar_mass, 8.3145 / 287.0);
  EXPECT_EQ(g.eos_tmin, 100.0);
  EXPECT_EQ(g.eos_tmax, 1000.0);
  EXPECT_EQ(g.def_kind, 1);
  // 20 K and 5000 K lie outside the 100 to 1000 K domain checked above; the properties must keep
  // their constant values there too.
  for (double T : {20.0, 300.0, 5000.0}) {
    EXPECT_NEAR(Cp(3, T), 1005.0, 1e-9) << T;
    // The enthalpy is zero at 0 K, so h = cp T holds in absolute value and not merely as a
    // difference. The tolerance grows with T to stay a relative one.
    EXPECT_NEAR(H(3, T), 1005.0 * T, 1e-9 * T) << T;
    double p = 1e5, t = T;
    int gas = 3;
    EXPECT_NEAR(sagum_(&p, &t, &gas), 1.8e-5, 1e-18);
    EXPECT_NEAR(sagmal_(&p, &t, &gas), 0.026, 1e-15);
  }
  // An isentropic step T2/T1 = (p2/p1)^(r/cp) keeps the entropy.
  const double T1 = 300.0, p1 = 1e5, p2 = 7e5;
  // With a pressure ratio of 7 this gives about 523 K. The entropy gained by heating, cp
  // ln(T2/T1), and that lost by compression, r ln(p2/p1), are then both about 558.5 J/(kg K) and
  // cancel.
  const double T2 = T1 * std::pow(p2 / p1, 287.0 / 1005.0);
  EXPECT_NEAR(S(3, T2, p2), S(3, T1, p1), 1e-12 * std::fabs(S(3, T1, p1)));
}

TEST_F(Registrations, MeaninglessDataIsRefused) {
  std::vector<double> polynomial(18, 0.0);
  polynomial[2] = 300.0;
  polynomial[3] = 1.0;
  polynomial[4] = 287.0;
  polynomial[5] = 1.8e-5;
  polynomial[7] = 200.0;
  polynomial[8] = 1000.0;
  polynomial[9] = 1000.0;
  // The copies are taken once the polynomial record is complete, so each differs from an
  // acceptable record in a single entry and the message can be traced to that entry.
  std::vector<double> noR = polynomial, reversed = polynomial;
  noR[4] = 0.0;
  reversed[7] = 1500.0;
  // Order of the record: molar mass, critical temperature, critical pressure, omega, Tmin, Tmax.
  std::vector<double> real = {0.028, 126.2, 3.4e6, 0.04, 100.0, 2000.0};
  std::vector<double> massless = real, noCritical = real;
  massless[0] = 0.0;
  noCritical[2] = 0.0;
  std::vector<double> heavy = real, nanMass = real, reversedDomain = real, infiniteOmega = real;
  // Finite and positive, so a test for greater than zero alone would let it through; it is the
  // upper bound on the molar mass that must catch it.
  heavy[0] = 1e300;
  // Comparisons with a NaN are false, so a check written as "refuse if M <= 0" would accept it.
  // The expected message requires a check that NaN fails.
  nanMass[0] = std::nan("");
  reversedDomain[4] = 3000.0;  // Tmin above Tmax
  infiniteOmega[3] = HUGE_VAL;
  std::vector<double> janaf = NitrogenJanaf(), badOrder = janaf, transport = Transport(),
                      noViscosity = transport;
  badOrder[4] = 6000.0;  // T2 above T3
  noViscosity[5] = 0.0;
  struct Case {
    const char *what;
    std::function<void()> registration;
    const char *line;
  };
  // These are variables because the real-gas registration takes kind and index by address. Kinds 0
  // and 4 are valid, 5 is just past the end, and index 7 is the one named in the expected header.
  int kind4 = 4, kind5 = 5, kind0 = 0, index = 7;
  // The lambdas that capture by reference use the records above when they are run, so the table
  // must not outlive those locals.
  const std::vector<Case> cases = {
      {"cv 0", [] { sagrpgp_(1005.0, 0.0, 1.8e-5, 0.026, "g", 7); },
       "constant volume should be greater than zero"},
      {"cp = cv", [] { sagrpgp_(718.0, 718.0, 1.8e-5, 0.026, "g", 7); },
       "should be greater than cv"},
      {"Tmin = Tmax", [] { sagrpgp3_(1005.0, 718.0, 1.8e-5, 0.026, 500.0, 500.0, 7); },
       "should be below the upper"},
      {"mu 0", [] { pn2RegisterPerfectGasProp_(1005.0, 718.0, 0.0, 0.026, 7); },
       "\nAbsolute viscosity should be greater than zero."},
      {"polynomial r 0", [&] { sagrgp_(noR.data(), "g", 7); },
       "gas constant should be greater than zero"},
      {"polynomial Tlo > Thi", [&] { pn2RegisterGasProp_(reversed.data(), "g", 7); },
       "should be below the upper"},
      {"real M 0",
       [&] { sagrrgp_("g", massless.data(), janaf.data(), transport.data(), &kind4, &index); },
       "molar mass should be greater than zero"},
      {"real kind 5",
       [&] { sagrrgp_("g", real.data(), janaf.data(), transport.data(), &kind5, &index); },
       "is not one of the kinds 0 to 4"},
      {"real pc 0",
       [&] { sagrrgp_("g", noCritical.data(), janaf.data(), transport.data(), &kind4, &index); },
       "critical temperature and pressure should be greater than zero"},
      {"real T2 > T3",
       [&] { sagrrgp_("g", real.data(), badOrder.data(), transport.data(), &kind0, &index); },
       "T1 < T2 < T3"},
      {"real mu0 0",
       [&] { sagrrgp_("g", real.data(), janaf.data(), noViscosity.data(), &kind0, &index); },
       "Absolute viscosity should be greater than zero"},
      {"real M 1e300",
       [&] { sagrrgp_("g", heavy.data(), janaf.data(), transport.data(), &kind4, &index); },
       "\nThe molar mass (1e+300 kg/mol) should lie between 0.001 and 1 kg/mol.\n"},
      {"real M not a number",
       [&] { sagrrgp_("g", nanMass.data(), janaf.data(), transport.data(), &kind4, &index); },
       "molar mass should be greater than zero"},
      {"real Tmin > Tmax",
       [&] {
         sagrrgp_("g", reversedDomain.data(), janaf.data(), transport.data(), &kind4, &index);
       },
       "\nThe temperature domain of the equation of state [Tmin = 3000 K ; Tmax = 2000 K] should "
       "satisfy 0 <= Tmin "
       "< Tmax.\n"},
      {"real omega infinite",
       [&] { sagrrgp_("g", infiniteOmega.data(), janaf.data(), transport.data(), &kind4, &index); },
       "\nThe equation of state has a coefficient that is not a finite number (inf).\n"},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    EXPECT_EQ(ExitCodeOf(c.registration), 1) << c.what;
    // rfind with start position 0 can match only at the beginning, so the header must be the first
    // thing written, not just appear somewhere.
    EXPECT_EQ(Err().rfind("\nError in pneumatic data of gas 7.\n", 0), 0u)
        << c.what << ": " << Err();
    EXPECT_NE(Err().find(c.line), std::string::npos) << c.what << ": " << Err();
    TvkCallAtEnd(0);
  }
  ClearCaptured();
  // The same bad kind through this other entry point ends the run with a different text, which
  // names the gas and has no header line. Comparing the whole output shows that nothing else is
  // printed.
  EXPECT_EQ(ExitCodeOf([&] {
              pn2RegisterRealGasProp_("my gas", real.data(), janaf.data(), transport.data(), &kind5,
                                      &index);
            }),
            1);
  EXPECT_EQ(
      Err(),
      "Non recognized index of equation of state (5) for gas my gasTerminating the program.\n");
}

TEST_F(Registrations, TheDomainOfAThreeLimitPerfectGasFollowsTminAndTmax) {
  sagrpgp3_(1005.0, 718.0, 1.8e-5, 0.026, 250.0, 700.0, 2);
  double p = 1e5;
  int gas = 2;
  // Both limits belong to the domain: 250 K and 700 K themselves must not raise a message.
  for (double T : {250.0, 400.0, 700.0}) {
    double t = T;
    sagptck_(&p, &t, &gas);
  }
  EXPECT_EQ(Err(), "");
  // Ten kelvin beyond either end. Both messages are expected, because the two limits bound the
  // equation of state as well as the cp, h and s laws.
  for (double T : {240.0, 710.0}) {
    ClearCaptured();
    double t = T;
    sagptck_(&p, &t, &gas);
    EXPECT_NE(Err().find("for equation of state"), std::string::npos) << T;
    EXPECT_NE(Err().find("for Cp, h and s"), std::string::npos) << T;
  }
  EXPECT_DOUBLE_EQ(Cp(2, 900.0), 1005.0) << "values unchanged";
}

TEST_F(Registrations, APolynomialGasHasTheIntegralsOfItsCp) {
  // cp = f (c0 + c1 (T - T0) + c2 (T - T0)^2) on [250, 1200] K.
  const double T0 = 350.0, f = 1.1, r = 290.0, c0 = 950.0, c1 = 0.21, c2 = 1.3e-4, Tlo = 250.0,
               Thi = 1200.0;
  std::vector<double> record(18, 0.0);
  record[2] = T0;
  record[3] = f;
  record[4] = r;
  record[5] = 1.8e-5;
  record[6] = 0.026;
  record[7] = Tlo;
  record[8] = Thi;
  record[9] = c0;
  record[10] = c1;
  record[11] = c2;
  record[15] = 1.0;
  pn2RegisterGasProp_(record.data(), "polynomial", 4);
  auto cp = [&](double T) { return f * (c0 + c1 * (T - T0) + c2 * (T - T0) * (T - T0)); };
  // This local H, like S below, hides the fixture's helper of the same name, hence the qualified
  // calls further down. It is zero at T0, so it is compared with differences of the gas's
  // enthalpy.
  auto H = [&](double T) {  // integral of cp from T0
    const double d = T - T0;
    return f * (c0 * d + c1 * d * d / 2.0 + c2 * d * d * d / 3.0);
  };
  auto S = [&](double T) {  // integral of cp/T from T0, cp = A + B T + C T^2
    // Expanding the powers of T - T0 makes cp/T integrable term by term. Here A = 981.6675, B =
    // 0.1309 and C = 1.43e-4, which at 350 K add up to 1045 = f c0.
    const double A = f * (c0 - c1 * T0 + c2 * T0 * T0), B = f * (c1 - 2.0 * c2 * T0), C = f * c2;
    return A * std::log(T / T0) + B * (T - T0) + C * (T * T - T0 * T0) / 2.0;
  };
  // Fixes the integration constant: at T0 the enthalpy is cp(T0) T0 = 1045 * 350 = 365750 J/kg, as
  // if cp had been constant from 0 K.
  EXPECT_NEAR(Registrations::H(4, T0), f * c0 * T0, 1e-12 * f * c0 * T0);
  for (double T : {250.0, 400.0, 777.0, 1200.0}) {
    EXPECT_NEAR(Cp(4, T), cp(T), 1e-12 * cp(T)) << T;
    EXPECT_NEAR(Registrations::H(4, T) - Registrations::H(4, T0), H(T), 1e-12 * f * c0 * T) << T;
    EXPECT_NEAR(Registrations::S(4, T) - Registrations::S(4, T0), S(T), 1e-12 * f * c0) << T;
  }
  // Outside [Tlo, Thi] cp goes on linearly with the end value and slope.
  const double slopeHigh = f * (c1 + 2.0 * c2 * (Thi - T0)),
               slopeLow = f * (c1 + 2.0 * c2 * (Tlo - T0));
  // The slope at 1200 K is 0.4741, so 300 K further cp rises by 142.23 from 1344.67. Evaluating
  // the polynomial itself there would give a larger value.
  EXPECT_NEAR(Cp(4, 1500.0), cp(Thi) + slopeHigh * 300.0, 1e-9 * cp(Thi));
  EXPECT_NEAR(Cp(4, 150.0), cp(Tlo) - slopeLow * 100.0, 1e-9 * cp(Tlo));
  const GasProp &g = Gas(4);
  EXPECT_EQ(g.def_kind, 2);
  // Thi limits the cp polynomial only; the equation of state does not take it over as its upper
  // limit.
  EXPECT_EQ(g.eos_tmax, 1e15);
  // f = 1 and c1 = c2 = 0: cp = c0 and h = c0 T.
  record[3] = 1.0;
  record[10] = record[11] = 0.0;
  sagrgp_(record.data(), "constant", 5);
  EXPECT_NEAR(Cp(5, 600.0), c0, 1e-9);
  EXPECT_NEAR(Registrations::H(5, 600.0), c0 * 600.0, 1e-9);
}

TEST_F(Registrations, ARealGasFromA7CoefficientSetMatchesJanaf) {
  std::vector<double> real = {0.0280134, 126.192, 3.3958e6, 0.0372, 100.0, 2000.0};
  std::vector<double> janaf = NitrogenJanaf(), transport = Transport();
  int kind = 0, index = 6;
  pn2RegisterRealGasProp_("nitrogen", real.data(), janaf.data(), transport.data(), &kind, &index);
  // The printed domain comes from the last two entries of the real-gas record, not from the 300 to
  // 3000 K span of the coefficients.
  EXPECT_EQ(Out(), "\nEoS validity domain for real gas 6: [Tmin =    100 K ; Tmax =   2000 K]\n");
  // NIST-JANAF Thermochemical Tables (Chase 1998), N2: 29.125 and 34.851
  // J/(mol K) at 300 and 1500 K.
  EXPECT_NEAR(Cp(6, 300.0) * 0.0280134, 29.125, 0.001 * 29.125);
  // 1500 K is above T2 = 1000 K and so exercises the upper coefficient range, while 300 K uses the
  // lower one.
  EXPECT_NEAR(Cp(6, 1500.0) * 0.0280134, 34.851, 0.001 * 34.851);
  const std::vector<double> &b = Gas(6).cphs_bounds;
  // The record holds T1, T3, T2; the stored bounds must be ascending.
  EXPECT_EQ(b, (std::vector<double>{300.0, 1000.0, 3000.0})) << "registered as (T1, T2, T3)";
  // The legacy transport laws of the record.
  double p = 1e5, T = 400.0;
  EXPECT_NEAR(sagum_(&p, &T, &index), 1.78e-5 * std::pow(10.0, 0.1), 1e-18);
  EXPECT_NEAR(sagmal_(&p, &T, &index), 0.0259 * 1.2, 1e-15);
  // With Peng-Robinson the residual parts come on top.
  kind = 4;
  index = 8;
  sagrrgp_("nitrogen PR", real.data(), janaf.data(), transport.data(), &kind, &index);
  EXPECT_EQ(Gas(8).eos_kind, 4);
  EXPECT_EQ(tvk::pneumatics::RealGasRecordIfAny()->gases, get_gas_struct_());
}

TEST_F(Registrations, JanafRangesReplaceOnlyCpHs) {
  sagrpgp_(1040.0, 743.0, 1.8e-5, 0.026, "nitrogen", 1);
  std::vector<double> janaf = NitrogenJanaf();
  sagrjf_(janaf.data(), 1);
  EXPECT_EQ(Gas(1).def_kind, 3);
  // Dividing by the gas's own r compares the dimensionless cp/R, about 3.503. The registered r of
  // 297 differs slightly from that of real nitrogen, so cp per kilogram would carry that
  // difference.
  EXPECT_NEAR(Cp(1, 300.0) / Gas(1).r, 29.125 / 8.314462618, 0.001 * 29.125 / 8.314462618);
  double p = 1e5, T = 600.0;
  int gas = 1;
  EXPECT_NEAR(sagum_(&p, &T, &gas), 1.8e-5, 1e-18);
  EXPECT_NEAR(sagmal_(&p, &T, &gas), 0.026, 1e-15);
  EXPECT_DOUBLE_EQ(Gas(1).r, 297.0);
}

TEST_F(Registrations, AdditionsNeedAnExistingGas) {
  // Gas 1 exists, so the refusals below concern the missing index 4 and not an empty gas table.
  DefinePerfectGas(1);
  std::vector<double> janaf = NitrogenJanaf();
  int missing = 4;
  const std::vector<std::function<void()>> additions = {[&] { sagrjf_(janaf.data(), 4); },
                                                        [&] { sagrpavp_("T*2", &missing); },
                                                        [] { sagseteosuserd_(4); }};
  for (const auto &addition : additions) {
    ClearCaptured();
    EXPECT_EQ(ExitCodeOf(addition), 1);
    EXPECT_NE(Err().find("\nPneumatic gas type index 4 is not set."), std::string::npos) << Err();
  }
}

TEST_F(Registrations, AUserDefinedGasTakesThePlaceholders) {
  sagsetuserd_(2);
  int gas = 2;
  double p = 3e5, T = 450.0;
  EXPECT_EQ(sagtyp_(&gas), 2);
  for (auto property : {sagohr_, sagum_, sagpc_, sagvc_, sagmal_, sagh_, sags_})
    EXPECT_EQ(property(&p, &T, &gas), 1.0);
  EXPECT_EQ(sagr_(&gas), 1.0);
  EXPECT_EQ(sagdvdt_p_(&p, &T, &gas), -1.0);  // -v^2 drho/dT with v = 1
  EXPECT_EQ(sagdvdp_t_(&p, &T, &gas), -1.0);
  // The user function's value is returned directly. Deriving it as v - T dv/dT from the values
  // above would give 1 + 450 = 451.
  EXPECT_EQ(sagdhdp_t_(&p, &T, &gas), 1.0);
  // A user-defined equation of state: (dp/dT)_v from the two user
  // derivatives, no recursion.
  sagseteosuserd_(2);
  EXPECT_EQ(Gas(2).eos_kind, 99);
  // From -(drho/dT)/(drho/dp) with both derivatives equal to 1.
  EXPECT_EQ(sagdpdt_v_(&p, &T, &gas), -1.0);
  EXPECT_EQ(sagvc_(&p, &T, &gas), 1.0);
  // Refused on a gas whose properties are not user-defined.
  DefinePerfectGas(3);
  EXPECT_EQ(ExitCodeOf([] { sagseteosuserd_(3); }), 1);
  EXPECT_NE(Err().find("needs user-defined properties: gas 3"), std::string::npos) << Err();
  // The refusal must leave the equation of state of gas 3 as it was.
  EXPECT_EQ(Gas(3).eos_kind, 0);
}

TEST_F(Registrations, VapourPressureExpressionsAndFiles) {
  DefinePerfectGas(1);
  int gas = 1;
  EXPECT_EQ(sagrpavp_("1e5*exp(T/100 - 3)", &gas), 1);
  // A stored expression has an index of zero or more; -1 means that the gas has none.
  EXPECT_GE(Gas(1).psat_expression, 0);
  WriteFile("psat.data", "# Table format: 1D\n250 1e4\n300 1e5\n");
  const std::string file = Path("psat.data");
  EXPECT_EQ(sagrpavp_(file.c_str(), &gas), 1) << Err();
  EXPECT_GE(Gas(1).psat_expression, 0);
  const std::string missing = Path("no_such_psat.data");
  ClearCaptured();
  // An unreadable file is not fatal: the call returns 0 with a warning. The expression set by the
  // earlier successful call is dropped rather than kept, as the -1 below shows.
  EXPECT_EQ(sagrpavp_(missing.c_str(), &gas), 0);
  EXPECT_NE(Err().find("\nWarning: Did not manage to read file " + missing + ".\n"),
            std::string::npos)
      << Err();
  EXPECT_EQ(Gas(1).psat_expression, -1);
}

}  // namespace
