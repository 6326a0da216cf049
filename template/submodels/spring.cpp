// SPR000A: linear spring whose rate is given or computed from the geometry of
// a helical compression spring.
#include <cmath>

#include "runtime/kernel/kernel.h"
#include "template/submodels/general_submodels.h"
#include "template/submodels/submodel_checks.h"

// All lengths must share one unit. With S = 8e10, d = 0.002, D = 0.02 and 10 coils, the rate is
// 1.28 / 6.4e-4 = 2000.
extern "C" double helicspring_(double *shearModulus, double *springDiameter, double *wireDiameter,
                               int *activeCoils) {
  const double d = *wireDiameter;
  const double D = *springDiameter;
  return *shearModulus * d * d * d * d / (8.0 * D * D * D * double(*activeCoils));
}

extern "C" void spr000ain_(int *n, double *rp, int *ip, double *rs, int *, void *, void *) {
  tvk::submodels::InitChecks checks;
  const int mode = ip[0];
  const int coils = ip[1];
  if (mode == 1) {
    if (rp[0] < 0.0) {
      checks.Fatal("\nSpring rate cannot be < 0 !\n");
    } else if (rp[0] == 0.0) {
      checks.Warning("\nThe spring rate is equal to zero !!\n");
    }
  } else {
    if (rp[2] < 0.0) checks.Fatal("\nMaterial shear modulus must be >= 0");
    // The diameter is a divisor in helicspring_, so zero is refused too.
    if (rp[3] <= 0.0) checks.Fatal("\nSpring diameter must be > 0");
    if (rp[4] <= 0.0) checks.Fatal("\nWire diameter must be > 0");
  }
  if (mode < 1 || mode > 2) checks.Fatal("\nspring stiffness mode must be in range [1..2].\n");
  // Checked in both modes, even when the rate is given and the coils are not used.
  if (coils < 1 || coils > 1000)
    checks.Fatal("\nnumber of active coils must be in range [1..1000].\n");
  // Does not return after a fatal problem, so the rate is computed only from geometry that passed
  // the checks.
  checks.Finish("SPR000A", *n);
  // Scaled in place after the checks and before helicspring_ reads them; rp holds the scaled
  // diameters from here on.
  rp[3] *= 0.001;
  rp[4] *= 0.001;
  rs[1] = mode == 1 ? rp[0] : helicspring_(&rp[2], &rp[3], &rp[4], &ip[1]);
  // Deflection at zero displacement, from the force rp[1]: 100 with a rate of 2000 gives 0.05.
  // spr000a_ adds x1 and x2 to it.
  rs[0] = rp[1] / rs[1];
}

extern "C" void spr000a_(int *, double *v1, double *x1, double *v2, double *x2, double *deflection,
                         double *rate, int *activityFlag, double *activity, double *power,
                         int *energyFlag, double *energy, double *, int *, double *rs, int *) {
  *deflection = rs[0] + *x1 + *x2;
  *rate = rs[1];
  const bool powerAsked = ispower_() == 1;
  // Deflection and rate are already set; the power product is skipped when nothing asks for it.
  if (!activityFlag && !energyFlag && !powerAsked) return;
  const double p = rs[1] * *deflection * (*v1 + *v2);
  if (powerAsked && power) *power = p;
  // Activity takes the magnitude of the power, while energy below keeps its sign.
  if (activityFlag && activity) *activity = std::fabs(p);
  if (energyFlag && energy) *energy = p;
}
