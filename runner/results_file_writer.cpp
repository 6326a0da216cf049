#include "runner/results_file_writer.h"

#include "runner/model_tables.h"
#include "runner/runner_build.h"
#include "runner/stop_signals.h"

#include "platform/posix/regular_file.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

// The larger limit is switched on by the presence of an environment variable
// (whatever its value): TVK_EXTEND_LIMIT_RESULT_FILE in the 64-bit build,
// LIMIT_EXTENDED in the other.
ResultsFileWriter::ResultsFileWriter() {
  setLimitExtended(qEnvironmentVariableIsSet(runnerbuild::kRunner64 ? "TVK_EXTEND_LIMIT_RESULT_FILE"
                                                                    : "LIMIT_EXTENDED"));
}

ResultsFileWriter::~ResultsFileWriter() { discardTemporary(); }

bool ResultsFileWriter::setEnabled(bool enabled) {
  enabled_ = enabled;
  return true;
}

bool ResultsFileWriter::setFileName(const QString &name) {
  fileName_ = name;
  return true;
}

bool ResultsFileWriter::setContinuation(bool continuation) {
  continuation_ = continuation;
  return true;
}

void ResultsFileWriter::setLimitExtended(bool extended) {
  limitExtended_ = extended;
  limit_ = (extended ? 6 : 2) * GIGABYTE;
}

std::int64_t ResultsFileWriter::headerSize() const {
  return savesSubset() ? 8 + 4 * static_cast<std::int64_t>(savedIndexes_.size()) : 8;
}

std::int64_t ResultsFileWriter::recordBytes() const {
  return 8 * (static_cast<std::int64_t>(savesSubset() ? savedIndexes_.size() : variableCount_) + 1);
}

void ResultsFileWriter::fail(const QString &why) {
  if (failure_.isEmpty()) failure_ = why;
  recordsInBuffer_ = 0;
  doublesInBuffer_ = 0;
  file_.close();
}

// Opens the results file itself (a continuation, or old final values
// without a new file): only a regular file is a results file. The type is
// checked on the open descriptor, before anything is emptied; a named pipe
// in its place is neither waited on nor written, and a symbolic link is not
// followed (the records would go wherever it points).
bool ResultsFileWriter::openFile(bool keepContents) {
  const QByteArray name = fileName_.toLocal8Bit();
  if (name.isEmpty()) {
    fail(QStringLiteral("Cannot open results file '%1': no file name\n").arg(fileName_));
    return false;
  }
  bool notRegular = false;
  const int fd = posixio::openRegularForWriting(name.constData(), O_RDWR, &notRegular, 0600);
  if (fd < 0) {
    fail(notRegular
             ? QStringLiteral("Cannot open results file '%1': it is not a regular file\n")
                   .arg(fileName_)
             : QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError()));
    return false;
  }
  file_ = posixio::FileDescriptor(fd);
  if (!keepContents && ::ftruncate(file_.get(), 0) != 0) {
    fail(QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError()));
    return false;
  }
  return true;
}

// A previous results file that this user may not write is not replaced by
// a new file renamed onto it: the run is refused as a write of the file
// itself would be.
bool ResultsFileWriter::previousFileWritable() {
  int error = 0;
  if (!posixio::writeOpenRefused(fileName_.toLocal8Bit().constData(), &error)) return true;
  fail(QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError(error)));
  return false;
}

bool ResultsFileWriter::createTemporary() {
  const QByteArray name = fileName_.toLocal8Bit();
  if (name.isEmpty()) {
    fail(QStringLiteral("Cannot open results file '': no file name\n"));
    return false;
  }
  // "<name>.XXXXXX" beside the results file: the rename stays within one
  // directory (and file system).
  QByteArray pattern = name + QByteArrayLiteral(".XXXXXX");
  // Created and noted in one step: a run ended at once removes it.
  stopsignals::FileWork work;
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    fail(QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError()));
    return false;
  }
  file_ = posixio::FileDescriptor(fd);
  temporaryName_ = pattern;
  stopsignals::noteTemporaryFile(temporaryName_);
  return true;
}

void ResultsFileWriter::discardTemporary() {
  if (temporaryName_.isEmpty()) return;
  stopsignals::FileWork work;
  file_.close();
  ::unlink(temporaryName_.constData());
  stopsignals::forgetTemporaryFile(temporaryName_);
  temporaryName_.clear();
  // Nothing of the run reached the results file.
  wroteRunRecords_ = false;
}

void ResultsFileWriter::commit() {
  if (temporaryName_.isEmpty() || failed()) return;
  stopsignals::FileWork work;
  if (::rename(temporaryName_.constData(), fileName_.toLocal8Bit().constData()) != 0) {
    fail(QStringLiteral("Cannot give the new results file the name '%1': %2\n")
             .arg(fileName_, systemError()));
    discardTemporary();
    return;
  }
  stopsignals::forgetTemporaryFile(temporaryName_);
  temporaryName_.clear();
}

// The header with the given record count; false when it cannot be written
// (the writer is not failed yet).
bool ResultsFileWriter::writeHeaderWithCount(std::int32_t count) const {
  std::vector<std::int32_t> header;
  header.push_back(count);
  const auto k = static_cast<std::int32_t>(savedIndexes_.size());
  header.push_back(savesSubset() ? -k : k);
  if (savesSubset()) header.insert(header.end(), savedIndexes_.begin(), savedIndexes_.end());
  return file_.writeAt(0, header.data(), header.size() * sizeof(std::int32_t));
}

bool ResultsFileWriter::writeHeader() {
  stopsignals::FileWork work;
  if (!writeHeaderWithCount(recordCount_)) {
    failWrite(errno);
    return false;
  }
  position_ = headerSize();
  return true;
}

// A write that failed (a full disk, a file size limit, an I/O error) may
// have left part of the records it was writing after the counted ones: the
// file is cut back to its counted records (and, with a subset, the full
// record of the last counted row after them), so that what stays is a
// readable results file of every record it counts. Then the writer fails.
void ResultsFileWriter::failWrite(int error) {
  const std::int64_t end = headerSize() + static_cast<std::int64_t>(recordCount_) * recordBytes();
  if (file_.isOpen() && ::ftruncate(file_.get(), end) == 0 && savesSubset() && haveLastFull_) {
    if (!file_.writeAt(end, lastFull_.data(), lastFull_.size() * sizeof(double)))
      (void)::ftruncate(file_.get(), end);
  }
  fail(
      QStringLiteral("Cannot write to results file '%1': %2\n").arg(fileName_, systemError(error)));
}

// Continues a stored file: its layout must be the one of this run, and its
// counted records must lie within it; otherwise nothing of it is touched.
bool ResultsFileWriter::adoptStoredFile(std::int64_t size) {
  if (size == 0) {
    fail(
        QStringLiteral("The results file '%1' cannot be continued: it is empty.\n").arg(fileName_));
    return false;
  }
  std::int32_t head[2];
  if (size < 8 || !file_.readAt(0, head, sizeof head)) {
    fail(QStringLiteral("The results file '%1' cannot be continued: its header is incomplete.\n")
             .arg(fileName_));
    return false;
  }
  const std::int32_t stored = head[0];
  const std::int32_t field = head[1];
  const auto k = static_cast<std::int32_t>(savedIndexes_.size());
  bool layoutMatches;
  if (field > 0) {
    layoutMatches = !savesSubset() && field == k;
  } else {
    layoutMatches = -static_cast<std::int64_t>(field) == k && (savesSubset() || k == 0);
    if (layoutMatches && k > 0) {
      std::vector<std::int32_t> indexes(static_cast<std::size_t>(k));
      layoutMatches = 8 + 4 * static_cast<std::int64_t>(k) <= size &&
                      file_.readAt(8, indexes.data(), indexes.size() * 4) &&
                      indexes == savedIndexes_;
    }
  }
  if (!layoutMatches) {
    fail(QStringLiteral("The results file '%1' cannot be continued: it stores %2 variables (field "
                        "%3), this run "
                        "saves %4 of %5. The file is left as it is.\n")
             .arg(fileName_)
             .arg(field < 0 ? -static_cast<qint64>(field) : field)
             .arg(field)
             .arg(k)
             .arg(variableCount_));
    return false;
  }
  // By division: no record count overflows the arithmetic.
  if (stored < 0 || stored > (size - headerSize()) / recordBytes()) {
    fail(QStringLiteral("The results file '%1' cannot be continued: its record count %2 does not "
                        "fit its size.\n")
             .arg(fileName_)
             .arg(stored));
    return false;
  }
  // The run goes on from the last counted record: there must be one, and
  // its time must be a time.
  if (stored == 0) {
    fail(QStringLiteral("The results file '%1' cannot be continued: its header counts no records, "
                        "so there is no last state to go on from.\n")
             .arg(fileName_));
    return false;
  }
  const std::int64_t end = headerSize() + static_cast<std::int64_t>(stored) * recordBytes();
  double endTime = 0.0;
  if (!file_.readAt(end - recordBytes(), &endTime, sizeof endTime)) {
    fail(QStringLiteral("Cannot read results file '%1': %2\n").arg(fileName_, systemError()));
    return false;
  }
  if (!std::isfinite(endTime)) {
    fail(QStringLiteral("The results file '%1' cannot be continued: the time of its last record is "
                        "%2, not a finite number.\n")
             .arg(fileName_, QString::number(endTime)));
    return false;
  }
  storedEndTime_ = endTime;
  position_ = end;
  recordCount_ = recordsAccepted_ = stored;
  // The stored full record after the counted ones, kept should a write of
  // this run fail over it.
  if (savesSubset() && size >= end + static_cast<std::int64_t>(lastFull_.size() * sizeof(double)))
    haveLastFull_ = file_.readAt(end, lastFull_.data(), lastFull_.size() * sizeof(double));
  return true;
}

bool ResultsFileWriter::start() {
  if (!enabled_) return true;
  failure_.clear();
  discardTemporary();
  file_.close();
  initPhase_ = true;
  recordCount_ = recordsAccepted_ = 0;
  storedEndTime_ = -std::numeric_limits<double>::infinity();
  savedIndexes_.clear();
  variableCount_ = 0;
  if (table_) {
    table_->savedVariableIndexes(savedIndexes_);
    variableCount_ = table_->count();
  }
  const std::size_t capacity = static_cast<std::size_t>(variableCount_) +
                               kRecordsPerFlush * savedIndexes_.size() + kRecordsPerFlush + 1;
  buffer_ = std::make_unique_for_overwrite<double[]>(capacity);
  recordsInBuffer_ = 0;
  doublesInBuffer_ = 0;
  flushTimer_ = std::chrono::steady_clock::now();
  lastFull_.assign(static_cast<std::size_t>(variableCount_) + 1, 0.0);
  haveLastFull_ = false;
  wroteRunRecords_ = false;

  if (!continuation_) return previousFileWritable() && createTemporary() && writeHeader();
  if (!openFile(true)) return false;
  const std::int64_t size = file_.size();
  if (size < 0) {
    fail(QStringLiteral("Cannot read the size of results file '%1': %2\n")
             .arg(fileName_, systemError()));
    return false;
  }
  return adoptStoredFile(size);
}

void ResultsFileWriter::addRecord(double time, const double *values, int count, bool &limitReached,
                                  bool &written) {
  written = false;
  if (!enabled_ || failed()) return;
  if (continuation_) {
    if (initPhase_) return;
    if (firstRecordPending_) {
      // The first point of the run usually repeats the last stored
      // one. A model whose integrator starts the run with the next
      // point (the stored point was its initialisation row) loses
      // nothing: a first point after the stored end is kept.
      firstRecordPending_ = false;
      if (!(time > storedEndTime_)) return;
    }
  } else if (oldFinalValues_ && firstRecordPending_) {
    recordCount_ = recordsAccepted_ = 0;
    haveLastFull_ = false;
    if (!file_.isOpen() && !openFile(true)) return;
    if (!writeHeader()) return;
    firstRecordPending_ = false;
  }
  if (!file_.isOpen() || count != variableCount_) return;
  // The run's first record of its own: its new file replaces the previous
  // one (nothing to do once it has).
  if (!initPhase_ && !temporaryName_.isEmpty()) {
    commit();
    if (failed()) return;
  }

  double *out = buffer_.get() + doublesInBuffer_;
  bufferedEndTime_ = time;
  *out++ = time;
  if (!savesSubset()) {
    std::copy(values, values + count, out);
    doublesInBuffer_ += static_cast<std::size_t>(count) + 1;
    if (count > 0) {
      ++recordsAccepted_;
      written = true;
    }
  } else {
    for (std::int32_t index : savedIndexes_) *out++ = values[index];
    doublesInBuffer_ += savedIndexes_.size() + 1;
    if (!savedIndexes_.empty()) {
      ++recordsAccepted_;
      written = true;
    }
    // The full record of this row follows; the next record overwrites it.
    *out++ = time;
    std::copy(values, values + count, out);
  }
  ++recordsInBuffer_;
  const auto now = std::chrono::steady_clock::now();
  if (recordsInBuffer_ >= kRecordsPerFlush ||
      now - flushTimer_ > std::chrono::milliseconds(kFlushMilliseconds)) {
    flush(limitReached);
    flushTimer_ = std::chrono::steady_clock::now();
  }
}

void ResultsFileWriter::flush(bool &limitReached) {
  if (recordsInBuffer_ == 0 || !file_.isOpen()) return;
  std::size_t doubles = doublesInBuffer_;
  if (savesSubset()) doubles += static_cast<std::size_t>(variableCount_) + 1;
  const auto bytes = static_cast<std::int64_t>(doubles * sizeof(double));
  const std::int64_t size = file_.size();
  if (size < 0) {
    fail(QStringLiteral("Cannot read the size of results file '%1': %2\n")
             .arg(fileName_, systemError()));
    return;
  }
  if (size + bytes >= limit_) {
    limitReached = true;
    recordsInBuffer_ = 0;
    doublesInBuffer_ = 0;
    return;
  }
  // The records and then their count: a run ended at once leaves the file
  // with the records its header counts.
  stopsignals::FileWork work;
  if (!file_.writeAt(position_, buffer_.get(), static_cast<std::size_t>(bytes))) {
    failWrite(errno);
    return;
  }
  // The whole header, not only the count: the model writes its own header
  // at initialisation from its save flags, which a host may have changed
  // since in the runner's variable list; the header must describe the
  // records written here.
  if (!writeHeaderWithCount(recordCount_ + recordsInBuffer_)) {
    failWrite(errno);
    return;
  }
  recordCount_ += recordsInBuffer_;
  position_ = headerSize() + static_cast<std::int64_t>(recordCount_) * recordBytes();
  if (savesSubset()) {
    const double *full = buffer_.get() + doublesInBuffer_;
    std::copy(full, full + lastFull_.size(), lastFull_.begin());
    haveLastFull_ = true;
  }
  lastWrittenTime_ = bufferedEndTime_;
  wroteRunRecords_ = true;
  recordsInBuffer_ = 0;
  doublesInBuffer_ = 0;
}

// The records written are the run's results only when the results file
// still holds them under its name: a folder removed during the run, or a
// file unlinked or replaced meanwhile, leaves them in a file nobody can
// reach. The open file is compared with the file the name gives now.
void ResultsFileWriter::checkStillNamed() {
  if (!file_.isOpen() || !temporaryName_.isEmpty()) return;
  struct stat opened, named;
  if (::fstat(file_.get(), &opened) == 0 &&
      ::stat(fileName_.toLocal8Bit().constData(), &named) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino)
    return;
  fail(QStringLiteral(
           "The results file '%1' was removed or replaced during the run: its records are lost.\n")
           .arg(fileName_));
}

void ResultsFileWriter::finish(bool &limitReached) {
  if (!enabled_) return;
  initPhase_ = false;
  limitReached = false;
  flush(limitReached);
  checkStillNamed();
  if (file_.isOpen() && !file_.close())
    fail(QStringLiteral("Cannot close results file '%1': %2\n").arg(fileName_, systemError()));
  // A new file whose run never started is no results file.
  discardTemporary();
  firstRecordPending_ = true;
}
