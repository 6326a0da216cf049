// The functions that a model library built from the template exports (the
// list of model_exports.map), for programs that link the template and a
// model's generated code directly: the template tests and the benchmarks.
#pragma once

#include <cstdarg>
#include <cstdio>

// Lets a host set up, run and unload one model through plain C calls that share a single global
// system record. The record has to exist before the life-cycle calls, which fail without it; then
// come one initialisation, the steps and a termination. Success codes differ: OXTALInitModel,
// OXTALdoAStep2 and the fixed-step set-up return 0, while TVKdoAStep and TVKdoAStep2 return 1.
struct ChannelsRedirector;
struct ProviderHook;

extern "C" {
int TVKGetTemplateVersion(void);
void _setChannelsRedirector(struct ChannelsRedirector *record);
void _setProviderHookC(struct ProviderHook *record);
int TVKInitSizes(int *nInputs, int *nOutputs, int *nStates, int *nImplicit);
int TVKGetSizes(int *nInputs, int *nOutputs, int *nStates, int *nImplicit);
int _constructFileNames(const char *baseName, const char *extension);
void _changeResultFileName(const char *resultsFileName);
// Returns 0 whether or not the names were rebuilt, so the result tells the host nothing.
int TVKWorkingDir(const char *directory);
int TVKSetFinalTime(double tFinal);
int TVKInstallfprintf(int (*hook)(FILE *, const char *, va_list));
int TVKGetParam_type(int index, int *type);
int TVKGetParam_int(int index, int *value);
int TVKGetParam_double(int index, double *value);
int TVKGetParam_string(int index, const char **value);
int TVKSetParam_int(int index, int value);
int TVKSetParam_double(int index, double value);
int TVKSetParam_string(int index, const char *value);
int TVKFindParamFromVariable(int variableIndex, int *paramIndex, int *kind);
int TVKLoadParameters(void);
int TVKGetErrorMsg(int code, char *buffer, int size);
int TVKChangeOrAddRealGlobalParamValue(const char *name, double value);
int TVKChangeOrAddIntGlobalParamValue(const char *name, int value);
int TVKChangeOrAddTextGlobalParamValue(const char *name, const char *value);
void TVKDisableOptimizedSolver(int flag);
void TVKSetStabilizingOptions(int options);
void TVKSetMinDisHanOption(int flag);
// TVKdoAStep, TVKdoAStep2 and OXTALdoAStep2 clear a pending request on entry, so one made between
// two such steps is lost.
void TVKRequestSimulationInterupt(void);
// A print interval of -0.1 runs with 0.1 and the results off. A run still open is terminated
// first.
int OXTALInitModel(double tStart, double printInterval, double maxTimeStep, double tolerance,
                   int errorType, int monitorMode, int discontinuityPrintout, int runStatistics,
                   int runFlags, int cautious, int nInputs, int nOutputs, double *inputs,
                   double *outputs);
int OXTALdoAStep2(double tOut, int nInputs, int nOutputs, double *inputs, double *outputs);
int OXTALTerminate(void);
int TVKInitializeConditions(double tStart, int nOutputs);
int TVKInputs(int nInputs, double *inputs);
int TVKOutputs(double tOut, int nOutputs, double *outputs);
int TVKdoAStep2(double tOut, int nInputs, int nOutputs, double *inputs, double *outputs);
int TVKdoAStep(double tOut, int nInputs, int nOutputs, double *inputs, double *outputs);
void TVKTerminate(void);
void TVKDerivatives(void);
int TVKSetUpFixedStepSolver2(double tStart, int nInputs, int nOutputs, int runType,
                             int integratorType, int order, double fixedStep, double printInterval);
int TVKSetUpFixedStepSolver(double tStart, int nInputs, int nOutputs, int integratorType, int order,
                            double fixedStep, double printInterval);
// An index out of range gets 1e40 and turns the result into -1000, but the remaining values are
// still filled in.
int TVKGetDisplayVariableValues(int n, const int *variableIndexes, double *values);
int TVKModelGetInputVariables(int *count, char ***names);
int TVKModelGetOutputVariables(int *count, char ***names);
// Reads the count without resetting it; a null count frees the arrays but not their strings.
void TVKModelFreeVariableLablesAndUnits(int *count, char ***labels, char ***units);
void TVKSignalModelUnload(void);
}
