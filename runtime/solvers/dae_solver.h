// The BDF solver for F(t, y, y') = 0 (orders 1 to 5, fixed-leading-
// coefficient form) with discontinuity landing and sampling.
#pragma once

#include <cstdint>

#include "runtime/solvers/sparse_matrix.h"

struct GlobalSystem;

extern "C" {
void ddassl(GlobalSystem *system, SparseMatrix *iterationMatrix, int *neq, double *t, double *y,
            double *yp, double *tout, int *info, double *rtol, double *atol, int *idid,
            double *rwork, int *lrw, int *iwork, int *liw, double *minStepUsed, double *maxStepUsed,
            int64_t *bdfSteps, const int *is_constraint, double *tDiscOut, double *yDisc,
            double *ypDisc);

void DTakeSample(GlobalSystem *system, const double *x, const double *xend, int *neq, int *kold,
                 double *y, double *yp, double *delta, const double *phi, const double *psi,
                 double *tout);
void LACheckLoop(GlobalSystem *system, double limit, double x, double *y, double *yp, int neq,
                 int kold, const double *phi, const double *psi);
void LocateDiscontinuity(GlobalSystem *system, int n, double t, double *y, double *yp, double *uOld,
                         double *delta, int *flag);
}

namespace tvk::dae {
// Forget the solver's per-library statics (work vectors, restart counts).
void ResetSolverState();
// The start of a new run of the model: the solver's work vectors refilled
// as at their set-up, its restart counts and pending discontinuity
// forgotten, so that the run goes as the first one of the library.
void StartSolverRun();
// Whether the solver's last step passed the output time tout, before any
// discontinuity it landed on: a continuation call for tout then returns its
// interpolation in that step (idid 3) without a step.
bool OutputTimeInLastStep(double tout);
}  // namespace tvk::dae
