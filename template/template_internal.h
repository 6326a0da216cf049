// Inside the model template: the life-cycle functions shared by the implicit
// and the explicit variant, and the few functions that each variant defines
// for itself (template/implicit_variant.cpp or template/explicit/).
//
// Fatal exits travel as tvk::FatalExit from TvkExit (through the exit hook
// ModelTvkExit) to the export that the runner called; every export catches it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "runtime/kernel/global_system.h"
#include "template/model_descriptor.h"

extern "C" {
// Creates the system record on the first set-up call.
GlobalSystem *SASsetupsystem(void);
// The model-specific part of the creation (variant).
GlobalSystem *setupTvkSystem(void);
// The exit hook: records the code and ends the current export call.
[[noreturn]] void ModelTvkExit(GlobalSystem *system, int code);

int tvkSetOptions(GlobalSystem *system, double printInterval, double maxTimeStep, double tolerance,
                  int errorType, int monitorMode, int discontinuityPrintout, int runStatistics,
                  int runFlags, int cautious);
void tvkInitModel(GlobalSystem *system, double tStart, double printInterval, double maxTimeStep,
                  double tolerance, int errorType, int monitorMode, int discontinuityPrintout,
                  int runStatistics, int runFlags, int cautious, int nInputs, int nOutputs,
                  double *inputs, double *outputs);
int tvkInputs(GlobalSystem *system, int nInputs);
int tvkOutputs(GlobalSystem *system, double tOut, int nOutputs);
int tvkDoAStep2(GlobalSystem *system, double tOut, int nInputs, int nOutputs, double *inputs,
                double *outputs);
int tvkdoAStep(GlobalSystem *system, double tOut, int nInputs, int nOutputs, double *inputs,
               double *outputs);
// Variant.
void tvkTerminate(GlobalSystem *system);

// Runner glue (interfaces/standalonesimulator).
int tvkredirectfprintf(FILE *stream, const char *format, va_list args);
int activatePipeReadingThread(intptr_t handle, int channel);
int OutputResultsStandaloneSimulator(GlobalSystem *system, double time);
}

namespace tvk::tmpl {

const TvkModelDescriptor &Model();

// The current system record, created by SASsetupsystem when there is none.
GlobalSystem *EnsureSystem();

// Exit code of the last fatal exit (tvkExitStatus).
int &ExitStatus();
// Machine precision used by the DAE driver (uround).
double &UnitRoundoff();
// Residual array of the assembly passes (one double per unknown).
double *AssemblyResiduals();

// The end of the run: the final time the host set last with
// TVKSetFinalTime while the library is loaded, whether before the set-up
// exports or during a run, or the kernel's default (100) when it set none.
// (The explicit output step moves the kernel's final time to each step's
// end.)
double RunFinalTime();
// Whether the host set the final time.
bool HostSetFinalTime();
// At the start of an initialisation: the kernel's final time and the run
// parameters' final time are the run's (a step of an earlier run may have
// moved the kernel's).
void StartRunAtFinalTime(GlobalSystem *system);
// The integrator's final time moved during a run (variant).
void MoveFinalTime(GlobalSystem *system, double tFinal);

// Whether the integrator of the current initialisation was started. A fatal
// exit with code 0 during initialisation returns success to the runner
// although the integrator never started; the step exports refuse to run then,
// and after a termination (which clears it) until the next initialisation.
void SetIntegratorStarted(bool started);
bool IntegratorStarted();
// The first step of an initialisation export: a run initialised before and
// not terminated since is terminated first (as OXTALTerminate does), and a
// pending interrupt request is cleared, so that the new run starts as a
// first one.
void BeginNewRun(GlobalSystem *system);
// After an initialisation export with its result code: a new results file
// of a failed initialisation is removed, so that the previous one stays.
void SettleResultsFile(int initialisationCode);

// Stores the run parameters' derived tolerances and maximum step.
void FillTolerances(GlobalSystem *system);

// The two planar-assembly passes before the integrator starts: the
// residual or derivative evaluation at construction levels 1 and 2.
template <typename Evaluate>
void RunAssemblyPasses(GlobalSystem *system, Evaluate evaluate) {
  system->constructionLevel = 1;
  evaluate();
  system->firstCall = 1;
  system->constructionLevel = 2;
  evaluate();
  system->firstCall = 1;
  system->constructionLevel = 0;
}

// The current system record for a life-cycle export; without one the
// export's name and "the model has not been set up" go to standard error.
GlobalSystem *SystemForLifeCycle(const char *where);

// Runner glue: makes the results go to the runner when a results record was
// handed in before the system record existed.
void AttachRunnerGlue(GlobalSystem *system);

// Shared steps of the variants.
// A new system record for the model, made current, with its file names,
// counts and exit hook.
GlobalSystem *CreateSystemRecord();
// Points the parameter context at the arrays of the record.
void CompleteModelData(GlobalSystem *system);
// Initialisation up to the submodels: output count, fixed variables, flags,
// parameters and run settings (Input), time bookkeeping, pre-initialisation,
// reload of the input files when asked, the submodels' initialisation.
// False when the output count does not match (the message is fatal).
bool BeginInitialisation(GlobalSystem *system, double tStart, int nOutputs);
// The model's Input (parameter data and run-settings file); the run ends
// (TvkExit 1) when a file of the global-parameter sets was refused because
// two of its names of one kind differ only in case.
void ReadInput(GlobalSystem *system);
// The submodels' pre-initialisation and initialisation, with the reload of
// the input files in between when asked.
void InitialiseSubmodels(GlobalSystem *system);
// After the submodels: results file (a continuation run may move tStart),
// initial values, linear-analysis settings, step-control count file,
// performance log (when asked), locked states.
void PrepareRun(GlobalSystem *system, double *tStart, bool performanceLog);
// Stabilizing start time and the cautious bit of the stabilizing options.
void FinishRunOptions(GlobalSystem *system, double tStart);
// "<text> Expected %d ... but got %d" through the display-message path
// (fatal).
[[noreturn]] void CountMismatch(const char *format, int expected, int given);
// The run settings of OXTALInitModel that no integrator can use: a start
// time that is not finite, an error type other than 0, 1 or 2, a tolerance
// that is not a positive number, a print interval of zero or not finite (a
// negative one is the results-off form of its size). Each is said in a line
// naming it; then a fatal exit.
void CheckRunSettings(double tStart, double printInterval, double tolerance, int errorType);
// False, with the line "<entry>> The start time ... cannot be used", for a
// start time that is not a finite number.
bool StartTimeUsable(const char *entry, double tStart);
// A model that declares co-simulation inputs or outputs is not run: the
// template hands it none. The line names the counts; then a fatal exit.
void RefuseModelWithPorts(const char *entry, const GlobalSystem *system);
// Keeps a copy of the co-simulation inputs (the previous-inputs array the
// cold-start test compares the next ones with).
void RecordInputs(GlobalSystem *system, int nInputs, const double *inputs);
// After a parameter export set parameter `index`: it keeps its value when
// the data file is read again, and during a run the next step starts the
// solver afresh.
void ParameterSet(int index);
// The checks before an integration request: the output count (fatal), an
// initialisation that never started the integrator or a terminated run, an
// end time that is not finite or lies after the run's final time (set with
// TVKSetFinalTime), a stabilizing run only (nothing to
// integrate), a request backwards in time (fatal). -1 when the request is to
// be integrated, otherwise its result.
int CheckOutputRequest(GlobalSystem *system, double tOut, int nOutputs);
// How an output step ended: it failed (said, or a fatal exit), it reached
// its end, or it was interrupted (TVKRequestSimulationInterupt) before it.
enum class StepEnd { Failed, Reached, Interrupted };
// The output step behind TVKOutputs, the co-simulation steps and
// OXTALdoAStep2: the checks of CheckOutputRequest, then the integration to
// tOut. The model's clock is then tOut, or, when the request was
// interrupted before its end, the time it reached, whose state and
// variables the model holds (the next step goes on from there).
StepEnd OutputStep(GlobalSystem *system, double tOut, int nOutputs);
// Variant: integrates from the model's time to tOut; the time the model
// reached (tOut when the request reached its end, the time where an
// interrupt stopped it short of it (see StepEndTime), the model's time for
// a fixed-step interval carried into the next call), or NaN when the
// integrator failed (said through the display-message path).
double IntegrateTo(GlobalSystem *system, double tOut);
// The time a request to tOut reached by the integrator's account: tOut,
// unless an interrupt stopped it at `reached` before its end (tOut, or the
// run's final time, less the margin of the time).
double StepEndTime(GlobalSystem *system, double tOut, double reached);
// The co-simulation steps' result: 1 reached, 0 failed or interrupted (an
// interrupted step says so in a line that names the time the model stays
// at).
int CosimulationStepResult(GlobalSystem *system, double tOut, StepEnd end);
// The start of a termination: the record made current, the run marked
// terminated (no step is integrated after it), run statistics when
// asked for, the CPU time, the performance log (when kept), the results file
// closed. A step that fails (a fatal exit: the results file's last rows
// cannot be written, say) does not keep the others from running: the first
// failure is returned, for FinishTermination.
std::exception_ptr BeginTermination(GlobalSystem *system, bool performanceLog);
// The end of a termination: the model's end of simulation, the at-end
// registry with the exit status, the submodel stores cleared, each also
// after a failure; then the first failure of the termination (`failure`,
// or one of these steps) ends it, so that the export says so. Whatever
// failed, the run's records are released: a new initialisation starts
// clean.
void FinishTermination(GlobalSystem *system, std::exception_ptr failure);

// Variant-specific pieces.
int InitializeConditions(GlobalSystem *system, double tStart, int nOutputs);
int SetParamDouble(int index, double value);
// Batch extension used by the parameter-loading export when the data file
// name is not known yet.
const char *LoadParametersExtension();
// Whether the output step prints its "Time = " line (besides the monitor
// mode): the variants differ in the phases they stay silent in.
bool PrintsTimeLine();
// Export body of TVKSetUpFixedStepSolver2; the export catches its fatal
// exits.
int SetUpFixedStepSolver2(double tStart, int nInputs, int nOutputs, int runType, int integratorType,
                          int order, double fixedStep, double printInterval);
// Called right before the system record is deleted at unload.
void BeforeDeleteSystem(GlobalSystem *system);

}  // namespace tvk::tmpl

// Exported functions of the model library.
#define TVK_EXPORT extern "C" __attribute__((visibility("default")))
