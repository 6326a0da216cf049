#include "parameters/gp_direct.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/fatal_exit.h"
#include "kernel/global_system.h"
#include "kernel/text_utils.h"

namespace {

constexpr int kGrowStep = 10;

TVKGlobalParams *CurrentStore() {
  GlobalSystem *system = GetGlobalSystem();
  return system ? system->globalParams : nullptr;
}

int FindName(char **names, int count, const char *name) {
  for (int i = 0; i < count; ++i) {
    if (names[i] && std::strcmp(names[i], name) == 0) return i;
  }
  return -1;
}

[[noreturn]] void AddFailure(int which, const char *function) {
  const std::string text = "Memory error (" + std::to_string(which) +
                           ") in adding global parameter (" + function + ")\n";
  DisplayMessage(text.c_str());
  TvkExit(1);
}

// Grows a pair of parallel arrays by kGrowStep entries; false when either
// allocation fails (the arrays that were enlarged stay valid).
template <typename A, typename B>
bool GrowPair(A **first, B **second, int *capacity) {
  const size_t n = size_t(*capacity) + kGrowStep;
  auto *a = static_cast<A *>(std::realloc(*first, n * sizeof(A)));
  if (!a) return false;
  *first = a;
  auto *b = static_cast<B *>(std::realloc(*second, n * sizeof(B)));
  if (!b) return false;
  *second = b;
  *capacity = int(n);
  return true;
}

void FreeNames(char **names, int count) {
  if (!names) return;
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

}  // namespace

extern "C" TVKGlobalParams *DeclareMasterGPsToBeRead(const char *masterPath,
                                                     const char *masterExtension) {
  TVKGlobalParams *gps = CurrentStore();
  if (!gps) return nullptr;
  char *path = strdup(masterPath ? masterPath : "");
  if (!path) MemoryError("DeclareMasterGPsToBeRead : gps->master_path");
  std::free(gps->master_path);
  gps->master_path = path;
  if (masterExtension && *masterExtension) {
    const std::string extension = std::string(".") + masterExtension;
    char *copy = strdup(extension.c_str());
    if (!copy) MemoryError("DeclareMasterGPsToBeRead : gps->master_extension");
    std::free(gps->master_extension);
    gps->master_extension = copy;
  }
  gps->masterFlag = 1;
  return gps;
}

extern "C" int SetValuesOfTokensInGlobalParameters(const double *values, int n) {
  if (n == 0) return 1;
  TVKGlobalParams *gps = CurrentStore();
  if (!gps || !values || n != gps->numNumeric) return 0;
  std::memcpy(gps->numericValues, values, sizeof(double) * size_t(n));
  return 1;
}

extern "C" void SetGlobalParamReadFile(int flag) {
  if (TVKGlobalParams *gps = CurrentStore()) gps->readFlag = flag;
}

extern "C" int ChangeOrAddRealGlobalParamValue(const char *name, double value, int add) {
  static const char kFunction[] = "ChangeOrAddRealGlobalParamValue";
  TVKGlobalParams *gps = CurrentStore();
  if (!gps || !name) return 0;
  const int found = FindName(gps->numericNames, gps->numNumeric, name);
  if (found >= 0) {
    gps->numericValues[found] = value;
    return 1;
  }
  if (!add) return 0;
  if (gps->numNumeric >= gps->numericCapacity &&
      !GrowPair(&gps->numericNames, &gps->numericValues, &gps->numericCapacity)) {
    AddFailure(1, kFunction);
  }
  char *copy = strdup(name);
  if (!copy) AddFailure(2, kFunction);
  gps->numericNames[gps->numNumeric] = copy;
  gps->numericValues[gps->numNumeric] = value;
  ++gps->numNumeric;
  return 1;
}

extern "C" int ChangeOrAddIntGlobalParamValue(const char *name, int value, int add) {
  return ChangeOrAddRealGlobalParamValue(name, double(value), add);
}

extern "C" int ChangeOrAddTextGlobalParamValue(const char *name, const char *value, int add) {
  static const char kFunction[] = "ChangeOrAddTextGlobalParamValue";
  TVKGlobalParams *gps = CurrentStore();
  if (!gps || !name) return 0;
  const int found = FindName(gps->textNames, gps->numText, name);
  if (found >= 0) {
    ResetNewString(&gps->textValues[found], value);
    return 1;
  }
  if (!add) return 0;
  if (gps->numText >= gps->textCapacity &&
      !GrowPair(&gps->textNames, &gps->textValues, &gps->textCapacity)) {
    AddFailure(1, kFunction);
  }
  char *copy = strdup(name);
  if (!copy) AddFailure(2, kFunction);
  gps->textNames[gps->numText] = copy;
  gps->textValues[gps->numText] = nullptr;
  ResetNewString(&gps->textValues[gps->numText], value);
  ++gps->numText;
  return 1;
}

extern "C" void ClearGPs(void) {
  TVKGlobalParams *gps = CurrentStore();
  if (!gps) return;
  if (gps->numericCapacity > 0) {
    FreeNames(gps->numericNames, gps->numNumeric);
    std::free(gps->numericValues);
    gps->numericNames = nullptr;
    gps->numericValues = nullptr;
    gps->numNumeric = 0;
    gps->numericCapacity = 0;
  }
  if (gps->textCapacity > 0) {
    FreeNames(gps->textNames, gps->numText);
    FreeNames(gps->textValues, gps->numText);
    gps->textNames = nullptr;
    gps->textValues = nullptr;
    gps->numText = 0;
    gps->textCapacity = 0;
  }
  gps->readFlag = 0;
  gps->masterFlag = 0;
  std::free(gps->master_path);
  std::free(gps->master_extension);
  gps->master_path = nullptr;
  gps->master_extension = nullptr;
}

extern "C" void ResetPointers(int, int) { ClearGPs(); }
