// The planar joints: parameter checks, the stabilised constraint residuals
// against the kinematics of the port points, the translational joint's
// forces against the gradient of the spring energy and the damper's power,
// powers, and the coincident-point case.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "libraries/planar/units.h"
#include "tests/libraries/planar/planar_fixture.h"

namespace {

using planartest::ExitCodeOf;
using planartest::InOrder;
using planartest::PlanarTest;
using namespace tvk::planar;

// Nine quantities of a port in interface units: angle (degree), x, y,
// angular velocity (rev/min), x velocity, y velocity, angular acceleration
// (units of 0.00174532925199433 rad/s^2), x and y acceleration.
struct PortState {
  // The accessors return references into q, so a test sets a quantity by name while Evaluate hands
  // over the addresses of the same storage by index. The order of the elements is therefore also
  // the argument order of the joint calls and must not change on its own.
  double q[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  double &angle() { return q[0]; }
  double &x() { return q[1]; }
  double &y() { return q[2]; }
  double &omega() { return q[3]; }
  double &vx() { return q[4]; }
  double &vy() { return q[5]; }
  double &alpha() { return q[6]; }
  double &ax() { return q[7]; }
  double &ay() { return q[8]; }
};

// Holds the arguments of one pivot joint call as plain members, so a test changes a member and
// evaluates again. Output members start at -1, which tells an output that was left alone from one
// computed as zero.
struct Pivot {
  // The two pointers act as switches: null leaves the requested powers and activities unwritten.
  // Element 0 of either result array belongs to the damper, element 1 to the spring.
  void Evaluate(double *powerRequest = nullptr, double *activityRequest = nullptr) {
    double *a = p1.q, *b = p2.q;
    plmpiv00_(&instance, &fx, &rx, &fy, &ry, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7],
              &a[8], &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &relativeAngle,
              &relativeOmega, &relativeAlpha, &damperPower, &springPower, powerRequest,
              &requested[0], nullptr, &requested[1], activityRequest, &activity[0], nullptr,
              &activity[1], rp, is);
  }
  int instance = 1;
  // Stiffness, damping and pin diameter, in the order in which the parameter check names them.
  // With the first two at zero a test sees only the constraint until it sets them.
  double rp[3] = {0.0, 0.0, 0.01};
  int is[1] = {0};
  double fx = 0, fy = 0, rx = -1, ry = -1;
  PortState p1, p2;
  double relativeAngle = -1, relativeOmega = -1, relativeAlpha = -1;
  double damperPower = -1, springPower = -1, requested[2] = {-1, -1}, activity[2] = {-1, -1};
};

// Counterpart of Pivot for the translational joint. Evaluate yields residuals, lengths and powers,
// while Force asks the joint's force functions directly from the current members, so neither needs
// the other to have run first. The parameter order differs from Pivot: damping comes third here.
struct Slider {
  void Evaluate(double *powerRequest = nullptr) {
    double *a = p1.q, *b = p2.q;
    plmtra10_(&instance, &fx, &fy, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8],
              &lineForce, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &lambda1,
              &lineResidual, &lambda2, &angleResidual, &length, &lengthVelocity,
              &lengthAcceleration, &damperPower, &springPower, powerRequest, &requested[0], nullptr,
              &requested[1], nullptr, nullptr, nullptr, nullptr, rp, is);
  }
  // Returns the force on port 1, x for axis 0 and y for any other value. Positions, angles and the
  // linear velocities go in, but no angular velocity or acceleration, since those arguments are
  // skipped in the lists of both ports.
  double Force(int axis) {
    double *a = p1.q, *b = p2.q;
    auto f = axis == 0 ? plmtra10_macro0_ : plmtra10_macro1_;
    return f(&instance, &a[0], &a[1], &a[2], &a[4], &a[5], &lineForce, &b[0], &b[1], &b[2], &b[4],
             &b[5], &lambda1, &lambda2, rp, is);
  }
  int instance = 1;
  double rp[3] = {0.0, 0.0, 0.0};  // stiffness, free length, damping
  int is[1] = {0};
  double fx = 0, fy = 0, lineForce = 0, lambda1 = 0, lambda2 = 0;
  PortState p1, p2;
  double lineResidual = -1, angleResidual = -1;
  double length = -1, lengthVelocity = -1, lengthAcceleration = -1;
  double damperPower = -1, springPower = -1, requested[2] = {-1, -1};
};

class Joints : public PlanarTest {
 protected:
  void SetUp() override {
    PlanarTest::SetUp();
    MakePlanarSystem(1, 8);
  }
};

// Runs the parameter checks of both joints from a table. The expected texts are the case's
// messages followed by the fatal line, so a check that stopped at the first bad value would fail
// the case with three bad values.
TEST_F(Joints, ParameterChecksEndInOneFatalExit) {
  struct Case {
    const char *name;
    // Pivot: stiffness, damping, pin diameter; slider: stiffness, free
    // length, damping.
    double rp[3];
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"PLMPIV00", {-1.0, 0.0, 0.0}, {"\nspring stiffness must be positive.\n"}},
      {"PLMPIV00", {0.0, -1.0, 0.0}, {"\ndamping coefficient must be positive.\n"}},
      {"PLMPIV00", {0.0, 0.0, -1.0}, {"\ndiameter of pin must be positive.\n"}},
      {"PLMPIV00",
       {-1.0, -1.0, -1.0},
       {"\nspring stiffness must be positive.\n", "\ndamping coefficient must be positive.\n",
        "\ndiameter of pin must be positive.\n"}},
      {"PLMTRA10", {-1.0, 0.0, 0.0}, {"\nspring stiffness must be positive.\n"}},
      {"PLMTRA10", {0.0, -1.0, -1.0}, {"\ndamping coefficient must be positive.\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.messages.back());
    // The text captured for an earlier case must go, because the search below counts how often a
    // phrase occurs in the whole error output.
    ClearCaptured();
    int instance = 3;
    int is[1] = {0};
    double f1 = 0, f2 = 0;
    double rp[3] = {c.rp[0], c.rp[1], c.rp[2]};
    const bool pivot = std::string(c.name) == "PLMPIV00";
    // The expected code is 1 when the call ends the run. A body that returns normally gives -1, as
    // the zero-value check at the end of this test relies on.
    EXPECT_EQ(ExitCodeOf([&] {
                if (pivot)
                  plmpiv00in_(&instance, rp, is, &f1, &f2, nullptr, nullptr, nullptr, nullptr);
                else
                  plmtra10in_(&instance, rp, is, &f1, &f2, nullptr, nullptr, nullptr, nullptr);
              }),
              1);
    std::vector<std::string> expected = c.messages;
    expected.push_back(std::string("\nFatal error in ") + c.name +
                       " instance 3.\nTerminating the program.\n");
    EXPECT_TRUE(InOrder(Err(), expected));
    if (!pivot) {
      // The first and the last occurrence coincide only if the phrase is there once or not at all,
      // and the ordered check above has already covered its absence.
      EXPECT_EQ(Err().find("must be positive"), Err().rfind("must be positive"))
          << "a negative free length is no error: only the damping is reported";
    }
  }
  int instance = 1;
  double zeros[3] = {0, 0, 0};
  // Zero is the border value: the messages say "positive", yet only negative values are refused.
  // Both calls share one body, so an exit from either would change the code.
  EXPECT_EQ(ExitCodeOf([&] {
              plmpiv00in_(&instance, zeros, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
              plmtra10in_(&instance, zeros, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
            }),
            -1)
      << "zero values are accepted";
}

// The expected values fix the residual as 25 gap + 10 gap velocity + gap acceleration, with the
// gap taken as port 1 minus port 2. The state builds up through the test, so each step adds to the
// one before.
TEST_F(Joints, PivotResidualsAreTheStabilisedGap) {
  Pivot pivot;
  pivot.p1.x() = pivot.p2.x() = 1.5;
  pivot.Evaluate();
  EXPECT_EQ(pivot.rx, 0.0);
  EXPECT_EQ(pivot.ry, 0.0);
  pivot.p1.x() = 1.51;
  pivot.Evaluate();
  // The gap of 0.01 times 25 gives 0.25. A tolerance is needed because 1.51 - 1.5 is not exactly
  // 0.01 in binary.
  EXPECT_NEAR(pivot.rx, 0.25, 1e-14);
  pivot.p1.vy() = 0.2;
  pivot.p2.ay() = 3.0;
  pivot.Evaluate();
  // The y positions are still equal, so only the rates count: 10 * 0.2 from port 1 less the
  // acceleration 3 of port 2 gives -1.
  EXPECT_DOUBLE_EQ(pivot.ry, 10.0 * 0.2 - 3.0);
  pivot.p1.angle() = 30.0;
  pivot.p2.omega() = 5.0;
  pivot.p1.alpha() = 7.0;
  pivot.Evaluate();
  // Relative quantities are also port 1 minus port 2 and stay in interface units: 30 - 0, 0 - 5
  // and 7 - 0.
  EXPECT_EQ(pivot.relativeAngle, 30.0);
  EXPECT_EQ(pivot.relativeOmega, -5.0);
  EXPECT_EQ(pivot.relativeAlpha, 7.0);
}

TEST_F(Joints, PivotSpringAndDamperPowers) {
  Pivot pivot;
  pivot.rp[0] = 1.0;
  pivot.rp[1] = 0.5;
  pivot.p1.angle() = 90.0;
  pivot.p1.omega() = 60.0;
  double request = 1.0, activity = 1.0;
  pivot.Evaluate(&request, &activity);
  // Spring torque 1 * 90 at 60 rev/min, which is 2 pi rad/s, gives about 565.5. The factor 2 pi /
  // 60 is applied once, because stiffness is per degree and the torque needs no conversion.
  EXPECT_DOUBLE_EQ(pivot.requested[1], 90.0 * 60.0 * 2.0 * kPi / 60.0);
  // The damping is per rev/min, so the torque is 0.5 * 60 = 30 and only the second speed factor is
  // converted: 30 * 2 pi, about 188.5.
  EXPECT_DOUBLE_EQ(pivot.requested[0], 0.5 * 60.0 * 60.0 * 2.0 * kPi / 60.0);
  // Turning back at a positive angle releases the spring, so its power changes sign. The activity
  // is the magnitude of the power and stays positive.
  pivot.p1.omega() = -60.0;
  pivot.Evaluate(&request, &activity);
  EXPECT_LT(pivot.requested[1], 0.0);
  EXPECT_DOUBLE_EQ(pivot.activity[1], -pivot.requested[1]);
  // The regular power outputs are separate arguments. They keep their start value although the
  // requested powers were computed in the same call.
  EXPECT_EQ(pivot.damperPower, -1.0);
  EXPECT_EQ(pivot.springPower, -1.0);
  // A fresh object is needed, since the arrays of the first one already hold results and could not
  // show that nothing was written.
  Pivot quiet;
  quiet.p1.omega() = 60.0;
  quiet.Evaluate();
  EXPECT_EQ(quiet.requested[0], -1.0) << "no pointer, power output off: nothing written";
  EXPECT_EQ(quiet.activity[1], -1.0);
}

// Level 1 makes a joint declare its node and ports in the record; level 2 makes it set the port
// accelerations to zero. The pivot and then the slider are taken through these passes.
TEST_F(Joints, JointPassesDeclareAndZeroThePorts) {
  Pivot pivot;
  pivot.instance = 4;
  // Port 2 lives in the variable array so that the joint can turn its addresses into indexes. The
  // layout is x, y, angle, then the six rates, which is why the call below passes elements 2, 0, 1
  // before 3 to 8 and the x acceleration has index 7.
  double *v = system_->variables;  // ports in the variable array for their indexes
  pivot.p1.angle() = 90.0;
  system_->constructionLevel = 1;
  double *a = pivot.p1.q;
  v[0] = 0.25;  // x of port 2
  v[1] = -0.5;  // y of port 2
  plmpiv00_(&pivot.instance, &pivot.fx, &pivot.rx, &pivot.fy, &pivot.ry, &a[0], &a[1], &a[2], &a[3],
            &a[4], &a[5], &a[6], &a[7], &a[8], &v[2], &v[0], &v[1], &v[3], &v[4], &v[5], &v[6],
            &v[7], &v[8], &pivot.relativeAngle, &pivot.relativeOmega, &pivot.relativeAlpha, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            pivot.rp, pivot.is);
  const PLMSubmodel &node = *FindSubmodel("PLMPIV00", 4);
  EXPECT_EQ(node.kind, kJunction);
  EXPECT_EQ(node.junctionType, kRevolute);
  ASSERT_EQ(node.ports.size(), 2u);
  EXPECT_EQ(node.ports[0]->linkIndex, -1) << "port 1 lies outside the variable array";
  // acos(0) is pi / 2, so the 90 degrees of the port are recorded in radians.
  EXPECT_NEAR(node.ports[0]->angle, std::acos(0.0), 1e-15);
  EXPECT_EQ(node.ports[1]->linkIndex, 7) << "the x acceleration of port 2";
  EXPECT_EQ(node.ports[1]->x, 0.25);
  EXPECT_EQ(node.ports[1]->secondIndex, 0);
  EXPECT_EQ(node.ports[1]->y, -0.5);
  EXPECT_EQ(node.ports[1]->thirdIndex, 1);

  Slider slider;
  system_->constructionLevel = 1;
  slider.p1.angle() = 180.0;
  slider.Evaluate();
  EXPECT_EQ(FindSubmodel("PLMTRA10", 1)->junctionType, kTranslational);
  EXPECT_NEAR(FindSubmodel("PLMTRA10", 1)->ports[0]->angle, kPi, 1e-13) << "in radians";
  // The caller's angle goes to radians and back, which may cost a rounding, hence a tolerance
  // instead of exact equality.
  EXPECT_NEAR(slider.p1.angle(), 180.0, 1e-12) << "converted back";

  system_->constructionLevel = 2;
  // Any nonzero start value will do; without one the zeros checked below would prove nothing.
  for (PortState *p : {&slider.p1, &slider.p2}) p->ax() = p->ay() = p->alpha() = 9.0;
  slider.Evaluate();
  for (PortState *p : {&slider.p1, &slider.p2}) {
    EXPECT_EQ(p->ax(), 0.0);
    EXPECT_EQ(p->ay(), 0.0);
    EXPECT_EQ(p->alpha(), 0.0);
  }
  EXPECT_EQ(slider.lineResidual, -1.0) << "no residual in the assembly passes";
}

// Port 2 is placed 2 units from (1, 2) along the 30 degree axis of port 1, at about (2.732, 3).
// The line residual passes through sines and cosines and gets a tolerance; the angle residual is a
// difference of equal angles and is exactly zero.
TEST_F(Joints, SliderOnItsAxisWithParallelFramesHasZeroResiduals) {
  Slider slider;
  slider.p1.angle() = slider.p2.angle() = 30.0;
  const double c = std::cos(30.0 * kDegree), s = std::sin(30.0 * kDegree);
  slider.p1.x() = 1.0;
  slider.p1.y() = 2.0;
  slider.p2.x() = 1.0 + 2.0 * c;
  slider.p2.y() = 2.0 + 2.0 * s;
  slider.Evaluate();
  EXPECT_NEAR(slider.lineResidual, 0.0, 1e-14);
  EXPECT_EQ(slider.angleResidual, 0.0);
}

// Along a smooth motion of both port frames the line residual equals
// e'' + 10 e' + 25 e of the distance e of the port-2 point from the port-1
// axis, computed by central differences, less the omega1^2 e term that the
// residual leaves out (zero on the constraint).
TEST_F(Joints, SliderLineResidualFollowsTheDistanceFromTheAxis) {
  // The rates are the hand-made derivatives of the positions, divided by the unit constants where
  // the interface is not in SI. A change to one position formula needs matching changes in its
  // velocity and acceleration. Port 2 follows the angle of port 1 but its angular rates stay zero,
  // so only the line residual can be compared here.
  auto pose = [](double t, PortState &p1, PortState &p2) {
    const double theta1 = 0.3 + 0.8 * t - 0.4 * t * t;  // rad
    p1.angle() = theta1 / kDegree;
    p1.omega() = (0.8 - 0.8 * t) / kRevPerMinute;
    p1.alpha() = -0.8 / kAngularAcceleration;
    p1.x() = 0.5 * t * t;
    p1.vx() = t;
    p1.ax() = 1.0;
    p1.y() = std::sin(t);
    p1.vy() = std::cos(t);
    p1.ay() = -std::sin(t);
    p2.x() = 1.0 + 0.2 * t;
    p2.vx() = 0.2;
    p2.ax() = 0.0;
    p2.y() = 0.4 - t * t * t;
    p2.vy() = -3 * t * t;
    p2.ay() = -6 * t;
    p2.angle() = p1.angle();
  };
  auto distance = [&](double t) {
    PortState a, b;
    pose(t, a, b);
    const double theta = a.angle() * kDegree;
    // Projects the vector from port 1 to port 2 on the normal (-sin, cos) of the port-1 axis. At t
    // = 0 this is -sin(0.3) * 1 + cos(0.3) * 0.4, about 0.087.
    return -std::sin(theta) * (b.x() - a.x()) + std::cos(theta) * (b.y() - a.y());
  };
  for (double t : {0.0, 0.37, 1.2}) {
    SCOPED_TRACE(t);
    Slider slider;
    pose(t, slider.p1, slider.p2);
    slider.Evaluate();
    // The second difference divides by h squared, 1e-8, so rounding near 1e-16 grows to about
    // 1e-8, still below the tolerance. A step of 1e-6 would raise it to about 1e-4.
    const double h = 1e-4;
    const double e = distance(t);
    const double e1 = (distance(t + h) - distance(t - h)) / (2 * h);
    const double e2 = (distance(t + h) - 2 * e + distance(t - h)) / (h * h);
    const double omega1 = slider.p1.omega() * kRevPerMinute;
    // The true second derivative contains -omega1^2 e, so adding the term back cancels it. It
    // cannot be dropped: at t = 0 it is 0.64 * 0.087, about 0.055, far above the tolerance.
    EXPECT_NEAR(slider.lineResidual, e2 + 10 * e1 + 25 * e + omega1 * omega1 * e, 1e-6);
  }
}

// Isolates the force contributions by zeroing the stiffness or the damping between calls of Force.
// The multipliers and the 1-D force are still zero during the spring and damper checks, so no
// reaction mixes in.
TEST_F(Joints, SliderForcesAreTheSpringGradientAndTheDamperPower) {
  std::mt19937 generator(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int sample = 0; sample < 10; ++sample) {
    SCOPED_TRACE(sample);
    Slider slider;
    const double k = 40.0, L0 = 0.3, c = 2.5;
    slider.rp[0] = k;
    slider.rp[1] = L0;
    slider.rp[2] = c;
    for (PortState *p : {&slider.p1, &slider.p2}) {
      p->x() = u(generator);
      p->y() = u(generator);
      p->vx() = u(generator);
      p->vy() = u(generator);
      p->angle() = 180.0 * u(generator);
    }
    // Spring alone: the force on port 1 is minus the gradient of
    // k (L - L0)^2 / 2 with respect to port 1's position.
    auto energy = [&](double x, double y) {
      // Only port 1 moves in this energy and port 2 stays fixed, which makes the gradient that of
      // port 1 alone.
      const double L = std::hypot(x - slider.p2.x(), y - slider.p2.y());
      return 0.5 * k * (L - L0) * (L - L0);
    };
    const double h = 1e-6, x = slider.p1.x(), y = slider.p1.y();
    const double gx = (energy(x + h, y) - energy(x - h, y)) / (2 * h);
    const double gy = (energy(x, y + h) - energy(x, y - h)) / (2 * h);
    slider.rp[2] = 0.0;
    EXPECT_NEAR(slider.Force(0), -gx, 1e-7);
    EXPECT_NEAR(slider.Force(1), -gy, 1e-7);
    // Damper alone: its force times the relative velocity is -c (dL/dt)^2.
    slider.rp[0] = 0.0;
    slider.rp[2] = c;
    // D and w are both port 1 minus port 2, so their product over the length is the rate at which
    // the distance grows. Reversing only one of them would turn the sign of the expected power.
    const double Dx = x - slider.p2.x(), Dy = y - slider.p2.y();
    const double wx = slider.p1.vx() - slider.p2.vx(), wy = slider.p1.vy() - slider.p2.vy();
    const double Ldot = (Dx * wx + Dy * wy) / std::hypot(Dx, Dy);
    EXPECT_NEAR(slider.Force(0) * wx + slider.Force(1) * wy, -c * Ldot * Ldot, 1e-12);
    // A 1-D force F pushes port 1 away from port 2 along the line; the
    // reactions act normal to the port axes.
    slider.rp[2] = 0.0;
    slider.lineForce = 3.0;
    slider.lambda1 = 0.7;
    slider.lambda2 = -0.2;
    const double a1 = slider.p1.angle() * kDegree, a2 = slider.p2.angle() * kDegree;
    const double L = std::hypot(Dx, Dy);
    // The reaction of a multiplier is lambda (sin a, -cos a) with the angle of its own port. With
    // lambda2 = -0.2 this gives -0.2 sin(a2) in x and +0.2 cos(a2) in y.
    EXPECT_NEAR(slider.Force(0), 3.0 * Dx / L + 0.7 * std::sin(a1) - 0.2 * std::sin(a2), 1e-12);
    EXPECT_NEAR(slider.Force(1), 3.0 * Dy / L - 0.7 * std::cos(a1) + 0.2 * std::cos(a2), 1e-12);
  }
}

// Two translational joints evaluated in turn while their port angles change
// (an angle again, both joints at one angle, the two ports at one angle,
// zero of either sign): the residual and both force functions turn by the
// angles of that joint's own ports at that moment.
TEST_F(Joints, SlidersInTurnEachUseTheirOwnCurrentAngles) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Both joints keep the default instance number 1, so the number cannot tell them apart and only
  // the angles passed in can give the right result.
  Slider sliders[2];
  // {joint 0 port 1, joint 0 port 2, joint 1 port 1, joint 1 port 2}, degree
  const double angles[][4] = {{0.0, 30.0, 30.0, 0.0},    {0.0, 30.0, 30.0, -0.0},
                              {12.5, 30.0, 12.5, 30.0},  {12.5, -170.0, -170.0, 12.5},
                              {-0.0, 725.0, 45.0, 45.0}, {1e-300, 725.0, 45.0, 90.0}};
  for (const auto &row : angles)
    for (int j = 0; j < 2; ++j) {
      Slider &slider = sliders[j];
      const double a1 = row[2 * j], a2 = row[2 * j + 1];
      SCOPED_TRACE("joint " + std::to_string(j) + " at " + std::to_string(a1) + " and " +
                   std::to_string(a2) + " degree");
      slider.p1.angle() = a1;
      slider.p2.angle() = a2;
      for (PortState *p : {&slider.p1, &slider.p2}) {
        // New points are drawn for every evaluation, so a residual left from an earlier one would
        // not match.
        p->x() = u(generator);
        p->y() = u(generator);
      }
      slider.lambda1 = u(generator);
      slider.lambda2 = u(generator);
      const double c1 = std::cos(a1 * kDegree), s1 = std::sin(a1 * kDegree);
      const double c2 = std::cos(a2 * kDegree), s2 = std::sin(a2 * kDegree);
      const double dx = slider.p2.x() - slider.p1.x(), dy = slider.p2.y() - slider.p1.y();
      // No spring, damper or 1-D force: only the reactions, normal to the
      // port axes.
      EXPECT_DOUBLE_EQ(slider.Force(0), slider.lambda1 * s1 + slider.lambda2 * s2);
      EXPECT_DOUBLE_EQ(slider.Force(1), -slider.lambda1 * c1 - slider.lambda2 * c2);
      // At rest the line residual is 25 times the distance of the port-2
      // point from the port-1 axis.
      slider.Evaluate();
      EXPECT_NEAR(slider.lineResidual, 25.0 * (-s1 * dx + c1 * dy), 1e-13);
    }
}

// At zero distance the line between the points has no direction and D / L would be 0 / 0. Spring,
// damper and 1-D force are all given nonzero parameters, so any of them still acting would show in
// the forces.
TEST_F(Joints, SliderWithCoincidentPortPointsIsDefined) {
  Slider slider;
  slider.rp[0] = 10.0;
  slider.rp[1] = 0.5;
  slider.rp[2] = 3.0;
  slider.p1.angle() = 30.0;
  slider.p2.angle() = 30.0;
  slider.p1.x() = slider.p2.x() = 0.25;
  slider.p1.y() = slider.p2.y() = -1.0;
  slider.p1.vx() = 1.0;
  slider.lineForce = 2.0;
  slider.lambda1 = 0.5;
  SetIsPrinting(system_);  // length outputs are computed when visible
  // This must hold for the length checks to mean anything: when not visible, the length outputs
  // would stay at -1.
  ASSERT_EQ(isvisible_(), 1);
  double request = 1.0;
  slider.Evaluate(&request);
  EXPECT_EQ(slider.length, 0.0);
  EXPECT_EQ(slider.lengthVelocity, 0.0);
  EXPECT_EQ(slider.lengthAcceleration, 0.0);
  EXPECT_EQ(slider.requested[0], 0.0);
  EXPECT_EQ(slider.requested[1], 0.0);
  EXPECT_TRUE(std::isfinite(slider.lineResidual));
  // Only the first reaction is left, 0.5 (sin 30, -cos 30), about (0.25, -0.433).
  EXPECT_DOUBLE_EQ(slider.Force(0), 0.5 * std::sin(30.0 * kDegree));
  EXPECT_DOUBLE_EQ(slider.Force(1), -0.5 * std::cos(30.0 * kDegree));
}

TEST_F(Joints, SliderLengthOutputs) {
  Slider slider;
  slider.rp[0] = 10.0;
  slider.rp[1] = 0.5;
  slider.rp[2] = 3.0;
  slider.p2.x() = 3.0;
  slider.p2.y() = 4.0;
  slider.p2.vx() = 1.0;
  slider.p2.vy() = 2.0;
  slider.p2.ay() = 1.0;
  SetIsPrinting(system_);
  double request = 1.0;
  slider.Evaluate(&request);
  // L = 5, dL/dt = d.v / L = 11 / 5, d2L/dt2 = (d.a + |v|^2 - (dL/dt)^2) / L.
  EXPECT_DOUBLE_EQ(slider.length, 5.0);
  // The vector (3, 4) times the velocity (1, 2) is 11, and 11 / 5 = 2.2. The acceleration below is
  // then (4 + 5 - 4.84) / 5 = 0.832.
  EXPECT_DOUBLE_EQ(slider.lengthVelocity, 2.2);
  EXPECT_DOUBLE_EQ(slider.lengthAcceleration, (4.0 + 5.0 - 2.2 * 2.2) / 5.0);
  // Damper power is c (dL/dt)^2 = 3 * 4.84 = 14.52. Spring power is the force 10 * (5 - 0.5) = 45
  // times 2.2, which is 99.
  EXPECT_DOUBLE_EQ(slider.requested[0], 3.0 * 2.2 * 2.2);
  EXPECT_DOUBLE_EQ(slider.requested[1], 10.0 * 2.2 * (5.0 - 0.5));
  ClearIsPrinting(system_);
  // A distance is never negative, so this marker cannot be confused with a computed length.
  slider.length = -7.0;
  slider.Evaluate();
  EXPECT_EQ(slider.length, -7.0) << "not visible: the length outputs are left";
}

}  // namespace
