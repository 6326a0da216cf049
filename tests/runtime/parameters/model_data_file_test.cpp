// A test model (the explicit slope model linked with the template) whose
// parameter data file gives its values as expressions of global parameters
// read from the model's global-parameter file: the entries get the expected
// numbers and the run follows the closed-form motion of those values.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/template/model_harness.h"

namespace {

class ModelDataFile : public tmpltest::ModelTest {
 protected:
  ModelDataFile() : ModelTest("slopeode") {}

  // The model's global-parameter file: (type, name, value); 1 real,
  // 2 integer, 3 text.
  void WriteGlobalParams(const std::vector<std::tuple<int, std::string, std::string>> &entries) {
    std::ofstream out(Base() + ".tvkgp", std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_PARAMS_LIST>\n";
    for (const auto &[type, name, value] : entries)
      out << "<PARAMETER><TYPE>" << type << "</TYPE><VARNAME>" << name << "</VARNAME><VALUE>"
          << value << "</VALUE></PARAMETER>\n";
    out << "</GLOBAL_PARAMS_LIST>\n";
  }

  void WriteData(const std::vector<std::string> &lines) {
    std::ofstream out(Base() + ".data", std::ios::trunc);
    for (const std::string &line : lines) out << line << "\n";
  }

  // The global parameters of the slope models' values, some of them
  // expressions of earlier ones. Names match in any letter case, so each
  // name differs from the others in more than its case.
  void WriteSlopeGlobalParams() {
    WriteGlobalParams({{1, "g", "9.81"},
                       {1, "period", "2"},
                       {1, "stroke", "50e-3"},
                       {1, "shear", "80*10^9"},
                       {1, "wire", "2"},
                       {1, "coil", "10*wire"},
                       {2, "coils", "10"},
                       {1, "m1", "2"},
                       {1, "slope", "30"},
                       {1, "rate", "100*m1"},
                       {3, "tab", "none"}});
  }
};

// The slope model's data file (entries in file order) written with
// expressions; the numbers are those of the model's own data file, which
// the closed-form motion uses.
const std::vector<std::string> kExpressionData = {
    "g",          //  0 GRAV0 gravity
    "1",          //  1 setting type
    "coils/5",    //  2 out-of-range mode (integer: 10/5)
    "1",          //  3 discontinuity handling
    "TAB",        //  4 table file (text parameter, any letter case)
    "1/period",   //  5 SQW00 frequency
    "100/4",      //  6 pulse ratio
    "0",          //  7 low value
    "stroke",     //  8 high value
    "period/4",   //  9 phase delay
    "rate",       // 10 SPR000A 1 spring rate
    "5",          // 11 force at zero displacement
    "shear",      // 12 shear modulus
    "coil",       // 13 spring diameter
    "wire",       // 14 wire diameter
    "1",          // 15 stiffness mode
    "coils",      // 16 active coils
    "m1",         // 17 MAS001 1 mass
    "slope",      // 18 inclination
    "0",          // 19 velocity
    "0",          // 20 displacement
    "3*0.5",      // 21 F000 force
    "0",          // 22 T000 torque
    "rate*5",     // 23 SPR000A 2 spring rate
    "0",          // 24 force at zero displacement
    "SHEAR",      // 25 shear modulus
    "coil",       // 26 spring diameter
    "wire",       // 27 wire diameter
    "coils/5",    // 28 stiffness mode (integer: 2)
    "coils",      // 29 active coils
    "m1*2.5",     // 30 MAS001 2 mass
    "slope/3",    // 31 inclination
    "period/20",  // 32 velocity
    "sin(0)",     // 33 displacement
};

TEST_F(ModelDataFile, ExpressionsOfGlobalParametersGiveTheExpectedNumbers) {
  WriteSlopeGlobalParams();
  WriteData(kExpressionData);
  SetUpModel();
  ASSERT_EQ(TVKLoadParameters(), 1) << host_.Err();

  struct RealCase {
    int entry;
    double value;
  };
  for (const RealCase &c :
       {RealCase{0, 9.81}, RealCase{5, 0.5}, RealCase{6, 25.0}, RealCase{8, 0.05}, RealCase{9, 0.5},
        RealCase{10, 200.0}, RealCase{12, 80e9}, RealCase{13, 20.0}, RealCase{17, 2.0},
        RealCase{18, 30.0}, RealCase{21, 1.5}, RealCase{23, 1000.0}, RealCase{30, 5.0},
        RealCase{31, 10.0}, RealCase{32, 0.1}, RealCase{33, 0.0}}) {
    double value = -1.0;
    EXPECT_EQ(TVKGetParam_double(c.entry, &value), 1) << "entry " << c.entry;
    EXPECT_DOUBLE_EQ(value, c.value) << "entry " << c.entry;
  }
  struct IntCase {
    int entry;
    int value;
  };
  for (const IntCase &c : {IntCase{2, 2}, IntCase{16, 10}, IntCase{28, 2}, IntCase{29, 10}}) {
    int value = -1;
    EXPECT_EQ(TVKGetParam_int(c.entry, &value), 1) << "entry " << c.entry;
    EXPECT_EQ(value, c.value) << "entry " << c.entry;
  }
  const char *text = nullptr;
  EXPECT_EQ(TVKGetParam_string(4, &text), 1);
  EXPECT_STREQ(text, "none");

  // The run with these values follows the closed-form motion of the model's
  // own numbers.
  ASSERT_EQ(Init(), 0) << host_.Err();
  ASSERT_EQ(OXTALdoAStep2(4.0, 0, 0, nullptr, nullptr), 0) << host_.Err();
  ASSERT_EQ(host_.rows.size(), 401u);
  const Deviation deviation = CompareWithTruth(host_.rows);
  EXPECT_LT(deviation.position, 2e-6);
  EXPECT_LT(deviation.velocity, 4e-5);
  EXPECT_EQ(Terminate(), 0);
}

// A data value naming no global parameter, or one that is not a valid
// expression, fails the load and the initialisation, naming the value and
// the submodel instance it belongs to.
TEST_F(ModelDataFile, AnUnknownNameOrAMalformedValueFailsTheLoad) {
  struct Case {
    const char *what;
    int entry;
    const char *value;
    const char *instance;
  };
  for (const Case &c : {Case{"unknown name", 10, "springrate", "SPR000A instance 1."},
                        Case{"malformed", 17, "m1*", "MAS001 instance 1."},
                        Case{"integer of an unknown name", 29, "ncoils", "SPR000A instance 2."}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    host_.Reset();
    WriteSlopeGlobalParams();
    std::vector<std::string> lines = kExpressionData;
    lines[size_t(c.entry)] = c.value;
    WriteData(lines);
    SetUpModel();
    EXPECT_NE(TVKLoadParameters(), 1);
    EXPECT_EQ(Init(), 1);
    EXPECT_TRUE(host_.rows.empty());
    const std::string err = host_.Err();
    EXPECT_NE(err.find("\nUnable to interpret the value for expression '" + std::string(c.value) +
                       "'.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(std::string("Check parameters of ") + c.instance), std::string::npos) << err;
  }
}

}  // namespace
