// Linear-analysis result files and the linearisation-based matrices of the
// consistent initialisation.
#pragma once

#include "solvers/sparse_matrix.h"

struct GlobalSystem;

extern "C" {
int NewDDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y, double *yp, int *modes,
                         double h, SparseMatrix *J, double *factor, SparseMatrix *E, SparseMatrix *A);
int AssembleStabilizingMatrix(int n, int *modes, double h, double *factor, SparseMatrix *J,
                              SparseMatrix *E, SparseMatrix *A);
}
