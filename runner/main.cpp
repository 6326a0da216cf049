// OXTALRunner (and its 64-bit build OXTALRunner64): runs one model library in
// batch, from its start to its final time, and ends with the run's exit
// status.
#include "runner/installed_data.h"
#include "runner/runner_application.h"
#include "runner/results_json_stream.h"
#include "runner/runner_build.h"
#include "runner/stop_signals.h"

#include <QCoreApplication>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#if OXTAL_RUNNER64
#include "platform/ettelby/com_application.h"
#endif

namespace {

// The descriptors a run needs at once besides those open when it starts:
// the framework's wake-up pipes, the model library, the lock of the model
// and batch, the side files the model reads while others are open, the
// results file (the velmara example's run needs 9, the tossvik example's 7).
// The runner's log takes one more, and the JSON stream what its socket
// holds. A build with the address sanitizer needs two more: its checks of
// memory go through a pipe.
int descriptorsNeeded() {
  int needed = 9;
  const char *log = std::getenv("TVK_SIMULATIONLOGFILE");
  if (log && *log) needed += 1;
  if constexpr (runnerbuild::kRunner64)
    needed += ZmqStreamSettings::fromEnvironment().descriptors();
#if defined(__SANITIZE_ADDRESS__)
  needed += 2;
#endif
  return needed;
}

// Descriptors below `limit` that are not open (the limit may lie above the
// soft limit in force: what is open above that counts as well).
rlim_t freeDescriptors(rlim_t limit) {
  rlim_t free = 0;
  for (rlim_t fd = 0; fd < limit; ++fd)
    if (::fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF) ++free;
  return free;
}

// Too few descriptors would end the run somewhere in the frameworks, with a
// trap or an abort: the run is refused at once with one line instead. The
// soft limit is raised as far as needed when the hard one allows it.
// Called first in main, before the frameworks start.
bool enoughDescriptors() {
  // Above this many, a run finds what it needs (unless thousands are
  // open at its start, which no caller does); not counted one by one.
  constexpr rlim_t kCountedUpTo = 4096;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > kCountedUpTo) return true;
  const auto needed = static_cast<rlim_t>(descriptorsNeeded());
  // The lowest limit that leaves enough free.
  rlim_t required = limit.rlim_cur;
  rlim_t free = freeDescriptors(required);
  while (free < needed && required <= kCountedUpTo) {
    required += needed - free;
    free = freeDescriptors(required);
  }
  if (free >= needed) {
    if (required <= limit.rlim_cur) return true;
    const rlimit raised{required, limit.rlim_max};
    if (required <= limit.rlim_max && ::setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
  }
  std::fprintf(stdout,
               "Too few file descriptors: the run needs %llu (%llu besides the %llu open at its "
               "start), the limit (ulimit -n) allows %llu.\n",
               static_cast<unsigned long long>(required), static_cast<unsigned long long>(needed),
               static_cast<unsigned long long>(required - free),
               static_cast<unsigned long long>(limit.rlim_max));
  std::fflush(stdout);
  return false;
}

// A launcher may start the runner with standard input, output or error
// closed. The descriptors the run opens itself (the stop signals' pipe, the
// lock's socket, the results file, ...) would then take their numbers, and
// a line written on standard error or output would go into them: the stop
// thread would take a model's error line for a stop signal, a line could
// end up in the results file. Each closed one is opened on /dev/null first,
// so that what is written there goes nowhere and the run goes as it would
// with its streams open. Called first in main, before anything opens a
// descriptor.
void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as those below it are open.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // Without /dev/null (a bare chroot) a descriptor that takes no data
    // holds the number all the same: a write to it fails and goes nowhere.
    if (opened < 0) opened = ::open("/", O_PATH | O_DIRECTORY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

int runBatch(int argc, char *argv[]) {
  // Numbers printed or parsed by the runner and the model use a point.
  std::setlocale(LC_NUMERIC, "C");
  // INT, TERM and HUP stop the run as an interrupted run.
  stopsignals::install();
  // An installed runner reads the data files of its installation unless
  // TVK names others (then the runner's own folder is not looked up).
  installeddata::useAsDefaultTvk(&QCoreApplication::applicationDirPath);
  // The run changes into the model's folder: a relative TVK means the
  // folder it names from here.
  installeddata::resolveTvkAgainst(currentDirectory());
  OXTALRunnerApplication runner;
  QList<QByteArray> arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QByteArray(argv[i]));
  if (!runner.parseArguments(arguments)) return runner.helpRequested() ? 0 : -1;
  QObject::connect(&runner, &QThread::finished, QCoreApplication::instance(),
                   &QCoreApplication::quit, Qt::QueuedConnection);
  runner.start(QThread::InheritPriority);
  if (!runner.isRunning() && !runner.isFinished()) {
    // The thread could not be created (the framework has said why): there
    // is nothing to wait for.
    std::fputs("The run cannot start: its worker thread cannot be created.\n", stdout);
    std::fflush(stdout);
    return 1;
  }
  const int loopResult = QCoreApplication::exec();
  runner.wait();
  return runner.finishedNormally() ? loopResult : runner.exitStatus();
}

}  // namespace

int main(int argc, char *argv[]) {
  openClosedStandardStreams();
  if (!enoughDescriptors()) return 1;
  try {
#if OXTAL_RUNNER64
    COMApplication_PreInit();
    COMApplication<QCoreApplication> application(argc, argv);
    COMApplication_Init();
#else
    QCoreApplication application(argc, argv);
#endif
    return runBatch(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fputs("Out of memory: the runner cannot go on with the run.\n", stdout);
    std::fflush(stdout);
    return 1;
  }
}
