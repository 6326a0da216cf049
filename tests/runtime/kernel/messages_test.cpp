#include <cstdio>
#include <cstring>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

TEST_F(KernelTest, DefaultHookBehavesLikeFprintf) {
  tvkInstallFprintf(vfprintf);
  FILE *file = std::fopen(Path("out.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(tvkfprintf(file, "%s=%d %g\n", "x", 12, 0.5), 9);
  std::fclose(file);
  const auto bytes = ReadBytes(Path("out.txt"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "x=12 0.5\n");
  tvkInstallFprintf(nullptr);
  EXPECT_EQ(tvkfprintf(stdout, "dropped\n"), 0);
  tvkInstallFprintf(tvktest::CaptureHook);
}

TEST_F(KernelTest, StreamsOfTheConvenienceFunctions) {
  tvkprintf("a%d", 1);
  tvkmessage("b%d", 2);
  tvkwarning("c%d", 3);
  EXPECT_EQ(Out(), "a1b2");
  EXPECT_EQ(Err(), "c3");
}

// Each case: the aliases in place, a format with its arguments, the text.
TEST_F(KernelTest, InstanceNamesAreShownUnderTheirAliases) {
  MakeSystem(1, 1, 1);
  int shown = 1, key = 2;
  blacklistsub_("PLMASSEMBLY", &shown, "XX01", &key);

  tvkfprintf(stderr, "\nWarning in %s instance %d.\n", "XX01", 2);
  EXPECT_EQ(Err(), "\nWarning in PLMASSEMBLY instance 1.\n");
  ClearCaptured();

  tvkfprintf(stderr, "Error in XX01 instance 2 at t = %g s\n", 1.5);
  EXPECT_EQ(Err(), "Error in PLMASSEMBLY instance 1 at t = 1.5 s\n");
  ClearCaptured();

  tvkfprintf(stderr, "Error in XX01 instance %d: %s\n", 2, "bad");
  EXPECT_EQ(Err(), "Error in PLMASSEMBLY instance 1: bad\n");
  ClearCaptured();

  // An argument before the name: nothing can be rewritten.
  tvkfprintf(stderr, "%d error in %s instance %d\n", 4, "XX01", 2);
  EXPECT_EQ(Err(), "4 error in XX01 instance 2\n");
  ClearCaptured();

  // A pair without alias is printed as given.
  tvkfprintf(stderr, "\nFatal error in %s instance %d.\n", "PNJ0002", 3);
  EXPECT_EQ(Err(), "\nFatal error in PNJ0002 instance 3.\n");
  ClearCaptured();

  // A placeholder name with a literal number.
  tvkfprintf(stderr, "in %s instance 2, %d bars\n", "XX01", 5);
  EXPECT_EQ(Err(), "in PLMASSEMBLY instance 1, 5 bars\n");
}

TEST_F(KernelTest, AliasNamesWithPercentSignsPrintAsThemselves) {
  MakeSystem(1, 1, 1);
  AddBL("ODD%sNAME%d", 7, "KEY", 1);
  AddBL("SHOWN", 9, "A%n", 1);
  tvkfprintf(stderr, "in %s instance %d, value %g\n", "KEY", 1, 2.5);
  EXPECT_EQ(Err(), "in ODD%sNAME%d instance 7, value 2.5\n");
  ClearCaptured();
  tvkfprintf(stderr, "in %s instance %d\n", "A%n", 1);
  EXPECT_EQ(Err(), "in SHOWN instance 9\n");
}

TEST_F(KernelTest, AliasesChainAndAreFoundOnce) {
  MakeSystem(1, 1, 1);
  int one = 1, two = 2, three = 3, other = 5;
  blacklistsub_("B", &two, "A", &one);
  blacklistsub_("C", &three, "B", &two);
  blacklistsub_("D", &other, "A", &one);  // (A,1) has an alias already
  ClearCaptured();
  const BlacklistEntry *e = FindBL("A", 1);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->shownName, "C");
  EXPECT_EQ(e->shownInstance, 3);
  tvkfprintf(stdout, "about %s instance %d\n", "A", 1);
  EXPECT_EQ(Out(), "about C instance 3\n");
  EXPECT_EQ(FindBL("A", 2), nullptr);
  // A loop does not hang the lookup.
  blacklistsub_("A", &one, "C", &three);
  EXPECT_NE(FindBL("A", 1), nullptr);
  // The table is emptied at the end of the run.
  TvkCallAtEnd(0);
  EXPECT_EQ(FindBL("A", 1), nullptr);
}

TEST_F(KernelTest, DisplayMessageAndMemoryErrorAreFatal) {
  MakeSystem(1, 1, 1);
  TVK_EXPECT_EXIT_CODE(DisplayMessage("x"), 1);
  EXPECT_EQ(Err(), "x\n");
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(MemoryError("InitRegister"), 1);
  EXPECT_EQ(Err(), "\n\nCould not allocate storage in InitRegister\nTerminating program\n");
  // A text with conversions is printed as it is.
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(DisplayMessage("100%s %d"), 1);
  EXPECT_EQ(Err(), "100%s %d\n");
  int code = 4;
  TVK_EXPECT_EXIT_CODE(famexit_(&code), 4);
  // A display-message hook gets the text; the report stays fatal.
  static std::string shown;
  system_->displayMessageHook = [](GlobalSystem *, const char *text) {
    shown = text;
    return int(std::strlen(text));
  };
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(DisplayMessage("four"), 1);
  EXPECT_EQ(shown, "four");
  EXPECT_EQ(Err(), "");
}
}  // namespace
