// Consistent initial values: a pseudo-transient continuation in which every
// equation is solved for one unknown (the value or the derivative of its
// variable), with the modes and the full-rank pseudo-step chosen from the
// model's linearisation.
//
// Map: SearchRecord (state between calls) and ResetConsistentStartState;
// the search over the record: NewtonSearch (one damped Newton search at
// pseudo-step h), Begin, StartValues, ChooseFirstModes, AfterFailedSearch,
// AfterConvergedSearch, AfterDiscontinuity, Iterate, Finish,
// RefineDerivatives; EmptyModeMatrix (E and A kept between calls);
// FinishMyaini and myaini (entry); ComputeMode (modes and pseudo-step of
// full rank), DoColumnOps, MyGetRank, AnalyzeJac (rank diagnostics), ddaini
// (initial derivatives by a short implicit step).
#include "runtime/solvers/consistent_start.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/dae_common.h"
#include "runtime/solvers/dae_matrix.h"
#include "runtime/solvers/dae_solver.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/eliminate_algebraic.h"
#include "runtime/solvers/la_files.h"

using namespace tvk::dae;

namespace {
inline double &U(int i, double *y, double *yp) { return MODE[i] < 2 ? y[i] : yp[i]; }

void GatherU(int n, double *y, double *yp, double *u) {
  for (int i = 0; i < n; ++i) u[i] = U(i, y, yp);
}
void ScatterU(int n, const double *u, double *y, double *yp) {
  for (int i = 0; i < n; ++i) U(i, y, yp) = u[i];
}

// One call of the search: the arguments of myaini.
struct SearchContext {
  GlobalSystem *system;
  SparseMatrix *pd;
  double t;
  double *y, *yp;
  int neq;
  int *iwork;
  double uround;
  const double *rtol, *atol;
  int *status;
  int nstates;
  const int *isConstraint;
  int64_t *bdfSteps;
  int *failedSearches;
  int64_t *discontinuities;
  double *rwork;
  const double *uroundp;
};

// What the next search of the iteration does.
enum class Next { Continue, Done, GiveUp };

// The search's state between calls: work vectors, the pseudo-transient
// iteration, and what ComputeMode, DoColumnOps and ddaini keep.
struct SearchRecord {
  // Work vectors: weights, the accepted unknowns, residuals and
  // corrections, trial values, the unknowns gathered, and the unknowns not
  // corrected yet.
  std::vector<double> wt, phi, delta, ytest, yptest, uvec;
  std::vector<int> FIXED;
  WorkVectors work{{{&wt, 1}, {&phi, 1}, {&delta, 1}, {&ytest, 1}, {&yptest, 1}, {&uvec, 1}},
                   &FIXED};

  // Iteration state.
  double x = 0.0, xold = 0.0, h = 1e30, ynorm = 0.0, oldynorm = 0.0, fact = 1.01;
  int jcalc = -1, conv = 1, goes = 0;
  int diverge_count = 0, consec_easy = 0, consec_restarts = 0, steps_same_h = 0,
      steps_since_restart = 0;
  int first_call = 1, call_output = 0;
  int MAXIT = 20;
  int lastComputeMode = 0;

  // ComputeMode
  int initialize = 1;
  int there_are_imp_states = 0;
  // E and A of the mode analysis, kept from one call to the next: a pair
  // allocated and freed on every call returns its pages to the system and
  // faults them in again each time.
  struct FreeMatrix {
    void operator()(SparseMatrix *m) const { FreeSparseMatrix(m); }
  };
  using KeptMatrix = std::unique_ptr<SparseMatrix, FreeMatrix>;
  KeptMatrix modeE, modeA;
  // DoColumnOps
  std::vector<double> columnBuffer;
  // ddaini
  std::vector<double> ddainiWork;

  // The next call is the first one of the library: modes chosen afresh,
  // work vectors released.
  void Forget() {
    first_call = 1;
    initialize = 1;
    there_are_imp_states = 0;
    work.Release();
    modeE.reset();
    modeA.reset();
  }

  void Weights(int n, const double *rtol, const double *atol, double *y, double *yp) {
    for (int i = 0; i < n; ++i) wt[i] = rtol[i] * std::fabs(U(i, y, yp)) + atol[i];
  }
  void DiffStatesFromResidual(int nstates, double *yp) {
    for (int i = 0; i < nstates; ++i)
      if (MODE[i] == 2) {
        yp[i] += delta[i];
        delta[i] = 0.0;
      }
  }

  bool NewtonSearch(SearchContext &c, int &m);
  void Begin(SearchContext &c, int options, int minDisHan, int firstCall);
  bool StartValues(SearchContext &c);
  void ChooseFirstModes(SearchContext &c);
  Next AfterFailedSearch(SearchContext &c, int &failures);
  Next AfterConvergedSearch(SearchContext &c, int m, int &failures);
  void AfterDiscontinuity(SearchContext &c, int r);
  bool Iterate(SearchContext &c);
  void Finish(SearchContext &c, bool done, const double *workTimeSpan);
  void RefineDerivatives(SearchContext &c, const double *workTimeSpan);
};
SearchRecord searchRecord;

// One damped Newton search at pseudo-step h.  Returns true when the
// residual was already negligible (the search is done); conv tells whether
// the search converged; m receives the number of iterations made.
bool SearchRecord::NewtonSearch(SearchContext &c, int &m) {
  const int n = c.neq;
  int neq = n;
  conv = 0;
  int mm = 0;
  int jacCount = 0;
  if (goes == 1) MAXIT = std::max(5 * n, 20);
  Weights(n, c.rtol, c.atol, c.y, c.yp);
  ynorm = ddanrm(&neq, phi.data(), wt.data());
  double rate = 0.0, oldnrm = 0.0;
  SetFirstCallOfStep();
  int iters = 0;
  for (int k = 1;; ++k) {
    if (!(k <= MAXIT || (rate < 0.9 && k < 25 * MAXIT))) break;
    ++iters;
    ++mm;
    int flag = 1;
    evalfunc(c.system, c.t, c.y, c.yp, delta.data(), &flag);
    if (k == 1) ClearFirstCallOfStep();
    if (getredstep()) break;
    if (k == 1 && goes > 1) {
      if (ddanrmbis(&neq, delta.data(), wt.data()) <= 1e5 * c.uround * ynorm) {
        *c.status = 0;
        m = iters;
        return true;
      }
    }
    for (int i = 0; i < n; ++i)
      if (FIXED[i] && delta[i] != 0.0) FIXED[i] = 0;
    if (jcalc == -1) {
      int ier = 0;
      double uro = c.uround;
      double t = c.t;
      myjac(c.system, c.pd, &neq, &t, c.y, c.yp, delta.data(), &ier, wt.data(), &uro, &h,
            MODE.data(), factor.data());
      mm = 1;
      ++jacCount;
      if (ier != 0) break;
      jcalc = 0;
      SetDamping();
    }
    for (int i = 0; i < n; ++i)
      delta[i] = factor[i] != 0.0 ? (U(i, c.y, c.yp) - phi[i]) / factor[i] - delta[i] : 0.0;
    ddaslv(c.pd, &neq, delta.data(), c.iwork);
    if (ContainsBadNum(n, delta.data())) break;
    for (int i = 0; i < n; ++i)
      if (!FIXED[i]) U(i, c.y, c.yp) -= DAMP * delta[i];
    const double delnrm = ddanrm(&neq, delta.data(), wt.data()) / DAMP;
    if (delnrm <= 100.0 * c.uround * ynorm) {
      conv = 1;
      break;
    }
    if (mm == 1) {
      oldnrm = 1.5 * delnrm;
    } else {
      rate = std::pow(delnrm / oldnrm, 1.0 / (mm - 1));
      if (jacCount > 5 && rate > 0.99) break;
      if (rate > 0.9) {
        jcalc = -1;
      } else if (mm > 5 && rate > 0.8 &&
                 0.8 * std::log(100.0 * c.uround * ynorm / oldnrm) / std::log(rate) > n + mm) {
        jcalc = -1;
      }
      GatherU(n, c.y, c.yp, uvec.data());
      ynorm = ddanrm(&neq, uvec.data(), wt.data());
      if (rate < 1.0 && rate * delnrm <= 0.33 * (1.0 - rate)) {
        conv = 1;
        break;
      }
    }
  }
  m = iters;
  return false;
}

// Start of a search: a model of another size forgets everything learnt,
// the work vectors and iteration state are set up and, at the first call of
// the library, the options are captured.
void SearchRecord::Begin(SearchContext &c, int options, int minDisHan, int firstCall) {
  const int n = c.neq;
  const double t = c.t;
  if (!isstabrun_()) SetConsistSVrun();
  // A model of another size is a new model: everything learnt is forgotten.
  if (NEQ != 0 && NEQ != n) {
    ResetModuleState();
    Forget();
  }
  work.Ensure(n);
  std::fill(FIXED.begin(), FIXED.end(), 1);

  c.iwork[3] = 2;
  jcalc = -1;
  conv = 1;
  oldynorm = 0.0;
  x = xold = 0.0;
  h = 1e30;
  fact = 1.01;
  if (firstCall) first_call = 1;
  call_output = (first_call && !isconrun_()) ? 1 : 0;

  SetTimeAtLastStep(-2.0 * std::fabs(t) - 0.1);
  SetTimeAtThisStep(t);

  if (MODE.size() != static_cast<std::size_t>(n)) {
    MODE.assign(n, 0);
    factor.assign(n, 0.0);
    LOCKNONPROP = options & 1;
    DIAGNOSTICS = options & 2;
    CAUTIOUS = options & 4;
    NEQ = n;
    MINDISHAN = minDisHan;
    CAUTIOUSBIS = CAUTIOUS;
  }
}

// The residual at the start values: at the first call with zero
// derivatives; at a later one, when no variable changed, the derivatives of
// the states follow from the residual and the search is done (true).
bool SearchRecord::StartValues(SearchContext &c) {
  GlobalSystem *system = c.system;
  const int n = c.neq;
  const double t = c.t;
  double *y = c.y, *yp = c.yp;
  ClearStatesChanged();
  if (first_call) {
    std::fill(yp, yp + n, 0.0);
    int flag = 0;
    system->residualFunction(system, t, y, yp, delta.data(), &flag);
    return false;
  }
  CopyVars(system);
  for (int f : {1, 0, 1}) {
    int flag = f;
    system->residualFunction(system, t, y, yp, delta.data(), &flag);
  }
  if (AreVarsChanged(system)) return false;
  for (int i = 0; i < c.nstates; ++i) yp[i] += delta[i];
  FinishMyaini(system, t, y, yp, delta.data());
  *c.status = 0;
  return true;
}

// The first modes and pseudo-step, the derivatives they fix, the accepted
// unknowns and their weights.
void SearchRecord::ChooseFirstModes(SearchContext &c) {
  const int n = c.neq;
  double *y = c.y, *yp = c.yp;
  h = CAUTIOUSBIS ? 1.0 : -1.0;
  lastComputeMode = ComputeMode(c.system, c.pd, n, c.nstates, c.t, y, yp, delta.data(), phi.data(),
                                MODE.data(), factor.data(), c.isConstraint, &h, &jcalc);
  for (int i = 0; i < n; ++i)
    if (MODE[i] == 0) yp[i] = 0.0;
  if (jcalc == -1 || h <= 0.0) h = 1.0;

  DiffStatesFromResidual(c.nstates, yp);
  GatherU(n, y, yp, phi.data());
  Weights(n, c.rtol, c.atol, y, yp);
}

// A search that did not converge: back to the accepted unknowns with a
// smaller pseudo-step; given up after too many failures in a row.
Next SearchRecord::AfterFailedSearch(SearchContext &c, int &failures) {
  *c.failedSearches += 1;
  x = xold;
  jcalc = -1;
  consec_restarts = 0;
  if (steps_same_h > 0) {
    h /= (consec_easy > 3) ? 2.0 : 10.0;
    failures = 0;
  } else {
    ++failures;
    if (failures > 50) return Next::GiveUp;
    if (!CAUTIOUSBIS && failures == 5) CAUTIOUSBIS = 1;
    if (goes == 1 && h > 1.0) {
      h = 1.0;
      failures = 0;
    } else {
      h /= (failures == 1) ? 10.0 : 1000.0;
    }
  }
  steps_since_restart = diverge_count = consec_easy = steps_same_h = 0;
  ScatterU(c.neq, phi.data(), c.y, c.yp);
  Weights(c.neq, c.rtol, c.atol, c.y, c.yp);
  return Next::Continue;
}

// A converged search: progress rows, the discontinuity check, new modes
// early in a search, the divergence watch and the next pseudo-step.  Done
// when the pseudo-step has grown past any time scale.
Next SearchRecord::AfterConvergedSearch(SearchContext &c, int m, int &failures) {
  GlobalSystem *system = c.system;
  const int n = c.neq;
  int neq = n;
  const double t = c.t;
  double *y = c.y, *yp = c.yp;
  if (call_output && (goes - 1) % 100 == 0) {
    if (!isstabrun_()) {
      int flag = 1;
      system->resultsRowHook(system, t, y, yp, &flag);
    }
    PerfAnalyzer_SaveStateCount(system);
  }
  c.bdfSteps[0] += 1;
  ++steps_since_restart;
  ++steps_same_h;
  failures = 0;
  int r = 2;
  evalfunc(system, t, y, yp, delta.data(), &r);
  if (!(r == 0 || r == 1 || r == 2 || r == 5)) {
    AfterDiscontinuity(c, r);
    return Next::Continue;
  }
  consec_restarts = 0;
  GatherU(n, y, yp, phi.data());
  if (!CAUTIOUSBIS && goes < 10) {
    int flag = 0;
    system->residualFunction(system, t, y, yp, delta.data(), &flag);
    lastComputeMode = ComputeMode(system, c.pd, n, c.nstates, t, y, yp, delta.data(), ytest.data(),
                                  MODE.data(), factor.data(), c.isConstraint, &h, &jcalc);
  }
  if (goes > 1 && x > 1e30) {
    *c.status = 0;
    return Next::Done;
  }
  ynorm = ddanrm(&neq, phi.data(), wt.data());
  if (ynorm >= fact * oldynorm) {
    ++diverge_count;
    if (diverge_count == 10) jcalc = -1;
    if (diverge_count >= 200) return Next::GiveUp;
  } else {
    diverge_count = 0;
  }
  xold = x;
  oldynorm = ynorm;
  const bool grow = steps_same_h > 25 || (consec_easy > 10 && !(m > MAXIT / 4 && m > 4));
  if (grow) {
    h *= 10.0;
    diverge_count = consec_easy = steps_same_h = 0;
    if (h < 1e10) jcalc = -1;
  } else if (m > MAXIT / 2) {
    jcalc = -1;
    consec_easy = 0;
  } else {
    ++consec_easy;
  }
  return Next::Continue;
}

// A discontinuity met by a converged search: located, the search restarts
// from the accepted unknowns with zero state derivatives and new modes.
void SearchRecord::AfterDiscontinuity(SearchContext &c, int r) {
  GlobalSystem *system = c.system;
  const int n = c.neq;
  const double t = c.t;
  double *y = c.y, *yp = c.yp;
  *c.discontinuities += 1;
  consec_restarts = (steps_since_restart == 1) ? consec_restarts + 1 : 0;
  steps_since_restart = 0;
  LocateDiscontinuity(system, n, t, y, yp, phi.data(), delta.data(), &r);
  x = xold;
  jcalc = -1;
  steps_same_h = diverge_count = consec_easy = 0;
  for (int i = 0; i < c.nstates; ++i) yp[i] = 0.0;
  std::fill(FIXED.begin(), FIXED.end(), 1);
  int flag = 0;
  if (consec_restarts > 1) EnableForce();
  system->residualFunction(system, t, y, yp, delta.data(), &flag);
  if (consec_restarts > 1) DisableForce();
  DiffStatesFromResidual(c.nstates, yp);
  GatherU(n, y, yp, phi.data());
  Weights(n, c.rtol, c.atol, y, yp);
  lastComputeMode = ComputeMode(system, c.pd, n, c.nstates, t, y, yp, delta.data(), ytest.data(),
                                MODE.data(), factor.data(), c.isConstraint, &h, &jcalc);
}

// The pseudo-transient iteration: searches at growing pseudo-steps until
// one finds the residual negligible or the pseudo-step passes any time
// scale (true), or the search gives up or is interrupted (false).
bool SearchRecord::Iterate(SearchContext &c) {
  GlobalSystem *system = c.system;
  int failures = 0;
  diverge_count = consec_easy = consec_restarts = steps_same_h = steps_since_restart = 0;
  goes = 1;
  while (goes <= 10000 && !tvk::InterruptRequested(system)) {
    x = xold + h;
    if (!LOCKNONPROP && ZEROCOLUMN && goes > 1000 && steps_since_restart > 100 && h < 1e6) {
      tvkfprintf(stderr, "\n\tConvergence is very slow. The run will continue\n");
      tvkfprintf(stderr, "\twith non-propagating states locked.\n");
      LOCKNONPROP = 1;
      jcalc = -1;
    }
    int m = 0;
    if (NewtonSearch(c, m)) {
      *c.status = 0;
      c.bdfSteps[0] += 1;
      return true;
    }
    const Next next = conv ? AfterConvergedSearch(c, m, failures) : AfterFailedSearch(c, failures);
    if (next == Next::Done) return true;
    if (next == Next::GiveUp) return false;
    ++goes;
  }
  return false;
}

// End of a search: the failure or extreme values reported, the initial
// derivatives refined after the first consistent start.
void SearchRecord::Finish(SearchContext &c, bool done, const double *workTimeSpan) {
  const int n = c.neq;
  const double *y = c.y;
  const bool interrupted = tvk::InterruptRequested(c.system);
  if (!done && !interrupted) {
    tvkfprintf(stderr, "No good solution obtained for stabilizing/consistent");
    tvkfprintf(stderr, " starting values run.\n");
    *c.status = 1;
  } else if (done && !interrupted) {
    bool reported = false;
    for (int i = 0; i < n; ++i) {
      if (std::fabs(y[i]) > 1e10) {
        if (!reported) {
          reported = true;
          *c.status = 2;
          tvkfprintf(stderr, "\n\tExtreme value(s) detected in state variables vector.\n");
          tvkfprintf(stderr, "\tConfidence in the results is low.\n");
        }
        tvkfprintf(stderr, "The following state variable has reached: %e \n", y[i]);
        PrintStateTitle(stderr, i + 1);
      }
    }
    if (!isstabrun_() && first_call && lastComputeMode == 1) RefineDerivatives(c, workTimeSpan);
  }
  first_call = 0;
  FinishMyaini(c.system, c.t, c.y, c.yp, delta.data());
}

// Derivatives of the algebraic unknowns from a short implicit step of a
// thousandth of the run (the first consistent start of a model with
// implicit states).
void SearchRecord::RefineDerivatives(SearchContext &c, const double *workTimeSpan) {
  int neq = c.neq;
  const double span = workTimeSpan ? *workTimeSpan : 0.0;
  double hstep = 0.001 * span;
  const double hmin = 1e-10 * span;
  int idid = 1, nonneg = 0, flagOut = 0;
  double tt = c.t;
  if (hstep > 0.0) {
    ddaini(c.system, c.pd, &tt, c.y, c.yp, ytest.data(), yptest.data(), &neq, &hstep, wt.data(),
           &idid, delta.data(), c.rwork, c.iwork, &hmin, c.uroundp, &nonneg, &flagOut, c.rtol,
           c.atol);
    if (idid >= 0)
      for (int i = c.nstates; i < c.neq; ++i)
        if (MODE[i] == 1 || MODE[i] == 2) c.yp[i] = yptest[i];
  }
}

// An empty neq x neq matrix of the given storage, as a new one is: the kept
// one when it has that size and storage, else a new one kept in its place.
SparseMatrix *EmptyModeMatrix(SearchRecord::KeptMatrix &kept, int neq, int sparse) {
  SparseMatrix *m = kept.get();
  if (!m || m->ncols != neq || m->nrows != neq || m->sparse != (sparse ? 1 : 0)) {
    kept.reset(GetSparseMatrixPtr(neq, neq, sparse));
    return kept.get();
  }
  ResetSparseMatrix(m);
  std::fill(m->perm, m->perm + neq, 0);
  if (m->sparse) std::fill(m->diag, m->diag + neq, 0);
  return m;
}

}  // namespace

namespace tvk::dae {
void ResetConsistentStartState() { searchRecord.Forget(); }
}  // namespace tvk::dae

extern "C" {

void FinishMyaini(GlobalSystem *system, double t, double *y, double *yp, double *del) {
  ClearStabilizingRun();
  ClearConsistSVrun();
  if (!tvk::InterruptRequested(system)) {
    int flag = 0;
    system->residualFunction(system, t, y, yp, del, &flag);
  }
}

void myaini(GlobalSystem *system, SparseMatrix *pd, const int *nstatesp, const double *tp,
            double *y, double *yp, const int *neqp, double *rwork, int *iwork,
            const double *uroundp, const double *rtol, const double *atol,
            const double *workTimeSpan, int64_t *bdfSteps, const int *isConstraint,
            int *failedSearches, int64_t *discontinuities, int options, int *status, int minDisHan,
            int firstCall) {
  SearchRecord &r = searchRecord;
  SearchContext c{system,          pd,        *tp,          y,        yp,
                  *neqp,           iwork,     *uroundp,     rtol,     atol,
                  status,          *nstatesp, isConstraint, bdfSteps, failedSearches,
                  discontinuities, rwork,     uroundp};
  r.Begin(c, options, minDisHan, firstCall);
  if (r.StartValues(c)) return;
  r.ChooseFirstModes(c);
  const bool done = r.Iterate(c);
  r.Finish(c, done, workTimeSpan);
}

int ComputeMode(GlobalSystem *system, SparseMatrix *pd, int neq, int nstates, double t, double *y,
                double *yp, double *del, double *scratch, int *mode, double *fac,
                const int *isConstraint, double *hp, int *jcalcp) {
  (void)del;
  int flag = 1;
  system->residualFunction(system, t, y, yp, scratch, &flag);
  const bool stab = isstabrun_() != 0;
  int &initialize = searchRecord.initialize;
  int &there_are_imp_states = searchRecord.there_are_imp_states;
  if (initialize) {
    initialize = 0;
    for (int i = 0; i < nstates && i < neq; ++i) mode[i] = stab ? (IsStateLocked(i) ? 2 : 0) : 2;
    for (int i = nstates; i < neq; ++i) {
      if (isConstraint && isConstraint[i]) {
        mode[i] = 1;
      } else {
        mode[i] = stab ? 0 : 2;
        there_are_imp_states = 1;
      }
    }
  } else if (!stab) {
    for (int i = 0; i < neq; ++i)
      if (mode[i] != 1) mode[i] = 2;
  }
  if (*hp < 0.0) *hp = 1e30;
  SparseMatrix *E = EmptyModeMatrix(searchRecord.modeE, neq, pd->sparse);
  SparseMatrix *A = EmptyModeMatrix(searchRecord.modeA, neq, pd->sparse);
  int best = 0;
  for (int pass = 0; pass < 20; ++pass) {
    ResetSparseMatrix(pd);
    if (pass == 0) {
      if (NewDDoLinearAnalysis(system, neq, t, y, yp, mode, *hp, pd, fac, E, A) != 0) {
        *jcalcp = -1;
        *hp = 1.0;
        return there_are_imp_states;
      }
      UpJacCount(system);
    } else {
      AssembleStabilizingMatrix(neq, mode, *hp, fac, pd, E, A);
    }
    const int r = MyGetRank(pd);
    if (r > best) {
      best = r;
      if (best == neq) break;
    } else if (r < best) {
      best = r;
      break;
    } else if (best == neq) {
      break;
    }
    if (*hp == 1e30 && best < neq && DIAGNOSTICS)
      AnalyzeJac(neq, best, t, y, yp, mode, *hp, fac, pd, E, A);
    *hp /= 1000.0;
  }
  if (best == neq) {
    AssembleStabilizingMatrix(neq, mode, *hp, fac, pd, E, A);
    int info = 0;
    if (pd->sparse)
      SparseLUCond(pd, &RCOND, scratch, &info);
    else
      dgeco(pd->dense, neq, pd->perm, &RCOND, scratch, &info);
    if (info == 0) {
      *jcalcp = 0;
      SetDamping();
    } else {
      *jcalcp = -1;
    }
  } else {
    *jcalcp = -1;
  }
  return there_are_imp_states;
}

void DoColumnOps(int n, double *a, int j, double *max, int *perm) {
  std::vector<double> &columnBuffer = searchRecord.columnBuffer;
  if (columnBuffer.size() < static_cast<std::size_t>(n)) columnBuffer.resize(n);
  *max = 0.0;
  int br = -1, bc = -1;
  for (int c = j + 1; c < n; ++c)
    for (int r = j; r < n; ++r) {
      const double v = std::fabs(a[static_cast<std::size_t>(c) * n + r]);
      if (v > *max) {
        *max = v;
        br = r;
        bc = c;
      }
    }
  if (!(*max > 0.0)) return;
  if (br != j)
    for (int c = j + 1; c < n; ++c)
      std::swap(a[static_cast<std::size_t>(c) * n + br], a[static_cast<std::size_t>(c) * n + j]);
  double *cj = a + static_cast<std::size_t>(j) * n;
  double *cb = a + static_cast<std::size_t>(bc) * n;
  for (int r = j; r < n; ++r) columnBuffer[r] = cj[r];
  for (int r = j; r < n; ++r) cj[r] = cb[r];
  for (int r = j; r < n; ++r) cb[r] = columnBuffer[r];
  std::swap(perm[j], perm[bc]);
}

int MyGetRank(SparseMatrix *m) {
  if (m->sparse) return SparseGetRank(m);
  const int n = m->ncols;
  double *a = m->dense;
  for (int i = 0; i < n; ++i) m->perm[i] = i;
  auto at = [&](int r, int c) -> double & { return a[static_cast<std::size_t>(c) * n + r]; };
  for (int j = 0; j < n; ++j) {
    int p = j;
    double best = std::fabs(at(j, j));
    for (int r = j + 1; r < n; ++r)
      if (std::fabs(at(r, j)) > best) {
        best = std::fabs(at(r, j));
        p = r;
      }
    if (best == 0.0) {
      double mx = 0.0;
      DoColumnOps(n, a, j, &mx, m->perm);
      if (!(mx > 0.0)) return j;
    } else if (p != j) {
      for (int c = j; c < n; ++c) std::swap(at(p, c), at(j, c));
    }
    const double piv = at(j, j);
    for (int r = j + 1; r < n; ++r) {
      const double f = at(r, j) / piv;
      if (f == 0.0) continue;
      for (int c = j; c < n; ++c) at(r, c) -= f * at(j, c);
    }
  }
  return n;
}

void AnalyzeJac(int neq, int rank, double t, double *y, double *yp, int *mode, double hh,
                double *fac, SparseMatrix *matrix, SparseMatrix *E, SparseMatrix *A) {
  (void)t;
  (void)y;
  (void)yp;
  tvkfprintf(stderr, "\n\nLinearization indicates that the system with\n");
  tvkfprintf(stderr, "current locked variables and starting values\n");
  tvkfprintf(stderr, "may not be solvable.\n");
  tvkfprintf(stderr, "\nThere are %d states. Rank of Jacobian is %d.\n", neq, rank);
  tvkfprintf(stderr, "Cannot solve due to the following state variable(s):\n");
  std::vector<int> perm(matrix->perm, matrix->perm + neq);
  for (int k = neq - 1; k >= rank; --k) PrintStateTitle(stderr, perm[k] + 1);
  bool helped = false;
  int tried2 = 0, tried0 = 0;
  auto trial = [&](int from, int to, const char *increases, const char *solves, int &tried) {
    for (int i = 0; i < neq; ++i) {
      if (mode[i] != from) continue;
      ++tried;
      mode[i] = to;
      AssembleStabilizingMatrix(neq, mode, hh, fac, matrix, E, A);
      const int r = MyGetRank(matrix);
      if (r > rank) {
        helped = true;
        tvkfprintf(stderr, increases, r);
        PrintStateTitle(stderr, i + 1);
        if (r == neq) tvkfprintf(stderr, "%s", solves);
      }
      mode[i] = from;
    }
  };
  trial(2, 0, "Unlocking the following state increases the rank of Jacobian: new rank is %d\n",
        "Unlocking the previous state solves the Jacobian ranking problem\n", tried2);
  trial(0, 2, "Locking the following state increases the rank of Jacobian: new rank is %d\n",
        "Locking the previous state solves the Jacobian ranking problem\n", tried0);
  if (!helped) {
    tvkfprintf(stderr, "   Changing the locked/unlocked status of a single\n");
    tvkfprintf(stderr, "   state does not help.\n");
    if (tried2 > 1) tvkfprintf(stderr, "   Try unlocking two or more locked states.\n\n");
    if (tried0 > 1) tvkfprintf(stderr, "   Try locking two or more unlocked states.\n\n");
  }
  tvkfprintf(stderr, "Will try to do run anyway!\n");
  // Leave the matrix as the rank search expects it: assembled for the modes.
  AssembleStabilizingMatrix(neq, mode, hh, fac, matrix, E, A);
  MyGetRank(matrix);
}

void ddaini(GlobalSystem *system, SparseMatrix *pd, const double *t, const double *y,
            const double *yp, double *yt, double *ypt, const int *neqp, double *hp, double *w,
            int *idid, double *del, double *rwork, int *iwork, const double *hmin,
            const double *uround, const int *nonneg, int *flagOut, const double *rtol,
            const double *atol) {
  (void)rwork;
  (void)flagOut;
  const int n = *neqp;
  int neq = n;
  constexpr int maxit = 100, mjac = 5;
  constexpr double damp = 0.75;
  std::vector<double> &ddainiWork = searchRecord.ddainiWork;
  if (ddainiWork.size() < static_cast<std::size_t>(n)) ddainiWork.resize(n);
  *idid = 1;
  int nsf = 0;
  std::copy(y, y + n, yt);
  std::copy(yp, yp + n, ypt);
  for (;;) {
    double cj = 1.0 / *hp;
    double xnew = *t + *hp;
    int jc = -1;
    int m = 0;
    bool ok = true, singular = false;
    double delnrm = 1e60;
    for (int i = 0; i < n; ++i) yt[i] += *hp * ypt[i];
    for (;;) {
      int flag = 1;
      system->residualFunction(system, xnew, yt, ypt, del, &flag);
      if (getredstep()) {
        ok = false;
        break;
      }
      for (int i = 0; i < n; ++i) w[i] = rtol[i] * std::fabs(yt[i]) + atol[i];
      if (jc == -1) {
        iwork[12] += 1;
        jc = 0;
        int ier = 0;
        double uro = *uround;
        double hh = *hp;
        iwork[3] = 2;
        ddajac(system, pd, &neq, &xnew, yt, ypt, del, &cj, &hh, &ier, w, ddainiWork.data(), nullptr,
               iwork, &uro, nullptr);
        if (ier != 0) {
          ok = false;
          singular = true;
          break;
        }
        nsf = 0;
      }
      for (int i = 0; i < n; ++i) del[i] *= damp;
      ddaslv(pd, &neq, del, iwork);
      if (ContainsBadNum(n, del) || BadNum(cj)) {
        ok = false;
        break;
      }
      for (int i = 0; i < n; ++i) {
        yt[i] -= del[i];
        ypt[i] -= cj * del[i];
      }
      const double oldnrm = delnrm;
      const double yn = ddanrm(&neq, yt, w);
      delnrm = ddanrm(&neq, del, w);
      if (delnrm > 100.0 * *uround * yn || delnrm < oldnrm) {
        ++m;
        if (m >= maxit) {
          ok = false;
          break;
        }
        if (m % mjac == 0) jc = -1;
        continue;
      }
      break;
    }
    if (ok && *nonneg) {
      for (int i = 0; i < n; ++i) del[i] = std::min(yt[i], 0.0);
      if (ddanrm(&neq, del, w) <= 0.33) {
        for (int i = 0; i < n; ++i) {
          yt[i] -= del[i];
          ypt[i] -= cj * del[i];
        }
      } else {
        ok = false;
      }
    }
    if (ok) return;
    std::copy(y, y + n, yt);
    std::copy(yp, yp + n, ypt);
    if (singular) {
      ++nsf;
      *hp *= 0.5;
      if (nsf <= 2 && std::fabs(*hp) >= *hmin) continue;
    }
    *idid = -12;
    return;
  }
}
}
