// The JSON form of the results stream: a data message per chunk of rows,
//   {"simId":..., "runsetId":..., "status":"running",
//    "data":{"tvk_simulation_time":[times...], "<name>":[values...], ...}}
// and the end message {"simId":..., "runsetId":..., "status":"end"}, members
// in that order; after a run that failed, the end message has a fourth
// member, "error", the line that failed it (rows sent before may then be
// missing from the results file). Numbers read back as the same doubles; NaN and the
// infinities, which JSON cannot write, are null.
#pragma once

#include "platform/ettelby/json.h"
#include "runner/results_zmq_socket.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

struct JsonStreamIdentity {
  QString simId;
  QString runsetId;
};

// The time key of the data object.
inline constexpr char kJsonTimeKey[] = "tvk_simulation_time";

// Renders the data messages of one stream, each into the same buffer: the
// text around the numbers (identities, keys) is rendered once per header,
// the numbers are written straight into the buffer, which is sized to the
// longest text the message can have before the message is written and so
// grows at most once per size of message.
class JsonDataMessageWriter {
 public:
  // The identities and the names of the width - 1 values after the time
  // (a name missing from `names` is empty). A key that comes again names
  // one member, in its first place, with the last of its columns.
  void setHeader(const JsonStreamIdentity &identity, const QStringList &names, int width);
  // The message of rows [first, end) (`rowAt(r)` gives the values of row
  // r); valid until the next render or setHeader.
  template <typename RowAt>
  const QByteArray &render(RowAt rowAt, qsizetype first, qsizetype end) {
    rows_.clear();
    for (qsizetype r = first; r < end; ++r) rows_.push_back(rowAt(r));
    return renderRows();
  }

 private:
  struct Member {
    QByteArray opening;  // "key":[ (after the first member: ],"key":[ )
    int column;
  };
  const QByteArray &renderRows();

  JsonStreamIdentity identity_;
  QStringList names_;
  int width_ = -1;
  QByteArray head_;  // {"simId":...,"runsetId":...,"status":"running","data":{
  std::vector<Member> members_;
  qsizetype fixedLength_ = 0;  // of the text without the numbers and their commas
  std::vector<const double *> rows_;
  QByteArray buffer_;
};

// Renders the data messages of `rowCount` rows (the time, then one value
// per name the writer's header gives), in chunks of at most `maxRows` rows
// (all rows in one message when maxRows is below 1), and hands each to
// `send` in row order: send(const QByteArray &) -> bool, false stops.
// `rowAt(r)` gives the values of row r. Returns false when send stopped it.
template <typename RowAt, typename Send>
bool renderJsonDataMessages(JsonDataMessageWriter &writer, qsizetype rowCount, int maxRows,
                            RowAt rowAt, Send send) {
  const qsizetype chunk = maxRows >= 1 ? maxRows : rowCount;
  for (qsizetype first = 0; first < rowCount; first += chunk) {
    if (!send(writer.render(rowAt, first, std::min(rowCount, first + chunk)))) return false;
  }
  return true;
}

// The same with a writer of its own for the identity and the names (width
// values per row: the time, then one per name of `names`, which has width
// - 1 entries).
template <typename RowAt, typename Send>
bool renderJsonDataMessages(const JsonStreamIdentity &identity, const QStringList &names,
                            qsizetype rowCount, int width, int maxRows, RowAt rowAt, Send send) {
  JsonDataMessageWriter writer;
  writer.setHeader(identity, names, width);
  return renderJsonDataMessages(writer, rowCount, maxRows, rowAt, send);
}

// The end message; with "error" when `error` is not empty.
QByteArray renderJsonEndMessage(const JsonStreamIdentity &identity,
                                const QString &error = QString());

// An integer limit from the environment: decimal, hexadecimal after "0x",
// octal after a leading 0; 0 when unset or not an integer (0 and negative
// values mean no limit to the caller).
int environmentLimit(const char *name);

// The stream's settings, from the environment:
//   TVK_USE_ZMQ_STREAM                  present (any value): stream
//   TVK_ZMQ_ENDPOINT                    where to connect, e.g.
//                                       tcp://127.0.0.1:5555 or ipc:///path
//   TVK_ZMQ_SIM_ID, TVK_ZMQ_RUNSET_ID   the "simId" and "runsetId" texts
//   TVK_ZMQ_VARIABLES                   names to send, separated by commas
//                                       (unset or empty: the saved ones)
//   TVK_ZMQ_MSG_DATA_POINTS_MIN_LIMIT   fewest rows a flush sends
//   TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT   most rows in one message
//   TVK_ZMQ_QUEUE_LIMIT_MIB             most MiB of messages queued for a
//                                       receiver that does not take them
//                                       (unset, below 1: 64)
// The three limits as environmentLimit() reads them.
struct ZmqStreamSettings {
  bool use = false;
  QString endpoint;
  QString simId;
  QString runsetId;
  // Unset: the variables the results file saves.
  std::optional<QStringList> variables;
  int minRows = 0;
  int maxRows = 0;
  std::int64_t queueBytes = ZmqResultsSocket::kDefaultQueueBytes;

  static ZmqStreamSettings fromEnvironment();
  // The file descriptors the stream holds during a run (none when it is
  // not set up).
  int descriptors() const;
};
