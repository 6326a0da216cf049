// Symbolic derivatives: first and second derivatives against the exact
// derivative and against central finite differences of the expression
// itself, away from branch switches; the cached trees and their errors.
#include "tests/runtime/parameters/params_fixture.h"
#include "runtime/parameters/expression_internal.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using tvktest::ParamsTest;

class Derivatives : public ParamsTest {
 protected:
  static double Value(int h, double x, double y) {
    const double v[] = {x, y};
    double r = 0;
    expeval_(&h, v, &r);
    return r;
  }
  static double First(int h, int k, double x, double y) {
    const double v[] = {x, y};
    double r = -777;
    EXPECT_EQ(expevald_(&h, &k, v, &r), 1);
    return r;
  }
  static double Second(int h, int i, int j, double x, double y) {
    const double v[] = {x, y};
    const int ij[] = {i, j};
    double r = -777;
    EXPECT_EQ(expevald2_(&h, ij, v, &r), 1);
    return r;
  }
  // Central difference of f along argument k (1 or 2).
  static double Central(const std::function<double(double, double)> &f, int k, double x, double y) {
    const double s = 1e-5 * std::max(1.0, std::fabs(k == 1 ? x : y));
    return k == 1 ? (f(x + s, y) - f(x - s, y)) / (2 * s) : (f(x, y + s) - f(x, y - s)) / (2 * s);
  }
};

TEST_F(Derivatives, FirstDerivativesAgreeWithExactAndFiniteDifferences) {
  const struct {
    const char *text;
    double x, y;
    std::function<double(double, double)> dx, dy;  // exact, when known
  } cases[] = {
      {"x^2", 1.5, 0, [](double x, double) { return 2 * x; }, nullptr},
      {"x*y", 1.5, -2, [](double, double y) { return y; }, [](double x, double) { return x; }},
      {"x/y", 1.5, -2, [](double, double y) { return 1 / y; },
       [](double x, double y) { return -x / (y * y); }},
      {"sin(x)", 0.7, 0, [](double x, double) { return std::cos(x); }, nullptr},
      {"cos(x*y)", 0.7, 1.3, [](double x, double y) { return -y * std::sin(x * y); },
       [](double x, double y) { return -x * std::sin(x * y); }},
      {"tan(x)", 0.4, 0, [](double x, double) { return 1 / (std::cos(x) * std::cos(x)); }, nullptr},
      {"exp(2*x)", 0.3, 0, [](double x, double) { return 2 * std::exp(2 * x); }, nullptr},
      {"2^x", 1.7, 0, [](double x, double) { return std::log(2.0) * std::pow(2.0, x); }, nullptr},
      {"x^x", 1.7, 0, [](double x, double) { return (std::log(x) + 1) * std::pow(x, x); }, nullptr},
      {"x^y", 1.7, 2.2, [](double x, double y) { return y * std::pow(x, y - 1); },
       [](double x, double y) { return std::log(x) * std::pow(x, y); }},
      {"log(x*y)", 0.7, 3, [](double x, double) { return 1 / x; },
       [](double, double y) { return 1 / y; }},
      {"log10(x)", 0.7, 0, [](double x, double) { return 1 / (x * std::log(10.0)); }, nullptr},
      {"sqrt(x)", 2.3, 0, [](double x, double) { return 0.5 / std::sqrt(x); }, nullptr},
      {"asin(x)", 0.3, 0, [](double x, double) { return 1 / std::sqrt(1 - x * x); }, nullptr},
      {"acos(x)", 0.3, 0, [](double x, double) { return -1 / std::sqrt(1 - x * x); }, nullptr},
      {"atan(x)", 0.3, 0, [](double x, double) { return 1 / (1 + x * x); }, nullptr},
      {"atan2(x,y)", 0.3, -0.8, [](double x, double y) { return y / (x * x + y * y); },
       [](double x, double y) { return -x / (x * x + y * y); }},
      {"sinh(x)", 0.3, 0, [](double x, double) { return std::cosh(x); }, nullptr},
      {"cosh(x)", 0.3, 0, [](double x, double) { return std::sinh(x); }, nullptr},
      {"tanh(x)", 0.3, 0, [](double x, double) { return 1 / (std::cosh(x) * std::cosh(x)); },
       nullptr},
      {"asinh(x)", 0.3, 0, [](double x, double) { return 1 / std::sqrt(x * x + 1); }, nullptr},
      {"acosh(x)", 1.3, 0, [](double x, double) { return 1 / std::sqrt(x * x - 1); }, nullptr},
      {"atanh(x)", 0.3, 0, [](double x, double) { return 1 / (1 - x * x); }, nullptr},
      {"abs(x)", -2, 0, [](double, double) { return -1.0; }, nullptr},
      {"fabs(x*y)", 2, 3, [](double, double y) { return y; }, [](double x, double) { return x; }},
      {"max(x,y)", 1, 2, [](double, double) { return 0.0; }, [](double, double) { return 1.0; }},
      {"max(x,y)", 2.5, 2, [](double, double) { return 1.0; }, [](double, double) { return 0.0; }},
      {"min(x,y)", 1, 2, [](double, double) { return 1.0; }, [](double, double) { return 0.0; }},
      {"max(x,y,x*y)", 3, 2, [](double, double y) { return y; },
       [](double x, double) { return x; }},
      {"sign(x^2,y)", 1.5, -1, [](double x, double) { return -2 * x; }, nullptr},
      {"lsqrta(x,0.01)", 0.25, 0, [](double x, double) { return 0.5 / std::sqrt(x); }, nullptr},
      {"lsqrta(x,0.01)", 0.005, 0, [](double, double) { return 10.0; }, nullptr},
      {"lsqrta(x,0.01)", -0.25, 0, [](double x, double) { return 0.5 / std::sqrt(-x); }, nullptr},
      {"mod(3*x,10)", 4.1, 0, [](double, double) { return 3.0; }, nullptr},
      {"floor(x)+ceil(x)+round(x)", 2.3, 0, [](double, double) { return 0.0; }, nullptr},
      {"smin(x,y)", 1, 2, [](double, double) { return 1.0; }, [](double, double) { return 0.0; }},
      {"smax(x,y)", 1, 2, [](double, double) { return 0.0; }, [](double, double) { return 1.0; }},
      {"sabs(x,0.1)", -0.5, 0, [](double, double) { return -1.0; }, nullptr},
      {"(x>1)*x^3+(x<=1)*x", 2, 0, [](double x, double) { return 3 * x * x; }, nullptr},
  };
  for (const auto &c : cases) {
    const int h = Parse(c.text, {"x", "y"});
    ASSERT_GE(h, 0) << c.text;
    InitialisationCall();
    Value(h, c.x, c.y);  // chooses the branches at the point
    // Evaluated as within a step: the piecewise forms (lsqrta) evaluate every
    // branch, and a branch off its domain is an error only while branches
    // are free.
    NormalCall();
    auto f = [h](double x, double y) { return Value(h, x, y); };
    for (int k = 1; k <= 2; ++k) {
      const double d = First(h, k, c.x, c.y);
      EXPECT_NEAR(d, Central(f, k, c.x, c.y), 1e-6 * std::max(1.0, std::fabs(d)))
          << c.text << " d/d" << (k == 1 ? "x" : "y");
      const auto &exact = k == 1 ? c.dx : c.dy;
      if (exact) {
        EXPECT_NEAR(d, exact(c.x, c.y), 1e-13 * std::max(1.0, std::fabs(d))) << c.text;
      }
    }
  }
}

// The derivatives of "sign", "atan2" and "mod" at points where the plain
// rules of calculus tell them apart from cruder ones: a negative first
// argument of sign, a zero second argument of atan2 (on both sides of the
// branch cut), a modulus that depends on the arguments, and a modulus that
// is not positive (the value is then the first argument itself).
TEST_F(Derivatives, SignAtan2AndModAtTellingPoints) {
  const struct {
    const char *text;
    double x, y;
    double value, dx, dy;  // exact
  } cases[] = {
      {"sign(x,1)", -2, 0, 2, -1, 0},
      {"sign(x,1)", 2, 0, 2, 1, 0},
      {"sign(x,y)", -2, -1, -2, 1, 0},
      {"sign(x*y,y)", -2, 3, 6, -3, 2},
      // atan2(y, x) at x = 0: d/dx = -y / (x^2 + y^2), d/dy = x / (x^2 + y^2).
      {"atan2(y,x)", 0, 1, std::numbers::pi / 2, -1, 0},
      {"atan2(y,x)", 0, -2, -std::numbers::pi / 2, 0.5, 0},
      // On the cut (x < 0, y = 0) the angle jumps, its derivatives do not.
      {"atan2(y,x)", -2, 1e-300, std::numbers::pi, -2.5e-301, -0.5},
      {"atan2(y,x)", -2, -1e-300, -std::numbers::pi, 2.5e-301, -0.5},
      {"mod(x,y)", 7, 3, 1, 1, -2},
      {"mod(x,y)", -7, 3, 2, 1, 3},
      {"mod(x*y,y)", 2.5, 2, 1, 2, 2.5 - 2},
      {"mod(x,y)", 7, -3, 7, 1, 0},
      {"mod(x,y-x)", 7, 7, 7, 1, 0},
  };
  ValidateRuntype(8);
  ClearIsPrinting(system_);  // a modulus that is not positive is no error here
  for (const auto &c : cases) {
    const int h = Parse(c.text, {"x", "y"});
    ASSERT_GE(h, 0) << c.text;
    InitialisationCall();
    EXPECT_NEAR(Value(h, c.x, c.y), c.value, 1e-15 * std::fabs(c.value)) << c.text;
    ClearCaptured();
    EXPECT_EQ(First(h, 1, c.x, c.y), c.dx) << c.text << " d/dx at " << c.x << ", " << c.y;
    EXPECT_EQ(First(h, 2, c.x, c.y), c.dy) << c.text << " d/dy at " << c.x << ", " << c.y;
    EXPECT_EQ(Err(), "") << c.text;
  }
}

// A random expression over x, y and z built from "sign", "atan2", "mod" and
// other functions: its text, and the test's own evaluation of it, which also
// tells on which side of every kink of the value the point lies.
struct RandomExpression {
  std::string text;
  // Value at v; appends the side of each kink to sides, and clears near when
  // the point is too close to a place where the value is not smooth.
  std::function<double(const double *v, std::vector<double> &sides, bool &clear)> eval;
};

using Eval = std::function<double(const double *, std::vector<double> &, bool &)>;

RandomExpression Leaf(std::mt19937 &rng) {
  static const char *const constants[] = {"0.25", "0.5", "0.75", "1.5", "2", "2.5", "3"};
  std::uniform_int_distribution<int> pick(0, 9);
  const int p = pick(rng);
  if (p < 6) {
    const int k = p % 3;
    return {std::string(1, "xyz"[k]),
            [k](const double *v, std::vector<double> &, bool &) { return v[k]; }};
  }
  std::uniform_int_distribution<int> which(0, 6);
  const char *text = constants[which(rng)];
  const double value = std::stod(text);
  return {text, [value](const double *, std::vector<double> &, bool &) { return value; }};
}

RandomExpression Random(std::mt19937 &rng, int depth) {
  std::uniform_int_distribution<int> pick(0, 15);
  const int p = depth <= 0 ? -1 : pick(rng);
  if (p < 0 || p == 15) return Leaf(rng);
  auto sub = [&] { return Random(rng, depth - 1); };
  auto unary = [&](const char *name, double (*f)(double)) {
    RandomExpression a = sub();
    Eval ea = a.eval;
    return RandomExpression{std::string(name) + "(" + a.text + ")",
                            [ea, f](const double *v, std::vector<double> &s, bool &clear) {
                              return f(ea(v, s, clear));
                            }};
  };
  auto binary = [&](const char *name,
                    std::function<double(double, double, std::vector<double> &, bool &)> f,
                    bool function) {
    RandomExpression a = sub(), b = sub();
    Eval ea = a.eval, eb = b.eval;
    const std::string text = function ? std::string(name) + "(" + a.text + "," + b.text + ")"
                                      : "(" + a.text + ")" + name + "(" + b.text + ")";
    return RandomExpression{text,
                            [ea, eb, f](const double *v, std::vector<double> &s, bool &clear) {
                              const double l = ea(v, s, clear);
                              const double r = eb(v, s, clear);
                              return f(l, r, s, clear);
                            }};
  };
  switch (p) {
    case 0:
      return binary(
          "+", [](double a, double b, auto &, bool &) { return a + b; }, false);
    case 1:
      return binary(
          "-", [](double a, double b, auto &, bool &) { return a - b; }, false);
    case 2:
      return binary(
          "*", [](double a, double b, auto &, bool &) { return a * b; }, false);
    case 3:
      return unary("sin", [](double a) { return std::sin(a); });
    case 4:
      return unary("cos", [](double a) { return std::cos(a); });
    case 5:
      return unary("atan", [](double a) { return std::atan(a); });
    case 6:
      return unary("tanh", [](double a) { return std::tanh(a); });
    case 7: {
      RandomExpression a = sub();
      Eval ea = a.eval;
      return {"abs(" + a.text + ")", [ea](const double *v, std::vector<double> &s, bool &clear) {
                const double x = ea(v, s, clear);
                s.push_back(x >= 0);
                return std::fabs(x);
              }};
    }
    case 8:
      return binary(
          "max",
          [](double a, double b, std::vector<double> &s, bool &) {
            s.push_back(a >= b);
            return a >= b ? a : b;
          },
          true);
    case 9:
    case 10:
      return binary(
          "sign",
          [](double a, double b, std::vector<double> &s, bool &) {
            s.push_back(a >= 0);
            s.push_back(b >= 0);
            return b >= 0 ? std::fabs(a) : -std::fabs(a);
          },
          true);
    case 11:
    case 12:
      return binary(
          "atan2",
          [](double a, double b, std::vector<double> &s, bool &clear) {
            if (a * a + b * b < 1e-4) clear = false;     // the angle's one singular point
            s.push_back(b < 0 ? (a >= 0 ? 1 : -1) : 0);  // the branch cut
            return std::atan2(a, b);
          },
          true);
    default:
      // mod(a, b): a wrapped into [0, b) for b > 0, a itself otherwise.
      return binary(
          "mod",
          [](double a, double b, std::vector<double> &s, bool &clear) {
            if (b > 0 && b < 0.05) clear = false;  // ever faster turns
            s.push_back(b > 0);
            if (!(b > 0)) return a;
            const double turns = std::floor(a / b);
            s.push_back(turns);
            return a - turns * b;
          },
          true);
  }
}

// Random expressions holding "sign", "atan2" or "mod", at random points away
// from kinks: the first derivatives agree with central differences of the
// values, and the second derivatives with central differences of the first.
TEST_F(Derivatives, RandomExpressionsAgreeWithCentralDifferences) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  const double step = 1e-4;
  int checked = 0, points = 0;
  int kinds[3] = {0, 0, 0};
  InitialisationCall();  // branches chosen afresh at every evaluation
  // Outside printing calls, where a modulus that is not positive leaves the
  // first argument as it is without an error.
  ValidateRuntype(8);
  ClearIsPrinting(system_);
  for (int expression = 0; expression < 300; ++expression) {
    RandomExpression e = Random(rng, 4);
    const bool hasSign = e.text.find("sign(") != std::string::npos;
    const bool hasAtan2 = e.text.find("atan2(") != std::string::npos;
    const bool hasMod = e.text.find("mod(") != std::string::npos;
    if (!hasSign && !hasAtan2 && !hasMod) continue;
    const int h = Parse(e.text, {"x", "y", "z"});
    ASSERT_GE(h, 0) << e.text;
    auto value = [h](const double *v) {
      double r = 0;
      EXPECT_EQ(expeval_(&h, v, &r), 1);
      return r;
    };
    for (int point = 0; point < 6; ++point) {
      const double p[3] = {coordinate(rng), coordinate(rng), coordinate(rng)};
      // Every point of the stencils must lie on the same side of every kink.
      std::vector<double> sides;
      bool clear = true;
      const double own = e.eval(p, sides, clear);
      for (int k = 0; k < 3 && clear; ++k)
        for (int m = -2; m <= 2 && clear; ++m) {
          double q[3] = {p[0], p[1], p[2]};
          q[k] += m * step;
          std::vector<double> there;
          e.eval(q, there, clear);
          clear = clear && there == sides;
        }
      if (!clear) continue;
      ++points;
      ASSERT_NEAR(value(p), own, 1e-12 * std::max(1.0, std::fabs(own))) << e.text;
      for (int k = 1; k <= 3; ++k) {
        // Fourth-order central difference along argument k.
        auto along = [&](const std::function<double(const double *)> &f) {
          double f_[5];
          for (int m = -2; m <= 2; ++m) {
            double q[3] = {p[0], p[1], p[2]};
            q[k - 1] += m * step;
            f_[m + 2] = f(q);
          }
          return (8 * (f_[3] - f_[1]) - (f_[4] - f_[0])) / (12 * step);
        };
        double d = 0;
        ClearCaptured();
        ASSERT_EQ(expevald_(&h, &k, p, &d), 1) << e.text << Err();
        const double fd = along(value);
        EXPECT_NEAR(d, fd, 1e-6 * std::max(1.0, std::fabs(d)))
            << e.text << " d/d"
            << "xyz"[k - 1] << " at " << p[0] << ", " << p[1] << ", " << p[2];
        ++checked;
        for (int j = 1; j <= 3; ++j) {
          const int ij[] = {j, k};
          double d2 = 0;
          ASSERT_EQ(expevald2_(&h, ij, p, &d2), 1) << e.text;
          const double fd2 = along([&](const double *q) {
            double r = 0;
            expevald_(&h, &j, q, &r);
            return r;
          });
          EXPECT_NEAR(d2, fd2, 1e-5 * std::max(1.0, std::fabs(d2))) << e.text << " d2/d"
                                                                    << "xyz"[j - 1] << "d"
                                                                    << "xyz"[k - 1];
        }
      }
      kinds[0] += hasSign;
      kinds[1] += hasAtan2;
      kinds[2] += hasMod;
    }
    expfree_(&h);
  }
  EXPECT_GT(points, 300);
  EXPECT_GT(checked, 900);
  for (int kind : kinds) EXPECT_GT(kind, 80);
}

TEST_F(Derivatives, SecondDerivatives) {
  const struct {
    const char *text;
    double x, y;
    double dxx, dxy, dyy;  // exact
  } cases[] = {
      {"x^3", 1.5, 0, 6 * 1.5, 0, 0},
      {"x^2*y^3", 1.5, 0.5, 2 * 0.125, 6 * 1.5 * 0.25, 6 * 2.25 * 0.5},
      {"sin(x*y)", 0.4, 0.9, -0.81 * std::sin(0.36), std::cos(0.36) - 0.36 * std::sin(0.36),
       -0.16 * std::sin(0.36)},
      {"exp(x)/y", 0.2, 2, std::exp(0.2) / 2, -std::exp(0.2) / 4, 2 * std::exp(0.2) / 8},
  };
  for (const auto &c : cases) {
    const int h = Parse(c.text, {"x", "y"});
    ASSERT_GE(h, 0);
    EXPECT_NEAR(Second(h, 1, 1, c.x, c.y), c.dxx, 1e-13) << c.text;
    EXPECT_NEAR(Second(h, 1, 2, c.x, c.y), c.dxy, 1e-13) << c.text;
    EXPECT_NEAR(Second(h, 2, 1, c.x, c.y), c.dxy, 1e-13) << c.text;
    EXPECT_NEAR(Second(h, 2, 2, c.x, c.y), c.dyy, 1e-13) << c.text;
    // Central differences of the first derivatives agree as well.
    for (int k = 1; k <= 2; ++k) {
      auto fk = [h, k](double x, double y) {
        const double v[] = {x, y};
        double r = 0;
        expevald_(&h, &k, v, &r);
        return r;
      };
      EXPECT_NEAR(Second(h, 1, k, c.x, c.y), Central(fk, 1, c.x, c.y), 1e-6) << c.text;
    }
  }
  // (1,2) and (2,1) share one cached tree.
  const int h = Parse("x^2*y^3", {"x", "y"});
  Second(h, 2, 1, 1, 1);
  const ForestEntry *e = tvkexpr::EntryOf(h);
  ASSERT_EQ(e->secondDerivatives.size(), 3u);
  EXPECT_EQ(e->secondDerivatives[0], nullptr);
  EXPECT_NE(e->secondDerivatives[1], nullptr);
  EXPECT_EQ(e->secondDerivatives[2], nullptr);
}

TEST_F(Derivatives, CachedTreesAreSimplified) {
  const auto tree = [](int h, int k) {
    const double v[] = {1, 1};
    double r = 0;
    expevald_(&h, &k, v, &r);
    return tvkexpr::EntryOf(h)->firstDerivatives[size_t(k - 1)].get();
  };
  // d(x^2)/dx is 2*x.
  const BinaryTree *t = tree(Parse("x^2", {"x", "y"}), 1);
  ASSERT_EQ(t->kind, TK_TIMES);
  EXPECT_EQ(t->left->kind, TK_CONSTANT);
  EXPECT_EQ(t->left->value, 2);
  EXPECT_EQ(t->right->kind, TK_ARGUMENT);
  // d(x*y)/dx is y.
  t = tree(Parse("x*y", {"x", "y"}), 1);
  EXPECT_EQ(t->kind, TK_ARGUMENT);
  EXPECT_EQ(t->index, 1);
  // d(2^x)/dx is log(2) * 2^x with log(2) folded.
  t = tree(Parse("2^x", {"x", "y"}), 1);
  ASSERT_EQ(t->kind, TK_TIMES);
  EXPECT_EQ(t->left->value, 0.6931471805599453);
  EXPECT_EQ(t->right->kind, TK_POWER);
  // d(floor(x))/dx is the constant 0.
  t = tree(Parse("floor(x)", {"x", "y"}), 1);
  EXPECT_EQ(t->kind, TK_CONSTANT);
  EXPECT_EQ(t->value, 0);
}

TEST_F(Derivatives, DerivativeOfAbsKeepsItsBranchDuringAStep) {
  const int h = Parse("abs(x)", {"x"});
  const double at2[] = {2}, atm1[] = {-1};
  const int k = 1;
  double d = 0;
  InitialisationCall();
  ASSERT_EQ(expevald_(&h, &k, at2, &d), 1);
  EXPECT_EQ(d, 1);
  DetectionCall();
  ASSERT_EQ(expevald_(&h, &k, atm1, &d), 1);
  EXPECT_EQ(d, 1);  // locked: still the slope of the positive side
  EXPECT_TRUE(LocateRequested());
  InitialisationCall();
  ASSERT_EQ(expevald_(&h, &k, atm1, &d), 1);
  EXPECT_EQ(d, -1);
}

TEST_F(Derivatives, InvalidRequests) {
  const int h = Parse("x*y", {"x", "y"});
  const double v[] = {1, 2};
  double d = -5;
  for (int k : {0, 3}) {
    ClearCaptured();
    EXPECT_EQ(expevald_(&h, &k, v, &d), 0);
    EXPECT_EQ(Err(), "Call to expevald with invalid derivation index " + std::to_string(k) + "\n");
    EXPECT_EQ(d, -5);
  }
  const int ij[] = {1, 3};
  ClearCaptured();
  EXPECT_EQ(expevald2_(&h, ij, v, &d), 0);
  EXPECT_EQ(Err(), "Call to expevald2 with invalid derivation indexes (1 and 3)\n");
  const int bad = 9, one = 1;
  ClearCaptured();
  EXPECT_EQ(expevald_(&bad, &one, v, &d), 0);
  EXPECT_EQ(Err(),
            "Call to expevald with invalid index 9\nNo binary tree created with this index\n");
  ClearCaptured();
  EXPECT_EQ(expevald2_(&bad, ij, v, &d), 0);
  EXPECT_EQ(Err(),
            "Call to expevald2 with invalid index 9\nNo binary tree created with this index\n");
  EXPECT_EQ(d, -5);

  // A derivative whose evaluation fails fails on every call, cached or not.
  const int lg = Parse("log(x)", {"x"});
  const double zero[] = {0};
  ValidateRuntype(8);
  ClearIsPrinting(system_);
  for (int call = 0; call < 2; ++call) {
    ClearCaptured();
    EXPECT_EQ(expevald_(&lg, &one, zero, &d), 1) << "1/x at 0 outside printing calls";
  }
  SetIsPrinting(system_);
  for (int call = 0; call < 2; ++call) {
    ClearCaptured();
    EXPECT_EQ(expevald_(&lg, &one, zero, &d), 0);
    EXPECT_EQ(d, 1e30);
    EXPECT_NE(Err().find("Expression variables values :\nx = 0.000000\n"), std::string::npos);
  }
}

TEST_F(Derivatives, DifferExpression) {
  char x[] = "x", y[] = "y";
  char *names[] = {x, y};
  const int twice[] = {1, 1}, mixed[] = {1, 2};
  const int n = 2;
  const int h = DifferExpression("x^3*y^2", 2, names, &n, twice);
  ASSERT_GE(h, 0);
  const double v[] = {1.5, 2};
  EXPECT_DOUBLE_EQ(EvaluateExpression(h, v), 6 * 1.5 * 4);
  const int m = DifferExpression("x^3*y^2", 2, names, &n, mixed);
  EXPECT_DOUBLE_EQ(EvaluateExpression(m, v), 3 * 2.25 * 2 * 2);

  const int wrong[] = {1, 3};
  ClearCaptured();
  EXPECT_EQ(DifferExpression("x*y", 2, names, &n, wrong), -1);
  EXPECT_EQ(Err(), "The derivation index 2 is 3 and is out of range [1,2]");
  // The refused entry was released: the next parse takes its place.
  EXPECT_EQ(Parse("1"), m + 1);
}

}  // namespace
