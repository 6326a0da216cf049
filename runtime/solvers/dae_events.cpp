// Events inside the BDF solver's accepted steps: samples, requested and
// sampled linear analyses, the landing on a discontinuity found at the end
// of a step, and the location of a discontinuity between two sets of
// unknowns (also used by the consistent-start search).
//
// Map: EventRecord; Interp, RowAt, SampledLinearisations; AfterStep and Land
// (called by the step); DTakeSample, LACheckLoop, LocateDiscontinuity.
#include "runtime/solvers/dae_events.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/solvers/dae_common.h"
#include "runtime/solvers/dae_matrix.h"
#include "runtime/solvers/dae_solver.h"
#include "runtime/solvers/la_files.h"
#include "runtime/solvers/progress_guard.h"

using namespace tvk::dae;

namespace {
// What the events keep for the library: the late-discontinuity warning is
// given once; LocateDiscontinuity's trial values.
struct EventRecord {
  int lateSampleWarned = 0;
  // The sample time of the first discontinuity registered after a sample
  // since the caller cleared it (NaN: none).
  double lateSampleTime = std::nan("");
  // Grown together and never shrunk, so LocateDiscontinuity need only test the size of the first.
  std::vector<double> locYtest, locYptest;
};
EventRecord eventRecord;

// Here x is the time that phi belongs to (the step's end) and s the time wanted. At s == x the y
// values are exactly the first column of phi.
void Interp(const double *phi, double x, double s, double *y, double *yp, int n, int kold,
            const double *psi) {
  ddatrp(&x, &s, y, yp, &n, &kold, phi, psi);
}

void RowAt(GlobalSystem *system, double t, double *y, double *yp) {
  int flag = 1;
  system->resultsRowHook(system, t, y, yp, &flag);
}

// Sampled automatic linearisations up to limit.  Returns false when a time
// beyond the final time was met.
bool SampledLinearisations(GlobalSystem *system, double limit, double x, double *y, double *yp,
                           int n, int kold, const double *phi, const double *psi) {
  if (!ALA_IsActive() || !ALA_IsSamplingLinearization(limit)) return true;
  for (;;) {
    double s = ALA_GetNextLATime();
    // A time equal to limit is left for a later call, whereas LACheckLoop still runs an analysis
    // that falls on its limit.
    if (s >= limit) return true;
    if (s > ALA_GetFinalTime()) return false;
    Interp(phi, x, s, y, yp, n, kold, psi);
    ALA_TriggerALinearAnalysis(1, system, n, s, y, yp);
    ALA_SetNextLATime();
  }
}
}  // namespace

namespace tvk::dae {
// DTakeSample runs the analyses due before each sample itself, so the two calls after it only pick
// up those between the last sample and x.
void AfterStep(GlobalSystem *system, double xold, double x, int n, int kold, const double *phi,
               const double *psi, double *delta, double *scratchY, double *scratchYp, double *tout,
               double &cleared) {
  if (is_sample_in_step(xold, x)) {
    // Cleared first, so that a time found after the call comes from this step. Example: a step to
    // 1.2 with a sample at 1.1 that brings up a discontinuity sets cleared to 1.1.
    eventRecord.lateSampleTime = std::nan("");
    DTakeSample(system, &x, &x, &n, &kold, scratchY, scratchYp, delta, phi, psi, tout);
    if (!std::isnan(eventRecord.lateSampleTime)) cleared = eventRecord.lateSampleTime;
  }
  if (ThereIsLA()) LACheckLoop(system, x, x, scratchY, scratchYp, n, kold, phi, psi);
  SampledLinearisations(system, x, x, scratchY, scratchYp, n, kold, phi, psi);
}

// Narrows the step to a pair lo, hi around the switch: from the announced time (r == 6), at x
// itself (r == 4), or by bisection. Until the last interpolation y and yp are only scratch.
void Land(GlobalSystem *system, int r, double xold, double x, double *y, double *yp, int n,
          int kold, const double *phi, const double *psi, double *delta, double *tDiscOut,
          double *yDisc, double *ypDisc, double *tout, double &tdiscBefore, double &tdisc,
          double cleared) {
  if (MINDISHAN) {
    Interp(phi, x, xold, yDisc, ypDisc, n, kold, psi);
    int f = 0;
    system->residualFunction(system, xold, yDisc, ypDisc, delta, &f);
  }
  double lo = xold, hi = x;
  bool located = false;
  if (r == 6) {
    const double T = GetTimeDiscon();
    Interp(phi, x, T, y, yp, n, kold, psi);
    // The 0.1 keeps the target away from T when x is zero: x = 5 gives -10.1, x = 0 gives -0.1.
    const double t1 = nextnum(T, -2.0 * std::fabs(x) - 0.1);
    SetTimeAtThisStep(t1);
    int f = 2;
    system->residualFunction(system, t1, y, yp, delta, &f);
    // The announced time is used only if the residual just before it reports nothing. Otherwise
    // the new code decides below: 4 lands at x, while 3 or 6 starts the bisection.
    if (f != 6 && f <= 2) {
      lo = T;
      hi = nextnum(T, 2.0 * std::fabs(x) + 0.1);
      located = true;
    } else {
      r = f;
    }
  }
  if (!located) {
    if (r == 4) {
      lo = hi = x;
    } else {
      lo = xold;
      hi = x;
      // The lower end is xold or a probe that returned 2; the upper end is x or a probe that
      // returned something else. The loop stops when no double is left between them. The divisor
      // puts mid just past the middle: 0 and 1 give about 0.5000025.
      for (;;) {
        const double mid = lo + (hi - lo) / 1.99999;
        if (mid <= lo || mid >= hi) break;
        Interp(phi, x, mid, y, yp, n, kold, psi);
        int f = 2;
        system->residualFunction(system, mid, y, yp, delta, &f);
        if (f == 2) {
          lo = mid;
          CorrectMessageCount();
        } else {
          hi = mid;
        }
      }
      // Still at xold means that no probe was free of the discontinuity. With cleared at 1.1 and a
      // step starting at 1.2, the switch may lie before the step, hence the warning.
      if (lo == xold && xold > cleared) tvk::solvers::WarnUnlocatedDiscontinuity(cleared, xold, hi);
    }
  }
  Interp(phi, x, lo, yDisc, ypDisc, n, kold, psi);
  *tDiscOut = lo;
  tdiscBefore = lo;
  // DTakeSample finishes by interpolating at its xend, here lo, so yDisc and ypDisc still hold the
  // values just before the discontinuity.
  if (is_sample_in_step(xold, lo))
    DTakeSample(system, &x, &lo, &n, &kold, yDisc, ypDisc, delta, phi, psi, tout);
  if (ThereIsLA()) LACheckLoop(system, lo, x, y, yp, n, kold, phi, psi);
  SampledLinearisations(system, lo, x, y, yp, n, kold, phi, psi);
  // Must follow the analyses, which overwrite y and yp with values at their own times.
  Interp(phi, x, hi, y, yp, n, kold, psi);
  tdisc = hi;
  if (ALA_IsActive()) ALA_ClearJob_After_Time(hi);
}
}  // namespace tvk::dae

extern "C" {

// For each sample up to *xend: writes the rows and runs the analyses due before it, evaluates the
// residual at the sample, then checks the end again. On return y and yp hold the values at *xend.
void DTakeSample(GlobalSystem *system, const double *x, const double *xend, int *neq, int *kold,
                 double *y, double *yp, double *del, const double *ph, const double *psi,
                 double *tout) {
  double xx = *x;
  for (;;) {
    set_is_sample_time();
    const double ts = get_sample_time();
    // These rows go out before the residual at ts takes the sample. Moving *tout on keeps them
    // from being written twice.
    while (*tout < tvk::EarlierByMargin(ts, gettinc_())) {
      double to = *tout;
      ddatrp(&xx, &to, y, yp, neq, kold, ph, psi);
      RowAt(system, to, y, yp);
      *tout = NextOutputTime(*tout, gettinc_());
    }
    if (ThereIsLA()) LACheckLoop(system, ts, xx, y, yp, *neq, *kold, ph, psi);
    if (ALA_IsActive() && ALA_IsSamplingLinearization(ts)) {
      for (;;) {
        double s = ALA_GetNextLATime();
        if (s >= ts || s > ALA_GetFinalTime()) break;
        ddatrp(&xx, &s, y, yp, neq, kold, ph, psi);
        ALA_TriggerALinearAnalysis(1, system, *neq, s, y, yp);
        ALA_SetNextLATime();
      }
    }
    // Interpolated afresh, because the rows and analyses above leave y and yp at other times.
    double tss = ts;
    ddatrp(&xx, &tss, y, yp, neq, kold, ph, psi);
    int f = 1;
    system->residualFunction(system, ts, y, yp, del, &f);
    clear_is_sample_time();
    double xe = *xend;
    ddatrp(&xx, &xe, y, yp, neq, kold, ph, psi);
    f = 2;
    system->residualFunction(system, xe, y, yp, del, &f);
    // Code 6 with a time equal to xe announces a switch at the end point itself, which does not
    // count as late.
    if (f != 2 && !(f == 6 && GetTimeDiscon() == xe)) {
      // Keeps the earliest: with samples at 1.1 and 1.15 both followed by a discontinuity, 1.1
      // stays.
      if (std::isnan(eventRecord.lateSampleTime)) eventRecord.lateSampleTime = ts;
      if (!eventRecord.lateSampleWarned) {
        eventRecord.lateSampleWarned = 1;
        tvk::solvers::WarnLateDiscontinuity(ts);
      }
    }
    // Another, later sample inside the rest of the step.
    if (!(get_sample_time() > ts && is_sample_in_step(ts, xe))) return;
  }
}

void LACheckLoop(GlobalSystem *system, double limit, double x, double *y, double *yp, int neq,
                 int kold, const double *ph, const double *psi) {
  // Nothing here advances the request; the loop ends only once CheckForLATime returns a time
  // beyond limit.
  for (;;) {
    double s = CheckForLATime(limit);
    if (s > limit) return;
    ddatrp(&x, &s, y, yp, &neq, &kold, ph, psi);
    DDoLinearAnalysis(system, neq, s, y, yp);
    if (ALA_IsActive()) ALA_TriggerALinearAnalysis(1, system, neq, s, y, yp);
  }
}
}

// Bisects at fixed t between uOld, the side without the discontinuity, and the unknowns in y, yp
// (MODE below 2 selects y, otherwise yp). Both ends are narrowed in place. Example: from 0 and 1
// the trial is 0.5; flag 2 moves uOld there, and the next trial is 0.75.
extern "C" void LocateDiscontinuity(GlobalSystem *system, int n, double t, double *y, double *yp,
                                    double *uOld, double *del, int *flag) {
  std::vector<double> &locYtest = eventRecord.locYtest, &locYptest = eventRecord.locYptest;
  if (locYtest.size() < static_cast<std::size_t>(n)) {
    locYtest.resize(n);
    locYptest.resize(n);
  }
  double *yt = locYtest.data(), *ypt = locYptest.data();
  // The search writes only the unknown of each pair; the other member keeps the value copied here.
  for (int i = 0; i < n; ++i) {
    yt[i] = y[i];
    ypt[i] = yp[i];
  }
  if (MINDISHAN) {
    // Put the submodels back on the branches of the last accepted values.
    for (int i = 0; i < n; ++i) (MODE[i] < 2 ? yt[i] : ypt[i]) = uOld[i];
    int f0 = 0;
    system->residualFunction(system, t, yt, ypt, del, &f0);
    for (int i = 0; i < n; ++i) {
      yt[i] = y[i];
      ypt[i] = yp[i];
    }
  }
  int done = 0;
  // Code 4 on entry skips the search and leaves uOld, y and yp as they came.
  while (!done && *flag != 4) {
    done = 1;
    for (int i = 0; i < n; ++i) {
      const double u = MODE[i] < 2 ? y[i] : yp[i];
      const double mid = (uOld[i] + u) * 0.5;
      (MODE[i] < 2 ? yt[i] : ypt[i]) = mid;
      // The search ends only when every component's midpoint rounds to one of its ends. The
      // residual is still evaluated on that last pass, so *flag belongs to the final trial.
      if (!(mid == uOld[i] || mid == u)) done = 0;
    }
    *flag = 2;
    system->residualFunction(system, t, yt, ypt, del, flag);
    if (!done && *flag != 4) {
      for (int i = 0; i < n; ++i) {
        const double mid = MODE[i] < 2 ? yt[i] : ypt[i];
        if (*flag == 2)
          uOld[i] = mid;
        else
          (MODE[i] < 2 ? y[i] : yp[i]) = mid;
      }
    }
  }
}
