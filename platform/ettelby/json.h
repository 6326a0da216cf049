// JSON documents whose members keep the order in which they were inserted
// (Qt's own JSON object sorts its keys), rendered compactly. Strings are
// escaped by Qt's JSON writer. Numbers are written in the shortest form
// that reads back as the same double (fixed or with an exponent, whichever
// is shorter), directly rather than through Qt's JSON array, which costs
// about three times as much; NaN and the infinities, which JSON cannot
// write, are null.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

// The pieces of the rendering, for writers that render into a buffer of
// their own:
// The longest text of a number: the shortest round-trip form of a double
// is at most 24 characters ("-2.2250738585072014e-308"), null 4.
inline constexpr int kJsonNumberMaxLength = 24;
// Writes the number (null when not finite) at `first`, which has room for
// kJsonNumberMaxLength characters; returns the end of what it wrote.
char *writeJsonNumber(char *first, double value);
// Appends the string as a JSON string (quoted and escaped).
void appendJsonString(QByteArray &out, const QString &text);

class JsonArray {
 public:
  void push_back(double value) { values_.push_back(value); }
  qsizetype size() const { return static_cast<qsizetype>(values_.size()); }
  const std::vector<double> &values() const { return values_; }
  void appendJson(QByteArray &out) const;

 private:
  std::vector<double> values_;
};

class JsonObject {
 public:
  // Inserts the array under the key; an existing member of that key is
  // replaced in its place.
  void insert(const QString &key, JsonArray array);
  void appendJson(QByteArray &out) const;

 private:
  std::vector<std::pair<QString, JsonArray>> members_;
};

class JsonDocument {
 public:
  // Each inserts under the key; an existing member of that key is
  // replaced in its place. An 8-bit text is taken as UTF-8.
  void insert(const QString &key, const QString &value);
  void insert(const QString &key, const char *value);
  void insert(const QString &key, JsonObject object);
  // The document as one JSON object, without white space.
  QByteArray toJson() const;

 private:
  using Value = std::variant<QString, JsonObject>;
  void set(const QString &key, Value value);
  std::vector<std::pair<QString, Value>> members_;
};
