// The kernel services the DAE solver calls, reached through one thin layer:
// the discontinuity protocol, message ring, run statistics, performance log,
// state status, linear-analysis requests, automatic linear analysis and the
// slave/wall-clock coupling.  The kernel's functions are used directly
// (state status keeps a by-value form).
#pragma once

#include <cstdint>
#include <cstdio>

#include "kernel/kernel.h"
#include "kernel/linear_analysis.h"
#include "kernel/linear_analysis_auto.h"
#include "solvers/la_files.h"

struct GlobalSystem;

namespace tvk::dae::svc {
// Discontinuity protocol.
using ::getredstep;
using ::SetTimeAtLastStep;
using ::SetTimeAtThisStep;
using ::GetTimeDiscon;
using ::is_sample_in_step;
using ::get_sample_time;
using ::set_is_sample_time;
using ::clear_is_sample_time;
// Message ring and discontinuity log.
using ::CorrectMessageCount;
using ::PrintMessages;
using ::PrintLastMessage;
using ::DisableMessages;
using ::EnableMessages;
using ::DISCLOG_SaveLastDiscontinuities;
// Run statistics.
using ::SetStatsVars;
using ::ClearStatsVars;
using ::UpFECount;
using ::UpJacCount;
// Step-control counts, state titles, performance log.
using ::upcount;
using ::PrintStateTitle;
using ::PerfAnalyzer_SaveStateCount;
using ::PerfAnalyzer_SaveDiscontinuities;
using ::PerfAnalyzer_Close;
// Locked and disabled states.
inline int getStateStatus_(int i) { return ::getStateStatus_(&i); }
using ::IsStateLocked;
// Linear-analysis requests and the automatic linear analysis.
using ::ThereIsLA;
using ::CheckForLATime;
using ::AllZeros;
using ::GetLAState;
using ::DDoLinearAnalysis;
using ::ImproveAccuracy;
using ::ALA_IsActive;
using ::ALA_IsFullAnalysisMode;
using ::ALA_IsJacTriggerALinearization;
using ::ALA_IsSamplingLinearization;
using ::ALA_GetNextLATime;
using ::ALA_SetNextLATime;
using ::ALA_GetFinalTime;
using ::ALA_TriggerALinearAnalysis;
using ::ALA_ClearJob_After_Time;
using ::ALA_PostProcessList;
using ::ALA_HibernateStart;
using ::ALA_HibernateStop;
// Slave coupling and wall clock.
using ::isStateBackupRequired;
using ::resetBackupRequest;
using ::isIntegrationStopRequired;
using ::SyncVarStepSolverWithWallClock;
}  // namespace tvk::dae::svc
