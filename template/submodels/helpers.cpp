// End stops and the second-order lag.
#include <cmath>

#include "runtime/kernel/kernel.h"
#include "template/submodels/general_submodels.h"

namespace {
// Reports a contact state that no longer matches; the result is the
// discontinuity record's new flag after the report.
int Report(int condition) {
  disloc_(&condition);
  return getnfg_();
}
}  // namespace

// Holds a moving part between two stops. The state is chosen only while getofg_() is 0; otherwise
// the stored state is kept and a mismatch with the present motion is reported as a discontinuity.
extern "C" int endst2_(double *x, double *xdot, double *v, double *a, double *lower, double *upper,
                       int *state) {
  if (firstc_()) {
    if (*x >= *upper) {
      *x = *upper;
      // Only velocity into the stop is removed; a part already moving away keeps its speed.
      if (*v > 0.0) *v = 0.0;
    } else if (*x <= *lower) {
      *x = *lower;
      if (*v < 0.0) *v = 0.0;
    }
  }
  // Contact needs the position at or past the stop and motion into it. At rest the acceleration
  // decides: with x = upper and v = 0, a = 0 holds the part and a = -2 releases it.
  const bool atUpper = *x >= *upper && (*v > 0.0 || (*v == 0.0 && *a >= 0.0));
  const bool atLower = *x <= *lower && (*v < 0.0 || (*v == 0.0 && *a <= 0.0));
  if (getofg_() == 0) {
    if (atUpper) {
      *state = 1;
      *x = *upper;
    } else if (atLower) {
      *state = -1;
      *x = *lower;
    } else {
      *state = 0;
    }
  }
  int condition = 0;
  if (*state == 1 || *state == -1) {
    *v = 0.0;
    *xdot = 0.0;
    *a = 0.0;
    // atUpper and atLower were taken before the zeroing above, so the incoming values decide the
    // release.
    condition = (*state == 1 ? atUpper : atLower) ? 0 : 1;
  } else if (*state == 0) {
    condition = atUpper || atLower ? 1 : 0;
  }
  return Report(condition);
}

extern "C" int endstrc_(double *x, double *xdot, double *v, double *a, double *lower, double *upper,
                        double *threshold, double *restitution, int *state) {
  *xdot = *v;
  // Unlike endst2_, a part at rest with zero acceleration does not count as in contact.
  const bool atUpper = *x >= *upper && (*v > 0.0 || (*v == 0.0 && *a > 0.0));
  const bool atLower = *x <= *lower && (*v < 0.0 || (*v == 0.0 && *a < 0.0));
  if (getofg_() == 0) {
    // Taken before the reversal, so the threshold is compared with the impact speed. With
    // restitution 0.5 and threshold 0.1, v = 2 rebounds at -1, while v = 0.05 stops dead.
    const double speed = std::fabs(*v);
    if (atUpper) {
      *x = *upper;
      if (*v > 0.0) *v = -*restitution * *v;
      if (speed < *threshold) *v = 0.0;
      *state = 1;
    } else if (atLower) {
      *x = *lower;
      if (*v < 0.0) *v = -*restitution * *v;
      if (speed < *threshold) *v = 0.0;
      *state = -1;
    } else {
      *state = 0;
    }
  }
  int condition = 0;
  if (*state == 1) {
    *a = 0.0;
    // After a rebound the velocity points away from the stop, so the next evaluation reports the
    // end of the contact.
    condition = atUpper ? 0 : 1;
  } else if (*state == -1) {
    *a = 0.0;
    condition = atLower ? 0 : 1;
  } else if (*state == 0) {
    *xdot = *v;
    condition = atUpper || atLower ? 1 : 0;
  }
  if (condition == 0) return 0;
  return Report(condition);
}

// With both derivatives zero, x settles at k u. For u = 3, k = 2, w = 10, zeta = 0.5, x = 0 and v
// = 1, vdot is 10 * (10 * 6 - 1) = 590.
extern "C" void sndlag_(double *u, double *x, double *xdot, double *v, double *vdot, double *k,
                        double *w, double *zeta) {
  *vdot = *w * (*w * (*k * *u - *x) + (-2.0 * *zeta) * *v);
  *xdot = *v;
}
