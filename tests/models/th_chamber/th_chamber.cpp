// Generated code of the implicit model "th_chamber": a closed chamber of
// thermal-hydraulic liquid whose volume follows V = V0 (1 + a sin(2 pi f t)).
// The fluid definition submodel TH_WATER registers the fluid of its
// characteristic file; the chamber TH_CHAMBER registers a fluid node on its
// pressure and temperature and integrates
//   dp/dt = -K / V dV/dt,
// K the effective bulk modulus (isothermal in temperature mode 1, isentropic
// otherwise), so that the mass rho(p, T) V stays at its initial value.
//
// Unknowns: 0 pressure [Pa], 1 temperature [degC] (constant; computed by the
// node when the fluid's temperature mode is not 1), and the implicit unknown
// 2, the mass [kg], whose residual row is mass - rho V.
// Variables: 0 p, 1 T, 2 V, 3 dV/dt, 4 rho, 5 K, 6 mass, 7 node id, 8 s,
// 9 total gas mass fraction.
#include <cmath>
#include <cstdlib>

#include "kernel/kernel.h"
#include "libraries/thermal_hydraulic/thermal_hydraulic.h"
#include "solvers/linearise_dae.h"
#include "tables/grid_readers.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"

namespace {

constexpr int kNumStates = 2;
constexpr int kNumUnknowns = 3;
constexpr int kNumVariables = 10;
constexpr double kPi = 3.14159265358979323846;

// Parameters: 0 characteristic file, 1 scavtype, 2 thh_mode, 3 aeropt,
// 4 V0 [m3], 5 amplitude, 6 frequency [Hz], 7 initial p [Pa], 8 initial
// T [degC], 9 exchange with the master/slave fluid file (0 none, 1 the run
// writes it as a master, 2 the run reads it as a slave).
ModelParamInfo ModelParamInfoTable[] = {
    {2, 1, 0, -1, 0, 0}, {0, 1, 0, -1, 0, 0}, {0, 1, 1, -1, 0, 0}, {0, 1, 2, -1, 0, 0},
    {1, 1, 0, -1, 0, 1}, {1, 1, 1, -1, 0, 1}, {1, 1, 2, -1, 0, 1}, {4, 1, 0, 0, 1, 1},
    {4, 1, 1, 1, 1, 1},  {0, 1, 3, -1, 0, 0},
};

int IntegerParamArray[4];
double RealParamArray[3];
char *TextParamArray[1];
char submodelName0[] = "TH_WATER instance 1";
char submodelName1[] = "TH_CHAMBER instance 1";
char *submodelNameArray[] = {submodelName0, submodelName1};

ModelData modelData = {ModelParamInfoTable, 10, IntegerParamArray, 4, RealParamArray, 3,
                       TextParamArray, 1, nullptr, kNumVariables, nullptr, kNumStates,
                       nullptr, 0, submodelNameArray, 2};

int is_constraint[kNumUnknowns] = {0, 0, 1};
// Each unknown and its variable slot.
constexpr tvk::gen::StateSlot kUnknownSlots[kNumUnknowns] = {{0, 0}, {1, 1}, {2, 6}};
int fluidIndex = 1;
double totalGas = 0.0, undissolvedGas = 0.0;
int *oldflag = nullptr;
int *newflag = nullptr;

int &Scavtype() { return IntegerParamArray[0]; }
int &Mode() { return IntegerParamArray[1]; }
int &Aeropt() { return IntegerParamArray[2]; }
int &Exchange() { return IntegerParamArray[3]; }

[[noreturn]] void Fatal(const char *submodel, const char *text) {
  tvkfprintf(stderr, "\nFatal error in %s instance 1.\n", submodel);
  tvkfprintf(stderr, "%s", text);
  tvkfprintf(stderr, "Terminating the program.\n");
  TvkExit(1);
}

// TH_WATER: the fluid of the characteristic file, step by step settings.
void ThWaterIn() {
  if (Exchange() == 2) {
    slavereadthhdp(GetCircuitName(), isbatchrun_(), GetFileNameExtension());
    return;
  }
  int count = 0;
  double *values = nullptr;
  rtable0d_(TextParamArray[0], &count, &values);
  if (count != TH_CHARACTERISTIC_DATA_SIZE) {
    std::free(values);
    Fatal("TH_WATER", "The characteristic file does not hold 71 values.\n");
  }
  RegisterThFluidProp_(values, "water", fluidIndex, Scavtype());
  std::free(values);
  double ambt = thambt_();
  int inittemp = 2;
  if (initializeTHH2Parameters_(&ambt, &Mode(), &inittemp, &fluidIndex) == 2)
    Fatal("TH_WATER", "Refused temperature settings.\n");
  double aeratau = 0.001, disstau = 0.1;
  if (tfsetaerdyn_(&Aeropt(), &aeratau, &disstau, &fluidIndex) == 2)
    Fatal("TH_WATER", "Refused aeration settings.\n");
  double pref = 101300.0, tref = 20.0, href = 0.0, sref = 0.0;
  setReferenceState_(&pref, &tref, &href, &sref, &fluidIndex);
  compute_enthalpy_offset_for_liquid_(&fluidIndex);
  compute_entropy_offset_for_liquid_(&fluidIndex);
  if (Exchange() == 1) masterwritethhdp();
}

// TH_CHAMBER: one node on the chamber's state.
void ThChamberIn(double *y, double *v) {
  int aeroptExpected = -1, xuinit = 1, status = 0;
  totalGas = tfgetxmgas_(&fluidIndex);
  undissolvedGas = 0.0;
  tfregisternode2_(&y[0], &y[1], &totalGas, &undissolvedGas, &fluidIndex, 0, &v[7],
                   &aeroptExpected, &xuinit, &status, "TH_CHAMBER", 1);
  if (status == 2) Fatal("TH_CHAMBER", "The fluid node could not be registered.\n");
}

double Volume(double t) {
  const double *rp = RealParamArray;
  return rp[0] * (1.0 + rp[1] * std::sin(2.0 * kPi * rp[2] * t));
}

double VolumeRate(double t) {
  const double *rp = RealParamArray;
  return rp[0] * rp[1] * 2.0 * kPi * rp[2] * std::cos(2.0 * kPi * rp[2] * t);
}

// The chamber's equations; the variables hold the state on return.
void Chamber(double t, const double *y, const double *yp, double *delta, double *v) {
  v[0] = y[0];
  v[1] = y[1];
  tfexportnode_(&v[0], &v[1], &totalGas, &undissolvedGas, &v[7]);
  thh_node *node = tfgetnode_(&v[7]);
  v[2] = Volume(t);
  v[3] = VolumeRate(t);
  v[4] = tfrhonode_(node);
  v[5] = Mode() == 1 ? tfbmnode_(node) : tfbmsnode_(node);
  v[6] = y[2];
  v[8] = tfsnode_(node);
  v[9] = tfxgnode_(node);
  // State derivatives; a disabled state (the temperature, when the node
  // computes it) has none.
  double dot[kNumStates] = {-v[5] / v[2] * v[3], 0.0};
  for (int i = 0; i < kNumStates; ++i) delta[i] = getStateStatus_(&i) * dot[i] - yp[i];
  delta[2] = v[6] - v[4] * v[2];
}

void res(GlobalSystem *sys, double time, const double *y, const double *yp, double *delta,
         int *ires) {
  int flag = *ires, refFlag = *ires, stepDownReported = 0, inst = 1;
  const double t = tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  BEFORE_CALL(1)
  Chamber(t, y, yp, delta, sys->variables);
  AFTER_CALL("TH_CHAMBER", DPerturbIfNecessary)
  // An initialisation call hands the unknowns back from their variables
  // (the solver's arrays are not const; the hook type says read-only).
  tvk::gen::FinishEvaluation(sys, const_cast<double *>(y), *ires, kUnknownSlots);
}

// One column: the whole residual at the perturbed unknowns, the variables
// restored afterwards.
void Jres(GlobalSystem *sys, double time, const double *y, const double *yp, double *delta,
          int) {
  double backup[kNumVariables];
  for (int i = 0; i < kNumVariables; ++i) backup[i] = sys->variables[i];
  Chamber(time, y, yp, delta, sys->variables);
  for (int i = 0; i < kNumVariables; ++i) sys->variables[i] = backup[i];
  UpFECount(sys);
}

}  // namespace

extern "C" {

void Input(GlobalSystem *system, double *) {
  tvk::gen::LoadParametersOrExit(&modelData);
  tvk::gen::ReadRunSettings(system);
}

void PreInitialize(GlobalSystem *, double *) {}

void Initialize(GlobalSystem *system, double *y) {
  ThWaterIn();
  ThChamberIn(y, system->variables);
}

void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, kUnknownSlots);
}

void EndOfSimulation(GlobalSystem *) {}

void getPortNames(int *nInputs, int *nOutputs, char ***inputNames, char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

int reset_real_integer_stores(void) { return 0; }

}  // extern "C"

TVK_IMPLICIT_MODEL_DESCRIPTOR("th_chamber_", kNumStates, kNumUnknowns, kNumVariables, &modelData,
                              nullptr, 0, is_constraint)
