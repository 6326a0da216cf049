// The JSON results stream of OXTALRunner64.
//
// 1. A model run: OXTALRunner64 on a test model, writing the results file
//    only and with the stream to a PULL socket (on an ipc endpoint, drained
//    by a thread of this program), alternately; rows per second of each.
// 2. The messages: rows of the model's width rendered as data messages and
//    sent by the runner's transport (in chunks of the maximum, one flush),
//    against zmq_send of the same messages rendered beforehand (the limit),
//    alternately in each round; messages and rows per second of each, and
//    the ratio of the best times.
//
//   bench_json_stream [model] [final time] [rounds] [rows per message]
//
// Defaults: slopedae, 4000 s (400001 rows of the time and 25 variables),
// 3 rounds, 16 rows per message (TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT=16; the
// model runs use the same maximum).
#include "bench/runner64/model_runs.h"

#include "runner/results_json_stream.h"
#include "runner/results_zmq_transport.h"

#include <zmq.hpp>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = benchruns::fs;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Drains a PULL socket until `expected` messages came (0: until told to
// stop and quiet for half a second); counts messages and bytes.
class Drain {
 public:
  explicit Drain(zmq::socket_t &pull, std::size_t expected = 0) : expected_(expected), pull_(pull) {
    pull_.set(zmq::sockopt::rcvtimeo, 500);
    thread_ = std::thread([this] {
      zmq::message_t message;
      for (;;) {
        const bool stopping = stop_;
        if (pull_.recv(message)) {
          ++messages;
          bytes += message.size();
          if (messages == expected_) return;
        } else if (stopping) {
          return;
        }
      }
    });
  }
  void join() {
    stop_ = true;
    thread_.join();
  }
  std::size_t messages = 0;
  std::size_t bytes = 0;

 private:
  const std::size_t expected_;
  zmq::socket_t &pull_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Model runs with and without the stream; the best time of each.
int modelRuns(const std::string &model, double finalTime, int rounds, int perMessage) {
  const std::string runner = std::string(TVK_BIN_DIR) + "/OXTALRunner64";
  const double rows = std::floor(finalTime / 0.01 + 0.5) + 1;
  QTemporaryDir socketDir;
  const std::string endpoint = "ipc://" + socketDir.filePath("stream").toStdString();
  zmq::context_t context;
  zmq::socket_t pull(context, zmq::socket_type::pull);
  pull.bind(endpoint);

  // The environment of the streamed runs: this one plus the stream's.
  std::vector<std::string> variables;
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "TVK_USE_ZMQ_STREAM=", 19) != 0 && std::strncmp(*e, "TVK_ZMQ_", 8) != 0)
      variables.emplace_back(*e);
  std::vector<std::string> plainVariables = variables;
  variables.push_back("TVK_USE_ZMQ_STREAM=1");
  variables.push_back("TVK_ZMQ_ENDPOINT=" + endpoint);
  variables.push_back("TVK_ZMQ_SIM_ID=bench");
  variables.push_back("TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT=" + std::to_string(perMessage));
  auto block = [](std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (std::string &s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  };
  std::vector<char *> streamed = block(variables);
  std::vector<char *> plain = block(plainVariables);

  double best[2] = {1e300, 1e300};
  std::printf("model %s, final time %g s (%.0f rows), %d rounds, at most %d rows per message\n",
              model.c_str(), finalTime, rows, rounds, perMessage);
  for (int round = 0; round < rounds; ++round) {
    const fs::path fileOnly = benchruns::modelDirectory(model, finalTime);
    const double t0 = runnerbench::wallSeconds(runner, fileOnly, model, plain.data());
    fs::remove_all(fileOnly);
    const fs::path withStream = benchruns::modelDirectory(model, finalTime);
    Drain drain(pull);
    const double t1 = runnerbench::wallSeconds(runner, withStream, model, streamed.data());
    drain.join();
    fs::remove_all(withStream);
    if (t0 < 0 || t1 < 0) {
      std::fprintf(stderr, "OXTALRunner64 failed\n");
      return 1;
    }
    best[0] = std::min(best[0], t0);
    best[1] = std::min(best[1], t1);
    std::printf(
        "round %d: file only %.3f s (%.0f rows/s); with the stream %.3f s (%.0f rows/s), %zu "
        "messages "
        "(%.1f MB) received\n",
        round + 1, t0, rows / t0, t1, rows / t1, drain.messages, double(drain.bytes) / 1e6);
  }
  std::printf("best: file only %.0f rows/s, with the stream %.0f rows/s (%.2f of file only)\n",
              rows / best[0], rows / best[1], best[0] / best[1]);
  return 0;
}

// The runner's transport against zmq_send of the same messages, alternately
// in each round; the best time of each and their ratio.
int messages(int rowCount, int variables, int perMessage, int rounds) {
  const int width = variables + 1;
  ResultsPool pool;
  pool.width = static_cast<std::uint32_t>(width);
  for (int r = 0; r < rowCount; ++r) {
    std::vector<double> &row = pool.appendRow();
    row[0] = 0.01 * r;
    for (int j = 1; j < width; ++j)
      row[static_cast<std::size_t>(j)] = std::sin(0.001 * r * j) * 1e3 / j;
  }
  ResultsStreamHeader header{QStringLiteral("bench-sim"), QStringLiteral("bench-runset"), {}};
  for (int j = 1; j < width; ++j)
    header.variableNames << QStringLiteral("SUBMODEL_%1.variable").arg(j);
  const std::size_t messageCount =
      static_cast<std::size_t>((rowCount + perMessage - 1) / perMessage);

  QTemporaryDir socketDir;
  const std::string endpoint = "ipc://" + socketDir.filePath("messages").toStdString();
  zmq::context_t context;
  zmq::socket_t pull(context, zmq::socket_type::pull);
  pull.bind(endpoint);

  std::vector<QByteArray> rendered;
  renderJsonDataMessages(
      {header.firstIdentity, header.secondIdentity}, header.variableNames, rowCount, width,
      perMessage, [&pool](qsizetype r) { return pool.rows[static_cast<std::size_t>(r)]->data(); },
      [&rendered](const QByteArray &m) {
        rendered.emplace_back(m.constData(), m.size());
        return true;
      });

  std::printf("%d rows of the time and %d variables, at most %d rows per message, %d rounds\n",
              rowCount, variables, perMessage, rounds);
  double best[2] = {1e300, 1e300};
  for (int round = 0; round < rounds; ++round) {
    {
      ZmqJsonTransport transport(0, perMessage);
      QString failure;
      if (!transport.open({QString::fromStdString(endpoint), ZmqJsonTransport::kSendTimeoutMs,
                           ZmqJsonTransport::kLingerMs},
                          failure)) {
        std::fprintf(stderr, "%s", failure.toLocal8Bit().constData());
        return 1;
      }
      Drain drain(pull, messageCount);
      const auto start = Clock::now();
      if (transport.send(pool, header, failure) != ResultsTransport::Outcome::Sent) {
        std::fprintf(stderr, "%s", failure.toLocal8Bit().constData());
        return 1;
      }
      drain.join();
      const double t = seconds(start);
      best[0] = std::min(best[0], t);
      std::printf(
          "runner transport (render and send): %zu messages of %.0f bytes in %.3f s: %.0f "
          "messages/s, "
          "%.0f rows/s (%d dropped)\n",
          drain.messages, double(drain.bytes) / double(drain.messages), t,
          double(drain.messages) / t, rowCount / t, transport.droppedMessages());
    }
    {
      zmq::socket_t push(context, zmq::socket_type::push);
      push.connect(endpoint);
      Drain drain(pull, rendered.size());
      const auto start = Clock::now();
      for (const QByteArray &m : rendered)
        zmq_send(push.handle(), m.constData(), static_cast<std::size_t>(m.size()), 0);
      drain.join();
      const double t = seconds(start);
      best[1] = std::min(best[1], t);
      std::printf(
          "zmq_send of the same messages rendered beforehand: %.3f s: %.0f messages/s, %.0f "
          "rows/s\n",
          t, double(rendered.size()) / t, rowCount / t);
    }
  }
  std::printf(
      "best: runner transport %.0f rows/s, zmq_send %.0f rows/s: the transport at %.2f of "
      "zmq_send\n",
      rowCount / best[0], rowCount / best[1], best[1] / best[0]);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string model = argc > 1 ? argv[1] : "slopedae";
  const double finalTime = argc > 2 ? std::atof(argv[2]) : 4000.0;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const int perMessage = argc > 4 ? std::max(1, std::atoi(argv[4])) : 16;
  if (const int failed = modelRuns(model, finalTime, rounds, perMessage)) return failed;
  return messages(200000, 25, perMessage, rounds);
}
