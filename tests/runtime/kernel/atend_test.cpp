/*
 * Runs the callback registries for the end of a run, the heartbeat and model unload, and checks
 * which callbacks fire, in what order, and what stays registered afterwards. Callbacks leave a
 * trace in a list shared by the tests, as strings in Calls() or numbers in g_unloads. That list
 * outlives a test, so it is cleared before a test relies on it. Every test creates a system first,
 * because the registry is kept in that system's data store.
 */
#include <string>
#include <vector>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

std::vector<std::string> &Calls() {
  static std::vector<std::string> calls;
  return calls;
}

void Record(int code, int argument) {
  Calls().push_back("f" + std::to_string(argument) + ":" + std::to_string(code));
}

void RecordPtr(int code, void *argument) {
  Calls().push_back(std::string(static_cast<const char *>(argument)) + ":" + std::to_string(code));
}

// Adds an entry while the call-out is already running. If that entry ever ran, an "f99" string
// would show up in the trace.
void RegisterDuringCallOut(int, int) {
  Calls().push_back("registering");
  TvkInstallAtEnd(Record, 99);
}

TEST_F(KernelTest, AtEndFunctionsRunInReverseOrder) {
  MakeSystem(1, 1, 1);
  Calls().clear();
  TvkInstallAtEnd(Record, 1);
  static char text[] = "g";
  TvkInstallAtEndPtr(RecordPtr, text);
  TvkInstallAtEnd(Record, 3);
  // Registered last, so it runs first, while the three older entries are still waiting.
  TvkInstallAtEnd(RegisterDuringCallOut, 0);
  TvkCallAtEnd(5);
  const std::vector<std::string> expected = {"registering", "f3:5", "g:5", "f1:5"};
  EXPECT_EQ(Calls(), expected);
  // Functions registered during the call-out were discarded; nothing is left.
  Calls().clear();
  TvkCallAtEnd(0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(KernelTest, ResetsRestoreTheEarliestValue) {
  MakeSystem(1, 1, 1);
  int x = 0;
  double y = 3.0;
  // Two resets for the same variable: x goes from 10 to 1, the value registered first, and not to
  // 2.
  TvkResetIntAtEnd(&x, 1);
  TvkResetIntAtEnd(&x, 2);
  TvkResetDblAtEnd(&y, 0.5);
  x = 10;
  TvkCallAtEnd(0);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0.5);
  // Resets work once. The second call-out must leave these new values alone.
  x = 4;
  y = 4.0;
  TvkCallAtEnd(0);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 4.0);
}

TEST_F(KernelTest, NullFunctionCreatesTheRegistryOnly) {
  MakeSystem(1, 1, 1);
  TvkSignalModelUnload();  // drop what the record creation registered
  EXPECT_EQ(TvkGetDataStore(system_, "TVK_Install_At_End", 0), nullptr);
  // A null function adds no entry, but the registry and its empty vector are created.
  TvkInstallAtEnd(nullptr, 0);
  auto *r = static_cast<AtEndRegistry *>(TvkGetDataStore(system_, "TVK_Install_At_End", 0));
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->atEndFunctions, nullptr);
  EXPECT_EQ(r->atEndFunctions->size, 0);
}

TEST_F(KernelTest, ManyRegistrationsGrowTheVector) {
  MakeSystem(1, 1, 1);
  Calls().clear();
  for (int i = 0; i < 120; ++i) TvkInstallAtEnd(Record, i);
  TvkCallAtEnd(0);
  ASSERT_EQ(Calls().size(), 120u);
  EXPECT_EQ(Calls().front(), "f119:0");
  EXPECT_EQ(Calls().back(), "f0:0");
}

long g_now = 0;
long FakeClock() { return g_now; }

TEST_F(KernelTest, HeartbeatRunsAtFirstCallAndAfterTenMinutes) {
  MakeSystem(1, 1, 1);
  // The clock is replaced for the whole process, so the test puts the default back with nullptr at
  // its end.
  tvk::SetHeartbeatClock(FakeClock);
  Calls().clear();
  g_now = 1000;
  TvkInstallAtHeartbeat(Record, 7);
  EXPECT_EQ(TvkCallAtHeartbeat(), 0.0);
  EXPECT_EQ(Calls().size(), 1u);
  // Ten seconds after the last run nothing is called, and the elapsed time is returned instead.
  g_now = 1010;
  EXPECT_EQ(TvkCallAtHeartbeat(), 10.0);
  EXPECT_EQ(Calls().size(), 1u);
  // 601 seconds after the run at 1000, so the functions are due again and the result returns to 0.
  g_now = 1601;
  EXPECT_EQ(TvkCallAtHeartbeat(), 0.0);
  EXPECT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls().back(), "f7:0");
  // The end of the run removes the heartbeat functions.
  TvkCallAtEnd(0);
  g_now = 5000;
  EXPECT_EQ(TvkCallAtHeartbeat(), 0.0);
  EXPECT_EQ(Calls().size(), 2u);
  tvk::SetHeartbeatClock(nullptr);
}

std::vector<int> g_unloads;
void UnloadA() { g_unloads.push_back(1); }
void UnloadB() { g_unloads.push_back(2); }

TEST_F(KernelTest, UnloadCallbacksRunInOrderAndReleaseTheRegistry) {
  MakeSystem(1, 1, 1);
  g_unloads.clear();
  TvkInstallOnModelUnload(UnloadA);
  TvkInstallOnModelUnload(UnloadB);
  TvkSignalModelUnload();
  EXPECT_EQ(g_unloads, (std::vector<int>{1, 2}));
  // The stored pointer is gone, but the data store entry itself can still be found.
  EXPECT_EQ(TvkGetDataStore(system_, "TVK_Install_At_End", 0), nullptr);
  EXPECT_NE(TvkFindDataStore(system_, "TVK_Install_At_End", 0), nullptr);
}

TEST_F(KernelTest, RegistryLeftAtDeletionIsReleasedWithoutCalls) {
  MakeSystem(1, 1, 1);
  Calls().clear();
  TvkInstallAtEnd(Record, 1);
  DeleteGlobalSystem(system_);  // LeakSanitizer checks that nothing stays
  // Both remaining pointers to the deleted system are cleared so that nothing uses it later.
  SetGlobalSystem(nullptr);
  system_ = nullptr;
  EXPECT_TRUE(Calls().empty());
}
}  // namespace
