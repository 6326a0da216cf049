// Table readers on hostile files: sizes declared in a header are checked
// against what the rest of the file can hold before anything is allocated,
// and a named pipe in place of a table is refused at once.
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/common/allocation_limit.h"
#include "tests/common/named_pipe.h"
#include "tests/runtime/tables/tables_test_support.h"
#include "runtime/tables/tables.h"

namespace {
using tables_test::TablesTest;

// Derived from the shared fixture so that these tests form a suite of their own and keep its
// helpers for files and captured output.
class ReaderLimits : public TablesTest {};

std::string Repeat(const std::string &text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Output arguments of the matrix readers. The null start matters: the destructor frees all five
// pointers whatever the reader did, and free does nothing with a null pointer.
struct Matrices {
  int n = -1, m = -1, l = -1;
  double *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *states = nullptr;
  ~Matrices() {
    for (double *p : {A, B, C, D, states}) std::free(p);
  }
};

// The linear-model reader ends the run when a matrix cannot be read whole;
// a declared size that the file cannot hold ends it the same way, named,
// before the matrices are allocated.
TEST_F(ReaderLimits, LinearModelSizesBeyondTheFile) {
  // Each case lets the reader get one matrix further. In the second, A and B take the eight
  // numbers given and C would need 333333333 * 2 values. In the third, A, B and C use up 1, 2, 3
  // and 4, so nothing is left for the two values of D.
  const struct {
    const char *label;
    std::string text;
    const char *matrix;
  } cases[] = {
      {"20 bytes declaring 333333333 outputs", " 2    2    333333333", "Unable to read A matrix."},
      {"A and B given, 666666666 values of C declared", "2 2 333333333 0.0\n1 2 3 4\n5 6 7 8\n",
       "Unable to read C matrix."},
      {"A, B and C given, D declared larger than the rest", "1 1 2 0.0\n1\n2\n3 4\n",
       "Unable to read D matrix."},
  };
  int k = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ClearOutput();
    const std::string path = Write("limit" + std::to_string(k++) + ".jac", c.text);
    Matrices r;
    // Here the expected outcome is the end of the run with code 1, not a return value; the
    // messages are checked afterwards.
    TVK_EXPECT_EXIT_CODE(
        tvkreadjac_(path.c_str(), &r.n, &r.m, &r.l, &r.A, &r.B, &r.C, &r.D, &r.states), 1);
    EXPECT_NE(Err().find("\nUnable to read '" + path + "'\n"), std::string::npos) << Err();
    EXPECT_NE(Err().find(c.matrix), std::string::npos) << Err();
    // Holds for every case, also where the file has all the numbers of A: nothing is handed over
    // unless the whole model can be read.
    EXPECT_EQ(r.A, nullptr);
  }
}

TEST_F(ReaderLimits, HeaderSizesBeyondTheFileAreRefused) {
  struct Case {
    const char *label;
    std::string text;
    // The readers differ in their arguments, so the lambdas below bring each one to the same form:
    // path in, 1 or 0 out.
    std::function<int(const std::string &)> read;  // 1 when the reader accepted the file
    std::string message;                           // @ stands for the file's path
  };
  // The local Matrices frees whatever the reader allocated, so a file accepted against expectation
  // fails the test without a leak.
  auto stateSpace = [](const std::string &path) {
    Matrices r;
    return tvkreadssp_(path.c_str(), &r.n, &r.m, &r.l, &r.A, &r.B, &r.C, &r.D, &r.states);
  };
  auto surface = [](const std::string &path) {
    int F = 0, responses = 0, type = 0;
    char **factors = nullptr, **names = nullptr, **unused = nullptr, **values = nullptr;
    double ***blocks = nullptr;
    const int ok =
        rsmread_(path.c_str(), &F, &responses, &factors, &names, &blocks, &unused, &values, &type);
    EXPECT_EQ(blocks, nullptr);
    return ok;
  };
  // The null sizes pointer shows that a refused grid hands over nothing, not even the dimensions
  // it had already declared.
  auto grid = [](const std::string &path) {
    int dimension = 0;
    int *sizes = nullptr;
    double *axes = nullptr, *values = nullptr;
    const int ok = rtablend_(path.c_str(), &dimension, &sizes, &axes, &values, nullptr);
    EXPECT_EQ(sizes, nullptr);
    return ok;
  };
  const std::string rsm = "Type of RSM: Second Order Response Surface\n";
  // The declared sizes far exceed the data: 20000 states mean 400 million values for A alone, with
  // one number present. 1999 factors and the constant make a matrix of 2000 x 2000, or 4 million
  // coefficients. The last grid is small but still short: its four axis values are there, while
  // only three of 2 * 2 grid values follow.
  const Case cases[] = {
      {"state space of 20000 states",
       "STATSP\n20000 number of states\n1 number of inputs\n1 number of outputs\n1\n", stateSpace,
       "\nUnable to read '@'\n"},
      {"two billion factors", rsm + "2000000000 factor(s):\n a\n", surface,
       "\nError occured while reading factor names.\n"},
      {"two billion responses", rsm + "1 factor(s):\n a\n2000000000 response variable(s):\n r\n",
       surface, "\nError occured while reading response names.\n"},
      {"two billion unused inputs", rsm + "2000000000 unused input(s):\n a = 1\n", surface,
       "\nError occured while reading unused input names.\n"},
      {"a quadratic matrix of 2000 x 2000",
       rsm + "1999 factor(s):\n" + Repeat(" a\n", 1999) +
           "1 response variable(s):\n r\nSTART\n1;\n",
       surface, "\nAn error occurs while reading quadratic matrix in '@'.\n"},
      {"a grid of 40000 x 40000 points", "# Table format: 2D\n40000 40000\n1 2 3\n", grid,
       "Cannot read x values from file '@'.\n"},
      {"a grid whose values do not fit", "# Table format: 2D\n2 2\n0 1 0 1\n5 6 7\n", grid,
       "Cannot read u values from file '@'.\n"},
  };
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ClearOutput();
    const std::string path = Write("limit" + std::to_string(k++) + ".tab", c.text);
    EXPECT_EQ(c.read(path), 0);
    std::string message = c.message;
    // The path is known only after the file is written, so it is put in here. Messages without the
    // mark stay as they are.
    if (const size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, path);
    EXPECT_NE(Err().find(message), std::string::npos) << Err();
  }
}

// The order of a polynomial surface takes the short way round: the number
// of terms of a huge order with one factor is the order itself.
TEST_F(ReaderLimits, TermCountOfHugeOrders) {
  EXPECT_EQ(rsmGetNewInputDim(0, 2000000000), 0);
  // The result leaves out the constant term, so one factor gives exactly the order. Counting the
  // constant makes 2000000001, which still fits an int.
  EXPECT_EQ(rsmGetNewInputDim(1, 2000000000), 2000000000);
  EXPECT_EQ(rsmGetNewInputDim(2000000000, 1), 2000000000);
  EXPECT_EQ(rsmGetNewInputDim(2147483647, 1), -1);  // 2^31 - 1 + 1 terms leave the int range
  // Three factors up to order two have 1 + 3 + 6 = 10 terms, 9 without the constant. Swapping the
  // two arguments gives the same count, as the next line shows.
  EXPECT_EQ(rsmGetNewInputDim(3, 2), 9);
  EXPECT_EQ(rsmGetNewInputDim(2, 3), 9);
  EXPECT_EQ(rsmGetNewInputDim(1000, 1000), -1);
}

// Every reader that opens a table refuses a named pipe in its place without
// waiting for a writer, and says so.
TEST_F(ReaderLimits, NamedPipeInPlaceOfATable) {
  const std::string path = Path("pipe.tab");
  tvktest::NamedPipe pipe(path);
  // Without a pipe at this path the readers would only meet a missing file, so the test stops here
  // if it could not be made.
  ASSERT_TRUE(pipe.made());
  const char *name = path.c_str();
  // The readers report failure in different ways, through a return value, a count of -1 or a null
  // pointer, so each lambda checks its own and returns nothing.
  const struct {
    const char *label;
    std::function<void()> read;
  } cases[] = {
      {"1D",
       [&] {
         // rtable1d_ returns no status that is checked here; the -1 in n is the sign of failure.
         int n;
         double *x = nullptr, *y = nullptr;
         rtable1d_(name, &n, &x, &y);
         EXPECT_EQ(n, -1);
       }},
      {"grid",
       [&] {
         int dimension = 2, *sizes = nullptr;
         double *axes = nullptr, *values = nullptr;
         EXPECT_EQ(rtablend_(name, &dimension, &sizes, &axes, &values, nullptr), 0);
       }},
      {"XY",
       [&] {
         int rows, columns;
         double *data = nullptr;
         EXPECT_EQ(rtablexy_(name, &rows, &columns, &data, nullptr, nullptr), 0);
       }},
      {"multi-line",
       [&] {
         int count = 0, skip = 0;
         EXPECT_EQ(rtableml_(name, &count, &skip), nullptr);
         EXPECT_EQ(count, -1);
       }},
      {"format", [&] { EXPECT_EQ(GetTableFormat(name), TABLE_FORMAT_CANNOT_OPEN); }},
      {"linear model",
       [&] {
         Matrices r;
         // A return value of 0 is expected here, not the end of the run that a truncated matrix
         // causes.
         EXPECT_EQ(tvkreadjac_(name, &r.n, &r.m, &r.l, &r.A, &r.B, &r.C, &r.D, &r.states), 0);
       }},
      {"state space",
       [&] {
         Matrices r;
         EXPECT_EQ(tvkreadssp_(name, &r.n, &r.m, &r.l, &r.A, &r.B, &r.C, &r.D, &r.states), 0);
       }},
      {"response surface",
       [&] {
         int F = 0, responses = 0, type = 0;
         double ***blocks = nullptr;
         EXPECT_EQ(
             rsmread_(name, &F, &responses, nullptr, nullptr, &blocks, nullptr, nullptr, &type), 0);
       }},
      {"single line",
       [&] {
         char buffer[16];
         int size = sizeof buffer;
         EXPECT_EQ(tpf_readsingleline(name, buffer, &size), -1);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ClearOutput();
    // Opening a named pipe for reading normally blocks until some process opens it for writing. No
    // writer ever comes here, so a reader that opened it that way would hang.
    EXPECT_TRUE(pipe.ReturnsWithoutWriter(c.read));
    EXPECT_NE(Err().find("File '" + path + "' is not a regular file: it is not read.\n"),
              std::string::npos)
        << Err();
  }
}

}  // namespace
