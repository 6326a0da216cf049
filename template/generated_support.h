// What the generated code of every model shares, whatever its tables: the
// start and the end of a full evaluation, the discontinuity-flag protocol
// around each submodel call, the copies between the unknowns and their
// variables, the state-status factor, the set-up steps that only read
// the model's parameter context (parameter data file, run-settings file, no
// co-simulation ports), and the descriptor of a model whose functions have
// their usual names.
//
// A generated evaluation function keeps the locals `inst`, `flag`,
// `refFlag`, `stepDownReported` and `ires` (the caller's mode word) and the
// model's statics `oldflag` and `newflag`; BEFORE_CALL and AFTER_CALL use
// them by those names:
//
//   BEFORE_CALL(1)
//   sqw00_(&inst, &v[24], RP6, &RS6[0], &IS6[0], &flag, &t);
//   AFTER_CALL("SQW00", LPerturbIfNecessary)
//
// Nothing here allocates, prints or searches on an evaluation.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>

#include "runtime/kernel/kernel.h"
#include "template/model_descriptor.h"

namespace tvk::gen {

// One unknown of the solver and the variable slot that mirrors it.
struct StateSlot {
  int state;
  int slot;
};

// The start of a full evaluation: the record made current, the addresses of
// the discontinuity record's flags taken on the first call of a run, a
// pending step reduction dropped and the time of the step set. Returns the
// time that the submodels see (the stabilizing start time during a
// stabilizing run, the start time while the inputs are held).
inline double BeginEvaluation(GlobalSystem *sys, double t, int ires, int *&oldflag, int *&newflag) {
  SetGlobalSystem(sys);
  if (sys->firstCall) GetFlagAddresses(&oldflag, &newflag);
  getredstep();
  if (isstabrun_()) {
    t = sys->runParams->startTime;
  } else if (ires == 2) {
    SetSimTime(t);
  }
  SetTimeAtThisStep(t);
  if (holdinputs_()) t = getstarttime_();
  return t;
}

// v[slot] = y[state], in the order of the map.
inline void CopyStatesToVariables(double *v, const double *y, std::span<const StateSlot> map) {
  for (const StateSlot &s : map) v[s.slot] = y[s.state];
}

// y[state] = v[slot] through ChangeState, in the order of the map: a
// submodel that rewrote a state's variable resets the state.
inline void ChangeStatesFromVariables(double *y, const double *v, std::span<const StateSlot> map) {
  for (const StateSlot &s : map) ChangeState(&y[s.state], v[s.slot]);
}

// The flag protocol after one submodel call: a flag the submodel left at 2
// or below is replaced by the kernel's new flag; a perturbation call of the
// linearisation (mode 5) runs the model kind's perturbation step
// (LPerturbIfNecessary for explicit models, DPerturbIfNecessary for
// implicit ones; null for a model that has none) and reports nothing;
// otherwise, unless the evaluation began as a perturbation call, the flag
// is checked and merged under the submodel's name.
inline void AfterCall(int *ires, int &flag, int &refFlag, const char *name, int inst,
                      int &stepDownReported, void (*perturb)(int *)) {
  if (flag <= 2) flag = getnfg_();
  if (*ires == 5) {
    if (perturb) perturb(ires);
  } else if (refFlag != 5) {
    resdis(ires, &flag, &refFlag, name, inst, &stepDownReported);
  }
}

// Locked or disabled states get a zero derivative.
inline void ApplyStateStatus(double *dot, int numStates) {
  for (int i = 0; i < numStates; ++i) dot[i] = getStateStatus_(&i) * dot[i];
}

// The end of a full evaluation: an initialisation call (mode 0) hands the
// unknowns back from their variables; one evaluation counted; first call
// over.
inline void FinishEvaluation(GlobalSystem *sys, double *y, int ires,
                             std::span<const StateSlot> map) {
  if (ires == 0) ChangeStatesFromVariables(y, sys->variables, map);
  UpFECount(sys);
  sys->firstCall = 0;
}

// Why the parameter data file could not be loaded (the loader's result and
// its text), on standard error: the loader's text, or the text of its
// result when the loader left none (a file that is missing or short).
inline void PrintParameterLoadFailure(int result, char (&message)[TVK_PARAM_ERROR_TEXT_SIZE]) {
  if (!message[0]) {
    GetParamErrorMsg(result, message, sizeof message);
    tvkfprintf(stderr, "%s\n", message);
  } else {
    tvkfprintf(stderr, "%s", message);
  }
}

// The parameter data file into the model's parameter context; any failure
// prints the loader's text on standard error and ends the run (code 1).
inline void LoadParametersOrExit(ModelData *data) {
  char message[TVK_PARAM_ERROR_TEXT_SIZE] = {0};
  const int result = LoadParameterFromFile(GetDataFileName(), data, message);
  if (result == 1) return;
  PrintParameterLoadFailure(result, message);
  TvkExit(1);
}

// What the model reads of the run-settings file at set-up: the automatic
// linear analysis, the discontinuity log and the print flags. A missing or
// unreadable file changes nothing.
inline void ReadRunSettings(GlobalSystem *system) {
  RunParams settings = {};
  char message[TVK_SIM_ERROR_TEXT_SIZE];
  if (!readsimfile(&settings, GetSimFileName(), message)) return;
  ALA_Setparam(settings.laMode, 0, settings.laPeriod);
  DISCLOG_SetParam(1);
  system->runParams->printFlags = settings.printFlags;
}

// getPortNames of a model without co-simulation ports: zero counts and
// empty name lists that the caller frees.
inline void NoPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  if (nInputs) {
    *nInputs = 0;
    *inputNames = static_cast<char **>(std::malloc(0));
  }
  if (nOutputs) {
    *nOutputs = 0;
    *outputNames = static_cast<char **>(std::malloc(0));
  }
}

}  // namespace tvk::gen

// Before each submodel call: its instance number, and the current flag as
// the kernel's new and old flag.
#define BEFORE_CALL(number) \
  inst = number;            \
  *newflag = flag;          \
  *oldflag = *newflag;

// After each submodel call: the flag protocol (tvk::gen::AfterCall) under
// the submodel's name, with the model kind's perturbation step.
#define AFTER_CALL(name, perturb) \
  tvk::gen::AfterCall(ires, flag, refFlag, name, inst, stepDownReported, perturb);

// The descriptor of a model whose generated set-up functions have their
// usual names, with no co-simulation ports and no extra variables: an
// explicit model (derivative functions localFunctionEval and
// localJFunctionEval, the library's variable array `staticVariables`) or an
// implicit one (residual functions res and Jres, the constraint flags
// `isConstraint`).
#define TVK_MODEL_DESCRIPTOR(name, numStates, numUnknowns, numVariables, modelData, fixed, \
                             numFixed, isConstraint, staticVariables, residual, column,    \
                             derivative, derivativeColumn)                                 \
  extern "C" const TvkModelDescriptor tvkModelDescriptor = {name,                          \
                                                            numStates,                     \
                                                            numUnknowns,                   \
                                                            numVariables,                  \
                                                            0,                             \
                                                            0,                             \
                                                            0,                             \
                                                            modelData,                     \
                                                            fixed,                         \
                                                            numFixed,                      \
                                                            isConstraint,                  \
                                                            staticVariables,               \
                                                            Input,                         \
                                                            PreInitialize,                 \
                                                            Initialize,                    \
                                                            SetInitValues,                 \
                                                            EndOfSimulation,               \
                                                            getPortNames,                  \
                                                            reset_real_integer_stores,     \
                                                            residual,                      \
                                                            column,                        \
                                                            derivative,                    \
                                                            derivativeColumn};
#define TVK_EXPLICIT_MODEL_DESCRIPTOR(name, numStates, numVariables, modelData, fixed, numFixed, \
                                      staticVariables)                                           \
  TVK_MODEL_DESCRIPTOR(name, numStates, numStates, numVariables, modelData, fixed, numFixed,     \
                       nullptr, staticVariables, nullptr, nullptr, localFunctionEval,            \
                       localJFunctionEval)
#define TVK_IMPLICIT_MODEL_DESCRIPTOR(name, numStates, numUnknowns, numVariables, modelData,   \
                                      fixed, numFixed, isConstraint)                           \
  TVK_MODEL_DESCRIPTOR(name, numStates, numUnknowns, numVariables, modelData, fixed, numFixed, \
                       isConstraint, nullptr, res, Jres, nullptr, nullptr)
