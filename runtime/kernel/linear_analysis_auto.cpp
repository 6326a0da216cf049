// Automatic linear analysis: linearisations taken during the run, their
// eigenvalues (LAPACK dgeevx) and the LA lines and footer of the
// performance-analyzer log.
#include "runtime/kernel/linear_analysis_auto.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <dlfcn.h>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/perflog.h"
#include "runtime/kernel/run_flags.h"
#include "runtime/solvers/eliminate_algebraic.h"
#include "runtime/solvers/linearise_dae.h"
#include "runtime/solvers/linearise_ode.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {

// LAPACK's eigenvalue driver dgeevx. The library is loaded at the first
// eigenvalue computation rather than with the model library: most runs never
// analyse modes, and loading it (with its Fortran run-time) is a good part
// of a short run's start-up.
using Dgeevx = void(const char *balanc, const char *jobvl, const char *jobvr, const char *sense,
                    const int *n, double *a, const int *lda, double *wr, double *wi, double *vl,
                    const int *ldvl, double *vr, const int *ldvr, int *ilo, int *ihi, double *scale,
                    double *abnrm, double *rconde, double *rcondv, double *work, const int *lwork,
                    int *iwork, int *info, std::size_t, std::size_t, std::size_t, std::size_t);
constexpr const char *kLapackLibrary = "liblapack.so.3";

struct LapackEigen {
  Dgeevx *dgeevx = nullptr;
  std::string failure;  // why it could not be loaded
};

// The function-local static runs the loader once, and a failed load is cached as well, so later
// jobs report the same reason without another dlopen. The library handle is deliberately not
// closed, because the stored function pointer must stay valid until the process ends.
const LapackEigen &Lapack() {
  static const LapackEigen lapack = [] {
    LapackEigen loaded;
    // RTLD_NOW makes unresolved symbols fail here, where the reason can be recorded, instead of
    // during a later call. RTLD_LOCAL keeps the library's symbols from resolving references in
    // other libraries.
    void *library = ::dlopen(kLapackLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char *error = ::dlerror();
      // The text is copied into a std::string because a later dl call may overwrite the buffer
      // that dlerror returns.
      loaded.failure = error ? error : "dlopen failed";
      return loaded;
    }
    ::dlerror();
    // The dlerror call just before empties any pending error, so the message read after a failed
    // lookup belongs to this dlsym.
    void *symbol = ::dlsym(library, "dgeevx_");
    if (!symbol) {
      const char *error = ::dlerror();
      loaded.failure = error ? error : "dgeevx_ not found";
      return loaded;
    }
    loaded.dgeevx = reinterpret_cast<Dgeevx *>(symbol);
    return loaded;
  }();
  return lapack;
}

}  // namespace

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Null when there is no global system or it carries no study; callers have to test the result
// before using it.
ALA_STUDY *Study() {
  GlobalSystem *system = GetGlobalSystem();
  return system ? system->alaStudy : nullptr;
}

FILE *PerfLog() {
  GlobalSystem *system = GetGlobalSystem();
  return system ? system->perfFile : nullptr;
}

// Allocation failures of the study end the run with code -1.
[[noreturn]] void MallocFailed(const char *where) {
  tvkprintf("Malloc failed in %s\n", where);
  TvkExit(-1);
}

// A count of 0 still asks for one element, since malloc(0) may return null and would then be
// mistaken for lack of memory. The block comes from malloc, so release it with std::free.
template <class T>
T *Allocate(std::size_t count, const char *where) {
  T *p = static_cast<T *>(std::malloc(sizeof(T) * (count > 0 ? count : 1)));
  if (!p) MallocFailed(where);
  return p;
}

// Frees job and every job after it in its list.
void FreeJobList(ALA_Job *job) {
  while (job) {
    // The successor is read first because ALA_ClearJob frees the node that holds the link.
    ALA_Job *next = job->next;
    ALA_ClearJob(job);
    job = next;
  }
}

// The head is detached before anything is freed, so the study never points at released jobs.
void FreeJobs(ALA_STUDY *study) {
  ALA_Job *jobs = study->jobs;
  study->jobs = nullptr;
  FreeJobList(jobs);
}

bool AllFinite(const double *values, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(values[k])) return false;
  return true;
}
}  // namespace

extern "C" {

// calloc leaves the study inactive, with an empty job list and modelKind 0, until ALA_Setparam and
// ALA_Init fill it.
ALA_STUDY *new_ALA_STUDY(void) {
  auto *s = static_cast<ALA_STUDY *>(std::calloc(1, sizeof(ALA_STUDY)));
  if (!s) MemoryError("new_ALA_STUDY");
  return s;
}

// The mode is checked before the study is looked up, so an invalid mode ends the run even when no
// study exists. Mode 0 only clears the active flag and leaves the earlier period and eigenvalue
// setting in place.
void ALA_Setparam(int mode, int writeEigenvalues, double period) {
  ALA_STUDY *st = Study();
  if (mode != 0 && mode != 1) {
    tvkfprintf(stderr, "Invalid value for Automatic Linear analysis mode in LASetParam\n");
    TvkExit(1);
  }
  if (!st) return;
  if (mode == 1) {
    st->active = 1;
    st->writeEigenvalues = writeEigenvalues;
    st->period = period;
  } else {
    st->active = 0;
  }
}

void ALA_Init(double startTime, double finalTime) {
  ALA_STUDY *st = Study();
  if (!st || !st->active) return;
  tvkfprintf(stderr, "Automatic linearization is active and this will slow down the simulation.\n");
  // A period below 1e-10 selects every-step mode. Sampling times and Jacobian triggers are then
  // switched off by their own tests of everyStep, so their counters are not set up here.
  if (st->period < 1e-10) {
    st->everyStep = 1;
  } else {
    st->everyStep = 0;
    st->nextLATime = startTime + st->period;
    // The trigger budget is twice the number of whole periods, but at least 100: 100 time units
    // with a period of 0.5 give 200 periods and a budget of 400, while 10 time units give 20
    // periods, 40, and hence 100. The upper limit is compared as a double, before the cast,
    // because converting an out-of-range double to int is undefined.
    const double periods = std::floor((finalTime - startTime) / st->period);
    const double limit = 2.0 * periods;
    st->maxTriggers = limit >= static_cast<double>(INT_MAX / 2)
                          ? INT_MAX / 2
                          : (limit < 100.0 ? 100 : static_cast<int>(limit));
    st->jacobianCount = 0;
    st->triggers = 0;
    st->burst = 0;
  }
  st->jobIndex = 0;
  st->instability = 0;
  // The start value lies above the 1e10 limit tested in ALA_Finalize, so a run in which no
  // eigenvalue bounds the step is reported as invalid.
  st->minEulerStep = 1e20;
  st->maxFrequency = 0.0;
  st->hibernating = 0;
  FreeJobs(st);
  st->finalTime = finalTime;
}

int ALA_IsActive(void) {
  ALA_STUDY *st = Study();
  return st ? st->active : 0;
}
int ALA_IsFullAnalysisMode(void) {
  ALA_STUDY *st = Study();
  return st ? st->everyStep : 0;
}
int ALA_IsHibernating(void) {
  ALA_STUDY *st = Study();
  return st ? st->hibernating : 0;
}
// Hibernation suppresses both sampling and Jacobian triggers, but the times of Jacobian
// evaluations are still recorded meanwhile.
void ALA_HibernateStart(void) {
  if (ALA_STUDY *st = Study()) st->hibernating = 1;
}
void ALA_HibernateStop(void) {
  if (ALA_STUDY *st = Study()) st->hibernating = 0;
}
double ALA_GetNextLATime(void) {
  ALA_STUDY *st = Study();
  return st ? st->nextLATime : 1e30;
}
// Adds exactly one period per call, whatever the current time is; ALA_IsSamplingLinearization does
// not move the sampling time itself, so it keeps returning 1 until this has been called often
// enough.
void ALA_SetNextLATime(void) {
  if (ALA_STUDY *st = Study()) st->nextLATime += st->period;
}
void ALA_SetFinalTime(double finalTime) {
  if (ALA_STUDY *st = Study()) st->finalTime = finalTime;
}
double ALA_GetFinalTime(void) {
  ALA_STUDY *st = Study();
  return st ? st->finalTime : 0.0;
}
int ALA_GetIndex(void) {
  ALA_STUDY *st = Study();
  return st ? st->jobIndex : 0;
}
void ALA_ResetIndex(int index) {
  if (ALA_STUDY *st = Study()) st->jobIndex = index;
}
void ALA_IncrementIndex(void) {
  if (ALA_STUDY *st = Study()) st->jobIndex += 1;
}

int ALA_IsSamplingLinearization(double t) {
  ALA_STUDY *st = Study();
  if (!st || !st->active || st->hibernating || st->everyStep) return 0;
  // The final time is compared exactly, so it matches only when t holds the very value given to
  // ALA_Init or ALA_SetFinalTime.
  return (t >= st->nextLATime || t == st->finalTime) ? 1 : 0;
}

// Decides whether the Jacobian evaluation at t should also give a linearisation. The first
// evaluations are taken alternately; later ones count only when they crowd together, a sign that
// the solver is working hard around t.
int ALA_IsJacTriggerALinearization(double t) {
  ALA_STUDY *st = Study();
  if (!st) return 0;
  const int count = st->jacobianCount;
  // A ring of the last ten times. It is written before the mode tests, so it stays complete
  // through hibernation and when the budget is used up.
  st->jacobianTimes[count % 10] = t;
  int result = 0;
  if (!st->hibernating && !st->everyStep && st->triggers <= st->maxTriggers) {
    if (count <= 10) {
      // Counts 0, 2, 4, 6, 8 and 10 trigger, which gives six linearisations at the start, before
      // the ring can support a spacing test.
      if (count % 2 == 0) {
        st->burst = 0;
        st->triggers += 1;
        result = 1;
      }
    } else {
      // Time covered by the last ten evaluations against the mean interval.
      const double span = st->jacobianTimes[count % 10] - st->jacobianTimes[(count + 1) % 10];
      // With count 20 the newest time is in slot 0 and the oldest, from count 11, in slot 1. At t
      // = 42 the mean is 42 / 21 = 2, so the ten evaluations are crowded when they span less than
      // 1.
      const double mean = t / (count + 1);
      if (0.5 * mean > span) {
        st->burst += 1;
        // Thins out the crowded evaluations: the remainder is 1 for burst values 1 and 6, and
        // those from 2 to 5 give no linearisation.
        if (st->burst % 5 == 1) {
          result = 1;
          st->triggers += 1;
        }
        if (st->burst == 6) st->burst = 0;
      }
    }
  }
  // Stops at INT_MAX because overflow of a signed int is undefined, and a negative count would
  // index outside the ring.
  if (st->jacobianCount < INT_MAX) st->jacobianCount += 1;
  return result;
}

// Runs one linearisation from start to end: kind 1 takes the implicit form, which needs yp, and
// any other kind the explicit one. The matrix passes to the job, and the job to the study's list,
// also when the linearisation failed, so that the failure still counts in the footer. Logging is
// left to ALA_PostProcessList.
void ALA_TriggerALinearAnalysis(int kind, GlobalSystem *system, int n, double t, double *y,
                                double *yp) {
  ALA_STUDY *st = Study();
  if (!st) return;
  int ok = 0;
  SparseMatrix *matrix = nullptr;
  if (kind == 1) {
    matrix = ALA_DDoLinearAnalysis(system, n, t, y, yp, &ok);
    st->modelKind = 2;
  } else {
    matrix = ALA_LDoLinearAnalysis(system, n, t, y, &ok);
    st->modelKind = 1;
  }
  ALA_Job *job = ALA_SetJob(t, matrix, ok);
  ALA_ExecJob(job);
  ALA_AddJobInList(job);
}

// Returns the state matrix over the n - fixed free states, or null with *ok = 0 when the
// evaluation fails. With no free state it succeeds with an empty matrix. The caller owns the
// result.
SparseMatrix *ALA_LDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y, int *ok) {
  int fixed = 0;
  GetNumbers(&fixed, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const int m = n - fixed;
  SparseMatrix *A = GetSparseMatrixPtr(m, m, m > 50 ? 1 : 0);
  // The flag is raised only around the evaluation and lowered on the failing path too, so ordinary
  // model evaluations do not run with it set.
  setislinearization_(1);
  *ok = 1;
  if (m > 0 && !LComputeA(system, n, m, t, y, A)) {
    FreeSparseMatrix(A);
    A = nullptr;
    *ok = 0;
  }
  setislinearization_(0);
  return A;
}

// The study linearises over every unknown (no fixed states, no controls or
// observers), whatever a linear-analysis request says.
SparseMatrix *ALA_DDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y, double *yp,
                                    int *ok) {
  // One flag chooses both the storage of E and A and the reduction routine below, and the two must
  // agree.
  const int sparse = n > 50 ? 1 : 0;
  SparseMatrix *E = GetSparseMatrixPtr(n, n, sparse);
  SparseMatrix *A = GetSparseMatrixPtr(n, n, sparse);
  SparseMatrix *B1 = nullptr, *B2 = nullptr, *B3 = nullptr, *D1 = nullptr, *D2 = nullptr,
               *D3 = nullptr;
  *ok = 0;
  if (n > 0) {
    setislinearization_(1);
    // A is evaluated only after E succeeded, and the reduction needs both. If either fails, *ok
    // stays 0 and the B and D blocks stay null.
    if (DComputeE(system, n, n, t, y, yp, 1, E) && DComputeA(system, n, n, t, y, yp, 1, A)) {
      int index = 0;
      *ok = sparse ? AttemptSparseReduction(&index, E, A, nullptr, nullptr, nullptr, nullptr, &B1,
                                            &B2, &B3, &D1, &D2, &D3)
                   : AttemptReduction(&index, E, A, nullptr, nullptr, nullptr, nullptr, &B1, &B2,
                                      &B3, &D1, &D2, &D3);
    }
    setislinearization_(0);
  }
  // A is left out of this clean-up because it is the result; it is returned even when *ok is 0,
  // and the job then frees it.
  ALA_DFinishLinearization(E, nullptr, B1, B2, B3, nullptr, nullptr, D1, D2, D3, nullptr);
  return A;
}

void ALA_DFinishLinearization(SparseMatrix *E, SparseMatrix *B, SparseMatrix *B1, SparseMatrix *B2,
                              SparseMatrix *B3, SparseMatrix *C, SparseMatrix *D, SparseMatrix *D1,
                              SparseMatrix *D2, SparseMatrix *D3, SparseMatrix *F) {
  for (SparseMatrix *m : {E, B, B1, B2, B3, C, D, D1, D2, D3, F}) FreeSparseMatrix(m);
}

// Wraps a linearisation in a job that takes over the matrix. The status runs from 0 (failed)
// through 1 (linearised) and 2 (eigenvalues ready) to 3 (logged). The arrays re and im are not
// initialised here, so they may be read only from status 2 on.
ALA_Job *ALA_SetJob(double t, SparseMatrix *matrix, int ok) {
  ALA_STUDY *st = Study();
  auto *job = static_cast<ALA_Job *>(std::calloc(1, sizeof(ALA_Job)));
  if (!job) MemoryError("LAPrepareJob");
  job->index = st ? st->jobIndex : 0;
  if (st) st->jobIndex += 1;
  job->time = t;
  job->matrix = matrix;
  // The order is taken from the matrix and not from the model, since fixed states may have been
  // left out.
  job->n = matrix ? matrix->ncols : 0;
  if (job->n > 0) {
    job->re = static_cast<double *>(std::malloc(sizeof(double) * job->n));
    job->im = static_cast<double *>(std::malloc(sizeof(double) * job->n));
    if (!job->re || !job->im) {
      ALA_ClearJob(job);
      MallocFailed("ALA_SetJob");
    }
  }
  job->status = ok ? 1 : 0;
  job->frequency = -1.0;
  job->damping = -1.0;
  return job;
}

// Eigenvalues of the linearised state matrix. A job whose linearisation
// failed keeps status 0 and gets no eigenvalues; so does one whose
// eigenvalue computation fails (with a message).
void ALA_ExecJob(ALA_Job *job) {
  if (!job || job->status == 0) return;
  const int n = job->n;
  // An empty system counts as solved, so it still gets a log line, with frequency and damping -1.
  if (n <= 0 || !job->matrix) {
    job->status = 2;
    return;
  }
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  // dgeevx overwrites its input, so it gets a dense copy and the job's matrix stays intact.
  double *a = Allocate<double>(nn, "ALA_ExecJob");
  const SparseMatrix *m = job->matrix;
  if (m->sparse) {
    std::memset(a, 0, sizeof(double) * nn);
    // Expands to the column-major layout LAPACK expects; with n = 3, row 1 of column 2 lands in
    // a[7]. The zero fill above is needed because only stored entries are copied.
    for (int c = 0; c < n; ++c)
      for (int p = 0; p < m->count[c]; ++p)
        a[static_cast<std::size_t>(c) * n + m->rows[c][p]] = m->values[c][p];
  } else {
    std::memcpy(a, m->dense, sizeof(double) * nn);
  }
  if (!AllFinite(a, nn)) {
    std::free(a);
    tvkfprintf(
        stderr,
        "No eigenvalues for the linearization at time %e: the matrix holds invalid numbers\n",
        job->time);
    job->status = 0;
    return;
  }
  const LapackEigen &lapack = Lapack();
  if (!lapack.dgeevx) {
    std::free(a);
    tvkfprintf(stderr,
               "No eigenvalues for the linearization at time %e: the eigenvalue function dgeevx_ "
               "of %s cannot be "
               "loaded (%s)\n",
               job->time, kLapackLibrary, lapack.failure.c_str());
    job->status = 0;
    return;
  }
  double *scale = Allocate<double>(n, "ALA_ExecJob");
  double *rconde = Allocate<double>(n, "ALA_ExecJob");
  double *rcondv = Allocate<double>(n, "ALA_ExecJob");
  double *vr = Allocate<double>(nn, "ALA_ExecJob");
  // n(n + 6) is the least workspace dgeevx accepts when condition numbers of the right
  // eigenvectors are requested, as the fourth "V" argument does.
  const int lwork = n * (n + 6);
  double *work = Allocate<double>(static_cast<std::size_t>(lwork), "ALA_ExecJob");
  int *iwork = Allocate<int>(2 * static_cast<std::size_t>(n), "ALA_ExecJob");
  int ilo = 0, ihi = 0, info = 0;
  double abnrm = 0.0;
  // The eigenvalues go straight into the job's re and im. Left eigenvectors are not requested, so
  // vr can stand in for that argument too. The four trailing ones are the hidden lengths of the
  // Fortran character arguments.
  lapack.dgeevx("N", "N", "V", "V", &n, a, &n, job->re, job->im, vr, &n, vr, &n, &ilo, &ihi, scale,
                &abnrm, rconde, rcondv, work, &lwork, iwork, &info, 1, 1, 1, 1);
  // All buffers are released before info is examined, so the failing and the successful path share
  // one clean-up.
  for (void *p : {static_cast<void *>(a), static_cast<void *>(scale), static_cast<void *>(rconde),
                  static_cast<void *>(rcondv), static_cast<void *>(vr), static_cast<void *>(work),
                  static_cast<void *>(iwork)})
    std::free(p);
  if (info != 0) {
    tvkfprintf(
        stderr,
        "No eigenvalues for the linearization at time %e: the eigenvalue computation failed (%d)\n",
        job->time, info);
    job->status = 0;
    return;
  }
  job->status = 2;
}

// Appends at the tail, so the list keeps the order in which linearisations were taken;
// ALA_ClearJob_After_Time relies on that. Without a study the job is freed, since nobody else
// would own it.
void ALA_AddJobInList(ALA_Job *job) {
  ALA_STUDY *st = Study();
  if (!job) return;
  if (!st) {
    ALA_ClearJob(job);
    return;
  }
  job->next = nullptr;
  ALA_Job **tail = &st->jobs;
  while (*tail) tail = &(*tail)->next;
  *tail = job;
}

void ALA_PostProcessList(void) {
  ALA_STUDY *st = Study();
  if (!st) return;
  for (ALA_Job *job = st->jobs; job; job = job->next)
    if (job->status == 2) ALA_PostProcess(job);
}

// Turns the eigenvalues of one job into its log line. The third number in the line is the largest
// frequency so far, so it depends on the order in which jobs are processed. Status 3 keeps
// ALA_PostProcessList from logging the job twice.
void ALA_PostProcess(ALA_Job *job) {
  ALA_STUDY *st = Study();
  if (!st || !job) return;
  if (st->modelKind == 1) {
    job->eulerStep = ALA_EulerStabilityTimeStep(job->n, job->re, job->im);
    if (job->eulerStep < st->minEulerStep) st->minEulerStep = job->eulerStep;
  } else {
    job->eulerStep = 0.0;
  }
  ALA_ComputeInstantaneousFrequency(job->n, job->re, job->im, &job->frequency, &job->damping);
  if (job->frequency > st->maxFrequency) st->maxFrequency = job->frequency;
  if (FILE *log = PerfLog()) {
    std::fprintf(log, "LA;%025.14e;%025.14e;%025.14e;%025.14e\n", job->time, job->frequency,
                 st->maxFrequency, job->damping);
    tvk::FlushPerfLog(GetGlobalSystem());
  }
  job->status = 3;
}

// Largest explicit Euler step that is stable for all decaying modes. From |1 + h*lambda| <= 1
// follows h <= -2 re / |lambda|^2, and the smallest bound wins: -10 gives 0.2, and -1 + 3i gives 2
// / 10 = 0.2 as well. Returns 1e30 when no mode sets a bound.
double ALA_EulerStabilityTimeStep(int n, const double *re, const double *im) {
  ALA_STUDY *st = Study();
  double h = 1e30;
  for (int i = 0; i < n; ++i) {
    // Modes that do not decay, including zero eigenvalues, have no stable step; they only mark the
    // study as unstable. The margin also keeps the divisor below from being zero.
    if (re[i] < -1e-12) {
      const double step = -2.0 * re[i] / (re[i] * re[i] + im[i] * im[i]);
      if (step < h) h = step;
    } else if (st) {
      st->instability = 1;
    }
  }
  return h;
}

// Uses the eigenvalue of largest magnitude; on a tie, as with a conjugate pair, the first one
// stays. For -3 + 4i the magnitude is 5, the frequency 5 / (2 pi), about 0.796, and the damping 3
// / 5 = 0.6. If all eigenvalues are zero, the frequency is 0 and the damping -1.
void ALA_ComputeInstantaneousFrequency(int n, const double *re, const double *im, double *frequency,
                                       double *damping) {
  double largest = -1.0;
  int at = -1;
  for (int i = 0; i < n; ++i) {
    const double magnitude = std::sqrt(re[i] * re[i] + im[i] * im[i]);
    if (magnitude > largest) {
      largest = magnitude;
      at = i;
    }
  }
  if (at < 0) {
    // No eigenvalue: no frequency and no damping.
    *frequency = -1.0;
    *damping = -1.0;
    return;
  }
  *frequency = largest / kTwoPi;
  *damping = largest != 0.0 ? -re[at] / largest : -1.0;
}

// Takes the study back to before t, dropping jobs at t or later. The scan stops at the first such
// job, so the list must be in time order. The first job is kept whatever its time. With jobs at 0,
// 1, 2 and 3 and t = 2, those at 0 and 1 remain; with period 1 and a next sample at 4, sampling
// resumes at 2.
void ALA_ClearJob_After_Time(double t) {
  ALA_STUDY *st = Study();
  if (!st || !st->active || !st->jobs) return;
  ALA_Job *keep = st->jobs;
  while (keep->next && keep->next->time < t) keep = keep->next;
  ALA_Job *rest = keep->next;
  keep->next = nullptr;
  FreeJobList(rest);
  st->jobIndex = keep->index + 1;
  ALA_ResetTime(keep->time);
}

// Moves a sampling time later than t back in whole periods, to the first one after t, so the
// original grid is kept. A period that is not positive is refused, as the loop would not end with
// it.
void ALA_ResetTime(double t) {
  ALA_STUDY *st = Study();
  if (!st || !(st->period > 0.0)) return;
  double x = st->nextLATime;
  // Covers very long distances in one jump, leaving the loop only the last few periods.
  if (x > t && (x - t) / st->period > 1e6) x -= std::floor((x - t) / st->period) * st->period;
  while (x > t) x -= st->period;
  st->nextLATime = x + st->period;
}

// Returns the length of the list, not a status.
int ALA_StatusOfList(ALA_Job *first) {
  int count = 0;
  for (ALA_Job *job = first; job; job = job->next) ++count;
  return count;
}

// Comparator for qsort over an array of job pointers, hence the double indirection.
int ALA_Compare(const void *a, const void *b) {
  const double ta = (*static_cast<ALA_Job *const *>(a))->time;
  const double tb = (*static_cast<ALA_Job *const *>(b))->time;
  if (ta > tb) return 1;
  if (ta == tb) return 0;
  return -1;  // less, or unordered
}

// Sorts by time through a temporary array of pointers and then relinks the jobs, which themselves
// do not move. The early return guarantees at least one element for the accesses to order[0] and
// order[count - 1]. qsort is not stable, so jobs with equal times may change places.
void ALA_OrderList(void) {
  ALA_STUDY *st = Study();
  if (!st || !st->jobs) return;
  const int count = ALA_StatusOfList(st->jobs);
  ALA_Job **order = Allocate<ALA_Job *>(static_cast<std::size_t>(count), "ALA_OrderList");
  int k = 0;
  for (ALA_Job *job = st->jobs; job; job = job->next) order[k++] = job;
  std::qsort(order, static_cast<std::size_t>(count), sizeof(ALA_Job *), ALA_Compare);
  for (k = 0; k + 1 < count; ++k) order[k]->next = order[k + 1];
  order[count - 1]->next = nullptr;
  st->jobs = order[0];
  std::free(order);
}

// Frees the job with the matrix and arrays it owns, but does not unlink it; a listed job must be
// detached first.
void ALA_ClearJob(ALA_Job *job) {
  if (!job) return;
  FreeSparseMatrix(job->matrix);
  std::free(job->re);
  std::free(job->im);
  std::free(job);
}

// Writes the footer when the study is active and a log is open, and frees the jobs in either case.
// The study itself survives until tvk::FreeAlaStudy.
void ALA_Finalize(void) {
  ALA_STUDY *st = Study();
  if (!st) return;
  FILE *log = PerfLog();
  if (st->active && log) {
    ALA_OrderList();
    const int count = ALA_StatusOfList(st->jobs);
    std::fputs("   <footer>\n", log);
    // modelKind is still 0 when no linearisation was ever triggered, and then neither branch
    // writes Euler step lines.
    if (st->modelKind == 1) {
      if (st->minEulerStep < 1e10) {
        std::fputs("      <euler_step_computation>valid</euler_step_computation>\n", log);
        std::fprintf(log, "      <max_euler_step>%025.14e</max_euler_step>\n", st->minEulerStep);
      } else {
        std::fputs("      <euler_step_computation>invalid</euler_step_computation>\n", log);
      }
      std::fputs(st->instability ? "      <numerical_instability>yes</numerical_instability>\n"
                                 : "      <numerical_instability>no</numerical_instability>\n",
                 log);
    } else if (st->modelKind == 2) {
      std::fputs("      <euler_step_computation>not_available</euler_step_computation>\n", log);
    }
    std::fprintf(log, "      <number_of_la>%d</number_of_la>\n", count);
    if (st->writeEigenvalues == 1) {
      std::fputs("      <eigenvalues>\n", log);
      for (ALA_Job *job = st->jobs; job; job = job->next) {
        std::fprintf(log, "         <eigenvalue t=\"%025.14e\">\n", job->time);
        // A failed job keeps its element but without points, because its arrays hold no usable
        // eigenvalues; it is still included in number_of_la.
        if (job->status >= 2)
          for (int i = 0; i < job->n; ++i)
            std::fprintf(log, "            <point x=\"%025.14e\" y=\"%025.14e\"/>\n", job->re[i],
                         job->im[i]);
        std::fputs("         </eigenvalue>\n", log);
      }
      std::fputs("      </eigenvalues>\n", log);
      std::fflush(log);
    }
    std::fputs("   </footer>\n", log);
  }
  FreeJobs(st);
}
}

namespace tvk {
void FreeAlaStudy(ALA_STUDY *study) {
  if (!study) return;
  FreeJobs(study);
  std::free(study);
}
}  // namespace tvk
