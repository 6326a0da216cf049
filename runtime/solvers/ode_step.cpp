// ODE solver: one step. Predicts the Nordsieck history, corrects it by
// functional iteration (Adams) or Newton iteration (BDF), applies the local
// error test, retries failed steps with smaller steps and lower orders,
// checks the accepted point for discontinuity requests, runs the method
// switch test and chooses the order and step size of the next step.
//
// Map: stoda runs the phases below in the order their results ask for:
//   StartFresh / Reinitialise  the coefficients at a fresh start or a method change
//   LoadCoefficients           el of the current order
//   KeepStepSize, Limit, Rescale  rescale the history to a new step size
//   Predict                    the predicted history at tn + h
//   NonlinearSolve             one corrector pass (UpdateIterationMatrix when due)
//   ErrorTest                  the local error test of a converged pass
//   CompleteStep               the accepted step: history, switch test
//   ErrorTestFailure           retries after a failed error test
//   PanicCheck, CorrectorFailure  retries after a panic or a failed pass
//   SelectOrder                the order and step size of the next step
//   FinishStep                 scale acor; stoda then ends the step
// GetStatus and NoteMethodSwitch observe the solver.
#include <cmath>
#include <cstring>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis_auto.h"
#include "runtime/solvers/ode_solver.h"
#include "runtime/solvers/sparse_matrix.h"

namespace tvk::ode {

StepRecord STODA{};
SwitchRecord lsa001_{};

namespace {

// The values of the step that survive from one call to the next, beside
// STODA and lsa001_.
struct StepMemory {
  long nst = 0;                     // accepted steps since the library was loaded
  long nslp = 0;                    // nst at the last iteration-matrix evaluation
  int ialth = 0;                    // steps before an order change may be considered
  double rmax = 0.0;                // largest step ratio at the next change
  double hold = 0.0;                // step size at the end of the last step
  int num_steps_since_panic = 100;  // step calls since the last panic
  int trouble_count = 0;            // panics that followed closely on the previous one
  int panic = 0;                    // the current retry follows a panic
  double srur = 0.0;                // square root of the unit roundoff
  // Observation only.
  double switchTime = std::nan("");
  int switches = 0;

  // The part that a fresh start sets anew (the first step of a history).
  void StartFresh(double h) {
    hold = h;
    ialth = 2;
    nslp = 0;
    rmax = 10000.0;
  }
};

StepMemory memory;

const int maxcor = 3;  // corrector iterations per pass

}  // namespace

Status GetStatus() {
  Status s;
  s.accepted = memory.nst;
  s.method = lsa001_.mused;
  s.order = STODA.nqu;
  s.lastStep = STODA.hu;
  s.switchTime = memory.switchTime;
  s.switches = memory.switches;
  return s;
}

void NoteMethodSwitch(double t) {
  memory.switchTime = t;
  ++memory.switches;
}

namespace {

// Where the step goes next.
enum class Go {
  Attempt,        // predict and correct a step
  CorrPass,       // a corrector pass at the predicted point
  Reset,          // load the coefficients of the current order
  SizeCheck,      // continue with the kept step size
  Limit,          // limit rh from below, then rescale
  Rescale,        // limit rh, apply the stability limit and hmax, rescale
  OrderSelect,    // choose the order and step of the next step
  CorrFailure,    // the corrector failed in this step
  Panic,          // a panic check
  Finish,         // scale acor and end the step
  End,            // end the step
  ErrorTest,      // the local error test of a converged pass
  Discontinuity,  // the accepted point raised a discontinuity request
  Return,         // return at once
};

// One call of the step: its arguments and the values that live for the call.
struct StepCall {
  GlobalSystem *system;
  SparseMatrix *iterationMatrix;
  const int *np;
  int n;
  double *y, *yh, *ewt, *savf, *acor, *outputWork, *told;
  double hmax;
  bool hasMax;  // hmax > 0 (0 or less: no maximum step)
  int *zeroDerivativeFlags, *iflag, *solverSteps;

  int jcur = 0, ncf = 0, m = 0, iredo = 0, iret = 0, newq = 0;
  double rate = 0.0, delp = 0.0, del = 0.0, dcon = 0.0, dsm = 0.0, pnorm = 0.0;
  double rh = 0.0, rhup = 0.0, rhsm = 0.0, rhdn = 0.0, pdh = 0.0;

  double *block(int j) const { return yh + static_cast<size_t>(j) * n; }
};

double sm(int q) { return sm1[q - 1]; }

// First step after a fresh start: order 1, both coefficient families.
Go StartFresh(StepCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  s.nq = 1;
  s.ipup = s.miter;
  s.rc = 0.0;
  s.el0 = 1.0;
  s.crate = 0.7;
  memory.StartFresh(s.h);
  w.icount = 20;
  w.irflag = 0;
  w.pdest = 0.0;
  w.pdlast = 0.0;
  w.ratio = 5.0;
  int meth = 2;
  cfode(&meth, &s.elco[0][0], &s.tesco[0][0]);
  for (int q = 1; q <= 5; ++q) w.cm2[q - 1] = s.tesco[q - 1][1] * s.elco[q - 1][q];
  meth = 1;
  cfode(&meth, &s.elco[0][0], &s.tesco[0][0]);
  for (int q = 1; q <= 12; ++q) w.cm1[q - 1] = s.tesco[q - 1][1] * s.elco[q - 1][q];
  c.iret = 3;
  return Go::Reset;
}

// After a method change (or a continued start): the coefficients of the
// new method and the kept step size.
Go Reinitialise(StepCall &c) {
  StepRecord &s = STODA;
  s.ipup = s.miter;
  if (memory.ialth == 1) memory.ialth = 2;
  if (s.meth != lsa001_.mused) {
    cfode(&s.meth, &s.elco[0][0], &s.tesco[0][0]);
    memory.ialth = s.nq + 1;
    c.iret = 1;
    return Go::Reset;
  }
  return Go::SizeCheck;
}

Go LoadCoefficients(StepCall &c) {
  StepRecord &s = STODA;
  for (int i = 0; i <= s.nq; ++i) s.el[i] = s.elco[s.nq - 1][i];
  s.rc = s.rc * s.el[0] / s.el0;
  s.el0 = s.el[0];
  return c.iret == 1 ? Go::SizeCheck : c.iret == 2 ? Go::Limit : Go::Attempt;
}

Go KeepStepSize(StepCall &c) {
  StepRecord &s = STODA;
  if (s.h == memory.hold) return Go::Attempt;
  c.rh = s.h / memory.hold;
  s.h = memory.hold;
  c.iredo = 3;
  return Go::Rescale;
}

Go Limit(StepCall &c) {
  c.rh = std::fmax(c.rh, STODA.hmin / std::fabs(STODA.h));
  return Go::Rescale;
}

Go Rescale(StepCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  c.rh = std::fmin(c.rh, memory.rmax);
  if (s.meth == 1) {
    // Keep an Adams step inside the stability region.
    w.irflag = 0;
    c.pdh = std::fmax(std::fabs(s.h) * w.pdlast, 0.000001);
    if (c.rh * c.pdh * 1.00001 >= sm(s.nq)) {
      c.rh = sm(s.nq) / c.pdh;
      w.irflag = 1;
    }
  }
  if (c.hasMax && std::fabs(s.h) * c.rh > c.hmax) {
    c.rh = c.hmax / std::fabs(s.h);
    s.h = std::copysign(c.hmax, s.h);
  } else {
    s.h = s.h * c.rh;
  }
  CorrectYHForStepChange(c.n, c.rh, c.yh);
  s.rc = s.rc * c.rh;
  memory.ialth = s.nq + 1;
  if (c.iredo != 0) return Go::Attempt;
  memory.rmax = 10.0;
  return Go::Finish;
}

Go Predict(StepCall &c) {
  StepRecord &s = STODA;
  if (std::fabs(s.rc - 1.0) > s.ccmax) s.ipup = s.miter;
  if (memory.nst >= memory.nslp + s.msbp) s.ipup = s.miter;
  s.tn = s.tn + s.h;
  // A step too small to move the time still advances it by one unit in the
  // last place.
  if (s.tn == *c.told) s.tn = nextnum(*c.told, 2.0 * std::fabs(*c.told) + 0.1);
  PredictStartingValues(c.n, c.yh);
  c.pnorm = vmnorm(c.n, c.yh, c.ewt);
  return Go::CorrPass;
}

// The iteration matrix at the predicted point, when due; false when its
// factorisation failed.
bool UpdateIterationMatrix(StepCall &c) {
  StepRecord &s = STODA;
  s.crate = 0.7;
  s.ipup = 0;
  s.rc = 1.0;
  memory.nslp = memory.nst;
  memory.srur = std::sqrt(s.uround);
  jaclu(c.system, c.iterationMatrix, c.np, c.y, c.savf, c.ewt, &s.tn, &s.uround, &memory.srur,
        &s.el0, &s.h, &lsa001_.pdnorm, &s.ierpj);
  c.jcur = 1;
  if (s.ierpj) return false;
  if (ALA_IsActive() && (ALA_IsFullAnalysisMode() || ALA_IsJacTriggerALinearization(s.tn)) &&
      s.tn <= ALA_GetFinalTime()) {
    int k = 0, flag = 0;
    intdy(c.n, &s.tn, &k, c.yh, c.outputWork, &flag);
    ALA_TriggerALinearAnalysis(2, c.system, c.n, s.tn, c.outputWork, nullptr);
  }
  return true;
}

// One corrector pass from the predicted history: functional or Newton
// iterations until the change is small enough (then the error test), the
// pass fails or a correction is not finite (a panic).
Go NonlinearSolve(StepCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  const int n = c.n;
  c.m = 0;
  c.rate = 0.0;
  c.del = 0.0;
  std::memcpy(c.y, c.yh, sizeof(double) * n);
  SetFirstCallOfStep();
  evalfunc(c.system, c.savf, c.y, s.tn, c.iflag);
  ClearFirstCallOfStep();
  if (s.ipup > 0 && !UpdateIterationMatrix(c)) return Go::CorrFailure;
  for (int i = 0; i < n; ++i) c.acor[i] = 0.0;
  for (;;) {
    c.del = s.miter != 0 ? DoANewtonIteration(n, c.y, c.yh, c.savf, c.ewt, c.acor,
                                              c.iterationMatrix, c.zeroDerivativeFlags)
                         : DoAFunctionalIteration(n, c.y, c.yh, c.savf, c.ewt, c.acor,
                                                  c.zeroDerivativeFlags);
    if (c.del == -1.0) return Go::Panic;  // non-finite correction
    if (c.del <= 100.0 * c.pnorm * s.uround) return Go::ErrorTest;
    if (c.m > 0 || s.meth == 2) {
      if (c.m > 0) {
        double rm = 1024.0;
        if (c.del <= 1024.0 * c.delp) rm = c.del / c.delp;
        c.rate = std::fmax(c.rate, rm);
        s.crate = std::fmax(0.2 * s.crate, rm);
      }
      const double conit = 0.5 / (s.nq + 2);
      c.dcon = c.del * std::fmin(1.0, 1.5 * s.crate) / (s.tesco[s.nq - 1][1] * conit);
      if (c.dcon <= 1.0) {
        w.pdest = std::fmax(w.pdest, c.rate / std::fabs(s.h * s.el[0]));
        if (w.pdest != 0.0) w.pdlast = w.pdest;
        return Go::ErrorTest;
      }
    }
    c.m = c.m + 1;
    if (c.m == maxcor || (c.m >= 2 && c.del > 2.0 * c.delp)) break;
    c.delp = c.del;
    evalfunc(c.system, c.savf, c.y, s.tn, c.iflag);
  }
  // The pass failed: retry it with a fresh iteration matrix unless the
  // matrix is fresh already or there is none.
  if (s.miter == 0 || c.jcur == 1) return Go::CorrFailure;
  s.ipup = s.miter;
  return Go::CorrPass;
}

Go CompleteStep(StepCall &c);
Go ErrorTestFailure(StepCall &c);

// The local error test of a converged pass; an accepted point is checked
// for step-reduction requests of the submodels.
Go ErrorTest(StepCall &c) {
  StepRecord &s = STODA;
  const int n = c.n;
  const double tq = s.tesco[s.nq - 1][1];
  int biggest = 1;  // 1-based index of the largest weighted correction
  if (c.m == 0) {
    myvmnorm(n, c.acor, c.ewt, &biggest);
    c.dsm = c.del / tq;
  } else {
    c.dsm = myvmnorm(n, c.acor, c.ewt, &biggest) / tq;
  }
  if (c.dsm > 1.0) return ErrorTestFailure(c);
  upcount(c.system, biggest);
  *c.iflag = 2;
  SetTimeAtThisStep(s.tn);
  evalfunc(c.system, c.savf, c.y, s.tn, c.iflag);  // detection at the new point
  SetStep(c.system, s.h);
  if (getredstep() == 1) return Go::Panic;
  return CompleteStep(c);
}

// The accepted step: the history takes the correction; then the switch
// test and, when it is time, the ratios of the order selection.
Go CompleteStep(StepCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  const int n = c.n;
  c.jcur = 0;
  s.kflag = 0;
  c.iredo = 0;
  ++memory.nst;
  s.hu = s.h;
  s.nqu = s.nq;
  w.mused = s.meth;
  for (int j = 0; j <= s.nq; ++j) {
    double *b = c.block(j);
    const double e = s.el[j];
    for (int i = 0; i < n; ++i) b[i] += e * c.acor[i];
  }
  // A discontinuity request of the accepted point: the main routine
  // handles it.
  if (*c.iflag > 2) return Go::Discontinuity;
  *c.iflag = 1;
  w.icount -= 1;
  if (w.icount < 0) {
    const SwitchDecision d = SwitchTest(n, c.dsm, c.pnorm, c.hmax, *c.solverSteps);
    if (d.switched) {
      c.rh = d.rh;
      return Go::Limit;
    }
  }
  memory.ialth -= 1;
  if (memory.ialth != 0) {
    if (memory.ialth == 1 && s.nq != s.maxord)
      std::memcpy(c.block(s.maxord), c.acor, sizeof(double) * n);
    return Go::Finish;
  }
  c.rhup = 0.0;
  if (s.nq != s.maxord) {
    const double *last = c.block(s.maxord);
    for (int i = 0; i < n; ++i) c.savf[i] = c.acor[i] - last[i];
    const double dup = vmnorm(n, c.savf, c.ewt) / s.tesco[s.nq - 1][2];
    c.rhup = 1.0 / (1.4 * std::pow(dup, 1.0 / (s.nq + 2)) + 0.0000014);
  }
  return Go::OrderSelect;
}

// The error test failed: retract the history and retry, at order 1 with a
// tenth of the step and a fresh derivative from the third failure on.
Go ErrorTestFailure(StepCall &c) {
  StepRecord &s = STODA;
  const int n = c.n;
  s.kflag -= 1;
  s.tn = *c.told;
  CorrectYHAfterStepFailure(n, c.yh);
  memory.rmax = 2.0;
  if (tvk::InterruptRequested(c.system)) {
    s.kflag = -4;
    return Go::End;
  }
  if (std::fabs(s.h) <= s.hmin * 1.00001) {
    s.kflag = -1;
    return Go::End;
  }
  if (s.kflag >= -2) {
    c.iredo = 2;
    c.rhup = 0.0;
    return Go::OrderSelect;
  }
  if (s.kflag == -10) {
    s.kflag = -1;
    return Go::End;
  }
  c.rh = std::fmax(0.1, s.hmin / std::fabs(s.h));
  if (c.hasMax) c.rh = std::fmin(c.rh, c.hmax / std::fabs(s.h));
  s.h = s.h * c.rh;
  std::memcpy(c.y, c.yh, sizeof(double) * n);
  evalfunc(c.system, c.savf, c.y, s.tn, c.iflag);
  double *yh1 = c.block(1);
  for (int i = 0; i < n; ++i) yh1[i] = s.h * c.savf[i];
  s.ipup = s.miter;
  memory.ialth = 5;
  if (s.nq > 1) {
    s.nq = 1;
    c.iret = 3;
    return Go::Reset;
  }
  return Go::Attempt;
}

// A submodel asked for a step reduction, or a correction was not finite.
Go PanicCheck(StepCall &c) {
  *c.iflag = 1;
  if (memory.num_steps_since_panic > 0 && memory.num_steps_since_panic <= 4) {
    memory.trouble_count += 1;
    if (memory.trouble_count >= 20) {
      STODA.panicFailure = 1;
      return Go::Return;
    }
  } else if (memory.num_steps_since_panic > 4) {
    memory.trouble_count = 0;
  }
  memory.num_steps_since_panic = 0;
  c.jcur = 1;
  memory.panic = 1;
  return Go::CorrFailure;
}

// The corrector failed: retract the history and retry with a quarter of
// the step (a tenth after a panic) and a fresh iteration matrix.
Go CorrectorFailure(StepCall &c) {
  StepRecord &s = STODA;
  c.ncf += 1;
  memory.rmax = 2.0;
  s.tn = *c.told;
  CorrectYHAfterStepFailure(c.n, c.yh);
  if (ALA_IsActive()) ALA_ClearJob_After_Time(s.tn);
  if (tvk::InterruptRequested(c.system)) {
    s.kflag = -4;
    return Go::End;
  }
  if (std::fabs(s.h) <= s.hmin * 1.00001 || c.ncf == s.mxncf) {
    s.kflag = -2;
    return Go::End;
  }
  if (memory.panic) {
    c.rh = 0.1;
    memory.panic = 0;
  } else {
    c.rh = 0.25;
  }
  s.ipup = s.miter;
  c.iredo = 1;
  return Go::Limit;
}

// The order (q - 1, q or q + 1) and step ratio of the next step; small
// gains keep h and wait three steps.
Go SelectOrder(StepCall &c) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  const int n = c.n;
  c.rhsm = 1.0 / (1.2 * std::pow(c.dsm, 1.0 / (s.nq + 1)) + 0.0000012);
  c.rhdn = 0.0;
  if (s.nq > 1) {
    const double ddn = vmnorm(n, c.block(s.nq), c.ewt) / s.tesco[s.nq - 1][0];
    c.rhdn = 1.0 / (1.3 * std::pow(ddn, 1.0 / s.nq) + 0.0000013);
  }
  if (s.meth == 1) {
    c.pdh = std::fmax(std::fabs(s.h) * w.pdlast, 0.000001);
    if (s.nq < s.maxord) c.rhup = std::fmin(c.rhup, sm(s.nq + 1) / c.pdh);
    c.rhsm = std::fmin(c.rhsm, sm(s.nq) / c.pdh);
    if (s.nq > 1) c.rhdn = std::fmin(c.rhdn, sm(s.nq - 1) / c.pdh);
    w.pdest = 0.0;
  }
  if (c.rhup > c.rhsm && c.rhup > c.rhdn) {
    c.newq = s.nq + 1;
    c.rh = c.rhup;
    if (c.rh < 1.1) {
      memory.ialth = 3;
      return Go::Finish;
    }
    const double r = s.el[s.nq] / (s.nq + 1);
    double *b = c.block(c.newq);
    for (int i = 0; i < n; ++i) b[i] = c.acor[i] * r;
    s.nq = c.newq;
    c.iret = 2;
    return Go::Reset;
  }
  if (c.rhdn > c.rhsm && c.rhdn >= c.rhup) {
    c.newq = s.nq - 1;
    c.rh = c.rhdn;
    if (s.kflag < 0 && c.rh > 1.0) c.rh = 1.0;
  } else {
    c.newq = s.nq;
    c.rh = c.rhsm;
  }
  if (s.kflag == 0 && c.rh < 1.1 && (s.meth == 2 || c.rh * c.pdh * 1.00001 < sm(c.newq))) {
    memory.ialth = 3;
    return Go::Finish;
  }
  if (s.kflag <= -2) c.rh = std::fmin(c.rh, 0.2);
  if (c.newq != s.nq) {
    s.nq = c.newq;
    c.iret = 2;
    return Go::Reset;
  }
  return Go::Limit;
}

Go FinishStep(StepCall &c) {
  const double r = 1.0 / STODA.tesco[STODA.nqu - 1][1];
  for (int i = 0; i < c.n; ++i) c.acor[i] *= r;
  return Go::End;
}

}  // namespace

}  // namespace tvk::ode

extern "C" void stoda(GlobalSystem *system, SparseMatrix *iterationMatrix, const int *np, double *y,
                      double *yh, double *ewt, double *savf, double *acor, double *outputWork,
                      double *told, const double *hmaxp, int *zeroDerivativeFlags, int *iflag,
                      int *solverSteps) {
  using namespace tvk::ode;
  StepRecord &s = STODA;
  StepCall c{system,
             iterationMatrix,
             np,
             *np,
             y,
             yh,
             ewt,
             savf,
             acor,
             outputWork,
             told,
             *hmaxp,
             *hmaxp > 0.0,
             zeroDerivativeFlags,
             iflag,
             solverSteps};

  s.ierpj = 0;
  s.kflag = 0;
  s.panicFailure = 0;
  *told = s.tn;
  if (s.nqu == 0) s.nqu = 1;

  Go go = s.jstart == 0 ? StartFresh(c) : s.jstart == -1 ? Reinitialise(c) : Go::Attempt;
  for (;;) {
    switch (go) {
      case Go::Reset:
        go = LoadCoefficients(c);
        break;
      case Go::SizeCheck:
        go = KeepStepSize(c);
        break;
      case Go::Limit:
        go = Limit(c);
        break;
      case Go::Rescale:
        go = Rescale(c);
        break;
      case Go::Attempt:
        go = Predict(c);
        break;
      case Go::CorrPass:
        go = NonlinearSolve(c);
        break;
      case Go::ErrorTest:
        go = ErrorTest(c);
        break;
      case Go::Panic:
        go = PanicCheck(c);
        break;
      case Go::CorrFailure:
        go = CorrectorFailure(c);
        break;
      case Go::OrderSelect:
        go = SelectOrder(c);
        break;
      case Go::Finish:
        go = FinishStep(c);
        break;
      case Go::Discontinuity:
        memory.hold = s.h;
        ++memory.num_steps_since_panic;
        return;
      case Go::Return:
        return;
      case Go::End:
        memory.hold = s.h;
        s.jstart = 1;
        ++memory.num_steps_since_panic;
        return;
    }
  }
}
