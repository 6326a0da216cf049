// The column machinery shared by the linearisations of implicit and explicit
// models: the first step of a perturbation, the retries with larger steps
// while a difference quotient stays zero, the Richardson improvement over
// five steps, and the storing of a column into a matrix.
//
// Map: FirstStep, Storage, ComputeColumn, StoreColumn, CountLAStates,
// StorageFailure, Unknowns, StateQuotient, ReadObservers, ObserverQuotient.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "runtime/kernel/adjacent.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/kernel/messages.h"
#include "runtime/solvers/sparse_matrix.h"

namespace tvk::la {

// Not yet computed: the value a control variable holds during a perturbed
// evaluation until its producer has computed it.
constexpr double kNotComputed = -1.0e30;

// First perturbation step of a quantity of value v.
inline double FirstStep(double v) { return v >= 0.0 ? v * 1e-7 + 1e-8 : v * -1e-7 + 1e-8; }

// Work storage of one matrix computation (CreateLAStorage), released on
// scope exit.
class Storage {
 public:
  Storage(int withVectors, bool twoVectors, int rows, int n) {
    ok_ = CreateLAStorage(&plus, twoVectors ? &minus : nullptr, &columns, &work, withVectors, rows,
                          n) != 0;
  }
  ~Storage() { FreeLAStorage(plus, minus, columns, work); }
  Storage(const Storage &) = delete;
  Storage &operator=(const Storage &) = delete;
  bool ok() const { return ok_; }

  double *plus = nullptr;
  double *minus = nullptr;
  double **columns = nullptr;
  double *work = nullptr;

 private:
  bool ok_ = false;
};

// Computes one column of length len into result. estimate(h, out) writes
// the central difference quotient at step h into out; it is called at h0,
// 1000 h0 and 1e6 h0 until a quotient is not all zero, then at 4, 16, 64 and
// 256 times that step, and the five quotients are extrapolated.
template <class Estimate>
void ComputeColumn(double v0, int len, double **columns, double *result, Estimate estimate) {
  SetPerturbationCall();
  double h = FirstStep(v0);
  bool nonZero = false;
  for (int k = 0; k < 3; ++k) {
    estimate(h, columns[0]);
    if (!AllZeros(len, columns[0])) {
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
      estimate(hk, columns[k]);
    }
    ImproveAccuracy(columns, len, 5, 16.0, result);
  }
  ClearPerturbationCall();
}

// Column col of M := the first M->nrows values of column.
inline void StoreColumn(SparseMatrix *M, int col, const double *column) {
  if (M->sparse) {
    IncludeExpandedColumnToSparseMatrix(M, column, col);
  } else {
    double *dst = M->dense + static_cast<std::size_t>(col) * M->nrows;
    for (int r = 0; r < M->nrows; ++r) dst[r] = column[r];
  }
}

// Number of linear-analysis states among the first n unknowns.
inline int CountLAStates(int n) {
  int s = 0;
  for (int i = 0; i < n; ++i)
    if (GetLAState(i)) ++s;
  return s;
}

// Reports work storage that could not be allocated; returns 0.
inline int StorageFailure() {
  tvkfprintf(stderr, "%s", tvk::kLAStorageMessage);
  return 0;
}

// Indexes of the unknowns taken (every one when all is set, otherwise the
// linear-analysis states), at most limit of them.
inline std::vector<int> Unknowns(int n, bool all, int limit) {
  std::vector<int> index;
  index.reserve(static_cast<std::size_t>(std::max(0, std::min(n, limit))));
  for (int i = 0; i < n && static_cast<int>(index.size()) < limit; ++i)
    if (all || GetLAState(i)) index.push_back(i);
  return index;
}

// The central difference quotient of the rows rowIndex[0..len) of the plus
// and minus evaluations.
inline void StateQuotient(const std::vector<int> &rowIndex, int len, const double *plus,
                          const double *minus, double h, double *out) {
  for (int r = 0; r < len; ++r) out[r] = (plus[rowIndex[r]] - minus[rowIndex[r]]) / 2.0 / h;
}

// The observers after an evaluation, and their central difference quotient
// after the minus evaluation (out holds the plus values).
inline void ReadObservers(int nz, double *out) {
  for (int i = 0; i < nz; ++i) out[i] = GetVar(GetLAObserver(i));
}
inline void ObserverQuotient(int nz, double *out, double h) {
  for (int i = 0; i < nz; ++i) out[i] = (out[i] - GetVar(GetLAObserver(i))) / 2.0 / h;
}

}  // namespace tvk::la
