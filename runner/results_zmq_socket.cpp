#include "runner/results_zmq_socket.h"

#include <zmq.hpp>

#include <cerrno>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The threads a ZeroMQ context starts with its first socket (its I/O thread
// and its reaper). ZeroMQ ends the process with an abort when it cannot start
// one (a limit of tasks, ulimit -u, reached): as many are started here first,
// all at once, and a failure is the stream's, said like any other.
constexpr int kZmqThreads = 2;

bool zmqThreadsCanStart(std::error_code &error) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> threads;
  try {
    for (int i = 0; i < kZmqThreads; ++i) threads.emplace_back([released] { released.wait(); });
  } catch (const std::system_error &e) {
    error = e.code();
  }
  release.set_value();
  for (std::thread &thread : threads) thread.join();
  return !error;
}

}  // namespace

ZmqResultsSocket::ZmqResultsSocket() = default;

ZmqResultsSocket::~ZmqResultsSocket() { close(); }

bool ZmqResultsSocket::open(const Options &options, QString &failure) {
  close();
  std::error_code threads;
  if (!zmqThreadsCanStart(threads)) {
    failure =
        QStringLiteral("Results stream: cannot start the threads of the connection to %1: %2\n")
            .arg(options.endpoint, QString::fromLocal8Bit(threads.message().c_str()));
    return false;
  }
  try {
    auto context = std::make_unique<zmq::context_t>();
    auto socket = std::make_unique<zmq::socket_t>(*context, zmq::socket_type::push);
    socket->set(zmq::sockopt::sndtimeo, options.sendTimeoutMs);
    socket->set(zmq::sockopt::linger, options.lingerMs);
    socket->connect(options.endpoint.toStdString());
    context_ = std::move(context);
    socket_ = std::move(socket);
    peerLate_ = false;
    return true;
  } catch (const zmq::error_t &error) {
    failure = QStringLiteral("Results stream: cannot connect to %1: %2\n")
                  .arg(options.endpoint, QString::fromLocal8Bit(error.what()));
    return false;
  }
}

ZmqResultsSocket::Result ZmqResultsSocket::send(const QByteArray &message) {
  if (!socket_) return Result::Dropped;
  const zmq::send_flags flags = peerLate_ ? zmq::send_flags::dontwait : zmq::send_flags::none;
  const zmq::const_buffer bytes(message.constData(), static_cast<std::size_t>(message.size()));
  zmq::send_result_t sent;
  for (;;) {
    try {
      sent = socket_->send(bytes, flags);
      break;
    } catch (const zmq::error_t &error) {
      if (error.num() != EINTR)  // a signal only interrupted the wait
        throw;
    }
  }
  peerLate_ = !sent.has_value();
  return sent ? Result::Sent : Result::Dropped;
}

void ZmqResultsSocket::close() {
  socket_.reset();
  context_.reset();
}

void *ZmqResultsSocket::contextHandle() const { return context_ ? context_->handle() : nullptr; }
