// ODE solver: model evaluation wrapper, iteration matrix, corrector
// iterations, Nordsieck history operations, error weights, norms and
// interpolation.
//
// Map: evalfunc (model evaluation, minimal discontinuity handling),
// ResetJacobianMode, jaclu (iteration matrix), DoAFunctionalIteration and
// DoANewtonIteration (corrector), PredictStartingValues,
// CorrectYHAfterStepFailure and CorrectYHForStepChange (history), ewset,
// vmnorm, myvmnorm, fnorm (weights and norms), intdy (interpolation).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/ode_solver.h"
#include "runtime/solvers/sparse_matrix.h"

namespace tvk::ode {

namespace {

// The record of the evaluation wrapper and of the iteration matrix. The
// buffers grow with the largest system seen, so a later, larger system
// never overruns them; they live as long as the library.
struct CorrectorRecord {
  std::vector<double> ycopy;   // states handed to the model under minimal handling
  std::vector<double> column;  // one column of the iteration matrix
  int zero = 0;                // flag of the branches-free evaluation
  // 1: every Jacobian column costs a full model evaluation; -1: not decided.
  int UseLongFEs = -1;
};

CorrectorRecord corrector;

// Decided at the first iteration matrix of a run and kept to its end; the
// next run decides again (the integrator optimisation may be switched
// between runs of one system).
void DecideLongFEs(GlobalSystem *system, int neq) {
  corrector.UseLongFEs =
      (neq < 4 || IsIntOptDisabled() || system->derivativeColumnFunction == nullptr) ? 1 : 0;
  TvkResetIntAtEnd(&corrector.UseLongFEs, -1);
}

}  // namespace

void ResetJacobianMode() { corrector.UseLongFEs = -1; }

void evalfunc(GlobalSystem *system, double *savf, double *y, double t, int *flag) {
  const int NEQ = LSODA.NEQ;
  if (LSODA.MINDISHAN == 0 || *flag == 0 || *flag == 5) {
    system->derivativeFunction(system, savf, y, t, flag);
    return;
  }
  // Minimal discontinuity handling: the model runs with free branches on a
  // copy of the states; a state it changes during a detection evaluation is
  // a discontinuity of unknown origin, to be located.
  std::vector<double> &ycopy = corrector.ycopy;
  const size_t size = NEQ > 0 ? static_cast<size_t>(NEQ) : 1u;
  if (ycopy.size() < size) ycopy.resize(size);
  if (NEQ > 0) std::memcpy(ycopy.data(), y, sizeof(double) * NEQ);
  ClearStatesChanged();
  corrector.zero = 0;
  system->derivativeFunction(system, savf, ycopy.data(), t, &corrector.zero);
  if (AreStatesChanged() && *flag == 2) {
    *flag = 3;
    FlushMessage(3, "none", 0);
  }
}

}  // namespace tvk::ode

using tvk::ode::STODA;

extern "C" {

void jaclu(GlobalSystem *system, SparseMatrix *iterationMatrix, const int *n, double *y,
           const double *savf, const double *ewt, const double *tn, const double *uround,
           const double *srur, const double *el0, const double *h, double *pdnorm, int *ierpj) {
  using namespace tvk::ode;
  const int neq = *n;
  if (corrector.UseLongFEs < 0) DecideLongFEs(system, neq);
  const int UseLongFEs = corrector.UseLongFEs;
  std::vector<double> &column = corrector.column;
  if (column.size() < static_cast<size_t>(neq)) column.resize(neq);
  SparseMatrix *m = iterationMatrix;
  ResetSparseMatrix(m);
  UpJacCount(system);
  setisJacobianEvaluation_(1);

  const double hl0 = *h * *el0;
  double fac = vmnorm(neq, savf, ewt);
  double r0 = 1000.0 * std::fabs(*h) * *uround * neq * fac;
  if (r0 == 0.0) r0 = 1.0;
  double *col = column.data();
  for (int j = 0; j < neq; ++j) {
    std::memcpy(col, savf, sizeof(double) * neq);
    const double yj = y[j];
    const double r = std::fmax(*srur * std::fabs(yj), r0 / ewt[j]);
    y[j] += r;
    fac = -hl0 / r;
    if (UseLongFEs) {
      int one = 1;
      system->derivativeFunction(system, col, y, *tn, &one);
    } else {
      // A disabled state gets no evaluation: its column stays zero.
      if (getStateStatus_(&j)) system->derivativeColumnFunction(system, col, y, *tn, j);
    }
    for (int i = 0; i < neq; ++i) col[i] = (col[i] - savf[i]) * fac;
    if (m->sparse)
      IncludeExpandedColumnToSparseMatrix(m, col, j);
    else
      std::memcpy(m->dense + static_cast<size_t>(j) * neq, col, sizeof(double) * neq);
    y[j] = yj;
  }
  setisJacobianEvaluation_(0);

  int info = 0;
  if (m->sparse) {
    *pdnorm = MatrixNorm(m, ewt) / std::fabs(hl0);
    for (int i = 0; i < neq; ++i) SetMatValue(m, i, i, GetMatValue(m, i, i) + 1.0);
    SparseLU(m, &info);
  } else {
    *pdnorm = fnorm(neq, m->dense, ewt) / std::fabs(hl0);
    for (int i = 0; i < neq; ++i) m->dense[static_cast<size_t>(i) * neq + i] += 1.0;
    dgefa(m->dense, n, m->perm, &info);
  }
  *ierpj = info != 0 ? 1 : 0;
}

double DoAFunctionalIteration(int n, double *y, const double *yh, double *savf, const double *ewt,
                              double *acor, int *zeroDerivativeFlags) {
  const double h = STODA.h;
  const double *yh1 = yh + n;
  for (int i = 0; i < n; ++i) {
    // A state whose derivative stayed exactly zero since the last restart
    // is frozen.
    if (savf[i] != 0.0 || zeroDerivativeFlags[i] == 0) {
      zeroDerivativeFlags[i] = 0;
      savf[i] = h * savf[i] - yh1[i];
    }
    y[i] = savf[i] - acor[i];
  }
  if (ContainsBadNum(n, y)) return -1.0;
  const double del = vmnorm(n, y, ewt);
  const double el1 = STODA.el[0];
  for (int i = 0; i < n; ++i) {
    y[i] = yh[i] + el1 * savf[i];
    acor[i] = savf[i];
  }
  return del;
}

double DoANewtonIteration(int n, double *y, const double *yh, const double *savf, const double *ewt,
                          double *acor, SparseMatrix *iterationMatrix, int *zeroDerivativeFlags) {
  const double h = STODA.h;
  const double *yh1 = yh + n;
  for (int i = 0; i < n; ++i) {
    if (savf[i] == 0.0 && zeroDerivativeFlags[i]) {
      y[i] = 0.0;
    } else {
      zeroDerivativeFlags[i] = 0;
      y[i] = h * savf[i] - (yh1[i] + acor[i]);
    }
  }
  if (iterationMatrix->sparse)
    SparseSolve(iterationMatrix, y);
  else
    dgesl(iterationMatrix->dense, &n, iterationMatrix->perm, y);
  if (ContainsBadNum(n, y)) return -1.0;
  const double del = vmnorm(n, y, ewt);
  const double el1 = STODA.el[0];
  for (int i = 0; i < n; ++i) {
    if (savf[i] == 0.0 && zeroDerivativeFlags[i]) y[i] = 0.0;
    acor[i] += y[i];
    y[i] = yh[i] + el1 * acor[i];
  }
  return del;
}

void PredictStartingValues(int n, double *yh) {
  // Pascal-triangle prediction of the history to tn + h.
  const int nq = STODA.nq;
  const size_t end = static_cast<size_t>(nq) * n;
  for (int jb = 1; jb <= nq; ++jb) {
    const size_t first = static_cast<size_t>(nq - jb) * n;
    for (size_t i = first; i < end; ++i) yh[i] += yh[i + n];
  }
}

void CorrectYHAfterStepFailure(int n, double *yh) {
  const int nq = STODA.nq;
  const size_t end = static_cast<size_t>(nq) * n;
  for (int jb = 1; jb <= nq; ++jb) {
    const size_t first = static_cast<size_t>(nq - jb) * n;
    for (size_t i = first; i < end; ++i) yh[i] -= yh[i + n];
  }
}

void CorrectYHForStepChange(int n, double rh, double *yh) {
  double r = 1.0;
  for (int j = 1; j <= STODA.nq; ++j) {
    r *= rh;
    double *block = yh + static_cast<size_t>(j) * n;
    for (int i = 0; i < n; ++i) block[i] *= r;
  }
}

void ewset(int n, int /*itol*/, const double *rtol, const double *atol, const double *y,
           double *ewt, int tight) {
  // Both tolerances are per state, whatever itol says.
  for (int i = 0; i < n; ++i) {
    double a = atol[i];
    double r = rtol[i];
    if (tight) {
      if (a > 1e-10) a = 1e-10;
      if (r > 1e-10) r = 1e-10;
    }
    const double w = a + std::fabs(y[i]) * r;
    if (w <= 0.0) {
      tvkfprintf(stderr, "\n\nError detected in ewset at time %g.\n", STODA.tn);
      tvkfprintf(stderr, "Illegal value of ewt(%d)=%25.14e\n\n", i, w);
      TvkExit(1);
    }
    ewt[i] = 1.0 / w;
  }
}

double vmnorm(int n, const double *v, const double *w) {
  double vm = 0.0;
  for (int i = 0; i < n; ++i) {
    const double x = std::fabs(v[i]) * w[i];
    if (x > vm) vm = x;
  }
  return vm;
}

double myvmnorm(int n, const double *v, const double *w, int *index) {
  double vm = 0.0;
  *index = 1;
  for (int i = 0; i < n; ++i) {
    const double x = std::fabs(v[i]) * w[i];
    if (x > vm) {
      vm = x;
      *index = i + 1;
    }
  }
  return vm;
}

double fnorm(int n, const double *a, const double *w) {
  double an = 0.0;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += std::fabs(a[static_cast<size_t>(j) * n + i]) / w[j];
    const double x = sum * w[i];
    if (x > an) an = x;
  }
  return an;
}

void intdy(int n, const double *t, const int *k, const double *yh, double *dky, int *iflag) {
  const int nq = STODA.nq;
  const int kk = *k;
  if (kk < 0 || kk > nq) {
    tvkfprintf(stderr, "\n\nIllegal value of k (%d) in function intdy\n\n", kk);
    *iflag = -1;
    return;
  }
  *iflag = 0;
  const double s = (*t - STODA.tn) / STODA.h;
  double c = 1.0;
  for (int j = nq - kk + 1; j <= nq; ++j) c *= j;
  const double *block = yh + static_cast<size_t>(nq) * n;
  for (int i = 0; i < n; ++i) dky[i] = c * block[i];
  for (int j = nq - 1; j >= kk; --j) {
    c = 1.0;
    for (int i = j - kk + 1; i <= j; ++i) c *= i;
    block = yh + static_cast<size_t>(j) * n;
    for (int i = 0; i < n; ++i) dky[i] = c * block[i] + s * dky[i];
  }
  if (kk > 0) {
    const double r = std::pow(STODA.h, -kk);
    for (int i = 0; i < n; ++i) dky[i] *= r;
  }
}
}
