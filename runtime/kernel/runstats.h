// Run statistics and CPU timing.
#pragma once
#include <cstdint>

extern "C" {
struct GlobalSystem;

typedef struct RunStatsStruct {
  int64_t functionEvaluations;
  int64_t jacobianEvaluations;
  int64_t adamsSteps[12];
  int64_t bdfSteps[5];
  int64_t discontinuities;
  int32_t evaluationsSinceHeartbeat;
  int32_t heartbeatInterval;
  double minStepUsed;
  double maxStepUsed;
  double currentStep;
  double largestStep;
  double smallestStep;
} RunStatsStruct;

RunStatsStruct *CreateRunStatsStruct(void);
void SetStep(struct GlobalSystem *system, double h);
// Mode 0 starts the clocks and returns 0; mode 1 measures; mode 2 measures
// and prints. Returns the CPU seconds since the start.
double ProcessTime(int mode);
}
