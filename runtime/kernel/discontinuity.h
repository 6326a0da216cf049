// Discontinuity handling: the protocol between submodels and integrators.
//
// The model function sets the old and the new flag before every submodel
// call; the submodel reads the old flag (the evaluation flag: 0 branches
// free, 1 normal, 2 detection after a step, 5 linearisation perturbation)
// and raises the new one (3 locate, 4 handle at the end of the step, 6 timed
// event, 8 smooth timed event; 5 and 7 are accepted too). After each call
// `resdis` checks the submodel's flag and merges it into the result flag of
// the whole evaluation. Every operation acts on the record of the current
// system; none allocates or prints on the normal path.
#pragma once
#include "runtime/kernel/disclog.h"

extern "C" {
struct GlobalSystem;

typedef struct DiscontinuityHandling {
  int isSampleTime;
  double sampleTime;
  int oldFlag;
  int newFlag;
  int timedReported;
  int smoothReported;
  int realDistim;
  int inputsChanged;
  int smoothEnabled;
  double timedTime;
  double smoothTime;
  double futureTime;
  double timeAtLastStep;
  double timeAtThisStep;
  double simTime;
  MessageRing messages;
  int stepDownRequested;
  int panicStepDowns;
  double lastStepDownTime;
  int noStepDownYet;
  // Whether the clear at the end of the run is registered in this run
  // (tvk::RegisterEndOfRun).
  int end_of_run_registered;
} DiscontinuityHandling;

// Life cycle.
DiscontinuityHandling *InitDiscontinuityHandling(struct GlobalSystem *system);
DiscontinuityHandling *CreateDiscontinuityHandling(struct GlobalSystem *system);
// At-end signature: (ignored code, DiscontinuityHandling*).
void ClearDiscontinuityHandling(int code, void *handling);

// Flag access (model function and submodels).
void GetFlagAddresses(int **oldFlag, int **newFlag);
void disini_(const int *value);
int getofg_(void);
int getnfg_(void);

// Requests of submodels.
void discon_(int *flag, const int *locate, const int *implicit);
void disloc_(const int *locate);
void dishan_(const int *locate, const int *implicit);
int disimp_(const int *current, int *stored);
void distim_(const double *t);
void sdistim_(const double *t);
int tvksample_(const double *t);
void stepdn_(void);
void SignalInputChange(void);

// Queries.
double tvktim_(void);
double GetTimeAtLastStep(void);
double GetTimeDiscon(void);
double GetTimeSmoothDiscon(void);
double GetFutureTimeDiscon(void);
double EstimateNumberOfSteps(double t, double h);
int IsRealDistim(void);
int HasModelInputsChanged(void);
int is_sample_in_step(double a, double b);
double get_sample_time(void);
int is_sample_time(void);
int has_smooth_discon_been_declared(double a, double b);
int getredstep(void);
int GetPanicStepDowns(void);

// Integrator hooks.
void SetTimeAtThisStep(double t);
void SetTimeAtLastStep(double t);
void SetDistimFlag(const int *flag);
void DisableSmoothFlag(void);
void set_is_sample_time(void);
void clear_is_sample_time(void);
void ResetInputSignal(void);
void CheckIfColdStartNeed(const double *stored, const double *incoming, int n, int callCount,
                          int *coldStart);
// The check after each submodel call: validates *flag against [*reference, 8],
// records a ring message for a request above 2, merges it into *accumulated
// and resets *flag to *reference. A pending panic step reduction is recorded
// once per evaluation and then freezes the evaluation's result.
void resdis(int *accumulated, int *flag, const int *reference, const char *name, int instance,
            int *stepReductionReported);
}
