// Events through the kernel's discontinuity protocol, with the test double
// calling its "submodels" in the order generated code does: a ball between
// walls switching branch through disloc_, and a step input at a known time
// through distim_.
#include <cmath>
#include <limits>

#include "tests/runtime/solvers/dae_fixture.h"
#include "runtime/kernel/discontinuity.h"

namespace {
using namespace daetest;

double Ulp(double x) { return std::nextafter(x, 2 * x + 1) - x; }

// The ball between walls at 0 and 1 at unit speed, its wall submodel
// choosing the side at branches-free evaluations and asking for location
// with disloc_ when the position has left that side.
Model ProtocolWallBall() {
  Model m;
  m.nstates = m.n = 2;
  static int side = 0;  // 0 between the walls
  side = 0;
  m.residual = [](double t, const double *y, const double *yp, double *g, int *flag) {
    Evaluation e(t, *flag);
    e.Call("WALL", [&](int old) {
      const int now = y[0] > 1.0 ? 1 : (y[0] < 0.0 ? -1 : 0);
      if (old == 0) {
        if (now != 0 && now * y[1] > 0) ChangeState(&GetGlobalSystem()->states[1], -y[1]);
        side = 0;
      }
      int locate = now != side && now * y[1] > 0;
      disloc_(&locate);
    });
    g[0] = y[1] - yp[0];
    g[1] = -yp[1];
    *flag = e.Result();
  };
  return m;
}

TEST_F(DaeTest, ProtocolBallImpactsWithinTwoUlps) {
  Model m = ProtocolWallBall();
  RunOptions o;
  o.tFinal = 1.0;
  o.printInterval = 0.25;
  o.disconPrintout = 1;
  Setup(m, {0.3, 1.0}, o);
  ASSERT_EQ(Run(), 1);
  int found = 0;
  for (std::size_t k = 1; k < Rows().size(); ++k) {
    const Row &a = Rows()[k - 1], &b = Rows()[k];
    if (a.y[1] > 0 && b.y[1] < 0) {
      ++found;
      EXPECT_LE(std::fabs(a.t - 0.7), 2 * Ulp(1.0));
      EXPECT_EQ(b.t, std::nextafter(a.t, 1.0));
    }
  }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(system_->runStats->discontinuities, 1);
}

// y' = u with a step of u from 0 to 1 at T, a timed event.
Model StepInput(double T) {
  Model m;
  m.nstates = m.n = 1;
  static bool on = false;
  on = false;
  m.residual = [T](double t, const double *, const double *yp, double *g, int *flag) {
    Evaluation e(t, *flag);
    e.Call("STEP", [&](int old) {
      if (old == 0) on = t >= T;
      if (!on) {
        double when = T;
        distim_(&when);
      }
    });
    g[0] = (on ? 1.0 : 0.0) - yp[0];
    *flag = e.Result();
  };
  return m;
}

TEST_F(DaeTest, TimedEventRestartsAtTheNextDoubleAboveItsTime) {
  const double T = 0.3711;
  Model m = StepInput(T);
  RunOptions o;
  o.tFinal = 1.0;
  o.printInterval = 0.1;
  o.disconPrintout = 1;
  Setup(m, {0.0}, o);
  ASSERT_EQ(Run(), 1);
  const Row *before = nullptr, *after = nullptr;
  for (std::size_t k = 1; k < Rows().size(); ++k)
    if (Rows()[k - 1].t == T) {
      before = &Rows()[k - 1];
      after = &Rows()[k];
    }
  ASSERT_NE(before, nullptr) << "no row at the event time";
  EXPECT_EQ(after->t, std::nextafter(T, 1.0));
  EXPECT_EQ(before->y[0], 0.0);
  EXPECT_NEAR(Y(0), 1.0 - T, 1e-12);
  for (const Row &r : Rows()) EXPECT_NEAR(r.y[0], std::max(0.0, r.t - T), 1e-12) << r.t;
}
}  // namespace

namespace {
using namespace daetest;

TEST_F(DaeTest, SampleIsTakenAtItsTimeAfterThePrintRowsBeforeIt) {
  // y' = 1; a submodel asks for a sample at 0.555 and records when it is
  // answered.  Print rows before the sample carry the values at their own
  // times; the sample evaluation sees y = 0.555.
  static std::vector<std::pair<double, double>> samples;
  samples.clear();
  Model m;
  m.nstates = m.n = 1;
  m.residual = [](double t, const double *y, const double *yp, double *g, int *flag) {
    Evaluation e(t, *flag);
    e.Call("SAMPLER", [&](int) {
      double when = 0.555;
      if (!GetGlobalSystem()->firstCall && tvksample_(&when)) samples.push_back({t, y[0]});
    });
    GetGlobalSystem()->firstCall = 0;
    g[0] = 1.0 - yp[0];
    *flag = e.Result();
  };
  RunOptions o;
  o.tFinal = 1.0;
  o.printInterval = 0.1;
  Setup(m, {0.0}, o);
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].first, 0.555);
  EXPECT_NEAR(samples[0].second, 0.555, 1e-13);
  ASSERT_EQ(Rows().size(), 11u);
  for (const Row &r : Rows()) EXPECT_NEAR(r.y[0], r.t, 1e-13) << r.t;
}
}  // namespace
