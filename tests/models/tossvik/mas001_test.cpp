// MAS001: the mass on an incline.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/kernel/kernel.h"
#include "models/tossvik/mas001.h"
#include "template/submodels/general_submodels.h"
#include "tests/runtime/kernel/kernel_fixture.h"

namespace {

// Checks the MAS001 submodel by running its set-up routine mas001in_ and then its evaluation
// mas001_ on parameters and stores held by the fixture. The set-up must come first, because it
// leaves m sin(angle) in rs_[0] and turns the angle in rp_[1] into radians, and the evaluation
// works from these. Evaluate gathers the results in out_, where a value still at the sentinel
// shows that the submodel did not write it.
class Mass : public tvktest::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(2, 2, 2);
    // The expected accelerations rest on this value: 2 kg at 30 degrees gives 1.0 * 9.80665 / 2 =
    // 4.903325.
    double g = 9.80665;
    setgravity_(&g);
  }
  // Evaluates the mass; the powers and rates start at the sentinel -7.
  void Evaluate(double v, double force, bool switches) {
    int n = 1;
    int on = 1;
    out_ = Outputs{};
    // A null switch means off. The later switch arguments stay null, yet the first pair also turns
    // on activity2 and energy2.
    mas001_(&n, &v, &out_.vdot, &x_, &out_.xdot, &out_.a, &force, switches ? &on : nullptr,
            &out_.activity1, &out_.power1, switches ? &on : nullptr, &out_.energy1, &out_.power2,
            nullptr, &out_.energy2, nullptr, &out_.activity2, rp_, rs_, is_);
  }
  struct Outputs {
    double vdot = -7, xdot = -7, a = -7, activity1 = -7, power1 = -7, energy1 = -7, power2 = -7,
           energy2 = -7, activity2 = -7;
  };
  // Mass and angle; the angle is in degrees only until mas001in_ overwrites it, so a second call
  // would convert it again.
  double rp_[2] = {2.0, 30.0};
  double rs_[1] = {0.0};
  int is_[3] = {0, 0, 0};
  double x_ = 0.25;
  Outputs out_;
};

TEST_F(Mass, AccelerationOnTheInclineAndTheAngleInRadians) {
  int n = 1;
  double velocity = 0.0, displacement = 0.0;
  mas001in_(&n, rp_, rs_, is_, &velocity, &displacement, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(rs_[0], 1.0, 1e-14) << "m sin(30 degrees)";
  EXPECT_NEAR(rp_[1], std::acos(-1.0) / 6.0, 1e-14);
  Evaluate(0.5, 0.0, false);
  EXPECT_NEAR(out_.a, 4.903325, 1e-12);
  EXPECT_EQ(out_.vdot, out_.a);
  EXPECT_EQ(out_.xdot, 0.5);
  // A force up the incline slows the mass: a = (m g sin - F) / m.
  Evaluate(0.5, 3.0, false);
  EXPECT_NEAR(out_.a, (9.80665 - 3.0) / 2.0, 1e-12);
  // Nothing else is written while no power is asked for.
  for (double value :
       {out_.activity1, out_.power1, out_.energy1, out_.power2, out_.energy2, out_.activity2})
    EXPECT_EQ(value, -7.0);
}

TEST_F(Mass, LevelGroundLeavesOnlyTheForce) {
  int n = 1;
  rp_[1] = 0.0;
  mas001in_(&n, rp_, rs_, is_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rs_[0], 0.0);
  Evaluate(1.0, 4.0, false);
  // Exact comparison works because sin(0) is exactly 0, leaving (0 - 4) / 2.
  EXPECT_EQ(out_.a, -2.0);
}

TEST_F(Mass, PowersAndTheirRates) {
  int n = 1;
  mas001in_(&n, rp_, rs_, is_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Moving backwards makes both powers negative (p1 is about -3.52, p2 about -3.92), so the
  // activities must differ from them in sign.
  const double v = -0.4;
  Evaluate(v, 1.0, true);
  const double p1 = out_.a * 2.0 * v;
  const double p2 = rs_[0] * 9.80665 * v;
  EXPECT_EQ(out_.power1, -7.0) << "powers only while a results row asks for them";
  EXPECT_DOUBLE_EQ(out_.energy1, p1);
  EXPECT_DOUBLE_EQ(out_.energy2, p2);
  EXPECT_DOUBLE_EQ(out_.activity1, std::fabs(p1));
  EXPECT_DOUBLE_EQ(out_.activity2, std::fabs(p2));

  ValidateRuntype(8);
  system_->runParams->printFlags = 2;
  SetIsPrinting(system_);
  Evaluate(v, 1.0, false);
  EXPECT_DOUBLE_EQ(out_.power1, p1);
  EXPECT_DOUBLE_EQ(out_.power2, p2);
  EXPECT_EQ(out_.energy1, -7.0);
  ClearIsPrinting(system_);
}

// NaN has to fail the positivity test, which a plain "mass <= 0" would let through; infinity
// passes it and meets the upper limit.
TEST_F(Mass, MassThatIsNotAPhysicalMassIsFatal) {
  const struct {
    double mass;
    const char *message;
  } cases[] = {
      {0.0, "\nMass must be positive\nParameter mass = 0.\n"},
      {-1.0, "\nMass must be positive\nParameter mass = -1.\n"},
      {std::nan(""), "\nMass must be positive\nParameter mass = nan.\n"},
      {HUGE_VAL, "\nMass must not exceed 1e30 kg\nParameter mass = inf.\n"},
      {1e300, "\nMass must not exceed 1e30 kg\nParameter mass = 1e+300.\n"},
  };
  for (const auto &c : cases) {
    ClearCaptured();
    // An instance other than 1 shows that the message carries the caller's number.
    int n = 4;
    rp_[0] = c.mass;
    TVK_EXPECT_EXIT_CODE(
        mas001in_(&n, rp_, rs_, is_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Err(), std::string(c.message) +
                         "\nFatal error in MAS001 instance 4.\nTerminating the program.\n");
  }
}

}  // namespace
