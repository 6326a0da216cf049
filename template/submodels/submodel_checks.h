// The parameter-check pattern of submodel initialisation entries: every
// problem is printed on standard error as it is found; at the end a warning
// prints one "Warning in" line and a fatal problem prints the fatal lines and
// ends the run with exit code 1.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"

namespace tvk::submodels {

class InitChecks {
 public:
  void Warning(const char *text) { Report(text, 1); }
  void Fatal(const char *text) { Report(text, 2); }
  // A fatal problem of one parameter: the text, then the parameter's name
  // and value on a line of their own.
  void Fatal(const char *text, const char *parameter, double value) {
    Report(text, 2);
    const size_t length = std::strlen(text);
    tvkfprintf(stderr, "%sParameter %s = %.15g.\n", length && text[length - 1] == '\n' ? "" : "\n",
               parameter, std::isnan(value) ? std::fabs(value) : value);
  }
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
