// Trace of the ODE solver on one reference problem, for comparisons with
// other codes (bench/ode/compare_lsoda.py): one line per results row with
// the cumulative step and Jacobian counts, the method of the last step and
// the time of the last method switch, and optionally one line per accepted
// step with its time and solution.
//
//   ode_trace <problem> <tolerance> <print interval> <rows> [h0] [steps]
//
// Problems: the names of tests/runtime/solvers/ode_problems.h. h0 > 0
// enforces the first step. With "steps", every accepted step is listed.
// Output lines:
//   R t nst nje method switchTime y_1 .. y_n
//   S t y_1 .. y_n
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/kernel/kernel.h"
#include "tests/runtime/solvers/ode_problems.h"
#include "runtime/solvers/ode_driver.h"
#include "runtime/solvers/ode_solver.h"

namespace {

const tvk::test::OdeProblem *problem = nullptr;
bool listSteps = false;

void PrintVector(const double *y) {
  for (int i = 0; i < problem->n; ++i) std::printf(" %.17g", y[i]);
  std::printf("\n");
}

void Derivatives(GlobalSystem *, double *d, double *y, double t, int *flag) {
  // The detection evaluation (flag 2) comes once per accepted step.
  if (listSteps && *flag == 2) {
    std::printf("S %.17g", t);
    PrintVector(y);
  }
  problem->rhs(t, y, d);
}
void Column(GlobalSystem *, double *column, double *y, double t, int) {
  problem->rhs(t, y, column);
}
void Row(GlobalSystem *s, double t, double *y, double *, int *) {
  const RunStatsStruct *st = s->runStats;
  long nst = 0;
  for (int64_t c : st->adamsSteps) nst += c;
  for (int64_t c : st->bdfSteps) nst += c;
  const tvk::ode::Status status = tvk::ode::GetStatus();
  std::printf("R %.17g %ld %lld %d %.17g", t, nst, static_cast<long long>(st->jacobianEvaluations),
              status.method, status.switchTime);
  PrintVector(y);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: ode_trace <problem> <tolerance> <print interval> <rows> [h0] [steps]\n");
    return 2;
  }
  static const auto problems = tvk::test::ReferenceProblems();
  for (const auto &p : problems)
    if (p.name == argv[1]) problem = &p;
  if (!problem) {
    std::fprintf(stderr, "unknown problem\n");
    return 2;
  }
  const double tol = std::atof(argv[2]);
  const double interval = std::atof(argv[3]);
  const int rows = std::atoi(argv[4]);
  const double h0 = argc > 5 ? std::atof(argv[5]) : 0.0;
  listSteps = argc > 6 && std::strcmp(argv[6], "steps") == 0;
  tvkInstallFprintf(nullptr);
  const double tEnd = interval * rows;

  GlobalSystem *s = InitGlobalSystem(problem->n, problem->n, problem->n, 0);
  SetGlobalSystem(s);
  s->derivativeFunction = Derivatives;
  s->derivativeColumnFunction = Column;
  s->resultsRowHook = Row;
  RunParams *rp = s->runParams;
  rp->printInterval = interval;
  rp->tolerance = tol;
  rp->monitorMode = 2;
  rp->finalTime = tEnd;
  ValidateRuntype(8);
  RegisterRunParams(0, tol, 0, 0, 0, 0, 8, 2, interval, 0.0, 0.0, 0.0);
  tvkSetupTolerance(rp);
  setfinaltime_(tEnd);
  if (h0 > 0.0) EnforceTVKInitStep(h0);
  std::memcpy(s->states, problem->y0.data(), sizeof(double) * problem->n);
  s->firstCall = 1;
  s->coldStart = 1;
  IntegrateInit(s, 0.0, 0.0);
  const int ok = IntegrateStep(s, 0.0, tEnd);
  DeleteGlobalSystem(s);
  SetGlobalSystem(nullptr);
  return ok ? 0 : 1;
}
