// BDF solver for implicit models: main routine, one step, discontinuity
// landing and sampling.  The step follows the published fixed-leading-
// coefficient DASSL algorithm with this system's changes: convergence norms
// use their own weights, error norms cover the differential states only, a
// converged step is always accepted, unknowns whose residual stays exactly
// zero are not corrected, and every accepted step is checked for
// discontinuities, which are located and landed on.
#include "solvers/dae_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/linear_analysis.h"
#include "solvers/dae_common.h"
#include "solvers/dae_matrix.h"
#include "solvers/dense_lu.h"
#include "solvers/la_files.h"
#include "solvers/progress_guard.h"

using namespace tvk::dae;

namespace {
constexpr int MAXIT = 4;
constexpr double XRATE = 0.25;
constexpr long MAXSTEPS = 500000;

// Work vectors, sized by neq.
std::vector<double> wt, wt2, phi, delta, evec;
std::vector<int> fixedFlags;
int vectorsNeq = 0;

int steps_since_start = 0;
int consec_restarts = 0;
double tn = 0.0, h = 0.0, hmin = 0.0, tstop = 0.0, tdisc = 1e30, uround = 0.0;
// The last time before the pending discontinuity (tdisc is the first after).
double tdiscBefore = 0.0;
int lateSampleWarned = 0;

void EnsureVectors(int n) {
  if (vectorsNeq == n) return;
  wt.assign(n, 0.0);
  wt2.assign(n, 0.0);
  phi.assign(static_cast<std::size_t>(n) * 6, 0.0);
  delta.assign(n, 0.0);
  evec.assign(n, 0.0);
  fixedFlags.assign(n, 1);
  vectorsNeq = n;
}

inline double *Col(int j, int n) { return phi.data() + static_cast<std::size_t>(j - 1) * n; }

void ConvergenceWeights(int n, const double *rtol, const double *atol, const double *y) {
  for (int i = 0; i < n; ++i)
    wt2[i] = (atol[i] > 1e-5 || rtol[i] > 1e-5) ? 1e-5 * (std::fabs(y[i]) + 1.0) : wt[i];
}

void Interp(double x, double s, double *y, double *yp, int n, int kold, const double *psi) {
  ddatrp(&x, &s, y, yp, &n, &kold, phi.data(), psi);
}

void RowAt(GlobalSystem *system, double t, double *y, double *yp) {
  int flag = 1;
  system->resultsRowHook(system, t, y, yp, &flag);
}

// Sampled automatic linearisations up to limit.  Returns false when a time
// beyond the final time was met.
bool SampledLinearisations(GlobalSystem *system, double limit, double x, double *y, double *yp, int n,
                           int kold, const double *psi) {
  if (!ALA_IsActive() || !ALA_IsSamplingLinearization(limit)) return true;
  for (;;) {
    double s = ALA_GetNextLATime();
    if (s >= limit) return true;
    if (s > ALA_GetFinalTime()) return false;
    Interp(x, s, y, yp, n, kold, psi);
    ALA_TriggerALinearAnalysis(1, system, n, s, y, yp);
    ALA_SetNextLATime();
  }
}

// Work after an accepted step without discontinuity: samples, requested
// linear analyses and sampled linearisations inside [xold, x].
void AfterStep(GlobalSystem *system, double xold, double x, int n, int kold, const double *psi,
               double *scratchY, double *scratchYp, double *tout) {
  if (is_sample_in_step(xold, x))
    DTakeSample(system, &x, &x, &n, &kold, scratchY, scratchYp, delta.data(), phi.data(), psi, tout);
  if (ThereIsLA()) LACheckLoop(system, x, x, scratchY, scratchYp, n, kold, phi.data(), psi);
  SampledLinearisations(system, x, x, scratchY, scratchYp, n, kold, psi);
}

// Cut the accepted step [xold, x] at the discontinuity reported with r.
void Land(GlobalSystem *system, int r, double xold, double x, double *y, double *yp, int n, int kold,
          const double *psi, double *tDiscOut, double *yDisc, double *ypDisc, double *tout) {
  if (MINDISHAN) {
    Interp(x, xold, yDisc, ypDisc, n, kold, psi);
    int f = 0;
    system->residualFunction(system, xold, yDisc, ypDisc, delta.data(), &f);
  }
  double lo = xold, hi = x;
  bool located = false;
  if (r == 6) {
    const double T = GetTimeDiscon();
    Interp(x, T, y, yp, n, kold, psi);
    const double t1 = nextnum(T, -2.0 * std::fabs(x) - 0.1);
    SetTimeAtThisStep(t1);
    int f = 2;
    system->residualFunction(system, t1, y, yp, delta.data(), &f);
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
      for (;;) {
        const double mid = lo + (hi - lo) / 1.99999;
        if (mid <= lo || mid >= hi) break;
        Interp(x, mid, y, yp, n, kold, psi);
        int f = 2;
        system->residualFunction(system, mid, y, yp, delta.data(), &f);
        if (f == 2) {
          lo = mid;
          CorrectMessageCount();
        } else {
          hi = mid;
        }
      }
    }
  }
  Interp(x, lo, yDisc, ypDisc, n, kold, psi);
  *tDiscOut = lo;
  tdiscBefore = lo;
  if (is_sample_in_step(xold, lo))
    DTakeSample(system, &x, &lo, &n, &kold, yDisc, ypDisc, delta.data(), phi.data(), psi, tout);
  if (ThereIsLA()) LACheckLoop(system, lo, x, y, yp, n, kold, phi.data(), psi);
  SampledLinearisations(system, lo, x, y, yp, n, kold, psi);
  Interp(x, hi, y, yp, n, kold, psi);
  tdisc = hi;
  if (ALA_IsActive()) ALA_ClearJob_After_Time(hi);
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

// One step from tn with step size h; on return idid is 1 (step taken),
// 4 (discontinuity landed), -7 or -8 (failure).  A non-singular convergence
// failure returns with idid 1, tn unchanged and h divided by ten.
void ddastp(StepArgs &a, int &idid) {
  GlobalSystem *system = a.system;
  const int n = a.n;
  int neq = n;
  double *y = a.y, *yp = a.yp;
  double *rw = a.rwork;
  int *iw = a.iwork;
  double &cj = rw[4], &cjold = rw[5], &hold = rw[6], &s = rw[7];
  double *alpha = rw + 10, *beta = rw + 16, *gamma = rw + 22, *psi = rw + 28, *sigma = rw + 34;
  int &jcalc = iw[4], &iphase = iw[5], &k = iw[6], &kold = iw[7], &ns = iw[8];
  int &nst = iw[10], &nre = iw[11], &nje = iw[12], &nctf = iw[14];
  const int maxord = iw[2];

  idid = 1;
  double &x = tn;
  double xold = x;
  int nsf = 0;
  SetTimeAtLastStep(x);
  if (a.info[0] == 0) {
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

  for (;;) {  // coefficients, predictor, corrector; repeated after a singular matrix
    const int kp1 = k + 1, kp2 = k + 2;
    xold = x;
    if (h != hold || k != kold) ns = 0;
    ns = std::min(ns + 1, kold + 2);
    const int nsp1 = ns + 1;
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
    double alphas = 0.0, alpha0 = 0.0;
    for (int i = 1; i <= k; ++i) {
      alphas -= 1.0 / i;
      alpha0 -= alpha[i - 1];
    }
    const double cjlast = cj;
    cj = -alphas / h;
    double ck = std::fabs(alpha[kp1 - 1] + alphas - alpha0);
    ck = std::max(ck, alpha[kp1 - 1]);
    (void)ck;
    {
      const double t1 = (1.0 - XRATE) / (1.0 + XRATE);
      const double t2 = 1.0 / t1;
      if (cj / cjold < t1 || cj / cjold > t2) jcalc = -1;
      if (cj != cjlast) s = 100.0;
    }
    if (kp1 >= nsp1)
      for (int j = nsp1; j <= kp1; ++j) {
        double *c = Col(j, n);
        for (int i = 0; i < n; ++i) c[i] *= beta[j - 1];
      }
    x = x + h;

    bool converged = false, singular = false;
    for (;;) {  // predictor and corrector
      for (int i = 0; i < n; ++i) {
        y[i] = phi[i];
        yp[i] = 0.0;
      }
      for (int j = 2; j <= kp1; ++j) {
        const double *c = Col(j, n);
        for (int i = 0; i < n; ++i) {
          y[i] += c[i];
          yp[i] += gamma[j - 1] * c[i];
        }
      }
      const double pnorm = ddanrm(&neq, y, wt2.data());
      std::fill(evec.begin(), evec.end(), 0.0);
      ++nre;
      int flag = 1;
      SetTimeAtThisStep(x);
      SetFirstCallOfStep();
      evalfunc(system, x, y, yp, delta.data(), &flag);
      ClearFirstCallOfStep();
      if (jcalc == -1) {
        ++nje;
        jcalc = 0;
        int ier = 0;
        double uro = uround;
        ddajac(system, a.pd, &neq, &x, y, yp, delta.data(), &cj, &h, &ier, wt.data(), evec.data(),
               nullptr, iw, &uro, nullptr);
        std::fill(evec.begin(), evec.end(), 0.0);
        cjold = cj;
        s = 100.0;
        if (ier != 0) {
          singular = true;
          break;
        }
        nsf = 0;
        if (ALA_IsActive() && (ALA_IsFullAnalysisMode() || ALA_IsJacTriggerALinearization(x)))
          ALA_TriggerALinearAnalysis(1, system, n, x, y, yp);
      }
      int m = 0;
      double oldnrm = 0.0;
      for (;;) {  // corrector iterations
        for (int i = 0; i < n; ++i)
          if (fixedFlags[i] && delta[i] != 0.0) fixedFlags[i] = 0;
        const double temp = 2.0 / (1.0 + cj / cjold);
        for (int i = 0; i < n; ++i) delta[i] *= temp;
        ddaslv(a.pd, &neq, delta.data(), iw);
        if (ContainsBadNum(n, delta.data()) || BadNum(cj)) break;
        for (int i = 0; i < n; ++i) {
          if (fixedFlags[i]) delta[i] = 0.0;
          y[i] -= delta[i];
          evec[i] -= delta[i];
          yp[i] -= cj * delta[i];
        }
        const double delnrm = ddanrm(&neq, delta.data(), wt2.data());
        if (delnrm <= 100.0 * uround * pnorm) {
          converged = true;
          break;
        }
        if (m == 0) {
          oldnrm = delnrm;
        } else {
          const double rate = std::pow(delnrm / oldnrm, 1.0 / m);
          if (rate > 0.9) break;
          s = rate / (1.0 - rate);
        }
        if (s * delnrm <= 0.33) {
          converged = true;
          break;
        }
        ++m;
        if (m >= MAXIT) break;
        ++nre;
        flag = 1;
        SetTimeAtThisStep(x);
        evalfunc(system, x, y, yp, delta.data(), &flag);
      }
      if (converged) {
        if (getredstep()) {
          converged = false;
        } else if (a.info[9]) {
          for (int i = 0; i < n; ++i) delta[i] = std::min(y[i], 0.0);
          if (ddanrm(&neq, delta.data(), wt2.data()) > 0.33)
            converged = false;
          else
            for (int i = 0; i < n; ++i) evec[i] -= delta[i];
        }
      }
      if (converged) break;
      if (jcalc != 0) {
        jcalc = -1;
        continue;
      }
      break;
    }

    if (converged) {
      jcalc = 1;
      const double enorm = ddanrm2(&neq, evec.data(), wt.data(), a.isc);
      const double erk = sigma[k] * enorm;
      const double terk = (k + 1) * erk;
      double est = erk;
      int knew = k;
      double erkm1 = 0.0, terkm1 = 0.0;
      if (k > 1) {
        const double *ck1 = Col(kp1, n);
        for (int i = 0; i < n; ++i) delta[i] = ck1[i] + evec[i];
        erkm1 = sigma[k - 1] * ddanrm2(&neq, delta.data(), wt.data(), a.isc);
        terkm1 = k * erkm1;
        if (k == 2) {
          if (terkm1 <= 0.5 * terk) {
            knew = k - 1;
            est = erkm1;
          }
        } else {
          const double *ckk = Col(k, n);
          for (int i = 0; i < n; ++i) delta[i] += ckk[i];
          const double erkm2 = sigma[k - 2] * ddanrm2(&neq, delta.data(), wt.data(), a.isc);
          const double terkm2 = (k - 1) * erkm2;
          if (std::max(terkm1, terkm2) <= terk) {
            knew = k - 1;
            est = erkm1;
          }
        }
      }
      // The scaled error ck * enorm of the published error test is not used:
      // every converged step is accepted.

      int controlling = 1;
      findbiggest(&neq, delta.data(), wt.data(), &controlling);
      upcount(system, controlling);

      idid = 1;
      ++nst;
      const int kdiff = k - kold;
      kold = k;
      hold = h;
      if (knew == k - 1 || k == maxord) iphase = 1;
      if (iphase == 0) {
        k = kp1;
        h = 2.0 * h;
      } else {
        if (knew == k - 1) {
          k = k - 1;
          est = erkm1;
        } else if (k < maxord && kp1 < ns && kdiff != 1) {
          const double *c2 = Col(kp2, n);
          for (int i = 0; i < n; ++i) delta[i] = evec[i] - c2[i];
          const double erkp1 = ddanrm2(&neq, delta.data(), wt.data(), a.isc) / (k + 2);
          const double terkp1 = (k + 2) * erkp1;
          if (k == 1) {
            if (terkp1 < 0.5 * terk) {
              k = 2;
              est = erkp1;
            }
          } else if (terkm1 <= std::min(terk, terkp1)) {
            k = k - 1;
            est = erkm1;
          } else if (terkp1 < terk && k < maxord) {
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
      // Update the differences for the next step.
      if (kold != maxord) std::copy(evec.begin(), evec.end(), Col(kold + 2, n));
      {
        double *c = Col(kold + 1, n);
        for (int i = 0; i < n; ++i) c[i] += evec[i];
      }
      for (int j = kold; j >= 1; --j) {
        double *c = Col(j, n);
        const double *c1 = Col(j + 1, n);
        for (int i = 0; i < n; ++i) c[i] += c1[i];
      }

      // Statistics.
      a.bdfSteps[kold - 1] += 1;
      int64_t total = 0;
      for (int i = 0; i < 5; ++i) total += a.bdfSteps[i];
      if ((total - 1) % 1000 == 0) PerfAnalyzer_SaveStateCount(system);
      if (total % 1000 == 0) PerfAnalyzer_SaveDiscontinuities(system);
      if (hold < *a.minStep) *a.minStep = hold;
      if (hold > *a.maxStep) *a.maxStep = hold;
      SetStep(system, hold);

      // Discontinuity check at the end of the step.
      ++steps_since_start;
      int r = 1;
      if (steps_since_start > 1) {
        r = 2;
        evalfunc(system, x, y, yp, delta.data(), &r);
        if (r == 3 || r == 4) {
          if (steps_since_start == 2) {
            ++consec_restarts;
            if (consec_restarts == 2) {
              EnableForce();
            } else if (consec_restarts == getAllowedConsRestarts()) {
              tvkfprintf(stderr, "\n\nThere have been %d consecutive restarts.\n", consec_restarts);
              PrintMessages(1);
              TvkExit(1);
            }
          } else {
            DisableForce();
            consec_restarts = 0;
          }
          steps_since_start = 0;
        }
      }
      if (r <= 2) {
        AfterStep(system, xold, x, n, kold, psi, a.yDisc, a.ypDisc, a.tout);
        return;
      }
      Land(system, r, xold, x, y, yp, n, kold, psi, a.tDiscOut, a.yDisc, a.ypDisc, a.tout);
      idid = 4;
      return;
    }

    // Failed step: restore and reduce.
    iphase = 1;
    if (ALA_IsActive()) ALA_ClearJob_After_Time(xold);
    x = xold;
    if (kp1 >= nsp1)
      for (int j = nsp1; j <= kp1; ++j) {
        double *c = Col(j, n);
        const double f = 1.0 / beta[j - 1];
        for (int i = 0; i < n; ++i) c[i] *= f;
      }
    for (int i = 2; i <= kp1; ++i) psi[i - 2] = psi[i - 1] - h;
    ++nctf;
    if (!singular) {
      h = h / 10.0;
      if (h <= 0.0) idid = -7;
      Interp(x, x, y, yp, n, k, psi);
      return;
    }
    ++nsf;
    h = h / 4.0;
    if (nsf > 2 || std::fabs(h) < hmin) {
      idid = -8;
      Interp(x, x, y, yp, n, k, psi);
      return;
    }
  }
}

bool IllegalInput(int *info, int *idid, const char *msg) {
  tvkfprintf(stderr, "%s", msg);
  *idid = -33;
  info[0] = -1;
  return true;
}

void ErrorReport(int idid) {
  tvkfprintf(stderr, "\n\nError detected in DASSL\n\n");
  // A residual that is not a number names the unknown at fault.
  if (idid == -3 || idid == -7 || idid == -8 || idid == -11)
    tvk::solvers::ReportNonFinite("residual", delta.data(), int(delta.size()), tn);
  switch (idid) {
    case -1:
      break;  // printed by the caller, which knows tout
    case -2:
      tvkfprintf(stderr, "Too much accuracy requested for precision of machine.\n\n");
      tvkfprintf(stderr, "Try again with a increased tolerance.\n\n");
      break;
    case -3:
      tvkfprintf(stderr, "At t=%g an invalid number has been generated.\n", tn);
      tvkfprintf(stderr, "This is usually the result of an invalid operation like a division by zero.\n\n");
      break;
    case -7:
      if (getredstep() == 0) {
        tvkfprintf(stderr, "At t=%g and step size h=%g the corrector has failed to converge repeatedly.\n\n",
                   tn, h);
      } else {
        PrintLastMessage(stderr);
        tvkfprintf(stderr, "at t=%g.\nThe integrator indicates that there is a ", tn);
        tvkfprintf(stderr, "problem with panic step reductions.\n\n");
        tvkfprintf(stderr, "With Tavrik submodels, this normally means that ");
        tvkfprintf(stderr, "a value (such as a pressure or temperature) has ");
        tvkfprintf(stderr, "reached a physically impossible value.\n\n");
        tvkfprintf(stderr, "Try the Cautious option and/or a severe reduction ");
        tvkfprintf(stderr, "in the maximum step size. Currently the step size ");
        tvkfprintf(stderr, "used is %g.\n\n", h);
      }
      break;
    case -8:
      tvkfprintf(stderr, "At t=%g and step size h=%g the Jacobian matrix is repeatedly singular\n", tn, h);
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
}  // namespace

namespace tvk::dae {
void ResetSolverState() {
  vectorsNeq = 0;
  wt.clear();
  wt2.clear();
  phi.clear();
  delta.clear();
  evec.clear();
  fixedFlags.clear();
  steps_since_start = 0;
  consec_restarts = 0;
  tdisc = 1e30;
}
}  // namespace tvk::dae

extern "C" {

void ddassl(GlobalSystem *system, SparseMatrix *pd, int *neq, double *t, double *y, double *yp,
            double *tout, int *info, double *rtol, double *atol, int *idid, double *rwork, int *lrw,
            int *iwork, int *liw, double *minStepUsed, double *maxStepUsed, int64_t *bdfSteps,
            const int *is_constraint, double *tDiscOut, double *yDisc, double *ypDisc) {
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
    return;
  }
  if (*neq < 1) {
    tvkfprintf(stderr, "\n\nIllegal value of neq %d\n\n", *neq);
    *idid = -33;
    info[0] = -1;
    return;
  }
  const int n = *neq;
  EnsureVectors(n);
  if (*liw < n + 21) {
    // The pending-discontinuity flag lives in the last element.
    IllegalInput(info, idid, "\n\nNot enough integer storage space\n\n");
    return;
  }
  int &pending = iwork[*liw - 1];
  int &nstl = iwork[9];
  int &nst = iwork[10];

  if (info[0] == 0) {
    pending = 0;
    tdisc = 1e30;
    for (int i = 1; i <= 10; ++i)
      if (info[i] != 0 && info[i] != 1) {
        IllegalInput(info, idid, "\n\nSome element of the info vector is 0\n\n");
        return;
      }
    int maxord = 5;
    if (info[8]) {
      maxord = iwork[2];
      if (maxord < 1 || maxord > 5) {
        tvkfprintf(stderr, "\n\nIllegal value of maximum order %d\n\n", maxord);
        *idid = -33;
        info[0] = -1;
        return;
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
        tvkfprintf(stderr, "\n\nThe value of ml=%d should be between 0 and %d inclusive\n\n", ml, n - 1);
        *idid = -33;
        info[0] = -1;
        return;
      }
      if (mu < 0 || mu >= n) {
        tvkfprintf(stderr, "\n\nThe value of mj=%d should be between 0 and %d inclusive\n\n", mu, n - 1);
        *idid = -33;
        info[0] = -1;
        return;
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
      return;
    }
    if (*tout == *t) {
      *idid = 3;
      return;
    }
    if (info[6] && rwork[1] <= 0.0) {
      tvkfprintf(stderr, "\n\nThe value of hmax (%g) is -ve\n\n", rwork[1]);
      *idid = -33;
      info[0] = -1;
      return;
    }
    nstl = 0;
    nst = 0;
    iwork[11] = 0;
    iwork[12] = 0;
    *idid = 1;
  } else {
    nstl = nst;
  }

  for (int i = 0; i < n; ++i) {
    if (rtol[i] < 0.0) {
      IllegalInput(info, idid, "Value of rtol -ve\n\n");
      return;
    }
    if (atol[i] < 0.0) {
      IllegalInput(info, idid, "Value of atol -ve\n\n");
      return;
    }
    if (rtol[i] <= 0.0 && atol[i] <= 0.0) {
      IllegalInput(info, idid, "Values of rtol and atol zero\n\n");
      return;
    }
  }

  double *psi = rwork + 28;
  StepArgs args{system, pd, y, yp, n, info, iwork, rwork, is_constraint, tDiscOut, yDisc, ypDisc, tout,
                minStepUsed, maxStepUsed, bdfSteps};
  auto store = [&]() {
    rwork[3] = tn;
    rwork[2] = h;
  };
  auto interpAt = [&](double s, double *yy, double *yyp) { Interp(tn, s, yy, yyp, n, iwork[7], psi); };
  // Stop tests without intermediate output: tout reached, stop time reached,
  // or the next step cut to land on the stop time.  True when returning.
  auto StopTests = [&]() -> bool {
    if (tn >= *tout) {
      interpAt(*tout, y, yp);
      *t = *tout;
      *idid = 3;
      store();
      return true;
    }
    if (info[3]) {
      if (std::fabs(tn - tstop) <= 100.0 * uround * (std::fabs(tn) + std::fabs(h))) {
        interpAt(tstop, y, yp);
        *t = tstop;
        *idid = 2;
        store();
        return true;
      }
      if (tn + h > tstop) h = tstop - tn;
    }
    return false;
  };

  if (info[0] == 0) {
    tn = *t;
    *idid = 1;
    ddawts(neq, rtol, atol, y, wt.data());
    for (int i = 0; i < n; ++i)
      if (wt[i] <= 0.0) {
        IllegalInput(info, idid, "\n\nSome value of the wt array is zero\n\n");
        return;
      }
    ConvergenceWeights(n, rtol, atol, y);
    uround = d1mach();
    rwork[8] = uround;
    hmin = 4.0 * uround * std::max(std::fabs(*t), std::fabs(*tout));
    const double tdist = std::fabs(*tout - *t);
    if (tdist < hmin) {
      *idid = 3;
      return;
    }
    if (*tout < *t) {
      tvkfprintf(stderr, "\n\nThe value of tout=%g is less than t=%g\n\n", *tout, *t);
      *idid = -33;
      info[0] = -1;
      return;
    }
    double h0;
    if (info[7]) {
      h0 = rwork[2];
      if (h0 <= 0.0) {
        IllegalInput(info, idid, "\n\nThe value of info[7]=1 and ho=0\n\n");
        return;
      }
    } else {
      h0 = 0.001 * tdist;
      const double ypnorm = ddanrm(neq, yp, wt.data());
      if (ypnorm > 0.5 / h0) h0 = 0.5 / ypnorm;
      h0 = std::copysign(h0, *tout - *t);
    }
    if (info[6]) {
      const double rh = std::fabs(h0) / rwork[1];
      if (rh > 1.0) h0 /= rh;
    }
    if (info[3]) {
      tstop = rwork[0];
      if (tstop < *t) {
        tvkfprintf(stderr, "\n\nThe value of info[3]=1 and tstop=%g is less than t=%g\n\n", tstop, *t);
        *idid = -33;
        info[0] = -1;
        return;
      }
      if (*t + h0 > tstop) h0 = tstop - *t;
    }
    h = h0;
    rwork[2] = h;
    for (int i = 0; i < n; ++i) {
      phi[i] = y[i];
      phi[n + i] = h * yp[i];
    }
  } else {
    uround = rwork[8];
    tn = rwork[3];
    h = rwork[2];
    if (info[6]) {
      const double rh = std::fabs(h) / rwork[1];
      if (rh > 1.0) h /= rh;
    }
    if (pending == 1 && tdisc <= *tout) {
      *idid = 4;
      interpAt(tdisc, y, yp);
      *tDiscOut = tdiscBefore;
      interpAt(tdiscBefore, yDisc, ypDisc);
      *t = tdisc;
      return;
    }
    if (*t == *tout) {
      *idid = 3;
      return;
    }
    if (*t > *tout) {
      tvkfprintf(stderr, "\n\nThe value of tout=%g is less than t=%g\n\n", *tout, *t);
      *idid = -33;
      info[0] = -1;
      return;
    }
    if (info[3]) {
      tstop = rwork[0];
      if (tstop < tn) {
        tvkfprintf(stderr, "\n\nThe value of info[3]=1 and tstop=%g is less than t=%g\n\n", tstop, tn);
        *idid = -33;
        info[0] = -1;
        return;
      }
    }
    if (info[2] && tn > *t) {
      if (tn >= *tout) {
        interpAt(*tout, y, yp);
        *t = *tout;
        *idid = 3;
      } else {
        interpAt(tn, y, yp);
        *t = tn;
        *idid = 1;
      }
      store();
      return;
    }
    if (StopTests()) return;
  }

  // Step loop.
  for (;;) {
    if (nst - nstl >= MAXSTEPS) {
      *idid = -1;
    } else {
      ddawts(neq, rtol, atol, phi.data(), wt.data());
      bool bad = false;
      for (int i = 0; i < n; ++i)
        if (wt[i] <= 0.0) bad = true;
      if (bad) {
        *idid = -3;
      } else {
        ConvergenceWeights(n, rtol, atol, phi.data());
        const double r = ddanrm(neq, phi.data(), wt.data()) * 100.0 * uround;
        if (r > 1.0) {
          for (int i = 0; i < n; ++i) {
            rtol[i] *= r;
            atol[i] *= r;
          }
          *idid = -2;
        } else {
          hmin = 4.0 * uround * std::max(std::fabs(tn), std::fabs(*tout));
          if (info[6]) {
            const double rh = std::fabs(h) / rwork[1];
            if (rh > 1.0) h /= rh;
          }
          ddastp(args, *idid);
          SyncVarStepSolverWithWallClock(tn);
          if (system->interruptRequested && *idid != 4) {
            info[0] = -1;
            *t = tn;
            store();
            return;
          }
          if (tn + 1000.0 * h == tn) *idid = -11;
        }
      }
    }
    if (*idid < 0) {
      if (*idid == -1) {
        tvkfprintf(stderr, "\n\nError detected in DASSL\n\n");
        tvkfprintf(stderr, "At t=%g 500000 steps taken without reaching %g.\n\n", tn, *tout);
      } else {
        ErrorReport(*idid);
      }
      info[0] = -1;
      *t = tn;
      store();
      return;
    }
    if (*idid == 4) {
      std::fill(fixedFlags.begin(), fixedFlags.end(), 1);
      if (tdisc <= *tout) {
        tn = tdisc;
        *t = tdisc;
        store();
        return;
      }
      pending = 1;
    }
    if (info[2]) {
      if (tn >= *tout) {
        interpAt(*tout, y, yp);
        *t = *tout;
        *idid = 3;
      } else if (info[3] && std::fabs(tn - tstop) <= 100.0 * uround * (std::fabs(tn) + std::fabs(h))) {
        interpAt(tstop, y, yp);
        *t = tstop;
        *idid = 2;
      } else {
        *t = tn;
        *idid = 1;
        if (info[3] && tn + h > tstop) h = tstop - tn;
      }
      store();
      return;
    }
    if (StopTests()) return;
  }
}

void DTakeSample(GlobalSystem *system, const double *x, const double *xend, int *neq, int *kold,
                 double *y, double *yp, double *del, const double *ph, const double *psi,
                 double *tout) {
  double xx = *x;
  for (;;) {
    set_is_sample_time();
    const double ts = get_sample_time();
    while (*tout < 0.999999999999 * ts) {
      double to = *tout;
      ddatrp(&xx, &to, y, yp, neq, kold, ph, psi);
      RowAt(system, to, y, yp);
      *tout += gettinc_();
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
    double tss = ts;
    ddatrp(&xx, &tss, y, yp, neq, kold, ph, psi);
    int f = 1;
    system->residualFunction(system, ts, y, yp, del, &f);
    clear_is_sample_time();
    double xe = *xend;
    ddatrp(&xx, &xe, y, yp, neq, kold, ph, psi);
    f = 2;
    system->residualFunction(system, xe, y, yp, del, &f);
    if (f != 2 && !(f == 6 && GetTimeDiscon() == xe)) {
      if (!lateSampleWarned) {
        lateSampleWarned = 1;
        tvkfprintf(stderr, "Be careful!\n");
        tvkfprintf(stderr, "A discontinuity has been registered too late.\n");
        tvkfprintf(stderr, "No discontinuities were registered in the step\n");
        tvkfprintf(stderr, "but one was registered after a sample was taken\n");
        tvkfprintf(stderr, "at time %g\n", ts);
        tvkfprintf(stderr, "This message will only be printed once.\n");
      }
    }
    // Another, later sample inside the rest of the step.
    if (!(get_sample_time() > ts && is_sample_in_step(ts, xe))) return;
  }
}

void LACheckLoop(GlobalSystem *system, double limit, double x, double *y, double *yp, int neq,
                 int kold, const double *ph, const double *psi) {
  for (;;) {
    double s = CheckForLATime(limit);
    if (s > limit) return;
    ddatrp(&x, &s, y, yp, &neq, &kold, ph, psi);
    DDoLinearAnalysis(system, neq, s, y, yp);
    if (ALA_IsActive()) ALA_TriggerALinearAnalysis(1, system, neq, s, y, yp);
  }
}
}

namespace {
std::vector<double> locYtest, locYptest;
}

extern "C" void LocateDiscontinuity(GlobalSystem *system, int n, double t, double *y, double *yp,
                                    double *uOld, double *del, int *flag) {
  if (locYtest.size() < static_cast<std::size_t>(n)) {
    locYtest.resize(n);
    locYptest.resize(n);
  }
  double *yt = locYtest.data(), *ypt = locYptest.data();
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
  while (!done && *flag != 4) {
    done = 1;
    for (int i = 0; i < n; ++i) {
      const double u = MODE[i] < 2 ? y[i] : yp[i];
      const double mid = (uOld[i] + u) * 0.5;
      (MODE[i] < 2 ? yt[i] : ypt[i]) = mid;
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
