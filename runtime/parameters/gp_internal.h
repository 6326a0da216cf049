// Internals of the global-parameter file library shared by its sources.
#ifndef TVK_PARAMETERS_GP_INTERNAL_H
#define TVK_PARAMETERS_GP_INTERNAL_H

#include "runtime/parameters/gp_library.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using OptString = std::optional<std::string>;

struct TVKGP_GP {
  int type = TVKGP_TYPE_NONE;
  OptString name;
  OptString title;
  OptString value;
  OptString unit;
  OptString minimum;
  OptString maximum;
  OptString defaultValue;
  OptString circuitScopeId;
  OptString dataPath;
  int evalOrder = -1;
  std::vector<std::string> enumStrings;
};

struct TVKGP_GPList {
  std::vector<TVKGP_GP *> items;  // not owned
};

namespace tvkgp {

struct FileCloser {
  void operator()(FILE *f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Character sets (bytewise, see TVKGP_String_Convert*).
std::string Utf8ToLatin1(std::string_view in);
std::string Latin1ToUtf8(std::string_view in);
void ObjectToLatin1(TVKGP_GP &gp);
void ObjectToUtf8(TVKGP_GP &gp);

// Heap copy for the C interface (malloc); null for an absent string.
char *DupOpt(const OptString &s);
char *Dup(std::string_view s);

// Frees every object of an array and clears it.
void DestroyAll(std::vector<TVKGP_GP *> &objects);

// Set file names: "<dir>/<base>_<suffix><ext>".
std::string SetFileName(const char *base, const char *dir, const char *suffix, const char *ext);
bool FileExists(const std::string &path);
// Opens a set file for reading: only a regular file (a named pipe would make
// the open wait for ever); anything else is refused with a message on
// standard error. Null when the file is not opened.
FILE *OpenForReading(const std::string &path);
// Opens a set file for writing ("w": created or emptied): only a regular
// file (a named pipe would make the open wait for a reader for ever); one
// that is not regular is refused with a message on standard error and left
// as it is. Null when the file is not opened.
FILE *OpenForWriting(const std::string &path);

// XML file (".tvkgp").
int WriteXml(FILE *file, const std::vector<TVKGP_GP *> &objects);
int ReadXml(FILE *file, std::vector<TVKGP_GP *> &model, std::vector<TVKGP_GP *> &local);
int ReadXmlNames(FILE *file, std::vector<std::string> &model, std::vector<std::string> &local);
int ReadXmlFile(const std::string &path, std::vector<TVKGP_GP *> &model,
                std::vector<TVKGP_GP *> &local);
int ReadXmlNamesFile(const std::string &path, std::vector<std::string> &model,
                     std::vector<std::string> &local);

// The files of a set as TVKGP_IO_ReadGPs reads them: the XML file when it
// exists (its model parameters, then its SC-local ones), else the legacy
// ".gp" and ".gp2" files that exist; each with the objects read from it, in
// file order. The result is that of TVKGP_IO_ReadGPs; the objects belong to
// the caller whatever it is.
struct SetFile {
  std::string path;
  bool xml = false;
  std::vector<TVKGP_GP *> objects;
};
int ReadSetFiles(const char *base, const char *dir, const char *ext, std::vector<SetFile> &files);

// Legacy text files (".gp", ".gp2").
int ReadLegacy(const std::string &path, std::vector<TVKGP_GP *> &out);
int ReadLegacyNames(const std::string &path, std::vector<std::string> &out);
int WriteLegacy(const std::string &path, const std::vector<TVKGP_GP *> &objects);

}  // namespace tvkgp

#endif
