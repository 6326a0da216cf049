// Generated code of the implicit model "slopedae": the slope model of
// slopeode as a differential-algebraic system. The spring forces are
// implicit unknowns: their residual rows are
// force - rate * (preload deflection + displacement - anchor position).
// The sketch, its tables and the set-up functions are in slope_sketch.h.
#include "tests/models/slope_sketch.h"
#ifdef SLOPE_STOP_PROBE
#include "tests/models/stop_probe.h"
#endif

namespace slope {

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

ModelData modelData = {ModelParamInfoTable, 36, IntegerParamArray, 7,  RealParamArray,
                       20, TextParamArray, 1, nullptr, kNumVariables, nullptr, 6,
                       nullptr, 0, submodelNameArray, 8};

}  // namespace slope

namespace {

using namespace slope;

constexpr int kNumUnknowns = 6;
int is_constraint[kNumUnknowns] = {0, 0, 0, 0, 1, 1};

}  // namespace

namespace {

// The linearisation's perturbation step after each expression (the call
// steps run it through AFTER_CALL).
#define AFTER_EXPRESSION \
  if (*ires == 5) DPerturbIfNecessary(ires);

void res(GlobalSystem *sys, double time, const double *y, const double *yp, double *delta,
         int *ires) {
  double dot[kNumStates];
  for (int i = 0; i < kNumStates; ++i) dot[i] = yp[i];
  delta[4] = yp[4];
  delta[5] = yp[5];
  int flag = *ires;
  int refFlag = *ires;
  int stepDownReported = 0;
#ifdef SLOPE_STOP_PROBE
  stopprobe::Evaluation(sys, time, *ires);
#endif
  double t = tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  double *v = sys->variables;
  tvk::gen::CopyStatesToVariables(v, y, UnknownSlots());
  AFTER_EXPRESSION
  int inst = 1;
  BEFORE_CALL(1)
  grav0_(&inst, &v[0], RP0, IP0, TP0, &IS0[0], &t);
  AFTER_CALL("GRAV0", DPerturbIfNecessary)
  BEFORE_CALL(1)
  sqw00_(&inst, &v[1], RP1, &RS1[0], &IS1[0], &flag, &t);
  AFTER_CALL("SQW00", DPerturbIfNecessary)
  v[2] = -v[1];
  AFTER_EXPRESSION
  v[3] = 0.0;
  AFTER_EXPRESSION
  BEFORE_CALL(1)
  Spring1(inst, v);
  AFTER_CALL("SPR000A", DPerturbIfNecessary)
  delta[4] = v[7] - RS2[1] * (RS2[0] + v[9] + v[2]);
  AFTER_EXPRESSION
  v[11] = v[7] + v[12];
  AFTER_EXPRESSION
  BEFORE_CALL(1)
  Mass1(inst, v, dot);
  AFTER_CALL("MAS001", DPerturbIfNecessary)
  BEFORE_CALL(2)
  Spring2(inst, v);
  AFTER_CALL("SPR000A", DPerturbIfNecessary)
  delta[5] = v[19] - RS6[1] * (RS6[0] + v[21] + v[2]);
  AFTER_EXPRESSION
  BEFORE_CALL(2)
  Mass2(inst, v, dot);
  AFTER_CALL("MAS001", DPerturbIfNecessary)
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  for (int i = 0; i < kNumStates; ++i) delta[i] = dot[i] - yp[i];
  // An initialisation call hands the unknowns back from their variables
  // (the solver's arrays are not const; the hook type says read-only).
  tvk::gen::FinishEvaluation(sys, const_cast<double *>(y), *ires, UnknownSlots());
}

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
  auto mass1 = [&] {
    Mass1(inst, v, dot);
    delta[0] = dot[0] - yp[0];
    delta[1] = dot[1] - yp[1];
  };
  auto mass2 = [&] {
    Mass2(inst, v, dot);
    delta[2] = dot[2] - yp[2];
    delta[3] = dot[3] - yp[3];
  };
  switch (column) {
    case 0:
      v[8] = y[0];
      Spring1(inst, v);
      mass1();
      break;
    case 1:
      v[9] = y[1];
      Spring1(inst, v);
      delta[4] = v[7] - RS2[1] * (RS2[0] + v[9] + v[2]);
      mass1();  // the row of the state holds its perturbed derivative
      break;
    case 2:
      v[20] = y[2];
      Spring2(inst, v);
      mass2();
      break;
    case 3:
      v[21] = y[3];
      Spring2(inst, v);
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

TVK_IMPLICIT_MODEL_DESCRIPTOR("slopedae_", kNumStates, kNumUnknowns, kNumVariables, &modelData,
                              FIXED, 2, is_constraint)
