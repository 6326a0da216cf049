// Generated code of the implicit model "velmara": a pneumatic gripper of five
// planar bodies, six pivots and a slide, driven by a single-acting jack
// through a servo-valve. 34 differential states and 14 implicit variables
// (the joint reactions), 399 variables.
//
// The descriptor table, the fixed variables, the unknown-to-slot map, the
// evaluation steps of `res` and the 48 chains of `Jres` come from
// velmara_generated.inc, which generate_velmara.py writes from its one table
// of the evaluation steps. This file holds the sketch's element tables and
// the set-up functions.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/kernel.h"
#include "libpn/pneumatics.h"
#include "libraries/planar/planar.h"
#include "solvers/linearise_dae.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"
#include "template/submodels/general_submodels.h"

namespace {

#define VELMARA_TABLES
#include "models/velmara/velmara_generated.inc"
#undef VELMARA_TABLES

constexpr int kNumStates = 34;
constexpr int kNumVariables = 399;
constexpr int kNumReals = 151;
constexpr int kNumIntegers = 32;
constexpr int kNumTexts = 17;

// Inline-expression constants, as the generator writes them.
constexpr double K30 = 0.10471975511966;     // rev/min -> rad/s
constexpr double K180 = 0.0174532925199433;  // degree -> rad

// Parameter value arrays, filled from the parameter data file at set-up.
double RealParamArray[kNumReals];
int IntegerParamArray[kNumIntegers];
char *TextParamArray[kNumTexts];

char *submodelNameArray[std::size(kSubmodelNames)];

ModelData ModelData_ = {ModelParamInfo_, kNumParamEntries, IntegerParamArray, kNumIntegers,
                        RealParamArray, kNumReals, TextParamArray, kNumTexts,
                        nullptr, kNumVariables, nullptr, kNumUnknowns,
                        nullptr, 0, submodelNameArray, int(std::size(kSubmodelNames))};

int is_constraint[kNumUnknowns] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Per-element tables: parameter pointers, port counts of the bodies, and
// the private stores.
double *RP0 = &RealParamArray[0];
int *IP0 = &IntegerParamArray[0];
char **TP0 = &TextParamArray[0];
int SP0[2] = {1, 1};
double RS0[10];
int IS0[9];
double *RP1 = &RealParamArray[13];
int IS1[2];
double *RP2 = &RealParamArray[16];
int IS2[2];
double *RP3 = &RealParamArray[19];
int *IP3 = &IntegerParamArray[3];
char **TP3 = &TextParamArray[1];
int SP3[2] = {1, 1};
double RS3[10];
int IS3[9];
double *RP4 = &RealParamArray[32];
int IS4[2];
double *RP5 = &RealParamArray[35];
int *IP5 = &IntegerParamArray[6];
char **TP5 = &TextParamArray[2];
int SP5[2] = {1, 2};
double RS5[10];
int IS5[9];
double *RP6 = &RealParamArray[51];
int *IP6 = &IntegerParamArray[9];
char **TP6 = &TextParamArray[3];
int SP6[2] = {2, 2};
double RS6[10];
int IS6[9];
double *RP7 = &RealParamArray[70];
int IS7[2];
double *RP8 = &RealParamArray[73];
int IS8[2];
int IS10[1];
double *RP11 = &RealParamArray[76];
int *IP11 = &IntegerParamArray[12];
char **TP11 = &TextParamArray[4];
int SP11[2] = {2, 2};
double RS11[10];
int IS11[9];
double *RP12 = &RealParamArray[95];
int IS12[2];
int IS13[1];
double *RP14 = &RealParamArray[98];
int IS14[2];
int IS15[1];
int *IP17 = &IntegerParamArray[15];
double *RP18 = &RealParamArray[101];
int *IP18 = &IntegerParamArray[18];
double RS18[7];
int IS18[6];
double *RP22 = &RealParamArray[117];
int *IP22 = &IntegerParamArray[21];
char **TP22 = &TextParamArray[5];
double RS22[25];
int IS22[14];
double *RP24 = &RealParamArray[132];
int *IP24 = &IntegerParamArray[23];
char **TP24 = &TextParamArray[11];
int IS24[1];
double *RP26 = &RealParamArray[133];
int *IP26 = &IntegerParamArray[26];
char **TP26 = &TextParamArray[12];
double *RP39 = &RealParamArray[141];
double RS39[2];
int IS39[2];
double *RP40 = &RealParamArray[146];
int *IP40 = &IntegerParamArray[30];
double RS40[2];
int IS40[4];

// Byte size of the state part of the derivative vector; the residual and
// the Jacobian function each keep a copy.
const size_t cpysize = kNumStates * sizeof(double);
// Pairs of the body sides with two ports: 11 quantities of side 1, 10 of
// side 2, one element per port.
double dbk_wk[21][2];

int *newflag = nullptr;
int *oldflag = nullptr;

std::span<const tvk::gen::StateSlot> UnknownSlots() { return kUnknownSlots; }

// The linearisation's perturbation step after each expression step.
#define AFTER_EXPRESSION \
  if (*ires == 5) DPerturbIfNecessary(ires);

void res(GlobalSystem *sys, double time, const double *y, const double *yprime, double *delta,
         int *ires) {
  double dot[kNumStates];
  std::memcpy(dot, yprime, cpysize);
  for (int k = kNumStates; k < kNumUnknowns; ++k) delta[k] = yprime[k];
  int flag = *ires;
  int refFlag = *ires;
  int stepDownReported = 0;
  double t = tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  double *v = sys->variables;
  tvk::gen::CopyStatesToVariables(v, y, UnknownSlots());
  AFTER_EXPRESSION
  int inst = 1;
  int port0 = 0, port1 = 1, unused = 0;
#define VELMARA_RES_STEPS
#include "models/velmara/velmara_generated.inc"
#undef VELMARA_RES_STEPS
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  for (int i = 0; i < kNumStates; ++i) delta[i] = dot[i] - yprime[i];
  // An initialisation call hands the unknowns back from their variables
  // (the solver's arrays are not const; the hook type says read-only).
  tvk::gen::FinishEvaluation(sys, const_cast<double *>(y), *ires, UnknownSlots());
}

#undef AFTER_EXPRESSION

// One column of the iteration matrix by partial re-evaluation: only the
// steps that depend on unknown `column` are re-run and only their rows
// rewritten; the variables are left as they were found.
void Jres(GlobalSystem *sys, double time, const double *y, const double *yprime, double *delta,
          int column) {
  double dot[kNumStates];
  std::memcpy(dot, yprime, cpysize);
  double t = time;
  if (isstabrun_()) t = sys->runParams->startTime;
  SetTimeAtThisStep(t);
  double *v = sys->variables;
  double *backup = sys->previousVariables;
  std::memcpy(backup, v, kNumVariables * sizeof(double));
  int inst = 1;
  int port0 = 0, port1 = 1, unused = 0;
  int one = 1;  // the discontinuity flag of the re-run submodels: keep modes
  switch (unsigned(column) < unsigned(kNumUnknowns) ? column : -1) {
#define VELMARA_JRES_COLUMNS
#include "models/velmara/velmara_generated.inc"
#undef VELMARA_JRES_COLUMNS
    default:
      break;
  }
  std::memcpy(v, backup, kNumVariables * sizeof(double));
  UpFECount(sys);
}

}  // namespace

// The generated set-up functions of the model.
extern "C" {

void load_subdata_tables(void) {}

// The kernel writes no text when the file cannot be opened or is short; the
// shared helper then names the file itself.
void loadParameters(GlobalSystem *, double *) { tvk::gen::LoadParametersOrExit(&ModelData_); }

void Input(GlobalSystem *system, double *states) {
  load_subdata_tables();
  loadParameters(system, states);
  tvk::gen::ReadRunSettings(system);
}

void PreInitialize(GlobalSystem *, double *) {
  int inst = 1;
  pngd00prein_(&inst, RP26, IP26, TP26);
}

void Initialize(GlobalSystem *system, double *y) {
  double *v = system->variables;
  int inst = 1;
  plmassemblyin_(&inst, IP17);
  inst = 1;
  grav0in_(&inst, RP24, IP24, TP24, &IS24[0]);
  inst = 1;
  pngd00in_(&inst, RP26, IP26, TP26);
  inst = 1;
  plmzer00in_(&inst, &v[177], &v[178], &v[179]);
  inst = 1;
  plmemb01in_(&inst, &IS10[0], &v[228], &v[229], &v[230], &v[231], &v[232], &v[233], &v[234],
              &v[235], &v[236], &v[245]);
  inst = 2;
  plmemb01in_(&inst, &IS13[0], &v[199], &v[200], &v[201], &v[202], &v[203], &v[204], &v[205],
              &v[206], &v[207], &v[285]);
  inst = 3;
  plmemb01in_(&inst, &IS15[0], &v[286], &v[287], &v[288], &v[289], &v[290], &v[291], &v[292],
              &v[293], &v[294], &v[309]);
  inst = 2;
  plmzer00in_(&inst, &v[258], &v[259], &v[260]);
  inst = 1;
  pncs001in_(&inst, &v[320], &v[321]);
  inst = 1;
  pnas001in_(&inst, &v[326], &v[327]);
  inst = 2;
  pnas001in_(&inst, &v[322], &v[323]);
  // Zero forces and torques: F000 1, 2, 3, T000 1, 2, F000 4, 5, T000 3, 4,
  // F000 6.
  inst = 1;
  f000in_(&inst, &v[355]);
  inst = 2;
  f000in_(&inst, &v[367]);
  inst = 3;
  f000in_(&inst, &v[359]);
  inst = 1;
  t000in_(&inst, &v[371]);
  inst = 2;
  t000in_(&inst, &v[352]);
  inst = 4;
  f000in_(&inst, &v[377]);
  inst = 5;
  f000in_(&inst, &v[389]);
  inst = 3;
  t000in_(&inst, &v[393]);
  inst = 4;
  t000in_(&inst, &v[374]);
  inst = 6;
  f000in_(&inst, &v[385]);
  inst = 1;
  sqw00in_(&inst, RP39, &RS39[0], &IS39[0]);
  inst = 1;
  spr000ain_(&inst, RP40, IP40, &RS40[0], &IS40[0], nullptr, nullptr);
  inst = 1;
  plmdbod0in_(&inst, &SP0[0], &SP0[1], RP0, IP0, TP0, &RS0[0], &IS0[0], &y[0], &y[1], &y[2],
              &y[3], &y[4], &y[5], &v[31], nullptr, nullptr, nullptr, nullptr);
  inst = 2;
  plmdbod0in_(&inst, &SP3[0], &SP3[1], RP3, IP3, TP3, &RS3[0], &IS3[0], &y[6], &y[7], &y[8],
              &y[9], &y[10], &y[11], &v[99], nullptr, nullptr, nullptr, nullptr);
  inst = 4;
  plmdbod0in_(&inst, &SP6[0], &SP6[1], RP6, IP6, TP6, &RS6[0], &IS6[0], &y[18], &y[19], &y[20],
              &y[21], &y[22], &y[23], &v[196], nullptr, nullptr, nullptr, nullptr);
  inst = 5;
  plmpiv00in_(&inst, RP8, &IS8[0], &y[39], &y[38], nullptr, nullptr, nullptr, nullptr);
  inst = 5;
  plmdbod0in_(&inst, &SP11[0], &SP11[1], RP11, IP11, TP11, &RS11[0], &IS11[0], &y[24], &y[25],
              &y[26], &y[27], &y[28], &y[29], &v[277], nullptr, nullptr, nullptr, nullptr);
  inst = 1;
  plmto1d0in_(&inst);
  inst = 2;
  plmto1d0in_(&inst);
  inst = 1;
  plmpiv00in_(&inst, RP1, &IS1[0], &y[47], &y[46], nullptr, nullptr, nullptr, nullptr);
  inst = 3;
  plmpiv00in_(&inst, RP4, &IS4[0], &y[43], &y[42], nullptr, nullptr, nullptr, nullptr);
  inst = 4;
  plmpiv00in_(&inst, RP7, &IS7[0], &y[41], &y[40], nullptr, nullptr, nullptr, nullptr);
  inst = 1;
  pnsv341in_(&inst, RP22, IP22, TP22, &RS22[0], &IS22[0], &y[32], &y[33]);
  inst = 1;
  pnj0002in_(&inst, RP18, IP18, &RS18[0], &IS18[0], &y[30], &y[31]);
  inst = 3;
  plmdbod0in_(&inst, &SP5[0], &SP5[1], RP5, IP5, TP5, &RS5[0], &IS5[0], &y[12], &y[13], &y[14],
              &y[15], &y[16], &y[17], &v[150], nullptr, nullptr, nullptr, nullptr);
  inst = 6;
  plmpiv00in_(&inst, RP12, &IS12[0], &y[37], &y[36], nullptr, nullptr, nullptr, nullptr);
  inst = 1;
  plmtra10in_(&inst, RP14, &IS14[0], &y[35], &y[34], nullptr, nullptr, nullptr, nullptr);
  inst = 2;
  plmpiv00in_(&inst, RP2, &IS2[0], &y[45], &y[44], nullptr, nullptr, nullptr, nullptr);
}

// On a continuation run, or one from the old final values, all 48 unknowns
// (states and implicit variables alike) start from their variables.
void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, UnknownSlots());
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) {
  auto zero = [](auto &store) {
    for (auto &element : store) element = {};
  };
  zero(IS0), zero(RS0), zero(IS1), zero(IS2), zero(IS3), zero(RS3), zero(IS4), zero(IS5),
      zero(RS5), zero(IS6), zero(RS6), zero(IS7), zero(IS8), zero(IS10), zero(IS11), zero(RS11),
      zero(IS12), zero(IS13), zero(IS14), zero(IS15), zero(IS18), zero(RS18), zero(IS22),
      zero(RS22), zero(IS24), zero(IS39), zero(RS39), zero(IS40), zero(RS40);
  return 0;
}

}  // extern "C"

namespace {

// The submodel names are the generator's texts; the parameter context hands
// them out as char * (never written through).
[[maybe_unused]] const bool kNamesSet = [] {
  for (size_t i = 0; i < std::size(kSubmodelNames); ++i)
    submodelNameArray[i] = const_cast<char *>(kSubmodelNames[i]);
  return true;
}();

}  // namespace

extern "C" const TvkModelDescriptor tvkModelDescriptor = {
    "velmara_",
    kNumStates,
    kNumUnknowns,
    kNumVariables,
    0,
    0,
    0,
    &ModelData_,
    FIXED,
    num_fixed,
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
