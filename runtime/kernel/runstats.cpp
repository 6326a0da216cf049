/*
 * Counts model evaluations, Jacobians, integration steps and discontinuities for one system, and
 * measures process CPU and wall time. The counters live in the system's RunStatsStruct: UpFECount,
 * UpJacCount and SetStep update some of them, while SetStatsVars hands out pointers through which
 * the step counts and step extremes can be written directly. The getters and WriteRunStats then
 * read the same struct. Timing is separate, held in one timer shared by the whole process, and
 * ProcessTime(0) has to run before a later call can measure anything meaningful.
 */
#include "runtime/kernel/runstats.h"

#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/perflog.h"

namespace {
constexpr int32_t kDefaultHeartbeatInterval = 50000;

// Timer of the library: CPU times of the process in 100-nanosecond units and
// the wall clock at the start.
struct Timer {
  // Wall time uses the steady clock, so setting the system clock during a run does not distort it.
  std::chrono::steady_clock::time_point start{};
  int64_t kernelStart = 0;
  int64_t userStart = 0;
  // While this is false there is no CPU baseline, and ProcessTime reports 0 CPU seconds instead of
  // a difference from zero.
  bool haveProcessTimes = false;
  double cpuTime = 0.0;
  double wallTime = 0.0;
};
Timer g_timer;

// A microsecond is ten 100-nanosecond units, so 1 s plus 500000 us gives 15000000. The casts widen
// before multiplying, which keeps the product in 64 bits.
int64_t Ticks(const timeval &tv) {
  return int64_t(tv.tv_sec) * 10000000 + int64_t(tv.tv_usec) * 10;
}

// Kernel and user time of the process; false when they cannot be read.
bool ProcessTimes(int64_t *kernel, int64_t *user) {
  rusage u{};
  if (getrusage(RUSAGE_SELF, &u) != 0) return false;
  *kernel = Ticks(u.ru_stime);
  *user = Ticks(u.ru_utime);
  return true;
}

// Gives null both for a null system and for one without statistics, so callers need a single
// check.
inline RunStatsStruct *Stats(GlobalSystem *system) { return system ? system->runStats : nullptr; }

// The -1 marker in the first element must not enter the sum, otherwise a solver without Adams
// steps would lower the total step count by one.
int64_t AdamsSum(const RunStatsStruct *s) {
  if (s->adamsSteps[0] == -1) return 0;
  int64_t sum = 0;
  for (int64_t n : s->adamsSteps) sum += n;
  return sum;
}

int64_t BdfSum(const RunStatsStruct *s) {
  int64_t sum = 0;
  for (int64_t n : s->bdfSteps) sum += n;
  return sum;
}

double Log10OrZero(double x) { return x > 0.0 ? std::log10(x) : 0.0; }
}  // namespace

namespace tvk {
// Scales the evaluations counted since the last reset to a minute: 50000 evaluations in 20 s give
// an interval of 150000. Only an answer of exactly 0 restarts the count. An answer between 0 and 5
// s changes nothing, so the count and the elapsed time keep growing together until they give a
// usable rate.
void ApplyHeartbeatResult(RunStatsStruct *s, double seconds) {
  if (seconds == 0.0) {
    s->evaluationsSinceHeartbeat = 0;
  } else if (seconds >= 5.0) {
    // Aim at one heartbeat call per minute.
    const double interval = std::floor(double(s->evaluationsSinceHeartbeat) * 60.0 / seconds);
    // One evaluation in 90 s gives floor(0.67) = 0, which cannot serve as a divisor in UpFECount,
    // so the default is used. The upper clamp avoids an out-of-range conversion to int32_t, which
    // is undefined.
    if (interval < 1.0)
      s->heartbeatInterval = kDefaultHeartbeatInterval;
    else
      s->heartbeatInterval = interval >= double(INT32_MAX) ? INT32_MAX : int32_t(interval);
  }
}
}  // namespace tvk

extern "C" RunStatsStruct *CreateRunStatsStruct(void) {
  auto *s = static_cast<RunStatsStruct *>(std::calloc(1, sizeof(RunStatsStruct)));
  // The next line dereferences s, so this call must not return.
  if (!s) MemoryError("CreateRunStatsStruct");
  s->heartbeatInterval = kDefaultHeartbeatInterval;
  return s;
}

extern "C" void ClearStatsVars(GlobalSystem *system) {
  RunStatsStruct *s = Stats(system);
  if (!s) return;
  *s = RunStatsStruct{};
  s->heartbeatInterval = kDefaultHeartbeatInterval;
  // The extremes start at impossible values so that the first real step replaces both.
  // WriteRunStats compares against these same two literals to tell whether a step was recorded, so
  // they must be changed together.
  s->minStepUsed = 1e30;
  s->maxStepUsed = -1e30;
}

// The pointers lead into the struct itself, so they stay valid only as long as it does. A null
// argument skips that item, and without statistics the caller's pointers are left untouched.
extern "C" void SetStatsVars(GlobalSystem *system, int64_t **discontinuities, int64_t **adamsSteps,
                             int64_t **bdfSteps, double **maxStepUsed, double **minStepUsed) {
  RunStatsStruct *s = Stats(system);
  if (!s) return;
  if (discontinuities) *discontinuities = &s->discontinuities;
  if (adamsSteps) *adamsSteps = s->adamsSteps;
  if (bdfSteps) *bdfSteps = s->bdfSteps;
  if (maxStepUsed) *maxStepUsed = &s->maxStepUsed;
  if (minStepUsed) *minStepUsed = &s->minStepUsed;
}

extern "C" int64_t UpFECount(GlobalSystem *system) {
  RunStatsStruct *s = Stats(system);
  if (!s) return 0;
  // A zero interval would make the modulo below divide by zero.
  if (s->heartbeatInterval <= 0) s->heartbeatInterval = kDefaultHeartbeatInterval;
  // The count is tested before it is incremented, so the very first evaluation calls the
  // heartbeat; with an interval of 50000 the next call comes at evaluation 50001.
  if (s->functionEvaluations % s->heartbeatInterval == 0)
    tvk::ApplyHeartbeatResult(s, TvkCallAtHeartbeat());
  // Stops at the 32-bit limit instead of overflowing when no heartbeat resets it.
  if (s->evaluationsSinceHeartbeat < INT32_MAX) s->evaluationsSinceHeartbeat += 1;
  return ++s->functionEvaluations;
}

extern "C" int64_t UpJacCount(GlobalSystem *system) {
  RunStatsStruct *s = Stats(system);
  return s ? ++s->jacobianEvaluations : 0;
}

extern "C" void SetStep(GlobalSystem *system, double h) {
  RunStatsStruct *s = Stats(system);
  if (!s) return;
  s->currentStep = h;
  // Zero means that no step has been recorded yet, so the first step sets both extremes. Steps of
  // 0.1 and then 0.01 leave largest 0.1 and smallest 0.01. These are kept apart from minStepUsed
  // and maxStepUsed.
  if (s->largestStep == 0.0 || h > s->largestStep) s->largestStep = h;
  if (s->smallestStep == 0.0 || h < s->smallestStep) s->smallestStep = h;
}

extern "C" int64_t GetNumFE(GlobalSystem *system) {
  const RunStatsStruct *s = Stats(system);
  return s ? s->functionEvaluations : 0;
}

extern "C" int64_t GetNumJacs(GlobalSystem *system) {
  const RunStatsStruct *s = Stats(system);
  return s ? s->jacobianEvaluations : 0;
}

extern "C" int64_t GetNumDisc(GlobalSystem *system) {
  const RunStatsStruct *s = Stats(system);
  return s ? s->discontinuities : 0;
}

extern "C" int64_t GetNumSteps(GlobalSystem *system) {
  const RunStatsStruct *s = Stats(system);
  return s ? AdamsSum(s) + BdfSum(s) : 0;
}

// dst must have room for 12 values. The marker for a solver without Adams steps comes out as
// zeros, not as -1.
extern "C" void GetAdams(GlobalSystem *system, double *dst) {
  const RunStatsStruct *s = Stats(system);
  const bool none = !s || s->adamsSteps[0] == -1;
  for (int i = 0; i < 12; ++i) dst[i] = none ? 0.0 : double(s->adamsSteps[i]);
}

extern "C" void GetBDF(GlobalSystem *system, double *dst) {
  const RunStatsStruct *s = Stats(system);
  for (int i = 0; i < 5; ++i) dst[i] = s ? double(s->bdfSteps[i]) : 0.0;
}

extern "C" double GetLog10Step(GlobalSystem *system) {
  const RunStatsStruct *s = Stats(system);
  return (s && s->currentStep != 0.0) ? std::log10(s->currentStep) : 0.0;
}

// A result of 0 can mean that no step was recorded or that the smallest step was exactly 1.
extern "C" double GetLog10MinStep(GlobalSystem *system) {
  const RunStatsStruct *s = Stats(system);
  return s ? Log10OrZero(s->smallestStep) : 0.0;
}

extern "C" double GetLog10MaxStep(GlobalSystem *system) {
  const RunStatsStruct *s = Stats(system);
  return s ? Log10OrZero(s->largestStep) : 0.0;
}

extern "C" void WriteRunStats(GlobalSystem *system) {
  const RunStatsStruct *s = Stats(system);
  if (!s) return;
  tvkfprintf(stdout, "\n\n----------------------- Run statistics -----------------------\n");
  tvkfprintf(stdout, "\nNumber of function evaluations  %lld\n", (long long)s->functionEvaluations);
  tvkfprintf(stdout, "Number of Jacobian evaluations  %lld\n\n", (long long)s->jacobianEvaluations);
  const bool hasAdams = s->adamsSteps[0] != -1;
  if (hasAdams) {
    for (int k = 0; k < 12; ++k)
      if (s->adamsSteps[k] != 0)
        tvkfprintf(stdout, "Number of Adams steps order %d  %lld\n", k + 1,
                   (long long)s->adamsSteps[k]);
    tvkfprintf(stdout, "Total number of Adams steps is %lld\n\n", (long long)AdamsSum(s));
  }
  for (int k = 0; k < 5; ++k)
    if (s->bdfSteps[k] != 0)
      tvkfprintf(stdout, "Number of BDF steps order %d   %lld\n", k + 1, (long long)s->bdfSteps[k]);
  tvkfprintf(stdout, "Total number of BDF steps is  %lld\n\n", (long long)BdfSum(s));
  tvkfprintf(stdout, "Total number of successful steps   %lld\n",
             (long long)(AdamsSum(s) + BdfSum(s)));
  // Exact comparison works here because untouched fields still hold the very literals that
  // ClearStatsVars stored.
  const bool steps = s->maxStepUsed != -1e30 || s->minStepUsed != 1e30;
  if (steps) {
    tvkfprintf(stdout, "Maximum integration step used      %g\n", s->maxStepUsed);
    tvkfprintf(stdout, "Minimum integration step used      %g\n", s->minStepUsed);
  }
  tvkfprintf(stdout, "Discontinuities processed          %lld\n", (long long)s->discontinuities);
  // The two save calls write to the performance log and so must come before it is closed.
  PerfAnalyzer_SaveStateCount(system);
  PerfAnalyzer_SaveDiscontinuities(system);
  PerfAnalyzer_Close(system);
  if (steps) SummarizeErrors(system);
  tvkfprintf(stdout, "\n\n--------------------------------------------------------------\n");
}

// Any mode other than 0 measures against the baseline taken by mode 0 and stores both times for
// GetCPUTime and GetWallTime; only mode 2 also prints.
extern "C" double ProcessTime(int mode) {
  if (mode == 0) {
    g_timer.start = std::chrono::steady_clock::now();
    g_timer.haveProcessTimes = ProcessTimes(&g_timer.kernelStart, &g_timer.userStart);
    g_timer.cpuTime = 0.0;
    g_timer.wallTime = 0.0;
    return 0.0;
  }
  double cpu = 0.0;
  int64_t kernel = 0;
  int64_t user = 0;
  // If either reading fails, cpu stays 0 while the wall time is still measured.
  if (g_timer.haveProcessTimes && ProcessTimes(&kernel, &user))
    cpu = double((kernel - g_timer.kernelStart) + (user - g_timer.userStart)) / 1e7;
  // Wall time from a real wall clock (the C clock is CPU time here).
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - g_timer.start).count();
  if (mode == 2) printTime(cpu);
  g_timer.cpuTime = cpu;
  g_timer.wallTime = wall;
  return cpu;
}

// Adds a breakdown above one minute: 3725.5 s becomes 1 hours 2 min 5.5 seconds. Both limits are
// strict, so exactly 3600 s is shown as 60 min 0 seconds and exactly 60 s gets no breakdown.
extern "C" void printTime(double s) {
  char text[160];
  int n = std::snprintf(text, sizeof text, "\nTotal CPU time: %g seconds", s);
  if (n < 0) n = 0;
  // snprintf returns the length it wanted to write, which can exceed the buffer. Clamping keeps
  // the append position on the terminator and the remaining size at least 1.
  const size_t used = size_t(n) < sizeof text ? size_t(n) : sizeof text - 1;
  if (s > 3600.0) {
    const int h = int(s / 3600.0);
    double r = s - 3600.0 * h;
    const int m = int(r / 60.0);
    r = r - 60.0 * m;
    std::snprintf(text + used, sizeof text - used, " (%d hours %d min %g seconds)", h, m, r);
  } else if (s > 60.0) {
    const int m = int(s / 60.0);
    std::snprintf(text + used, sizeof text - used, " (%d min %g seconds)", m, s - 60.0 * m);
  }
  tvkfprintf(stdout, "%s.\n", text);
}

// Returns the value stored by the last ProcessTime call without measuring again.
extern "C" double GetCPUTime(void) { return g_timer.cpuTime; }

extern "C" double GetWallTime(void) { return g_timer.wallTime; }

extern "C" double TVKGetTime(void) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Integer division drops the part below a millisecond: 12 s and 345678901 ns become 12345 ms,
  // returned as 12.345.
  const long long ms = (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
  return double(ms) * 0.001;
}
