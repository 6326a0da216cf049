// PNGD00: user-defined perfect gases from their constants, predefined gases
// from the shipped data files (checked against published property values),
// the freezing of a predefined perfect gas, and the parameter and file
// errors with their messages.
#include <filesystem>

#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

// The property shortcuts read whatever gas is registered under the index, so a definition must
// have succeeded before they are called. They check nothing themselves; pressure defaults to 1e5
// Pa and the gas index to 1, the index DefinePredefined uses.
class Pngd00Test : public PneumaticsTest {
 protected:
  // A predefined gas under index 1.
  int DefinePredefined(int type, int properties, double freezeAt = 293.15) {
    Pngd00 d;
    // The integers are gas index, fluid definition, properties definition and the choice of given
    // constants. That last one stays at 1 only to pass its range check of 1 to 6.
    d.ip = {1, type, properties, 1};
    // Reference temperature in K. It decides the result for properties 1, where the gas is frozen
    // at this point.
    d.rp[7] = freezeAt;
    return Define(d);
  }
  // The library takes pointers, so the by-value parameters serve as addressable copies and callers
  // can pass literals.
  static double Cp(double T, int gas = 1, double p = 1e5) { return sagpc_(&p, &T, &gas); }
  static double H(double T, int gas = 1, double p = 1e5) { return sagh_(&p, &T, &gas); }
  static double S(double T, int gas = 1, double p = 1e5) { return sags_(&p, &T, &gas); }
};

TEST_F(Pngd00Test, EverySettingCompletesTheSamePerfectGas) {
  // cp 1005, cv 718: r 287, gamma 1005/718. Unused constants hold nonsense.
  const double cp = 1005.0, cv = 718.0, r = 287.0, gamma = cp / cv;
  struct Case {
    int setting;
    std::vector<double> constants;  // cp, cv, gamma, r
  };
  // Each row gives real values only for the two constants its setting reads. Setting 4, for
  // instance, has cv = 718 and gamma = 1.39972, hence cp = gamma cv = 1005 and r = cp - cv = 287.
  // Reading a -1 by mistake would spoil r or cp.
  const Case cases[] = {{1, {-1, -1, gamma, r}},  {2, {cp, cv, -1, -1}}, {3, {cp, -1, gamma, -1}},
                        {4, {-1, cv, gamma, -1}}, {5, {cp, -1, -1, r}},  {6, {-1, cv, -1, r}}};
  int index = 1;
  for (const Case &c : cases) {
    Pngd00 d;
    d.ip = {index, 1, 1, c.setting};
    for (int i = 0; i < 4; ++i) d.rp[size_t(i)] = c.constants[size_t(i)];
    ASSERT_EQ(Define(d), -1) << c.setting << Err();
    const GasProp &g = Gas(index);
    EXPECT_NEAR(g.r, r, 1e-9) << c.setting;
    // The molar mass has to come from r: 8.3145 / 287 = 0.02897038 kg/mol. The 28.97 g/mol in
    // rp[6] would give 0.02897, about 4e-7 off and far outside the tolerance.
    EXPECT_NEAR(g.molar_mass, 8.3145 / r, 1e-15) << c.setting;
    for (double T : {50.0, 300.0, 2500.0}) {
      double p = 2e5;
      EXPECT_NEAR(sagpc_(&p, &T, &index), cp, 1e-9) << c.setting << " " << T;
      // The parameter is 0.018 in thousandths of a Pa s, so the law must return 1.8e-5 Pa s
      // whatever the temperature.
      EXPECT_NEAR(sagum_(&p, &T, &index), 1.8e-5, 1e-15);
      EXPECT_NEAR(sagmal_(&p, &T, &index), 0.026, 1e-12);
    }
    EXPECT_STREQ(g.name.data(), "air (perfect)");
    EXPECT_STREQ(g.submodel.data(), "PNGD00");
    // A new index for each case keeps an earlier gas from standing in for one that was not stored.
    ++index;
  }
  EXPECT_EQ(Err(), "");
}

TEST_F(Pngd00Test, InitialisationScalesViscosityAndMolarMass) {
  Pngd00 d;
  int instance = 3;
  // This entry converts the caller's array in place, so d.rp no longer holds input units
  // afterwards. Define does not reach it, as it runs the pre-initialisation alone.
  pngd00in_(&instance, d.rp.data(), d.ip.data(), d.Texts());
  EXPECT_DOUBLE_EQ(d.rp[4], 0.018 * 0.001);
  EXPECT_DOUBLE_EQ(d.rp[6], 28.97 * 0.001);
  // 36 is the first value past the last fluid definition, 35.
  d.ip[1] = 36;
  EXPECT_EQ(ExitCodeOf([&] { pngd00in_(&instance, d.rp.data(), d.ip.data(), d.Texts()); }), 1);
  EXPECT_EQ(Err(),
            "\nfluid definition must be in range [1..35].\nParameter fluid_definition = "
            "36.\n\nFatal error in "
            "PNGD00 instance 3.\nTerminating the program.\n");
}

TEST_F(Pngd00Test, RangeAndConstantErrorsStopBeforeAnythingIsRegistered) {
  struct Case {
    const char *what;
    std::vector<int> ip;
    std::vector<double> rp;
    std::string message;
  };
  const std::vector<double> good = {1005.0, 718.0, 1.4, 287.0, 0.018, 0.026, 28.97, 293.15};
  // With setting 3, r = cp (1 - 1 / gamma), so a gamma of 1 gives r = 0 and breaks cp > r > 0.
  std::vector<double> gammaOne = good;
  gammaOne[2] = 1.0;
  std::vector<double> noViscosity = good;
  noViscosity[4] = 0.0;
  // Works on a copy, so the shared good values stay intact for the other cases.
  auto withR = [&good](double r) {
    std::vector<double> rp = good;
    rp[3] = r;
    return rp;
  };
  // Range errors are collected before the single exit: gas index 0 with fluid 0 yields both
  // messages. Each text is the complete output up to the fatal block, which the loop appends.
  const std::vector<Case> cases = {
      {"gas index 101",
       {101, 1, 1, 2},
       good,
       "\ngas type index must be in range [1..100].\nParameter gas_type_index = 101.\n"},
      {"gas index 0 and fluid 0",
       {0, 0, 1, 2},
       good,
       "\ngas type index must be in range [1..100].\nParameter gas_type_index = 0.\n"
       "\nfluid definition must be in range [1..35].\nParameter fluid_definition = 0.\n"},
      {"properties 7",
       {1, 1, 7, 2},
       good,
       "\nproperties definition must be in range [1..6].\nParameter properties_definition = 7.\n"},
      {"setting 0",
       {1, 1, 1, 0},
       good,
       "\nsetting properties through must be in range [1..6].\nParameter "
       "setting_properties_through = 0.\n"},
      {"gamma of 1",
       {1, 1, 1, 3},
       gammaOne,
       "\nThe gas constants give r = 0 J/kg/K and cp = 1005 J/kg/K: a perfect gas needs cp > r > "
       "0.\n"
       "Parameters cp and gamma.\n"},
      {"no viscosity",
       {1, 1, 1, 2},
       noViscosity,
       "\nThe viscosity (0 Pa.s) must be greater than zero.\nParameter viscosity.\n"},
      // r = R / M: a gas constant of 1e300 J/kg/K is a molar mass of 8e-297
      // g/mol, one of 1 J/kg/K a molar mass of 8315 g/mol.
      {"r of 1e300",
       {1, 1, 1, 1},
       withR(1e300),
       "\nThe gas constants give r = 1e+300 J/kg/K, a molar mass of 8.3145e-297 g/mol: a gas has a "
       "molar mass "
       "between 1 and 1000 g/mol.\nParameters r and gamma.\n"},
      {"r of 1",
       {1, 1, 1, 1},
       withR(1.0),
       "\nThe gas constants give r = 1 J/kg/K, a molar mass of 8314.5 g/mol: a gas has a molar "
       "mass between 1 "
       "and 1000 g/mol.\nParameters r and gamma.\n"},
  };
  for (const Case &c : cases) {
    // The output is compared as a whole, so text left from the previous case would fail the next
    // one.
    ClearCaptured();
    Pngd00 d;
    d.ip = c.ip;
    d.rp = c.rp;
    d.instance = 4;
    EXPECT_EQ(Define(d), 1) << c.what;
    EXPECT_EQ(Err(), c.message + "\nFatal error in PNGD00 instance 4.\nTerminating the program.\n")
        << c.what;
    // This holds only while no case in the table succeeds, since one registered gas would leave a
    // registry behind for all later cases.
    EXPECT_EQ(tvk::pneumatics::RegistryIfAny(), nullptr) << c.what;
  }
}

TEST_F(Pngd00Test, TextsLongerThan511CharactersAreRefused) {
  Pngd00 d;
  // One character over the limit of 511.
  d.texts[4] = std::string(512, 'n');
  EXPECT_EQ(Define(d), 1);
  EXPECT_NE(Err().find("The gas name (text parameter 5) is longer than 511 characters."),
            std::string::npos)
      << Err();
  // 502 characters fit, but not with the suffix " (perfect)".
  ClearCaptured();
  // The suffix has 10 characters, so the full name would be 502 + 10 = 512.
  d.texts[4] = std::string(502, 'n');
  EXPECT_EQ(Define(d), 1);
  EXPECT_NE(Err().find("The gas name with its suffix is longer than 511 characters."),
            std::string::npos);
  ClearCaptured();
  // 501 + 10 = 511 is the longest full name accepted. Its length is read back below to show that
  // nothing was cut off.
  d.texts[4] = std::string(511 - 10, 'n');
  EXPECT_EQ(Define(d), -1) << Err();
  EXPECT_EQ(std::string(Gas(1).name.data()).size(), 511u);
}

TEST_F(Pngd00Test, AUserDefinedSemiPerfectGasReadsOnlyItsThreeLawFiles) {
  // One range from 300 to 1000 K whose only non-zero coefficient is the constant term, cp / R =
  // 3.5.
  WriteFile("g_cphs.data", "300 1000\n0 0 3.5 0 0 0 0\n0\n0\n");
  WriteFile("g_mu.data", "300 1000\n0 0 0 5.19\n");
  WriteFile("g_lambda.data", "300 1000\n0 0 0 5.56\n");
  Pngd00 d;
  d.ip = {2, 1, 2, 1};
  // The texts are the equation of state, cp/h/s, mu and lambda files, then the name. The first
  // path names a file that does not exist, so any attempt to read it would show up as an error.
  d.texts = {Path("no_such_eos.data"), Path("g_cphs.data"), Path("g_mu.data"),
             Path("g_lambda.data"), "my gas"};
  ASSERT_EQ(Define(d), -1) << Err();
  const GasProp &g = Gas(2);
  EXPECT_STREQ(g.name.data(), "my gas (semi perfect)");
  // Here the molar mass is the parameter itself, 28.97 g/mol in kg/mol, and r follows from it.
  EXPECT_DOUBLE_EQ(g.molar_mass, 0.02897);
  EXPECT_EQ(g.eos_kind, 0);
  int gas = 2;
  double p = 1e5, T = 500.0;
  // 3.5 * 8.3145 / 0.02897 is about 1004.5 J/(kg K).
  EXPECT_NEAR(sagpc_(&p, &T, &gas), 3.5 * 8.3145 / 0.02897, 1e-9);
  // The law yields the logarithm of the viscosity in units of 1e-7 Pa s: exp(5.19) = 179.5, or
  // 1.795e-5 Pa s.
  EXPECT_NEAR(sagum_(&p, &T, &gas), std::exp(5.19) * 1e-7, 1e-15);
}

TEST_F(Pngd00Test, MissingFilesAreReportedTogether) {
  // An installation holding only air's equation of state and cp/h/s files.
  const std::string root = Path("install");
  const std::string folder = root + "/libpn/data/nasa_properties";
  std::filesystem::create_directories(folder);
  for (const char *suffix : {"_eos.data", "_cp_h_s.data"})
    std::filesystem::copy_file(
        std::string(TVK_SOURCE_DIR) + "/libpn/data/nasa_properties/air" + suffix,
        folder + "/air" + suffix);
  // Replaces the source tree set by SetUp, which sets it again for the next test. The copies above
  // use TVK_SOURCE_DIR directly and do not depend on it.
  setenv("TVK", root.c_str(), 1);
  EXPECT_EQ(DefinePredefined(2, 2), 1);
  const std::string err = Err();
  EXPECT_NE(err.find("air_mu.data"), std::string::npos) << err;
  EXPECT_NE(err.find("air_lambda.data"), std::string::npos) << err;
  EXPECT_NE(err.find("\nError while reading file for absolute viscosity (mu) coefficients\n"),
            std::string::npos);
  EXPECT_NE(err.find("\nError while reading file for thermal conductivity (lambda) coefficients\n"),
            std::string::npos);
  // The equation of state file was copied, so a message about it would mean that a present file
  // was reported as missing.
  EXPECT_EQ(err.find("equation of state coefficients"), std::string::npos);
  const size_t fatal = err.find("\nFatal error in PNGD00 instance 1.\nTerminating the program.\n");
  ASSERT_NE(fatal, std::string::npos);
  // The match at fatal starts with a line break and its words begin at fatal + 1. Searching from
  // fatal + 2 therefore skips this block and finds only a second one.
  EXPECT_EQ(err.find("Fatal error", fatal + 2), std::string::npos) << "one fatal pair";
  EXPECT_EQ(tvk::pneumatics::RegistryIfAny(), nullptr);
}

TEST_F(Pngd00Test, WithoutTvkTheVariableIsNamed) {
  unsetenv("TVK");
  EXPECT_EQ(DefinePredefined(23, 2), 1);
  EXPECT_NE(Err().find("TVK is not a known environment variable"), std::string::npos) << Err();
}

TEST_F(Pngd00Test, TheStoichiometricExhaustHasNoDataFiles) {
  // Fluid 3 lies within 1 to 35 and passes the range check, so the failure comes from the file
  // lookup.
  EXPECT_EQ(DefinePredefined(3, 2), 1);
  EXPECT_NE(Err().find("exhaust_stoichio_eos.data"), std::string::npos) << Err();
}

TEST_F(Pngd00Test, EveryPredefinedGasDefinesFromTheShippedFiles) {
  for (int type = 2; type <= 35; ++type) {
    if (type == 3) continue;  // no composition defined
    ClearCaptured();
    Pngd00 d;
    // The fluid number doubles as the gas index, so the gases stay registered side by side.
    d.ip = {type, type, 2, 1};
    ASSERT_EQ(Define(d), -1) << type << Err();
    const GasProp &g = Gas(type);
    // Bounds at n temperatures enclose n - 1 ranges; the two further sets cover the temperatures
    // below the first bound and above the last.
    EXPECT_EQ(g.ncphs, int(g.cphs_bounds.size()) + 1) << type;
    EXPECT_GE(g.nmu, 3) << type;
    EXPECT_GE(g.nlambda, 3) << type;
    // Within the data, cp, h and s are continuous across every boundary and
    // the laws give positive transport values.
    for (size_t k = 1; k + 1 < g.cphs_bounds.size(); ++k) {
      const double Tb = g.cphs_bounds[k];
      // The nearest double below the boundary falls in the lower range, yet the step is too small
      // to change a smooth law noticeably. A difference beyond the tolerance thus points to
      // mismatched coefficient sets.
      const double below = std::nextafter(Tb, 0.0);
      EXPECT_NEAR(Cp(below, type), Cp(Tb, type), 1e-9 * Cp(Tb, type)) << type << " " << Tb;
      // Enthalpy can be close to zero or negative, so cp Tb is added to keep the tolerance
      // meaningful. With cp = 1000 and Tb = 1000 K it is at least 1e-3 J/kg.
      EXPECT_NEAR(H(below, type), H(Tb, type), 1e-9 * (std::fabs(H(Tb, type)) + Cp(Tb, type) * Tb));
      EXPECT_NEAR(S(below, type), S(Tb, type), 1e-9 * std::fabs(S(Tb, type)));
    }
    double p = 1e5, T = 400.0;
    EXPECT_GT(sagum_(&p, &T, &type), 1e-6) << type;
    EXPECT_LT(sagum_(&p, &T, &type), 1e-4) << type;
    EXPECT_GT(sagmal_(&p, &T, &type), 1e-3) << type;
    EXPECT_LT(sagmal_(&p, &T, &type), 0.5) << type;
  }
}

TEST_F(Pngd00Test, PredefinedAirMatchesPublishedProperties) {
  ASSERT_EQ(DefinePredefined(2, 2), -1) << Err();
  EXPECT_STREQ(Gas(1).name.data(), "predefined air (semi perfect)");
  // Ideal-gas cp of dry air (e.g. Cengel & Boles, Thermodynamics, Table A-2b):
  // 1005, 1030 and 1141 J/(kg K) at 300, 500 and 1000 K.
  EXPECT_NEAR(Cp(300.0), 1005.0, 1.005);
  // The cp tolerances are 0.1 percent of the published value.
  EXPECT_NEAR(Cp(500.0), 1030.0, 1.030);
  EXPECT_NEAR(Cp(1000.0), 1141.0, 1.141);
  // International Standard Atmosphere at sea level: 101325 Pa, 288.15 K,
  // 1.2250 kg/m3.
  double p = 101325.0, T = 288.15;
  int gas = 1;
  // The tolerance is half a unit of the last published digit.
  EXPECT_NEAR(sagohr_(&p, &T, &gas), 1.2250, 5e-5);
  // Viscosity and conductivity of air at 300 K (Sutherland laws of the data:
  // 18.46 uPa s, 26.2 mW/(m K) in published tables).
  T = 300.0;
  EXPECT_NEAR(sagum_(&p, &T, &gas), 18.46e-6, 0.2e-6);
  EXPECT_NEAR(sagmal_(&p, &T, &gas), 0.0262, 0.0006);
}

TEST_F(Pngd00Test, PredefinedNitrogenMatchesJanaf) {
  ASSERT_EQ(DefinePredefined(23, 2), -1) << Err();
  // NIST-JANAF Thermochemical Tables, 4th ed. (Chase 1998), N2 (ref. state):
  // Cp = 29.124, 29.580, 32.697 J/(mol K) at 298.15, 500, 1000 K.
  const double M = 0.0280134;
  // The library works per kilogram, so cp is multiplied by M before the comparison: 29.124 J/(mol
  // K) corresponds to about 1039.6 J/(kg K).
  const double janaf[][2] = {{298.15, 29.124}, {500.0, 29.580}, {1000.0, 32.697}};
  for (const auto &row : janaf) EXPECT_NEAR(Cp(row[0]) * M, row[1], 0.001 * row[1]) << row[0];
}

TEST_F(Pngd00Test, APredefinedPerfectGasIsFrozenAtItsReferencePoint) {
  ASSERT_EQ(DefinePredefined(2, 2), -1);
  // The temperature-dependent values must be taken now, because the frozen gas is later defined
  // under the same index 1.
  const double cp800 = Cp(800.0);
  double mu800 = 0.0, p = 101300.0, T = 800.0;
  int gas = 1;
  mu800 = sagum_(&p, &T, &gas);
  // The same gas frozen at 800 K.
  TvkCallAtEnd(0);
  ASSERT_EQ(DefinePredefined(2, 1, 800.0), -1) << Err();
  EXPECT_EQ(Err(), "");
  EXPECT_STREQ(Gas(1).name.data(), "predefined air (perfect)");
  EXPECT_EQ(Gas(1).eos_kind, 0);
  for (double t : {200.0, 800.0, 3000.0}) {
    EXPECT_NEAR(Cp(t), cp800, 1e-9 * cp800) << t;
    // Enthalpy of the frozen gas counts from 0 K, so it is cp800 * 200 at 200 K and does not keep
    // the level of the data file.
    EXPECT_NEAR(H(t), cp800 * t, 1e-9 * cp800 * t) << "h = cp T";
    double tt = t;
    EXPECT_NEAR(sagum_(&p, &tt, &gas), mu800, 1e-12 * mu800);
  }
  // Frozen outside the data's domain: warnings, and the run goes on.
  TvkCallAtEnd(0);
  ClearCaptured();
  // 100 K is below the 300 K lower limit of cp, mu and lambda alike, so each gets its own warning
  // while the definition still returns -1.
  ASSERT_EQ(DefinePredefined(2, 1, 100.0), -1);
  EXPECT_NE(Err().find("\nOperating temperature (100.0000 K) is outside the validity domain for cp "
                       "(300.000 - 6000.000 K)\n"),
            std::string::npos)
      << Err();
  EXPECT_NE(Err().find("outside the validity domain for mu (300.000 - 6000.000 K)"),
            std::string::npos);
  EXPECT_NE(Err().find("outside the validity domain for lam (300.000 - 6000.000 K)"),
            std::string::npos);
  EXPECT_NE(Err().find("\nWarning in PNGD00 instance 1.\n"), std::string::npos);
}

TEST_F(Pngd00Test, ConstantCpGasesFromZeroKelvinHaveNumbersBelowIt) {
  // A user-defined perfect gas (cp/h/s from 0 K, quadratic extrapolation)
  // and a predefined gas frozen as a perfect gas (one range from 0 K, the
  // extreme value): the set below 0 K continues the constant cp (its values
  // at 0 K are 0/0 in the forms), so cp and cv hold below 0 K as above.
  DefinePerfectGas(1, 1005.0, 718.0);
  Pngd00 frozen;
  frozen.ip = {2, 2, 1, 1};
  frozen.rp[7] = 800.0;
  ASSERT_EQ(Define(frozen), -1) << Err();
  LeaveFirstPass();
  for (int index : {1, 2}) {
    const GasProp &g = Gas(index);
    ASSERT_EQ(g.cphs_bounds.front(), 0.0) << index;
    for (const auto &set : g.cphs_sets)
      for (double c : set) EXPECT_TRUE(std::isfinite(c)) << index;
    // Equal coefficients below and above 0 K are what allow the exact comparison of cp further
    // down.
    EXPECT_EQ(g.cphs_sets[0], g.cphs_sets[1]) << index;
    // For the first gas cv = 1005 - 287 = 718.
    const double cp = Cp(300.0, index), cv = cp - g.r;
    for (double T : {-1e-3, -1.0, -300.0}) {
      double p = 1e5, t = T;
      EXPECT_EQ(Cp(T, index), cp) << index << " " << T;
      EXPECT_NEAR(sagvc_(&p, &t, &index), cv, 1e-12 * cv) << index << " " << T;
    }
  }
  // The loop compares each gas only with itself, so this ties the first one back to the cp it was
  // given.
  EXPECT_NEAR(Cp(300.0, 1), 1005.0, 1e-9);
}

TEST_F(Pngd00Test, APredefinedRealGasTakesTheCriticalDataOfItsFile) {
  // Fluid 23 is nitrogen and properties 6 selects the real gas.
  ASSERT_EQ(DefinePredefined(23, 6), -1) << Err();
  const GasProp &g = Gas(1);
  EXPECT_STREQ(g.name.data(), "predefined (di)nitrogen (N2) (real)");
  EXPECT_EQ(g.eos_kind, 4);
  // Compared exactly, so even a rounding between the file and the record would fail.
  EXPECT_EQ(g.eos_coeff.Tc, 126.192);
  EXPECT_EQ(g.eos_tmin, 200.0);
  EXPECT_EQ(g.eos_tmax, 20000.0);
  EXPECT_EQ(g.omega, 0.0372);
}

}  // namespace
