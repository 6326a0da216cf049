#include "kernel/wallclock.h"

#include <cstdlib>
#include <cstring>

#include "kernel/atend.h"
#include "kernel/fatal_exit.h"
#include "kernel/global_system.h"

extern "C" void ClearWallClockSyncHandling(int, void *handling) {
  if (handling) std::memset(handling, 0, sizeof(WallClockSyncHandling));
}

extern "C" WallClockSyncHandling *CreateWallClockSyncHandling(GlobalSystem *system) {
  auto *w = static_cast<WallClockSyncHandling *>(std::calloc(1, sizeof(WallClockSyncHandling)));
  if (!w) MemoryError("CreateWallClockSyncHandling");
  TvkInstallAtEndPtrEx(system, ClearWallClockSyncHandling, w);
  return w;
}

extern "C" WallClockSyncHandling *InitWallClockSyncHandling(GlobalSystem *system) {
  if (!system) return nullptr;
  if (!system->wallClock) system->wallClock = CreateWallClockSyncHandling(system);
  return system->wallClock;
}
