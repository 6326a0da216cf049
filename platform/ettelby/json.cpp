#include "ettelby/json.h"

#include <QJsonDocument>

namespace {

// Qt renders arrays; a string is rendered as the only element of one.
void appendArray(QByteArray &out, const QJsonArray &array) {
    out += QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void appendString(QByteArray &out, const QString &text) {
    const QByteArray rendered = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(rendered).sliced(1, rendered.size() - 2);
}

template <typename Member> void appendMembers(QByteArray &out, const std::vector<Member> &members, auto appendValue) {
    out += '{';
    bool first = true;
    for (const Member &member : members) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, member.first);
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

} // namespace

void JsonObject::insert(const QString &key, JsonArray array) { setMember(members_, key, std::move(array)); }

void JsonObject::appendJson(QByteArray &out) const {
    appendMembers(out, members_, [](QByteArray &o, const JsonArray &array) { appendArray(o, array.values()); });
}

void JsonDocument::set(const QString &key, Value value) { setMember(members_, key, std::move(value)); }

void JsonDocument::insert(const QString &key, const QString &value) { set(key, value); }

void JsonDocument::insert(const QString &key, const char *value) { set(key, QString::fromUtf8(value)); }

void JsonDocument::insert(const QString &key, JsonObject object) { set(key, std::move(object)); }

QByteArray JsonDocument::toJson() const {
    QByteArray out;
    appendMembers(out, members_, [](QByteArray &o, const Value &value) {
        if (const QString *text = std::get_if<QString>(&value))
            appendString(o, *text);
        else
            std::get<JsonObject>(value).appendJson(o);
    });
    return out;
}
