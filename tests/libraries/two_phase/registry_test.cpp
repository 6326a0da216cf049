// Fluid registry of the two-phase library: family globals, instance
// creation and binding, component records, end of run, and the refusal of
// every bad index an entry takes.
#include <functional>
#include <string>

#include "runtime/kernel/atend.h"
#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace {
using tpftest::TwoPhaseTest;

// The row is 0-based, one less than the catalogue number given to Create: an instance of number 13
// binds row 12, one of number 6 row 5. The result is 0 for an accepted binding and 2 for an
// unknown library or a tag already in use. The flag of 4 is what the binding test reads back as
// binding_flag.
int Bind(int instance, int tag_row, int library, double T = 300.0, int initialState = 2) {
  double v3 = 1.5;
  int flag = 4;
  return tpf_load_init2_(&tag_row, &instance, &v3, &T, &initialState, &flag, &library);
}

TEST_F(TwoPhaseTest, CommonStartCreatesEverySixteenFamilySlot) {
  const char *slots[] = {"TPF_complam",    "TPF_compmu",  "TPF_cppolynom", "TPF_ecs",
                         "TPF_h1",         "TPF_h2",      "TPF_mix",       "TPF_janaf",
                         "TPF_cpexp",      "TPF_sigma",   "TPF_helm",      "TPF_speclam",
                         "TPF_fluidprops", "TPF_simplef", "TPF_young2",    "TPF_younglam"};
  for (const char *name : slots)
    EXPECT_NE(system_->propertySlots[TvkGetPropertyIndex(name)], nullptr) << name;
  // The registry comes with the first instance only.
  EXPECT_EQ(tpf_get_iconesp_struct_(), nullptr);
  EXPECT_EQ(tpf_get_current_cnum_(), nullptr);
  // The address is kept so that the second start can be shown to leave the same record in the
  // slot; a non-null check alone would also pass for a replaced record.
  void *before = system_->propertySlots[TvkGetPropertyIndex("TPF_cpexp")];
  tpf_common_start_();  // a second start creates nothing
  EXPECT_EQ(system_->propertySlots[TvkGetPropertyIndex("TPF_cpexp")], before);
}

TEST_F(TwoPhaseTest, InstancesNumberFromOneWithSixteenBlocksEach) {
  int number = 6;
  int tag = 3, variant = 1, submodel = 11;
  EXPECT_EQ(tpftvk_props_init_2_(&number, &tag, &variant, &submodel), 1);
  // The entry overwrites its argument, 6 becoming 5, so the same variable cannot serve as the
  // catalogue number of a second call.
  EXPECT_EQ(number, 5);  // the caller holds the 0-based row afterwards
  EXPECT_EQ(Create(13, 2, 4), 2);
  const tpf_iconesp_struct *r = tpf_get_iconesp_struct_();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->fluid_count, 2);
  // Two instances of sixteen blocks each make 32. The cast relies on the registry record being a
  // RegistryStore, which owns the blocks behind the plain props pointer.
  EXPECT_EQ(static_cast<const tpf::RegistryStore *>(r)->props_store.size(), 32u);
  // Growing the store can move its blocks, so props has to be set again after every creation; a
  // pointer kept from the first one would dangle.
  EXPECT_EQ(r->props, static_cast<const tpf::RegistryStore *>(r)->props_store.data());
  // Instances count from 1 but blocks from 0, so the first block is 16 * (instance - 1): 0 for
  // instance 1 and 16 for instance 2.
  EXPECT_EQ(F(1).first_block, 0);
  EXPECT_EQ(F(2).first_block, 16);
  EXPECT_EQ(F(1).submodel_instance, 11);
  EXPECT_STREQ(F(1).name, "H2O");
  EXPECT_STREQ(F(2).name, "R134A");
  EXPECT_EQ(B(16).owner, 2);
  EXPECT_EQ(B(16).tag, 4);
  // No defining submodel: instance number 0.
  int n = 9, t = 5, v = 1;
  const int k = tpftvk_props_init_2_(&n, &t, &v, nullptr);
  EXPECT_EQ(F(k).submodel_instance, 0);
}

TEST_F(TwoPhaseTest, BindingMapsTheTagByLibrary) {
  // Library 0 stores the tag as given and library 1 adds 100, so 3 becomes 103. Another library
  // gets the fixed tag -100 and result 2.
  struct Case {
    int library, tag, storedTag, result;
    const char *message;
  } cases[] = {
      {0, 3, 3, 0, ""},
      {1, 3, 103, 0, ""},
      {2, 3, -100, 2,
       "Error in fluid initialization for TPF fluid index 3: non handlded lib_index (value = 2). "
       "It should be 0 for TPF, 1 for PN.\n"},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    const int k = Create(13, 2, c.tag);  // R134a, slot 3
    // The fields below are expected for the refused library too: result 2 changes the stored tag
    // and the message, but row, state and flag are still recorded.
    EXPECT_EQ(Bind(k, 12, c.library, 280.0, 3), c.result) << c.library;
    EXPECT_EQ(F(k).fluid_tag, c.storedTag);
    EXPECT_EQ(F(k).catalogue_row, 12);
    // The state passed to Bind is 3 and reads back as 2, here and in the flag from
    // tpf_init_data2_.
    EXPECT_EQ(F(k).initial_state_given, 2);
    EXPECT_EQ(F(k).binding_flag, 4);
    EXPECT_EQ(F(k).validity_mode, 1);
    EXPECT_EQ(Err(), c.message);
    // Values of -1 make an output that the entry leaves unwritten show up in the checks.
    double rho = -1, p = -1, T = -1;
    int flag = -1;
    // Density and pressure are written into the record by hand after the binding, while T must
    // still be the 280 that Bind passed.
    F(k).init_rho = 12.5;
    F(k).init_p = 2e5;
    int instance = k;
    tpf_init_data2_(&instance, &rho, &p, &T, &flag);
    EXPECT_EQ(T, 280.0);
    EXPECT_EQ(rho, 12.5);
    EXPECT_EQ(p, 2e5);
    EXPECT_EQ(flag, 2);
    // Ending and restarting the run gives the next case an empty registry, so no instance or tag
    // of this case reaches it.
    EndRun();
    tpf_common_start_();
  }
}

TEST_F(TwoPhaseTest, DuplicateTagIsReportedAndTheSecondInstanceStaysSetUp) {
  const int a = Create(13, 2, 3, 21);
  EXPECT_EQ(Bind(a, 12, 0), 0);
  int b = Create(6, 1, 3, 22);
  // The result of 2 is a report and not a rollback: the checks below find tag 3 and water's
  // critical temperature in the second instance. The message names submodel 21, the holder of the
  // tag, and not 22.
  EXPECT_EQ(Bind(b, 5, 0), 2);
  EXPECT_EQ(Err(),
            "\nIndex of fluid 3 already used by another fluid (TPF_FP01 instance 21)"
            "\nproperty definition submodel !");
  EXPECT_EQ(F(b).fluid_tag, 3);
  EXPECT_EQ(tpf_type_(&b), 5);
  EXPECT_EQ(F(b).T_crit, 647.096);  // set up all the same
  // Differing spline values show that the second instance got data of its own fluid and did not
  // share those of the first.
  EXPECT_NE(B(F(b).first_block).sat_spline[9], B(F(a).first_block).sat_spline[9]);
  // Another library's tag does not clash: 103 differs from 3.
  const int c = Create(6, 1, 3, 23);
  EXPECT_EQ(Bind(c, 5, 1), 0);
}

TEST_F(TwoPhaseTest, OlderBindingCreatesAndBinds) {
  int number = 6, tag = 8, state = 1;
  double v3 = 0, T = 250;
  // One call does the work of Create and Bind: it returns the instance number and leaves the
  // 0-based row in number.
  EXPECT_EQ(tpf_load_init_(&number, &tag, &v3, &T, &state), 1);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(F(1).catalogue_row, 5);
  EXPECT_EQ(F(1).first_block, 0);
  EXPECT_EQ(B(0).eos_code, 3);  // water, variant 1: Helmholtz slot 11
  EXPECT_EQ(B(0).eos_rank, 11);
  int again = 6;
  // Tag 8 is taken by the first call, so this one gives -1 in place of an instance number. A fresh
  // variable is needed because number now holds 5.
  EXPECT_EQ(tpf_load_init_(&again, &tag, &v3, &T, &state), -1);
}

TEST_F(TwoPhaseTest, ComponentRecordsStartWithEmptyKeys) {
  int k = Create(13);
  // Component records count from 0, unlike instances, so the second one is element 1 of the array.
  EXPECT_EQ(tpf_cnum_(&k), 0);
  EXPECT_EQ(tpf_cnum_(&k), 1);
  const tpf_cnum_record &c = tpf_get_first_cnum_()[1];
  // No real density or absolute temperature equals -1000, so a comparison with an actual state
  // cannot match an empty key.
  EXPECT_EQ(c.p, -1000.0);
  EXPECT_EQ(c.rho, -1000.0);
  EXPECT_EQ(c.T_start, -1000.0);
  EXPECT_EQ(c.lam2_key_T, -1000.0);
  EXPECT_EQ(c.fluid, k);
  EXPECT_EQ(c.T, 0.0);
  EXPECT_EQ(c.phase, 0);
  EXPECT_EQ(tpf_get_iconesp_struct_()->component_count, 2);
  // Creating records selects none of them: the current pointer stays null and the current index
  // -1.
  EXPECT_EQ(tpf_get_current_cnum_(), nullptr);
  EXPECT_EQ(tpf_get_current_com_(), -1);
}

TEST_F(TwoPhaseTest, ASecondRunStartsAgainAtInstanceOneWithNoUserFluids) {
  Create(13);
  Create(6);
  EXPECT_EQ(tpf_add_user_fluid_(), 41);
  EXPECT_EQ(tpf_add_user_fluid_(), 42);
  int k = 1;
  tpf_cnum_(&k);
  EndRun();
  const tpf_iconesp_struct *r = tpf_get_iconesp_struct_();
  ASSERT_NE(r, nullptr);  // the record stays in its slot
  // A count of 1 does not prove that an instance exists. The reset record and a record with one
  // instance both hold 1, and the next Create returns 1 again; the empty block store tells them
  // apart.
  EXPECT_EQ(r->fluid_count, 1);
  EXPECT_EQ(r->component_count, 0);
  EXPECT_EQ(r->locate_flag, -1);
  EXPECT_TRUE(static_cast<const tpf::RegistryStore *>(r)->props_store.empty());
  EXPECT_EQ(r->props, nullptr);
  tpf_common_start_();
  EXPECT_EQ(Create(13), 1);
  EXPECT_EQ(tpf_add_user_fluid_(), 41);
}

// A system record used for three runs: the end of every run (not only of
// the first) brings each family's record back to its initial values, so
// the third run starts like the first. In each run every family's record
// has its end-of-run function registered exactly once.
TEST_F(TwoPhaseTest, EveryRunsEndResetsTheRecordsOfASystemRecordUsedThreeTimes) {
  // The registry's own slot is in this list, unlike the family slots of the first test, because
  // the counts are taken after Create has made that record.
  const char *slots[] = {
      "TPF_complam",    "TPF_compmu",  "TPF_cppolynom", "TPF_ecs",      "TPF_h1",     "TPF_h2",
      "TPF_mix",        "TPF_janaf",   "TPF_cpexp",     "TPF_sigma",    "TPF_helm",   "TPF_speclam",
      "TPF_fluidprops", "TPF_simplef", "TPF_young2",    "TPF_younglam", "TPF_iconesp"};
  // The at-end entries of this run whose argument is the slot's record.
  auto registrations = [&](const char *slot) {
    const void *record = system_->propertySlots[TvkGetPropertyIndex(slot)];
    const auto *registry =
        static_cast<const AtEndRegistry *>(TvkGetDataStore(system_, "TVK_Install_At_End", 0));
    int count = 0;
    // The data store may hold no registry yet, or one without a function list; both count as 0. An
    // empty slot also gives 0, since a null record is never compared with the null arguments of
    // other entries.
    if (registry && registry->atEndFunctions)
      for (int i = 0; i < registry->atEndFunctions->size; ++i)
        count += record && registry->atEndFunctions->items[i].pointerArgument == record;
    return count;
  };
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // The first run goes without this call because the fixture has already started it.
    if (run > 1) tpf_common_start_();
    EXPECT_EQ(Create(13), 1);
    EXPECT_EQ(Create(6), 2);
    EXPECT_EQ(tpf_add_user_fluid_(), 41);
    int k = 2;
    EXPECT_EQ(tpf_cnum_(&k), 0);
    // The count has to be taken before EndRun, while the run's entries are in place. A count of 0
    // in run 2 or 3 would mean that a record kept from the run before is no longer reset.
    for (const char *slot : slots) EXPECT_EQ(registrations(slot), 1) << slot;
    EndRun();
    const tpf_iconesp_struct *r = tpf_get_iconesp_struct_();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fluid_count, 1);
    EXPECT_EQ(r->component_count, 0);
    EXPECT_TRUE(static_cast<const tpf::RegistryStore *>(r)->props_store.empty());
    EXPECT_EQ(r->props, nullptr);
  }
}

// Every bad index or number an entry takes ends the run naming entry and value.
TEST_F(TwoPhaseTest, BadIndexesEndTheRunWithAMessage) {
  // One valid instance with blocks 0 to 15 makes instance 2 and block 16 the nearest indexes out
  // of range.
  Create(13);
  struct Case {
    const char *message;
    std::function<void()> call;
  } cases[] = {
      {"tpftvk_props_init_2_: catalogue number 0 is neither a built-in fluid (1 to 41) nor a "
       "declared user fluid.\n",
       [&] { Create(0); }},
      {"catalogue number 52 ", [&] { Create(52); }},
      {"catalogue number 42 ", [&] { Create(42); }},  // no user fluid declared
      {"tpftvk_props_init_2_: R134A has no equation-of-state variant 6 (1 to 5).\n",
       [&] { Create(13, 6); }},
      {"R134A has no equation-of-state variant 0 (1 to 5).\n", [&] { Create(13, 0); }},
      {"tpftvk_props_init_2_: H2O2 variant 1 is not available in this build",
       [&] { Create(7, 1); }},
      {"tpftvk_props_init_2_: R13B1 variant 1 is not available", [&] { Create(14, 1); }},
      {"tpftvk_props_init_2_: XE variant 2 is not available", [&] { Create(39, 2); }},
      {"tpftvk_props_init_2_: H2O2 variant 2 is not available", [&] { Create(7, 2); }},
      {"tpftvk_props_init_2_: XE variant 1 is not available", [&] { Create(39, 1); }},
      {"tpf_load_init2_: fluid instance 5 does not exist.\n", [&] { Bind(5, 12, 0); }},
      {"tpf_load_init2_: fluid instance 0 does not exist.\n", [&] { Bind(0, 12, 0); }},
      {"tpf_load_init2_: catalogue row 51 does not exist.\n", [&] { Bind(1, 51, 0); }},
      {"tpf_cnum_: fluid instance 2 does not exist.\n",
       [&] {
         // This is refused only as long as the Create calls in the cases above have added no
         // instance.
         int k = 2;
         tpf_cnum_(&k);
       }},
      {"tpf_type_: fluid instance -1 does not exist.\n",
       [&] {
         int k = -1;
         tpf_type_(&k);
       }},
      {"tpf_p_rank_: fluid instance 3 does not exist.\n",
       [&] {
         int k = 3;
         tpf_p_rank_(&k);
       }},
      {"tpf_init_data_: fluid instance 9 does not exist.\n",
       [&] {
         int k = 9;
         double a, b, c;
         tpf_init_data_(&k, &a, &b, &c);
       }},
      {"tpf_get_first_props_: property block 16 does not exist.\n",
       [&] { tpf_get_first_props_(16); }},
      {"tpf_get_first_props_: property block -1 does not exist.\n",
       [&] { tpf_get_first_props_(-1); }},
      {"FINT_: property block 40 does not exist.\n",
       [&] {
         double T = 300;
         int b = 40;
         FINT_(&T, &b);
       }},
      {"init_prop_2_: block 16 is not one of the blocks of fluid instance 1.\n",
       [&] {
         // Block 16 is the first one past the range of instance 1, which ends at 15.
         int n = 13, v = 1, t = 1, o = 1, b = 16;
         init_prop_2_(&n, &v, &t, &o, &b);
       }},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(c.call(), 1);
    // A search is used because several cases give only part of the text, such as the catalogue
    // number.
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.message << "\ngot: " << Err();
  }
  // Nothing half-made by the refused creations.
  EXPECT_EQ(tpf_get_iconesp_struct_()->fluid_count, 1);
}
}  // namespace
