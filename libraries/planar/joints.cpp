// The planar joints. PLMPIV00 is a pivot: the two port points coincide and
// a rotary spring and damper act between the port angles. PLMTRA10 is a
// translational joint: the port frames stay parallel and the second port
// point slides on the axis of the first; a linear spring with free length
// and a damper act along the line between the two points. Both keep their
// constraints as implicit equations: the reactions are unknowns of the DAE
// solver and each constraint contributes its acceleration-level form with
// the Baumgarte term (alpha = beta = 5).
#include <cmath>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/baumgarte.h"
#include "libraries/planar/kept_cos_sin.h"
#include "libraries/planar/planar.h"
#include "libraries/planar/units.h"
#include "template/submodels/submodel_checks.h"

using namespace tvk::planar;

namespace {

constexpr double kBaumgarte = 5.0;

// The nine quantities of a port, in argument order.
struct Port {
  double *angle, *x, *y, *angularVelocity, *xVelocity, *yVelocity, *angularAcceleration,
      *xAcceleration, *yAcceleration;
};

// Power outputs of a joint: the two powers written to the outputs when
// power output is on, to the request group when its pointer is set and, as
// absolute values, to the activity group when its pointer is set.
struct PowerSlots {
  double *damperPower, *springPower;
  double *powerRequest, *requestedDamperPower, *requestedSpringPower;
  double *activityRequest, *damperActivity, *springActivity;

  template <typename Compute>
  void Write(Compute compute) const {
    const bool output = ispower_() == 1;
    if (!output && !powerRequest && !activityRequest) return;
    double damper = 0.0, spring = 0.0;
    compute(&damper, &spring);
    if (output) {
      *damperPower = damper;
      *springPower = spring;
    }
    if (powerRequest) {
      *requestedDamperPower = damper;
      *requestedSpringPower = spring;
    }
    if (activityRequest) {
      *damperActivity = std::fabs(damper);
      *springActivity = std::fabs(spring);
    }
  }
};

// Declares a port of a junction: linked through its x acceleration, placed
// at its current position, angle in radians.
void DeclarePort(const char *name, int instance, const Port &port, double angle) {
  SetPlanarPort(name, instance, port.xAcceleration, *port.x, GetVarIndex(port.x), *port.y,
                GetVarIndex(port.y), angle);
}

// cos and sin of the port angles (radians) of a translational joint: its
// evaluation entry and both force functions turn by the same two angles,
// kept per joint and port (the joint's parameter array and the next
// element).
CosSin Port1CosSin(const double *rp, double angle) { return KeptCosSin(&rp[0], angle); }
CosSin Port2CosSin(const double *rp, double angle) { return KeptCosSin(&rp[1], angle); }

void ZeroAccelerations(const Port &port) {
  *port.xAcceleration = 0.0;
  *port.yAcceleration = 0.0;
  *port.angularAcceleration = 0.0;
}

double Baumgarte(double position, double velocity, double acceleration) {
  return BaumgarteTerm(kBaumgarte, kBaumgarte, position, velocity, acceleration);
}

// Stiffness and damping checks shared by both joints.
void CheckSpringAndDamper(tvk::submodels::InitChecks &checks, double stiffness, double damping) {
  if (stiffness < 0.0) checks.Fatal("\nspring stiffness must be positive.\n");
  if (damping < 0.0) checks.Fatal("\ndamping coefficient must be positive.\n");
}

}  // namespace

extern "C" void plmpiv00in_(int *instance, double *rp, int *, double *, double *, double *,
                            double *, double *, double *) {
  tvk::submodels::InitChecks checks;
  CheckSpringAndDamper(checks, rp[0], rp[1]);
  if (rp[2] < 0.0) checks.Fatal("\ndiameter of pin must be positive.\n");
  checks.Finish("PLMPIV00", *instance);
}

extern "C" void plmpiv00_(int *instance, double *, double *xResidual, double *, double *yResidual,
                          double *angle1, double *x1, double *y1, double *angularVelocity1,
                          double *xVelocity1, double *yVelocity1, double *angularAcceleration1,
                          double *xAcceleration1, double *yAcceleration1, double *angle2,
                          double *x2, double *y2, double *angularVelocity2, double *xVelocity2,
                          double *yVelocity2, double *angularAcceleration2, double *xAcceleration2,
                          double *yAcceleration2, double *relativeAngle,
                          double *relativeAngularVelocity, double *relativeAngularAcceleration,
                          double *damperPower, double *springPower, double *powerRequest,
                          double *requestedDamperPower, double *, double *requestedSpringPower,
                          double *activityRequest, double *damperActivity, double *,
                          double *springActivity, double *rp, int *) {
  const Port port1{angle1,
                   x1,
                   y1,
                   angularVelocity1,
                   xVelocity1,
                   yVelocity1,
                   angularAcceleration1,
                   xAcceleration1,
                   yAcceleration1};
  const Port port2{angle2,
                   x2,
                   y2,
                   angularVelocity2,
                   xVelocity2,
                   yVelocity2,
                   angularAcceleration2,
                   xAcceleration2,
                   yAcceleration2};
  const int level = ConstructionLevel_();
  if (level == 1) {
    SetJunction("PLMPIV00", *instance, 0);
    DeclarePort("PLMPIV00", *instance, port1, *angle1 * kPi / 180.0);
    DeclarePort("PLMPIV00", *instance, port2, *angle2 * kPi / 180.0);
  } else if (level == 2) {
    ZeroAccelerations(port1);
    ZeroAccelerations(port2);
  } else {
    *xResidual = Baumgarte(*x1 - *x2, *xVelocity1 - *xVelocity2, *xAcceleration1 - *xAcceleration2);
    *yResidual = Baumgarte(*y1 - *y2, *yVelocity1 - *yVelocity2, *yAcceleration1 - *yAcceleration2);
    *relativeAngle = *angle1 - *angle2;
    *relativeAngularVelocity = *angularVelocity1 - *angularVelocity2;
    *relativeAngularAcceleration = *angularAcceleration1 - *angularAcceleration2;
  }
  const PowerSlots power{damperPower,          springPower,          powerRequest,
                         requestedDamperPower, requestedSpringPower, activityRequest,
                         damperActivity,       springActivity};
  power.Write([&](double *damper, double *spring) {
    const double omega = *angularVelocity1 - *angularVelocity2;
    const double theta = *angle1 - *angle2;
    *damper = rp[1] * omega * omega * 2.0 * kPi / 60.0;
    *spring = rp[0] * theta * omega * 2.0 * kPi / 60.0;
  });
}

extern "C" void plmtra10in_(int *instance, double *rp, int *, double *, double *, double *,
                            double *, double *, double *) {
  tvk::submodels::InitChecks checks;
  CheckSpringAndDamper(checks, rp[0], rp[2]);
  checks.Finish("PLMTRA10", *instance);
}

namespace {

// Converts the angular quantities of a port to radians and seconds, and back.
void PortToInternal(const Port &p) {
  *p.angle *= kDegree;
  *p.angularVelocity *= kRevPerMinute;
  *p.angularAcceleration *= kAngularAcceleration;
}
void PortToInterface(const Port &p) {
  *p.angle /= kDegree;
  *p.angularVelocity /= kRevPerMinute;
  *p.angularAcceleration /= kAngularAcceleration;
}

}  // namespace

extern "C" void plmtra10_(
    int *instance, double *, double *, double *angle1, double *x1, double *y1,
    double *angularVelocity1, double *xVelocity1, double *yVelocity1, double *angularAcceleration1,
    double *xAcceleration1, double *yAcceleration1, double *, double *angle2, double *x2,
    double *y2, double *angularVelocity2, double *xVelocity2, double *yVelocity2,
    double *angularAcceleration2, double *xAcceleration2, double *yAcceleration2, double *,
    double *lineResidual, double *, double *angleResidual, double *length, double *lengthVelocity,
    double *lengthAcceleration, double *damperPower, double *springPower, double *powerRequest,
    double *requestedDamperPower, double *, double *requestedSpringPower, double *activityRequest,
    double *damperActivity, double *, double *springActivity, double *rp, int *) {
  const Port port1{angle1,
                   x1,
                   y1,
                   angularVelocity1,
                   xVelocity1,
                   yVelocity1,
                   angularAcceleration1,
                   xAcceleration1,
                   yAcceleration1};
  const Port port2{angle2,
                   x2,
                   y2,
                   angularVelocity2,
                   xVelocity2,
                   yVelocity2,
                   angularAcceleration2,
                   xAcceleration2,
                   yAcceleration2};
  PortToInternal(port1);
  PortToInternal(port2);
  const int level = ConstructionLevel_();
  if (level == 1) {
    SetJunction("PLMTRA10", *instance, 1);
    DeclarePort("PLMTRA10", *instance, port1, *angle1);
    DeclarePort("PLMTRA10", *instance, port2, *angle2);
  } else if (level == 2) {
    ZeroAccelerations(port1);
    ZeroAccelerations(port2);
  } else {
    const auto [c1, s1] = Port1CosSin(rp, *angle1);
    const double dx = *x2 - *x1, dy = *y2 - *y1;
    const double vx = *xVelocity2 - *xVelocity1, vy = *yVelocity2 - *yVelocity1;
    const double ax = *xAcceleration2 - *xAcceleration1, ay = *yAcceleration2 - *yAcceleration1;
    const double w1 = *angularVelocity1, a1 = *angularAcceleration1;
    const double p = c1 * dx + s1 * dy;
    // Distance of the port-2 point from the port-1 axis and its first two
    // derivatives. The second derivative lacks the -w1^2 e term of the exact
    // one; the term vanishes on the constraint, so it only adds stiffness
    // off it, and results rely on the residual as it stands.
    const double e = -s1 * dx + c1 * dy;
    const double eDot = -s1 * vx + c1 * vy - w1 * p;
    const double eDDot = -s1 * ax + c1 * ay - 2.0 * w1 * (c1 * vx + s1 * vy) - a1 * p;
    *lineResidual = Baumgarte(e, eDot, eDDot);
    *angleResidual =
        Baumgarte(*angle2 - *angle1, *angularVelocity2 - w1, *angularAcceleration2 - a1);
    if (isvisible_() == 1) {
      // Coincident port points (L = 0): the terms divided by L are 0.
      const double L = std::sqrt(dx * dx + dy * dy);
      const double dot = dx * vx + dy * vy;
      const double velocity = L > 0.0 ? dot / L : 0.0;
      *length = L;
      *lengthVelocity = velocity;
      *lengthAcceleration =
          L > 0.0 ? (dx * ax + dy * ay + vx * vx + vy * vy - velocity * velocity) / L : 0.0;
    }
  }
  const PowerSlots power{damperPower,          springPower,          powerRequest,
                         requestedDamperPower, requestedSpringPower, activityRequest,
                         damperActivity,       springActivity};
  power.Write([&](double *damper, double *spring) {
    const double L = *length, V = *lengthVelocity;
    *damper = rp[2] * V * V;
    *spring = rp[0] * V * (L - rp[1]);
  });
  PortToInterface(port1);
  PortToInterface(port2);
}

namespace {

// Component `axis` (0 x, 1 y) of the joint force at port 1.
double JointForce(int axis, double *angle1, const double *x1, const double *y1,
                  const double *xVelocity1, const double *yVelocity1, const double *lineForce,
                  double *angle2, const double *x2, const double *y2, const double *xVelocity2,
                  const double *yVelocity2, const double *reaction1, const double *reaction2,
                  const double *rp) {
  *angle1 *= kDegree;
  *angle2 *= kDegree;
  const double k = rp[0], L0 = rp[1], c = rp[2];
  const double Dx = *x1 - *x2, Dy = *y1 - *y2;
  const double L = std::sqrt(Dx * Dx + Dy * Dy);
  const double D = axis == 0 ? Dx : Dy;
  // Coincident port points (L = 0): the terms divided by L are 0.
  double along = 0.0, ratio = 0.0, w = 0.0;
  if (L > 0.0) {
    along = D * *lineForce / L;
    ratio = L0 / L;
    w = c * (Dx * (*xVelocity1 - *xVelocity2) + Dy * (*yVelocity1 - *yVelocity2)) / (L * L);
  }
  const CosSin r1 = Port1CosSin(rp, *angle1), r2 = Port2CosSin(rp, *angle2);
  const double force =
      axis == 0 ? along + *reaction1 * r1.s + *reaction2 * r2.s - Dx * k * (1.0 - ratio) - Dx * w
                : along - *reaction1 * r1.c - *reaction2 * r2.c - Dy * k * (1.0 - ratio) - Dy * w;
  *angle1 /= kDegree;
  *angle2 /= kDegree;
  return force;
}

}  // namespace

extern "C" double plmtra10_macro0_(int *, double *angle1, double *x1, double *y1,
                                   double *xVelocity1, double *yVelocity1, double *lineForce,
                                   double *angle2, double *x2, double *y2, double *xVelocity2,
                                   double *yVelocity2, double *reaction1, double *reaction2,
                                   double *rp, int *) {
  return JointForce(0, angle1, x1, y1, xVelocity1, yVelocity1, lineForce, angle2, x2, y2,
                    xVelocity2, yVelocity2, reaction1, reaction2, rp);
}

extern "C" double plmtra10_macro1_(int *, double *angle1, double *x1, double *y1,
                                   double *xVelocity1, double *yVelocity1, double *lineForce,
                                   double *angle2, double *x2, double *y2, double *xVelocity2,
                                   double *yVelocity2, double *reaction1, double *reaction2,
                                   double *rp, int *) {
  return JointForce(1, angle1, x1, y1, xVelocity1, yVelocity1, lineForce, angle2, x2, y2,
                    xVelocity2, yVelocity2, reaction1, reaction2, rp);
}
