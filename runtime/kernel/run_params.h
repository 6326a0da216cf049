// Run parameters: the RunParams record of the system, the module-wide run
// settings queried by integrators and submodels, tolerances, the print
// interval bookkeeping and the run-settings file (.sim).
#pragma once
#include <cstdio>

extern "C" {
struct GlobalSystem;

typedef struct RunParams {
  double startTime;
  double finalTime;
  double printInterval;
  double maxTimeStep;
  double tolerance;
  double fixedStep;
  int fixedStepOrder;
  int errorType;  // 0 mixed, 1 relative, 2 absolute
  int monitorMode;
  int disconPrintout;
  int runStatistics;
  int runType;
  int cautious;
  int stabilizingOptions;
  int minDisHandling;
  int printFlags;  // 1 activity, 2 power, 4 energy
  double absTolerance;
  double relTolerance;
  int resultsOff;
  int laMode;
  double laPeriod;
} RunParams;

// Run-settings file: 8 reals then 10 integers. errorText, when given, must
// hold TVK_SIM_ERROR_TEXT_SIZE bytes.
#define TVK_SIM_ERROR_TEXT_SIZE 512
int readsimfile(RunParams *params, const char *path, char *errorText);
int readsimfromchararrays(RunParams *params, char **texts, int count);
int get_values(FILE *file, double *reals, int numReals, int *ints, int numInts);
void setsimoptions(RunParams *params, const double reals[8], const int ints[10]);

void RegisterRunParams(int errorType, double tolerance, int disconPrintout, int runStatistics,
                       int activity, int cautious, int runType, int monitorMode,
                       double printInterval, double startTime, double finalTime,
                       double maxTimeStep);
void tvkSetupTolerance(RunParams *params);
void EnableMinDisHan(struct GlobalSystem *system);

double getstarttime_(void);
void setstarttime_(double t);
double getfinaltime_(void);
void setfinaltime_(double t);
int setmaxstep_(double *h);
void CheckMaxStep(double *h);
void CheckSimParams(double *absTol, double *relTol, double *maxStep);
void EnforceTVKInitStep(double h);
double getTVKInitStep(void);
void setAllowedConsRestarts(int n);
int getAllowedConsRestarts(void);
int registertincmodifier_(void);

void recordtinc_(double tinc);
double gettinc_(void);
void UpgradeTout(double t, double *tinc, double *tout, double margin);

// The output times of a run are summed, each the last plus the recorded
// print interval; the sum drifts by a rounding every row, and the one that
// should be the final time could fall a rounding short of it (two rows, a
// rounding apart) or past it (no row at the final time). StartOutputTimes
// sets the start (an integrator's first output time) and the final time.
// NextOutputTime gives the output time after tout, tout + interval, but one
// within the sum's drift of the final time is the final time, and after the
// final time the next lies beyond the final time plus one interval (where
// the solvers write no row). OutputTimeWithinRun gives the final time in
// place of a later output time (the final time was moved before it), but
// never again once the final time's row was written.
// SetOutputFinalTime moves the final time during a run and gives the
// output time to go on with in place of tout: when the final time is
// raised, the output time the old one took the place of (or the one after
// it, when the old final time's row was written), so that the output times
// go on on their grid as if the final time had been the new one all along.
void StartOutputTimes(double t, double finalTime);
double SetOutputFinalTime(double finalTime, double tout, double interval);
double OutputTimeWithinRun(double tout);
double NextOutputTime(double tout, double interval);

void MapToleranceWithError(double *absTol, double *relTol, int type);
void setintol_(double *tol, int *type);
void EnforceErrorMode_(double *state, int mode);
int AssignTolerances(double *absTol, double *relTol, int n);
void FreeErrArrays(void);

void setcosimrunparams(const int *settings, int *options, const double *times, double *outTimes);

int GetVarIndexFromTitle(const char *submodel, int instance, const char *title);
void FreeSSFList(void);
}

namespace tvk {
// Puts the module-wide run settings back to their load-time values (tests
// run several models in one process).
void ResetRunParamStatics();
// How far a time summed from start in steps of increment can lie from end
// where it should be end (see NextOutputTime).
double SumDrift(double start, double end, double increment);
// The margin within which the solvers take an output time and a time near t
// for one time (an output time against the start, a sample time or the
// right end of a located switch): 1e-12 of |t|, but no more than a
// millionth of the print interval (from t = 1e6 at 1e-6 s, 1e-12 of |t| is
// a whole interval) and no less than 8 roundings of t. It is the same for t
// and -t, and 0 at t = 0 (where times are exact).
double TimeMargin(double t, double interval);
// t moved down (Earlier) or up (Later) by its margin.
double EarlierByMargin(double t, double interval);
double LaterByMargin(double t, double interval);
}  // namespace tvk
