// The discontinuity message ring and the discontinuity log.
#include <string>
#include <vector>

#include "tests/runtime/kernel/services_fixture.h"

namespace {
using tvktest::KernelTest;

// Gives the tests a system whose message ring they can read and alter directly through ring_.
class DiscMessagesTest : public tvktest::SystemTest<2, 4, 2> {
 protected:
  void SetUp() override {
    // The base class has to run first, because system_ is dereferenced on the next line.
    SystemTest::SetUp();
    ring_ = &system_->discontinuityHandling->messages;
  }

  // Appends a message stamped at t.
  static void Add(double t, int kind, const char *name, int instance) {
    // FlushMessage takes no time, so the stamp comes from the simulation time set here. Setting it
    // also cuts messages at or after t, so messages meant to stay together must be added with
    // rising times.
    SetSimTime(t);
    FlushMessage(kind, name, instance);
  }

  // Position 0 is the oldest message. Outputs that are not wanted are passed as null.
  std::string Text(int position) {
    char text[TVK_DISC_INFO_TEXT_SIZE];
    int kind = -1;
    GetDiscInfoFromList(position, text, &kind, nullptr, nullptr);
    return text;
  }

  // The sorted entries of the log as "name-instance:count".
  std::vector<std::string> Sorted() {
    std::vector<std::string> out;
    const DISCLOG *log = system_->discLog;
    for (int i = 0; i < log->count; ++i)
      out.push_back(std::string(log->sorted[i]->name) + "-" +
                    std::to_string(log->sorted[i]->instance) + ":" +
                    std::to_string(log->sorted[i]->count));
    return out;
  }

  // Points into the system's record and is not owned by the fixture.
  MessageRing *ring_ = nullptr;
};

TEST_F(DiscMessagesTest, RingKeepsTheLastTwentyMessages) {
  // Five more messages than the ring holds, so SM1 to SM5 are overwritten and SM6 becomes the
  // oldest.
  for (int k = 1; k <= 25; ++k) Add(k, 0, ("SM" + std::to_string(k)).c_str(), k);
  EXPECT_EQ(ring_->count, 20);
  // The text stops before the time, which PrintMessages appends from the stored stamp.
  EXPECT_EQ(Text(0), "SM6 instance 6 discontinuity at ");
  EXPECT_EQ(Text(19), "SM25 instance 25 discontinuity at ");
  // The order array stays a rotation of 0..19.
  std::vector<int> seen(20, 0);
  // Each slot must be used exactly once. A repeated slot would give a 2 here and leave a 0
  // elsewhere.
  for (int i = 0; i < 20; ++i) seen[size_t(ring_->order[i])] += 1;
  EXPECT_EQ(seen, std::vector<int>(20, 1));

  // Argument 0 selects the closing remark about the equilibrium state; argument 1, used in the
  // next test, selects the advice on restarting.
  PrintMessages(0);
  std::string expected = "The last 20 discontinuity messages were:\n\n";
  for (int k = 6; k <= 25; ++k)
    expected += "   SM" + std::to_string(k) + " instance " + std::to_string(k) +
                " discontinuity at  " + std::to_string(k) + " s\n";
  expected += "\n\nYour system may not have an equilibrium state.\n\n";
  EXPECT_EQ(Err(), expected);
}

// Kinds 0 and 1 print the submodel name and instance. Kinds 2 and 3 print a fixed text and ignore
// the name.
TEST_F(DiscMessagesTest, PrintedTextsOfEveryKind) {
  Add(0.5, 0, "PLMASSEMBLY", 1);
  Add(1.5, 1, "PNJ0002", 2);
  Add(2.5, 2, "DYNAMIC_INPUT_CHANGE", 0);
  Add(3.5, 3, "none", 0);
  PrintMessages(1);
  EXPECT_EQ(Err(),
            "The last 4 discontinuity messages were:\n\n"
            "   PLMASSEMBLY instance 1 discontinuity at  0.5 s\n"
            "   PNJ0002 instance 2 request for panic step reduction at  1.5 s\n"
            "   User triggered discontinuity at  2.5 s\n"
            "   Discontinuity in unknown submodel  3.5 s\n"
            "\n"
            "There is probably an error in your model.\n\n"
            "IF YOU HAVE JUST ADDED A NEW SUBMODEL,\n"
            "CHECK THE DISCONTINUITY HANDLING.\n\n"
            "However, you could try the following:\n\n"
            "(i)   Restart the run as a continuation run.\n"
            "(ii)  Restart the run as a continuation run\n"
            "      with a REDUCED tolerance.\n"
            "(iii) Repeat the whole run from the beginning\n"
            "      with a REDUCED tolerance.\n\n");

  // An unknown kind in the ring is fatal.
  ring_->kinds[ring_->order[0]] = 9;
  // Drops the earlier printout so that the comparison sees only the fatal message.
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(Text(0), 1);
  EXPECT_EQ(Err(),
            "error in discontinuities handling, the disc. type is unknown \n"
            "Terminating the program\n\n");
}

TEST_F(DiscMessagesTest, LastMessageIsPrintedAsPlainText) {
  // With an empty ring nothing is printed.
  PrintLastMessage(stdout);
  EXPECT_EQ(Out(), "");
  // A name with conversion specifications is text, not a format.
  Add(1.0, 0, "%s%n%d", 7);
  PrintLastMessage(stdout);
  EXPECT_EQ(Out(), "%s%n%d instance 7 discontinuity at ");
  // Names are cut at 62 characters.
  const std::string longName(100, 'N');
  Add(2.0, 0, longName.c_str(), 1);
  char name[TVK_DISC_INFO_NAME_SIZE];
  int kind = -1, instance = 0;
  // Position 1, because the message stamped 1.0 is still in the ring.
  GetDiscInfoFromList(1, nullptr, &kind, name, &instance);
  EXPECT_EQ(std::string(name), longName.substr(0, 62));
  // A position outside the ring describes nothing.
  char text[TVK_DISC_INFO_TEXT_SIZE] = "x";
  // Both outputs hold other values beforehand, kind 0 and text "x", so the check shows that they
  // are overwritten and not merely left alone.
  GetDiscInfoFromList(20, text, &kind, nullptr, nullptr);
  EXPECT_EQ(kind, -1);
  EXPECT_STREQ(text, "");
}

TEST_F(DiscMessagesTest, CuttingBackInTime) {
  Add(1.0, 0, "A", 1);
  Add(2.0, 0, "B", 1);
  Add(3.0, 0, "C", 1);
  struct Cut {
    double t;
    int count;
  };
  // The cuts build on each other. A message stamped exactly at the new time goes too: at 2.0 only
  // A, stamped 1.0, is left.
  for (const Cut &c : {Cut{4.0, 3}, Cut{2.5, 2}, Cut{2.0, 1}, Cut{0.5, 0}}) {
    SetSimTime(c.t);
    EXPECT_EQ(ring_->count, c.count) << c.t;
    EXPECT_EQ(GetSimTime(), c.t);
  }

  // CorrectMessageCount restores the newest message removed by a cut.
  Add(1.0, 0, "A", 1);
  Add(2.0, 0, "B", 1);
  Add(3.0, 0, "C", 1);
  // Removes C from the count only; its contents stay in the slot, which is why it can be brought
  // back.
  SetSimTime(2.5);
  CorrectMessageCount();
  EXPECT_EQ(ring_->count, 3);
  EXPECT_EQ(Text(2), "C instance 1 discontinuity at ");
  // Not while disabled; a disabled ring is not cut either.
  DisableMessages();
  // With messages enabled, this time would remove all three.
  SetSimTime(0.0);
  EXPECT_EQ(ring_->count, 3);
  // Lowered by hand, since a disabled ring is not cut by the time.
  ring_->count = 2;
  CorrectMessageCount();
  EXPECT_EQ(ring_->count, 2);
  EnableMessages();
  // Nothing beyond 20.
  for (int k = 0; k < 30; ++k) Add(10.0 + k, 0, "D", k);
  // The ring is already full, so the count must not rise to 21.
  CorrectMessageCount();
  EXPECT_EQ(ring_->count, 20);
}

TEST_F(DiscMessagesTest, LogCountsPerSubmodelInstanceInNameOrder) {
  DISCLOG_SetParam(1);
  DISCLOG_Init(system_->discLog, 0);
  EXPECT_EQ(system_->discLog->capacity, 20);
  // The order of these calls differs from the sorted order, and B instance 2 comes twice with
  // other entries between, so the entry has to be found again by name and instance.
  DISCLOG_Add(0, "B", 2);
  DISCLOG_Add(0, "A", 1);
  DISCLOG_Add(0, "B", 1);
  DISCLOG_Add(0, "B", 2);
  DISCLOG_Add(1, "P", 1);  // panic step reductions are not counted
  DISCLOG_Add(3, "none", 0);
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"A-1:1", "B-1:1", "B-2:2"}));
  // Insertion order is kept in the item array.
  EXPECT_STREQ(system_->discLog->items[0].name, "B");
  EXPECT_EQ(system_->discLog->items[0].instance, 2);

  // Clean empties the log, which then counts anew.
  DISCLOG_Clean(system_->discLog);
  EXPECT_EQ(system_->discLog->count, 0);
  // A-1 had been counted once before the clean; a leftover count would give 2.
  DISCLOG_Add(0, "A", 1);
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"A-1:1"}));
}

TEST_F(DiscMessagesTest, LogGrowsAndKeepsEveryCount) {
  DISCLOG_SetParam(1);
  DISCLOG_Init(system_->discLog, 0);
  // 19 distinct entries, in reverse name order, each counted k times.
  std::vector<std::string> expected;
  // Reverse order puts each new entry at the front of the sorted array, so all earlier pointers
  // move. The zero padding makes name order equal number order, and the differing counts reveal
  // entries that were mixed up.
  for (int k = 19; k >= 1; --k) {
    const std::string name = "S" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    for (int c = 0; c < k; ++c) DISCLOG_Add(0, name.c_str(), 1);
  }
  for (int k = 1; k <= 19; ++k)
    expected.push_back("S" + std::string(k < 10 ? "0" : "") + std::to_string(k) +
                       "-1:" + std::to_string(k));
  EXPECT_EQ(system_->discLog->capacity, 20);
  // The 20th distinct entry grows the log first.
  DISCLOG_Add(0, "S00", 1);
  // Growth happens with 19 entries in use, before the 20 places are full.
  EXPECT_EQ(system_->discLog->capacity, 39);
  EXPECT_EQ(system_->discLog->active, 1);
  expected.insert(expected.begin(), "S00-1:1");
  EXPECT_EQ(Sorted(), expected);
  // Growth copied the entries in sorted order; the new one went behind them.
  for (int i = 0; i < 19; ++i)
    EXPECT_EQ(system_->discLog->sorted[i + 1], &system_->discLog->items[i]);
  // S00 sorts first although it is stored last, in item 19.
  EXPECT_EQ(system_->discLog->sorted[0], &system_->discLog->items[19]);
  // Thirty new names on top of 20 entries give 50, which takes the log past its capacity of 39.
  for (int k = 0; k < 30; ++k) DISCLOG_Add(0, ("T" + std::to_string(k)).c_str(), k);
  EXPECT_EQ(system_->discLog->count, 50);
  EXPECT_GT(system_->discLog->capacity, 50);
}

TEST_F(DiscMessagesTest, LogTakesTheNewestRingMessage) {
  DISCLOG_SetParam(1);
  DISCLOG_Init(system_->discLog, 0);
  DISCLOG_SaveLastDiscontinuities();  // empty ring: nothing
  EXPECT_EQ(system_->discLog->count, 0);
  Add(1.0, 0, "PNCS001", 2);
  DISCLOG_SaveLastDiscontinuities();
  Add(2.0, 2, "DYNAMIC_INPUT_CHANGE", 0);
  DISCLOG_SaveLastDiscontinuities();
  Add(3.0, 1, "PNCS001", 2);
  DISCLOG_SaveLastDiscontinuities();
  // The input change is logged under a different name than the one in the ring, and M sorts before
  // P. The panic step reduction at 3.0 is not counted, so PNCS001 stays at 1.
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"MODEL_INPUT_CHANGE-0:1", "PNCS001-2:1"}));
  EXPECT_EQ(system_->discLog->sorted[0]->kind, 2);

  // Switched off, nothing is taken; after Finalize there is no log at all.
  DISCLOG_SetParam(0);
  EXPECT_EQ(DISCLOG_IsActive(), 0);
  // The message still enters the ring; only the log ignores it, and its earlier entries are kept.
  Add(4.0, 0, "PNCS001", 2);
  DISCLOG_SaveLastDiscontinuities();
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"MODEL_INPUT_CHANGE-0:1", "PNCS001-2:1"}));
  DISCLOG_Finalize();
  EXPECT_EQ(system_->discLog, nullptr);
  EXPECT_EQ(DISCLOG_IsActive(), 0);
  // These two calls have no expectation: they only have to return while discLog is null.
  DISCLOG_SaveLastDiscontinuities();
  DISCLOG_Add(0, "X", 1);
}

TEST_F(DiscMessagesTest, LogSwitchedOnWithoutStorageStillCounts) {
  DISCLOG_SetParam(1);  // no DISCLOG_Init: no storage yet
  DISCLOG_Add(0, "A", 1);
  DISCLOG_Add(0, "A", 1);
  // A count of 2 shows that the second call found the entry made by the first.
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"A-1:2"}));
}

TEST_F(DiscMessagesTest, InvalidLoggingModeIsFatal) {
  TVK_EXPECT_EXIT_CODE(DISCLOG_SetParam(2), 1);
  EXPECT_EQ(Err(), "Invalid value for discontinuity logging mode in DISCLOG_SetParam\n");
}

TEST_F(DiscMessagesTest, InsertMovesThePointersUp) {
  DiscLogItem items[4] = {};
  DiscLogItem *sorted[4] = {&items[0], &items[1], &items[2], nullptr};
  // Three pointers are in use and position 1 is opened, so those at 1 and 2 move to 2 and 3. The
  // array needs one free place beyond the count. The content of the opened place is not checked.
  EXPECT_EQ(DISCLOG_Insert_Adr(sorted, 3, 1), 1);
  EXPECT_EQ(sorted[0], &items[0]);
  EXPECT_EQ(sorted[2], &items[1]);
  EXPECT_EQ(sorted[3], &items[2]);
}
}  // namespace
