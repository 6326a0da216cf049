// GRAV0 and the gravity value of the library.
#include <cstdlib>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/grid_readers.h"
#include "runtime/tables/linear_spline.h"
#include "template/submodels/general_submodels.h"
#include "template/submodels/submodel_checks.h"

namespace {
constexpr double kStandardGravity = 9.80665;
// Read through getgravity_ and replaced by setgravity_, by grav0in_ for a constant setting and by
// grav0_ for a table; the last writer wins.
double g_gravity = kStandardGravity;

// Reads the gravity table into a time-axis linear spline; its handle, or -1
// when the table or the spline could not be made (both report their errors).
int MakeGravitySpline(const char *fileName, int outOfRange) {
  int count = 0;
  double *time = nullptr;
  double *gravity = nullptr;
  char valueUnit[] = "m/s/s";
  char axisUnit[] = "s";
  char *units[] = {valueUnit, axisUnit, nullptr};
  rtable1du_(fileName, &count, &time, &gravity, units);
  // A count of -1 marks a failed read. Both pointers start as null, so freeing them is valid even
  // if the reader allocated nothing.
  if (count == -1) {
    std::free(time);
    std::free(gravity);
    return -1;
  }
  // One mode serves both ends of the table; the spline call takes an address for each side.
  int left = outOfRange;
  int right = outOfRange;
  int handle = lsplinit_(&count, time, gravity, &left, &right);
  // Freed before the handle is tested, so that the failing path releases the arrays too.
  std::free(time);
  std::free(gravity);
  if (handle < 0) return -1;
  int asTime = 1;
  lsplxtime_(&handle, &asTime);
  return handle;
}

}  // namespace

extern "C" double getgravity_(void) { return g_gravity; }

extern "C" void setgravity_(double *g) { g_gravity = *g; }

// The largest gravity taken: about 100,000 g, beyond any centrifuge.
constexpr double kMaxGravity = 1e6;

extern "C" void grav0in_(int *n, double *rp, int *ip, char **tp, int *is) {
  tvk::submodels::InitChecks checks;
  const int settingType = ip[0];
  const int outOfRange = ip[1];
  const int discontinuityHandling = ip[2];
  if (*n > 1) checks.Fatal("\nOnly one gravity icon is allowed on the sketch.\n");
  if (settingType == 1) {
    // The comparison is negated so that NaN, which fails every comparison, is refused as well;
    // zero passes.
    if (!(rp[0] >= 0.0)) {
      checks.Fatal("\nThe value of gravity must be positive.\n", "gravity", rp[0]);
    } else if (!(rp[0] <= kMaxGravity)) {
      checks.Fatal("\nThe value of gravity must not exceed 1e6 m/s/s.\n", "gravity", rp[0]);
    } else {
      // Stored at initialisation because grav0_ returns early for a constant and leaves the
      // library value alone.
      g_gravity = rp[0];
    }
  } else {
    // Every setting other than 1 comes here, even one outside 1..2, which the range check below
    // then reports.
    const int handle = MakeGravitySpline(tp[0], outOfRange);
    is[0] = handle;
    if (handle < 0) checks.FatalSilent();
  }
  if (settingType < 1 || settingType > 2) checks.Fatal("\nsetting type must be in range [1..2].\n");
  if (outOfRange < 1 || outOfRange > 3)
    checks.Fatal("\ndata out of range mode must be in range [1..3].\n");
  if (discontinuityHandling < 1 || discontinuityHandling > 2)
    checks.Fatal("\ndiscontinuity handling must be in range [1..2].\n");
  // The run ends only here, so one start lists all the problems found above.
  checks.Finish("GRAV0", *n);
}

extern "C" void grav0_(int *, double *gravity, double *rp, int *ip, char **, int *is, double *t) {
  if (ip[0] == 1) {
    *gravity = rp[0];
    return;
  }
  // Shifts the 1..2 setting to the 0..1 flag passed to the spline: 1 gives 0, 2 gives 1.
  int disc = ip[2] - 1;
  *gravity = getlspl_(&is[0], t, &disc);
  g_gravity = *gravity;
}
