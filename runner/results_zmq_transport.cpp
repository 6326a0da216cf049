/*
 * Sends pools of result rows as JSON messages over a ZmqResultsSocket. installZmqStream opens a
 * transport and hands it to the client. From then on flushes enter through send and the end of the
 * run through finishStream, both by way of sendRows, which renders the rows and passes each
 * message to sendMessage. There a dropped message is counted and the stream goes on, while a
 * ZeroMQ error becomes Outcome::Failed with a line in `failure`.
 */
#include "runner/results_zmq_transport.h"

#include <zmq.hpp>

ZmqJsonTransport::ZmqJsonTransport(int minRows, int maxRows, Reporter report)
    : report_(std::move(report)), minRows_(minRows), maxRows_(maxRows) {}

bool ZmqJsonTransport::open(const ZmqResultsSocket::Options &options, QString &failure) {
  // Kept because the later drop and failure lines quote the endpoint and the queue size.
  options_ = options;
  dropped_ = 0;
  return socket_.open(options, failure);
}

// The first message dropped is said, once: a receiver then knows why its
// rows stop.
void ZmqJsonTransport::noteDropped() {
  // The count goes up before the reporter is looked at, so droppedMessages() is right even without
  // a reporter.
  if (++dropped_ != 1 || !report_) return;
  report_(QStringLiteral("Results stream: the results sent to %1 are not taken (no receiver, or a "
                         "slow one): its queue is full (%2 MiB or %3 messages), and rows are "
                         "dropped while it stays full.\n")
              .arg(options_.endpoint, QString::number(options_.queueBytes >> 20),
                   QString::number(ZmqResultsSocket::kQueueMessages)));
}

bool ZmqJsonTransport::sendMessage(const QByteArray &message, QString &failure, bool last) {
  try {
    const ZmqResultsSocket::Result result =
        last ? socket_.sendLast(message) : socket_.send(message);
    if (result == ZmqResultsSocket::Result::Dropped) noteDropped();
    return true;
  } catch (const zmq::error_t &error) {
    // ENOMEM for a message's buffer arrives here too, as a zmq::error_t; an exception of another
    // type passes through to the caller.
    failure =
        QStringLiteral(
            "Results stream: sending results to %1 failed: %2. The stream is closed; no further "
            "results are sent to it.\n")
            .arg(options_.endpoint, QString::fromLocal8Bit(error.what()));
    return false;
  }
}

ResultsTransport::Outcome ZmqJsonTransport::sendRows(const ResultsPool &pool,
                                                     const ResultsStreamHeader &header,
                                                     QString &failure) {
  if (!socket_.isOpen()) return Outcome::Kept;
  // Set again on each call, since the names and the width come with the header and pool of that
  // call.
  writer_.setHeader({header.firstIdentity, header.secondIdentity}, header.variableNames,
                    static_cast<int>(pool.width));
  const bool sent = renderJsonDataMessages(
      writer_, static_cast<qsizetype>(pool.rowCount), maxRows_,
      [&pool](qsizetype r) { return pool.rows[static_cast<std::size_t>(r)]->data(); },
      [this, &failure](const QByteArray &message) { return sendMessage(message, failure); });
  return sent ? Outcome::Sent : Outcome::Failed;
}

ResultsTransport::Outcome ZmqJsonTransport::send(const ResultsPool &pool,
                                                 const ResultsStreamHeader &header,
                                                 QString &failure) {
  // A minimum below 1 turns the threshold off, and testing that first keeps a negative one out of
  // the cast, where -1 would become 4294967295. With a minimum of 10, 9 rows are kept and 10 are
  // sent.
  if (minRows_ >= 1 && pool.rowCount < static_cast<std::uint32_t>(minRows_)) return Outcome::Kept;
  return sendRows(pool, header, failure);
}

ResultsTransport::Outcome ZmqJsonTransport::finishStream(const ResultsPool &remaining,
                                                         const ResultsStreamHeader &header,
                                                         const QString &runFailure,
                                                         QString &failure) {
  if (!socket_.isOpen()) return Outcome::Kept;
  const Outcome rows = sendRows(remaining, header, failure);
  // After a failure no end message is tried; dropped rows still count as Sent, so the end follows
  // them.
  if (rows != Outcome::Sent) return rows;
  const QByteArray end =
      renderJsonEndMessage({header.firstIdentity, header.secondIdentity}, runFailure);
  // The end goes whatever the queue holds: a receiver that comes late
  // learns that the run ended, after the rows that were queued.
  return sendMessage(end, failure, true) ? Outcome::Sent : Outcome::Failed;
}

bool installZmqStream(ResultsNetworkClient &client, const ZmqStreamSettings &settings,
                      const std::function<void(const QString &)> &report) {
  if (!settings.use) return false;
  if (settings.endpoint.isEmpty()) {
    report(QStringLiteral(
        "Results stream: TVK_USE_ZMQ_STREAM is set but TVK_ZMQ_ENDPOINT is not; no results "
        "are streamed.\n"));
    return false;
  }
  // The transport holds its own copy of `report`, so whatever that refers to must live as long as
  // the transport.
  auto transport = std::make_unique<ZmqJsonTransport>(settings.minRows, settings.maxRows, report);
  QString failure;
  // The values fill Options by position: swapping its two int fields would exchange timeout and
  // linger without an error.
  if (!transport->open({settings.endpoint, ZmqJsonTransport::kSendTimeoutMs,
                        ZmqJsonTransport::kLingerMs, settings.queueBytes},
                       failure)) {
    report(failure);
    return false;
  }
  // The client is touched only once the socket is open, so a failed set-up leaves its transport
  // and identity as they were.
  client.setTransport(std::move(transport));
  client.setIdentity(settings.simId, settings.runsetId);
  client.setEnabled(true);
  return true;
}
