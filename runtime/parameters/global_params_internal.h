// Internals of the global-parameter store shared by its sources.
#ifndef TVK_PARAMETERS_GLOBAL_PARAMS_INTERNAL_H
#define TVK_PARAMETERS_GLOBAL_PARAMS_INTERNAL_H

#include "runtime/parameters/global_params.h"

#include <string>

namespace tvkgp {

// Store of the current system, or null when there is none.
TVKGlobalParams *CurrentStore();
// Make room for one more entry (arrays grow by 10); false when out of memory.
bool GrowNumeric(TVKGlobalParams &store);
bool GrowText(TVKGlobalParams &store);
// Index of a name (exact comparison) or -1.
int FindName(char **names, int count, const char *name);
// Frees every entry and the master declaration; the store is not read.
void EmptyStore(TVKGlobalParams &store);
// The text with its "${name}" references to text parameters substituted,
// and a whole-name text replaced by that parameter's value.
std::string EvaluateText(const std::string &text, char **names, char **values, int count,
                         int depth);

}  // namespace tvkgp

#endif
