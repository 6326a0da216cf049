// Code of the explicit model "pushspring", written by hand as the model
// generator would emit it: a mass (MAS001, level) held by a linear spring
// (SPR000A) to a fixed point and pushed by a constant force from a set time
// on (SQW00 as a switch). Unlike the generated models it does not report
// the co-simulation sample time to the discontinuity handling (the
// sdistim_ call a generator puts first), as a model written by hand may
// not: the integrator alone has to end each integration request at its
// end time. Its motion has a closed form (pushspring_truth.h).
//
// Variables v:
//   0 push force (SQW00)              6 acceleration
//   1 spring deflection               7 force on the mass (spring less push)
//   2 spring rate                     8 fixed point (velocity and position, 0)
//   3 spring force                    9 mass power 1
//   4 velocity (state 0)             10 mass power 2
//   5 displacement (state 1)
#include <span>

#include "kernel/kernel.h"
#include "models/tossvik/mas001.h"
#include "template/explicit/explicit_template.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"
#include "template/submodels/general_submodels.h"

namespace {

constexpr int kNumStates = 2;
constexpr int kNumVariables = 11;

int IntegerParamArray[2];
double RealParamArray[12];
char *TextParamArray[1];
char submodelName0[] = "SQW00 instance 1";
char submodelName1[] = "SPR000A instance 1";
char submodelName2[] = "MAS001 instance 1";
char *submodelNameArray[] = {submodelName0, submodelName1, submodelName2};

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    {1, 1, 0, -1, 0, 0},  {1, 1, 1, -1, 0, 0},  {1, 1, 2, -1, 0, 0}, {1, 1, 3, -1, 0, 0},
    {1, 1, 4, -1, 0, 0},  {1, 1, 5, -1, 0, 1},  {1, 1, 6, -1, 0, 1}, {1, 1, 7, -1, 0, 1},
    {1, 1, 8, -1, 0, 1},  {1, 1, 9, -1, 0, 1},  {0, 1, 0, -1, 0, 1}, {0, 1, 1, -1, 0, 1},
    {1, 1, 10, -1, 0, 2}, {1, 1, 11, -1, 0, 2}, {4, 1, 0, 4, 1, 2},  {4, 1, 1, 5, 1, 2},
};

ModelData modelData = {ModelParamInfoTable,
                       16,
                       IntegerParamArray,
                       2,
                       RealParamArray,
                       12,
                       TextParamArray,
                       0,
                       nullptr,
                       kNumVariables,
                       nullptr,
                       kNumStates,
                       nullptr,
                       0,
                       submodelNameArray,
                       3};

int FIXED[] = {8};

// Element tables.
double *const RP0 = &RealParamArray[0];
double RS0[2];
int IS0[2];
double *const RP1 = &RealParamArray[5];
int *const IP1 = &IntegerParamArray[0];
double RS1[2];
int IS1[4];
double *const RP2 = &RealParamArray[10];
double RS2[1];
int IS2[3];

int *oldflag = nullptr;
int *newflag = nullptr;

constexpr tvk::gen::StateSlot kUnknownSlots[] = {{0, 4}, {1, 5}};
std::span<const tvk::gen::StateSlot> UnknownSlots() { return kUnknownSlots; }

double static_v[kNumVariables];

// A perturbation call of the linearisation (mode 5) reports nothing; this
// model is not linearised, so it has no perturbation step of its own.
constexpr void (*kPerturb)(int *) = nullptr;

void Spring1(int &inst, double *v) {
  inst = 1;
  spr000a_(&inst, &v[4], &v[5], &v[8], &v[8], &v[1], &v[2], nullptr, nullptr, nullptr, nullptr,
           nullptr, RP1, IP1, &RS1[0], &IS1[0]);
}
void Forces(double *v) {
  v[3] = v[2] * v[1];
  v[7] = v[3] - v[0];
}
void Mass1(int &inst, double *v, double *dot) {
  inst = 1;
  mas001_(&inst, &v[4], &dot[0], &v[5], &dot[1], &v[6], &v[7], nullptr, nullptr, &v[9], nullptr,
          nullptr, &v[10], nullptr, nullptr, nullptr, nullptr, RP2, &RS2[0], &IS2[0]);
}

void localFunctionEval(GlobalSystem *sys, double *dot, double *y, double time, int *ires) {
  int flag = *ires;
  int refFlag = *ires;
  int stepDownReported = 0;
  double t = tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  double *v = sys->variables;
  tvk::gen::CopyStatesToVariables(v, y, UnknownSlots());
  int inst = 1;
  BEFORE_CALL(1)
  sqw00_(&inst, &v[0], RP0, &RS0[0], &IS0[0], &flag, &t);
  AFTER_CALL("SQW00", kPerturb)
  BEFORE_CALL(1)
  Spring1(inst, v);
  AFTER_CALL("SPR000A", kPerturb)
  Forces(v);
  BEFORE_CALL(1)
  Mass1(inst, v, dot);
  AFTER_CALL("MAS001", kPerturb)
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  tvk::gen::FinishEvaluation(sys, y, *ires, UnknownSlots());
}

// One column of the Jacobian: the entries downstream of state `column`.
void localJFunctionEval(GlobalSystem *sys, double *dot, double *y, double t, int column) {
  int inst = 1;
  SetTimeAtThisStep(t);
  double *v = sys->variables;
  double *backup = sys->previousVariables;
  for (int i = 0; i < kNumVariables; ++i) backup[i] = v[i];
  if (column == 0 || column == 1) {
    v[kUnknownSlots[column].slot] = y[column];
    Spring1(inst, v);
    Forces(v);
    Mass1(inst, v, dot);
  }
  for (int i = 0; i < kNumVariables; ++i) v[i] = backup[i];
  UpFECount(sys);
}

}  // namespace

// The set-up functions of the model.
extern "C" {

void Input(GlobalSystem *system, double *) {
  tvk::gen::LoadParametersOrExit(&modelData);
  tvk::gen::ReadRunSettings(system);
}

void PreInitialize(GlobalSystem *, double *) {}

void Initialize(GlobalSystem *, double *y) {
  int inst = 1;
  sqw00in_(&inst, RP0, &RS0[0], &IS0[0]);
  inst = 1;
  spr000ain_(&inst, RP1, IP1, &RS1[0], &IS1[0], nullptr, nullptr);
  inst = 1;
  mas001in_(&inst, RP2, &RS2[0], &IS2[0], &y[0], &y[1], nullptr, nullptr, nullptr, nullptr);
}

// On a continuation run, or one from the old final values, the states start
// from their variables (read from the previous results file).
void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, UnknownSlots());
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) {
  for (int &i : IS0) i = 0;
  for (double &d : RS0) d = 0.0;
  for (int &i : IS1) i = 0;
  for (double &d : RS1) d = 0.0;
  for (int &i : IS2) i = 0;
  RS2[0] = 0.0;
  return 0;
}

}  // extern "C"

TVK_EXPLICIT_MODEL_DESCRIPTOR("pushspring_", kNumStates, kNumVariables, &modelData, FIXED, 1,
                              static_v)
