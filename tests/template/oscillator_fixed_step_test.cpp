// The own-model oscillator of examples/own_model (its generated code, its
// MASS01 submodel and the explicit template) run through the fixed-step
// exports as the runner runs it, at four steps for every fixed-step method
// and order. The largest error of the state at the print times against the
// exact motion x(t) = -0.0125 + 0.0625 cos(20 t) (2 kg on 800 N/m preloaded
// with 10 N, released from 0.05 m at rest), the distance in the phase plane
// (x, v / 20), gives the observed order of convergence: every Runge-Kutta method converges at its
// order in both coefficient sets; Adams-Bashforth of orders 3 and 4 start
// with an Euler step, whose error keeps them at order 2.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/solvers/fixed_step.h"
#include "tests/template/model_harness.h"

namespace {

constexpr double kFinalTime = 0.5;               // ten radians of the motion
constexpr double kPrintInterval = 1.0 / 128;     // a multiple of every step below
constexpr int kVelocity = 0, kDisplacement = 1;  // v[0], v[1]
constexpr double kOmega = 20.0;                  // sqrt(800 / 2) rad/s

// Distance in the phase plane from the exact motion at time t.
double StateError(double t, double x, double v) {
  const double exactX = -0.0125 + 0.0625 * std::cos(kOmega * t);
  const double exactV = -0.0625 * kOmega * std::sin(kOmega * t);
  return std::hypot(x - exactX, (v - exactV) / kOmega);
}

struct MethodCase {
  const char *name;
  int integratorType;  // 1 Adams-Bashforth, 2 Runge-Kutta
  int order;
  int rkMode;              // 0 the default coefficient set, 1 the first set
  int finestStepExponent;  // steps 2^-(e-3) .. 2^-e s
  double expectedOrder;
};

class OscillatorFixedStep : public tmpltest::ModelTest {
 protected:
  OscillatorFixedStep() : ModelTest("oscillator", "examples/own_model") {}

  // The largest state error at the print times of one run.
  double LargestError(const MethodCase &c, double step) {
    StartAfresh();
    SetUpModel();
    EXPECT_EQ(
        TVKSetUpFixedStepSolver2(0.0, 0, 0, 8, c.integratorType, c.order, step, kPrintInterval), 0)
        << host_.Err();
    if (c.rkMode != 0) setRKMode(c.rkMode);
    EXPECT_EQ(OXTALdoAStep2(kFinalTime, 0, 0, nullptr, nullptr), 0) << host_.Err();
    EXPECT_EQ(host_.rows.size(), 65u);
    double largest = 0.0;
    for (const std::vector<double> &row : host_.rows)
      largest = std::fmax(largest, StateError(row[0], row[1 + kDisplacement], row[1 + kVelocity]));
    EXPECT_EQ(Terminate(), 0);
    return largest;
  }
};

TEST_F(OscillatorFixedStep, EveryMethodConvergesAtItsOrder) {
  // Steps where each method is in its asymptotic range and well above the
  // rounding of the sums: forward Euler needs small steps before the
  // growth of the undamped oscillation is small.
  const MethodCase cases[] = {
      {"AB1", 1, 1, 0, 15, 1.0},        {"AB2", 1, 2, 0, 12, 2.0},
      {"AB3", 1, 3, 0, 12, 2.0},        {"AB4", 1, 4, 0, 12, 2.0},
      {"RK1", 2, 1, 0, 15, 1.0},        {"RK2", 2, 2, 0, 11, 2.0},
      {"RK3", 2, 3, 0, 10, 3.0},        {"RK4", 2, 4, 0, 10, 4.0},
      {"RK1 mode 1", 2, 1, 1, 15, 1.0}, {"RK2 mode 1", 2, 2, 1, 11, 2.0},
      {"RK3 mode 1", 2, 3, 1, 10, 3.0}, {"RK4 mode 1", 2, 4, 1, 10, 4.0},
  };
  for (const MethodCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> errors;
    for (int e = c.finestStepExponent - 3; e <= c.finestStepExponent; ++e)
      errors.push_back(LargestError(c, std::ldexp(1.0, -e)));
    // Each halving of the step divides the error by 2^order.
    for (size_t i = 0; i + 1 < errors.size(); ++i) {
      ASSERT_GT(errors[i + 1], 0.0);
      EXPECT_NEAR(std::log2(errors[i] / errors[i + 1]), c.expectedOrder, 0.1)
          << errors[i] << " " << errors[i + 1];
    }
  }
}

// A daemon host may run one loaded model several times on one system
// record: the end of every fixed-step run, not only of the first, clears the
// system's records of one run (discontinuity handling, wall clock), so the
// third run starts from their initial values.
TEST_F(OscillatorFixedStep, EveryRunsEndClearsTheSystemsRecordsOfOneRun) {
  SetUpModel();
  GlobalSystem *system = GetGlobalSystem();
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    terminated_ = false;
    ASSERT_EQ(TVKSetUpFixedStepSolver2(0.0, 0, 0, 8, 2, 4, 1.0 / 64, kPrintInterval), 0)
        << host_.Err();
    ExpectRunRecordsUnmarked(system);
    MarkRunRecords();
    ASSERT_EQ(OXTALdoAStep2(0.125, 0, 0, nullptr, nullptr), 0) << host_.Err();
    ASSERT_EQ(Terminate(), 0);
    ExpectRunRecordsUnmarked(system);
  }
}

}  // namespace
