// Gas data files: the table of predefined gases with the names of their four
// files, the readers of the equation-of-state, cp/h/s, viscosity and
// conductivity files, and the law records built from constants.
//
// Every record handed out is malloc'ed for the caller, who frees it after
// registration. The readers print their messages and return 2 (the number
// file 0); none of them stops the run. A file name that begins with an
// environment variable ("$TVK/libpn/data/...") is opened with the variable's
// value in its place, so that every message names the file that was tried;
// a name whose variable is not set is kept (the reader then names the
// variable).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libpn/gas_internal.h"
#include "runtime/tables/grid_readers.h"
#include "runtime/tables/other_readers.h"

namespace tvk::pneumatics {
namespace {

// One row of the gas table: type is the number a caller asks for, name the text handed back, and
// stem the part from which the four file names are built. With stem "air" the equation-of-state
// file is "air_eos.data" in the data folder.
struct PredefinedGas {
  int type;
  const char *name;
  const char *stem;
};

// Rows are found by their type field, not by position, so their order is free, but a type must
// stay unique because the first match wins.
constexpr PredefinedGas kPredefinedGases[] = {
    {2, "air", "air"},
    {3, "exhaust (stoichio)", "exhaust_stoichio"},
    {4, "ammonia (NH3)", "ammonia"},
    {5, "argon (Ar)", "argon"},
    {6, "butane (C4H10)", "butane"},
    {7, "carbon dioxide (CO2)", "carbondioxide"},
    {8, "carbon monoxide (CO)", "carbonmonoxide"},
    {9, "decane (C10H22)", "decane"},
    {10, "ethane (C2H6)", "ethane"},
    {11, "ethylene (C2H4)", "ethylene"},
    {12, "helium (He)", "helium"},
    {13, "heptane (C7H16)", "heptane"},
    {14, "hexane (C6H14)", "hexane"},
    {15, "(di)hydrogen (H2)", "hydrogen"},
    {16, "hydrogen sulfide (H2S)", "hydrogensulfide"},
    {17, "isobutane (C4H10)", "isobutane"},
    {18, "isopentane (C5H12)", "isopentane"},
    {19, "methane (CH4)", "methane"},
    {20, "neon (Ne)", "neon"},
    {21, "nitric acid (HNO3)", "nitricacid"},
    {22, "nitric oxide (NO)", "nitricoxide"},
    {23, "(di)nitrogen (N2)", "nitrogen"},
    {24, "nitrogen dioxide (NO2)", "nitrogendioxide"},
    {25, "nitrous oxide (N2O)", "nitrousoxide"},
    {26, "nonane (C9H20)", "nonane"},
    {27, "octane (C8H18)", "octane"},
    {28, "(di)oxygen (O2)", "oxygen"},
    {29, "pentane (C5H12)", "pentane"},
    {30, "propane (C3H8)", "propane"},
    {31, "sulfur hexafluoride (SF6)", "sulfurhexafluoride"},
    {32, "sulfuric acid (H2SO4)", "sulfuricacid"},
    {33, "sulfur trioxide (SO3)", "sulfurtrioxide"},
    {34, "water vapor (H2O)", "watervapor"},
    {35, "xenon (Xe)", "xenon"},
};

// The variable is left unexpanded here and in the paths handed out; the readers expand it when
// they open a file.
constexpr const char *kDataFolder = "$TVK/libpn/data/nasa_properties/";
// Sizes the bounds arrays of the readers and caps the scan of the first line, so a file can
// describe at most 9 temperature ranges.
constexpr int kMaxBoundaries = 10;

// The zero fill matters: the builders from constants set just a few entries and rely on the others
// being 0.
double *NewRecord(size_t count, const char *where) {
  auto *record = static_cast<double *>(std::calloc(count, sizeof(double)));
  if (!record) MemoryError(where);
  return record;
}

// The non-comment lines of a text file (each line and the list malloc'ed by
// the reader), released on leaving.
class Lines {
 public:
  // A failed read leaves a null list, and the count is then forced to 0 so that the destructor's
  // loop does not touch it.
  explicit Lines(const char *path) {
    int skipComments = 1;
    lines_ = rtableml_(path, &count_, &skipComments);
    if (!lines_) count_ = 0;
  }
  ~Lines() {
    for (int i = 0; i < count_; ++i) std::free(lines_[i]);
    std::free(lines_);
  }
  // The object owns the lines and the list, so a copy would free them twice.
  Lines(const Lines &) = delete;
  Lines &operator=(const Lines &) = delete;
  bool Read() const { return lines_ != nullptr; }
  int Count() const { return count_; }
  const char *operator[](int i) const { return lines_[i]; }

 private:
  char **lines_ = nullptr;
  int count_ = 0;
};

// Up to `most` numbers from the start of a line ("%le" syntax), stored into
// values; the count read.
int ScanNumbers(const char *line, int most, double *values) {
  // Scanning stops at the first text that is not a number, and entries of values past the returned
  // count are left untouched. "300 1000 K" gives 2.
  int count = 0;
  const char *at = line;
  while (count < most) {
    double value;
    int used = 0;
    // "%n" stores how many characters were consumed but does not count as a conversion, so one
    // number read returns 1. The consumed length moves the scan to the next number.
    if (std::sscanf(at, "%le%n", &value, &used) != 1) break;
    values[count++] = value;
    at += used;
  }
  return count;
}

// What differs between the two transport files.
struct TransportFile {
  const char *quantity;
  // Takes three integers: lines read, lines expected, boundary temperatures.
  const char *linesFormat;
  // Takes the number of coefficients read, then the two bounds of the range as doubles.
  const char *coefficientsFormat;
};

constexpr TransportFile kMuFile = {
    "mu",
    "\nInconsistent data file: read %d lines instead of %d (=boundTemp-1+1 for boundTemp=%d "
    "boundary temperatures) for mu (comment lines not counted)!\n",
    "\nInconsistent data file: read %d coefficients instead of 4 for mu in temperature range "
    "[%.1f - %.1f]!\n"};
constexpr TransportFile kLambdaFile = {
    "lambda",
    "\nInconsistent data file: read %d lines instead of %d (=boundTemp-1+1 for boundTemp=%d "
    "boundary temperatures) for lambda (comment lines not counted)!\n",
    "Inconsistent data file: read %d coefficients instead of 4 for lambda in temperature range "
    "[%.1f - %.1f]!\n"};

void ReadingError(const char *path) {
  tvkfprintf(stderr, "\nError while trying reading %s:\n", path);
}

// The boundary temperatures of the first line; false after the messages
// when there are fewer than two (no temperature range).
bool ReadBoundaries(const char *path, const Lines &lines, const char *quantity, double *bounds,
                    int *n) {
  // Needs at least one line, which the readers check first. The number of ranges is one less than
  // the number of boundaries: "200 1000 6000" gives 3 boundaries and n = 2.
  const int count = ScanNumbers(lines[0], kMaxBoundaries, bounds);
  *n = count - 1;
  if (count < 2) {
    ReadingError(path);
    tvkfprintf(stderr,
               "\nInconsistent data file: read %d boundary temperatures for %s, at least 2 are "
               "needed!\n",
               count, quantity);
    return false;
  }
  for (int k = 0; k < count; ++k) {
    // "%le" also accepts "nan" and "inf", hence the finite test. Strict increase keeps every range
    // non-empty: 200, 1000, 1000 is refused at boundary 3. The first boundary has no predecessor
    // and may be 0 K.
    if (std::isfinite(bounds[k]) && (k == 0 ? bounds[k] >= 0.0 : bounds[k] > bounds[k - 1]))
      continue;
    ReadingError(path);
    tvkfprintf(
        stderr,
        "\nInconsistent data file: the boundary temperatures for %s must be finite, not below 0 K "
        "and strictly increasing; boundary %d is %g (data line 1, comment lines not counted)!\n",
        quantity, k + 1, bounds[k]);
    return false;
  }
  return true;
}

// Coefficients must be numbers: false after the messages naming the data
// line (comment lines not counted) when one is not finite.
bool FiniteCoefficients(const char *path, const double *values, int count, int dataLine,
                        const char *quantity) {
  // Stops at the first bad value, so one message is printed per call. The test is needed because
  // "%le" reads "nan" and "inf" as valid numbers.
  for (int i = 0; i < count; ++i) {
    if (std::isfinite(values[i])) continue;
    ReadingError(path);
    tvkfprintf(
        stderr,
        "\nInconsistent data file: coefficient %d for %s is %g, not a finite number (data line %d, "
        "comment lines not counted)!\n",
        i + 1, quantity, values[i], dataLine);
    return false;
  }
  return true;
}

// Reads a viscosity or conductivity file into one flat record: the number of ranges n, the n + 1
// boundaries, then 4 coefficients per range. Returns 0 for a good file and 2 otherwise. The record
// is null after a failure before the allocation, but after a coefficient error it is already
// handed out, partly filled, and the caller still has to free it.
int ReadTransport(const char *name, double **record, const TransportFile &file) {
  // This string owns the characters path points to, so it must live as long as path is used.
  const std::string tried = tvk::ExpandLeadingEnvVar(name);
  const char *path = tried.c_str();
  *record = nullptr;
  const Lines lines(path);
  if (!lines.Read() || lines.Count() == 0) return 2;
  double bounds[kMaxBoundaries];
  int n = 0;
  if (!ReadBoundaries(path, lines, file.quantity, bounds, &n)) return 2;
  // One line of boundaries plus one line per range: 3 boundaries give n = 2 and 3 lines.
  if (lines.Count() != n + 1) {
    ReadingError(path);
    // n + 1 is passed twice because the expected number of lines equals the number of boundaries.
    tvkfprintf(stderr, file.linesFormat, lines.Count(), n + 1, n + 1);
    return 2;
  }
  // 1 count + (n + 1) boundaries + 4n coefficients = 2 + 5n entries; n = 2 needs 12.
  double *r = NewRecord(size_t(2 + 5 * n), "sag_read_transport");
  *record = r;
  r[0] = n;
  for (int k = 0; k <= n; ++k) r[1 + k] = bounds[k];
  for (int k = 1; k <= n; ++k) {
    // Coefficients start after the count and the boundaries. For n = 2 the blocks begin at entries
    // 4 and 8, the last one ending at entry 11.
    double *block = r + 2 + n + 4 * (k - 1);
    const int read = ScanNumbers(lines[k], 4, block);
    if (read < 4) {
      ReadingError(path);
      tvkfprintf(stderr, file.coefficientsFormat, read, bounds[k - 1], bounds[k]);
      return 2;
    }
    if (!FiniteCoefficients(path, block, 4, k + 1, file.quantity)) return 2;
  }
  return 0;
}

}  // namespace
}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

// Fills the name and the four paths for a predefined gas and returns 0; each output buffer must
// hold kGasTextSize characters, and longer text is cut. For an unknown type it prints a message,
// returns 2 and leaves the buffers as they were.
extern "C" int pn2GetPredefinedGasCharacteristics_(int *type, char *name, char *eosPath,
                                                   char *cphsPath, char *muPath, char *lambdaPath) {
  for (const PredefinedGas &gas : kPredefinedGases) {
    if (gas.type != *type) continue;
    std::snprintf(name, kGasTextSize, "%s", gas.name);
    std::snprintf(eosPath, kGasTextSize, "%s%s_eos.data", kDataFolder, gas.stem);
    std::snprintf(cphsPath, kGasTextSize, "%s%s_cp_h_s.data", kDataFolder, gas.stem);
    std::snprintf(muPath, kGasTextSize, "%s%s_mu.data", kDataFolder, gas.stem);
    std::snprintf(lambdaPath, kGasTextSize, "%s%s_lambda.data", kDataFolder, gas.stem);
    return 0;
  }
  tvkfprintf(stderr, "Invalid argument fluidType=%d.", *type);
  return 2;
}

namespace {

// Expects a path that is already expanded and returns 1 for success and 0 for failure, the reverse
// sense of the 0 and 2 of the record readers. values must have room for *expected numbers.
int ReadNumberFile(const char *path, double *values, int *expected) {
  int count = -1;
  double *read = nullptr;
  rtable0d_(path, &count, &read);
  if (count <= 0 || !read) {
    std::free(read);
    return 0;
  }
  int result = 1;
  if (count != *expected) {
    tvkfprintf(stderr, "\nInconsistent data file: read %d values instead of %d!\n", count,
               *expected);
    result = 0;
  }
  // A wrong count is a failure, yet the numbers that fit are still copied: with 6 expected, a file
  // of 8 fills all 6 entries and a file of 4 leaves the last 2 untouched.
  const int copied = count < *expected ? count : *expected;
  for (int i = 0; i < copied; ++i) values[i] = read[i];
  std::free(read);
  return result;
}

}  // namespace

extern "C" int tp2rtabprops_(const char *path, double *values, int *expected) {
  // The expanded string is a temporary that lives until the full expression ends, so its
  // characters stay valid during the call.
  return ReadNumberFile(tvk::ExpandLeadingEnvVar(path).c_str(), values, expected);
}

extern "C" int pn2rtabprops_(const char *path, double *values, int *expected) {
  return tp2rtabprops_(path, values, expected);
}

// The record has 7 entries with the six file values at 1 to 6; entry 0 stays 0. It is allocated
// before the file is read, so the caller has a record to free even when 2 is returned.
extern "C" int sag_read_eos_(const char *name, double **record) {
  const std::string tried = tvk::ExpandLeadingEnvVar(name);
  const char *path = tried.c_str();
  *record = NewRecord(7, "sag_read_eos_");
  int expected = 6;
  if (ReadNumberFile(path, *record + 1, &expected) != 1) return 2;
  // Values M, Tc, pc, omega, Tmin, Tmax: numbers, a molar mass of a real
  // gas and a temperature domain that is a range.
  const double *v = *record + 1;
  static const char *const kNames[6] = {"M", "Tc", "pc", "omega", "Tmin", "Tmax"};
  // Runs before the range checks, so those compare finite numbers.
  for (int i = 0; i < 6; ++i) {
    if (std::isfinite(v[i])) continue;
    ReadingError(path);
    tvkfprintf(stderr, "\nInconsistent data file: %s (value %d) is %g, not a finite number!\n",
               kNames[i], i + 1, v[i]);
    return 2;
  }
  if (!(v[0] >= kMinMolarMass && v[0] <= kMaxMolarMass)) {
    ReadingError(path);
    tvkfprintf(stderr,
               "\nInconsistent data file: M (value 1) is %g kg/mol, outside [%g, %g] kg/mol!\n",
               v[0], kMinMolarMass, kMaxMolarMass);
    return 2;
  }
  // Tmin = 0 K is accepted, while Tmin equal to Tmax is refused. v starts at entry 1 of the
  // record, so v[4] and v[5] are entries 5 and 6.
  if (!(v[4] >= 0.0 && v[4] < v[5])) {
    ReadingError(path);
    tvkfprintf(stderr,
               "\nInconsistent data file: Tmin (value 5, %g K) must lie from 0 K up to below Tmax "
               "(value 6, "
               "%g K)!\n",
               v[4], v[5]);
    return 2;
  }
  return 0;
}

// Works like the transport reader but with three lines and 9 numbers per range. A record already
// allocated when a coefficient error returns 2 also stays with the caller.
extern "C" int sag_read_cphs_(const char *name, double **record) {
  const std::string tried = tvk::ExpandLeadingEnvVar(name);
  const char *path = tried.c_str();
  *record = nullptr;
  const Lines lines(path);
  if (!lines.Read() || lines.Count() == 0) return 2;
  double bounds[kMaxBoundaries];
  int n = 0;
  if (!ReadBoundaries(path, lines, "Cp, h and s", bounds, &n)) return 2;
  // With 3 boundaries, n = 2 and the file must have 7 data lines.
  if (lines.Count() != 3 * n + 1) {
    ReadingError(path);
    tvkfprintf(stderr,
               "\nInconsistent data file: read %d lines instead of %d (=3*(boundTemp-1)+1 for "
               "boundTemp=%d boundary temperatures) for Cp, h and s (comment lines not counted)!\n",
               lines.Count(), 3 * n + 1, n + 1);
    return 2;
  }
  // 1 count + (n + 1) boundaries + 9n coefficients = 2 + 10n entries; n = 2 needs 22.
  double *r = NewRecord(size_t(2 + 10 * n), "sag_read_cphs_");
  *record = r;
  r[0] = n;
  for (int k = 0; k <= n; ++k) r[1 + k] = bounds[k];
  // Each range has three lines: the 7 coefficients of Cp, then the
  // integration constants of h and of s.
  struct Part {
    int count;
    const char *quantity;
  };
  static constexpr Part kParts[3] = {{7, "Cp"}, {1, "h"}, {1, "s"}};
  for (int k = 1; k <= n; ++k) {
    // For n = 2 the blocks start at entries 4 and 13.
    double *block = r + 2 + n + 9 * (k - 1);
    // Index of the first of the range's three lines: 1 for k = 1, 4 for k = 2.
    const int line = 1 + 3 * (k - 1);
    for (int part = 0; part < 3; ++part) {
      const Part &p = kParts[part];
      const int read = ScanNumbers(lines[line + part], p.count, block);
      if (read < p.count) {
        ReadingError(path);
        tvkfprintf(stderr,
                   "\nInconsistent data file: read %d coefficients instead of %d for %s in "
                   "temperature range [%.1f - %.1f]!\n",
                   read, p.count, p.quantity, bounds[k - 1], bounds[k]);
        return 2;
      }
      if (!FiniteCoefficients(path, block, p.count, line + part + 1, p.quantity)) return 2;
      // Moves past the part just stored, so the block holds Cp at offsets 0 to 6, h at 7 and s at
      // 8.
      block += p.count;
    }
  }
  return 0;
}

extern "C" int sag_read_mu_(const char *path, double **record) {
  return ReadTransport(path, record, kMuFile);
}

extern "C" int sag_read_lambda_(const char *path, double **record) {
  return ReadTransport(path, record, kLambdaFile);
}

// The pn2 readers pass the return code and the record straight through, so the ownership rules of
// the sag_ readers hold for them too.
extern "C" int pn2readeos_(const char *path, double **record) {
  return sag_read_eos_(path, record);
}
extern "C" int pn2readcphs_(const char *path, double **record) {
  return sag_read_cphs_(path, record);
}
extern "C" int pn2readmu_(const char *path, double **record) { return sag_read_mu_(path, record); }
extern "C" int pn2readlambda_(const char *path, double **record) {
  return sag_read_lambda_(path, record);
}

// Uses the layout of the equation-of-state reader; Tc, pc and omega (entries 2 to 4) keep the 0 of
// the allocation. Like the other builders from constants it returns 1, where the file readers
// return 0 for a good file.
extern "C" int pn2CreateEosFromConstant_(double *M, double *Tmin, double *Tmax, double **record) {
  double *r = NewRecord(7, "pn2CreateEosFromConstant_");
  r[1] = *M;
  r[5] = *Tmin;
  r[6] = *Tmax;
  *record = r;
  return 1;
}

// Builds a cp/h/s record with one range: entry 0 is the count, 1 and 2 the bounds, 3 to 9 the Cp
// coefficients, 10 and 11 the constants of h and s, which stay 0.
extern "C" int pn2CreateCphsFromConstant_(double *cp, double *r, double *Tmin, double *Tmax,
                                          double **record) {
  double *c = NewRecord(12, "pn2CreateCphsFromConstant_");
  c[0] = 1;
  c[1] = *Tmin;
  c[2] = *Tmax;
  // Entry 5 is the third Cp coefficient, the constant term of the NASA polynomial. It is
  // dimensionless, so cp is divided by r, which must not be 0: cp = 1005 and r = 287 give about
  // 3.50.
  c[5] = *cp / *r;
  *record = c;
  return 1;
}

namespace {
// Builds a transport record with one range, 2 + 5 = 7 entries, in the layout of ReadTransport.
double *ConstantTransport(double logValue, double Tmin, double Tmax, const char *where) {
  double *c = NewRecord(7, where);
  c[0] = 1;
  c[1] = Tmin;
  c[2] = Tmax;
  // The fourth coefficient is the constant term of the logarithm of the property; the three before
  // it stay 0, so the value does not vary with T.
  c[6] = logValue;
  return c;
}
}  // namespace

// The viscosity law is evaluated as an exponential times 1e-7, so the inverse is stored: mu =
// 1.8e-5 becomes ln(180), about 5.19, and exp(5.19) times 1e-7 gives mu back. mu must be above 0
// for the logarithm to be finite.
extern "C" int pn2CreateMuFromConstant_(double *mu, double *Tmin, double *Tmax, double **record) {
  *record = ConstantTransport(std::log(*mu * 1e7), *Tmin, *Tmax, "pn2CreateMuFromConstant_");
  return 1;
}

// Same scheme with the conductivity's factor of 1e-4: lambda = 0.026 is stored as ln(260), about
// 5.56. lambda must be above 0.
extern "C" int pn2CreateLambdaFromConstant_(double *lambda, double *Tmin, double *Tmax,
                                            double **record) {
  *record =
      ConstantTransport(std::log(*lambda * 1e4), *Tmin, *Tmax, "pn2CreateLambdaFromConstant_");
  return 1;
}
