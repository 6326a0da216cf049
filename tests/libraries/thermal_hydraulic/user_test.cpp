// Vapour-pressure laws, the cavitation parameters of a node and the reader
// of file name or expression lines.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "libraries/thermal_hydraulic/th_bode.h"
#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::ExitCodeOf;
using thtest::FluidTest;

using thtest::Fluid;

using thtest::FirstLine;

TEST_F(FluidTest, VapourPressureLawsFollowTheTemperature) {
  thtest::RegisterSynthetic(1, 20.0, 3);
  int one = 1;
  const std::string high = FirstLine(thtest::DataFile("water_pvaph.expr"));
  const std::string low = thtest::DataFile("water_pvapl.data");
  ASSERT_EQ(thh_set_pvap_laws_(high.c_str(), low.c_str(), &one), 0);
  // The table holds half the IF97 saturation pressure: the expression is
  // twice the table at its knots (a check of the expression's text).
  std::ifstream table(low);
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    double T = 0.0, half = 0.0;
    std::istringstream(line) >> T >> half;
    ASSERT_EQ(thh_reset_pvap_(&T, &one), 0);
    EXPECT_NEAR(Fluid(1)->pvaph, 2.0 * half * 1e5, 1e-9 * half * 1e5) << T;
    EXPECT_NEAR(Fluid(1)->pvapl, half * 1e5, 1e-9 * half * 1e5) << T;
    ++rows;
  }
  EXPECT_EQ(rows, 41);
  // IAPWS-IF97 saturation pressure at 20 degC (its own check value range).
  double T = 20.0;
  thh_reset_pvap_(&T, &one);
  EXPECT_NEAR(Fluid(1)->pvaph, 2339.21, 0.01);
  // The vapour density follows the law at 0 degC.
  EXPECT_NEAR(Fluid(1)->rhovap, 611.2127 * 18.2e-3 / (8.3145107 * 273.15), 1e-6);
  // While the registry says so, the laws are not evaluated.
  get_thh_props()->no_pvap_reset = 1;
  const double kept = Fluid(1)->pvaph;
  T = 80.0;
  EXPECT_EQ(thh_reset_pvap_(&T, &one), 0);
  EXPECT_EQ(Fluid(1)->pvaph, kept);
  get_thh_props()->no_pvap_reset = 0;
}

TEST_F(FluidTest, InconsistentVapourPressuresEndTheRun) {
  thtest::RegisterSynthetic(1, 20.0, 3);
  int one = 1;
  struct Case {
    const char *high, *low, *message;
  } cases[] = {
      {"0.02 + T / 1000", "0.03",
       "Error in vapor pressure definition for fluid with thermal "
       "hydraulic index 1"},
      {"0.02", "0.02",
       "Though, for T = 0.000000 degC, pvapl = 0.020000 barA and pvaph = 0.020000 "
       "barA."},
      {"3000", "0.01", "pvaph (3000.000000 barA) is greater than psat (2500.000000 barA)"},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    EXPECT_EQ(ExitCodeOf([&] { thh_set_pvap_laws_(c.high, c.low, &one); }), 1) << c.high;
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
    EXPECT_NE(Err().find("Terminating the program."), std::string::npos);
  }
  // A text that is neither an expression nor a table.
  ClearCaptured();
  EXPECT_EQ(thh_set_pvap_laws_("no such file.data", "0.01", &one), 2);
  EXPECT_NE(Err().find("Error while loading pvaph2T string"), std::string::npos);
  // Silenced while the fluid tests are off; checked once they are on again,
  // also at a temperature evaluated before.
  set_no_test(1);
  EXPECT_EQ(thh_set_pvap_laws_("0.02", "0.03", &one), 0);
  set_no_test(0);
  double T = 0.0;
  EXPECT_EQ(ExitCodeOf([&] { thh_reset_pvap_(&T, &one); }), 1);
  // A new gas saturation pressure is checked against laws evaluated before.
  ASSERT_EQ(thh_set_pvap_laws_("0.02", "0.01", &one), 0);
  double psat = 1500.0;
  thh_reset_psat_(&psat, &one);
  ClearCaptured();
  EXPECT_EQ(ExitCodeOf([&] { thh_reset_pvap_(&T, &one); }), 1);
  EXPECT_NE(Err().find("is greater than psat"), std::string::npos);
}

TEST_F(FluidTest, CavitationParametersOfANode) {
  InitDiscontinuityHandling(GetGlobalSystem());
  thtest::RegisterSynthetic(1, 20.0, 2);
  const th_fluid *f = Fluid(1);
  thh_node node;
  double p = -5.0, T = 30.0, xg = 2e-4, xu = 1e-4;
  int one = 1;
  tfnodeptix_(&node, &p, &T, &one, &xg, &xu);
  getredstep();
  double rho = 990.0, out[10];
  cavitationparam_(&node, &rho, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6],
                   &out[7], &out[8], &out[9]);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(getredstep(), 1);
  EXPECT_EQ(out[0], 1.0);  // theta: all gas free below pvaph
  EXPECT_EQ(out[2], 1.0);  // phi: all vapour below pvapl
  EXPECT_EQ(out[4], f->rhoref);
  EXPECT_EQ(out[5], f->rhovap);
  EXPECT_DOUBLE_EQ(out[6], f->rhoref * (1 - f->xair) / rho);
  EXPECT_DOUBLE_EQ(out[9], (1 - f->xair) * f->rhoref + f->xair * f->rhoair);
  for (double value : out) EXPECT_TRUE(std::isfinite(value));
  // At a pressure of the release region.
  p = 2e5;
  cavitationparam_(&node, &rho, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6],
                   &out[7], &out[8], &out[9]);
  EXPECT_DOUBLE_EQ(out[7], f->xair * 303.15 / 273.15 * std::pow(101300.0 / 2e5, f->rgamma));
  EXPECT_EQ(out[0], tftheta_(&node));
  EXPECT_EQ(out[1], tfdthetadp_(&node));
}

// A law given as an expression is taken as one, without being looked up as
// a file first: the shipped vapour-pressure expression (longer than a file
// name may be) and short expressions of T, or of T and P, build their laws
// without a word about files; a table file is still checked and read.
TEST_F(FluidTest, ExpressionLawsAreNotLookedUpAsFiles) {
  thtest::RegisterSynthetic(1, 20.0, 3);
  int one = 1;
  const std::string shipped = FirstLine(thtest::DataFile("water_pvaph.expr"));
  ASSERT_GT(shipped.size(), 512u);
  const std::string table = thtest::DataFile("water_pvapl.data");
  ClearCaptured();
  ASSERT_EQ(thh_set_pvap_laws_(shipped.c_str(), table.c_str(), &one), 0);
  ASSERT_EQ(thh_set_pvap_laws_("0.05 + 0.001 * T", "0.01 + 0.0005 * T", &one), 0);
  double T = 20.0;
  ASSERT_EQ(thh_reset_pvap_(&T, &one), 0);
  EXPECT_NEAR(Fluid(1)->pvaph, (0.05 + 0.02) * 1e5, 1e-9);
  const char *units[] = {"barA", "degC", "barA"};
  EXPECT_GE(tfbdcreatesplorexppti_("1 + 0.01 * T + 0.001 * P", const_cast<char **>(units)), 0);
  EXPECT_EQ(Err().find("Impossible to open"), std::string::npos) << Err();
  EXPECT_EQ(Err().find("too long"), std::string::npos) << Err();
}

TEST_F(FluidTest, FileNameOrExpressionLines) {
  const std::string sub = Path("sub");
  std::filesystem::create_directory(sub);
  WriteFile("parent.data", "x");
  std::ofstream(sub + "/lines.txt", std::ios::binary)
      << "parent.data\r\n2 * T + 1\n$TH_TEST_DIR/parent.data\n"
      << std::string(2048, 'x') << "\nlast";
  setenv("TH_TEST_DIR", dir_.c_str(), 1);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(sub);
  FILE *file = std::fopen("lines.txt", "rb");
  ASSERT_NE(file, nullptr);
  const std::string expected[] = {"../parent.data", "2 * T + 1", dir_ + "/parent.data"};
  for (const std::string &e : expected) EXPECT_EQ(tvktest::Owned(GetFileNameFromText(file)), e);
  EXPECT_EQ(GetFileNameFromText(file), nullptr);  // 2048 characters: refused
  EXPECT_NE(Err().find("A line of more than 2047 characters"), std::string::npos);
  EXPECT_EQ(tvktest::Owned(GetFileNameFromText(file)), "last");
  EXPECT_EQ(GetFileNameFromText(file), nullptr);  // end of file
  std::fclose(file);
  std::filesystem::current_path(previous);
  unsetenv("TH_TEST_DIR");
}

}  // namespace
