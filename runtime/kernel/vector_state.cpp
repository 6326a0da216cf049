#include "runtime/kernel/vector_state.h"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// The C library's header types its feature tests _Bool, which C++ knows
// only as the macro of <stdbool.h>: GCC's defines it, clang's not in a
// strict standard mode, so it stands in for the header alone there.
#include <stdbool.h>
#ifndef _Bool
#define _Bool bool
#define TVK_BOOL_FOR_X86_H 1
#endif
#include <sys/platform/x86.h>
#ifdef TVK_BOOL_FOR_X86_H
#undef _Bool
#undef TVK_BOOL_FOR_X86_H
#endif
#define TVK_VECTOR_STATE 1
#endif

namespace tvk {

#if TVK_VECTOR_STATE
namespace {

// What the processor and the system offer, as the C library found it when
// it started (no CPUID here: in a virtual machine each one is a trip to the
// host).
struct VectorFeatures {
  bool avx = false;          // vzeroupper exists
  bool xgetbvInUse = false;  // XGETBV with ECX = 1 reads the in-use bits
};

VectorFeatures ReadFeatures() {
  VectorFeatures features;
  features.avx = CPU_FEATURE_ACTIVE(AVX);
  features.xgetbvInUse = features.avx && CPU_FEATURE_ACTIVE(XGETBV_ECX_1);
  return features;
}

// Read when the library is loaded; until then (other libraries' static
// constructors) the state is left alone.
const VectorFeatures kFeatures = ReadFeatures();

}  // namespace

// vzeroupper changes only the upper halves, but the compiler is told that it
// changes the whole of each register, so that it keeps no vector value there.
void ClearUpperVectorState() noexcept {
  if (kFeatures.avx)
    __asm__ volatile("vzeroupper" ::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                           "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

int UpperVectorStateInUse() noexcept {
  if (!kFeatures.xgetbvInUse) return -1;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & 0x4u) != 0 ? 1 : 0;
}

#else

void ClearUpperVectorState() noexcept {}
int UpperVectorStateInUse() noexcept { return -1; }

#endif

}  // namespace tvk
