// ODE solver: main routine. Input checks, the initial step size, the loop
// over steps, output by interpolation, location and landing of
// discontinuities, sample times, linear-analysis times and the failure
// returns with their messages.
//
// Map: lsoda runs CheckEntry, then StartFresh (InitialStepSize) or an
// output inside the last step, then StepLoop: per step AccuracyTest, stoda,
// CountStepAttempt, StepFailed, TooManyTinySteps and AfterAcceptedStep;
// at a discontinuity LocateDiscontinuity (SmoothEvent, CountRestart,
// Bisect) and Land. TakeSample handles the sample times inside a step,
// TakeRowWrittenAt the output row it wrote early.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/kernel/linear_analysis_auto.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/la_files.h"
#include "runtime/solvers/ode_solver.h"
#include "runtime/solvers/progress_guard.h"

namespace tvk::ode {

MainRecord LSODA{};

namespace {

// Accepted steps in a row that do not move the time beyond a few units in
// its last place end the run at this many.
constexpr int kMaxTinySteps = 1000;

// Interpolates the history to time s into v; the flag of intdy.
int Interpolate(int n, const double *yh, double s, double *v) {
  int k = 0, flag = 0;
  intdy(n, &s, &k, yh, v, &flag);
  return flag;
}

// tout moved on to the next output time (tout + interval, see
// NextOutputTime); false when the interval is too small to move it.
bool AdvanceTout(double *tout, double interval) {
  const double next = NextOutputTime(*tout, interval);
  if (!(next > *tout)) return false;
  *tout = next;
  return true;
}

// Linear analyses requested at times up to t, on the interpolated state;
// with automatic set, the automatic study also takes each of them.
void LinearAnalysesUpTo(GlobalSystem *system, int n, const double *yh, double t, double *v,
                        bool automatic) {
  if (!ThereIsLA()) return;
  for (;;) {
    const double s = CheckForLATime(t);
    if (!(s <= t)) break;
    Interpolate(n, yh, s, v);
    LDoLinearAnalysis(system, n, s, v);
    if (automatic && ALA_IsActive()) ALA_TriggerALinearAnalysis(2, system, n, s, v, nullptr);
  }
}

// Periodic automatic linear analyses due at the step end tn, at the times
// below limit.
void PeriodicAnalysesBelow(GlobalSystem *system, int n, const double *yh, double tn, double limit,
                           double *v) {
  if (!ALA_IsActive() || !ALA_IsSamplingLinearization(tn)) return;
  for (;;) {
    const double s = ALA_GetNextLATime();
    if (!(s < limit && s <= ALA_GetFinalTime())) break;
    Interpolate(n, yh, s, v);
    ALA_TriggerALinearAnalysis(2, system, n, s, v, nullptr);
    ALA_SetNextLATime();
  }
}

// One call of the main routine: its arguments.
struct MainCall {
  GlobalSystem *system;
  SparseMatrix *iterationMatrix;
  const int *np;
  int n;
  double *y, *t, *tout;
  const double *tStop, *tEnd;
  const int *itol;
  const double *rtol, *atol;
  int *istate;
  double *yh, *outputWork, *acor, *ewt, *savf;
  int64_t *adamsSteps, *bdfSteps;
  int *solverSteps;
  double *minStepUsed, *maxStepUsed;
  int *iflag;
  double *printInterval;
  int *disconPrintout;
  double *hmax;
  int *zeroDerivativeFlags;
  int minDisHandling;
  int *continueFlag;
  double *continueTime;
  // The request ends before the output time (between two output times):
  // no step goes past its end, where the solver returns.
  bool landOnEnd;
  // The request ends before the run's final time (a host's step, after
  // which the solver may go on with its history).
  bool endBeforeFinal;

  // A results row at time `time` with the vector v.
  void Row(double time, double *v) {
    *iflag = 1;
    system->resultsRowHook(system, time, v, acor, iflag);
  }
  // Return with the solution at tn.
  void SolutionExit() {
    std::memcpy(y, yh, sizeof(double) * (n > 0 ? n : 0));
    *t = STODA.tn;
    LSODA.illin = 0;
  }
  // Return at the end of the request, reached by the last step (up to the
  // margin of the time): the solution there, no row.
  void EndExit() {
    std::memcpy(y, yh, sizeof(double) * (n > 0 ? n : 0));
    *t = *tEnd;
    *istate = 2;
    *iflag = 1;
    LSODA.illin = 0;
  }
  void InputError() {
    if (LSODA.illin == 5) {
      tvkfprintf(stderr, "\n\nRepeated occurrences of illegal input\n\n");
      tvkfprintf(stderr, "\n\nApparent infinite loop. Aborting run.\n\n");
    } else {
      LSODA.illin += 1;
    }
    *istate = -3;
  }
};

// Checks istate, and the settings at a call that does not continue;
// false when lsoda returns.
bool CheckEntry(MainCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  MainRecord &r = LSODA;
  const int n = c.n;
  if (*c.istate < 1 || *c.istate > 3) {
    tvkfprintf(stderr, "\n\nIllegal value of istate %d\n\n", *c.istate);
    c.InputError();
    return false;
  }
  if (*c.istate == 1 && *c.tout == *c.t) {
    r.ntrep += 1;
    if (r.ntrep < 5) return false;
    tvkfprintf(stderr, "\n\nRepeated calls with istate=1 and t=%g\n\n", *c.t);
    tvkfprintf(stderr, "\n\nApparent infinite loop. Aborting run.\n\n");
    *c.istate = -3;
    return false;
  }
  if (*c.istate == 2) return true;
  r.ntrep = 0;
  r.MINDISHAN = c.minDisHandling;
  r.NEQ = n;
  if (n < 1) {
    tvkfprintf(stderr, "\n\nIllegal number of equations %d\n\n\n", n);
    c.InputError();
    return false;
  }
  // Both tolerances are read per state; kinds that declare a scalar
  // absolute tolerance (1 and 3) are refused.
  if (*c.itol != 2 && *c.itol != 4) {
    tvkfprintf(stderr, "\n\nIllegal itol=%d\n\n", *c.itol);
    c.InputError();
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (c.rtol[i] < 0.0) {
      tvkfprintf(stderr, "\n\nIllegal rtol(%d)=%g\n\n", i, c.rtol[i]);
      c.InputError();
      return false;
    }
    if (c.atol[i] < 0.0) {
      tvkfprintf(stderr, "\n\nIllegal atol(%d)=%g\n\n", i, c.atol[i]);
      c.InputError();
      return false;
    }
  }
  w.jtyp = 2;
  s.h0 = getTVKInitStep();
  s.hmin = 0.0;
  if (*c.istate == 1) {
    w.mxordn = 12;
    w.mxords = 5;
    s.meth = 1;
  } else {
    s.jstart = -1;
  }
  return true;
}

// The first step size from the tolerances, the derivative at the start
// (yh block 1) and the distance to the output time; output times too close
// to the start get their rows first. False after an input error.
bool InitialStepSize(MainCall &c) {
  StepRecord &s = STODA;
  const int n = c.n;
  const double *yh1 = c.yh + n;
  double tdist, w0;
  for (;;) {
    tdist = std::fabs(*c.tout - *c.t);
    w0 = std::fmax(std::fabs(*c.t), std::fabs(*c.tout));
    if (!(tdist < 2.0 * s.uround * w0)) break;
    // The output time is too close to start: write its row and move on.
    c.Row(*c.tout, c.y);
    if (!AdvanceTout(c.tout, *c.printInterval)) {
      tvkfprintf(stderr, "\n\nPrint interval %g too small to advance from t=%g\n\n",
                 *c.printInterval, *c.tout);
      c.InputError();
      return false;
    }
  }
  double tol = c.rtol[0];
  if (*c.itol > 2)
    for (int i = 0; i < n; ++i) tol = std::fmax(tol, c.rtol[i]);
  if (tol <= 0.0) {
    for (int i = 0; i < n; ++i) {
      const double ayi = std::fabs(c.y[i]);
      if (ayi != 0.0) tol = std::fmax(tol, c.atol[i] / ayi);
    }
  }
  tol = std::fmax(tol, 100.0 * s.uround);
  tol = std::fmin(tol, 0.001);
  double sum = vmnorm(n, yh1, c.ewt);
  if (sum > 1e18) sum = 1e18;
  const double fnorm = sum;
  sum = 1.0 / (tol * w0 * w0) + tol * (sum * sum);
  double h0 = 1.0 / std::sqrt(sum);
  // Times below about 1e-154 (a run from 0 over a short span) square to 0:
  // the sum is infinite and the step 0. The same step, scaled so that
  // nothing underflows.
  if (!(h0 > 0.0)) h0 = std::sqrt(tol) * w0 / std::hypot(1.0, tol * w0 * fnorm);
  h0 = std::fmin(h0, tdist);
  if (*c.hmax > 0.0) h0 = std::fmin(h0, *c.hmax);
  s.h0 = std::copysign(h0, *c.tout - *c.t);
  return true;
}

// A fresh start: the records, the history of order 1 and the error
// weights; false after an input error.
bool StartFresh(MainCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  MainRecord &r = LSODA;
  const int n = c.n;
  s.uround = d1mach();
  s.tn = *c.t;
  s.maxord = w.mxordn;
  s.jstart = 0;
  s.hu = 0.0;
  s.nqu = 1;
  w.mused = 0;
  s.miter = 0;
  s.ccmax = 0.3;
  s.msbp = 20;
  s.mxncf = 20;
  r.StartFresh(*c.t);
  double *yh1 = c.yh + n;
  c.system->derivativeFunction(c.system, yh1, c.y, *c.t, c.iflag);
  std::memcpy(c.yh, c.y, sizeof(double) * n);
  s.nq = 1;
  s.h = 1.0;
  ewset(n, *c.itol, c.rtol, c.atol, c.yh, c.ewt, r.steps_since_start <= 5);
  if (s.h0 == 0.0 && !InitialStepSize(c)) return false;
  s.h = s.h0;
  for (int i = 0; i < n; ++i) yh1[i] = s.h0 * yh1[i];
  return true;
}

// The accuracy test before a step; false when lsoda returns.
bool AccuracyTest(MainCall &c) {
  StepRecord &s = STODA;
  double tolsf = s.uround * vmnorm(c.n, c.yh, c.ewt);
  if (tolsf <= 0.01) return true;
  tolsf = tolsf * 200.0;
  if (LSODA.steps_since_start == 0) {
    tvkfprintf(stderr, "\n\nAt start of problem too much accuracy is requested.\n\n");
    c.InputError();
    return false;
  }
  tvkfprintf(stderr, "\n\nAt t=%g, too much accuracy has been requested\n\n", s.tn);
  *c.istate = -2;
  c.SolutionExit();
  return false;
}

// Bookkeeping of every step attempt.
void CountStepAttempt(MainCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  MainRecord &r = LSODA;
  if (w.mused != 0) {
    if (s.hu > *c.maxStepUsed) *c.maxStepUsed = s.hu;
    if (s.hu < *c.minStepUsed) *c.minStepUsed = s.hu;
    if (w.mused == 1)
      c.adamsSteps[s.nqu - 1] += 1;
    else
      c.bdfSteps[s.nqu - 1] += 1;
  }
  *c.solverSteps += 1;
  r.steps_since_start += 1;
  if (r.steps_since_start > 1) r.consec_restarts = 0;
  if (*c.solverSteps % 1000 == 1) PerfAnalyzer_SaveStateCount(c.system);
  if (*c.solverSteps % 1000 == 0) PerfAnalyzer_SaveDiscontinuities(c.system);
}

// The failures of a step, with their messages, and the interrupt; true
// when lsoda returns.
bool StepFailed(MainCall &c) {
  StepRecord &s = STODA;
  const int n = c.n;
  if (s.panicFailure) {
    tvk::solvers::ReportNonFinite("derivative", c.savf, n, s.tn);
    tvk::solvers::ReportPanicStepReductions(s.tn, s.h);
    *c.istate = -8;
    c.SolutionExit();
    return true;
  }
  // A stop: a step that was not taken ends the call at its start. An
  // accepted one is finished as on any other call (the output times it
  // passed, the discontinuity it raised), so that every row written is a
  // state the solution reached at its time; the call then ends there.
  if (tvk::InterruptRequested(c.system) && s.kflag != 0) {
    c.SolutionExit();
    return true;
  }
  if (*c.iflag > 2) return false;  // a discontinuity at the accepted point
  // A step that failed for good: what failed, and the return code.
  auto failed = [&](const char *what, int istate) {
    tvk::solvers::ReportNonFinite("derivative", c.savf, n, s.tn);
    tvkfprintf(stderr, "At t=%g and step size %g, the %s or with h=hmin\n\n", s.tn, s.h, what);
    *c.istate = istate;
    c.SolutionExit();
    return true;
  };
  if (s.kflag == -1) return failed("error test has failed repeatedly", -4);
  if (s.kflag == -2) return failed("corrector repeatedly failed to converge", -5);
  if (s.kflag == -4) {
    c.SolutionExit();
    return true;
  }
  return false;
}

// Steps that move the time by no more than a few units in its last place
// take the run nowhere: many in a row end it (true).
bool TooManyTinySteps(MainCall &c) {
  StepRecord &s = STODA;
  MainRecord &r = LSODA;
  if (!(s.tn - r.tl <= 4.0 * (std::nextafter(std::fabs(s.tn), HUGE_VAL) - std::fabs(s.tn)))) {
    r.tiny_steps = 0;
    return false;
  }
  if (++r.tiny_steps < kMaxTinySteps) return false;
  r.tiny_steps = 0;
  tvk::solvers::ReportNonFinite("derivative", c.savf, c.n, s.tn);
  tvkfprintf(stderr,
             "At t=%.17g and step size %g, the step is below the resolution of the time: %d steps "
             "in a row have not moved it.\n\n",
             s.tn, s.hu, kMaxTinySteps);
  *c.istate = -4;
  c.SolutionExit();
  return true;
}

// After a successful step: the samples and linear analyses inside it, and
// a method change decided by the step.
void AfterAcceptedStep(MainCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  const int n = c.n;
  if (is_sample_in_step(GetTimeAtLastStep(), s.tn))
    TakeSample(c.system, c.np, c.yh, c.outputWork, s.tn, c.acor, c.tout, *c.printInterval,
               *c.tStop);
  LinearAnalysesUpTo(c.system, n, c.yh, s.tn, c.outputWork, true);
  PeriodicAnalysesBelow(c.system, n, c.yh, s.tn, s.tn, c.outputWork);
  if (s.meth != w.mused) {
    s.maxord = s.meth == 2 ? w.mxords : w.mxordn;
    s.jstart = -1;
    NoteMethodSwitch(s.tn);
  }
}

// When the request ends before the output time, the next step ends at the
// latest at the end of the request: a step that would pass it is shortened
// to it (the history is rescaled by the step: at a fresh start only its
// derivative block is scaled yet, later the step does it, as after a method
// change). Nothing after the end is then integrated, detected or sampled.
void KeepStepWithinEnd(MainCall &c) {
  StepRecord &s = STODA;
  const double left = *c.tEnd - s.tn;
  if (!(s.h > left)) return;
  if (s.jstart == 0) {
    const double rh = left / s.h;
    double *yh1 = c.yh + c.n;
    for (int i = 0; i < c.n; ++i) yh1[i] *= rh;
  } else if (s.jstart == 1) {
    s.jstart = -1;
  }
  s.h = left;
}

// Steps until the output time is passed (return at tout, true) or the
// accepted point raised a discontinuity (false); true also when lsoda
// returns on a failure.
bool StepLoop(MainCall &c, bool weightsReady) {
  StepRecord &s = STODA;
  const int n = c.n;
  for (;;) {
    if (!weightsReady) ewset(n, *c.itol, c.rtol, c.atol, c.yh, c.ewt, LSODA.steps_since_start <= 5);
    weightsReady = false;
    if (!AccuracyTest(c)) return true;
    if (c.landOnEnd) KeepStepWithinEnd(c);
    SetTimeAtLastStep(s.tn);
    stoda(c.system, c.iterationMatrix, c.np, c.y, c.yh, c.ewt, c.savf, c.acor, c.outputWork,
          &LSODA.tl, c.hmax, c.zeroDerivativeFlags, c.iflag, c.solverSteps);
    SyncVarStepSolverWithWallClock(s.tn);
    CountStepAttempt(c);
    if (StepFailed(c)) return true;
    if (*c.iflag > 2) return false;
    LSODA.cleared = s.tn;
    if (TooManyTinySteps(c)) return true;
    AfterAcceptedStep(c);
    if (c.landOnEnd && s.tn >= tvk::EarlierByMargin(*c.tEnd, *c.printInterval)) {
      c.EndExit();
      return true;
    }
    if ((s.tn - *c.tout) * s.h < 0.0) {
      if (!tvk::InterruptRequested(c.system)) continue;
      // Stopped short of the output time: the solution at tn, no row due.
      c.SolutionExit();
      return true;
    }
    Interpolate(n, c.yh, *c.tout, c.y);
    *c.t = *c.tout;
    *c.istate = 2;
    LSODA.illin = 0;
    return true;
  }
}

// A smooth timed event (iflag 8): the solver may continue across it unless
// the end of the step raises a request (then it becomes a timed event,
// iflag 6, at the smooth event's time). True once a smooth event was seen.
bool SmoothEvent(MainCall &c) {
  MainRecord &r = LSODA;
  bool smooth = false;
  int zeroFlag;
  for (;;) {
    if (r.MINDISHAN) {
      Interpolate(c.n, c.yh, r.tl, c.y);
      zeroFlag = 0;
      c.system->derivativeFunction(c.system, c.outputWork, c.y, r.tl, &zeroFlag);
    }
    if (*c.iflag != 8) return smooth;
    *c.continueFlag = 1;
    r.tmid = GetTimeSmoothDiscon();
    smooth = true;
    DisableSmoothFlag();
    *c.iflag = 2;
    c.system->derivativeFunction(c.system, c.outputWork, c.y, STODA.tn, c.iflag);
    if (*c.iflag <= 2) {
      r.cleared = STODA.tn;  // the solver goes on from there
      return true;
    }
    *c.iflag = 6;
    *c.continueFlag = 0;
  }
}

// A switch located on the first step after the previous one is a
// consecutive restart: beyond five the submodels are forced, and at the
// allowed number the run ends. A later one resets the count.
void CountRestart(MainRecord &r) {
  if (r.steps_since_start == 1) {
    r.consec_restarts += 1;
    if (r.consec_restarts > 5) EnableForce();
    if (r.consec_restarts == getAllowedConsRestarts())
      tvk::solvers::StopAfterRestarts(r.consec_restarts);
  } else {
    tvk::solvers::ClearRestarts(r.consec_restarts);
  }
  r.steps_since_start = 0;
}

// Bisection of the switch on [tl, tr]; a request 4 lands at once. A switch
// that no probe places after tl, when tl was not checked (it lies after the
// last time checked free of one), is said not to be located.
void Bisect(MainCall &c) {
  MainRecord &r = LSODA;
  const double start = r.tl;
  const bool locate = *c.iflag != 4;
  while (*c.iflag != 4) {
    r.tmid = r.tl + (r.tr - r.tl) / 1.99999;
    if (r.tmid == r.tl || r.tmid == r.tr) {
      *c.iflag = 4;
      r.tmid = r.tr;
      Interpolate(c.n, c.yh, r.tmid, c.y);
    } else {
      *c.iflag = 2;
      Interpolate(c.n, c.yh, r.tmid, c.y);
      c.system->derivativeFunction(c.system, c.outputWork, c.y, r.tmid, c.iflag);
      if (*c.iflag == 2) {
        CorrectMessageCount();
        r.tl = r.tmid;
      } else {
        r.tr = r.tmid;
      }
    }
  }
  if (locate && r.tl == start && start > r.cleared)
    tvk::solvers::WarnUnlocatedDiscontinuity(r.cleared, start, r.tr);
}

// The discontinuity at the accepted point tn (tl is the start of the step):
// a timed event lands just after its time, a switch is located by
// bisection; [tl, tr] brackets it afterwards.
void LocateDiscontinuity(MainCall &c) {
  StepRecord &s = STODA;
  MainRecord &r = LSODA;
  *c.continueFlag = 0;
  const bool smooth = SmoothEvent(c);
  if (*c.iflag == 6 || smooth) {
    // Timed event at tmid.
    if (!smooth) {
      r.tmid = GetTimeDiscon();
      *c.continueFlag = 0;
    }
    *c.iflag = 2;
    Interpolate(c.n, c.yh, r.tmid, c.y);
    const double tb = nextnum(r.tmid, -(2.0 * std::fabs(s.tn) + 0.1));
    SetTimeAtThisStep(tb);
    c.system->derivativeFunction(c.system, c.outputWork, c.y, tb, c.iflag);
    if (*c.iflag > 2) {
      // The model reports a switch already before tmid.
      r.tr = r.tmid;
      Bisect(c);
    } else {
      r.tl = r.tmid;
      r.tmid = r.tr = nextnum(r.tmid, 2.0 * std::fabs(s.tn) + 0.1);
    }
    return;
  }
  // A switch to be located inside the step.
  r.tr = r.tmid = s.tn;
  *c.continueFlag = 0;
  CountRestart(r);
  Bisect(c);
}

// Landing: rows up to the switch, the printout before it, and the first
// state after it.
void Land(MainCall &c) {
  StepRecord &s = STODA;
  MainRecord &r = LSODA;
  const int n = c.n;
  *c.t = r.tl;
  if (is_sample_in_step(GetTimeAtLastStep(), *c.t))
    TakeSample(c.system, c.np, c.yh, c.outputWork, *c.t, c.acor, c.tout, *c.printInterval,
               *c.tStop);
  // The output times up to the last time before the switch get their rows
  // from the state before it. One after that time, however close (a summed
  // output time a few roundings after a timed event), is left to the
  // restart, which gives it the state after the switch.
  while ((*c.t - *c.tout) * s.h >= 0.0) {
    Interpolate(n, c.yh, *c.tout, c.outputWork);
    *c.iflag = 1;
    if (*c.tStop >= tvk::EarlierByMargin(*c.tout, *c.printInterval) && !TakeRowWrittenAt(*c.tout))
      c.Row(*c.tout, c.outputWork);
    if (!AdvanceTout(c.tout, *c.printInterval)) break;
  }
  // A switch beyond the end of the request (met by a last step that
  // passed the run's final time) is not landed on: the model stays at the
  // end (the driver), and meets the switch again at its time when the run
  // goes on. Its printout row would come after the final time's, and once
  // more then.
  const bool beyondEnd =
      *c.continueFlag == 0 && r.tr > tvk::LaterByMargin(*c.tEnd, *c.printInterval);
  if (*c.disconPrintout && !beyondEnd) {
    if (*c.t > *c.tStop) {
      Interpolate(n, c.yh, *c.tStop, c.outputWork);
      c.Row(*c.tStop, c.outputWork);
    } else {
      Interpolate(n, c.yh, *c.t, c.y);
      c.Row(*c.t, c.y);
    }
  }
  LinearAnalysesUpTo(c.system, n, c.yh, *c.t, c.outputWork, false);
  if (*c.continueFlag == 0) {
    *c.t = r.tr;
    *c.continueTime = r.tr;
    Interpolate(n, c.yh, *c.t, c.y);
  } else {
    *c.continueTime = s.tn;
    Interpolate(n, c.yh, *c.tEnd, c.y);
    c.system->derivativeFunction(c.system, c.outputWork, c.y, *c.tEnd, c.iflag);
    *c.t = *c.tEnd;
  }
  *c.iflag = 4;
  *c.istate = 2;
  PeriodicAnalysesBelow(c.system, n, c.yh, s.tn, *c.t, c.outputWork);
}

// The last step passed the end of a request that is not the run's last
// (the solver would go on from there with its history) and raised a
// discontinuity at its own end: when the model reports none up to the end
// of the request, the discontinuity lies after it, and the request ends at
// its end instead of landing on it (which left the model at the
// discontinuity, after the end, and the next request integrated that
// stretch again). The rows, samples and analyses up to the end come from
// the step's history, the state at the end too; the solver then starts
// afresh there (istate 1) at the next call, whose steps meet the
// discontinuity once, at its time. True when the request ended so.
bool EndBeforeDiscontinuity(MainCall &c) {
  StepRecord &s = STODA;
  const int n = c.n;
  const double end = *c.tEnd;
  if (!c.endBeforeFinal || !(s.tn > tvk::LaterByMargin(end, *c.printInterval))) return false;
  // A timed event up to the end, or a smooth one (the landing goes on
  // across it), is landed on as ever.
  if (*c.iflag == 8 ||
      (*c.iflag == 6 && !(GetTimeDiscon() > tvk::LaterByMargin(end, *c.printInterval))))
    return false;
  // The model asked whether anything switched up to the end (as a probe of
  // the bisection asks).
  Interpolate(n, c.yh, end, c.y);
  SetTimeAtThisStep(end);
  int flag = 2;
  c.system->derivativeFunction(c.system, c.outputWork, c.y, end, &flag);
  if (flag != 2) {
    // It did: the detection at the end of the step is made again, as the
    // step made it, and the discontinuity located from there.
    std::memcpy(c.y, c.yh, sizeof(double) * size_t(n));
    SetTimeAtThisStep(s.tn);
    *c.iflag = 2;
    evalfunc(c.system, c.outputWork, c.y, s.tn, c.iflag);
    return false;
  }
  SetTimeAtThisStep(s.tn);
  CorrectMessageCount();
  *c.t = end;
  if (is_sample_in_step(GetTimeAtLastStep(), end))
    TakeSample(c.system, c.np, c.yh, c.outputWork, end, c.acor, c.tout, *c.printInterval, *c.tStop);
  // The output times up to the end (one within its margin after it too).
  while (*c.tout <= tvk::LaterByMargin(end, *c.printInterval)) {
    Interpolate(n, c.yh, *c.tout, c.outputWork);
    *c.iflag = 1;
    if (!TakeRowWrittenAt(*c.tout)) c.Row(*c.tout, c.outputWork);
    if (!AdvanceTout(c.tout, *c.printInterval)) break;
  }
  LinearAnalysesUpTo(c.system, n, c.yh, end, c.outputWork, false);
  PeriodicAnalysesBelow(c.system, n, c.yh, s.tn, end, c.outputWork);
  Interpolate(n, c.yh, end, c.y);
  *c.iflag = 1;
  *c.istate = 1;
  LSODA.illin = 0;
  return true;
}

}  // namespace

bool OutputTimeInLastStep(double tout) { return (STODA.tn - tout) * STODA.h >= 0.0; }

bool TakeRowWrittenAt(double t) {
  if (t != LSODA.sampleRowTime) return false;
  LSODA.sampleRowTime = std::nan("");
  return true;
}

}  // namespace tvk::ode

extern "C" {

int TakeSample(GlobalSystem *system, const int *np, double *yh, double *v, double t,
               double *scratch, double *tout, double printInterval, double tStop) {
  using namespace tvk::ode;
  const int n = *np;
  double ts;
  do {
    set_is_sample_time();
    ts = get_sample_time();
    LinearAnalysesUpTo(system, n, yh, ts, v, false);
    // Output times before the sample carry the values before it.
    while (*tout < tvk::EarlierByMargin(ts, printInterval)) {
      Interpolate(n, yh, *tout, v);
      int flag = 1;
      system->resultsRowHook(system, *tout, v, scratch, &flag);
      if (tStop >= NextOutputTime(*tout, printInterval)) {
        if (!AdvanceTout(tout, printInterval)) break;
      } else {
        // The last output time: the solver still returns there, but its
        // row, which must carry the values before the sample, is written.
        LSODA.sampleRowTime = *tout;
        break;
      }
    }
    // The sampling submodels take their samples at the sample time.
    Interpolate(n, yh, ts, v);
    int flag = 1;
    evalfunc(system, scratch, v, ts, &flag);
    clear_is_sample_time();
    // Detection at the end of the step, after the sample.
    Interpolate(n, yh, t, v);
    flag = 2;
    evalfunc(system, scratch, v, t, &flag);
    if (flag != 2 && !(flag == 6 && GetTimeDiscon() == t)) {
      LSODA.cleared = std::fmin(LSODA.cleared, ts);
      LSODA.count_overdisc += 1;
      if (LSODA.count_overdisc == 1) {
        tvk::solvers::WarnLateDiscontinuity(ts);
      }
    }
  } while (is_sample_in_step(ts, t));
  return 0;
}

void lsoda(GlobalSystem *system, SparseMatrix *iterationMatrix, const int *np, double *y, double *t,
           double *tout, const double *tStop, const double *tEnd, const int *itol,
           const double *rtol, const double *atol, int *istate, double *yh, double *outputWork,
           double *acor, double *ewt, double *savf, int64_t *adamsSteps, int64_t *bdfSteps,
           int *solverSteps, double *minStepUsed, double *maxStepUsed, int *iflag,
           double *printInterval, int *disconPrintout, double *hmax, int *zeroDerivativeFlags,
           int minDisHandling, int *continueFlag, double *continueTime) {
  using namespace tvk::ode;
  MainCall c{system,
             iterationMatrix,
             np,
             *np,
             y,
             t,
             tout,
             tStop,
             tEnd,
             itol,
             rtol,
             atol,
             istate,
             yh,
             outputWork,
             acor,
             ewt,
             savf,
             adamsSteps,
             bdfSteps,
             solverSteps,
             minStepUsed,
             maxStepUsed,
             iflag,
             printInterval,
             disconPrintout,
             hmax,
             zeroDerivativeFlags,
             minDisHandling,
             continueFlag,
             continueTime,
             *tEnd < tvk::EarlierByMargin(*tout, *printInterval),
             *tEnd < tvk::EarlierByMargin(*tStop - *printInterval, *printInterval)};
  if (!CheckEntry(c)) return;
  const bool fresh = *istate == 1;
  if (fresh) {
    if (!StartFresh(c)) return;
  } else if (c.landOnEnd && (STODA.tn - *tEnd) * STODA.h >= 0.0) {
    // A continued solver that is already past the end of the request.
    if (Interpolate(c.n, yh, *tEnd, y) != 0) {
      tvkfprintf(stderr, "\n\nTrouble with intdy, for tout=%g\n\n", *tEnd);
      c.InputError();
      return;
    }
    *t = *tEnd;
    *istate = 2;
    LSODA.illin = 0;
    return;
  } else if ((STODA.tn - *tout) * STODA.h >= 0.0) {
    // The output time lies inside the last step.
    if (Interpolate(c.n, yh, *tout, y) != 0) {
      tvkfprintf(stderr, "\n\nTrouble with intdy, for tout=%g\n\n", *tout);
      c.InputError();
      return;
    }
    *t = *tout;
    *istate = 2;
    LSODA.illin = 0;
    return;
  }
  if (StepLoop(c, fresh)) return;
  if (EndBeforeDiscontinuity(c)) return;
  LocateDiscontinuity(c);
  Land(c);
}
}
