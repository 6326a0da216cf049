// Direct changes of the global-parameter store of the current system: set or
// add a parameter by name, empty the store, declare a master set, switch the
// reading of the global-parameter files on or off, and overwrite all numeric
// values at once. None of these reads a file.
#pragma once

#include "parameters/global_params_minimal.h"

extern "C" {
// Copies masterPath; stores "." + masterExtension when that is not empty;
// sets the master flag. Returns the store of the current system.
TVKGlobalParams *DeclareMasterGPsToBeRead(const char *masterPath, const char *masterExtension);
// n == 0: 1, nothing changes. n equal to the numeric count and values given:
// copies them over the numeric values, 1. Otherwise 0.
int SetValuesOfTokensInGlobalParameters(const double *values, int n);
// 1 prevents the next query from reading the files; 0 makes it read again.
void SetGlobalParamReadFile(int flag);
// 1 when the parameter was found and set, or appended (add != 0); 0 when it
// is absent and add is 0. Names are compared exactly.
int ChangeOrAddRealGlobalParamValue(const char *name, double value, int add);
int ChangeOrAddIntGlobalParamValue(const char *name, int value, int add);
int ChangeOrAddTextGlobalParamValue(const char *name, const char *value, int add);
// Empties the store of the current system: no parameters, not read, no
// master declaration.
void ClearGPs(void);
// ClearGPs in the signature of an at-end function.
void ResetPointers(int code, int argument);
}
