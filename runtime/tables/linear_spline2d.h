// 2-D linear (bilinear) splines on rectangular grids, addressed by handles.
#pragma once

extern "C" {
int lsplini2_(int *nx, int *ny, double *x, double *y, double *z, int *xleft, int *xright,
              int *yleft, int *yright);
double getlspl2_(int *handle, double *x, double *y, int *disc);
double getlspdx_(int *handle, double *x, double *y, int *disc);
double getlspdy_(int *handle, double *x, double *y, int *disc);
void setlspl2point_(int *handle, int i, int j, double value);
}
