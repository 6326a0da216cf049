// PLMCONTACT, the test models' contact element (see contact_element.h).
#include "tests/models/planar_common/contact_element.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/contact/contact.h"
#include "libraries/planar/planar.h"

namespace {

constexpr double kDegree = 0.0174532925199433;
constexpr double kRevPerMinute = 0.10471975511966;
constexpr const char *kName = "PLMCONTACT";

enum { kReference1, kWorking1, kReference2, kWorking2, kCollision, kState };

// A rectangle or a rounded square (a disc) of the contact library.
int Outline(double x0, double y0, double x1, double y1, double radius) {
  double x[] = {x0, x1, x1, x0}, y[] = {y0, y0, y1, y1};
  double r[] = {radius, radius, radius, radius};
  int count = 4;
  double dx = 0.0, dy = 0.0, angle = 0.0;
  return tvk_contour_new_(x, y, r, &count, 1, &dx, &dy, &angle, nullptr);
}

// Half the side of the disc's rounded square: a little more than its radius,
// so that the square's sides keep a length.
double DiscHalfSide(const double *rp) { return rp[4] * (1.0 + 1e-9); }

int BodyShape(const double *rp, int kind) {
  if (kind == 2) {
    const double half = DiscHalfSide(rp);
    return Outline(-half, -half, half, half, rp[4]);
  }
  return Outline(-rp[2] / 2, -rp[3] / 2, rp[2] / 2, rp[3] / 2, 0.0);
}

int PlateShape(const double *rp) { return Outline(-rp[5] / 2, -rp[6], rp[5] / 2, 0.0, 0.0); }

// How far the body's outline reaches below its port, for a body upright
// over the plate: the depth of the body in the plate is this reach less the
// height of its port above the plate's surface.
double Reach(const double *rp, int kind) { return kind == 2 ? DiscHalfSide(rp) : rp[3] / 2; }

// Area of the circular segment of depth d (0 to 2R) of a circle of radius R.
double Segment(double R, double d) {
  return R * R * std::acos((R - d) / R) - (R - d) * std::sqrt(2 * R * d - d * d);
}

// Signed overlap of the body with the half-plane below the plate's surface
// at a depth of the body (negative out of contact), for a body upright over
// the plate: the whole body's area once it lies wholly below the surface,
// and beyond the end of the contact the overlap continued below zero.
double ContinuedOverlap(const double *rp, int kind, double depth) {
  if (kind == 2) {
    const double R = rp[4];
    const double d = std::clamp(depth, -2 * R, 2 * R);
    return d >= 0.0 ? Segment(R, d) : -Segment(R, -d);
  }
  return rp[2] * std::min(depth, rp[3]);
}

// Restores the working shape from its reference and moves it to the pose
// of its port (angle in degrees).
void Place(int *working, int *reference, double x, double y, double angle) {
  shapeCopyFast_(working, reference);
  shapeMove_(working, x, y, angle * kDegree);
}

}  // namespace

extern "C" void plmcontactin_(int *instance, double *rp, int *ip, double *rs, int *is) {
  if (rp[0] < 0.0 || rp[1] < 0.0 || (ip[0] != 1 && ip[0] != 2)) {
    tvkfprintf(stderr, "\nFatal error in %s instance %d.\nTerminating the program.\n", kName,
               *instance);
    TvkExit(1);
  }
  is[kReference1] = BodyShape(rp, ip[0]);
  is[kWorking1] = BodyShape(rp, ip[0]);
  is[kReference2] = PlateShape(rp);
  is[kWorking2] = PlateShape(rp);
  for (int k = kReference1; k <= kWorking2; ++k)
    if (is[k] < 0) {
      tvkfprintf(stderr, "\nFatal error in %s instance %d.\nTerminating the program.\n", kName,
                 *instance);
      TvkExit(1);
    }
  is[kCollision] = tvk_colli_new_(&is[kWorking1], &is[kWorking2]);
  is[kState] = -1;  // not chosen yet
  for (int k = 0; k < 4; ++k) rs[k] = 0.0;
}

extern "C" void plmcontact_(int *instance, double *angle1, double *x1, double *y1,
                            double *angularVelocity1, double *xVelocity1, double *yVelocity1,
                            double *, double *xAcceleration1, double *, double *torque1,
                            double *xForce1, double *yForce1, double *angle2, double *x2,
                            double *y2, double *angularVelocity2, double *xVelocity2,
                            double *yVelocity2, double *, double *xAcceleration2, double *,
                            double *torque2, double *xForce2, double *yForce2, double *state,
                            double *area, double *force, double *rp, int *ip, double *rs, int *is) {
  *torque1 = *xForce1 = *yForce1 = *torque2 = *xForce2 = *yForce2 = 0.0;
  const int level = ConstructionLevel_();
  if (level == 1) {
    SetJunction(kName, *instance, 4);
    SetPlanarPort(kName, *instance, xAcceleration1, *x1, GetVarIndex(x1), *y1, GetVarIndex(y1),
                  *angle1 * kDegree);
    SetPlanarPort(kName, *instance, xAcceleration2, *x2, GetVarIndex(x2), *y2, GetVarIndex(y2),
                  *angle2 * kDegree);
    SetContactInfo(kName, *instance, is[kWorking1], is[kWorking2], is[kReference1], is[kReference2],
                   is[kCollision]);
    return;
  }
  if (level == 2) return;

  Place(&is[kWorking1], &is[kReference1], *x1, *y1, *angle1);
  Place(&is[kWorking2], &is[kReference2], *x2, *y2, *angle2);
  const int crossings = collisionUpdate_(&is[kCollision]);
  const bool touching = crossings > 0;
  // The outlines cross only while the body is partly in the plate: a step
  // may end with it wholly inside or past it, without a crossing. So the
  // contact holds while the body's depth below the plate's surface is not
  // negative, at any depth, and while the outlines cross (a body not quite
  // upright). The depth is exact and monotonic in the body's height, where
  // the overlap area would lose its sign to rounding at the touch.
  const double a = *angle2 * kDegree;
  const double nx = -std::sin(a), ny = std::cos(a);  // the surface's normal
  const double height = nx * (*x1 - *x2) + ny * (*y1 - *y2);
  const double depth = Reach(rp, ip[0]) - height;
  const bool contact = touching || depth >= 0.0;
  // The contact state is chosen while discontinuities are unlocked; a
  // change within a step is reported so that the solver locates it.
  if (is[kState] < 0 || getofg_() == 0) {
    is[kState] = contact ? 1 : 0;
  } else if (contact != (is[kState] == 1)) {
    int request = 1;
    disloc_(&request);
  }
  double overlap = 0.0;
  if (touching) {
    double pen1[2], pen2[2], a1 = 0.0, a2 = 0.0;
    collisionGetDisformation_(&is[kCollision], pen1, pen2);
    collisionGetContactArea_(&is[kCollision], &a1, &a2);
    overlap = a1 + a2;
    const double sx = pen1[0] + pen2[0], sy = pen1[1] + pen2[1];
    const double norm = std::hypot(sx, sy);
    if (norm > 0.0) {
      rs[0] = sx / norm;
      rs[1] = sy / norm;
    }
    collisionGetContactPosition_(&is[kCollision], &rs[2]);
  }
  *state = is[kState];
  *area = overlap;
  if (is[kState] != 1) {
    *force = 0.0;
    return;
  }
  // In the contact state without a crossing (until the end of the contact
  // is located, or wholly in the plate): the signed overlap with the
  // half-plane, along the surface's normal at the foot of the body's port
  // on the surface, keeps the force smooth within a step.
  double fnx = rs[0], fny = rs[1], px = rs[2], py = rs[3];
  if (!touching) {
    overlap = ContinuedOverlap(rp, ip[0], depth);
    fnx = nx;
    fny = ny;
    px = *x1 - height * nx;
    py = *y1 - height * ny;
  }
  const double w1 = *angularVelocity1 * kRevPerMinute, w2 = *angularVelocity2 * kRevPerMinute;
  const double v1x = *xVelocity1 - w1 * (py - *y1), v1y = *yVelocity1 + w1 * (px - *x1);
  const double v2x = *xVelocity2 - w2 * (py - *y2), v2y = *yVelocity2 + w2 * (px - *x2);
  const double normalVelocity = (v1x - v2x) * fnx + (v1y - v2y) * fny;
  const double magnitude = rp[0] * overlap - rp[1] * normalVelocity;
  const double fx = magnitude * fnx, fy = magnitude * fny;
  *force = magnitude;
  *xForce1 = fx;
  *yForce1 = fy;
  *torque1 = (px - *x1) * fy - (py - *y1) * fx;
  *xForce2 = -fx;
  *yForce2 = -fy;
  *torque2 = -((px - *x2) * fy - (py - *y2) * fx);
}
