// The ZeroMQ end of the results stream against a real PULL socket on
// loopback: messages arrive whole and in order; without a peer, the queue
// holds what its bytes and count allow and sends past it are dropped
// instead of blocking, but the last message of a stream goes; an unusable
// endpoint is refused.
#include "runner/results_zmq_socket.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

TEST(ZmqResultsSocket, MessagesReachAPullSocketWholeAndInOrder) {
  zmq::context_t context;
  zmq::socket_t pull(context, zmq::socket_type::pull);
  pull.set(zmq::sockopt::rcvtimeo, 10000);
  pull.bind("tcp://127.0.0.1:*");
  ZmqResultsSocket socket;
  QString failure;
  ASSERT_TRUE(socket.open(
      {QString::fromStdString(pull.get(zmq::sockopt::last_endpoint)), 1000, 1000}, failure))
      << failure.toStdString();
  const QByteArray messages[] = {"{\"a\":1}", QByteArray(100000, 'x'), QByteArray("with\0zero", 9)};
  for (const QByteArray &m : messages) EXPECT_EQ(socket.send(m), ZmqResultsSocket::Result::Sent);
  for (const QByteArray &m : messages) {
    zmq::message_t received;
    ASSERT_TRUE(pull.recv(received));
    EXPECT_EQ(QByteArray(static_cast<const char *>(received.data()),
                         static_cast<qsizetype>(received.size())),
              m);
  }
  socket.close();
  EXPECT_FALSE(socket.isOpen());
}

// Nobody listens: the socket queues what its limits allow (the bytes of
// large messages, the count of small ones), then drops; the sends and the
// close come back. The last message of a stream goes all the same, at
// once, past the limits by its own size. A peer that binds later gets the
// queued messages in order, the last one, and the ones sent from then on.
TEST(ZmqResultsSocket, WithoutAPeerTheQueueIsBoundedThenDrops) {
  struct Case {
    const char *label;
    qsizetype messageSize;
    std::int64_t queueBytes;
    int queued;  // the messages the queue takes
  } cases[] = {
      // 20 of 100 kB fit in 2 MiB, with their sizes in the queue.
      {"bytes", 100000, std::int64_t{2} << 20, 20},
      // A thousand of 20 bytes, whatever the bytes allow.
      {"count", 20, std::int64_t{64} << 20, ZmqResultsSocket::kQueueMessages},
      // One larger than the queue goes when nothing else waits.
      {"larger than the queue", 3 << 20, std::int64_t{1} << 20, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir dir;
    const QString endpoint = "ipc://" + dir.filePath("late");
    ZmqResultsSocket socket;
    QString failure;
    // A send waits up to 2 s for room: once the peer is there, a busy
    // machine still gives it the time to take a message of 3 MiB. Without
    // a peer only the first drop waits.
    ASSERT_TRUE(socket.open({endpoint, 2000, 100, c.queueBytes}, failure)) << failure.toStdString();
    // Message i is i in its first bytes (then filler).
    auto message = [&c](int i) {
      QByteArray m(c.messageSize, 'x');
      const QByteArray number = QByteArray::number(i) + ' ';
      m.replace(0, number.size(), number);
      return m;
    };
    int sent = 0, dropped = 0;
    for (int i = 0; i < c.queued + 50; ++i) {
      const ZmqResultsSocket::Result result = socket.send(message(i));
      if (result == ZmqResultsSocket::Result::Sent) {
        EXPECT_EQ(dropped, 0) << "message " << i << " went after a drop";
        ++sent;
      } else {
        ++dropped;
      }
      EXPECT_LE(socket.queuedBytes(), std::max<std::int64_t>(c.queueBytes, c.messageSize + 64));
    }
    EXPECT_EQ(sent, c.queued);
    EXPECT_EQ(dropped, 50);
    const std::int64_t full = socket.queuedBytes();
    const QByteArray last = "{\"status\":\"end\"}";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.sendLast(last), ZmqResultsSocket::Result::Sent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_GT(socket.queuedBytes(), full);
    EXPECT_LE(socket.queuedBytes(), full + last.size() + 64);

    zmq::context_t context;
    zmq::socket_t pull(context, zmq::socket_type::pull);
    pull.set(zmq::sockopt::rcvtimeo, 10000);
    pull.bind(endpoint.toStdString());
    auto expectNext = [&pull](const QByteArray &expected) {
      zmq::message_t received;
      ASSERT_TRUE(pull.recv(received)) << expected.left(10).constData();
      EXPECT_EQ(QByteArray(static_cast<const char *>(received.data()),
                           static_cast<qsizetype>(received.size())),
                expected);
    };
    for (int i = 0; i < c.queued; ++i) expectNext(message(i));
    expectNext(last);
    // The queue empties as the peer takes them, and sends go out again
    // (the first ones may still find it full; none after one that went).
    const int next = c.queued + 50;
    int first = next;
    for (; first < next + 200; ++first) {
      if (socket.send(message(first)) == ZmqResultsSocket::Result::Sent) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_LT(first, next + 200) << "no send went out after the peer came";
    for (int i = first + 1; i < first + 5; ++i)
      EXPECT_EQ(socket.send(message(i)), ZmqResultsSocket::Result::Sent);
    for (int i = first; i < first + 5; ++i) expectNext(message(i));
    for (int wait = 0; wait < 500 && socket.queuedBytes() != 0; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(socket.queuedBytes(), 0);
    socket.close();
  }
}

TEST(ZmqResultsSocket, AnUnusableEndpointIsRefused) {
  ZmqResultsSocket socket;
  QString failure;
  EXPECT_FALSE(socket.open({"no-such-transport://x", 100, 100}, failure));
  EXPECT_TRUE(failure.startsWith("Results stream: cannot connect to no-such-transport://x: "))
      << failure.toStdString();
  EXPECT_FALSE(socket.isOpen());
  EXPECT_EQ(socket.send("x"), ZmqResultsSocket::Result::Dropped);
}
