// The kernel services the DAE solver calls, reached through one thin layer:
// the discontinuity protocol, message ring, run statistics, performance log,
// state status, linear-analysis requests, automatic linear analysis and the
// slave/wall-clock coupling.  Each call goes to the kernel when the kernel
// provides the function and otherwise takes the neutral behaviour noted.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kernel/linear_analysis.h"
#include "kernel/linear_analysis_auto.h"
#include "solvers/la_files.h"

struct GlobalSystem;

namespace tvk::dae::svc {
// Discontinuity protocol.
int getredstep();                       // no pending request
void SetTimeAtLastStep(double t);
void SetTimeAtThisStep(double t);
double GetTimeDiscon();
int is_sample_in_step(double a, double b);  // no samples
double get_sample_time();
void set_is_sample_time();
void clear_is_sample_time();
// Message ring and discontinuity log.
void CorrectMessageCount();
void PrintMessages(int advice);
void PrintLastMessage(FILE *stream);
void DisableMessages();
void EnableMessages();
void DISCLOG_SaveLastDiscontinuities();
// Run statistics (falls back to the system's statistics record).
void SetStatsVars(GlobalSystem *system, int64_t **discontinuities, int64_t **adamsSteps,
                  int64_t **bdfSteps, double **maxStepUsed, double **minStepUsed);
void ClearStatsVars(GlobalSystem *system);
void UpFECount(GlobalSystem *system);
void UpJacCount(GlobalSystem *system);
// Step-control counts, state titles, performance log.
void upcount(GlobalSystem *system, int i);
void PrintStateTitle(FILE *stream, int i);
void PerfAnalyzer_SaveStateCount(GlobalSystem *system);
void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *system);
void PerfAnalyzer_Close(GlobalSystem *system);
// Locked and disabled states.
int getStateStatus_(int i);  // enabled
int IsStateLocked(int i);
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
int isStateBackupRequired();
void resetBackupRequest();
int isIntegrationStopRequired();
void SyncVarStepSolverWithWallClock(double t);
}  // namespace tvk::dae::svc
