// Elimination of the algebraic part of a linearised implicit model (dense
// and sparse variants), and the exact rank of a sparse square matrix.
//
// Map: Reduce (the elimination loop over the dense or sparse steps),
// pivoting, row operations, differentiation, reconstruction and reordering
// of A and B, the output equation, SparseGetRank.
#include "runtime/solvers/eliminate_algebraic.h"

#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/kernel/messages.h"
#include "runtime/solvers/blas1.h"
#include "runtime/solvers/dense_lu.h"

namespace {
// Scratch column of the dense column exchange and the two scratch vectors
// of the sparse reordering; grown as larger matrices come.
struct EliminationScratch {
  std::vector<double> exchangeColumn;
  std::vector<double> scatterValues;
  std::vector<double> gatherValues;
};

EliminationScratch scratch;

// Enlarges v to at least n elements and never shrinks it. Old contents remain, so users must write
// the elements before they read them.
void Grow(std::vector<double> &v, std::size_t n, const char *who) {
  if (v.size() >= n) return;
  try {
    v.resize(n);
  } catch (const std::bad_alloc &) {
    MemoryError(who);
  }
}

// Indices are 0-based and the leading dimension is nrows, unlike the 1-based access of the dense
// LU routines.
double &At(SparseMatrix *M, int r, int c) {
  return M->dense[static_cast<std::size_t>(c) * M->nrows + r];
}

// The derivative matrices B1 to B3, and B itself, may be absent, so a null matrix is skipped.
void SwapDenseRows(SparseMatrix *X, int r1, int r2) {
  if (!X) return;
  for (int c = 0; c < X->ncols; ++c) std::swap(At(X, r1, c), At(X, r2, c));
}

void SwapSparseRows(SparseMatrix *X, int firstCol, int r1, int r2) {
  if (!X) return;
  for (int c = firstCol; c < X->ncols; ++c) SparseSwapRowsInColumn(X, c, r1, r2);
}

// Records the exchange of columns k and c in E's permutation.
void RecordColumnExchange(SparseMatrix *E, int k, int c) {
  const int s = E->ncols;
  // perm[i] is the present position of original column i, so the exchange swaps the two entries
  // whose values are k and c, not the entries at k and c. From [0,1,2], exchanging 0 and 2 gives
  // [2,1,0]; exchanging 1 and 2 then gives [1,2,0].
  const int pk = GetColumnNumber(k, s, E->perm);
  const int pc = GetColumnNumber(c, s, E->perm);
  if (pk >= 0 && pc >= 0) std::swap(E->perm[pk], E->perm[pc]);
}

void ReportNoStorage() {
  tvkfprintf(stderr, "\n\nUnable to complete linearization.\n");
  tvkfprintf(stderr, "Was not able to reduce implicit system.\n");
}

void ReportOnlyZeros() {
  tvkfprintf(stderr, "\n\nUnable to complete linearization.\n");
  tvkfprintf(stderr, "\n\nWas not able to reduce implicit system.\n");
}

// The operations in which the dense and sparse eliminations differ. Reduce calls pivoting for each
// k, then rowOps if the pivot is not zero, or differentiation if it is.
struct Steps {
  bool sparse;
  void (*pivoting)(int, double *, SparseMatrix *, SparseMatrix *, SparseMatrix *, SparseMatrix *,
                   SparseMatrix *, SparseMatrix *);
  void (*rowOps)(int, SparseMatrix *, SparseMatrix *, SparseMatrix *, SparseMatrix *,
                 SparseMatrix *, SparseMatrix *);
  void (*differentiation)(int, int *, SparseMatrix *, SparseMatrix *, SparseMatrix *,
                          SparseMatrix *, SparseMatrix *, SparseMatrix *);
};

// Back substitution and reordering of the sparse variant.
int SparseFinish(SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                 SparseMatrix *B2, SparseMatrix *B3) {
  // Each matrix is back substituted with the factors left in E before any rows are reordered,
  // because the rows of E and X must still correspond.
  for (SparseMatrix *X : {A, B, B1, B2, B3})
    if (X) SparseReconstruct(E, X);
  return SparseReorderRowsOfAAndB(E, A, B, B1, B2, B3);
}

// Works on E x' = A x + B u + B1 u' + B2 u'' + B3 u''' until E can be solved for x'. A zero pivot
// at step k means that rows k and below of E are zero and hold algebraic equations; these are
// differentiated and the elimination starts over. Returns 1 on success and 0 on failure, with the
// number of differentiations added to *index.
int Reduce(const Steps &steps, int *index, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
           SparseMatrix *C, SparseMatrix **B1, SparseMatrix **B2, SparseMatrix **B3,
           SparseMatrix **D1, SparseMatrix **D2, SparseMatrix **D3) {
  const int s = E->ncols;
  const int nu = B ? B->ncols : 0;
  const int nz = C ? C->nrows : 0;
  const int kind = steps.sparse ? 1 : E->sparse;
  SparseMatrix **derivedB[3] = {B1, B2, B3};
  SparseMatrix **derivedD[3] = {D1, D2, D3};
  // Every differentiation pass starts the elimination again; the index and
  // the column permutation carry over.
  for (;;) {
    // The identity is set only before the first differentiation. Later passes work on an E whose
    // columns are already exchanged, and resetting perm would lose track of which state each one
    // belongs to.
    if (*index == 0)
      for (int i = 0; i < s; ++i) E->perm[i] = i;
    bool restarted = false;
    for (int k = 0; k < s && !restarted; ++k) {
      double pivot = 0.0;
      steps.pivoting(k, &pivot, E, A, B, *B1, *B2, *B3);
      // Written as a negated equality so that a NaN pivot counts as nonzero and does not trigger a
      // differentiation.
      if (!(pivot == 0.0)) {
        steps.rowOps(k, E, A, B, *B1, *B2, *B3);
        continue;
      }
      *index += 1;
      if (*index <= 3) {
        if (nu > 0) {
          // The reference reaches the caller's pointer, so a matrix allocated here is handed back
          // to the caller, and one already supplied is used as it is. The first differentiation
          // needs B1, the second B2 and the third B3.
          SparseMatrix *&b = *derivedB[*index - 1];
          if (!b) b = GetSparseMatrixPtr(nu, s, kind);
          if (!b) return 0;
          if (nz > 0) {
            SparseMatrix *&d = *derivedD[*index - 1];
            if (!d) d = GetSparseMatrixPtr(nu, nz, kind);
            if (!d) return 0;
          }
        }
      } else if (*index == 7 || (nu > 0 && nz > 0)) {
        // With both inputs and outputs the fourth differentiation ends the attempt, as there are
        // matrices for three input derivatives only. Otherwise the attempt ends at the seventh.
        ReportNoStorage();
        return 0;
      }
      int allZero = 1;
      steps.differentiation(k, &allZero, E, A, B, *B1, *B2, *B3);
      // If nothing nonzero was moved, the equations are empty and a further pass could not find a
      // pivot in them.
      if (allZero) {
        ReportOnlyZeros();
        return 0;
      }
      restarted = true;
    }
    if (restarted) continue;
    if (steps.sparse) return SparseFinish(E, A, B, *B1, *B2, *B3);
    RecontructAandB(E, A, B, *B1, *B2, *B3);
    return ReorderRowsOfAAndB(E, A, B, *B1, *B2, *B3);
  }
}

// c := c + a b for dense matrices.
void AddDenseProduct(SparseMatrix *a, SparseMatrix *b, SparseMatrix *c) {
  // c is updated while a and b are still being read, so it must not share storage with either.
  for (int col = 0; col < b->ncols; ++col)
    for (int r = 0; r < a->nrows; ++r) {
      double sum = 0.0;
      for (int k = 0; k < a->ncols; ++k) sum += At(a, r, k) * At(b, k, col);
      At(c, r, col) += sum;
    }
}

void ReconstructOutputs(void (*product)(SparseMatrix *, SparseMatrix *, SparseMatrix *),
                        SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1, SparseMatrix *B2,
                        SparseMatrix *B3, SparseMatrix *C, SparseMatrix *D, SparseMatrix *D1,
                        SparseMatrix *D2, SparseMatrix *D3, SparseMatrix *F) {
  // Replaces x' in an output term F x' by its reduced expression: C gains F A, D gains F B, and D1
  // to D3 gain F B1 to F B3. Without F the outputs do not depend on x' and stay as they are.
  if (!F) return;
  const std::pair<SparseMatrix *, SparseMatrix *> terms[] = {
      {A, C}, {B, D}, {B1, D1}, {B2, D2}, {B3, D3}};
  for (const auto &[x, target] : terms)
    if (x && target) product(F, x, target);
}

void AddSparseProduct(SparseMatrix *a, SparseMatrix *b, SparseMatrix *c) {
  AddSparseMatrixProduct(a, b, c);
}
}  // namespace

extern "C" {

// Searches vector for value and returns its 0-based position, or -1 if it does not occur.
int GetColumnNumber(int value, int n, const int *vector) {
  for (int i = 0; i < n; ++i)
    if (vector[i] == value) return i;
  return -1;
}

void DoFullPivoting(int k, double *pivot, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                    SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  // Starting below zero lets even a zero entry replace best. A best still at -1 after the search
  // therefore means that each comparison failed, which happens only with NaNs.
  double best = -1.0;
  int br = k, bc = k;
  for (int c = k; c < s; ++c)
    for (int r = k; r < E->nrows; ++r) {
      const double a = std::fabs(At(E, r, c));
      if (a > best) {
        best = a;
        br = r;
        bc = c;
      }
    }
  // Only NaNs left: no zero pivot, the elimination goes on with them.
  *pivot = best >= 0.0 ? best : std::fabs(At(E, k, k));
  // A zero or NaN pivot leaves the rows and columns unexchanged.
  if (!(*pivot > 0.0)) return;
  // A row is a whole equation, so it is exchanged in each matrix. A column exchange touches E
  // alone: the columns of A keep the original state order, and perm links the two.
  if (br != k)
    for (SparseMatrix *X : {E, A, B, B1, B2, B3}) SwapDenseRows(X, k, br);
  if (bc != k) {
    RecordColumnExchange(E, k, bc);
    Grow(scratch.exchangeColumn, static_cast<std::size_t>(E->nrows), "DoFullPivoting");
    double *ck = E->dense + static_cast<std::size_t>(k) * E->nrows;
    double *cc = E->dense + static_cast<std::size_t>(bc) * E->nrows;
    // The full column is exchanged, including the rows above k, because these already hold
    // finished parts of the upper triangle.
    for (int r = 0; r < E->nrows; ++r) scratch.exchangeColumn[r] = ck[r];
    for (int r = 0; r < E->nrows; ++r) ck[r] = cc[r];
    for (int r = 0; r < E->nrows; ++r) cc[r] = scratch.exchangeColumn[r];
  }
}

void DoSparseFullPivoting(int k, double *pivot, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                          SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  // Starting at zero with a strict comparison means that a stored zero or a NaN is never taken as
  // pivot. If nothing qualifies, *pivot is 0 and nothing is exchanged.
  double best = 0.0;
  int br = -1, bc = -1;
  for (int c = k; c < s; ++c)
    for (int p = 0; p < E->count[c]; ++p) {
      const int r = E->rows[c][p];
      if (r < k) continue;
      const double a = std::fabs(E->values[c][p]);
      if (a > best) {
        best = a;
        br = r;
        bc = c;
      }
    }
  *pivot = best;
  if (!(best > 0.0)) return;
  if (br != k) {
    // Columns before k hold nothing in rows >= k.
    SwapSparseRows(E, k, k, br);
    for (SparseMatrix *X : {A, B, B1, B2, B3}) SwapSparseRows(X, 0, k, br);
  }
  if (bc != k) {
    RecordColumnExchange(E, k, bc);
    // Only the array pointers move, so no entries are copied. The count and capacity must go with
    // them, since MoveSparseColumn decides from the capacity whether to reallocate.
    std::swap(E->values[k], E->values[bc]);
    std::swap(E->rows[k], E->rows[bc]);
    std::swap(E->count[k], E->count[bc]);
    std::swap(E->capacity[k], E->capacity[bc]);
  }
}

void DoRowOps(int k, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
              SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  const double d = 1.0 / At(E, k, k);
  for (int i = k + 1; i < E->nrows; ++i) {
    const double f = At(E, i, k) * d;
    if (f == 0.0) continue;
    // DoSubtraction turns rounding remainders into exact zeros, without which the pivot test in
    // Reduce would miss dependent rows. For example 0.3 - 0.1 * 3 leaves about -5.6e-17, below the
    // threshold of about 5.6e-15, and becomes 0.
    for (int j = 0; j < A->ncols; ++j) At(A, i, j) = DoSubtraction(At(A, i, j), At(A, k, j) * f);
    // Columns up to k are set to exact zeros instead of being computed; f was taken from column k
    // beforehand.
    for (int j = 0; j < s; ++j)
      At(E, i, j) = j > k ? DoSubtraction(At(E, i, j), At(E, k, j) * f) : 0.0;
    // The input matrices use the plain difference, since no pivot is ever taken from them.
    for (SparseMatrix *X : {B, B1, B2, B3})
      if (X)
        for (int j = 0; j < X->ncols; ++j) At(X, i, j) = At(X, i, j) - f * At(X, k, j);
  }
}

void DoSparseRowOps(int k, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                    SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  const int pos = tvk::FindRow(E, k, k);
  if (pos < 0) {
    tvkfprintf(stderr, "A pivot has not been found in DoSparseRowOps\n");
    return;
  }
  const int count = E->count[k];
  // With nothing stored after the pivot there is no row to eliminate, and the column already ends
  // at its diagonal.
  if (pos == count - 1) return;
  int below = count - pos - 1;
  const double scale = 1.0 / E->values[k][pos];
  const int one = 1;
  // The entries below the pivot become multipliers in place. mv and mr stay valid through the
  // updates because these write to columns after k of E and to other matrices, not to column k of
  // E.
  dscal_(&below, &scale, E->values[k] + pos + 1, &one);
  const double *mv = E->values[k] + pos + 1;
  const int *mr = E->rows[k] + pos + 1;
  for (int j = k + 1; j < s; ++j) {
    // The entry in row k of column j is the factor for the multiplier column. If it is zero,
    // column j does not change in this step.
    const double g = GetMatValue(E, k, j);
    if (g != 0.0) SubtractSparseColumns(mv, mr, below, E, j, g, k + 1);
  }
  for (int j = 0; j < A->ncols; ++j) {
    const double g = GetMatValue(A, k, j);
    if (g != 0.0) SubtractSparseColumns(mv, mr, below, A, j, g, k + 1);
  }
  for (SparseMatrix *X : {B, B1, B2, B3}) {
    if (!X) continue;
    for (int j = 0; j < X->ncols; ++j) {
      const double g = GetMatValue(X, k, j);
      if (g != 0.0) AddSparseColumns(mv, mr, below, X, j, -g, k + 1);
    }
  }
  // Cutting the column after the pivot drops the multipliers, which stand for eliminated zeros. It
  // also makes the diagonal the last stored entry, where SparseReconstruct looks for it.
  E->count[k] = pos + 1;
}

// Rows k and below read 0 = A x + B u. Differentiating gives -A x' = B u', so -A moves into E, A
// is cleared, and each input matrix moves on to the next higher derivative.
void DoDifferentiation(int k, int *allZero, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                       SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  *allZero = 1;
  for (int i = 0; i < s; ++i)
    for (int j = k; j < E->nrows; ++j) {
      const double a = At(A, j, i);
      // Column i of A belongs to state i, whose column in E has been moved to position perm[i] by
      // the pivoting.
      At(E, j, E->perm[i]) = -a;
      At(A, j, i) = 0.0;
      if (a != 0.0) *allZero = 0;
    }
  if (!B) return;
  for (int j = k; j < B->nrows; ++j)
    for (int c = 0; c < B->ncols; ++c) {
      // The highest derivative is filled first, so that each matrix is read before it is
      // overwritten. In the other order B would spread through B1 into B2 and B3.
      if (B3) At(B3, j, c) = At(B2, j, c);
      if (B2) At(B2, j, c) = At(B1, j, c);
      if (B1) At(B1, j, c) = At(B, j, c);
      At(B, j, c) = 0.0;
    }
}

void DoSparseDifferentiation(int k, int *allZero, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                             SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  *allZero = 1;
  // MoveSparseColumn only ever clears allZero, so the flag set above gathers the result over the
  // columns moved.
  for (int i = 0; i < s; ++i) MoveSparseColumn(k, allZero, -1.0, A, i, E, E->perm[i]);
  if (!B) return;
  for (int i = 0; i < B->ncols; ++i) {
    if (B3) MoveSparseColumn(k, allZero, 1.0, B2, i, B3, i);
    if (B2) MoveSparseColumn(k, allZero, 1.0, B1, i, B2, i);
    if (B1) MoveSparseColumn(k, allZero, 1.0, B, i, B1, i);
  }
}

// Replaces the entries of the destination column in rows k and below by factor times those of the
// source column, and removes them from the source. Rows must be stored in ascending order. With k
// = 2, destination rows {0,3} and source rows {1,2,4}, the destination ends with {0,2,4} and the
// source with {1}.
void MoveSparseColumn(int k, int *allZero, double factor, SparseMatrix *src, int srcCol,
                      SparseMatrix *dst, int dstCol) {
  int keep = 0;
  while (keep < dst->count[dstCol] && dst->rows[dstCol][keep] < k) ++keep;
  int from = 0;
  while (from < src->count[srcCol] && src->rows[srcCol][from] < k) ++from;
  const int moved = src->count[srcCol] - from;
  const int need = keep + moved;
  // Both arrays are enlarged before the capacity is raised, so that the capacity holds for values
  // and rows alike.
  if (need > dst->capacity[dstCol]) {
    auto *values = static_cast<double *>(std::realloc(dst->values[dstCol], sizeof(double) * need));
    if (!values) MemoryError("MoveSparseColumn");
    dst->values[dstCol] = values;
    auto *rows = static_cast<int *>(std::realloc(dst->rows[dstCol], sizeof(int) * need));
    if (!rows) MemoryError("MoveSparseColumn");
    dst->rows[dstCol] = rows;
    dst->capacity[dstCol] = need;
  }
  for (int m = 0; m < moved; ++m) {
    const double v = factor * src->values[srcCol][from + m];
    dst->values[dstCol][keep + m] = v;
    dst->rows[dstCol][keep + m] = src->rows[srcCol][from + m];
    if (!(v == 0.0)) *allZero = 0;
  }
  dst->count[dstCol] = need;
  // Shortening the count is enough to clear the moved rows, as entries beyond it are not read.
  src->count[srcCol] = from;
}

void RecontructAandB(SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                     SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  SparseMatrix *const targets[] = {A, B, B1, B2, B3};
  // Going from the last column to the first means that row c of the targets has received its
  // corrections from later rows before it is used.
  for (int c = s - 1; c >= 0; --c) {
    const double e = At(E, c, c);
    for (int i = c - 1; i >= 0; --i) {
      // g already contains the division by the pivot, so row c of the targets must still be
      // undivided here; it is divided after the loop. For E = [2 4; 0 4], g is 1, row 0 loses row
      // 1 once, and only then is row 1 divided by 4.
      const double g = At(E, i, c) / e;
      At(E, i, c) = 0.0;
      for (SparseMatrix *X : targets)
        if (X)
          for (int j = 0; j < X->ncols; ++j) At(X, i, j) -= g * At(X, c, j);
    }
    for (SparseMatrix *X : targets)
      if (X)
        for (int j = 0; j < X->ncols; ++j) At(X, c, j) /= e;
    At(E, c, c) = 1.0;
  }
}

// Solves E Z = X column by column from the bottom row up, leaving Z in X. E is only read, so the
// same factors serve each of the matrices in turn.
void SparseReconstruct(SparseMatrix *E, SparseMatrix *X) {
  const int s = E->ncols;
  for (int j = 0; j < X->ncols; ++j)
    for (int i = s - 1; i >= 0; --i) {
      // The position is looked up anew for each i, because the additions from lower rows may have
      // inserted entries. A row without an entry is zero and contributes nothing.
      const int p = tvk::FindRow(X, j, i);
      if (p < 0) continue;
      // Relies on DoSparseRowOps having cut each column at its pivot, so that the last entry is
      // the diagonal and those before it lie above.
      const int diag = E->count[i] - 1;
      if (diag < 0) continue;
      X->values[j][p] /= E->values[i][diag];
      // The value is copied before the call, which may change the storage of this column.
      const double t = -X->values[j][p];
      if (diag > 0) AddSparseColumns(E->values[i], E->rows[i], diag, X, j, t, 0);
    }
}

// Row i of the result is the old row perm[i]. State i had its column at perm[i], so the solved
// equation for its derivative stands in that row. copy must hold nrows * ncols elements.
void InterchangeRows(double *copy, double *X, int nrows, int ncols, const int *perm) {
  const std::size_t size = static_cast<std::size_t>(nrows) * ncols;
  for (std::size_t k = 0; k < size; ++k) copy[k] = X[k];
  for (int c = 0; c < ncols; ++c)
    for (int i = 0; i < nrows; ++i)
      X[static_cast<std::size_t>(c) * nrows + i] =
          copy[static_cast<std::size_t>(c) * nrows + perm[i]];
}

int ReorderRowsOfAAndB(SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                       SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  // The storage of E serves as the copy buffer: E is only an identity by now, and its contents are
  // lost here.
  InterchangeRows(E->dense, A->dense, s, s, E->perm);
  if (!B) return 1;
  // One buffer of the size of B is enough for all four, as Reduce allocates B1 to B3 with the same
  // number of inputs.
  double *copy =
      static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(s) * B->ncols));
  if (!copy) return 0;
  for (SparseMatrix *X : {B, B1, B2, B3})
    if (X) InterchangeRows(copy, X->dense, s, X->ncols, E->perm);
  std::free(copy);
  return 1;
}

void SparseInterchangeRows(SparseMatrix *E, SparseMatrix *X) {
  const int s = E->ncols;
  const std::size_t size = static_cast<std::size_t>(E->nrows > X->nrows ? E->nrows : X->nrows);
  Grow(scratch.scatterValues, size, "SparseInterchangeRows");
  Grow(scratch.gatherValues, size, "SparseInterchangeRows");
  for (int c = 0; c < X->ncols; ++c) {
    // Only stored entries are scattered, so values from the previous column must be cleared first.
    for (std::size_t r = 0; r < size; ++r) scratch.scatterValues[r] = 0.0;
    for (int p = 0; p < X->count[c]; ++p) scratch.scatterValues[X->rows[c][p]] = X->values[c][p];
    for (int i = 0; i < X->nrows; ++i)
      scratch.gatherValues[i] =
          i < s ? scratch.scatterValues[E->perm[i]] : scratch.scatterValues[i];
    IncludeExpandedColumnToSparseMatrix(X, scratch.gatherValues.data(), c);
  }
}

int SparseReorderRowsOfAAndB(SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1,
                             SparseMatrix *B2, SparseMatrix *B3) {
  for (SparseMatrix *X : {A, B, B1, B2, B3})
    if (X) SparseInterchangeRows(E, X);
  return 1;
}

// Set *index to 0 before the first call, because Reduce initialises the column permutation only
// then. The matrices are changed in place.
int AttemptReduction(int *index, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B, SparseMatrix *C,
                     SparseMatrix *, SparseMatrix *, SparseMatrix **B1, SparseMatrix **B2,
                     SparseMatrix **B3, SparseMatrix **D1, SparseMatrix **D2, SparseMatrix **D3) {
  static const Steps dense{false, DoFullPivoting, DoRowOps, DoDifferentiation};
  return Reduce(dense, index, E, A, B, C, B1, B2, B3, D1, D2, D3);
}

int AttemptSparseReduction(int *index, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                           SparseMatrix *C, SparseMatrix *, SparseMatrix *, SparseMatrix **B1,
                           SparseMatrix **B2, SparseMatrix **B3, SparseMatrix **D1,
                           SparseMatrix **D2, SparseMatrix **D3) {
  static const Steps sparse{true, DoSparseFullPivoting, DoSparseRowOps, DoSparseDifferentiation};
  return Reduce(sparse, index, E, A, B, C, B1, B2, B3, D1, D2, D3);
}

// To be called after a successful reduction, when A, B and B1 to B3 give x' explicitly.
void ReconstructCandD(SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1, SparseMatrix *B2,
                      SparseMatrix *B3, SparseMatrix *C, SparseMatrix *D, SparseMatrix *D1,
                      SparseMatrix *D2, SparseMatrix *D3, SparseMatrix *F) {
  ReconstructOutputs(AddDenseProduct, A, B, B1, B2, B3, C, D, D1, D2, D3, F);
}

void SparseReconstructCandD(SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1, SparseMatrix *B2,
                            SparseMatrix *B3, SparseMatrix *C, SparseMatrix *D, SparseMatrix *D1,
                            SparseMatrix *D2, SparseMatrix *D3, SparseMatrix *F) {
  ReconstructOutputs(AddSparseProduct, A, B, B1, B2, B3, C, D, D1, D2, D3, F);
}

// Returns the rank of M by elimination and destroys its contents. Each step first looks for the
// largest entry within column i, which needs no column exchange, and searches the whole remainder
// only if that column offers none.
int SparseGetRank(SparseMatrix *M) {
  const int n = M->ncols;
  // The full search records its column exchanges by looking up values in perm, so perm must start
  // as a valid permutation.
  for (int i = 0; i < n; ++i) M->perm[i] = i;
  for (int i = 0; i <= n - 2; ++i) {
    int cnt = M->count[i];
    int start = 0;
    while (start < cnt && M->rows[i][start] < i) ++start;
    bool exchanged = false;
    int c = i;
    int best = start;
    for (int p = start + 1; p < cnt; ++p)
      if (std::fabs(M->values[i][p]) > std::fabs(M->values[i][best])) best = p;
    // No candidate, or only stored zeros: look through the whole remaining
    // submatrix. A stored exact zero never serves as a pivot.
    if (start >= cnt || M->values[i][best] == 0.0) {
      double pivot = 0.0;
      DoSparseFullPivoting(i, &pivot, M, nullptr, nullptr, nullptr, nullptr, nullptr);
      // No nonzero is left in the remaining submatrix, so the i pivots found so far are the rank.
      if (!(pivot > 0.0)) return i;
      // The full search may have put another column in place i, so its count and starting position
      // are read again. It has also exchanged the rows in the later columns, which is why
      // exchanged stays false.
      cnt = M->count[i];
      start = 0;
      while (M->rows[i][start] < i) ++start;
    } else {
      c = M->rows[i][best];
      if (c != i) {
        exchanged = true;
        // If row i is stored, swapping the two values is enough. Otherwise the entry has to move
        // from row c to row i, and it then stands at start, where the pivot is read.
        if (M->rows[i][start] == i)
          std::swap(M->values[i][start], M->values[i][best]);
        else
          SparseSwapRowsInColumn(M, i, i, c);
      }
    }
    double *v = M->values[i];
    // The multipliers are negated, so the updates below can add.
    const double inv = -1.0 / v[start];
    for (int p = start + 1; p < cnt; ++p) v[p] *= inv;
    const int below = cnt - start - 1;
    for (int j = i + 1; j < n; ++j) {
      // The pending row exchange is done for each later column just before its update, and the
      // value returned is used as its entry in row i.
      const double t = exchanged ? SparseSwapRowsInColumn(M, j, i, c) : GetMatValue(M, i, j);
      if (t != 0.0 && below > 0)
        AddSparseColumns(M->values[i] + start + 1, M->rows[i] + start + 1, below, M, j, t, i + 1);
    }
  }
  if (n == 0) return 0;
  // The loop ends one step early, so the last diagonal element alone decides between n and n - 1.
  return GetMatValue(M, n - 1, n - 1) != 0.0 ? n : n - 1;
}

// Allocates n zeroed doubles and returns 1, or reports the failure and returns 0. For n <= 0 it
// returns 1 and leaves *block untouched.
int CreateSingleMatrixStorage(double **block, int n) {
  if (n <= 0) return 1;
  *block = static_cast<double *>(std::calloc(static_cast<std::size_t>(n), sizeof(double)));
  if (!*block) {
    tvkfprintf(stderr, "%s", tvk::kLAStorageMessage);
    return 0;
  }
  return 1;
}

// Resetting the caller's pointer makes a repeated call harmless, since free accepts null.
void FreePermVectors(void **vector) {
  std::free(*vector);
  *vector = nullptr;
}
}
