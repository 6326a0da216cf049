// Linearisation of implicit models: the E and A columns and the accurate
// iteration matrix built from them.
#include "solvers/linearise_dae.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel/kernel.h"
#include "solvers/kernel_services.h"
#include "solvers/dense_lu.h"

using namespace tvk::dae::svc;

namespace {
int PINDEX = -1;
double PERTURB = 0.0;
double PERTURB_SIGN = 1.0;

double FirstStep(double v) { return v >= 0.0 ? v * 1e-7 + 1e-8 : v * -1e-7 + 1e-8; }

// E (derivative = true) or A columns over all unknowns (all != 0) or over
// the linear-analysis states.
int ComputeEorA(GlobalSystem *system, int n, int rows, double t, double *y, double *yp, int all,
                SparseMatrix *M, bool derivative) {
  // Work storage of one matrix: plus and minus residuals, five estimates
  // and the extrapolated column.
  std::vector<double> plusV(n), minusV(n), resultV(std::max(n, rows)), estimates(5 * static_cast<std::size_t>(rows));
  double *plus = plusV.data(), *minus = minusV.data(), *result = resultV.data();
  double *cols[5];
  for (int k = 0; k < 5; ++k) cols[k] = estimates.data() + static_cast<std::size_t>(k) * rows;
  std::vector<int> rowIndex;
  for (int i = 0; i < n; ++i)
    if (all || GetLAState(i)) rowIndex.push_back(i);
  const int len = static_cast<int>(rowIndex.size()) < rows ? static_cast<int>(rowIndex.size()) : rows;
  PINDEX = -1;
  int col = 0;
  for (int j = 0; j < n; ++j) {
    if (!all && !GetLAState(j)) continue;
    double *v = derivative ? &yp[j] : &y[j];
    const double v0 = *v;
    SetPerturbationCall();
    auto estimate = [&](double h, double *out) {
      *v = v0 + h;
      ComputeDerive(system, t, y, yp, nullptr, plus);
      *v = v0 - h;
      ComputeDerive(system, t, y, yp, nullptr, minus);
      *v = v0;
      for (int r = 0; r < len; ++r) {
        const int i = rowIndex[r];
        out[r] = derivative ? (minus[i] - plus[i]) / 2.0 / h : (plus[i] - minus[i]) / 2.0 / h;
      }
    };
    double h = FirstStep(v0);
    bool nonZero = false;
    for (int k = 0; k < 3; ++k) {
      estimate(h, cols[0]);
      if (!AllZeros(len, cols[0])) {
        nonZero = true;
        break;
      }
      h *= 1000.0;
    }
    if (!nonZero) {
      for (int r = 0; r < len; ++r) result[r] = 0.0;
    } else {
      double hk = h;
      for (int k = 1; k < 5; ++k) {
        hk *= 4.0;
        estimate(hk, cols[k]);
      }
      ImproveAccuracy(cols, len, 5, 16.0, result);
    }
    ClearPerturbationCall();
    if (M->sparse) {
      IncludeExpandedColumnToSparseMatrix(M, result, col);
    } else {
      for (int r = 0; r < len; ++r) M->dense[static_cast<std::size_t>(col) * M->nrows + r] = result[r];
    }
    ++col;
  }
  return 1;
}
}  // namespace

extern "C" {

void DPerturbIfNecessary(int *ires) {
  if (PINDEX == -1) return;
  const double v = GetVar(PINDEX);
  if (v != -1.0e30) {
    SetVar(PINDEX, v + PERTURB_SIGN * PERTURB);
    *ires = 1;
  }
}

void ComputeDerive(GlobalSystem *system, double t, double *y, double *yp, void *, double *delta) {
  int ires = 5;
  system->residualFunction(system, t, y, yp, delta, &ires);
}

int DComputeE(GlobalSystem *system, int n, int rows, double t, double *y, double *yp, int all,
              SparseMatrix *E) {
  return ComputeEorA(system, n, rows, t, y, yp, all, E, true);
}

int DComputeA(GlobalSystem *system, int n, int rows, double t, double *y, double *yp, int all,
              SparseMatrix *A) {
  return ComputeEorA(system, n, rows, t, y, yp, all, A, false);
}

void ComputeAccurateJac(GlobalSystem *system, SparseMatrix *J, double t, int n, double cj, double *y,
                        double *yp, int *info) {
  SparseMatrix *T = GetSparseMatrixPtr(n, n, J->sparse);
  ResetSparseMatrix(J);
  const int okE = DComputeE(system, n, n, t, y, yp, 1, T);
  const int okA = okE ? DComputeA(system, n, n, t, y, yp, 1, J) : 0;
  if (!okE || !okA) {
    ResetSparseMatrix(J);
  } else if (J->sparse) {
    for (int i = 0; i < n; ++i) AddSparseColumns(T->values[i], T->rows[i], T->count[i], J, i, -cj, 0);
  } else {
    const std::size_t len = static_cast<std::size_t>(n) * n;
    for (std::size_t k = 0; k < len; ++k) J->dense[k] -= cj * T->dense[k];
  }
  FreeSparseMatrix(T);
  if (J->sparse)
    SparseLU(J, info);
  else
    dgefa(J->dense, &n, J->perm, info);
  UpJacCount(system);
}

void FreeMat(void **block) {
  std::free(*block);
  *block = nullptr;
}
}
