// Reading and writing whole global-parameter sets: the XML file when the set
// has one, else the legacy text files.
#include "runtime/parameters/gp_internal.h"
#include "platform/posix/regular_file.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <unistd.h>

namespace tvkgp {

// A null part counts as empty, but the "/" and "_" are still written. Directory "d", base "b",
// suffix ".gp" and extension ".1" give "d/b_.gp.1"; the extension brings its own dot.
std::string SetFileName(const char *base, const char *dir, const char *suffix, const char *ext) {
  std::string path = dir ? dir : "";
  path += "/";
  path += base ? base : "";
  path += "_";
  path += suffix;
  path += ext ? ext : "";
  return path;
}

// Tests for read permission, not mere existence: a file that cannot be read counts as absent, and
// the callers that choose between XML and legacy files then move on to the legacy ones.
bool FileExists(const std::string &path) { return ::access(path.c_str(), R_OK) == 0; }

FILE *OpenForReading(const std::string &path) {
  bool notRegular = false;
  FILE *f = posixio::fopenRegular(path.c_str(), "r", &notRegular);
  if (notRegular)
    std::fprintf(stderr, "\nFile '%s' is not a regular file: it is not read.\n", path.c_str());
  return f;
}

FILE *OpenForWriting(const std::string &path) {
  bool notRegular = false;
  FILE *f = posixio::fopenRegularForWriting(path.c_str(), &notRegular);
  if (notRegular)
    std::fprintf(stderr, "\nFile '%s' is not a regular file: it is not written.\n", path.c_str());
  return f;
}

}  // namespace tvkgp

using namespace tvkgp;

namespace {

constexpr const char *kXmlSuffix = ".tvkgp";
constexpr const char *kModelSuffix = ".gp";
constexpr const char *kLocalSuffix = ".gp2";

// Every entry point answers -1 instead of letting an allocation failure out.
template <typename F>
int Guarded(F f) {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    return -1;
  }
}

void Replace(TVKGP_GPList *list, const std::vector<TVKGP_GP *> &a,
             const std::vector<TVKGP_GP *> &b = {}) {
  // Clearing drops the pointers without destroying the objects, since the list does not own them.
  list->items.clear();
  list->items.insert(list->items.end(), a.begin(), a.end());
  list->items.insert(list->items.end(), b.begin(), b.end());
}

// The objects of an XML file, model parameters and/or SC-local ones, in
// place of the list's contents; the others are destroyed.
int ReadXmlInto(const std::string &xml, TVKGP_GPList *list, bool wantModel, bool wantLocal) {
  std::vector<TVKGP_GP *> model, local;
  // A failed read returns before Replace, so the list keeps its earlier contents.
  if (ReadXmlFile(xml, model, local) != 0) return -1;
  // The reader always delivers both kinds. DestroyAll also clears the vector, so the unwanted kind
  // adds nothing when Replace joins the two.
  if (!wantModel) DestroyAll(model);
  if (!wantLocal) DestroyAll(local);
  Replace(list, model, local);
  return 0;
}

// Appends objects to the list; they stay owned by whoever reads the list.
int AppendLegacy(const std::string &path, TVKGP_GPList *list) {
  std::vector<TVKGP_GP *> read;
  // ReadLegacy answers -1 only when the file cannot be opened or its header line is missing,
  // before any entry is read, so a failed read appends nothing.
  const int rc = ReadLegacy(path, read);
  list->items.insert(list->items.end(), read.begin(), read.end());
  return rc;
}

// Appends malloc'ed copies to the caller's array, which must be null or come from malloc, with
// *count giving the entries in use. With 2 names present and 3 new ones, the array is resized to 5
// and slots 2 to 4 are filled.
int HandOutNames(const std::vector<std::string> &names, char ***out, int *count) {
  const int old = *count;
  const size_t total = static_cast<size_t>(old) + names.size();
  // At least one slot is requested, because realloc to size zero may return null and would look
  // like a failure.
  auto **array = static_cast<char **>(std::realloc(*out, (total ? total : 1) * sizeof(char *)));
  if (!array) return -1;
  *out = array;
  for (size_t i = 0; i < names.size(); ++i) {
    array[static_cast<size_t>(old) + i] = Dup(std::string_view(names[i]));
    // On a failed copy the count covers just the names already stored, so the caller can still
    // free each of them.
    if (!array[static_cast<size_t>(old) + i]) {
      *count = old + static_cast<int>(i);
      return -1;
    }
  }
  *count = static_cast<int>(total);
  return 0;
}

// Shared by the three name readers. An XML file, when present, decides the result alone; otherwise
// the legacy files are read, model names before SC-local ones.
int ReadNames(const char *base, const char *dir, const char *ext, char ***names, int *count,
              bool wantModel, bool wantLocal) {
  if (!names || !count) return -1;
  return Guarded([&] {
    const std::string xml = SetFileName(base, dir, kXmlSuffix, ext);
    std::vector<std::string> model, local;
    if (FileExists(xml)) {
      if (ReadXmlNamesFile(xml, model, local) != 0) return -1;
      std::vector<std::string> all;
      if (wantModel) all = model;
      if (wantLocal) all.insert(all.end(), local.begin(), local.end());
      return HandOutNames(all, names, count);
    }
    int rc = -1;
    if (wantModel) {
      rc = ReadLegacyNames(SetFileName(base, dir, kModelSuffix, ext), model);
      // Names are handed out before rc is looked at; after a failed read there are none, and the
      // call merely leaves the array allocated.
      if (HandOutNames(model, names, count) != 0) return -1;
      if (!wantLocal) return rc;
    }
    const std::string gp2 = SetFileName(base, dir, kLocalSuffix, ext);
    // When both kinds are wanted, a set without a ".gp2" file is complete, so the result of the
    // ".gp" read stands. When only SC-local names are wanted, a missing file makes the read below
    // fail.
    if (wantModel && !FileExists(gp2)) return rc;
    rc = ReadLegacyNames(gp2, local);
    if (HandOutNames(local, names, count) != 0) return -1;
    return rc;
  });
}

int WriteXmlSet(const char *base, const char *dir, const char *ext,
                const std::vector<TVKGP_GP *> &objects) {
  FILE *f = OpenForWriting(SetFileName(base, dir, kXmlSuffix, ext));
  if (!f) return -1;
  const int rc = WriteXml(f, objects);
  // Buffered output may reach the disk only at the close, so a failing fclose turns a successful
  // write into -1. The file is closed whatever WriteXml answered.
  return std::fclose(f) == 0 ? rc : -1;
}

int WriteLegacySet(const char *base, const char *dir, const char *ext,
                   const std::vector<TVKGP_GP *> &objects) {
  std::vector<TVKGP_GP *> model, local;
  // Only an answer of exactly 1 sends an object to the SC-local file; any other answer puts it
  // with the model parameters.
  for (TVKGP_GP *gp : objects) (TVKGP_GP_IsLocalToSC(gp) == 1 ? local : model).push_back(gp);
  // The ".gp2" file is not touched when writing ".gp" fails. Otherwise both files are written, an
  // empty group giving a file with just the section headers.
  const int rc = WriteLegacy(SetFileName(base, dir, kModelSuffix, ext), model);
  if (rc != 0) return rc;
  return WriteLegacy(SetFileName(base, dir, kLocalSuffix, ext), local);
}

}  // namespace

namespace tvkgp {

int ReadSetFiles(const char *base, const char *dir, const char *ext, std::vector<SetFile> &files) {
  return Guarded([&] {
    const std::string xml = SetFileName(base, dir, kXmlSuffix, ext);
    if (FileExists(xml)) {
      std::vector<TVKGP_GP *> model, local;
      if (ReadXmlFile(xml, model, local) != 0) return -1;
      model.insert(model.end(), local.begin(), local.end());
      files.push_back({xml, true, std::move(model)});
      return 0;
    }
    // Stays -1 when neither legacy file exists; a missing file is skipped without changing the
    // result of the other.
    int rc = -1;
    for (const char *suffix : {kModelSuffix, kLocalSuffix}) {
      const std::string path = SetFileName(base, dir, suffix, ext);
      if (!FileExists(path)) continue;
      SetFile file{path, false, {}};
      rc = ReadLegacy(path, file.objects);
      // The file is recorded even when its read failed, then with no objects, so the caller still
      // learns its path.
      files.push_back(std::move(file));
    }
    return rc;
  });
}

}  // namespace tvkgp

extern "C" {

int TVKGP_IO_ReadGPs(const char *base, const char *dir, const char *ext, TVKGP_GPList *list) {
  if (!list) return -1;
  std::vector<SetFile> files;
  // Needs no guard here, as ReadSetFiles has its own. After a failed XML read `files` is empty, so
  // the list below is neither cleared nor extended.
  const int rc = ReadSetFiles(base, dir, ext, files);
  return Guarded([&] {
    // The XML reader replaces the list's contents; the legacy ones append.
    if (!files.empty() && files.front().xml) list->items.clear();
    for (const SetFile &f : files)
      list->items.insert(list->items.end(), f.objects.begin(), f.objects.end());
    return rc;
  });
}

int TVKGP_IO_ReadModelGPs(const char *base, const char *dir, const char *ext, TVKGP_GPList *list) {
  if (!list) return -1;
  return Guarded([&] {
    const std::string xml = SetFileName(base, dir, kXmlSuffix, ext);
    if (FileExists(xml)) return ReadXmlInto(xml, list, true, false);
    const std::string gp = SetFileName(base, dir, kModelSuffix, ext);
    if (FileExists(gp)) return AppendLegacy(gp, list);
    // Older sets were named without the "_" after the base.
    std::string plain = dir ? dir : "";
    plain += "/";
    plain += base ? base : "";
    plain += kModelSuffix;
    plain += ext ? ext : "";
    // With base "b" and extension ".1" the name tried is "b.gp.1" instead of "b_.gp.1". It is the
    // last candidate, so no existence test is needed: a missing file makes the read answer -1.
    return AppendLegacy(plain, list);
  });
}

int TVKGP_IO_ReadSCGPs(const char *base, const char *dir, const char *ext, TVKGP_GPList *list) {
  if (!list) return -1;
  return Guarded([&] {
    const std::string xml = SetFileName(base, dir, kXmlSuffix, ext);
    // The XML file holds both kinds; the model parameters read along with the SC-local ones are
    // destroyed.
    if (FileExists(xml)) return ReadXmlInto(xml, list, false, true);
    return AppendLegacy(SetFileName(base, dir, kLocalSuffix, ext), list);
  });
}

int TVKGP_IO_ReadGPNames(const char *base, const char *dir, const char *ext, char ***names,
                         int *count) {
  return ReadNames(base, dir, ext, names, count, true, true);
}

int TVKGP_IO_ReadModelGPNames(const char *base, const char *dir, const char *ext, char ***names,
                              int *count) {
  return ReadNames(base, dir, ext, names, count, true, false);
}

int TVKGP_IO_ReadSCGPNames(const char *base, const char *dir, const char *ext, char ***names,
                           int *count) {
  return ReadNames(base, dir, ext, names, count, false, true);
}

int TVKGP_IO_ReadGPsFromFile(const char *path, TVKGP_GPList *list) {
  if (!path || !list) return -1;
  return Guarded([&] {
    if (!FileExists(path)) return -1;
    // The format is found by trying, not from the file name. A legacy file must have "integer
    // parameters" in its first line; without it nothing is appended and the path is read as XML.
    if (AppendLegacy(path, list) == 0) return 0;
    return ReadXmlInto(path, list, true, true);
  });
}

int TVKGP_IO_WriteGPs(const char *base, const char *dir, const char *ext, TVKGP_GPList *list) {
  if (!list) return -1;
  return Guarded([&] {
    const std::string xmlNoExt = SetFileName(base, dir, kXmlSuffix, nullptr);
    // The format follows the set's existing files, not the one about to be written: with
    // "b_.tvkgp.1" present, extension ".3" writes "b_.tvkgp.3" even if that file is new. With
    // neither XML file there, the legacy pair is written.
    if (FileExists(xmlNoExt) || FileExists(xmlNoExt + ".1"))
      return WriteXmlSet(base, dir, ext, list->items);
    return WriteLegacySet(base, dir, ext, list->items);
  });
}

int TVKGP_IO_WriteGPsToXML(const char *base, const char *dir, const char *ext, TVKGP_GPList *list) {
  if (!list) return -1;
  return Guarded([&] { return WriteXmlSet(base, dir, ext, list->items); });
}

int TVKGP_IO_ConvertLegacyFileToXML(const char *base, const char *dir, const char *newBase,
                                    const char *newDir, const char *ext) {
  return Guarded([&] {
    std::vector<TVKGP_GP *> read;
    // Stays -1 when neither legacy file exists, so no XML file is created for a missing set.
    int rc = -1;
    const std::string gp = SetFileName(base, dir, kModelSuffix, ext);
    if (FileExists(gp)) rc = ReadLegacy(gp, read);
    const std::string gp2 = SetFileName(base, dir, kLocalSuffix, ext);
    // Appends to the same vector, so the SC-local objects follow the model ones in the XML file's
    // input.
    if (FileExists(gp2)) rc = ReadLegacy(gp2, read);
    if (rc == 0) rc = WriteXmlSet(newBase, newDir, ext, read);
    // These objects are never put in a caller's list, so they are freed here, whether or not the
    // write succeeded.
    DestroyAll(read);
    return rc;
  });
}

}  // extern "C"
