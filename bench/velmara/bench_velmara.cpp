// Benchmark of the velmara model (its generated code and the implicit
// template linked in), on the example's side files:
//   1. one Jres column against one full res, per column and on average;
//   2. the example run 0-2 s with the per-column Jacobian against the same
//      run with the optimised solver disabled (full residual per column):
//      wall time, steps, Jacobians, their ratio, largest difference of the
//      final variables, simulated seconds per wall second;
//   3. allocations per residual, per column and per integration step.
// Usage: bench_velmara [repetitions] (0 skips part 1)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "runtime/kernel/kernel.h"

#include "template/model_exports.h"
#include "tests/common/residual_counter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kUnknowns = 48;
constexpr int kVariables = 399;
constexpr double kPrint = 0.002, kFinal = 2.0;

int Quiet(FILE *, const char *, va_list) { return 0; }

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

constexpr int kBatches = 20;

// Seconds per call of f: the fastest of kBatches batches of n calls.
template <class F>
double Fastest(int n, F f) {
  double best = 1e30;
  for (int b = 0; b < kBatches; ++b) {
    const auto start = Clock::now();
    for (int r = 0; r < n; ++r) f();
    best = std::min(best, Seconds(start, Clock::now()) / n);
  }
  return best;
}

struct Folder {
  std::string dir;
  Folder() {
    char pattern[] = "/tmp/tvk_bench_velmara_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    const std::filesystem::path source = std::filesystem::path(TVK_SOURCE_DIR) / "examples/velmara";
    for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
      std::filesystem::copy_file(source / (std::string("velmara") + suffix),
                                 dir + "/velmara" + suffix);
  }
  ~Folder() { std::filesystem::remove_all(dir); }
};

GlobalSystem *Init(const Folder &folder, int disableOptimized) {
  int sizes[4];
  TVKInitSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3]);
  const std::string base = folder.dir + "/velmara_";
  _constructFileNames(base.c_str(), nullptr);
  _changeResultFileName((base + ".results").c_str());
  GlobalSystem *record = GetGlobalSystem();
  tvktest::ResidualCounts::Install(record);
  TVKSetFinalTime(kFinal);
  TVKDisableOptimizedSolver(disableOptimized);
  if (OXTALInitModel(0.0, kPrint, kPrint, 1e-6, 0, 2, 0, 0, 8, 0, 0, 0, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "bench_velmara: the model did not initialise\n");
    std::exit(1);
  }
  return GetGlobalSystem();
}

void End() {
  OXTALTerminate();
  TVKSignalModelUnload();
}

struct RunResult {
  double wall = 0.0;
  int64_t steps = 0, jacobians = 0, evaluations = 0, fullResiduals = 0, columns = 0;
  long allocations = 0;
  std::vector<double> finalVariables;
};

// The whole example run, its consistent start included.
RunResult Run(const Folder &folder, int disableOptimized) {
  tvktest::ResidualCounts::Reset();
  GlobalSystem *sys = Init(folder, disableOptimized);
  RunResult r;
  const long allocsBefore = g_allocs;
  const auto start = Clock::now();
  // One call to the final time, as the runner makes it: the integrator
  // writes the rows at the print times itself.
  if (OXTALdoAStep2(kFinal, 0, 0, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "bench_velmara: the run failed\n");
    std::exit(1);
  }
  r.wall = Seconds(start, Clock::now());
  r.allocations = g_allocs - allocsBefore;
  const RunStatsStruct *s = sys->runStats;
  for (int64_t k : s->bdfSteps) r.steps += k;
  if (s->adamsSteps[0] > 0)
    for (int64_t k : s->adamsSteps) r.steps += k;
  r.jacobians = s->jacobianEvaluations;
  r.evaluations = s->functionEvaluations;
  r.fullResiduals = tvktest::ResidualCounts::full;
  r.columns = tvktest::ResidualCounts::columns;
  r.finalVariables.assign(sys->variables, sys->variables + kVariables);
  End();
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 2000;
  setenv("TVK", TVK_SOURCE_DIR, 0);
  tvkInstallFprintf(Quiet);
  Folder folder;

  // 1. Columns against the full residual, at the consistent start. Each
  // time is the fastest of kBatches batches of reps / kBatches calls (the
  // machine is shared: a slow batch is another program's).
  if (reps > 0) {
    GlobalSystem *sys = Init(folder, 0);
    std::vector<double> y(sys->states, sys->states + kUnknowns);
    std::vector<double> yp(sys->derivatives, sys->derivatives + kUnknowns);
    std::vector<double> delta(kUnknowns), column(kUnknowns);
    int ires = 1;
    sys->residualFunction(sys, 0.0, y.data(), yp.data(), delta.data(), &ires);
    const int perBatch = std::max(1, reps / kBatches);
    long allocs = g_allocs;
    const double full = Fastest(perBatch, [&] {
      ires = 1;
      sys->residualFunction(sys, 0.0, y.data(), yp.data(), delta.data(), &ires);
    });
    const double resAllocs = double(g_allocs - allocs) / (perBatch * kBatches);
    std::printf(
        "velmara: one full res %.3f us (fastest of %d batches of %d), allocations per "
        "res %.2f\n",
        full * 1e6, kBatches, perBatch, resAllocs);
    std::printf("%6s %12s %8s\n", "column", "Jres (us)", "ratio");
    double sum = 0.0, worst = 0.0;
    std::vector<double> times(kUnknowns);
    allocs = g_allocs;
    for (int j = 0; j < kUnknowns; ++j) {
      const double del = 1e-7 * std::max(1.0, std::abs(y[size_t(j)]));
      std::vector<double> yj = y;
      yj[size_t(j)] += del;
      const double t = Fastest(perBatch, [&] {
        column = delta;
        sys->residualColumnFunction(sys, 0.0, yj.data(), yp.data(), column.data(), j);
      });
      times[size_t(j)] = t;
      sum += t / full;
      worst = std::max(worst, t / full);
      std::printf("%6d %12.3f %8.3f\n", j, t * 1e6, t / full);
    }
    std::printf(
        "velmara: Jres/res average %.3f, largest %.3f (aim: at most 0.25, %s); allocations "
        "per column %.2f\n",
        sum / kUnknowns, worst, worst <= 0.25 ? "met" : "MISSED",
        double(g_allocs - allocs) / (double(perBatch) * kBatches * kUnknowns));
    // Columns 30-33 re-run the servo-valve and the jack, then the same steps
    // as columns 34 and 35 (the slide's macros, the slider, two joints): the
    // difference is what the two pneumatic entries cost.
    const double pneumatic =
        (times[30] + times[31] + times[32] + times[33]) / 4.0 - (times[34] + times[35]) / 2.0;
    std::printf(
        "velmara: columns 30-33 minus columns 34-35 (servo-valve and jack entries) "
        "%.3f us = %.3f of a full res\n",
        pneumatic * 1e6, pneumatic / full);
    End();
  }

  // 2. The example run with and without the per-column Jacobian.
  // Each run three times; the fastest wall time counts.
  auto fastestRun = [&](int disableOptimized) {
    RunResult best = Run(folder, disableOptimized);
    for (int k = 1; k < 3; ++k) best.wall = std::min(best.wall, Run(folder, disableOptimized).wall);
    return best;
  };
  const RunResult fast = fastestRun(0);
  const RunResult slow = fastestRun(1);
  double largest = 0.0;
  for (int i = 0; i < kVariables; ++i) {
    const double a = fast.finalVariables[size_t(i)], b = slow.finalVariables[size_t(i)];
    largest = std::max(largest, std::abs(a - b) / std::max(1.0, std::abs(b)));
  }
  std::printf("\nexample run 0-%g s, print %g s, tolerance 1e-6:\n", kFinal, kPrint);
  std::printf("%-26s %10s %8s %10s %12s %10s %10s %14s %12s\n", "", "wall (s)", "steps",
              "Jacobians", "evaluations", "full res", "columns", "sim s/wall s", "allocs/step");
  for (const auto &[name, r] : {std::pair<const char *, const RunResult &>{"per-column Jres", fast},
                                {"full res per column", slow}}) {
    std::printf("%-26s %10.4f %8lld %10lld %12lld %10lld %10lld %14.1f %12.3f\n", name, r.wall,
                static_cast<long long>(r.steps), static_cast<long long>(r.jacobians),
                static_cast<long long>(r.evaluations), static_cast<long long>(r.fullResiduals),
                static_cast<long long>(r.columns), kFinal / r.wall,
                r.steps ? double(r.allocations) / double(r.steps) : 0.0);
  }
  std::printf(
      "wall-time ratio (Jres / full) %.3f; largest relative difference of the final "
      "variables %.3g\n",
      fast.wall / slow.wall, largest);
  return 0;
}
