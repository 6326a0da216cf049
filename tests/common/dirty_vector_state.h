// Leaves the upper halves of the 256-bit vector registers in use, as Qt's XML
// reader leaves them in the runner's simulation thread. Call it only where
// tvk::UpperVectorStateInUse() does not return -1 (the processor has AVX).
#pragma once

namespace tvktest {

inline void DirtyUpperVectorState() {
#if defined(__x86_64__)
  __asm__ volatile("vpcmpeqd %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
#endif
}

}  // namespace tvktest
