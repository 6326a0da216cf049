/*
 * Checks the kernel's neighbouring-number, state-change, range-check and visibility functions
 * against the standard library or fixed expected values. The NextNum tests need no fixture. The
 * KernelTest cases work through state that lasts from one call to the next (the changed flag, the
 * force switch, the captured error text, the visibility settings), so the order of their steps is
 * part of what they test.
 */
#include <cmath>
#include <limits>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

// std::nextafter is the independent reference for the neighbouring double.
TEST(NextNum, AgreesWithNextafterOverATableOfValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {1.0,
                           -1.0,
                           0.0,
                           -0.0,
                           0.1,
                           -0.1,
                           1e300,
                           -1e300,
                           1e-310,
                           -1e-310,
                           0x1p-1022,
                           -0x1p-1022,
                           0x1p-1074,
                           3.0,
                           1e-5,
                           123456.789,
                           std::numeric_limits<double>::max()};
  // For values such as 1e300, x + 1.0 rounds back to x, so the upward case then relies on nextnum
  // going up when both arguments are equal.
  for (double x : values) {
    // Direction up (y >= x for positives, y > x for negatives).
    const double up = nextnum(x, x + 1.0);
    // Subtracting the magnitude too keeps the target below x where 1.0 alone would be lost: for
    // 1e300 it is 0.
    const double down = nextnum(x, x - 1.0 - std::fabs(x));
    EXPECT_EQ(up, std::nextafter(x, inf)) << x;
    // Both zeros skip the downward comparison; the step down from 0.0 is checked in the next test.
    if (x != 0.0) {
      EXPECT_EQ(down, std::nextafter(x, -inf)) << x;
    }
  }
}

TEST(NextNum, PublishedEdgeValues) {
  EXPECT_EQ(nextnum(1.0, 2.0), 1.0 + 0x1p-52);
  // Doubles just below 1.0 lie half as far apart as those just above, hence 2^-53 here and 2^-52
  // upwards.
  EXPECT_EQ(nextnum(1.0, 0.0), 1.0 - 0x1p-53);
  EXPECT_EQ(nextnum(1.0, 1.0), 1.0 + 0x1p-52);     // equal: next larger
  EXPECT_EQ(nextnum(-1.0, -1.0), -1.0 + 0x1p-53);  // equal: next larger
  EXPECT_EQ(nextnum(0.0, 1.0), 0x1p-1074);
  EXPECT_EQ(nextnum(0.0, -1.0), -0x1p-1074);
  EXPECT_EQ(nextnum(0.0, 0.0), 0x1p-1074);
  EXPECT_TRUE(std::isinf(nextnum(std::numeric_limits<double>::max(), INFINITY)));
  EXPECT_EQ(tvk::KernelMachineEpsilon(), 0x1p-52);
}

TEST_F(KernelTest, ChangeStateIgnoresChangesBelowRoundingUnlessForced) {
  double state = 1.0;
  // One unit in the last place above 1.0, the smallest change a double can show there.
  const double next = std::nextafter(1.0, 2.0);
  ClearStatesChanged();
  ChangeState(&state, next);
  EXPECT_EQ(state, 1.0);
  EXPECT_EQ(AreStatesChanged(), 0);
  EnableForce();
  ChangeState(&state, next);
  EXPECT_EQ(state, next);
  EXPECT_EQ(AreStatesChanged(), 1);
  DisableForce();
  // Clears the flag left by the forced change, so the last check shows that an ordinary change
  // sets it without force.
  ClearStatesChanged();
  ChangeState(&state, 2.0);
  EXPECT_EQ(state, 2.0);
  EXPECT_EQ(AreStatesChanged(), 1);
}

// Both bounds count as inside and NaN is not reported. The last argument decides what follows a
// report: with 0 the call returns, with 1 the program ends with exit code 1.
TEST_F(KernelTest, CheckValueReportsOutsideTheRangeOnly) {
  checkvalue(0.0, 0.0, 1.0, "GRAV0", 1, "gravity", 1);
  checkvalue(1.0, 0.0, 1.0, "GRAV0", 1, "gravity", 1);
  checkvalue(NAN, 0.0, 1.0, "GRAV0", 1, "gravity", 1);
  EXPECT_EQ(Err(), "");
  checkvalue(2.0, 0.0, 1.0, "GRAV0", 1, "gravity", 0);
  EXPECT_EQ(Err(), "\nSubmodel GRAV0 instance 1\ngravity\nValue is 2\n\n");
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(checkvalue(-1.0, 0.0, 1.0, "GRAV0", 2, "gravity", 1), 1);
  EXPECT_NE(Err().find("Terminating program\n\n"), std::string::npos);
}

TEST_F(KernelTest, VisibilityFollowsPrintingPerturbationAndEnforcement) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  EXPECT_EQ(isvisible_(), 0);
  SetIsPrinting(system_);
  EXPECT_EQ(isvisible_(), 1);
  // Each setting is cleared before the next is tried, so printing and perturbation are each shown
  // to be enough alone.
  ClearIsPrinting(system_);
  SetPerturbationCall();
  EXPECT_EQ(isvisible_(), 1);
  ClearPerturbationCall();
  SetVisibility(system_);
  EXPECT_EQ(isvisible_(), 1);
  // SetVisibility is still in force here, so the 0 below shows that the search overrides it.
  SetConsistSVrun();  // never visible during a consistent-start search
  EXPECT_EQ(isvisible_(), 0);
}
}  // namespace
