// Readers of 0D lists, 1D curves, grids and the T1D and T3D curve families.
#include "runtime/tables/grid_readers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/table_internal.h"
#include "runtime/tables/table_store.h"

namespace tvk::tables {
namespace {

// Reads lists, curves, grids and curve families by name and returns them as heap arrays that the
// caller then owns. The public functions first let OpenOrLoad try the in-memory tables; if that
// loads nothing, the opened file is parsed into vectors, checked against the size limits, stored
// in memory when storeTablesInCache is 1, and copied out. Unit conversion comes last and works on
// the caller's copy, so stored tables keep the units of the file. The 2D and 3D readers split the
// result of rtablend_, which itself passes one-dimensional files on to rtable1du_.
constexpr const char *kCannotOpen = "\nImpossible to open file '%s'.\n";
void ReportBadHeader(const char *name) {
  tvkfprintf(stderr, "\nCheck header of file '%s'.\n", name);
}
void ReportNoMemory(const char *name) {
  tvkfprintf(stderr, "Memory allocation failed when reading '%s'.\n", name);
}
void ReportTooMany(const char *name) {
  tvkfprintf(stderr,
             "The total number of points (more than %d) in '%s' will reach machine limits.\n",
             kMaxTablePoints, name);
}

// Must run before anything else is read, because it leaves the file at its start whatever the
// position was. The rewind also clears the end-of-file state that the probe may have set.
bool FileIsEmpty(FILE *f) {
  const bool empty = std::fgetc(f) == EOF;
  std::rewind(f);
  return empty;
}

// Reads n reals in free format, in chunks so that a short file fails before
// a large allocation.
bool ReadReals(FILE *f, std::vector<double> &out, std::size_t n) {
  // Values are appended after their chunk has been read in full: 1000 reals arrive as 512 and then
  // 488. On failure the chunks read so far remain in out, and the callers discard them.
  double chunk[512];
  while (n > 0) {
    const std::size_t c = std::min<std::size_t>(n, 512);
    if (!GetValues(f, chunk, static_cast<int>(c), nullptr, 0, nullptr)) return false;
    out.insert(out.end(), chunk, chunk + c);
    n -= c;
  }
  return true;
}

// Point count of a slice or part header: the real truncated to an integer.
// Returns -1 when it is not at least 1 and -2 when it exceeds the int range.
long TruncatedCount(double v) {
  // Written as a negation so that NaN is rejected as well. 2.9 becomes 2 and 0.5 gives -1. The
  // upper test must precede the cast, which would overflow where long has 32 bits.
  if (!(v >= 1.0)) return -1;
  if (v >= 2147483648.0) return -2;
  return static_cast<long>(v);
}

// Clearing the pointer makes a second call harmless, and a pointer that is still null may be
// passed too, since free ignores it.
template <class T>
void FreeAll(T **p) {
  std::free(*p);
  *p = nullptr;
}

// ---- 0D ----
bool Read0dFile(FILE *f, const char *name, TableHeader *h, int *count, double **values) {
  if (!ReadTableHeader(f, h)) {
    ReportBadHeader(name);
    return false;
  }
  try {
    std::vector<double> v;
    LineReader lines(f);
    while (const char *line = lines.Next()) {
      double d;
      // The first line that does not start with a number ends the list without an error, and later
      // lines are not looked at. A file with a header but no numbers therefore yields a list of
      // length 0.
      if (!ParseLeadingNumber(line, &d)) break;
      v.push_back(d);
    }
    // The store is filled before the caller's copy is made. That copy is the last step that can
    // run out of memory, so the handler below has nothing to free.
    if (storeTablesInCache == 1)
      Store0d(name, static_cast<int>(v.size()), v.data(), h->units, h->nunits, 2);
    *values = MallocCopy(v);
    *count = static_cast<int>(v.size());
  } catch (const std::bad_alloc &) {
    ReportNoMemory(name);
    return false;
  }
  return true;
}

// Reads the header of a file of one kind (1D, T1D, T3D); false after the
// messages when the file is empty, its header invalid or of another kind.
bool OpenKindFile(FILE *f, const char *name, TableHeader *h, int expected) {
  // The emptiness test comes first because it rewinds the file; the header is then read from the
  // start. On success the file stands behind the header, where the data readers continue.
  if (FileIsEmpty(f)) {
    tvkfprintf(stderr, "\nFile '%s' is empty?\n", name);
    return false;
  }
  if (!ReadTableHeader(f, h)) {
    ReportBadHeader(name);
    return false;
  }
  return CheckTableKind(h, expected, name);
}

// ---- 1D ----
bool Read1dFile(FILE *f, const char *name, TableHeader *h, int *count, double **x, double **y) {
  if (!OpenKindFile(f, name, h, TABLE_FORMAT_1D)) return false;
  // A column count below 1 is let through; the data are then simply read as pairs.
  if (h->columns >= 1 && h->columns != 2) {
    tvkfprintf(stderr, "\nFile '%s' contains more than 2 columns.\n", name);
    return false;
  }
  try {
    std::vector<double> xs, ys;
    double pair[2];
    // Reading stops at the first pair that cannot be read, whether the file ends there or
    // something else follows, and this is not an error as long as one pair was found.
    while (GetValues(f, pair, 2, nullptr, 0, nullptr)) {
      // Tested before the append, so the size stays within the limit and fits the int count below.
      if (xs.size() >= static_cast<std::size_t>(kMaxTablePoints)) {
        ReportTooMany(name);
        return false;
      }
      xs.push_back(pair[0]);
      ys.push_back(pair[1]);
    }
    if (xs.empty()) {
      tvkfprintf(stderr, "\nFile '%s' has no data.\n", name);
      return false;
    }
    const int n = static_cast<int>(xs.size());
    tvkfprintf(stdout, "\nNumber of x-y pairs read from file %s : %d\n\n", name, n);
    if (storeTablesInCache == 1)
      StoreGrid(name, 1, &n, xs.data(), ys.data(), h->units, h->nunits, 2);
    *x = MallocCopy(xs);
    // The x copy already exists here. If the y copy fails, x is released and the exception is
    // passed on to the outer handler, which prints the message.
    try {
      *y = MallocCopy(ys);
    } catch (...) {
      FreeAll(x);
      throw;
    }
    *count = n;
  } catch (const std::bad_alloc &) {
    ReportNoMemory(name);
    return false;
  }
  return true;
}

// ---- grids ----
bool ReadGridFile(FILE *f, const char *name, int dim, TableHeader *h, int **sizesOut,
                  double **axesOut, double **valuesOut) {
  // The data start with one point count per axis, followed by all axis values in axis order and
  // then the table values.
  std::vector<int> sizes(static_cast<std::size_t>(dim));
  if (!GetValues(f, nullptr, 0, sizes.data(), dim, nullptr)) {
    tvkfprintf(stderr, "Cannot read file '%s'.\n", name);
    return false;
  }
  long long product = 1, sum = 0;
  for (int a = 0; a < dim; ++a) {
    // Zero is rejected too, which also protects the division in the next test.
    if (sizes[a] <= 0) {
      tvkfprintf(stderr, "The number of points for axis %d is negative.\n", a + 1);
      return false;
    }
    // Tests the product without computing it, so it cannot overflow. With a limit of 100, a
    // product of 12 and a size of 9, 100 / 9 = 11 is less than 12, and indeed 108 would be too
    // many.
    if (kMaxTablePoints / sizes[a] < product) {
      ReportTooMany(name);
      return false;
    }
    product *= sizes[a];
    sum += sizes[a];
  }
  // A small product does not bound the sum: with two axes of 1 point and the maximum number of
  // points, the product is just allowed but the sum is one too large.
  if (sum > kMaxTablePoints) {
    ReportTooMany(name);
    return false;
  }
  // The sizes must fit the rest of the file before anything is allocated.
  if (!tvk::RestOfFileHolds(f, static_cast<unsigned long long>(sum))) {
    tvkfprintf(stderr, "Cannot read x values from file '%s'.\n", name);
    return false;
  }
  // The first check covers the axes alone and this one the axes plus the values, so the message
  // can tell which part is too short.
  if (!tvk::RestOfFileHolds(f, static_cast<unsigned long long>(sum + product))) {
    tvkfprintf(stderr, "Cannot read u values from file '%s'.\n", name);
    return false;
  }
  try {
    std::vector<double> axes, values;
    if (!ReadReals(f, axes, static_cast<std::size_t>(sum))) {
      tvkfprintf(stderr, "Cannot read x values from file '%s'.\n", name);
      return false;
    }
    if (!ReadReals(f, values, static_cast<std::size_t>(product))) {
      tvkfprintf(stderr, "Cannot read u values from file '%s'.\n", name);
      return false;
    }
    tvkfprintf(stdout, "\nNumber of points read from file %s : ", name);
    for (int a = 0; a + 1 < dim; ++a) tvkfprintf(stdout, "%d x ", sizes[a]);
    tvkfprintf(stdout, "%d\n", sizes[dim - 1]);
    if (storeTablesInCache == 1)
      StoreGrid(name, dim, sizes.data(), axes.data(), values.data(), h->units, h->nunits, 2);
    *sizesOut = MallocCopy(sizes);
    *axesOut = MallocCopy(axes);
    *valuesOut = MallocCopy(values);
  } catch (const std::bad_alloc &) {
    // The copies are assigned one at a time, so some may exist when a later one fails. This relies
    // on the caller passing pointers that start out as null.
    FreeAll(sizesOut);
    FreeAll(axesOut);
    FreeAll(valuesOut);
    ReportNoMemory(name);
    return false;
  }
  return true;
}

// ---- T1D and T3D ----
struct Family {
  // Flat storage of nested curves: pointCounts and y have one entry per slice, x and u one per
  // point, sliceCounts and z one per part. Two slices with 2 and 3 points give pointCounts {2, 3},
  // two y values and five x and u values. For a T1D file sliceCounts and z stay empty.
  std::vector<int> pointCounts, sliceCounts;
  std::vector<double> x, y, z, u;
  long long totalPoints = 0;
  long long totalSlices = 0;
};

// One slice: the header (y, m) is already read; appends m pairs.
// globalSlice, sliceInPart and part are 1-based numbers for the messages
// (part 0 for a T1D file).
bool ReadSlicePairs(FILE *f, const char *name, Family &fam, double yValue, double mValue,
                    int globalSlice, int sliceInPart, int part) {
  // On failure the family may already hold part of the slice, so the callers have to drop it as a
  // whole.
  const long m = TruncatedCount(mValue);
  if (m == -1) {
    if (part == 0)
      tvkfprintf(stderr, "The number of points for slice %d is negative.\n", globalSlice);
    else
      tvkfprintf(stderr,
                 "The number of points for slice %d (slice %d in T1D part %d) is negative.\n",
                 globalSlice, sliceInPart, part);
    return false;
  }
  // The test for -2 has to come first, because that code would otherwise enter the sum as if it
  // were a count.
  if (m == -2 || fam.totalPoints + m > kMaxTablePoints) {
    ReportTooMany(name);
    return false;
  }
  fam.pointCounts.push_back(static_cast<int>(m));
  fam.y.push_back(yValue);
  double pair[2];
  // Once a slice header has promised m points, a missing pair is an error, unlike a missing
  // header, which ends the file normally.
  for (long i = 0; i < m; ++i) {
    if (!GetValues(f, pair, 2, nullptr, 0, nullptr)) {
      tvkfprintf(stderr, "\nFile '%s' ends inside slice %d: %ld of its %ld points could be read.\n",
                 name, globalSlice, i, m);
      return false;
    }
    fam.x.push_back(pair[0]);
    fam.u.push_back(pair[1]);
  }
  fam.totalPoints += m;
  return true;
}

// Slices follow one another until no further header pair (y value, point count) can be read. Since
// a slice has at least one point, the limit on points also bounds the number of slices. A file
// without any slice is accepted and gives an empty family.
bool ReadT1dData(FILE *f, const char *name, Family &fam) {
  double head[2];
  while (GetValues(f, head, 2, nullptr, 0, nullptr)) {
    const int slice = static_cast<int>(fam.pointCounts.size()) + 1;
    if (!ReadSlicePairs(f, name, fam, head[0], head[1], slice, slice, 0)) return false;
  }
  return true;
}

// Each part starts with its z value and slice count, followed by that many slices in the T1D
// layout. Failing to read a part header ends the data; failing to read a slice header inside a
// part is an error.
bool ReadT3dData(FILE *f, const char *name, Family &fam) {
  double head[2];
  while (GetValues(f, head, 2, nullptr, 0, nullptr)) {
    const int part = static_cast<int>(fam.sliceCounts.size()) + 1;
    const long s = TruncatedCount(head[1]);
    if (s == -1) {
      tvkfprintf(stderr, "The number of slices for T1D part %d is negative.\n", part);
      return false;
    }
    // Slices are limited across all parts, on top of the limit on points that ReadSlicePairs
    // applies.
    if (s == -2 || fam.totalSlices + s > kMaxTablePoints) {
      ReportTooMany(name);
      return false;
    }
    fam.sliceCounts.push_back(static_cast<int>(s));
    fam.z.push_back(head[0]);
    for (long k = 0; k < s; ++k) {
      double slice[2];
      if (!GetValues(f, slice, 2, nullptr, 0, nullptr)) {
        tvkfprintf(stderr,
                   "\nFile '%s' ends inside T1D part %d: %ld of its %ld slices could be read.\n",
                   name, part, k, s);
        return false;
      }
      // Numbers the slice across all parts for the messages. After a first part with 2 slices, the
      // first slice of part 2 is slice 3 of the file.
      const int global = static_cast<int>(fam.pointCounts.size()) + 1;
      if (!ReadSlicePairs(f, name, fam, slice[0], slice[1], global, static_cast<int>(k) + 1, part))
        return false;
    }
    fam.totalSlices += s;
  }
  return true;
}

// The arrays of a T1D (no parts) or T3D family handed to the caller.
struct FamilyArrays {
  // Plain pointers owned by whoever holds the struct; there is no destructor, so they are either
  // handed on to the caller or freed through Release. A negative slices value means that nothing
  // was loaded.
  int *pointCounts = nullptr, *sliceCounts = nullptr;
  double *x = nullptr, *y = nullptr, *z = nullptr, *u = nullptr;
  int slices = -1, parts = 0;
  // May be called with some arrays still unset. The counts are reset as well, so the struct reads
  // as not loaded afterwards.
  void Release() {
    for (void *p : {static_cast<void *>(pointCounts), static_cast<void *>(sliceCounts),
                    static_cast<void *>(x), static_cast<void *>(y), static_cast<void *>(z),
                    static_cast<void *>(u)})
      std::free(p);
    pointCounts = sliceCounts = nullptr;
    x = y = z = u = nullptr;
    slices = -1;
    parts = 0;
  }
};

// Common course of the T1D and T3D readers; on failure nothing is left.
bool ReadFamily(const char *name, bool threeD, TableUnits units, FamilyArrays &out) {
  HeaderPtr h{NewTableHeader()};
  // Passed to OpenOrLoad as the attempt to fetch the table from memory. A negative slice count
  // reports that this kind did not supply it.
  auto load = [&](int kind) {
    out.slices =
        threeD
            ? rtablem3d_from_memory(name, &out.parts, &out.pointCounts, &out.sliceCounts, &out.x,
                                    &out.y, &out.z, &out.u, h.get(), kind)
            : rtablemd_from_memory(name, &out.pointCounts, &out.x, &out.y, &out.u, h.get(), kind);
    return out.slices >= 0;
  };
  bool loaded = false;
  FilePtr f = OpenOrLoad(name, load, &loaded, kCannotOpen);
  if (!loaded) {
    if (!f || !OpenKindFile(f.get(), name, h.get(), threeD ? TABLE_FORMAT_T3D : TABLE_FORMAT_T1D))
      return false;
    // The data are collected in vectors first, so a malformed file can be left with a plain return
    // and no freeing.
    try {
      Family fam;
      if (!(threeD ? ReadT3dData(f.get(), name, fam) : ReadT1dData(f.get(), name, fam)))
        return false;
      out.slices = static_cast<int>(fam.pointCounts.size());
      out.parts = static_cast<int>(fam.sliceCounts.size());
      if (threeD) {
        tvkfprintf(stdout, "\nNumber of points read from file %s :\n", name);
        tvkfprintf(stdout, "%5d x points\n%5d y points\n%5d z points\n\n",
                   static_cast<int>(fam.totalPoints), out.slices, out.parts);
      }
      // Stored before the conversion below, so a later call with different units starts from the
      // file's own values.
      if (storeTablesInCache == 1) {
        if (threeD)
          StoreT3d(name, out.parts, out.slices, fam.pointCounts.data(), fam.sliceCounts.data(),
                   fam.x.data(), fam.y.data(), fam.z.data(), fam.u.data(), h->units, h->nunits, 2);
        else
          StoreT1d(name, out.slices, fam.pointCounts.data(), fam.x.data(), fam.y.data(),
                   fam.u.data(), h->units, h->nunits, 2);
      }
      // Each copy goes straight into out, so that Release in the handler finds those made before a
      // failure.
      out.pointCounts = MallocCopy(fam.pointCounts);
      out.x = MallocCopy(fam.x);
      out.y = MallocCopy(fam.y);
      out.u = MallocCopy(fam.u);
      if (threeD) {
        out.sliceCounts = MallocCopy(fam.sliceCounts);
        out.z = MallocCopy(fam.z);
      }
    } catch (const std::bad_alloc &) {
      out.Release();
      ReportNoMemory(name);
      return false;
    }
  }
  // Reached for tables from memory and from files alike. Null units mean no conversion, and an
  // empty family has nothing to convert.
  if (units && out.slices > 0) {
    // x and u have one entry per point over all slices, so their length is the sum of the point
    // counts; y has one per slice and z one per part.
    long total = 0;
    for (int i = 0; i < out.slices; ++i) total += out.pointCounts[i];
    // Index 0 stands for the table values and 1 to 3 for the axes. The first failure stops the
    // chain and drops all arrays, since some may already be converted.
    if (ConvertWithHeader(h.get(), 1, units, 1, out.x, total, "X axis") < 0 ||
        ConvertWithHeader(h.get(), 2, units, 2, out.y, out.slices, "Y axis") < 0 ||
        (threeD && ConvertWithHeader(h.get(), 3, units, 3, out.z, out.parts, "Z axis") < 0) ||
        ConvertWithHeader(h.get(), 0, units, 0, out.u, total, "table") < 0) {
      out.Release();
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

// The outputs are set to -1 and null at the start and filled after the last step has succeeded, so
// on any failure the caller sees these values and owns nothing.
void rtable0du_(const char *name, int *count, double **values, TableUnits units) {
  *count = -1;
  *values = nullptr;
  HeaderPtr h{NewTableHeader()};
  int n = -1;
  double *v = nullptr;
  bool loaded = false;
  FilePtr f = OpenOrLoad(
      name, [&](int kind) { return Load0d(name, &n, &v, h.get(), kind) >= 0; }, &loaded,
      kCannotOpen);
  // Fails either because no file could be opened or because its contents were rejected; a table
  // found in memory skips both.
  if (!loaded && (!f || !Read0dFile(f.get(), name, h.get(), &n, &v))) return;
  if (units && ConvertWithHeader(h.get(), 0, units, 0, v, n, nullptr) < 0) {
    std::free(v);
    return;
  }
  *count = n;
  *values = v;
}

void rtable0d_(const char *name, int *count, double **values) {
  rtable0du_(name, count, values, nullptr);
}

// Signals failure by n = -1 and null arrays, as rtable0du_ does; rtablend_ depends on the null x
// to detect it.
void rtable1du_(const char *name, int *n, double **x, double **y, TableUnits units) {
  *n = -1;
  *x = *y = nullptr;
  HeaderPtr h{NewTableHeader()};
  int count = -1;
  double *xs = nullptr, *ys = nullptr;
  bool loaded = false;
  FilePtr f = OpenOrLoad(
      name,
      [&](int kind) { return rtable1d_from_memory(name, &count, &xs, &ys, h.get(), kind) >= 0; },
      &loaded, kCannotOpen);
  if (!loaded && (!f || !Read1dFile(f.get(), name, h.get(), &count, &xs, &ys))) return;
  // If the second conversion fails, x is already converted, so both arrays are dropped together.
  if (units && (ConvertWithHeader(h.get(), 1, units, 1, xs, count, "axis") < 0 ||
                ConvertWithHeader(h.get(), 0, units, 0, ys, count, "table") < 0)) {
    std::free(xs);
    std::free(ys);
    return;
  }
  *n = count;
  *x = xs;
  *y = ys;
}

void rtable1d_(const char *name, int *n, double **x, double **y) {
  rtable1du_(name, n, x, y, nullptr);
}

// A positive dimension on entry demands a table of that dimension, while zero or less takes it
// from the file header. On success it holds the actual dimension. Returns 1 on success and 0 on
// failure, with null arrays in the latter case.
int rtablend_(const char *name, int *dimension, int **sizes, double **axes, double **values,
              TableUnits units) {
  *sizes = nullptr;
  *axes = *values = nullptr;
  const int wanted = *dimension;
  HeaderPtr h{NewTableHeader()};
  int dim = 0;
  int *sz = nullptr;
  double *ax = nullptr, *val = nullptr;
  bool loaded = false;
  FilePtr f = OpenOrLoad(
      name,
      [&](int kind) {
        // Set again on each call because the loader receives the address of dim and may change it.
        dim = wanted > 0 ? wanted : 0;
        return rtablend_from_memory(name, &dim, &sz, &ax, &val, h.get(), kind) >= 0;
      },
      &loaded, kCannotOpen);
  if (!loaded) {
    if (!f) return 0;
    {
      if (!ReadTableHeader(f.get(), h.get())) {
        ReportBadHeader(name);
        return 0;
      }
      // A header of unknown type is accepted when the caller names the dimension, and refused when
      // the dimension would have to come from it.
      const bool recognised = h->type != TABLE_FORMAT_UNKNOWN;
      const int fileDim = TableFormatToDim_(&h->type);
      if (wanted > 0 && recognised && fileDim != wanted) {
        tvkfprintf(stderr, "Table dimension does not correspond to input value (%d and %d).\n",
                   fileDim, wanted);
        return 0;
      }
      if (wanted <= 0 && (!recognised || fileDim < 1)) {
        tvkfprintf(stderr, "Unable to detect the dimension of the table in file '%s'.\n", name);
        return 0;
      }
      dim = wanted > 0 ? wanted : fileDim;
      if (dim == 1) {
        // rtable1du_ opens the table again by name, so this handle is closed first. It also
        // converts the units, which is why this branch returns before the conversion below;
        // otherwise the values would be converted twice.
        f.reset();
        int n = -1;
        rtable1du_(name, &n, axes, values, units);
        // rtable1du_ has no return value; an x that is still null shows that it failed.
        if (!*axes) return 0;
        try {
          *sizes = MallocCopy(&n, 1);
        } catch (const std::bad_alloc &) {
          FreeAll(axes);
          FreeAll(values);
          ReportNoMemory(name);
          return 0;
        }
        *dimension = 1;
        return 1;
      }
      if (!ReadGridFile(f.get(), name, dim, h.get(), &sz, &ax, &val)) return 0;
    }
  }
  if (units) {
    // The axes lie end to end in one block. With sizes 3 and 4, axis 1 starts at offset 0 and axis
    // 2 at offset 3, and the table has 12 values.
    std::size_t offset = 0;
    bool ok = true;
    for (int a = 1; ok && a <= dim; ++a) {
      const std::string label = "axis " + std::to_string(a);
      ok = ConvertWithHeader(h.get(), a, units, a, ax + offset, sz[a - 1], label.c_str()) >= 0;
      offset += static_cast<std::size_t>(sz[a - 1]);
    }
    long product = 1;
    for (int a = 0; a < dim; ++a) product *= sz[a];
    // A failed axis skips the conversion of the values, and everything is released because part of
    // the data may already be in the new units.
    if (!ok || ConvertWithHeader(h.get(), 0, units, 0, val, product, "table") < 0) {
      std::free(sz);
      std::free(ax);
      std::free(val);
      return 0;
    }
  }
  *dimension = dim;
  *sizes = sz;
  *axes = ax;
  *values = val;
  return 1;
}

// rtablend_ puts both axes into the x block. The y axis is copied into a block of its own so that
// x, y and values can be freed separately; x keeps the y values behind its first nx entries.
int rtable2du_(const char *name, int *nx, int *ny, double **x, double **y, double **values,
               TableUnits units) {
  int dim = 2;
  int *sizes = nullptr;
  *nx = *ny = -1;
  *x = *y = *values = nullptr;
  const int ok = rtablend_(name, &dim, &sizes, x, values, units);
  if (!ok) return ok;
  *nx = sizes[0];
  *ny = sizes[1];
  *y = static_cast<double *>(std::malloc(static_cast<std::size_t>(*ny) * sizeof(double)));
  if (!*y) MemoryError("rtable2du");
  // With nx = 3 and ny = 2 this copies the entries 3 and 4 of the x block.
  std::copy(*x + *nx, *x + *nx + *ny, *y);
  std::free(sizes);
  return ok;
}

int rtable2d_(const char *name, int *nx, int *ny, double **x, double **y, double **values) {
  return rtable2du_(name, nx, ny, x, y, values, nullptr);
}

// Works like rtable2du_ with a third axis, whose values start at nx + ny in the x block.
int rtable3du_(const char *name, int *nx, int *ny, int *nz, double **x, double **y, double **z,
               double **values, TableUnits units) {
  int dim = 3;
  int *sizes = nullptr;
  *nx = *ny = *nz = -1;
  *x = *y = *z = *values = nullptr;
  const int ok = rtablend_(name, &dim, &sizes, x, values, units);
  if (!ok) return ok;
  *nx = sizes[0];
  *ny = sizes[1];
  *nz = sizes[2];
  *y = static_cast<double *>(std::malloc(static_cast<std::size_t>(*ny) * sizeof(double)));
  *z = static_cast<double *>(std::malloc(static_cast<std::size_t>(*nz) * sizeof(double)));
  if (!*y || !*z) MemoryError("rtable3du");
  std::copy(*x + *nx, *x + *nx + *ny, *y);
  std::copy(*x + *nx + *ny, *x + *nx + *ny + *nz, *z);
  std::free(sizes);
  return ok;
}

int rtable3d_(const char *name, int *nx, int *ny, int *nz, double **x, double **y, double **z,
              double **values) {
  return rtable3du_(name, nx, ny, nz, x, y, z, values, nullptr);
}

// Returns the number of slices, which is also the length of pointCounts and y, or -1 on failure. x
// and u hold the slices one after another, so a slice starts at the sum of the point counts before
// it.
int rtablemd_(const char *name, int **pointCounts, double **x, double **y, double **u,
              TableUnits units) {
  FamilyArrays fam;
  const bool ok = ReadFamily(name, false, units, fam);
  *pointCounts = fam.pointCounts;
  *x = fam.x;
  *y = fam.y;
  *u = fam.u;
  return ok ? fam.slices : -1;
}

// Returns the number of slices over all parts, or -1 on failure, and the number of parts through
// p. sliceCounts tells how many consecutive entries of pointCounts and y belong to a part.
int rtablem3d_(const char *name, int *p, int **pointCounts, int **sliceCounts, double **x,
               double **y, double **z, double **u, TableUnits units) {
  FamilyArrays fam;
  const bool ok = ReadFamily(name, true, units, fam);
  *p = fam.parts;
  *pointCounts = fam.pointCounts;
  *sliceCounts = fam.sliceCounts;
  *x = fam.x;
  *y = fam.y;
  *z = fam.z;
  *u = fam.u;
  return ok ? fam.slices : -1;
}

}  // extern "C"
