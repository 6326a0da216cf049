#include "runner/installed_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace installeddata {

QString dataFolderOf(const QString &programDirectory) {
  if (programDirectory.isEmpty()) return {};
  const QFileInfo folder(QDir(programDirectory).filePath(QStringLiteral("../share/tavrik")));
  return folder.isDir() ? folder.canonicalFilePath() : QString();
}

void useAsDefaultTvk(const std::function<QString()> &programDirectory) {
  if (qEnvironmentVariableIsSet("TVK")) return;
  const QString folder = dataFolderOf(programDirectory());
  if (!folder.isEmpty()) qputenv("TVK", QFile::encodeName(folder));
}

}  // namespace installeddata
