// Linear-analysis requests and the accuracy helpers of the linearisations.
#include "runtime/kernel/linear_analysis.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/linear_analysis_auto.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/text_utils.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {
// Stands for no analysis time: CheckForLATime returns it when nothing is due, and next_time holds
// it once the list is used up.
constexpr double kNoTime = 1e30;
const char *const kCantRead = "Can't read linear analysis file";
const char *const kBadFixed = "Error in specification of fixed states in linear analysis file";

// Module state: one request per model library.
int linear_analysis = 0;
// CleanUp also reads this to decide whether a refusal is worth a message.
int num_LA_times = 0;
double *LA_times = nullptr;
// Index in LA_times of the next analysis time; equal to num_LA_times when none is left.
int region = 0;
double next_time = kNoTime;
// 1 until the first CheckForLATime of a run, which finds the starting position in the list.
int first_visit = 1;
int true_states = 0;
// Survives FreeRequest, because a file that leaves out the number of implicit variables takes the
// previous value.
int num_implicit = 0;
int num_states = 0;  // entries of LA_states
int num_fixed = 0;
// One flag per unknown, 1 for free and 0 for fixed, unlike the control and observer lists, which
// hold variable indexes.
int *LA_states = nullptr;
int num_control = 0;
int *LA_control = nullptr;
int num_observer = 0;
int *LA_observer = nullptr;
double Rtol = 0.0;
double Atol = 0.0;
double Trange = 0.0;

// Resetting the pointers and counts lets this run repeatedly, and the GetLA functions then fall
// back to their defaults.
void FreeRequest() {
  std::free(LA_times);
  std::free(LA_states);
  std::free(LA_control);
  std::free(LA_observer);
  LA_times = nullptr;
  LA_states = LA_control = LA_observer = nullptr;
  num_LA_times = num_fixed = num_control = num_observer = num_states = 0;
}

// The request lasts one run: its end frees it (a host that runs the model
// again and again would lose it each time otherwise).
void FreeRequestAtEnd(int, int) {
  FreeRequest();
  linear_analysis = 0;
}

// The next non-empty line, without its line end and leading blanks.
class LineSource {
 public:
  explicit LineSource(FILE *file) : file_(file) {}
  // Frees the line buffer but leaves the file alone, so CleanUp may close the file while this
  // object is still in scope.
  ~LineSource() { std::free(buffer_); }
  LineSource(const LineSource &) = delete;
  LineSource &operator=(const LineSource &) = delete;

  const char *Next() { return tvkfgetsclean(file_, &buffer_, &capacity_, 1); }

  // The next whitespace-separated decimal integer (lists may span lines).
  bool NextInt(int *value) {
    int c;
    do {
      c = std::fgetc(file_);
    } while (c != EOF &&
             (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'));
    if (c == EOF) return false;
    std::string token;
    while (c != EOF &&
           !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
      // Bounds the memory that a long run of non-blank characters in a damaged file can take.
      if (token.size() > 32) return false;
      token.push_back(static_cast<char>(c));
      c = std::fgetc(file_);
    }
    // Puts the separator back, so a following Next starts at the rest of this line. After the 7 of
    // "3 7" only the line end remains, which Next skips as empty.
    if (c != EOF) std::ungetc(c, file_);
    return ParseInt(token.c_str(), value, true);
  }

  // A decimal integer at the start of text (the rest is ignored unless
  // whole is set).
  static bool ParseInt(const char *text, int *value, bool whole) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // long may be wider than int, hence the explicit range test; text without digits leaves end at
    // text. With whole unset "3 controls" gives 3, with whole set it is refused.
    if (end == text || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) return false;
    if (whole && *end != '\0') return false;
    *value = static_cast<int>(v);
    return true;
  }

 private:
  FILE *file_;
  char *buffer_ = nullptr;
  unsigned capacity_ = 0;
};

int *AllocInts(int n) {
  // At least one element is requested, since malloc of zero bytes may return null and look like a
  // failure.
  return static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n > 0 ? n : 1)));
}

// Reads count and the indexes of the control or observer list; 0 after
// CleanUp.
int ReadVariableList(FILE *file, LineSource &in, int variables, int *count, int **list,
                     const char *storageMessage, const char *rangeMessage) {
  // An earlier list is dropped first, so an empty new one leaves null and 0 behind.
  std::free(*list);
  *list = nullptr;
  *count = 0;
  const char *line = in.Next();
  int n = 0;
  if (!line || !LineSource::ParseInt(line, &n, false)) return CleanUp(file, kCantRead);
  if (n < 0) return CleanUp(file, rangeMessage);
  if (n == 0) return 1;
  // A count that the rest of the file cannot hold is a file that ends early.
  if (!tvk::RestOfFileHolds(file, static_cast<unsigned long long>(n)))
    return CleanUp(file, kCantRead);
  int *values = AllocInts(n);
  if (!values) return CleanUp(file, storageMessage);
  *list = values;
  *count = n;
  // The list and its count are already in the module state here, so CleanUp frees them if an index
  // turns out bad. Indexes start at 0 and must stay below variables.
  for (int k = 0; k < n; ++k) {
    if (!in.NextInt(&values[k])) return CleanUp(file, kCantRead);
    if (values[k] < 0 || values[k] >= variables) return CleanUp(file, rangeMessage);
  }
  return 1;
}

// The .jac files of earlier runs: <name>.jacN or <name>.jacNN, and with a
// batch extension <name>.jacN.<ext> or <name>.jacNN.<ext>.
void RemoveOldResultFiles() {
  const char *jac = GetJacFileName();
  if (!jac || !*jac) return;
  const char *ext = GetFileNameExtension();
  const std::filesystem::path base(jac);
  const std::string prefix = base.filename().string();
  const std::string suffix = (ext && *ext) ? std::string(".") + ext : std::string();
  std::filesystem::path dir = base.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return;
  for (const auto &entry : it) {
    const std::string name = entry.path().filename().string();
    // Leaves at least one character for the number and keeps the suffix position below from
    // wrapping around.
    if (name.size() <= prefix.size() + suffix.size()) continue;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string number =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // With prefix "m.jac" and suffix ".b1", the name "m.jac12.b1" leaves "12" and is removed.
    // Without a suffix, "m.jac1.b2" leaves "1.b2", which is too long, so the files of a batch run
    // stay.
    if (number.empty() || number.size() > 2) continue;
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::error_code rm;
    // Errors go into rm and are ignored: a file that cannot be removed does not stop the run.
    if (entry.is_regular_file(rm)) std::filesystem::remove(entry.path(), rm);
  }
}

// Returns 2 for an accepted request with the file still open, 1 when no analysis is asked for and
// 0 when the request is refused. In the last two cases the file is already closed. The reading
// order is the file format: times, fixed unknowns, controls, observers.
int ReadRequest(FILE *file, int explicitStates, int variables) {
  LineSource in(file);
  const char *line = in.Next();
  int count = 0;
  if (!line || !LineSource::ParseInt(line, &count, false)) return CleanUp(file, kCantRead);
  if (count < 1) {
    num_LA_times = 0;
    std::fclose(file);
    return 1;
  }

  // Analysis times, ascending (one per line: a count the rest of the file
  // cannot hold is a file that ends early).
  std::free(LA_times);
  LA_times = nullptr;
  // Set before the times are read, so that CleanUp reports why a request that wanted analyses is
  // refused.
  num_LA_times = count;
  if (!tvk::RestOfFileHolds(file, static_cast<unsigned long long>(count)))
    return CleanUp(file, kCantRead);
  LA_times = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(count)));
  if (!LA_times) return CleanUp(file, "Can't allocate storage for linear analysis times");
  for (int k = 0; k < count; ++k) {
    line = in.Next();
    char *end = nullptr;
    const double t = line ? std::strtod(line, &end) : 0.0;
    // Infinite and NaN times are refused; a NaN would also break the ordering that the sort relies
    // on.
    if (!line || end == line || !std::isfinite(t)) return CleanUp(file, kCantRead);
    LA_times[k] = t;
  }
  // CheckForLATime walks the list forwards, while the file may give the times in any order. Equal
  // times are kept and reported one by one.
  std::sort(LA_times, LA_times + count);

  // Fixed unknowns and the number of implicit variables.
  line = in.Next();
  int fixed = 0, implicit = num_implicit;
  // "2 fixed states 3" sets both numbers; "2 fixed states" matches one and keeps the implicit
  // count from before.
  const int got = line ? std::sscanf(line, "%d fixed states %d", &fixed, &implicit) : 0;
  if (got < 1) return CleanUp(file, kCantRead);
  if (got < 2) implicit = num_implicit;
  // The implicit variables are variables of the model: no more of them
  // than it has (this also bounds the unknowns' table).
  if (fixed < 0 || explicitStates < 0 || implicit < 0 || implicit > std::max(variables, 0) ||
      static_cast<long long>(fixed) > static_cast<long long>(explicitStates) + implicit)
    return CleanUp(file, kBadFixed);
  num_implicit = implicit;
  const int unknowns = explicitStates + implicit;
  std::free(LA_states);
  LA_states = nullptr;
  num_states = 0;
  if (unknowns > 0) {
    LA_states = AllocInts(unknowns);
    if (!LA_states) return CleanUp(file, "Can't allocate storage for states");
    num_states = unknowns;
    for (int i = 0; i < unknowns; ++i) LA_states[i] = 1;
  }
  if (fixed > 0) {
    // CleanUp does not know this temporary list, so it is freed by hand before each refusal.
    int *indexes = AllocInts(fixed);
    if (!indexes) return CleanUp(file, "Can't allocate storage for fixed states");
    for (int k = 0; k < fixed; ++k) {
      if (!in.NextInt(&indexes[k])) {
        std::free(indexes);
        return CleanUp(file, kCantRead);
      }
      if (indexes[k] < 0 || indexes[k] >= unknowns) {
        std::free(indexes);
        return CleanUp(file, kBadFixed);
      }
    }
    for (int k = 0; k < fixed; ++k) LA_states[indexes[k]] = 0;
    std::free(indexes);
  }
  num_fixed = fixed;

  // Controls and observers.
  if (!ReadVariableList(file, in, variables, &num_control, &LA_control,
                        "Can't allocate storage for control variables",
                        "Error in specification of control variable in linear analysis file"))
    return 0;
  if (!ReadVariableList(file, in, variables, &num_observer, &LA_observer,
                        "Can't allocate storage for observer variables",
                        "Error in specification of observer variable in linear analysis file"))
    return 0;

  // Nothing to compute at all.
  const long long free = static_cast<long long>(unknowns) - fixed;
  // Sums the entries of the matrices in 64 bits. With two explicit states, both fixed, and one
  // control the sum is (0 + 0) * (0 + 1 + 0) + 1 * 0 = 0 and the request is refused; one observer
  // more makes it 1, and the request stands.
  if ((implicit + free) * (free + num_control + num_observer) +
          static_cast<long long>(num_control) * num_observer ==
      0)
    return CleanUp(file, "Arrays A, B, C and D are all null, can't do linear analysis\n");
  return 2;
}

void SwapIfGreater(double *a, double *b) {
  if (*a > *b) std::swap(*a, *b);
}
}  // namespace

extern "C" {

// Drops the whole request, closes the file and returns 0, so a reader can refuse with a single
// return statement. The caller must not touch the file afterwards. The message has to be printed
// before FreeRequest, which zeroes num_LA_times.
int CleanUp(FILE *file, const char *message) {
  bool printed = false;
  // A request that announced analysis times wanted them: say why it is
  // ignored.
  if (num_LA_times >= 1) {
    tvkfprintf(stderr, "%s\n", message);
    printed = true;
  }
  // Automated linearisation is switched off along with the request, and the message is printed
  // here if it was not printed above.
  if (ALA_IsActive()) {
    if (!printed) tvkfprintf(stderr, "%s\n", message);
    tvkfprintf(stderr, "Automated linearization has been disabled.\n");
    ALA_Setparam(0, 0, 0.1);
  }
  FreeRequest();
  linear_analysis = 0;
  if (file) std::fclose(file);
  return 0;
}

// The tolerances and the state count are stored even if the file is then refused. Returns 0 for a
// refused or unreadable file, otherwise 1, also when the file asks for no analysis.
int SetLADetails(const char *laFileName, int explicitStates, int variables, double startTime,
                 double rtol, double atol, double timeRange) {
  true_states = explicitStates;
  Rtol = rtol;
  Atol = atol;
  Trange = timeRange;
  FILE *file = laFileName ? tvk::OpenSideFile(laFileName, "r") : nullptr;
  if (!file) return CleanUp(nullptr, kCantRead);
  const int r = ReadRequest(file, explicitStates, variables);
  if (r != 2) return r;  // closed: refused (0) or no analysis asked for (1)
  linear_analysis = 1;
  TvkInstallAtEnd(FreeRequestAtEnd, 0);
  RemoveOldResultFiles();
  // This first call only finds the position for startTime. It comes after linear_analysis is set
  // because it clears that flag when all times lie before the start.
  CheckForLATime(startTime);
  std::fclose(file);
  return 1;
}

int LA_cmp(const double *a, const double *b) {
  if (*a < *b) return -1;
  if (*a > *b) return 1;
  return 0;
}

int ThereIsLA(void) { return linear_analysis; }

// Returns the scheduled time that t has reached, not t itself, and at most one per call. With
// times 1 and 2 and a start at 0, t = 1.2 returns 1 and t = 2 returns 2. The call after that
// clears linear_analysis, so ThereIsLA still holds while the last analysis is being made.
double CheckForLATime(double t) {
  if (first_visit) {
    // The next run needs its first call to search the list again, so the flag goes back to 1 at
    // the end of this one.
    TvkResetIntAtEnd(&first_visit, 1);
    first_visit = 0;
    region = 0;
    while (region < num_LA_times && LA_times[region] < t) ++region;
    next_time = region < num_LA_times ? LA_times[region] : kNoTime;
  } else if (t >= next_time) {
    const double reached = next_time;
    region += 1;
    next_time = region < num_LA_times ? LA_times[region] : kNoTime;
    return reached;
  }
  if (region >= num_LA_times) linear_analysis = 0;
  return kNoTime;
}

// Each output pointer may be null if the caller does not want that value.
void GetNumbers(int *numFixed, int *numControl, int *numObserver, int *explicitStates, double *rtol,
                double *atol, double *timeRange) {
  if (numFixed) *numFixed = num_fixed;
  if (numControl) *numControl = num_control;
  if (numObserver) *numObserver = num_observer;
  if (explicitStates) *explicitStates = true_states;
  if (rtol) *rtol = Rtol;
  if (atol) *atol = Atol;
  if (timeRange) *timeRange = Trange;
}

// Unknowns beyond the request's list (a model with more implicit variables
// than the file announced) are free.
int GetLAState(int i) { return (LA_states && i >= 0 && i < num_states) ? LA_states[i] : 1; }
// A position outside the list gives -1, which cannot be a variable index because the reader
// refuses negative ones.
int GetLAControl(int i) { return (LA_control && i >= 0 && i < num_control) ? LA_control[i] : -1; }
int GetLAObserver(int i) {
  return (LA_observer && i >= 0 && i < num_observer) ? LA_observer[i] : -1;
}

// Writes one matrix row per line. Dense storage runs by columns: with 3 rows, element (1, 2) is at
// 2 * 3 + 1 = 7. Returns the number of rows, or 0 without a file or matrix.
int WriteMatrix(FILE *file, SparseMatrix *m) {
  if (!file || !m) return 0;
  for (int r = 0; r < m->nrows; ++r) {
    for (int c = 0; c < m->ncols; ++c) {
      const double v =
          m->sparse ? GetMatValue(m, r, c) : m->dense[static_cast<size_t>(c) * m->nrows + r];
      std::fprintf(file, "%25.14e", v);
      std::fputc(c + 1 < m->ncols ? ' ' : '\n', file);
    }
  }
  return m->nrows;
}

// values is indexed by unknown, fixed ones included; the fixed ones are skipped here, so the
// caller passes the full vector.
void WriteFreeStateValues(FILE *file, int n, int enabled, const double *values) {
  if (enabled <= 0 || !file) return;
  for (int i = 0; i < n; ++i)
    if (GetLAState(i)) std::fprintf(file, "%25.14e\n", values[i]);
}

// The negated comparison makes a NaN count as non-zero. An empty vector counts as all zeros.
int AllZeros(int n, const double *values) {
  for (int i = 0; i < n; ++i)
    if (!(values[i] == 0.0)) return 0;
  return 1;
}

// Appends the extrapolated rows behind the n estimates, n-1 values, then n-2, down to one, so
// table needs n(n+1)/2 entries. Each step assumes that the error of entry j+1 is ratio times that
// of entry j and cancels it: with ratio 2, estimates 1.1 and 1.2 give (2 * 1.1 - 1.2) / 1 = 1.0.
// The ratio must never be 1.
void ApplyRichardson(double *table, int n, double ratio, double base) {
  while (n >= 2) {
    for (int j = 0; j <= n - 2; ++j)
      table[n + j] = (ratio * table[j] - table[j + 1]) / (ratio - 1.0);
    if (n <= 2) break;
    table += n;
    n -= 1;
    ratio *= base;
  }
}

// Reduces n estimates of a column to one value per row. Each row is extrapolated, all values of
// its table are sorted, and the middle of the three closest neighbours is taken, so a stray
// estimate has little influence.
void ImproveAccuracy(double **columns, int rows, int n, double ratio, double *result) {
  if (rows <= 0) return;
  const size_t size = n >= 2 ? static_cast<size_t>(n) * (n + 1) / 2 : 0;
  // The extrapolation table of one row: the usual five estimates fit in the
  // local one, so a column costs no allocation.
  double local[36];
  double *heap =
      size > std::size(local) ? static_cast<double *>(std::malloc(sizeof(double) * size)) : nullptr;
  double *table = n < 2 ? nullptr : size > std::size(local) ? heap : local;
  // With fewer than two columns, or without memory for the table, the first column is returned
  // unimproved.
  if (!table) {
    for (int i = 0; i < rows; ++i) result[i] = columns[0][i];
    return;
  }
  for (int i = 0; i < rows; ++i) {
    bool allZero = true;
    for (int k = 0; k < n; ++k) {
      table[k] = columns[k][i];
      if (!(table[k] == 0.0)) allZero = false;
    }
    if (allZero) {
      result[i] = 0.0;
      continue;
    }
    // Passing ratio as the base as well makes the successive rows use ratio, its square, its cube
    // and so on.
    ApplyRichardson(table, n, ratio, ratio);
    // Bubble sort with early exit.
    for (size_t pass = 0; pass + 1 < size; ++pass) {
      bool swapped = false;
      for (size_t k = 0; k + 1 < size - pass; ++k) {
        if (table[k] > table[k + 1]) {
          SwapIfGreater(&table[k], &table[k + 1]);
          swapped = true;
        }
      }
      if (!swapped) break;
    }
    // The tightest window of three consecutive values; its middle value.
    if (size < 3) {
      result[i] = table[size / 2];
      continue;
    }
    // For sorted values 0.90, 1.00, 1.01, 1.02, 1.30, 1.50 the widths are 0.11, 0.02, 0.29 and
    // 0.48, so the window at 1 wins and the result is 1.01. On a tie the lower window stays.
    size_t best = 0;
    for (size_t k = 1; k + 2 < size; ++k)
      if (table[k + 2] - table[k] < table[best + 2] - table[best]) best = k;
    result[i] = table[best + 1];
  }
  std::free(heap);
}

// Allocates the vectors of n entries, five columns of rows entries and the optional work array,
// and sets the outputs only when all of it succeeded. Without withVectors, a and b are not
// written.
int CreateLAStorage(double **a, double **b, double ***columns, double **work, int withVectors,
                    int rows, int n) {
  const char *const message = tvk::kLAStorageMessage;
  const size_t nn = static_cast<size_t>(n > 0 ? n : 1);
  const size_t nr = static_cast<size_t>(rows > 0 ? rows : 1);
  double *va = nullptr, *vb = nullptr;
  if (withVectors) {
    va = static_cast<double *>(std::malloc(sizeof(double) * nn));
    if (b) vb = static_cast<double *>(std::malloc(sizeof(double) * nn));
    if (!va || (b && !vb)) {
      std::free(va);
      std::free(vb);
      tvkfprintf(stderr, "%s", message);
      return 0;
    }
  }
  // Zeroed, so that FreeLAStorage can release a set whose later columns were never allocated.
  double **cols = static_cast<double **>(std::calloc(5, sizeof(double *)));
  bool ok = cols != nullptr;
  for (int k = 0; ok && k < 5; ++k) {
    cols[k] = static_cast<double *>(std::malloc(sizeof(double) * nr));
    ok = cols[k] != nullptr;
  }
  if (!ok) {
    tvkfprintf(stderr, "%s", message);
    FreeLAStorage(va, vb, cols, nullptr);
    return 0;
  }
  double *vw = nullptr;
  if (work) {
    // Sized for the larger of the two dimensions, so it can hold either a row or a column.
    vw = static_cast<double *>(std::malloc(sizeof(double) * std::max(nn, nr)));
    if (!vw) {
      FreeLAStorage(va, vb, cols, nullptr);
      return 0;
    }
  }
  if (withVectors) {
    *a = va;
    if (b) *b = vb;
  }
  *columns = cols;
  if (work) *work = vw;
  return 1;
}

// Null arguments are accepted, but columns must have exactly the five entries that CreateLAStorage
// makes.
void FreeLAStorage(double *a, double *b, double **columns, double *work) {
  std::free(a);
  std::free(b);
  if (columns) {
    for (int k = 0; k < 5; ++k) std::free(columns[k]);
    std::free(columns);
  }
  std::free(work);
}
}

namespace tvk {
// Goes further than FreeRequest: the remembered implicit count, the tolerances and the position in
// the time list also return to their initial values.
void ResetLinearAnalysisRequest() {
  FreeRequest();
  linear_analysis = 0;
  region = 0;
  next_time = kNoTime;
  first_visit = 1;
  true_states = num_implicit = 0;
  Rtol = Atol = Trange = 0.0;
}
}  // namespace tvk
