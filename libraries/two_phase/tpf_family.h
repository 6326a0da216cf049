// Per-system globals of the two-phase library families: one root record per
// family in a named property slot of the current system record, created on
// first use, reset by an end-of-run function (the record stays in its slot,
// so a later run of the same system starts from the initial values) and
// released when the model is unloaded.
#pragma once
#include <new>

#include "kernel/atend.h"
#include "kernel/fatal_exit.h"
#include "kernel/global_system.h"

namespace tpf {

// One family: its slot name, the place name of an allocation failure and
// the slot index found once by name (-1 until then).
struct FamilySlot {
  const char *slotName;
  const char *allocWhere;
  int index = -1;
};

inline void **CurrentSlots() {
  GlobalSystem *system = GetGlobalSystem();
  return system ? system->propertySlots : nullptr;
}

// The family's record of the current system, or null when none exists yet.
template <class Record>
Record *FindFamily(const FamilySlot &family) {
  void **slots = CurrentSlots();
  if (family.index < 1 || !slots) return nullptr;
  return static_cast<Record *>(slots[family.index]);
}

// Releases the family's record of the current system (model unload).
template <class Record, FamilySlot &family>
void ReleaseFamily() {
  void **slots = CurrentSlots();
  if (family.index < 1 || !slots) return;
  delete static_cast<Record *>(slots[family.index]);
  slots[family.index] = nullptr;
}

// End-of-run function of a family: back to the initial values.
template <class Record>
void ResetFamily(int, void *record) {
  if (record) *static_cast<Record *>(record) = Record{};
}

// Creates the record (value-initialised, so zero-filled unless the record
// says otherwise), stores it in its slot and registers its end-of-run
// function and its release at unload. Returns the record.
template <class Record, FamilySlot &family>
Record *InitFamily() {
  Record *record = new (std::nothrow) Record{};
  if (!record) MemoryError(family.allocWhere);
  family.index = TvkGetPropertyIndex(family.slotName);
  void **slots = CurrentSlots();
  if (!slots) {
    delete record;
    MemoryError(family.allocWhere);
  }
  slots[family.index] = record;
  TvkInstallOnModelUnload(ReleaseFamily<Record, family>);
  return record;
}

// The start entry of a family: creates the record when the current system
// has none and registers its end-of-run function with the record.
template <class Record, FamilySlot &family, TvkAtEndPtrFunction atEnd = ResetFamily<Record>>
Record *StartFamily() {
  if (Record *record = FindFamily<Record>(family)) return record;
  Record *record = InitFamily<Record, family>();
  TvkInstallAtEndPtr(atEnd, record);
  return record;
}

}  // namespace tpf
