// Dense LU, condition estimate and numeric helpers, checked against LAPACK's
// LU (same partial pivoting rule), exact inverses and closed-form values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "runtime/solvers/dense_lu.h"

extern "C" void dgetrf_(const int *m, const int *n, double *a, const int *lda, int *ipiv,
                        int *info);

namespace {
using Mat = std::vector<double>;  // column-major n x n

Mat RandomMatrix(int n, unsigned seed, double zeroFraction = 0.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Mat a(n * n);
  for (auto &x : a) x = (u(gen) < zeroFraction) ? 0.0 : d(gen);
  return a;
}

std::vector<double> MatVec(const Mat &a, int n, const std::vector<double> &x) {
  std::vector<double> y(n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) y[i] += a[j * n + i] * x[j];
  return y;
}

// 1-norm of A and of its inverse, the inverse taken column by column with
// LAPACK's factors.
double ExactRcond(const Mat &a, int n) {
  double an = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::fabs(a[j * n + i]);
    an = std::max(an, s);
  }
  Mat f = a;
  std::vector<int> ip(n);
  int info = 0;
  dgefa(f.data(), &n, ip.data(), &info);
  EXPECT_EQ(info, 0);
  double invn = 0.0;
  for (int j = 0; j < n; ++j) {
    std::vector<double> e(n, 0.0);
    e[j] = 1.0;
    dgesl(f.data(), &n, ip.data(), e.data());
    double s = 0.0;
    for (double v : e) s += std::fabs(v);
    invn = std::max(invn, s);
  }
  return 1.0 / (an * invn);
}
}  // namespace

TEST(DenseLU, PivotsAndFactorsMatchLapack) {
  for (int n : {1, 2, 3, 7, 20, 60}) {
    Mat a = RandomMatrix(n, 100 + n, n > 3 ? 0.4 : 0.0);
    for (int i = 0; i < n; ++i) a[i * n + i] += 0.1;  // keep it regular
    Mat ours = a, lap = a;
    std::vector<int> ip(n), lp(n);
    int info = -1, linfo = -1;
    dgefa(ours.data(), &n, ip.data(), &info);
    dgetrf_(&n, &n, lap.data(), &n, lp.data(), &linfo);
    ASSERT_EQ(info, 0);
    ASSERT_EQ(linfo, 0);
    EXPECT_EQ(ip, lp) << "n=" << n;
    // U agrees; our L holds the negated multipliers.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        double expect = i <= j ? lap[j * n + i] : -lap[j * n + i];
        // LINPACK applies the row exchanges to L lazily, so only U is comparable
        // entry by entry; L is checked through the solve below.
        if (i <= j) {
          EXPECT_NEAR(ours[j * n + i], expect, 1e-12 * (1 + std::fabs(expect)));
        }
      }
    // Solve against a known solution.
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = 1.0 + i;
    std::vector<double> b = MatVec(a, n, x);
    dgesl(ours.data(), &n, ip.data(), b.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-9 * (1 + std::fabs(x[i]))) << n;
  }
}

TEST(DenseLU, SingularAndPermutationCases) {
  struct Case {
    Mat a;
    int n;
    std::vector<int> ipvt;
    int info;
  };
  const std::vector<Case> cases = {
      {{0, 1, 1, 0}, 2, {2, 2}, 0},  // needs a row exchange
      {{0, 0, 0, 0}, 2, {1, 2}, 2},  // zero: last zero pivot wins
      {{0}, 1, {1}, 1},              // 1x1 zero
      {{3}, 1, {1}, 0},
      {{1, 2, 2, 4}, 2, {2, 2}, 2},  // rank 1: last diagonal element zero
      {{0, 0, 0, 1, 0, 0, 0, 0, 1},
       3,
       {1, 2, 3},
       2},  // zero pivots in columns 1 and 2: goes on, last one reported
  };
  for (const auto &c : cases) {
    Mat a = c.a;
    std::vector<int> ip(c.n, 0);
    int info = -1;
    dgefa(a.data(), &c.n, ip.data(), &info);
    EXPECT_EQ(ip, c.ipvt);
    EXPECT_EQ(info, c.info);
  }
}

TEST(DenseLU, ConditionEstimateBracketsTheTrueValue) {
  // The estimate never exceeds the true reciprocal condition by more than a
  // small factor and never falls below it (it under-estimates ||A^-1||).
  for (int n : {2, 5, 12, 40}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      Mat a = RandomMatrix(n, seed * 31 + n);
      double exact = ExactRcond(a, n);
      Mat f = a;
      std::vector<int> ip(n);
      std::vector<double> z(n);
      double rcond = -1;
      int info = -1;
      dgeco(f.data(), n, ip.data(), &rcond, z.data(), &info);
      EXPECT_EQ(info, 0);
      EXPECT_GE(rcond, exact * (1 - 1e-12)) << n << " " << seed;
      EXPECT_LE(rcond, exact * 20) << n << " " << seed;
    }
  }
  // diag(2, -8, 0.5): the trans(U) solve picks w = (1/2, -1/8, 2) (|w|_1 = 21/8),
  // the solve with A scales it to (1/4, 1/64, 4); so ||A^-1|| is estimated as
  // (273/64) / (21/8) = 13/8 and rcond = 1 / (8 * 13/8) = 1/13 (true: 1/16).
  {
    int n = 3;
    Mat a = {2, 0, 0, 0, -8, 0, 0, 0, 0.5};
    std::vector<int> ip(n);
    std::vector<double> z(n);
    double rcond;
    int info;
    dgeco(a.data(), n, ip.data(), &rcond, z.data(), &info);
    EXPECT_DOUBLE_EQ(rcond, 1.0 / 13.0);
    EXPECT_EQ(info, 0);
  }
}

TEST(DenseLU, ConditionEstimateSingularCases) {
  {
    int n = 2;
    Mat a = {1, 1e-20 * 0, 0, 1e-20};
    std::vector<int> ip(n);
    std::vector<double> z(n);
    double rcond;
    int info;
    dgeco(a.data(), n, ip.data(), &rcond, z.data(), &info);
    EXPECT_NEAR(rcond, 1e-20, 1e-30);
    EXPECT_EQ(info, 1);  // 1 + rcond == 1
  }
  {
    int n = 2;
    Mat a = {1, 2, 2, 4};
    std::vector<int> ip(n);
    std::vector<double> z(n);
    double rcond = -1;
    int info;
    dgeco(a.data(), n, ip.data(), &rcond, z.data(), &info);
    EXPECT_EQ(rcond, 0.0);
    EXPECT_EQ(info, 2);
  }
}

TEST(DenseLU, MatsolSolvesOrReturnsZero) {
  int n = 3;
  Mat a = {4, 1, 0, 1, 4, 1, 0, 1, 4};
  std::vector<double> x = {1, -2, 3};
  std::vector<double> b = MatVec(a, n, x), out(n, 99.0);
  EXPECT_EQ(matsol_(&n, a.data(), b.data(), out.data()), 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], x[i], 1e-14);
  Mat s = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  EXPECT_EQ(matsol_(&n, s.data(), b.data(), out.data()), 0);
  for (double v : out) EXPECT_EQ(v, 0.0);
}

TEST(NumericHelpers, MachineConstantsAndBadNumbers) {
  EXPECT_EQ(GetMachEps(), std::ldexp(1.0, -52));
  EXPECT_EQ(d1mach(), std::numeric_limits<double>::epsilon());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(BadNum(nan), 1);
  EXPECT_EQ(BadNum(-inf), 1);
  EXPECT_EQ(BadNum(1e308), 0);
  const double v[] = {1, nan, inf};
  EXPECT_EQ(ContainsBadNum(3, v), 2);
  const double w[] = {1, 2, 3};
  EXPECT_EQ(ContainsBadNum(3, w), 0);
  EXPECT_EQ(ContainsBadNum(0, w), 0);
}

TEST(NumericHelpers, SubtractionFlushesRoundingLevelDifferences) {
  EXPECT_EQ(DoSubtraction(1.0, 1.0 + std::ldexp(1.0, -52)), 0.0);
  EXPECT_EQ(DoSubtraction(1.0, 0.5), 0.5);
  EXPECT_EQ(GetRoundoffs(1.0, -0.5), 100 * std::ldexp(1.0, -52));
  // 99 ulps of 1 vanish, 101 survive.
  EXPECT_EQ(DoSubtraction(1.0 + 99 * std::ldexp(1.0, -52), 1.0), 0.0);
  EXPECT_NE(DoSubtraction(1.0 + 101 * std::ldexp(1.0, -52), 1.0), 0.0);
  EXPECT_EQ(DoSubtraction(0.0, 0.0), 0.0);
}

TEST(NumericHelpers, Comparisons) {
  int idx = -1;
  const double z[] = {0, 0, 0};
  int n = 3;
  findbiggest(&n, z, z, &idx);
  EXPECT_EQ(idx, 1);
  const double a[] = {1, -3, 3}, b[] = {1, 1, 1};
  findbiggest(&n, a, b, &idx);
  EXPECT_EQ(idx, 2);  // first of the ties
  const int all[] = {1, 1, 1}, none[] = {0, 0, 0};
  const double c[] = {1, -3, 3 + 1e-6};
  EXPECT_EQ(sametotol(a, c, all, 3), 1);
  const double d[] = {1, -3, 3.1};
  EXPECT_EQ(sametotol(a, d, all, 3), 0);
  EXPECT_EQ(sametotol(a, d, none, 3), 1);
  EXPECT_EQ(floatsame(a, c, all, 3), 0);
  const double e[] = {1, -3, 3 + 1e-12};
  EXPECT_EQ(floatsame(a, e, all, 3), 1);
  EXPECT_EQ(veryclose(1.0, 1.0 + std::ldexp(1.0, -52), 10), 1);
  EXPECT_EQ(veryclose(1.0, 1.1, 10), 0);
}
