// Readers of the parameter file (with the data file), the variable list and
// the save-flag file.
#include "runner/daemon_tavrik_open.h"
#include "runner/model_tables.h"
#include "tests/runner/support/runner_test_support.h"

#include <gtest/gtest.h>

using namespace runnertest;

namespace {

// Copies the names in table order, so one comparison with a literal list checks order, count and
// text together.
std::vector<QString> names(const ParameterTable &table) {
  std::vector<QString> out;
  for (const ParameterRecord &p : table.parameters()) out.push_back(p.name);
  return out;
}

}  // namespace

// Parameter lines and data lines are paired by position, so line i of each file must end up in
// record i even when it yields no name or no value.
TEST(ParameterTable, NamesValuesAndReadOnlyMarks) {
  ScratchDirectory dir;
  TestLog log;
  OXTALDaemonTavrikOpen owner(&log.log());
  owner.setModelName("m");
  dir.write("m_.param",
            "Data_Path=opens.the.line\r\n"
            "1 Data_Path=after.one.character\r\n"
            "2 x Recompile_Flag=1 Data_Path=read.only\n"
            "Recompile_Flag=1 only opens the line, Data_Path=not.read.only\n"
            "4 no key at all\n"
            "5 Data_Path=a b c\n");
  dir.write("m_.data", "1.5\n2 second field\n 7\n3\r\n\nlast\n");
  ParameterTable table(&owner);
  ASSERT_TRUE(table.read("m", ""));
  ASSERT_EQ(table.count(), 6);
  EXPECT_EQ(names(table), (std::vector<QString>{"", "after.one.character", "read.only",
                                                "not.read.only", "", "a b c"}));
  const QList<ParameterRecord> &p = table.parameters();
  // A value is the text before the first blank: "2 second field" gives "2", while " 7" starts with
  // a blank and gives an empty value. The empty data line still counts, which keeps "last" at
  // index 5.
  EXPECT_EQ(p[0].value, "1.5");
  EXPECT_EQ(p[1].value, "2");
  EXPECT_EQ(p[2].value, "");
  EXPECT_EQ(p[3].value, "3");
  EXPECT_EQ(p[4].value, "");
  EXPECT_EQ(p[5].value, "last");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p[i].index, i);
    EXPECT_EQ(p[i].readOnly, i == 2) << i;
  }
  bool readOnly = false;
  EXPECT_EQ(table.indexOf("read.only", &readOnly), 2);
  EXPECT_TRUE(readOnly);
  // Names are compared with case, and a failed lookup returns -1 and leaves a line in the log.
  EXPECT_EQ(table.indexOf("Read.Only"), -1);
  const QByteArray text = log.text();
  EXPECT_TRUE(text.contains("): Reading model parameters (_.param, _.data)\n"));
  EXPECT_EQ(text.count("Read only parameter: "), 1);
  EXPECT_TRUE(text.contains("m (")) << text.constData();
  EXPECT_TRUE(text.contains("): Read only parameter: read.only\n"));
  EXPECT_TRUE(text.contains("): Failed to find parameter index of: Read.Only\n"));
}

TEST(ParameterTable, FileChoiceAndFailures) {
  ScratchDirectory dir;
  TestLog log;
  OXTALDaemonTavrikOpen owner(&log.log());
  ParameterTable table(&owner);
  // Batched parameter file, plain data file.
  dir.write("m_.param", "0 Data_Path=plain\n");
  dir.write("m_.param.4", "0 Data_Path=batched\n");
  dir.write("m_.data", "1\n");
  // No m_.data.4 exists here, so the batch number selects m_.param.4 while the values come from
  // the plain m_.data.
  ASSERT_TRUE(table.read("m", "4"));
  EXPECT_EQ(names(table), (std::vector<QString>{"batched"}));
  EXPECT_EQ(table.parameters()[0].value, "1");

  // Files of different lengths: the table is emptied.
  dir.write("m_.data", "1\n2\n");
  // One parameter line stands against two data lines. The record left by the read before must go
  // too, so a failed read leaves no stale entries.
  EXPECT_FALSE(table.read("m", ""));
  EXPECT_EQ(table.count(), 0);
  EXPECT_TRUE(log.text().contains("Failed to read parameter data files (.param & .data)\n"));
  EXPECT_TRUE(log.text().contains("Data and param file possibly do not match\n"));

  // A parameter file without lines is no error, whatever the data file.
  dir.write("m_.param", "");
  // m_.data still holds two lines here, so the length check does not apply to an empty parameter
  // file.
  EXPECT_TRUE(table.read("m", ""));
  EXPECT_EQ(table.count(), 0);

  EXPECT_FALSE(table.read("absent", ""));
  EXPECT_TRUE(log.text().contains("Failed to open parameter file (.param)\n"));
  dir.write("nodata_.param", "0 Data_Path=x\n");
  EXPECT_FALSE(table.read("nodata", ""));
  EXPECT_TRUE(log.text().contains("Failed to open parameter data file (.data)\n"));

  // A last line without a line end is a line.
  dir.write("m_.param", "0 Data_Path=a\n1 Data_Path=b\r");
  dir.write("m_.data", "1\n2");
  ASSERT_TRUE(table.read("m", ""));
  // The lone carriage return that ends the parameter file is stripped as well, giving "b".
  EXPECT_EQ(names(table), (std::vector<QString>{"a", "b"}));
  EXPECT_EQ(table.parameters()[1].value, "2");
}

TEST(VariableTable, VariablesHiddenSavedAndTied) {
  ScratchDirectory dir;
  dir.write("m_.vl", R"(<?xml version="1.0"?>
<ROOT>
  <VAR Data_Path="before.the.list" HIDDEN="0" SAVE_VALUE="1"/>
  <VL checksum="42">
    <VAR Data_Path="first" HIDDEN="0" SAVE_VALUE="1"/>
    <VAR Data_Path="hidden.name.is.not.read" HIDDEN="1" SAVE_VALUE="0"/>
    <GROUP><VAR Data_Path="third" SAVE_VALUE="0"/></GROUP>
    <VAR HIDDEN="1" SAVE_VALUE="0">
      <TIE_VAR HIDDEN="1" SAVE_VALUE="1"/>
      <TIE_VAR HIDDEN="0" SAVE_VALUE="1"/>
    </VAR>
    <VAR HIDDEN="1">
      <TIE_VAR HIDDEN="1" SAVE_VALUE="1"/>
      <TIE_VAR HIDDEN="0" SAVE_VALUE="yes"/>
    </VAR>
    <VAR Data_Path="sixth" HIDDEN="true" SAVE_VALUE="1"><TIE_VAR HIDDEN="0" SAVE_VALUE="1"/></VAR>
  </VL>
</ROOT>
)");
  VariableTable table;
  ASSERT_TRUE(table.read("m", "")) << table.errorText().toStdString();
  EXPECT_EQ(table.checksum(), 42);
  // Only VAR elements inside VL count, at whatever depth: the one before the list is left out, the
  // one in GROUP is in, and a TIE_VAR gets no index of its own.
  ASSERT_EQ(table.count(), 6);
  // Rows 3 and 4 differ in their visible tie. A hidden variable is saved through a TIE_VAR with
  // HIDDEN 0 and SAVE_VALUE 1; a hidden tie does not count, nor does "yes". In row 5,
  // HIDDEN="true" does not hide the variable.
  struct Expected {
    const char *name;
    bool hidden;
    bool saved;
  } expected[] = {{"first", false, true}, {"", true, false}, {"third", false, false},
                  {"", true, true},       {"", true, false}, {"sixth", false, true}};
  for (int i = 0; i < 6; ++i) {
    const VariableRecord &v = table.variables()[i];
    EXPECT_EQ(v.index, i);
    EXPECT_EQ(v.name, expected[i].name) << i;
    EXPECT_EQ(v.hidden, expected[i].hidden) << i;
    EXPECT_EQ(v.saved, expected[i].saved) << i;
  }
  std::vector<std::int32_t> saved;
  table.savedVariableIndexes(saved);
  EXPECT_EQ(saved, (std::vector<std::int32_t>{0, 3, 5}));
  std::vector<std::int32_t> found;
  table.indexesOf({"third", "nothing", "first"}, found);
  // The result follows the order of the names asked for, not the table's, and an unknown name adds
  // no entry, so positions need not match the request.
  EXPECT_EQ(found, (std::vector<std::int32_t>{2, 0}));
}

TEST(VariableTable, ListsWithoutAListElementOrMalformed) {
  ScratchDirectory dir;
  VariableTable table;
  dir.write("none_.vl", "<OTHER><VAR Data_Path=\"a\"/></OTHER>");
  EXPECT_TRUE(table.read("none", ""));
  EXPECT_EQ(table.count(), 0);
  dir.write("cs_.vl", "<VL checksum=\"x1\"><VAR Data_Path=\"a\"/></VL>");
  // A checksum that is not a number becomes 0 and does not fail the read.
  EXPECT_TRUE(table.read("cs", ""));
  EXPECT_EQ(table.checksum(), 0);
  // A malformed list is refused; what was read before the error stays.
  dir.write("bad_.vl",
            "<VL><VAR Data_Path=\"a\"/><VAR Data_Path=\"b\"/>\n<VAR Data_Path=\"c\">\n</VL>");
  EXPECT_FALSE(table.read("bad", ""));
  EXPECT_EQ(table.count(), 3);
  EXPECT_TRUE(table.errorText().startsWith("The variable list bad_.vl is not well-formed (line 3"))
      << table.errorText().toStdString();
  dir.write("cut_.vl", "<VL><VAR Data_Path=\"a\"/>");
  EXPECT_FALSE(table.read("cut", ""));
  EXPECT_FALSE(table.read("absent", ""));
  EXPECT_TRUE(table.errorText().contains("Cannot open the variable list absent_.vl"));
}

TEST(SaveFlags, ReadAsTheModelReadsThem) {
  ScratchDirectory dir;
  dir.write(
      "m_.ssf",
      "1 A instance 1 x\n0 A instance 1 y\n  7 A instance 1 z\nyes A instance 1 w\n-1 v\n\n  \n");
  SaveFlags flags;
  ASSERT_TRUE(readSaveFlags("m_.ssf", flags));
  // Blank lines, with or without spaces, are not counted and take no index.
  EXPECT_EQ(flags.lineCount, 5);
  // The leading number decides, and anything but zero saves: 7 after spaces and -1 do, "yes" does
  // not.
  EXPECT_EQ(flags.saved, (std::vector<std::int32_t>{0, 2, 4}));
  // A line longer than the model's 2048-byte buffer counts as two.
  dir.write("long_.ssf", "1 " + QByteArray(3000, 'a') + "\n1 b\n");
  ASSERT_TRUE(readSaveFlags("long_.ssf", flags));
  EXPECT_EQ(flags.lineCount, 3);
  // The rest of the long line starts with a letter, so it is no flag but uses up index 1, which
  // moves "1 b" to index 2. The flags of the file read before are replaced, not added to.
  EXPECT_EQ(flags.saved, (std::vector<std::int32_t>{0, 2}));
  EXPECT_FALSE(readSaveFlags("absent_.ssf", flags));
}
