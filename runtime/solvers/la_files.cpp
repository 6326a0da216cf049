// Linearisation-based matrices of the consistent initialisation.
#include "solvers/la_files.h"

#include <algorithm>

#include "kernel/kernel.h"
#include "solvers/kernel_services.h"
#include "solvers/dae_common.h"
#include "solvers/dae_matrix.h"
#include "solvers/linearise_dae.h"

using namespace tvk::dae::svc;

namespace {
bool ColumnIsZero(const SparseMatrix *m, int c) {
  if (m->sparse) {
    for (int p = 0; p < m->count[c]; ++p)
      if (m->values[c][p] != 0.0) return false;
    return true;
  }
  const double *col = m->dense + static_cast<std::size_t>(c) * m->nrows;
  return AllZeros(m->nrows, col) != 0;
}
}  // namespace

extern "C" {

int NewDDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y, double *yp, int *modes,
                         double h, SparseMatrix *J, double *factor, SparseMatrix *E, SparseMatrix *A) {
  if (n < 1) return 0;
  // The matrices are the caller's: a failed computation leaves them empty.
  if (!DComputeE(system, n, n, t, y, yp, 1, E)) {
    ResetSparseMatrix(E);
    return -1;
  }
  if (!DComputeA(system, n, n, t, y, yp, 1, A)) {
    ResetSparseMatrix(E);
    ResetSparseMatrix(A);
    return -1;
  }
  if (A->sparse) {
    for (int c = 0; c < A->ncols; ++c)
      for (int p = 0; p < A->count[c]; ++p) A->values[c][p] = -A->values[c][p];
  } else {
    const std::size_t len = static_cast<std::size_t>(A->ncols) * A->nrows;
    for (std::size_t i = 0; i < len; ++i) A->dense[i] = -A->dense[i];
  }
  AssembleStabilizingMatrix(n, modes, h, factor, J, E, A);
  return 0;
}

int AssembleStabilizingMatrix(int n, int *modes, double h, double *factor, SparseMatrix *J,
                              SparseMatrix *E, SparseMatrix *A) {
  ResetSparseMatrix(J);
  for (int i = 0; i < n; ++i) {
    if (modes[i] == 3) modes[i] = 0;
    const SparseMatrix *src = modes[i] >= 2 ? E : A;
    if (modes[i] == 0 && tvk::dae::LOCKNONPROP && ColumnIsZero(A, i)) {
      modes[i] = 3;
      src = E;
    }
    if (J->sparse) {
      AddSparseColumns(src->values[i], src->rows[i], src->count[i], J, i, 1.0, 0);
    } else {
      const double *c = src->dense + static_cast<std::size_t>(i) * src->nrows;
      std::copy(c, c + J->nrows, J->dense + static_cast<std::size_t>(i) * J->nrows);
    }
  }
  return CompleteJacobian(n, modes, h, J, factor);
}
}
