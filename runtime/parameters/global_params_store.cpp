// The global-parameter store record: creation, deletion and the helpers of
// the operations that change it (gp_direct.cpp) or fill it from the files
// (global_params.cpp).
#include "runtime/parameters/expression_internal.h"
#include "runtime/parameters/global_params.h"
#include "runtime/parameters/global_params_internal.h"
#include "runtime/parameters/kernel_deps.h"

#include <cstdlib>
#include <map>
#include <new>

namespace tvkgp {

namespace {

// What every store keeps beside its record: the indexes of its names and
// whether a file of its sets was refused for two names that differ only in
// case. A store's lists only grow until it is emptied, which drops all of it
// (EmptyStore).
struct StoreSide {
  tvkexpr::NameIndex numeric, text;
  bool casePairRefused = false;
};

std::map<const TVKGlobalParams *, StoreSide> &Sides() {
  static std::map<const TVKGlobalParams *, StoreSide> sides;
  return sides;
}

const tvkexpr::NameIndex &UpToDate(TVKGlobalParams &s, tvkexpr::NameIndex StoreSide::*which,
                                   char **names, int count) {
  try {
    tvkexpr::NameIndex &index = Sides()[&s].*which;
    if (index.Size() > count) index = {};  // cannot happen while only EmptyStore shrinks a list
    while (index.Size() < count) index.Add(names[index.Size()]);
    return index;
  } catch (const std::bad_alloc &) {
    MemoryError("global parameter names");
  }
}

}  // namespace

const tvkexpr::NameIndex &NumericNames(TVKGlobalParams &s) {
  return UpToDate(s, &StoreSide::numeric, s.numericNames, s.numNumeric);
}

const tvkexpr::NameIndex &TextNames(TVKGlobalParams &s) {
  return UpToDate(s, &StoreSide::text, s.textNames, s.numText);
}

void MarkCasePairRefused(TVKGlobalParams &s) {
  try {
    Sides()[&s].casePairRefused = true;
  } catch (const std::bad_alloc &) {
    MemoryError("global parameter store");
  }
}

bool CasePairRefused(const TVKGlobalParams &s) {
  const auto it = Sides().find(&s);
  return it != Sides().end() && it->second.casePairRefused;
}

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

void EmptyStore(TVKGlobalParams &s) {
  Sides().erase(&s);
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

}  // extern "C"
