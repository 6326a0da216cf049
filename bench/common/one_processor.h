// Keeps a benchmark on one processor: on a virtual machine whose processors
// differ in speed from minute to minute, a thread that moves between them
// mid-measurement times a mixture of their speeds, and refills its caches
// after each move.
#pragma once

#include <sched.h>

namespace benchpin {

// Pins this process (and so every thread and process it starts later) to
// one processor: the one asked for, or the first this process may run on.
// Returns it, or -1 when that cannot be done.
inline int pinToOneProcessor(int asked = -1) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  int processor = asked;
  if (processor < 0) {
    for (int p = 0; p < CPU_SETSIZE && processor < 0; ++p)
      if (CPU_ISSET(p, &allowed)) processor = p;
  }
  if (processor < 0 || processor >= CPU_SETSIZE) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  return ::sched_setaffinity(0, sizeof one, &one) == 0 ? processor : -1;
}

}  // namespace benchpin
