#include "models/tossvik/mas001.h"

#include <cmath>

#include "runtime/kernel/kernel.h"
#include "template/submodels/general_submodels.h"
#include "template/submodels/submodel_checks.h"

// The largest mass taken: beyond the Sun's mass (2e30 kg) a value is a slip
// of the keyboard.
constexpr double kMaxMass = 1e30;

extern "C" void mas001in_(int *inst, double *rp, double *rs, int *, double *, double *, void *,
                          void *, void *, void *) {
  const double mass = rp[0];
  if (!(mass > 0.0 && mass <= kMaxMass)) {
    tvk::submodels::InitChecks checks;
    checks.Fatal(mass > kMaxMass ? "\nMass must not exceed 1e30 kg\n" : "\nMass must be positive\n",
                 "mass", mass);
    checks.Finish("MAS001", *inst);
  }
  rp[1] = rp[1] * 0.0174532925199433;
  rs[0] = std::sin(rp[1]) * mass;
}

// Argument names follow the roles of the calling convention: the derivative
// of the velocity state receives the acceleration, the derivative of the
// displacement state receives the velocity.
extern "C" void mas001_(int *, double *velocity, double *velocityDot, double *,
                        double *displacementDot, double *accelerationOut, double *force,
                        int *activityFlag, double *activity1, double *power1, int *energyFlag,
                        double *energy1, double *power2, void *, double *energy2, void *,
                        double *activity2, double *rp, double *rs, int *) {
  const double g = getgravity_();
  const double mass = rp[0];
  const double a = (rs[0] * g - *force) / mass;
  *accelerationOut = a;
  *velocityDot = a;
  *displacementDot = *velocity;
  const bool powerAsked = ispower_() == 1;
  if (!activityFlag && !energyFlag && !powerAsked) return;
  const double p1 = *accelerationOut * mass * *velocity;
  const double p2 = rs[0] * g * *velocity;
  if (powerAsked) {
    if (power1) *power1 = p1;
    if (power2) *power2 = p2;
  }
  if (energyFlag) {
    if (energy1) *energy1 = p1;
    if (energy2) *energy2 = p2;
  }
  if (activityFlag) {
    if (activity1) *activity1 = std::fabs(p1);
    if (activity2) *activity2 = std::fabs(p2);
  }
}
