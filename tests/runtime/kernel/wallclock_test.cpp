// Wall-clock pacing, the distributed-processing state and the integer
// multimap. No test waits more than a few tenths of a second.
#include <chrono>
#include <string>
#include <vector>

#include "tests/runtime/kernel/services_fixture.h"
#include "runtime/solvers/solver_members.h"

namespace {
using tvktest::KernelTest;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The final time of 10 s lies beyond the short waits tested here, so it only matters where a test
// lowers it or aims past it.
class WallClockTest : public tvktest::SystemTest<2, 2, 2> {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    setfinaltime_(10.0);
  }
  void TearDown() override {
    // The distributed-processing state is reset without reference to a system. Left set, it could
    // carry file ids or a stop request into a later test that expects zeros.
    tvk::ResetDpState();
    KernelTest::TearDown();
  }
};

TEST_F(WallClockTest, WithoutSyncRequestNothingWaits) {
  InitializeWallClock();
  const auto start = Clock::now();
  SyncVarStepSolverWithWallClock(5.0);
  // The -1 values are markers: finding them unchanged shows that the call leaves both outputs
  // unwritten when no sync was requested.
  double elapsed = -1.0, sleep = -1.0;
  SyncFixedStepSolverWithWallClock(&elapsed, &sleep);
  EXPECT_LT(Seconds(start), 0.5);
  EXPECT_EQ(elapsed, -1.0);
  EXPECT_EQ(sleep, -1.0);
  EXPECT_EQ(system_->wallClock->elapsed, 0.0);
}

TEST_F(WallClockTest, VariableStepRunFollowsTheWallClock) {
  // A first argument of 1 asks for real waiting, while 0 only measures. The second is wall seconds
  // per simulated second, so simulated time 0.15 is due 0.15 s after the clock starts.
  SignalSimulationNeedSync(1, 1.0);
  InitializeWallClock();
  const auto start = Clock::now();
  SyncVarStepSolverWithWallClock(0.15);
  const double waited = Seconds(start);
  // The lower bound allows 10 ms of timer tolerance; the wide upper bound keeps a loaded machine
  // from failing the test.
  EXPECT_GE(waited, 0.14);
  EXPECT_LT(waited, 1.0);
  EXPECT_GT(system_->wallClock->sleepTime, 0.1);
  double elapsed = 0.0, sleep = 0.0;
  UpdateVarStepValues(&elapsed, &sleep);
  EXPECT_GE(elapsed, 0.14);
  EXPECT_EQ(sleep, system_->wallClock->sleepTime);

  // Simulated time already behind the wall clock: no wait.
  const auto again = Clock::now();
  // About 0.15 s have already passed since initialisation, so the target of 0.05 s is overdue. The
  // stored sleep time must become 0, not turn negative or keep the previous wait.
  SyncVarStepSolverWithWallClock(0.05);
  EXPECT_LT(Seconds(again), 0.05);
  UpdateVarStepValues(&elapsed, &sleep);
  EXPECT_EQ(sleep, 0.0);
}

TEST_F(WallClockTest, WaitEndsAtTheFinalTime) {
  setfinaltime_(0.2);
  SignalSimulationNeedSync(1, 1.0);
  InitializeWallClock();
  const auto start = Clock::now();
  // The wait is cut to the final time of 0.2 s; without that limit this call would block for 100
  // s.
  SyncVarStepSolverWithWallClock(100.0);  // far beyond the final time
  const double waited = Seconds(start);
  EXPECT_GE(waited, 0.19);
  EXPECT_LT(waited, 1.0);
}

TEST_F(WallClockTest, MeasuringModeNeverWaits) {
  SignalSimulationNeedSync(0, 1.0);
  InitializeWallClock();
  const auto start = Clock::now();
  SyncVarStepSolverWithWallClock(100.0);
  EXPECT_LT(Seconds(start), 0.05);
  EXPECT_GE(system_->wallClock->elapsed, 0.0);
  EXPECT_LT(system_->wallClock->elapsed, 0.05);
}

TEST_F(WallClockTest, FixedStepRunIsPacedBySpeedFactor) {
  FixedStepSolverMember member{};
  // The system holds a plain pointer to this local object, so it must be set back to null before
  // the test body ends.
  system_->fixedStepMember = &member;
  ValidateRuntype(TVK_RUN_DYNAMIC);
  SetIsUsingFixedSolver(204);
  SetFixedTimeStep(0.05);
  SignalSimulationNeedSync(1, 2.0);  // two wall seconds per simulated second
  InitializeWallClock();
  const auto start = Clock::now();
  double elapsed = 0.0, sleep = 0.0;
  SyncFixedStepSolverWithWallClock(&elapsed, &sleep);  // first step: 0.1 s
  EXPECT_GE(Seconds(start), 0.09);
  EXPECT_GT(sleep, 0.05);
  EXPECT_LE(sleep, 0.1);
  // This field counts simulated time: one step adds 0.05, although the wall clock target is 0.05 *
  // 2 = 0.1 s.
  EXPECT_DOUBLE_EQ(system_->wallClock->fixedStepTime, 0.05);

  // An intermediate Runge-Kutta stage neither advances nor recomputes.
  member.intermediateStep = 1;
  // A negative start value proves that the call itself writes the 0 expected next.
  sleep = -0.5;
  SyncFixedStepSolverWithWallClock(&elapsed, &sleep);
  EXPECT_EQ(sleep, 0.0);
  EXPECT_DOUBLE_EQ(system_->wallClock->fixedStepTime, 0.05);
  member.intermediateStep = 0;
  // Targets are measured from the start of the run, not from the previous call: (0.05 + 0.05) * 2
  // = 0.2 s, so only about 0.1 s remains to wait.
  SyncFixedStepSolverWithWallClock(&elapsed, &sleep);  // second step ends at 0.2 s
  EXPECT_GE(Seconds(start), 0.19);
  EXPECT_LT(Seconds(start), 1.0);
  EXPECT_DOUBLE_EQ(system_->wallClock->fixedStepTime, 0.1);
  system_->fixedStepMember = nullptr;

  // The end of the run zeroes the record.
  TvkCallAtEnd(0);
  EXPECT_EQ(system_->wallClock->enabled, 0);
  EXPECT_EQ(system_->wallClock->fixedStepTime, 0.0);
}

TEST_F(WallClockTest, SleepSimulationTakesWholeMilliseconds) {
  const auto start = Clock::now();
  // Zero, negative and sub-millisecond requests must all return promptly; the three together get
  // 50 ms.
  for (double s : {0.0, -1.0, 0.0009}) SleepSimulation(&s);
  EXPECT_LT(Seconds(start), 0.05);
  const double s = 0.03;
  SleepSimulation(&s);
  EXPECT_GE(Seconds(start), 0.029);
}

TEST_F(WallClockTest, DistributedProcessingState) {
  EXPECT_EQ(AreCfdDpDataInit(), 0);
  EXPECT_EQ(IsCfdDpModelTypeSet(), 0);
  EXPECT_EQ(IsCfdDpSlaveModel(), 0);
  EXPECT_EQ(isIntegrationStopRequired(), 0);
  EXPECT_EQ(GetCfdDpFullFileName(), nullptr);

  // One nonzero id is enough to make this a slave model, but the ids count as set only once both
  // are nonzero.
  RegisterCfdDpSlaveFileIds(3, 0);
  EXPECT_EQ(IsCfdDpSlaveModel(), 1);
  EXPECT_EQ(AreCfdDpFileIdsSet(), 0);
  RegisterCfdDpSlaveFileIds(3, 4);
  int a = 0, b = 0;
  GetCfdDpSlaveFileIds(&a, &b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(AreCfdDpFileIdsSet(), 1);
  notifyDpMasterStoppedBeforeEndTime(4.5);
  EXPECT_EQ(hasDpMasterStoppedBeforeEndTime(), 1);
  EXPECT_EQ(getDpMasterNewFinalTime(), 4.5);
  EXPECT_EQ(isIntegrationStopRequired(), 1);

  EXPECT_EQ(SetCfdDpFullFileName("/tmp/model_", "7"), 0);
  EXPECT_STREQ(GetCfdDpFullFileName(), "/tmp/model_.cfd1d.dp.7");
  // A null extension drops the separating dot as well as the extension.
  EXPECT_EQ(SetCfdDpFullFileName("/tmp/model_", nullptr), 0);
  EXPECT_STREQ(GetCfdDpFullFileName(), "/tmp/model_.cfd1d.dp");
  const std::string longBase(520, 'b');
  // 520 + 9 characters are too many. The refusal also discards the name stored before, so a stale
  // name cannot be read afterwards.
  EXPECT_EQ(SetCfdDpFullFileName(longBase.c_str(), nullptr), -1);
  EXPECT_EQ(GetCfdDpFullFileName(), nullptr);
  // The longest name that fits: 511 characters.
  const std::string fits(511 - 9, 'c');  // ".cfd1d.dp" has 9
  // 502 + 9 = 511 characters are accepted; one more in the base makes 512 and is refused.
  EXPECT_EQ(SetCfdDpFullFileName(fits.c_str(), nullptr), 0);
  EXPECT_EQ(std::string(GetCfdDpFullFileName()).size(), 511u);
  EXPECT_EQ(SetCfdDpFullFileName((fits + "c").c_str(), nullptr), -1);

  // A master builds its name from the circuit name (and batch extension).
  tvk::ResetDpState();
  ConstructFileNames(system_, Path("model_").c_str(), "2");
  SetCfdDpModelType(1);
  EXPECT_EQ(IsCfdDpMasterModel(), 1);
  EXPECT_EQ(std::string(GetCfdDpFullFileName()), Path("model_") + ".cfd1d.dp.2");
  // The early stop reported before the reset no longer requests a stop.
  EXPECT_EQ(isIntegrationStopRequired(), 0);

  EXPECT_EQ(isStateBackupRequired(), 0);
  notifyStateBackup();
  EXPECT_EQ(isStateBackupRequired(), 1);
  resetBackupRequest();
  EXPECT_EQ(isStateBackupRequired(), 0);
  EXPECT_EQ(IsHydrDPMaster(), 0);
  SetHydrDPMaster();
  EXPECT_EQ(IsHydrDPMaster(), 1);
  EXPECT_EQ(IsRollbackInSlave(), 1);
  SetSkipRollbackInSlave();
  EXPECT_EQ(IsRollbackInSlave(), 0);
}

TEST(MultimapIntInt, ListsKeepInsertionOrder) {
  MultimapIntInt m;
  initMultimapIntInt(&m);
  EXPECT_EQ(insertMultimapIntInt(&m, 5, 10), 10);
  insertMultimapIntInt(&m, 7, 1);
  // Values for key 5 are interleaved with other keys, so reading back 10, 11, 12 depends on the
  // links between entries, not on their being adjacent.
  insertMultimapIntInt(&m, 5, 11);
  insertMultimapIntInt(&m, -3, 0);
  insertMultimapIntInt(&m, 5, 12);
  EXPECT_EQ(keySizeMultimapIntInt(&m), 3);
  EXPECT_EQ(sizeMultimapIntInt(&m), 5);
  int count = 0;
  std::vector<int> keys(3);
  keyMultimapIntInt(&m, &count, keys.data());
  EXPECT_EQ(count, 3);
  // Keys come out in order of first insertion, unsorted, and getKeyIndex counts the same way: -3
  // is at index 2.
  EXPECT_EQ(keys, (std::vector<int>{5, 7, -3}));
  std::vector<int> values(3);
  EXPECT_EQ(findMultimapIntInt(&m, 5, &count, values.data()), 3);
  EXPECT_EQ(values, (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(countMultimapIntInt(&m, 7), 1);
  // A null buffer is accepted here because an absent key has no values to write.
  EXPECT_EQ(findMultimapIntInt(&m, 99, &count, nullptr), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(getKeyIndex(&m, -3), 2);
  EXPECT_EQ(getKeyIndex(&m, 4), -1);

  // A broken list is fatal.
  m.nextEntry[m.last[0]] = 0;
  TVK_EXPECT_EXIT_CODE(insertMultimapIntInt(&m, 5, 13), 1);
  // The link is still damaged at this point, yet clearing must empty the map and null its key
  // array.
  clearMultimapIntInt(&m);
  EXPECT_EQ(sizeMultimapIntInt(&m), 0);
  EXPECT_EQ(m.keys, nullptr);
}
}  // namespace
