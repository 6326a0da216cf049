// The implicit (residual-form) variant of the model template: the model is a
// differential-algebraic system integrated by the DAE driver.
#include <cstdio>
#include <cstring>

#include "kernel/kernel.h"
#include "parameters/gp_direct.h"
#include "template/pending_services.h"
#include "template/template_internal.h"

using tvk::tmpl::Model;

namespace {

// Lengths of the DAE driver's integer and real work vectors.
int IntegerWorkLength(int numUnknowns) { return numUnknowns + 21; }
int RealWorkLength(int numUnknowns) { return 40 + 9 * numUnknowns + numUnknowns * numUnknowns; }

}  // namespace

extern "C" GlobalSystem *setupTvkSystem(void) {
  const TvkModelDescriptor &model = Model();
  GlobalSystem *system = InitGlobalSystem(model.numDifferentialStates, model.numVariables,
                                          model.numUnknowns, model.numExtra);
  SetGlobalSystem(system);
  system->exitHook = ModelTvkExit;
  ConstructFileNames(system, model.baseName, nullptr);
  system->constructionLevel = 0;
  system->numInputs = model.numInputs;
  system->numOutputs = model.numOutputs;
  system->previousInputs = nullptr;
  system->residualFunction = model.residual;
  system->residualColumnFunction = model.residualColumn;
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

int InitializeConditions(GlobalSystem *system, double tStart, int nOutputs) {
  const TvkModelDescriptor &model = Model();
  RunParams *params = system->runParams;
  const int numStates = system->numDifferentialStates;
  const int numUnknowns = system->numUnknowns;
  UnitRoundoff() = d1mach();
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
  if (system->implicitWork)
    std::memset(system->implicitWork, 0, sizeof(int) * size_t(IntegerWorkLength(numUnknowns)));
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
  CheckSimParams(&params->absTolerance, &params->relTolerance, &params->maxTimeStep);
  OverloadStatesWithRegister(system, system->states, 0);
  // A continuation run takes its start time from the previous results file.
  system->readFileHook(system, &tStart, system->states);
  model.setInitValues(system);
  if (SetLADetails) {
    SetLADetails(GetLAFileName(), numStates, system->numVariables, tStart,
                 params->relTolerance, params->absTolerance, getfinaltime_() - tStart);
  }
  if (const char *errorFile = GetErrorFileName()) std::remove(errorFile);
  PerfAnalyzer_Init(system, tStart, getfinaltime_());
  if (isconrun_()) setstarttime_(tStart);
  SetUpLockedStates(GetCircuitName());
  if (IsAssemblyNecessary_()) {
    double *residuals = AssemblyResiduals();
    RunAssemblyPasses(system, [&] {
      int flag = 0;
      system->residualFunction(system, tStart, system->states, system->derivatives, residuals,
                               &flag);
    });
  }
  if (isstabrun_()) params->startTime = tStart;
  params->stabilizingOptions += 4 * params->cautious;
  system->coldStart = 1;
  DIntegrateInit(system, numStates, tStart, getfinaltime_(), params->printInterval,
                 system->states, system->derivatives, params->maxTimeStep, numUnknowns,
                 system->implicitWork, UnitRoundoff(), params->relTolerance,
                 params->absTolerance, params->disconPrintout, IntegerWorkLength(numUnknowns),
                 RealWorkLength(numUnknowns), params->runStatistics, params->stabilizingOptions,
                 params->monitorMode, params->minDisHandling, model.isConstraint);
  SetIntegratorStarted(true);
  system->time = tStart;
  return 1;
}

int SetParamDouble(int index, double value) {
  ModelData *data = Model().modelData;
  const int result = SetParameter_double(data, index, value);
  if (result == 1) SetParameterAsUserDefined(data, index);
  return result;
}

const char *LoadParametersExtension() { return GetFileNameExtension(); }

bool PrintsTimeLine() { return staborcs_() == 0; }

// An implicit model has no fixed-step path; the caller treats 1 as a failed
// initialisation.
int SetUpFixedStepSolver2(double, int, int, int, int, int, double, double) { return 1; }

void BeforeDeleteSystem(GlobalSystem *) {}

}  // namespace tvk::tmpl

extern "C" int tvkOutputs(GlobalSystem *system, double tOut, int nOutputs) {
  RunParams *params = system->runParams;
  if (nOutputs != system->numOutputs) {
    char text[128];
    std::snprintf(text, sizeof text, "TVKOutputs> Expected %d outputs but got %d\n",
                  system->numOutputs, nOutputs);
    DisplayMessage(text);
    return 0;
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
  const int numUnknowns = system->numUnknowns;
  const int result = DIntegrateStep(
      system, system->numDifferentialStates, system->time, tOut, params->printInterval,
      system->states, system->derivatives, params->maxTimeStep, numUnknowns,
      system->implicitWork, tvk::tmpl::UnitRoundoff(), params->relTolerance,
      params->absTolerance, params->disconPrintout, IntegerWorkLength(numUnknowns),
      RealWorkLength(numUnknowns), params->runStatistics, params->stabilizingOptions,
      params->monitorMode, params->minDisHandling, system->coldStart, Model().isConstraint,
      &system->interruptRequested);
  if (result == 0) {
    DisplayMessage("DIntegrateStep failed");
    return 0;
  }
  system->time = tOut;
  return 1;
}

extern "C" void tvkTerminate(GlobalSystem *system) {
  if (!system) return;
  SetGlobalSystem(system);
  RunParams *params = system->runParams;
  const int numUnknowns = system->numUnknowns;
  if (params->runStatistics) WriteRunStats(system);
  ProcessTime(2);
  PerfAnalyzer_SaveStateCount(system);
  PerfAnalyzer_SaveDiscontinuities(system);
  PerfAnalyzer_Close(system);
  system->closeResultsHook(system);
  DIntegrateEnd(system, system->numDifferentialStates, system->time, system->time,
                params->printInterval, system->states, system->derivatives, params->maxTimeStep,
                numUnknowns, system->implicitWork, tvk::tmpl::UnitRoundoff(),
                params->relTolerance, params->absTolerance, params->disconPrintout,
                IntegerWorkLength(numUnknowns), RealWorkLength(numUnknowns),
                params->runStatistics, params->stabilizingOptions, params->monitorMode,
                params->minDisHandling, Model().isConstraint);
  Model().endOfSimulation(system);
  TvkCallAtEnd(tvk::tmpl::ExitStatus());
  Model().resetStores();
}
