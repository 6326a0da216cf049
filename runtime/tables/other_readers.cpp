// Readers of XY matrices, text-line lists, response-surface files, linear
// models and state-space files.
#include "runtime/tables/other_readers.h"

#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/response_surface.h"
#include "runtime/tables/table_internal.h"
#include "runtime/tables/table_store.h"

namespace tvk::tables {
namespace {

// Loads XY tables, line lists, response surfaces and matrix models from text files into heap
// arrays handed to the caller. The XY and line-list readers ask the in-memory table store before
// they open the file, and add what they read to it when caching is on; the others go straight to
// the file. Sizes declared in a response-surface or model file are checked against the rest of the
// file before the arrays are allocated. RsmReader and Matrices own partial results, so an early
// return frees them, and a successful read ends by moving the pointers out.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Accepts a null list and null entries, so a zero-filled list that was only partly read can be
// freed with its full length.
void FreeStrings(char **list, std::size_t n) {
  if (!list) return;
  for (std::size_t i = 0; i < n; ++i) std::free(list[i]);
  std::free(list);
}

// ---- XY ----

// Numbers of one XY line: separators and tabs count as blanks; the first
// field that is not a number ends the line.
void ParseXyRow(char *line, const char *separators, std::vector<double> &row) {
  // The separators are overwritten in the caller's line buffer, so the text is changed after this
  // call. Because they become blanks, neighbouring separators do not make an empty cell: with ";"
  // the line "1;;2" gives the two numbers 1 and 2, and "1;2;abc;4" gives 1 and 2 because parsing
  // stops at abc.
  row.clear();
  for (char *p = line; *p; ++p)
    if (*p == '\t' || (separators && std::strchr(separators, *p))) *p = ' ';
  const char *p = line;
  for (;;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    double v;
    if (!ParseLeadingNumber(p, &v)) break;
    // The scan goes on to the next blank rather than to the end of the number, so characters
    // attached to a number are dropped with its field.
    row.push_back(v);
    while (*p && *p != ' ') ++p;
  }
}

bool ReadXyFile(FILE *f, const char *name, const char *separators, TableHeader *h, int *rowsOut,
                int *colsOut, double **dataOut) {
  try {
    // Unit lines found in the header wait here until the data is read, because the number of
    // columns is known only then.
    XyUnitLines units;
    if (!ReadTableHeader(f, h, &units)) {
      tvkfprintf(stderr, "\nCheck header of file '%s'.\n", name);
      return false;
    }
    if (!CheckTableKind(h, TABLE_FORMAT_XY, name)) return false;
    std::vector<std::vector<double>> rows;
    std::vector<double> row;
    std::size_t columns = 0;
    LineReader lines(f);
    while (char *line = lines.Next()) {
      ParseXyRow(line, separators, row);
      // Blank lines and lines that start with text add no row, so row numbers in the messages
      // count data rows, not lines of the file.
      if (row.empty()) continue;
      columns = std::max(columns, row.size());
      rows.push_back(row);
      // The limit applies to the full rectangle with short rows padded, which is what gets
      // allocated below: one wide row raises the count for the rows before it too. It also keeps
      // both counts small enough for the int outputs.
      if (rows.size() * columns > static_cast<std::size_t>(kMaxTablePoints)) {
        tvkfprintf(stderr,
                   "The total number of points (more than %d) in '%s' will reach machine limits.\n",
                   kMaxTablePoints, name);
        return false;
      }
    }
    const std::size_t nrows = rows.size();
    std::size_t shortRows = 0, firstShort = 0;
    // Runs from the last row to the first so that firstShort ends up as the lowest short row.
    for (std::size_t i = nrows; i-- > 0;)
      if (rows[i].size() < columns) {
        ++shortRows;
        firstShort = i;
      }
    if (shortRows > 0)
      tvkfprintf(stderr,
                 "\n%d row(s) of file '%s' hold fewer than %d numbers (the first is row %d); their "
                 "missing cells are 0.\n",
                 static_cast<int>(shortRows), name, static_cast<int>(columns),
                 static_cast<int>(firstShort) + 1);
    // The result is stored by columns: with 2 rows, the cell in row 1, column 2 (from 0) lies at 2
    // * 2 + 1 = 5. Cells that a short row lacks keep the 0.0 given here.
    std::vector<double> data(nrows * columns, 0.0);
    for (std::size_t i = 0; i < nrows; ++i)
      for (std::size_t j = 0; j < rows[i].size(); ++j) data[j * nrows + i] = rows[i][j];
    *rowsOut = static_cast<int>(nrows);
    *colsOut = static_cast<int>(columns);
    tvkfprintf(stdout, "Read %d rows and %d columns from file %s.\n", *rowsOut, *colsOut, name);
    // Only the units of the table's columns are kept, the later line for a
    // column winning.
    GrowHeaderUnits(h, *colsOut);
    for (const auto &[entry, unit] : units)
      if (entry < *colsOut) SetHeaderUnitText(h, entry, unit.c_str());
    if (storeTablesInCache == 1)
      StoreXy(name, *rowsOut, *colsOut, data.data(), h->units, h->nunits, 2);
    *dataOut = MallocCopy(data);
  } catch (const std::bad_alloc &) {
    tvkfprintf(stderr, "Memory allocation failed when reading '%s'.\n", name);
    return false;
  }
  return true;
}

// ---- response surfaces ----

// Lines of at most 2047 characters without their line end (LF or CR LF); a
// longer line comes in pieces. One line can be handed back.
class RsmLines {
 public:
  explicit RsmLines(FILE *f) : file_(f) {}
  const char *Next() {
    // A line handed back is still in buf_, so it is returned again without touching the file. This
    // holds only until the next real read, which is why just one line can be pushed back.
    if (pushed_) {
      pushed_ = false;
      return buf_;
    }
    if (!std::fgets(buf_, sizeof buf_, file_)) return nullptr;
    std::size_t n = std::strlen(buf_);
    // The LF goes first and the CR second, since the CR is the last character only once the LF has
    // been removed.
    if (n && buf_[n - 1] == '\n') buf_[--n] = '\0';
    if (n && buf_[n - 1] == '\r') buf_[--n] = '\0';
    return buf_;
  }
  void PushBack() { pushed_ = true; }
  FILE *file() const { return file_; }

 private:
  FILE *file_;
  char buf_[2048];
  bool pushed_ = false;
};

// Returns false for a blank line and leaves *word as it was.
bool FirstWord(const char *line, std::string *word) {
  const char *p = line;
  while (IsSpace(*p)) ++p;
  const char *e = p;
  while (*e && !IsSpace(*e)) ++e;
  if (e == p) return false;
  word->assign(p, e);
  return true;
}

// Parses one response-surface file and owns what it has read until Deliver moves it out. Read runs
// once and Deliver follows only if Read returned true; otherwise the destructor frees the partial
// lists and blocks.
class RsmReader {
 public:
  RsmReader(const char *name, FILE *f, int *responseCount)
      : name_(name), lines_(f), responses_(*responseCount) {}
  ~RsmReader() { Release(); }

  bool Read(bool wantFactorNames, bool wantResponseNames, bool wantUnused);

  // Hands the results over; the reader then owns nothing.
  void Deliver(int *factorCount, int *responseCount, char ***factorNames, char ***responseNames,
               double ****blocks, char ***unusedNames, char ***unusedValues, int *type) {
    *factorCount = factors_;
    *responseCount = responses_;
    *type = type_;
    *blocks = blocks_;
    // Each member is cleared once its list is handed over or freed, so that the destructor does
    // not free it a second time.
    blocks_ = nullptr;
    if (factorNames)
      *factorNames = factorNames_;
    else
      FreeStrings(factorNames_, nFactorNames_);
    factorNames_ = nullptr;
    if (responseNames)
      *responseNames = responseNames_;
    else
      FreeStrings(responseNames_, nResponseNames_);
    responseNames_ = nullptr;
    if (unusedNames)
      *unusedNames = unusedNames_;
    else
      FreeStrings(unusedNames_, nUnused_);
    if (unusedValues)
      *unusedValues = unusedValues_;
    else
      FreeStrings(unusedValues_, nUnused_);
    unusedNames_ = unusedValues_ = nullptr;
  }
  int type() const { return type_; }

 private:
  bool ReadNames(int n, char ***out, std::size_t *count, bool wanted, const char *error);
  bool ReadUnused(int n, bool wanted);
  bool ReadBlock(double ***block);
  void FreeBlock(double **block, int rows) {
    if (!block) return;
    // Rows not reached yet are null because the row table comes from calloc, so a half-read block
    // can be freed with its full row count.
    for (int i = 0; i < rows; ++i) std::free(block[i]);
    std::free(block);
  }
  void Release() {
    if (blocks_) {
      // One row count serves for every block, because Read refuses a change of type or factor
      // count after the first matrix. Entries past blocksRead_ are null and are skipped by
      // FreeBlock.
      for (int r = 0; r < listSize_; ++r) FreeBlock(blocks_[r], blockRows_);
      std::free(blocks_);
      blocks_ = nullptr;
    }
    FreeStrings(factorNames_, nFactorNames_);
    FreeStrings(responseNames_, nResponseNames_);
    FreeStrings(unusedNames_, nUnused_);
    FreeStrings(unusedValues_, nUnused_);
    factorNames_ = responseNames_ = unusedNames_ = unusedValues_ = nullptr;
  }

  const char *name_;
  RsmLines lines_;
  int responses_;
  int factors_ = 0;
  int type_ = -1;
  double ***blocks_ = nullptr;
  int listSize_ = 0;
  // Index of the next free entry of blocks_, and at the end the number to compare with responses_.
  int blocksRead_ = 0;
  int blockRows_ = 0;
  char **factorNames_ = nullptr;
  std::size_t nFactorNames_ = 0;
  char **responseNames_ = nullptr;
  std::size_t nResponseNames_ = 0;
  char **unusedNames_ = nullptr;
  char **unusedValues_ = nullptr;
  // Length used to free both unused-input lists; it follows the reading and ends as the full
  // allocated length.
  std::size_t nUnused_ = 0;
};

// Reads n names, one per non-blank line, into a list with one extra null entry at the end. Names
// that are not wanted are still consumed, so that the next line read belongs to the next section.
bool RsmReader::ReadNames(int n, char ***out, std::size_t *count, bool wanted, const char *error) {
  // One name line (a word and its line end) per name.
  if (!tvk::RestOfFileHolds(lines_.file(), static_cast<unsigned long long>(n))) {
    tvkfprintf(stderr, "%s", error);
    return false;
  }
  if (wanted) {
    *out = static_cast<char **>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(char *)));
    // The code below relies on MemoryError not coming back, since the loop writes through *out.
    if (!*out) MemoryError("rsmread");
    *count = static_cast<std::size_t>(n);
  }
  std::string word;
  for (int i = 0; i < n;) {
    const char *line = lines_.Next();
    if (!line) {
      tvkfprintf(stderr, "%s", error);
      return false;
    }
    // A blank line is not counted, so i advances only when a name has been found.
    if (!FirstWord(line, &word)) continue;
    if (wanted) {
      try {
        (*out)[i] = MallocString(word.c_str());
      } catch (const std::bad_alloc &) {
        MemoryError("rsmread");
      }
    }
    ++i;
  }
  return true;
}

// Reads up to n name and value pairs. The section may hold fewer than it declares: a line with
// "factor(s):" ends it early. A second such section replaces the first, whose lists are freed at
// the start.
bool RsmReader::ReadUnused(int n, bool wanted) {
  FreeStrings(unusedNames_, nUnused_);
  FreeStrings(unusedValues_, nUnused_);
  unusedNames_ = unusedValues_ = nullptr;
  nUnused_ = 0;
  // A name and a value per line.
  if (!tvk::RestOfFileHolds(lines_.file(), 2ULL * static_cast<unsigned long long>(n))) {
    tvkfprintf(stderr, "\nError occured while reading unused input names.\n");
    return false;
  }
  if (wanted) {
    unusedNames_ =
        static_cast<char **>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(char *)));
    unusedValues_ =
        static_cast<char **>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(char *)));
    if (!unusedNames_ || !unusedValues_) MemoryError("rsmread");
  }
  std::string name, value;
  int read = 0;
  while (read < n) {
    const char *line = lines_.Next();
    if (!line) {
      tvkfprintf(stderr, "\nError occured while reading unused input names.\n");
      return false;
    }
    if (std::strstr(line, "factor(s):")) {
      // This line opens the next section, so it is handed back for the main loop in Read to
      // interpret.
      lines_.PushBack();
      break;
    }
    // Lines that do not split into a name and a value are passed over without using up one of the
    // n entries.
    if (!SplitNameValue(line, &name, &value)) continue;
    if (wanted) {
      try {
        unusedNames_[read] = MallocString(name.c_str());
        unusedValues_[read] = MallocString(value.c_str());
      } catch (const std::bad_alloc &) {
        MemoryError("rsmread");
      }
      nUnused_ = static_cast<std::size_t>(read) + 1;
    }
    ++read;
  }
  // Covers the whole allocation, including the closing null. After an early end the entries that
  // were not read are null as well, so the first null name marks the end of the list.
  if (wanted) nUnused_ = static_cast<std::size_t>(n) + 1;
  return true;
}

// Reads one coefficient matrix, one line per row. Its shape follows from the type and the factor
// count, so both must have been read before the first START line. On failure the partial block is
// freed here and *blockOut is left alone.
bool RsmReader::ReadBlock(double ***blockOut) {
  int rows = 0, cols = 0;
  if (!RsmBlockShape(type_, factors_, &rows, &cols)) {
    tvkfprintf(stderr,
               "\nThe type of response surface in '%s' is not defined before its first matrix.\n",
               name_);
    return false;
  }
  if (!tvk::RestOfFileHolds(lines_.file(), static_cast<unsigned long long>(rows) *
                                               static_cast<unsigned long long>(cols))) {
    tvkfprintf(stderr, "\nAn error occurs while reading quadratic matrix in '%s'.\n", name_);
    return false;
  }
  auto **block =
      static_cast<double **>(std::calloc(static_cast<std::size_t>(rows), sizeof(double *)));
  if (!block) MemoryError("rsmread");
  for (int i = 0; i < rows; ++i) {
    block[i] = static_cast<double *>(std::calloc(static_cast<std::size_t>(cols), sizeof(double)));
    if (!block[i]) MemoryError("rsmread");
    const char *line = lines_.Next();
    if (!line) {
      tvkfprintf(stderr, "\nAn error occurs while reading quadratic matrix in '%s'.\n", name_);
      FreeBlock(block, rows);
      return false;
    }
    const char *p = line;
    for (int j = 0; j < cols; ++j) {
      const char *end = nullptr;
      if (!ParseLeadingNumber(p, &block[i][j], &end)) {
        tvkfprintf(stderr, "Bad number format for quadratic matrix.\n");
        FreeBlock(block, rows);
        return false;
      }
      // Goes on behind the next semicolon: in "1;2;3" the text left after the first number is
      // ";2;3" and parsing resumes at "2;3". Without a semicolon it resumes right after the number
      // just read.
      const char *semi = std::strchr(end, ';');
      p = semi ? semi + 1 : end;
    }
  }
  *blockOut = block;
  blockRows_ = rows;
  return true;
}

// Handles the file line by line: a type line, START with a matrix, or a count followed by a
// keyword that opens a list. Other lines are skipped as comments. It succeeds only if there was at
// least one matrix and as many matrices as responses.
bool RsmReader::Read(bool wantFactorNames, bool wantResponseNames, bool wantUnused) {
  std::vector<char> rest(2048);
  while (const char *line = lines_.Next()) {
    if (std::strstr(line, "Type of RSM:")) {
      // Starts from the current type, so a type line in none of the known forms changes nothing.
      int newType = type_;
      int order = 0;
      if (std::strncmp(line, "Type of RSM: First Order Response Surface", 41) == 0)
        newType = 0;
      else if (std::strncmp(line, "Type of RSM: First Order Mix response Surface", 45) == 0)
        newType = 1;
      else if (std::strncmp(line, "Type of RSM: Second Order Response Surface", 42) == 0)
        newType = 2;
      else if (std::sscanf(line, "Type of RSM: order : %d", &order) == 1)
        newType = order;
      // Blocks already read have the shape of the old type, and Release frees them all with a
      // single row count, so the type may be repeated here but not changed.
      if (blocksRead_ > 0 && newType != type_) {
        tvkfprintf(stderr,
                   "\nThe type of response surface in '%s' changes after its first matrix.\n",
                   name_);
        return false;
      }
      type_ = newType;
      continue;
    }
    if (std::strncmp(line, "START", 5) == 0) {
      // responses_ starts with the caller's value, so this test can pass before the response line
      // has been seen. The test of blocks_ below catches that case.
      if (blocksRead_ >= responses_) {
        tvkfprintf(stderr, "\nResponses undefined or more matrices than responses.\n");
        return false;
      }
      double **block = nullptr;
      if (!ReadBlock(&block)) return false;
      if (!blocks_) {
        // ReadBlock has just set blockRows_ to the row count of this block, and the block is not
        // in the list yet, so it must be freed here.
        FreeBlock(block, blockRows_);
        tvkfprintf(stderr, "\nquadratic_mat_list not initalised.\n");
        return false;
      }
      blocks_[blocksRead_++] = block;
      continue;
    }
    int n = 0;
    // For "3 factor(s):" this gives n = 3 and the keyword "factor(s):". The width 2047 leaves room
    // for the final null in rest. The keyword is compared whole, so a line that starts with a
    // number but goes on with other text is an error, not a comment.
    if (std::sscanf(line, "%d %2047[^\n]", &n, rest.data()) != 2) continue;  // a comment
    const std::string keyword(rest.data());
    if (n < 0) {
      tvkfprintf(stderr, "\nread_error.\n");
      return false;
    }
    if (keyword == "factor(s):") {
      // The factor count decides the shape of the matrices, so it is fixed once one has been read.
      // Before that, a new factor section replaces the earlier names.
      if (blocksRead_ > 0) {
        tvkfprintf(stderr, "\nThe factors of '%s' change after its first matrix.\n", name_);
        return false;
      }
      FreeStrings(factorNames_, nFactorNames_);
      factorNames_ = nullptr;
      nFactorNames_ = 0;
      factors_ = n;
      if (!ReadNames(n, &factorNames_, &nFactorNames_, wantFactorNames,
                     "\nError occured while reading factor names.\n"))
        return false;
    } else if (keyword == "response variable(s):") {
      // The block list is allocated with the response count, so a second response section would
      // not match its length.
      if (blocks_) {
        tvkfprintf(stderr, "Multi definition of Responses.");
        return false;
      }
      if (!tvk::RestOfFileHolds(lines_.file(), static_cast<unsigned long long>(n))) {
        tvkfprintf(stderr, "\nError occured while reading response names.\n");
        return false;
      }
      responses_ = n;
      blocks_ =
          static_cast<double ***>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(double **)));
      if (!blocks_) MemoryError("rsmread");
      // Set right after the allocation, so that Release walks the right number of entries if
      // reading the names fails.
      listSize_ = n;
      if (!ReadNames(n, &responseNames_, &nResponseNames_, wantResponseNames,
                     "\nError occured while reading response names.\n"))
        return false;
    } else if (keyword == "unused input(s):") {
      if (!ReadUnused(n, wantUnused)) return false;
    } else {
      tvkfprintf(stderr, "\nread_error.\n");
      return false;
    }
  }
  // A file without any matrix fails here without a message; the caller sees only the result.
  if (!blocks_ || blocksRead_ == 0) return false;
  if (blocksRead_ < responses_) {
    tvkfprintf(stderr, "\nFile '%s' holds %d coefficient matrices for %d responses.\n", name_,
               blocksRead_, responses_);
    return false;
  }
  return true;
}

// ---- linear models and state space ----

double *AllocValues(long long count, const char *where);

// Owns the four matrices and the states while a model file is read. The destructor frees what is
// still held, so the readers can return at any point; Hand empties it on success.
struct Matrices {
  double *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *states = nullptr;
  ~Matrices() { Release(); }
  // A (n x n), B (n x m), C (l x n) and D (l x m).
  void Allocate(long long n, long long m, long long l, const char *where) {
    A = AllocValues(n * n, where);
    B = AllocValues(n * m, where);
    C = AllocValues(l * n, where);
    D = AllocValues(l * m, where);
  }
  void Release() {
    std::free(A);
    std::free(B);
    std::free(C);
    std::free(D);
    std::free(states);
    A = B = C = D = states = nullptr;
  }
};

// Values of A (n x n), B (n x m), C (l x n) and D (l x m): each dimension is
// below 2^31, so the sum fits 64 unsigned bits.
unsigned long long MatrixValues(long long n, long long m, long long l) {
  const auto N = static_cast<unsigned long long>(n), M = static_cast<unsigned long long>(m),
             L = static_cast<unsigned long long>(l);
  // Each product is below 2^62, so the four together stay below 2^64.
  return N * N + N * M + L * N + L * M;
}

// The matrices of a linear-model file must fit the rest of the file before
// they are allocated. A file that cannot hold them ends as a file that ends
// inside a matrix: the message naming the file, then the matrix's message
// through DisplayMessage (which ends the run in a model library).
bool MatricesFit(FILE *f, const char *name, long long n, long long m, long long l) {
  const auto N = static_cast<unsigned long long>(n), M = static_cast<unsigned long long>(m),
             L = static_cast<unsigned long long>(l);
  // The counts are cumulative, so the first one that does not fit names the matrix in which the
  // file would end. With n = 2, m = 1, l = 1 they are 4, 6, 8 and 9: a file with room for 7 values
  // is reported at C.
  const struct {
    unsigned long long values;
    const char *message;
  } parts[] = {{N * N, "Unable to read A matrix."},
               {N * N + N * M, "Unable to read B matrix."},
               {N * N + N * M + L * N, "Unable to read C matrix."},
               {MatrixValues(n, m, l), "Unable to read D matrix."}};
  for (const auto &part : parts) {
    if (tvk::RestOfFileHolds(f, part.values)) continue;
    tvkfprintf(stderr, "\nUnable to read '%s'\n", name);
    DisplayMessage(part.message);
    return false;
  }
  return true;
}

double *AllocValues(long long count, const char *where) {
  // A count of zero or less gives null, which the release code accepts. Counts above
  // kMaxTablePoints are treated like a failed allocation, which also keeps the products within int
  // where tvkreadjac_ passes them to GetValues.
  if (count <= 0) return nullptr;
  if (count > kMaxTablePoints) MemoryError(where);
  auto *p = static_cast<double *>(std::calloc(static_cast<std::size_t>(count), sizeof(double)));
  if (!p) MemoryError(where);
  return p;
}

void ClearOutputs(int *n, int *m, int *l, double **A, double **B, double **C, double **D,
                  double **states) {
  *n = *m = *l = 0;
  *A = *B = *C = *D = *states = nullptr;
}

// Moves the pointers to the caller and clears them in mats, whose destructor would otherwise free
// what was just delivered.
void Hand(Matrices &mats, double **A, double **B, double **C, double **D, double **states) {
  *A = mats.A;
  *B = mats.B;
  *C = mats.C;
  *D = mats.D;
  *states = mats.states;
  mats.A = mats.B = mats.C = mats.D = mats.states = nullptr;
}

// A linear-model or state-space file, open at its first non-empty line.
struct ModelFile {
  FilePtr file;
  // Reads through file, so it is declared after it and destroyed before it.
  std::unique_ptr<LineReader> lines;
  // Comes from the line reader; both model readers finish with it before they ask for another
  // line.
  const char *first = nullptr;
  bool Open(const char *name) {
    file.reset(CommonFopen(name, "r"));
    if (!file) {
      tvkfprintf(stderr, "\nUnable to open '%s'\n", name);
      return false;
    }
    lines = std::make_unique<LineReader>(file.get());
    first = lines->Next();
    if (!first) tvkfprintf(stderr, "\nUnable to read '%s'\n", name);
    return first != nullptr;
  }
};

// Reads count values, one at the start of each non-empty line.
bool ReadValueLines(LineReader &lines, double *values, long long count) {
  for (long long i = 0; i < count; ++i) {
    const char *line = lines.Next();
    // Values stored before the failing line stay in the array, so the caller has to discard it.
    // Text after the number on a line is ignored.
    if (!line || !ParseLeadingNumber(line, &values[i])) return false;
  }
  return true;
}

}  // namespace
}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

// Returns 1 on success and 0 on failure, when the counts stay -1 and the data pointer null. The
// table comes either from the store or from the file, and the requested units are applied
// afterwards to the caller's copy.
int rtablexy_(const char *name, int *rows, int *columns, double **data, const char *separators,
              TableUnits units) {
  *rows = *columns = -1;
  *data = nullptr;
  HeaderPtr h{NewTableHeader()};
  int r = 0, c = 0;
  double *values = nullptr;
  bool loaded = false;
  FilePtr f = OpenOrLoad(
      name,
      [&](int kind) { return rtablexy_from_memory(name, &r, &c, &values, h.get(), kind) >= 0; },
      &loaded, "Impossible to open file '%s'.");
  // ReadXyFile sets values as its last step, so there is nothing to free when it fails.
  if (!loaded && (!f || !ReadXyFile(f.get(), name, separators, h.get(), &r, &c, &values))) return 0;
  if (units) {
    for (int j = 1; j <= c; ++j) {
      const std::string label = "column " + std::to_string(j);
      // Columns lie one after the other: with r = 100 rows, column 3 starts at element 200. A
      // column that cannot be converted fails the whole call, even if earlier ones have been
      // converted.
      if (ConvertWithHeader(h.get(), j - 1, units, j - 1,
                            values + static_cast<std::size_t>(r) * (j - 1), r, label.c_str()) < 0) {
        std::free(values);
        return 0;
      }
    }
  }
  *rows = r;
  *columns = c;
  *data = values;
  return 1;
}

int tpf_rtablexy_(const char *name, int *rows, int *columns, double **data) {
  return rtablexy_(name, rows, columns, data, ";", nullptr);
}

// Returns the lines of a file, with those starting with # left out when *skipComments is not 0; a
// null skipComments keeps them. The store is asked first, then the file is opened, and the store
// is asked again with another code if that fails. On a null result, *count is 0 for a file without
// usable lines and -1 when it could not be opened.
char **rtableml_(const char *name, int *count, int *skipComments) {
  const int skip = skipComments ? *skipComments : 0;
  int zero = 0;
  int n = 0;
  char **list = rtableml_from_memory(name, &n, skipComments ? skipComments : &zero, 2);
  if (list) {
    *count = n;
    return list;
  }
  // n starts at 0, so the file is opened only if rtableml_from_memory has made n something else,
  // as it must for a name it does not hold.
  if (n == 0) {  // read before, but every line was a comment
    tvkfprintf(stderr, "The file '%s' is empty.", name);
    *count = 0;
    return nullptr;
  }
  FilePtr f{CommonFopen(name, "r")};
  if (!f) {
    list = rtableml_from_memory(name, &n, skipComments ? skipComments : &zero, 1);
    if (list) {
      *count = n;
      return list;
    }
    if (n < 0) {
      tvkfprintf(stderr, "Impossible to open file '%s'.", name);
      *count = -1;
    } else {
      tvkfprintf(stderr, "The file '%s' is empty.", name);
      *count = 0;
    }
    return nullptr;
  }
  std::vector<std::string> all;
  try {
    LineReader lines(f.get());
    while (const char *line = lines.Next()) all.emplace_back(line);
  } catch (const std::bad_alloc &) {
    *count = -1;
    MemoryError("rtableml");
  }
  f.reset();
  // Counted first so that the list gets its exact length. An empty line is kept, since its l[0] is
  // the null character and not #.
  std::size_t kept = 0;
  for (const std::string &l : all)
    if (!(skip && l[0] == '#')) ++kept;
  if (kept == 0) {
    tvkfprintf(stderr, "The file '%s' is empty.", name);
    *count = 0;
    return nullptr;
  }
  // The store keeps every line, so that later reads may skip comments or not.
  if (storeTablesInCache == 1) {
    // The pointers lead into the strings of all, which must not be changed or resized until the
    // store call has returned.
    std::vector<char *> ptrs;
    for (std::string &l : all) ptrs.push_back(l.data());
    rtable_multi_line_add2(name, ptrs.data(), static_cast<int>(ptrs.size()), 2);
  }
  // This list has no closing null entry, so *count is the only sign of its end.
  char **out = static_cast<char **>(std::calloc(kept, sizeof(char *)));
  if (!out) {
    *count = -1;
    MemoryError("rtableml");
  }
  std::size_t i = 0;
  for (const std::string &l : all) {
    if (skip && l[0] == '#') continue;
    try {
      out[i++] = MallocString(l.c_str());
    } catch (const std::bad_alloc &) {
      // Only the first i entries hold strings at this point.
      FreeStrings(out, i);
      *count = -1;
      MemoryError("rtableml");
    }
  }
  *count = static_cast<int>(kept);
  return out;
}

// Returns 1 on success and 0 on failure. A name list is wanted if its pointer is not null, and
// those pointers are set to null first, so a failed read leaves no stale lists. *responseCount is
// also an input: it is the starting value of the reader's response count. After a failed parse,
// *type still reports the type read so far.
int rsmread_(const char *name, int *factorCount, int *responseCount, char ***factorNames,
             char ***responseNames, double ****blocks, char ***unusedNames, char ***unusedValues,
             int *type) {
  *type = -1;
  *blocks = nullptr;
  if (factorNames) *factorNames = nullptr;
  if (responseNames) *responseNames = nullptr;
  if (unusedNames) *unusedNames = nullptr;
  if (unusedValues) *unusedValues = nullptr;
  FilePtr f{name ? tvk::OpenSideFile(name, "r") : nullptr};
  if (!f) {
    tvkfprintf(stderr, "\nUnable to open '%s'.\n", name ? name : "");
    return 0;
  }
  RsmReader reader(name, f.get(), responseCount);
  // Asking for either the unused names or their values makes the reader build both lists; Deliver
  // frees the one without a destination.
  if (!reader.Read(factorNames != nullptr, responseNames != nullptr, unusedNames || unusedValues)) {
    *type = reader.type();
    return 0;
  }
  reader.Deliver(factorCount, responseCount, factorNames, responseNames, blocks, unusedNames,
                 unusedValues, type);
  tvkfprintf(stdout, "\nData read from file '%s' : %d factor(s) and %d response(s).\n", name,
             *factorCount, *responseCount);
  return 1;
}

// Reads a linear model: a line with n, m and l, then A, B, C and D, then optionally n state
// values. Returns 1 with the arrays handed over, or 0 with zero counts and null pointers.
int tvkreadjac_(const char *name, int *n, int *m, int *l, double **A, double **B, double **C,
                double **D, double **states) {
  ClearOutputs(n, m, l, A, B, C, D, states);
  ModelFile mf;
  if (!mf.Open(name)) return 0;
  FILE *f = mf.file.get();
  LineReader &lines = *mf.lines;
  const char *first = mf.first;
  int dn = 0, dm = 0, dl = 0;
  // A first line without three integers ends the call without a message.
  if (std::sscanf(first, "%d %d %d", &dn, &dm, &dl) != 3) return 0;
  if (dn < 1 || dm < 1 || dl < 1) {
    tvkfprintf(stderr,
               "\nFile '%s' contains some negative or nul dimensions. This is not authorized.\n",
               name);
    return 0;
  }
  const long long N = dn, M = dm, L = dl;
  if (!MatricesFit(f, name, N, M, L)) return 0;
  Matrices mats;
  mats.Allocate(N, M, L, "tvkreadjac");
  // GetValues reads from f itself, while the first line and the states go through the line reader
  // on the same stream, so the order of these calls has to follow the file.
  if (!GetValues(f, mats.A, static_cast<int>(N * N), nullptr, 0, "Unable to read A matrix.") ||
      !GetValues(f, mats.B, static_cast<int>(N * M), nullptr, 0, "Unable to read B matrix.") ||
      !GetValues(f, mats.C, static_cast<int>(L * N), nullptr, 0, "Unable to read C matrix.") ||
      !GetValues(f, mats.D, static_cast<int>(L * M), nullptr, 0, "Unable to read D matrix."))
    return 0;
  // No further line means that the file has no states, which is accepted: the states pointer then
  // stays null.
  const char *line = lines.Next();
  if (line && std::strstr(line, "nilpotency")) {
    tvkfprintf(stderr, "\nFile '%s' seems to come from a DAE system. This is not authorized.\n",
               name);
    return 0;
  }
  if (line) {
    mats.states = AllocValues(N, "tvkreadjac");
    long long count = 0;
    bool ok = true;
    for (; line; line = lines.Next(), ++count) {
      // The count is tested before the value is stored, so a surplus line cannot write past the N
      // entries.
      if (count >= N || !ParseLeadingNumber(line, &mats.states[count])) {
        ok = false;
        break;
      }
    }
    // States are kept only if there are exactly N: with N = 3, two or four lines drop them. The
    // matrices are still delivered and the call succeeds.
    if (!ok || count != N) {
      std::free(mats.states);
      mats.states = nullptr;
    }
  }
  *n = dn;
  *m = dm;
  *l = dl;
  Hand(mats, A, B, C, D, states);
  return 1;
}

// Reads a state-space file: a header line with STATSP, three dimension lines, the matrices with
// one value per line, then the states. Returns 1 or 0 as tvkreadjac_ does, with the outputs
// cleared on failure.
int tvkreadssp_(const char *name, int *n, int *m, int *l, double **A, double **B, double **C,
                double **D, double **states) {
  ClearOutputs(n, m, l, A, B, C, D, states);
  ModelFile mf;
  if (!mf.Open(name)) return 0;
  LineReader &lines = *mf.lines;
  const char *first = mf.first;
  if (std::strstr(first, "TRANSF")) {
    tvkfprintf(stderr, "\nFile '%s' contains a transfer function. State space model required.\n",
               name);
    return 0;
  }
  // Stays zero when the first line has no STATSP, so such a file is turned away by the dimension
  // test below.
  int dims[3] = {0, 0, 0};  // n, m, l
  if (std::strstr(first, "STATSP")) {
    for (int k = 0; k < 3; ++k) {
      const char *line = lines.Next();
      if (!line) return 0;
      int v = 0;
      if (std::sscanf(line, "%d", &v) != 1) {
        tvkfprintf(stderr, "\nUnable to read '%s'\n", name);
        return 0;
      }
      // A line without the word "number" is taken by position: 2, 1, 1 give n = 2, m = 1, l = 1. A
      // labelled line is placed by its word instead, so "1 number of outputs" sets l even when it
      // comes first.
      if (!std::strstr(line, "number"))
        dims[k] = v;
      else if (std::strstr(line, "state"))
        dims[0] = v;
      else if (std::strstr(line, "input"))
        dims[1] = v;
      else if (std::strstr(line, "output"))
        dims[2] = v;
    }
  }
  if (dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0) {
    tvkfprintf(stderr, "\nFile '%s' contains some nul dimensions. This is not authorized.\n", name);
    return 0;
  }
  const long long N = dims[0], M = dims[1], L = dims[2];
  // The states are left out of this count because a file without them is still accepted.
  if (!tvk::RestOfFileHolds(mf.file.get(), MatrixValues(N, M, L))) {
    tvkfprintf(stderr, "\nUnable to read '%s'\n", name);
    return 0;
  }
  Matrices mats;
  mats.Allocate(N, M, L, "tvkreadssp");
  mats.states = AllocValues(N, "tvkreadssp");
  if (!ReadValueLines(lines, mats.A, N * N) || !ReadValueLines(lines, mats.B, N * M) ||
      !ReadValueLines(lines, mats.C, L * N) || !ReadValueLines(lines, mats.D, L * M))
    return 0;
  // Missing or incomplete states are dropped and the call still succeeds. Lines after the N-th
  // state are not looked at, unlike in tvkreadjac_, where they make the states invalid.
  if (!ReadValueLines(lines, mats.states, N)) {
    std::free(mats.states);
    mats.states = nullptr;
  }
  *n = dims[0];
  *m = dims[1];
  *l = dims[2];
  Hand(mats, A, B, C, D, states);
  return 1;
}

// Reads the first line into buffer, at most *size - 1 characters, and returns 0, or -1 on failure.
// The line end is kept, but CR LF becomes LF; a longer line is cut off.
int tpf_readsingleline(const char *name, char *buffer, int *size) {
  FilePtr f{name ? tvk::OpenSideFile(name, "r") : nullptr};
  if (!f) {
    tvkfprintf(stderr, "\nUnable to open '%s'.\n", name ? name : "");
    return -1;
  }
  if (!buffer || !size || *size < 1 || !std::fgets(buffer, *size, f.get())) {
    tvkfprintf(stderr, "\nUnable to read '%s'.\n", name);
    return -1;
  }
  std::size_t n = std::strlen(buffer);
  const bool lf = n && buffer[n - 1] == '\n';
  if (lf) --n;
  if (n && buffer[n - 1] == '\r') {
    // For "ab\r\n" n is 3 here: the CR at index 2 becomes the LF and index 3 the new end. A CR
    // without LF is simply removed. Both writes stay within the text that fgets stored, including
    // its final null.
    buffer[n - 1] = lf ? '\n' : '\0';
    buffer[n] = '\0';
  }
  return 0;
}

}  // extern "C"
