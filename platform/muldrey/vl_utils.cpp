/*
 * Turns the XML variable list of a dataset into VLVariable objects in document order.
 * GetVariablesFromVL resolves the model and dataset names to a path and hands it to
 * readVariableList, which walks the XML tokens once and keeps a stack of open elements to find the
 * parent of each TIE_VAR. Adding a tied variable can also mark its owner as saved.
 */
#include "platform/muldrey/vl_utils.h"

#include "platform/pranvik/dataset_names.h"
#include "platform/posix/regular_file.h"

#include <QFile>
#include <QXmlStreamReader>

#include <unistd.h>
#include <vector>

// saved_ can only turn from false to true here, so one visible saved tie is enough and the order
// of the ties does not matter.
void VLVariable::addTieVariable(VLVariable tie) {
  // A hidden variable that is not saved itself is saved through a visible
  // tied variable that is.
  if (hidden_ && !saved_ && !tie.hidden_ && tie.saved_) saved_ = true;
  ties_.append(std::move(tie));
}

namespace muldrey {

bool readVariableList(const QString &path, QList<VLVariable> &variables, int *checksum,
                      QString *error) {
  variables.clear();
  if (checksum) *checksum = 0;
  // Only a regular file is read: a named pipe in its place would make the
  // open wait for a writer for ever.
  QFile file(path);
  bool notRegular = false;
  const int fd = posixio::openRegularReadOnly(QFile::encodeName(path).constData(), &notRegular);
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    // The file object takes over the descriptor only when its open succeeds, so after a failure it
    // is closed here.
    if (fd >= 0) ::close(fd);
    if (error)
      *error = notRegular ? QStringLiteral("The variable list %1 is not a regular file\n").arg(path)
                          : QStringLiteral("Cannot open the variable list %1\n").arg(path);
    return false;
  }
  const QLatin1String one("1");
  QXmlStreamReader xml(&file);
  bool inList = false;
  // One entry per open element: the position of the variable when the
  // element is a VAR, else -1.
  std::vector<qsizetype> open;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    const bool hidden = attributes.value(QLatin1String("HIDDEN")) == one;
    const bool saved = attributes.value(QLatin1String("SAVE_VALUE")) == one;
    const QString dataPath = attributes.value(QLatin1String("Data_Path")).toString();
    qsizetype variable = -1;
    if (!inList) {
      if (xml.name() == QLatin1String("VL")) {
        // Never reset, so a later VL element is treated like an unknown one and cannot replace the
        // checksum.
        inList = true;
        bool ok = false;
        const int value = attributes.value(QLatin1String("checksum")).toInt(&ok, 10);
        if (checksum) *checksum = ok ? value : 0;
      }
    } else if (xml.name() == QLatin1String("VAR")) {
      variable = variables.size();
      variables.append(VLVariable(dataPath, hidden, saved));
    } else if (xml.name() == QLatin1String("TIE_VAR") && !open.empty() && open.back() >= 0) {
      variables[open.back()].addTieVariable(VLVariable(dataPath, hidden, saved));
    }
    // Pushed after the tests above, which need open.back() to be the parent. For a TIE_VAR inside
    // the first VAR of a VL root, open is {-1, 0}, so it joins variable 0; its own entry is -1, so
    // a TIE_VAR nested in it is ignored.
    open.push_back(variable);
  }
  // A parse error also ends the loop, so only this test tells it from the normal end.
  if (xml.hasError()) {
    if (error)
      *error = QStringLiteral("The variable list %1 is not well-formed (line %2, column %3: %4)\n")
                   .arg(path)
                   .arg(xml.lineNumber())
                   .arg(xml.columnNumber())
                   .arg(xml.errorString());
    return false;
  }
  return true;
}

}  // namespace muldrey

bool VLUtils::GetVariablesFromVL(const QString &modelName, const QString &dataSetName,
                                 QList<VLVariable> &variables, QString *error) {
  const std::string path = DataSetNameUtils::getFilePathFromDataSetName(
      modelName.toLocal8Bit().toStdString(), "vl", dataSetName.toLocal8Bit().toStdString(),
      std::string(), "_", true);
  if (path.empty()) {
    // readVariableList is not reached on this path, so the list is emptied here.
    variables.clear();
    if (error)
      *error = QStringLiteral("No variable list for dataset %1 of model %2\n")
                   .arg(dataSetName, modelName);
    return false;
  }
  return muldrey::readVariableList(QString::fromLocal8Bit(path), variables, nullptr, error);
}
