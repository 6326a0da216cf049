// The second cavitation model: its property slot.
#include "libraries/thermal_hydraulic/th_cavitation2.h"

#include <cstdlib>

#include "kernel/kernel.h"

namespace {

int globalRbThhPropsIdx = -1;

}  // namespace

extern "C" {

void InitGlobalRbThhPropsIfNecessary(void) {
  if (globalRbThhPropsIdx <= 0) globalRbThhPropsIdx = TvkGetPropertyIndex("THH_RB_Props");
  GlobalSystem *system = GetGlobalSystem();
  if (!system || !system->propertySlots) return;
  void **slot = &system->propertySlots[globalRbThhPropsIdx];
  if (*slot) return;
  auto *cell = static_cast<th_fluid **>(std::calloc(1, sizeof(th_fluid *)));
  if (!cell) MemoryError("InitGlobalRbThhPropsIfNecessary");
  *slot = cell;
  TvkInstallAtEndPtr(ReInitRbThhFluidProps, slot);
}

void ReInitRbThhFluidProps(int, void *slot) {
  void **cell = static_cast<void **>(slot);
  std::free(*cell);
  *cell = nullptr;
}

th_fluid *setThFluidPtr(th_fluid *records) {
  InitGlobalRbThhPropsIfNecessary();
  GlobalSystem *system = GetGlobalSystem();
  if (system && system->propertySlots)
    *static_cast<th_fluid **>(system->propertySlots[globalRbThhPropsIdx]) = records;
  return records;
}

}  // extern "C"
