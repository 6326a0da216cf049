/*
 * Holds a running solver back so that simulated time does not overtake a monotonic clock, and
 * reports elapsed and sleep times. The shared state is one record hanging on the current
 * GlobalSystem. InitWallClockSyncHandling must attach it first, because the signal and clock start
 * do nothing without a record. InitializeWallClock then fixes the zero point, and
 * SignalSimulationNeedSync switches on the two sync functions, which measure elapsed time and, in
 * mode 1, sleep off the lead.
 */
#include "runtime/kernel/wallclock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/run_flags.h"
#include "runtime/kernel/run_params.h"
#include "runtime/solvers/solver_members.h"

namespace {
inline WallClockSyncHandling *Current() {
  GlobalSystem *s = GetGlobalSystem();
  return s ? s->wallClock : nullptr;
}

// A monotonic clock in 100-nanosecond units.
int64_t SystemTime() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 2 s and 350 ns give 20000003 units; the last 50 ns are cut off.
  return int64_t(ts.tv_sec) * 10000000 + int64_t(ts.tv_nsec) / 100;
}

// Sleeps for whole milliseconds, resuming after signals.
void SleepMilliseconds(double ms) {
  // Written as a negated test so that NaN returns here too, before the conversion to an integer.
  if (!(ms >= 1.0)) return;
  if (ms > 1e12) ms = 1e12;  // about 31 years: keeps the conversion defined
  const auto whole = static_cast<long long>(ms);
  // nanosleep needs the nanoseconds below one second, so 1500 ms is split into 1 s and 500000000
  // ns.
  timespec request{static_cast<time_t>(whole / 1000), static_cast<long>(whole % 1000) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

// True while the fixed-step solver evaluates an intermediate Runge-Kutta
// stage of the current system.
bool IntermediateStage() {
  GlobalSystem *s = GetGlobalSystem();
  return s && s->fixedStepMember && s->fixedStepMember->intermediateStep;
}
}  // namespace

extern "C" void ClearWallClockSyncHandling(int, void *handling) {
  if (handling) std::memset(handling, 0, sizeof(WallClockSyncHandling));
}

extern "C" WallClockSyncHandling *CreateWallClockSyncHandling(GlobalSystem *system) {
  auto *w = static_cast<WallClockSyncHandling *>(std::calloc(1, sizeof(WallClockSyncHandling)));
  if (!w) MemoryError("CreateWallClockSyncHandling");
  return tvk::RegisterEndOfRun<WallClockSyncHandling, ClearWallClockSyncHandling>(system, w);
}

extern "C" WallClockSyncHandling *InitWallClockSyncHandling(GlobalSystem *system) {
  if (!system) return nullptr;
  // An existing record is zeroed and reused, so pointers to it stay valid, but mode, speed factor
  // and start time must be set again.
  if (!system->wallClock)
    system->wallClock = CreateWallClockSyncHandling(system);
  else
    ClearWallClockSyncHandling(0, system->wallClock);
  return system->wallClock;
}

extern "C" void SignalSimulationNeedSync(int mode, double speedFactor) {
  if (WallClockSyncHandling *w = Current()) {
    w->mode = mode;
    w->speedFactor = speedFactor;
    w->enabled = 1;
  }
}

extern "C" void InitializeWallClock(void) {
  if (WallClockSyncHandling *w = Current()) {
    w->now = SystemTime();
    w->start = w->now;
    w->last = w->now;
  }
}

extern "C" double GetTimeSinceStart(void) {
  WallClockSyncHandling *w = Current();
  if (!w) return 0.0;
  w->now = SystemTime();
  w->last = w->now;
  // 25000000 units make 2.5 s. Without InitializeWallClock the start is 0 and the result is the
  // raw clock reading.
  return double(w->now - w->start) * 1e-7;
}

extern "C" void SleepSimulation(const double *seconds) {
  if (seconds) SleepMilliseconds(std::floor(*seconds * 1000.0));
}

extern "C" void SyncVarStepSolverWithWallClock(double t) {
  WallClockSyncHandling *w = Current();
  if (!w || !w->enabled) return;
  w->elapsed = GetTimeSinceStart();
  if (w->mode != 1) return;
  const double tFinal = getfinaltime_();
  // At t = 3.0 with 2.4 s elapsed the sleep is 0.6 s. The speed factor plays no part here, and a
  // late run leaves a negative value, which UpdateVarStepValues reports as 0.
  w->sleepTime = (t < tFinal ? t : tFinal) - w->elapsed;
  if (w->sleepTime > 0.0) SleepSimulation(&w->sleepTime);
}

extern "C" void SyncFixedStepSolverWithWallClock(double *elapsed, double *sleep) {
  WallClockSyncHandling *w = Current();
  if (!w || !w->enabled) return;
  *elapsed = GetTimeSinceStart();
  if (w->mode != 1) return;
  // Only a full step advances fixedStepTime; counting the intermediate stages would move the
  // target time several times per step.
  if (!IntermediateStage()) {
    // With 0.05 s done, h = 0.01, factor 2 and 0.1 s elapsed, the sleep is 0.06 * 2 - 0.1 = 0.02
    // s, so a larger factor means a slower run.
    const double h = getfixedtimestep_();
    *sleep = (w->fixedStepTime + h) * w->speedFactor - *elapsed;
    w->fixedStepTime += h;
  }
  if (*sleep > 0.0) SleepSimulation(sleep);
  if (!(*sleep > 0.0)) *sleep = 0.0;
}

extern "C" void UpdateVarStepValues(double *elapsed, double *sleep) {
  WallClockSyncHandling *w = Current();
  *elapsed = GetTimeSinceStart();
  *sleep = (w && w->sleepTime > 0.0) ? w->sleepTime : 0.0;
}
