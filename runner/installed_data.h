// The data files of an installed runtime: a runner installed as
// <prefix>/bin/OXTALRunner finds them in <prefix>/share/tavrik.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace installeddata {

// The data folder of the installation that holds the runner program in
// `programDirectory`; empty when there is none (a runner of a build tree).
QString dataFolderOf(const QString &programDirectory);

// Makes that folder the value of TVK, which model libraries expand in file
// names ("$TVK/libpn/data/..."), when TVK is not set; the program's folder
// is asked for only then. A TVK that is set, even empty, is kept. Call
// before any thread starts.
void useAsDefaultTvk(const std::function<QString()> &programDirectory);

// A relative TVK names a folder relative to `startDirectory`, the directory
// the runner was started in (the run later changes into the model's folder):
// it is made absolute there ("." becomes the directory itself). An absolute
// or empty TVK, or an unset one, is kept. Names are taken as their bytes.
// Call before any thread starts.
void resolveTvkAgainst(const QByteArray &startDirectory);

}  // namespace installeddata
