// Thin layer over the kernel services of the ODE solver (see the header).
// The services the DAE solver shares are taken from its layer.
#include "solvers/ode_services.h"

#include "kernel/kernel.h"
#include "solvers/kernel_services.h"

#define TVK_WEAK __attribute__((weak))

extern "C" {
TVK_WEAK double GetTimeAtLastStep(void);
TVK_WEAK double GetTimeSmoothDiscon(void);
TVK_WEAK void DisableSmoothFlag(void);
TVK_WEAK void SetDistimFlag(const int *);
TVK_WEAK void ResetInputSignal(void);
TVK_WEAK double EstimateNumberOfSteps(double, double);
TVK_WEAK void FlushMessage(int, const char *, int);
TVK_WEAK void LDoLinearAnalysis(GlobalSystem *, int, double, double *);
TVK_WEAK int IsHydrDPMaster(void);
}

#define CALL_OR(fn, fallback, ...) ((&::fn != nullptr) ? ::fn(__VA_ARGS__) : (fallback))
#define CALL(fn, ...)                        \
  do {                                       \
    if (&::fn != nullptr) ::fn(__VA_ARGS__); \
  } while (0)

namespace tvk::ode::svc {
namespace dae = tvk::dae::svc;

int getredstep() { return dae::getredstep(); }
void SetTimeAtLastStep(double t) { dae::SetTimeAtLastStep(t); }
void SetTimeAtThisStep(double t) { dae::SetTimeAtThisStep(t); }
double GetTimeAtLastStep() { return CALL_OR(GetTimeAtLastStep, 0.0); }
double GetTimeDiscon() { return dae::GetTimeDiscon(); }
double GetTimeSmoothDiscon() { return CALL_OR(GetTimeSmoothDiscon, 0.0); }
void DisableSmoothFlag() { CALL(DisableSmoothFlag); }
void SetDistimFlag(const int *flag) { CALL(SetDistimFlag, flag); }
void ResetInputSignal() { CALL(ResetInputSignal); }
double EstimateNumberOfSteps(double t, double h) {
  if (&::EstimateNumberOfSteps != nullptr) return ::EstimateNumberOfSteps(t, h);
  const double end = getfinaltime_();
  return t >= end ? 0.0 : (end - t) / h;
}
int is_sample_in_step(double a, double b) { return dae::is_sample_in_step(a, b); }
double get_sample_time() { return dae::get_sample_time(); }
void set_is_sample_time() { dae::set_is_sample_time(); }
void clear_is_sample_time() { dae::clear_is_sample_time(); }

void FlushMessage(int kind, const char *name, int instance) {
  CALL(FlushMessage, kind, name, instance);
}
void CorrectMessageCount() { dae::CorrectMessageCount(); }
void PrintMessages(int advice) { dae::PrintMessages(advice); }
void PrintLastMessage(FILE *stream) { dae::PrintLastMessage(stream); }
void DisableMessages() { dae::DisableMessages(); }
void EnableMessages() { dae::EnableMessages(); }
void DISCLOG_SaveLastDiscontinuities() { dae::DISCLOG_SaveLastDiscontinuities(); }

void SetStatsVars(GlobalSystem *system, int64_t **discontinuities, int64_t **adamsSteps,
                  int64_t **bdfSteps, double **maxStepUsed, double **minStepUsed) {
  dae::SetStatsVars(system, discontinuities, adamsSteps, bdfSteps, maxStepUsed, minStepUsed);
}
void ClearStatsVars(GlobalSystem *system) { dae::ClearStatsVars(system); }
void UpJacCount(GlobalSystem *system) { dae::UpJacCount(system); }
void upcount(GlobalSystem *system, int i) { dae::upcount(system, i); }
void PerfAnalyzer_SaveStateCount(GlobalSystem *system) { dae::PerfAnalyzer_SaveStateCount(system); }
void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *system) {
  dae::PerfAnalyzer_SaveDiscontinuities(system);
}
int getStateStatus_(int i) { return dae::getStateStatus_(i); }

int ThereIsLA() { return dae::ThereIsLA(); }
double CheckForLATime(double t) { return dae::CheckForLATime(t); }
void LDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y) {
  CALL(LDoLinearAnalysis, system, n, t, y);
}
int ALA_IsActive() { return dae::ALA_IsActive(); }
int ALA_IsFullAnalysisMode() { return dae::ALA_IsFullAnalysisMode(); }
int ALA_IsJacTriggerALinearization(double t) { return dae::ALA_IsJacTriggerALinearization(t); }
int ALA_IsSamplingLinearization(double t) { return dae::ALA_IsSamplingLinearization(t); }
double ALA_GetNextLATime() { return dae::ALA_GetNextLATime(); }
void ALA_SetNextLATime() { dae::ALA_SetNextLATime(); }
double ALA_GetFinalTime() { return dae::ALA_GetFinalTime(); }
void ALA_TriggerALinearAnalysis(int kind, GlobalSystem *system, int n, double t, double *y) {
  dae::ALA_TriggerALinearAnalysis(kind, system, n, t, y, nullptr);
}
void ALA_ClearJob_After_Time(double t) { dae::ALA_ClearJob_After_Time(t); }
void ALA_PostProcessList() { dae::ALA_PostProcessList(); }

int IsHydrDPMaster() { return CALL_OR(IsHydrDPMaster, 0); }
int isStateBackupRequired() { return dae::isStateBackupRequired(); }
void resetBackupRequest() { dae::resetBackupRequest(); }
int isIntegrationStopRequired() { return dae::isIntegrationStopRequired(); }
void SyncVarStepSolverWithWallClock(double t) { dae::SyncVarStepSolverWithWallClock(t); }
}  // namespace tvk::ode::svc
