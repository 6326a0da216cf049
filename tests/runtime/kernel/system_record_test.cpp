#include <cstring>

#include "kernel_fixture.h"

namespace {
using tvktest::KernelTest;

TEST_F(KernelTest, ImplicitModelRecordHasTheDaeWorkAreas) {
  GlobalSystem *s = MakeSystem(34, 399, 48, 0);
  EXPECT_NE(Out().find("Instantiating a system with 48 unknowns.\n"), std::string::npos);
  EXPECT_EQ(GetNumStates(), 48);
  EXPECT_NE(s->implicitWork, nullptr);
  EXPECT_EQ(s->explicitWork, nullptr);
  EXPECT_EQ(s->extras, nullptr);
  EXPECT_NE(s->lockedStateFlags, nullptr);
  EXPECT_EQ(s->firstCall, 1);
  EXPECT_EQ(s->time, -1e30);
  EXPECT_EQ(s->lastPrintTime, 1e-30);
  EXPECT_EQ(*static_cast<int *>(s->propertySlots[0]), 100);
  EXPECT_EQ(s->outputResultsHook, &TVKResOutputResults);
  EXPECT_EQ(s->exitHook, nullptr);
}

TEST_F(KernelTest, ExitHookReachesTheCatcherWithTheCode) {
  GlobalSystem *s = MakeSystem(2, 3, 2);
  static int recorded = 0;
  s->exitHook = [](GlobalSystem *, int code) {
    recorded = code;
    throw tvk::FatalExit{code};
  };
  TVK_EXPECT_EXIT_CODE(TvkExit(7), 7);
  EXPECT_EQ(recorded, 7);
  // A hook that returns still ends in the exception.
  s->exitHook = [](GlobalSystem *, int code) { recorded = code + 100; };
  TVK_EXPECT_EXIT_CODE(TvkExit(3), 3);
  EXPECT_EQ(recorded, 103);
  SetGlobalSystem(nullptr);
  TVK_EXPECT_EXIT_CODE(TvkExit(1), 1);
  SetGlobalSystem(s);
}
}  // namespace
