// The ODE driver: sets the solver up for a fresh start, calls it in a loop,
// writes one results row per print time, restarts it after every
// discontinuity, runs the stabilizing run of an explicit model through the
// consistent-start search, and stops on the host's interrupt flag.
//
// Map: IntegrateInit (work area, first row, stabilizing run), IntegrateStep
// (lsoda loop, rows, restarts), IntegrateEnd, FreeExplicitSolverMember and
// the accessors of the output and final times.
#include "runtime/solvers/ode_driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/kernel/linear_analysis_auto.h"
#include "runtime/solvers/consistent_start.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/la_files.h"
#include "runtime/solvers/ode_solver.h"
#include "runtime/solvers/progress_guard.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {

ExplicitSolverMember *Work(GlobalSystem *system) {
  return static_cast<ExplicitSolverMember *>(system->solverMember);
}

template <typename T>
T *Allocate(int n) {
  void *p = std::calloc(n > 0 ? static_cast<size_t>(n) : 1u, sizeof(T));
  if (!p) MemoryError("IntegrateInit");
  return static_cast<T *>(p);
}

// The explicit model presented as a DAE: residual = f(t, y) - y'.
void res(GlobalSystem *system, double t, const double *y, const double *yp, double *delta,
         int *flag) {
  system->derivativeFunction(system, delta, const_cast<double *>(y), t, flag);
  for (int i = 0; i < system->numUnknowns; ++i) delta[i] -= yp[i];
}

// One column: the entries of the residual that depend on unknown j,
// recomputed at (y, yp). The column function recomputes only the
// derivatives that depend on state j and leaves the others as the caller
// filled them (with residuals); that is exact only while y' is zero, so with
// a non-zero y' the whole residual is recomputed.
void Jres(GlobalSystem *system, double t, const double *y, const double *yp, double *column,
          int j) {
  const int n = system->numUnknowns;
  bool zeroDerivatives = true;
  for (int i = 0; i < n && zeroDerivatives; ++i) zeroDerivatives = yp[i] == 0.0;
  if (zeroDerivatives) {
    system->derivativeColumnFunction(system, column, const_cast<double *>(y), t, j);
    return;
  }
  int flag = 1;
  res(system, t, y, yp, column, &flag);
}

// A results row at t from the states v, derivatives into the work area.
void Row(GlobalSystem *system, ExplicitSolverMember *w, double t, double *v) {
  int flag = 1;
  system->resultsRowHook(system, t, v, w->outputWork, &flag);
}

// Puts the solver into the state for a fresh start at time t. Without
// logIt the discontinuity the start follows is not logged (it was, by the
// restart made for it at the end of the last request).
void InitialWorkingState(GlobalSystem *system, ExplicitSolverMember *w, int *istate, int print,
                         int disconPrintout, double t, double *printInterval, int countIt,
                         bool logIt = true) {
  const int n = system->numUnknowns;
  w->itol = 2;
  *istate = 1;
  if (firstc_() == 1) {
    w->tout = t;
    StartOutputTimes(t, w->finalTime);
  }
  if (countIt) *w->discontinuities += 1;
  int flag = 0;  // branches free: the model may change states for the restart
  system->derivativeFunction(system, w->outputWork, system->states, t, &flag);
  UpgradeTout(t, printInterval, &w->tout, w->unitRoundoff);
  if (!isstabrun_()) {
    if (print || disconPrintout) {
      if (system->runParams->monitorMode != 2) PrintLastMessage(stdout);
      Row(system, w, t, system->states);
    }
    if (!print && logIt) DISCLOG_SaveLastDiscontinuities();
  }
  // The output time moves on when its row is the one at t just written (at
  // the start always, by the stabilizing run if not here), or when it lies
  // before t. One within the margin after t whose row was not written stays:
  // the solver writes it.
  const bool rowAtT = print || disconPrintout;
  if (rowAtT ? w->tout <= tvk::LaterByMargin(t, *printInterval)
             : w->tout < tvk::EarlierByMargin(t, *printInterval))
    w->tout = NextOutputTime(w->tout, *printInterval);
  for (int i = 0; i < n; ++i) {
    w->zeroDerivativeFlags[i] = 1;
    w->outputWork[i] = 0.0;
  }
}

// The rows of the output times at the end of a request that lie at or
// before `latest` (the end t within its margin, or the end of a span too
// short to integrate) and whose rows were not written (a request that ends
// at an output time by landing on an event there), from the state at t; the
// output time moves on past them. Two can lie there: a print time the sum
// puts a few roundings after an event, and a final time a few roundings
// after that (the run ended at the print time, short of its final time).
void RowAtEnd(GlobalSystem *system, ExplicitSolverMember *w, double latest, double printInterval) {
  while (w->tout <= w->finalTime && w->tout <= latest) {
    int flag = 1;
    system->resultsRowHook(system, w->tout, system->states, w->outputWork, &flag);
    const double next = NextOutputTime(w->tout, printInterval);
    if (!(next > w->tout)) break;
    w->tout = next;
  }
}

// The state at t, before the end of the solver's last step, from its
// history, into the states, and the model's variables made that state's;
// false when t lies outside the last step.
bool StateAtFromLastStep(GlobalSystem *system, ExplicitSolverMember *w, double t) {
  const int n = system->numUnknowns;
  const int k = 0;
  int flag = 0;
  intdy(n, &t, &k, system->explicitWork, w->outputWork, &flag);
  if (flag != 0) return false;
  for (int i = 0; i < n; ++i) system->states[i] = w->outputWork[i];
  flag = 1;
  system->derivativeFunction(system, w->outputWork, system->states, t, &flag);
  return true;
}

// The stabilizing run: a steady state through the consistent-start search.
void StabilizingRun(GlobalSystem *system, ExplicitSolverMember *w, double t) {
  const int n = system->numUnknowns;
  RunParams *rp = system->runParams;
  DisableMessages();
  *w->discontinuities = 0;
  double *rwork = static_cast<double *>(std::calloc(40, sizeof(double)));
  int *iwork = static_cast<int *>(std::calloc(static_cast<size_t>(n) + 20, sizeof(int)));
  if (!rwork || !iwork) {
    std::free(rwork);
    std::free(iwork);
    MemoryError("Integrate");
  }
  const double timeSpan = 0.0;  // not read by a stabilizing run
  int failedSearches = 0;
  int status = 1;
  myaini(system, w->iterationMatrix, &n, &t, system->states, system->explicitWork, &n, rwork, iwork,
         &w->unitRoundoff, w->relTol, w->absTol, &timeSpan, w->bdfSteps, nullptr, &failedSearches,
         w->discontinuities, rp->stabilizingOptions, &status, rp->minDisHandling, 1);
  EnableMessages();
  std::free(rwork);
  std::free(iwork);
  // A stop ends the search at its next pseudo-step: its states are not a
  // steady state, and no row is written from them. The run ends before its
  // first row.
  if (!tvk::InterruptRequested(system)) Row(system, w, t, system->states);
  if (ThereIsLA() && CheckForLATime(t) == t) LDoLinearAnalysis(system, n, t, system->states);
}

}  // namespace

extern "C" {

int IntegrateInit(GlobalSystem *system, double t, double /*t2*/) {
  const int n = system->numUnknowns;
  RunParams *rp = system->runParams;
  ExplicitSolverMember *w = Work(system);
  if (!w) {
    w = new (std::nothrow) ExplicitSolverMember{};
    if (!w) MemoryError("IntegrateInit");
    system->solverMember = w;
    w->correction = Allocate<double>(n);
    w->derivativeWork = Allocate<double>(n);
    w->weights = Allocate<double>(n);
    w->zeroDerivativeFlags = Allocate<int>(n);
    w->absTol = Allocate<double>(n);
    w->relTol = Allocate<double>(n);
    w->outputWork = Allocate<double>(n);
    w->iterationMatrix = GetSparseMatrixPtr(n, n, getusesparse_());
    w->unitRoundoff = d1mach();
    system->residualFunction = res;
    system->residualColumnFunction = Jres;
    tvk::ode::ResetJacobianMode();
  }
  AssignTolerances(w->absTol, w->relTol, n);
  w->tout = t;
  w->continueFlag = 0;  // a new run never continues the history of an earlier one
  w->endedAtEnd = 0;
  w->restartedAtEnd = 0;
  w->firstRequest = 1;
  SetStatsVars(system, &w->discontinuities, &w->adamsSteps, &w->bdfSteps, &w->maxStepUsed,
               &w->minStepUsed);
  ClearStatsVars(system);
  *w->maxStepUsed = -1e30;
  *w->minStepUsed = 1e30;
  w->solverSteps = 0;
  *w->discontinuities = -1;
  for (int i = 0; i < 12; ++i) w->adamsSteps[i] = 0;
  for (int i = 0; i < 5; ++i) w->bdfSteps[i] = 0;
  recordtinc_(rp->printInterval);
  w->finalTime = getfinaltime_();
  StartOutputTimes(t, w->finalTime);
  ProcessTime(0);
  int istate = 1;
  double printInterval = rp->printInterval;
  InitialWorkingState(system, w, &istate, 1, rp->disconPrintout, t, &printInterval, 1);
  if (isstabrun_()) StabilizingRun(system, w, t);
  return 1;
}

int IntegrateStep(GlobalSystem *system, double t, double tEnd) {
  ExplicitSolverMember *w = Work(system);
  if (!w) {
    tvkfprintf(stderr, "IntegrateStep: the ODE solver has not been initialised\n");
    return 0;
  }
  int n = system->numUnknowns;
  RunParams *rp = system->runParams;
  int iflag = 0;
  if (IsHydrDPMaster() || tEnd >= rp->finalTime) system->coldStart = 1;
  SetDistimFlag(&system->coldStart);
  double printInterval = gettinc_();
  // With the cold-start flag clear (a co-simulation step whose inputs did
  // not change) a request that follows one ended at its end goes on with the
  // solver's history instead of starting it afresh.
  const bool carryOn = system->coldStart == 0 && w->endedAtEnd && w->continueFlag == 0;
  w->endedAtEnd = 0;
  int istate = carryOn ? 2 : 1;
  const double tStop = w->finalTime + printInterval;
  if (w->continueFlag == 0 && !carryOn) {
    if (w->restartedAtEnd) {
      // The restart after the event at the last request's end was made
      // there, with its count, its log entry and its printout row; the
      // solver only starts afresh.
      InitialWorkingState(system, w, &istate, 0, 0, t, &printInterval, 0, false);
    } else {
      // The printout writes the row of the start of the integration; a
      // later request's fresh start follows no discontinuity of the model
      // (an interrupt, an end before a switch), and its row would come
      // after rows of later times.
      InitialWorkingState(system, w, &istate, 0, w->firstRequest ? rp->disconPrintout : 0, t,
                          &printInterval, 1);
    }
  }
  w->firstRequest = 0;
  // The request returns at t (reached); `carried` tells whether the solver
  // can go on from there with its history.
  auto reached = [&](bool carried) {
    w->reachedTime = t;
    w->endedAtEnd = carried && istate == 2 && !tvk::InterruptRequested(system) ? 1 : 0;
    return 1;
  };
  tvk::solvers::ProgressGuard progress(t);
  // Whether the solver's history serves the next call (it returned at an
  // output time and goes on from its last step).
  bool continuing = false;
  for (bool first = true; t < tEnd; first = false) {
    // A stop ends the request at the last output time the solver reached:
    // the output times its last step passed still get their rows, from its
    // interpolation as on any other call, and no step is taken.
    if (tvk::InterruptRequested(system) &&
        !(continuing && w->tout <= w->finalTime && tvk::ode::OutputTimeInLastStep(w->tout))) {
      // The model's variables are made those of the state it stays at.
      if (!first) {
        int flag = 1;
        system->derivativeFunction(system, w->outputWork, system->states, t, &flag);
      }
      break;
    }
    if (!first &&
        !progress.Check(w->continueFlag ? w->continueTime : t,
                        iflag == 4 ? "a discontinuity at this time again" : "no step taken"))
      return 0;
    if (IsSlaveSystem() && isStateBackupRequired()) {
      system->slaveFlushHook(system);
      DoBackupOfStatesValues(system, t);
      resetBackupRequest();
    }
    iflag = 1;
    // Within the margin of the end, or a span too short to integrate (from
    // 0), there is nothing left to integrate: the output time there, unless
    // its row was written, gets it from the state at t. (Once the final
    // time's row is written the next output time lies beyond the final
    // time; brought back to it, the row came twice.)
    const bool tooShort = tEnd - t < tvk::solvers::kSmallestSpan;
    if (tooShort || t >= tvk::EarlierByMargin(tEnd, printInterval)) {
      RowAtEnd(system, w, tooShort ? tEnd : tvk::LaterByMargin(t, printInterval), printInterval);
      return reached(true);
    }
    w->tout = OutputTimeWithinRun(w->tout);
    if (w->continueFlag == 1) {
      istate = 2;
      t = w->continueTime;
    }
    w->continueFlag = 0;
    w->restartedAtEnd = 0;
    ResetInputSignal();
    lsoda(system, w->iterationMatrix, &n, system->states, &t, &w->tout, &tStop, &tEnd, &w->itol,
          w->relTol, w->absTol, &istate, system->explicitWork, w->outputWork, w->correction,
          w->weights, w->derivativeWork, w->adamsSteps, w->bdfSteps, &w->solverSteps,
          w->minStepUsed, w->maxStepUsed, &iflag, &printInterval, &rp->disconPrintout,
          &rp->maxTimeStep, w->zeroDerivativeFlags, rp->minDisHandling, &w->continueFlag,
          &w->continueTime);
    if (ALA_IsActive()) ALA_PostProcessList();
    if (istate < 0) return 0;
    continuing = iflag == 1 && t >= w->tout && istate == 2;
    if (iflag == 1 && t >= w->tout) {
      if (!tvk::ode::TakeRowWrittenAt(t))
        system->resultsRowHook(system, t, system->states, w->outputWork, &iflag);
      w->tout = NextOutputTime(w->tout, printInterval);
    } else if (iflag == 1 && t >= tEnd) {
      // The solver stopped at the end of the request, between two output
      // times: the states are those of tEnd, no row is due, and the model's
      // variables are made those of the state.
      int flag = 1;
      system->derivativeFunction(system, w->outputWork, system->states, t, &flag);
    } else if (iflag == 4) {
      const double keptTout = w->tout;
      const double keptInterval = printInterval;
      if (t >= tEnd && w->continueFlag == 0 && t > tvk::LaterByMargin(tEnd, printInterval) &&
          StateAtFromLastStep(system, w, tEnd)) {
        // The last step passed the end (at the final time) and met an event
        // after it: the model stays at the end with the state there, before
        // the event, which the next request meets at its time.
        t = tEnd;
        return reached(false);
      }
      if (t >= tEnd) {
        if (!rp->disconPrintout) {
          int flag = 1;  // the model's variables belong to the final state
          system->derivativeFunction(system, w->outputWork, system->states, t, &flag);
        }
        if (w->continueFlag == 0) {
          const double latest = tvk::LaterByMargin(t, printInterval);
          // The restart after the event comes at the end of this request,
          // as at an event before its end, when an output time lies a few
          // roundings after the event (the landing writes those up to it):
          // its row then holds the state after the event, as the row of a
          // request that goes on past the event does (with the printout,
          // after the restart's own row). Also at the end of every request
          // before the run's last (a host's step, which ends on a timed
          // event at its end): the printout's row at the restart then
          // follows the one before the event, at the double after it, and
          // precedes the rows of later times; the next request starts
          // afresh without restarting again. At the final time the run ends
          // at the event.
          const bool rowDue = w->tout <= w->finalTime && w->tout <= latest;
          const bool runGoesOn = tEnd < tvk::EarlierByMargin(w->finalTime, printInterval);
          if (rowDue || runGoesOn) {
            InitialWorkingState(system, w, &istate, 0, rp->disconPrintout, t, &printInterval, 1);
            w->tout = keptTout;
            w->restartedAtEnd = 1;
          }
          RowAtEnd(system, w, latest, printInterval);
          return reached(false);
        }
      }
      InitialWorkingState(system, w, &istate, 0, rp->disconPrintout, t, &printInterval,
                          w->continueFlag ? 0 : 1);
      if (keptTout > t && printInterval == keptInterval) w->tout = keptTout;
      if (isIntegrationStopRequired()) return reached(false);
    } else if (!tvk::InterruptRequested(system)) {
      tvkfprintf(stderr, "Illegal return from lsoda\n");
      TvkExit(1);
    }
  }
  return reached(true);
}

int IntegrateEnd(GlobalSystem *, double, double) { return 1; }

void FreeExplicitSolverMember(GlobalSystem *system) {
  if (!system || !system->solverMember) return;
  ExplicitSolverMember *w = Work(system);
  std::free(w->correction);
  std::free(w->derivativeWork);
  std::free(w->absTol);
  std::free(w->relTol);
  std::free(w->weights);
  std::free(w->zeroDerivativeFlags);
  std::free(w->outputWork);
  FreeSparseMatrix(w->iterationMatrix);
  delete w;
  system->solverMember = nullptr;
}

double GetTout(GlobalSystem *system) {
  if (!system || !system->solverMember) return 1e-30;
  return Work(system)->tout;
}

void SetTout(GlobalSystem *system, double t) {
  if (system && system->solverMember) Work(system)->tout = t;
}

void SetFinalTimeInExplSolver(GlobalSystem *system, double t) {
  if (!system || !system->solverMember) return;
  ExplicitSolverMember *w = Work(system);
  w->finalTime = t;
  w->tout = SetOutputFinalTime(t, w->tout, gettinc_());
}

void SetAbsFinalTime_(GlobalSystem *system, double t) {
  if (system && system->solverMember) Work(system)->absFinalTime = t;
}
}

double tvk::ode::TimeReached(const GlobalSystem *system) {
  if (!system || !system->solverMember) return std::nan("");
  return static_cast<const ExplicitSolverMember *>(system->solverMember)->reachedTime;
}
