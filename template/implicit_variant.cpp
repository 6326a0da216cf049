// The implicit (residual-form) variant of the model template: the model is a
// differential-algebraic system integrated by the DAE driver.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/gp_direct.h"
#include "runtime/solvers/dae_driver.h"
#include "runtime/solvers/dense_lu.h"
#include "template/template_internal.h"

using tvk::tmpl::Model;

namespace {

// Lengths of the DAE driver's integer and real work vectors.
int IntegerWorkLength(int numUnknowns) { return numUnknowns + 21; }
// For 3 unknowns this gives 40 + 27 + 9 = 76. The square term dominates for large models, and the
// sum fits a 32-bit int up to 46336 unknowns. Initialisation, stepping and termination pass the
// driver the same two lengths.
int RealWorkLength(int numUnknowns) { return 40 + 9 * numUnknowns + numUnknowns * numUnknowns; }

}  // namespace

// The record keeps the variable array it was created with, so nothing has to be detached before it
// is deleted.
extern "C" GlobalSystem *setupTvkSystem(void) {
  GlobalSystem *system = tvk::tmpl::CreateSystemRecord();
  system->residualFunction = Model().residual;
  system->residualColumnFunction = Model().residualColumn;
  tvk::tmpl::CompleteModelData(system);
  return system;
}

namespace tvk::tmpl {

// Returns 0 when BeginInitialisation refuses the start, with the integrator not marked as started,
// and 1 once the DAE driver is set up.
int InitializeConditions(GlobalSystem *system, double tStart, int nOutputs) {
  RunParams *params = system->runParams;
  const int numUnknowns = system->numUnknowns;
  // Kept in shared storage because IntegrateTo and tvkTerminate pass the same value to the driver
  // later.
  UnitRoundoff() = d1mach();
  // The clear covers numUnknowns + 21 integers (26 for 5 unknowns), so a non-null vector must be
  // at least that long.
  if (system->implicitWork)
    std::memset(system->implicitWork, 0, sizeof(int) * size_t(IntegerWorkLength(numUnknowns)));
  if (!BeginInitialisation(system, tStart, nOutputs)) return 0;
  CheckSimParams(&params->absTolerance, &params->relTolerance, &params->maxTimeStep);
  OverloadStatesWithRegister(system, system->states, 0);
  // The start time goes in by address and may come back changed, so the assembly, the driver and
  // system->time below must use tStart as it stands after this call.
  PrepareRun(system, &tStart, true);
  if (IsAssemblyNecessary_()) {
    double *residuals = AssemblyResiduals();
    // Every pass evaluates the residuals at the same tStart with a fresh flag. The residual values
    // themselves are not read here.
    RunAssemblyPasses(system, [&] {
      int flag = 0;
      system->residualFunction(system, tStart, system->states, system->derivatives, residuals,
                               &flag);
    });
  }
  FinishRunOptions(system, tStart);
  // IntegrateTo hands this flag to the driver, so the first request after initialisation starts
  // cold.
  system->coldStart = 1;
  DIntegrateInit(system, system->numDifferentialStates, tStart, getfinaltime_(),
                 params->printInterval, system->states, system->derivatives, params->maxTimeStep,
                 numUnknowns, system->implicitWork, UnitRoundoff(), params->relTolerance,
                 params->absTolerance, params->disconPrintout, IntegerWorkLength(numUnknowns),
                 RealWorkLength(numUnknowns), params->runStatistics, params->stabilizingOptions,
                 params->monitorMode, params->minDisHandling, Model().isConstraint);
  SetIntegratorStarted(true);
  system->time = tStart;
  return 1;
}

// Only a result of 1 counts as a parameter set; any other result is returned to the caller with
// nothing recorded.
int SetParamDouble(int index, double value) {
  ModelData *data = Model().modelData;
  const int result = SetParameter_double(data, index, value);
  if (result == 1) ParameterSet(index);
  return result;
}

const char *LoadParametersExtension() { return GetFileNameExtension(); }

bool PrintsTimeLine() { return staborcs_() == 0; }

// An implicit model has no fixed-step path: the one line says why, before the
// caller's verdict (it treats 1 as a failed initialisation).
int SetUpFixedStepSolver2(double, int, int, int, int, int, double, double) {
  tvkfprintf(stderr,
             "TVKSetUpFixedStepSolver2> The model is implicit and has no fixed-step methods (run "
             "types with 32, such as 40 and 104): it runs with the variable-step DAE solver, run "
             "type 8 (dynamic), 4 (stabilizing) or 12 (both), plus 1 for a continuation run, 2 "
             "to start from the old final values, 16 to hold the inputs.\n");
  return 1;
}

void BeforeDeleteSystem(GlobalSystem *) {}

// The final time is held both in the run parameters and by the solver, so both are updated
// together.
void MoveFinalTime(GlobalSystem *system, double tFinal) {
  system->runParams->finalTime = tFinal;
  SetFinalTimeInImplSolver(system, tFinal);
}

// Integrates from system->time to tOut. A failure is reported as NaN, which compares unequal even
// to itself, so callers need an isnan test.
double IntegrateTo(GlobalSystem *system, double tOut) {
  RunParams *params = system->runParams;
  const int numUnknowns = system->numUnknowns;
  // The interrupt flag is passed by address, so the driver can see a request raised while it is
  // integrating.
  const int result = DIntegrateStep(
      system, system->numDifferentialStates, system->time, tOut, params->printInterval,
      system->states, system->derivatives, params->maxTimeStep, numUnknowns, system->implicitWork,
      UnitRoundoff(), params->relTolerance, params->absTolerance, params->disconPrintout,
      IntegerWorkLength(numUnknowns), RealWorkLength(numUnknowns), params->runStatistics,
      params->stabilizingOptions, params->monitorMode, params->minDisHandling, system->coldStart,
      Model().isConstraint, &system->interruptRequested);
  if (result == 0) {
    DisplayMessage("DIntegrateStep failed");
    return std::nan("");
  }
  return StepEndTime(system, tOut, tvk::dae::TimeReached(system));
}
}  // namespace tvk::tmpl

// A null system is ignored. A failure captured by BeginTermination is held until
// FinishTermination, so the driver is still closed in between, over an interval of zero length at
// the current time.
extern "C" void tvkTerminate(GlobalSystem *system) {
  if (!system) return;
  const std::exception_ptr failure = tvk::tmpl::BeginTermination(system, true);
  RunParams *params = system->runParams;
  const int numUnknowns = system->numUnknowns;
  DIntegrateEnd(system, system->numDifferentialStates, system->time, system->time,
                params->printInterval, system->states, system->derivatives, params->maxTimeStep,
                numUnknowns, system->implicitWork, tvk::tmpl::UnitRoundoff(), params->relTolerance,
                params->absTolerance, params->disconPrintout, IntegerWorkLength(numUnknowns),
                RealWorkLength(numUnknowns), params->runStatistics, params->stabilizingOptions,
                params->monitorMode, params->minDisHandling, Model().isConstraint);
  tvk::tmpl::FinishTermination(system, failure);
}
