// Generated code of the explicit model "oscillator": a mass (MASS01, the
// user's own submodel) held by a linear spring (SPR000A) to a fixed point.
//
// Variables v:
//   0 mass velocity (state 0)        4 spring rate
//   1 mass displacement (state 1)    5 force on the mass
//   2 mass acceleration              6 fixed point (velocity and position, 0)
//   3 spring deflection
#include <span>

#include "kernel/kernel.h"
#include "template/explicit/explicit_template.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"
#include "template/submodels/general_submodels.h"

#include "mass01.h"

namespace {

constexpr int kNumStates = 2;
constexpr int kNumVariables = 7;

int IntegerParamArray[2];
double RealParamArray[6];
char *TextParamArray[1];
char submodelName0[] = "SPR000A instance 1";
char submodelName1[] = "MASS01 instance 1";
char *submodelNameArray[] = {submodelName0, submodelName1};

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    {1, 1, 0, -1, 0, 0}, {1, 1, 1, -1, 0, 0}, {1, 1, 2, -1, 0, 0}, {1, 1, 3, -1, 0, 0},
    {1, 1, 4, -1, 0, 0}, {0, 1, 0, -1, 0, 0}, {0, 1, 1, -1, 0, 0}, {1, 1, 5, -1, 0, 1},
    {4, 1, 0, 0, 1, 1},  {4, 1, 1, 1, 1, 1},
};

ModelData modelData = {ModelParamInfoTable, 10, IntegerParamArray, 2, RealParamArray,
                       6, TextParamArray, 0, nullptr, kNumVariables, nullptr, kNumStates,
                       nullptr, 0, submodelNameArray, 2};

int FIXED[] = {6};

// Element tables.
double *const RP0 = &RealParamArray[0];
int *const IP0 = &IntegerParamArray[0];
double RS0[2];
int IS0[4];
double *const RP1 = &RealParamArray[5];

int *oldflag = nullptr;
int *newflag = nullptr;

constexpr tvk::gen::StateSlot kUnknownSlots[] = {{0, 0}, {1, 1}};
std::span<const tvk::gen::StateSlot> UnknownSlots() { return kUnknownSlots; }

double static_v[kNumVariables];

// A perturbation call of the linearisation (mode 5) reports nothing; this
// model is not linearised, so it has no perturbation step of its own.
constexpr void (*kPerturb)(int *) = nullptr;

void Spring1(int &inst, double *v) {
  inst = 1;
  spr000a_(&inst, &v[0], &v[1], &v[6], &v[6], &v[3], &v[4], nullptr, nullptr, nullptr, nullptr,
           nullptr, RP0, IP0, &RS0[0], &IS0[0]);
}
void Force1(double *v) { v[5] = -(v[4] * v[3]); }
void Mass1(int &inst, double *v, double *dot) {
  inst = 1;
  mass01_(&inst, &v[0], &dot[0], &dot[1], &v[2], &v[5], RP1);
}

void localFunctionEval(GlobalSystem *sys, double *dot, double *y, double time, int *ires) {
  int flag = *ires;
  int refFlag = *ires;
  int stepDownReported = 0;
  tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  double *v = sys->variables;
  tvk::gen::CopyStatesToVariables(v, y, UnknownSlots());
  int inst = 1;
  *newflag = flag;
  *oldflag = *newflag;
  sdistim_(TvkCosimulationSampleTime());
  AFTER_CALL("_Cosimulation", kPerturb)
  BEFORE_CALL(1)
  Spring1(inst, v);
  AFTER_CALL("SPR000A", kPerturb)
  Force1(v);
  BEFORE_CALL(1)
  Mass1(inst, v, dot);
  AFTER_CALL("MASS01", kPerturb)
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
    Force1(v);
    Mass1(inst, v, dot);
  }
  for (int i = 0; i < kNumVariables; ++i) v[i] = backup[i];
  UpFECount(sys);
}

}  // namespace

// The generated set-up functions of the model.
extern "C" {

void Input(GlobalSystem *system, double *) {
  tvk::gen::LoadParametersOrExit(&modelData);
  tvk::gen::ReadRunSettings(system);
}

void PreInitialize(GlobalSystem *, double *) {}

void Initialize(GlobalSystem *, double *) {
  int inst = 1;
  spr000ain_(&inst, RP0, IP0, &RS0[0], &IS0[0], nullptr, nullptr);
  inst = 1;
  mass01in_(&inst, RP1);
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
  return 0;
}

}  // extern "C"

TVK_EXPLICIT_MODEL_DESCRIPTOR("oscillator_", kNumStates, kNumVariables, &modelData, FIXED, 1,
                              static_v)
