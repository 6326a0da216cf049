// 2-D linear splines against hand-computed bilinear values.
#include <string>
#include <vector>

#include "runtime/tables/linear_spline2d.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using LinearSplines2d = TablesTest;

// z is given with x varying fastest: z[i + nx * j] at (x[i], y[j]).
int Make(std::vector<double> x, std::vector<double> y, std::vector<double> z, int xl = 1,
         int xr = 1, int yl = 1, int yr = 1) {
  int nx = static_cast<int>(x.size()), ny = static_cast<int>(y.size());
  return lsplini2_(&nx, &ny, x.data(), y.data(), z.data(), &xl, &xr, &yl, &yr);
}
double V(int h, double x, double y, int disc = 0) { return getlspl2_(&h, &x, &y, &disc); }
double Dx(int h, double x, double y, int disc = 0) { return getlspdx_(&h, &x, &y, &disc); }
double Dy(int h, double x, double y, int disc = 0) { return getlspdy_(&h, &x, &y, &disc); }

// The grid x = 0 1 2, y = 0 1 with the values 0 1 0 on y = 0 and 2 3 4 on y = 1.
const std::vector<double> kX{0, 1, 2}, kY{0, 1}, kZ{0, 1, 0, 2, 3, 4};

TEST_F(LinearSplines2d, BilinearInsideAndOnTheKnots) {
  int h = Make(kX, kY, kZ);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(V(h, kX[i], kY[j]), kZ[i + 3 * j]);
  EXPECT_DOUBLE_EQ(V(h, 0.5, 0.5), 1.5);    // (0 + 1 + 2 + 3) / 4
  EXPECT_DOUBLE_EQ(V(h, 1.5, 0.25), 1.25);  // 1.5 at x = 1 and 1 at x = 2, halfway
  EXPECT_DOUBLE_EQ(Dx(h, 0.5, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(Dx(h, 1.5, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(Dy(h, 0.5, 0.5), 2.0);
  EXPECT_DOUBLE_EQ(Dy(h, 1.5, 0.5), 3.0);
  // A 2 by 2 grid is one bilinear cell: 1 + 2x + 3y + xy reproduced everywhere.
  int cell = Make({0, 2}, {0, 1}, {1, 5, 4, 10});
  for (double x : {0.3, 1.0, 1.9})
    for (double y : {0.1, 0.5, 0.8}) EXPECT_NEAR(V(cell, x, y), 1 + 2 * x + 3 * y + x * y, 1e-12);
}

TEST_F(LinearSplines2d, OutOfRange) {
  struct Case {
    int xl, xr, yl, yr;
    double x, y, value;
  } cases[] = {
      {1, 1, 1, 1, -1, 0.5, 0},  // first cell column continued: A = 1 and 2 at x = 0 and 1
      {2, 1, 1, 1, -1, 0.5, 1},  // held on x = 0
      {1, 1, 1, 2, -1, 2, 1},    // straight line in x through z(0, 1) = 2 and z(1, 1) = 3
      {2, 1, 1, 2, -1, 2, 2},    // both held: the corner value
      {1, 2, 2, 1, 3, -1, 0},    // the other corner
      {1, 1, 1, 1, 3, 0, -1},    // last cell column continued on y = 0
      {1, 3, 1, 1, 3, 0, 0},     // a right indicator 3 on an axis that does not wrap holds
  };
  for (const Case &c : cases) {
    int h = Make(kX, kY, kZ, c.xl, c.xr, c.yl, c.yr);
    EXPECT_DOUBLE_EQ(V(h, c.x, c.y), c.value)
        << c.xl << c.xr << c.yl << c.yr << " at " << c.x << "," << c.y;
  }
  int held = Make(kX, kY, kZ, 2, 2, 2, 2);
  EXPECT_EQ(Dx(held, -1, 0.5), 0.0);
  EXPECT_EQ(Dy(held, 0.5, 7), 0.0);
  int ext = Make(kX, kY, kZ);
  EXPECT_DOUBLE_EQ(Dx(ext, -1, 0.5), 1.0);  // slope of the first cell column at y
  EXPECT_DOUBLE_EQ(Dy(ext, 0.5, 7), 2.0);
}

TEST_F(LinearSplines2d, CyclicAndDecreasing) {
  int cyc = Make(kX, kY, {0, 1, 0, 2, 3, 2}, 3, 3, 1, 1);
  for (double x : {0.25, 1.5})
    for (double y : {0.2, 0.9}) {
      EXPECT_DOUBLE_EQ(V(cyc, x + 2, y), V(cyc, x, y));
      EXPECT_DOUBLE_EQ(V(cyc, x - 4, y), V(cyc, x, y));
    }
  int up = Make(kX, kY, kZ);
  int down = Make({2, 1, 0}, {1, 0}, {4, 3, 2, 0, 1, 0});
  for (double x : {-0.5, 0.3, 1.2, 2.5})
    for (double y : {-1.0, 0.4, 1.5}) EXPECT_DOUBLE_EQ(V(up, x, y), V(down, x, y)) << x << "," << y;
}

TEST_F(LinearSplines2d, CreationErrors) {
  struct Case {
    std::vector<double> x, y, z;
    int xl, xr, yl, yr;
    const char *message;
  } cases[] = {
      {{0}, {0, 1}, {0, 0}, 1, 1, 1, 1, " at least 2 data points in each direction.\n\n"},
      {{0, 0},
       {0, 1},
       {0, 0, 0, 0},
       1,
       1,
       1,
       1,
       "\n\nFor 2D linear splines the x-values must be strictly monotonic (see items 1 and 2 which "
       "values are 0 and 0).\n\n"},
      {{0, 1}, {1, 0, 2}, {0, 0, 0, 0, 0, 0}, 1, 1, 1, 1, "\n\nFor 2D linear splines the y-values"},
      {{0, 1}, {0, 1}, {0, 0, 0, 0}, 1, 1, 0, 1, " out of range indicator must be 1 or 3.\n\n"},
      {{0, 1}, {0, 1}, {0, 0, 0, 0}, 1, 4, 1, 1, "\n\nFor 2D linear splines the right-hand data"},
      {kX, kY, kZ, 3, 1, 1, 1,
       " the last x1 values must be the same\nCheck the 2 column of z values\n"},
      {kX, kY, kZ, 1, 1, 3, 1,
       " the last x2 values must be the same\nCheck the 1 row of z values\n"},
  };
  for (Case &c : cases) {
    ClearOutput();
    EXPECT_EQ(Make(c.x, c.y, c.z, c.xl, c.xr, c.yl, c.yr), -1);
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
  }
}

// z = |i - 1| + |j - 1| on a 3 by 3 grid: the first cell is 2 - x - y.
TEST_F(LinearSplines2d, LockedCellIsKept) {
  int h = Make({0, 1, 2}, {0, 1, 2}, {2, 1, 2, 1, 0, 1, 2, 1, 2});
  Unlocked();
  EXPECT_DOUBLE_EQ(V(h, 0.5, 0.5, 1), 1.0);
  Detecting();
  EXPECT_DOUBLE_EQ(V(h, 1.5, 1.5, 1), -1.0);  // the first cell continued
  EXPECT_EQ(NewFlag(), 3);
  EXPECT_DOUBLE_EQ(V(h, 1.5, 1.5, 0), 1.0);  // disc 0 does not use the memory
  Unlocked();
  EXPECT_DOUBLE_EQ(V(h, 1.5, 1.5, 1), 1.0);
}

TEST_F(LinearSplines2d, SettingAPointAndHandles) {
  int h = Make({1, 0}, {0, 1}, {1, 0, 0, 0});  // x decreasing: z(0, 0) = 0, z(1, 0) = 1
  setlspl2point_(&h, 0, 1, 4.0);               // stored order: x = 0, y = 1
  EXPECT_DOUBLE_EQ(V(h, 0, 1), 4.0);
  EXPECT_DOUBLE_EQ(V(h, 0.5, 0.5), 1.25);
  TVK_EXPECT_EXIT_CODE(setlspl2point_(&h, 2, 0, 1.0), 1);
  EXPECT_NE(Err().find("with invalid point (2, 0)"), std::string::npos);
  int bad = 3;
  TVK_EXPECT_EXIT_CODE(V(bad, 0, 0), 1);
  EXPECT_NE(Err().find("\n\nCall to getlspl2_ with invalid index 3\nTerminating program.\n\n"),
            std::string::npos);
  TVK_EXPECT_EXIT_CODE(Dy(bad, 0, 0), 1);
  EXPECT_NE(Err().find("\n\nCall to getlsp2d_ with invalid index 3\n"), std::string::npos);
}

}  // namespace
}  // namespace tables_test
