// Expression objects: an expression text and table files of every kind
// behind one handle, evaluated and differentiated through both evaluator
// families; tables hold exactly interpolable functions, so the analytic
// values and derivatives are the reference.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/runtime/parameters/params_fixture.h"
#include "runtime/parameters/expression_objects.h"
#include "runtime/parameters/units.h"

namespace {

// Fixture for handle-based expression and table objects. Strinit builds an object from an
// expression or a file path, and Eval, D1 and D2 query it. These three expect result code 1 and
// receive a single double, so tests of failures and of objects with several responses call the
// entry points directly.
class ExpressionObjects : public tvktest::ParamsTest {
 protected:
  // Runs after each test, though only the units test loads a units file; without it those units
  // would carry over into the next test. The base teardown comes last.
  void TearDown() override {
    FreeAllUnitStuff(0, 0);
    ParamsTest::TearDown();
  }

  // Writes a file into the temporary folder; returns its path.
  std::string File(const std::string &name, const std::string &text) {
    WriteFile(name, text);
    return Path(name);
  }

  // Owns the names and the char* array that the C-style entry points take. The pointers in raw
  // lead into the strings of text, so a Names must outlive the call it is passed to, and a copy
  // would still point into the original's strings.
  struct Names {
    std::vector<std::string> text;
    std::vector<char *> raw;
    explicit Names(std::vector<std::string> n) : text(std::move(n)) {
      for (std::string &s : text) raw.push_back(s.data());
    }
    // An empty list gives a null pointer rather than the address of an empty array.
    char **data() { return raw.empty() ? nullptr : raw.data(); }
  };

  // strinitu_ with the usual arguments; boundary indicators, extrapolation
  // modes and end values long enough for 8 axes.
  static int Strinit(const std::string &text, int *dimension, std::vector<std::string> names,
                     int interpolation, int disc = 0, TableUnits units = nullptr,
                     std::vector<int> boundary = {}, std::vector<int> extrapolation = {},
                     std::vector<double> ends = {}) {
    // Holds the name storage until strinitu_ has returned; the count passed on comes from this
    // list, so names and count can't disagree.
    Names n(std::move(names));
    int count = static_cast<int>(n.raw.size());
    // An omitted list gets 16 entries, two for each of 8 axes. A caller who passes a list must
    // supply both ends of each axis, in axis order.
    if (boundary.empty()) boundary.assign(16, 1);
    if (extrapolation.empty()) extrapolation.assign(16, 2);
    if (ends.empty()) ends.assign(16, 0.0);
    // The text is handed over as a writable char pointer, so a local copy stands in for the const
    // argument.
    std::string copy = text;
    // Scalars go by address. dimension is also an output: callers pass 0 or -1 and read back the
    // dimension found in the file.
    return strinitu_(copy.data(), dimension, n.data(), &count, &interpolation, boundary.data(),
                     extrapolation.data(), ends.data(), &disc, units);
  }

  static double Eval(int h, std::vector<double> x) {
    // Starting from NAN means that a call which fails without writing also fails the caller's
    // value comparison, since NAN equals nothing.
    double y = NAN;
    EXPECT_EQ(streval_(&h, x.data(), &y), 1);
    return y;
  }
  // First derivative with respect to input k, counted from 1: for names a, b, c, k = 2 is the
  // slope along b.
  static double D1(int h, int k, std::vector<double> x) {
    double y = NAN;
    EXPECT_EQ(strevald_(&h, &k, x.data(), &y), 1);
    return y;
  }
  // Second derivative by inputs a and b, both counted from 1; equal numbers give the pure
  // derivative, different ones the mixed derivative.
  static double D2(int h, int a, int b, std::vector<double> x) {
    double y = NAN;
    int k[2] = {a, b};
    EXPECT_EQ(strevald2_(&h, k, x.data(), &y), 1);
    return y;
  }
};

TEST_F(ExpressionObjects, ExpressionThroughBothConstructors) {
  ClearCaptured();
  Names x({"x"});
  const int h = InterpretExpression("2*x", 1, x.data(), 1, 1);
  ASSERT_GE(h, 0);
  // ComputeExpression takes two values whatever the dimension; for a one-argument expression the
  // second is just a filler.
  EXPECT_EQ(ComputeExpression(h, 3.0, 0.0), 6.0);
  EXPECT_EQ(Eval(h, {3.0}), 6.0);  // an expression works with both families
  // No output means no file was tried: text that parses as an expression never reaches the file
  // reader, which announces itself on this stream.
  EXPECT_EQ(Out(), "");

  int dim = 0;
  const int g = Strinit("a*b*b + sin(c)", &dim, {"a", "b", "c"}, 2);
  ASSERT_GE(g, 0);
  const double a = 1.5, b = -2.0, c = 0.7;
  EXPECT_DOUBLE_EQ(Eval(g, {a, b, c}), a * b * b + std::sin(c));
  // At a = 1.5 and b = -2 the slope along b is 2ab = -6, and the mixed derivative by a and b below
  // is 2b = -4.
  EXPECT_DOUBLE_EQ(D1(g, 2, {a, b, c}), 2 * a * b);
  EXPECT_DOUBLE_EQ(D1(g, 3, {a, b, c}), std::cos(c));
  EXPECT_DOUBLE_EQ(D2(g, 1, 2, {a, b, c}), 2 * b);
  EXPECT_DOUBLE_EQ(D2(g, 3, 3, {a, b, c}), -std::sin(c));
  // Pointer forms.
  int handle = g, two = 2;
  double va = a, vb = b, vc = c, out = 0.0;
  // The pointer form takes one address per input and then the output. No count is passed, so the
  // number of addresses must match the object's dimension.
  EXPECT_EQ(strevalv_(&handle, &va, &vb, &vc, &out), 1);
  EXPECT_DOUBLE_EQ(out, a * b * b + std::sin(c));
  EXPECT_EQ(strevalvd_(&handle, &two, &va, &vb, &vc, &out), 1);
  EXPECT_DOUBLE_EQ(out, 2 * a * b);
  // Two arguments through ComputeExpression.
  Names xy({"x", "y"});
  const int e2 = InterpretExpression("x - 3*y", 2, xy.data(), 1, 1, 1, 1);
  EXPECT_EQ(ComputeExpression(e2, 1.0, 2.0), -5.0);
}

TEST_F(ExpressionObjects, InterpretExpressionReadsTableFiles) {
  // 1-D: linear interpolation of the points, linear extrapolation (1, 1).
  const std::string curve = File("curve.1d", "# Table format: 1D\n0 1\n1 3\n3 4\n");
  Names x({"x"});
  const int h1 = InterpretExpression(curve.c_str(), 1, x.data(), 1, 1);
  ASSERT_GE(h1, 0);
  EXPECT_NE(Out().find("\nInterpretExpression> Try to read the file " + curve + "\n"),
            std::string::npos);
  EXPECT_NE(Out().find("InterpretExpression> read 3 value-pairs from 1D file " + curve + "\n"),
            std::string::npos);
  // Halfway between (0, 1) and (1, 3) gives 2. The next check continues the last segment, whose
  // slope is (4 - 3) / (3 - 1) = 0.5, so x = 5 gives 4 + 0.5 * 2 = 5.
  EXPECT_DOUBLE_EQ(ComputeExpression(h1, 0.5, 0.0), 2.0);
  EXPECT_DOUBLE_EQ(ComputeExpression(h1, 5.0, 0.0), 5.0);

  // 2-D grid of the bilinear function 1 + x + 2y + xy, held at the ends.
  const std::string grid =
      File("grid.2d", "# Table format: 2D\n3 2\n0 1 2\n0 10\n1 2 3\n21 32 43\n");
  Names xy({"x", "y"});
  // The file lists the axis sizes, the x points, the y points and then one row of values per y.
  // The row at y = 10 is 21 32 43, as 1 + 1 + 20 + 10 = 32 at x = 1.
  const int h2 = InterpretExpression(grid.c_str(), 2, xy.data(), 2, 2, 2, 2);
  ASSERT_GE(h2, 0);
  EXPECT_NE(Out().find("InterpretExpression> read 3 x 2 values from 2D file " + grid + "\n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(ComputeExpression(h2, 1.5, 4.0), 1 + 1.5 + 8 + 6);
  // x = 7 lies beyond the last grid point and is held at 2, hence 1 + 2 + 8 + 8 = 19.
  EXPECT_DOUBLE_EQ(ComputeExpression(h2, 7.0, 4.0), 1 + 2 + 8 + 8);

  // T1D: curves of x (1 + y) at y = 0 and y = 2, blended linearly in y.
  const std::string family =
      File("family.t1d", "# Table format: T1D\n0 2\n0 0\n4 4\n2 3\n0 0\n1 3\n4 12\n");
  // Each curve starts with its y and its number of points, and the curves need not share x points.
  // At x = 2.5 they give 2.5 and 7.5, so y = 1, halfway between them, gives 5.
  const int h3 = InterpretExpression(family.c_str(), 2, xy.data(), 1, 1, 2, 2);
  ASSERT_GE(h3, 0);
  EXPECT_NE(Out().find("InterpretExpression> read 2 tables from multi 1D file " + family + "\n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(ComputeExpression(h3, 2.5, 1.0), 2.5 * 2.0);

  // Such table objects are not for the streval_ family.
  ClearCaptured();
  // The 9.0 is a marker: a refused call must return 0 and leave the output as it was.
  double in[2] = {0.5, 0}, out = 9.0;
  int h = h1;
  EXPECT_EQ(streval_(&h, in, &out), 0);
  EXPECT_EQ(out, 9.0);
  EXPECT_EQ(Err(),
            "Call to streval with index 0 of a table read by InterpretExpression\n"
            "Such objects are evaluated by ComputeExpression\n");
}

TEST_F(ExpressionObjects, InterpretExpressionFailures) {
  Names x({"x"});
  // The text itself is a valid expression, so only the dimension can cause this refusal.
  EXPECT_EQ(InterpretExpression("2*x", 3, x.data(), 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(Err(),
            "\nCall to InterpretExpression with invalid dimension 3\nThe dimension is limited to 1 "
            "or 2.\n");

  ClearCaptured();
  const std::string missing = Path("no_such_table");
  EXPECT_EQ(InterpretExpression(missing.c_str(), 1, x.data(), 1, 1), -1);
  const std::string err = Err();
  const std::string first =
      "\nError in InterpretExpression: unable to read '" + missing + "' as 1D data file.\n";
  const std::string last =
      "\nError in InterpretExpression: unable to interpret the string " + missing +
      " as an expression and it does not exist or has no read permission as a file.\n";
  // The file attempt is reported first, then the parser's complaint, then the summary. Both
  // positions are asserted before use because the substring below is cut from them.
  const size_t a = err.find(first), b = err.find(last);
  ASSERT_NE(a, std::string::npos) << err;
  ASSERT_NE(b, std::string::npos) << err;
  // Between them, the parser's message with its caret.
  EXPECT_NE(err.substr(a + first.size(), b - a - first.size()).find('^'), std::string::npos) << err;

  ClearCaptured();
  const std::string xyFile = File("matrix.xy", "# Table format: XY\n1 2\n3 4\n");
  Names xy({"x", "y"});
  // This file exists but its format is not accepted, so the summary ends differently from the one
  // for a missing file above.
  EXPECT_EQ(InterpretExpression(xyFile.c_str(), 2, xy.data(), 1, 1, 1, 1), -1);
  EXPECT_NE(Err().find("\nError in InterpretExpression: unable to read '" + xyFile +
                       "' as 2D data file.\n"),
            std::string::npos);
  EXPECT_NE(Err().find("\nError in InterpretExpression: unable to interpret the string " + xyFile +
                       " as an expression or a filename.\n"),
            std::string::npos);

  // ComputeExpression ends the run on an invalid handle.
  ClearCaptured();
  // Every creation in this test failed, so handle 3 belongs to no object. The macro expects the
  // call to end the process with code 1.
  TVK_EXPECT_EXIT_CODE(ComputeExpression(3, 0.0, 0.0), 1);
  EXPECT_EQ(Err(),
            "Call to ComputeExpression with an invalid index 3\n"
            "No expression structure or spline has been created with this index\n"
            "Terminating program\n");
}

// Grid files of 1 to 3 axes with every interpolation type. The tables hold
// the linear function 1 + x - 2y + 0.5z, reproduced exactly by every type
// inside the grid (piecewise constant: at grid points).
TEST_F(ExpressionObjects, GridFilesBecomeNDSplines) {
  const std::string one = File("line.1d", "# Table format: 1D\n0 1\n1 2\n2.5 3.5\n4 5\n");
  const std::string two =
      File("plane.2d", "# Table format: 2D\n3 2\n0 1 2.5\n0 3\n1 2 3.5\n-5 -4 -2.5\n");
  std::string three = "# Table format: 3D\n2 3 2\n0 1\n0 1 3\n-2 2\n";
  // x varies fastest and z slowest, the order in which the grid reader expects the values. They
  // are all whole numbers here, so the six decimals of to_string lose nothing.
  for (double z : {-2.0, 2.0})
    for (double y : {0.0, 1.0, 3.0})
      for (double x : {0.0, 1.0}) three += std::to_string(1 + x - 2 * y + 0.5 * z) + " ";
  const std::string cube = File("cube.3d", three + "\n");
  // Axes the point doesn't have count as 0, so one reference function serves all three files.
  auto f = [](const std::vector<double> &p) {
    return 1 + p[0] - 2 * (p.size() > 1 ? p[1] : 0) + 0.5 * (p.size() > 2 ? p[2] : 0);
  };
  struct Case {
    std::string file;
    int dimension;
    std::vector<double> inside, gridPoint;
  } cases[] = {
      {one, 1, {1.7}, {2.5}},
      {two, 2, {1.7, 0.4}, {2.5, 3}},
      {cube, 3, {0.3, 2.2, 0.1}, {1, 3, -2}},
  };
  for (const Case &c : cases) {
    for (int type = 1; type <= 3; ++type) {
      SCOPED_TRACE(c.file + " type " + std::to_string(type));
      int dim = 0;  // taken from the file
      std::vector<std::string> names = {"x", "y", "z"};
      // The number of names must agree with the dimension of the file.
      names.resize(size_t(c.dimension));
      const int h = Strinit(c.file, &dim, names, type);
      ASSERT_GE(h, 0) << Err();
      EXPECT_EQ(dim, c.dimension);
      EXPECT_NEAR(Eval(h, c.gridPoint), f(c.gridPoint), 1e-12);
      // Type 1 is piecewise constant: between grid points it doesn't follow the linear function,
      // and its slopes don't either, so only the grid point is checked.
      if (type == 1) continue;
      EXPECT_NEAR(Eval(h, c.inside), f(c.inside), 1e-12);
      const double slopes[3] = {1.0, -2.0, 0.5};
      for (int k = 1; k <= c.dimension; ++k) EXPECT_NEAR(D1(h, k, c.inside), slopes[k - 1], 1e-12);
      if (c.dimension >= 2) {
        EXPECT_NEAR(D2(h, 1, 2, c.inside), 0.0, 1e-12);
      }
    }
  }
  // The cubic spline of a plane is that plane: no curvature.
  int dim = 2;
  // Here the dimension is given instead of left at 0; it is accepted because it equals the one in
  // the file.
  const int h = Strinit(two, &dim, {"x", "y"}, 3);
  EXPECT_NEAR(D2(h, 1, 1, {1.2, 1.0}), 0.0, 1e-12);
}

// A cubic grid object with given end slopes: a sum of cubics p(x) + q(y)
// is reproduced exactly by clamped splines with the exact end slopes (its
// mixed derivatives are 0), so the boundary indicators, end values and
// extrapolation modes must reach the right axis and end.
TEST_F(ExpressionObjects, CubicGridFileWithGivenEndSlopes) {
  auto p = [](double x) { return x * x * x - 2 * x * x + 0.5 * x + 1; };
  auto dp = [](double x) { return 3 * x * x - 4 * x + 0.5; };
  auto d2p = [](double x) { return 6 * x - 4; };
  auto q = [](double y) { return -0.5 * y * y * y + y; };
  auto dq = [](double y) { return -1.5 * y * y + 1; };
  auto d2q = [](double y) { return -3 * y; };
  // Unequal spacing on both axes, and different sizes, so that mixed-up axes or intervals would
  // change the results.
  const std::vector<double> xs = {0, 0.5, 1.5, 2, 3}, ys = {-1, 0, 0.7, 2};
  std::string text = "# Table format: 2D\n5 4\n0 0.5 1.5 2 3\n-1 0 0.7 2\n";
  char number[40];
  for (double y : ys) {
    for (double x : xs) {
      // Seventeen significant digits bring each double back exactly. The six decimals of
      // to_string, enough for the other grids, would cost far more than the 1e-11 tolerance below.
      std::snprintf(number, sizeof number, "%.17g ", p(x) + q(y));
      text += number;
    }
    text += "\n";
  }
  const std::string file = File("cubic.2d", text);
  int dim = 0;
  // x: cubic extrapolation at both ends; y: linear extrapolation.
  const int h = Strinit(file, &dim, {"x", "y"}, 3, 0, nullptr, {2, 2, 2, 2}, {2, 2, 1, 1},
                        {dp(0), dp(3), dq(-1), dq(2)});
  ASSERT_GE(h, 0) << Err();
  EXPECT_EQ(dim, 2);
  // The last two points lie outside the x range of 0 to 3, where cubic extrapolation must still
  // give p exactly; y stays inside its grid throughout.
  for (const std::vector<double> &pt :
       {std::vector<double>{0.3, -0.4}, {1.7, 1.2}, {2.9, 0.1}, {-0.5, 0.5}, {3.4, -0.8}}) {
    SCOPED_TRACE(pt[0]);
    const double x = pt[0], y = pt[1];
    EXPECT_NEAR(Eval(h, pt), p(x) + q(y), 1e-11);
    EXPECT_NEAR(D1(h, 1, pt), dp(x), 1e-10);
    EXPECT_NEAR(D1(h, 2, pt), dq(y), 1e-10);
    EXPECT_NEAR(D2(h, 1, 1, pt), d2p(x), 1e-9);
    EXPECT_NEAR(D2(h, 1, 2, pt), 0.0, 1e-9);
    EXPECT_NEAR(D2(h, 2, 2, pt), d2q(y), 1e-9);
  }
  // Beyond the upper y end the tangent plane of the end is continued.
  const std::vector<double> beyond = {1.2, 2.5};
  // y = 2.5 is 0.5 past the end, where q is -2 with slope -5, so the y part becomes -4.5. The
  // cubic itself would give about -5.31.
  EXPECT_NEAR(Eval(h, beyond), p(1.2) + q(2) + dq(2) * 0.5, 1e-11);
  EXPECT_NEAR(D1(h, 2, beyond), dq(2), 1e-10);
  EXPECT_NEAR(D1(h, 1, beyond), dp(1.2), 1e-10);
  // Linear continuation has no curvature, so this is exactly 0 although d2q(2) is -6.
  EXPECT_EQ(D2(h, 2, 2, beyond), 0.0);
}

// A 4-axis grid file whose second axis has a single point: the object
// still takes four inputs, ignores the second and has no slope along it.
TEST_F(ExpressionObjects, GridFileWithASinglePointAxis) {
  // The reference leaves out y, the axis that has only the point 5.
  auto f = [](double x, double z, double w) { return 1 + x + 0.5 * z + 3 * w; };
  std::string text = "# Table format: 4D\n2 1 3 2\n0 1\n5\n0 1 3\n-1 1\n";
  for (double w : {-1.0, 1.0})
    for (double z : {0.0, 1.0, 3.0})
      for (double x : {0.0, 1.0}) text += std::to_string(f(x, z, w)) + " ";
  const std::string file = File("plane.4d", text + "\n");
  int dim = 0;
  const int h = Strinit(file, &dim, {"x", "y", "z", "w"}, 2);
  ASSERT_GE(h, 0) << Err();
  EXPECT_EQ(dim, 4);
  int handle = h, two = 2, four = 4;
  // y = -40 is far from that single point, so any use of it would spoil the result, which is 1 +
  // 0.25 + 1.25 + 1.5 = 4.
  double x = 0.25, y = -40.0, z = 2.5, w = 0.5, out = NAN;
  EXPECT_EQ(strevalv_(&handle, &x, &y, &z, &w, &out), 1);
  EXPECT_NEAR(out, f(x, z, w), 1e-12);
  EXPECT_EQ(strevalvd_(&handle, &two, &x, &y, &z, &w, &out), 1);
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(strevalvd_(&handle, &four, &x, &y, &z, &w, &out), 1);
  EXPECT_NEAR(out, 3.0, 1e-12);
  EXPECT_NEAR(D2(h, 1, 4, {x, y, z, w}), 0.0, 1e-12);
  // Exactly 0, not merely close: a derivative that involves the single-point axis vanishes
  // whatever the other input is.
  EXPECT_EQ(D2(h, 2, 4, {x, y, z, w}), 0.0);
}

TEST_F(ExpressionObjects, CurveFamiliesAndResponseSurfaces) {
  // T1D: curves of x (1 + y) at y = 0, 1, 3 (bilinear, exact everywhere).
  const std::string t1d = File("family.t1d",
                               "# Table format: T1D\n0 2\n0 0\n4 0\n1 3\n0 0\n1 2\n4 8\n"
                               "3 2\n0 0\n4 16\n");
  int dim = -1;
  const int h = Strinit(t1d, &dim, {"x", "y"}, 2, 1);
  ASSERT_GE(h, 0) << Err();
  EXPECT_EQ(dim, 2);
  // y = 2 lies midway between the curves at 1 and 3, which give 4 and 8 at x = 2, hence 6. Their
  // slopes 2 and 4 average to 3, and along y the slope is (8 - 4) / 2 = 2.
  EXPECT_DOUBLE_EQ(Eval(h, {2.0, 2.0}), 6.0);
  EXPECT_DOUBLE_EQ(D1(h, 1, {2.0, 2.0}), 3.0);
  EXPECT_DOUBLE_EQ(D1(h, 2, {2.0, 2.0}), 2.0);
  // Unknown input: 0 without a message; second derivative: message and 0.
  ClearCaptured();
  int three = 3, k2[2] = {1, 1}, handle = h;
  // Set to 7 so that the 0 written by the failing call is visible. With an invalid handle, by
  // contrast, the output stays untouched.
  double x[2] = {2.0, 2.0}, out = 7.0;
  EXPECT_EQ(strevald_(&handle, &three, x, &out), 0);
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(Err(), "");
  out = 7.0;
  EXPECT_EQ(strevald2_(&handle, k2, x, &out), 0);
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(Err(), "Second derivative not implemented for T1D table.\n");
  // A T1D table refuses three inputs.
  ClearCaptured();
  dim = 3;
  EXPECT_EQ(Strinit(t1d, &dim, {"x", "y", "z"}, 2), -1);
  EXPECT_EQ(
      Err(),
      "\nError in strinit: table dimension (2) does not correspond to input value (dim=3).\n");

  // T3D: families at z = 0 and z = 2 of x + 10 y + 100 z.
  const std::string t3d = File("family.t3d",
                               "# Table format: T3D\n"
                               "0 2\n0 2 0 0 1 1\n1 2 0 10 1 11\n"
                               "2 2\n0 2 0 200 1 201\n1 2 0 210 1 211\n");
  dim = -1;
  // Each family opens with its z and its number of curves; each curve line then holds y, the
  // number of points and the x-value pairs. The line "1 2 0 10 1 11" is y = 1 with points (0, 10)
  // and (1, 11).
  const int g = Strinit(t3d, &dim, {"x", "y", "z"}, 2);
  ASSERT_GE(g, 0) << Err();
  EXPECT_EQ(dim, 3);
  EXPECT_DOUBLE_EQ(Eval(g, {0.5, 0.25, 1.5}), 0.5 + 2.5 + 150);
  EXPECT_DOUBLE_EQ(D1(g, 1, {0.5, 0.25, 1.5}), 1.0);
  EXPECT_DOUBLE_EQ(D1(g, 2, {0.5, 0.25, 1.5}), 10.0);
  EXPECT_DOUBLE_EQ(D1(g, 3, {0.5, 0.25, 1.5}), 100.0);
  ClearCaptured();
  int gh = g;
  double xyz[3] = {0.5, 0.25, 1.5};
  EXPECT_EQ(strevald2_(&gh, k2, xyz, &out), 0);
  EXPECT_EQ(Err(), "Second derivative not implemented for T3D table.\n");

  // Response surface with two factors and three responses (quadratic forms
  // v'Qv of v = (1, p1, p2)): 1 + 2 p1 + p1^2, p1 p2, 3 p2^2.
  const std::string rsm = File("model.rsm",
                               "Type of RSM: Second Order Response Surface\n"
                               "2 factor(s):\n p1\n p2\n"
                               "3 response variable(s):\n r1\n r2\n r3\n"
                               "START\n1; 1; 0;\n1; 1; 0;\n0; 0; 0;\n"
                               "START\n0; 0; 0;\n0; 0; 0.5;\n0; 0.5; 0;\n"
                               "START\n0; 0; 0;\n0; 0; 0;\n0; 0; 3;\n");
  dim = 0;
  const int r = Strinit(rsm, &dim, {"p1", "p2"}, 2);
  ASSERT_GE(r, 0) << Err();
  int rh = r;
  // One slot per response, as streval_ fills all three. At (2, -1) they are 1 + 4 + 4 = 9, 2 * -1
  // = -2 and 3 * 1 = 3.
  double p[2] = {2.0, -1.0}, y[3] = {0, 0, 0};
  EXPECT_EQ(streval_(&rh, p, y), 1);
  EXPECT_DOUBLE_EQ(y[0], 9.0);
  EXPECT_DOUBLE_EQ(y[1], -2.0);
  EXPECT_DOUBLE_EQ(y[2], 3.0);
  int one = 1;
  // The slopes along p1 are 2 + 2 p1 = 6, p2 = -1 and 0.
  EXPECT_EQ(strevald_(&rh, &one, p, y), 1);
  EXPECT_DOUBLE_EQ(y[0], 6.0);
  EXPECT_DOUBLE_EQ(y[1], -1.0);
  EXPECT_DOUBLE_EQ(y[2], 0.0);
  int k22[2] = {2, 2};
  EXPECT_EQ(strevald2_(&rh, k22, p, y), 1);
  EXPECT_DOUBLE_EQ(y[2], 6.0);
  double o1 = 0, o2 = 0, o3 = 0;
  // With several responses the pointer form takes the input addresses first and then one output
  // address per response.
  EXPECT_EQ(strevalv_(&rh, &p[0], &p[1], &o1, &o2, &o3), 1);
  EXPECT_EQ((std::vector<double>{o1, o2, o3}), (std::vector<double>{9.0, -2.0, 3.0}));
  EXPECT_EQ(strevalvd_(&rh, &one, &p[0], &p[1], &o1, &o2, &o3), 1);
  EXPECT_EQ((std::vector<double>{o1, o2, o3}), (std::vector<double>{6.0, -1.0, 0.0}));
}

TEST_F(ExpressionObjects, StrinitFailures) {
  // 513 argument names: the limit of the pointer forms.
  std::vector<std::string> many;
  std::string text = "a0";
  for (int i = 0; i < 513; ++i) many.push_back("a" + std::to_string(i));
  int dim = 0;
  // The expression uses only a0, so it is the number of names passed, 513, that exceeds the limit,
  // not the number of variables used.
  EXPECT_EQ(Strinit(text, &dim, many, 2), -1);
  EXPECT_EQ(Err(),
            "\nError in strinit: the number of variables in the expression is limited to 512.\n");

  const std::string two = File("plane.2d", "# Table format: 2D\n2 2\n0 1\n0 1\n1 2 3 4\n");
  const std::string xy = File("matrix.xy", "# Table format: XY\n1 2\n3 4\n");
  const std::string noFormat = File("unknown.txt", "1 2 3\n");
  const std::string missing = Path("missing_table");
  // A grid whose values stop short: the reader reports it, this layer adds
  // nothing.
  const std::string truncated = File("short.2d", "# Table format: 2D\n3 2\n0 1 2\n0 10\n1 2 3\n");
  ClearCaptured();
  int truncatedDim = 0;
  EXPECT_EQ(Strinit(truncated, &truncatedDim, {"x", "y"}, 2), -1);
  EXPECT_NE(Err(), "");
  EXPECT_EQ(Err().find("Error in strinit"), std::string::npos) << Err();
  // The messages must appear in the listed order; other text may stand between them.
  struct Case {
    std::string text;
    int dim, interpolation, disc;
    std::vector<std::string> messages;
  } cases[] = {
      {two, 0, 2, 2, {"\nError in strinit: discontinuity flag must be in range [0,1].\n"}},
      {two,
       0,
       4,
       0,
       {"\nAllowed values for interpolation type are 1,2 or 3.\n",
        "\nError in strinit: unable to create spline.\n",
        "\nPlease check data from file '" + two + "'\n"}},
      {xy, 0, 2, 0, {"\nError in strinit: XY table format not handled yet.\n"}},
      {noFormat, 0, 2, 0, {"\nError in strinit: unable to determine table format.\n"}},
      {missing,
       0,
       2,
       0,
       {"\nError in strinit: unable to open file '" + missing + "'.\n", "^",
        "\nError in strinit: unable to interpret the string '" + missing +
            "' as an expression or a filename.\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ClearCaptured();
    int d = c.dim;
    EXPECT_EQ(Strinit(c.text, &d, {"x", "y"}, c.interpolation, c.disc), -1);
    size_t at = 0;
    for (const std::string &m : c.messages) {
      const size_t found = Err().find(m, at);
      EXPECT_NE(found, std::string::npos) << m << " in " << Err();
      // The next search starts behind this match. After a miss the position stays put, since
      // adding to npos would wrap around.
      if (found != std::string::npos) at = found + m.size();
    }
  }

  // Invalid handles of the streval_ family.
  int bad = 0, k = 1, k2[2] = {1, 1};
  // No object was created in this test, so handle 0 is invalid. The marker 3.0 in y is checked
  // after all five calls.
  double x[2] = {0, 0}, y = 3.0;
  struct Named {
    const char *name;
    // The call is deferred in a lambda so that the captured text can be cleared just before it
    // runs.
    std::function<int()> call;
  } calls[] = {
      {"streval", [&] { return streval_(&bad, x, &y); }},
      {"strevalv", [&] { return strevalv_(&bad, &x[0], &y); }},
      {"strevald", [&] { return strevald_(&bad, &k, x, &y); }},
      {"strevalvd", [&] { return strevalvd_(&bad, &k, &x[0], &y); }},
      {"strevald2", [&] { return strevald2_(&bad, k2, x, &y); }},
  };
  for (const Named &c : calls) {
    ClearCaptured();
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(Err(), std::string("Call to ") + c.name +
                         " with an invalid index 0\nNo expression structure or spline has been "
                         "created with this index\n");
  }
  EXPECT_EQ(y, 3.0);
}

TEST_F(ExpressionObjects, DiscontinuityFlagOfExpressions) {
  int dim = 0;
  const int quiet = Strinit("x > 0", &dim, {"x"}, 2, 0);
  const int loud = Strinit("x > 0", &dim, {"x"}, 2, 1);
  // Both objects settle on the branch x > 0 here, which gives the detection call something to hold
  // on to.
  InitialisationCall();
  EXPECT_EQ(Eval(quiet, {1.0}), 1.0);
  EXPECT_EQ(Eval(loud, {1.0}), 1.0);
  DetectionCall();
  // The quiet object must be evaluated and checked first, because the loud one raises the location
  // request that the check before it expects to be absent.
  EXPECT_EQ(Eval(quiet, {-1.0}), 0.0);  // follows at once, reports nothing
  EXPECT_FALSE(LocateRequested());
  EXPECT_EQ(Eval(loud, {-1.0}), 1.0);  // keeps its branch and asks for location
  EXPECT_TRUE(LocateRequested());
}

TEST_F(ExpressionObjects, RequestedUnitsReachTheReader) {
  WriteFile(
      "TVK.units",
      "#length[1,0,0,0,0,0,0]\nm\nmm -> m *0.001\n#force[1,1,-2,0,0,0,0]\nN\nkN -> N *1000\n");
  // The units file has to be in the folder before this call, and the units must be loaded before
  // the table that refers to them is read.
  InitUnitsManager(dir_.c_str());
  const std::string curve = File("spring.1d",
                                 "# Table format: 1D\n# axis1_unit = mm\n# table_unit = kN\n"
                                 "0 0\n10 2\n20 3\n");
  char m[] = "m", n[] = "N";
  // The unit of the table values comes first, then that of the axis.
  char *units[2] = {n, m};
  int dim = 1;
  const int h = Strinit(curve, &dim, {"x"}, 2, 0, units);
  ASSERT_GE(h, 0) << Err();
  // 0.015 m is 15 mm, halfway between 2 and 3 kN, so 2.5 kN = 2500 N. The slope is 1 kN over 10
  // mm, which is 1000 N / 0.01 m = 100000.
  EXPECT_DOUBLE_EQ(Eval(h, {0.015}), 2500.0);
  EXPECT_DOUBLE_EQ(D1(h, 1, {0.015}), 100000.0);
}

TEST_F(ExpressionObjects, ObjectsAreReleasedAtTheEndOfTheRun) {
  int dim = 0;
  // The first object of a test gets handle 0; the same number is used again after the release.
  ASSERT_EQ(Strinit("2*x", &dim, {"x"}, 2), 0);
  TvkCallAtEnd(0);
  ClearCaptured();
  int h = 0;
  double x = 1.0, y = 0.0;
  // Once released, the handle is reported just like one that was never created.
  EXPECT_EQ(streval_(&h, &x, &y), 0);
  EXPECT_NE(Err().find("Call to streval with an invalid index 0\n"), std::string::npos);
}

}  // namespace
