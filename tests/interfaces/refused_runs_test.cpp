// Runs that are refused or fail before they produce a record of their own,
// under the real OXTALRunner (and its 64-bit build) with the two test model
// libraries: the results file of the previous run stays byte for byte as it
// was, and a run that goes ahead replaces it. Side files that are named pipes
// are refused at once instead of blocking the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/named_pipe.h"
#include "tests/interfaces/run_support.h"

namespace {

constexpr int kNumVariables = 25;

struct Setting {
  const char *model;
  const char *runner;
};

class RefusedRun : public ::testing::TestWithParam<Setting> {
 protected:
  static const char *Model() { return GetParam().model; }
  static e2e::RunOutcome Run(const e2e::ModelDirectory &model) {
    return e2e::RunRunner({model.ModelPath()}, model.Path(), GetParam().runner);
  }
  static std::string OtherModel() {
    return std::string(Model()) == "slopeode" ? "slopedae" : "slopeode";
  }

  // Puts the library of a model into the folder under the tested model's name.
  static void UseLibrary(const e2e::ModelDirectory &model, const std::string &of) {
    std::filesystem::copy_file(std::filesystem::path(TVK_BIN_DIR) / (of + "_.dll"),
                               model.File("_.dll"),
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Files in the folder besides the model's own side files and library:
  // what a run left behind.
  static std::vector<std::string> Leftovers(const e2e::ModelDirectory &model) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(model.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".results.") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

TEST_P(RefusedRun, PreviousResultsStayUntilARunStarts) {
  e2e::ModelDirectory model(Model());
  const std::string sim = e2e::ReadText(model.File("_.sim"));
  const std::string data = e2e::ReadText(model.File("_.data"));
  ASSERT_EQ(Run(model).exitStatus, 0);
  const std::string previous = e2e::ReadText(model.File("_.results"));
  ASSERT_EQ(e2e::ReadResults(model.File("_.results")).recordCount, 401);

  // The continuation file's header claims 1677721600 records of 1811880213
  // doubles (bytes 00 00 00 64 14 19 ff 6b): its size arithmetic leaves 64
  // bits, and the file cannot be continued.
  const std::string hostile("\x00\x00\x00\x64\x14\x19\xff\x6b", 8);
  const struct {
    const char *label;
    std::function<void()> setUp;
    std::string results;            // the results file before the run
    const char *message = nullptr;  // in the output, when given
  } cases[] = {
      {"final time not a number",
       [&] { model.Write("_.sim", "0 nan 0.01 1 1e-08 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n"); },
       previous},
      {"infinite start time",
       [&] { model.Write("_.sim", "inf 4 0.01 1 1e-08 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n"); },
       previous},
      {"final time before the start",
       [&] { model.Write("_.sim", "5 4 0.01 1 1e-08 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n"); },
       previous},
      {"a word where the data file needs a number",
       [&] { model.SetDataLine(0, "ninepointeightyone"); }, previous},
      {"another model's library under this name", [&] { UseLibrary(model, OtherModel()); },
       previous},
      {"a continuation of a file whose counts cannot fit it",
       [&] { model.Write("_.sim", "0 4 0.01 1 1e-08 0.001 4 0\n0 2 0 0 9 0 0 0 0 0\n"); }, hostile,
       "_.results' cannot be continued"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    model.Write("_.sim", sim);
    model.Write("_.data", data);
    UseLibrary(model, Model());
    model.Write("_.results", c.results);
    c.setUp();
    const e2e::RunOutcome run = Run(model);
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("terminated normally"), std::string::npos) << run.out;
    if (c.message) {
      EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    }
    EXPECT_TRUE(e2e::ReadText(model.File("_.results")) == c.results) << "the results file changed";
    EXPECT_EQ(Leftovers(model), std::vector<std::string>{});
  }

  // A run that goes ahead replaces the file.
  model.Write("_.sim", sim);
  model.Write("_.data", data);
  UseLibrary(model, Model());
  model.Write("_.results", "not a results file");
  const e2e::RunOutcome run = Run(model);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const e2e::ResultsFile results = e2e::ReadResults(model.File("_.results"));
  ASSERT_TRUE(results.ok);
  EXPECT_EQ(results.variableField, kNumVariables);
  EXPECT_EQ(results.recordCount, 401);
  EXPECT_EQ(e2e::ReadText(model.File("_.results")), previous) << "the same run as the first one";
  EXPECT_EQ(results.trailingDoubles, 0u);
  struct stat st;
  ASSERT_EQ(stat(model.File("_.results").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Leftovers(model), std::vector<std::string>{});
}

// A named pipe in place of a side file or the library: the run is refused at
// once with a message naming the file (the locked-state file is optional:
// the run goes on without it).
TEST_P(RefusedRun, NamedPipeInPlaceOfASideFile) {
  const struct {
    const char *suffix;
    int exitStatus;
    const char *message;  // in standard output or error; @ stands for the model's name
  } cases[] = {
      {"_.sim", 1, "Run settings: @_.sim is not a regular file"},
      {"_.param", 1, "The parameter file @_.param is not a regular file."},
      {"_.data", 1, "The parameter data file @_.data is not a regular file."},
      {"_.vl", 1, "The variable list @_.vl is not a regular file"},
      {"_.ssf", 1, "Cannot open the save-flag file @_.ssf"},
      {"_.dll", 1, "@_.dll is not a regular file"},
      {"_.lock", 0, "File '@_.lock' is not a regular file: it is not read."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.suffix);
    e2e::ModelDirectory model(Model());
    std::filesystem::remove(model.File(c.suffix));
    tvktest::NamedPipe pipe(model.File(c.suffix));
    ASSERT_TRUE(pipe.made());
    e2e::RunOutcome run;
    EXPECT_TRUE(pipe.ReturnsWithoutWriter([&] { run = Run(model); }));
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
    std::string message = c.message;
    message.replace(message.find('@'), 1, Model());
    const std::string text = run.out + run.err;
    EXPECT_NE(text.find(message), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RefusedRun,
                         ::testing::Values(Setting{"slopeode", "OXTALRunner"},
                                           Setting{"slopedae", "OXTALRunner"},
                                           Setting{"slopedae", "OXTALRunner64"}),
                         [](const ::testing::TestParamInfo<Setting> &info) {
                           return std::string(info.param.model) + "_" + info.param.runner;
                         });

}  // namespace
