// The scalar root finder on functions with known roots, its argument checks
// and its shortcuts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/runtime/solvers/ode_test_model.h"
#include "runtime/solvers/nlsolv.h"

namespace {

int calls = 0;
double Sqrt2(const double *x) { return ++calls, *x * *x - 2.0; }
double Dottie(const double *x) { return ++calls, std::cos(*x) - *x; }
double Wallis(const double *x) { return ++calls, *x * (*x * *x - 2.0) - 5.0; }
double Log2(const double *x) { return ++calls, std::exp(*x) - 2.0; }
double Steep(const double *x) { return ++calls, std::tanh(50.0 * (*x - 0.3)); }
double Flat(const double *x) { return ++calls, std::pow(*x - 1.0, 5.0); }
double Step(const double *x) { return ++calls, *x < 0.7 ? -1.0 : 1.0; }

struct RootCase {
  const char *name;
  NlsolvFunction f;
  double xl, xr, start;
  double root;  // independent value of the root
};

// The search ends at a relative bracket width of 1000 machine epsilons.
double Tolerance(double root) {
  return 1000.0 * std::numeric_limits<double>::epsilon() * std::fabs(root);
}

// Roots: sqrt(2); the fixed point of cos (0.7390851332151607, the Dottie
// number); Wallis' cubic x^3 - 2x - 5 (2.0945514815423265); ln 2; 0.3; 1
// (a root of multiplicity 5); the jump of a step function at 0.7.
const RootCase kCases[] = {
    {"sqrt2", Sqrt2, 0.0, 2.0, 1.0, std::sqrt(2.0)},
    {"dottie", Dottie, 0.0, 1.0, 0.5, 0.7390851332151607},
    {"wallis", Wallis, 2.0, 3.0, 2.5, 2.0945514815423265},
    {"log2", Log2, -1.0, 3.0, 0.0, std::log(2.0)},
    {"steep", Steep, 0.0, 1.0, 0.9, 0.3},
    {"multiple", Flat, 0.0, 3.0, 2.0, 1.0},
    {"jump", Step, 0.0, 1.0, 0.2, 0.7},
};

TEST(Nlsolv, FindsKnownRootsWithBothEntries) {
  for (const RootCase &c : kCases) {
    SCOPED_TRACE(c.name);
    double x = c.start;
    int ok = -1;
    const int maxit = 100;
    nlsolv_(&c.xl, &x, &c.xr, c.f, &maxit, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(x, c.root, Tolerance(c.root));
    // The same with the end values given by the caller.
    const double fl = c.f(&c.xl), fr = c.f(&c.xr);
    double xb = c.start;
    ok = -1;
    nlsolvb_(&c.xl, &xb, &c.xr, &fl, &fr, c.f, &maxit, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(xb, c.root, Tolerance(c.root));
  }
}

double StepAtZero(const double *x) { return ++calls, *x < 0.0 ? -1.0 : 1.0; }
double StepAfterZero(const double *x) { return ++calls, *x <= 0.0 ? -1.0 : 1.0; }
double CubeAtZero(const double *x) { return ++calls, *x * *x * *x; }
double SineAtZero(const double *x) { return ++calls, std::sin(*x); }
double Tiny(const double *x) { return ++calls, *x - 1e-20; }
double PoleAtQuarter(const double *x) { return ++calls, 1.0 / (*x - 0.25); }
double TangentPole(const double *x) { return ++calls, std::tan(*x); }
double FallingPole(const double *x) { return ++calls, -1.0 / (*x + 3.0); }

// Roots at 0 (where a bracket width relative to the ends cannot be reached)
// and sign changes at a pole (where interpolation shrinks the bracket by a
// fraction of a percent per step): found within the iteration limit, to the
// relative width or, near 0, to a machine epsilon of the starting bracket.
TEST(Nlsolv, FindsRootsAtZeroAndSignChangesAtPolesWithinTheLimit) {
  const RootCase cases[] = {
      {"step at 0", StepAtZero, -1.0, 2.0, 0.5, 0.0},
      {"step at 0, left end 0", StepAfterZero, 0.0, 1.0, 0.3, 0.0},
      {"step at 0, wide", StepAtZero, -1000.0, 3.0, -20.0, 0.0},
      {"cube at 0", CubeAtZero, -1.0, 2.0, 0.5, 0.0},
      {"sine at 0", SineAtZero, -1.0, 2.0, 1.5, 0.0},
      {"1e-20", Tiny, -1.0, 1.0, 0.5, 1e-20},
      {"pole at 0.25", PoleAtQuarter, 0.0, 1.0, 0.5, 0.25},
      {"pole at pi/2", TangentPole, 1.0, 2.0, 1.2, std::acos(-1.0) / 2.0},
      {"pole at -3", FallingPole, -4.0, 10.0, 0.0, -3.0},
  };
  const double eps = std::numeric_limits<double>::epsilon();
  for (const RootCase &c : cases) {
    SCOPED_TRACE(c.name);
    const double tolerance = Tolerance(c.root) + eps * (c.xr - c.xl);
    const int maxit = 200;
    double x = c.start;
    int ok = -1;
    calls = 0;
    nlsolv_(&c.xl, &x, &c.xr, c.f, &maxit, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(x, c.root, tolerance);
    EXPECT_LE(calls, maxit + 3);
    const double fl = c.f(&c.xl), fr = c.f(&c.xr);
    double xb = c.start;
    ok = -1;
    nlsolvb_(&c.xl, &xb, &c.xr, &fl, &fr, c.f, &maxit, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(xb, c.root, tolerance);
  }
}

TEST(Nlsolv, ConvergesWellWithinTheLimitOnSqrt2) {
  const double xl = 0.0, xr = 2.0;
  const int maxit = 50;
  double x = 1.0;
  int ok = 0;
  calls = 0;
  nlsolv_(&xl, &x, &xr, Sqrt2, &maxit, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_NEAR(x, std::sqrt(2.0), Tolerance(std::sqrt(2.0)));
  EXPECT_LT(calls, 20);
}

TEST(Nlsolv, RefusesBadArgumentsWithTheirMessages) {
  tvk::test::PrintCapture out;
  const double a = 0.0, b = 2.0, same = 1.0;
  int maxit = 50;
  double x = 5.0;
  int ok = 1;
  // No sign change on [0, 1]: x^2 - 2 < 0 at both ends.
  const double one = 1.0;
  nlsolv_(&a, &x, &one, Sqrt2, &maxit, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(x, 5.0);
  EXPECT_NE(
      out.text().find("Error detected in nlsolv.\nfunc(xl) and func(xr) have the same sign.\n"),
      std::string::npos);
  ok = 1;
  nlsolv_(&same, &x, &same, Sqrt2, &maxit, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_NE(out.text().find("Error detected in nlsolv. xl and xr must be distinct.\n"),
            std::string::npos);
  maxit = 0;
  ok = 1;
  nlsolv_(&a, &x, &b, Sqrt2, &maxit, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_NE(out.text().find("Error detected in nlsolv. max must be positive.\n"),
            std::string::npos);
}

TEST(Nlsolv, ReportsNoConvergenceWithTheIterationLimit) {
  tvk::test::PrintCapture out;
  const double a = 0.0, b = 1.0;
  const int maxit = 2;
  double x = 0.2;
  int ok = 1;
  nlsolv_(&a, &x, &b, Steep, &maxit, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_GT(x, a);
  EXPECT_LT(x, b);
  EXPECT_NE(out.text().find("Convergence not obtained in nlsolv using 2 iterations\n"),
            std::string::npos);
  const double fa = Steep(&a), fb = Steep(&b);
  ok = 1;
  nlsolvb_(&a, &x, &b, &fa, &fb, Steep, &maxit, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_NE(out.text().find("Convergence not obtained in nlsolvb using 2 iterations\n"),
            std::string::npos);
}

TEST(Nlsolv, ShortcutsAndBracketHandling) {
  const int maxit = 50;
  int ok = 0;
  // A zero at the left end: nlsolv_ evaluates only there, nlsolvb_ not at all.
  const double zl = -1.0, zr = 2.0;
  auto shifted = [](const double *x) { return ++calls, *x + 1.0; };  // root at -1
  double x = 0.0;
  calls = 0;
  nlsolv_(&zl, &x, &zr, +shifted, &maxit, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(x, -1.0);
  EXPECT_EQ(calls, 1);
  const double fl = 0.0, fr = 3.0;
  calls = 0;
  x = 0.0;
  nlsolvb_(&zl, &x, &zr, &fl, &fr, +shifted, &maxit, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(x, -1.0);
  EXPECT_EQ(calls, 0);

  // Ends given in reverse order are accepted by nlsolv_.
  const double hi = 2.0, lo = 0.0;
  x = 1.0;
  nlsolv_(&hi, &x, &lo, Sqrt2, &maxit, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_NEAR(x, std::sqrt(2.0), Tolerance(std::sqrt(2.0)));

  // A start outside the bracket is replaced by the midpoint.
  x = 40.0;
  nlsolv_(&lo, &x, &hi, Sqrt2, &maxit, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_NEAR(x, std::sqrt(2.0), Tolerance(std::sqrt(2.0)));

  // A bracket of two adjacent doubles has no interior point: at once, at an end.
  const double a = 1.0, b = std::nextafter(1.0, 2.0);
  const double fa = -1.0, fb = 1.0;
  x = 1.0;
  calls = 0;
  nlsolvb_(&a, &x, &b, &fa, &fb, Sqrt2, &maxit, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(x == a || x == b);
  EXPECT_EQ(calls, 0);
}

}  // namespace
