// Benchmark: our DAE driver and SUNDIALS IDA on identical residual
// functions.  Prints steps, residual evaluations, Jacobians, the final error
// against independent truth and the wall time of both, and the time ratio
// per step (ours / IDA).  With --reference it prints tight-tolerance IDA
// values used as reference data by the tests.  With --alloc it counts heap
// allocations made by a continuation call of the solver.
#include <cmath>
#include <cstring>
#include <numbers>

#include "bench/common/alloc_counter.h"
#include "bench/common/dae_harness.h"

namespace {
using daebench::Problem;
using daebench::Result;
using daebench::RunIda;
using daebench::RunOurs;

// Robertson in DAE form; reference at 4e5 from IDA (bench_dae --reference).
const double kRobRef[3] = {4.9382745224559e-03, 1.9849940885515e-08, 9.9506170562763e-01};

Problem Robertson() {
  Problem p{"robertson", 2,     3, {0, 0, 1}, {1, 0, 0}, 4e5,     4e4,
            1e-6,        1e-12, 0, nullptr,   nullptr,   nullptr, nullptr};
  p.res = [](double, const double *y, const double *yp, double *g) {
    g[0] = -0.04 * y[0] + 1e4 * y[1] * y[2] - yp[0];
    g[1] = 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1] - yp[1];
    g[2] = y[0] + y[1] + y[2] - 1.0;
  };
  p.error = [](double, const double *y) {
    double e = 0;
    for (int i = 0; i < 3; ++i) e = std::max(e, std::fabs(y[i] - kRobRef[i]) / kRobRef[i]);
    return e;
  };
  return p;
}

// Pendulum in index-1 form; truth: x returns to the start after whole periods
// (period from the arithmetic-geometric mean).
Problem Pendulum() {
  const double g = 9.81, th = 0.5;
  double a = 1.0, b = std::cos(th / 2);
  for (int i = 0; i < 30; ++i) {
    const double an = 0.5 * (a + b);
    b = std::sqrt(a * b);
    a = an;
  }
  const double period = 2 * std::numbers::pi * std::sqrt(1.0 / g) / a;
  Problem p{"pendulum",
            4,
            5,
            {0, 0, 0, 0, 1},
            {std::sin(th), -std::cos(th), 0, 0, g * std::cos(th)},
            10 * period,
            period / 20,
            1e-6,
            1e-8,
            0,
            nullptr,
            nullptr,
            nullptr,
            nullptr};
  p.res = [g](double, const double *y, const double *yp, double *r) {
    r[0] = y[2] - yp[0];
    r[1] = y[3] - yp[1];
    r[2] = -y[4] * y[0] - yp[2];
    r[3] = -y[4] * y[1] - g - yp[3];
    r[4] = y[2] * y[2] + y[3] * y[3] - y[4] * (y[0] * y[0] + y[1] * y[1]) - g * y[1];
  };
  p.error = [th](double, const double *y) {
    return std::max(std::fabs(y[0] - std::sin(th)), std::fabs(y[1] + std::cos(th)));
  };
  return p;
}

// Heat equation on (0,1), N interior nodes, algebraic zero boundaries; the
// first sine mode decays exactly with the semi-discrete eigenvalue.
Problem Heat(int N) {
  const double dx = 1.0 / (N + 1);
  const double lambda = 4.0 / (dx * dx) * std::pow(std::sin(std::numbers::pi * dx / 2), 2);
  Problem p{"heat" + std::to_string(N + 2),
            N,
            N + 2,
            {},
            {},
            0.5,
            0.05,
            1e-6,
            1e-8,
            1,
            nullptr,
            nullptr,
            nullptr,
            nullptr};
  p.isConstraint.assign(N + 2, 0);
  p.isConstraint[N] = p.isConstraint[N + 1] = 1;
  p.y0.assign(N + 2, 0.0);
  for (int i = 0; i < N; ++i) p.y0[i] = std::sin(std::numbers::pi * (i + 1) * dx);
  // Unknowns: interior nodes 0..N-1, then the left (N) and right (N+1) boundary.
  p.resRow = [N, dx](int i, double, const double *y, const double *yp) {
    if (i >= N) return -y[i];
    const double left = i == 0 ? y[N] : y[i - 1];
    const double right = i == N - 1 ? y[N + 1] : y[i + 1];
    return (left - 2 * y[i] + right) / (dx * dx) - yp[i];
  };
  p.res = [N, row = p.resRow](double t, const double *y, const double *yp, double *g) {
    for (int i = 0; i < N + 2; ++i) g[i] = row(i, t, y, yp);
  };
  p.dependents = [N](int j, std::vector<int> &rows) {
    rows.clear();
    if (j < N) {
      if (j > 0) rows.push_back(j - 1);
      rows.push_back(j);
      if (j < N - 1) rows.push_back(j + 1);
    } else {
      rows.push_back(j == N ? 0 : N - 1);
      rows.push_back(j);
    }
  };
  p.error = [N, dx, lambda](double t, const double *y) {
    double e = 0;
    for (int i = 0; i < N; ++i)
      e = std::max(
          e, std::fabs(y[i] - std::sin(std::numbers::pi * (i + 1) * dx) * std::exp(-lambda * t)));
    return e;
  };
  return p;
}

}  // namespace

int main(int argc, char **argv) {
  daebench::g_allocationCount = [] { return g_allocs; };
  if (argc > 1 && std::strcmp(argv[1], "--reference") == 0) {
    Problem p = Robertson();
    std::vector<double> y;
    const std::vector<double> atol = {1e-15, 1e-21, 1e-15};
    RunIda(p, 1e-11, 0.0, &y, &atol);
    std::printf("robertson t=%g: %.13e %.13e %.13e\n", p.tFinal, y[0], y[1], y[2]);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--alloc") == 0) {
    Problem p = Heat(98);
    Result r = RunOurs(p, true, nullptr, nullptr);
    std::printf("allocations during a continuation call (%s): %ld\n", p.name.c_str(), r.allocs);
    return r.allocs == 0 ? 0 : 1;
  }
  daebench::PrintHeader();
  for (Problem p : {Robertson(), Pendulum(), Heat(48), Heat(98)}) daebench::Compare(p, 5);
  return 0;
}
