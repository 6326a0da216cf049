// Fixed-step integrators: Adams-Bashforth and Runge-Kutta of orders 1..4
// and their driver.
//
// Map: InitFixedStepIntegrate / FreeFixedStepSolverMember (record),
// FindNewTinc and GetNextPrintTime (print times), DoAnABStep and DoAnRKStep
// (one step), FixedStepIntegrate (driver), the Runge-Kutta mode accessors.
#include "runtime/solvers/fixed_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/progress_guard.h"

namespace {

// Adams-Bashforth coefficients of orders 3 and 4.
const double c31 = 23.0 / 12.0, c32 = -16.0 / 12.0, c33 = 5.0 / 12.0;
const double c41 = 55.0 / 24.0, c42 = -59.0 / 24.0, c43 = 37.0 / 24.0, c44 = -9.0 / 24.0;

// Runge-Kutta stage times of orders 3 and 4 in the second coefficient set.
const double rk_c31 = 1.0 / 3.0, rk_c32 = 2.0 / 3.0;

FixedStepSolverMember *Record(GlobalSystem *system) {
  if (!system->fixedStepMember) InitFixedStepIntegrate(system);
  return system->fixedStepMember;
}

void CountStep(FixedStepSolverMember *r) {
  r->stepCount += 1;
  if (r->stepCount >= 9999999) r->stepCount = 10;  // never repeat the start-up
}

// The times of the steps from a start: start + k h, counted. A span that
// is a whole number of steps up to the rounding of the times ends with the
// last step exactly at the end; another ends with the first step past the
// end (steps are never shortened).
class StepClock {
 public:
  StepClock(double start, double end, double h)
      : start_(start), end_(end), h_(h), total_(StepsToEnd(start, end, h)) {}
  double Step() const { return h_; }
  bool Done() const { return steps_ >= total_; }
  // The time after one more step.
  double Advance() {
    steps_ += 1.0;
    if (steps_ == total_ && whole_) return end_;
    return start_ + steps_ * h_;
  }

 private:
  double StepsToEnd(double start, double end, double h) {
    if (!(end > start)) return 0.0;
    const double whole = tvk::WholeSteps(start, end, h);
    whole_ = whole > 0.0;
    return whole_ ? whole : std::ceil((end - start) / h);
  }
  double start_, end_, h_;
  bool whole_ = false;
  double total_;
  double steps_ = 0.0;
};

// Steps from one print time to the next: the print interval (a whole
// number of steps, FindNewTinc) in steps, one at least; with no positive
// interval every step is a print step.
double StepsPerPrint(double tinc, double h) {
  return tinc > 0.0 ? std::fmax(1.0, std::round(tinc / h)) : 1.0;
}

// The print times of a run, kept in the record across calls. They are
// counted in the steps of the run's first call, as its step clock counts
// its step times, so that a row of that call lies exactly at its print
// time; a later call's steps (of another start, or another step when its
// interval is divided otherwise) reach them within roundings, or between
// two steps.
class PrintTimes {
 public:
  explicit PrintTimes(FixedStepSolverMember *r) : r_(r) {}

  bool Started() const { return !std::isnan(r_->lastRowTime); }
  // The first call: the start row's time and the print interval in steps
  // of h.
  void Start(double t, double h, double tinc) {
    r_->printStart = t;
    r_->printStep = h;
    r_->stepsPerPrint = StepsPerPrint(tinc, h);
    r_->printCount = 1.0;
    r_->lastRowTime = t;
  }
  // Whether the step of length h that ended at t reaches the next print
  // time: the next one of the count, or the run's final time (`end`) when
  // that comes first and has no row yet.
  bool Due(double t, double h, double end) const {
    const double grid = Grid(r_->printCount);
    double next = grid;
    if (end < grid && r_->lastRowTime < tvk::EarlierByMargin(end, Interval())) next = end;
    return t >= next - Margin(next, h);
  }
  // A row was sent at t (of a step of length h): the next print time is
  // the first of the count after it.
  void Sent(double t, double h) {
    r_->lastRowTime = t;
    // (A few counts past the one before t at most: the count's times may
    // not grow where the interval is below the rounding of the times.)
    double k = std::fmax(r_->printCount, std::floor((t - r_->printStart) / Interval()));
    for (int i = 0; i < 4 && Grid(k) <= t + Margin(Grid(k), h); ++i) k += 1.0;
    r_->printCount = k;
  }

 private:
  double Interval() const { return r_->stepsPerPrint * r_->printStep; }
  double Grid(double k) const { return r_->printStart + (k * r_->stepsPerPrint) * r_->printStep; }
  // A step reaches a print time when it ends at most a rounding of the time
  // before it (never half a step before it).
  double Margin(double p, double h) const {
    return std::fmin(tvk::TimeMargin(p, Interval()), 0.5 * h);
  }
  FixedStepSolverMember *r_;
};

// A step of a fixed-step run that leaves a value that is not finite ends
// the run as a row of a variable-step run does (the integrator has no error
// control: a step too large for the method lets its values grow without
// bound). Every step's end is checked, whether it sends a row or not and
// whatever is saved: every variable (what a row and the record of all
// variables after it hold), then the states, which the model's variables
// usually mirror. The rows before are numbers, but values that grow without
// bound grow for many steps before they are no longer numbers, so the last
// of them may already be far off: the line says so.
void RequireFiniteStepEnd(GlobalSystem *system, int n, const double *y, double t, int method,
                          int order, double h) {
  const int j = tvk::FirstNonFiniteRowValue(system);
  if (j < 0 && std::all_of(y, y + n, [](double v) { return std::isfinite(v); })) return;
  char cause[600];
  std::snprintf(cause, sizeof cause,
                "The run is stopped: the fixed step (%g s) may be too large for the %s method of "
                "order %d, whose values then grow without bound. The rows before this time are "
                "kept, but the last of them may already be far off, as such values grow for many "
                "steps before they are no longer numbers: continue the results file from the last "
                "of them with a smaller step only where its values are still right, otherwise run "
                "the model again with a smaller step.\n",
                h, method == 1 ? "Adams-Bashforth" : "Runge-Kutta", order);
  if (j >= 0) tvk::StopAtNonFiniteValue(system, t, j, cause);
  tvk::solvers::ReportNonFinite("state", y, n, t);
  tvkfprintf(stderr, "%s", cause);
  TvkExit(1);
}

// y += h * sum(coef[k] * slot k) over k < count.
void Combine(int n, double *y, double h, const double *work, const double *coef, int count) {
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = 0; k < count; ++k) sum += coef[k] * work[static_cast<size_t>(k) * n + i];
    y[i] += h * sum;
  }
}

}  // namespace

namespace tvk {
double WholeSteps(double start, double end, double h) {
  if (!(h > 0.0) || !(end > start)) return 0.0;
  const double steps = std::round((end - start) / h);
  if (steps < 1.0) return 0.0;
  // The span and the step each carry a rounding of the .sim's decimals
  // (0.30000000000000004 is 30,000 steps of 1e-5 s): a few roundings of the
  // larger time.
  const double rounding =
      16.0 * KernelMachineEpsilon() * std::fmax(std::fabs(start), std::fabs(end));
  return std::fabs((end - start) - steps * h) <= rounding ? steps : 0.0;
}
}  // namespace tvk

extern "C" {

void InitFixedStepIntegrate(GlobalSystem *system) {
  if (!system->fixedStepMember) {
    system->fixedStepMember = new (std::nothrow) FixedStepSolverMember{};
    if (!system->fixedStepMember) MemoryError("InitFixedStepIntegrate");
  }
  FixedStepSolverMember *r = system->fixedStepMember;
  *r = FixedStepSolverMember{};
  r->lastRowTime = std::nan("");
  r->finalTime = std::nan("");
  r->timeReached = std::nan("");
}

void SetFixedStepFinalTime(GlobalSystem *system, double finalTime) {
  Record(system)->finalTime = finalTime;
}

double FixedStepTimeReached(const GlobalSystem *system) {
  return system && system->fixedStepMember ? system->fixedStepMember->timeReached : std::nan("");
}

double FixedStepPrintInterval(const GlobalSystem *system) {
  const FixedStepSolverMember *r = system ? system->fixedStepMember : nullptr;
  if (!r || std::isnan(r->lastRowTime)) return std::nan("");
  return r->stepsPerPrint * r->printStep;
}

void FreeFixedStepSolverMember(GlobalSystem *system) {
  if (!system || !system->fixedStepMember) return;
  delete system->fixedStepMember;
  system->fixedStepMember = nullptr;
}

double FindNewTinc(double h, double tinc) {
  double T = gettinc_();
  if (T == tinc || !(h > 0.0)) return T;
  const double r = T / h;
  const double frac = r - std::floor(r);
  if (frac > 0.999999) {
    // A hair below the multiple of h.
    T = r * h * 0.99999999;
  } else if (frac > 1e-6) {
    // Rounded up to a multiple of h.
    double k = std::floor(r);
    while (k * h < T) k += 1.0;
    T = k * h;
  }
  return T;
}

double GetNextPrintTime(double *tincOut, double t, double tend, double tinc, double h) {
  *tincOut = FindNewTinc(h, tinc);
  return std::fmin(t + *tincOut, tend);
}

void PrintStepSizeMessage(double h, double tinc) {
  tvkfprintf(stdout, "\n\nFixed step integration:\n");
  tvkfprintf(stdout, "   The step size (%g) is not an integer submultiple\n", h);
  tvkfprintf(stdout, "   of the communication interval (%g).\n", tinc);
  tvkfprintf(stdout, "   Output will occur at the next integration step after\n");
  tvkfprintf(stdout, "   the communication time.\n\n");
}

void DoAnABStep(GlobalSystem *system, int n, int order, double *t, double h, double *y,
                double *work) {
  FixedStepSolverMember *r = Record(system);
  CountStep(r);
  const int e = order < r->stepCount ? order : r->stepCount;
  if (r->stepCount == 1) {
    int flag = 0;
    system->derivativeFunction(system, work, y, *t, &flag);
  }
  static const double ab1[1] = {1.0};
  static const double ab2[2] = {1.5, -0.5};
  static const double ab3[3] = {c31, c32, c33};
  static const double ab4[4] = {c41, c42, c43, c44};
  static const double *const table[4] = {ab1, ab2, ab3, ab4};
  Combine(n, y, h, work, table[e - 1], e);
  if (order > 1) {
    // Move the history one slot older; the caller's evaluation refills slot 0.
    const int keep = e < order - 1 ? e : order - 1;
    for (int k = keep - 1; k >= 0; --k)
      std::memcpy(work + static_cast<size_t>(k + 1) * n, work + static_cast<size_t>(k) * n,
                  sizeof(double) * n);
  }
  *t += h;
}

void DoAnRKStep(GlobalSystem *system, int n, int order, double *t, double h, double *y,
                double *work) {
  FixedStepSolverMember *r = Record(system);
  if (r->stepCount == 0) {
    int flag = 0;
    system->derivativeFunction(system, work, y, *t, &flag);  // k1
  }
  CountStep(r);
  r->intermediateStep = 1;
  auto slot = [work, n](int k) { return work + static_cast<size_t>(k) * n; };
  double *z = slot(order);
  // The stages are normal evaluations (flag 1): the submodels keep the
  // branches they chose at the start of the step, and a switch inside the
  // step is taken by the caller's evaluation that ends it, with the branches
  // free. A stage evaluated with free branches chose them at its trial
  // state: a spool whose trial state lay past its stop got the stop's zero
  // derivatives, although the step never reached the stop, and the midpoint
  // method, whose step takes that one stage, stayed short of the stop with
  // the spool moving, whatever the spool's input did after.
  auto evaluate = [&](int into, double at) {
    int flag = 1;
    system->derivativeFunction(system, slot(into), z, at, &flag);
  };
  // Stage: z = y + c*h*(previous stage); stage derivative at t + c*h.
  auto stage = [&](int into, int from, double c) {
    const double *prev = slot(from);
    for (int i = 0; i < n; ++i) z[i] = y[i] + c * h * prev[i];
    evaluate(into, *t + c * h);
  };
  const bool first = r->rkMode == 1;
  const double *k1 = slot(0);
  switch (order) {
    case 1:
      for (int i = 0; i < n; ++i) y[i] += h * k1[i];
      break;
    case 2: {
      const double c21 = first ? 1.0 : 0.5;
      stage(1, 0, c21);
      const double *k2 = slot(1);
      if (first)
        for (int i = 0; i < n; ++i) y[i] += h / 2.0 * (k1[i] + k2[i]);
      else
        for (int i = 0; i < n; ++i) y[i] += h * k2[i];
      break;
    }
    case 3: {
      const double *k2 = slot(1), *k3 = slot(2);
      if (first) {
        stage(1, 0, 0.5);
        stage(2, 1, 0.75);
        for (int i = 0; i < n; ++i) y[i] += h * (2.0 * k1[i] + 3.0 * k2[i] + 4.0 * k3[i]) / 9.0;
      } else {
        stage(1, 0, rk_c31);
        stage(2, 1, rk_c32);
        for (int i = 0; i < n; ++i) y[i] += h * (0.25 * k1[i] + 0.75 * k3[i]);
      }
      break;
    }
    default: {
      const double *k2 = slot(1), *k3 = slot(2), *k4 = slot(3);
      if (first) {
        // The classical method: stages at t + h/2, t + h/2 and t + h.
        stage(1, 0, 0.5);
        stage(2, 1, 0.5);
        stage(3, 2, 1.0);
        for (int i = 0; i < n; ++i) y[i] += h * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]) / 6.0;
      } else {
        // Kutta's 3/8 rule: stages at t + h/3 (from y + h/3 k1), t + 2h/3
        // (from y - h/3 k1 + h k2) and t + h (from y + h k1 - h k2 + h k3),
        // weights 1/8, 3/8, 3/8, 1/8.
        stage(1, 0, rk_c31);
        for (int i = 0; i < n; ++i) z[i] = y[i] + h * (k2[i] - rk_c31 * k1[i]);
        evaluate(2, *t + rk_c32 * h);
        for (int i = 0; i < n; ++i) z[i] = y[i] + h * (k1[i] - k2[i] + k3[i]);
        evaluate(3, *t + h);
        for (int i = 0; i < n; ++i) y[i] += 0.125 * h * (k1[i] + 3.0 * (k2[i] + k3[i]) + k4[i]);
      }
      break;
    }
  }
  r->intermediateStep = 0;
  *t += h;
}

int FixedStepIntegrate(GlobalSystem *system, int n, double t, double tend, double tinc, double *y,
                       double *work, int method, int order, double h) {
  ProcessTime(0);
  if (order < 1 || order > 4) {
    tvkfprintf(stderr, "\n\nFixed step integration: order %d is not available (1 to 4).\n\n",
               order);
    TvkExit(1);
  }
  if (!(h > 0.0) || !std::isfinite(h)) {
    tvkfprintf(stderr, "\n\nFixed step integration: the step size (%g) must be positive.\n\n", h);
    TvkExit(1);
  }
  if (h > tinc) {
    PrintStepSizeMessage(h, tinc);
  } else {
    const double r = tinc / h;
    const double frac = r - std::floor(r);
    if (frac > 0.999999)
      tinc = r * h * 0.99999999;
    else if (frac > 1e-6)
      PrintStepSizeMessage(h, tinc);
  }
  tinc = FindNewTinc(h, tinc);
  FixedStepSolverMember *r = Record(system);
  PrintTimes prints(r);
  int flag = 0;
  if (!prints.Started()) {
    system->resultsRowHook(system, t, y, work, &flag);
    prints.Start(t, h, tinc);
  }
  const double end = std::isnan(r->finalTime) ? tend : r->finalTime;
  r->timeReached = t;
  // The step clock counts the steps from the start (t = start + k h): a sum
  // of the steps drifts by a rounding a step, and its rows came a step late
  // once the drift passed the print margin (80,000 steps of 1e-5 s), or
  // past the end.
  StepClock clock(t, tend, h);
  while (!clock.Done() && !tvk::InterruptRequested(system)) {
    const double hf = getfixedtimestep_();
    if (hf > 0.0 && hf != clock.Step()) clock = StepClock(t, tend, hf);  // counted afresh
    double stepTime = t;
    if (method == 1)
      DoAnABStep(system, n, order, &stepTime, clock.Step(), y, work);
    else
      DoAnRKStep(system, n, order, &stepTime, clock.Step(), y, work);
    t = clock.Advance();
    const bool print = prints.Due(t, clock.Step(), end);
    flag = 0;
    if (print) {
      ProcessTime(1);
      SetIsPrinting(system);
    }
    system->derivativeFunction(system, work, y, t, &flag);
    if (print) ClearIsPrinting(system);
    RequireFiniteStepEnd(system, n, y, t, method, order, clock.Step());
    if (print) {
      system->outputResultsHook(system, t);
      prints.Sent(t, clock.Step());
    }
    r->timeReached = t;
  }
  return 1;
}

void setRKMode(int mode) {
  GlobalSystem *system = GetGlobalSystem();
  if (system && system->fixedStepMember) system->fixedStepMember->rkMode = mode;
}

int getRKMode(void) {
  GlobalSystem *system = GetGlobalSystem();
  return system && system->fixedStepMember ? system->fixedStepMember->rkMode : 0;
}

int setintermstep(GlobalSystem *system, int value) {
  if (!system || !system->fixedStepMember) return 0;
  system->fixedStepMember->intermediateStep = value;
  return 1;
}

int isintermstep_(void) {
  GlobalSystem *system = GetGlobalSystem();
  return system && system->fixedStepMember ? system->fixedStepMember->intermediateStep : 0;
}
}
