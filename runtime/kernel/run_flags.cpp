/*
 * Keeps, per simulation system, one record that says what kind of run is in progress and which
 * phase the solvers are in, and presets the work arrays of a Krylov DAE solver. Most setters act
 * on the current system and create its record on demand, while the printing and visibility setters
 * take a system and change only a record that exists. Guarded queries end the run until
 * ValidateRuntype has marked the record, whereas plain queries fall back to a fixed answer when
 * there is none. The solver presets pass through file-level variables, so FillWorkingArrays has to
 * run before ProcessExtraInitializations.
 */
#include "runtime/kernel/run_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/kernel/adjacent.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/runstats.h"

// The values are positional and must follow the field order of RunFlags: thirteen zeros up to
// daeSolver, then maxOrder, cautiousCIVSearchOnly, fixedTimeStep, validated and
// jacobianEvaluation. A field added or moved in the struct needs the same change here.
extern "C" const RunFlags DefaultRunFlagsStruct = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, /*maxOrder*/ 5, 0, /*fixedTimeStep*/ -0.1, 0, 0};

namespace {
// The run flags of the current system for a setter: a system whose run type
// was not validated yet gets a record with the defaults (still not
// validated, so the guarded queries stay fatal).
RunFlags *Flags() {
  GlobalSystem *s = GetGlobalSystem();
  if (!s) {
    tvkfprintf(stderr, "Run flags used without a current system\n");
    TvkExit(1);
  }
  if (!s->runFlags) {
    s->runFlags = static_cast<RunFlags *>(std::malloc(sizeof(RunFlags)));
    if (!s->runFlags) MemoryError("RunFlags");
    *s->runFlags = DefaultRunFlagsStruct;
  }
  return s->runFlags;
}

// Takes a pointer to an int member, so the double fixedTimeStep cannot be set through it.
RunFlags *Set(int RunFlags::*field, int value) {
  RunFlags *f = Flags();
  f->*field = value;
  return f;
}

// The run flags for a guarded query: validated, else fatal with the name.
const RunFlags *Validated(const char *name) {
  GlobalSystem *s = GetGlobalSystem();
  if (!s || !s->runFlags || !s->runFlags->validated) GetOutQuick(name);
  return s->runFlags;
}

// A null system means the current one. Unlike Flags, this neither creates a record nor ends the
// run: it returns null and leaves the fallback to the caller.
RunFlags *SystemFlags(GlobalSystem *system) {
  if (!system) system = GetGlobalSystem();
  if (!system || !system->runFlags) return nullptr;
  return system->runFlags;
}
}  // namespace

// Puts the whole record back to the defaults before it applies the mask, so whatever setters
// stored earlier (solver choice, fixed step, printing, phase) is lost and has to be set again
// afterwards. An existing record is reused in place, so pointers to it stay valid.
extern "C" RunFlags *ValidateRuntype(unsigned runType) {
  if (!(runType & (TVK_RUN_STABILIZING | TVK_RUN_DYNAMIC))) {
    tvkfprintf(stderr, "\nThe runtype option is not valid\n");
    tvkfprintf(stderr, "Dynamic or Stabilizing, or both, needs to be selected\n");
    TvkExit(1);
  }
  GlobalSystem *s = GetGlobalSystem();
  if (!s) {
    tvkfprintf(stderr, "ValidateRuntype: no current system\n");
    TvkExit(1);
  }
  if (!s->runFlags) {
    s->runFlags = static_cast<RunFlags *>(std::calloc(1, sizeof(RunFlags)));
    if (!s->runFlags) MemoryError("ValidateRuntype");
  }
  *s->runFlags = DefaultRunFlagsStruct;
  // All three bits must be present for the second option to be dropped: mask 11 (1 + 2 + 8)
  // becomes 9. A stabilizing run without the dynamic bit, such as 7 (1 + 2 + 4), keeps both flags.
  const unsigned both = TVK_RUN_DYNAMIC | TVK_RUN_CONTINUATION | TVK_RUN_USE_FINAL_VALUES;
  if ((runType & both) == both) {
    tvkfprintf(stderr,
               "\nWarning: continuation run selected with 'use old final values' option. The "
               "second one is not needed.\n");
    runType &= ~unsigned(TVK_RUN_USE_FINAL_VALUES);
  }
  RunFlags *f = s->runFlags;
  f->continuation = (runType & TVK_RUN_CONTINUATION) ? 1 : 0;
  f->useFinalValues = (runType & TVK_RUN_USE_FINAL_VALUES) ? 1 : 0;
  f->stabilizingRun = (runType & TVK_RUN_STABILIZING) ? 1 : 0;
  f->dynamicRun = (runType & TVK_RUN_DYNAMIC) ? 1 : 0;
  f->holdInputs = (runType & TVK_RUN_HOLD_INPUTS) ? 1 : 0;
  f->consistentStartRun = 0;
  // This bit has no field in the record; it takes effect only through this call.
  if (runType & TVK_RUN_DISABLE_INT_OPT) disableintopt_();
  f->validated = 1;
  return f;
}

extern "C" RunFlags *SetConRun(void) { return Set(&RunFlags::continuation, 1); }
extern "C" RunFlags *ClearConRun(void) { return Set(&RunFlags::continuation, 0); }
extern "C" RunFlags *SetUseFinalVal(void) { return Set(&RunFlags::useFinalValues, 1); }
extern "C" RunFlags *ClearUseFinalVal(void) { return Set(&RunFlags::useFinalValues, 0); }
extern "C" RunFlags *SetStabilizingRun(void) { return Set(&RunFlags::stabilizingRun, 1); }
extern "C" RunFlags *ClearStabilizingRun(void) { return Set(&RunFlags::stabilizingRun, 0); }
extern "C" RunFlags *SetDynamicRun(void) { return Set(&RunFlags::dynamicRun, 1); }
extern "C" RunFlags *ClearDynamicRun(void) { return Set(&RunFlags::dynamicRun, 0); }
extern "C" RunFlags *SetConsistSVrun(void) { return Set(&RunFlags::consistentStartRun, 1); }
extern "C" RunFlags *ClearConsistSVrun(void) { return Set(&RunFlags::consistentStartRun, 0); }
extern "C" RunFlags *SetHoldInputs(void) { return Set(&RunFlags::holdInputs, 1); }
extern "C" RunFlags *ClearHoldInputs(void) { return Set(&RunFlags::holdInputs, 0); }
extern "C" RunFlags *SetIsInit_(void) { return Set(&RunFlags::initializing, 1); }

// initPassed stays 1 even if SetIsInit_ starts another initialisation; here only ValidateRuntype
// puts it back to 0.
extern "C" RunFlags *ClearIsInit_(void) {
  RunFlags *f = Flags();
  f->initializing = 0;
  f->initPassed = 1;
  return f;
}

extern "C" int SetIsUsingFixedSolver(int flag) {
  Flags()->fixedStepSolver = flag;
  return flag;
}

// Stores the step but does not select the fixed-step solver: getfixedtimestep_ still ends the run
// until SetIsUsingFixedSolver has stored a non-zero flag. Calling Flags first makes sure that a
// current system exists before it is handed to SetStep.
extern "C" RunFlags *SetFixedTimeStep(double h) {
  RunFlags *f = Flags();
  f->fixedTimeStep = h;
  SetStep(GetGlobalSystem(), h);
  return f;
}

// A value other than 0 or 1 leaves the flag as it was, yet is still returned, so the result does
// not tell whether it was stored.
extern "C" int setisJacobianEvaluation_(int flag) {
  if (flag == 0 || flag == 1) Flags()->jacobianEvaluation = flag;
  return flag;
}

extern "C" int setislinearization_(int flag) {
  if (flag == 0 || flag == 1) Flags()->linearization = flag;
  return flag;
}

extern "C" RunFlags *SetIsPrinting(GlobalSystem *system) {
  RunFlags *f = SystemFlags(system);
  if (f) f->printing = 1;
  return f;
}

extern "C" RunFlags *ClearIsPrinting(GlobalSystem *system) {
  RunFlags *f = SystemFlags(system);
  if (f) f->printing = 0;
  return f;
}

extern "C" RunFlags *SetVisibility(GlobalSystem *system) {
  RunFlags *f = SystemFlags(system);
  if (f) f->visibilityEnforced = 1;
  return f;
}

extern "C" RunFlags *ClearVisibility(GlobalSystem *system) {
  RunFlags *f = SystemFlags(system);
  if (f) f->visibilityEnforced = 0;
  return f;
}

extern "C" RunFlags *setDAEsolver_(int choice) { return Set(&RunFlags::daeSolver, choice); }

extern "C" void GetOutQuick(const char *name) {
  tvkfprintf(stderr, "A call has been made to the function %s ", name ? name : "(unknown)");
  tvkfprintf(stderr, "before critical variables have been initialized. \n");
  tvkfprintf(stderr, "Do not call this function from the initialization ");
  tvkfprintf(stderr, " function of a submodel.\n");
  TvkExit(1);
}

extern "C" int isconrun_(void) { return Validated("isconrun")->continuation; }
extern "C" int isusefinval_(void) { return Validated("isusefinval")->useFinalValues; }
extern "C" int isstabrun_(void) { return Validated("isstabrun")->stabilizingRun; }
extern "C" int isdynrun_(void) { return Validated("isdynrun")->dynamicRun; }
extern "C" int isconstartrun_(void) { return Validated("isconstartrun")->consistentStartRun; }
extern "C" int holdinputs_(void) { return Validated("holdinputs")->holdInputs; }
extern "C" int isinit_(void) { return Validated("isinit")->initializing; }
extern "C" int InitPassed_(void) { return Validated("InitPassed")->initPassed; }

extern "C" int initnec_(void) {
  const RunFlags *f = Validated("initnec");
  return !f->continuation && !f->useFinalValues ? 1 : 0;
}

extern "C" int staborcs_(void) {
  const RunFlags *f = Validated("staborcs");
  return f->stabilizingRun || f->consistentStartRun ? 1 : 0;
}

// Validated is called only for its check; the answer depends on whether a file name extension is
// set, not on a flag.
extern "C" int isbatchrun_(void) {
  Validated("isbatchrun");
  return GetFileNameExtension() ? 1 : 0;
}

extern "C" int isfixedstepsolver_(void) {
  RunFlags *f = SystemFlags(nullptr);
  return f ? f->fixedStepSolver : 0;
}

extern "C" double getfixedtimestep_(void) {
  RunFlags *f = SystemFlags(nullptr);
  if (!f || !f->fixedStepSolver) {
    tvkfprintf(stderr, "getfixedtimestep> using variable step solver\n");
    TvkExit(1);
  }
  return f->fixedTimeStep;
}

extern "C" int isJacobianEvaluation_(void) {
  RunFlags *f = SystemFlags(nullptr);
  return f ? f->jacobianEvaluation : 0;
}

extern "C" int islinearization_(void) {
  RunFlags *f = SystemFlags(nullptr);
  return f ? f->linearization : 0;
}

// Without a record the answer is 1, but a fresh record holds 0, so creating one turns the answer
// to 0 until SetIsPrinting is called. isVisibilityEnforced_ behaves the same way.
extern "C" int isprint_(void) {
  RunFlags *f = SystemFlags(nullptr);
  return f ? f->printing : 1;
}

extern "C" int isVisibilityEnforced_(void) {
  RunFlags *f = SystemFlags(nullptr);
  return f ? f->visibilityEnforced : 1;
}

extern "C" int IsCautiousCIVSearchOnly_(void) {
  RunFlags *f = SystemFlags(nullptr);
  return f ? f->cautiousCIVSearchOnly : 0;
}

extern "C" int UseDASKR_(void) {
  RunFlags *f = SystemFlags(nullptr);
  return f ? f->daeSolver : 0;
}

namespace {
// Krylov settings of the alternative DAE solver.
int maxl = 0;
int kmp = 0;
int nrmax = 5;
double epli = 0.05;
// These lengths and the settings above are shared by all systems: each FillWorkingArrays call
// overwrites them, and ProcessExtraInitializations copies whatever the last call left.
int lwpStatic = 0;
int liwpStatic = 0;
}  // namespace

// Each output pointer may be null and is then skipped, but the shared settings are updated
// regardless. A negative n counts as 0.
extern "C" void FillWorkingArrays(int n, int *info, double *reals, int *lwp, int *liwp, int *lrw,
                                  int *liw) {
  const RunFlags *f = SystemFlags(nullptr);
  const int maxOrder = f ? f->maxOrder : DefaultRunFlagsStruct.maxOrder;
  if (n < 0) n = 0;
  maxl = n;
  kmp = n;
  nrmax = 5;
  epli = 0.05;
  if (info) {
    for (int i = 0; i < 20; ++i) info[i] = 0;
    info[6] = 1;   // INFO(7): step bound given
    info[8] = 1;   // INFO(9): maximum order given
    info[10] = 1;  // INFO(11): consistent initial values computed
    info[11] = 1;  // INFO(12): Krylov method
    info[12] = 1;  // INFO(13): Krylov settings given
    info[16] = 1;  // INFO(17): initial-value controls given
  }
  if (reals) {
    reals[0] = 0.005;
    reals[1] = 0.05;
  }
  lwpStatic = n;  // diagonal preconditioner
  liwpStatic = n;
  if (lwp) *lwp = lwpStatic;
  if (liwp) *liwp = liwpStatic;
  // Since kmp equals maxl, the min term is 0. With n = 10 and maxOrder = 5 the sum is 60 + 100 +
  // 130 + 130 + 1 + 10 = 431; it grows with the square of n because maxl is n.
  if (lrw)
    *lrw = 60 + (maxOrder + 5) * n + (maxl + 3 + std::min(1, maxl - kmp)) * n + (maxl + 3) * maxl +
           1 + lwpStatic;
  // With n = 10 this gives 70, which covers the n equation marks written from iwork[40] on.
  if (liw) *liw = 40 + 2 * n + liwpStatic;
}

extern "C" void ProcessExtraInitializations(int n, int algebraicFrom, const int *isAlgebraic,
                                            const int *info, int *iwork, double *rwork) {
  const RunFlags *f = SystemFlags(nullptr);
  const int maxOrder = f ? f->maxOrder : DefaultRunFlagsStruct.maxOrder;
  if (iwork) {
    for (int i = 0; i < n; ++i) {
      // With n = 4, algebraicFrom = 2 and marks {1, 0, 0, 1} the entries become 1, 1, 1, -1: the
      // mark of equation 0 is ignored because it lies below algebraicFrom. With null marks they
      // are 1, 1, -1, -1.
      const bool algebraic = i >= algebraicFrom && (!isAlgebraic || isAlgebraic[i]);
      iwork[40 + i] = algebraic ? -1 : 1;
    }
    // Must be the same order that FillWorkingArrays used for lrw, so maxOrder must not change
    // between the two calls.
    iwork[2] = maxOrder;
    iwork[23] = maxl;
    iwork[24] = kmp;
    iwork[25] = nrmax;
    iwork[26] = lwpStatic;
    iwork[27] = liwpStatic;
  }
  if (rwork) {
    rwork[1] = 1e30;
    rwork[9] = epli;
  }
  // These controls are written only when info announces them, as FillWorkingArrays does; with a
  // null info the entries keep what the caller had there.
  if (info && info[16] == 1) {
    if (iwork) {
      iwork[31] = 10;
      iwork[32] = 6;
      iwork[33] = 5;
      iwork[34] = 0;
    }
    if (rwork) {
      rwork[13] = std::pow(tvk::KernelMachineEpsilon(), 2.0 / 3.0);
      rwork[14] = 0.01;
    }
  }
}
