// Thin layer over the kernel services of the ODE solver (see the header).
// The linear-analysis services the DAE solver shares are taken from its
// layer.
#include "solvers/ode_services.h"

#include <cmath>

#include "kernel/kernel.h"
#include "solvers/kernel_services.h"

// Lets the ODE solver link and run whether or not a kernel supplies these services. Each kernel
// function named below is declared weak, so its address is null when nothing in the link defines
// it. The wrappers test that address on each call, then either forward or fall back to a neutral
// value, to no action, or, for statistics and the step estimate, to a small local version. Most
// linear-analysis calls go on to the DAE solver's layer instead. The wrappers hold no state; the
// fallback statistics live in the GlobalSystem passed in.
#define TVK_WEAK __attribute__((weak))

extern "C" {
// With C linkage the symbol carries no parameter types, so the linker cannot catch a signature
// here that differs from the definition.
TVK_WEAK int getredstep(void);
TVK_WEAK void SetTimeAtLastStep(double);
TVK_WEAK void SetTimeAtThisStep(double);
TVK_WEAK double GetTimeAtLastStep(void);
TVK_WEAK double GetTimeDiscon(void);
TVK_WEAK double GetTimeSmoothDiscon(void);
TVK_WEAK void DisableSmoothFlag(void);
TVK_WEAK void SetDistimFlag(const int *);
TVK_WEAK void ResetInputSignal(void);
TVK_WEAK double EstimateNumberOfSteps(double, double);
TVK_WEAK int is_sample_in_step(double, double);
TVK_WEAK double get_sample_time(void);
TVK_WEAK void set_is_sample_time(void);
TVK_WEAK void clear_is_sample_time(void);
TVK_WEAK void FlushMessage(int, const char *, int);
TVK_WEAK void CorrectMessageCount(void);
TVK_WEAK void PrintMessages(int);
TVK_WEAK void PrintLastMessage(FILE *);
TVK_WEAK void DisableMessages(void);
TVK_WEAK void EnableMessages(void);
TVK_WEAK void DISCLOG_SaveLastDiscontinuities(void);
TVK_WEAK void SetStatsVars(GlobalSystem *, int64_t **, int64_t **, int64_t **, double **, double **);
TVK_WEAK void ClearStatsVars(GlobalSystem *);
TVK_WEAK int64_t UpJacCount(GlobalSystem *);
TVK_WEAK int upcount(GlobalSystem *, int);
TVK_WEAK void PerfAnalyzer_SaveStateCount(GlobalSystem *);
TVK_WEAK void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *);
TVK_WEAK int getStateStatus_(const int *);
TVK_WEAK int IsHydrDPMaster(void);
TVK_WEAK int isStateBackupRequired(void);
TVK_WEAK void resetBackupRequest(void);
TVK_WEAK int isIntegrationStopRequired(void);
TVK_WEAK void SyncVarStepSolverWithWallClock(double);
}

// The leading :: is essential: inside the namespace below, the bare name would find the wrapper
// itself and recurse. The arguments are evaluated only when the function exists.
#define CALL_OR(fn, fallback, ...) ((&::fn != nullptr) ? ::fn(__VA_ARGS__) : (fallback))
// The do/while wrapper makes the test a single statement, so a use followed by a semicolon also
// fits an unbraced if/else.
#define CALL(fn, ...)                        \
  do {                                       \
    if (&::fn != nullptr) ::fn(__VA_ARGS__); \
  } while (0)

namespace tvk::ode::svc {
namespace dae = tvk::dae::svc;

// The step treats 1 as a demand to retry with a smaller step, so the fallback 0 lets an accepted
// point stand.
int getredstep() { return CALL_OR(getredstep, 0); }
void SetTimeAtLastStep(double t) { CALL(SetTimeAtLastStep, t); }
void SetTimeAtThisStep(double t) { CALL(SetTimeAtThisStep, t); }
double GetTimeAtLastStep() { return CALL_OR(GetTimeAtLastStep, 0.0); }
double GetTimeDiscon() { return CALL_OR(GetTimeDiscon, 0.0); }
double GetTimeSmoothDiscon() { return CALL_OR(GetTimeSmoothDiscon, 0.0); }
void DisableSmoothFlag() { CALL(DisableSmoothFlag); }
void SetDistimFlag(const int *flag) { CALL(SetDistimFlag, flag); }
void ResetInputSignal() { CALL(ResetInputSignal); }
// The fallback divides the remaining time by the current step: t = 2, end = 10 and h = 0.5 give
// 16. Testing the end first keeps a time at or past it from giving a negative count or dividing by
// h.
double EstimateNumberOfSteps(double t, double h) {
  if (&::EstimateNumberOfSteps != nullptr) return ::EstimateNumberOfSteps(t, h);
  const double end = getfinaltime_();
  return t >= end ? 0.0 : (end - t) / h;
}
int is_sample_in_step(double a, double b) { return CALL_OR(is_sample_in_step, 0, a, b); }
// Infinity agrees with the fallback of is_sample_in_step: no finite time ever reaches a sample.
double get_sample_time() { return CALL_OR(get_sample_time, INFINITY); }
void set_is_sample_time() { CALL(set_is_sample_time); }
void clear_is_sample_time() { CALL(clear_is_sample_time); }

void FlushMessage(int kind, const char *name, int instance) {
  CALL(FlushMessage, kind, name, instance);
}
void CorrectMessageCount() { CALL(CorrectMessageCount); }
void PrintMessages(int advice) { CALL(PrintMessages, advice); }
void PrintLastMessage(FILE *stream) { CALL(PrintLastMessage, stream); }
void DisableMessages() { CALL(DisableMessages); }
void EnableMessages() { CALL(EnableMessages); }
void DISCLOG_SaveLastDiscontinuities() { CALL(DISCLOG_SaveLastDiscontinuities); }

void SetStatsVars(GlobalSystem *system, int64_t **discontinuities, int64_t **adamsSteps,
                  int64_t **bdfSteps, double **maxStepUsed, double **minStepUsed) {
  if (&::SetStatsVars != nullptr) {
    ::SetStatsVars(system, discontinuities, adamsSteps, bdfSteps, maxStepUsed, minStepUsed);
    return;
  }
  // The caller receives pointers into the run record and updates it directly, so system and its
  // runStats must exist and outlive their use. The maximum comes before the minimum in the
  // argument order.
  RunStatsStruct *s = system->runStats;
  *discontinuities = &s->discontinuities;
  *adamsSteps = s->adamsSteps;
  *bdfSteps = s->bdfSteps;
  *maxStepUsed = &s->maxStepUsed;
  *minStepUsed = &s->minStepUsed;
}
void ClearStatsVars(GlobalSystem *system) {
  if (&::ClearStatsVars != nullptr) {
    ::ClearStatsVars(system);
    return;
  }
  RunStatsStruct *s = system->runStats;
  s->functionEvaluations = s->jacobianEvaluations = 0;
  for (int64_t &c : s->adamsSteps) c = 0;
  for (int64_t &c : s->bdfSteps) c = 0;
  s->discontinuities = 0;
  // The extremes start reversed, so an ordinary first step size, say 0.01, lies below the minimum
  // and above the maximum and can replace both.
  s->minStepUsed = 1e30;
  s->maxStepUsed = -1e30;
}
// The kernel's returned count is dropped. The fallback tolerates a null system or record and then
// counts nothing.
void UpJacCount(GlobalSystem *system) {
  if (&::UpJacCount != nullptr)
    ::UpJacCount(system);
  else if (system && system->runStats)
    system->runStats->jacobianEvaluations += 1;
}
// The index i is 1-based, as the error test delivers it: i = 3 raises element 2. The fallback
// ignores an index outside 1..numUnknowns.
void upcount(GlobalSystem *system, int i) {
  if (&::upcount != nullptr)
    ::upcount(system, i);
  else if (system && system->stepControlCounts && i >= 1 && i <= system->numUnknowns)
    system->stepControlCounts[i - 1] += 1;
}
void PerfAnalyzer_SaveStateCount(GlobalSystem *system) { CALL(PerfAnalyzer_SaveStateCount, system); }
void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *system) {
  CALL(PerfAnalyzer_SaveDiscontinuities, system);
}
// The kernel takes the index by address, so it gets that of the local parameter, valid only during
// this call. The fallback is 1 here, not 0 as in the other integer queries.
int getStateStatus_(int i) { return CALL_OR(getStateStatus_, 1, &i); }

int ThereIsLA() { return dae::ThereIsLA(); }
double CheckForLATime(double t) { return dae::CheckForLATime(t); }
// Called directly, without an address test or the DAE layer, so the link must provide this
// function.
void LDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y) {
  ::LDoLinearAnalysis(system, n, t, y);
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

// The zero fallbacks here and in the two queries below mean that, without these services, no
// backup or stop is ever requested.
int IsHydrDPMaster() { return CALL_OR(IsHydrDPMaster, 0); }
int isStateBackupRequired() { return CALL_OR(isStateBackupRequired, 0); }
void resetBackupRequest() { CALL(resetBackupRequest); }
int isIntegrationStopRequired() { return CALL_OR(isIntegrationStopRequired, 0); }
void SyncVarStepSolverWithWallClock(double t) { CALL(SyncVarStepSolverWithWallClock, t); }
}  // namespace tvk::ode::svc
