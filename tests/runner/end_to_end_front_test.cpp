// The front end of both runners, run as a user starts them: the command
// line (help, unknown options, batch numbers, a folder given as the model),
// a model folder that cannot be entered, a worker thread that cannot be
// created, memory that runs out while the side files are read, a relative
// TVK, a model library the loader refuses, and the runner's own messages as
// whole lines. Each case checks the exit status, the message, that the
// previous results file is as it was, and that no temporary results file is
// left.
#include "runner/daemon_common_model.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace runnertest;

namespace {

constexpr char kOldResults[] = "the previous results file\n";

const QStringList &bothRunners() {
  static const QStringList runners{runnerPath(), otherRunnerPath()};
  return runners;
}

QByteArray usageOf(const QString &runner) {
  const QByteArray build = QFileInfo(runner).fileName().toLatin1();
  return "Usage: " + build + " <model path> [-batch <number>], " + build +
         " -batch <number> <model path>, or <model>_.exe [-batch <number>]\n";
}

bool is64(const QString &runner) { return runner.endsWith(QLatin1String("64")); }

// How a child runner is started: its arguments and working directory as
// bytes, environment changes, and the user and limits it runs under.
struct Start {
  QList<QByteArray> arguments;
  QByteArray workingDirectory;
  QList<QByteArray> environment;  // NAME=value, added to (or replacing in) this process's
  bool asNobody = false;
  rlim_t processLimit = RLIM_INFINITY;  // RLIMIT_NPROC of the child
  int timeoutSeconds = 60;
};

struct Outcome {
  int exitCode = -1;  // -2: killed by a signal
  bool timedOut = false;
  QByteArray out;
  QByteArray err;
};

uid_t nobodyUser() {
  const passwd *entry = ::getpwnam("nobody");
  return entry ? entry->pw_uid : 65534;
}

gid_t nobodyGroup() {
  const passwd *entry = ::getpwnam("nobody");
  return entry ? entry->pw_gid : 65534;
}

// Can this process start a child as another user (only root can)?
bool canSwitchUser() { return ::geteuid() == 0; }

// Starts the program with raw arguments (a name that is not UTF-8 reaches it
// as its bytes), waits at most the timeout (then kills it) and collects its
// output.
Outcome startRaw(const QString &program, const Start &start) {
  QTemporaryDir outputs;
  const QByteArray outName = QFile::encodeName(outputs.filePath("out"));
  const QByteArray errName = QFile::encodeName(outputs.filePath("err"));
  const QByteArray path = QFile::encodeName(program);
  std::vector<char *> argv{const_cast<char *>(path.constData())};
  for (const QByteArray &argument : start.arguments)
    argv.push_back(const_cast<char *>(argument.constData()));
  argv.push_back(nullptr);
  QList<QByteArray> environment;
  for (char **entry = environ; *entry; ++entry) {
    const QByteArray text(*entry);
    const QByteArray name = text.left(text.indexOf('=') + 1);
    bool replaced = false;
    for (const QByteArray &change : start.environment)
      if (change.startsWith(name)) replaced = true;
    if (!replaced) environment.append(text);
  }
  environment += start.environment;
  std::vector<char *> envp;
  for (const QByteArray &entry : environment) envp.push_back(const_cast<char *>(entry.constData()));
  envp.push_back(nullptr);
  const uid_t user = nobodyUser();
  const gid_t group = nobodyGroup();

  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls from here to the program.
    const int out = ::open(outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
    if (::chdir(start.workingDirectory.constData()) != 0) ::_exit(121);
    if (start.asNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
      ::_exit(122);
    if (start.processLimit != RLIM_INFINITY) {
      const rlimit limit{start.processLimit, start.processLimit};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(123);
    }
    ::execve(path.constData(), argv.data(), envp.data());
    ::_exit(124);
  }
  Outcome outcome;
  if (child < 0) return outcome;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(start.timeoutSeconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      outcome.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  outcome.out = readFile(outputs.filePath("out"));
  outcome.err = readFile(outputs.filePath("err"));
  return outcome;
}

// The results files in a folder (the previous one, or temporary ones left
// behind), by name; the folder's name is taken as its bytes.
QStringList resultsFilesIn(const QByteArray &folder) {
  QStringList found;
  std::error_code error;
  for (const auto &entry :
       std::filesystem::directory_iterator(std::string(folder.constData()), error)) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (name.contains(QLatin1String("_.results"))) found.append(name);
  }
  found.sort();
  return found;
}

QStringList resultsFilesIn(const QString &folder) {
  return resultsFilesIn(QFile::encodeName(folder));
}

// A previous results file that must survive a refused run.
void writeOldResults(const QString &path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(kOldResults), qint64(sizeof kOldResults - 1));
}

void expectOnlyOldResults(const QString &folder, const QString &model = QStringLiteral("decay")) {
  EXPECT_EQ(resultsFilesIn(folder), QStringList{model + QStringLiteral("_.results")})
      << folder.toStdString();
  EXPECT_EQ(readFile(folder + QLatin1Char('/') + model + QStringLiteral("_.results")),
            QByteArray(kOldResults))
      << folder.toStdString();
}

}  // namespace

// -h and --help print the usage line; an unknown option, a batch number that
// is not a decimal integer of at least 0, or a folder given as the model is
// an unusable command line (255). Nothing is run, nothing is written.
TEST(FrontEnd, CommandLines) {
  ModelDirectory dir;
  QTemporaryDir empty;
  writeOldResults(dir.file("_.results"));
  const QString model = dir.modelPath();
  const QString folder = dir.path();
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    const QByteArray usage = usageOf(runner);
    struct Case {
      QStringList arguments;
      int exitCode;
      QByteArray out;
    } cases[] = {
        {{"-h"}, 0, usage},
        {{"--help"}, 0, usage},
        {{model, "--help"}, 0, usage},
        {{model, "-batch", "2", "-h"}, 0, usage},
        {{"-x", model}, 255, "Unknown option: -x\n" + usage},
        {{"--verbose"}, 255, "Unknown option: --verbose\n" + usage},
        {{model, "-batch", "3", "-v"}, 255, "Unknown option: -v\n" + usage},
        {{"-batch", "abc", model},
         255,
         "The batch number must be a decimal integer of at least 0: abc\n" + usage},
        {{"-batch", "-1", model},
         255,
         "The batch number must be a decimal integer of at least 0: -1\n" + usage},
        {{model, "-batch", "1.5"},
         255,
         "The batch number must be a decimal integer of at least 0: 1.5\n" + usage},
        {{model, "-batch", "+2"},
         255,
         "The batch number must be a decimal integer of at least 0: +2\n" + usage},
        {{"-batch", "../3", model},
         255,
         "The batch number must be a decimal integer of at least 0: ../3\n" + usage},
        {{folder + "/"},
         255,
         (folder + "/ is a folder: give the model as <folder>/<model> (models there: decay)\n")
             .toLocal8Bit()},
        {{folder},
         255,
         (folder + " is a folder: give the model as <folder>/<model> (models there: decay)\n")
             .toLocal8Bit()},
        {{"-batch", "4", empty.path()},
         255,
         (empty.path() + " is a folder: give the model as <folder>/<model>\n").toLocal8Bit()},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.arguments.join(' ').toStdString());
      const RunOutcome run = runProgram(runner, c.arguments, folder);
      EXPECT_EQ(run.exitCode, c.exitCode);
      EXPECT_EQ(run.out, c.out);
      EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    }
    expectOnlyOldResults(folder);
    // A batch number of digits is taken as it is written.
    const RunOutcome batch = runProgram(runner, {model, "-batch", "007"}, folder);
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_TRUE(
        batch.out.contains("Batch number: 007\nParameter file is not found: "
                           "decay_.param.007\n"))
        << batch.out.constData();
    expectOnlyOldResults(folder);
  }
}

// A model folder that cannot be entered is refused with one line naming it
// and the system's reason (exit 1), and nothing is run or written anywhere:
// neither in the folder the runner was started in, which holds a model of
// the same name, nor in the folder itself. A missing folder is said before
// the lines of the files that are not found.
TEST(FrontEnd, ModelFoldersThatCannotBeEntered) {
  QTemporaryDir start;  // the runner's folder, with a model of its own
  ASSERT_TRUE(start.isValid());
  ModelDirectory own;
  for (const char *suffix : {"_.sim", "_.param", "_.data", "_.vl", "_.ssf", "_.dll"})
    ASSERT_TRUE(QFile::copy(own.file(suffix), start.filePath(QStringLiteral("decay") + suffix)));
  writeOldResults(start.filePath("decay_.results"));
  // Another user may write there (as a wrong run would).
  for (const QString &name : QDir(start.path()).entryList(QDir::Files))
    QFile::setPermissions(start.filePath(name), QFileDevice::Permissions(0x6666));
  QFile::setPermissions(start.path(), QFileDevice::Permissions(0x7777));
  const QByteArray startPath = QFile::encodeName(start.path());

  auto modelIn = [&](const QByteArray &folder) {
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0) << folder.constData();
    for (const char *suffix : {"_.sim", "_.param", "_.data", "_.vl", "_.ssf", "_.dll"})
      ASSERT_TRUE(std::filesystem::copy_file(QFile::encodeName(own.file(suffix)).toStdString(),
                                             folder.toStdString() + "/decay" + suffix));
  };
  const QByteArray locked = startPath + "/locked";
  modelIn(locked);
  const QByteArray notUtf8 = startPath + "/x\xffy";
  modelIn(notUtf8);
  QByteArray tooLong = startPath;
  while (tooLong.size() <= 4096) tooLong += "/" + QByteArray(200, 'd');

  struct Case {
    const char *label;
    QByteArray model;
    bool asNobody;
    QByteArray line;  // the line that says why
  } cases[] = {
      {"no search permission", locked + "/decay", true,
       "Cannot enter the model folder " + locked + ": Permission denied\n"},
      {"a folder path over 4096 bytes", tooLong + "/decay", false,
       "Cannot enter the model folder " + tooLong + ": File name too long\n"},
      {"a folder name that is not UTF-8", notUtf8 + "/decay", false,
       "Cannot run the model " + notUtf8 + "/decay: its path is not valid UTF-8\n"},
      {"a missing folder", startPath + "/missing/decay", false,
       "Cannot enter the model folder " + startPath + "/missing: No such file or directory\n"},
  };
  bool skipped = false;
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    for (const Case &c : cases) {
      SCOPED_TRACE(c.label);
      if (c.asNobody && !canSwitchUser()) {
        skipped = true;
        continue;
      }
      Start s;
      s.arguments = {c.model};
      s.workingDirectory = startPath;
      s.asNobody = c.asNobody;
      const Outcome run = startRaw(runner, s);
      EXPECT_FALSE(run.timedOut);
      EXPECT_EQ(run.exitCode, 1) << run.out.constData() << run.err.constData();
      EXPECT_EQ(run.out.count(c.line), 1) << run.out.constData();
      EXPECT_FALSE(run.out.contains("Instantiating")) << run.out.constData();
      EXPECT_FALSE(run.out.contains("terminated normally")) << run.out.constData();
      expectOnlyOldResults(start.path());
      EXPECT_TRUE(resultsFilesIn(locked).isEmpty());
      EXPECT_TRUE(resultsFilesIn(notUtf8).isEmpty());
    }
    // The missing folder's files are named after its line, by name alone.
    Start s;
    s.arguments = {startPath + "/missing/decay"};
    s.workingDirectory = startPath;
    const Outcome run = startRaw(runner, s);
    QByteArray notFound =
        "No such file or directory\nModel file is not found: decay_.dll\nSimulation file is "
        "not found: decay_.sim\nParameter file is not found: decay_.param\nParameter data file "
        "is not found: decay_.data\n";
    if (!is64(runner)) notFound += "Variable info file is not found: decay_.vl\n";
    notFound += "ssf file is not found: decay_.ssf\n";
    EXPECT_TRUE(run.out.endsWith(notFound)) << run.out.constData();
  }
  if (skipped) GTEST_SKIP() << "the folder without permission needs root to run as another user";
}

// A worker thread that cannot be created (the user's process limit reached)
// ends the run at once with a message and status 1: no wait for a thread
// that never started. The stop signals, whose thread cannot be created
// either, keep their default action, and a line says so.
TEST(FrontEnd, AWorkerThreadThatCannotBeCreated) {
  if (!canSwitchUser()) GTEST_SKIP() << "a process limit binds only another user than root";
  ModelDirectory dir;
  writeOldResults(dir.file("_.results"));
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    Start s;
    s.arguments = {QFile::encodeName(dir.modelPath())};
    s.workingDirectory = QFile::encodeName(dir.path());
    s.asNobody = true;
    s.processLimit = 1;  // this process only: no thread can be added
    // The leak check at exit would need a thread of its own.
    s.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    s.timeoutSeconds = 30;
    const Outcome run = startRaw(runner, s);
    EXPECT_FALSE(run.timedOut) << "the runner waited for a thread that never started";
    EXPECT_EQ(run.exitCode, 1) << run.out.constData() << run.err.constData();
    EXPECT_EQ(run.out, "The run cannot start: its worker thread cannot be created.\n");
    EXPECT_TRUE(run.err.contains("QThread::start: Thread creation error")) << run.err.constData();
    // Nor can the thread that stops a run on a signal: said first.
    EXPECT_TRUE(run.err.startsWith(
        "The stop signals INT, TERM and HUP keep their default action (they end the process at "
        "once): their thread cannot be started: Resource temporarily unavailable\n"))
        << run.err.constData();
    expectOnlyOldResults(dir.path());
  }
}

namespace {

// As another user at the process limit: a buffer starts a reader for a pipe
// and is destroyed; says on standard error what came of it.
[[noreturn]] void startAReaderWithoutAThread() {
  ::alarm(20);  // a wait for the reader would end here
  const rlimit one{1, 1};
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup()) != 0 || ::setuid(nobodyUser()) != 0 ||
      ::setrlimit(RLIMIT_NPROC, &one) != 0)
    ::_exit(2);
  bool started = true;
  bool failed = false;
  int fd = -1;
  {
    OXTALDaemonCommonStdBuffer buffer;
    buffer.setCapture(false);
    FILE *pipe = pipeHolding("a line of the child\n");
    fd = ::fileno(pipe);
    started = buffer.startStdChannelReader(pipe, 1);
    failed = buffer.takeReaderFailure();
  }
  const bool closed = ::fcntl(fd, F_GETFD) == -1;
  std::fprintf(stderr, "started %d failed %d closed %d\n", started, failed, closed);
  // No leak check: it would need a thread of its own.
  ::_exit(0);
}

}  // namespace

// A pipe reader that cannot get a thread (the user's process limit reached)
// closes its pipe, says so and tells the model call in progress to fail;
// nothing waits for a reader that never runs.
TEST(FrontEnd, APipeReaderThatCannotGetAThread) {
  if (!canSwitchUser()) GTEST_SKIP() << "a process limit binds only another user than root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(startAReaderWithoutAThread(), ::testing::ExitedWithCode(0),
              "started 0 failed 1 closed 1");
}

// Memory that runs out while a side file is read ends the run with a
// message naming the file and status 1, not with an abort; the previous
// results file is as it was. A side file too large for the allocator's
// limit stands in for a memory limit (the address sanitizer cannot run
// under one).
TEST(FrontEnd, MemoryThatRunsOutWhileTheSideFilesAreRead) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocation limit is the address sanitizer's: this tree has none";
#else
  const QByteArray huge(6 * 1024 * 1024, 'x');  // beyond the 4 MB limit below
  struct Case {
    const char *file;
    std::function<void(const ModelDirectory &)> grow;
    QByteArray line;
  } cases[] = {
      {"variable list",
       [&](const ModelDirectory &d) {
         QByteArray vl = readFile(d.file("_.vl"));
         vl.replace("Data_Path=\"", "Data_Path=\"" + huge);
         d.write("_.vl", vl);
       },
       "Out of memory while reading the variable list (.vl)\n"},
      {"parameter data file", [&](const ModelDirectory &d) { d.setDataLine(1, "2 " + huge); },
       "Out of memory while reading the parameter files (.param, .data)\n"},
  };
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    for (const Case &c : cases) {
      SCOPED_TRACE(c.file);
      ModelDirectory dir;
      c.grow(dir);
      writeOldResults(dir.file("_.results"));
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=4");
      const RunOutcome run = runProgram(runner, {dir.modelPath()}, dir.path(), env);
      EXPECT_EQ(run.exitCode, 1) << run.out.constData() << run.err.constData();
      EXPECT_TRUE(run.out.contains(c.line + "Failed to read simulation data\n"))
          << run.out.constData();
      EXPECT_FALSE(run.err.contains("terminate called")) << run.err.constData();
      expectOnlyOldResults(dir.path());
    }
  }
#endif
}

// A relative TVK names a folder from where the runner was started, not from
// the model's folder; the gas data messages name the files that were tried.
TEST(FrontEnd, ARelativeTvkIsTakenFromTheStartFolder) {
  QTemporaryDir start;
  const QString sourceFromStart = QDir(start.path()).relativeFilePath(TVK_SOURCE_DIR);
  ASSERT_TRUE(QFileInfo(sourceFromStart).isRelative());
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory dir("pn_jack", TVK_SOURCE_DIR "/tests/models/pn_jack", "pn_jack",
                       TVK_BIN_DIR "/pn_jack_.dll");
    dir.write("_.sim", "0 0.05 0.01 1 1e-07 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n");
    dir.setDataLine(9, "2");   // PNGD00 fluid definition: air, a predefined gas
    dir.setDataLine(10, "2");  // semi perfect: cp, h, s, mu and lambda from its files
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TVK", sourceFromStart);
    const RunOutcome found = runProgram(runner, {dir.modelPath()}, start.path(), env);
    EXPECT_EQ(found.exitCode, 0) << found.out.constData() << found.err.constData();
    EXPECT_TRUE(found.out.contains(" model pn_jack terminated normally.\n"));
    env.insert("TVK", "./nothere");
    const RunOutcome missing = runProgram(runner, {dir.modelPath()}, start.path(), env);
    EXPECT_EQ(missing.exitCode, 1);
    for (const char *file : {"air_eos.data", "air_cp_h_s.data", "air_mu.data", "air_lambda.data"})
      EXPECT_TRUE(missing.out.contains("Impossible to open file '" +
                                       QFile::encodeName(start.path()) +
                                       "/nothere/libpn/data/nasa_properties/" + file + "'"))
          << file << "\n"
          << missing.out.constData();
    EXPECT_FALSE(missing.out.contains("$TVK")) << missing.out.constData();
  }
}

// A model library that the loader refuses: after the usual lines, one more
// says why.
TEST(FrontEnd, TheLoadersReasonFollowsTheRefusal) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    {
      ModelDirectory dir;
      dir.write("_.dll", "this is not a shared library\n");
      writeOldResults(dir.file("_.results"));
      const RunOutcome run = runProgram(runner, {dir.modelPath()}, dir.path());
      EXPECT_EQ(run.exitCode, 1);
      const QByteArray head =
          "Unable to load simulation model library\nCheck availability of compiled model "
          "module\n" +
          QFile::encodeName(dir.file("_.dll")) + ": ";
      const qsizetype at = run.out.indexOf(head);
      ASSERT_GE(at, 0) << run.out.constData();
      const qsizetype end = run.out.indexOf('\n', at + head.size());
      EXPECT_GT(end, at + head.size()) << "a reason after the file name";
      EXPECT_EQ(run.out.mid(end + 1), "Failed to load model\n");
      expectOnlyOldResults(dir.path());
    }
    {
      ModelDirectory dir;
      dir.remove("_.dll");
      ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("_.dll")).constData(), 0600), 0);
      const RunOutcome run = runProgram(runner, {dir.modelPath()}, dir.path());
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(
          run.out.contains("Check availability of compiled model module\ndecay_.dll is "
                           "not a regular file\nFailed to load model\n"))
          << run.out.constData();
    }
  }
}

// The runner's own messages are whole lines: none runs into the next text.
TEST(FrontEnd, TheRunnersOwnMessagesEndTheirLines) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory dir;
    dir.write("_.vl", "<VL checksum=\"0\">\n<VAR Data_Path=\"a\" HIDDEN=\"0\" SAVE_VALUE=\"1\">\n");
    const RunOutcome run = runProgram(runner, {dir.modelPath()}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.endsWith(
        "Unable to read variable information (vl-file)\nFailed to read simulation data\n"))
        << run.out.constData();
  }
}

// An initialisation that fails after its cause was said (a value of the
// data file that does not evaluate, gas data that cannot be found) ends with
// the runner's verdict and then that cause again, not with the folder hint;
// a bad value names its line of the data file.
TEST(FrontEnd, AFailedInitialisationEndsWithItsCause) {
  const QByteArray verdict =
      "Initialization of model failed\nCheck if current directory is correctly specified\n"
      "Last error reported: ";
  const QByteArray badValue =
      "Parameter PNGD00_1.frozen_temperature (line 8 of pn_jack_.data: \"293.1S\"): it is neither "
      "a number nor an expression of global parameters.\n";
  struct Case {
    const char *label;
    std::function<void(const ModelDirectory &)> spoil;
    QByteArray tvk;
    QByteArray cause;  // said before the verdict, and again at its end
  } cases[] = {
      {"a value that does not evaluate",
       [](const ModelDirectory &d) { d.setDataLine(7, "293.1S"); }, TVK_SOURCE_DIR, badValue},
      {"gas data that cannot be found",
       [](const ModelDirectory &d) {
         d.setDataLine(9, "2");   // PNGD00 fluid definition: air, a predefined gas
         d.setDataLine(10, "2");  // its properties from its files
       },
       "./nothere", "Fatal error in PNGD00 instance 1.\n"},
  };
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    for (const Case &c : cases) {
      SCOPED_TRACE(c.label);
      ModelDirectory dir("pn_jack", TVK_SOURCE_DIR "/tests/models/pn_jack", "pn_jack",
                         TVK_BIN_DIR "/pn_jack_.dll");
      c.spoil(dir);
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("TVK", QString::fromLocal8Bit(c.tvk));
      const RunOutcome run = runProgram(runner, {dir.modelPath()}, dir.path(), env);
      EXPECT_EQ(run.exitCode, 1) << run.out.constData() << run.err.constData();
      EXPECT_EQ(run.out.count(c.cause), 2) << run.out.constData();
      EXPECT_TRUE(run.out.endsWith(verdict + c.cause)) << run.out.constData();
      EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
    }
  }
}
