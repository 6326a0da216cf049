/*
 * Passes results rows on under one mutex: it checks a row's length, keeps a copy as the latest
 * values, then offers the row to the file writer, the network sink and the monitor sink. prepare()
 * fixes the row length, start() clears the flags that keep a failure from being reported twice,
 * and end() finishes the file before the sinks. The public methods defined here hold the
 * non-recursive mutex even while they call the owner, so the owner must not call them back from
 * there. The private helpers rely on their caller's lock.
 */
#include "runner/results_output.h"

#include "runner/daemon_tavrik_open.h"
#include "runner/model_tables.h"
#include "runner/monitor_buffer.h"
#include "runner/results_network_client.h"
#include "runner/runner_build.h"
#include "runner/stop_signals.h"

#include <QMutexLocker>

#include <algorithm>

namespace {
constexpr char kStderr[] = "STDERR: ";
}

ResultsOutput::ResultsOutput(OXTALDaemonTavrikOpen *owner) : owner_(owner) {}

ResultsOutput::~ResultsOutput() {
  // Waits for a call still under way on another thread. The sinks and the file writer are
  // destroyed after this body, once the lock is released.
  QMutexLocker lock(&mutex_);
  values_.clear();
  variableCount_ = 0;
  table_ = nullptr;
  owner_ = nullptr;
}

void ResultsOutput::setVariableTable(const VariableTable *table) {
  QMutexLocker lock(&mutex_);
  // variableCount_ keeps the old list's size until prepare(), so rows are checked against that
  // size in between. The table is borrowed, not owned.
  table_ = table;
  fileWriter_.setVariableTable(table);
  if (network_) network_->setVariableTable(table);
  if (monitor_) monitor_->setVariableTable(table);
}

void ResultsOutput::setNetworkSink(std::unique_ptr<ResultsSink> sink) {
  QMutexLocker lock(&mutex_);
  // Cleared before the assignment below destroys the old sink, so the typed pointer never outlives
  // its object. The new sink gets the table at once, but prepare() and start() only when they next
  // come.
  networkClient_ = nullptr;
  network_ = std::move(sink);
  if (network_) network_->setVariableTable(table_);
}

void ResultsOutput::setMonitorSink(std::unique_ptr<ResultsSink> sink) {
  QMutexLocker lock(&mutex_);
  monitorBuffer_ = nullptr;
  monitor_ = std::move(sink);
  if (monitor_) monitor_->setVariableTable(table_);
}

void ResultsOutput::setNetworkSink(std::unique_ptr<ResultsNetworkClient> client) {
  // The raw pointer is taken before ownership moves. The other overload locks the mutex itself, so
  // the typed pointer has to be set under a second lock; in between, the forwards return false.
  ResultsNetworkClient *typed = client.get();
  setNetworkSink(std::unique_ptr<ResultsSink>(std::move(client)));
  QMutexLocker lock(&mutex_);
  networkClient_ = typed;
}

void ResultsOutput::setMonitorSink(std::unique_ptr<MonitorBuffer> monitor) {
  MonitorBuffer *typed = monitor.get();
  setMonitorSink(std::unique_ptr<ResultsSink>(std::move(monitor)));
  QMutexLocker lock(&mutex_);
  monitorBuffer_ = typed;
}

void ResultsOutput::prepare() {
  QMutexLocker lock(&mutex_);
  // Fixes the row length addRecord() accepts until the next prepare(): a list of 3 variables means
  // rows of 4 doubles, the time first. Without a table the count is 0.
  variableCount_ = table_ ? table_->count() : 0;
  values_.assign(static_cast<std::size_t>(variableCount_), 0.0);
  currentTime_ = 0.0;
  fileWriter_.prepare();
  if (network_) network_->prepare();
  if (monitor_) monitor_->prepare();
}

bool ResultsOutput::start() {
  QMutexLocker lock(&mutex_);
  currentTime_ = 0.0;
  limitReached_ = false;
  writerFailureReported_ = false;
  rowMismatchReported_ = false;
  // The sinks are started even when the file writer fails; the caller learns of the failure from
  // the result.
  const bool ok = fileWriter_.start();
  if (network_) network_->start();
  if (monitor_) monitor_->start();
  if (!ok && owner_) {
    owner_->logMessage(fileWriter_.failure());
    owner_->printMessage(kStderr, fileWriter_.failure());
    writerFailureReported_ = true;
  }
  return ok;
}

void ResultsOutput::beginRun() {
  QMutexLocker lock(&mutex_);
  currentTime_ = 0.0;
  fileWriter_.endInitPhase();
  if (network_) network_->beginRun();
  if (monitor_) monitor_->beginRun();
}

void ResultsOutput::addRecord(const double *row, int count) {
  QMutexLocker lock(&mutex_);
  // A row that does not fit is dropped whole: neither the latest values nor any sink sees it. The
  // check also keeps the copy below within values_.
  if (count < 1 || count - 1 != variableCount_ || !row) {
    reportRowMismatch(count);
    return;
  }
  const int n = variableCount_;
  currentTime_ = row[0];
  std::copy(row + 1, row + 1 + n, values_.begin());
  if (owner_) owner_->setCurrentTime(currentTime_);
  // Once the limit is reached, the file and the network get no more rows until the next start(),
  // while the latest values and the monitor go on. The flag is false on entry to this block, so a
  // limit met by a row is reacted to once.
  if (!limitReached_) {
    bool written = false;
    fileWriter_.addRecord(row[0], row + 1, n, limitReached_, written);
    if (limitReached_ && owner_) reactToLimit(LimitWording::AddRecord);
    if (fileWriter_.failed()) reportWriterFailure(true);
    if (written && network_) network_->add(row[0], row + 1, n, fileWriter_.recordCount());
  }
  if (monitor_) monitor_->add(row[0], row + 1, n, fileWriter_.recordCount());
}

bool ResultsOutput::runCompleted() {
  QMutexLocker lock(&mutex_);
  fileWriter_.commit();
  if (!fileWriter_.failed()) return true;
  // A failure reported earlier is not printed again, but the result is still false.
  // markResultsFailed() is not called here: the result tells the caller.
  if (!writerFailureReported_ && owner_) {
    writerFailureReported_ = true;
    owner_->logMessage(fileWriter_.failure());
    owner_->printMessage(kStderr, fileWriter_.failure());
  }
  return false;
}

bool ResultsOutput::end(const QString &runFailure) {
  QMutexLocker lock(&mutex_);
  // currentTime() gives 0 again after the run, while value() still returns the last row.
  currentTime_ = 0.0;
  bool limit = false;
  // The file is finished first because this last flush can still fail or meet the limit, and the
  // network sink must hear of that before its end(). `limit` stands for this flush and
  // limitReached_ for the rows before it; either one outranks runFailure.
  fileWriter_.finish(limit);
  if (limit && owner_) reactToLimit(LimitWording::End);
  const bool written = !fileWriter_.failed();
  if (!written) reportWriterFailure(false);
  // Rows the network sink was given may not have reached the file: it is
  // told why the run failed, the file's failure first.
  QString failure = !written                   ? fileWriter_.failure()
                    : (limit || limitReached_) ? QString::fromLatin1(limitText())
                                               : runFailure;
  // A run that a stop signal ended early did not reach its final time,
  // though its rows are all in the file: the sinks are told with the line
  // the runner ends such a run with.
  if (failure.isEmpty() && owner_ && stopsignals::received() != 0) {
    double time = 0.0;
    const bool haveTime = fileWriter_.lastWrittenTime(time);
    failure = stopsignals::stopLine(owner_->modelName(), stopsignals::received(), haveTime, time);
  }
  // limitText() ends with a line end, which runFailed() must not get. A text of blanks alone then
  // counts as no failure.
  failure = failure.trimmed();
  if (!failure.isEmpty() && network_) network_->runFailed(failure);
  if (network_) network_->end();
  if (monitor_) monitor_->end();
  return written;
}

bool ResultsOutput::lastWrittenTime(double &time) const {
  QMutexLocker lock(&mutex_);
  return fileWriter_.lastWrittenTime(time);
}

const char *ResultsOutput::limitText() const {
  return fileWriter_.isLimitExtended() ? "The results file exceeds the 6 GigaBytes limit.\n"
                                       : "The results file exceeds the 2 GigaBytes limit.\n";
}

void ResultsOutput::reactToLimit(LimitWording wording) {
  // owner_ is used without a test from here on, so callers check it first.
  const bool extended = fileWriter_.isLimitExtended();
  const char *limitText = this->limitText();
  owner_->markResultsLimitReached();
  // At the end of the output the model has terminated already: the 64-bit
  // build asks it for no interrupt then (there is no run to stop, and the
  // daemon would only say so).
  if (wording == LimitWording::AddRecord || !runnerbuild::kRunner64) owner_->interruptSimulation();
  owner_->logText(limitText);
  owner_->logText("To avoid this problem, reduce the number of saved variables\n");
  owner_->logText("or increase the print interval.\n\n");
  owner_->printMessage(kStderr, "The simulation has been stopped before\n");
  // The console text continues the sentence begun just above, hence the lower-case wording for the
  // 2 GigaBytes limit at the end. The other cases print limitText unchanged.
  if (wording == LimitWording::End && !extended)
    owner_->printMessage(kStderr, "the results file exceeds the 2 GigaBytes limit.\n");
  else
    owner_->printMessage(kStderr, limitText);
  owner_->printMessage(kStderr, "To avoid this problem, reduce the number of saved variables\n");
  owner_->printMessage(kStderr, "or increase the print interval.\n");
}

// A results file that cannot be written loses the run's results: say so
// once and stop the run, which then counts as failed. At the end of the
// output the model has terminated: there is no run to stop.
void ResultsOutput::reportWriterFailure(bool duringRun) {
  // start() and runCompleted() set the same flag: after a failure they reported, this returns
  // before the owner is marked or interrupted.
  if (writerFailureReported_ || !owner_) return;
  writerFailureReported_ = true;
  owner_->logMessage(fileWriter_.failure());
  owner_->printMessage(kStderr, fileWriter_.failure());
  owner_->markResultsFailed();
  if (duringRun) owner_->interruptSimulation();
}

// Rows that do not fit the variable list would never reach the file: say so
// once and stop the run rather than end it with an empty results file.
void ResultsOutput::reportRowMismatch(int count) {
  // The model may send more rows before it stops; the flag keeps them from repeating the message.
  if (rowMismatchReported_ || !owner_) return;
  rowMismatchReported_ = true;
  // `count` includes the time and variableCount_ does not, so equal numbers are a mismatch too: 3
  // variables need rows of 4 values.
  const QString text = QStringLiteral(
                           "The model sends results rows of %1 values, the variable list has %2 "
                           "variables: no results can be stored.\n")
                           .arg(count)
                           .arg(variableCount_);
  owner_->logMessage(text);
  owner_->printMessage(kStderr, text);
  owner_->markResultsFailed();
  owner_->interruptSimulation();
}

double ResultsOutput::currentTime() const {
  QMutexLocker lock(&mutex_);
  return currentTime_;
}

bool ResultsOutput::value(int index, double &out) const {
  QMutexLocker lock(&mutex_);
  // The caller gets 0.0 with false before prepare(), with an empty list or for an index out of
  // range. Between prepare() and the first row the call succeeds, also with 0.0.
  out = 0.0;
  if (values_.empty() || index < 0 || index >= variableCount_) return false;
  out = values_[static_cast<std::size_t>(index)];
  return true;
}

bool ResultsOutput::setResultsFileEnabled(bool enabled) {
  QMutexLocker lock(&mutex_);
  return fileWriter_.setEnabled(enabled);
}

bool ResultsOutput::setResultsFileName(const QString &name) {
  QMutexLocker lock(&mutex_);
  return fileWriter_.setFileName(name);
}

QString ResultsOutput::resultsFileName() const {
  QMutexLocker lock(&mutex_);
  return fileWriter_.fileName();
}

void ResultsOutput::setContinuation(bool continuation) {
  QMutexLocker lock(&mutex_);
  fileWriter_.setContinuation(continuation);
}

void ResultsOutput::setOldFinalValues(bool oldFinalValues) {
  QMutexLocker lock(&mutex_);
  fileWriter_.setOldFinalValues(oldFinalValues);
}

bool ResultsOutput::storedEndTime(double &time) const {
  QMutexLocker lock(&mutex_);
  return fileWriter_.storedEndTime(time);
}

bool ResultsOutput::isContinuation() const {
  QMutexLocker lock(&mutex_);
  return fileWriter_.isContinuation();
}

bool ResultsOutput::isOldFinalValues() const {
  QMutexLocker lock(&mutex_);
  return fileWriter_.isOldFinalValues();
}

bool ResultsOutput::setLimitExtended(bool extended) {
  QMutexLocker lock(&mutex_);
  fileWriter_.setLimitExtended(extended);
  return true;
}

bool ResultsOutput::isLimitExtended() const {
  QMutexLocker lock(&mutex_);
  return fileWriter_.isLimitExtended();
}

int ResultsOutput::recordCount() const {
  QMutexLocker lock(&mutex_);
  return fileWriter_.recordCount();
}

// --- forwards to the network client and the monitor -------------------------

bool ResultsOutput::setNetworkEnabled(bool enabled) {
  // networkClient_ is null without a sink and also with a sink installed as a plain ResultsSink.
  // False therefore means either that there is no client to configure or that the client itself
  // returned false.
  QMutexLocker lock(&mutex_);
  return networkClient_ && networkClient_->setEnabled(enabled);
}

bool ResultsOutput::setNetworkServer(const QString &host, int port) {
  // The client may connect inside this call, and a row arriving meanwhile waits in addRecord() for
  // the mutex.
  QMutexLocker lock(&mutex_);
  return networkClient_ && networkClient_->setServer(host, port);
}

bool ResultsOutput::setNetworkIdentity(const QString &first, const QString &second) {
  QMutexLocker lock(&mutex_);
  return networkClient_ && networkClient_->setIdentity(first, second);
}

bool ResultsOutput::selectNetworkVariables(const QStringList &names, int selectionId) {
  QMutexLocker lock(&mutex_);
  return networkClient_ && networkClient_->selectVariables(names, selectionId);
}

bool ResultsOutput::setMonitorEnabled(bool enabled) {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->setEnabled(enabled);
}

bool ResultsOutput::isMonitorEnabled(bool *enabled) const {
  QMutexLocker lock(&mutex_);
  // Without a monitor `enabled` is left untouched, so test the result before reading it. The other
  // monitor getters below behave the same way.
  return monitorBuffer_ && monitorBuffer_->isEnabled(enabled);
}

bool ResultsOutput::selectMonitorVariables(const QStringList &names) {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->selectVariables(names);
}

bool ResultsOutput::monitorVariableNames(QStringList &out) const {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->selectedVariableNames(out);
}

bool ResultsOutput::setMonitorMode(int mode) {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->setMode(mode);
}

bool ResultsOutput::monitorMode(int *mode) const {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->mode(mode);
}

bool ResultsOutput::setMonitorStartTime(double time) {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->setStartTime(time);
}

bool ResultsOutput::monitorStartTime(double *time) const {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->startTime(time);
}

bool ResultsOutput::setMonitorInterval(double interval) {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->setInterval(interval);
}

bool ResultsOutput::monitorInterval(double *interval) const {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->interval(interval);
}

bool ResultsOutput::setMonitorCapacity(int capacity) {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->setCapacity(capacity);
}

bool ResultsOutput::monitorCapacity(int *capacity) const {
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->capacity(capacity);
}

bool ResultsOutput::takeMonitorSamples(std::vector<double> &times, std::vector<double> &values) {
  // The mutex keeps addRecord() from handing the monitor a row while samples are taken. Without a
  // monitor both vectors stay as they were.
  QMutexLocker lock(&mutex_);
  return monitorBuffer_ && monitorBuffer_->takeSamples(times, values);
}
