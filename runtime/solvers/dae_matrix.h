// DAE solver kernels: residual wrapper, iteration matrices by finite
// differences, the consistent-start Jacobian, linear solve, weights, norms
// and interpolation between steps.
#pragma once

#include "runtime/solvers/sparse_matrix.h"

struct GlobalSystem;

extern "C" {
void evalfunc(GlobalSystem *system, double t, double *y, double *yp, double *delta, int *flag);
void ddajac(GlobalSystem *system, SparseMatrix *pd, int *neq, double *t, double *y, double *yp,
            const double *delta, double *cj, double *h, int *ier, const double *wt, double *e,
            double *wm, int *iwork, double *uround, int *ntemp);
void myjac(GlobalSystem *system, SparseMatrix *pd, int *neq, double *t, double *y, double *yp,
           const double *f0, int *ier, const double *wt, double *uround, double *h, int *mode,
           double *factor);
int GetColumnOfJac(GlobalSystem *system, int n, int j, double del, double t, double *y, double *yp,
                   const double *f0, double *out);
int CompleteJacobian(int n, const int *mode, double h, SparseMatrix *pd, double *factor);
void SetDamping(void);
void ddaslv(SparseMatrix *pd, int *neq, double *b, int *iwork);
void ddawts(int *neq, const double *rtol, const double *atol, const double *y, double *wt);
double ddanrm(int *neq, const double *v, const double *wt);
double ddanrm2(int *neq, const double *v, const double *wt, const int *skip);
double ddanrmbis(int *neq, const double *v, const double *wt);
void ddatrp(double *x, double *xout, double *yout, double *ypout, int *neq, int *kold,
            const double *phi, const double *psi);
}

namespace tvk::dae {
// The columns of the residual's difference quotients come from the model's
// per-column function: the model has one, it has at least four unknowns and
// the integrator optimisation is not disabled.
bool ResidualColumnsUsable(GlobalSystem *system, int neq);
}  // namespace tvk::dae
