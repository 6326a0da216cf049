// Benchmark: planar mechanisms built from the planar submodels (the double
// pendulum and the slider-crank of the planar test models, their generated
// code linked in) integrated by our DAE driver and by SUNDIALS IDA on the
// same residual at equal accuracy. Prints steps, residual evaluations, wall
// times and the time ratio ours/IDA per step (the harness of bench_dae),
// the energy drift per period (the physical value is 0) and the heap
// allocations per residual evaluation (must be 0).
#include <cmath>
#include <cstdio>
#include <numbers>

#include "bench/common/alloc_counter.h"
#include "bench/common/dae_harness.h"
#include "bench/planar/bench_models.h"
#include "bench/common/model_text.h"

namespace {

using daebench::Problem;
using planarbench::BenchModel;

constexpr double K30 = 0.10471975511966;     // rev/min -> rad/s
constexpr double K180 = 0.0174532925199433;  // degree -> rad

// Kinetic and potential energy of the bodies (unknowns of body k: angle,
// angular velocity, x, y, x velocity, y velocity at 6k .. 6k + 5).
double Energy(const BenchModel &m, const double *y) {
  double energy = 0.0;
  for (size_t k = 0; k < m.bodies.size(); ++k) {
    const double *s = y + 6 * k;
    const double omega = s[1] * K30;
    energy += 0.5 * m.bodies[k].inertia * omega * omega +
              0.5 * m.bodies[k].mass * (s[4] * s[4] + s[5] * s[5]) +
              m.bodies[k].mass * m.gravity * s[3];
  }
  return energy;
}

// A system record made the model's own, on which IDA evaluates the residual.
class ModelSystem {
 public:
  ModelSystem(const BenchModel &m, const Problem &p) {
    system_ = InitGlobalSystem(m.nstates, m.nvars, m.n, 0);
    SetGlobalSystem(system_);
    system_->exitHook = [](GlobalSystem *, int code) { throw tvk::FatalExit{code}; };
    RegisterRunParams(0, p.rtol, 0, 0, 0, 0, TVK_RUN_DYNAMIC, 2, p.print, 0.0, p.tFinal, 1e30);
    ValidateRuntype(TVK_RUN_DYNAMIC);
    m.prepare(system_);
  }
  ~ModelSystem() {
    SetGlobalSystem(system_);
    TvkCallAtEnd(0);
    TvkSignalModelUnload();
    DeleteGlobalSystem(system_);
    SetGlobalSystem(nullptr);
  }
  ModelSystem(const ModelSystem &) = delete;
  ModelSystem &operator=(const ModelSystem &) = delete;
  GlobalSystem *get() const { return system_; }

 private:
  GlobalSystem *system_ = nullptr;
};

// Period of the slower small-oscillation mode of the double pendulum: arm
// lengths 1 (centre 0.5) and 0.8 (centre 0.4) from the data file.
double DoublePendulumPeriod(const BenchModel &m) {
  const double m1 = m.bodies[0].mass, m2 = m.bodies[1].mass, g = m.gravity;
  const double a = m.bodies[0].inertia + m1 * 0.25 + m2, b = m2 * 0.4,
               c = m.bodies[1].inertia + m2 * 0.16;
  const double k1 = (m1 * 0.5 + m2) * g, k2 = m2 * 0.4 * g;
  // det(K - w^2 M) = 0: (a c - b^2) w^4 - (a k2 + c k1) w^2 + k1 k2 = 0.
  const double qa = a * c - b * b, qb = -(a * k2 + c * k1), qc = k1 * k2;
  const double w2 = (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
  return 2.0 * std::numbers::pi / std::sqrt(w2);
}

void Run(const char *name, const BenchModel &m, double tFinal, double print) {
  Problem p;
  p.name = name;
  p.nstates = m.nstates;
  p.n = m.n;
  p.nvars = m.nvars;
  p.isConstraint = m.isConstraint;
  p.y0.assign(size_t(m.n), 0.0);
  p.tFinal = tFinal;
  p.print = print;
  p.rtol = 1e-6;
  p.atol = 1e-8;
  p.band = 0;
  p.prepare = m.prepare;
  p.residual = m.residual;
  p.column = m.column;
  // Our consistent start: the start of both solvers and of the energy.
  p.error = [](double, const double *) { return 0.0; };
  const daebench::Result first = daebench::RunOurs(p, false, nullptr, nullptr);
  p.y0 = first.start;
  const double start = Energy(m, p.y0.data());
  p.error = [&m, start](double, const double *y) {
    return std::fabs(Energy(m, y) - start) / std::fabs(start);
  };
  tvkInstallFprintf(daebench::Quiet);
  ModelSystem system(m, p);
  benchtext::ModelTextToStandardError();
  GlobalSystem *s = system.get();
  p.res = [&m, s](double t, const double *y, const double *yp, double *g) {
    SetGlobalSystem(s);
    int ires = 1;
    m.residual(s, t, y, yp, g, &ires);
  };

  // Heap allocations per residual evaluation.
  std::vector<double> g(size_t(m.n)), yp(size_t(m.n), 0.0);
  const int calls = 1000;
  const long before = g_allocs;
  for (int i = 0; i < calls; ++i) p.res(0.001 * i, p.y0.data(), yp.data(), g.data());
  const long perCall = (g_allocs - before) / calls;

  const daebench::Comparison c = daebench::Compare(p, 5);
  const daebench::Result continued = daebench::RunOurs(p, true, nullptr, nullptr);
  const double periods = m.bodies.size() == 3 ? (c.ours.final[0] - c.ours.start[0]) * K180 /
                                                    (2.0 * std::numbers::pi)  // crank turns
                                              : tFinal / DoublePendulumPeriod(m);
  std::printf("%-10s energy drift per period (relative): ours %.2e, IDA %.2e over %.1f periods\n",
              name, c.ours.error / periods, c.ida.error / periods, periods);
  std::printf("%-10s allocations per residual evaluation: %ld; during a continuation call: %ld\n\n",
              name, perCall, continued.allocs);
}

}  // namespace

int main() {
  daebench::g_allocationCount = [] { return g_allocs; };
  daebench::PrintHeader();
  Run("double-pen", planarbench::DoublePendulum(), 10.0, 0.01);
  Run("slider-crk", planarbench::SliderCrank(), 4.0, 0.005);
  return 0;
}
