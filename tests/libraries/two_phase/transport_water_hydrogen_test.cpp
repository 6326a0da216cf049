// Water and hydrogen correlations and the Younglove conductivity: published
// values, the blends and windows of the hydrogen forms, user slots.
#include <cmath>
#include <string>

#include "tests/libraries/two_phase/transport_fixture.h"

namespace transporttest {
namespace {

class WaterHydrogenTest : public TransportTest {};

// The 1985 water viscosity and the industrial conductivity formulation
// against the published values of their successors (2008, 2011), which
// they match within the older formulations' uncertainty (1 % and 2 %)
// outside the critical region, where the successors add a critical
// enhancement, and inside the older formulations' range.
TEST_F(WaterHydrogenTest, WaterAgainstItsSuccessors) {
  struct Excluded {
    bool viscosity;
    double T, rho;  // kg/m3
  };
  // The critical region (the successors' enhancement reaches 8 % and 44 %)
  // and states where the successors, fitted to newer data, differ more:
  // 1200 kg/m3 at 298 K (about 1 GPa), 400 kg/m3 at 1173 K (4.4 %) and
  // 300 kg/m3 at 1000 K (2.3 %) for the viscosity, the conductivity at 1100 kg/m3 and 300 K (1.9
  // %), 300 kg/m3 and 1000 K (4.2 %), 500 kg/m3 and 700 K (2.5 %).
  const Excluded excluded[] = {
      {true, 298.15, 1200}, {true, 1173.15, 400}, {true, 647.35, 272},   {true, 647.35, 322},
      {true, 647.35, 372},  {true, 1000, 300},    {false, 298.15, 1200}, {false, 647.35, 122},
      {false, 647.35, 222}, {false, 647.35, 272}, {false, 647.35, 322},  {false, 647.35, 372},
      {false, 647.35, 422}, {false, 300, 1100},   {false, 1000, 300},    {false, 700, 500},
  };
  int tested = 0;
  for (bool viscosity : {true, false}) {
    for (const auto &c :
         CheckValues(6, viscosity ? "mu" : "k", viscosity ? "IAPWS2008" : "IAPWS2011")) {
      double T = c.T, rho = c.rho * 18.015268;
      bool skip = false;
      for (const Excluded &e : excluded)
        skip |=
            e.viscosity == viscosity && std::fabs(e.T - T) < 1e-9 && std::fabs(e.rho - rho) < 0.5;
      if (skip) continue;
      int slot = 0;
      const double v = viscosity ? poly_mu_(&T, &rho, &slot) : poly_lam_(&T, &rho, &slot);
      EXPECT_NEAR(v, c.value, (viscosity ? 0.01 : 0.02) * c.value) << c.Describe();
      ++tested;
    }
  }
  EXPECT_GE(tested, 20);
  double T = 300, rho = 1000;
  for (int slot : {-1, 1, 5}) {
    EXPECT_EQ(poly_mu_(&T, &rho, &slot), 0.0);
    EXPECT_EQ(poly_lam_(&T, &rho, &slot), 0.0);
  }
}

// Dilute conductivities of para- and normal hydrogen at 298 K differ by
// 3.6 %: slot 0 takes the parahydrogen table, slot 1 normal hydrogen's;
// each lands within 0.6 % of its own published value (the correlation is
// older than the published one) and far from the other's.
TEST_F(WaterHydrogenTest, HydrogenDiluteConductivities) {
  for (int number : {1, 2}) {
    for (const auto &c : CheckValues(number, "k", "Assael2011")) {
      if (c.T != 298.15 || c.rho != 0) continue;
      double T = c.T, rho = c.rho * 2.01594;
      int slot = number - 1;
      EXPECT_NEAR(spec_lam_(&T, &rho, &slot), c.value, 0.006 * c.value) << c.Describe();
    }
  }
  // At low temperature the older correlation is within 4 % of the published one.
  for (int number : {1, 2}) {
    for (const auto &c : CheckValues(number, "k", "Assael2011")) {
      if (c.rho != 0) continue;
      double T = c.T, rho = 0;
      int slot = number - 1;
      EXPECT_NEAR(spec_lam_(&T, &rho, &slot), c.value, 0.04 * c.value) << c.Describe();
    }
  }
  // Dilute viscosity of normal hydrogen at 40 K within 3 %.
  for (const auto &c : CheckValues(2, "mu", "Muzny2013")) {
    if (c.rho != 0) continue;
    double T = c.T, rho = 0;
    int slot = 1;
    EXPECT_NEAR(spec_mu_(&T, &rho, &slot), c.value, 0.03 * c.value) << c.Describe();
  }
}

// Each variant of normal hydrogen (MBWR, Peng-Robinson, Helmholtz) can be
// created and bound, its ideal-gas heat capacity is the published one of
// normal hydrogen (Leachman et al. 2009: cp0 = 28.847 J/(mol K) at 300 K,
// 20.786 at 20 K, where rotation is frozen; NIST-JANAF 28.849 at 300 K),
// and its transport through the core's routing gives the published values
// of normal hydrogen: the dilute states within the older correlation's
// 0.6 % (298 K) and 4 % (low temperature) of Assael et al. (2011) and
// Muzny et al. (2013), their dense states within 3 %, except two that the
// older correlation does not cover: 100 kg/m3 at 40 K, 30 % above the
// triple-point liquid density (hundreds of MPa), and 30 kg/m3 at 35 K, 2 K
// above the critical point at the critical density, where the published
// correlation's critical enhancement is another one.
TEST_F(WaterHydrogenTest, NormalHydrogenVariantsAreUsable) {
  const struct {
    double T, cp0;
  } ideal[] = {{20, 20.786180027917911},
               {100, 22.571223834113759},
               {300, 28.847305459152900},
               {1000, 30.221643245338239}};
  for (int variant = 1; variant <= 3; ++variant) {
    SCOPED_TRACE(variant);
    ClearCaptured();
    int k = Create(2, variant, 40 + variant), row = 1, state = 1, flag = 0, library = 0;
    double aux = 0, T0 = 25;
    ASSERT_EQ(tpf_load_init2_(&row, &k, &aux, &T0, &state, &flag, &library), 0);
    EXPECT_EQ(Err(), "");
    int block = FirstBlock(k);
    const tpf_props_block &b = PropsOf(block);
    EXPECT_STREQ(tpf_get_first_fluid_()[k].name, "H2");
    EXPECT_EQ(b.eos_code, variant == 1 ? 1 : variant == 2 ? 5 : 3);
    for (const auto &i : ideal) {
      double T = i.T;
      const double cp0 =
          tpf_cv_ideal_(&T, &block) * double(b.molar_mass_gen) / 1000 + double(b.R_gen);
      EXPECT_NEAR(cp0, i.cp0, 2e-4 * i.cp0) << T;
    }
    for (const char *quantity : {"k", "mu"}) {
      const bool viscosity = quantity[0] == 'm';
      const auto rows = CheckValues(2, quantity, viscosity ? "Muzny2013" : "Assael2011");
      ASSERT_FALSE(rows.empty());
      for (const auto &c : rows) {
        if (c.rho > b.rho_t || (std::fabs(c.T - b.T_c) < 2.5 && c.rho > 0.5 * b.rho_c)) continue;
        double p = 0, v = 1 / (c.rho > 0 ? c.rho * 2.01588 : 1e-12), T = c.T, one = 1;
        const double value =
            viscosity ? tpf_mu_(&p, &v, &T, &one, &k) : tpf_lambda_(&p, &v, &T, &one, &k);
        const double rel = c.rho > 0 ? 0.03 : c.T > 250 ? 0.006 : 0.04;
        EXPECT_NEAR(value, c.value, rel * c.value) << c.Describe();
      }
    }
  }
}

// spec_lam_ is the low-temperature form below 70 K, the high-temperature
// form above 90 K and their linear blend between (so it is continuous at
// both ends).
TEST_F(WaterHydrogenTest, HydrogenConductivityBlend) {
  for (int slot : {0, 1}) {
    for (double rho : {0.0, 5.0, 40.0, 70.0}) {
      double rhom = rho / 2.01594;
      auto low = [&](double T) {
        return (dil_thc_(&T, &slot) + 1000 * excsh2_(&T, &rhom, &slot) + rcrit_(&T, &rhom, &slot)) /
               1000;
      };
      auto high = [&](double T) { return rtherm_(&T, &rhom, &slot); };
      auto lam = [&](double T) { return spec_lam_(&T, &rho, &slot); };
      EXPECT_EQ(lam(69.9), low(69.9));
      EXPECT_EQ(lam(90.1), high(90.1));
      EXPECT_NEAR(lam(80.0), 0.5 * (low(80.0) + high(80.0)), 1e-15);
      EXPECT_NEAR(lam(70.0 - 1e-9), lam(70.0 + 1e-9), 1e-9);
      EXPECT_NEAR(lam(90.0 - 1e-9), lam(90.0 + 1e-9), 1e-9);
    }
  }
}

TEST_F(WaterHydrogenTest, HydrogenTermWindows) {
  for (int slot : {0, 1}) {
    for (double rhom : {0.0, 10.0, 15.556, 25.0, 40.0}) {
      double T77 = 77, Tend = 108.35658, r = rhom;
      EXPECT_EQ(crith2_(&T77, &r, &slot), 0.0);
      EXPECT_EQ(crith2_(&Tend, &r, &slot), 0.0);
      for (double T = 77.5; T < 108.3; T += 3) EXPECT_GT(crith2_(&T, &r, &slot), 0.0) << T;
      for (double T = 14; T < 400; T += 7) EXPECT_GE(rcrit_(&T, &r, &slot), 0.0) << T;
      // Above 410 K the tables continue on straight lines (continuous at 410 K).
      double below = 410 - 1e-9, above = 410 + 1e-9;
      EXPECT_NEAR(rtherm_(&below, &r, &slot), rtherm_(&above, &r, &slot), 1e-9);
    }
    // Above 100 K the viscosity residual is the one at 100 K, whatever T.
    for (double rho : {5.0, 50.0, 60.0, 80.0}) {
      double just = 100 + 1e-9, r = rho;
      const double above100 = visc_res2_(&just, &r, &slot);
      for (double T : {100.5, 200.0, 400.0}) EXPECT_EQ(visc_res2_(&T, &r, &slot), above100) << T;
    }
  }
  // The low-temperature excess stays finite down to zero density.
  int slot = 0;
  double T = 40, zero = 0;
  EXPECT_EQ(excsh2_(&T, &zero, &slot), 0.0);
}

// H2_lam_ blends its two forms between 150 and 250 K.
TEST_F(WaterHydrogenTest, HydrogenSecondCorrelationBlend) {
  for (double rho : {1.0, 10.0, 60.0}) {
    double v = 1 / rho;
    auto lam = [&](double T) { return H2_lam_(&v, &T); };
    EXPECT_NEAR(lam(150 - 1e-9), lam(150 + 1e-9), 1e-7 * std::fabs(lam(150)));
    EXPECT_NEAR(lam(250 - 1e-9), lam(250 + 1e-9), 1e-7 * std::fabs(lam(250)));
  }
}

// The splines are built once per run and serve both slots.
TEST_F(WaterHydrogenTest, SplinesOncePerRun) {
  int slot = 0, other = 7;
  spec_lam_init_(&other);  // any other slot: nothing
  spec_lam_init_(&slot);
  double T = 200, rhom = 1;
  const double first = rtherm_(&T, &rhom, &slot);
  spec_lam_init_(&slot);
  int one = 1;
  spec_lam_init_(&one);
  EXPECT_EQ(rtherm_(&T, &rhom, &slot), first);
  // The spline at a knot is the table value there.
  double knot = 300, zero = 0;
  EXPECT_NEAR(rtherm_(&knot, &zero, &slot), 0.1935, 1e-12);
  EXPECT_NEAR(rtherm_(&knot, &zero, &one), 0.187 * (0.971516 + 7.0588e-5 * 300), 1e-12);
}

// Younglove conductivity: slot 0 without set-up; a user slot's own
// Lennard-Jones gas, its block's ideal-gas part, and its coefficients.
TEST_F(WaterHydrogenTest, Younglove) {
  int block = NewBlock(13, 2);  // R134a
  const long double M = PropsOf(block).molar_mass_gen;
  double T = 300, zero = 0, rho = 800;
  int slot0 = 0;
  // Slot 0: the dense part is rho (A + B rho) / (1 + C rho) with E1..E8.
  const double E[8] = {0.004307008989, -1.509010974, 469.3712392,    -0.0003554280979,
                       0.1841552874,   -38.92338766, -0.09354624917, 7.11433059};
  const double u = 1 / T, r = double(rho / M);
  const double A = E[0] + u * (E[1] + u * E[2]), B = E[3] + u * (E[4] + u * E[5]),
               C = E[6] + u * E[7];
  EXPECT_NEAR(young_lam_(&T, &rho, &slot0, &block) - young_lam_(&T, &zero, &slot0, &block),
              r * (A + B * r) / (1 + C * r), 1e-12);

  WriteFile("ten.txt", "1.2\n-0.1\n0.001\n-0.2\n100\n-1e-4\n0.01\n-5\n0.02\n1\n");
  WriteFile("nine.txt", "1.2\n-0.1\n0.001\n-0.2\n100\n-1e-4\n0.01\n-5\n0.02\n");
  int slot = young_lam_add_user_fluid_();
  ASSERT_EQ(slot, 1);
  double Tmin = 100, Tmax = 500, pmax = 1e4, rhomax = 15, sigma = 0.5, eps = 300;
  const std::string ten = Path("ten.txt"), nine = Path("nine.txt"), missing = Path("missing.txt");
  ASSERT_EQ(
      young_lam_user_init_(&slot, &Tmin, &Tmax, &pmax, &rhomax, nullptr, &sigma, &eps, ten.c_str()),
      0);
  double Ts = T / eps;
  const double eta0 = 0.026692 * std::sqrt(double(M) * T) / (sigma * sigma) / omega3_(&Ts) * 1e-6;
  const double Rp = double(8.31434 / M * 1000);
  const double cv = tpf_cv_ideal_(&T, &block);
  const double dilute = eta0 * (3.75 * Rp + (cv + Rp - 2.5 * Rp) * (1.2 - 0.1 / Ts));
  EXPECT_NEAR(young_lam_(&T, &zero, &slot, &block), dilute, 1e-12);
  const double A1 = 0.001 + u * (-0.2 + u * 100), B1 = -1e-4 + u * (0.01 + u * -5),
               C1 = 0.02 + u * 1;
  EXPECT_NEAR(young_lam_(&T, &rho, &slot, &block) - dilute, r * (A1 + B1 * r) / (1 + C1 * r),
              1e-12);
  // Refusals leave the slot as it was.
  const double before = young_lam_(&T, &rho, &slot, &block);
  struct Case {
    int slot;
    std::string file, message;
    double sigma = 0.3, eps = 100;
  };
  const Case cases[] = {
      {1, nine, "\nNeed 10 coefficient for TPF Younglove lambda.\n"},
      {1, ten, "young_lam_user_init_: slot 1: sigma (0.3 nm) and eps/k (0 K) must be positive.\n",
       0.3, 0},
      {1, ten,
       "young_lam_user_init_: slot 1: sigma (-0.3 nm) and eps/k (100 K) must be "
       "positive.\n",
       -0.3, 100},
      {1, missing, "\nUnable to read user TPF Younglove lambda coefficients.\n"},
      {0, ten, "young_lam_user_init_: slot 0 is not a user slot (1 to 10).\n"},
      {11, ten, "young_lam_user_init_: slot 11 is not a user slot (1 to 10).\n"},
      {-1, ten, "young_lam_user_init_: slot -1 is not a user slot (1 to 10).\n"},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    int s = c.slot;
    double otherSigma = c.sigma, otherEps = c.eps;
    EXPECT_EQ(young_lam_user_init_(&s, &Tmin, &Tmax, &pmax, &rhomax, nullptr, &otherSigma,
                                   &otherEps, c.file.c_str()),
              -1);
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
    EXPECT_EQ(young_lam_(&T, &rho, &slot, &block), before) << c.message;
  }
  // A user slot never set up has no values to evaluate.
  int unset = 10;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(young_lam_(&T, &rho, &unset, &block), 1);
  EXPECT_NE(Err().find("young_lam_: user slot 10 has not been set up.\n"), std::string::npos)
      << Err();
}

}  // namespace
}  // namespace transporttest
