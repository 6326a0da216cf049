// DAE driver over the BDF solver.
//
// Map: Zeroed, Member, Row, Search (consistent start over the work area);
// FreeImplicitSolverMember, DGetTout, DSetTout, SetFinalTimeInImplSolver;
// DIntegrateInit, DIntegrateStep, DIntegrateEnd.
#include "runtime/solvers/dae_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/solvers/consistent_start.h"
#include "runtime/solvers/dae_solver.h"
#include "runtime/solvers/la_files.h"
#include "runtime/solvers/progress_guard.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {
template <class T>
T *Zeroed(int n, const char *who) {
  T *p = static_cast<T *>(std::calloc(n > 0 ? n : 1, sizeof(T)));
  if (!p) MemoryError(who);
  return p;
}

ImplicitSolverMember *Member(GlobalSystem *system) {
  return static_cast<ImplicitSolverMember *>(system->solverMember);
}

void Row(GlobalSystem *system, double t, double *y, double *yp) {
  int flag = 1;
  system->resultsRowHook(system, t, y, yp, &flag);
}

// One evaluation of the model at (t, y, yp), for its variables.
void Evaluate(GlobalSystem *system, double t, double *y, double *yp) {
  int flag = 1;
  system->residualFunction(system, t, y, yp, system->previousVariables, &flag);
}

void Search(GlobalSystem *system, ImplicitSolverMember *w, int nstates, double t, double *y,
            double *yp, int n, int *iwork, double uround, int options, int minDis, const int *isc,
            int *status, int firstCall) {
  int ns = nstates, neq = n;
  double tt = t, uro = uround;
  myaini(system, w->iterationMatrix, &ns, &tt, y, yp, &neq, w->rwork, iwork, &uro, w->relTol,
         w->absTol, &w->timeSpan, w->bdfSteps, isc, &w->consistentStartSteps, w->discontinuities,
         options, status, minDis, firstCall);
}
}  // namespace

extern "C" {

void FreeImplicitSolverMember(GlobalSystem *system) {
  if (!system || !system->solverMember) return;
  ImplicitSolverMember *w = Member(system);
  std::free(w->rwork);
  FreeSparseMatrix(w->iterationMatrix);
  std::free(w->yAtDiscontinuity);
  std::free(w->ypAtDiscontinuity);
  std::free(w->absTol);
  std::free(w->relTol);
  std::free(w);
  system->solverMember = nullptr;
}

double DGetTout(GlobalSystem *system) {
  if (!system || !system->solverMember) return 1e-30;
  return Member(system)->tout;
}

void DSetTout(GlobalSystem *system, double t) {
  if (system && system->solverMember) Member(system)->tout = t;
}

void SetFinalTimeInImplSolver(GlobalSystem *system, double t) {
  if (!system || !system->solverMember) return;
  ImplicitSolverMember *w = Member(system);
  w->finalTime = t;
  w->tout = SetOutputFinalTime(t, w->tout, gettinc_());
}

int DIntegrateInit(GlobalSystem *system, int nstates, double t, double tFinal, double printInterval,
                   double *y, double *yp, double maxTimeStep, int n, int *iwork,
                   double unitRoundoff, double, double, int, int, int, int, int stabilizingOptions,
                   int, int minDisHandling, int *is_constraint) {
  ALA_HibernateStart();
  // A second initialisation reuses the solver's work vectors: nothing of
  // the earlier run (its differences, the unknowns it held fixed, its
  // restart counts, a discontinuity it left pending) may steer this one.
  tvk::dae::StartSolverRun();
  if (!system->solverMember)
    system->solverMember = Zeroed<ImplicitSolverMember>(1, "DIntegrateInit");
  ImplicitSolverMember *w = Member(system);
  if (!w->rwork) w->rwork = Zeroed<double>(40, "DIntegrateInit");
  if (!w->iterationMatrix) w->iterationMatrix = GetSparseMatrixPtr(n, n, getusesparse_());
  if (!w->absTol) w->absTol = Zeroed<double>(n, "DIntegrateInit");
  if (!w->relTol) w->relTol = Zeroed<double>(n, "DIntegrateInit");
  if (!w->yAtDiscontinuity) w->yAtDiscontinuity = Zeroed<double>(n, "DIntegrateInit");
  if (!w->ypAtDiscontinuity) w->ypAtDiscontinuity = Zeroed<double>(n, "DIntegrateInit");
  AssignTolerances(w->absTol, w->relTol, n);
  recordtinc_(printInterval);
  w->tout = t;
  w->startTime = t;
  StartOutputTimes(t, getfinaltime_());
  SetStatsVars(system, &w->discontinuities, &w->adamsSteps, &w->bdfSteps, &w->maxStepUsed,
               &w->minStepUsed);
  ClearStatsVars(system);
  w->adamsSteps[0] = -1;
  for (int i = 0; i < 5; ++i) w->bdfSteps[i] = 0;
  *w->discontinuities = 0;
  *w->minStepUsed = 1e30;
  *w->maxStepUsed = -1e30;
  std::fill(w->info, w->info + 15, 0);
  w->info[6] = 1;
  w->finalTime = getfinaltime_();
  w->timeSpan = tFinal - t;
  iwork[3] = 2;
  int status = 0;
  // The search ends the stabilizing run; remember whether this was one.
  const bool stabilizing = isstabrun_() != 0;
  DisableMessages();
  ProcessTime(0);
  SetIsInit_();
  Search(system, w, nstates, t, y, yp, n, iwork, unitRoundoff, stabilizingOptions, minDisHandling,
         is_constraint, &status, 1);
  printInterval = gettinc_();
  EnableMessages();
  // A stop ends the search at its next pseudo-step: its unknowns are not a
  // consistent start (nor a steady state), and no row is written from them.
  // The run ends before its first row.
  if (!tvk::InterruptRequested(system)) Row(system, t, y, yp);
  ClearIsInit_();
  if (stabilizing) {
    if (status != 0) {
      tvkfprintf(stderr, "Warning stabilizing run may have been unsuccessful.\n");
      tvkfprintf(stderr, "Examine results carefully!\n\n");
    }
    if (ThereIsLA() && CheckForLATime(t) == t) DDoLinearAnalysis(system, n, t, y, yp);
    iwork[13] = 0;
    iwork[14] = 0;
  }
  w->rwork[1] = maxTimeStep;
  w->tout = NextOutputTime(w->tout, printInterval);
  ALA_HibernateStop();
  return 1;
}

int DIntegrateStep(GlobalSystem *system, int nstates, double t, double tEnd, double printInterval,
                   double *y, double *yp, double maxTimeStep, int n, int *iwork,
                   double unitRoundoff, double, double, int disconPrintout, int liw, int lrw, int,
                   int stabilizingOptions, int monitorMode, int minDisHandling, int coldStart,
                   int *is_constraint, int *interrupt) {
  ImplicitSolverMember *w = Member(system);
  if (!w) {
    tvkfprintf(stderr, "DIntegrateStep> the solver was not initialised\n");
    return 0;
  }
  if (!w->rwork) w->rwork = Zeroed<double>(40, "DIntegrateStep");
  if (!w->yAtDiscontinuity) w->yAtDiscontinuity = Zeroed<double>(n, "DIntegrateStep");
  if (!w->ypAtDiscontinuity) w->ypAtDiscontinuity = Zeroed<double>(n, "DIntegrateStep");
  if (!w->iterationMatrix) w->iterationMatrix = GetSparseMatrixPtr(n, n, getusesparse_());
  if (!w->absTol || !w->relTol) {
    if (!w->absTol) w->absTol = Zeroed<double>(n, "DIntegrateStep");
    if (!w->relTol) w->relTol = Zeroed<double>(n, "DIntegrateStep");
    tvkfprintf(stderr, "DIntegrateStep> solver->atol=NULL\n");
  }
  UpgradeTout(t, &printInterval, &w->tout, unitRoundoff);
  w->rwork[1] = maxTimeStep;
  int idid = 1;
  // A restart left to this request (an event at the end of the last one)
  // takes place whether or not the host asks for a cold start.
  if (coldStart || w->info[0] == 0) {
    iwork[3] = 2;
    int status = 0;
    DisableMessages();
    Search(system, w, nstates, t, y, yp, n, iwork, unitRoundoff, stabilizingOptions, minDisHandling,
           is_constraint, &status, 0);
    EnableMessages();
    if (status != 0) {
      tvkfprintf(stderr, "Warning consistent starting values run may have been unsuccessful.\n");
      tvkfprintf(stderr, "Examine results carefully!\n\n");
    }
    w->info[0] = 0;
    w->rwork[1] = maxTimeStep;
    idid = 1;
  } else {
    w->info[0] = 1;
  }
  int neq = n;
  // The request returns at t.
  auto reached = [&] {
    w->reachedTime = t;
    return 1;
  };
  tvk::solvers::ProgressGuard progress(t);
  // Whether the last solver call of this request returned at an output time
  // with its history (the solver goes on from its last step).
  bool atOutputTime = false;
  for (bool first = true;; first = false) {
    if (!first &&
        !progress.Check(t, idid == 4 ? "a discontinuity at this time again" : "no step taken")) {
      tvkfprintf(stderr, "Did not complete the solution\n");
      return 0;
    }
    if (!isdynrun_() || t >= tEnd) return reached();
    // A stop ends the request at the last output time the solver reached:
    // the output times its last step passed still get their rows, from its
    // interpolation as on any other call, and no step is taken.
    if (tvk::InterruptRaised(*interrupt) &&
        !(atOutputTime && tvk::dae::OutputTimeInLastStep(w->tout))) {
      // The model's variables are made those of the state it stays at (a
      // stop before the first call of the solver leaves the state as the
      // request found it, or as its stopped search left it).
      if (!first) Evaluate(system, t, y, yp);
      return reached();
    }
    if (IsSlaveSystem() && isStateBackupRequired()) {
      if (system->slaveFlushHook) system->slaveFlushHook(system);
      DDoBackupOfStatesValues(system, t);
      resetBackupRequest();
    }
    tEnd = std::min(tEnd, w->finalTime);
    // (Once the final time's row is written the next output time lies
    // beyond the final time; brought back to it, the row came twice.)
    w->tout = OutputTimeWithinRun(w->tout);
    w->tout = std::max(w->tout, t);
    if (tEnd - t < tvk::solvers::kSmallestSpan) {
      // A span too short to integrate (from 0): the output time at its end
      // gets its row from the state at t.
      if (w->tout <= tEnd) {
        Row(system, w->tout, y, yp);
        w->tout = NextOutputTime(w->tout, printInterval);
      }
      return reached();
    }
    w->info[3] = 1;
    w->rwork[0] = tEnd;
    double tDisc = 0.0;
    ddassl(system, w->iterationMatrix, &neq, &t, y, yp, &w->tout, w->info, w->relTol, w->absTol,
           &idid, w->rwork, &lrw, iwork, &liw, w->minStepUsed, w->maxStepUsed, w->bdfSteps,
           is_constraint, &tDisc, w->yAtDiscontinuity, w->ypAtDiscontinuity);
    // A first call asked for an output at its own start time returns at
    // once without taking the problem up (no time, no step in its record):
    // the next call must start it, not continue it.
    if (w->info[0] != 0) w->info[0] = 1;
    atOutputTime = idid == 3 && w->info[0] == 1;
    if (ALA_IsActive()) ALA_PostProcessList();
    if (idid == 4) {
      w->info[0] = 0;
      *w->discontinuities += 1;
      if (disconPrintout) {
        Row(system, tDisc, w->yAtDiscontinuity, w->ypAtDiscontinuity);
        if (monitorMode != 2) PrintLastMessage(stdout);
      }
      DISCLOG_SaveLastDiscontinuities();
      // At the end of the request the restart is left to the next one,
      // unless an output time lies at the end: its row comes after the
      // restart, as it would within a request. The model's variables are
      // made those of the end (the landing's last evaluations were those of
      // the rows before it and of the search for the event).
      if (t >= tEnd && w->tout > tvk::LaterByMargin(t, printInterval)) {
        Evaluate(system, t, y, yp);
        continue;
      }
      iwork[3] = 2;
      DisableMessages();
      int status = 0;
      Search(system, w, nstates, t, y, yp, n, iwork, unitRoundoff, stabilizingOptions,
             minDisHandling, is_constraint, &status, 0);
      UpgradeTout(t, &printInterval, &w->tout, unitRoundoff);
      EnableMessages();
      // A stop ends the search at its next pseudo-step: its unknowns are
      // not consistent values of the restart, and no row is written from
      // them. The run ends at its last row.
      if (tvk::InterruptRaised(*interrupt)) return reached();
      // A print time less than a millionth of an interval after the restart
      // has its row at the restart, except the final time: its row is
      // written at the final time itself, after the restart (in place of
      // the restart's, a few roundings before it, the run ended short of
      // its final time).
      if (w->tout - t < 1e-6 * printInterval && !(t < w->tout && w->tout == w->finalTime)) {
        Row(system, t, y, yp);
        w->tout = NextOutputTime(w->tout, printInterval);
      }
      if (disconPrintout || t == w->startTime) Row(system, t, y, yp);
      w->rwork[1] = maxTimeStep;
      if (isIntegrationStopRequired()) return reached();
    } else if (idid == 3) {
      // An output time closer to t than the solver's resolution is reached
      // without a step: the row is that output time's.
      if (t < w->tout) t = w->tout;
      Row(system, t, y, yp);
      w->tout = NextOutputTime(w->tout, printInterval);
    } else if (idid == 2) {
      // The solver takes a time within its rounding margin of the stop time
      // for it; an output time there (the final time, or the end of a
      // request on an output time, which the running sum of the output
      // times can pass by a rounding) is reached too.
      if (t >= tvk::EarlierByMargin(w->tout, printInterval)) {
        Row(system, t, y, yp);
        w->tout = NextOutputTime(w->tout, printInterval);
      } else {
        if (disconPrintout) Row(system, t, y, yp);
        // The request ends between two output times: the model's variables
        // are made those of the state there (the last evaluation may have
        // been an earlier row's).
        Evaluate(system, t, y, yp);
      }
    } else if (idid == -1 || tvk::InterruptRequested(system)) {
      continue;
    } else {
      tvkfprintf(stderr, "Did not complete the solution\n");
      PerfAnalyzer_SaveStateCount(system);
      PerfAnalyzer_SaveDiscontinuities(system);
      PerfAnalyzer_Close(system);
      return 0;
    }
  }
}

int DIntegrateEnd(GlobalSystem *, int, double, double, double, double *, double *, double, int,
                  int *, double, double, double, int, int, int, int, int, int, int, int *) {
  return 1;
}
}

double tvk::dae::TimeReached(const GlobalSystem *system) {
  if (!system || !system->solverMember) return std::nan("");
  return static_cast<const ImplicitSolverMember *>(system->solverMember)->reachedTime;
}
