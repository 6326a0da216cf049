// Both runners, end to end, in surroundings that fail them: a disk that
// fills up while the results are written (or under the performance log or
// the run log), files in the model folder that are not regular files or are
// symbolic links planted there, a previous results file the user may not
// write, a results file removed or replaced during the run, the stop signals
// INT, TERM and HUP at several moments of a run, and a slave program that
// stops answering. Every case checks the exit status, the messages, the
// results file left (its header counts exactly the records it holds) and
// that no temporary results file stays behind.
#include "tests/common/planted_link.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace runnertest;

namespace {

constexpr int kVariables = 4;
constexpr int kPipeCapacity = 4096;
constexpr int kSkipped = 77;  // fault_run: the fault cannot be set up here
constexpr char kCannotTellHeld[] =
    "/proc shows neither the system call (x86-64 numbers) nor the wait channel of the runner's "
    "threads here: whether the runner is held in its write cannot be told";

QStringList bothRunners() { return {runnerPath(), otherRunnerPath()}; }

QProcessEnvironment environmentWith(const QString &name = QString(),
                                    const QString &value = QString()) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TVK", TVK_SOURCE_DIR);
  env.remove("TVK_SIMULATIONLOGFILE");
  if (!name.isEmpty()) env.insert(name, value);
  return env;
}

// A program started with its standard output on a pipe of ours (which may be
// made small and filled beforehand, so that the program's writes block at a
// chosen moment) and its standard error in a file, or on the same pipe.
class Child {
 public:
  enum class Held { Yes, No, CannotTell };

  // `folder`, when not -1: a descriptor of the folder the program starts in.
  Child(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
        int prefill = -1, bool errorsOnThePipe = false, int folder = -1) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    out_ = ends[0];
    if (prefill >= 0) {
      if (::fcntl(ends[1], F_SETPIPE_SZ, kPipeCapacity) != kPipeCapacity) {
        ::close(ends[1]);
        return;
      }
      const QByteArray filler(prefill, '#');
      if (prefill > 0 && ::write(ends[1], filler.constData(), static_cast<size_t>(prefill)) !=
                             static_cast<ssize_t>(prefill)) {
        ::close(ends[1]);
        return;
      }
      skip_ = prefill;
    }
    const QString errName = errDir_.filePath("err");
    const int err = ::open(QFile::encodeName(errName).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    CommandLine line(program, arguments, env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorsOnThePipe ? ends[1] : err, 2);
    if (folder >= 0) posix_spawn_file_actions_addfchdir_np(&actions, folder);
    if (::posix_spawn(&pid_, line.program(), &actions, nullptr, line.argv(), line.envp()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    ::close(err);
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  bool started() const { return pid_ > 0 && out_ >= 0; }
  pid_t pid() const { return pid_; }

  // Waits until one of the program's threads is blocked writing to its
  // standard output (the pipe is full). Told by /proc: the system call a
  // thread is in (its number and first argument; write is 1 on x86-64) or
  // the kernel function it waits in; CannotTell where /proc shows neither.
  Held waitBlockedOnOutput(int seconds = 20) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    bool told = false;  // a thread's system call or wait channel was shown
    while (std::chrono::steady_clock::now() < deadline) {
      const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid_));
      for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray channel = readFile(tasks.filePath(task + "/wchan")).trimmed();
        if (channel.contains("pipe_write")) return Held::Yes;
        told = told || (!channel.isEmpty() && channel != "0");
#if defined(__x86_64__)
        const QByteArray call = readFile(tasks.filePath(task + "/syscall"));
        if (call.startsWith("1 0x1 ")) return Held::Yes;
        told = told || !call.isEmpty();
#endif
      }
      if (!told && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500))
        return Held::CannotTell;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Held::No;
  }

  // Waits for the program to end without reading its output; false when it
  // is still running after `timeout`.
  bool endsWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
      const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Reads the standard output until it holds `text`.
  bool readUntil(const QByteArray &text, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!out().contains(text)) {
      if (std::chrono::steady_clock::now() >= deadline || !readSome(100)) return false;
    }
    return true;
  }

  // Reads the standard output to its end and waits for the program; kills it
  // (and says so) when it takes longer than `seconds`.
  RunOutcome finish(int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended_ && std::chrono::steady_clock::now() < deadline) readSome(100);
    RunOutcome outcome;
    int status = status_;
    if (exited_) {
      outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    } else if (!ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      outcome.exitCode = -3;  // hung
    } else {
      pid_t done = 0;
      while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (done == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        outcome.exitCode = -3;
      } else {
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;  // -2: killed
      }
    }
    pid_ = -1;
    outcome.out = out();
    outcome.err = readFile(errDir_.filePath("err"));
    return outcome;
  }

  QByteArray out() const { return out_bytes_.mid(skip_); }

 private:
  bool readSome(int milliseconds) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return true;
    char buffer[65536];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n > 0) out_bytes_.append(buffer, n);
    if (n == 0) ended_ = true;
    return n > 0 || (n < 0 && errno == EINTR);
  }

  QTemporaryDir errDir_;
  pid_t pid_ = -1;
  int out_ = -1;
  int skip_ = 0;
  bool ended_ = false;
  bool exited_ = false;  // waited for by endsWithin
  int status_ = 0;
  QByteArray out_bytes_;
};

RunOutcome runToEnd(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &env = environmentWith()) {
  Child child(program, arguments, env);
  if (!child.started()) return RunOutcome();
  return child.finish();
}

// Runs a model on a copy of its folder on a full disk: fault_run mounts a
// tmpfs of 1 MiB with one page (4096 bytes) left free, copies the folder
// there, runs the runner on <mount>/<model> and copies what the folder then
// holds, with a listing ("entries"), to `after`.
RunOutcome runOnAFullDisk(const QString &runner, const QString &folder, const QString &model,
                          const QTemporaryDir &after) {
  QTemporaryDir mount;
  return runToEnd(FAULT_RUN, {"--tmpfs", mount.path(), "1024", "4096", folder, after.path(), "--",
                              runner, mount.path() + "/" + model});
}

// Names in a folder that look like a temporary results file
// (<results name>.XXXXXX).
QStringList temporaryResults(const QStringList &names, const QString &resultsName) {
  const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QRegularExpression::escape(resultsName) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
  return names.filter(pattern);
}

QByteArray simText(double final, int runType = 8) {
  return "0 " + QByteArray::number(final) + " 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 " +
         QByteArray::number(runType) + " 0 0 0 0 0\n";
}

// The fixture saving only variables 0 and 2 (value and rate constant).
void saveSubset(const ModelDirectory &dir) {
  QByteArray vl = readFile(dir.file("_.vl"));
  for (const char *name : {"DECAY_1.rate_of_change", "DECAY_1.scaled_time"})
    vl.replace(QByteArray(name) + "\" HIDDEN=\"0\" SAVE_VALUE=\"1\"",
               QByteArray(name) + "\" HIDDEN=\"0\" SAVE_VALUE=\"0\"");
  dir.write("_.vl", vl);
  dir.write("_.ssf",
            "1 DECAY instance 1 value [null]\n0 DECAY instance 1 rate of change [1/s]\n"
            "1 DECAY instance 1 rate constant [1/s]\n0 DECAY instance 1 scaled time [null]\n");
}

// The model library in the folder as a link to the built one (a tmpfs need
// not hold it).
void linkLibrary(const ModelDirectory &dir, const QString &library) {
  dir.remove("_.dll");
  ASSERT_TRUE(QFile::link(library, dir.file("_.dll")));
}

ModelDirectory tossvikModel() {
  return ModelDirectory(QStringLiteral("tossvik"),
                        QStringLiteral(TVK_SOURCE_DIR "/examples/tossvik"),
                        QStringLiteral("tossvik"), QStringLiteral(TVK_BIN_DIR "/tossvik_.dll"));
}

ModelDirectory slaveModel() {
  return ModelDirectory(
      QStringLiteral("slaverelay"), QStringLiteral(TVK_SOURCE_DIR "/tests/models/slaverelay"),
      QStringLiteral("slaverelay"), QStringLiteral(TVK_BIN_DIR "/slaverelay_.dll"));
}

}  // namespace

// The disk fills up while the results are written: at the last flush (which
// runs after the model has terminated), or at a flush during the run. The
// run fails with a message naming the file and the cause, and the file holds
// the records of the flushes that went through, cut back to them.
TEST(RunnerFaults, ResultsThatCannotBeWrittenInFullFailTheRun) {
  struct Case {
    const char *label;
    double finalTime;  // rows: 100 final time + 1
    bool subset;
  } cases[] = {
      // One page free: 100 records of 40 bytes fit, 150 do not.
      {"the last flush", 1.49, false},
      // 200 records do not fit either: the second flush fails mid-run.
      {"a flush during the run", 2.49, false},
      // Records of 24 bytes and a full record of 40: 100 fit, 170 do not.
      {"the last flush, a saved subset", 1.69, true},
  };
  for (const QString &runner : bothRunners()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      ModelDirectory dir;
      dir.write("_.sim", simText(c.finalTime));
      if (c.subset) saveSubset(dir);
      linkLibrary(dir, QStringLiteral(RUNNER_FIXTURE_LIBS "/decay_.dll"));
      QTemporaryDir after;
      const RunOutcome run = runOnAFullDisk(runner, dir.path(), "decay", after);
      if (run.exitCode == kSkipped) GTEST_SKIP() << run.err.constData();
      const QByteArray both = run.out + run.err;
      EXPECT_EQ(run.exitCode, 1) << both.constData();
      EXPECT_TRUE(
          both.contains("Cannot write to results file 'decay_.results': No space left on device\n"))
          << both.constData();
      EXPECT_FALSE(both.contains("terminated normally")) << both.constData();
      EXPECT_FALSE(both.contains("Simulation is not running")) << both.constData();
      EXPECT_TRUE(both.contains("did an abnormal exit!")) << both.constData();

      const QStringList names =
          QString::fromLatin1(readFile(after.filePath("entries"))).split('\n', Qt::SkipEmptyParts);
      EXPECT_TRUE(names.contains("decay_.results file")) << names.join(", ").toStdString();
      EXPECT_TRUE(temporaryResults(entriesOf(after.path()), "decay_.results").isEmpty())
          << names.join(", ").toStdString();
      const std::vector<int> saved =
          c.subset ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2, 3};
      const Layout layout{static_cast<int>(saved.size()), kVariables};
      const ResultsFile r = readResults(after.filePath("decay_.results"), kVariables);
      expectConsistent(r, layout);
      const int rows = static_cast<int>(std::lround(c.finalTime * 100)) + 1;
      EXPECT_GE(r.recordCount, 1);
      EXPECT_LT(r.recordCount, rows);
      // What the file holds fits in the page left free.
      EXPECT_LE(r.size, 4096);
      expectFixtureRecords(r, saved);
      if (c.subset && !r.records.empty()) {
        const double t = r.records.back()[0];
        EXPECT_NEAR(r.trailing[2], -2.0 * decay(1.0, 2.0, t), 1e-10);
      }
    }
  }
}

// Files in the model folder that are not regular files are never waited on:
// an optional one (the performance log, the locked-states file) is skipped
// with one line and the run goes on with the same results; a required one
// (the slave's index file, the results file a continuation appends to) is
// refused, and the file in its place is left alone.
TEST(RunnerFaults, FilesThatAreNotRegularFilesNeverBlockTheRun) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    {
      ModelDirectory reference = tossvikModel();
      const RunOutcome plain = runToEnd(runner, {reference.modelPath()});
      ASSERT_EQ(plain.exitCode, 0) << plain.out.constData();
      ModelDirectory dir = tossvikModel();
      ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("_.tvkperf")).constData(), 0600), 0);
      ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("_.lock")).constData(), 0600), 0);
      const RunOutcome run = runToEnd(runner, {dir.modelPath()});
      const QByteArray both = run.out + run.err;
      EXPECT_EQ(run.exitCode, 0) << both.constData();
      EXPECT_EQ(both.count("File 'tossvik_.tvkperf' is not a regular file: it is not written.\n"),
                1)
          << both.constData();
      EXPECT_EQ(both.count("File 'tossvik_.lock' is not a regular file: it is not read.\n"), 1)
          << both.constData();
      EXPECT_EQ(readFile(dir.file("_.results")), readFile(reference.file("_.results")));
      EXPECT_FALSE(readFile(dir.file("_.results")).isEmpty());
      EXPECT_TRUE(QFileInfo(dir.file("_.tvkperf")).isFile() == false);
      struct stat st;
      ASSERT_EQ(::lstat(QFile::encodeName(dir.file("_.tvkperf")).constData(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "tossvik_.results").isEmpty());
    }
    {
      ModelDirectory dir = slaveModel();
      dir.write("_.results", "previous results");
      const QString index = dir.path() + "/TVKfileind";
      ASSERT_EQ(::mkfifo(QFile::encodeName(index).constData(), 0600), 0);
      const RunOutcome run =
          runToEnd(runner, {dir.modelPath()}, environmentWith("SLAVE_RELAY_BIN", TVK_BIN_DIR));
      const QByteArray both = run.out + run.err;
      EXPECT_EQ(run.exitCode, 1) << both.constData();
      EXPECT_TRUE(both.contains("File 'TVKfileind' is not a regular file: it is not written.\n"))
          << both.constData();
      EXPECT_TRUE(both.contains("Cannot open file TVKFileint.\nFatal.\n")) << both.constData();
      struct stat st;
      ASSERT_EQ(::lstat(QFile::encodeName(index).constData(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      EXPECT_EQ(readFile(dir.file("_.results")), QByteArray("previous results"));
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "slaverelay_.results").isEmpty());
    }
    {
      // A continuation appends to the results file itself.
      ModelDirectory dir;
      dir.write("_.sim", simText(1.0, 8 + 1));
      ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("_.results")).constData(), 0600), 0);
      const RunOutcome run = runToEnd(runner, {dir.modelPath()});
      const QByteArray both = run.out + run.err;
      EXPECT_EQ(run.exitCode, 1) << both.constData();
      EXPECT_TRUE(
          both.contains("Cannot open results file 'decay_.results': it is not a regular file\n"))
          << both.constData();
      struct stat st;
      ASSERT_EQ(::lstat(QFile::encodeName(dir.file("_.results")).constData(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      // Nothing was written into the pipe.
      const int fd = ::open(QFile::encodeName(dir.file("_.results")).constData(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      char byte;
      EXPECT_LE(::read(fd, &byte, 1), 0);
      ::close(fd);
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "decay_.results").isEmpty());
    }
  }
}

// A previous results file that the user may not write (mode 0444 in a folder
// the user may write) is not replaced: the run is refused as a write of the
// file itself would be. A writable one is replaced as usual.
TEST(RunnerFaults, APreviousResultsFileTheUserMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to the user nobody needs root";
  const passwd *nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "there is no user nobody";
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    for (const bool writable : {false, true}) {
      SCOPED_TRACE(writable ? "mode 0644" : "mode 0444");
      ModelDirectory dir;
      const QByteArray previous = "previous results";
      dir.write("_.results", previous);
      for (const QString &name : entriesOf(dir.path()))
        ASSERT_EQ(::chown(QFile::encodeName(dir.path() + "/" + name).constData(), nobody->pw_uid,
                          nobody->pw_gid),
                  0);
      ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), nobody->pw_uid, nobody->pw_gid),
                0);
      ASSERT_EQ(
          ::chmod(QFile::encodeName(dir.file("_.results")).constData(), writable ? 0644 : 0444), 0);
      const RunOutcome run =
          runToEnd(FAULT_RUN, {"--user", "nobody", "--", runner, dir.modelPath()});
      if (run.exitCode == kSkipped || run.exitCode == 126 || run.exitCode == 127)
        GTEST_SKIP() << "the user nobody cannot run the runner here: " << run.err.constData();
      const QByteArray both = run.out + run.err;
      struct stat st;
      ASSERT_EQ(::stat(QFile::encodeName(dir.file("_.results")).constData(), &st), 0);
      if (writable) {
        EXPECT_EQ(run.exitCode, 0) << both.constData();
        const ResultsFile r = readResults(dir.file("_.results"), kVariables);
        EXPECT_EQ(r.recordCount, 101);
      } else {
        EXPECT_EQ(run.exitCode, 1) << both.constData();
        // Said where it happens, and again after the runner's verdict.
        const QByteArray cause = "Cannot open results file 'decay_.results': Permission denied\n";
        EXPECT_EQ(run.out.count(cause), 2) << both.constData();
        EXPECT_TRUE(
            run.out.endsWith("Check if current directory is correctly specified\n"
                             "Last error reported: " +
                             cause))
            << both.constData();
        EXPECT_EQ(readFile(dir.file("_.results")), previous);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
      }
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "decay_.results").isEmpty());
    }
  }
}

// INT, TERM and HUP stop a run as an interrupted run, whenever they come:
// held at a chosen moment (its standard output blocks on a full pipe there),
// the runner gets the signal, and then its output is read on. Before the
// first results row the previous results file stays as it was; during the
// run the rows computed so far are written; during the termination every
// row is. One line says when and by which signal; the status is 128 + the
// signal's number.
TEST(RunnerFaults, StopSignalsEndTheRunAsAnInterruptedRun) {
  struct Moment {
    const char *label;
    QByteArray heldAt;  // the output line the runner is held at
    int signal;
    // The run's rows in the results file (-1: the previous file, kept).
    double stoppedFrom;  // earliest stop time; the run may stop a row later
  } moments[] = {
      {"before the model is loaded", "Model:     decay\n", SIGINT, -1},
      {"during the initialisation", "Time = 0\n", SIGTERM, -1},
      {"in the middle of the run", "Time = 0.5\n", SIGINT, 0.5},
      {"in the middle of the run", "Time = 0.5\n", SIGHUP, 0.5},
      {"at the termination, before the last flush", "decay: terminating\n", SIGTERM, 1.0},
  };
  for (const QString &runner : bothRunners()) {
    ModelDirectory dir;
    const RunOutcome reference = runToEnd(runner, {dir.modelPath()});
    ASSERT_EQ(reference.exitCode, 0) << reference.out.constData();
    const QByteArray referenceResults = readFile(dir.file("_.results"));
    for (const Moment &m : moments) {
      SCOPED_TRACE(runner.toStdString() + ": " + m.label + ", signal " + std::to_string(m.signal));
      // The previous results file: that of the reference run less its
      // last record.
      QByteArray previous = referenceResults;
      previous.chop(8 * (kVariables + 1));
      const std::int32_t previousCount = 100;
      std::memcpy(previous.data(), &previousCount, 4);
      dir.write("_.results", previous);

      const qsizetype at = reference.out.indexOf(m.heldAt);
      ASSERT_GE(at, 0) << reference.out.constData();
      ASSERT_LE(at, kPipeCapacity);
      Child child(runner, {dir.modelPath()}, environmentWith(),
                  kPipeCapacity - static_cast<int>(at));
      ASSERT_TRUE(child.started());
      const Child::Held held = child.waitBlockedOnOutput();
      if (held == Child::Held::CannotTell) GTEST_SKIP() << kCannotTellHeld;
      ASSERT_EQ(held, Child::Held::Yes) << "the runner is not held";
      ASSERT_EQ(::kill(child.pid(), m.signal), 0);
      // Time for the stop to reach the model before the runner goes on
      // (should it not, the run stops a row or two later).
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const RunOutcome run = child.finish();
      const QByteArray both = run.out + run.err;
      EXPECT_EQ(run.exitCode, 128 + m.signal) << both.constData();
      EXPECT_FALSE(both.contains("terminated normally")) << both.constData();
      EXPECT_FALSE(both.contains("abnormal exit")) << both.constData();
      const QByteArray name = m.signal == SIGINT    ? "SIGINT"
                              : m.signal == SIGTERM ? "SIGTERM"
                                                    : "SIGHUP";
      const QByteArray by = name + " (signal " + QByteArray::number(m.signal) + ")";
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "decay_.results").isEmpty())
          << entriesOf(dir.path()).join(", ").toStdString();
      if (m.stoppedFrom < 0) {
        EXPECT_EQ(run.err.count("The run of model decay was stopped by " + by +
                                " before its first results row.\n"),
                  1)
            << both.constData();
        EXPECT_EQ(readFile(dir.file("_.results")), previous);
        continue;
      }
      const QRegularExpression line(
          QStringLiteral("The run of model decay was stopped at time ([0-9.e+-]+) by %1\\.\\n")
              .arg(QRegularExpression::escape(QString::fromLatin1(by))));
      const QRegularExpressionMatch match = line.match(QString::fromLatin1(run.err));
      ASSERT_TRUE(match.hasMatch()) << both.constData();
      const double stopped = match.captured(1).toDouble();
      EXPECT_GE(stopped, m.stoppedFrom - 1e-9);
      const ResultsFile r = readResults(dir.file("_.results"), kVariables);
      expectConsistent(r, Layout{kVariables, kVariables});
      ASSERT_FALSE(r.records.empty());
      EXPECT_NEAR(r.records.back()[0], stopped, 1e-9);
      EXPECT_EQ(r.recordCount, static_cast<int>(std::lround(stopped * 100)) + 1);
      // The rows of the interrupted run are those of the whole run.
      EXPECT_EQ(readFile(dir.file("_.results")).mid(8), referenceResults.mid(8, r.size - 8));
      expectFixtureRecords(r, {0, 1, 2, 3});
    }
  }
}

// A real model (the tossvik example) stopped in the middle of its run: its
// solver stops at the next print time, and the results file holds the rows
// of the whole run up to there.
TEST(RunnerFaults, AStopSignalStopsARealModelAtItsNextPrintTime) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory dir = tossvikModel();
    const RunOutcome reference = runToEnd(runner, {dir.modelPath()});
    ASSERT_EQ(reference.exitCode, 0) << reference.out.constData();
    const QByteArray referenceResults = readFile(dir.file("_.results"));
    const qsizetype at = reference.out.indexOf("Time = 1\n");
    ASSERT_GE(at, 0);
    ASSERT_LE(at, kPipeCapacity);
    Child child(runner, {dir.modelPath()}, environmentWith(), kPipeCapacity - static_cast<int>(at));
    ASSERT_TRUE(child.started());
    const Child::Held held = child.waitBlockedOnOutput();
    if (held == Child::Held::CannotTell) GTEST_SKIP() << kCannotTellHeld;
    ASSERT_EQ(held, Child::Held::Yes) << "the runner is not held";
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const RunOutcome run = child.finish();
    const QByteArray both = run.out + run.err;
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << both.constData();
    const QRegularExpression line(
        QStringLiteral("The run of model tossvik was stopped at time ([0-9.e+-]+) by SIGTERM "
                       "\\(signal 15\\)\\.\\n"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(run.err));
    ASSERT_TRUE(match.hasMatch()) << both.constData();
    const double stopped = match.captured(1).toDouble();
    EXPECT_GE(stopped, 1.0 - 1e-9);
    EXPECT_LT(stopped, 4.0);
    const QByteArray results = readFile(dir.file("_.results"));
    std::int32_t count = 0, field = 0;
    ASSERT_GE(results.size(), 8);
    std::memcpy(&count, results.constData(), 4);
    std::memcpy(&field, results.constData() + 4, 4);
    ASSERT_GT(field, 0);  // every variable saved
    const std::int64_t record = 8 * (static_cast<std::int64_t>(field) + 1);
    EXPECT_EQ(results.size(), 8 + count * record);
    double last = 0.0;
    std::memcpy(&last, results.constData() + 8 + (count - 1) * record, 8);
    EXPECT_NEAR(last, stopped, 1e-9);
    // The same rows as the whole run's, byte for byte, after the header.
    EXPECT_EQ(results.mid(8), referenceResults.mid(8, results.size() - 8));
    EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "tossvik_.results").isEmpty());
  }
}

// A slave that stays alive but stops answering: at the handshake, in the
// middle of the run, or after half an answer. The wait has no time limit,
// but a stop signal ends it: the slave is ended, the index file and the
// temporary results file are removed, and the status is 128 + the signal.
TEST(RunnerFaults, AStopSignalEndsTheWaitForASilentSlave) {
  struct Case {
    const char *mode;
    const char *after;
    int signal;
    bool runStarted;  // the new results file took the results file's name
  } cases[] = {
      {"handshake", "1", SIGTERM, false},
      {"exchange", "100", SIGINT, true},
      {"half", "100", SIGTERM, true},
  };
  for (const QString &runner : bothRunners()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": silent at " + c.mode);
      ModelDirectory dir = slaveModel();
      const QByteArray previous = "previous results";
      dir.write("_.results", previous);
      QProcessEnvironment env = environmentWith("SLAVE_RELAY_BIN", SILENT_SLAVE_DIR);
      env.insert("SILENT_SLAVE_MODE", c.mode);
      env.insert("SILENT_SLAVE_AFTER", c.after);
      Child child(runner, {dir.modelPath()}, env);
      ASSERT_TRUE(child.started());
      ASSERT_TRUE(child.readUntil("silent slave: silent now\n")) << child.out().constData();
      const QRegularExpression childLine(QStringLiteral("Child is (\\d+)"));
      const QRegularExpressionMatch match = childLine.match(QString::fromLatin1(child.out()));
      ASSERT_TRUE(match.hasMatch()) << child.out().constData();
      const pid_t slave = match.captured(1).toInt();
      // The runner waits: it neither ends nor gives up on its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ASSERT_EQ(::waitpid(child.pid(), nullptr, WNOHANG), 0);
      ASSERT_EQ(::kill(child.pid(), c.signal), 0);
      const RunOutcome run = child.finish(20);
      const QByteArray both = run.out + run.err;
      EXPECT_EQ(run.exitCode, 128 + c.signal) << both.constData();
      EXPECT_TRUE(
          both.contains("SLV00 instance 1 stopped waiting for its slave: the run was "
                        "interrupted\n"))
          << both.constData();
      EXPECT_TRUE(run.err.contains("The run of model slaverelay was stopped ")) << both.constData();
      EXPECT_FALSE(QFileInfo::exists(dir.path() + "/TVKfileind"));
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "slaverelay_.results").isEmpty())
          << entriesOf(dir.path()).join(", ").toStdString();
      // The slave was ended (and waited for).
      EXPECT_NE(::kill(slave, 0), 0);
      if (!c.runStarted) {
        EXPECT_EQ(readFile(dir.file("_.results")), previous);
      } else {
        std::int32_t count = 0, field = 0;
        ASSERT_TRUE(readResultsHeader(dir.file("_.results"), count, field));
        const ResultsFile r = readResults(dir.file("_.results"), 3);
        expectConsistent(r, Layout{field > 0 ? field : -field, 3});
        EXPECT_GE(count, 1);
      }
    }
  }
}

namespace {

// The command line of a run of the model in `dir`, of a batch when one is
// given, and the name of its results file.
QStringList runArguments(const ModelDirectory &dir, const char *batch) {
  return batch ? QStringList{dir.modelPath(), "-batch", batch} : QStringList{dir.modelPath()};
}

QString resultsName(const char *batch) {
  return batch ? QStringLiteral("decay_.results.") + batch : QStringLiteral("decay_.results");
}

// The side files of a batch run: copies of the plain ones.
void addBatch(const ModelDirectory &dir, const char *batch) {
  if (!batch) return;
  for (const char *suffix : {"_.param", "_.data", "_.vl"})
    dir.write(QString::fromLatin1(suffix) + '.' + batch, readFile(dir.file(suffix)));
}

// Every entry of a folder with its contents (a regular file's bytes; of
// anything else, what it is, and where a link points).
QMap<QString, QByteArray> snapshot(const QString &folder) {
  QMap<QString, QByteArray> entries;
  for (const QString &name : entriesOf(folder)) {
    const QFileInfo info(folder + '/' + name);
    entries[name] = info.isSymLink() ? "link to " + QFile::encodeName(info.symLinkTarget())
                    : info.isFile()  ? readFile(info.filePath())
                    : info.isDir()   ? QByteArray("folder")
                                     : QByteArray("other");
  }
  return entries;
}

// A run held at an output line: its standard output blocks on a full pipe
// there (found in the output of a whole run first).
std::unique_ptr<Child> heldRun(const QString &runner, const QStringList &arguments,
                               const QByteArray &at, bool errorsOnThePipe = false) {
  const RunOutcome reference = runToEnd(runner, arguments);
  EXPECT_EQ(reference.exitCode, 0) << reference.out.constData();
  const qsizetype offset = reference.out.indexOf(at);
  EXPECT_GE(offset, 0) << reference.out.constData();
  EXPECT_LE(offset, kPipeCapacity);
  if (offset < 0 || offset > kPipeCapacity) return nullptr;
  return std::make_unique<Child>(runner, arguments, environmentWith(),
                                 kPipeCapacity - static_cast<int>(offset), errorsOnThePipe);
}

// The folder and every entry in it (links themselves, not what they point
// at) given to the user.
void giveFolderTo(const QString &folder, const passwd *user) {
  for (const QString &name : entriesOf(folder))
    ASSERT_EQ(
        ::lchown(QFile::encodeName(folder + "/" + name).constData(), user->pw_uid, user->pw_gid),
        0);
  ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user->pw_uid, user->pw_gid), 0);
}

// The user nobody, when this process may act as another user; null (with
// the reason) otherwise.
const passwd *otherUser(std::string &why) {
  if (::geteuid() != 0) {
    why = "acting as another user needs root";
    return nullptr;
  }
  const passwd *nobody = ::getpwnam("nobody");
  if (!nobody) why = "there is no user nobody";
  return nobody;
}

// The tossvik example's side files for a batch run (number 3) beside its
// own, and a shorter run: 51 rows.
void prepareTossvik(const ModelDirectory &dir) {
  dir.write("_.sim", "0 0.5 0.01 0.01 1e-06 1e-05 4 0\n0 1 0 0 8 0 0 0 0 0\n");
  for (const char *suffix : {"_.param", "_.data", "_.vl"})
    dir.write(QLatin1String(suffix) + QStringLiteral(".3"), readFile(dir.file(suffix)));
}

// What a folder may hold at the name of the lock folders of earlier
// runners (<model>_.runlock, or .runlock.<batch>), and that lock taken away
// while a run holds it: none of it is the lock, and none of it changes it.
enum class AtTheLockName { Nothing, AFile, ALinkToAFolder, ANamedPipe, RemovedDuringTheRun };

// Makes `what` at `name` in the folder (a link's folder, in `elsewhere`).
void plant(const QString &folder, const QString &name, AtTheLockName what,
           const QString &elsewhere) {
  const QByteArray path = QFile::encodeName(folder + '/' + name);
  switch (what) {
    case AtTheLockName::AFile:
      ASSERT_TRUE(QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly));
      break;
    case AtTheLockName::ALinkToAFolder:
      ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), path.constData()), 0);
      break;
    case AtTheLockName::ANamedPipe:
      ASSERT_EQ(::mkfifo(path.constData(), 0644), 0);
      break;
    case AtTheLockName::RemovedDuringTheRun:
      // An earlier runner's lock folder, removed (rm -rf) once the run is under way.
      ASSERT_TRUE(QDir(folder).mkdir(name));
      break;
    case AtTheLockName::Nothing:
      break;
  }
}

// The line that refuses a second run of the model (and batch) while the
// process `holder` runs it.
QByteArray refusalLine(const char *batch, pid_t holder) {
  const QByteArray which =
      batch ? ", batch " + QByteArray(batch) + "," : QByteArray(" (without a batch number)");
  return "Another run of model decay" + which + " is under way in this folder (process " +
         QByteArray::number(holder) + "): this run is refused.\n";
}

}  // namespace

// Two runs in one model folder at once. Of one model and batch, the second
// is refused at its start with one line naming the process of the first and
// status 1, before it writes anything (the folder is as it was), and the
// first ends whole; whatever the folder holds at the name of an earlier
// runner's lock folder, also when that is removed while the first run holds
// it; and every one of many runs started at once is refused so, each
// naming the first's process. Of two batches (or a batch and the plain
// run), both run. A run right after one that was killed (SIGKILL, which
// nothing can catch) runs: the lock goes with the process.
TEST(RunnerFaults, OneRunPerModelAndBatchInAFolder) {
  struct Case {
    const char *label;
    const char *first;  // batch numbers; null: none
    const char *second;
    bool killFirst;
    bool refused;  // false: the second run goes ahead
    AtTheLockName planted = AtTheLockName::Nothing;
    int secondRuns = 1;  // second runs started at once
  } cases[] = {
      {"one model, no batch", nullptr, nullptr, false, true},
      {"one model and batch", "3", "3", false, true},
      {"batches 1 and 2", "1", "2", false, false},
      {"the plain run and batch 2", nullptr, "2", false, false},
      {"a batch after its killed run", "3", "3", true, false},
      {"a file at the lock's name", nullptr, nullptr, false, true, AtTheLockName::AFile},
      {"a link to a folder at the lock's name", "3", "3", false, true,
       AtTheLockName::ALinkToAFolder},
      {"a named pipe at the lock's name", "3", "3", false, true, AtTheLockName::ANamedPipe},
      {"the lock folder removed during the run", nullptr, nullptr, false, true,
       AtTheLockName::RemovedDuringTheRun},
      {"24 runs of one model and batch at once", "3", "3", false, true, AtTheLockName::Nothing, 24},
  };
  for (const QString &runner : bothRunners()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      ModelDirectory dir;
      addBatch(dir, c.first);
      addBatch(dir, c.second);
      QTemporaryDir elsewhere;
      const QString lockName =
          QStringLiteral("decay_.runlock") + (c.first ? QLatin1Char('.') + c.first : QString());
      plant(dir.path(), lockName, c.planted, elsewhere.path());
      std::unique_ptr<Child> first = heldRun(runner, runArguments(dir, c.first), "Time = 0.5\n");
      ASSERT_TRUE(first && first->started());
      const Child::Held held = first->waitBlockedOnOutput();
      if (held == Child::Held::CannotTell) GTEST_SKIP() << kCannotTellHeld;
      ASSERT_EQ(held, Child::Held::Yes) << "the first run is not held";
      if (c.killFirst) {
        ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
        EXPECT_EQ(first->finish().exitCode, -2);
      }
      if (c.planted == AtTheLockName::RemovedDuringTheRun) {
        ASSERT_TRUE(QDir(dir.path() + '/' + lockName).removeRecursively());
      }
      const QMap<QString, QByteArray> before = snapshot(dir.path());
      std::vector<std::unique_ptr<Child>> seconds;
      for (int k = 0; k < c.secondRuns; ++k)
        seconds.push_back(
            std::make_unique<Child>(runner, runArguments(dir, c.second), environmentWith()));
      std::vector<RunOutcome> outcomes;
      for (const std::unique_ptr<Child> &child : seconds) outcomes.push_back(child->finish());
      const RunOutcome &second = outcomes.front();
      const QByteArray both = second.out + second.err;
      if (c.refused) {
        for (const RunOutcome &refused : outcomes) {
          const QByteArray lines = refused.out + refused.err;
          EXPECT_EQ(refused.exitCode, 1) << lines.constData();
          EXPECT_TRUE(refused.out.endsWith(refusalLine(c.second, first->pid())))
              << lines.constData();
          EXPECT_EQ(refused.err, QByteArray()) << lines.constData();
        }
        EXPECT_TRUE(snapshot(dir.path()) == before)
            << "before: " << QStringList(before.keys()).join(", ").toStdString()
            << "; after: " << entriesOf(dir.path()).join(", ").toStdString();
      } else {
        EXPECT_EQ(second.exitCode, 0) << both.constData();
        const ResultsFile r = readResults(dir.path() + '/' + resultsName(c.second), kVariables);
        expectConsistent(r, Layout{kVariables, kVariables});
        EXPECT_EQ(r.recordCount, 101);
        expectFixtureRecords(r, {0, 1, 2, 3});
      }
      if (c.killFirst) continue;
      // The first run, read on, ends whole.
      const RunOutcome run = first->finish();
      EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
      const ResultsFile r = readResults(dir.path() + '/' + resultsName(c.first), kVariables);
      expectConsistent(r, Layout{kVariables, kVariables});
      EXPECT_EQ(r.recordCount, 101);
      expectFixtureRecords(r, {0, 1, 2, 3});
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), resultsName(c.first)).isEmpty())
          << entriesOf(dir.path()).join(", ").toStdString();
      // What was at the lock's name is as it was.
      if (c.planted != AtTheLockName::Nothing && c.planted != AtTheLockName::RemovedDuringTheRun) {
        EXPECT_TRUE(before.value(lockName) == snapshot(dir.path()).value(lockName));
      }
    }
  }
}

namespace {

// Runs a program found on PATH with the arguments (no shell: the names are
// the arguments as they stand); its exit status, -1 when it cannot be run.
int command(const QString &program, const QStringList &arguments) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return -1;
  return runToEnd(path, arguments).exitCode;
}

}  // namespace

// The lock leaves nothing in the model's folder: after runs of 20 batch
// numbers and a run that fails once it holds the lock (its parameter file
// cannot be read) and so writes nothing, the folder holds what it held and
// the results files, and a user's habits work on it: cp decay_.* <dir>/,
// rm -f decay_.* and rmdir of the folder so emptied.
TEST(RunnerFaults, TheLockLeavesNothingInTheFolder) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory dir;
    dir.write("_.sim", simText(0.05));
    QStringList expected = entriesOf(dir.path());
    for (int batch = 1; batch <= 20; ++batch) {
      const QByteArray number = QByteArray::number(batch);
      addBatch(dir, number.constData());
      const RunOutcome run = runToEnd(runner, runArguments(dir, number.constData()));
      EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
      EXPECT_FALSE(run.out.contains("not guarded")) << run.out.constData();
      for (const char *suffix : {"_.param.", "_.data.", "_.vl.", "_.results."})
        expected.append(QStringLiteral("decay") + suffix + QString::fromLatin1(number));
    }
    expected.sort();
    EXPECT_EQ(entriesOf(dir.path()).join(", ").toStdString(), expected.join(", ").toStdString());
    addBatch(dir, "21");
    dir.write("_.param.21", "not a parameter file\n");
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    const RunOutcome failed = runToEnd(runner, runArguments(dir, "21"));
    EXPECT_EQ(failed.exitCode, 1) << failed.out.constData() << failed.err.constData();
    EXPECT_TRUE(failed.out.contains("Failed to read simulation data\n")) << failed.out.constData();
    EXPECT_TRUE(snapshot(dir.path()) == before) << entriesOf(dir.path()).join(", ").toStdString();

    QStringList files;
    for (const QString &name : entriesOf(dir.path()))
      if (name.startsWith(QStringLiteral("decay_."))) files.append(dir.path() + '/' + name);
    EXPECT_EQ(files.size(), entriesOf(dir.path()).size());
    QTemporaryDir other;
    EXPECT_EQ(command(QStringLiteral("cp"), files + QStringList{other.path() + '/'}), 0);
    EXPECT_EQ(entriesOf(other.path()).join(", ").toStdString(),
              entriesOf(dir.path()).join(", ").toStdString());
    EXPECT_EQ(command(QStringLiteral("rm"), QStringList{QStringLiteral("-f")} + files), 0);
    EXPECT_EQ(command(QStringLiteral("rmdir"), {dir.path()}), 0);
  }
}

// A run in a folder its user may not write, over a results file they may
// write (run as another user), is guarded as well as any other: a second
// run is refused, naming the first's process. Where no local socket can be
// made (a filter of system calls refuses them), a run goes ahead and says
// in one line that it is not guarded.
TEST(RunnerFaults, ARunWhoseFolderCannotHoldALockIsGuardedOrSaysSo) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    {
      ModelDirectory dir;
      addBatch(dir, "4");
      const RunOutcome batch =
          runToEnd(FAULT_RUN, {"--no-local-sockets", "--", runner, dir.modelPath(), "-batch", "4"});
      if (batch.exitCode == kSkipped) {
        std::printf("[  SKIPPED ] no filter of system calls can be set here\n");
      } else {
        EXPECT_EQ(batch.exitCode, 0) << batch.out.constData() << batch.err.constData();
        EXPECT_EQ(batch.out.count("not guarded"), 1) << batch.out.constData();
        EXPECT_TRUE(batch.out.contains(
            "This run of model decay, batch 4, is not guarded against another run of it in this "
            "folder: its lock cannot be taken (Operation not permitted).\n"))
            << batch.out.constData();
        const ResultsFile r = readResults(dir.file("_.results.4"), kVariables);
        expectConsistent(r, Layout{kVariables, kVariables});
        EXPECT_EQ(r.recordCount, 101);
      }
    }
    std::string why;
    if (!otherUser(why)) {
      std::printf("[  SKIPPED ] a folder the user may not write: %s\n", why.c_str());
      continue;
    }
    ModelDirectory dir;
    dir.write("_.sim", simText(100.0));
    dir.write("_.results", "previous results");
    for (const QString &name : entriesOf(dir.path()))
      EXPECT_EQ(::chmod(QFile::encodeName(dir.path() + "/" + name).constData(), 0644), 0);
    EXPECT_EQ(::chmod(QFile::encodeName(dir.file("_.results")).constData(), 0666), 0);
    EXPECT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QStringList asAnotherUser{"--as", "64272", "64270", "--", runner, dir.modelPath()};
    // The first run writes until its output, unread, fills the pipe.
    Child first(FAULT_RUN, asAnotherUser, environmentWith());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.readUntil("Time = 0.5\n")) << first.out().constData();
    const RunOutcome second = runToEnd(FAULT_RUN, asAnotherUser);
    EXPECT_EQ(second.exitCode, 1) << second.out.right(600).constData();
    const QRegularExpressionMatch refusal =
        QRegularExpression(QStringLiteral("Another run of model decay \\(without a batch "
                                          "number\\) is under way in this folder \\(process "
                                          "([0-9]+)\\): this run is refused.\n$"))
            .match(QString::fromLocal8Bit(second.out));
    ASSERT_TRUE(refusal.hasMatch()) << second.out.right(600).constData();
    // The process named is the first run's runner: stopped, it ends as a stopped run.
    ASSERT_EQ(::kill(refusal.captured(1).toInt(), SIGTERM), 0);
    EXPECT_EQ(first.finish().exitCode, 128 + SIGTERM);
  }
}

// A symbolic link in place of the performance log (a batch run's too), to a
// file elsewhere or dangling; and the worst form, a link to a file of root's
// (mode 0600) planted by the user whose folder it is, while root runs the
// model. The log is refused with one line, nothing is written where the link
// points nor made there, and the run ends as without the log: exit 0, the
// same results.
TEST(RunnerFaults, ALinkInPlaceOfThePerformanceLogIsNotFollowed) {
  using tvktest::PlantedLink;
  std::string why;
  const passwd *nobody = otherUser(why);
  struct Case {
    const char *label;
    PlantedLink::Kind kind;
    bool plantedByAnotherUser;
  } cases[] = {
      {"a link to a file", PlantedLink::kToAFile, false},
      {"a dangling link", PlantedLink::kDangling, false},
      {"a link to a file of root's, planted by the folder's owner", PlantedLink::kToAFile, true},
  };
  for (const QString &runner : bothRunners()) {
    for (const QString &batch : {QString(), QStringLiteral("3")}) {
      const QString suffix = batch.isEmpty() ? QString() : QLatin1Char('.') + batch;
      const QStringList batchArguments =
          batch.isEmpty() ? QStringList() : QStringList{QStringLiteral("-batch"), batch};
      ModelDirectory reference = tossvikModel();
      prepareTossvik(reference);
      const RunOutcome plain =
          runToEnd(runner, QStringList{reference.modelPath()} + batchArguments);
      ASSERT_EQ(plain.exitCode, 0) << plain.out.constData();
      const QByteArray referenceResults = readFile(reference.file("_.results" + suffix));
      ASSERT_FALSE(referenceResults.isEmpty());
      for (const Case &c : cases) {
        SCOPED_TRACE(runner.toStdString() + (batch.isEmpty() ? "" : ", batch 3") + ": " + c.label);
        if (c.plantedByAnotherUser && !nobody) {
          std::printf("[  SKIPPED ] %s: %s\n", c.label, why.c_str());
          continue;
        }
        ModelDirectory dir = tossvikModel();
        prepareTossvik(dir);
        PlantedLink link(QFile::encodeName(dir.file("_.tvkperf" + suffix)).toStdString(), c.kind);
        ASSERT_TRUE(link.made());
        if (c.plantedByAnotherUser) {
          ASSERT_EQ(::chmod(link.target().c_str(), 0600), 0);
          giveFolderTo(dir.path(), nobody);
        }
        const RunOutcome run = runToEnd(runner, QStringList{dir.modelPath()} + batchArguments);
        const QByteArray both = run.out + run.err;
        EXPECT_EQ(run.exitCode, 0) << both.constData();
        EXPECT_EQ(both.count("File 'tossvik_.tvkperf" + suffix.toLatin1() +
                             "' is not a regular file: it is not written.\n"),
                  1)
            << both.constData();
        EXPECT_TRUE(both.contains("terminated normally")) << both.constData();
        EXPECT_TRUE(link.Untouched());
        const ResultsFile r = readResults(dir.file("_.results" + suffix), 48);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.recordCount, 51);
        EXPECT_EQ(readFile(dir.file("_.results" + suffix)), referenceResults);
        EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "tossvik_.results" + suffix).isEmpty());
      }
    }
  }
}

// A run that cannot stop: its standard output is a pipe nobody reads (the
// runner is held in a write to it) when a stop signal comes. The process
// ends 5 s after the signal, or at once at a second one, with 128 + the
// number of the signal that ended it and one line on standard error (when
// that is not the same stuck pipe); the results file keeps the records its
// header counts (held in the initialisation, before the first results row:
// the previous results file as it was) and no temporary file is left.
TEST(RunnerFaults, AStopSignalEndsARunThatDoesNotStop) {
  struct Case {
    const char *label;
    QByteArray heldAt;
    int signal;
    int second;  // 0: none
    bool errorsOnThePipe;
    bool runStarted;  // the new results file took the results file's name
  } cases[] = {
      {"at the last row", "Time = 1\n", SIGTERM, 0, false, true},
      {"at the last row, a second signal", "Time = 1\n", SIGTERM, SIGTERM, false, true},
      {"in the initialisation, a second signal", "Time = 0\n", SIGINT, SIGHUP, false, false},
      {"standard error on the same pipe, a second signal", "Time = 1\n", SIGHUP, SIGINT, true,
       true},
  };
  const QByteArray previous = "previous results";
  for (const QString &runner : bothRunners()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      ModelDirectory dir;
      const RunOutcome reference = runToEnd(runner, {dir.modelPath()});
      ASSERT_EQ(reference.exitCode, 0) << reference.out.constData();
      const qsizetype at = reference.out.indexOf(c.heldAt);
      ASSERT_GE(at, 0) << reference.out.constData();
      ASSERT_LE(at, kPipeCapacity);
      dir.write("_.results", previous);
      Child child(runner, {dir.modelPath()}, environmentWith(),
                  kPipeCapacity - static_cast<int>(at), c.errorsOnThePipe);
      ASSERT_TRUE(child.started());
      const Child::Held held = child.waitBlockedOnOutput();
      if (held == Child::Held::CannotTell) GTEST_SKIP() << kCannotTellHeld;
      ASSERT_EQ(held, Child::Held::Yes) << "the runner is not held";
      ASSERT_EQ(::kill(child.pid(), c.signal), 0);
      if (c.second != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(::kill(child.pid(), c.second), 0);
      }
      const auto signalled = std::chrono::steady_clock::now();
      ASSERT_TRUE(child.endsWithin(std::chrono::seconds(c.second != 0 ? 3 : 15)))
          << "the runner is still running";
      const auto took = std::chrono::steady_clock::now() - signalled;
      // Without a second signal the run had its 5 s to stop.
      if (c.second == 0) {
        EXPECT_GE(took, std::chrono::milliseconds(4500));
      }
      const RunOutcome run = child.finish();
      const int ender = c.second != 0 ? c.second : c.signal;
      EXPECT_EQ(run.exitCode, 128 + ender) << run.err.constData();
      const QByteArray by = QByteArray(ender == SIGINT    ? "SIGINT"
                                       : ender == SIGTERM ? "SIGTERM"
                                                          : "SIGHUP") +
                            " (signal " + QByteArray::number(ender) + ")";
      if (!c.errorsOnThePipe) {
        EXPECT_EQ(
            run.err,
            c.second != 0
                ? "The run of model decay was ended at once by a second stop signal, " + by + ".\n"
                : "The run of model decay was ended at once: it had not stopped 5 s after " + by +
                      ".\n");
      }
      EXPECT_FALSE(run.out.contains("terminated normally")) << run.out.constData();
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "decay_.results").isEmpty())
          << entriesOf(dir.path()).join(", ").toStdString();
      if (!c.runStarted) {
        EXPECT_EQ(readFile(dir.file("_.results")), previous);
        continue;
      }
      // The first 100 rows were flushed; the last one, held, never was.
      const ResultsFile r = readResults(dir.file("_.results"), kVariables);
      expectConsistent(r, Layout{kVariables, kVariables});
      EXPECT_EQ(r.recordCount, 100);
      expectFixtureRecords(r, {0, 1, 2, 3});
    }
  }
}

// Too few file descriptors for a run (ulimit -n, with only the standard
// streams open) are said in one line, with status 1, before anything starts
// that would trap or abort for want of one; nothing is written. The limit
// the line names is enough: one below it is refused, at it the run goes
// ahead, and a soft limit below it under a hard limit at it is raised.
TEST(RunnerFaults, TooFewFileDescriptors) {
  const QRegularExpression line(QStringLiteral(
      "^Too few file descriptors: the run needs (\\d+) \\((\\d+) besides the 3 open at its "
      "start\\), the limit \\(ulimit -n\\) allows (\\d+)\\.\\n$"));
  const QByteArray previous = "previous results";
  // Not 4 with the sanitizers: their checks of memory need a pipe of their
  // own before main starts, which 4 descriptors do not leave.
#if defined(__SANITIZE_ADDRESS__)
  const int lowest = 5;
  std::fprintf(stderr, "ulimit -n 4 is not tried in a build with the sanitizers\n");
#else
  const int lowest = 4;
#endif
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory dir = tossvikModel();
    auto runWith = [&](int soft, int hard) {
      dir.write("_.results", previous);
      return runToEnd(FAULT_RUN, {"--nofile", QString::number(soft), QString::number(hard), "--",
                                  runner, dir.modelPath()});
    };
    // The limit the refusal names.
    auto expectRefused = [&](const RunOutcome &run, int limit) {
      EXPECT_EQ(run.exitCode, 1) << run.out.constData() << run.err.constData();
      const QRegularExpressionMatch match = line.match(QString::fromLatin1(run.out));
      EXPECT_TRUE(match.hasMatch()) << run.out.constData() << run.err.constData();
      EXPECT_EQ(match.captured(3).toInt(), limit);
      EXPECT_EQ(match.captured(1).toInt(), match.captured(2).toInt() + 3);
      EXPECT_EQ(readFile(dir.file("_.results")), previous);
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "tossvik_.results").isEmpty());
      return match.captured(1).toInt();
    };
    int needed = 0;
    for (int limit = lowest; limit <= 8; ++limit) {
      SCOPED_TRACE("ulimit -n " + std::to_string(limit));
      const RunOutcome run = runWith(limit, limit);
      if (run.exitCode == kSkipped) GTEST_SKIP() << run.err.constData();
      needed = expectRefused(run, limit);
    }
    ASSERT_GT(needed, 8);
    SCOPED_TRACE("the limit the line names: " + std::to_string(needed));
    EXPECT_EQ(expectRefused(runWith(needed - 1, needed - 1), needed - 1), needed);
    for (const int soft : {needed, lowest}) {
      SCOPED_TRACE("soft limit " + std::to_string(soft));
      const RunOutcome run = runWith(soft, needed);
      EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
      const ResultsFile r = readResults(dir.file("_.results"), 48);
      EXPECT_TRUE(r.ok);
      EXPECT_EQ(r.recordCount, 401);
    }
  }
}

// A limit of tasks (ulimit -u) that leaves OXTALRunner64 too few threads for
// the JSON stream (its ZeroMQ end starts threads of its own with the
// connection, and ends the process with an abort when it cannot): the stream
// is not set up, which one line says, and the run goes on without it, with
// its results. Lower limits refuse the run with a line of their own, higher
// ones stream; no limit ends the process with an abort. The runner runs as a
// user id no other process has, so that the limit counts its own threads.
TEST(RunnerFaults, AStreamWhoseThreadsCannotStartIsSaid) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as a user id of its own needs root";
  const uid_t lone = 3000000000u + static_cast<uid_t>(::getpid() % 1000000);
  ModelDirectory dir;
  for (const QString &name : entriesOf(dir.path()))
    ASSERT_EQ(::chown(QFile::encodeName(dir.path() + "/" + name).constData(), lone, lone), 0);
  ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), lone, lone), 0);
  QProcessEnvironment env = environmentWith("TVK_USE_ZMQ_STREAM", "1");
  env.insert("TVK_ZMQ_ENDPOINT", "ipc://" + dir.path() + "/stream");
  // The leak check at the end of a sanitizer build needs a thread of its own.
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  const QByteArray said = "Results stream: cannot start the threads of the connection to ipc://" +
                          QFile::encodeName(dir.path()) +
                          "/stream: Resource temporarily unavailable\n";
  int withoutStream = 0;
  for (int tasks = 1; tasks <= 5; ++tasks) {
    SCOPED_TRACE("ulimit -u " + std::to_string(tasks));
    dir.remove("_.results");
    const RunOutcome run = runToEnd(FAULT_RUN,
                                    {"--tasks", QString::number(lone), QString::number(tasks), "--",
                                     otherRunnerPath(), dir.modelPath()},
                                    env);
    if (run.exitCode == kSkipped || run.exitCode == 126 || run.exitCode == 127)
      GTEST_SKIP() << "a user id of its own cannot run the runner here: " << run.err.constData();
    const QByteArray both = run.out + run.err;
    if (run.exitCode == 1) {
      EXPECT_TRUE(both.contains("cannot be created")) << both.constData();
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << both.constData();
    EXPECT_LE(both.count(said), 1) << both.constData();
    withoutStream += both.count(said) == 1 ? 1 : 0;
    const ResultsFile r = readResults(dir.file("_.results"), kVariables);
    expectConsistent(r, Layout{kVariables, kVariables});
    EXPECT_EQ(r.recordCount, 101);
  }
  EXPECT_GE(withoutStream, 1);
}

// A continuation run appends to its results file: a symbolic link in its
// place, to the results file of a run elsewhere, is refused with one line,
// nothing is written where it points, and the run fails (exit 1). So in a
// folder of the running user, with root running the model in the folder of
// another user who planted the link, and with that user running it (who may
// write the file the link points at). A dangling link is no stored file: the
// run starts afresh, and its new file replaces the link.
TEST(RunnerFaults, AContinuationDoesNotAppendThroughALink) {
  using tvktest::PlantedLink;
  std::string why;
  const passwd *nobody = otherUser(why);
  enum class Who { kOwner, kRootInAnotherUsersFolder, kTheOtherUser };
  for (const QString &runner : bothRunners()) {
    ModelDirectory earlier;
    const RunOutcome first = runToEnd(runner, {earlier.modelPath()});
    ASSERT_EQ(first.exitCode, 0) << first.out.constData();
    const QByteArray stored = readFile(earlier.file("_.results"));
    ASSERT_EQ(readResults(earlier.file("_.results"), kVariables).recordCount, 101);
    for (const Who who : {Who::kOwner, Who::kRootInAnotherUsersFolder, Who::kTheOtherUser}) {
      const char *label = who == Who::kOwner ? "the folder's owner runs it"
                          : who == Who::kRootInAnotherUsersFolder
                              ? "root runs it in another user's folder"
                              : "the other user runs it";
      SCOPED_TRACE(runner.toStdString() + ": " + label);
      if (who != Who::kOwner && !nobody) {
        std::printf("[  SKIPPED ] %s: %s\n", label, why.c_str());
        continue;
      }
      ModelDirectory dir;
      // On from the stored end, 1, to 2.
      dir.write("_.sim", simText(2.0, 8 + 1));
      PlantedLink link(QFile::encodeName(dir.file("_.results")).toStdString(),
                       PlantedLink::kToAFile, stored.toStdString());
      ASSERT_TRUE(link.made());
      if (who != Who::kOwner) giveFolderTo(dir.path(), nobody);
      if (who == Who::kTheOtherUser) {
        for (const std::string &path : {link.folder(), link.target()})
          ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
      const RunOutcome run =
          who == Who::kTheOtherUser
              ? runToEnd(FAULT_RUN, {"--user", "nobody", "--", runner, dir.modelPath()})
              : runToEnd(runner, {dir.modelPath()});
      if (who == Who::kTheOtherUser &&
          (run.exitCode == kSkipped || run.exitCode == 126 || run.exitCode == 127)) {
        std::printf("[  SKIPPED ] the user nobody cannot run the runner here: %s\n",
                    run.err.constData());
        continue;
      }
      const QByteArray both = run.out + run.err;
      EXPECT_EQ(run.exitCode, 1) << both.constData();
      // The cause is said once, and again as the last word after the verdict.
      const QByteArray cause =
          "Cannot open results file 'decay_.results': it is not a regular file\n";
      EXPECT_EQ(both.count("\n" + cause), 1) << both.constData();
      EXPECT_TRUE(run.out.endsWith("Last error reported: " + cause)) << both.constData();
      EXPECT_FALSE(both.contains("terminated normally")) << both.constData();
      EXPECT_TRUE(link.Untouched());
      EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "decay_.results").isEmpty());
    }
    SCOPED_TRACE(runner.toStdString() + ": a dangling link");
    ModelDirectory dir;
    dir.write("_.sim", simText(1.0, 8 + 1));
    PlantedLink link(QFile::encodeName(dir.file("_.results")).toStdString(),
                     PlantedLink::kDangling);
    ASSERT_TRUE(link.made());
    const RunOutcome run = runToEnd(runner, {dir.modelPath()});
    EXPECT_EQ(run.exitCode, 0) << (run.out + run.err).constData();
    EXPECT_TRUE(link.TargetUntouched());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(dir.file("_.results")).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readResults(dir.file("_.results"), kVariables).recordCount, 101);
  }
  if (!nobody) GTEST_SKIP() << why;
}

// The performance log on a full file system (the results, written first,
// still fit): its writes fail, which is said in one line with the file's name
// and the system's reason; the log is optional, and the run ends as it
// would, exit 0, with its results.
TEST(RunnerFaults, APerformanceLogOnAFullDiskIsSaid) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    // Six rows of 49 doubles: the results file fits in the one page left.
    const QByteArray sim = "0 0.05 0.01 0.01 1e-06 1e-05 4 0\n0 1 0 0 8 0 0 0 0 0\n";
    ModelDirectory reference = tossvikModel();
    reference.write("_.sim", sim);
    const RunOutcome plain = runToEnd(runner, {reference.modelPath()});
    ASSERT_EQ(plain.exitCode, 0) << plain.out.constData();
    ModelDirectory dir = tossvikModel();
    dir.write("_.sim", sim);
    linkLibrary(dir, QStringLiteral(TVK_BIN_DIR "/tossvik_.dll"));
    QTemporaryDir after;
    const RunOutcome run = runOnAFullDisk(runner, dir.path(), "tossvik", after);
    if (run.exitCode == kSkipped) GTEST_SKIP() << run.err.constData();
    const QByteArray both = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << both.constData();
    EXPECT_EQ(both.count("Cannot write the performance analyzer file tossvik_.tvkperf: No space "
                         "left on device\n"),
              1)
        << both.constData();
    EXPECT_TRUE(both.contains("terminated normally")) << both.constData();
    const ResultsFile r = readResults(after.filePath("tossvik_.results"), 48);
    EXPECT_EQ(r.recordCount, 6);
    EXPECT_EQ(readFile(after.filePath("tossvik_.results")), readFile(reference.file("_.results")));
  }
}

// The run log asked for (TVK_SIMULATIONLOGFILE) where it cannot be made or
// written: $TMPDIR names a folder that is not there, or a full file system.
// One line names the log and the system's reason; the log is optional, and
// the run ends as it would, with its results. No log is made anywhere else.
TEST(RunnerFaults, ARunLogThatCannotBeMadeOrWrittenIsSaid) {
  const QString logName = QStringLiteral("OXTAL_[0-9]{6}_[0-9]{6}_[0-9]{3}\\.log");
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    {
      ModelDirectory dir;
      QTemporaryDir work, tmp;
      QProcessEnvironment env = environmentWith("TVK_SIMULATIONLOGFILE", "1");
      const QString missing = tmp.filePath("missing");
      env.insert("TMPDIR", missing);
      const RunOutcome run = runProgram(runner, {dir.modelPath()}, work.path(), env);
      EXPECT_EQ(run.exitCode, 0) << (run.out + run.err).constData();
      const QRegularExpression line(QRegularExpression::anchoredPattern(
          QStringLiteral("Cannot create the run log '%1/%2': No such file or directory\\n")
              .arg(QRegularExpression::escape(missing), logName)));
      EXPECT_EQ(run.err.count("Cannot create the run log"), 1) << run.err.constData();
      EXPECT_TRUE(line.match(QString::fromLocal8Bit(run.err)).hasMatch()) << run.err.constData();
      EXPECT_TRUE(entriesOf(work.path()).isEmpty())
          << entriesOf(work.path()).join(", ").toStdString();
      EXPECT_FALSE(QFileInfo::exists(missing));
      EXPECT_EQ(readResults(dir.file("_.results"), kVariables).recordCount, 101);
    }
    {
      ModelDirectory dir;
      QTemporaryDir mount, empty, after;
      QProcessEnvironment env = environmentWith("TVK_SIMULATIONLOGFILE", "1");
      env.insert("TMPDIR", mount.path());
      const RunOutcome run = runToEnd(FAULT_RUN,
                                      {"--tmpfs", mount.path(), "64", "0", empty.path(),
                                       after.path(), "--", runner, dir.modelPath()},
                                      env);
      if (run.exitCode == kSkipped) GTEST_SKIP() << run.err.constData();
      EXPECT_EQ(run.exitCode, 0) << (run.out + run.err).constData();
      const QRegularExpression line(QRegularExpression::anchoredPattern(
          QStringLiteral("Cannot write the run log '%1/%2': No space left on device\\n")
              .arg(QRegularExpression::escape(QDir(mount.path()).canonicalPath()), logName)));
      EXPECT_EQ(run.err.count("Cannot write the run log"), 1) << run.err.constData();
      EXPECT_TRUE(line.match(QString::fromLocal8Bit(run.err)).hasMatch()) << run.err.constData();
      EXPECT_EQ(readResults(dir.file("_.results"), kVariables).recordCount, 101);
    }
  }
}

// A results file that is no longer under its name when the run ends. Its
// folder removed during the run, or the file replaced by another: the run's
// records are in no file anyone can reach, and the run fails with one line
// naming the file (exit 1), never as a success. Moved away (mv) to another
// folder, in a first run (the file made without a name, then named) as over
// previous results: the line names the path where the records now are, and
// that file holds the whole run. Given its new name by a second link and
// its old one removed (ln, then rm), it cannot be found from the open file:
// the line says so.
TEST(RunnerFaults, ARunWhoseResultsFileIsGoneAtTheEndFails) {
  enum class Gone { FolderRemoved, Replaced, Moved, LinkedAndRemoved };
  const struct {
    const char *label;
    Gone how;
    bool previous;  // a results file of an earlier run is there at the start
  } cases[] = {
      {"the folder removed", Gone::FolderRemoved, false},
      {"the file replaced", Gone::Replaced, false},
      {"a first run's file moved away", Gone::Moved, false},
      {"a re-run's file moved away", Gone::Moved, true},
      {"a first run's file linked elsewhere, its name removed", Gone::LinkedAndRemoved, false},
  };
  for (const QString &runner : bothRunners()) {
    ModelDirectory referenceDir;
    const RunOutcome reference = runToEnd(runner, {referenceDir.modelPath()});
    ASSERT_EQ(reference.exitCode, 0) << reference.out.constData();
    const qsizetype at = reference.out.indexOf("Time = 0.5\n");
    ASSERT_GE(at, 0);
    ASSERT_LE(at, kPipeCapacity);
    for (const auto &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      ModelDirectory dir;
      if (c.previous) dir.write("_.results", readFile(referenceDir.file("_.results")));
      const QByteArray another = "another file";
      const QString away = dir.path() + "/away";
      const QString moved = away + "/moved.results";
      Child child(runner, {dir.modelPath()}, environmentWith(),
                  kPipeCapacity - static_cast<int>(at));
      ASSERT_TRUE(child.started());
      const Child::Held held = child.waitBlockedOnOutput();
      if (held == Child::Held::CannotTell) GTEST_SKIP() << kCannotTellHeld;
      ASSERT_EQ(held, Child::Held::Yes) << "the runner is not held";
      const QByteArray results = QFile::encodeName(dir.file("_.results"));
      switch (c.how) {
        case Gone::FolderRemoved:
          ASSERT_TRUE(QDir(dir.path()).removeRecursively());
          break;
        case Gone::Replaced: {
          const QString other = dir.path() + "/another";
          QFile out(other);
          ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(another) == another.size());
          out.close();
          ASSERT_EQ(::rename(QFile::encodeName(other).constData(), results.constData()), 0);
          break;
        }
        case Gone::Moved:
          ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("away")));
          ASSERT_EQ(::rename(results.constData(), QFile::encodeName(moved).constData()), 0);
          break;
        case Gone::LinkedAndRemoved:
          ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("away")));
          ASSERT_EQ(::link(results.constData(), QFile::encodeName(moved).constData()), 0);
          ASSERT_EQ(::unlink(results.constData()), 0);
          break;
      }
      const RunOutcome run = child.finish();
      const QByteArray both = run.out + run.err;
      EXPECT_EQ(run.exitCode, 1) << both.constData();
      EXPECT_FALSE(both.contains("terminated normally")) << both.constData();
      EXPECT_TRUE(both.contains("did an abnormal exit!")) << both.constData();
      const QByteArray movedAway =
          "The results file 'decay_.results' was moved away during the run: its records are ";
      switch (c.how) {
        case Gone::FolderRemoved:
        case Gone::Replaced:
          EXPECT_EQ(both.count("The results file 'decay_.results' was removed or replaced during "
                               "the run: its records are lost.\n"),
                    1)
              << both.constData();
          break;
        case Gone::Moved:
          EXPECT_EQ(both.count(movedAway + "in '" +
                               QFile::encodeName(QFileInfo(moved).canonicalFilePath()) + "'.\n"),
                    1)
              << both.constData();
          break;
        case Gone::LinkedAndRemoved:
          EXPECT_EQ(both.count(movedAway + "in a file of another name.\n"), 1) << both.constData();
          break;
      }
      if (c.how == Gone::FolderRemoved) {
        EXPECT_FALSE(QFileInfo::exists(dir.path()));
      } else if (c.how == Gone::Replaced) {
        EXPECT_EQ(readFile(dir.file("_.results")), another);
        EXPECT_TRUE(temporaryResults(entriesOf(dir.path()), "decay_.results").isEmpty());
      } else {
        // Every row of the run is in the file at its new place.
        EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
        expectWholeRun(moved);
      }
    }
  }
}

namespace {

// One case of the table below, for one runner: empty when it ran, else the
// reason it could not run here.
using SharedFolderCase = std::function<std::string(const QString &runner)>;

struct FileState {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  ino_t inode = 0;
  QByteArray acl;  // the ACL's extended attribute, empty without one
  bool operator==(const FileState &) const = default;
};

FileState stateOf(const QString &path) {
  FileState s;
  struct stat st;
  const QByteArray name = QFile::encodeName(path);
  if (::stat(name.constData(), &st) != 0) return s;
  s = FileState{st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino, {}};
  char buffer[256];
  const ssize_t n = ::getxattr(name.constData(), "system.posix_acl_access", buffer, sizeof buffer);
  if (n > 0) s.acl = QByteArray(buffer, static_cast<qsizetype>(n));
  return s;
}

std::string describe(const FileState &s) {
  char text[160];
  std::snprintf(text, sizeof text, "owner %u, group %u, mode %04o, inode %llu, ACL of %d bytes",
                static_cast<unsigned>(s.owner), static_cast<unsigned>(s.group),
                static_cast<unsigned>(s.mode), static_cast<unsigned long long>(s.inode),
                static_cast<int>(s.acl.size()));
  return text;
}

// Gives the user `uid` read and write access to a file by an ACL entry (the
// owner's, group's and others' entries from the file's mode, the mask rw):
// the extended attribute as setfacl would write it. False (errno set) where
// the file system takes no ACL.
bool grantByAcl(const QString &path, uid_t uid) {
  struct stat st;
  const QByteArray name = QFile::encodeName(path);
  if (::stat(name.constData(), &st) != 0) return false;
  struct Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xffffffff;
  const Entry entries[] = {{0x01, static_cast<std::uint16_t>((st.st_mode >> 6) & 7), kNoId},
                           {0x02, 6, uid},
                           {0x04, static_cast<std::uint16_t>((st.st_mode >> 3) & 7), kNoId},
                           {0x10, 6, kNoId},
                           {0x20, static_cast<std::uint16_t>(st.st_mode & 7), kNoId}};
  QByteArray value;
  const std::uint32_t version = 2;
  value.append(reinterpret_cast<const char *>(&version), 4);
  for (const Entry &e : entries) {
    value.append(reinterpret_cast<const char *>(&e.tag), 2);
    value.append(reinterpret_cast<const char *>(&e.permissions), 2);
    value.append(reinterpret_cast<const char *>(&e.id), 4);
  }
  return ::setxattr(name.constData(), "system.posix_acl_access", value.constData(),
                    static_cast<size_t>(value.size()), 0) == 0;
}

// A run of the decay fixture that fails in its initialisation, before its
// first record (the fixture's data line 4 asks for it): the results file is
// left as it was, and so is its state.
void expectAFailedRunKeepsTheResults(const ModelDirectory &dir,
                                     const std::function<RunOutcome()> &run) {
  const QByteArray data = readFile(dir.file("_.data"));
  const QByteArray before = readFile(dir.file("_.results"));
  const FileState state = stateOf(dir.file("_.results"));
  dir.setDataLine(4, "1");
  const RunOutcome failed = run();
  dir.write("_.data", data);
  EXPECT_NE(failed.exitCode, 0) << failed.out.constData();
  EXPECT_TRUE(failed.out.contains("Initialization of model failed")) << failed.out.constData();
  EXPECT_EQ(readFile(dir.file("_.results")), before);
  EXPECT_TRUE(stateOf(dir.file("_.results")) == state);
}

// A signal the run ignores, sent while the run is held in the middle,
// changes nothing: the run ends normally with all its rows. A signal ignored
// when the runner starts stays ignored (`ignoredOnEntry`): HUP under nohup,
// INT or USR1 ignored by whoever started it; PIPE and XFSZ the runner
// ignores itself.
std::string ignoredSignal(const QString &runner, int signal, bool ignoredOnEntry = true) {
  ModelDirectory dir;
  std::unique_ptr<Child> run;
  if (!ignoredOnEntry) {
    run = heldRun(runner, {dir.modelPath()}, "Time = 0.5\n");
  } else if (signal == SIGHUP) {
    const QString nohup = QStandardPaths::findExecutable(QStringLiteral("nohup"));
    if (nohup.isEmpty()) return "there is no nohup here";
    run = heldRun(nohup, {runner, dir.modelPath()}, "Time = 0.5\n");
  } else {
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal, &ignore, &previous);
    run = heldRun(runner, {dir.modelPath()}, "Time = 0.5\n");
    ::sigaction(signal, &previous, nullptr);
  }
  if (!run || !run->started()) {
    ADD_FAILURE() << "the run did not start";
    return {};
  }
  const Child::Held held = run->waitBlockedOnOutput();
  if (held == Child::Held::CannotTell) return kCannotTellHeld;
  EXPECT_EQ(held, Child::Held::Yes) << "the run is not held";
  EXPECT_EQ(::kill(run->pid(), signal), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const RunOutcome outcome = run->finish();
  const QByteArray both = outcome.out + outcome.err;
  EXPECT_EQ(outcome.exitCode, 0) << both.constData();
  EXPECT_TRUE(outcome.out.contains("terminated normally")) << both.constData();
  EXPECT_FALSE(both.contains("was stopped")) << both.constData();
  expectWholeRun(dir.file("_.results"));
  return {};
}

// A re-run over a results file made readable to the group (mode 0664)
// writes that file: owner, group, mode and inode stay. A run that fails
// before its first record leaves it as it was.
std::string rerunOverAGroupReadableFile(const QString &runner) {
  ModelDirectory dir;
  const RunOutcome first = runToEnd(runner, {dir.modelPath()});
  EXPECT_EQ(first.exitCode, 0) << first.out.constData();
  EXPECT_EQ(stateOf(dir.file("_.results")).mode, 0600u) << "a new results file is made 0600";
  EXPECT_EQ(::chmod(QFile::encodeName(dir.file("_.results")).constData(), 0664), 0);
  const FileState before = stateOf(dir.file("_.results"));
  const RunOutcome again = runToEnd(runner, {dir.modelPath()});
  EXPECT_EQ(again.exitCode, 0) << again.out.constData();
  const FileState after = stateOf(dir.file("_.results"));
  EXPECT_TRUE(after == before) << describe(before) << " became " << describe(after);
  expectWholeRun(dir.file("_.results"));
  expectAFailedRunKeepsTheResults(dir, [&] { return runToEnd(runner, {dir.modelPath()}); });
  return {};
}

// Two users of one group share a folder they may both write (user ids of
// their own, no entry in the user database needed). A's results file, made
// readable and writable to B by the group's mode or by an ACL entry for B,
// is run over by B and then by A again: its owner, group, mode, ACL and
// inode stay, so that A's own next run goes ahead. B's run that fails before
// its first record leaves it as it was.
std::string anotherUserOfTheGroup(const QString &runner, bool byAcl) {
  if (::geteuid() != 0) return "acting as other users needs root";
  constexpr unsigned kGroup = 64270, kUserA = 64271, kUserB = 64272;
  ModelDirectory dir;
  auto runAs = [&](unsigned uid) {
    return runToEnd(FAULT_RUN, {"--as", QString::number(uid), QString::number(kGroup), "--", runner,
                                dir.modelPath()});
  };
  for (const QString &name : entriesOf(dir.path())) {
    const QByteArray path = QFile::encodeName(dir.path() + "/" + name);
    EXPECT_EQ(::chown(path.constData(), kUserA, kGroup), 0);
    EXPECT_EQ(::chmod(path.constData(), 0664), 0);
  }
  EXPECT_EQ(::chown(QFile::encodeName(dir.path()).constData(), kUserA, kGroup), 0);
  EXPECT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0775), 0);
  const RunOutcome first = runAs(kUserA);
  if (first.exitCode == kSkipped || first.exitCode == 126 || first.exitCode == 127)
    return "another user cannot run the runner here: " + first.err.toStdString();
  EXPECT_EQ(first.exitCode, 0) << first.out.constData() << first.err.constData();
  const QString results = dir.file("_.results");
  const QByteArray path = QFile::encodeName(results);
  if (byAcl) {
    EXPECT_EQ(::chmod(path.constData(), 0640), 0);
    if (!grantByAcl(results, kUserB))
      return std::string("the file system takes no ACL here: ") + std::strerror(errno);
  } else {
    EXPECT_EQ(::chmod(path.constData(), 0664), 0);
  }
  const FileState before = stateOf(results);
  EXPECT_EQ(before.owner, kUserA);
  for (const unsigned user : {kUserB, kUserA}) {
    SCOPED_TRACE(user == kUserA ? "user A again" : "user B");
    const RunOutcome run = runAs(user);
    EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    const FileState after = stateOf(results);
    EXPECT_TRUE(after == before) << describe(before) << " became " << describe(after);
    expectWholeRun(results);
  }
  expectAFailedRunKeepsTheResults(dir, [&] { return runAs(kUserB); });
  return {};
}

// The model's folder is the one the system reaches through the path: with
// work/ln a link to ../real/sub, work/ln/../m is real/m (not work/m, as the
// text would have it), with the model given and in the _.exe form; a path
// through a folder that does not exist is refused. work/m stays as it was.
std::string aPathThroughALinkAndDotDot(const QString &runner) {
  QTemporaryDir root;
  const QString top = root.path();
  const QString real = QFileInfo(top).canonicalFilePath() + "/real/m";
  for (const char *folder : {"/real/sub", "/real/m", "/work/m"})
    EXPECT_TRUE(QDir().mkpath(top + folder));
  EXPECT_TRUE(QFile::link(QStringLiteral("../real/sub"), top + "/work/ln"));
  ModelDirectory model;
  for (const QString &folder : {top + "/real/m", top + "/work/m"}) {
    for (const QString &name : entriesOf(model.path()))
      EXPECT_TRUE(QFile::copy(model.path() + "/" + name, folder + "/" + name));
    EXPECT_TRUE(QFile::link(runner, folder + "/decay_.exe"));
  }
  const QByteArray decoy = "the results of work/m";
  QFile decoyFile(top + "/work/m/decay_.results");
  EXPECT_TRUE(decoyFile.open(QIODevice::WriteOnly) && decoyFile.write(decoy) == decoy.size());
  decoyFile.close();
  const std::vector<std::pair<QString, QStringList>> runs = {
      {runner, {top + "/work/ln/../m/decay"}},
      {top + "/work/ln/../m/decay_.exe", {}},
  };
  for (const auto &[program, arguments] : runs) {
    SCOPED_TRACE(program.toStdString());
    QFile::remove(real + "/decay_.results");
    const RunOutcome run = runToEnd(program, arguments);
    EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    EXPECT_TRUE(run.out.contains(("\nDirectory: " + real + "\n").toLocal8Bit()))
        << run.out.constData();
    expectWholeRun(real + "/decay_.results");
    EXPECT_EQ(readFile(top + "/work/m/decay_.results"), decoy);
  }
  const RunOutcome missing = runToEnd(runner, {top + "/work/missing/../m/decay"});
  EXPECT_EQ(missing.exitCode, 1) << missing.out.constData();
  EXPECT_TRUE(missing.out.contains(
      ("Cannot enter the model folder " + top + "/work/missing/../m: No such file or directory\n")
          .toLocal8Bit()))
      << missing.out.constData();
  EXPECT_EQ(readFile(top + "/work/m/decay_.results"), decoy);
  return {};
}

// A copy of a model folder made of hard links (as cp -al and snapshot tools
// make it: new folders, every file a second name of the original's, its
// results file of an earlier run too) runs while the
// original runs: neither blocks the other, and neither writes through the
// results file they shared into the other's.
std::string twoHardLinkedFoldersAtOnce(const QString &runner) {
  ModelDirectory original;
  const RunOutcome reference = runToEnd(runner, {original.modelPath()});
  EXPECT_EQ(reference.exitCode, 0) << reference.out.constData();
  QTemporaryDir copyRoot;
  const QString copy = copyRoot.path() + "/copy";
  EXPECT_TRUE(QDir().mkpath(copy));
  for (const QString &name : entriesOf(original.path())) {
    const QString from = original.path() + "/" + name, to = copy + "/" + name;
    if (QFileInfo(from).isDir() && !QFileInfo(from).isSymLink())
      EXPECT_TRUE(QDir().mkdir(to)) << name.toStdString();
    else
      EXPECT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
          << name.toStdString();
  }
  EXPECT_EQ(stateOf(copy + "/decay_.results").inode, stateOf(original.file("_.results")).inode);
  const qsizetype at = reference.out.indexOf("Time = 0.5\n");
  EXPECT_GE(at, 0);
  EXPECT_LE(at, kPipeCapacity);
  Child first(runner, {original.modelPath()}, environmentWith(),
              kPipeCapacity - static_cast<int>(at));
  EXPECT_TRUE(first.started());
  const Child::Held held = first.waitBlockedOnOutput();
  if (held == Child::Held::CannotTell) return kCannotTellHeld;
  EXPECT_EQ(held, Child::Held::Yes) << "the first run is not held";
  const RunOutcome second = runToEnd(runner, {copy + "/decay"});
  EXPECT_EQ(second.exitCode, 0) << second.out.constData();
  expectWholeRun(copy + "/decay_.results");
  const RunOutcome run = first.finish();
  EXPECT_EQ(run.exitCode, 0) << run.out.constData();
  expectWholeRun(original.file("_.results"));
  EXPECT_NE(stateOf(copy + "/decay_.results").inode, stateOf(original.file("_.results")).inode);
  return {};
}

// An example run at a small print interval: a row an interval after the
// last and one at the final time exactly, the row before it an interval
// before (not a rounding). The times are summed row by row, and so drift
// from k times the interval by a rounding a row; a fixed-step run writes
// its row at the first step that reaches the print time, which the steps'
// own drift can make the step after it. Only the first variable is saved,
// to keep the file small. The run type 8 is the variable-step run,
// 8 + 32 + 64 the Runge-Kutta fixed-step run (of step 1e-5 s).
std::string finalRowOnce(const QString &runner, const QString &example, double interval,
                         double finalTime, int variables, int runType = 8) {
  ModelDirectory dir(example, QStringLiteral(TVK_SOURCE_DIR "/examples/") + example, example,
                     QStringLiteral(TVK_BIN_DIR "/") + example + "_.dll");
  QByteArray sim = readFile(dir.file("_.sim"));
  QList<QByteArray> reals = sim.split('\n').first().split(' ');
  reals[1] = QByteArray::number(finalTime, 'g', 17);
  reals[2] = QByteArray::number(interval, 'g', 17);
  dir.write("_.sim", reals.join(' ') + "\n0 2 0 0 " + QByteArray::number(runType) + " 0 0 0 0 0\n");
  QByteArray vl = readFile(dir.file("_.vl"));
  const qsizetype firstSaved = vl.indexOf("SAVE_VALUE=\"1\"");
  vl = vl.left(firstSaved + 14) +
       vl.mid(firstSaved + 14).replace("SAVE_VALUE=\"1\"", "SAVE_VALUE=\"0\"");
  dir.write("_.vl", vl);
  QList<QByteArray> flags = readFile(dir.file("_.ssf")).split('\n');
  for (qsizetype i = 1; i < flags.size(); ++i)
    if (flags[i].startsWith('1')) flags[i][0] = '0';
  dir.write("_.ssf", flags.join('\n'));
  const RunOutcome run = runToEnd(runner, {dir.modelPath()});
  EXPECT_EQ(run.exitCode, 0) << run.out.right(2000).constData() << run.err.constData();
  const ResultsFile r = readResults(dir.file("_.results"), variables);
  EXPECT_TRUE(r.ok);
  const int rows = static_cast<int>(std::lround(finalTime / interval)) + 1;
  EXPECT_EQ(r.recordCount, rows);
  if (r.records.size() < 2) return {};
  EXPECT_EQ(r.records.back()[0], finalTime);
  const double late = runType == 8 ? 0.0 : 1e-5;
  const double drift = 4.0 * static_cast<double>(rows) * DBL_EPSILON * finalTime + late;
  const double beforeLast = r.records[r.records.size() - 2][0];
  EXPECT_NEAR(finalTime - beforeLast, interval, drift) << "the row before the last";
  double fromMultiple = 0.0, gap = 0.0;
  for (std::size_t k = 0; k < r.records.size(); ++k) {
    fromMultiple =
        std::max(fromMultiple, std::fabs(r.records[k][0] - static_cast<double>(k) * interval));
    if (k > 0) gap = std::max(gap, std::fabs(r.records[k][0] - r.records[k - 1][0] - interval));
  }
  EXPECT_LE(fromMultiple, drift);
  EXPECT_LE(gap, 2.0 * drift);
  return {};
}

// Models whose names take 240 to 246 bytes: their files' names
// (<name>_.results and _.tvkperf, 9 bytes more) fit the file
// system's limit of 255 bytes, and the run goes ahead. At 247 bytes the
// results file's name does not fit, and the run is refused naming it.
std::string modelNamesOf240To247Bytes(const QString &runner) {
  for (const int length : {240, 243, 246, 247}) {
    SCOPED_TRACE(length);
    const QString name(length, QLatin1Char('a'));
    ModelDirectory dir(name);
    const RunOutcome run = runToEnd(runner, {dir.modelPath()});
    if (length <= 246) {
      EXPECT_EQ(run.exitCode, 0) << run.out.right(600).constData() << run.err.constData();
      expectWholeRun(dir.file("_.results"));
    } else {
      EXPECT_EQ(run.exitCode, 1) << run.out.right(600).constData();
      const QByteArray line =
          ("Cannot open results file '" + name + "_.results': File name too long\n").toLocal8Bit();
      EXPECT_TRUE(run.out.contains(line)) << run.out.right(600).constData();
      EXPECT_EQ(entriesOf(dir.path()).filter(QStringLiteral("_.results")).size(), 0);
    }
  }
  return {};
}

// A folder the user may not write: a run that must make its results file
// there is refused at its start with a line naming the folder. (A results
// file there that the user may write is written in place.)
std::string aFolderTheUserMayNotWrite(const QString &runner) {
  if (::geteuid() != 0) return "acting as another user needs root";
  ModelDirectory dir;
  for (const QString &name : entriesOf(dir.path()))
    EXPECT_EQ(::chmod(QFile::encodeName(dir.path() + "/" + name).constData(), 0644), 0);
  EXPECT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  auto run = [&] {
    return runToEnd(FAULT_RUN, {"--as", "64272", "64270", "--", runner, dir.modelPath()});
  };
  const RunOutcome refused = run();
  if (refused.exitCode == kSkipped || refused.exitCode == 126 || refused.exitCode == 127)
    return "another user cannot run the runner here: " + refused.err.toStdString();
  EXPECT_EQ(refused.exitCode, 1) << refused.out.constData();
  const QByteArray line =
      ("Cannot open results file 'decay_.results': the folder " +
       QFileInfo(dir.path()).canonicalFilePath() + " cannot be written: Permission denied\n")
          .toLocal8Bit();
  EXPECT_TRUE(refused.out.contains(line)) << refused.out.constData();
  EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
  dir.write("_.results", "previous results");
  EXPECT_EQ(::chmod(QFile::encodeName(dir.file("_.results")).constData(), 0666), 0);
  const RunOutcome inPlace = run();
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.out.constData();
  expectWholeRun(dir.file("_.results"));
  return {};
}

// A folder below `top` deeper than PATH_MAX (made and removed through
// descriptors: its path is too long for any call that takes one).
class DeepFolder {
 public:
  explicit DeepFolder(const QString &top) {
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(200, 'd');
    for (int level = 0; fd >= 0 && level < 22; ++level) {
      const int next = ::mkdirat(fd, name.c_str(), 0700) == 0
                           ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
      folders_.push_back(fd);
      fd = next;
    }
    if (fd >= 0) folders_.push_back(fd);
    ok_ = folders_.size() == 23;
  }
  // Removes what it made, and what a run may have made in the deepest
  // folder.
  ~DeepFolder() {
    const std::string name(200, 'd');
    if (!folders_.empty()) {
      for (const std::string &file : files_) ::unlinkat(folders_.back(), file.c_str(), 0);
      for (const char *file : {"decay_.results", "decay_.tvkperf"})
        ::unlinkat(folders_.back(), file, 0);
    }
    for (auto at = folders_.rbegin(); at != folders_.rend(); ++at) {
      if (at != folders_.rbegin()) ::unlinkat(*at, name.c_str(), AT_REMOVEDIR);
      ::close(*at);
    }
  }
  bool ok() const { return ok_; }
  int descriptor() const { return folders_.back(); }
  // Copies a file into the deepest folder.
  bool copy(const QString &from, const std::string &name) {
    const QByteArray contents = readFile(from);
    const int fd =
        ::openat(descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    files_.push_back(name);
    const bool written =
        ::write(fd, contents.constData(), static_cast<size_t>(contents.size())) == contents.size();
    return ::close(fd) == 0 && written;
  }

 private:
  std::vector<int> folders_;
  std::vector<std::string> files_;
  bool ok_ = false;
};

// A run started in a folder deeper than PATH_MAX, the model named relative
// to it: the folder's path is too long to open anything by, and the run is
// refused with one line (exit 1) before any library is looked for.
std::string aFolderDeeperThanPathMax(const QString &runner) {
  QTemporaryDir top;
  DeepFolder deep(top.path());
  if (!deep.ok()) return "a folder that deep cannot be made here";
  ModelDirectory model;
  for (const QString &name : entriesOf(model.path()))
    EXPECT_TRUE(deep.copy(model.path() + "/" + name, QFile::encodeName(name).toStdString()));
  Child child(runner, {QStringLiteral("decay")}, environmentWith(), -1, false, deep.descriptor());
  EXPECT_TRUE(child.started());
  const RunOutcome run = child.finish();
  EXPECT_EQ(run.exitCode, 1) << run.out.right(3000).constData() << run.err.constData();
  const QRegularExpression line(QStringLiteral(
      "\nCannot run the model in the folder /[^\n]+: its path is longer than the system can "
      "use \\([0-9]+ bytes\\)\n$"));
  EXPECT_TRUE(line.match(QString::fromLocal8Bit(run.out)).hasMatch())
      << run.out.right(600).constData();
  EXPECT_FALSE(run.out.contains("Unable to load") || run.err.contains("Unable to load"))
      << run.err.constData();
  EXPECT_EQ(::faccessat(deep.descriptor(), "decay_.results", F_OK, 0), -1);
  return {};
}

}  // namespace

// Cases end to end with both runners: a run under nohup (HUP
// ignored on entry) and with INT or USR1 ignored, then sent, and PIPE and
// XFSZ, which the runner ignores, sent; re-runs over a results
// file made readable to the group, by another user of the group (the
// group's mode, or an ACL entry), which keep its owner, group, mode, ACL and
// inode, and failed runs that keep its results; a path through a link and
// ..; two folders of hard links run at once; lines that name the right
// thing (model names of 240 to 246 bytes run, one of 247 is named, a folder the user may not write
// is named, a folder deeper than PATH_MAX is refused); and both examples at 1/100 of their print
// interval, with the final row there once (velmara over its first 0.25 s, to keep it short, and
// over its 2 s at 1/10; tossvik's fixed-step run too, over 0.5 s).
TEST(RunnerFaults, SharedFoldersNohupLinkedPathsAndTheFinalRow) {
  const struct {
    const char *label;
    SharedFolderCase run;
  } cases[] = {
      {"HUP ignored on entry (nohup), then sent",
       [](const QString &r) { return ignoredSignal(r, SIGHUP); }},
      {"INT ignored on entry, then sent",
       [](const QString &r) { return ignoredSignal(r, SIGINT); }},
      {"USR1 ignored on entry, then sent",
       [](const QString &r) { return ignoredSignal(r, SIGUSR1); }},
      {"PIPE sent during the run",
       [](const QString &r) { return ignoredSignal(r, SIGPIPE, false); }},
      {"XFSZ sent during the run",
       [](const QString &r) { return ignoredSignal(r, SIGXFSZ, false); }},
      {"a re-run over a results file of mode 0664", rerunOverAGroupReadableFile},
      {"re-runs by another user of the group, by the group's mode",
       [](const QString &r) { return anotherUserOfTheGroup(r, false); }},
      {"re-runs by another user of the group, by an ACL entry",
       [](const QString &r) { return anotherUserOfTheGroup(r, true); }},
      {"a path through a link and ..", aPathThroughALinkAndDotDot},
      {"two folders of hard links run at once", twoHardLinkedFoldersAtOnce},
      {"tossvik at a print interval of 1e-4 s",
       [](const QString &r) { return finalRowOnce(r, "tossvik", 1e-4, 4.0, 48); }},
      {"velmara at a print interval of 2e-5 s",
       [](const QString &r) { return finalRowOnce(r, "velmara", 2e-5, 0.25, 399); }},
      {"velmara at a print interval of 2e-4 s to 2 s",
       [](const QString &r) { return finalRowOnce(r, "velmara", 2e-4, 2.0, 399); }},
      {"model names of 240 to 247 bytes", modelNamesOf240To247Bytes},
      {"a folder the user may not write", aFolderTheUserMayNotWrite},
      {"a folder deeper than PATH_MAX", aFolderDeeperThanPathMax},
      {"tossvik, fixed step 1e-5 s, at a print interval of 1e-4 s",
       [](const QString &r) { return finalRowOnce(r, "tossvik", 1e-4, 0.5, 48, 8 + 32 + 64); }},
  };
  for (const QString &runner : bothRunners()) {
    for (const auto &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      const std::string skipped = c.run(runner);
      if (!skipped.empty()) std::printf("[  SKIPPED ] %s: %s\n", c.label, skipped.c_str());
    }
  }
}

namespace {

// Runs a program with its standard input, output and error closed, as some
// launchers start programs; its exit status, or -2 when a signal ended it.
int runWithStreamsClosed(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &env, const QString &folder) {
  CommandLine line(program, arguments, env);
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawn_file_actions_addfchdir_np(&actions, dir);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, line.program(), &actions, nullptr, line.argv(), line.envp());
  posix_spawn_file_actions_destroy(&actions);
  ::close(dir);
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

}  // namespace

// A run started with its standard streams closed (`OXTALRunner m <&- >&-
// 2>&-`) while something is said on standard error: the stop signals' pipe
// took the numbers of the closed streams, the error line went into it, and
// the stop thread took it for a signal: the run ended "terminated normally",
// exit 0, with a few hundred of its rows. It now ends as the same run with
// its streams open: the same exit status and the same results file, byte for
// byte. The run without any error line is a control.
TEST(RunnerFaults, ARunStartedWithItsStreamsClosedEndsAsWithThemOpen) {
  struct Case {
    const char *label;
    const char *variable;  // an environment variable set for the run
    const char *value;
    QByteArray globalParameters;  // tossvik_.tvkgp, when not empty
  };
  QTemporaryDir tmp;
  const QByteArray missing = QFile::encodeName(tmp.filePath(QStringLiteral("missing")));
  const Case cases[] = {
      {"a run log that cannot be made", "TVK_SIMULATIONLOGFILE", "1", {}},
      {"a global-parameter file that is not XML", nullptr, nullptr, "<GLOBAL_PARAMS_LIST><oops\n"},
      {"nothing said on standard error (control)", nullptr, nullptr, {}},
  };
  for (const QString &runner : bothRunners()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      QProcessEnvironment env = environmentWith();
      if (c.variable) {
        env.insert(QString::fromLatin1(c.variable), QString::fromLatin1(c.value));
        env.insert(QStringLiteral("TMPDIR"), QString::fromLocal8Bit(missing));
      }
      auto folder = [&] {
        auto dir = std::make_unique<ModelDirectory>(tossvikModel());
        dir->write("_.sim", simText(20));
        if (!c.globalParameters.isEmpty()) dir->write("_.tvkgp", c.globalParameters);
        return dir;
      };
      const auto open = folder();
      const RunOutcome opened = runProgram(runner, {open->modelPath()}, open->path(), env);
      if (c.variable) ASSERT_TRUE(opened.err.contains("Cannot create the run log"));
      const QByteArray expected = readFile(open->file("_.results"));
      ASSERT_EQ(readResults(open->file("_.results"), 48).recordCount, 2001)
          << (opened.out + opened.err).right(2000).constData();

      const auto closed = folder();
      const int status = runWithStreamsClosed(runner, {closed->modelPath()}, env, closed->path());
      EXPECT_EQ(status, opened.exitCode);
      EXPECT_EQ(readResults(closed->file("_.results"), 48).recordCount, 2001);
      EXPECT_TRUE(readFile(closed->file("_.results")) == expected) << "the results differ";
    }
  }
}
