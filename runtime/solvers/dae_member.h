// The DAE driver's work area, kept in the system record's solverMember.
#pragma once

#include <cstdint>

extern "C" {
struct GlobalSystem;
struct SparseMatrix;

typedef struct ImplicitSolverMember {
  double timeSpan;  // final time minus start time of DIntegrateInit
  double startTime;
  double tout;          // next output time
  double *maxStepUsed;  // into the run statistics
  double *minStepUsed;
  int info[15];              // the solver's option vector
  int consistentStartSteps;  // failed searches of the consistent start
  int64_t *discontinuities;  // into the run statistics
  int64_t *bdfSteps;         // 5 counts
  int64_t *adamsSteps;
  double finalTime;
  struct SparseMatrix *iterationMatrix;
  double *rwork;  // 40-double header
  double *yAtDiscontinuity;
  double *ypAtDiscontinuity;
  double *absTol;
  double *relTol;
  // The time the last request reached: its end, or the time an interrupt
  // stopped it at, the last output time the solver's last step passed (the
  // end of that step when it passed none, or where a stopped search left
  // it); the unknowns and the model's variables are that time's.
  double reachedTime;
} ImplicitSolverMember;

void FreeImplicitSolverMember(struct GlobalSystem *system);
double DGetTout(struct GlobalSystem *system);
void DSetTout(struct GlobalSystem *system, double t);
}

namespace tvk::dae {
// The time the last DIntegrateStep reached (see reachedTime); NaN without a
// work area.
double TimeReached(const struct GlobalSystem *system);
}  // namespace tvk::dae
