// Fluid nodes: the table, registration, binding, the cache, queries and the
// computed temperature.
#include <string>

#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::ExitCodeOf;
using thtest::FluidTest;

using thtest::Fluid;

// Node ids held like submodel variables.
struct Registration {
  // The id starts at -1, which no lookup accepts, so a test can tell an untouched id from the
  // first valid one, 0. The address of each value goes to the library, and a node may go on
  // reading p, T, xg and xu through those addresses.
  double p = 2e5, T = 30.0, xg = 0.0, xu = 0.0, id = -1.0;
  int fi = 1, status = 0, xuinit = 1, expected = -1;
  // Status is read as well as written: a 2 left from an earlier call makes the registration return
  // without doing anything. The trailing 7 is the instance number that messages and
  // tfnode_get_instance_ give back.
  void Register(int kind, const char *name = "SUB") {
    tfregisternode2_(&p, &T, &xg, &xu, &fi, kind, &id, &expected, &xuinit, &status, name, 7);
  }
};

class NodeTest : public FluidTest {
 protected:
  void SetUp() override {
    FluidTest::SetUp();
    thtest::RegisterSynthetic(1, 20.0, 0);
  }
  void SetAeropt(int aeropt) { Fluid(1)->aeropt = aeropt; }
};

// Some nodes keep gas fractions in their own record, others point at the caller's variables. When
// the table is reallocated, pointers into the record must be set again, while pointers to the
// caller must stay as they are.
TEST_F(NodeTest, OwnStoragePointersFollowTheMovedTable) {
  struct Case {
    int aeropt, kind;
    bool ownsXg, ownsXu;
  } cases[] = {{1, 1, true, true},
               {2, 1, false, true},
               {3, 1, false, false},
               {2, 2, false, true},
               {1, 2, true, true}};
  for (const Case &c : cases) {
    SetAeropt(c.aeropt);
    Registration r;
    r.xg = 1e-4;
    r.xu = 0.0;
    r.xuinit = 2;
    r.Register(c.kind);
    ASSERT_EQ(r.status, 0) << c.aeropt;
    // The id is kept instead of a node pointer because the registrations below may move the table;
    // the node is looked up again afterwards.
    const int id = int(r.id);
    // More nodes: the table moves.
    Registration other;
    for (int k = 0; k < 3; ++k) other.Register(1);
    thh_node *n = GetThhNode(id);
    EXPECT_EQ(n->xg == &n->xg_own, c.ownsXg) << c.aeropt << " " << c.kind;
    EXPECT_EQ(n->xu == &n->xu_own, c.ownsXu) << c.aeropt << " " << c.kind;
    // A fraction the node does not own must still be the caller's variable, so that the submodel
    // and the node share one value.
    if (!c.ownsXg) {
      EXPECT_EQ(n->xg, &r.xg);
    }
    if (!c.ownsXu) {
      EXPECT_EQ(n->xu, &r.xu);
    }
  }
}

TEST_F(NodeTest, ConstantGasContentNode) {
  Registration r;
  r.Register(1);
  thh_node *n = tfgetnode_(&r.id);
  // The caller passed xg = 0, yet the node reports the fluid's own gas mass fraction: with
  // constant gas content the caller's value plays no part.
  EXPECT_EQ(tfxgid_(&r.id), Fluid(1)->xmair);
  EXPECT_EQ(tfxuid_(&r.id), tfxueq_(n));
  EXPECT_EQ(tfxuid_(&r.id), tftheta_(n) * Fluid(1)->xmair);
  EXPECT_EQ(tffinodeid_(&r.id), 1);
  EXPECT_STREQ(tfnode_get_name_(n), "SUB");
  EXPECT_EQ(tfnode_get_instance_(n), 7);
}

TEST_F(NodeTest, RegistrationRefusals) {
  SetAeropt(2);
  Registration r;
  // As a mass fraction 1.5 is 1.5e+6 mg/kg, above the upper limit of 1e+6 (a fraction of 1).
  r.xg = 1.5;
  r.Register(1);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.id, 0.0);  // an id even so
  EXPECT_NE(Err().find("Total gas mass fraction must be in range [0; 1e+6] mg/kg."),
            std::string::npos);
  // The incomplete node cannot be evaluated by its id.
  EXPECT_EQ(ExitCodeOf([&] { tfrhoid_(&r.id); }), 1);
  EXPECT_NE(Err().find("was not completely registered"), std::string::npos);
  // Status 2 on entry: nothing done.
  Registration again;
  again.status = 2;
  again.Register(1);
  EXPECT_EQ(again.id, -1.0);

  SetAeropt(3);
  // Both rows have a valid total of 0.01. The first fails because 0.02 exceeds that total, the
  // second because -0.1 is negative.
  struct Case {
    double xg, xu;
    const char *message;
  } cases[] = {{0.01, 0.02,
                "Initial undissolved gas mass fraction cannot be greater than total gas mass "
                "fraction."},
               {0.01, -0.1, "Initial undissolved gas mass fraction must be in range"}};
  for (const Case &c : cases) {
    ClearCaptured();
    Registration n3;
    n3.xuinit = 2;
    n3.xg = c.xg;
    n3.xu = c.xu;
    n3.Register(1);
    EXPECT_EQ(n3.status, 2);
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.message;
  }
}

TEST_F(NodeTest, SubmodelGasOptionMustMatchTheFluid) {
  // In these rows a submodel is accepted when it expects -1 or an option no lower than the
  // fluid's; a fluid at 3 with a submodel expecting 2 ends the run.
  struct Case {
    int fluid, expected;
    bool accepted;
  } cases[] = {{1, -1, true}, {1, 3, true},  {1, 2, true}, {2, 2, true},
               {3, 3, true},  {2, 1, false}, {3, 2, false}};
  for (const Case &c : cases) {
    SetAeropt(c.fluid);
    Registration r;
    r.expected = c.expected;
    r.xg = 1e-5;
    const int code = ExitCodeOf([&] { r.Register(1); });
    // ExitCodeOf gives -1 when the call returns normally, so -1 stands for an accepted
    // registration.
    EXPECT_EQ(code == -1, c.accepted) << c.fluid << " " << c.expected;
  }
  EXPECT_NE(Err().find("Your fluid properties settings were not properly propagated to "
                       "submodel SUB instance 7.\n Please recompile your system.\n"),
            std::string::npos);
}

TEST_F(NodeTest, HighGasContentWarns) {
  Fluid(1)->scavtype = 2;
  SetAeropt(2);
  Registration r;
  r.expected = 2;
  r.xg = 0.5;  // mass fraction: a large gas volume
  r.Register(1);
  // The fraction is inside the permitted range, so this is a warning (status 1) and not a refusal
  // (status 2).
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(Err().find("Initial total gas mass fraction is very high."), std::string::npos);
}

TEST_F(NodeTest, TheCacheKeepsItsValuesUntilTheNextRefresh) {
  Registration r;
  r.Register(1);
  thh_node *n = tfgetnode_(&r.id);
  const double rho = tfrhonode_(n);
  // The node reads p through the caller's address, but tfrhonode_ returns the stored density until
  // tfcheckcompfp_ compares the state and recomputes.
  r.p = 2e7;
  EXPECT_EQ(tfrhonode_(n), rho);  // cached
  tfcheckcompfp_(n);
  const double compressed = tfrhonode_(n);
  EXPECT_GT(compressed, rho);
  EXPECT_EQ(tfpid_(&r.id), 2e7);
  // With constant gas content a change of the gas fraction alone is no
  // change of state.
  *n->xg = 0.3;
  r.p = 2e7;
  // No real density is negative, so if -1 is still there after the refresh, nothing was
  // recomputed.
  n->rho = -1.0;  // mark the cached value
  tfcheckcompfp_(n);
  EXPECT_EQ(tfrhonode_(n), -1.0);
  // tfmanagetemps_ forces every node to recompute at its next refresh.
  EXPECT_EQ(tfmanagetemps_(&r.fi), 1);
  // The stored state is overwritten with an impossible pressure and temperature. The next
  // comparison must therefore differ, even though the caller's p and T have not changed.
  EXPECT_EQ(tfpid_(&r.id), -1.0);
  EXPECT_EQ(tftid_(&r.id), -1000.0);
  tfcheckcompfp_(n);
  EXPECT_EQ(tfrhonode_(n), compressed);
}

TEST_F(NodeTest, UpdateCreatesOnceThenRebinds) {
  double p = 3e5, T = 25.0, idIn = -1.0, idOut = -1.0;
  int fi = 1;
  // The firstCall flag decides between creating a node and rebinding one, so it has to be set
  // before each call.
  GetGlobalSystem()->firstCall = 1;
  tfnodeupdate_(&p, &T, &fi, &idIn, &idOut);
  EXPECT_EQ(idOut, 0.0);
  GetGlobalSystem()->firstCall = 0;
  double p2 = 4e5, T2 = 26.0;
  // The id from the first call selects the existing node, whose pointers now move to p2 and T2; no
  // second node is made.
  tfnodeupdate_(&p2, &T2, &fi, &idIn, &idOut);
  EXPECT_EQ(idOut, 0.0);
  thh_node *n = tfgetnode_(&idOut);
  EXPECT_EQ(n->p, &p2);
  EXPECT_EQ(n->t, &T2);
  EXPECT_EQ(tfpid_(&idOut), 4e5);
  // tfregisternode_ only on the first call.
  EXPECT_EQ(tfregisternode_(&p, &T, &fi), nullptr);
  GetGlobalSystem()->firstCall = 1;
  thh_node *made = tfregisternode_(&p, &T, &fi);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->kind, 2);
}

TEST_F(NodeTest, BadIdsAndIndexesEndTheRun) {
  Registration r;
  r.Register(1);
  // Only node 0 exists, so 1.0 is the first id past the end. The huge, NaN and infinite values
  // have no int equivalent and must be caught before any conversion.
  const double ids[] = {-1.0, 1.0, 1e300, std::nan(""), HUGE_VAL};
  for (double id : ids) {
    double copy = id;
    ClearCaptured();
    EXPECT_EQ(ExitCodeOf([&] { tfrhoid_(&copy); }), 1) << id;
    EXPECT_NE(Err().find("tfrhoid_: "), std::string::npos);
  }
  double p = 1e5, T = 20.0;
  int bad = 4;
  EXPECT_EQ(ExitCodeOf([&] { tfvspti_(&p, &T, &bad); }), 1);
  EXPECT_NE(Err().find("ThermoFluid 4 not set"), std::string::npos);
  // An index of -1 is accepted here, whereas 4, which was never registered, ends the run.
  int lowest = -1;
  EXPECT_GT(tfvspti_(&p, &T, &lowest), 0.0);
  EXPECT_EQ(lowest, -1);  // the caller's index is left as it was
}

TEST_F(NodeTest, ComputedTemperatures) {
  th_fluid *f = Fluid(1);
  f->pref = 1e6;
  f->ambt = 40.0;
  int fi = 1;
  double t = -5.0, p0 = 0, t0 = 15.0;
  // Mode 4 adds a pressure term to the base temperature, which is ambt for inittemp 1 and t0 for
  // inittemp 2. At 3e6 Pa the distance from pref is 2e6 Pa, giving 40 + 0.282 - 0.000792 =
  // 40.281208. Modes 3 and 5 return the base alone at any of the pressures tried.
  struct Case {
    int mode, inittemp;
    double p, expected;
  } cases[] = {
      {4, 1, 1e6, 40.0},
      {4, 2, 1e6, 15.0},
      {4, 1, 3e6, 40.0 + 1.41e-7 * 2e6 - 1.98e-16 * 2e6 * 2e6},
      {3, 2, 7e6, 15.0},
      {5, 1, 7e6, 40.0},
      {1, 1, 7e6, -5.0},  // nothing written
  };
  for (const Case &c : cases) {
    f->thh_mode = c.mode;
    f->inittemp = c.inittemp;
    double p = c.p;
    // Reset for each row so that a value left by the previous row cannot pass for a result; mode 1
    // must leave the -5.
    t = -5.0;
    tfmanagetemp_(&p, &t, &p0, &t0, &fi);
    EXPECT_DOUBLE_EQ(t, c.expected) << c.mode << " " << c.p;
  }
}

TEST_F(NodeTest, TemperatureModeOnRegistration) {
  th_fluid *f = Fluid(1);
  f->thh_mode = 4;
  f->inittemp = 1;
  f->ambt = 55.0;
  f->pref = 2e5;
  Registration r;
  // Registration overwrites this temperature in the caller's variable when the mode computes it.
  r.T = 10.0;
  r.Register(1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.T, 55.0);  // mode 4 at p = pref gives the ambient temperature
  f = Fluid(1);
  f->thh_mode = 0;
  Registration bad;
  bad.Register(1);
  EXPECT_EQ(bad.status, 2);
}

TEST_F(NodeTest, TableNodesOfComputedTemperatureFollowTheirPressure) {
  th_fluid *f = Fluid(1);
  f->thh_mode = 4;
  f->inittemp = 2;
  f->pref = 2e5;
  double p = 3e6, T = 20.0, idIn = -1.0, idOut = -1.0;
  int fi = 1;
  GetGlobalSystem()->firstCall = 1;
  tfnodeupdate_(&p, &T, &fi, &idIn, &idOut);
  GetGlobalSystem()->firstCall = 0;
  // The table's nodes are updated through their stored pointers, so the caller's T changes without
  // being passed. With p - pref = 2.8e6 Pa it rises from 20 to about 20.39325.
  tfmanagetemps2_();
  // Pa throughout: the base temperature is the node's initial one.
  EXPECT_DOUBLE_EQ(T, 20.0 + 1.41e-7 * 2.8e6 - 1.98e-16 * 2.8e6 * 2.8e6);
}

}  // namespace
