// Automatic linear analysis of a running model (one study per system).
#pragma once

extern "C" {
// Declared without its members, so code that sees just this header can pass pointers to a matrix
// but cannot read it or take its size.
struct SparseMatrix;

// One linearisation, with its time, matrix and results. The record is also its own list node: with
// a single next link it can stand in one list at a time.
typedef struct ALA_Job {
  int index;
  double time;
  struct SparseMatrix *matrix;
  // Goes with re and im as their length in the calls that take all three, so the three fields must
  // change together.
  int n;
  double *re;
  double *im;
  int status;
  double eulerStep;
  double frequency;
  double damping;
  struct ALA_Job *next;
} ALA_Job;

typedef struct ALA_STUDY {
  int active;
  int writeEigenvalues;
  int modelKind;
  int jobIndex;
  double nextLATime;
  double period;
  int everyStep;
  double finalTime;
  int instability;
  double minEulerStep;
  double maxFrequency;
  int hibernating;
  // Stored inside the record with room for ten times, so valid indices are 0 to 9 and
  // jacobianCount must not pass 10.
  double jacobianTimes[10];
  int jacobianCount;
  int maxTriggers;
  int triggers;
  int burst;
  // Head of the list joined through ALA_Job.next. FreeAlaStudy frees the jobs still held here, so
  // a job freed elsewhere must be unlinked first.
  ALA_Job *jobs;
} ALA_STUDY;

struct GlobalSystem;

ALA_STUDY *new_ALA_STUDY(void);

// Set-up and state (of the current system's study).
void ALA_Setparam(int mode, int writeEigenvalues, double period);
void ALA_Init(double startTime, double finalTime);
int ALA_IsActive(void);
int ALA_IsFullAnalysisMode(void);
int ALA_IsHibernating(void);
void ALA_HibernateStart(void);
void ALA_HibernateStop(void);
double ALA_GetNextLATime(void);
void ALA_SetNextLATime(void);
void ALA_SetFinalTime(double finalTime);
double ALA_GetFinalTime(void);
int ALA_GetIndex(void);
void ALA_ResetIndex(int index);
void ALA_IncrementIndex(void);

// Triggers.
int ALA_IsSamplingLinearization(double t);
int ALA_IsJacTriggerALinearization(double t);

// Linearisations: kind 1 implicit model (y and yp), kind 2 explicit model.
void ALA_TriggerALinearAnalysis(int kind, struct GlobalSystem *system, int n, double t, double *y,
                                double *yp);
struct SparseMatrix *ALA_LDoLinearAnalysis(struct GlobalSystem *system, int n, double t, double *y,
                                           int *ok);
// Takes yp beside y, as the implicit model of kind 1 needs; ALA_LDoLinearAnalysis has no such
// argument and suits kind 2.
struct SparseMatrix *ALA_DDoLinearAnalysis(struct GlobalSystem *system, int n, double t, double *y,
                                           double *yp, int *ok);
void ALA_DFinishLinearization(struct SparseMatrix *E, struct SparseMatrix *B,
                              struct SparseMatrix *B1, struct SparseMatrix *B2,
                              struct SparseMatrix *B3, struct SparseMatrix *C,
                              struct SparseMatrix *D, struct SparseMatrix *D1,
                              struct SparseMatrix *D2, struct SparseMatrix *D3,
                              struct SparseMatrix *F);
// Takes by value the flag that the two DoLinearAnalysis calls give back through int *ok.
ALA_Job *ALA_SetJob(double t, struct SparseMatrix *matrix, int ok);
void ALA_ExecJob(ALA_Job *job);
void ALA_AddJobInList(ALA_Job *job);
void ALA_PostProcessList(void);
void ALA_PostProcess(ALA_Job *job);
double ALA_EulerStabilityTimeStep(int n, const double *re, const double *im);
void ALA_ComputeInstantaneousFrequency(int n, const double *re, const double *im, double *frequency,
                                       double *damping);
void ALA_ClearJob_After_Time(double t);
void ALA_ResetTime(double t);
int ALA_StatusOfList(ALA_Job *first);
// Has the signature that the C library's qsort expects of a comparison function.
int ALA_Compare(const void *a, const void *b);
void ALA_OrderList(void);
void ALA_ClearJob(ALA_Job *job);
// The footer of the performance-analyzer log; frees every job.
void ALA_Finalize(void);
}

namespace tvk {
// Frees a study record and the jobs it still holds.
void FreeAlaStudy(ALA_STUDY *study);
}  // namespace tvk
