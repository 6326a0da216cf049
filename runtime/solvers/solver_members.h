// Work areas of the integrators held by the system record, and the accessors
// of their next output time used by the state backup.
#pragma once

extern "C" {
struct GlobalSystem;

// Work area of the ODE driver.
typedef struct ExplicitSolverMember {
  double tout;
} ExplicitSolverMember;

// Fixed-step solver record.
typedef struct FixedStepSolverMember {
  int rkMode;
  int intermediateStep;
  int stepCount;
} FixedStepSolverMember;

void FreeExplicitSolverMember(struct GlobalSystem *system);
void FreeFixedStepSolverMember(struct GlobalSystem *system);
double GetTout(struct GlobalSystem *system);
void SetTout(struct GlobalSystem *system, double t);
}

// The DAE driver's work area and its accessors.
#include "solvers/dae_member.h"

