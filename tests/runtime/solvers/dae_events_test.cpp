// Discontinuities: location by bisection on the step's interpolant, the
// rows around a discontinuity, restarts and their limit, and the warning for
// a reported discontinuity that could not be located.
#include <cmath>
#include <limits>

#include "tests/runtime/solvers/dae_fixture.h"
#include "tests/runtime/solvers/unlocated_warnings.h"

namespace {
using namespace daetest;

double Ulp(double x) { return std::nextafter(x, 2 * x + 1) - x; }

// A ball moving at constant speed between walls at 0 and 1.  Its position is
// linear in time, which every BDF order and the interpolant reproduce
// exactly, so the impact times are known to rounding.  Detection (flag 2)
// reports 3 when the ball is beyond a wall and still moving outwards; the
// branches-free evaluation (flag 0) at the restart reflects the velocity.
Model WallBall() {
  Model m;
  m.nstates = m.n = 2;
  m.residual = [](double, const double *y, const double *yp, double *g, int *flag) {
    g[0] = y[1] - yp[0];
    g[1] = -yp[1];
    const bool outside = (y[0] > 1.0 && y[1] > 0) || (y[0] < 0.0 && y[1] < 0);
    if (*flag == 2 && outside) *flag = 3;
    if (*flag == 0 && outside) ChangeState(&GetGlobalSystem()->states[1], -y[1]);
  };
  return m;
}

TEST_F(DaeTest, WallImpactsAreLocatedToTheRoundingOfTheAnalyticTimes) {
  Model m = WallBall();
  RunOptions o;
  o.tFinal = 3.0;
  o.printInterval = 0.25;
  o.disconPrintout = 1;
  Setup(m, {0.3, 1.0}, o);
  ASSERT_EQ(Run(), 1);
  // Rows at the discontinuities: the last time before (still moving out)
  // and the first time after (reflected), both just around the impact.
  std::vector<std::pair<double, double>> impacts;  // (before, after)
  for (std::size_t k = 1; k < Rows().size(); ++k) {
    const Row &a = Rows()[k - 1], &b = Rows()[k];
    if (a.y[1] * b.y[1] < 0) impacts.push_back({a.t, b.t});
  }
  // The first impact is at 0.7; each later one follows from the state after
  // the previous restart (unit speed across the unit gap).  The switching
  // quantity is the position, of size 1: its rounding, 2 ulps of 1.0, is the
  // resolution of the impact time at unit speed.
  ASSERT_EQ(impacts.size(), 3u);
  const double resolution = 2 * Ulp(1.0);
  double expected = 0.7;
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(std::fabs(impacts[i].first - expected), resolution) << i;
    EXPECT_LE(std::fabs(impacts[i].second - expected), resolution) << i;
    EXPECT_EQ(impacts[i].second, std::nextafter(impacts[i].first, 10.0)) << i;
    // Restart row: position just beyond the wall, velocity reflected.
    const Row *after = nullptr;
    for (const Row &r : Rows())
      if (r.t == impacts[i].second && r.y[1] * (i % 2 == 0 ? -1 : 1) > 0) after = &r;
    ASSERT_NE(after, nullptr);
    const double wallAhead = after->y[1] < 0 ? 0.0 : 1.0;
    expected = after->t + std::fabs(wallAhead - after->y[0]);
  }
  // The print times stay on their grid and the position stays within walls
  // (to rounding) at every row.
  int onGrid = 0;
  for (const Row &r : Rows()) {
    EXPECT_GE(r.y[0], -1e-12);
    EXPECT_LE(r.y[0], 1.0 + 1e-12);
    const double k = r.t / (0.25 * (1 + 10 * std::numeric_limits<double>::epsilon()));
    if (std::fabs(k - std::round(k)) < 1e-9) ++onGrid;
  }
  EXPECT_EQ(onGrid, 13);  // 0, 0.25, ..., 3
  EXPECT_EQ(system_->runStats->discontinuities, 3);
}

// The ball stopped in the step that passes the wall at 0.7 s (print
// interval 1 ms, no maximum step: at constant speed the steps grow to pass
// many print times). The step lands on the impact, after print times it
// passed: their rows are written, those of the run without the stop bit for
// bit, and none from the impact on (neither the printout's nor a print
// time's after it: they come with the restart). The request ends at the
// last of them, with that row's state; the next one meets the impact,
// restarts there and writes the rest of that run's rows, bit for bit.
TEST_F(DaeTest, AStopInAStepThatLandsOnADiscontinuityWritesTheRowsBeforeIt) {
  for (int printout : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "printout " << printout);
    RunOptions o;
    o.tFinal = 1.5;
    o.printInterval = 1e-3;
    o.disconPrintout = printout;
    Model whole = WallBall();
    Rows().clear();
    Setup(whole, {0.3, 1.0}, o);
    tvk::dae::ResetSolverState();
    ASSERT_EQ(Run(), 1);
    const std::vector<Row> wholeRows = Rows();

    Model m = WallBall();
    bool armed = false;
    m.residual = [this, &armed, ball = m.residual](double t, const double *y, const double *yp,
                                                   double *g, int *flag) {
      if (armed && t > 0.7 && *flag == 1 && !isconstartrun_()) system_->interruptRequested = 1;
      ball(t, y, yp, g, flag);
    };
    Rows().clear();
    Setup(m, {0.3, 1.0}, o);
    tvk::dae::ResetSolverState();
    Init();
    armed = true;
    ASSERT_EQ(Step(1.5), 1);
    armed = false;
    ASSERT_TRUE(system_->interruptRequested);
    const std::vector<Row> rows = Rows();
    ASSERT_LT(rows.size(), wholeRows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].t, wholeRows[k].t) << "row " << k;
      ASSERT_EQ(rows[k].y, wholeRows[k].y) << "row " << k;
    }
    // Every print time before the impact has its row, none after it.
    EXPECT_GT(rows.back().t, 0.698);
    EXPECT_LT(rows.back().t, 0.7);
    EXPECT_GE(wholeRows[rows.size()].t, 0.7 - 2 * Ulp(1.0));
    EXPECT_EQ(system_->runStats->discontinuities, 0);
    const double reached = tvk::dae::TimeReached(system_);
    EXPECT_EQ(reached, rows.back().t);
    EXPECT_EQ(Y(0), rows.back().y[0]);
    EXPECT_EQ(Y(1), rows.back().y[1]);

    system_->interruptRequested = 0;
    system_->time = reached;
    ASSERT_EQ(Step(1.5, 0), 1);
    ASSERT_EQ(Rows().size(), wholeRows.size());
    for (std::size_t k = rows.size(); k < wholeRows.size(); ++k) {
      ASSERT_EQ(Rows()[k].t, wholeRows[k].t) << "row " << k;
      ASSERT_EQ(Rows()[k].y, wholeRows[k].y) << "row " << k;
    }
    EXPECT_EQ(system_->runStats->discontinuities, 1);
  }
}

TEST_F(DaeTest, WithoutDiscontinuityPrintoutOnlyPrintRowsAppear) {
  Model m = WallBall();
  RunOptions o;
  o.tFinal = 3.0;
  o.printInterval = 0.25;
  Setup(m, {0.3, 1.0}, o);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(Rows().size(), 13u);
  // Position at the print times: a triangle wave.
  for (const Row &r : Rows()) {
    double x = std::fmod(0.3 + r.t, 2.0);
    if (x > 1.0) x = 2.0 - x;
    EXPECT_NEAR(r.y[0], x, 1e-9) << r.t;
  }
}

TEST_F(DaeTest, DiscontinuityJustBeforeAPrintTimeTakesItsRow) {
  // Impact at 0.7 - 1e-8, within 1e-6 of a print interval before the print
  // time 0.7: the row after the impact replaces the row at 0.7.
  Model m = WallBall();
  RunOptions o;
  o.tFinal = 1.0;
  o.printInterval = 0.1;
  Setup(m, {0.3 + 1e-8, 1.0}, o);
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(Rows().size(), 11u);
  EXPECT_NEAR(Rows()[7].t, 0.7 - 1e-8, 1e-15);
  EXPECT_LT(Rows()[7].y[1], 0.0);  // already reflected
  EXPECT_NEAR(Rows()[8].t, 0.8, 1e-14);
}

// A model whose every detection reports a discontinuity that nothing
// resolves.
Model Chattering() {
  Model m;
  m.nstates = m.n = 1;
  m.residual = [](double, const double *y, const double *yp, double *g, int *flag) {
    g[0] = -y[0] - yp[0];
    if (*flag == 2) *flag = 3;
  };
  return m;
}

// y' = -y with a switch at every multiple of 0.05 s (a branch that the
// branches-free evaluation moves on): discontinuities a few steps apart.
Model Gridded() {
  Model m;
  m.nstates = m.n = 1;
  static double branch = 0;
  branch = 0;
  m.residual = [](double t, const double *y, const double *yp, double *g, int *flag) {
    g[0] = -y[0] - yp[0];
    const double cell = std::floor(t / 0.05);
    if (*flag == 0) branch = cell;
    if (*flag == 2 && cell > branch) *flag = 3;
  };
  return m;
}

TEST_F(DaeTest, TwentyConsecutiveRestartsEndTheRun) {
  Model m = Chattering();
  RunOptions o;
  o.tFinal = 1.0;
  Setup(m, {1.0}, o);
  Init();
  TVK_EXPECT_EXIT_CODE(Step(1.0), 1);
  EXPECT_NE(Err().find("\n\nThere have been 20 consecutive restarts.\n"), std::string::npos)
      << Err();
}

TEST_F(DaeTest, RestartsFurtherApartDoNotCount) {
  // Twenty discontinuities, none on the second step after the previous one.
  Model m = Gridded();
  RunOptions o;
  o.tFinal = 1.0;
  o.tolerance = 1e-7;
  Setup(m, {1.0}, o);
  Init();
  EXPECT_EQ(Step(1.0), 1);
  EXPECT_GE(system_->runStats->discontinuities, 19);
  EXPECT_NEAR(Y(0), std::exp(-1.0), 1e-5);
}
// y' = 1 with two switches of y, at 0.5 (SWITCHA) and at 0.5 + gap
// (SWITCHB): each submodel takes its side while the branches are free and
// asks for location while it is locked.
Model TwoSwitches(double gap) {
  static double at[2];
  static bool above[2];
  at[0] = 0.5;
  at[1] = 0.5 + gap;
  above[0] = above[1] = false;
  Model m;
  m.nstates = m.n = 1;
  m.residual = [](double t, const double *y, const double *yp, double *g, int *flag) {
    g[0] = 1.0 - yp[0];
    Evaluation e(t, *flag);
    for (int k = 0; k < 2; ++k)
      e.Call(k == 0 ? "SWITCHA" : "SWITCHB", [&](int old) {
        const bool side = y[0] >= at[k];
        int locate = side != above[k];
        if (old == 0) above[k] = side;
        disloc_(&locate);
      });
    *flag = e.Result();
  };
  return m;
}

TEST_F(DaeTest, SwitchInsideTheUncheckedFirstStepAfterARestartIsSaid) {
  // The first step after the restart at 0.5 is not checked for
  // discontinuities. A switch 1e-3 later falls in a checked step and is
  // located; one 1e-8 later falls in that first step (some 7e-7 long at this
  // tolerance): the next check reports it, no probe of that step gets
  // behind it, and the warning brackets it between the restart and the
  // step's start.
  struct Case {
    double gap;
    bool located;
  };
  for (const Case &c : {Case{1e-3, true}, Case{1e-8, false}}) {
    SCOPED_TRACE(c.gap);
    CapturedText() = {};
    Rows().clear();
    Model m = TwoSwitches(c.gap);
    RunOptions o;
    o.tFinal = 1.0;
    o.disconPrintout = 1;
    Setup(m, {0.0}, o);
    ASSERT_EQ(Run(), 1);
    EXPECT_NEAR(Y(0), 1.0, 1e-12);
    EXPECT_EQ(system_->runStats->discontinuities, 2);
    const auto warnings = tvk::test::UnlocatedWarnings(Err());
    const double second = 0.5 + c.gap;
    if (c.located) {
      EXPECT_TRUE(warnings.empty()) << Err();
      bool rowAtSwitch = false;
      for (const Row &r : Rows()) rowAtSwitch |= std::fabs(r.t - second) <= 4 * Ulp(second);
      EXPECT_TRUE(rowAtSwitch);
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << Err();
    EXPECT_NEAR(warnings[0].cleared, 0.5, 4 * Ulp(0.5));
    EXPECT_GT(warnings[0].start, second);
    EXPECT_LT(warnings[0].start, 0.5 + 1e-5);
    EXPECT_NE(Err().find("The last discontinuity message: SWITCHB instance 1 discontinuity at "),
              std::string::npos)
        << Err();
  }
}

TEST_F(DaeTest, DiscontinuitiesBroughtUpBySamplesAreSaidAtEachLanding) {
  // y' = 1; SAMPLER takes a sample every 0.35 without announcing a
  // discontinuity, and COUNTER switches on the number of samples taken: the
  // detection after each sample finds it switched, too late to locate it in
  // that step. The first time prints the late-discontinuity warning (once);
  // every one of them is said where it is landed on.
  static std::vector<double> samples;
  static double next;
  static int stored;
  samples.clear();
  next = 0.35;
  stored = 0;
  Model m;
  m.nstates = m.n = 1;
  m.residual = [](double t, const double *, const double *yp, double *g, int *flag) {
    g[0] = 1.0 - yp[0];
    Evaluation e(t, *flag);
    e.Call("SAMPLER", [&](int) {
      if (!GetGlobalSystem()->firstCall && tvksample_(&next) && t == next) {
        samples.push_back(t);
        next += 0.35;
      }
    });
    e.Call("COUNTER", [&](int) {
      int taken = static_cast<int>(samples.size());
      disimp_(&taken, &stored);
    });
    GetGlobalSystem()->firstCall = 0;
    *flag = e.Result();
  };
  RunOptions o;
  o.tFinal = 2.0;
  Setup(m, {0.0}, o);
  ASSERT_EQ(Run(), 1);
  EXPECT_NEAR(Y(0), 2.0, 1e-12);
  ASSERT_EQ(samples.size(), 5u);  // 0.35 to 1.75
  size_t late = 0;
  for (size_t at = Err().find("Be careful!"); at != std::string::npos;
       at = Err().find("Be careful!", at + 1))
    ++late;
  EXPECT_EQ(late, 1u);
  tvk::test::ExpectLateSamplesSaid(Err(), samples);
}
}  // namespace

namespace {

// y' = -y + z with z = g y, the gain g 0.5 up to a switch and 3 after it;
// the branches-free evaluation that takes the switch also moves y up by
// half (a jump that the restart's consistent-start search must follow
// with z). Every row of a consistent state has z = g(t) y, g taken as at
// the row (before the switch at the row of the last time before it).
struct SwitchedGain {
  static inline double switchTime = 0.0;
  static inline bool taken = false;
  // A stop raised at the k-th evaluation of a consistent-start search after
  // the switch (0: none).
  static inline int stopAt = 0, seen = 0;
  static inline GlobalSystem *system = nullptr;
  static Model Make(double at) {
    switchTime = at;
    taken = false;
    seen = 0;
    Model m;
    m.nstates = 1;
    m.n = 2;
    m.isConstraint = {0, 1};
    m.residual = [](double t, const double *y, const double *yp, double *g, int *flag) {
      if (*flag == 0 && !taken && t >= switchTime) {
        taken = true;
        ChangeState(&GetGlobalSystem()->states[0], 1.5 * y[0]);
      }
      const double gain = taken ? 3.0 : 0.5;
      g[0] = -y[0] + y[1] - yp[0];
      g[1] = y[1] - gain * y[0];
      if (*flag == 2 && !taken && t >= switchTime) *flag = 3;
      if (stopAt > 0 && taken && isconstartrun_() && ++seen == stopAt)
        system->interruptRequested = 1;
    };
    return m;
  }
};

// A stop during the consistent-start search of a restart after a
// discontinuity: no row comes from the unfinished search (the restart row
// of the printout, the row of a print time just after the discontinuity).
// The run ends at its last row, which, like every other, is that of the
// run without the stop, bit for bit, and a consistent state. Stops at
// several evaluations of the search (before its first pseudo-step and
// inside it); the switch between print times with the printout, and just
// before a print time without it.
TEST_F(DaeTest, AStopDuringARestartSearchWritesNoRowFromIt) {
  struct Case {
    double switchTime;
    int printout;
  };
  for (const Case c : {Case{0.45, 1}, Case{0.5 - 1e-9, 0}, Case{0.5 - 1e-9, 1}}) {
    for (int stopAt : {2, 4, 8, 20}) {
      SCOPED_TRACE(::testing::Message() << "switch at " << c.switchTime << ", printout "
                                        << c.printout << ", stop at evaluation " << stopAt);
      RunOptions o;
      o.tFinal = 1.0;
      o.tolerance = 1e-8;
      o.disconPrintout = c.printout;
      SwitchedGain::stopAt = 0;
      Model whole = SwitchedGain::Make(c.switchTime);
      Rows().clear();
      Setup(whole, {1.0, 0.5}, o);
      tvk::dae::ResetSolverState();
      ASSERT_EQ(Run(), 1);
      const std::vector<Row> wholeRows = Rows();

      Model m = SwitchedGain::Make(c.switchTime);
      Rows().clear();
      Setup(m, {1.0, 0.5}, o);
      tvk::dae::ResetSolverState();
      SwitchedGain::system = system_;
      SwitchedGain::stopAt = stopAt;
      ASSERT_EQ(Run(), 1);
      SwitchedGain::stopAt = 0;
      ASSERT_TRUE(system_->interruptRequested) << "the stop did not come in the search";
      ASSERT_FALSE(Rows().empty());
      ASSERT_LT(Rows().size(), wholeRows.size());
      for (std::size_t k = 0; k < Rows().size(); ++k) {
        const Row &r = Rows()[k];
        EXPECT_EQ(r.t, wholeRows[k].t) << k;
        EXPECT_EQ(r.y, wholeRows[k].y) << k;
        const double gain = r.t < c.switchTime ? 0.5 : 3.0;
        EXPECT_NEAR(r.y[1], gain * r.y[0], 1e-6) << "row " << k << " at " << r.t;
      }
      EXPECT_LT(Rows().back().t, c.switchTime) << "a row after the switch";
    }
  }
}

}  // namespace

namespace {

// A stop raised at the k-th model evaluation of the search at the start
// (the consistent-start search of a dynamic run, or the stabilizing run);
// 0: none.
struct StartStop {
  static inline int at = 0, seen = 0;
  static inline GlobalSystem *system = nullptr;
};

// A stop during the search at the start of the run: no row comes from the
// unfinished search (the start row, which the search's end writes). The
// same model as above (its switch out of reach) from start values that are
// not consistent (z = 3 where 0.5 y = 0.5): the consistent start keeps y and
// finds z = 0.5 y; the stabilizing run finds the steady state 0. Stops at
// several evaluations of the search; without a stop (a control) the start
// row is that state.
TEST_F(DaeTest, AStopDuringTheStartSearchWritesNoRowFromIt) {
  for (int stabilizing : {0, 1}) {
    for (int stopAt : {0, 1, 3, 6}) {
      SCOPED_TRACE(::testing::Message() << (stabilizing ? "stabilizing run" : "consistent start")
                                        << ", stop at evaluation " << stopAt);
      Model m = SwitchedGain::Make(10.0);
      SwitchedGain::stopAt = 0;
      const auto residual = m.residual;
      m.residual = [residual](double t, const double *y, const double *yp, double *g, int *flag) {
        residual(t, y, yp, g, flag);
        if (StartStop::at > 0 && staborcs_() && ++StartStop::seen == StartStop::at)
          StartStop::system->interruptRequested = 1;
      };
      RunOptions o;
      o.tFinal = 1.0;
      o.tolerance = 1e-8;
      o.stabilizing = stabilizing;
      Rows().clear();
      Setup(m, {1.0, 3.0}, o);
      tvk::dae::ResetModuleState();
      tvk::dae::ResetConsistentStartState();
      tvk::dae::ResetSolverState();
      StartStop::system = system_;
      StartStop::seen = 0;
      StartStop::at = stopAt;
      ASSERT_EQ(Init(), 1);
      StartStop::at = 0;
      if (stopAt > 0) {
        ASSERT_TRUE(system_->interruptRequested) << "the stop did not come in the search";
        EXPECT_TRUE(Rows().empty()) << "a row at " << Rows().front().t << ": "
                                    << Rows().front().y[0] << ", " << Rows().front().y[1];
        continue;
      }
      ASSERT_EQ(Rows().size(), 1u);
      const Row &r = Rows().front();
      EXPECT_EQ(r.t, 0.0);
      if (stabilizing) {
        EXPECT_NEAR(r.y[0], 0.0, 1e-6);
        EXPECT_NEAR(r.y[1], 0.0, 1e-6);
      } else {
        EXPECT_EQ(r.y[0], 1.0);
        EXPECT_NEAR(r.y[1], 0.5, 1e-8);
      }
    }
  }
}

}  // namespace
