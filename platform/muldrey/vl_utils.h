// The variable list of a model (the XML file <model>_.vl of a dataset): one
// VLVariable per model variable, in the order of the model's variable array,
// each with the variables tied to it.
#pragma once

#include <QList>
#include <QString>

class VLVariable {
 public:
  VLVariable() = default;
  VLVariable(QString dataPath, bool hidden, bool saved)
      : dataPath_(std::move(dataPath)), hidden_(hidden), saved_(saved) {}

  const QString &getDataPath() const { return dataPath_; }
  const QList<VLVariable> &getTieVariables() const { return ties_; }
  bool isHidden() const { return hidden_; }
  // Saved in the results file: its own SAVE_VALUE "1", or, for a hidden
  // variable, a visible tied variable that is saved.
  bool isSaved() const { return saved_; }

  void addTieVariable(VLVariable tie);

 private:
  QString dataPath_;
  QList<VLVariable> ties_;
  bool hidden_ = false;
  bool saved_ = false;
};

namespace muldrey {

// Reads the variable list at path. Only the first VL element counts (its
// checksum attribute, a decimal integer, else 0, goes to *checksum when
// given); every VAR element after its start tag, at any depth, is one
// variable; the TIE_VAR children of a VAR are its tied variables. HIDDEN and
// SAVE_VALUE count when exactly "1". False with the reason in *error (when
// given) when the file cannot be opened or is not well-formed; the variables
// read before an XML error stay in `variables`, which is emptied first.
bool readVariableList(const QString &path, QList<VLVariable> &variables, int *checksum = nullptr,
                      QString *error = nullptr);

}  // namespace muldrey

class VLUtils {
 public:
  // The variable list of dataset `dataSetName` ("ref" is the reference
  // dataset, <model>_.vl; another dataset D is <model>_.vl.D, which must
  // exist) of the model `modelName` in the current directory. True when it
  // was read; otherwise `variables` holds what was read before the error
  // and *error (when given) says why.
  static bool GetVariablesFromVL(const QString &modelName, const QString &dataSetName,
                                 QList<VLVariable> &variables, QString *error = nullptr);
};
