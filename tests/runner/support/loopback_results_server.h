// A results server on 127.0.0.1 for the network client's tests: it takes
// one connection, reads the frames, checks each header's form and decodes
// each payload with classes of its own that follow the wire format (so the
// client's classes are not used to read what they wrote). Misbehaving peers
// are behaviours of the same server.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace runnertest {

struct ReceivedPool {
  std::uint32_t rowCount = 0;
  std::uint32_t width = 0;
  std::uint32_t reserved = 0;
  std::uint32_t selectionId = 0;
  std::uint32_t firstRecord = 0;
  std::vector<std::vector<double>> rows;
};

class LoopbackResultsServer {
 public:
  enum class Behaviour {
    Answer,             // hands shake, then reads every frame
    NeverAnswer,        // reads the identities and never replies
    HugeReplyLength,    // replies with a header of 4 GiB - 1 bytes
    CloseMidReply,      // replies with the start of a frame and closes
    StopReading,        // hands shake, then reads nothing more
    CloseMidDataFrame,  // hands shake, reads part of the first data frame and closes
  };

  explicit LoopbackResultsServer(Behaviour behaviour = Behaviour::Answer);
  ~LoopbackResultsServer();
  LoopbackResultsServer(const LoopbackResultsServer &) = delete;
  LoopbackResultsServer &operator=(const LoopbackResultsServer &) = delete;

  int port() const { return port_; }
  // Waits until the connection has ended (the client closed it, or the
  // server did), at most `seconds`.
  bool waitUntilDone(int seconds = 60);

  std::vector<std::string> identities() const;
  std::vector<ReceivedPool> pools() const;
  // Headers that were not 8 characters of blanks then lowercase hex digits
  // giving the payload's length, and payloads that did not decode.
  std::vector<std::string> faults() const;
  // The raw payloads of the data frames.
  std::vector<std::string> payloads() const;

 private:
  void serve();

  Behaviour behaviour_;
  std::atomic<int> port_{0};
  std::atomic<int> listener_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> identities_;
  std::vector<ReceivedPool> pools_;
  std::vector<std::string> faults_;
  std::vector<std::string> payloads_;
  std::thread thread_;
};

}  // namespace runnertest
