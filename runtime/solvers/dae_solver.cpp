// BDF solver for implicit models: main routine and one step (the events
// inside a step, samples and discontinuity landing, are in dae_events.cpp).
// The step follows the published fixed-leading-coefficient DASSL algorithm
// with this system's changes: convergence norms use their own weights, error
// norms cover the differential states only, a converged step is always
// accepted, unknowns whose residual stays exactly zero are not corrected,
// and every accepted step is checked for discontinuities, which are located
// and landed on.
//
// Map: SolverRecord (state between calls) and ResetSolverState; helpers
// (ConvergenceWeights, Interp, GuardRestarts); one step, ddastp, over a Step
// view: StartFirstStep, SetCoefficients, Predict, NewIterationMatrix,
// CorrectorIterations, PassesSolutionChecks, SolveCorrector, EstimateError,
// ChooseOrderAndStep, UpdateDifferences, CountStep, CheckDiscontinuity,
// CompleteStep, FailedStep; messages (IllegalInput, ErrorReport); the main
// routine, ddassl, over a Call view: CheckCall, SetUpFirstCall,
// CheckTolerances, Start, Resume, TakeStep, ReportFailure, LandedBeforeTout,
// IntermediateOutput, StopTests, StepLoop.
#include "runtime/solvers/dae_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/solvers/dae_common.h"
#include "runtime/solvers/dae_events.h"
#include "runtime/solvers/dae_matrix.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/la_files.h"
#include "runtime/solvers/progress_guard.h"

using namespace tvk::dae;

namespace {
constexpr int MAXIT = 4;
constexpr double XRATE = 0.25;
constexpr long MAXSTEPS = 500000;

// The solver's state between calls.  The coefficients, order and counters
// of the method live in the caller's rwork and iwork.
struct SolverRecord {
  // Work vectors, sized by neq: weights of the error and of the
  // convergence norms, the differences (six columns), residuals and
  // corrections, and the unknowns not corrected yet.
  std::vector<double> wt, wt2, phi, delta, evec;
  std::vector<int> fixedFlags;
  WorkVectors work{{{&wt, 1}, {&wt2, 1}, {&phi, 6}, {&delta, 1}, {&evec, 1}}, &fixedFlags};

  // Restart guard: steps since the last restart, restarts in a row.
  int steps_since_start = 0;
  int consec_restarts = 0;
  double tn = 0.0, h = 0.0, hmin = 0.0, tstop = 0.0, tdisc = 1e30, uround = 0.0;
  // The last time before the pending discontinuity (tdisc is the first after).
  double tdiscBefore = 0.0;
  // The last time at which the model was checked free of a discontinuity:
  // a start or restart (branches chosen there) or a clean detection.
  double cleared = 0.0;

  // A new run: the work vectors are kept and refilled as at their set-up
  // (the differences of the last run, and its unknowns held fixed, are no
  // more), the restart guard and the pending discontinuity are forgotten.
  void StartRun() {
    work.Refill();
    steps_since_start = 0;
    consec_restarts = 0;
    tdisc = 1e30;
  }
  // Work vectors, restart guard and pending discontinuity are forgotten.
  void Reset() {
    StartRun();
    work.Release();
  }
};
SolverRecord solverRecord;

inline double *Col(SolverRecord &m, int j, int n) {
  return m.phi.data() + static_cast<std::size_t>(j - 1) * n;
}

void ConvergenceWeights(SolverRecord &m, int n, const double *rtol, const double *atol,
                        const double *y) {
  for (int i = 0; i < n; ++i)
    m.wt2[i] = (atol[i] > 1e-5 || rtol[i] > 1e-5) ? 1e-5 * (std::fabs(y[i]) + 1.0) : m.wt[i];
}

void Interp(SolverRecord &m, double x, double s, double *y, double *yp, int n, int kold,
            const double *psi) {
  ddatrp(&x, &s, y, yp, &n, &kold, m.phi.data(), psi);
}

// Restart guard, called for a discontinuity found at the end of a step: one
// found again at the first check after the last restart counts a restart in
// a row; the second in a row forces the submodels' switches and the allowed
// number ends the run.  Any other discontinuity releases the force and
// clears the count.
void GuardRestarts(int &stepsSinceStart, int &consecRestarts) {
  if (stepsSinceStart == 2) {
    ++consecRestarts;
    if (consecRestarts == 2) {
      EnableForce();
    } else if (consecRestarts == getAllowedConsRestarts()) {
      tvk::solvers::StopAfterRestarts(consecRestarts);
    }
  } else {
    tvk::solvers::ClearRestarts(consecRestarts);
  }
  stepsSinceStart = 0;
}

struct StepArgs {
  GlobalSystem *system;
  SparseMatrix *pd;
  double *y, *yp;
  int n;
  int *info;
  int *iwork;
  double *rwork;
  const int *isc;
  double *tDiscOut, *yDisc, *ypDisc, *tout;
  double *minStep, *maxStep;
  int64_t *bdfSteps;
};

// Error estimates of a converged step at orders k and k - 1, and the order
// they suggest.
struct ErrorEstimate {
  double est;
  int knew;
  double erkm1, terk, terkm1;
};

// One step's view of the record and of the method's coefficients, order and
// counters in rwork and iwork; its functions are the phases of a step.
struct Step {
  Step(SolverRecord &record, StepArgs &args)
      : m(record),
        a(args),
        system(args.system),
        n(args.n),
        neq(args.n),
        y(args.y),
        yp(args.yp),
        iw(args.iwork),
        cj(args.rwork[4]),
        cjold(args.rwork[5]),
        hold(args.rwork[6]),
        s(args.rwork[7]),
        alpha(args.rwork + 10),
        beta(args.rwork + 16),
        gamma(args.rwork + 22),
        psi(args.rwork + 28),
        sigma(args.rwork + 34),
        jcalc(args.iwork[4]),
        iphase(args.iwork[5]),
        k(args.iwork[6]),
        kold(args.iwork[7]),
        ns(args.iwork[8]),
        nst(args.iwork[10]),
        nre(args.iwork[11]),
        nje(args.iwork[12]),
        nctf(args.iwork[14]),
        maxord(args.iwork[2]),
        x(record.tn),
        h(record.h),
        phi(record.phi),
        delta(record.delta),
        evec(record.evec),
        wt(record.wt),
        wt2(record.wt2),
        fixedFlags(record.fixedFlags) {}

  SolverRecord &m;
  StepArgs &a;
  GlobalSystem *system;
  const int n;
  int neq;
  double *y, *yp;
  int *iw;
  double &cj, &cjold, &hold, &s;
  double *alpha, *beta, *gamma, *psi, *sigma;
  int &jcalc, &iphase, &k, &kold, &ns;
  int &nst, &nre, &nje, &nctf;
  const int maxord;
  double &x, &h;
  std::vector<double> &phi, &delta, &evec, &wt, &wt2;
  std::vector<int> &fixedFlags;

  // The attempt in hand: start time, order plus one and two, columns
  // already scaled plus one, singular iteration matrices in a row.
  double xold = 0.0;
  int kp1 = 0, kp2 = 0, nsp1 = 0;
  int nsf = 0;
  bool singular = false;

  double *Col(int j) { return ::Col(m, j, n); }

  // First step of a start or restart: order one, no history.
  void StartFirstStep() {
    iw[13] = 0;
    nctf = 0;
    k = 1;
    kold = 0;
    hold = 0.0;
    a.info[0] = 1;
    psi[0] = h;
    cjold = 1.0 / h;
    cj = cjold;
    s = 100.0;
    jcalc = -1;
    iphase = 0;
    ns = 0;
  }

  // Coefficients of the fixed-leading-coefficient form for step h at order
  // k, the leading coefficient cj and the scaled differences; x moves to the
  // end of the step.
  void SetCoefficients() {
    kp1 = k + 1;
    kp2 = k + 2;
    xold = x;
    if (h != hold || k != kold) ns = 0;
    ns = std::min(ns + 1, kold + 2);
    nsp1 = ns + 1;
    if (kp1 >= ns) {
      beta[0] = 1.0;
      alpha[0] = 1.0;
      double temp1 = h;
      gamma[0] = 0.0;
      sigma[0] = 1.0;
      for (int i = 2; i <= kp1; ++i) {
        const double temp2 = psi[i - 2];
        psi[i - 2] = temp1;
        beta[i - 1] = beta[i - 2] * psi[i - 2] / temp2;
        temp1 = temp2 + h;
        alpha[i - 1] = h / temp1;
        sigma[i - 1] = (i - 1) * sigma[i - 2] * alpha[i - 1];
        gamma[i - 1] = gamma[i - 2] + alpha[i - 2] / h;
      }
      psi[kp1 - 1] = temp1;
    }
    // Every converged step is accepted (no error test), so the error
    // constant that would scale the error norm for such a test is not formed.
    double alphas = 0.0;
    for (int i = 1; i <= k; ++i) alphas -= 1.0 / i;
    const double cjlast = cj;
    cj = -alphas / h;
    {
      const double t1 = (1.0 - XRATE) / (1.0 + XRATE);
      const double t2 = 1.0 / t1;
      if (cj / cjold < t1 || cj / cjold > t2) jcalc = -1;
      if (cj != cjlast) s = 100.0;
    }
    if (kp1 >= nsp1)
      for (int j = nsp1; j <= kp1; ++j) {
        double *c = Col(j);
        for (int i = 0; i < n; ++i) c[i] *= beta[j - 1];
      }
    x = x + h;
  }

  // Predicted values and derivatives at x; returns the norm of the
  // prediction.
  double Predict() {
    for (int i = 0; i < n; ++i) {
      y[i] = phi[i];
      yp[i] = 0.0;
    }
    for (int j = 2; j <= kp1; ++j) {
      const double *c = Col(j);
      for (int i = 0; i < n; ++i) {
        y[i] += c[i];
        yp[i] += gamma[j - 1] * c[i];
      }
    }
    return ddanrm(&neq, y, wt2.data());
  }

  // A new iteration matrix at the prediction; false when it is singular.
  bool NewIterationMatrix() {
    ++nje;
    jcalc = 0;
    int ier = 0;
    double uro = m.uround;
    ddajac(system, a.pd, &neq, &x, y, yp, delta.data(), &cj, &h, &ier, wt.data(), evec.data(),
           nullptr, iw, &uro, nullptr);
    std::fill(evec.begin(), evec.end(), 0.0);
    cjold = cj;
    s = 100.0;
    if (ier != 0) return false;
    nsf = 0;
    if (ALA_IsActive() && (ALA_IsFullAnalysisMode() || ALA_IsJacTriggerALinearization(x)))
      ALA_TriggerALinearAnalysis(1, system, n, x, y, yp);
    return true;
  }

  // Corrector iterations from the residual at the prediction; true when
  // they converged.
  bool CorrectorIterations(double pnorm) {
    const double uround = m.uround;
    int iteration = 0;
    double oldnrm = 0.0;
    for (;;) {
      for (int i = 0; i < n; ++i)
        if (fixedFlags[i] && delta[i] != 0.0) fixedFlags[i] = 0;
      const double temp = 2.0 / (1.0 + cj / cjold);
      for (int i = 0; i < n; ++i) delta[i] *= temp;
      ddaslv(a.pd, &neq, delta.data(), iw);
      if (ContainsBadNum(n, delta.data()) || BadNum(cj)) return false;
      for (int i = 0; i < n; ++i) {
        if (fixedFlags[i]) delta[i] = 0.0;
        y[i] -= delta[i];
        evec[i] -= delta[i];
        yp[i] -= cj * delta[i];
      }
      const double delnrm = ddanrm(&neq, delta.data(), wt2.data());
      if (delnrm <= 100.0 * uround * pnorm) return true;
      if (iteration == 0) {
        oldnrm = delnrm;
      } else {
        const double rate = std::pow(delnrm / oldnrm, 1.0 / iteration);
        if (rate > 0.9) return false;
        s = rate / (1.0 - rate);
      }
      if (s * delnrm <= 0.33) return true;
      ++iteration;
      if (iteration >= MAXIT) return false;
      ++nre;
      int flag = 1;
      SetTimeAtThisStep(x);
      evalfunc(system, x, y, yp, delta.data(), &flag);
    }
  }

  // A converged solution is refused when a submodel asked for a smaller
  // step, or, with non-negative solutions requested, when its negative part
  // is too large (otherwise that part is taken off).
  bool PassesSolutionChecks() {
    if (getredstep()) return false;
    if (a.info[9]) {
      for (int i = 0; i < n; ++i) delta[i] = std::min(y[i], 0.0);
      if (ddanrm(&neq, delta.data(), wt2.data()) > 0.33) return false;
      for (int i = 0; i < n; ++i) evec[i] -= delta[i];
    }
    return true;
  }

  // Prediction and corrector, again with a new iteration matrix when an old
  // one did not converge; true when converged, singular set when the
  // matrix was singular.
  bool SolveCorrector() {
    singular = false;
    for (;;) {
      const double pnorm = Predict();
      std::fill(evec.begin(), evec.end(), 0.0);
      ++nre;
      int flag = 1;
      SetTimeAtThisStep(x);
      SetFirstCallOfStep();
      evalfunc(system, x, y, yp, delta.data(), &flag);
      ClearFirstCallOfStep();
      if (jcalc == -1 && !NewIterationMatrix()) {
        singular = true;
        return false;
      }
      if (CorrectorIterations(pnorm) && PassesSolutionChecks()) return true;
      if (jcalc != 0) {
        jcalc = -1;
        continue;
      }
      return false;
    }
  }

  // Error estimates at orders k and k - 1 over the differential states, and
  // the lower order when its estimate is no larger.
  ErrorEstimate EstimateError() {
    const double enorm = ddanrm2(&neq, evec.data(), wt.data(), a.isc);
    const double erk = sigma[k] * enorm;
    ErrorEstimate e{erk, k, 0.0, (k + 1) * erk, 0.0};
    if (k > 1) {
      const double *ck1 = Col(kp1);
      for (int i = 0; i < n; ++i) delta[i] = ck1[i] + evec[i];
      e.erkm1 = sigma[k - 1] * ddanrm2(&neq, delta.data(), wt.data(), a.isc);
      e.terkm1 = k * e.erkm1;
      if (k == 2) {
        if (e.terkm1 <= 0.5 * e.terk) {
          e.knew = k - 1;
          e.est = e.erkm1;
        }
      } else {
        const double *ckk = Col(k);
        for (int i = 0; i < n; ++i) delta[i] += ckk[i];
        const double erkm2 = sigma[k - 2] * ddanrm2(&neq, delta.data(), wt.data(), a.isc);
        const double terkm2 = (k - 1) * erkm2;
        if (std::max(e.terkm1, terkm2) <= e.terk) {
          e.knew = k - 1;
          e.est = e.erkm1;
        }
      }
    }
    return e;
  }

  // Order and step size of the next step: doubled while the start phase
  // raises the order, then chosen from the estimates at orders k - 1, k
  // and k + 1.
  void ChooseOrderAndStep(ErrorEstimate e, int kdiff) {
    double est = e.est;
    if (e.knew == k - 1 || k == maxord) iphase = 1;
    if (iphase == 0) {
      k = kp1;
      h = 2.0 * h;
      return;
    }
    if (e.knew == k - 1) {
      k = k - 1;
      est = e.erkm1;
    } else if (k < maxord && kp1 < ns && kdiff != 1) {
      const double *c2 = Col(kp2);
      for (int i = 0; i < n; ++i) delta[i] = evec[i] - c2[i];
      const double erkp1 = ddanrm2(&neq, delta.data(), wt.data(), a.isc) / (k + 2);
      const double terkp1 = (k + 2) * erkp1;
      if (k == 1) {
        if (terkp1 < 0.5 * e.terk) {
          k = 2;
          est = erkp1;
        }
      } else if (e.terkm1 <= std::min(e.terk, terkp1)) {
        k = k - 1;
        est = e.erkm1;
      } else if (terkp1 < e.terk && k < maxord) {
        k = k + 1;
        est = erkp1;
      }
    }
    const double r = std::pow(2.0 * est + 0.0001, -1.0 / (k + 1));
    if (r >= 2.0)
      h = 2.0 * h;
    else if (r <= 1.0)
      h = h * std::max(0.5, std::min(0.9, r));
  }

  // The differences for the next step.
  void UpdateDifferences() {
    if (kold != maxord) std::copy(evec.begin(), evec.end(), Col(kold + 2));
    {
      double *c = Col(kold + 1);
      for (int i = 0; i < n; ++i) c[i] += evec[i];
    }
    for (int j = kold; j >= 1; --j) {
      double *c = Col(j);
      const double *c1 = Col(j + 1);
      for (int i = 0; i < n; ++i) c[i] += c1[i];
    }
  }

  // Run statistics of the accepted step.
  void CountStep() {
    a.bdfSteps[kold - 1] += 1;
    int64_t total = 0;
    for (int i = 0; i < 5; ++i) total += a.bdfSteps[i];
    if ((total - 1) % 1000 == 0) PerfAnalyzer_SaveStateCount(system);
    if (total % 1000 == 0) PerfAnalyzer_SaveDiscontinuities(system);
    if (hold < *a.minStep) *a.minStep = hold;
    if (hold > *a.maxStep) *a.maxStep = hold;
    SetStep(system, hold);
  }

  // Discontinuity check at the end of the accepted step: samples and
  // analyses of a clean step are taken (returns 1), a discontinuity is
  // landed on (returns 4).
  int CheckDiscontinuity() {
    ++m.steps_since_start;
    int r = 1;
    if (m.steps_since_start > 1) {
      r = 2;
      evalfunc(system, x, y, yp, delta.data(), &r);
      if (r == 3 || r == 4) GuardRestarts(m.steps_since_start, m.consec_restarts);
    }
    if (r <= 2) {
      // The first step after a start is not checked.
      if (m.steps_since_start > 1) m.cleared = x;
      AfterStep(system, xold, x, n, kold, phi.data(), psi, delta.data(), a.yDisc, a.ypDisc, a.tout,
                m.cleared);
      return 1;
    }
    Land(system, r, xold, x, y, yp, n, kold, phi.data(), psi, delta.data(), a.tDiscOut, a.yDisc,
         a.ypDisc, a.tout, m.tdiscBefore, m.tdisc, m.cleared);
    return 4;
  }

  // A converged step is accepted: error estimate, order and step size of
  // the next step, differences, statistics and the discontinuity check.
  // Returns idid.
  int CompleteStep() {
    jcalc = 1;
    const ErrorEstimate e = EstimateError();
    // The scaled error ck * enorm of the published error test is not used:
    // every converged step is accepted.

    int controlling = 1;
    findbiggest(&neq, delta.data(), wt.data(), &controlling);
    upcount(system, controlling);

    ++nst;
    const int kdiff = k - kold;
    kold = k;
    hold = h;
    ChooseOrderAndStep(e, kdiff);
    UpdateDifferences();
    CountStep();
    return CheckDiscontinuity();
  }

  // Failed attempt: time and differences restored, the step reduced.  True
  // when the step returns (idid set, -7 or -8 on failure); false to try
  // again after a singular matrix.
  bool FailedStep(int &idid) {
    iphase = 1;
    if (ALA_IsActive()) ALA_ClearJob_After_Time(xold);
    x = xold;
    if (kp1 >= nsp1)
      for (int j = nsp1; j <= kp1; ++j) {
        double *c = Col(j);
        const double f = 1.0 / beta[j - 1];
        for (int i = 0; i < n; ++i) c[i] *= f;
      }
    for (int i = 2; i <= kp1; ++i) psi[i - 2] = psi[i - 1] - h;
    ++nctf;
    if (!singular) {
      h = h / 10.0;
      if (h <= 0.0) idid = -7;
      Interp(m, x, x, y, yp, n, k, psi);
      return true;
    }
    ++nsf;
    h = h / 4.0;
    if (nsf > 2 || std::fabs(h) < m.hmin) {
      idid = -8;
      Interp(m, x, x, y, yp, n, k, psi);
      return true;
    }
    return false;
  }
};

// One step from tn with step size h; on return idid is 1 (step taken),
// 4 (discontinuity landed), -7 or -8 (failure).  A non-singular convergence
// failure returns with idid 1, tn unchanged and h divided by ten.
void ddastp(SolverRecord &m, StepArgs &a, int &idid) {
  Step st(m, a);
  idid = 1;
  st.xold = st.x;
  SetTimeAtLastStep(st.x);
  if (a.info[0] == 0) {
    st.StartFirstStep();
    m.cleared = st.x;
  }
  for (;;) {  // coefficients, predictor, corrector; repeated after a singular matrix
    st.SetCoefficients();
    if (st.SolveCorrector()) {
      idid = st.CompleteStep();
      return;
    }
    if (st.FailedStep(idid)) return;
  }
}

bool IllegalInput(int *info, int *idid, const char *msg) {
  tvkfprintf(stderr, "%s", msg);
  *idid = -33;
  info[0] = -1;
  return true;
}

void ErrorReport(SolverRecord &m, int idid) {
  const double tn = m.tn, h = m.h;
  tvkfprintf(stderr, "\n\nError detected in DASSL\n\n");
  // A residual that is not a number names the unknown at fault.
  if (idid == -3 || idid == -7 || idid == -8 || idid == -11)
    tvk::solvers::ReportNonFinite("residual", m.delta.data(), int(m.delta.size()), tn);
  switch (idid) {
    case -1:
      break;  // printed by the caller, which knows tout
    case -2:
      tvkfprintf(stderr, "Too much accuracy requested for precision of machine.\n\n");
      tvkfprintf(stderr, "Try again with a increased tolerance.\n\n");
      break;
    case -3:
      tvkfprintf(stderr, "At t=%g an invalid number has been generated.\n", tn);
      tvkfprintf(stderr,
                 "This is usually the result of an invalid operation like a division by zero.\n\n");
      break;
    case -7:
      if (getredstep() == 0) {
        tvkfprintf(
            stderr,
            "At t=%g and step size h=%g the corrector has failed to converge repeatedly.\n\n", tn,
            h);
      } else {
        tvk::solvers::ReportPanicStepReductions(tn, h);
      }
      break;
    case -8:
      tvkfprintf(stderr, "At t=%g and step size h=%g the Jacobian matrix is repeatedly singular\n",
                 tn, h);
      tvkfprintf(stderr, "This means the equations being solved are badly conditioned.\n");
      tvkfprintf(stderr, "A system of differential algebraic equations is being solved\n");
      tvkfprintf(stderr, "and such systems do not always have a solution.\n");
      tvkfprintf(stderr, "Check the parameters of the submodels.\n");
      tvkfprintf(stderr, "If you have just added a new submodel, check the code.\n\n");
      break;
    case -11:
      tvkfprintf(stderr, "At t=%g and step size h=%g the step is\n", tn, h);
      tvkfprintf(stderr, " unacceptably small.\n\n");
      break;
    default:
      tvkfprintf(stderr, "\n\nIllegal value of itemp=%d\n\n", -idid);
      TvkExit(1);
  }
}

// One call's view of the main routine's arguments; its functions are the
// phases of a call.
struct Call {
  SolverRecord &m;
  GlobalSystem *system;
  int *neq;
  int n;
  double *t, *y, *yp, *tout;
  int *info;
  double *rtol, *atol;
  int *idid;
  double *rwork;
  int *iwork;
  int &pending;  // a landed discontinuity lies beyond tout
  int &nstl, &nst;
  double *psi;
  StepArgs args;

  // The current time and step size back into rwork.
  void Store() {
    rwork[3] = m.tn;
    rwork[2] = m.h;
  }
  void InterpAt(double s, double *yy, double *yyp) {
    Interp(m, m.tn, s, yy, yyp, n, iwork[7], psi);
  }

  // Stop tests without intermediate output: tout reached, stop time
  // reached, or the next step cut to land on the stop time.  True when
  // returning.
  bool StopTests() {
    if (m.tn >= *tout) {
      InterpAt(*tout, y, yp);
      *t = *tout;
      *idid = 3;
      Store();
      return true;
    }
    if (info[3]) {
      if (std::fabs(m.tn - m.tstop) <= 100.0 * m.uround * (std::fabs(m.tn) + std::fabs(m.h))) {
        InterpAt(m.tstop, y, yp);
        *t = m.tstop;
        *idid = 2;
        Store();
        return true;
      }
      if (m.tn + m.h > m.tstop) m.h = m.tstop - m.tn;
    }
    return false;
  }

  // First call of a start: weights, unit roundoff, minimum step, initial
  // step size and the first two differences.  True when returning.
  bool Start() {
    double &h = m.h;
    m.tn = *t;
    *idid = 1;
    ddawts(neq, rtol, atol, y, m.wt.data());
    for (int i = 0; i < n; ++i)
      if (m.wt[i] <= 0.0) {
        IllegalInput(info, idid, "\n\nSome value of the wt array is zero\n\n");
        return true;
      }
    ConvergenceWeights(m, n, rtol, atol, y);
    m.uround = d1mach();
    rwork[8] = m.uround;
    m.hmin = 4.0 * m.uround * std::max(std::fabs(*t), std::fabs(*tout));
    const double tdist = std::fabs(*tout - *t);
    if (tdist < m.hmin) {
      *idid = 3;
      return true;
    }
    if (*tout < *t) {
      tvkfprintf(stderr, "\n\nThe value of tout=%g is less than t=%g\n\n", *tout, *t);
      *idid = -33;
      info[0] = -1;
      return true;
    }
    double h0;
    if (info[7]) {
      h0 = rwork[2];
      if (h0 <= 0.0) {
        IllegalInput(info, idid, "\n\nThe value of info[7]=1 and ho=0\n\n");
        return true;
      }
    } else {
      h0 = 0.001 * tdist;
      const double ypnorm = ddanrm(neq, yp, m.wt.data());
      if (ypnorm > 0.5 / h0) h0 = 0.5 / ypnorm;
      h0 = std::copysign(h0, *tout - *t);
    }
    if (info[6]) {
      const double rh = std::fabs(h0) / rwork[1];
      if (rh > 1.0) h0 /= rh;
    }
    if (info[3]) {
      m.tstop = rwork[0];
      if (m.tstop < *t) {
        tvkfprintf(stderr, "\n\nThe value of info[3]=1 and tstop=%g is less than t=%g\n\n", m.tstop,
                   *t);
        *idid = -33;
        info[0] = -1;
        return true;
      }
      if (*t + h0 > m.tstop) h0 = m.tstop - *t;
    }
    h = h0;
    rwork[2] = h;
    for (int i = 0; i < n; ++i) {
      m.phi[i] = y[i];
      m.phi[n + i] = h * yp[i];
    }
    return false;
  }

  // A continuation call: the state back from rwork, a pending
  // discontinuity or an output already passed returned at once.  True when
  // returning.
  bool Resume() {
    double &h = m.h;
    m.uround = rwork[8];
    m.tn = rwork[3];
    h = rwork[2];
    if (info[6]) {
      const double rh = std::fabs(h) / rwork[1];
      if (rh > 1.0) h /= rh;
    }
    if (pending == 1 && m.tdisc <= *tout) {
      *idid = 4;
      InterpAt(m.tdisc, y, yp);
      *args.tDiscOut = m.tdiscBefore;
      InterpAt(m.tdiscBefore, args.yDisc, args.ypDisc);
      *t = m.tdisc;
      return true;
    }
    if (*t == *tout) {
      *idid = 3;
      return true;
    }
    if (*t > *tout) {
      tvkfprintf(stderr, "\n\nThe value of tout=%g is less than t=%g\n\n", *tout, *t);
      *idid = -33;
      info[0] = -1;
      return true;
    }
    if (info[3]) {
      m.tstop = rwork[0];
      if (m.tstop < m.tn) {
        tvkfprintf(stderr, "\n\nThe value of info[3]=1 and tstop=%g is less than t=%g\n\n", m.tstop,
                   m.tn);
        *idid = -33;
        info[0] = -1;
        return true;
      }
    }
    if (info[2] && m.tn > *t) {
      if (m.tn >= *tout) {
        InterpAt(*tout, y, yp);
        *t = *tout;
        *idid = 3;
      } else {
        InterpAt(m.tn, y, yp);
        *t = m.tn;
        *idid = 1;
      }
      Store();
      return true;
    }
    return StopTests();
  }

  // Weights, the precision test and one step (idid set; negative on
  // failure).  True when an interrupt makes the call return after the step:
  // at tout or at the stop time when the step reached it (interpolated
  // there, as without the interrupt), otherwise at tn.
  bool TakeStep() {
    double &h = m.h;
    if (nst - nstl >= MAXSTEPS) {
      *idid = -1;
      return false;
    }
    ddawts(neq, rtol, atol, m.phi.data(), m.wt.data());
    bool bad = false;
    for (int i = 0; i < n; ++i)
      if (m.wt[i] <= 0.0) bad = true;
    if (bad) {
      *idid = -3;
      return false;
    }
    ConvergenceWeights(m, n, rtol, atol, m.phi.data());
    const double r = ddanrm(neq, m.phi.data(), m.wt.data()) * 100.0 * m.uround;
    if (r > 1.0) {
      for (int i = 0; i < n; ++i) {
        rtol[i] *= r;
        atol[i] *= r;
      }
      *idid = -2;
      return false;
    }
    m.hmin = 4.0 * m.uround * std::max(std::fabs(m.tn), std::fabs(*tout));
    if (info[6]) {
      const double rh = std::fabs(h) / rwork[1];
      if (rh > 1.0) h /= rh;
    }
    ddastp(m, args, *idid);
    SyncVarStepSolverWithWallClock(m.tn);
    if (tvk::InterruptRequested(system) && *idid != 4) {
      // (The output times after tout that the step passed are returned by
      // the next calls, from the same interpolation, without a step.)
      if (*idid == 1 && StopTests()) return true;
      info[0] = -1;
      *t = m.tn;
      Store();
      return true;
    }
    if (m.tn + 1000.0 * h == m.tn) *idid = -11;
    return false;
  }

  // A failed step: the message, the call marked failed, the time reached.
  void ReportFailure() {
    if (*idid == -1) {
      tvkfprintf(stderr, "\n\nError detected in DASSL\n\n");
      tvkfprintf(stderr, "At t=%g 500000 steps taken without reaching %g.\n\n", m.tn, *tout);
    } else {
      ErrorReport(m, *idid);
    }
    info[0] = -1;
    *t = m.tn;
    Store();
  }

  // After a landed discontinuity: returns at it when it lies before tout
  // (true), otherwise keeps it pending.
  bool LandedBeforeTout() {
    std::fill(m.fixedFlags.begin(), m.fixedFlags.end(), 1);
    if (m.tdisc <= *tout) {
      m.tn = m.tdisc;
      *t = m.tdisc;
      Store();
      return true;
    }
    pending = 1;
    return false;
  }

  // Intermediate output after every step: tout, the stop time or the time
  // reached.
  void IntermediateOutput() {
    if (m.tn >= *tout) {
      InterpAt(*tout, y, yp);
      *t = *tout;
      *idid = 3;
    } else if (info[3] &&
               std::fabs(m.tn - m.tstop) <= 100.0 * m.uround * (std::fabs(m.tn) + std::fabs(m.h))) {
      InterpAt(m.tstop, y, yp);
      *t = m.tstop;
      *idid = 2;
    } else {
      *t = m.tn;
      *idid = 1;
      if (info[3] && m.tn + m.h > m.tstop) m.h = m.tstop - m.tn;
    }
    Store();
  }

  // Steps until tout, the stop time, a discontinuity or a failure.
  void StepLoop() {
    for (;;) {
      if (TakeStep()) return;
      if (*idid < 0) {
        ReportFailure();
        return;
      }
      if (*idid == 4 && LandedBeforeTout()) return;
      if (info[2]) {
        IntermediateOutput();
        return;
      }
      if (StopTests()) return;
    }
  }
};

// A repeated call after a failure ends the run; an illegal info vector,
// neq or integer storage returns idid -33.  True when the call may go on.
bool CheckCall(SolverRecord &m, int *neq, int *info, int *idid, int *liw) {
  if (info[0] == -1) {
    if (*idid == -33) {
      tvkfprintf(stderr, "\n\nRepeated illegal input values.\n");
    } else {
      tvkfprintf(stderr, "\n\nError detected in DASSL\n\n");
      tvkfprintf(stderr, "The last step terminated with idid = %d\n", *idid);
      tvkfprintf(stderr, "\nRun terminating\n\n");
    }
    TvkExit(1);
  }
  if (info[0] != 0 && info[0] != 1) {
    IllegalInput(info, idid, "\n\nSome element of the info vector is 0\n\n");
    return false;
  }
  if (*neq < 1) {
    tvkfprintf(stderr, "\n\nIllegal value of neq %d\n\n", *neq);
    *idid = -33;
    info[0] = -1;
    return false;
  }
  const int n = *neq;
  m.work.Ensure(n);
  if (*liw < n + 21) {
    // The pending-discontinuity flag lives in the last element.
    IllegalInput(info, idid, "\n\nNot enough integer storage space\n\n");
    return false;
  }
  return true;
}

// First call of a start: the options, the maximum order, the matrix type
// and the storage they need, the maximum step; the counters cleared.  True
// when the call may go on.
bool SetUpFirstCall(SolverRecord &m, int n, double *t, double *tout, int *info, int *idid,
                    double *rwork, int *lrw, int *iwork, int &pending, int &nstl, int &nst) {
  pending = 0;
  m.tdisc = 1e30;
  for (int i = 1; i <= 10; ++i)
    if (info[i] != 0 && info[i] != 1) {
      IllegalInput(info, idid, "\n\nSome element of the info vector is 0\n\n");
      return false;
    }
  int maxord = 5;
  if (info[8]) {
    maxord = iwork[2];
    if (maxord < 1 || maxord > 5) {
      tvkfprintf(stderr, "\n\nIllegal value of maximum order %d\n\n", maxord);
      *idid = -33;
      info[0] = -1;
      return false;
    }
  }
  iwork[2] = maxord;
  long lenpd, lenrw;
  if (info[5] == 0) {
    lenpd = static_cast<long>(n) * n;
    lenrw = 40 + static_cast<long>(maxord + 4) * n + lenpd;
    iwork[3] = info[4] ? 1 : 2;
  } else {
    const int ml = iwork[0], mu = iwork[1];
    if (ml < 0 || ml >= n) {
      tvkfprintf(stderr, "\n\nThe value of ml=%d should be between 0 and %d inclusive\n\n", ml,
                 n - 1);
      *idid = -33;
      info[0] = -1;
      return false;
    }
    if (mu < 0 || mu >= n) {
      tvkfprintf(stderr, "\n\nThe value of mj=%d should be between 0 and %d inclusive\n\n", mu,
                 n - 1);
      *idid = -33;
      info[0] = -1;
      return false;
    }
    lenpd = static_cast<long>(2 * ml + mu + 1) * n;
    if (info[4] == 0) {
      iwork[3] = 5;
      lenrw = 40 + static_cast<long>(maxord + 4) * n + lenpd + 2 * (n / (ml + mu + 1) + 1);
    } else {
      iwork[3] = 4;
      lenrw = 40 + static_cast<long>(maxord + 4) * n + lenpd;
    }
  }
  iwork[15] = static_cast<int>(lenpd);
  if (*lrw < lenrw) {
    IllegalInput(info, idid, "\n\nNot enough real storage space\n\n");
    return false;
  }
  if (*tout == *t) {
    *idid = 3;
    return false;
  }
  if (info[6] && rwork[1] <= 0.0) {
    tvkfprintf(stderr, "\n\nThe value of hmax (%g) is -ve\n\n", rwork[1]);
    *idid = -33;
    info[0] = -1;
    return false;
  }
  nstl = 0;
  nst = 0;
  iwork[11] = 0;
  iwork[12] = 0;
  *idid = 1;
  return true;
}

// Tolerances must be non-negative and not both zero.  True when they are.
bool CheckTolerances(int n, const double *rtol, const double *atol, int *info, int *idid) {
  for (int i = 0; i < n; ++i) {
    if (rtol[i] < 0.0) {
      IllegalInput(info, idid, "Value of rtol -ve\n\n");
      return false;
    }
    if (atol[i] < 0.0) {
      IllegalInput(info, idid, "Value of atol -ve\n\n");
      return false;
    }
    if (rtol[i] <= 0.0 && atol[i] <= 0.0) {
      IllegalInput(info, idid, "Values of rtol and atol zero\n\n");
      return false;
    }
  }
  return true;
}
}  // namespace

namespace tvk::dae {
void ResetSolverState() { solverRecord.Reset(); }
void StartSolverRun() { solverRecord.StartRun(); }
bool OutputTimeInLastStep(double tout) {
  return tout <= solverRecord.tn && tout < solverRecord.tdisc;
}
}  // namespace tvk::dae

extern "C" {

void ddassl(GlobalSystem *system, SparseMatrix *pd, int *neq, double *t, double *y, double *yp,
            double *tout, int *info, double *rtol, double *atol, int *idid, double *rwork, int *lrw,
            int *iwork, int *liw, double *minStepUsed, double *maxStepUsed, int64_t *bdfSteps,
            const int *is_constraint, double *tDiscOut, double *yDisc, double *ypDisc) {
  SolverRecord &m = solverRecord;
  if (!CheckCall(m, neq, info, idid, liw)) return;
  const int n = *neq;
  int &pending = iwork[*liw - 1];
  int &nstl = iwork[9];
  int &nst = iwork[10];

  if (info[0] == 0) {
    if (!SetUpFirstCall(m, n, t, tout, info, idid, rwork, lrw, iwork, pending, nstl, nst)) return;
  } else {
    nstl = nst;
  }
  if (!CheckTolerances(n, rtol, atol, info, idid)) return;

  double *psi = rwork + 28;
  Call call{m,
            system,
            neq,
            n,
            t,
            y,
            yp,
            tout,
            info,
            rtol,
            atol,
            idid,
            rwork,
            iwork,
            pending,
            nstl,
            nst,
            psi,
            StepArgs{system, pd, y, yp, n, info, iwork, rwork, is_constraint, tDiscOut, yDisc,
                     ypDisc, tout, minStepUsed, maxStepUsed, bdfSteps}};
  if (info[0] == 0 ? call.Start() : call.Resume()) return;
  call.StepLoop();
}
}
