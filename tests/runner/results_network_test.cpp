// The results network client: frame headers, the pool and its batching
// (with an injected clock), the TCP exchange with a server on 127.0.0.1
// that decodes every frame, whole runs streamed next to the results file,
// and peers that misbehave.
#include "runner/daemon_tavrik_open.h"
#include "runner/model_tables.h"
#include "runner/results_network_client.h"
#include "tests/runner/support/loopback_results_server.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace runnertest;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> row(int n, double time) {
  std::vector<double> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = 100.0 * i + time;
  return values;
}

// Equal, with NaN equal to NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// A transport that keeps a copy of every pool it is handed.
class CapturingTransport : public ResultsTransport {
 public:
  struct Sent {
    ResultsPoolInfo info;
    std::uint32_t width;
    std::vector<std::vector<double>> rows;
  };
  explicit CapturingTransport(std::vector<Sent> *sent) : sent_(sent) {}
  bool isOpen() const override { return open_; }
  Outcome send(const ResultsPool &pool, const ResultsStreamHeader &, QString &) override {
    Sent s{pool.info, pool.width, {}};
    for (std::uint32_t i = 0; i < pool.rowCount; ++i) s.rows.push_back(*pool.rows[i]);
    sent_->push_back(std::move(s));
    return Outcome::Sent;
  }
  void close() override { open_ = false; }

 private:
  std::vector<Sent> *sent_;
  bool open_ = true;
};

struct ClientUnderTest {
  explicit ClientUnderTest(int variables) : variables_(variableTable(variables)) {
    client.setVariableTable(&variables_);
    client.setTransport(std::make_unique<CapturingTransport>(&sent));
    client.setClock([this] { return now; });
    client.setEnabled(true);
  }
  void addRow(double time, int recordIndex) {
    const std::vector<double> values = row(variables_.count(), time);
    client.addSample(time, values.data(), variables_.count(), recordIndex);
  }
  VariableTable variables_;
  ResultsNetworkClient client;
  std::vector<CapturingTransport::Sent> sent;
  std::int64_t now = 1000;
};

}  // namespace

TEST(ResultsNetwork, FrameHeaders) {
  const struct {
    std::uint64_t length;
    const char *header;
  } formats[] = {{255, "      ff"}, {300, "     12c"}, {0, "       0"}, {0xffffffffu, "ffffffff"}};
  for (const auto &f : formats) {
    char header[8];
    ASSERT_TRUE(resultsnet::formatHeader(f.length, header)) << f.length;
    EXPECT_EQ(std::string(header, 8), f.header);
  }
  char header[8];
  EXPECT_FALSE(resultsnet::formatHeader(0x100000000u, header));

  const struct {
    const char *header;
    bool ok;
    std::uint64_t length;
  } parses[] = {
      {"      ff", true, 255},         {"0000012c", true, 300}, {"     12C", true, 300},
      {"ffffffff", true, 0xffffffffu}, {"        ", false, 0},  {"  12 c  ", false, 0},
      {"     -12", false, 0},          {"0x1f    ", false, 0},  {"12345678", true, 0x12345678}};
  for (const auto &p : parses) {
    std::uint64_t length = 0;
    EXPECT_EQ(resultsnet::parseHeader(p.header, length), p.ok) << p.header;
    if (p.ok) {
      EXPECT_EQ(length, p.length) << p.header;
    }
  }
}

// A selection of variables 4 and 1 of ten: rows of the time, value 4 and
// value 1. With rows 10 ms apart a message goes out with the first row that
// comes more than 50 ms after the last one (six rows); the end sends the
// rest. Each message names the results-file record of its first row.
TEST(ResultsNetwork, PoolsRowsAndSendsThemInBatches) {
  ClientUnderTest t(10);
  ASSERT_TRUE(t.client.selectVariables({"v4", "v1", "nope"}, 7));
  t.client.start();
  EXPECT_EQ(t.client.poolWidth(), 3u);
  for (int i = 1; i <= 20; ++i) {
    t.now += 10;
    t.addRow(0.01 * i, i);
  }
  EXPECT_EQ(t.client.pooledRows(), 2u);
  EXPECT_TRUE(t.client.finish());
  ASSERT_EQ(t.sent.size(), 4u);
  const std::size_t sizes[] = {6, 6, 6, 2};
  for (std::size_t m = 0; m < 4; ++m) {
    const CapturingTransport::Sent &s = t.sent[m];
    EXPECT_EQ(s.rows.size(), sizes[m]);
    EXPECT_EQ(s.width, 3u);
    EXPECT_EQ(s.info.selectionId, 7u);
    EXPECT_EQ(s.info.reserved, 0u);
    EXPECT_EQ(s.info.firstRecord, 6 * m);
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
      const double time = 0.01 * static_cast<double>(6 * m + r + 1);
      EXPECT_EQ(s.rows[r], (std::vector<double>{time, 400 + time, 100 + time}));
    }
  }
}

// Rows that arrive at the clock's start are pooled; a continuation whose
// file already holds 500 records starts its first message at record 500; a
// new selection sends the rows pooled under the old one first.
TEST(ResultsNetwork, ContinuationAndSelectionChange) {
  ClientUnderTest t(5);
  ASSERT_TRUE(t.client.selectVariables({"v2"}, 1));
  t.client.start();
  t.addRow(5.0, 501);
  t.addRow(5.1, 502);
  ASSERT_TRUE(t.client.selectVariables({"v3", "v0"}, 2));
  EXPECT_EQ(t.client.poolWidth(), 3u);
  t.addRow(5.2, 503);
  t.client.finish();
  ASSERT_EQ(t.sent.size(), 2u);
  EXPECT_EQ(t.sent[0].info.firstRecord, 500u);
  EXPECT_EQ(t.sent[0].info.selectionId, 1u);
  EXPECT_EQ(t.sent[0].rows, (std::vector<std::vector<double>>{{5.0, 205.0}, {5.1, 205.1}}));
  EXPECT_EQ(t.sent[1].info.firstRecord, 502u);
  EXPECT_EQ(t.sent[1].info.selectionId, 2u);
  EXPECT_EQ(t.sent[1].rows, (std::vector<std::vector<double>>{{5.2, 305.2, 5.2}}));
}

TEST(ResultsNetwork, SendsNothingItShouldNot) {
  const struct {
    const char *what;
    bool enabled;
    QStringList selection;
    int rowLength;
  } cases[] = {
      {"disabled", false, {"v1"}, 4},
      {"nothing selected", true, {}, 4},
      {"no name found", true, {"nope"}, 4},
      {"rows of another length", true, {"v1"}, 5},
  };
  for (const auto &c : cases) {
    ClientUnderTest t(4);
    t.client.setEnabled(c.enabled);
    t.client.selectVariables(c.selection, 0);
    t.client.start();
    const std::vector<double> values = row(c.rowLength, 1.0);
    for (int i = 0; i < 10; ++i) {
      t.now += 100;
      t.client.addSample(1.0, values.data(), c.rowLength, i + 1);
    }
    EXPECT_TRUE(t.client.finish()) << c.what;
    EXPECT_TRUE(t.sent.empty()) << c.what;
  }
  // Without a usable configuration nothing connects, and that is no error.
  ResultsNetworkClient client;
  EXPECT_TRUE(client.setServer("127.0.0.1", 1));
  EXPECT_FALSE(client.isConnected());
  EXPECT_TRUE(client.setIdentity("", "second"));
  EXPECT_TRUE(client.setServer("", 4000));
  EXPECT_TRUE(client.setIdentity("first", "second"));
  EXPECT_FALSE(client.isConnected());
}

// The real TCP exchange: two identity frames, the reply, then data frames
// whose header is the payload length; infinities and NaNs arrive in the
// archive's non-finite forms and read back as the same values.
TEST(ResultsNetwork, HandshakeAndFramesOverTcp) {
  LoopbackResultsServer server;
  const VariableTable variables = variableTable(3);
  ResultsNetworkClient client;
  client.setVariableTable(&variables);
  client.setEnabled(true);
  QStringList reports;
  client.setReporter([&reports](const QString &text) { reports << text; });
  ASSERT_TRUE(client.setServer("127.0.0.1", server.port()));
  ASSERT_TRUE(client.setIdentity(QString::fromUtf8("r\u00e9sultats"), "run 12"));
  ASSERT_TRUE(client.isConnected());
  ASSERT_TRUE(client.selectVariables({"v0", "v1", "v2"}, 3));
  client.start();
  const std::vector<std::vector<double>> rows{
      {kInf, -kInf, kNaN}, {0.1, -0.0, 1e-310}, {1.0 / 3.0, 6.02214076e23, -2.5}};
  for (std::size_t i = 0; i < rows.size(); ++i)
    client.addSample(static_cast<double>(i), rows[i].data(), 3, static_cast<int>(i) + 1);
  ASSERT_TRUE(client.finish());
  client.setTransport(nullptr);  // closes the connection
  ASSERT_TRUE(server.waitUntilDone());

  EXPECT_TRUE(server.faults().empty());
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_EQ(server.identities(), (std::vector<std::string>{"r\xe9sultats", "run 12"}));
  const std::vector<ReceivedPool> pools = server.pools();
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_EQ(pools[0].rowCount, 3u);
  EXPECT_EQ(pools[0].width, 4u);
  EXPECT_EQ(pools[0].selectionId, 3u);
  EXPECT_EQ(pools[0].firstRecord, 0u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(pools[0].rows[i].size(), 4u);
    EXPECT_EQ(pools[0].rows[i][0], static_cast<double>(i));
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_TRUE(same(pools[0].rows[i][j + 1], rows[i][j])) << i << " " << j;
  }
  EXPECT_TRUE(std::signbit(pools[0].rows[1][2]));
  const std::string payload = server.payloads().at(0);
  EXPECT_NE(payload.find("inf"), std::string::npos);
  EXPECT_NE(payload.find("nan"), std::string::npos);
}

// --- whole runs --------------------------------------------------------------------

namespace {

// A daemon on the fixture model with the run settings `sim` (and the side
// files changed by `prepare`), its network client configured for the server
// (time limit `timeoutMs`), ready to run. The variables sent are the value
// and the rate of change.
struct NetworkedRun {
  NetworkedRun(int port, const QByteArray &sim, int timeoutMs,
               const std::function<void(ModelDirectory &)> &prepare = {})
      : daemon(&log.log()) {
    dir.write("_.sim", sim);
    if (prepare) prepare(dir);
    QDir::setCurrent(dir.path());
    daemon.results().networkClient()->setTimeout(std::chrono::milliseconds(timeoutMs));
    loaded = loadModelData(daemon);
    configured = daemon.setNetworkEnabled(true) && daemon.setNetworkServer("127.0.0.1", port) &&
                 daemon.setNetworkIdentity("decay run", "set 1");
    QStringList names{"tvk_simulation_time", "DECAY_1.value", "DECAY_1.rate_of_change"};
    selected = daemon.selectNetworkVariables(names, 9);
    timeEntryRemoved = names == QStringList{"DECAY_1.value", "DECAY_1.rate_of_change"};
  }
  bool run() { return initialiseAndRun(daemon); }
  ResultsFile results() const { return readResults(dir.file("_.results"), 4); }

  ModelDirectory dir;
  TestLog log;
  OXTALDaemonTavrikOpen daemon;
  bool loaded = false, configured = false, selected = false, timeEntryRemoved = false;
};

// Every record of the results file arrived once, in order, in the frames.
void expectFramesMatchTheFile(const std::vector<ReceivedPool> &pools, const ResultsFile &file) {
  std::size_t next = 0;
  for (const ReceivedPool &pool : pools) {
    EXPECT_EQ(pool.firstRecord, next);
    EXPECT_EQ(pool.selectionId, 9u);
    for (const std::vector<double> &r : pool.rows) {
      ASSERT_LT(next, file.records.size());
      const std::vector<double> &record = file.records[next++];
      ASSERT_EQ(r.size(), 3u);
      EXPECT_TRUE(same(r[0], record[0]) && same(r[1], record[1]) && same(r[2], record[2])) << next;
    }
  }
  EXPECT_EQ(next, file.records.size());
}

}  // namespace

TEST(ResultsNetwork, StreamsARunAsTheResultsFileHoldsIt) {
  const struct {
    const char *y0;
    const char *k;
  } cases[] = {{"1", "2"}, {"inf", "0"}, {"-inf", "0"}};
  for (const auto &c : cases) {
    LoopbackResultsServer server;
    auto run = std::make_unique<NetworkedRun>(
        server.port(), "0 1 0.001 0.001 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n", 5000,
        [&c](ModelDirectory &dir) {
          dir.setDataLine(0, c.y0);
          dir.setDataLine(1, c.k);
        });
    ASSERT_TRUE(run->loaded && run->configured && run->selected && run->timeEntryRemoved) << c.y0;
    ASSERT_TRUE(run->run()) << takeMessages(run->daemon).constData();
    const ResultsFile file = run->results();
    run.reset();
    ASSERT_TRUE(server.waitUntilDone());
    ASSERT_TRUE(file.ok);
    ASSERT_EQ(file.records.size(), 1001u);
    EXPECT_TRUE(server.faults().empty());
    EXPECT_EQ(server.identities(), (std::vector<std::string>{"decay run", "set 1"}));
    expectFramesMatchTheFile(server.pools(), file);
    if (std::string(c.y0) == "1") {
      EXPECT_NEAR(file.records.back()[1], decay(1.0, 2.0, 1.0), 1e-10);
    } else {
      EXPECT_TRUE(std::isinf(file.records.front()[1]));
      EXPECT_TRUE(std::isnan(file.records.back()[1]));
    }
  }
}

// Peers that do not behave: each failure is reported once, the client
// stops sending, and the results file is written completely all the same.
TEST(ResultsNetwork, MisbehavingPeersLeaveTheResultsFileWhole) {
  using B = LoopbackResultsServer::Behaviour;
  // A peer that stops reading holds the client up only once its socket
  // buffers are full (up to 4 MiB on this system): that run sends 60001
  // rows of about 150 bytes.
  const struct {
    B behaviour;
    bool handshake;
    const char *reason;
    const char *sim;
    std::size_t rows;
  } cases[] = {
      {B::NeverAnswer, false, "no handshake",
       "0 1 1e-3 1e-3 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n", 1001},
      {B::HugeReplyLength, false, "no handshake",
       "0 1 1e-3 1e-3 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n", 1001},
      {B::CloseMidReply, false, "no handshake",
       "0 1 1e-3 1e-3 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n", 1001},
      {B::StopReading, true, "sending results",
       "0 3 5e-5 5e-5 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n", 60001},
      {B::CloseMidDataFrame, true, "sending results",
       "0 1 1e-3 1e-3 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n", 1001},
  };
  for (const auto &c : cases) {
    const int which = static_cast<int>(c.behaviour);
    LoopbackResultsServer server(c.behaviour);
    auto run = std::make_unique<NetworkedRun>(server.port(), c.sim, 300);
    // Every row its own message: the clock is 100 ms further at each look.
    run->daemon.results().networkClient()->setClock(
        [t = std::int64_t{0}]() mutable { return t += 100; });
    ASSERT_TRUE(run->loaded && run->selected);
    EXPECT_EQ(run->configured, c.handshake) << which;
    EXPECT_TRUE(run->run()) << which;
    const QByteArray text = takeMessages(run->daemon);
    EXPECT_EQ(text.count("Results network: "), 1) << which << text.constData();
    EXPECT_TRUE(text.contains(c.reason)) << which << text.constData();
    EXPECT_TRUE(run->log.text().contains("Results network: ")) << which;
    EXPECT_FALSE(run->daemon.results().networkClient()->isConnected()) << which;
    const ResultsFile file = run->results();
    ASSERT_TRUE(file.ok);
    ASSERT_EQ(file.records.size(), c.rows) << which;
    const double end = file.records.back()[0];
    EXPECT_NEAR(file.records.back()[1], decay(1.0, 2.0, end), 1e-10);
  }
}
