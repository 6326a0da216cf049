// MASS01: a user's own submodel, a mass moving in one dimension under one
// force (velocity and displacement states, acceleration output).
#pragma once

extern "C" {
// Checks that the mass (real parameter 0) is positive.
void mass01in_(int *n, double *rp);
void mass01_(int *n, double *velocity, double *velocityDot, double *displacementDot,
             double *acceleration, double *force, double *rp);
}
