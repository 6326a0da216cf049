#include "runner/daemon_tavrik_open.h"

#include "runner/stop_signals.h"

#include "platform/ettelby/com_results_file.h"
#include "platform/pranvik/dataset_names.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kStderr[] = "STDERR: ";
constexpr char kStdout[] = "STDOUT: ";

// Clears the daemon's running flag under the daemon mutex when released, and
// wakes whoever waits for the run call to end.
class RunningFlagGuard {
 public:
  RunningFlagGuard(bool &flag, QMutex &mutex, QWaitCondition &ended)
      : flag_(&flag), mutex_(&mutex), ended_(&ended) {}
  ~RunningFlagGuard() { release(); }
  RunningFlagGuard(const RunningFlagGuard &) = delete;
  RunningFlagGuard &operator=(const RunningFlagGuard &) = delete;
  void release() {
    if (!flag_) return;
    QMutexLocker lock(mutex_);
    *flag_ = false;
    flag_ = nullptr;
    ended_->wakeAll();
  }

 private:
  bool *flag_;
  QMutex *mutex_;
  QWaitCondition *ended_;
};

QString exceptionText(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception &e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

}  // namespace

// --- callbacks handed to the model library ---------------------------------
// No exception may leave them: the model's C code is on the stack.

extern "C" {

static void printCallback(ChannelsRedirector *record, int channel, const char *text) {
  if (!record || !record->context) return;
  auto *buffer = static_cast<OXTALDaemonCommonStdBuffer *>(record->context);
  try {
    if (channel == 1)
      buffer->print(kStdout, text);
    else if (channel == 2)
      buffer->print(kStderr, text);
  } catch (...) {
    // A text that cannot be routed (out of memory) is lost.
  }
}

static void reservedCallback(ChannelsRedirector *) {}

static int redirectChannelCallback(ChannelsRedirector *record, std::intptr_t handle, int channel) {
  const int fd = static_cast<int>(handle);
  if (!record || !record->context || handle < 0 || handle != fd) return 0;
  FILE *stream = ::fdopen(fd, "r");
  if (!stream) {
    ::close(fd);
    return 0;
  }
  // A reader that cannot be started has closed the stream and said so; the
  // model call in progress then fails.
  return static_cast<OXTALDaemonCommonStdBuffer *>(record->context)
                 ->startStdChannelReader(stream, channel)
             ? 1
             : 0;
}

static void resultsCallback(ProviderHook *record, const double *row, int count) {
  if (!record || !record->context) return;
  auto *output = static_cast<ResultsOutput *>(record->context);
  try {
    output->addRecord(row, count);
  } catch (...) {
    if (OXTALDaemonTavrikOpen *owner = output->owner())
      owner->recordCallbackFault(std::current_exception());
  }
}

}  // extern "C"

// --- run settings ----------------------------------------------------------

double OXTALDaemonTavrikCommonOptions::number(const std::string &text) {
  bool ok = false;
  const double value = QByteArray::fromStdString(text).toDouble(&ok);
  return ok ? value : 0.0;
}

std::string OXTALDaemonTavrikCommonOptions::text(double value) {
  return QByteArray::number(value, 'g', 17).toStdString();
}

int OXTALDaemonTavrikCommonOptions::runFlags() const {
#if OXTAL_RUNNER64
  return options_.getEncodedRunType();
#else
  return composeRunType(options_.word);
#endif
}

#if OXTAL_RUNNER64
bool readSimSettings(tessane::SIM_PARAMS *params, tessane::SIM_OPTIONS *options,
                     const QString &modelName, const QString &batch, std::string *error) {
  const std::string dataSet = batch.isEmpty() ? DataSetNameUtils::getDefaultDataSetName()
                                              : batch.toLocal8Bit().toStdString();
  const std::string path = DataSetNameUtils::getFilePathFromDataSetName(
      modelName.toLocal8Bit().toStdString(), "sim", dataSet, std::string(), "_", false);
  tessane::SimReader reader(path);
  auto defaultOptions = std::make_shared<tessane::SIM_OPTIONS>();
  auto defaultParams = std::make_shared<tessane::SIM_PARAMS>();
  reader.setDefaultOptions(defaultOptions);
  reader.setDefaultParams(defaultParams);
  std::string why;
  if (!reader.read(why)) {
    if (error) *error = path.empty() ? "no run-settings file for dataset " + dataSet : why;
    return false;
  }
  // The option record is copied as the 84 bytes it is.
  if (options) std::memcpy(options, reader.getOptions(), sizeof(tessane::SIM_OPTIONS));
  if (params) *params = *reader.getParams();
  return true;
}
#endif

bool OXTALDaemonTavrikCommonOptions::readSimulationParameters(const QString &modelName,
                                                              const QString &batch) {
  if (owner_) owner_->logText("Reading simulation parameters and options\n");
  std::string error;
#if OXTAL_RUNNER64
  const bool read = readSimSettings(&params_, &options_, modelName, batch, &error);
#else
  const bool read = ReadSimParameters(params_, options_, modelName.toLocal8Bit().toStdString(),
                                      batch.toLocal8Bit().toStdString(), 0, &error) != 0;
#endif
  if (read) return true;
  if (owner_) {
    owner_->logText("Failed to read simulation parameters and options\n");
    const QString why =
        QStringLiteral("Run settings: %1\n").arg(QString::fromLocal8Bit(error.c_str()));
    owner_->logMessage(why);
    owner_->printMessage(kStderr, why);
  }
  return false;
}

// --- daemon ------------------------------------------------------------------

OXTALDaemonTavrikOpen::OXTALDaemonTavrikOpen(SimulationLog *log)
    : OXTALDaemonCommonModel(log),
      library_(this),
      settings_(this),
      variables_(this),
      parameters_(this),
      results_(this) {
  redirector_.print = &printCallback;
  redirector_.reserved = &reservedCallback;
  redirector_.activatePipe = &redirectChannelCallback;
  redirector_.context = &messageBuffer();
  provider_.results = &resultsCallback;
  provider_.context = &results_;
  results_.setVariableTable(&variables_);
  installResultsSinks();
}

OXTALDaemonTavrikOpen::~OXTALDaemonTavrikOpen() {
  stopsignals::clearInterruptTarget(this);
  // Also a library that was bound but whose run data was never read: the
  // model has created its system record at the set-up calls.
  if (library_.isLoaded()) {
    library_.TVKSignalModelUnload();
    unloadModel();
  }
}

void OXTALDaemonTavrikOpen::printError(const char *text) { printMessage(kStderr, text); }

void OXTALDaemonTavrikOpen::printError(const QString &text) { printMessage(kStderr, text); }

void OXTALDaemonTavrikOpen::logAndPrintError(const char *logLine, const char *printLine) {
  logText(logLine);
  printError(printLine);
}

void OXTALDaemonTavrikOpen::recordCallbackFault(std::exception_ptr fault) {
  {
    QMutexLocker lock(&faultMutex_);
    if (!callbackFault_) callbackFault_ = fault;
  }
  if (library_.TVKRequestSimulationInterupt) library_.TVKRequestSimulationInterupt();
}

bool OXTALDaemonTavrikOpen::takeCallbackFault() {
  std::exception_ptr fault;
  {
    QMutexLocker lock(&faultMutex_);
    std::swap(fault, callbackFault_);
  }
  if (!fault) return false;
  const QString text =
      QStringLiteral("A results row could not be handled: %1\n").arg(exceptionText(fault));
  logMessage(text);
  printError(text);
  return true;
}

void OXTALDaemonTavrikOpen::reportException(const char *what, const char *reason) noexcept {
  char line[512];
  if (reason)
    std::snprintf(line, sizeof line, "Failure while %s: %s\n", what, reason);
  else
    std::snprintf(line, sizeof line, "Out of memory while %s\n", what);
  try {
    logText(line);
    printError(line);
  } catch (...) {
    // Said without the message buffer, which needs memory of its own.
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
}

// An operation of the daemon that an exception stops (memory that runs out
// in the runner's own work) fails with a message naming what it was doing;
// no exception leaves the daemon.
template <typename Operation>
bool OXTALDaemonTavrikOpen::withoutExceptions(const char *what, Operation &&operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc &) {
    reportException(what, nullptr);
  } catch (const std::exception &e) {
    reportException(what, e.what());
  } catch (...) {
    reportException(what, "unknown exception");
  }
  return false;
}

// The usual guards, with the daemon mutex held.
bool OXTALDaemonTavrikOpen::loadedGuard() {
  if (loaded_) return true;
  printError("Model is not loaded");
  return false;
}

bool OXTALDaemonTavrikOpen::busyGuard() {
  if (initializing_) {
    printError("Simulation is already being initialized");
    return false;
  }
  if (running_) {
    printError("Simulation is already running");
    return false;
  }
  return true;
}

bool OXTALDaemonTavrikOpen::canStart() {
  QMutexLocker lock(&daemonMutex_);
  return loadedGuard() && busyGuard();
}

bool OXTALDaemonTavrikOpen::checkNotBusy() {
  QMutexLocker lock(&daemonMutex_);
  return busyGuard();
}

bool OXTALDaemonTavrikOpen::checkLoaded() {
  QMutexLocker lock(&daemonMutex_);
  return loadedGuard();
}

bool OXTALDaemonTavrikOpen::isLoaded() {
  QMutexLocker lock(&daemonMutex_);
  return loaded_;
}

bool OXTALDaemonTavrikOpen::loadModel(const QString &modelName) {
  return loadModel(QDir::currentPath(), modelName);
}

bool OXTALDaemonTavrikOpen::loadModel(const QString &directory, const QString &modelName) {
  return withoutExceptions("loading the model library",
                           [&] { return loadModelSteps(directory, modelName); });
}

bool OXTALDaemonTavrikOpen::loadModelSteps(const QString &directory, const QString &modelName) {
  QMutexLocker lock(&daemonMutex_);
  setStatus(QString::fromLatin1(runnerbuild::kStatusLoadError));
  setStartTime(0.0);
  setEndTime(0.0);
  inputCount_ = outputCount_ = stateCount_ = implicitCount_ = 0;
  setModelName(modelName);
  logText("Loading simulation model\n");
  if (library_.load(directory, modelName) != 1) return false;
  library_._setChannelsRedirector(&redirector_);
  library_.TVKInitSizes(&inputCount_, &outputCount_, &stateCount_, &implicitCount_);
  library_._setProviderHookC(&provider_);
  // A stop signal interrupts this model's initialisation or run.
  stopsignals::setInterruptTarget(this, library_.TVKRequestSimulationInterupt);
  if (runnerbuild::kStatusLoaded) setStatus(QString::fromLatin1(runnerbuild::kStatusLoaded));
  return true;
}

// The runner's saved set (the variable list) and the model's (the save-flag
// file) decide the layout of the one results file that both write: they must
// be the same, or the records would not match the header.
bool OXTALDaemonTavrikOpen::checkSavedVariables() {
  const QString ssfName = modelName() + QStringLiteral("_.ssf");
  SaveFlags flags;
  if (!readSaveFlags(ssfName, flags)) {
    const QString text = QStringLiteral("Cannot open the save-flag file %1\n").arg(ssfName);
    logMessage(text);
    printError(text);
    return false;
  }
  const int n = variables_.count();
  if (flags.lineCount != n) {
    const QString text = QStringLiteral(
                             "The variable list %1 has %2 variables, the save-flag file %3 has %4 "
                             "lines: they do not describe the same model.\n")
                             .arg(variables_.fileName())
                             .arg(n)
                             .arg(ssfName)
                             .arg(flags.lineCount);
    logMessage(text);
    printError(text);
    return false;
  }
  std::vector<std::int32_t> saved;
  variables_.savedVariableIndexes(saved);
  if (saved != flags.saved) {
    const QString text =
        QStringLiteral(
            "The variable list %1 saves %2 variables, the save-flag file %3 saves %4%5: the "
            "results "
            "file would not be readable.\n")
            .arg(variables_.fileName())
            .arg(saved.size())
            .arg(ssfName)
            .arg(flags.saved.size())
            .arg(saved.size() == flags.saved.size() ? QStringLiteral(" others") : QString());
    logMessage(text);
    printError(text);
    return false;
  }
  return true;
}

bool OXTALDaemonTavrikOpen::readSimulationData(const QString &batch) {
  return withoutExceptions("reading the run data", [&] { return readSimulationDataSteps(batch); });
}

bool OXTALDaemonTavrikOpen::readSimulationDataSteps(const QString &batch) {
  logMessage(QStringLiteral("Read Simulation Data: %1\n").arg(batch));
  if (runnerbuild::kStatusDataLoadError)
    setStatus(QString::fromLatin1(runnerbuild::kStatusDataLoadError));
  QMutexLocker lock(&daemonMutex_);
  const QByteArray base = (modelName() + QStringLiteral("_")).toLocal8Bit();
  const QByteArray extension = batch.toLocal8Bit();
  library_._constructFileNames(base.constData(), batch.isEmpty() ? nullptr : extension.constData());

  // A refusal unloads the library; the model, which has created its system
  // record by now, is told first so that it can release it.
  auto refuse = [this](const char *text) {
    if (text) printError(text);
    stopsignals::clearInterruptTarget(this);
    library_.TVKSignalModelUnload();
    library_.unload();
    loaded_ = false;
    return false;
  };
  // Memory that runs out while a side file is read refuses the run data,
  // naming the file.
  const char *step = "reading the run settings (.sim)";
  try {
    if (!settings_.readSimulationParameters(modelName(), batch))
      return refuse("Unable to read simulation parameters and options\n");
    step = "reading the parameter files (.param, .data)";
    if (!parameters_.read(modelName(), batch)) {
      if (!parameters_.errorText().isEmpty()) {
        logMessage(parameters_.errorText());
        printError(parameters_.errorText());
      }
      return refuse("Unable to read parameter information (param file)\n");
    }
    step = "reading the variable list (.vl)";
    const bool variablesRead = runnerbuild::kRunner64
                                   ? variables_.readVariableList(modelName(), batch)
                                   : variables_.read(modelName(), batch);
    if (!variablesRead) {
      logMessage(variables_.errorText());
      printError(variables_.errorText());
      return refuse("Unable to read variable information (vl-file)");
    }
    step = "reading the save-flag file (.ssf)";
    if (!checkSavedVariables()) return refuse("Unable to read variable information (vl-file)");
  } catch (const std::bad_alloc &) {
    parameters_.clearParameters();
    variables_.setVariables({});
    reportException(step, nullptr);
    return refuse(nullptr);
  }
  // The results output takes its own mutex first (it calls back into the
  // daemon under it), so it is never called with the daemon mutex held.
  lock.unlock();
  try {
    results_.prepare();
    prepareStream();
  } catch (const std::bad_alloc &) {
    lock.relock();
    reportException("preparing the results output", nullptr);
    return refuse(nullptr);
  }
  lock.relock();
  runStartPending_ = true;
  loaded_ = true;
  setStatus(QString::fromLatin1(runnerbuild::kStatusDataLoaded));
  return true;
}

// A continuation needs the results file it continues; without one the run
// is an ordinary run, and says so.
bool OXTALDaemonTavrikOpen::storedResultsExist(const QString &fileName) {
  if (QFileInfo::exists(fileName)) return true;
  const QString line =
      QStringLiteral(
          "No results file %1 to continue: the run starts at the start time of the run settings.\n")
          .arg(fileName);
  logMessage(line);
  printError(line);
  return false;
}

namespace {

// Whether the full record a results file of a saved subset holds after its
// counted rows (`full`: the time and every variable) is that of its last
// counted row: the same time and the same saved values, bit for bit. A
// file that saves every variable holds that state in the row itself.
bool holdsStateOfLastRow(COMResultsFile &stored, const double *full) {
  if (stored.variableField() > 0) return true;
  double *last = nullptr;
  int count = 0;
  stored.getFinalValues(&last, &count, true);
  std::unique_ptr<double, void (*)(void *)> owned(last, &std::free);
  const std::vector<std::int32_t> &indexes = stored.savedIndexes();
  if (!last || count != static_cast<int>(indexes.size()) + 1) return false;
  bool same = std::memcmp(&last[0], &full[0], sizeof(double)) == 0;
  for (std::size_t j = 0; same && j < indexes.size(); ++j)
    same = std::memcmp(&last[j + 1], &full[1 + indexes[j]], sizeof(double)) == 0;
  return same;
}

}  // namespace

// The parameters take the final values: a value that is not a finite number
// (of a run that went on past such values, or of a file edited) is no value
// to start from. What the refusal says of the first such one; empty when
// every value is a number.
QString OXTALDaemonTavrikOpen::nonFiniteFinalValue(const double *values, int count) const {
  const double *end = values + count;
  const double *first = std::find_if(values, end, [](double v) { return !std::isfinite(v); });
  if (first == end) return {};
  const int index = static_cast<int>(first - values);
  const QList<VariableRecord> &records = variables_.variables();
  const QString name = index < records.size() && !records[index].name.isEmpty()
                           ? records[index].name
                           : QStringLiteral("(unnamed)");
  return QStringLiteral(
             "holds a value that is not a finite number in the record of all variables of its "
             "last counted row: the variable %1 (number %2 of the variable list) is %3")
      .arg(name)
      .arg(index + 1)
      .arg(std::isnan(*first) ? QStringLiteral("nan") : QString::number(*first));
}

bool OXTALDaemonTavrikOpen::prepareContinuationRun(int mode) {
  return withoutExceptions("preparing the continuation run", [&] {
    // The results output is asked and told without the daemon mutex held.
    const QString fileName = results_.resultsFileName();
    ContinuationFlags flags;
    const bool ok = decideContinuation(mode, fileName, flags);
    if (flags.oldFinalValues) results_.setOldFinalValues(*flags.oldFinalValues);
    if (flags.continuation) results_.setContinuation(*flags.continuation);
    return ok;
  });
}

bool OXTALDaemonTavrikOpen::decideContinuation(int mode, const QString &fileName,
                                               ContinuationFlags &flags) {
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard() || !busyGuard()) return false;
  bool oldFinalValues = false;
  bool continuation = false;
  switch (mode) {
    case 0:
      oldFinalValues = settings_.word(6) != 0;
      continuation = settings_.word(4) == 1;
      break;
    case 1:
      oldFinalValues = true;
      break;
    case 2:
      continuation = true;
      break;
    default:
      break;
  }

  continuedFrom_.reset();
  if constexpr (runnerbuild::kRunner64) {
    // The model library reads the previous results file itself, as the
    // run flags tell it; only the writer's flags are set here.
    if (oldFinalValues) {
      logText("Initialize simulator for old final values.\n");
    }
    // Without a stored file the model runs an ordinary run, and so does
    // the writer (it would otherwise drop the rows of the
    // initialisation).
    if (continuation && !storedResultsExist(fileName)) continuation = false;
    if (continuation) {
      logText("Initialize simulator for continuation run.\n");
      // The run starts where the stored file ends (the model takes that
      // time from the file): a final time not after it is refused before
      // the run, as in the other build.
      COMResultsFile stored(fileName.toLocal8Bit().toStdString());
      double storedStart = 0.0;
      double storedEnd = 0.0;
      if (stored.open() && stored.getStartAndEndTime(storedStart, storedEnd))
        continuedFrom_ = storedEnd;
    }
    flags.oldFinalValues = oldFinalValues;
    flags.continuation = continuation;
    return true;
  }
  bool haveTimes = false;
  double storedStart = 0.0;
  double storedEnd = 0.0;
  if (oldFinalValues) {
    logText("Initialize model with last values from result file.\n");
    flags.oldFinalValues = true;
    COMResultsFile stored(fileName.toLocal8Bit().toStdString());
    stored.setExpectedVariableCount(variables_.count());
    if (!stored.open()) {
      logMessage(QStringLiteral("Unable to open result file: %1 .\n").arg(fileName));
      logMessage(QString::fromLocal8Bit(stored.errorText().c_str()) + QLatin1Char('\n'));
      printError("Result file cannot be opened, old values cannot be initialized.\n");
      return false;
    }
    haveTimes = stored.getStartAndEndTime(storedStart, storedEnd);
    double *values = nullptr;
    int count = 0;
    stored.getFinalValues(&values, &count, false);
    std::unique_ptr<double, void (*)(void *)> owned(values, &std::free);
    // A file of a saved subset holds the final values in the record of all
    // variables after its last counted row, and in nothing else there.
    const bool subset = stored.variableField() <= 0 && stored.recordCount() > 0;
    QString unusable;
    const bool whole = values && count == variables_.count() + 1;
    if (subset && (!values || count < variables_.count() + 1))
      unusable = QStringLiteral("ends before the record of all variables of its last counted row");
    else if (whole && !holdsStateOfLastRow(stored, values))
      unusable = QStringLiteral(
          "holds after its last counted row no record of all variables of that row (a run "
          "writing it was stopped between its rows and their count)");
    else if (whole)
      unusable = nonFiniteFinalValue(values + 1, count - 1);
    if (!unusable.isEmpty()) {
      const QString line = QStringLiteral("The results file '%1' %2.\n").arg(fileName, unusable);
      logMessage(line);
      printError(line);
      printError("No final values found, old values cannot be initialized.\n");
      return false;
    }
    if (!values) {
      logText("No final results found in result file.\n");
      printError("No final values found, old values cannot be initialized.\n");
      return false;
    }
    if (count != variables_.count() + 1) {
      logText("Number of variables in result file do not match with model.\n");
      printError(
          "Number of variables in result file does not match with model, old values cannot be "
          "initialized.\n");
      return false;
    }
    for (int i = 1; i < count; ++i) {
      int parameter = -1;
      int kind = 0;
      library_.TVKFindParamFromVariable(i - 1, &parameter, &kind);
      if (parameter != -1 && (kind == 1 || kind == 2))
        library_.TVKSetParam_double(parameter, values[i]);
    }
  } else {
    flags.oldFinalValues = false;
  }

  if (continuation && !oldFinalValues) {
    // The stored end time is where the run goes on. Without a stored file
    // the model runs an ordinary run, and so does the writer.
    if (!storedResultsExist(fileName)) {
      continuation = false;
    } else {
      COMResultsFile stored(fileName.toLocal8Bit().toStdString());
      haveTimes = stored.open() && stored.getStartAndEndTime(storedStart, storedEnd);
    }
  }
  if (continuation) {
    logText("Initialize simulator for continuation run.\n");
    flags.continuation = true;
    if (haveTimes) settings_.setStartTime(storedEnd);
  } else {
    flags.continuation = false;
  }
  return true;
}

// The batch run supplies no co-simulation inputs and reads no outputs. The
// 64-bit build runs such a model all the same (with the reported counts and
// no arrays); the other build refuses it.
bool OXTALDaemonTavrikOpen::refuseCosimulationModel() {
  if (runnerbuild::kRunner64 || (inputCount_ == 0 && outputCount_ == 0)) return false;
  logText("Model defines cosimulation input/outputs\n");
  logText("This model is not supported in varlo simulator\n");
  printError("Model defines cosimulation input/outputs");
  printError("This model is not supported in varlo simulator");
  return true;
}

// The steps give the model back (initializing_) on every way out of theirs;
// an exception that ends them after they took it is given back here. A call
// refused because another initialisation holds the model never took it, and
// leaves that one's hold alone.
bool OXTALDaemonTavrikOpen::initializeModel(int *status) {
  bool holding = false;
  const bool ok = withoutExceptions("initialising the model",
                                    [&] { return initializeModelSteps(status, holding); });
  if (holding) {
    QMutexLocker lock(&daemonMutex_);
    initializing_ = false;
  }
  return ok;
}

// `holding` tells whether this initialisation holds the model.
bool OXTALDaemonTavrikOpen::initializeModelSteps(int *status, bool &holding) {
  logText("Initializing model for simulation\n");
  QMutexLocker lock(&daemonMutex_);
  setStatus(QStringLiteral("Init error"));
  setStartTime(0.0);
  setEndTime(0.0);
  if (!loadedGuard() || !busyGuard()) return false;
  resultsFailed_ = false;
  initializationFailure_.clear();
  // What goes wrong from here is said on standard error; its last line is
  // kept for the runner's verdict (on every way out, before the daemon's
  // own closing lines).
  struct FailureNote {
    OXTALDaemonTavrikOpen *daemon;
    bool kept = false;
    void keep() {
      if (kept) return;
      kept = true;
      daemon->initializationFailure_ =
          QString::fromLocal8Bit(daemon->messageBuffer().stopNotingErrors());
    }
    ~FailureNote() {
      try {
        keep();
      } catch (...) {
        // Out of memory: the verdict goes without the line.
      }
    }
  } failureNote{this};
  messageBuffer().startNotingErrors();
  // The initialisation holds the model from here (the guards refuse
  // others); the results output is started without the daemon mutex.
  initializing_ = holding = true;
  lock.unlock();
  const bool started = results_.start();
  lock.relock();
  if (!started) {
    failureNote.keep();
    initializing_ = holding = false;
    printError("Initialization failed.\n");
    return false;
  }
  // A continuation goes on from the stored file as the results output has
  // just read it, the reading its count comes from and the model's state
  // too (the file may have grown since the continuation was decided).
  double storedEnd = 0.0;
  if (results_.storedEndTime(storedEnd)) {
    if constexpr (runnerbuild::kRunner64)
      continuedFrom_ = storedEnd;
    else
      settings_.setStartTime(storedEnd);
  }
  if (refuseCosimulationModel()) {
    initializing_ = holding = false;
    return false;
  }
  const int disableOptimized = settings_.word(18);
  library_.TVKDisableOptimizedSolver(disableOptimized);
  logText(disableOptimized == 0   ? "Optimized solver is enabled\n"
          : disableOptimized == 1 ? "Optimized solver is disabled\n"
                                  : "Unknown optimized solver state\n");
  library_.TVKSetStabilizingOptions((settings_.word(8) != 0 ? 2 : 0) |
                                    (settings_.word(9) != 0 ? 1 : 0));
  library_.TVKSetMinDisHanOption(settings_.word(10));
  library_.TVKSetFinalTime(settings_.finalTime());

  const int runFlags = settings_.runFlags();
  const bool fixedStep = (runFlags & (1 << 5)) != 0;
  const double start = settings_.startTime();
  const double print = settings_.printInterval();
  const int integratorType = (runFlags & (1 << 6)) ? 0 : 1;
  const int in = inputCount_;
  const int out = outputCount_;
  const bool olderFixedStep = fixedStep && !library_.TVKSetUpFixedStepSolver2;
  lock.unlock();

  int result;
  if (!fixedStep) {
    result = library_.OXTALInitModel(start, print, settings_.maxTimeStep(), settings_.tolerance(),
                                     settings_.word(0), settings_.silentMode(), settings_.word(2),
                                     settings_.word(3), runFlags, settings_.word(7), in, out,
                                     nullptr, nullptr);
  } else if (!olderFixedStep) {
    result = library_.TVKSetUpFixedStepSolver2(start, in, out, runFlags, integratorType,
                                               settings_.order(), settings_.fixedStep(), print);
  } else {
    if (settings_.word(6) != 0 || settings_.word(4) == 1) {
      printError(
          "The simulation, entering in continuation run mode or use old final values mode, might "
          "lead "
          "to erroneous results.\n");
      printError(runnerbuild::kRecompileForFixedStep);
    }
    result = library_.TVKSetUpFixedStepSolver(start, in, out, integratorType, settings_.order(),
                                              settings_.fixedStep(), print);
  }
  if (takeCallbackFault() && result == 0) result = 1;
  if (messageBuffer().takeReaderFailure() && result == 0) result = 1;
  if (resultsFailed_ && result == 0) result = 1;
  resultsFailed_ = false;
  *status = result;
  failureNote.keep();

  if (result == 0) {
    lock.relock();
    initializing_ = holding = false;
    runStartPending_ = true;
    setStatus(QStringLiteral("Initialized"));
    return true;
  }
  if (library_.OXTALTerminate() != 0)
    logAndPrintError("modelInit : Error detected in TVKTerminate\n",
                     "modelInit : Error detected in TVKTerminate");
  lock.relock();
  if (fixedStep)
    logAndPrintError("Initialization (Fixedstep) of model failed\n",
                     "Initialization (Fixedstep) failed.\n");
  else
    logAndPrintError("Initialization of model failed\n", "Initialization failed.\n");
  initializing_ = holding = false;
  return false;
}

// Steps shared by the two run calls, with the daemon mutex held: the
// status word, the times, the end-before-start test and the guards.
bool OXTALDaemonTavrikOpen::checkRunStart(double endTime) {
  setStatus(QStringLiteral("Simulation error"));
  const double start = continuedFrom_.value_or(settings_.startTime());
  setStartTime(start);
  setEndTime(endTime);
  if (!(start < endTime)) {
    logAndPrintError("Simulation end time is not after simulation start time\n",
                     "Simulation end time is not after simulation start time\n");
    return false;
  }
  return loadedGuard() && busyGuard();
}

// The run begins, with the daemon mutex held; returns the priority mode
// applied to the running thread. *beginRun tells whether the results output
// must be told that a run begins (which the caller does once it has
// released the daemon mutex).
int OXTALDaemonTavrikOpen::enterRunning(bool *beginRun) {
  initializing_ = false;
  running_ = true;
  *beginRun = runStartPending_;
  runStartPending_ = false;
  setStatus(QStringLiteral("Running"));
  runThread_ = QThread::currentThread();
  ++runCount_;
  const int priority = runPriority();
  if (priority == 1)
    runThread_->setPriority(QThread::LowPriority);
  else if (priority == 2)
    runThread_->setPriority(QThread::IdlePriority);
  return priority;
}

bool OXTALDaemonTavrikOpen::runSimulation(double endTime, int *status) {
  return withoutExceptions("running the model",
                           [&] { return runSimulationSteps(endTime, status); });
}

bool OXTALDaemonTavrikOpen::runSimulationSteps(double endTime, int *status) {
  logText("Start model simulation\n");
  QMutexLocker lock(&daemonMutex_);
  if (!checkRunStart(endTime)) return false;
  if (refuseCosimulationModel()) return false;
  bool beginRun = false;
  const int priority = enterRunning(&beginRun);
  RunningFlagGuard guard(running_, daemonMutex_, runEnded_);
  QThread *const thread = QThread::currentThread();
  const int in = inputCount_;
  const int out = outputCount_;
  lock.unlock();
  if (beginRun) results_.beginRun();

  *status = library_.OXTALdoAStep2(endTime, in, out, nullptr, nullptr);
  if (takeCallbackFault() && *status == 0) *status = 1;
  if (messageBuffer().takeReaderFailure() && *status == 0) *status = 1;
  if (*status == 0 && !results_.runCompleted()) *status = 1;
  thread->setPriority(QThread::NormalPriority);
  if (resultsLimitReached_) {
    *status = 1;
    resultsLimitReached_ = false;
  }
  if (resultsFailed_) {
    *status = 1;
    resultsFailed_ = false;
  }
  if (*status != 0) {
    logAndPrintError("Simulation aborted because of failure.\n",
                     "Simulation aborted because of failure.");
    guard.release();
    return false;
  }
  if (priority == 1 || priority == 2) thread->setPriority(QThread::NormalPriority);
  setStatus(QStringLiteral("Finished"));
  guard.release();
  return true;
}

bool OXTALDaemonTavrikOpen::runSimulationCosim(double endTime, double *inputs, double *outputs,
                                               int nInputs, int nOutputs) {
  return withoutExceptions("running the model", [&] {
    return runSimulationCosimSteps(endTime, inputs, outputs, nInputs, nOutputs);
  });
}

bool OXTALDaemonTavrikOpen::runSimulationCosimSteps(double endTime, double *inputs, double *outputs,
                                                    int nInputs, int nOutputs) {
  logText("Start model simulation\n");
  QMutexLocker lock(&daemonMutex_);
  if (!checkRunStart(endTime)) return false;
  if (nInputs != inputCount_ || nOutputs != outputCount_) {
    logAndPrintError("Invalid input/output definitions for cosimulation\n",
                     "Invalid input/output definitions for cosimulation");
    return false;
  }
  bool beginRun = false;
  const int priority = enterRunning(&beginRun);
  RunningFlagGuard guard(running_, daemonMutex_, runEnded_);
  QThread *const thread = QThread::currentThread();
  lock.unlock();
  if (beginRun) results_.beginRun();

  int result = library_.OXTALdoAStep2(endTime, nInputs, nOutputs, inputs, outputs);
  if (takeCallbackFault() && result == 0) result = 1;
  if (messageBuffer().takeReaderFailure() && result == 0) result = 1;
  if (result == 0 && !results_.runCompleted()) result = 1;
  if (priority == 1 || priority == 2) thread->setPriority(QThread::NormalPriority);
  const bool failed = resultsFailed_;
  resultsFailed_ = false;
  if (result == 0 && !resultsLimitReached_ && !failed) {
    logText("Simulation of model finished normally\n");
    setStatus(QStringLiteral("Finished"));
    guard.release();
    return true;
  }
  logAndPrintError("Simulation aborted because of failure.\n",
                   "Simulation aborted because of failure.");
  resultsLimitReached_ = false;
  guard.release();
  return false;
}

// Termination after a run: the model ends its run even when the run failed.
// *resultsWritten (when given) tells whether the results output wrote every
// result of the run, to the last flush and the closing of the file.
// `runFailed` tells the results output that the run failed.
int OXTALDaemonTavrikOpen::terminateAfterRun(bool *resultsWritten, bool runFailed) {
  int code = 0;
  {
    QMutexLocker lock(&daemonMutex_);
    if (!library_.isLoaded()) return 0;
    code = library_.OXTALTerminate();
    if (code != 0)
      logAndPrintError("Error detected in simulation end\n", "Error detected in simulation end");
    // The unfinished last line of the model's text is printed now.
    if constexpr (runnerbuild::kRunner64) messageBuffer().flushPendingLines();
  }
  const bool written =
      results_.end(runFailed   ? QStringLiteral("Simulation aborted because of failure.")
                   : code != 0 ? QStringLiteral("Error detected in simulation end")
                               : QString());
  if (resultsWritten) *resultsWritten = written;
  QMutexLocker lock(&daemonMutex_);
  runStartPending_ = true;
  return code;
}

bool OXTALDaemonTavrikOpen::runToFinalTime(int *status) {
  const bool ok = withoutExceptions("running the model to its final time",
                                    [&] { return runToFinalTimeSteps(status); });
  if (!ok && *status == 0) *status = 1;
  return ok;
}

bool OXTALDaemonTavrikOpen::runToFinalTimeSteps(int *status) {
  const bool ok = runSimulation(settings_.finalTime(), status);
  bool written = true;
  const int code = terminateAfterRun(&written, !ok);
  // A termination that reports an error fails the run, also when the run
  // itself went well: its code becomes the run's status. So do results
  // that could not all be written (the last flush or the closing of the
  // file failed), with status 1.
  if (ok && code != 0) *status = code;
  if (ok && code == 0 && !written) *status = 1;
  return ok && code == 0 && written;
}

bool OXTALDaemonTavrikOpen::runToFinalTimeCosim(double *inputs, double *outputs, int nInputs,
                                                int nOutputs) {
  return withoutExceptions("running the model to its final time", [&] {
    return runToFinalTimeCosimSteps(inputs, outputs, nInputs, nOutputs);
  });
}

bool OXTALDaemonTavrikOpen::runToFinalTimeCosimSteps(double *inputs, double *outputs, int nInputs,
                                                     int nOutputs) {
  const bool ok = runSimulationCosim(settings_.finalTime(), inputs, outputs, nInputs, nOutputs);
  terminateAfterRun(nullptr, !ok);
  return true;
}

bool OXTALDaemonTavrikOpen::endSimulation() {
  return withoutExceptions("ending the model's run", [&] { return endSimulationSteps(); });
}

bool OXTALDaemonTavrikOpen::endSimulationSteps() {
  {
    QMutexLocker lock(&daemonMutex_);
    if (!loaded_) {
      printError("Model is not loaded");
      return false;
    }
    if (initializing_) {
      logAndPrintError("Simulation is initializing\n", "Simulation is initializing");
      return false;
    }
    if (running_) {
      logAndPrintError("Simulation is still running\n", "Simulation is still running");
      return false;
    }
  }
  terminateAfterRun();
  return true;
}

#if OXTAL_RUNNER64
void OXTALDaemonTavrikOpen::terminateModelThread() { terminateRunThread(); }

bool OXTALDaemonTavrikOpen::finalTime(double &value) {
  QMutexLocker lock(&daemonMutex_);
  value = settings_.finalTime();
  return true;
}
#endif

bool OXTALDaemonTavrikOpen::interruptSimulation() {
  return withoutExceptions("interrupting the run", [&] { return interruptSimulationSteps(); });
}

bool OXTALDaemonTavrikOpen::interruptSimulationSteps() {
  QMutexLocker lock(&daemonMutex_);
  if (!loaded_) {
    printError("Model is not loaded");
    return false;
  }
  if (!initializing_ && !running_) {
    printError("Simulation is not running");
    return false;
  }
  setStatus(QStringLiteral("Interrupting"));
  lock.unlock();
  library_.TVKRequestSimulationInterupt();
  logText("Interrupt of simulation requested\n");
  printMessage(kStdout, "Interrupt of simulation requested");
  return true;
}

void OXTALDaemonTavrikOpen::unloadModel() {
  // Also on the way out of a run that memory failed: the library is always
  // unloaded; a line that cannot be logged, or text that cannot be saved, is
  // dropped (no exception may leave a destructor).
  try {
    logText("Unloading simulation model\n");
  } catch (...) {
  }
  QMutexLocker lock(&daemonMutex_);
  stopsignals::clearInterruptTarget(this);
  library_.unload();
  try {
    messageBuffer().saveToOverflowFile();
  } catch (...) {
  }
  loaded_ = false;
  setStatus(QStringLiteral("Unloaded"));
  setStartTime(0.0);
  setEndTime(0.0);
  inputCount_ = outputCount_ = stateCount_ = implicitCount_ = 0;
}

// The results output is called without the daemon mutex: its mutex comes
// first in the lock order.
bool OXTALDaemonTavrikOpen::setResultsFileName(const QString &name) {
  return withoutExceptions("naming the results file",
                           [&] { return setResultsFileNameSteps(name); });
}

bool OXTALDaemonTavrikOpen::setResultsFileNameSteps(const QString &name) {
  {
    QMutexLocker lock(&daemonMutex_);
    if (!loadedGuard() || !busyGuard()) return false;
    const QByteArray local = name.toLocal8Bit();
    library_._changeResultFileName(local.constData());
  }
  return results_.setResultsFileName(name);
}

bool OXTALDaemonTavrikOpen::setResultsFileEnabled(bool enabled) {
  return withoutExceptions("switching the results file",
                           [&] { return usualGuard() && results_.setResultsFileEnabled(enabled); });
}
