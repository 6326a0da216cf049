#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

// Expected file contents, written value by value in the documented layout.
struct Bytes {
  std::vector<unsigned char> data;
  Bytes &i32(int32_t v) { return raw(&v, sizeof v); }
  Bytes &f64(double v) { return raw(&v, sizeof v); }
  Bytes &raw(const void *p, size_t n) {
    auto *b = static_cast<const unsigned char *>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
};

// Model of three variables: x = t, y = 10 t, z = 100 t.
void ThreeVariables(GlobalSystem *s, double t, const double *, const double *, double *, int *) {
  s->variables[0] = t;
  s->variables[1] = 10 * t;
  s->variables[2] = 100 * t;
}

class ResultsFileTest : public KernelTest {
 protected:
  // An implicit model (1 state, 2 unknowns) with three variables.
  void Prepare(unsigned runType, const char *saveFlags) {
    MakeSystem(1, 3, 2);
    ConstructFileNames(system_, Path("m_").c_str(), nullptr);
    system_->residualFunction = ThreeVariables;
    system_->runParams->monitorMode = 2;
    if (saveFlags) WriteFile("m_.ssf", saveFlags);
    ValidateRuntype(runType);
  }
  void Rows(std::initializer_list<double> times) {
    for (double t : times) {
      int flag = 1;
      system_->resultsRowHook(system_, t, system_->states, system_->derivatives, &flag);
    }
  }
  std::vector<unsigned char> File() const { return ReadBytes(Path("m_.results")); }
  // A run's stored file of `rows` rows (times 0, 1, ...) that has a second
  // name, `other`, and a continuation set up over it (its run not started):
  // the stored bytes.
  std::vector<unsigned char> StoredFileOfTwoNames(int rows, const std::string &other) {
    Prepare(8, nullptr);
    double t0 = 0;
    system_->readFileHook(system_, &t0, system_->states);
    for (int i = 0; i < rows; ++i) Rows({double(i)});
    system_->closeResultsHook(system_);
    ReleaseSystem();
    std::vector<unsigned char> stored = File();
    EXPECT_EQ(::link(Path("m_.results").c_str(), other.c_str()), 0);
    Prepare(9, nullptr);
    setfinaltime_(1e4);
    ClearCaptured();
    return stored;
  }
};

TEST_F(ResultsFileTest, AllVariablesSaved) {
  Prepare(8, nullptr);
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0, 0.5, 1.0});
  EXPECT_EQ(system_->closeResultsHook(system_), 0);
  EXPECT_EQ(system_->closeResultsHook(system_), -1);  // already closed
  Bytes expected;
  expected.i32(3).i32(3);
  for (double t : {0.0, 0.5, 1.0}) expected.f64(t).f64(t).f64(10 * t).f64(100 * t);
  EXPECT_EQ(File(), expected.data);
  EXPECT_EQ(File().size(), 8u + 3u * 32u);
  EXPECT_EQ(system_->lastPrintTime, 1.0);
  struct stat st {};
  ASSERT_EQ(stat(Path("m_.results").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ResultsFileTest, SubsetWithTrailingFullRecord) {
  Prepare(8, "1 x SUB instance 1 x\n0 y SUB instance 1 y\n1 z SUB instance 1 z\n");
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0, 0.5, 1.0});
  system_->closeResultsHook(system_);
  Bytes expected;
  expected.i32(3).i32(-2).i32(0).i32(2);
  for (double t : {0.0, 0.5, 1.0}) expected.f64(t).f64(t).f64(100 * t);
  expected.f64(1.0).f64(1.0).f64(10.0).f64(100.0);
  EXPECT_EQ(File(), expected.data);
  EXPECT_EQ(File().size(), 16u + 24u * 3u + 32u);
}

TEST_F(ResultsFileTest, MissingSaveFlagLinesMeanNotSaved) {
  Prepare(8, "1 x\n\n");  // second line has no flag, third line missing
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({2.0});
  system_->closeResultsHook(system_);
  Bytes expected;
  expected.i32(1).i32(-1).i32(0).f64(2.0).f64(2.0).f64(2.0).f64(2.0).f64(20.0).f64(200.0);
  EXPECT_EQ(File(), expected.data);
}

TEST_F(ResultsFileTest, ManyRowsCrossTheWriteBuffer) {
  Prepare(8, "0\n1\n1\n");
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  const int n = 7000;
  for (int i = 0; i < n; ++i) Rows({i * 0.25});
  system_->closeResultsHook(system_);
  Bytes expected;
  expected.i32(n).i32(-2).i32(1).i32(2);
  for (int i = 0; i < n; ++i) expected.f64(i * 0.25).f64(10 * i * 0.25).f64(100 * i * 0.25);
  const double last = (n - 1) * 0.25;
  expected.f64(last).f64(last).f64(10 * last).f64(100 * last);
  EXPECT_EQ(File(), expected.data);
}

TEST_F(ResultsFileTest, FinalValuesAreReadBack) {
  Prepare(8, "1\n0\n1\n");
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0, 0.5, 1.5});
  system_->closeResultsHook(system_);
  ReleaseSystem();

  Prepare(8 + 2, "1\n0\n1\n");  // a run from the old final values
  double start = -1;
  int ok = 0;
  system_->resultsStream = InitTVKResOutput(3);
  InitSaveFlags(system_);
  GetOldValues(system_, &start, system_->states, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(start, -1);  // the time is only taken by a continuation run
  EXPECT_EQ(system_->variables[0], 1.5);
  EXPECT_EQ(system_->variables[1], 15.0);  // from the uncounted full record
  EXPECT_EQ(system_->variables[2], 150.0);
  EXPECT_EQ(system_->resultsStream->fd, -1);
}

TEST_F(ResultsFileTest, ContinuationAppendsToTheOldFile) {
  Prepare(8, nullptr);
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0, 1.0});
  system_->closeResultsHook(system_);
  ReleaseSystem();

  Prepare(8 + 1, nullptr);
  setfinaltime_(5.0);
  double start = 0;
  system_->readFileHook(system_, &start, system_->states);
  EXPECT_EQ(isconrun_(), 1);
  EXPECT_EQ(start, 1.0);
  EXPECT_EQ(system_->variables[2], 100.0);
  Rows({2.0});
  system_->closeResultsHook(system_);
  Bytes expected;
  expected.i32(3).i32(3);
  for (double t : {0.0, 1.0, 2.0}) expected.f64(t).f64(t).f64(10 * t).f64(100 * t);
  EXPECT_EQ(File(), expected.data);
}

TEST_F(ResultsFileTest, ContinuationWithEmptyIntervalWarns) {
  Prepare(8, nullptr);
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0, 3.0});
  system_->closeResultsHook(system_);
  ReleaseSystem();
  Prepare(9, nullptr);
  setfinaltime_(3.0);
  ClearCaptured();
  double start = 0;
  system_->readFileHook(system_, &start, system_->states);
  EXPECT_EQ(Err(),
            "\nWarning: continuation run with empty time interval\nstart time = 3 s\n"
            "final time = 3 s\n");
  EXPECT_EQ(isconrun_(), 1);
}

TEST_F(ResultsFileTest, ContinuationWithoutOldFileRunsNormally) {
  Prepare(9, nullptr);
  double start = 0;
  system_->readFileHook(system_, &start, system_->states);
  EXPECT_EQ(isconrun_(), 0);
  Rows({0.0});
  system_->closeResultsHook(system_);
  EXPECT_EQ(File().size(), 8u + 32u);
}

// Old results files that cannot serve a continuation run.
TEST_F(ResultsFileTest, InconsistentOldFilesAreFatal) {
  const std::string changed =
      "\nNumber of variables to be saved has changed,\ncannot perform continuation run.\n";
  const std::string differ =
      "\nVariables to be saved are not the same as in the\nprevious run: cannot perform "
      "continuation run.\n";
  const struct {
    const char *why;
    std::vector<unsigned char> file;
    const char *saveFlags;
    std::string message;
  } cases[] = {
      {"other variable count", Bytes().i32(1).i32(4).f64(0).f64(1).f64(2).f64(3).f64(4).data,
       nullptr, changed},
      {"subset where all are saved now", Bytes().i32(1).i32(-1).i32(0).f64(0).f64(1).data, nullptr,
       changed},
      {"other saved index",
       Bytes().i32(1).i32(-2).i32(0).i32(1).f64(0).f64(1).f64(2).f64(0).f64(1).f64(2).f64(3).data,
       "1\n0\n1\n", differ},
      {"saved index outside",
       Bytes().i32(1).i32(-2).i32(0).i32(7).f64(0).f64(1).f64(2).f64(0).f64(1).f64(2).f64(3).data,
       "1\n0\n1\n", differ},
      {"short header", Bytes().i32(1).data, nullptr, changed},
  };
  for (const auto &c : cases) {
    std::filesystem::remove(Path("m_.ssf"));
    Prepare(9, c.saveFlags);
    WriteFile("m_.results", std::string(c.file.begin(), c.file.end()));
    ClearCaptured();
    double start = 0;
    TVK_EXPECT_EXIT_CODE(system_->readFileHook(system_, &start, system_->states), 1);
    EXPECT_EQ(Err(), c.message) << c.why;
    EXPECT_EQ(system_->resultsStream->fd, -1) << c.why;
    ReleaseSystem();
  }
}

// A stored file without a last state to start from says so, naming the
// file: empty, no records counted, a last time that is not a number (for a
// continuation, which starts there). It was taken for a file of another
// variable list, and the time became the run's start time. So does one
// whose state, the record of all variables of its last counted row (the row
// itself when every variable is saved), holds a value that is not a finite
// number, saved or not (a fixed-step run went on past such values, and its
// continuation went on from them).
TEST_F(ResultsFileTest, OldFilesWithoutALastStateSayWhy) {
  const std::string file = "\nThe results file '" + Path("m_.results") + "' ";
  const std::vector<unsigned char> nanTime =
      Bytes().i32(2).i32(3).f64(0).f64(1).f64(2).f64(3).f64(std::nan("")).f64(1).f64(2).f64(3).data;
  const double nan = -std::nan("");  // (named without its sign)
  const std::vector<unsigned char> nanValue =
      Bytes().i32(2).i32(3).f64(0).f64(1).f64(2).f64(3).f64(1).f64(1).f64(nan).f64(3).data;
  // Only x saved; the record of all variables after the row has z infinite.
  const std::vector<unsigned char> infiniteUnsaved =
      Bytes().i32(1).i32(-1).i32(0).f64(1).f64(1).f64(1).f64(1).f64(10).f64(-HUGE_VAL).data;
  const std::string notFinite =
      "holds a value that is not a finite number in the record of all variables of its last "
      "counted row: the variable (unnamed) (number ";
  const struct {
    const char *why;
    std::vector<unsigned char> file;
    unsigned runType;
    std::string message;
    const char *saveFlags = nullptr;
  } cases[] = {
      {"a saved value not a number", nanValue, 9,
       file + notFinite + "2 of the variable list) is nan,\ncannot perform continuation run.\n"},
      {"a saved value not a number, old final values", nanValue, 10,
       file + notFinite + "2 of the variable list) is nan,\ncannot use old final values.\n"},
      {"an unsaved value infinite", infiniteUnsaved, 9,
       file + notFinite + "3 of the variable list) is -inf,\ncannot perform continuation run.\n",
       "1\n0\n0\n"},
      {"an unsaved value infinite, old final values", infiniteUnsaved, 10,
       file + notFinite + "3 of the variable list) is -inf,\ncannot use old final values.\n",
       "1\n0\n0\n"},
      {"empty", {}, 9, file + "is empty,\ncannot perform continuation run.\n"},
      {"empty, old final values", {}, 10, file + "is empty,\ncannot use old final values.\n"},
      {"no records", Bytes().i32(0).i32(3).data, 9,
       file + "holds no records,\ncannot perform continuation run.\n"},
      {"last time not a number", nanTime, 9,
       file + "ends in a record whose time is nan, not a finite number,\ncannot perform "
              "continuation run.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(Path("m_.ssf"));
    Prepare(c.runType, c.saveFlags);
    WriteFile("m_.results", std::string(c.file.begin(), c.file.end()));
    ClearCaptured();
    double start = -1;
    TVK_EXPECT_EXIT_CODE(system_->readFileHook(system_, &start, system_->states), 1);
    EXPECT_EQ(Err(), c.message);
    EXPECT_EQ(start, -1.0);
    EXPECT_EQ(system_->resultsStream->fd, -1);
    EXPECT_EQ(File(), c.file);
    ReleaseSystem();
  }
  // Old final values do not start at the stored time: its values serve.
  std::filesystem::remove(Path("m_.ssf"));
  Prepare(10, nullptr);
  WriteFile("m_.results", std::string(nanTime.begin(), nanTime.end()));
  double start = -1;
  system_->readFileHook(system_, &start, system_->states);
  EXPECT_EQ(isusefinval_(), 1);
  EXPECT_EQ(start, -1.0);
  EXPECT_EQ(system_->variables[2], 3.0);
}

// A stored file whose counted records, or the record of all variables after
// them, do not lie within it has no last state to start from: refused,
// naming the file and why, for a continuation and for a run from the old
// final values alike, and left as it was (it was turned into a normal run,
// whose new file replaced it, or a run from the model's own initial state).
TEST_F(ResultsFileTest, TruncatedOldFilesAreRefused) {
  const std::string file = "\nThe results file '" + Path("m_.results") + "' ";
  const struct {
    const char *why;
    std::vector<unsigned char> file;
    const char *saveFlags;
    std::string reason;
  } cases[] = {
      {"records missing", Bytes().i32(2).i32(3).f64(0).f64(1).data, nullptr,
       "counts 2 records, more than it holds,"},
      {"a header shorter than its saved indexes", Bytes().i32(1).i32(-2).i32(0).data, "1\n0\n1\n",
       "ends within its list of saved variables,"},
      {"no full record after a subset's rows",
       Bytes().i32(1).i32(-2).i32(0).i32(2).f64(1).f64(1).f64(100).data, "1\n0\n1\n",
       "ends before the record of all variables of its last counted row,"},
      {"a full record cut short",
       Bytes().i32(1).i32(-2).i32(0).i32(2).f64(1).f64(1).f64(100).f64(1).f64(1).f64(10).data,
       "1\n0\n1\n", "ends before the record of all variables of its last counted row,"},
  };
  for (const auto &c : cases) {
    for (const unsigned runType : {9u, 10u}) {
      SCOPED_TRACE(std::string(c.why) + (runType == 9 ? ", continuation" : ", old final values"));
      std::filesystem::remove(Path("m_.ssf"));
      Prepare(runType, c.saveFlags);
      WriteFile("m_.results", std::string(c.file.begin(), c.file.end()));
      ClearCaptured();
      double start = -1;
      TVK_EXPECT_EXIT_CODE(system_->readFileHook(system_, &start, system_->states), 1);
      EXPECT_EQ(Err(), file + c.reason +
                           (runType == 9 ? "\ncannot perform continuation run.\n"
                                         : "\ncannot use old final values.\n"));
      EXPECT_EQ(start, -1.0);
      EXPECT_EQ(system_->resultsStream->fd, -1);
      EXPECT_EQ(File(), c.file);
      ReleaseSystem();
    }
  }
}

// A record count whose records would lie beyond the file, or beyond what
// the writer can address, is refused (it was read as a short file, and a
// normal run followed); no count is multiplied out of its range.
TEST_F(ResultsFileTest, OldFileWhoseCountCannotServeIsRefused) {
  // 2^29 + 1 records of 4 doubles: the last one starts at 16 GiB + 8 in a
  // sparse file, and the next record would start at double 2^31 + 4.
  const int32_t records = (int32_t(1) << 29) + 1;
  const std::string file = "\nThe results file '" + Path("m_.results") + "' ";
  const struct {
    const char *why;
    int32_t count;
    int64_t size;
    std::string reason;
  } cases[] = {
      {"records beyond the end of the file", INT32_MAX, 8 + 32,
       "counts 2147483647 records, more than it holds,"},
      {"records beyond the writer's reach", records, 8 + int64_t(records) * 32,
       "counts more records than a results file can hold,"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Prepare(9, nullptr);
    const int fd = open(Path("m_.results").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const int32_t header[2] = {c.count, 3};
    ASSERT_EQ(pwrite(fd, header, sizeof header, 0), ssize_t(sizeof header));
    ASSERT_EQ(ftruncate(fd, off_t(c.size)), 0);
    close(fd);
    ClearCaptured();
    double start = -1;
    TVK_EXPECT_EXIT_CODE(system_->readFileHook(system_, &start, system_->states), 1);
    EXPECT_EQ(Err(), file + c.reason + "\ncannot perform continuation run.\n");
    EXPECT_EQ(std::filesystem::file_size(Path("m_.results")), uintmax_t(c.size));
    ReleaseSystem();
  }
}

// The state of a subset file is the record of all variables written after
// its last counted row. A run stopped between writing rows and counting
// them leaves those rows there instead: the file is refused, for both kinds
// of run, rather than started from the rows of the tail. The file written
// whole serves, and so does a file that saves no variable at all (a
// variable field of 0: a subset of none), which is no other saved set.
TEST_F(ResultsFileTest, ASubsetFileServesOnlyFromTheFullRecordOfItsLastRow) {
  auto subsetRun = [this](const char *saveFlags, std::initializer_list<double> times) {
    std::filesystem::remove(Path("m_.ssf"));
    Prepare(8, saveFlags);
    double t0 = 0;
    system_->readFileHook(system_, &t0, system_->states);
    Rows(times);
    system_->closeResultsHook(system_);
    ReleaseSystem();
    return File();
  };
  // Two rows (t = 0, 1) counted; then the tail a stopped run leaves: the
  // row of t = 2 over the full record of t = 1, and that row's full record.
  const std::vector<unsigned char> whole = subsetRun("1\n0\n1\n", {0.0, 1.0});
  ASSERT_EQ(whole, Bytes()
                       .i32(2)
                       .i32(-2)
                       .i32(0)
                       .i32(2)
                       .f64(0)
                       .f64(0)
                       .f64(0)
                       .f64(1)
                       .f64(1)
                       .f64(100)
                       .f64(1)
                       .f64(1)
                       .f64(10)
                       .f64(100)
                       .data);
  std::vector<unsigned char> stopped = subsetRun("1\n0\n1\n", {0.0, 1.0, 2.0});
  stopped[0] = 2;  // the count of the two rows before
  const std::vector<unsigned char> noneSaved = subsetRun("0\n0\n0\n", {0.0, 1.0});
  ASSERT_EQ(noneSaved, Bytes().i32(2).i32(0).f64(0).f64(1).f64(1).f64(1).f64(10).f64(100).data);
  const std::string refusal = "\nThe results file '" + Path("m_.results") +
                              "' holds after its last counted row no record of all variables of "
                              "that row (a run writing it was stopped between its rows and their "
                              "count),";
  const struct {
    const char *why;
    std::vector<unsigned char> file;
    const char *saveFlags;
    bool serves;
  } cases[] = {
      {"written whole", whole, "1\n0\n1\n", true},
      {"stopped between its rows and their count", stopped, "1\n0\n1\n", false},
      {"no variable saved", noneSaved, "0\n0\n0\n", true},
  };
  for (const auto &c : cases) {
    for (const unsigned runType : {9u, 10u}) {
      SCOPED_TRACE(std::string(c.why) + (runType == 9 ? ", continuation" : ", old final values"));
      std::filesystem::remove(Path("m_.ssf"));
      Prepare(runType, c.saveFlags);
      setfinaltime_(5.0);
      WriteFile("m_.results", std::string(c.file.begin(), c.file.end()));
      ClearCaptured();
      double start = -1;
      if (!c.serves) {
        TVK_EXPECT_EXIT_CODE(system_->readFileHook(system_, &start, system_->states), 1);
        EXPECT_EQ(Err(), refusal + (runType == 9 ? "\ncannot perform continuation run.\n"
                                                 : "\ncannot use old final values.\n"));
        EXPECT_EQ(start, -1.0);
      } else {
        system_->readFileHook(system_, &start, system_->states);
        EXPECT_EQ(Err(), "");
        EXPECT_EQ(isconrun_(), runType == 9 ? 1 : 0);
        EXPECT_EQ(isusefinval_(), runType == 10 ? 1 : 0);
        EXPECT_EQ(start, runType == 9 ? 1.0 : -1.0);
        EXPECT_EQ(system_->variables[0], 1.0);
        EXPECT_EQ(system_->variables[1], 10.0);
        EXPECT_EQ(system_->variables[2], 100.0);
        if (runType == 9) {
          Rows({2.0});
          system_->closeResultsHook(system_);
        }
      }
      if (!c.serves || runType == 10) {
        EXPECT_EQ(File(), c.file);
      }
      ReleaseSystem();
    }
  }
}

// A continuation that writes the stored file itself does not write through
// a second name of it (a folder copied with cp -al): the name it continues
// gets a copy of its own, mode kept, and the other name keeps the stored
// bytes.
TEST_F(ResultsFileTest, AContinuationDoesNotWriteThroughASecondName) {
  Prepare(8, nullptr);
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0, 1.0});
  system_->closeResultsHook(system_);
  ReleaseSystem();
  const std::vector<unsigned char> stored = File();
  ASSERT_EQ(::chmod(Path("m_.results").c_str(), 0640), 0);
  ASSERT_EQ(::link(Path("m_.results").c_str(), Path("kept.results").c_str()), 0);

  Prepare(9, nullptr);
  setfinaltime_(5.0);
  double start = 0;
  system_->readFileHook(system_, &start, system_->states);
  EXPECT_EQ(isconrun_(), 1);
  Rows({2.0});
  system_->closeResultsHook(system_);
  Bytes expected;
  expected.i32(3).i32(3);
  for (double t : {0.0, 1.0, 2.0}) expected.f64(t).f64(t).f64(10 * t).f64(100 * t);
  EXPECT_EQ(File(), expected.data);
  EXPECT_EQ(ReadBytes(Path("kept.results")), stored);
  struct stat continued, kept;
  ASSERT_EQ(::stat(Path("m_.results").c_str(), &continued), 0);
  ASSERT_EQ(::stat(Path("kept.results").c_str(), &kept), 0);
  EXPECT_EQ(continued.st_nlink, 1u);
  EXPECT_EQ(kept.st_nlink, 1u);
  EXPECT_EQ(continued.st_mode & 0777, 0640u);
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(Path("")))
    if (e.path().filename().string().rfind("m_.results", 0) == 0)
      names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"m_.results"});
}

// The first write of a continuation finds the stored file as it was read,
// of its count and its size, and holding the bytes it goes on from (its
// header and its last row): one that another process cut or wrote on since
// (the model took its state from the row read then) is not written, and
// the run ends, naming it; the file stays as that process left it, and
// takes no later row: a later write and the closing end the run with the
// same line. Rows written after a cut would follow a gap of zeros where its
// last rows were; a last row rewritten in place at the same size (which
// went unseen) was continued from the state it held before, also when the
// rewrite left the file's times as they were (a file system of
// whole-second times, a write within the second). The times alone do not
// count: a file whose times were put back to whole seconds (by an archiver
// that only read it, say), its bytes as read, is continued (it was
// refused).
TEST_F(ResultsFileTest, AStoredFileChangedBeforeTheFirstWriteIsNotWritten) {
  const std::string file = "\nThe results file '" + Path("m_.results") + "' ";
  // Six rows of all variables, 0 to 5: 8 + 6 x 32 bytes.
  const std::int64_t stored = 8 + 6 * 32;
  enum class Times { Left, PutBack, AsTheyWere };
  const struct {
    const char *why;
    std::int64_t size;  // the file cut (or made longer) to this size
    std::int32_t count;
    std::string how;              // empty: continued
    bool rewriteLastRow = false;  // its values, at the same size
    Times times = Times::Left;    // the file's times after the change
  } cases[] = {
      {"cut by two rows, its count kept", stored - 64, 6,
       "its size went from 200 to 136 bytes, its record count staying 6"},
      {"cut by two rows and counted so", stored - 64, 4, "its record count went from 6 to 4"},
      {"two rows written on", stored + 64, 8, "its record count went from 6 to 8"},
      {"cut within its header", 2, 6, "its size went from 200 to 2 bytes"},
      {"its last row rewritten in place", stored, 6,
       "it was written in place, its record count and size unchanged", true},
      {"its last row rewritten in place, its times put back as they were", stored, 6,
       "it was written in place, its record count and size unchanged", true, Times::AsTheyWere},
      {"its times put back to whole seconds", stored, 6, "", false, Times::PutBack},
  };
  const struct {
    const char *name;
    std::function<void(GlobalSystem *, double)> write;
  } writers[] = {
      {"rows of a run", [this](GlobalSystem *, double t) { Rows({t}); }},
      {"rows of a slave",
       [](GlobalSystem *s, double t) {
         ThreeVariables(s, t, nullptr, nullptr, nullptr, nullptr);
         TVKResOutputResultsSlave(s, t);
         TVKResFlushResultsSlave(s);
       }},
  };
  for (const auto &writer : writers) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(writer.name) + ", " + c.why);
      Prepare(8, nullptr);
      double t0 = 0;
      system_->readFileHook(system_, &t0, system_->states);
      Rows({0, 1, 2, 3, 4, 5});
      system_->closeResultsHook(system_);
      ReleaseSystem();
      ASSERT_EQ(std::int64_t(File().size()), stored);
      const std::vector<unsigned char> before = File();
      struct stat read = {};
      ASSERT_EQ(::stat(Path("m_.results").c_str(), &read), 0);

      Prepare(9, nullptr);
      setfinaltime_(10.0);
      double start = 0;
      system_->readFileHook(system_, &start, system_->states);
      ASSERT_EQ(start, 5.0);
      // Another process changes the file before the first write (past the
      // tick of a file system clock that counts in milliseconds).
      if (c.rewriteLastRow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int fd = ::open(Path("m_.results").c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      if (c.rewriteLastRow) {
        const double last[4] = {5.0, 5.0 * (1 + 1e-9), 50.0 * (1 + 1e-9), 500.0 * (1 + 1e-9)};
        ASSERT_EQ(::pwrite(fd, last, sizeof last, stored - 32), 32);
      }
      if (c.size != stored) {
        ASSERT_EQ(::ftruncate(fd, off_t(c.size)), 0);
        if (c.size >= 4) {
          ASSERT_EQ(::pwrite(fd, &c.count, sizeof c.count, 0), 4);
        }
      }
      if (c.times != Times::Left) {
        const struct timespec times[2] = {
            c.times == Times::PutBack ? timespec{read.st_atim.tv_sec, 0} : read.st_atim,
            c.times == Times::PutBack ? timespec{read.st_mtim.tv_sec, 0} : read.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
      }
      ::close(fd);
      const std::vector<unsigned char> changed = File();
      ClearCaptured();
      if (c.how.empty()) {
        writer.write(system_, 6.0);
        EXPECT_EQ(system_->closeResultsHook(system_), 0);
        EXPECT_EQ(Err(), "");
        std::vector<unsigned char> expected = before;
        Bytes row;
        row.f64(6.0).f64(6.0).f64(60.0).f64(600.0);
        expected.insert(expected.end(), row.data.begin(), row.data.end());
        expected[0] = 7;
        EXPECT_EQ(File(), expected);
        ReleaseSystem();
        continue;
      }
      const std::string line = file +
                               "was written by another process while the continuation "
                               "started (" +
                               c.how + "),\ncannot perform continuation run.\n";
      TVK_EXPECT_EXIT_CODE(writer.write(system_, 6.0), 1);
      EXPECT_EQ(Err(), line);
      // A later row and the closing say it again; nothing is written.
      ClearCaptured();
      TVK_EXPECT_EXIT_CODE(writer.write(system_, 7.0), 1);
      TVK_EXPECT_EXIT_CODE(system_->closeResultsHook(system_), 1);
      EXPECT_EQ(Err(), line + line);
      EXPECT_EQ(File(), changed);
      ReleaseSystem();
    }
  }
}

// Runs `work` on a thread of its own, whose system calls `calls` are held
// by a filter; while the `changeAt`-th of them (counted from 1) waits, the
// test runs `change`, then lets it and every later one go on; from the
// `failFrom`-th such call on (0: none), the call fails with EIO instead.
// The calls `refused` fail at once with EINVAL (as on a file system that
// does not offer them). False when no call was held (no such filter here,
// or the work made none of those calls).
bool RunHeldAtCalls(const std::vector<long> &calls, const std::function<void()> &work,
                    const std::function<void()> &change, int failFrom = 0,
                    const std::vector<long> &refused = {}, int changeAt = 1) {
#if defined(__x86_64__)
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const long call : refused) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL));
  }
  for (const long call : calls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
  std::promise<int> listenerMade;
  std::atomic<bool> done{false};
  // The filter holds the calls of this thread only.
  std::thread worker([&] {
    long listener = -1;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
      listener = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER,
                           &filter);
    listenerMade.set_value(int(listener));
    if (listener >= 0) work();
    done = true;
  });
  const int listener = listenerMade.get_future().get();
  bool held = false;
  int seen = 0;
  while (listener >= 0 && !done) {
    pollfd wait = {listener, POLLIN, 0};
    if (::poll(&wait, 1, 50) <= 0 || !(wait.revents & POLLIN)) continue;
    seccomp_notif request = {};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) continue;
    held = true;
    ++seen;
    if (seen == changeAt) change();
    seccomp_notif_resp response = {};
    response.id = request.id;
    if (failFrom > 0 && seen >= failFrom)
      response.error = -EIO;
    else
      response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
  worker.join();
  if (listener >= 0) ::close(listener);
  return held;
#else
  (void)calls;
  (void)work;
  (void)change;
  (void)failFrom;
  (void)refused;
  (void)changeAt;
  return false;
#endif
}

// The copy that makes a stored file of several names a file of its own
// takes the name only while the name still holds the file it copied: a
// file moved there meanwhile is left as it is, and so is a name removed
// meanwhile; a file shortened during the copy is not continued either. The
// copy goes, the run ends naming the file, and the other name keeps its
// bytes. (The name is taken by the continuation's rename; the copy's first
// write comes when it has read the first part of the file.)
TEST_F(ResultsFileTest, AFileChangedWhileTheCopyIsMadeIsLeftAsItIs) {
  const std::string name = Path("m_.results"), other = Path("kept.results");
  const std::string file = "\nThe results file '" + name + "' ";
  const std::string replaced =
      "was replaced or removed while a copy of its own was made (what bears its name now is left "
      "as it is),";
  const std::string mine = "a file of one's own, moved onto the results file's name\n";
  const std::vector<long> renames = {SYS_rename, SYS_renameat, SYS_renameat2};
  // More rows than the copy reads at once (64 KiB): 8 + 2100 x 32 bytes.
  const int rows = 2100;
  const std::int64_t cutTo = 8 + 1000 * 32;
  const struct {
    const char *why;
    std::vector<long> heldAt;
    std::function<void()> change;
    std::string reason;
    std::optional<std::string> named;  // what the name holds after (none: no file)
  } cases[] = {
      {"a file moved onto the name", renames,
       [&] {
         WriteFile("mine.tmp", mine);
         ASSERT_EQ(::rename(Path("mine.tmp").c_str(), name.c_str()), 0);
       },
       replaced, mine},
      {"the name removed", renames, [&] { ASSERT_EQ(::unlink(name.c_str()), 0); }, replaced,
       std::nullopt},
      {"the file shortened through its other name",
       {SYS_pwrite64},
       [&] { ASSERT_EQ(::truncate(other.c_str(), off_t(cutTo)), 0); },
       "was shortened by another process while a copy of its own was made,",
       std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(name);
    std::filesystem::remove(other);
    std::vector<unsigned char> stored = StoredFileOfTwoNames(rows, other);
    ASSERT_EQ(stored.size(), 8u + rows * 32u);
    if (testing::Test::HasFailure()) return;
    double start = -1;
    int code = -1;
    const bool held = RunHeldAtCalls(
        c.heldAt,
        [&] {
          code =
              tvktest::ExitCodeOf([&] { system_->readFileHook(system_, &start, system_->states); });
        },
        c.change);
    if (!held) {
      GTEST_SKIP() << "no call could be held here";
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Err(), file + c.reason + "\ncannot perform continuation run.\n");
    EXPECT_EQ(start, -1.0);
    // (Files of thousands of rows are compared as a whole.)
    if (c.heldAt == renames) {
      EXPECT_TRUE(ReadBytes(other) == stored);
      if (c.named) {
        const std::vector<unsigned char> bytes = ReadBytes(name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 100), *c.named);
      } else {
        EXPECT_FALSE(std::filesystem::exists(name));
      }
    } else {
      // One file of two names, as it was cut.
      stored.resize(size_t(cutTo));
      EXPECT_TRUE(File() == stored);
      struct stat st;
      ASSERT_EQ(::stat(name.c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 2u);
    }
    std::vector<std::string> left;  // no copy is left beside the name
    for (const auto &e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().rfind("m_.results.", 0) == 0)
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    ReleaseSystem();
  }
}

// A file moved onto the name while the copy is made, which then cannot be
// given its name back (the swap back and the rename fail), is left under
// the copy's name, never removed: the run ends naming where it is.
TEST_F(ResultsFileTest, AFileMovedOntoTheNameThatCannotGetItBackIsKeptBesideIt) {
  const std::string name = Path("m_.results"), other = Path("kept.results");
  const std::string mine = "a file of one's own, moved onto the results file's name\n";
  const std::vector<unsigned char> stored = StoredFileOfTwoNames(10, other);
  ASSERT_FALSE(testing::Test::HasFailure());
  double start = -1;
  int code = -1;
  const bool held = RunHeldAtCalls(
      {SYS_rename, SYS_renameat, SYS_renameat2},
      [&] {
        code =
            tvktest::ExitCodeOf([&] { system_->readFileHook(system_, &start, system_->states); });
      },
      [&] {
        WriteFile("mine.tmp", mine);
        ASSERT_EQ(::rename(Path("mine.tmp").c_str(), name.c_str()), 0);
      },
      2);
  if (!held) {
    GTEST_SKIP() << "no call could be held here";
  }
  EXPECT_EQ(code, 1);
  std::vector<std::string> beside;
  for (const auto &e : std::filesystem::directory_iterator(dir_))
    if (e.path().filename().string().rfind("m_.results.", 0) == 0)
      beside.push_back(e.path().string());
  ASSERT_EQ(beside.size(), 1u);
  const std::vector<unsigned char> moved = ReadBytes(beside[0]);
  EXPECT_EQ(std::string(moved.begin(), moved.end()), mine);
  EXPECT_TRUE(ReadBytes(other) == stored);
  EXPECT_TRUE(ReadBytes(name) == stored);  // the copy
  EXPECT_EQ(Err(), "\nThe results file '" + name +
                       "' was replaced while a copy of its own was made, and the file moved "
                       "there could not be given its name back: it is now '" +
                       beside[0] +
                       "', and the name holds the copy,\ncannot perform continuation run.\n");
  ReleaseSystem();
}

// Every write finds the file as long as the writer left it and under its
// name: a file that another process cut after a write (its count kept) got
// the next rows after a gap of zero rows, counted, and the run went on; one
// written past its end had that written over; one moved away got the rest
// of the run's rows; one cut in the instant between the writer's look at
// it and its write got the rows after a gap of zeros, counted. Now the run
// ends at the next write (or at that write, whose rows are not counted and
// whose zeros are cut away), naming the file, and the file stays as that
// process left it (moved away, it holds the rows written before, and the
// line names where it is); a later write and the closing end the run with
// the same line, and nothing more is written: rows of a run (a new file, of
// every variable and of a subset, and a continued one) and of a slave.
TEST_F(ResultsFileTest, AFileChangedDuringTheRunIsNotWrittenAgain) {
  const std::string file = "\nThe results file '" + Path("m_.results") + "' ";
  const std::string kept = Path("kept.results");
  auto slaveRows = [this](std::initializer_list<double> times) {
    for (double t : times) {
      ThreeVariables(system_, t, nullptr, nullptr, nullptr, nullptr);
      TVKResOutputResultsSlave(system_, t);
    }
    TVKResFlushResultsSlave(system_);
  };
  auto rows = [this](std::initializer_list<double> times) {
    Rows(times);
    tvk::FlushResultsFile(system_);
  };
  const struct {
    const char *what;
    bool continuation;
    const char *saveFlags;
    bool slave;
  } writers[] = {
      {"a new file of every variable", false, nullptr, false},
      {"a new file of a subset", false, "1\n0\n1\n", false},
      {"a continued file", true, nullptr, false},
      {"a slave's file", false, "1\n0\n1\n", true},
  };
  enum class Change { Cut, Grown, Moved, CutAtTheWrite };
  for (const auto &w : writers) {
    for (const Change change : {Change::Cut, Change::Grown, Change::Moved, Change::CutAtTheWrite}) {
      SCOPED_TRACE(std::string(w.what) + (change == Change::Cut     ? ", cut by two rows"
                                          : change == Change::Grown ? ", written past its end"
                                          : change == Change::Moved
                                              ? ", moved away"
                                              : ", cut by two rows as the rows are written"));
      std::filesystem::remove(Path("m_.results"));
      std::filesystem::remove(kept);
      if (w.continuation) {
        Prepare(8, w.saveFlags);
        double t0 = 0;
        system_->readFileHook(system_, &t0, system_->states);
        Rows({0, 1, 2});
        system_->closeResultsHook(system_);
        ReleaseSystem();
      }
      Prepare(w.continuation ? 9 : 8, w.saveFlags);
      setfinaltime_(100.0);
      double t0 = 0;
      system_->readFileHook(system_, &t0, system_->states);
      tvk::CommitResultsFile(system_);
      const auto write = [&](std::initializer_list<double> times) {
        w.slave ? slaveRows(times) : rows(times);
      };
      write({3, 4, 5, 6});
      write({7, 8});
      const std::int64_t size = std::int64_t(File().size());
      // Rows of 4 doubles, or of 3 with a subset (after which the record of
      // all variables, 4 doubles, follows).
      const std::int64_t record = w.saveFlags ? 24 : 32;
      std::string line;
      std::string changedPath = Path("m_.results");
      if (change == Change::Moved) {
        ASSERT_EQ(::rename(Path("m_.results").c_str(), kept.c_str()), 0);
        changedPath = kept;
        line = file +
               "was moved away during the run: the run is stopped, and its records are in '" +
               std::filesystem::canonical(kept).string() + "'.\n";
      } else {
        const std::int64_t changedSize =
            change == Change::Grown ? size + 3 * record : size - 2 * record;
        if (change != Change::CutAtTheWrite) {
          ASSERT_EQ(::truncate(Path("m_.results").c_str(), off_t(changedSize)), 0);
        }
        line = file + "was written or cut by another process during the run (its size went from " +
               std::to_string(size) + " to " + std::to_string(changedSize) +
               " bytes): the run is stopped, and nothing more of it is written to the file.\n";
      }
      std::vector<unsigned char> changed = ReadBytes(changedPath);
      ClearCaptured();
      if (change == Change::CutAtTheWrite) {
        // Cut while the write of the rows is held, after the writer's look
        // at the file: the write left two rows of zeros before its rows,
        // which were counted.
        changed.resize(size_t(size - 2 * record));
        int code = -1;
        const bool held = RunHeldAtCalls(
            {SYS_pwrite64}, [&] { code = tvktest::ExitCodeOf([&] { write({9}); }); },
            [&] { ASSERT_EQ(::truncate(Path("m_.results").c_str(), off_t(changed.size())), 0); });
        if (!held) {
          ReleaseSystem();
          GTEST_SKIP() << "no call could be held here";
        }
        EXPECT_EQ(code, 1);
      } else {
        TVK_EXPECT_EXIT_CODE(write({9}), 1);
      }
      EXPECT_EQ(Err(), line);
      ClearCaptured();
      TVK_EXPECT_EXIT_CODE(write({10}), 1);
      TVK_EXPECT_EXIT_CODE(system_->closeResultsHook(system_), 1);
      EXPECT_EQ(Err(), line + line);
      EXPECT_EQ(ReadBytes(changedPath), changed);
      if (change == Change::Moved) {
        EXPECT_FALSE(std::filesystem::exists(Path("m_.results")));
      }
      ReleaseSystem();
    }
  }
}

// Where the file system cannot swap two names (renameat2 with
// RENAME_EXCHANGE refused, as on FUSE), the copy of a stored file of several
// names took the name by a rename after a look at the name: a file moved
// onto the name between the two was removed, and the run went on. The name
// is now given only where it is free (what bears it moved aside first, and
// anything but the file copied linked back): a file moved there while the
// name is taken, whether what bore it is being moved aside or the stored
// file is aside, is left under the name, the copy removed, the run ended
// naming the file; the other name keeps the stored bytes, and nothing is
// left beside. Nothing moved there, the copy takes the name.
TEST_F(ResultsFileTest, WithoutASwapOfNamesAFileMovedOntoTheNameIsLeftAsItIs) {
  const std::string name = Path("m_.results"), other = Path("kept.results");
  const std::string mine = "a file of one's own, moved onto the results file's name\n";
  const struct {
    const char *why;
    long heldAt;
    int changeAt;  // 0: nothing moved there
  } cases[] = {
      {"held as what bears the name is moved aside", SYS_rename, 1},
      {"held as the copy is given the name, the stored file aside", SYS_link, 2},
      {"nothing moved there", SYS_rename, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(name);
    std::filesystem::remove(other);
    const std::vector<unsigned char> stored = StoredFileOfTwoNames(10, other);
    if (testing::Test::HasFailure()) return;
    double start = -1;
    int code = -1;
    const bool held = RunHeldAtCalls(
        {c.heldAt},
        [&] {
          code =
              tvktest::ExitCodeOf([&] { system_->readFileHook(system_, &start, system_->states); });
        },
        [&] {
          WriteFile("mine.tmp", mine);
          ASSERT_EQ(::rename(Path("mine.tmp").c_str(), name.c_str()), 0);
        },
        0, {SYS_renameat2}, c.changeAt);
    if (!held) {
      if (&c == &cases[0]) GTEST_SKIP() << "no call could be held here";
      ADD_FAILURE() << "the call was never made";
      ReleaseSystem();
      continue;
    }
    EXPECT_TRUE(ReadBytes(other) == stored);
    std::vector<std::string> left;  // nothing is left beside the name
    for (const auto &e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().rfind("m_.results.", 0) == 0)
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    if (c.changeAt == 0) {
      EXPECT_NE(code, 1) << Err();
      EXPECT_EQ(start, 9.0);
      Rows({10.0});
      system_->closeResultsHook(system_);
      std::vector<unsigned char> continued = stored;
      const std::int32_t count = 11;
      std::memcpy(continued.data(), &count, sizeof count);
      Bytes row;
      row.f64(10.0).f64(10.0).f64(100.0).f64(1000.0);
      continued.insert(continued.end(), row.data.begin(), row.data.end());
      EXPECT_EQ(File(), continued);
      struct stat st;
      ASSERT_EQ(::stat(name.c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 1u);
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(Err(), "\nThe results file '" + name +
                           "' was replaced or removed while a copy of its own was made (what "
                           "bears its name now is left as it is),\ncannot perform continuation "
                           "run.\n");
      EXPECT_EQ(start, -1.0);
      const std::vector<unsigned char> bytes = ReadBytes(name);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), mine);
    }
    ReleaseSystem();
  }
}

// Old final values that cannot be read are refused, naming the file: the
// run does not start from the model's own initial state.
TEST_F(ResultsFileTest, OldFinalValuesWithoutAFileAreRefused) {
  Prepare(10, nullptr);
  ClearCaptured();
  double start = -1;
  TVK_EXPECT_EXIT_CODE(system_->readFileHook(system_, &start, system_->states), 1);
  EXPECT_EQ(Err(), "\nThe results file '" + Path("m_.results") +
                       "' cannot be read: No such file or directory,\ncannot use old final "
                       "values.\n");
  EXPECT_FALSE(std::filesystem::exists(Path("m_.results")));
}

// The new file of a run is made beside the previous one and replaces it only
// when it is committed: after a successful initialisation, or when it is
// closed. A discarded file leaves the previous one as it was.
TEST_F(ResultsFileTest, NewFileReplacesThePreviousOneOnlyWhenCommitted) {
  const std::string previous = "results of an earlier run";
  WriteFile("m_.results", previous);
  auto pending = [this] {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("m_.results.", 0) == 0) names.push_back(name);
    }
    return names;
  };
  Prepare(8, nullptr);
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0});
  tvk::FlushResultsFile(system_);
  EXPECT_EQ(File(), std::vector<unsigned char>(previous.begin(), previous.end()));
  const std::vector<std::string> names = pending();
  ASSERT_EQ(names.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat(Path(names[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  tvk::DiscardResultsFile(system_);
  EXPECT_EQ(File(), std::vector<unsigned char>(previous.begin(), previous.end()));
  EXPECT_TRUE(pending().empty());

  system_->readFileHook(system_, &t0, system_->states);
  tvk::CommitResultsFile(system_);
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(File(), Bytes().i32(0).i32(3).data);
  Rows({0.0, 1.0});
  system_->closeResultsHook(system_);
  Bytes expected;
  expected.i32(2).i32(3);
  for (double t : {0.0, 1.0}) expected.f64(t).f64(t).f64(10 * t).f64(100 * t);
  EXPECT_EQ(File(), expected.data);
}

// When the rows go to the host's writer (the runner), the host keeps the
// results file: the kernel makes none and leaves the previous one alone.
TEST_F(ResultsFileTest, RowsForTheHostLeaveTheFileToIt) {
  WriteFile("m_.results", "previous");
  Prepare(8, nullptr);
  static int rows = 0;
  system_->outputResultsHook = [](GlobalSystem *, double) { return ++rows; };
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0, 0.5});
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(system_->closeResultsHook(system_), -1);
  EXPECT_EQ(File(), (std::vector<unsigned char>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(ResultsFileTest, RowWithADiscontinuityIsNotOutput) {
  Prepare(8, nullptr);
  system_->residualFunction = [](GlobalSystem *, double, const double *, const double *, double *,
                                 int *flag) { *flag = 3; };
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.5});
  EXPECT_EQ(system_->lastPrintTime, 1e-30);
  EXPECT_EQ(isprint_(), 0);
  system_->closeResultsHook(system_);
  EXPECT_EQ(File(), Bytes().i32(0).i32(3).data);
}

TEST_F(ResultsFileTest, ProgressLinesFollowTheMonitorModeAndPhase) {
  Prepare(8, nullptr);
  system_->runParams->monitorMode = 0;
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  ClearCaptured();
  Rows({0.25});
  EXPECT_EQ(Out(), "Time = 0.25\n");
  ClearCaptured();
  SetConsistSVrun();  // implicit model: quiet during a consistent-start search
  Rows({0.5});
  EXPECT_EQ(Out(), "");
  ClearConsistSVrun();
  system_->runParams->monitorMode = 2;
  Rows({0.75});
  EXPECT_EQ(Out(), "");
}

TEST_F(ResultsFileTest, ResultsOffWritesNoFile) {
  Prepare(8, nullptr);
  system_->runParams->resultsOff = 1;
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0});
  EXPECT_FALSE(std::filesystem::exists(Path("m_.results")));
  EXPECT_EQ(system_->lastPrintTime, 1e-30);
}

TEST_F(ResultsFileTest, UnwritableResultsFileIsFatal) {
  Prepare(8, nullptr);
  ChangeResultFileName(system_, Path("no/such/dir/m_.results").c_str());
  double t0 = 0;
  TVK_EXPECT_EXIT_CODE(system_->readFileHook(system_, &t0, system_->states), 1);
  EXPECT_EQ(Err(), "Cannot open results file '" + Path("no/such/dir/m_.results") + "'\n");
}

TEST_F(ResultsFileTest, SizeGuardStopsStoringAndKeepsTheFileConsistent) {
  Prepare(8, "1\n0\n1\n");
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  Rows({0.0, 1.0});
  ResultsStream *r = system_->resultsStream;
  const int realPosition = r->position;
  r->position = (1 << 28) - 8;  // pretend the file is just below 2 GB
  Rows({2.0});
  EXPECT_NE(Err().find("The result file has reached the 2 Gigabytes limit\n"), std::string::npos);
  EXPECT_EQ(r->fd, -1);
  r->position = realPosition;
  Rows({3.0});  // dropped silently
  Bytes expected;
  expected.i32(2).i32(-2).i32(0).i32(2);
  for (double t : {0.0, 1.0}) expected.f64(t).f64(t).f64(100 * t);
  expected.f64(1.0).f64(1.0).f64(10.0).f64(100.0);
  EXPECT_EQ(File(), expected.data);
}

TEST_F(ResultsFileTest, SlaveRecordsAreWrittenAtEachFlush) {
  Prepare(8, "1\n0\n1\n");
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  for (double t : {0.0, 1.0}) {
    ThreeVariables(system_, t, nullptr, nullptr, nullptr, nullptr);
    TVKResOutputResultsSlave(system_, t);
  }
  TVKResFlushResultsSlave(system_);
  ThreeVariables(system_, 9.0, nullptr, nullptr, nullptr, nullptr);
  TVKResOutputResultsSlave(system_, 9.0);
  ResetPositionCount(system_);    // the master went back: the buffered record goes
  for (int i = 0; i < 40; ++i) {  // more than the first buffer holds
    const double t = 2.0 + i;
    ThreeVariables(system_, t, nullptr, nullptr, nullptr, nullptr);
    TVKResOutputResultsSlave(system_, t);
  }
  TVKResFlushResultsSlave(system_);
  system_->closeResultsHook(system_);
  Bytes expected;
  expected.i32(42).i32(-2).i32(0).i32(2);
  for (double t : {0.0, 1.0}) expected.f64(t).f64(t).f64(100 * t);
  for (int i = 0; i < 40; ++i) expected.f64(2.0 + i).f64(2.0 + i).f64(100 * (2.0 + i));
  expected.f64(41.0).f64(41.0).f64(410.0).f64(4100.0);
  EXPECT_EQ(File(), expected.data);
}

TEST_F(KernelTest, ExplicitModelRowsComeFromTheDerivativeFunction) {
  MakeSystem(2, 2, 2);
  ConstructFileNames(system_, Path("e_").c_str(), nullptr);
  system_->derivativeFunction = [](GlobalSystem *s, double *, double *y, double t, int *) {
    s->variables[0] = t;
    s->variables[1] = y[0] + y[1];
  };
  ValidateRuntype(12);
  double t0 = 0;
  system_->readFileHook(system_, &t0, system_->states);
  system_->states[0] = 1.0;
  system_->states[1] = 2.0;
  int flag = 1;
  ClearCaptured();
  TVKResOutput(system_, 0.5, system_->states, system_->derivatives, &flag);
  EXPECT_EQ(Out(), "");  // explicit model in the stabilizing phase: no progress line
  ClearStabilizingRun();
  TVKResOutput(system_, 1.0, system_->states, system_->derivatives, &flag);
  EXPECT_EQ(Out(), "Time = 1\n");
  system_->closeResultsHook(system_);
  Bytes expected;
  expected.i32(2).i32(2).f64(0.5).f64(0.5).f64(3.0).f64(1.0).f64(1.0).f64(3.0);
  EXPECT_EQ(ReadBytes(Path("e_.results")), expected.data);
}
}  // namespace
