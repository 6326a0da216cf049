// Generated code of the explicit model "tpfinit": a clock state and the
// user's own two-phase submodel TPFINIT (written in C), whose component
// takes the initial state the submodel imposes.
//
// Variables v:
//   0 clock (state 0)                 6 density the component record holds
//   1 pressure after the evaluation   7 the instance's initial pressure
//   2 density after the evaluation    8 its initial density
//   3 component temperature           9 its initial-state flag
//   4 equation's pressure at (2, 3)  10 validity mode outside the domain
//   5 pressure the record holds
#include <span>

#include "kernel/kernel.h"
#include "template/explicit/explicit_template.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"

#include "tpf_init_submodel.h"

namespace {

constexpr int kNumStates = 1;
constexpr int kNumVariables = 11;

int IntegerParamArray[3];
double RealParamArray[4];
char *TextParamArray[1];
char submodelName0[] = "TPFINIT instance 1";
char submodelName1[] = "CLOCK instance 1";
char *submodelNameArray[] = {submodelName0, submodelName1};

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    {1, 1, 0, -1, 0, 0}, {1, 1, 1, -1, 0, 0}, {1, 1, 2, -1, 0, 0}, {1, 1, 3, -1, 0, 0},
    {0, 1, 0, -1, 0, 0}, {0, 1, 1, -1, 0, 0}, {0, 1, 2, -1, 0, 0}, {4, 1, 0, 0, 1, 1},
};

ModelData modelData = {ModelParamInfoTable,
                       8,
                       IntegerParamArray,
                       3,
                       RealParamArray,
                       4,
                       TextParamArray,
                       0,
                       nullptr,
                       kNumVariables,
                       nullptr,
                       kNumStates,
                       nullptr,
                       0,
                       submodelNameArray,
                       2};

// Element tables.
double *const RP0 = &RealParamArray[0];
int *const IP0 = &IntegerParamArray[0];

int *oldflag = nullptr;
int *newflag = nullptr;

constexpr tvk::gen::StateSlot kUnknownSlots[] = {{0, 0}};
std::span<const tvk::gen::StateSlot> UnknownSlots() { return kUnknownSlots; }

double static_v[kNumVariables];

constexpr void (*kPerturb)(int *) = nullptr;

void Clock1(double *dot) { dot[0] = 1.0; }
void Init1(int &inst, double *v) {
  inst = 1;
  tpfinit_(&inst, &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], RP0);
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
  Clock1(dot);
  BEFORE_CALL(1)
  Init1(inst, v);
  AFTER_CALL("TPFINIT", kPerturb)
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
  if (column == 0) {
    v[kUnknownSlots[column].slot] = y[column];
    Clock1(dot);
    Init1(inst, v);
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
  tpfinitin_(&inst, RP0, IP0);
}

void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, UnknownSlots());
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) { return 0; }

}  // extern "C"

TVK_EXPLICIT_MODEL_DESCRIPTOR("tpfinit_", kNumStates, kNumVariables, &modelData, nullptr, 0,
                              static_v)
