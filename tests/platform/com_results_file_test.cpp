// The results-file reader on files laid out byte by byte in the tests.
#include "platform/ettelby/com_results_file.h"

#include "tests/common/named_pipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds a file from int32 and double pieces in order.
class Bytes {
 public:
  Bytes &i(std::int32_t v) { return put(&v, 4); }
  Bytes &d(double v) { return put(&v, 8); }
  Bytes &ds(std::initializer_list<double> vs) {
    for (double v : vs) d(v);
    return *this;
  }
  std::string path() const {
    static int serial = 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string name =
        (dir / ("ettelby_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++)))
            .string();
    std::ofstream(name, std::ios::binary)
        .write(data_.data(), static_cast<std::streamsize>(data_.size()));
    return name;
  }

 private:
  Bytes &put(const void *p, std::size_t n) {
    data_.append(static_cast<const char *>(p), n);
    return *this;
  }
  std::string data_;
};

struct Final {
  std::vector<double> values;
  bool ok = false;
};

Final finalValues(COMResultsFile &file, bool savedOnly) {
  double *values = nullptr;
  int count = 0;
  Final f;
  f.ok = file.getFinalValues(&values, &count, savedOnly);
  if (values) f.values.assign(values, values + count);
  std::free(values);
  return f;
}

}  // namespace

TEST(ResultsFileReader, AllVariablesSaved) {
  const std::string path = Bytes().i(3).i(2).ds({0.0, 1, 2}).ds({0.5, 3, 4}).ds({1.0, 5, 6}).path();
  COMResultsFile file(path);
  ASSERT_TRUE(file.open()) << file.errorText();
  EXPECT_EQ(file.recordCount(), 3);
  EXPECT_EQ(file.recordLength(), 3);
  double start = -1, end = -1;
  ASSERT_TRUE(file.getStartAndEndTime(start, end));
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(end, 1.0);
  EXPECT_EQ(finalValues(file, false).values, (std::vector<double>{1.0, 5, 6}));
  EXPECT_EQ(finalValues(file, true).values, (std::vector<double>{1.0, 5, 6}));
  std::remove(path.c_str());
}

// Flags 1, 0, 1 for three variables: header (N, -2, 0, 2), records of three
// doubles, then the full record of four doubles at 16 + 24 N.
TEST(ResultsFileReader, SavedSubsetWithTheFullRecordAfterTheCountedOnes) {
  const std::string path = Bytes()
                               .i(2)
                               .i(-2)
                               .i(0)
                               .i(2)
                               .ds({0.0, 1, 3})
                               .ds({0.1, 4, 6})
                               .ds({0.1, 4, 5, 6})
                               .ds({9, 9, 9, 9})
                               .path();
  COMResultsFile file(path);
  ASSERT_TRUE(file.open()) << file.errorText();
  EXPECT_EQ(file.savedIndexes(), (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(file.headerSize(), 16);
  EXPECT_EQ(finalValues(file, true).values, (std::vector<double>{0.1, 4, 6}));
  // Stale doubles after the full record (a rewritten, shorter file): the
  // expected variable count decides how much is read.
  file.setExpectedVariableCount(3);
  EXPECT_EQ(finalValues(file, false).values, (std::vector<double>{0.1, 4, 5, 6}));
  file.setExpectedVariableCount(5);
  EXPECT_EQ(finalValues(file, false).values.size(), 6u);
  // More than the file holds: what there is, so that the caller sees the
  // count differ.
  file.setExpectedVariableCount(9);
  EXPECT_EQ(finalValues(file, false).values.size(), 8u);
  std::remove(path.c_str());
}

TEST(ResultsFileReader, FilesThatCannotServe) {
  struct Case {
    const char *label;
    std::string path;
    bool opens;
    const char *why;
  };
  const Case cases[] = {
      {"short header", Bytes().i(1).path(), false, "header is incomplete"},
      {"negative count", Bytes().i(-1).i(2).path(), false, "negative record count"},
      {"count beyond the end", Bytes().i(3).i(2).ds({0, 1, 2}).path(), false,
       "shorter than its 3 records"},
      {"index list cut short", Bytes().i(0).i(-3).i(0).path(), false,
       "list of saved variables is incomplete"},
      {"missing file", "/nonexistent/results", false, "cannot open"},
      {"no records", Bytes().i(0).i(2).path(), true, ""},
      // Headers whose record count times record length leaves 64 bits:
      // refused by the size of the file, never wrapped into it.
      {"8 bytes 08 39 23 79 af 9b 9a 50", Bytes().i(0x79233908).i(0x509a9baf).path(), false,
       "shorter than its 2032351496 records"},
      {"8 bytes 00 00 00 64 14 19 ff 6b", Bytes().i(0x64000000).i(0x6bff1914).path(), false,
       "shorter than its 1677721600 records"},
      {"largest count over a record", Bytes().i(INT32_MAX).i(1).ds({0, 1}).path(), false,
       "shorter than its 2147483647 records"},
      {"variable field INT32_MAX", Bytes().i(0).i(INT32_MAX).path(), false,
       "variable field 2147483647 is out"},
      {"variable field INT32_MIN", Bytes().i(0).i(INT32_MIN).path(), false,
       "variable field -2147483648 is out"},
  };
  for (const Case &c : cases) {
    COMResultsFile file(c.path);
    EXPECT_EQ(file.open(), c.opens) << c.label;
    if (!c.opens) {
      EXPECT_NE(file.errorText().find(c.why), std::string::npos)
          << c.label << ": " << file.errorText();
    }
    double start, end;
    EXPECT_FALSE(file.getStartAndEndTime(start, end)) << c.label;
    const Final f = finalValues(file, false);
    EXPECT_FALSE(f.ok) << c.label;
    EXPECT_TRUE(f.values.empty()) << c.label;
    std::remove(c.path.c_str());
  }
}

// A named pipe in place of the results file is refused at once: an open for
// reading would wait for a writer.
TEST(ResultsFileReader, NamedPipeIsNoResultsFile) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ettelby_pipe_" + std::to_string(::getpid())))
          .string();
  tvktest::NamedPipe pipe(path);
  ASSERT_TRUE(pipe.made());
  COMResultsFile file(path);
  bool opened = true;
  EXPECT_TRUE(pipe.ReturnsWithoutWriter([&] { opened = file.open(); }));
  EXPECT_FALSE(opened);
  EXPECT_NE(file.errorText().find("not a regular file"), std::string::npos) << file.errorText();
}
