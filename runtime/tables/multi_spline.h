// Multiple-curve splines: a family of 1-D curves v_k(x) at values y_k,
// blended linearly in y (T1D), and stacks of such families blended linearly
// in a third variable (T3D).
#pragma once

extern "C" {
int msplinit_(int *n, int *npts, double *x, double *y, double *v, int *top, int *bottom,
              int *leftEnd, double *leftSlope, int *rightEnd, double *rightSlope, int *left,
              int *right, int *type);
double getmspl_(int *handle, double *x, double *y, int *disc);
double getmspdx_(int *handle, double *x, double *y, int *disc);
double getmspdy_(int *handle, double *x, double *y, int *disc);

int m3dsplinit_(int *nz, int *unused, int *npts, int *ncurves, double *x, double *y, double *w,
                double *v, int *top, int *bottom, int *leftEnd, double *leftSlope, int *rightEnd,
                double *rightSlope, int *left, int *right, int *type);
double getm3dspl_(int *handle, double *x, double *y, double *w, int *disc);
double getm3dspdx_(int *handle, double *x, double *y, double *w, int *disc);
double getm3dspdy_(int *handle, double *x, double *y, double *w, int *disc);
double getm3dspdz_(int *handle, double *x, double *y, double *w, int *disc);
}
