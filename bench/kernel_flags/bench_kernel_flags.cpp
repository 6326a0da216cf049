// Runs model evaluations through the discontinuity flag protocol in the
// order every generated model function follows (per submodel: the flags set,
// a branch test with disloc_, the new flag read back and resdis) and prints
// the time per submodel call, next to the same loop without the protocol
// calls. Also times UpFECount per evaluation.
//
//   bench_kernel_flags [evaluations] [submodels]
//
// Defaults: 200000 evaluations of 37 submodel calls (the velmara model's
// instance count), detection evaluations (flag 2) in which no submodel asks
// for anything, the common case.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "runtime/kernel/kernel.h"
#include "bench/common/model_text.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

volatile double g_sink = 0.0;

// One submodel: a little arithmetic and a branch test.
inline void Submodel(double x, int withProtocol) {
  const int locate = x < -1.0 ? 1 : 0;
  if (withProtocol) disloc_(&locate);
  g_sink = g_sink + x * 1e-9;
}

double Run(long evaluations, int submodels, int withProtocol) {
  const auto start = Clock::now();
  for (long e = 0; e < evaluations; ++e) {
    int accumulated = 2, reference = 2, working = 2, reported = 0;
    if (withProtocol) {
      getredstep();
      SetTimeAtThisStep(double(e));
    }
    for (int s = 0; s < submodels; ++s) {
      if (withProtocol) disini_(&working);
      Submodel(double(s), withProtocol);
      if (withProtocol) {
        if (working <= 2) working = getnfg_();
        resdis(&accumulated, &working, &reference, "SUBMODEL", s, &reported);
      }
    }
    if (accumulated != 2) std::abort();
  }
  return Seconds(start);
}
}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  const long evaluations = argc > 1 ? std::atol(argv[1]) : 200000;
  const int submodels = argc > 2 ? std::atoi(argv[2]) : 37;
  if (evaluations <= 0 || submodels <= 0) {
    std::fprintf(stderr, "usage: bench_kernel_flags [evaluations > 0] [submodels > 0]\n");
    return 2;
  }
  GlobalSystem *system = InitGlobalSystem(34, 399, 48, 0);
  SetGlobalSystem(system);
  setfinaltime_(1e30);
  SetTimeAtLastStep(-1.0);

  double best = 1e30, bare = 1e30;
  for (int round = 0; round < 3; ++round) {
    const double p = Run(evaluations, submodels, 1);
    const double b = Run(evaluations, submodels, 0);
    if (p < best) best = p;
    if (b < bare) bare = b;
  }
  const double calls = double(evaluations) * submodels;
  std::printf("submodel calls          %.0f\n", calls);
  std::printf("with flag protocol      %.2f ns per call\n", best / calls * 1e9);
  std::printf("without                 %.2f ns per call\n", bare / calls * 1e9);
  std::printf("protocol cost           %.2f ns per call\n", (best - bare) / calls * 1e9);

  const auto start = Clock::now();
  for (long e = 0; e < evaluations * 10; ++e) UpFECount(system);
  std::printf("UpFECount               %.2f ns per evaluation\n",
              Seconds(start) / double(evaluations * 10) * 1e9);

  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  DeleteGlobalSystem(system);
  SetGlobalSystem(nullptr);
  return 0;
}
