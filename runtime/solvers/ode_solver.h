// The variable-step ODE solver of explicit models: Nordsieck history, Adams
// methods of orders 1..12 with functional iteration, BDF methods of orders
// 1..5 with a Newton corrector, and automatic switching between the two
// families (the LSODA design). The driver in ode_driver.h calls `lsoda`.
//
// The solver keeps its state in module records (one model per library):
// `STODA` (the step), `lsa001_` (method switching) and `LSODA` (the main
// routine); the step and the corrector keep theirs in their own files. The Nordsieck array
// yh is 13 blocks of n doubles; block j holds h^j/j! times the j-th
// derivative of the solution at `tn`.
#pragma once
#include <cmath>
#include <cstdint>

struct GlobalSystem;
struct SparseMatrix;

extern "C" {

// Main routine: integrates from *t toward *tout and returns at the output
// time, at a discontinuity, on interrupt or on failure (negative *istate).
// When the end of the request *tEnd comes before the output time, no step
// goes past it and the solver returns there (with *iflag 1 and no row).
void lsoda(GlobalSystem *system, SparseMatrix *iterationMatrix, const int *n, double *y, double *t,
           double *tout, const double *tStop, const double *tEnd, const int *itol,
           const double *rtol, const double *atol, int *istate, double *yh, double *outputWork,
           double *acor, double *ewt, double *savf, int64_t *adamsSteps, int64_t *bdfSteps,
           int *solverSteps, double *minStepUsed, double *maxStepUsed, int *iflag,
           double *printInterval, int *disconPrintout, double *hmax, int *zeroDerivativeFlags,
           int minDisHandling, int *continueFlag, double *continueTime);

// Processes every sample time inside the last step (t is the step's end).
int TakeSample(GlobalSystem *system, const int *n, double *yh, double *v, double t, double *scratch,
               double *tout, double printInterval, double tStop);

// One step of the solver; results in STODA (kflag, tn, h, hu, nqu, ...).
void stoda(GlobalSystem *system, SparseMatrix *iterationMatrix, const int *n, double *y, double *yh,
           double *ewt, double *savf, double *acor, double *outputWork, double *told,
           const double *hmax, int *zeroDerivativeFlags, int *iflag, int *solverSteps);

// Coefficients of the method family meth (1 Adams, 2 BDF): elco is
// [12][13] (row q-1: l_0..l_q of order q), tesco is [12][3].
void cfode(const int *meth, double *elco, double *tesco);
// 1 when n is large compared with the steps left before the next known
// discontinuity time (keeps the solver on Adams).
int DontSwitchToBDF(int n);

// Iteration matrix P = I - h*el0*J by forward differences, factorised.
void jaclu(GlobalSystem *system, SparseMatrix *iterationMatrix, const int *n, double *y,
           const double *savf, const double *ewt, const double *tn, const double *uround,
           const double *srur, const double *el0, const double *h, double *pdnorm, int *ierpj);
// One corrector iteration; the weighted norm of the change, or -1.0 when a
// non-finite number appeared.
double DoAFunctionalIteration(int n, double *y, const double *yh, double *savf, const double *ewt,
                              double *acor, int *zeroDerivativeFlags);
double DoANewtonIteration(int n, double *y, const double *yh, const double *savf, const double *ewt,
                          double *acor, SparseMatrix *iterationMatrix, int *zeroDerivativeFlags);
void PredictStartingValues(int n, double *yh);
void CorrectYHAfterStepFailure(int n, double *yh);
void CorrectYHForStepChange(int n, double rh, double *yh);
// Reciprocal error weights from per-state tolerance vectors; tight limits
// both tolerances to 1e-10. A non-positive weight is fatal.
void ewset(int n, int itol, const double *rtol, const double *atol, const double *y, double *ewt,
           int tight);
double vmnorm(int n, const double *v, const double *w);
double myvmnorm(int n, const double *v, const double *w, int *index);
double fnorm(int n, const double *a, const double *w);
// k-th derivative of the interpolating polynomial at *t.
void intdy(int n, const double *t, const int *k, const double *yh, double *dky, int *iflag);
}

namespace tvk::ode {

// The step record.
struct StepRecord {
  int nq;            // current order
  int maxord;        // largest order of the current method
  int nqu;           // order of the last accepted step
  int meth;          // 1 Adams, 2 BDF
  int panicFailure;  // twenty panics in close succession
  int ipup;          // > 0: re-evaluate the iteration matrix
  int ierpj;         // last factorisation failed
  int kflag;         // 0 ok, -1 error test, -2 corrector, -4 interrupted
  int miter;         // 0 functional iteration, 2 Newton
  int jstart;        // 0 first step, -1 re-initialise, 1 continuing
  int msbp;          // steps between iteration-matrix evaluations
  int mxncf;         // corrector failures allowed in one step
  double h;
  double hu;
  double hmin;
  double h0;
  double tn;
  double rc;
  double uround;
  double crate;
  double el0;
  double ccmax;
  double elco[12][13];
  double el[13];
  double tesco[12][3];
};

// The method-switching record.
struct SwitchRecord {
  double pdest;   // running Lipschitz estimate from the corrector
  double pdlast;  // last non-zero pdest
  double ratio;   // 5: BDF must allow a step this much larger
  double cm1[12];
  double cm2[5];
  double pdnorm;  // weighted norm of the Jacobian of the last iteration matrix
  int icount;     // accepted steps before the next switch test
  int irflag;     // last Adams step was cut by stability
  int jtyp;       // 2: internally generated full Jacobian
  int mused;      // method of the last step (0 before the first)
  int mxordn;     // 12
  int mxords;     // 5
};

extern StepRecord STODA;
extern SwitchRecord lsa001_;

// Adams stability table, order 1..12 at index 0..11.
extern const double sm1[12];

// The main routine's record: the values that survive from one call to the
// next. The evaluation wrapper reads MINDISHAN and NEQ.
struct MainRecord {
  int MINDISHAN = 0;          // minimal discontinuity handling, taken at each fresh start
  int NEQ = 0;                // number of equations, taken at each fresh start
  int ntrep = 0;              // consecutive fresh starts with tout equal to t
  int illin = 0;              // consecutive calls that ended in an input error
  int steps_since_start = 0;  // steps since the last fresh start or located switch
  int consec_restarts = 0;    // located switches each on the first step after the last
  // Left end, trial point and right end of the search for a discontinuity;
  // tl is also the start of the current step (written by the step).
  double tl = 0.0, tmid = 0.0, tr = 0.0;
  int tiny_steps = 0;      // accepted steps in a row that did not move the time
  int count_overdisc = 0;  // late-discontinuity warnings
  // Output time whose row the sample handling wrote without moving on to
  // the next output time (NaN: none).
  double sampleRowTime = std::nan("");
  // The last time at which the model was checked free of a discontinuity:
  // a fresh start at t (branches chosen there) or a clean detection.
  double cleared = 0.0;

  // The part that a fresh start at t sets anew.
  void StartFresh(double t) {
    steps_since_start = 0;
    sampleRowTime = std::nan("");
    cleared = t;
  }
};
extern MainRecord LSODA;

// Model evaluation of the solver: plain, or under minimal discontinuity
// handling on a copy of the states.
void evalfunc(GlobalSystem *system, double *savf, double *y, double t, int *flag);

// Result of the switch test after an accepted step.
struct SwitchDecision {
  bool switched = false;
  double rh = 1.0;
};
// The Adams/BDF switch test (dsm: error measure of the step, pnorm: norm of
// the predicted solution, hmax <= 0: no maximum step).
SwitchDecision SwitchTest(int n, double dsm, double pnorm, double hmax, int solverSteps);

// Forgets the per-system decisions (Jacobian column mode) so that the next
// iteration matrix decides again; the driver calls it for a new work area.
void ResetJacobianMode();

// True once for the output time t when the sample handling has already
// written its row (the last print time before a sample, where the output
// time is not advanced); the caller that reaches t then skips the row.
bool TakeRowWrittenAt(double t);

// True when the solver's last step reached or passed the output time tout:
// a continued call returns there from the step's interpolation, without a
// step.
bool OutputTimeInLastStep(double tout);

// Observation of the solver for diagnostics and benchmarks.
struct Status {
  long accepted;      // accepted steps since the library was loaded
  int method;         // method of the last step (1 Adams, 2 BDF)
  int order;          // order of the last step
  double lastStep;    // size of the last step
  double switchTime;  // internal time of the last method switch (NaN: none)
  int switches;       // method switches since the library was loaded
};
Status GetStatus();
// Records a method switch at internal time t (for GetStatus).
void NoteMethodSwitch(double t);

}  // namespace tvk::ode
