// The model daemon: owns one loaded model library and carries it through
// load, reading of the run data, continuation set-up, initialisation, the
// run to an end time, termination and unload.
#pragma once

#include "runner/daemon_common_model.h"
#include "runner/model_callbacks.h"
#include "runner/model_library.h"
#include "runner/model_tables.h"
#include "runner/results_output.h"
#include "runner/runner_build.h"

#if OXTAL_RUNNER64
#include "tessane/sim_reader.h"
#else
#include "korvash/read_sim_parameters.h"
#include "pranvik/sim_records.h"
#endif

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <exception>

class OXTALDaemonTavrikOpen;

#if OXTAL_RUNNER64
// The run settings of dataset `batch` (the default dataset when empty) of the
// model `modelName` in the current directory, read through the outside
// reader. Either destination may be null; nothing is copied into it then.
// False (with the reason in *error when given) when the file cannot be read;
// the destinations are then unchanged.
bool readSimSettings(tessane::SIM_PARAMS *params, tessane::SIM_OPTIONS *options, const QString &modelName,
                     const QString &batch, std::string *error = nullptr);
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
    bool runSimulation(double endTime, int *status);
    bool runSimulationCosim(double endTime, double *inputs, double *outputs, int nInputs, int nOutputs);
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

private:
    void printError(const char *text);
    void printError(const QString &text);
    void logAndPrintError(const char *logLine, const char *printLine);
    bool checkSavedVariables();
    bool storedResultsExist(const QString &fileName);
    bool takeCallbackFault();
    bool loadedGuard();
    bool busyGuard();
    int terminateAfterRun();
    bool checkRunStart(double endTime);
    int enterRunning();
    bool refuseCosimulationModel();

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
    // The thread of the last run call (the model's thread), null before the
    // first run and after terminateModelThread.
    QThread *runThread_ = nullptr;
    quint64 runCount_ = 0;
    QWaitCondition runEnded_; // woken when a run call has returned
    ChannelsRedirector redirector_{};
    ProviderHook provider_{};
    ResultsOutput results_;
    QMutex faultMutex_;
    std::exception_ptr callbackFault_;
};
