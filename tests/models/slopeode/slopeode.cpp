// Generated code of the explicit model "slopeode": two masses on inclines
// (MAS001), each held by a linear spring (SPR000A) whose far end follows one
// square-wave anchor (SQW00); gravity from GRAV0; a constant external force
// on mass 1 (F000) and an unused torque source (T000). The sketch, its
// tables and the set-up functions are in slope_sketch.h.
#include "tests/models/slope_sketch.h"
#ifdef SLOPE_STOP_PROBE
#include "tests/models/stop_probe.h"
#endif
#include "template/explicit/explicit_template.h"

namespace slope {

// Parameter descriptor table: type, status, index, variable, kind, submodel.
ModelParamInfo ModelParamInfoTable[] = {
    {1, 1, 0, -1, 0, 0},  {0, 1, 0, -1, 0, 0},  {0, 1, 1, -1, 0, 0},  {0, 1, 2, -1, 0, 0},
    {2, 1, 0, -1, 0, 0},  {1, 1, 1, -1, 0, 1},  {1, 1, 2, -1, 0, 1},  {1, 1, 3, -1, 0, 1},
    {1, 1, 4, -1, 0, 1},  {1, 1, 5, -1, 0, 1},  {1, 1, 6, -1, 0, 2},  {1, 1, 7, -1, 0, 2},
    {1, 1, 8, -1, 0, 2},  {1, 1, 9, -1, 0, 2},  {1, 1, 10, -1, 0, 2}, {0, 1, 3, -1, 0, 2},
    {0, 1, 4, -1, 0, 2},  {1, 1, 11, -1, 0, 3}, {1, 1, 12, -1, 0, 3}, {4, 1, 0, 8, 1, 3},
    {4, 1, 1, 9, 1, 3},   {3, 1, 12, 12, 2, 4}, {3, 1, 13, 13, 2, 5}, {1, 1, 13, -1, 0, 6},
    {1, 1, 14, -1, 0, 6}, {1, 1, 15, -1, 0, 6}, {1, 1, 16, -1, 0, 6}, {1, 1, 17, -1, 0, 6},
    {0, 1, 5, -1, 0, 6},  {0, 1, 6, -1, 0, 6},  {1, 1, 18, -1, 0, 7}, {1, 1, 19, -1, 0, 7},
    {4, 1, 2, 20, 1, 7},  {4, 1, 3, 21, 1, 7},
};

ModelData modelData = {ModelParamInfoTable, 34, IntegerParamArray, 7,  RealParamArray,
                       20, TextParamArray, 1, nullptr, kNumVariables, nullptr, kNumStates,
                       nullptr, 0, submodelNameArray, 8};

}  // namespace slope

namespace {

using namespace slope;

double static_v[kNumVariables];

}  // namespace

namespace {

// A perturbation call of the linearisation (mode 5) reports nothing; this
// model is not linearised, so it has no perturbation step of its own.
constexpr void (*kPerturb)(int *) = nullptr;

void localFunctionEval(GlobalSystem *sys, double *dot, double *y, double time, int *ires) {
  int flag = *ires;
  int refFlag = *ires;
  int stepDownReported = 0;
#ifdef SLOPE_STOP_PROBE
  stopprobe::Evaluation(sys, time, *ires);
#endif
  double t = tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  double *v = sys->variables;
  tvk::gen::CopyStatesToVariables(v, y, UnknownSlots());
  int inst = 1;
  *newflag = flag;
  *oldflag = *newflag;
  sdistim_(TvkCosimulationSampleTime());
  AFTER_CALL("_Cosimulation", kPerturb)
  BEFORE_CALL(1)
  grav0_(&inst, &v[0], RP0, IP0, TP0, &IS0[0], &t);
  AFTER_CALL("GRAV0", kPerturb)
  BEFORE_CALL(1)
  sqw00_(&inst, &v[1], RP1, &RS1[0], &IS1[0], &flag, &t);
  AFTER_CALL("SQW00", kPerturb)
  v[2] = -v[1];
  v[3] = 0.0;
  BEFORE_CALL(1)
  Spring1(inst, v);
  AFTER_CALL("SPR000A", kPerturb)
  v[7] = RS2[1] * (RS2[0] + v[9] + v[2]);
  v[11] = v[7] + v[12];
  BEFORE_CALL(1)
  Mass1(inst, v, dot);
  AFTER_CALL("MAS001", kPerturb)
  BEFORE_CALL(2)
  Spring2(inst, v);
  AFTER_CALL("SPR000A", kPerturb)
  v[19] = RS6[1] * (RS6[0] + v[21] + v[2]);
  BEFORE_CALL(2)
  Mass2(inst, v, dot);
  AFTER_CALL("MAS001", kPerturb)
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  tvk::gen::FinishEvaluation(sys, y, *ires, UnknownSlots());
}

// One column of the Jacobian: only the entries downstream of state `column`.
void localJFunctionEval(GlobalSystem *sys, double *dot, double *y, double t, int column) {
  int inst = 1;
  SetTimeAtThisStep(t);
  double *v = sys->variables;
  double *backup = sys->previousVariables;
  for (int i = 0; i < kNumVariables; ++i) backup[i] = v[i];
  switch (column) {
    case 0:
      v[8] = y[0];
      Spring1(inst, v);
      Mass1(inst, v, dot);
      break;
    case 1:
      v[9] = y[1];
      Spring1(inst, v);
      v[7] = RS2[1] * (RS2[0] + v[9] + v[2]);
      v[11] = v[7] + v[12];
      Mass1(inst, v, dot);
      break;
    case 2:
      v[20] = y[2];
      Spring2(inst, v);
      Mass2(inst, v, dot);
      break;
    case 3:
      v[21] = y[3];
      Spring2(inst, v);
      v[19] = RS6[1] * (RS6[0] + v[21] + v[2]);
      Mass2(inst, v, dot);
      break;
    default:
      break;
  }
  for (int i = 0; i < kNumVariables; ++i) v[i] = backup[i];
  UpFECount(sys);
}

}  // namespace

TVK_EXPLICIT_MODEL_DESCRIPTOR("slopeode_", kNumStates, kNumVariables, &modelData, FIXED, 2,
                              static_v)
