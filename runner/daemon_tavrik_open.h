// The model daemon: owns one loaded model library and carries it through
// load, reading of the run data, continuation set-up, initialisation, the
// run to an end time, termination and unload.
#pragma once

#include "runner/daemon_common_model.h"
#include "runner/model_callbacks.h"
#include "runner/model_library.h"
#include "runner/model_tables.h"
#include "runner/results_json_stream.h"
#include "runner/results_output.h"
#include "runner/runner_build.h"

#if OXTAL_RUNNER64
#include "platform/tessane/sim_reader.h"
#else
#include "platform/korvash/read_sim_parameters.h"
#include "platform/pranvik/sim_records.h"
#endif

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class OXTALDaemonTavrikOpen;

#if OXTAL_RUNNER64
// The run settings of dataset `batch` (the default dataset when empty) of the
// model `modelName` in the current directory, read through the outside
// reader. Either destination may be null; nothing is copied into it then.
// False (with the reason in *error when given) when the file cannot be read;
// the destinations are then unchanged.
bool readSimSettings(tessane::SIM_PARAMS *params, tessane::SIM_OPTIONS *options,
                     const QString &modelName, const QString &batch, std::string *error = nullptr);
#endif

// The run settings: option words and numeric settings, as the run-settings
// reader fills them.
class OXTALDaemonTavrikCommonOptions {
 public:
#if OXTAL_RUNNER64
  using SimParams = tessane::SIM_PARAMS;
  using SimOptions = tessane::SIM_OPTIONS;
#else
  using SimParams = SIM_PARAMS;
  using SimOptions = SIM_OPTIONS;
#endif

  explicit OXTALDaemonTavrikCommonOptions(OXTALDaemonTavrikOpen *owner) : owner_(owner) {}
  virtual ~OXTALDaemonTavrikCommonOptions() = default;

  bool readSimulationParameters(const QString &modelName, const QString &batch);

  // Numeric settings (0.0 when the text is not a number).
  double startTime() const { return number(params_.startTime); }
  double finalTime() const { return number(params_.finalTime); }
  double printInterval() const { return number(params_.timeIncrement); }
  double maxTimeStep() const { return number(params_.maxTimeStep); }
  double tolerance() const { return number(params_.tolerance); }
  double fixedStep() const { return number(params_.fixedStep); }
  int order() const { return params_.order; }
  void setStartTime(double value) { params_.startTime = text(value); }
  void setFinalTime(double value) { params_.finalTime = text(value); }
  void setPrintInterval(double value) { params_.timeIncrement = text(value); }
  void setMaxTimeStep(double value) { params_.maxTimeStep = text(value); }
  void setTolerance(double value) { params_.tolerance = text(value); }
  void setFixedStep(double value) { params_.fixedStep = text(value); }
  void setOrder(int value) { params_.order = value; }

  int word(int index) const { return options_.word[index]; }
  void setWord(int index, int value) { options_.word[index] = value; }
  // 2 when word 1 ("print the time") is 0, else 0.
  int silentMode() const { return options_.word[1] == 0 ? 2 : 0; }
  int runFlags() const;

  const SimParams &simParams() const { return params_; }
  const SimOptions &simOptions() const { return options_; }
  void setSimParams(const SimParams &params) { params_ = params; }
  void setSimOptions(const SimOptions &options) { options_ = options; }

  static double number(const std::string &text);
  static std::string text(double value);

 private:
  SimOptions options_;
  SimParams params_;
  OXTALDaemonTavrikOpen *owner_;
};

class OXTALDaemonTavrikOpen : public OXTALDaemonCommonModel {
  Q_OBJECT
 public:
  explicit OXTALDaemonTavrikOpen(SimulationLog *log);
  ~OXTALDaemonTavrikOpen() override;

  int modelKind() const override { return 2; }
#if OXTAL_RUNNER64
  // Asks a running model to stop and waits until its run call has
  // returned; forgets the model's thread. Safe from any thread.
  void terminateModelThread() override;
  // The final time of the run settings (0.0 when its text is not a number).
  bool finalTime(double &value) override;
#endif

  // Loads the model library <modelName>_.dll of the directory (the current
  // directory in the first form).
  bool loadModel(const QString &modelName);
  bool loadModel(const QString &directory, const QString &modelName);
  bool readSimulationData(const QString &batch);
  bool prepareContinuationRun(int mode);
  bool initializeModel(int *status);
  // After a failed initialisation: the last line on standard error that
  // said what went wrong (empty when none did).
  QString initializationFailure() const { return initializationFailure_; }
  bool runSimulation(double endTime, int *status);
  bool runSimulationCosim(double endTime, double *inputs, double *outputs, int nInputs,
                          int nOutputs);
  bool runToFinalTime(int *status);
  bool runToFinalTimeCosim(double *inputs, double *outputs, int nInputs, int nOutputs);
  bool endSimulation();
  bool interruptSimulation();
  void markResultsLimitReached() { resultsLimitReached_ = true; }
  // The results output could not store the run's results (a write failure,
  // or rows that do not fit the variable list); the run then fails.
  void markResultsFailed() { resultsFailed_ = true; }
  void unloadModel();

  bool canStart();
  bool checkNotBusy();
  bool checkLoaded();

  // Results-file control used by the batch runner.
  bool setResultsFileName(const QString &name);
  bool setResultsFileEnabled(bool enabled);
  QString resultsFileName() const { return results_.resultsFileName(); }

  bool isLoaded();
  int inputCount() const { return inputCount_; }
  int outputCount() const { return outputCount_; }
  int stateCount() const { return stateCount_; }
  int implicitCount() const { return implicitCount_; }
  OXTALDaemonTavrikCommonOptions &settings() { return settings_; }
  const VariableTable &variables() const { return variables_; }
  const ParameterTable &parameters() const { return parameters_; }
  ResultsOutput &results() { return results_; }
  const ModelLibrary &library() const { return library_; }

  // Called by the callbacks when an exception stopped them: the model call
  // in progress is then failed once it has returned.
  void recordCallbackFault(std::exception_ptr fault);

  // --- Host operations (daemon_host_operations.cpp) ----------------------
  // Every one returns false, after its message, when its guard refuses:
  // "usual" ones while the run data is not read or a model call is under
  // way, "busy" ones only during a model call, "loaded" ones while the run
  // data is not read. Operations that reach the model library must not be
  // called from another thread while a run call is under way.

  // Run settings (no guard; each setter logs its value first).
  bool setSimulationStartTime(double value);
  bool simulationStartTime(double *value);
  bool setSimulationEndTime(double value);
  bool simulationEndTime(double *value);
  bool setPrintInterval(double value);
  bool printInterval(double *value);
  bool setTolerance(double value);
  bool tolerance(double *value);
  bool setMaximumTimeStep(double value);
  bool maximumTimeStep(double *value);
  bool setFixedTimeStep(double value);
  bool fixedTimeStep(double *value);
  bool setFixedStepOrder(int value);
  bool fixedStepOrder(int *value);
  bool setIntegratorType(int value);
  bool integratorType(int *value);
  bool setFixedStepIntegratorType(int value);
  bool fixedStepIntegratorType(int *value);
  bool setSimulationMode(int value);
  bool simulationMode(int *value);
  bool setActivityIndexCalculation(int value);
  bool activityIndexCalculation(int *value);
  bool setHoldInputs(int value);
  bool holdInputs(int *value);
  bool setLockNonPropagationStates(int value);
  bool lockNonPropagationStates(int *value);
  bool setStabilizingDiagnostics(int value);
  bool stabilizingDiagnostics(int *value);
  bool setSolverType(int value);
  bool solverType(int *value);
  bool setOptimizedSolverDisabled(int value);
  bool optimizedSolverDisabled(int *value);
  bool setErrorType(int value);
  bool errorType(int *value);
  bool setSimParams(const OXTALDaemonTavrikCommonOptions::SimParams &params);
  bool simParams(OXTALDaemonTavrikCommonOptions::SimParams *params);
  bool setSimOptions(const OXTALDaemonTavrikCommonOptions::SimOptions &options);
  bool simOptions(OXTALDaemonTavrikCommonOptions::SimOptions *options);

  // Model parameters by name: setters and the type need the run data
  // read, getters the usual guard. An export result of 0 or below is a
  // failure; a getter writes its out-argument only on success.
  bool setIntParameter(const QString &name, int value);
  bool setRealParameter(const QString &name, double value);
  bool setParameterFromText(const QString &name, const QString &text);
  bool parameterType(const QString &name, int *type);
  bool intParameter(const QString &name, int *value);
  bool realParameter(const QString &name, double *value);
  bool textParameter(const QString &name, QString *value);
  bool parameterNames(QStringList &out);
  bool globalParameterNames(QStringList &out);
  // Global parameters (optional exports): busy guard, and a bound library
  // that has the export ("not supported" otherwise).
  bool setIntGlobalParameter(const QString &name, int value);
  bool setRealGlobalParameter(const QString &name, double value);
  bool setTextGlobalParameter(const QString &name, const QString &value);
  bool globalParameterType(const QString &name, int *type);

  // Results output: file, network and monitor (usual guard unless noted).
  bool setResultsLimitExtended(bool extended);
  bool setSavedVariables(const QStringList &names);
  bool savedVariableNames(QStringList &out);
  bool setNetworkEnabled(bool enabled);
  bool setNetworkServer(const QString &host, int port);
  bool setNetworkIdentity(const QString &first, const QString &second);
  // Loaded guard. The list must begin with "tvk_simulation_time", which
  // is removed from the caller's list.
  bool selectNetworkVariables(QStringList &names, int selectionId);
  bool setMonitorEnabled(bool enabled);
  bool isMonitorEnabled(bool *enabled);
  bool selectMonitorVariables(const QStringList &names);
  bool monitorVariableNames(QStringList &out);
  bool setMonitorMode(int mode);
  bool monitorMode(int *mode);
  bool setMonitorStartTime(double time);
  bool monitorStartTime(double *time);
  bool setMonitorInterval(double interval);
  bool monitorInterval(double *interval);
  bool setMonitorCapacity(int capacity);
  bool monitorCapacity(int *capacity);
  bool takeMonitorSamples(std::vector<double> &times, std::vector<double> &values);

  // Variables: names (loaded guard) and values of the last results row.
  bool variableNames(QStringList &out);
  bool variableValue(const QString &name, double *value);
  // False when a name is not found; the values before it are filled.
  bool variableValues(const QStringList &names, std::vector<double> &values);

  // Stops the run under way: asks the model to interrupt and waits until
  // its run call has returned (unless called on the run's own thread);
  // forgets the run thread. Does nothing when no run call is under way.
  void terminateRunThread();

 private:
  // The operations' steps; the public operations run them so that no
  // exception leaves the daemon.
  bool loadModelSteps(const QString &directory, const QString &modelName);
  bool readSimulationDataSteps(const QString &batch);
  bool initializeModelSteps(int *status, bool &holding);
  bool runSimulationSteps(double endTime, int *status);
  bool runSimulationCosimSteps(double endTime, double *inputs, double *outputs, int nInputs,
                               int nOutputs);
  bool endSimulationSteps();
  bool interruptSimulationSteps();
  bool setResultsFileNameSteps(const QString &name);
  bool runToFinalTimeSteps(int *status);
  bool runToFinalTimeCosimSteps(double *inputs, double *outputs, int nInputs, int nOutputs);
  template <typename Operation>
  bool withoutExceptions(const char *what, Operation &&operation) noexcept;
  // Says that `what` failed: out of memory without a reason, else for it.
  void reportException(const char *what, const char *reason) noexcept;
  void printError(const char *text);
  void printError(const QString &text);
  void logAndPrintError(const char *logLine, const char *printLine);
  bool checkSavedVariables();
  bool storedResultsExist(const QString &fileName);
  bool takeCallbackFault();
  bool loadedGuard();
  bool busyGuard();
  int terminateAfterRun(bool *resultsWritten = nullptr, bool runFailed = false);
  bool checkRunStart(double endTime);
  int enterRunning(bool *beginRun);
  // What the continuation set-up tells the results output (nothing when
  // unset).
  struct ContinuationFlags {
    std::optional<bool> oldFinalValues;
    std::optional<bool> continuation;
  };
  bool decideContinuation(int mode, const QString &fileName, ContinuationFlags &flags);
  QString nonFiniteFinalValue(const double *values, int count) const;
  bool refuseCosimulationModel();
  void installResultsSinks();
  void prepareStream();
  bool usualGuard();
  bool changeSetting(const QString &logLine,
                     const std::function<void(OXTALDaemonTavrikCommonOptions &)> &change);
  bool readSetting(const std::function<void(const OXTALDaemonTavrikCommonOptions &)> &read);
  int lockedParameterIndex(const QString &name, bool forSetting);
  bool parameterByName(const QString &name, bool setting, const char *typeLine,
                       const std::function<int(int)> &exportCall);
  bool lockedParameterType(int index, int *type);
  bool globalParameterByName(const QString &name, bool resolved, const QString &failure,
                             const char *typeLine,
                             const std::function<int(const char *)> &exportCall);

  // One lock order: the results output's mutex before this one (the results
  // output calls the daemon while it holds its own), so the daemon never
  // calls the results output while it holds this mutex.
  QMutex daemonMutex_;
  bool loaded_ = false;
  ModelLibrary library_;
  int inputCount_ = 0;
  int outputCount_ = 0;
  int stateCount_ = 0;
  int implicitCount_ = 0;
  OXTALDaemonTavrikCommonOptions settings_;
  VariableTable variables_;
  ParameterTable parameters_;
  bool running_ = false;
  bool initializing_ = false;
  bool runStartPending_ = true;
  bool resultsLimitReached_ = false;
  bool resultsFailed_ = false;
  QString initializationFailure_;
  // Where a continuation goes on in the 64-bit build, which leaves the run's
  // start to the model library: the stored file's last time (unset
  // otherwise).
  std::optional<double> continuedFrom_;
  // The thread of the last run call (the model's thread), null before the
  // first run and after terminateModelThread.
  QThread *runThread_ = nullptr;
  quint64 runCount_ = 0;
  QWaitCondition runEnded_;  // woken when a run call has returned
  ChannelsRedirector redirector_{};
  ProviderHook provider_{};
  ResultsOutput results_;
  // The JSON results stream of the 64-bit build: its settings (from the
  // environment when the daemon is created), whether it was set up (at
  // the first data read) and whether it runs.
  ZmqStreamSettings streamSettings_;
  bool streamSetUp_ = false;
  bool streaming_ = false;
  QMutex faultMutex_;
  std::exception_ptr callbackFault_;
};
