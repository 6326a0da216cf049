// The kernel services of the ODE solver and the ODE driver, reached through
// one thin layer while the kernel's discontinuity, message-ring, statistics,
// linear-analysis and coupling services are being completed. Each call goes
// to the kernel when the kernel provides the function and otherwise takes the
// neutral behaviour noted.
#pragma once
#include <cstdint>
#include <cstdio>

struct GlobalSystem;

namespace tvk::ode::svc {
// Discontinuity protocol.
int getredstep();  // no pending request
void SetTimeAtLastStep(double t);
void SetTimeAtThisStep(double t);
double GetTimeAtLastStep();  // 0
double GetTimeDiscon();
double GetTimeSmoothDiscon();
void DisableSmoothFlag();
void SetDistimFlag(const int *flag);
void ResetInputSignal();
double EstimateNumberOfSteps(double t, double h);  // steps of size h left to the final time
int is_sample_in_step(double a, double b);          // no samples
double get_sample_time();
void set_is_sample_time();
void clear_is_sample_time();
// Message ring and discontinuity log.
void FlushMessage(int kind, const char *name, int instance);
void CorrectMessageCount();
void PrintMessages(int advice);
void PrintLastMessage(FILE *stream);
void DisableMessages();
void EnableMessages();
void DISCLOG_SaveLastDiscontinuities();
// Run statistics.
void SetStatsVars(GlobalSystem *system, int64_t **discontinuities, int64_t **adamsSteps,
                  int64_t **bdfSteps, double **maxStepUsed, double **minStepUsed);
void ClearStatsVars(GlobalSystem *system);
void UpJacCount(GlobalSystem *system);
// Step-control counts and the performance log.
void upcount(GlobalSystem *system, int i);
void PerfAnalyzer_SaveStateCount(GlobalSystem *system);
void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *system);
// Disabled states.
int getStateStatus_(int i);  // enabled
// Linear analyses.
int ThereIsLA();
double CheckForLATime(double t);
void LDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y);
int ALA_IsActive();
int ALA_IsFullAnalysisMode();
int ALA_IsJacTriggerALinearization(double t);
int ALA_IsSamplingLinearization(double t);
double ALA_GetNextLATime();
void ALA_SetNextLATime();
double ALA_GetFinalTime();
void ALA_TriggerALinearAnalysis(int kind, GlobalSystem *system, int n, double t, double *y);
void ALA_ClearJob_After_Time(double t);
void ALA_PostProcessList();
// Slave coupling, distributed processing and wall clock.
int IsHydrDPMaster();  // 0
int isStateBackupRequired();
void resetBackupRequest();
int isIntegrationStopRequired();
void SyncVarStepSolverWithWallClock(double t);
}  // namespace tvk::ode::svc
