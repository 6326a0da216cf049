// Shared by the fuzz targets of the model library's readers: a print hook
// that keeps the readers' messages out of the fuzzer's output, a system
// record like the one a model library runs with, and the end of a run.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "runtime/kernel/kernel.h"
#include "fuzz/scratch_files.h"

namespace fuzzsupport {

// Formats every message (so that the formats are exercised) and drops it.
inline int QuietPrint(FILE *, const char *format, va_list args) {
  char buffer[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  return n;
}

// A current system record with discontinuity handling, file names under
// the scratch directory ("<dir>/m_") and the quiet print hook; created once
// per process.
inline GlobalSystem *System(int states = 2, int variables = 3, int unknowns = 2) {
  static GlobalSystem *system = [&] {
    ScratchDirectory();
    tvkInstallFprintf(QuietPrint);
    GlobalSystem *s = InitGlobalSystem(states, variables, unknowns, 0);
    SetGlobalSystem(s);
    InitDiscontinuityHandling(s);
    ConstructFileNames(s, (ScratchDirectory() + "/m_").c_str(), nullptr);
    return s;
  }();
  SetGlobalSystem(system);
  return system;
}

// The end of a run: the registries, the table store and the units manager
// are released as after every run of a model.
inline void EndOfRun() {
  try {
    TvkCallAtEnd(0);
  } catch (const tvk::FatalExit &) {
  }
}

// The unload of the model library after the end of its run: the libraries
// that keep their records in the system record from one run to the next
// (the two-phase families) release them, so that the next input starts
// from new records as a newly loaded model does.
inline void UnloadModel() {
  try {
    TvkSignalModelUnload();
  } catch (const tvk::FatalExit &) {
  }
}

}  // namespace fuzzsupport
