// Readers of 0D lists, 1D curves, grids of 1 to 8 axes and the T1D and T3D
// curve families. Arrays handed out belong to the caller, who releases each
// with free(); nothing is handed out on failure.
#pragma once

#include "runtime/tables/table_files.h"

extern "C" {
void rtable0du_(const char *name, int *count, double **values, TableUnits units);
void rtable0d_(const char *name, int *count, double **values);
void rtable1du_(const char *name, int *n, double **x, double **y, TableUnits units);
void rtable1d_(const char *name, int *n, double **x, double **y);
int rtablend_(const char *name, int *dim, int **sizes, double **axes, double **values,
              TableUnits units);
int rtable2du_(const char *name, int *nx, int *ny, double **x, double **y, double **values,
               TableUnits units);
int rtable2d_(const char *name, int *nx, int *ny, double **x, double **y, double **values);
int rtable3du_(const char *name, int *nx, int *ny, int *nz, double **x, double **y, double **z,
               double **values, TableUnits units);
int rtable3d_(const char *name, int *nx, int *ny, int *nz, double **x, double **y, double **z,
              double **values);
int rtablemd_(const char *name, int **pointCounts, double **x, double **y, double **u,
              TableUnits units);
int rtablem3d_(const char *name, int *p, int **pointCounts, int **sliceCounts, double **x,
               double **y, double **z, double **u, TableUnits units);
}
