// Benchmark of the ODE solver against SUNDIALS CVODE on the same right-hand
// sides: Adams for the non-stiff problem, BDF with a dense difference-quotient
// Jacobian for the stiff ones. Our solver runs at a given tolerance; CVODE's
// tolerance is then chosen as the loosest of a ladder of tolerances whose
// error at the end time is no larger than ours (the heading says so). Prints
// steps, evaluations, Jacobians, error, wall time per run and the ratio of
// the times per step (ours / CVODE), and counts the allocations made while
// our solver integrates.
//
//   ode_vs_cvode [tolerance]        (default 1e-8)
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunnonlinsol/sunnonlinsol_fixedpoint.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "tests/runtime/solvers/ode_problems.h"
#include "runtime/solvers/ode_driver.h"
#include "runtime/solvers/ode_solver.h"

#include "bench/common/alloc_counter.h"

namespace {

using tvk::test::OdeProblem;
using Clock = std::chrono::steady_clock;

struct Result {
  long steps = 0, evaluations = 0, jacobians = 0, allocations = 0;
  double error = 0.0, seconds = 0.0, tolerance = 0.0;
};

// Error of y against the reference: max over the components of
// |y - ref| / (1e-6 + |ref|), so that components that decay to zero count
// with an absolute error.
double ErrorOf(const OdeProblem &p, const double *y) {
  double e = 0.0;
  for (int i = 0; i < p.n; ++i)
    e = std::fmax(e, std::fabs(y[i] - p.reference[i]) / (1e-6 + std::fabs(p.reference[i])));
  return e;
}

// --- our solver -----------------------------------------------------------

const OdeProblem *current = nullptr;
long evaluations = 0;
std::vector<double> scratch;

void Derivatives(GlobalSystem *, double *d, double *y, double t, int *) {
  ++evaluations;
  current->rhs(t, y, d);
}
void Column(GlobalSystem *, double *column, double *y, double t, int) {
  ++evaluations;
  current->rhs(t, y, column);
}
void NoRow(GlobalSystem *, double, double *, double *, int *) {}

Result RunOurs(const OdeProblem &p, double tol) {
  Result r;
  r.tolerance = tol;
  double elapsed = 0.0;
  int runs = 0;
  do {
    current = &p;
    tvk::ResetRunParamStatics();
    GlobalSystem *s = InitGlobalSystem(p.n, p.n, p.n, 0);
    SetGlobalSystem(s);
    s->derivativeFunction = Derivatives;
    s->derivativeColumnFunction = Column;
    s->resultsRowHook = NoRow;
    RunParams *rp = s->runParams;
    rp->printInterval = p.tEnd / 100;
    rp->tolerance = tol;
    rp->monitorMode = 2;
    rp->finalTime = p.tEnd;
    ValidateRuntype(8);
    RegisterRunParams(0, tol, 0, 0, 0, 0, 8, 2, rp->printInterval, 0.0, 0.0, 0.0);
    tvkSetupTolerance(rp);
    setfinaltime_(p.tEnd);
    std::memcpy(s->states, p.y0.data(), sizeof(double) * p.n);
    s->firstCall = 1;
    s->coldStart = 1;
    IntegrateInit(s, 0.0, 0.0);
    evaluations = 0;
    const long allocationsBefore = g_allocs;
    const auto start = Clock::now();
    IntegrateStep(s, 0.0, p.tEnd);
    elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    const long allocationsDuring = g_allocs - allocationsBefore;
    const RunStatsStruct *st = s->runStats;
    r.steps = 0;
    for (int64_t c : st->adamsSteps) r.steps += c;
    for (int64_t c : st->bdfSteps) r.steps += c;
    r.jacobians = st->jacobianEvaluations;
    r.evaluations = evaluations;
    r.error = ErrorOf(p, s->states);
    // buffers sized on first use are made in the first run
    if (runs > 0) r.allocations = allocationsDuring;
    DeleteGlobalSystem(s);
    SetGlobalSystem(nullptr);
    ++runs;
  } while (elapsed < 0.3 || runs < 3);
  r.seconds = elapsed / runs;
  return r;
}

// --- CVODE ----------------------------------------------------------------

int CvRhs(sunrealtype t, N_Vector y, N_Vector ydot, void *data) {
  static_cast<const OdeProblem *>(data)->rhs(t, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot));
  return 0;
}

Result RunCvode(const OdeProblem &p, double tol, SUNContext ctx) {
  Result r;
  r.tolerance = tol;
  double elapsed = 0.0;
  int runs = 0;
  do {
    N_Vector y = N_VNew_Serial(p.n, ctx);
    std::memcpy(N_VGetArrayPointer(y), p.y0.data(), sizeof(double) * p.n);
    void *mem = CVodeCreate(p.stiff ? CV_BDF : CV_ADAMS, ctx);
    CVodeInit(mem, CvRhs, 0.0, y);
    CVodeSStolerances(mem, tol, tol);
    CVodeSetUserData(mem, const_cast<OdeProblem *>(&p));
    CVodeSetMaxNumSteps(mem, 100000000);
    SUNMatrix A = nullptr;
    SUNLinearSolver LS = nullptr;
    SUNNonlinearSolver NLS = nullptr;
    if (p.stiff) {
      A = SUNDenseMatrix(p.n, p.n, ctx);
      LS = SUNLinSol_Dense(y, A, ctx);
      CVodeSetLinearSolver(mem, LS, A);
    } else {
      NLS = SUNNonlinSol_FixedPoint(y, 0, ctx);
      CVodeSetNonlinearSolver(mem, NLS);
    }
    const auto start = Clock::now();
    double t = 0.0;
    for (int k = 1; k <= 100; ++k) {
      const double tout = k == 100 ? p.tEnd : k * (p.tEnd / 100);
      if (CVode(mem, tout, y, &t, CV_NORMAL) < 0) break;
    }
    elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    long nst = 0, nfe = 0, nje = 0, nfeLS = 0;
    CVodeGetNumSteps(mem, &nst);
    CVodeGetNumRhsEvals(mem, &nfe);
    if (p.stiff) {
      CVodeGetNumJacEvals(mem, &nje);
      CVodeGetNumLinRhsEvals(mem, &nfeLS);
    }
    r.steps = nst;
    r.evaluations = nfe + nfeLS;
    r.jacobians = nje;
    r.error = ErrorOf(p, N_VGetArrayPointer(y));
    CVodeFree(&mem);
    if (LS) SUNLinSolFree(LS);
    if (A) SUNMatDestroy(A);
    if (NLS) SUNNonlinSolFree(NLS);
    N_VDestroy(y);
    ++runs;
  } while (elapsed < 0.3 || runs < 3);
  r.seconds = elapsed / runs;
  return r;
}

// The loosest CVODE tolerance of the ladder tol * 10^(j/4) whose error does
// not exceed the target; the tightest when none reaches it.
Result CvodeAtEqualAccuracy(const OdeProblem &p, double tol, double target, SUNContext ctx) {
  Result best;
  for (int j = 8; j >= -16; --j) {
    best = RunCvode(p, tol * std::pow(10.0, j / 4.0), ctx);
    if (best.error <= target) break;
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  const double tol = argc > 1 ? std::atof(argv[1]) : 1e-8;
  tvkInstallFprintf(nullptr);  // the solver's progress texts are not wanted here
  SUNContext ctx = nullptr;
  SUNContext_Create(nullptr, &ctx);
  std::printf(
      "ODE solver against CVODE; our tolerance %g (mixed), CVODE at the loosest tolerance of\n"
      "the ladder %g x 10^(j/4), j = 8 down to -16, whose error at the end time is no larger\n"
      "than ours (so at most ours, not equal to it)\n\n",
      tol, tol);
  std::printf("%-10s %-6s | %7s %8s %5s %9s %10s %6s | %8s %7s %8s %5s %9s %10s | %9s %9s\n",
              "problem", "CVODE", "steps", "f evals", "jacs", "error", "time [s]", "alloc", "tol",
              "steps", "f evals", "jacs", "error", "time [s]", "per step", "per run");
  std::string unreached;
  for (const OdeProblem &p : tvk::test::ReferenceProblems()) {
    const Result ours = RunOurs(p, tol);
    const Result cv = CvodeAtEqualAccuracy(p, tol, ours.error, ctx);
    if (cv.error > ours.error) unreached += " " + p.name;
    const double perStep = (ours.seconds / ours.steps) / (cv.seconds / cv.steps);
    const double perRun = ours.seconds / cv.seconds;
    std::printf(
        "%-10s %-6s | %7ld %8ld %5ld %9.2e %10.3e %6ld | %8.1e %7ld %8ld %5ld %9.2e %10.3e | %9.2f "
        "%9.2f\n",
        p.name.c_str(), p.stiff ? "BDF" : "Adams", ours.steps, ours.evaluations, ours.jacobians,
        ours.error, ours.seconds, ours.allocations, cv.tolerance, cv.steps, cv.evaluations,
        cv.jacobians, cv.error, cv.seconds, perStep, perRun);
  }
  std::printf(
      "\nalloc: allocations made while our solver integrated (after the first run).\n"
      "per step: (our time / our steps) / (CVODE time / CVODE steps); per run: time ratio.\n");
  if (!unreached.empty())
    std::printf("no tolerance of the ladder brought CVODE's error down to ours for:%s\n",
                unreached.c_str());
  SUNContext_Free(&ctx);
  return 0;
}
