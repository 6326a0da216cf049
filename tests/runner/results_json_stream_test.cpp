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

std::vector<QByteArray> render(const std::vector<std::vector<double>> &rows, const QStringList &names, int maxRows) {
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
    for (int i = 0; i < count; ++i)
        rows.push_back({0.1 * i, 1.0 / (i + 3), -std::exp(i)});
    return rows;
}

} // namespace

TEST(JsonStream, ChunksInRowOrderWithTheMembersInOrder) {
    const QStringList names{QStringLiteral("MASS_1.x"), QStringLiteral("MASS_1.v")};
    struct Case {
        int rows;
        int maxRows;
        std::vector<int> chunks;
    } cases[] = {
        {5, 2, {2, 2, 1}}, {5, 0, {5}}, {5, -1, {5}}, {4, 2, {2, 2}}, {33, 16, {16, 16, 1}}, {1, 5, {1}}, {0, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, at most " << c.maxRows);
        const std::vector<std::vector<double>> rows = rowsOf(c.rows);
        const std::vector<QByteArray> messages = render(rows, names, c.maxRows);
        ASSERT_EQ(messages.size(), c.chunks.size());
        std::size_t next = 0;
        for (std::size_t m = 0; m < messages.size(); ++m) {
            const QByteArray &text = messages[m];
            EXPECT_TRUE(text.startsWith("{\"simId\":\"sim-1\",\"runsetId\":\"set \\\"A\\\"\",\"status\":\"running\","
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
    EXPECT_TRUE(all[0].endsWith("\"data\":{\"tvk_simulation_time\":[0,0.5,1],\"v\":[null,null,null]}}"))
        << all[0].constData();
    int sent = 0;
    const bool completed = renderJsonDataMessages(
        kIdentity, {QStringLiteral("v")}, 3, 2, 1, [&rows](qsizetype r) { return rows[static_cast<std::size_t>(r)].data(); },
        [&sent](const QByteArray &) { return ++sent < 2; });
    EXPECT_FALSE(completed);
    EXPECT_EQ(sent, 2);
}

TEST(JsonStream, EndMessage) {
    EXPECT_EQ(renderJsonEndMessage(kIdentity), "{\"simId\":\"sim-1\",\"runsetId\":\"set \\\"A\\\"\",\"status\":\"end\"}");
}

TEST(JsonStream, LimitsFromTheEnvironment) {
    struct Case {
        const char *value; // null: unset
        int limit;
    } cases[] = {{"16", 16}, {"0x10", 16}, {"010", 8}, {"-4", -4}, {"0", 0},
                 {"abc", 0}, {"12abc", 0}, {"", 0},   {nullptr, 0}};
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
