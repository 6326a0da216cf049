// The fluid record and its registry: creation, index checks, range checks,
// messages, accessors and the end of the run.
#include <cstring>
#include <string>

#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::ExitCodeOf;
using thtest::FluidTest;

// The count is the highest index reached, not the number of records created: index 3 then index 1
// leaves it at 3 with two records defined, and only the lowest index moves.
TEST_F(FluidTest, CreationGrowsToTheHighestIndexAndKeepsTheLowest) {
  thCreateFluidProp(3);
  th_fluid_props *props = get_thh_props();
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->count, 3);
  EXPECT_EQ(props->lowest_index, 3);
  // Creating index 3 also made slots 1 and 2. They can be fetched, but stay undefined and zeroed
  // instead of receiving the defaults checked below for record 3.
  for (int i : {1, 2}) {
    int index = i;
    th_fluid *f = tfgetfluid_(&index);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->defined, 0);
    EXPECT_EQ(f->psat, 0.0);
  }
  thCreateFluidProp(1);
  EXPECT_EQ(get_thh_props()->count, 3);
  EXPECT_EQ(get_thh_props()->lowest_index, 1);

  int three = 3;
  th_fluid *f = tfgetfluid_(&three);
  EXPECT_EQ(f->defined, 1);
  EXPECT_EQ(f->psat, 2.5e8);
  EXPECT_EQ(f->solubility_opt, 1);
  EXPECT_EQ(f->dyn_opt, 1);
  EXPECT_EQ(f->thh_mode, 1);
  EXPECT_EQ(f->aeropt, 1);
  EXPECT_EQ(f->bdftype, 0);
  // -1 means no table. The fields can't simply start at zero, because handles from 0 upwards count
  // as real ones.
  for (int32_t handle : {f->gamma_ind, f->visc_ind, f->lam_ind, f->isentropic_temp_ind,
                         f->dynaera_ind, f->dyndiss_ind, f->pvaph2T, f->pvapl2T})
    EXPECT_EQ(handle, -1);
}

TEST_F(FluidTest, ADuplicateIndexEndsTheRun) {
  thCreateFluidProp(2);
  // ExitCodeOf gives the status with which the callable ended the run, or -1 if it returned
  // normally.
  EXPECT_EQ(ExitCodeOf([] { thCreateFluidProp(2); }), 1);
  EXPECT_NE(Err().find("The same index of fluid (2) is defined in several TFFDx submodels"),
            std::string::npos);
}

TEST_F(FluidTest, IndexChecks) {
  // Without any record every check fails.
  for (int index : {-1, 0, 1, 5}) EXPECT_EQ(thcheckind_(&index), 0) << index;
  int any = 1;
  EXPECT_EQ(ExitCodeOf([&] { thcheckfluid_(&any); }), 1);
  EXPECT_NE(Err().find("ThermoFluid Data not set, TH FLUID submodel"), std::string::npos);

  // Creating 4 and then 2 leaves holes at 1 and 3, and puts 5 past the end.
  thCreateFluidProp(4);
  thCreateFluidProp(2);
  struct Case {
    // Once a record exists, zero and negative indices pass thcheckind_, while a hole or an index
    // beyond the count does not.
    int index;
    int usable;
  } cases[] = {{-1, 1}, {0, 1}, {-7, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}};
  for (const Case &c : cases) {
    int index = c.index;
    EXPECT_EQ(thcheckind_(&index), c.usable) << c.index;
  }
  // thcheckfluid_ replaces -1 in the caller's variable by the lowest defined index, here 2. It is
  // stricter than thcheckind_: 0 and -2 end the run below.
  int lowest = -1;
  thcheckfluid_(&lowest);
  EXPECT_EQ(lowest, 2);
  for (int bad : {0, -2, 3, 5}) {
    ClearCaptured();
    int index = bad;
    EXPECT_EQ(ExitCodeOf([&] { thcheckfluid_(&index); }), 1) << bad;
    EXPECT_NE(Err().find("ThermoFluid " + std::to_string(bad) + " not set. You should define"),
              std::string::npos);
  }
  // A record that creation skipped is not retrievable by the settings.
  int mode = 2, one = 1;
  // Slot 1 exists but is undefined, so the setting reports it and returns 2 without ending the
  // run.
  EXPECT_EQ(tfsetmode_(&one, &mode), 2);
  EXPECT_NE(Err().find("Impossible to retrieve thermal-hydraulic fluid # 1"), std::string::npos);
}

TEST_F(FluidTest, RangeWarningsAppearOncePerLimit) {
  thtest::RegisterSynthetic(1);
  thh_node node;
  // The synthetic fluid is valid for 1e5 to 3e7 Pa and 0 to 100 degC, so these values break the
  // upper pressure and the lower temperature limit in one check.
  double p = 5e7, T = -300.0;
  int fi = 1;
  // The node refers to p and T rather than copying them, so both must outlive it, and later
  // assignments reach it without another call.
  tfnodepti_(&node, &p, &T, &fi);
  ClearCaptured();
  EXPECT_EQ(thcheckptnode_(&node), 1);
  EXPECT_EQ(T, -273.15);  // raised in the node's variable
  const std::string err = Err();
  EXPECT_NE(err.find("Maximum pressure has been reached"), std::string::npos);
  EXPECT_NE(err.find("Minimum temperature has been reached"), std::string::npos);
  EXPECT_NE(err.find("Warning in Thermal Hydraulic fluid 1"), std::string::npos);
  EXPECT_NE(err.find("This warning will not be displayed again"), std::string::npos);
  ClearCaptured();
  // The values are still out of range, 5e7 Pa and -273.15 degC. The result is 0 because both
  // warnings are already spent.
  EXPECT_EQ(thcheckptnode_(&node), 0);
  EXPECT_EQ(Err(), "");
  // The other two limits are still armed.
  p = 1.0;
  T = 150.0;
  EXPECT_EQ(thcheckptnode_(&node), 1);
  EXPECT_NE(Err().find("Minimum pressure has been reached"), std::string::npos);
  EXPECT_NE(Err().find("Maximum temperature has been reached"), std::string::npos);
}

TEST_F(FluidTest, NoTestSilencesWarningsAndErrors) {
  thtest::RegisterSynthetic(1);
  thh_node node;
  double p = 5e7, T = 50.0;
  int fi = 1;
  tfnodepti_(&node, &p, &T, &fi);
  // This switch is global, not per node, so it has to be reset before the exit below can be
  // expected.
  set_no_test(1);
  ClearCaptured();
  EXPECT_EQ(thcheckptnode_(&node), 0);
  display_error_and_exit(&node, "an error\n");  // returns
  EXPECT_EQ(Err(), "");
  set_no_test(0);
  EXPECT_EQ(ExitCodeOf([&] { display_error_and_exit(&node, "an error\n"); }), 1);
  EXPECT_NE(Err().find("an error\n\nError in Thermal Hydraulic fluid 1"), std::string::npos);
}

TEST_F(FluidTest, MessagesNameTheSubmodelOrTheFluid) {
  thCreateFluidProp(203);
  // With no submodel name set, the message falls back on the fluid. Index 203 is printed as a
  // text, whereas index 1 appears as a number in the range test.
  thh_node node{};
  node.fi = 203;
  ClearCaptured();
  display_warning(&node, "w\n");
  EXPECT_EQ(Err(), "w\n\nWarning in liquid water of Environmental Moist Air\n");
  ClearCaptured();
  // A name takes precedence over the fluid, although fi is still 203, and the blank line before
  // the warning disappears.
  std::strcpy(node.name, "TFV01");
  node.instance = 4;
  display_warning(&node, "w\n");
  EXPECT_EQ(Err(), "w\nWarning in TFV01 instance 4\n");
}

TEST_F(FluidTest, NamesAndTexts) {
  th_fluid *f = thCreateFluidProp(1);
  const std::string longName(300, 'n');
  tf_set_name_(f, longName.c_str());
  EXPECT_EQ(std::string(tf_get_name_(f)), std::string(256, 'n'));

  // SetCStr allocates when the holder is null. The caller owns the buffer and frees it at the end.
  char *holder = nullptr;
  ASSERT_EQ(SetCStr(&holder, "a longer text"), 0);
  char *first = holder;
  ASSERT_EQ(SetCStr(&holder, "short"), 0);
  EXPECT_EQ(holder, first);  // overwritten in place
  EXPECT_STREQ(holder, "short");
  // Source and destination are the same buffer here, so the text must survive until it has been
  // copied.
  ASSERT_EQ(SetCStr(&holder, holder), 0);  // its own text
  EXPECT_STREQ(holder, "short");
  // These 29 characters do not fit the buffer made for 13, so the address may change and is not
  // compared.
  ASSERT_EQ(SetCStr(&holder, "a text longer than the buffer"), 0);
  EXPECT_STREQ(holder, "a text longer than the buffer");
  std::free(holder);

  // Text setters take ownership (released at the end of the run, ASan
  // checks it); a second text replaces and frees the first.
  tf_set_visc_str_(f, strdup("first"));
  tf_set_visc_str_(f, strdup("second"));
  EXPECT_STREQ(tf_get_visc_str_(f), "second");
  tf_set_pvaph2T_str_(f, strdup("0.02"));
  EXPECT_STREQ(tf_get_pvaph2T_str(f), "0.02");
}

TEST_F(FluidTest, AccessorsReachTheirFields) {
  th_fluid *f = thCreateFluidProp(1);
  // The counter runs through both macros, giving each field its own value (1001 for the first
  // double), so a leftover from another field cannot satisfy a check.
  int k = 0;
#define CHECK_DOUBLE(field)                           \
  {                                                   \
    const double value = 1000.0 + (++k);              \
    tf_set_##field##_(f, value);                      \
    EXPECT_EQ(f->field, value) << #field;             \
    EXPECT_EQ(tf_get_##field##_(f), value) << #field; \
  }
#define CHECK_INT(field)                              \
  {                                                   \
    const int value = 100 + (++k);                    \
    tf_set_##field##_(f, value);                      \
    EXPECT_EQ(f->field, value) << #field;             \
    EXPECT_EQ(tf_get_##field##_(f), value) << #field; \
  }
  // The lists expand the macros once per field, so adding a field to either one also changes the
  // total expected below.
  TH_FLUID_DOUBLE_FIELDS(CHECK_DOUBLE)
  TH_FLUID_INT_FIELDS(CHECK_INT)
#undef CHECK_DOUBLE
#undef CHECK_INT
  EXPECT_EQ(k, 128);
}

// The hook is a plain function pointer and cannot capture, so its calls are recorded in this
// shared vector, which the test clears first.
std::vector<int> endCalls;
void RecordEnd(int *fi) { endCalls.push_back(*fi); }

TEST_F(FluidTest, TheEndOfTheRunCallsEndHooksAndEmptiesTheSlot) {
  endCalls.clear();
  thCreateFluidProp(2);
  // The returned pointer is the start of the record array, not the new record: index 3 lies at
  // offset 2.
  th_fluid *f = thCreateFluidProp(3) + 2;
  f->has_end_hook = 1;
  f->end_hook = RecordEnd;
  int two = 2;
  th_fluid *g = tfgetfluid_(&two);
  g->end_hook = RecordEnd;  // without has_end_hook: not called
  g->lam_str = strdup("released at the end");
  // This ends the run's data explicitly. Both f and g point into the released registry afterwards
  // and must not be used.
  TvkCallAtEnd(0);
  EXPECT_EQ(endCalls, std::vector<int>{3});
  EXPECT_EQ(get_thh_props(), nullptr);
  // A fresh registry afterwards.
  thCreateFluidProp(1);
  // A count of 1 instead of 3 shows that nothing of the former registry carried over.
  EXPECT_EQ(get_thh_props()->count, 1);
}

}  // namespace
