// Linearisation of explicit models y' = f(t, y, u) by central differences
// with Richardson extrapolation: the matrices of
//   x' = A x + B u,  z = C x + D u
// over the linear-analysis states, controls u and observers z, and the
// perturbation step of the generated derivative code.
#pragma once

#include "runtime/solvers/sparse_matrix.h"

struct GlobalSystem;

extern "C" {
// Called by the generated derivative code while *flag is 5: after the
// states and inputs are copied in and after every submodel.
void LPerturbIfNecessary(int *flag);

int LComputeA(GlobalSystem *system, int n, int s, double t, double *y, SparseMatrix *A);
int LComputeB(GlobalSystem *system, int n, int s, int nu, double t, double *y, SparseMatrix *B);
int LComputeC(GlobalSystem *system, int n, int nz, int s, double t, double *y, SparseMatrix *C);
int LComputeD(GlobalSystem *system, int n, int nz, int nu, double t, double *y, SparseMatrix *D);

// The linearisation into the caller's matrices, without a file; 1 when
// every computation succeeded.
int LDoLinearAnalysisOnDemand(GlobalSystem *system, int n, double t, double *y, SparseMatrix *A,
                              SparseMatrix *B, SparseMatrix *C, SparseMatrix *D);
}

namespace tvk {
struct OdePerturbation {
  int index;
  double step;
  double sign;
};
OdePerturbation GetOdePerturbation();
void ResetOdePerturbation();
}  // namespace tvk
