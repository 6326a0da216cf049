// The batch runner's spine: the command line, the check of the model's side
// files, and the road of one run on the worker thread.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

class OXTALDaemonTavrikOpen;

// Drops a trailing "_.exe" (any case) or "_"; in strict mode a name with
// neither is refused with a message.
bool normaliseModelName(QString &name, bool strict);

class OXTALRunnerApplication : public QThread {
  Q_OBJECT
 public:
  OXTALRunnerApplication();
  ~OXTALRunnerApplication() override;

  // Reads the command line of the running application. False when it has
  // no usable form.
  bool parseArguments();
  // The same for a given argument list (entry 0 is the program path).
  bool parseArguments(const QStringList &arguments);

  bool checkModelFiles() const;

  bool finishedNormally() const { return finishedNormally_; }
  int exitStatus() const { return exitStatus_; }
  QString modelName() const { return modelName_; }
  QString modelDirectory() const { return modelDirectory_; }
  QString batchNumber() const { return batchNumber_; }

 protected:
  void run() override;

 private:
  bool parseForm(const QStringList &arguments);

  QString modelName_;
  QString modelDirectory_;
  QString batchNumber_;
  bool finishedNormally_ = false;
  OXTALDaemonTavrikOpen *daemon_ = nullptr;
  QMutex runnerMutex_;
  int exitStatus_ = 1;
};

// The directory of the running executable as it was started: the directory
// of argv[0] (not resolved through links), searched on PATH for a bare name.
QString executableDirectory(const QString &argument0);
