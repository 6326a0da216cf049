// ODE solver: main routine. Input checks, the initial step size, the loop
// over steps, output by interpolation, location and landing of
// discontinuities, sample times, linear-analysis times and the failure
// returns with their messages.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/kernel.h"
#include "kernel/linear_analysis.h"
#include "kernel/linear_analysis_auto.h"
#include "solvers/dense_lu.h"
#include "solvers/la_files.h"
#include "solvers/ode_solver.h"
#include "solvers/progress_guard.h"

namespace tvk::ode {

int MINDISHAN = 0;
int NEQ = 0;

namespace {

int ntrep = 0;              // consecutive fresh starts with tout equal to t
int illin = 0;              // consecutive calls that ended in an input error
int steps_since_start = 0;  // steps since the last fresh start or located switch
int consec_restarts = 0;    // located switches each on the first step after the last
// Left end, trial point and right end of the search for a discontinuity; tl
// is also the start of the current step (written by the step).
double tl = 0.0, tmid = 0.0, tr = 0.0;
// Accepted steps in a row that did not move the time beyond a few units in
// its last place, and how many of them end the run.
int tiny_steps = 0;
constexpr int kMaxTinySteps = 1000;
int count_overdisc = 0;     // late-discontinuity warnings
// Output time whose row the sample handling wrote without moving on to the
// next output time (NaN: none).
double sampleRowTime = std::nan("");

// Output times are compared with this relative margin.
constexpr double kNearly = 0.999999999999;

// Interpolates the history to time s into v; the flag of intdy.
int Interpolate(int n, const double *yh, double s, double *v) {
  int k = 0, flag = 0;
  intdy(n, &s, &k, yh, v, &flag);
  return flag;
}

// tout += interval; false when the interval is too small to move tout.
bool AdvanceTout(double *tout, double interval) {
  const double next = *tout + interval;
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

}  // namespace

bool TakeRowWrittenAt(double t) {
  if (t != sampleRowTime) return false;
  sampleRowTime = std::nan("");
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
    while (*tout < kNearly * ts) {
      Interpolate(n, yh, *tout, v);
      int flag = 1;
      system->resultsRowHook(system, *tout, v, scratch, &flag);
      if (tStop >= *tout + printInterval) {
        if (!AdvanceTout(tout, printInterval)) break;
      } else {
        // The last output time: the solver still returns there, but its
        // row, which must carry the values before the sample, is written.
        sampleRowTime = *tout;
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
      count_overdisc += 1;
      if (count_overdisc == 1) {
        tvkfprintf(stderr, "Be careful!\n");
        tvkfprintf(stderr, "A discontinuity has been registered too late.\n");
        tvkfprintf(stderr, "No discontinuities were registered in the step\n");
        tvkfprintf(stderr, "but one was registered after a sample was taken\n");
        tvkfprintf(stderr, "at time %g\n", ts);
        tvkfprintf(stderr, "This message will only be printed once.\n");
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
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  const int n = *np;

  // A results row at time tr with the vector v.
  auto row = [&](double time, double *v) {
    *iflag = 1;
    system->resultsRowHook(system, time, v, acor, iflag);
  };
  auto solutionExit = [&]() {
    std::memcpy(y, yh, sizeof(double) * (n > 0 ? n : 0));
    *t = s.tn;
    illin = 0;
  };
  auto inputError = [&]() {
    if (illin == 5) {
      tvkfprintf(stderr, "\n\nRepeated occurrences of illegal input\n\n");
      tvkfprintf(stderr, "\n\nApparent infinite loop. Aborting run.\n\n");
    } else {
      illin += 1;
    }
    *istate = -3;
  };

  // Entry.
  if (*istate < 1 || *istate > 3) {
    tvkfprintf(stderr, "\n\nIllegal value of istate %d\n\n", *istate);
    inputError();
    return;
  }
  if (*istate == 1 && *tout == *t) {
    ntrep += 1;
    if (ntrep < 5) return;
    tvkfprintf(stderr, "\n\nRepeated calls with istate=1 and t=%g\n\n", *t);
    tvkfprintf(stderr, "\n\nApparent infinite loop. Aborting run.\n\n");
    *istate = -3;
    return;
  }
  const bool fresh = *istate == 1;
  if (*istate != 2) {
    ntrep = 0;
    MINDISHAN = minDisHandling;
    NEQ = n;
    if (n < 1) {
      tvkfprintf(stderr, "\n\nIllegal number of equations %d\n\n\n", n);
      inputError();
      return;
    }
    // Both tolerances are read per state; kinds that declare a scalar
    // absolute tolerance (1 and 3) are refused.
    if (*itol != 2 && *itol != 4) {
      tvkfprintf(stderr, "\n\nIllegal itol=%d\n\n", *itol);
      inputError();
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (rtol[i] < 0.0) {
        tvkfprintf(stderr, "\n\nIllegal rtol(%d)=%g\n\n", i, rtol[i]);
        inputError();
        return;
      }
      if (atol[i] < 0.0) {
        tvkfprintf(stderr, "\n\nIllegal atol(%d)=%g\n\n", i, atol[i]);
        inputError();
        return;
      }
    }
    w.jtyp = 2;
    s.h0 = getTVKInitStep();
    s.hmin = 0.0;
    if (fresh) {
      w.mxordn = 12;
      w.mxords = 5;
      s.meth = 1;
    } else {
      s.jstart = -1;
    }
  }

  bool weightsReady = false;
  if (fresh) {
    s.uround = d1mach();
    s.tn = *t;
    s.maxord = w.mxordn;
    s.jstart = 0;
    s.hu = 0.0;
    s.nqu = 1;
    w.mused = 0;
    s.miter = 0;
    s.ccmax = 0.3;
    s.msbp = 20;
    s.mxncf = 20;
    steps_since_start = 0;
    sampleRowTime = std::nan("");
    double *yh1 = yh + n;
    system->derivativeFunction(system, yh1, y, *t, iflag);
    std::memcpy(yh, y, sizeof(double) * n);
    s.nq = 1;
    s.h = 1.0;
    ewset(n, *itol, rtol, atol, yh, ewt, steps_since_start <= 5);
    if (s.h0 == 0.0) {
      double tdist, w0;
      for (;;) {
        tdist = std::fabs(*tout - *t);
        w0 = std::fmax(std::fabs(*t), std::fabs(*tout));
        if (!(tdist < 2.0 * s.uround * w0)) break;
        // The output time is too close to start: write its row and move on.
        row(*tout, y);
        if (!AdvanceTout(tout, *printInterval)) {
          tvkfprintf(stderr, "\n\nPrint interval %g too small to advance from t=%g\n\n",
                     *printInterval, *tout);
          inputError();
          return;
        }
      }
      double tol = rtol[0];
      if (*itol > 2)
        for (int i = 0; i < n; ++i) tol = std::fmax(tol, rtol[i]);
      if (tol <= 0.0) {
        for (int i = 0; i < n; ++i) {
          const double ayi = std::fabs(y[i]);
          if (ayi != 0.0) tol = std::fmax(tol, atol[i] / ayi);
        }
      }
      tol = std::fmax(tol, 100.0 * s.uround);
      tol = std::fmin(tol, 0.001);
      double sum = vmnorm(n, yh1, ewt);
      if (sum > 1e18) sum = 1e18;
      sum = 1.0 / (tol * w0 * w0) + tol * (sum * sum);
      double h0 = 1.0 / std::sqrt(sum);
      h0 = std::fmin(h0, tdist);
      if (*hmax > 0.0) h0 = std::fmin(h0, *hmax);
      s.h0 = std::copysign(h0, *tout - *t);
    }
    s.h = s.h0;
    for (int i = 0; i < n; ++i) yh1[i] = s.h0 * yh1[i];
    weightsReady = true;
  } else if ((s.tn - *tout) * s.h >= 0.0) {
    // The output time lies inside the last step.
    if (Interpolate(n, yh, *tout, y) != 0) {
      tvkfprintf(stderr, "\n\nTrouble with intdy, for tout=%g\n\n", *tout);
      inputError();
      return;
    }
    *t = *tout;
    *istate = 2;
    illin = 0;
    return;
  }

  // The step loop.
  for (;;) {
    if (!weightsReady) ewset(n, *itol, rtol, atol, yh, ewt, steps_since_start <= 5);
    weightsReady = false;
    double tolsf = s.uround * vmnorm(n, yh, ewt);
    if (tolsf > 0.01) {
      tolsf = tolsf * 200.0;
      if (steps_since_start == 0) {
        tvkfprintf(stderr, "\n\nAt start of problem too much accuracy is requested.\n\n");
        inputError();
        return;
      }
      tvkfprintf(stderr, "\n\nAt t=%g, too much accuracy has been requested\n\n", s.tn);
      *istate = -2;
      solutionExit();
      return;
    }
    SetTimeAtLastStep(s.tn);
    stoda(system, iterationMatrix, np, y, yh, ewt, savf, acor, outputWork, &tl, hmax,
          zeroDerivativeFlags, iflag, solverSteps);
    SyncVarStepSolverWithWallClock(s.tn);

    // Bookkeeping of every step attempt.
    if (w.mused != 0) {
      if (s.hu > *maxStepUsed) *maxStepUsed = s.hu;
      if (s.hu < *minStepUsed) *minStepUsed = s.hu;
      if (w.mused == 1)
        adamsSteps[s.nqu - 1] += 1;
      else
        bdfSteps[s.nqu - 1] += 1;
    }
    *solverSteps += 1;
    steps_since_start += 1;
    if (steps_since_start > 1) consec_restarts = 0;
    if (*solverSteps % 1000 == 1) PerfAnalyzer_SaveStateCount(system);
    if (*solverSteps % 1000 == 0) PerfAnalyzer_SaveDiscontinuities(system);

    if (s.panicFailure) {
      tvk::solvers::ReportNonFinite("derivative", savf, n, s.tn);
      PrintLastMessage(stderr);
      tvkfprintf(stderr, "at t=%g.\nThe integrator indicates that there is a ", s.tn);
      tvkfprintf(stderr, "problem with panic step reductions.\n\n");
      tvkfprintf(stderr, "With Tavrik submodels, this normally means that ");
      tvkfprintf(stderr, "a value (such as a pressure or temperature) has ");
      tvkfprintf(stderr, "reached a physically impossible value.\n\n");
      tvkfprintf(stderr, "Try the Cautious option and/or a severe reduction ");
      tvkfprintf(stderr, "in the maximum step size. Currently the step size ");
      tvkfprintf(stderr, "used is %g.\n\n", s.h);
      *istate = -8;
      solutionExit();
      return;
    }
    if (system->interruptRequested) {
      solutionExit();
      return;
    }
    if (*iflag > 2) break;  // a discontinuity at the accepted point
    if (s.kflag == -1) {
      tvk::solvers::ReportNonFinite("derivative", savf, n, s.tn);
      tvkfprintf(stderr,
                 "At t=%g and step size %g, the error test has failed repeatedly or with "
                 "h=hmin\n\n",
                 s.tn, s.h);
      *istate = -4;
      solutionExit();
      return;
    }
    if (s.kflag == -2) {
      tvk::solvers::ReportNonFinite("derivative", savf, n, s.tn);
      tvkfprintf(stderr,
                 "At t=%g and step size %g, the corrector repeatedly failed to converge or with "
                 "h=hmin\n\n",
                 s.tn, s.h);
      *istate = -5;
      solutionExit();
      return;
    }
    if (s.kflag == -4) {
      solutionExit();
      return;
    }

    // A successful step. Steps that move the time by no more than a few
    // units in its last place take the run nowhere: many in a row end it.
    if (s.tn - tl <= 4.0 * (std::nextafter(std::fabs(s.tn), HUGE_VAL) - std::fabs(s.tn))) {
      if (++tiny_steps >= kMaxTinySteps) {
        tiny_steps = 0;
        tvk::solvers::ReportNonFinite("derivative", savf, n, s.tn);
        tvkfprintf(stderr,
                   "At t=%.17g and step size %g, the step is below the resolution of the time: %d steps "
                   "in a row have not moved it.\n\n",
                   s.tn, s.hu, kMaxTinySteps);
        *istate = -4;
        solutionExit();
        return;
      }
    } else {
      tiny_steps = 0;
    }
    if (is_sample_in_step(GetTimeAtLastStep(), s.tn))
      TakeSample(system, np, yh, outputWork, s.tn, acor, tout, *printInterval, *tStop);
    LinearAnalysesUpTo(system, n, yh, s.tn, outputWork, true);
    PeriodicAnalysesBelow(system, n, yh, s.tn, s.tn, outputWork);
    if (s.meth != w.mused) {
      s.maxord = s.meth == 2 ? w.mxords : w.mxordn;
      s.jstart = -1;
      NoteMethodSwitch(s.tn);
    }
    if ((s.tn - *tout) * s.h < 0.0) continue;
    Interpolate(n, yh, *tout, y);
    *t = *tout;
    *istate = 2;
    illin = 0;
    return;
  }

  // Discontinuity at the accepted point tn; tl is the start of the step.
  bool smooth = false;
  *continueFlag = 0;
  int zeroFlag;
  bool locate = false;
  for (;;) {
    if (MINDISHAN) {
      Interpolate(n, yh, tl, y);
      zeroFlag = 0;
      system->derivativeFunction(system, outputWork, y, tl, &zeroFlag);
    }
    if (*iflag == 8) {
      // Smooth timed event: the solver may continue across it.
      *continueFlag = 1;
      tmid = GetTimeSmoothDiscon();
      smooth = true;
      DisableSmoothFlag();
      *iflag = 2;
      system->derivativeFunction(system, outputWork, y, s.tn, iflag);
      if (*iflag > 2) {
        *iflag = 6;
        *continueFlag = 0;
        continue;
      }
    }
    break;
  }
  bool land = false;
  if (*iflag == 6 || smooth) {
    // Timed event at tmid.
    if (!smooth) {
      tmid = GetTimeDiscon();
      *continueFlag = 0;
    }
    *iflag = 2;
    Interpolate(n, yh, tmid, y);
    const double tb = nextnum(tmid, -(2.0 * std::fabs(s.tn) + 0.1));
    SetTimeAtThisStep(tb);
    system->derivativeFunction(system, outputWork, y, tb, iflag);
    if (*iflag > 2) {
      // The model reports a switch already before tmid.
      tr = tmid;
      locate = true;
    } else {
      tl = tmid;
      tmid = tr = nextnum(tmid, 2.0 * std::fabs(s.tn) + 0.1);
      land = true;
    }
  } else {
    // A switch to be located inside the step.
    tr = tmid = s.tn;
    *continueFlag = 0;
    if (steps_since_start == 1) {
      consec_restarts += 1;
      if (consec_restarts > 5) EnableForce();
      if (consec_restarts == getAllowedConsRestarts()) {
        tvkfprintf(stderr, "\n\nThere have been %d consecutive restarts.\n", consec_restarts);
        PrintMessages(1);
        TvkExit(1);
      }
    } else {
      DisableForce();
      consec_restarts = 0;
    }
    steps_since_start = 0;
    locate = true;
  }
  if (locate && !land) {
    // Bisection on [tl, tr]; a request 4 lands at once.
    while (*iflag != 4) {
      tmid = tl + (tr - tl) / 1.99999;
      if (tmid == tl || tmid == tr) {
        *iflag = 4;
        tmid = tr;
        Interpolate(n, yh, tmid, y);
      } else {
        *iflag = 2;
        Interpolate(n, yh, tmid, y);
        system->derivativeFunction(system, outputWork, y, tmid, iflag);
        if (*iflag == 2) {
          CorrectMessageCount();
          tl = tmid;
        } else {
          tr = tmid;
        }
      }
    }
  }

  // Landing: rows up to the switch, the printout before it, and the first
  // state after it.
  *t = tl;
  if (is_sample_in_step(GetTimeAtLastStep(), *t))
    TakeSample(system, np, yh, outputWork, *t, acor, tout, *printInterval, *tStop);
  if ((*t - *tout) * s.h >= 0.0) {
    do {
      Interpolate(n, yh, *tout, outputWork);
      *iflag = 1;
      if (*tStop >= kNearly * *tout && !TakeRowWrittenAt(*tout)) row(*tout, outputWork);
      if (!AdvanceTout(tout, *printInterval)) break;
    } while (tmid > kNearly * *tout);
  }
  if (*disconPrintout) {
    if (*t > *tStop) {
      Interpolate(n, yh, *tStop, outputWork);
      row(*tStop, outputWork);
    } else {
      Interpolate(n, yh, *t, y);
      row(*t, y);
    }
  }
  LinearAnalysesUpTo(system, n, yh, *t, outputWork, false);
  if (*continueFlag == 0) {
    *t = tr;
    *continueTime = tr;
    Interpolate(n, yh, *t, y);
  } else {
    *continueTime = s.tn;
    Interpolate(n, yh, *tEnd, y);
    system->derivativeFunction(system, outputWork, y, *tEnd, iflag);
    *t = *tEnd;
  }
  *iflag = 4;
  *istate = 2;
  PeriodicAnalysesBelow(system, n, yh, s.tn, *t, outputWork);
}
}
