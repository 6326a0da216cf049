// The variable-list reader: variables with their tied variables, the saved
// flag through a visible tied variable, and datasets found by name.
#include "platform/muldrey/vl_utils.h"
#include "tests/platform/scratch_directory.h"

#include <gtest/gtest.h>

namespace {

// Each VAR sets up one rule: a.x holds a tie with an empty path between two named ones, h.y is
// hidden with a visible saved tie, and h.z has no tie that is both visible and saved.
const char kList[] = R"(<?xml version="1.0"?>
<VL checksum="7">
  <VAR Data_Path="a.x" HIDDEN="0" SAVE_VALUE="1">
    <TIE_VAR Data_Path="b.x" HIDDEN="0" SAVE_VALUE="1"/>
    <TIE_VAR Data_Path="" HIDDEN="0" SAVE_VALUE="1"/>
    <TIE_VAR Data_Path="c.x" HIDDEN="1" SAVE_VALUE="0"/>
  </VAR>
  <VAR Data_Path="h.y" HIDDEN="1" SAVE_VALUE="0">
    <TIE_VAR Data_Path="v.y" HIDDEN="0" SAVE_VALUE="1"/>
  </VAR>
  <VAR Data_Path="h.z" HIDDEN="1" SAVE_VALUE="0">
    <TIE_VAR Data_Path="v.z" HIDDEN="1" SAVE_VALUE="1"/>
    <GROUP><TIE_VAR Data_Path="not.a.tie" HIDDEN="0" SAVE_VALUE="1"/></GROUP>
  </VAR>
</VL>
)";

}  // namespace

TEST(VariableList, VariablesWithTheirTiedVariables) {
  ScratchDirectory dir;
  dir.write("m_.vl", kList);
  QList<VLVariable> list;
  int checksum = 0;
  QString error;
  ASSERT_TRUE(muldrey::readVariableList("m_.vl", list, &checksum, &error)) << error.toStdString();
  EXPECT_EQ(checksum, 7);
  // ASSERT rather than EXPECT, since indexing a shorter list below would run out of bounds.
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].getDataPath(), "a.x");
  ASSERT_EQ(list[0].getTieVariables().size(), 3);
  EXPECT_EQ(list[0].getTieVariables()[0].getDataPath(), "b.x");
  // A tie with an empty path keeps its place, so c.x stays at index 2.
  EXPECT_EQ(list[0].getTieVariables()[1].getDataPath(), "");
  EXPECT_TRUE(list[0].getTieVariables()[2].isHidden());
  EXPECT_FALSE(list[0].getTieVariables()[2].isSaved());
  // Hidden and not saved itself: saved through a visible saved tie only;
  // a TIE_VAR that is not a child of the VAR is no tie.
  EXPECT_TRUE(list[1].isHidden());
  EXPECT_TRUE(list[1].isSaved());
  EXPECT_TRUE(list[2].isHidden());
  // v.z is saved but hidden, so it does not count; not.a.tie is visible and saved, and would turn
  // this true if the reader took it from inside GROUP.
  EXPECT_FALSE(list[2].isSaved());
  EXPECT_EQ(list[2].getTieVariables().size(), 1);
}

TEST(VariableList, DatasetsByName) {
  ScratchDirectory dir;
  dir.write("m_.vl", kList);
  // One variable here against three in m_.vl, so the count shows which file was opened: "ref"
  // takes the name without a suffix, "3" adds ".3".
  dir.write("m_.vl.3", R"(<VL><VAR Data_Path="only" HIDDEN="0" SAVE_VALUE="1"/></VL>)");
  dir.write("bad_.vl", "<VL><VAR Data_Path=\"a\"/><VAR>\n</VL>");
  struct Case {
    const char *model;
    const char *dataSet;
    bool read;
    qsizetype count;
    const char *error;
  } cases[] = {
      {"m", "ref", true, 3, ""},
      {"m", "3", true, 1, ""},
      {"m", "4", false, 0, "Cannot open the variable list m_.vl.4"},  // no fallback to "ref" here
      {"absent", "ref", false, 0, "Cannot open the variable list absent_.vl"},
      {"bad", "ref", false, 2, "The variable list bad_.vl is not well-formed (line 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.dataSet);
    // The stale entry must be gone after success and failure alike; a reader that only appended
    // would give 4 instead of 3 for "ref".
    QList<VLVariable> list{VLVariable("stale", false, false)};
    QString error;
    EXPECT_EQ(VLUtils::GetVariablesFromVL(c.model, c.dataSet, list, &error), c.read);
    EXPECT_EQ(list.size(), c.count);
    // Only the start is compared, as the malformed-file message goes on after the line number; an
    // empty expectation demands that no error was set.
    EXPECT_TRUE(*c.error ? error.startsWith(c.error) : error.isEmpty()) << error.toStdString();
  }
}
