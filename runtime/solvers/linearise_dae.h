// Linearisation of implicit models G(t, y, y', u) = 0 by central
// differences with Richardson extrapolation: the matrices of
//   E x' = A x + B u,  z = C x + D u + F x'
// over the linear-analysis states, controls u and observers z, the
// perturbation step of the generated residual code, and the accurate
// iteration matrix of the DAE solver.
#pragma once

#include "runtime/solvers/sparse_matrix.h"

struct GlobalSystem;

extern "C" {
// Called by the generated residual code while *ires is 5: after the states
// are copied into the variable array and after every submodel.
void DPerturbIfNecessary(int *ires);
void ComputeDerive(GlobalSystem *system, double t, double *y, double *yp, void *unused,
                   double *delta);

// all != 0: every unknown and every row (rows = n); otherwise the
// linear-analysis states (rows = their number).
int DComputeE(GlobalSystem *system, int n, int rows, double t, double *y, double *yp, int all,
              SparseMatrix *E);
int DComputeA(GlobalSystem *system, int n, int rows, double t, double *y, double *yp, int all,
              SparseMatrix *A);
int DComputeB(GlobalSystem *system, int n, int s, int nu, double t, double *y, double *yp,
              SparseMatrix *B);
int DComputeC(GlobalSystem *system, int n, int nz, int s, double t, double *y, double *yp,
              SparseMatrix *C);
int DComputeD(GlobalSystem *system, int n, int nz, int nu, double t, double *y, double *yp,
              SparseMatrix *D);
int DComputeF(GlobalSystem *system, int n, int nz, int s, double t, double *y, double *yp,
              SparseMatrix *F);

// G_y + cj G_y' from the linearisation, factorised in J.
void ComputeAccurateJac(GlobalSystem *system, SparseMatrix *J, double t, int n, double cj,
                        double *y, double *yp, int *info);
void FreeMat(void **block);
}

namespace tvk {
// The perturbation state as the residual code sees it (tests).
struct DaePerturbation {
  int index;
  double step;
  double sign;
};
DaePerturbation GetDaePerturbation();
void ResetDaePerturbation();
}  // namespace tvk
