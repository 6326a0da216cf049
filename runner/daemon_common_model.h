// The base of the runner's model daemons: status word, simulation times,
// model name, run priority, log, and the message buffer through which every
// text of the model and of the daemon passes.
#pragma once

#include "runner/runner_build.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SimulationLog;

// Routes texts either straight to standard output (capture off) or into one
// bounded, classified text (capture on) that continues in an overflow file
// once it passes its limit. Texts are kept as the bytes they arrived as.
//
// In the 64-bit build every text of a channel is first cut into whole lines
// (splitLines): the unfinished end of a channel's text waits for the rest of
// its line, blank lines are dropped, and each line is routed on its own and
// printed with its own line end.
class OXTALDaemonCommonStdBuffer {
 public:
  OXTALDaemonCommonStdBuffer();
  // Waits for every pipe reader it started, then saves its text.
  ~OXTALDaemonCommonStdBuffer();
  OXTALDaemonCommonStdBuffer(const OXTALDaemonCommonStdBuffer &) = delete;
  OXTALDaemonCommonStdBuffer &operator=(const OXTALDaemonCommonStdBuffer &) = delete;

  void print(const char *prefix, const char *text);
  // A text of a channel as it arrives (from the model, a pipe reader or
  // the daemon): routed as it stands, or in the 64-bit build through
  // splitLines.
  void printText(const char *prefix, const QByteArray &text);
  // A text of the runner's own (a daemon message): in the 64-bit build
  // each of its lines is routed at once, also the last one without a line
  // end, and never joined to a pending line of the model's; in the other
  // build a text without a line end at its end gets one.
  void printOwnText(const char *prefix, const QByteArray &text);
  void routeMessage(const char *prefix, const QByteArray &text);
  void routeMessage(const char *prefix, const QString &text) {
    routeMessage(prefix, text.toLocal8Bit());
  }

  // Reads stream line by line on a thread of its own and routes each line
  // under the channel (1 standard output, 2 standard error); the stream is
  // closed at its end. Returns at once: false, with the stream closed and
  // a message, when no thread can be started for the reader.
  bool startStdChannelReader(FILE *stream, int channel);
  // Whether a reader could not be started since the last call.
  bool takeReaderFailure();

  // Cuts the text into lines and routes each finished one; the end of the
  // text after its last line feed waits as the channel's pending line
  // ("STDOUT: " is one channel, every other prefix the other). CR LF ends
  // a line like LF.
  void splitLines(const char *prefix, const QByteArray &text);
  // Routes the pending lines of both channels (standard output first) and
  // empties them.
  void flushPendingLines();
  // Blocks until every reader started so far has reached the end of its
  // stream.
  void waitForReaders();

  void takeText(QByteArray &out);
  void clear();
  void saveToOverflowFile();

  void setLog(SimulationLog *log) { log_ = log; }
  void setCapture(bool capture) { capture_ = capture; }
  void setParseMode(bool parse) { parseMode_ = parse; }
  void setLimit(int limit) { limit_ = limit; }
  void mute() { enabled_ = false; }
  void resetOverflow();
  bool hasStdout() const;
  bool hasStderr() const;
  bool hasOverflowed() const;

  static bool endsWithDiscontinuityMarker(const QByteArray &text);

  // Notes, from now on, the last line routed on standard error that says
  // what went wrong (blank lines and the closing lines of a failure report,
  // "Check parameters of ..." and "Terminating the program.", left out).
  void startNotingErrors();
  // Stops noting; returns the last such line (empty when there was none).
  QByteArray stopNotingErrors();

 private:
  void noteErrorLine(const QByteArray &line);
  bool isTimeLine(const QByteArray &text) const;
  QByteArray formatDiscontinuityMessage(const QByteArray &t);
  void capturePiece(const QByteArray &prefix, const QByteArray &text);
  void captureLine(const QByteArray &prefix, const QByteArray &line);
  void beginOverflow();
  void clearLocked();

  std::atomic<int> limit_{30000000};
  std::atomic<bool> capture_{true};
  std::atomic<bool> parseMode_{true};
  std::atomic<bool> enabled_{true};
  mutable QMutex mutex_;
  QByteArray text_;
  QByteArray pendingDiscontinuity_;
  bool previousEndedWithMarker_ = false;
  // The unfinished lines of the two channels, each behind a lock of its
  // own: the model's thread and pipe readers split text at the same time,
  // and the buffer mutex is taken inside routing.
  QMutex pendingStdoutMutex_;
  QByteArray pendingStdout_;
  QMutex pendingStderrMutex_;
  QByteArray pendingStderr_;
  SimulationLog *log_ = nullptr;
  bool notingErrors_ = false;
  QByteArray errorPending_;  // the unfinished line of standard error
  QByteArray lastErrorLine_;
  bool overflowed_ = false;
  bool stdoutSeen_ = false;
  bool stderrSeen_ = false;
  // Pipe readers block on their pipes, so each gets a thread of its own.
  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;  // its stream has ended
  };
  std::mutex readersMutex_;
  std::vector<Reader> readers_;
  std::atomic<bool> readerFailed_{false};
};

class OXTALDaemonCommonModel : public QObject {
  Q_OBJECT
 public:
  explicit OXTALDaemonCommonModel(SimulationLog *log);
  ~OXTALDaemonCommonModel() override;

  virtual int modelKind() const = 0;
#if OXTAL_RUNNER64
  // Offered to a host of the daemon; the batch run calls neither.
  virtual void terminateModelThread() = 0;
  virtual bool finalTime(double &value) = 0;
#endif

  void setStatus(const QString &status);
  QString status() const;
  void setStartTime(double time);
  void setEndTime(double time);
  void setCurrentTime(double time);
  double currentTime() const;
  double startTime() const;
  double endTime() const;
  int progress() const;
  void setModelName(const QString &name) { modelName_ = name; }
  QString modelName() const { return modelName_; }
  void setRunPriority(int mode) { runPriority_ = mode; }
  int runPriority() const { return runPriority_; }

  void logMessage(const QString &text);
  void logText(const char *text);
  void printMessage(const char *prefix, const char *text);
  void printMessage(const char *prefix, const QString &text);
  void routeMessage(const char *prefix, const QString &text);
  void messageOverflowFileName(QString &out) const;

  void setMessageCapture(bool capture) { buffer_.setCapture(capture); }
  void setMessageParseMode(bool parse) { buffer_.setParseMode(parse); }
  void setMessageBufferLimit(int limit) { buffer_.setLimit(limit); }
  void muteMessages() { buffer_.mute(); }
  void takeMessages(QByteArray &out) { buffer_.takeText(out); }
  bool hasStdoutMessages() const { return buffer_.hasStdout(); }
  bool hasStderrMessages() const { return buffer_.hasStderr(); }

 protected:
  OXTALDaemonCommonStdBuffer &messageBuffer() { return buffer_; }
  SimulationLog *log() const { return log_; }

 private:
  OXTALDaemonCommonStdBuffer buffer_;
  QString status_;
  double startTime_ = 0.0;
  double endTime_ = 0.0;
  double currentTime_ = 0.0;
  QString modelName_;
  int runPriority_ = 0;
  mutable QMutex modelMutex_;
  SimulationLog *log_ = nullptr;
};
