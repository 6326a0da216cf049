// Test double of an implicit model and a fixture that drives the DAE driver
// the way the model template does: a system record with the residual and
// per-column hooks, run parameters and flags, a results-row recorder and a
// print hook that captures standard output and standard error.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "tests/runtime/kernel/kernel_fixture.h"
#include "runtime/solvers/consistent_start.h"
#include "runtime/solvers/dae_common.h"
#include "runtime/solvers/dae_driver.h"
#include "runtime/solvers/dae_solver.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/sparse_matrix.h"

namespace daetest {

struct Row {
  double t;
  std::vector<double> y, yp;
};

// An implicit model: residual G(t, y, y') = 0 written as G = f - y' for the
// differential states, plus algebraic equations.  The per-column function is
// derived from the full residual by recomputing only the rows that depend on
// the perturbed unknown (dependsOn), as the generated code does.
struct Model {
  int nstates = 0;
  int n = 0;
  std::vector<int> isConstraint;
  std::function<void(double t, const double *y, const double *yp, double *g, int *flag)> residual;
  // Rows that depend on unknown j (all rows when empty).
  std::vector<std::vector<int>> dependsOn;
  long evaluations = 0;
  long columnEvaluations = 0;
};

// One model evaluation in the calling order of generated code: flag
// bookkeeping around each submodel and the merge of their requests.
class Evaluation {
 public:
  Evaluation(double t, int flag) : accumulated_(flag), working_(flag), reference_(flag) {
    GetFlagAddresses(&old_, &new_);
    getredstep();
    SetTimeAtThisStep(t);
  }
  template <class Submodel>
  void Call(const char *name, Submodel submodel) {
    *new_ = working_;
    *old_ = *new_;
    submodel(*old_);
    if (working_ <= 2) working_ = getnfg_();
    if (reference_ != 5) resdis(&accumulated_, &working_, &reference_, name, 1, &stepReduction_);
  }
  int Result() const { return accumulated_; }

 private:
  int *old_ = nullptr, *new_ = nullptr;
  int accumulated_, working_, reference_, stepReduction_ = 0;
};

inline Model *&CurrentModel() {
  static Model *m = nullptr;
  return m;
}

// Like generated code, the evaluation leaves the model's variables (here:
// the unknowns themselves) at their values for (t, y, y').
inline void Residual(GlobalSystem *s, double t, const double *y, const double *yp, double *g,
                     int *flag) {
  Model *m = CurrentModel();
  ++m->evaluations;
  int f = *flag;
  m->residual(t, y, yp, g, &f);
  *flag = f;
  // After the call: a submodel may have changed a state (y may be the
  // system's own state vector).
  for (int i = 0; i < m->n && i < s->numVariables; ++i) s->variables[i] = y[i];
}

inline void ResidualColumn(GlobalSystem *, double t, const double *y, const double *yp, double *g,
                           int j) {
  Model *m = CurrentModel();
  ++m->columnEvaluations;
  std::vector<double> full(m->n);
  int flag = 1;
  m->residual(t, y, yp, full.data(), &flag);
  if (m->dependsOn.empty()) {
    for (int i = 0; i < m->n; ++i) g[i] = full[i];
  } else {
    for (int i : m->dependsOn[j]) g[i] = full[i];
  }
}

using tvktest::CapturedText;
using tvktest::CaptureHook;

inline std::vector<Row> &Rows() {
  static std::vector<Row> rows;
  return rows;
}
inline std::function<void(double)> &RowCallback() {
  static std::function<void(double)> cb;
  return cb;
}
// Like the template's results hook: no rows while a stabilizing or
// consistent-start run is under way.
inline void RecordRow(GlobalSystem *s, double t, double *y, double *yp, int *) {
  if (staborcs_()) return;
  Rows().push_back({t, std::vector<double>(y, y + s->numUnknowns),
                    std::vector<double>(yp, yp + s->numUnknowns)});
  if (RowCallback()) RowCallback()(t);
}

struct RunOptions {
  double t0 = 0.0;
  double tFinal = 1.0;
  double printInterval = 0.1;
  double maxStep = 1e30;
  double tolerance = 1e-6;
  int errorType = 0;
  int disconPrintout = 0;
  int stabilizing = 0;  // stabilizing run before the dynamic one
  int dynamic = 1;
  int stabilizingOptions = 0;
  int minDisHandling = 0;
};

class DaeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CapturedText() = {};
    Rows().clear();
    RowCallback() = nullptr;
    tvkInstallFprintf(CaptureHook);
    tvk::dae::ResetModuleState();
    tvk::dae::ResetConsistentStartState();
    tvk::dae::ResetSolverState();
    tvk::ResetStorageChoice();
  }
  void TearDown() override {
    Release();
    CurrentModel() = nullptr;
    tvk::ResetRunParamStatics();
    tvk::ResetAdjacentStatics();
    tvk::ResetStorageChoice();
    tvkInstallFprintf(vfprintf);
  }

  void Release() {
    if (!system_) return;
    DeleteGlobalSystem(system_);
    SetGlobalSystem(nullptr);
    system_ = nullptr;
  }

  // Creates the system record for the model and sets the run up; y0 and yp0
  // are the start values (yp0 may be empty).
  GlobalSystem *Setup(Model &m, const std::vector<double> &y0, const RunOptions &o,
                      const std::vector<double> &yp0 = {}) {
    Release();
    CurrentModel() = &m;
    opts_ = o;
    system_ = InitGlobalSystem(m.nstates, m.n, m.n, 0);
    SetGlobalSystem(system_);
    system_->exitHook = [](GlobalSystem *, int code) { throw tvk::FatalExit{code}; };
    system_->residualFunction = Residual;
    system_->residualColumnFunction = ResidualColumn;
    system_->resultsRowHook = RecordRow;
    unsigned runType =
        (o.dynamic ? TVK_RUN_DYNAMIC : 0) | (o.stabilizing ? TVK_RUN_STABILIZING : 0);
    RegisterRunParams(o.errorType, o.tolerance, o.disconPrintout, 0, 0, 0,
                      static_cast<int>(runType), 2, o.printInterval, o.t0, o.tFinal, o.maxStep);
    ValidateRuntype(runType);
    setfinaltime_(o.tFinal);
    for (int i = 0; i < m.n; ++i) {
      system_->states[i] = y0[i];
      system_->derivatives[i] = yp0.empty() ? 0.0 : yp0[i];
    }
    isc_ = m.isConstraint;
    if (isc_.empty()) isc_.assign(m.n, 0);
    return system_;
  }

  int Init() {
    const int n = system_->numUnknowns;
    system_->coldStart = 1;
    system_->time = opts_.t0;
    return DIntegrateInit(system_, system_->numDifferentialStates, opts_.t0, opts_.tFinal,
                          opts_.printInterval, system_->states, system_->derivatives, opts_.maxStep,
                          n, Iwork(), d1mach(), opts_.tolerance, opts_.tolerance,
                          opts_.disconPrintout, n + 21, 40 + 9 * n + n * n, 0,
                          opts_.stabilizingOptions, 2, opts_.minDisHandling, isc_.data());
  }

  int Step(double tEnd, int coldStart = 1) {
    const int n = system_->numUnknowns;
    const int r =
        DIntegrateStep(system_, system_->numDifferentialStates, system_->time, tEnd,
                       opts_.printInterval, system_->states, system_->derivatives, opts_.maxStep, n,
                       Iwork(), d1mach(), opts_.tolerance, opts_.tolerance, opts_.disconPrintout,
                       n + 21, 40 + 9 * n + n * n, 0, opts_.stabilizingOptions, 2,
                       opts_.minDisHandling, coldStart, isc_.data(), &system_->interruptRequested);
    if (r) system_->time = tEnd;
    return r;
  }

  // Whole run: initialisation and one request to the final time.
  int Run() {
    Init();
    return Step(opts_.tFinal);
  }

  // A whole run of the model from y0 over [t0, tFinal] at the print
  // interval, from a fresh solver, with the rows and texts of this run only.
  int RunOver(Model &m, const std::vector<double> &y0, double t0, double tFinal,
              double printInterval, double tolerance) {
    RunOptions o;
    o.t0 = t0;
    o.tFinal = tFinal;
    o.printInterval = printInterval;
    o.tolerance = tolerance;
    Rows().clear();
    CapturedText() = {};
    Setup(m, y0, o);
    tvk::dae::ResetSolverState();
    return Run();
  }

  int *Iwork() { return system_->implicitWork; }
  double Y(int i) const { return system_->states[i]; }
  double YP(int i) const { return system_->derivatives[i]; }
  static std::string Err() { return CapturedText().err; }
  static std::string Out() { return CapturedText().out; }

  GlobalSystem *system_ = nullptr;
  RunOptions opts_;
  std::vector<int> isc_;
};

}  // namespace daetest
