// The JSON messages of the results stream: member order, chunking, the
// values of every row read back exactly (null for NaN and infinities), the
// end message, and the limits read from the environment.
#include "runner/results_json_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const JsonStreamIdentity kIdentity{QStringLiteral("sim-1"), QStringLiteral("set \"A\"")};

std::vector<QByteArray> render(const std::vector<std::vector<double>> &rows,
                               const QStringList &names, int maxRows) {
  std::vector<QByteArray> messages;
  const int width = static_cast<int>(names.size()) + 1;
  renderJsonDataMessages(
      kIdentity, names, static_cast<qsizetype>(rows.size()), width, maxRows,
      [&rows](qsizetype r) { return rows[static_cast<std::size_t>(r)].data(); },
      [&messages](const QByteArray &m) {
        messages.push_back(m);
        return true;
      });
  return messages;
}

std::vector<std::vector<double>> rowsOf(int count) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < count; ++i) rows.push_back({0.1 * i, 1.0 / (i + 3), -std::exp(i)});
  return rows;
}

}  // namespace

TEST(JsonStream, ChunksInRowOrderWithTheMembersInOrder) {
  const QStringList names{QStringLiteral("MASS_1.x"), QStringLiteral("MASS_1.v")};
  struct Case {
    int rows;
    int maxRows;
    std::vector<int> chunks;
  } cases[] = {
      {5, 2, {2, 2, 1}},     {5, 0, {5}}, {5, -1, {5}}, {4, 2, {2, 2}},
      {33, 16, {16, 16, 1}}, {1, 5, {1}}, {0, 2, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, at most " << c.maxRows);
    const std::vector<std::vector<double>> rows = rowsOf(c.rows);
    const std::vector<QByteArray> messages = render(rows, names, c.maxRows);
    ASSERT_EQ(messages.size(), c.chunks.size());
    std::size_t next = 0;
    for (std::size_t m = 0; m < messages.size(); ++m) {
      const QByteArray &text = messages[m];
      EXPECT_TRUE(text.startsWith(
          "{\"simId\":\"sim-1\",\"runsetId\":\"set \\\"A\\\"\",\"status\":\"running\","
          "\"data\":{\"tvk_simulation_time\":["))
          << text.constData();
      EXPECT_LT(text.indexOf("\"MASS_1.x\""), text.indexOf("\"MASS_1.v\""));
      const QJsonObject data = QJsonDocument::fromJson(text).object()["data"].toObject();
      EXPECT_EQ(data.size(), 3);
      const QJsonArray times = data["tvk_simulation_time"].toArray();
      ASSERT_EQ(times.size(), c.chunks[m]);
      for (qsizetype i = 0; i < times.size(); ++i, ++next) {
        EXPECT_EQ(times[i].toDouble(), rows[next][0]);
        EXPECT_EQ(data["MASS_1.x"].toArray()[i].toDouble(), rows[next][1]);
        EXPECT_EQ(data["MASS_1.v"].toArray()[i].toDouble(), rows[next][2]);
      }
    }
    EXPECT_EQ(next, rows.size());
  }
}

TEST(JsonStream, NonFiniteValuesAreNullAndASendCanStopTheRest) {
  const std::vector<std::vector<double>> rows = {{0.0, std::nan("")},
                                                 {0.5, std::numeric_limits<double>::infinity()},
                                                 {1.0, -std::numeric_limits<double>::infinity()}};
  const std::vector<QByteArray> all = render(rows, {QStringLiteral("v")}, 0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(
      all[0].endsWith("\"data\":{\"tvk_simulation_time\":[0,0.5,1],\"v\":[null,null,null]}}"))
      << all[0].constData();
  int sent = 0;
  const bool completed = renderJsonDataMessages(
      kIdentity, {QStringLiteral("v")}, 3, 2, 1,
      [&rows](qsizetype r) { return rows[static_cast<std::size_t>(r)].data(); },
      [&sent](const QByteArray &) { return ++sent < 2; });
  EXPECT_FALSE(completed);
  EXPECT_EQ(sent, 2);
}

TEST(JsonStream, EndMessage) {
  EXPECT_EQ(renderJsonEndMessage(kIdentity),
            "{\"simId\":\"sim-1\",\"runsetId\":\"set \\\"A\\\"\",\"status\":\"end\"}");
}

// After a failed run the end message still says "end" and adds the line
// that failed the run, escaped as any JSON text.
TEST(JsonStream, EndMessageOfAFailedRun) {
  EXPECT_EQ(renderJsonEndMessage(
                kIdentity, QStringLiteral("Cannot write to results file 'a\"b': No space left")),
            "{\"simId\":\"sim-1\",\"runsetId\":\"set \\\"A\\\"\",\"status\":\"end\",\"error\":"
            "\"Cannot write to results file 'a\\\"b': No space left\"}");
}

TEST(JsonStream, LimitsFromTheEnvironment) {
  struct Case {
    const char *value;  // null: unset
    int limit;
  } cases[] = {{"16", 16}, {"0x10", 16}, {"010", 8}, {"-4", -4},  {"0", 0},
               {"abc", 0}, {"12abc", 0}, {"", 0},    {nullptr, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      qputenv("TVK_TEST_LIMIT", c.value);
    else
      qunsetenv("TVK_TEST_LIMIT");
    EXPECT_EQ(environmentLimit("TVK_TEST_LIMIT"), c.limit);
  }
  qunsetenv("TVK_TEST_LIMIT");
}

namespace {

// The data message as the ordered JSON document classes render it: a
// document of the identities, the status and a data object whose members
// are inserted column by column (a key inserted again replaces its member
// in place).
QByteArray documentMessage(const JsonStreamIdentity &identity, const QStringList &names, int width,
                           const std::vector<std::vector<double>> &rows, std::size_t first,
                           std::size_t end) {
  JsonDocument document;
  document.insert(QStringLiteral("simId"), identity.simId);
  document.insert(QStringLiteral("runsetId"), identity.runsetId);
  document.insert(QStringLiteral("status"), "running");
  JsonObject data;
  for (int k = 0; k < width; ++k) {
    JsonArray array;
    for (std::size_t r = first; r < end; ++r) array.push_back(rows[r][static_cast<std::size_t>(k)]);
    data.insert(k == 0 ? QString::fromLatin1(kJsonTimeKey) : names.value(k - 1), array);
  }
  document.insert(QStringLiteral("data"), data);
  return document.toJson();
}

}  // namespace

// The stream's writer renders every message into one buffer; its messages
// are, byte for byte, those of the JSON document classes, whatever came
// before in the buffer (headers changed, longer and shorter messages).
TEST(JsonStream, WriterRendersTheDocumentsMessages) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> rows = {
      {0.0, -2.2250738585072014e-308, 4.9406564584124654e-324, 1.0 / 3.0},
      {0.01, std::nan(""), -inf, inf},
      {0.02, std::numeric_limits<double>::max(), -0.0, 1e22},
      {0.03, 0.1 + 0.2, -1.5, 123456789012345678.0},
      {1e-7, 6.02214076e23, 1e-300, -1e300},
  };
  struct Case {
    JsonStreamIdentity identity;
    QStringList names;
    int width;
    int maxRows;
  } cases[] = {
      {kIdentity, {"a.x", "b.v", "c"}, 4, 2},
      {{"", ""}, {"a.x", "b.v", "c"}, 4, 0},
      {{QString::fromUtf8("sim \xc3\xa9\n"), "tab\there"},
       {QString::fromUtf8("\xc3\xa9t\xc3\xa9"), "q\"", "b\\"},
       4,
       3},
      {kIdentity, {"a", "b", "a"}, 4, 1},  // a key again: its last column, first place
      {kIdentity, {"a", QString::fromLatin1(kJsonTimeKey), "c"}, 4, 5},  // the time's key again
      {kIdentity, {"a"}, 4, 2},  // names missing: empty keys
      {kIdentity, {}, 1, 4},     // the time only
      {{"long identity " + QString(200, QLatin1Char('x')), "r"}, {"a.x", "b.v", "c"}, 4, 5},
  };
  JsonDataMessageWriter shared;  // one writer through all cases
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.identity.simId.toStdString() << " / " << c.names.join(',').toStdString()
                 << ", at most " << c.maxRows);
    std::vector<QByteArray> expected;
    const std::size_t chunk = c.maxRows >= 1 ? static_cast<std::size_t>(c.maxRows) : rows.size();
    for (std::size_t first = 0; first < rows.size(); first += chunk)
      expected.push_back(documentMessage(c.identity, c.names, c.width, rows, first,
                                         std::min(rows.size(), first + chunk)));
    shared.setHeader(c.identity, c.names, c.width);
    std::vector<QByteArray> written;
    EXPECT_TRUE(renderJsonDataMessages(
        shared, static_cast<qsizetype>(rows.size()), c.maxRows,
        [&rows](qsizetype r) { return rows[static_cast<std::size_t>(r)].data(); },
        [&written](const QByteArray &m) {
          written.emplace_back(m.constData(),
                               m.size());  // a copy: the writer's buffer stays its own
          return true;
        }));
    EXPECT_EQ(written, expected);
  }
}
