// The global-parameter store record and the operations that change it
// directly, without reading a file.
#include "parameters/expression_internal.h"
#include "parameters/global_params.h"
#include "parameters/global_params_internal.h"
#include "parameters/kernel_deps.h"

#include <cstdlib>
#include <cstring>

namespace tvkgp {

TVKGlobalParams *CurrentStore() {
  GlobalSystem *system = GetGlobalSystem();
  return system ? system->globalParams : nullptr;
}

bool GrowNumeric(TVKGlobalParams &s) {
  if (s.numNumeric < s.numericCapacity) return true;
  const size_t capacity = static_cast<size_t>(s.numericCapacity) + 10;
  auto *names = static_cast<char **>(std::realloc(s.numericNames, capacity * sizeof(char *)));
  if (names) s.numericNames = names;
  auto *values = static_cast<double *>(std::realloc(s.numericValues, capacity * sizeof(double)));
  if (values) s.numericValues = values;
  if (!names || !values) return false;
  s.numericCapacity = static_cast<int>(capacity);
  return true;
}

bool GrowText(TVKGlobalParams &s) {
  if (s.numText < s.textCapacity) return true;
  const size_t capacity = static_cast<size_t>(s.textCapacity) + 10;
  auto *names = static_cast<char **>(std::realloc(s.textNames, capacity * sizeof(char *)));
  if (names) s.textNames = names;
  auto *values = static_cast<char **>(std::realloc(s.textValues, capacity * sizeof(char *)));
  if (values) s.textValues = values;
  if (!names || !values) return false;
  s.textCapacity = static_cast<int>(capacity);
  return true;
}

int FindName(char **names, int count, const char *name) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

void EmptyStore(TVKGlobalParams &s) {
  if (s.numericCapacity > 0) {
    for (int i = 0; i < s.numNumeric; ++i) std::free(s.numericNames[i]);
    std::free(s.numericNames);
    std::free(s.numericValues);
  }
  s.numericNames = nullptr;
  s.numericValues = nullptr;
  s.numNumeric = s.numericCapacity = 0;
  if (s.textCapacity > 0) {
    for (int i = 0; i < s.numText; ++i) {
      std::free(s.textNames[i]);
      std::free(s.textValues[i]);
    }
    std::free(s.textNames);
    std::free(s.textValues);
  }
  s.textNames = nullptr;
  s.textValues = nullptr;
  s.numText = s.textCapacity = 0;
  s.readFlag = 0;
  s.masterFlag = 0;
  std::free(s.master_path);
  std::free(s.master_extension);
  s.master_path = nullptr;
  s.master_extension = nullptr;
}

}  // namespace tvkgp

using namespace tvkgp;

namespace tvk {

void DeleteTVKGlobalParams(TVKGlobalParams *store) {
  if (!store) return;
  EmptyStore(*store);
  tvkexpr::ReleaseForestOf(store);
  std::free(store);
}

}  // namespace tvk

extern "C" {

TVKGlobalParams *CreateTVKGlobalParams(void) {
  auto *store = static_cast<TVKGlobalParams *>(std::calloc(1, sizeof(TVKGlobalParams)));
  if (!store) MemoryError("CreateTVKGlobalParams");
  return store;
}

TVKGlobalParams *DeclareMasterGPsToBeRead(const char *masterPath, const char *masterExtension) {
  TVKGlobalParams *s = CurrentStore();
  if (!s) return nullptr;
  std::free(s->master_path);
  s->master_path = strdup(masterPath ? masterPath : "");
  if (!s->master_path) MemoryError("DeclareMasterGPsToBeRead : gps->master_path");
  std::free(s->master_extension);
  s->master_extension = nullptr;
  if (masterExtension && *masterExtension) {
    const size_t n = std::strlen(masterExtension);
    s->master_extension = static_cast<char *>(std::malloc(n + 2));
    if (!s->master_extension) MemoryError("DeclareMasterGPsToBeRead : gps->master_extension");
    s->master_extension[0] = '.';
    std::memcpy(s->master_extension + 1, masterExtension, n + 1);
  }
  s->masterFlag = 1;
  return s;
}

int SetValuesOfTokensInGlobalParameters(const double *values, int n) {
  if (n == 0) return 1;
  TVKGlobalParams *s = CurrentStore();
  if (!s || !values || n != s->numNumeric || !s->numericValues) return 0;
  std::memcpy(s->numericValues, values, static_cast<size_t>(n) * sizeof(double));
  return 1;
}

void SetGlobalParamReadFile(int flag) {
  if (TVKGlobalParams *s = CurrentStore()) s->readFlag = flag;
}

int ChangeOrAddRealGlobalParamValue(const char *name, double value, int add) {
  TVKGlobalParams *s = CurrentStore();
  if (!s || !name) return 0;
  const int i = FindName(s->numericNames, s->numNumeric, name);
  if (i >= 0) {
    s->numericValues[i] = value;
    return 1;
  }
  if (!add) return 0;
  if (!GrowNumeric(*s)) {
    DisplayMessage("Memory error (1) in adding global parameter (ChangeOrAddRealGlobalParamValue)\n");
    TvkExit(1);
  }
  char *copy = strdup(name);
  if (!copy) {
    DisplayMessage("Memory error (2) in adding global parameter (ChangeOrAddRealGlobalParamValue)\n");
    TvkExit(1);
  }
  s->numericNames[s->numNumeric] = copy;
  s->numericValues[s->numNumeric] = value;
  ++s->numNumeric;
  return 1;
}

int ChangeOrAddIntGlobalParamValue(const char *name, int value, int add) {
  return ChangeOrAddRealGlobalParamValue(name, static_cast<double>(value), add);
}

int ChangeOrAddTextGlobalParamValue(const char *name, const char *value, int add) {
  TVKGlobalParams *s = CurrentStore();
  if (!s || !name) return 0;
  const int i = FindName(s->textNames, s->numText, name);
  if (i >= 0) {
    ResetNewString(&s->textValues[i], value);
    return 1;
  }
  if (!add) return 0;
  if (!GrowText(*s)) {
    DisplayMessage("Memory error (1) in adding global parameter (ChangeOrAddTextGlobalParamValue)\n");
    TvkExit(1);
  }
  char *copy = strdup(name);
  char *valueCopy = value ? strdup(value) : nullptr;
  if (!copy || (value && !valueCopy)) {
    std::free(copy);
    std::free(valueCopy);
    DisplayMessage("Memory error (2) in adding global parameter (ChangeOrAddTextGlobalParamValue)\n");
    TvkExit(1);
  }
  s->textNames[s->numText] = copy;
  s->textValues[s->numText] = valueCopy;
  ++s->numText;
  return 1;
}

void ResetPointers(int /*code*/, int /*argument*/) {
  if (TVKGlobalParams *s = CurrentStore()) EmptyStore(*s);
}

void ClearGPs(void) { ResetPointers(0, 0); }

}  // extern "C"
