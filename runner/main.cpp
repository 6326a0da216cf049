// OXTALRunner (and its 64-bit build OXTALRunner64): runs one model library in
// batch, from its start to its final time, and ends with the run's exit
// status.
#include "runner/installed_data.h"
#include "runner/runner_application.h"
#include "runner/runner_build.h"

#include <QCoreApplication>

#include <clocale>

#if OXTAL_RUNNER64
#include "platform/ettelby/com_application.h"
#endif

namespace {

int runBatch() {
  // Numbers printed or parsed by the runner and the model use a point.
  std::setlocale(LC_NUMERIC, "C");
  // An installed runner reads the data files of its installation unless
  // TVK names others (then the runner's own folder is not looked up).
  installeddata::useAsDefaultTvk(&QCoreApplication::applicationDirPath);
  OXTALRunnerApplication runner;
  if (!runner.parseArguments()) return -1;
  runner.start(QThread::InheritPriority);
  const int loopResult = QCoreApplication::exec();
  runner.wait();
  return runner.finishedNormally() ? loopResult : runner.exitStatus();
}

}  // namespace

int main(int argc, char *argv[]) {
#if OXTAL_RUNNER64
  COMApplication_PreInit();
  COMApplication<QCoreApplication> application(argc, argv);
  COMApplication_Init();
#else
  QCoreApplication application(argc, argv);
#endif
  return runBatch();
}
