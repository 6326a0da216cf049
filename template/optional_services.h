// Linear-analysis services of the kernel that a model library may lack (the
// run-time library provides them in a later version). They are weak
// references: when the library has them they are called, otherwise the run
// simply has no linear-analysis requests.
#pragma once

extern "C" {
__attribute__((weak)) void SetLADetails(const char *laFile, int numStates, int numVariables,
                                        double t0, double relTol, double absTol, double span);
__attribute__((weak)) void ALA_Setparam(int mode, int writeEigenvalues, double period);
}
