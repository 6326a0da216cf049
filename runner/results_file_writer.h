// The runner's writer of the binary results file: buffers up to 100 records,
// appends them in one write and rewrites the record count after every flush;
// keeps the file below its size limit (2 GiB, or 6 GiB when the environment
// asks for the larger limit: LIMIT_EXTENDED, in the 64-bit build
// TVK_EXTEND_LIMIT_RESULT_FILE).
#pragma once

#include "platform/posix/file_descriptor.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class VariableTable;

inline constexpr std::int64_t GIGABYTE = std::int64_t{1} << 30;

class ResultsFileWriter {
 public:
  static constexpr int kRecordsPerFlush = 100;
  static constexpr int kFlushMilliseconds = 1000;

  ResultsFileWriter();
  ~ResultsFileWriter();
  ResultsFileWriter(const ResultsFileWriter &) = delete;
  ResultsFileWriter &operator=(const ResultsFileWriter &) = delete;

  void setVariableTable(const VariableTable *table) { table_ = table; }
  void prepare() {}
  bool setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  bool setFileName(const QString &name);
  QString fileName() const { return fileName_; }
  bool setContinuation(bool continuation);
  void setOldFinalValues(bool oldFinalValues) { oldFinalValues_ = oldFinalValues; }
  bool isContinuation() const { return continuation_; }
  bool isOldFinalValues() const { return oldFinalValues_; }
  void setLimitExtended(bool extended);
  bool isLimitExtended() const { return limitExtended_; }
  std::int64_t limit() const { return limit_; }
  int recordCount() const { return recordsAccepted_; }
  void endInitPhase() { initPhase_ = false; }

  // Run start: false when the writer is enabled but cannot serve the run
  // (the file cannot be opened or is not a regular file, a previous results
  // file may not be written by this user, or the stored file of a
  // continuation cannot be continued: empty, without records, of another
  // saved set, counting more records than it holds, or ending in a time
  // that is not a finite number); failure() then says why and nothing is
  // written.
  //
  // Except in a continuation (which appends to the stored file), the new
  // file is created under a temporary name beside the results file
  // ("<name>.XXXXXX", exclusive create, mode 0600) and takes the results
  // file's name only at commit(): with the first record after the
  // initialisation phase, or when the run call succeeds without one
  // (ResultsOutput::runCompleted). A run refused or failed before that
  // leaves the previous results file as it was: a new file that was never
  // committed is removed by finish(), start() and the destructor.
  bool start();
  // Gives a new file the results file's name (replacing the previous
  // file); nothing to do in a continuation or after a commit. On failure
  // the writer fails (failure() says why) and drops the run's records.
  void commit();
  void addRecord(double time, const double *values, int count, bool &limitReached, bool &written);
  // The run's end: the last flush, then the file closed. A results file
  // that is no longer found under its name (its folder removed, the file
  // unlinked or replaced during the run) fails the writer: the records are
  // in no file anyone can read.
  void finish(bool &limitReached);

  int savedVariableCount() const { return static_cast<int>(savedIndexes_.size()); }
  bool savesSubset() const { return savedVariableCount() != variableCount_; }

  // Set when the file could not be opened or written; the writer then
  // drops every further record of the run. Cleared by start(). A write
  // that fails leaves the file with the records its header counts and
  // nothing after them (in subset mode, the full record of the last
  // counted row).
  bool failed() const { return !failure_.isEmpty(); }
  QString failure() const { return failure_; }

  // The time of the last record of this run that the results file holds;
  // false when it holds none (nothing flushed yet, or a new file that never
  // took the results file's name).
  bool lastWrittenTime(double &time) const {
    if (wroteRunRecords_) time = lastWrittenTime_;
    return wroteRunRecords_;
  }

 private:
  void flush(bool &limitReached);
  bool writeHeader();
  bool writeHeaderWithCount(std::int32_t count) const;
  void failWrite(int error);
  void checkStillNamed();
  bool previousFileWritable();
  std::int64_t headerSize() const;
  std::int64_t recordBytes() const;
  bool openFile(bool keepContents);
  bool createTemporary();
  void discardTemporary();
  void fail(const QString &why);
  bool adoptStoredFile(std::int64_t size);

  const VariableTable *table_ = nullptr;
  std::vector<std::int32_t> savedIndexes_;
  int variableCount_ = 0;  // n, taken at start
  bool enabled_ = false;
  bool initPhase_ = false;
  QString fileName_;
  // Name of the new file until commit(); empty when the file written is
  // the results file itself.
  QByteArray temporaryName_;
  bool continuation_ = false;
  bool oldFinalValues_ = false;
  bool firstRecordPending_ = true;
  // Records waiting for the next flush. Left uninitialised: only what a
  // record wrote is ever written out, and a short run touches few pages of it.
  std::unique_ptr<double[]> buffer_;
  int recordsInBuffer_ = 0;
  std::size_t doublesInBuffer_ = 0;
  std::chrono::steady_clock::time_point flushTimer_;
  posixio::FileDescriptor file_;
  std::int64_t position_ = 0;     // where the next flush writes
  std::int32_t recordCount_ = 0;  // as the file's header says
  std::int32_t recordsAccepted_ = 0;
  // Subset mode: the full record of the last counted row, as the file
  // holds it after the counted records.
  std::vector<double> lastFull_;
  bool haveLastFull_ = false;
  double bufferedEndTime_ = 0.0;  // time of the last buffered record
  double lastWrittenTime_ = 0.0;  // time of the last flushed record
  bool wroteRunRecords_ = false;
  // Time of the last stored record of a continued file: the first record
  // of the run is dropped only when it does not lie after it.
  double storedEndTime_ = 0.0;
  bool limitExtended_ = false;
  std::int64_t limit_ = 2 * GIGABYTE;
  QString failure_;
};
