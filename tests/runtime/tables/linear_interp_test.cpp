// Polynomial fits against least-squares solutions, direct table
// interpolation with a caller-kept interval, and the inertia with friction.
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/tables/linear_interp.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using LinearInterp = TablesTest;

std::vector<double> Fit(std::vector<double> x, std::vector<double> y, int type, int *err) {
  double *c = Polyfit(x.data(), y.data(), static_cast<int>(x.size()), type, err);
  if (!c) return {};
  std::vector<double> out(c, c + type + 1);
  std::free(c);
  return out;
}

TEST_F(LinearInterp, PolyfitExactAndLeastSquares) {
  int err = -1;
  std::vector<double> line = Fit({0, 1, 2}, {1, 3, 5}, 1, &err);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(line.size(), 2u);
  EXPECT_NEAR(line[0], 1, 1e-14);
  EXPECT_NEAR(line[1], 2, 1e-14);
  std::vector<double> parabola = Fit({-1, 0, 1, 2}, {2, 1, 2, 5}, 2, &err);
  ASSERT_EQ(parabola.size(), 3u);
  EXPECT_NEAR(parabola[0], 1, 1e-13);
  EXPECT_NEAR(parabola[1], 0, 1e-13);
  EXPECT_NEAR(parabola[2], 1, 1e-13);

  // Least-squares fits of scattered points, from numpy 1.24
  // (np.polyfit(x, y, 1 and 2)[::-1], run once with /usr/bin/python3).
  const std::vector<double> x{0.0, 0.7, 1.1, 2.3, 3.0, 4.2}, y{1.3, 2.2, 2.4, 4.9, 5.8, 9.1};
  line = Fit(x, y, 1, &err);
  EXPECT_NEAR(line[0], 0.8260224051828869, 1e-13);
  EXPECT_NEAR(line[1], 1.835740315832095, 1e-13);
  parabola = Fit(x, y, 2, &err);
  EXPECT_NEAR(parabola[0], 1.3178556223538458, 1e-12);
  EXPECT_NEAR(parabola[1], 0.9279850967933319, 1e-12);
  EXPECT_NEAR(parabola[2], 0.2172653782965288, 1e-12);

  for (int type : {1, 2}) {
    err = -1;
    EXPECT_TRUE(Fit({1, 1, 1}, {1, 2, 3}, type, &err).empty());
    EXPECT_EQ(err, 1);
  }
  err = 7;
  EXPECT_EQ(Polyfit(nullptr, nullptr, 3, 1, &err), nullptr);
  EXPECT_EQ(err, 7);
  EXPECT_EQ(Err(), "Error in polyfit.\nOne of the input arrays is NULL\n");
  double xs[2] = {0, 1};
  EXPECT_EQ(Polyfit(xs, xs, 2, 3, &err), nullptr);
}

struct Table {
  std::vector<double> X{0, 1, 3}, Y{1, 3, 2};
  int n = 3;
  int pos = -1;
  double L(double x, int extrap) { return linter_(&x, X.data(), Y.data(), &n, &pos, &extrap); }
  double S(double x, int extrap) { return lintde_(&x, X.data(), Y.data(), &n, &pos, &extrap); }
};

TEST_F(LinearInterp, TableInterpolation) {
  Unlocked();
  Table t;
  struct Case {
    double x;
    int extrap;
    double value, slope;
  } cases[] = {
      {0.5, 0, 2, 2},  {2, 0, 2.5, -0.5}, {-1, 0, 1, 0},
      {-1, 1, -1, 2},  {3, 0, 2, 0},  // the last abscissa is beyond the last interval
      {5, 1, 1, -0.5},
  };
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(t.L(c.x, c.extrap), c.value) << c.x;
    EXPECT_DOUBLE_EQ(t.S(c.x, c.extrap), c.slope) << c.x;
  }
  Table one;
  one.n = 1;
  EXPECT_EQ(one.L(10, 1), 1);
  EXPECT_EQ(one.S(10, 1), 0);
}

TEST_F(LinearInterp, LockedIntervalReportsNearAndFarCrossings) {
  Table t;  // eps = (2 - 1) / 1e8
  Unlocked();
  t.L(0.5, 0);
  EXPECT_EQ(t.pos, 0);
  Detecting();
  EXPECT_DOUBLE_EQ(t.L(1 + 5e-9, 0), 1 + 2 * (1 + 5e-9));  // the first segment continued
  EXPECT_EQ(NewFlag(), 4);                                 // a near crossing: implicit
  EXPECT_EQ(t.pos, 0);
  Detecting();
  EXPECT_DOUBLE_EQ(t.L(1.5, 0), 4);
  EXPECT_EQ(NewFlag(), 3);
  // A decreasing table has a negative eps: never near.
  Table d;
  d.Y = {3, 2, 1};
  Unlocked();
  d.L(0.5, 0);
  Detecting();
  d.L(1 + 1e-12, 0);
  EXPECT_EQ(NewFlag(), 3);
  // A first locked call with an interval never set searches it.
  Table fresh;
  fresh.pos = 12345;
  Detecting();
  EXPECT_DOUBLE_EQ(fresh.L(2, 0), 2.5);
  EXPECT_EQ(fresh.pos, 1);
  EXPECT_NE(Err().find("remembered interval 12345 is outside the table of 3 points"),
            std::string::npos);
}

TEST_F(LinearInterp, Bilinear) {
  // Z over X1 = 0 2 (fastest) and X2 = 0 1: rows 1 3 and 5 11.
  std::vector<double> X1{0, 2}, X2{0, 1}, Z{1, 3, 5, 11};
  int N1 = 2, N2 = 2, p1 = -1, p2 = -1, ext = 1, hold = 0;
  Unlocked();
  auto L2 = [&](double a, double b, int *e) {
    return linter2_(&a, &b, &N1, X1.data(), &N2, X2.data(), Z.data(), &p1, &p2, e);
  };
  EXPECT_DOUBLE_EQ(L2(1, 0.5, &ext), 5.0);   // (2 + 8) / 2
  EXPECT_DOUBLE_EQ(L2(2, 0.25, &ext), 5.0);  // 3 + 0.25 * 8
  EXPECT_DOUBLE_EQ(L2(1, 2, &ext), 14.0);    // 2 + 2 * 6
  EXPECT_DOUBLE_EQ(L2(1, 2, &hold), 8.0);
  EXPECT_DOUBLE_EQ(L2(3, 0, &hold), 3.0);
  // One point along x1: Z is a plain table along x2 (1 at 0, 3 at 1).
  int one = 1;
  double a = 7, b = 0.5;
  EXPECT_DOUBLE_EQ(linter2_(&a, &b, &one, X1.data(), &N2, X2.data(), Z.data(), &p1, &p2, &ext),
                   2.0);
}

TEST_F(LinearInterp, InertiaWithFriction) {
  struct State {
    double m = 2, cm = 0, F = 0, kv = 0.5, Fc = 1, Fs = 3, kw = 0.1, v = 0, acc = -1;
    int state = 0;
    void Run() { linert_varmass_(&m, &cm, &F, &kv, &Fc, &Fs, &kw, &v, &acc, &state); }
  };
  Unlocked();
  State s;
  s.F = 2;  // below the stiction force
  s.Run();
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.acc, 0);
  s.F = 4;  // above it, while locked: the state is kept and a request made
  Detecting();
  s.Run();
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(NewFlag(), 3);
  Unlocked();
  s.Run();
  EXPECT_EQ(s.state, 1);
  EXPECT_DOUBLE_EQ(s.acc, (4 - 1) / 2.0);
  s.v = 2;
  s.Run();
  EXPECT_DOUBLE_EQ(s.acc, (4 - 1 - 0.5 * 2 - 0.1 * 4) / 2.0);
  s.v = -1;
  s.F = -4;
  s.Run();  // sliding forwards but moving backwards: stopped, then backwards
  EXPECT_EQ(s.v, 0);
  EXPECT_EQ(s.state, -1);
  EXPECT_DOUBLE_EQ(s.acc, (-4 + 1) / 2.0);
  State free;
  free.Fc = free.Fs = 0;
  free.v = -2;
  free.F = 1;
  free.Run();
  EXPECT_DOUBLE_EQ(free.acc, (1 + 0.5 * 2 + 0.1 * 4) / 2.0);
}

}  // namespace
}  // namespace tables_test
