// The explicit (derivative-form) variant of the model template: the model is
// a system of ordinary differential equations integrated by the ODE driver,
// or by a fixed-step method (explicit/fixed_step.cpp).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/gp_direct.h"
#include "template/explicit/explicit_template.h"
#include "runtime/solvers/ode_driver.h"
#include "template/template_internal.h"

using tvk::tmpl::Model;

namespace {
double g_cosimSampleTime = 1e30;
// True while the system record borrows the library's variable array.
bool g_staticVariablesInstalled = false;
}  // namespace

extern "C" double *TvkCosimulationSampleTime(void) { return &g_cosimSampleTime; }

extern "C" GlobalSystem *setupTvkSystem(void) {
  const TvkModelDescriptor &model = Model();
  g_cosimSampleTime = 1e30;
  GlobalSystem *system = tvk::tmpl::CreateSystemRecord();
  if (model.staticVariables) {
    std::free(system->variables);
    system->variables = model.staticVariables;
    g_staticVariablesInstalled = true;
  }
  system->derivativeFunction = model.derivative;
  system->derivativeColumnFunction = model.derivativeColumn;
  tvk::tmpl::CompleteModelData(system);
  return system;
}

namespace tvk::tmpl {

std::vector<double> &AssemblyDerivatives() {
  static std::vector<double> dot;
  dot.resize(size_t(Model().numDifferentialStates > 0 ? Model().numDifferentialStates : 1));
  return dot;
}

void RunExplicitAssembly(GlobalSystem *system, double t) {
  double *dot = AssemblyDerivatives().data();
  RunAssemblyPasses(system, [&] {
    int flag = 0;
    system->derivativeFunction(system, dot, system->states, t, &flag);
  });
}

void RequireDerivativeCode(const GlobalSystem *system, const char *entry) {
  // Implicit generated code links with this template too (a library built
  // with the wrong KIND); it has residual functions but no derivative ones.
  if (system->derivativeFunction) return;
  const std::string text =
      std::string(entry) +
      "> The generated code of the model has no derivative functions: it is the code of an "
      "implicit model, and the model library was built with the explicit template (KIND "
      "explicit). Build it with KIND implicit.\n";
  DisplayMessage(text.c_str());
}

int InitializeConditions(GlobalSystem *system, double tStart, int nOutputs) {
  RequireDerivativeCode(system, "TVKInitializeConditions");
  RunParams *params = system->runParams;
  if (!BeginInitialisation(system, tStart, nOutputs)) return 0;
  OverloadStatesWithRegister(system, system->states, 0);
  CheckSimParams(&params->absTolerance, &params->relTolerance, &params->maxTimeStep);
  PrepareRun(system, &tStart, isfixedstepsolver_() == 0);
  if (IsAssemblyNecessary_()) RunExplicitAssembly(system, tStart);
  FinishRunOptions(system, tStart);
  if (IntegrateInit(system, tStart, tStart) == 0) return 0;
  SetIntegratorStarted(true);
  system->time = tStart;
  return 1;
}

int SetParamDouble(int index, double value) {
  ModelData *data = Model().modelData;
  const int result = SetParameter_double(data, index, value);
  if (result == 1) {
    ParameterSet(index);
    SignalInputChange();
  }
  return result;
}

void MoveFinalTime(GlobalSystem *system, double tFinal) {
  // A fixed-step run has no end of its own (its last interval is the one
  // that reaches the run's final time).
  if (isfixedstepsolver_()) return;
  system->runParams->finalTime = tFinal;
  SetFinalTimeInExplSolver(system, tFinal);
}

const char *LoadParametersExtension() { return nullptr; }

bool PrintsTimeLine() { return isstabrun_() == 0; }

void BeforeDeleteSystem(GlobalSystem *system) {
  // The variable array belongs to the library, not to the record.
  if (g_staticVariablesInstalled && system->variables == Model().staticVariables) {
    system->variables = nullptr;
  }
  g_staticVariablesInstalled = false;
}

double IntegrateTo(GlobalSystem *system, double tOut) {
  setfinaltime_(tOut);
  g_cosimSampleTime = tOut;
  // A variable-step request that goes on with the solver's history (the
  // cold-start flag clear) ends at its end without a time event there.
  if (!system->coldStart && !isfixedstepsolver_()) g_cosimSampleTime = 1e30;
  if (isfixedstepsolver_()) {
    TVKDoAFixedStep(tOut);
    return system->time;
  }
  if (IntegrateStep(system, system->time, tOut) == 0) {
    DisplayMessage("IntegrateStep failed");
    return std::nan("");
  }
  return StepEndTime(system, tOut, tvk::ode::TimeReached(system));
}
}  // namespace tvk::tmpl

extern "C" void tvkTerminate(GlobalSystem *system) {
  if (!system) return;
  SetGlobalSystem(system);
  const bool fixedStep = isfixedstepsolver_() != 0;
  const std::exception_ptr failure = tvk::tmpl::BeginTermination(system, !fixedStep);
  if (system->runFlags && !fixedStep) IntegrateEnd(system, system->time, system->time);
  tvk::tmpl::FinishTermination(system, failure);
}
