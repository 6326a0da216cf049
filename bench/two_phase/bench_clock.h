// CPU time of the calling thread: the machine the benchmarks run on is
// shared, so wall time would count the time the thread waits for a core.
#pragma once
#include <ctime>

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
