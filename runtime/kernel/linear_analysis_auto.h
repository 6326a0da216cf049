// Automatic linear analysis of a running model (one study per system).
#pragma once

extern "C" {
struct SparseMatrix;

typedef struct ALA_Job {
  int index;
  double time;
  struct SparseMatrix *matrix;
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
  double jacobianTimes[10];
  int jacobianCount;
  int maxTriggers;
  int triggers;
  int burst;
  ALA_Job *jobs;
} ALA_STUDY;

ALA_STUDY *new_ALA_STUDY(void);
}

namespace tvk {
// Frees a study record (its jobs must have been released by the study).
void FreeAlaStudy(ALA_STUDY *study);
}  // namespace tvk
