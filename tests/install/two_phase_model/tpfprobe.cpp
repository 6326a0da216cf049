// Generated code of the explicit model "tpfprobe": a temperature ramp (a
// clock state) and the user's own two-phase submodel TPFPROBE, which holds
// its fluid at one pressure and the ramp's temperature.
//
// Variables v:
//   0 clock (state 0)                 4 component temperature, older recomputation
//   1 temperature of the ramp         5 its quality
//   2 density at (p, T)               6 its enthalpy
//   3 component temperature           7 equation's pressure at (density, 4)
#include <span>

#include "kernel/kernel.h"
#include "template/explicit/explicit_template.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"

#include "tpf_probe_submodel.h"

namespace {

constexpr int kNumStates = 1;
constexpr int kNumVariables = 8;

int IntegerParamArray[2];
double RealParamArray[3];
char *TextParamArray[1];
char submodelName0[] = "TPFPROBE instance 1";
char submodelName1[] = "RAMP instance 1";
char *submodelNameArray[] = {submodelName0, submodelName1};

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    {1, 1, 0, -1, 0, 0}, {0, 1, 0, -1, 0, 0}, {0, 1, 1, -1, 0, 0},
    {1, 1, 1, -1, 0, 1}, {1, 1, 2, -1, 0, 1}, {4, 1, 0, 0, 1, 1},
};

ModelData modelData = {ModelParamInfoTable,
                       6,
                       IntegerParamArray,
                       2,
                       RealParamArray,
                       3,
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
double *const RP1 = &RealParamArray[1];

int *oldflag = nullptr;
int *newflag = nullptr;

constexpr tvk::gen::StateSlot kUnknownSlots[] = {{0, 0}};
std::span<const tvk::gen::StateSlot> UnknownSlots() { return kUnknownSlots; }

double static_v[kNumVariables];

constexpr void (*kPerturb)(int *) = nullptr;

void Ramp1(double *v, double *dot) {
  dot[0] = 1.0;
  v[1] = RP1[0] + RP1[1] * v[0];
}
void Probe1(int &inst, double *v) {
  inst = 1;
  tpfprobe_(&inst, &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], RP0);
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
  Ramp1(v, dot);
  BEFORE_CALL(1)
  Probe1(inst, v);
  AFTER_CALL("TPFPROBE", kPerturb)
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
    Ramp1(v, dot);
    Probe1(inst, v);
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
  tpfprobein_(&inst, RP0, IP0);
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

TVK_EXPLICIT_MODEL_DESCRIPTOR("tpfprobe_", kNumStates, kNumVariables, &modelData, nullptr, 0,
                              static_v)
