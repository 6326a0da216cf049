// The exported interface of a model library and the parts of the model life
// cycle that the implicit and the explicit variant share.
//
// Every export catches tvk::FatalExit (raised by TvkExit through the exit
// hook ModelTvkExit) and anything else that would otherwise leave the
// library: the guarded exports return the exit code (or 0, as their contract
// says), the others their failure value.
//
// The guards also clear the caller's upper vector state on entry (see
// runtime/kernel/vector_state.h): the runner's Qt code can leave it in use,
// and the model's libm calls would pay for it on every switch.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/gp_direct.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/kernel/vector_state.h"
#include "template/generated_support.h"
#include "template/model_exports.h"
#include "template/template_internal.h"

namespace tvk::tmpl {
namespace {

int g_exitStatus = 0;
double g_unitRoundoff = 0.0;
bool g_integratorStarted = false;
// Set by a termination; a new initialisation clears it.
bool g_terminated = false;
// From the start of an initialisation to the termination of its run.
bool g_runOpen = false;
std::vector<double> g_assemblyResiduals;
// The final time the host set last with TVKSetFinalTime while the library
// is loaded (before the set-up exports or during a run); none: the
// kernel's default.
std::optional<double> g_hostFinalTime;

// The kernel's final time as the library found it, before the template
// first set it: the default of a run whose host sets none. (The explicit
// output step moves the kernel's final time to each step's end, so it is
// read once, at the first creation of a system record or the first
// TVKSetFinalTime, whichever comes first.)
double KernelDefaultFinalTime() {
  static const double value = getfinaltime_();
  return value;
}

// Result of an export that caught something other than a fatal exit (an
// allocation failure of the C++ library, for instance).
void ReportUnexpected(const char *where) {
  try {
    tvkfprintf(stderr, "\nUnexpected error in %s.\n", where);
  } catch (...) {
  }
  g_exitStatus = 1;
}

// Runs an export body; a fatal exit gives its code, anything else 1.
template <typename Body>
int CodeOnFatal(const char *where, Body body) noexcept {
  ClearUpperVectorState();
  try {
    return body();
  } catch (const FatalExit &exit) {
    return exit.code;
  } catch (...) {
    ReportUnexpected(where);
    return 1;
  }
}

// Runs an export body; any failure gives the given value.
template <typename Result, typename Body>
Result ValueOnFailure(const char *where, Result failure, Body body) noexcept {
  ClearUpperVectorState();
  try {
    return body();
  } catch (const FatalExit &) {
    return failure;
  } catch (...) {
    ReportUnexpected(where);
    return failure;
  }
}

// Runs an export body without result; failures are swallowed.
template <typename Body>
void Quietly(const char *where, Body body) noexcept {
  ClearUpperVectorState();
  try {
    body();
  } catch (const FatalExit &) {
  } catch (...) {
    ReportUnexpected(where);
  }
}

}  // namespace

const TvkModelDescriptor &Model() { return tvkModelDescriptor; }

GlobalSystem *EnsureSystem() {
  if (GlobalSystem *system = GetGlobalSystem()) return system;
  return SetGlobalSystem(SASsetupsystem());
}

int &ExitStatus() { return g_exitStatus; }
double &UnitRoundoff() { return g_unitRoundoff; }

double *AssemblyResiduals() {
  g_assemblyResiduals.resize(size_t(Model().numUnknowns > 0 ? Model().numUnknowns : 1));
  return g_assemblyResiduals.data();
}

double RunFinalTime() { return g_hostFinalTime ? *g_hostFinalTime : KernelDefaultFinalTime(); }

bool HostSetFinalTime() { return g_hostFinalTime.has_value(); }

void StartRunAtFinalTime(GlobalSystem *system) {
  setfinaltime_(RunFinalTime());
  system->runParams->finalTime = RunFinalTime();
}

bool StartTimeUsable(const char *entry, double tStart) {
  if (std::isfinite(tStart)) return true;
  tvkfprintf(stderr, "%s> The start time %g cannot be used: it must be a finite number.\n", entry,
             tStart);
  return false;
}

void RefuseModelWithPorts(const char *entry, const GlobalSystem *system) {
  if (system->numInputs == 0 && system->numOutputs == 0) return;
  tvkfprintf(stderr,
             "%s> The model declares %d co-simulation input%s and %d output%s, which this model "
             "library cannot hand to it (it reads no input and writes no output): the model is "
             "not run.\n",
             entry, system->numInputs, system->numInputs == 1 ? "" : "s", system->numOutputs,
             system->numOutputs == 1 ? "" : "s");
  TvkExit(1);
}

void ParameterSet(int index) {
  SetParameterAsUserDefined(Model().modelData, index);
  // During a run the next step starts the solver afresh, as after a changed
  // input.
  GlobalSystem *system = GetGlobalSystem();
  if (system && IntegratorStarted()) system->coldStart = 1;
}

void RecordInputs(GlobalSystem *system, int nInputs, const double *inputs) {
  if (nInputs != system->numInputs || nInputs <= 0 || !inputs) return;
  if (!system->previousInputs) {
    system->previousInputs =
        static_cast<double *>(std::calloc(size_t(system->numInputs), sizeof(double)));
    if (!system->previousInputs) MemoryError("RecordInputs");
  }
  std::memcpy(system->previousInputs, inputs, sizeof(double) * size_t(nInputs));
}

void BeginNewRun(GlobalSystem *system) {
  // What a termination clears (the at-end registry, the submodels' stores,
  // the results file) would otherwise stay from the earlier run: the
  // pneumatic gases, for one, would be defined twice.
  if (g_runOpen) tvkTerminate(system);
  g_runOpen = true;
  SetIntegratorStarted(false);
  // An interrupt requested before this initialisation belongs to an earlier
  // run (or to none): left pending, it stopped the new run's start.
  tvk::SetInterrupt(system, 0);
}

void SetIntegratorStarted(bool started) {
  g_integratorStarted = started;
  g_terminated = false;
}
bool IntegratorStarted() { return g_integratorStarted; }

void FillTolerances(GlobalSystem *system) { tvkSetupTolerance(system->runParams); }

GlobalSystem *CreateSystemRecord() {
  const TvkModelDescriptor &model = Model();
  GlobalSystem *system = InitGlobalSystem(model.numDifferentialStates, model.numVariables,
                                          model.numUnknowns, model.numExtra);
  SetGlobalSystem(system);
  // Installed at once so that a failure while the file names are built
  // already ends in the guard.
  system->exitHook = ModelTvkExit;
  ConstructFileNames(system, model.baseName, nullptr);
  system->constructionLevel = 0;
  system->numInputs = model.numInputs;
  system->numOutputs = model.numOutputs;
  system->previousInputs = nullptr;
  ExitStatus() = 0;
  KernelDefaultFinalTime();
  return system;
}

void CompleteModelData(GlobalSystem *system) {
  ModelData *data = Model().modelData;
  data->variables = system->variables;
  data->numVariables = system->numVariables;
  data->states = system->states;
  data->numStates = system->numUnknowns;
  data->extras = system->extras;
}

void ReadInput(GlobalSystem *system) {
  Model().input(system, system->states);
  // A set with two names of one kind that differ only in case was not read,
  // and the values of the other sets would reach the model in its place:
  // the run ends here, before the submodels are initialised (the line that
  // names the pair and its file was printed when the set was read).
  if (!tvk::NoGlobalParamSetRefused()) TvkExit(1);
}

void InitialiseSubmodels(GlobalSystem *system) {
  const TvkModelDescriptor &model = Model();
  model.preInitialize(system, system->states);
  if (NeedReloadInputFiles()) {
    ClearGPs();
    ReadInput(system);
    ClearReloadedFiles();
  }
  model.initialize(system, system->states);
}

bool BeginInitialisation(GlobalSystem *system, double tStart, int nOutputs) {
  const TvkModelDescriptor &model = Model();
  if (nOutputs != system->numOutputs) {
    DisplayMessage("TVKInitializeConditions> The number of outputs does not correspond\n");
    return false;
  }
  RegisterEndOfRunClears(system);
  StartRunAtFinalTime(system);
  SetGlobalSystemFixed(system, model.numFixed, model.fixedVariables);
  system->firstCall = 1;
  system->coldStart = 1;
  system->time = -1e30;
  for (int i = 0; i < system->numDifferentialStates; ++i) {
    system->stepControlCounts[i] = 0;
    system->derivatives[i] = 0.0;
  }
  ReadInput(system);
  recordtinc_(system->runParams->printInterval);
  setstarttime_(tStart);
  InitialiseSubmodels(system);
  return true;
}

void PrepareRun(GlobalSystem *system, double *tStart, bool performanceLog) {
  RunParams *params = system->runParams;
  system->readFileHook(system, tStart, system->states);
  Model().setInitValues(system);
  SetLADetails(GetLAFileName(), system->numDifferentialStates, system->numVariables, *tStart,
               params->relTolerance, params->absTolerance, getfinaltime_() - *tStart);
  if (const char *errorFile = GetErrorFileName()) std::remove(errorFile);
  if (performanceLog) PerfAnalyzer_Init(system, *tStart, getfinaltime_());
  if (isconrun_()) setstarttime_(*tStart);
  SetUpLockedStates(GetCircuitName());
}

void FinishRunOptions(GlobalSystem *system, double tStart) {
  RunParams *params = system->runParams;
  if (isstabrun_()) params->startTime = tStart;
  params->stabilizingOptions += 4 * params->cautious;
}

void CountMismatch(const char *format, int expected, int given) {
  char text[128];
  std::snprintf(text, sizeof text, format, expected, given);
  DisplayMessage(text);
  TvkExit(1);
}

void CheckRunSettings(double tStart, double printInterval, double tolerance, int errorType) {
  bool usable = StartTimeUsable("OXTALInitModel", tStart);
  if (errorType < 0 || errorType > 2) {
    tvkfprintf(stderr,
               "OXTALInitModel> The error type %d cannot be used: it is 0 (mixed), 1 (relative) "
               "or 2 (absolute).\n",
               errorType);
    usable = false;
  }
  if (!(tolerance > 0.0) || !std::isfinite(tolerance)) {
    tvkfprintf(stderr,
               "OXTALInitModel> The tolerance %g cannot be used: it must be a positive number.\n",
               tolerance);
    usable = false;
  }
  if (printInterval == 0.0 || !std::isfinite(printInterval)) {
    tvkfprintf(stderr,
               "OXTALInitModel> The print interval %g cannot be used: it must be a positive "
               "number (a negative one is taken for its size with the results off).\n",
               printInterval);
    usable = false;
  }
  if (!usable) TvkExit(1);
}

int CheckOutputRequest(GlobalSystem *system, double tOut, int nOutputs) {
  if (nOutputs != system->numOutputs)
    CountMismatch("TVKOutputs> Expected %d outputs but got %d\n", system->numOutputs, nOutputs);
  if (!IntegratorStarted()) {
    if (g_terminated) {
      tvkfprintf(stderr,
                 "\nThe run of the model has been terminated: nothing can be integrated until it "
                 "is initialised again.\n");
    } else {
      tvkfprintf(stderr, "\nThe model has not been initialised: nothing can be integrated.\n");
    }
    return 0;
  }
  // A step to a time that is not a number would leave the model's clock
  // there and integrate nothing after it.
  if (!std::isfinite(tOut)) {
    tvkfprintf(stderr,
               "\nThe end time of the step (%g) is not a finite number: the step is refused and "
               "the model stays at %.17g.\n",
               tOut, system->time);
    return 0;
  }
  // The run ends at its final time: past it the integrators have no output
  // times (the explicit one wrote the final row again and again until it
  // gave up, the implicit one stopped at the final time and said the step
  // was done).
  if (tOut > tvk::LaterByMargin(RunFinalTime(), system->runParams->printInterval)) {
    tvkfprintf(stderr,
               "\nThe end time of the step (%.17g) is after the final time of the run (%.17g, %s): "
               "the step is refused and the model stays at %.17g.\n",
               tOut, RunFinalTime(),
               HostSetFinalTime() ? "set with TVKSetFinalTime"
                                  : "the default, as no final time was set with TVKSetFinalTime",
               system->time);
    return 0;
  }
  if (system->runParams->runType == 4) return 1;
  if (system->time > tOut) {
    DisplayMessage("trying to integrate backwards\n");
    return 0;
  }
  return -1;
}

StepEnd OutputStep(GlobalSystem *system, double tOut, int nOutputs) {
  if (const int done = CheckOutputRequest(system, tOut, nOutputs); done >= 0)
    return done ? StepEnd::Reached : StepEnd::Failed;
  const double reached = IntegrateTo(system, tOut);
  if (std::isnan(reached)) return StepEnd::Failed;
  system->time = reached;
  return reached < tOut && tvk::InterruptRequested(system) ? StepEnd::Interrupted
                                                           : StepEnd::Reached;
}

double StepEndTime(GlobalSystem *system, double tOut, double reached) {
  const double end = std::fmin(tOut, RunFinalTime());
  if (tvk::InterruptRequested(system) &&
      reached < tvk::EarlierByMargin(end, system->runParams->printInterval))
    return reached;
  return tOut;
}

int CosimulationStepResult(GlobalSystem *system, double tOut, StepEnd end) {
  if (end == StepEnd::Interrupted)
    tvkfprintf(stderr,
               "\nThe step to %.17g was interrupted (TVKRequestSimulationInterupt): the model "
               "stays at %.17g, the time it reached, and the next step goes on from there.\n",
               tOut, system->time);
  return end == StepEnd::Reached ? 1 : 0;
}

namespace {
// Runs one step of a termination: a failure in it (a fatal exit, say, of a
// results file that cannot be written) does not keep the steps after it
// from running; the first one is kept in `failure` for the termination's
// end.
template <typename Step>
void TerminationStep(std::exception_ptr &failure, Step step) {
  try {
    step();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
}
}  // namespace

std::exception_ptr BeginTermination(GlobalSystem *system, bool performanceLog) {
  SetGlobalSystem(system);
  g_integratorStarted = false;
  g_terminated = true;
  g_runOpen = false;
  std::exception_ptr failure;
  if (system->runParams && system->runParams->runStatistics)
    TerminationStep(failure, [&] { WriteRunStats(system); });
  TerminationStep(failure, [] { ProcessTime(2); });
  if (performanceLog) {
    TerminationStep(failure, [&] {
      PerfAnalyzer_SaveStateCount(system);
      PerfAnalyzer_SaveDiscontinuities(system);
    });
    TerminationStep(failure, [&] { PerfAnalyzer_Close(system); });
  }
  TerminationStep(failure, [&] { system->closeResultsHook(system); });
  return failure;
}

void FinishTermination(GlobalSystem *system, std::exception_ptr failure) {
  TerminationStep(failure, [&] { Model().endOfSimulation(system); });
  TerminationStep(failure, [] { TvkCallAtEnd(ExitStatus()); });
  TerminationStep(failure, [] { Model().resetStores(); });
  if (failure) std::rethrow_exception(failure);
}

void SettleResultsFile(int initialisationCode) {
  // An initialisation that did not start the integrator leaves the previous
  // results file as it was: its new file is removed.
  if (initialisationCode != 0 || !IntegratorStarted()) tvk::DiscardResultsFile(GetGlobalSystem());
}

}  // namespace tvk::tmpl

using tvk::tmpl::Model;

// ---------------------------------------------------------------------------
// Set-up of the system record and the life cycle shared by both variants.

extern "C" GlobalSystem *SASsetupsystem(void) {
  GlobalSystem *system = setupTvkSystem();
  if (!system->resultsStream && system->initResultsHook) {
    system->resultsStream = system->initResultsHook(system->numVariables);
    if (system->resultsStream) system->resultsStream->resultsOff = system->runParams->resultsOff;
  }
  tvk::tmpl::AttachRunnerGlue(system);
  system->exitHook = ModelTvkExit;
  return system;
}

extern "C" void ModelTvkExit(GlobalSystem *, int code) {
  tvk::tmpl::ExitStatus() = code;
  if (code != 0) ProcessTime(2);
  throw tvk::FatalExit{code};
}

extern "C" int tvkSetOptions(GlobalSystem *system, double printInterval, double maxTimeStep,
                             double tolerance, int errorType, int monitorMode,
                             int discontinuityPrintout, int runStatistics, int runFlags,
                             int cautious) {
  SetGlobalSystem(system);
  RunParams *params = system->runParams;
  params->resultsOff = printInterval <= 0.0 ? 1 : 0;
  params->printInterval = printInterval < 0.0 ? -printInterval : printInterval;
  params->maxTimeStep = maxTimeStep;
  params->tolerance = tolerance;
  params->monitorMode = monitorMode;
  params->disconPrintout = discontinuityPrintout;
  params->runStatistics = runStatistics;
  ValidateRuntype(unsigned(runFlags));
  params->runType = runFlags;
  params->cautious = cautious;
  RegisterRunParams(errorType, tolerance, discontinuityPrintout, runStatistics, 0, cautious,
                    runFlags, 2, params->printInterval, 0.0, 0.0, maxTimeStep);
  if (cautious) {
    double step = params->printInterval;
    setmaxstep_(&step);
  }
  tvk::tmpl::FillTolerances(system);
  return 1;
}

extern "C" void tvkInitModel(GlobalSystem *system, double tStart, double printInterval,
                             double maxTimeStep, double tolerance, int errorType, int monitorMode,
                             int discontinuityPrintout, int runStatistics, int runFlags,
                             int cautious, int nInputs, int nOutputs, double *inputs, double *) {
  SetGlobalSystem(system);
  tvk::tmpl::RefuseModelWithPorts("OXTALInitModel", system);
  system->stepCount = 0;
  tvkInputs(system, nInputs);
  tvk::tmpl::RecordInputs(system, nInputs, inputs);
  tvk::tmpl::CheckRunSettings(tStart, printInterval, tolerance, errorType);
  tvkSetOptions(system, printInterval, maxTimeStep, tolerance, errorType, monitorMode,
                discontinuityPrintout, runStatistics, runFlags, cautious);
  if (tvk::tmpl::InitializeConditions(system, tStart, nOutputs) == 0) TvkExit(1);
}

extern "C" int tvkInputs(GlobalSystem *system, int nInputs) {
  if (nInputs != system->numInputs)
    tvk::tmpl::CountMismatch("TVKInputs> Expected %d inputs but got %d\n", system->numInputs,
                             nInputs);
  return 1;
}

extern "C" int tvkOutputs(GlobalSystem *system, double tOut, int nOutputs) {
  return tvk::tmpl::CosimulationStepResult(system, tOut,
                                           tvk::tmpl::OutputStep(system, tOut, nOutputs));
}

namespace tvk::tmpl {
namespace {
// The body of TVKdoAStep2 and OXTALdoAStep2.
StepEnd DoAStep2(GlobalSystem *system, double tOut, int nInputs, int nOutputs) {
  SetGlobalSystem(system);
  tvk::SetInterrupt(system, 0);
  if (tvkInputs(system, nInputs) == 0) return StepEnd::Failed;
  const StepEnd end = OutputStep(system, tOut, nOutputs);
  if (end != StepEnd::Failed) ++system->stepCount;
  return end;
}
}  // namespace
}  // namespace tvk::tmpl

extern "C" int tvkDoAStep2(GlobalSystem *system, double tOut, int nInputs, int nOutputs, double *,
                           double *) {
  return tvk::tmpl::CosimulationStepResult(system, tOut,
                                           tvk::tmpl::DoAStep2(system, tOut, nInputs, nOutputs));
}

extern "C" int tvkdoAStep(GlobalSystem *system, double tOut, int nInputs, int nOutputs,
                          double *inputs, double *) {
  SetGlobalSystem(system);
  tvk::SetInterrupt(system, 0);
  // The count first: the comparison below reads that many stored inputs.
  if (tvkInputs(system, nInputs) == 0) return 0;
  const tvk::tmpl::StepEnd end = tvk::tmpl::OutputStep(system, tOut, nOutputs);
  if (end == tvk::tmpl::StepEnd::Failed) return 0;
  // From the third step on, the next step continues the solver unless an
  // input changed (a model without inputs: always); a changed parameter
  // asks for a restart too (TVKSetParam_*).
  if (nInputs > 0 && (!system->previousInputs || !inputs))
    system->coldStart = 1;
  else
    CheckIfColdStartNeed(system->previousInputs, inputs, nInputs, system->stepCount,
                         &system->coldStart);
  tvk::tmpl::RecordInputs(system, nInputs, inputs);
  ++system->stepCount;
  return tvk::tmpl::CosimulationStepResult(system, tOut, end);
}

// ---------------------------------------------------------------------------
// Exports: set-up, file names and sizes.

TVK_EXPORT int TVKGetTemplateVersion(void) { return 100; }

TVK_EXPORT int TVKInitSizes(int *nInputs, int *nOutputs, int *nStates, int *nImplicit) {
  const TvkModelDescriptor &model = Model();
  if (nInputs) *nInputs = model.numInputs;
  if (nOutputs) *nOutputs = model.numOutputs;
  if (nStates) *nStates = model.numDifferentialStates;
  if (nImplicit) *nImplicit = model.numUnknowns - model.numDifferentialStates;
  return 1;
}

TVK_EXPORT int TVKGetSizes(int *nInputs, int *nOutputs, int *nStates, int *nImplicit) {
  return TVKInitSizes(nInputs, nOutputs, nStates, nImplicit);
}

TVK_EXPORT int _constructFileNames(const char *baseName, const char *extension) {
  return tvk::tmpl::ValueOnFailure("_constructFileNames", 0, [&] {
    GlobalSystem *system = tvk::tmpl::EnsureSystem();
    ConstructFileNames(system, baseName, extension);
    return 0;
  });
}

TVK_EXPORT void _changeResultFileName(const char *resultsFileName) {
  tvk::tmpl::Quietly("_changeResultFileName", [&] {
    GlobalSystem *system = tvk::tmpl::EnsureSystem();
    if (resultsFileName) ChangeResultFileName(system, resultsFileName);
  });
}

TVK_EXPORT int TVKWorkingDir(const char *directory) {
  return tvk::tmpl::ValueOnFailure("TVKWorkingDir", 0, [&] {
    GlobalSystem *system = GetGlobalSystem();
    if (!system) return 0;
    std::string path = directory ? directory : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += Model().baseName;
    ConstructFileNames(system, path.c_str(), nullptr);
    return 0;
  });
}

TVK_EXPORT int TVKSetFinalTime(double tFinal) {
  tvk::tmpl::KernelDefaultFinalTime();
  // No run can end at a time that is not a number, nor at an infinite one
  // (no end would ever be refused): the final time stays as it was.
  if (!std::isfinite(tFinal)) {
    tvkfprintf(stderr,
               "TVKSetFinalTime> The final time %g cannot be used: it must be a finite number "
               "(the final time stays %.17g).\n",
               tFinal, tvk::tmpl::RunFinalTime());
    return 0;
  }
  tvk::tmpl::g_hostFinalTime = tFinal;
  setfinaltime_(tFinal);
  // During a run the integrator's end moves with it.
  GlobalSystem *system = GetGlobalSystem();
  if (system && tvk::tmpl::IntegratorStarted()) tvk::tmpl::MoveFinalTime(system, tFinal);
  return 1;
}

TVK_EXPORT int TVKInstallfprintf(TvkPrintHook hook) {
  tvkInstallFprintf(hook);
  return 1;
}

// ---------------------------------------------------------------------------
// Exports: parameters.

namespace {
ModelData *Parameters() {
  tvk::tmpl::EnsureSystem();
  return Model().modelData;
}
}  // namespace

TVK_EXPORT int TVKGetParam_type(int index, int *type) {
  return tvk::tmpl::ValueOnFailure("TVKGetParam_type", -3,
                                   [&] { return GetParameter_type(Parameters(), index, type); });
}

TVK_EXPORT int TVKGetParam_int(int index, int *value) {
  return tvk::tmpl::ValueOnFailure("TVKGetParam_int", -3,
                                   [&] { return GetParameter_int(Parameters(), index, value); });
}

TVK_EXPORT int TVKGetParam_double(int index, double *value) {
  return tvk::tmpl::ValueOnFailure("TVKGetParam_double", -3,
                                   [&] { return GetParameter_double(Parameters(), index, value); });
}

TVK_EXPORT int TVKGetParam_string(int index, const char **value) {
  return tvk::tmpl::ValueOnFailure("TVKGetParam_string", -3, [&] {
    char *text = nullptr;
    const int result = GetParameter_string(Parameters(), index, &text);
    if (result == 1 && value) *value = text;
    return result;
  });
}

TVK_EXPORT int TVKSetParam_int(int index, int value) {
  return tvk::tmpl::ValueOnFailure("TVKSetParam_int", -3, [&] {
    ModelData *data = Parameters();
    const int result = SetParameter_int(data, index, value);
    if (result == 1) tvk::tmpl::ParameterSet(index);
    return result;
  });
}

TVK_EXPORT int TVKSetParam_double(int index, double value) {
  return tvk::tmpl::ValueOnFailure("TVKSetParam_double", -3, [&] {
    Parameters();
    return tvk::tmpl::SetParamDouble(index, value);
  });
}

TVK_EXPORT int TVKSetParam_string(int index, const char *value) {
  return tvk::tmpl::ValueOnFailure("TVKSetParam_string", -3, [&] {
    ModelData *data = Parameters();
    const int result = SetParameter_string(data, index, value);
    if (result == 1) tvk::tmpl::ParameterSet(index);
    return result;
  });
}

TVK_EXPORT int TVKFindParamFromVariable(int variableIndex, int *paramIndex, int *kind) {
  return tvk::tmpl::ValueOnFailure("TVKFindParamFromVariable", -3, [&] {
    int entry = -1;
    int entryKind = 0;
    const int result = FindParamFromVariable(Model().modelData, variableIndex, &entry, &entryKind);
    if (paramIndex) *paramIndex = entry;
    if (kind && result == 1) *kind = entryKind;
    return result;
  });
}

TVK_EXPORT int TVKLoadParameters(void) {
  GlobalSystem *system = nullptr;
  try {
    system = tvk::tmpl::EnsureSystem();
  } catch (...) {
    return 0;
  }
  return tvk::tmpl::ValueOnFailure("TVKLoadParameters", 0, [&] {
    const char *dataFile = GetDataFileName();
    if (!dataFile) {
      ConstructFileNames(system, Model().baseName, tvk::tmpl::LoadParametersExtension());
      dataFile = GetDataFileName();
    }
    char message[TVK_PARAM_ERROR_TEXT_SIZE] = {0};
    const int result = LoadParameterFromFile(dataFile, Model().modelData, message);
    // The host learns the reason, not only the code, through the model's
    // text output.
    if (result != 1) tvk::gen::PrintParameterLoadFailure(result, message);
    return result;
  });
}

TVK_EXPORT int TVKGetErrorMsg(int code, char *buffer, int size) {
  return tvk::tmpl::ValueOnFailure("TVKGetErrorMsg", 1, [&] {
    GetParamErrorMsg(code, buffer, size);
    return 1;
  });
}

// ---------------------------------------------------------------------------
// Exports: global parameters (guarded: 0 after a fatal exit).

TVK_EXPORT int TVKChangeOrAddRealGlobalParamValue(const char *name, double value) {
  return tvk::tmpl::ValueOnFailure("TVKChangeOrAddRealGlobalParamValue", 0,
                                   [&] { return ChangeOrAddRealGlobalParamValue(name, value, 1); });
}

TVK_EXPORT int TVKChangeOrAddIntGlobalParamValue(const char *name, int value) {
  return tvk::tmpl::ValueOnFailure("TVKChangeOrAddIntGlobalParamValue", 0,
                                   [&] { return ChangeOrAddIntGlobalParamValue(name, value, 1); });
}

TVK_EXPORT int TVKChangeOrAddTextGlobalParamValue(const char *name, const char *value) {
  return tvk::tmpl::ValueOnFailure("TVKChangeOrAddTextGlobalParamValue", 0,
                                   [&] { return ChangeOrAddTextGlobalParamValue(name, value, 1); });
}

// ---------------------------------------------------------------------------
// Exports: run options.

TVK_EXPORT void TVKDisableOptimizedSolver(int flag) {
  if (flag) disableintopt_();
}

TVK_EXPORT void TVKSetStabilizingOptions(int options) {
  if (GlobalSystem *system = GetGlobalSystem()) system->runParams->stabilizingOptions = options;
}

TVK_EXPORT void TVKSetMinDisHanOption(int flag) {
  GlobalSystem *system = GetGlobalSystem();
  if (flag && system) EnableMinDisHan(system);
}

TVK_EXPORT void TVKRequestSimulationInterupt(void) {
  if (GlobalSystem *system = GetGlobalSystem()) tvk::SetInterrupt(system, 1);
}

// ---------------------------------------------------------------------------
// Exports: life cycle.

namespace tvk::tmpl {
GlobalSystem *SystemForLifeCycle(const char *where) {
  GlobalSystem *system = GetGlobalSystem();
  if (!system) tvkfprintf(stderr, "\n%s: the model has not been set up.\n", where);
  return system;
}
}  // namespace tvk::tmpl

using tvk::tmpl::SystemForLifeCycle;

TVK_EXPORT int OXTALInitModel(double tStart, double printInterval, double maxTimeStep,
                              double tolerance, int errorType, int monitorMode,
                              int discontinuityPrintout, int runStatistics, int runFlags,
                              int cautious, int nInputs, int nOutputs, double *inputs,
                              double *outputs) {
  const int code = tvk::tmpl::CodeOnFatal("OXTALInitModel", [&] {
    GlobalSystem *system = SystemForLifeCycle("OXTALInitModel");
    if (!system) return 1;
    tvk::tmpl::BeginNewRun(system);
    tvkInitModel(system, tStart, printInterval, maxTimeStep, tolerance, errorType, monitorMode,
                 discontinuityPrintout, runStatistics, runFlags, cautious, nInputs, nOutputs,
                 inputs, outputs);
    if (tvk::InterruptRequested(system)) return 1;
    tvk::CommitResultsFile(system);
    return 0;
  });
  tvk::tmpl::SettleResultsFile(code);
  return code;
}

TVK_EXPORT int OXTALdoAStep2(double tOut, int nInputs, int nOutputs, double *, double *) {
  return tvk::tmpl::CodeOnFatal("OXTALdoAStep2", [&] {
    GlobalSystem *system = SystemForLifeCycle("OXTALdoAStep2");
    if (!system) return 1;
    // An interrupted step returns 0, as one that reached its end: the
    // runners stop their runs so, and say so themselves.
    return tvk::tmpl::DoAStep2(system, tOut, nInputs, nOutputs) == tvk::tmpl::StepEnd::Failed ? 1
                                                                                              : 0;
  });
}

TVK_EXPORT int OXTALTerminate(void) {
  return tvk::tmpl::CodeOnFatal("OXTALTerminate", [&] {
    tvkTerminate(GetGlobalSystem());
    return 0;
  });
}

TVK_EXPORT int TVKInitializeConditions(double tStart, int nOutputs) {
  return tvk::tmpl::ValueOnFailure("TVKInitializeConditions", 0, [&] {
    GlobalSystem *system = SystemForLifeCycle("TVKInitializeConditions");
    if (!system || !tvk::tmpl::StartTimeUsable("TVKInitializeConditions", tStart)) return 0;
    tvk::tmpl::RefuseModelWithPorts("TVKInitializeConditions", system);
    return tvk::tmpl::InitializeConditions(system, tStart, nOutputs);
  });
}

TVK_EXPORT int TVKInputs(int nInputs, double *) {
  return tvk::tmpl::ValueOnFailure("TVKInputs", 0, [&] {
    GlobalSystem *system = SystemForLifeCycle("TVKInputs");
    return system ? tvkInputs(system, nInputs) : 0;
  });
}

TVK_EXPORT int TVKOutputs(double tOut, int nOutputs, double *) {
  return tvk::tmpl::ValueOnFailure("TVKOutputs", 0, [&] {
    GlobalSystem *system = SystemForLifeCycle("TVKOutputs");
    return system ? tvkOutputs(system, tOut, nOutputs) : 0;
  });
}

TVK_EXPORT int TVKdoAStep2(double tOut, int nInputs, int nOutputs, double *inputs,
                           double *outputs) {
  return tvk::tmpl::ValueOnFailure("TVKdoAStep2", 0, [&] {
    GlobalSystem *system = SystemForLifeCycle("TVKdoAStep2");
    return system ? tvkDoAStep2(system, tOut, nInputs, nOutputs, inputs, outputs) : 0;
  });
}

TVK_EXPORT int TVKdoAStep(double tOut, int nInputs, int nOutputs, double *inputs, double *outputs) {
  return tvk::tmpl::ValueOnFailure("TVKdoAStep", 0, [&] {
    GlobalSystem *system = SystemForLifeCycle("TVKdoAStep");
    return system ? tvkdoAStep(system, tOut, nInputs, nOutputs, inputs, outputs) : 0;
  });
}

TVK_EXPORT void TVKTerminate(void) {
  tvk::tmpl::Quietly("TVKTerminate", [] { tvkTerminate(GetGlobalSystem()); });
}

TVK_EXPORT void TVKDerivatives(void) {}

TVK_EXPORT int TVKSetUpFixedStepSolver2(double tStart, int nInputs, int nOutputs, int runType,
                                        int integratorType, int order, double fixedStep,
                                        double printInterval) {
  const int code = tvk::tmpl::CodeOnFatal("TVKSetUpFixedStepSolver2", [&] {
    const int result = tvk::tmpl::SetUpFixedStepSolver2(
        tStart, nInputs, nOutputs, runType, integratorType, order, fixedStep, printInterval);
    if (result == 0) tvk::CommitResultsFile(GetGlobalSystem());
    return result;
  });
  tvk::tmpl::SettleResultsFile(code);
  return code;
}

TVK_EXPORT int TVKSetUpFixedStepSolver(double tStart, int nInputs, int nOutputs, int integratorType,
                                       int order, double fixedStep, double printInterval) {
  return TVKSetUpFixedStepSolver2(tStart, nInputs, nOutputs, 8, integratorType, order, fixedStep,
                                  printInterval);
}

// ---------------------------------------------------------------------------
// Exports: variables and ports.

TVK_EXPORT int TVKGetDisplayVariableValues(int n, const int *variableIndexes, double *values) {
  GlobalSystem *system = GetGlobalSystem();
  if (n < 1 || !variableIndexes || !values || !system) return -1;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    const int index = variableIndexes[i];
    if (index >= 0 && index < system->numVariables) {
      values[i] = system->variables[index];
    } else {
      values[i] = 1e40;
      result = -1000;
    }
  }
  return result;
}

TVK_EXPORT int TVKModelGetInputVariables(int *count, char ***names) {
  return tvk::tmpl::ValueOnFailure("TVKModelGetInputVariables", 0, [&] {
    if (count && names) Model().getPortNames(count, nullptr, names, nullptr);
    return 0;
  });
}

TVK_EXPORT int TVKModelGetOutputVariables(int *count, char ***names) {
  return tvk::tmpl::ValueOnFailure("TVKModelGetOutputVariables", 0, [&] {
    if (count && names) Model().getPortNames(nullptr, count, nullptr, names);
    return 0;
  });
}

// The arrays are released whatever the count (an empty array handed out for
// a model without ports is an allocation too); the caller's pointers are
// cleared.
TVK_EXPORT void TVKModelFreeVariableLablesAndUnits(int *count, char ***labels, char ***units) {
  const int n = count ? *count : 0;
  for (char ***array : {labels, units}) {
    if (!array || !*array) continue;
    for (int i = 0; i < n; ++i) {
      std::free((*array)[i]);
      (*array)[i] = nullptr;
    }
    std::free(*array);
    *array = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Export: unload.

TVK_EXPORT void TVKSignalModelUnload(void) {
  tvk::tmpl::Quietly("TVKSignalModelUnload", [] {
    GlobalSystem *system = GetGlobalSystem();
    if (!system) return;
    // A run that was not terminated still holds what it made: the records
    // its at-end functions free (the pneumatic gases, the tables, ...) or
    // close (the performance log), the values they put back, and the
    // submodels' stores. They are released here, without the termination's
    // run statistics and CPU-time line; after a termination nothing is left.
    try {
      TvkCallAtEnd(tvk::tmpl::ExitStatus());
      Model().resetStores();
    } catch (...) {
      // The record is freed in any case.
    }
    try {
      TvkSignalModelUnload();
    } catch (...) {
      // The record is freed in any case.
    }
    // A run that was not terminated leaves its linear-analysis request.
    tvk::ResetLinearAnalysisRequest();
    tvk::tmpl::BeforeDeleteSystem(system);
    DeleteGlobalSystem(system);
    SetGlobalSystem(nullptr);
    tvk::tmpl::SetIntegratorStarted(false);
    tvk::tmpl::g_runOpen = false;
    // The parameter context pointed into the record; its texts are heap
    // copies made by the loader and go with the model instance.
    ModelData *data = Model().modelData;
    data->variables = nullptr;
    data->states = nullptr;
    data->extras = nullptr;
    for (int i = 0; i < data->numTextValues; ++i) {
      std::free(data->textValues[i]);
      data->textValues[i] = nullptr;
    }
  });
}
