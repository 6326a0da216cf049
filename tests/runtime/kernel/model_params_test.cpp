#include <cstdlib>
#include <cstring>

#include "kernel_fixture.h"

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
    text_[0] = strdup("initial");
    data_ = ModelData{entries_, 8,  ints_, 2, reals_, 2, text_, 1, system_->variables, 6,
                      system_->states, 2, system_->extras, 1, names_, 2};
  }
  void TearDown() override {
    std::free(text_[0]);
    KernelTest::TearDown();
  }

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
  EXPECT_EQ(ints_[1], -2);
}

TEST_F(ModelParamsTest, UserDefinedValuesSurviveALoad) {
  EXPECT_EQ(SetParameter_double(&data_, 6, 42.0), 1);
  SetParameterAsUserDefined(&data_, 6);
  WriteFile("m_.data", "1\n2\nt\n3\n4\n5\n6\n7\n");
  ASSERT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, nullptr), 1);
  EXPECT_EQ(reals_[1], 42.0);
  EXPECT_EQ(ints_[1], 7);
}

TEST_F(ModelParamsTest, BadDataFilesGiveTheirCodes) {
  char error[TVK_PARAM_ERROR_TEXT_SIZE] = "";
  EXPECT_EQ(LoadParameterFromFile(Path("none.data").c_str(), &data_, error), -1);
  EXPECT_EQ(LoadParameterFromFile(nullptr, &data_, error), -1);

  // One line short: everything before the missing line is stored.
  WriteFile("m_.data", "1\n2\nt\n3\n4\n5\n6\n");
  EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), -2);
  EXPECT_EQ(reals_[1], 6.0);

  // A value that is not a number names its submodel.
  WriteFile("m_.data", "1\n2\nt\nseven\n4\n5\n6\n7\n");
  ClearCaptured();
  EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), -5);
  EXPECT_STREQ(error, "Check parameters of PLMDBOD0 instance 1.\n");
  EXPECT_EQ(Err(),
            "\n\nCannot extract a valid token from the string\nseven\n^\n\n"
            "\nUnable to interpret the value for expression 'seven'.\n");

  // A ciphered value cannot be read.
  WriteFile("m_.data", "1\n@#$abcdef\nt\n3\n4\n5\n6\n7\n");
  ClearCaptured();
  EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data_, error), -2);
  EXPECT_NE(Err().find("ciphered"), std::string::npos);
}

TEST_F(ModelParamsTest, AccessCodesByIndexAndType) {
  int i = 0;
  double d = 0;
  char *t = nullptr;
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
  const int types[8] = {0, 1, 2, 1, 1, 1, 1, 0};
  for (int k = 0; k < 8; ++k) {
    int type = -1;
    EXPECT_EQ(GetParameter_type(&data_, k, &type), 1);
    EXPECT_EQ(type, types[k]) << k;
  }
  int type = 0;
  EXPECT_EQ(GetParameter_type(&data_, 8, &type), -3);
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
  EXPECT_EQ(ints_[0], -2);
  EXPECT_EQ(SetParameterFromString(&data_, 4, "0.125"), 1);
  EXPECT_EQ(system_->states[1], 0.125);
  EXPECT_EQ(SetParameterFromString(&data_, 2, "txt"), 1);
  EXPECT_STREQ(text_[0], "txt");
}

TEST_F(ModelParamsTest, EntryOfAVariable) {
  int entry = 0, kind = -1;
  EXPECT_EQ(FindParamFromVariable(&data_, 5, &entry, &kind), 1);
  EXPECT_EQ(entry, 4);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(FindParamFromVariable(&data_, 2, &entry, &kind), 1);
  EXPECT_EQ(entry, 3);
  EXPECT_EQ(kind, 2);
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
    EXPECT_EQ(GetParamErrorMsg(c.code, text, sizeof(text)), 1);
    EXPECT_EQ(text, c.text);
  }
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
  EXPECT_STREQ(error, "Check parameters of MAS001 instance 1.\n");
  const char *missing[] = {"4", nullptr};
  EXPECT_EQ(LoadParameterFromDataTable(const_cast<char **>(missing), &data_, error), -2);
}
}  // namespace
