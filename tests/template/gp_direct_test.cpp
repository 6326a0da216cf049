// Direct changes of the global-parameter store: set or add by name, growth
// in steps of 10, overwrite of all numeric values, clearing and the master
// declaration.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/gp_direct.h"

namespace {

// Checks the global-parameter store through its free functions and then reads the record behind
// them. Each fixture test gets a new system, made current in SetUp because the functions under
// test take no system argument and find the store through the current one. Store() reads that same
// record directly, so a test can compare a return code with what was really stored. Kernel text is
// silenced from before the system is created until after it is deleted. The last test does without
// the fixture and runs with no current system.
class GlobalParamStore : public ::testing::Test {
 protected:
  void SetUp() override {
    tvkInstallFprintf(Silent);
    system_ = InitGlobalSystem(1, 1, 1, 0);
    SetGlobalSystem(system_);
  }
  void TearDown() override {
    // The order matters: ClearGPs finds its store through the current system, so it has to run
    // while system_ is still current and alive. The current pointer is reset after the deletion so
    // that it does not dangle into the next test.
    ClearGPs();
    TvkCallAtEnd(0);
    TvkSignalModelUnload();
    DeleteGlobalSystem(system_);
    SetGlobalSystem(nullptr);
    tvkInstallFprintf(vfprintf);
  }
  // Has the signature of vfprintf, so either can be installed; 0 reports that no characters were
  // written.
  static int Silent(FILE *, const char *, va_list) { return 0; }
  TVKGlobalParams &Store() { return *system_->globalParams; }
  GlobalSystem *system_ = nullptr;
};

TEST_F(GlobalParamStore, RealAndIntegerValuesShareOneListAndAreFoundByExactName) {
  EXPECT_EQ(ChangeOrAddRealGlobalParamValue("mass", 2.5, 0), 0) << "absent and adding not allowed";
  EXPECT_EQ(Store().numNumeric, 0);

  EXPECT_EQ(ChangeOrAddRealGlobalParamValue("mass", 2.5, 1), 1);
  // The integer goes into the same array of doubles as "mass", at index 1, and reads back as 7.0.
  EXPECT_EQ(ChangeOrAddIntGlobalParamValue("coils", 7, 1), 1);
  ASSERT_EQ(Store().numNumeric, 2);
  EXPECT_STREQ(Store().numericNames[1], "coils");
  EXPECT_EQ(Store().numericValues[1], 7.0);

  // Existing names are changed in place, whatever add says; the comparison
  // is case-sensitive, so "Mass" is a new parameter.
  EXPECT_EQ(ChangeOrAddRealGlobalParamValue("mass", 3.0, 0), 1);
  EXPECT_EQ(Store().numericValues[0], 3.0);
  EXPECT_EQ(ChangeOrAddIntGlobalParamValue("mass", 4, 0), 1);
  EXPECT_EQ(Store().numericValues[0], 4.0);
  EXPECT_EQ(ChangeOrAddRealGlobalParamValue("Mass", 1.0, 0), 0);
  EXPECT_EQ(Store().numNumeric, 2);
  // Text parameters live in their own list.
  EXPECT_EQ(ChangeOrAddTextGlobalParamValue("mass", "heavy", 0), 0);
}

TEST_F(GlobalParamStore, ListsGrowInStepsOfTenAndKeepDefinitionOrder) {
  for (int i = 0; i < 11; ++i) {
    const std::string name = "p" + std::to_string(i);
    ASSERT_EQ(ChangeOrAddRealGlobalParamValue(name.c_str(), i * 0.5, 1), 1);
    // The tenth addition (i = 9) still fits a capacity of 10; the eleventh (i = 10) takes it to
    // 20.
    EXPECT_EQ(Store().numericCapacity, i < 10 ? 10 : 20) << "after " << i + 1 << " additions";
  }
  // The name strings of the first loop are gone by now, so this also shows that the store copies
  // names and carries them over when it grows.
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(Store().numericNames[i], "p" + std::to_string(i));
    EXPECT_EQ(Store().numericValues[i], i * 0.5);
  }
  for (int i = 0; i < 11; ++i) {
    const std::string name = "t" + std::to_string(i);
    ASSERT_EQ(ChangeOrAddTextGlobalParamValue(name.c_str(), name.c_str(), 1), 1);
  }
  EXPECT_EQ(Store().textCapacity, 20);
  EXPECT_STREQ(Store().textValues[10], "t10");
}

TEST_F(GlobalParamStore, TextValuesAreCopiedAndReplaced) {
  char value[] = "first";
  ASSERT_EQ(ChangeOrAddTextGlobalParamValue("fluid", value, 1), 1);
  value[0] = 'X';  // the store keeps its own copy
  EXPECT_STREQ(Store().textValues[0], "first");
  ASSERT_EQ(ChangeOrAddTextGlobalParamValue("fluid", "second", 0), 1);
  EXPECT_STREQ(Store().textValues[0], "second");
  EXPECT_EQ(Store().numText, 1);
}

TEST_F(GlobalParamStore, AllNumericValuesAreOverwrittenOnlyWithTheMatchingCount) {
  ChangeOrAddRealGlobalParamValue("a", 1.0, 1);
  ChangeOrAddRealGlobalParamValue("b", 2.0, 1);
  const double three[] = {7.0, 8.0, 9.0};
  // Two values are stored, so a count of 3 is refused, as is a null array with the right count;
  // neither changes a value.
  EXPECT_EQ(SetValuesOfTokensInGlobalParameters(three, 3), 0);
  EXPECT_EQ(SetValuesOfTokensInGlobalParameters(nullptr, 2), 0);
  EXPECT_EQ(Store().numericValues[0], 1.0);
  EXPECT_EQ(Store().numericValues[1], 2.0);
  // A count of 0 succeeds even without an array and although two values are stored.
  EXPECT_EQ(SetValuesOfTokensInGlobalParameters(nullptr, 0), 1);
  // Only the first two elements are read: 7 and 8 replace 1 and 2, and the 9 is left out.
  EXPECT_EQ(SetValuesOfTokensInGlobalParameters(three, 2), 1);
  EXPECT_EQ(Store().numericValues[0], 7.0);
  EXPECT_EQ(Store().numericValues[1], 8.0);
}

TEST_F(GlobalParamStore, ClearingDropsParametersReadFlagAndMasterDeclaration) {
  ChangeOrAddRealGlobalParamValue("a", 1.0, 1);
  ChangeOrAddTextGlobalParamValue("s", "x", 1);
  // The call hands back the store itself, and the extension "2" is kept with a dot in front, as
  // ".2".
  EXPECT_EQ(DeclareMasterGPsToBeRead("/data/master", "2"), system_->globalParams);
  EXPECT_EQ(Store().masterFlag, 1);
  EXPECT_STREQ(Store().master_path, "/data/master");
  EXPECT_STREQ(Store().master_extension, ".2");
  SetGlobalParamReadFile(1);
  EXPECT_EQ(Store().readFlag, 1);

  ClearGPs();
  EXPECT_EQ(Store().numNumeric, 0);
  EXPECT_EQ(Store().numericCapacity, 0);
  EXPECT_EQ(Store().numText, 0);
  EXPECT_EQ(Store().textCapacity, 0);
  EXPECT_EQ(Store().readFlag, 0);
  EXPECT_EQ(Store().masterFlag, 0);
  EXPECT_EQ(Store().master_path, nullptr);
  EXPECT_EQ(Store().master_extension, nullptr);
  // The store is usable again after clearing.
  EXPECT_EQ(ChangeOrAddRealGlobalParamValue("a", 5.0, 1), 1);
  // Capacity restarts from 0, so one addition gives 10 again.
  EXPECT_EQ(Store().numericCapacity, 10);
}

TEST_F(GlobalParamStore, MasterDeclarationWithoutExtensionKeepsNoExtension) {
  DeclareMasterGPsToBeRead("master", "");
  // An empty extension is stored as null, not as a lone dot.
  EXPECT_EQ(Store().master_extension, nullptr);
  DeclareMasterGPsToBeRead("master", nullptr);
  EXPECT_EQ(Store().master_extension, nullptr);
  EXPECT_EQ(Store().masterFlag, 1);
}

TEST(GlobalParamStoreWithoutSystem, ChangesFailWithoutACurrentSystem) {
  SetGlobalSystem(nullptr);
  // Adding is allowed here, so the 0 comes from the absent system and not from an unknown name.
  EXPECT_EQ(ChangeOrAddRealGlobalParamValue("a", 1.0, 1), 0);
  EXPECT_EQ(ChangeOrAddTextGlobalParamValue("a", "b", 1), 0);
  EXPECT_EQ(SetValuesOfTokensInGlobalParameters(nullptr, 1), 0);
  ClearGPs();  // nothing to clear, nothing happens
}

}  // namespace
