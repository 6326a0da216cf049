// The ZeroMQ end of the JSON results stream: a context and a PUSH socket
// connected to one endpoint, sending whole messages from the model's thread.
// A missing or slow peer never holds a run up for long: each send waits at
// most the send timeout, and after a send that timed out the following
// sends do not wait at all until one goes out again; closing waits at most
// the linger period for queued messages.
//
// What waits for the peer is bounded by memory: the messages ZeroMQ holds
// (queued, or being written to the peer) take at most the queue's bytes,
// and at most kQueueMessages of them; a message past either waits as
// above, then is dropped, and so is every later one until the peer has
// taken a message. The last message of a stream (sendLast) is never
// dropped for the bounds: it may exceed them by its own size. ZeroMQ's own
// high-water mark counts messages of any size, and could refuse that last
// one, so it is off and the socket counts both itself: each message is
// handed to ZeroMQ in a buffer of its own, which ZeroMQ gives back when it
// is done with it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace zmq {
class context_t;
class socket_t;
}  // namespace zmq

class ZmqResultsSocket {
 public:
  // The bytes of messages the peer has not taken yet, when no other size
  // is asked for.
  static constexpr std::int64_t kDefaultQueueBytes = std::int64_t{64} << 20;
  // The most messages queued, whatever their size: as many as ZeroMQ's
  // default high-water mark would queue (at one message every 8 ms at
  // most, some 8 s of them).
  static constexpr int kQueueMessages = 1000;
  // The file descriptors the context and the socket hold while they are
  // open: the wake-up descriptor (eventfd) of the context, of its reaper
  // thread, of its I/O thread and of the socket, the pollers (epoll) of
  // the two threads, and the connection to the peer (one at a time, also
  // while a host name is resolved for it).
  static constexpr int kDescriptors = 7;

  struct Options {
    QString endpoint;         // e.g. tcp://127.0.0.1:5555 or ipc:///tmp/results
    int sendTimeoutMs = 100;  // how long one send may wait for the peer
    int lingerMs = 1000;      // how long closing may wait for queued messages
    // The most bytes of messages queued for the peer; a message larger
    // than that alone still goes when nothing else waits.
    std::int64_t queueBytes = kDefaultQueueBytes;
  };
  enum class Result {
    Sent,
    Dropped,  // the queue stayed full, or it was full and the peer has not
              // taken a message since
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
  // a timeout. Throws zmq::error_t for every error but EAGAIN (memory for
  // the message's buffer that cannot be had is ENOMEM).
  Result send(const QByteArray &message);
  // The last message of a stream: queued whatever the queue holds (beyond
  // its bounds by its own size at most), without waiting. Dropped only
  // when ZeroMQ has nowhere to queue it; throws as send does.
  Result sendLast(const QByteArray &message);
  // The socket, then the context (which gives back every message).
  void close();
  // The native context (null when closed). Shutting it down
  // (zmq_ctx_shutdown) makes every later send fail.
  void *contextHandle() const;
  // Bytes of the messages ZeroMQ holds now (the peer has not taken them).
  std::int64_t queuedBytes() const;

 private:
  class Queue;
  Result send(const QByteArray &message, bool last);
  Result dropped();

  // Declared first: ZeroMQ gives the last messages back while the context
  // ends, which is before the queue goes.
  std::unique_ptr<Queue> queue_;
  std::unique_ptr<zmq::context_t> context_;
  std::unique_ptr<zmq::socket_t> socket_;
  int sendTimeoutMs_ = 0;
  bool peerLate_ = false;
  // The messages the peer had taken at the last drop.
  std::uint64_t doneAtDrop_ = 0;
};
