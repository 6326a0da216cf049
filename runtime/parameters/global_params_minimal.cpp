/*
 * Evaluates numeric expressions that are plain numbers, and creates and frees the global-parameter
 * record. CheckExpression parses a text once and stores its value in g_constants; the index it
 * returns is the handle EvaluateExpression reads, so the check has to come first.
 * GetRealExpressionValue parses and answers in one call and stores nothing. A new record is
 * zeroed, which lets the deletion handle lists that were never filled.
 */
#include "parameters/global_params_minimal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/fatal_exit.h"
#include "kernel/messages.h"

namespace {
std::vector<double> g_constants;  // values of the checked constant expressions

// Blanks after the number are accepted, other text is not: "12.5 " gives 12.5, while "2*3" stops
// at the '*' and fails. A failure leaves *value untouched.
bool ParsePlainNumber(const char *text, double *value) {
  if (!text) return false;
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0') return false;
  *value = v;
  return true;
}

void FreeList(char **list, int count) {
  if (!list) return;
  for (int i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}
}  // namespace

extern "C" TVKGlobalParams *CreateTVKGlobalParams(void) {
  auto *p = static_cast<TVKGlobalParams *>(std::calloc(1, sizeof(TVKGlobalParams)));
  if (!p) MemoryError("CreateTVKGlobalParams");
  return p;
}

extern "C" int GetRealExpressionValue(const char *text, double *value) {
  if (!text || !value) return 0;
  if (ParsePlainNumber(text, value)) return 1;
  tvkfprintf(stderr, "\nUnable to interpret the value for expression '%s'.\n", text);
  return 0;
}

extern "C" char *GetTextGlobalParam(const char *text) {
  if (!text) return nullptr;
  char *copy = strdup(text);
  if (!copy) MemoryError("GetTextGlobalParam");
  return copy;
}

extern "C" int CheckExpression(const char *text, int, char **) {
  double v = 0.0;
  if (!ParsePlainNumber(text, &v)) return -1;
  // Values are only appended, so handles given out earlier stay valid; 0 is the first handle,
  // which is why failure is -1.
  g_constants.push_back(v);
  return int(g_constants.size()) - 1;
}

extern "C" double EvaluateExpression(int handle, const double *) {
  if (handle < 0 || size_t(handle) >= g_constants.size()) {
    tvkfprintf(stderr, "Call to EvaluateExpression with invalid index %d\n", handle);
    tvkfprintf(stderr, "No binary tree created with this index\n");
    tvkfprintf(stderr, "Terminating Program\n");
    TvkExit(1);
  }
  return g_constants[size_t(handle)];
}

namespace tvk {
void DeleteTVKGlobalParams(TVKGlobalParams *store) {
  if (!store) return;
  FreeList(store->numericNames, store->numNumeric);
  std::free(store->numericValues);
  FreeList(store->textNames, store->numText);
  // numText counts both text lists; a null value in a slot is fine, since free accepts it.
  FreeList(store->textValues, store->numText);
  std::free(store->master_path);
  std::free(store->master_extension);
  std::free(store);
}
}  // namespace tvk
