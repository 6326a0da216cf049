// PLMCONTACT, the test models' contact element (see contact_element.h).
#include "tests/models/planar_common/contact_element.h"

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

int BodyShape(const double *rp, int kind) {
  if (kind == 2) {
    const double half = rp[4] * (1.0 + 1e-9);
    return Outline(-half, -half, half, half, rp[4]);
  }
  return Outline(-rp[2] / 2, -rp[3] / 2, rp[2] / 2, rp[3] / 2, 0.0);
}

int PlateShape(const double *rp) { return Outline(-rp[5] / 2, -rp[6], rp[5] / 2, 0.0, 0.0); }

// Area of the circular segment of depth d of a circle of radius R.
double Segment(double R, double d) {
  return R * R * std::acos((R - d) / R) - (R - d) * std::sqrt(2 * R * d - d * d);
}

// Signed overlap of the body's flat bottom (block) or lowest point (disc)
// with the plate's surface, from the height of the body's port above the
// plate's port in the plate's frame: the overlap area continued beyond the
// end of the contact (negative), for a body upright over the plate.
double ContinuedOverlap(const double *rp, int kind, double height) {
  if (kind == 2) {
    const double depth = rp[4] - height;  // negative out of contact
    return depth >= 0.0 ? Segment(rp[4], depth) : -Segment(rp[4], -depth);
  }
  return rp[2] * (rp[3] / 2 - height);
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
  // The contact state is chosen while discontinuities are unlocked; a
  // change within a step is reported so that the solver locates it.
  if (is[kState] < 0 || getofg_() == 0) {
    is[kState] = touching ? 1 : 0;
  } else if (touching != (is[kState] == 1)) {
    int request = 1;
    disloc_(&request);
  }
  double overlap = 0.0;
  if (touching) {
    double pen1[2], pen2[2], a1 = 0.0, a2 = 0.0;
    collisionGetDisformation_(&is[kCollision], pen1, pen2);
    collisionGetContactArea_(&is[kCollision], &a1, &a2);
    overlap = a1 + a2;
    const double nx = pen1[0] + pen2[0], ny = pen1[1] + pen2[1];
    const double norm = std::hypot(nx, ny);
    if (norm > 0.0) {
      rs[0] = nx / norm;
      rs[1] = ny / norm;
    }
    collisionGetContactPosition_(&is[kCollision], &rs[2]);
  }
  *state = is[kState];
  *area = overlap;
  if (is[kState] != 1) {
    *force = 0.0;
    return;
  }
  // Out of overlap but still in the contact state (until the end of the
  // contact is located): the overlap continues smoothly below zero and the
  // damper acts at the last contact position along the last normal.
  if (!touching) {
    const double a = *angle2 * kDegree;
    const double height = -std::sin(a) * (*x1 - *x2) + std::cos(a) * (*y1 - *y2);
    overlap = ContinuedOverlap(rp, ip[0], height);
  }
  const double nx = rs[0], ny = rs[1], px = rs[2], py = rs[3];
  const double w1 = *angularVelocity1 * kRevPerMinute, w2 = *angularVelocity2 * kRevPerMinute;
  const double v1x = *xVelocity1 - w1 * (py - *y1), v1y = *yVelocity1 + w1 * (px - *x1);
  const double v2x = *xVelocity2 - w2 * (py - *y2), v2y = *yVelocity2 + w2 * (px - *x2);
  const double normalVelocity = (v1x - v2x) * nx + (v1y - v2y) * ny;
  const double magnitude = rp[0] * overlap - rp[1] * normalVelocity;
  const double fx = magnitude * nx, fy = magnitude * ny;
  *force = magnitude;
  *xForce1 = fx;
  *yForce1 = fy;
  *torque1 = (px - *x1) * fy - (py - *y1) * fx;
  *xForce2 = -fx;
  *yForce2 = -fy;
  *torque2 = -((px - *x2) * fy - (py - *y2) * fx);
}
