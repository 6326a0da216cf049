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
// Clock of the heartbeat, replaceable by tests (seconds).
using HeartbeatClock = long (*)();
void SetHeartbeatClock(HeartbeatClock clock);
}  // namespace tvk
