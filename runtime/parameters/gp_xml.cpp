// XML form of a global-parameter set (".tvkgp"): writer and Expat readers.
//
// No exception may cross Expat's C frames: every handler catches, stops the
// parser and keeps the exception, which is rethrown once XML_Parse returned.
#include "runtime/parameters/gp_internal.h"

#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace tvkgp {

namespace {

// Writes parameter objects as XML and reads them back, either as whole objects or as names only.
// On reading, ParseChunks feeds the file to Expat, whose callbacks pass through Guard to the
// reader struct given as user data; the reader gathers text between start and end tags and files
// each finished parameter as model or local. Results reach the caller's vectors only after the
// whole document has parsed. Text passes through in UTF-8 without conversion, so Latin-1 objects
// need ObjectToUtf8 before writing.
constexpr const char *kList = "GLOBAL_PARAMS_LIST";
constexpr const char *kParameter = "PARAMETER";
constexpr const char *kEvalOrder = "EVAL_ORDER";
constexpr const char *kType = "TYPE";
constexpr const char *kEnumList = "ENUM_LIST";
constexpr const char *kEnum = "ENUM";
constexpr const char *kEnumString = "ENUM_STRING";

// Text fields in the order they are written.
struct FieldTag {
  const char *tag;
  OptString TVKGP_GP::*field;
};
// Serves both directions: WriteXml walks it in order and FindField searches it on reading, so a
// new row adds a text field to both. TYPE and the enumeration strings are handled apart, as they
// are not optional strings.
constexpr FieldTag kFields[] = {
    {"VARNAME", &TVKGP_GP::name},       {"TITLE", &TVKGP_GP::title},
    {"VALUE", &TVKGP_GP::value},        {"DEFAULT", &TVKGP_GP::defaultValue},
    {"MIN_VALUE", &TVKGP_GP::minimum},  {"MAX_VALUE", &TVKGP_GP::maximum},
    {"UNIT", &TVKGP_GP::unit},          {"CIRCUIT_SCOPE_ID", &TVKGP_GP::circuitScopeId},
    {"DATA_PATH", &TVKGP_GP::dataPath},
};

const FieldTag *FindField(const char *name) {
  for (const FieldTag &f : kFields)
    if (std::strcmp(f.tag, name) == 0) return &f;
  return nullptr;
}

// Works in one pass over the input, so the ampersand of an inserted entity is not escaped again:
// a<b becomes a&lt;b.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

struct ParserDeleter {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// Common part of the handler states: the parser, to stop it, and the
// exception caught inside a handler.
struct HandlerBase {
  XML_Parser parser = nullptr;
  std::exception_ptr error;

  template <typename F>
  void Guard(F f) {
    // Expat may still deliver a callback after it was told to stop; this keeps the reader
    // untouched from then on and preserves the first exception.
    if (error) return;
    try {
      f();
    } catch (...) {
      error = std::current_exception();
      XML_StopParser(parser, XML_FALSE);
    }
  }
};

// Feeds the file to the parser in chunks; 0 on success, -1 after printing
// the parser's error. A handler's exception is rethrown here.
int ParseChunks(FILE *file, HandlerBase &state, size_t chunk) {
  std::vector<char> buffer(chunk);
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, chunk, file);
    // A short read marks the end. A file of exactly 4096 bytes read in chunks of 2048 takes a
    // third round with n = 0, which only tells the parser that the document is complete.
    const bool last = n < chunk;
    const XML_Status status =
        XML_Parse(state.parser, buffer.data(), static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    // Has to come before the status test: a parser stopped by Guard also reports an error, and the
    // real cause would be lost.
    if (state.error) std::rethrow_exception(state.error);
    if (status == XML_STATUS_ERROR) {
      std::fprintf(stderr, "%s at line %lu\n", XML_ErrorString(XML_GetErrorCode(state.parser)),
                   static_cast<unsigned long>(XML_GetCurrentLineNumber(state.parser)));
      return -1;
    }
    if (last) return 0;
  }
}

// ---- reading whole parameters ----

struct ObjectReader : HandlerBase {
  // Set by the latest start tag: 1 for the list, 2 for a parameter, 3 for an element whose text is
  // kept, 0 for others. End tags leave it alone, which is why inField is needed too.
  int state = 0;
  bool inField = false;
  // Text of the open element, absent until the first characters arrive. An empty element thus
  // leaves its field absent rather than empty.
  OptString text;
  std::unique_ptr<TVKGP_GP> current;
  bool haveLists = false;
  std::vector<TVKGP_GP *> model;
  std::vector<TVKGP_GP *> local;

  // Frees what was gathered when parsing failed or threw. After success ReadXml has already
  // emptied both vectors.
  ~ObjectReader() {
    DestroyAll(model);
    DestroyAll(local);
  }

  void Start(const char *name, const char **attrs) {
    if (std::strcmp(name, kList) == 0) {
      haveLists = true;
      state = 1;
    } else if (std::strcmp(name, kParameter) == 0) {
      current = std::make_unique<TVKGP_GP>();
      state = 2;
      for (int i = 0; attrs[i]; i += 2) {
        if (std::strcmp(attrs[i], kEvalOrder) != 0) continue;
        char *end = nullptr;
        const long v = std::strtol(attrs[i + 1], &end, 10);
        // The whole attribute must be a decimal number within the 32-bit range. For "12x" the end
        // pointer stops at the x, so the object keeps its default order.
        if (end != attrs[i + 1] && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX)
          current->evalOrder = static_cast<int>(v);
      }
    } else if (std::strcmp(name, kType) == 0 || std::strcmp(name, kEnumString) == 0 ||
               FindField(name)) {
      state = 3;
      inField = true;
    } else {
      state = 0;
    }
  }

  void Characters(const char *s, int len) {
    // After a field closes, state is still 3 but inField is false, so the line breaks and tabs
    // between elements are not taken for text.
    if (state != 3 || !inField) return;
    if (!text) text.emplace();
    // Appends because Expat may deliver one element's text in several pieces, for instance across
    // a chunk border.
    text->append(s, static_cast<size_t>(len));
  }

  void End(const char *name) {
    if (std::strcmp(name, kParameter) == 0) {
      if (current && haveLists) {
        // Decided only at the end tag, since the test needs the name, data path and scope, which
        // may come in any order.
        auto &target = TVKGP_GP_IsLocalToSC(current.get()) == 1 ? local : model;
        target.push_back(current.get());  // the list owns it only once the push succeeded
        current.release();
      }
      // Deletes a parameter found before any list was opened; after release it has nothing left to
      // delete.
      current.reset();
    } else if (current && std::strcmp(name, kType) == 0) {
      // Accepts exactly one digit from 1 to 3, the TVKGP_TYPE values; other text leaves the type
      // as it was.
      if (text && (*text == "1" || *text == "2" || *text == "3")) current->type = (*text)[0] - '0';
    } else if (current && std::strcmp(name, kEnumString) == 0) {
      if (text) current->enumStrings.push_back(*text);
    } else if (const FieldTag *f = FindField(name); f && current) {
      (*current).*(f->field) = text;
    }
    text.reset();
    inField = false;
  }
};

void XMLCALL ObjStart(void *ud, const XML_Char *name, const XML_Char **attrs) {
  auto *r = static_cast<ObjectReader *>(ud);
  r->Guard([&] { r->Start(name, attrs); });
}
void XMLCALL ObjEnd(void *ud, const XML_Char *name) {
  auto *r = static_cast<ObjectReader *>(ud);
  r->Guard([&] { r->End(name); });
}
void XMLCALL ObjChars(void *ud, const XML_Char *s, int len) {
  auto *r = static_cast<ObjectReader *>(ud);
  r->Guard([&] { r->Characters(s, len); });
}

// ---- reading names only ----

struct NameReader : HandlerBase {
  int state = 0;
  bool inName = false;
  // Set by the mere presence of a DATA_PATH element, whose text is not gathered.
  bool markedLocal = false;
  std::string name;
  std::vector<std::string> model;
  std::vector<std::string> local;

  void Start(const char *tag) {
    if (std::strcmp(tag, "VARNAME") == 0) {
      state = 4;
      inName = true;
    } else if (std::strcmp(tag, "DATA_PATH") == 0) {
      markedLocal = true;
      state = 0;
    } else {
      state = 0;
    }
  }
  void Characters(const char *s, int len) {
    // Names often arrive in pieces, as ReadXmlNames reads only 32 bytes at a time.
    if (state == 4 && inName) name.append(s, static_cast<size_t>(len));
  }
  void End(const char *tag) {
    if (std::strcmp(tag, "VARNAME") == 0) {
      inName = false;
    } else if (std::strcmp(tag, kParameter) == 0) {
      (markedLocal ? local : model).push_back(name);
      // Both must be reset for each parameter, or the next name would be appended to this one and
      // inherit its mark.
      name.clear();
      markedLocal = false;
    }
  }
};

void XMLCALL NameStart(void *ud, const XML_Char *name, const XML_Char **) {
  auto *r = static_cast<NameReader *>(ud);
  r->Guard([&] { r->Start(name); });
}
void XMLCALL NameEnd(void *ud, const XML_Char *name) {
  auto *r = static_cast<NameReader *>(ud);
  r->Guard([&] { r->End(name); });
}
void XMLCALL NameChars(void *ud, const XML_Char *s, int len) {
  auto *r = static_cast<NameReader *>(ud);
  r->Guard([&] { r->Characters(s, len); });
}

// The parser keeps a bare pointer to the reader, and the reader one to the parser for Guard. The
// reader must therefore stay in place until parsing ends; the callers declare it first, so it is
// also destroyed last.
template <typename Reader>
ParserPtr MakeParser(Reader &reader, XML_StartElementHandler start, XML_EndElementHandler end,
                     XML_CharacterDataHandler chars) {
  ParserPtr parser(XML_ParserCreate(nullptr));
  if (!parser) throw std::bad_alloc();
  reader.parser = parser.get();
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), start, end);
  XML_SetCharacterDataHandler(parser.get(), chars);
  return parser;
}

}  // namespace

int WriteXml(FILE *file, const std::vector<TVKGP_GP *> &objects) {
  if (!file) return -1;
  if (std::fprintf(file, "<?xml version=\"%s\" encoding=\"%s\"?>\n", "1.0", "UTF-8") < 0 ||
      std::fprintf(file, "<!DOCTYPE %s>\n", "GP") < 0)
    return -1;
  std::fprintf(file, "<%s>\n", kList);
  for (const TVKGP_GP *gp : objects) {
    if (!gp) continue;
    std::fprintf(file, "%s<%s %s=\"%s\">\n", "\t", kParameter, kEvalOrder,
                 Escape(std::to_string(gp->evalOrder)).c_str());
    std::fprintf(file, "%s<%s>%d</%s>\n", "\t\t", kType, gp->type, kType);
    for (const FieldTag &f : kFields) {
      const OptString &s = gp->*(f.field);
      // Absent and empty fields are both left out, so an empty string comes back as absent after a
      // round trip.
      if (!s || s->empty()) continue;
      std::fprintf(file, "%s<%s>%s</%s>\n", "\t\t", f.tag, Escape(*s).c_str(), f.tag);
    }
    if (!gp->enumStrings.empty()) {
      std::fprintf(file, "%s<%s>\n", "\t\t", kEnumList);
      for (const std::string &e : gp->enumStrings) {
        std::fprintf(file, "%s<%s>\n", "\t\t\t", kEnum);
        if (!e.empty())
          std::fprintf(file, "%s<%s>%s</%s>\n", "\t\t\t\t", kEnumString, Escape(e).c_str(),
                       kEnumString);
        std::fprintf(file, "%s</%s>\n", "\t\t\t", kEnum);
      }
      std::fprintf(file, "%s</%s>\n", "\t\t", kEnumList);
    }
    std::fprintf(file, "%s</%s>\n", "\t", kParameter);
  }
  std::fprintf(file, "</%s>\n", kList);
  return 0;
}

// Replaces the contents of both vectors without deleting objects already in them, so they should
// come in empty. On success the caller owns the objects.
int ReadXml(FILE *file, std::vector<TVKGP_GP *> &model, std::vector<TVKGP_GP *> &local) {
  if (!file) return -1;
  ObjectReader reader;
  ParserPtr parser = MakeParser(reader, ObjStart, ObjEnd, ObjChars);
  if (ParseChunks(file, reader, 2048) != 0) return -1;
  model = std::move(reader.model);
  local = std::move(reader.local);
  // Ownership has moved to the caller; the reader's destructor must find nothing to delete.
  reader.model.clear();
  reader.local.clear();
  return 0;
}

int ReadXmlNames(FILE *file, std::vector<std::string> &model, std::vector<std::string> &local) {
  if (!file) return -1;
  NameReader reader;
  ParserPtr parser = MakeParser(reader, NameStart, NameEnd, NameChars);
  if (ParseChunks(file, reader, 32) != 0) return -1;
  model = std::move(reader.model);
  local = std::move(reader.local);
  return 0;
}

namespace {

template <typename F>
int WithFile(const std::string &path, F read) {
  FILE *raw = OpenForReading(path);
  if (!raw) return -1;
  FilePtr file(raw);
  const int rc = read(file.get());
  // The handle is released first so that it is closed just once and the result of closing can be
  // checked; a failed close turns a good read into -1.
  if (std::fclose(file.release()) != 0) return -1;
  return rc;
}

}  // namespace

int ReadXmlFile(const std::string &path, std::vector<TVKGP_GP *> &model,
                std::vector<TVKGP_GP *> &local) {
  // Reads into vectors of its own, so the caller's lists are only extended after full success.
  // They may already hold objects when a close fails, hence the cleanup below.
  std::vector<TVKGP_GP *> m, l;
  const int rc = WithFile(path, [&](FILE *f) { return ReadXml(f, m, l); });
  if (rc != 0) {
    DestroyAll(m);
    DestroyAll(l);
    return -1;
  }
  model.insert(model.end(), m.begin(), m.end());
  local.insert(local.end(), l.begin(), l.end());
  return 0;
}

// Unlike ReadXmlFile, which appends, a successful read here replaces what the two vectors held.
int ReadXmlNamesFile(const std::string &path, std::vector<std::string> &model,
                     std::vector<std::string> &local) {
  return WithFile(path, [&](FILE *f) { return ReadXmlNames(f, model, local); });
}

}  // namespace tvkgp
