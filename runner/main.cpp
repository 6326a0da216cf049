// OXTALRunner: runs one model library in batch, from its start to its final
// time, and ends with the run's exit status.
#include "runner/runner_application.h"

#include <QCoreApplication>

#include <clocale>

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    // Numbers printed or parsed by the runner and the model use a point.
    std::setlocale(LC_NUMERIC, "C");
    OXTALRunnerApplication runner;
    if (!runner.parseArguments())
        return -1;
    runner.start(QThread::InheritPriority);
    const int loopResult = QCoreApplication::exec();
    runner.wait();
    return runner.finishedNormally() ? loopResult : runner.exitStatus();
}
