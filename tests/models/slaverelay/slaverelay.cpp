// Generated code of the explicit test model "slaverelay": one state x whose
// rate of change comes from a slave executable (submodel SLV00). The slave
// gets the rate constant k and the threshold s (real parameters) and a
// number of greeting lines to print (integer parameter); at each evaluation
// it gets x and the evaluation flag and answers the rate -k x while x lies
// above s (0 below it) and that branch (1 or 0). It holds its branch
// through an evaluation step and asks the master to locate the crossing, so
// x decays as exp(-k t) until it reaches s and then stays at s.
//
// Variables: 0 x (state 0), 1 rate of change, 2 branch.
// Parameters (lines of the data file): 0 k, 1 s, 2 greeting lines, 3 the
// slave's executable, 4 x at the start.
#include <unistd.h>

#include "kernel/kernel.h"
#include "template/explicit/explicit_template.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"

namespace {

constexpr int kNumStates = 1;
constexpr int kNumVariables = 3;
constexpr int kInputs = 1;
constexpr int kOutputs = 2;

int IntegerParamArray[1];
double RealParamArray[2];
char *TextParamArray[1];
char submodelName0[] = "SLV00 instance 1";
char *submodelNameArray[] = {submodelName0};

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    {1, 1, 0, -1, 0, 0}, {1, 1, 1, -1, 0, 0}, {0, 1, 0, -1, 0, 0}, {2, 1, 0, -1, 0, 0}, {4, 1, 0, 0, 1, 0},
};

ModelData modelData = {ModelParamInfoTable, 5, IntegerParamArray, 1, RealParamArray, 2, TextParamArray, 1,
                       nullptr, kNumVariables, nullptr, kNumStates, nullptr, 0, submodelNameArray, 1};

double static_v[kNumVariables];

// Element stores of SLV00 instance 1: the pipes to its slave, and whether
// the slave is connected.
double *const RP0 = &RealParamArray[0];
int *const IP0 = &IntegerParamArray[0];
char **const TP0 = &TextParamArray[0];
PipeFds PF0 = {-1, -1, -1, -1};
int IS0[1];

int *oldflag = nullptr;
int *newflag = nullptr;

// The SLV00 entries: initialisation (start the slave and hand it the
// parameters), one exchange per evaluation, and the end of the exchange.
void slv00in_(int *n, double *rp, int *ip, char **tp, PipeFds *fds, int *is) {
  is[0] = 0;
  OpenPipe("SLV00", n, tp[0], fds, 2, rp, 1, ip, kInputs, kOutputs);
  is[0] = 1;
}

void slv00_(int *n, const double *x, double *rate, double *branch, PipeFds *fds) {
  const int flag = *oldflag;
  double outputs[kOutputs];
  ProcessPipeStart("SLV00", n, fds, kInputs, x, &flag);
  ProcessPipeCollect("SLV00", n, fds, kOutputs, outputs);
  *rate = outputs[0];
  *branch = outputs[1];
}

// The end marker (2) asks the slave for its last answer; a slave that is
// gone is not waited for.
void slv00end_(int *n, PipeFds *fds, int *is) {
  if (!is[0]) return;
  is[0] = 0;
  const int end = 2;
  if (::write((*fds)[1], &end, sizeof end) != static_cast<ssize_t>(sizeof end)) return;
  double outputs[kOutputs];
  ProcessSlaveAtEnd("SLV00", n, fds, kOutputs, outputs);
}

// The state and its variable slot.
constexpr tvk::gen::StateSlot kStateSlots[kNumStates] = {{0, 0}};

// A perturbation call of the linearisation (mode 5) reports nothing; this
// model is not linearised, so it has no perturbation step of its own.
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
  slv00_(&inst, &v[0], &v[1], &v[2], &PF0);
  AFTER_CALL("SLV00", kPerturb)
  dot[0] = v[1];
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  tvk::gen::FinishEvaluation(sys, y, *ires, kStateSlots);
}

// The one column: the rate at the perturbed state.
void localJFunctionEval(GlobalSystem *sys, double *dot, double *y, double t, int) {
  int inst = 1;
  SetTimeAtThisStep(t);
  double *v = sys->variables;
  double backup[kNumVariables];
  for (int i = 0; i < kNumVariables; ++i) backup[i] = v[i];
  v[0] = y[0];
  *oldflag = 1;
  slv00_(&inst, &v[0], &v[1], &v[2], &PF0);
  dot[0] = v[1];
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
  slv00in_(&inst, RP0, IP0, TP0, &PF0, IS0);
}

void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, kStateSlots);
}

void EndOfSimulation(GlobalSystem *) {
  int inst = 1;
  slv00end_(&inst, &PF0, IS0);
}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) {
  IS0[0] = 0;
  for (int &fd : PF0) fd = -1;
  return 0;
}

}  // extern "C"

TVK_EXPLICIT_MODEL_DESCRIPTOR("slaverelay_", kNumStates, kNumVariables, &modelData, nullptr, 0,
                              static_v)
