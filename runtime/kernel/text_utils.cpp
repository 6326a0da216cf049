#include "runtime/kernel/text_utils.h"
#include "runtime/kernel/text_lines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/messages.h"
#include "platform/posix/regular_file.h"
#include "runtime/parameters/global_params_minimal.h"
#include "runtime/tables/ndrank.h"

namespace {
const char kCipherPrefix[] = "@#$";
const size_t kMaxField = 511;        // fields of ExtractMultipleTokens
const size_t kMaxCaseText = 2047;    // texts of ReplaceCaseWordInString
const size_t kMaxEnvPath = 511;      // paths expanded in place
const size_t kMaxCheckedPath = 512;  // paths given to CheckEnvVar

bool IsWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char *Duplicate(const char *text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

char *DuplicateOrDie(const std::string &text, const char *where) {
  char *copy = Duplicate(text.c_str());
  if (!copy) MemoryError(where);
  return copy;
}

std::string Lower(const char *text) {
  std::string out = text;
  for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The deciphered form of a value, or null (after a message) when the value
// carries the cipher prefix: no deciphering key exists in this system.
const char *Decipher(const char *value) {
  if (!tvk::IsCipheredValue(value)) return value;
  tvkfprintf(stderr,
             "\nThe value '%s' is ciphered; ciphered values cannot be read (no deciphering key "
             "is available).\n",
             value);
  return nullptr;
}

bool EvaluateReal(const char *text, double *value) {
  const char *plain = Decipher(text);
  return plain && GetRealExpressionValue(plain, value) == 1;
}

bool StoreInteger(double value, int *out) {
  const double t = value < 0 ? -std::floor(-value) : std::floor(value);
  if (!(t >= INT32_MIN && t <= INT32_MAX)) return false;
  *out = int(t);
  return true;
}

// Replaces the value slot by the interpreted text value.
bool InterpretText(const char *text, char **slot) {
  const char *plain = Decipher(text);
  if (!plain) return false;
  char *value = GetTextGlobalParam(plain);
  if (!value) return false;
  std::free(*slot);
  *slot = value;
  return true;
}
}  // namespace

namespace tvk {
bool ReadTextLine(FILE *file, std::string *line) {
  char *buffer = nullptr;
  unsigned capacity = 0;
  char *got = tvkfgets(file, &buffer, &capacity);
  if (got) {
    *line = got;
    StripReturn(line->data());
    line->resize(std::strlen(line->c_str()));
  }
  std::free(buffer);
  return got != nullptr;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

bool ReadWord(FILE *file, std::string *word, size_t maxLength) {
  word->clear();
  int c;
  do {
    c = std::fgetc(file);
  } while (c != EOF && std::isspace(c));
  while (c != EOF && !std::isspace(c)) {
    if (word->size() >= maxLength) return false;
    *word += char(c);
    c = std::fgetc(file);
  }
  return !word->empty();
}

bool ParseWholeInt(const std::string &text, int *value) {
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    return false;
  *value = int(v);
  return true;
}

bool IsCipheredValue(const char *value) {
  return value && std::strncmp(value, kCipherPrefix, 3) == 0;
}

bool RestOfFileHolds(FILE *file, unsigned long long values) {
  struct stat st;
  const long at = std::ftell(file);
  if (at < 0 || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const unsigned long long rest =
      st.st_size > at ? static_cast<unsigned long long>(st.st_size - at) : 0;
  return values <= (rest + 1) / 2;
}

std::optional<LeadingEnvVar> FindLeadingEnvVar(const char *path) {
  if (!path || (path[0] != '$' && path[0] != '%')) return std::nullopt;
  LeadingEnvVar variable;
  variable.rest = path + 1 + std::strcspn(path + 1, "/\\");
  variable.name.assign(path + 1, variable.rest);
  if (path[0] == '%' && !variable.name.empty() && variable.name.back() == '%')
    variable.name.pop_back();
  if (!variable.name.empty()) variable.value = std::getenv(variable.name.c_str());
  return variable;
}

std::string ExpandLeadingEnvVar(const char *path) {
  if (!path) return "";
  const auto variable = FindLeadingEnvVar(path);
  // "${...}" names no environment variable.
  if (!variable || !variable->value || path[1] == '{') return path;
  return variable->value + std::string(variable->rest);
}

namespace {
// A side file opened by `open` (one of the openers of regular files only);
// one that is not a regular file is named in a line that says it is not
// `done` ("read", "written").
template <class Open>
FILE *OpenRegularSideFile(const char *path, bool *notRegular, const char *done, Open open) {
  bool refused = false;
  FILE *file = open(path, &refused);
  if (refused) tvkfprintf(stderr, "\nFile '%s' is not a regular file: it is not %s.\n", path, done);
  if (notRegular) *notRegular = refused;
  return file;
}
}  // namespace

FILE *OpenSideFile(const char *path, const char *mode, bool *notRegular) {
  return OpenRegularSideFile(path, notRegular, "read", [mode](const char *name, bool *refused) {
    return posixio::fopenRegular(name, mode, refused);
  });
}

FILE *OpenOutputSideFile(const char *path, bool *notRegular) {
  return OpenRegularSideFile(path, notRegular, "written", posixio::fopenRegularForWriting);
}

FILE *OpenAppendedSideFile(const char *path, bool *notRegular) {
  return OpenRegularSideFile(path, notRegular, "written", posixio::fopenRegularForAppending);
}
}  // namespace tvk

// ---------------------------------------------------------------- editing

extern "C" void ShiftString(char *text, int n) {
  if (!text || n <= 0 || !*text) return;
  const size_t len = std::strlen(text);
  if (size_t(n) >= len) {
    text[0] = '\0';
    return;
  }
  std::memmove(text, text + n, len - size_t(n) + 1);
}

extern "C" int FindFirstNonBlank(const char *text) {
  if (!text) return -1;
  for (int i = 0; text[i]; ++i)
    if (text[i] != ' ') return i;
  return -1;
}

extern "C" void RemoveLeadingBlanks(char *text) {
  if (!text) return;
  const int first = FindFirstNonBlank(text);
  if (first < 0)
    text[0] = '\0';
  else
    ShiftString(text, first);
}

extern "C" void RemoveTrailingBlanks(char *text) {
  if (!text) return;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') --len;
  text[len] = '\0';
}

extern "C" void RemoveBlanks(char *text) {
  if (!text) return;
  char *out = text;
  for (const char *p = text; *p; ++p)
    if (*p != ' ') *out++ = *p;
  *out = '\0';
}

extern "C" int MergeSpaces(char *text) {
  if (!text) return 0;
  char *out = text;
  for (const char *p = text; *p; ++p)
    if (!(*p == ' ' && out > text && out[-1] == ' ')) *out++ = *p;
  *out = '\0';
  return 0;
}

extern "C" void RemoveFirstField(char *text) {
  if (!text) return;
  RemoveLeadingBlanks(text);
  size_t i = 0;
  while (text[i] && text[i] != ' ') ++i;
  while (text[i] == ' ') ++i;
  ShiftString(text, int(i));
}

extern "C" void StripReturn(char *text) {
  if (!text) return;
  size_t len = std::strlen(text);
  while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n')) --len;
  text[len] = '\0';
}

extern "C" void LocalStripReturn(char *text) { StripReturn(text); }

extern "C" char *StripAllWhite(char *text) {
  if (!text) return nullptr;
  size_t len = std::strlen(text);
  while (len > 0 && IsWhite(text[len - 1])) --len;
  text[len] = '\0';
  char *p = text;
  while (*p && IsWhite(*p)) ++p;
  return p;
}

extern "C" int SubstituteChars(char *text, char from, char to) {
  if (!text) return 0;
  int count = 0;
  for (char *p = text; *p; ++p)
    if (*p == from) *p = to, ++count;
  return count;
}

extern "C" void LowerString(char *text) {
  if (!text) return;
  for (char *p = text; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
}

extern "C" int RemoveExtension(char *path) {
  if (!path) return -1;
  char *dot = std::strrchr(path, '.');
  char *slash = std::strrchr(path, '/');
  if (!dot || dot == path || (slash && dot < slash)) return -1;
  const int removed = int(std::strlen(dot + 1));
  *dot = '\0';
  return removed;
}

extern "C" void CorrectDirectory(char *path) {
  if (!path) return;
  std::string p = path;
  for (size_t at; (at = p.rfind("//")) != std::string::npos;) p.erase(at, 1);
  for (size_t at; (at = p.rfind("/./")) != std::string::npos;) p.erase(at, 2);
  for (size_t at; (at = p.find("/..")) != std::string::npos;) {
    if (at == 0) break;
    const size_t slash = p.rfind('/', at - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t end = at + 3;
    if (end < p.size() && p[end] == '/') end += 1;
    p.erase(start, end - start);
  }
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0) p.erase(p.size() - 2);
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  std::memcpy(path, p.c_str(), p.size() + 1);
}

extern "C" char *StripPathName(const char *path, char *dst) {
  if (!dst) return dst;
  if (!path || !*path) {
    dst[0] = '\0';
    return dst;
  }
  const char *slash = std::strrchr(path, '/');
  std::memmove(dst, slash ? slash + 1 : path, std::strlen(slash ? slash + 1 : path) + 1);
  return dst;
}

extern "C" char *GetDirPath(const char *path, char *dst) {
  if (!dst) return dst;
  if (!path) {
    dst[0] = '\0';
    return dst;
  }
  const char *slash = std::strrchr(path, '/');
  if (!slash) {
    std::strcpy(dst, ".");
    return dst;
  }
  const size_t n = size_t(slash - path);
  std::memmove(dst, path, n);
  dst[n] = '\0';
  return dst;
}

// ------------------------------------------------------------ new texts

extern "C" int CopyString(char **dst, const char *src) {
  if (!dst) {
    tvkfprintf(stderr, "CopyString error : destination string is NULL.\n");
    return 0;
  }
  if (!src) {
    *dst = nullptr;
    return 1;
  }
  *dst = Duplicate(src);
  if (!*dst) {
    tvkfprintf(stderr, "CopyString error : unable to allocate memory.\n");
    return 0;
  }
  return 1;
}

extern "C" int LocalCopyString(char **dst, const char *src) { return CopyString(dst, src); }

extern "C" void ResetNewString(char **dst, const char *src) {
  if (!dst) return;
  char *copy = nullptr;
  if (src) {
    copy = Duplicate(src);
    if (!copy) MemoryError("ResetNewString");
  }
  std::free(*dst);
  *dst = copy;
}

extern "C" char *DynamicStrCat(char **dst, const char *src) {
  if (!dst) return nullptr;
  if (!src) return *dst;
  if (!*dst) {
    *dst = Duplicate(src);
    if (!*dst) MemoryError("DynamicStrCat");
    return *dst;
  }
  const size_t a = std::strlen(*dst), b = std::strlen(src);
  char *grown = static_cast<char *>(std::realloc(*dst, a + b + 1));
  if (!grown) MemoryError("DynamicStrCat");
  std::memcpy(grown + a, src, b + 1);
  *dst = grown;
  return grown;
}

extern "C" int DynamicStrCmp(const char *a, const char *b) {
  if (!a && !b) return 0;
  if (!a || !b) return 1;
  return std::strcmp(a, b);
}

extern "C" char *InsertChar(const char *text, char c, int at) {
  if (!text || at < 0 || size_t(at) > std::strlen(text)) return nullptr;
  std::string s = text;
  s.insert(size_t(at), 1, c);
  return Duplicate(s.c_str());
}

extern "C" char *InsertBrackets(const char *text, int open, int close) {
  if (!text || close < open || open < 0 || size_t(close) > std::strlen(text)) return nullptr;
  std::string s = text;
  s.insert(size_t(close), 1, ')');
  s.insert(size_t(open), 1, '(');
  return Duplicate(s.c_str());
}

extern "C" void InsertString(char *text, int from, int to, const char *insert) {
  if (!text || !insert || from < 0 || to < from - 1) return;
  const size_t len = std::strlen(text);
  if (size_t(from) > len) return;
  const size_t tail = size_t(to) + 1 > len ? len : size_t(to) + 1;
  std::string s = std::string(text, size_t(from)) + insert + (text + tail);
  std::memcpy(text, s.c_str(), s.size() + 1);
}

extern "C" void SetString(char *dst, const char *src, int from, int to) {
  if (!dst) return;
  if (!src || from < 0 || to < from) {
    dst[0] = '\0';
    return;
  }
  const size_t len = std::strlen(src);
  size_t n = size_t(from) >= len ? 0 : std::min(len, size_t(to) + 1) - size_t(from);
  std::memmove(dst, src + (size_t(from) < len ? from : 0), n);
  dst[n] = '\0';
}

extern "C" void InitializeLine(char *dst, const char *src) {
  if (dst && src) std::strcpy(dst, src);
}

extern "C" char *InsertSubmodelNameInLower(char *dst, const char *name) {
  if (!dst) return dst;
  if (!name) return dst;
  char *p = dst;
  for (const char *q = name; *q; ++q) *p++ = char(std::tolower(static_cast<unsigned char>(*q)));
  *p = '\0';
  return p;
}

extern "C" char **ExtractMultipleTokens(const char *text, const char *separators, int *count) {
  if (count) *count = 0;
  if (!text || !separators || !count) return nullptr;
  std::vector<std::string> fields(1);
  for (const char *p = text; *p; ++p) {
    if (std::strchr(separators, *p))
      fields.emplace_back();
    else
      fields.back() += *p;
  }
  char **array = static_cast<char **>(std::calloc(fields.size(), sizeof(char *)));
  if (!array) return nullptr;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].size() > kMaxField) {
      tvkfprintf(stderr, "ExtractMultipleTokens: field %d is longer than %d characters\n",
                 int(i + 1), int(kMaxField));
      return array;
    }
    array[i] = Duplicate(fields[i].c_str());
    if (!array[i]) return array;
    *count = int(i + 1);
  }
  return array;
}

extern "C" char **CopyCharArray(char ***dst, char **src, int count) {
  char **copy = nullptr;
  if (src && count != 0) {
    int n = count;
    if (count < 0)
      for (n = 0; src[n]; ++n) {
      }
    copy = static_cast<char **>(std::calloc(size_t(n) + (count < 0 ? 1 : 0), sizeof(char *)));
    if (!copy) MemoryError("CopyCharArray");
    for (int i = 0; i < n; ++i)
      if (src[i] && !(copy[i] = Duplicate(src[i]))) MemoryError("CopyCharArray");
  }
  if (dst) *dst = copy;
  return copy;
}

extern "C" void FreeStringList(char **list, int count) {
  if (!list) return;
  for (int i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}

extern "C" char *cleanSimulinkPath(const char *text) {
  if (!text) return nullptr;
  std::string out = "['";
  int replaced = 0;
  for (const char *p = text; *p; ++p) {
    if (*p == '\n' && replaced < 50) {
      out += "' char(10) '";
      ++replaced;
    } else {
      out += *p;
    }
  }
  out += "']";
  return Duplicate(out.c_str());
}

// ---------------------------------------------------------- searching

extern "C" int Match(const char *text, const char *pattern) {
  if (!text || !pattern) return -1;
  const char *p = std::strstr(text, pattern);
  return p ? int(p - text) : -1;
}

extern "C" int RevMatch(const char *text, const char *pattern) {
  if (!text || !pattern) return -1;
  const size_t at = std::string(text).rfind(pattern);
  return at == std::string::npos ? -1 : int(at);
}

extern "C" int MatchCase(const char *text, const char *pattern) {
  if (!text || !pattern) return -1;
  return Match(Lower(text).c_str(), Lower(pattern).c_str());
}

extern "C" int IsTextContain(const char *text, const char *pattern, int *position) {
  if (!text || !pattern) return 0;
  const int at = Match(text, pattern);
  if (position) *position = at >= 0 ? at : int(std::strlen(text));
  return at >= 0 ? 1 : 0;
}

extern "C" int GetStringIndexInCharArray(const char *text, char **array, int count) {
  if (!text || !array) return -1;
  for (int i = 0; i < count; ++i)
    if (array[i] && std::strcmp(array[i], text) == 0) return i;
  return -1;
}

extern "C" int ValuesAreTheSame(char **texts, int count) {
  if (!texts || count <= 0) return 0;
  bool have = false;
  double first = 0.0;
  for (int i = 0; i < count; ++i) {
    if (!texts[i]) continue;
    char *end = nullptr;
    const double v = std::strtod(texts[i], &end);
    if (end == texts[i]) return 0;
    if (!have) {
      first = v;
      have = true;
    } else if (v != first) {
      return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------- replacement

extern "C" int LocalReplaceWordInString(char **text, const char *oldWord, const char *newWord,
                                        int position) {
  if (!text || !*text || !oldWord || position < 0) return 0;
  const std::string s = *text;
  if (size_t(position) > s.size()) return 0;
  std::string out = s.substr(0, size_t(position)) + (newWord ? newWord : "");
  const size_t after = size_t(position) + std::strlen(oldWord);
  if (after < s.size()) out += s.substr(after);
  char *rebuilt = Duplicate(out.c_str());
  if (!rebuilt) MemoryError("ReplaceWordInString");
  std::free(*text);
  *text = rebuilt;
  return 1;
}

extern "C" int ReplaceWordInString(char **text, const char *oldWord, const char *newWord) {
  if (!text || !*text || !oldWord || !*oldWord) return 0;
  const int at = Match(*text, oldWord);
  if (at < 0) return 0;
  return LocalReplaceWordInString(text, oldWord, newWord, at);
}

extern "C" int ReplaceCaseWordInString(char **text, const char *oldWord, const char *newWord) {
  if (!text || !*text || !oldWord || !*oldWord) return 0;
  if (std::strlen(*text) > kMaxCaseText || std::strlen(oldWord) > kMaxCaseText) {
    tvkfprintf(stderr, "ReplaceCaseWordInString: text longer than %d characters\n",
               int(kMaxCaseText));
    return 0;
  }
  const int at = MatchCase(*text, oldWord);
  if (at < 0) return 0;
  return LocalReplaceWordInString(text, oldWord, newWord, at);
}

// ------------------------------------------------- environment variables

extern "C" void CheckEnvVar(const char *path, char **expanded) {
  if (!expanded) return;
  *expanded = nullptr;
  const auto variable = tvk::FindLeadingEnvVar(path);
  if (!variable) return;
  if (std::strlen(path) > kMaxCheckedPath) {
    tvkfprintf(stderr, "Filename '%s' too long (exceeds %d characters).\n", path,
               int(kMaxCheckedPath));
    tvkfprintf(stderr, "Unable to interpret environment variable.\n");
    return;
  }
  if (!variable->value) {
    tvkfprintf(stderr, "Cannot interpret path of file %s. %s is not a known ", path,
               variable->name.c_str());
    tvkfprintf(stderr, "environment variable.\n");
    return;
  }
  // A name that mixes both separators gets '/' throughout.
  std::string rest = variable->rest;
  if (rest.find('\\') != std::string::npos && rest.find('/') != std::string::npos)
    std::replace(rest.begin(), rest.end(), '\\', '/');
  *expanded = DuplicateOrDie(variable->value + rest, "CheckEnvVar");
}

extern "C" int CheckCircuitName(const char *text, char **expanded) {
  if (!expanded) return 0;
  *expanded = nullptr;
  if (!text) return 0;
  static const char full[] = "${full_circuit_name}";
  static const char part[] = "${circuit_name}";
  std::string built, rest;
  if (std::strncmp(text, full, sizeof(full) - 1) == 0) {
    const char *circuit = GetCircuitName();
    if (!circuit) return 0;
    built = circuit;
    rest = text + sizeof(full) - 1;
  } else if (const char *at = std::strstr(text, part)) {
    const char *circuit = GetCircuitNameNoPath();
    if (!circuit) return 0;
    built = std::string(text, size_t(at - text)) + circuit;
    rest = at + sizeof(part) - 1;
  } else {
    return 0;
  }
  if (!built.empty()) built.pop_back();
  *expanded = DuplicateOrDie(built + rest, "CheckCircuitName");
  return 1;
}

extern "C" int ExpandEnvVar(char *path) {
  const auto variable = tvk::FindLeadingEnvVar(path);
  if (!variable || !variable->value) return 0;
  const std::string out = variable->value + std::string(variable->rest);
  if (out.size() > kMaxEnvPath) {
    tvkfprintf(stderr, "Expanded file name of %s is longer than %d characters\n", path,
               int(kMaxEnvPath));
    return 0;
  }
  std::memcpy(path, out.c_str(), out.size() + 1);
  return 1;
}

// ----------------------------------------------------------- line readers

extern "C" char *tvkfgets(FILE *file, char **buffer, unsigned *capacity) {
  if (!file || !buffer || !capacity) return nullptr;
  if (!*buffer || *capacity < 2) {
    char *grown = static_cast<char *>(std::realloc(*buffer, 256));
    if (!grown) {
      *capacity = 0;
      return nullptr;
    }
    *buffer = grown;
    *capacity = 256;
  }
  // One lock for the line rather than one per character.
  flockfile(file);
  size_t len = 0;
  int c;
  while ((c = getc_unlocked(file)) != EOF) {
    if (len + 2 > *capacity) {
      const size_t bigger = size_t(*capacity) * 2;
      char *grown =
          bigger > UINT32_MAX ? nullptr : static_cast<char *>(std::realloc(*buffer, bigger));
      if (!grown) {
        funlockfile(file);
        *capacity = 0;
        return nullptr;
      }
      *buffer = grown;
      *capacity = unsigned(bigger);
    }
    (*buffer)[len++] = char(c);
    if (c == '\n') break;
  }
  funlockfile(file);
  (*buffer)[len] = '\0';
  return len == 0 ? nullptr : *buffer;
}

extern "C" char *tvkfgetsclean(FILE *file, char **buffer, unsigned *capacity, int skipEmpty) {
  while (char *line = tvkfgets(file, buffer, capacity)) {
    const bool startsWithLineFeed = line[0] == '\n';
    StripReturn(line);
    RemoveLeadingBlanks(line);
    if (line[0] != '\0') return line;
    if (!skipEmpty && startsWithLineFeed) return line;
  }
  return nullptr;
}

extern "C" char *MyFgets4(char *buffer, int size, FILE *file, int skipEmpty) {
  if (!buffer || size <= 0 || !file) return nullptr;
  while (std::fgets(buffer, size, file)) {
    const bool startsWithLineFeed = buffer[0] == '\n';
    StripReturn(buffer);
    RemoveLeadingBlanks(buffer);
    if (buffer[0] != '\0') return buffer;
    if (!skipEmpty && startsWithLineFeed) return buffer;
  }
  return nullptr;
}

extern "C" char *MyFgets(char *buffer, int size, FILE *file) {
  return MyFgets4(buffer, size, file, 1);
}

extern "C" char *MyFgets3(char *buffer, int size, int *count, FILE *file) {
  if (!buffer || size <= 0 || !file) return nullptr;
  while (std::fgets(buffer, size, file)) {
    if (count) ++*count;
    StripReturn(buffer);
    RemoveLeadingBlanks(buffer);
    if (buffer[0] != '\0') return buffer;
  }
  return nullptr;
}

extern "C" char *MyFgets2(char *buffer, int size, FILE *file) {
  if (!buffer || size <= 0 || !file) return nullptr;
  if (!std::fgets(buffer, size, file)) return nullptr;
  StripReturn(buffer);
  if (buffer[0] == '\0' && size >= 2) std::strcpy(buffer, " ");
  return buffer;
}

extern "C" void FlushLine(char *line, FILE *file, const char *restart) {
  if (!line) return;
  if (file) std::fprintf(file, "%s\n", line);
  if (restart) std::strcpy(line, restart);
}

extern "C" void StrCatAndFlushIfNecessary(char *line, const char *add, FILE *file,
                                          const char *restart, int maxLength) {
  if (!line || !add) return;
  std::strcat(line, add);
  if (int(std::strlen(line)) > maxLength) FlushLine(line, file, restart);
}

extern "C" void IgnoreComment(FILE *file) {
  if (!file) return;
  for (;;) {
    const int c = std::fgetc(file);
    if (c == EOF) return;
    if (c != '#') {
      std::ungetc(c, file);
      return;
    }
    int d;
    while ((d = std::fgetc(file)) != EOF && d != '\n') {
    }
    if (d == EOF) return;
  }
}

// ----------------------------------------------------------- value readers

extern "C" int GetValues(FILE *file, double *reals, int numReals, int *ints, int numInts,
                         const char *message) {
  for (int i = 0; i < numReals; ++i)
    if (!file || std::fscanf(file, "%le", &reals[i]) != 1) {
      if (message) DisplayMessage(message);
      return 0;
    }
  for (int i = 0; i < numInts; ++i)
    if (!file || std::fscanf(file, "%d", &ints[i]) != 1) {
      if (message) DisplayMessage(message);
      return 0;
    }
  return 1;
}

extern "C" int GetIntValues(FILE *file, int count, int *values) {
  int n = 0;
  while (file && n < count && std::fscanf(file, "%d", &values[n]) == 1) ++n;
  return n;
}

namespace {
void SkipRestOfLine(FILE *file) {
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
  }
}

[[noreturn]] void InvalidData(const char *path) {
  tvkfprintf(stderr, "Invalid data in file %s.\n", path ? path : "(unknown)");
  TvkExit(1);
}
}  // namespace

extern "C" int GetAsciiInteger(FILE *file, int min, int max, const char *path) {
  int value = 0;
  if (!file || std::fscanf(file, "%d", &value) != 1 || value < min || value > max)
    InvalidData(path);
  SkipRestOfLine(file);
  return value;
}

extern "C" double GetAsciiReal(FILE *file, double min, double max, const char *path) {
  double value = 0.0;
  if (!file || std::fscanf(file, "%le", &value) != 1 || !(value >= min && value <= max))
    InvalidData(path);
  SkipRestOfLine(file);
  return value;
}

extern "C" int GetAndInterpretValues(FILE *file, double *reals, int numReals, int *ints,
                                     int numInts, const char *message) {
  std::string line;
  for (int i = 0; i < numReals + numInts; ++i) {
    double value = 0.0;
    bool ok = file && tvk::ReadTextLine(file, &line) && EvaluateReal(line.c_str(), &value);
    if (ok && i < numReals)
      reals[i] = value;
    else if (ok)
      ok = StoreInteger(value, &ints[i - numReals]);
    if (!ok) {
      if (message) DisplayMessage(message);
      return 0;
    }
  }
  return 1;
}

extern "C" int GetTextValues(FILE *file, char **values, int count, const char *message) {
  char *buffer = nullptr;
  unsigned capacity = 0;
  for (int i = 0; i < count; ++i) {
    char *line = file ? tvkfgetsclean(file, &buffer, &capacity, 1) : nullptr;
    if (!line) {
      std::free(buffer);
      if (message) DisplayMessage(message);
      return i;
    }
    ResetNewString(&values[i], line);
  }
  std::free(buffer);
  return count;
}

extern "C" int GetAndInterpretTextValues(FILE *file, char **values, int count,
                                         const char *message) {
  char *buffer = nullptr;
  unsigned capacity = 0;
  for (int i = 0; i < count; ++i) {
    char *line = file ? tvkfgetsclean(file, &buffer, &capacity, 0) : nullptr;
    if (!line || !InterpretText(line, &values[i])) {
      std::free(buffer);
      if (message) DisplayMessage(message);
      return i;
    }
  }
  std::free(buffer);
  return count;
}

extern "C" int tvkGetAndInterpretValuesFromCharArray(char **texts, int *next, double *reals,
                                                     int numReals, int *ints, int numInts,
                                                     const char *message) {
  if (!texts || !next) return 0;
  for (int i = 0; i < numReals + numInts; ++i) {
    const char *text = texts[*next];
    double value = 0.0;
    bool ok = text && EvaluateReal(text, &value);
    if (ok && i < numReals)
      reals[i] = value;
    else if (ok)
      ok = StoreInteger(value, &ints[i - numReals]);
    if (!ok) {
      if (message) DisplayMessage(message);
      return 0;
    }
    ++*next;
  }
  return 1;
}

extern "C" int tvkGetAndInterpretTextValuesFromCharArray(char **texts, int *next, char **values,
                                                         int count) {
  if (!texts || !next) return 0;
  for (int i = 0; i < count; ++i) {
    const char *text = texts[*next];
    if (!text || !InterpretText(text, &values[i])) return i;
    ++*next;
  }
  return count;
}

extern "C" int TvkReadLine3_(FILE *file, char **buffer, unsigned *capacity) {
  char *line = tvkfgets(file, buffer, capacity);
  if (!line) return 0;
  char *start = StripAllWhite(line);
  if (start != line) std::memmove(line, start, std::strlen(start) + 1);
  if (tvk::IsCipheredValue(line)) {
    const char *plain = Decipher(line);
    if (!plain) return 0;
  }
  return 1;
}

extern "C" int TvkReadData3_(const char *value, char *dst, int size) {
  if (!dst) return 0;
  if (size <= 0) return 0;
  dst[0] = '\0';
  const char *plain = Decipher(value ? value : "");
  if (!plain) return 0;
  std::snprintf(dst, size_t(size), "%s", plain);
  return 1;
}

extern "C" int TvkReadLine4_(FILE *file, TvkLineRecord *record) {
  if (!record || !record->key) return 0;
  return TvkReadLine3_(file, &record->line, &record->capacity);
}

extern "C" int TvkReadData4_(const char *value, char *dst, int size, TvkLineRecord *record) {
  if (!record || !record->key) return 0;
  return TvkReadData3_(value, dst, size);
}

extern "C" const char *tvkhydgetval(const char *value) { return Decipher(value); }

extern "C" const char *tvkhydgetval2(const char *value, const char *, void *) {
  return Decipher(value);
}

// ------------------------------------------------- N-dimensional tables

extern "C" int processdata_(int *numAxes, int *axisSizes, double *axisValues, double *tableValues,
                            char **axisExpressions, const char *tableExpression,
                            char **variableNames) {
  if (!numAxes || *numAxes <= 0 || !axisSizes || !axisValues || !tableValues) return 0;
  const int n = *numAxes;
  std::vector<size_t> axisStart(size_t(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    if (axisSizes[i] <= 0) return 0;
    axisStart[size_t(i) + 1] = axisStart[size_t(i)] + size_t(axisSizes[i]);
  }
  for (int i = 0; i < n; ++i) {
    const char *expression = axisExpressions ? axisExpressions[i] : nullptr;
    if (!expression || !*expression) continue;
    char *name = variableNames ? variableNames[i] : nullptr;
    const int handle = CheckExpression(expression, 1, &name);
    if (handle < 0) {
      tvkfprintf(stderr, "Please check the input data:\n");
      tvkfprintf(stderr, "The pre-expression is '%s' for axis %d.\n", expression, i + 1);
      tvkfprintf(stderr, "It is associated with variable name '%s'", name ? name : "");
      continue;
    }
    for (size_t k = axisStart[size_t(i)]; k < axisStart[size_t(i) + 1]; ++k)
      axisValues[k] = EvaluateExpression(handle, &axisValues[k]);
  }
  if (!tableExpression || !*tableExpression) return 1;
  const int handle = CheckExpression(tableExpression, n + 1, variableNames);
  if (handle < 0) {
    tvkfprintf(stderr, "Please check the post-expression string.\n");
    return 0;
  }
  std::vector<int> index(size_t(n), 0);
  std::vector<double> point(size_t(n) + 1);
  for (;;) {
    const int rank = getndrank_(index.data(), axisSizes, n);
    for (int i = 0; i < n; ++i)
      point[size_t(i)] = axisValues[axisStart[size_t(i)] + size_t(index[size_t(i)])];
    point[size_t(n)] = tableValues[rank];
    tableValues[rank] = EvaluateExpression(handle, point.data());
    int axis = 0;
    while (axis < n && ++index[size_t(axis)] == axisSizes[axis]) index[size_t(axis++)] = 0;
    if (axis == n) break;
  }
  return 1;
}

// ------------------------------------------------------- interval search

extern "C" int getintbin_(const double *x, const double *table, const int *n) {
  if (!x || !table || !n || *n <= 0) return -1;
  if (*x < table[0]) return -1;
  if (*x >= table[*n - 1]) return *n - 1;
  int lo = 0, hi = *n - 1;  // table[lo] <= x < table[hi]
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (table[mid] <= *x)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

extern "C" int getint_(const double *x, const double *table, const int *n) {
  return getintbin_(x, table, n);
}

extern "C" int checkint_(const double *x, const double *table, const int *n, int *position) {
  if (!x || !table || !n || !position || *n <= 0) return 1;
  const int count = *n;
  int p = *position;
  bool clamped = false;
  if (p < -1) p = -1, clamped = true;
  if (p > count - 1) p = count - 1, clamped = true;
  auto contains = [&](int q) {
    if (q == -1) return *x < table[0];
    if (q == count - 1) return *x >= table[count - 1];
    return table[q] <= *x && *x < table[q + 1];
  };
  if (!clamped && contains(p)) return 0;
  if (p >= 0 && *x < table[p]) {
    while (p >= 0 && *x < table[p]) --p;
  } else {
    while (p + 1 < count && *x >= table[p + 1]) ++p;
  }
  *position = p;
  return 1;
}
