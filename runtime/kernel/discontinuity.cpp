/*
 * Lets submodels tell the integrator that a step has met a discontinuity or that one lies ahead,
 * through a record kept per system. The integrator hooks set the bounds of the step, the requests
 * compare event times with those bounds and raise the new flag, and resdis merges that flag into
 * the result of the whole evaluation. Most requests act only while the old flag is 2. Both
 * SetTimeAtLastStep and SetTimeAtThisStep forget the reported events, so they have to run before
 * the requests of a step and not between a request and the query for its time.
 */
#include "runtime/kernel/discontinuity.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/kernel/adjacent.h"
#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/run_flags.h"
#include "runtime/kernel/run_params.h"

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The record of the current system, or null when there is none.
inline DiscontinuityHandling *Current() {
  GlobalSystem *s = GetGlobalSystem();
  return s ? s->discontinuityHandling : nullptr;
}

// A point far enough below x for nextnum to step towards it.
inline double Below(double x) { return x >= 0.0 ? -2.0 * x - 1.0 : 2.0 * x - 1.0; }

// Two representable doubles below t: a ring message of a timed event is
// stamped just before the event, so that a cut back to the event time keeps
// it.
double TwoDoublesBelow(double t) {
  // The target is recomputed for each step because it must lie below the current value: Below(3)
  // and Below(-3) both give -7, and Below(0) gives -1.
  const double t1 = nextnum(t, Below(t));
  return nextnum(t1, Below(t1));
}

// Keeps a timed event at t in (timeAtLastStep, timeAtThisStep] when it is
// the earliest one of the step.
void KeepTimed(DiscontinuityHandling *d, double t) {
  // At most one of timedReported and smoothReported is set at a time. A timed event wins a tie:
  // with a smooth event at 1.5, a timed one at 1.5 takes over and the flag becomes 6, while one at
  // 1.6 changes nothing.
  if (d->smoothReported) {
    if (d->smoothTime >= t) {
      d->timedTime = t;
      d->timedReported = 1;
      d->smoothReported = 0;
      d->newFlag = 6;
    }
  } else if (d->timedReported) {
    if (t < d->timedTime) {
      d->timedTime = t;
      d->newFlag = 6;
    }
  } else {
    d->timedTime = t;
    d->timedReported = 1;
    d->newFlag = 6;
  }
}

// Counterpart of KeepTimed, except that a smooth event must be strictly earlier to displace a
// timed one. With a timed event at 2.0, a smooth one at 2.0 is dropped and one at 1.5 replaces it.
void KeepSmooth(DiscontinuityHandling *d, double t) {
  if (d->timedReported) {
    if (t < d->timedTime) {
      d->smoothTime = t;
      d->smoothReported = 1;
      d->timedReported = 0;
      d->newFlag = 8;
    }
  } else if (d->smoothReported) {
    if (t < d->smoothTime) d->smoothTime = t;
    // The flag is raised even when the earlier time is kept, so this submodel's request is still
    // seen by resdis.
    d->newFlag = 8;
  } else {
    d->smoothTime = t;
    d->smoothReported = 1;
    d->newFlag = 8;
  }
}

// The fatal answer of a query for the time of an event of the step when
// none has been reported.
[[noreturn]] void NoneReported(const char *utility, const char *event) {
  tvkfprintf(stderr, "Utility %s reports the following error:\n", utility);
  tvkfprintf(stderr, "Request for time of %s when none has been reported.\n", event);
  tvkfprintf(stderr, "This error is fatal.\n");
  TvkExit(1);
}

// A stabilizing run needs validated run flags; before that there is none.
bool StabilizingRun() {
  GlobalSystem *s = GetGlobalSystem();
  return s && s->runFlags && isstabrun_();
}
}  // namespace

extern "C" void ClearDiscontinuityHandling(int, void *handling) {
  auto *d = static_cast<DiscontinuityHandling *>(handling);
  if (!d) return;
  // Wipes the flags, times, messages and counters together; the lines below restore the fields
  // whose starting value is not zero. The ring order starts as the identity, so position i uses
  // slot i, and noStepDownYet makes the first panic request count whatever its time.
  std::memset(d, 0, sizeof(*d));
  d->realDistim = 1;
  d->smoothEnabled = 1;
  for (int i = 0; i < TVK_RING_SIZE; ++i) d->messages.order[i] = i;
  d->noStepDownYet = 1;
}

extern "C" DiscontinuityHandling *CreateDiscontinuityHandling(GlobalSystem *system) {
  auto *d = static_cast<DiscontinuityHandling *>(std::calloc(1, sizeof(DiscontinuityHandling)));
  if (!d) MemoryError("CreateDiscontinuityHandling");
  // Has to precede the registration, because the clear also zeroes end_of_run_registered.
  ClearDiscontinuityHandling(0, d);
  return tvk::RegisterEndOfRun<DiscontinuityHandling, ClearDiscontinuityHandling>(system, d);
}

extern "C" DiscontinuityHandling *InitDiscontinuityHandling(GlobalSystem *system) {
  if (!system) return nullptr;
  // An existing record is cleared in place, so addresses handed out by GetFlagAddresses still
  // point into it.
  if (!system->discontinuityHandling)
    system->discontinuityHandling = CreateDiscontinuityHandling(system);
  else
    ClearDiscontinuityHandling(0, system->discontinuityHandling);
  return system->discontinuityHandling;
}

// ---------------------------------------------------------------------------
// Flag access

extern "C" void GetFlagAddresses(int **oldFlag, int **newFlag) {
  // The addresses give direct access to the flags and are valid only as long as the record exists.
  // Without a record both come back null.
  DiscontinuityHandling *d = Current();
  if (oldFlag) *oldFlag = d ? &d->oldFlag : nullptr;
  if (newFlag) *newFlag = d ? &d->newFlag : nullptr;
}

extern "C" void disini_(const int *value) {
  if (DiscontinuityHandling *d = Current()) {
    d->newFlag = *value;
    // Both flags start equal, so a submodel that asks for nothing leaves the new flag at the value
    // resdis takes as its reference.
    d->oldFlag = d->newFlag;
  }
}

extern "C" int getofg_(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->oldFlag : 0;
}

extern "C" int getnfg_(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->newFlag : 0;
}

// ---------------------------------------------------------------------------
// Requests

extern "C" void discon_(int *flag, const int *locate, const int *implicit) {
  // Only a flag still at 2 is changed, so a request made earlier is not overwritten here. An
  // implicit request becomes 4 and any other 3.
  if (*flag == 2 && *locate != 0) *flag = (*implicit != 0) ? 4 : 3;
}

extern "C" void disloc_(const int *locate) {
  DiscontinuityHandling *d = Current();
  if (!d || d->oldFlag != 2) return;
  if (d->newFlag == 2) {
    const int noImplicit = 0;
    discon_(&d->newFlag, locate, &noImplicit);
  } else if (d->newFlag == 4 && *locate != 0) {
    // Locating outranks handling at the end of the step, so a 4 is raised to 3. A 6 or 8 from an
    // event with a known time is left alone.
    d->newFlag = 3;
  }
}

// Works like disloc_, but an implicit request never turns a 4 into a 3; only an explicit one does.
extern "C" void dishan_(const int *locate, const int *implicit) {
  DiscontinuityHandling *d = Current();
  if (!d || d->oldFlag != 2) return;
  if (d->newFlag == 2)
    discon_(&d->newFlag, locate, implicit);
  else if (d->newFlag == 4 && *locate != 0 && *implicit == 0)
    d->newFlag = 3;
}

// The stored value follows the current one only while the old flag is 0. At detection a difference
// forces the new flag to 3, whatever it was, and the caller still gets the stored value, so its
// branch does not switch before the event is handled.
extern "C" int disimp_(const int *current, int *stored) {
  DiscontinuityHandling *d = Current();
  if (d) {
    if (d->oldFlag == 0)
      *stored = *current;
    else if (d->oldFlag == 2 && *stored != *current)
      d->newFlag = 3;
  }
  return *stored;
}

extern "C" void distim_(const double *tp) {
  DiscontinuityHandling *d = Current();
  if (!d || d->oldFlag != 2) return;
  const double t = *tp;
  if (std::isnan(t)) return;
  // The interval is open on the left, so an event at the last step time is not reported again.
  // With a last step at 1.0 and this step at 2.0, events at 1.5 and 2.0 are kept, 1.0 is ignored,
  // and 2.5 can only lower futureTime.
  if (t <= d->timeAtThisStep) {
    if (t > d->timeAtLastStep) KeepTimed(d, t);
  } else if (t < d->futureTime) {
    d->futureTime = t;
  }
}

extern "C" void sdistim_(const double *tp) {
  DiscontinuityHandling *d = Current();
  if (!d) return;
  // This happens before the test of the old flag, so a stabilizing run drops a pending input
  // change on whichever call comes first.
  if (d->inputsChanged && StabilizingRun()) d->inputsChanged = 0;
  if (d->oldFlag != 2) return;
  if (d->inputsChanged) {
    const double last = d->timeAtLastStep;
    // The target lies above the last step time for either sign: 3 and -3 both give 6.1. The next
    // double towards it falls just inside the step, so the input change is reported as a timed
    // event there, whatever time the caller passed.
    const double target = last >= 0.0 ? 2.0 * last + 0.1 : -2.0 * last + 0.1;
    const double justAfter = nextnum(last, target);
    distim_(&justAfter);
    return;
  }
  // With realDistim set, a smooth event is treated as an ordinary timed one and raises 6 instead
  // of 8.
  if (d->realDistim) {
    distim_(tp);
    return;
  }
  if (!d->smoothEnabled) return;
  const double t = *tp;
  if (std::isnan(t)) return;
  if (t <= d->timeAtThisStep) {
    if (t > d->timeAtLastStep) KeepSmooth(d, t);
  } else if (t < d->futureTime) {
    d->futureTime = t;
  }
}

extern "C" int tvksample_(const double *t) {
  if (firstc_()) return 1;
  DiscontinuityHandling *d = Current();
  if (!d) return 0;
  // The comparison is exact, so the caller must pass the very time the integrator has set for this
  // step.
  if (d->isSampleTime && *t == d->timeAtThisStep) return 1;
  // Only the earliest time is kept and the step bounds are not checked here; is_sample_in_step
  // compares the time with an interval.
  if (d->oldFlag == 2 && *t < d->sampleTime) d->sampleTime = *t;
  return 0;
}

extern "C" void stepdn_(void) {
  DiscontinuityHandling *d = Current();
  if (!d) return;
  d->stepDownRequested = 1;
  const double t = d->timeAtThisStep;
  // Requests at the same or an earlier time are not counted again: requests at 2.0, 2.0, 1.5 and
  // 2.5 count as two. The pending request itself is set on each call.
  if (d->noStepDownYet || t > d->lastStepDownTime) {
    d->panicStepDowns += 1;
    d->noStepDownYet = 0;
    d->lastStepDownTime = t;
  }
}

extern "C" void SignalInputChange(void) {
  if (DiscontinuityHandling *d = Current()) d->inputsChanged = 1;
}

// ---------------------------------------------------------------------------
// Queries

extern "C" double tvktim_(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->timeAtThisStep : 0.0;
}

extern "C" double GetTimeAtLastStep(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->timeAtLastStep : 0.0;
}

extern "C" double GetTimeDiscon(void) {
  const DiscontinuityHandling *d = Current();
  if (d && d->timedReported) return d->timedTime;
  // NoneReported does not return, so callers must make sure that an event of this kind has been
  // kept since the step times were last set.
  NoneReported("GetTimeDiscon", "discontinuity");
}

extern "C" double GetTimeSmoothDiscon(void) {
  const DiscontinuityHandling *d = Current();
  if (d && d->smoothReported) return d->smoothTime;
  NoneReported("GetTimeSmoothDiscon", "smooth discontinuity");
}

extern "C" double GetFutureTimeDiscon(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->futureTime : 0.0;
}

// Gives an unrounded quotient: with futureTime 5, t 3 and h 0.5 the answer is 4. At or past
// futureTime it is 0; h must not be zero.
extern "C" double EstimateNumberOfSteps(double t, double h) {
  const DiscontinuityHandling *d = Current();
  if (!d || t >= d->futureTime) return 0.0;
  return (d->futureTime - t) / h;
}

extern "C" int IsRealDistim(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->realDistim : 1;
}

extern "C" int HasModelInputsChanged(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->inputsChanged : 0;
}

extern "C" int is_sample_in_step(double a, double b) {
  const DiscontinuityHandling *d = Current();
  return (d && a <= d->sampleTime && d->sampleTime <= b) ? 1 : 0;
}

extern "C" double get_sample_time(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->sampleTime : kInfinity;
}

extern "C" int is_sample_time(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->isSampleTime : 0;
}

extern "C" int has_smooth_discon_been_declared(double a, double b) {
  const DiscontinuityHandling *d = Current();
  return (d && d->smoothReported && a <= d->smoothTime && d->smoothTime <= b) ? 1 : 0;
}

// Reading the request clears it, so only the first call after stepdn_ returns 1. resdis tests the
// same field and no longer sees the request afterwards.
extern "C" int getredstep(void) {
  DiscontinuityHandling *d = Current();
  if (!d || !d->stepDownRequested) return 0;
  d->stepDownRequested = 0;
  return 1;
}

extern "C" int GetPanicStepDowns(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->panicStepDowns : 0;
}

// ---------------------------------------------------------------------------
// Integrator hooks

extern "C" void SetTimeAtThisStep(double t) {
  DiscontinuityHandling *d = Current();
  if (!d) return;
  d->timeAtThisStep = t;
  d->timedReported = 0;
  d->smoothReported = 0;
  // A sample time already being handled is kept; otherwise infinity lets the next tvksample_ call
  // store its time as the earliest.
  if (!d->isSampleTime) d->sampleTime = kInfinity;
}

extern "C" void SetTimeAtLastStep(double t) {
  DiscontinuityHandling *d = Current();
  if (!d) return;
  d->timeAtLastStep = t;
  d->timedReported = 0;
  d->smoothReported = 0;
  // futureTime starts again from the final time, so distim_ and sdistim_ can lower it to the
  // nearest event ahead. Smooth handling is switched on again too, so DisableSmoothFlag lasts only
  // until this call.
  d->futureTime = getfinaltime_();
  d->smoothEnabled = 1;
}

extern "C" void SetDistimFlag(const int *flag) {
  if (DiscontinuityHandling *d = Current()) d->realDistim = *flag;
}

extern "C" void DisableSmoothFlag(void) {
  if (DiscontinuityHandling *d = Current()) d->smoothEnabled = 0;
}

extern "C" void set_is_sample_time(void) {
  if (DiscontinuityHandling *d = Current()) d->isSampleTime = 1;
}

extern "C" void clear_is_sample_time(void) {
  if (DiscontinuityHandling *d = Current()) {
    d->isSampleTime = 0;
    d->sampleTime = kInfinity;
  }
}

extern "C" void ResetInputSignal(void) {
  if (DiscontinuityHandling *d = Current()) d->inputsChanged = 0;
}

// The test compares incoming[i] with stored[i] + (stored[i] - incoming[i]) / 5,
// which equals incoming[i] only when both values are equal: any change of an
// input, however small, asks for a cold start.
extern "C" void CheckIfColdStartNeed(const double *stored, const double *incoming, int n,
                                     int callCount, int *coldStart) {
  // *coldStart is left untouched here, so the caller must have set it beforehand.
  if (callCount < 2) return;
  *coldStart = 0;
  for (int i = 0; i < n; ++i) {
    // A stored 1 and an incoming 2 give 0.8, which differs from 2. An input that stays infinite
    // gives NaN and therefore also asks for a cold start.
    const double q = stored[i] + (stored[i] - incoming[i]) / 5.0;
    if (q != incoming[i] || std::isnan(q) || std::isnan(incoming[i])) {
      *coldStart = 1;
      return;
    }
  }
}

extern "C" void resdis(int *accumulated, int *flag, const int *reference, const char *name,
                       int instance, int *stepReductionReported) {
  DiscontinuityHandling *d = Current();
  if (!d) return;
  // The first call that finds the pending request records it in the caller's marker. Later calls
  // with that marker return before any check or merge, leaving *flag and *accumulated as they are.
  if (d->stepDownRequested && *stepReductionReported == 0) {
    *stepReductionReported = 1;
    if (!d->messages.disabled) FlushMessage(TVK_DISC_PANIC_STEP, name, instance);
    return;
  }
  if (*stepReductionReported == 1) return;
  const int f = *flag;
  // The reference is the lower bound, so a submodel may raise its flag but not lower it.
  if (f < *reference || f > 8) {
    tvkfprintf(stderr, "Submodel has set discontinuity flag to incorrect value %d\n", f);
    tvkfprintf(stderr, "Old value was %d\n", *accumulated);
    tvkfprintf(stderr, "Terminating program\n\n");
    TvkExit(1);
  }
  if (f <= 2) return;

  if (!d->messages.disabled) {
    if (f == 6 || f == 8) {
      if (d->inputsChanged)
        FlushMessage(TVK_DISC_INPUT_CHANGE, "DYNAMIC_INPUT_CHANGE", 0);
      else
        FlushMessage(TVK_DISC_SUBMODEL, name, instance);
      const double t = (f == 6) ? GetTimeDiscon() : GetTimeSmoothDiscon();
      MessageRing &ring = d->messages;
      // Relies on FlushMessage having just placed its message at the last position, whose time is
      // replaced here. Fetching the time ends the program if the flag is 6 or 8 without a matching
      // reported event.
      ring.times[ring.count - 1] = TwoDoublesBelow(t);
    } else {
      FlushMessage(TVK_DISC_SUBMODEL, name, instance);
    }
  }

  int &a = *accumulated;
  // Requests are merged by rank, not by order of arrival: 4 gives way to 3, and 3 gives way to 6
  // and 8. Submodels returning 4, 3, 6 and 3 in turn leave 6.
  switch (f) {
    case 3:
      if (a != 6 && a != 8) a = 3;
      break;
    case 4:
      if (a != 3 && a != 5 && a != 6 && a != 8) a = 4;
      break;
    case 5:
      if (a != 3) a = 5;
      break;
    case 6:
    case 8:
      // The latest of 6 and 8 can simply win, because an event of one type raises its flag over
      // the other type only when it takes over as the earliest.
      a = f;
      break;
    default:  // 7: accepted, never merged
      break;
  }
  *flag = *reference;
}
