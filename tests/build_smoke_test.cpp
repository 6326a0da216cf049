// The run-time archive links and the strict floating-point settings hold:
// with -ffp-contract=off, a*b+c is rounded twice, never fused.
#include <gtest/gtest.h>
#include <cstring>

extern "C" const char *TvkRuntimeVersion();

TEST(Build, RuntimeArchiveLinks) { EXPECT_STREQ(TvkRuntimeVersion(), "Tavrik run-time 1.0"); }

TEST(Build, NoFusedMultiplyAdd) {
  volatile double a = 1.0 + 0x1p-30, b = 1.0 - 0x1p-30, c = -1.0;
  double r = a * b + c;  // exact product is 1 - 2^-60
  EXPECT_EQ(r, 0.0);     // rounded product is 1.0, so the sum is exactly 0
}
