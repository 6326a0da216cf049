// Discontinuity handling: the protocol between submodels and integrators.
#pragma once
#include "kernel/disclog.h"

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
} DiscontinuityHandling;

DiscontinuityHandling *InitDiscontinuityHandling(struct GlobalSystem *system);
DiscontinuityHandling *CreateDiscontinuityHandling(struct GlobalSystem *system);
// At-end signature: (ignored code, DiscontinuityHandling*).
void ClearDiscontinuityHandling(int code, void *handling);
}
