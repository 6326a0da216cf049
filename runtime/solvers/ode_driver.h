// The ODE driver: integrates an explicit model (all unknowns are
// differential states) over the variable-step solver of ode_solver.h, one
// results row per print time, restarting after every discontinuity, with
// the stabilizing run through the consistent-start search.
#pragma once
#include <cstdint>

extern "C" {
struct GlobalSystem;
struct SparseMatrix;

// The work area of the driver, held in the system record's solverMember
// (n is numUnknowns). It owns its seven arrays and the matrix container.
typedef struct ExplicitSolverMember {
  double *correction;        // accumulated corrector correction; row scratch
  double *derivativeWork;    // f(t, y) of the current evaluation
  double *weights;           // reciprocal error weights
  int *zeroDerivativeFlags;  // 1 until the state's derivative is found non-zero
  double *absTol;            // absolute tolerance per state
  double *relTol;            // relative tolerance per state
  double unitRoundoff;       // machine epsilon
  double finalTime;          // output times are clamped to it
  struct SparseMatrix *iterationMatrix;
  double *outputWork;        // derivatives of rows; interpolated states
  double continueTime;       // where to continue after a smooth discontinuity
  int continueFlag;          // 1: continue instead of restarting
  double absFinalTime;       // set by SetAbsFinalTime_ only
  int itol;                  // always 2: both tolerances per state
  int64_t *discontinuities;  // run statistics
  int64_t *adamsSteps;       // run statistics, 12 counts
  int64_t *bdfSteps;         // run statistics, 5 counts
  int solverSteps;           // step attempts since IntegrateInit
  double tout;               // next output time
  double *minStepUsed;       // run statistics
  double *maxStepUsed;       // run statistics
  // 1 when the last request ended at its end time with the solver's
  // history valid there (no event landed at its end, no interrupt): a
  // request whose cold-start flag is clear continues from it.
  int endedAtEnd;
  // 1 when the last request landed on an event at its end and restarted
  // the solver there (its discontinuity counted, logged and, with the
  // printout, given its row): the next fresh start adds none of that.
  int restartedAtEnd;
  // 1 until the run's first request starts: its fresh start is the start of
  // the integration, whose row the printout writes.
  int firstRequest;
  // The time the last request reached: its end, or the time an interrupt
  // stopped it at (the states and the model's variables are that time's).
  double reachedTime;
} ExplicitSolverMember;

int IntegrateInit(struct GlobalSystem *system, double t, double t2);
int IntegrateStep(struct GlobalSystem *system, double t, double tEnd);
int IntegrateEnd(struct GlobalSystem *system, double t, double t2);
void FreeExplicitSolverMember(struct GlobalSystem *system);
double GetTout(struct GlobalSystem *system);
void SetTout(struct GlobalSystem *system, double t);
void SetFinalTimeInExplSolver(struct GlobalSystem *system, double t);
void SetAbsFinalTime_(struct GlobalSystem *system, double t);
}

namespace tvk::ode {
// The time the last IntegrateStep reached (see reachedTime); NaN without a
// work area.
double TimeReached(const struct GlobalSystem *system);
}  // namespace tvk::ode
