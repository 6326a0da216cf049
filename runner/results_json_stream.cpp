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
