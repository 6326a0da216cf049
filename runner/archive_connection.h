// One TCP connection of the results network: frames of archived objects
// written and read with a time limit on every operation (a peer that stops
// reading or answering can hold the caller up for one limit at most).
#pragma once

#include "runner/results_network_messages.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <string>

class ArchiveConnection {
 public:
  using Milliseconds = std::chrono::milliseconds;

  ArchiveConnection();
  ~ArchiveConnection();
  ArchiveConnection(const ArchiveConnection &) = delete;
  ArchiveConnection &operator=(const ArchiveConnection &) = delete;

  void setTimeout(Milliseconds timeout) { timeout_ = timeout; }
  Milliseconds timeout() const { return timeout_; }

  // Resolves host and port as IPv4 and connects to the first endpoint that
  // accepts. false with `error` (and `failedStep`: "resolve" or "connect")
  // otherwise.
  bool connect(const std::string &host, int port, boost::system::error_code &error,
               const char *&failedStep);
  bool isOpen() const { return socket_.is_open(); }
  void close();

  // One frame each. A write that fails or runs out of time closes the
  // socket: a partly written frame would leave the peer out of step.
  bool writeArchived(const StringArchivableDecorator &object, boost::system::error_code &error);
  bool writeArchived(const OXTALResultsPoolArchivableDecorator &object,
                     boost::system::error_code &error);
  // Reads one string frame; a length above resultsnet::kMaxReplyLength is
  // refused before anything is read into memory.
  bool readArchived(StringArchivableDecorator &object, boost::system::error_code &error);

  // The payload of the last frame written, and the socket (the benchmark
  // compares the frames with plain writes of the same bytes).
  const std::string &lastPayload() const { return payload_; }
  int nativeHandle() { return socket_.native_handle(); }

 private:
  bool writeFrame(boost::system::error_code &error);
  template <class Operation>
  boost::system::error_code runTimed(Operation start);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  Milliseconds timeout_{5000};
  char header_[resultsnet::kHeaderSize] = {};
  std::string payload_;
};
