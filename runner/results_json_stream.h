// The JSON form of the results stream: a data message per chunk of rows,
//   {"simId":..., "runsetId":..., "status":"running",
//    "data":{"tvk_simulation_time":[times...], "<name>":[values...], ...}}
// and the end message {"simId":..., "runsetId":..., "status":"end"}, members
// in that order. Numbers read back as the same doubles; NaN and the
// infinities, which JSON cannot write, are null.
#pragma once

#include "ettelby/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

struct JsonStreamIdentity {
    QString simId;
    QString runsetId;
};

// The time key of the data object.
inline constexpr char kJsonTimeKey[] = "tvk_simulation_time";

// Renders the data messages of `rowCount` rows of `width` values each (the
// time, then one value per name of `names`, which has width - 1 entries),
// in chunks of at most `maxRows` rows (all rows in one message when maxRows
// is below 1), and hands each to `send` in row order: send(const QByteArray
// &) -> bool, false stops. `rowAt(r)` gives the values of row r. Returns
// false when send stopped it.
template <typename RowAt, typename Send>
bool renderJsonDataMessages(const JsonStreamIdentity &identity, const QStringList &names, qsizetype rowCount,
                            int width, int maxRows, RowAt rowAt, Send send) {
    JsonDocument document;
    document.insert(QStringLiteral("simId"), identity.simId);
    document.insert(QStringLiteral("runsetId"), identity.runsetId);
    const qsizetype chunk = maxRows >= 1 ? maxRows : rowCount;
    for (qsizetype first = 0; first < rowCount; first += chunk) {
        const qsizetype end = std::min(rowCount, first + chunk);
        std::vector<JsonArray> arrays(static_cast<std::size_t>(width));
        for (qsizetype r = first; r < end; ++r) {
            const double *row = rowAt(r);
            for (int j = 0; j < width; ++j)
                arrays[static_cast<std::size_t>(j)].push_back(row[j]);
        }
        JsonObject data;
        data.insert(QString::fromLatin1(kJsonTimeKey), std::move(arrays[0]));
        for (int k = 1; k < width; ++k)
            data.insert(names.value(k - 1), std::move(arrays[static_cast<std::size_t>(k)]));
        document.insert(QStringLiteral("status"), "running");
        document.insert(QStringLiteral("data"), std::move(data));
        if (!send(document.toJson()))
            return false;
    }
    return true;
}

QByteArray renderJsonEndMessage(const JsonStreamIdentity &identity);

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
// The two limits as environmentLimit() reads them.
struct ZmqStreamSettings {
    bool use = false;
    QString endpoint;
    QString simId;
    QString runsetId;
    // Unset: the variables the results file saves.
    std::optional<QStringList> variables;
    int minRows = 0;
    int maxRows = 0;

    static ZmqStreamSettings fromEnvironment();
};
