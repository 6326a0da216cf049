// ODE solver: one step. Predicts the Nordsieck history, corrects it by
// functional iteration (Adams) or Newton iteration (BDF), applies the local
// error test, retries failed steps with smaller steps and lower orders,
// checks the accepted point for discontinuity requests, runs the method
// switch test and chooses the order and step size of the next step.
#include <cmath>
#include <cstring>

#include "kernel/kernel.h"
#include "kernel/linear_analysis_auto.h"
#include "solvers/ode_solver.h"
#include "solvers/sparse_matrix.h"

namespace tvk::ode {

StepRecord STODA{};
SwitchRecord lsa001_{};

namespace {

// Values that survive from one step to the next.
long nst = 0;                   // accepted steps since the library was loaded
long nslp = 0;                  // nst at the last iteration-matrix evaluation
int ialth = 0;                  // steps before an order change may be considered
double rmax = 0.0;              // largest step ratio at the next change
double hold = 0.0;              // step size at the end of the last step
int num_steps_since_panic = 100;
int trouble_count = 0;          // panics that followed closely on the previous one
int panic = 0;                  // the current retry follows a panic
const int maxcor = 3;           // corrector iterations per pass
double srur = 0.0;

// Observation only.
double switchTime = std::nan("");
int switches = 0;

}  // namespace

Status GetStatus() {
  Status s;
  s.accepted = nst;
  s.method = lsa001_.mused;
  s.order = STODA.nqu;
  s.lastStep = STODA.hu;
  s.switchTime = switchTime;
  s.switches = switches;
  return s;
}

void NoteMethodSwitch(double t) {
  switchTime = t;
  ++switches;
}

}  // namespace tvk::ode

extern "C" void stoda(GlobalSystem *system, SparseMatrix *iterationMatrix, const int *np,
                      double *y, double *yh, double *ewt, double *savf, double *acor,
                      double *outputWork, double *told, const double *hmaxp,
                      int *zeroDerivativeFlags, int *iflag, int *solverSteps) {
  using namespace tvk::ode;
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  const int n = *np;
  const double hmax = *hmaxp;
  const bool hasMax = hmax > 0.0;  // 0 (or less): no maximum step
  double *yh0 = yh;
  double *yh1 = yh + n;
  auto block = [yh, n](int j) { return yh + static_cast<size_t>(j) * n; };

  // Per-step values.
  int jcur = 0, ncf = 0, m = 0, iredo = 0, iret = 0, newq = 0, biggest = 1;
  double rate = 0.0, delp = 0.0, del = 0.0, dcon = 0.0, dsm = 0.0, pnorm = 0.0;
  double rh = 0.0, rhup = 0.0, rhsm = 0.0, rhdn = 0.0, pdh = 0.0;

  s.ierpj = 0;
  s.kflag = 0;
  s.panicFailure = 0;
  *told = s.tn;
  if (s.nqu == 0) s.nqu = 1;

  enum class Go {
    Attempt,      // predict and correct a step
    CorrPass,     // a corrector pass at the predicted point
    Reset,        // load the coefficients of the current order
    SizeCheck,    // continue with the kept step size
    Limit,        // limit rh from below, then rescale
    Rescale,      // limit rh, apply the stability limit and hmax, rescale
    OrderSelect,  // choose the order and step of the next step
    CorrFailure,  // the corrector failed in this step
    Panic,        // a panic check
    Finish,       // scale acor and end the step
    End,          // end the step
  };
  Go go;

  auto sm = [](int q) { return sm1[q - 1]; };

  switch (s.jstart) {
    case 0:
      s.nq = 1;
      s.ipup = s.miter;
      s.rc = 0.0;
      s.el0 = 1.0;
      s.crate = 0.7;
      hold = s.h;
      ialth = 2;
      nslp = 0;
      rmax = 10000.0;
      w.icount = 20;
      w.irflag = 0;
      w.pdest = 0.0;
      w.pdlast = 0.0;
      w.ratio = 5.0;
      {
        int meth = 2;
        cfode(&meth, &s.elco[0][0], &s.tesco[0][0]);
        for (int q = 1; q <= 5; ++q) w.cm2[q - 1] = s.tesco[q - 1][1] * s.elco[q - 1][q];
        meth = 1;
        cfode(&meth, &s.elco[0][0], &s.tesco[0][0]);
        for (int q = 1; q <= 12; ++q) w.cm1[q - 1] = s.tesco[q - 1][1] * s.elco[q - 1][q];
      }
      iret = 3;
      go = Go::Reset;
      break;
    case -1:
      s.ipup = s.miter;
      if (ialth == 1) ialth = 2;
      if (s.meth != w.mused) {
        cfode(&s.meth, &s.elco[0][0], &s.tesco[0][0]);
        ialth = s.nq + 1;
        iret = 1;
        go = Go::Reset;
      } else {
        go = Go::SizeCheck;
      }
      break;
    default:
      go = Go::Attempt;
      break;
  }

  for (;;) {
    switch (go) {
      case Go::Reset:
        for (int i = 0; i <= s.nq; ++i) s.el[i] = s.elco[s.nq - 1][i];
        s.rc = s.rc * s.el[0] / s.el0;
        s.el0 = s.el[0];
        go = iret == 1 ? Go::SizeCheck : iret == 2 ? Go::Limit : Go::Attempt;
        break;

      case Go::SizeCheck:
        if (s.h == hold) {
          go = Go::Attempt;
          break;
        }
        rh = s.h / hold;
        s.h = hold;
        iredo = 3;
        go = Go::Rescale;
        break;

      case Go::Limit:
        rh = std::fmax(rh, s.hmin / std::fabs(s.h));
        go = Go::Rescale;
        break;

      case Go::Rescale:
        rh = std::fmin(rh, rmax);
        if (s.meth == 1) {
          // Keep an Adams step inside the stability region.
          w.irflag = 0;
          pdh = std::fmax(std::fabs(s.h) * w.pdlast, 0.000001);
          if (rh * pdh * 1.00001 >= sm(s.nq)) {
            rh = sm(s.nq) / pdh;
            w.irflag = 1;
          }
        }
        if (hasMax && std::fabs(s.h) * rh > hmax) {
          rh = hmax / std::fabs(s.h);
          s.h = std::copysign(hmax, s.h);
        } else {
          s.h = s.h * rh;
        }
        CorrectYHForStepChange(n, rh, yh);
        s.rc = s.rc * rh;
        ialth = s.nq + 1;
        if (iredo != 0) {
          go = Go::Attempt;
        } else {
          rmax = 10.0;
          go = Go::Finish;
        }
        break;

      case Go::Attempt:
        if (std::fabs(s.rc - 1.0) > s.ccmax) s.ipup = s.miter;
        if (nst >= nslp + s.msbp) s.ipup = s.miter;
        s.tn = s.tn + s.h;
        // A step too small to move the time still advances it by one unit
        // in the last place.
        if (s.tn == *told) s.tn = nextnum(*told, 2.0 * std::fabs(*told) + 0.1);
        PredictStartingValues(n, yh);
        pnorm = vmnorm(n, yh0, ewt);
        go = Go::CorrPass;
        break;

      case Go::CorrPass: {
        m = 0;
        rate = 0.0;
        del = 0.0;
        std::memcpy(y, yh0, sizeof(double) * n);
        SetFirstCallOfStep();
        evalfunc(system, savf, y, s.tn, iflag);
        ClearFirstCallOfStep();
        if (s.ipup > 0) {
          s.crate = 0.7;
          s.ipup = 0;
          s.rc = 1.0;
          nslp = nst;
          srur = std::sqrt(s.uround);
          jaclu(system, iterationMatrix, np, y, savf, ewt, &s.tn, &s.uround, &srur, &s.el0, &s.h,
                &w.pdnorm, &s.ierpj);
          jcur = 1;
          if (s.ierpj) {
            go = Go::CorrFailure;
            break;
          }
          if (ALA_IsActive() && (ALA_IsFullAnalysisMode() || ALA_IsJacTriggerALinearization(s.tn)) &&
              s.tn <= ALA_GetFinalTime()) {
            int k = 0, flag = 0;
            intdy(n, &s.tn, &k, yh, outputWork, &flag);
            ALA_TriggerALinearAnalysis(2, system, n, s.tn, outputWork, nullptr);
          }
        }
        for (int i = 0; i < n; ++i) acor[i] = 0.0;
        bool converged = false, failedPass = false;
        for (;;) {
          del = s.miter != 0
                    ? DoANewtonIteration(n, y, yh, savf, ewt, acor, iterationMatrix,
                                         zeroDerivativeFlags)
                    : DoAFunctionalIteration(n, y, yh, savf, ewt, acor, zeroDerivativeFlags);
          if (del == -1.0) break;  // non-finite correction: panic
          if (del <= 100.0 * pnorm * s.uround) {
            converged = true;
            break;
          }
          if (m > 0 || s.meth == 2) {
            if (m > 0) {
              double rm = 1024.0;
              if (del <= 1024.0 * delp) rm = del / delp;
              rate = std::fmax(rate, rm);
              s.crate = std::fmax(0.2 * s.crate, rm);
            }
            const double conit = 0.5 / (s.nq + 2);
            dcon = del * std::fmin(1.0, 1.5 * s.crate) / (s.tesco[s.nq - 1][1] * conit);
            if (dcon <= 1.0) {
              w.pdest = std::fmax(w.pdest, rate / std::fabs(s.h * s.el[0]));
              if (w.pdest != 0.0) w.pdlast = w.pdest;
              converged = true;
              break;
            }
          }
          m = m + 1;
          if (m == maxcor || (m >= 2 && del > 2.0 * delp)) {
            failedPass = true;
            break;
          }
          delp = del;
          evalfunc(system, savf, y, s.tn, iflag);
        }
        if (failedPass) {
          if (s.miter == 0 || jcur == 1) {
            go = Go::CorrFailure;
          } else {
            // Retry the pass with a fresh iteration matrix.
            s.ipup = s.miter;
            go = Go::CorrPass;
          }
          break;
        }
        if (!converged) {
          go = Go::Panic;
          break;
        }
        // Local error test.
        const double tq = s.tesco[s.nq - 1][1];
        if (m == 0) {
          myvmnorm(n, acor, ewt, &biggest);
          dsm = del / tq;
        } else {
          dsm = myvmnorm(n, acor, ewt, &biggest) / tq;
        }
        if (dsm <= 1.0) {
          upcount(system, biggest);
          *iflag = 2;
          SetTimeAtThisStep(s.tn);
          evalfunc(system, savf, y, s.tn, iflag);  // detection at the new point
          SetStep(system, s.h);
          if (getredstep() == 1) {
            go = Go::Panic;
            break;
          }
          // Accepted.
          jcur = 0;
          s.kflag = 0;
          iredo = 0;
          ++nst;
          s.hu = s.h;
          s.nqu = s.nq;
          w.mused = s.meth;
          for (int j = 0; j <= s.nq; ++j) {
            double *b = block(j);
            const double e = s.el[j];
            for (int i = 0; i < n; ++i) b[i] += e * acor[i];
          }
          if (*iflag > 2) {
            // The accepted point raised a discontinuity request; the main
            // routine handles it.
            hold = s.h;
            ++num_steps_since_panic;
            return;
          }
          *iflag = 1;
          w.icount -= 1;
          if (w.icount < 0) {
            const SwitchDecision d = SwitchTest(n, dsm, pnorm, hmax, *solverSteps);
            if (d.switched) {
              rh = d.rh;
              go = Go::Limit;
              break;
            }
          }
          // Order selection.
          ialth -= 1;
          if (ialth != 0) {
            if (ialth == 1 && s.nq != s.maxord) std::memcpy(block(s.maxord), acor, sizeof(double) * n);
            go = Go::Finish;
            break;
          }
          rhup = 0.0;
          if (s.nq != s.maxord) {
            const double *last = block(s.maxord);
            for (int i = 0; i < n; ++i) savf[i] = acor[i] - last[i];
            const double dup = vmnorm(n, savf, ewt) / s.tesco[s.nq - 1][2];
            rhup = 1.0 / (1.4 * std::pow(dup, 1.0 / (s.nq + 2)) + 0.0000014);
          }
          go = Go::OrderSelect;
          break;
        }
        // Error test failed.
        s.kflag -= 1;
        s.tn = *told;
        CorrectYHAfterStepFailure(n, yh);
        rmax = 2.0;
        if (system->interruptRequested) {
          s.kflag = -4;
          go = Go::End;
          break;
        }
        if (std::fabs(s.h) <= s.hmin * 1.00001) {
          s.kflag = -1;
          go = Go::End;
          break;
        }
        if (s.kflag >= -2) {
          iredo = 2;
          rhup = 0.0;
          go = Go::OrderSelect;
          break;
        }
        if (s.kflag == -10) {
          s.kflag = -1;
          go = Go::End;
          break;
        }
        // Third to ninth failure: restart at order 1 with a tenth of the
        // step and a fresh derivative.
        rh = std::fmax(0.1, s.hmin / std::fabs(s.h));
        if (hasMax) rh = std::fmin(rh, hmax / std::fabs(s.h));
        s.h = s.h * rh;
        std::memcpy(y, yh0, sizeof(double) * n);
        evalfunc(system, savf, y, s.tn, iflag);
        for (int i = 0; i < n; ++i) yh1[i] = s.h * savf[i];
        s.ipup = s.miter;
        ialth = 5;
        if (s.nq > 1) {
          s.nq = 1;
          iret = 3;
          go = Go::Reset;
        } else {
          go = Go::Attempt;
        }
        break;
      }

      case Go::Panic:
        // A submodel asked for a step reduction, or a correction was not
        // finite.
        *iflag = 1;
        if (num_steps_since_panic > 0 && num_steps_since_panic <= 4) {
          trouble_count += 1;
          if (trouble_count >= 20) {
            s.panicFailure = 1;
            return;
          }
        } else if (num_steps_since_panic > 4) {
          trouble_count = 0;
        }
        num_steps_since_panic = 0;
        jcur = 1;
        panic = 1;
        go = Go::CorrFailure;
        break;

      case Go::CorrFailure:
        ncf += 1;
        rmax = 2.0;
        s.tn = *told;
        CorrectYHAfterStepFailure(n, yh);
        if (ALA_IsActive()) ALA_ClearJob_After_Time(s.tn);
        if (system->interruptRequested) {
          s.kflag = -4;
          go = Go::End;
          break;
        }
        if (std::fabs(s.h) <= s.hmin * 1.00001 || ncf == s.mxncf) {
          s.kflag = -2;
          go = Go::End;
          break;
        }
        if (panic) {
          rh = 0.1;
          panic = 0;
        } else {
          rh = 0.25;
        }
        s.ipup = s.miter;
        iredo = 1;
        go = Go::Limit;
        break;

      case Go::OrderSelect: {
        rhsm = 1.0 / (1.2 * std::pow(dsm, 1.0 / (s.nq + 1)) + 0.0000012);
        rhdn = 0.0;
        if (s.nq > 1) {
          const double ddn = vmnorm(n, block(s.nq), ewt) / s.tesco[s.nq - 1][0];
          rhdn = 1.0 / (1.3 * std::pow(ddn, 1.0 / s.nq) + 0.0000013);
        }
        if (s.meth == 1) {
          pdh = std::fmax(std::fabs(s.h) * w.pdlast, 0.000001);
          if (s.nq < s.maxord) rhup = std::fmin(rhup, sm(s.nq + 1) / pdh);
          rhsm = std::fmin(rhsm, sm(s.nq) / pdh);
          if (s.nq > 1) rhdn = std::fmin(rhdn, sm(s.nq - 1) / pdh);
          w.pdest = 0.0;
        }
        if (rhup > rhsm && rhup > rhdn) {
          newq = s.nq + 1;
          rh = rhup;
          if (rh < 1.1) {
            ialth = 3;
            go = Go::Finish;
            break;
          }
          const double r = s.el[s.nq] / (s.nq + 1);
          double *b = block(newq);
          for (int i = 0; i < n; ++i) b[i] = acor[i] * r;
          s.nq = newq;
          iret = 2;
          go = Go::Reset;
          break;
        }
        if (rhdn > rhsm && rhdn >= rhup) {
          newq = s.nq - 1;
          rh = rhdn;
          if (s.kflag < 0 && rh > 1.0) rh = 1.0;
        } else {
          newq = s.nq;
          rh = rhsm;
        }
        if (s.kflag == 0 && rh < 1.1 && (s.meth == 2 || rh * pdh * 1.00001 < sm(newq))) {
          ialth = 3;
          go = Go::Finish;
          break;
        }
        if (s.kflag <= -2) rh = std::fmin(rh, 0.2);
        if (newq != s.nq) {
          s.nq = newq;
          iret = 2;
          go = Go::Reset;
        } else {
          go = Go::Limit;
        }
        break;
      }

      case Go::Finish: {
        const double r = 1.0 / s.tesco[s.nqu - 1][1];
        for (int i = 0; i < n; ++i) acor[i] *= r;
        go = Go::End;
        break;
      }

      case Go::End:
        hold = s.h;
        s.jstart = 1;
        ++num_steps_since_panic;
        return;
    }
  }
}
