// A small stand-in for the explicit model template and its generated code:
// one explicit model y' = f(t, y) on a system record, with the derivative and
// per-column functions installed as hooks, the template's calls into the ODE
// driver, and the results rows kept in memory. Optional "submodels" run
// inside every evaluation in the order of calls of the discontinuity
// protocol (flags set before each submodel, its request checked and merged
// after it), so that a test can raise discontinuity requests the way
// submodels do; at a branches-free evaluation the states they change in the
// model's variables are copied back into the states.
#pragma once
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/ode_driver.h"

namespace tvk::test {

class OdeTestModel {
 public:
  using Rhs = std::function<void(double t, const double *y, double *dy)>;
  // Runs once per model evaluation after the right-hand side, with its
  // working flag: it may change dy, raise a request through the kernel's
  // request functions or its flag, and change a state through the model's
  // variables (variables()[i] is state i) at a branches-free evaluation.
  using Submodel = std::function<void(double t, const double *y, double *dy, int *flag)>;

  struct Row {
    double t;
    std::vector<double> y;
  };

  OdeTestModel(int n, Rhs rhs) : n_(n), rhs_(std::move(rhs)) {
    tvk::ResetRunParamStatics();
    tvk::ResetAdjacentStatics();
    system = InitGlobalSystem(n, n, n, 0);
    SetGlobalSystem(system);
    current_ = this;
    system->derivativeFunction = &OdeTestModel::Derivatives;
    system->derivativeColumnFunction = &OdeTestModel::Column;
    system->resultsRowHook = &OdeTestModel::RowHook;
    scratch_.resize(n > 0 ? n : 1);
  }
  ~OdeTestModel() {
    // The end of the run and the unload, as the template makes them.
    SetGlobalSystem(system);
    try {
      TvkCallAtEnd(0);
      TvkSignalModelUnload();
    } catch (const tvk::FatalExit &) {
    }
    DeleteGlobalSystem(system);
    SetGlobalSystem(nullptr);
    if (current_ == this) current_ = nullptr;
  }
  OdeTestModel(const OdeTestModel &) = delete;
  OdeTestModel &operator=(const OdeTestModel &) = delete;

  // The template's option setting: print interval, tolerance (mixed error
  // test), final time, maximum step (0: none), run type.
  void Configure(double printInterval, double tolerance, double finalTime, double maxStep = 0.0,
                 int disconPrintout = 0, int runType = 8) {
    RunParams *rp = system->runParams;
    rp->printInterval = printInterval;
    rp->tolerance = tolerance;
    rp->errorType = 0;
    rp->maxTimeStep = maxStep;
    rp->monitorMode = 2;
    rp->disconPrintout = disconPrintout;
    rp->runType = runType;
    rp->finalTime = finalTime;
    ValidateRuntype(static_cast<unsigned>(runType));
    RegisterRunParams(0, tolerance, disconPrintout, 0, 0, 0, runType, 2, printInterval, 0.0, 0.0,
                      maxStep);
    tvkSetupTolerance(rp);
    setfinaltime_(finalTime);
  }

  // The template's initialisation: IntegrateInit at t0 with states y0.
  int Init(double t0, const std::vector<double> &y0) {
    std::memcpy(system->states, y0.data(), sizeof(double) * n_);
    system->firstCall = 1;
    system->coldStart = 1;
    const int r = IntegrateInit(system, t0, t0);
    system->time = t0;
    return r;
  }

  // One integration request up to tEnd, as the template makes it.
  int Run(double tEnd) {
    if (tEnd < system->time) return 0;
    setfinaltime_(tEnd > getfinaltime_() ? tEnd : getfinaltime_());
    const int r = IntegrateStep(system, system->time, tEnd);
    if (r) system->time = tEnd;
    return r;
  }

  // Keeps the records that the output hook writes (the fixed-step path) as
  // rows too: the time and the states held in the model's variables.
  void CaptureOutputRecords() { system->outputResultsHook = &OdeTestModel::OutputHook; }

  ExplicitSolverMember *work() const {
    return static_cast<ExplicitSolverMember *>(system->solverMember);
  }
  const double *states() const { return system->states; }
  double *variables() const { return system->variables; }

  GlobalSystem *system = nullptr;
  std::vector<Row> rows;
  std::vector<Submodel> submodels;
  // When set, the column function recomputes only the rows that depend on
  // the perturbed state (dependency[i][j] true).
  std::vector<std::vector<bool>> dependency;
  long evaluations = 0;                 // full model evaluations
  long columnEvaluations = 0;           // per-column evaluations
  std::function<void(double t)> onRow;  // after each kept results row
  std::vector<int> flagsSeen;           // evaluation flags, when recordFlags is set
  bool recordFlags = false;

 private:
  static void Derivatives(GlobalSystem *s, double *d, double *y, double t, int *flag) {
    OdeTestModel *m = current_;
    SetGlobalSystem(s);
    if (m->recordFlags) m->flagsSeen.push_back(*flag);
    m->evaluations += 1;
    UpFECount(s);
    int accumulated = *flag, working = *flag, stepReductionReported = 0;
    const int reference = *flag;
    if (s->firstCall) GetFlagAddresses(&m->oldFlag_, &m->newFlag_);
    getredstep();
    if (isstabrun_())
      t = getstarttime_();
    else if (*flag == 2)
      SetSimTime(t);
    SetTimeAtThisStep(t);
    std::memcpy(s->variables, y, sizeof(double) * m->n_);
    m->rhs_(t, y, d);
    int instance = 0;
    for (const Submodel &sub : m->submodels) {
      ++instance;
      *m->newFlag_ = working;
      *m->oldFlag_ = *m->newFlag_;
      sub(t, y, d, &working);
      if (working <= 2) working = getnfg_();
      if (accumulated != 5 && reference != 5)
        resdis(&accumulated, &working, &reference, "TESTSUB", instance, &stepReductionReported);
    }
    *flag = accumulated;
    if (*flag == 0)
      for (int i = 0; i < m->n_; ++i) ChangeState(&y[i], s->variables[i]);
    if (s->firstCall) s->firstCall = 0;
  }
  static void Column(GlobalSystem *s, double *column, double *y, double t, int j) {
    OdeTestModel *m = current_;
    SetGlobalSystem(s);
    m->columnEvaluations += 1;
    UpFECount(s);
    m->rhs_(t, y, m->scratch_.data());
    for (int i = 0; i < m->n_; ++i)
      if (m->dependency.empty() || m->dependency[i][j]) column[i] = m->scratch_[i];
  }
  // As the kernel's results row: evaluate at the print time, keep the row
  // unless the evaluation raised the flag.
  static void RowHook(GlobalSystem *s, double t, double *y, double *d, int *flag) {
    OdeTestModel *m = current_;
    const int before = *flag;
    s->derivativeFunction(s, d, y, t, flag);
    if (*flag != before) return;
    m->rows.push_back({t, std::vector<double>(y, y + m->n_)});
    if (m->onRow) m->onRow(t);
  }

  static int OutputHook(GlobalSystem *s, double t) {
    OdeTestModel *m = current_;
    m->rows.push_back({t, std::vector<double>(s->variables, s->variables + m->n_)});
    if (m->onRow) m->onRow(t);
    return 1;
  }

  int n_;
  Rhs rhs_;
  std::vector<double> scratch_;
  int *oldFlag_ = nullptr;
  int *newFlag_ = nullptr;
  static inline OdeTestModel *current_ = nullptr;
};

// Collects everything the library prints while alive.
class PrintCapture {
 public:
  PrintCapture() {
    previous_ = tvkGetFprintf();
    text_ = &buffer_;
    tvkInstallFprintf(&PrintCapture::Hook);
  }
  ~PrintCapture() {
    tvkInstallFprintf(previous_);
    text_ = nullptr;
  }
  const std::string &text() const { return buffer_; }

 private:
  static int Hook(FILE *, const char *format, va_list args) {
    char line[4096];
    const int r = std::vsnprintf(line, sizeof line, format, args);
    if (text_) *text_ += line;
    return r;
  }
  TvkPrintHook previous_;
  std::string buffer_;
  static inline std::string *text_ = nullptr;
};

}  // namespace tvk::test
