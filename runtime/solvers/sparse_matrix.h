// The matrix container of the integrators and the linearisation: either a
// dense column-major block or per-column lists of non-zero entries.
#pragma once

extern "C" {

typedef struct SparseMatrix {
  int sparse;       // 1 sparse storage, 0 dense storage
  double **values;  // sparse: per column, the stored values (parallel to rows)
  int **rows;       // sparse: per column, strictly increasing 0-based rows
  int *diag;        // sparse: after SparseLU, position of the pivot in column k
  int *count;       // sparse: entries stored per column
  int *capacity;    // sparse: allocated length of each column's lists
  double *dense;    // dense: ncols x nrows, column-major
  int ncols;
  int nrows;
  int *perm;  // pivot rows or column permutation of the last factorisation
} SparseMatrix;

int setusesparse_(int *flag);
int getusesparse_(void);

SparseMatrix *GetSparseMatrixPtr(int ncols, int nrows, int sparse);
void FreeSparseMatrix(SparseMatrix *m);
void ResetSparseMatrix(SparseMatrix *m);
double GetMatValue(const SparseMatrix *m, int row, int col);
int SetMatValue(SparseMatrix *m, int row, int col, double value);
double SparseSwapRowsInColumn(SparseMatrix *m, int col, int row1, int row2);
void AddSparseColumns(const double *xvalues, const int *xrows, int xcount, SparseMatrix *m, int col,
                      double factor, int startrow);
void SubtractSparseColumns(const double *xvalues, const int *xrows, int xcount, SparseMatrix *m,
                           int col, double factor, int startrow);
void AddSparseMatrixProduct(const SparseMatrix *a, const SparseMatrix *b, SparseMatrix *c);
double MatrixNorm(const SparseMatrix *m, const double *w);
void IncludeExpandedColumnToSparseMatrix(SparseMatrix *m, const double *column, int col);
void SparseLU(SparseMatrix *m, int *info);
void SparseSolve(const SparseMatrix *m, double *b);
void SparseMatVectMultiply(const SparseMatrix *m, const double *x, double *y);
void sparse_compare(const SparseMatrix *m, const double *reference);
int sparse_check(const SparseMatrix *m);
}

namespace tvk {
// Back to the automatic storage choice (decided on the next getusesparse_).
void ResetStorageChoice();
// Position of row r among the stored entries of column c of a sparse
// matrix, or -1.
int FindRow(const SparseMatrix *m, int c, int r);
}  // namespace tvk
