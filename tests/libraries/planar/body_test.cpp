// PLMDBOD0: parameter checks, initial placement by the three coordinate
// references, the dynamics of a rigid body against Newton-Euler by hand,
// the port functions against finite differences in time, and the
// declaration and assembly passes.
#include <cmath>
#include <random>
#include <vector>

#include "libraries/planar/units.h"
#include "tests/libraries/planar/planar_fixture.h"
#include "template/submodels/general_submodels.h"

namespace {

using planartest::ExitCodeOf;
using planartest::InOrder;
using planartest::PlanarTest;
using namespace tvk::planar;

// One body instance with its tables and every argument of its entries, in
// interface units (degree, rev/min).
struct Body {
  // Fills the parameter table as five leading entries, then dx, dy and phi for every port, then
  // mass and inertia. With two ports that is 13 entries: dx at 5 and 6, dy at 7 and 8, phi at 9
  // and 10, mass at 11, inertia at 12.
  Body(int ports1, int ports2) : n1(ports1), n2(ports2) {
    const int n = n1 + n2;
    rp.assign(size_t(3 * n + 7), 0.0);
    rp[size_t(3 * n + 5)] = 2.0;  // mass
    rp[size_t(3 * n + 6)] = 0.5;  // inertia
    // The per-port arrays get exactly the length of their side, so an entry may touch only n1 or
    // n2 elements. Side 1 has one array more than side 2, the angular acceleration al1.
    for (auto *side : {&a1, &x1, &y1, &vx1, &vy1, &al1, &ax1, &ay1, &t1, &fx1, &fy1})
      side->assign(size_t(n1), 0.0);
    for (auto *side : {&a2, &x2, &y2, &vx2, &vy2, &ax2, &ay2, &t2, &fx2, &fy2})
      side->assign(size_t(n2), 0.0);
  }
  int ports() const { return n1 + n2; }
  // The port number p runs through both sides, side 1 first, so port k of side 2 is p = n1 + k.
  // The accessors return references into rp, and a test sees in them what the initialisation has
  // rewritten.
  double &dx(int p) { return rp[size_t(5 + p)]; }
  double &dy(int p) { return rp[size_t(5 + ports() + p)]; }
  double &phi(int p) { return rp[size_t(5 + 2 * ports() + p)]; }
  double &mass() { return rp[size_t(5 + 3 * ports())]; }
  double &inertia() { return rp[size_t(6 + 3 * ports())]; }

  // The state array is ordered x, y, angle, x velocity, y velocity, angular velocity, but the
  // entry takes the angle and angular velocity first. The indexes 2, 5, 0, 1, 3, 4 make that
  // translation.
  void Initialise(double *states) {
    plmdbod0in_(&instance, &n1, &n2, rp.data(), ip, tp, rs, is, &states[2], &states[5], &states[0],
                &states[1], &states[3], &states[4], &depth, nullptr, nullptr, nullptr, nullptr);
  }
  // Both requests are null by default. The results in `requested` and `activity` then keep their
  // starting value of -1, which shows whether the entry wrote to them.
  void Evaluate(double *powerRequest = nullptr, double *activityRequest = nullptr) {
    plmdbod0_(&instance, &n1, &n2, a1.data(), x1.data(), y1.data(), vx1.data(), vy1.data(),
              al1.data(), ax1.data(), ay1.data(), t1.data(), fx1.data(), fy1.data(), a2.data(),
              x2.data(), y2.data(), vx2.data(), vy2.data(), ax2.data(), ay2.data(), t2.data(),
              fx2.data(), fy2.data(), &angle, &angleDot, &omega, &omegaDot, &alpha, &x, &xDot, &y,
              &yDot, &vx, &vxDot, &vy, &vyDot, &power1, &power2, powerRequest, &requested[0],
              nullptr, &requested[1], activityRequest, &activity[0], nullptr, &activity[1],
              rp.data(), ip, tp, rs, is);
  }
  // Port functions of port k of `side`.
  double Theta(int side, int k) {
    // The port number k counts from zero within its side. The function reads the body's current
    // `angle`, so a test may set the fields and call it without a preceding Evaluate.
    return (side == 1 ? plmdbod0_theta1_ : plmdbod0_theta2_)(&instance, &n1, &n2, &k, &angle,
                                                             rp.data(), ip, tp, rs, is, &zero);
  }
  double Xa(int side, int k) {
    return (side == 1 ? plmdbod0_xa1_ : plmdbod0_xa2_)(&instance, &n1, &n2, &k, &angle, &x,
                                                       rp.data(), ip, tp, rs, is, &zero);
  }
  double Ya(int side, int k) {
    return (side == 1 ? plmdbod0_ya1_ : plmdbod0_ya2_)(&instance, &n1, &n2, &k, &angle, &y,
                                                       rp.data(), ip, tp, rs, is, &zero);
  }
  double Vx(int side, int k) {
    // The velocity functions need the angle to turn the offset and omega to form the rotational
    // part, but not the position of the body.
    return (side == 1 ? plmdbod0_vx1_ : plmdbod0_vx2_)(&instance, &n1, &n2, &k, &angle, &omega, &vx,
                                                       rp.data(), ip, tp, rs, is, &zero);
  }
  double Vy(int side, int k) {
    return (side == 1 ? plmdbod0_vy1_ : plmdbod0_vy2_)(&instance, &n1, &n2, &k, &angle, &omega, &vy,
                                                       rp.data(), ip, tp, rs, is, &zero);
  }
  // Unlike the position and velocity functions, which compute on each call, this returns what the
  // last Evaluate left in the output arrays. It does not follow later changes of angle or omega.
  double PortAx(int side, int k) { return (side == 1 ? ax1 : ax2)[size_t(k)]; }
  double PortAy(int side, int k) { return (side == 1 ? ay1 : ay2)[size_t(k)]; }

  int instance = 1, n1, n2, zero = 0;
  std::vector<double> rp;
  // Frame index, contour option and coordinates reference, in the order the parameter test sets
  // them. The defaults pass all three range checks, and reference 3 means offsets from the
  // reference point.
  int ip[3] = {0, 1, 3};
  char none[5] = "none";
  // Points into this same object, so a copied or moved Body would still refer to the text of the
  // old one. Keep bodies where they were built.
  char *tp[1] = {none};
  // Elements 2 and 3 carry the angle in radians and the angular velocity in rad/s between the body
  // and the assembly. The declaration pass writes them and the assembly pass reads them back.
  double rs[4] = {0, 0, 0, 0};
  // The first six elements receive the indexes of the states in the state array, the last one that
  // of the depth.
  int is[7] = {0, 0, 0, 0, 0, 0, 0};
  double depth = 0.0;
  std::vector<double> a1, x1, y1, vx1, vy1, al1, ax1, ay1, t1, fx1, fy1;
  std::vector<double> a2, x2, y2, vx2, vy2, ax2, ay2, t2, fx2, fy2;
  double angle = 0, angleDot = 0, omega = 0, omegaDot = 0, alpha = 0, x = 0, xDot = 0, y = 0,
         yDot = 0, vx = 0, vxDot = 0, vy = 0, vyDot = 0, power1 = -1, power2 = -1;
  // No power expected in these tests equals -1, so a remaining -1 means that nothing was written.
  double requested[2] = {-1, -1}, activity[2] = {-1, -1};
};

class RigidBody : public PlanarTest {
 protected:
  // The base set-up comes first because it prepares what MakePlanarSystem works on. Gravity is set
  // to 9.81 so that the expected values can be written as short decimals and compared exactly.
  void SetUp() override {
    PlanarTest::SetUp();
    MakePlanarSystem(1, 8);
    double g = 9.81;
    setgravity_(&g);
  }
  // Puts the standard gravity back, so that the 9.81 of this fixture does not reach tests that run
  // later in the same process.
  void TearDown() override {
    double standard = 9.80665;
    setgravity_(&standard);
    PlanarTest::TearDown();
  }
};

// Each case breaks one rule, except the last, which breaks two. There both messages must appear
// before the single closing, so the checks have to collect their findings rather than stop at the
// first.
TEST_F(RigidBody, ParameterChecksEndInOneFatalExit) {
  struct Case {
    const char *what;
    int n1, n2;
    double mass, inertia;
    int frame, contour, reference;
    std::vector<std::string> messages;
  };
  // A NaN compares false with every number, so a plain test for mass <= 0 would let it pass. The
  // second case expects it to be refused with the same message as zero.
  const std::vector<Case> cases = {
      {"zero mass",
       1,
       1,
       0.0,
       1.0,
       0,
       1,
       3,
       {"\nmass must be strictly positive.\n", "Parameter mass = 0.\n"}},
      {"mass not a number",
       1,
       1,
       std::nan(""),
       1.0,
       0,
       1,
       3,
       {"\nmass must be strictly positive.\n", "Parameter mass = nan.\n"}},
      {"mass of 1e300 kg",
       1,
       1,
       1e300,
       1.0,
       0,
       1,
       3,
       {"\nmass must not exceed 1e30 kg.\n", "Parameter mass = 1e+300.\n"}},
      {"infinite inertia",
       1,
       1,
       1.0,
       HUGE_VAL,
       0,
       1,
       3,
       {"\nmoment of inertia around Gz axis must not exceed 1e40 kg.m**2.\n",
        "Parameter moment_of_inertia = inf.\n"}},
      {"negative inertia",
       1,
       1,
       1.0,
       -1.0,
       0,
       1,
       3,
       {"\nmoment of inertia around Gz axis must be strictly positive.\n"}},
      {"101 ports at right",
       101,
       0,
       1.0,
       1.0,
       0,
       1,
       3,
       {"\nMaximum number of ports at right is 100\n"}},
      {"101 ports at left",
       1,
       101,
       1.0,
       1.0,
       0,
       1,
       3,
       {"\nMaximum number of ports at left is 100\n"}},
      {"frame index",
       1,
       1,
       1.0,
       1.0,
       2001,
       1,
       3,
       {"\nreference frame index must be in range [0..2000].\n"}},
      {"contour option",
       1,
       1,
       1.0,
       1.0,
       0,
       0,
       3,
       {"\nuse optional contour file must be in range [1..2].\n"}},
      {"coordinates reference",
       1,
       1,
       1.0,
       1.0,
       -1,
       1,
       4,
       {"\nreference frame index must be in range [0..2000].\n",
        "\ncoordinates reference must be in range [1..3].\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, messages from the previous case could satisfy the search for the current one.
    ClearCaptured();
    Body body(c.n1, c.n2);
    // A number other than the default 1 shows that the closing message names the instance it was
    // called with.
    body.instance = 7;
    body.mass() = c.mass;
    body.inertia() = c.inertia;
    body.ip[0] = c.frame;
    body.ip[1] = c.contour;
    body.ip[2] = c.reference;
    // The initialisation is expected to end the program, so it runs inside ExitCodeOf, which hands
    // back the exit code for comparison.
    EXPECT_EQ(ExitCodeOf([&] { body.Initialise(system_->states); }), 1);
    std::vector<std::string> expected = c.messages;
    expected.push_back("\nFatal error in PLMDBOD0 instance 7.\nTerminating the program.\n");
    EXPECT_TRUE(InOrder(Err(), expected));
    // The first and the last occurrence coincide only if the text is there once or not at all. The
    // InOrder check above already rules out its absence.
    EXPECT_EQ(Err().find("Fatal error"), Err().rfind("Fatal error")) << "one closing";
  }
}

// The three blocks share one state array and values stay in it from block to block, so each block
// sets the states its expectations depend on.
TEST_F(RigidBody, InitialisationPlacesTheBodyByItsCoordinatesReference) {
  double *s = system_->states;  // x, y, angle, x velocity, y velocity, angular velocity
  {
    SCOPED_TRACE("reference 1: centre of gravity from the reference point");
    Body body(1, 1);
    body.ip[2] = 1;
    body.rp[3] = 1.0;  // centre of gravity (1, 0) from the reference point (0, 0)
    // At 90 degrees the offset (1, 0) of the centre of gravity turns into (0, 1), which is where
    // the states must end. The port's own offset becomes (1 - 1, 2 - 0) = (0, 2), without any
    // turning.
    body.dx(0) = 1.0;
    body.dy(0) = 2.0;
    s[2] = 90.0;
    body.Initialise(s);
    EXPECT_NEAR(s[0], 0.0, 1e-15);
    EXPECT_NEAR(s[1], 1.0, 1e-15);
    EXPECT_EQ(body.dx(0), 0.0) << "offsets relative to the centre of gravity";
    EXPECT_EQ(body.dy(0), 2.0);
  }
  {
    SCOPED_TRACE("reference 2: ports in absolute coordinates");
    Body body(1, 1);
    body.ip[2] = 2;
    s[0] = 3.0;
    s[1] = -1.0;
    body.dx(0) = 3.0;  // the centre of gravity itself
    body.dy(0) = -1.0;
    // Relative to the centre of gravity at (3, -1) this port lies at (1, 0). Turned back by the
    // reference angle of 90 degrees it becomes (0, -1) in the body's own axes.
    body.dx(1) = 4.0;  // one to the right, turned by the reference angle
    body.dy(1) = -1.0;
    body.rp[0] = 90.0;
    body.Initialise(s);
    EXPECT_EQ(body.dx(0), 0.0);
    EXPECT_EQ(body.dy(0), 0.0);
    EXPECT_NEAR(body.dx(1), 0.0, 1e-15);
    EXPECT_NEAR(body.dy(1), -1.0, 1e-15);
    // The initialisation converts the table in place. Tests that skip it must therefore enter
    // angles in radians and offsets from the centre of gravity themselves.
    EXPECT_NEAR(body.rp[0], 90.0 * kDegree, 1e-15) << "reference angle in radians";
  }
  {
    SCOPED_TRACE("reference 3: offsets from the reference point");
    Body body(1, 1);
    // Subtracting the centre of gravity (0.5, -0.25) from the port at (1, 0) gives (0.5, 0.25).
    body.rp[3] = 0.5;
    body.rp[4] = -0.25;
    body.dx(1) = 1.0;
    body.phi(1) = 180.0;
    s[0] = 7.0;
    body.Initialise(s);
    EXPECT_EQ(s[0], 7.0) << "states untouched";
    EXPECT_EQ(body.dx(1), 0.5);
    EXPECT_EQ(body.dy(1), 0.25);
    EXPECT_EQ(body.phi(1), 180.0 * kDegree);
    // The indexes come out in the order of the state array, although Initialise passes the angle
    // first. Taken in argument order they would read 2, 5, 0, 1, 3, 4.
    EXPECT_EQ((std::vector<int>(body.is, body.is + 6)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(body.is[6], -1) << "the depth is not in the variable array here";
    EXPECT_EQ(FindSubmodel("PLMDBOD0", 1)->kind, kSolid);
    EXPECT_EQ(FindSubmodel("PLMDBOD0", 1)->stateIndexes[2], 2);
  }
}

// The body does have velocities here; what is zero is the load. The derivatives of the position
// must equal the given velocities, and gravity must be the only acceleration.
TEST_F(RigidBody, AtRestWithoutForcesTheBodyFalls) {
  Body body(1, 1);
  body.vx = 0.25;
  body.vy = -0.5;
  body.omega = 30.0;
  body.Evaluate();
  EXPECT_EQ(body.vxDot, 0.0);
  EXPECT_EQ(body.vyDot, -9.81);
  EXPECT_EQ(body.omegaDot, 0.0);
  EXPECT_EQ(body.alpha, 0.0);
  EXPECT_EQ(body.xDot, 0.25);
  EXPECT_EQ(body.yDot, -0.5);
  EXPECT_NEAR(body.angleDot, 30.0 * 6.0, 1e-12) << "30 rev/min is 180 degree/s";
  // The comparison is exact, so the conversion to rad/s and back must not leave a rounding error
  // in the caller's variable for this value.
  EXPECT_EQ(body.omega, 30.0) << "converted back";
}

// The load acts on the port of side 2, which is port 1 in the offset table. The moment about the
// centre of gravity is torque + rx * fy - ry * fx, with (rx, ry) the offset turned by the body's
// angle.
TEST_F(RigidBody, AccelerationsFollowNewtonAndEuler) {
  struct Case {
    const char *what;
    double angle;  // degree
    double dx, dy;
    double torque, fx, fy;
    double alpha, ax, ay;  // rad/s^2, m/s^2
  };
  const double g = 9.81, m = 2.0, I = 0.5;
  // In the last case the arm (0.6, 0) turns into (0, 0.6), so 4 N along x gives a moment of -2.4 N
  // m and -4.8 rad/s^2. In the second, 3 N upwards gives 3.6 rad/s^2 and 1.5 - 9.81 = -8.31 m/s^2.
  const std::vector<Case> cases = {
      {"pure torque", 0.0, 0.3, 0.4, 1.5, 0.0, 0.0, 1.5 / I, 0.0, -g},
      {"force at an offset", 0.0, 0.6, 0.0, 0.0, 0.0, 3.0, 3.0 * 0.6 / I, 0.0, 3.0 / m - g},
      {"force along the arm", 0.0, 0.6, 0.0, 0.0, 4.0, 0.0, 0.0, 4.0 / m, -g},
      {"turned body", 90.0, 0.6, 0.0, 0.0, 4.0, 0.0, -4.0 * 0.6 / I, 4.0 / m, -g},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Body body(1, 1);
    body.dx(1) = c.dx;
    body.dy(1) = c.dy;
    body.t2[0] = c.torque;
    body.fx2[0] = c.fx;
    body.fy2[0] = c.fy;
    body.angle = c.angle;
    body.Evaluate();
    // One angular acceleration leaves through three outputs. omegaDot is the derivative of a speed
    // in rev/min and needs another factor than alpha and al1.
    EXPECT_NEAR(body.omegaDot * kRevPerMinute, c.alpha, 1e-12);
    EXPECT_NEAR(body.alpha * kAngularAcceleration, c.alpha, 1e-12);
    EXPECT_NEAR(body.al1[0] * kAngularAcceleration, c.alpha, 1e-12);
    EXPECT_NEAR(body.vxDot, c.ax, 1e-12);
    EXPECT_NEAR(body.vyDot, c.ay, 1e-12);
  }
}

// With no load there is no angular acceleration, so the port 1 m to the right differs from the
// falling centre only by -w^2 r = -1 m/s^2 along x.
TEST_F(RigidBody, TurningBodyGivesItsPortsTheCentripetalAcceleration) {
  Body body(1, 1);
  body.dx(0) = 1.0;
  body.omega = 1.0 / kRevPerMinute;  // 1 rad/s
  body.Evaluate();
  EXPECT_NEAR(body.ax1[0], -1.0, 1e-12);
  EXPECT_NEAR(body.ay1[0], -9.81, 1e-12);
}

// At zero angle the turned offset equals the table entry, so results can be read off: Vx is 0.5 +
// 0.4 = 0.9 and Vy is -0.5 + 0.6 = 0.1. Theta returns degrees although phi is stored in radians.
TEST_F(RigidBody, PortFunctionsAtZeroAngle) {
  Body body(1, 1);
  body.dx(1) = 0.3;
  body.dy(1) = -0.2;
  body.phi(1) = 0.5;  // radians, as after the initialisation
  body.x = 1.0;
  body.y = 2.0;
  body.vx = 0.5;
  body.vy = -0.5;
  body.omega = 2.0 / kRevPerMinute;
  EXPECT_NEAR(body.Theta(2, 0), 0.5 / kDegree, 1e-12);
  EXPECT_NEAR(body.Xa(2, 0), 1.3, 1e-15);
  EXPECT_NEAR(body.Ya(2, 0), 1.8, 1e-15);
  EXPECT_NEAR(body.Vx(2, 0), 0.5 - (-0.2) * 2.0, 1e-12);
  EXPECT_NEAR(body.Vy(2, 0), -0.5 + 0.3 * 2.0, 1e-12);
}

// The port functions along a motion of constant accelerations: central
// differences in time of the positions give the velocity functions, of the
// velocity functions the acceleration outputs (centripetal term included).
TEST_F(RigidBody, PortFunctionsAreConsistentInTime) {
  // The fixed seed gives the same offsets on every run, so a failure can be repeated.
  std::mt19937 generator(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Body body(2, 2);
  for (int p = 0; p < 4; ++p) {
    body.dx(p) = u(generator);
    body.dy(p) = u(generator);
    body.phi(p) = u(generator);
  }
  // The loads only have to produce non-zero linear and angular accelerations, so that every term
  // of the port formulas takes part.
  body.t1 = {0.3, -0.1};
  body.fx1 = {1.0, 0.5};
  body.fy1 = {-0.7, 2.0};
  body.t2 = {0.2, 0.0};
  body.fx2 = {-1.5, 0.4};
  body.fy2 = {0.9, -0.3};
  const double x0 = 0.4, y0 = -0.3, angle0 = 37.0, vx0 = 0.8, vy0 = -1.1, omega0 = 25.0;
  body.x = x0, body.y = y0, body.angle = angle0, body.vx = vx0, body.vy = vy0;
  body.omega = omega0;
  // Evaluated once, at time zero. The port accelerations compared below come from this call, and
  // the later moves of the pose leave them unchanged.
  body.Evaluate();
  const double alpha = body.omegaDot * kRevPerMinute;  // rad/s^2
  const double ax = body.vxDot, ay = body.vyDot;
  auto at = [&](double t) {  // the pose at time t, in interface units
    body.x = x0 + vx0 * t + 0.5 * ax * t * t;
    body.y = y0 + vy0 * t + 0.5 * ay * t * t;
    body.vx = vx0 + ax * t;
    body.vy = vy0 + ay * t;
    // omega0 is in rev/min and alpha in rad/s^2, so the turned angle is summed in radians and only
    // then divided by kDegree.
    body.angle = angle0 + (omega0 * kRevPerMinute * t + 0.5 * alpha * t * t) / kDegree;
    body.omega = omega0 + alpha * t / kRevPerMinute;
  };
  // The error of a central difference falls with h^2 = 1e-8, while rounding adds about 1e-16 /
  // 1e-4 = 1e-12. Both stay below the tolerances used here.
  const double h = 1e-4;
  for (int side = 1; side <= 2; ++side)
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE("side " + std::to_string(side) + " port " + std::to_string(k));
      at(h);
      const double xp = body.Xa(side, k), yp = body.Ya(side, k);
      const double vxp = body.Vx(side, k), vyp = body.Vy(side, k);
      at(-h);
      const double xm = body.Xa(side, k), ym = body.Ya(side, k);
      const double vxm = body.Vx(side, k), vym = body.Vy(side, k);
      // Brings the body back to time zero before the velocity functions are called for comparison,
      // since the differences are centred there.
      at(0.0);
      EXPECT_NEAR((xp - xm) / (2 * h), body.Vx(side, k), 1e-7);
      EXPECT_NEAR((yp - ym) / (2 * h), body.Vy(side, k), 1e-7);
      EXPECT_NEAR((vxp - vxm) / (2 * h), body.PortAx(side, k), 1e-6);
      EXPECT_NEAR((vyp - vym) / (2 * h), body.PortAy(side, k), 1e-6);
    }
}

// Several bodies evaluated in turn while their angles change (a body at the
// same angle again, two bodies at one angle, zero of either sign): every
// port function and every evaluation turns the offsets by the angle of its
// own body at that moment.
TEST_F(RigidBody, BodiesInTurnEachUseTheirOwnCurrentAngle) {
  std::mt19937 generator(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Body> bodies;
  // Growth of the vector would move the bodies and leave tp[0] pointing into released storage, so
  // the capacity must cover all three.
  bodies.reserve(3);  // in place: a body's text table points into itself
  bodies.emplace_back(1, 2);
  bodies.emplace_back(2, 1);
  bodies.emplace_back(1, 1);
  for (Body &b : bodies)
    for (int p = 0; p < b.ports(); ++p) {
      b.dx(p) = u(generator);
      b.dy(p) = u(generator);
      b.phi(p) = u(generator);
    }
  // Each row is one moment and each column one body. Between them they cover an unchanged angle
  // (12.5 twice), a shared one (30), a change of sign of zero, more than two turns (725) and a
  // tiny non-zero angle.
  const double angles[][3] = {{0.0, 30.0, 30.0},    {0.0, 30.0, -0.0},    {12.5, 30.0, -0.0},
                              {12.5, -170.0, 45.0}, {90.0, -170.0, 45.0}, {-0.0, 725.0, 1e-300}};
  for (const auto &row : angles)
    for (size_t i = 0; i < bodies.size(); ++i) {
      Body &b = bodies[i];
      SCOPED_TRACE("body " + std::to_string(i) + " at " + std::to_string(row[i]) + " degree");
      b.angle = row[i];
      b.x = u(generator), b.y = u(generator), b.vx = u(generator), b.vy = u(generator);
      b.omega = 10.0 * u(generator);
      // The generator is called once, so all ports of the side get the same force. Only fx1 and
      // fy2 are loaded, which is why the torque sum further down has just these two terms.
      b.fx1.assign(b.fx1.size(), u(generator));
      b.fy2.assign(b.fy2.size(), u(generator));
      // The expected values use a sine and cosine computed here, independent of anything the
      // library may keep from an earlier call.
      const double theta = row[i] * kDegree, c = std::cos(theta), s = std::sin(theta);
      const double w = b.omega * kRevPerMinute;
      for (int side = 1; side <= 2; ++side)
        for (int k = 0; k < (side == 1 ? b.n1 : b.n2); ++k) {
          const int p = side == 1 ? k : b.n1 + k;
          const double rx = b.dx(p) * c - b.dy(p) * s, ry = b.dx(p) * s + b.dy(p) * c;
          // The port functions run before Evaluate, just after the angle has changed, so they
          // cannot rely on an evaluation having turned the offsets first.
          EXPECT_NEAR(b.Xa(side, k), b.x + rx, 1e-14);
          EXPECT_NEAR(b.Ya(side, k), b.y + ry, 1e-14);
          EXPECT_NEAR(b.Vx(side, k), b.vx - ry * w, 1e-12);
          EXPECT_NEAR(b.Vy(side, k), b.vy + rx * w, 1e-12);
        }
      b.Evaluate();
      const double alpha = b.omegaDot * kRevPerMinute;
      for (int side = 1; side <= 2; ++side)
        for (int k = 0; k < (side == 1 ? b.n1 : b.n2); ++k) {
          const int p = side == 1 ? k : b.n1 + k;
          const double rx = b.dx(p) * c - b.dy(p) * s, ry = b.dx(p) * s + b.dy(p) * c;
          // Acceleration of the centre, plus the part from angular acceleration at right angles to
          // the arm, minus the centripetal part w^2 r along it.
          EXPECT_NEAR(b.PortAx(side, k), b.vxDot - ry * alpha - rx * w * w, 1e-10);
          EXPECT_NEAR(b.PortAy(side, k), b.vyDot + rx * alpha - ry * w * w, 1e-10);
        }
      // Euler about the centre of gravity with the arms of this angle.
      double torque = 0.0;
      // A force along x acts on the arm's y component with a negative sign, one along y on its x
      // component with a positive sign.
      for (int k = 0; k < b.n1; ++k) torque -= b.fx1[size_t(k)] * (b.dx(k) * s + b.dy(k) * c);
      for (int k = 0; k < b.n2; ++k)
        torque += b.fy2[size_t(k)] * (b.dx(b.n1 + k) * c - b.dy(b.n1 + k) * s);
      EXPECT_NEAR(alpha, torque / b.inertia(), 1e-12);
    }
}

TEST_F(RigidBody, PowersOnRequest) {
  Body body(1, 1);
  body.fx2[0] = 1.0;
  body.t2[0] = 0.25;
  body.vx = 2.0;
  body.vy = 3.0;
  body.omega = 1.0 / kRevPerMinute;
  double request = 1.0, activity = 1.0;
  // The addresses of non-zero values switch the two kinds of output on; the later call passes null
  // pointers.
  body.Evaluate(&request, &activity);
  const double ax = 0.5, ay = -9.81, alpha = 0.5;  // 1 N / 2 kg, 0.25 N m / 0.5
  // Rate of change of the kinetic energy, mass times a.v plus inertia times alpha times w: (1 -
  // 29.43) * 2 + 0.25 = -56.61 W. The next value is the power of gravity, -58.86 W. The activities
  // are their magnitudes.
  const double p1 = (ax * 2.0 + ay * 3.0) * 2.0 + 0.5 * alpha * 1.0;
  const double p2 = -2.0 * 9.81 * 3.0;
  EXPECT_NEAR(body.requested[0], p1, 1e-12);
  EXPECT_NEAR(body.requested[1], p2, 1e-12);
  EXPECT_NEAR(body.activity[0], std::fabs(p1), 1e-12);
  EXPECT_NEAR(body.activity[1], std::fabs(p2), 1e-12);
  EXPECT_EQ(body.power1, -1.0) << "power output is off";
  body.requested[0] = -1.0;
  body.Evaluate();
  EXPECT_EQ(body.requested[0], -1.0) << "no request, no power";
}

TEST_F(RigidBody, DeclarationPassLinksPortsThroughTheSavedVariableTitles) {
  const std::string base = Path("model_");
  ConstructFileNames(system_, base.c_str(), nullptr);
  // The position of a title in this file is the index expected below: for port 1 the x
  // acceleration is at 2, x at 0 and y at 1. Port 2 has no acceleration title, and the one for
  // port 10 must not match it by its beginning.
  WriteFile("model_.ssf",
            "1 PLMDBOD0 instance 1 absolute x position at port 1 [m]\n"
            "1 PLMDBOD0 instance 1 absolute y position at port 1 [m]\n"
            "1 PLMDBOD0 instance 1 absolute x acceleration at port 1 [m/s/s]\n"
            "1 PLMDBOD0 instance 1 absolute x position at port 2 [m]\n"
            "1 PLMDBOD0 instance 1 absolute y position at port 2 [m]\n"
            "1 PLMDBOD0 instance 1 absolute x acceleration at port 10 [m/s/s]\n");
  Body body(1, 1);
  body.Initialise(system_->states);
  // Set after the initialisation, so these values are already in final form, and the node must
  // show them unchanged.
  body.dx(1) = 0.7;
  body.phi(1) = 0.25;
  body.angle = 90.0;
  body.omega = 60.0;
  body.a2[0] = 45.0;
  // Level 1 selects the declaration pass in the following Evaluate.
  system_->constructionLevel = 1;
  body.Evaluate();
  EXPECT_NEAR(body.rs[2], std::acos(0.0), 1e-15) << "angle in radians in the real store";
  EXPECT_NEAR(body.rs[3], 2.0 * kPi, 1e-12);
  EXPECT_EQ(body.angle, 90.0);
  EXPECT_EQ(body.a2[0], 45.0);
  const PLMSubmodel &node = *FindSubmodel("PLMDBOD0", 1);
  // The node keeps addresses, not values: angle and angular velocity in radians in the real store,
  // x directly in the caller's variable. These must stay in place as long as the node is used.
  EXPECT_EQ(node.angle, &body.rs[2]);
  EXPECT_EQ(node.angularVelocity, &body.rs[3]);
  EXPECT_EQ(node.x, &body.x);
  ASSERT_EQ(node.ports.size(), 2u);
  EXPECT_EQ(node.ports[0]->linkIndex, 2);
  EXPECT_EQ(node.ports[0]->secondIndex, 0);
  EXPECT_EQ(node.ports[0]->thirdIndex, 1);
  EXPECT_EQ(node.ports[1]->linkIndex, -1) << "title 'port 2' is missing ('port 10' differs)";
  EXPECT_EQ(node.ports[1]->x, 0.7);
  EXPECT_EQ(node.ports[1]->angle, 0.25);
  EXPECT_NE(Err().find("Unable to find rank of variable ' PLMDBOD0 instance 1 absolute x "
                       "acceleration at port 2 '"),
            std::string::npos)
      << Err();
}

// The reverse of the declaration pass: the real store is the input, and angle and omega are
// written from it in interface units. pi rad/s is 30 rev/min.
TEST_F(RigidBody, AssemblyPassTakesTheAssembledAngleAndZeroesAccelerations) {
  Body body(1, 1);
  body.rs[2] = std::acos(0.0);
  body.rs[3] = kPi;
  // Filled with 5 beforehand, so that a zero afterwards can only come from the pass.
  body.ax1[0] = body.ay2[0] = body.alpha = 5.0;
  system_->constructionLevel = 2;
  body.Evaluate();
  EXPECT_NEAR(body.angle, 90.0, 1e-12);
  EXPECT_NEAR(body.omega, 30.0, 1e-12);
  EXPECT_EQ(body.alpha, 0.0);
  EXPECT_EQ(body.ax1[0], 0.0);
  EXPECT_EQ(body.ay2[0], 0.0);
}

}  // namespace
