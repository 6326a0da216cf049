// Readers of XY matrices, text-line lists, response-surface files, linear
// models and state-space files. What a reader hands out belongs to its
// caller, who releases it with free():
// - rtablexy_: the data array; tvkreadjac_ and tvkreadssp_: A, B, C, D and
//   the states (each may be null);
// - rtableml_: each of the count lines, then the array;
// - rsmread_: the blocks with rsmfreelist_ (type, factor and response
//   counts as returned); the factor and response names, count entries each,
//   then the array; the unused names and values, whose arrays end with a
//   null entry.
// Nothing is handed out on failure. The sizes a file declares are checked
// against what the file can hold before anything is allocated for them.
#pragma once

#include "runtime/tables/table_files.h"

extern "C" {
int rtablexy_(const char *name, int *rows, int *columns, double **data, const char *separators,
              TableUnits units);
int tpf_rtablexy_(const char *name, int *rows, int *columns, double **data);
char **rtableml_(const char *name, int *count, int *skipComments);
int rsmread_(const char *name, int *factorCount, int *responseCount, char ***factorNames,
             char ***responseNames, double ****blocks, char ***unusedNames, char ***unusedValues,
             int *type);
int tvkreadjac_(const char *name, int *n, int *m, int *l, double **A, double **B, double **C,
                double **D, double **states);
int tvkreadssp_(const char *name, int *n, int *m, int *l, double **A, double **B, double **C,
                double **D, double **states);
int tpf_readsingleline(const char *name, char *buffer, int *size);
}
