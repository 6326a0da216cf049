// Units manager: conversion factors and offsets checked against the known
// values of the units (definitions of the SI and of the customary units),
// unit expressions, bridges and the errors of the units file.
#include "tests/runtime/parameters/params_fixture.h"
#include "runtime/parameters/units.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.141592653589793;

// A units file in the system's format.
const char *const kUnitsFile =
    "# comment line opening the file\n"
    "#length[1,0,0,0,0,0,0]\n"
    "m\n"
    "in -> m *0.0254\n"
    "ft -> m *0.3048\n"
    "#time[0,0,1,0,0,0,0]\n"
    "s\n"
    "min -> s *60\n"
    "h -> s *3600\n"
    "#angle[0,0,0,0,0,0,1]\n"
    "rad\n"
    "rev -> rad *2*M_PI\n"
    "degree -> rad /180*M_PI\n"
    "#pressure[-1,1,-2,0,0,0,0]\n"
    "Pa any Pa\n"
    "kPa -> Pa *1000\n"
    "bar -> Pa *1e5\n"
    "psi -> Pa *6894.757293168\n"
    "bar -> Pa *1\n"  // repeated: the first definition stays
    "#temperature[0,0,0,1,0,0,0]\n"
    "K\n"
    "degC -> K +273.15\n"
    "degF -> K /1.8+459.67/1.8\n"
    "#gauge pressure[-1,1,-2,0,0,0,0]\n"
    "barg any Pa *1e5+101325\n"
    "psig -> barg *0.06894757293168\n"
    "#mass[0,1,0,0,0,0,0]\n"
    "kg any N *9.80665\n"
    "g -> kg /1000\n"
    "#force[1,1,-2,0,0,0,0]\n"
    "N\n"
    "#power[2,1,-3,0,0,0,0]\n"
    "W\n"
    "#volume[3,0,0,0,0,0,0]\n"
    "<m3>\n"
    "l -> m3 *1e-3\n"
    "cc -> m3 *1e-6 \n";  // trailing blank: five fields, a factor-1 unit

class Units : public tvktest::ParamsTest {
 protected:
  void SetUp() override {
    ParamsTest::SetUp();
    WriteFile("TVK.units", kUnitsFile);
  }
  void TearDown() override {
    FreeAllUnitStuff(0, 0);
    ParamsTest::TearDown();
  }
  void Load() { InitUnitsManager(dir_.c_str()); }

  struct Conversion {
    bool ok;
    double factor, offset;
  };
  static Conversion Convert(const char *from, const char *to) {
    Conversion c{false, -99, -99};
    c.ok = GetConvFactFromU1toU2(from, to, &c.factor, &c.offset) == 1;
    return c;
  }
};

TEST_F(Units, ConversionTableAgainstKnownValues) {
  Load();
  EXPECT_EQ(Err(), "");
  const struct {
    const char *from, *to;
    double factor, offset;
  } cases[] = {
      {"kPa", "bar", 0.01, 0},
      {"bar", "kPa", 100, 0},
      {"psi", "kPa", 6.894757293168, 0},
      {"degC", "K", 1, 273.15},
      {"K", "degC", 1, -273.15},
      {"degF", "degC", 5.0 / 9.0, -160.0 / 9.0},  // 32 F is 0 C, 212 F is 100 C
      {"km/h", "m/s", 1 / 3.6, 0},
      {"rev/min", "rad/s", 2 * kPi / 60, 0},
      {"degree", "rad", kPi / 180, 0},
      {"km/min**2", "m/s**2", 1000.0 / 3600.0, 0},
      {"ft/in", "m/m", 12, 0},
      {"mum", "m", 1e-6, 0},     // micro prefix
      {"dam", "m", 10, 0},       // deca prefix
      {"hPa", "Pa", 100, 0},     // hecto
      {"MW/mW", "W/W", 1e9, 0},  // letter case decides the prefix
      {"l/min", "cc/s", 1e-3 / 60, 0},
      {"cc", "m3", 1, 0},       // defined by its five-field line
      {"kg", "N", 9.80665, 0},  // bridge between domains
      {"g", "N", 9.80665e-3, 0},
      {"barg", "kPa", 100, 101.325},  // bridge with an offset
      {"psig", "Pa", 6894.757293168, 101325},
      {"bar", "bar", 1, 0},
  };
  for (const auto &c : cases) {
    ClearCaptured();
    const Conversion r = Convert(c.from, c.to);
    ASSERT_TRUE(r.ok) << c.from << " -> " << c.to << ": " << Err();
    EXPECT_NEAR(r.factor, c.factor, 1e-12 * std::fabs(c.factor)) << c.from << " -> " << c.to;
    EXPECT_NEAR(r.offset, c.offset, 1e-9) << c.from << " -> " << c.to;
  }
  // 32 F and 212 F convert to 0 C and 100 C.
  const Conversion fc = Convert("degF", "degC");
  EXPECT_NEAR(32 * fc.factor + fc.offset, 0.0, 1e-12);
  EXPECT_NEAR(212 * fc.factor + fc.offset, 100.0, 1e-12);
}

TEST_F(Units, DimensionsOfUnitExpressions) {
  Load();
  int e[TVK_UNIT_BASES];
  double f = 0, o = -1;
  ASSERT_EQ(GetConvFactAndBase("m/s**2", &f, &o, e), 1);
  EXPECT_EQ(std::vector<int>(e, e + 7), (std::vector<int>{1, 0, -2, 0, 0, 0, 0}));
  EXPECT_EQ(f, 1);
  EXPECT_EQ(o, 0);
  ASSERT_EQ(GetConvFactAndBase("kg*m/s**2", &f, &o, e), 1);
  int n[TVK_UNIT_BASES];
  ASSERT_EQ(GetConvFactAndBase("N", &f, &o, n), 1);
  EXPECT_EQ(std::vector<int>(e, e + 7), std::vector<int>(n, n + 7));
  ASSERT_EQ(GetConvFactAndBase("2*m", &f, &o, e), 1);  // a number has no dimension
  EXPECT_EQ(std::vector<int>(e, e + 7), (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(f, 2);
  // Offsets of units inside an expression are not applied; "degC" resolves
  // with factor 1 (temperature dimension) even without a unit of that name.
  ASSERT_EQ(GetUnit(nullptr, "degK"), nullptr);
  ASSERT_EQ(GetConvFact("degK/s", &f, &o), 1);
  EXPECT_EQ(f, 1);
  EXPECT_EQ(o, 0);
  ASSERT_EQ(GetConvFactFromU1toU2("degK/s", "K/min", &f, &o), 1);
  EXPECT_EQ(f, 60);
  EXPECT_EQ(AreUnitsHomogeneous("kPa", "bar"), 1);
  EXPECT_EQ(AreUnitsHomogeneous("kPa", "barg"), 0);
  EXPECT_EQ(AreUnitsHomogeneous("x/y", "x/y"), 1);
  EXPECT_EQ(std::string(GetConversionString(GetUnit(nullptr, "kPa"))), "*1000");
  EXPECT_EQ(std::string(GetConversionString(GetUnit(nullptr, "m"))), "*1");
}

TEST_F(Units, ConversionFailures) {
  Load();
  const struct {
    const char *from, *to, *message;
  } cases[] = {
      {"m", "s", "No bridge from domains 'length' to 'time'\n"},
      {"m/s", "m", "\nUnits 'm/s' and 'm' seem to be incompatible. Conversion impossible.\n"},
      {"m/s^2", "m/s**2",
       "\nToken 's^2' is invalid in expression: 'm/s^2'"
       "\nUnable to convert from unit 'm/s^2' to unit 'm/s**2'\n"},
      {"furlong", "m",
       "\nUnable to find conversion factor for token 'furlong'"
       "\nUnable to convert from unit 'furlong' to unit 'm'\n"},
      {"m", "2*3",
       "\nUnable to extract any token from '2*3'"
       "\nUnable to convert from unit 'm' to unit '2*3'\n"},
      // Exponents beyond the int range: the unit has no dimension.
      {"Pa**2**222", "Pa",
       "\nUnable to evaluate expression 'Pa**2**222'"
       "\nUnable to convert from unit 'Pa**2**222' to unit 'Pa'\n"},
      {"m/s**s*m/s**s**m/s**s*m/s**s**2**22222", "m",
       "\nUnable to evaluate expression 'm/s**s*m/s**s**m/s**s*m/s**s**2**22222'"
       "\nUnable to convert from unit 'm/s**s*m/s**s**m/s**s*m/s**s**2**22222' to unit 'm'\n"},
      {"m", "s*s**2**31",
       "\nUnable to evaluate expression 's*s**2**31'\nUnable to convert from unit 'm' to unit "
       "'s*s**2**31'\n"},
      // A token of more than 64 letters that is no unit is not taken apart
      // (the search would take hours for a few hundred letters).
      {"m", "kmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmk",
       "\nUnable to find conversion factor for token "
       "'kmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmk'"
       "\nUnable to convert from unit 'm' to unit "
       "'kmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmkmk'\n"},
      {"m", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",  // ends quickly
       "\nUnable to find conversion factor for token 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz'"
       "\nUnable to convert from unit 'm' to unit 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz'\n"},
  };
  for (const auto &c : cases) {
    ClearCaptured();
    const Conversion r = Convert(c.from, c.to);
    EXPECT_FALSE(r.ok) << c.from;
    EXPECT_EQ(r.factor, -99) << "the caller's values stay";
    EXPECT_EQ(Err(), c.message) << c.from;
  }
}

TEST_F(Units, BadLinesOfTheUnitsFileAreReportedWithTheLine) {
  WriteFile("TVK.units",
            "#length[1,0,0,0,0,0,0]\n"
            "m\n"
            "kPa => Pa *1000\n"
            "a -> m *1 => b c d\n"
            "b -> m *1 == b\n"
            "c -> m *(2)\n"
            "d -> m 1000\n"
            "e -> m +3*2\n"
            "f -> m *2+3\n"
            "g -> m *1e-3+5\n"
            "<>\n"
            "#broken[1,x]\n"
            "q\n");
  Load();
  EXPECT_EQ(Err(),
            "Warning in ExtractUnitsFieldsError.\nError in units file line is: kPa => Pa *1000"
            "Warning in ExtractUnitsFields.\nError in units file line is: 'a -> m *1 => b c d'"
            "Warning in ExtractUnitsFields.\nError in units file line is: b -> m *1 == b"
            "Sorry, parenthesis are not supported in unit conversion expression."
            "'1000' is not a valid unit convertion factor. Check your units file."
            "'+3*2' is not a valid unit convertion factor. Check your units file."
            "Warning in ExtractUnitsFields.\nError in units file line is: '<>'"
            "Unit base not decoded for domain 'broken[1,x]'.\n");
  double f = 0, o = 0;
  for (const char *refused : {"kPa", "a", "b", "c", "d", "e"}) {
    EXPECT_EQ(GetUnit(nullptr, refused), nullptr) << refused;
  }
  ASSERT_NE(GetUnit(nullptr, "f"), nullptr);
  ASSERT_EQ(GetConvFact("f", &f, &o), 1);
  EXPECT_EQ(f, 2);
  EXPECT_EQ(o, 3);
  ASSERT_EQ(GetConvFact("g", &f, &o), 1);
  EXPECT_EQ(f, 1e-3);
  EXPECT_EQ(o, 5);
  // The domain whose bracket part cannot be read keeps the whole text as name.
  ASSERT_NE(GetUnit(nullptr, "q"), nullptr);
}

// A line beyond the format's 2047 characters is refused whole with a
// message; read in pieces it would define two units. The lines after it
// are read.
TEST_F(Units, OverlongLineIsRefusedWhole) {
  const std::string name(2100, 'a');
  WriteFile("TVK.units", "#length[1,0,0,0,0,0,0]\nm\n" + name + " -> m *2\nft -> m *0.3048\n");
  Load();
  EXPECT_EQ(Err(), "Line of units file '" + Path("TVK.units") +
                       "' longer than 2047 characters is skipped: '" + std::string(40, 'a') +
                       "...'\n");
  ClearCaptured();
  EXPECT_EQ(GetUnit(nullptr, name.substr(2047).c_str()), nullptr);
  EXPECT_EQ(GetUnit(nullptr, name.substr(0, 2047).c_str()), nullptr);
  double f = 0, o = 0;
  ASSERT_EQ(GetConvFact("ft", &f, &o), 1);
  EXPECT_EQ(f, 0.3048);
}

TEST_F(Units, MissingOrUnreadableFile) {
  std::filesystem::remove(Path("TVK.units"));
  Load();
  EXPECT_EQ(Err(), "Can't open file '" + Path("TVK.units") + "'");
  ClearCaptured();
  EXPECT_FALSE(Convert("kPa", "bar").ok);
  FreeAllUnitStuff(0, 0);

  WriteFile("TVK.units", "m\n#length[1,0,0,0,0,0,0]\n");
  ClearCaptured();
  Load();
  EXPECT_EQ(Err(), "Can't read file '" + Path("TVK.units") + "'");
}

TEST_F(Units, FileFoundThroughTheEnvironmentAndReloadedAfterTheRun) {
  setenv("TVK", dir_.c_str(), 1);
  double f = 0, o = 0;
  ASSERT_EQ(GetConvFact("kPa", &f, &o), 1);  // loads "$TVK/TVK.units"
  EXPECT_EQ(f, 1000);
  // The end of the run releases the manager; the next request loads anew.
  TvkCallAtEnd(0);
  WriteFile("TVK.units", "#pressure[-1,1,-2,0,0,0,0]\nPa\nkPa -> Pa *999\n");
  ASSERT_EQ(GetConvFact("kPa", &f, &o), 1);
  EXPECT_EQ(f, 999);
  unsetenv("TVK");
}

}  // namespace
