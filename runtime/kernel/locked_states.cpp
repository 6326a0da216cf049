/*
 * Keeps two per-state tables: integer lock flags in the system record, and an enabled/disabled
 * table created on first need in a property slot. The lock flags are filled from a text file named
 * after the circuit or from an array in memory, and are then read one at a time. The other table
 * starts with every state enabled; enableState_ changes its entries and keeps the number of
 * disabled ones, which lets applyStateStatus return at once when that number is zero.
 */
#include "runtime/kernel/locked_states.h"
#include "runtime/kernel/text_utils.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/property_slot.h"
#include "runtime/kernel/text_lines.h"

namespace {
tvk::PropertySlot stateStatusSlot{"TVK_STATE_STATUS", "InitializeEnableStatesIfNecessary"};

// Reads the next whitespace-separated decimal integer (of at most 32
// characters); false at the end of the file or at a word that is not one.
bool ReadInteger(FILE *file, int *value) {
  std::string word;
  return tvk::ReadWord(file, &word, 32) && tvk::ParseWholeInt(word, value);
}

StateStatus *CurrentTable() { return tvk::FindRecord<StateStatus>(stateStatusSlot); }

void FreeStateStatusAtEnd(int, void *) { FreeStateStatus(); }
}  // namespace

extern "C" int SetUpLockedStates(const char *circuitName) {
  GlobalSystem *s = GetGlobalSystem();
  if (!s || s->numDifferentialStates <= 0 || !s->lockedStateFlags || !circuitName) return 1;
  const std::string path = std::string(circuitName) + ".lock";
  FILE *file = tvk::OpenSideFile(path.c_str(), "r");
  if (!file) {
    tvkfprintf(stderr, "Unable to open file %s\n", path.c_str());
    return 1;
  }
  const int n = s->numDifferentialStates;
  // Counts the leading values that parsed, so it is also the index of the first one missing. With
  // n = 5 and a third word that is no integer it stops at 2: the message names states 3 to 5, and
  // indices 2 to 4 become 0.
  int read = 0;
  while (read < n && ReadInteger(file, &s->lockedStateFlags[read])) ++read;
  if (read < n) {
    tvkfprintf(stderr, "Cannot read file %s.\n", path.c_str());
    tvkfprintf(stderr, "Will assume explicit states %d to %d are unlocked.\n", read + 1, n);
    for (int i = read; i < n; ++i) s->lockedStateFlags[i] = 0;
  }
  std::fclose(file);
  return read < n ? 1 : 0;
}

extern "C" int SetUpLockedStatesFromMemory(GlobalSystem *system, int n, const int *values) {
  if (!system || !system->lockedStateFlags || system->numDifferentialStates <= 0 ||
      n < system->numDifferentialStates || !values)
    return 1;
  // The loop follows the system's count and not n, so surplus values at the end of a longer array
  // are ignored.
  for (int i = 0; i < system->numDifferentialStates; ++i) system->lockedStateFlags[i] = values[i];
  return 0;
}

extern "C" int IsStateLocked(int i) {
  GlobalSystem *s = GetGlobalSystem();
  if (s && s->lockedStateFlags && i >= 0 && i < s->numDifferentialStates)
    return s->lockedStateFlags[i];
  tvkfprintf(stderr, "Fatal error in IsStateLocked.\n");
  // Indices are 0-based but the message counts from 1: index 5 in a system of 5 is reported as
  // state 6.
  tvkfprintf(stderr, "Request for status of explicit state number %d", i + 1);
  if (s && i >= s->numDifferentialStates)
    tvkfprintf(stderr, " but there are %d explicit states", s->numDifferentialStates);
  tvkfprintf(stderr, ".\nTerminating the simulation.\n\n");
  TvkExit(1);
}

extern "C" StateStatus *InitializeEnableStatesIfNecessary(void) {
  void **cell = tvk::SlotCell(stateStatusSlot, GetGlobalSystem());
  if (!cell) return nullptr;
  if (auto *table = static_cast<StateStatus *>(*cell)) return table;
  const int n = GetNumStates();
  auto *table = static_cast<StateStatus *>(std::calloc(1, sizeof(StateStatus)));
  int *status = static_cast<int *>(std::malloc(sizeof(int) * size_t(n > 0 ? n : 1)));
  if (!table || !status) {
    std::free(table);
    std::free(status);
    MemoryError(stateStatusSlot.allocWhere);
  }
  // Starting at 1 agrees with what getStateStatus_ answers while there is no table, so creating
  // the table changes no state.
  for (int i = 0; i < n; ++i) status[i] = 1;
  table->status = status;
  table->numberDisabled = 0;
  // Reached just when a table is created, because an existing one has returned above; each table
  // thus registers one cleanup.
  TvkInstallAtEndPtr(FreeStateStatusAtEnd, nullptr);
  *cell = table;
  return table;
}

extern "C" int enableState_(const double *stateVariable, const int *enable) {
  if (*enable != 0 && *enable != 1) return 0;
  const int index = GetStateVarIndex(stateVariable);
  if (index < 0) {
    tvkfprintf(stderr, "\nEnableState error: variable not found in Y array.\n");
    return 0;
  }
  StateStatus *table = InitializeEnableStatesIfNecessary();
  if (!table) return 0;
  const int was = table->status[index];
  // The number moves only on a real change: disabling the same state twice adds 1, not 2.
  // applyStateStatus depends on it being exact.
  if (was == 0 && *enable == 1) table->numberDisabled -= 1;
  if (was != 0 && *enable == 0) table->numberDisabled += 1;
  table->status[index] = *enable;
  return 1;
}

extern "C" int getStateStatus_(const int *i) {
  const StateStatus *table = CurrentTable();
  if (!table || *i < 0 || *i >= GetNumStates()) return 1;
  return table->status[*i];
}

extern "C" void applyStateStatus(double *values, int n, StateStatus *table) {
  if (!table) table = CurrentTable();
  if (!table || table->numberDisabled == 0) return;
  // The shorter of the two lengths keeps the loop inside both values and the status table.
  const int count = n < GetNumStates() ? n : GetNumStates();
  // A factor of 1 leaves the value as it is, and 0 turns a finite value into zero.
  for (int i = 0; i < count; ++i) values[i] = values[i] * table->status[i];
}

extern "C" void FreeStateStatus(void) {
  StateStatus *table = tvk::TakeRecord<StateStatus>(stateStatusSlot);
  if (!table) return;
  std::free(table->status);
  std::free(table);
}
