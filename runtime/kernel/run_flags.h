// Run flags: the kind of run in progress and the phase the solvers are in.
#pragma once

extern "C" {
struct GlobalSystem;

// Run-type bit mask.
enum {
  TVK_RUN_CONTINUATION = 1,
  TVK_RUN_USE_FINAL_VALUES = 2,
  TVK_RUN_STABILIZING = 4,
  TVK_RUN_DYNAMIC = 8,
  TVK_RUN_HOLD_INPUTS = 16,
  TVK_RUN_DISABLE_INT_OPT = 256
};

typedef struct RunFlags {
  int continuation;
  int useFinalValues;
  int stabilizingRun;
  int dynamicRun;
  int consistentStartRun;
  int holdInputs;
  int fixedStepSolver;
  int linearization;
  int initializing;
  int initPassed;
  int printing;
  int visibilityEnforced;
  int daeSolver;
  int maxOrder;
  int cautiousCIVSearchOnly;
  double fixedTimeStep;
  int validated;
  int jacobianEvaluation;
} RunFlags;

extern const RunFlags DefaultRunFlagsStruct;

RunFlags *ValidateRuntype(unsigned runType);

RunFlags *SetConRun(void);
RunFlags *ClearConRun(void);
RunFlags *SetUseFinalVal(void);
RunFlags *ClearUseFinalVal(void);
RunFlags *SetStabilizingRun(void);
RunFlags *ClearStabilizingRun(void);
RunFlags *SetDynamicRun(void);
RunFlags *ClearDynamicRun(void);
RunFlags *SetConsistSVrun(void);
RunFlags *ClearConsistSVrun(void);
RunFlags *SetHoldInputs(void);
RunFlags *ClearHoldInputs(void);
RunFlags *SetIsInit_(void);
RunFlags *ClearIsInit_(void);
int SetIsUsingFixedSolver(int flag);
RunFlags *SetFixedTimeStep(double h);
int setisJacobianEvaluation_(int flag);
int setislinearization_(int flag);
RunFlags *SetIsPrinting(struct GlobalSystem *system);
RunFlags *ClearIsPrinting(struct GlobalSystem *system);
RunFlags *SetVisibility(struct GlobalSystem *system);
RunFlags *ClearVisibility(struct GlobalSystem *system);
RunFlags *setDAEsolver_(int choice);

// Queries that need a validated run type (fatal otherwise).
int isconrun_(void);
int isusefinval_(void);
int isstabrun_(void);
int isdynrun_(void);
int isconstartrun_(void);
int holdinputs_(void);
int isinit_(void);
int InitPassed_(void);
int initnec_(void);
int staborcs_(void);
int isbatchrun_(void);
[[noreturn]] void GetOutQuick(const char *name);

// Plain queries.
int isfixedstepsolver_(void);
double getfixedtimestep_(void);
int isJacobianEvaluation_(void);
int islinearization_(void);
int isprint_(void);
int isVisibilityEnforced_(void);
int IsCautiousCIVSearchOnly_(void);
int UseDASKR_(void);
}
