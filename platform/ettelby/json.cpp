#include "platform/ettelby/json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>

// NaN and the infinities as null, any other number as the shortest text
// that reads back as the same double.
char *writeJsonNumber(char *first, double value) {
  if (!std::isfinite(value)) return std::copy_n("null", 4, first);
  // Cannot fail: the shortest form of every finite double fits.
  return std::to_chars(first, first + kJsonNumberMaxLength, value).ptr;
}

// A string that needs no escape (printable ASCII without quote or
// backslash: every key the results stream writes) goes out as it is; any
// other is rendered by Qt as the only element of an array.
void appendJsonString(QByteArray &out, const QString &text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') &&
           c != QLatin1Char('\\');
  });
  if (plain) {
    out += '"';
    out += text.toLatin1();
    out += '"';
    return;
  }
  const QByteArray rendered = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  out += QByteArrayView(rendered).sliced(1, rendered.size() - 2);
}

namespace {

template <typename Member>
void appendMembers(QByteArray &out, const std::vector<Member> &members, auto appendValue) {
  out += '{';
  bool first = true;
  for (const Member &member : members) {
    if (!first) out += ',';
    first = false;
    appendJsonString(out, member.first);
    out += ':';
    appendValue(out, member.second);
  }
  out += '}';
}

template <typename Member, typename Value>
void setMember(std::vector<Member> &members, const QString &key, Value value) {
  for (Member &member : members) {
    if (member.first == key) {
      member.second = std::move(value);
      return;
    }
  }
  members.emplace_back(key, std::move(value));
}

}  // namespace

void JsonArray::appendJson(QByteArray &out) const {
  char text[kJsonNumberMaxLength];
  out += '[';
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (i) out += ',';
    out.append(text, writeJsonNumber(text, values_[i]) - text);
  }
  out += ']';
}

void JsonObject::insert(const QString &key, JsonArray array) {
  setMember(members_, key, std::move(array));
}

void JsonObject::appendJson(QByteArray &out) const {
  appendMembers(out, members_, [](QByteArray &o, const JsonArray &array) { array.appendJson(o); });
}

void JsonDocument::set(const QString &key, Value value) {
  setMember(members_, key, std::move(value));
}

void JsonDocument::insert(const QString &key, const QString &value) { set(key, value); }

void JsonDocument::insert(const QString &key, const char *value) {
  set(key, QString::fromUtf8(value));
}

void JsonDocument::insert(const QString &key, JsonObject object) { set(key, std::move(object)); }

QByteArray JsonDocument::toJson() const {
  QByteArray out;
  appendMembers(out, members_, [](QByteArray &o, const Value &value) {
    if (const QString *text = std::get_if<QString>(&value))
      appendJsonString(o, *text);
    else
      std::get<JsonObject>(value).appendJson(o);
  });
  return out;
}
