#include "runner/daemon_common_model.h"

#include "runner/simulation_log.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>

namespace {

constexpr char kStdoutPrefix[] = "STDOUT: ";
constexpr char kStderrPrefix[] = "STDERR: ";
// The longest error line noted whole (a longer one keeps its beginning).
constexpr qsizetype kNotedLineLimit = 4096;
// The end of the line that refuses a global-parameter file for a case pair.
constexpr char kCasePairMarker[] =
    "differ only in case, and names are matched without regard to case: the file is not read.";
constexpr char kSuccessPrefix[] = "SUCCESS MESSAGE: ";
constexpr char kFailurePrefix[] = "FAILURE MESSAGE: ";
constexpr char kDiscontinuityPrefix[] = "DISCONTINUITY MESSAGE: ";
constexpr char kDiscontinuityMarker[] = "discontinuity at";
constexpr char kPanicMarker[] = "request for panic step reduction at";
constexpr char kNoReaderThread[] =
    "The output of a child process cannot be read: no thread can be started for its reader";

void readStdChannel(FILE *stream, int channel, OXTALDaemonCommonStdBuffer *buffer) {
  const char *prefix = channel == 1 ? kStdoutPrefix : channel == 2 ? kStderrPrefix : nullptr;
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  // Every byte is data; a line ends after its line feed. A last line
  // without a line feed is routed as it stands.
  while ((length = ::getline(&line, &capacity, stream)) > 0) {
    if (prefix) {
      try {
        buffer->printText(prefix, QByteArray(line, static_cast<qsizetype>(length)));
      } catch (...) {
        break;  // out of memory: stop reading this pipe
      }
    }
  }
  std::free(line);
  std::fclose(stream);
}

}  // namespace

// --- message buffer -------------------------------------------------------

OXTALDaemonCommonStdBuffer::OXTALDaemonCommonStdBuffer() = default;

OXTALDaemonCommonStdBuffer::~OXTALDaemonCommonStdBuffer() {
  waitForReaders();
  try {
    saveToOverflowFile();
  } catch (...) {
    // Out of memory: the text that could not be saved is dropped.
  }
}

void OXTALDaemonCommonStdBuffer::waitForReaders() {
  std::vector<Reader> started;
  {
    std::lock_guard<std::mutex> lock(readersMutex_);
    std::swap(started, readers_);
  }
  for (Reader &reader : started) reader.thread.join();
}

void OXTALDaemonCommonStdBuffer::print(const char *prefix, const char *text) {
  if (text) printText(prefix, QByteArray(text));
}

void OXTALDaemonCommonStdBuffer::printText(const char *prefix, const QByteArray &text) {
  if constexpr (runnerbuild::kRunner64)
    splitLines(prefix, text);
  else
    routeMessage(prefix, text);
}

void OXTALDaemonCommonStdBuffer::printOwnText(const char *prefix, const QByteArray &text) {
  if constexpr (runnerbuild::kRunner64) {
    QByteArray lines = text;
    lines.replace("\r\n", "\n");
    for (const QByteArray &line : lines.split('\n')) routeMessage(prefix, line);
  } else if (!text.isEmpty() && !text.endsWith('\n')) {
    // A message of the runner's own is a whole line: printed as it comes,
    // it must not run into the text that follows it.
    routeMessage(prefix, text + '\n');
  } else {
    routeMessage(prefix, text);
  }
}

bool OXTALDaemonCommonStdBuffer::endsWithDiscontinuityMarker(const QByteArray &text) {
  return text.endsWith(kDiscontinuityMarker) || text.endsWith(kPanicMarker);
}

bool OXTALDaemonCommonStdBuffer::isTimeLine(const QByteArray &text) const {
  return text.startsWith("Time =") && !previousEndedWithMarker_;
}

QByteArray OXTALDaemonCommonStdBuffer::formatDiscontinuityMessage(const QByteArray &t) {
  QByteArray s = t;
  if (!pendingDiscontinuity_.isEmpty()) {
    s = pendingDiscontinuity_ + ' ' + s;
    pendingDiscontinuity_.clear();
  }
  if (endsWithDiscontinuityMarker(s)) {
    pendingDiscontinuity_ = s;
    return QByteArray();
  }
  if (s.contains(kDiscontinuityMarker) || s.contains(kPanicMarker))
    return "\nDISCONTINUITY MESSAGE: " + s;
  return "\nSTDOUT: " + s.trimmed();
}

void OXTALDaemonCommonStdBuffer::routeMessage(const char *prefix, const QByteArray &text) {
  if (!enabled_) return;
  // Whole lines: blank ones are dropped on both paths.
  if (runnerbuild::kRunner64 && text.trimmed().isEmpty()) return;
  QMutexLocker lock(&mutex_);
  if (notingErrors_ && std::strcmp(prefix, kStderrPrefix) == 0) {
    // Texts come as pieces of lines (the 64-bit build routes whole lines
    // without their line ends).
    errorPending_ += text;
    if constexpr (runnerbuild::kRunner64) errorPending_ += '\n';
    qsizetype end;
    while ((end = errorPending_.indexOf('\n')) >= 0) {
      noteErrorLine(errorPending_.left(end));
      errorPending_.remove(0, end + 1);
    }
    if (errorPending_.size() > kNotedLineLimit) errorPending_.truncate(kNotedLineLimit);
  }
  if (!capture_) {
    // Straight through: the bytes as they came, no prefix; a whole line
    // gets its line end.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    if constexpr (runnerbuild::kRunner64) std::fputc('\n', stdout);
    std::fflush(stdout);
    return;
  }
  if constexpr (runnerbuild::kRunner64)
    captureLine(QByteArray(prefix), text);
  else
    capturePiece(QByteArray(prefix), text);
}

void OXTALDaemonCommonStdBuffer::noteErrorLine(const QByteArray &line) {
  const QByteArray trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed == "Terminating the program." ||
      trimmed.startsWith("Check parameters of "))
    return;
  // A global-parameter file refused for two names that differ only in case
  // ends the initialisation, whatever is said after it (a master set's
  // "Failed to read" line, a value of the model's data that names a
  // parameter of the refused file): that line is the one to report.
  if (lastErrorLine_.contains(kCasePairMarker)) return;
  lastErrorLine_ = trimmed;
}

void OXTALDaemonCommonStdBuffer::startNotingErrors() {
  QMutexLocker lock(&mutex_);
  notingErrors_ = true;
  errorPending_.clear();
  lastErrorLine_.clear();
}

QByteArray OXTALDaemonCommonStdBuffer::stopNotingErrors() {
  QMutexLocker lock(&mutex_);
  notingErrors_ = false;
  noteErrorLine(errorPending_);
  errorPending_.clear();
  QByteArray line;
  std::swap(line, lastErrorLine_);
  return line;
}

// Capture of a text piece as the model printed it: trimmed, line ends made
// blanks, a discontinuity report that ends with its marker joined to the
// piece that follows it.
void OXTALDaemonCommonStdBuffer::capturePiece(const QByteArray &p, const QByteArray &text) {
  if (parseMode_ && isTimeLine(text)) return;
  QByteArray t = text.trimmed();
  if (t.isEmpty()) return;
  t.replace('\n', ' ');

  if (overflowed_) {
    if (p == kStdoutPrefix) {
      if (log_) log_->writeOverflow(formatDiscontinuityMessage(t));
      stdoutSeen_ = true;
    } else {
      if (log_) log_->writeOverflow('\n' + p + t);
      stderrSeen_ = true;
    }
  } else {
    if (p == kStdoutPrefix) {
      if (t.startsWith(kSuccessPrefix) || t.startsWith(kFailurePrefix)) {
        text_ += '\n' + t;
      } else {
        text_ += formatDiscontinuityMessage(t);
        stdoutSeen_ = true;
      }
    } else if (p == kSuccessPrefix) {
      text_ += '\n' + p + t;
      stdoutSeen_ = true;
    } else {
      text_ += '\n';
      text_ += t.startsWith(kFailurePrefix) ? t : p + t;
      stderrSeen_ = true;
    }
    if (text_.size() > limit_) beginOverflow();
  }
  previousEndedWithMarker_ = endsWithDiscontinuityMarker(t);
}

// Capture of one whole line: a line that carries its kind already is kept
// as it is, a discontinuity report is marked as one, any other line gets
// its channel's prefix.
void OXTALDaemonCommonStdBuffer::captureLine(const QByteArray &p, const QByteArray &line) {
  if (parseMode_ && line.startsWith("Time =")) return;
  const bool toStdout = p == kStdoutPrefix;
  if (overflowed_) {
    // One line per line of the overflow file, also for standard output.
    if (log_) log_->writeOverflow(toStdout ? '\n' + line : '\n' + p + line);
    (toStdout ? stdoutSeen_ : stderrSeen_) = true;
    return;
  }
  static const char *const kinds[] = {kStdoutPrefix, kFailurePrefix, kSuccessPrefix, kStderrPrefix,
                                      kDiscontinuityPrefix};
  if (std::any_of(std::begin(kinds), std::end(kinds),
                  [&line](const char *kind) { return line.startsWith(kind); }))
    text_ += '\n' + line;
  else if (line.contains(kDiscontinuityMarker) || line.contains(kPanicMarker))
    text_ += "\n" + QByteArray(kDiscontinuityPrefix) + line;
  else
    text_ += '\n' + p + line;
  (toStdout ? stdoutSeen_ : stderrSeen_) = true;
  if (text_.size() > limit_) beginOverflow();
}

// The text has passed its limit: it says where the rest goes and continues
// in the log's overflow file.
void OXTALDaemonCommonStdBuffer::beginOverflow() {
  overflowed_ = true;
  QByteArray name;
  if (log_) {
    if (!log_->hasOverflowFile()) log_->createOverflowFile();
    name = log_->overflowFileName().toLocal8Bit();
  }
  text_ +=
      "\nSTDERR: Exceeded OXTALDaemon message buffer. Subsequent messages will be stored in the "
      "model directory in file:" +
      name;
  stderrSeen_ = true;
  if (log_) log_->writeOverflow(text_);
}

void OXTALDaemonCommonStdBuffer::splitLines(const char *prefix, const QByteArray &text) {
  QByteArray lines = text;
  lines.replace("\r\n", "\n");
  const bool toStdout = std::strcmp(prefix, kStdoutPrefix) == 0;
  QMutexLocker lock(toStdout ? &pendingStdoutMutex_ : &pendingStderrMutex_);
  QByteArray &pending = toStdout ? pendingStdout_ : pendingStderr_;
  qsizetype start = 0;
  for (qsizetype end; (end = lines.indexOf('\n', start)) >= 0; start = end + 1) {
    QByteArray line;
    std::swap(line, pending);
    line += QByteArrayView(lines).sliced(start, end - start);
    // A CR LF pair split between two texts.
    if (line.endsWith('\r')) line.chop(1);
    routeMessage(prefix, line);
  }
  pending += QByteArrayView(lines).sliced(start);
}

void OXTALDaemonCommonStdBuffer::flushPendingLines() {
  const struct {
    QMutex *mutex;
    QByteArray *pending;
    const char *prefix;
  } channels[] = {{&pendingStdoutMutex_, &pendingStdout_, kStdoutPrefix},
                  {&pendingStderrMutex_, &pendingStderr_, kStderrPrefix}};
  for (const auto &channel : channels) {
    QMutexLocker lock(channel.mutex);
    QByteArray line;
    std::swap(line, *channel.pending);
    routeMessage(channel.prefix, line);
  }
}

bool OXTALDaemonCommonStdBuffer::startStdChannelReader(FILE *stream, int channel) {
  if (!stream) return false;
  try {
    std::lock_guard<std::mutex> lock(readersMutex_);
    // Readers whose streams have ended give their threads back first.
    std::erase_if(readers_, [](Reader &reader) {
      if (!*reader.done) return false;
      reader.thread.join();
      return true;
    });
    readers_.reserve(readers_.size() + 1);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([stream, channel, this, done] {
      readStdChannel(stream, channel, this);
      *done = true;
    });
    readers_.push_back({std::move(thread), std::move(done)});
    return true;
  } catch (const std::exception &e) {
    // No thread for the reader (the system's limit of threads, or memory):
    // the child's output cannot be read, which the run is told.
    std::fclose(stream);
    readerFailed_ = true;
    try {
      printOwnText(kStderrPrefix, QByteArray(kNoReaderThread) + " (" + e.what() + ")\n");
    } catch (...) {
      std::fprintf(stdout, "%s\n", kNoReaderThread);
      std::fflush(stdout);
    }
    return false;
  }
}

bool OXTALDaemonCommonStdBuffer::takeReaderFailure() { return readerFailed_.exchange(false); }

void OXTALDaemonCommonStdBuffer::takeText(QByteArray &out) {
  QMutexLocker lock(&mutex_);
  out = text_;
  text_.clear();
  stdoutSeen_ = stderrSeen_ = false;
}

void OXTALDaemonCommonStdBuffer::clearLocked() {
  text_.clear();
  stdoutSeen_ = stderrSeen_ = false;
  previousEndedWithMarker_ = false;
}

void OXTALDaemonCommonStdBuffer::clear() {
  QMutexLocker lock(&mutex_);
  clearLocked();
}

void OXTALDaemonCommonStdBuffer::saveToOverflowFile() {
  QMutexLocker lock(&mutex_);
  if (log_ && !overflowed_ && !text_.isEmpty()) log_->writeOverflow(text_);
  clearLocked();
}

void OXTALDaemonCommonStdBuffer::resetOverflow() {
  QMutexLocker lock(&mutex_);
  overflowed_ = false;
}

bool OXTALDaemonCommonStdBuffer::hasStdout() const {
  QMutexLocker lock(&mutex_);
  return stdoutSeen_;
}

bool OXTALDaemonCommonStdBuffer::hasStderr() const {
  QMutexLocker lock(&mutex_);
  return stderrSeen_;
}

bool OXTALDaemonCommonStdBuffer::hasOverflowed() const {
  QMutexLocker lock(&mutex_);
  return overflowed_;
}

// --- common model ---------------------------------------------------------

OXTALDaemonCommonModel::OXTALDaemonCommonModel(SimulationLog *log) : QObject(nullptr), log_(log) {
  buffer_.setLog(log);
}

OXTALDaemonCommonModel::~OXTALDaemonCommonModel() {
  // The buffer outlives its readers; it saves its text as it goes. Model
  // text that never got its line end is printed rather than lost.
  buffer_.waitForReaders();
  try {
    if constexpr (runnerbuild::kRunner64) buffer_.flushPendingLines();
    buffer_.saveToOverflowFile();
  } catch (...) {
    // Out of memory: what could not be printed or saved is dropped.
  }
  buffer_.setLog(nullptr);
  log_ = nullptr;
}

void OXTALDaemonCommonModel::setStatus(const QString &status) {
  QMutexLocker lock(&modelMutex_);
  status_ = status;
}

QString OXTALDaemonCommonModel::status() const {
  QMutexLocker lock(&modelMutex_);
  return status_;
}

void OXTALDaemonCommonModel::setStartTime(double time) {
  QMutexLocker lock(&modelMutex_);
  startTime_ = time;
  currentTime_ = time;
}

void OXTALDaemonCommonModel::setEndTime(double time) {
  QMutexLocker lock(&modelMutex_);
  endTime_ = time;
}

void OXTALDaemonCommonModel::setCurrentTime(double time) {
  QMutexLocker lock(&modelMutex_);
  currentTime_ = time;
}

double OXTALDaemonCommonModel::currentTime() const {
  QMutexLocker lock(&modelMutex_);
  return currentTime_;
}

double OXTALDaemonCommonModel::startTime() const {
  QMutexLocker lock(&modelMutex_);
  return startTime_;
}

double OXTALDaemonCommonModel::endTime() const {
  QMutexLocker lock(&modelMutex_);
  return endTime_;
}

int OXTALDaemonCommonModel::progress() const {
  QMutexLocker lock(&modelMutex_);
  if (startTime_ == endTime_ || currentTime_ <= startTime_) return 0;
  return static_cast<int>((currentTime_ - startTime_) / (endTime_ - startTime_) * 100.0);
}

void OXTALDaemonCommonModel::logMessage(const QString &text) {
  if (log_) log_->writeModelLine(modelName_, text);
}

void OXTALDaemonCommonModel::logText(const char *text) {
  if (log_) log_->writeModelLine(modelName_, text);
}

void OXTALDaemonCommonModel::printMessage(const char *prefix, const char *text) {
  if (text) buffer_.printOwnText(prefix, QByteArray(text));
}

void OXTALDaemonCommonModel::printMessage(const char *prefix, const QString &text) {
  buffer_.printOwnText(prefix, text.toLocal8Bit());
}

void OXTALDaemonCommonModel::routeMessage(const char *prefix, const QString &text) {
  buffer_.routeMessage(prefix, text);
}

void OXTALDaemonCommonModel::messageOverflowFileName(QString &out) const {
  if (log_) out = log_->overflowFileBaseName();
}
