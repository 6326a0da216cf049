// Internals of the global-parameter store shared by its sources.
#ifndef TVK_PARAMETERS_GLOBAL_PARAMS_INTERNAL_H
#define TVK_PARAMETERS_GLOBAL_PARAMS_INTERNAL_H

#include "runtime/parameters/global_params.h"
#include "runtime/parameters/name_index.h"

#include <string>

namespace tvkgp {

// Store of the current system, or null when there is none.
TVKGlobalParams *CurrentStore();
// Make room for one more entry (arrays grow by 10); false when out of memory.
bool GrowNumeric(TVKGlobalParams &store);
bool GrowText(TVKGlobalParams &store);
// The names of a store's numeric and text lists, indexed (brought up to
// date with the entries appended since the last question).
const tvkexpr::NameIndex &NumericNames(TVKGlobalParams &store);
const tvkexpr::NameIndex &TextNames(TVKGlobalParams &store);
// A file of the store's sets was refused because two of its names of one
// kind differ only in case; the mark stays until the store is emptied.
void MarkCasePairRefused(TVKGlobalParams &store);
bool CasePairRefused(const TVKGlobalParams &store);
// Frees every entry and the master declaration; the store is not read.
void EmptyStore(TVKGlobalParams &store);
// The text with its "${name}" references to text parameters substituted,
// and a whole-name text replaced by that parameter's value. `index`, when
// given, indexes the `count` names.
std::string EvaluateText(const std::string &text, char **names, char **values, int count, int depth,
                         const tvkexpr::NameIndex *index = nullptr);

}  // namespace tvkgp

#endif
