// Runs that cannot go on end instead of looping for ever: the drivers'
// guard against solver calls that leave the time where it was, a square
// wave whose switching time never moves (both drivers get past it in a
// bounded number of evaluations), and a derivative that blows up in finite
// time (y' = y*y, y(0) = 1, whose exact solution 1/(1 - t) has its pole at
// t = 1), which ends the run with a message naming a time at the pole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/runtime/solvers/dae_fixture.h"
#include "tests/runtime/solvers/ode_test_model.h"
#include "runtime/solvers/ode_driver.h"
#include "runtime/solvers/progress_guard.h"

namespace {

using tvk::test::OdeTestModel;

// Time of the message "At t=<time>", or NaN without one.
double MessageTime(const std::string &text) {
  const size_t at = text.find("At t=");
  return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + 5, nullptr);
}

// One integration request from 0 to tEnd: 1 when it got there, 0 when it
// ended the run (a fatal exit counts as 0 when its code is 1).
int RunToTheEnd(OdeTestModel &m, double tEnd) {
  try {
    return IntegrateStep(m.system, 0.0, tEnd);
  } catch (const tvk::FatalExit &e) {
    return e.code == 1 ? 0 : -1;
  }
}

// The switching of a square wave at 0.2 s whose next switching time is the
// same time again (its half period is below the resolution of the time), in
// the calling order of generated code.
daetest::Model StuckSquareWave() {
  daetest::Model m;
  m.nstates = m.n = 1;
  static double next = 0.2;
  next = 0.2;
  static int level = 0;
  level = 0;
  m.residual = [](double t, const double *, const double *yp, double *g, int *flag) {
    daetest::Evaluation e(t, *flag);
    e.Call("SQW00", [&](int old) {
      if (old == 0 && t >= next) {
        next += 1e-300;  // does not move
        level = 1 - level;
      }
      if (t >= next) distim_(&next);
    });
    g[0] = level - yp[0];
    *flag = e.Result();
  };
  return m;
}

class NoProgressDae : public daetest::DaeTest {};

// The implicit driver takes the square wave whose switching time never
// moves to the end of the run in a bounded number of evaluations.
TEST_F(NoProgressDae, ASwitchThatNeverMovesDoesNotHoldTheRun) {
  daetest::Model m = StuckSquareWave();
  daetest::RunOptions o;
  o.tFinal = 1.0;
  Setup(m, {0.0}, o);
  Init();
  EXPECT_EQ(Step(1.0), 1) << Err();
  EXPECT_LT(m.evaluations, 100000);
}

// The drivers' guard: solver calls that leave the time where it was are
// taken up to the limit; the call that reaches it stops the run with the
// time and what was repeated; a call that moves the time starts the count
// again.
TEST(NoProgress, GuardStopsTheRunAfterTheLimitOfCallsAtOneTime) {
  tvk::test::PrintCapture text;
  tvk::solvers::ProgressGuard guard(0.0);
  for (double t : {0.1, 0.2, 0.2000000000000001}) EXPECT_TRUE(guard.Check(t, "no step taken"));
  const int limit = tvk::solvers::ProgressGuard::kMaxCallsWithoutProgress;
  for (int k = 1; k < limit; ++k)
    ASSERT_TRUE(guard.Check(0.2000000000000001, "no step taken")) << k;
  EXPECT_TRUE(guard.Check(0.3, "no step taken"));  // moved: the count starts again
  for (int k = 1; k < limit; ++k)
    ASSERT_TRUE(guard.Check(0.3, "a discontinuity at this time again")) << k;
  EXPECT_EQ(text.text(), "");
  EXPECT_FALSE(guard.Check(0.3, "a discontinuity at this time again"));
  EXPECT_EQ(
      text.text(),
      "\nAt t=0.29999999999999999 the integration makes no progress: 200 solver calls in a row "
      "ended at this "
      "time (a discontinuity at this time again).\nThe run is stopped; check the parameters of the "
      "submodels.\n\n");
  EXPECT_EQ(MessageTime(text.text()), 0.3);
}

// The explicit driver takes the same square wave to the end of the run:
// a switching time reported again at the time of a restart is not a new
// discontinuity there.
TEST(NoProgress, ExplicitDriverPassesASwitchThatNeverMoves) {
  tvk::test::PrintCapture text;
  OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 1.0; });
  double next = 0.2;
  m.submodels.push_back([&next](double t, const double *, double *, int *flag) {
    if (*flag == 0 && t >= next) next += 1e-300;
    if (t >= next) distim_(&next);
  });
  m.Configure(0.1, 1e-8, 1.0);
  ASSERT_EQ(m.Init(0.0, {0.0}), 1);
  EXPECT_EQ(RunToTheEnd(m, 1.0), 1) << text.text();
  EXPECT_NEAR(m.states()[0], 1.0, 1e-9);
  EXPECT_LT(m.evaluations, 100000);
}

TEST(NoProgress, DerivativeThatBlowsUpEndsTheRunAtItsPole) {
  tvk::test::PrintCapture text;
  OdeTestModel m(1, [](double, const double *y, double *dy) { dy[0] = y[0] * y[0]; });
  m.Configure(0.1, 1e-8, 2.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  EXPECT_EQ(RunToTheEnd(m, 2.0), 0) << text.text();
  // Every row before the pole holds the exact solution; the run ends close
  // to the pole, where y is beyond any tolerance.
  for (const OdeTestModel::Row &row : m.rows) {
    ASSERT_LT(row.t, 1.0);
    EXPECT_NEAR(row.y[0], 1.0 / (1.0 - row.t), 1e-5 / (1.0 - row.t) / (1.0 - row.t));
  }
  EXPECT_EQ(m.rows.size(), 10u);  // 0, 0.1, ..., 0.9
  const double at = MessageTime(text.text());
  EXPECT_GT(at, 0.99) << text.text();
  EXPECT_LE(at, 1.0) << text.text();
  EXPECT_LT(m.evaluations, 100000);
}

}  // namespace
