#include "runner/simulation_log.h"

#include "runner/runner_build.h"

#include <QDateTime>
#include <QDir>
#include <QSysInfo>
#include <QTime>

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
}

QString SimulationLog::overflowFileName() const {
  return overflowBaseName_.isEmpty() ? QString() : overflowBaseName_ + QStringLiteral(".std.log");
}

bool SimulationLog::openOverflowStream() {
  if (!overflowFile_) return false;
  if (overflowFile_->isOpen()) return true;
  const QIODevice::OpenMode mode = runnerbuild::kRunner64
                                       ? QIODevice::WriteOnly | QIODevice::Append
                                       : QIODevice::NewOnly | QIODevice::WriteOnly;
  if (!overflowFile_->open(mode | QIODevice::Text, kOwnerOnly)) return false;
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
