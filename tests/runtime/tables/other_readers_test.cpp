// XY matrices, text-line lists, response-surface files, linear models,
// state-space files and single lines.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/tables/tables.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using OtherReaders = TablesTest;

// Covers both entry points for XY tables: tpf_rtablexy_ first, whose summary and warning texts are
// compared whole, then rtablexy_, which also takes the separators. Cell (row, col) of the result
// lies at col * rows + row.
TEST_F(OtherReaders, XyMatrix) {
  const std::string path = Fixture("matrix.xy");
  int rows = 0, cols = 0;
  double *data = nullptr;
  ASSERT_EQ(tpf_rtablexy_(path.c_str(), &rows, &cols, &data), 1);
  EXPECT_EQ(rows, 3);  // "words only" is no row
  EXPECT_EQ(cols, 3);
  // column after column; the short rows hold 0 in their missing cells
  EXPECT_EQ(Take(data, rows * cols), (std::vector<double>{1, 4, 6, 2, 5, 7, 3, 0, 0}));
  EXPECT_EQ(Out(), "Read 3 rows and 3 columns from file " + path + ".\n");
  EXPECT_EQ(Err(),
            "\n2 row(s) of file '" + path +
                "' hold fewer than 3 numbers (the first is row 2); their missing cells are 0.\n");

  // Without ";" as separator, "1;2;3" is one number followed by text.
  const std::string copy = Path("copy.xy");
  std::filesystem::copy_file(path, copy);
  ASSERT_EQ(rtablexy_(copy.c_str(), &rows, &cols, &data, nullptr, nullptr), 1);
  // The row "1;2;3" now yields only its leading 1, so the widest row left has two numbers. The
  // first column still starts 1, 4.
  EXPECT_EQ(cols, 2);
  std::vector<double> values = Take(data, rows * cols);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 4);

  // The second read comes from the store.
  std::filesystem::remove(copy);
  ClearOutput();
  // The file is gone by now, so equal values can only come from what the earlier call kept. The
  // empty output shows that this path prints nothing.
  ASSERT_EQ(rtablexy_(copy.c_str(), &rows, &cols, &data, nullptr, nullptr), 1);
  EXPECT_EQ(Take(data, rows * cols), values);
  EXPECT_EQ(Out(), "");

  // A table of another declared format is refused with 0. The -1 in rows and the null data
  // overwrite what the successful call before left there, so a caller cannot mistake old results
  // for new ones.
  EXPECT_EQ(rtablexy_(Fixture("matrix_bad.xy").c_str(), &rows, &cols, &data, nullptr, nullptr), 0);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_NE(Err().find("seems to be a '1D' table whereas 'XY' is expected.\n"), std::string::npos);

  // A file without a format header is accepted. The first row ends at the word, so its 3 is lost
  // and both rows have two numbers. The tabs split the second row although the separator list
  // passed below has no tab.
  const std::string noHeader = Write("plain.xy", "1 2 word 3\n\t4\t5\n");
  ASSERT_EQ(rtablexy_(noHeader.c_str(), &rows, &cols, &data, " ;,|", nullptr), 1);
  EXPECT_EQ(Take(data, rows * cols), (std::vector<double>{1, 4, 2, 5}));

  EXPECT_EQ(rtablexy_(Path("missing.xy").c_str(), &rows, &cols, &data, nullptr, nullptr), 0);
  EXPECT_NE(Err().find("Impossible to open file '" + Path("missing.xy") + "'."), std::string::npos);
}

TEST_F(OtherReaders, MultiLines) {
  const std::string copy = Path("lines.ml");
  std::filesystem::copy_file(Fixture("lines.ml"), copy);
  int count = 0, skip = 0;
  char **lines = rtableml_(copy.c_str(), &count, &skip);
  // ASSERT rather than EXPECT, because the lines below index the list and would run past its end
  // if the count were smaller.
  ASSERT_EQ(count, 5);
  EXPECT_STREQ(lines[0], "# Gas data");
  EXPECT_STREQ(lines[2], "O2 31.9988");  // leading spaces removed
  FreeStringList(lines, count);
  // Removing the file forces the next call to answer from the store. That call finds 3 lines
  // instead of 5, so the comment filter works on each request and the stored text still has the
  // comments.
  std::filesystem::remove(copy);
  // From the store, with comments skipped this time.
  skip = 1;
  lines = rtableml_(copy.c_str(), &count, &skip);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(lines[0], "N2 28.0134");
  EXPECT_STREQ(lines[2], "AR 39.948");
  FreeStringList(lines, count);

  // skip is still 1 here, so a file of comments alone counts as empty: null list and count 0. A
  // file that cannot be opened also gives a null list but count -1, so only the count tells the
  // two apart.
  const std::string comments = Fixture("lines_comments.ml");
  EXPECT_EQ(rtableml_(comments.c_str(), &count, &skip), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_NE(Err().find("The file '" + comments + "' is empty."), std::string::npos);
  EXPECT_EQ(rtableml_(Path("missing.ml").c_str(), &count, &skip), nullptr);
  EXPECT_EQ(count, -1);
}

// Holds what rsmread_ hands out and releases it at the end of the scope, also when an ASSERT
// leaves the test early. The pointers start as null so that the destructor can run after a failed
// read.
struct Rsm {
  int F = 0, responses = 0, type = 0;
  char **factorNames = nullptr, **responseNames = nullptr, **unusedNames = nullptr,
       **unusedValues = nullptr;
  double ***blocks = nullptr;
  int Read(const std::string &path) {
    return rsmread_(path.c_str(), &F, &responses, &factorNames, &responseNames, &blocks,
                    &unusedNames, &unusedValues, &type);
  }
  ~Rsm() {
    // rsmfreelist_ is given the type and both counts to walk the blocks, so a test must not change
    // these fields between Read and the end of the scope.
    if (blocks) rsmfreelist_(&type, &F, &responses, blocks);
    FreeStringList(factorNames, F);
    FreeStringList(responseNames, responses);
    // rsmread_ gives no count for the unused inputs. Both lists end with a null pointer instead,
    // which stops the loop; the strings go first, then the array that held them.
    for (char **list : {unusedNames, unusedValues}) {
      for (int i = 0; list && list[i]; ++i) std::free(list[i]);
      std::free(list);
    }
  }
};

TEST_F(OtherReaders, ResponseSurfaceFile) {
  std::string text;
  {
    std::ifstream in(Fixture("surface.rsm"));
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The same file with CR LF line ends reads the same.
  std::string crlf;
  // Every line feed gets a carriage return in front, and the loop below then puts both files
  // through the same checks.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string &path : {Fixture("surface.rsm"), Write("crlf.rsm", crlf)}) {
    ClearOutput();
    Rsm r;
    ASSERT_EQ(r.Read(path), 1) << Err();
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.F, 2);
    EXPECT_EQ(r.responses, 2);
    EXPECT_STREQ(r.factorNames[1], "p2");
    EXPECT_STREQ(r.responseNames[0], "r1");
    EXPECT_STREQ(r.unusedNames[0], "t");
    EXPECT_STREQ(r.unusedValues[0], "300");
    EXPECT_EQ(r.unusedNames[1], nullptr);
    // Indexed by response, row and column, with row and column 0 for the constant. The matrix is
    // symmetric, so the 0.5 at (1, 2) counts twice and stands for a coefficient of 1 on the
    // product of the two factors.
    EXPECT_EQ(r.blocks[0][1][2], 0.5);
    EXPECT_EQ(r.blocks[0][2][2], 6);  // the last ";" may be left out
    EXPECT_EQ(r.blocks[1][0][1], 1);
    EXPECT_EQ(Out(), "\nData read from file '" + path + "' : 2 factor(s) and 2 response(s).\n");
  }
}

TEST_F(OtherReaders, ResponseSurfaceErrors) {
  const std::string head = "Type of RSM: First Order Response Surface\n1 factor(s):\n p\n";
  // An empty text selects the fixture file instead of a written one. responsesGiven is put into
  // the response count before the call, which reaches the reader's check for matrices that come
  // before the responses are defined.
  struct Case {
    std::string text, message;
    int responsesGiven;
  } cases[] = {
      {"", "\nResponses undefined or more matrices than responses.\n", 0},
      {head + "START\n1; 2;\n0; 0;\n1 response variable(s):\n r\n",
       "\nquadratic_mat_list not initalised.\n", 1},
      {head + "1 response variable(s):\n r\n2 response variable(s):\n",
       "Multi definition of Responses.", 0},
      {"1 factor(s):  \n", "\nread_error.\n", 0},
      {"2 factor(s):\n a\n", "\nError occured while reading factor names.\n", 0},
      {head + "1 response variable(s):\n r\nSTART\n1; x;\n0; 0;\n",
       "Bad number format for quadratic matrix.\n", 0},
      {head + "1 response variable(s):\n r\nSTART\n1; 2;\n",
       "\nAn error occurs while reading quadratic matrix in '", 0},
      {head + "2 response variable(s):\n a\n b\nSTART\n1; 2;\n0; 0;\n",
       "coefficient matrices for 2 responses", 0},
      {"1 factor(s):\n p\n1 response variable(s):\n r\nSTART\n1; 2;\n0; 0;\n",
       "is not defined before its first matrix", 0},
  };
  int k = 0;
  for (const Case &c : cases) {
    ClearOutput();
    const std::string path = c.text.empty() ? Fixture("surface_bad.rsm")
                                            : Write("e" + std::to_string(k++) + ".rsm", c.text);
    Rsm r;
    r.responses = c.responsesGiven;
    if (c.text.empty()) r.responses = 0;
    EXPECT_EQ(r.Read(path), 0) << c.text;
    // A refused file must leave no blocks behind; the null also keeps the destructor of Rsm from
    // calling rsmfreelist_.
    EXPECT_EQ(r.blocks, nullptr);
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.text << "\n--\n" << Err();
  }
}

TEST_F(OtherReaders, ResponseSurfaceOfOrderThree) {
  std::string text =
      "Type of RSM: order : 3\n2 factor(s):\n x1\n x2\n1 response variable(s):\n y\nSTART\n";
  // Two factors up to order three have 1 + 2 + 3 + 4 = 10 monomials, one coefficient on each line.
  // The block therefore has ten rows of one column, and row m holds the value m.
  for (int m = 0; m < 10; ++m) text += std::to_string(m) + "\n";
  Rsm r;
  ASSERT_EQ(r.Read(Write("o3.rsm", text)), 1);
  EXPECT_EQ(r.type, 3);
  EXPECT_EQ(r.blocks[0][9][0], 9);
}

// The header gives n, m and l. The matrices follow as A (n * n), B (n * m), C (l * n) and D (l *
// m), then the n states; here that is 4, 2, 2, 1 and 2 numbers.
TEST_F(OtherReaders, LinearModel) {
  int n, m, l;
  double *A, *B, *C, *D, *states;
  ASSERT_EQ(tvkreadjac_(Fixture("model.jac").c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(Take(A, 4), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(Take(B, 2), (std::vector<double>{5, 6}));
  EXPECT_EQ(Take(C, 2), (std::vector<double>{7, 8}));
  EXPECT_EQ(Take(D, 1), (std::vector<double>{9}));
  EXPECT_EQ(Take(states, 2), (std::vector<double>{0.1, 0.2}));

  EXPECT_EQ(tvkreadjac_(Fixture("model_dae.jac").c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 0);
  EXPECT_NE(Err().find("seems to come from a DAE system. This is not authorized.\n"),
            std::string::npos);
  EXPECT_EQ(A, nullptr);

  // The third header number is l, so this file declares no outputs. It is refused with a return
  // value of 0, whereas a truncated matrix further down ends the run.
  const std::string noOut = Write("z.jac", "2 1 0 0.0\n1 2 3 4 5 6\n");
  EXPECT_EQ(tvkreadjac_(noOut.c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 0);
  EXPECT_NE(Err().find("contains some negative or nul dimensions. This is not authorized.\n"),
            std::string::npos);

  // n state lines and an empty line keep the states; one line more drops them.
  const std::string base = "1 1 1 0.0\n2\n3\n4\n5\n";
  ASSERT_EQ(
      tvkreadjac_(Write("s1.jac", base + "7\n\n").c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 1);
  EXPECT_EQ(Take(states, 1), (std::vector<double>{7}));
  // These four matrices are not passed to Take, so they are released before the next call
  // overwrites the pointers.
  for (double *p : {A, B, C, D}) std::free(p);
  ASSERT_EQ(
      tvkreadjac_(Write("s2.jac", base + "7\n8\n").c_str(), &n, &m, &l, &A, &B, &C, &D, &states),
      1);
  EXPECT_EQ(states, nullptr);
  for (double *p : {A, B, C, D}) std::free(p);
  ASSERT_EQ(tvkreadjac_(Write("s3.jac", base).c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 1);
  EXPECT_EQ(states, nullptr);
  for (double *p : {A, B, C, D}) std::free(p);

  // A matrix that cannot be read whole ends the run through DisplayMessage.
  EXPECT_THROW(tvkreadjac_(Write("short.jac", "2 1 1 0.0\n1 2 3\n").c_str(), &n, &m, &l, &A, &B, &C,
                           &D, &states),
               tvk::FatalExit);
  // The file holds three of the four numbers that a 2 x 2 matrix A needs, and the message names
  // the matrix that was cut short.
  EXPECT_NE(Err().find("Unable to read A matrix."), std::string::npos);
}

TEST_F(OtherReaders, StateSpace) {
  int n, m, l;
  double *A, *B, *C, *D, *states;
  ASSERT_EQ(tvkreadssp_(Fixture("model.ssp").c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(m, 2);  // assigned by the words, not by the position
  EXPECT_EQ(l, 1);
  // The last of the nine numbers of A. The fixture counts upwards, so the first value of each
  // following matrix shows that the one before it took exactly its share.
  EXPECT_EQ(Take(A, 9)[8], 9);
  EXPECT_EQ(Take(B, 6), (std::vector<double>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(Take(C, 3), (std::vector<double>{16, 17, 18}));
  EXPECT_EQ(Take(D, 2), (std::vector<double>{19, 20}));
  EXPECT_EQ(Take(states, 3), (std::vector<double>{0.5, 0.25, 0.125}));

  // Without the word "number" the lines are taken by position: n, m, l.
  std::string text = "STATSP\n3\n1\n2\n";
  // The sizes n = 3, m = 1, l = 2 need 9 numbers for A, 3 for B, 6 for C and 2 for D, which uses
  // up the file.
  for (int i = 0; i < 9 + 3 + 6 + 2; ++i) text += std::to_string(i) + "\n";
  ASSERT_EQ(tvkreadssp_(Write("pos.ssp", text).c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(states, nullptr);  // the file ends before the states
  for (double *p : {A, B, C, D}) std::free(p);

  EXPECT_EQ(tvkreadssp_(Fixture("model_tf.ssp").c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 0);
  EXPECT_NE(Err().find("contains a transfer function. State space model required.\n"),
            std::string::npos);
  EXPECT_EQ(tvkreadssp_(Write("nul.ssp", "STATSP\n0\n1\n1\n").c_str(), &n, &m, &l, &A, &B, &C, &D,
                        &states),
            0);
  EXPECT_NE(Err().find("contains some nul dimensions. This is not authorized.\n"),
            std::string::npos);
  // One state, input and output need four numbers, and only two follow. Unlike tvkreadjac_, this
  // reader reports the cut file by returning 0, with A set to null.
  EXPECT_EQ(tvkreadssp_(Write("cut.ssp", "STATSP\n1\n1\n1\n1\n2\n").c_str(), &n, &m, &l, &A, &B, &C,
                        &D, &states),
            0);
  EXPECT_EQ(A, nullptr);
}

// The function returns 0 on success and -1 on failure. The size counts the terminating zero, so 10
// leaves room for nine characters and the rest of the line is dropped.
TEST_F(OtherReaders, SingleLine) {
  char buf[64];
  int size = 10;
  ASSERT_EQ(tpf_readsingleline(Write("long.txt", "abcdefghijklmnop\nx\n").c_str(), buf, &size), 0);
  EXPECT_STREQ(buf, "abcdefghi");
  size = 64;
  ASSERT_EQ(tpf_readsingleline(Write("crlf.txt", "first line\r\nsecond\r\n").c_str(), buf, &size),
            0);
  // The line end is part of the result, with CR LF reduced to a single line feed.
  EXPECT_STREQ(buf, "first line\n");
  // An empty file opens but has no line to give, so it fails with "Unable to read"; a missing one
  // fails with "Unable to open".
  EXPECT_EQ(tpf_readsingleline(Write("empty.txt", "").c_str(), buf, &size), -1);
  EXPECT_NE(Err().find("\nUnable to read '" + Path("empty.txt") + "'.\n"), std::string::npos);
  EXPECT_EQ(tpf_readsingleline(Path("none.txt").c_str(), buf, &size), -1);
  EXPECT_NE(Err().find("\nUnable to open '" + Path("none.txt") + "'.\n"), std::string::npos);
}

}  // namespace
}  // namespace tables_test
