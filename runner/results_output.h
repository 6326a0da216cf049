// The daemon's receiver of results rows: keeps the latest values, tells the
// daemon the current time and hands each row to its sinks in a fixed order:
// the results file writer, then the network sink, then the monitor sink.
#pragma once

#include "runner/results_file_writer.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class MonitorBuffer;
class OXTALDaemonTavrikOpen;
class ResultsNetworkClient;
class VariableTable;

// A consumer of results rows besides the file: the results network client
// and the in-memory monitor plug in here. A slot without a sink passes every
// row by.
class ResultsSink {
 public:
  virtual ~ResultsSink() = default;
  virtual void setVariableTable(const VariableTable *table) = 0;
  // After the variable list was read (a new data load).
  virtual void prepare() = 0;
  // At each initialisation and at the first run call after a data load.
  virtual void start() = 0;
  virtual void beginRun() = 0;
  // One row: the time, n values, and the number of records the file writer
  // has accepted so far, this one included.
  virtual void add(double time, const double *values, int count, int recordIndex) = 0;
  // The run failed (its failure line, without a line end): told before
  // end(), once per run.
  virtual void runFailed(const QString &line) { (void)line; }
  virtual void end() = 0;
};

class ResultsOutput {
 public:
  explicit ResultsOutput(OXTALDaemonTavrikOpen *owner);
  ~ResultsOutput();
  ResultsOutput(const ResultsOutput &) = delete;
  ResultsOutput &operator=(const ResultsOutput &) = delete;

  void setVariableTable(const VariableTable *table);
  void prepare();
  // False when the file writer cannot serve the run (its reason is then
  // printed and logged through the owner).
  bool start();
  void beginRun();
  void addRecord(const double *row, int count);
  // The run call returned success: a new results file that no record of
  // the run has committed yet replaces the previous one now (the rows of
  // the initialisation are the run's results). False, reported, when that
  // fails.
  bool runCompleted();
  // The final flush and the close of the results file, then the other
  // sinks' end. False when the results of the run could not all be written
  // (reported once, when it happened); the run then has failed.
  // `runFailure` is the line that failed the run otherwise (empty when it
  // did not fail); the sinks are told the failure of the results file
  // before it.
  bool end(const QString &runFailure = QString());
  // The time of the last record of this run in the results file; false
  // when the file holds none of the run's records.
  bool lastWrittenTime(double &time) const;
  // The end of the stored file a continuation goes on from, as start()
  // read it; false when none was read.
  bool storedEndTime(double &time) const;
  double currentTime() const;
  bool value(int index, double &out) const;

  bool setResultsFileEnabled(bool enabled);
  bool setResultsFileName(const QString &name);
  QString resultsFileName() const;
  void setContinuation(bool continuation);
  void setOldFinalValues(bool oldFinalValues);
  bool isContinuation() const;
  bool isOldFinalValues() const;
  bool setLimitExtended(bool extended);
  bool isLimitExtended() const;
  int recordCount() const;
  OXTALDaemonTavrikOpen *owner() const { return owner_; }

  // The two other sinks; the network sink receives only the rows the file
  // writer accepted, the monitor every accepted row. The daemon installs
  // the results network client and the monitor, which the forwards below
  // configure; any other sink only receives rows.
  void setNetworkSink(std::unique_ptr<ResultsSink> sink);
  void setMonitorSink(std::unique_ptr<ResultsSink> sink);
  void setNetworkSink(std::unique_ptr<ResultsNetworkClient> client);
  void setMonitorSink(std::unique_ptr<MonitorBuffer> monitor);
  // The installed client (null without one); it locks itself.
  ResultsNetworkClient *networkClient() const { return networkClient_; }

  // Forwards to the network client and the monitor, under this object's
  // mutex; false when that sink is not installed.
  bool setNetworkEnabled(bool enabled);
  bool setNetworkServer(const QString &host, int port);
  bool setNetworkIdentity(const QString &first, const QString &second);
  bool selectNetworkVariables(const QStringList &names, int selectionId);
  bool setMonitorEnabled(bool enabled);
  bool isMonitorEnabled(bool *enabled) const;
  bool selectMonitorVariables(const QStringList &names);
  bool monitorVariableNames(QStringList &out) const;
  bool setMonitorMode(int mode);
  bool monitorMode(int *mode) const;
  bool setMonitorStartTime(double time);
  bool monitorStartTime(double *time) const;
  bool setMonitorInterval(double interval);
  bool monitorInterval(double *interval) const;
  bool setMonitorCapacity(int capacity);
  bool monitorCapacity(int *capacity) const;
  bool takeMonitorSamples(std::vector<double> &times, std::vector<double> &values);

 private:
  enum class LimitWording { AddRecord, End };
  const char *limitText() const;
  void reactToLimit(LimitWording wording);
  // A run under way is asked to stop unless the failure comes at the end
  // of the output, after the run.
  void reportWriterFailure(bool duringRun);
  void reportRowMismatch(int count);

  OXTALDaemonTavrikOpen *owner_;
  const VariableTable *table_ = nullptr;
  mutable QMutex mutex_;
  double currentTime_ = 0.0;
  std::vector<double> values_;
  int variableCount_ = 0;
  bool limitReached_ = false;
  bool writerFailureReported_ = false;
  bool rowMismatchReported_ = false;
  ResultsFileWriter fileWriter_;
  std::unique_ptr<ResultsSink> network_;
  std::unique_ptr<ResultsSink> monitor_;
  ResultsNetworkClient *networkClient_ = nullptr;  // network_ when it is the client
  MonitorBuffer *monitorBuffer_ = nullptr;         // monitor_ when it is the monitor
};
