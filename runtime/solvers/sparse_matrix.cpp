// Matrix container: dense block or column lists, sparse LU and solve.
//
// Map: the storage choice (setusesparse_, getusesparse_), the container
// (GetSparseMatrixPtr, FreeSparseMatrix, ResetSparseMatrix), entries and
// columns (GetMatValue, SetMatValue, swaps, merges), MatrixNorm, SparseLU,
// SparseSolve and checks.
#include "runtime/solvers/sparse_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/blas1.h"
#include "runtime/solvers/dense_lu.h"

namespace {
// The module's record: the storage choice and the scratch areas shared by
// all containers, grown to what each call needs.
struct MatrixRecord {
  int use_sparse = -1;  // 1 sparse, 0 dense, -1 not decided
  std::vector<double> mergeValues;
  std::vector<int> mergeRows;
  std::vector<double> rowSums;
  std::vector<double> expandValues;
  std::vector<int> expandRows;
};

// One instance serves all containers, so a scratch area holds data only within one call, and calls
// on different matrices must not run at the same time.
MatrixRecord matrices;

template <class T>
T *AllocZeroed(std::size_t n, const char *who) {
  // At least one element is requested, because calloc of zero bytes may return null and would be
  // reported as a memory failure.
  T *p = static_cast<T *>(std::calloc(n > 0 ? n : 1, sizeof(T)));
  if (!p) MemoryError(who);
  return p;
}

// Reallocate the two lists of column c to hold newCapacity entries.
void GrowColumn(SparseMatrix *m, int c, int newCapacity, const char *who) {
  // Each list is stored back right after its own realloc, since the old pointer may be dead. A
  // column starts with null lists, for which realloc allocates. Callers must reread the column's
  // pointers afterwards.
  double *v = static_cast<double *>(std::realloc(m->values[c], sizeof(double) * newCapacity));
  if (!v) MemoryError(who);
  m->values[c] = v;
  int *r = static_cast<int *>(std::realloc(m->rows[c], sizeof(int) * newCapacity));
  if (!r) MemoryError(who);
  m->rows[c] = r;
  m->capacity[c] = newCapacity;
}

// Adds factor times the list x to column col, or subtracts it, for rows from startrow on; entries
// above stay untouched. Both lists must be in ascending row order. The result is built in scratch
// because writing in place would overwrite entries not yet read.
template <bool Subtract>
void MergeColumns(const double *xv, const int *xr, int xcount, SparseMatrix *m, int col,
                  double factor, int startrow, const char *who) {
  int cnt = m->count[col];
  const double *cv = m->values[col];
  const int *cr = m->rows[col];
  std::size_t need = static_cast<std::size_t>(cnt) + std::max(xcount, 0);
  need = std::max<std::size_t>(
      {need, static_cast<std::size_t>(m->nrows), static_cast<std::size_t>(m->ncols), 1});
  if (matrices.mergeValues.size() < need) {
    matrices.mergeValues.resize(need);
    matrices.mergeRows.resize(need);
  }
  (void)who;
  int ps = 0;
  while (ps < cnt && cr[ps] < startrow) ++ps;
  int px = 0;
  while (px < xcount && xr[px] < startrow) ++px;
  // Column rows {0, 2, 5} and x rows {2, 3} with startrow 1 give ps = 1 and merged rows 2, 3, 5,
  // so the new count is 1 + 3 = 4.
  int pc = ps;
  int nm = 0;
  while (pc < cnt || px < xcount) {
    double v;
    int r;
    if (px >= xcount || (pc < cnt && cr[pc] < xr[px])) {
      r = cr[pc];
      v = cv[pc++];
    } else if (pc >= cnt || xr[px] < cr[pc]) {
      r = xr[px];
      v = Subtract ? DoSubtraction(0.0, factor * xv[px]) : factor * xv[px];
      ++px;
    } else {
      r = cr[pc];
      v = Subtract ? DoSubtraction(cv[pc], factor * xv[px]) : cv[pc] + factor * xv[px];
      ++pc;
      ++px;
    }
    // Only subtraction drops results that cancel to zero; addition keeps them as stored zeros, so
    // a stored entry may be 0.0.
    if (Subtract && v == 0.0) continue;
    matrices.mergeValues[nm] = v;
    matrices.mergeRows[nm] = r;
    ++nm;
  }
  int newCount = ps + nm;
  // The old list has been fully read by now, so it may move; the copies below take the pointers
  // from m again. The 10 spare places save a realloc on the next few fill-ins.
  if (newCount > m->capacity[col]) GrowColumn(m, col, newCount + 10, who);
  std::memcpy(m->values[col] + ps, matrices.mergeValues.data(), sizeof(double) * nm);
  std::memcpy(m->rows[col] + ps, matrices.mergeRows.data(), sizeof(int) * nm);
  m->count[col] = newCount;
}
}  // namespace

namespace tvk {
void ResetStorageChoice() { matrices.use_sparse = -1; }

// Position of row r in column c, or -1 when it is not stored. The search stops at the first
// greater row, so it depends on ascending order.
int FindRow(const SparseMatrix *m, int c, int r) {
  const int *rows = m->rows[c];
  for (int p = 0; p < m->count[c]; ++p) {
    if (rows[p] == r) return p;
    if (rows[p] > r) break;
  }
  return -1;
}
}  // namespace tvk

extern "C" {

int setusesparse_(int *flag) {
  // Other values leave the choice as it was, yet are still returned to the caller.
  if (*flag == 0 || *flag == 1) matrices.use_sparse = *flag;
  return *flag;
}

int getusesparse_(void) {
  if (matrices.use_sparse == -1) {
    // 50 states still give dense storage, 51 give sparse. The decision then holds until it is set
    // again or reset, even if the number of states changes.
    int decided = GetNumStates() > 50 ? 1 : 0;
    setusesparse_(&decided);
  }
  return matrices.use_sparse;
}

SparseMatrix *GetSparseMatrixPtr(int ncols, int nrows, int sparse) {
  if (ncols <= 0 || nrows <= 0) return nullptr;
  const char *who = "GetSparseMatrixPtr";
  SparseMatrix *m = AllocZeroed<SparseMatrix>(1, who);
  m->ncols = ncols;
  m->nrows = nrows;
  m->sparse = sparse ? 1 : 0;
  if (m->sparse) {
    // The columns get no entry lists here: pointers are null and capacities zero until the first
    // GrowColumn.
    m->values = AllocZeroed<double *>(ncols, who);
    m->rows = AllocZeroed<int *>(ncols, who);
    m->diag = AllocZeroed<int>(ncols, who);
    m->count = AllocZeroed<int>(ncols, who);
    m->capacity = AllocZeroed<int>(ncols, who);
  } else {
    m->dense = AllocZeroed<double>(static_cast<std::size_t>(ncols) * nrows, who);
  }
  m->perm = AllocZeroed<int>(ncols, who);
  return m;
}

void FreeSparseMatrix(SparseMatrix *m) {
  if (!m) return;
  if (m->values)
    for (int c = 0; c < m->ncols; ++c) std::free(m->values[c]);
  if (m->rows)
    for (int c = 0; c < m->ncols; ++c) std::free(m->rows[c]);
  std::free(m->values);
  std::free(m->rows);
  std::free(m->diag);
  std::free(m->count);
  std::free(m->capacity);
  std::free(m->dense);
  std::free(m->perm);
  std::free(m);
}

void ResetSparseMatrix(SparseMatrix *m) {
  if (m->sparse) {
    // Lists and capacities are kept, so refilling a matrix of the same pattern needs no new
    // allocation.
    for (int c = 0; c < m->ncols; ++c) m->count[c] = 0;
  } else {
    std::fill(m->dense, m->dense + static_cast<std::size_t>(m->ncols) * m->nrows, 0.0);
  }
}

// Reads the column lists, so the container must be a sparse one. An entry that is not stored
// counts as zero.
double GetMatValue(const SparseMatrix *m, int row, int col) {
  int p = tvk::FindRow(m, col, row);
  return p < 0 ? 0.0 : m->values[col][p];
}

int SetMatValue(SparseMatrix *m, int row, int col, double value) {
  int cnt = m->count[col];
  int *rows = m->rows[col];
  int p = 0;
  while (p < cnt && rows[p] < row) ++p;
  bool stored = p < cnt && rows[p] == row;
  // A nonzero or NaN is stored, in its sorted place; a zero removes the entry instead, so the list
  // stays short.
  if (value != 0.0 || std::isnan(value)) {
    if (stored) {
      m->values[col][p] = value;
      return 0;
    }
    if (cnt + 1 > m->capacity[col]) GrowColumn(m, col, cnt + 1, "SetMatValue");
    double *v = m->values[col];
    rows = m->rows[col];
    std::memmove(v + p + 1, v + p, sizeof(double) * (cnt - p));
    std::memmove(rows + p + 1, rows + p, sizeof(int) * (cnt - p));
    v[p] = value;
    rows[p] = row;
    m->count[col] = cnt + 1;
  } else if (stored) {
    double *v = m->values[col];
    std::memmove(v + p, v + p + 1, sizeof(double) * (cnt - p - 1));
    std::memmove(rows + p, rows + p + 1, sizeof(int) * (cnt - p - 1));
    m->count[col] = cnt - 1;
  }
  return 0;
}

// Exchanges rows r1 and r2 within one column and returns the value that ends up in row r1. It
// needs r1 < r2, because the search for r2 starts where the search for r1 ended.
double SparseSwapRowsInColumn(SparseMatrix *m, int col, int r1, int r2) {
  int cnt = m->count[col];
  if (cnt == 0) return 0.0;
  int *rows = m->rows[col];
  double *v = m->values[col];
  int p1 = 0;
  while (p1 < cnt && rows[p1] < r1) ++p1;
  bool has1 = p1 < cnt && rows[p1] == r1;
  if (p1 == cnt) p1 = cnt - 1;
  int p2 = p1;
  while (p2 < cnt && rows[p2] < r2) ++p2;
  bool has2 = p2 < cnt && rows[p2] == r2;
  if (!has2) p2 = p2 - 1;  // one before the first greater row (or the last)
  if (!has1 && !has2) return 0.0;
  if (has1 && has2) {
    std::swap(v[p1], v[p2]);
    return v[p1];
  }
  if (has1) {
    double val = v[p1];
    // Only r1 is stored: its value moves down to r2 and the entries between close up. Rows {1, 3,
    // 6} with r1 = 1 and r2 = 5 become {3, 5, 6}, and row r1 is now zero.
    for (int p = p1; p < p2; ++p) {
      v[p] = v[p + 1];
      rows[p] = rows[p + 1];
    }
    v[p2] = val;
    rows[p2] = r2;
    return 0.0;
  }
  double val = v[p2];
  // The reverse case: rows {3, 5, 6} with r1 = 1 and r2 = 5 become {1, 3, 6}.
  for (int p = p2; p > p1; --p) {
    v[p] = v[p - 1];
    rows[p] = rows[p - 1];
  }
  v[p1] = val;
  rows[p1] = r1;
  return val;
}

void AddSparseColumns(const double *xvalues, const int *xrows, int xcount, SparseMatrix *m, int col,
                      double factor, int startrow) {
  MergeColumns<false>(xvalues, xrows, xcount, m, col, factor, startrow, "AddSparseColumns");
}

void SubtractSparseColumns(const double *xvalues, const int *xrows, int xcount, SparseMatrix *m,
                           int col, double factor, int startrow) {
  MergeColumns<true>(xvalues, xrows, xcount, m, col, factor, startrow, "SubtractSparseColumns");
}

// Adds a times b to c, entry by entry. c must be a separate matrix, since it is rewritten while a
// and b are still being read.
void AddSparseMatrixProduct(const SparseMatrix *a, const SparseMatrix *b, SparseMatrix *c) {
  for (int i = 0; i < b->ncols; ++i) {
    for (int j = 0; j < a->nrows; ++j) {
      double s = GetMatValue(c, j, i);
      for (int p = 0; p < b->count[i]; ++p) s += GetMatValue(a, j, b->rows[i][p]) * b->values[i][p];
      SetMatValue(c, j, i, s);
    }
  }
}

// Weighted row-sum norm: the largest over i of w[i] times the sum of |m(i,j)| / w[j]. With w = {1,
// 2}, a row 0 holding 2 and 3 gives (2/1 + 3/2) * 1 = 3.5. No weight may be zero.
double MatrixNorm(const SparseMatrix *m, const double *w) {
  if (matrices.rowSums.size() < static_cast<std::size_t>(m->nrows))
    matrices.rowSums.resize(m->nrows);
  std::fill(matrices.rowSums.begin(), matrices.rowSums.begin() + m->nrows, 0.0);
  for (int j = 0; j < m->ncols; ++j) {
    double inv = 1.0 / w[j];
    for (int p = 0; p < m->count[j]; ++p)
      matrices.rowSums[m->rows[j][p]] += std::fabs(m->values[j][p]) * inv;
  }
  double best = 0.0;
  for (int i = 0; i < m->nrows; ++i) best = std::max(best, matrices.rowSums[i] * w[i]);
  return best;
}

// Replaces column col by the nonzero and NaN entries of a full column of nrows values. Scanning
// rows upwards yields the ascending order the lists need.
void IncludeExpandedColumnToSparseMatrix(SparseMatrix *m, const double *column, int col) {
  if (matrices.expandValues.size() < static_cast<std::size_t>(m->nrows)) {
    matrices.expandValues.resize(m->nrows);
    matrices.expandRows.resize(m->nrows);
  }
  int n = 0;
  for (int r = 0; r < m->nrows; ++r) {
    if (column[r] != 0.0 || std::isnan(column[r])) {
      matrices.expandValues[n] = column[r];
      matrices.expandRows[n] = r;
      ++n;
    }
  }
  if (n > m->capacity[col]) GrowColumn(m, col, 2 * n, "IncludeExpandedColumnToSparseMatrix");
  if (n > 0) {
    std::memcpy(m->values[col], matrices.expandValues.data(), sizeof(double) * n);
    std::memcpy(m->rows[col], matrices.expandRows.data(), sizeof(int) * n);
  }
  m->count[col] = n;
}

// Factors a square sparse matrix in place by Gaussian elimination with partial pivoting. info is 0
// on success, otherwise the 1-based column without a usable pivot; the factorization is then
// incomplete and must not go to SparseSolve.
void SparseLU(SparseMatrix *m, int *info) {
  const int n = m->ncols;
  const int one = 1;
  *info = 0;
  if (n == 1) {
    if (GetMatValue(m, 0, 0) == 0.0) *info = 1;
    m->diag[0] = 0;
    m->perm[0] = 0;
    return;
  }
  for (int k = 0; k <= n - 2; ++k) {
    int cnt = m->count[k];
    if (cnt == 0) {
      *info = k + 1;
      return;
    }
    int *rows = m->rows[k];
    double *v = m->values[k];
    // Entries before start belong to the finished upper factor; the pivot is sought from row k
    // down.
    int start = 0;
    while (start < cnt && rows[start] < k) ++start;
    if (start == cnt) {
      *info = k + 1;
      return;
    }
    // The position holds after the exchange too: the pivot ends up at start whether or not row k
    // was stored before.
    m->diag[k] = start;
    int best = start;
    for (int p = start + 1; p < cnt; ++p)
      if (std::fabs(v[p]) > std::fabs(v[best])) best = p;
    // A pivot stored as exactly zero is a singular column.
    if (v[best] == 0.0) {
      *info = k + 1;
      return;
    }
    int l = rows[best];
    m->perm[k] = l;
    if (l != k) {
      // With both rows stored, swapping the values is enough. Otherwise the entry of row l must
      // move up to start and take row number k, which shifts the entries between.
      if (rows[start] == k)
        std::swap(v[start], v[best]);
      else
        SparseSwapRowsInColumn(m, k, k, l);
    }
    // Multipliers are stored negated, so elimination is an addition. Pivot 4 with 2 below gives
    // -0.5; a later column with 8 in row k and 5 below becomes 5 + 8 * (-0.5) = 1.
    double t = -1.0 / v[start];
    int below = cnt - start - 1;
    if (below > 0) dscal_(&below, &t, v + start + 1, &one);
    for (int j = k + 1; j < n; ++j) {
      // The row exchange is applied to each later column just before its update, and t is that
      // column's value in row k afterwards. Earlier columns are not exchanged, so SparseSolve must
      // repeat the interchanges step by step.
      t = (l == k) ? GetMatValue(m, k, j) : SparseSwapRowsInColumn(m, j, k, l);
      if (t != 0.0 && below > 0)
        AddSparseColumns(m->values[k] + start + 1, m->rows[k] + start + 1, below, m, j, t, k + 1);
    }
  }
  // The last column has nothing to eliminate, only a pivot to test. Its diagonal is the last
  // entry, as no row lies beyond n - 1.
  if (GetMatValue(m, n - 1, n - 1) != 0.0) {
    m->perm[n - 1] = n - 1;
    m->diag[n - 1] = m->count[n - 1] - 1;
  } else {
    *info = n;
  }
}

// Solves with the factors from SparseLU, overwriting b with the solution. The diagonals must be
// nonzero, which info = 0 ensures.
void SparseSolve(const SparseMatrix *m, double *b) {
  const int n = m->ncols;
  for (int k = 0; k <= n - 2; ++k) {
    int l = m->perm[k];
    double t = b[l];
    if (l != k) {
      b[l] = b[k];
      b[k] = t;
    }
    // Forward step: the multipliers carry their sign already, so they are added. With columns {4,
    // 2} and {8, 5} and b = {12, 7}, b[1] becomes 7 + 12 * (-0.5) = 1.
    for (int p = m->diag[k] + 1; p < m->count[k]; ++p) b[m->rows[k][p]] += t * m->values[k][p];
  }
  // Back substitution by columns: once b[k] is known, its share is taken from the rows above. In
  // the same example b[1] = 1, then b[0] = (12 - 8) / 4 = 1.
  for (int k = n - 1; k >= 0; --k) {
    b[k] /= m->values[k][m->diag[k]];
    double t = -b[k];
    for (int p = 0; p < m->diag[k]; ++p) b[m->rows[k][p]] += t * m->values[k][p];
  }
}

// Computes y = m * x for a square sparse matrix. y must not overlap x, as it is cleared first.
void SparseMatVectMultiply(const SparseMatrix *m, const double *x, double *y) {
  for (int i = 0; i < m->ncols; ++i) y[i] = 0.0;
  for (int c = 0; c < m->ncols; ++c)
    for (int p = 0; p < m->count[c]; ++p) y[m->rows[c][p]] += x[c] * m->values[c][p];
}

// The reference is a full n by n array stored by columns. The comparison is exact, without
// tolerance, and prints one line per differing entry; a NaN always differs.
void sparse_compare(const SparseMatrix *m, const double *reference) {
  const int n = m->ncols;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      if (GetMatValue(m, i, j) != reference[i + n * j]) tvkfprintf(stderr, "diff in the matrix\n");
}

// Returns 1 when the rows of each column ascend strictly, the order the searches and merges depend
// on. A duplicate row gives 0; empty columns pass.
int sparse_check(const SparseMatrix *m) {
  for (int c = 0; c < m->ncols; ++c)
    for (int p = 1; p < m->count[c]; ++p)
      if (m->rows[c][p] <= m->rows[c][p - 1]) return 0;
  return 1;
}
}
