// Adjacent doubles, the states-changed flag, evaluation switches shared by
// solvers and submodels, and the range check of submodel parameters.
#pragma once

extern "C" {
// The double adjacent to x in the direction of y (y == x: the next larger).
double nextnum(double x, double y);

void ChangeState(double *state, double value);
void EnableForce(void);
void DisableForce(void);
void ClearStatesChanged(void);
int AreStatesChanged(void);

void SetPerturbationCall(void);
void ClearPerturbationCall(void);
int PerturbationCall(void);
int isvisible_(void);
void disableintopt_(void);
int IsIntOptDisabled(void);
void SetFirstCallOfStep(void);
void ClearFirstCallOfStep(void);
int firstcallofstep_(void);

void checkvalue(double value, double min, double max, const char *name, int instance,
                const char *text, int fatal);
}

namespace tvk {
// Machine epsilon of double (2^-52), computed as nextnum computes it.
double KernelMachineEpsilon();
// Clears the evaluation switches (tests run several models in one process).
void ResetAdjacentStatics();
}  // namespace tvk
