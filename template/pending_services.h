// Declarations of kernel and integrator services that the template and the
// generated code call and whose own headers are not on main yet. Each entry
// goes as soon as its subsystem publishes it.
#pragma once

#include <cstdint>

#include "solvers/dae_driver.h"
#include "solvers/dense_lu.h"
#include "solvers/fixed_step.h"
#include "solvers/linearise_dae.h"
#include "solvers/ode_driver.h"
#include "template/optional_services.h"

extern "C" {
struct GlobalSystem;
// Discontinuity protocol.
void GetFlagAddresses(int **oldFlag, int **newFlag);
int getofg_(void);
int getnfg_(void);
void disloc_(const int *locate);
void distim_(const double *t);
void sdistim_(const double *t);
void SignalInputChange(void);
int getredstep(void);
void SetTimeAtThisStep(double t);
void SetTimeAtLastStep(double t);
double GetTimeDiscon(void);
void SetSimTime(double t);
void CheckIfColdStartNeed(const double *stored, const double *incoming, int n, int callCount,
                          int *coldStart);
void resdis(int *accumulated, int *flag, const int *reference, const char *name, int instance,
            int *stepReductionReported);
void DISCLOG_SetParam(int mode);
// States, statistics, logs, linear analysis.
int getStateStatus_(const int *i);
int64_t UpFECount(GlobalSystem *system);
void OverloadStatesWithRegister(GlobalSystem *system, double *states, int mode);
int SetUpLockedStates(const char *circuitName);
void WriteRunStats(GlobalSystem *system);
void PerfAnalyzer_Init(GlobalSystem *system, double startTime, double finalTime);
void PerfAnalyzer_SaveStateCount(GlobalSystem *system);
void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *system);
void PerfAnalyzer_Close(GlobalSystem *system);
}
