// DAE solver kernels shared by the BDF step and the consistent-start search.
//
// Map: ModelRecord instance and the kernels' own record (MatrixRecord) with
// their reset; evalfunc (residual with minimal discontinuity handling);
// ddajac (BDF iteration matrix by differences); GetColumnOfJac, myjac and
// CompleteJacobian (consistent-start matrix); SetDamping; ddaslv (solve);
// ddawts, ddanrm, ddanrm2, ddanrmbis (weights and norms); ddatrp
// (interpolation between steps).
#include "runtime/solvers/dae_matrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/dae_common.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/linearise_dae.h"

namespace tvk::dae {
ModelRecord modelRecord;
}  // namespace tvk::dae

using namespace tvk::dae;

namespace {
// Scratch columns of the kernels and the per-run choice between the model's
// per-column residual and the full residual.
struct MatrixRecord {
  // evalfunc
  std::vector<double> ycopy;
  int zeroFlag = 0;
  // ddajac
  std::vector<double> jacColumn;
  int ddajacLongFEs = -1;
  // GetColumnOfJac
  std::vector<double> dtemp;
  int columnLongFEs = -1;
  // myjac: the square root of the unit roundoff, taken at the first call.
  std::vector<double> myjacColumn;
  double squr = 0.0;

  // The choices of residual are made again; the scratch columns and the
  // square root of the unit roundoff are kept.
  void Reset() {
    ddajacLongFEs = -1;
    columnLongFEs = -1;
    zeroFlag = 0;
  }
};
MatrixRecord matrixRecord;

template <class T>
void Ensure(std::vector<T> &v, int n) {
  if (v.size() < static_cast<std::size_t>(n)) v.resize(n);
}

// Decided at the first use in a run and kept to its end; the next run
// decides again (the integrator optimisation may be switched between runs).
int DecideLongFEs(GlobalSystem *system, int neq, int *decision) {
  *decision = tvk::dae::ResidualColumnsUsable(system, neq) ? 0 : 1;
  TvkResetIntAtEnd(decision, -1);
  return *decision;
}

// Store a dense column as column j of the container.
void StoreColumn(SparseMatrix *pd, const double *col, int j) {
  if (pd->sparse)
    IncludeExpandedColumnToSparseMatrix(pd, col, j);
  else
    std::copy(col, col + pd->nrows, pd->dense + static_cast<std::size_t>(j) * pd->nrows);
}

void Factorise(SparseMatrix *pd, int n, int *ier) {
  if (pd->sparse)
    SparseLU(pd, ier);
  else
    dgefa(pd->dense, &n, pd->perm, ier);
}
}  // namespace

namespace tvk::dae {
bool ResidualColumnsUsable(GlobalSystem *system, int neq) {
  return neq >= 4 && !IsIntOptDisabled() && system->residualColumnFunction != nullptr;
}

void ResetModuleState() {
  MODE.clear();
  factor.clear();
  LOCKNONPROP = DIAGNOSTICS = CAUTIOUS = CAUTIOUSBIS = MINDISHAN = NEQ = 0;
  RCOND = 1.0;
  DAMP = 0.75;
  ZEROCOLUMN = 0;
  matrixRecord.Reset();
}
}  // namespace tvk::dae

extern "C" {

void evalfunc(GlobalSystem *system, double t, double *y, double *yp, double *delta, int *flag) {
  if (MINDISHAN == 0 || *flag == 0 || *flag == 5) {
    system->residualFunction(system, t, y, yp, delta, flag);
    return;
  }
  // Minimal discontinuity handling: the submodels' own requests are not
  // passed on; only a state changed by a submodel reports a discontinuity.
  const int n = system->numUnknowns;
  std::vector<double> &ycopy = matrixRecord.ycopy;
  Ensure(ycopy, n);
  std::copy(y, y + n, ycopy.begin());
  ClearStatesChanged();
  system->residualFunction(system, t, ycopy.data(), yp, delta, &matrixRecord.zeroFlag);
  if (AreStatesChanged() && *flag == 2) *flag = 3;
}

void ddajac(GlobalSystem *system, SparseMatrix *pd, int *neq, double *t, double *y, double *yp,
            const double *delta, double *cj, double *h, int *ier, const double *wt, double *e,
            double *, int *iwork, double *uround, int *) {
  const int n = *neq;
  std::vector<double> &jacColumn = matrixRecord.jacColumn;
  const int &ddajacLongFEs = matrixRecord.ddajacLongFEs;
  Ensure(jacColumn, n);
  if (ddajacLongFEs < 0) DecideLongFEs(system, n, &matrixRecord.ddajacLongFEs);
  ResetSparseMatrix(pd);
  *ier = 0;
  UpJacCount(system);
  setisJacobianEvaluation_(1);
  const int mtype = iwork[3];
  if (mtype == 3) {
    setisJacobianEvaluation_(0);
    return;
  }
  if (mtype != 2 && mtype != 5) TvkExit(1);  // user-supplied Jacobians are not offered
  // Type 5 (band by differences) is formed as a full matrix: same matrix,
  // factorised without exploiting the band.
  const double sq = std::sqrt(*uround);
  for (int i = 0; i < n; ++i) {
    double del = sq * std::max({std::fabs(y[i]), std::fabs(*h * yp[i]), std::fabs(wt[i])});
    del = std::copysign(del, *h * yp[i]);
    del = (y[i] + del) - y[i];
    const double ysave = y[i], ypsave = yp[i];
    y[i] += del;
    yp[i] += *cj * del;
    std::copy(delta, delta + n, e);
    if (ddajacLongFEs) {
      int flag = 1;
      system->residualFunction(system, *t, y, yp, e, &flag);
    } else {
      system->residualColumnFunction(system, *t, y, yp, e, i);
    }
    const double delinv = 1.0 / del;
    for (int l = 0; l < n; ++l) jacColumn[l] = (e[l] - delta[l]) * delinv;
    StoreColumn(pd, jacColumn.data(), i);
    y[i] = ysave;
    yp[i] = ypsave;
  }
  Factorise(pd, n, ier);
  if (*ier != 0) ComputeAccurateJac(system, pd, *t, n, *cj, y, yp, ier);
  setisJacobianEvaluation_(0);
}

int GetColumnOfJac(GlobalSystem *system, int n, int j, double del, double t, double *y, double *yp,
                   const double *f0, double *out) {
  std::vector<double> &dtemp = matrixRecord.dtemp;
  const int &columnLongFEs = matrixRecord.columnLongFEs;
  Ensure(dtemp, n);
  if (columnLongFEs < 0) DecideLongFEs(system, n, &matrixRecord.columnLongFEs);
  std::copy(f0, f0 + n, dtemp.begin());
  if (columnLongFEs) {
    int flag = 1;
    system->residualFunction(system, t, y, yp, dtemp.data(), &flag);
  } else {
    if (getStateStatus_(&j) != 0) system->residualColumnFunction(system, t, y, yp, dtemp.data(), j);
  }
  int zeros = 0;
  const double inv = 1.0 / del;
  for (int i = 0; i < n; ++i) {
    out[i] = (i == j || MODE[i] < 2) ? (f0[i] - dtemp[i]) * inv : 0.0;
    if (out[i] == 0.0) ++zeros;
  }
  return zeros;
}

void myjac(GlobalSystem *system, SparseMatrix *pd, int *neq, double *t, double *y, double *yp,
           const double *f0, int *ier, const double *wt, double *uround, double *h, int *mode,
           double *fac) {
  const int n = *neq;
  std::vector<double> &myjacColumn = matrixRecord.myjacColumn;
  double &squr = matrixRecord.squr;
  Ensure(myjacColumn, n);
  ResetSparseMatrix(pd);
  *ier = 0;
  UpJacCount(system);
  setisJacobianEvaluation_(1);
  if (squr == 0.0) squr = std::sqrt(*uround);
  for (int i = 0; i < n; ++i) {
    if (mode[i] == 3) mode[i] = 0;
    for (int pass = 0; pass < 2; ++pass) {
      double *u = mode[i] < 2 ? &y[i] : &yp[i];
      double del = squr * std::max(std::fabs(*u), std::fabs(wt[i]));
      del = std::copysign(del, *u);
      del = (*u + del) - *u;
      // A zero value with a zero weight gives no increment at all: start from
      // the relative increment of 1 instead of looping for ever.
      if (del == 0.0) del = squr;
      for (int k = 0; k < 400 && (*u + del) - *u == 0.0; ++k) del *= 10.0;
      del = (*u + del) - *u;
      const double ysave = y[i], ypsave = yp[i];
      const double usave = *u;
      *u += del;
      int count = n;
      for (int tries = 0; tries < 3; ++tries) {
        if (mode[i] < 2) yp[i] = 0.0;
        count = GetColumnOfJac(system, n, i, del, *t, y, yp, f0, myjacColumn.data());
        if (count < n) break;
        del *= 100.0;
        *u = usave + del;
      }
      y[i] = ysave;
      yp[i] = ypsave;
      if (pass == 0 && LOCKNONPROP && mode[i] == 0 && count == n) {
        mode[i] = 3;  // non-propagating state: its derivative becomes the unknown
        continue;
      }
      StoreColumn(pd, myjacColumn.data(), i);
      break;
    }
  }
  CompleteJacobian(n, mode, *h, pd, fac);
  setisJacobianEvaluation_(0);
  if (pd->sparse) {
    SparseLUCond(pd, &RCOND, myjacColumn.data(), ier);
  } else {
    dgeco(pd->dense, n, pd->perm, &RCOND, myjacColumn.data(), ier);
  }
}

int CompleteJacobian(int n, const int *mode, double h, SparseMatrix *pd, double *fac) {
  ZEROCOLUMN = 0;
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    if (pd->sparse) {
      for (int p = 0; p < pd->count[i]; ++p) s += std::fabs(pd->values[i][p]);
    } else {
      const double *c = pd->dense + static_cast<std::size_t>(i) * pd->nrows;
      for (int r = 0; r < pd->nrows; ++r) s += std::fabs(c[r]);
    }
    fac[i] = s;
    if (s == 0.0) ZEROCOLUMN = 1;
  }
  for (int i = 0; i < n; ++i) {
    const double d =
        pd->sparse ? GetMatValue(pd, i, i) : pd->dense[static_cast<std::size_t>(i) * pd->nrows + i];
    if (fac[i] == 0.0) {
      fac[i] = mode[i] == 3 ? 0.0 : h / 2.0;
    } else if (mode[i] == 0) {
      fac[i] = h;
    } else if (CAUTIOUSBIS == 0) {
      fac[i] = 1e30;
    } else {
      fac[i] = d >= 0.0 ? h : -h;
    }
    if (h < 1e30) {
      const double nd = d + 1.0 / fac[i];
      if (pd->sparse)
        SetMatValue(pd, i, i, nd);
      else
        pd->dense[static_cast<std::size_t>(i) * pd->nrows + i] = nd;
    }
  }
  return ZEROCOLUMN;
}

void SetDamping(void) {
  if (RCOND < 1e-7)
    DAMP = 0.1;
  else if (RCOND > 1e-5)
    DAMP = 0.75;
  else
    DAMP = 0.325 * (std::log10(RCOND) + 7.0) + 0.1;
}

void ddaslv(SparseMatrix *pd, int *neq, double *b, int *iwork) {
  const int mtype = iwork[3];
  if (mtype == 3) return;
  if (pd->sparse)
    SparseSolve(pd, b);
  else
    dgesl(pd->dense, neq, pd->perm, b);
}

void ddawts(int *neq, const double *rtol, const double *atol, const double *y, double *wt) {
  for (int i = 0; i < *neq; ++i) wt[i] = rtol[i] * std::fabs(y[i]) + atol[i];
}

double ddanrm(int *neq, const double *v, const double *wt) {
  double s = 0.0;
  for (int i = 0; i < *neq; ++i) {
    double r = v[i] / wt[i];
    s += r * r;
  }
  return *neq > 0 ? std::sqrt(s / *neq) : 0.0;
}

double ddanrm2(int *neq, const double *v, const double *wt, const int *skip) {
  double s = 0.0;
  int m = 0;
  for (int i = 0; i < *neq; ++i) {
    if (skip && skip[i]) continue;
    double r = v[i] / wt[i];
    s += r * r;
    ++m;
  }
  return m > 0 ? std::sqrt(s / m) : 0.0;
}

double ddanrmbis(int *neq, const double *v, const double *wt) {
  double s = 0.0;
  int m = 0;
  for (int i = 0; i < *neq; ++i) {
    if (MODE[i] >= 2) continue;
    double r = v[i] / wt[i];
    s += r * r;
    ++m;
  }
  return m > 0 ? std::sqrt(s / m) : 0.0;
}

void ddatrp(double *x, double *xout, double *yout, double *ypout, int *neq, int *kold,
            const double *phi, const double *psi) {
  const int n = *neq;
  const int koldp1 = *kold + 1;
  const double temp1 = *xout - *x;
  for (int i = 0; i < n; ++i) {
    yout[i] = phi[i];
    ypout[i] = 0.0;
  }
  double c = 1.0, d = 0.0;
  double gamma = temp1 / psi[0];
  for (int j = 2; j <= koldp1; ++j) {
    d = d * gamma + c / psi[j - 2];
    c = c * gamma;
    gamma = (temp1 + psi[j - 2]) / psi[j - 1];
    const double *col = phi + static_cast<std::size_t>(j - 1) * n;
    for (int i = 0; i < n; ++i) {
      yout[i] += c * col[i];
      ypout[i] += d * col[i];
    }
  }
}
}
