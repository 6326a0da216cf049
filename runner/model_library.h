// The table of a model library's exports, resolved by name when the library
// is loaded. Every later call into the model goes through these slots.
#pragma once

#include "runner/model_callbacks.h"

#include <QString>

#include <cstdarg>
#include <cstdio>

// Declared without its definition: this header just stores and passes pointers to it, so no
// include is needed.
class OXTALDaemonCommonModel;

extern "C" {
// Exports are found by name alone, so nothing checks these signatures against the library: a wrong
// parameter type or order still compiles and binds, and then passes wrong values at the call.
typedef int (*InitModelFunction)(double tStart, double printInterval, double maxStep,
                                 double tolerance, int errorType, int silent, int disconPrint,
                                 int runStats, int runType, int cautious, int nInputs, int nOutputs,
                                 double *inputs, double *outputs);
// Takes runType between nOutputs and integratorType, which the form without the 2 lacks, so a
// pointer of one type cannot stand in for the other.
typedef int (*SetUpFixedStepSolver2Function)(double tStart, int nInputs, int nOutputs, int runType,
                                             int integratorType, int order, double fixedStep,
                                             double printInterval);
typedef int (*SetUpFixedStepSolverFunction)(double tStart, int nInputs, int nOutputs,
                                            int integratorType, int order, double fixedStep,
                                            double printInterval);
typedef int (*DoAStepFunction)(double tOut, int nInputs, int nOutputs, double *inputs,
                               double *outputs);
typedef int (*InputsFunction)(int nInputs, double *inputs);
typedef int (*OutputsFunction)(double tOut, int nOutputs, double *outputs);
typedef int (*InitSizesFunction)(int *nInputs, int *nOutputs, int *nStates, int *nImplicit);
typedef int (*IntResultFunction)();
typedef int (*WorkingDirFunction)(const char *directory);
typedef int (*SetFinalTimeFunction)(double tFinal);
// The arguments arrive as a va_list, not as an ellipsis, so a hook can hand them on to vfprintf. A
// va_list that has been used that way cannot be used again without a va_copy taken before.
typedef int (*PrintHookFunction)(FILE *stream, const char *format, va_list arguments);
typedef int (*InstallFprintfFunction)(PrintHookFunction hook);
typedef void (*SetProviderHookFunction)(ProviderHook *record);
typedef void (*SetChannelsRedirectorFunction)(ChannelsRedirector *record);
typedef int (*ConstructFileNamesFunction)(const char *baseName, const char *extension);
typedef void (*ChangeResultFileNameFunction)(const char *fileName);
typedef int (*GetParamIntFunction)(int index, int *value);
typedef int (*GetParamDoubleFunction)(int index, double *value);
// Gives the text back through a pointer, where GetErrorMsgFunction takes a buffer of the caller's
// and its size.
typedef int (*GetParamStringFunction)(int index, const char **value);
typedef int (*SetParamIntFunction)(int index, int value);
typedef int (*SetParamDoubleFunction)(int index, double value);
typedef int (*SetParamStringFunction)(int index, const char *value);
typedef int (*FindParamFromVariableFunction)(int variableIndex, int *parameterIndex, int *kind);
// The int, double and text forms are distinct types, and each has one slot in the class. That is
// how resolved() can tell by overload alone which export is asked about.
typedef int (*GlobalParamIntFunction)(const char *name, int value);
typedef int (*GlobalParamRealFunction)(const char *name, double value);
typedef int (*GlobalParamTextFunction)(const char *name, const char *value);
typedef int (*GetErrorMsgFunction)(int code, char *buffer, int size);
typedef void (*VoidFunction)();
typedef void (*IntArgumentFunction)(int value);
}

class ModelLibrary {
 public:
  explicit ModelLibrary(OXTALDaemonCommonModel *owner);
  ~ModelLibrary();
  // A copy would share handle_ and the slots: unloading through one object would leave the other
  // with a handle and function pointers into a library that is gone.
  ModelLibrary(const ModelLibrary &) = delete;
  ModelLibrary &operator=(const ModelLibrary &) = delete;

  // Loads "<modelName>_.dll" from the directory (the current directory in
  // the first form) by its absolute path and binds its exports: 1 when
  // bound, 0 when refused (the library is then unloaded).
  int load(const QString &modelName);
  int load(const QString &directory, const QString &modelName);
  // Unloads a loaded library; always 1. The slots keep their values.
  int unload();
  // This looks at the handle, not at the slots. Since unload() leaves the slots as they are, a
  // slot that is not null is no proof that it may be called; this is.
  bool isLoaded() const { return handle_ != nullptr; }
  // Whether the optional export of the slot was found: false while its
  // no-op stands in for it (or nothing is bound).
  bool resolved(GlobalParamIntFunction slot) const;
  bool resolved(GlobalParamRealFunction slot) const;
  bool resolved(GlobalParamTextFunction slot) const;

  // The 35 slots.
  InitModelFunction OXTALInitModel = nullptr;
  SetUpFixedStepSolver2Function TVKSetUpFixedStepSolver2 = nullptr;
  SetUpFixedStepSolverFunction TVKSetUpFixedStepSolver = nullptr;
  // The two step slots have the same type, so the compiler does not notice when one is bound or
  // called in place of the other.
  DoAStepFunction TVKdoAStep = nullptr;
  DoAStepFunction OXTALdoAStep2 = nullptr;
  InputsFunction TVKInputs = nullptr;
  OutputsFunction TVKOutputs = nullptr;
  InitSizesFunction TVKInitSizes = nullptr;
  IntResultFunction OXTALTerminate = nullptr;
  WorkingDirFunction TVKWorkingDir = nullptr;
  SetFinalTimeFunction TVKSetFinalTime = nullptr;
  InstallFprintfFunction TVKInstallfprintf = nullptr;
  SetProviderHookFunction _setProviderHookC = nullptr;
  SetChannelsRedirectorFunction _setChannelsRedirector = nullptr;
  ConstructFileNamesFunction _constructFileNames = nullptr;
  ChangeResultFileNameFunction _changeResultFileName = nullptr;
  GetParamIntFunction TVKGetParam_int = nullptr;
  GetParamDoubleFunction TVKGetParam_double = nullptr;
  GetParamStringFunction TVKGetParam_string = nullptr;
  GetParamIntFunction TVKGetParam_type = nullptr;
  SetParamIntFunction TVKSetParam_int = nullptr;
  SetParamDoubleFunction TVKSetParam_double = nullptr;
  SetParamStringFunction TVKSetParam_string = nullptr;
  FindParamFromVariableFunction TVKFindParamFromVariable = nullptr;
  GlobalParamIntFunction TVKChangeOrAddIntGlobalParamValue = nullptr;
  GlobalParamRealFunction TVKChangeOrAddRealGlobalParamValue = nullptr;
  GlobalParamTextFunction TVKChangeOrAddTextGlobalParamValue = nullptr;
  IntResultFunction TVKLoadParameters = nullptr;
  GetErrorMsgFunction TVKGetErrorMsg = nullptr;
  VoidFunction TVKSignalModelUnload = nullptr;
  VoidFunction TVKRequestSimulationInterupt = nullptr;
  IntResultFunction TVKGetTemplateVersion = nullptr;
  IntArgumentFunction TVKDisableOptimizedSolver = nullptr;
  IntArgumentFunction TVKSetStabilizingOptions = nullptr;
  IntArgumentFunction TVKSetMinDisHanOption = nullptr;

 private:
  // Slot is deduced from the member passed in, so one template serves every signature. lookUp()
  // yields an untyped address, and the member's declared type is what gives it a signature.
  template <typename Slot>
  int resolveRequiredFunction(const char *name, Slot &slot);
  template <typename Slot>
  int resolveOptionalFunction(const char *name, Slot &slot, Slot noOp);
  void *lookUp(const char *name);
  void logMissing(const char *name);
  bool resolveRequiredExports();

  // Null while no library is loaded; isLoaded() rests on it.
  void *handle_ = nullptr;
  OXTALDaemonCommonModel *owner_ = nullptr;
};
