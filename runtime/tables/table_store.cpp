// In-memory table store: one list per table shape, released at the end of
// the run. Every entry owns copies of its data.
#include "runtime/tables/table_store.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/table_internal.h"

namespace tvk::tables {
namespace {

using Units = std::vector<std::optional<std::string>>;

// Base of the entries of each shape. Lookups need both name and kind to match; kind is 1 for
// tables added through the store's interface and 2 for tables kept while reading a file. A
// disengaged unit stands for an entry without one, which differs from an empty string.
struct Common {
  std::string name;
  Units units;
  int kind = 1;
};
struct Entry0d : Common {
  std::vector<double> values;
};
// Holds a grid of dim axes with the axis points joined end to end. Sizes {3, 4} mean 7 numbers in
// axes, the first 3 for axis 1, and 3 * 4 = 12 in values. One-, two- and three-axis tables added
// through their own functions land here too.
struct EntryGrid : Common {
  int dim = 0;
  std::vector<int> sizes;
  std::vector<double> axes, values;
};
// A family of curves: curve i has pointCounts[i] points and the single parameter y[i]. The points
// of the curves follow each other in x and u, so both are as long as the sum of pointCounts.
struct EntryT1d : Common {
  std::vector<int> pointCounts;
  std::vector<double> x, y, u;
};
// Adds one level to EntryT1d: block j has the parameter z[j] and owns sliceCounts[j] consecutive
// slices. pointCounts and y have one element per slice, x and u one per point.
struct EntryT3d : Common {
  std::vector<int> pointCounts, sliceCounts;
  std::vector<double> x, y, z, u;
};
struct EntryLines : Common {
  std::vector<std::string> lines;
};
struct EntryXy : Common {
  int rows = 0, columns = 0;
  std::vector<double> data;
};

template <class E>
struct List {
  std::vector<E> entries;
  // True while the release callback of this list is installed, so that it is installed once and
  // not once per entry.
  bool registered = false;
};

List<Entry0d> g0d;
List<EntryGrid> gGrid;
List<EntryT1d> gT1d;
List<EntryT3d> gT3d;
List<EntryLines> gLines;
List<EntryXy> gXy;

template <class E>
void Release(List<E> &list) {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<E>().swap(list.entries);
  // Lets a later Append install the callback again if tables are added after a release.
  list.registered = false;
}
// The callback is a plain function pointer and cannot carry a list, hence one function per list.
// The two int arguments belong to the callback's signature and are not used.
void Release0d(int, int) { Release(g0d); }
void ReleaseGrid(int, int) { Release(gGrid); }
void ReleaseT1d(int, int) { Release(gT1d); }
void ReleaseT3d(int, int) { Release(gT3d); }
void ReleaseLines(int, int) { Release(gLines); }
void ReleaseXy(int, int) { Release(gXy); }

// Moves the entry to the end of the list and returns the new length, so the first table of a shape
// gives 1. Success is therefore positive and cannot be confused with the -1 of BadSize.
template <class E>
int Append(List<E> &list, void (*release)(int, int), E &&entry) {
  if (!list.registered) {
    TvkInstallAtEnd(release, 0);
    list.registered = true;
  }
  list.entries.push_back(std::move(entry));
  return static_cast<int>(list.entries.size());
}

// Linear search for an exact match of name and kind. The earliest entry wins, so a second table
// added with the same name and kind does not replace the first. The pointer refers into the vector
// and holds only until the next Append or Release on that list; callers copy the data out at once.
template <class E>
const E *Find(const List<E> &list, const char *name, int kind) {
  if (!name) return nullptr;
  for (const E &e : list.entries)
    if (e.kind == kind && e.name == name) return &e;
  return nullptr;
}

// The name under which a table is kept: circuit-name tokens expanded.
std::string StoredName(const char *name) {
  char *expanded = nullptr;
  // A null name is kept as the empty string, and the plain name stays in use when the expansion
  // reports failure or yields nothing.
  std::string result = name ? name : "";
  if (name && CheckCircuitName(name, &expanded) && expanded) result = expanded;
  std::free(expanded);
  return result;
}

// Returns exactly wanted entries (none for a negative number), reading no more than available from
// the caller's array. With wanted 3 and available 2 the third entry stays disengaged. A null array
// gives all entries without a unit.
Units CopyUnits(char *const *units, int available, int wanted) {
  Units out(static_cast<std::size_t>(wanted > 0 ? wanted : 0));
  if (!units) return out;
  for (int i = 0; i < wanted && i < available; ++i)
    if (units[i]) out[i] = std::string(units[i]);
  return out;
}

// Replaces the header's units by those of a stored table; a null header means the caller does not
// want them.
void UnitsToHeader(const Units &units, TableHeader *header) {
  if (!header) return;
  // Drops the old units first, so that a reused header keeps none from an earlier table.
  CopyUnitsIntoHeader(header, nullptr, 0);
  if (units.empty()) return;
  // Growing to the full size up front keeps null entries for trailing units that are absent; the
  // loop below sets only those present.
  GrowHeaderUnits(header, static_cast<int>(units.size()));
  for (std::size_t i = 0; i < units.size(); ++i)
    if (units[i]) SetHeaderUnitText(header, static_cast<int>(i), units[i]->c_str());
}

// Sum and product of the grid sizes; false when a size is below 1 or the
// numbers overflow.
bool GridCounts(int dim, const int *sizes, std::size_t *sum, std::size_t *product) {
  *sum = 0;
  *product = 1;
  if (dim < 1 || !sizes) return false;
  for (int i = 0; i < dim; ++i) {
    if (sizes[i] < 1) return false;
    const auto s = static_cast<std::size_t>(sizes[i]);
    // Dividing the limit tests the product before it is formed. For sizes {46341, 46341} the
    // second pass compares 46341 with 2147483647 / 46341 = 46340 and refuses. The accepted product
    // fits an int, which the load functions rely on when they return it.
    if (*product > static_cast<std::size_t>(kMaxTablePoints) / s) return false;
    *product *= s;
    *sum += s;
  }
  return true;
}

// Adds up n counts, {2, 3} giving 5. A zero count is allowed, and so is a null array when n is 0.
// A negative n or count, or a total above kMaxTablePoints, clears *ok; the returned total is then
// not meant to be used.
std::size_t SumCounts(const int *counts, int n, bool *ok) {
  std::size_t total = 0;
  *ok = n >= 0 && (n == 0 || counts);
  for (int i = 0; *ok && i < n; ++i) {
    if (counts[i] < 0) *ok = false;
    total += static_cast<std::size_t>(counts[i] < 0 ? 0 : counts[i]);
  }
  if (total > static_cast<std::size_t>(kMaxTablePoints)) *ok = false;
  return total;
}

// Returns -1 so that the store functions can report and leave in one statement. It is called
// before an entry is built, which leaves the list unchanged.
int BadSize(const char *name) {
  tvkfprintf(stderr, "\nInvalid table sizes for '%s': nothing stored.\n", name ? name : "");
  return -1;
}

// Copies n elements into a vector. With n of 0 the pointer is not touched, so it may be null for
// an empty part of a table.
template <class T>
std::vector<T> Vec(const T *p, std::size_t n) {
  return n ? std::vector<T>(p, p + n) : std::vector<T>();
}

}  // namespace

// An empty table (count 0) is valid and may come with null values. Only one unit is kept, that of
// the values.
int Store0d(const char *name, int count, const double *values, char *const *units, int nunits,
            int kind) {
  if (count < 0 || (count > 0 && !values)) return BadSize(name);
  try {
    Entry0d e;
    e.name = StoredName(name);
    e.kind = kind;
    e.units = CopyUnits(units, nunits, 1);
    e.values = Vec(values, static_cast<std::size_t>(count));
    return Append(g0d, Release0d, std::move(e));
  } catch (const std::bad_alloc &) {
    // No return follows here or in the other handlers of this kind: they count on MemoryError not
    // coming back.
    MemoryError("rtable0d_add failed to malloc memory");
  }
}

int StoreGrid(const char *name, int dim, const int *sizes, const double *axes, const double *values,
              char *const *units, int nunits, int kind) {
  std::size_t sum = 0, product = 0;
  // GridCounts has to run first: sum and product are the lengths read from axes and values below.
  if (!GridCounts(dim, sizes, &sum, &product) || !axes || !values) return BadSize(name);
  try {
    EntryGrid e;
    e.name = StoredName(name);
    e.kind = kind;
    // Entry 0 is the unit of the values and entries 1 to dim those of the axes, hence dim + 1.
    e.units = CopyUnits(units, nunits, dim + 1);
    e.dim = dim;
    e.sizes = Vec(sizes, static_cast<std::size_t>(dim));
    e.axes = Vec(axes, sum);
    e.values = Vec(values, product);
    return Append(gGrid, ReleaseGrid, std::move(e));
  } catch (const std::bad_alloc &) {
    MemoryError("rtablend_add failed to malloc memory");
  }
}

int StoreT1d(const char *name, int k, const int *pointCounts, const double *x, const double *y,
             const double *u, char *const *units, int nunits, int kind) {
  bool ok = true;
  // total is the common length of x and u; y has one element per curve. Point counts {2, 3} need 5
  // numbers in x and u and 2 in y.
  const std::size_t total = SumCounts(pointCounts, k, &ok);
  if (!ok || (k > 0 && !y) || (total > 0 && (!x || !u))) return BadSize(name);
  try {
    EntryT1d e;
    e.name = StoredName(name);
    e.kind = kind;
    // Three units: u, then x, then y, following the rule that entry 0 belongs to the values.
    e.units = CopyUnits(units, nunits, 3);
    e.pointCounts = Vec(pointCounts, static_cast<std::size_t>(k));
    e.y = Vec(y, static_cast<std::size_t>(k));
    e.x = Vec(x, total);
    e.u = Vec(u, total);
    return Append(gT1d, ReleaseT1d, std::move(e));
  } catch (const std::bad_alloc &) {
    MemoryError("rtablemd_add failed to do a realloc");
  }
}

// Stores p blocks holding S slices in all. With p = 2, sliceCounts {2, 1} and S = 3, pointCounts
// {4, 4, 5}, the call must supply 2 numbers in z, 3 in y and 13 each in x and u.
int StoreT3d(const char *name, int p, int S, const int *pointCounts, const int *sliceCounts,
             const double *x, const double *y, const double *z, const double *u, char *const *units,
             int nunits, int kind) {
  bool ok1 = true, ok2 = true;
  const std::size_t total = SumCounts(pointCounts, S, &ok1);
  const std::size_t slices = SumCounts(sliceCounts, p, &ok2);
  // The slice counts must add up to S, otherwise the blocks would claim slices that pointCounts
  // and y do not have. A negative S has already cleared ok1, so the conversion to size_t is not
  // reached with one.
  if (!ok1 || !ok2 || slices != static_cast<std::size_t>(S) || (S > 0 && !y) || (p > 0 && !z) ||
      (total > 0 && (!x || !u)))
    return BadSize(name);
  try {
    EntryT3d e;
    e.name = StoredName(name);
    e.kind = kind;
    e.units = CopyUnits(units, nunits, 4);
    e.pointCounts = Vec(pointCounts, static_cast<std::size_t>(S));
    e.sliceCounts = Vec(sliceCounts, static_cast<std::size_t>(p));
    e.y = Vec(y, static_cast<std::size_t>(S));
    e.z = Vec(z, static_cast<std::size_t>(p));
    e.x = Vec(x, total);
    e.u = Vec(u, total);
    return Append(gT3d, ReleaseT3d, std::move(e));
  } catch (const std::bad_alloc &) {
    MemoryError("rtablem3d_add name, x_f_sizes, y_sizes, xvalues etc.");
  }
}

int StoreXy(const char *name, int rows, int columns, const double *data, char *const *units,
            int nunits, int kind) {
  // Data may be null when either dimension is 0. Columns is known to be positive before it is used
  // as divisor, and the division keeps rows * columns within an int.
  if (rows < 0 || columns < 0 ||
      (rows > 0 && columns > 0 &&
       (!data ||
        static_cast<std::size_t>(rows) > static_cast<std::size_t>(kMaxTablePoints) / columns)))
    return BadSize(name);
  try {
    EntryXy e;
    e.name = StoredName(name);
    e.kind = kind;
    // One unit per column with no entry for values: entry 0 belongs to column 1, unlike in the
    // other shapes.
    e.units = CopyUnits(units, nunits, columns);
    e.rows = rows;
    e.columns = columns;
    e.data = Vec(data, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    return Append(gXy, ReleaseXy, std::move(e));
  } catch (const std::bad_alloc &) {
    MemoryError("rtablexy_add failed to malloc memory");
  }
}

// Tells a missing table from an empty one: missing gives -1, empty gives 0, and *values is null in
// both cases. Otherwise *values is a new array which the caller releases with free().
int Load0d(const char *name, int *count, double **values, TableHeader *header, int kind) {
  *count = -1;
  *values = nullptr;
  const Entry0d *e = Find(g0d, name, kind);
  if (!e) return -1;
  try {
    *values = MallocCopy(e->values);
  } catch (const std::bad_alloc &) {
    MemoryError("rtable0d_from_memory failed to malloc memory");
  }
  *count = static_cast<int>(e->values.size());
  UnitsToHeader(e->units, header);
  return *count;
}

namespace {

// Copy-out of a grid entry; dim > 0 asks for that dimension.
int LoadGrid(const char *name, int *dim, int **sizes, double **axes, double **values,
             TableHeader *header, int kind) {
  *sizes = nullptr;
  *axes = nullptr;
  *values = nullptr;
  const EntryGrid *e = Find(gGrid, name, kind);
  if (!e) return -1;
  // Grids of all dimensions share one list and Find ignores the dimension. If a 2D table was
  // stored first under a name and kind, asking for a 3D one ends here with -1, even if a 3D table
  // follows later in the list. A *dim of 0 or less accepts whatever is found and receives its
  // dimension.
  if (*dim > 0 && *dim != e->dim) {
    tvkfprintf(stderr, "Table dimension does not correspond to requested value (%d and %d).\n",
               *dim, e->dim);
    return -1;
  }
  try {
    *sizes = MallocCopy(e->sizes);
    *axes = MallocCopy(e->axes);
    *values = MallocCopy(e->values);
  } catch (const std::bad_alloc &) {
    // The copy of values is made last, so when an allocation throws only sizes and axes can hold
    // memory.
    std::free(*sizes);
    std::free(*axes);
    *sizes = nullptr;
    *axes = nullptr;
    MemoryError("rtablend_from_memory failed to malloc memory");
  }
  *dim = e->dim;
  UnitsToHeader(e->units, header);
  return static_cast<int>(e->values.size());
}

// Splits the joined axis array of a grid into one new array per axis.
void SplitAxes(const int *sizes, const double *axes, int dim, double **out[]) {
  // Start of the current axis in the joined array. Sizes {2, 3} copy elements 0 and 1 for the
  // first axis, then 2 to 4 for the second.
  std::size_t offset = 0;
  for (int a = 0; a < dim; ++a) {
    try {
      *out[a] = MallocCopy(axes + offset, static_cast<std::size_t>(sizes[a]));
    } catch (const std::bad_alloc &) {
      MemoryError("rtablend_from_memory failed to malloc memory");
    }
    offset += static_cast<std::size_t>(sizes[a]);
  }
}

// Copies the lines into a new array of separately allocated strings; the caller frees each string
// and then the array. A line counts as a comment only when '#' is its very first character, so one
// with leading blanks is kept.
char **CopyLines(const std::vector<std::string> &lines, bool skipComments, int *count) {
  // Counting first gives the exact array size. This test and the one in the copy loop must stay
  // the same, or out would be overrun or left with null entries.
  std::size_t kept = 0;
  for (const std::string &l : lines)
    if (!(skipComments && !l.empty() && l[0] == '#')) ++kept;
  *count = static_cast<int>(kept);
  if (kept == 0) return nullptr;
  char **out = static_cast<char **>(std::calloc(kept, sizeof(char *)));
  if (!out) MemoryError("CopyStringList failed to malloc memory");
  std::size_t i = 0;
  for (const std::string &l : lines) {
    if (skipComments && !l.empty() && l[0] == '#') continue;
    out[i] = static_cast<char *>(std::malloc(l.size() + 1));
    if (!out[i]) MemoryError("CopyStringList failed to malloc memory");
    // The extra byte carries the terminating null of c_str().
    std::memcpy(out[i], l.c_str(), l.size() + 1);
    ++i;
  }
  return out;
}

}  // namespace
}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

int rtable0d_add(const char *name, int count, const double *values) {
  return Store0d(name, count, values, nullptr, 0, 1);
}
// A non-null units must have at least one entry, as one is read.
int rtable0d_add2(const char *name, int count, const double *values, char **units, int kind) {
  return Store0d(name, count, values, units, 1, kind);
}
int rtable0d_from_memory(const char *name, int *count, double **values, int kind) {
  return Load0d(name, count, values, nullptr, kind);
}
// Like the other exist functions, looks only at kind 1: a table kept from a file read is not
// reported.
int rtable0d_exist(const char *name) { return Find(g0d, name, 1) != nullptr; }

// A non-null units must hold dim + 1 pointers, the values first; single pointers may be null.
int rtablend_add(const char *name, int dim, const int *sizes, const double *axes,
                 const double *values, char **units) {
  return StoreGrid(name, dim, sizes, axes, values, units, dim + 1, 1);
}
int rtablend_add2(const char *name, int dim, const int *sizes, const double *axes,
                  const double *values, char **units, int kind) {
  return StoreGrid(name, dim, sizes, axes, values, units, dim + 1, kind);
}
int rtablend_from_memory(const char *name, int *dim, int **sizes, double **axes, double **values,
                         TableHeader *header, int kind) {
  return LoadGrid(name, dim, sizes, axes, values, header, kind);
}
int rtablend_exist(const char *name, int *dim) {
  const EntryGrid *e = Find(gGrid, name, 1);
  if (e && dim) *dim = e->dim;
  return e != nullptr;
}

int rtable1d_add(const char *name, int n, const double *x, const double *y) {
  return rtable1d_add2(name, n, x, y, nullptr, 1);
}
int rtable1d_add2(const char *name, int n, const double *x, const double *y, char **units,
                  int kind) {
  // The arguments are checked here too, before n becomes the only grid size. The table is then a
  // grid with x as its axis and y as its values.
  if (n < 1 || !x || !y) return BadSize(name);
  const int sizes[1] = {n};
  return StoreGrid(name, 1, sizes, x, y, units, 2, kind);
}
int rtable1d_from_memory(const char *name, int *n, double **x, double **y, TableHeader *header,
                         int kind) {
  // Asks LoadGrid for one axis exactly, so a table of more axes under this name is refused and
  // sizes[0] is the whole axis.
  int dim = 1;
  int *sizes = nullptr;
  *n = -1;
  const int count = LoadGrid(name, &dim, &sizes, x, y, header, kind);
  if (count >= 0) *n = sizes[0];
  std::free(sizes);
  return count;
}

void rtable2d_add(const char *name, int nx, int ny, const double *x, const double *y,
                  const double *values) {
  // The axes are read while being joined, before StoreGrid can check anything, so their sizes and
  // pointers are tested here. A null values is left to StoreGrid.
  if (nx < 1 || ny < 1 || !x || !y) {
    BadSize(name);
    return;
  }
  try {
    std::vector<double> axes(x, x + nx);
    axes.insert(axes.end(), y, y + ny);
    const int sizes[2] = {nx, ny};
    StoreGrid(name, 2, sizes, axes.data(), values, nullptr, 0, 1);
  } catch (const std::bad_alloc &) {
    MemoryError("rtablend_add failed to malloc memory");
  }
}
int rtable2d_from_memory(const char *name, int *nx, int *ny, double **x, double **y,
                         double **values, int kind) {
  int dim = 2;
  int *sizes = nullptr;
  // Receives the joined axes, which serve only until SplitAxes has given x and y arrays of their
  // own. The values go straight to the caller.
  double *axes = nullptr;
  *nx = *ny = -1;
  *x = *y = nullptr;
  const int count = LoadGrid(name, &dim, &sizes, &axes, values, nullptr, kind);
  if (count >= 0) {
    double **out[2] = {x, y};
    SplitAxes(sizes, axes, 2, out);
    *nx = sizes[0];
    *ny = sizes[1];
  }
  // Both are still null when no table was found, and free() accepts that.
  std::free(sizes);
  std::free(axes);
  return count;
}

void rtable3d_add(const char *name, int nx, int ny, int nz, const double *x, const double *y,
                  const double *z, const double *values) {
  if (nx < 1 || ny < 1 || nz < 1 || !x || !y || !z) {
    BadSize(name);
    return;
  }
  try {
    std::vector<double> axes(x, x + nx);
    axes.insert(axes.end(), y, y + ny);
    // The joining order x, y, z must match the order of sizes, since only the sizes tell where an
    // axis ends.
    axes.insert(axes.end(), z, z + nz);
    const int sizes[3] = {nx, ny, nz};
    StoreGrid(name, 3, sizes, axes.data(), values, nullptr, 0, 1);
  } catch (const std::bad_alloc &) {
    MemoryError("rtablend_add failed to malloc memory");
  }
}
int rtable3d_from_memory(const char *name, int *nx, int *ny, int *nz, double **x, double **y,
                         double **z, double **values, int kind) {
  int dim = 3;
  int *sizes = nullptr;
  double *axes = nullptr;
  *nx = *ny = *nz = -1;
  *x = *y = *z = nullptr;
  const int count = LoadGrid(name, &dim, &sizes, &axes, values, nullptr, kind);
  if (count >= 0) {
    // The same order as in rtable3d_add, so that each axis comes back in the argument it was
    // stored from.
    double **out[3] = {x, y, z};
    SplitAxes(sizes, axes, 3, out);
    *nx = sizes[0];
    *ny = sizes[1];
    *nz = sizes[2];
  }
  std::free(sizes);
  std::free(axes);
  return count;
}

int rtablemd_add(const char *name, int k, const int *pointCounts, const double *x, const double *y,
                 const double *u, char **units) {
  return StoreT1d(name, k, pointCounts, x, y, u, units, 3, 1);
}
int rtablemd_add2(const char *name, int k, const int *pointCounts, const double *x, const double *y,
                  const double *u, char **units, int kind) {
  return StoreT1d(name, k, pointCounts, x, y, u, units, 3, kind);
}
// Returns the number of curves, not of points, and -1 when there is no such table. The length of x
// and u is the sum of the returned pointCounts: {2, 3} gives 2 as result and arrays of 5.
int rtablemd_from_memory(const char *name, int **pointCounts, double **x, double **y, double **u,
                         TableHeader *header, int kind) {
  *pointCounts = nullptr;
  *x = *y = *u = nullptr;
  const EntryT1d *e = Find(gT1d, name, kind);
  if (!e) return -1;
  try {
    *pointCounts = MallocCopy(e->pointCounts);
    *x = MallocCopy(e->x);
    *y = MallocCopy(e->y);
    *u = MallocCopy(e->u);
  } catch (const std::bad_alloc &) {
    MemoryError("rtablemd_from_memory failed to malloc memory");
  }
  UnitsToHeader(e->units, header);
  return static_cast<int>(e->pointCounts.size());
}
int rtablemd_exist(const char *name) { return Find(gT1d, name, 1) != nullptr; }

int rtablem3d_add(const char *name, int p, int S, const int *pointCounts, const int *sliceCounts,
                  const double *x, const double *y, const double *z, const double *u,
                  char **units) {
  return StoreT3d(name, p, S, pointCounts, sliceCounts, x, y, z, u, units, 4, 1);
}
int rtablem3d_add2(const char *name, int p, int S, const int *pointCounts, const int *sliceCounts,
                   const double *x, const double *y, const double *z, const double *u, char **units,
                   int kind) {
  return StoreT3d(name, p, S, pointCounts, sliceCounts, x, y, z, u, units, 4, kind);
}
// Returns the number of slices, the length of pointCounts and y, and puts the number of blocks,
// the length of sliceCounts and z, in *p. When the table is missing it returns -1 and leaves *p as
// it was.
int rtablem3d_from_memory(const char *name, int *p, int **pointCounts, int **sliceCounts,
                          double **x, double **y, double **z, double **u, TableHeader *header,
                          int kind) {
  *pointCounts = *sliceCounts = nullptr;
  *x = *y = *z = *u = nullptr;
  const EntryT3d *e = Find(gT3d, name, kind);
  if (!e) return -1;
  try {
    *pointCounts = MallocCopy(e->pointCounts);
    *sliceCounts = MallocCopy(e->sliceCounts);
    *x = MallocCopy(e->x);
    *y = MallocCopy(e->y);
    *z = MallocCopy(e->z);
    *u = MallocCopy(e->u);
  } catch (const std::bad_alloc &) {
    MemoryError("rtablem3d_from_memory failed to malloc memory");
  }
  *p = static_cast<int>(e->sliceCounts.size());
  UnitsToHeader(e->units, header);
  return static_cast<int>(e->pointCounts.size());
}
int rtablem3d_exist(const char *name) { return Find(gT3d, name, 1) != nullptr; }

int rtable_multi_line_add(const char *name, char **lines, int count) {
  return rtable_multi_line_add2(name, lines, count, 1);
}
int rtable_multi_line_add2(const char *name, char **lines, int count, int kind) {
  if (count < 0 || (count > 0 && !lines)) return BadSize(name);
  try {
    EntryLines e;
    e.name = StoredName(name);
    e.kind = kind;
    e.lines.reserve(static_cast<std::size_t>(count));
    // A null line is stored as an empty one, so the later lines keep their positions.
    for (int i = 0; i < count; ++i) e.lines.emplace_back(lines[i] ? lines[i] : "");
    return Append(gLines, ReleaseLines, std::move(e));
  } catch (const std::bad_alloc &) {
    MemoryError("rtable_multi_line_add failed to calloc memory");
  }
}
// A null result has two meanings, told apart by *count: -1 when there is no such table, 0 when no
// line is left, for instance when every line is a comment and these are skipped. A null
// skipComments keeps the comments.
char **rtableml_from_memory(const char *name, int *count, int *skipComments, int kind) {
  const EntryLines *e = Find(gLines, name, kind);
  if (!e) {
    *count = -1;
    return nullptr;
  }
  return CopyLines(e->lines, skipComments && *skipComments, count);
}
int rtableml_exist(const char *name) { return Find(gLines, name, 1) != nullptr; }

// A non-null units must hold one pointer per column.
int rtablexy_add(const char *name, int rows, int columns, const double *data, char **units) {
  return StoreXy(name, rows, columns, data, units, columns, 1);
}
int rtablexy_add2(const char *name, int rows, int columns, const double *data, char **units,
                  int kind) {
  return StoreXy(name, rows, columns, data, units, columns, kind);
}
int rtablexy_from_memory(const char *name, int *rows, int *columns, double **data,
                         TableHeader *header, int kind) {
  *rows = *columns = 0;
  *data = nullptr;
  const EntryXy *e = Find(gXy, name, kind);
  if (!e) return -1;
  try {
    *data = MallocCopy(e->data);
  } catch (const std::bad_alloc &) {
    MemoryError("rtablexy_from_memory failed to malloc memory");
  }
  *rows = e->rows;
  *columns = e->columns;
  UnitsToHeader(e->units, header);
  // The product fits an int because StoreXy refused larger tables. A table with no rows or no
  // columns gives 0, a missing one -1.
  return e->rows * e->columns;
}
int rtablexy_exist(const char *name) { return Find(gXy, name, 1) != nullptr; }

}  // extern "C"
