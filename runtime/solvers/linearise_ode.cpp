// Linearisation of explicit models: the columns of A, B, C and D.
//
// Map: ComputeAorC and ComputeBorD (columns), LPerturbIfNecessary (the
// perturbation in the derivative code), LComputeA..D, LDoLinearAnalysisOnDemand.
#include "runtime/solvers/linearise_ode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/solvers/la_columns.h"

namespace {
using namespace tvk::la;

// Perturbation of a control variable inside the derivative code (separate
// from that of implicit models).
struct Perturbation {
  int PINDEX = -1;            // the perturbed control variable; -1: none
  double PERTURB = 0.0;       // the perturbation step
  double PERTURB_SIGN = 1.0;  // the sign of the next perturbation
};

Perturbation perturbation;

void Evaluate(GlobalSystem *system, double *out, double *y, double t, int *flag) {
  system->derivativeFunction(system, out, y, t, flag);
}

// A (observers false) or C columns: one per linear-analysis state.
int ComputeAorC(GlobalSystem *system, int n, int s, int nz, double t, double *y, SparseMatrix *M,
                bool observers) {
  if (!M) return 1;
  const int len = observers ? nz : s;
  Storage st(1, !observers, len, n);
  if (!st.ok()) return StorageFailure();
  const std::vector<int> rowIndex = Unknowns(n, false, s);
  const std::vector<int> colIndex = Unknowns(n, false, M->ncols);
  for (int col = 0; col < static_cast<int>(colIndex.size()); ++col) {
    double *v = &y[colIndex[col]];
    const double v0 = *v;
    int flag = 1;
    ComputeColumn(v0, len, st.columns, st.work, [&](double h, double *out) {
      *v = v0 + h;
      Evaluate(system, st.plus, y, t, &flag);
      if (observers) ReadObservers(nz, out);
      *v = v0 - h;
      Evaluate(system, observers ? st.plus : st.minus, y, t, &flag);
      *v = v0;
      if (observers)
        ObserverQuotient(nz, out, h);
      else
        StateQuotient(rowIndex, len, st.plus, st.minus, h, out);
    });
    StoreColumn(M, col, st.work);
  }
  return 1;
}

// B (observers false) or D columns: one per control variable.
int ComputeBorD(GlobalSystem *system, int n, int s, int nu, int nz, double t, double *y,
                SparseMatrix *M, bool observers) {
  if (!M) return 1;
  const int len = observers ? nz : s;
  Storage st(1, !observers, len, n);
  if (!st.ok()) return StorageFailure();
  const std::vector<int> rowIndex = Unknowns(n, false, s);
  for (int j = 0; j < nu && j < M->ncols; ++j) {
    int flag = 1;
    Evaluate(system, st.plus, y, t, &flag);
    perturbation.PINDEX = GetLAControl(j);
    const double u0 = GetVar(perturbation.PINDEX);
    const bool fixed = IsFixed(perturbation.PINDEX) != 0;
    perturbation.PERTURB_SIGN = 1.0;
    double *minus = observers ? st.plus : st.minus;
    // A fixed control is set directly; any other one is marked as not
    // computed and perturbed by the derivative code once its producer has
    // computed it (+PERTURB, then -PERTURB: each step reverses the sign).
    auto evaluateAt = [&](double u, double *into) {
      int evalFlag = 1;
      if (fixed) {
        SetVar(perturbation.PINDEX, u);
      } else {
        SetVar(perturbation.PINDEX, kNotComputed);
        evalFlag = 5;
      }
      Evaluate(system, into, y, t, &evalFlag);
    };
    ComputeColumn(u0, len, st.columns, st.work, [&](double h, double *out) {
      perturbation.PERTURB = h;
      evaluateAt(u0 + h, st.plus);
      if (observers) ReadObservers(nz, out);
      evaluateAt(u0 - h, minus);
      if (fixed) SetVar(perturbation.PINDEX, u0);
      if (observers)
        ObserverQuotient(nz, out, h);
      else
        StateQuotient(rowIndex, len, st.plus, st.minus, h, out);
    });
    StoreColumn(M, j, st.work);
  }
  return 1;
}
}  // namespace

extern "C" {

void LPerturbIfNecessary(int *flag) {
  if (perturbation.PINDEX == -1) return;
  const double v = GetVar(perturbation.PINDEX);
  if (v != kNotComputed) {
    SetVar(perturbation.PINDEX, v + perturbation.PERTURB_SIGN * perturbation.PERTURB);
    perturbation.PERTURB_SIGN = -perturbation.PERTURB_SIGN;
    *flag = 1;
  }
}

int LComputeA(GlobalSystem *system, int n, int s, double t, double *y, SparseMatrix *A) {
  return ComputeAorC(system, n, s, 0, t, y, A, false);
}

int LComputeB(GlobalSystem *system, int n, int s, int nu, double t, double *y, SparseMatrix *B) {
  return ComputeBorD(system, n, s, nu, 0, t, y, B, false);
}

int LComputeC(GlobalSystem *system, int n, int nz, int, double t, double *y, SparseMatrix *C) {
  return ComputeAorC(system, n, 0, nz, t, y, C, true);
}

int LComputeD(GlobalSystem *system, int n, int nz, int nu, double t, double *y, SparseMatrix *D) {
  return ComputeBorD(system, n, 0, nu, nz, t, y, D, true);
}

int LDoLinearAnalysisOnDemand(GlobalSystem *system, int n, double t, double *y, SparseMatrix *A,
                              SparseMatrix *B, SparseMatrix *C, SparseMatrix *D) {
  int fixed = 0, nu = 0, nz = 0;
  GetNumbers(&fixed, &nu, &nz, nullptr, nullptr, nullptr, nullptr);
  const int s = tvk::la::CountLAStates(n);
  setislinearization_(1);
  bool ok = true;
  if (s > 0) {
    ok = LComputeA(system, n, s, t, y, A) != 0;
    if (ok && nu > 0) ok = LComputeB(system, n, s, nu, t, y, B) != 0;
    if (ok && nz > 0) ok = LComputeC(system, n, nz, s, t, y, C) != 0;
  }
  if (ok && nu > 0 && nz > 0) ok = LComputeD(system, n, nz, nu, t, y, D) != 0;
  setislinearization_(0);
  return ok ? 1 : 0;
}
}

namespace tvk {
OdePerturbation GetOdePerturbation() {
  return {perturbation.PINDEX, perturbation.PERTURB, perturbation.PERTURB_SIGN};
}
void ResetOdePerturbation() { perturbation = Perturbation{}; }
}  // namespace tvk
