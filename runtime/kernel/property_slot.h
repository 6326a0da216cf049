// Records that a library keeps per system in a named property slot of the
// system record: the slot found once by name, the record of a system, and
// the two lifetimes of such a record. A record of one run is created on
// first use and released by an end-of-run function that empties its slot. A
// record of the loaded model is created on first use, brought back to its
// initial values at the end of every run by an end-of-run function that its
// start entry registers once in each run (it stays in its slot, so every
// later run of the same system starts from the initial values) and released
// when the model is unloaded.
#pragma once
#include <cstdlib>
#include <new>
#include <type_traits>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"

namespace tvk {

// One kind of record: its slot name, the place name of an allocation
// failure of its record and the slot index found once by name (-1 until
// then).
struct PropertySlot {
  const char *name;
  const char *allocWhere = nullptr;
  int index = -1;
};

// The slot's cell in a system's record (the index looked up on first use),
// or null when there is no system.
inline void **SlotCell(PropertySlot &slot, GlobalSystem *system) {
  if (!system || !system->propertySlots) return nullptr;
  if (slot.index < 1) slot.index = TvkGetPropertyIndex(slot.name);
  return &system->propertySlots[slot.index];
}

// The record of a system's slot when the slot's index is already known,
// else null. It only reads (no look-up), for hot paths that fall back to
// FindRecord.
template <class Record>
inline Record *KnownRecord(const PropertySlot &slot, const GlobalSystem *system) {
  if (!system || !system->propertySlots || slot.index < 1) return nullptr;
  return static_cast<Record *>(system->propertySlots[slot.index]);
}

// The record of a system (by default the current one), or null when it has
// none yet.
template <class Record>
Record *FindRecord(PropertySlot &slot, GlobalSystem *system = TvkCurrentSystem()) {
  void **cell = SlotCell(slot, system);
  return cell ? static_cast<Record *>(*cell) : nullptr;
}

// Takes the record out of a system's slot (by default the current system's):
// the slot is empty after it. Null when there is none.
template <class Record>
Record *TakeRecord(PropertySlot &slot, GlobalSystem *system = TvkCurrentSystem()) {
  void **cell = SlotCell(slot, system);
  if (!cell) return nullptr;
  auto *record = static_cast<Record *>(*cell);
  *cell = nullptr;
  return record;
}

// A new record (value-initialised, so zero-filled unless the record says
// otherwise); an allocation failure ends the run with the place name where.
template <class Record>
Record *NewRecord(const char *where) {
  Record *record = new (std::nothrow) Record{};
  if (!record) MemoryError(where);
  return record;
}

// A new zero-filled record of plain data, released with std::free; an
// allocation failure ends the run with the place name where.
template <class Record>
Record *ZeroedRecord(const char *where) {
  static_assert(std::is_trivially_copyable_v<Record>, "a record of plain data");
  auto *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
  if (!record) MemoryError(where);
  return record;
}

// The record of one run in its cell: when the cell is empty, make() creates
// the record (and ends the run when it cannot), the cell takes it and the
// end-of-run function atEnd is registered with the cell, to release the
// record and empty the cell. Returns the record in the cell, or null
// without a cell (no system).
template <class Record, class Make>
Record *FindOrCreateRunRecord(void **cell, Make make, TvkAtEndPtrFunction atEnd) {
  if (!cell) return nullptr;
  if (!*cell) {
    Record *record = make();
    *cell = record;
    TvkInstallAtEndPtr(atEnd, cell);
  }
  return static_cast<Record *>(*cell);
}

// Releases the record of the current system (model unload).
template <class Record, PropertySlot &slot>
void ReleaseRecord() {
  delete TakeRecord<Record>(slot);
}

// End-of-run function of a record of the loaded model: back to the initial
// values.
template <class Record>
void ResetRecord(int, void *record) {
  if (record) *static_cast<Record *>(record) = Record{};
}

// Creates a record of the loaded model, stores it in the current system's
// slot and registers its release at unload. Returns the record.
template <class Record, PropertySlot &slot>
Record *InitRecord() {
  Record *record = NewRecord<Record>(slot.allocWhere);
  void **cell = SlotCell(slot, TvkCurrentSystem());
  if (!cell) {
    delete record;
    MemoryError(slot.allocWhere);
  }
  *cell = record;
  TvkInstallOnModelUnload(ReleaseRecord<Record, slot>);
  return record;
}

// The start entry of a record of the loaded model: the current system's
// record, created by `create` (which stores it in the slot) when there is
// none, with its end-of-run function registered for this run
// (RegisterEndOfRun: the record has the member `end_of_run_registered`).
// Returns the record.
template <class Record, PropertySlot &slot, TvkAtEndPtrFunction atEnd = ResetRecord<Record>,
          Record *(*create)() = InitRecord<Record, slot>>
Record *StartRecord() {
  Record *record = FindRecord<Record>(slot);
  if (!record) record = create();
  return RegisterEndOfRun<Record, atEnd>(TvkCurrentSystem(), record);
}

}  // namespace tvk
