// Symbolic derivatives: first and second derivatives against the exact
// derivative and against central finite differences of the expression
// itself, away from branch switches; the cached trees and their errors.
#include "tests/runtime/parameters/params_fixture.h"
#include "runtime/parameters/expression_internal.h"

#include <cmath>
#include <functional>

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
