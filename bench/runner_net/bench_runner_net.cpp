// The results network and slave pipes, timed:
//  1. the slope test model run by the daemon writing its results file only,
//     and again with the network client sending every variable to a server
//     on 127.0.0.1 that drains what it gets: rows per second of each;
//  2. the client's frames (a pool of rows serialised and written) against a
//     plain blocking send() of the same bytes on the same socket: bytes per
//     second of each, the plain send being the limit;
//  3. one master-slave exchange of 8 inputs and 8 outputs against a raw
//     pipe round trip of the same bytes with the same slave program.
//
//   bench_runner_net [print interval] [rounds]
//
// Defaults: 1e-4 (40001 rows of 26 values), 3 rounds; the best round of
// each counts.
#include "runtime/kernel/kernel.h"
#include "runner/archive_connection.h"
#include "runner/daemon_tavrik_open.h"
#include "runner/results_network_client.h"
#include "bench/common/model_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed seconds up to now on the steady clock, which changes of the system time do not move.
double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Leaves through std::exit, so the locals of the callers are not destroyed. Being noreturn, it
// lets a caller use what it has just checked without an else branch.
[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "bench_runner_net: %s\n", what);
  std::exit(1);
}

// Fills the whole buffer or returns false. A pipe or socket may hand over fewer bytes than asked
// for, so it reads on until none are left. The end of the stream and an error both give false, and
// a request for 0 bytes succeeds without a read.
bool readAll(int fd, void *data, std::size_t bytes) {
  char *p = static_cast<char *>(data);
  while (bytes > 0) {
    const ssize_t n = ::read(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

// The counterpart of readAll for pipe descriptors, on which send() would fail because they are not
// sockets.
bool writeAll(int fd, const void *data, std::size_t bytes) {
  const char *p = static_cast<const char *>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

// On sockets: a peer that has gone gives an error, not SIGPIPE.
bool sendAll(int fd, const void *data, std::size_t bytes) {
  const char *p = static_cast<const char *>(data);
  while (bytes > 0) {
    const ssize_t n = ::send(fd, p, bytes, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

// A server on 127.0.0.1 for one connection at a time: reads the two
// identity frames, answers, then drains everything until the end of the
// connection.
class DrainServer {
 public:
  // Binds to port 0, so the system picks a free port and getsockname reads it back into the same
  // address. The socket is already listening when the thread starts, so a client may connect
  // before the first accept: its connection waits in the queue.
  DrainServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      fail("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag is set before the shutdown that wakes a blocked accept, and the descriptor is closed
  // after the join, so the thread cannot use a number that has been given out again. The join also
  // waits for a connection that is still being drained, so clients must have closed theirs by
  // then.
  ~DrainServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    // The reply is built once, with its header in front, so one sendAll per connection answers the
    // client.
    std::string reply;
    resultsnet::archive(StringArchivableDecorator{"ready"}, reply);
    char header[resultsnet::kHeaderSize];
    resultsnet::formatHeader(reply.size(), header);
    reply.insert(0, header, sizeof header);
    // 1 MiB, reused for each read. It is also the largest identity frame accepted.
    std::vector<char> buffer(1 << 20);
    while (!stop_) {
      const int peer = ::accept(listener_, nullptr, nullptr);
      // A failed accept ends the thread. This is also how the destructor's shutdown gets it out of
      // the wait.
      if (peer < 0) return;
      bool ok = true;
      for (int i = 0; i < 2 && ok; ++i) {
        char frameHeader[resultsnet::kHeaderSize];
        std::uint64_t size = 0;
        // The order of the conditions matters: the size is known after the header is parsed, and
        // it is checked against the buffer before the payload is read into it. The first failure
        // skips the reply and closes the connection.
        ok = readAll(peer, frameHeader, sizeof frameHeader) &&
             resultsnet::parseHeader(frameHeader, size) && size <= buffer.size() &&
             readAll(peer, buffer.data(), size);
      }
      if (ok && sendAll(peer, reply.data(), reply.size())) {
        // The data is thrown away, but it has to be read: once the socket buffers were full, the
        // sender being timed would stall.
        while (::read(peer, buffer.data(), buffer.size()) > 0) {
        }
      }
      ::close(peer);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  // Written by the destroying thread and read by serve, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// --- 1. runs of the slope model ---------------------------------------------------------

// One run to the final time; rows per second of the whole run call.
double modelRun(const QString &directory, double printInterval, int networkPort) {
  // The model and its results file are given by bare names, so the current directory must be the
  // prepared copy.
  QDir::setCurrent(directory);
  OXTALDaemonTavrikOpen daemon(nullptr);
  daemon.setMessageCapture(false);
  daemon.muteMessages();
  if (!daemon.loadModel("slope") || !daemon.readSimulationData(QString()))
    fail("cannot load the slope model");
  // Set after the simulation data has been read, so that these values are the ones in force. An
  // end time of 4 at an interval of 1e-4 gives 40000 steps and, with the row at the start, 40001
  // rows.
  daemon.setPrintInterval(printInterval);
  daemon.setSimulationEndTime(4.0);
  // Port 0 stands for a run without the network. Otherwise the time comes first in the selection,
  // followed by the names the daemon lists.
  if (networkPort > 0) {
    QStringList names{"tvk_simulation_time"};
    QStringList all;
    daemon.variableNames(all);
    names += all;
    if (!daemon.setNetworkEnabled(true) || !daemon.setNetworkServer("127.0.0.1", networkPort) ||
        !daemon.setNetworkIdentity("bench", "runner_net") ||
        !daemon.selectNetworkVariables(names, 1))
      fail("cannot connect to the drain server");
  }
  int status = -1;
  if (!daemon.setResultsFileName("slope_.results") || !daemon.setResultsFileEnabled(true) ||
      !daemon.prepareContinuationRun(0) || !daemon.initializeModel(&status))
    fail("cannot initialise the slope model");
  // Loading, connecting and initialising are done by now, so the rate covers the run call alone.
  const auto start = Clock::now();
  if (!daemon.runToFinalTime(&status) || status != 0) fail("the slope model's run failed");
  const double elapsed = seconds(start);
  return static_cast<double>(daemon.results().recordCount()) / elapsed;
}

// --- 2. frames against plain sends ----------------------------------------------------

struct FrameRates {
  double client;
  double plain;
  std::size_t frameBytes;
};

// Both halves use one connection, so the client's frames and the plain sends meet the same socket
// and the same reader.
FrameRates frames(int port, int framesPerRound) {
  ArchiveConnection connection;
  boost::system::error_code error;
  const char *step = nullptr;
  StringArchivableDecorator reply;
  if (!connection.connect("127.0.0.1", port, error, step) ||
      !connection.writeArchived(StringArchivableDecorator{"bench"}, error) ||
      !connection.writeArchived(StringArchivableDecorator{"frames"}, error) ||
      !connection.readArchived(reply, error))
    fail("no handshake with the drain server");
  // A pool of 100 rows of the time and 25 variables.
  ResultsPool pool;
  // The time and 25 variables; the loop below takes its bound from the row itself.
  pool.width = 26;
  pool.info.selectionId = 1;
  pool.info.firstRecord = 0;
  // Fixed formulas give the same pool in each round. The amplitude falls along the row, from 1000
  // in the first column to 1000 / 26, about 38.5, in the last.
  for (int r = 0; r < 100; ++r) {
    std::vector<double> &row = pool.appendRow();
    for (std::size_t j = 0; j < row.size(); ++j)
      row[j] =
          std::sin(0.37 * r + 1.3 * static_cast<double>(j)) * 1e3 / (1.0 + static_cast<double>(j));
  }
  // The pool is serialised again for each frame, so this time holds the formatting as well as the
  // writing.
  auto start = Clock::now();
  for (int i = 0; i < framesPerRound; ++i)
    if (!connection.writeArchived(OXTALResultsPoolArchivableDecorator{&pool}, error))
      fail("a frame could not be written");
  const double clientSeconds = seconds(start);
  // The payload of the last frame with a header put in front again, which makes the plain sends
  // carry the bytes of a whole frame.
  std::string frame = connection.lastPayload();
  char header[resultsnet::kHeaderSize];
  resultsnet::formatHeader(frame.size(), header);
  frame.insert(0, header, sizeof header);

  // sendAll takes any result of 0 or less as a failure. On a non-blocking socket a full buffer
  // would give such a result, so the flag is cleared first.
  const int fd = connection.nativeHandle();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  start = Clock::now();
  for (int i = 0; i < framesPerRound; ++i)
    if (!sendAll(fd, frame.data(), frame.size())) fail("a plain send failed");
  const double plainSeconds = seconds(start);
  const double bytes = static_cast<double>(frame.size()) * framesPerRound;
  return {bytes / clientSeconds, bytes / plainSeconds, frame.size()};
}

// --- 3. an exchange against a raw round trip ------------------------------------------

constexpr int kValues = 8;

// Starts a slave, runs count exchanges with it and returns the mean seconds of one.
double exchanges(bool raw, int count) {
  // Has to come before OpenPipe: the slave takes its mode from the environment it inherits when it
  // starts.
  if (raw)
    ::setenv("BENCH_SLAVE_RAW", "1", 1);
  else
    ::unsetenv("BENCH_SLAVE_RAW");
  GlobalSystem *system = InitGlobalSystem(1, 1, 1, 0);
  SetGlobalSystem(system);
  PipeFds fds = {-1, -1, -1, -1};
  const int instance = 1;
  double inputs[kValues], outputs[kValues];
  // 0, 0.5 and so on up to 3.5. The last value differs from zero, which gives the echo check below
  // something to find.
  for (int i = 0; i < kValues; ++i) inputs[i] = 0.5 * i;
  const int flag = 1;
  double elapsed = 0.0;
  try {
    OpenPipe("ECHO", &instance, TVK_BIN_DIR "/bench_echo_slave", &fds, 0, nullptr, 0, nullptr,
             kValues, kValues);
    // The same size as the slave's raw message: 72 bytes with 4-byte integers, 2 * 4 + 8 * 8. The
    // contents do not matter, as the raw slave sends them back unread.
    char message[2 * sizeof(int) + kValues * sizeof(double)] = {};
    // The clock starts after the slave has been opened, so starting the process is not counted.
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      if (raw) {
        // fds[1] leads to the slave and fds[2] comes back from it.
        if (!writeAll(fds[1], message, sizeof message) || !readAll(fds[2], message, sizeof message))
          fail("a raw round trip failed");
      } else {
        ProcessPipeStart("ECHO", &instance, &fds, kValues, inputs, &flag);
        ProcessPipeCollect("ECHO", &instance, &fds, kValues, outputs);
      }
    }
    elapsed = seconds(start);
    // Checks the last value of the last exchange, outside the timed part.
    if (!raw && outputs[kValues - 1] != inputs[kValues - 1]) fail("the slave did not echo");
    TvkCallAtEnd(0);
  } catch (const tvk::FatalExit &) {
    fail("the slave could not be started");
  }
  // The system is deleted before the global pointer is cleared, and the next call sets up a new
  // one.
  DeleteGlobalSystem(system);
  SetGlobalSystem(nullptr);
  return elapsed / count;
}

}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  const double printInterval = argc > 1 ? std::atof(argv[1]) : 1e-4;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // Written as a negation so that NaN is refused too. Text that is not a number becomes 0 in atof
  // and ends here as well.
  if (!(printInterval > 0.0)) fail("the print interval must be positive");

  QTemporaryDir directory;
  // The files of slopeode are copied under the name slope, the one modelRun loads.
  const QString source = QStringLiteral(TVK_SOURCE_DIR "/tests/models/slopeode/slopeode");
  for (const char *suffix : {"_.sim", "_.param", "_.data", "_.vl", "_.ssf"})
    if (!QFile::copy(source + QLatin1String(suffix),
                     directory.filePath(QStringLiteral("slope") + suffix)))
      fail("cannot copy the slope model's side files");
  if (!QFile::copy(QStringLiteral(TVK_BIN_DIR "/slopeode_.dll"), directory.filePath("slope_.dll")))
    fail("cannot copy the slope model library");

  // Serves all rounds. It is declared after the directory and so destroyed before it, when the
  // clients of the last round have gone.
  DrainServer server;
  double fileOnly = 0.0, networked = 0.0;
  FrameRates best{0.0, 0.0, 0};
  // Times are minimised from a huge start value, rates maximised from 0. The kinds of run take
  // turns within a round, so a slow spell of the machine does not fall on one kind alone.
  double exchange = 1e30, roundTrip = 1e30;
  for (int round = 0; round < rounds; ++round) {
    fileOnly = std::max(fileOnly, modelRun(directory.path(), printInterval, 0));
    networked = std::max(networked, modelRun(directory.path(), printInterval, server.port()));
    const FrameRates r = frames(server.port(), 2000);
    best.client = std::max(best.client, r.client);
    best.plain = std::max(best.plain, r.plain);
    // The pool is the same in each round, so the size of the last round holds for the best ones
    // too.
    best.frameBytes = r.frameBytes;
    exchange = std::min(exchange, exchanges(false, 20000));
    roundTrip = std::min(roundTrip, exchanges(true, 20000));
  }
  std::printf("slope model, print interval %g, best of %d rounds\n", printInterval, rounds);
  std::printf("  %-44s %12.0f rows/s\n", "results file only", fileOnly);
  std::printf("  %-44s %12.0f rows/s   (%.2f of file only)\n",
              "results file and network (26 values a row)", networked, networked / fileOnly);
  std::printf("frames of 100 rows x 26 values (%zu bytes each) on one 127.0.0.1 socket\n",
              best.frameBytes);
  std::printf("  %-44s %12.1f MB/s\n", "client frames (serialise and write)", best.client / 1e6);
  std::printf("  %-44s %12.1f MB/s   (client %.2f of it)\n", "plain send() of the same bytes",
              best.plain / 1e6, best.client / best.plain);
  std::printf("master-slave exchange of %d inputs and %d outputs\n", kValues, kValues);
  std::printf("  %-44s %12.2f us\n", "exchange (ProcessPipeStart + Collect)", exchange * 1e6);
  std::printf("  %-44s %12.2f us   (exchange %.2f of it)\n",
              "raw pipe round trip of the same bytes", roundTrip * 1e6, exchange / roundTrip);
  return 0;
}
