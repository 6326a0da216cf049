// Elimination of the algebraic part: the sparse full-pivoting step and the
// exact rank of a sparse square matrix.
#include "solvers/eliminate_algebraic.h"

#include <cmath>
#include <utility>

namespace {
void SwapRowsEverywhere(SparseMatrix *X, int firstCol, int r1, int r2) {
  if (!X) return;
  for (int c = firstCol; c < X->ncols; ++c) SparseSwapRowsInColumn(X, c, r1, r2);
}
}  // namespace

extern "C" {

int GetColumnNumber(int value, int n, const int *vector) {
  for (int i = 0; i < n; ++i)
    if (vector[i] == value) return i;
  return -1;
}

void DoSparseFullPivoting(int k, double *pivot, SparseMatrix *E, SparseMatrix *A, SparseMatrix *B,
                          SparseMatrix *B1, SparseMatrix *B2, SparseMatrix *B3) {
  const int s = E->ncols;
  double best = 0.0;
  int br = -1, bc = -1;
  for (int c = k; c < s; ++c) {
    for (int p = 0; p < E->count[c]; ++p) {
      int r = E->rows[c][p];
      if (r < k) continue;
      double a = std::fabs(E->values[c][p]);
      if (a > best) {
        best = a;
        br = r;
        bc = c;
      }
    }
  }
  *pivot = best;
  if (!(best > 0.0)) return;
  if (br != k) {
    // Columns before k hold nothing in rows >= k.
    SwapRowsEverywhere(E, k, k, br);
    SwapRowsEverywhere(A, 0, k, br);
    SwapRowsEverywhere(B, 0, k, br);
    SwapRowsEverywhere(B1, 0, k, br);
    SwapRowsEverywhere(B2, 0, k, br);
    SwapRowsEverywhere(B3, 0, k, br);
  }
  if (bc != k) {
    int pk = GetColumnNumber(k, s, E->perm);
    int pc = GetColumnNumber(bc, s, E->perm);
    if (pk >= 0 && pc >= 0) std::swap(E->perm[pk], E->perm[pc]);
    std::swap(E->values[k], E->values[bc]);
    std::swap(E->rows[k], E->rows[bc]);
    std::swap(E->count[k], E->count[bc]);
    std::swap(E->capacity[k], E->capacity[bc]);
  }
}

int SparseGetRank(SparseMatrix *M) {
  const int n = M->ncols;
  for (int i = 0; i < n; ++i) M->perm[i] = i;
  for (int i = 0; i <= n - 2; ++i) {
    int cnt = M->count[i];
    int start = 0;
    while (start < cnt && M->rows[i][start] < i) ++start;
    bool exchanged = false;
    int c = i;
    int best = start;
    if (start < cnt) {
      for (int p = start + 1; p < cnt; ++p)
        if (std::fabs(M->values[i][p]) > std::fabs(M->values[i][best])) best = p;
    }
    // No candidate, or only stored zeros: look through the whole remaining
    // submatrix.  A stored exact zero never serves as a pivot.
    if (start >= cnt || M->values[i][best] == 0.0) {
      double pivot = 0.0;
      DoSparseFullPivoting(i, &pivot, M, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (!(pivot > 0.0)) return i;
      cnt = M->count[i];
      start = 0;
      while (M->rows[i][start] < i) ++start;
    } else {
      c = M->rows[i][best];
      if (c != i) {
        exchanged = true;
        if (M->rows[i][start] == i)
          std::swap(M->values[i][start], M->values[i][best]);
        else
          SparseSwapRowsInColumn(M, i, i, c);
      }
    }
    double *v = M->values[i];
    double inv = -1.0 / v[start];
    for (int p = start + 1; p < cnt; ++p) v[p] *= inv;
    int below = cnt - start - 1;
    for (int j = i + 1; j < n; ++j) {
      double t = exchanged ? SparseSwapRowsInColumn(M, j, i, c) : GetMatValue(M, i, j);
      if (t != 0.0 && below > 0)
        AddSparseColumns(M->values[i] + start + 1, M->rows[i] + start + 1, below, M, j, t, i + 1);
    }
  }
  if (n == 0) return 0;
  return GetMatValue(M, n - 1, n - 1) != 0.0 ? n : n - 1;
}
}
