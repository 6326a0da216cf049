// Gas registry and the real-gas record: creation by index, the index checks
// and their messages, the gas type, the array handed to the cubic solver's
// record, and the release at the end of the run.
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

// The tests create gases by index and look at the registry directly as well as through the
// checking functions. Some of these answer with a code, others stop the run, which ExitCodeOf
// turns into a value that can be compared.
class GasRegistry : public PneumaticsTest {};

TEST_F(GasRegistry, CreatingAnIndexLeavesTheLowerSlotsUndefined) {
  pn2CreateGasProp_(3);
  tvk::pneumatics::GasRegistry *registry = tvk::pneumatics::RegistryIfAny();
  ASSERT_NE(registry, nullptr);
  // The size counts slots, not gases: one gas at index 3 makes three slots, two of them undefined.
  EXPECT_EQ(registry->size, 3);
  EXPECT_EQ(registry->first_defined, 3);
  for (int index : {1, 2}) {
    // A copy, because the function takes a pointer to a modifiable index.
    int i = index;
    EXPECT_EQ(sagval_(&i), 0);
  }
  int one = 1;
  // For the same undefined slot sagval_ above returns 0, while this check stops the run with code
  // 1.
  EXPECT_EQ(ExitCodeOf([&] { sagck_(&one); }), 1);
  EXPECT_NE(Err().find("\nPneumatic gas type index 1 is not set."), std::string::npos) << Err();
  EXPECT_NE(Err().find("\nYou should define this gas in a PNGD00x submodel of gas properties.\n"),
            std::string::npos);
  // A created record starts with the documented defaults.
  const GasProp &g = Gas(3);
  EXPECT_STREQ(g.name.data(), "undefined name");
  EXPECT_STREQ(g.submodel.data(), "undefined (obsolete submodel)");
  EXPECT_EQ(g.instance, -1);
  EXPECT_EQ(g.legacy_layout, 1);
  EXPECT_EQ(g.psat_expression, -1);
  EXPECT_EQ(g.mu_law, 0);
  EXPECT_EQ(g.ncphs, 0);
}

TEST_F(GasRegistry, MinusOneResolvesToTheLowestDefinedGas) {
  // The higher index is created first, so the lowest defined gas differs from the one created
  // first.
  pn2CreateGasProp_(5);
  pn2CreateGasProp_(2);
  EXPECT_EQ(tvk::pneumatics::RegistryIfAny()->first_defined, 2);
  int gas = -1;
  sagck_(&gas);
  EXPECT_EQ(gas, 2);
  // The call before wrote 2 into the variable, so -1 has to be set again.
  gas = -1;
  pn2checkgas_(&gas);
  EXPECT_EQ(gas, 2);
}

TEST_F(GasRegistry, CheckingBeforeAnyGasStopsTheRun) {
  int gas = 1;
  EXPECT_EQ(ExitCodeOf([&] { sagck_(&gas); }), 1);
  EXPECT_EQ(Err(),
            "\nPneumatic data of gas is not set.\nA Submodel PNGD00x for gas properties definition "
            "should be included in your circuit.\n");
}

TEST_F(GasRegistry, ValidityIsSilentAndPn2ValidGasReportsError2) {
  pn2CreateGasProp_(2);
  // Covers indices below 1, the undefined slot 1 under gas 2, and indices beyond the two slots.
  for (int index : {0, -3, 1, 3, 7}) {
    int i = index;
    EXPECT_EQ(sagval_(&i), 0) << index;
  }
  int two = 2;
  EXPECT_EQ(sagval_(&two), 1);
  EXPECT_EQ(Err(), "");
  int error = 0;
  int four = 4;
  EXPECT_EQ(pn2_valid_gas_(&four, &error), 0);
  EXPECT_EQ(error, 2);
  EXPECT_EQ(Err(),
            "\nPneumatic gas with index 4 is not set.\nA pneumatic gas definition submodel with "
            "index 4 should be available in your circuit.\n");
  // Cleared because the failing call left 2 in it; a valid gas then leaves it at 0.
  error = 0;
  EXPECT_EQ(pn2_valid_gas_(&two, &error), 1);
  EXPECT_EQ(error, 0);
}

TEST_F(GasRegistry, RefusesADefinedIndexAndAnIndexBelowOne) {
  pn2CreateGasProp_(1);
  EXPECT_EQ(ExitCodeOf([] { pn2CreateGasProp_(1); }), 1);
  EXPECT_NE(Err().find("Warning: gas with index 1 is already defined\nFatal Error\n"),
            std::string::npos);
  for (int bad : {0, -1, -7}) {
    ClearCaptured();
    EXPECT_EQ(ExitCodeOf([&] { pn2CreateGasProp_(bad); }), 1) << bad;
    EXPECT_NE(Err().find("a gas index is at least 1"), std::string::npos) << Err();
  }
  // The refused calls leave the registry as it was, with no slot added.
  EXPECT_EQ(tvk::pneumatics::RegistryIfAny()->size, 1);
}

TEST_F(GasRegistry, TheGasTypeFollowsUserDefinedThenTheKind) {
  struct Case {
    int eosKind;
    int userDefined;
    int type;
  };
  // A user-defined gas has type 2 whatever its kind. Otherwise kind 0 gives type 0 and the other
  // kinds here give 1.
  const Case cases[] = {{0, 0, 0}, {4, 0, 1}, {101, 0, 1}, {99, 1, 2}, {4, 1, 2}, {0, 1, 2}};
  int index = 1;
  for (const Case &c : cases) {
    // A new index for each case, since a defined one cannot be created again.
    pn2CreateGasProp_(index);
    Gas(index).eos_kind = c.eosKind;
    Gas(index).user_defined = c.userDefined;
    int i = index;
    EXPECT_EQ(sagtyp_(&i), c.type) << c.eosKind << " " << c.userDefined;
    ++index;
  }
}

TEST_F(GasRegistry, TheRealGasRecordFollowsEveryMoveOfTheArray) {
  pn2CreateGasProp_(1);
  const tvk::pneumatics::RealGasRecord *record = tvk::pneumatics::RealGasRecordIfAny();
  ASSERT_NE(record, nullptr);
  // No state has a negative absolute pressure or temperature, so the first request cannot match
  // the cached values.
  EXPECT_EQ(record->p_cached, -100.0);
  EXPECT_EQ(record->T_cached, -100.0);
  EXPECT_EQ(record->gas_cached, -100);
  EXPECT_EQ(tvk::pneumatics::RealGasOpts().cache_disabled, 0);
  EXPECT_EQ(tvk::pneumatics::RealGasOpts().eps, 9.481481481481483e-6);
  // Growing the array may move it, which would leave a stored pointer dangling. The record is
  // therefore compared with the current array after each step.
  for (int index : {2, 9, 40}) {
    pn2CreateGasProp_(index);
    EXPECT_EQ(record->gases, get_gas_struct_()) << index;
  }
  EXPECT_EQ(tvk::pneumatics::RegistryIfAny()->size, 40);
}

TEST_F(GasRegistry, TheEndOfTheRunReleasesBothRecordsAndTheNextRunStartsEmpty) {
  DefinePerfectGas(1);
  // Changes an option from its default, so that the last check can tell a new record from one that
  // was kept.
  rg2_disableCache_();
  ASSERT_NE(tvk::pneumatics::RegistryIfAny(), nullptr);
  TvkCallAtEnd(0);
  EXPECT_EQ(tvk::pneumatics::RegistryIfAny(), nullptr);
  EXPECT_EQ(tvk::pneumatics::RealGasRecordIfAny(), nullptr);
  // A new run: no gas, and a new real-gas record enables the cache again.
  int gas = 1;
  EXPECT_EQ(sagval_(&gas), 0);
  DefinePerfectGas(1);
  EXPECT_EQ(sagval_(&gas), 1);
  EXPECT_EQ(tvk::pneumatics::RealGasOpts().cache_disabled, 0);
}

TEST_F(GasRegistry, TwoSystemsHaveSeparateRegistries) {
  DefinePerfectGas(1);
  GlobalSystem *first = system_;
  GlobalSystem *second = InitGlobalSystem(1, 1, 1, 0);
  SetGlobalSystem(second);
  int gas = 1;
  EXPECT_EQ(sagval_(&gas), 0);
  // Values unlike those of the first system's gas, so a mix-up would show in the cp read at the
  // end.
  DefinePerfectGas(1, 1040.0, 743.0);
  // Must run while the second system is still the current one and before it is deleted, because
  // the release acts on the current system. The first system's gas has to survive it.
  TvkCallAtEnd(0);
  DeleteGlobalSystem(second);
  SetGlobalSystem(first);
  EXPECT_EQ(sagval_(&gas), 1);
  double p = 1e5, T = 300.0;
  EXPECT_DOUBLE_EQ(sagpc_(&p, &T, &gas), 1005.0);
}

}  // namespace
