#include "runner/model_tables.h"

#include "runner/daemon_common_model.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <memory>

QString sideFileName(const QString &baseName, const char *kind, const QString &batch) {
    const QString plain = baseName + QStringLiteral("_.") + QLatin1String(kind);
    if (!batch.isEmpty()) {
        const QString batched = plain + QLatin1Char('.') + batch;
        if (QFileInfo::exists(batched))
            return batched;
    }
    return plain;
}

namespace {

// The next line of a text file without its line end (LF or CR LF); false at
// the end of the file.
bool nextLine(QFile &file, QByteArray &line) {
    if (file.atEnd())
        return false;
    line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

} // namespace

// --- parameters -----------------------------------------------------------

void ParameterTable::log(const QString &text) const {
    if (owner_)
        owner_->logMessage(text);
}

bool ParameterTable::read(const QString &baseName, const QString &batch) {
    log(QStringLiteral("Reading model parameters (_.param, _.data)\n"));
    parameters_.clear();
    globalParameters_.clear();

    QFile paramFile(sideFileName(baseName, "param", batch));
    if (!paramFile.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Failed to open parameter file (.param)\n"));
        return false;
    }
    QFile dataFile(sideFileName(baseName, "data", batch));
    if (!dataFile.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Failed to open parameter data file (.data)\n"));
        return false;
    }

    QByteArray paramLine, dataLine;
    bool haveParam = nextLine(paramFile, paramLine);
    bool haveData = nextLine(dataFile, dataLine);
    if (!haveParam)
        return true;
    for (int i = 0;; ++i) {
        if (haveParam != haveData) {
            log(QStringLiteral("Failed to read parameter data files (.param & .data)\n"));
            log(QStringLiteral("Data and param file possibly do not match\n"));
            parameters_.clear();
            return false;
        }
        if (!haveParam)
            return true;

        ParameterRecord record;
        record.index = i;
        // Keys count only after the first character of the line.
        const qsizetype key = paramLine.indexOf("Data_Path=", 1);
        if (key >= 0) {
            QByteArray name = paramLine.mid(key + 10);
            const qsizetype cr = name.indexOf('\r');
            if (cr >= 0)
                name.truncate(cr);
            record.name = QString::fromLocal8Bit(name);
        }
        record.readOnly = paramLine.indexOf("Recompile_Flag=1", 1) >= 0;
        if (record.readOnly)
            log(QStringLiteral("Read only parameter: %1\n").arg(record.name));
        const qsizetype blank = dataLine.indexOf(' ');
        record.value = QString::fromLocal8Bit(blank >= 0 ? dataLine.left(blank) : dataLine);
        parameters_.append(std::move(record));

        haveParam = nextLine(paramFile, paramLine);
        haveData = nextLine(dataFile, dataLine);
    }
}

int ParameterTable::indexOf(const QString &name, bool *readOnly) const {
    for (const ParameterRecord &p : parameters_) {
        if (p.name == name) {
            if (readOnly)
                *readOnly = p.readOnly;
            return p.index;
        }
    }
    log(QStringLiteral("Failed to find parameter index of: %1\n").arg(name));
    return -1;
}

// --- variables ------------------------------------------------------------

void VariableTable::log(const QString &text) const {
    if (owner_)
        owner_->logMessage(text);
}

bool VariableTable::read(const QString &baseName, const QString &batch) {
    log(QStringLiteral("Reading model variables (_.vl)\n"));
    variables_.clear();
    checksum_ = 0;
    error_.clear();
    fileName_ = sideFileName(baseName, "vl", batch);

    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Failed to open variable file\n"));
        error_ = QStringLiteral("Cannot open the variable list %1\n").arg(fileName_);
        return false;
    }
    QXmlStreamReader xml(&file);
    bool inList = false;
    // One entry per open element: the record of a hidden, unsaved VAR whose
    // TIE_VAR children decide whether it is saved, else -1.
    std::vector<qsizetype> open;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        qsizetype tieTarget = -1;
        if (!inList) {
            if (xml.name() == QLatin1String("VL")) {
                inList = true;
                bool ok = false;
                const int value = attributes.value(QLatin1String("checksum")).toInt(&ok, 10);
                checksum_ = ok ? value : 0;
            }
        } else if (xml.name() == QLatin1String("VAR")) {
            VariableRecord record;
            record.index = static_cast<int>(variables_.size());
            record.hidden = attributes.value(QLatin1String("HIDDEN")) == QLatin1String("1");
            record.saved = attributes.value(QLatin1String("SAVE_VALUE")) == QLatin1String("1");
            if (!record.hidden)
                record.name = attributes.value(QLatin1String("Data_Path")).toString();
            if (record.hidden && !record.saved)
                tieTarget = variables_.size();
            variables_.append(std::move(record));
        } else if (xml.name() == QLatin1String("TIE_VAR") && !open.empty() && open.back() >= 0) {
            if (attributes.value(QLatin1String("HIDDEN")) != QLatin1String("1") &&
                attributes.value(QLatin1String("SAVE_VALUE")) == QLatin1String("1"))
                variables_[open.back()].saved = true;
        }
        open.push_back(tieTarget);
    }
    if (xml.hasError()) {
        error_ = QStringLiteral("The variable list %1 is not well-formed (line %2, column %3: %4)\n")
                     .arg(fileName_)
                     .arg(xml.lineNumber())
                     .arg(xml.columnNumber())
                     .arg(xml.errorString());
        return false;
    }
    return true;
}

void VariableTable::savedVariableIndexes(std::vector<std::int32_t> &out) const {
    for (const VariableRecord &v : variables_)
        if (v.saved)
            out.push_back(v.index);
}

int VariableTable::indexOf(const QString &name) const {
    for (const VariableRecord &v : variables_)
        if (v.name == name)
            return v.index;
    log(QStringLiteral("Failed to find variable index of: %1\n").arg(name));
    return -1;
}

void VariableTable::indexesOf(const QStringList &names, std::vector<std::int32_t> &out) const {
    for (const QString &name : names) {
        const int index = indexOf(name);
        if (index >= 0)
            out.push_back(index);
    }
}

void VariableTable::names(QStringList &out) const {
    for (const VariableRecord &v : variables_)
        out.append(v.name);
}

// --- save flags -----------------------------------------------------------

bool readSaveFlags(const QString &fileName, SaveFlags &flags) {
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(fileName.toLocal8Bit().constData(), "r"), &std::fclose);
    if (!file)
        return false;
    flags = SaveFlags();
    char line[2048];
    int index = 0;
    while (std::fgets(line, sizeof line, file.get())) {
        char *end = nullptr;
        const long value = std::strtol(line, &end, 10);
        if (end != line && value != 0)
            flags.saved.push_back(index);
        bool blank = true;
        for (const char *c = line; *c; ++c)
            if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')
                blank = false;
        ++index;
        if (!blank)
            flags.lineCount = index;
    }
    return true;
}
