// Filling and querying the global-parameter store: the lazy read of the
// model's global-parameter files, numeric values as expressions of the
// parameters defined before them, and text references "${name}".
#include "runtime/parameters/expression_internal.h"
#include "runtime/parameters/global_params.h"
#include "runtime/parameters/global_params_internal.h"
#include "runtime/parameters/gp_internal.h"
#include "runtime/parameters/kernel_deps.h"
#include "runtime/parameters/name_index.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tvkgp {

namespace {

using tvkexpr::NameIndex;

constexpr const char *kHiddenPrefix = "zz__HIDDEN_";
// Guards against the store reading its files again while it reads them.
int g_reading = 0;

char Lower(char c) { return tvkexpr::LowerAscii(c); }

bool EqualNoCase(const std::string &a, const char *b) {
  if (!b || a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

size_t FindNoCase(const std::string &text, const std::string &pattern) {
  if (pattern.size() > text.size()) return std::string::npos;
  for (size_t p = 0; p + pattern.size() <= text.size(); ++p) {
    size_t i = 0;
    while (i < pattern.size() && Lower(text[p + i]) == Lower(pattern[i])) ++i;
    if (i == pattern.size()) return p;
  }
  return std::string::npos;
}

bool StartsWith(const char *s, const char *prefix) {
  return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

void Message(char *message, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Message(char *message, const char *format, ...) {
  if (!message) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, TVK_GP_MESSAGE_SIZE, format, args);
  va_end(args);
}

// The references "${name}" of a list of text parameters, worked out once
// per expansion. A name's reference is found in any case of its letters;
// a name whose own value holds its reference (as written) is never
// replaced.
class References {
 public:
  References(char **names, char **values, int count) : values_(size_t(count)) {
    for (int j = 0; j < count; ++j) {
      if (!names[j]) continue;
      const std::string ref = std::string("${") + names[j] + "}";
      const char *value = values[j] ? values[j] : "";
      values_[size_t(j)] = value;
      if (std::strstr(value, ref.c_str())) continue;  // refers to itself
      if (first_ < 0) first_ = j;
      if (ref.find('}') < ref.size() - 1) {
        withBrace_.emplace_back(j, ref);
        continue;
      }
      std::string lower = ref.substr(2, ref.size() - 3);
      for (char &c : lower) c = Lower(c);
      lengths_.insert(lower.size());
      byName_.emplace(std::move(lower), j);  // the first of equal names stays
    }
  }

  // The first parameter of the list whose reference occurs in s, and where
  // its reference first occurs; false when none occurs.
  bool Find(const std::string &s, int *which, size_t *where) const {
    if (first_ < 0) return false;
    int best = std::numeric_limits<int>::max();
    size_t at = std::string::npos;
    // A reference starts with "${" and, for a name without '}', ends at the
    // first '}' after it: the text between is the only name it can be.
    std::string key;
    size_t close = 0;
    for (size_t p = s.find("${"); p != std::string::npos && best != first_;
         p = s.find("${", p + 1)) {
      if (close < p + 2) close = s.find('}', p + 2);
      if (close == std::string::npos) break;
      const size_t length = close - p - 2;
      if (!lengths_.count(length)) continue;
      key.assign(s, p + 2, length);
      for (char &c : key) c = Lower(c);
      const auto it = byName_.find(key);
      if (it != byName_.end() && it->second < best) {
        best = it->second;
        at = p;
      }
    }
    // Names that hold a '}' (rare) are looked for one by one.
    for (const auto &[j, ref] : withBrace_) {
      if (j >= best) break;
      if (const size_t p = FindNoCase(s, ref); p != std::string::npos) {
        best = j;
        at = p;
        break;
      }
    }
    if (at == std::string::npos) return false;
    *which = best;
    *where = at;
    return true;
  }

  const char *Value(int j) const { return values_[size_t(j)]; }

 private:
  std::vector<const char *> values_;
  int first_ = -1;  // the first name that may be replaced
  std::unordered_map<std::string, int> byName_;
  std::unordered_set<size_t> lengths_;
  std::vector<std::pair<int, std::string>> withBrace_;
};

// Replaces "${name}" references, one per pass (the first name of the list
// that occurs, at its first place), until no pass replaces anything. A cycle
// of references leaves the text unchanged with a message; so does an
// expansion past the limit of passes or of length, each with its own.
std::string ReplaceTokenNamesByValues(const std::string &text, char **names, char **values,
                                      int count) {
  constexpr size_t kMaxPasses = 4096;
  constexpr size_t kMaxLength = size_t(1) << 20;
  if (text.find("${") == std::string::npos) return text;
  const References references(names, values, count);
  std::string s = text;
  // A cycle shows as a text met again. One earlier text is kept, taken at
  // passes 1, 3, 7, 15, ...: once the interval passes the cycle's length, the
  // cycle brings the text back to it (Brent's method), without keeping every
  // text of the expansion.
  std::string mark = s;
  size_t sinceMark = 0, interval = 1;
  size_t passes = 0;
  int j = 0;
  size_t pos = 0;
  while (references.Find(s, &j, &pos)) {
    s.replace(pos, std::strlen(names[j]) + 3, references.Value(j));
    if (s == mark) {
      tvkfprintf(stderr,
                 "\nCyclic references between text global parameters: '%s' is left as it "
                 "is.\n",
                 text.c_str());
      return text;
    }
    if (++passes > kMaxPasses) {
      tvkfprintf(stderr,
                 "\nText global parameters: '%s' needs more than %zu references substituted "
                 "(they may refer to each other in a cycle): it is left as it is.\n",
                 text.c_str(), kMaxPasses);
      return text;
    }
    if (s.size() > kMaxLength) {
      tvkfprintf(stderr,
                 "\nText global parameters: '%s' grows past %zu characters when its references "
                 "are substituted: it is left as it is.\n",
                 text.c_str(), kMaxLength);
      return text;
    }
    if (++sinceMark == interval) {
      mark = s;
      interval *= 2;
      sinceMark = 0;
    }
  }
  return s;
}

// Base name, directory and extension of one parameter set.
struct SetName {
  std::string base, dir, ext;
};

SetName OwnSet() {
  SetName n;
  const char *circuit = GetCircuitNameNoPath();
  n.base = circuit ? circuit : "";
  if (!n.base.empty()) n.base.pop_back();  // circuit names end with "_"
  const char *dir = GetWorkingDirectory();
  n.dir = dir ? dir : ".";
  if (char *ext = GetInputFilenameExtensionWithReloadIfNeeded()) {
    n.ext = ext;
    std::free(ext);
  }
  if (IsSlaveSystem()) n.ext.clear();
  return n;
}

SetName MasterSet(const TVKGlobalParams &s) {
  SetName n;
  std::string path = s.master_path ? s.master_path : "";
  // A path beginning with "$VAR" or "%VAR%" takes the variable's value.
  char *expanded = nullptr;
  CheckEnvVar(path.c_str(), &expanded);
  if (expanded) {
    path = expanded;
    std::free(expanded);
  }
  for (char &c : path)
    if (c == '\\') c = '/';
  const size_t slash = path.rfind('/');
  n.base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!n.base.empty()) n.base.pop_back();
  n.dir = slash == std::string::npos ? "." : path.substr(0, slash);
  n.ext = s.master_extension ? s.master_extension : "";
  return n;
}

std::string Field(TVKGP_GP *gp, int (*getter)(TVKGP_GP *, char **)) {
  char *s = nullptr;
  getter(gp, &s);
  std::string r = s ? s : "";
  TVKGP_String_Free(&s);
  return r;
}

std::string Lowered(const std::string &s) {
  std::string r = s;
  for (char &c : r) c = Lower(c);
  return r;
}

// Two entries of one file whose names differ only in case, among the
// numeric entries or among the text ones: names are matched without regard
// to case, so the later one could never be named. The first such pair as
// written, earlier entry first; false when there is none.
bool CasePair(const std::vector<TVKGP_GP *> &objects, std::string *earlier, std::string *later) {
  std::unordered_map<std::string, std::string> numeric, text;
  for (TVKGP_GP *gp : objects) {
    int type = 0;
    TVKGP_GP_GetType(gp, &type);
    const std::string name = Field(gp, TVKGP_GP_GetName);
    if (name.empty() || StartsWith(name.c_str(), kHiddenPrefix)) continue;
    auto *seen = type == TVKGP_TYPE_REAL || type == TVKGP_TYPE_INT ? &numeric
                 : type == TVKGP_TYPE_TEXT                         ? &text
                                                                   : nullptr;
    if (!seen) continue;
    const auto [at, added] = seen->emplace(Lowered(name), name);
    if (!added && at->second != name) {
      *earlier = at->second;
      *later = name;
      return true;
    }
  }
  return false;
}

int AddGlobalParam(GlobalSystem *system, const char *name, const char *valueText, int type,
                   char *message, const char *file);

// The entries of one file of a set, unless two of their names differ only
// in case: then the file is not read and the store is marked, so that a run
// ends at its initialisation (NoGlobalParamSetRefused).
void AddFileEntries(TVKGlobalParams &store, const SetFile &file) {
  std::string earlier, later;
  if (CasePair(file.objects, &earlier, &later)) {
    tvkfprintf(stderr,
               "\nGlobal parameters '%s' and '%s' in '%s' differ only in case, and names are "
               "matched without regard to case: the file is not read.\n",
               earlier.c_str(), later.c_str(), file.path.c_str());
    MarkCasePairRefused(store);
    return;
  }
  char message[TVK_GP_MESSAGE_SIZE];
  for (TVKGP_GP *gp : file.objects) {
    const std::string name = Field(gp, TVKGP_GP_GetName);
    int type = 0;
    TVKGP_GP_GetType(gp, &type);
    message[0] = '\0';
    // Hidden entries carry an enciphered name and value in their title;
    // no key to decipher them exists here, so AddGlobalParam skips them.
    const std::string utf8 =
        Field(gp, StartsWith(name.c_str(), kHiddenPrefix) ? TVKGP_GP_GetTitle : TVKGP_GP_GetValue);
    const std::string latin1 = Utf8ToLatin1(utf8);
    AddGlobalParam(GetGlobalSystem(), name.c_str(), latin1.c_str(), type, message,
                   file.path.c_str());
    if (message[0]) tvkfprintf(stderr, "\n%s\n", message);
  }
}

void ReadGlobalParamFile(bool master) {
  TVKGlobalParams *store = CurrentStore();
  if (!store) return;
  const SetName set = master ? MasterSet(*store) : OwnSet();
  std::vector<SetFile> files;
  if (ReadSetFiles(set.base.c_str(), set.dir.c_str(), set.ext.c_str(), files) < 0) {
    tvkfprintf(stderr,
               "####### ReadGlobalParamFile: Failed to read global parameters for '%s' / '%s' "
               "('%s')\n",
               set.dir.c_str(), set.base.c_str(), set.ext.c_str());
  } else {
    for (const SetFile &file : files) AddFileEntries(*store, file);
  }
  for (SetFile &file : files) DestroyAll(file.objects);
}

void ReadGlobalParameters(TVKGlobalParams &store) {
  struct Guard {
    Guard() { ++g_reading; }
    ~Guard() { --g_reading; }
  } guard;
  TvkInstallAtEnd(ResetPointers, 0);
  if (store.masterFlag) ReadGlobalParamFile(true);
  ReadGlobalParamFile(false);
  store.readFlag = 1;
}

// The store of the current system, read first when `read` holds.
TVKGlobalParams *StoreForQuery(bool read) {
  TVKGlobalParams *s = CurrentStore();
  if (s && read && !s->readFlag && g_reading == 0) ReadGlobalParameters(*s);
  return s;
}

enum class Evaluation { Done, NotParsed, Failed };

// Evaluates a value read from a file (a parameter's value in a set file or
// in the parameter data file) as an expression of the numeric parameters of
// the store (none without a store). A division by zero, a power or a
// function outside its domain fails here: no substitute value is taken for
// it. *value holds what the evaluation gave.
Evaluation EvaluateValue(TVKGlobalParams *s, const char *text, double *value) {
  static const NameIndex none;
  const NameIndex &names = s ? NumericNames(*s) : none;
  const TreePtr root = tvkexpr::ParseTree(text, names, false);
  if (!root) return Evaluation::NotParsed;
  const int quiet = tvkexpr::CurrentForest().quietLevel;
  const double *values = s ? s->numericValues : nullptr;
  int ok = 1, disc = 0;
  *value = tvkexpr::EvaluateEntry(root.get(), values, &ok, &disc, quiet, 1, true);
  if (!ok && quiet < 2)
    tvkexpr::ShowTokensAndValues(s ? s->numericNames : nullptr, names.Size(), values);
  tvkexpr::PassDiscontinuity(disc);
  return ok ? Evaluation::Done : Evaluation::Failed;
}

// " of '<file>'" when the entry came from a file.
std::string OfFile(const char *file) {
  return file ? std::string(" of '") + file + "'" : std::string();
}

bool Defined(TVKGlobalParams &s, const char *name) {
  return NumericNames(s).Exact(name) >= 0 || TextNames(s).Exact(name) >= 0;
}

int AddNumeric(TVKGlobalParams &s, const char *name, const char *valueText, char *message,
               const char *file) {
  if (Defined(s, name)) return 1;
  if (!GrowNumeric(s)) {
    Message(message, "Memory error in reading global parameter file\n");
    return 0;
  }
  // The value is an expression of the parameters defined before this one.
  double value = 0.0;
  switch (EvaluateValue(&s, valueText, &value)) {
    case Evaluation::NotParsed:
      Message(message, "Unable to evaluate expression '%s'\n", valueText);
      return 0;
    case Evaluation::Failed:
      Message(message,
              "Global parameter '%s'%s is not defined: its value '%s' cannot be evaluated.\n", name,
              OfFile(file).c_str(), valueText);
      return 0;
    case Evaluation::Done:
      break;
  }
  // Not passed on: a later parameter could turn it into a number (max(x, 1),
  // a comparison) and hide it.
  if (!std::isfinite(value)) {
    Message(message,
            "Global parameter '%s'%s is not defined: its value '%s' is %s, not a finite "
            "number.\n",
            name, OfFile(file).c_str(), valueText,
            std::isnan(value) ? "nan"
            : value > 0       ? "inf"
                              : "-inf");
    return 0;
  }
  char *copy = strdup(name);
  if (!copy) {
    Message(message, "Memory error in reading global parameter file\n");
    return 0;
  }
  s.numericNames[s.numNumeric] = copy;
  s.numericValues[s.numNumeric] = value;
  ++s.numNumeric;
  return 1;
}

int AddText(TVKGlobalParams &s, const char *name, const char *valueText, char *message) {
  if (Defined(s, name)) return 1;
  if (!GrowText(s)) {
    Message(message, "Memory error in reading global parameter file\n");
    return 0;
  }
  const std::string value =
      EvaluateText(valueText, s.textNames, s.textValues, s.numText, 0, &TextNames(s));
  char *nameCopy = strdup(name);
  char *valueCopy = strdup(value.c_str());
  if (!nameCopy || !valueCopy) {
    std::free(nameCopy);
    std::free(valueCopy);
    Message(message, "Memory error in reading global parameter file\n");
    return 0;
  }
  s.textNames[s.numText] = nameCopy;
  s.textValues[s.numText] = valueCopy;
  ++s.numText;
  return 1;
}

int AddGlobalParam(GlobalSystem *system, const char *name, const char *valueText, int type,
                   char *message, const char *file) {
  if (message) message[0] = '\0';
  if (!system || !system->globalParams || !name || !*name) {
    Message(message, "Global parameter without a name or without a system: not added\n");
    return 0;
  }
  if (StartsWith(name, kHiddenPrefix)) {
    Message(message, "Global parameter '%s' is enciphered and cannot be read here: it is skipped\n",
            name);
    return 1;
  }
  const char *value = valueText ? valueText : "";
  TVKGlobalParams &s = *system->globalParams;
  ++g_reading;  // a parse must not start a read of the files meanwhile
  struct Leave {
    ~Leave() { --g_reading; }
  } leave;
  switch (type) {
    case TVKGP_TYPE_REAL:
    case TVKGP_TYPE_INT:
      return AddNumeric(s, name, value, message, file);
    case TVKGP_TYPE_TEXT:
      return AddText(s, name, value, message);
    default:
      return 1;
  }
}

}  // namespace

std::string EvaluateText(const std::string &text, char **names, char **values, int count, int depth,
                         const NameIndex *index) {
  if (!names || !values || count <= 0) return text;
  const std::string s = ReplaceTokenNamesByValues(text, names, values, count);
  int whole = -1;
  if (index && index->Size() == count) {
    whole = index->NoCase(s);
  } else {
    for (int i = 0; i < count && whole < 0; ++i)
      if (EqualNoCase(s, names[i])) whole = i;
  }
  if (whole < 0 || depth == 1) return s;
  return EvaluateText(values[whole] ? values[whole] : "", names, values, count, 1, index);
}

}  // namespace tvkgp

using namespace tvkgp;

namespace tvk {

bool NoGlobalParamSetRefused() {
  const TVKGlobalParams *s = StoreForQuery(true);
  return !s || !CasePairRefused(*s);
}

}  // namespace tvk

extern "C" {

double *GetGlobalParamValues(int *count) {
  TVKGlobalParams *s = StoreForQuery(true);
  if (count) *count = s ? s->numNumeric : 0;
  return s ? s->numericValues : nullptr;
}

char **GetGlobalParamTokens(int *count) {
  TVKGlobalParams *s = CurrentStore();
  if (s && !s->numericNames && !s->textNames) s = StoreForQuery(true);
  if (count) *count = s ? s->numNumeric : 0;
  return s ? s->numericNames : nullptr;
}

int GetNumberOfIntAndRealTokensInGlobalParameters(void) {
  int count = 0;
  GetGlobalParamTokens(&count);
  return count;
}

char **GetTextGlobalParamValues(int *count) {
  TVKGlobalParams *s = StoreForQuery(true);
  if (count) *count = s ? s->numText : 0;
  return s ? s->textValues : nullptr;
}

char **GetTextGlobalParamTokens(int *count) {
  TVKGlobalParams *s = CurrentStore();
  if (s && !s->numericNames && !s->textNames) s = StoreForQuery(true);
  if (count) *count = s ? s->numText : 0;
  return s ? s->textNames : nullptr;
}

int GetRealExpressionValue(const char *text, double *value) {
  TVKGlobalParams *s = StoreForQuery(true);
  if (!text || !value) return 0;
  switch (EvaluateValue(s, text, value)) {
    case Evaluation::NotParsed:
      tvkfprintf(stderr, "\nUnable to interpret the value for expression '%s'.\n", text);
      return 0;
    case Evaluation::Failed:
      return 0;
    case Evaluation::Done:
      break;
  }
  return 1;
}

char *GetTextGlobalParam(const char *text) {
  TVKGlobalParams *s = StoreForQuery(true);
  if (!text) return nullptr;
  const std::string r =
      s ? EvaluateText(text, s->textNames, s->textValues, s->numText, 0, &TextNames(*s))
        : std::string(text);
  char *copy = strdup(r.c_str());
  if (!copy) MemoryError("GetTextGlobalParam");
  return copy;
}

int TvkAddGlobalParam(struct GlobalSystem *system, const char *name, const char *valueText,
                      int type, char *message) {
  return AddGlobalParam(system, name, valueText, type, message, nullptr);
}

}  // extern "C"
