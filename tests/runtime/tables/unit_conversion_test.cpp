// Unit conversion of the values that the readers hand out, through the units
// manager and a units file of the test's own.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/tables/tables.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

class UnitConversion : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    Write("TVK.units",
          "#Length[1,0,0,0,0,0,0]\nm\nmm -> m *1e-3\nkm -> m *1000\n"
          "#Time[0,1,0,0,0,0,0]\ns\nmin -> s *60\nh -> s *3600\n"
          "#Mass[0,0,1,0,0,0,0]\nkg\nt -> kg *1000\n"
          "#Temperature[0,0,0,0,1,0,0]\nK\ndegC -> K +273.15\n"
          "#Pressure[-1,-2,1,0,0,0,0]\nPa\nkPa -> Pa *1000\nbar -> Pa *1e5\n");
    const char *old = std::getenv("TVK");
    oldTvk_ = old ? old : "";
    hadTvk_ = old != nullptr;
    setenv("TVK", dir_.c_str(), 1);
  }
  void TearDown() override {
    TablesTest::TearDown();
    if (hadTvk_)
      setenv("TVK", oldTvk_.c_str(), 1);
    else
      unsetenv("TVK");
  }
  std::string oldTvk_;
  bool hadTvk_ = false;
};

TEST_F(UnitConversion, CurveAxisAndValues) {
  char table[] = "m/s/s", axis[] = "min";
  char *units[2] = {table, axis};
  int n = 0;
  double *x = nullptr, *y = nullptr;
  rtable1du_(Fixture("curve.1d").c_str(), &n, &x, &y, units);
  ASSERT_EQ(n, 3);
  const std::vector<double> xs = Take(x, n);
  EXPECT_DOUBLE_EQ(xs[1], 1.5 / 60);
  EXPECT_DOUBLE_EQ(xs[2], 3.0 / 60);
  EXPECT_EQ(Take(y, n), (std::vector<double>{9.81, 9.80, 9.79}));  // same unit: untouched
  EXPECT_NE(Out().find("\nConverted axis values from 's' to 'min'\n"), std::string::npos);
  EXPECT_EQ(Out().find("table values"), std::string::npos);
}

TEST_F(UnitConversion, OffsetsAndDifferences) {
  const std::string path = Write("temp.0d", "# Table format: 0D\n# table_unit = degC\n0\n100\n");
  struct Case {
    const char *wanted;
    std::vector<double> values;
    const char *message;
  } cases[] = {
      {"K", {273.15, 373.15}, "\nConverted values from 'degC' to 'K'\n"},
      {"K is_difference", {0, 100}, "\nConverted values from 'degC' to 'K'\n"},
      {"degC is_difference", {0, 100}, ""},
      {"null", {0, 100}, ""},
  };
  for (const Case &c : cases) {
    ClearOutput();
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%s", c.wanted);
    char *units[1] = {wanted};
    int n = 0;
    double *v = nullptr;
    rtable0du_(path.c_str(), &n, &v, units);
    std::vector<double> got = Take(v, n);
    ASSERT_EQ(got.size(), 2u) << c.wanted;
    EXPECT_NEAR(got[0], c.values[0], 1e-12) << c.wanted;
    EXPECT_NEAR(got[1], c.values[1], 1e-12) << c.wanted;
    EXPECT_EQ(Out(), c.message) << c.wanted;
  }
}

TEST_F(UnitConversion, IncompatibleUnitsFailTheRead) {
  char table[] = "kg", axis[] = "s";  // axis 1 of the grid is in m
  char *units[3] = {table, axis, axis};
  int nx, ny;
  double *x, *y, *v;
  EXPECT_EQ(rtable2du_(Fixture("grid.2d").c_str(), &nx, &ny, &x, &y, &v, units), 0);
  EXPECT_EQ(nx, -1);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(v, nullptr);
  EXPECT_NE(Err().find("\nUnable to convert axis 1 values from 'm' to 's'\n"), std::string::npos);
}

TEST_F(UnitConversion, GridsFamiliesAndMatrices) {
  char t[] = "t", mm[] = "mm", mn[] = "min", h[] = "h";
  char *gridUnits[3] = {t, mm, mn};
  int nx, ny;
  double *x, *y, *v;
  ASSERT_EQ(rtable2du_(Fixture("grid.2d").c_str(), &nx, &ny, &x, &y, &v, gridUnits), 1);
  EXPECT_DOUBLE_EQ(Take(x, nx + ny)[2], 2000);
  EXPECT_DOUBLE_EQ(Take(y, ny)[3], 40.0 / 60);
  EXPECT_DOUBLE_EQ(Take(v, nx * ny)[11], 0.032);
  EXPECT_NE(Out().find("\nConverted axis 2 values from 's' to 'min'\n"), std::string::npos);
  EXPECT_NE(Out().find("\nConverted table values from 'kg' to 't'\n"), std::string::npos);

  char *familyUnits[3] = {nullptr, mm, h};
  int *counts;
  double *u;
  ASSERT_EQ(rtablemd_(Fixture("family.t1d").c_str(), &counts, &x, &y, &u, familyUnits), 2);
  EXPECT_DOUBLE_EQ(Take(x, 5)[3], 500);
  EXPECT_DOUBLE_EQ(Take(y, 2)[1], 1.0 / 3600);
  EXPECT_EQ(Take(u, 5)[1], 10);  // no unit wanted for the values
  std::free(counts);

  char *columnUnits[3] = {mm, mn, nullptr};
  int rows, cols;
  double *data;
  ASSERT_EQ(rtablexy_(Fixture("matrix.xy").c_str(), &rows, &cols, &data, ";", columnUnits), 1);
  EXPECT_EQ(Take(data, rows * cols),
            (std::vector<double>{1000, 4000, 6000, 2.0 / 60, 5.0 / 60, 7.0 / 60, 3, 0, 0}));
}

// Unit lines of an XY header name columns by number. One naming a column far
// beyond the file's (here the two billionth) is no reason to build an array
// of that many units: the read and the file's type are answered at once, and
// the units of the real columns still convert, the later line for a column
// winning.
TEST_F(UnitConversion, XyUnitsOfColumnsTheFileDoesNotHave) {
  const std::string path = Write("far.xy",
                                 "# Table format: XY\n# axis2000000000_unit = m\n"
                                 "# axis1_unit = s\n# axis1_unit = mm\n# axis3_unit = m\n"
                                 "1 2\n3 4\n");
  EXPECT_EQ(GetTableFormat(path.c_str()), 9);
  char m[] = "m", s[] = "s";
  char *wanted[2] = {m, s};
  int rows = 0, cols = 0;
  double *data = nullptr;
  ASSERT_EQ(rtablexy_(path.c_str(), &rows, &cols, &data, nullptr, wanted), 1);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(Take(data, rows * cols), (std::vector<double>{0.001, 0.003, 2, 4}));
}

// The store keeps the values of the file: each read converts to its own units.
TEST_F(UnitConversion, EveryReadConvertsAgain) {
  const std::string copy = Path("list.0d");
  std::filesystem::copy_file(Fixture("list.0d"), copy);  // table_unit = bar
  char kpa[] = "kPa", pa[] = "Pa";
  char *first[1] = {kpa}, *second[1] = {pa};
  int n;
  double *v;
  rtable0du_(copy.c_str(), &n, &v, first);
  EXPECT_DOUBLE_EQ(Take(v, n)[0], 150);
  std::filesystem::remove(copy);
  rtable0du_(copy.c_str(), &n, &v, second);
  EXPECT_DOUBLE_EQ(Take(v, n)[0], 150000);
  rtable0d_(copy.c_str(), &n, &v);
  EXPECT_DOUBLE_EQ(Take(v, n)[0], 1.5);
}

}  // namespace
}  // namespace tables_test
