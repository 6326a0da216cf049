// The harness of the DAE benchmarks: one residual problem integrated by our
// DAE driver and by SUNDIALS IDA, with steps, residual evaluations,
// Jacobians, the error against independent truth and the wall time of
// each. A problem gives its residual as a function of (t, y, y', G); a
// model whose residual needs its own system record (its variables, its
// submodels' stores) gives that record's set-up and residual hooks instead.
#pragma once

#include <ida/ida.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/dae_driver.h"
#include "runtime/solvers/dense_lu.h"
#include "bench/common/model_text.h"

namespace daebench {

struct Problem {
  std::string name;
  int nstates, n;
  std::vector<int> isConstraint;
  std::vector<double> y0;
  double tFinal, print, rtol, atol;
  int band;  // half bandwidth for IDA (0: dense)
  std::function<void(double, const double *, const double *, double *)> res;
  std::function<double(double, const double *)> error;  // against truth at tFinal
  // Rows that depend on unknown j (the model's per-column function evaluates
  // only these); empty: all rows.
  std::function<void(int j, std::vector<int> &rows)> dependents;
  std::function<double(int row, double, const double *, const double *)>
      resRow;  // one residual row
  // A model with a system record of its own: the number of its variables,
  // the set-up of a new record (parameters, submodel initialisation, start
  // values of the unknowns) and its residual and column functions, which
  // our solver calls with its own mode word.
  int nvars = 0;
  std::function<void(GlobalSystem *)> prepare{};
  TvkResidualFunction residual = nullptr;
  TvkResidualColumnFunction column = nullptr;
};

// Allocation counting, when the benchmark program links the counting
// allocator; otherwise allocations are not counted.
inline long (*g_allocationCount)() = nullptr;

struct Result {
  long steps = 0, res = 0, jacs = 0;
  double error = 0, seconds = 0, initSeconds = 0;
  long allocs = -1;
  std::vector<double> start;  // the consistent start values (ours)
  std::vector<double> final;  // the unknowns at the final time (ours)
};

// ---- ours ------------------------------------------------------------------
inline Problem *g_problem = nullptr;
inline long g_res = 0;
inline int Quiet(FILE *, const char *, va_list) { return 0; }

inline void OurRes(GlobalSystem *s, double t, const double *y, const double *yp, double *g,
                   int *ires) {
  ++g_res;
  if (g_problem->residual)
    g_problem->residual(s, t, y, yp, g, ires);
  else
    g_problem->res(t, y, yp, g);
}
// The per-column function: like generated code, it evaluates only what
// unknown j reaches (here: the rows that depend on it, each from its own
// stencil) and leaves the other entries alone.
inline std::vector<int> g_rows;
inline void OurColumn(GlobalSystem *s, double t, const double *y, const double *yp, double *g,
                      int j) {
  ++g_res;
  if (g_problem->column) {
    g_problem->column(s, t, y, yp, g, j);
    return;
  }
  if (!g_problem->dependents) {
    g_problem->res(t, y, yp, g);
    return;
  }
  g_problem->dependents(j, g_rows);
  for (int r : g_rows) g[r] = g_problem->resRow(r, t, y, yp);
}
inline void NoRow(GlobalSystem *, double, double *, double *, int *) {}

inline Result RunOurs(Problem &p, bool countAllocs, std::vector<double> *rtolOut,
                      std::vector<double> *atolOut, double tolScale = 1.0) {
  g_problem = &p;
  g_res = 0;
  tvkInstallFprintf(Quiet);
  GlobalSystem *s = InitGlobalSystem(p.nstates, p.nvars > 0 ? p.nvars : p.n, p.n, 0);
  SetGlobalSystem(s);
  s->exitHook = [](GlobalSystem *, int code) { throw tvk::FatalExit{code}; };
  s->residualFunction = OurRes;
  s->residualColumnFunction = OurColumn;
  s->resultsRowHook = NoRow;
  RegisterRunParams(0, p.rtol, 0, 0, 0, 0, TVK_RUN_DYNAMIC, 2, p.print, 0.0, p.tFinal, 1e30);
  ValidateRuntype(TVK_RUN_DYNAMIC);
  setfinaltime_(p.tFinal);
  for (int i = 0; i < p.n; ++i) s->states[i] = p.y0[i];
  if (p.prepare) p.prepare(s);
  std::vector<int> isc = p.isConstraint;
  if (isc.empty()) isc.assign(p.n, 0);
  std::vector<int> iwork(p.n + 21, 0);
  const int n = p.n, lrw = 40 + 9 * n + n * n;
  Result r;
  auto start = std::chrono::steady_clock::now();
  DIntegrateInit(s, p.nstates, 0.0, p.tFinal, p.print, s->states, s->derivatives, 1e30, n,
                 iwork.data(), d1mach(), p.rtol, p.atol, 0, n + 21, lrw, 0, 0, 2, 0, isc.data());
  r.initSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.start.assign(s->states, s->states + n);
  auto *w = static_cast<ImplicitSolverMember *>(s->solverMember);
  for (int i = 0; i < n; ++i) {  // mixed tolerances as given to both solvers
    w->relTol[i] = p.rtol * tolScale;
    w->absTol[i] = p.atol * tolScale;
  }
  if (rtolOut) *rtolOut = std::vector<double>(w->relTol, w->relTol + n);
  if (atolOut) *atolOut = std::vector<double>(w->absTol, w->absTol + n);
  double t = 0.0;
  const double tMid = countAllocs ? p.tFinal / 2 : p.tFinal;
  DIntegrateStep(s, p.nstates, t, tMid, p.print, s->states, s->derivatives, 1e30, n, iwork.data(),
                 d1mach(), p.rtol, p.atol, 0, n + 21, lrw, 0, 0, 2, 0, 1, isc.data(),
                 &s->interruptRequested);
  if (countAllocs && g_allocationCount) {
    const long before = g_allocationCount();
    DIntegrateStep(s, p.nstates, tMid, p.tFinal, p.print, s->states, s->derivatives, 1e30, n,
                   iwork.data(), d1mach(), p.rtol, p.atol, 0, n + 21, lrw, 0, 0, 2, 0, 0,
                   isc.data(), &s->interruptRequested);
    r.allocs = g_allocationCount() - before;
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (int i = 0; i < 5; ++i) r.steps += w->bdfSteps[i];
  r.res = g_res;
  r.jacs = s->runStats->jacobianEvaluations;
  r.error = p.error(p.tFinal, s->states);
  r.final.assign(s->states, s->states + n);
  // The end of the run and the unload, as the model template does them.
  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  FreeImplicitSolverMember(s);
  DeleteGlobalSystem(s);
  SetGlobalSystem(nullptr);
  benchtext::ModelTextToStandardError();
  return r;
}

// ---- IDA -------------------------------------------------------------------
inline long g_idaRes = 0;
inline int IdaRes(sunrealtype t, N_Vector y, N_Vector yp, N_Vector rr, void *) {
  ++g_idaRes;
  g_problem->res(t, N_VGetArrayPointer(y), N_VGetArrayPointer(yp), N_VGetArrayPointer(rr));
  return 0;
}

inline Result RunIda(Problem &p, double rtol, double atol, std::vector<double> *yOut = nullptr,
                     const std::vector<double> *atolVec = nullptr) {
  g_problem = &p;
  g_idaRes = 0;
  Result r;
  SUNContext ctx;
  SUNContext_Create(nullptr, &ctx);
  const int n = p.n;
  N_Vector y = N_VNew_Serial(n, ctx), yp = N_VNew_Serial(n, ctx), id = N_VNew_Serial(n, ctx);
  // Consistent start: the algebraic start values are consistent and every
  // differential equation reads f - y', so y'(0) = G(0, y0, 0).
  std::vector<double> zero(n, 0.0), g0(n);
  p.res(0.0, p.y0.data(), zero.data(), g0.data());
  for (int i = 0; i < n; ++i) {
    const bool alg = !p.isConstraint.empty() && p.isConstraint[i];
    NV_Ith_S(y, i) = p.y0[i];
    NV_Ith_S(yp, i) = alg ? 0.0 : g0[i];
    NV_Ith_S(id, i) = alg ? 0.0 : 1.0;
  }
  auto start = std::chrono::steady_clock::now();
  void *mem = IDACreate(ctx);
  IDAInit(mem, IdaRes, 0.0, y, yp);
  N_Vector av = N_VNew_Serial(n, ctx);
  for (int i = 0; i < n; ++i) NV_Ith_S(av, i) = atolVec ? (*atolVec)[i] : atol;
  IDASVtolerances(mem, rtol, av);
  SUNMatrix A = p.band ? SUNBandMatrix(n, p.band, p.band, ctx) : SUNDenseMatrix(n, n, ctx);
  SUNLinearSolver LS = p.band ? SUNLinSol_Band(y, A, ctx) : SUNLinSol_Dense(y, A, ctx);
  IDASetLinearSolver(mem, LS, A);
  IDASetId(mem, id);
  IDASetMaxNumSteps(mem, 500000);
  double t = 0.0;
  IDASolve(mem, p.tFinal, &t, y, yp, IDA_NORMAL);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long v = 0;
  IDAGetNumSteps(mem, &v);
  r.steps = v;
  r.res = g_idaRes;
  IDAGetNumJacEvals(mem, &v);
  r.jacs = v;
  r.error = p.error(p.tFinal, N_VGetArrayPointer(y));
  if (yOut) yOut->assign(N_VGetArrayPointer(y), N_VGetArrayPointer(y) + n);
  IDAFree(&mem);
  SUNLinSolFree(LS);
  SUNMatDestroy(A);
  N_VDestroy(y);
  N_VDestroy(yp);
  N_VDestroy(id);
  N_VDestroy(av);
  SUNContext_Free(&ctx);
  return r;
}

// Best wall times of repeated runs: IDA at the problem's tolerances, ours
// at the same tolerances and then tightened until its error is no larger
// than IDA's (equal accuracy). Prints one line per run of ours, IDA's line
// and the time ratio per step.
struct Comparison {
  Result ours, ida;
  double best = 0, bestInit = 0, bestIda = 0;
  double RatioPerStep() const { return ((best - bestInit) / ours.steps) / (bestIda / ida.steps); }
};

inline void PrintHeader() {
  std::printf("%-10s %-6s %7s %8s %6s %11s %10s %12s\n", "problem", "solver", "steps", "res",
              "jacs", "error", "time [ms]", "ms/step");
}

inline Comparison Compare(Problem &p, int repeats) {
  Comparison c;
  c.bestIda = 1e30;
  for (int k = 0; k < repeats; ++k) {
    c.ida = RunIda(p, p.rtol, p.atol);
    c.bestIda = std::min(c.bestIda, c.ida.seconds);
  }
  for (double scale : {1.0, 0.3, 0.1, 0.03, 0.01, 0.003, 0.001}) {
    c.best = c.bestInit = 1e30;
    for (int k = 0; k < repeats; ++k) {
      c.ours = RunOurs(p, false, nullptr, nullptr, scale);
      c.best = std::min(c.best, c.ours.seconds);
      c.bestInit = std::min(c.bestInit, c.ours.initSeconds);
    }
    char label[16];
    std::snprintf(label, sizeof label, "ours%s", scale == 1.0 ? "" : "*");
    std::printf("%-10s %-6s %7ld %8ld %6ld %11.3e %10.3f %12.5f  (tolerance x %g)\n",
                p.name.c_str(), label, c.ours.steps, c.ours.res, c.ours.jacs, c.ours.error,
                c.best * 1e3, c.best * 1e3 / c.ours.steps, scale);
    if (c.ours.error <= c.ida.error) break;
  }
  std::printf("%-10s %-6s %7ld %8ld %6ld %11.3e %10.3f %12.5f\n", p.name.c_str(), "IDA",
              c.ida.steps, c.ida.res, c.ida.jacs, c.ida.error, c.bestIda * 1e3,
              c.bestIda * 1e3 / c.ida.steps);
  // IDA is handed consistent start values; ours finds them itself, so the
  // per-step ratio leaves our consistent start (the initialisation) out.
  std::printf(
      "%-10s ratio ours/IDA per step: %.2f (whole run: %.2f; our consistent start %.3f ms)\n",
      p.name.c_str(), c.RatioPerStep(), c.best / c.bestIda, c.bestInit * 1e3);
  return c;
}

}  // namespace daebench
