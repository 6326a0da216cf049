// Younglove, JANAF and polynomial ideal-gas heat capacities: user slots and
// files, the built-in rows, and the closed forms against differences.
#include <cmath>
#include <functional>

#include "libraries/two_phase/ideal_gas_models.h"
#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace {
using tpftest::TwoPhaseTest;

class IdealGasModelsTest : public TwoPhaseTest {
 protected:
  // The base set-up has to run first, since creating the fluid relies on it. The block supplies
  // the molar mass and gas constant used in the expected values.
  void SetUp() override {
    TwoPhaseTest::SetUp();
    block_ = F(Create(3)).first_block;  // N2
  }
  double M() { return double(B(block_).molar_mass_gen); }
  // Writes a header line and then count distinct values, one per line, and returns the full path.
  // A count of 10 gives 1.000 to 1.009, which lets a test make a file exactly one value short.
  std::string Coefficients(const std::string &name, int count, double first = 1.0) {
    std::string text = "# table-format: 0D\n";
    for (int i = 0; i < count; ++i) text += std::to_string(first + 0.001 * i) + "\n";
    WriteFile(name, text);
    return Path(name);
  }
  int block_ = 0;
};

TEST_F(IdealGasModelsTest, UserSlotsRunOutAfterTen) {
  const struct {
    std::function<int()> add;
    // The first user slot equals the number of built-in rows: six for Younglove, one for JANAF,
    // four for the polynomials.
    int first;
    const char *message;
  } models[] = {
      {young_add_user_fluid_, 6, "\nReaching the maximum number of TPF Young user fluids (10).\n"},
      {janaf_add_user_fluid_, 1, "\nReaching the maximum number of TPF JANAF user fluids (10).\n"},
      {cppoly_add_user_fluid_, 4,
       "\nReaching the maximum number of TPF CP polynomial user fluids (10).\n"},
  };
  for (const auto &m : models) {
    // Slots are handed out consecutively, so Younglove gives 6 to 15 and the eleventh request gets
    // -1 instead of a slot.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m.add(), m.first + i);
    ClearCaptured();
    EXPECT_EQ(m.add(), -1);
    EXPECT_EQ(Err(), m.message);
  }
  EndRun();  // counts back to 0
  tpf_common_start_();
  // Without the reset of the counts this request would fail, as all ten slots were used above.
  EXPECT_EQ(young_add_user_fluid_(), 6);
}

TEST_F(IdealGasModelsTest, UserFilesAreReadOrRefusedWithTheirMessages) {
  int slot = young_add_user_fluid_();
  double Ry = 8.0;
  int b = block_;
  double T = 400.0;
  // Surplus values are not copied; the slot works with the first eleven.
  WriteFile("young.txt", "0\n0\n0\n3.5\n0\n0\n0\n0\n1000\n0\n0\n99\n99\n");
  EXPECT_EQ(young_user_init_(&slot, &Ry, nullptr, Path("young.txt").c_str()), 0);
  const double loaded = young_cv_(&T, &slot, &b);
  // Only the fourth coefficient contributes, so the result does not depend on T: 1000 * (8 * 3.5 -
  // 8.31434) / M = 19685.66 / M. Ry scales the polynomial, while the constant subtracted to get
  // from cp to cv is fixed.
  EXPECT_NEAR(loaded, 1000.0 * (8.0 * 3.5 - 8.31434) / M(), 1e-10);
  // Too few values: the row is left as it was.
  ClearCaptured();
  const std::string shortFile = Coefficients("short.txt", 10);
  EXPECT_EQ(young_user_init_(&slot, &Ry, nullptr, shortFile.c_str()), -1);
  EXPECT_EQ(Err(), "Not enough coefficients (10) read in " + shortFile +
                       ".\n11 coefficients are needed.\n ");
  // Exact equality with the earlier result shows that a refused file did not overwrite part of the
  // row.
  EXPECT_EQ(young_cv_(&T, &slot, &b), loaded);
  ClearCaptured();
  EXPECT_EQ(young_user_init_(&slot, &Ry, nullptr, Path("missing.txt").c_str()), -1);
  EXPECT_NE(Err().find("\nUnable to read user TPF Younglove coefficients.\n"), std::string::npos);

  int js = janaf_add_user_fluid_();
  double lo = 200, hi = 6000, sw = 1000;
  const std::string j13 = Coefficients("j13.txt", 13);
  ClearCaptured();
  EXPECT_EQ(janaf_user_init_(&js, &lo, &hi, &sw, nullptr, j13.c_str()), -1);
  EXPECT_EQ(Err(),
            "Not enough coefficients (13) read in " + j13 + ".\n14 coefficients are needed.\n ");
  int ps = cppoly_add_user_fluid_();
  const std::string p9 = Coefficients("p9.txt", 9);
  ClearCaptured();
  EXPECT_EQ(cppoly_user_init_(&ps, nullptr, p9.c_str()), -1);
  EXPECT_EQ(Err(),
            "Not enough coefficients (9) read in " + p9 + ".\n10 coefficients are needed.\n ");
  ClearCaptured();
  EXPECT_EQ(cppoly_user_init_(&ps, nullptr, Path("none").c_str()), -1);
  EXPECT_NE(Err().find("\nUnable to read user TPF CP polynomial coefficients.\n"),
            std::string::npos);
  // JANAF user row: its gas constant is set, and the bounds are kept.
  const std::string j14 = Coefficients("j14.txt", 14, 3.0);
  EXPECT_EQ(janaf_user_init_(&js, &lo, &hi, &sw, nullptr, j14.c_str()), 0);
  double rho = 1.0, Tj = 500.0;
  EXPECT_TRUE(std::isfinite(janaf_s_(&rho, &Tj, &js, &b)));
}

TEST_F(IdealGasModelsTest, SlotsOutsideTheUserRowsAreNeverWritten) {
  double Ry = 8.0, lo = 1, hi = 2, sw = 1.5;
  // The files hold enough coefficients for their models, so a refusal can only come from the slot
  // number.
  const std::string y = Coefficients("y.txt", 11);
  const std::string j = Coefficients("j.txt", 14);
  const std::string p = Coefficients("p.txt", 10);
  const struct {
    int slot;
    std::function<int(int *)> init;
    const char *message;
  } cases[] = {
      {-1, [&](int *s) { return young_user_init_(s, &Ry, nullptr, y.c_str()); },
       "young_user_init_: slot -1 is not a user slot (6 to 15).\n"},
      {3, [&](int *s) { return young_user_init_(s, &Ry, nullptr, y.c_str()); },
       "young_user_init_: slot 3 is not a user slot (6 to 15).\n"},
      {11, [&](int *s) { return janaf_user_init_(s, &lo, &hi, &sw, nullptr, j.c_str()); },
       "janaf_user_init_: slot 11 is not a user slot (1 to 10).\n"},
      {-1, [&](int *s) { return cppoly_user_init_(s, nullptr, p.c_str()); },
       "cppoly_user_init_: slot -1 is not a user slot (4 to 13).\n"},
  };
  for (const auto &c : cases) {
    // The init functions take a non-const pointer, while the case itself is const.
    int slot = c.slot;
    ClearCaptured();
    EXPECT_EQ(c.init(&slot), -1);
    EXPECT_EQ(Err(), c.message);
  }
  // One past the last Younglove user slot. Evaluating a slot that does not exist ends the run with
  // code 1, whereas initialising one only returns -1.
  int bad = 16, b = block_;
  double T = 300;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(young_cv_(&T, &bad, &b), 1);
  EXPECT_EQ(Err(), "young_cv_: slot 16 does not exist (0 to 15).\n");
}

TEST_F(IdealGasModelsTest, BuiltInRowsHaveWorkingValuesFromTheStart) {
  int b = block_;
  // Younglove row 4 with R_y = 1.
  for (double T : {200.0, 500.0}) {
    int slot = 4;
    // The four polynomial terms give cp and 8.31434 is taken off for cv. At 200 K that is 27.89465
    // + 18.26937 + 8.31984 - 1.85409 - 8.31434 = 44.31544, times 1000 / M.
    EXPECT_NEAR(young_cv_(&T, &slot, &b),
                1000.0 *
                    (27.89465 + 0.09134686 * T + 0.0002079961 * T * T - 2.317613e-07 * T * T * T -
                     8.31434) /
                    M(),
                1e-9);
  }
  // JANAF row 0: the entropy's gas constant is set, so s is finite.
  double rho = 1.0, T = 500.0;
  int j = 0;
  EXPECT_TRUE(std::isfinite(janaf_s_(&rho, &T, &j, &b)));
  // Polynomial rows 0-3 carry their working coefficients: cv > 0.
  for (int r = 0; r < 4; ++r) EXPECT_GT(cppoly_cv_(&T, &r, &b), 0.0) << r;
  // The same after the end of the run.
  EndRun();
  tpf_common_start_();
  // The block index belonged to the ended run, so a new fluid is needed before the rows can be
  // evaluated again.
  b = F(Create(3)).first_block;
  EXPECT_TRUE(std::isfinite(janaf_s_(&rho, &T, &j, &b)));
  int r = 3;
  EXPECT_GT(cppoly_cv_(&T, &r, &b), 0.0);
}

TEST_F(IdealGasModelsTest, JanafSwitchesToTheUpperSetAtTheSwitchingTemperature) {
  int j = 0, b = block_;
  // The qualifier this-> is required: the local M is already in scope in its own initializer and
  // hides the method.
  const double M = this->M(), Re = double(B(b).R_eos);
  const double upper[] = {11.788997, 0.010127942, -4.3242826e-06, 8.2543702e-10, -5.7605133e-14};
  const double lower[] = {-0.21952401, 0.048986991, -5.350135e-05, 2.9784889e-08, -6.739354e-12};
  auto cp = [&](const double *a, double T) {
    return 1000.0 * Re / M *
           (a[0] + a[1] * T + a[2] * T * T + a[3] * T * T * T + a[4] * T * T * T * T);
  };
  // The switching temperature itself belongs to the upper set. At 1000 K the upper polynomial
  // gives about 18.3605 and the lower about 18.3117, so the tolerance clearly tells which set was
  // used.
  EXPECT_NEAR(janaf_cp_(1000.0, j, b), cp(upper, 1000.0), 1e-9);
  EXPECT_NEAR(janaf_cp_(999.0, j, b), cp(lower, 999.0), 1e-9);
}

TEST_F(IdealGasModelsTest, PolynomialIsFrozenAbove6000K) {
  int r = 1, b = block_;
  double T6 = 6000.0, T7 = 7000.0;
  // Above the limit the same temperature enters the formula, hence exact equality instead of a
  // tolerance.
  EXPECT_EQ(cppoly_cv_(&T7, &r, &b), cppoly_cv_(&T6, &r, &b));
}

// Closed forms: dh/dT = cp, (ds/dT)_rho = cv/T, (ds/drho)_T = -R/rho,
// u = h - R T, for every built-in row of the three models.
TEST_F(IdealGasModelsTest, ClosedFormsAgreeWithTheirDerivatives) {
  int b = block_;
  const double M = this->M();
  const double rho = 2.0;
  // R is passed in because each model uses its own gas constant. An empty h means that the model
  // has no enthalpy to check, as for Younglove.
  auto check = [&](const char *what, double T, double R, std::function<double(double)> cv,
                   std::function<double(double)> h, std::function<double(double)> u,
                   std::function<double(double, double)> s) {
    SCOPED_TRACE(::testing::Message() << what << " T " << T);
    // Central differences have a relative error of the order of (dT / T)^2 = 1e-8, below the 1e-7
    // allowed. A much larger step would break the tolerance, and a much smaller one would lose
    // digits in the subtraction.
    const double dT = 1e-4 * T, Rs = 1000.0 * R / M;
    const double c = cv(T);
    if (h) {
      // cp is formed as cv + Rs, so this also ties the enthalpy to the heat capacity at constant
      // volume.
      EXPECT_NEAR((h(T + dT) - h(T - dT)) / (2 * dT) / (c + Rs), 1.0, 1e-7);
      EXPECT_NEAR(u(T), h(T) - Rs * T, 1e-9 * std::fabs(h(T)));
    }
    // Taking a difference cancels the integration constant, so neither u nor s needs a known
    // reference value here.
    EXPECT_NEAR((u(T + dT) - u(T - dT)) / (2 * dT) / c, 1.0, 1e-7);
    EXPECT_NEAR((s(rho, T + dT) - s(rho, T - dT)) / (2 * dT) / (c / T), 1.0, 1e-7);
    const double dr = 1e-4 * rho;
    // At constant temperature the entropy depends on density as -Rs * ln(rho).
    EXPECT_NEAR((s(rho + dr, T) - s(rho - dr, T)) / (2 * dr) / (-Rs / rho), 1.0, 1e-7);
  };
  for (int row = 0; row < 6; ++row) {
    for (double T : {150.0, 400.0, 900.0}) {
      int r = row;
      check(
          "young", T, 8.31434, [&](double t) { return young_cv_(&t, &r, &b); }, nullptr,
          [&](double t) { return young_u_(&t, &r, &b); },
          [&](double d, double t) { return young_s_(&d, &t, &r, &b); });
    }
  }
  const double Re = double(B(b).R_eos);
  // One temperature on each side of the switch at 1000 K, both far enough away that no difference
  // mixes the two coefficient sets.
  for (double T : {300.0, 2000.0}) {
    int r = 0;
    check(
        "janaf", T, Re, [&](double t) { return janaf_cv_(&t, &r, &b); },
        [&](double t) { return janaf_h_(t, r, b); }, [&](double t) { return janaf_u_(&t, &r, &b); },
        [&](double d, double t) { return janaf_s_(&d, &t, &r, &b); });
  }
  for (int row = 0; row < 4; ++row) {
    // Both temperatures lie below 6000 K, where the heat capacity is not yet frozen.
    for (double T : {300.0, 1500.0}) {
      int r = row;
      check(
          "cppoly", T, 8.314472, [&](double t) { return cppoly_cv_(&t, &r, &b); },
          [&](double t) { return cppoly_h_(t, r, b); },
          [&](double t) { return cppoly_u_(&t, &r, &b); },
          [&](double d, double t) { return cppoly_s_(&d, &t, &r, &b); });
      const double d = rho, t = T;
      double dd = d, tt = t;
      // Checks the definitions f = u - T s and, below, g = h - T s. The copies dd and tt exist
      // because u and s take pointers, while f, g and h take values.
      EXPECT_NEAR(cppoly_f_(d, t, r, b), cppoly_u_(&tt, &r, &b) - t * cppoly_s_(&dd, &tt, &r, &b),
                  1e-6);
      EXPECT_NEAR(cppoly_g_(d, t, r, b), cppoly_h_(t, r, b) - t * cppoly_s_(&dd, &tt, &r, &b),
                  1e-6);
    }
  }
}
}  // namespace
