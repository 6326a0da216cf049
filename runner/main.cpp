// OXTALRunner (and its 64-bit build OXTALRunner64): runs one model library in
// batch, from its start to its final time, and ends with the run's exit
// status.
#include "runner/installed_data.h"
#include "runner/runner_application.h"
#include "runner/runner_build.h"
#include "runner/stop_signals.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <unistd.h>

#if OXTAL_RUNNER64
#include "platform/ettelby/com_application.h"
#endif

namespace {

// The directory the runner was started in, as its bytes; empty when it
// cannot be told.
QByteArray startDirectory() {
  std::unique_ptr<char, void (*)(void *)> path(::getcwd(nullptr, 0), &std::free);
  return path ? QByteArray(path.get()) : QByteArray();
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
  installeddata::resolveTvkAgainst(startDirectory());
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
