/*
 * Sends formatted text to a replaceable print hook, renaming submodels on the way. The public
 * print functions differ in stream and argument form and meet in localtvkfprintf. When aliases
 * exist and the format contains " instance ", that function rewrites the first such phrase and
 * passes on the arguments that are left; otherwise the format goes through unchanged. The hook and
 * the alias table are shared by the whole process, with no locking here.
 */
#include "runtime/kernel/messages.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"

namespace {
TvkPrintHook tvkInternalfprintf = vfprintf;

// The entries own their two strings, allocated by strdup in AddBL and released in FreeAllBL.
std::vector<BlacklistEntry> firstBL;  // the alias table
bool freeAtEndInstalled = false;

void FreeAllBLAtEnd(int, int) { FreeAllBL(); }

// A text inserted into a format must print as itself.
std::string EscapePercent(const std::string &text) {
  // The result is read as a format again, so "50%" must become "50%%" to print as "50%".
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

int CallHook(FILE *stream, const char *format, va_list args) {
  // The hook consumes its own copy, since a va_list cannot be read again after another function
  // has taken arguments from it.
  va_list copy;
  va_copy(copy, args);
  int r = tvkInternalfprintf(stream, format, copy);
  va_end(copy);
  return r;
}

// Rewrites the first "<name> instance <n>" of a format through the alias
// table. Returns true with the new format in *out and the arguments that
// remain in *rest (the name and number consumed when they were arguments).
bool RewriteInstance(const char *format, va_list args, std::string *out, va_list *rest) {
  // With an alias from (Tank, 1) to (Pump, 4), the format "%s instance %d at %g" and the arguments
  // "Tank", 1, 0.5 become "Pump instance 4 at %g", with 0.5 the next argument in *rest.
  std::string copy = format;
  const size_t inst = copy.find(" instance ");
  if (inst == std::string::npos) return false;
  size_t wordStart = inst;
  while (wordStart > 0 && !std::isspace(static_cast<unsigned char>(copy[wordStart - 1])))
    --wordStart;
  if (wordStart == inst) return false;           // no word before " instance "
  // An earlier conversion would own the first argument, so taking the name from the list here
  // would read the wrong one. Without any '%', find gives npos, which is never below wordStart.
  if (copy.find('%') < wordStart) return false;  // arguments before the name
  const std::string word = copy.substr(wordStart, inst - wordStart);
  const size_t afterInstance = inst + std::strlen(" instance ");

  va_list ap;
  // Arguments are taken from a copy, so after a false return the caller can still print the
  // original format with its full list.
  va_copy(ap, args);
  std::string name;
  if (word == "%s") {
    const char *arg = va_arg(ap, const char *);
    name = arg ? arg : "(null)";
  } else if (word.find('%') != std::string::npos) {
    va_end(ap);
    return false;  // some other conversion: not a name
  } else {
    name = word;
  }
  int number = 0;
  size_t segmentEnd = 0;
  if (copy.compare(afterInstance, 2, "%d") == 0) {
    number = va_arg(ap, int);
    segmentEnd = afterInstance + 2;
  } else if (copy.find(" instance %") != std::string::npos) {
    va_end(ap);  // the number is an argument of another form: leave as is
    return false;
  } else {
    // The number is literal text. strtol leaves end at digits when it finds no number, and
    // otherwise end marks where the replaced part stops.
    const char *digits = copy.c_str() + afterInstance;
    char *end = nullptr;
    long v = std::strtol(digits, &end, 10);
    if (end == digits) {
      va_end(ap);
      return false;
    }
    number = int(v);
    segmentEnd = afterInstance + size_t(end - digits);
  }
  const BlacklistEntry *alias = FindBL(name.c_str(), number);
  std::string shown = alias ? alias->shownName : name;
  int shownInstance = alias ? alias->shownInstance : number;
  // Written even when no alias matched: a "%s" or "%d" may already have been consumed, so its text
  // must now stand in the format itself.
  std::string replacement = EscapePercent(shown) + " instance " + std::to_string(shownInstance);
  copy.replace(wordStart, segmentEnd - wordStart, replacement);
  *out = std::move(copy);
  // Copied after the va_arg calls, so *rest starts at the first argument not yet used. The caller
  // must end it with va_end, and only after a true return.
  va_copy(*rest, ap);
  va_end(ap);
  return true;
}

int localtvkfprintf(FILE *stream, const char *format, va_list args) {
  // A null hook silences output, and the result is then 0 as if nothing had been printed.
  if (!tvkInternalfprintf || !format) return 0;
  if (firstBL.empty() || !std::strstr(format, " instance ")) return CallHook(stream, format, args);
  std::string rewritten;
  va_list rest;
  if (!RewriteInstance(format, args, &rewritten, &rest)) return CallHook(stream, format, args);
  int r = tvkInternalfprintf(stream, rewritten.c_str(), rest);
  va_end(rest);
  return r;
}
}  // namespace

extern "C" int tvkvfprintf(FILE *stream, const char *format, va_list args) {
  return localtvkfprintf(stream, format, args);
}

extern "C" int tvkfprintf(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int r = localtvkfprintf(stream, format, args);
  va_end(args);
  return r;
}

extern "C" int tvkprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int r = localtvkfprintf(stdout, format, args);
  va_end(args);
  return r;
}

extern "C" int tvkmessage(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int r = localtvkfprintf(stdout, format, args);
  va_end(args);
  return r;
}

extern "C" int tvkwarning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int r = localtvkfprintf(stderr, format, args);
  va_end(args);
  return r;
}

extern "C" void tvkInstallFprintf(TvkPrintHook hook) { tvkInternalfprintf = hook; }

extern "C" TvkPrintHook tvkGetFprintf(void) { return tvkInternalfprintf; }

// Returns the last entry of an alias chain, or null when the pair has none. With (A, 1) shown as
// (B, 2) and (B, 2) shown as (C, 3), a search for (A, 1) gives the entry that shows C 3. The
// pointer leads into the vector, so it holds only until the table is next changed.
extern "C" BlacklistEntry *FindBL(const char *name, int instance) {
  if (!name) return nullptr;
  BlacklistEntry *found = nullptr;
  const char *key = name;
  int keyInstance = instance;
  // Follow the chain of aliases; a chain longer than the table loops.
  for (size_t step = 0; step <= firstBL.size(); ++step) {
    BlacklistEntry *next = nullptr;
    for (auto &e : firstBL) {
      // Both name and number must match, and the first match in order of insertion wins over later
      // duplicates.
      if (e.keyInstance == keyInstance && std::strcmp(e.keyName, key) == 0) {
        next = &e;
        break;
      }
    }
    if (!next) break;
    found = next;
    key = next->shownName;
    keyInstance = next->shownInstance;
  }
  return found;
}

extern "C" void AddBL(const char *shownName, int shownInstance, const char *keyName,
                      int keyInstance) {
  if (!shownName || !keyName) return;
  BlacklistEntry e{};
  // The strings are copied, so the caller may reuse its buffers after the call.
  e.shownName = strdup(shownName);
  e.keyName = strdup(keyName);
  if (!e.shownName || !e.keyName) {
    std::free(e.shownName);
    std::free(e.keyName);
    MemoryError("AddBL");
  }
  e.shownInstance = shownInstance;
  e.keyInstance = keyInstance;
  firstBL.push_back(e);
  // Cleanup is registered once, and only while a current system exists; entries added before that
  // wait for a later AddBL to register it.
  if (!freeAtEndInstalled && GetGlobalSystem()) {
    freeAtEndInstalled = true;
    TvkInstallAtEnd(FreeAllBLAtEnd, 0);
  }
}

extern "C" void blacklistsub_(const char *shownName, const int *shownInstance, const char *keyName,
                              const int *keyInstance) {
  if (!shownName || !shownInstance || !keyName || !keyInstance) return;
  // A pair that already has an alias keeps it. AddBL itself makes no such test.
  if (FindBL(keyName, *keyInstance)) return;
  AddBL(shownName, *shownInstance, keyName, *keyInstance);
}

extern "C" void FreeAllBL(void) {
  for (auto &e : firstBL) {
    std::free(e.shownName);
    std::free(e.keyName);
  }
  firstBL.clear();
  firstBL.shrink_to_fit();
  // Lets the next AddBL register the cleanup again for a table that is filled anew.
  freeAtEndInstalled = false;
}
