// Linear-analysis requests (.la files), the result-file writers of the
// kernel and the Richardson improvement of perturbation columns.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/allocation_limit.h"
#include "runtime/kernel/linear_analysis.h"
#include "tests/runtime/kernel/kernel_fixture.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {
using tvktest::KernelTest;

// Resets the linear-analysis request on both sides of each test. ResetLinearAnalysisRequest takes
// no system, so the request lives outside the fixture and would otherwise carry its times, lists
// and clock position into the next test. MakeCircuit has to run before Read, because it sets up
// the name that GetLAFileName() returns.
class LaRequestTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    tvk::ResetLinearAnalysisRequest();
  }
  void TearDown() override {
    KernelTest::TearDown();
    tvk::ResetLinearAnalysisRequest();
  }

  // A system of `states` explicit states and `variables` variables, named
  // after the circuit "pump" in the test directory.
  void MakeCircuit(int states, int variables, const char *extension = nullptr) {
    MakeSystem(states, variables, states);
    circuit_ = Path("pump");
    ConstructFileNames(system_, circuit_.c_str(), extension);
  }

  // The content goes to pump.la in the test directory, then is read back through the constructed
  // name. With the defaults, state indices run from 0 to 2 and variable indices from 0 to 9. The
  // tolerances 1e-6 and 1e-8 and the 10.0 come back unchanged from GetNumbers.
  int Read(const std::string &content, double start = 0.0, int states = 3, int variables = 10) {
    WriteFile("pump.la", content);
    return SetLADetails(GetLAFileName(), states, variables, start, 1e-6, 1e-8, 10.0);
  }

  std::string circuit_;
};

TEST_F(LaRequestTest, TimesAreSortedAndReachedInOrder) {
  MakeCircuit(3, 10);
  // The file holds a count and its times, the fixed states, the controls and the observers: here
  // three times, no fixed state, no control, and variable 4 as observer. Sorted, the times are 1,
  // 2, 3, and 1 lies before the start at 1.5, so it is skipped.
  ASSERT_EQ(Read("3\n3.0\n1.0\n2.0\n0 fixed states\n0\n1\n4\n", 1.5), 1);
  EXPECT_EQ(ThereIsLA(), 1);
  // The start at 1.5 positioned the clock on 2: nothing is due before it.
  EXPECT_EQ(CheckForLATime(1.9), 1e30);
  // Returning a time consumes it. After 2.0 the clock stands on 3.0, so 2.5 gets 1e30, the value
  // that means nothing is due.
  EXPECT_EQ(CheckForLATime(2.0), 2.0);
  EXPECT_EQ(CheckForLATime(2.5), 1e30);
  // A step that passes the last time reaches it once.
  EXPECT_EQ(CheckForLATime(5.0), 3.0);
  // The request stays on after the last time has been handed out, which leaves the caller room to
  // carry out that analysis. The following check finds no time left and switches it off.
  EXPECT_EQ(ThereIsLA(), 1);
  EXPECT_EQ(CheckForLATime(5.0), 1e30);
  EXPECT_EQ(ThereIsLA(), 0);
  EXPECT_EQ(Err(), "");
}

TEST_F(LaRequestTest, ATimeAtTheStartIsDueAtTheStartAndTheClockRestartsWithTheNextRun) {
  MakeCircuit(3, 10);
  ASSERT_EQ(Read("2\n0.0\n1.0\n0 fixed states\n0\n1\n4\n"), 1);
  // A time equal to the start is kept, while an earlier one is skipped. The result 0.0 is
  // therefore a real hit, which is why "nothing due" is 1e30 and not zero.
  EXPECT_EQ(CheckForLATime(0.0), 0.0);
  EXPECT_EQ(CheckForLATime(0.5), 1e30);
  // The end of the run puts the clock back: the next run positions it anew.
  TvkCallAtEnd(0);
  // The same file now starts at 0.5, so 0.0 is passed over and 1.0 comes first.
  ASSERT_EQ(Read("2\n0.0\n1.0\n0 fixed states\n0\n1\n4\n", 0.5), 1);
  EXPECT_EQ(CheckForLATime(1.0), 1.0);
}

TEST_F(LaRequestTest, FixedStatesControlsAndObserversAreTakenFromTheFile) {
  // The number after "fixed states" counts implicit variables, which join the states as unknowns:
  // 3 + 2 gives unknowns 0 to 4, so fixing 4 is valid. The rest reads as fixed 4 and 1, two
  // controls 7 and 3, and one observer 9.
  MakeCircuit(3, 10);
  // Two fixed unknowns (lists may span lines), two implicit variables.
  ASSERT_EQ(Read("1\n 0.5\n\n2 fixed states 2\n4\n 1\n2\n7 3\n1\n9\n", 0.0), 1);
  int fixed = -1, controls = -1, observers = -1, states = -1;
  double rtol = 0, atol = 0, range = 0;
  GetNumbers(&fixed, &controls, &observers, &states, &rtol, &atol, &range);
  EXPECT_EQ(fixed, 2);
  EXPECT_EQ(controls, 2);
  EXPECT_EQ(observers, 1);
  EXPECT_EQ(states, 3);
  EXPECT_EQ(rtol, 1e-6);
  EXPECT_EQ(atol, 1e-8);
  EXPECT_EQ(range, 10.0);
  // 1 marks a free unknown and 0 a fixed one, so the zeros stand at 1 and 4.
  const int expected[] = {1, 0, 1, 1, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetLAState(i), expected[i]) << i;
  // Unknowns the file does not know are free.
  EXPECT_EQ(GetLAState(5), 1);
  // Controls keep the order of the file, 7 before 3; unlike the times they are not sorted.
  EXPECT_EQ(GetLAControl(0), 7);
  EXPECT_EQ(GetLAControl(1), 3);
  EXPECT_EQ(GetLAObserver(0), 9);
}

// The cases fail at successive stages of the file: count, times, fixed states, controls,
// observers, and at last a complete file that leaves nothing to compute. Whatever had been stored
// before the failure must be dropped again.
TEST_F(LaRequestTest, RefusedFilesAreReportedAndForgotten) {
  // The limits follow from 3 states and 10 variables: fixed state 3 and variables 10 and -1 lie
  // just outside, and 11 implicit variables exceed the 10 there are. Fixing all three states
  // without controls or observers leaves all four matrices empty. A list that ends early is a read
  // error, not a specification error.
  const struct {
    const char *content;
    const char *message;
  } cases[] = {
      // Nothing was asked for yet: no message.
      {"", ""},
      {"two\n", ""},
      {"2\n1.0\n", "Can't read linear analysis file"},
      {"1\nsoon\n", "Can't read linear analysis file"},
      {"1\n1.0\n", "Can't read linear analysis file"},
      {"1\n1.0\nnone fixed\n", "Can't read linear analysis file"},
      {"1\n1.0\n-1 fixed states\n0\n0\n",
       "Error in specification of fixed states in linear analysis file"},
      {"1\n1.0\n4 fixed states\n0 1 2 0\n0\n0\n",
       "Error in specification of fixed states in linear analysis file"},
      {"1\n1.0\n1 fixed states -2\n0\n0\n0\n",
       "Error in specification of fixed states in linear analysis file"},
      {"1\n1.0\n1 fixed states\n3\n0\n0\n",
       "Error in specification of fixed states in linear analysis file"},
      {"1\n1.0\n2 fixed states\n0\n", "Can't read linear analysis file"},
      {"1\n1.0\n0 fixed states\n", "Can't read linear analysis file"},
      {"1\n1.0\n0 fixed states\n1\n10\n0\n",
       "Error in specification of control variable in linear analysis file"},
      {"1\n1.0\n0 fixed states\n-1\n0\n",
       "Error in specification of control variable in linear analysis file"},
      {"1\n1.0\n0 fixed states\n2\n1\n", "Can't read linear analysis file"},
      {"1\n1.0\n0 fixed states\n0\n", "Can't read linear analysis file"},
      {"1\n1.0\n0 fixed states\n0\n1\n10\n",
       "Error in specification of observer variable in linear analysis file"},
      {"1\n1.0\n0 fixed states\n0\n1\n-1\n",
       "Error in specification of observer variable in linear analysis file"},
      {"1\n1.0\n3 fixed states\n0 1 2\n0\n0\n",
       "Arrays A, B, C and D are all null, can't do linear analysis\n"},
      // Counts beyond what the file holds or the model has: nothing is
      // allocated for them.
      {"2000000000\n1.0\n", "Can't read linear analysis file"},
      {"1\n1.0\n0 fixed states 2147483647\n0\n0\n",
       "Error in specification of fixed states in linear analysis file"},
      {"1\n1.0\n0 fixed states 11\n0\n0\n",
       "Error in specification of fixed states in linear analysis file"},
      {"1\n1.0\n0 fixed states\n2000000000\n0\n", "Can't read linear analysis file"},
      {"1\n1.0\n0 fixed states\n0\n2000000000\n1 2\n", "Can't read linear analysis file"},
  };
  for (const auto &c : cases) {
    MakeCircuit(3, 10);
    ClearCaptured();
    EXPECT_EQ(Read(c.content), 0) << c.content;
    // The report adds a newline to each message, so the text about the arrays, which already ends
    // in one, is followed by an empty line.
    EXPECT_EQ(Err(), *c.message ? std::string(c.message) + "\n" : "") << c.content;
    EXPECT_EQ(ThereIsLA(), 0) << c.content;
    int fixed = -1, controls = -1, observers = -1;
    // The counts start at -1, so a sum of 0 shows that GetNumbers wrote them. Null pointers stand
    // for the values the caller does not want.
    GetNumbers(&fixed, &controls, &observers, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fixed + controls + observers, 0) << c.content;
    EXPECT_EQ(CheckForLATime(1.0), 1e30) << c.content;
  }
}

TEST_F(LaRequestTest, ARequestForNoAnalysisIsSilent) {
  MakeCircuit(3, 10);
  ALA_Setparam(1, 0, 0.5);
  // A count of 0 is a valid request and returns 1, although ThereIsLA() stays 0. A caller cannot
  // take the return value alone as a sign that analyses are due.
  EXPECT_EQ(Read("0\n"), 1);
  EXPECT_EQ(ThereIsLA(), 0);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(ALA_IsActive(), 1);  // the automatic analysis is left alone
}

TEST_F(LaRequestTest, AnUnusableFileSwitchesTheAutomaticAnalysisOff) {
  MakeCircuit(3, 10);
  ALA_Setparam(1, 0, 0.5);
  // While the automatic analysis is active, a missing file is an error: it is reported and the
  // automatic analysis is turned off. The same call further down is silent because by then the
  // analysis is off.
  EXPECT_EQ(SetLADetails(Path("missing.la").c_str(), 3, 10, 0.0, 1e-6, 1e-6, 1.0), 0);
  EXPECT_EQ(Err(), "Can't read linear analysis file\nAutomated linearization has been disabled.\n");
  EXPECT_EQ(ALA_IsActive(), 0);

  // With analysis times read the message is printed once.
  ALA_Setparam(1, 0, 0.5);
  ClearCaptured();
  // Control 99 is beyond the 10 variables, so this failure comes after the analysis time has been
  // read, on another path than the missing file. It must still give one message and one notice.
  EXPECT_EQ(Read("1\n1.0\n0 fixed states\n1\n99\n"), 0);
  EXPECT_EQ(Err(),
            "Error in specification of control variable in linear analysis file\n"
            "Automated linearization has been disabled.\n");
  EXPECT_EQ(ALA_IsActive(), 0);

  // Without the automatic analysis a missing file is no error.
  ClearCaptured();
  EXPECT_EQ(SetLADetails(Path("missing.la").c_str(), 3, 10, 0.0, 1e-6, 1e-6, 1.0), 0);
  EXPECT_EQ(Err(), "");
}

TEST_F(LaRequestTest, OldResultFilesOfTheCircuitAreDeleted) {
  // Result files are recognised by ".jac" and one or two digits, followed by the run's extension
  // if there is one. So jac12 goes but jac123 stays, and jac0.7 belongs to extension 7 alone: a
  // run without extension keeps it, and a run with extension 7 keeps jac0.
  const struct {
    const char *extension;
    std::vector<std::string> deleted, kept;
  } cases[] = {
      {nullptr,
       {"pump.jac0", "pump.jac7", "pump.jac12"},
       {"pump.jac", "pump.jac123", "pump.jacx", "pump.jac1a", "pump.jac0.7", "pumpx.jac0",
        "pump.la", "xpump.jac1"}},
      {"7",
       {"pump.jac0.7", "pump.jac31.7"},
       {"pump.jac0", "pump.jac0.8", "pump.jac0.77", "pump.jac100.7", "pump.jac.7", "pump.jacab.7"}},
  };
  for (const auto &c : cases) {
    MakeCircuit(3, 10, c.extension);
    for (const auto &name : c.deleted) WriteFile(name, "old");
    for (const auto &name : c.kept) WriteFile(name, "keep");
    // Reading an accepted request is what deletes the old results; no analysis has to run first.
    ASSERT_EQ(Read("1\n1.0\n0 fixed states\n0\n0\n"), 1);
    for (const auto &name : c.deleted) EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
    for (const auto &name : c.kept) EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
    // The kept files are removed too, so that the next case starts from an empty directory.
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      std::filesystem::remove(entry.path());
  }
}

TEST_F(LaRequestTest, RefusedFileDeletesNothing) {
  MakeCircuit(3, 10);
  WriteFile("pump.jac0", "old");
  // Observer 55 is refused in the last list of the file. Deletion therefore has to wait until the
  // whole file has been checked, or a bad request would cost the user the old results.
  EXPECT_EQ(Read("1\n1.0\n0 fixed states\n0\n1\n55\n"), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("pump.jac0")));
}

TEST_F(LaRequestTest, MatricesAndFreeStatesAreWrittenRowByRow) {
  MakeCircuit(3, 10);
  ASSERT_EQ(Read("1\n1.0\n1 fixed states\n1\n0\n0\n"), 1);
  // Two rows of three columns, while GetSparseMatrixPtr takes the column count first. The expected
  // text is the same for both storage forms, so zeros that a sparse matrix need not hold are still
  // printed.
  const double values[2][3] = {{1.5, 0.0, -2.0}, {0.0, 3.25e-12, 4.0}};
  const std::string expected =
      "     1.50000000000000e+00      0.00000000000000e+00     -2.00000000000000e+00\n"
      "     0.00000000000000e+00      3.25000000000000e-12      4.00000000000000e+00\n";
  for (int sparse : {0, 1}) {
    SparseMatrix *m = GetSparseMatrixPtr(3, 2, sparse);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) {
        // Dense storage runs down the columns: with 2 rows, row 1 of column 2 is at 2 * 2 + 1 = 5,
        // the last of six entries.
        if (sparse)
          SetMatValue(m, r, c, values[r][c]);
        else
          m->dense[c * 2 + r] = values[r][c];
      }
    FILE *f = std::fopen(Path("m.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteMatrix(f, m), 2);
    const double y[3] = {1.0, 2.0, 3.0};
    // The two calls together add one pair of lines, 1.0 and 3.0. The value 2.0 is left out because
    // the request fixed state 1.
    WriteFreeStateValues(f, 3, 1, y);
    WriteFreeStateValues(f, 3, 0, y);
    // The stream is buffered, so it must be closed before the file is read back.
    std::fclose(f);
    FreeSparseMatrix(m);
    std::ifstream in(Path("m.txt"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), expected + "     1.00000000000000e+00\n     3.00000000000000e+00\n")
        << sparse;
  }
}

// NaN compares unequal to zero, so a column holding one is not dropped as empty. Negative zero
// counts as zero, the smallest subnormal number does not, and a length of 0 gives 1 whatever the
// array holds.
TEST(LaAccuracy, AllZerosTreatsNaNAsNonZero) {
  const double zeros[] = {0.0, -0.0, 0.0};
  const double withNaN[] = {0.0, std::nan(""), 0.0};
  const double tiny[] = {0.0, 0.0, 4.9e-324};
  EXPECT_EQ(AllZeros(3, zeros), 1);
  EXPECT_EQ(AllZeros(3, withNaN), 0);
  EXPECT_EQ(AllZeros(3, tiny), 0);
  EXPECT_EQ(AllZeros(0, tiny), 1);
}

TEST(LaAccuracy, RichardsonTableRemovesErrorTermsOfEvenOrder) {
  // Estimates D + c1 h^2 + c2 h^4 + c3 h^6 + c4 h^8 at h = 1, 4, 16, 64, 256
  // (times 1e-3): the last entry of the table is D up to rounding.
  const double D = 0.75, c[] = {0.3, -0.2, 0.05, 0.01};
  // The triangular table stores its columns one after another: 5 estimates at 0 to 4, then 4, 3, 2
  // and 1 extrapolated values, 15 in all, with the final one at 14.
  double table[15];
  for (int k = 0; k < 5; ++k) {
    const double h = 1e-3 * std::pow(4.0, k);
    table[k] = D + c[0] * std::pow(h, 2) + c[1] * std::pow(h, 4) + c[2] * std::pow(h, 6) +
               c[3] * std::pow(h, 8);
  }
  // Steps grow by 4, so the h^2 term grows by 16 and the h^4 term by 16 * 16 = 256; each further
  // column needs a factor 16 times larger.
  ApplyRichardson(table, 5, 16.0, 16.0);
  EXPECT_NEAR(table[14], D, 1e-12);
  // First extrapolated column: the h^2 term is gone.
  for (int j = 0; j < 2; ++j) {
    const double h = 1e-3 * std::pow(4.0, j);
    // An entry is (16 T(h) - T(4h)) / 15, which cancels h^2 and turns c h^4 into c h^4 (16 - 256)
    // / 15 = -16 c h^4. The tolerance takes up the h^6 and h^8 terms left out here.
    const double rest = c[1] * std::pow(h, 4) * (16.0 - 256.0) / 15.0;
    EXPECT_NEAR(table[5 + j], D + rest, 1e-9 + 1e-3 * std::fabs(rest)) << j;
  }
}

TEST(LaAccuracy, ImproveAccuracyOfCentralDifferencesOfKnownDerivatives) {
  // Central differences of exp and sin at steps growing by 4 from a step too
  // large for a plain difference to be accurate.
  struct Case {
    // The plain function-pointer type selects the double overload of each std function.
    double (*f)(double);
    double x, derivative;
  } cases[] = {{std::exp, 0.3, std::exp(0.3)},
               {std::sin, 1.1, std::cos(1.1)},
               {std::cbrt, 2.0, 1.0 / (3.0 * std::cbrt(4.0))}};
  const int rows = 3;
  std::vector<std::vector<double>> estimates(5, std::vector<double>(rows));
  double *columns[5];
  for (int k = 0; k < 5; ++k) {
    const double h = 1e-3 * std::pow(4.0, k);
    for (int i = 0; i < rows; ++i) {
      const Case &c = cases[i];
      // The error of a central difference has even powers of h only, which is what the ratio 16
      // passed to ImproveAccuracy relies on. A one-sided difference would also have odd powers,
      // and these would not cancel.
      estimates[k][i] = (c.f(c.x + h) - c.f(c.x - h)) / 2.0 / h;
    }
    columns[k] = estimates[k].data();
  }
  double result[rows];
  ImproveAccuracy(columns, rows, 5, 16.0, result);
  for (int i = 0; i < rows; ++i) {
    // For exp at 0.3 the error at h = 1e-3 is about h^2 / 6 * 1.35 = 2.2e-7, so the improved value
    // has to be within about 2.2e-10.
    const double plainError = std::fabs(estimates[0][i] - cases[i].derivative);
    EXPECT_NEAR(result[i], cases[i].derivative, 1e-10) << i;
    EXPECT_LT(std::fabs(result[i] - cases[i].derivative), plainError * 1e-3) << i;
  }
}

TEST(LaAccuracy, ImproveAccuracyOfIdenticalOrZeroEstimates) {
  double same[] = {2.5, 2.5, 2.5, 2.5, 2.5}, zero[] = {0.0, 0.0, 0.0, 0.0, 0.0};
  double *columns[5];
  std::vector<std::vector<double>> data(5, std::vector<double>(2));
  for (int k = 0; k < 5; ++k) {
    data[k][0] = same[k];
    data[k][1] = zero[k];
    columns[k] = data[k].data();
  }
  // Starting from -1 shows that the zero row is really written. Extrapolation keeps equal
  // estimates, as in (16 * 2.5 - 2.5) / 15 = 2.5, so exact comparison is possible.
  double result[2] = {-1.0, -1.0};
  ImproveAccuracy(columns, 2, 5, 16.0, result);
  EXPECT_EQ(result[0], 2.5);
  EXPECT_EQ(result[1], 0.0);
}

TEST(LaAccuracy, ImproveAccuracyTakesTheTightestWindowOfTheSortedTable) {
  // Estimates with an outlier at the smallest step (rounding noise): the
  // middle of the tightest window of three sorted values wins.
  std::vector<std::vector<double>> data = {{5.0}, {1.0}, {1.0}, {1.0}, {1.0}};
  // The outlier spreads along the first entry of every column: (16 * 5 - 1) / 15 is about 5.27 and
  // the final entry about 5.28, so taking the last value would be wrong. The other ten entries are
  // 1, and a window of three of them has width zero.
  double *columns[5];
  for (int k = 0; k < 5; ++k) columns[k] = data[k].data();
  double result = 0.0;
  ImproveAccuracy(columns, 1, 5, 16.0, &result);
  EXPECT_EQ(result, 1.0);
}

TEST(LaAccuracy, StorageOfOneMatrixComputation) {
  double *a = nullptr, *b = nullptr, **columns = nullptr, *work = nullptr;
  ASSERT_EQ(CreateLAStorage(&a, &b, &columns, &work, 1, 4, 7), 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(work, nullptr);
  // Fills what was asked for: five columns of 4 rows, and 7 entries each in the two vectors and
  // the work array.
  for (int k = 0; k < 5; ++k)
    for (int r = 0; r < 4; ++r) columns[k][r] = k + r;
  for (int i = 0; i < 7; ++i) a[i] = b[i] = work[i] = i;
  FreeLAStorage(a, b, columns, work);
  // Without the vectors and the work vector only the columns exist.
  columns = nullptr;
  double *untouched = nullptr;
  // With the flag at 0 the first vector is not allocated although its address is passed, and null
  // addresses are accepted for the others. FreeLAStorage must then cope with the null pointers.
  ASSERT_EQ(CreateLAStorage(&untouched, nullptr, &columns, nullptr, 0, 3, 2), 1);
  EXPECT_EQ(untouched, nullptr);
  FreeLAStorage(nullptr, nullptr, columns, nullptr);
}
}  // namespace
