// The runner's log file, written only when TVK_SIMULATIONLOGFILE is set to a
// non-empty value; also the owner of the message buffer's overflow file.
#pragma once

#include <QFile>
#include <QString>

#include <memory>

class SimulationLog : public QFile {
 public:
  explicit SimulationLog(QString prefix);
  ~SimulationLog() override;

  // The file's own opens stay callable beside the log's.
  using QFile::open;

  // Creates the log in the temporary directory as
  // <prefix>yyMMdd_hhmmss_zzz.log (or .0.log, .1.log, ... when taken),
  // exclusively and readable by the owner only. Does nothing unless the
  // environment asks for a log. The log is optional: one that cannot be
  // created (a temporary directory that is not there or not writable) is
  // said in one line on standard error, naming it and the system's reason,
  // and false is returned.
  bool open();
  // Closes the log; lines that cannot be written out at the close are said
  // as a failed write is (see writeDaemonLine).
  void close() override;

  // The lines of the open log. A write that fails (a full disk, an I/O
  // error) is said once on standard error, naming the log and the system's
  // reason, and ends the log; what it holds stays.
  void writeDaemonLine(const QString &text);
  void writeDaemonLine(const char *text);
  void writeModelLine(const QString &modelName, const QString &text);
  void writeModelLine(const QString &modelName, const char *text);

  void createOverflowFile();
  QString overflowFileBaseName() const { return overflowBaseName_; }
  QString overflowFileName() const;
  bool hasOverflowFile() const { return overflowFile_ != nullptr; }
  // Opens the overflow file on first use: false without one or when it
  // cannot be opened. The 64-bit build opens it for appending (an existing
  // file keeps its contents; only a regular file, a named pipe in its place
  // is not waited on but said once on standard error), and in the UTF-8
  // form an empty file starts with the UTF-8 byte-order mark; the other
  // build creates it exclusively.
  bool openOverflowStream();
  // Writes the text as its bytes when the overflow file is (or can be
  // made) ready; nothing otherwise.
  void writeOverflow(const QByteArray &text);
  void writeOverflow(const QString &text) { writeOverflow(text.toLocal8Bit()); }
  void deleteOverflowFile();
  // The UTF-8 form of the overflow file (off unless a host asks for it).
  void setUtf8Overflow(bool utf8) { utf8Overflow_ = utf8; }
  bool utf8Overflow() const { return utf8Overflow_; }

 private:
  void writeLine(const QByteArray &head, const QByteArray &text, bool flushAfter);
  void sayWriteFailure(int systemError);

  QString prefix_;
  QString overflowBaseName_;
  std::unique_ptr<QFile> overflowFile_;
  bool overflowRefused_ = false;  // not a regular file: said once
  bool utf8Overflow_ = false;
};
