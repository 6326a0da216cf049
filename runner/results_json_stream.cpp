#include "runner/results_json_stream.h"

#include <QtGlobal>

QByteArray renderJsonEndMessage(const JsonStreamIdentity &identity) {
    JsonDocument document;
    document.insert(QStringLiteral("simId"), identity.simId);
    document.insert(QStringLiteral("runsetId"), identity.runsetId);
    document.insert(QStringLiteral("status"), "end");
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
    if (!variables.trimmed().isEmpty()) {
        QStringList names;
        for (const QString &name : variables.split(QLatin1Char(',')))
            if (!name.trimmed().isEmpty())
                names.append(name.trimmed());
        settings.variables = names;
    }
    settings.minRows = environmentLimit("TVK_ZMQ_MSG_DATA_POINTS_MIN_LIMIT");
    settings.maxRows = environmentLimit("TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT");
    return settings;
}

