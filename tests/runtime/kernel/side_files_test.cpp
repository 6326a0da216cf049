// Side files that are not regular files: every reader of the kernel refuses a
// named pipe in place of its file at once, with a message naming it, and
// goes on as for a file that cannot be opened.
#include <functional>
#include <string>

#include "tests/common/named_pipe.h"
#include "runtime/kernel/linear_analysis.h"
#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;
using tvktest::NamedPipe;

class SideFilesTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(2, 3, 2);
    ConstructFileNames(system_, Path("m_").c_str(), nullptr);
  }
};

TEST_F(SideFilesTest, NamedPipeInPlaceOfASideFileIsRefused) {
  ModelParamInfo entries[1] = {{1, 1, 0, -1, 0, 0}};
  double reals[1] = {0};
  char submodel[] = "F000 instance 1";
  char *names[1] = {submodel};
  ModelData data{
      entries,         1, nullptr,         0, reals, 1, nullptr, 0, system_->variables, 3,
      system_->states, 2, system_->extras, 0, names, 1};
  struct Case {
    const char *file;  // the side file replaced by a pipe
    std::function<void()> read;
    std::function<void()> check;  // what the reader did instead
  };
  int result = -99;
  char error[TVK_PARAM_ERROR_TEXT_SIZE] = "";
  const Case cases[] = {
      {"m_.sim",
       [&] {
         RunParams params{};
         result = readsimfile(&params, Path("m_.sim").c_str(), error);
       },
       [&] {
         EXPECT_EQ(result, 0);
         EXPECT_EQ(std::string(error), "Unable to open file " + Path("m_.sim") + "\n");
       }},
      {"m_.data", [&] { result = LoadParameterFromFile(Path("m_.data").c_str(), &data, error); },
       [&] { EXPECT_EQ(result, TVK_PARAM_CANNOT_OPEN); }},
      {"m_.lock", [&] { result = SetUpLockedStates(Path("m_").c_str()); },
       [&] {
         EXPECT_EQ(result, 1);
         EXPECT_NE(Err().find("Unable to open file " + Path("m_.lock")), std::string::npos);
       }},
      {"m_.ssf", [&] { result = GetVarIndexFromTitle("F000", 1, "force"); },
       [&] { EXPECT_EQ(result, -1); }},
      {"m_.la", [&] { result = SetLADetails(Path("m_.la").c_str(), 2, 3, 0.0, 1e-6, 1e-8, 1.0); },
       [&] { EXPECT_EQ(result, 0); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ClearCaptured();
    result = -99;
    NamedPipe pipe(Path(c.file));
    ASSERT_TRUE(pipe.made());
    EXPECT_TRUE(pipe.ReturnsWithoutWriter(c.read));
    c.check();
    EXPECT_NE(Err().find("File '" + Path(c.file) + "' is not a regular file: it is not read.\n"),
              std::string::npos)
        << Err();
  }
}

// A continuation run whose results file is a named pipe runs as a normal
// run; the save-flag file as a pipe counts as absent (every variable saved).
TEST_F(SideFilesTest, NamedPipesInPlaceOfTheResultsAndSaveFlagFiles) {
  ValidateRuntype(9);
  NamedPipe results(Path("m_.results"));
  NamedPipe flags(Path("m_.ssf"));
  ASSERT_TRUE(results.made() && flags.made());
  double start = 0;
  EXPECT_TRUE(results.ReturnsWithoutWriter([&] {
    EXPECT_TRUE(flags.ReturnsWithoutWriter(
        [&] { system_->readFileHook(system_, &start, system_->states); }));
  }));
  EXPECT_EQ(isconrun_(), 0);
  EXPECT_EQ(system_->resultsStream->numSaved, 3);
  EXPECT_NE(Err().find("File '" + Path("m_.ssf") + "' is not a regular file"), std::string::npos)
      << Err();
  EXPECT_NE(Err().find("File '" + Path("m_.results") + "' is not a regular file"),
            std::string::npos)
      << Err();
  // The new results file replaces the pipe when it is closed.
  system_->closeResultsHook(system_);
  struct stat st;
  ASSERT_EQ(stat(Path("m_.results").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
