// Pieces shared by the table readers and the in-memory store; not part of the
// library interface.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "runtime/tables/table_files.h"

namespace tvk::tables {

// 1 while tables read from files are also kept in the in-memory store.
extern int storeTablesInCache;

// Largest number of points a table may hold.
constexpr int kMaxTablePoints = 2147483647;

// Longest file name accepted by CommonFopen.
constexpr std::size_t kMaxFileNameLength = 512;

TableHeader *NewTableHeader();
void FreeTableHeader(TableHeader *header);
struct HeaderDeleter {
  void operator()(TableHeader *h) const { FreeTableHeader(h); }
};
using HeaderPtr = std::unique_ptr<TableHeader, HeaderDeleter>;

// Grows the units array of the header to at least n entries (new ones null).
void GrowHeaderUnits(TableHeader *header, int n);
// Sets unit i of the header to a copy of unit (null clears it), growing the array.
void SetHeaderUnitText(TableHeader *header, int index, const char *unit);
// Replaces the units of the header by copies of units[0..n-1].
void CopyUnitsIntoHeader(TableHeader *header, char *const *units, int n);
// Unit i of the header, or null.
const char *HeaderUnit(const TableHeader *header, int i);

// The unit lines of an XY header as they come: (entry, unit), entry N - 1
// naming column N. They are kept apart until the data gives the number of
// columns, so that a line naming a column far beyond any the file holds
// costs no array of that many entries.
using XyUnitLines = std::vector<std::pair<int, std::string>>;

// Reads the header of the open file and leaves the stream at the first data
// line. Returns false (after its message) when the header is invalid. The
// unit lines of an XY header go to xyUnits; without it they are skipped.
bool ReadTableHeader(FILE *file, TableHeader *header, XyUnitLines *xyUnits = nullptr);

// The keyword of a type code, "unknown" for codes without one.
const char *TableFormatKeyword(int code);

// Accepts the header's code when it is the expected one or -1; otherwise
// prints why and returns false.
bool CheckTableKind(const TableHeader *header, int expected, const char *name);

// Converts n values from the unit of the file to the requested unit.
// Returns 0 when nothing was done, 1 when converted, -1 on error.
int ConvertValues(const char *fileUnit, const char *wanted, double *values, long n,
                  const char *label);

// Converts with the header's unit fileIndex and the requested unit
// wantedIndex. The requested entry is looked at only when the file declares a
// unit for it.
int ConvertWithHeader(const TableHeader *header, int fileIndex, TableUnits wanted, int wantedIndex,
                      double *values, long n, const char *label);

// Allocations handed to callers, who release them with free().
template <class T>
T *MallocArray(std::size_t n) {
  if (n == 0) return nullptr;
  if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
  T *p = static_cast<T *>(std::malloc(n * sizeof(T)));
  if (!p) throw std::bad_alloc();
  return p;
}
template <class T>
T *MallocCopy(const T *src, std::size_t n) {
  T *p = MallocArray<T>(n);
  if (n) std::memcpy(p, src, n * sizeof(T));
  return p;
}
template <class T>
T *MallocCopy(const std::vector<T> &v) {
  return MallocCopy(v.data(), v.size());
}
// A malloc'd copy of a string (null for null); throws on failure.
char *MallocString(const char *s);

// "name = value": two single words, the name followed by at least one blank
// before "=". False when the text is not of this form.
bool SplitNameValue(const char *text, std::string *name, std::string *value);

// Prints a message naming a file on standard error (the format holds one %s).
void PrintNamed(const char *format, const char *name);

// Closes a stream on scope exit.
struct FileCloser {
  void operator()(FILE *f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A whole line reader over the kernel's cleaned-line reader, owning its buffer.
class LineReader {
 public:
  explicit LineReader(FILE *f) : file_(f) {}
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;
  // Next line without line end and leading spaces; skipEmpty 1 skips empty
  // lines. Null at end of file.
  char *Next(int skipEmpty = 1);

 private:
  FILE *file_;
  char *buf_ = nullptr;
  unsigned cap_ = 0;
};

// Where a reader takes its table from. A table of the store read from a file
// before (kind 2) comes first; otherwise the file is opened; a file that does
// not open falls back on a table added through the store's interface (kind 1).
// load(kind) copies a stored table out and returns true when there is one.
// Returns the open file, or null with *loaded telling whether the store gave
// the table; when neither did, cannotOpen has been printed with the name.
template <class Load>
FilePtr OpenOrLoad(const char *name, Load load, bool *loaded, const char *cannotOpen) {
  *loaded = load(2);
  if (*loaded) return FilePtr{};
  FilePtr f{CommonFopen(name, "r")};
  if (f) return f;
  *loaded = load(1);
  if (!*loaded) PrintNamed(cannotOpen, name);
  return FilePtr{};
}

// Reads one number at the start of text (after white space) as "%le" does;
// returns false when there is none.
bool ParseLeadingNumber(const char *text, double *value, const char **end = nullptr);

}  // namespace tvk::tables
