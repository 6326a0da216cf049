// Wall-clock synchronisation of a run: slows the run down so that simulated
// time does not run ahead of real time (scaled by a speed factor for the
// fixed-step solver).
#pragma once
#include <cstdint>

extern "C" {
struct GlobalSystem;

typedef struct WallClockSyncHandling {
  int64_t now;  // 100-nanosecond units of a monotonic clock
  int64_t start;
  int64_t last;
  int mode;     // 1: sleep to follow the wall clock; other values only measure
  int enabled;  // 1 once SignalSimulationNeedSync was called
  double speedFactor;
  double fixedStepTime;
  double sleepTime;
  double elapsed;
  // Whether the clear at the end of the run is registered in this run
  // (tvk::RegisterEndOfRun).
  int end_of_run_registered;
} WallClockSyncHandling;

WallClockSyncHandling *InitWallClockSyncHandling(struct GlobalSystem *system);
WallClockSyncHandling *CreateWallClockSyncHandling(struct GlobalSystem *system);
// At-end signature: (ignored code, WallClockSyncHandling*).
void ClearWallClockSyncHandling(int code, void *handling);

void SignalSimulationNeedSync(int mode, double speedFactor);
void InitializeWallClock(void);
double GetTimeSinceStart(void);
void SleepSimulation(const double *seconds);
void SyncVarStepSolverWithWallClock(double t);
void SyncFixedStepSolverWithWallClock(double *elapsed, double *sleep);
void UpdateVarStepValues(double *elapsed, double *sleep);
}
