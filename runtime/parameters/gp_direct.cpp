// Direct changes of the global-parameter store of the current system: set or
// add a parameter by name, empty the store, declare a master set, switch the
// reading of the files on or off, overwrite all numeric values. None of these
// reads a file.
#include "runtime/parameters/gp_direct.h"
#include "runtime/parameters/global_params_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/text_utils.h"

using tvkgp::CurrentStore;

namespace {

// `which` tells the failed step: 1 is growing the arrays, 2 is copying the name. It does not
// return, so callers go on without a check of their own.
[[noreturn]] void AddFailure(int which, const char *function) {
  const std::string text = "Memory error (" + std::to_string(which) +
                           ") in adding global parameter (" + function + ")\n";
  DisplayMessage(text.c_str());
  TvkExit(1);
}

}  // namespace

extern "C" TVKGlobalParams *DeclareMasterGPsToBeRead(const char *masterPath,
                                                     const char *masterExtension) {
  TVKGlobalParams *gps = CurrentStore();
  if (!gps) return nullptr;
  // The copy is made before the old path is freed, so a caller may pass the store's own
  // master_path.
  char *path = strdup(masterPath ? masterPath : "");
  if (!path) MemoryError("DeclareMasterGPsToBeRead : gps->master_path");
  std::free(gps->master_path);
  gps->master_path = path;
  if (masterExtension && *masterExtension) {
    // The dot is added here, so callers give the extension without it: "1" is stored as ".1".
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
  // Values are matched by position alone, in the order of numericNames, so a count that differs
  // from the store's is refused and nothing is changed.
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
  // The index adds names in list order, so the position it answers is also the position in
  // numericValues.
  const int found = tvkgp::NumericNames(*gps).Exact(name);
  if (found >= 0) {
    gps->numericValues[found] = value;
    return 1;
  }
  if (!add) return 0;
  // Growing may move both arrays, so it comes before the new slot at numNumeric is addressed.
  if (!tvkgp::GrowNumeric(*gps)) AddFailure(1, kFunction);
  char *copy = strdup(name);
  if (!copy) AddFailure(2, kFunction);
  gps->numericNames[gps->numNumeric] = copy;
  gps->numericValues[gps->numNumeric] = value;
  // The count goes up last, once name and value are in place, because NumericNames indexes every
  // name below it.
  ++gps->numNumeric;
  return 1;
}

extern "C" int ChangeOrAddIntGlobalParamValue(const char *name, int value, int add) {
  // An int fits a double exactly, so integer parameters share the numeric list without loss.
  return ChangeOrAddRealGlobalParamValue(name, double(value), add);
}

extern "C" int ChangeOrAddTextGlobalParamValue(const char *name, const char *value, int add) {
  static const char kFunction[] = "ChangeOrAddTextGlobalParamValue";
  TVKGlobalParams *gps = CurrentStore();
  if (!gps || !name) return 0;
  const int found = tvkgp::TextNames(*gps).Exact(name);
  if (found >= 0) {
    ResetNewString(&gps->textValues[found], value);
    return 1;
  }
  if (!add) return 0;
  if (!tvkgp::GrowText(*gps)) AddFailure(1, kFunction);
  char *copy = strdup(name);
  if (!copy) AddFailure(2, kFunction);
  gps->textNames[gps->numText] = copy;
  // Memory gained by realloc is uninitialised, so the slot is made null before ResetNewString is
  // given its address.
  gps->textValues[gps->numText] = nullptr;
  ResetNewString(&gps->textValues[gps->numText], value);
  ++gps->numText;
  return 1;
}

extern "C" void ClearGPs(void) {
  // Only the contents go; the record itself stays allocated, so the system's pointer to it remains
  // valid and parameters can be added again.
  if (TVKGlobalParams *gps = CurrentStore()) tvkgp::EmptyStore(*gps);
}

// Both arguments are ignored: the whole store is emptied whatever they are.
extern "C" void ResetPointers(int, int) { ClearGPs(); }
