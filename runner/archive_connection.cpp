/*
 * Sends and receives frames, a fixed-size header that carries the payload length followed by the
 * payload, over one IPv4 socket. The calls look synchronous, but each socket transfer starts an
 * asynchronous operation on the private io_context and runs that context until the operation
 * completes or the time limit passes. A written object is first archived into a member buffer,
 * then framed; a read takes the header, checks the length, and only then takes the payload.
 * connect must succeed before frames can pass.
 */
#include "runner/archive_connection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/error_code.hpp>

#include <array>

namespace asio = boost::asio;
using boost::asio::ip::tcp;
using boost::system::error_code;

// The io_context is declared before the socket, so it is built first and destroyed last, as the
// socket requires.
ArchiveConnection::ArchiveConnection() : socket_(io_) {}

ArchiveConnection::~ArchiveConnection() { close(); }

void ArchiveConnection::close() {
  // Shutting down a socket that is not connected gives an error; dropping it lets close run in any
  // state and more than once.
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

// Starts one asynchronous operation, which stores its result, and runs it
// for at most the time limit. An operation still pending then is abandoned
// by closing the socket.
template <class Operation>
error_code ArchiveConnection::runTimed(Operation start) {
  // A placeholder: the completion handler overwrites it when the operation ends.
  error_code result = asio::error::would_block;
  start(result);
  // A context that ran out of work stays stopped, and without a restart run_for would return at
  // once without running the handler.
  io_.restart();
  io_.run_for(timeout_);
  if (!io_.stopped()) {
    close();
    // Closing makes the pending handler complete with an abort error. It writes through a
    // reference to the local result, so it must run before this function returns.
    io_.run();
    return asio::error::timed_out;
  }
  return result;
}

bool ArchiveConnection::connect(const std::string &host, int port, error_code &error,
                                const char *&failedStep) {
  failedStep = "resolve";
  tcp::resolver resolver(io_);
  const std::string service = std::to_string(port);
  tcp::resolver::results_type endpoints =
      resolver.resolve(tcp::v4(), host, service, tcp::resolver::address_configured, error);
  // A host with only a loopback interface has no "configured" IPv4
  // address; a server on that interface is still reachable.
  if (error || endpoints.empty())
    endpoints = resolver.resolve(tcp::v4(), host, service, tcp::resolver::flags(), error);
  if (error) return false;
  failedStep = "connect";
  // Remains the reported error when the endpoint list is empty; otherwise each attempt overwrites
  // it.
  error = asio::error::host_not_found;
  for (const auto &entry : endpoints) {
    // A failed attempt, or an earlier connection, may have left the socket open; async_connect
    // opens a closed one afresh.
    close();
    const tcp::endpoint endpoint = entry.endpoint();
    error = runTimed([&](error_code &result) {
      socket_.async_connect(endpoint, [&result](const error_code &e) { result = e; });
    });
    if (!error) return true;
  }
  close();
  return false;
}

bool ArchiveConnection::writeFrame(error_code &error) {
  if (!resultsnet::formatHeader(payload_.size(), header_)) {
    error = asio::error::invalid_argument;
    return false;
  }
  // Header and payload go out in one gathered write without being copied together.
  const std::array<asio::const_buffer, 2> frame{asio::buffer(header_, sizeof header_),
                                                asio::buffer(payload_)};
  error = runTimed([&](error_code &result) {
    asio::async_write(socket_, frame, [&result](const error_code &e, std::size_t) { result = e; });
  });
  if (error) close();
  return !error;
}

bool ArchiveConnection::writeArchived(const StringArchivableDecorator &object, error_code &error) {
  if (!resultsnet::archive(object, payload_)) {
    error = asio::error::invalid_argument;
    return false;
  }
  return writeFrame(error);
}

bool ArchiveConnection::writeArchived(const OXTALResultsPoolArchivableDecorator &object,
                                      error_code &error) {
  if (!resultsnet::archive(object, payload_)) {
    error = asio::error::invalid_argument;
    return false;
  }
  return writeFrame(error);
}

bool ArchiveConnection::readArchived(StringArchivableDecorator &object, error_code &error) {
  char header[resultsnet::kHeaderSize];
  error = runTimed([&](error_code &result) {
    asio::async_read(socket_, asio::buffer(header),
                     [&result](const error_code &e, std::size_t) { result = e; });
  });
  if (error) return false;
  std::uint64_t length = 0;
  if (!resultsnet::parseHeader(header, length)) {
    error = asio::error::invalid_argument;
    return false;
  }
  if (length > resultsnet::kMaxReplyLength) {
    error = asio::error::message_size;
    return false;
  }
  std::string payload(static_cast<std::size_t>(length), '\0');
  error = runTimed([&](error_code &result) {
    asio::async_read(socket_, asio::buffer(payload),
                     [&result](const error_code &e, std::size_t) { result = e; });
  });
  if (error) return false;
  if (!resultsnet::unarchive(payload, object)) {
    error = boost::system::errc::make_error_code(boost::system::errc::bad_message);
    return false;
  }
  return true;
}
