// The fixed-step path of the explicit template: set-up in place of the ODE
// driver's initialisation, and the integration of each output interval with
// a step that divides it.
#include <cmath>
#include <cstring>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/gp_direct.h"
#include "template/explicit/explicit_template.h"
#include "runtime/solvers/fixed_step.h"
#include "template/template_internal.h"

using tvk::tmpl::Model;

namespace {
int g_integratorType = 0;
}  // namespace

namespace tvk::tmpl {
void SetFixedStepIntegratorType(int type) { g_integratorType = type; }
int FixedStepIntegratorType() { return g_integratorType; }
}  // namespace tvk::tmpl

extern "C" int tvkSetUpFixedStepSolver2(GlobalSystem *system, double tStart, int nInputs,
                                        int nOutputs, int runType, int integratorType, int order,
                                        double fixedStep, double printInterval) {
  const TvkModelDescriptor &model = Model();
  SetGlobalSystem(system);
  tvk::tmpl::RequireDerivativeCode(system, "TVKSetUpFixedStepSolver2");
  tvk::tmpl::RefuseModelWithPorts("TVKSetUpFixedStepSolver2", system);
  if (!tvk::tmpl::StartTimeUsable("TVKSetUpFixedStepSolver2", tStart)) TvkExit(1);
  if (nInputs != system->numInputs) {
    tvkfprintf(stderr, "Expected numinputs = %d, got %d - exit!", system->numInputs, nInputs);
    return 1;
  }
  if (nOutputs != system->numOutputs) {
    tvkfprintf(stderr, "Expected numoutputs = %d, got %d - exit!", system->numOutputs, nOutputs);
    return 2;
  }
  tvk::RegisterEndOfRunClears(system);
  tvk::tmpl::StartRunAtFinalTime(system);
  RunParams *params = system->runParams;
  system->firstCall = 1;
  system->stepCount = 0;
  system->time = -1e30;
  params->monitorMode = 2;
  std::memset(system->explicitWork, 0, sizeof(double) * 13 * size_t(system->numDifferentialStates));
  InitFixedStepIntegrate(system);
  tvk::tmpl::ReadInput(system);
  ValidateRuntype(unsigned(runType));
  ClearStabilizingRun();
  params->fixedStepOrder = order;
  params->fixedStep = fixedStep;
  params->finalTime = 1e30;
  if (printInterval > 0.0) params->printInterval = printInterval;
  params->resultsOff = printInterval > 0.0 ? 0 : 1;
  tvk::tmpl::SetFixedStepIntegratorType(integratorType);
  SetIsUsingFixedSolver((integratorType == 1 ? 100 : 200) + order);
  SetFixedTimeStep(fixedStep);
  recordtinc_(params->printInterval);
  setstarttime_(tStart);
  tvk::tmpl::InitialiseSubmodels(system);
  OverloadStatesWithRegister(system, system->states, 0);
  system->readFileHook(system, &tStart, system->states);
  model.setInitValues(system);
  if (isconrun_()) setstarttime_(tStart);
  if (IsAssemblyNecessary_()) {
    SetUpLockedStates(GetCircuitName());
    tvk::tmpl::RunExplicitAssembly(system, tStart);
  }
  system->time = tStart;
  ProcessTime(0);
  tvk::tmpl::SetIntegratorStarted(true);
  return 0;
}

extern "C" int tvkSetUpFixedStepSolver(GlobalSystem *system, double tStart, int nInputs,
                                       int nOutputs, int integratorType, int order,
                                       double fixedStep, double printInterval) {
  return tvkSetUpFixedStepSolver2(system, tStart, nInputs, nOutputs, 8, integratorType, order,
                                  fixedStep, printInterval);
}

namespace {
// The step for the interval from t to tOut with the run's fixed step h: h
// itself when the interval is a whole number of its steps up to rounding;
// else the interval divided by ceil(dt / h) steps (a step no longer than
// h), or, when that step is off h by more than 0.1 %, by floor(dt / h) (no
// shorter). An interval shorter than h is carried over to the next call
// (0) unless it ends at the run's final time: no call follows, and it is
// taken in one step.
double StepForInterval(double t, double tOut, double h, bool lastInterval) {
  const double dt = tOut - t;
  if (!(h > 0.0) || tvk::WholeSteps(t, tOut, h) > 0.0) return h > 0.0 ? h : dt;
  const double up = std::ceil(dt / h);
  const double down = std::floor(dt / h);
  const double step = dt / up;
  if (std::fabs(step - h) <= 0.001 * h) return step;
  if (down > 0.0) return dt / down;
  return lastInterval ? dt : 0.0;
}

// The run's print times are counted in the steps of its first interval (a
// print interval of a whole number of them). A later interval divided into
// steps longer than that print interval passed two print times in one step,
// and sent the row of one of them only: its steps are made no longer than
// the print interval (the interval divided into that many more steps).
double StepWithinPrintInterval(double t, double tOut, double step, double printInterval) {
  if (!(printInterval > 0.0) || !(step > printInterval)) return step;
  const double whole = tvk::WholeSteps(t, tOut, printInterval);
  return (tOut - t) / (whole > 0.0 ? whole : std::ceil((tOut - t) / printInterval));
}
}  // namespace

extern "C" void TVKDoAFixedStep(double tOut) {
  GlobalSystem *system = GetGlobalSystem();
  RunParams *params = system->runParams;
  if (system->firstCall) {
    SetIsPrinting(system);
    int flag = 0;
    system->derivativeFunction(system, system->explicitWork, system->states, system->time, &flag);
    ClearIsPrinting(system);
  }
  const double dt = tOut - system->time;
  tvk::SetInterrupt(system, 0);
  if (dt <= 0.0) return;
  double step =
      StepForInterval(system->time, tOut, params->fixedStep, tOut >= tvk::tmpl::RunFinalTime());
  if (step == 0.0) return;
  if (!params->resultsOff)
    step = StepWithinPrintInterval(system->time, tOut, step, FixedStepPrintInterval(system));
  // The run takes the step chosen here (the one its warning names and its
  // print interval is rounded to), not the .sim's.
  SetFixedTimeStep(step);
  // The run's final time has its row once, whichever interval reaches it.
  SetFixedStepFinalTime(system, tvk::tmpl::RunFinalTime());
  FixedStepIntegrate(system, system->numDifferentialStates, system->time, tOut,
                     params->printInterval, system->states, system->explicitWork,
                     tvk::tmpl::FixedStepIntegratorType(), params->fixedStepOrder, step);
  // The model is where the integrator stopped: tOut, or the end of the step
  // after which an interrupt stopped it (its state is that step's).
  system->time = std::fmin(FixedStepTimeReached(system), tOut);
}

namespace tvk::tmpl {

int SetUpFixedStepSolver2(double tStart, int nInputs, int nOutputs, int runType, int integratorType,
                          int order, double fixedStep, double printInterval) {
  GlobalSystem *system = SystemForLifeCycle("TVKSetUpFixedStepSolver2");
  if (!system) return 1;
  BeginNewRun(system);
  const int result = tvkSetUpFixedStepSolver2(system, tStart, nInputs, nOutputs, runType,
                                              integratorType, order, fixedStep, printInterval);
  return tvk::InterruptRequested(system) ? 1 : result;
}

}  // namespace tvk::tmpl
