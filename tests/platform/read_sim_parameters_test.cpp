// The run-settings reader: parsing of the 18 values and the mapping of the
// file's values onto SIM_PARAMS and every SIM_OPTIONS word.
#include "platform/korvash/read_sim_parameters.h"
#include "tests/platform/scratch_directory.h"

#include "tests/common/named_pipe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Lays out a settings file as eight reals on one line and the ten integers on the next, 18 values
// in all. A caller's own reals must also be eight values, or the integers shift to other fields.
std::string simText(const std::array<int, 10> &ints,
                    const std::string &reals = "0 10 0.01 1e30 1e-5 0.001 2 0") {
  std::string text = reals + "\n";
  for (int v : ints) text += std::to_string(v) + " ";
  return text + "\n";
}

// Runs the text through both steps, parsing and mapping, with fresh records each time. The check
// is an EXPECT because an ASSERT cannot be used in a function that returns a value; after a failed
// parse the mapping still runs, with the failure already recorded.
SIM_OPTIONS optionsOf(const std::array<int, 10> &ints) {
  korvash::SimFileValues values;
  std::string error;
  EXPECT_TRUE(korvash::parseSimText(simText(ints), values, &error)) << error;
  SIM_PARAMS params;
  SIM_OPTIONS options;
  korvash::mapSimValues(values, params, options);
  return options;
}

}  // namespace

TEST(SimFile, ValuesInFileOrder) {
  korvash::SimFileValues v;
  // The first eight values go to the reals and the other ten to the integers, each counted from 0.
  // So the 8, thirteenth in the text, is integer[4], and the 5, seventeenth, is integer[8]. The
  // error argument may be left out.
  ASSERT_TRUE(korvash::parseSimText("0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 8 0 0 0 5 0", v));
  EXPECT_EQ(v.real[1], 10.0);
  EXPECT_EQ(v.real[2], 0.01);
  EXPECT_EQ(v.real[3], 1e30);
  // The spelling is kept beside the number, since the parameter records carry text.
  EXPECT_EQ(v.realText[4], "1e-5");
  EXPECT_EQ(v.integer[4], 8);
  EXPECT_EQ(v.integer[8], 5);

  SIM_PARAMS params;
  SIM_OPTIONS options;
  korvash::mapSimValues(v, params, options);
  // These parameters are the file's own spellings, so 1e30 must not turn into 1e+30. Only the
  // order is converted to a number.
  EXPECT_EQ(params.startTime, "0");
  EXPECT_EQ(params.finalTime, "10");
  EXPECT_EQ(params.timeIncrement, "0.01");
  EXPECT_EQ(params.maxTimeStep, "1e30");
  EXPECT_EQ(params.tolerance, "1e-5");
  EXPECT_EQ(params.fixedStep, "0.001");
  EXPECT_EQ(params.order, 2);
}

TEST(SimFile, FixedStepOrderIsTruncatedTowardZero) {
  // The order stands among the reals of the file, so fractions parse. 2.9 tells truncation from
  // rounding to nearest, which would give 3, and -1.5 tells it from rounding down, which would
  // give -2. 0.99 becomes order 0 and is not refused.
  for (auto [text, order] : {std::pair{"2.9", 2}, {"-1.5", -1}, {"4", 4}, {"0.99", 0}}) {
    korvash::SimFileValues v;
    ASSERT_TRUE(korvash::parseSimText(
        std::string("0 1 0.1 0.1 1e-6 0.001 ") + text + " 0 0 0 0 0 8 0 0 0 0 0", v));
    SIM_PARAMS params;
    SIM_OPTIONS options;
    korvash::mapSimValues(v, params, options);
    EXPECT_EQ(params.order, order) << text;
  }
}

TEST(SimFile, RejectedTexts) {
  // Messages number the values from 1 across reals and integers together, so integer[4] is
  // reported as value 13. The text 1e30 is accepted as the fourth value but refused as the order,
  // which has to fit an integer. Likewise 99999999999 consists of digits only but is beyond 32
  // bits.
  struct Case {
    const char *text;
    const char *why;
  } cases[] = {
      {"0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 8 0 0 0 5", "it holds 17 values, 18 are needed"},
      {"", "it holds 0 values"},
      {"0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 8.5 0 0 0 5 0",
       "value 13 (\"8.5\") is not an integer"},
      {"0 10 0,01 1e30 1e-5 0.001 2 0 0 0 0 0 8 0 0 0 5 0",
       "value 3 (\"0,01\") is not a real number"},
      {"0 10 0.01 1e30 1e-5 0.001 1e30 0 0 0 0 0 8 0 0 0 5 0",
       "the fixed-step order (\"1e30\") is out of range"},
      {"0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 99999999999 0 0 0 5 0",
       "value 13 (\"99999999999\") is not an integer"},
      {"0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 ++8 0 0 0 5 0",
       "value 13 (\"++8\") is not an integer"},
  };
  // Only a part of each message is looked for, so wording around it may change without breaking
  // the test.
  for (const Case &c : cases) {
    korvash::SimFileValues v;
    std::string error;
    EXPECT_FALSE(korvash::parseSimText(c.text, v, &error)) << c.text;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  // White space of any kind separates, a '+' sign is accepted and anything
  // after the 18th value is ignored.
  korvash::SimFileValues v;
  // The separators here are a carriage return with a newline, a tab and blanks. One plus sign is
  // accepted on a real and on an integer, unlike the doubled one above, and the trailing words do
  // not have to be numbers.
  EXPECT_TRUE(korvash::parseSimText(
      "0\r\n+10\t0.01 1e30 1e-5 0.001 2 0\r\n0 1 0 0 +8 0 0 0 5 0 trailing words", v));
  EXPECT_EQ(v.real[1], 10.0);
  EXPECT_EQ(v.integer[4], 8);
}

// Every SIM_OPTIONS word and the integer field it comes from. Integer fields:
// 0 error type, 1 monitor mode, 2 discontinuity printout, 3 run statistics,
// 4 run type, 5 cautious, 6 stabilizing options, 7 minimal discontinuity
// handling, 8 print flags, 9 linear-analysis mode.
TEST(SimFile, EveryOptionWordHasItsSource) {
  // The first case is the baseline: run type 8 has only bit 3 set, which makes word 5 equal to 2,
  // and monitor mode 0 gives word 1 the value 1. The cases after it, except the last, change one
  // integer field and move at most one word. Run type 12, for example, is 8 + 4, so word 5 becomes
  // 2 + 1 = 3.
  struct Case {
    const char *label;
    std::array<int, 10> ints;
    // Some words copy their field, such as word 0, and others take a single bit of it. Print flags
    // 5 (binary 101) set word 11, while 6 (binary 110) leaves it 0.
    std::array<int, 20> words;
  } cases[] = {
      {"dynamic run, all else 0", {0, 0, 0, 0, 8, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 2, 0, 0, 0, 0,
                                                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 0 error type", {2, 0, 0, 0, 8, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 2, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 1: monitor mode 2 is silent",
       {0, 2, 0, 0, 8, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 1: monitor mode 1 prints the time",
       {0, 1, 0, 0, 8, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 2 discontinuity printout",
       {0, 0, 1, 0, 8, 0, 0, 0, 0, 0},
       {0, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 3 run statistics", {0, 0, 0, 1, 8, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 2, 0, 0, 0, 0,
                                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 4 continuation (run type bit 0)",
       {0, 0, 0, 0, 9, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 5 stabilizing only (bit 2)",
       {0, 0, 0, 0, 4, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 5 stabilizing and dynamic (bits 2, 3)",
       {0, 0, 0, 0, 12, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 6 old final values (bit 1)",
       {0, 0, 0, 0, 10, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 7 cautious", {0, 0, 0, 0, 8, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 2, 0, 1, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 8 stabilizing diagnostics (option bit 1)",
       {0, 0, 0, 0, 8, 0, 2, 0, 0, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 9 lock non-propagating states (option bit 0)",
       {0, 0, 0, 0, 8, 0, 1, 0, 0, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 10 minimal discontinuity handling",
       {0, 0, 0, 0, 8, 0, 0, 1, 0, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 11 activity (print flag 1)",
       {0, 0, 0, 0, 8, 0, 0, 0, 5, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 11 without activity", {0, 0, 0, 0, 8, 0, 0, 0, 6, 0}, {0, 1, 0, 0, 0, 2, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"word 14 (bit 7)", {0, 0, 0, 0, 8 + 128, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 2, 0, 0, 0, 0,
                                                                 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"word 15 fixed step (bit 5)",
       {0, 0, 0, 0, 8 + 32, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"word 16 fixed-step integrator type (bit 6)",
       {0, 0, 0, 0, 8 + 64, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"word 17 hold inputs (bit 4)",
       {0, 0, 0, 0, 8 + 16, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"word 18 optimized solver off (bit 8)",
       {0, 0, 0, 0, 8 + 256, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"words 12, 13, 19 stay 0; linear-analysis mode is not a word",
       {7, 3, 5, 6, 511, 4, 3, 2, 7, 9},
       {7, 1, 5, 6, 1, 3, 1, 4, 1, 1, 2, 1, 0, 0, 1, 1, 1, 1, 1, 0}},
  };
  // In the last case run type 511 has bits 0 to 8 all set, which gives word 4 = 1, word 5 = 3,
  // word 6 = 1 and words 14 to 18 = 1. Stabilizing options 3 set both words 8 and 9, and monitor
  // mode 3 still prints, as only 2 is silent. The linear-analysis mode 9 turns up in no word.
  for (const Case &c : cases) {
    const SIM_OPTIONS options = optionsOf(c.ints);
    // All 20 words are compared, so a field that also leaks into a word it does not belong to
    // fails as well.
    for (int w = 0; w < 20; ++w)
      EXPECT_EQ(options.word[w], c.words[static_cast<std::size_t>(w)]) << c.label << ", word " << w;
  }
}

TEST(SimFile, ReadSimParametersPicksTheBatchFileAndKeepsRecordsOnFailure) {
  // The reader is given bare model names and opens relative paths, so this directory has to be
  // current before the first read and stay so to the end.
  ScratchDirectory dir;
  dir.write("m_.sim", simText({0, 0, 0, 0, 8, 0, 0, 0, 0, 0}, "0 1 0.1 0.1 1e-6 0.001 4 0"));
  // It differs from the plain file in start time and run type, which shows below which of the two
  // was read.
  dir.write("m_.sim.2", simText({1, 0, 0, 0, 9, 0, 0, 0, 0, 0}, "5 6 0.5 0.5 1e-4 0.01 2 0"));
  SIM_PARAMS params;
  SIM_OPTIONS options;
  std::string error;
  // With batch name 2 the reader takes m_.sim.2: run type 9 is 8 + 1, and its bit 0 sets word 4.
  ASSERT_EQ(ReadSimParameters(params, options, "m", "2", 0, &error), 1) << error;
  EXPECT_EQ(params.startTime, "5");
  EXPECT_EQ(options.word[4], 1);
  // There is no m_.sim.3, so the plain file serves instead. Word 4 returns to 0, which shows that
  // a successful read overwrites the options left by the one before.
  ASSERT_EQ(ReadSimParameters(params, options, "m", "3", 0, &error), 1) << error;
  EXPECT_EQ(params.startTime, "0");
  EXPECT_EQ(options.word[4], 0);
  ASSERT_EQ(ReadSimParameters(params, options, "m", "", 0, &error), 1);
  EXPECT_EQ(params.finalTime, "1");

  dir.write("bad_.sim", "0 1 0.1\n");
  // A failure returns 0, and the message names the file ahead of the parser's own reason.
  EXPECT_EQ(ReadSimParameters(params, options, "bad", "", 0, &error), 0);
  EXPECT_NE(error.find("bad_.sim: it holds 3 values"), std::string::npos) << error;
  EXPECT_EQ(ReadSimParameters(params, options, "absent", "", 0, &error), 0);
  EXPECT_NE(error.find("cannot open absent_.sim"), std::string::npos) << error;
  // After both failures the records still hold what the last successful read of m_.sim put there:
  // final time 1 and, from run type 8, word 5 equal to 2.
  EXPECT_EQ(params.finalTime, "1");
  EXPECT_EQ(options.word[5], 2);

  // A named pipe in place of the file is refused without waiting.
  {
    tvktest::NamedPipe pipe("pipe_.sim");
    ASSERT_TRUE(pipe.made());
    // Neither result of the reader is -1, so the 0 expected below must come from a call that
    // really returned.
    int result = -1;
    EXPECT_TRUE(pipe.ReturnsWithoutWriter(
        [&] { result = ReadSimParameters(params, options, "pipe", "", 0, &error); }));
    EXPECT_EQ(result, 0);
    EXPECT_NE(error.find("pipe_.sim is not a regular file"), std::string::npos) << error;
  }

  // Values far into a long file: the 18 values must fit the part read.
  dir.write("long_.sim", std::string(20000, ' ') + simText({0, 0, 0, 0, 8, 0, 0, 0, 0, 0}));
  // The 20000 blanks push the values past the part that is read, so the call fails although the
  // text itself is valid.
  EXPECT_EQ(ReadSimParameters(params, options, "long", "", 0, &error), 0);
  // The same amount of filler after the values does no harm. The newline that ends simText keeps
  // it apart from the last value, and text after the 18th value is ignored.
  dir.write("tail_.sim", simText({0, 0, 0, 0, 8, 0, 0, 0, 0, 0}) + std::string(20000, 'x'));
  EXPECT_EQ(ReadSimParameters(params, options, "tail", "", 0, &error), 1) << error;
}
