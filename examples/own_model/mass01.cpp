#include "mass01.h"

#include "template/submodels/submodel_checks.h"

extern "C" void mass01in_(int *n, double *rp) {
  tvk::submodels::InitChecks checks;
  if (!(rp[0] > 0.0)) checks.Fatal("\nMass must be positive\n");
  checks.Finish("MASS01", *n);
}

// Newton's second law: the acceleration is the force over the mass; the
// displacement changes with the velocity.
extern "C" void mass01_(int *, double *velocity, double *velocityDot, double *displacementDot,
                        double *acceleration, double *force, double *rp) {
  *acceleration = *force / rp[0];
  *velocityDot = *acceleration;
  *displacementDot = *velocity;
}
