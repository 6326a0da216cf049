// N-D splines on rectangular grids of up to 8 axes: piecewise constant,
// multilinear and cubic (at most 5 axes of two or more points), addressed by
// integer handles. Every argument is passed by address.
//
// Axes with a single point are dropped: the spline interpolates over the
// remaining "internal" axes, while every input vector keeps the caller's
// ("given") axis order and length, derivatives along a dropped axis are 0 and
// gradients and packed Hessians come back in the given order.
//
// Evaluation functions return 1 on success and 0 on failure (an invalid or
// released handle, a bad direction) after a message on standard error; the
// "v" variants take every coordinate and every output as a separate pointer.
#pragma once

#include "runtime/tables/ndrank.h"

extern "C" {
// Creation: the handle, or -1 after a message. sizes[dim], axes[dim] (each
// strictly monotonic), values with the first axis fastest, indicators[2*dim]
// (lower, upper) per axis.
int csplinitnd_(int *dim, int *sizes, double **axes, double *values, int *indicators, int *disc);
int lsplinitnd_(int *dim, int *sizes, double **axes, double *values, int *indicators, int *disc);
int splinitnd_(int *dim, int *sizes, double **axes, double *values, int *indicators,
               double *endSlopes, int *extModes, int *disc);

int spleval_(int *h, double *x, double *out);
int splevalv_(int *h, ...);
int splevald_(int *h, int *dir, double *x, double *out);
int splevalvd_(int *h, int *dir, ...);
int splevalalld_(int *h, double *x, double *grad);
int splevalvalld_(int *h, ...);
int splevald2_(int *h, int *dirs, double *x, double *out);
int splevalvd2_(int *h, int *dirs, ...);
int splevalalld2_(int *h, double *x, double *hess);
int splevalvalld2_(int *h, ...);
int splevali_(int *h, double *x, double *out);

int splsetpt_(int *h, int *index, double *value);
int splreorder_(int *h, int *perm);
int splxtime_(int *h, int *axis, int *flag);
int splextrapol_(int *h, double *x);
int splfree_(int *h);
}
