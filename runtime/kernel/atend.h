// At-end, heartbeat and model-unload registries of a system.
#pragma once

extern "C" {
struct GlobalSystem;

typedef void (*TvkAtEndIntFunction)(int code, int argument);
typedef void (*TvkAtEndPtrFunction)(int code, void *argument);
typedef void (*TvkUnloadCallback)(void);

typedef struct FuncInfo {
  int kind;                // 0: function takes an int argument, 1: a pointer argument
  void (*function)(void);  // TvkAtEndIntFunction or TvkAtEndPtrFunction
  int intArgument;
  void *pointerArgument;
} FuncInfo;

typedef struct IntInfo {
  int *address;
  int value;
} IntInfo;

typedef struct DoubleInfo {
  double *address;
  double value;
} DoubleInfo;

typedef struct VectorOfFuncInfo {
  int size;
  int capacity;
  FuncInfo *items;
} VectorOfFuncInfo;
typedef struct VectorOfIntInfo {
  int size;
  int capacity;
  IntInfo *items;
} VectorOfIntInfo;
typedef struct VectorOfDoubleInfo {
  int size;
  int capacity;
  DoubleInfo *items;
} VectorOfDoubleInfo;
typedef struct VectorOfCallbackFunc {
  int size;
  int capacity;
  TvkUnloadCallback *items;
} VectorOfCallbackFunc;

typedef struct AtEndRegistry {
  VectorOfFuncInfo *heartbeatFunctions;
  VectorOfFuncInfo *atEndFunctions;
  VectorOfIntInfo *intResets;
  VectorOfDoubleInfo *doubleResets;
  int heartbeatResetInstalled;
  int lastHeartbeat;
  VectorOfCallbackFunc *unloadCallbacks;
} AtEndRegistry;

int TvkInstallAtEndIntOrPtr(struct GlobalSystem *system, int kind, void (*function)(void),
                            int intArgument, void *pointerArgument);
int TvkInstallAtEnd(TvkAtEndIntFunction function, int argument);
int TvkInstallAtEndEx(struct GlobalSystem *system, TvkAtEndIntFunction function, int argument);
int TvkInstallAtEndPtr(TvkAtEndPtrFunction function, void *argument);
int TvkInstallAtEndPtrEx(struct GlobalSystem *system, TvkAtEndPtrFunction function, void *argument);
int TvkResetIntAtEnd(int *address, int value);
int TvkResetDblAtEnd(double *address, double value);
int TvkInstallAtHeartbeat(TvkAtEndIntFunction function, int argument);
VectorOfCallbackFunc *TvkInstallOnModelUnload(TvkUnloadCallback function);

int TvkCallAtEnd(int code);
double TvkCallAtHeartbeat(void);
void resetLastHeartBeat(int code, int argument);
void TvkSignalModelUnload(void);
}

namespace tvk {
// Frees the registry of a system without calling anything (used when a
// system record is deleted while its registry still exists).
void FreeAtEndRegistry(GlobalSystem *system);

// A record that stays from run to run has its end-of-run function `atEnd`
// (which brings it back to its initial values) called at the end of every
// run. The registry forgets its functions once it has called them, so the
// function is registered once in every run: the record carries whether it
// is registered in this run (its member `end_of_run_registered`), which the
// function registered clears after `atEnd`; the next run's first
// RegisterEndOfRun registers it again.
template <class Record, TvkAtEndPtrFunction atEnd>
void ResetAtEndOfRun(int code, void *record) {
  atEnd(code, record);
  if (record) static_cast<Record *>(record)->end_of_run_registered = 0;
}

// Registers the end-of-run function of a system's record unless this run
// has. Returns the record.
template <class Record, TvkAtEndPtrFunction atEnd>
Record *RegisterEndOfRun(GlobalSystem *system, Record *record) {
  if (system && record && !record->end_of_run_registered) {
    TvkInstallAtEndPtrEx(system, ResetAtEndOfRun<Record, atEnd>, record);
    record->end_of_run_registered = 1;
  }
  return record;
}

// Clock of the heartbeat, replaceable by tests (seconds).
using HeartbeatClock = long (*)();
void SetHeartbeatClock(HeartbeatClock clock);
}  // namespace tvk
