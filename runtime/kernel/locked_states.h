// Locked and disabled states.
//
// The lock table (one int per explicit state in the system record) says which
// states are held fixed when matrices are built from the model; it is read
// from the .lock file. The state-status table (property slot
// "TVK_STATE_STATUS") says which unknowns are enabled; submodels disable and
// enable states at run time and the solvers multiply the disabled ones out.
#pragma once

extern "C" {
struct GlobalSystem;

typedef struct StateStatus {
  int numberDisabled;
  int *status;  // one per unknown, 1 enabled, 0 disabled
} StateStatus;

// Fills the lock table from "<circuitName>.lock"; 0 when every value was
// read, 1 otherwise (no system, no explicit state, missing or short file).
int SetUpLockedStates(const char *circuitName);
// Copies one value per explicit state; 1 without copying when the system has
// no lock table or explicit state, n is too small or values is missing; else 0.
int SetUpLockedStatesFromMemory(struct GlobalSystem *system, int n, const int *values);
// Lock value of explicit state i (0-based); fatal outside the table.
int IsStateLocked(int i);

StateStatus *InitializeEnableStatesIfNecessary(void);
int enableState_(const double *stateVariable, const int *enable);
// 1 when unknown *i (0-based) is enabled; every unknown is enabled while no
// state-status table exists.
int getStateStatus_(const int *i);
void applyStateStatus(double *values, int n, StateStatus *table);
void FreeStateStatus(void);
}
