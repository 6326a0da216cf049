/*
 * Pools the selected values of a run's records and hands them in batches to a transport, such as
 * the TCP connection made here, which begins with an exchange of identities. After start() empties
 * the pool, add() appends rows and flushes once the interval has passed, and finish() sends what
 * is left and ends the stream. One mutex guards the client's state; connectLocked(), flushLocked()
 * and report() rely on the caller holding it, so a slow send makes other callers wait.
 */
#include "runner/results_network_client.h"

#include "runner/model_tables.h"

#include <QMutexLocker>

namespace {

std::int64_t steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QString errorText(const boost::system::error_code &error) {
  return QString::fromLocal8Bit(error.message().c_str());
}

}  // namespace

// --- TCP transport ---------------------------------------------------------

ArchiveTransport::ArchiveTransport(ArchiveConnection::Milliseconds timeout) {
  connection_.setTimeout(timeout);
}

bool ArchiveTransport::open(const QString &host, int port, const QString &firstIdentity,
                            const QString &secondIdentity, QString &failure) {
  peer_ = QStringLiteral("%1:%2").arg(host).arg(port);
  boost::system::error_code error;
  const char *step = "connect";
  if (!connection_.connect(host.toLocal8Bit().toStdString(), port, error, step)) {
    failure = QStringLiteral("Results network: cannot %1 %2: %3\n")
                  .arg(QLatin1String(step), peer_, errorText(error));
    return false;
  }
  StringArchivableDecorator first{firstIdentity.toLatin1().toStdString()};
  StringArchivableDecorator second{secondIdentity.toLatin1().toStdString()};
  // The order is fixed: both identities go out, then one reply is awaited. Reading a reply
  // completes the handshake; its text is not examined.
  StringArchivableDecorator reply;
  if (!connection_.writeArchived(first, error) || !connection_.writeArchived(second, error) ||
      !connection_.readArchived(reply, error)) {
    connection_.close();
    failure =
        QStringLiteral("Results network: no handshake with %1: %2\n").arg(peer_, errorText(error));
    return false;
  }
  return true;
}

ResultsTransport::Outcome ArchiveTransport::send(const ResultsPool &pool,
                                                 const ResultsStreamHeader &, QString &failure) {
  boost::system::error_code error;
  // Only the pool is archived; this transport does not use the header with the variable names. It
  // returns Sent or Failed, never Kept, so the client's pool is empty after each flush through it.
  if (connection_.writeArchived(OXTALResultsPoolArchivableDecorator{&pool}, error))
    return Outcome::Sent;
  connection_.close();
  failure = QStringLiteral(
                "Results network: sending results to %1 failed: %2. The connection is closed; no "
                "further results are sent to it.\n")
                .arg(peer_, errorText(error));
  return Outcome::Failed;
}

// --- client ------------------------------------------------------------------

ResultsNetworkClient::ResultsNetworkClient() : clock_(&steadyMilliseconds) {}

ResultsNetworkClient::~ResultsNetworkClient() {
  QMutexLocker lock(&mutex_);
  table_ = nullptr;
  transport_.reset();
}

void ResultsNetworkClient::setVariableTable(const VariableTable *table) {
  QMutexLocker lock(&mutex_);
  table_ = table;
}

void ResultsNetworkClient::setReporter(Reporter reporter) {
  QMutexLocker lock(&mutex_);
  reporter_ = std::move(reporter);
}

void ResultsNetworkClient::setTimeout(std::chrono::milliseconds timeout) {
  QMutexLocker lock(&mutex_);
  // Takes effect when the next connection is made, as the transport receives it on construction.
  timeout_ = timeout;
}

void ResultsNetworkClient::setClock(Clock clock) {
  QMutexLocker lock(&mutex_);
  clock_ = clock ? std::move(clock) : Clock(&steadyMilliseconds);
}

void ResultsNetworkClient::setFlushInterval(std::int64_t milliseconds) {
  QMutexLocker lock(&mutex_);
  flushInterval_ = milliseconds;
}

void ResultsNetworkClient::setTransport(std::unique_ptr<ResultsTransport> transport) {
  QMutexLocker lock(&mutex_);
  transport_ = std::move(transport);
}

void ResultsNetworkClient::report(const QString &text) {
  if (reporter_) reporter_(text);
}

bool ResultsNetworkClient::setEnabled(bool enabled) {
  QMutexLocker lock(&mutex_);
  // Only gates the pooling of samples: the connection stays as it is, and finish() still ends an
  // open stream.
  enabled_ = enabled;
  return true;
}

bool ResultsNetworkClient::isEnabled() const {
  QMutexLocker lock(&mutex_);
  return enabled_;
}

bool ResultsNetworkClient::isConnected() const {
  QMutexLocker lock(&mutex_);
  return transport_ && transport_->isOpen();
}

bool ResultsNetworkClient::setServer(const QString &host, int port) {
  QMutexLocker lock(&mutex_);
  host_ = host;
  port_ = port;
  return connectLocked();
}

bool ResultsNetworkClient::setIdentity(const QString &first, const QString &second) {
  QMutexLocker lock(&mutex_);
  firstIdentity_ = first;
  secondIdentity_ = second;
  header_.firstIdentity = first;
  header_.secondIdentity = second;
  return connectLocked();
}

// A new configuration replaces the connection: the old one is closed first.
bool ResultsNetworkClient::connectLocked() {
  // Until identity, host and port are all given there is nothing to connect, which counts as
  // success. So setServer() and setIdentity() may come in either order, and the second of them
  // connects.
  if (firstIdentity_.isEmpty() || host_.isEmpty() || port_ <= 0) return true;
  if (transport_) transport_->close();
  transport_.reset();
  auto transport = std::make_unique<ArchiveTransport>(timeout_);
  QString failure;
  if (!transport->open(host_, port_, firstIdentity_, secondIdentity_, failure)) {
    report(failure);
    return false;
  }
  // Stored only after the handshake, so a failed attempt leaves the client without a transport and
  // addSample() drops its samples.
  transport_ = std::move(transport);
  return true;
}

bool ResultsNetworkClient::selectVariables(const QStringList &names, int selectionId) {
  QMutexLocker lock(&mutex_);
  // Rows pooled under the old selection are flushed while the header's names and the pool's width
  // still describe them.
  if (started_ && !pool_.empty()) flushLocked();
  selection_.clear();
  header_.variableNames.clear();
  // Each name found is kept as it was given (a tied name stays the tied
  // name): a transport may send it with the values.
  if (table_) {
    for (const QString &name : names) {
      const int index = table_->indexOf(name);
      // Names the table does not know are skipped in both lists, so selection_ and the header's
      // names stay in step.
      if (index >= 0) {
        selection_.push_back(index);
        header_.variableNames.append(name);
      }
    }
  }
  selectionId_ = selectionId;
  if (started_) {
    pool_.width = static_cast<std::uint32_t>(selection_.size() + 1);
    pool_.info.selectionId = static_cast<std::uint32_t>(selectionId_);
  }
  return true;
}

void ResultsNetworkClient::clearVariableSelection() {
  QMutexLocker lock(&mutex_);
  selection_.clear();
  header_.variableNames.clear();
}

void ResultsNetworkClient::start() {
  QMutexLocker lock(&mutex_);
  pool_.clear();
  pool_.width = static_cast<std::uint32_t>(selection_.size() + 1);
  pool_.info.selectionId = static_cast<std::uint32_t>(selectionId_);
  pool_.info.firstRecord = 0;
  recordIndex_ = 0;
  lastFlushTime_ = clock_();
  runFailure_.clear();
  started_ = true;
}

void ResultsNetworkClient::runFailed(const QString &line) {
  QMutexLocker lock(&mutex_);
  // Kept for finish(), which passes it on with the end of the stream. It has to come after
  // start(), which clears it.
  runFailure_ = line;
}

void ResultsNetworkClient::add(double time, const double *values, int count, int recordIndex) {
  addSample(time, values, count, recordIndex);
}

void ResultsNetworkClient::addSample(double time, const double *values, int count,
                                     int recordIndex) {
  QMutexLocker lock(&mutex_);
  // Taken before the checks below, so the numbering follows the run even through samples that are
  // not pooled.
  recordIndex_ = recordIndex;
  // The selection holds indexes into the table, so a count that differs from the table's could
  // make the reads below run past the values.
  if (selection_.empty() || !enabled_ || !transport_ || !transport_->isOpen() || !table_ ||
      count != table_->count() || !values)
    return;
  std::vector<double> &row = pool_.appendRow();
  row[0] = time;
  for (std::size_t i = 0; i < selection_.size(); ++i) row[i + 1] = values[selection_[i]];
  const std::int64_t now = clock_();
  // Checked only when a row arrives, and strictly: with an interval of 1000, a row after 1000 ms
  // waits and one after 1001 ms flushes. The time advances whatever the outcome, so rows that were
  // kept wait another interval.
  if (now - lastFlushTime_ > flushInterval_) {
    flushLocked();
    lastFlushTime_ = now;
  }
}

// A failed send closes the transport (the client is unconnected from then
// on) and is reported once; the rows of that message are lost.
bool ResultsNetworkClient::flushLocked() {
  // Worked out anew at each attempt, as rows a transport kept stay pooled and new ones join them:
  // at record index 10 with 4 rows pooled it is 6.
  pool_.info.firstRecord = static_cast<std::uint32_t>(recordIndex_) - pool_.rowCount;
  if (!transport_ || !transport_->isOpen()) {
    pool_.clear();
    return false;
  }
  QString failure;
  switch (transport_->send(pool_, header_, failure)) {
    case ResultsTransport::Outcome::Sent:
      pool_.clear();
      return true;
    case ResultsTransport::Outcome::Kept:
      return false;
    case ResultsTransport::Outcome::Failed:
      break;
  }
  pool_.clear();
  transport_->close();
  report(failure);
  return false;
}

bool ResultsNetworkClient::finish() {
  QMutexLocker lock(&mutex_);
  bool ok = true;
  if (!pool_.empty()) ok = flushLocked();
  if (started_ && transport_ && transport_->isOpen()) {
    // Rows are still here only when the transport kept them. finishStream() then gets them a last
    // time, and its outcome replaces the false of the flush; without kept rows, only Failed
    // changes the result.
    const bool rowsKept = !pool_.empty();
    QString failure;
    const ResultsTransport::Outcome outcome =
        transport_->finishStream(pool_, header_, runFailure_, failure);
    if (outcome == ResultsTransport::Outcome::Failed) {
      transport_->close();
      report(failure);
      ok = false;
    } else if (rowsKept) {
      ok = outcome == ResultsTransport::Outcome::Sent;
    }
  }
  pool_.clear();
  runFailure_.clear();
  started_ = false;
  return ok;
}

std::uint32_t ResultsNetworkClient::pooledRows() const {
  QMutexLocker lock(&mutex_);
  return pool_.rowCount;
}

std::uint32_t ResultsNetworkClient::poolWidth() const {
  QMutexLocker lock(&mutex_);
  return pool_.width;
}
