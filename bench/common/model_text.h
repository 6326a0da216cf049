// The text that the run-time library and the models print while a benchmark
// runs (through tvkfprintf: "Instantiating a system ...", the readers' and
// submodels' notes and warnings, "Total CPU time ...") goes to standard
// error, so that standard output holds the benchmark's tables alone;
// tools/run_bench.sh keeps each benchmark's standard error in bench.log.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "runtime/kernel/messages.h"

namespace benchtext {

inline int ToStandardError(FILE *, const char *format, va_list arguments) {
  return std::vfprintf(stderr, format, arguments);
}

// Installs the print hook that sends the models' text to standard error;
// also what a benchmark installs again after silencing the models.
inline void ModelTextToStandardError() { tvkInstallFprintf(ToStandardError); }

}  // namespace benchtext
