// Consistent initial values and stabilizing runs of implicit models: the
// pseudo-transient search, the choice of unknowns (modes), rank analysis and
// the refinement of initial derivatives.
#pragma once

#include <cstdint>

#include "runtime/solvers/sparse_matrix.h"

struct GlobalSystem;

extern "C" {
// workTimeSpan: the run's time span, the first field of the DAE work area
// (pass the address of the work area's timeSpan).
void myaini(GlobalSystem *system, SparseMatrix *iterationMatrix, const int *nstates,
            const double *t, double *y, double *yp, const int *neq, double *rwork, int *iwork,
            const double *uround, const double *rtol, const double *atol,
            const double *workTimeSpan, int64_t *bdfSteps, const int *isConstraint,
            int *failedSearches, int64_t *discontinuities, int options, int *status, int minDisHan,
            int firstCall);
void FinishMyaini(GlobalSystem *system, double t, double *y, double *yp, double *delta);

int ComputeMode(GlobalSystem *system, SparseMatrix *iterationMatrix, int neq, int nstates, double t,
                double *y, double *yp, double *delta, double *scratch, int *mode, double *factor,
                const int *isConstraint, double *h, int *jcalc);
int MyGetRank(SparseMatrix *m);
void DoColumnOps(int n, double *a, int j, double *max, int *perm);
void AnalyzeJac(int neq, int rank, double t, double *y, double *yp, int *mode, double h,
                double *factor, SparseMatrix *matrix, SparseMatrix *E, SparseMatrix *A);
void ddaini(GlobalSystem *system, SparseMatrix *iterationMatrix, const double *t, const double *y,
            const double *yp, double *ytest, double *yptest, const int *neq, double *h, double *wt,
            int *idid, double *delta, double *rwork, int *iwork, const double *hmin,
            const double *uround, const int *nonneg, int *flagOut, const double *rtol,
            const double *atol);
}
