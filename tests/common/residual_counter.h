// Counts a model's residual evaluations, full residuals and per-column
// evaluations apart (the kernel's own count holds both): the system
// record's two residual hooks are replaced by wrappers that count and call
// the model's own.
#pragma once

#include <cstdint>

#include "runtime/kernel/global_system.h"

namespace tvktest {

struct ResidualCounts {
  static inline std::int64_t full = 0;
  static inline std::int64_t columns = 0;
  static inline TvkResidualFunction residual = nullptr;
  static inline TvkResidualColumnFunction column = nullptr;

  static void Full(GlobalSystem *sys, double t, const double *y, const double *yp, double *delta,
                   int *ires) {
    ++full;
    residual(sys, t, y, yp, delta, ires);
  }
  static void Column(GlobalSystem *sys, double t, const double *y, const double *yp, double *delta,
                     int k) {
    ++columns;
    column(sys, t, y, yp, delta, k);
  }

  static void Reset() { full = columns = 0; }
  // Puts the counting wrappers in place (once: a record that has them keeps
  // the model's hooks already taken).
  static void Install(GlobalSystem *sys) {
    if (sys->residualFunction == Full) return;
    residual = sys->residualFunction;
    column = sys->residualColumnFunction;
    sys->residualFunction = Full;
    sys->residualColumnFunction = Column;
  }
  // Gives the record the model's own hooks back.
  static void Remove(GlobalSystem *sys) {
    sys->residualFunction = residual;
    sys->residualColumnFunction = column;
  }
};

}  // namespace tvktest
