// The legacy single perfect gas and the atmosphere: completion from any
// pair of constants, the checks and their messages, the perfect-gas
// functions against their closed forms.
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

class LegacyGas : public PneumaticsTest {};

TEST_F(LegacyGas, AnyPairCompletesTheGas) {
  // A zero field is a constant left unset. Each row gives two of the four, and the expected pair
  // follows from gamma = cp/cv and r = cp - cv: 1.4 and 287 give cv = 287/0.4 = 717.5 and cp =
  // 1004.5.
  struct Case {
    double cp, cv, gamma, r;
    double expectedCp, expectedCv;
  };
  const Case cases[] = {
      {1005.0, 0.0, 1.4, 0.0, 1005.0, 1005.0 / 1.4}, {0.0, 718.0, 0.0, 287.0, 1005.0, 718.0},
      {0.0, 0.0, 1.4, 287.0, 1004.5, 717.5},         {0.0, 718.0, 1.4, 0.0, 718.0 * 1.4, 718.0},
      {1005.0, 0.0, 0.0, 287.0, 1005.0, 718.0},
  };
  for (const Case &c : cases) {
    double cp = c.cp, cv = c.cv, gamma = c.gamma, r = c.r, mu = 1.8e-5;
    // -1 means that the lambda returned without ending the run; a refused gas would give 1, as in
    // the next test.
    ASSERT_EQ(ExitCodeOf([&] { pnsetgas2_(&cp, &cv, &gamma, &r, &mu); }), -1) << Err();
    EXPECT_NEAR(pngetcp_(), c.expectedCp, 1e-9);
    EXPECT_NEAR(pngetcv_(), c.expectedCv, 1e-9);
    EXPECT_NEAR(pngetg_(), c.expectedCp / c.expectedCv, 1e-12);
    EXPECT_NEAR(pngetr_(), c.expectedCp - c.expectedCv, 1e-9);
    EXPECT_EQ(pngetmu_(), 1.8e-5);
  }
}

TEST_F(LegacyGas, BadDataStopsTheRunWithItsMessage) {
  struct Case {
    double cp, cv, gamma, r, mu;
    const char *message;
  };
  // One row per check: nothing set, a negative cp, cp/cv = 700/718 = 0.975, and a valid gas
  // without viscosity.
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.0, 1.8e-5,
       "\nGas data not set, GAS DATA submodel PNGD01 should\nbe included in your circuit, and at "
       "least two\nparameters "
       "of cp, cv, r and gamma should be set."},
      {-1005.0, 718.0, 0.0, 0.0, 1.8e-5,
       "\nWrong gas data, cv and cp should be greater than zero "},
      {700.0, 718.0, 0.0, 0.0, 1.8e-5, "\nWrong gas data, cp/cv=gamma should be greater than one "},
      {1005.0, 718.0, 0.0, 0.0, 0.0, "\nWrong gas data, mu should be greater than zero "},
  };
  for (const Case &c : cases) {
    // Both resets are needed in each pass: the gas set by the previous row must not fill in this
    // one, and Err() is compared as a whole, so earlier text would break the equality.
    tvk::pneumatics::ResetModuleData();
    ClearCaptured();
    double cp = c.cp, cv = c.cv, gamma = c.gamma, r = c.r, mu = c.mu;
    EXPECT_EQ(ExitCodeOf([&] { pnsetgas2_(&cp, &cv, &gamma, &r, &mu); }), 1);
    EXPECT_EQ(Err(), c.message);
  }
  // The obsolete setter passes no viscosity.
  tvk::pneumatics::ResetModuleData();
  ClearCaptured();
  double cp = 1005.0, cv = 718.0, gamma = 0.0, r = 0.0;
  EXPECT_EQ(ExitCodeOf([&] { pnsetgas_(&cp, &cv, &gamma, &r); }), 1);
  EXPECT_EQ(Err(),
            "\n The utility pnsetgas is now considered obsolete,\n please use pnsetgas2 instead\n\n"
            "\nWrong gas data, mu should be greater than zero ");
}

TEST_F(LegacyGas, PerfectGasFunctions) {
  double cp = 1004.5, cv = 717.5, mu = 1.8e-5;
  pnsetcpv2_(&cp, &cv, &mu);
  // (2/2.4)^3.5, the critical pressure ratio for gamma = 1.4.
  EXPECT_NEAR(pngetpc_(), 0.528282, 1e-6);
  double pr = 0.7;
  const double expected = std::sqrt(2.0 * 1.4 / (0.4 * 287.0)) *
                          std::sqrt(std::pow(0.7, 2.0 / 1.4) - std::pow(0.7, 2.4 / 1.4));
  EXPECT_NEAR(pngetcm_(&pr), expected, 1e-12);
  pr = -0.2;
  EXPECT_EQ(pngetcm_(&pr), 0.0);
  EXPECT_EQ(pr, 0.0) << "a negative ratio is set to 0 in the caller's variable";
  double prl = 0.99, x = 0.995;
  double threshold = 0.99;
  // Between prl and 1 the flow parameter falls linearly to zero, so x = 0.995 gives half of its
  // value at 0.99.
  EXPECT_NEAR(pngetlcm_(&prl, &x), pngetcm_(&threshold) * (0.995 - 1.0) / (0.99 - 1.0), 1e-15);
  // With prl = 1 the divisor prl - 1 is zero, and the run stops.
  prl = 1.0;
  EXPECT_EQ(ExitCodeOf([&] { pngetlcm_(&prl, &x); }), 1);
  double p = 1e5, T = 0.0;
  // A temperature of 0 K is taken as 1e-5 K, which keeps the density finite.
  EXPECT_NEAR(pngetrho_(&p, &T), 1e5 / (287.0 * 1e-5), 1e-3);
}

TEST_F(LegacyGas, TheAtmosphereIsSetButGetatpStaysStandard) {
  EXPECT_EQ(pn2getatp_(), 101300.0);
  double p = 1e5;
  pn2setatp_(&p);
  EXPECT_EQ(pn2getatp_(), 1e5);
  EXPECT_EQ(saggatp_(), 1e5);
  EXPECT_EQ(getatp_(), 101300.0);
}

}  // namespace
