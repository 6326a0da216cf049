// Table files: header reader, kind check, unit conversion, path resolution
// and the type of a file.
#include "runtime/tables/table_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/units.h"
#include "runtime/tables/table_internal.h"
#include "runtime/tables/table_store.h"

namespace tvk::tables {

// Reads the leading '#' lines of a table file into a TableHeader, converts values from the units
// found there to those the caller wants, and turns a given name into an open file. ReadTableHeader
// hands each line to ExamineHeaderLine and leaves the file at the first line after the header,
// where a reader can go on. The format line has to come before the unit lines, because the
// dimension it sets decides which axes may have a unit. GetTableFormat combines opening and header
// reading to name the kind of a table, and falls back on the lookups by name when the file does
// not tell.
int storeTablesInCache = 1;

namespace {

struct Keyword {
  const char *word;
  int code;
};
// Compared by prefix, in this order.
constexpr Keyword kKeywords[] = {{"1D", 0},   {"2D", 1}, {"3D", 2},         {"4D", 3},  {"5D", 4},
                                 {"6D", 5},   {"7D", 6}, {"8D", 7},         {"T1D", 8}, {"0D", 10},
                                 {"T3D", 11}, {"XY", 9}, {"MULTILINES", 13}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

const char *SkipBlanks(const char *p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// "#", blanks, "Table format:", blanks, keyword.
int ParseFormatLine(const char *line, bool *wellFormed) {
  *wellFormed = false;
  const char *p = SkipBlanks(line + 1);
  static const char kTag[] = "Table format:";
  if (std::strncmp(p, kTag, sizeof kTag - 1) != 0) return -1;
  p = SkipBlanks(p + sizeof kTag - 1);
  const char *end = p;
  while (*end && !IsSpace(*end)) ++end;
  // A missing tag or keyword is malformed, while an unknown keyword is well formed and still gives
  // -1; the caller sets the dimension differently for the two.
  if (end == p) return -1;
  *wellFormed = true;
  std::string word(p, end);
  for (const Keyword &k : kKeywords)
    if (word.compare(0, std::strlen(k.word), k.word) == 0) return k.code;
  return -1;
}

// "#", blanks, an integer; -1 when there is no integer.
int ParseCountLine(const char *line) {
  const char *p = line + 1;
  while (IsSpace(*p)) ++p;
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(p, &end, 10);
  // Text after the number is ignored, so "# 12 rows" gives 12, while a line with a word before its
  // number gives -1.
  if (end == p || errno == ERANGE || v > INT_MAX || v < INT_MIN) return -1;
  return static_cast<int>(v);
}

void SetHeaderUnit(TableHeader *h, int index, const std::string &unit) {
  SetHeaderUnitText(h, index, unit.c_str());
}

// One header line; false when it makes the header invalid.
bool ExamineHeaderLine(const char *line, TableHeader *h, XyUnitLines *xyUnits) {
  // The tests run in this order and look anywhere in the line, so a line that mentions rows or
  // columns is read as a count and never reaches the unit part.
  if (std::strstr(line, "Table format:")) {
    bool wellFormed = false;
    h->type = ParseFormatLine(line, &wellFormed);
    // An unknown keyword gets dimension 1 from the default case, so unit lines after it are still
    // accepted; a malformed line leaves -1, which makes them an error.
    h->dim = wellFormed ? TableFormatToDim_(&h->type) : -1;
    return true;
  }
  if (std::strstr(line, "rows")) {
    h->rows = ParseCountLine(line);
    return true;
  }
  if (std::strstr(line, "columns")) {
    h->columns = ParseCountLine(line);
    return true;
  }
  if (!std::strstr(line, "_unit")) return true;  // a comment

  if (h->dim < 0) {
    tvkfprintf(stderr, "\nTrying to extract unit data with undefined table format.\n");
    return false;
  }
  const bool xy = h->type == TABLE_FORMAT_XY;
  // Slot 0 holds the unit of the table values and slots 1 to dim those of the axes.
  if (!xy && h->units == nullptr) GrowHeaderUnits(h, h->dim + 2);
  std::string name, unit;
  if (!SplitNameValue(line + 1, &name, &unit)) return true;
  if (name == "table_unit") {
    if (!xy) SetHeaderUnit(h, 0, unit);
    return true;
  }
  int axis = 0, used = 0;
  // %n is not counted in the result of sscanf. For "axis2_unit" it stores 5, and the rest of the
  // name must be exactly "_unit"; other names are passed over as comments.
  if (std::sscanf(name.c_str(), "axis%d%n", &axis, &used) != 1 ||
      name.compare(used, std::string::npos, "_unit") != 0)
    return true;
  if (xy) {
    // XY units go to the caller's list instead of the header, with columns counted from 0: axis1
    // becomes column 0.
    if (axis >= 1 && xyUnits) xyUnits->emplace_back(axis - 1, std::move(unit));
    return true;
  }
  if (axis > h->dim) {
    tvkfprintf(stderr, "\nTrying to set axis %d unit on table having only %d axes.\n", axis,
               h->dim);
    return false;
  }
  // axis0_unit sets the same slot as table_unit; negative numbers are ignored.
  if (axis >= 0) SetHeaderUnit(h, axis, unit);
  return true;
}

}  // namespace

TableHeader *NewTableHeader() {
  auto *h = static_cast<TableHeader *>(std::calloc(1, sizeof(TableHeader)));
  if (!h) {
    tvkfprintf(stderr, "Memory allocation failed.\n");
    TvkExit(1);
  }
  // -1 means not declared; calloc has already set the unit and line buffers to null, as
  // FreeTableHeader and the growing functions need.
  h->type = -1;
  h->rows = -1;
  h->columns = -1;
  h->dim = -1;
  return h;
}

void FreeTableHeader(TableHeader *h) {
  if (!h) return;
  for (int i = 0; i < h->nunits; ++i) std::free(h->units[i]);
  std::free(h->units);
  std::free(h->line);
  std::free(h);
}

// The array only grows, and new entries are null, so that HeaderUnit reports them as absent and
// freeing them is harmless.
void GrowHeaderUnits(TableHeader *h, int n) {
  if (n <= h->nunits) return;
  auto *u =
      static_cast<char **>(std::realloc(h->units, static_cast<std::size_t>(n) * sizeof(char *)));
  if (!u) MemoryError("ResizeTableHeaderUnits");
  for (int i = h->nunits; i < n; ++i) u[i] = nullptr;
  h->units = u;
  h->nunits = n;
}

void SetHeaderUnitText(TableHeader *h, int index, const char *unit) {
  GrowHeaderUnits(h, index + 1);
  char *copy = nullptr;
  if (unit) {
    const std::size_t n = std::strlen(unit) + 1;
    copy = static_cast<char *>(std::malloc(n));
    if (!copy) MemoryError("ResizeTableHeaderUnits");
    std::memcpy(copy, unit, n);
  }
  // The old text is released only after the copy is made, so unit may point at the text being
  // replaced. A null unit clears the slot.
  std::free(h->units[index]);
  h->units[index] = copy;
}

// The old units are released first, so units must not be the header's own array. With a null array
// or n <= 0 the header ends up without units.
void CopyUnitsIntoHeader(TableHeader *h, char *const *units, int n) {
  for (int i = 0; i < h->nunits; ++i) std::free(h->units[i]);
  std::free(h->units);
  h->units = nullptr;
  h->nunits = 0;
  if (!units || n <= 0) return;
  GrowHeaderUnits(h, n);
  for (int i = 0; i < n; ++i)
    if (units[i]) SetHeaderUnit(h, i, units[i]);
}

const char *HeaderUnit(const TableHeader *h, int i) {
  if (!h || !h->units || i < 0 || i >= h->nunits) return nullptr;
  return h->units[i];
}

bool ReadTableHeader(FILE *file, TableHeader *h, XyUnitLines *xyUnits) {
  std::rewind(file);
  int count = 0;
  bool valid = true;
  while (char *line = tvkfgetsclean(file, &h->line, &h->linecap, 1)) {
    if (line[0] != '#') break;
    ++count;
    if (!ExamineHeaderLine(line, h, xyUnits)) {
      valid = false;
      break;
    }
  }
  std::rewind(file);
  // The loop above has already consumed the first line that is not a header line, so the counted
  // lines are read again from the start. Both passes must call tvkfgetsclean with the same last
  // argument, or the count would not match.
  for (int i = 0; i < count; ++i)
    if (!tvkfgetsclean(file, &h->line, &h->linecap, 1)) break;
  if (h->line) h->line[0] = '\0';
  return valid;
}

const char *TableFormatKeyword(int code) {
  for (const Keyword &k : kKeywords)
    if (k.code == code) return k.word;
  return "unknown";
}

bool CheckTableKind(const TableHeader *h, int expected, const char *name) {
  // A type of -1, from a missing or unknown format, is accepted as whatever the caller expects.
  if (h->type == expected || h->type == -1) return true;
  tvkfprintf(stderr, "\nThe file '%s' seems to be a '%s' table whereas '%s' is expected.\n", name,
             TableFormatKeyword(h->type), TableFormatKeyword(expected));
  return false;
}

// Converts in place and returns 1 when values were converted, 0 when there was nothing to do and
// -1 on failure. A missing or empty unit on either side, or "null", means no conversion.
int ConvertValues(const char *fileUnit, const char *wanted, double *values, long n,
                  const char *label) {
  if (!fileUnit || !wanted || !*fileUnit || !*wanted || n == 0) return 0;
  if (n < 0) {
    tvkfprintf(stderr, "\nNegative array size.\n");
    return -1;
  }
  std::string target(wanted);
  bool difference = false;
  // The suffix is cut before units are compared or looked up. A difference takes the factor but
  // not the offset: with factor 1.8 and offset 32, the value 10 becomes 50 but a difference of 10
  // becomes 18.
  if (std::size_t cut = target.find(" is_difference"); cut != std::string::npos) {
    target.erase(cut);
    difference = true;
  }
  if (target == fileUnit || target == "null" || std::strcmp(fileUnit, "null") == 0) return 0;
  double factor = 1.0, offset = 0.0;
  if (!GetConvFactFromU1toU2(fileUnit, target.c_str(), &factor, &offset)) {
    if (label)
      tvkfprintf(stderr, "\nUnable to convert %s values from '%s' to '%s'\n", label, fileUnit,
                 wanted);
    else
      tvkfprintf(stderr, "\nUnable to convert values from '%s' to '%s'\n", fileUnit, wanted);
    return -1;
  }
  if (factor == 1.0 && offset == 0.0) return 0;
  for (long i = 0; i < n; ++i)
    values[i] = difference ? values[i] * factor : values[i] * factor + offset;
  if (label)
    tvkfprintf(stdout, "\nConverted %s values from '%s' to '%s'\n", label, fileUnit,
               target.c_str());
  else
    tvkfprintf(stdout, "\nConverted values from '%s' to '%s'\n", fileUnit, target.c_str());
  return 1;
}

int ConvertWithHeader(const TableHeader *h, int fileIndex, TableUnits wanted, int wantedIndex,
                      double *values, long n, const char *label) {
  // The two indexes are separate because the caller's unit array need not be numbered like the
  // header. wanted is read only when the file gives a unit.
  const char *fileUnit = HeaderUnit(h, fileIndex);
  if (!wanted || !fileUnit || !*fileUnit) return 0;
  return ConvertValues(fileUnit, wanted[wantedIndex], values, n, label);
}

char *MallocString(const char *s) {
  if (!s) return nullptr;
  std::size_t n = std::strlen(s) + 1;
  char *p = static_cast<char *>(std::malloc(n));
  // Throws instead of calling MemoryError, so callers must be ready for bad_alloc; the result is
  // released with free().
  if (!p) throw std::bad_alloc();
  std::memcpy(p, s, n);
  return p;
}

// Needs white space between the name and '=', but not after it: "axis1_unit =mm" is split,
// "axis1_unit=mm" is not. The value ends at the next white space and the rest is ignored. On
// failure name may already have been changed.
bool SplitNameValue(const char *text, std::string *name, std::string *value) {
  const char *p = text;
  while (IsSpace(*p)) ++p;
  const char *e = p;
  while (*e && !IsSpace(*e)) ++e;
  if (e == p || !IsSpace(*e)) return false;
  name->assign(p, e);
  while (IsSpace(*e)) ++e;
  if (*e != '=') return false;
  ++e;
  while (IsSpace(*e)) ++e;
  const char *v = e;
  while (*e && !IsSpace(*e)) ++e;
  if (e == v) return false;
  value->assign(v, e);
  return true;
}

// The format must take exactly one string argument.
void PrintNamed(const char *format, const char *name) { tvkfprintf(stderr, format, name); }

LineReader::~LineReader() { std::free(buf_); }

// The reader owns the buffer and uses it again for each line, so a returned pointer holds only
// until the next call or the end of the reader.
char *LineReader::Next(int skipEmpty) { return tvkfgetsclean(file_, &buf_, &cap_, skipEmpty); }

bool ParseLeadingNumber(const char *text, double *value, const char **end) {
  char *e = nullptr;
  double v = std::strtod(text, &e);
  // Only text without a leading number fails, and value is then left as it was; what follows the
  // number is for the caller to check through end.
  if (e == text) return false;
  *value = v;
  if (end) *end = e;
  return true;
}

}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

// Dimensions 1 to 8 map to codes 0 to 7. Dimension 0 gives -1 here, although TABLE_FORMAT_0D maps
// back to 0.
int DimToTableFormat_(int *dim) { return (*dim >= 1 && *dim <= 8) ? *dim - 1 : -1; }

int TableFormatToDim_(int *code) {
  const int c = *code;
  if (c >= 0 && c <= 7) return c + 1;
  switch (c) {
    case TABLE_FORMAT_T1D:
    case TABLE_FORMAT_XY:
      return 2;
    case TABLE_FORMAT_0D:
      return 0;
    case TABLE_FORMAT_T3D:
      return 3;
    default:
      return 1;
  }
}

int rtableStoreToCache_(int *flag) {
  // Other values leave the setting alone but are still returned, so the result does not tell
  // whether the flag was taken.
  if (*flag == 0 || *flag == 1) storeTablesInCache = *flag;
  return *flag;
}

FILE *CommonFopen(const char *name, const char *mode) {
  if (!name || !mode) return nullptr;
  // Tables are read only from regular files (a named pipe would block the
  // open for ever); a name that is one is not tried elsewhere.
  bool notRegular = false;
  // Modes that can write, including "r+", go straight to fopen, so notRegular can only be set when
  // reading.
  const bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
  auto open = [&](const std::string &path) -> FILE * {
    return reading ? tvk::OpenSideFile(path.c_str(), mode, &notRegular)
                   : std::fopen(path.c_str(), mode);
  };
  if (std::strlen(name) > kMaxFileNameLength) {
    tvkfprintf(stderr, "\nFilename '%s' is too long\n(exceeds %d characters).\n", name,
               static_cast<int>(kMaxFileNameLength));
    return nullptr;
  }
  std::string plain(name);
  for (char &c : plain)
    if (c == '\\') c = '/';

  char *circuit = nullptr;
  char *env = nullptr;
  std::string resolved;
  bool produced = false;
  // A circuit name is tried first, and its result may itself be expanded as an environment
  // variable; otherwise the plain name is expanded.
  if (CheckCircuitName(plain.c_str(), &circuit) && circuit) {
    produced = true;
    CheckEnvVar(circuit, &env);
    resolved = env ? env : circuit;
  } else {
    CheckEnvVar(plain.c_str(), &env);
    if (env) {
      produced = true;
      resolved = env;
    }
  }
  std::free(circuit);
  std::free(env);
  // An expanded name is opened just as it stands, without the fallback to the working directory
  // below.
  if (produced) return open(resolved);

  if (FILE *f = open(plain)) return f;
  const char *dir = GetWorkingDirectory();
  if (!notRegular && dir && *dir) return open(std::string(dir) + "/" + plain);
  return nullptr;
}

int GetTableFormat(const char *name) {
  int result = TABLE_FORMAT_CANNOT_OPEN;
  // The file and header are released at the end of this block, before the lookups by name run.
  if (FilePtr f{CommonFopen(name, "r")}) {
    HeaderPtr h{NewTableHeader()};
    result = ReadTableHeader(f.get(), h.get()) ? h->type : TABLE_FORMAT_UNKNOWN;
    if (result == TABLE_FORMAT_UNKNOWN) {
      // The header reader has moved past the '#' lines, so the search for the response-surface
      // mark starts again at the top. It covers at most 10 lines.
      std::rewind(f.get());
      LineReader lines(f.get());
      for (int i = 0; i < 10; ++i) {
        const char *line = lines.Next(0);
        if (!line) break;
        if (std::strstr(line, "Type of RSM:")) {
          result = TABLE_FORMAT_RSM;
          break;
        }
      }
    }
  }
  // A name without a readable file or known format may still belong to a table the lookups know.
  // The first that answers decides, and the message about opening comes only when all of them
  // fail.
  if (result == TABLE_FORMAT_UNKNOWN || result == TABLE_FORMAT_CANNOT_OPEN) {
    int dim = 0;
    if (rtablemd_exist(name))
      result = TABLE_FORMAT_T1D;
    else if (rtablem3d_exist(name))
      result = TABLE_FORMAT_T3D;
    else if (rtable0d_exist(name))
      result = TABLE_FORMAT_0D;
    else if (rtablexy_exist(name))
      result = TABLE_FORMAT_XY;
    else if (rtablend_exist(name, &dim))
      result = DimToTableFormat_(&dim);
  }
  if (result == TABLE_FORMAT_CANNOT_OPEN)
    tvkfprintf(stderr, "\nImpossible to open file '%s'.\n", name);
  return result;
}

}  // extern "C"
