// The drivers' guard against a run that never ends: a solver call that
// returns without moving the time (the same discontinuity reported again,
// a step that cannot advance) may happen a few times in a row at one time;
// when it keeps happening the run is stopped with a message naming the time
// and what was repeated, instead of looping for ever.
//
// Map: ProgressGuard (calls without progress), kSmallestSpan (a span with
// nothing to integrate), ReportNonFinite,
// ReportPanicStepReductions, WarnLateDiscontinuity,
// WarnUnlocatedDiscontinuity, StopAfterRestarts, ClearRestarts (the restart
// guard's common ends).
#pragma once

#include <cfloat>
#include <cmath>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/disclog.h"
#include "runtime/kernel/messages.h"

namespace tvk::solvers {

class ProgressGuard {
 public:
  // Calls in a row at one time after which the run is taken to be stuck. A
  // legitimate time sees one call per simultaneous discontinuity and per
  // print row, far fewer than this.
  static constexpr int kMaxCallsWithoutProgress = 200;

  explicit ProgressGuard(double t) : time_(t) {}

  // After a solver call that left the time at t, with what it returned.
  // False (after the message) when the time has stood still too long.
  bool Check(double t, const char *what) {
    if (t > time_) {
      time_ = t;
      calls_ = 0;
      return true;
    }
    if (++calls_ < kMaxCallsWithoutProgress) return true;
    tvkfprintf(stderr,
               "\nAt t=%.17g the integration makes no progress: %d solver calls in a row ended at "
               "this time (%s).\n",
               t, calls_, what);
    tvkfprintf(stderr, "The run is stopped; check the parameters of the submodels.\n\n");
    return false;
  }

 private:
  double time_;
  int calls_ = 0;
};

// A span shorter than this, about 1e-292 s, has nothing to integrate: it
// lies near 0 (a run from 0 to a few roundings of 0), where the doubles are
// spaced evenly by 4.9e-324, and the solvers' steps, a small part of the
// span, would fall below the smallest normal double, where their step-size
// and error arithmetic underflows. A state moves over it by its derivative
// times 1e-292 at most: the drivers take the state at the start of the
// span for the state at its end.
constexpr double kSmallestSpan = DBL_MIN / DBL_EPSILON;

// When the solver gives up, the first of its last derivatives or residuals
// that is not a number names the unknown at fault ("derivative" or
// "residual" in what); false when all are finite.
inline bool ReportNonFinite(const char *what, const double *values, int n, double t) {
  for (int i = 0; values && i < n; ++i) {
    if (std::isfinite(values[i])) continue;
    tvkfprintf(stderr, "At t=%.17g the %s of unknown %d (of %d) is %g, not a finite number.\n\n", t,
               what, i + 1, n, std::isnan(values[i]) ? std::fabs(values[i]) : values[i]);
    return true;
  }
  return false;
}

// A step that failed after the panic step reductions gave up: the last
// submodel message, then what it usually means, at time t and step size h.
inline void ReportPanicStepReductions(double t, double h) {
  PrintLastMessage(stderr);
  tvkfprintf(stderr, "at t=%g.\nThe integrator indicates that there is a ", t);
  tvkfprintf(stderr, "problem with panic step reductions.\n\n");
  tvkfprintf(stderr, "With Tavrik submodels, this normally means that ");
  tvkfprintf(stderr, "a value (such as a pressure or temperature) has ");
  tvkfprintf(stderr, "reached a physically impossible value.\n\n");
  tvkfprintf(stderr, "Try the Cautious option and/or a severe reduction ");
  tvkfprintf(stderr, "in the maximum step size. Currently the step size ");
  tvkfprintf(stderr, "used is %g.\n\n", h);
}

// A discontinuity that a model registered only when a sample was taken at
// ts, after a step that registered none. Each integrator prints it once per
// run (it keeps its own count).
inline void WarnLateDiscontinuity(double ts) {
  tvkfprintf(stderr, "Be careful!\n");
  tvkfprintf(stderr, "A discontinuity has been registered too late.\n");
  tvkfprintf(stderr, "No discontinuities were registered in the step\n");
  tvkfprintf(stderr, "but one was registered after a sample was taken\n");
  tvkfprintf(stderr, "at time %g\n", ts);
  tvkfprintf(stderr, "This message will only be printed once.\n");
}

// A discontinuity that a detection evaluation reported and that the
// bisection could not place after the start of the step: every probe
// reported it, and the last time checked free of it, `cleared`, lies before
// that start (the first step after a restart is not checked, or a sample
// brought the discontinuity up late). It lies somewhere in (cleared, start];
// the integration goes on from `restart`, as after a located one.
inline void WarnUnlocatedDiscontinuity(double cleared, double start, double restart) {
  tvkfprintf(stderr, "\nWarning: a discontinuity could not be located: it lies between\n");
  tvkfprintf(stderr, "t=%.17g, the last time the model was found without one, and t=%.17g.\n",
             cleared, start);
  tvkfprintf(stderr, "The integration goes on from t=%.17g.\n", restart);
  const GlobalSystem *system = GetGlobalSystem();
  const DiscontinuityHandling *d = system ? system->discontinuityHandling : nullptr;
  if (d && d->messages.count > 0) {
    tvkfprintf(stderr, "The last discontinuity message: ");
    PrintLastMessage(stderr);
    tvkfprintf(stderr, "%g s\n", d->messages.times[d->messages.count - 1]);
  }
}

// The integrators count restarts that come at once after the previous one
// (each by its own rule); at the allowed number in a row the run ends here.
[[noreturn]] inline void StopAfterRestarts(int consecutive) {
  tvkfprintf(stderr, "\n\nThere have been %d consecutive restarts.\n", consecutive);
  PrintMessages(1);
  TvkExit(1);
}

// A restart after some progress: the integrator no longer forces its way
// through and the count starts again.
inline void ClearRestarts(int &consecutive) {
  DisableForce();
  consecutive = 0;
}

}  // namespace tvk::solvers
