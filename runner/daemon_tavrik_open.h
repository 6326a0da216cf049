// The model daemon: owns one loaded model library and carries it through
// load, reading of the run data, continuation set-up, initialisation, the
// run to an end time, termination and unload.
#pragma once

#include "korvash/read_sim_parameters.h"
#include "pranvik/sim_records.h"
#include "runner/daemon_common_model.h"
#include "runner/model_callbacks.h"
#include "runner/model_library.h"
#include "runner/model_tables.h"
#include "runner/results_output.h"

#include <QMutex>
#include <QThread>

#include <exception>

class OXTALDaemonTavrikOpen;

// The run settings: option words and numeric settings, as the run-settings
// reader fills them.
class OXTALDaemonTavrikCommonOptions {
public:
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

    const SIM_PARAMS &simParams() const { return params_; }
    const SIM_OPTIONS &simOptions() const { return options_; }
    void setSimParams(const SIM_PARAMS &params) { params_ = params; }
    void setSimOptions(const SIM_OPTIONS &options) { options_ = options; }

    static double number(const std::string &text);
    static std::string text(double value);

private:
    SIM_OPTIONS options_;
    SIM_PARAMS params_;
    OXTALDaemonTavrikOpen *owner_;
};

class OXTALDaemonTavrikOpen : public OXTALDaemonCommonModel {
    Q_OBJECT
public:
    explicit OXTALDaemonTavrikOpen(SimulationLog *log);
    ~OXTALDaemonTavrikOpen() override;

    int modelKind() const override { return 2; }

    bool loadModel(const QString &modelName);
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
    bool takeCallbackFault();
    bool loadedGuard();
    bool busyGuard();
    int terminateAfterRun();
    bool checkRunStart(double endTime);
    int enterRunning();
    void refuseCosimulationModel();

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
    QThread *runThread_ = nullptr;
    ChannelsRedirector redirector_{};
    ProviderHook provider_{};
    ResultsOutput results_;
    QMutex faultMutex_;
    std::exception_ptr callbackFault_;
};
