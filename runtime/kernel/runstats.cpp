#include "kernel/runstats.h"

#include <sys/resource.h>

#include <cstdlib>

#include "kernel/fatal_exit.h"
#include "kernel/global_system.h"
#include "kernel/messages.h"

namespace {
double g_cpuStart = 0.0;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
}  // namespace

extern "C" RunStatsStruct *CreateRunStatsStruct(void) {
  auto *s = static_cast<RunStatsStruct *>(std::calloc(1, sizeof(RunStatsStruct)));
  if (!s) MemoryError("CreateRunStatsStruct");
  s->heartbeatInterval = 50000;
  return s;
}

extern "C" void SetStep(GlobalSystem *system, double h) {
  if (!system || !system->runStats) return;
  RunStatsStruct *s = system->runStats;
  s->currentStep = h;
  if (s->largestStep == 0.0 || h > s->largestStep) s->largestStep = h;
  if (s->smallestStep == 0.0 || h < s->smallestStep) s->smallestStep = h;
}

extern "C" double ProcessTime(int mode) {
  if (mode == 0) {
    g_cpuStart = CpuSeconds();
    return 0.0;
  }
  double cpu = CpuSeconds() - g_cpuStart;
  if (mode == 2) tvkfprintf(stdout, "CPU time %g s\n", cpu);
  return cpu;
}
