// The results network client with the JSON stream as its transport, against
// a real PULL socket on an ipc endpoint: flushes in chunks and with a
// minimum (an injected clock decides when the client flushes), the rows
// left at the end and exactly one end message, a ZeroMQ failure reported
// once without stopping the caller, and the configuration from the
// environment.
#include "runner/model_tables.h"
#include "runner/results_network_client.h"
#include "runner/results_zmq_transport.h"
#include "tests/runner/support/runner_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

using namespace runnertest;

namespace {

// The value of variable i at time t in the rows the tests send.
double valueOf(int i, double t) { return 100.0 * i + t; }

class PullSocket {
 public:
  PullSocket() : socket_(context_, zmq::socket_type::pull) {
    endpoint_ = "ipc://" + dir_.filePath("results").toStdString();
    socket_.bind(endpoint_);
  }
  QString endpoint() const { return QString::fromStdString(endpoint_); }
  // The next message, or nothing within the time.
  std::optional<QByteArray> receive(int timeoutMs = 10000) {
    socket_.set(zmq::sockopt::rcvtimeo, timeoutMs);
    zmq::message_t message;
    if (!socket_.recv(message)) return std::nullopt;
    return QByteArray(static_cast<const char *>(message.data()),
                      static_cast<qsizetype>(message.size()));
  }

 private:
  QTemporaryDir dir_;
  zmq::context_t context_;
  zmq::socket_t socket_;
  std::string endpoint_;
};

// A client over a table of `variables` variables v0, v1, ... (v2 also tied
// as "alias2"), streaming the selection to `pull`.
struct StreamedClient {
  StreamedClient(PullSocket &pull, int minRows, int maxRows, int variables = 6)
      : table(variableTable(variables)) {
    QList<VariableRecord> records = table.variables();
    records[2].ties = QStringList{QStringLiteral("alias2")};
    table.setVariables(records);
    client.setVariableTable(&table);
    client.setClock([this] { return now; });
    client.setFlushInterval(ResultsNetworkClient::kFlushIntervalMs64);
    client.setReporter([this](const QString &text) { reports.append(text); });
    auto zmq = std::make_unique<ZmqJsonTransport>(minRows, maxRows);
    QString failure;
    opened = zmq->open({pull.endpoint(), 1000, 1000}, failure);
    transport = zmq.get();
    client.setTransport(std::move(zmq));
    client.setIdentity(QStringLiteral("sim-\u00fc"), QStringLiteral("set \"7\""));
    client.setEnabled(true);
  }
  // The selection, then the start of a run.
  void start(const QStringList &names, int selectionId) {
    client.selectVariables(names, selectionId);
    client.start();
  }
  void addRow(double time, int recordIndex) {
    std::vector<double> values(static_cast<std::size_t>(table.count()));
    for (int i = 0; i < table.count(); ++i) values[static_cast<std::size_t>(i)] = valueOf(i, time);
    client.addSample(time, values.data(), table.count(), recordIndex);
  }
  VariableTable table;
  ResultsNetworkClient client;
  ZmqJsonTransport *transport = nullptr;
  bool opened = false;
  QStringList reports;
  std::int64_t now = 1000;
};

const QByteArray kDataPrefix =
    "{\"simId\":\"sim-\xc3\xbc\",\"runsetId\":\"set \\\"7\\\"\",\"status\":\"running\","
    "\"data\":{\"tvk_simulation_time\":[";
const QByteArray kEndMessage =
    "{\"simId\":\"sim-\xc3\xbc\",\"runsetId\":\"set \\\"7\\\"\",\"status\":\"end\"}";

// Checks one data message: members in order, the keys, the rows in order
// from time 0.01 * next on (next moves past them); returns its row count.
int checkDataMessage(const QByteArray &message, const QStringList &keys,
                     const std::vector<int> &columns, int &next) {
  EXPECT_TRUE(message.startsWith(kDataPrefix)) << message.constData();
  qsizetype at = message.indexOf("\"tvk_simulation_time\"");
  for (const QString &key : keys) {
    const qsizetype keyAt = message.indexOf("\"" + key.toUtf8() + "\"");
    EXPECT_GT(keyAt, at) << key.toStdString() << " out of order in " << message.constData();
    at = keyAt;
  }
  const QJsonObject data = QJsonDocument::fromJson(message).object()["data"].toObject();
  EXPECT_EQ(data.size(), keys.size() + 1);
  const QJsonArray times = data["tvk_simulation_time"].toArray();
  for (qsizetype r = 0; r < times.size(); ++r, ++next) {
    const double t = 0.01 * next;
    EXPECT_EQ(times[r].toDouble(), t);
    for (qsizetype k = 0; k < keys.size(); ++k) {
      const QJsonArray values = data[keys[k]].toArray();
      EXPECT_EQ(values.size(), times.size());
      EXPECT_EQ(values[r].toDouble(), valueOf(columns[static_cast<std::size_t>(k)], t));
    }
  }
  return static_cast<int>(times.size());
}

// Receives the data messages up to the end message (rows from time
// 0.01 * first on) and returns the row count of each.
std::vector<int> receiveRun(PullSocket &pull, const QStringList &keys,
                            const std::vector<int> &columns, int first) {
  std::vector<int> sizes;
  int next = first;
  for (;;) {
    const std::optional<QByteArray> message = pull.receive();
    if (!message) {
      ADD_FAILURE() << "no end message";
      return sizes;
    }
    if (*message == kEndMessage) return sizes;
    sizes.push_back(checkDataMessage(*message, keys, columns, next));
  }
}

}  // namespace

// Rows arrive `stepMs` apart (10: the client tries a flush with every row;
// 0: only the end flushes). The minimum holds rows back until enough have
// come; the maximum cuts a flush into chunks; the end sends what is left,
// below the minimum too, then the end message.
TEST(ZmqStream, ChunksMinimumAndTheEndOfARun) {
  struct Case {
    int minRows;
    int maxRows;
    int rows;
    int stepMs;
    std::vector<int> messages;
  } cases[] = {
      {5, 0, 7, 10, {5, 2}},
      {0, 2, 5, 0, {2, 2, 1}},
      {0, 0, 5, 0, {5}},
      {-1, -4, 5, 0, {5}},
      {5, 0, 3, 10, {3}},
      {0, 2, 5, 10, {1, 1, 1, 1, 1}},
      {3, 2, 7, 10, {2, 1, 2, 1, 1}},
      {0, 16, 33, 0, {16, 16, 1}},
      {0, 0, 0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "min " << c.minRows << ", max " << c.maxRows << ", "
                                    << c.rows << " rows " << c.stepMs << " ms apart");
    PullSocket pull;
    StreamedClient s(pull, c.minRows, c.maxRows);
    ASSERT_TRUE(s.opened);
    s.start({"v4", "nope", "alias2", "v0"}, 3);
    for (int i = 0; i < c.rows; ++i) {
      s.now += c.stepMs;
      s.addRow(0.01 * i, i + 1);
    }
    EXPECT_TRUE(s.client.finish());
    EXPECT_EQ(receiveRun(pull, {"v4", "alias2", "v0"}, {4, 2, 0}, 0), c.messages);
    EXPECT_EQ(s.transport->droppedMessages(), 0);
    EXPECT_TRUE(s.reports.isEmpty()) << s.reports.join("").toStdString();
  }
}

// A run that failed ends its stream with "status":"end" all the same, and
// the line that failed it as "error" (after the rows left); the failure
// belongs to that run only: the next one ends plainly.
TEST(ZmqStream, TheEndOfAFailedRunSaysWhy) {
  PullSocket pull;
  StreamedClient s(pull, 0, 0);
  ASSERT_TRUE(s.opened);
  const QString why = QStringLiteral("Cannot write to results file 'm_.results': No space left");
  s.start({"v1"}, 1);
  for (int i = 0; i < 3; ++i) s.addRow(0.01 * i, i + 1);
  s.client.runFailed(why);
  EXPECT_TRUE(s.client.finish());
  const std::optional<QByteArray> rows = pull.receive();
  ASSERT_TRUE(rows);
  int next = 0;
  EXPECT_EQ(checkDataMessage(*rows, {"v1"}, {1}, next), 3);
  const std::optional<QByteArray> end = pull.receive();
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, kEndMessage.chopped(1) + ",\"error\":\"" + why.toUtf8() + "\"}");
  s.start({"v1"}, 1);
  s.addRow(0.0, 1);
  EXPECT_TRUE(s.client.finish());
  EXPECT_EQ(receiveRun(pull, {"v1"}, {1}, 0), std::vector<int>{1});
}

// A selection changed during a run: the rows before it go out under the
// old names, the rows after under the new ones.
TEST(ZmqStream, ASelectionChangeFlushesUnderTheOldNames) {
  PullSocket pull;
  StreamedClient s(pull, 0, 0);
  ASSERT_TRUE(s.opened);
  s.start({"v1"}, 1);
  for (int i = 0; i < 3; ++i) s.addRow(0.01 * i, i + 1);
  s.client.selectVariables({"v5", "v3"}, 2);
  for (int i = 3; i < 5; ++i) s.addRow(0.01 * i, i + 1);
  s.client.finish();
  const std::optional<QByteArray> before = pull.receive();
  ASSERT_TRUE(before);
  int next = 0;
  EXPECT_EQ(checkDataMessage(*before, {"v1"}, {1}, next), 3);
  EXPECT_EQ(receiveRun(pull, {"v5", "v3"}, {5, 3}, 3), std::vector<int>{2});
}

// A ZeroMQ error other than a peer that is late (here the context ended
// under the socket) fails the stream: reported once, no exception reaches
// the caller, nothing more is sent and the client is no longer connected.
TEST(ZmqStream, AZeroMqErrorIsReportedOnceAndEndsTheStream) {
  PullSocket pull;
  StreamedClient s(pull, 0, 0);
  ASSERT_TRUE(s.opened);
  s.start({"v1"}, 1);
  s.now += 10;
  s.addRow(0.0, 1);
  ASSERT_TRUE(pull.receive());
  ASSERT_EQ(zmq_ctx_shutdown(s.transport->socket().contextHandle()), 0);
  // The socket takes the end of its context with its next processing of
  // commands, which ZeroMQ does at most about once a millisecond: sends
  // just after the shutdown may still be queued. Rows go on until the
  // failure shows (bounded), then a few more that must change nothing.
  int i = 1;
  for (; i < 200 && s.client.isConnected(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    s.now += 10;
    EXPECT_NO_THROW(s.addRow(0.01 * i, i + 1));
  }
  for (const int last = i + 3; i < last; ++i) {
    s.now += 10;
    EXPECT_NO_THROW(s.addRow(0.01 * i, i + 1));
  }
  EXPECT_FALSE(s.client.isConnected());
  EXPECT_TRUE(s.client.finish());
  ASSERT_EQ(s.reports.size(), 1);
  EXPECT_TRUE(s.reports[0].startsWith("Results stream: sending results to " + pull.endpoint() +
                                      " failed: "))
      << s.reports[0].toStdString();
  EXPECT_TRUE(s.reports[0].contains("no further results are sent")) << s.reports[0].toStdString();
}

// Nobody takes the messages: past the queue (here its 1000 messages) they
// are dropped, and the first drop is said once, naming the endpoint as it
// is written and the limits.
TEST(ZmqStream, DroppedMessagesAreSaidOnce) {
  QTemporaryDir dir;
  const QString endpoint = "ipc://" + dir.filePath("nobody %2 %1");
  QStringList reports;
  ZmqJsonTransport transport(0, 1, [&reports](const QString &text) { reports.append(text); });
  QString failure;
  ASSERT_TRUE(transport.open({endpoint, 10, 0, std::int64_t{1} << 20}, failure))
      << failure.toStdString();
  ResultsPool pool;
  pool.width = 2;
  for (int r = 0; r < 800; ++r) {
    std::vector<double> &row = pool.appendRow();
    row[0] = 0.01 * r;
    row[1] = valueOf(1, row[0]);
  }
  const ResultsStreamHeader header{QStringLiteral("sim"), QStringLiteral("set"), {"v1"}};
  for (int flush = 0; flush < 3; ++flush)
    EXPECT_EQ(transport.send(pool, header, failure), ResultsTransport::Outcome::Sent);
  EXPECT_EQ(transport.droppedMessages(), 3 * 800 - 1000);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0], "Results stream: the results sent to " + endpoint +
                            " are not taken (no receiver, or a slow one): its queue is full (1 "
                            "MiB or 1000 messages), and rows are dropped while it stays full.\n");
}

TEST(ZmqStream, SettingsFromTheEnvironment) {
  const char *names[] = {"TVK_USE_ZMQ_STREAM",
                         "TVK_ZMQ_ENDPOINT",
                         "TVK_ZMQ_SIM_ID",
                         "TVK_ZMQ_RUNSET_ID",
                         "TVK_ZMQ_VARIABLES",
                         "TVK_ZMQ_MSG_DATA_POINTS_MIN_LIMIT",
                         "TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT",
                         "TVK_ZMQ_QUEUE_LIMIT_MIB"};
  for (const char *name : names) qunsetenv(name);
  ZmqStreamSettings unset = ZmqStreamSettings::fromEnvironment();
  EXPECT_FALSE(unset.use);
  EXPECT_FALSE(unset.variables);
  EXPECT_EQ(unset.minRows, 0);
  EXPECT_EQ(unset.maxRows, 0);
  EXPECT_EQ(unset.queueBytes, std::int64_t{64} << 20);
  EXPECT_EQ(unset.descriptors(), 0);

  qputenv("TVK_USE_ZMQ_STREAM", "");
  qputenv("TVK_ZMQ_ENDPOINT", "tcp://127.0.0.1:5555");
  qputenv("TVK_ZMQ_SIM_ID", "s\xc3\xbc");
  qputenv("TVK_ZMQ_RUNSET_ID", "r 1");
  qputenv("TVK_ZMQ_VARIABLES", " MASS_1.x , MASS_1.v,,x ");
  qputenv("TVK_ZMQ_MSG_DATA_POINTS_MIN_LIMIT", "010");
  qputenv("TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT", "0x10");
  qputenv("TVK_ZMQ_QUEUE_LIMIT_MIB", "0x200");
  const ZmqStreamSettings set = ZmqStreamSettings::fromEnvironment();
  EXPECT_TRUE(set.use);
  EXPECT_EQ(set.endpoint, "tcp://127.0.0.1:5555");
  EXPECT_EQ(set.simId, QStringLiteral("s\u00fc"));
  EXPECT_EQ(set.runsetId, "r 1");
  ASSERT_TRUE(set.variables);
  EXPECT_EQ(*set.variables, (QStringList{"MASS_1.x", "MASS_1.v", "x"}));
  EXPECT_EQ(set.minRows, 8);
  EXPECT_EQ(set.maxRows, 16);
  EXPECT_EQ(set.queueBytes, std::int64_t{512} << 20);
  EXPECT_EQ(set.descriptors(), 7);
  // A size below 1 MiB, or none, is the default.
  for (const char *size : {"0", "-3", "lots"}) {
    qputenv("TVK_ZMQ_QUEUE_LIMIT_MIB", size);
    EXPECT_EQ(ZmqStreamSettings::fromEnvironment().queueBytes, std::int64_t{64} << 20) << size;
  }

  qputenv("TVK_ZMQ_VARIABLES", " ");
  EXPECT_FALSE(ZmqStreamSettings::fromEnvironment().variables);
  for (const char *name : names) qunsetenv(name);
}

// What a daemon gets from each configuration: a stream, or a report and
// none.
TEST(ZmqStream, InstallingTheStream) {
  PullSocket pull;
  struct Case {
    const char *label;
    bool use;
    QString endpoint;
    bool installed;
    const char *report;  // start of the one report, or null for none
  } cases[] = {
      {"not asked for", false, pull.endpoint(), false, nullptr},
      {"asked for", true, pull.endpoint(), true, nullptr},
      {"no endpoint", true, QString(), false,
       "Results stream: TVK_USE_ZMQ_STREAM is set but TVK_ZMQ_ENDPOINT is not; no results are "
       "streamed.\n"},
      {"an unusable endpoint", true, QStringLiteral("nosuch://x"), false,
       "Results stream: cannot connect to nosuch://x: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ResultsNetworkClient client;
    QStringList reports;
    ZmqStreamSettings settings;
    settings.use = c.use;
    settings.endpoint = c.endpoint;
    EXPECT_EQ(
        installZmqStream(client, settings, [&reports](const QString &t) { reports.append(t); }),
        c.installed);
    EXPECT_EQ(client.isConnected(), c.installed);
    EXPECT_EQ(client.isEnabled(), c.installed);
    if (c.report) {
      ASSERT_EQ(reports.size(), 1);
      EXPECT_TRUE(reports[0].startsWith(QLatin1String(c.report))) << reports[0].toStdString();
    } else {
      EXPECT_TRUE(reports.isEmpty());
    }
  }
}
