// What the two slope test models (slopeode, slopedae) share: the sketch of
// the model (its submodel instances, their parameter arrays, element tables
// and stores), the generated set-up functions and the submodel calls that
// both evaluation functions make. Each model file defines its own parameter
// descriptor table `modelData` and includes this file once.
//
// Variables v:
//   0 gravity (GRAV0)              13 torque (T000, fixed)
//   1 anchor position (SQW00)      14 mass 1 power 1
//   2 negated anchor position      15 mass 1 power 2
//   3 anchor velocity              16 spring 2 deflection
//   4 spring 1 deflection          17 spring 2 rate
//   5 spring 1 rate                18 spring 2 power
//   6 spring 1 power               19 spring 2 force
//   7 spring 1 force               20 mass 2 velocity (state 2)
//   8 mass 1 velocity (state 0)    21 mass 2 displacement (state 3)
//   9 mass 1 displacement (state 1) 22 mass 2 acceleration
//  10 mass 1 acceleration          23 mass 2 power 1
//  11 force on mass 1              24 mass 2 power 2
//  12 external force (F000, fixed)
#pragma once

#include <span>

#include "kernel/kernel.h"
#include "models/tossvik/mas001.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"
#include "solvers/linearise_dae.h"
#include "template/submodels/general_submodels.h"

namespace slope {

constexpr int kNumStates = 4;
constexpr int kNumVariables = 25;

// The parameter context of the model (defined by the model file).
extern ModelData modelData;

inline int IntegerParamArray[7];
inline double RealParamArray[20];
inline char *TextParamArray[1];
inline char submodelName0[] = "GRAV0 instance 1";
inline char submodelName1[] = "SQW00 instance 1";
inline char submodelName2[] = "SPR000A instance 1";
inline char submodelName3[] = "MAS001 instance 1";
inline char submodelName4[] = "F000 instance 1";
inline char submodelName5[] = "T000 instance 1";
inline char submodelName6[] = "SPR000A instance 2";
inline char submodelName7[] = "MAS001 instance 2";
inline char *submodelNameArray[] = {submodelName0, submodelName1, submodelName2, submodelName3,
                             submodelName4, submodelName5, submodelName6, submodelName7};

inline int FIXED[] = {12, 13};

// Element tables.
inline double *const RP0 = &RealParamArray[0];
inline int *const IP0 = &IntegerParamArray[0];
inline char **const TP0 = &TextParamArray[0];
inline int IS0[1];
inline double *const RP1 = &RealParamArray[1];
inline double RS1[2];
inline int IS1[2];
inline double *const RP2 = &RealParamArray[6];
inline int *const IP2 = &IntegerParamArray[3];
inline double RS2[2];
inline int IS2[4];
inline double *const RP3 = &RealParamArray[11];
inline double RS3[1];
inline int IS3[3];
inline double *const RP6 = &RealParamArray[13];
inline int *const IP6 = &IntegerParamArray[5];
inline double RS6[2];
inline int IS6[4];
inline double *const RP7 = &RealParamArray[18];
inline double RS7[1];
inline int IS7[3];

inline int *oldflag = nullptr;
inline int *newflag = nullptr;

// Variable slot of each unknown: the four states, then (implicit model) the
// two spring forces.
inline constexpr tvk::gen::StateSlot kUnknownSlots[] = {{0, 8}, {1, 9}, {2, 20},
                                                        {3, 21}, {4, 7}, {5, 19}};

// The unknowns of the model (its states and implicit variables) with their
// slots.
inline std::span<const tvk::gen::StateSlot> UnknownSlots() {
  return {kUnknownSlots, size_t(modelData.numStates)};
}

// Submodel calls shared by the evaluation functions (the springs and the
// masses, whose state derivatives go to dot).
inline void Spring1(int &inst, double *v) {
  inst = 1;
  spr000a_(&inst, &v[8], &v[9], &v[3], &v[2], &v[4], &v[5], nullptr, nullptr, &v[6], nullptr,
           nullptr, RP2, IP2, &RS2[0], &IS2[0]);
}
inline void Spring2(int &inst, double *v) {
  inst = 2;
  spr000a_(&inst, &v[20], &v[21], &v[3], &v[2], &v[16], &v[17], nullptr, nullptr, &v[18],
           nullptr, nullptr, RP6, IP6, &RS6[0], &IS6[0]);
}
inline void Mass1(int &inst, double *v, double *dot) {
  inst = 1;
  mas001_(&inst, &v[8], &dot[0], &v[9], &dot[1], &v[10], &v[11], nullptr, nullptr, &v[14],
          nullptr, nullptr, &v[15], nullptr, nullptr, nullptr, nullptr, RP3, &RS3[0], &IS3[0]);
}
inline void Mass2(int &inst, double *v, double *dot) {
  inst = 2;
  mas001_(&inst, &v[20], &dot[2], &v[21], &dot[3], &v[22], &v[19], nullptr, nullptr, &v[23],
          nullptr, nullptr, &v[24], nullptr, nullptr, nullptr, nullptr, RP7, &RS7[0], &IS7[0]);
}

}  // namespace slope

// The generated set-up functions of the model.
extern "C" {
using namespace slope;

void load_subdata_tables(void) {}

void loadParameters(GlobalSystem *, double *) { tvk::gen::LoadParametersOrExit(&modelData); }

void Input(GlobalSystem *system, double *states) {
  load_subdata_tables();
  loadParameters(system, states);
  tvk::gen::ReadRunSettings(system);
}

void PreInitialize(GlobalSystem *, double *) {}

void Initialize(GlobalSystem *system, double *y) {
  double *v = system->variables;
  int inst = 1;
  grav0in_(&inst, RP0, IP0, TP0, &IS0[0]);
  inst = 1;
  sqw00in_(&inst, RP1, &RS1[0], &IS1[0]);
  inst = 1;
  spr000ain_(&inst, RP2, IP2, &RS2[0], &IS2[0], nullptr, nullptr);
  inst = 1;
  mas001in_(&inst, RP3, &RS3[0], &IS3[0], &y[0], &y[1], nullptr, nullptr, nullptr, nullptr);
  inst = 1;
  f000in_(&inst, &v[12]);
  inst = 1;
  t000in_(&inst, &v[13]);
  inst = 2;
  spr000ain_(&inst, RP6, IP6, &RS6[0], &IS6[0], nullptr, nullptr);
  inst = 2;
  mas001in_(&inst, RP7, &RS7[0], &IS7[0], &y[2], &y[3], nullptr, nullptr, nullptr, nullptr);
}

// On a continuation run, or one from the old final values, the unknowns
// start from their variables (read from the previous results file).
void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, UnknownSlots());
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) {
  IS0[0] = 0;
  for (int &i : IS1) i = 0;
  for (double &d : RS1) d = 0.0;
  for (int &i : IS2) i = 0;
  for (double &d : RS2) d = 0.0;
  for (int &i : IS3) i = 0;
  RS3[0] = 0.0;
  for (int &i : IS6) i = 0;
  for (double &d : RS6) d = 0.0;
  for (int &i : IS7) i = 0;
  RS7[0] = 0.0;
  return 0;
}

}  // extern "C"
