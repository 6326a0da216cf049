// 1-D piecewise-linear splines addressed by handles, and the wrap and
// monotonicity helpers shared by the interpolation families.
#pragma once

extern "C" {
// x wrapped into [table[0], table[n-1]).
double cyclicx_(double *x, double *table, int *n);
// x wrapped by a remembered number of periods *k (held while discontinuities
// are locked, with a request when it would change).
double cyclicx2_(double *x, double *table, int *n, int *k);
// 1 when v[0..n-1] is strictly increasing or decreasing, else 0 with *where
// the 0-based position of the first offending pair.
int CheckMonotonicity(double *v, int n, int *ascending, int *where);

int lsplinit_(int *n, double *x, double *y, int *left, int *right);
double getlspl_(int *handle, double *x, int *disc);
double getlspd_(int *handle, double *x, int *disc);
double getlspi_(int *handle, double *x, int *disc);
double getlspla_(int *handle, double *x, int *disc, int *memory);
double getlspda_(int *handle, double *x, int *disc, int *memory);
double getlspia_(int *handle, double *x, int *disc, int *memory);
double intinvbm_(int *handle, double *x);
double freelsp_(int *handle);
void lsplxtime_(int *handle, int *flag);
}
