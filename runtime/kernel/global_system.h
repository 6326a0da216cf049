// The system record: the whole state of the one model instance of a model
// library, its creation, reset and deletion, the current-system pointer,
// state and variable access, the fixed-variable list, the state backup, the
// named data stores and the property slots.
#pragma once
#include <atomic>
#include <cstdio>

extern "C" {
struct GlobalSystem;
struct RunParams;
struct RunFlags;
struct GlobalFilenames;
struct TVKGlobalParams;
struct ResultsStream;
struct DiscontinuityHandling;
struct RunStatsStruct;
struct WallClockSyncHandling;
struct ALA_STUDY;
struct DISCLOG;

// Named data store: one node of a singly linked list, newest first.
typedef struct DataStore {
  char *name;  // own copy
  int key;
  void *data;  // not owned
  struct DataStore *next;
} DataStore;

// State backup used when the model runs as a slave.
typedef struct BackupStates {
  double time;
  double tout;
  double lastPrintTime;
  double *states;     // numUnknowns
  double *extras;     // numExtra, only when numExtra > 0
  double *variables;  // numVariables
} BackupStates;

typedef void (*TvkExitHook)(struct GlobalSystem *system, int code);
typedef int (*TvkDisplayMessageHook)(struct GlobalSystem *system, const char *text);
typedef void (*TvkDerivativeFunction)(struct GlobalSystem *system, double *derivatives,
                                      double *states, double time, int *flag);
typedef void (*TvkDerivativeColumnFunction)(struct GlobalSystem *system, double *column,
                                            double *states, double time, int column_index);
typedef void (*TvkResidualFunction)(struct GlobalSystem *system, double time, const double *states,
                                    const double *derivatives, double *residual, int *flag);
typedef void (*TvkResidualColumnFunction)(struct GlobalSystem *system, double time,
                                          const double *states, const double *derivatives,
                                          double *residual, int column_index);
typedef void (*TvkResultsRowHook)(struct GlobalSystem *system, double time, double *states,
                                  double *derivatives, int *flag);
typedef int (*TvkOutputResultsHook)(struct GlobalSystem *system, double time);
typedef struct ResultsStream *(*TvkInitResultsHook)(int numVariables);
typedef void (*TvkReadFileHook)(struct GlobalSystem *system, double *startTime, double *states);
typedef int (*TvkCloseResultsHook)(struct GlobalSystem *system);
typedef void (*TvkSlaveOutputHook)(struct GlobalSystem *system, double time);
typedef void (*TvkSlaveFlushHook)(struct GlobalSystem *system);

#define TVK_NUM_PROPERTY_SLOTS 100

typedef struct GlobalSystem {
  int firstCall;
  int assemblyNecessary;
  int constructionLevel;
  double time;
  int coldStart;
  int stepCount;
  int interruptRequested;
  struct RunParams *runParams;
  void *solverMember;  // ImplicitSolverMember* or ExplicitSolverMember*
  struct FixedStepSolverMember *fixedStepMember;
  int numDifferentialStates;
  int numUnknowns;
  double *states;
  double *derivatives;
  int *stepControlCounts;
  int *stepControlCountsWritten;
  int numExtra;
  double *extras;
  double *explicitWork;  // 13 * numDifferentialStates, explicit model only
  int *implicitWork;     // numUnknowns + 21, implicit model only
  int numVariables;
  double *variables;
  double *previousVariables;
  int numInputs;
  int numOutputs;
  double *previousInputs;
  int numFixed;
  int *fixedIndexes;
  struct GlobalFilenames *fileNames;
  struct TVKGlobalParams *globalParams;
  struct ResultsStream *resultsStream;
  struct DiscontinuityHandling *discontinuityHandling;
  struct RunFlags *runFlags;
  struct RunStatsStruct *runStats;
  DataStore *dataStores;
  FILE *errorFile;
  int errorFileClosed;
  TvkExitHook exitHook;
  TvkDisplayMessageHook displayMessageHook;
  TvkDerivativeFunction derivativeFunction;
  TvkDerivativeColumnFunction derivativeColumnFunction;
  TvkResidualFunction residualFunction;
  TvkResidualColumnFunction residualColumnFunction;
  TvkResultsRowHook resultsRowHook;
  TvkOutputResultsHook outputResultsHook;
  TvkInitResultsHook initResultsHook;
  TvkReadFileHook readFileHook;
  TvkCloseResultsHook closeResultsHook;
  void **propertySlots;   // TVK_NUM_PROPERTY_SLOTS entries; slot 0 -> int capacity
  int *lockedStateFlags;  // numDifferentialStates, null when there are none
  struct WallClockSyncHandling *wallClock;
  FILE *perfFile;
  struct ALA_STUDY *alaStudy;
  struct DISCLOG *discLog;
  double lastPrintTime;
  TvkSlaveOutputHook slaveOutputHook;
  TvkSlaveFlushHook slaveFlushHook;
  BackupStates *backup;
} GlobalSystem;

// Creation and deletion.
GlobalSystem *InitGlobalSystem(int numDifferentialStates, int numVariables, int numUnknowns,
                               int numExtra);
void ClearGlobalSystem(GlobalSystem *system);
void DeleteGlobalSystem(GlobalSystem *system);
GlobalSystem *SetGlobalSystem(GlobalSystem *system);
GlobalSystem *GetGlobalSystem(void);

// Access (current system).
int GetNumStates(void);
double GetVar(int index);
void SetVar(int index, double value);
int GetIndex(const double *array, int count, const double *address);
int GetStateVarIndex(const double *address);
int GetVarIndex(const double *address);
void SetGlobalSystemFixed(GlobalSystem *system, int count, const int *indexes);
int IsFixed(int index);
void CopyVars(GlobalSystem *system);
int AreVarsChanged(GlobalSystem *system);
int firstc_(void);
int ConstructionLevel_(void);
double GetLastPrintTime(void);
int isactivity_(void);
int ispower_(void);
int isenergy_(void);
void SetAssemblyNecessary_(const int *flag);
int IsAssemblyNecessary_(void);

// Data stores.
DataStore *TvkNewDataStore(GlobalSystem *system, const char *name, int key, void *data);
DataStore *TvkFindDataStore(GlobalSystem *system, const char *name, int key);
void *TvkGetDataStore(GlobalSystem *system, const char *name, int key);
int TvkSetDataStore(GlobalSystem *system, const char *name, int key, void *data);

// Property slots: index 1..65 of a library name; unknown names are fatal.
int TvkGetPropertyIndex(const char *name);

// State backup (slave mode).
BackupStates *InitBackupStates(GlobalSystem *system);
void DoBackupOfStatesValues(GlobalSystem *system, double time);
void DDoBackupOfStatesValues(GlobalSystem *system, double time);
void GetBackupOfStatesValues(GlobalSystem *system);
void DGetBackupOfStatesValues(GlobalSystem *system);
void FreeBackupstatesData(BackupStates *backup);
}

// The current system, set only by SetGlobalSystem. Read from another thread
// as well (a host's interrupt request during a run), so it is atomic; the
// release of its store makes the record it points to visible with it.
// Readable inline by code that asks for it on every call (the property
// evaluations); everything else calls GetGlobalSystem.
extern std::atomic<GlobalSystem *> tvkCurrentSystem;
inline GlobalSystem *TvkCurrentSystem() { return tvkCurrentSystem.load(std::memory_order_acquire); }

namespace tvk {
// The records of one run that the system record keeps from run to run (its
// discontinuity handling and wall clock) are cleared at the end of every
// run: registers their clears for this run unless it has. Called at the
// start of every run.
void RegisterEndOfRunClears(GlobalSystem *system);

// An explicit (ODE) model has as many unknowns as differential states. An
// implicit model may have no implicit variable either; it is told apart by
// its residual function without a derivative function (the ODE driver gives
// an explicit model a residual adapter beside its derivative function).
inline bool IsExplicit(const GlobalSystem *system) {
  if (system->residualFunction && !system->derivativeFunction) return false;
  return system->numDifferentialStates == system->numUnknowns;
}

// The interrupt flag of a run is raised from another thread (the host's, or
// the runner's when it stops a run) while the run's solvers poll it, so every
// read and write of it is atomic.
inline bool InterruptRaised(int &flag) { return std::atomic_ref<int>(flag).load() != 0; }
inline bool InterruptRequested(GlobalSystem *system) {
  return InterruptRaised(system->interruptRequested);
}
inline void SetInterrupt(GlobalSystem *system, int value) {
  std::atomic_ref<int>(system->interruptRequested).store(value);
}
}  // namespace tvk
