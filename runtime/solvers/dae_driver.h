// The DAE driver: consistent start, one solver call per print interval,
// results rows, discontinuity stops and restarts.
#pragma once

#include "runtime/solvers/dae_member.h"

// Gives the driver C linkage: three entry points that return an int and take nearly the same long
// argument list, and a setter for the final time. Caller and driver share the system and the
// arrays behind y, yp, iwork and is_constraint. C names carry no parameter types, so a caller
// built against an older list still links; change declarations, definitions and callers together.
struct GlobalSystem;

extern "C" {
int DIntegrateInit(GlobalSystem *system, int numDifferentialStates, double t, double tFinal,
                   double printInterval, double *y, double *yp, double maxTimeStep, int numUnknowns,
                   int *iwork, double unitRoundoff, double relTolerance, double absTolerance,
                   int disconPrintout, int liw, int lrw, int runStatistics, int stabilizingOptions,
                   int monitorMode, int minDisHandling, int *is_constraint);
// Unlike its two neighbours it takes coldStart and interrupt. Since t is passed by value, the time
// reached cannot come back through it.
int DIntegrateStep(GlobalSystem *system, int numDifferentialStates, double t, double tEnd,
                   double printInterval, double *y, double *yp, double maxTimeStep, int numUnknowns,
                   int *iwork, double unitRoundoff, double relTolerance, double absTolerance,
                   int disconPrintout, int liw, int lrw, int runStatistics, int stabilizingOptions,
                   int monitorMode, int minDisHandling, int coldStart, int *is_constraint,
                   int *interrupt);
int DIntegrateEnd(GlobalSystem *system, int numDifferentialStates, double t, double tFinal,
                  double printInterval, double *y, double *yp, double maxTimeStep, int numUnknowns,
                  int *iwork, double unitRoundoff, double relTolerance, double absTolerance,
                  int disconPrintout, int liw, int lrw, int runStatistics, int stabilizingOptions,
                  int monitorMode, int minDisHandling, int *is_constraint);
void SetFinalTimeInImplSolver(GlobalSystem *system, double t);
}
