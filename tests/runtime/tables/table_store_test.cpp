// The in-memory table store.
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/tables/table_internal.h"
#include "runtime/tables/tables.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using TableStore = TablesTest;

TEST_F(TableStore, OneDTableIsAGridOfOneAxis) {
  double x[3] = {0, 1, 2}, y[3] = {5, 6, 7};
  // An addition returns the number of entries now in the list, here 1 for an empty store.
  EXPECT_EQ(rtable1d_add("curve", 3, x, y), 1);
  x[0] = 99;  // the store keeps its own copy
  int n = 0, dim = 0;
  double *xs = nullptr, *ys = nullptr;
  // Kind 1 selects entries added by a call, as opposed to those kept from file reads.
  ASSERT_EQ(rtable1d_from_memory("curve", &n, &xs, &ys, nullptr, 1), 3);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(xs[0], 0);
  EXPECT_EQ(ys[2], 7);
  xs[1] = -1;  // nor does the caller's copy reach the store
  std::free(xs);
  std::free(ys);
  EXPECT_EQ(rtable1d_from_memory("curve", &n, &xs, &ys, nullptr, 1), 3);
  EXPECT_EQ(xs[1], 1);
  std::free(xs);
  std::free(ys);
  EXPECT_EQ(rtablend_exist("curve", &dim), 1);
  EXPECT_EQ(dim, 1);
  EXPECT_EQ(rtable1d_from_memory("curve", &n, &xs, &ys, nullptr, 2), -1);  // kind 1 only
  EXPECT_EQ(n, -1);
  // xs still held a freed address before this lookup, so the null is written by the failing call.
  EXPECT_EQ(xs, nullptr);
}

// The dimension is both input and output: a nonzero value must equal that of the entry, while 0
// accepts any grid and receives its dimension. The result is the number of values, 2 * 2 * 2 = 8.
TEST_F(TableStore, GridDimensionMustMatch) {
  double x[2] = {0, 1}, y[2] = {0, 1}, z[2] = {0, 1}, v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  rtable3d_add("cube", 2, 2, 2, x, y, z, v);
  int dim = 2, *sizes = nullptr;
  double *axes = nullptr, *values = nullptr;
  EXPECT_EQ(rtablend_from_memory("cube", &dim, &sizes, &axes, &values, nullptr, 1), -1);
  EXPECT_NE(Err().find("Table dimension does not correspond to requested value (2 and 3).\n"),
            std::string::npos);
  dim = 0;
  EXPECT_EQ(rtablend_from_memory("cube", &dim, &sizes, &axes, &values, nullptr, 1), 8);
  EXPECT_EQ(dim, 3);
  std::free(sizes);
  std::free(axes);
  std::free(values);
  int nx, ny, nz;
  double *xs, *ys, *zs;
  // The general reader hands out all axes in one array, this one an array for each axis, so each
  // pointer is freed separately.
  EXPECT_EQ(rtable3d_from_memory("cube", &nx, &ny, &nz, &xs, &ys, &zs, &values, 1), 8);
  EXPECT_EQ(values[7], 8);
  for (double *p : {xs, ys, zs, values}) std::free(p);
}

TEST_F(TableStore, NamesAndRepeatedAdditions) {
  // The model name must be set before the addition, because the token is expanded when the entry
  // is added. The existence check does not expand it, so only the resulting name is found.
  ConstructFileNames(system_, "/models/velmara_", nullptr);
  double a[1] = {1}, b[1] = {2};
  rtable0d_add("${circuit_name}.0d", 1, a);
  EXPECT_EQ(rtable0d_exist("${circuit_name}.0d"), 0);
  EXPECT_EQ(rtable0d_exist("velmara.0d"), 1);
  rtable0d_add("twice", 1, a);
  // A repeated name is appended and not replaced, hence 3 entries, and the lookup stops at the
  // first.
  EXPECT_EQ(rtable0d_add("twice", 1, b), 3);
  int n = 0;
  double *v = nullptr;
  ASSERT_EQ(rtable0d_from_memory("twice", &n, &v, 1), 1);
  EXPECT_EQ(v[0], 1);  // the first addition is found
  std::free(v);
  EXPECT_EQ(rtable0d_exist("Twice"), 0);  // case-sensitive
}

TEST_F(TableStore, MultiLineCopiesSkipComments) {
  char l0[] = "# header", l1[] = "N2 28", l2[] = "#other";
  char *lines[3] = {l0, l1, l2};
  rtable_multi_line_add("gases", lines, 3);
  int count = 0, skip = 1;
  // Comment lines stay in the store and are left out only while copying: with skip at 1, one of
  // the three lines remains, and with 0 all three come back.
  char **out = rtableml_from_memory("gases", &count, &skip, 1);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(out[0], "N2 28");
  FreeStringList(out, count);
  skip = 0;
  out = rtableml_from_memory("gases", &count, &skip, 1);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(out[2], "#other");
  FreeStringList(out, count);
  EXPECT_EQ(rtableml_from_memory("none", &count, &skip, 1), nullptr);
  EXPECT_EQ(count, -1);
}

TEST_F(TableStore, FamiliesAndMatricesWithUnits) {
  // The first curve has two points and the second one, so x and u hold 2 + 1 = 3 entries while y
  // holds one parameter for each curve. Unit 0 belongs to the table values and unit 1 to the first
  // axis.
  int counts[2] = {2, 1};
  double x[3] = {0, 1, 0}, y[2] = {10, 20}, u[3] = {1, 2, 3};
  char tu[] = "N", xu[] = "m";
  char *units[3] = {tu, xu, nullptr};
  rtablemd_add("fam", 2, counts, x, y, u, units);
  TableHeader *h = tvk::tables::NewTableHeader();
  int *c = nullptr;
  double *xs, *ys, *us;
  ASSERT_EQ(rtablemd_from_memory("fam", &c, &xs, &ys, &us, h, 1), 2);
  EXPECT_STREQ(tvk::tables::HeaderUnit(h, 0), "N");
  EXPECT_STREQ(tvk::tables::HeaderUnit(h, 1), "m");
  EXPECT_EQ(tvk::tables::HeaderUnit(h, 2), nullptr);
  EXPECT_EQ(us[2], 3);
  for (void *p : {(void *)c, (void *)xs, (void *)ys, (void *)us}) std::free(p);

  int p = 0, *sc = nullptr;
  double *zs;
  // One z value, 7, covers two curves, so the lookup returns 2, the total number of curves, and p
  // receives 1.
  int slices[1] = {2};
  double z[1] = {7};
  rtablem3d_add("fam3", 1, 2, counts, slices, x, y, z, u, nullptr);
  ASSERT_EQ(rtablem3d_from_memory("fam3", &p, &c, &sc, &xs, &ys, &zs, &us, h, 1), 2);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(zs[0], 7);
  EXPECT_EQ(tvk::tables::HeaderUnit(h, 0), nullptr);  // the header now holds this entry's units
  for (void *q : {(void *)c, (void *)sc, (void *)xs, (void *)ys, (void *)zs, (void *)us})
    std::free(q);

  double data[6] = {1, 2, 3, 4, 5, 6};
  char *colUnits[2] = {xu, tu};
  rtablexy_add("mat", 3, 2, data, colUnits);
  int rows = 0, cols = 0;
  double *d = nullptr;
  ASSERT_EQ(rtablexy_from_memory("mat", &rows, &cols, &d, h, 1), 6);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(d[3], 4);
  // A matrix has no slot for table values: the units are numbered by column from 0, so index 1 is
  // the second column.
  EXPECT_STREQ(tvk::tables::HeaderUnit(h, 1), "N");
  std::free(d);
  EXPECT_EQ(rtablexy_from_memory("nomat", &rows, &cols, &d, h, 1), -1);
  // A matrix that is not found sets its row count to 0, unlike the -1 that the curve and
  // multi-line lookups put in their counts.
  EXPECT_EQ(rows, 0);
  tvk::tables::FreeTableHeader(h);
}

TEST_F(TableStore, EmptiedAtTheEndOfTheRun) {
  double a[1] = {1};
  rtable0d_add("run", 1, a);
  // The end of the run calls the registered release, which empties the store.
  TvkCallAtEnd(0);
  EXPECT_EQ(rtable0d_exist("run"), 0);
  // The next addition starts a new list and registers its release again.
  EXPECT_EQ(rtable0d_add("run", 1, a), 1);
  // Without a second registration the entry added after the first release would survive this call.
  TvkCallAtEnd(0);
  EXPECT_EQ(rtable0d_exist("run"), 0);
}

}  // namespace
}  // namespace tables_test
