#include "runner/runner_application.h"

#include "runner/daemon_tavrik_open.h"
#include "runner/runner_build.h"
#include "runner/simulation_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

void printStream(FILE *stream, const QString &text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

void printOut(const QString &text) { printStream(stdout, text); }

}  // namespace

bool normaliseModelName(QString &name, bool strict) {
  if (name.endsWith(QLatin1String("_.exe"), Qt::CaseInsensitive)) {
    name.chop(5);
    return true;
  }
  if (name.endsWith(QLatin1Char('_'))) {
    name.chop(1);
    return true;
  }
  if (strict) {
    std::printf("modelname must end with %s\n", "_.exe");
    std::fflush(stdout);
    return false;
  }
  return true;
}

QString executableDirectory(const QString &argument0) {
  if (argument0.contains(QLatin1Char('/'))) return QFileInfo(argument0).absolutePath();
  const QString found = QStandardPaths::findExecutable(argument0);
  if (!found.isEmpty()) return QFileInfo(found).absolutePath();
  return QCoreApplication::applicationDirPath();
}

OXTALRunnerApplication::OXTALRunnerApplication() : QThread(nullptr) {}

OXTALRunnerApplication::~OXTALRunnerApplication() = default;

bool OXTALRunnerApplication::parseArguments() {
  finishedNormally_ = false;
  if (!QCoreApplication::instance()) return false;
  if (!parseArguments(QCoreApplication::arguments())) return false;
  connect(this, &QThread::finished, QCoreApplication::instance(), &QCoreApplication::quit,
          Qt::QueuedConnection);
  return true;
}

bool OXTALRunnerApplication::parseArguments(const QStringList &arguments) {
  finishedNormally_ = false;
  if (!parseForm(arguments)) {
    printOut(QString::fromLatin1(runnerbuild::kUsage));
    return false;
  }
  // The batch text becomes part of side-file names in the model's
  // directory; it must not lead out of it.
  if (batchNumber_.contains(QLatin1Char('/'))) {
    printOut(QStringLiteral("batch number must not contain '/': %1\n").arg(batchNumber_));
    return false;
  }
  return true;
}

bool OXTALRunnerApplication::parseForm(const QStringList &arguments) {
  const QString batch = QStringLiteral("-batch");
  // The executable-named form: the program carries the model's name.
  auto fromProgram = [this, &arguments]() {
    modelName_ = QFileInfo(arguments.at(0)).fileName();
    if (!normaliseModelName(modelName_, true)) return false;
    modelDirectory_ = executableDirectory(arguments.at(0));
    return true;
  };
  auto fromPath = [this](const QString &path) {
    const QFileInfo info(path);
    modelName_ = info.fileName();
    normaliseModelName(modelName_, false);
    modelDirectory_ = info.absolutePath();
  };
  switch (arguments.size()) {
    case 1:
      return fromProgram();
    case 2:
      fromPath(arguments.at(1));
      return true;
    case 3:
      if (!fromProgram() || arguments.at(1) != batch) return false;
      batchNumber_ = arguments.at(2);
      return true;
    case 4:
      if (arguments.at(2) == batch) {
        fromPath(arguments.at(1));
        batchNumber_ = arguments.at(3);
        return true;
      }
      if (arguments.at(1) == batch) {
        fromPath(arguments.at(3));
        batchNumber_ = arguments.at(2);
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool OXTALRunnerApplication::checkModelFiles() const {
  const QString ext = batchNumber_.isEmpty() ? QString() : QLatin1Char('.') + batchNumber_;
  bool ok = true;
  auto check = [&ok](const QString &name, const char *message,
                     const QString &alternative = QString()) {
    if (QFileInfo::exists(name) || (!alternative.isEmpty() && QFileInfo::exists(alternative)))
      return;
    printOut(QString::fromLatin1(message).arg(name));
    ok = false;
  };
  check(modelName_ + QStringLiteral("_.dll"), "Model file is not found: %1\n");
  check(modelName_ + QStringLiteral("_.sim") + ext, "Simulation file is not found: %1\n",
        ext.isEmpty() ? QString() : modelName_ + QStringLiteral("_.sim"));
  check(modelName_ + QStringLiteral("_.param") + ext, "Parameter file is not found: %1\n");
  check(modelName_ + QStringLiteral("_.data") + ext, "Parameter data file is not found: %1\n");
  // The 64-bit build reads the variable list through a reader that finds
  // it by dataset name; its absence shows when the list is read.
  if constexpr (!runnerbuild::kRunner64)
    check(modelName_ + QStringLiteral("_.vl") + ext, "Variable info file is not found: %1\n");
  check(modelName_ + QStringLiteral("_.ssf"), "ssf file is not found: %1\n");
  return ok;
}

void OXTALRunnerApplication::run() {
  finishedNormally_ = false;
  SimulationLog log(QStringLiteral("OXTAL_"));
  log.open();
  log.writeDaemonLine("Starting simulation from OXTALRunner\n");
  const QString modelLine = QStringLiteral("Model:     %1\n").arg(modelName_);
  const QString directoryLine = QStringLiteral("Directory: %1\n").arg(modelDirectory_);
  log.writeDaemonLine(modelLine);
  log.writeDaemonLine(directoryLine);
  printOut(modelLine);
  printOut(directoryLine);
  if (!batchNumber_.isEmpty()) {
    const QString batchLine = QStringLiteral("Batch number: %1\n").arg(batchNumber_);
    log.writeDaemonLine(batchLine);
    printOut(batchLine);
  }
  QDir::setCurrent(modelDirectory_);
  if (!checkModelFiles()) {
    log.close();
    return;
  }

  QMutexLocker lock(&runnerMutex_);
  auto daemon = std::make_unique<OXTALDaemonTavrikOpen>(&log);
  daemon_ = daemon.get();
  daemon->setMessageCapture(false);
  auto fail = [this, &daemon](const char *text) {
    daemon.reset();
    daemon_ = nullptr;
    printOut(QString::fromLatin1(text));
  };

  const bool loaded = runnerbuild::kRunner64 ? daemon->loadModel(modelDirectory_, modelName_)
                                             : daemon->loadModel(modelName_);
  if (!loaded) {
    fail("Failed to load model\n");
  } else if (!daemon->readSimulationData(batchNumber_)) {
    fail("Failed to read simulation data\n");
  } else {
    const QString resultsName = batchNumber_.isEmpty()
                                    ? modelName_ + QStringLiteral("_.results")
                                    : modelName_ + QStringLiteral("_.results.") + batchNumber_;
    daemon->setResultsFileName(resultsName);
    daemon->setResultsFileEnabled(true);
    if (!daemon->prepareContinuationRun(0)) {
      fail("Failed to initialize model for continuation run\n");
    } else if (!daemon->initializeModel(&exitStatus_)) {
      fail("Initialization of model failed\nCheck if current directory is correctly specified\n");
    } else {
      lock.unlock();
      const bool ok = daemon->runToFinalTime(&exitStatus_);
      lock.relock();
      daemon.reset();
      daemon_ = nullptr;
      if (ok) {
        printOut(QString::fromLatin1(runnerbuild::kTerminatedNormally).arg(modelName_));
        finishedNormally_ = true;
      } else {
        printStream(stderr, QString::fromLatin1(runnerbuild::kAbnormalExit).arg(modelName_));
        // A run that did not end normally never reports success.
        if (exitStatus_ == 0) exitStatus_ = 1;
      }
    }
  }
  lock.unlock();
  log.close();
}
