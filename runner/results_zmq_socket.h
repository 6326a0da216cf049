// The ZeroMQ end of the JSON results stream: a context and a PUSH socket
// connected to one endpoint, sending whole messages from the model's thread.
// A missing or slow peer never holds a run up for long: each send waits at
// most the send timeout, and after a send that timed out the following
// sends do not wait at all until one goes out again; closing waits at most
// the linger period for queued messages.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace zmq {
class context_t;
class socket_t;
}  // namespace zmq

class ZmqResultsSocket {
 public:
  struct Options {
    QString endpoint;         // e.g. tcp://127.0.0.1:5555 or ipc:///tmp/results
    int sendTimeoutMs = 100;  // how long one send may wait for the peer
    int lingerMs = 1000;      // how long closing may wait for queued messages
  };
  enum class Result {
    Sent,
    Dropped,  // the peer did not take it in time (EAGAIN): lost without a report
  };

  ZmqResultsSocket();
  ~ZmqResultsSocket();
  ZmqResultsSocket(const ZmqResultsSocket &) = delete;
  ZmqResultsSocket &operator=(const ZmqResultsSocket &) = delete;

  // Creates the context and the socket and connects; false with the
  // reason in `failure` (nothing stays open then).
  bool open(const Options &options, QString &failure);
  bool isOpen() const { return socket_ != nullptr; }
  // One message of exactly the bytes, no flags besides not waiting after
  // a timeout. Throws zmq::error_t for every error but EAGAIN.
  Result send(const QByteArray &message);
  // The socket, then the context.
  void close();
  // The native context (null when closed). Shutting it down
  // (zmq_ctx_shutdown) makes every later send fail.
  void *contextHandle() const;

 private:
  std::unique_ptr<zmq::context_t> context_;
  std::unique_ptr<zmq::socket_t> socket_;
  bool peerLate_ = false;
};
