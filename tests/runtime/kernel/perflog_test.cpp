// Step-control counts, state titles, the .err file and the
// performance-analyzer log, compared with hand-written expected files.
#include <string>

#include "tests/runtime/kernel/services_fixture.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {
using tvktest::KernelTest;

std::string Fixture(const std::string &name) {
  return std::string(TVK_SOURCE_DIR) + "/tests/runtime/kernel/fixtures/" + name;
}

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PerfLogTest : public tvktest::SystemTest<3, 5, 3> {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    ConstructFileNames(system_, Path("model_").c_str(), nullptr);
  }

  void Counts(int a, int b, int c) {
    system_->stepControlCounts[0] = a;
    system_->stepControlCounts[1] = b;
    system_->stepControlCounts[2] = c;
  }

  // A processed discontinuity as the drivers record it.
  static void Processed(int kind, const char *name, int instance) {
    FlushMessage(kind, name, instance);
    DISCLOG_SaveLastDiscontinuities();
  }
};

TEST_F(PerfLogTest, LogOfARunMatchesTheExpectedFile) {
  DISCLOG_SetParam(1);
  ALA_Setparam(1, 0, 0.5);
  PerfAnalyzer_Init(system_, 0.0, 20.0);
  EXPECT_EQ(Out(), "");
  SetTimeAtThisStep(0.5);
  Counts(3, 0, 5);
  PerfAnalyzer_SaveStateCount(system_);
  // One automatic linearisation at 0.75 with the eigenvalues -3 and -4: the
  // largest magnitude 4 gives the frequency 4 / 2 pi and the damping 1.
  SparseMatrix *a = GetSparseMatrixPtr(2, 2, 1);
  SetMatValue(a, 0, 0, -3.0);
  SetMatValue(a, 1, 1, -4.0);
  ALA_Job *job = ALA_SetJob(0.75, a, 1);
  ALA_ExecJob(job);
  ALA_AddJobInList(job);
  ALA_PostProcessList();
  Processed(0, "PNJ0002", 3);
  Processed(0, "GRAV0", 1);
  Processed(1, "PNJ0002", 3);  // panic step reductions are not counted
  Processed(0, "PNJ0002", 3);
  Processed(2, "DYNAMIC_INPUT_CHANGE", 0);
  SetTimeAtThisStep(1.25);
  PerfAnalyzer_SaveDiscontinuities(system_);
  Counts(3, 2, 5);
  SetTimeAtThisStep(2.0);
  PerfAnalyzer_SaveStateCount(system_);
  PerfAnalyzer_SaveDiscontinuities(system_);  // nothing since the last DISC line
  Processed(0, "SQW00", 2);
  SetTimeAtThisStep(12.75);
  PerfAnalyzer_SaveDiscontinuities(system_);
  PerfAnalyzer_SaveStateCount(system_);
  PerfAnalyzer_Close(system_);
  PerfAnalyzer_Close(system_);  // closing twice is harmless
  EXPECT_EQ(system_->perfFile, nullptr);
  EXPECT_EQ(system_->discLog, nullptr);  // the discontinuity log ends with it
  EXPECT_EQ(ReadText(Path("model_.tvkperf")), ReadText(Fixture("perf_run.tvkperf")));
}

TEST_F(PerfLogTest, HeaderFollowsTheActiveAnalyses) {
  ALA_Setparam(1, 0, 0.5);
  PerfAnalyzer_Init(system_, 0.0, 1.0);
  PerfAnalyzer_Close(system_);
  // The automatic linear analysis wrote its footer before the end.
  EXPECT_EQ(ReadText(Path("model_.tvkperf")), ReadText(Fixture("la_header.tvkperf")));
}

TEST_F(PerfLogTest, RunStatisticsAndTheEndOfRunCloseTheLog) {
  // A batch run names the log with the batch extension.
  ConstructFileNames(system_, Path("model_").c_str(), "3");
  DISCLOG_SetParam(1);
  PerfAnalyzer_Init(system_, 0.0, 1.0);
  SetTimeAtThisStep(1.0);
  Counts(1, 0, 0);
  Processed(0, "MAS001", 1);
  ClearStatsVars(system_);
  WriteRunStats(system_);
  const std::string log = ReadText(Path("model_.tvkperf.3"));
  const std::string tail =
      "   </header>\n"
      "SC;000001.00000000000000e+00;1,1 \n"
      "DISC;000001.00000000000000e+00;MAS001-1,1 \n"
      "</tvkperf>\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);

  // Without the statistics, the at-end registry closes the log.
  PerfAnalyzer_Init(system_, 0.0, 1.0);
  ASSERT_NE(system_->perfFile, nullptr);
  TvkCallAtEnd(0);
  EXPECT_EQ(system_->perfFile, nullptr);
  const std::string second = ReadText(Path("model_.tvkperf.3"));
  EXPECT_EQ(second.substr(second.size() - 24), "   </header>\n</tvkperf>\n");
}

TEST_F(PerfLogTest, UnwritableLogIsReportedAndTheRunGoesOn) {
  ConstructFileNames(system_, Path("missing/model_").c_str(), nullptr);
  DISCLOG_SetParam(1);
  PerfAnalyzer_Init(system_, 0.0, 1.0);
  EXPECT_EQ(Out(), "\nUnable to open the performance analyzer file " +
                       Path("missing/model_.tvkperf") + ": No such file or directory\n");
  PerfAnalyzer_SaveStateCount(system_);
  PerfAnalyzer_SaveDiscontinuities(system_);
  PerfAnalyzer_Close(system_);
  // The discontinuity log stays active and allocated.
  ASSERT_NE(system_->discLog, nullptr);
  EXPECT_EQ(system_->discLog->active, 1);
  EXPECT_EQ(system_->discLog->capacity, 20);
}

TEST_F(PerfLogTest, StepControlTableWithStateTitles) {
  // Two titles for three unknowns; the second title is longer than a line
  // may be and is cut.
  const std::string longTitle(3000, 'x');
  WriteFile("model_.state", "Mass position\n" + longTitle + "\n");
  Counts(3, 12345, 7);
  SummarizeErrors(system_);
  EXPECT_EQ(Out(),
            "\n"
            "State  1 controlled step     3 times\n"
            "    Mass position\n"
            "State  2 controlled step 12345 times\n"
            "    " +
                longTitle.substr(0, 2047) +
                "\n"
                "State  3 controlled step     7 times\n"
                "\n");

  // Without a .state file every unknown gets a bare line end.
  std::filesystem::remove(Path("model_.state"));
  ClearCaptured();
  SummarizeErrors(system_);
  EXPECT_EQ(Out(),
            "\nState  1 controlled step     3 times\n\n"
            "State  2 controlled step 12345 times\n\n"
            "State  3 controlled step     7 times\n\n");
  EXPECT_EQ(Err(), "");

  EXPECT_EQ(upcount(system_, 3), 8);
  EXPECT_EQ(upcount(system_, 0), 0);
  EXPECT_EQ(upcount(system_, 4), 0);
}

TEST_F(PerfLogTest, StateTitleOfOneUnknown) {
  PrintStateTitle(stdout, 0);
  EXPECT_EQ(Err(),
            "Call to PrintStateTitle ignored.\n"
            "State number 0 should be in the range 1 to 3\n");
  ClearCaptured();
  PrintStateTitle(stdout, 2);
  EXPECT_EQ(Err(), "Can't open file " + Path("model_.state") + "\n");
  EXPECT_EQ(Out(), "");
  ClearCaptured();
  WriteFile("model_.state", "first\nsecond\n");
  PrintStateTitle(stdout, 2);
  EXPECT_EQ(Out(), " second\n\n");
  ClearCaptured();
  PrintStateTitle(stdout, 3);  // fewer lines than unknowns
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Err(), "");
}

TEST_F(PerfLogTest, StepControlCountFile) {
  SetTimeAtThisStep(0.5);
  Counts(3, 0, 5);
  WriteErrorCount(system_, 0);
  SetTimeAtThisStep(2.0);
  Counts(3, 2, 5);
  WriteErrorCount(system_, 0);
  WriteErrorCount(system_, 1);
  EXPECT_EQ(system_->errorFileClosed, 1);
  EXPECT_EQ(system_->errorFile, nullptr);
  Counts(4, 2, 5);
  WriteErrorCount(system_, 0);  // closed for good
  EXPECT_EQ(ReadText(Path("model_.err")), ReadText(Fixture("step_counts.err")));
}
}  // namespace
