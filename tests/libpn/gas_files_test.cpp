// Gas data files: the table of predefined gases, the four readers with each
// of their messages, and the records built from constants.
#include "tests/libpn/pneumatics_fixture.h"

#include <filesystem>

namespace {

using namespace pntest;

// Each test writes a small data file, runs a reader on it through ReadWith and compares the result
// code, the record and the text in Err(). Messages are mostly compared whole, so loops over cases
// call ClearCaptured first, or the text of an earlier case would spoil the comparison.
class GasFiles : public PneumaticsTest {
 protected:
  // Returns the full path, so the call can stand directly as the path argument of a reader.
  std::string Write(const std::string &name, const std::string &content) {
    WriteFile(name, content);
    return Path(name);
  }
  // The record is a copy of the reader's array and stays valid after that array is freed. It is
  // empty when the reader failed or left the pointer null.
  struct Read {
    int result;
    std::vector<double> record;
  };
  // The message with '@' replaced by the path.
  static std::string WithPath(std::string message, const std::string &path) {
    // Replaces the first '@' and does not scan the inserted path again. A message without '@'
    // comes back unchanged.
    const size_t at = message.find('@');
    if (at != std::string::npos) message.replace(at, 1, path);
    return message;
  }
  // The reader allocates the record and the caller frees it. The length is not reported by the
  // reader, so it must be worked out from the layout and must not exceed what was allocated. Cases
  // that expect a failure pass 0.
  template <typename Reader>
  Read ReadWith(Reader reader, const std::string &path, size_t length) {
    double *record = nullptr;
    Read read{reader(path.c_str(), &record), {}};
    // Copies on success alone, so whatever a failing reader left behind is not read as data.
    if (record && read.result == 0) read.record.assign(record, record + length);
    // Runs on success and failure alike; free accepts the null pointer of a reader that allocated
    // nothing.
    std::free(record);
    return read;
  }
};

TEST_F(GasFiles, PredefinedGasesNameTheirFourFiles) {
  char name[513], eos[513], cphs[513], mu[513], lambda[513];
  int type = 2;
  EXPECT_EQ(pn2GetPredefinedGasCharacteristics_(&type, name, eos, cphs, mu, lambda), 0);
  EXPECT_STREQ(name, "air");
  EXPECT_STREQ(eos, "$TVK/libpn/data/nasa_properties/air_eos.data");
  EXPECT_STREQ(cphs, "$TVK/libpn/data/nasa_properties/air_cp_h_s.data");
  EXPECT_STREQ(mu, "$TVK/libpn/data/nasa_properties/air_mu.data");
  EXPECT_STREQ(lambda, "$TVK/libpn/data/nasa_properties/air_lambda.data");
  // Types 2 and 35 are accepted while their outer neighbours 1 and 36 are refused below, so these
  // two calls test both ends of the table.
  type = 35;
  EXPECT_EQ(pn2GetPredefinedGasCharacteristics_(&type, name, eos, cphs, mu, lambda), 0);
  EXPECT_STREQ(name, "xenon (Xe)");
  EXPECT_STREQ(eos, "$TVK/libpn/data/nasa_properties/xenon_eos.data");
  type = 15;
  EXPECT_EQ(pn2GetPredefinedGasCharacteristics_(&type, name, eos, cphs, mu, lambda), 0);
  EXPECT_STREQ(name, "(di)hydrogen (H2)");
  for (int bad : {1, 36, 0}) {
    ClearCaptured();
    // The marker replaces the hydrogen name left by the call before. If a refused type wrote to
    // the buffer, the last check of the loop would show it.
    std::snprintf(name, sizeof name, "untouched");
    type = bad;
    EXPECT_EQ(pn2GetPredefinedGasCharacteristics_(&type, name, eos, cphs, mu, lambda), 2);
    EXPECT_EQ(Err(), "Invalid argument fluidType=" + std::to_string(bad) + ".");
    EXPECT_STREQ(name, "untouched");
  }
}

TEST_F(GasFiles, EquationOfStateFileHoldsExactlySixNumbers) {
  // Six numbers give a record of seven entries: entry 0 is 0 and does not come from the file, the
  // file's values start at entry 1. The molar mass 0.028 is thus entry 1 and the upper temperature
  // 2000 entry 6.
  const Read good = ReadWith(
      pn2readeos_,
      Write("good_eos.data", "# molar mass ...\n0.028\n126.2\n3.4e6\n0.04\n100\n2000\n"), 7);
  EXPECT_EQ(good.result, 0) << Err();
  EXPECT_EQ(good.record, (std::vector<double>{0, 0.028, 126.2, 3.4e6, 0.04, 100, 2000}));
  // One value too few and one too many. The surplus has to be counted rather than ignored: seven
  // lines must give "read 7 values instead of 6".
  for (int count : {5, 7}) {
    ClearCaptured();
    std::string content = "# Table format: 0D\n";
    for (int i = 0; i < count; ++i) content += "1.5\n";
    const Read bad =
        ReadWith(sag_read_eos_, Write("bad_eos" + std::to_string(count) + ".data", content), 7);
    EXPECT_EQ(bad.result, 2);
    EXPECT_EQ(Err(), "\nInconsistent data file: read " + std::to_string(count) +
                         " values instead of 6!\n");
  }
  ClearCaptured();
  EXPECT_EQ(ReadWith(sag_read_eos_, Path("missing_eos.data"), 7).result, 2);
  EXPECT_NE(Err().find("missing_eos.data"), std::string::npos) << Err();
}

// A cp/h/s file of the given ranges: boundary line, then 7 coefficients, b1
// and b2 per range; comment lines anywhere.
std::string CphsFile(int ranges) {
  // The comment line comes before the boundaries here and another one stands inside each range, so
  // a reader that counts raw lines would go wrong in both places.
  std::string f = "# cp/h/s of a test gas\n";
  // There is one boundary more than there are ranges: two ranges give 300, 1000 and 1700.
  for (int k = 0; k <= ranges; ++k) f += std::to_string(300 + 700 * k) + " ";
  f += "\n";
  for (int k = 0; k < ranges; ++k) {
    // Three data lines and nine numbers per range. The last number is 2 for the first range and 3
    // for the second, which lets a test tell the ranges apart in the record.
    f += "3.5 1e-4 0 0 0 0 0\n# enthalpy constant\n-1000\n" + std::to_string(2.0 + k) + "\n";
  }
  return f;
}

TEST_F(GasFiles, CpHsFileReadsItsRangesAndSkipsComments) {
  // The length 22 is one range count, three boundaries and two sets of nine coefficients.
  const Read read = ReadWith(pn2readcphs_, Write("gas_cp_h_s.data", CphsFile(2)), 22);
  ASSERT_EQ(read.result, 0) << Err();
  EXPECT_EQ(read.record[0], 2);
  EXPECT_EQ(read.record[1], 300);
  EXPECT_EQ(read.record[3], 1700);
  // The first set starts after the count and the three boundaries, at entry 4, and ends at entry
  // 12 with its entropy constant. The second set fills entries 13 to 21.
  EXPECT_EQ(read.record[4], 3.5);
  EXPECT_EQ(read.record[5], 1e-4);
  EXPECT_EQ(read.record[11], -1000);
  EXPECT_EQ(read.record[12], 2.0);
  // The last entry of the record. Its 3.0 exists in the second range alone, so a first range
  // copied twice would fail here.
  EXPECT_EQ(read.record[21], 3.0);
}

TEST_F(GasFiles, CpHsFileMessages) {
  struct Case {
    const char *what;
    std::string content;
    std::string message;
  };
  // Each case has a file of its own: the table store keeps what was read.
  const std::string head = "\nError while trying reading @:\n";
  // The line count is checked apart from the numbers within a line. The first file has 6 data
  // lines where 3*(3-1)+1 = 7 are needed; the next three have the right number of lines and fail
  // on one line's content. A line such as "h" counts as a data line with 0 coefficients. A single
  // temperature needs a message of its own, because 3*(1-1)+1 = 1 line would agree with the count.
  const std::vector<Case> cases = {
      {"a line missing", "300 1000 2000\n3.5 0 0 0 0 0 0\n1\n2\n3.5 0 0 0 0 0 0\n1\n",
       head + "\nInconsistent data file: read 6 lines instead of 7 (=3*(boundTemp-1)+1 for "
              "boundTemp=3 "
              "boundary temperatures) for Cp, h and s (comment lines not counted)!\n"},
      {"six coefficients in the second range",
       "300 1000 2000\n3.5 0 0 0 0 0 0\n1\n2\n3.5 0 0 0 0 0\n1\n2\n",
       head +
           "\nInconsistent data file: read 6 coefficients instead of 7 for Cp in temperature range "
           "[1000.0 - 2000.0]!\n"},
      {"no enthalpy constant", "300 1000\n3.5 0 0 0 0 0 0\nh\n2\n",
       head +
           "\nInconsistent data file: read 0 coefficients instead of 1 for h in temperature range "
           "[300.0 - 1000.0]!\n"},
      {"no entropy constant", "300 1000\n3.5 0 0 0 0 0 0\n1\ns\n",
       head +
           "\nInconsistent data file: read 0 coefficients instead of 1 for s in temperature range "
           "[300.0 - 1000.0]!\n"},
      {"a single temperature", "300\n",
       head + "\nInconsistent data file: read 1 boundary temperatures for Cp, h and s, at least 2 "
              "are needed!\n"},
  };
  int number = 0;
  for (const Case &c : cases) {
    ClearCaptured();
    const std::string path = Write("case" + std::to_string(++number) + ".data", c.content);
    // The length 0 means that no record is expected; the result code and the message are what
    // counts.
    EXPECT_EQ(ReadWith(sag_read_cphs_, path, 0).result, 2) << c.what;
    EXPECT_EQ(Err(), WithPath(c.message, path)) << c.what;
  }
}

// Values a gas cannot be built from: boundaries that are not finite or not
// increasing, coefficients that are not numbers, a molar mass of no real gas
// and an empty temperature domain are refused with the file and the data
// line (comment lines not counted).
// A file named from an environment variable, as the predefined gases name
// theirs ("$TVK/libpn/data/..."): every message names the file that was
// tried, never the variable's text.
TEST_F(GasFiles, MessagesNameTheFileThatWasTried) {
  const std::string folder = Path("gas data");
  std::filesystem::create_directories(folder);
  // Must be set before the first reader call, which expands the variable, and is removed at the
  // end of the test so that later tests in the same process do not see it.
  setenv("TVK_GAS_FILES_TEST", folder.c_str(), 1);
  struct Case {
    const char *file;
    int (*reader)(const char *, double **);
    std::string content;  // empty: the file is missing
  };
  // Four files are missing, one for each reader. The other two exist but are one line short: 3 of
  // the 4 lines for cp/h/s and 1 of the 2 for mu. Messages about opening and messages about
  // content are therefore both tested.
  const Case cases[] = {
      {"missing_eos.data", pn2readeos_, ""},
      {"missing_cp_h_s.data", pn2readcphs_, ""},
      {"missing_mu.data", pn2readmu_, ""},
      {"missing_lambda.data", pn2readlambda_, ""},
      {"short_cp_h_s.data", pn2readcphs_, "300 1000\n3.5 0 0 0 0 0 0\n1\n"},
      {"short_mu.data", pn2readmu_, "300 1000\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // A case without content writes nothing, which is what makes its file missing.
    if (!c.content.empty()) Write(std::string("gas data/") + c.file, c.content);
    ClearCaptured();
    double *record = nullptr;
    EXPECT_EQ(c.reader((std::string("$TVK_GAS_FILES_TEST/") + c.file).c_str(), &record), 2);
    std::free(record);
    // Two checks are needed, because a message could hold the expanded path and the variable's
    // name together. This one asks for the path, the next one rules out the name.
    EXPECT_NE(Err().find(folder + "/" + c.file), std::string::npos) << Err();
    EXPECT_EQ(Err().find("TVK_GAS_FILES_TEST"), std::string::npos) << Err();
  }
  unsetenv("TVK_GAS_FILES_TEST");
}

TEST_F(GasFiles, ValuesThatMakeNoGasAreRefusedWithTheirLine) {
  using Reader = int (*)(const char *, double **);
  const std::string head = "\nError while trying reading @:\n";
  // Messages about the equation of state name the value by its position among the six, where the
  // table files give a data line.
  const std::string eos = "\nInconsistent data file: ";
  const struct {
    const char *what;
    Reader reader;
    const char *content;
    std::string message;
  } cases[] = {
      {"descending cp/h/s boundaries", sag_read_cphs_,
       "# comment\n1000 300\n3.5 0 0 0 0 0 0\n1\n2\n",
       head + "\nInconsistent data file: the boundary temperatures for Cp, h and s must be finite, "
              "not below 0 K "
              "and strictly increasing; boundary 2 is 300 (data line 1, comment lines not "
              "counted)!\n"},
      {"equal boundaries", sag_read_cphs_, "300 300\n3.5 0 0 0 0 0 0\n1\n2\n",
       head + "\nInconsistent data file: the boundary temperatures for Cp, h and s must be finite, "
              "not below 0 K "
              "and strictly increasing; boundary 2 is 300 (data line 1, comment lines not "
              "counted)!\n"},
      {"a boundary of 1e400", sag_read_cphs_, "300 1e400\n3.5 0 0 0 0 0 0\n1\n2\n",
       head + "\nInconsistent data file: the boundary temperatures for Cp, h and s must be finite, "
              "not below 0 K "
              "and strictly increasing; boundary 2 is inf (data line 1, comment lines not "
              "counted)!\n"},
      {"a negative boundary", sag_read_mu_, "-10 1000\n0.6 -50 2000 1.5\n",
       head + "\nInconsistent data file: the boundary temperatures for mu must be finite, not "
              "below 0 K and "
              "strictly increasing; boundary 1 is -10 (data line 1, comment lines not counted)!\n"},
      {"an entropy constant that is not a number", sag_read_cphs_,
       "300 1000\n3.5 0 0 0 0 0 0\n1\nnan\n",
       head + "\nInconsistent data file: coefficient 1 for s is nan, not a finite number (data "
              "line 4, comment "
              "lines not counted)!\n"},
      {"a cp coefficient of 1e400", sag_read_cphs_,
       "300 1000 2000\n3.5 0 0 0 0 0 0\n1\n2\n3.5 0 1e400 0 0 0 0\n1\n2\n",
       head + "\nInconsistent data file: coefficient 3 for Cp is inf, not a finite number (data "
              "line 5, comment "
              "lines not counted)!\n"},
      {"a viscosity coefficient of -1e400", sag_read_mu_, "200 1000\n0.6 -50 -1e400 1.5\n",
       head + "\nInconsistent data file: coefficient 3 for mu is -inf, not a finite number (data "
              "line 2, comment "
              "lines not counted)!\n"},
      {"descending conductivity boundaries", sag_read_lambda_, "1000 200\n0.6 -50 2000 1.5\n",
       head + "\nInconsistent data file: the boundary temperatures for lambda must be finite, not "
              "below 0 K and "
              "strictly increasing; boundary 2 is 200 (data line 1, comment lines not counted)!\n"},
      {"molar mass 0", sag_read_eos_, "0\n126.2\n3.4e6\n0.04\n100\n2000\n",
       head + eos + "M (value 1) is 0 kg/mol, outside [0.001, 1] kg/mol!\n"},
      {"molar mass not a number", sag_read_eos_, "nan\n126.2\n3.4e6\n0.04\n100\n2000\n",
       head + eos + "M (value 1) is nan, not a finite number!\n"},
      {"Tmin above Tmax", sag_read_eos_, "0.028\n126.2\n3.4e6\n0.04\n2000\n100\n",
       head + eos +
           "Tmin (value 5, 2000 K) must lie from 0 K up to below Tmax (value 6, 100 K)!\n"},
      {"an infinite critical pressure", sag_read_eos_, "0.028\n126.2\n1e400\n0.04\n100\n2000\n",
       head + eos + "pc (value 3) is inf, not a finite number!\n"},
  };
  int number = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ClearCaptured();
    // The running number gives each case a new path, so no case can be answered from a table read
    // earlier.
    const std::string path = Write("refused" + std::to_string(++number) + ".data", c.content);
    EXPECT_EQ(ReadWith(c.reader, path, 0).result, 2);
    EXPECT_EQ(Err(), WithPath(c.message, path));
  }
}

TEST_F(GasFiles, ElevenTemperaturesAreReadAsTenBoundaries) {
  std::string f = "100 200 300 400 500 600 700 800 900 1000 1100\n";
  // Nine sets for eleven temperatures. With the boundary line that makes 28 data lines, which is
  // 3*(10-1)+1 and fits ten boundaries; eleven would need 31.
  for (int k = 0; k < 9; ++k) f += "3.5 0 0 0 0 0 0\n0\n0\n";
  // The length 2 + 90 = 92 equals one count, ten boundaries and nine sets of nine coefficients.
  const Read read = ReadWith(sag_read_cphs_, Write("eleven.data", f), 2 + 90);
  ASSERT_EQ(read.result, 0) << Err();
  EXPECT_EQ(read.record[0], 9);
  // Entry 10 is the tenth and last boundary. The 1100 of the file does not become an eleventh one,
  // since the count in entry 0 is 9 ranges.
  EXPECT_EQ(read.record[10], 1000);
}

TEST_F(GasFiles, TransportFilesAndTheirMessages) {
  // Transport records have four coefficients per range, so two ranges take 1+3+2*4 = 12 entries.
  // Each range is one data line, not three as for cp/h/s.
  const Read mu = ReadWith(
      pn2readmu_,
      Write("mu.data", "# viscosity\n200 1000 5000\n0.6 -50 2000 1.5\n0.7 -80 1000 0.9\n"), 12);
  ASSERT_EQ(mu.result, 0) << Err();
  EXPECT_EQ(mu.record,
            (std::vector<double>{2, 200, 1000, 5000, 0.6, -50, 2000, 1.5, 0.7, -80, 1000, 0.9}));
  const std::string head = "\nError while trying reading @:\n";
  struct Case {
    int (*reader)(const char *, double **);
    std::string content;
    std::string message;
  };
  // Three boundaries need two range lines and the boundary line, 3 in all. The comparison is exact
  // down to the line breaks: the mu message on coefficients has an empty line after the head, the
  // lambda one follows the head directly.
  const std::vector<Case> cases = {
      {sag_read_mu_, "200 1000 5000\n0.6 -50 2000 1.5\n",
       head + "\nInconsistent data file: read 2 lines instead of 3 (=boundTemp-1+1 for boundTemp=3 "
              "boundary "
              "temperatures) for mu (comment lines not counted)!\n"},
      {sag_read_mu_, "200 1000\n0.6 -50 2000\n",
       head +
           "\nInconsistent data file: read 3 coefficients instead of 4 for mu in temperature range "
           "[200.0 - 1000.0]!\n"},
      {sag_read_lambda_, "200 1000 5000\n0.6 -50 2000 1.5\n",
       head + "\nInconsistent data file: read 2 lines instead of 3 (=boundTemp-1+1 for boundTemp=3 "
              "boundary "
              "temperatures) for lambda (comment lines not counted)!\n"},
      {sag_read_lambda_, "200 1000\n0.6 -50\n",
       head + "Inconsistent data file: read 2 coefficients instead of 4 for lambda in temperature "
              "range "
              "[200.0 - 1000.0]!\n"},
  };
  int number = 0;
  for (const Case &c : cases) {
    ClearCaptured();
    const std::string path = Write("transport" + std::to_string(++number) + ".data", c.content);
    EXPECT_EQ(ReadWith(c.reader, path, 0).result, 2);
    EXPECT_EQ(Err(), WithPath(c.message, path));
  }
}

TEST_F(GasFiles, RecordsFromConstants) {
  double *record = nullptr;
  double M = 0.029, Tmin = 10.0, Tmax = 3000.0;
  // These functions return 1 on success, where the file readers return 0. Each call allocates a
  // new record, so the old one is freed before the pointer is used again.
  EXPECT_EQ(pn2CreateEosFromConstant_(&M, &Tmin, &Tmax, &record), 1);
  // Same layout as a record read from a file; the critical data and the acentric factor stay 0
  // because no constant supplies them.
  EXPECT_EQ(std::vector<double>(record, record + 7),
            (std::vector<double>{0, 0.029, 0, 0, 0, 10, 3000}));
  std::free(record);
  double cp = 1005.0, r = 287.0;
  EXPECT_EQ(pn2CreateCphsFromConstant_(&cp, &r, &Tmin, &Tmax, &record), 1);
  // One range gives 1+2+9 = 12 entries. The constant cp enters as cp/r = 1005/287, about 3.50, in
  // entry 5, the third coefficient and the one that does not depend on temperature.
  EXPECT_EQ(std::vector<double>(record, record + 12),
            (std::vector<double>{1, 10, 3000, 0, 0, 1005.0 / 287.0, 0, 0, 0, 0, 0, 0}));
  std::free(record);
  double mu = 1.8e-5, lambda = 0.026;
  EXPECT_EQ(pn2CreateMuFromConstant_(&mu, &Tmin, &Tmax, &record), 1);
  // Entry 6 is the last of the four coefficients, the constant term of ln(mu). For 1.8e-5 Pa s it
  // is ln(180), about 5.19, because the law is in micropoise and 1e-7 converts back.
  EXPECT_NEAR(std::exp(record[6]) * 1e-7, mu, 1e-20);
  std::free(record);
  EXPECT_EQ(pn2CreateLambdaFromConstant_(&lambda, &Tmin, &Tmax, &record), 1);
  // The same entry for the conductivity with its own factor: 0.026 W/(m K) is 260 in the unit of
  // the law, so the entry is ln(260), about 5.56.
  EXPECT_NEAR(std::exp(record[6]) * 1e-4, lambda, 1e-17);
  std::free(record);
}

TEST_F(GasFiles, NumberFileComparesTheCount) {
  // The -1 entries show that the 3.0 checked below came from the file. The array has room for all
  // three numbers even when two are announced.
  double values[3] = {-1, -1, -1};
  int expected = 3;
  EXPECT_EQ(pn2rtabprops_(Write("three.data", "1\n2\n3\n").c_str(), values, &expected), 1);
  EXPECT_EQ(values[2], 3.0);
  expected = 2;
  // The same file with 2 announced: the count is compared for equality, so a longer file fails
  // too. Here 0 means failure, unlike the readers above.
  EXPECT_EQ(tp2rtabprops_(Path("three.data").c_str(), values, &expected), 0);
  EXPECT_EQ(Err(), "\nInconsistent data file: read 3 values instead of 2!\n");
}

}  // namespace
