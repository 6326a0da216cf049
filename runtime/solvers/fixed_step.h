// Fixed-step integrators of explicit models: Adams-Bashforth of orders 1..4
// (method 1) and explicit Runge-Kutta of orders 1..4 (any other method), and
// the driver that steps to an end time with a results record at every print
// time. No error control: steps are never rejected or repeated. Runge-Kutta
// stages are normal evaluations (the branches chosen at the start of the
// step hold); the evaluation after each step lets the submodels switch. Each
// Runge-Kutta method converges at its order in both coefficient sets (the
// four-stage one is the classical method in the first set, Kutta's 3/8 rule
// in the second); Adams-Bashforth of orders 3 and 4 start with an Euler step,
// whose error keeps them at order 2.
#pragma once

extern "C" {
struct GlobalSystem;

// The fixed-step record of a system (owned by the system record).
typedef struct FixedStepSolverMember {
  int rkMode;            // 1: first Runge-Kutta coefficient set, else the second
  int intermediateStep;  // 1 while a Runge-Kutta step evaluates its stages
  int stepCount;         // steps since InitFixedStepIntegrate; 9999999 wraps to 10
  // The print times of the run, kept across calls of FixedStepIntegrate (a
  // host's steps): its first call sends the start row and counts them from
  // there, printStart + k x stepsPerPrint x printStep, in the steps of that
  // call (its print interval is a whole number of them); the run's final
  // time is a print time too.
  double printStart;
  double printStep;
  double stepsPerPrint;
  double printCount;   // k of the next print time of the count
  double lastRowTime;  // the time of the last row sent; NaN: none yet
  double finalTime;    // the run's final time; NaN: the end of each call
  double timeReached;  // where the last call stopped (see FixedStepTimeReached)
} FixedStepSolverMember;

// Creates the record when absent and resets it.
void InitFixedStepIntegrate(struct GlobalSystem *system);
void FreeFixedStepSolverMember(struct GlobalSystem *system);
// Integrates from t towards tend with step h (order 1..4; work holds at
// least order + 1 slots of n doubles, slot 0 = f(t, y) on entry of a step).
// The first call after InitFixedStepIntegrate sends the start row; every
// call sends one row per print time of the run it reaches, at the first step
// that reaches it (within a rounding), and the run's final time's row once.
// An interrupt request stops it before its next step; a step that leaves a
// variable or a state that is not a finite number ends the run (TvkExit),
// whether or not it sends a row.
int FixedStepIntegrate(struct GlobalSystem *system, int n, double t, double tend, double tinc,
                       double *y, double *work, int method, int order, double h);
// The run's final time for the print times (after InitFixedStepIntegrate:
// none, and the end of each call has its row).
void SetFixedStepFinalTime(struct GlobalSystem *system, double finalTime);
// The time the last FixedStepIntegrate stopped at: the end of its last step
// (its end, or the step after which an interrupt stopped it), its start
// when it took none.
double FixedStepTimeReached(const struct GlobalSystem *system);
// The print interval of the run's print times (a whole number of the steps
// of its first call); NaN before its first call.
double FixedStepPrintInterval(const struct GlobalSystem *system);
void DoAnABStep(struct GlobalSystem *system, int n, int order, double *t, double h, double *y,
                double *work);
void DoAnRKStep(struct GlobalSystem *system, int n, int order, double *t, double h, double *y,
                double *work);
// The print interval to use with step h.
double FindNewTinc(double h, double tinc);
double GetNextPrintTime(double *tincOut, double t, double tend, double tinc, double h);
void PrintStepSizeMessage(double h, double tinc);
void setRKMode(int mode);
int getRKMode(void);
int setintermstep(struct GlobalSystem *system, int value);
int isintermstep_(void);
}

namespace tvk {
// The number of steps of h from start to end when the span is a whole
// number of them up to the rounding of the times; 0 otherwise.
double WholeSteps(double start, double end, double h);
}  // namespace tvk
