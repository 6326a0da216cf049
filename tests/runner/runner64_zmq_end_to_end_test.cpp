// The JSON results stream of real OXTALRunner64 runs of the test models,
// received by a PULL socket on an ipc endpoint in a temporary directory:
// member order, chunks, the minimum, exactly one end message, and the rows
// of the results file read back, value for value. Without a peer, or
// without an endpoint, the run ends normally with the same results file. A
// run that fails, or that a stop signal ends, says so in its end message.
// The example models: what waits for nobody is bounded by memory, a
// receiver that binds late gets every row from then on and the end message
// (also when the queue is full at the end of the run), and a run at the
// descriptor limit the runner names streams in full.
#include "tests/runner/support/runner_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace runnertest;

namespace {

ModelDirectory testModel(const QString &model) {
  return ModelDirectory(model, QStringLiteral(TVK_SOURCE_DIR "/tests/models/") + model, model,
                        QStringLiteral(TVK_BIN_DIR "/") + model + QStringLiteral("_.dll"));
}

// A copy of an example's folder whose run lasts `times` times as long (its
// final time, the second number of the run settings, times `times`).
ModelDirectory exampleModel(const QString &model, int times = 1) {
  ModelDirectory dir(model, QStringLiteral(TVK_SOURCE_DIR "/examples/") + model, model,
                     QStringLiteral(TVK_BIN_DIR "/") + model + QStringLiteral("_.dll"));
  if (times != 1) {
    QList<QByteArray> lines = readFile(dir.file("_.sim")).split('\n');
    QList<QByteArray> fields = lines[0].split(' ');
    fields[1] = QByteArray::number(fields[1].toDouble() * times, 'g', 17);
    lines[0] = fields.join(' ');
    dir.write("_.sim", lines.join('\n'));
  }
  return dir;
}

// The variable names of a model's variable list, in file order (all of the
// test models' variables are saved).
QStringList variableNames(const QString &vlFile) {
  QStringList names;
  const QRegularExpression path(QStringLiteral("Data_Path=\"([^\"]*)\""));
  for (const QRegularExpressionMatch &m : path.globalMatch(QString::fromUtf8(readFile(vlFile))))
    names.append(m.captured(1));
  return names;
}

// A PULL socket that collects every message on a thread of its own until it
// is told to stop and has been quiet for a while.
class StreamReceiver {
 public:
  // At `endpoint`, or at one of its own.
  explicit StreamReceiver(const QString &endpoint = QString())
      : socket_(context_, zmq::socket_type::pull) {
    endpoint_ = endpoint.isEmpty() ? "ipc://" + dir_.filePath("results").toStdString()
                                   : endpoint.toStdString();
    socket_.set(zmq::sockopt::rcvtimeo, 500);
    socket_.bind(endpoint_);
    thread_ = std::thread([this] {
      zmq::message_t message;
      for (;;) {
        const bool stopping = stop_;  // read before the wait: a quiet wait after it ends the loop
        if (socket_.recv(message)) {
          messages_.emplace_back(static_cast<const char *>(message.data()),
                                 static_cast<qsizetype>(message.size()));
          ++received_;
        } else if (stopping) {
          return;
        }
      }
    });
  }
  ~StreamReceiver() { finish(); }
  QString endpoint() const { return QString::fromStdString(endpoint_); }
  // Messages received so far.
  int received() const { return received_; }
  const std::vector<QByteArray> &finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return messages_;
  }

 private:
  QTemporaryDir dir_;
  zmq::context_t context_;
  zmq::socket_t socket_;
  std::string endpoint_;
  std::atomic<bool> stop_{false};
  std::atomic<int> received_{0};
  std::thread thread_;
  std::vector<QByteArray> messages_;
};

QProcessEnvironment streamEnvironment(const QList<QPair<const char *, QString>> &variables) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char *name :
       {"TVK_USE_ZMQ_STREAM", "TVK_ZMQ_ENDPOINT", "TVK_ZMQ_SIM_ID", "TVK_ZMQ_RUNSET_ID",
        "TVK_ZMQ_VARIABLES", "TVK_ZMQ_MSG_DATA_POINTS_MIN_LIMIT",
        "TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT", "TVK_ZMQ_QUEUE_LIMIT_MIB", "TVK_SIMULATIONLOGFILE"})
    environment.remove(QString::fromLatin1(name));
  // The examples' gas data.
  environment.insert(QStringLiteral("TVK"), QStringLiteral(TVK_SOURCE_DIR));
  for (const auto &[name, value] : variables) environment.insert(QString::fromLatin1(name), value);
  return environment;
}

// A run of OXTALRunner64 and its peak of resident memory, from the
// kernel's account of the process (fault_run --peak).
struct MeasuredRun {
  RunOutcome run;
  long peakKiB = 0;
};

MeasuredRun runMeasured(const ModelDirectory &dir, QProcessEnvironment environment) {
  // The address sanitizer keeps freed memory aside for a while (256 MiB by
  // default), which would count as the run's: here it keeps none.
  const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                         QStringLiteral("quarantine_size_mb=0"));
  QTemporaryDir folder;
  const QString peak = folder.filePath(QStringLiteral("peak"));
  MeasuredRun measured;
  measured.run = runProgram(FAULT_RUN, {"--peak", peak, "--", runnerPath(), dir.modelPath()},
                            dir.path(), environment);
  measured.peakKiB = readFile(peak).trimmed().toLong();
  return measured;
}

// The descriptors of process `pid` of the kinds the stream opens: wake-ups
// (eventfd), pollers (epoll) and connections (sockets).
int wakeUpsPollersAndSockets(qint64 pid) {
  int count = 0;
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[256];
    const ssize_t n =
        ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
    if (n <= 0) continue;
    const QByteArray link(target, n);
    count += link == "anon_inode:[eventfd]" || link == "anon_inode:[eventpoll]" ||
             link.startsWith("socket:");
  }
  return count;
}

// The rows of a stream's data messages in order, each with its time.
std::vector<double> streamedTimes(const std::vector<QByteArray> &messages) {
  std::vector<double> times;
  for (const QByteArray &message : messages) {
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    if (object["status"].toString() != QStringLiteral("running")) continue;
    for (const QJsonValue &t : object["data"].toObject()["tvk_simulation_time"].toArray())
      times.push_back(t.toDouble());
  }
  return times;
}

}  // namespace

TEST(Runner64Stream, TheStreamCarriesTheRowsOfTheResultsFile) {
  const QByteArray simId = "run \"7\" \xc3\xa9t\xc3\xa9";
  struct Case {
    const char *model;
    const char *minLimit;  // null: unset
    const char *maxLimit;
    const char *variables;
    QStringList keys;         // empty: every variable of the list
    std::vector<int> chunks;  // empty: not fixed (throttled flushes)
    int minimum;              // rows of every data message but the last
  } cases[] = {
      // Held back by the minimum until the end, then in chunks of 0x10.
      {"slopeode",
       "1000",
       "0x10",
       nullptr,
       {},
       {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
        16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 1},
       0},
      // A minimum of 040 (octal: 32) rows and no maximum, a chosen
      // selection (a name the list lacks is left out).
      {"slopedae",
       "040",
       nullptr,
       "MAS001_2.velocity, MAS001_1.displacement,nope",
       {"MAS001_2.velocity", "MAS001_1.displacement"},
       {},
       32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    const QString model = QString::fromLatin1(c.model);
    ModelDirectory dir = testModel(model);
    StreamReceiver receiver;
    QList<QPair<const char *, QString>> variables{{"TVK_USE_ZMQ_STREAM", QString()},
                                                  {"TVK_ZMQ_ENDPOINT", receiver.endpoint()},
                                                  {"TVK_ZMQ_SIM_ID", QString::fromUtf8(simId)},
                                                  {"TVK_ZMQ_RUNSET_ID", QStringLiteral("set-1")}};
    if (c.minLimit)
      variables.append({"TVK_ZMQ_MSG_DATA_POINTS_MIN_LIMIT", QString::fromLatin1(c.minLimit)});
    if (c.maxLimit)
      variables.append({"TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT", QString::fromLatin1(c.maxLimit)});
    if (c.variables) variables.append({"TVK_ZMQ_VARIABLES", QString::fromLatin1(c.variables)});
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path(), streamEnvironment(variables));
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    EXPECT_FALSE(run.out.contains("Results stream")) << run.out.constData();
    const std::vector<QByteArray> &messages = receiver.finish();

    const QStringList all = variableNames(dir.file("_.vl"));
    ASSERT_EQ(all.size(), 25);
    const QStringList keys = c.keys.isEmpty() ? all : c.keys;
    const ResultsFile results = readResults(dir.file("_.results"), 25);
    ASSERT_TRUE(results.ok);
    ASSERT_EQ(results.records.size(), 401u);

    const QByteArray identity =
        "{\"simId\":\"run \\\"7\\\" \xc3\xa9t\xc3\xa9\",\"runsetId\":\"set-1\",";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), identity + "\"status\":\"end\"}");
    std::vector<int> chunks;
    std::size_t next = 0;
    for (std::size_t m = 0; m + 1 < messages.size(); ++m) {
      const QByteArray &text = messages[m];
      ASSERT_TRUE(
          text.startsWith(identity + "\"status\":\"running\",\"data\":{\"tvk_simulation_time\":["))
          << "message " << m << ": " << text.left(200).constData();
      qsizetype at = text.indexOf("\"tvk_simulation_time\"");
      for (const QString &key : keys) {
        const qsizetype keyAt = text.indexOf("],\"" + key.toUtf8() + "\":[");
        ASSERT_GT(keyAt, at) << key.toStdString();
        at = keyAt;
      }
      const QJsonObject data = QJsonDocument::fromJson(text).object()["data"].toObject();
      ASSERT_EQ(data.size(), keys.size() + 1);
      const QJsonArray times = data["tvk_simulation_time"].toArray();
      chunks.push_back(static_cast<int>(times.size()));
      for (qsizetype r = 0; r < times.size(); ++r, ++next) {
        ASSERT_LT(next, results.records.size());
        const std::vector<double> &record = results.records[next];
        ASSERT_EQ(times[r].toDouble(), record[0]) << "row " << next;
        for (const QString &key : keys) {
          const QJsonArray values = data[key].toArray();
          ASSERT_EQ(values.size(), times.size());
          ASSERT_EQ(values[r].toDouble(), record[static_cast<std::size_t>(all.indexOf(key)) + 1])
              << key.toStdString() << ", row " << next;
        }
      }
    }
    EXPECT_EQ(next, results.records.size()) << "rows streamed";
    if (!c.chunks.empty()) {
      EXPECT_EQ(chunks, c.chunks);
    }
    for (std::size_t m = 0; m + 1 < chunks.size(); ++m)
      EXPECT_GE(chunks[m], c.minimum) << "message " << m;
  }
}

// No stream to send to: nobody at the endpoint (the messages wait, then are
// dropped; closing waits at most its linger period), or no endpoint at all
// (said once). Either way the run ends normally and its results file is
// that of a run without the stream.
TEST(Runner64Stream, WithoutAPeerTheRunEndsNormally) {
  ModelDirectory plain = testModel(QStringLiteral("slopeode"));
  const RunOutcome reference = runRunner({plain.modelPath()}, plain.path(), streamEnvironment({}));
  ASSERT_EQ(reference.exitCode, 0) << reference.out.constData();
  QTemporaryDir nobody;
  struct Case {
    const char *label;
    QString endpoint;
    QByteArray said;
  } cases[] = {
      {"nobody listens", "ipc://" + nobody.filePath("nobody"), QByteArray()},
      {"no endpoint", QString(),
       "Results stream: TVK_USE_ZMQ_STREAM is set but TVK_ZMQ_ENDPOINT is not; no results are "
       "streamed.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ModelDirectory dir = testModel(QStringLiteral("slopeode"));
    QList<QPair<const char *, QString>> variables{
        {"TVK_USE_ZMQ_STREAM", QStringLiteral("1")},
        {"TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT", QStringLiteral("1")}};
    if (!c.endpoint.isEmpty()) variables.append({"TVK_ZMQ_ENDPOINT", c.endpoint});
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path(), streamEnvironment(variables));
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    EXPECT_TRUE(run.out.endsWith("Quorne Tavrik model slopeode terminated normally.\n"))
        << run.out.constData();
    EXPECT_EQ(run.out.count("Results stream"), c.said.isEmpty() ? 0 : 1) << run.out.constData();
    if (!c.said.isEmpty()) {
      EXPECT_TRUE(run.out.contains(c.said)) << run.out.constData();
    }
    EXPECT_EQ(readFile(dir.file("_.results")), readFile(plain.file("_.results")));
  }
}

// The disk fills up while the results are written (fault_run: a tmpfs of
// 1 MiB with one page left free, which holds 100 records of the fixture):
// the run fails, and the stream's last message still ends it
// ("status":"end") and says why, as "error": the receiver holds rows that
// never reached the results file.
TEST(Runner64Stream, TheStreamOfAFailedRunEndsWithItsError) {
  ModelDirectory dir;
  dir.write("_.sim", "0 2.49 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n");
  dir.remove("_.dll");
  ASSERT_TRUE(QFile::link(QStringLiteral(RUNNER_FIXTURE_LIBS "/decay_.dll"), dir.file("_.dll")));
  StreamReceiver receiver;
  QTemporaryDir mount, after;
  const RunOutcome run =
      runProgram(FAULT_RUN,
                 {"--tmpfs", mount.path(), "1024", "4096", dir.path(), after.path(), "--",
                  runnerPath(), mount.path() + "/decay"},
                 dir.path(),
                 streamEnvironment({{"TVK_USE_ZMQ_STREAM", QString()},
                                    {"TVK_ZMQ_ENDPOINT", receiver.endpoint()},
                                    {"TVK_ZMQ_SIM_ID", QStringLiteral("sim-9")},
                                    {"TVK_ZMQ_RUNSET_ID", QStringLiteral("set-9")}}));
  if (run.exitCode == 77) GTEST_SKIP() << run.err.constData();
  const QByteArray failure =
      "Cannot write to results file 'decay_.results': No space left on device";
  EXPECT_EQ(run.exitCode, 1) << run.out.constData() << run.err.constData();
  EXPECT_TRUE(run.out.contains(failure + "\n")) << run.out.constData();
  const std::vector<QByteArray> &messages = receiver.finish();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(),
            "{\"simId\":\"sim-9\",\"runsetId\":\"set-9\",\"status\":\"end\",\"error\":\"" +
                failure + "\"}");
  qsizetype streamed = 0;
  for (std::size_t m = 0; m + 1 < messages.size(); ++m) {
    const QJsonObject message = QJsonDocument::fromJson(messages[m]).object();
    EXPECT_EQ(message["status"].toString(), QStringLiteral("running"));
    streamed += message["data"].toObject()["tvk_simulation_time"].toArray().size();
  }
  const ResultsFile results = readResults(after.filePath("decay_.results"), 4);
  ASSERT_TRUE(results.ok);
  EXPECT_EQ(results.recordCount, 100);
  EXPECT_GT(streamed, results.recordCount);
}

// A run that a stop signal ends early keeps every row it streamed in its
// results file, but it did not reach its final time: the stream's last
// message still ends it ("status":"end") and carries, as "error", the line
// the runner prints for the stop, so that a receiver can tell such a run
// from one that ran to its end.
TEST(Runner64Stream, TheStreamOfAStoppedRunEndsWithItsStopLine) {
  ModelDirectory dir;
  dir.write("_.sim", "0 1000 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n");
  StreamReceiver receiver;
  QProcess process;
  process.setProgram(runnerPath());
  process.setArguments({dir.modelPath()});
  process.setWorkingDirectory(dir.path());
  process.setProcessEnvironment(
      streamEnvironment({{"TVK_USE_ZMQ_STREAM", QString()},
                         {"TVK_ZMQ_ENDPOINT", receiver.endpoint()},
                         {"TVK_ZMQ_SIM_ID", QStringLiteral("sim-5")},
                         {"TVK_ZMQ_RUNSET_ID", QStringLiteral("set-5")}}));
  process.start();
  ASSERT_TRUE(process.waitForStarted(30000));
  QByteArray out;
  while (!out.contains("Time = 1\n") && process.waitForReadyRead(30000))
    out += process.readAllStandardOutput();
  ASSERT_TRUE(out.contains("Time = 1\n")) << out.constData();
  ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
  ASSERT_TRUE(process.waitForFinished(60000));
  out += process.readAllStandardOutput();
  const QByteArray err = process.readAllStandardError();
  ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << out.right(500).constData() << err.constData();
  const QRegularExpressionMatch stop =
      QRegularExpression(QStringLiteral("The run of model decay was stopped at time [0-9.e+-]+ by "
                                        "SIGTERM \\(signal 15\\)\\."))
          .match(QString::fromLatin1(err));
  ASSERT_TRUE(stop.hasMatch()) << err.constData();
  const std::vector<QByteArray> &messages = receiver.finish();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().toStdString(),
            "{\"simId\":\"sim-5\",\"runsetId\":\"set-5\",\"status\":\"end\",\"error\":\"" +
                stop.captured(0).toStdString() + "\"}");
  // Nothing the receiver holds is missing from the file.
  qsizetype streamed = 0;
  for (std::size_t m = 0; m + 1 < messages.size(); ++m)
    streamed += QJsonDocument::fromJson(messages[m])
                    .object()["data"]
                    .toObject()["tvk_simulation_time"]
                    .toArray()
                    .size();
  const ResultsFile results = readResults(dir.file("_.results"), 4);
  ASSERT_TRUE(results.ok);
  EXPECT_EQ(streamed, results.recordCount);
  EXPECT_LT(results.recordCount, 100001);
}

// The line of a stream whose messages nobody takes, said once.
const QByteArray kNotTakenLine = "Results stream: the results sent to ";

// Nobody binds the endpoint: what waits for a receiver is bounded by memory
// (velmara's rows are large, 64 MiB by default; tossvik's small, here at
// 4 MiB), so the run's peak of resident memory lies within the bound above
// that of the same run without the stream; the rows past it are dropped,
// said once, and the results file is the same bytes.
TEST(Runner64Stream, WhatWaitsForNobodyIsBoundedByMemory) {
  struct Case {
    const char *model;
    const char *limitMiB;  // TVK_ZMQ_QUEUE_LIMIT_MIB; null: unset
    long boundMiB;
  } cases[] = {
      {"velmara", nullptr, 64},
      {"tossvik", "4", 4},
  };
  // The stream's own work besides its queue (ZeroMQ's threads, the rows
  // gathered for a message and the message rendered: about 5 MiB for
  // velmara), with room to spare.
  const long allowanceKiB = 12 << 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    const QString model = QString::fromLatin1(c.model);
    long boundKiB = c.boundMiB << 10;
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow of the queued messages.
    boundKiB += boundKiB / 8;
#endif
    ModelDirectory plain = exampleModel(model, 50);
    const MeasuredRun reference = runMeasured(plain, streamEnvironment({}));
    ASSERT_EQ(reference.run.exitCode, 0) << reference.run.out.constData();
    ASSERT_GT(reference.peakKiB, 0);
    ModelDirectory dir = exampleModel(model, 50);
    QTemporaryDir nobody;
    QList<QPair<const char *, QString>> variables{
        {"TVK_USE_ZMQ_STREAM", QStringLiteral("1")},
        {"TVK_ZMQ_ENDPOINT", "ipc://" + nobody.filePath("results")}};
    if (c.limitMiB) variables.append({"TVK_ZMQ_QUEUE_LIMIT_MIB", QString::fromLatin1(c.limitMiB)});
    const MeasuredRun measured = runMeasured(dir, streamEnvironment(variables));
    const RunOutcome &run = measured.run;
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    std::fprintf(stderr, "%s: peak %ld KiB without the stream, %ld KiB with it\n", c.model,
                 reference.peakKiB, measured.peakKiB);
    EXPECT_LE(measured.peakKiB - reference.peakKiB, boundKiB + allowanceKiB);
    EXPECT_EQ(run.out.count(kNotTakenLine), 1) << run.out.constData();
    EXPECT_TRUE(
        run.out.contains(kNotTakenLine + "ipc://" + nobody.filePath("results").toUtf8() +
                         " are not taken (no receiver, or a slow one): its queue is full (" +
                         QByteArray::number(c.boundMiB) +
                         " MiB or 1000 messages), and rows are dropped while it stays "
                         "full.\n"))
        << run.out.constData();
    EXPECT_EQ(readFile(dir.file("_.results")), readFile(plain.file("_.results")));
  }
}

// A receiver that binds late gets what was queued, the first rows, then
// every row from the time it came to the end of the run, and the end
// message: the rows it holds run unbroken from the first, and again to the
// last. It binds after the queue filled up (the line says so), or once the
// model has said its last line with the queue still full: then, during the
// runner's final wait, it gets the first rows (and the last ones, when it
// came quickly enough) and the end message, which the full queue does not
// drop.
TEST(Runner64Stream, AReceiverThatBindsLateGetsEveryRowFromThenOn) {
  const struct {
    const char *label;
    const char *model;
    int times;             // the example's run, this many times as long
    const char *queueMiB;  // TVK_ZMQ_QUEUE_LIMIT_MIB
    int variables;
    QByteArray bindAfter;  // the receiver binds once the output holds it
    bool lastRow;          // it holds the last row (the run went on after it came)
  } cases[] = {
      {"while the run goes on", "velmara", 20, "4", 399, kNotTakenLine, true},
      {"after the model's last line", "tossvik", 10, "1", 48, "Total CPU time: ", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ModelDirectory dir = exampleModel(QString::fromLatin1(c.model), c.times);
    QTemporaryDir folder;
    const QString endpoint = "ipc://" + folder.filePath("results");
    QProcess process;
    process.setProgram(runnerPath());
    process.setArguments({dir.modelPath()});
    process.setWorkingDirectory(dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(
        streamEnvironment({{"TVK_USE_ZMQ_STREAM", QString()},
                           {"TVK_ZMQ_ENDPOINT", endpoint},
                           {"TVK_ZMQ_QUEUE_LIMIT_MIB", QString::fromLatin1(c.queueMiB)}}));
    process.start();
    ASSERT_TRUE(process.waitForStarted(30000));
    QByteArray out;
    while (!out.contains(c.bindAfter) && process.waitForReadyRead(60000))
      out += process.readAllStandardOutput();
    ASSERT_TRUE(out.contains(c.bindAfter)) << out.constData();
    StreamReceiver receiver(endpoint);
    ASSERT_EQ(process.state(), QProcess::Running) << "the run ended before the receiver came";
    ASSERT_TRUE(process.waitForFinished(600000));
    out += process.readAllStandardOutput();
    ASSERT_EQ(process.exitCode(), 0) << out.constData();
    EXPECT_EQ(out.count(kNotTakenLine), 1) << out.constData();
    const std::vector<QByteArray> &messages = receiver.finish();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "{\"simId\":\"\",\"runsetId\":\"\",\"status\":\"end\"}");

    const ResultsFile results = readResults(dir.file("_.results"), c.variables);
    ASSERT_TRUE(results.ok);
    const std::vector<double> times = streamedTimes(messages);
    ASSERT_FALSE(times.empty());
    // Where each streamed row lies in the results file, and where a row
    // follows one that is not its predecessor.
    std::vector<std::size_t> breaks;
    std::size_t row = 0;
    for (std::size_t r = 0; r < times.size(); ++r) {
      const std::size_t from = row;
      while (row < results.records.size() && results.records[row][0] != times[r]) ++row;
      ASSERT_LT(row, results.records.size()) << "streamed row " << r << " at " << times[r];
      if (r == 0) {
        EXPECT_EQ(row, 0u) << "the queue holds the first rows";
      } else if (row != from) {
        breaks.push_back(r);
      }
      ++row;
    }
    if (c.lastRow) {
      EXPECT_EQ(row, results.records.size()) << "the last row is streamed";
    }
    // Rows were dropped before the receiver came, and none after.
    EXPECT_LT(times.size(), results.records.size());
    EXPECT_LE(breaks.size(), 1u);
  }
}

// The descriptors the open-file check adds for the stream (the difference
// of the limits its refusal line names with the stream and without) are
// those the stream holds in a run: its wake-ups, pollers and connection,
// counted in /proc while velmara runs with a receiver, less those of the
// same run without the stream.
TEST(Runner64Stream, TheDescriptorCheckCountsWhatTheStreamHolds) {
  const QRegularExpression line(QStringLiteral("^Too few file descriptors: the run needs (\\d+) "));
  ModelDirectory dir = exampleModel(QStringLiteral("velmara"), 10);
  QTemporaryDir folder;
  const QString endpoint = "ipc://" + folder.filePath("results");
  const QProcessEnvironment plain = streamEnvironment({});
  const QProcessEnvironment streaming =
      streamEnvironment({{"TVK_USE_ZMQ_STREAM", QString()}, {"TVK_ZMQ_ENDPOINT", endpoint}});
  auto needed = [&](const QProcessEnvironment &environment) {
    const RunOutcome refused =
        runProgram(FAULT_RUN, {"--nofile", "5", "5", "--", runnerPath(), dir.modelPath()},
                   dir.path(), environment);
    if (refused.exitCode == 77) return -1;
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(refused.out));
    EXPECT_TRUE(match.hasMatch()) << refused.out.constData() << refused.err.constData();
    return match.captured(1).toInt();
  };
  const int withoutStream = needed(plain);
  if (withoutStream < 0) GTEST_SKIP() << "fault_run cannot limit descriptors here";
  const int checked = needed(streaming) - withoutStream;
  // Held while the run goes on: counted once the stream is under way (the
  // receiver has a message) and the run is past its start.
  auto held = [&](const QProcessEnvironment &environment, const StreamReceiver *receiver) {
    QProcess process;
    process.setProgram(runnerPath());
    process.setArguments({dir.modelPath()});
    process.setWorkingDirectory(dir.path());
    process.setProcessEnvironment(environment);
    process.start();
    EXPECT_TRUE(process.waitForStarted(30000));
    QByteArray out;
    while (!out.contains("Time = 0.1\n") && process.waitForReadyRead(60000))
      out += process.readAllStandardOutput();
    for (int wait = 0; receiver && receiver->received() == 0 && wait < 3000; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(out.contains("Time = 0.1\n")) << out.constData();
    EXPECT_EQ(process.state(), QProcess::Running);
    const int count = wakeUpsPollersAndSockets(process.processId());
    EXPECT_TRUE(process.waitForFinished(600000));
    EXPECT_EQ(process.exitCode(), 0);
    return count;
  };
  const int withoutStreamHeld = held(plain, nullptr);
  StreamReceiver receiver(endpoint);
  const int streamHeld = held(streaming, &receiver) - withoutStreamHeld;
  EXPECT_GT(receiver.received(), 0);
  EXPECT_EQ(checked, streamHeld);
}

// With the stream on and a receiver, each example runs in full at exactly
// the descriptor limit the refusal line names, ten runs of ten (one fewer
// is refused).
TEST(Runner64Stream, AtTheDescriptorLimitItNamesTheStreamRunsInFull) {
  const QRegularExpression line(QStringLiteral(
      "^Too few file descriptors: the run needs (\\d+) \\((\\d+) besides the 3 open at its "
      "start\\), the limit \\(ulimit -n\\) allows (\\d+)\\.\\n$"));
  for (const char *model : {"velmara", "tossvik"}) {
    SCOPED_TRACE(model);
    ModelDirectory dir = exampleModel(QString::fromLatin1(model));
    QTemporaryDir folder;
    const QString endpoint = "ipc://" + folder.filePath("results");
    const QProcessEnvironment environment =
        streamEnvironment({{"TVK_USE_ZMQ_STREAM", QString()}, {"TVK_ZMQ_ENDPOINT", endpoint}});
    auto runWith = [&](int limit) {
      return runProgram(FAULT_RUN,
                        {"--nofile", QString::number(limit), QString::number(limit), "--",
                         runnerPath(), dir.modelPath()},
                        dir.path(), environment);
    };
    auto neededBy = [&](const RunOutcome &refused) {
      const QRegularExpressionMatch match = line.match(QString::fromLatin1(refused.out));
      EXPECT_TRUE(match.hasMatch()) << refused.out.constData() << refused.err.constData();
      EXPECT_EQ(refused.exitCode, 1);
      return match.captured(1).toInt();
    };
    const RunOutcome first = runWith(5);
    if (first.exitCode == 77) GTEST_SKIP() << first.err.constData();
    const int needed = neededBy(first);
    ASSERT_GT(needed, 5);
    EXPECT_EQ(neededBy(runWith(needed - 1)), needed);
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1) + " at ulimit -n " + std::to_string(needed));
      StreamReceiver receiver(endpoint);
      const RunOutcome run = runWith(needed);
      const std::vector<QByteArray> &messages = receiver.finish();
      ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
      EXPECT_FALSE(run.out.contains("Results stream")) << run.out.constData();
      const ResultsFile results =
          readResults(dir.file("_.results"), model == std::string("velmara") ? 399 : 48);
      ASSERT_TRUE(results.ok);
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.back(), "{\"simId\":\"\",\"runsetId\":\"\",\"status\":\"end\"}");
      EXPECT_EQ(streamedTimes(messages).size(), results.records.size());
    }
  }
}
