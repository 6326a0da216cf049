// N-D splines: registry, creation checks, single-point axes, reordering, the
// piecewise-constant and multilinear kinds (against SciPy's
// RegularGridInterpolator), derivatives, integrals, discontinuity locking
// and maintenance functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "tests/runtime/tables/ndspline_test_support.h"

namespace {

using namespace ndtest;
using tables_test::TablesTest;

#include "tests/runtime/tables/ndspline_reference.inc"

// Tests create tables from a Grid through Linear, Constant, Cubic or NaturalCubic, get an integer
// handle back, and pass it to the evaluation, derivative, integral and maintenance calls. The
// handle indexes a registry shared by the whole process, and several tests expect handle 0 from
// their first creation, so each test must start with an empty registry. Results are checked
// against closed formulas, SciPy reference values or a sum worked out in the test. Locking tests
// first evaluate after Unlocked() to store the current cell, and only then switch to Detecting().
class NDSplineTest : public TablesTest {};

// A 3 x 4 grid of the bilinear function 1 + 2x - y + 0.5xy.
Grid Bilinear() {
  // A multilinear interpolant reproduces this function exactly, in every cell and in linear
  // extrapolation, so tests can compare with the formula itself. The values are stored with the
  // first axis running fastest: 2, 3.5, 6.5 for y = -1, then 1, 3, 7 for y = 0.
  return Grid({{0.0, 1.0, 3.0}, {-1.0, 0.0, 2.0, 2.5}}).Fill([](const std::vector<double> &p) {
    return 1.0 + 2.0 * p[0] - p[1] + 0.5 * p[0] * p[1];
  });
}

// The rank follows the storage order of the tables, first axis fastest: index[0] + sizes[0] *
// (index[1] + sizes[1] * index[2]). For index {1, 2} in a 3 x 4 table this is 1 + 3 * 2 = 7; for
// {1, 2, 3} in 2 x 3 x 4 it is 1 + 2 * 11 = 23.
TEST_F(NDSplineTest, FlatIndexOfAGridPoint) {
  struct Case {
    std::vector<int> index, sizes;
    int rank;
  } cases[] = {
      {{1, 2}, {3, 4}, 7},
      {{0, 0, 0}, {2, 3, 4}, 0},
      {{1, 2, 3}, {2, 3, 4}, 1 + 2 * (2 + 3 * 3)},
      {{4}, {5}, 4},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getndrank_(c.index.data(), c.sizes.data(), static_cast<int>(c.sizes.size())), c.rank);
}

// A freed handle leaves a marked slot behind, which differs from an index that was never given
// out: the message says the spline was freed. The slot keeps this state until a creation takes it
// over, after which the same number refers to the new spline.
TEST_F(NDSplineTest, ReleasedHandleIsReusedAndDetectedUntilThen) {
  Grid g = Bilinear();
  const int first = Linear(g, {1, 1, 1, 1});
  int second = Linear(g, {1, 1, 1, 1});
  ASSERT_EQ(first, 0);
  ASSERT_EQ(second, 1);
  int h = first;
  EXPECT_EQ(splfree_(&h), 1);

  // Every entry point refuses the released slot and writes nothing.
  ClearOutput();
  std::vector<double> x = {0.5, 0.5};
  // 42 is a marker: it must still be there after all refused calls, which shows that they leave
  // the output argument alone.
  double out = 42.0;
  int dir = 1, dirs[2] = {1, 2}, axis = 0, flag = 1, index[2] = {0, 0};
  EXPECT_EQ(spleval_(&h, x.data(), &out), 0);
  EXPECT_EQ(splevald_(&h, &dir, x.data(), &out), 0);
  EXPECT_EQ(splevald2_(&h, dirs, x.data(), &out), 0);
  EXPECT_EQ(splevali_(&h, x.data(), &out), 0);
  EXPECT_EQ(splsetpt_(&h, index, &out), 0);
  EXPECT_EQ(splxtime_(&h, &axis, &flag), 0);
  EXPECT_EQ(splextrapol_(&h, x.data()), 0);
  EXPECT_EQ(splreorder_(&h, index), 0);
  // Freeing twice is refused like any other use of the freed slot.
  EXPECT_EQ(splfree_(&h), 0);
  EXPECT_EQ(out, 42.0);
  // The output has collected the messages of all refused calls since ClearOutput, so the text is
  // searched for and not compared as a whole.
  EXPECT_NE(Err().find("\n\nThe spline 0 seems to be freed.\n"), std::string::npos);

  // The other spline is untouched; the next creation takes the free slot.
  EXPECT_DOUBLE_EQ(Value(second, {1.0, 2.0}), 1.0 + 2.0 - 2.0 + 1.0);
  EXPECT_EQ(Linear(g, {1, 1, 1, 1}), 0);
  // Slots 0 and 1 are both occupied again at this point, so the registry has to grow and gives out
  // 2.
  EXPECT_EQ(Linear(g, {1, 1, 1, 1}), 2);
}

TEST_F(NDSplineTest, InvalidHandlesNameTheFunction) {
  Grid g = Bilinear();
  ASSERT_EQ(Linear(g, {1, 1, 1, 1}), 0);
  // Only handle 0 exists, so 5 lies past the end of the registry and -1 before its start; both
  // bounds are tested.
  int bad = 5, neg = -1, dir = 1, dirs[2] = {1, 1}, axis = 0, flag = 0, index[2] = {0, 0};
  // Three elements are enough for the largest output used here, the packed second derivatives of a
  // two-axis spline: (0,0), (0,1) and (1,1).
  double x[2] = {0, 0}, out = 7.0, grad[3];
  struct Case {
    const char *message;
    std::function<int()> call;
  } cases[] = {
      {"Call to splfree with invalid index 5", [&] { return splfree_(&bad); }},
      {"Call to splevalv with invalid index 5",
       [&] { return splevalv_(&bad, &x[0], &x[1], &out); }},
      {"Call to spleval with invalid index -1", [&] { return spleval_(&neg, x, &out); }},
      {"Call to splevalvd with invalid index 5",
       [&] { return splevalvd_(&bad, &dir, &x[0], &x[1], &out); }},
      {"Call to splevalvalld with invalid index 5",
       [&] { return splevalvalld_(&bad, &x[0], &x[1], &grad[0], &grad[1]); }},
      {"Call to splevalalld with invalid index 5", [&] { return splevalalld_(&bad, x, grad); }},
      {"Call to splevald with invalid index 5", [&] { return splevald_(&bad, &dir, x, &out); }},
      {"Call to splevalvd2 with invalid index 5",
       [&] { return splevalvd2_(&bad, dirs, &x[0], &x[1], &out); }},
      {"Call to splevalvalld2 with invalid index 5",
       [&] { return splevalvalld2_(&bad, &x[0], &x[1], &grad[0], &grad[1], &grad[2]); }},
      {"Call to splevalalld2 with invalid index 5", [&] { return splevalalld2_(&bad, x, grad); }},
      {"Call to splevald2 with invalid index 5", [&] { return splevald2_(&bad, dirs, x, &out); }},
      {"Call to splevali with invalid index 5", [&] { return splevali_(&bad, x, &out); }},
      {"Call to splreorder with invalid index 5", [&] { return splreorder_(&bad, index); }},
      {"Call to splsetpt with invalid index 5", [&] { return splsetpt_(&bad, index, &out); }},
      {"Call to splxtime with invalid index 5", [&] { return splxtime_(&bad, &axis, &flag); }},
      {"Call to splextrapol with invalid index 5", [&] { return splextrapol_(&bad, x); }},
  };
  // The expected text is the complete error output, so it must be cleared before every call. A
  // second message from the same call would also make the comparison fail.
  for (const Case &c : cases) {
    ClearOutput();
    EXPECT_EQ(c.call(), 0) << c.message;
    EXPECT_EQ(Err(), std::string("\n\n") + c.message + "\n");
  }
  EXPECT_EQ(out, 7.0);
}

// Directions count from 1 up to the number of axes, so for this two-axis spline 0 and 3 are the
// nearest invalid values on either side. The pair {3, 7} is wrong twice but gives one message,
// because the first direction is checked first and ends the call.
TEST_F(NDSplineTest, BadDirectionsAreRefused) {
  Grid g = Bilinear();
  int h = Linear(g, {1, 1, 1, 1});
  double x[2] = {0.5, 0.5}, out = 3.0;
  struct Case {
    std::vector<int> dirs;
    const char *message;
  } cases[] = {
      {{0, 1}, "\n\nCall to splevald2 with invalid first direction : 0\n"},
      {{3, 7}, "\n\nCall to splevald2 with invalid first direction : 3\n"},
      {{1, 3}, "\n\nCall to splevald2 with invalid second direction : 3\n"},
  };
  for (const Case &c : cases) {
    ClearOutput();
    int dirs[2] = {c.dirs[0], c.dirs[1]};
    EXPECT_EQ(splevald2_(&h, dirs, x, &out), 0);
    EXPECT_EQ(Err(), c.message);
  }
  // The output is cleared once for the two calls that follow, so the expected text is their two
  // messages joined in call order.
  ClearOutput();
  int dir = 3;
  EXPECT_EQ(splevald_(&h, &dir, x, &out), 0);
  EXPECT_EQ(splevalvd_(&h, &dir, &x[0], &x[1], &out), 0);
  EXPECT_EQ(Err(),
            "\n\nCall to splevald with invalid direction 3\n\n\nCall to splevalvd with invalid "
            "direction 3\n");
  EXPECT_EQ(out, 3.0);
}

// Creation refusals: message and -1, nothing left in the registry.
TEST_F(NDSplineTest, CreationRefusalsPrintTheirMessages) {
  Grid g = Bilinear();
  // The second axis has 0.0 twice, at zero-based positions 1 and 2, which the message counts from
  // 1 as items 2 and 3.
  Grid decreasingTwice({{0.0, 1.0, 3.0}, {-1.0, 0.0, 0.0, 2.5}});
  Grid nanAxis({{0.0, NAN, 3.0}, {-1.0, 0.0, 2.0, 2.5}});
  Grid nanValue = Bilinear();
  // Zero-based element 5 is reported as item 6 of the table array.
  nanValue.values[5] = INFINITY;
  Grid cyclicBad = Bilinear();
  Grid singlePoints({{1.0}, {2.0}, {3.0}});
  Grid sixAxes(std::vector<std::vector<double>>(6, {0.0, 1.0}));
  // Axes 2 and 5 have a single point and are dropped, which leaves six axes. That is still above
  // the cubic limit of five, and the message gives both numbers, 8 and 6.
  Grid eightAxesSixUsed({{0, 1}, {0}, {0, 1}, {0, 1}, {0}, {0, 1}, {0, 1}, {0, 1}});
  Grid emptyDropped({{0.0, 1.0}, {}, {0.0, 1.0}});
  Grid cyclic3({{0.0, 1.0, 2.0}, {0.0, 1.0}});
  // The values at x = 0 and x = 2 are equal and only the middle one is raised by 1. The test for
  // equal cyclic ends therefore passes and creation fails on the number of points.
  cyclic3.Fill([](const std::vector<double> &p) { return p[1] + (p[0] == 1.0 ? 1.0 : 0.0); });
  Grid cyclic1Axis2({{0.0, 1.0}});
  // These dimensions are passed straight to the entry points with arrays made for two axes. The
  // dimension must be refused before the arrays are read, since nine axes would run past their
  // ends.
  int zero = 0, nine = 9;
  auto ptrs = g.Pointers();
  int ind[4] = {1, 1, 1, 1};
  struct Case {
    const char *label;
    std::function<int()> create;
    std::string message;
  } cases[] = {
      {"dimension 0",
       [&] { return lsplinitnd_(&zero, g.sizes.data(), ptrs.data(), g.values.data(), ind, &zero); },
       "\nThe dimension of splines must be strictly positive.\n"},
      {"dimension 9 constant",
       [&] { return csplinitnd_(&nine, g.sizes.data(), ptrs.data(), g.values.data(), ind, &zero); },
       "\n\nCall to csplinitnd with dim=9.\nMaximum dimension is 8.\n"},
      {"dimension 9 linear",
       [&] { return lsplinitnd_(&nine, g.sizes.data(), ptrs.data(), g.values.data(), ind, &zero); },
       "\n\nCall to lsplinitnd with dim=9.\nMaximum dimension is 8.\n"},
      {"indicator 5",
       [&] {
         // Indicators come in pairs per axis, lower end then upper end, so the third entry is the
         // lower end of axis 2. This kind accepts 1 to 4.
         return Linear(g, {1, 1, 5, 1});
       },
       "\n\nSpline interpolation requires the boundary condition indicator be in range 1 to 4.\n\n"
       "Please check the boundary conditions of axis 2.\n\n"},
      {"constant indicator 3",
       [&] {
         // The constant kind has a narrower range, 1 to 2, so the indicator 3, which means cyclic
         // for the linear kind, is refused here. The second entry is the upper end of axis 1.
         return Constant(g, {1, 3, 1, 1});
       },
       "\n\nConstant interpolation requires the boundary condition indicator be in range 1 to "
       "2.\n\n"
       "Please check the boundary conditions of axis 1.\n\n"},
      {"NaN abscissa",
       [&] {
         return Linear(nanAxis, {1, 1, 1, 1});
       },
       "\n\nNaN or Inf found in axis data.\nPlease check item 2 of axis 1.\n\n"},
      {"infinite value",
       [&] {
         return Linear(nanValue, {1, 1, 1, 1});
       },
       "\n\nNaN or Inf found in table data.\nPlease check item 6 of table array.\n\n"},
      {"equal abscissae",
       [&] {
         return Linear(decreasingTwice, {1, 1, 1, 1});
       },
       "\n\nSpline interpolation requires strictly monotonic x values.\n"
       "Please check items 2 and 3 (resp. 0 and 0) of axis 2.\n\n"},
      {"cyclic values differ",
       [&] {
         return Linear(cyclicBad, {3, 3, 1, 1});
       },
       "\n\nFor cyclic mode, the first and the last u values must be identical.\nCheck the values "
       "of u in direction 1\n"},
      {"all single points, linear",
       [&] {
         // With every axis dropped no cell is left to interpolate in. The linear and cubic kinds
         // refuse this, while the constant kind accepts it and returns the single value, as
         // SinglePointAxesAreDropped checks.
         return Linear(singlePoints, {1, 1, 1, 1, 1, 1});
       },
       "\n\nLinear interpolation requires at least 2 data points in each direction.\nPlease check "
       "axis 1.\n\n"},
      {"all single points, cubic",
       [&] {
         // The three lists hold the indicators, the boundary values and the extrapolation modes,
         // each with two entries per axis, hence six for three axes.
         return Cubic(singlePoints, {1, 1, 1, 1, 1, 1}, std::vector<double>(6, 0.0),
                      {2, 2, 2, 2, 2, 2});
       },
       "\n\nCubic interpolation requires at least 2 data points in each direction.\nPlease check "
       "axis 1.\n\n"},
      {"six cubic axes", [&] { return NaturalCubic(sixAxes); },
       "\n\nCall to splinitnd with dim=6.\nMaximum dimension is 5 for cubic interpolation.\n"},
      {"six of eight cubic axes", [&] { return NaturalCubic(eightAxesSixUsed); },
       "\n\nCall to splinitnd with dim=8.(simplified to 6).\nMaximum dimension is 5 for cubic "
       "interpolation.\n"},
      {"extrapolation mode 3",
       [&] {
         return Cubic(g, {1, 1, 1, 1}, {0, 0, 0, 0}, {2, 2, 3, 2});
       },
       "\n\nCubic interpolation requires the extrapolation mode indicator be in range 1 to 2.\n\n"
       "Please check 'ext_mode' on axis 2.\n\n"},
      {"constant second derivative with linear extrapolation",
       [&] {
         // The fourth entries belong together: indicator 4 at the upper end of axis 2 and
         // extrapolation mode 1, linear, at that same end. Mode 2 is the cubic extrapolation which
         // the message recommends.
         return Cubic(g, {1, 1, 1, 4}, {0, 0, 0, 0}, {2, 2, 2, 1});
       },
       "\n\nBoundary condition 'constant y\"' is not compatible with 'linear extrapolation' "
       "mode.\n\n"
       "Please select 'cubic extrapolation' on axis 2.\n\n"},
      {"dropped axis without points",
       [&] {
         return Linear(emptyDropped, {1, 1, 1, 1, 1, 1});
       },
       "\n\nInterpolation requires at least 1 data point in each direction.\nPlease check axis "
       "2.\n\n"},
      {"three-point cyclic cubic axis",
       [&] {
         // With more than one axis a cyclic cubic axis needs four points, so three are one too
         // few. The one-axis case below needs only three and is tested with two.
         return Cubic(cyclic3, {3, 3, 1, 1}, {0, 0, 0, 0}, {2, 2, 2, 2});
       },
       "\n\nCyclic cubic interpolation requires at least 4 data points in each cyclic direction.\n"
       "Please check axis 1.\n\n"},
      {"two-point cyclic cubic, one axis",
       [&] {
         return Cubic(cyclic1Axis2, {3, 3}, {0, 0}, {2, 2});
       },
       "\n\nCyclic cubic interpolation requires at least 3 data points in each cyclic direction.\n"
       "Please check axis 1.\n\n"},
  };
  // The lambdas hold the grids by reference, so this change takes effect although the table of
  // cases is already built. It must stay before the loop that runs them.
  cyclicBad.values[0] = 100.0;
  for (const Case &c : cases) {
    ClearOutput();
    EXPECT_EQ(c.create(), -1) << c.label;
    EXPECT_EQ(Err(), c.message) << c.label;
  }
  // Nothing was kept: the first successful creation gets handle 0.
  EXPECT_EQ(Linear(g, {1, 1, 1, 1}), 0);
  // The two handles in sequence show that no refused creation used up a slot, and that the linear
  // and cubic kinds draw from the same registry.
  EXPECT_EQ(NaturalCubic(g), 1);
}

TEST_F(NDSplineTest, MultilinearAgreesWithScipy) {
  for (const LinearReference &r : kLinearReference) {
    SCOPED_TRACE(r.label);
    Grid g = FromReference(r.dim, r.axes, r.values);
    const int h = Linear(g, r.indicators);
    // A refused creation returns -1, so the test stops here instead of evaluating an invalid
    // handle at every reference point.
    ASSERT_GE(h, 0);
    for (size_t i = 0; i < r.points.size(); ++i)
      EXPECT_NEAR(Value(h, r.points[i]), r.expected[i], Tol(r.expected[i], 1e-12)) << "point " << i;
  }
}

// Both checks ask for bit equality. At a grid point the stored value must come back without
// rounding, and the flat index i + 3 * j again has the first axis fastest.
TEST_F(NDSplineTest, MultilinearAtGridPointsAndFlatCells) {
  Grid g = Grid({{0.0, 1.0, 2.0}, {0.0, 0.5, 1.5}}).Fill([](const std::vector<double> &p) {
    return std::sin(3.0 * p[0]) + p[1] * p[1];
  });
  const int h = Linear(g, {1, 1, 1, 1});
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Value(h, {g.axes[0][i], g.axes[1][j]}), g.values[size_t(i + 3 * j)]);
  // A cell whose corner values are all equal gives exactly that value.
  Grid flat =
      Grid({{0.0, 0.3, 1.0}, {0.0, 0.7}}).Fill([](const std::vector<double> &) { return 0.1; });
  // 0.1 has no exact binary form, so a weighted sum of four equal corners could be off by a
  // rounding error. The odd coordinates give weights that would be likely to show it.
  const int f = Linear(flat, {1, 1, 1, 1});
  EXPECT_EQ(Value(f, {0.123456, 0.654321}), 0.1);
}

// The x axis is held at both ends (indicator 2). The y axis is extrapolated linearly, with 1 at
// its lower and 4 at its upper end. The single derivative and the gradient treat a held end
// differently, and this test fixes that difference.
TEST_F(NDSplineTest, HeldEndsGiveZeroDerivativeButGradientKeepsTheEndSlope) {
  Grid g = Bilinear();
  const int h = Linear(g, {2, 2, 1, 4});
  // Beyond x = 3 (held): value of the end, derivative 0, gradient the slope
  // of the end cell. y = 4 lies beyond 2.5 with linear extrapolation.
  const double y = 4.0;
  // x is held at 3, so the function is taken at (3, 4): 1 + 6 - 4 + 6 = 9.
  EXPECT_DOUBLE_EQ(Value(h, {5.0, y}), 1.0 + 6.0 - y + 1.5 * y);
  EXPECT_EQ(Deriv(h, 1, {5.0, y}), 0.0);
  // The gradient gives the slope in x of the end cell at y = 4, which is 2 + 0.5 * 4 = 4, where
  // Deriv has just returned 0 for the same point.
  EXPECT_DOUBLE_EQ(Gradient(h, {5.0, y})[0], 2.0 + 0.5 * y);
  EXPECT_DOUBLE_EQ(Deriv(h, 2, {5.0, y}), -1.0 + 0.5 * 3.0);
  EXPECT_DOUBLE_EQ(Deriv2(h, 1, 2, {0.5, 0.5}), 0.5);
  // The interpolant is linear along each axis, so second derivatives along one axis vanish and
  // only the mixed one, 0.5, remains.
  EXPECT_EQ(Deriv2(h, 2, 2, {0.5, 0.5}), 0.0);
  const std::vector<double> hess = Hessian(h, {0.5, 0.5});
  EXPECT_EQ(hess[0], 0.0);
  EXPECT_DOUBLE_EQ(hess[1], 0.5);
  EXPECT_EQ(hess[2], 0.0);
}

// Derivatives of the multilinear interpolant of a smooth function, against
// central differences inside cells, for one to four axes.
TEST_F(NDSplineTest, MultilinearDerivativesMatchDifferences) {
  auto f = [](const std::vector<double> &p) {
    double v = 0.0;
    for (size_t k = 0; k < p.size(); ++k)
      v += std::sin(1.0 + p[k] * double(k + 1)) * std::cos(0.3 * p[0]);
    return v;
  };
  // The four coordinates in x below lie well inside cells of this axis, for example 0.1 between
  // -0.2 and 0.4. A shift by the step of 1e-6 therefore does not cross a knot, where the slope
  // would jump.
  const std::vector<double> axis = {-1.0, -0.2, 0.4, 1.5};
  for (int dim = 1; dim <= 4; ++dim) {
    SCOPED_TRACE(dim);
    Grid g = Grid(std::vector<std::vector<double>>(size_t(dim), axis)).Fill(f);
    const int h = Linear(g, std::vector<int>(2 * size_t(dim), 1));
    const std::vector<double> x = {0.1, -0.5, 1.1, 0.9};
    std::vector<double> p(x.begin(), x.begin() + dim);
    const std::vector<double> grad = Gradient(h, p);
    const std::vector<double> hess = Hessian(h, p);
    const double step = 1e-6;
    for (int a = 0; a < dim; ++a) {
      // Shifts up to two axes at once. First differences pass the same axis twice with a zero
      // second shift.
      auto shifted = [&](int axisA, double da, int axisB, double db) {
        std::vector<double> q = p;
        q[size_t(axisA)] += da;
        q[size_t(axisB)] += db;
        return Value(h, q);
      };
      // Along one axis the interpolant is linear within the cell, so the difference has no
      // truncation error and the tolerance covers rounding only.
      const double fd = (shifted(a, step, a, 0) - shifted(a, -step, a, 0)) / (2 * step);
      EXPECT_NEAR(Deriv(h, a + 1, p), fd, 1e-7);
      EXPECT_NEAR(grad[size_t(a)], fd, 1e-7);
      for (int b = a + 1; b < dim; ++b) {
        const double mixed = (shifted(a, step, b, step) - shifted(a, step, b, -step) -
                              shifted(a, -step, b, step) + shifted(a, -step, b, -step)) /
                             (4 * step * step);
        // The mixed difference divides rounding errors of about 1e-16 by 4e-12, which leaves
        // errors near 1e-4 at worst. The tolerance is therefore much wider than for the first
        // derivatives.
        EXPECT_NEAR(Deriv2(h, a + 1, b + 1, p), mixed, 1e-4);
        // Position of (a, b), with a <= b, in the upper triangle stored row by row. For three
        // axes, a = 1 and b = 2 give 3 - 1 + 2 = 4, after (0,0), (0,1), (0,2) and (1,1).
        EXPECT_NEAR(hess[size_t(a * dim - a * (a + 1) / 2 + b)], mixed, 1e-4);
      }
    }
  }
}

// On each axis the spline takes the last grid point that is not above the coordinate, or the first
// point below the table. For (1.99, 20) these are x index 1 and y index 1, so the value is element
// 1 + 3 * 1 = 4 of the table, which is 5.
TEST_F(NDSplineTest, ConstantSplineTakesThePointAtOrBelow) {
  Grid g({{0.0, 1.0, 2.0}, {10.0, 20.0}});
  g.values = {1, 2, 3, 4, 5, 6};
  int h = Constant(g, {1, 1, 1, 1});
  struct Case {
    std::vector<double> x;
    double value;
  } cases[] = {
      {{0.5, 15.0}, 1}, {{1.0, 15.0}, 2},  {{1.99, 20.0}, 5}, {{2.0, 25.0}, 6},
      {{-3.0, 0.0}, 1}, {{-3.0, 21.0}, 4}, {{7.0, 5.0}, 3},
  };
  for (const Case &c : cases) EXPECT_EQ(Value(h, c.x), c.value) << c.x[0] << ", " << c.x[1];

  // Derivatives: splevald_ refuses without writing, the others write zeros.
  double out = 9.0;
  int dir = 1, dirs[2] = {1, 2};
  double x[2] = {0.5, 15.0};
  // A constant spline treats the derivative calls differently: this one returns 0 and leaves the 9
  // in place, whereas splevald2_ returns 1 and overwrites it with 0.
  EXPECT_EQ(splevald_(&h, &dir, x, &out), 0);
  EXPECT_EQ(out, 9.0);
  EXPECT_EQ(splevald2_(&h, dirs, x, &out), 1);
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(Gradient(h, {0.5, 15.0}), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(Hessian(h, {0.5, 15.0}), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST_F(NDSplineTest, CyclicConstantKeepsItsPeriod) {
  // Equal values at the end of a cyclic axis must not shorten the period.
  Grid g({{0.0, 1.0, 2.0, 3.0}});
  // The last two values are equal, so dropping repeated points would remove the one at 3 and
  // shorten the period from 3 to 2. The query 3.5 would then wrap to 1.5 and give 7 instead of 5.
  g.values = {5, 7, 5, 5};
  const int h = Constant(g, {2, 2});
  struct Case {
    double x, value;
  } cases[] = {{0.5, 5}, {1.5, 7}, {2.5, 5}, {3.5, 5}, {4.5, 7}, {-1.5, 7}, {-0.5, 5}};
  for (const Case &c : cases) EXPECT_EQ(Value(h, {c.x}), c.value) << c.x;
}

TEST_F(NDSplineTest, SinglePointAxesAreDropped) {
  auto f = [](const std::vector<double> &p) { return std::exp(0.3 * p[0]) * (1.0 + p[1] * p[1]); };
  Grid full = Grid({{0.0, 0.5, 1.5, 2.0}, {-1.0, 0.0, 1.0, 3.0}}).Fill(f);
  // The same table with a single-point axis in the middle and at the end.
  Grid padded({{0.0, 0.5, 1.5, 2.0}, {7.0}, {-1.0, 0.0, 1.0, 3.0}, {-2.0}});
  // Axes with one point multiply the table size by 1 and leave the order of the values unchanged,
  // so both grids can use the same 16 values.
  padded.values = full.values;
  const int kinds = 3;
  for (int kind = 0; kind < kinds; ++kind) {
    SCOPED_TRACE(kind);
    int a, b;
    if (kind == 0) {
      a = Constant(full, {1, 1, 1, 1});
      // The padded grid repeats the indicators of the full grid on axes 1 and 3. The dropped axes
      // get different ones on purpose, because these must have no influence. The other two kinds
      // are set up in the same way.
      b = Constant(padded, {1, 1, 2, 2, 1, 1, 2, 2});
    } else if (kind == 1) {
      a = Linear(full, {1, 1, 2, 2});
      b = Linear(padded, {1, 1, 4, 4, 2, 2, 3, 3});
    } else {
      a = Cubic(full, {1, 2, 2, 1}, {0, 0.5, -1, 0}, {2, 1, 1, 2});
      b = Cubic(padded, {1, 2, 1, 1, 2, 1, 1, 1}, {0, 0.5, 0, 0, -1, 0, 0, 0},
                {2, 1, 2, 2, 1, 2, 1, 1});
    }
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    for (const std::vector<double> &p :
         {std::vector<double>{0.3, 0.7}, {1.7, -2.0}, {2.5, 2.0}, {-0.5, 3.5}}) {
      // The coordinates on the dropped axes are far from their single points 7 and -2, and must
      // not change the result.
      const std::vector<double> q = {p[0], 123.0, p[1], -55.0};
      EXPECT_DOUBLE_EQ(Value(b, q), Value(a, p));
      // The first derivative call refuses constant splines, so only the values are compared for
      // that kind.
      if (kind == 0) continue;
      EXPECT_DOUBLE_EQ(Deriv(b, 1, q), Deriv(a, 1, p));
      EXPECT_DOUBLE_EQ(Deriv(b, 3, q), Deriv(a, 2, p));
      EXPECT_EQ(Deriv(b, 2, q), 0.0);
      EXPECT_EQ(Deriv(b, 4, q), 0.0);
      const std::vector<double> gp = Gradient(a, p), gq = Gradient(b, q);
      // Results for a dropped axis are not left out: outputs keep the size and order of the axes
      // given at creation, with zeros in the places of the dropped ones.
      EXPECT_EQ(gq, (std::vector<double>{gp[0], 0.0, gp[1], 0.0}));
      EXPECT_DOUBLE_EQ(Deriv2(b, 1, 3, q), Deriv2(a, 1, 2, p));
      EXPECT_EQ(Deriv2(b, 2, 3, q), 0.0);
      const std::vector<double> hp = Hessian(a, p), hq = Hessian(b, q);
      // Packed 4-axis order: (0,0) (0,1) (0,2) (0,3) (1,1) (1,2) (1,3) (2,2) (2,3) (3,3).
      EXPECT_EQ(hq, (std::vector<double>{hp[0], 0, hp[1], 0, 0, 0, 0, hp[2], 0, 0}));
    }
  }
  // All axes with one point: a constant spline of the single value.
  Grid single({{1.0}, {2.0}});
  single.values = {4.5};
  // The constant kind is the one that can be created without any axis of two or more points.
  const int c = Constant(single, {1, 1, 1, 1});
  EXPECT_EQ(Value(c, {-10.0, 10.0}), 4.5);
}

// A reordering changes the internal axis order only. Callers still pass coordinates and directions
// in the order of creation, so the same point and the same direction numbers serve the reference
// and the reordered splines.
TEST_F(NDSplineTest, ReorderingKeepsTheFunction) {
  auto f = [](const std::vector<double> &p) {
    return std::sin(p[0]) * p[1] + p[2] * p[2] * p[0] + std::cos(p[1] * p[2]);
  };
  Grid g = Grid({{0.0, 0.4, 1.0, 1.7}, {-1.0, 0.0, 0.5}, {1.0, 1.5, 2.5, 3.0, 4.0}}).Fill(f);
  const std::vector<std::vector<double>> points = {
      {0.2, -0.3, 1.2}, {1.5, 0.4, 3.7}, {-0.4, 0.9, 2.0}};
  for (int kind = 1; kind <= 2; ++kind) {
    SCOPED_TRACE(kind);
    const std::vector<int> ind = {1, 2, 2, 4, 1, 1};
    const int ref = kind == 1 ? Linear(g, ind) : NaturalCubic(g);
    int h = kind == 1 ? Linear(g, ind) : NaturalCubic(g);
    int perm[3] = {2, 0, 1};
    // One spline is reordered once and the other twice in succession, so the second also shows
    // that the original order is still known after an earlier reordering.
    ASSERT_EQ(splreorder_(&h, perm), 1);
    int back[3] = {1, 0, 2};
    int h2 = kind == 1 ? Linear(g, ind) : NaturalCubic(g);
    ASSERT_EQ(splreorder_(&h2, back), 1);
    ASSERT_EQ(splreorder_(&h2, perm), 1);
    for (const auto &p : points) {
      for (int s : {h, h2}) {
        // The terms are summed in another order after reordering, so results may differ by
        // rounding. The tolerances widen from values to first and second derivatives.
        EXPECT_NEAR(Value(s, p), Value(ref, p), 1e-13);
        const std::vector<double> gr = Gradient(ref, p), gs = Gradient(s, p);
        const std::vector<double> hr = Hessian(ref, p), hs = Hessian(s, p);
        for (size_t i = 0; i < gr.size(); ++i) EXPECT_NEAR(gs[i], gr[i], 1e-12);
        for (size_t i = 0; i < hr.size(); ++i) EXPECT_NEAR(hs[i], hr[i], 1e-11);
        EXPECT_NEAR(Deriv(s, 3, p), gr[2], 1e-12);
        // Entry 2 of the packed second derivatives of three axes is (0,2), which is the direction
        // pair 1 and 3.
        EXPECT_NEAR(Deriv2(s, 1, 3, p), hr[2], 1e-11);
      }
    }
  }
  int h = Linear(g, {1, 1, 1, 1, 1, 1});
  // Axis 0 is named twice and axis 2 is absent.
  int notPermutation[3] = {0, 0, 1};
  ClearOutput();
  EXPECT_EQ(splreorder_(&h, notPermutation), 0);
  EXPECT_EQ(Err(), "\n\nCall to splreorder with an invalid permutation.\n");
}

// The variadic calls take one pointer per coordinate followed by one per result, and learn their
// number from the spline. For three axes that is three coordinates and then one value, three first
// derivatives or six second ones. Results must equal the array forms bit for bit.
TEST_F(NDSplineTest, VariadicFormsMatchArrayForms) {
  auto f = [](const std::vector<double> &p) { return p[0] * p[0] * p[1] + std::sin(p[2]) * p[1]; };
  Grid g = Grid({{0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 2.0}, {0.0, 0.5, 1.0, 2.0}}).Fill(f);
  int h = NaturalCubic(g);
  double x[3] = {1.3, 0.4, 1.6};
  double out = 0, expected = 0;
  ASSERT_EQ(splevalv_(&h, &x[0], &x[1], &x[2], &out), 1);
  ASSERT_EQ(spleval_(&h, x, &expected), 1);
  EXPECT_EQ(out, expected);
  int dir = 3;
  ASSERT_EQ(splevalvd_(&h, &dir, &x[0], &x[1], &x[2], &out), 1);
  EXPECT_EQ(out, Deriv(h, 3, {x[0], x[1], x[2]}));
  int dirs[2] = {1, 2};
  ASSERT_EQ(splevalvd2_(&h, dirs, &x[0], &x[1], &x[2], &out), 1);
  EXPECT_EQ(out, Deriv2(h, 1, 2, {x[0], x[1], x[2]}));
  double g0, g1, g2;
  ASSERT_EQ(splevalvalld_(&h, &x[0], &x[1], &x[2], &g0, &g1, &g2), 1);
  EXPECT_EQ((std::vector<double>{g0, g1, g2}), Gradient(h, {x[0], x[1], x[2]}));
  double hs[6];
  ASSERT_EQ(splevalvalld2_(&h, &x[0], &x[1], &x[2], &hs[0], &hs[1], &hs[2], &hs[3], &hs[4], &hs[5]),
            1);
  EXPECT_EQ(std::vector<double>(hs, hs + 6), Hessian(h, {x[0], x[1], x[2]}));
}

// Takes its own copy of the point because the entry point wants a non-const pointer. The result
// starts as NaN, which equals nothing, so a call that fails to write cannot pass a later
// comparison.
double Integral(int h, std::vector<double> x) {
  double out = NAN;
  EXPECT_EQ(splevali_(&h, x.data(), &out), 1);
  return out;
}

// Integral from 0 of one-axis splines: the integral of the piecewise-linear
// interpolant through the stored points, for both kinds, up to the working
// abscissa (the end point beyond a held end, the wrapped abscissa on a
// cyclic axis).
TEST_F(NDSplineTest, IntegralOfTheInterpolantThroughTheStoredPoints) {
  Unlocked();
  const std::vector<double> axis = {0.0, 1.0, 2.0, 3.0};
  Grid g({axis});
  g.values = {1.0, 2.0, 4.0, 8.0};
  // Held ends: the integral stays at its value at the end point.
  const int held = Linear(g, {2, 2});
  // The abscissa is held at 0, where the integral starts, so the result is 0. Beyond the upper end
  // the three trapezoids 1.5, 3 and 6 are the full sum.
  EXPECT_EQ(Integral(held, {-1.0}), 0.0);
  EXPECT_EQ(Integral(held, {5.0}), 1.5 + 3.0 + 6.0);
  // The constant kind integrates the same interpolant as the linear kind.
  const int constant = Constant(g, {1, 1});
  // Although this kind evaluates to a step, its integral follows the straight line from 1 to 1.5:
  // (1 + 1.5) / 2 * 0.5 = 0.625. A step would give 0.5.
  EXPECT_EQ(Integral(constant, {0.5}), 0.625);
  EXPECT_EQ(Integral(constant, {2.5}), 1.5 + 3.0 + 2.5);
  EXPECT_EQ(Integral(constant, {4.0}), 1.5 + 3.0 + 6.0);
  // A cyclic axis that starts after 0: from 0 to the first point along the
  // first segment continued (0 at 0), then along the wrapped abscissa.
  Grid c({{1.0, 2.0, 3.0, 4.0}});
  c.values = {1.0, 2.0, 4.0, 1.0};
  const int cyclic = Linear(c, {3, 3});
  // The first segment is u = t, and continued back to 0 it gives 1.5 * 1.5 / 2 = 1.125.
  EXPECT_EQ(Integral(cyclic, {1.5}), 1.125);
  // 5.5 wraps to 2.5 with the period 3. The sum is 0.5 from 0 to 1, then 1.5, then 1.25 for the
  // half segment up to 2.5. Whole periods passed on the way are not added.
  EXPECT_EQ(Integral(cyclic, {5.5}), 0.5 + 1.5 + 1.25);
}

// Random one-axis tables, given as one to three axes of which all but one
// have a single point, both kinds, increasing or decreasing, with held,
// extrapolated and cyclic ends, against a plain trapezoid sum of the
// interpolant through the stored points.
TEST_F(NDSplineTest, IntegralsOfRandomTablesAgreeWithATrapezoidSum) {
  Unlocked();
  // The fixed seed keeps the tables the same from run to run, which the coverage checks at the end
  // depend on. An added or moved draw changes every table after it.
  std::mt19937 rng(7321);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::set<std::tuple<bool, int, int>> kinds;
  std::set<int> axesUsed;
  for (int table = 0; table < 240; ++table) {
    const bool constant = table % 2 == 1;
    const int dim = 1 + pick(3);
    const int along = pick(dim);
    const int points = 2 + pick(6);
    // Ends: 0 held, 1 extrapolated (linear kind only), 2 cyclic.
    const int lowerEnd = constant ? 2 * pick(2) : pick(3);
    // A cyclic end needs its partner to be cyclic too. This leaves five combinations for the
    // linear kind and two for the constant kind, the 7 expected at the end.
    const int upperEnd = lowerEnd == 2 ? 2 : (constant ? 0 : pick(2));
    const bool cyclic = lowerEnd == 2;
    // Abscissae: increasing, starting anywhere around 0.
    std::vector<double> x(static_cast<size_t>(points));
    // The first point falls between -3 and 2, so 0, where integration starts, may lie before,
    // inside or after the table. The gaps of at least 0.2 keep the axis strictly increasing.
    x[0] = -3.0 + 5.0 * uniform(rng);
    for (int i = 1; i < points; ++i) x[size_t(i)] = x[size_t(i - 1)] + 0.2 + 1.5 * uniform(rng);
    std::vector<double> u(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i)
      // Repeated neighbours now and then (the constant kind drops them).
      u[size_t(i)] = i > 0 && pick(4) == 0 ? u[size_t(i - 1)] : -2.0 + 5.0 * uniform(rng);
    // Creation refuses a cyclic axis whose first and last values differ.
    if (cyclic) u.back() = u.front();

    // The grid as given: the one axis may be given decreasing.
    std::vector<std::vector<double>> axes;
    std::vector<int> indicators;
    const bool decreasing = pick(2) == 1;
    // Translates the end kinds into indicators: held is 1 for the constant kind and 2 for the
    // linear one, extrapolated is 1, and cyclic is 2 for constant and 3 for linear.
    auto code = [&](int end) {
      return constant ? (end == 0 ? 1 : 2) : (end == 0 ? 2 : 1 + 2 * (end == 2));
    };
    for (int a = 0; a < dim; ++a) {
      if (a == along) {
        axes.push_back(x);
        // Only the abscissae and, further down, the values are reversed. The indicators stay as
        // they are because the lower one belongs to the smallest abscissa whatever the given
        // order.
        if (decreasing) std::reverse(axes.back().begin(), axes.back().end());
        indicators.push_back(code(lowerEnd));
        indicators.push_back(code(upperEnd));
      } else {
        axes.push_back({-1.0 + 2.0 * uniform(rng)});
        indicators.push_back(1);
        indicators.push_back(1);
      }
    }
    if (!constant && !cyclic && pick(3) == 0) {
      // 4 behaves as 1.
      if (lowerEnd == 1) indicators[size_t(2 * along)] = 4;
      if (upperEnd == 1) indicators[size_t(2 * along + 1)] = 4;
    }
    Grid g(axes);
    // The other axes have one point each, so the table has exactly as many values as this axis has
    // points.
    g.values = u;
    if (decreasing) std::reverse(g.values.begin(), g.values.end());
    const int h = constant ? Constant(g, indicators) : Linear(g, indicators);
    ASSERT_GE(h, 0);

    // The stored points: the constant kind drops a point equal to the one
    // before it, except the last point of a cyclic axis, which marks the
    // period.
    std::vector<double> xs, us;
    for (int i = 0; i < points; ++i) {
      const bool periodEnd = cyclic && i == points - 1;
      // Values 3, 3, 5 keep the first and third points, and the interpolant then runs straight
      // between those two. Tables of just two points are not shortened.
      if (constant && points > 2 && i > 0 && !periodEnd && u[size_t(i)] == u[size_t(i - 1)])
        continue;
      xs.push_back(x[size_t(i)]);
      us.push_back(u[size_t(i)]);
    }
    const size_t n = xs.size();
    // The interpolant through them, continued along the end segments.
    auto interpolant = [&](double t) {
      // One point is left when a constant table with held ends has equal values throughout. There
      // is no segment then, and the index j + 1 below would not exist.
      if (n == 1) return us[0];
      // The search stops at the last segment and starts at the first, so a point outside the table
      // continues the nearest end segment.
      size_t j = 0;
      while (j + 2 < n && t >= xs[j + 1]) ++j;
      return us[j] + (us[j + 1] - us[j]) * (t - xs[j]) / (xs[j + 1] - xs[j]);
    };
    // Integral from 0 to w: trapezoids between 0, w and the stored points
    // that lie between them.
    auto trapezoids = [&](double w) {
      // Cutting at every stored point between the limits makes the interpolant linear on each
      // piece, so the trapezoid rule is exact there and the comparison needs only a rounding
      // tolerance.
      std::vector<double> cuts = {std::min(0.0, w), std::max(0.0, w)};
      for (double t : xs)
        if (t > cuts[0] && t < cuts[1]) cuts.push_back(t);
      std::sort(cuts.begin(), cuts.end());
      double sum = 0.0;
      for (size_t i = 0; i + 1 < cuts.size(); ++i)
        sum += (interpolant(cuts[i]) + interpolant(cuts[i + 1])) / 2.0 * (cuts[i + 1] - cuts[i]);
      // The cuts are sorted upwards, so for a negative limit the sum runs from w to 0 and its sign
      // has to be turned.
      return w >= 0.0 ? sum : -sum;
    };
    auto working = [&](double t) {
      if (cyclic) {
        const double period = xs.back() - xs.front();
        // Subtracts whole periods, also for points below the table. With points from 1 to 4, t =
        // 5.5 gives floor(4.5 / 3) = 1 and w = 2.5. Rounding can put w on the upper end, which the
        // next line moves back to the start.
        double w = t - std::floor((t - xs.front()) / period) * period;
        if (w >= xs.back()) w -= period;
        return w;
      }
      if (t < xs.front() && lowerEnd == 0) return xs.front();
      // The limit is the last stored point, not the last given one. If the trailing points of a
      // constant table were dropped, the integral already stops growing before the end of the
      // given axis.
      if (t > xs.back() && (upperEnd == 0 || n == 1)) return xs.back();
      return t;
    };

    const double period = x.back() - x.front();
    // Besides 0 and every knot, the queries reach more than one length of the table beyond both
    // ends, so cyclic axes wrap over several periods and held or extrapolated ends are used.
    std::vector<double> queries = {0.0, x.front() - 1.7 * period, x.back() + 2.3 * period};
    for (double t : x) queries.push_back(t);
    for (int q = 0; q < 8; ++q) queries.push_back(x.front() + (3.0 * uniform(rng) - 1.0) * period);
    for (double t : queries) {
      std::vector<double> point(static_cast<size_t>(dim));
      // Coordinates on the single-point axes are random because they must not matter.
      for (int a = 0; a < dim; ++a) point[size_t(a)] = a == along ? t : 100.0 * uniform(rng);
      const double expected = trapezoids(working(t));
      EXPECT_NEAR(Integral(h, point), expected, 1e-11 * std::max(1.0, std::fabs(expected)))
          << (constant ? "constant" : "linear") << " table " << table << ", ends " << lowerEnd
          << upperEnd << ", " << points << " points, x = " << t;
    }
    kinds.insert({constant, lowerEnd, upperEnd});
    axesUsed.insert(along);
  }
  // Every kind of end met: linear held, extrapolated and mixed, cyclic;
  // constant held and cyclic; on each of the three given axes.
  EXPECT_EQ(kinds.size(), 7u);
  EXPECT_EQ(axesUsed.size(), 3u);
}

// Two splines with different reasons for refusal share one output value, which must survive both
// calls.
TEST_F(NDSplineTest, IntegralsAreRefusedForSeveralAxesAndCubicSplines) {
  Grid g2 = Bilinear();
  int two = Linear(g2, {1, 1, 1, 1});
  Grid g1({{0.5, 1.0, 2.5, 3.0, 4.5}});
  g1.values = {2.0, -1.0, 3.0, 3.0, 0.5};
  int cubic = NaturalCubic(g1);
  double x[2] = {1.0, 1.0}, out = 5.0;
  ClearOutput();
  EXPECT_EQ(splevali_(&two, x, &out), 0);
  EXPECT_EQ(splevali_(&cubic, x, &out), 0);
  EXPECT_EQ(out, 5.0);
  EXPECT_EQ(Err(),
            "\n\nCall to splevali with spline of dimension greater than 1.\n\n\nCall to splevali "
            "for cubic spline.\n");
}

TEST_F(NDSplineTest, CollinearPointsAreDroppedFromOneAxisSplines) {
  // Points (0,0) (1,1) (2,2) (3,5): the knot at 1 changes nothing and is
  // dropped, so crossing it while locked requests nothing.
  Grid g({{0.0, 1.0, 2.0, 3.0}});
  g.values = {0.0, 1.0, 2.0, 5.0};
  // The last argument turns on the handling of discontinuities. Without it no locate request would
  // be made at the remaining knot at 2.
  const int h = Linear(g, {1, 1}, 1);
  Unlocked();
  // This evaluation stores the current cell, which is 0 to 2 once the knot at 1 is gone. The
  // detection calls below start from it.
  EXPECT_DOUBLE_EQ(Value(h, {0.5}), 0.5);
  Detecting();
  EXPECT_DOUBLE_EQ(Value(h, {1.5}), 1.5);
  // 2 means that no request was made, and 3 that a location was requested. At 2.5 the true segment
  // would give 3.5, but the locked one continues to 2.5 and asks for the location.
  EXPECT_EQ(NewFlag(), 2);
  EXPECT_DOUBLE_EQ(Value(h, {2.5}), 2.5);  // the old segment, continued
  EXPECT_EQ(NewFlag(), 3);
  // The refined spline has three points: index 3 no longer exists.
  int index = 3, h2 = h;
  double value = 1.0;
  ClearOutput();
  EXPECT_EQ(splsetpt_(&h2, &index, &value), 0);
  EXPECT_EQ(Err(), "\n\nCall to splsetpt with invalid point index 3 on axis 1\n");
}

TEST_F(NDSplineTest, LockedDiscontinuitiesKeepTheCell) {
  Grid g = Bilinear();
  int h = Linear(g, {1, 1, 1, 1}, 1);
  Unlocked();
  EXPECT_DOUBLE_EQ(Value(h, {0.5, 0.5}), 1.0 + 1.0 - 0.5 + 0.125);
  // Detection pass: the point moves into the next x cell; the old cell is
  // continued (the function is bilinear, so its continuation is exact) and
  // a locate request is made.
  Detecting();
  // Only x changes its cell, from 0..1 to 1..3, while y stays between 0 and 2. The continued value
  // is 1 + 4 - 0.5 + 0.5 = 5.
  EXPECT_DOUBLE_EQ(Value(h, {2.0, 0.5}), 1.0 + 4.0 - 0.5 + 0.5);
  EXPECT_EQ(NewFlag(), 3);
  // Without discontinuity handling no request is made.
  int quiet = Linear(g, {1, 1, 1, 1}, 0);
  Unlocked();
  Value(quiet, {0.5, 0.5});
  Detecting();
  Value(quiet, {2.0, 0.5});
  EXPECT_EQ(NewFlag(), 2);

  // A time axis asks for a timed event at the knot that was passed.
  Grid t({{0.0, 1.0, 2.0}});
  t.values = {0.0, 1.0, 0.0};
  int timed = Linear(t, {2, 2}, 1);
  // The axis index counts from 0 here, unlike the directions of the derivative calls.
  int axis = 0, on = 1;
  ASSERT_EQ(splxtime_(&timed, &axis, &on), 1);
  Unlocked();
  EXPECT_DOUBLE_EQ(Value(timed, {0.5}), 0.5);
  // The two arguments match the abscissae of the evaluations before and after, since this axis
  // stands for time. The knot at 1.0 lies between them and becomes the time of the event.
  Detecting(0.5, 1.2);
  EXPECT_DOUBLE_EQ(Value(timed, {1.2}), 1.2);  // first segment continued
  EXPECT_EQ(NewFlag(), 6);
  EXPECT_DOUBLE_EQ(Disc().timedTime, 1.0);

  // A cyclic axis is never a time axis.
  Grid c({{0.0, 1.0, 2.0}});
  c.values = {0.0, 1.0, 0.0};
  int cyclic = Linear(c, {3, 3}, 1);
  // The call succeeds on a cyclic axis but has no effect: crossing the knot gives the ordinary
  // request 3 and not the timed event 6.
  ASSERT_EQ(splxtime_(&cyclic, &axis, &on), 1);
  Unlocked();
  Value(cyclic, {0.5});
  Detecting(0.5, 1.2);
  Value(cyclic, {1.2});
  EXPECT_EQ(NewFlag(), 3);
  int badAxis = 1;
  ClearOutput();
  EXPECT_EQ(splxtime_(&cyclic, &badAxis, &on), 0);
  EXPECT_EQ(Err(), "\n\nCall to splxtime with invalid axis index 1\n");
}

// The call returns 1 when a point newly leaves the table on some axis and 0 while nothing new
// happens. The last state is kept per axis: moving from above to below leaves x outside as before,
// but y goes under -1 for the first time and is reported.
TEST_F(NDSplineTest, ExtrapolationStatesReportLeavingOnce) {
  Grid g = Bilinear();
  int h = Linear(g, {1, 1, 1, 1});
  Unlocked();
  double inside[2] = {1.0, 0.0}, above[2] = {4.0, 0.0}, below[2] = {4.0, -3.0};
  EXPECT_EQ(splextrapol_(&h, inside), 0);
  EXPECT_EQ(splextrapol_(&h, above), 1);
  EXPECT_EQ(splextrapol_(&h, above), 0);
  EXPECT_EQ(splextrapol_(&h, below), 1);
  // Coming back inside is not reported, but it resets the states, so the next point outside counts
  // as leaving again.
  EXPECT_EQ(splextrapol_(&h, inside), 0);
  // Locked: the states stay and a return inside is requested for location.
  EXPECT_EQ(splextrapol_(&h, above), 1);
  Detecting();
  EXPECT_EQ(splextrapol_(&h, above), 0);
  EXPECT_EQ(NewFlag(), 2);
  EXPECT_EQ(splextrapol_(&h, inside), 0);
  EXPECT_EQ(NewFlag(), 3);
}

// The integral is read before and after the change, so sums kept from the first call would show.
// The first segment grows from (1 + 3) / 2 = 2 to (1 + 5) / 2 = 3 and the second from 2.5 to 3.5.
// The three points are not collinear, so index 1 exists in the stored spline.
TEST_F(NDSplineTest, SettingAPointChangesValuesAndIntegrals) {
  Grid g({{0.0, 1.0, 2.0}});
  g.values = {1.0, 3.0, 2.0};
  int h = Linear(g, {1, 1});
  int index = 1;
  double x = 2.0, integral = 0.0, value = 5.0;
  ASSERT_EQ(splevali_(&h, &x, &integral), 1);
  EXPECT_DOUBLE_EQ(integral, 2.0 + 2.5);
  ASSERT_EQ(splsetpt_(&h, &index, &value), 1);
  EXPECT_DOUBLE_EQ(Value(h, {1.0}), 5.0);
  ASSERT_EQ(splevali_(&h, &x, &integral), 1);
  EXPECT_DOUBLE_EQ(integral, 3.0 + 3.5);

  Grid c = Bilinear();
  int cubic = NaturalCubic(c);
  int idx[2] = {0, 0};
  ClearOutput();
  EXPECT_EQ(splsetpt_(&cubic, idx, &value), 0);
  EXPECT_EQ(Err(), "\n\nCall to splsetpt for cubic spline.\n");
}

TEST_F(NDSplineTest, DecreasingAxisGivesTheSameSpline) {
  auto f = [](const std::vector<double> &p) { return std::exp(p[0]) - p[1] * p[0]; };
  Grid up = Grid({{0.0, 0.5, 1.0, 2.0}, {1.0, 2.0, 4.0}}).Fill(f);
  // Only the x axis is reversed. Fill computes each value from its own coordinates, so the table
  // order follows the axis by itself.
  Grid down = Grid({{2.0, 1.0, 0.5, 0.0}, {1.0, 2.0, 4.0}}).Fill(f);
  for (int kind = 1; kind <= 2; ++kind) {
    // The lower indicator applies to the smallest abscissa in both.
    const int a = kind == 1 ? Linear(up, {2, 1, 1, 1})
                            : Cubic(up, {2, 1, 1, 1}, {0.5, 0, 0, 0}, {1, 2, 2, 2});
    const int b = kind == 1 ? Linear(down, {2, 1, 1, 1})
                            : Cubic(down, {2, 1, 1, 1}, {0.5, 0, 0, 0}, {1, 2, 2, 2});
    // The points lie inside, below the x range, and above both ranges, so the lower end with its
    // special condition and the upper ends are all used.
    for (const std::vector<double> &p : {std::vector<double>{0.3, 1.5}, {-1.0, 3.0}, {2.5, 5.0}}) {
      EXPECT_NEAR(Value(a, p), Value(b, p), 1e-13);
      EXPECT_NEAR(Deriv(a, 1, p), Deriv(b, 1, p), 1e-12);
    }
  }
}

TEST_F(NDSplineTest, AllSplinesAreReleasedAtTheEndOfTheRun) {
  Grid g = Bilinear();
  ASSERT_EQ(Linear(g, {1, 1, 1, 1}), 0);
  ASSERT_EQ(Linear(g, {1, 1, 1, 1}), 1);
  // The end-of-run call must release splines that the test never frees itself.
  TvkCallAtEnd(0);
  int h = 1;
  double x[2] = {0, 0}, out;
  ClearOutput();
  EXPECT_EQ(spleval_(&h, x, &out), 0);
  // The message says invalid index and not freed: the registry itself is emptied, so handle 1 is
  // out of range instead of pointing to a marked slot.
  EXPECT_EQ(Err(), "\n\nCall to spleval with invalid index 1\n");
  // A new registry starts at handle 0 and is released again at the end.
  EXPECT_EQ(Linear(g, {1, 1, 1, 1}), 0);
}

}  // namespace
