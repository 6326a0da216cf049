// The daemon's operations for a host that drives a model interactively: run
// settings, parameters and global parameters by name, what the results
// output writes, sends and keeps, variable values of the last results row,
// and stopping a run.
//
// Lock order: the results output's mutex is taken before the daemon's (the
// results output calls the daemon while it holds its own). So the forwards
// to the results output test their guard under the daemon mutex and call
// the results output after releasing it.
#include "runner/daemon_tavrik_open.h"
#include "runner/monitor_buffer.h"
#include "runner/results_network_client.h"
#if OXTAL_RUNNER64
#include "runner/results_zmq_transport.h"
#endif

#include <QMutexLocker>

namespace {

// The name that must stand first in a host's network selection; it marks the time column and is
// removed before the list goes to the results output.
constexpr char kTimeKey[] = "tvk_simulation_time";
// Logged after an export refuses a value. The line follows from the type the caller asked for, not
// from the type the model reports, hence the cautious wording.
constexpr char kIntegerLine[] = "Check type of parameters, it might not be an integer value\n";
constexpr char kRealLine[] = "Check type of parameters, it might not be a double value\n";
constexpr char kTextLine[] = "Check type of parameters, it might not be a string value\n";

// For log lines only: %g keeps six significant digits, so 1234567 is logged as 1.23457e+06 while
// the setting itself keeps the full value.
QString realText(double value) { return QString::asprintf("%g", value); }

}  // namespace

// Hands both sinks to the results output, which owns them from then on. The network client's
// reporter captures this daemon, so the client must not report after the daemon is gone; its
// messages go to the log and to the error output.
void OXTALDaemonTavrikOpen::installResultsSinks() {
  auto client = std::make_unique<ResultsNetworkClient>();
  client->setReporter([this](const QString &text) {
    logMessage(text);
    printError(text);
  });
  if constexpr (runnerbuild::kRunner64) {
    client->setFlushInterval(ResultsNetworkClient::kFlushIntervalMs64);
    // Read once here; prepareStream works from this copy, so a later change of the environment has
    // no effect on it.
    streamSettings_ = ZmqStreamSettings::fromEnvironment();
  }
  results_.setNetworkSink(std::move(client));
  results_.setMonitorSink(std::make_unique<MonitorBuffer>());
}

// The stream is set up at the first data read (what goes wrong is said
// where a batch run prints it), and selects its variables at each: the
// selection needs the variable list, which each data read replaces (and the
// results output's preparation clears the selection).
// Only the 64-bit build streams; the other neither compiles nor links the
// ZeroMQ end.
void OXTALDaemonTavrikOpen::prepareStream() {
#if OXTAL_RUNNER64
  ResultsNetworkClient *client = results_.networkClient();
  if (!streamSettings_.use || !client) return;
  if (!streamSetUp_) {
    // Set before the attempt, so a set-up that fails is not tried again at the next data read;
    // streaming_ keeps the outcome.
    streamSetUp_ = true;
    streaming_ = installZmqStream(*client, streamSettings_, [this](const QString &text) {
      logMessage(text);
      printError(text);
    });
  }
  if (!streaming_) return;
  QStringList names;
  // The test is for the presence of a list, not its content: an empty list that was given still
  // replaces the default, which is the saved variables.
  if (streamSettings_.variables)
    names = *streamSettings_.variables;
  else
    variables_.savedVariableNames(names);
  results_.selectNetworkVariables(names, 0);
#endif
}

// The mutex is released on return, so a caller that goes on to the results output with && does not
// hold it there, which keeps the lock order. busyGuard is asked only after loadedGuard has passed.
bool OXTALDaemonTavrikOpen::usualGuard() {
  QMutexLocker lock(&daemonMutex_);
  return loadedGuard() && busyGuard();
}

// --- run settings --------------------------------------------------------------

bool OXTALDaemonTavrikOpen::changeSetting(
    const QString &logLine, const std::function<void(OXTALDaemonTavrikCommonOptions &)> &change) {
  // No guard is tested here: a setting is accepted before the run data is read as well as during a
  // model call. The line is logged before the mutex is taken, and the change itself runs under it.
  logMessage(logLine);
  QMutexLocker lock(&daemonMutex_);
  change(settings_);
  return true;
}

// The counterpart of changeSetting: the callback copies the value out while the mutex is held, so
// it cannot see a change half made by another setter.
bool OXTALDaemonTavrikOpen::readSetting(
    const std::function<void(const OXTALDaemonTavrikCommonOptions &)> &read) {
  QMutexLocker lock(&daemonMutex_);
  read(settings_);
  return true;
}

// Defines a setter and getter pair for a real setting. Store and Read name member functions of the
// options class, and Text must be a string literal containing %1, since the line feed is joined to
// it by the preprocessor's output. For example, setTolerance(0.001) logs "Set simulation
// tolerance: 0.001" and calls setTolerance on the options. The getter accepts a null pointer and
// then writes nothing.
#define TVK_REAL_SETTING(Setter, Getter, Store, Read, Text)                               \
  bool OXTALDaemonTavrikOpen::Setter(double value) {                                      \
    return changeSetting(QStringLiteral(Text "\n").arg(realText(value)),                  \
                         [value](OXTALDaemonTavrikCommonOptions &s) { s.Store(value); }); \
  }                                                                                       \
  bool OXTALDaemonTavrikOpen::Getter(double *value) {                                     \
    return readSetting([value](const OXTALDaemonTavrikCommonOptions &s) {                 \
      if (value) *value = s.Read();                                                       \
    });                                                                                   \
  }

// The same pair for an integer setting, which the options keep under a word index instead of
// behind a named function. Setter and getter take the index from one macro argument, so they
// cannot drift apart: setSimulationMode(2) stores 2 in word 5, and simulationMode reads word 5.
#define TVK_WORD_SETTING(Setter, Getter, Word, Text)                                              \
  bool OXTALDaemonTavrikOpen::Setter(int value) {                                                 \
    return changeSetting(QStringLiteral(Text "\n").arg(value),                                    \
                         [value](OXTALDaemonTavrikCommonOptions &s) { s.setWord(Word, value); }); \
  }                                                                                               \
  bool OXTALDaemonTavrikOpen::Getter(int *value) {                                                \
    return readSetting([value](const OXTALDaemonTavrikCommonOptions &s) {                         \
      if (value) *value = s.word(Word);                                                           \
    });                                                                                           \
  }

// The first two names become methods of the daemon, the next two are called on the options.
// Swapping the last two would not compile as intended, because one stores and the other reads.
TVK_REAL_SETTING(setSimulationStartTime, simulationStartTime, setStartTime, startTime,
                 "Set simulation start time: %1")
TVK_REAL_SETTING(setSimulationEndTime, simulationEndTime, setFinalTime, finalTime,
                 "Set simulation end time: %1")
TVK_REAL_SETTING(setPrintInterval, printInterval, setPrintInterval, printInterval,
                 "Set simulation print interval: %1")
TVK_REAL_SETTING(setTolerance, tolerance, setTolerance, tolerance, "Set simulation tolerance: %1")
TVK_REAL_SETTING(setMaximumTimeStep, maximumTimeStep, setMaxTimeStep, maxTimeStep,
                 "Set simulation maximum time step: %1")
TVK_REAL_SETTING(setFixedTimeStep, fixedTimeStep, setFixedStep, fixedStep,
                 "Set simulation fixed time step: %1")

TVK_WORD_SETTING(setIntegratorType, integratorType, 15, "Set simulation integrator type: %1")
TVK_WORD_SETTING(setFixedStepIntegratorType, fixedStepIntegratorType, 16,
                 "Set fixed time step integrator type: %1")
TVK_WORD_SETTING(setSimulationMode, simulationMode, 5, "Set simulation mode: %1")
TVK_WORD_SETTING(setActivityIndexCalculation, activityIndexCalculation, 11,
                 "Set dynamic activity index calculation: %1")
TVK_WORD_SETTING(setHoldInputs, holdInputs, 17, "Set dynamic hold input option: %1")
TVK_WORD_SETTING(setLockNonPropagationStates, lockNonPropagationStates, 9,
                 "Set stabilizing lock non propagation states: %1")
TVK_WORD_SETTING(setStabilizingDiagnostics, stabilizingDiagnostics, 8,
                 "Set stabilizing diagnostics option: %1")
TVK_WORD_SETTING(setSolverType, solverType, 7, "Set solver type: %1")
TVK_WORD_SETTING(setOptimizedSolverDisabled, optimizedSolverDisabled, 18,
                 "Set disable optimized solver option: %1")
TVK_WORD_SETTING(setErrorType, errorType, 0, "Set error type: %1")

#undef TVK_REAL_SETTING
#undef TVK_WORD_SETTING

bool OXTALDaemonTavrikOpen::setFixedStepOrder(int value) {
  // The order has its own accessors in the options, not a word index, so it is written out here
  // instead of through the macro.
  return changeSetting(QStringLiteral("Set fixed time step integrator order: %1\n").arg(value),
                       [value](OXTALDaemonTavrikCommonOptions &s) { s.setOrder(value); });
}

bool OXTALDaemonTavrikOpen::fixedStepOrder(int *value) {
  return readSetting([value](const OXTALDaemonTavrikCommonOptions &s) {
    if (value) *value = s.order();
  });
}

// Replaces the whole block in one step under the mutex, so a reader gets either the old block or
// the new one. Unlike the single setters, it logs nothing.
bool OXTALDaemonTavrikOpen::setSimParams(const OXTALDaemonTavrikCommonOptions::SimParams &params) {
  QMutexLocker lock(&daemonMutex_);
  settings_.setSimParams(params);
  return true;
}

bool OXTALDaemonTavrikOpen::simParams(OXTALDaemonTavrikCommonOptions::SimParams *params) {
  QMutexLocker lock(&daemonMutex_);
  // The copy is made under the mutex, so its members belong together; a null pointer is accepted
  // and leaves nothing to copy.
  if (params) *params = settings_.simParams();
  return true;
}

// Works like setSimParams, for the options block: one replacement under the mutex, with neither a
// guard nor a log line.
bool OXTALDaemonTavrikOpen::setSimOptions(
    const OXTALDaemonTavrikCommonOptions::SimOptions &options) {
  QMutexLocker lock(&daemonMutex_);
  settings_.setSimOptions(options);
  return true;
}

bool OXTALDaemonTavrikOpen::simOptions(OXTALDaemonTavrikCommonOptions::SimOptions *options) {
  QMutexLocker lock(&daemonMutex_);
  if (options) *options = settings_.simOptions();
  return true;
}

// --- model parameters by name ---------------------------------------------------

// With the daemon mutex held: the parameter's index, or -1 when the name is
// unknown (logged by the table) or, for a setting, the parameter is read
// only.
int OXTALDaemonTavrikOpen::lockedParameterIndex(const QString &name, bool forSetting) {
  bool readOnly = false;
  const int index = parameters_.indexOf(name, &readOnly);
  if (index < 0) return -1;
  // Read-only matters for setting alone; a getter or a type query still receives the index of such
  // a parameter.
  if (forSetting && readOnly) {
    logMessage(QStringLiteral("Unable to set parameter value: %1\n").arg(name));
    logText("Read only parameters cannot be changed\n");
    return -1;
  }
  return index;
}

// One parameter read or changed by name through its export: the guard
// (setters need the run data read, getters also no model call under way),
// the index, the export call. An export result above 0 is success; 0 and
// the negative refusals (-3 bad index, -4 wrong type) are failures with
// their two log lines.
bool OXTALDaemonTavrikOpen::parameterByName(const QString &name, bool setting, const char *typeLine,
                                            const std::function<int(int)> &exportCall) {
  // Held from the guard through the export call, so nothing else that takes this mutex can come
  // between finding the index and using it. The callback therefore must not call a method that
  // locks the mutex itself.
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard() || (!setting && !busyGuard())) return false;
  const int index = lockedParameterIndex(name, setting);
  if (index < 0) return false;
  // For example, a result of 1 returns true here, while -4 falls through to the two log lines and
  // returns false.
  if (exportCall(index) > 0) return true;
  logMessage((setting ? QStringLiteral("Unable to set parameter value: %1\n")
                      : QStringLiteral("Unable to get parameter value: %1\n"))
                 .arg(name));
  logText(typeLine);
  return false;
}

bool OXTALDaemonTavrikOpen::setIntParameter(const QString &name, int value) {
  // The lambda may capture by reference because parameterByName calls it before returning. Passing
  // true asks for the setter's guard and makes a read-only parameter a refusal.
  return parameterByName(name, true, kIntegerLine,
                         [&](int index) { return library_.TVKSetParam_int(index, value); });
}

bool OXTALDaemonTavrikOpen::setRealParameter(const QString &name, double value) {
  return parameterByName(name, true, kRealLine,
                         [&](int index) { return library_.TVKSetParam_double(index, value); });
}

// Asks the model for the parameter's type first and converts the text to match, so the host need
// not know the type. That is why it does not go through parameterByName, whose caller fixes the
// export in advance. The guard is the setters' one: run data read, but a model call may be under
// way.
bool OXTALDaemonTavrikOpen::setParameterFromText(const QString &name, const QString &text) {
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard()) return false;
  const int index = lockedParameterIndex(name, true);
  if (index < 0) return false;
  int type = -1;
  // The model would not tell the type, so no conversion can be chosen; this failure adds no log
  // line of its own.
  if (library_.TVKGetParam_type(index, &type) <= 0) return false;
  switch (type) {
    case 0: {
      // Base 10 is fixed, so a leading zero does not mean octal: "010" gives 10. "12.5" is not a
      // whole number and gives 0, which is then passed to the model.
      const int value = text.toInt(nullptr, 10);  // not a whole number: 0
      if (library_.TVKSetParam_int(index, value) > 0) return true;
      logMessage(QStringLiteral("Unable to set parameter value: %1 (string converted to integer)\n")
                     .arg(name));
      return false;
    }
    case 1: {
      // The conversion uses the C locale whatever the system's settings: "1.5" gives 1.5, whereas
      // "1,5" does not parse and gives 0.0.
      const double value = text.toDouble();  // not a number: 0.0
      if (library_.TVKSetParam_double(index, value) > 0) return true;
      logMessage(QStringLiteral("Unable to set parameter value: %1 (string converted to double)\n")
                     .arg(name));
      return false;
    }
    case 2: {
      // A named array keeps the bytes alive for the whole export call; constData points into it.
      const QByteArray local = text.toLocal8Bit();
      if (library_.TVKSetParam_string(index, local.constData()) > 0) return true;
      logMessage(QStringLiteral("Unable to set parameter value: %1\n").arg(name));
      return false;
    }
    default:
      return true;
  }
}

// With the daemon mutex held: the model's type of a parameter, written
// only when the export gives one of 0 (integer), 1 (real) or 2 (text).
bool OXTALDaemonTavrikOpen::lockedParameterType(int index, int *type) {
  // Starts outside the accepted range, so an export that reports success without writing a type is
  // still refused.
  int value = -1;
  if (library_.TVKGetParam_type(index, &value) <= 0 || value < 0 || value > 2) return false;
  if (type) *type = value;
  return true;
}

bool OXTALDaemonTavrikOpen::parameterType(const QString &name, int *type) {
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard()) return false;
  // Asked as a read, so read-only parameters have a type too. The busy guard is not tested, unlike
  // in the value getters.
  const int index = lockedParameterIndex(name, false);
  return index >= 0 && lockedParameterType(index, type);
}

// The getters write their out-argument only when the model gave a value.
bool OXTALDaemonTavrikOpen::intParameter(const QString &name, int *value) {
  // The export writes to a local, so the caller's variable stays untouched on failure. With a null
  // pointer the call still tells whether the parameter can be read as an integer.
  int read = 0;
  if (!parameterByName(name, false, kIntegerLine,
                       [&](int index) { return library_.TVKGetParam_int(index, &read); }))
    return false;
  if (value) *value = read;
  return true;
}

// Same path as intParameter with the real export; a refusal logs the hint for real values.
bool OXTALDaemonTavrikOpen::realParameter(const QString &name, double *value) {
  double read = 0.0;
  if (!parameterByName(name, false, kRealLine,
                       [&](int index) { return library_.TVKGetParam_double(index, &read); }))
    return false;
  if (value) *value = read;
  return true;
}

bool OXTALDaemonTavrikOpen::textParameter(const QString &name, QString *value) {
  const char *text = nullptr;
  // Success without a text would be a value never written.
  if (!parameterByName(name, false, kTextLine, [&](int index) {
        const int result = library_.TVKGetParam_string(index, &text);
        // Turning the result into 0 makes parameterByName treat a missing text as a refusal, with
        // the usual log lines; negative results pass through unchanged.
        return result > 0 && !text ? 0 : result;
      }))
    return false;
  if (value) *value = QString::fromLocal8Bit(text);
  return true;
}

// Asks for the run data but not for an idle model, so the names can be listed during a run.
bool OXTALDaemonTavrikOpen::parameterNames(QStringList &out) {
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard()) return false;
  parameters_.parameterNames(out);
  return true;
}

bool OXTALDaemonTavrikOpen::globalParameterNames(QStringList &out) {
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard()) return false;
  parameters_.globalParameterNames(out);
  return true;
}

// --- global parameters -------------------------------------------------------------

// A global parameter set through its export: the busy guard, then a bound
// library that has the export (a missing one is "not supported" rather than
// a silent success); a result of 0 or below logs the failure lines.
bool OXTALDaemonTavrikOpen::globalParameterByName(
    const QString &name, bool resolved, const QString &failure, const char *typeLine,
    const std::function<int(const char *)> &exportCall) {
  // Unlike the setters of model parameters, this path needs an idle model, and it needs the
  // library but not the run data, so a global parameter can be set before the data is read. There
  // is no index either: the export receives the name itself.
  QMutexLocker lock(&daemonMutex_);
  if (!busyGuard()) return false;
  if (!library_.isLoaded()) {
    printError("Model is not loaded");
    return false;
  }
  // The caller tests its own export, since each value type has a different one. This check must
  // come before exportCall, which would otherwise go to an export the library does not have.
  if (!resolved) {
    const QString text =
        QStringLiteral(
            "Unable to set global parameter value: %1 (not supported by this model library)\n")
            .arg(name);
    logMessage(text);
    printError(text);
    return false;
  }
  // The model takes names in the local 8-bit encoding; the array must live until the export
  // returns.
  const QByteArray local = name.toLocal8Bit();
  if (exportCall(local.constData()) > 0) return true;
  // failure is a template whose %1 is filled in here. typeLine is null for text values, which have
  // no hint about the type.
  logMessage(failure.arg(name));
  if (typeLine) logText(typeLine);
  return false;
}

bool OXTALDaemonTavrikOpen::setIntGlobalParameter(const QString &name, int value) {
  // The export is named twice, once to test that it was found and once to call it; both must name
  // the same one.
  return globalParameterByName(
      name, library_.resolved(library_.TVKChangeOrAddIntGlobalParamValue),
      QStringLiteral("Unable to set global parameter value to parameters: %1\n"), kIntegerLine,
      [&](const char *local) { return library_.TVKChangeOrAddIntGlobalParamValue(local, value); });
}

bool OXTALDaemonTavrikOpen::setRealGlobalParameter(const QString &name, double value) {
  return globalParameterByName(
      name, library_.resolved(library_.TVKChangeOrAddRealGlobalParamValue),
      QStringLiteral("Unable to set global parameter value to parameters: %1\n"), kRealLine,
      [&](const char *local) { return library_.TVKChangeOrAddRealGlobalParamValue(local, value); });
}

bool OXTALDaemonTavrikOpen::setTextGlobalParameter(const QString &name, const QString &value) {
  // Converted outside the lambda so that the bytes outlive the export call that receives their
  // pointer.
  const QByteArray localValue = value.toLocal8Bit();
  return globalParameterByName(name, library_.resolved(library_.TVKChangeOrAddTextGlobalParamValue),
                               QStringLiteral("Unable to set global parameter value: %1\n"),
                               nullptr, [&](const char *local) {
                                 return library_.TVKChangeOrAddTextGlobalParamValue(
                                     local, localValue.constData());
                               });
}

bool OXTALDaemonTavrikOpen::globalParameterType(const QString &name, int *type) {
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard()) return false;
  // A global name can stand for several model parameters. The type reported is that of the first
  // index in the table's list, and a name without any index fails.
  const std::vector<int> indexes = parameters_.globalParameterIndexes(name);
  return !indexes.empty() && lockedParameterType(indexes.front(), type);
}

// --- results output ---------------------------------------------------------------

bool OXTALDaemonTavrikOpen::setResultsLimitExtended(bool extended) {
  // This is the pattern of the forwards below: false means that a guard refused or that the
  // results output did, and a refused guard leaves the results output uncalled.
  return usualGuard() && results_.setLimitExtended(extended);
}

bool OXTALDaemonTavrikOpen::setSavedVariables(const QStringList &names) {
  // The variable table belongs to the daemon, not to the results output, so the mutex is held
  // through the change instead of being released by usualGuard.
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard() || !busyGuard()) return false;
  variables_.setSavedVariables(names);
  return true;
}

bool OXTALDaemonTavrikOpen::savedVariableNames(QStringList &out) {
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard() || !busyGuard()) return false;
  variables_.savedVariableNames(out);
  return true;
}

bool OXTALDaemonTavrikOpen::setNetworkEnabled(bool enabled) {
  return usualGuard() && results_.setNetworkEnabled(enabled);
}

bool OXTALDaemonTavrikOpen::setNetworkServer(const QString &host, int port) {
  return usualGuard() && results_.setNetworkServer(host, port);
}

bool OXTALDaemonTavrikOpen::setNetworkIdentity(const QString &first, const QString &second) {
  return usualGuard() && results_.setNetworkIdentity(first, second);
}

// Changes the caller's list: {"tvk_simulation_time", "a", "b"} comes back as {"a", "b"}, which is
// also what the results output receives. The time key must be put in front again before the list
// is used for another call. Only the run data is required, so a selection may be made while a
// model call is under way.
bool OXTALDaemonTavrikOpen::selectNetworkVariables(QStringList &names, int selectionId) {
  {
    QMutexLocker lock(&daemonMutex_);
    if (!loadedGuard()) return false;
    // The empty test must come first, since front() needs at least one element.
    if (names.isEmpty() || names.front() != QLatin1String(kTimeKey)) {
      logText("Resultnetwork list of variables is not correct configured\n");
      return false;
    }
    names.removeFirst();
  }
  // Called after the block has released the daemon mutex, because the results output takes its own
  // mutex first and then calls the daemon.
  return results_.selectNetworkVariables(names, selectionId);
}

bool OXTALDaemonTavrikOpen::setMonitorEnabled(bool enabled) {
  return usualGuard() && results_.setMonitorEnabled(enabled);
}

bool OXTALDaemonTavrikOpen::isMonitorEnabled(bool *enabled) {
  return usualGuard() && results_.isMonitorEnabled(enabled);
}

bool OXTALDaemonTavrikOpen::selectMonitorVariables(const QStringList &names) {
  return usualGuard() && results_.selectMonitorVariables(names);
}

bool OXTALDaemonTavrikOpen::monitorVariableNames(QStringList &out) {
  return usualGuard() && results_.monitorVariableNames(out);
}

bool OXTALDaemonTavrikOpen::setMonitorMode(int mode) {
  return usualGuard() && results_.setMonitorMode(mode);
}

bool OXTALDaemonTavrikOpen::monitorMode(int *mode) {
  return usualGuard() && results_.monitorMode(mode);
}

bool OXTALDaemonTavrikOpen::setMonitorStartTime(double time) {
  return usualGuard() && results_.setMonitorStartTime(time);
}

bool OXTALDaemonTavrikOpen::monitorStartTime(double *time) {
  return usualGuard() && results_.monitorStartTime(time);
}

bool OXTALDaemonTavrikOpen::setMonitorInterval(double interval) {
  return usualGuard() && results_.setMonitorInterval(interval);
}

bool OXTALDaemonTavrikOpen::monitorInterval(double *interval) {
  return usualGuard() && results_.monitorInterval(interval);
}

bool OXTALDaemonTavrikOpen::setMonitorCapacity(int capacity) {
  return usualGuard() && results_.setMonitorCapacity(capacity);
}

bool OXTALDaemonTavrikOpen::monitorCapacity(int *capacity) {
  return usualGuard() && results_.monitorCapacity(capacity);
}

bool OXTALDaemonTavrikOpen::takeMonitorSamples(std::vector<double> &times,
                                               std::vector<double> &values) {
  // Both vectors are filled by the results output; when a guard refuses, they keep what they held.
  return usualGuard() && results_.takeMonitorSamples(times, values);
}

// --- variables ------------------------------------------------------------------------

bool OXTALDaemonTavrikOpen::variableNames(QStringList &out) {
  QMutexLocker lock(&daemonMutex_);
  if (!loadedGuard()) return false;
  variables_.names(out);
  return true;
}

bool OXTALDaemonTavrikOpen::variableValue(const QString &name, double *value) {
  // The index is found under the daemon mutex and outlives the block, so that the value can be
  // read from the results output with the mutex released.
  int index;
  {
    QMutexLocker lock(&daemonMutex_);
    if (!loadedGuard() || !busyGuard()) return false;
    index = variables_.indexOf(name);
  }
  if (index < 0) return false;
  // A defined starting value in case the results output leaves it unwritten.
  double read = 0.0;
  results_.value(index, read);
  if (value) *value = read;
  return true;
}

bool OXTALDaemonTavrikOpen::variableValues(const QStringList &names, std::vector<double> &values) {
  std::vector<int> indexes;
  {
    QMutexLocker lock(&daemonMutex_);
    if (!loadedGuard() || !busyGuard()) return false;
    for (const QString &name : names) {
      const int index = variables_.indexOf(name);
      // The search ends at the first unknown name, so the indexes cover an unbroken run from the
      // start of the list and position i in them is also position i in values.
      if (index < 0) break;
      indexes.push_back(index);
    }
  }
  // Sized for the full list even when a name was unknown. Elements added here are 0.0, while those
  // already present keep their old contents until overwritten.
  values.resize(static_cast<std::size_t>(names.size()));
  for (std::size_t i = 0; i < indexes.size(); ++i) results_.value(indexes[i], values[i]);
  // With names a, b, c and b unknown, one index was found: values has three elements, the first
  // one is read, and 1 against 3 returns false. An empty list returns true.
  return indexes.size() == static_cast<std::size_t>(names.size());
}

// --- stopping a run ------------------------------------------------------------------

// Never QThread::terminate: a thread killed inside the model library would
// leave its state, its locks and the results file half-written. The model is
// asked to stop at its next step instead, and the caller waits for the run
// call to return (unless the caller is the model's own thread, which cannot
// wait for itself).
void OXTALDaemonTavrikOpen::terminateRunThread() {
  QMutexLocker lock(&daemonMutex_);
  QThread *const thread = runThread_;
  // Clearing the pointer lets one caller make the request; a second call for the same run finds
  // null and returns at once, without waiting.
  runThread_ = nullptr;
  if (!thread || !running_) return;
  // Remembers which run is being stopped. If run 7 ends and run 8 starts before this caller wakes,
  // running_ is true again, but the changed count ends the wait.
  const quint64 run = runCount_;
  setStatus(QStringLiteral("Interrupting"));
  // The mutex must be free from here: the run may need it to reach its next step, for instance
  // when the results output calls the daemon.
  lock.unlock();
  library_.TVKRequestSimulationInterupt();
  logText("Interrupt of simulation requested\n");
  // The model's own thread has to return from here for the run to end, so waiting would block it
  // for good.
  if (thread == QThread::currentThread()) return;
  // The wait needs the mutex held and gives it up while asleep. Testing the condition first covers
  // a run that ended while the mutex was free, and the loop covers a wake-up without cause.
  lock.relock();
  while (running_ && runCount_ == run) runEnded_.wait(&daemonMutex_);
}
