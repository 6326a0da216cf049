// Generated code of the implicit model "slopedae": two masses on inclines
// (MAS001), each held by a linear spring (SPR000A) whose far end follows one
// square-wave anchor (SQW00); gravity from GRAV0; a constant external force
// on mass 1 (F000) and an unused torque source (T000).
//
// Variables v:
//   0 gravity (GRAV0)              13 torque (T000, fixed)
//   1 anchor position (SQW00)      14 mass 1 power 1
//   2 negated anchor position      15 mass 1 power 2
//   3 anchor velocity              16 spring 2 deflection
//   4 spring 1 deflection          17 spring 2 rate
//   5 spring 1 rate                18 spring 2 power
//   6 spring 1 power               19 spring 2 force
//   7 spring 1 force (unknown 4)   20 mass 2 velocity (state 2)
//   8 mass 1 velocity (state 0)    21 mass 2 displacement (state 3)
//   9 mass 1 displacement (state 1) 22 mass 2 acceleration
//  10 mass 1 acceleration          23 mass 2 power 1
//  11 force on mass 1              24 mass 2 power 2
//  12 external force (F000, fixed)
//
// The spring forces are implicit unknowns: their residual rows are
// force - rate * (preload deflection + displacement - anchor position).
#include <cstdlib>

#include "kernel/kernel.h"
#include "models/tossvik/mas001.h"
#include "template/model_descriptor.h"
#include "template/pending_services.h"
#include "template/submodels/general_submodels.h"

namespace {

constexpr int kNumStates = 4;
constexpr int kNumUnknowns = 6;
constexpr int kNumVariables = 25;

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    {1, 1, 0, -1, 0, 0},  {0, 1, 0, -1, 0, 0},  {0, 1, 1, -1, 0, 0},  {0, 1, 2, -1, 0, 0},
    {2, 1, 0, -1, 0, 0},  {1, 1, 1, -1, 0, 1},  {1, 1, 2, -1, 0, 1},  {1, 1, 3, -1, 0, 1},
    {1, 1, 4, -1, 0, 1},  {1, 1, 5, -1, 0, 1},  {1, 1, 6, -1, 0, 2},  {1, 1, 7, -1, 0, 2},
    {1, 1, 8, -1, 0, 2},  {1, 1, 9, -1, 0, 2},  {1, 1, 10, -1, 0, 2}, {0, 1, 3, -1, 0, 2},
    {0, 1, 4, -1, 0, 2},  {4, 1, 4, 7, 1, 2},   {1, 1, 11, -1, 0, 3}, {1, 1, 12, -1, 0, 3},
    {4, 1, 0, 8, 1, 3},   {4, 1, 1, 9, 1, 3},   {3, 1, 12, 12, 2, 4}, {3, 1, 13, 13, 2, 5},
    {1, 1, 13, -1, 0, 6}, {1, 1, 14, -1, 0, 6}, {1, 1, 15, -1, 0, 6}, {1, 1, 16, -1, 0, 6},
    {1, 1, 17, -1, 0, 6}, {0, 1, 5, -1, 0, 6},  {0, 1, 6, -1, 0, 6},  {4, 1, 5, 19, 1, 6},
    {1, 1, 18, -1, 0, 7}, {1, 1, 19, -1, 0, 7}, {4, 1, 2, 20, 1, 7},  {4, 1, 3, 21, 1, 7},
};

int IntegerParamArray[7];
double RealParamArray[20];
char *TextParamArray[1];
char submodelName0[] = "GRAV0 instance 1";
char submodelName1[] = "SQW00 instance 1";
char submodelName2[] = "SPR000A instance 1";
char submodelName3[] = "MAS001 instance 1";
char submodelName4[] = "F000 instance 1";
char submodelName5[] = "T000 instance 1";
char submodelName6[] = "SPR000A instance 2";
char submodelName7[] = "MAS001 instance 2";
char *submodelNameArray[] = {submodelName0, submodelName1, submodelName2, submodelName3,
                             submodelName4, submodelName5, submodelName6, submodelName7};

ModelData modelData = {ModelParamInfoTable, 36, IntegerParamArray, 7,  RealParamArray,
                       20, TextParamArray, 1, nullptr, kNumVariables, nullptr, kNumUnknowns,
                       nullptr, 0, submodelNameArray, 8};

int FIXED[] = {12, 13};
int is_constraint[kNumUnknowns] = {0, 0, 0, 0, 1, 1};

// Element tables.
double *const RP0 = &RealParamArray[0];
int *const IP0 = &IntegerParamArray[0];
char **const TP0 = &TextParamArray[0];
int IS0[1];
double *const RP1 = &RealParamArray[1];
double RS1[2];
int IS1[2];
double *const RP2 = &RealParamArray[6];
int *const IP2 = &IntegerParamArray[3];
double RS2[2];
int IS2[4];
double *const RP3 = &RealParamArray[11];
double RS3[1];
int IS3[3];
double *const RP6 = &RealParamArray[13];
int *const IP6 = &IntegerParamArray[5];
double RS6[2];
int IS6[4];
double *const RP7 = &RealParamArray[18];
double RS7[1];
int IS7[3];

int *oldflag = nullptr;
int *newflag = nullptr;

}  // namespace

extern "C" {

void load_subdata_tables(void) {}

void loadParameters(GlobalSystem *, double *) {
  char message[TVK_PARAM_ERROR_TEXT_SIZE] = {0};
  const int result = LoadParameterFromFile(GetDataFileName(), &modelData, message);
  if (result == 1) return;
  // The loader leaves the text empty when the file is missing or short.
  if (!message[0]) {
    GetParamErrorMsg(result, message, sizeof message);
    tvkfprintf(stderr, "%s\n", message);
  } else {
    tvkfprintf(stderr, "%s", message);
  }
  TvkExit(1);
}

void Input(GlobalSystem *system, double *states) {
  load_subdata_tables();
  loadParameters(system, states);
  RunParams settings = {};
  char message[512];
  if (!readsimfile(&settings, GetSimFileName(), message)) return;
  if (ALA_Setparam) ALA_Setparam(settings.laMode, 0, settings.laPeriod);
  DISCLOG_SetParam(1);
  system->runParams->printFlags = settings.printFlags;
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

void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  double *y = system->states;
  double *v = system->variables;
  ChangeState(&y[0], v[8]);
  ChangeState(&y[1], v[9]);
  ChangeState(&y[2], v[20]);
  ChangeState(&y[3], v[21]);
  ChangeState(&y[4], v[7]);
  ChangeState(&y[5], v[19]);
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  if (nInputs) {
    *nInputs = 0;
    *inputNames = static_cast<char **>(std::malloc(0));
  }
  if (nOutputs) {
    *nOutputs = 0;
    *outputNames = static_cast<char **>(std::malloc(0));
  }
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

namespace {

// The flag protocol after each call step.
#define AFTER_CALL(name)                                                      \
  if (flag <= 2) flag = getnfg_();                                            \
  if (*ires == 5) {                                                           \
    DPerturbIfNecessary(ires);                                                \
  } else if (refFlag != 5) {                                                  \
    resdis(ires, &flag, &refFlag, name, inst, &stepDownReported);             \
  }
#define BEFORE_CALL(number) \
  inst = number;            \
  *newflag = flag;          \
  *oldflag = *newflag;
#define AFTER_EXPRESSION \
  if (*ires == 5) DPerturbIfNecessary(ires);

void res(GlobalSystem *sys, double time, const double *y, const double *yp, double *delta,
         int *ires) {
  double dot[kNumStates];
  for (int i = 0; i < kNumStates; ++i) dot[i] = yp[i];
  SetGlobalSystem(sys);
  delta[4] = yp[4];
  delta[5] = yp[5];
  int flag = *ires;
  int refFlag = *ires;
  if (sys->firstCall) GetFlagAddresses(&oldflag, &newflag);
  int stepDownReported = 0;
  getredstep();
  double t = time;
  if (isstabrun_()) {
    t = sys->runParams->startTime;
  } else if (*ires == 2) {
    SetSimTime(t);
  }
  SetTimeAtThisStep(t);
  if (holdinputs_()) t = getstarttime_();
  double *v = sys->variables;
  v[8] = y[0];
  v[9] = y[1];
  v[20] = y[2];
  v[21] = y[3];
  v[7] = y[4];
  v[19] = y[5];
  AFTER_EXPRESSION
  int inst = 1;
  BEFORE_CALL(1)
  grav0_(&inst, &v[0], RP0, IP0, TP0, &IS0[0], &t);
  AFTER_CALL("GRAV0")
  BEFORE_CALL(1)
  sqw00_(&inst, &v[1], RP1, &RS1[0], &IS1[0], &flag, &t);
  AFTER_CALL("SQW00")
  v[2] = -v[1];
  AFTER_EXPRESSION
  v[3] = 0.0;
  AFTER_EXPRESSION
  BEFORE_CALL(1)
  spr000a_(&inst, &v[8], &v[9], &v[3], &v[2], &v[4], &v[5], nullptr, nullptr, &v[6], nullptr,
           nullptr, RP2, IP2, &RS2[0], &IS2[0]);
  AFTER_CALL("SPR000A")
  delta[4] = v[7] - RS2[1] * (RS2[0] + v[9] + v[2]);
  AFTER_EXPRESSION
  v[11] = v[7] + v[12];
  AFTER_EXPRESSION
  BEFORE_CALL(1)
  mas001_(&inst, &v[8], &dot[0], &v[9], &dot[1], &v[10], &v[11], nullptr, nullptr, &v[14],
          nullptr, nullptr, &v[15], nullptr, nullptr, nullptr, nullptr, RP3, &RS3[0], &IS3[0]);
  AFTER_CALL("MAS001")
  BEFORE_CALL(2)
  spr000a_(&inst, &v[20], &v[21], &v[3], &v[2], &v[16], &v[17], nullptr, nullptr, &v[18],
           nullptr, nullptr, RP6, IP6, &RS6[0], &IS6[0]);
  AFTER_CALL("SPR000A")
  delta[5] = v[19] - RS6[1] * (RS6[0] + v[21] + v[2]);
  AFTER_EXPRESSION
  BEFORE_CALL(2)
  mas001_(&inst, &v[20], &dot[2], &v[21], &dot[3], &v[22], &v[19], nullptr, nullptr, &v[23],
          nullptr, nullptr, &v[24], nullptr, nullptr, nullptr, nullptr, RP7, &RS7[0], &IS7[0]);
  AFTER_CALL("MAS001")
  for (int i = 0; i < kNumStates; ++i) dot[i] = getStateStatus_(&i) * dot[i];
  for (int i = 0; i < kNumStates; ++i) delta[i] = dot[i] - yp[i];
  if (*ires == 0) {
    // An initialisation call hands the unknowns back from their variables
    // (the solver's arrays are not const; the hook type says read-only).
    double *states = const_cast<double *>(y);
    ChangeState(&states[0], v[8]);
    ChangeState(&states[1], v[9]);
    ChangeState(&states[2], v[20]);
    ChangeState(&states[3], v[21]);
    ChangeState(&states[4], v[7]);
    ChangeState(&states[5], v[19]);
  }
  UpFECount(sys);
  sys->firstCall = 0;
}

#undef AFTER_CALL
#undef BEFORE_CALL
#undef AFTER_EXPRESSION

// One column of the iteration matrix: only the rows downstream of unknown
// `column` are rewritten; the variables are left as they were. The solver
// perturbs a differential state together with its derivative, so the owner
// of the state is re-run in the state's own column as well.
void Jres(GlobalSystem *sys, double time, const double *y, const double *yp, double *delta,
          int column) {
  double dot[kNumStates];
  for (int i = 0; i < kNumStates; ++i) dot[i] = yp[i];
  double t = time;
  if (isstabrun_()) t = sys->runParams->startTime;
  SetTimeAtThisStep(t);
  int inst = 1;
  double *v = sys->variables;
  double *backup = sys->previousVariables;
  for (int i = 0; i < kNumVariables; ++i) backup[i] = v[i];
  auto spring1 = [&] {
    inst = 1;
    spr000a_(&inst, &v[8], &v[9], &v[3], &v[2], &v[4], &v[5], nullptr, nullptr, &v[6], nullptr,
             nullptr, RP2, IP2, &RS2[0], &IS2[0]);
  };
  auto spring2 = [&] {
    inst = 2;
    spr000a_(&inst, &v[20], &v[21], &v[3], &v[2], &v[16], &v[17], nullptr, nullptr, &v[18],
             nullptr, nullptr, RP6, IP6, &RS6[0], &IS6[0]);
  };
  auto mass1 = [&] {
    inst = 1;
    mas001_(&inst, &v[8], &dot[0], &v[9], &dot[1], &v[10], &v[11], nullptr, nullptr, &v[14],
            nullptr, nullptr, &v[15], nullptr, nullptr, nullptr, nullptr, RP3, &RS3[0], &IS3[0]);
    delta[0] = dot[0] - yp[0];
    delta[1] = dot[1] - yp[1];
  };
  auto mass2 = [&] {
    inst = 2;
    mas001_(&inst, &v[20], &dot[2], &v[21], &dot[3], &v[22], &v[19], nullptr, nullptr, &v[23],
            nullptr, nullptr, &v[24], nullptr, nullptr, nullptr, nullptr, RP7, &RS7[0], &IS7[0]);
    delta[2] = dot[2] - yp[2];
    delta[3] = dot[3] - yp[3];
  };
  switch (column) {
    case 0:
      v[8] = y[0];
      spring1();
      mass1();
      break;
    case 1:
      v[9] = y[1];
      spring1();
      delta[4] = v[7] - RS2[1] * (RS2[0] + v[9] + v[2]);
      mass1();  // the row of the state holds its perturbed derivative
      break;
    case 2:
      v[20] = y[2];
      spring2();
      mass2();
      break;
    case 3:
      v[21] = y[3];
      spring2();
      delta[5] = v[19] - RS6[1] * (RS6[0] + v[21] + v[2]);
      mass2();  // the row of the state holds its perturbed derivative
      break;
    case 4:
      v[7] = y[4];
      delta[4] = v[7] - RS2[1] * (RS2[0] + v[9] + v[2]);
      v[11] = v[7] + v[12];
      mass1();
      break;
    case 5:
      v[19] = y[5];
      delta[5] = v[19] - RS6[1] * (RS6[0] + v[21] + v[2]);
      mass2();
      break;
    default:
      break;
  }
  for (int i = 0; i < kNumVariables; ++i) v[i] = backup[i];
  UpFECount(sys);
}

}  // namespace

extern "C" const TvkModelDescriptor tvkModelDescriptor = {
    "slopedae_",
    kNumStates,
    kNumUnknowns,
    kNumVariables,
    0,
    0,
    0,
    &modelData,
    FIXED,
    2,
    is_constraint,
    nullptr,
    Input,
    PreInitialize,
    Initialize,
    SetInitValues,
    EndOfSimulation,
    getPortNames,
    reset_real_integer_stores,
    res,
    Jres,
    nullptr,
    nullptr,
};
