// The kernel services of the ODE solver and the ODE driver: the kernel's own
// functions, named in one place (state status and the automatic linear
// analysis keep the call forms of the solver).
#pragma once
#include <cstdint>
#include <cstdio>

#include "kernel/kernel.h"
#include "kernel/linear_analysis.h"
#include "kernel/linear_analysis_auto.h"
#include "solvers/la_files.h"

namespace tvk::ode::svc {
// Discontinuity protocol.
using ::getredstep;
using ::SetTimeAtLastStep;
using ::SetTimeAtThisStep;
using ::GetTimeAtLastStep;
using ::GetTimeDiscon;
using ::GetTimeSmoothDiscon;
using ::DisableSmoothFlag;
using ::SetDistimFlag;
using ::ResetInputSignal;
using ::EstimateNumberOfSteps;
using ::is_sample_in_step;
using ::get_sample_time;
using ::set_is_sample_time;
using ::clear_is_sample_time;
// Message ring and discontinuity log.
using ::FlushMessage;
using ::CorrectMessageCount;
using ::PrintMessages;
using ::PrintLastMessage;
using ::DisableMessages;
using ::EnableMessages;
using ::DISCLOG_SaveLastDiscontinuities;
// Run statistics.
using ::SetStatsVars;
using ::ClearStatsVars;
using ::UpJacCount;
// Step-control counts and the performance log.
using ::upcount;
using ::PerfAnalyzer_SaveStateCount;
using ::PerfAnalyzer_SaveDiscontinuities;
// Disabled states.
inline int getStateStatus_(int i) { return ::getStateStatus_(&i); }
// Linear analyses.
using ::ThereIsLA;
using ::CheckForLATime;
using ::LDoLinearAnalysis;
using ::ALA_IsActive;
using ::ALA_IsFullAnalysisMode;
using ::ALA_IsJacTriggerALinearization;
using ::ALA_IsSamplingLinearization;
using ::ALA_GetNextLATime;
using ::ALA_SetNextLATime;
using ::ALA_GetFinalTime;
inline void ALA_TriggerALinearAnalysis(int kind, GlobalSystem *system, int n, double t, double *y) {
  ::ALA_TriggerALinearAnalysis(kind, system, n, t, y, nullptr);
}
using ::ALA_ClearJob_After_Time;
using ::ALA_PostProcessList;
// Slave coupling, distributed processing and wall clock.
using ::IsHydrDPMaster;
using ::isStateBackupRequired;
using ::resetBackupRequest;
using ::isIntegrationStopRequired;
using ::SyncVarStepSolverWithWallClock;
}  // namespace tvk::ode::svc
