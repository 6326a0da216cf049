// Table headers, type codes, path resolution and the type of a file.
#include <cstdlib>
#include <string>

#include "runtime/tables/table_internal.h"
#include "runtime/tables/tables.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using TableFiles = TablesTest;

// The format keyword is compared by prefix, so 1D to 8D give codes 0 to 7 and the named kinds
// follow from 8. The minus one answer covers both an unknown keyword and a file with no format
// line, so callers cannot tell the two apart.
TEST_F(TableFiles, FormatLineGivesTheTypeCodeByPrefix) {
  struct Case {
    const char *text;
    int code;
  } cases[] = {
      {"# Table format: 1D\n", 0},
      {"# Table format: 2Dfurther\n", 1},  // prefix match
      {"#Table format:8D\n", 7},
      {"# Table format: T1D\n", 8},  // not 1D
      {"# Table format: XY\n", 9},
      {"# Table format: 0D\n", 10},
      {"# Table format: T3D\n", 11},
      {"# Table format: MULTILINES\n", 13},
      {"# Table format: 9D\n", -1},
      {"# just a comment\n1 2\n", -1},
      {"   # Table format: 3D\n", 2},                  // leading spaces are removed
      {"\t# Table format: 3D\n", -1},                  // a tab makes it a data line
      {"\n  \n# comment\n\n# Table format: 4D\n", 3},  // blank lines do not end the header
  };
  for (const Case &c : cases) {
    // Each case rewrites the same path, so the code has to come from the text now in the file, not
    // from an earlier answer for that name.
    const std::string path = Write("t.tab", c.text);
    EXPECT_EQ(GetTableFormat(path.c_str()), c.code) << c.text;
  }
}

// Codes 0 to 7 are grids of code + 1 axes, and a code outside the known ones counts as
// one-dimensional. The two functions are not inverses: code 8 gives dimension 2, and dimension 2
// gives back code 1.
TEST_F(TableFiles, CodesAndDimensions) {
  struct Case {
    int code, dim;
  } cases[] = {{0, 1},  {1, 2},  {7, 8},  {8, 2},  {9, 2}, {10, 0},
               {11, 3}, {12, 1}, {13, 1}, {-1, 1}, {42, 1}};
  for (Case c : cases) EXPECT_EQ(TableFormatToDim_(&c.code), c.dim) << c.code;
  // Only 1 to 8 have a grid code: d = 3 gives 2, while 0 and 9, just outside the range, give -1.
  for (int d = -1; d <= 9; ++d)
    EXPECT_EQ(DimToTableFormat_(&d), (d >= 1 && d <= 8) ? d - 1 : -1) << d;
  // The header itself may be handed over: its first field is the code.
  TableHeader h{};
  h.type = 11;
  // The cast works only while the type is an int at the very start of TableHeader; a member put
  // before it would be read as the code.
  EXPECT_EQ(TableFormatToDim_(reinterpret_cast<int *>(&h)), 3);
}

TEST_F(TableFiles, ResponseSurfaceRecognisedInTheFirstTenLines) {
  std::string early = "model\n\nType of RSM: Second Order Response Surface\n";
  EXPECT_EQ(GetTableFormat(Write("a.rsm", early).c_str()), 12);
  std::string late;
  for (int i = 0; i < 10; ++i) late += "line\n";
  late += "Type of RSM: Second Order Response Surface\n";
  EXPECT_EQ(GetTableFormat(Write("b.rsm", late).c_str()), -1);
}

TEST_F(TableFiles, MissingFileFallsBackOnTheStore) {
  const std::string missing = Path("nothing.tab");
  EXPECT_EQ(GetTableFormat(missing.c_str()), -2);
  EXPECT_NE(Err().find("Impossible to open file '" + missing + "'."), std::string::npos);

  // The message of the failed lookup must go, because the last check of this test expects that
  // names found in the store report nothing.
  ClearOutput();
  double x[2] = {0, 1}, y[3] = {0, 1, 2}, z[2] = {0, 1}, v[12] = {};
  rtable3d_add("memory.3d", 2, 3, 2, x, y, z, v);
  EXPECT_EQ(GetTableFormat("memory.3d"), 2);
  double xs[2] = {0, 1}, ys[2] = {5, 6};
  rtable1d_add("memory.1d", 2, xs, ys);
  EXPECT_EQ(GetTableFormat("memory.1d"), 0);
  // Two curves of one point each: xs holds the points of both, and ys serves as the curve
  // parameters and as the table values.
  int counts[2] = {1, 1};
  rtablemd_add("memory.t1d", 2, counts, xs, ys, ys, nullptr);
  EXPECT_EQ(GetTableFormat("memory.t1d"), 8);
  rtable0d_add("memory.0d", 2, xs);
  EXPECT_EQ(GetTableFormat("memory.0d"), 10);
  rtablexy_add("memory.xy", 1, 2, xs, nullptr);
  EXPECT_EQ(GetTableFormat("memory.xy"), 9);
  EXPECT_EQ(Err(), "");
}

// A unit line needs a known format above it, since the format decides how many axes may have
// units. An empty keyword leaves the format undefined just as a missing line does.
TEST_F(TableFiles, InvalidHeadersAreReported) {
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"# axis1_unit = m\n# Table format: 1D\n0 1\n",
       "\nTrying to extract unit data with undefined table format.\n"},
      {"# Table format: 1D\n# axis2_unit = m\n0 1\n",
       "\nTrying to set axis 2 unit on table having only 1 axes.\n"},
      {"# Table format:\n# table_unit = m\n0 1\n",
       "\nTrying to extract unit data with undefined table format.\n"},
  };
  for (const Case &c : cases) {
    ClearOutput();
    const std::string path = Write("bad.1d", c.text);
    // Starting from 0 shows that the -1 is written by the failed read.
    int n = 0;
    double *x = nullptr, *y = nullptr;
    rtable1d_(path.c_str(), &n, &x, &y);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(x, nullptr);
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.text;
    EXPECT_NE(Err().find("\nCheck header of file '" + path + "'.\n"), std::string::npos);
    // The type of such a file is that of a file without format line.
    EXPECT_EQ(GetTableFormat(path.c_str()), -1);
  }
}

// Units of a header as the store keeps them after a read.
std::vector<std::string> UnitsOfCached1d(const std::string &path) {
  int n = 0;
  double *x = nullptr, *y = nullptr;
  // This read is made only to put the file into the store; its arrays belong to the caller and are
  // released at once.
  rtable1d_(path.c_str(), &n, &x, &y);
  std::free(x);
  std::free(y);
  TableHeader *h = tvk::tables::NewTableHeader();
  // Kind 2 selects entries kept from file reads, and the header passed in receives their units.
  rtable1d_from_memory(path.c_str(), &n, &x, &y, h, 2);
  std::free(x);
  std::free(y);
  std::vector<std::string> units;
  // The units are copied into strings before the header is freed, and a missing unit becomes "-"
  // because a std::string cannot be built from a null pointer.
  for (int i = 0; i < 2; ++i)
    units.push_back(tvk::tables::HeaderUnit(h, i) ? tvk::tables::HeaderUnit(h, i) : "-");
  tvk::tables::FreeTableHeader(h);
  return units;
}

TEST_F(TableFiles, UnitLines) {
  struct Case {
    const char *header;
    const char *table, *axis;
  } cases[] = {
      {"# table_unit = kg\n# axis1_unit = m\n", "kg", "m"},
      {"# axis0_unit = kg\n", "kg", "-"},                   // axis 0 is the table values
      {"# axis1_unit= m\n", "-", "-"},                      // no blank before "="
      {"# axis1_unit = metre per second\n", "-", "metre"},  // first word only
      {"# axis1_unit = m\n# axis1_unit = s\n", "-", "s"},   // the later line wins
      {"# axis1_unit = rows\n", "-", "-"},                  // taken as a rows line
      {"# other_unit = m\n", "-", "-"},                     // unknown name: ignored
  };
  int k = 0;
  for (const Case &c : cases) {
    // Each case gets its own file name, so the lookup by name can only meet the entry of its own
    // read. The format line comes first because unit lines above it are rejected.
    const std::string path = Write("u" + std::to_string(k++) + ".1d",
                                   std::string("# Table format: 1D\n") + c.header + "0 1\n1 2\n");
    const std::vector<std::string> units = UnitsOfCached1d(path);
    EXPECT_EQ(units[0], c.table) << c.header;
    EXPECT_EQ(units[1], c.axis) << c.header;
  }
}

TEST_F(TableFiles, KindCheckNamesBothKinds) {
  const std::string path = Write("two.tab", "# Table format: 2D\n0 1\n");
  int n = 0;
  double *x = nullptr, *y = nullptr;
  rtable1d_(path.c_str(), &n, &x, &y);
  EXPECT_EQ(n, -1);
  EXPECT_NE(
      Err().find("\nThe file '" + path + "' seems to be a '2D' table whereas '1D' is expected.\n"),
      std::string::npos);
  // A keyword that is not recognised is accepted by every kind.
  const std::string nine = Write("nine.tab", "# Table format: 9D\n0 1\n2 3\n");
  // An unknown keyword yields no kind to compare with 1D, so the read goes on and returns both
  // data rows.
  rtable1d_(nine.c_str(), &n, &x, &y);
  EXPECT_EQ(n, 2);
  std::free(x);
  std::free(y);
}

TEST_F(TableFiles, NameLengthLimit) {
  // A name of exactly 512 characters, in folders short enough for the file system.
  std::string dir = dir_;
  // Each pass adds 151 characters and the loop stops at 312 or more. If dir_ starts below that,
  // the folder ends at 462 at most, which leaves 49 to 199 characters for the file name.
  while (dir.size() < 512 - 200) {
    dir += "/" + std::string(150, 'd');
    std::filesystem::create_directory(dir);
  }
  const std::string name512 = dir + "/" + std::string(512 - dir.size() - 1, 'a');
  ASSERT_EQ(name512.size(), 512u);
  FILE *f = CommonFopen(name512.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The last component is still at most 200 characters here, so the refusal comes from the limit
  // on the whole name and not from the length of one component.
  const std::string name513 = name512 + "b";
  EXPECT_EQ(CommonFopen(name513.c_str(), "w"), nullptr);
  EXPECT_NE(Err().find("\nFilename '" + name513 + "' is too long\n(exceeds 512 characters).\n"),
            std::string::npos);
}

TEST_F(TableFiles, PathResolution) {
  Write("data.tab", "1\n");
  // The file was written with a slash, so opening it this way shows that backslashes are
  // converted.
  std::string backslashed = dir_ + "\\data.tab";
  FILE *f = CommonFopen(backslashed.c_str(), "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);

  setenv("TVK_TABLES_TEST_DIR", dir_.c_str(), 1);
  f = CommonFopen("$TVK_TABLES_TEST_DIR/data.tab", "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  f = CommonFopen("%TVK_TABLES_TEST_DIR%\\data.tab", "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);

  // A relative name is retried in the model's working directory, an
  // expanded one is not.
  ConstructFileNames(system_, (dir_ + "/velmara_").c_str(), nullptr);
  // The folder part of the model name is dir_, which is where the bare name is found.
  f = CommonFopen("data.tab", "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  setenv("TVK_TABLES_TEST_DIR", "/nonexistent", 1);
  // A data.tab does exist in the model's directory, so a null result shows that the retry was not
  // made.
  EXPECT_EQ(CommonFopen("$TVK_TABLES_TEST_DIR/data.tab", "r"), nullptr);
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("TVK_TABLES_TEST_DIR");

  // Circuit-name tokens expand to the model's name.
  Write("velmara.tab", "2\n");
  // The trailing underscore of the model name is not part of the token's value: the file opened is
  // velmara.tab.
  f = CommonFopen("${full_circuit_name}.tab", "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
}

// The switch decides whether a file read leaves a copy in the store. The function returns the
// value it was given, even one it ignores, so the result does not tell the state of the switch.
TEST_F(TableFiles, CacheSwitch) {
  int zero = 0, one = 1, seven = 7;
  EXPECT_EQ(rtableStoreToCache_(&zero), 0);
  const std::string path = Write("c.0d", "1\n2\n");
  int n = 0;
  double *v = nullptr;
  rtable0d_(path.c_str(), &n, &v);
  std::free(v);
  EXPECT_EQ(rtable0d_from_memory(path.c_str(), &n, &v, 2), -1);
  EXPECT_EQ(rtableStoreToCache_(&seven), 7);  // other values leave the switch
  rtable0d_(path.c_str(), &n, &v);
  std::free(v);
  // Still -1 after passing 7: the switch stayed at 0, so the second read was not kept either.
  EXPECT_EQ(rtable0d_from_memory(path.c_str(), &n, &v, 2), -1);
  EXPECT_EQ(rtableStoreToCache_(&one), 1);
  rtable0d_(path.c_str(), &n, &v);
  std::free(v);
  // The test ends with storing on, the state that UnitLines needs without setting it.
  EXPECT_EQ(rtable0d_from_memory(path.c_str(), &n, &v, 2), 2);
  std::free(v);
}

}  // namespace
}  // namespace tables_test
