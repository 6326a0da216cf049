#include "kernel/discontinuity.h"

#include <cstdlib>
#include <cstring>

#include "kernel/atend.h"
#include "kernel/fatal_exit.h"
#include "kernel/global_system.h"

extern "C" void ClearDiscontinuityHandling(int, void *handling) {
  auto *d = static_cast<DiscontinuityHandling *>(handling);
  if (!d) return;
  std::memset(d, 0, sizeof(*d));
  d->realDistim = 1;
  d->smoothEnabled = 1;
  for (int i = 0; i < TVK_RING_SIZE; ++i) d->messages.order[i] = i;
  d->noStepDownYet = 1;
}

extern "C" DiscontinuityHandling *CreateDiscontinuityHandling(GlobalSystem *system) {
  auto *d = static_cast<DiscontinuityHandling *>(std::calloc(1, sizeof(DiscontinuityHandling)));
  if (!d) MemoryError("CreateDiscontinuityHandling");
  ClearDiscontinuityHandling(0, d);
  TvkInstallAtEndPtrEx(system, ClearDiscontinuityHandling, d);
  return d;
}

extern "C" DiscontinuityHandling *InitDiscontinuityHandling(GlobalSystem *system) {
  if (!system) return nullptr;
  if (!system->discontinuityHandling)
    system->discontinuityHandling = CreateDiscontinuityHandling(system);
  else
    ClearDiscontinuityHandling(0, system->discontinuityHandling);
  return system->discontinuityHandling;
}
