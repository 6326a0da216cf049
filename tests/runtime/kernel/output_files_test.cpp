// Files the kernel writes in the model folder: a named pipe in the place of
// one is never waited on (an optional file is skipped with one line), a
// symbolic link is never followed, and a results write that fails part of
// the way leaves the file with exactly the records its header counts (and,
// with a saved subset, the record of all variables of the last of them).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/file_size_limit.h"
#include "tests/common/planted_link.h"
#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::FileSizeLimit;
using tvktest::KernelTest;
using tvktest::PlantedLink;

bool IsNamedPipe(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Model of three variables: x = t, y = 10 t, z = 100 t.
void ThreeVariables(GlobalSystem *s, double t, const double *, const double *, double *, int *) {
  s->variables[0] = t;
  s->variables[1] = 10 * t;
  s->variables[2] = 100 * t;
}

// The kernel's results file of a model of three variables (ThreeVariables)
// named m_.results, for a run of the given type.
class ResultsFileTest : public KernelTest {
 protected:
  void MakeThreeVariableModel(int runType) {
    MakeSystem(1, 3, 2);
    ConstructFileNames(system_, Path("m_").c_str(), nullptr);
    system_->residualFunction = ThreeVariables;
    system_->runParams->monitorMode = 2;
    ValidateRuntype(runType);
  }
};

}  // namespace

TEST_F(KernelTest, NamedPipesInPlaceOfTheFilesTheKernelWritesAreSkipped) {
  MakeSystem(3, 5, 3);
  ConstructFileNames(system_, Path("model_").c_str(), nullptr);
  ASSERT_EQ(::mkfifo(Path("model_.tvkperf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(Path("model_.err").c_str(), 0600), 0);
  ClearCaptured();
  PerfAnalyzer_Init(system_, 0.0, 1.0);
  EXPECT_EQ(system_->perfFile, nullptr);
  EXPECT_EQ(Err(),
            "\nFile '" + Path("model_.tvkperf") + "' is not a regular file: it is not written.\n");
  EXPECT_EQ(Out(), "");
  PerfAnalyzer_SaveStateCount(system_);
  PerfAnalyzer_Close(system_);
  ClearCaptured();
  WriteErrorCount(system_, 1);
  EXPECT_EQ(system_->errorFile, nullptr);
  EXPECT_EQ(Err(),
            "\nFile '" + Path("model_.err") + "' is not a regular file: it is not written.\n");
  EXPECT_TRUE(IsNamedPipe(Path("model_.tvkperf")));
  EXPECT_TRUE(IsNamedPipe(Path("model_.err")));
}

// A symbolic link in place of a file the kernel writes, to a file elsewhere
// or dangling, is refused as a file that is not regular: nothing is written
// where it points, nothing is made there, and the link stays.
TEST_F(KernelTest, SymbolicLinksInPlaceOfTheFilesTheKernelWritesAreNotFollowed) {
  MakeSystem(3, 5, 3);
  ConstructFileNames(system_, Path("model_").c_str(), nullptr);
  struct Case {
    const char *file;
    std::function<void()> write;
    std::function<void()> check;  // what the writer did instead
  };
  const Case cases[] = {
      {"model_.tvkperf",
       [this] {
         PerfAnalyzer_Init(system_, 0.0, 1.0);
         PerfAnalyzer_SaveStateCount(system_);
         PerfAnalyzer_Close(system_);
       },
       [this] {
         EXPECT_EQ(system_->perfFile, nullptr);
         EXPECT_EQ(Out(), "");
       }},
      {"model_.err",
       [this] {
         system_->errorFileClosed = 0;
         WriteErrorCount(system_, 1);
       },
       [this] { EXPECT_EQ(system_->errorFile, nullptr); }},
      {"side.txt",
       [this] { EXPECT_EQ(tvk::OpenOutputSideFile(Path("side.txt").c_str()), nullptr); }, [] {}},
      {"trace.txt",
       [this] { EXPECT_EQ(tvk::OpenAppendedSideFile(Path("trace.txt").c_str()), nullptr); }, [] {}},
  };
  for (const Case &c : cases) {
    for (const PlantedLink::Kind kind : {PlantedLink::kToAFile, PlantedLink::kDangling}) {
      PlantedLink link(Path(c.file), kind);
      SCOPED_TRACE(std::string(c.file) + ", " + link.label());
      ASSERT_TRUE(link.made());
      ClearCaptured();
      c.write();
      c.check();
      EXPECT_EQ(Err(), "\nFile '" + link.path() + "' is not a regular file: it is not written.\n");
      EXPECT_TRUE(link.Untouched());
    }
  }
}

// A file the kernel writes anew that has a second name (a folder copied
// with hard links, cp -al, shares its files with the original) is not
// emptied and written through: its name gets a new file, and the other name
// keeps the bytes it had.
TEST_F(KernelTest, FilesTheKernelWritesAnewAreNotWrittenThroughASecondName) {
  MakeSystem(3, 5, 3);
  ConstructFileNames(system_, Path("model_").c_str(), nullptr);
  struct Case {
    const char *file;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"model_.tvkperf",
       [this] {
         PerfAnalyzer_Init(system_, 0.0, 1.0);
         PerfAnalyzer_SaveStateCount(system_);
         PerfAnalyzer_Close(system_);
       }},
      {"model_.err",
       [this] {
         system_->errorFileClosed = 0;
         WriteErrorCount(system_, 1);
       }},
      {"side.txt",
       [this] {
         FILE *f = tvk::OpenOutputSideFile(Path("side.txt").c_str());
         ASSERT_NE(f, nullptr);
         std::fputs("new\n", f);
         std::fclose(f);
       }},
  };
  const std::string kept = "the original folder's bytes\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string other = Path(std::string("other_") + c.file);
    WriteFile(c.file, kept);
    ASSERT_EQ(::link(Path(c.file).c_str(), other.c_str()), 0);
    ClearCaptured();
    c.write();
    EXPECT_EQ(Err(), "");
    const std::vector<unsigned char> bytes = ReadBytes(other);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kept);
    struct stat written, original;
    ASSERT_EQ(::stat(Path(c.file).c_str(), &written), 0);
    ASSERT_EQ(::stat(other.c_str(), &original), 0);
    EXPECT_NE(written.st_ino, original.st_ino);
    EXPECT_EQ(original.st_nlink, 1u);
    EXPECT_GT(written.st_size, 0);
    EXPECT_NE(std::uintmax_t(written.st_size), kept.size());
  }
}

// The performance log is optional: one whose writes do not reach the disk
// (a file size limit, as a full disk), during the run or at its end, is said
// once with its name and the system's reason, and ends there; the run goes
// on.
TEST_F(KernelTest, APerformanceLogThatCannotBeWrittenInFullIsSaid) {
  MakeSystem(3, 5, 3);
  ConstructFileNames(system_, Path("model_").c_str(), nullptr);
  for (const bool atTheEnd : {false, true}) {
    SCOPED_TRACE(atTheEnd ? "the last lines" : "a line during the run");
    ClearCaptured();
    std::remove(Path("model_.tvkperf").c_str());
    PerfAnalyzer_Init(system_, 0.0, 1.0);
    ASSERT_NE(system_->perfFile, nullptr);
    const auto header = std::filesystem::file_size(Path("model_.tvkperf"));
    // An SC line without counts: "SC;", the time in 25 characters, ";" and
    // the line end.
    const std::uintmax_t line = 30;
    {
      // Room for the header and a part of the SC line, or for the SC line
      // and a part of the end.
      FileSizeLimit limit(header + (atTheEnd ? line : 0) + 5);
      ASSERT_TRUE(limit.ok());
      PerfAnalyzer_SaveStateCount(system_);
      EXPECT_EQ(system_->perfFile == nullptr, !atTheEnd);
      PerfAnalyzer_Close(system_);
    }
    EXPECT_EQ(std::filesystem::file_size(Path("model_.tvkperf")),
              header + (atTheEnd ? line : 0) + 5);
    EXPECT_EQ(system_->perfFile, nullptr);
    EXPECT_EQ(Out(), "\nCannot write the performance analyzer file " + Path("model_.tvkperf") +
                         ": File too large\n");
    EXPECT_EQ(Err(), "");
  }
}

// A continuation run writes on at the end of its results file: a symbolic
// link in its place is not followed; the run goes on as a new run, whose
// file replaces the link. The file it pointed at stays as it was.
TEST_F(ResultsFileTest, AContinuationDoesNotWriteThroughALink) {
  MakeThreeVariableModel(9);
  // A results file of one record (t = 0; 1, 2, 3) that a continuation
  // would write on.
  const std::int32_t head[2] = {1, 3};
  const double record[4] = {0.0, 1.0, 2.0, 3.0};
  std::string stored(reinterpret_cast<const char *>(head), sizeof head);
  stored.append(reinterpret_cast<const char *>(record), sizeof record);
  PlantedLink link(Path("m_.results"), PlantedLink::kToAFile, stored);
  ASSERT_TRUE(link.made());
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  EXPECT_EQ(isconrun_(), 0);
  EXPECT_NE(Err().find("File '" + Path("m_.results") + "' is not a regular file"),
            std::string::npos)
      << Err();
  int flag = 1;
  system_->resultsRowHook(system_, 0.0, system_->states, system_->derivatives, &flag);
  system_->closeResultsHook(system_);
  struct stat st;
  ASSERT_EQ(::lstat(Path("m_.results").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 8 + 32);
  EXPECT_TRUE(link.TargetUntouched());
}

TEST_F(ResultsFileTest, AResultsWriteThatFailsLeavesTheCountedRecords) {
  MakeThreeVariableModel(8);
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  tvk::CommitResultsFile(system_);
  auto rows = [this](int from, int to) {
    for (int i = from; i < to; ++i) {
      int flag = 1;
      system_->resultsRowHook(system_, i, system_->states, system_->derivatives, &flag);
    }
  };
  rows(0, 10);
  tvk::FlushResultsFile(system_);
  const std::string path = Path("m_.results");
  const auto counted = std::filesystem::file_size(path);
  ASSERT_EQ(counted, 8u + 10u * 32u);
  rows(10, 20);
  {
    // Room for three more records and a part of the fourth.
    FileSizeLimit limit(counted + 3 * 32 + 5);
    ASSERT_TRUE(limit.ok());
    TVK_EXPECT_EXIT_CODE(system_->closeResultsHook(system_), 1);
  }
  EXPECT_NE(Err().find("Cannot write to file `" + path + "'"), std::string::npos) << Err();
  const std::vector<unsigned char> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), counted);
  std::int32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  EXPECT_EQ(count, 10);
  double last[4];
  std::memcpy(last, bytes.data() + 8 + 9 * 32, sizeof last);
  EXPECT_EQ(last[0], 9.0);
  EXPECT_EQ(last[3], 900.0);
}

// A write of rows that fails (a file size limit, in the middle of a run)
// counts none of the rows it could not write: the file keeps exactly the
// rows its header counts (before, the dropped rows stayed counted, and the
// next write that fitted wrote that count after its own rows). The run
// stopped part of the way through: no later row goes into the file, not
// even rows that would fit, and each later write says so, the closing too.
// So for the rows of a run and those of a slave.
TEST_F(ResultsFileTest, AFailedWriteCountsNoRowItDidNotWriteAndTakesNoLaterRow) {
  for (const bool slave : {false, true}) {
    SCOPED_TRACE(slave ? "rows of a slave" : "rows of a run");
    MakeThreeVariableModel(8);
    double t0 = 0;
    system_->readFileHook(system_, &t0, system_->states);
    tvk::CommitResultsFile(system_);
    auto write = [this, slave](int from, int to) {
      for (int i = from; i < to; ++i) {
        int flag = 1;
        if (slave) {
          ThreeVariables(system_, i, nullptr, nullptr, nullptr, nullptr);
          TVKResOutputResultsSlave(system_, i);
        } else {
          system_->resultsRowHook(system_, i, system_->states, system_->derivatives, &flag);
        }
      }
      if (slave)
        TVKResFlushResultsSlave(system_);
      else
        tvk::FlushResultsFile(system_);
    };
    write(0, 10);
    const std::string path = Path("m_.results");
    const std::string line = "Cannot write to file `" + path + "'\n";
    const std::vector<unsigned char> counted = ReadBytes(path);
    ASSERT_EQ(counted.size(), 8u + 10u * 32u);
    ClearCaptured();
    {
      // Room for three more records and a part of the fourth.
      FileSizeLimit limit(counted.size() + 3 * 32 + 5);
      ASSERT_TRUE(limit.ok());
      TVK_EXPECT_EXIT_CODE(write(10, 20), 1);
    }
    EXPECT_EQ(Err(), line);
    EXPECT_EQ(ReadBytes(path), counted);
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(write(20, 22), 1);
    EXPECT_EQ(Err(), line);
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(system_->closeResultsHook(system_), 1);
    EXPECT_EQ(Err(), line);
    ReleaseSystem();
    EXPECT_EQ(ReadBytes(path), counted);
  }
}

namespace {

// The results file m_.results of a run of the three-variable model, rows at
// the times first, first + 1, ..., last, saving `saveFlags` (all variables
// when null): a new file, or the stored file continued.
class SavedRowsTest : public KernelTest {
 protected:
  void Run(unsigned runType, const char *saveFlags, int first, int last) {
    const double start = Start(runType, saveFlags);
    if (!std::isnan(start)) {
      if (runType == 9) {
        EXPECT_EQ(start, first - 1.0);
      }
      Rows(first, last);
      system_->closeResultsHook(system_);
    }
    ReleaseSystem();
  }
  // The system of a run, its results file made or read: the start time, or
  // NaN when the file could not serve.
  double Start(unsigned runType, const char *saveFlags) {
    MakeSystem(1, 3, 2);
    ConstructFileNames(system_, Path("m_").c_str(), nullptr);
    system_->residualFunction = ThreeVariables;
    system_->runParams->monitorMode = 2;
    std::filesystem::remove(Path("m_.ssf"));
    if (saveFlags) WriteFile("m_.ssf", saveFlags);
    ValidateRuntype(runType);
    setfinaltime_(1e3);
    double start = -1;
    const int code =
        tvktest::ExitCodeOf([&] { system_->readFileHook(system_, &start, system_->states); });
    EXPECT_EQ(code, -1) << Err();
    return code == -1 ? start : std::nan("");
  }
  void Rows(int first, int last) {
    for (int i = first; i <= last; ++i) {
      int flag = 1;
      system_->resultsRowHook(system_, i, system_->states, system_->derivatives, &flag);
    }
  }
  std::vector<unsigned char> File() const { return ReadBytes(Path("m_.results")); }
};

}  // namespace

// A continuation whose write fails (a file size limit, as a full disk)
// gives back what the write replaced: the stored file keeps its counted
// rows and, with a saved subset, the record of all variables of the last of
// them, so that it can still be continued, and a continuation without the
// limit ends as an uninterrupted run. So for the rows of a run and those of
// a slave, with the limit below the point where the new rows begin (the
// file is already longer: nothing can be written), within the record of all
// variables they begin on, and past the file's end. A file of all
// variables, which holds nothing after its rows, is the control.
TEST_F(SavedRowsTest, AFailedWriteKeepsWhatTheStoredFileHad) {
  const struct {
    const char *name;
    const char *saveFlags;
    std::int64_t recordBytes, fullBytes;
  } saves[] = {
      {"a saved subset", "1\n0\n1\n", 24, 32},
      {"all variables", nullptr, 32, 0},
  };
  const struct {
    const char *name;
    std::function<void(GlobalSystem *)> write;
  } writers[] = {
      {"rows of a run", [this](GlobalSystem *) { Rows(10, 19); }},
      {"rows of a slave",
       [](GlobalSystem *s) {
         for (int i = 10; i <= 19; ++i) {
           ThreeVariables(s, i, nullptr, nullptr, nullptr, nullptr);
           TVKResOutputResultsSlave(s, i);
         }
         TVKResFlushResultsSlave(s);
       }},
  };
  for (const auto &save : saves) {
    // The uninterrupted run, 0 to 10.
    Run(8, save.saveFlags, 0, 10);
    const std::vector<unsigned char> whole = File();
    const std::int64_t header = save.fullBytes ? 16 : 8;
    const std::int64_t counted = header + 10 * save.recordBytes;  // the end of rows 0 to 9
    const struct {
      const char *name;
      std::int64_t limit;
    } limits[] = {
        {"below where the new rows begin", counted - 8},
        {"within the last record of all variables", counted + save.fullBytes / 2},
        {"past the end of the stored file", counted + save.fullBytes + 5},
    };
    for (const auto &writer : writers) {
      for (const auto &limit : limits) {
        SCOPED_TRACE(std::string(save.name) + ", " + writer.name + ", limit " + limit.name);
        Run(8, save.saveFlags, 0, 9);
        const std::vector<unsigned char> stored = File();
        ASSERT_EQ(std::int64_t(stored.size()), counted + save.fullBytes);

        MakeSystem(1, 3, 2);
        ConstructFileNames(system_, Path("m_").c_str(), nullptr);
        system_->residualFunction = ThreeVariables;
        system_->runParams->monitorMode = 2;
        ValidateRuntype(9);
        setfinaltime_(1e3);
        double start = -1;
        system_->readFileHook(system_, &start, system_->states);
        ASSERT_EQ(start, 9.0);
        ClearCaptured();
        {
          FileSizeLimit fileSizeLimit(rlim_t(limit.limit));
          ASSERT_TRUE(fileSizeLimit.ok());
          TVK_EXPECT_EXIT_CODE(writer.write(system_), 1);
        }
        EXPECT_EQ(Err(), "Cannot write to file `" + Path("m_.results") + "'\n");
        // The file takes no later row of the run, and its closing says so.
        ClearCaptured();
        TVK_EXPECT_EXIT_CODE(system_->closeResultsHook(system_), 1);
        EXPECT_EQ(Err(), "Cannot write to file `" + Path("m_.results") + "'\n");
        ReleaseSystem();
        EXPECT_EQ(File(), stored);

        // Continued without the limit: as the run that was not stopped.
        Run(9, save.saveFlags, 10, 10);
        EXPECT_EQ(File(), whole);
      }
    }
  }
}

// The kernel's file has one row per time, as the runners' files: a row of
// an implicit model's search for its consistent start (sent at the start
// time, before the start row) is not stored, and neither is a
// continuation's first row when it repeats the time of the stored file's
// last row (its state, which the run starts from): the stored row stays.
// Such files equal those of a run without those rows; with a saved subset
// too.
TEST_F(SavedRowsTest, TheKernelsFileHasOneRowPerTime) {
  for (const char *saveFlags : {static_cast<const char *>(nullptr), "1\n0\n1\n"}) {
    SCOPED_TRACE(saveFlags ? "a saved subset" : "all variables");
    Run(8, saveFlags, 0, 7);
    const std::vector<unsigned char> whole = File();
    Run(8, saveFlags, 0, 4);
    const std::vector<unsigned char> first = File();

    ASSERT_FALSE(std::isnan(Start(8, saveFlags)));
    SetConsistSVrun();
    Rows(0, 0);
    ClearConsistSVrun();
    Rows(0, 4);
    system_->closeResultsHook(system_);
    ReleaseSystem();
    EXPECT_EQ(File(), first);

    ASSERT_EQ(Start(9, saveFlags), 4.0);
    Rows(4, 7);
    system_->closeResultsHook(system_);
    ReleaseSystem();
    EXPECT_EQ(File(), whole);
  }
}

// A new run writes its header into a file of its own beside the previous
// results, which it replaces only once the run goes ahead: a header that
// cannot be written (a file size limit smaller than it) leaves the
// previous results whole, and nothing beside them.
TEST_F(SavedRowsTest, AHeaderThatCannotBeWrittenLeavesThePreviousResults) {
  Run(8, "1\n0\n1\n", 0, 4);
  const std::vector<unsigned char> previous = File();
  MakeSystem(1, 3, 2);
  ConstructFileNames(system_, Path("m_").c_str(), nullptr);
  system_->residualFunction = ThreeVariables;
  ValidateRuntype(8);
  ClearCaptured();
  {
    FileSizeLimit limit(10);  // the header is 16 bytes
    ASSERT_TRUE(limit.ok());
    double start = 0;
    TVK_EXPECT_EXIT_CODE(system_->readFileHook(system_, &start, system_->states), 1);
  }
  EXPECT_EQ(Err(), "Cannot write to file '" + Path("m_.results") + "'\n");
  tvk::DiscardResultsFile(system_);  // the failed initialisation
  ReleaseSystem();
  EXPECT_EQ(File(), previous);
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir_))
    if (e.path().filename().string().rfind("m_.results", 0) == 0)
      names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"m_.results"});
}
