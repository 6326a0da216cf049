// The results network client: streams the rows of a run to a results
// server while the run goes on. A host configures the server, two identity
// texts, the variables to send and a selection id; the client then connects,
// introduces itself, and sends the rows gathered since its last message at
// most once per flush interval (50 ms), plus what is left at the end of the
// run and before a selection change.
//
// The rows travel through a transport. The built-in one writes archived
// frames over TCP (ArchiveTransport); another transport plugs in with
// setTransport() and sees the same pool, identities and selection.
#pragma once

#include "runner/archive_connection.h"
#include "runner/results_network_messages.h"
#include "runner/results_output.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VariableTable;

// What a transport may need besides the rows: the two identity texts and
// the names of the selected variables (in selection order, without the
// time).
struct ResultsStreamHeader {
  QString firstIdentity;
  QString secondIdentity;
  QStringList variableNames;
};

class ResultsTransport {
 public:
  enum class Outcome {
    Sent,    // the rows went out; the pool is emptied
    Failed,  // the rows are lost; the pool is emptied and the transport closed
    Kept,    // nothing was sent; the rows stay for the next flush
  };

  virtual ~ResultsTransport() = default;
  virtual bool isOpen() const = 0;
  // One flush of the pool; on Failed, `failure` says why.
  virtual Outcome send(const ResultsPool &pool, const ResultsStreamHeader &header,
                       QString &failure) = 0;
  // The end of a run, after its last flush. `remaining` holds the rows that
  // flush kept (a transport that keeps rows sends them now); the pool is
  // emptied afterwards. `runFailure` is the line that failed the run (empty
  // after a run that did not fail). On Failed, `failure` says why.
  virtual Outcome finishStream(const ResultsPool &remaining, const ResultsStreamHeader &header,
                               const QString &runFailure, QString &failure) {
    (void)remaining;
    (void)header;
    (void)runFailure;
    (void)failure;
    return Outcome::Sent;
  }
  virtual void close() = 0;
};

// Archived frames over TCP: after connecting, two identity frames out and
// one reply frame in (its text is not examined), then only pool frames.
class ArchiveTransport : public ResultsTransport {
 public:
  explicit ArchiveTransport(ArchiveConnection::Milliseconds timeout);
  // Connects and shakes hands; false with `failure` otherwise.
  bool open(const QString &host, int port, const QString &firstIdentity,
            const QString &secondIdentity, QString &failure);
  bool isOpen() const override { return connection_.isOpen(); }
  Outcome send(const ResultsPool &pool, const ResultsStreamHeader &header,
               QString &failure) override;
  void close() override { connection_.close(); }
  ArchiveConnection &connection() { return connection_; }

 private:
  ArchiveConnection connection_;
  QString peer_;
};

class ResultsNetworkClient : public ResultsSink {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic
  using Reporter = std::function<void(const QString &)>;
  static constexpr std::int64_t kFlushIntervalMs = 50;
  // The 64-bit build sends more often.
  static constexpr std::int64_t kFlushIntervalMs64 = 8;
  static constexpr std::int64_t kDefaultTimeoutMs = 5000;

  ResultsNetworkClient();
  ~ResultsNetworkClient() override;

  // ResultsSink: prepare() clears the selection, start() and end() frame
  // the run, add() takes the rows the results file accepted.
  void setVariableTable(const VariableTable *table) override;
  void prepare() override { clearVariableSelection(); }
  void start() override;
  void beginRun() override {}
  void add(double time, const double *values, int count, int recordIndex) override;
  // Kept for the end of the stream (until the next start).
  void runFailed(const QString &line) override;
  void end() override { finish(); }

  bool setEnabled(bool enabled);
  bool isEnabled() const;
  // Store their values, then connect when host, port and first identity
  // are usable (true without connecting otherwise).
  bool setServer(const QString &host, int port);
  bool setIdentity(const QString &first, const QString &second);
  bool selectVariables(const QStringList &names, int selectionId);
  void clearVariableSelection();
  void addSample(double time, const double *values, int count, int recordIndex);
  bool finish();
  bool isConnected() const;

  // Failures (connection, handshake, a send) are reported here once each.
  void setReporter(Reporter reporter);
  // The time limit of connecting, of the reply and of every write.
  void setTimeout(std::chrono::milliseconds timeout);
  void setClock(Clock clock);
  void setFlushInterval(std::int64_t milliseconds);
  // Replaces the transport (another kind of stream); it counts as
  // connected while it is open.
  void setTransport(std::unique_ptr<ResultsTransport> transport);

  // For tests and the benchmark: the pool as it stands.
  std::uint32_t pooledRows() const;
  std::uint32_t poolWidth() const;

 private:
  bool connectLocked();
  bool flushLocked();
  void report(const QString &text);

  mutable QMutex mutex_;
  const VariableTable *table_ = nullptr;
  std::vector<std::int32_t> selection_;
  bool enabled_ = false;
  int selectionId_ = 0;
  int recordIndex_ = 0;
  QString host_;
  QString firstIdentity_;
  QString secondIdentity_;
  int port_ = 0;
  bool started_ = false;
  std::unique_ptr<ResultsTransport> transport_;
  std::int64_t lastFlushTime_ = 0;
  ResultsPool pool_;
  ResultsStreamHeader header_;
  QString runFailure_;
  Clock clock_;
  Reporter reporter_;
  std::chrono::milliseconds timeout_{kDefaultTimeoutMs};
  std::int64_t flushInterval_ = kFlushIntervalMs;
};
