// Linear-analysis result files (<circuit>.jacN, <circuit>.jacN.<ext>):
// the linearisation of the model at each requested time, for implicit
// models with the algebraic part eliminated; the in-memory linearisation of
// implicit models; and the linearisation-based matrices of the consistent
// initialisation.
//
// File layout: a header "s nu nz time"; A (s x s), B (s x nu), C (nz x s),
// D (nz x nu), each only when both its dimensions are positive; for an
// implicit model the line "Index of nilpotency is <k>" followed by the
// matrices B1, D1, B2, D2, B3, D3 the elimination created; then the values
// of the s linear-analysis states, one per line.
#pragma once

#include <cstdio>

#include "runtime/solvers/sparse_matrix.h"

struct GlobalSystem;

extern "C" {
void DDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y, double *yp);
// Frees the matrices (null ones are skipped) and closes the file; with a
// file name (a failed linearisation) the file is removed and the failure
// reported.
void DFinishLinearization(FILE *file, double t, const char *fileName, SparseMatrix *E,
                          SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1, SparseMatrix *B2,
                          SparseMatrix *B3, SparseMatrix *C, SparseMatrix *D, SparseMatrix *D1,
                          SparseMatrix *D2, SparseMatrix *D3, SparseMatrix *F);
void LDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y);
void LFinishLinearization(FILE *file, SparseMatrix *A, SparseMatrix *B, SparseMatrix *C,
                          SparseMatrix *D);
// Into the caller's matrices (shapes s x s, s x nu, nz x s, nz x nu, of the
// storage kind of s > 50), without a file; 1 on success.
int DDoLinearAnalysisOnDemand(GlobalSystem *system, int n, double t, double *y, double *yp,
                              SparseMatrix *A, SparseMatrix *B, SparseMatrix *C, SparseMatrix *D);

// E and A over all unknowns (the caller's matrices, of J's kind), A negated,
// and the stabilizing matrix for the modes; 0 on success (also for n < 1),
// -1 when E or A could not be computed (the caller owns and frees E and A).
int NewDDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y, double *yp, int *modes,
                         double h, SparseMatrix *J, double *factor, SparseMatrix *E,
                         SparseMatrix *A);
int AssembleStabilizingMatrix(int n, int *modes, double h, double *factor, SparseMatrix *J,
                              SparseMatrix *E, SparseMatrix *A);
}
