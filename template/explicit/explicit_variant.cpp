// The explicit (derivative-form) variant of the model template: the model is
// a system of ordinary differential equations integrated by the ODE driver,
// or by a fixed-step method (explicit/fixed_step.cpp).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel/kernel.h"
#include "parameters/gp_direct.h"
#include "template/explicit/explicit_template.h"
#include "template/pending_services.h"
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
  GlobalSystem *system = InitGlobalSystem(model.numDifferentialStates, model.numVariables,
                                          model.numUnknowns, model.numExtra);
  SetGlobalSystem(system);
  system->exitHook = ModelTvkExit;
  g_cosimSampleTime = 1e30;
  ConstructFileNames(system, model.baseName, nullptr);
  system->constructionLevel = 0;
  if (model.staticVariables) {
    std::free(system->variables);
    system->variables = model.staticVariables;
    g_staticVariablesInstalled = true;
  }
  system->numInputs = model.numInputs;
  system->numOutputs = model.numOutputs;
  system->derivativeFunction = model.derivative;
  system->derivativeColumnFunction = model.derivativeColumn;
  tvk::tmpl::ExitStatus() = 0;
  ModelData *data = model.modelData;
  data->variables = system->variables;
  data->numVariables = system->numVariables;
  data->states = system->states;
  data->numStates = system->numUnknowns;
  data->extras = system->extras;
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

int InitializeConditions(GlobalSystem *system, double tStart, int nOutputs) {
  const TvkModelDescriptor &model = Model();
  RunParams *params = system->runParams;
  const int numStates = system->numDifferentialStates;
  if (nOutputs != system->numOutputs) {
    DisplayMessage("TVKInitializeConditions> The number of outputs does not correspond\n");
    return 0;
  }
  SetGlobalSystemFixed(system, model.numFixed, model.fixedVariables);
  system->firstCall = 1;
  system->coldStart = 1;
  system->time = -1e30;
  for (int i = 0; i < numStates; ++i) {
    system->stepControlCounts[i] = 0;
    system->derivatives[i] = 0.0;
  }
  model.input(system, system->states);
  recordtinc_(params->printInterval);
  setstarttime_(tStart);
  model.preInitialize(system, system->states);
  if (NeedReloadInputFiles()) {
    ClearGPs();
    model.input(system, system->states);
    ClearReloadedFiles();
  }
  model.initialize(system, system->states);
  OverloadStatesWithRegister(system, system->states, 0);
  CheckSimParams(&params->absTolerance, &params->relTolerance, &params->maxTimeStep);
  // A continuation run takes its start time from the previous results file.
  system->readFileHook(system, &tStart, system->states);
  model.setInitValues(system);
  if (SetLADetails) {
    SetLADetails(GetLAFileName(), numStates, system->numVariables, tStart,
                 params->relTolerance, params->absTolerance, getfinaltime_() - tStart);
  }
  if (const char *errorFile = GetErrorFileName()) std::remove(errorFile);
  if (!isfixedstepsolver_()) PerfAnalyzer_Init(system, tStart, getfinaltime_());
  if (isconrun_()) setstarttime_(tStart);
  SetUpLockedStates(GetCircuitName());
  if (IsAssemblyNecessary_()) RunExplicitAssembly(system, tStart);
  if (isstabrun_()) params->startTime = tStart;
  params->stabilizingOptions += 4 * params->cautious;
  if (IntegrateInit(system, tStart, tStart) == 0) return 0;
  SetIntegratorStarted(true);
  system->time = tStart;
  return 1;
}

int SetParamDouble(int index, double value) {
  ModelData *data = Model().modelData;
  const int result = SetParameter_double(data, index, value);
  if (result == 1) {
    SetParameterAsUserDefined(data, index);
    SignalInputChange();
  }
  return result;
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

}  // namespace tvk::tmpl

extern "C" int tvkOutputs(GlobalSystem *system, double tOut, int nOutputs) {
  RunParams *params = system->runParams;
  if (nOutputs != system->numOutputs) {
    char text[128];
    std::snprintf(text, sizeof text, "TVKOutputs> Expected %d outputs but got %d\n",
                  system->numOutputs, nOutputs);
    DisplayMessage(text);
    TvkExit(1);
  }
  if (!tvk::tmpl::IntegratorStarted()) {
    tvkfprintf(stderr, "\nThe model has not been initialised: nothing can be integrated.\n");
    return 0;
  }
  if (params->runType == 4) return 1;
  if (system->time > tOut) {
    DisplayMessage("trying to integrate backwards\n");
    return 0;
  }
  setfinaltime_(tOut);
  g_cosimSampleTime = tOut;
  if (isfixedstepsolver_()) {
    TVKDoAFixedStep(tOut);
    return 1;
  }
  if (IntegrateStep(system, system->time, tOut) == 0) {
    DisplayMessage("IntegrateStep failed");
    return 0;
  }
  system->time = tOut;
  return 1;
}

extern "C" void tvkTerminate(GlobalSystem *system) {
  if (!system) return;
  SetGlobalSystem(system);
  RunParams *params = system->runParams;
  if (params && params->runStatistics) WriteRunStats(system);
  ProcessTime(2);
  const bool fixedStep = isfixedstepsolver_() != 0;
  if (!fixedStep) {
    PerfAnalyzer_SaveStateCount(system);
    PerfAnalyzer_SaveDiscontinuities(system);
    PerfAnalyzer_Close(system);
  }
  system->closeResultsHook(system);
  if (system->runFlags && !fixedStep) IntegrateEnd(system, system->time, system->time);
  Model().endOfSimulation(system);
  TvkCallAtEnd(tvk::tmpl::ExitStatus());
  Model().resetStores();
}
