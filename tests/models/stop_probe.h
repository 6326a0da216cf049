// A stop requested from a test model's own code, for the tests of stopped
// runs: at the moment the environment names, the model sends its own
// process SIGTERM (the runner's stop road, as a job scheduler's stop takes
// it) and waits until the runner has raised the model's interrupt flag, so
// that the stop lands exactly there. Built into the slope models' stop
// variants only (SLOPE_STOP_PROBE).
//
// SLOPE_STOP_PROBE_AT, read once:
//   "search <t> <k>"  the k-th model evaluation of a consistent-start search
//                     at a time after t (a restart after a discontinuity);
//   "step <t>"        the first evaluation of an integration step at a time
//                     after t (a step that passes t);
//   "stabilizing <k>" the k-th model evaluation of the stabilizing run.
// Unset or unreadable: no stop.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "kernel/kernel.h"

namespace stopprobe {

struct Plan {
  enum Kind { kNone, kSearch, kStep, kStabilizing } kind = kNone;
  double after = 0.0;
  int count = 1;
  int seen = 0;
  bool done = false;
};

inline Plan &plan() {
  static Plan p = [] {
    Plan q;
    const char *text = std::getenv("SLOPE_STOP_PROBE_AT");
    if (!text) return q;
    char word[16] = {};
    double after = 0.0;
    int count = 1;
    const int got = std::sscanf(text, "%15s %lf %d", word, &after, &count);
    if (got >= 2 && std::strcmp(word, "search") == 0) {
      q.kind = Plan::kSearch;
      q.count = got == 3 ? count : 1;
    } else if (got >= 2 && std::strcmp(word, "step") == 0) {
      q.kind = Plan::kStep;
    } else if (got >= 2 && std::strcmp(word, "stabilizing") == 0) {
      q.kind = Plan::kStabilizing;
      q.count = static_cast<int>(after);
      return q;
    } else {
      return q;
    }
    q.after = after;
    return q;
  }();
  return p;
}

// The stop, once: SIGTERM to this process, then a wait (10 s at most) for
// the interrupt flag the runner raises on it.
inline void Stop(GlobalSystem *system) {
  Plan &p = plan();
  p.done = true;
  ::kill(::getpid(), SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!tvk::InterruptRequested(system) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Called at every model evaluation with its time and evaluation flag.
inline void Evaluation(GlobalSystem *system, double t, int flag) {
  Plan &p = plan();
  if (p.kind == Plan::kNone || p.done) return;
  if (p.kind == Plan::kStabilizing) {
    if (isstabrun_() && ++p.seen >= p.count) Stop(system);
    return;
  }
  if (!(t > p.after)) return;
  if (p.kind == Plan::kSearch) {
    if (!isconstartrun_() || isstabrun_()) return;
    if (++p.seen >= p.count) Stop(system);
    return;
  }
  // The first evaluation of a step (the predictor's, flag 1) past the time.
  if (flag == 1 && !isconstartrun_()) Stop(system);
}

}  // namespace stopprobe
