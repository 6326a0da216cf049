/*
 * Finds the data folder of an installed runner and settles the TVK environment variable: a default
 * is put in first, then a relative value is made absolute.
 */
#include "runner/installed_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace installeddata {

QString dataFolderOf(const QString &programDirectory) {
  if (programDirectory.isEmpty()) return {};
  const QFileInfo folder(QDir(programDirectory).filePath(QStringLiteral("../share/tavrik")));
  // canonicalFilePath() takes out the ".." and any symbolic links, giving an absolute path.
  return folder.isDir() ? folder.canonicalFilePath() : QString();
}

void useAsDefaultTvk(const std::function<QString()> &programDirectory) {
  if (qEnvironmentVariableIsSet("TVK")) return;
  const QString folder = dataFolderOf(programDirectory());
  if (!folder.isEmpty()) qputenv("TVK", QFile::encodeName(folder));
}

void resolveTvkAgainst(const QByteArray &startDirectory) {
  const QByteArray tvk = qgetenv("TVK");
  if (tvk.isEmpty() || tvk.startsWith('/') || startDirectory.isEmpty()) return;
  // From /home/a, "./models" gives /home/a/models, and "./" gives /home/a.
  QByteArray relative = tvk;
  while (relative.startsWith("./")) relative.remove(0, 2);
  if (relative == ".") relative.clear();
  QByteArray absolute = startDirectory;
  if (!relative.isEmpty()) {
    if (!absolute.endsWith('/')) absolute += '/';
    absolute += relative;
  }
  qputenv("TVK", absolute);
}

}  // namespace installeddata
