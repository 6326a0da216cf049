// 1-D linear splines: creation, out-of-range indicators, reduction, interval
// locking and time events through the kernel's flags, integrals against
// closed forms.
#include <cmath>
#include <string>
#include <vector>

#include "runtime/tables/linear_spline.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using LinearSplines = TablesTest;

int Make(std::vector<double> x, std::vector<double> y, int left = 1, int right = 1) {
  int n = static_cast<int>(x.size());
  return lsplinit_(&n, x.data(), y.data(), &left, &right);
}
double Value(int h, double x, int disc = 0) { return getlspl_(&h, &x, &disc); }
double Slope(int h, double x, int disc = 0) { return getlspd_(&h, &x, &disc); }
double Integral(int h, double x, int disc = 0) { return getlspi_(&h, &x, &disc); }

TEST_F(LinearSplines, SharedHelpers) {
  double t[4] = {1, 2, 4, 5};
  int n = 4;
  struct Wrap {
    double x, e;
  } wraps[] = {{1, 1}, {4.5, 4.5}, {5, 1}, {9, 1}, {6.5, 2.5}, {-0.5, 3.5}, {-7, 1}};
  for (Wrap w : wraps) EXPECT_DOUBLE_EQ(cyclicx_(&w.x, t, &n), w.e) << w.x;

  // The counting wrap follows the period count while unlocked and holds it
  // (with a request) while locked.
  int k = 0;
  double x = 6.5;
  Unlocked();
  EXPECT_DOUBLE_EQ(cyclicx2_(&x, t, &n, &k), 2.5);
  EXPECT_EQ(k, 1);
  Detecting();
  x = 9.5;
  EXPECT_DOUBLE_EQ(cyclicx2_(&x, t, &n, &k), 5.5);  // continues beyond the range
  EXPECT_EQ(k, 1);
  EXPECT_EQ(NewFlag(), 3);

  struct Mono {
    std::vector<double> v;
    int result, ascending, where;
  } monos[] = {{{1, 2, 3}, 1, 1, 0}, {{3, 2, 1}, 1, 0, 0}, {{1, 2, 2, 3}, 0, 1, 1},
               {{1, 3, 2}, 0, 1, 1}, {{5}, 1, 0, 0},       {{2, 2}, 0, 1, 0}};
  for (Mono &m : monos) {
    int asc = -1, where = -1;
    EXPECT_EQ(CheckMonotonicity(m.v.data(), static_cast<int>(m.v.size()), &asc, &where), m.result);
    EXPECT_EQ(asc, m.ascending);
    EXPECT_EQ(where, m.where);
  }
}

TEST_F(LinearSplines, CreationErrors) {
  struct Case {
    std::vector<double> x, y;
    int left, right;
    const char *message;
  } cases[] = {
      {{}, {}, 1, 1, " at least 1 data points.\n\n"},
      {{0, 1, 1, 2},
       {0, 1, 2, 3},
       1,
       1,
       " must be strictly monotonic (see items 2 and 3 which values are 1 and 1).\n\n"},
      {{0, 1},
       {0, 1},
       0,
       1,
       "\n\nFor linear splines the left-hand data out of range indicator must be 1, 2 or 3.\n\n"},
      {{0, 1},
       {0, 1},
       1,
       4,
       "\n\nFor linear splines the right-hand data out of range indicator must be 1, 2 or 3.\n\n"},
      {{0, 1}, {0, 1}, 3, 1, "last y-values must be the same.\n\nTerminating program\n"},
      {{0, 1}, {NAN, NAN}, 3, 1, "last y-values must be the same."},
  };
  for (Case &c : cases) {
    ClearOutput();
    EXPECT_EQ(Make(c.x, c.y, c.left, c.right), -1);
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
  }
  // A single point takes any indicators.
  EXPECT_EQ(Make({1}, {7}, 9, 9), 0);
}

TEST_F(LinearSplines, OnePoint) {
  int h = Make({2}, {7});
  for (double x : {-5.0, 2.0, 40.0}) {
    EXPECT_EQ(Value(h, x), 7);
    EXPECT_EQ(Slope(h, x), 0);
    EXPECT_EQ(Integral(h, x), 7 * (x - 2));
  }
  double x = 1;
  TVK_EXPECT_EXIT_CODE(intinvbm_(&h, &x), 1);
  EXPECT_NE(Err().find("This linear spline has only one data point.\n"), std::string::npos);
}

TEST_F(LinearSplines, OutOfRangeIndicators) {
  const std::vector<double> x{0, 1, 2}, y{1, 3, 2};
  struct Case {
    int left, right;
    double at, value, slope;
  } cases[] = {
      {1, 1, -1, -1, 2}, {2, 1, -1, 1, 0}, {1, 1, 3, 1, -1},
      {1, 2, 3, 2, 0},   {1, 3, 3, 2, 0},  // right 3 without left 3 holds
      {1, 1, 0.5, 2, 2}, {2, 2, 2, 2, 0},  // at the last knot: the end value
  };
  for (const Case &c : cases) {
    int h = Make(x, y, c.left, c.right);
    EXPECT_DOUBLE_EQ(Value(h, c.at), c.value) << c.left << c.right << " at " << c.at;
    EXPECT_DOUBLE_EQ(Slope(h, c.at), c.slope) << c.left << c.right << " at " << c.at;
  }
  int cyc = Make({0, 1, 2}, {1, 3, 1}, 3, 3);
  struct Wrapped {
    double at, value;
  } wrapped[] = {{2, 1}, {-0.5, 2}, {2.5, 2}, {4.5, 2}, {0.25, 1.5}, {6.25, 1.5}};
  for (Wrapped w : wrapped) EXPECT_DOUBLE_EQ(Value(cyc, w.at), w.value) << w.at;
}

TEST_F(LinearSplines, DecreasingDataAndReduction) {
  int up = Make({0, 1, 2, 3}, {0, 1, 2, 5});
  int down = Make({3, 2, 1, 0}, {5, 2, 1, 0});
  for (double x : {-1.0, 0.5, 1.0, 1.7, 2.5, 3.0, 4.0}) {
    EXPECT_DOUBLE_EQ(Value(up, x), Value(down, x)) << x;
    EXPECT_DOUBLE_EQ(Slope(up, x), Slope(down, x)) << x;
  }
  // (1, 1) lies on the segment from (0, 0) to (2, 2): no knot there, so a
  // locked spline crosses x = 1 without a request but not x = 2.
  Unlocked();
  EXPECT_DOUBLE_EQ(Value(up, 0.5, 1), 0.5);
  Detecting();
  EXPECT_DOUBLE_EQ(Value(up, 1.5, 1), 1.5);
  EXPECT_EQ(NewFlag(), 2);
  EXPECT_DOUBLE_EQ(Value(up, 2.5, 1), 2.5);  // straight on along the remembered segment
  EXPECT_EQ(NewFlag(), 3);
}

TEST_F(LinearSplines, IntervalLocking) {
  int h = Make({0, 1, 2, 3}, {0, 1, 2, 5});
  Unlocked();
  EXPECT_DOUBLE_EQ(Value(h, 0.5, 1), 0.5);
  Locked();
  EXPECT_DOUBLE_EQ(Value(h, 2.5, 1), 2.5);  // held on the remembered segment
  EXPECT_EQ(NewFlag(), 0);                  // requests act only in the detection pass
  Detecting();
  EXPECT_DOUBLE_EQ(Value(h, 2.5, 1), 2.5);
  EXPECT_EQ(NewFlag(), 3);
  Unlocked();
  EXPECT_DOUBLE_EQ(Value(h, 2.5, 1), 3.5);  // the interval follows again
  Detecting();
  EXPECT_DOUBLE_EQ(Value(h, 2.9, 1), 4.7);
  EXPECT_EQ(NewFlag(), 2);
  // A call without discontinuity handling takes the interval it finds and
  // remembers it, locked or not.
  EXPECT_DOUBLE_EQ(Value(h, 0.5, 0), 0.5);
  EXPECT_DOUBLE_EQ(Value(h, 1.5, 1), 1.5);
  EXPECT_EQ(NewFlag(), 2);

  // Two callers keep two intervals on one spline.
  int a = -2, b = -2, disc = 1;
  double xa = 0.5, xb = 2.5;
  Unlocked();
  getlspla_(&h, &xa, &disc, &a);
  getlspla_(&h, &xb, &disc, &b);
  Detecting();
  EXPECT_DOUBLE_EQ(getlspla_(&h, &xb, &disc, &b), 3.5);
  EXPECT_EQ(NewFlag(), 2);
  EXPECT_DOUBLE_EQ(getlspla_(&h, &xb, &disc, &a), 2.5);
  EXPECT_EQ(NewFlag(), 3);
}

TEST_F(LinearSplines, CyclicSplineWrapsForwardWhileLocked) {
  int h = Make({0, 1, 2, 3}, {0, 2, 1.5, 0}, 3, 3);
  Unlocked();
  EXPECT_DOUBLE_EQ(Value(h, 2.5, 1), 0.75);
  Detecting();
  // 3.25 wraps to 0.25 in the first interval; the remembered last segment
  // goes on beyond the period instead.
  EXPECT_DOUBLE_EQ(Value(h, 3.25, 1), -0.375);
  EXPECT_EQ(NewFlag(), 3);
}

TEST_F(LinearSplines, TimeEvents) {
  int h = Make({0, 1, 2}, {9.8, 9.7, 9.9});
  int one = 1;
  lsplxtime_(&h, &one);
  Unlocked();
  Value(h, 0.5, 1);
  Detecting(0.9, 1.2);
  EXPECT_NEAR(Value(h, 1.2, 1), 9.8 - 0.1 * 1.2, 1e-12);
  EXPECT_EQ(NewFlag(), 6);  // a time event at the knot t = 1
  EXPECT_DOUBLE_EQ(Disc().timedTime, 1.0);

  // A cyclic spline is never a time axis; an invalid handle changes nothing.
  int cyc = Make({0, 1, 2}, {1, 3, 1}, 3, 1);
  lsplxtime_(&cyc, &one);
  int bad = 17;
  lsplxtime_(&bad, &one);
  Unlocked();
  Value(cyc, 0.5, 1);
  Detecting(0.9, 1.2);
  Value(cyc, 1.2, 1);
  EXPECT_EQ(NewFlag(), 3);
}

// Knots (-1, 2), (1, 4), (3, 0): f = 3 + x up to 1, 6 - 2x beyond.
TEST_F(LinearSplines, IntegralAgainstClosedForm) {
  int ext = Make({-1, 1, 3}, {2, 4, 0}, 1, 1);
  auto F = [](double x) { return x <= 1 ? 3 * x + x * x / 2 : 6 * x - x * x - 1.5; };
  for (double x : {-3.0, -1.0, -0.2, 0.0, 0.5, 1.0, 2.0, 3.0, 4.5})
    EXPECT_NEAR(Integral(ext, x), F(x), 1e-12) << x;
  int hold = Make({-1, 1, 3}, {2, 4, 0}, 2, 2);
  auto G = [&](double x) { return x < -1 ? 2 * x - 0.5 : (x > 3 ? 7.5 : F(x)); };
  for (double x : {-3.0, -1.0, 0.0, 2.0, 3.0, 4.5})
    EXPECT_NEAR(Integral(hold, x), G(x), 1e-12) << x;
  // Knots all above 0: the integral from 0 runs through the extrapolated part.
  int right = Make({1, 2}, {1, 3}, 1, 1);       // y = 2x - 1
  EXPECT_NEAR(Integral(right, 2), 2.0, 1e-12);  // x^2 - x
  EXPECT_NEAR(Integral(right, 0.5), -0.25, 1e-12);
}

// Knots (0, 1), (2, 3), (4, 3): 1/y integrates to ln(1 + x), then (x - 2)/3.
TEST_F(LinearSplines, ReciprocalIntegralAgainstClosedForm) {
  int h = Make({0, 2, 4}, {1, 3, 3});
  auto G = [](double x) {
    if (x < 0) return x;
    if (x <= 2) return std::log1p(x);
    return std::log(3.0) + (x - 2) / 3;
  };
  for (double x : {-0.5, 0.0, 0.5, 1.0, 2.0, 3.0, 4.0, 5.0}) {
    double xv = x;
    EXPECT_NEAR(intinvbm_(&h, &xv), G(x), 1e-12) << x;
  }
  double below = -1e-9, above = 1e-9;
  EXPECT_LT(intinvbm_(&h, &below), 0);
  EXPECT_GT(intinvbm_(&h, &above), 0);
}

TEST_F(LinearSplines, HandlesAndFreeing) {
  int a = Make({0, 1}, {0, 1});
  int b = Make({0, 1}, {0, 2});
  EXPECT_EQ(b, 1);
  EXPECT_EQ(freelsp_(&b), 0.0);
  EXPECT_EQ(Make({0, 1}, {0, 3}), 1);  // the last handle comes back
  EXPECT_EQ(freelsp_(&a), 0.0);
  EXPECT_EQ(Err(), "");
  freelsp_(&a);
  EXPECT_NE(Err().find("This linear spline has already been freed.\n"), std::string::npos);
  int bad = 5;
  freelsp_(&bad);
  EXPECT_NE(Err().find("Call to freelsp with invalid index 5\n"), std::string::npos);
  TVK_EXPECT_EXIT_CODE(Value(a, 0.5), 1);
  EXPECT_NE(Err().find("This linear spline has been freed.\n"), std::string::npos);
  TVK_EXPECT_EXIT_CODE(Value(bad, 0.5), 1);
  EXPECT_NE(
      Err().find("\n\nCall to linear spline function with invalid index 5\n"
                 "No linear spline with this index has been created.\nTerminating program.\n\n"),
      std::string::npos);
}

}  // namespace
}  // namespace tables_test
