// Generated code of the explicit test model "gpecho": one submodel ECHO
// whose parameters go unchanged into the model's variables, so that the
// results file shows every value the model received from its parameter data
// file (values that may be expressions of global parameters). One state
// that does not move keeps the integrator busy.
//
// When the file gpecho_.master is beside the model, its first line names
// a master set of global parameters (the path of its files less their
// suffix, as "master/plant_"), which the model declares before its
// parameters are read.
//
// Variables: 0 to 5 the six real parameters, 6 the integer parameter, 7 the
// length of the text parameter, 8 the state.
// Parameters (lines of the data file): 0 to 5 the reals r1 .. r6, 6 the
// integer n, 7 the text s, 8 the state at the start.
#include <cstring>
#include <fstream>
#include <string>

#include "kernel/kernel.h"
#include "runtime/parameters/global_params.h"
#include "template/explicit/explicit_template.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"

namespace {

constexpr int kNumStates = 1;
constexpr int kNumVariables = 9;
constexpr int kReals = 6;

int IntegerParamArray[1];
double RealParamArray[kReals];
char *TextParamArray[1];
char submodelName0[] = "ECHO instance 1";
char *submodelNameArray[] = {submodelName0};

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    {1, 1, 0, -1, 0, 0}, {1, 1, 1, -1, 0, 0}, {1, 1, 2, -1, 0, 0},
    {1, 1, 3, -1, 0, 0}, {1, 1, 4, -1, 0, 0}, {1, 1, 5, -1, 0, 0},
    {0, 1, 0, -1, 0, 0}, {2, 1, 0, -1, 0, 0}, {4, 1, 0, 8, 1, 0},
};

ModelData modelData = {ModelParamInfoTable,
                       9,
                       IntegerParamArray,
                       1,
                       RealParamArray,
                       kReals,
                       TextParamArray,
                       1,
                       nullptr,
                       kNumVariables,
                       nullptr,
                       kNumStates,
                       nullptr,
                       0,
                       submodelNameArray,
                       1};

double static_v[kNumVariables];

int *oldflag = nullptr;
int *newflag = nullptr;

constexpr tvk::gen::StateSlot kStateSlots[kNumStates] = {{0, 8}};

// The ECHO submodel: its parameters as they were received.
void echo_(double *v) {
  for (int i = 0; i < kReals; ++i) v[i] = RealParamArray[i];
  v[6] = IntegerParamArray[0];
  v[7] = TextParamArray[0] ? double(std::strlen(TextParamArray[0])) : -1.0;
}

constexpr void (*kPerturb)(int *) = nullptr;

void localFunctionEval(GlobalSystem *sys, double *dot, double *y, double time, int *ires) {
  int flag = *ires;
  int refFlag = *ires;
  int stepDownReported = 0;
  tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  double *v = sys->variables;
  tvk::gen::CopyStatesToVariables(v, y, kStateSlots);
  int inst = 1;
  *newflag = flag;
  *oldflag = *newflag;
  sdistim_(TvkCosimulationSampleTime());
  AFTER_CALL("_Cosimulation", kPerturb)
  BEFORE_CALL(1)
  echo_(v);
  AFTER_CALL("ECHO", kPerturb)
  dot[0] = 0.0;
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  tvk::gen::FinishEvaluation(sys, y, *ires, kStateSlots);
}

// The one column: the state's rate does not depend on it.
void localJFunctionEval(GlobalSystem *sys, double *dot, double *, double t, int) {
  SetTimeAtThisStep(t);
  dot[0] = 0.0;
  UpFECount(sys);
}

}  // namespace

// The generated set-up functions of the model.
extern "C" {

void Input(GlobalSystem *system, double *) {
  std::string master;
  if (std::ifstream in("gpecho_.master"); in && std::getline(in, master) && !master.empty())
    DeclareMasterGPsToBeRead(master.c_str(), "");
  tvk::gen::LoadParametersOrExit(&modelData);
  tvk::gen::ReadRunSettings(system);
}

void PreInitialize(GlobalSystem *, double *) {}

void Initialize(GlobalSystem *, double *) {}

void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, kStateSlots);
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) { return 0; }

}  // extern "C"

TVK_EXPLICIT_MODEL_DESCRIPTOR("gpecho_", kNumStates, kNumVariables, &modelData, nullptr, 0,
                              static_v)
