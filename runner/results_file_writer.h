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
  // (the results file is not one this user may write, or a new one cannot
  // be made in its folder, or the stored file of a continuation cannot be
  // continued: empty, without records, of another saved set, counting more
  // records than it holds, or ending in a time that is not a finite number);
  // failure() then says why and no record of the run is
  // written.
  //
  // Except in a continuation (which appends to the stored file), the run's
  // records go to the results file only from commit(): with the first record
  // after the initialisation phase, or when the run call succeeds without one
  // (ResultsOutput::runCompleted). Until then they are held here, and the
  // previous results file is left as it was: a run refused or failed before
  // that leaves it untouched. At commit() the file that bears the results
  // file's name then becomes the run's: the initialisation may have changed
  // what is there (a model library may make the file and write its header
  // itself; a user may move the previous results away to keep them), and the
  // runner writes only to the file under the name, never to one moved away.
  // A regular file of one name is written in place, so that it keeps its
  // owner, group, mode, ACL and inode: its header is rewritten first,
  // counting no records, then it is cut to that header, so that at every
  // moment it is the previous results whole or a header counting the records
  // after it. One that is missing is made (mode 0600; when it was missing at
  // start() already, it took its first bytes of the disk then, without a
  // name), and bears the name only once it holds its header. What is not a
  // results file of this run's to write in place is replaced by a new file
  // of that name: a symbolic link (never written through), a file with a
  // second name (a hard link someone else may have planted, which must not
  // be written through either), or a file of another type. A regular file
  // this user may not write is not replaced: the run is refused at start()
  // (or at commit(), when it came there during the initialisation).
  //
  // A continuation reads the stored file here, once: its count, the time of
  // its last counted row (storedEndTime()) and, with a subset, the record of
  // all variables after it. A stored file of several names (a folder copied
  // with cp -al, whose original may still be written by a run) is first
  // made a file of its own, so that the model reads the same bytes when it
  // takes its state; its copy takes the name only while the name still
  // holds the file copied. Before its first write the stored file must
  // still bear the name and have the count and the size start() read, and
  // hold the bytes the run goes on from as start() read them (its header
  // and its last counted row, with a subset and the record of all
  // variables after it; its times do not count): one that another process
  // has written, cut or replaced meanwhile is not continued, and nothing of
  // the run is written.
  bool start();
  // Makes the results file the run's (see start()) and writes the records
  // held; nothing to do in a continuation or after a commit. On failure the
  // writer fails (failure() says why) and drops the run's records.
  void commit();
  void addRecord(double time, const double *values, int count, bool &limitReached, bool &written);
  // The run's end: the last flush, then the file closed (records held for
  // a commit that never came are dropped). A results file that is no longer
  // found under its name fails the writer: removed (its folder removed, the
  // file unlinked or replaced during the run), its records are in no file
  // anyone can read; moved away, they are in the file of the name it has
  // now, which the failure names. A continuation whose stored file is moved
  // away or replaced before its first write writes nothing.
  void finish(bool &limitReached);

  int savedVariableCount() const { return static_cast<int>(savedIndexes_.size()); }
  bool savesSubset() const { return savedVariableCount() != variableCount_; }

  // Set when the file could not be opened or written; the writer then
  // drops every further record of the run. Cleared by start(). A write
  // that fails (a full disk, a file size limit) gives back what it replaced:
  // the file keeps the records its header counts and, in subset mode, the
  // full record of the last counted row after them; a header that fails
  // over previous results gives them back whole.
  bool failed() const { return !failure_.isEmpty(); }
  QString failure() const { return failure_; }

  // The time of the last counted record of the stored file a continuation
  // goes on from, as start() read it; false when start() adopted no stored
  // file.
  bool storedEndTime(double &time) const {
    if (adoptedStoredFile_) time = storedEndTime_;
    return adoptedStoredFile_;
  }

  // The time of the last record of this run that the results file holds;
  // false when it holds none (nothing flushed yet, or a run that never
  // reached its commit).
  bool lastWrittenTime(double &time) const {
    if (wroteRunRecords_) time = lastWrittenTime_;
    return wroteRunRecords_;
  }

 private:
  void flush(bool &limitReached);
  bool writeHeader();
  std::vector<std::int32_t> headerWords(std::int32_t count) const;
  bool writeHeaderWithCount(std::int32_t count, std::size_t *written = nullptr) const;
  bool writeHeaderTo(const posixio::FileDescriptor &file, std::int32_t count) const;
  void failWrite(int error, std::size_t written);
  void checkStillNamed();
  void failNoLongerNamed(bool written);
  bool examinePreviousFile();
  bool folderTakesNewFile();
  bool reserveNewFile();
  bool nameReservedFile(const QByteArray &name);
  void followTheName(const QByteArray &name);
  bool makeNewFile(const QByteArray &name, int &error);
  bool bearsTheName(const posixio::FileDescriptor &file, bool oneName) const;
  bool takeName(bool &made);
  std::int64_t headerSize() const;
  std::int64_t recordBytes() const;
  bool openStoredFile();
  bool takeStoredFileOfItsOwn(bool *copied = nullptr);
  bool storedFileUnchanged();
  void failWrittenMeanwhile(const QString &how);
  void failChangedDuringRun(int changed, std::int64_t size);
  void fail(const QString &why);
  bool adoptStoredFile(std::int64_t size);

  const VariableTable *table_ = nullptr;
  std::vector<std::int32_t> savedIndexes_;
  int variableCount_ = 0;  // n, taken at start
  bool enabled_ = false;
  bool initPhase_ = false;
  QString fileName_;
  // The records go to the results file (set by commit(), and at the start
  // of a continuation); until then they are held in the buffer.
  bool committed_ = false;
  // A continuation has found its stored file under the results file's
  // name at its first write.
  bool storedFileConfirmed_ = false;
  bool continuation_ = false;
  bool oldFinalValues_ = false;
  bool firstRecordPending_ = true;
  // Records waiting for the next flush (before commit(), every record of
  // the run, for which it grows). Left uninitialised: only what a record
  // wrote is ever written out, and a short run touches few pages of it.
  std::unique_ptr<double[]> buffer_;
  std::size_t bufferCapacity_ = 0;  // doubles
  int recordsInBuffer_ = 0;
  std::size_t doublesInBuffer_ = 0;
  std::chrono::steady_clock::time_point flushTimer_;
  posixio::FileDescriptor file_;
  // A results file the run will make, without a name until commit() (see
  // reserveNewFile); not open when there is none.
  posixio::FileDescriptor reserved_;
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
  // The stored file's size as start() read it (bytes), and the bytes the
  // run goes on from as it read them (its header, and from storedTailAt_
  // its last counted row and, with a subset, the record of all variables
  // after it), until the first write finds the file still so.
  std::int64_t storedSize_ = 0;
  std::vector<char> storedHead_;
  std::int64_t storedTailAt_ = 0;
  std::vector<char> storedTail_;
  // The results file's size as the run last left it (a continuation's: as
  // start() read it, until its first write); every flush finds it so.
  std::int64_t writtenSize_ = 0;
  bool adoptedStoredFile_ = false;
  bool limitExtended_ = false;
  std::int64_t limit_ = 2 * GIGABYTE;
  QString failure_;
};
