// Least-squares line and parabola fits, and direct piecewise-linear
// interpolation in tables held by the caller (the caller keeps the
// remembered interval).
#pragma once

extern "C" {
// Coefficients c0, c1, c2 of c0 + c1 x + c2 x^2 (malloc'd, three doubles), or
// null; err: 0 success, 1 singular, 2 no memory. type 1 line, 2 parabola.
double *Polyfit(double *x, double *y, int n, int type, int *err);
double linter_(double *x, double *X, double *Y, int *n, int *pos, int *extrap);
double lintde_(double *x, double *X, double *Y, int *n, int *pos, int *extrap);
double linter2_(double *x1, double *x2, int *N1, double *X1, int *N2, double *X2, double *Z,
                int *pos1, int *pos2, int *extrap);
void linert_varmass_(double *m, double *cm, double *F, double *kv, double *Fc, double *Fs,
                     double *kw, double *v, double *acc, int *state);
}
