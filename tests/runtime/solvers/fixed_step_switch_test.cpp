// Fixed-step integrators on a model that switches: a spool that follows a
// square-wave input (SQW00, levels -1 and +1) through a second-order lag and
// lands on end stops at -1 and +1 (the lag and end-stop helpers a servo-valve
// is built on). Every fixed-step method, both Runge-Kutta coefficient sets,
// three steps. The truth is in closed form: the spool rests on a stop until
// the input switches, then moves as the lag's step response from rest,
//   x = u + (x0 - u) exp(-zeta w s) (cos(wd s) + zeta / sqrt(1 - zeta^2) sin(wd s)),
// s the time since the switch, wd = w sqrt(1 - zeta^2), until it reaches the
// other stop (where the bracket first vanishes), and rests there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/solvers/fixed_step.h"
#include "template/submodels/general_submodels.h"
#include "tests/runtime/solvers/ode_test_model.h"

namespace {

using tvk::test::OdeTestModel;

constexpr double kW = 400.0, kZeta = 0.7;  // rad/s; the lag's damping ratio
// The square wave: 16 Hz, pulse ratio 50, switches at 1/64 s and every
// 1/32 s after it. Steps and print times are powers of two, so the step
// times reach each switching time exactly.
constexpr double kFrequency = 16.0, kDelay = 1.0 / 64, kHalfPeriod = 1.0 / 32;
constexpr double kFinalTime = 0.25, kPrintInterval = 1.0 / 1024;

const double kWd = kW * std::sqrt(1.0 - kZeta * kZeta);
const double kRatio = kZeta / std::sqrt(1.0 - kZeta * kZeta);
// Duration of a flight from stop to stop: the first zero of the bracket.
const double kFlight = (M_PI - std::atan(1.0 / kRatio)) / kWd;

// The exact spool position and velocity at time t.
void Exact(double t, double *x, double *v) {
  if (t < kDelay) {
    *x = -1.0, *v = 0.0;
    return;
  }
  const int k = int(std::floor((t - kDelay) / kHalfPeriod));
  const double u = k % 2 == 0 ? 1.0 : -1.0;
  const double s = t - kDelay - k * kHalfPeriod;
  if (s >= kFlight) {
    *x = u, *v = 0.0;
    return;
  }
  const double e = std::exp(-kZeta * kW * s), c = std::cos(kWd * s), sn = std::sin(kWd * s);
  *x = u - 2.0 * u * e * (c + kRatio * sn);
  // d/ds of e (c + r sn) = e (-zeta w (c + r sn) - wd sn + r wd c), and
  // r wd = zeta w, so it is -e sn (zeta w r + wd).
  *v = 2.0 * u * e * sn * (kZeta * kW * kRatio + kWd);
}

struct Method {
  const char *name;
  int method;  // 1 Adams-Bashforth, 2 Runge-Kutta
  int order;
  int rkMode;
};

struct Outcome {
  double flightError = 0.0;  // largest |x - exact| + |v - exact| / w in the flights
  double restError = 0.0;    // the same on the stops, from 1 ms after each landing
  int restsOffTheStop = 0;   // rows there that are not exactly on the stop at rest
  std::string firstOff;
};

Outcome RunSpool(const Method &c, double h) {
  OdeTestModel m(2, [](double, const double *, double *dy) { dy[0] = dy[1] = 0.0; });
  m.Configure(kPrintInterval, 1e-6, kFinalTime);
  m.CaptureOutputRecords();
  SetIsUsingFixedSolver(1);
  InitFixedStepIntegrate(m.system);
  setRKMode(c.rkMode);
  // SQW00: frequency, pulse ratio, value outside and during the pulse, delay.
  double rp[5] = {kFrequency, 50.0, -1.0, 1.0, kDelay}, rs[2] = {0.0, 0.0};
  int is[2] = {0, 0}, instance = 1, stop = 0;
  sqw00in_(&instance, rp, rs, is);
  m.submodels.push_back([&](double t, const double *, double *dy, int *flag) {
    // The model's variables hold the spool's position and velocity; at a
    // branches-free evaluation the stop's changes go back to the states.
    double *x = &m.variables()[0], *v = &m.variables()[1];
    double u = 0.0, gain = 1.0, w = kW, zeta = kZeta, lower = -1.0, upper = 1.0;
    int one = 1;
    sqw00_(&one, &u, rp, rs, is, flag, &t);
    sndlag_(&u, x, &dy[0], v, &dy[1], &gain, &w, &zeta);
    endst2_(x, &dy[0], v, &dy[1], &lower, &upper, &stop);
  });
  m.system->states[0] = -1.0;  // at rest on the lower stop
  m.system->states[1] = 0.0;
  FixedStepIntegrate(m.system, 2, 0.0, kFinalTime, kPrintInterval, m.system->states,
                     m.system->explicitWork, c.method, c.order, h);
  EXPECT_EQ(m.rows.size(), size_t(kFinalTime / kPrintInterval) + 1);
  Outcome out;
  for (const OdeTestModel::Row &row : m.rows) {
    double x, v;
    Exact(row.t, &x, &v);
    const double since = row.t < kDelay ? row.t : std::fmod(row.t - kDelay, kHalfPeriod);
    if (row.t >= kDelay && since < kFlight) {
      out.flightError =
          std::fmax(out.flightError, std::fabs(row.y[0] - x) + std::fabs(row.y[1] - v) / kW);
    } else if (row.t < kDelay || since > kFlight + 1e-3) {
      // Landed well before this row: on the stop, at rest.
      out.restError = std::fmax(out.restError, std::fabs(row.y[0] - x) + std::fabs(row.y[1]) / kW);
      if (row.y[0] != x || row.y[1] != 0.0) {
        if (out.restsOffTheStop++ == 0)
          out.firstOff = "t = " + std::to_string(row.t) + ": x = " + std::to_string(row.y[0]) +
                         ", v = " + std::to_string(row.y[1]) + ", exact x = " + std::to_string(x);
      }
    }
  }
  return out;
}

// Each run follows the closed form in every flight and rests on the stop
// between a landing and the next switch. An integrator evaluates its stages
// with the branches chosen at the start of the step: with the branches free
// at a stage the midpoint method, whose step takes the midpoint stage
// alone, stuck for good just short of a stop whenever its midpoint stage lay
// beyond it (the stop gave that stage zero derivatives), and the spool never
// answered a later switch. A switch and a landing are taken at the end of
// the step that reaches them: the flights start exactly (the step times
// reach the switching times), so each Runge-Kutta method keeps its order
// there, and the stop holds the spool exactly. The Adams-Bashforth methods
// carry the derivatives from before a switch or a landing in their history,
// which costs them an error of the order of the step in the flights and, on
// a stop, from order 2 on a chatter just off it: both stay below 2 w h and
// w h.
TEST(FixedStepSwitches, EveryMethodFollowsASpoolBetweenItsStops) {
  struct Case {
    Method method;
    double bound;     // flight error below bound (w h)^flightOrder
    int flightOrder;  // the order of the method, 1 for Adams-Bashforth
  };
  const Case cases[] = {
      {{"AB1", 1, 1, 0}, 2.0, 1},        {{"AB2", 1, 2, 0}, 2.0, 1},
      {{"AB3", 1, 3, 0}, 2.0, 1},        {{"AB4", 1, 4, 0}, 2.0, 1},
      {{"RK1", 2, 1, 0}, 2.0, 1},        {{"RK2", 2, 2, 0}, 1.0, 2},
      {{"RK3", 2, 3, 0}, 1.0, 3},        {{"RK4", 2, 4, 0}, 1.0, 4},
      {{"RK1 mode 1", 2, 1, 1}, 2.0, 1}, {{"RK2 mode 1", 2, 2, 1}, 1.0, 2},
      {{"RK3 mode 1", 2, 3, 1}, 1.0, 3}, {{"RK4 mode 1", 2, 4, 1}, 1.0, 4},
  };
  for (const Case &c : cases) {
    const Method &method = c.method;
    for (int e = 15; e <= 17; ++e) {
      const double h = std::ldexp(1.0, -e);
      SCOPED_TRACE(std::string(method.name) + ", h = 2^-" + std::to_string(e));
      const Outcome out = RunSpool(method, h);
      EXPECT_LT(out.flightError, c.bound * std::pow(kW * h, c.flightOrder));
      if (method.method == 1)
        EXPECT_LT(out.restError, kW * h) << out.firstOff;
      else
        EXPECT_EQ(out.restsOffTheStop, 0) << out.firstOff;
    }
  }
}

}  // namespace
