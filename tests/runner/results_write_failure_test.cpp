// The runner's results file writer when a write fails part of the way (here
// at a file-size limit, as on a full disk): the file keeps exactly the
// records its header counts, nothing after them but, with a saved subset,
// the full record of the last counted row.
#include "runner/model_tables.h"
#include "runner/results_file_writer.h"
#include "tests/runner/support/runner_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace runnertest;

namespace {

constexpr int kVariables = 3;

// Row i: time i / 10, values 100 i + j.
void addRow(ResultsFileWriter &writer, int i) {
  double values[kVariables];
  for (int j = 0; j < kVariables; ++j) values[j] = 100.0 * i + j;
  bool limit = false, written = false;
  writer.addRecord(i / 10.0, values, kVariables, limit, written);
}

}  // namespace

TEST(ResultsWriteFailure, AFailedWriteCutsTheFileBackToItsCountedRecords) {
  struct Case {
    const char *label;
    std::vector<int> saved;
    bool continuation;  // appends to a stored file of 40 records
  } cases[] = {
      {"every variable saved", {0, 1, 2}, false},
      {"a saved subset", {0, 2}, false},
      {"a continuation of a saved subset", {0, 2}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDirectory dir;
    const VariableTable table = variableTable(kVariables, c.saved);
    const bool subset = c.saved.size() < kVariables;
    const std::int64_t header = subset ? 8 + 4 * static_cast<std::int64_t>(c.saved.size()) : 8;
    const std::int64_t record = 8 * (static_cast<std::int64_t>(c.saved.size()) + 1);
    const std::int64_t full = subset ? 8 * (kVariables + 1) : 0;
    int stored = 0;
    if (c.continuation) {
      ResultsFileWriter first;
      first.setVariableTable(&table);
      first.setEnabled(true);
      first.setFileName("r.results");
      ASSERT_TRUE(first.start());
      first.commit();
      for (int i = 0; i < 40; ++i) addRow(first, i);
      bool limit = false;
      first.finish(limit);
      ASSERT_FALSE(first.failed());
      stored = 40;
    }
    const QByteArray before = dir.read("r.results");

    ResultsFileWriter writer;
    writer.setVariableTable(&table);
    writer.setEnabled(true);
    writer.setFileName("r.results");
    writer.setContinuation(c.continuation);
    ASSERT_TRUE(writer.start());
    writer.commit();
    writer.endInitPhase();
    // A new file: the first flush (100 records) fits, the last (50 more)
    // only in part. A continuation: its first flush fits only in part.
    const std::int64_t fits =
        c.continuation ? header + stored * record + full : header + 100 * record + full;
    {
      FileSizeLimit limit(fits + record + 3);
      ASSERT_TRUE(limit.ok());
      for (int i = stored; i < stored + 150; ++i) addRow(writer, i);
      bool reached = false;
      writer.finish(reached);
    }
    ASSERT_TRUE(writer.failed());
    EXPECT_TRUE(writer.failure().startsWith("Cannot write to results file 'r.results': "))
        << writer.failure().toStdString();
    const QByteArray after = dir.read("r.results");
    const int counted = c.continuation ? stored : 100;
    ASSERT_EQ(after.size(), header + counted * record + full);
    std::int32_t count = 0;
    std::memcpy(&count, after.constData(), 4);
    EXPECT_EQ(count, counted);
    if (c.continuation) {
      EXPECT_EQ(after, before) << "the stored file is as it was";
    }
    for (int i = 0; i < counted; ++i) {
      double time = 0.0;
      std::memcpy(&time, after.constData() + header + i * record, 8);
      EXPECT_EQ(time, i / 10.0) << "record " << i;
    }
    if (subset) {
      // The full record of the last counted row.
      double last[kVariables + 1];
      std::memcpy(last, after.constData() + header + counted * record, sizeof last);
      EXPECT_EQ(last[0], (counted - 1) / 10.0);
      for (int j = 0; j < kVariables; ++j) EXPECT_EQ(last[j + 1], 100.0 * (counted - 1) + j);
    }
  }
}
