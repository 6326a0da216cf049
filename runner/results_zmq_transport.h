// The JSON results stream of OXTALRunner64: a transport of the results
// network client that sends each flush of its pool as JSON data messages
// (at most the maximum of rows each) on a ZeroMQ PUSH socket, and the end
// message at the end of the run. Its settings: ZmqStreamSettings.
#pragma once

#include "runner/results_json_stream.h"
#include "runner/results_network_client.h"
#include "runner/results_zmq_socket.h"

#include <QString>

#include <functional>

class ZmqJsonTransport : public ResultsTransport {
 public:
  // How long one send may wait for a peer that does not take messages,
  // and how long closing waits for queued ones.
  static constexpr int kSendTimeoutMs = 100;
  static constexpr int kLingerMs = 1000;

  using Reporter = std::function<void(const QString &)>;

  // `report` says, once, that messages are being dropped.
  ZmqJsonTransport(int minRows, int maxRows, Reporter report = {});
  bool open(const ZmqResultsSocket::Options &options, QString &failure);
  bool isOpen() const override { return socket_.isOpen(); }
  // Kept while the pool holds fewer rows than the minimum; otherwise the
  // rows in chunks of at most the maximum. A message the peer did not take
  // in time (the queue stayed full) is lost and counts as sent; the first
  // one is reported. Every other ZeroMQ error fails the stream.
  Outcome send(const ResultsPool &pool, const ResultsStreamHeader &header,
               QString &failure) override;
  // The rows left (whatever the minimum), then the end message (with the
  // run's failure line when it failed), which goes also when the queue is
  // full.
  Outcome finishStream(const ResultsPool &remaining, const ResultsStreamHeader &header,
                       const QString &runFailure, QString &failure) override;
  void close() override { socket_.close(); }

  // Messages the peer did not take in time since the transport opened.
  int droppedMessages() const { return dropped_; }
  ZmqResultsSocket &socket() { return socket_; }

 private:
  Outcome sendRows(const ResultsPool &pool, const ResultsStreamHeader &header, QString &failure);
  // `last`: the end message, which the queue's bounds never drop.
  bool sendMessage(const QByteArray &message, QString &failure, bool last = false);
  void noteDropped();

  ZmqResultsSocket socket_;
  // Renders every data message into its one buffer.
  JsonDataMessageWriter writer_;
  Reporter report_;
  ZmqResultsSocket::Options options_;
  int minRows_;
  int maxRows_;
  int dropped_ = 0;
};

// Puts the stream the settings describe in place in `client` (transport,
// identities, enabled); failures go to
// `report`. False when no stream runs (not asked for, no endpoint, or the
// socket could not be set up).
bool installZmqStream(ResultsNetworkClient &client, const ZmqStreamSettings &settings,
                      const std::function<void(const QString &)> &report);
