#include "runner/results_zmq_socket.h"

#include <zmq.hpp>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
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

// A message's buffer: its size in the queue and whether ZeroMQ took it,
// then its bytes.
struct alignas(std::max_align_t) MessageBlock {
  std::int64_t bytes;
  bool queued;
};

}  // namespace

// The bytes and the messages ZeroMQ holds of the socket's: taken by send()
// before a message goes to ZeroMQ, given back by ZeroMQ's free function (on
// its I/O thread, when the message is written to the peer or dropped at
// close), and the count of messages ZeroMQ took and gave back.
class ZmqResultsSocket::Queue {
 public:
  enum class Room { AtOnce, AfterWaiting, None };

  void setLimit(std::int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = bytes;
  }
  // Room for a message of `bytes` more, waiting at most `wait` for the peer
  // to take some; a message goes alone whatever its size, and one that is
  // `beyondBounds` at once.
  Room take(std::int64_t bytes, std::chrono::milliseconds wait, bool beyondBounds = false) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto fits = [&] {
      return held_ == 0 || (held_ + bytes <= limit_ && messages_ < kQueueMessages);
    };
    Room room = Room::AtOnce;
    if (!beyondBounds && !fits()) {
      if (wait.count() <= 0 || !room_.wait_for(lock, wait, fits)) return Room::None;
      room = Room::AfterWaiting;
    }
    held_ += bytes;
    ++messages_;
    return room;
  }
  void giveBack(std::int64_t bytes, bool queued) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ -= bytes;
      --messages_;
      if (queued) ++done_;
    }
    room_.notify_all();
  }
  std::int64_t held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  std::uint64_t done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }
  // Whether messages still wait and none was taken since `done` of them
  // were. An empty queue has been taken, also when the last one went
  // before the count `done` was read (nothing else would ever come back
  // to move it on).
  bool untakenSince(std::uint64_t done) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_ > 0 && done_ == done;
  }
  // ZeroMQ's free function of a message's buffer (`hint` is the queue).
  static void giveBackMessage(void *data, void *hint) noexcept {
    MessageBlock *block = static_cast<MessageBlock *>(data) - 1;
    static_cast<Queue *>(hint)->giveBack(block->bytes, block->queued);
    std::free(block);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::int64_t held_ = 0;
  int messages_ = 0;
  std::uint64_t done_ = 0;
  std::int64_t limit_ = kDefaultQueueBytes;
};

ZmqResultsSocket::ZmqResultsSocket() : queue_(std::make_unique<Queue>()) {}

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
    // No high-water mark of ZeroMQ's: the queue bounds the messages.
    socket->set(zmq::sockopt::sndhwm, 0);
    queue_->setLimit(options.queueBytes);
    socket->connect(options.endpoint.toStdString());
    context_ = std::move(context);
    socket_ = std::move(socket);
    sendTimeoutMs_ = options.sendTimeoutMs;
    peerLate_ = false;
    return true;
  } catch (const zmq::error_t &error) {
    failure = QStringLiteral("Results stream: cannot connect to %1: %2\n")
                  .arg(options.endpoint, QString::fromLocal8Bit(error.what()));
    return false;
  }
}

ZmqResultsSocket::Result ZmqResultsSocket::send(const QByteArray &message) {
  return send(message, false);
}

ZmqResultsSocket::Result ZmqResultsSocket::sendLast(const QByteArray &message) {
  return send(message, true);
}

ZmqResultsSocket::Result ZmqResultsSocket::send(const QByteArray &message, bool last) {
  if (!socket_) return Result::Dropped;
  // After a drop nothing is queued until the peer has taken a message (the
  // queue keeps the rows up to the first drop, not the few of every size
  // that fit later), and nothing waits until a message goes out again.
  if (!last && peerLate_ && queue_->untakenSince(doneAtDrop_)) return Result::Dropped;
  const auto size = static_cast<std::size_t>(message.size());
  const auto bytes = static_cast<std::int64_t>(sizeof(MessageBlock) + size);
  const Queue::Room room =
      queue_->take(bytes, std::chrono::milliseconds(peerLate_ ? 0 : sendTimeoutMs_), last);
  if (room == Queue::Room::None) return dropped();
  auto *block = static_cast<MessageBlock *>(std::malloc(sizeof(MessageBlock) + size));
  if (!block) {
    queue_->giveBack(bytes, false);
    throw zmq::error_t(ENOMEM);
  }
  block->bytes = bytes;
  block->queued = false;
  char *data = reinterpret_cast<char *>(block + 1);
  std::memcpy(data, message.constData(), size);
  // From here ZeroMQ gives the buffer back, also of a message it does not
  // take (when `held` goes).
  zmq::message_t held;
  try {
    held = zmq::message_t(data, size, &Queue::giveBackMessage, queue_.get());
  } catch (...) {
    Queue::giveBackMessage(data, queue_.get());
    throw;
  }
  // The time a send may wait went on waiting for room already.
  const zmq::send_flags flags = last || peerLate_ || room == Queue::Room::AfterWaiting
                                    ? zmq::send_flags::dontwait
                                    : zmq::send_flags::none;
  zmq::send_result_t sent;
  // Once ZeroMQ has it, the block may be given back on its I/O thread at
  // any time: marked before, and unmarked only while it is still ours.
  block->queued = true;
  for (;;) {
    try {
      sent = socket_->send(held, flags);
      break;
    } catch (const zmq::error_t &error) {
      if (error.num() != EINTR) {  // a signal only interrupted the wait
        block->queued = false;
        throw;
      }
    }
  }
  if (!sent) {
    block->queued = false;
    return dropped();
  }
  peerLate_ = false;
  return Result::Sent;
}

ZmqResultsSocket::Result ZmqResultsSocket::dropped() {
  peerLate_ = true;
  doneAtDrop_ = queue_->done();
  return Result::Dropped;
}

void ZmqResultsSocket::close() {
  socket_.reset();
  context_.reset();
}

void *ZmqResultsSocket::contextHandle() const { return context_ ? context_->handle() : nullptr; }

std::int64_t ZmqResultsSocket::queuedBytes() const { return queue_->held(); }
