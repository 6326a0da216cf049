// PLMDBOD0: rigid body moving in the plane under gravity along -y, with up
// to 100 ports on each of its two sides. Each port is a point fixed on the
// body with its own angle offset; through it the body receives a torque and
// a force and gives the port's angle, position, velocity and acceleration.
//
// Real parameters (0-based, N = N1 + N2 ports): 0 reference angle, 1-2
// reference point, 3-4 centre of gravity relative to the reference point,
// 5.. port x offsets, 5+N.. port y offsets, 5+2N.. port angle offsets,
// 5+3N mass, 6+3N moment of inertia. After initialisation the offsets are
// relative to the centre of gravity and the angles in radians.
#include <cmath>
#include <cstdio>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/kept_cos_sin.h"
#include "libraries/planar/planar.h"
#include "libraries/planar/units.h"
#include "template/submodels/general_submodels.h"
#include "template/submodels/submodel_checks.h"

using namespace tvk::planar;

namespace {

constexpr const char *kName = "PLMDBOD0";
constexpr int kMaxPorts = 100;

// The port table of one body: offsets and angle offset of port p (0-based
// over both sides), mass and inertia.
struct BodyTable {
  const double *rp;
  int ports;
  double dx(int p) const { return rp[5 + p]; }
  double dy(int p) const { return rp[5 + ports + p]; }
  double phi(int p) const { return rp[5 + 2 * ports + p]; }
  double mass() const { return rp[5 + 3 * ports]; }
  double inertia() const { return rp[6 + 3 * ports]; }
};

BodyTable Table(const double *rp, const int *n1, const int *n2) { return {rp, *n1 + *n2}; }

// Port index over both sides of port k of side `side`.
int PortIndex(int side, const int *n1, const int *k) { return side == 1 ? *k : *n1 + *k; }

// Offset of a port turned into the absolute frame: (dx c - dy s, dx s + dy c).
struct Arm {
  double x, y;
};
Arm Turned(const BodyTable &t, int p, double c, double s) {
  return {t.dx(p) * c - t.dy(p) * s, t.dx(p) * s + t.dy(p) * c};
}

void ToRadians(double *angles, int count) {
  for (int i = 0; i < count; ++i) angles[i] *= kDegree;
}
void ToDegrees(double *angles, int count) {
  for (int i = 0; i < count; ++i) angles[i] /= kDegree;
}

// Declaration of the body and its ports for the assembly.
void Declare(int instance, const int *n1, const int *n2, const BodyTable &t, double *angle,
             double *angularVelocity, double *x, double *y, double *xVelocity, double *yVelocity,
             double *rs, const int *is) {
  rs[2] = *angle;
  rs[3] = *angularVelocity;
  SetSolidCOG(kName, instance, x, y, &rs[2], xVelocity, yVelocity, &rs[3]);
  SetSolidResIndexes(kName, instance, GetVarIndex(x), GetVarIndex(y), is[6], GetVarIndex(angle));
  const int ports = *n1 + *n2;
  for (int j = 1; j <= ports; ++j) {
    char title[64];
    std::snprintf(title, sizeof title, "absolute y position at port %d", j);
    const int yIndex = GetVarIndexFromTitle(kName, instance, title);
    std::snprintf(title, sizeof title, "absolute x position at port %d", j);
    const int xIndex = GetVarIndexFromTitle(kName, instance, title);
    std::snprintf(title, sizeof title, "absolute x acceleration at port %d", j);
    const int linkIndex = GetVarIndexFromTitle(kName, instance, title);
    SetPlanarPortWithIndex(kName, instance, linkIndex, t.dx(j - 1), xIndex, t.dy(j - 1), yIndex,
                           t.phi(j - 1));
  }
}

}  // namespace

// The largest mass and moment of inertia a body takes: beyond the Sun's
// mass (2e30 kg) and the Earth's moment of inertia (8e37 kg m**2) a value is
// a slip of the keyboard, and the joint reactions would overflow.
constexpr double kMaxMass = 1e30;
constexpr double kMaxInertia = 1e40;

extern "C" void plmdbod0in_(int *instance, int *n1, int *n2, double *rp, int *ip, char **tp,
                            double *rs, int *is, double *angle, double *angularVelocity, double *x,
                            double *y, double *xVelocity, double *yVelocity, double *depth,
                            double *, double *, double *, double *) {
  (void)rs;
  const BodyTable t = Table(rp, n1, n2);
  tvk::submodels::InitChecks checks;
  char text[80];
  if (!(t.mass() > 0.0)) {
    checks.Fatal("\nmass must be strictly positive.\n", "mass", t.mass());
  } else if (!(t.mass() <= kMaxMass)) {
    checks.Fatal("\nmass must not exceed 1e30 kg.\n", "mass", t.mass());
  }
  if (!(t.inertia() > 0.0)) {
    checks.Fatal("\nmoment of inertia around Gz axis must be strictly positive.\n",
                 "moment_of_inertia", t.inertia());
  } else if (!(t.inertia() <= kMaxInertia)) {
    checks.Fatal("\nmoment of inertia around Gz axis must not exceed 1e40 kg.m**2.\n",
                 "moment_of_inertia", t.inertia());
  }
  if (*n1 > kMaxPorts) {
    std::snprintf(text, sizeof text, "\nMaximum number of ports at right is %d\n", kMaxPorts);
    checks.Fatal(text);
  }
  if (*n2 > kMaxPorts) {
    std::snprintf(text, sizeof text, "\nMaximum number of ports at left is %d\n", kMaxPorts);
    checks.Fatal(text);
  }
  if (ip[0] < 0 || ip[0] > 2000)
    checks.Fatal("\nreference frame index must be in range [0..2000].\n", "reference_frame_index",
                 ip[0]);
  if (ip[1] < 1 || ip[1] > 2)
    checks.Fatal("\nuse optional contour file must be in range [1..2].\n", "use_contour_file",
                 ip[1]);
  if (ip[2] < 1 || ip[2] > 3)
    checks.Fatal("\ncoordinates reference must be in range [1..3].\n", "coordinates_reference",
                 ip[2]);
  checks.Finish(kName, *instance);

  const int ports = t.ports;
  rp[0] *= kDegree;
  ToRadians(&rp[5 + 2 * ports], ports);
  SetSolid(kName, *instance);

  const double xRef = rp[1], yRef = rp[2], cx = rp[3], cy = rp[4];
  double *dx = &rp[5];
  double *dy = &rp[5 + ports];
  switch (ip[2]) {
    case 1: {
      const double theta0 = *angle * kPi / 180.0;
      *x = xRef + cx * std::cos(theta0) - cy * std::sin(theta0);
      *y = yRef + cx * std::sin(theta0) + cy * std::cos(theta0);
      for (int p = 0; p < ports; ++p) {
        dx[p] -= cx;
        dy[p] -= cy;
      }
      break;
    }
    case 2: {
      const double a = rp[0], c = std::cos(a), s = std::sin(a);
      for (int p = 0; p < ports; ++p) {
        const double u = dx[p] - *x, v = dy[p] - *y;
        dx[p] = u * c + v * s;
        dy[p] = -u * s + v * c;
      }
      break;
    }
    default:
      for (int p = 0; p < ports; ++p) {
        dx[p] -= cx;
        dy[p] -= cy;
      }
      break;
  }

  is[0] = GetStateVarIndex(x);
  is[1] = GetStateVarIndex(y);
  is[2] = GetStateVarIndex(angle);
  is[3] = GetStateVarIndex(xVelocity);
  is[4] = GetStateVarIndex(yVelocity);
  is[5] = GetStateVarIndex(angularVelocity);
  is[6] = GetVarIndex(depth);
  SetSolidStateIndexes(kName, *instance, is[0], is[1], is[2], is[3], is[4], is[5]);
  SetSolidDepth(kName, *instance, depth);
  if (ip[1] == 2) {
    SetSolidLocalFrame(kName, *instance, xRef, yRef);
    SetSolidContour(kName, *instance, tp[0]);
  }
}

extern "C" void plmdbod0_(
    int *instance, int *n1, int *n2, double *angle1, double *, double *, double *, double *,
    double *angularAcceleration1, double *xAcceleration1, double *yAcceleration1, double *torque1,
    double *xForce1, double *yForce1, double *angle2, double *, double *, double *, double *,
    double *xAcceleration2, double *yAcceleration2, double *torque2, double *xForce2,
    double *yForce2, double *angle, double *angleDot, double *angularVelocity,
    double *angularVelocityDot, double *angularAcceleration, double *x, double *xDot, double *y,
    double *yDot, double *xVelocity, double *xVelocityDot, double *yVelocity, double *yVelocityDot,
    double *power1, double *power2, double *powerRequest, double *requestedPower1, double *,
    double *requestedPower2, double *activityRequest, double *activity1, double *,
    double *activity2, double *rp, int *, char **, double *rs, int *is) {
  const BodyTable t = Table(rp, n1, n2);
  const int count1 = *n1, count2 = *n2;
  ToRadians(angle1, count1);
  ToRadians(angle2, count2);
  *angle *= kDegree;
  *angularVelocity *= kRevPerMinute;

  const int level = ConstructionLevel_();
  const double g = getgravity_();
  double alpha = 0.0, ax = 0.0, ay = 0.0;
  if (level == 1) {
    Declare(*instance, n1, n2, t, angle, angularVelocity, x, y, xVelocity, yVelocity, rs, is);
  } else if (level == 2) {
    *angle = rs[2];
    *angularVelocity = rs[3];
    *angularAcceleration = 0.0;
    for (int k = 0; k < count1; ++k) xAcceleration1[k] = yAcceleration1[k] = 0.0;
    for (int k = 0; k < count2; ++k) xAcceleration2[k] = yAcceleration2[k] = 0.0;
  } else {
    const auto [c, s] = KeptCosSin(rp, *angle);
    const double omega = *angularVelocity;
    double sumT = 0.0, sumFx = 0.0, sumFy = 0.0;
    for (int side = 1; side <= 2; ++side) {
      const int count = side == 1 ? count1 : count2;
      const double *T = side == 1 ? torque1 : torque2;
      const double *Fx = side == 1 ? xForce1 : xForce2;
      const double *Fy = side == 1 ? yForce1 : yForce2;
      for (int k = 0; k < count; ++k) {
        const Arm r = Turned(t, PortIndex(side, n1, &k), c, s);
        sumT += T[k] - Fx[k] * r.y + Fy[k] * r.x;
        sumFx += Fx[k];
        sumFy += Fy[k];
      }
    }
    alpha = sumT / t.inertia();
    ax = sumFx / t.mass();
    ay = sumFy / t.mass() - g;
    *angleDot = omega / kDegree;
    *angularVelocityDot = alpha / kRevPerMinute;
    *xDot = *xVelocity;
    *yDot = *yVelocity;
    *xVelocityDot = ax;
    *yVelocityDot = ay;
    *angularAcceleration = alpha / kAngularAcceleration;
    const double omega2 = omega * omega;
    for (int side = 1; side <= 2; ++side) {
      const int count = side == 1 ? count1 : count2;
      double *outX = side == 1 ? xAcceleration1 : xAcceleration2;
      double *outY = side == 1 ? yAcceleration1 : yAcceleration2;
      for (int k = 0; k < count; ++k) {
        const Arm r = Turned(t, PortIndex(side, n1, &k), c, s);
        outX[k] = ax - r.y * alpha - r.x * omega2;
        outY[k] = ay + r.x * alpha - r.y * omega2;
        if (side == 1) angularAcceleration1[k] = alpha / kAngularAcceleration;
      }
    }
  }

  const bool powerOutput = ispower_() == 1;
  if (powerRequest || activityRequest || powerOutput) {
    // The derivative arguments give the accelerations and velocities; at the
    // declaration and assembly passes they hold what the caller passed in.
    if (level != 0) alpha = *angularVelocityDot * kRevPerMinute;
    const double p1 = (*xVelocityDot * *xDot + *yVelocityDot * *yDot) * t.mass() +
                      t.inertia() * alpha * *angularVelocity;
    const double p2 = -t.mass() * g * *yVelocity;
    if (powerOutput) {
      *power1 = p1;
      *power2 = p2;
    }
    if (powerRequest) {
      *requestedPower1 = p1;
      *requestedPower2 = p2;
    }
    if (activityRequest) {
      *activity1 = std::fabs(p1);
      *activity2 = std::fabs(p2);
    }
  }

  ToDegrees(angle1, count1);
  ToDegrees(angle2, count2);
  *angle /= kDegree;
  *angularVelocity /= kRevPerMinute;
}

namespace {

double PortAngle(int side, int *n1, int *n2, int *k, const double *angle, const double *rp) {
  const BodyTable t = Table(rp, n1, n2);
  return (*angle * kDegree + t.phi(PortIndex(side, n1, k))) / kDegree;
}

// x + dx c - dy s (axis 0) or y + dx s + dy c (axis 1).
double PortPosition(int side, int axis, int *n1, int *n2, int *k, const double *angle,
                    const double *position, const double *rp) {
  const BodyTable t = Table(rp, n1, n2);
  const auto [c, s] = KeptCosSin(rp, *angle * kDegree);
  const Arm r = Turned(t, PortIndex(side, n1, k), c, s);
  return *position + (axis == 0 ? r.x : r.y);
}

// vx - (dx s + dy c) w (axis 0) or vy + (dx c - dy s) w (axis 1); the angle
// and angular velocity are converted in place and back.
double PortVelocity(int side, int axis, int *n1, int *n2, int *k, double *angle,
                    double *angularVelocity, const double *velocity, const double *rp) {
  const BodyTable t = Table(rp, n1, n2);
  *angle *= kDegree;
  *angularVelocity *= kRevPerMinute;
  const auto [c, s] = KeptCosSin(rp, *angle);
  const Arm r = Turned(t, PortIndex(side, n1, k), c, s);
  const double result =
      axis == 0 ? *velocity - r.y * *angularVelocity : *velocity + r.x * *angularVelocity;
  *angle /= kDegree;
  *angularVelocity /= kRevPerMinute;
  return result;
}

}  // namespace

extern "C" double plmdbod0_theta1_(int *, int *n1, int *n2, int *k, double *angle, double *rp,
                                   int *, char **, double *, int *, int *) {
  return PortAngle(1, n1, n2, k, angle, rp);
}
extern "C" double plmdbod0_theta2_(int *, int *n1, int *n2, int *k, double *angle, double *rp,
                                   int *, char **, double *, int *, int *) {
  return PortAngle(2, n1, n2, k, angle, rp);
}
extern "C" double plmdbod0_xa1_(int *, int *n1, int *n2, int *k, double *angle, double *x,
                                double *rp, int *, char **, double *, int *, int *) {
  return PortPosition(1, 0, n1, n2, k, angle, x, rp);
}
extern "C" double plmdbod0_xa2_(int *, int *n1, int *n2, int *k, double *angle, double *x,
                                double *rp, int *, char **, double *, int *, int *) {
  return PortPosition(2, 0, n1, n2, k, angle, x, rp);
}
extern "C" double plmdbod0_ya1_(int *, int *n1, int *n2, int *k, double *angle, double *y,
                                double *rp, int *, char **, double *, int *, int *) {
  return PortPosition(1, 1, n1, n2, k, angle, y, rp);
}
extern "C" double plmdbod0_ya2_(int *, int *n1, int *n2, int *k, double *angle, double *y,
                                double *rp, int *, char **, double *, int *, int *) {
  return PortPosition(2, 1, n1, n2, k, angle, y, rp);
}
extern "C" double plmdbod0_vx1_(int *, int *n1, int *n2, int *k, double *angle,
                                double *angularVelocity, double *xVelocity, double *rp, int *,
                                char **, double *, int *, int *) {
  return PortVelocity(1, 0, n1, n2, k, angle, angularVelocity, xVelocity, rp);
}
extern "C" double plmdbod0_vx2_(int *, int *n1, int *n2, int *k, double *angle,
                                double *angularVelocity, double *xVelocity, double *rp, int *,
                                char **, double *, int *, int *) {
  return PortVelocity(2, 0, n1, n2, k, angle, angularVelocity, xVelocity, rp);
}
extern "C" double plmdbod0_vy1_(int *, int *n1, int *n2, int *k, double *angle,
                                double *angularVelocity, double *yVelocity, double *rp, int *,
                                char **, double *, int *, int *) {
  return PortVelocity(1, 1, n1, n2, k, angle, angularVelocity, yVelocity, rp);
}
extern "C" double plmdbod0_vy2_(int *, int *n1, int *n2, int *k, double *angle,
                                double *angularVelocity, double *yVelocity, double *rp, int *,
                                char **, double *, int *, int *) {
  return PortVelocity(2, 1, n1, n2, k, angle, angularVelocity, yVelocity, rp);
}
