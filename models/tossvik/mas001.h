// MAS001: one-dimensional mass on an inclined plane (velocity and
// displacement states, one force input, acceleration output, two powers).
#pragma once

extern "C" {
// Checks the mass, converts the angle (real parameter 1) from degrees to
// radians in place and stores m sin(angle) in rs[0]. The six trailing
// addresses are accepted and not read.
void mas001in_(int *inst, double *rp, double *rs, int *is, double *velocity, double *displacement,
               void *reserved1, void *reserved2, void *reserved3, void *reserved4);
void mas001_(int *inst, double *velocity, double *velocityDot, double *displacement,
             double *displacementDot, double *acceleration, double *force, int *activityFlag,
             double *activity1, double *power1, int *energyFlag, double *energy1, double *power2,
             void *switch2a, double *energy2, void *switch2b, double *activity2, double *rp,
             double *rs, int *is);
}
