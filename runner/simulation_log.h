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

    // Creates the log in the temporary directory as
    // <prefix>yyMMdd_hhmmss_zzz.log (or .0.log, .1.log, ... when taken),
    // exclusively and readable by the owner only. Does nothing unless the
    // environment asks for a log.
    bool open();

    void writeDaemonLine(const QString &text);
    void writeDaemonLine(const char *text);
    void writeModelLine(const QString &modelName, const QString &text);
    void writeModelLine(const QString &modelName, const char *text);

    void createOverflowFile();
    QString overflowFileBaseName() const { return overflowBaseName_; }
    QString overflowFileName() const;
    bool hasOverflowFile() const { return overflowFile_ != nullptr; }
    void writeOverflow(const QByteArray &text);
    void writeOverflow(const QString &text) { writeOverflow(text.toLocal8Bit()); }
    void deleteOverflowFile();

private:
    void writeLine(const QByteArray &head, const QByteArray &text, bool flushAfter);

    QString prefix_;
    QString overflowBaseName_;
    std::unique_ptr<QFile> overflowFile_;
};
