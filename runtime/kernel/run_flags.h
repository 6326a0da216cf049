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

// Presets of the alternative (Krylov-type) DAE solver, in the published
// DASKR conventions. Vectors are indexed from 1 in the comments below.
// FillWorkingArrays: info[20] (INFO(7) step bound, INFO(9) maximum order,
// INFO(11) initial values, INFO(12) Krylov method, INFO(13) Krylov settings,
// INFO(17) initial-value controls), reals[2] = {0.005, 0.05}, the
// preconditioner work lengths and the real and integer work lengths.
void FillWorkingArrays(int n, int *info, double *reals, int *lwp, int *liwp, int *lrw, int *liw);
// Completes iwork (IWORK(3) maximum order, IWORK(24..28) maxl, kmp, nrmax,
// lwp, liwp, IWORK(32..35) initial-value iteration limits, IWORK(41..40+n)
// 1 for a differential and -1 for an algebraic equation: algebraic when its
// index is at least algebraicFrom and isAlgebraic (when given) marks it) and
// rwork (RWORK(2) step bound 1e30, RWORK(10) epli, RWORK(14) step tolerance,
// RWORK(15) initial-value tolerance).
void ProcessExtraInitializations(int n, int algebraicFrom, const int *isAlgebraic, const int *info,
                                 int *iwork, double *rwork);
}
