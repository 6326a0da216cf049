// The ground, the zero source, the planar-to-1-D converter and the assembly
// switch.
#include <cmath>

#include "tests/libraries/planar/planar_fixture.h"

namespace {

using planartest::ExitCodeOf;
using planartest::InOrder;
using planartest::PlanarTest;
using namespace tvk::planar;

// Every test starts from the system built here. The base SetUp has to run first, since
// MakePlanarSystem works on what it prepares.
class SmallSubmodels : public PlanarTest {
 protected:
  void SetUp() override {
    PlanarTest::SetUp();
    MakePlanarSystem(1, 10);
  }
};

TEST_F(SmallSubmodels, GroundDeclaresItsAbsolutePortAndZeroesItsOutputs) {
  // The block starts at index 6, so v[0] to v[9] are variables 6 to 15. This gives the expected
  // indexes below: angle 6, x 7, y 8, depth 15, and 13 for v[7], the x acceleration output.
  double *v = system_->variables + 6;  // angle, x, y, six outputs, depth
  v[0] = 90.0;
  v[1] = 1.0;
  v[2] = 2.0;
  // Non-zero values are put in first, so a zero afterwards proves that the call wrote it.
  for (int i = 3; i < 9; ++i) v[i] = 5.0;
  int instance = 2;
  int is[1] = {0};
  plmemb01in_(&instance, is, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
  for (int i = 3; i < 9; ++i) EXPECT_EQ(v[i], 0.0) << i;
  EXPECT_EQ(is[0], 15) << "the depth variable's index";
  const PLMSubmodel &ground = *FindSubmodel("PLMEMB01", 2);
  EXPECT_EQ(ground.kind, kSolid);
  EXPECT_EQ(ground.bodyNumber, 0);
  EXPECT_EQ(ground.resultIndexes[0], 7);
  EXPECT_EQ(ground.resultIndexes[1], 8);
  EXPECT_EQ(ground.resultIndexes[2], 15);
  EXPECT_EQ(ground.resultIndexes[3], 6);
  ASSERT_EQ(ground.ports.size(), 1u);
  const PLMPort &port = *ground.ports[0];
  EXPECT_EQ(port.x, 1.0);
  EXPECT_EQ(port.y, 2.0);
  // acos(0) is pi/2: the 90 degrees of v[0] must arrive in the port as radians, exactly.
  EXPECT_EQ(port.angle, std::acos(0.0));
  EXPECT_EQ(port.linkIndex, 13) << "linked through the x acceleration output";
  EXPECT_EQ(port.secondIndex, 7);
  EXPECT_EQ(port.thirdIndex, 8);
  EXPECT_EQ(port.fourthIndex, 15);
  EXPECT_EQ(Out() + Err(), "");
}

TEST_F(SmallSubmodels, ZeroSourceAndConverterCheckNothingAndChangeNothing) {
  int instance = 1;
  double torque = 1.0, fx = 2.0, fy = 3.0;
  plmzer00in_(&instance, &torque, &fx, &fy);
  plmto1d0in_(&instance);
  EXPECT_EQ(torque, 1.0);
  EXPECT_EQ(fx, 2.0);
  EXPECT_EQ(fy, 3.0);
  EXPECT_EQ(Out() + Err(), "");
  // A slot that is still null shows that neither call created the assembly property.
  EXPECT_EQ(system_->propertySlots[TvkGetPropertyIndex("PLM_assembly")], nullptr);
}

TEST_F(SmallSubmodels, AssemblySwitchAsksForTheAssemblyOnlyWhenTheRunComputesItsStart) {
  struct Case {
    const char *what;
    unsigned runType;
    int perform;
    int expected;
  };
  // Only the first case combines perform = 1 with a run type free of both extra flags. Each later
  // case changes one condition and must turn the answer to 0.
  for (const Case &c :
       {Case{"dynamic run", TVK_RUN_DYNAMIC, 1, 1},
        Case{"assembly switched off", TVK_RUN_DYNAMIC, 2, 0},
        Case{"continuation run", TVK_RUN_DYNAMIC | TVK_RUN_CONTINUATION, 1, 0},
        Case{"old final values", TVK_RUN_DYNAMIC | TVK_RUN_USE_FINAL_VALUES, 1, 0}}) {
    SCOPED_TRACE(c.what);
    // Each case gets a new system before its run type is set. The first case expects 1 and the
    // others 0, so an answer carried over would fail them.
    MakePlanarSystem(1);
    ValidateRuntype(c.runType);
    int instance = 1;
    int ip[3] = {1, 2, c.perform};
    EXPECT_EQ(ExitCodeOf([&] { plmassemblyin_(&instance, ip); }), -1) << Err();
    EXPECT_EQ(IsAssemblyNecessary_(), c.expected);
  }
}

TEST_F(SmallSubmodels, AssemblySwitchChecksItsOptions) {
  struct Case {
    int ip[3];
    std::vector<std::string> messages;
  };
  // The first three cases break one option each. The last breaks all three and expects every
  // message in order, so checking must go on after the first error and end the program only
  // afterwards.
  const std::vector<Case> cases = {
      {{0, 1, 1}, {"\nwindow auto open enabled must be in range [1..2].\n"}},
      {{1, 3, 1}, {"\nwindow auto open mode must be in range [1..2].\n"}},
      {{1, 1, 0}, {"\nperform kinematic assembly must be in range [1..2].\n"}},
      {{3, 0, 3},
       {"\nwindow auto open enabled must be in range [1..2].\n",
        "\nwindow auto open mode must be in range [1..2].\n",
        "\nperform kinematic assembly must be in range [1..2].\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.messages.back());
    ClearCaptured();
    int instance = 2;
    int ip[3] = {c.ip[0], c.ip[1], c.ip[2]};
    EXPECT_EQ(ExitCodeOf([&] { plmassemblyin_(&instance, ip); }), 1);
    std::vector<std::string> expected = c.messages;
    expected.push_back("\nFatal error in PLMASSEMBLY instance 2.\nTerminating the program.\n");
    EXPECT_TRUE(InOrder(Err(), expected));
    // Refused options must not leave a request for the assembly behind.
    EXPECT_EQ(IsAssemblyNecessary_(), 0);
  }
}

TEST_F(SmallSubmodels, AssemblySwitchRunsTheAssemblyInTheAssemblyPassOnly) {
  AddGround(1, 1, 0.0, 0.0);
  AddBody(1, 0.1, -0.9, 0.2);
  AddBodyPort(1, 2, 0.0, 1.0);
  AddJoint(1, kRevolute, 1, 2);
  int instance = 1;
  int ip[3] = {1, 1, 1};
  // At levels 0 and 1 the call must print nothing and leave the body at its starting x of 0.1,
  // although perform is 1.
  for (int level : {0, 1}) {
    system_->constructionLevel = level;
    plmassembly_(&instance, ip);
    EXPECT_EQ(X(1), 0.1);
    EXPECT_EQ(Out(), "");
  }
  // Level 2 is the assembly pass: the solver reports convergence and moves the body to satisfy the
  // revolute joint, so x leaves 0.1.
  system_->constructionLevel = 2;
  plmassembly_(&instance, ip);
  EXPECT_TRUE(InOrder(Out(), {"The assembly has converged in "}));
  EXPECT_NE(X(1), 0.1);
}

}  // namespace
