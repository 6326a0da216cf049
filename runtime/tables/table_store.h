// In-memory table store: tables kept under their names, either added through
// this interface (kind 1) or read from a file by a reader (kind 2).
#pragma once

#include "runtime/tables/table_files.h"

extern "C" {
// 0D lists
int rtable0d_add(const char *name, int count, const double *values);
int rtable0d_add2(const char *name, int count, const double *values, char **units, int kind);
int rtable0d_from_memory(const char *name, int *count, double **values, int kind);
int rtable0d_exist(const char *name);

// Grids of 1 to 8 axes (axis 1 varying fastest in the values)
int rtablend_add(const char *name, int dim, const int *sizes, const double *axes,
                 const double *values, char **units);
int rtablend_add2(const char *name, int dim, const int *sizes, const double *axes,
                  const double *values, char **units, int kind);
int rtablend_from_memory(const char *name, int *dim, int **sizes, double **axes, double **values,
                         TableHeader *header, int kind);
int rtablend_exist(const char *name, int *dim);

int rtable1d_add(const char *name, int n, const double *x, const double *y);
int rtable1d_add2(const char *name, int n, const double *x, const double *y, char **units,
                  int kind);
int rtable1d_from_memory(const char *name, int *n, double **x, double **y, TableHeader *header,
                         int kind);

void rtable2d_add(const char *name, int nx, int ny, const double *x, const double *y,
                  const double *values);
int rtable2d_from_memory(const char *name, int *nx, int *ny, double **x, double **y,
                         double **values, int kind);

void rtable3d_add(const char *name, int nx, int ny, int nz, const double *x, const double *y,
                  const double *z, const double *values);
int rtable3d_from_memory(const char *name, int *nx, int *ny, int *nz, double **x, double **y,
                         double **z, double **values, int kind);

// T1D families: k curves, pointCounts[k], x and u of all curves, y one per curve
int rtablemd_add(const char *name, int k, const int *pointCounts, const double *x, const double *y,
                 const double *u, char **units);
int rtablemd_add2(const char *name, int k, const int *pointCounts, const double *x, const double *y,
                  const double *u, char **units, int kind);
int rtablemd_from_memory(const char *name, int **pointCounts, double **x, double **y, double **u,
                         TableHeader *header, int kind);
int rtablemd_exist(const char *name);

// T3D families: p parts of sliceCounts[p] slices, S slices in all
int rtablem3d_add(const char *name, int p, int S, const int *pointCounts, const int *sliceCounts,
                  const double *x, const double *y, const double *z, const double *u, char **units);
int rtablem3d_add2(const char *name, int p, int S, const int *pointCounts, const int *sliceCounts,
                   const double *x, const double *y, const double *z, const double *u, char **units,
                   int kind);
int rtablem3d_from_memory(const char *name, int *p, int **pointCounts, int **sliceCounts,
                          double **x, double **y, double **z, double **u, TableHeader *header,
                          int kind);
int rtablem3d_exist(const char *name);

// Lists of text lines
int rtable_multi_line_add(const char *name, char **lines, int count);
int rtable_multi_line_add2(const char *name, char **lines, int count, int kind);
char **rtableml_from_memory(const char *name, int *count, int *skipComments, int kind);
int rtableml_exist(const char *name);

// XY matrices, stored column after column
int rtablexy_add(const char *name, int rows, int columns, const double *data, char **units);
int rtablexy_add2(const char *name, int rows, int columns, const double *data, char **units,
                  int kind);
int rtablexy_from_memory(const char *name, int *rows, int *columns, double **data,
                         TableHeader *header, int kind);
int rtablexy_exist(const char *name);
}

namespace tvk::tables {
// Additions by the readers, which know how many unit entries they hold.
int Store0d(const char *name, int count, const double *values, char *const *units, int nunits,
            int kind);
int StoreGrid(const char *name, int dim, const int *sizes, const double *axes, const double *values,
              char *const *units, int nunits, int kind);
int StoreT1d(const char *name, int k, const int *pointCounts, const double *x, const double *y,
             const double *u, char *const *units, int nunits, int kind);
int StoreT3d(const char *name, int p, int S, const int *pointCounts, const int *sliceCounts,
             const double *x, const double *y, const double *z, const double *u, char *const *units,
             int nunits, int kind);
int StoreXy(const char *name, int rows, int columns, const double *data, char *const *units,
            int nunits, int kind);
// A 0D copy-out that also hands the stored units to a header.
int Load0d(const char *name, int *count, double **values, TableHeader *header, int kind);
}  // namespace tvk::tables
