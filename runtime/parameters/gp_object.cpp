// Global-parameter objects, lists and character-set conversion.
#include "runtime/parameters/gp_internal.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tvkgp {

// Creates, reads, changes and frees the parameter objects behind the C interface, keeps them in
// lists and converts text between UTF-8 and Latin-1. The create functions share NewObject, and the
// string getters share GetField, which hands out copies made by Dup, so a caller's string never
// aliases a field. Objects are released by TVKGP_GP_Destroy or DestroyAll; a list holds bare
// pointers and deletes none of them. List functions return 0 on success, field getters and setters
// return 1, and both use -1 for a refusal.
std::string Utf8ToLatin1(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  unsigned char lead = 0;
  for (unsigned char c : in) {
    if (c >= 0x01 && c <= 0x7F) {
      out.push_back(static_cast<char>(c));
      lead = 0;
    } else if (c == 0xC2 || c == 0xC3) {
      // C2 and C3 are the two lead bytes whose characters exist in Latin-1. The lead is only
      // remembered here; the byte after it decides the output.
      lead = c;
    } else if (c >= 0x80 && c <= 0xBF) {
      if (lead == 0xC2) {
        out.push_back(static_cast<char>(c));
      } else if (lead == 0xC3) {
        // With lead C3 the character lies 0x40 above its continuation byte: C3 A9 gives A9 + 40 =
        // E9.
        out.push_back(static_cast<char>(c + 0x40));
      } else {
        continue;  // continuation byte without a lead: dropped
      }
      lead = 0;
    } else {
      // The lead of a longer sequence lands here and gives one question mark. Its continuation
      // bytes then find no lead and are dropped, so the three bytes E2 82 AC become a single '?'.
      out.push_back('?');
      lead = 0;
    }
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 2);
  for (unsigned char c : in) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xA0 && c <= 0xBF) {
      out.push_back(static_cast<char>(0xC2));
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xC0) {
      // The reverse of the C3 case in Utf8ToLatin1: E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC3));
      out.push_back(static_cast<char>(c - 0x40));
    }
    // 0x80..0x9F: control characters without a Latin-1 glyph, dropped
  }
  return out;
}

namespace {

// Replaces each string that is present by f's result, in place; an absent field stays absent.
template <typename F>
void ForEachString(TVKGP_GP &gp, F f) {
  for (OptString *s : {&gp.name, &gp.title, &gp.value, &gp.unit, &gp.minimum, &gp.maximum,
                       &gp.defaultValue, &gp.circuitScopeId, &gp.dataPath}) {
    if (*s) **s = f(**s);
  }
}

// Keeps null and empty apart: null gives an absent field, "" a present but empty one. The getters
// show the difference, as a null pointer or an empty copy.
OptString Opt(const char *s) { return s ? OptString(s) : std::nullopt; }

// A new object with the fields every type has; null for an empty name.
TVKGP_GP *NewObject(int type, const char *name, const char *title, const char *value,
                    const char *defaultValue, const char *circuitScopeId, const char *dataPath) {
  if (!name || !*name) return nullptr;
  auto *gp = new (std::nothrow) TVKGP_GP;
  if (!gp) return nullptr;
  gp->type = type;
  gp->name = name;
  gp->title = Opt(title);
  gp->value = Opt(value);
  gp->defaultValue = Opt(defaultValue);
  gp->circuitScopeId = Opt(circuitScopeId);
  gp->dataPath = Opt(dataPath);
  return gp;
}

// An absent field still counts as success: the result is 1 and *out stays null, so the caller has
// to test the pointer too. Demanding a null *out on entry keeps an earlier copy from being
// overwritten and lost.
int GetField(TVKGP_GP *gp, char **out, const OptString TVKGP_GP::*field) {
  if (!gp || !out || *out) return -1;
  const OptString &s = gp->*field;
  if (s) {
    *out = DupOpt(s);
    if (!*out) return -1;
  }
  return 1;
}

}  // namespace

void ObjectToLatin1(TVKGP_GP &gp) {
  ForEachString(gp, [](const std::string &s) { return Utf8ToLatin1(s); });
}

void ObjectToUtf8(TVKGP_GP &gp) {
  ForEachString(gp, [](const std::string &s) { return Latin1ToUtf8(s); });
}

// Uses malloc because TVKGP_String_Free and TVKGP_StringList_Free release the copy with free. The
// length comes from the view, so the terminator has to be added here.
char *Dup(std::string_view s) {
  auto *p = static_cast<char *>(std::malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

char *DupOpt(const OptString &s) { return s ? Dup(std::string_view(*s)) : nullptr; }

// For vectors that own their objects. Clearing the vector leaves no dangling pointers, so a second
// call does nothing.
void DestroyAll(std::vector<TVKGP_GP *> &objects) {
  for (TVKGP_GP *gp : objects) delete gp;
  objects.clear();
}

}  // namespace tvkgp

using namespace tvkgp;

extern "C" {

int TVKGP_String_ConvertFromUTF8ToLatin1(char **out, const char *in) {
  if (!out || *out || !in) return -1;
  *out = Dup(Utf8ToLatin1(in));
  return *out ? 0 : -1;
}

int TVKGP_String_ConvertFromLatin1ToUTF8(char **out, const char *in) {
  if (!out || *out || !in) return -1;
  *out = Dup(Latin1ToUtf8(in));
  return *out ? 0 : -1;
}

TVKGP_GP *TVKGP_GP_CreateReal(const char *name, const char *title, const char *value,
                              const char *unit, const char *minimum, const char *maximum,
                              const char *defaultValue, const char *circuitScopeId,
                              const char *dataPath) {
  TVKGP_GP *gp =
      NewObject(TVKGP_TYPE_REAL, name, title, value, defaultValue, circuitScopeId, dataPath);
  if (gp) {
    gp->unit = Opt(unit);
    gp->minimum = Opt(minimum);
    gp->maximum = Opt(maximum);
  }
  return gp;
}

TVKGP_GP *TVKGP_GP_CreateInt(const char *name, const char *title, const char *value,
                             const char *minimum, const char *maximum, const char *defaultValue,
                             const char *circuitScopeId, const char *dataPath) {
  TVKGP_GP *gp =
      NewObject(TVKGP_TYPE_INT, name, title, value, defaultValue, circuitScopeId, dataPath);
  if (gp) {
    gp->minimum = Opt(minimum);
    gp->maximum = Opt(maximum);
  }
  return gp;
}

TVKGP_GP *TVKGP_GP_CreateText(const char *name, const char *title, const char *value,
                              const char *defaultValue, const char *circuitScopeId,
                              const char *dataPath) {
  return NewObject(TVKGP_TYPE_TEXT, name, title, value, defaultValue, circuitScopeId, dataPath);
}

// Nulls the caller's pointer, which makes a repeated call harmless. A list that still holds the
// object is not told, so the entry has to be taken out there as well.
int TVKGP_GP_Destroy(TVKGP_GP **gp) {
  if (!gp) return -1;
  delete *gp;
  *gp = nullptr;
  return 0;
}

int TVKGP_String_Free(char **s) {
  if (!s) return -1;
  std::free(*s);
  *s = nullptr;
  return 0;
}

// The count must be the one handed out with the array, since nothing else bounds the loop.
int TVKGP_StringList_Free(char ***list, int count) {
  if (!list || !*list) return 0;
  // An empty list handed out still has its array.
  for (int i = 0; i < count; ++i) std::free((*list)[i]);
  std::free(*list);
  *list = nullptr;
  return 0;
}

TVKGP_GPList *TVKGP_GPList_Create(void) { return new (std::nothrow) TVKGP_GPList; }

int TVKGP_GPList_Destroy(TVKGP_GPList **list) {
  if (!list) return -1;
  delete *list;
  *list = nullptr;
  return 0;
}

// Stores the pointer only. A null object is accepted and takes up a position; TVKGP_GPList_Remove
// and WriteXml pass over such entries.
int TVKGP_GPList_Append(TVKGP_GPList *list, TVKGP_GP *gp) {
  if (!list) return -1;
  try {
    list->items.push_back(gp);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  return 0;
}

// Takes out all entries with exactly this name, not just the first, and leaves the objects alive
// for their owner. Comparing the sizes shows whether anything matched.
int TVKGP_GPList_Remove(TVKGP_GPList *list, const char *name) {
  if (!list || !name) return -1;
  const auto before = list->items.size();
  std::erase_if(list->items, [name](TVKGP_GP *gp) { return gp && gp->name && *gp->name == name; });
  return list->items.size() < before ? 0 : -1;
}

int TVKGP_GPList_GetSize(TVKGP_GPList *list, unsigned *size) {
  if (!list || !size) return -1;
  *size = static_cast<unsigned>(list->items.size());
  return 0;
}

int TVKGP_GPList_GetAt(TVKGP_GPList *list, int index, TVKGP_GP **gp) {
  if (!list || !gp || index < 0 || static_cast<size_t>(index) >= list->items.size()) return -1;
  *gp = list->items[static_cast<size_t>(index)];
  return 0;
}

int TVKGP_GP_GetName(TVKGP_GP *gp, char **out) { return GetField(gp, out, &TVKGP_GP::name); }
int TVKGP_GP_GetTitle(TVKGP_GP *gp, char **out) { return GetField(gp, out, &TVKGP_GP::title); }
int TVKGP_GP_GetValue(TVKGP_GP *gp, char **out) { return GetField(gp, out, &TVKGP_GP::value); }
int TVKGP_GP_GetDefaultValue(TVKGP_GP *gp, char **out) {
  return GetField(gp, out, &TVKGP_GP::defaultValue);
}
int TVKGP_GP_GetCircuitScopeId(TVKGP_GP *gp, char **out) {
  return GetField(gp, out, &TVKGP_GP::circuitScopeId);
}
int TVKGP_GP_GetDataPath(TVKGP_GP *gp, char **out) {
  return GetField(gp, out, &TVKGP_GP::dataPath);
}

int TVKGP_GP_GetUnit(TVKGP_GP *gp, char **out) {
  if (!gp || gp->type != TVKGP_TYPE_REAL) return -1;
  return GetField(gp, out, &TVKGP_GP::unit);
}

int TVKGP_GP_GetMinValue(TVKGP_GP *gp, char **out) {
  if (!gp || (gp->type != TVKGP_TYPE_REAL && gp->type != TVKGP_TYPE_INT)) return -1;
  return GetField(gp, out, &TVKGP_GP::minimum);
}

int TVKGP_GP_GetMaxValue(TVKGP_GP *gp, char **out) {
  if (!gp || (gp->type != TVKGP_TYPE_REAL && gp->type != TVKGP_TYPE_INT)) return -1;
  return GetField(gp, out, &TVKGP_GP::maximum);
}

// Stores the text without checking it against the type or the limits; null removes the value.
int TVKGP_GP_SetValue(TVKGP_GP *gp, const char *value) {
  if (!gp) return -1;
  gp->value = Opt(value);
  return 1;
}

int TVKGP_GP_SetUnit(TVKGP_GP *gp, const char *unit) {
  if (!gp || gp->type != TVKGP_TYPE_REAL) return -1;
  gp->unit = Opt(unit);
  return 1;
}

// Null is refused here, where TVKGP_GP_SetUnit would take it to clear the field, so a limit once
// set can be replaced but not removed.
int TVKGP_GP_SetMinValue(TVKGP_GP *gp, const char *text) {
  if (!gp || !text || (gp->type != TVKGP_TYPE_REAL && gp->type != TVKGP_TYPE_INT)) return -1;
  gp->minimum = text;
  return 1;
}

int TVKGP_GP_SetMaxValue(TVKGP_GP *gp, const char *text) {
  if (!gp || !text || (gp->type != TVKGP_TYPE_REAL && gp->type != TVKGP_TYPE_INT)) return -1;
  gp->maximum = text;
  return 1;
}

int TVKGP_GP_GetType(TVKGP_GP *gp, int *type) {
  if (!gp || !type) return -1;
  *type = gp->type;
  return 1;
}

int TVKGP_GP_GetEvalOrder(TVKGP_GP *gp, int *order) {
  if (!gp || !order) return -1;
  *order = gp->evalOrder;
  return 1;
}

int TVKGP_GP_SetEvalOrder(TVKGP_GP *gp, int order) {
  if (!gp) return -1;
  gp->evalOrder = order;
  return 1;
}

// An enumeration is not a type of its own but an integer with at least one string. Setting an
// empty list therefore turns it back into a plain integer.
int TVKGP_GP_IsEnum(TVKGP_GP *gp) {
  if (!gp) return -1;
  return gp->type == TVKGP_TYPE_INT && !gp->enumStrings.empty() ? 1 : 0;
}

int TVKGP_GP_GetEnum(TVKGP_GP *gp, char ***strings, int *count) {
  if (!strings || !count || TVKGP_GP_IsEnum(gp) != 1) return -1;
  const size_t n = gp->enumStrings.size();
  // Zeroed entries matter for the failure path below: the whole array is freed with its full
  // count, and free ignores the entries not yet filled.
  auto **array = static_cast<char **>(std::calloc(n, sizeof(char *)));
  if (!array) return -1;
  for (size_t i = 0; i < n; ++i) {
    array[i] = Dup(std::string_view(gp->enumStrings[i]));
    if (!array[i]) {
      TVKGP_StringList_Free(&array, static_cast<int>(n));
      return -1;
    }
  }
  *strings = array;
  *count = static_cast<int>(n);
  return 1;
}

int TVKGP_GP_SetEnum(TVKGP_GP *gp, char **strings, int count) {
  if (!gp || gp->type != TVKGP_TYPE_INT || (count > 0 && !strings)) return -1;
  // Gathers the strings apart and moves them in at the end, so the old list stays whole if a copy
  // throws. A null entry becomes an empty string, which keeps the positions of those after it.
  std::vector<std::string> copy;
  for (int i = 0; i < count; ++i) copy.emplace_back(strings[i] ? strings[i] : "");
  gp->enumStrings = std::move(copy);
  return 1;
}

int TVKGP_GP_IsLocalToSC(TVKGP_GP *gp) {
  if (!gp) return -1;
  if (gp->name && gp->name->find("zz__HIDDEN") != std::string::npos) return 1;
  // A data path equal to the name does not make the parameter local: name "Kp" with path "Kp" goes
  // on to the next test, while path "Main/Kp" answers 1.
  if (gp->dataPath && !gp->dataPath->empty() && (!gp->name || *gp->dataPath != *gp->name)) return 1;
  // Scope "0" counts the same as no scope.
  if (gp->circuitScopeId && !gp->circuitScopeId->empty() && *gp->circuitScopeId != "0") return 1;
  return 0;
}

}  // extern "C"
