// Readers of XY matrices, text-line lists, response-surface files, linear
// models and state-space files. Arrays handed out are released by the caller
// with free() (response-surface blocks with rsmfreelist_).
#pragma once

#include "tables/table_files.h"

extern "C" {
int rtablexy_(const char *name, int *rows, int *columns, double **data, const char *separators, TableUnits units);
int tpf_rtablexy_(const char *name, int *rows, int *columns, double **data);
char **rtableml_(const char *name, int *count, int *skipComments);
int rsmread_(const char *name, int *factorCount, int *responseCount, char ***factorNames, char ***responseNames,
             double ****blocks, char ***unusedNames, char ***unusedValues, int *type);
int tvkreadjac_(const char *name, int *n, int *m, int *l, double **A, double **B, double **C, double **D,
                double **states);
int tvkreadssp_(const char *name, int *n, int *m, int *l, double **A, double **B, double **C, double **D,
                double **states);
int tpf_readsingleline(const char *name, char *buffer, int *size);
}
