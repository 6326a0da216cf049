// The kernel services used by the global parameters, expressions and units.
//
// The discontinuity requests and the discontinuity-aware math helpers of the
// kernel are not available yet; until they are, the few this subsystem needs
// are provided here under private names and with the kernel's semantics.
#ifndef TVK_PARAMETERS_KERNEL_DEPS_H
#define TVK_PARAMETERS_KERNEL_DEPS_H

#include "kernel/kernel.h"

namespace tvkexpr {

// The old flag of the current system's discontinuity handling (0: branches
// free); 0 without a system.
int OldFlag();
// A locate request: acts only in a detection evaluation (old flag 2).
void Locate(int request);
// Linearised signed square root with a caller-owned branch.
double LinearisedSqrt(double x, double xcrit, int *branch, int handleDisc);
// x + offset wrapped into [lo, hi] with a caller-owned turn count.
double Modulo(double x, double offset, double lo, double hi, double *turns, int handleDisc);
double SmoothUpperLimit(double x, double upper, double eps);
double SmoothLowerLimit(double x, double lower, double eps);
double SmoothAbs(double x, double eps);
// Nearest integer, halves upward.
double RoundHalfUp(double x);

}  // namespace tvkexpr

#endif
