// Discontinuity-aware math helpers: branch choice and locate requests,
// smoothed limits against their closed forms, and the small numeric helpers.
#include <cfenv>
#include <cmath>
#include <limits>

#include "tests/runtime/kernel/services_fixture.h"

namespace {
using tvktest::KernelTest;

class DisMathTest : public tvktest::SystemTest<1, 1, 1> {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    system_->firstCall = 0;
    SetTimeAtThisStep(1.0);
  }
  // Starts a submodel call in an evaluation with the given flag.
  static void Evaluation(int flag) { disini_(&flag); }
};

TEST_F(DisMathTest, AbsoluteValueKeepsItsBranch) {
  int branch = 0;
  Evaluation(0);
  double x = 2.0;
  EXPECT_EQ(absdis_(&x, &branch), 2.0);
  EXPECT_EQ(branch, 1);
  x = -1.0;
  Evaluation(1);  // normal evaluation: branch kept, nothing recorded
  EXPECT_EQ(absdis_(&x, &branch), -1.0);
  EXPECT_EQ(getnfg_(), 1);
  Evaluation(2);  // detection evaluation: a locate request
  EXPECT_EQ(absdis_(&x, &branch), -1.0);
  EXPECT_EQ(getnfg_(), 3);
  Evaluation(0);
  EXPECT_EQ(absdis_(&x, &branch), 1.0);
  EXPECT_EQ(branch, -1);
}

struct LimitCase {
  double x;
  int flag;
  int branchIn;
  double result;
  int branchOut;
  int newFlag;
};

TEST_F(DisMathTest, LimitsChooseBranchesOnlyWhenFree) {
  const double lower = -1.0, upper = 2.0;
  const LimitCase dl[] = {
      {2.0, 0, 9, 2.0, 1, 0},                             // exactly at upper: branch 1
      {-1.0, 0, 9, -1.0, -1, 0},                          // exactly at lower: branch -1
      {0.5, 0, 9, 0.5, 0, 0},    {1.0, 2, 1, 2.0, 1, 3},  // left the upper limit inside the step
      {3.0, 2, 1, 2.0, 1, 2},    {-0.5, 2, -1, -1.0, -1, 3},
      {3.0, 2, 0, 3.0, 0, 3},  // passed the upper limit
      {-3.0, 2, 0, -3.0, 0, 3},  {3.0, 1, 0, 3.0, 0, 1},
  };
  for (const LimitCase &c : dl) {
    Evaluation(c.flag);
    int branch = c.branchIn;
    EXPECT_EQ(dlimit_(&c.x, &lower, &upper, &branch), c.result) << c.x << " " << c.branchIn;
    EXPECT_EQ(branch, c.branchOut);
    EXPECT_EQ(getnfg_(), c.newFlag);
  }
  const LimitCase ll[] = {
      {-1.0, 0, 9, -1.0, -1, 0}, {0.0, 0, 9, 0.0, 0, 0},     {0.0, 2, -1, -1.0, -1, 3},
      {-2.0, 2, 0, -2.0, 0, 3},  {-2.0, 2, -1, -1.0, -1, 2},
  };
  for (const LimitCase &c : ll) {
    Evaluation(c.flag);
    int branch = c.branchIn;
    EXPECT_EQ(llimit_(&c.x, &lower, &branch), c.result) << c.x;
    EXPECT_EQ(branch, c.branchOut);
    EXPECT_EQ(getnfg_(), c.newFlag);
  }
}

TEST_F(DisMathTest, LinearisedSquareRoot) {
  const double xcrit = 0.01;
  int branch = 0;
  Evaluation(0);
  double x = 0.25;
  EXPECT_DOUBLE_EQ(lsqrta_(&x, &xcrit, &branch), 0.5);
  EXPECT_EQ(branch, 1);
  x = 0.005;
  Evaluation(0);
  EXPECT_DOUBLE_EQ(lsqrta_(&x, &xcrit, &branch), 0.05);
  EXPECT_EQ(branch, 0);
  x = -0.04;
  Evaluation(0);
  EXPECT_DOUBLE_EQ(lsqrta_(&x, &xcrit, &branch), -0.2);
  EXPECT_EQ(branch, -1);
  // Branch kept in a detection evaluation, a request for the switch.
  x = 0.25;
  Evaluation(2);
  EXPECT_DOUBLE_EQ(lsqrta_(&x, &xcrit, &branch), -0.5);
  EXPECT_EQ(getnfg_(), 3);
  // Without discontinuity handling the branch follows the value.
  const int noHandling = 0;
  Evaluation(2);
  EXPECT_DOUBLE_EQ(lsqrtadh_(&x, &xcrit, &branch, &noHandling), 0.5);
  EXPECT_EQ(branch, 1);
  EXPECT_EQ(getnfg_(), 2);
  // The linear part joins the roots continuously at +-xcrit.
  Evaluation(0);
  double at = xcrit;
  const double root = lsqrta_(&at, &xcrit, &branch);
  branch = 0;
  Evaluation(1);
  EXPECT_DOUBLE_EQ(lsqrta_(&at, &xcrit, &branch), root);

  const double bad = 0.0;
  TVK_EXPECT_EXIT_CODE(lsqrta_(&x, &bad, &branch), 1);
  EXPECT_EQ(Err(),
            "\nThe value of xcrit must be strictly positive\nxcrit = 0\nTerminating program.\n");
}

TEST_F(DisMathTest, ModuloCountsTurns) {
  const double offset = 0.0, lo = 0.0, hi = 360.0;
  double turns = 0.0;
  system_->firstCall = 1;
  Evaluation(0);
  double x = 370.0;
  EXPECT_DOUBLE_EQ(modulo_(&x, &offset, &lo, &hi, &turns), 10.0);
  EXPECT_EQ(turns, 1.0);
  system_->firstCall = 0;
  x = 725.0;
  Evaluation(1);
  EXPECT_DOUBLE_EQ(modulo_(&x, &offset, &lo, &hi, &turns), 365.0);
  EXPECT_EQ(getnfg_(), 1);
  Evaluation(2);
  EXPECT_DOUBLE_EQ(modulo_(&x, &offset, &lo, &hi, &turns), 365.0);
  EXPECT_EQ(getnfg_(), 3);
  Evaluation(0);  // branches free: wrapped again
  EXPECT_DOUBLE_EQ(modulo_(&x, &offset, &lo, &hi, &turns), 5.0);
  EXPECT_EQ(turns, 2.0);
  x = -30.0;
  Evaluation(0);
  EXPECT_DOUBLE_EQ(modulo_(&x, &offset, &lo, &hi, &turns), 330.0);
  EXPECT_EQ(turns, -1.0);
  // An empty range leaves the value alone.
  EXPECT_EQ(modulo_(&x, &offset, &hi, &lo, &turns), -30.0);
  // A non-finite value does not loop for ever.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isinf(modulo_(&inf, &offset, &lo, &hi, &turns)));
}

TEST_F(DisMathTest, SmoothedFunctionsJoinTheirPiecesSmoothly) {
  const double eps = 0.1;
  double zero = 0.0;
  EXPECT_DOUBLE_EQ(sabs_(&zero, &eps), 0.05);
  for (double x : {-0.1, 0.1}) EXPECT_DOUBLE_EQ(sabs_(&x, &eps), 0.1);

  // sulimit_ equals x below u - e, u above u + e, and in between the
  // quadratic through both with matching slopes: independently,
  // q(x) = x - (x - (u - e))^2 / (4e).
  const double u = 1.0;
  for (double x : {0.0, 0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.5}) {
    double expected = x;
    if (x >= u + eps)
      expected = u;
    else if (x > u - eps)
      expected = x - (x - (u - eps)) * (x - (u - eps)) / (4.0 * eps);
    EXPECT_NEAR(sulimit_(&x, &u, &eps), expected, 1e-14) << x;
  }
  // The lower limit mirrors it, and slimit_ applies both.
  const double l = -1.0;
  for (double x : {-1.5, -1.05, -0.95, 0.0}) {
    const double mx = -x, ml = -l;
    EXPECT_DOUBLE_EQ(sllimit_(&x, &l, &eps), -sulimit_(&mx, &ml, &eps));
  }
  double mid = 0.3, high = 1.7, low = -4.0;
  EXPECT_DOUBLE_EQ(slimit_(&mid, &l, &u, &eps), 0.3);
  EXPECT_DOUBLE_EQ(slimit_(&high, &l, &u, &eps), 1.0);
  EXPECT_DOUBLE_EQ(slimit_(&low, &l, &u, &eps), -1.0);
}

TEST_F(DisMathTest, NumericHelpers) {
  struct Round {
    double x, r;
  };
  for (const Round &c :
       {Round{2.5, 3.0}, Round{-2.5, -2.0}, Round{2.4, 2.0}, Round{-2.6, -3.0}, Round{7.0, 7.0}})
    EXPECT_EQ(tvkround_(&c.x), c.r) << c.x;

  struct IntPow {
    double x;
    int n;
    double r;
  };
  for (const IntPow &c : {IntPow{2, 5, 32}, IntPow{2, -2, 0.25}, IntPow{3, 0, 1}, IntPow{-2, 3, -8},
                          IntPow{1.5, 7, 17.0859375}, IntPow{2, 30, 1073741824.0},
                          IntPow{2, -1022, std::ldexp(1.0, -1022)}})
    EXPECT_EQ(tvk_pow_ddi(&c.x, &c.n), c.r) << c.x << "^" << c.n;
  const double two = 2.0;
  const int most = std::numeric_limits<int>::min();
  EXPECT_EQ(tvk_pow_ddi(&two, &most), 0.0);  // 1 / 2^2147483648 = 1 / inf

  double zero = 0.0, two_d = 2.0, half = 0.5, minusOne = -1.0, nine = 9.0;
  EXPECT_EQ(tvk_pow_dd(&zero, &two_d), 0.0);
  EXPECT_EQ(tvk_pow_dd(&nine, &half), 3.0);
  EXPECT_TRUE(std::isinf(tvk_pow_dd(&zero, &minusOne)));

  struct Sign {
    double a, b, r;
  };
  for (const Sign &c : {Sign{3, -0.0, 3}, Sign{-3, 1, 3}, Sign{3, -1, -3}, Sign{-3, -1, -3},
                        Sign{3, std::nan(""), -3}})
    EXPECT_EQ(tvk_d_sign(&c.a, &c.b), c.r) << c.a << " " << c.b;

  // Inverse hyperbolic functions come from the C library.
  EXPECT_TRUE(std::isnan(acosh(0.5)));
  EXPECT_TRUE(std::isinf(atanh(1.0)));
  EXPECT_DOUBLE_EQ(asinh(std::sinh(0.75)), 0.75);

  std::fesetround(FE_UPWARD);
  std::feraiseexcept(FE_DIVBYZERO);
  setupieeefp();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}
}  // namespace
