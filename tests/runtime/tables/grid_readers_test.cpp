// Readers of 0D lists, 1D curves, grids and the T1D and T3D families.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/tables/tables.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using GridReaders = TablesTest;

// The outputs are reused from one read to the next, so each failing call has stale values to
// overwrite before its expectations can hold.
TEST_F(GridReaders, ZeroD) {
  int n = 0;
  double *v = nullptr;
  rtable0d_(Fixture("list.0d").c_str(), &n, &v);
  EXPECT_EQ(Take(v, n), (std::vector<double>{1.5, 2.5, 3.25}));
  EXPECT_EQ(Out(), "");  // no count message for lists

  // After the good read n is 3 and v is set, so the -1 and the null pointer below must come from
  // the failing call itself.
  rtable0d_(Fixture("list_bad.0d").c_str(), &n, &v);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(v, nullptr);
  EXPECT_NE(Err().find("\nTrying to extract unit data with undefined table format.\n"),
            std::string::npos);
  EXPECT_NE(Err().find("\nCheck header of file '" + Fixture("list_bad.0d") + "'.\n"),
            std::string::npos);

  ClearOutput();
  // A header with no numbers is an empty list, not an error: the count is 0 and nothing is written
  // to the error output. The 1D reader differs, and reports -1 for the same content.
  rtable0d_(Write("empty.0d", "# Table format: 0D\n").c_str(), &n, &v);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(Err(), "");
  // Reading stops at the first word that is not a number. The 7 before it is kept, the 8 after it
  // is never reached, and the call still succeeds with n = 1.
  rtable0d_(Write("word.0d", "7\nseven\n8\n").c_str(), &n, &v);
  EXPECT_EQ(Take(v, n), (std::vector<double>{7}));

  rtable0d_(Path("missing.0d").c_str(), &n, &v);
  EXPECT_EQ(n, -1);
  EXPECT_NE(Err().find("\nImpossible to open file '" + Path("missing.0d") + "'.\n"),
            std::string::npos);
}

TEST_F(GridReaders, OneD) {
  int n = 0;
  double *x = nullptr, *y = nullptr;
  const std::string curve = Fixture("curve.1d");
  rtable1d_(curve.c_str(), &n, &x, &y);
  ASSERT_EQ(n, 3);  // the number left alone at the end is dropped
  EXPECT_EQ(Take(x, n), (std::vector<double>{0, 1.5, 3}));
  EXPECT_EQ(Take(y, n), (std::vector<double>{9.81, 9.80, 9.79}));
  // The whole output is compared, so the count message must be printed once, with nothing else
  // around it.
  EXPECT_EQ(Out(), "\nNumber of x-y pairs read from file " + curve + " : 3\n\n");

  struct Bad {
    std::string path, message;
  } bad[] = {
      {Fixture("curve_3cols.1d"),
       "\nFile '" + Fixture("curve_3cols.1d") + "' contains more than 2 columns.\n"},
      {Write("head.1d", "# Table format: 1D\n"), "\nFile '" + Path("head.1d") + "' has no data.\n"},
      {Write("empty.1d", ""), "\nFile '" + Path("empty.1d") + "' is empty?\n"},
  };
  for (const Bad &b : bad) {
    ClearOutput();
    // On the first pass x and y still hold the pointers of the good read, so this shows that a
    // failure resets both. Later passes start from null.
    rtable1d_(b.path.c_str(), &n, &x, &y);
    EXPECT_EQ(n, -1) << b.path;
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
    EXPECT_NE(Err().find(b.message), std::string::npos) << Err();
  }

  // Without a declared column count, three numbers a line are read as pairs in sequence.
  rtable1d_(Write("three.1d", "0 1 2\n3 4 5\n").c_str(), &n, &x, &y);
  // The six numbers pair up as (0,1), (2,3) and (4,5), so line ends play no part. The file with
  // three columns above is refused instead.
  EXPECT_EQ(Take(x, n), (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(Take(y, n), (std::vector<double>{1, 3, 5}));
}

TEST_F(GridReaders, TwoDGrid) {
  const std::string grid = Fixture("grid.2d");
  int nx = 0, ny = 0;
  double *x = nullptr, *y = nullptr, *v = nullptr;
  ASSERT_EQ(rtable2d_(grid.c_str(), &nx, &ny, &x, &y, &v), 1);
  ASSERT_EQ(nx, 3);
  ASSERT_EQ(ny, 4);
  // x points to nx + ny = 7 values, the x axis followed by the y axis, so a caller after the x
  // axis alone must stop at nx. The y axis also comes back as an array of its own.
  EXPECT_EQ(Take(x, nx + ny), (std::vector<double>{0, 1, 2, 10, 20, 30, 40}));  // all axes
  EXPECT_EQ(Take(y, ny), (std::vector<double>{10, 20, 30, 40}));
  std::vector<double> values = Take(v, nx * ny);
  // The x index varies fastest. For i = 2 and j = 3 the value is at 2 + 3 * 3 = 11 and must be 32,
  // so swapped axes would be caught.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) EXPECT_EQ(values[i + nx * j], i + 10 * j);
  EXPECT_EQ(Out(), "\nNumber of points read from file " + grid + " : 3 x 4\n");

  // A dimension of 0 asks the reader to find it from the file's header; it is written back as 2.
  int dim = 0;
  int *sizes = nullptr;
  double *axes = nullptr;
  ASSERT_EQ(rtablend_(grid.c_str(), &dim, &sizes, &axes, &v, nullptr), 1);
  EXPECT_EQ(dim, 2);
  EXPECT_EQ(Take(sizes, 2), (std::vector<int>{3, 4}));
  // These arrays were not handed to Take, so they are released here. The caller owns what the
  // readers return, and frees it with std::free.
  std::free(axes);
  std::free(v);
}

TEST_F(GridReaders, DimensionChecks) {
  int *sizes = nullptr;
  double *axes = nullptr, *v = nullptr;
  const std::string two = Write("two.tab", "# Table format: 2D\n2 2\n0 1\n0 1\n1 2 3 4\n");
  // A dimension other than 0 is a demand that the header must meet. The message gives the file's
  // dimension first, then the caller's.
  int dim = 3;
  EXPECT_EQ(rtablend_(two.c_str(), &dim, &sizes, &axes, &v, nullptr), 0);
  EXPECT_NE(Err().find("Table dimension does not correspond to input value (2 and 3).\n"),
            std::string::npos);
  EXPECT_EQ(sizes, nullptr);

  const std::string plain = Write("plain.tab", "2 2\n0 1\n0 1\n1 2 3 4\n");
  // With no header and no dimension from the caller, nothing tells how many of the leading numbers
  // are sizes, so the read must fail.
  dim = 0;
  EXPECT_EQ(rtablend_(plain.c_str(), &dim, &sizes, &axes, &v, nullptr), 0);
  EXPECT_NE(Err().find("Unable to detect the dimension of the table in file '" + plain + "'.\n"),
            std::string::npos);
  // The same file is readable once the caller supplies the dimension: two sizes, two axes of two
  // points, then four values. The earlier failure on this name must not stick.
  dim = 2;
  ASSERT_EQ(rtablend_(plain.c_str(), &dim, &sizes, &axes, &v, nullptr), 1);
  EXPECT_EQ(Take(v, 4), (std::vector<double>{1, 2, 3, 4}));
  std::free(sizes);
  std::free(axes);

  ClearOutput();
  dim = 2;
  EXPECT_EQ(rtablend_(Fixture("grid_bad.2d").c_str(), &dim, &sizes, &axes, &v, nullptr), 0);
  EXPECT_NE(Err().find("The number of points for axis 2 is negative.\n"), std::string::npos);

  // A 2 x 2 grid needs four values and the file has three. The sizes and axes are complete, so the
  // failure comes at the values.
  const std::string shortGrid = Write("short.2d", "# Table format: 2D\n2 2\n0 1\n0 1\n1 2 3\n");
  EXPECT_EQ(rtablend_(shortGrid.c_str(), &dim, &sizes, &axes, &v, nullptr), 0);
  EXPECT_NE(Err().find("Cannot read u values from file '" + shortGrid + "'.\n"), std::string::npos);
  // The product is 2^33, and in 32-bit arithmetic it would wrap to 0 and look harmless. The file
  // ends after the sizes, so the limit has to be checked before the axes are read, or another
  // message would appear.
  const std::string huge = Write("huge.3d", "# Table format: 3D\n65536 65536 2\n");
  dim = 3;
  EXPECT_EQ(rtablend_(huge.c_str(), &dim, &sizes, &axes, &v, nullptr), 0);
  EXPECT_NE(Err().find("The total number of points (more than 2147483647) in '" + huge +
                       "' will reach machine limits.\n"),
            std::string::npos);
}

TEST_F(GridReaders, ThreeDAndEightD) {
  int nx, ny, nz;
  double *x, *y, *z, *v;
  ASSERT_EQ(rtable3d_(Fixture("grid.3d").c_str(), &nx, &ny, &nz, &x, &y, &z, &v), 1);
  EXPECT_EQ(nx, 2);
  EXPECT_EQ(ny, 3);
  EXPECT_EQ(nz, 2);
  // Here y holds just its own three points, without the axis that follows it.
  EXPECT_EQ(Take(y, ny), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(Take(z, nz), (std::vector<double>{-1, 1}));
  std::free(x);
  std::vector<double> values = Take(v, 12);
  // Axis 1 varies fastest and axis 3 slowest. For i = 1, j = 2, k = 1 the index is 1 + 2 * (2 + 3)
  // = 11 and the value 121.
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 2; ++i) EXPECT_EQ(values[i + 2 * (j + 3 * k)], i + 10 * j + 100 * k);

  int dim = 0;
  int *sizes = nullptr;
  double *axes = nullptr;
  ASSERT_EQ(rtablend_(Fixture("grid.8d").c_str(), &dim, &sizes, &axes, &v, nullptr), 1);
  EXPECT_EQ(dim, 8);
  EXPECT_EQ(Take(sizes, 8), (std::vector<int>{2, 1, 1, 1, 1, 1, 1, 2}));
  // The axes lie end to end in one array: 0 1 for axis 1, a single 5 for each of the six axes
  // between, and 0 1 for axis 8, which makes 2 + 6 + 2 = 10 values.
  EXPECT_EQ(Take(axes, 10), (std::vector<double>{0, 1, 5, 5, 5, 5, 5, 5, 0, 1}));
  EXPECT_EQ(Take(v, 4), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_NE(Out().find(" : 2 x 1 x 1 x 1 x 1 x 1 x 1 x 2\n"), std::string::npos);
}

// Grids of 4 to 7 axes, two points on each: the value at a point is the
// binary number of its indexes (axis 1 the lowest bit).
TEST_F(GridReaders, GridsOfEveryDimension) {
  for (int d = 4; d <= 7; ++d) {
    std::string text = "# Table format: " + std::to_string(d) + "D\n";
    for (int a = 0; a < d; ++a) text += "2 ";
    text += "\n";
    // Axis a has the points a and a + 1, so each axis starts at a different value and a misplaced
    // one shows up.
    for (int a = 0; a < d; ++a) text += std::to_string(a) + " " + std::to_string(a + 1) + "\n";
    // Each value equals its own position in the file, which makes any shift or reordering visible.
    for (int k = 0; k < (1 << d); ++k) text += std::to_string(k) + "\n";
    const std::string path = Write("g" + std::to_string(d), text);
    int dim = d;
    int *sizes = nullptr;
    double *axes = nullptr, *v = nullptr;
    ASSERT_EQ(rtablend_(path.c_str(), &dim, &sizes, &axes, &v, nullptr), 1) << d;
    std::vector<double> ax = Take(axes, 2 * d);
    // The last axis starts after d - 1 axes of two points: for d = 4, ax[6] must be 3.
    EXPECT_EQ(ax[2 * (d - 1)], d - 1);
    std::vector<double> values = Take(v, 1 << d);
    EXPECT_EQ(values[(1 << d) - 1], (1 << d) - 1);
    // Only the index of the last axis is 1 at this point. For d = 4 it is position 8, which checks
    // that this axis varies slowest.
    EXPECT_EQ(values[1 << (d - 1)], 1 << (d - 1));
    std::free(sizes);
  }
}

TEST_F(GridReaders, GridOfOneAxisIsACurve) {
  int dim = 1;
  int *sizes = nullptr;
  double *axes = nullptr, *v = nullptr;
  // The file holds x-y pairs rather than sizes, axes and values, so the single size has to come
  // from counting pairs. The x column comes back as the axis and the y column as the values.
  ASSERT_EQ(rtablend_(Fixture("curve.1d").c_str(), &dim, &sizes, &axes, &v, nullptr), 1);
  EXPECT_EQ(Take(sizes, 1), (std::vector<int>{3}));
  EXPECT_EQ(Take(axes, 3), (std::vector<double>{0, 1.5, 3}));
  EXPECT_EQ(Take(v, 3), (std::vector<double>{9.81, 9.80, 9.79}));
}

TEST_F(GridReaders, T1D) {
  int *counts = nullptr;
  double *x, *y, *u;
  const int k = rtablemd_(Fixture("family.t1d").c_str(), &counts, &x, &y, &u, nullptr);
  ASSERT_EQ(k, 2);
  EXPECT_EQ(Take(counts, 2), (std::vector<int>{2, 3}));  // 3.7 points is 3
  // The slices lie end to end in x and u, and counts gives their lengths. Slice 2 starts at index
  // 2, so its points are 0, 0.5, 2 with the values 5, 7, 9, all at y = 1.
  EXPECT_EQ(Take(x, 5), (std::vector<double>{0, 1, 0, 0.5, 2}));
  EXPECT_EQ(Take(y, 2), (std::vector<double>{0, 1}));
  EXPECT_EQ(Take(u, 5), (std::vector<double>{0, 10, 5, 7, 9}));
  EXPECT_EQ(Out(), "");

  struct Bad {
    std::string file, message;
  } bad[] = {
      {"family_bad.t1d", "The number of points for slice 2 is negative.\n"},
      {"family_trunc.t1d", "' ends inside slice 2: 3 of its 4 points could be read.\n"},
  };
  for (const Bad &b : bad) {
    ClearOutput();
    // The return value is the number of slices, so failure has to be -1: 0 is the valid answer for
    // a family with no slices, as the header-only file below shows.
    EXPECT_EQ(rtablemd_(Fixture(b.file.c_str()).c_str(), &counts, &x, &y, &u, nullptr), -1);
    EXPECT_EQ(counts, nullptr);
    EXPECT_EQ(x, nullptr);
    EXPECT_NE(Err().find(b.message), std::string::npos) << Err();
  }
  EXPECT_EQ(
      rtablemd_(Write("none.t1d", "# Table format: T1D\n").c_str(), &counts, &x, &y, &u, nullptr),
      0);
  // Without even a header line the file is an error, unlike the family with no slices just above.
  EXPECT_EQ(rtablemd_(Write("empty.t1d", "").c_str(), &counts, &x, &y, &u, nullptr), -1);
  EXPECT_EQ(rtablemd_(Fixture("family.t3d").c_str(), &counts, &x, &y, &u, nullptr), -1);
  EXPECT_NE(Err().find("seems to be a 'T3D' table whereas 'T1D' is expected"), std::string::npos);
}

TEST_F(GridReaders, T3D) {
  int p = 0;
  int *counts = nullptr, *slices = nullptr;
  double *x, *y, *z, *u;
  const std::string path = Fixture("family.t3d");
  // The result is the total number of slices over all z values, 3 + 2 = 5, while p receives the
  // number of z values.
  const int S = rtablem3d_(path.c_str(), &p, &counts, &slices, &x, &y, &z, &u, nullptr);
  ASSERT_EQ(S, 5);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(Take(counts, 5), (std::vector<int>{2, 2, 2, 2, 2}));
  // Finding a point takes two levels of counts. The second z value starts at slice 3, and the
  // three slices before it hold 2 points each, so its first value is u[6] = 7.
  EXPECT_EQ(Take(slices, 2), (std::vector<int>{3, 2}));
  EXPECT_EQ(Take(y, 5), (std::vector<double>{0, 1, 2, 0, 1}));
  EXPECT_EQ(Take(z, 2), (std::vector<double>{10, 20}));
  EXPECT_EQ(Take(x, 10), (std::vector<double>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(Take(u, 10), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The x count is the sum of all slice lengths, not the number of distinct abscissas. The numbers
  // are right-aligned in five columns.
  EXPECT_EQ(Out(), "\nNumber of points read from file " + path +
                       " :\n   10 x points\n    5 y points\n    2 z points\n\n");

  EXPECT_EQ(
      rtablem3d_(Fixture("family_bad.t3d").c_str(), &p, &counts, &slices, &x, &y, &z, &u, nullptr),
      -1);
  EXPECT_NE(Err().find("The number of slices for T1D part 2 is negative.\n"), std::string::npos);
  // One z value with two slices: the first is complete with 2 points, the second declares -1. The
  // message numbers the slice both over the whole file and within its part; with a single part
  // both are 2.
  const std::string inner = Write("inner.t3d", "# Table format: T3D\n1 2\n0 2 0 1 1 2\n1 -1\n");
  EXPECT_EQ(rtablem3d_(inner.c_str(), &p, &counts, &slices, &x, &y, &z, &u, nullptr), -1);
  EXPECT_NE(Err().find("The number of points for slice 2 (slice 2 in T1D part 1) is negative.\n"),
            std::string::npos);
  EXPECT_EQ(counts, nullptr);
}

// A second read of a name is served from the store: the file may be gone.
TEST_F(GridReaders, SecondReadComesFromTheStore) {
  struct Kind {
    const char *fixture;
    std::function<int(const char *)> read;  // number of values read, -1 on failure
  } kinds[] = {
      {"list.0d",
       [](const char *n) {
         int c;
         double *v;
         rtable0d_(n, &c, &v);
         std::free(v);
         return c;
       }},
      {"curve.1d",
       [](const char *n) {
         int c;
         double *x, *y;
         rtable1d_(n, &c, &x, &y);
         std::free(x);
         std::free(y);
         return c;
       }},
      {"grid.3d",
       [](const char *n) {
         int nx, ny, nz;
         double *x, *y, *z, *v;
         // This reader signals failure with 0, so it is turned into the -1 that the other entries
         // give.
         if (!rtable3d_(n, &nx, &ny, &nz, &x, &y, &z, &v)) return -1;
         const int c = nx * ny * nz;
         std::free(x), std::free(y), std::free(z), std::free(v);
         return c;
       }},
      {"family.t1d",
       [](const char *n) {
         int *c;
         double *x, *y, *u;
         const int k = rtablemd_(n, &c, &x, &y, &u, nullptr);
         std::free(c), std::free(x), std::free(y), std::free(u);
         return k;
       }},
      {"family.t3d",
       [](const char *n) {
         int p, *c, *s;
         double *x, *y, *z, *u;
         const int S = rtablem3d_(n, &p, &c, &s, &x, &y, &z, &u, nullptr);
         std::free(c), std::free(s), std::free(x), std::free(y), std::free(z), std::free(u);
         return S;
       }},
  };
  for (const Kind &k : kinds) {
    // The copy gives each reader a name not read before in this test, and lets the file be deleted
    // without touching the fixture.
    const std::string copy = Path(k.fixture);
    std::filesystem::copy_file(Fixture(k.fixture), copy);
    const int first = k.read(copy.c_str());
    // Without this check, two failed reads would return the same number and pass as equal.
    ASSERT_GT(first, 0) << k.fixture;
    std::filesystem::remove(copy);
    // The first read may have printed its count message; dropping it leaves just what the second
    // read prints.
    ClearOutput();
    EXPECT_EQ(k.read(copy.c_str()), first) << k.fixture;
    EXPECT_EQ(Out(), "") << k.fixture;  // no count message from the store
    EXPECT_EQ(Err(), "") << k.fixture;
  }
}

}  // namespace
}  // namespace tables_test
