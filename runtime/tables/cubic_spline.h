// 1-D cubic splines addressed by handles, and the tridiagonal solvers they
// rest on.
#pragma once

extern "C" {
int splinit_(int *n, double *x, double *y, int *leftEnd, double *leftSlope, int *rightEnd,
             double *rightSlope, int *leftExt, int *rightExt);
double getspl_(int *handle, double *x);
double getspd_(int *handle, double *x);
double getsp2_(int *handle, double *x, int *memory);
double freespl_(int *handle);
// Tridiagonal solve without pivoting: a sub-diagonal (a[0] unused), b
// diagonal, c super-diagonal (c[n-1] unused), d right-hand side; b and d are
// overwritten.
void thomas_(int *n, double *a, double *b, double *c, double *d, double *out);
// Cyclic system of a periodic spline (rows 0 and n-1 describe one knot);
// the inputs are left unchanged.
void modthomas(int *n, double *a, double *b, double *c, double *d, double *out);
}

// The abscissa of a cubic spline's first knot (its lowest for rising
// abscissae); ends the run, as getspl_ does, for an invalid handle.
double CubicSplineFirstKnot(int handle);
