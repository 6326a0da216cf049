#include "runner/simulation_log.h"

#include "runner/runner_build.h"

#include "platform/posix/regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QSysInfo>
#include <QTime>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Bounds the search for a free log name.
constexpr int kMaxNameAttempts = 100000;

// A line about the log's own files, on standard error (the log is optional:
// what it cannot write is said, and the run goes on).
void sayOnStandardError(const QString &line) {
  const QByteArray bytes = line.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

SimulationLog::SimulationLog(QString prefix) : prefix_(std::move(prefix)) {}

SimulationLog::~SimulationLog() {
  deleteOverflowFile();
  close();
}

bool SimulationLog::open() {
  if (qEnvironmentVariable("TVK_SIMULATIONLOGFILE").isEmpty()) return false;
  const QString stamp =
      prefix_ + QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_hhmmss_zzz"));
  // The temporary directory, resolved; empty when the folder $TMPDIR names
  // is not there. The log is then not made (a name without its folder would
  // put it in the current folder instead).
  const QString directory = QDir::tempPath();
  if (directory.isEmpty()) {
    QString named = qEnvironmentVariable("TMPDIR");
    if (named.isEmpty()) named = QStringLiteral("/tmp");
    struct stat st;
    const int error = ::stat(QFile::encodeName(named).constData(), &st) != 0 ? errno : ENOTDIR;
    sayOnStandardError(QStringLiteral("Cannot create the run log '%1': %2\n")
                           .arg(QDir(named).filePath(stamp + QStringLiteral(".log")),
                                QString::fromLocal8Bit(std::strerror(error))));
    return false;
  }
  const QString base = QDir(directory).filePath(stamp);
  // Exclusive creation: an existing file (or a link planted under the name)
  // is never opened, the next name is tried instead.
  for (int attempt = -1; attempt < kMaxNameAttempts; ++attempt) {
    setFileName(attempt < 0 ? base + QStringLiteral(".log")
                            : base + QStringLiteral(".%1.log").arg(attempt));
    if (QFile::open(QIODevice::NewOnly | QIODevice::ReadWrite | QIODevice::Text, kOwnerOnly))
      return true;
    if (QFile::exists(fileName())) continue;
    break;  // not a name clash: the directory is not writable
  }
  sayOnStandardError(
      QStringLiteral("Cannot create the run log '%1': %2\n").arg(fileName(), errorString()));
  setFileName(QString());
  return false;
}

void SimulationLog::close() {
  if (!isOpen()) return;
  // The last lines are written out first; then the file's own close, whose
  // failure is kept as the file's error.
  errno = 0;
  const bool flushed = flush();
  const int flushError = errno;
  QFile::close();
  if (!flushed)
    sayWriteFailure(flushError);
  else if (error() != QFileDevice::NoError)
    sayWriteFailure(0);
}

// The reason is the system's error of the write that failed (a write that
// went through in part leaves the file's own error text without it), or
// else the file's error text.
void SimulationLog::sayWriteFailure(int systemError) {
  const QString reason =
      systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : errorString();
  sayOnStandardError(QStringLiteral("Cannot write the run log '%1': %2\n").arg(fileName(), reason));
}

void SimulationLog::writeLine(const QByteArray &head, const QByteArray &text, bool flushAfter) {
  if (!isOpen()) return;
  errno = 0;
  const bool written =
      write(head) >= 0 &&
      write(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toLatin1()) >= 0 &&
      write("): ") >= 0 && write(text) >= 0 && (!flushAfter || flush());
  if (written) return;
  // Said once: the log ends here, what it holds stays.
  sayWriteFailure(errno);
  QFile::close();
}

void SimulationLog::writeDaemonLine(const QString &text) {
  writeLine("Daemon (", text.toLocal8Bit(), true);
}

void SimulationLog::writeDaemonLine(const char *text) {
  writeLine("Daemon (", QByteArray(text), true);
}

void SimulationLog::writeModelLine(const QString &modelName, const QString &text) {
  writeLine(modelName.toLocal8Bit() + " (", text.toLocal8Bit(), false);
}

void SimulationLog::writeModelLine(const QString &modelName, const char *text) {
  writeLine(modelName.toLocal8Bit() + " (", QByteArray(text), false);
}

void SimulationLog::createOverflowFile() {
  deleteOverflowFile();
  overflowBaseName_ =
      prefix_ + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss_zzz")) +
      QStringLiteral("_") + QSysInfo::machineHostName() +
      QStringLiteral("_%1_").arg(static_cast<qint64>(::getpid()));
  overflowFile_ = std::make_unique<QFile>(overflowFileName());
  overflowRefused_ = false;
}

QString SimulationLog::overflowFileName() const {
  return overflowBaseName_.isEmpty() ? QString() : overflowBaseName_ + QStringLiteral(".std.log");
}

bool SimulationLog::openOverflowStream() {
  if (!overflowFile_) return false;
  if (overflowFile_->isOpen()) return true;
  if (overflowRefused_) return false;
  if constexpr (runnerbuild::kRunner64) {
    bool notRegular = false;
    const int fd =
        posixio::openRegularForWriting(QFile::encodeName(overflowFile_->fileName()).constData(),
                                       O_WRONLY | O_APPEND, &notRegular, 0600);
    if (fd < 0) {
      if (notRegular) {
        overflowRefused_ = true;
        sayOnStandardError(QStringLiteral("File '%1' is not a regular file: it is not written.\n")
                               .arg(overflowFile_->fileName()));
      }
      return false;
    }
    if (!overflowFile_->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                             QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      return false;
    }
  } else if (!overflowFile_->open(QIODevice::NewOnly | QIODevice::WriteOnly | QIODevice::Text,
                                  kOwnerOnly)) {
    return false;
  }
  if (utf8Overflow_ && overflowFile_->size() == 0) {
    overflowFile_->write("\xEF\xBB\xBF", 3);
    overflowFile_->flush();
  }
  return true;
}

void SimulationLog::writeOverflow(const QByteArray &text) {
  if (!openOverflowStream()) return;
  overflowFile_->write(text);
  overflowFile_->flush();
}

void SimulationLog::deleteOverflowFile() {
  if (overflowFile_) overflowFile_->close();
  overflowFile_.reset();
}
