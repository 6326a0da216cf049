// Surface tension: water's correlation against the IAPWS values, the
// critical-temperature overrides of the power laws, the correlations' edge
// cases, and the user slots (the count, the coefficient rows, expressions
// and callbacks, and every refusal).
#include <cmath>
#include <string>

#include "libraries/two_phase/models/surface_tension.h"
#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace tvktest {
namespace {

class SurfaceTension : public tpftest::TwoPhaseTest {
 protected:
  void SetUp() override {
    TwoPhaseTest::SetUp();
    // Water (catalogue number 6), its first variant: T_c = 647.096 K.
    block_ = F(Create(6)).first_block;
  }
  double S0(double T, int slot) { return sigma_0_(&T, &slot, &block_); }
  double S1(double T, int slot) { return sigma_1_(&T, &slot, &block_); }
  int block_ = -1;
};

// IAPWS 2014 (revised release on the surface tension of ordinary water),
// table 1 in mN/m, two decimals as published; and the same correlation
// computed by python3-iapws 1.5.3 (iapws._iapws._Tension), as collected in
// shared/data/fluids/check_values.json (quantity "sigma", fluid "water").
TEST_F(SurfaceTension, WaterAgainstPublishedValues) {
  ASSERT_EQ(B(block_).T_c, 647.096);
  const double published[][2] = {{273.16, 75.65}, {283.15, 74.22}, {293.15, 72.74}, {303.15, 71.19},
                                 {313.15, 69.60}, {323.15, 67.94}, {333.15, 66.24}, {343.15, 64.48},
                                 {353.15, 62.67}, {363.15, 60.82}, {373.15, 58.91}, {393.15, 54.97},
                                 {413.15, 50.86}, {433.15, 46.59}, {453.15, 42.19}, {473.15, 37.67},
                                 {523.15, 26.04}, {573.15, 14.36}, {623.15, 3.67},  {643.15, 0.39}};
  for (const auto &row : published) EXPECT_NEAR(1000 * S1(row[0], 3), row[1], 0.005) << row[0];
  const double computed[][2] = {{280, 74.67677366391062},  {300, 71.68596252716256},
                                {350, 63.247696009854884}, {373.15, 58.911868587664074},
                                {400, 53.57792640201927},  {450, 42.891499156505915},
                                {500, 31.471976082595116}, {550, 19.72992203643989},
                                {600, 8.37561087288565},   {640, 0.80882285522127}};
  for (const auto &row : computed) EXPECT_NEAR(1000 * S1(row[0], 3) / row[1], 1, 1e-12) << row[0];
  EXPECT_EQ(S1(647.2, 3), 0);
  EXPECT_EQ(S1(647.096, 3), 0);
}

// Code 1: R1234yf (catalogue row 20) and H2O2 (row 6) take their own
// critical temperatures whatever the block holds; 0 from T_c on.
TEST_F(SurfaceTension, PowerLawsAndTheirCriticalTemperatures) {
  tpf_props_block &b = B(block_);
  const struct {
    int row;
    double Tc;
  } cases[] = {{20, 395.37}, {6, 730.15}, {5, 647.096}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    b.row = c.row;
    for (double T : {200.0, 390.0}) {
      EXPECT_NEAR(S0(T, 7), 0.052 * std::pow(1 - T / c.Tc, 1.197), 1e-15);
      EXPECT_NEAR(S0(T, 4), 0.141031 * std::pow(1 - T / c.Tc, 1.2222), 1e-15);
    }
    EXPECT_EQ(S0(c.Tc, 7), 0);
    EXPECT_EQ(S0(c.Tc + 10, 7), 0);
  }
  b.row = 5;
  EXPECT_EQ(S0(300, 19), 0);  // R1233ZD's row holds sigma0 = 0
}

// Code 2: slot 7 repeats slot 2, slots 17-22 give 0, slot 15 has its own
// reference temperature and gives 0 above it, tau = 0 at T_c.
TEST_F(SurfaceTension, CorrelationEdgeCases) {
  for (double T : {250.0, 400.0, 600.0}) EXPECT_EQ(S1(T, 7), S1(T, 2));
  for (int slot = 17; slot <= 22; ++slot) EXPECT_EQ(S1(300, slot), 0) << slot;
  for (int slot = 0; slot <= 16; ++slot) {
    if (slot == 15) continue;
    EXPECT_EQ(S1(647.096, slot), 0) << slot;
  }
  const double t = 1 - 400 / 543.87;
  EXPECT_NEAR(S1(400, 15), 0.0476182 * std::pow(t, 1.1914) + 5.992036e-17 * std::pow(t, 2.1914),
              1e-16);
  EXPECT_EQ(S1(543.87, 15), 0);
  EXPECT_EQ(S1(600, 15), 0);  // between 543.87 K and T_c
  const double tau = 1 - 300 / 647.096;
  EXPECT_NEAR(S1(300, 14), 0.0154 * std::pow(tau, 4.18) + 0.048 * std::pow(tau, 1.17), 1e-16);
  EXPECT_NEAR(S1(300, 8), tau * (0.000389057 + 0.00052141 * tau - 0.000579737 * tau * tau), 1e-18);
}

// Ten user slots 23-32, the eleventh refused; the count starts again
// after the end of the run.
TEST_F(SurfaceTension, UserSlotCount) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(sigma_add_user_fluid_(), 23 + i);
  ClearCaptured();
  EXPECT_EQ(sigma_add_user_fluid_(), -1);
  EXPECT_EQ(Err(), "\nReaching the maximum number of TPF fluids (10).\n");
  EndRun();
  EXPECT_EQ(sigma_add_user_fluid_(), 23);
}

TEST_F(SurfaceTension, UserCoefficientRows) {
  int slot = 23;
  double c[2] = {0.07, 1.25};
  EXPECT_EQ(sigma0_user_init_(&slot, c), 0);
  EXPECT_NEAR(S0(500, 23), 0.07 * std::pow(1 - 500 / 647.096, 1.25), 1e-15);
  for (int bad : {22, 33, -1}) {
    ClearCaptured();
    slot = bad;
    EXPECT_EQ(sigma0_user_init_(&slot, c), -1);
    EXPECT_EQ(Err(), "\nsigma0_user_init: surface tension slot " + std::to_string(bad) +
                         " is not a user slot (23-32).\n");
  }
  EXPECT_EQ(sigma0[22][0], 0.0447);  // the built-in row is untouched
  sigma0[23][0] = sigma0[23][1] = 0;
}

double Callback(int *argument, double *T) { return *argument * 1e-3 + *T * 1e-6; }

// Expressions of "T" and callbacks in the user slots of code 2, and what
// each refusal prints.
TEST_F(SurfaceTension, UserExpressionsAndCallbacks) {
  int slot = 24, argument = 5;
  EXPECT_EQ(sigma1_user_init_(&slot, nullptr, Callback, &argument), 0);
  EXPECT_DOUBLE_EQ(S1(300, 24), 5e-3 + 300e-6);
  WriteFile("sigma.txt", "0.07*(1-T/600)^1.25\n");
  slot = 25;
  EXPECT_EQ(sigma1_user_init_(&slot, Path("sigma.txt").c_str(), nullptr, nullptr), 0);
  EXPECT_NEAR(S1(300, 25), 0.07 * std::pow(0.5, 1.25), 1e-15);
  // The end of the run releases the run's expressions: the slots are
  // emptied with them (an old handle would name another expression).
  EndRun();
  block_ = F(Create(6)).first_block;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(S1(300, 25), 1);
  EXPECT_EQ(Err(), "sigma_1_: surface tension slot 25 has no expression and no callback.\n");
  TVK_EXPECT_EXIT_CODE(S1(300, 24), 1);

  const std::string longest = "0.05" + std::string(2050, ' ');
  WriteFile("longest.txt", longest + "\n");
  slot = 26;
  EXPECT_EQ(sigma1_user_init_(&slot, Path("longest.txt").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(S1(300, 26), 0.05);

  WriteFile("too_long.txt", longest + "+\n");
  WriteFile("bad.txt", "0.07*(1-T/600\n");
  const struct {
    const char *file;
    std::string message;
  } refusals[] = {
      {"missing.txt", "\nUnable to initialize surface tension expression.\n"},
      {"too_long.txt", "\nThe first line of " + Path("too_long.txt") +
                           " is longer than 2054 characters.\n"
                           "\nUnable to initialize surface tension expression from " +
                           Path("too_long.txt") + ".\n"},
      {"bad.txt",
       "\nUnable to initialize surface tension expression from " + Path("bad.txt") + ".\n"},
  };
  for (const auto &r : refusals) {
    SCOPED_TRACE(r.file);
    ClearCaptured();
    slot = 27;
    EXPECT_EQ(sigma1_user_init_(&slot, Path(r.file).c_str(), nullptr, nullptr), -1);
    const std::string err = Err();
    ASSERT_GE(err.size(), r.message.size()) << err;
    EXPECT_EQ(err.substr(err.size() - r.message.size()), r.message);
  }
  slot = 22;
  EXPECT_EQ(sigma1_user_init_(&slot, nullptr, Callback, &argument), -1);
  // A user slot with neither expression nor callback ends the run.
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(S1(300, 27), 1);
  EXPECT_EQ(Err(), "sigma_1_: surface tension slot 27 has no expression and no callback.\n");
  TVK_EXPECT_EXIT_CODE(S1(300, 33), 1);
  TVK_EXPECT_EXIT_CODE(S0(300, 34), 1);
  TVK_EXPECT_EXIT_CODE(S0(300, -1), 1);
}

}  // namespace
}  // namespace tvktest
