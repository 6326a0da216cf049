// The upper vector state: read from the processor, and cleared without
// touching the values in the lower halves.
#include "runtime/kernel/vector_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/common/dirty_vector_state.h"

namespace {

TEST(VectorState, ClearingMarksTheUpperHalvesUnusedAndKeepsValues) {
  if (tvk::UpperVectorStateInUse() < 0) GTEST_SKIP() << "the processor cannot report it";
  tvk::ClearUpperVectorState();
  EXPECT_EQ(tvk::UpperVectorStateInUse(), 0);
  tvktest::DirtyUpperVectorState();
  EXPECT_EQ(tvk::UpperVectorStateInUse(), 1);
  volatile double x = 0.7;
  const double before = std::exp(-1.3 * std::log(x));
  tvk::ClearUpperVectorState();
  EXPECT_EQ(tvk::UpperVectorStateInUse(), 0);
  EXPECT_EQ(std::exp(-1.3 * std::log(x)), before);
  tvk::ClearUpperVectorState();  // a second time changes nothing
  EXPECT_EQ(tvk::UpperVectorStateInUse(), 0);
}

}  // namespace
