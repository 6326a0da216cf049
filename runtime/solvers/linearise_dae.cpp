// Linearisation of implicit models: the columns of E, A, B, C, D and F and
// the accurate iteration matrix built from E and A.
//
// Map: PerturbedResidual, ComputeEorA, ComputeBorD and ComputeCorF
// (columns), DPerturbIfNecessary, DComputeE..F, ComputeAccurateJac.
#include "runtime/solvers/linearise_dae.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/solvers/dae_matrix.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/la_columns.h"

namespace {
using namespace tvk::la;

// Perturbation of a control variable inside the residual code.
struct Perturbation {
  int PINDEX = -1;            // the perturbed control variable; -1: none
  double PERTURB = 0.0;       // the perturbation step
  double PERTURB_SIGN = 1.0;  // the sign of the next perturbation
};

Perturbation perturbation;

// No state is disabled. The model's per-column function leaves the rows of
// a disabled state as it computes them, where the residual clears the
// state's derivative: with a disabled state every evaluation is a full one.
bool AllStatesEnabled() {
  const int states = GetNumStates();
  for (int i = 0; i < states; ++i)
    if (getStateStatus_(&i) != 1) return false;
  return true;
}

// The residual at a perturbed point during a linearisation. With the
// model's per-column function, the rows that depend on the perturbed unknown
// are re-evaluated over the residual of one full evaluation at the operating
// point and every other row keeps that value: each row comes out as the full
// evaluation gives it, at the cost of the unknown's chain only.
class PerturbedResidual {
 public:
  PerturbedResidual(GlobalSystem *system, int n, double t, double *y, double *yp)
      : system_(system), t_(t), y_(y), yp_(yp) {
    if (tvk::dae::ResidualColumnsUsable(system, n) && AllStatesEnabled()) {
      base_.resize(static_cast<std::size_t>(n));
      ComputeDerive(system, t, y, yp, nullptr, base_.data());
    }
  }
  // The residual with unknown j perturbed (in y or yp) into out.
  void operator()(int j, double *out) const {
    if (base_.empty()) {
      ComputeDerive(system_, t_, y_, yp_, nullptr, out);
      return;
    }
    std::copy(base_.begin(), base_.end(), out);
    system_->residualColumnFunction(system_, t_, y_, yp_, out, j);
  }

 private:
  GlobalSystem *system_;
  double t_;
  double *y_, *yp_;
  std::vector<double> base_;  // empty: every evaluation is a full one
};

// E (derivative set) or A columns.
int ComputeEorA(GlobalSystem *system, int n, int rows, double t, double *y, double *yp, int all,
                SparseMatrix *M, bool derivative) {
  if (!M) return 1;
  Storage st(1, true, rows, n);
  if (!st.ok()) return StorageFailure();
  const std::vector<int> rowIndex = Unknowns(n, all != 0, std::min(rows, M->nrows));
  const std::vector<int> colIndex = Unknowns(n, all != 0, M->ncols);
  const int len = static_cast<int>(rowIndex.size());
  perturbation.PINDEX = -1;
  const PerturbedResidual residual(system, n, t, y, yp);
  for (int col = 0; col < static_cast<int>(colIndex.size()); ++col) {
    const int j = colIndex[col];
    double *v = derivative ? &yp[j] : &y[j];
    const double v0 = *v;
    ComputeColumn(v0, len, st.columns, st.work, [&](double h, double *out) {
      *v = v0 + h;
      residual(j, st.plus);
      *v = v0 - h;
      residual(j, st.minus);
      *v = v0;
      // E x' = A x + B u comes from G = 0: E is -dG/dy', A is dG/dy.
      if (derivative)
        StateQuotient(rowIndex, len, st.minus, st.plus, h, out);
      else
        StateQuotient(rowIndex, len, st.plus, st.minus, h, out);
    });
    StoreColumn(M, col, st.work);
  }
  return 1;
}

// B (observers false) or D columns: one per control variable.
int ComputeBorD(GlobalSystem *system, int n, int s, int nu, int nz, double t, double *y, double *yp,
                SparseMatrix *M, bool observers) {
  if (!M) return 1;
  const int len = observers ? nz : s;
  Storage st(observers ? 0 : 1, !observers, len, n);
  if (!st.ok()) return StorageFailure();
  const std::vector<int> rowIndex = Unknowns(n, false, s);
  for (int j = 0; j < nu && j < M->ncols; ++j) {
    // Every variable at its value of the operating point.
    int ires = 1;
    system->residualFunction(system, t, y, yp, st.work, &ires);
    perturbation.PINDEX = GetLAControl(j);
    const double u0 = GetVar(perturbation.PINDEX);
    const bool fixed = IsFixed(perturbation.PINDEX) != 0;
    if (fixed) perturbation.PERTURB_SIGN = 0.0;
    double *plus = observers ? st.work : st.plus;
    double *minus = observers ? st.work : st.minus;
    ComputeColumn(u0, len, st.columns, st.work, [&](double h, double *out) {
      perturbation.PERTURB = h;
      if (fixed) {
        SetVar(perturbation.PINDEX, u0 + h);
      } else {
        SetVar(perturbation.PINDEX, kNotComputed);
        perturbation.PERTURB_SIGN = 1.0;
      }
      ComputeDerive(system, t, y, yp, nullptr, plus);
      if (fixed) SetVar(perturbation.PINDEX, u0);
      if (observers) ReadObservers(nz, out);
      if (fixed) {
        SetVar(perturbation.PINDEX, u0 - h);
      } else {
        SetVar(perturbation.PINDEX, kNotComputed);
        perturbation.PERTURB_SIGN = -1.0;
      }
      ComputeDerive(system, t, y, yp, nullptr, minus);
      if (fixed) SetVar(perturbation.PINDEX, u0);
      if (observers)
        ObserverQuotient(nz, out, h);
      else
        StateQuotient(rowIndex, len, plus, minus, h, out);
    });
    StoreColumn(M, j, st.work);
  }
  return 1;
}

// C (derivative false) or F columns: observers against the states or their
// derivatives.
int ComputeCorF(GlobalSystem *system, int n, int nz, double t, double *y, double *yp,
                SparseMatrix *M, bool derivative) {
  if (!M) return 1;
  Storage st(0, false, nz, n);
  if (!st.ok()) return StorageFailure();
  const std::vector<int> colIndex = Unknowns(n, false, M->ncols);
  perturbation.PINDEX = -1;
  for (int col = 0; col < static_cast<int>(colIndex.size()); ++col) {
    double *v = derivative ? &yp[colIndex[col]] : &y[colIndex[col]];
    const double v0 = *v;
    ComputeColumn(v0, nz, st.columns, st.work, [&](double h, double *out) {
      *v = v0 + h;
      ComputeDerive(system, t, y, yp, nullptr, st.work);
      ReadObservers(nz, out);
      *v = v0 - h;
      ComputeDerive(system, t, y, yp, nullptr, st.work);
      *v = v0;
      ObserverQuotient(nz, out, h);
    });
    StoreColumn(M, col, st.work);
  }
  return 1;
}
}  // namespace

extern "C" {

void DPerturbIfNecessary(int *ires) {
  if (perturbation.PINDEX == -1) return;
  const double v = GetVar(perturbation.PINDEX);
  if (v != kNotComputed) {
    SetVar(perturbation.PINDEX, v + perturbation.PERTURB_SIGN * perturbation.PERTURB);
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

int DComputeB(GlobalSystem *system, int n, int s, int nu, double t, double *y, double *yp,
              SparseMatrix *B) {
  return ComputeBorD(system, n, s, nu, 0, t, y, yp, B, false);
}

int DComputeC(GlobalSystem *system, int n, int nz, int, double t, double *y, double *yp,
              SparseMatrix *C) {
  return ComputeCorF(system, n, nz, t, y, yp, C, false);
}

int DComputeD(GlobalSystem *system, int n, int nz, int nu, double t, double *y, double *yp,
              SparseMatrix *D) {
  return ComputeBorD(system, n, 0, nu, nz, t, y, yp, D, true);
}

int DComputeF(GlobalSystem *system, int n, int nz, int, double t, double *y, double *yp,
              SparseMatrix *F) {
  return ComputeCorF(system, n, nz, t, y, yp, F, true);
}

void ComputeAccurateJac(GlobalSystem *system, SparseMatrix *J, double t, int n, double cj,
                        double *y, double *yp, int *info) {
  SparseMatrix *T = GetSparseMatrixPtr(n, n, J->sparse);
  ResetSparseMatrix(J);
  const int ok = DComputeE(system, n, n, t, y, yp, 1, T) && DComputeA(system, n, n, t, y, yp, 1, J);
  if (!ok) {
    ResetSparseMatrix(J);
  } else if (J->sparse) {
    for (int i = 0; i < n; ++i)
      AddSparseColumns(T->values[i], T->rows[i], T->count[i], J, i, -cj, 0);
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

namespace tvk {
DaePerturbation GetDaePerturbation() {
  return {perturbation.PINDEX, perturbation.PERTURB, perturbation.PERTURB_SIGN};
}
void ResetDaePerturbation() { perturbation = Perturbation{}; }
}  // namespace tvk
