// Fixed-step integrators: measured convergence orders against the exact
// solution of a smooth problem, the start-up of Adams-Bashforth, the stages
// and weights of the four-stage Runge-Kutta methods, print times and the
// record's flags.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/runtime/solvers/ode_problems.h"
#include "tests/runtime/solvers/ode_test_model.h"
#include "runtime/solvers/fixed_step.h"

namespace {

using tvk::test::OdeTestModel;

// Error at t = 1 of the oscillator y = (cos t, -sin t) integrated with step
// 1/steps. warm: the Adams-Bashforth history is filled with the exact
// derivatives at the previous points, so that no start-up steps are taken.
double OscillatorError(int method, int order, int rkMode, int steps, bool warm) {
  OdeTestModel m(2, tvk::test::Oscillator);
  m.Configure(0.25, 1e-6, 1.0);
  SetIsUsingFixedSolver(1);
  InitFixedStepIntegrate(m.system);
  setRKMode(rkMode);
  const double h = 1.0 / steps;
  double *work = m.system->explicitWork;
  if (warm) {
    // Slot k holds f at t = -k h: (y2, -y1) = (-sin t, -cos t).
    for (int k = 0; k < order; ++k) {
      const double t = -k * h;
      work[2 * k] = -std::sin(t);
      work[2 * k + 1] = -std::cos(t);
    }
    m.system->fixedStepMember->stepCount = 10;
  }
  m.system->states[0] = 1.0;
  m.system->states[1] = 0.0;
  FixedStepIntegrate(m.system, 2, 0.0, 1.0, 0.25, m.system->states, work, method, order, h);
  return std::hypot(m.system->states[0] - std::cos(1.0), m.system->states[1] + std::sin(1.0));
}

// Least-squares slope of log(error) against log(h).
double MeasuredOrder(int method, int order, int rkMode, bool warm) {
  std::vector<double> x, y;
  for (int steps = 32; steps <= 256; steps *= 2) {
    x.push_back(std::log(1.0 / steps));
    y.push_back(std::log(OscillatorError(method, order, rkMode, steps, warm)));
  }
  double mx = 0, my = 0;
  for (size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
  mx /= x.size();
  my /= y.size();
  double sxy = 0, sxx = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
  }
  return sxy / sxx;
}

struct OrderCase {
  const char *name;
  int method, order, rkMode;
  bool warm;
  double expected;
};

TEST(FixedStep, MeasuredConvergenceOrders) {
  const OrderCase cases[] = {
      // Adams-Bashforth with an exact history: the order of each formula.
      {"AB1", 1, 1, 0, true, 1.0},
      {"AB2", 1, 2, 0, true, 2.0},
      {"AB3", 1, 3, 0, true, 3.0},
      {"AB4", 1, 4, 0, true, 4.0},
      // From a cold start the first step is an Euler step, whose local error
      // of order h^2 limits every order above 2 to a global order of 2.
      {"AB1 cold", 1, 1, 0, false, 1.0},
      {"AB2 cold", 1, 2, 0, false, 2.0},
      {"AB3 cold", 1, 3, 0, false, 2.0},
      {"AB4 cold", 1, 4, 0, false, 2.0},
      // Runge-Kutta, first coefficient set (mode 1): classical orders.
      {"RK1 mode 1", 2, 1, 1, false, 1.0},
      {"RK2 mode 1", 2, 2, 1, false, 2.0},
      {"RK3 mode 1", 2, 3, 1, false, 3.0},
      {"RK4 mode 1", 2, 4, 1, false, 4.0},
      // Second set (the default, mode 0): the same orders; its four-stage
      // method is Kutta's 3/8 rule.
      {"RK1 mode 0", 2, 1, 0, false, 1.0},
      {"RK2 mode 0", 2, 2, 0, false, 2.0},
      {"RK3 mode 0", 2, 3, 0, false, 3.0},
      {"RK4 mode 0", 2, 4, 0, false, 4.0},
  };
  for (const OrderCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(MeasuredOrder(c.method, c.order, c.rkMode, c.warm), c.expected, 0.15);
  }
}

// y' = t^k: the increments of each formula are known exactly.
template <int K>
void Power(double t, const double *, double *dy) {
  dy[0] = std::pow(t, K);
}

TEST(FixedStep, AdamsBashforthStartsWithLowerOrders) {
  // Order 3 on y' = t^2, h = 0.1: Euler, then the order-2 formula with the
  // derivative of the first point, then the order-3 formula.
  OdeTestModel m(1, Power<2>);
  m.Configure(1.0, 1e-6, 1.0);
  SetIsUsingFixedSolver(1);
  InitFixedStepIntegrate(m.system);
  const double h = 0.1;
  double t = 0.0;
  double *y = m.system->states;
  double *work = m.system->explicitWork;
  y[0] = 0.0;
  auto step = [&] {
    DoAnABStep(m.system, 1, 3, &t, h, y, work);
    int flag = 0;
    m.system->derivativeFunction(m.system, work, y, t, &flag);
  };
  step();
  EXPECT_DOUBLE_EQ(y[0], 0.0);  // Euler: h f(0) = 0
  step();
  EXPECT_NEAR(y[0], h * (1.5 * h * h), 1e-15);
  step();
  const double ab3 = h * (23.0 / 12.0 * 4 * h * h - 16.0 / 12.0 * h * h + 5.0 / 12.0 * 0.0);
  EXPECT_NEAR(y[0], 1.5 * h * h * h + ab3, 1e-15);
}

// One four-stage step from 0 in each mode. y' = t^4 shows where the stages
// lie: Simpson's rule (stages at h/2, weights 1/6, 4/6, 1/6) gives 5/24 h^5,
// the 3/8 rule (stages at h/3 and 2h/3, weights 1/8, 3/8, 3/8, 1/8)
// 11/54 h^5; both are exact for y' = t^3 (h^4/4). On y' = y every
// four-stage method of order 4 gives the Taylor polynomial
// 1 + h + h^2/2 + h^3/6 + h^4/24 of e^h, which tests how the stages combine
// the earlier ones.
TEST(FixedStep, FourStageMethodsAreTheClassicalOneAndTheThreeEighthsRule) {
  auto step = [](OdeTestModel::Rhs rhs, int mode, double h, double y0) {
    OdeTestModel m(1, std::move(rhs));
    m.Configure(1.0, 1e-6, 1.0);
    InitFixedStepIntegrate(m.system);
    setRKMode(mode);
    double t = 0.0;
    m.system->states[0] = y0;
    DoAnRKStep(m.system, 1, 4, &t, h, m.system->states, m.system->explicitWork);
    EXPECT_DOUBLE_EQ(t, h);
    return m.system->states[0];
  };
  const double h = 0.5;
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    EXPECT_DOUBLE_EQ(step(Power<3>, mode, h, 0.0), std::pow(h, 4) / 4.0);
    EXPECT_DOUBLE_EQ(step(Power<4>, mode, h, 0.0),
                     (mode == 1 ? 5.0 / 24.0 : 11.0 / 54.0) * std::pow(h, 5));
    const double growth =
        step([](double, const double *y, double *dy) { dy[0] = y[0]; }, mode, h, 1.0);
    EXPECT_DOUBLE_EQ(growth, 1.0 + h + h * h / 2.0 + h * h * h / 6.0 + h * h * h * h / 24.0);
  }
}

struct PrintCase {
  double h, tinc, tend;
  bool warning;
  std::vector<double> rowTimes;
};

TEST(FixedStep, PrintTimesFollowTheStepSize) {
  const PrintCase cases[] = {
      // Step divides the interval: rows at the steps that reach 1, 2, 3.
      {0.1, 1.0, 3.0, false, {0.0, 1.0, 2.0, 3.0}},
      // 0.3 does not divide 1: the interval becomes 1.2 (four steps).
      {0.3, 1.0, 3.6, true, {0.0, 1.2, 2.4, 3.6}},
      // A step longer than the interval: a row after every step.
      {2.0, 1.0, 6.0, true, {0.0, 2.0, 4.0, 6.0}},
  };
  for (const PrintCase &c : cases) {
    SCOPED_TRACE(c.h);
    tvk::test::PrintCapture out;
    OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 1.0; });
    m.Configure(c.tinc, 1e-6, c.tend);
    m.CaptureOutputRecords();
    SetIsUsingFixedSolver(1);
    InitFixedStepIntegrate(m.system);
    m.system->states[0] = 0.0;
    EXPECT_EQ(FixedStepIntegrate(m.system, 1, 0.0, c.tend, c.tinc, m.system->states,
                                 m.system->explicitWork, 2, 4, c.h),
              1);
    ASSERT_EQ(m.rows.size(), c.rowTimes.size());
    for (size_t i = 0; i < m.rows.size(); ++i) {
      EXPECT_NEAR(m.rows[i].t, c.rowTimes[i], 1e-9);
      EXPECT_NEAR(m.rows[i].y[0], c.rowTimes[i], 1e-9);  // y = t
    }
    const bool warned =
        out.text().find("   The step size (" + std::string(c.h == 0.3 ? "0.3" : "2") +
                        ") is not an integer submultiple\n") != std::string::npos;
    EXPECT_EQ(warned, c.warning);
    if (c.warning) {
      EXPECT_NE(out.text().find("Fixed step integration:\n"), std::string::npos);
    }
  }
}

// The step clock counts its steps from the start: each row comes at the step
// that ends at its print time, and the last at the end. Summed step by step
// the clock drifted: after 80,000 steps of 1e-5 s it passed the print
// margin and rows came a step late; from 1e3 and 1e6, whose roundings are
// larger, the rows came late at once, and from 1e6 the run ended past its
// end.
TEST(FixedStep, RowsComeAtTheirPrintTimesAndTheLastAtTheEnd) {
  struct Case {
    double t0, tend;
    size_t rows;
  };
  const Case cases[] = {{0.0, 1.0, 101}, {1e3, 1000.05, 6}, {1e6, 1000000.05, 6}, {-1.0, -0.95, 6}};
  const double h = 1e-5, tinc = 0.01;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t0);
    OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 1.0; });
    m.Configure(tinc, 1e-6, c.tend);
    m.CaptureOutputRecords();
    SetIsUsingFixedSolver(201);
    InitFixedStepIntegrate(m.system);
    m.system->states[0] = 0.0;
    FixedStepIntegrate(m.system, 1, c.t0, c.tend, tinc, m.system->states, m.system->explicitWork, 2,
                       1, h);
    // The start row goes through the row hook, the others through the
    // output hook.
    ASSERT_EQ(m.rows.size(), c.rows);
    const double rounding = 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(c.tend);
    for (size_t k = 0; k + 1 < m.rows.size(); ++k)
      EXPECT_NEAR(m.rows[k].t, c.t0 + double(k) * tinc, rounding) << k;
    EXPECT_EQ(m.rows.back().t, c.tend);
    EXPECT_NEAR(m.states()[0], c.tend - c.t0, 1e-9);
  }
}

// Whole numbers of steps up to the rounding of the times.
TEST(FixedStep, WholeStepsOfASpan) {
  EXPECT_EQ(tvk::WholeSteps(0.0, 0.30000000000000004, 1e-5), 30000.0);
  EXPECT_EQ(tvk::WholeSteps(0.0, 0.3, 0.003), 100.0);
  EXPECT_EQ(tvk::WholeSteps(1e6, 1000000.05, 1e-5), 5000.0);
  EXPECT_EQ(tvk::WholeSteps(-1.0, -0.95, 0.01), 5.0);
  EXPECT_EQ(tvk::WholeSteps(0.0, 0.05, 0.003), 0.0);
  EXPECT_EQ(tvk::WholeSteps(0.0, 1e-6, 0.01), 0.0);
  EXPECT_EQ(tvk::WholeSteps(0.0, 0.3 + 1e-12, 1e-5), 0.0) << "1e-12 is no rounding of 0.3";
  EXPECT_EQ(tvk::WholeSteps(1.0, 1.0, 0.1), 0.0);
}

TEST(FixedStep, FindNewTincRoundsTheRecordedInterval) {
  OdeTestModel m(1, Power<0>);
  m.Configure(1.0, 1e-6, 1.0);
  EXPECT_EQ(FindNewTinc(0.1, gettinc_()), gettinc_());
  EXPECT_NEAR(FindNewTinc(0.3, 1.0), 1.2, 1e-12);
  EXPECT_NEAR(FindNewTinc(0.25, 1.0), 1.0, 1e-12);
  double tinc = 0.0;
  EXPECT_NEAR(GetNextPrintTime(&tinc, 2.0, 10.0, 1.0, 0.3), 3.2, 1e-12);
  EXPECT_NEAR(tinc, 1.2, 1e-12);
  EXPECT_NEAR(GetNextPrintTime(&tinc, 9.5, 10.0, 1.0, 0.3), 10.0, 1e-12);
}

TEST(FixedStep, IntermediateStepFlagAndRecord) {
  EXPECT_EQ(getRKMode(), 0);  // no current system
  EXPECT_EQ(isintermstep_(), 0);
  std::vector<int> seen;
  OdeTestModel m(1, [&seen](double, const double *, double *dy) {
    seen.push_back(isintermstep_());
    dy[0] = 1.0;
  });
  m.Configure(1.0, 1e-6, 1.0);
  EXPECT_EQ(getRKMode(), 0);  // no record yet
  EXPECT_EQ(setintermstep(m.system, 1), 0);
  InitFixedStepIntegrate(m.system);
  setRKMode(1);
  EXPECT_EQ(getRKMode(), 1);
  InitFixedStepIntegrate(m.system);
  EXPECT_EQ(getRKMode(), 0);
  double t = 0.0;
  DoAnRKStep(m.system, 1, 4, &t, 0.1, m.system->states, m.system->explicitWork);
  int flag = 0;
  m.system->derivativeFunction(m.system, m.system->explicitWork, m.system->states, t, &flag);
  // k1 before the stages, three stages, then the caller's evaluation.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 1, 0}));
  EXPECT_EQ(setintermstep(m.system, 1), 1);
  EXPECT_EQ(isintermstep_(), 1);

  // The step count never wraps: 9999999 becomes 10.
  m.system->fixedStepMember->stepCount = 9999998;
  DoAnABStep(m.system, 1, 2, &t, 0.1, m.system->states, m.system->explicitWork);
  EXPECT_EQ(m.system->fixedStepMember->stepCount, 10);
}

TEST(FixedStep, InterruptStopsBeforeTheNextStep) {
  OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 1.0; });
  m.Configure(0.1, 1e-6, 10.0);
  m.CaptureOutputRecords();
  m.submodels.push_back([&m](double t, const double *, double *, int *) {
    if (t > 0.45) m.system->interruptRequested = 1;
  });
  SetIsUsingFixedSolver(1);
  InitFixedStepIntegrate(m.system);
  m.system->states[0] = 0.0;
  EXPECT_EQ(FixedStepIntegrate(m.system, 1, 0.0, 10.0, 0.1, m.system->states,
                               m.system->explicitWork, 1, 2, 0.05),
            1);
  EXPECT_NEAR(m.system->states[0], 0.5, 1e-12);
}

// A run integrated in several calls, as a host's steps make it: the start
// row comes once, at the first call, and then one row per print time of the
// run (every 0.1 s from the start, counted in the first call's steps),
// whatever the calls' ends: a call that ends between two print times sends
// none, and the next goes on to the next print time; an interrupt stops a
// call after the step it was taking, at that step's end (its state is that
// time's), and the next call goes on from there on the same print times. The
// run's final time has its row once, when a call ends a rounding before it
// and the next one at it. y = t: every row's value is its time.
TEST(FixedStep, SeveralCallsSendOneRowPerPrintTimeOfTheRun) {
  tvk::test::PrintCapture out;  // the warning of the step of a rounding
  OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 1.0; });
  m.Configure(0.1, 1e-6, 1.0);
  m.CaptureOutputRecords();
  bool interruptAsked = false;
  m.submodels.push_back([&](double t, const double *, double *, int *) {
    if (!interruptAsked && t > 0.445) {
      interruptAsked = true;
      m.system->interruptRequested = 1;
    }
  });
  SetIsUsingFixedSolver(201);
  InitFixedStepIntegrate(m.system);
  SetFixedStepFinalTime(m.system, 1.0);
  m.system->states[0] = 0.0;
  const double h = 0.01;
  struct Call {
    double end;
    double reached;  // where the call stops
    size_t rows;     // rows sent up to then
  };
  const double shortOfTheEnd = std::nextafter(1.0, 0.0);
  const Call calls[] = {{0.3, 0.3, 4},   {0.35, 0.35, 4}, {0.52, 0.45, 5},
                        {0.52, 0.52, 6}, {0.8, 0.8, 9},   {shortOfTheEnd, shortOfTheEnd, 11},
                        {1.0, 1.0, 11}};
  double t = 0.0;
  for (const Call &c : calls) {
    SCOPED_TRACE(c.end);
    FixedStepIntegrate(m.system, 1, t, c.end, 0.1, m.system->states, m.system->explicitWork, 2, 4,
                       c.end - t < h ? c.end - t : h);
    EXPECT_NEAR(FixedStepTimeReached(m.system), c.reached, 1e-12);
    EXPECT_NEAR(m.states()[0], c.reached, 1e-12);
    EXPECT_EQ(m.rows.size(), c.rows);
    m.system->interruptRequested = 0;
    t = FixedStepTimeReached(m.system);
  }
  ASSERT_EQ(m.rows.size(), 11u);
  for (size_t k = 0; k < m.rows.size(); ++k) {
    EXPECT_NEAR(m.rows[k].t, 0.1 * double(k), 1e-12) << k;
    EXPECT_NEAR(m.rows[k].y[0], m.rows[k].t, 1e-12) << k;
  }
}

// y' = 1000 y from 1 with Euler steps of 1: y is 1001^k after k steps,
// finite up to k = 102 (1001^102 = 1.1e306) and infinite from k = 103
// (1001^103 = 1.1e309 > 1.8e308). The run ends at the end of step 103, a
// step that sends no row (the print interval is 1000), whether the model's
// variables hold the state (named as the variable) or not (named as the
// state): the line, then the one that says why, and a fatal exit.
void Grows(GlobalSystem *, double *dy, double *y, double, int *) { dy[0] = 1000.0 * y[0]; }
void GrowsMirrored(GlobalSystem *s, double *dy, double *y, double t, int *flag) {
  Grows(s, dy, y, t, flag);
  s->variables[0] = y[0];
}
void GrowsUnseen(GlobalSystem *s, double *dy, double *y, double t, int *flag) {
  Grows(s, dy, y, t, flag);
  s->variables[0] = 1.0;
}

TEST(FixedStep, AStepThatLeavesAValueThatIsNotFiniteEndsTheRun) {
  const double firstInfinite = std::ceil(std::log(DBL_MAX) / std::log(1001.0));
  ASSERT_EQ(firstInfinite, 103.0);
  const struct {
    const char *what;
    TvkDerivativeFunction model;
    const char *line;
  } cases[] = {
      {"the variables hold the state", GrowsMirrored,
       "\nAt t=103 the variable (unnamed) (number 1 of the variable list) is inf, not a finite "
       "number.\n"},
      {"the variables do not hold the state", GrowsUnseen,
       "At t=103 the state of unknown 1 (of 1) is inf, not a finite number.\n\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    tvk::test::PrintCapture out;
    OdeTestModel m(1, Power<0>);
    m.Configure(1000.0, 1e-6, 200.0);
    m.CaptureOutputRecords();
    m.system->derivativeFunction = c.model;
    SetIsUsingFixedSolver(101);
    InitFixedStepIntegrate(m.system);
    m.system->states[0] = 1.0;
    try {
      FixedStepIntegrate(m.system, 1, 0.0, 200.0, 1000.0, m.system->states, m.system->explicitWork,
                         1, 1, 1.0);
      ADD_FAILURE() << "the run went on to 200 with " << m.system->states[0];
    } catch (const tvk::FatalExit &e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(out.text().find(std::string(c.line) +
                              "The run is stopped: the fixed step (1 s) may be too large for the "
                              "Adams-Bashforth method of order 1, whose values then grow without "
                              "bound. The rows before this time are kept, but the last of them may "
                              "already be far off"),
              std::string::npos)
        << out.text();
    EXPECT_EQ(m.rows.size(), 1u) << "the start row, and no print time reached";
    EXPECT_EQ(m.system->states[0], HUGE_VAL);
    EXPECT_EQ(FixedStepTimeReached(m.system), 102.0) << "the last step that ended in numbers";
  }
}

TEST(FixedStep, RefusesAStepThatCannotAdvance) {
  tvk::test::PrintCapture out;
  OdeTestModel m(1, Power<0>);
  m.Configure(1.0, 1e-6, 1.0);
  SetIsUsingFixedSolver(1);
  InitFixedStepIntegrate(m.system);
  for (double h : {0.0, -0.1, std::nan("")}) {
    try {
      FixedStepIntegrate(m.system, 1, 0.0, 1.0, 1.0, m.system->states, m.system->explicitWork, 1, 1,
                         h);
      ADD_FAILURE() << "no fatal exit for h = " << h;
    } catch (const tvk::FatalExit &e) {
      EXPECT_EQ(e.code, 1);
    }
  }
  EXPECT_NE(out.text().find("must be positive"), std::string::npos);
  try {
    FixedStepIntegrate(m.system, 1, 0.0, 1.0, 1.0, m.system->states, m.system->explicitWork, 1, 5,
                       0.1);
    ADD_FAILURE() << "no fatal exit for order 5";
  } catch (const tvk::FatalExit &e) {
    EXPECT_EQ(e.code, 1);
  }
}

}  // namespace
