// Expression evaluation: substitute values and errors, branch locking and the
// discontinuity requests made through the kernel's flag protocol, unit
// exponents.
#include "tests/runtime/parameters/params_fixture.h"

#include <cmath>
#include <limits>

namespace {

using tvktest::ParamsTest;

constexpr double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class Evaluation : public ParamsTest {
 protected:
  // expeval_ of a handle; the result code in *ok.
  static double Eval(int h, std::vector<double> values, int *ok = nullptr) {
    double v = -777;
    const int r = expeval_(&h, values.data(), &v);
    if (ok) *ok = r;
    return v;
  }
};

TEST_F(Evaluation, SubstituteValuesOfUndefinedOperations) {
  ValidateRuntype(8);
  ClearIsPrinting(system_);  // errors are reported during printing calls only
  const struct {
    const char *text;
    std::vector<double> xy;
    double expected;
  } cases[] = {
      {"1/x", {0, 0}, 1e30},
      {"-1/x", {0, 0}, -1e30},
      {"y/x", {0, 0}, -1e30},  // a zero dividend is not positive
      {"x^y", {0, -1}, 1e30},
      {"x^y", {-8, 1.0 / 3.0}, 0},  // not a number
      {"x^y", {5, 0}, 1},
      {"x^y", {0, 0}, 1},
      {"x^y", {2, 10}, 1024},
      {"log(x)", {0, 0}, -1e30},
      {"log10(x)", {-1, 0}, -1e30},
      {"sqrt(x)", {-4, 0}, -2},
      {"asin(x)", {2, 0}, kPi / 2},
      {"acos(x)", {-2, 0}, kPi},
      {"acosh(x)", {0.5, 0}, 0},
      {"atanh(x)", {1, 0}, 1e30},
      {"atanh(x)", {-3, 0}, -1e30},
      {"max(x,y)", {2, 2}, 2},
      {"min(x,y)", {1, -1}, -1},
      {"x||y", {kNaN, 0}, 1},
      {"x&&y", {kNaN, 2}, 1},
      {"x==y", {kNaN, kNaN}, 1},  // unordered: the "equal" state
      {"x!=y", {kNaN, 1}, 0},
      {"sign(x,y)", {-3, 0}, 3},
      {"sign(x,y)", {3, -1}, -3},
      {"round(x)", {2.5, 0}, 3},
      {"round(x)", {-2.5, 0}, -2},
      {"floor(x)", {1e12 + 0.5, 0}, 1e12},  // beyond the int range: still exact
      {"ceil(x)", {-1e15 - 0.5, 0}, -1e15},
      {"mod(x,y)", {7, 0}, 7},
  };
  for (const auto &c : cases) {
    const int h = Parse(c.text, {"x", "y"});
    ASSERT_GE(h, 0) << c.text;
    EXPECT_EQ(Eval(h, c.xy), c.expected) << c.text << " at " << c.xy[0] << ", " << c.xy[1];
  }
}

TEST_F(Evaluation, ErrorsClearTheResultAndListTheArguments) {
  ValidateRuntype(8);
  SetIsPrinting(system_);
  const int div = Parse("x/y", {"x", "y"});
  ClearCaptured();
  int ok = -1;
  EXPECT_EQ(Eval(div, {3, 0}, &ok), 1e30);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Err(),
            "\n\nExpression evaluation error : attempt to divide by zero.\n"
            "Expression variables values :\nx = 3.000000\ny = 0.000000\n");

  const int pw = Parse("x^y", {"x", "y"});
  ClearCaptured();
  EXPECT_EQ(Eval(pw, {-8, 0.5}, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Err(),
            "\n\nExpression evaluation error : unable to raise -8.000000 to power 0.500000\n"
            "Expression variables values :\nx = -8.000000\ny = 0.500000\n");

  // The modulus error is a printing-call error; outside printing calls the
  // wrap of an empty interval leaves the value.
  const int md = Parse("mod(x,y)", {"x", "y"});
  ClearCaptured();
  EXPECT_EQ(Eval(md, {5, 0}, &ok), 5);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(
      Err().rfind("\n\nExpression evaluation error : too small or negative modulo 0.000000\n", 0),
      0u);
  ClearIsPrinting(system_);
  ClearCaptured();
  EXPECT_EQ(Eval(md, {5, 0}, &ok), 5);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Err(), "");

  // A domain error in an initialisation call (branches free).
  InitialisationCall();
  const int as = Parse("asin(x)", {"x"});
  ClearCaptured();
  EXPECT_DOUBLE_EQ(Eval(as, {2}, &ok), kPi / 2);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Err(),
            "\n\nExpression evaluation error : unable to compute asin(2.000000)\n"
            "Expression variables values :\nx = 2.000000\n");

  // Quiet level 2: the same error, silently.
  int level = 2;
  expsetquieteval_(&level);
  ClearCaptured();
  EXPECT_DOUBLE_EQ(Eval(as, {2}, &ok), kPi / 2);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Err(), "");

  // EvaluateExpression goes on silently about the result; the error shows
  // only as the message.
  level = 0;
  expsetquieteval_(&level);
  const double args[] = {-1};
  const int lg = Parse("log(x)", {"x"});
  ClearCaptured();
  EXPECT_EQ(EvaluateExpression(lg, args), -1e30);
  EXPECT_EQ(Err(), "\n\nExpression evaluation error : unable to compute log(-1.000000)\n");
}

// A step of the integrator: the values move within the step (normal call),
// then the detection call asks for the location of any switch.
TEST_F(Evaluation, ComparisonKeepsItsBranchDuringAStepAndRequestsLocation) {
  const int h = Parse("x>0", {"x"});
  InitialisationCall();
  EXPECT_EQ(Eval(h, {1}), 1);
  NormalCall();
  EXPECT_EQ(Eval(h, {-1}), 1);   // branch kept
  EXPECT_EQ(Disc().newFlag, 0);  // nothing recorded outside detection calls
  DetectionCall();
  EXPECT_EQ(Eval(h, {-1}), 1);
  EXPECT_TRUE(LocateRequested());
  DetectionCall();
  EXPECT_EQ(Eval(h, {0.5}), 1);  // back on its side: no request
  EXPECT_FALSE(LocateRequested());
  // After the restart the branch follows the values again.
  InitialisationCall();
  EXPECT_EQ(Eval(h, {-1}), 0);

  // With discontinuity handling off, the value follows at once.
  const int g = Parse("x>0", {"x"});
  const int off = 0;
  ASSERT_EQ(exphandledisc_(&g, &off), 1);
  InitialisationCall();
  EXPECT_EQ(Eval(g, {1}), 1);
  DetectionCall();
  EXPECT_EQ(Eval(g, {-1}), 0);
  EXPECT_FALSE(LocateRequested());

  ClearCaptured();
  const int bad = 2;
  EXPECT_EQ(exphandledisc_(&g, &bad), 0);
  EXPECT_EQ(Err(),
            "Call to exphandledisc with invalid argument\n"
            "handle_disc flag must be 1 or 0 and is 2.\n");
  ClearCaptured();
  const int none = 99;
  EXPECT_EQ(exphandledisc_(&none, &off), 0);
  EXPECT_EQ(Err(),
            "Call to exphandledisc with invalid index 99\n"
            "No binary tree created with this index\n");
}

TEST_F(Evaluation, BranchTableOfLockedNodes) {
  // For each expression: the values of the initialisation call, then the
  // values during a detection call, the value expected there and whether a
  // location is requested.
  const struct {
    const char *text;
    std::vector<double> init, step;
    double locked;
    bool locate;
  } cases[] = {
      {"x==y", {1, 1}, {1.5, 1}, 1, true},
      {"x==y", {0, 1}, {0.5, 1}, 0, false},
      {"x!=y", {1, 1}, {1, 2}, 0, true},
      {"x>=y", {1, 1}, {0.9, 1}, 1, true},
      {"x<y", {0, 1}, {2, 1}, 1, true},
      {"x<=y", {2, 1}, {1, 1}, 0, true},
      {"x&&y", {1, 1}, {1, 0}, 1, true},
      {"x||y", {0, 0}, {0, 3}, 0, true},
      {"abs(x)", {2, 0}, {-1, 0}, -1, true},  // branch x: keeps returning x
      {"abs(x)", {-2, 0}, {-1, 0}, 1, false},
      {"max(x,y)", {2, 1}, {0, 1}, 0, true},
      {"min(x,y)", {2, 1}, {0, 1}, 1, true},
      {"sign(x,y)", {3, 1}, {3, -1}, 3, true},
      {"floor(x)", {2.5, 0}, {3.1, 0}, 2, true},
      {"round(x)", {2.2, 0}, {2.4, 0}, 2, false},
      // Integers beyond the int range keep their value (the branch number is
      // clamped, never an undefined conversion).
      {"floor(x)", {1e300, 0}, {1e300, 0}, 1e300, false},
      {"round(x)", {-1e20, 0}, {-1e20, 0}, -1e20, false},
      {"ceil(x)", {3e9, 0}, {3e9 + 0.5, 0}, 3e9, true},
      {"(x>0)*x", {1, 0}, {-2, 0}, -2, true},
      {"sqrt(x)", {4, 0}, {-4, 0}, -2, true},  // domain-checked
      {"log(x)", {1, 0}, {2, 0}, std::log(2.0), false},
      {"asin(x)", {0, 0}, {2, 0}, kPi / 2, true},
      {"atanh(x)", {0, 0}, {-1, 0}, -1e30, true},
      {"acosh(x)", {2, 0}, {0, 0}, 0, true},
      {"lsqrta(x,y)", {4, 0.01}, {0.0001, 0.01}, 0.01, true},  // branch 1: sqrt(x)
      {"mod(x,y)", {1, 10}, {12, 10}, 12, true},               // turns kept
  };
  system_->firstCall = 0;  // "mod" keeps its turns after the model's first call
  for (const auto &c : cases) {
    const int h = Parse(c.text, {"x", "y"});
    ASSERT_GE(h, 0) << c.text;
    InitialisationCall();
    Eval(h, c.init);
    DetectionCall();
    int ok = -1;
    EXPECT_DOUBLE_EQ(Eval(h, c.step, &ok), c.locked) << c.text;
    EXPECT_EQ(LocateRequested(), c.locate) << c.text;
    EXPECT_EQ(ok, 1) << c.text << ": no error while locked";
  }
}

TEST_F(Evaluation, FirstLockedEvaluationChoosesFromTheValues) {
  // Parsed and evaluated for the first time during a step: the branch is
  // chosen from the current values and nothing is reported.
  const int h = Parse("x>0", {"x"});
  DetectionCall();
  EXPECT_EQ(Eval(h, {-1}), 0);
  EXPECT_FALSE(LocateRequested());
  const int m = Parse("mod(x,y)", {"x", "y"});
  system_->firstCall = 0;
  DetectionCall();
  EXPECT_EQ(Eval(m, {1e12 + 3, 10}), 3);  // ends at once: the turns come from the values
}

TEST_F(Evaluation, SmoothedFunctions) {
  // Smoothed limits join the straight parts over a half-width w = 1e-6 (|x|+1):
  // x - (x - u + w)^2 / (4 w) in between, and sabs x^2/(2e) + e/2.
  const int smin = Parse("smin(x,u)", {"x", "u"});
  const double u = 2.0, w = 1e-6 * (std::fabs(u) + 1);
  for (double x : {u - 2 * w, u - w, u - 0.3 * w, u, u + 0.5 * w, u + w, u + 3 * w}) {
    const double expected = x <= u - w   ? x
                            : x >= u + w ? u
                                         : x - (x - u + w) * (x - u + w) / (4 * w);
    EXPECT_NEAR(Eval(smin, {x, u}), expected, 1e-9) << x;
  }
  const int smax = Parse("smax(x,u)", {"x", "u"});
  EXPECT_EQ(Eval(smax, {5, 2}), 5);
  EXPECT_EQ(Eval(smax, {-5, 2}), 2);
  const int sabs = Parse("sabs(x,e)", {"x", "e"});
  EXPECT_DOUBLE_EQ(Eval(sabs, {0.05, 0.1}), 0.05 * 0.05 / 0.2 + 0.05);
  EXPECT_EQ(Eval(sabs, {-0.3, 0.1}), 0.3);
}

TEST_F(Evaluation, UnitExponents) {
  const int h = Parse("kg*m/s^2", {"kg", "m", "s"});
  const int ones[] = {1, 1, 1};
  int r = -1;
  ASSERT_EQ(EvaluateUnitPowers(h, ones, &r), 1);
  EXPECT_EQ(r, 0);
  const int dims[] = {1, 2, 3};
  ASSERT_EQ(EvaluateUnitPowers(h, dims, &r), 1);
  EXPECT_EQ(r, 1 + 2 - 2 * 3);
  const int inv = Parse("s^-2", {"s"});
  ASSERT_EQ(EvaluateUnitPowers(inv, dims, &r), 1);
  EXPECT_EQ(r, -2);

  const int sum = Parse("kg+m", {"kg", "m"});
  ClearCaptured();
  r = 5;
  EXPECT_EQ(EvaluateUnitPowers(sum, ones, &r), 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Err(), "\nLocalEvaluateUnitPowers : tree type 6 not defined.");
  ClearCaptured();
  EXPECT_EQ(EvaluateUnitPowers(42, ones, &r), 0);
  EXPECT_EQ(Err(),
            "Call to EvaluateUnitPowers with invalid index 42\n"
            "No binary tree created with this index\n");
}

}  // namespace
