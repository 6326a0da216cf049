// The general submodels and their helpers: parameter checks with the
// warning and fatal messages of the submodel convention, and behaviour
// against independent truth (switching times, the helical-spring formula,
// the step response of a second-order system).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "template/submodels/general_submodels.h"
#include "tests/runtime/kernel/kernel_fixture.h"

namespace {

using tvktest::ExitCodeOf;

// The kernel tests' fixture (captured text, a current system record of one
// state and one variable, a temporary directory) with the submodels' helpers.
class Submodels : public tvktest::KernelTest {
 protected:
  // The captured text is cleared last, so whatever the set-up itself prints cannot end up in the
  // exact comparisons of Err() that the tests make.
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(1, 1, 1);
    ClearCaptured();
  }

  // The discontinuity flags as the model function sets them around a call.
  void Flags(int oldFlag, int newFlag) {
    // Both flags are written because a submodel may change newFlag while it runs. A test therefore
    // starts from a known pair and reads the result back with NewFlag().
    system_->discontinuityHandling->oldFlag = oldFlag;
    system_->discontinuityHandling->newFlag = newFlag;
  }
  int NewFlag() const { return system_->discontinuityHandling->newFlag; }
};

// The gravity is one value shared by the whole process, and the Grav0 tests below overwrite it.
// This check has to read it before they run, so it stands ahead of them.
TEST(Gravity, IsStandardGravityUntilGrav0SetsIt) { EXPECT_EQ(getgravity_(), 9.80665); }

TEST_F(Submodels, Grav0ConstantSetsTheGravityOfTheLibrary) {
  int n = 1;
  double rp[] = {9.81};
  int ip[] = {1, 1, 1};
  char none[] = "none";
  char *tp[] = {none};
  int is[] = {0};
  // The exit code is -1 when the call returns without ending the program. The checks after it read
  // what the call changed, so the call must run in this process.
  EXPECT_EQ(ExitCodeOf([&] { grav0in_(&n, rp, ip, tp, is); }), -1);
  // The constant is already in force after initialisation, before grav0_ has been evaluated at any
  // time.
  EXPECT_EQ(getgravity_(), 9.81);
  EXPECT_EQ(Err(), "");
  double gravity = 0.0;
  double t = 3.0;
  grav0_(&n, &gravity, rp, ip, tp, is, &t);
  EXPECT_EQ(gravity, 9.81);
  double other = 1.62;
  setgravity_(&other);
  EXPECT_EQ(getgravity_(), 1.62);
}

// One faulty parameter set. The instance goes in as n, the value as rp[0] and the three integers
// as ip[0] to ip[2]; the messages are listed in the order in which they must appear.
struct Grav0Case {
  const char *what;
  int instance;
  int settingType;
  double value;
  int outOfRange;
  int discontinuity;
  std::vector<const char *> messages;
};

// A failed check must not hide the later ones: the last case breaks four rules in one call and
// expects all four messages before a single exit with code 1.
TEST_F(Submodels, Grav0ParameterChecksEndInOneFatalExit) {
  const std::vector<Grav0Case> cases = {
      {"second instance",
       2,
       1,
       9.81,
       1,
       1,
       {"\nOnly one gravity icon is allowed on the sketch.\n"}},
      {"negative gravity",
       1,
       1,
       -1.0,
       1,
       1,
       {"\nThe value of gravity must be positive.\n", "Parameter gravity = -1.\n"}},
      {"gravity not a number",
       1,
       1,
       std::nan(""),
       1,
       1,
       {"\nThe value of gravity must be positive.\n", "Parameter gravity = nan.\n"}},
      {"gravity of 1e300",
       1,
       1,
       1e300,
       1,
       1,
       {"\nThe value of gravity must not exceed 1e6 m/s/s.\n", "Parameter gravity = 1e+300.\n"}},
      {"unknown setting type", 1, 3, 9.81, 1, 1, {"\nsetting type must be in range [1..2].\n"}},
      {"out of range mode",
       1,
       1,
       9.81,
       4,
       1,
       {"\ndata out of range mode must be in range [1..3].\n"}},
      {"discontinuity handling",
       1,
       1,
       9.81,
       1,
       0,
       {"\ndiscontinuity handling must be in range [1..2].\n"}},
      {"everything at once",
       2,
       1,
       -1.0,
       0,
       3,
       {"\nOnly one gravity icon is allowed on the sketch.\n",
        "\nThe value of gravity must be positive.\n",
        "\ndata out of range mode must be in range [1..3].\n",
        "\ndiscontinuity handling must be in range [1..2].\n"}},
  };
  for (const Grav0Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClearCaptured();
    int n = c.instance;
    double rp[] = {c.value};
    int ip[] = {c.settingType, c.outOfRange, c.discontinuity};
    // No case uses setting type 2, the one the table test selects, so this name only fills the
    // text parameter slot.
    char file[] = "/nonexistent/gravity.tab";
    char *tp[] = {file};
    int is[] = {0};
    EXPECT_EQ(ExitCodeOf([&] { grav0in_(&n, rp, ip, tp, is); }), 1);
    // Each search starts where the previous message was found, which checks the order as well as
    // the presence. After a miss the position stays put, so the remaining messages are still
    // looked for. Other text between the messages is tolerated.
    size_t at = 0;
    for (const char *message : c.messages) {
      const size_t found = Err().find(message, at);
      EXPECT_NE(found, std::string::npos) << message;
      at = found == std::string::npos ? at : found;
    }
    const std::string closing = "\nFatal error in GRAV0 instance " + std::to_string(c.instance) +
                                ".\nTerminating the program.\n";
    // The size test comes first because the subtraction is unsigned: with text shorter than the
    // closing it would wrap round, and substr would throw instead of letting the check fail with a
    // readable message.
    EXPECT_EQ(Err().size() >= closing.size() ? Err().substr(Err().size() - closing.size()) : "",
              closing);
  }
}

// Gravity against time from a 1-D table, interpolated linearly and held
// beyond the last point; the value becomes the gravity of the library.
TEST_F(Submodels, Grav0TableGivesGravityAgainstTime) {
  WriteFile("gravity.tab", "# Table format: 1D\n0 9.81\n10 9.79\n");
  int n = 1;
  double rp[] = {0.0};
  int ip[] = {2, 2, 1};
  // The parameter array points into this string's own buffer, so the string has to outlive both
  // the initialisation and the evaluations that receive tp.
  std::string name = Path("gravity.tab");
  char *tp[] = {name.data()};
  // Starting from -1 lets the check for a value of at least 0 prove that the initialisation stored
  // something here for the later calls.
  int is[] = {-1};
  EXPECT_EQ(ExitCodeOf([&] { grav0in_(&n, rp, ip, tp, is); }), -1) << Err();
  EXPECT_GE(is[0], 0);
  struct Case {
    double t, gravity;
  };
  // Between the two points gravity falls by 0.02 over 10 s, so t = 5 gives 9.81 - 0.01 = 9.80 and
  // t = 7.5 gives 9.81 - 0.015 = 9.795. At t = 20 the last value, 9.79, is held.
  for (const Case &c : {Case{0.0, 9.81}, Case{5.0, 9.80}, Case{7.5, 9.795}, Case{20.0, 9.79}}) {
    double t = c.t;
    double gravity = 0.0;
    grav0_(&n, &gravity, rp, ip, tp, is, &t);
    EXPECT_NEAR(gravity, c.gravity, 1e-12) << c.t;
    EXPECT_EQ(getgravity_(), gravity);
  }
}

// The presets are nonzero so that a source writing a zero into its output would be noticed.
TEST_F(Submodels, ZeroSourcesLeaveTheirOutputs) {
  int n = 1;
  double force = 3.5;
  double torque = -2.0;
  f000in_(&n, &force);
  t000in_(&n, &torque);
  EXPECT_EQ(force, 3.5);
  EXPECT_EQ(torque, -2.0);
  EXPECT_EQ(Err(), "");
}

// One rejected parameter set with the text expected ahead of the fatal closing. The comparison is
// exact, so every case may break one rule only.
struct Sqw00Check {
  const char *what;
  double frequency;
  double ratio;
  double delay;
  const char *message;
};

TEST_F(Submodels, Sqw00ParameterChecks) {
  const std::vector<Sqw00Check> cases = {
      {"zero frequency", 0.0, 25.0, 0.0,
       "\nSquare wave frequency must be strictly positive.\nParameter frequency = 0.\n"},
      {"frequency not a number", std::nan(""), 25.0, 0.0,
       "\nSquare wave frequency must be strictly positive.\nParameter frequency = nan.\n"},
      {"negative delay", 1.0, 25.0, -0.1,
       "\nPhase delay must be positive.\nParameter phase_delay = -0.1.\n"},
      {"zero ratio", 1.0, 0.0, 0.0,
       "\nPulse ratio must be strictly positive.\nParameter pulse_ratio = 0.\n"},
      {"ratio of 100", 1.0, 100.0, 0.0,
       "\nPulse ratio must be strictly lower than 100.\nParameter pulse_ratio = 100.\n"},
      // A half period of 5e-301 s cannot move a time of 1 s: the switching
      // would stay at one time for ever.
      {"period below the resolution of the time", 1e300, 50.0, 0.0,
       "\nSquare wave period too short: a switching time would not move the time.\nParameter "
       "frequency = "
       "1e+300.\n"},
  };
  // The final time is shared by the process and the resolution check depends on it, so it is saved
  // here and put back at the end of the test.
  const double finalTime = getfinaltime_();
  setfinaltime_(1.0);
  for (const Sqw00Check &c : cases) {
    SCOPED_TRACE(c.what);
    ClearCaptured();
    int n = 3;
    double rp[] = {c.frequency, c.ratio, 0.0, 1.0, c.delay};
    double rs[] = {0.0, 0.0};
    int is[] = {0, 0};
    EXPECT_EQ(ExitCodeOf([&] { sqw00in_(&n, rp, rs, is); }), 1);
    EXPECT_EQ(Err(), std::string(c.message) +
                         "\nFatal error in SQW00 instance 3.\nTerminating the program.\n");
  }
  // A period that still moves a time of 1 s passes.
  ClearCaptured();
  int n = 3;
  // The half period is 5e-16 s, while neighbouring doubles just above 1 lie about 2.2e-16 apart.
  // Adding it to 1 s therefore still gives a different time.
  double rp[] = {1e15, 50.0, 0.0, 1.0, 0.0};
  double rs[] = {0.0, 0.0};
  int is[] = {0, 0};
  EXPECT_EQ(ExitCodeOf([&] { sqw00in_(&n, rp, rs, is); }), -1) << Err();
  setfinaltime_(finalTime);
}

// Runs one initialised square wave over several calls. The arrays rs_ and is_ are members because
// the submodel keeps its state in them, so the result of an evaluation can depend on those made
// before it.
class SquareWave : public Submodels {
 protected:
  void SetUp() override {
    Submodels::SetUp();
    setstarttime_(0.0);
    int n = 1;
    sqw00in_(&n, rp_, rs_, is_);
    // A fatal failure in SetUp makes the test body be skipped, so no test evaluates a wave that
    // was not initialised.
    ASSERT_EQ(rs_[0], 1.0);
  }
  double Evaluate(double t, int flag) {
    int n = 1;
    // The preset is neither of the two levels, so an output that was not written cannot pass for
    // one.
    double out = -1.0;
    sqw00_(&n, &out, rp_, rs_, is_, &flag, &t);
    return out;
  }
  // 1 Hz, 25 % pulse, 0 outside and 1 during the pulse, 0.5 s delay.
  double rp_[5] = {1.0, 25.0, 0.0, 1.0, 0.5};
  // The second element holds the next switching time, which the tests follow from edge to edge.
  double rs_[2] = {0.0, 0.0};
  int is_[2] = {0, 0};
};

TEST_F(SquareWave, OutputSwitchesAtTheDelayedPulseEdges) {
  system_->firstCall = 1;
  EXPECT_EQ(Evaluate(0.0, 0), 0.0);
  EXPECT_EQ(rs_[1], 0.5);
  system_->firstCall = 0;
  // Branch-free evaluations every 1/16 s (exact in binary, so the edges at
  // 0.5, 0.75, 1.5, ... are met exactly), as restarts would make them.
  for (int i = 1; i <= 64; ++i) {
    const double t = i / 16.0;
    // A rising edge belongs to the pulse and a falling edge does not: t = 0.5 leaves a remainder
    // of 0 and expects 1, while t = 0.75 leaves 0.25 and expects 0.
    const double expected = t >= 0.5 && std::fmod(t - 0.5, 1.0) < 0.25 ? 1.0 : 0.0;
    // The loop stops at the first mismatch, since later outputs build on the state left by this
    // call.
    ASSERT_EQ(Evaluate(t, 0), expected) << "t = " << t;
  }
}

TEST_F(SquareWave, SwitchingTimesAreReportedAsTimedDiscontinuities) {
  system_->firstCall = 1;
  Evaluate(0.0, 0);
  system_->firstCall = 0;
  // A detection pass after a step from 0.4 to 0.6: the edge at 0.5 lies in
  // the step; the level stays until the integrator restarts there.
  SetTimeAtLastStep(0.4);
  SetTimeAtThisStep(0.6);
  Flags(2, 2);
  // At 0.6 s the pulse should already be on, yet the output is still 0. The pass only raises the
  // new flag from 2 to 6 and records 0.5 as the time of the discontinuity.
  EXPECT_EQ(Evaluate(0.6, 2), 0.0);
  EXPECT_EQ(NewFlag(), 6);
  EXPECT_EQ(GetTimeDiscon(), 0.5);
  // The restart at the edge takes the new level and schedules the next one.
  Flags(0, 0);
  EXPECT_EQ(Evaluate(0.5, 0), 1.0);
  // The next edge is the end of the pulse: 25 % of the 1 s period after 0.5.
  EXPECT_EQ(rs_[1], 0.75);
  // A step that ends before the next edge reports nothing.
  SetTimeAtLastStep(0.5);
  SetTimeAtThisStep(0.7);
  Flags(2, 2);
  EXPECT_EQ(Evaluate(0.7, 2), 1.0);
  EXPECT_EQ(NewFlag(), 2);
}

TEST_F(SquareWave, FirstCallRebuildsTheLevelFromTheTime) {
  struct Case {
    double t;
    double output;
    double next;
  };
  // With pulses starting at 0.5, 1.5 and so on, 1.1 lies past the first pulse and waits for 1.5,
  // while 1.6 lies inside the second and waits for 1.75. At exactly 1.75 the falling edge counts
  // as passed, so the output is 0 and the next edge is 2.5.
  for (const Case &c : {Case{0.2, 0.0, 0.5}, Case{0.6, 1.0, 0.75}, Case{1.1, 0.0, 1.5},
                        Case{1.6, 1.0, 1.75}, Case{1.75, 0.0, 2.5}}) {
    // Setting this for each case makes the level come from the time alone, not from the switching
    // time the previous case left behind.
    system_->firstCall = 1;
    EXPECT_EQ(Evaluate(c.t, 1), c.output) << c.t;
    EXPECT_DOUBLE_EQ(rs_[1], c.next) << c.t;
  }
}

TEST_F(Submodels, HelicalSpringRateFollowsTheTextbookFormula) {
  struct Case {
    double shear, coil, wire;
    int coils;
  };
  for (const Case &c :
       {Case{80e9, 0.02, 0.002, 10}, Case{79.3e9, 0.015, 0.0015, 7}, Case{44e9, 0.05, 0.006, 1}}) {
    double shear = c.shear, coil = c.coil, wire = c.wire;
    int coils = c.coils;
    // For the first case this is 80e9 * 1.6e-11 / (8 * 8e-6 * 10) = 2000 N/m. The tolerance below
    // scales with the rate, because the three rates differ in size.
    const double textbook = c.shear * std::pow(c.wire, 4) / (8.0 * std::pow(c.coil, 3) * c.coils);
    EXPECT_NEAR(helicspring_(&shear, &coil, &wire, &coils), textbook, 1e-12 * textbook);
  }
}

TEST_F(Submodels, Spr000aRateFromGeometryIsHeldInMetres) {
  int n = 1;
  // In mode 2 the rate in rp[0] is not used: its zero would bring a warning in mode 1, but here
  // Err() must stay empty.
  double rp[] = {0.0, 10.0, 80e9, 20.0, 2.0};
  int ip[] = {2, 10};
  double rs[] = {0.0, 0.0};
  int is[] = {0, 0, 0, 0};
  ASSERT_EQ(ExitCodeOf([&] { spr000ain_(&n, rp, ip, rs, is, nullptr, nullptr); }), -1);
  // The diameters go in as 20 and 2 mm and are overwritten in rp with metres, so the caller's
  // array no longer holds the values it was given.
  EXPECT_DOUBLE_EQ(rp[3], 0.02);
  EXPECT_DOUBLE_EQ(rp[4], 0.002);
  EXPECT_NEAR(rs[1], 2000.0, 1e-9);
  // The first element is the deflection that the force in rp[1] gives at the computed rate: 10 /
  // 2000 = 0.005 m.
  EXPECT_NEAR(rs[0], 10.0 / 2000.0, 1e-15);
  EXPECT_EQ(Err(), "");
}

// One parameter set with the complete text it must produce. An exit code of -1 marks a set that
// only warns and lets the program go on.
struct SpringCheck {
  const char *what;
  int mode;
  int coils;
  double rate;
  double shear, coil, wire;
  int exitCode;
  std::string messages;
};

// The coil count is checked in mode 1 too, although the rate is then given directly: a rate of 100
// with 0 or 1001 coils still ends the program.
TEST_F(Submodels, Spr000aParameterChecks) {
  const char *fatal = "\nFatal error in SPR000A instance 2.\nTerminating the program.\n";
  const std::vector<SpringCheck> cases = {
      {"negative rate", 1, 10, -1.0, 1, 1, 1, 1,
       std::string("\nSpring rate cannot be < 0 !\n") + fatal},
      {"zero rate warns", 1, 10, 0.0, 1, 1, 1, -1,
       "\nThe spring rate is equal to zero !!\n\nWarning in SPR000A instance 2.\n"},
      {"bad geometry", 2, 10, 1.0, -1.0, 0.0, 0.0, 1,
       std::string("\nMaterial shear modulus must be >= 0\nSpring diameter must be > 0"
                   "\nWire diameter must be > 0") +
           fatal},
      {"unknown mode", 3, 10, 1.0, 1.0, 1.0, 1.0, 1,
       std::string("\nspring stiffness mode must be in range [1..2].\n") + fatal},
      {"no coils", 1, 0, 100.0, 1, 1, 1, 1,
       std::string("\nnumber of active coils must be in range [1..1000].\n") + fatal},
      {"too many coils", 1, 1001, 100.0, 1, 1, 1, 1,
       std::string("\nnumber of active coils must be in range [1..1000].\n") + fatal},
  };
  for (const SpringCheck &c : cases) {
    SCOPED_TRACE(c.what);
    ClearCaptured();
    int n = 2;
    double rp[] = {c.rate, 1.0, c.shear, c.coil, c.wire};
    int ip[] = {c.mode, c.coils};
    double rs[] = {0.0, 0.0};
    int is[] = {0, 0, 0, 0};
    EXPECT_EQ(ExitCodeOf([&] { spr000ain_(&n, rp, ip, rs, is, nullptr, nullptr); }), c.exitCode);
    EXPECT_EQ(Err(), c.messages);
  }
}

TEST_F(Submodels, Spr000aComputesPowerOnlyWhenAsked) {
  int n = 1;
  double rp[] = {100.0, 5.0, 0.0, 1.0, 1.0};
  int ip[] = {1, 10};
  double rs[] = {0.0, 0.0};
  int is[] = {0, 0, 0, 0};
  spr000ain_(&n, rp, ip, rs, is, nullptr, nullptr);
  double v1 = 0.3, x1 = 0.02, v2 = -0.1, x2 = -0.01;
  // The presets of -7 show whether the first call, made with null print flags and before printing
  // is switched on, leaves power, activity and energy alone.
  double deflection = 0.0, rate = 0.0, power = -7.0, activity = -7.0, energy = -7.0;
  spr000a_(&n, &v1, &x1, &v2, &x2, &deflection, &rate, nullptr, &activity, &power, nullptr, &energy,
           rp, ip, rs, is);
  // The 0.05 is the force of 5 divided by the rate of 100. Both end displacements are added to it,
  // which gives 0.06.
  EXPECT_DOUBLE_EQ(deflection, 0.05 + 0.02 - 0.01);
  EXPECT_EQ(rate, 100.0);
  EXPECT_EQ(power, -7.0);
  EXPECT_EQ(activity, -7.0);
  EXPECT_EQ(energy, -7.0);

  // Power is written while a results row asks for it (print flag 2).
  ValidateRuntype(8);
  system_->runParams->printFlags = 2;
  SetIsPrinting(system_);
  // This comes to 100 * 0.06 * (0.3 - 0.1) = 1.2. All three outputs must show it, the activity as
  // an absolute value.
  const double p = 100.0 * deflection * (v1 + v2);
  int on = 1;
  spr000a_(&n, &v1, &x1, &v2, &x2, &deflection, &rate, &on, &activity, &power, &on, &energy, rp, ip,
           rs, is);
  EXPECT_DOUBLE_EQ(power, p);
  EXPECT_DOUBLE_EQ(activity, std::fabs(p));
  EXPECT_DOUBLE_EQ(energy, p);
  ClearIsPrinting(system_);
}

// End stops.
struct EndStopCase {
  const char *what;
  int firstCall, oldFlag;
  double x, v, a;
  int state;
  double xAfter, vAfter, aAfter, xdotAfter;
  int stateAfter, newFlagAfter;
};

// With an old flag of 0 the state is chosen anew from position and motion. With 2 it is kept, even
// at x = 1.01 with state 0, and a new flag of 3 reports that it no longer fits.
TEST_F(Submodels, EndStopLocksTheContactAndReportsWhenItNoLongerMatches) {
  const double lower = 0.0;
  const double upper = 1.0;
  const std::vector<EndStopCase> cases = {
      {"first call beyond the upper stop", 1, 0, 1.2, 0.3, 0.0, 0, 1.0, 0.0, 0.0, 0.0, 1, 0},
      {"pulling away from the upper stop", 0, 2, 1.0, 0.0, -5.0, 1, 1.0, 0.0, 0.0, 0.0, 1, 3},
      {"pressing on the upper stop", 0, 2, 1.0, 0.0, 2.0, 1, 1.0, 0.0, 0.0, 0.0, 1, 2},
      {"free between the stops", 0, 2, 0.5, 0.4, 1.0, 0, 0.5, 0.4, 1.0, 9.0, 0, 2},
      {"free but past the upper stop", 0, 2, 1.01, 0.4, 1.0, 0, 1.01, 0.4, 1.0, 9.0, 0, 3},
      {"arriving at the lower stop", 0, 0, -0.1, -1.0, 0.0, 0, 0.0, 0.0, 0.0, 0.0, -1, 0},
      {"leaving the lower stop", 0, 0, 0.0, 0.5, 0.0, -1, 0.0, 0.5, 0.0, 9.0, 0, 0},
  };
  for (const EndStopCase &c : cases) {
    SCOPED_TRACE(c.what);
    system_->firstCall = c.firstCall;
    Flags(c.oldFlag, c.oldFlag);
    // The preset of 9 for xdot tells the outcomes apart: contact overwrites it with 0, free motion
    // leaves it as it was.
    double x = c.x, v = c.v, a = c.a, xdot = 9.0, lo = lower, up = upper;
    int state = c.state;
    const int result = endst2_(&x, &xdot, &v, &a, &lo, &up, &state);
    EXPECT_EQ(x, c.xAfter);
    EXPECT_EQ(v, c.vAfter);
    EXPECT_EQ(a, c.aAfter);
    EXPECT_EQ(xdot, c.xdotAfter);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(NewFlag(), c.newFlagAfter);
    EXPECT_EQ(result, NewFlag());
  }
}

// Unlike endst2_, endstrc_ writes xdot in every case here, and it holds the velocity from before
// the impact: a speed of 2 at the upper stop gives v = -1 but xdot = 2.
TEST_F(Submodels, ReboundStopReversesTheVelocityWithTheRestitution) {
  struct Case {
    const char *what;
    int oldFlag;
    double x, v, a;
    int state;
    double vAfter, xdotAfter;
    int stateAfter, newFlagAfter;
  };
  const std::vector<Case> cases = {
      {"fast impact on the upper stop", 0, 1.0, 2.0, 0.0, 0, -1.0, 2.0, 1, 0},
      {"slow impact is stopped", 0, 1.0, 0.05, 0.0, 0, 0.0, 0.05, 1, 0},
      {"impact on the lower stop", 0, -0.2, -4.0, 0.0, 0, 2.0, -4.0, -1, 0},
      {"moving away from the upper stop", 2, 1.0, -1.0, 0.0, 1, -1.0, -1.0, 1, 3},
      {"free flight", 2, 0.5, 1.0, 3.0, 0, 1.0, 1.0, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    system_->firstCall = 0;
    Flags(c.oldFlag, c.oldFlag);
    // With a restitution of 0.5 an impact at -4 leaves at 2. An impact at 0.05 is below the
    // threshold of 0.1, so the velocity becomes 0 instead of -0.025.
    double x = c.x, v = c.v, a = c.a, xdot = 9.0, lo = 0.0, up = 1.0, threshold = 0.1,
           restitution = 0.5;
    int state = c.state;
    endstrc_(&x, &xdot, &v, &a, &lo, &up, &threshold, &restitution, &state);
    EXPECT_EQ(v, c.vAfter);
    EXPECT_EQ(xdot, c.xdotAfter);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(NewFlag(), c.newFlagAfter);
    // Only contact puts the mass exactly on a stop and clears its acceleration, so these two
    // checks are left out for free flight.
    if (c.stateAfter != 0) {
      EXPECT_EQ(a, 0.0);
      EXPECT_EQ(x, c.stateAfter == 1 ? 1.0 : 0.0);
    }
  }
}

TEST(SecondOrderLag, IsAtRestWhenTheOutputEqualsTheScaledInput) {
  // The output 3 equals 1.5 * 2 and the velocity is 0, so both derivatives must vanish whatever w
  // and zeta are. Their presets of 1 show that they are really written.
  double u = 2.0, x = 3.0, xdot = 1.0, v = 0.0, vdot = 1.0, k = 1.5, w = 7.0, zeta = 0.4;
  sndlag_(&u, &x, &xdot, &v, &vdot, &k, &w, &zeta);
  EXPECT_EQ(xdot, 0.0);
  EXPECT_EQ(vdot, 0.0);
}

// Closed-form unit-step response of x'' + 2 zeta w x' + w^2 x = w^2 k u from
// rest, against the lag's derivatives integrated with classical RK4.
double StepResponse(double k, double u, double w, double zeta, double t) {
  // Below a damping of 1 the response oscillates at the damped frequency; above it there are two
  // real roots. Exactly 1 must not be passed, since both roots then coincide and the last line
  // divides by s1 - s2 = 0.
  if (zeta < 1.0) {
    const double wd = w * std::sqrt(1.0 - zeta * zeta);
    return k * u *
           (1.0 - std::exp(-zeta * w * t) *
                      (std::cos(wd * t) + zeta / std::sqrt(1.0 - zeta * zeta) * std::sin(wd * t)));
  }
  const double r = std::sqrt(zeta * zeta - 1.0);
  const double s1 = -w * (zeta - r);
  const double s2 = -w * (zeta + r);
  return k * u * (1.0 + (s2 * std::exp(s1 * t) - s1 * std::exp(s2 * t)) / (s1 - s2));
}

TEST(SecondOrderLag, StepResponseMatchesTheClosedForm) {
  struct Case {
    double k, u, w, zeta;
  };
  for (const Case &c :
       {Case{2.0, 1.5, 10.0, 0.3}, Case{1.0, -0.5, 4.0, 2.0}, Case{0.5, 1.0, 25.0, 0.05}}) {
    SCOPED_TRACE(c.zeta);
    double state[2] = {0.0, 0.0};  // x, v
    // The lag takes its inputs by address, so the state and constants are copied into locals
    // first. The derivative of x lands in d[0] and that of v in d[1], matching the order of the
    // state.
    auto derivatives = [&](const double *s, double *d) {
      double u = c.u, x = s[0], v = s[1], k = c.k, w = c.w, zeta = c.zeta;
      sndlag_(&u, &x, &d[0], &v, &d[1], &k, &w, &zeta);
    };
    const double h = 1e-4;
    double worst = 0.0;
    // The 20000 steps of 1e-4 s cover 2 s. The input is constant, so the four stages need no time
    // of their own.
    for (int i = 1; i <= 20000; ++i) {
      double k1[2], k2[2], k3[2], k4[2], tmp[2];
      derivatives(state, k1);
      for (int j = 0; j < 2; ++j) tmp[j] = state[j] + 0.5 * h * k1[j];
      derivatives(tmp, k2);
      for (int j = 0; j < 2; ++j) tmp[j] = state[j] + 0.5 * h * k2[j];
      derivatives(tmp, k3);
      for (int j = 0; j < 2; ++j) tmp[j] = state[j] + h * k3[j];
      derivatives(tmp, k4);
      for (int j = 0; j < 2; ++j) state[j] += h / 6.0 * (k1[j] + 2 * k2[j] + 2 * k3[j] + k4[j]);
      // The state has just been advanced, so it belongs to time i * h. Keeping the largest error
      // tests the whole transient and not just the final value.
      worst = std::max(worst, std::fabs(state[0] - StepResponse(c.k, c.u, c.w, c.zeta, i * h)));
    }
    // The bound scales with the final value k * u, for example about 3e-9 for the first case; the
    // small absolute part allows for rounding.
    EXPECT_LT(worst, 1e-9 * std::fabs(c.k * c.u) + 1e-12);
  }
}

}  // namespace
