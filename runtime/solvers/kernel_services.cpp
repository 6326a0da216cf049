// Thin layer over the kernel services of the DAE solver (see the header).
#include "solvers/kernel_services.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/global_system.h"
#include "kernel/runstats.h"

#define TVK_WEAK __attribute__((weak))

extern "C" {
TVK_WEAK int getredstep(void);
TVK_WEAK void SetTimeAtLastStep(double);
TVK_WEAK void SetTimeAtThisStep(double);
TVK_WEAK double GetTimeDiscon(void);
TVK_WEAK int is_sample_in_step(double, double);
TVK_WEAK double get_sample_time(void);
TVK_WEAK void set_is_sample_time(void);
TVK_WEAK void clear_is_sample_time(void);
TVK_WEAK void CorrectMessageCount(void);
TVK_WEAK void PrintMessages(int);
TVK_WEAK void PrintLastMessage(FILE *);
TVK_WEAK void DisableMessages(void);
TVK_WEAK void EnableMessages(void);
TVK_WEAK void DISCLOG_SaveLastDiscontinuities(void);
TVK_WEAK void SetStatsVars(GlobalSystem *, int64_t **, int64_t **, int64_t **, double **, double **);
TVK_WEAK void ClearStatsVars(GlobalSystem *);
TVK_WEAK int64_t UpFECount(GlobalSystem *);
TVK_WEAK int64_t UpJacCount(GlobalSystem *);
TVK_WEAK int upcount(GlobalSystem *, int);
TVK_WEAK void PrintStateTitle(FILE *, int);
TVK_WEAK void PerfAnalyzer_SaveStateCount(GlobalSystem *);
TVK_WEAK void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *);
TVK_WEAK void PerfAnalyzer_Close(GlobalSystem *);
TVK_WEAK int getStateStatus_(const int *);
TVK_WEAK int IsStateLocked(int);
TVK_WEAK int isStateBackupRequired(void);
TVK_WEAK void resetBackupRequest(void);
TVK_WEAK int isIntegrationStopRequired(void);
TVK_WEAK void SyncVarStepSolverWithWallClock(double);
}

#define CALL_OR(fn, fallback, ...) ((&::fn != nullptr) ? ::fn(__VA_ARGS__) : (fallback))
#define CALL(fn, ...) \
  do {                \
    if (&::fn != nullptr) ::fn(__VA_ARGS__); \
  } while (0)

namespace tvk::dae::svc {
namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

int getredstep() { return CALL_OR(getredstep, 0); }
void SetTimeAtLastStep(double t) { CALL(SetTimeAtLastStep, t); }
void SetTimeAtThisStep(double t) { CALL(SetTimeAtThisStep, t); }
double GetTimeDiscon() { return CALL_OR(GetTimeDiscon, 0.0); }
int is_sample_in_step(double a, double b) { return CALL_OR(is_sample_in_step, 0, a, b); }
double get_sample_time() { return CALL_OR(get_sample_time, kInf); }
void set_is_sample_time() { CALL(set_is_sample_time); }
void clear_is_sample_time() { CALL(clear_is_sample_time); }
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
  std::fill(s->adamsSteps, s->adamsSteps + 12, 0);
  std::fill(s->bdfSteps, s->bdfSteps + 5, 0);
  s->discontinuities = 0;
}

void UpFECount(GlobalSystem *system) {
  if (&::UpFECount != nullptr)
    ::UpFECount(system);
  else if (system && system->runStats)
    system->runStats->functionEvaluations += 1;
}

void UpJacCount(GlobalSystem *system) {
  if (&::UpJacCount != nullptr)
    ::UpJacCount(system);
  else if (system && system->runStats)
    system->runStats->jacobianEvaluations += 1;
}

void upcount(GlobalSystem *system, int i) {
  if (&::upcount != nullptr)
    ::upcount(system, i);
  else if (system && system->stepControlCounts && i >= 1 && i <= system->numUnknowns)
    system->stepControlCounts[i - 1] += 1;
}

void PrintStateTitle(FILE *stream, int i) {
  if (&::PrintStateTitle != nullptr)
    ::PrintStateTitle(stream, i);
  else
    std::fprintf(stream, "state %d\n", i);
}
void PerfAnalyzer_SaveStateCount(GlobalSystem *system) { CALL(PerfAnalyzer_SaveStateCount, system); }
void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *system) { CALL(PerfAnalyzer_SaveDiscontinuities, system); }
void PerfAnalyzer_Close(GlobalSystem *system) { CALL(PerfAnalyzer_Close, system); }

int getStateStatus_(int i) { return CALL_OR(getStateStatus_, 1, &i); }
int IsStateLocked(int i) {
  if (&::IsStateLocked != nullptr) return ::IsStateLocked(i);
  GlobalSystem *system = GetGlobalSystem();
  if (system && system->lockedStateFlags && i >= 0 && i < system->numDifferentialStates)
    return system->lockedStateFlags[i];
  return 0;
}

int isStateBackupRequired() { return CALL_OR(isStateBackupRequired, 0); }
void resetBackupRequest() { CALL(resetBackupRequest); }
int isIntegrationStopRequired() { return CALL_OR(isIntegrationStopRequired, 0); }
void SyncVarStepSolverWithWallClock(double t) { CALL(SyncVarStepSolverWithWallClock, t); }
}  // namespace tvk::dae::svc
