// The ZeroMQ end of the results stream against a real PULL socket on
// loopback: messages arrive whole and in order; without a peer, sends are
// dropped instead of blocking; an unusable endpoint is refused.
#include "runner/results_zmq_socket.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <string>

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

// Nobody listens: the socket queues what it can, then drops; the sends and
// the close come back.
TEST(ZmqResultsSocket, WithoutAPeerMessagesAreDropped) {
  QTemporaryDir dir;
  ZmqResultsSocket socket;
  QString failure;
  ASSERT_TRUE(socket.open({"ipc://" + dir.filePath("nobody"), 50, 100}, failure))
      << failure.toStdString();
  int dropped = 0;
  for (int i = 0; i < 3000; ++i)
    dropped += socket.send("{\"status\":\"running\"}") == ZmqResultsSocket::Result::Dropped;
  EXPECT_GT(dropped, 0);
  socket.close();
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
