// Elimination of the algebraic part of a linearised implicit model: turns
//   E x' = A x + B u,  z = C x + D u + F x'
// into the explicit form
//   x' = A x + B u + B1 u' + B2 u'' + B3 u''',  z = C x + D u + D1 u' + ...
// by Gaussian elimination with full pivoting on E, differentiating the
// algebraic rows whenever the remaining rows of E are all zero (the number
// of passes is the index of nilpotency). Rank decisions are exact. Also the
// exact numerical rank of a sparse square matrix.
#pragma once

#include "runtime/solvers/sparse_matrix.h"

extern "C" {
// Dense and sparse eliminations; 1 on success, 0 on failure. B, C, D, F
// may be null; *B1 .. *D3 must be null on the first call and receive the
// matrices the elimination creates (the caller frees them, also after a
// failure).
int AttemptReduction(int *index, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *C,
                     SparseMatrix *D, SparseMatrix *F, SparseMatrix **B1, SparseMatrix **B2,
                     SparseMatrix **B3, SparseMatrix **D1, SparseMatrix **D2, SparseMatrix **D3);
int AttemptSparseReduction(int *index, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                           SparseMatrix *C, SparseMatrix *D, SparseMatrix *F, SparseMatrix **B1,
                           SparseMatrix **B2, SparseMatrix **B3, SparseMatrix **D1,
                           SparseMatrix **D2, SparseMatrix **D3);
// The output equation after a successful elimination: C += F A, D += F B,
// Di += F Bi.
void ReconstructCandD(SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1, SparseMatrix *B2,
                      SparseMatrix *B3, SparseMatrix *C, SparseMatrix *D, SparseMatrix *D1,
                      SparseMatrix *D2, SparseMatrix *D3, SparseMatrix *F);
void SparseReconstructCandD(SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1, SparseMatrix *B2,
                            SparseMatrix *B3, SparseMatrix *C, SparseMatrix *D, SparseMatrix *D1,
                            SparseMatrix *D2, SparseMatrix *D3, SparseMatrix *F);

// Rank of a square sparse matrix (M is overwritten).
int SparseGetRank(SparseMatrix *M);

// The steps.
void DoFullPivoting(int k, double *pivot, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                    SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3);
void DoSparseFullPivoting(int k, double *pivot, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                          SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3);
void DoRowOps(int k, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
              SparseMatrix *B2, SparseMatrix *B3);
void DoSparseRowOps(int k, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                    SparseMatrix *B2, SparseMatrix *B3);
void DoDifferentiation(int k, int *allZero, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                       SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3);
void DoSparseDifferentiation(int k, int *allZero, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                             SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3);
void RecontructAandB(SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                     SparseMatrix *B2, SparseMatrix *B3);
void SparseReconstruct(SparseMatrix *E, SparseMatrix *X);
int ReorderRowsOfAAndB(SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                       SparseMatrix *B2, SparseMatrix *B3);
int SparseReorderRowsOfAAndB(SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                             SparseMatrix *B2, SparseMatrix *B3);
void InterchangeRows(double *scratch, double *X, int nrows, int ncols, const int *perm);
void SparseInterchangeRows(SparseMatrix *E, SparseMatrix *X);
void MoveSparseColumn(int k, int *allZero, double factor, SparseMatrix *src, int srcCol,
                      SparseMatrix *dst, int dstCol);
int GetColumnNumber(int value, int n, const int *vector);

int CreateSingleMatrixStorage(double **block, int n);
void FreePermVectors(void **vector);
}
