// Cubic N-D splines: the transform matrices against their Kronecker-product
// definition, tensor products of natural splines and one-axis clamped and
// periodic splines against SciPy, grid lines against 1-D splines,
// extrapolation, derivatives against differences, discontinuity locking.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/runtime/tables/ndspline_test_support.h"
#include "runtime/solvers/sparse_matrix.h"
#include "runtime/tables/cubic_spline.h"
#include "runtime/tables/ndspline_internal.h"

namespace {

using namespace ndtest;
using tables_test::TablesTest;

#include "tests/runtime/tables/ndspline_reference.inc"

class NDCubicTest : public TablesTest {};

// The one-dimensional Hermite matrix: rows the powers of t, columns (lower
// value, upper value, h * lower slope, h * upper slope).
constexpr double kA[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}};

// Axis sets of the Hermite blocks: by size, then lexicographically.
std::vector<std::vector<int>> Blocks(int n) {
  std::vector<std::vector<int>> sets;
  for (unsigned mask = 0; mask < (1u << n); ++mask) {
    std::vector<int> set;
    for (int k = 0; k < n; ++k)
      if ((mask >> k) & 1u) set.push_back(k);
    sets.push_back(set);
  }
  std::sort(sets.begin(), sets.end(), [](const auto &a, const auto &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return sets;
}

// The Kronecker product A x A x ... (n factors) has entry
// prod_j A[k_j][l_j] at row sum k_j 4^j and column sum l_j 4^j; the
// transform matrix takes column (block, corner) from Kronecker column
// l_j = 2 [j in block] + bit j of corner.
TEST_F(NDCubicTest, TransformMatricesAreKroneckerProducts) {
  SparseMatrix *(*getters[])(void) = {get_DA2_matrix, get_DA3_matrix, get_DA4_matrix,
                                      get_DA5_matrix};
  for (int n = 2; n <= 5; ++n) {
    SCOPED_TRACE(n);
    SparseMatrix *m = getters[n - 2]();
    const int size = 1 << (2 * n), corners = 1 << n;
    ASSERT_EQ(m->ncols, size);
    int nonZero = 0;
    for (int c = 0; c < size; ++c) nonZero += m->count[c];
    EXPECT_EQ(nonZero, int(std::pow(10, n)));
    // Dense Kronecker product by repeated products.
    std::vector<double> kron = {1.0};
    int width = 1;
    for (int j = 0; j < n; ++j) {
      std::vector<double> next(size_t(width * 4) * size_t(width * 4));
      for (int r = 0; r < width; ++r)
        for (int c = 0; c < width; ++c)
          for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l)
              next[size_t(r + width * k) * size_t(width * 4) + size_t(c + width * l)] =
                  kron[size_t(r) * size_t(width) + size_t(c)] * kA[k][l];
      kron.swap(next);
      width *= 4;
    }
    const auto blocks = Blocks(n);
    int mismatches = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
      for (int corner = 0; corner < corners; ++corner) {
        int column = 0;
        for (int j = n - 1; j >= 0; --j) {
          const bool inBlock = std::find(blocks[b].begin(), blocks[b].end(), j) != blocks[b].end();
          column = column * 4 + 2 * int(inBlock) + ((corner >> j) & 1);
        }
        const int H = int(b) * corners + corner;
        for (int K = 0; K < size; ++K)
          if (GetMatValue(m, K, H) != kron[size_t(K) * size_t(size) + size_t(column)]) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
    FreeSparseMatrix(m);
  }
}

TEST_F(NDCubicTest, TellingRowsOfTheTwoAxisMatrix) {
  SparseMatrix *m = get_DA2_matrix();
  auto row = [&](int K) {
    std::vector<double> r(16);
    for (int H = 0; H < 16; ++H) r[size_t(H)] = GetMatValue(m, K, H);
    return r;
  };
  EXPECT_EQ(row(0), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(row(1), (std::vector<double>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(row(5), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(row(2), (std::vector<double>{-3, 3, 0, 0, -2, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(row(10), (std::vector<double>{9, -9, -9, 9, 6, 3, -6, -3, 6, -6, 3, -3, 4, 2, 2, 1}));
  const std::vector<double> last = row(15);
  for (int H = 0; H < 16; ++H) {
    const double magnitude = H < 4 ? 4 : (H < 12 ? 2 : 1);
    EXPECT_EQ(std::fabs(last[size_t(H)]), magnitude) << H;
  }
  FreeSparseMatrix(m);
  SparseMatrix *m3 = get_DA3_matrix();
  for (int H = 0; H < 64; ++H) EXPECT_EQ(GetMatValue(m3, 21, H), H == 56 ? 1.0 : 0.0) << H;
  FreeSparseMatrix(m3);
}

void CheckReference(const CubicReference &r, int h, double tolerance) {
  for (size_t i = 0; i < r.points.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<double> &p = r.points[i];
    const std::vector<double> &row = r.rows[i];
    EXPECT_NEAR(Value(h, p), row[0], Tol(row[0], tolerance));
    const std::vector<double> grad = Gradient(h, p);
    const std::vector<double> hess = Hessian(h, p);
    const int dim = r.dim;
    for (int a = 0; a < dim; ++a) {
      EXPECT_NEAR(Deriv(h, a + 1, p), row[size_t(1 + a)], Tol(row[size_t(1 + a)], tolerance))
          << "d" << a;
      EXPECT_NEAR(grad[size_t(a)], row[size_t(1 + a)], Tol(row[size_t(1 + a)], tolerance))
          << "g" << a;
    }
    for (int a = 0, k = 0; a < dim; ++a) {
      for (int b = a; b < dim; ++b, ++k) {
        const double expected = row[size_t(1 + dim + k)];
        EXPECT_NEAR(Deriv2(h, a + 1, b + 1, p), expected, Tol(expected, tolerance))
            << "d2 " << a << b;
        EXPECT_NEAR(hess[size_t(k)], expected, Tol(expected, tolerance)) << "h " << a << b;
      }
    }
  }
}

TEST_F(NDCubicTest, NaturalEndsGiveTheTensorProductOfNaturalSplines) {
  for (const CubicReference &r : kNaturalReference) {
    SCOPED_TRACE(r.label);
    Grid g = FromReference(r.dim, r.axes, r.values);
    const int h = NaturalCubic(g);
    ASSERT_GE(h, 0);
    CheckReference(r, h, 1e-9);
  }
}

TEST_F(NDCubicTest, OneAxisClampedAndPeriodicSplines) {
  {
    const CubicReference &r = kOneAxisReference[0];
    Grid g = FromReference(r.dim, r.axes, r.values);
    const int h = Cubic(g, {2, 2}, {-1.5, 2.25}, {2, 2});
    CheckReference(r, h, 1e-10);
  }
  {
    // The periodic system is solved by a fixed number of sweeps.
    const CubicReference &r = kOneAxisReference[1];
    Grid g = FromReference(r.dim, r.axes, r.values);
    const int h = Cubic(g, {3, 3}, {0, 0}, {2, 2});
    CheckReference(r, h, 1e-7);
    // Whole periods do not change the value.
    const double period = r.axes[0].back() - r.axes[0].front();
    for (const auto &p : r.points)
      EXPECT_NEAR(Value(h, {p[0] + 2 * period}), r.rows[&p - &r.points[0]][0], 1e-7);
  }
}

// Along every grid line of a cubic N-D spline lies the 1-D spline of that
// line with the axis's end conditions. The reference lines are the SciPy
// clamped and periodic splines (shifted by a constant per line) and, for
// the constant-second-derivative end, the one-axis spline of this family.
TEST_F(NDCubicTest, GridLinesAreOneDimensionalSplines) {
  const CubicReference &clamped = kOneAxisReference[0];
  const CubicReference &periodic = kOneAxisReference[1];
  const std::vector<double> other = {-1.0, 0.5, 1.25, 3.0};
  const std::vector<double> shift = {0.0, 0.7, -1.3, 2.1};
  struct Case {
    const char *label;
    const CubicReference *ref;
    std::vector<int> indicators;
    std::vector<double> slopes;
    double tolerance;
  } cases[] = {
      // Second axis natural in the first case, slope-given and cyclic-free in
      // the second: the lines along the first axis do not depend on it.
      {"clamped", &clamped, {2, 2, 1, 1}, {-1.5, 2.25, 0, 0}, 1e-10},
      {"clamped, other axis clamped", &clamped, {2, 2, 2, 4}, {-1.5, 2.25, 0.3, 0}, 1e-10},
      {"periodic", &periodic, {3, 3, 1, 1}, {0, 0, 0, 0}, 1e-10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Grid g({c.ref->axes[0], other});
    for (size_t j = 0; j < other.size(); ++j)
      for (size_t i = 0; i < c.ref->axes[0].size(); ++i)
        g.values[i + j * c.ref->axes[0].size()] = c.ref->values[i] + shift[j];
    const int h = Cubic(g, c.indicators, c.slopes, {2, 2, 2, 2});
    ASSERT_GE(h, 0);
    for (size_t j = 0; j < other.size(); ++j) {
      for (size_t i = 0; i < c.ref->points.size(); ++i) {
        const std::vector<double> p = {c.ref->points[i][0], other[j]};
        EXPECT_NEAR(Value(h, p), c.ref->rows[i][0] + shift[j], c.tolerance);
        EXPECT_NEAR(Deriv(h, 1, p), c.ref->rows[i][1], c.tolerance);
        EXPECT_NEAR(Deriv2(h, 1, 1, p), c.ref->rows[i][2], 1e3 * c.tolerance);
      }
    }
  }

  // Constant second derivative at both ends of the first axis, against the
  // one-axis spline of each line (second-derivative form).
  Grid g =
      Grid({{0.0, 0.6, 1.5, 2.0, 3.2}, {0.0, 1.0, 1.7}}).Fill([](const std::vector<double> &p) {
        return std::sin(2 * p[0]) * (1 + p[1]) + p[1] * p[1];
      });
  const int h = Cubic(g, {4, 4, 1, 1}, {0, 0, 0, 0}, {2, 2, 2, 2});
  for (size_t j = 0; j < 3; ++j) {
    Grid line({g.axes[0]});
    for (size_t i = 0; i < 5; ++i) line.values[i] = g.values[i + 5 * j];
    const int one = Cubic(line, {4, 4}, {0, 0}, {2, 2});
    for (double x : {-0.5, 0.1, 0.55, 1.0, 1.9, 2.5, 3.2, 3.9}) {
      EXPECT_NEAR(Value(h, {x, g.axes[1][j]}), Value(one, {x}), 1e-12) << x;
      EXPECT_NEAR(Deriv(h, 1, {x, g.axes[1][j]}), Deriv(one, 1, {x}), 1e-11) << x;
    }
    // A parabola on the end cells: the same second derivative at both ends.
    EXPECT_NEAR(Deriv2(one, 1, 1, {0.01}), Deriv2(one, 1, 1, {0.59}), 1e-10);
    EXPECT_NEAR(Deriv2(one, 1, 1, {2.01}), Deriv2(one, 1, 1, {3.19}), 1e-10);
  }
}

TEST_F(NDCubicTest, LinearExtrapolationModeContinuesTheEndTangent) {
  auto f = [](const std::vector<double> &p) {
    return std::cos(p[0]) * (2 + p[1]) + p[1] * p[1] * p[1];
  };
  Grid g = Grid({{0.0, 0.5, 1.5, 2.0}, {-1.0, 0.0, 1.0, 2.0}}).Fill(f);
  const int h = Cubic(g, {1, 2, 1, 1}, {0, 0.4, 0, 0}, {1, 1, 2, 1});
  const double y = 0.3;
  for (double x : {-1.0, -0.2}) {
    // Below the first axis (mode 1): value and slope at 0, straight on.
    const double v0 = Value(h, {0.0, y}), s0 = Deriv(h, 1, {0.0, y});
    EXPECT_NEAR(Value(h, {x, y}), v0 + s0 * x, 1e-12);
    EXPECT_NEAR(Deriv(h, 1, {x, y}), s0, 1e-12);
    EXPECT_EQ(Deriv2(h, 1, 1, {x, y}), 0.0);
    EXPECT_NEAR(Deriv(h, 2, {x, y}), Deriv(h, 2, {0.0, y}) + Deriv2(h, 1, 2, {0.0, y}) * x, 1e-12);
  }
  // Above the first axis, on a grid line, the end slope is the given 0.4.
  EXPECT_NEAR(Deriv(h, 1, {2.7, 0.0}), 0.4, 1e-12);
  EXPECT_NEAR(Value(h, {2.7, 0.0}), Value(h, {2.0, 0.0}) + 0.4 * 0.7, 1e-12);
  // Below the second axis (mode 2) the end cell's polynomial goes on: its
  // second derivative keeps changing linearly.
  const double a = Deriv2(h, 2, 2, {1.0, -1.5}), b = Deriv2(h, 2, 2, {1.0, -2.0}),
               c = Deriv2(h, 2, 2, {1.0, -2.5});
  EXPECT_NEAR(a - b, b - c, 1e-10);
  EXPECT_GT(std::fabs(a - b), 1e-3);
  // Both axes beyond a mode-1 end: the mixed second derivative is 0.
  EXPECT_EQ(Deriv2(h, 1, 2, {-0.5, 2.5}), 0.0);
}

// Derivatives of cubic splines with every kind of end condition against
// central differences of their values.
TEST_F(NDCubicTest, DerivativesMatchDifferences) {
  auto f = [](const std::vector<double> &p) {
    double v = 1.0;
    for (size_t k = 0; k < p.size(); ++k) v *= 1.0 + 0.3 * std::sin(1.3 * p[k] + double(k));
    return v + p[0] * p[p.size() - 1];
  };
  struct Case {
    std::vector<std::vector<double>> axes;
    std::vector<int> indicators;
    std::vector<double> slopes;
    std::vector<int> modes;
    std::vector<double> point;
  } cases[] = {
      {{{0, 0.7, 1.5, 2.4, 3.0}}, {4, 2}, {0, -0.3}, {2, 1}, {1.1}},
      {{{0, 0.7, 1.5, 2.4}, {0, 1, 2, 4, 5}},
       {2, 4, 1, 2},
       {0.5, 0, 0, 1},
       {1, 2, 2, 1},
       {1.9, 2.5}},
      {{{0, 0.7, 1.5, 2.4}, {-1, 0, 1.5}, {0, 1, 2, 3}},
       {1, 1, 2, 2, 4, 1},
       {0, 0, 0.1, 0.2, 0, 0},
       {2, 2, 1, 1, 2, 2},
       {0.3, 0.9, 1.4}},
      {{{0, 0.7, 1.5, 2.4}, {-1, 0, 1.5}, {0, 1, 2}, {0, 0.5, 2}},
       {1, 1, 1, 4, 2, 1, 1, 2},
       std::vector<double>(8, 0.2),
       {2, 2, 2, 2, 2, 2, 2, 2},
       {2.0, -0.5, 1.2, 1.1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.axes.size());
    Grid g = Grid(c.axes).Fill(f);
    const int h = Cubic(g, c.indicators, c.slopes, c.modes);
    ASSERT_GE(h, 0);
    const std::vector<double> &p = c.point;
    const int dim = g.Dim();
    const double step = 1e-5;
    auto at = [&](int a, double da, int b, double db) {
      std::vector<double> q = p;
      q[size_t(a)] += da;
      q[size_t(b)] += db;
      return Value(h, q);
    };
    const std::vector<double> hess = Hessian(h, p);
    for (int a = 0; a < dim; ++a) {
      const double d1 = (at(a, step, a, 0) - at(a, -step, a, 0)) / (2 * step);
      EXPECT_NEAR(Deriv(h, a + 1, p), d1, 1e-8) << a;
      for (int b = a; b < dim; ++b) {
        double d2;
        if (a == b) {
          d2 = (at(a, step, a, 0) - 2 * Value(h, p) + at(a, -step, a, 0)) / (step * step);
        } else {
          d2 = (at(a, step, b, step) - at(a, step, b, -step) - at(a, -step, b, step) +
                at(a, -step, b, -step)) /
               (4 * step * step);
        }
        EXPECT_NEAR(Deriv2(h, a + 1, b + 1, p), d2, 2e-4) << a << b;
        EXPECT_NEAR(hess[size_t(a * dim - a * (a + 1) / 2 + b)], d2, 2e-4) << a << b;
      }
    }
  }
}

TEST_F(NDCubicTest, TwoPointAxesFollowTheirEndConditions) {
  // A straight line through two points for every end pair without a given
  // slope; with one given slope the other end follows from its own row.
  Grid g({{1.0, 3.0}});
  g.values = {2.0, 6.0};
  EXPECT_NEAR(Value(Cubic(g, {4, 4}, {0, 0}, {2, 2}), {2.0}), 4.0, 1e-14);
  EXPECT_NEAR(Value(Cubic(g, {1, 1}, {0, 0}, {1, 1}), {5.0}), 10.0, 1e-14);
  // Two axes: with a slope of 1 given at the lower end and a natural upper
  // end, the upper slope is (3 * 2 - 1) / 2 = 2.5.
  Grid g2({{1.0, 3.0}, {0.0, 1.0}});
  g2.values = {2.0, 6.0, 2.0, 6.0};
  const int h = Cubic(g2, {2, 1, 1, 1}, {1.0, 0, 0, 0}, {2, 2, 2, 2});
  EXPECT_NEAR(Deriv(h, 1, {1.0, 0.5}), 1.0, 1e-13);
  EXPECT_NEAR(Deriv(h, 1, {3.0, 0.5}), 2.5, 1e-13);
  EXPECT_NEAR(Value(h, {2.0, 0.5}), 4.0 + (1.0 - 2.5) / 4.0, 1e-13);  // Hermite midpoint
}

TEST_F(NDCubicTest, OnlySecondDerivativesLockCells) {
  Grid g = Grid({{0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 2.0}}).Fill([](const std::vector<double> &p) {
    return std::exp(0.5 * p[0]) + p[0] * p[1] * p[1];
  });
  const int h = NaturalCubic(g, 1);
  const int ref = NaturalCubic(g, 0);
  Unlocked();
  Value(h, {0.5, 0.5});
  Deriv2(h, 1, 1, {0.5, 0.5});
  Detecting();
  // Value and first derivative follow the point into the next cell.
  EXPECT_EQ(Value(h, {1.5, 0.5}), Value(ref, {1.5, 0.5}));
  EXPECT_EQ(Deriv(h, 1, {1.5, 0.5}), Deriv(ref, 1, {1.5, 0.5}));
  EXPECT_EQ(NewFlag(), 2);
  // Reset what the value calls remembered, then cross while locked.
  Unlocked();
  Deriv2(h, 1, 1, {0.5, 0.5});
  Detecting();
  const double locked = Deriv2(h, 1, 1, {1.5, 0.5});
  EXPECT_EQ(NewFlag(), 3);
  EXPECT_NE(locked, Deriv2(ref, 1, 1, {1.5, 0.5}));
  // The old cell's second derivative, continued linearly in x.
  const double a = Deriv2(ref, 1, 1, {0.5, 0.5}), b = Deriv2(ref, 1, 1, {0.9, 0.5});
  EXPECT_NEAR(locked, a + (b - a) / 0.4 * 1.0, 1e-9);
}

TEST_F(NDCubicTest, SinglePointAxesLeaveAtMostFiveCubicAxes) {
  const CubicReference &r = kNaturalReference[4];  // five axes
  ASSERT_EQ(r.dim, 5);
  Grid five = FromReference(r.dim, r.axes, r.values);
  // Eight given axes, three of them with one point.
  std::vector<std::vector<double>> axes = {r.axes[0], {0.5},     r.axes[1], r.axes[2],
                                           {2.0},     r.axes[3], {-1.0},    r.axes[4]};
  Grid eight(axes);
  eight.values = r.values;
  const int h = NaturalCubic(eight);
  ASSERT_GE(h, 0);
  for (size_t i = 0; i < r.points.size(); ++i) {
    const std::vector<double> &p = r.points[i];
    const std::vector<double> q = {p[0], 9.0, p[1], p[2], 9.0, p[3], 9.0, p[4]};
    EXPECT_NEAR(Value(h, q), r.rows[i][0], Tol(r.rows[i][0], 1e-9));
    EXPECT_NEAR(Deriv(h, 8, q), r.rows[i][5], Tol(r.rows[i][5], 1e-9));
    EXPECT_EQ(Deriv(h, 7, q), 0.0);
  }
}

}  // namespace
