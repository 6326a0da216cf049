// Generated code of the explicit model "tossvik": a single-acting pneumatic
// jack (PNJ0002) fed through port A of a servo-valve (PNSV341) pushes a mass
// on an incline (MAS001). The valve takes its supply at port P from PNCS001
// and vents ports T and B to PNAS001 sources; a square wave (SQW00) drives
// its current; PNGD00 defines the gas and GRAV0 sets gravity.
//
// Variables v (argument numbers count from 1 after the instance number):
//   0, 1    PNSV341 port A flows (13, 14)    -> PNJ0002 (5, 6)
//   2, 3    PNJ0002 chamber states y[0], y[1] -> PNSV341 port A (15, 16)
//   4, 5    MAS001 velocity, displacement: y[2], y[3] -> PNJ0002 (8, 9)
//   6       MAS001 acceleration
//   7       PNJ0002 force (7)                -> MAS001 force (6)
//   8-11    PNJ0002 outputs (10-13)
//   12, 13  PNSV341 port P flows (1, 2)
//   14, 15  PNCS001 1 (fixed)                -> PNSV341 port P (3, 4)
//   16, 17  PNAS001 2 (fixed)                -> PNSV341 port T (7, 8)
//   18, 19  PNSV341 port T flows (5, 6)
//   20, 21  PNAS001 1 (fixed)                -> PNSV341 port B (11, 12)
//   22, 23  PNSV341 port B flows (9, 10)
//   24      SQW00 output                     -> PNSV341 current (17)
//   25, 26  PNSV341 spool states y[4], y[5] (18, 20)
//   27-44   PNSV341 per path: flow parameter, gas velocity, opened area
//   45      GRAV0 gravity
//   46, 47  MAS001 powers (only with power output)
#include <span>

#include "kernel/kernel.h"
#include "libpn/pneumatics.h"
#include "models/tossvik/mas001.h"
#include "solvers/linearise_ode.h"
#include "template/explicit/explicit_template.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"
#include "template/submodels/general_submodels.h"

namespace {

using tvk::gen::StateSlot;

constexpr int kNumStates = 6;
constexpr int kNumVariables = 48;

int IntegerParamArray[12];
double RealParamArray[47];
char *TextParamArray[12];

char submodelName0[] = "PNJ0002 instance 1";
char submodelName1[] = "PNCS001 instance 1";
char submodelName2[] = "PNSV341 instance 1";
char submodelName3[] = "PNAS001 instance 1";
char submodelName4[] = "SQW00 instance 1";
char submodelName5[] = "GRAV0 instance 1";
char submodelName6[] = "MAS001 instance 1";
char submodelName7[] = "PNAS001 instance 2";
char submodelName8[] = "PNGD00 instance 1";
char *submodelNameArray[] = {submodelName0, submodelName1, submodelName2,
                             submodelName3, submodelName4, submodelName5,
                             submodelName6, submodelName7, submodelName8};

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    // PNJ0002 1: reals 0-15, integers 0-2, states 0, 1
    {1, 1, 0, -1, 0, 0}, {1, 1, 1, -1, 0, 0}, {1, 1, 2, -1, 0, 0}, {1, 1, 3, -1, 0, 0},
    {1, 1, 4, -1, 0, 0}, {1, 1, 5, -1, 0, 0}, {1, 1, 6, -1, 0, 0}, {1, 1, 7, -1, 0, 0},
    {1, 1, 8, -1, 0, 0}, {1, 1, 9, -1, 0, 0}, {1, 1, 10, -1, 0, 0}, {1, 1, 11, -1, 0, 0},
    {1, 1, 12, -1, 0, 0}, {1, 1, 13, -1, 0, 0}, {1, 1, 14, -1, 0, 0}, {1, 1, 15, -1, 0, 0},
    {0, 1, 0, -1, 0, 0}, {0, 1, 1, -1, 0, 0}, {0, 1, 2, -1, 0, 0}, {4, 1, 0, 2, 1, 0},
    {4, 1, 1, 3, 1, 0},
    // PNCS001 1: fixed variables
    {3, 1, 14, 14, 2, 1}, {3, 1, 15, 15, 2, 1},
    // PNSV341 1: reals 16-30, integers 3-4, texts 0-5, states 4, 5
    {1, 1, 16, -1, 0, 2}, {1, 1, 17, -1, 0, 2}, {1, 1, 18, -1, 0, 2}, {1, 1, 19, -1, 0, 2},
    {1, 1, 20, -1, 0, 2}, {1, 1, 21, -1, 0, 2}, {1, 1, 22, -1, 0, 2}, {1, 1, 23, -1, 0, 2},
    {1, 1, 24, -1, 0, 2}, {1, 1, 25, -1, 0, 2}, {1, 1, 26, -1, 0, 2}, {1, 1, 27, -1, 0, 2},
    {1, 1, 28, -1, 0, 2}, {1, 1, 29, -1, 0, 2}, {1, 1, 30, -1, 0, 2}, {0, 1, 3, -1, 0, 2},
    {0, 1, 4, -1, 0, 2}, {2, 1, 0, -1, 0, 2}, {2, 1, 1, -1, 0, 2}, {2, 1, 2, -1, 0, 2},
    {2, 1, 3, -1, 0, 2}, {2, 1, 4, -1, 0, 2}, {2, 1, 5, -1, 0, 2}, {4, 1, 4, 25, 1, 2},
    {4, 1, 5, 26, 1, 2},
    // PNAS001 1: fixed variables
    {3, 1, 20, 20, 2, 3}, {3, 1, 21, 21, 2, 3},
    // SQW00 1: reals 31-35
    {1, 1, 31, -1, 0, 4}, {1, 1, 32, -1, 0, 4}, {1, 1, 33, -1, 0, 4}, {1, 1, 34, -1, 0, 4},
    {1, 1, 35, -1, 0, 4},
    // GRAV0 1: real 36, integers 5-7, text 6
    {1, 1, 36, -1, 0, 5}, {0, 1, 5, -1, 0, 5}, {0, 1, 6, -1, 0, 5}, {0, 1, 7, -1, 0, 5},
    {2, 1, 6, -1, 0, 5},
    // MAS001 1: reals 37-38, states 2, 3
    {1, 1, 37, -1, 0, 6}, {1, 1, 38, -1, 0, 6}, {4, 1, 2, 4, 1, 6}, {4, 1, 3, 5, 1, 6},
    // PNAS001 2: fixed variables
    {3, 1, 16, 16, 2, 7}, {3, 1, 17, 17, 2, 7},
    // PNGD00 1: reals 39-46, integers 8-11, texts 7-11
    {1, 1, 39, -1, 0, 8}, {1, 1, 40, -1, 0, 8}, {1, 1, 41, -1, 0, 8}, {1, 1, 42, -1, 0, 8},
    {1, 1, 43, -1, 0, 8}, {1, 1, 44, -1, 0, 8}, {1, 1, 45, -1, 0, 8}, {1, 1, 46, -1, 0, 8},
    {0, 1, 8, -1, 0, 8}, {0, 1, 9, -1, 0, 8}, {0, 1, 10, -1, 0, 8}, {0, 1, 11, -1, 0, 8},
    {2, 1, 7, -1, 0, 8}, {2, 1, 8, -1, 0, 8}, {2, 1, 9, -1, 0, 8}, {2, 1, 10, -1, 0, 8},
    {2, 1, 11, -1, 0, 8},
};

ModelData modelData = {ModelParamInfoTable, 83, IntegerParamArray, 12, RealParamArray,
                       47, TextParamArray, 12, nullptr, kNumVariables, nullptr, kNumStates,
                       nullptr, 0, submodelNameArray, 9};

int FIXED[] = {14, 15, 20, 21, 16, 17};
constexpr int num_fixed = 6;

// Element tables.
double *const RP0 = &RealParamArray[0];  // PNJ0002 1
int *const IP0 = &IntegerParamArray[0];
double RS0[7];
int IS0[6];
double *const RP4 = &RealParamArray[16];  // PNSV341 1
int *const IP4 = &IntegerParamArray[3];
char **const TP4 = &TextParamArray[0];
double RS4[25];
int IS4[14];
double *const RP6 = &RealParamArray[31];  // SQW00 1
double RS6[2];
int IS6[2];
double *const RP7 = &RealParamArray[36];  // GRAV0 1
int *const IP7 = &IntegerParamArray[5];
char **const TP7 = &TextParamArray[6];
int IS7[1];
double *const RP8 = &RealParamArray[37];  // MAS001 1
double RS8[1];
int IS8[3];
double *const RP10 = &RealParamArray[39];  // PNGD00 1
int *const IP10 = &IntegerParamArray[8];
char **const TP10 = &TextParamArray[7];

int *oldflag = nullptr;
int *newflag = nullptr;

double static_v[kNumVariables];

// Each state and its variable, in instance order (PNJ0002, PNSV341, MAS001):
// every copy between y and v runs in this order.
constexpr StateSlot kStateSlots[kNumStates] = {{0, 2}, {1, 3}, {4, 25}, {5, 26}, {2, 4}, {3, 5}};
// The variable of state i (states in ascending order of their slots).
constexpr int kSlotOfState[kNumStates] = {2, 3, 4, 5, 25, 26};

// The evaluation entries of the valve, the jack and the mass: the
// derivative function and the column function pass the same arguments
// (apart from the flag).
void Valve(int &inst, double *v, double *dot, int *flag) {
  inst = 1;
  pnsv341_(&inst, &v[12], &v[13], &v[14], &v[15], &v[18], &v[19], &v[16], &v[17], &v[22], &v[23],
           &v[20], &v[21], &v[0], &v[1], &v[2], &v[3], &v[24], &v[25], &dot[4], &v[26], &dot[5],
           &v[27], &v[28], &v[29], &v[30], &v[31], &v[32], &v[33], &v[34], &v[35], &v[36], &v[37],
           &v[38], &v[39], &v[40], &v[41], &v[42], &v[43], &v[44], RP4, IP4, TP4, &RS4[0], &IS4[0],
           flag);
}

void Jack(int &inst, double *v, double *dot, int *flag) {
  inst = 1;
  pnj0002_(&inst, &v[2], &dot[0], &v[3], &dot[1], &v[0], &v[1], &v[7], &v[4], &v[5], &v[8], &v[9],
           &v[10], &v[11], RP0, IP0, &RS0[0], &IS0[0], flag);
}

void Mass(int &inst, double *v, double *dot) {
  inst = 1;
  mas001_(&inst, &v[4], &dot[2], &v[5], &dot[3], &v[6], &v[7], nullptr, nullptr, &v[46], nullptr,
          nullptr, &v[47], nullptr, nullptr, nullptr, nullptr, RP8, &RS8[0], &IS8[0]);
}

// The derivative function.
void localFunctionEval(GlobalSystem *sys, double *dot, double *y, double time, int *ires) {
  int flag = *ires;
  int refFlag = *ires;
  int stepDownReported = 0;
  double t = tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  double *v = sys->variables;
  tvk::gen::CopyStatesToVariables(v, y, kStateSlots);
  int inst = 1;
  *newflag = flag;
  *oldflag = *newflag;
  sdistim_(TvkCosimulationSampleTime());
  AFTER_CALL("_Cosimulation", LPerturbIfNecessary)
  BEFORE_CALL(1)
  grav0_(&inst, &v[45], RP7, IP7, TP7, &IS7[0], &t);
  AFTER_CALL("GRAV0", LPerturbIfNecessary)
  BEFORE_CALL(1)
  pngd00_(&inst, RP10, IP10, TP10);
  AFTER_CALL("PNGD00", LPerturbIfNecessary)
  BEFORE_CALL(1)
  sqw00_(&inst, &v[24], RP6, &RS6[0], &IS6[0], &flag, &t);
  AFTER_CALL("SQW00", LPerturbIfNecessary)
  BEFORE_CALL(1)
  Valve(inst, v, dot, &flag);
  AFTER_CALL("PNSV341", LPerturbIfNecessary)
  BEFORE_CALL(1)
  Jack(inst, v, dot, &flag);
  AFTER_CALL("PNJ0002", LPerturbIfNecessary)
  BEFORE_CALL(1)
  Mass(inst, v, dot);
  AFTER_CALL("MAS001", LPerturbIfNecessary)
  if (*ires == 0) tvk::gen::ChangeStatesFromVariables(y, v, kStateSlots);
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  UpFECount(sys);
  sys->firstCall = 0;
}

// One column of the derivatives: the state's variable set from y, then the
// entries downstream of it in evaluation order (GRAV0, PNGD00 and SQW00 read
// no state; the valve does not read the mass states). The flag stays 1, so
// the jack keeps the end-stop mode of the last full evaluation; the
// variables are restored from the record's backup before returning.
void localJFunctionEval(GlobalSystem *sys, double *dot, double *y, double t, int column) {
  int inst = 1;
  int jflag = 1;
  SetTimeAtThisStep(t);
  double *v = sys->variables;
  double *backup = sys->previousVariables;
  for (int i = 0; i < kNumVariables; ++i) backup[i] = v[i];
  if (column >= 0 && column < kNumStates) {
    v[kSlotOfState[column]] = y[column];
    if (column != 2 && column != 3) Valve(inst, v, dot, &jflag);
    Jack(inst, v, dot, &jflag);
    Mass(inst, v, dot);
  }
  for (int i = 0; i < kNumVariables; ++i) v[i] = backup[i];
  UpFECount(sys);
}

}  // namespace

// The generated set-up functions of the model.
extern "C" {

void load_subdata_tables(void) {}

void loadParameters(GlobalSystem *, double *) { tvk::gen::LoadParametersOrExit(&modelData); }

void Input(GlobalSystem *system, double *states) {
  load_subdata_tables();
  loadParameters(system, states);
  tvk::gen::ReadRunSettings(system);
}

void PreInitialize(GlobalSystem *, double *) {
  int inst = 1;
  pngd00prein_(&inst, RP10, IP10, TP10);
}

void Initialize(GlobalSystem *system, double *y) {
  double *v = system->variables;
  int inst = 1;
  grav0in_(&inst, RP7, IP7, TP7, &IS7[0]);
  inst = 1;
  pngd00in_(&inst, RP10, IP10, TP10);
  inst = 1;
  pncs001in_(&inst, &v[14], &v[15]);
  inst = 1;
  pnas001in_(&inst, &v[20], &v[21]);
  inst = 1;
  sqw00in_(&inst, RP6, &RS6[0], &IS6[0]);
  inst = 2;
  pnas001in_(&inst, &v[16], &v[17]);
  inst = 1;
  pnsv341in_(&inst, RP4, IP4, TP4, &RS4[0], &IS4[0], &y[4], &y[5]);
  inst = 1;
  pnj0002in_(&inst, RP0, IP0, &RS0[0], &IS0[0], &y[0], &y[1]);
  inst = 1;
  mas001in_(&inst, RP8, &RS8[0], &IS8[0], &y[2], &y[3], nullptr, nullptr, nullptr, nullptr);
}

// On a continuation run, or one from the old final values, the states start
// from their variables (read from the previous results file).
void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, kStateSlots);
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) {
  for (int &i : IS0) i = 0;
  for (double &d : RS0) d = 0.0;
  for (int &i : IS4) i = 0;
  for (double &d : RS4) d = 0.0;
  for (int &i : IS6) i = 0;
  for (double &d : RS6) d = 0.0;
  IS7[0] = 0;
  for (int &i : IS8) i = 0;
  RS8[0] = 0.0;
  return 0;
}

}  // extern "C"

extern "C" const TvkModelDescriptor tvkModelDescriptor = {
    "tossvik_",
    kNumStates,
    kNumStates,
    kNumVariables,
    0,
    0,
    0,
    &modelData,
    FIXED,
    num_fixed,
    nullptr,
    static_v,
    Input,
    PreInitialize,
    Initialize,
    SetInitValues,
    EndOfSimulation,
    getPortNames,
    reset_real_integer_stores,
    nullptr,
    nullptr,
    localFunctionEval,
    localJFunctionEval,
};
