/*
 * Builds the JSON text of a results stream from rows of doubles and reads the stream's settings
 * from the environment. setHeader() prepares the text around the numbers once, as a head and one
 * opening per key; renderRows() then weaves those pieces with the values, column by column, so a
 * header must be set before rows are rendered.
 */
#include "runner/results_json_stream.h"

#include <QtGlobal>

void JsonDataMessageWriter::setHeader(const JsonStreamIdentity &identity, const QStringList &names,
                                      int width) {
  // width_ starts at -1, so the first call with a real width builds the pieces; later calls with
  // equal arguments keep them.
  if (width == width_ && names == names_ && identity.simId == identity_.simId &&
      identity.runsetId == identity_.runsetId)
    return;
  identity_ = identity;
  names_ = names;
  width_ = width;
  head_ = "{\"simId\":";
  appendJsonString(head_, identity.simId);
  head_ += ",\"runsetId\":";
  appendJsonString(head_, identity.runsetId);
  head_ += ",\"status\":\"running\",\"data\":{";
  // The members in the order of their keys' first appearance, each with
  // the last column of its key (as an object whose member is replaced in
  // its place).
  std::vector<QString> keys;
  members_.clear();
  for (int column = 0; column < width; ++column) {
    const QString key = column == 0 ? QString::fromLatin1(kJsonTimeKey) : names.value(column - 1);
    const auto known = std::find(keys.begin(), keys.end(), key);
    if (known != keys.end()) {
      // keys and members_ grow together, so a key's position is also its member's index. With
      // names a, b, a and width 4, member a moves from column 1 to column 3 and stays ahead of b.
      members_[static_cast<std::size_t>(known - keys.begin())].column = column;
      continue;
    }
    keys.push_back(key);
    // Each opening after the first also closes the array before it; renderRows() closes the last
    // one.
    Member member{members_.empty() ? QByteArray() : QByteArray("],"), column};
    appendJsonString(member.opening, key);
    member.opening += ":[";
    members_.push_back(std::move(member));
  }
  fixedLength_ = head_.size() + 3;  // and the closing ]}}
  for (const Member &member : members_) fixedLength_ += member.opening.size();
}

const QByteArray &JsonDataMessageWriter::renderRows() {
  const qsizetype numbers = static_cast<qsizetype>(rows_.size() * members_.size());
  // Every number at its longest, each with a comma.
  buffer_.resize(fixedLength_ + numbers * (kJsonNumberMaxLength + 1));
  // The writes through out are unchecked: the size reserved above bounds them, and buffer_ must
  // not be resized before the final truncation.
  char *out = buffer_.data();
  auto put = [&out](const QByteArray &text) { out = std::copy(text.cbegin(), text.cend(), out); };
  put(head_);
  for (const Member &member : members_) {
    put(member.opening);
    const std::size_t column = static_cast<std::size_t>(member.column);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      if (r) *out++ = ',';
      out = writeJsonNumber(out, rows_[r][column]);
    }
  }
  if (!members_.empty()) *out++ = ']';
  *out++ = '}';
  *out++ = '}';
  buffer_.truncate(out - buffer_.constData());
  return buffer_;
}

QByteArray renderJsonEndMessage(const JsonStreamIdentity &identity, const QString &error) {
  JsonDocument document;
  document.insert(QStringLiteral("simId"), identity.simId);
  document.insert(QStringLiteral("runsetId"), identity.runsetId);
  document.insert(QStringLiteral("status"), "end");
  if (!error.isEmpty()) document.insert(QStringLiteral("error"), error);
  return document.toJson();
}

int environmentLimit(const char *name) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok ? value : 0;
}

ZmqStreamSettings ZmqStreamSettings::fromEnvironment() {
  ZmqStreamSettings settings;
  settings.use = qEnvironmentVariableIsSet("TVK_USE_ZMQ_STREAM");
  settings.endpoint = qEnvironmentVariable("TVK_ZMQ_ENDPOINT");
  settings.simId = qEnvironmentVariable("TVK_ZMQ_SIM_ID");
  settings.runsetId = qEnvironmentVariable("TVK_ZMQ_RUNSET_ID");
  const QString variables = qEnvironmentVariable("TVK_ZMQ_VARIABLES");
  // Blank text leaves the optional unset, while commas alone set an empty list; "a, ,b" gives a
  // and b.
  if (!variables.trimmed().isEmpty()) {
    QStringList names;
    for (const QString &name : variables.split(QLatin1Char(',')))
      if (!name.trimmed().isEmpty()) names.append(name.trimmed());
    settings.variables = names;
  }
  settings.minRows = environmentLimit("TVK_ZMQ_MSG_DATA_POINTS_MIN_LIMIT");
  settings.maxRows = environmentLimit("TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT");
  const int queueMiB = environmentLimit("TVK_ZMQ_QUEUE_LIMIT_MIB");
  // Widened to 64 bits before the shift: 4096 MiB is 4294967296 bytes, more than a 32-bit int
  // holds.
  if (queueMiB >= 1) settings.queueBytes = std::int64_t{queueMiB} << 20;
  return settings;
}

int ZmqStreamSettings::descriptors() const {
  return use && !endpoint.isEmpty() ? ZmqResultsSocket::kDescriptors : 0;
}
