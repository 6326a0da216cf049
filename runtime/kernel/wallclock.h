// Wall-clock synchronisation of a run.
#pragma once
#include <cstdint>

extern "C" {
struct GlobalSystem;

typedef struct WallClockSyncHandling {
  int64_t now;    // 100-nanosecond units
  int64_t start;
  int64_t last;
  int mode;
  int enabled;
  double speedFactor;
  double fixedStepTime;
  double sleepTime;
  double elapsed;
} WallClockSyncHandling;

WallClockSyncHandling *InitWallClockSyncHandling(struct GlobalSystem *system);
WallClockSyncHandling *CreateWallClockSyncHandling(struct GlobalSystem *system);
// At-end signature: (ignored code, WallClockSyncHandling*).
void ClearWallClockSyncHandling(int code, void *handling);
}
