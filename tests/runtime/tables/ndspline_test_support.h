// Helpers of the N-D spline tests: a grid built from a function, creation
// wrappers, and the reference tables computed with SciPy.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "tests/runtime/tables/tables_test_support.h"
#include "runtime/tables/ndspline.h"

namespace ndtest {

// A tensor grid: with sizes {2, 3}, the value at indices (i, j) lies at i + 2 * j.
struct Grid {
  std::vector<int> sizes;
  std::vector<std::vector<double>> axes;
  std::vector<double> values;  // first axis fastest

  Grid() = default;
  // Sizes and value count are taken from the axes once, here. Axes of 3 and 4 points give 12
  // zeros; with no axes the product stays 1.
  explicit Grid(std::vector<std::vector<double>> a) : axes(std::move(a)) {
    size_t total = 1;
    for (const auto &axis : axes) {
      sizes.push_back(static_cast<int>(axis.size()));
      total *= axis.size();
    }
    values.assign(total, 0.0);
  }
  // Fills the values with f(point).
  Grid &Fill(const std::function<double(const std::vector<double> &)> &f) {
    std::vector<int> idx(axes.size(), 0);
    std::vector<double> p(axes.size());
    for (size_t flat = 0; flat < values.size(); ++flat) {
      for (size_t k = 0; k < axes.size(); ++k) p[k] = axes[k][size_t(idx[k])];
      values[flat] = f(p);
      // Counts like an odometer: an index that reaches its size returns to 0 and carries into the
      // next. Sizes {2, 3} go (0,0), (1,0), (0,1), (1,1), in step with the flat order.
      for (size_t k = 0; k < axes.size(); ++k) {
        if (++idx[k] < sizes[k]) break;
        idx[k] = 0;
      }
    }
    return *this;
  }
  int Dim() const { return static_cast<int>(axes.size()); }
  // The pointers lead into the grid's own vectors, so they hold only while the grid lives and its
  // axes keep their storage.
  std::vector<double *> Pointers() {
    std::vector<double *> p;
    for (auto &axis : axes) p.push_back(axis.data());
    return p;
  }
};

inline int Linear(Grid &g, std::vector<int> indicators, int disc = 0) {
  int dim = g.Dim();
  auto axes = g.Pointers();
  return lsplinitnd_(&dim, g.sizes.data(), axes.data(), g.values.data(), indicators.data(), &disc);
}

inline int Constant(Grid &g, std::vector<int> indicators, int disc = 0) {
  int dim = g.Dim();
  auto axes = g.Pointers();
  return csplinitnd_(&dim, g.sizes.data(), axes.data(), g.values.data(), indicators.data(), &disc);
}

inline int Cubic(Grid &g, std::vector<int> indicators, std::vector<double> slopes,
                 std::vector<int> modes, int disc = 0) {
  int dim = g.Dim();
  auto axes = g.Pointers();
  return splinitnd_(&dim, g.sizes.data(), axes.data(), g.values.data(), indicators.data(),
                    slopes.data(), modes.data(), &disc);
}

// Natural ends and cubic extrapolation on every axis.
inline int NaturalCubic(Grid &g, int disc = 0) {
  // Each axis has two ends, so three axes pass six indicators, six slopes and six modes.
  const size_t ends = 2 * g.axes.size();
  return Cubic(g, std::vector<int>(ends, 1), std::vector<double>(ends, 0.0),
               std::vector<int>(ends, 2), disc);
}

inline double Value(int h, std::vector<double> x) {
  // Starting from NaN, a call that fails without writing its result cannot pass a later
  // comparison. EXPECT_EQ records the failure and lets the test go on.
  double out = NAN;
  EXPECT_EQ(spleval_(&h, x.data(), &out), 1);
  return out;
}

inline double Deriv(int h, int dir, std::vector<double> x) {
  double out = NAN;
  EXPECT_EQ(splevald_(&h, &dir, x.data(), &out), 1);
  return out;
}

inline double Deriv2(int h, int a, int b, std::vector<double> x) {
  double out = NAN;
  int dirs[2] = {a, b};
  EXPECT_EQ(splevald2_(&h, dirs, x.data(), &out), 1);
  return out;
}

inline std::vector<double> Gradient(int h, std::vector<double> x) {
  std::vector<double> g(x.size(), NAN);
  EXPECT_EQ(splevalalld_(&h, x.data(), g.data()), 1);
  return g;
}

inline std::vector<double> Hessian(int h, std::vector<double> x) {
  // One triangle of the symmetric matrix is enough: 3 axes need 3 * 4 / 2 = 6 numbers.
  std::vector<double> out(x.size() * (x.size() + 1) / 2, NAN);
  EXPECT_EQ(splevalalld2_(&h, x.data(), out.data()), 1);
  return out;
}

// Tolerance scaled by the size of the expected value.
inline double Tol(double expected, double relative) {
  // The floor of 1 keeps the tolerance from vanishing near 0: with relative 1e-10, an expected
  // 0.001 allows 1e-10 and an expected 250 allows 2.5e-8.
  return relative * std::max(1.0, std::fabs(expected));
}

struct LinearReference {
  const char *label;
  int dim;
  std::vector<int> sizes;
  std::vector<std::vector<double>> axes;
  std::vector<double> values;
  std::vector<int> indicators;
  std::vector<std::vector<double>> points;
  std::vector<double> expected;
};

struct CubicReference {
  const char *label;
  int dim;
  std::vector<int> sizes;
  std::vector<std::vector<double>> axes;
  std::vector<double> values;
  std::vector<std::vector<double>> points;
  std::vector<std::vector<double>> rows;  // value, first derivatives, packed second derivatives
};

inline Grid FromReference(int, const std::vector<std::vector<double>> &axes,
                          const std::vector<double> &values) {
  Grid g(axes);
  // Replaces the constructor's zeros, so the values must come first axis fastest and number the
  // product of the axis lengths. The int argument is ignored.
  g.values = values;
  return g;
}

}  // namespace ndtest
