// Generated code of the explicit test model "pn_jack": a single-acting
// pneumatic jack (PNJ0002) fed through port A of a servo-valve (PNSV341)
// pushes a 20 kg mass on a 30 degree incline (MAS001). The valve takes its
// supply at port P from PNCS001 (5 bar gauge) and vents ports T and B to
// PNAS001 sources at atmospheric pressure; a square wave (SQW00) drives its
// current; PNGD00 defines the gas (a user-defined perfect gas, r = 287).
//
// Variables v:
//   0, 1   enthalpy (W) and mass flow (g/s) from valve port A into the jack
//   2, 3   chamber temperature (K) and gauge pressure (Pa): states 0, 1
//   4, 5   mass velocity (m/s) and displacement (m): states 2, 3
//   6      mass acceleration
//   7      jack force on the mass (N)
//   8-11   piston displacement (m), chamber volume (cm**3), gas mass (g),
//          leakage (g/s)
//   12, 13 flows at port P         14, 15 supply temperature, pressure (fixed)
//   16, 17 port T source (fixed)   18, 19 flows at port T
//   20, 21 port B source (fixed)   22, 23 flows at port B
//   24     valve current (mA)      25, 26 spool position, velocity: states 4, 5
//   27-44  per valve path: flow parameter, gas velocity, opened area
//   45, 46 mass powers (written only with power output)
#include "kernel/kernel.h"
#include "libpn/pneumatics.h"
#include "models/tossvik/mas001.h"
#include "template/explicit/explicit_template.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"
#include "template/submodels/general_submodels.h"

namespace {

using tvk::gen::StateSlot;

constexpr int kNumStates = 6;
constexpr int kNumVariables = 47;

int IntegerParamArray[9];
double RealParamArray[46];
char *TextParamArray[11];
char name0[] = "PNGD00 instance 1";
char name1[] = "PNCS001 instance 1";
char name2[] = "PNAS001 instance 1";
char name3[] = "PNAS001 instance 2";
char name4[] = "SQW00 instance 1";
char name5[] = "PNSV341 instance 1";
char name6[] = "PNJ0002 instance 1";
char name7[] = "MAS001 instance 1";
char *submodelNameArray[] = {name0, name1, name2, name3, name4, name5, name6, name7};

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    // PNGD00 1: reals 0-7, integers 0-3, texts 0-4
    {1, 1, 0, -1, 0, 0}, {1, 1, 1, -1, 0, 0}, {1, 1, 2, -1, 0, 0}, {1, 1, 3, -1, 0, 0},
    {1, 1, 4, -1, 0, 0}, {1, 1, 5, -1, 0, 0}, {1, 1, 6, -1, 0, 0}, {1, 1, 7, -1, 0, 0},
    {0, 1, 0, -1, 0, 0}, {0, 1, 1, -1, 0, 0}, {0, 1, 2, -1, 0, 0}, {0, 1, 3, -1, 0, 0},
    {2, 1, 0, -1, 0, 0}, {2, 1, 1, -1, 0, 0}, {2, 1, 2, -1, 0, 0}, {2, 1, 3, -1, 0, 0},
    {2, 1, 4, -1, 0, 0},
    // PNCS001 1, PNAS001 1, PNAS001 2: fixed variables
    {3, 1, 14, 14, 2, 1}, {3, 1, 15, 15, 2, 1}, {3, 1, 20, 20, 2, 2}, {3, 1, 21, 21, 2, 2},
    {3, 1, 16, 16, 2, 3}, {3, 1, 17, 17, 2, 3},
    // SQW00 1: reals 8-12
    {1, 1, 8, -1, 0, 4}, {1, 1, 9, -1, 0, 4}, {1, 1, 10, -1, 0, 4}, {1, 1, 11, -1, 0, 4},
    {1, 1, 12, -1, 0, 4},
    // PNSV341 1: reals 13-27, integers 4-5, texts 5-10, states 4, 5
    {1, 1, 13, -1, 0, 5}, {1, 1, 14, -1, 0, 5}, {1, 1, 15, -1, 0, 5}, {1, 1, 16, -1, 0, 5},
    {1, 1, 17, -1, 0, 5}, {1, 1, 18, -1, 0, 5}, {1, 1, 19, -1, 0, 5}, {1, 1, 20, -1, 0, 5},
    {1, 1, 21, -1, 0, 5}, {1, 1, 22, -1, 0, 5}, {1, 1, 23, -1, 0, 5}, {1, 1, 24, -1, 0, 5},
    {1, 1, 25, -1, 0, 5}, {1, 1, 26, -1, 0, 5}, {1, 1, 27, -1, 0, 5}, {0, 1, 4, -1, 0, 5},
    {0, 1, 5, -1, 0, 5}, {2, 1, 5, -1, 0, 5}, {2, 1, 6, -1, 0, 5}, {2, 1, 7, -1, 0, 5},
    {2, 1, 8, -1, 0, 5}, {2, 1, 9, -1, 0, 5}, {2, 1, 10, -1, 0, 5}, {4, 1, 4, 25, 1, 5},
    {4, 1, 5, 26, 1, 5},
    // PNJ0002 1: reals 28-43, integers 6-8, states 0, 1
    {1, 1, 28, -1, 0, 6}, {1, 1, 29, -1, 0, 6}, {1, 1, 30, -1, 0, 6}, {1, 1, 31, -1, 0, 6},
    {1, 1, 32, -1, 0, 6}, {1, 1, 33, -1, 0, 6}, {1, 1, 34, -1, 0, 6}, {1, 1, 35, -1, 0, 6},
    {1, 1, 36, -1, 0, 6}, {1, 1, 37, -1, 0, 6}, {1, 1, 38, -1, 0, 6}, {1, 1, 39, -1, 0, 6},
    {1, 1, 40, -1, 0, 6}, {1, 1, 41, -1, 0, 6}, {1, 1, 42, -1, 0, 6}, {1, 1, 43, -1, 0, 6},
    {0, 1, 6, -1, 0, 6}, {0, 1, 7, -1, 0, 6}, {0, 1, 8, -1, 0, 6}, {4, 1, 0, 2, 1, 6},
    {4, 1, 1, 3, 1, 6},
    // MAS001 1: reals 44-45, states 2, 3
    {1, 1, 44, -1, 0, 7}, {1, 1, 45, -1, 0, 7}, {4, 1, 2, 4, 1, 7}, {4, 1, 3, 5, 1, 7},
};

ModelData modelData = {ModelParamInfoTable, 78, IntegerParamArray, 9, RealParamArray, 46,
                       TextParamArray, 11, nullptr, kNumVariables, nullptr, kNumStates,
                       nullptr, 0, submodelNameArray, 8};

int FIXED[] = {14, 15, 20, 21, 16, 17};

// Element tables.
double *const RP0 = &RealParamArray[0];
int *const IP0 = &IntegerParamArray[0];
char **const TP0 = &TextParamArray[0];
double *const RP4 = &RealParamArray[8];
double RS4[2];
int IS4[2];
double *const RP5 = &RealParamArray[13];
int *const IP5 = &IntegerParamArray[4];
char **const TP5 = &TextParamArray[5];
double RS5[25];
int IS5[14];
double *const RP6 = &RealParamArray[28];
int *const IP6 = &IntegerParamArray[6];
double RS6[7];
int IS6[6];
double *const RP7 = &RealParamArray[44];
double RS7[1];
int IS7[3];

int *oldflag = nullptr;
int *newflag = nullptr;

double static_v[kNumVariables];

// Each state and its variable slot.
constexpr StateSlot kStateSlots[kNumStates] = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 25}, {5, 26}};

// A perturbation call of the linearisation (mode 5) reports nothing; this
// model is not linearised, so it has no perturbation step of its own.
constexpr void (*kPerturb)(int *) = nullptr;

void Valve(int &inst, double *v, double *dot, int *flag) {
  inst = 1;
  pnsv341_(&inst, &v[12], &v[13], &v[14], &v[15], &v[18], &v[19], &v[16], &v[17], &v[22], &v[23],
           &v[20], &v[21], &v[0], &v[1], &v[2], &v[3], &v[24], &v[25], &dot[4], &v[26], &dot[5],
           &v[27], &v[28], &v[29], &v[30], &v[31], &v[32], &v[33], &v[34], &v[35], &v[36], &v[37],
           &v[38], &v[39], &v[40], &v[41], &v[42], &v[43], &v[44], RP5, IP5, TP5, RS5, IS5, flag);
}

void Jack(int &inst, double *v, double *dot, int *flag) {
  inst = 1;
  pnj0002_(&inst, &v[2], &dot[0], &v[3], &dot[1], &v[0], &v[1], &v[7], &v[4], &v[5], &v[8], &v[9],
           &v[10], &v[11], RP6, IP6, RS6, IS6, flag);
}

void Mass(int &inst, double *v, double *dot) {
  inst = 1;
  mas001_(&inst, &v[4], &dot[2], &v[5], &dot[3], &v[6], &v[7], nullptr, nullptr, &v[45], nullptr,
          nullptr, &v[46], nullptr, nullptr, nullptr, nullptr, RP7, RS7, IS7);
}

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
  AFTER_CALL("_Cosimulation", kPerturb)
  BEFORE_CALL(1)
  pngd00_(&inst, RP0, IP0, TP0);
  AFTER_CALL("PNGD00", kPerturb)
  BEFORE_CALL(1)
  sqw00_(&inst, &v[24], RP4, RS4, IS4, &flag, &t);
  AFTER_CALL("SQW00", kPerturb)
  BEFORE_CALL(1)
  Valve(inst, v, dot, &flag);
  AFTER_CALL("PNSV341", kPerturb)
  BEFORE_CALL(1)
  Jack(inst, v, dot, &flag);
  AFTER_CALL("PNJ0002", kPerturb)
  BEFORE_CALL(1)
  Mass(inst, v, dot);
  AFTER_CALL("MAS001", kPerturb)
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  tvk::gen::FinishEvaluation(sys, y, *ires, kStateSlots);
}

// One column of the Jacobian: the state's variable set from y, then every
// evaluation downstream of it (the whole valve, jack and mass chain).
void localJFunctionEval(GlobalSystem *sys, double *dot, double *y, double t, int column) {
  int inst = 1;
  int flag = 1;
  SetTimeAtThisStep(t);
  double *v = sys->variables;
  double *backup = sys->previousVariables;
  for (int i = 0; i < kNumVariables; ++i) backup[i] = v[i];
  if (column >= 0 && column < kNumStates) {
    v[kStateSlots[column].slot] = y[column];
    Valve(inst, v, dot, &flag);
    Jack(inst, v, dot, &flag);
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

#ifndef PN_JACK_MIXTURE
void PreInitialize(GlobalSystem *, double *) {
  int inst = 1;
  pngd00prein_(&inst, RP0, IP0, TP0);
}
#else
// The variant pn_jack_mix_ builds gas 1 as air from its predefined
// components N2, O2, Ar and CO2 (semi perfect, gases 11 to 14) at the mole
// fractions of the NASA record of air, instead of the gas of PNGD00.
void PreInitialize(GlobalSystem *, double *) {
  const int types[4] = {23, 28, 5, 7};
  const double moles[4] = {0.78084, 0.209476, 0.009365, 0.000319};
  double fractions[4];
  int species[4];
  for (int i = 0; i < 4; ++i) {
    double rp[8] = {0, 0, 0, 0, 0, 0, 0, 293.15};
    int ip[4] = {11 + i, types[i], 2, 1};
    char none[] = "none";
    char *tp[5] = {none, none, none, none, none};
    int inst = 2 + i;
    pngd00prein_(&inst, rp, ip, tp);
    species[i] = 11 + i;
    fractions[i] = moles[i] / pn2ri_(&species[i]);  // mass fraction, up to a factor
  }
  int n = 4, mixture = 1, inst = 1;
  pn2CreateMixtureProp3_(fractions, species, &n, &mixture, "PNGD00", &inst);
}
#endif

void Initialize(GlobalSystem *system, double *y) {
  double *v = system->variables;
  int inst = 1;
  pngd00in_(&inst, RP0, IP0, TP0);
  inst = 1;
  pncs001in_(&inst, &v[14], &v[15]);
  inst = 1;
  pnas001in_(&inst, &v[20], &v[21]);
  inst = 2;
  pnas001in_(&inst, &v[16], &v[17]);
  inst = 1;
  sqw00in_(&inst, RP4, RS4, IS4);
  inst = 1;
  pnsv341in_(&inst, RP5, IP5, TP5, RS5, IS5, &y[4], &y[5]);
  inst = 1;
  pnj0002in_(&inst, RP6, IP6, RS6, IS6, &y[0], &y[1]);
  inst = 1;
  mas001in_(&inst, RP7, RS7, IS7, &y[2], &y[3], nullptr, nullptr, nullptr, nullptr);
}

void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, kStateSlots);
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) {
  for (int &i : IS4) i = 0;
  for (double &d : RS4) d = 0.0;
  for (int &i : IS5) i = 0;
  for (double &d : RS5) d = 0.0;
  for (int &i : IS6) i = 0;
  for (double &d : RS6) d = 0.0;
  for (int &i : IS7) i = 0;
  RS7[0] = 0.0;
  return 0;
}

}  // extern "C"

TVK_EXPLICIT_MODEL_DESCRIPTOR("pn_jack_", kNumStates, kNumVariables, &modelData, FIXED, 6,
                              static_v)
