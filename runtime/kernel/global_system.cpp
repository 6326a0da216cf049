/*
 * Creates, resets and destroys the record that holds a model's states, variables, hooks and helper
 * objects, and publishes one such record as the current system. InitGlobalSystem fixes the array
 * sizes, and the clear, copy and backup functions rely on those sizes afterwards. Functions
 * without a system argument work on the record last given to SetGlobalSystem, so that call has to
 * come first; without it the plain queries return a default, while GetVar and SetVar end the run.
 * Named data stores hang off the record as a linked list, and property slots are found by a fixed
 * name table.
 */
#include "runtime/kernel/global_system.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/disclog.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/linear_analysis_auto.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/results_file.h"
#include "runtime/kernel/run_flags.h"
#include "runtime/kernel/run_params.h"
#include "runtime/kernel/runstats.h"
#include "runtime/kernel/wallclock.h"
#include "runtime/parameters/global_params_minimal.h"
#include "runtime/solvers/solver_members.h"

// The lock-free assertion guarantees that reading the current system never waits on a hidden lock.
std::atomic<GlobalSystem *> tvkCurrentSystem{nullptr};
static_assert(std::atomic<GlobalSystem *>::is_always_lock_free);

namespace {

// The position of a name is its slot number, so reordering or inserting entries would shift the
// slots of those after it. Position 0 is a placeholder because that slot stores the capacity, and
// the closing null ends the search in TvkGetPropertyIndex.
const char *const propertylist[] = {"Zero position is not used",
                                    "TVK_STATE_STATUS",
                                    "AERO_Aircraft_Props",
                                    "AERO_Env_Props",
                                    "HYD_Index",
                                    "HYD_Fluid",
                                    "PFROMRHO_TABLES",
                                    "THH_HHX",
                                    "THH_Fluid",
                                    "THH_RB_Props",
                                    "THH_Nodes",
                                    "THH_Flows",
                                    "THH_Discontinuity",
                                    "EM_MagnetProps",
                                    "ESG_Profiles",
                                    "PN_Gas_Props",
                                    "PN_Real_Gas_Props",
                                    "GM_Cnum",
                                    "GM_Mixtures",
                                    "GM_Diffusion_Data",
                                    "MA_Condensates",
                                    "CS_AirVelocity",
                                    "CS_GMV",
                                    "CS_IOVAR",
                                    "TH_Material",
                                    "TH_Air",
                                    "TH_AmbProps",
                                    "FI_Gas",
                                    "FI_Pdrop",
                                    "SUBSYSTEM",
                                    "ACTIVITY",
                                    "BINARYTREE",
                                    "INITIAL_STATE_REGISTER",
                                    "ENG_Fuel",
                                    "ENG_Gprops",
                                    "ENG_Globals",
                                    "ENG_Turb_Globals",
                                    "EXH_chemform",
                                    "TPF_complam",
                                    "TPF_compmu",
                                    "TPF_cppolynom",
                                    "TPF_ecs",
                                    "TPF_flow",
                                    "TPF_cpexp",
                                    "TPF_h1",
                                    "TPF_h2",
                                    "TPF_mix",
                                    "TPF_helm",
                                    "TPF_humidair",
                                    "TPF_iconesp",
                                    "TPF_janaf",
                                    "TPF_sigma",
                                    "TPF_speclam",
                                    "TPF_fluidprops",
                                    "TPF_simplef",
                                    "TPF_young2",
                                    "TPF_younglam",
                                    "AC_moistair",
                                    "CFD1D_CfgMgr",
                                    "PLM_assembly",
                                    "M6DOF_assembly",
                                    "TR_OIL",
                                    "DRV_Vars",
                                    "DRV_Veh",
                                    "ACF_Nodes",
                                    "ACF_Flows",
                                    nullptr};

// Must equal the position of "BINARYTREE" in the list above, as DeleteGlobalSystem frees this slot
// by number.
const int kBinaryTreeSlot = 31;

// Never returns null, since MemoryError does not return; callers therefore use the result
// unchecked. calloc also rejects a count whose byte size would overflow.
template <typename T>
T *AllocZeroed(size_t count, const char *where) {
  if (count == 0) count = 1;  // a valid pointer even for empty models
  void *p = std::calloc(count, sizeof(T));
  if (!p) MemoryError(where);
  return static_cast<T *>(p);
}

// A value change too small to move the old value by a fifth of it counts as
// no change (NaN on either side counts as a change).
bool DiffersBeyondRounding(double oldValue, double newValue) {
  if (std::isnan(oldValue) || std::isnan(newValue)) return true;
  if (newValue == oldValue) return false;
  // With an old value of 1.0, a new value two units in the last place higher adds 0.4 unit, which
  // rounds back to 1.0: no change. Three units higher adds 0.6, which rounds up: a change. The
  // volatile makes the sum be stored as a double, so extra register precision cannot defeat the
  // test. Opposite infinities also end up as a change.
  volatile double q = oldValue + (newValue - oldValue) / 5.0;
  return std::isnan(q) || q != oldValue;
}

// Takes tout as an argument because the two public backup functions read it through different
// accessors. The backup's arrays were sized from the same counts, so the copies fit as long as
// those counts do not change.
void BackupInto(GlobalSystem *system, double time, double tout) {
  BackupStates *b = InitBackupStates(system);
  b->time = time;
  b->tout = tout;
  b->lastPrintTime = system->lastPrintTime;
  std::memcpy(b->states, system->states, sizeof(double) * size_t(system->numUnknowns));
  std::memcpy(b->variables, system->variables, sizeof(double) * size_t(system->numVariables));
  if (system->numExtra > 0)
    std::memcpy(b->extras, system->extras, sizeof(double) * size_t(system->numExtra));
}

// Needs an earlier BackupInto: on a system without a backup, InitBackupStates would supply a
// zeroed set and those zeros would overwrite the live values. The saved tout is returned rather
// than stored, so that the caller can write it with its own setter.
double RestoreFrom(GlobalSystem *system) {
  BackupStates *b = InitBackupStates(system);
  system->time = b->time;
  system->lastPrintTime = b->lastPrintTime;
  std::memcpy(system->states, b->states, sizeof(double) * size_t(system->numUnknowns));
  std::memcpy(system->variables, b->variables, sizeof(double) * size_t(system->numVariables));
  if (system->numExtra > 0)
    std::memcpy(system->extras, b->extras, sizeof(double) * size_t(system->numExtra));
  return b->tout;
}
}  // namespace

// Builds a record with zeroed arrays and the default results-file hooks. It does not make the
// record current; that takes SetGlobalSystem. The caller owns the result and releases it with
// DeleteGlobalSystem.
extern "C" GlobalSystem *InitGlobalSystem(int numDifferentialStates, int numVariables,
                                          int numUnknowns, int numExtra) {
  // The differential states are counted among the unknowns, so there can be no fewer unknowns than
  // differential states. Checking signs here also keeps the later size_t casts from turning a
  // negative count into a huge one.
  if (numDifferentialStates < 0 || numVariables < 0 || numUnknowns < numDifferentialStates ||
      numExtra < 0) {
    tvkfprintf(stderr,
               "InitGlobalSystem: invalid sizes (%d states, %d variables, %d unknowns, "
               "%d extras)\n",
               numDifferentialStates, numVariables, numUnknowns, numExtra);
    TvkExit(1);
  }
  auto *s = AllocZeroed<GlobalSystem>(1, "InitGlobalSystem");
  tvkfprintf(stdout, "Instantiating a system with %d unknowns.\n", numUnknowns);
  s->runParams = AllocZeroed<RunParams>(1, "InitGlobalSystem");
  s->firstCall = 1;
  s->time = -1e30;
  s->numDifferentialStates = numDifferentialStates;
  s->numUnknowns = numUnknowns;
  s->numVariables = numVariables;
  const size_t n = size_t(numUnknowns);
  s->states = AllocZeroed<double>(n, "InitGlobalSystem");
  s->stepControlCounts = AllocZeroed<int>(n, "InitGlobalSystem");
  s->stepControlCountsWritten = AllocZeroed<int>(n, "InitGlobalSystem");
  s->derivatives = AllocZeroed<double>(n, "InitGlobalSystem");
  s->variables = AllocZeroed<double>(size_t(numVariables), "InitGlobalSystem");
  s->previousVariables = AllocZeroed<double>(size_t(numVariables), "InitGlobalSystem");
  // Without extras the pointer stays null, which is why the backup code tests numExtra before
  // copying.
  if (numExtra > 0) {
    s->numExtra = numExtra;
    s->extras = AllocZeroed<double>(size_t(numExtra), "InitGlobalSystem");
  }
  // Sizes alone cannot tell an implicit model without implicit variables from
  // an explicit one (its hooks come later): such a record gets both work areas.
  if (tvk::IsExplicit(s))
    s->explicitWork = AllocZeroed<double>(13 * size_t(numDifferentialStates), "InitGlobalSystem");
  // Allocated for explicit systems too; ClearGlobalSystem repeats this size of unknowns plus 21,
  // so the two must change together.
  s->implicitWork = AllocZeroed<int>(n + 21, "InitGlobalSystem");
  s->fileNames = NewGlobalFilenames();
  s->globalParams = CreateTVKGlobalParams();
  s->initResultsHook = InitTVKResOutput;
  s->resultsRowHook = TVKResOutput;
  s->outputResultsHook = TVKResOutputResults;
  s->slaveOutputHook = TVKResOutputResultsSlave;
  s->slaveFlushHook = TVKResFlushResultsSlave;
  s->readFileHook = TvkReadFile;
  s->closeResultsHook = CloseResultsFile;
  s->propertySlots = AllocZeroed<void *>(TVK_NUM_PROPERTY_SLOTS, "InitGlobalSystem");
  int *capacity = AllocZeroed<int>(1, "InitGlobalSystem");
  *capacity = TVK_NUM_PROPERTY_SLOTS;
  // Slot 0 carries the number of slots as a heap int, which is freed together with the slot array.
  s->propertySlots[0] = capacity;
  s->discontinuityHandling = InitDiscontinuityHandling(s);
  s->wallClock = InitWallClockSyncHandling(s);
  s->runStats = CreateRunStatsStruct();
  if (numDifferentialStates > 0)
    s->lockedStateFlags = AllocZeroed<int>(size_t(numDifferentialStates), "InitGlobalSystem");
  s->perfFile = nullptr;
  s->alaStudy = new_ALA_STUDY();
  s->discLog = DISCLOG_Create();
  s->lastPrintTime = 1e-30;
  s->backup = nullptr;
  return s;
}

// Passes on the handling objects that InitGlobalSystem stored in the record, so it can only follow
// that call.
void tvk::RegisterEndOfRunClears(GlobalSystem *system) {
  if (!system) return;
  RegisterEndOfRun<DiscontinuityHandling, ClearDiscontinuityHandling>(
      system, system->discontinuityHandling);
  RegisterEndOfRun<WallClockSyncHandling, ClearWallClockSyncHandling>(system, system->wallClock);
}

// Returns the numeric arrays and run parameters to zero in place, keeping the allocations, sizes
// and hooks. Pointers into these arrays therefore stay valid, and firstCall and time get the same
// start values as in InitGlobalSystem.
extern "C" void ClearGlobalSystem(GlobalSystem *s) {
  if (!s) return;
  s->assemblyNecessary = 0;
  if (s->runParams) std::memset(s->runParams, 0, sizeof(RunParams));
  s->firstCall = 1;
  s->time = -1e30;
  const size_t n = size_t(s->numUnknowns);
  std::memset(s->states, 0, n * sizeof(double));
  std::memset(s->stepControlCounts, 0, n * sizeof(int));
  std::memset(s->stepControlCountsWritten, 0, n * sizeof(int));
  std::memset(s->derivatives, 0, n * sizeof(double));
  std::memset(s->variables, 0, size_t(s->numVariables) * sizeof(double));
  std::memset(s->previousVariables, 0, size_t(s->numVariables) * sizeof(double));
  // Thirteen doubles per differential state, as allocated: a system with 4 of them clears 52.
  if (s->explicitWork)
    std::memset(s->explicitWork, 0, 13 * size_t(s->numDifferentialStates) * sizeof(double));
  if (s->implicitWork) std::memset(s->implicitWork, 0, (n + 21) * sizeof(int));
  if (s->numDifferentialStates > 0 && s->lockedStateFlags)
    std::memset(s->lockedStateFlags, 0, size_t(s->numDifferentialStates) * sizeof(int));
}

// Releases the record and what it owns; null is accepted. The record itself goes last, because
// several of the release functions still receive it and read their pointers from it.
extern "C" void DeleteGlobalSystem(GlobalSystem *s) {
  if (!s) return;
  // First, while the file names still exist (a failed last write names the
  // results file).
  if (s->resultsStream) {
    // A write that failed was said by the step it failed in, and the file
    // took no row after it: a run not terminated is closed without saying
    // it again (the termination says it, as its failure).
    s->resultsStream->writeFailed = 0;
    try {
      // A negative descriptor means there is no open file to close, but the stream object still
      // has to be freed below.
      if (s->resultsStream->fd >= 0) CloseResultsFile(s);
    } catch (const tvk::FatalExit &) {
      // The write failure was reported; deletion goes on.
    }
    tvk::FreeResultsStream(s->resultsStream);
  }
  std::free(s->states);
  std::free(s->stepControlCounts);
  std::free(s->stepControlCountsWritten);
  std::free(s->derivatives);
  std::free(s->variables);
  std::free(s->previousVariables);
  std::free(s->fixedIndexes);
  std::free(s->extras);
  std::free(s->explicitWork);
  std::free(s->implicitWork);
  std::free(s->previousInputs);
  if (s->fileNames) {
    // Frees only the strings, so the set needs its own free.
    DeleteGlobalFilenames(s->fileNames);
    std::free(s->fileNames);
  }
  // A registry that was never released by the unload signal goes with the
  // record (its callbacks are not called).
  tvk::FreeAtEndRegistry(s);
  for (DataStore *d = s->dataStores; d;) {
    // The link is saved before the node holding it is freed. The data pointer of a store is not
    // freed here; it stays the responsibility of whoever put it there.
    DataStore *next = d->next;
    std::free(d->name);
    std::free(d);
    d = next;
  }
  if (s->propertySlots) {
    // Of the slot contents only the capacity and the binary tree are freed here; other slots lose
    // just their pointer.
    std::free(s->propertySlots[0]);
    std::free(s->propertySlots[kBinaryTreeSlot]);
    std::free(s->propertySlots);
  }
  if (s->solverMember) {
    // The member was made by one of two solver families and must go back to the same one, so
    // IsExplicit has to give the same answer as when it was created.
    if (tvk::IsExplicit(s))
      FreeExplicitSolverMember(s);
    else
      FreeImplicitSolverMember(s);
  }
  if (s->fixedStepMember) FreeFixedStepSolverMember(s);
  std::free(s->runParams);
  std::free(s->runStats);
  std::free(s->runFlags);
  tvk::DeleteTVKGlobalParams(s->globalParams);
  std::free(s->discontinuityHandling);
  std::free(s->wallClock);
  std::free(s->lockedStateFlags);
  if (s->backup) {
    // Releases the arrays inside the backup, after which the structure can be freed.
    FreeBackupstatesData(s->backup);
    std::free(s->backup);
  }
  // The study and the discontinuity log are released by their own code
  // during the run; whatever is left goes with the record.
  tvk::FreeAlaStudy(s->alaStudy);
  tvk::FreeDisclog(s->discLog);
  std::free(s);
}

// The release store makes everything written to the record beforehand visible to a thread that
// reads the pointer with acquire ordering. Passing null leaves no current system.
extern "C" GlobalSystem *SetGlobalSystem(GlobalSystem *system) {
  tvkCurrentSystem.store(system, std::memory_order_release);
  return system;
}

extern "C" GlobalSystem *GetGlobalSystem(void) { return TvkCurrentSystem(); }

extern "C" int GetNumStates(void) {
  GlobalSystem *s = TvkCurrentSystem();
  return s ? s->numUnknowns : 0;
}

// An index outside 0 to numVariables - 1, or no current system, is fatal rather than answered with
// a default value.
extern "C" double GetVar(int index) {
  GlobalSystem *s = TvkCurrentSystem();
  if (!s || index < 0 || index >= s->numVariables) {
    tvkfprintf(stderr, "GetVar: invalid variable index %d\n", index);
    TvkExit(1);
  }
  return s->variables[index];
}

extern "C" void SetVar(int index, double value) {
  GlobalSystem *s = TvkCurrentSystem();
  if (!s || index < 0 || index >= s->numVariables) {
    tvkfprintf(stderr, "SetVar: invalid variable index %d\n", index);
    TvkExit(1);
  }
  s->variables[index] = value;
}

// Turns an address into an element index, or -1 when it does not point at the start of an element.
// With 8-byte doubles, an address 24 bytes past the array start gives 3, and one 20 bytes past it
// gives -1.
extern "C" int GetIndex(const double *array, int count, const double *address) {
  if (!array || !address) return -1;
  // Compare as integers: pointer comparison across objects is not defined.
  auto base = reinterpret_cast<uintptr_t>(array);
  auto addr = reinterpret_cast<uintptr_t>(address);
  if (addr < base) return -1;
  uintptr_t offset = addr - base;
  if (offset % sizeof(double) != 0) return -1;
  uintptr_t i = offset / sizeof(double);
  // The address just past the last element gives i equal to count and is rejected.
  return i < uintptr_t(count) ? int(i) : -1;
}

extern "C" int GetStateVarIndex(const double *address) {
  GlobalSystem *s = TvkCurrentSystem();
  if (!s) return -1;
  return GetIndex(s->states, s->numUnknowns, address);
}

extern "C" int GetVarIndex(const double *address) {
  GlobalSystem *s = TvkCurrentSystem();
  if (!s) return -1;
  return GetIndex(s->variables, s->numVariables, address);
}

// Replaces the whole list of fixed indexes with a copy, so the caller keeps its own array. A count
// of zero or less, or a null list, simply empties it.
extern "C" void SetGlobalSystemFixed(GlobalSystem *system, int count, const int *indexes) {
  if (!system) return;
  std::free(system->fixedIndexes);
  system->fixedIndexes = nullptr;
  system->numFixed = 0;
  if (count <= 0 || !indexes) return;
  system->fixedIndexes = static_cast<int *>(std::malloc(sizeof(int) * size_t(count)));
  if (!system->fixedIndexes) MemoryError("SetGlobalSystemFixed");
  std::memcpy(system->fixedIndexes, indexes, sizeof(int) * size_t(count));
  // Set only once the copy exists; until then the count is 0, so IsFixed never scans a missing
  // array.
  system->numFixed = count;
}

extern "C" int IsFixed(int index) {
  GlobalSystem *s = TvkCurrentSystem();
  if (!s) return 0;
  for (int i = 0; i < s->numFixed; ++i)
    if (s->fixedIndexes[i] == index) return 1;
  return 0;
}

// Takes the snapshot that AreVarsChanged compares with; until the first call the comparison is
// against zeros.
extern "C" void CopyVars(GlobalSystem *system) {
  if (!system) return;
  std::memcpy(system->previousVariables, system->variables,
              sizeof(double) * size_t(system->numVariables));
}

extern "C" int AreVarsChanged(GlobalSystem *system) {
  if (!system) return 0;
  for (int i = 0; i < system->numVariables; ++i)
    if (DiffersBeyondRounding(system->previousVariables[i], system->variables[i])) return 1;
  return 0;
}

extern "C" int firstc_(void) {
  GlobalSystem *s = TvkCurrentSystem();
  return s ? s->firstCall : 0;
}

extern "C" int ConstructionLevel_(void) {
  GlobalSystem *s = TvkCurrentSystem();
  return s ? s->constructionLevel : 0;
}

extern "C" double GetLastPrintTime(void) {
  GlobalSystem *s = TvkCurrentSystem();
  return s ? s->lastPrintTime : 1e-30;
}

// Tests one bit of the print flags and asks isprint_ only if it is set. With flags 5, bits 1 and 4
// pass this test but bit 2 does not, so isactivity_ and isenergy_ can be 1 while ispower_ is 0.
static int PrintFlagSet(int bit) {
  GlobalSystem *s = TvkCurrentSystem();
  if (!s || !s->runParams) return 0;
  return (s->runParams->printFlags & bit) && isprint_() == 1 ? 1 : 0;
}

extern "C" int isactivity_(void) { return PrintFlagSet(1); }
extern "C" int ispower_(void) { return PrintFlagSet(2); }
extern "C" int isenergy_(void) { return PrintFlagSet(4); }

extern "C" void SetAssemblyNecessary_(const int *flag) {
  GlobalSystem *s = TvkCurrentSystem();
  if (s && flag) s->assemblyNecessary = *flag;
}

extern "C" int IsAssemblyNecessary_(void) {
  GlobalSystem *s = TvkCurrentSystem();
  return s ? s->assemblyNecessary : 0;
}

// Both name and key must match, so one name can hold several stores under different keys.
extern "C" DataStore *TvkFindDataStore(GlobalSystem *system, const char *name, int key) {
  if (!system || !name) return nullptr;
  for (DataStore *d = system->dataStores; d; d = d->next)
    if (d->key == key && std::strcmp(d->name, name) == 0) return d;
  return nullptr;
}

extern "C" DataStore *TvkNewDataStore(GlobalSystem *system, const char *name, int key, void *data) {
  if (!system || !name) return nullptr;
  // A known name and key pair gets its data replaced instead of a second entry, so the list holds
  // no duplicates. The old data pointer is dropped without being freed.
  if (DataStore *d = TvkFindDataStore(system, name, key)) {
    d->data = data;
    return d;
  }
  auto *d = static_cast<DataStore *>(std::calloc(1, sizeof(DataStore)));
  char *copy = strdup(name);
  // Either allocation may have failed alone; both are released first because MemoryError does not
  // come back.
  if (!d || !copy) {
    std::free(d);
    std::free(copy);
    MemoryError("TvkNewDataStore");
  }
  d->name = copy;
  d->key = key;
  d->data = data;
  d->next = system->dataStores;
  system->dataStores = d;
  return d;
}

// A null result means either that there is no such store or that its data is null;
// TvkFindDataStore tells the two apart.
extern "C" void *TvkGetDataStore(GlobalSystem *system, const char *name, int key) {
  DataStore *d = TvkFindDataStore(system, name, key);
  return d ? d->data : nullptr;
}

// Changes an existing store only and returns 1 when there is none, unlike TvkNewDataStore, which
// adds it.
extern "C" int TvkSetDataStore(GlobalSystem *system, const char *name, int key, void *data) {
  DataStore *d = TvkFindDataStore(system, name, key);
  if (!d) return 1;
  d->data = data;
  return 0;
}

// Returns the slot number for a name, for example 1 for "TVK_STATE_STATUS" and 31 for
// "BINARYTREE". The search starts at 1, so slot 0 is never handed out, and an unknown or null name
// ends the run.
extern "C" int TvkGetPropertyIndex(const char *name) {
  if (name)
    for (int i = 1; propertylist[i]; ++i)
      if (std::strcmp(propertylist[i], name) == 0) return i;
  tvkfprintf(stderr,
             "TvkGetPropertyIndex: Asked for an unknown property (%s)- probably mismatch in "
             "library versions\n",
             name ? name : "(null)");
  TvkExit(1);
}

// Allocates the backup on first use and returns the same one afterwards, so repeated backups
// overwrite a single set.
extern "C" BackupStates *InitBackupStates(GlobalSystem *system) {
  if (!system) return nullptr;
  if (system->backup) return system->backup;
  auto *b = AllocZeroed<BackupStates>(1, "InitBackupStates");
  b->states = AllocZeroed<double>(size_t(system->numUnknowns), "InitBackupStates");
  b->variables = AllocZeroed<double>(size_t(system->numVariables), "InitBackupStates");
  if (system->numExtra > 0)
    b->extras = AllocZeroed<double>(size_t(system->numExtra), "InitBackupStates");
  // Attached only when complete, so a failed allocation never leaves a half-built backup on the
  // system.
  system->backup = b;
  return b;
}

// Pair this with GetBackupOfStatesValues, and the D-prefixed backup with the D-prefixed restore:
// each pair saves and restores tout through matching accessors.
extern "C" void DoBackupOfStatesValues(GlobalSystem *system, double time) {
  if (system) BackupInto(system, time, GetTout(system));
}

extern "C" void DDoBackupOfStatesValues(GlobalSystem *system, double time) {
  if (system) BackupInto(system, time, DGetTout(system));
}

extern "C" void GetBackupOfStatesValues(GlobalSystem *system) {
  if (system) SetTout(system, RestoreFrom(system));
}

extern "C" void DGetBackupOfStatesValues(GlobalSystem *system) {
  if (system) DSetTout(system, RestoreFrom(system));
}

extern "C" void FreeBackupstatesData(BackupStates *backup) {
  if (!backup) return;
  std::free(backup->states);
  std::free(backup->extras);
  std::free(backup->variables);
  // Nulling the pointers makes a second call harmless, but the structure must not be used for
  // another backup, as InitBackupStates would return it without its arrays.
  backup->states = backup->extras = backup->variables = nullptr;
}
