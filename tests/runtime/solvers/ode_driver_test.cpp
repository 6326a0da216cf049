// The ODE driver: results rows at print times (in memory and in the binary
// results file), requests, run statistics, the interrupt flag, the residual
// adapters and the stabilizing run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <fstream>
#include <limits>
#include <vector>

#include "tests/runtime/solvers/ode_problems.h"
#include "tests/runtime/solvers/ode_test_model.h"
#include "runtime/solvers/ode_driver.h"
#include "runtime/solvers/ode_solver.h"

namespace {

using tvk::test::OdeTestModel;

const double kEps = std::numeric_limits<double>::epsilon();

void Decay(double, const double *y, double *dy) { dy[0] = -y[0]; }

TEST(OdeDriver, RowsAtTheStartAndAtEveryPrintTime) {
  OdeTestModel m(1, Decay);
  m.Configure(0.1, 1e-8, 1.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  // The start row, and the next output time at the recorded interval.
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(m.rows[0].t, 0.0);
  EXPECT_EQ(m.rows[0].y[0], 1.0);
  EXPECT_EQ(GetTout(m.system), 0.1 * (1.0 + 10.0 * kEps));
  ASSERT_EQ(m.Run(1.0), 1);
  ASSERT_EQ(m.rows.size(), 11u);
  const double interval = 0.1 * (1.0 + 10.0 * kEps);
  for (size_t k = 1; k < m.rows.size(); ++k) {
    // Multiples of the recorded interval; the last one is clamped to the
    // final time.
    const double t = k < 10 ? k * interval : 1.0;
    EXPECT_NEAR(m.rows[k].t, t, 1e-15);
    EXPECT_NEAR(m.rows[k].y[0], std::exp(-m.rows[k].t), 1e-7);
  }
  EXPECT_EQ(m.rows.back().t, 1.0);
  EXPECT_NEAR(m.states()[0], std::exp(-1.0), 1e-7);
}

// Runs from starts after 0, large and negative, with a timed event at the
// final time (the explicit template reports each output request's time so):
// one row at the start (it came twice from any start after 0), one per print
// time, the last exactly at the final time (lost from negative starts; twice
// from 1e6 over two roundings), all on the solution. From 0, spans of a few
// roundings (4.9e-324 s each there) and spans below 1e-154 s have their two
// rows too (the first step underflowed to 0, and the run stopped on a value
// that was not a number); 1e-150 s ran before.
TEST(OdeDriver, OneRowPerOutputTimeFromAnyStart) {
  struct Case {
    double t0, tFinal, interval;
    size_t rows;
  };
  const double ulp1e6 = std::nextafter(1e6, 2e6) - 1e6;
  const double tiny = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {0.0, 0.5, 0.1, 6},         {1e-9, 0.5 + 1e-9, 0.1, 6},      {7.0, 7.5, 0.1, 6},
      {1e6, 1e6 + 0.5, 0.1, 6},   {1e6, 1e6 + 2 * ulp1e6, 0.1, 2}, {-1.0, -0.9999895, 1e-6, 12},
      {-2.0, -1.9999, 1e-6, 101}, {-0.35, 0.15, 0.07, 9},          {-1.0, -0.99785, 1e-4, 23},
      {0.0, tiny, 0.1, 2},        {0.0, 3 * tiny, 0.01, 2},        {0.0, 1e-300, 0.01, 2},
      {0.0, 1e-200, 0.01, 2},     {0.0, 1e-160, 0.01, 2},          {0.0, 1e-150, 0.01, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.t0 << " to " << c.tFinal);
    OdeTestModel m(1, Decay);
    double eventTime = c.tFinal;
    m.submodels.push_back([&](double, const double *, double *, int *) { distim_(&eventTime); });
    m.Configure(c.interval, 1e-9, c.tFinal);
    ASSERT_EQ(m.Init(c.t0, {1.0}), 1);
    ASSERT_EQ(m.Run(c.tFinal), 1);
    ASSERT_EQ(m.rows.size(), c.rows);
    EXPECT_EQ(m.rows.front().t, c.t0);
    EXPECT_EQ(m.rows.back().t, c.tFinal);
    for (size_t k = 1; k < m.rows.size(); ++k) {
      EXPECT_GT(m.rows[k].t, m.rows[k - 1].t) << k;
      if (k + 1 < m.rows.size())
        EXPECT_NEAR(m.rows[k].t, c.t0 + k * c.interval,
                    1e-9 * c.interval + 64 * kEps * std::fabs(c.t0))
            << k;
      EXPECT_NEAR(m.rows[k].y[0], std::exp(-(m.rows[k].t - c.t0)), 1e-7) << k;
    }
  }
}

// A request that ends before the next print time ends at its end: the
// states are those of the end, no step goes past it and no row is written
// there; the next request goes on from it to the print time.
TEST(OdeDriver, RequestEndingBeforeTheNextPrintTimeEndsAtItsEnd) {
  OdeTestModel m(1, Decay);
  m.Configure(1.0, 1e-8, 10.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  ASSERT_EQ(IntegrateStep(m.system, 0.0, 0.5), 1);
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_NEAR(m.states()[0], std::exp(-0.5), 1e-7);
  EXPECT_LE(tvk::ode::STODA.tn, 0.5 + 1e-15) << "a step went past the end";
  ASSERT_EQ(IntegrateStep(m.system, 0.5, 1.0), 1);
  ASSERT_EQ(m.rows.size(), 2u);
  EXPECT_NEAR(m.rows[1].t, 1.0, 1e-14);
  EXPECT_NEAR(m.states()[0], std::exp(-1.0), 1e-7);
  // A request that asks for nothing more returns at once.
  const int steps = m.work()->solverSteps;
  EXPECT_EQ(IntegrateStep(m.system, 2.0, 2.0), 1);
  EXPECT_EQ(m.work()->solverSteps, steps);
  EXPECT_EQ(m.rows.size(), 2u);
}

TEST(OdeDriver, StatisticsOfARunWithoutEvents) {
  OdeTestModel m(3, tvk::test::LinearStiff);
  m.Configure(0.5, 1e-8, 5.0);
  ASSERT_EQ(m.Init(0.0, {1.0, 1.0, 1.0}), 1);
  EXPECT_EQ(m.system->runStats->discontinuities, 0);
  ASSERT_EQ(m.Run(5.0), 1);
  const RunStatsStruct *st = m.system->runStats;
  // The start of the one request is the only discontinuity processed.
  EXPECT_EQ(st->discontinuities, 1);
  int64_t adams = 0, bdf = 0;
  for (int64_t c : st->adamsSteps) adams += c;
  for (int64_t c : st->bdfSteps) bdf += c;
  EXPECT_GT(adams, 0);  // the stiff component decays on Adams first
  EXPECT_GT(bdf, 0);    // then the solver switches to BDF
  EXPECT_GT(st->jacobianEvaluations, 0);
  EXPECT_EQ(adams + bdf, m.work()->solverSteps);
  EXPECT_GT(st->maxStepUsed, st->minStepUsed);
  EXPECT_GT(st->minStepUsed, 0.0);
  EXPECT_EQ(tvk::ode::GetStatus().method, 2);
}

TEST(OdeDriver, InterruptEndsTheRequestAndTheNextOneContinues) {
  OdeTestModel m(1, Decay);
  m.Configure(0.1, 1e-8, 2.0);
  bool armed = true;
  m.submodels.push_back([&](double t, const double *, double *, int *) {
    if (armed && t > 0.55) m.system->interruptRequested = 1;
  });
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  EXPECT_EQ(IntegrateStep(m.system, 0.0, 2.0), 1);
  // Stopped after the step that saw the flag: short of the end, the states
  // on the solution at the reached time.
  ASSERT_FALSE(m.rows.empty());
  EXPECT_LT(m.rows.back().t, 1.0);
  const double reached = -std::log(m.states()[0]);
  EXPECT_GT(reached, 0.55);
  EXPECT_LT(reached, 1.0);
  // The host clears the flag; the next request starts afresh from there.
  armed = false;
  m.system->interruptRequested = 0;
  const size_t before = m.rows.size();
  EXPECT_EQ(IntegrateStep(m.system, reached, 2.0), 1);
  EXPECT_GT(m.rows.size(), before);
  EXPECT_EQ(m.rows.back().t, 2.0);
  EXPECT_NEAR(m.states()[0], std::exp(-2.0), 1e-6);
  EXPECT_EQ(m.system->runStats->discontinuities, 2);
}

// A stop that comes in a step across print times: the rows of the print
// times that step passed are written from its interpolation, as the run
// that goes on writes them, and no row at the step's own end (off the
// print grid, and with the print times it passed missing). Print intervals
// small against the steps (the step passes several) and larger; the stop
// at the first evaluation past each time. The rows are those of the run
// without the stop, bit for bit, up to the print times the last step
// passed; the print time after them lies beyond the step.
TEST(OdeDriver, AStopInAStepWritesTheRowsOfThePrintTimesItPassed) {
  struct Case {
    double interval, stopAfter;
  };
  for (const Case c : {Case{1e-3, 0.5531}, Case{1e-3, 0.2}, Case{0.1, 0.55}, Case{0.02, 1.37}}) {
    SCOPED_TRACE(::testing::Message() << c.interval << ", stop after " << c.stopAfter);
    std::vector<OdeTestModel::Row> whole;
    {
      OdeTestModel m(1, Decay);
      m.Configure(c.interval, 1e-8, 2.0);
      ASSERT_EQ(m.Init(0.0, {1.0}), 1);
      ASSERT_EQ(m.Run(2.0), 1);
      whole = m.rows;
    }
    OdeTestModel m(1, Decay);
    m.Configure(c.interval, 1e-8, 2.0);
    m.submodels.push_back([&](double t, const double *, double *, int *flag) {
      if (t > c.stopAfter && *flag == 1) m.system->interruptRequested = 1;
    });
    ASSERT_EQ(m.Init(0.0, {1.0}), 1);
    ASSERT_EQ(IntegrateStep(m.system, 0.0, 2.0), 1);
    const double reached = tvk::ode::STODA.tn;
    ASSERT_GT(reached, c.stopAfter);
    ASSERT_LT(m.rows.size(), whole.size());
    for (size_t k = 0; k < m.rows.size(); ++k) {
      ASSERT_EQ(m.rows[k].t, whole[k].t) << "row " << k;
      EXPECT_EQ(m.rows[k].y[0], whole[k].y[0]) << "row " << k;
      EXPECT_NEAR(m.rows[k].y[0], std::exp(-m.rows[k].t), 1e-7) << "row " << k;
    }
    EXPECT_LE(m.rows.back().t, reached);
    EXPECT_GT(whole[m.rows.size()].t, reached) << "a print time the last step passed has no row";
  }
}

// A timed event a rounding before the final time: the final row holds the
// state after the event (here a jump of the state the model makes when
// it takes the switch, 1 then 5). With the printout the restart's own row
// at the first time after the event comes first, with that state too; the
// row before the event holds the state before it. An event exactly at the
// final time keeps its rows at that time from the state before it (a row
// at an event's own time holds the state before it).
TEST(OdeDriver, TheFinalRowAfterAnEventARoundingBeforeItHoldsTheStateAfterIt) {
  struct Case {
    double event;
    int printout;
    std::vector<double> lastTimes, lastValues;
  };
  const double before = std::nextafter(1.0, 0.0);
  const Case cases[] = {
      {before, 0, {0.9, 1.0}, {1.0, 5.0}},
      {before, 1, {0.9, before, 1.0, 1.0}, {1.0, 1.0, 5.0, 5.0}},
      {std::nextafter(before, 0.0),
       1,
       {0.9, std::nextafter(before, 0.0), before, 1.0},
       {1.0, 1.0, 5.0, 5.0}},
      {1.0, 0, {0.9, 1.0}, {1.0, 1.0}},
      {1.0, 1, {0.9, 1.0, 1.0}, {1.0, 1.0, 1.0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::setprecision(17) << c.event << ", printout " << c.printout);
    OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 0.0; });
    double eventTime = c.event;
    m.submodels.push_back([&](double t, const double *, double *, int *flag) {
      distim_(&eventTime);
      if (*flag == 0 && t >= eventTime) m.variables()[0] = 5.0;
    });
    m.Configure(0.1, 1e-9, 1.0, 0.0, c.printout);
    ASSERT_EQ(m.Init(0.0, {1.0}), 1);
    ASSERT_EQ(m.Run(1.0), 1);
    const size_t n = c.lastTimes.size();
    ASSERT_GE(m.rows.size(), n);
    for (size_t k = 0; k < n; ++k) {
      const OdeTestModel::Row &row = m.rows[m.rows.size() - n + k];
      EXPECT_NEAR(row.t, c.lastTimes[k], k == 0 ? 1e-14 : 0.0) << k;
      EXPECT_EQ(row.y[0], c.lastValues[k]) << k;
    }
  }
}

TEST(OdeDriver, ResidualAdaptersPresentTheModelAsADae) {
  OdeTestModel m(2, tvk::test::Oscillator);
  m.Configure(1.0, 1e-6, 1.0);
  ASSERT_EQ(m.Init(0.0, {1.0, 0.5}), 1);
  ASSERT_NE(m.system->residualFunction, nullptr);
  ASSERT_NE(m.system->residualColumnFunction, nullptr);
  const double y[2] = {0.3, -0.2};
  const double yp[2] = {-0.2, -0.3};  // the model's own derivatives: residual 0
  double delta[2] = {9, 9};
  int flag = 1;
  m.system->residualFunction(m.system, 0.0, y, yp, delta, &flag);
  EXPECT_EQ(delta[0], 0.0);
  EXPECT_EQ(delta[1], 0.0);
  // A column at a perturbed state with zero derivatives recomputes only
  // what depends on that state: f1 = y2 does not depend on y1.
  m.dependency = {{false, true}, {true, false}};
  const double zero[2] = {0, 0};
  m.system->residualFunction(m.system, 0.0, y, zero, delta, &flag);
  double column[2] = {delta[0], delta[1]};
  const double yPerturbed[2] = {0.4, -0.2};
  m.system->residualColumnFunction(m.system, 0.0, yPerturbed, zero, column, 0);
  EXPECT_EQ(column[0], delta[0]);
  EXPECT_EQ(column[1], -0.4);
  // With non-zero derivatives the whole residual is recomputed, so that the
  // unchanged entries keep their residual: f - y'.
  double column2[2];
  m.system->residualFunction(m.system, 0.0, y, yp, column2, &flag);
  const double ypPerturbed[2] = {-0.1, -0.3};
  m.system->residualColumnFunction(m.system, 0.0, y, ypPerturbed, column2, 0);
  EXPECT_EQ(column2[0], -0.2 - (-0.1));
  EXPECT_EQ(column2[1], 0.0);
}

TEST(OdeDriver, OutputTimeAccessors) {
  EXPECT_EQ(GetTout(nullptr), 1e-30);
  OdeTestModel m(1, Decay);
  EXPECT_EQ(GetTout(m.system), 1e-30);  // no work area yet
  SetTout(m.system, 5.0);               // ignored
  SetFinalTimeInExplSolver(m.system, 5.0);
  SetAbsFinalTime_(m.system, 5.0);
  m.Configure(1.0, 1e-6, 3.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  SetTout(m.system, 0.25);
  EXPECT_EQ(GetTout(m.system), 0.25);
  SetFinalTimeInExplSolver(m.system, 2.0);
  EXPECT_EQ(m.work()->finalTime, 2.0);
  SetAbsFinalTime_(m.system, 7.0);
  EXPECT_EQ(m.work()->absFinalTime, 7.0);
  EXPECT_EQ(IntegrateEnd(m.system, 0.0, 0.0), 1);
  FreeExplicitSolverMember(m.system);
  EXPECT_EQ(m.system->solverMember, nullptr);
  FreeExplicitSolverMember(m.system);
}

TEST(OdeDriver, RowsReachTheBinaryResultsFile) {
  char pattern[] = "/tmp/tvk_ode_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  {
    OdeTestModel m(1, Decay);
    m.system->resultsRowHook = TVKResOutput;  // the kernel's own results row
    const std::string base = (dir / "decay_").string();
    ConstructFileNames(m.system, base.c_str(), nullptr);
    m.Configure(0.25, 1e-8, 2.0);
    double t0 = 0.0;
    TvkReadFile(m.system, &t0, m.system->states);
    ASSERT_EQ(m.Init(0.0, {1.0}), 1);
    ASSERT_EQ(m.Run(2.0), 1);
    CloseResultsFile(m.system);
  }
  std::vector<std::filesystem::path> files;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.path().string().find("results") != std::string::npos) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  int32_t header[2] = {};
  in.read(reinterpret_cast<char *>(header), sizeof header);
  ASSERT_EQ(header[0], 9);  // 0, 0.25, ..., 2
  ASSERT_EQ(header[1], 1);
  for (int k = 0; k < header[0]; ++k) {
    double record[2];
    in.read(reinterpret_cast<char *>(record), sizeof record);
    ASSERT_TRUE(in);
    EXPECT_NEAR(record[0], 0.25 * k, 1e-14);
    EXPECT_NEAR(record[1], std::exp(-record[0]), 1e-7);
  }
  std::filesystem::remove_all(dir);
}

TEST(OdeDriver, StabilizingRunStartsFromTheSteadyState) {
  // y1' = 2 - y1, y2' = y1 - 4 y2: the steady state is (2, 0.5).
  OdeTestModel m(2, [](double, const double *y, double *dy) {
    dy[0] = 2.0 - y[0];
    dy[1] = y[0] - 4.0 * y[1];
  });
  m.Configure(0.5, 1e-8, 2.0, 0.0, 0, 12);  // stabilizing and dynamic run
  ASSERT_EQ(m.Init(0.0, {0.0, 3.0}), 1);
  // No row before the search, one row at the start time after it.
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(m.rows[0].t, 0.0);
  EXPECT_NEAR(m.rows[0].y[0], 2.0, 1e-8);
  EXPECT_NEAR(m.rows[0].y[1], 0.5, 1e-8);
  EXPECT_EQ(isstabrun_(), 0);  // the stabilizing phase is over
  ASSERT_EQ(m.Run(2.0), 1);
  EXPECT_NEAR(m.states()[0], 2.0, 1e-8);
  EXPECT_NEAR(m.states()[1], 0.5, 1e-8);
}

// A stop during the stabilizing run: no row comes from the unfinished
// search (the start row, which the search's end writes). The model above
// from the same start; stops at several of its evaluations in the
// stabilizing run (the first before the search's own). Without a stop (a
// control) the start row is the steady state.
TEST(OdeDriver, AStopDuringTheStabilizingRunWritesNoRowFromIt) {
  for (int stopAt : {0, 1, 3, 8}) {
    SCOPED_TRACE(::testing::Message() << "stop at evaluation " << stopAt);
    OdeTestModel m(2, [](double, const double *y, double *dy) {
      dy[0] = 2.0 - y[0];
      dy[1] = y[0] - 4.0 * y[1];
    });
    int seen = 0;
    m.submodels.push_back([&](double, const double *, double *, int *) {
      if (stopAt > 0 && isstabrun_() && ++seen == stopAt) m.system->interruptRequested = 1;
    });
    m.Configure(0.5, 1e-8, 2.0, 0.0, 0, 12);  // stabilizing and dynamic run
    ASSERT_EQ(m.Init(0.0, {0.0, 3.0}), 1);
    if (stopAt > 0) {
      ASSERT_TRUE(m.system->interruptRequested) << "the stop did not come in the stabilizing run";
      EXPECT_TRUE(m.rows.empty()) << "a row at " << m.rows.front().t << ": " << m.rows.front().y[0]
                                  << ", " << m.rows.front().y[1];
      continue;
    }
    ASSERT_EQ(m.rows.size(), 1u);
    EXPECT_NEAR(m.rows[0].y[0], 2.0, 1e-8);
    EXPECT_NEAR(m.rows[0].y[1], 0.5, 1e-8);
  }
}

}  // namespace
