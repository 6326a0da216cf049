// Run statistics, their printout, the heartbeat tuning and the CPU timer.
#include <time.h>

#include <cmath>
#include <string>
#include <thread>

#include "tests/runtime/kernel/services_fixture.h"

namespace {
using tvktest::KernelTest;

// Gives each test a record of 3 states, 5 variables and 3 unknowns with freshly cleared
// statistics. Tests write counters through stats_ and read them back through the kernel's getters
// or its printout.
class RunStatsTest : public tvktest::SystemTest<3, 5, 3> {
 protected:
  void SetUp() override {
    // Must come first: the base creates system_, which the lines below use.
    SystemTest::SetUp();
    ConstructFileNames(system_, Path("model_").c_str(), nullptr);
    ClearStatsVars(system_);
    stats_ = system_->runStats;
  }
  void TearDown() override {
    // The clock is set without a system argument, so it is not part of the record made per test.
    // Without this reset a later test could still read FakeClock.
    tvk::SetHeartbeatClock(nullptr);
    KernelTest::TearDown();
  }
  // Points into system_'s record, so it is valid only while that system exists and is not freed
  // here.
  RunStatsStruct *stats_ = nullptr;
};

const char *kHead = "\n\n----------------------- Run statistics -----------------------\n";
const char *kFoot = "\n\n--------------------------------------------------------------\n";

// The -1 in adamsSteps[0] drops the whole Adams section and must stay out of the sums: 10 + 20 + 5
// + 0 + 1 gives 36, not 35. Order 4, with no steps, gets no line of its own.
TEST_F(RunStatsTest, PrintoutOfADaeRun) {
  // One name per line in state order; the printout puts each under the step-control line of its
  // state.
  WriteFile("model_.state", "Mass position\nMass velocity\nPressure\n");
  stats_->functionEvaluations = 1234;
  stats_->jacobianEvaluations = 56;
  stats_->adamsSteps[0] = -1;  // a solver without Adams steps
  const int64_t bdf[5] = {10, 20, 5, 0, 1};
  for (int k = 0; k < 5; ++k) stats_->bdfSteps[k] = bdf[k];
  stats_->maxStepUsed = 0.5;
  stats_->minStepUsed = 1e-6;
  stats_->discontinuities = 3;
  // Index 1 stays at zero on purpose: once the table is printed, a state that never controlled the
  // step is still listed, with 0 times.
  system_->stepControlCounts[0] = 1;
  system_->stepControlCounts[2] = 4;
  WriteRunStats(system_);
  EXPECT_EQ(Out(), std::string(kHead) +
                       "\nNumber of function evaluations  1234\n"
                       "Number of Jacobian evaluations  56\n\n"
                       "Number of BDF steps order 1   10\n"
                       "Number of BDF steps order 2   20\n"
                       "Number of BDF steps order 3   5\n"
                       "Number of BDF steps order 5   1\n"
                       "Total number of BDF steps is  36\n\n"
                       "Total number of successful steps   36\n"
                       "Maximum integration step used      0.5\n"
                       "Minimum integration step used      1e-06\n"
                       "Discontinuities processed          3\n"
                       "\n"
                       "State  1 controlled step     1 times\n"
                       "    Mass position\n"
                       "State  2 controlled step     0 times\n"
                       "    Mass velocity\n"
                       "State  3 controlled step     4 times\n"
                       "    Pressure\n" +
                       kFoot);
  EXPECT_EQ(GetNumSteps(system_), 36);
  double adams[12];
  GetAdams(system_, adams);
  // The -1 marker is not passed on: GetAdams reports it as 0.
  for (double a : adams) EXPECT_EQ(a, 0.0);
}

TEST_F(RunStatsTest, PrintoutOfAnOdeRun) {
  stats_->functionEvaluations = 99;
  stats_->jacobianEvaluations = 3;
  stats_->adamsSteps[0] = 5;
  stats_->adamsSteps[1] = 7;
  WriteRunStats(system_);
  // No step was recorded (the extremes keep their start values): no step
  // lines and no step-control table.
  EXPECT_EQ(Out(), std::string(kHead) +
                       "\nNumber of function evaluations  99\n"
                       "Number of Jacobian evaluations  3\n\n"
                       "Number of Adams steps order 1  5\n"
                       "Number of Adams steps order 2  7\n"
                       "Total number of Adams steps is 12\n\n"
                       "Total number of BDF steps is  0\n\n"
                       "Total number of successful steps   12\n"
                       "Discontinuities processed          0\n" +
                       kFoot);
  double adams[12], bdf[5];
  GetAdams(system_, adams);
  GetBDF(system_, bdf);
  EXPECT_EQ(adams[0], 5.0);
  EXPECT_EQ(adams[1], 7.0);
  EXPECT_EQ(bdf[0], 0.0);
  EXPECT_EQ(GetNumSteps(system_), 12);
}

TEST_F(RunStatsTest, CountsAndStepSizes) {
  int64_t *disc = nullptr, *adams = nullptr, *bdf = nullptr;
  double *maxStep = nullptr, *minStep = nullptr;
  // Hands out pointers into the record itself, so the writes below show up in the getters without
  // a further call.
  SetStatsVars(system_, &disc, &adams, &bdf, &maxStep, &minStep);
  *disc += 2;
  // Indices are order minus one: four steps of order 4 here and one of order 5 below make the 5
  // that GetNumSteps returns.
  adams[3] += 4;
  bdf[4] += 1;
  *maxStep = 2.0;
  *minStep = 0.25;
  EXPECT_EQ(GetNumDisc(system_), 2);
  EXPECT_EQ(GetNumSteps(system_), 5);
  EXPECT_EQ(stats_->maxStepUsed, 2.0);
  EXPECT_EQ(stats_->minStepUsed, 0.25);
  EXPECT_EQ(UpJacCount(system_), 1);
  EXPECT_EQ(UpJacCount(system_), 2);
  EXPECT_EQ(GetNumJacs(system_), 2);

  // No step is set yet, so the getters return 0 instead of the logarithm of zero.
  EXPECT_EQ(GetLog10Step(system_), 0.0);
  EXPECT_EQ(GetLog10MinStep(system_), 0.0);
  // smallestStep starts at 0, which must count as unset: a plain minimum would stay at 0. Here it
  // goes from 0.1 to 0.01, while largestStep ends at 0.5.
  for (double h : {0.1, 0.01, 0.5}) SetStep(system_, h);
  EXPECT_EQ(stats_->largestStep, 0.5);
  EXPECT_EQ(stats_->smallestStep, 0.01);
  EXPECT_EQ(stats_->currentStep, 0.5);
  EXPECT_DOUBLE_EQ(GetLog10MaxStep(system_), std::log10(0.5));
  EXPECT_DOUBLE_EQ(GetLog10MinStep(system_), -2.0);
  EXPECT_DOUBLE_EQ(GetLog10Step(system_), std::log10(0.5));

  ClearStatsVars(system_);
  EXPECT_EQ(GetNumJacs(system_), 0);
  // The extremes start on the wrong side of real step sizes, so the first step used replaces both.
  EXPECT_EQ(stats_->minStepUsed, 1e30);
  EXPECT_EQ(stats_->maxStepUsed, -1e30);
  EXPECT_EQ(stats_->smallestStep, 0.0);
  EXPECT_EQ(stats_->heartbeatInterval, 50000);
}

// Time in whole seconds, moved only by the test, so the elapsed time is exact.
long g_fakeClock = 0;
long FakeClock() { return g_fakeClock; }
int g_beats = 0;
void Beat(int, int) { ++g_beats; }

TEST_F(RunStatsTest, HeartbeatIntervalAimsAtOneCallPerMinute) {
  tvk::SetHeartbeatClock(FakeClock);
  // Set before the first evaluation, whose heartbeat is the starting point for the 10 seconds
  // measured later.
  g_fakeClock = 1000;
  g_beats = 0;
  TvkInstallAtHeartbeat(Beat, 0);
  // The first evaluation calls the heartbeat, which runs its callbacks.
  EXPECT_EQ(UpFECount(system_), 1);
  EXPECT_EQ(g_beats, 1);
  EXPECT_EQ(stats_->evaluationsSinceHeartbeat, 1);
  // 20000 evaluations later the heartbeat says 10 seconds have passed.
  stats_->heartbeatInterval = 20000;
  // With the call above this makes 20000 evaluations while the clock stands still. The next call
  // reaches the interval and sees 10 seconds: 20000 * 60 / 10 = 120000.
  for (int i = 1; i < 20000; ++i) UpFECount(system_);
  g_fakeClock = 1010;
  EXPECT_EQ(UpFECount(system_), 20001);
  EXPECT_EQ(stats_->heartbeatInterval, 120000);
  // Still 1: this heartbeat only reported the elapsed time and did not run the callbacks.
  EXPECT_EQ(g_beats, 1);
  EXPECT_EQ(GetNumFE(system_), 20001);

  // The first two fields are the input, the last two the expected interval and counter.
  struct Tuning {
    int32_t since;
    double seconds;
    int32_t interval;
    int32_t sinceAfter;
  };
  // The third row gives 2 * 60 / 200 = 0.6, hence the default. The last gives 2.4e10, capped at
  // INT32_MAX, and shows that exactly 5 seconds is already enough to tune.
  const Tuning table[] = {
      {20000, 10.0, 120000, 20000},  // 10 s for 20000: 120000 a minute
      {20000, 3.0, 777, 20000},      // below 5 s: unchanged
      {2, 200.0, 50000, 2},          // less than one a minute: the default
      {1234, 0.0, 777, 0},           // the heartbeat has just run
      {2000000000, 5.0, INT32_MAX, 2000000000},
  };
  for (const Tuning &t : table) {
    // A value no formula here yields, so an untouched interval can be told from a computed one.
    stats_->heartbeatInterval = 777;
    stats_->evaluationsSinceHeartbeat = t.since;
    tvk::ApplyHeartbeatResult(stats_, t.seconds);
    EXPECT_EQ(stats_->heartbeatInterval, t.interval) << t.since << " in " << t.seconds;
    EXPECT_EQ(stats_->evaluationsSinceHeartbeat, t.sinceAfter);
  }
}

TEST_F(RunStatsTest, CpuTimeLine) {
  struct Line {
    double seconds;
    const char *text;
  };
  // The limits belong to the shorter form: 60 gets no breakdown, and 3600 is shown as 60 min, not
  // 1 hour. 3725.5 splits into 3600 + 120 + 5.5.
  const Line lines[] = {
      {3725.5, "\nTotal CPU time: 3725.5 seconds (1 hours 2 min 5.5 seconds).\n"},
      {30.0, "\nTotal CPU time: 30 seconds.\n"},
      {90.0, "\nTotal CPU time: 90 seconds (1 min 30 seconds).\n"},
      {60.0, "\nTotal CPU time: 60 seconds.\n"},
      {3600.0, "\nTotal CPU time: 3600 seconds (60 min 0 seconds).\n"},
  };
  for (const Line &l : lines) {
    ClearCaptured();
    printTime(l.seconds);
    EXPECT_EQ(Out(), l.text);
  }
}

double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// The argument selects the action: 0 starts the measurement, 1 returns the CPU time since then and
// keeps it for GetCPUTime, 2 prints the line.
TEST_F(RunStatsTest, ProcessTimeMeasuresCpuAndWallTime) {
  // Read before the start and again after the stop, so the difference encloses the measured span
  // and bounds it from above.
  const double before = ProcessCpuSeconds();
  EXPECT_EQ(ProcessTime(0), 0.0);
  EXPECT_EQ(GetCPUTime(), 0.0);
  // Burn some CPU, then wait without using any. The burn is counted on this
  // thread's clock: the process's also counts the other threads, and with
  // OpenBLAS as the BLAS (whose threads spin for a while after it is
  // loaded) it reached 0.05 s within 0.02 s of the wall clock.
  volatile double sink = 0.0;
  const double thread_before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  while (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread_before < 0.05)
    sink = sink + std::sqrt(sink + 1.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const double cpu = ProcessTime(1);
  const double after = ProcessCpuSeconds();
  EXPECT_GT(cpu, 0.03);
  EXPECT_LE(cpu, after - before + 0.01);
  EXPECT_EQ(GetCPUTime(), cpu);
  // 0.05 s of one thread's CPU takes at least that much wall time, and the sleep adds 0.06 s.
  EXPECT_GE(GetWallTime(), 0.11);
  EXPECT_LT(GetWallTime(), 30.0);

  ProcessTime(2);
  // The number varies from run to run, so only the beginning and the last 10 characters are
  // compared.
  EXPECT_EQ(Out().rfind("\nTotal CPU time: ", 0), 0u);
  EXPECT_EQ(Out().substr(Out().size() - 10), " seconds.\n");

  const double t1 = TVKGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double t2 = TVKGetTime();
  // Whole-millisecond values can shorten the 20 ms difference by up to one millisecond.
  EXPECT_GE(t2 - t1, 0.019);
  EXPECT_NEAR(t1 * 1000.0, std::round(t1 * 1000.0), 1e-6);  // whole milliseconds
}
}  // namespace
