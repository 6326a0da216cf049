// The model's parameters (from .param read in step with .data) and variables
// (from the XML variable list .vl), and the save flags of the .ssf file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class OXTALDaemonCommonModel;

struct ParameterRecord {
  QString name;
  int index = 0;
  QString value;
  bool readOnly = false;
};

struct GlobalParameterRecord {
  QString name;
  std::vector<int> parameterIndexes;
};

class ParameterTable {
 public:
  explicit ParameterTable(OXTALDaemonCommonModel *owner = nullptr) : owner_(owner) {}

  // False when either file cannot be opened (errorText() then names it) or
  // the two files differ in length.
  bool read(const QString &baseName, const QString &batch);
  QString errorText() const { return error_; }
  void clearParameters() { parameters_.clear(); }
  const QList<ParameterRecord> &parameters() const { return parameters_; }
  int count() const { return static_cast<int>(parameters_.size()); }

  // The first parameter whose name equals name exactly; -1 (logged) when
  // none does.
  int indexOf(const QString &name, bool *readOnly = nullptr) const;
  // The model parameter indexes bound to the global parameter of exactly
  // that name; empty (logged) when there is none.
  std::vector<int> globalParameterIndexes(const QString &name) const;
  // Append every name, in table order.
  void parameterNames(QStringList &out) const;
  void globalParameterNames(QStringList &out) const;

 private:
  void log(const QString &text) const;

  QList<ParameterRecord> parameters_;
  QList<GlobalParameterRecord> globalParameters_;
  OXTALDaemonCommonModel *owner_;
  QString error_;
};

struct VariableRecord {
  QString name;
  QStringList ties;  // the names of the variables tied to it (64-bit build)
  int index = 0;
  bool hidden = false;
  bool saved = false;
};

class VariableTable {
 public:
  explicit VariableTable(OXTALDaemonCommonModel *owner = nullptr) : owner_(owner) {}

  // Reads the variable list. False when the file cannot be opened or is not
  // well-formed XML (errorText() then says where); the records read before
  // an XML error are kept. Names of hidden variables are not read.
  bool read(const QString &baseName, const QString &batch);
  // The 64-bit build's reader: the list of dataset `batch` (dataset "ref",
  // the plain file, when the batch is empty), else that of "ref"; every
  // variable keeps its name and the names of its tied variables. False
  // with the table empty when neither can be read.
  bool readVariableList(const QString &modelName, const QString &batch);
  QString errorText() const { return error_; }
  QString fileName() const { return fileName_; }

  int count() const { return static_cast<int>(variables_.size()); }
  int checksum() const { return checksum_; }
  const QList<VariableRecord> &variables() const { return variables_; }
  void savedVariableIndexes(std::vector<std::int32_t> &out) const;
  // The first variable whose name is `name` or that has it among its
  // tied names; -1 (logged) when none has.
  int indexOf(const QString &name) const;
  void indexesOf(const QStringList &names, std::vector<std::int32_t> &out) const;
  void names(QStringList &out) const;
  // Appends the names of the variables at the indexes; indexes outside
  // the table are skipped.
  void namesOfIndexes(const std::vector<std::int32_t> &indexes, QStringList &out) const;
  // Clears every saved mark, then marks the variables named (names not
  // found are skipped, each logged).
  void setSavedVariables(const QStringList &names);
  void savedVariableNames(QStringList &out) const;
  // Replaces the table (for a host that builds it by other means).
  void setVariables(QList<VariableRecord> variables) { variables_ = std::move(variables); }

 private:
  void log(const QString &text) const;

  QList<VariableRecord> variables_;
  OXTALDaemonCommonModel *owner_;
  int checksum_ = 0;
  QString error_;
  QString fileName_;
};

// The save flags of a model's .ssf file as the model library reads them:
// one line per variable (lines read in pieces of at most 2047 bytes, as the
// model's reader does), saved when the line starts with a non-zero integer.
struct SaveFlags {
  int lineCount = 0;                // lines up to the last one that is not blank
  std::vector<std::int32_t> saved;  // indexes of the saved lines, ascending
};
// False when the file cannot be opened.
bool readSaveFlags(const QString &fileName, SaveFlags &flags);

// The side file <base>_.<kind>.<batch> when the batch text is not empty and
// that file exists, else <base>_.<kind>.
QString sideFileName(const QString &baseName, const char *kind, const QString &batch);
