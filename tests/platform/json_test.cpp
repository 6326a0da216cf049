// The JSON document classes: members in insertion order (replacement in
// place), escaping, and numbers that read back as the same doubles, with
// NaN and the infinities as null.
#include "platform/ettelby/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(Json, MembersInInsertionOrder) {
  JsonDocument document;
  document.insert("simId", "sim \"7\"\n\xc3\xa9");  // UTF-8 text
  document.insert("runsetId", QStringLiteral("r\\1"));
  document.insert("status", "running");
  JsonArray times;
  times.push_back(0.0);
  times.push_back(0.5);
  JsonObject data;
  data.insert("tvk_simulation_time", times);
  data.insert("b.x", JsonArray());
  document.insert("data", data);
  // The whole text is compared, so a change in order, spacing or escaping fails here. Quote,
  // newline and backslash are escaped, while the two UTF-8 bytes pass through as they are, and 0.0
  // comes out as a bare 0.
  EXPECT_EQ(
      document.toJson(),
      "{\"simId\":\"sim \\\"7\\\"\\n\xc3\xa9\",\"runsetId\":\"r\\\\1\",\"status\":\"running\","
      "\"data\":{\"tvk_simulation_time\":[0,0.5],\"b.x\":[]}}");
  // A member inserted again keeps its place.
  document.insert("status", "end");
  const QByteArray text = document.toJson();
  EXPECT_TRUE(text.startsWith("{\"simId\":")) << text.constData();
  EXPECT_LT(text.indexOf("\"status\":\"end\""), text.indexOf("\"data\""));
  // One occurrence shows that the second insert replaced the old member instead of adding another
  // with the same name.
  EXPECT_EQ(text.count("status"), 1);
  // A document without members is still an object, not null or empty text.
  EXPECT_EQ(JsonDocument().toJson(), "{}");
}

TEST(Json, NumbersReadBackExactlyAndNonFiniteAsNull) {
  // The finite values include the limits of a double: the smallest normal magnitude, the smallest
  // subnormal and the largest finite value. The three non-finite ones must stay last, because the
  // check on the end of the text expects exactly three nulls there.
  const double values[] = {0.0,
                           -1.5,
                           0.1,
                           1.0 / 3.0,
                           6.02214076e23,
                           -2.2250738585072014e-308,
                           4.9406564584124654e-324,
                           std::numeric_limits<double>::max(),
                           123456789012345678.0,
                           std::nan(""),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  JsonArray array;
  for (double v : values) array.push_back(v);
  JsonObject object;
  object.insert("v", array);
  JsonDocument document;
  document.insert("data", object);
  const QByteArray text = document.toJson();
  EXPECT_TRUE(text.endsWith(",null,null,null]}}")) << text.constData();
  // Qt's own parser reads the text back, so the check does not rest on the classes under test.
  const QJsonArray back = QJsonDocument::fromJson(text).object()["data"].toObject()["v"].toArray();
  // The loop below runs over the parsed array but also indexes values, so a longer array has to
  // stop the test here.
  ASSERT_EQ(back.size(), static_cast<qsizetype>(std::size(values)));
  for (qsizetype i = 0; i < back.size(); ++i) {
    const double v = values[i];
    SCOPED_TRACE(i);
    if (std::isfinite(v)) {
      const double r = back[i].toDouble();
      // Comparing the bytes asks for the very same double; it would also tell -0.0 from 0.0, which
      // == does not.
      EXPECT_EQ(std::memcmp(&r, &v, sizeof v), 0) << r << " " << v;
    } else {
      EXPECT_TRUE(back[i].isNull());
    }
  }
}

// Numbers take the shorter of the fixed and the exponent form.
TEST(Json, NumbersAreShort) {
  // For example, 1e-7 takes five characters as 1e-07 but nine as 0.0000001, while 0.01 is shorter
  // than 1e-02. The sum 0.1 + 0.2 needs its 17 digits, since 0.3 is a different double.
  const struct {
    double value;
    const char *text;
  } cases[] = {{0.01, "0.01"},      {100.0, "100"},  {-1.5, "-1.5"},
               {1e-7, "1e-07"},     {1e22, "1e+22"}, {0.1 + 0.2, "0.30000000000000004"},
               {123456.0, "123456"}};
  for (const auto &c : cases) {
    JsonArray array;
    array.push_back(c.value);
    JsonObject object;
    object.insert("v", array);
    JsonDocument document;
    document.insert("d", object);
    EXPECT_EQ(document.toJson(), QByteArray("{\"d\":{\"v\":[") + c.text + "]}}") << c.text;
  }
}
