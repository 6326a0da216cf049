// The DAE driver and solver on problems with independent truth: analytic
// solutions, conservation laws, exact period formulas and the exact solution
// of a semi-discrete heat equation.
#include <cmath>
#include <numbers>

#include "dae_fixture.h"

namespace {
using namespace daetest;

Model Decay(double k) {
  Model m;
  m.nstates = m.n = 1;
  m.residual = [k](double, const double *y, const double *yp, double *g, int *) { g[0] = -k * y[0] - yp[0]; };
  return m;
}

// y1' = -y1 + y2, 0 = sin t - y2; y1(0) = 0: y1 = (sin t - cos t + e^-t) / 2.
Model LinearDae() {
  Model m;
  m.nstates = 1;
  m.n = 2;
  m.isConstraint = {0, 1};
  m.residual = [](double t, const double *y, const double *yp, double *g, int *) {
    g[0] = -y[0] + y[1] - yp[0];
    g[1] = std::sin(t) - y[1];
  };
  return m;
}

TEST_F(DaeTest, DecayFollowsTheExponentialAtEveryPrintTime) {
  for (double tol : {1e-4, 1e-6, 1e-8}) {
    Rows().clear();
    Model m = Decay(2.0);
    RunOptions o;
    o.tFinal = 3.0;
    o.tolerance = tol;
    Setup(m, {1.0}, o);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(Rows().size(), 31u) << tol;
    for (const Row &r : Rows()) {
      const double exact = std::exp(-2.0 * r.t);
      EXPECT_NEAR(r.y[0], exact, 20 * tol * (exact + 1)) << "t=" << r.t << " tol=" << tol;
      EXPECT_NEAR(r.yp[0], -2.0 * exact, 200 * tol) << "t=" << r.t;
    }
    EXPECT_NEAR(Rows().back().t, 3.0, 1e-12);
  }
}

TEST_F(DaeTest, LinearDaeCorrectsTheAlgebraicStartAndTracksTheSolution) {
  Model m = LinearDae();
  RunOptions o;
  o.tFinal = 5.0;
  o.printInterval = 0.25;
  o.tolerance = 1e-7;
  Setup(m, {0.0, 0.7}, o);  // y2 = 0.7 is inconsistent: sin 0 = 0
  Init();
  EXPECT_NEAR(Y(1), 0.0, 1e-2 * o.tolerance);
  EXPECT_NEAR(YP(0), 0.0, 1e-1 * o.tolerance);
  ASSERT_EQ(Step(o.tFinal), 1);
  for (const Row &r : Rows()) {
    const double exact = 0.5 * (std::sin(r.t) - std::cos(r.t) + std::exp(-r.t));
    EXPECT_NEAR(r.y[0], exact, 20 * o.tolerance) << r.t;
    EXPECT_NEAR(r.y[1], std::sin(r.t), 20 * o.tolerance) << r.t;
  }
}
}  // namespace
