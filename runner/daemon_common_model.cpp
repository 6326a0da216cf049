#include "runner/daemon_common_model.h"

#include "runner/simulation_log.h"

#include <QMutexLocker>

#include <cstdlib>

namespace {

constexpr char kStdoutPrefix[] = "STDOUT: ";
constexpr char kStderrPrefix[] = "STDERR: ";
constexpr char kSuccessPrefix[] = "SUCCESS MESSAGE: ";
constexpr char kFailurePrefix[] = "FAILURE MESSAGE: ";
constexpr char kDiscontinuityMarker[] = "discontinuity at";
constexpr char kPanicMarker[] = "request for panic step reduction at";

// Generous: each reader holds a thread while its child runs.
constexpr int kMaxReaders = 256;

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
                buffer->routeMessage(prefix, QByteArray(line, static_cast<qsizetype>(length)));
            } catch (...) {
                break; // out of memory: stop reading this pipe
            }
        }
    }
    std::free(line);
    std::fclose(stream);
}

} // namespace

// --- message buffer -------------------------------------------------------

OXTALDaemonCommonStdBuffer::OXTALDaemonCommonStdBuffer() { readers_.setMaxThreadCount(kMaxReaders); }

OXTALDaemonCommonStdBuffer::~OXTALDaemonCommonStdBuffer() {
    waitForReaders();
    saveToOverflowFile();
}

void OXTALDaemonCommonStdBuffer::waitForReaders() { readers_.waitForDone(); }

void OXTALDaemonCommonStdBuffer::print(const char *prefix, const char *text) {
    if (text)
        routeMessage(prefix, QByteArray(text));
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
    if (!enabled_)
        return;
    QMutexLocker lock(&mutex_);
    if (!capture_) {
        // Straight through: the bytes as they came, no prefix, nothing added.
        if (!text.isEmpty()) {
            std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
            std::fflush(stdout);
        }
        return;
    }
    if (parseMode_ && isTimeLine(text))
        return;
    QByteArray t = text.trimmed();
    if (t.isEmpty())
        return;
    t.replace('\n', ' ');
    const QByteArray p(prefix);

    if (overflowed_) {
        if (p == kStdoutPrefix) {
            if (log_)
                log_->writeOverflow(formatDiscontinuityMessage(t));
            stdoutSeen_ = true;
        } else {
            if (log_)
                log_->writeOverflow('\n' + p + t);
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
        if (text_.size() > limit_) {
            overflowed_ = true;
            QByteArray name;
            if (log_) {
                if (!log_->hasOverflowFile())
                    log_->createOverflowFile();
                name = log_->overflowFileName().toLocal8Bit();
            }
            text_ += "\nSTDERR: Exceeded OXTALDaemon message buffer. Subsequent messages will be stored in the "
                     "model directory in file:" +
                     name;
            stderrSeen_ = true;
            if (log_)
                log_->writeOverflow(text_);
        }
    }
    previousEndedWithMarker_ = endsWithDiscontinuityMarker(t);
}

void OXTALDaemonCommonStdBuffer::startStdChannelReader(FILE *stream, int channel) {
    if (!stream)
        return;
    readers_.start([stream, channel, this] { readStdChannel(stream, channel, this); });
}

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
    if (log_ && !overflowed_ && !text_.isEmpty())
        log_->writeOverflow(text_);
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
    // The buffer outlives its readers; it saves its text as it goes.
    buffer_.waitForReaders();
    buffer_.saveToOverflowFile();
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
    if (startTime_ == endTime_ || currentTime_ <= startTime_)
        return 0;
    return static_cast<int>((currentTime_ - startTime_) / (endTime_ - startTime_) * 100.0);
}

void OXTALDaemonCommonModel::logMessage(const QString &text) {
    if (log_)
        log_->writeModelLine(modelName_, text);
}

void OXTALDaemonCommonModel::logText(const char *text) {
    if (log_)
        log_->writeModelLine(modelName_, text);
}

void OXTALDaemonCommonModel::printMessage(const char *prefix, const char *text) { buffer_.print(prefix, text); }

void OXTALDaemonCommonModel::printMessage(const char *prefix, const QString &text) {
    buffer_.routeMessage(prefix, text);
}

void OXTALDaemonCommonModel::routeMessage(const char *prefix, const QString &text) {
    buffer_.routeMessage(prefix, text);
}

void OXTALDaemonCommonModel::messageOverflowFileName(QString &out) const {
    if (log_)
        out = log_->overflowFileBaseName();
}
