// Elimination of the algebraic part of a linearised implicit model, and the
// exact numerical rank of a sparse square matrix.
#pragma once

#include "solvers/sparse_matrix.h"

extern "C" {
int SparseGetRank(SparseMatrix *M);
void DoSparseFullPivoting(int k, double *pivot, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                          SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3);
int GetColumnNumber(int value, int n, const int *vector);
}
