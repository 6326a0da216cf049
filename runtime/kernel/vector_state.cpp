#include "runtime/kernel/vector_state.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tvk {

#if defined(__x86_64__)
namespace {

struct VectorFeatures {
  bool avx = false;          // vzeroupper exists
  bool xgetbvInUse = false;  // XGETBV with ECX = 1 reads the in-use bits
};

VectorFeatures ReadFeatures() {
  VectorFeatures features;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return features;
  const bool osxsave = (c & bit_OSXSAVE) != 0;
  if (!osxsave) return features;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  // The system saves the SSE and AVX state, and the processor has AVX.
  features.avx = (c & bit_AVX) != 0 && (lo & 0x6u) == 0x6u;
  if (features.avx && __get_cpuid_max(0, nullptr) >= 0xD) {
    __cpuid_count(0xD, 1, a, b, c, d);
    features.xgetbvInUse = (a & 0x4u) != 0;
  }
  return features;
}

// Read when the library is loaded; until then (other libraries' static
// constructors) the state is left alone.
const VectorFeatures kFeatures = ReadFeatures();

}  // namespace

void ClearUpperVectorState() noexcept {
  if (kFeatures.avx) __asm__ volatile("vzeroupper");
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
