/*
 * Turns a model's side files into tables in memory and answers lookups by name or index. Both
 * table readers empty their table first, so a failed read does not leave the previous model's
 * records behind, and keep an error text for the caller. Parameters come from two files walked in
 * step, line i of each making record i; variables come from one list, through either of two
 * readers. A variable's index is its position in the table, and lookups, save marks and the
 * columns of a results row all depend on that. The save flags are read on their own, with the line
 * number as the index.
 */
#include "runner/model_tables.h"

#include "platform/muldrey/vl_utils.h"
#include "platform/pranvik/dataset_names.h"
#include "runner/daemon_common_model.h"

#include "platform/posix/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

// With base "m", kind "param" and batch "b1" this tries "m_.param.b1", then settles for "m_.param"
// without checking that it exists; the caller finds out on opening. Each kind falls back on its
// own, so a batch .param can be paired with the plain .data.
QString sideFileName(const QString &baseName, const char *kind, const QString &batch) {
  const QString plain = baseName + QStringLiteral("_.") + QLatin1String(kind);
  if (!batch.isEmpty()) {
    const QString batched = plain + QLatin1Char('.') + batch;
    if (QFileInfo::exists(batched)) return batched;
  }
  return plain;
}

namespace {

// The lines of a text file, read whole, one at a time without their line
// ends (LF or CR LF). Each line is a view into the text.
class Lines {
 public:
  // The whole file is read here, so the QFile may be closed as soon as the object is made. The
  // views given out stay valid as long as this object lives.
  explicit Lines(QFile &file) : text_(file.readAll()) {}

  // The next line; false at the end of the text.
  bool next(QByteArrayView &line) {
    // A last line without LF sets at_ to one past the size, hence >= and not ==. The text "a\n"
    // gives one line, "a\n\n" gives "a" and an empty line, and an empty text gives none.
    if (at_ >= text_.size()) return false;
    qsizetype end = text_.indexOf('\n', at_);
    if (end < 0) end = text_.size();
    line = QByteArrayView(text_).sliced(at_, end - at_);
    at_ = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    return true;
  }

 private:
  QByteArray text_;
  qsizetype at_ = 0;
};

// Opens a side file for reading. Only a regular file is opened: a named
// pipe in its place would make the open wait for a writer for ever.
bool openSideFile(QFile &file, bool &notRegular) {
  const int fd =
      posixio::openRegularReadOnly(QFile::encodeName(file.fileName()).constData(), &notRegular);
  // AutoCloseHandle makes the QFile the owner of the descriptor, so closing the file closes it. If
  // the QFile does not take it, it must be closed here or it would leak.
  if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  if (fd >= 0) ::close(fd);
  return false;
}

// Why a side file could not be opened.
QString openFailure(const QFile &file, bool notRegular) {
  // A clause without a full stop: read() sets it into a sentence that adds one.
  return notRegular ? QStringLiteral("%1 is not a regular file").arg(file.fileName())
                    : QStringLiteral("%1 cannot be opened").arg(file.fileName());
}

}  // namespace

// --- parameters -----------------------------------------------------------

void ParameterTable::log(const QString &text) const {
  if (owner_) owner_->logMessage(text);
}

// On every false return the table is empty and error_ holds a full sentence; on success record i
// has index i.
bool ParameterTable::read(const QString &baseName, const QString &batch) {
  log(QStringLiteral("Reading model parameters (_.param, _.data)\n"));
  parameters_.clear();
  globalParameters_.clear();
  error_.clear();

  bool notRegular = false;
  QFile paramFile(sideFileName(baseName, "param", batch));
  if (!openSideFile(paramFile, notRegular)) {
    log(QStringLiteral("Failed to open parameter file (.param)\n"));
    error_ = QStringLiteral("The parameter file %1.\n").arg(openFailure(paramFile, notRegular));
    return false;
  }
  QFile dataFile(sideFileName(baseName, "data", batch));
  if (!openSideFile(dataFile, notRegular)) {
    log(QStringLiteral("Failed to open parameter data file (.data)\n"));
    error_ = QStringLiteral("The parameter data file %1.\n").arg(openFailure(dataFile, notRegular));
    return false;
  }

  Lines paramLines(paramFile), dataLines(dataFile);
  paramFile.close();
  dataFile.close();
  QByteArrayView paramLine, dataLine;
  bool haveParam = paramLines.next(paramLine);
  bool haveData = dataLines.next(dataLine);
  // No parameter lines: the read succeeds with an empty table, whatever the data file holds.
  if (!haveParam) return true;
  for (int i = 0;; ++i) {
    if (haveParam != haveData) {
      log(QStringLiteral("Failed to read parameter data files (.param & .data)\n"));
      log(QStringLiteral("Data and param file possibly do not match\n"));
      // The longer file's remaining lines give both counts.
      Lines &longer = haveParam ? paramLines : dataLines;
      QByteArrayView &line = haveParam ? paramLine : dataLine;
      // The longer file's current line is already read but not counted, hence do-while. With 3
      // parameter lines and 5 values the loop stops at i = 3, rest becomes 2, and the message says
      // 5 values where 3 are expected.
      int rest = 0;
      do ++rest;
      while (longer.next(line));
      const int values = haveData ? i + rest : i;
      const int expected = haveParam ? i + rest : i;
      error_ = QStringLiteral(
                   "The parameter data file %1 has %2 values; the model expects %3, one per line "
                   "of its parameter file %4.\n")
                   .arg(sideFileName(baseName, "data", batch))
                   .arg(values)
                   .arg(expected)
                   .arg(sideFileName(baseName, "param", batch));
      // The lines that did match have made records by now; a partial table must not remain.
      parameters_.clear();
      return false;
    }
    if (!haveParam) return true;

    ParameterRecord record;
    record.index = i;
    // Keys count only after the first character of the line.
    const qsizetype key = paramLine.indexOf("Data_Path=", 1);
    if (key >= 0) {
      // 10 is the length of "Data_Path=". The name takes the rest of the line, blanks included, up
      // to a CR inside it; the CR of the line end is already gone.
      QByteArrayView name = paramLine.sliced(key + 10);
      const qsizetype cr = name.indexOf('\r');
      if (cr >= 0) name.truncate(cr);
      record.name = QString::fromLocal8Bit(name);
    }
    record.readOnly = paramLine.indexOf("Recompile_Flag=1", 1) >= 0;
    if (record.readOnly) log(QStringLiteral("Read only parameter: %1\n").arg(record.name));
    // The value is the text before the first blank, kept as text: "3.5 note" gives "3.5", and a
    // line that starts with a blank gives an empty value.
    const qsizetype blank = dataLine.indexOf(' ');
    record.value = QString::fromLocal8Bit(blank >= 0 ? dataLine.first(blank) : dataLine);
    parameters_.append(std::move(record));

    haveParam = paramLines.next(paramLine);
    haveData = dataLines.next(dataLine);
  }
}

// *readOnly is written only when the name is found; after -1 it still holds what the caller put
// there.
int ParameterTable::indexOf(const QString &name, bool *readOnly) const {
  for (const ParameterRecord &p : parameters_) {
    if (p.name == name) {
      if (readOnly) *readOnly = p.readOnly;
      return p.index;
    }
  }
  log(QStringLiteral("Failed to find parameter index of: %1\n").arg(name));
  return -1;
}

std::vector<int> ParameterTable::globalParameterIndexes(const QString &name) const {
  for (const GlobalParameterRecord &g : globalParameters_)
    if (g.name == name) return g.parameterIndexes;
  log(QStringLiteral("Failed to find global parameter name: %1\n").arg(name));
  return {};
}

void ParameterTable::parameterNames(QStringList &out) const {
  for (const ParameterRecord &p : parameters_) out.append(p.name);
}

void ParameterTable::globalParameterNames(QStringList &out) const {
  for (const GlobalParameterRecord &g : globalParameters_) out.append(g.name);
}

// --- variables ------------------------------------------------------------

void VariableTable::log(const QString &text) const {
  if (owner_) owner_->logMessage(text);
}

bool VariableTable::read(const QString &baseName, const QString &batch) {
  log(QStringLiteral("Reading model variables (_.vl)\n"));
  variables_.clear();
  checksum_ = 0;
  error_.clear();
  fileName_ = sideFileName(baseName, "vl", batch);

  QList<VLVariable> list;
  const bool ok = muldrey::readVariableList(fileName_, list, &checksum_, &error_);
  // This only decides on the extra log line; the result and the error text come from the reader.
  if (!ok && !QFileInfo(fileName_).isReadable())
    log(QStringLiteral("Failed to open variable file\n"));
  for (const VLVariable &v : list) {
    VariableRecord record;
    record.index = static_cast<int>(variables_.size());
    record.hidden = v.isHidden();
    record.saved = v.isSaved();
    // A hidden variable keeps its place with an empty name, so that the indexes after it still
    // match the columns of a results row.
    if (!record.hidden) record.name = v.getDataPath();
    variables_.append(std::move(record));
  }
  return ok;
}

// Unlike read(), this keeps the names of hidden variables and takes no checksum, so checksum() is
// 0 afterwards.
bool VariableTable::readVariableList(const QString &modelName, const QString &batch) {
  log(QStringLiteral("Reading model variables (_.vl)\n"));
  variables_.clear();
  checksum_ = 0;
  error_.clear();
  const QString reference = QStringLiteral("ref");
  QString dataSet = batch.isEmpty() ? reference : batch;
  QList<VLVariable> list;
  if (!VLUtils::GetVariablesFromVL(modelName, dataSet, list, &error_)) {
    // Once more with the reference dataset, also after it failed.
    dataSet = reference;
    if (!VLUtils::GetVariablesFromVL(modelName, dataSet, list, &error_)) {
      log(QStringLiteral("Could not retrieve variable list from VL.\n"));
      return false;
    }
  }
  // A failed first try may have left its text here although the second one succeeded.
  error_.clear();
  // dataSet is by now the one that was read, so the name is that of "ref" after a fallback.
  fileName_ = QString::fromLocal8Bit(DataSetNameUtils::getFilePathFromDataSetName(
      modelName.toLocal8Bit().toStdString(), "vl", dataSet.toLocal8Bit().toStdString(),
      std::string(), "_", true));
  for (const VLVariable &v : list) {
    VariableRecord record;
    record.index = static_cast<int>(variables_.size());
    record.name = v.getDataPath();
    for (const VLVariable &tie : v.getTieVariables())
      if (!tie.getDataPath().isEmpty()) record.ties.append(tie.getDataPath());
    record.hidden = v.isHidden();
    record.saved = v.isSaved();
    variables_.append(std::move(record));
  }
  return true;
}

// Appends in table order without emptying out first. The results file writer takes this order for
// its header and for the columns of its records.
void VariableTable::savedVariableIndexes(std::vector<std::int32_t> &out) const {
  for (const VariableRecord &v : variables_)
    if (v.saved) out.push_back(v.index);
}

int VariableTable::indexOf(const QString &name) const {
  for (const VariableRecord &v : variables_)
    if (v.name == name || v.ties.contains(name)) return v.index;
  log(QStringLiteral("Failed to find variable index of: %1\n").arg(name));
  return -1;
}

// Names not found leave no gap, so out can be shorter than names and its positions need not
// correspond; a name given twice gives its index twice.
void VariableTable::indexesOf(const QStringList &names, std::vector<std::int32_t> &out) const {
  for (const QString &name : names) {
    const int index = indexOf(name);
    if (index >= 0) out.push_back(index);
  }
}

void VariableTable::names(QStringList &out) const {
  for (const VariableRecord &v : variables_) out.append(v.name);
}

void VariableTable::namesOfIndexes(const std::vector<std::int32_t> &indexes,
                                   QStringList &out) const {
  for (const std::int32_t index : indexes)
    if (index >= 0 && index < variables_.size()) out.append(variables_[index].name);
}

void VariableTable::setSavedVariables(const QStringList &names) {
  for (VariableRecord &v : variables_) v.saved = false;
  for (const QString &name : names) {
    const int index = indexOf(name);
    // Uses the record's index as a position, so a table handed to setVariables() must number its
    // records from 0 in order too.
    if (index >= 0) variables_[index].saved = true;
  }
}

void VariableTable::savedVariableNames(QStringList &out) const {
  for (const VariableRecord &v : variables_)
    if (v.saved) out.append(v.name);
}

// --- save flags -----------------------------------------------------------

bool readSaveFlags(const QString &fileName, SaveFlags &flags) {
  std::unique_ptr<FILE, int (*)(FILE *)> file(
      posixio::fopenRegular(QFile::encodeName(fileName).constData(), "r"), &std::fclose);
  if (!file) return false;
  // Reset only once the file is open: after a false return the caller's flags are unchanged.
  flags = SaveFlags();
  char line[2048];
  int index = 0;
  while (std::fgets(line, sizeof line, file.get())) {
    char *end = nullptr;
    const long value = std::strtol(line, &end, 10);
    // "1 x" and "-1" mark the line as saved; "0", "abc" and an empty line do not.
    if (end != line && value != 0) flags.saved.push_back(index);
    bool blank = true;
    for (const char *c = line; *c; ++c)
      if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') blank = false;
    // Counts pieces, so a line of 3000 bytes takes two indexes and shifts those after it.
    ++index;
    // Blank lines count only when another line follows: "1", "", "0", "" give lineCount 3 and
    // saved {0}.
    if (!blank) flags.lineCount = index;
  }
  return true;
}
