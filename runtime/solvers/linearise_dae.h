// Linearisation of implicit models by central differences with Richardson
// extrapolation; the accurate iteration matrix of the DAE solver.
#pragma once

#include "solvers/sparse_matrix.h"

struct GlobalSystem;

extern "C" {
void DPerturbIfNecessary(int *ires);
void ComputeDerive(GlobalSystem *system, double t, double *y, double *yp, void *unused, double *delta);
int DComputeE(GlobalSystem *system, int n, int rows, double t, double *y, double *yp, int all,
              SparseMatrix *E);
int DComputeA(GlobalSystem *system, int n, int rows, double t, double *y, double *yp, int all,
              SparseMatrix *A);
void ComputeAccurateJac(GlobalSystem *system, SparseMatrix *J, double t, int n, double cj, double *y,
                        double *yp, int *info);
void FreeMat(void **block);
}
