/*
 * Derives the model's side-file names from one circuit path and an optional extension, and keeps
 * them as heap strings in the GlobalFilenames of a system. ConstructFileNames fills the set; the
 * getters then look it up through the current system and give null when there is none. A reload
 * flag in the same set redirects the data file to its ".rld" variant until ClearReloadedFiles
 * deletes the reload files and lowers the flag.
 */
#include "runtime/kernel/filenames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"

namespace {
const char *const kReloadExtension = "rld";

GlobalFilenames *CurrentNames() {
  GlobalSystem *s = GetGlobalSystem();
  return s ? s->fileNames : nullptr;
}

// Replaces *slot by a heap copy of text (null for null); an allocation
// failure ends the run.
void Store(char **slot, const std::string *text) {
  // The copy is complete before the old string is freed, so an exit on failed allocation leaves
  // the slot with its previous value.
  char *copy = nullptr;
  if (text) {
    copy = static_cast<char *>(std::malloc(text->size() + 1));
    if (!copy) TvkExit(1);
    std::memcpy(copy, text->c_str(), text->size() + 1);
  }
  std::free(*slot);
  *slot = copy;
}

void StoreText(char **slot, const std::string &text) { Store(slot, &text); }

std::string WithExtension(const std::string &circuit, const char *suffix, const char *extension) {
  std::string name = circuit + "." + suffix;
  if (extension) name += std::string(".") + extension;
  return name;
}
}  // namespace

extern "C" GlobalFilenames *NewGlobalFilenames(void) {
  auto *names = static_cast<GlobalFilenames *>(std::calloc(1, sizeof(GlobalFilenames)));
  if (!names) MemoryError("NewGlobalFilenames");
  return names;
}

// A string field added to the struct must be listed here too, or its text leaks. Nulling each
// pointer makes a second call harmless.
extern "C" void DeleteGlobalFilenames(GlobalFilenames *n) {
  if (!n) return;
  char **fields[] = {&n->circuitName,        &n->circuitNameNoPath, &n->resultsFileName,
                     &n->dataFileName,       &n->stateFileName,     &n->errorFileName,
                     &n->saveFlagsFileName,  &n->simFileName,       &n->laFileName,
                     &n->jacFileName,        &n->extension,         &n->paramFileName,
                     &n->dataReloadFileName, &n->workingDirectory,  &n->perfFileName};
  for (char **f : fields) {
    std::free(*f);
    *f = nullptr;
  }
}

// With circuit "C:\run\pump.exe" and extension "7", the circuit name becomes "C:\run\pump", the
// name without path "pump", the working directory "C:/run", the results file
// "C:\run\pump.results.7" and the state file "C:\run\pump.state". Only names built by
// WithExtension carry the "7", plus the reload name derived from the data file.
extern "C" int ConstructFileNames(GlobalSystem *system, const char *circuit,
                                  const char *extension) {
  if (!circuit || !system) return 0;
  if (!system->fileNames) system->fileNames = NewGlobalFilenames();
  GlobalFilenames *n = system->fileNames;
  std::string name = circuit;
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
    name.resize(name.size() - 4);
  if (extension) {
    StoreText(&n->extension, extension);
  } else {
    Store(&n->extension, nullptr);
  }
  // Read back from the set because the argument may have been the old stored extension, which was
  // just freed.
  const char *ext = n->extension;
  StoreText(&n->circuitName, name);
  // Backslashes are turned only in this copy, so one search finds the last separator of either
  // kind while circuitName keeps its own spelling.
  std::string slashed = name;
  for (char &c : slashed)
    if (c == '\\') c = '/';
  const size_t slash = slashed.rfind('/');
  StoreText(&n->circuitNameNoPath,
            slash == std::string::npos ? slashed : slashed.substr(slash + 1));
  StoreText(&n->workingDirectory,
            slash == std::string::npos ? std::string(".") : slashed.substr(0, slash));
  StoreText(&n->resultsFileName, WithExtension(name, "results", ext));
  StoreText(&n->dataFileName, WithExtension(name, "data", ext));
  StoreText(&n->stateFileName, name + ".state");
  StoreText(&n->errorFileName, WithExtension(name, "err", ext));
  StoreText(&n->saveFlagsFileName, name + ".ssf");
  StoreText(&n->simFileName, name + ".sim");
  StoreText(&n->laFileName, name + ".la");
  StoreText(&n->jacFileName, name + ".jac");
  StoreText(&n->paramFileName, WithExtension(name, "param", ext));
  StoreText(&n->perfFileName, WithExtension(name, "tvkperf", ext));
  // Built from the finished data file name, so it has to come after it: "pump.data.7" gives
  // "pump.data.7.rld".
  StoreText(&n->dataReloadFileName, std::string(n->dataFileName) + "." + kReloadExtension);
  return 0;
}

extern "C" void ChangeResultFileName(GlobalSystem *system, const char *name) {
  if (!system || !name || !system->fileNames) return;
  StoreText(&system->fileNames->resultsFileName, name);
}

extern "C" void DPCorrectFiles(void) {
  GlobalFilenames *n = CurrentNames();
  if (!n || !n->circuitName) return;
  // Drops the run extension: "pump.data.7" becomes "pump.data".
  StoreText(&n->dataFileName, std::string(n->circuitName) + ".data");
}

extern "C" void SetReloadInputFiles(void) {
  if (GlobalFilenames *n = CurrentNames()) n->reloadFlag = 1;
}

extern "C" int NeedReloadInputFiles(void) {
  GlobalFilenames *n = CurrentNames();
  return n ? n->reloadFlag : 0;
}

extern "C" int GetReloadExtension(char **text) {
  if (!text) return 4;
  // The caller's pointer must be null or a malloc'ed string, since it is freed before being
  // replaced.
  std::free(*text);
  *text = strdup(kReloadExtension);
  if (!*text) MemoryError("GetReloadExtension");
  return 4;
}

extern "C" void ClearReloadedFiles(void) {
  GlobalFilenames *n = CurrentNames();
  // Without a pending reload nothing is deleted, so repeated calls do no harm.
  if (!n || n->reloadFlag != 1) return;
  if (n->dataReloadFileName) std::remove(n->dataReloadFileName);
  if (n->circuitName) {
    // For circuit "pump" and extension "7" this is "pump.tvkgp.7.rld". The result of remove is
    // ignored, so a file that does not exist is no error.
    std::string gp = std::string(n->circuitName) + ".tvkgp.";
    if (n->extension) gp += std::string(n->extension) + ".";
    gp += kReloadExtension;
    std::remove(gp.c_str());
  }
  n->reloadFlag = 0;
}

// Gives ".7.rld" for extension "7" with a reload pending, ".rld" without an extension, and an
// empty string when neither applies. The caller owns the result and frees it.
extern "C" char *GetInputFilenameExtensionWithReloadIfNeeded(void) {
  GlobalFilenames *n = CurrentNames();
  std::string ext;
  if (n && n->extension) ext = std::string(".") + n->extension;
  if (n && n->reloadFlag) ext += std::string(".") + kReloadExtension;
  char *copy = strdup(ext.c_str());
  if (!copy) MemoryError("GetInputFilenameExtensionWithReloadIfNeeded");
  return copy;
}

// The returned text belongs to the set and is valid only until that name is stored again or the
// set is deleted.
#define TVK_NAME_GETTER(function, field)  \
  extern "C" const char *function(void) { \
    GlobalFilenames *n = CurrentNames();  \
    return n ? n->field : nullptr;        \
  }
TVK_NAME_GETTER(GetCircuitName, circuitName)
TVK_NAME_GETTER(GetCircuitNameNoPath, circuitNameNoPath)
TVK_NAME_GETTER(GetResultsFileName, resultsFileName)
TVK_NAME_GETTER(GetStateFileName, stateFileName)
TVK_NAME_GETTER(GetErrorFileName, errorFileName)
TVK_NAME_GETTER(GetSaveFlagsFileName, saveFlagsFileName)
TVK_NAME_GETTER(GetSimFileName, simFileName)
TVK_NAME_GETTER(GetLAFileName, laFileName)
TVK_NAME_GETTER(GetJacFileName, jacFileName)
TVK_NAME_GETTER(GetPerfAnalyzerFileName, perfFileName)
TVK_NAME_GETTER(GetParamFileName, paramFileName)
TVK_NAME_GETTER(GetFileNameExtension, extension)
TVK_NAME_GETTER(GetWorkingDirectory, workingDirectory)
#undef TVK_NAME_GETTER

extern "C" const char *GetDataFileName(void) {
  GlobalFilenames *n = CurrentNames();
  if (!n) return nullptr;
  return n->reloadFlag == 1 ? n->dataReloadFileName : n->dataFileName;
}
