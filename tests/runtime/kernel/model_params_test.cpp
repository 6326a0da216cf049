/*
 * Checks how a table of typed parameter entries is filled from the lines of a data file, from an
 * array of texts or by single calls, and how failures are reported. Each entry leads to a slot in
 * an integer, real, text, variable, state or extra array, and line n of the file belongs to entry
 * n - 1. A load stores values as it goes and stops at the first failure, so earlier values remain.
 * Calls return 1 on success and a negative code otherwise, while a load can also give a message
 * naming the parameter and its submodel. The fixture builds the system first, because the table
 * points into its arrays.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

// A small parameter table with one entry of every type, owned by two
// submodels.
class ModelParamsTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(2, 6, 2, 1);
    ConstructFileNames(system_, Path("m_").c_str(), nullptr);
    // The text must come from malloc: setting a text parameter replaces text_[0], and TearDown
    // passes whatever is there to free.
    text_[0] = strdup("initial");
    // Each array is followed by its length, in the order entries, integers, reals, texts,
    // variables, states, extras, submodel names. The system's arrays are taken by pointer, so
    // MakeSystem has to come before this line.
    data_ = ModelData{entries_,           8, ints_,           2, reals_,          2, text_,  1,
                      system_->variables, 6, system_->states, 2, system_->extras, 1, names_, 2};
  }
  void TearDown() override {
    std::free(text_[0]);
    KernelTest::TearDown();
  }

  // The first field selects the array and the third the index in it. The fourth is the bound
  // variable or -1, the fifth the kind that FindParamFromVariable reports, and the last the owner
  // in names_. So {4, 1, 1, 5, 1, 1} is state 1, bound to variable 5 with kind 1, owned by
  // PLMDBOD0.
  ModelParamInfo entries_[8] = {
      {0, 1, 0, -1, 0, 0},  // integer
      {1, 1, 0, -1, 0, 0},  // real
      {2, 1, 0, -1, 0, 1},  // text
      {3, 1, 2, 2, 2, 1},   // fixed variable 2
      {4, 1, 1, 5, 1, 1},   // state 1, bound to variable 5
      {5, 1, 0, -1, 0, 1},  // extra value
      {1, 1, 1, -1, 0, 1},  // real
      {0, 1, 1, -1, 0, 1},  // integer
  };
  int ints_[2] = {0, 0};
  double reals_[2] = {0, 0};
  char *text_[1] = {nullptr};
  char name0_[32] = "MAS001 instance 1";
  char name1_[32] = "PLMDBOD0 instance 1";
  char *names_[2] = {name0_, name1_};
  ModelData data_{};
};

TEST_F(ModelParamsTest, DataFileFillsEveryTypeInTableOrder) {
  // White space around a value is removed, including the carriage return after 7.25, but the two
  // blanks inside the text stay. The ninth line has no entry and is ignored without an error.
  WriteFile("m_.data", "3\n  \t2.5   \nhello  world \n7.25\r\n-1.5\n0.5\n1e3\n-2.9\nextra line\n");
  char error[TVK_PARAM_ERROR_TEXT_SIZE] = "";
  ASSERT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), 1) << error;
  EXPECT_EQ(ints_[0], 3);
  EXPECT_EQ(reals_[0], 2.5);
  EXPECT_STREQ(text_[0], "hello  world");
  EXPECT_EQ(system_->variables[2], 7.25);
  EXPECT_EQ(system_->states[1], -1.5);
  EXPECT_EQ(system_->extras[0], 0.5);
  EXPECT_EQ(reals_[1], 1000.0);
  // The conversion to int cuts toward zero, so -2.9 becomes -2 and not -3.
  EXPECT_EQ(ints_[1], -2);
}

TEST_F(ModelParamsTest, UserDefinedValuesSurviveALoad) {
  EXPECT_EQ(SetParameter_double(&data_, 6, 42.0), 1);
  // The mark protects the value, not the line: the load still consumes "6" for this entry.
  // Otherwise entry 7 would receive 6 instead of 7.
  SetParameterAsUserDefined(&data_, 6);
  WriteFile("m_.data", "1\n2\nt\n3\n4\n5\n6\n7\n");
  ASSERT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, nullptr), 1);
  EXPECT_EQ(reals_[1], 42.0);
  EXPECT_EQ(ints_[1], 7);
}

TEST_F(ModelParamsTest, BadDataFilesGiveTheirCodes) {
  char error[TVK_PARAM_ERROR_TEXT_SIZE] = "";
  // A file that cannot be opened and a null name give the same code.
  EXPECT_EQ(LoadParameterFromFile(Path("none.data").c_str(), &data_, error), -1);
  EXPECT_EQ(LoadParameterFromFile(nullptr, &data_, error), -1);

  // One line short: everything before the missing line is stored.
  WriteFile("m_.data", "1\n2\nt\n3\n4\n5\n6\n");
  EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), -2);
  // Entry 6 took the seventh line before the end was noticed. A failed load is not rolled back, so
  // the caller is left with a partly updated table.
  EXPECT_EQ(reals_[1], 6.0);

  // A value that is not a number names its line of the data file and its
  // submodel.
  WriteFile("m_.data", "1\n2\nt\nseven\n4\n5\n6\n7\n");
  ClearCaptured();
  EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), -5);
  // Messages count entries from 1, so "entry 4" is index 3, whose owner field 1 gives PLMDBOD0.
  // The name is the generic one because no parameter file exists here.
  EXPECT_EQ(error, "Parameter entry 4 of PLMDBOD0 instance 1 (line 4 of " +
                       std::string(GetDataFileName()) +
                       ": \"seven\"): it is neither a number nor an expression of global "
                       "parameters.\nCheck parameters of PLMDBOD0 instance 1.\n");
  // The evaluator prints its own diagnosis to the error stream, separately from the text returned
  // in the buffer.
  EXPECT_EQ(Err(),
            "\n\nCannot extract a valid token from the string\nseven\n^\n\n"
            "\nUnable to interpret the value for expression 'seven'.\n");

  // A ciphered value cannot be read.
  WriteFile("m_.data", "1\n@#$abcdef\nt\n3\n4\n5\n6\n7\n");
  ClearCaptured();
  // A ciphered line counts as a read failure, -2, and not as a bad value, -5; the explanation goes
  // to the error stream.
  EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), -2);
  EXPECT_NE(Err().find("ciphered"), std::string::npos);
}

TEST_F(ModelParamsTest, AccessCodesByIndexAndType) {
  int i = 0;
  double d = 0;
  char *t = nullptr;
  // -4 means that the entry exists but has another type, -3 that the index is outside 0 to 7. Both
  // ends of the range are tried.
  EXPECT_EQ(GetParameter_int(&data_, 1, &i), -4);
  EXPECT_EQ(GetParameter_int(&data_, 8, &i), -3);
  EXPECT_EQ(GetParameter_int(&data_, -1, &i), -3);
  EXPECT_EQ(GetParameter_double(&data_, 0, &d), -4);
  EXPECT_EQ(GetParameter_double(&data_, 2, &d), -4);
  EXPECT_EQ(GetParameter_string(&data_, 1, &t), -4);
  EXPECT_EQ(GetParameter_string(&data_, 2, &t), 1);
  EXPECT_STREQ(t, "initial");
  EXPECT_EQ(SetParameter_string(&data_, 2, "replaced"), 1);
  EXPECT_STREQ(text_[0], "replaced");
  EXPECT_EQ(SetParameter_int(&data_, 0, 9), 1);
  EXPECT_EQ(GetParameter_int(&data_, 0, &i), 1);
  EXPECT_EQ(i, 9);
  // The six storage types are reported as three value types: 0 integer, 1 real, 2 text. Variables,
  // states and extras all count as real.
  const int types[8] = {0, 1, 2, 1, 1, 1, 1, 0};
  for (int k = 0; k < 8; ++k) {
    int type = -1;
    EXPECT_EQ(GetParameter_type(&data_, k, &type), 1);
    EXPECT_EQ(type, types[k]) << k;
  }
  int type = 0;
  EXPECT_EQ(GetParameter_type(&data_, 8, &type), -3);
  // The table refers to this array, so the change is seen at once. An unknown type is refused by
  // the query and by the setter alike.
  entries_[7].type = 9;
  EXPECT_EQ(GetParameter_type(&data_, 7, &type), -4);
  EXPECT_EQ(SetParameterFromString(&data_, 7, "1"), -4);
}

TEST_F(ModelParamsTest, ValuesFromTextsAreTruncatedForIntegers) {
  EXPECT_EQ(SetParameterFromString(&data_, 0, "2.9"), 1);
  EXPECT_EQ(ints_[0], 2);
  EXPECT_EQ(SetParameterFromString(&data_, 0, "-2.9"), 1);
  EXPECT_EQ(ints_[0], -2);
  EXPECT_EQ(SetParameterFromString(&data_, 0, "1e12"), -5);  // beyond an int
  // A refused value leaves the old one in place: 1e12 exceeds 2147483647, and the -2 stored before
  // is still there.
  EXPECT_EQ(ints_[0], -2);
  EXPECT_EQ(SetParameterFromString(&data_, 4, "0.125"), 1);
  // Setting a state parameter writes straight into the system's state array.
  EXPECT_EQ(system_->states[1], 0.125);
  EXPECT_EQ(SetParameterFromString(&data_, 2, "txt"), 1);
  EXPECT_STREQ(text_[0], "txt");
}

// A value that evaluates to what its entry cannot hold (a real that is not
// finite, an integer outside the range of an int), or that does not
// evaluate, is refused with a message naming the parameter (from the
// parameter file), the value, the line of the data file and the submodel;
// the lines after it are not stored.
TEST_F(ModelParamsTest, ValuesThatCannotBeHeldAreRefusedByName) {
  // The leading number is the entry index from 0, and the text after "Data_Path=" is the name that
  // messages use.
  WriteFile(
      "m_.param",
      "0 Data_Path=MAS001_1.count\n1 Data_Path=MAS001_1.mass\n2 Data_Path=PLMDBOD0_1.contour\n"
      "3 Data_Path=PLMDBOD0_1.x\n4 Data_Path=PLMDBOD0_1.angle\n5 Data_Path=PLMDBOD0_1.extra\n"
      "6 Data_Path=PLMDBOD0_1.depth\n7 Data_Path=PLMDBOD0_1.index\n");
  const std::string file = GetDataFileName();
  // The expected messages are put together from a name, an optional "= value", the place, one of
  // these reasons and the owner line. The value appears only if the text could be evaluated, so
  // "293.1S" and "2 +" have none.
  const std::string real = "): a real value must be a finite number.\n";
  const std::string integer =
      "): an integer value must be a number between -2147483648 and 2147483647.\n";
  const std::string notEvaluated =
      "): it is neither a number nor an expression of global parameters.\n";
  const std::string nul = "): a value cannot hold a NUL byte.\n";
  const std::string mas = "Check parameters of MAS001 instance 1.\n";
  const std::string body = "Check parameters of PLMDBOD0 instance 1.\n";
  // 1e400 overflows a double to infinity, and infinity minus infinity or times zero gives NaN;
  // neither is finite, so reals refuse them. 2147483648 is one more than the largest int.
  const struct {
    int line;  // 1-based line of the data file given the value
    // Values with a NUL byte are built with an explicit length, since a plain literal would end at
    // the NUL. Their literals are split because "\034" would be read as a single octal escape
    // instead of a NUL followed by 34.
    std::string value;
    std::string message;
  } cases[] = {
      {2, "1e400", "Parameter MAS001_1.mass = inf (line 2 of " + file + ": \"1e400\"" + real + mas},
      {2, "1e400-1e400",
       "Parameter MAS001_1.mass = nan (line 2 of " + file + ": \"1e400-1e400\"" + real + mas},
      {4, "-1e400",
       "Parameter PLMDBOD0_1.x = -inf (line 4 of " + file + ": \"-1e400\"" + real + body},
      {4, "293.1S",
       "Parameter PLMDBOD0_1.x (line 4 of " + file + ": \"293.1S\"" + notEvaluated + body},
      {1, "2 +", "Parameter MAS001_1.count (line 1 of " + file + ": \"2 +\"" + notEvaluated + mas},
      {5, "1e400*0",
       "Parameter PLMDBOD0_1.angle = nan (line 5 of " + file + ": \"1e400*0\"" + real + body},
      {6, "1e400",
       "Parameter PLMDBOD0_1.extra = inf (line 6 of " + file + ": \"1e400\"" + real + body},
      {1, "1e300",
       "Parameter MAS001_1.count = 1e+300 (line 1 of " + file + ": \"1e300\"" + integer + mas},
      {1, "2147483648",
       "Parameter MAS001_1.count = 2147483648 (line 1 of " + file + ": \"2147483648\"" + integer +
           mas},
      {8, "-1e400",
       "Parameter PLMDBOD0_1.index = -inf (line 8 of " + file + ": \"-1e400\"" + integer + body},
      {8, "1e400-1e400",
       "Parameter PLMDBOD0_1.index = nan (line 8 of " + file + ": \"1e400-1e400\"" + integer +
           body},
      // A NUL byte would end the value there (as 12): the line is refused,
      // whatever its entry's type.
      {4,
       std::string("12\0"
                   "34",
                   5),
       "Parameter PLMDBOD0_1.x (line 4 of " + file + ": \"12<NUL>34\"" + nul + body},
      {3, std::string("a\0b", 3),
       "Parameter PLMDBOD0_1.contour (line 3 of " + file + ": \"a<NUL>b\"" + nul + body},
      {1,
       std::string("\0"
                   "7 \0",
                   4),
       "Parameter MAS001_1.count (line 1 of " + file + ": \"<NUL>7 <NUL>\"" + nul + mas},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    std::string lines[8] = {"1", "2", "t", "3", "4", "5", "6", "7"};
    // The other seven lines are valid, so the replaced one is the sole cause of the failure.
    lines[c.line - 1] = c.value;
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    WriteFile("m_.data", text);
    reals_[1] = -1.0;  // the last line's real, stored only when every line before it is
    char error[TVK_PARAM_ERROR_TEXT_SIZE] = "";
    EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), -5);
    EXPECT_EQ(error, c.message);
    if (c.line < 7) {
      EXPECT_EQ(reals_[1], -1.0);
    }
  }
  // Without the parameter file the entry is named by its place.
  std::remove(Path("m_.param").c_str());
  // The name falls back to the position and the submodel, while the value, line and reason stay
  // the same.
  WriteFile("m_.data", "1\n1e400\nt\n3\n4\n5\n6\n7\n");
  char error[TVK_PARAM_ERROR_TEXT_SIZE] = "";
  EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), -5);
  EXPECT_EQ(error, "Parameter entry 2 of MAS001 instance 1 = inf (line 2 of " + file +
                       ": \"1e400\"" + real + mas);
  // From a table of texts there is no line to name.
  WriteFile("m_.param", "0 Data_Path=MAS001_1.count\n1 Data_Path=MAS001_1.mass\n");
  // Names still come from the parameter file, here rewritten for the first two entries only; the
  // place in the message becomes "value:" instead of a line number.
  const char *values[] = {"4", "-1e400", " ", "1", "2", "3", "4", "5"};
  EXPECT_EQ(LoadParameterFromDataTable(const_cast<char **>(values), &data_, error), -5);
  EXPECT_EQ(error, "Parameter MAS001_1.mass = -inf (value: \"-1e400\"" + real + mas);
  // The same values given one by one are refused with the same code.
  EXPECT_EQ(SetParameterFromString(&data_, 1, "1e400"), -5);
  EXPECT_EQ(SetParameterFromString(&data_, 5, "1e400-1e400"), -5);
  EXPECT_EQ(SetParameterFromString(&data_, 7, "1e400"), -5);
}

TEST_F(ModelParamsTest, EntryOfAVariable) {
  int entry = 0, kind = -1;
  // The search goes by the bound variable, not by the index in an array. Entry 4 is state 1 but is
  // found through variable 5.
  EXPECT_EQ(FindParamFromVariable(&data_, 5, &entry, &kind), 1);
  EXPECT_EQ(entry, 4);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(FindParamFromVariable(&data_, 2, &entry, &kind), 1);
  EXPECT_EQ(entry, 3);
  EXPECT_EQ(kind, 2);
  // Several entries have index 0, but none is bound to variable 0. The entry is then set to -1, so
  // a stale index cannot be mistaken for a result.
  EXPECT_EQ(FindParamFromVariable(&data_, 0, &entry, &kind), -3);
  EXPECT_EQ(entry, -1);
}

TEST_F(ModelParamsTest, ErrorTexts) {
  char text[256];
  const std::string file = GetDataFileName();
  const struct {
    int code;
    std::string text;
  } cases[] = {{1, "No error."},
               {-1, "Unable to open " + file + "."},
               {-2, "Error occured while reading " + file + "."},
               {-3, "Invalid parameter index."},
               {-4, "Unexpected parameter type."},
               {-5, "Failed to get parameter value from " + file + "."},
               {17, "Unknown error"}};
  for (const auto &c : cases) {
    // The call returns 1 for an unknown code as well, with a general text.
    EXPECT_EQ(GetParamErrorMsg(c.code, text, sizeof(text)), 1);
    EXPECT_EQ(text, c.text);
  }
  // Six bytes hold five characters and the terminator, so the text is cut to "Inval" and not
  // written past the end.
  char tiny[6];
  GetParamErrorMsg(-3, tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "Inval");
}

TEST_F(ModelParamsTest, ValuesFromAnArrayOfTexts) {
  const char *values[] = {"4", "0.5", " spaced ", "1", "2", "3", "4", "5"};
  ASSERT_EQ(LoadParameterFromDataTable(const_cast<char **>(values), &data_, nullptr), 1);
  EXPECT_STREQ(text_[0], " spaced ");  // no white space is removed here
  EXPECT_EQ(ints_[1], 5);
  const char *bad[] = {"4", "x", " ", "1", "2", "3", "4", "5"};
  char error[TVK_PARAM_ERROR_TEXT_SIZE];
  EXPECT_EQ(LoadParameterFromDataTable(const_cast<char **>(bad), &data_, error), -5);
  // From a table, a text that cannot be evaluated gives only the submodel line, unlike an
  // evaluated value that is out of range, which is also named.
  EXPECT_STREQ(error, "Check parameters of MAS001 instance 1.\n");
  // The array has two elements for eight entries, so the load must stop at the null pointer; going
  // on would read past its end.
  const char *missing[] = {"4", nullptr};
  EXPECT_EQ(LoadParameterFromDataTable(const_cast<char **>(missing), &data_, error), -2);
}
}  // namespace
