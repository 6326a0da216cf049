// Benchmark of the tossvik model's derivative function under our ODE driver
// and under SUNDIALS CVODE (BDF, dense difference-quotient Jacobian) over
// the valve-open interval 0.6-2.4 s of the example (no switching: the spool
// sits on its upper stop, the load climbs and settles). The model is set up
// through the template's exports on a copy of examples/tossvik and run to
// 0.6 s; both integrators then start from that state. Accuracy is the
// largest error over 100 output times against a CVODE run at 1e-12; CVODE's
// tolerance is the loosest of a ladder whose error is no larger than ours
// (the table says when that error is well below ours, or when no tolerance
// of the ladder reached it).
// Also prints the time of one localJFunctionEval column against one full
// evaluation and the allocations per step of our driver.
//
//   bench_tossvik [tolerance]        (default 1e-6, the example's)
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/ode_driver.h"
#include "template/explicit/explicit_template.h"
#include "template/model_descriptor.h"

#include "bench/common/alloc_counter.h"

#include "template/model_exports.h"
#include "bench/common/model_text.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kN = 6;
constexpr double kStart = 0.6, kEnd = 2.4;
constexpr int kOutputs = 100;

double OutputTime(int k) { return kStart + (kEnd - kStart) * k / kOutputs; }

struct Result {
  long steps = 0, evaluations = 0, jacobians = 0, allocations = 0;
  double error = 0.0, seconds = 0.0, tolerance = 0.0;
};

GlobalSystem *g_system = nullptr;
double g_y0[kN];
std::vector<std::vector<double>> g_reference;  // states at the output times
double g_rows[kOutputs + 1][kN];               // states of our run at the output times
int g_rowCount = 0;

// Error against the reference at output k: |dy| / (1e-6 + |ref|) over the
// chamber and load states (states near zero count with an absolute error).
// The spool sits on its stop throughout, where its two states are held by
// the end stop's discontinuity handling, which CVODE does not run.
double ErrorAt(int k, const double *y) {
  double e = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double ref = g_reference[size_t(k)][size_t(i)];
    e = std::fmax(e, std::fabs(y[i] - ref) / (1e-6 + std::fabs(ref)));
  }
  return e;
}

// --- our driver ------------------------------------------------------------

void KeepRow(GlobalSystem *, double, double *y, double *, int *) {
  if (g_rowCount <= kOutputs) std::memcpy(g_rows[g_rowCount++], y, sizeof g_rows[0]);
}

Result RunOurs(double tol) {
  Result r;
  r.tolerance = tol;
  GlobalSystem *s = g_system;
  RunParams *rp = s->runParams;
  const TvkResultsRowHook saved = s->resultsRowHook;
  s->resultsRowHook = KeepRow;
  double elapsed = 0.0;
  int runs = 0;
  do {
    g_rowCount = 0;
    rp->printInterval = (kEnd - kStart) / kOutputs;
    rp->tolerance = tol;
    rp->maxTimeStep = 0.0;
    tvkSetupTolerance(rp);
    setfinaltime_(kEnd);
    *TvkCosimulationSampleTime() = kEnd;
    std::memcpy(s->states, g_y0, sizeof g_y0);
    s->time = kStart;
    s->coldStart = 1;
    IntegrateInit(s, kStart, kStart);
    const int64_t evaluations0 = s->runStats->functionEvaluations;
    const int64_t jacobians0 = s->runStats->jacobianEvaluations;
    int64_t steps0 = 0;
    for (int64_t c : s->runStats->adamsSteps) steps0 += c > 0 ? c : 0;
    for (int64_t c : s->runStats->bdfSteps) steps0 += c > 0 ? c : 0;
    const long allocationsBefore = g_allocs;
    const auto start = Clock::now();
    IntegrateStep(s, kStart, kEnd);
    elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    const long allocationsDuring = g_allocs - allocationsBefore;
    int64_t steps = 0;
    for (int64_t c : s->runStats->adamsSteps) steps += c > 0 ? c : 0;
    for (int64_t c : s->runStats->bdfSteps) steps += c > 0 ? c : 0;
    r.steps = long(steps - steps0);
    r.evaluations = long(s->runStats->functionEvaluations - evaluations0);
    r.jacobians = long(s->runStats->jacobianEvaluations - jacobians0);
    r.error = 0.0;
    for (int k = 1; k < g_rowCount; ++k) r.error = std::fmax(r.error, ErrorAt(k, g_rows[k]));
    if (runs > 0) r.allocations = allocationsDuring;  // work areas are made in the first run
    ++runs;
  } while (elapsed < 0.5 || runs < 3);
  r.seconds = elapsed / runs;
  s->resultsRowHook = saved;
  return r;
}

// --- CVODE -----------------------------------------------------------------

int CvRhs(sunrealtype t, N_Vector y, N_Vector ydot, void *) {
  int mode = 1;
  tvkModelDescriptor.derivative(g_system, N_VGetArrayPointer(ydot), N_VGetArrayPointer(y), t,
                                &mode);
  return 0;
}

Result RunCvode(double tol, SUNContext ctx, std::vector<std::vector<double>> *outputs = nullptr) {
  Result r;
  r.tolerance = tol;
  double elapsed = 0.0;
  int runs = 0;
  do {
    N_Vector y = N_VNew_Serial(kN, ctx);
    std::memcpy(N_VGetArrayPointer(y), g_y0, sizeof g_y0);
    void *mem = CVodeCreate(CV_BDF, ctx);
    CVodeInit(mem, CvRhs, kStart, y);
    CVodeSStolerances(mem, tol, tol);
    CVodeSetMaxNumSteps(mem, 100000000);
    CVodeSetStopTime(mem, kEnd);
    SUNMatrix A = SUNDenseMatrix(kN, kN, ctx);
    SUNLinearSolver LS = SUNLinSol_Dense(y, A, ctx);
    CVodeSetLinearSolver(mem, LS, A);
    double error = 0.0, t = kStart;
    if (outputs) outputs->assign(1, std::vector<double>(g_y0, g_y0 + kN));
    const auto start = Clock::now();
    for (int k = 1; k <= kOutputs; ++k) {
      if (CVode(mem, OutputTime(k), y, &t, CV_NORMAL) < 0) break;
      const double *values = N_VGetArrayPointer(y);
      if (outputs)
        outputs->emplace_back(values, values + kN);
      else
        error = std::fmax(error, ErrorAt(k, values));
    }
    elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    long nst = 0, nfe = 0, nje = 0, nfeLS = 0;
    CVodeGetNumSteps(mem, &nst);
    CVodeGetNumRhsEvals(mem, &nfe);
    CVodeGetNumJacEvals(mem, &nje);
    CVodeGetNumLinRhsEvals(mem, &nfeLS);
    r.steps = nst;
    r.evaluations = nfe + nfeLS;
    r.jacobians = nje;
    r.error = error;
    CVodeFree(&mem);
    SUNLinSolFree(LS);
    SUNMatDestroy(A);
    N_VDestroy(y);
    ++runs;
  } while (!outputs && (elapsed < 0.5 || runs < 3));
  r.seconds = elapsed / runs;
  return r;
}

Result CvodeAtEqualAccuracy(double tol, double target, SUNContext ctx) {
  Result best;
  for (int j = 8; j >= -16; --j) {
    best = RunCvode(tol * std::pow(10.0, j / 4.0), ctx);
    if (best.error <= target) break;
  }
  return best;
}

// Seconds per call of f, repeated until half a second has passed.
template <typename F>
double SecondsPerCall(F f) {
  long calls = 0;
  const auto start = Clock::now();
  double elapsed = 0.0;
  do {
    for (int i = 0; i < 1000; ++i) f();
    calls += 1000;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < 0.5);
  return elapsed / double(calls);
}

}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  const double tol = argc > 1 ? std::atof(argv[1]) : 1e-6;
  const std::filesystem::path source = std::filesystem::path(TVK_SOURCE_DIR) / "examples/tossvik";
  char pattern[] = "/tmp/tvk_bench_tossvik_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
    std::filesystem::copy_file(source / (std::string("tossvik") + suffix),
                               dir / (std::string("tossvik") + suffix));
  const std::string base = (dir / "tossvik_").string();
  int sizes[4];
  TVKInitSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3]);
  _constructFileNames(base.c_str(), nullptr);
  _changeResultFileName((base + ".results").c_str());
  TVKSetFinalTime(4.0);
  if (OXTALInitModel(0.0, 0.01, 0.01, 1e-6, 0, 2, 0, 0, 8, 0, 0, 0, nullptr, nullptr) != 0 ||
      OXTALdoAStep2(kStart, 0, 0, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "the example did not run to %g s\n", kStart);
    return 1;
  }
  g_system = GetGlobalSystem();
  std::memcpy(g_y0, g_system->states, sizeof g_y0);

  SUNContext ctx = nullptr;
  SUNContext_Create(nullptr, &ctx);
  RunCvode(1e-12, ctx, &g_reference);

  std::printf(
      "tossvik %g-%g s (valve open): our ODE driver at tolerance %g (mixed) against CVODE\n"
      "(BDF, dense difference-quotient Jacobian) at the loosest tolerance of the ladder\n"
      "%g x 10^(j/4), j = 8 down to -16, whose error is no larger than ours; error = largest\n"
      "|dy|/(1e-6+|y|) over %d output times against CVODE at 1e-12\n\n",
      kStart, kEnd, tol, tol, kOutputs);
  const Result ours = RunOurs(tol);
  const Result cv = CvodeAtEqualAccuracy(tol, ours.error, ctx);
  std::printf("%-6s %8s %7s %8s %5s %9s %10s %12s\n", "", "tol", "steps", "f evals", "jacs",
              "error", "time [s]", "alloc/step");
  std::printf("%-6s %8.1e %7ld %8ld %5ld %9.2e %10.3e %12.3f\n", "ours", ours.tolerance, ours.steps,
              ours.evaluations, ours.jacobians, ours.error, ours.seconds,
              double(ours.allocations) / double(ours.steps));
  std::printf("%-6s %8.1e %7ld %8ld %5ld %9.2e %10.3e %12s\n", "CVODE", cv.tolerance, cv.steps,
              cv.evaluations, cv.jacobians, cv.error, cv.seconds, "-");
  std::printf("ratio ours/CVODE: time per run %.2f, time per step %.2f\n",
              ours.seconds / cv.seconds,
              (ours.seconds / double(ours.steps)) / (cv.seconds / double(cv.steps)));
  if (cv.error > ours.error)
    std::printf(
        "(no tolerance of the ladder brought CVODE's error down to ours: CVODE is the "
        "less accurate run)\n\n");
  else if (cv.error < 0.5 * ours.error)
    std::printf(
        "(CVODE's error is %.2f of ours: the times compare CVODE at the more accurate "
        "run, not at equal accuracy)\n\n",
        cv.error / ours.error);
  else
    std::printf("\n");

  // One full evaluation against one column, on the state at 0.6 s.
  double y[kN], dot[kN];
  std::memcpy(y, g_y0, sizeof y);
  int mode = 1;
  tvkModelDescriptor.derivative(g_system, dot, y, kStart, &mode);
  const long allocationsBefore = g_allocs;
  const double full = SecondsPerCall([&] {
    int m = 1;
    tvkModelDescriptor.derivative(g_system, dot, y, kStart, &m);
  });
  double column[kN];
  double perColumn[kN];
  for (int j = 0; j < kN; ++j)
    perColumn[j] = SecondsPerCall([&] {
      std::memcpy(column, dot, sizeof column);
      tvkModelDescriptor.derivativeColumn(g_system, column, y, kStart, j);
    });
  const long evaluationAllocations = g_allocs - allocationsBefore;
  std::printf("one full evaluation %.1f ns; one column:", full * 1e9);
  for (int j = 0; j < kN; ++j)
    std::printf(" %d: %.1f ns (%.2f)", j, perColumn[j] * 1e9, perColumn[j] / full);
  std::printf("\nallocations during the evaluations above: %ld\n", evaluationAllocations);

  SUNContext_Free(&ctx);
  OXTALTerminate();
  TVKSignalModelUnload();
  std::filesystem::remove_all(dir);
  return 0;
}
