#include "tests/runner/support/loopback_results_server.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/math/special_functions/nonfinite_num_facets.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <chrono>
#include <sstream>
#include <sys/socket.h>

namespace runnertest {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// The wire objects as a server reads them: a text object, and a message of
// rows (row count, width, the info object, then one vector per row).
struct TextObject {
  std::string text;
  template <class Archive>
  void serialize(Archive &archive, unsigned int) {
    archive &text;
  }
};

struct InfoObject {
  std::uint32_t reserved = 0, selectionId = 0, firstRecord = 0;
  template <class Archive>
  void serialize(Archive &archive, unsigned int) {
    archive &reserved;
    archive &selectionId;
    archive &firstRecord;
  }
};

struct RowsObject {
  std::uint32_t rowCount = 0, width = 0;
  InfoObject info;
  std::vector<std::vector<double>> rows;
  // The order is the wire format. The rows carry no count of their own in the archive, so rowCount
  // must be read before the vector is sized.
  template <class Archive>
  void serialize(Archive &archive, unsigned int) {
    archive &rowCount;
    archive &width;
    archive &info;
    rows.resize(rowCount);
    for (std::vector<double> &row : rows) archive &row;
  }
};

// The two facets let infinities and NaN pass through a text archive, which plain stream input
// cannot parse. The locale owns the facets, so nothing deletes them here.
std::locale streamLocale() {
  return std::locale(std::locale(std::locale::classic(), new boost::math::nonfinite_num_put<char>),
                     new boost::math::nonfinite_num_get<char>);
}

template <class Object>
bool decode(const std::string &payload, Object &object) {
  try {
    std::istringstream in(payload);
    in.imbue(streamLocale());
    boost::archive::text_iarchive archive(in, boost::archive::no_codecvt);
    archive >> object;
    return true;
  } catch (...) {
    return false;
  }
}

// Blanks, then lowercase hex digits up to the eighth character.
bool headerLength(const char (&header)[8], std::size_t &length) {
  int i = 0;
  while (i < 8 && header[i] == ' ') ++i;
  if (i == 8) return false;
  length = 0;
  for (; i < 8; ++i) {
    const char c = header[i];
    if (c >= '0' && c <= '9')
      length = length * 16 + static_cast<std::size_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      length = length * 16 + static_cast<std::size_t>(c - 'a' + 10);
    else
      return false;
  }
  return true;
}

void sendText(tcp::socket &socket, const std::string &text) {
  std::ostringstream out;
  out.imbue(streamLocale());
  {
    // The archive must be destroyed before out.str() is taken, as it may still write to the stream
    // when it ends.
    boost::archive::text_oarchive archive(out, boost::archive::no_codecvt);
    const TextObject object{text};
    archive << object;
  }
  const std::string payload = out.str();
  // Eight characters and the terminator, which is not sent.
  char header[9];
  std::snprintf(header, sizeof header, "%8zx", payload.size());
  boost::system::error_code ignored;
  asio::write(socket, asio::buffer(header, 8), ignored);
  asio::write(socket, asio::buffer(payload), ignored);
}

}  // namespace

// Returns once the port is known, so a caller can connect at once.
LoopbackResultsServer::LoopbackResultsServer(Behaviour behaviour) : behaviour_(behaviour) {
  thread_ = std::thread([this] { serve(); });
  while (port_ == 0 && !done_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackResultsServer::~LoopbackResultsServer() {
  // Set before the shutdown, which wakes a thread still blocked in accept. With a client
  // connected, the join lasts until serve() ends, which for the reading behaviours means until the
  // client closes.
  stop_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
}

bool LoopbackResultsServer::waitUntilDone(int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done_ && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return done_;
}

void LoopbackResultsServer::serve() {
  asio::io_context io;
  // A small receive buffer: a server that stops reading holds the client
  // up soon.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  tcp::acceptor acceptor(io);
  acceptor.open(endpoint.protocol());
  // Set before listen() so that the accepted socket inherits it.
  acceptor.set_option(asio::socket_base::receive_buffer_size(4096));
  acceptor.bind(endpoint);
  acceptor.listen();
  tcp::socket socket(io);
  // Stored before port_, whose change releases the constructor: the destructor then finds the
  // listener to shut down.
  listener_ = acceptor.native_handle();
  port_ = acceptor.local_endpoint().port();
  boost::system::error_code error;
  acceptor.accept(socket, error);
  listener_ = -1;
  if (error || stop_) {
    done_ = true;
    return;
  }
  const auto fault = [this](const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(text);
  };
  // One frame; false at the end of the connection.
  const auto readFrame = [&](std::string &payload) {
    char header[8];
    if (asio::read(socket, asio::buffer(header), error) != sizeof header) return false;
    std::size_t length = 0;
    // After a bad header the start of the next frame is unknown, so reading ends here.
    if (!headerLength(header, length)) {
      fault("header '" + std::string(header, 8) + "'");
      return false;
    }
    payload.assign(length, '\0');
    return asio::read(socket, asio::buffer(payload), error) == length;
  };

  std::string payload;
  for (int i = 0; i < 2 && readFrame(payload); ++i) {
    TextObject identity;
    // fault() takes mutex_ itself, so it has to be called before the lock below. An undecodable
    // frame still gets its entry in identities_.
    if (!decode(payload, identity)) fault("identity frame " + std::to_string(i));
    std::lock_guard<std::mutex> lock(mutex_);
    identities_.push_back(identity.text);
  }
  switch (behaviour_) {
    case Behaviour::NeverAnswer:
      while (readFrame(payload)) {
      }
      break;
    case Behaviour::HugeReplyLength:
      asio::write(socket, asio::buffer("ffffffff", 8), error);
      while (readFrame(payload)) {
      }
      break;
    case Behaviour::CloseMidReply:
      // The header announces 64 bytes (hexadecimal 40), but only 9 follow before the close.
      asio::write(socket,
                  asio::buffer("      40"
                               "22 serial",
                               17),
                  error);
      break;
    case Behaviour::StopReading:
      // Ends only when the destructor sets stop_, so waitUntilDone() runs to its time limit here.
      sendText(socket, "welcome");
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      break;
    case Behaviour::CloseMidDataFrame: {
      sendText(socket, "welcome");
      // The 8 header bytes and the first 12 of the payload.
      char part[20];
      asio::read(socket, asio::buffer(part), error);
      break;
    }
    case Behaviour::Answer:
      sendText(socket, "welcome");
      while (readFrame(payload)) {
        RowsObject rows;
        if (!decode(payload, rows)) {
          fault("data frame does not decode");
          continue;
        }
        ReceivedPool pool{rows.rowCount,         rows.width,
                          rows.info.reserved,    rows.info.selectionId,
                          rows.info.firstRecord, std::move(rows.rows)};
        // Both lists grow under one lock, so the same index in pools_ and payloads_ means the same
        // frame.
        std::lock_guard<std::mutex> lock(mutex_);
        pools_.push_back(std::move(pool));
        payloads_.push_back(payload);
      }
      break;
  }
  socket.close(error);
  // Set last: whoever sees it finds all records complete.
  done_ = true;
}

std::vector<std::string> LoopbackResultsServer::identities() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identities_;
}

std::vector<ReceivedPool> LoopbackResultsServer::pools() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pools_;
}

std::vector<std::string> LoopbackResultsServer::faults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

std::vector<std::string> LoopbackResultsServer::payloads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return payloads_;
}

}  // namespace runnertest
