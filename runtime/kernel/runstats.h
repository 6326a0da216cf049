// Run statistics and CPU timing.
#pragma once
#include <cstdint>

extern "C" {
struct GlobalSystem;

typedef struct RunStatsStruct {
  int64_t functionEvaluations;
  int64_t jacobianEvaluations;
  int64_t adamsSteps[12];  // -1 in the first element: solver without Adams steps
  int64_t bdfSteps[5];
  int64_t discontinuities;
  int32_t evaluationsSinceHeartbeat;
  int32_t heartbeatInterval;
  double minStepUsed;  // written by the solvers
  double maxStepUsed;
  double currentStep;  // given to SetStep
  double largestStep;
  double smallestStep;
} RunStatsStruct;

RunStatsStruct *CreateRunStatsStruct(void);
void ClearStatsVars(struct GlobalSystem *system);
void SetStatsVars(struct GlobalSystem *system, int64_t **discontinuities, int64_t **adamsSteps,
                  int64_t **bdfSteps, double **maxStepUsed, double **minStepUsed);
// Counts one model evaluation (and calls the heartbeat every
// heartbeatInterval evaluations); returns the new count.
int64_t UpFECount(struct GlobalSystem *system);
int64_t UpJacCount(struct GlobalSystem *system);
void SetStep(struct GlobalSystem *system, double h);

int64_t GetNumFE(struct GlobalSystem *system);
int64_t GetNumJacs(struct GlobalSystem *system);
int64_t GetNumDisc(struct GlobalSystem *system);
int64_t GetNumSteps(struct GlobalSystem *system);
void GetAdams(struct GlobalSystem *system, double *dst);  // 12 values
void GetBDF(struct GlobalSystem *system, double *dst);    // 5 values
double GetLog10Step(struct GlobalSystem *system);
double GetLog10MinStep(struct GlobalSystem *system);
double GetLog10MaxStep(struct GlobalSystem *system);

// The statistics block on standard output; it also writes the last lines of
// the performance-analyzer log and closes it.
void WriteRunStats(struct GlobalSystem *system);

// Mode 0 starts the clocks and returns 0; mode 1 measures; mode 2 measures
// and prints the CPU time line. Returns the CPU seconds since the start.
double ProcessTime(int mode);
void printTime(double cpuSeconds);
double GetCPUTime(void);
double GetWallTime(void);
// Seconds since an arbitrary fixed point (system start), millisecond
// resolution.
double TVKGetTime(void);
}

namespace tvk {
// Re-tunes the heartbeat interval from the heartbeat's answer (seconds since
// the previous heartbeat, 0 when it has just run).
void ApplyHeartbeatResult(RunStatsStruct *stats, double seconds);
}  // namespace tvk
