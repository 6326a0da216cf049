#include "runner/simulation_log.h"

#include "runner/runner_build.h"

#include "platform/posix/regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QSysInfo>
#include <QTime>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Bounds the search for a free log name.
constexpr int kMaxNameAttempts = 100000;

}  // namespace

SimulationLog::SimulationLog(QString prefix) : prefix_(std::move(prefix)) {}

SimulationLog::~SimulationLog() {
  deleteOverflowFile();
  close();
}

bool SimulationLog::open() {
  if (qEnvironmentVariable("TVK_SIMULATIONLOGFILE").isEmpty()) return false;
  const QString base = QDir(QDir::tempPath())
                           .filePath(prefix_ + QDateTime::currentDateTime().toString(
                                                   QStringLiteral("yyMMdd_hhmmss_zzz")));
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
  setFileName(QString());
  return false;
}

void SimulationLog::writeLine(const QByteArray &head, const QByteArray &text, bool flushAfter) {
  if (!isOpen()) return;
  write(head);
  write(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toLatin1());
  write("): ");
  write(text);
  if (flushAfter) flush();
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
        const QByteArray line = "File '" + QFile::encodeName(overflowFile_->fileName()) +
                                "' is not a regular file: it is not written.\n";
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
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
