// The batch runner's spine: the command line, the check of the model's side
// files, and the road of one run on the worker thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

class OXTALDaemonTavrikOpen;
class RunLock;
class SimulationLog;

// Drops a trailing "_.exe" (any case) or "_"; in strict mode a name with
// neither is refused with a message.
bool normaliseModelName(QString &name, bool strict);

class OXTALRunnerApplication : public QThread {
  Q_OBJECT
 public:
  OXTALRunnerApplication();
  ~OXTALRunnerApplication() override;

  // Reads the command line (entry 0 is the program path) as the program
  // received it: names are the bytes they are. False when it has no usable
  // form, or when it asks for the usage line (helpRequested()).
  bool parseArguments(const QList<QByteArray> &arguments);

  // Every side file exists in the directory (the current one when empty);
  // each missing one is named on standard output.
  bool checkModelFiles(const QString &directory = QString()) const;

  // -h or --help was given: the usage line was printed, nothing is run.
  bool helpRequested() const { return helpRequested_; }
  bool finishedNormally() const { return finishedNormally_; }
  int exitStatus() const { return exitStatus_; }
  QString modelName() const { return modelName_; }
  QString modelDirectory() const { return modelDirectory_; }
  QString batchNumber() const { return batchNumber_; }

 protected:
  void run() override;

 private:
  bool parseForm(const QStringList &arguments);
  bool refusedAsFolder(const QString &path) const;
  QByteArray enterModelFolder(bool &missing);
  bool lockModelAndBatch(RunLock &lock, SimulationLog &log) const;
  // The suffix of the batch's side files: ".<batch>", or none.
  QString batchSuffix() const;
  // <model>_.results, with the batch's suffix.
  QString resultsFileName() const;
  bool namesFitTheFolder(SimulationLog &log) const;
  void runModel();

  QString modelName_;
  QString modelDirectory_;
  QString batchNumber_;
  bool finishedNormally_ = false;
  OXTALDaemonTavrikOpen *daemon_ = nullptr;
  QMutex runnerMutex_;
  int exitStatus_ = 1;
  bool helpRequested_ = false;
  // Which entry of the command line names the model (0: the program
  // itself) and which the batch number (-1: none).
  int modelEntry_ = 0;
  int batchEntry_ = -1;
  // The entry that named the model, when its bytes are not UTF-8: such a
  // name cannot be passed on intact, and the run is refused.
  QByteArray undecodableName_;
};

// The folder of the running executable as it was started: the folder part
// of argv[0] as written (the system resolves its links and ".." when the run
// enters it; the executable itself may be a link of another name), of the
// path found on PATH for a bare name.
QString executableDirectory(const QString &argument0);

// The folder part of a path as written: "." without a '/', "/" for a name
// at the root.
QString folderPart(const QString &path);

// The current directory as the system names it (its bytes); empty, with
// errno set, when it cannot be told (a path longer than the system can give).
QByteArray currentDirectory();
