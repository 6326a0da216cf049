// The kinematic assembly: constraint functions against central differences,
// port linking, the Newton iteration's plain-inverse and minimum-norm
// branches, locked coordinates and velocities, write-back, and every
// failure with its message.
#include <cmath>
#include <random>

#include "libraries/planar/kinematic_assembly.h"
#include "tests/libraries/planar/planar_fixture.h"

namespace {

using planartest::ExitCodeOf;
using planartest::InOrder;
using planartest::PlanarTest;
using namespace tvk::planar;

// ---------------------------------------------------------------------------
// Constraint functions.

using ConstraintFunction = void (*)(const JunctionCoordinates &, double *, double (*)[3],
                                    double (*)[3]);

// This wrapper and the two after it give the library's constraint functions one common signature,
// so that the derivative test can keep them in a table.
void Revolute(const JunctionCoordinates &q, double *phi, double (*da)[3], double (*db)[3]) {
  drevolute(q, phi, da, db);
}
void Translational(const JunctionCoordinates &q, double *phi, double (*da)[3], double (*db)[3]) {
  dtranslation(q, phi, da, db);
}
// This constraint has a single equation, so the derivative test compares only row 0 of its
// results.
void TranslationRevolute(const JunctionCoordinates &q, double *phi, double (*da)[3],
                         double (*db)[3]) {
  trans_rev(q, phi, da, db);
}

// Maps a column number to the pose member it stands for: 0 to 2 are x, y and angle of body a, 3 to
// 5 those of body b. The order must match the columns of da followed by those of db. There is no
// range check, so c has to lie in 0 to 5.
double &Coordinate(JunctionCoordinates &q, int c) {
  double *all[6] = {&q.xa, &q.ya, &q.thetaA, &q.xb, &q.yb, &q.thetaB};
  return *all[c];
}

// Shifts one pose coordinate at a time in random configurations and compares the slope of the
// constraint values with the matrices the function returns.
TEST(ConstraintFunctions, DerivativesEqualCentralDifferences) {
  struct Kind {
    const char *name;
    ConstraintFunction f;
    int rows;
  };
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> uniform(-2.0, 2.0);
  for (const Kind &kind : {Kind{"revolute", Revolute, 2}, Kind{"translational", Translational, 2},
                           Kind{"translation-revolute", TranslationRevolute, 1}}) {
    for (int sample = 0; sample < 20; ++sample) {
      SCOPED_TRACE(std::string(kind.name) + " sample " + std::to_string(sample));
      // Values in a braced list are evaluated from left to right, so the draws go to the members
      // in a fixed order. The first six are the body poses; the other six place the ports in body
      // axes and are not differentiated.
      JunctionCoordinates q{uniform(generator), uniform(generator), uniform(generator),
                            uniform(generator), uniform(generator), uniform(generator),
                            uniform(generator), uniform(generator), uniform(generator),
                            uniform(generator), uniform(generator), uniform(generator)};
      double phi[2], da[2][3], db[2][3];
      kind.f(q, phi, da, db);
      // With values of order 1, rounding contributes about 1e-16 / 1e-6 = 1e-10 to the difference
      // and the cut-off error is of order 1e-12, both below the tolerance of 1e-8.
      const double h = 1e-6;
      for (int c = 0; c < 6; ++c) {
        JunctionCoordinates plus = q, minus = q;
        Coordinate(plus, c) += h;
        Coordinate(minus, c) -= h;
        // One scratch matrix serves as both da and db, as only the constraint values are read from
        // the shifted calls.
        double phiPlus[2], phiMinus[2], unused[2][3];
        kind.f(plus, phiPlus, unused, unused);
        kind.f(minus, phiMinus, unused, unused);
        for (int r = 0; r < kind.rows; ++r) {
          const double difference = (phiPlus[r] - phiMinus[r]) / (2 * h);
          // Columns 0 to 2 come from the matrix of body a; column 3 and up from that of body b,
          // shifted by 3.
          const double analytic = c < 3 ? da[r][c] : db[r][c - 3];
          EXPECT_NEAR(analytic, difference, 1e-8) << "row " << r << " coordinate " << c;
        }
      }
    }
  }
}

TEST(ConstraintFunctions, RevoluteIsTheGapBetweenThePortPoints) {
  // Body a at (1, 2) turned 90 degrees with its port at (1, 0): the port is
  // at (1, 3). Body b at the origin with its port at (0.5, 0.5).
  const double quarter = std::acos(0.0);
  const JunctionCoordinates q{1, 2, quarter, 0, 0, 0, 1, 0, 0, 0.5, 0.5, 0};
  double phi[2], da[2][3], db[2][3];
  drevolute(q, phi, da, db);
  // The sign is port b minus port a, giving (-0.5, -2.5) for this configuration.
  EXPECT_NEAR(phi[0], 0.5 - 1.0, 1e-15);
  EXPECT_NEAR(phi[1], 0.5 - 3.0, 1e-15);
}

// ---------------------------------------------------------------------------
// Mechanisms through the declaration functions.

class KinematicAssembly : public PlanarTest {
 protected:
  // A pendulum: ground port (link 1) at the origin, body 1 (port link 2 at
  // (0, 1) in body axes) joined by a revolute joint.
  void Pendulum(double x, double y, double angle) {
    // Builds a new system before adding the nodes. The pose (0, -1) with angle 0 puts the port
    // exactly on the pivot; tests pass another pose to start with an open joint.
    MakePlanarSystem(1);
    AddGround(1, 1, 0.0, 0.0);
    AddBody(1, x, y, angle);
    AddBodyPort(1, 2, 0.0, 1.0);
    AddJoint(1, kRevolute, 1, 2);
  }
  // Gap between the pendulum's port point and the pivot.
  double PendulumGap() {
    const double c = std::cos(Angle(1)), s = std::sin(Angle(1));
    // The port (0, 1) turned by the angle is (-s, c), so its world position is (X - s, Y + c), and
    // with the pivot at the origin that is the gap itself. For (0.3, -0.6, 0.4) it is about 0.33.
    return std::hypot(X(1) - s, Y(1) + c);
  }
  int Assemble() {
    // A completed assembly gives -1, as nothing ended the run; a failed one gives the exit code 1.
    return ExitCodeOf([] { StartAssembly(); });
  }
};

// The count in the message is that of evaluations, so a start pose that already fits reports 1
// although no step is taken. That is also why the pose can be compared exactly.
TEST_F(KinematicAssembly, ConsistentConfigurationConvergesAtTheFirstEvaluation) {
  Pendulum(0.0, -1.0, 0.0);
  EXPECT_EQ(Assemble(), -1) << Err();
  EXPECT_EQ(Out(),
            "The assembly has converged in 1 iterations with a precision of "
            "0.000000e+00.\n");
  EXPECT_EQ(X(1), 0.0);
  EXPECT_EQ(Y(1), -1.0);
  EXPECT_EQ(Angle(1), 0.0);
  EXPECT_EQ(Err(), "");
}

TEST_F(KinematicAssembly, JacobianOfTheRecordEqualsCentralDifferences) {
  // Two bodies on a slider-crank-like chain: ground pivot, pivot between
  // the bodies, the second body on a line of the ground.
  MakePlanarSystem(2);
  AddGround(1, 1, 0.2, -0.1);
  AddGround(2, 2, 0.0, 0.5, 0.3);
  AddBody(1, 0.3, 0.4, 0.7);
  AddBodyPort(1, 3, -0.2, 0.1);
  AddBodyPort(1, 4, 0.4, -0.3, 0.2);
  AddBody(2, 1.1, 0.2, -0.4);
  AddBodyPort(2, 5, -0.5, 0.2, 0.1);
  AddBodyPort(2, 6, 0.3, 0.0, -0.6);
  AddJoint(1, kRevolute, 1, 3);
  AddJoint(2, kRevolute, 4, 5);
  AddJoint(3, kTranslational, 2, 6);
  PLMSystem &record = Record();
  // Linking comes first, because the constraints need to know which body each joint port belongs
  // to; const_phi is called only after both preparations.
  LinkPorts(record);
  GenerateMatrix(record);
  ASSERT_EQ(record.junctionCount, 3);
  ASSERT_EQ(record.bodyCount, 2);
  const int m = JunctionEquationCount(record), n = 6;
  // Three joints with two equations each against two bodies with three coordinates each make a 6
  // by 6 matrix. The assertion is fatal on mismatch because the buffers below are sized for
  // exactly that.
  ASSERT_EQ(m, 6);
  std::vector<double> phi(6), jacobian(36), plus(6), minus(6), unused(36);
  const_phi(record, nullptr, phi.data(), jacobian.data(), m, 0);
  const double h = 1e-6;
  for (int j = 0; j < n; ++j) {
    // The saved value is put back instead of adding and subtracting h, which could leave a
    // rounding error in the later columns.
    const double keep = record.positions[size_t(j)];
    record.positions[size_t(j)] = keep + h;
    const_phi(record, nullptr, plus.data(), unused.data(), m, 0);
    record.positions[size_t(j)] = keep - h;
    const_phi(record, nullptr, minus.data(), unused.data(), m, 0);
    record.positions[size_t(j)] = keep;
    for (int i = 0; i < m; ++i)
      EXPECT_NEAR(jacobian[size_t(i + m * j)], (plus[size_t(i)] - minus[size_t(i)]) / (2 * h), 1e-8)
          << "row " << i << " column " << j;
  }
}

TEST_F(KinematicAssembly, LockedAngleUsesThePlainInverseAndKeepsTheAngle) {
  Pendulum(0.3, -0.6, 0.4);
  // Coordinate numbers 0 to 2 are x, y and angle; 3 to 5 are their velocities. With the angle
  // fixed, two equations face two unknowns and the matrix is square. The body ends near (sin 0.4,
  // -cos 0.4), about (0.389, -0.921).
  Lock(1, 2);
  EXPECT_EQ(Assemble(), -1) << Err();
  EXPECT_EQ(Angle(1), 0.4) << "locked coordinates keep their value exactly";
  EXPECT_LT(PendulumGap(), 1e-14);
  EXPECT_NE(Out().find("The assembly has converged in "), std::string::npos);
}

TEST_F(KinematicAssembly, FreeCoordinatesUseTheMinimumNormStep) {
  // A body whose centre must lie on a line of the ground (the port at the
  // centre): the constraint is linear in x and y and does not involve the
  // angle, so the minimum-norm step is the orthogonal projection onto the
  // line, reached in one step with the angle unchanged.
  MakePlanarSystem(1);
  const double lineAngle = 0.5;
  AddGround(1, 1, 0.0, 1.0, lineAngle);
  AddBody(1, 2.0, -1.0, 0.3);
  AddBodyPort(1, 2, 0.0, 0.0);
  AddJoint(1, kTranslationRevolute, 2, 1);  // the line is the ground port's axis
  EXPECT_EQ(Assemble(), -1) << Err();
  const double ux = std::cos(lineAngle), uy = std::sin(lineAngle);
  // Length of the projection on the line direction, measured from the ground port at (0, 1): 2 *
  // 0.878 - 2 * 0.479 is about 0.796. The centre therefore moves to about (0.699, 1.382).
  const double along = 2.0 * ux + (-1.0 - 1.0) * uy;
  EXPECT_NEAR(X(1), along * ux, 1e-14);
  EXPECT_NEAR(Y(1), 1.0 + along * uy, 1e-14);
  EXPECT_EQ(Angle(1), 0.3);
  // The first evaluation finds the error and leads to the step; the second only confirms that the
  // constraint is closed.
  EXPECT_TRUE(InOrder(Out(), {"The assembly has converged in 2 iterations"})) << Out();
}

TEST_F(KinematicAssembly, PerturbedPendulumIsClosedWithoutLocks) {
  Pendulum(0.3, -0.6, 0.4);
  EXPECT_EQ(Assemble(), -1) << Err();
  EXPECT_LT(PendulumGap(), 1e-14);
  // With two equations for three free coordinates the step is shared among them, so the angle must
  // move as well. An unchanged angle would mean that it was treated as locked.
  EXPECT_NE(Angle(1), 0.4);
}

// Velocities are solved for only when at least one of them is locked. Here none is, so even values
// that contradict the pivot come back bit for bit.
TEST_F(KinematicAssembly, VelocitiesWithoutLocksKeepTheirValuesExactly) {
  Pendulum(0.0, -1.0, 0.0);
  Vx(1) = 0.123;
  Vy(1) = -4.5;  // not consistent with the pivot, kept all the same
  Omega(1) = 0.7;
  EXPECT_EQ(Assemble(), -1) << Err();
  EXPECT_EQ(Vx(1), 0.123);
  EXPECT_EQ(Vy(1), -4.5);
  EXPECT_EQ(Omega(1), 0.7);
}

TEST_F(KinematicAssembly, LockedVelocityGivesVelocitiesThatSatisfyTheJoints) {
  Pendulum(0.2, -0.9, 0.1);
  Omega(1) = 2.0;
  Vx(1) = 5.0;
  // Locks the angular velocity, leaving the two joint equations to determine the two linear
  // velocities. The start value 5 of the x velocity is not locked and gets replaced.
  Lock(1, 5);
  EXPECT_EQ(Assemble(), -1) << Err();
  EXPECT_EQ(Omega(1), 2.0);
  // Port point velocity v + w x r with r = R(angle) (0, 1) must vanish.
  const double rx = -std::sin(Angle(1)), ry = std::cos(Angle(1));
  EXPECT_NEAR(Vx(1) - Omega(1) * ry, 0.0, 1e-14);
  EXPECT_NEAR(Vy(1) + Omega(1) * rx, 0.0, 1e-14);
}

// The expected counts follow from equations plus locks minus the three coordinates of the body.
// Two pivots give 4 - 3 = 1 and three give 6 - 3 = 3; one pivot with two or three locked
// velocities gives 2 + 2 - 3 = 1 or 2 + 3 - 3 = 2.
TEST_F(KinematicAssembly, RedundantConstraintsAreCounted) {
  struct Case {
    int pivots;
    int lockedVelocities;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {2, 0, {"There is 1 redundant geometric constraint.\n"}},
      {3, 0, {"There are 3 redundant geometric constraints.\n"}},
      {1, 2, {"There is 1 redundant kinematic constraint.\n"}},
      {1, 3, {"There are 2 redundant kinematic constraints.\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pivots) + " pivots, " + std::to_string(c.lockedVelocities) +
                 " locked velocities");
    MakePlanarSystem(1);
    AddBody(1, 0.0, -1.0, 0.0);
    for (int p = 1; p <= c.pivots; ++p) {
      // The pivots coincide, so the geometry itself is consistent and it is the count alone that
      // ends the run. Links 10p and 10p + 1 keep the pairs distinct.
      AddGround(p, 10 * p, 0.0, 0.0);
      AddBodyPort(1, 10 * p + 1, 0.0, 1.0);
      AddJoint(p, kRevolute, 10 * p, 10 * p + 1);
    }
    for (int v = 0; v < c.lockedVelocities; ++v) Lock(1, 3 + v);
    EXPECT_EQ(Assemble(), 1);
    std::vector<std::string> expected = c.messages;
    expected.push_back("Please release some degrees of freedom.\n");
    EXPECT_TRUE(InOrder(Err(), expected));
  }
}

TEST_F(KinematicAssembly, JointOnGroundAtBothEndsMakesTheAssemblyFail) {
  MakePlanarSystem(2);
  AddGround(1, 1, 0.0, 0.0);
  AddGround(2, 2, 1.0, 0.0);
  AddBody(1, 0.0, 0.0, 0.0);
  AddBodyPort(1, 3, 0.5, 0.0);
  AddBody(2, 1.2, 0.1, 0.0);
  AddBodyPort(2, 4, -0.5, 0.0);
  AddJoint(1, kRevolute, 3, 4);  // open by (0.2, 0.1)
  // The two ground points are 1 apart and no coordinate can change that, so this joint's residual
  // stays and the iteration cannot converge. The warning about it comes before the failure
  // message.
  AddJoint(2, kRevolute, 1, 2);  // ground to ground
  EXPECT_EQ(Assemble(), 1);
  EXPECT_TRUE(InOrder(Err(), {"The planar junction JOINT instance 2 seems to be connected to "
                              "ground at both ends.\nThis can lead to numerical problems.\n",
                              "The assembly process failed. Please check initial conditions.\n"
                              "The assembly norm is "}));
  EXPECT_NE(Err().back(), '\n') << "the norm line has no newline";
  EXPECT_EQ(Out(), "");
}

TEST_F(KinematicAssembly, ImpossibleGeometryFailsAfterTheStepLimit) {
  // A pendulum of length 1 whose lower end (2 from the pivot) must lie on
  // the vertical line x = 3: three equations, three coordinates, no
  // solution.
  Pendulum(0.0, -1.0, 0.0);
  // The lower end moves on a circle of radius 2 around the pivot and so stays at least 1 short of
  // the line x = 3. Two equations from the pivot and one from the line match the three
  // coordinates, so the redundancy check does not stop the run first.
  AddBodyPort(1, 4, 0.0, -1.0);
  AddGround(2, 3, 3.0, 0.0, std::acos(0.0));
  AddJoint(2, kTranslationRevolute, 4, 3);
  EXPECT_EQ(Assemble(), 1);
  EXPECT_TRUE(InOrder(Err(), {"The assembly process failed. Please check initial conditions.\n"
                              "The assembly norm is "}));
  EXPECT_EQ(Out(), "");
}

TEST_F(KinematicAssembly, MechanismWithoutJointsOrBodiesOnlyTransformsContours) {
  MakePlanarSystem(1);
  AddBody(1, 1.0, 2.0, std::acos(0.0));
  // The frame origin is put at the body centre, so the expected contour is a turn by 90 degrees
  // plus a shift by (1, 2). The second point (0, 1) turns to (-1, 0) and ends at (0, 2).
  SetSolidLocalFrame("BODY", 1, 1.0, 2.0);
  WriteFile("tri.tab", "1 0\n0 1\n0 0\n");
  SetSolidContour("BODY", 1, Path("tri.tab").c_str());
  ClearCaptured();  // the reader's line
  EXPECT_EQ(Assemble(), -1) << Err();
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Err(), "");
  const PLMSubmodel &body = *FindSubmodel("BODY", 1);
  // Local (1, 0) turned by 90 degrees about the frame origin (1, 2).
  EXPECT_NEAR(body.contourX[0], 1.0, 1e-15);
  EXPECT_NEAR(body.contourY[0], 3.0, 1e-15);
  EXPECT_NEAR(body.contourX[1], 0.0, 1e-15);
  EXPECT_NEAR(body.contourY[1], 2.0, 1e-15);

  // The second half has a joint but only ground nodes. It ends quietly, unlike the mechanism with
  // numbered bodies, where a joint between two grounds is reported.
  MakePlanarSystem(1);
  AddGround(1, 1, 0.0, 0.0);
  AddGround(2, 2, 0.0, 0.0);
  AddJoint(1, kRevolute, 1, 2);
  EXPECT_EQ(Assemble(), -1) << Err();
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Err(), "") << "no numbered body: no warning either";
}

TEST_F(KinematicAssembly, LocalFrameTurnsAboutTheOldCentre) {
  // Free pendulum moved by the minimum-norm step: whatever the new pose,
  // the frame keeps its place in body axes.
  Pendulum(0.3, -0.6, 0.4);
  SetSolidLocalFrame("BODY", 1, 0.3 + 0.5, -0.6);  // (0.5, 0) from the centre...
  const double c0 = std::cos(0.4), s0 = std::sin(0.4);
  // The world offset (0.5, 0) is turned back by the start angle, giving about (0.461, -0.195) in
  // body axes. This uses the centre before the assembly; the checks below add the same offset,
  // turned by the new angle, to the new centre.
  const double localX = 0.5 * c0, localY = -0.5 * s0;  // ...in body axes
  EXPECT_EQ(Assemble(), -1) << Err();
  const PLMSubmodel &body = *FindSubmodel("BODY", 1);
  const double c = std::cos(Angle(1)), s = std::sin(Angle(1));
  EXPECT_NEAR(body.frameX, X(1) + c * localX - s * localY, 1e-14);
  EXPECT_NEAR(body.frameY, Y(1) + s * localX + c * localY, 1e-14);
}

TEST_F(KinematicAssembly, SensorStepsOutOfTheChain) {
  MakePlanarSystem(1);
  AddGround(1, 1, 0.0, 0.0);
  AddBody(1, 0.0, -1.0, 0.0);
  AddBodyPort(1, 5, 0.0, 1.0);
  // The sensor sits between body and joint: its port 5 matches the body port and its port 7 the
  // joint port. Linking has to join those two directly, so that the joint finds the body and not
  // the sensor.
  SetSensor("SENSOR", 1, nullptr, nullptr);
  SetPlanarPortWithIndex("SENSOR", 1, 5, 0, -1, 0, -1, 0);
  SetPlanarPortWithIndex("SENSOR", 1, 7, 0, -1, 0, -1, 0);
  AddJoint(1, kRevolute, 1, 7);
  PLMSystem &record = Record();
  LinkPorts(record);
  const PLMPort *bodyPort = FindSubmodel("BODY", 1)->ports[0].get();
  const PLMPort *jointPort = FindSubmodel("JOINT", 1)->ports[1].get();
  EXPECT_EQ(bodyPort->linked, jointPort);
  EXPECT_EQ(jointPort->linked, bodyPort);
  EXPECT_EQ(FindSubmodel("JOINT", 1)->ports[0]->linked, FindSubmodel("GROUND", 1)->ports[0].get());
}

// Three ports share link index 4. The first body port must pass over its sibling and take the
// ground port, which leaves nothing for the second body port.
TEST_F(KinematicAssembly, PortsOfOneNodeAreNeverLinkedTogether) {
  MakePlanarSystem(1);
  AddBody(1, 0.0, 0.0, 0.0);
  AddBodyPort(1, 4, 0.0, 0.0);
  AddBodyPort(1, 4, 1.0, 0.0);
  AddGround(1, 4, 0.0, 0.0);
  LinkPorts(Record());
  const PLMSubmodel &body = *FindSubmodel("BODY", 1);
  EXPECT_EQ(body.ports[0]->linked, FindSubmodel("GROUND", 1)->ports[0].get());
  EXPECT_EQ(body.ports[1]->linked, nullptr);
}

TEST_F(KinematicAssembly, PortWithoutLinkIndexEndsTheRun) {
  MakePlanarSystem(1);
  AddGround(1, 1, 0.0, 0.0);
  AddBody(1, 0.0, -1.0, 0.0);
  AddBodyPort(1, 2, 0.0, 1.0);
  AddBodyPort(1, -1, 0.0, -1.0);  // its title was not found
  // The joint itself is properly connected, so the run ends because of the extra port alone. Ports
  // are numbered from 1 in the message, in the order of declaration.
  AddJoint(1, kRevolute, 1, 2);
  EXPECT_EQ(Assemble(), 1);
  EXPECT_TRUE(InOrder(Err(), {"\nPort 2 of BODY instance 1 has no link index",
                              "The planar assembly cannot be built.\n"}));
}

TEST_F(KinematicAssembly, JunctionNotConnectedToASolidEndsTheRun) {
  struct Case {
    const char *what;
    int link2;
    int expectedPort;
  };
  // Link 99 matches no port at all, while link 50 matches the first port of the second joint,
  // which is a junction and not a solid. Both must be reported for port 2 of the first joint.
  for (const Case &c :
       {Case{"second port unlinked", 99, 2}, Case{"second port on another joint", 50, 2}}) {
    SCOPED_TRACE(c.what);
    MakePlanarSystem(1);
    AddGround(1, 1, 0.0, 0.0);
    AddBody(1, 0.0, -1.0, 0.0);
    AddBodyPort(1, 2, 0.0, 1.0);
    AddJoint(1, kRevolute, 1, c.link2);
    AddJoint(2, kRevolute, 50, 2);
    EXPECT_EQ(Assemble(), 1);
    EXPECT_TRUE(InOrder(Err(), {"\nThe planar junction JOINT instance 1 is not connected to a "
                                "solid at its port " +
                                    std::to_string(c.expectedPort) + ".\n",
                                "The planar assembly cannot be built.\n"}));
  }
}

// The jack has an unmatched port and the contact has none, which would end the run for an ordinary
// joint. They are left out of the junction count, so the pendulum converges as if they were
// absent.
TEST_F(KinematicAssembly, JackAndContactJunctionsTakeNoPart) {
  Pendulum(0.0, -1.0, 0.0);
  SetJunction("JACK", 1, kJack);
  SetPlanarPortWithIndex("JACK", 1, 40, 0, -1, 0, -1, 0);
  SetJunction("CONTACT", 1, kContact);
  EXPECT_EQ(Assemble(), -1) << Err();
  EXPECT_EQ(Record().junctionCount, 1);
  EXPECT_TRUE(InOrder(Out(), {"converged in 1 iterations"}));
}

}  // namespace
