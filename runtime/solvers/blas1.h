// Level-1 BLAS routines of the system BLAS library (Fortran calling
// convention: every argument by address).
#pragma once

extern "C" {
int idamax_(const int *n, const double *x, const int *incx);
void dscal_(const int *n, const double *a, double *x, const int *incx);
void daxpy_(const int *n, const double *a, const double *x, const int *incx, double *y,
            const int *incy);
double dasum_(const int *n, const double *x, const int *incx);
double ddot_(const int *n, const double *x, const int *incx, const double *y, const int *incy);
}
