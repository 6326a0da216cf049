// Placeholder record of a two-phase family: its start entry takes the
// family's property slot and its place in the end-of-run order.
#pragma once

#include "kernel/property_slot.h"

namespace tpf {
// Record of a family whose models are not built yet: its start entry still
// takes its slot and its place in the end-of-run order.
struct FamilyPlaceholder {
  int unused = 0;
};

template <tvk::PropertySlot &family>
int StartPlaceholderFamily() {
  tvk::StartRecord<FamilyPlaceholder, family>();
  return 0;
}
}  // namespace tpf
