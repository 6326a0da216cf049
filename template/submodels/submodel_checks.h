// The parameter-check pattern of submodel initialisation entries: every
// problem is printed on standard error as it is found; at the end a warning
// prints one "Warning in" line and a fatal problem prints the fatal lines and
// ends the run with exit code 1.
#pragma once

#include <algorithm>
#include <cstdio>

#include "kernel/fatal_exit.h"
#include "kernel/messages.h"

namespace tvk::submodels {

class InitChecks {
 public:
  void Warning(const char *text) { Report(text, 1); }
  void Fatal(const char *text) { Report(text, 2); }
  void FatalSilent() { level_ = 2; }
  bool HasFatal() const { return level_ >= 2; }

  // Prints the closing lines and exits on a fatal level.
  void Finish(const char *name, int instance) const {
    if (level_ == 1) {
      tvkfprintf(stderr, "\nWarning in %s instance %d.\n", name, instance);
    } else if (level_ >= 2) {
      tvkfprintf(stderr, "\nFatal error in %s instance %d.\n", name, instance);
      tvkfprintf(stderr, "Terminating the program.\n");
      TvkExit(1);
    }
  }

 private:
  void Report(const char *text, int level) {
    tvkfprintf(stderr, "%s", text);
    level_ = std::max(level_, level);
  }
  int level_ = 0;
};

}  // namespace tvk::submodels
