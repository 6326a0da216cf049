// The variable-step ODE solver: coefficients against published values,
// solutions of reference problems, method switching and step statistics
// against the published LSODA code, and the solver's input checks and
// helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "tests/runtime/solvers/ode_problems.h"
#include "tests/runtime/solvers/ode_test_model.h"
#include "runtime/solvers/ode_solver.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {

using tvk::test::OdeProblem;
using tvk::test::OdeTestModel;

const double kEps = std::numeric_limits<double>::epsilon();

void Decay(double, const double *y, double *dy) { dy[0] = -y[0]; }

int64_t AcceptedSteps(const GlobalSystem *s) {
  int64_t n = 0;
  for (int64_t c : s->runStats->adamsSteps) n += c;
  for (int64_t c : s->runStats->bdfSteps) n += c;
  return n;
}

TEST(OdeCoefficients, MatchPublishedMethodConstants) {
  double elco[12][13] = {}, tesco[12][3] = {};
  int meth = 1;
  cfode(&meth, &elco[0][0], &tesco[0][0]);
  // l_0 of the Adams family of order q is the weight of the new point in the
  // Adams-Moulton formula of that order; l_1 is 1 in Nordsieck form.
  const double moulton[] = {1.0, 1.0 / 2, 5.0 / 12, 9.0 / 24, 251.0 / 720, 475.0 / 1440};
  for (int q = 1; q <= 6; ++q) {
    EXPECT_NEAR(elco[q - 1][0], moulton[q - 1], 1e-15) << "Adams order " << q;
    EXPECT_EQ(elco[q - 1][1], 1.0);
  }
  EXPECT_DOUBLE_EQ(elco[1][0], 0.5);
  EXPECT_DOUBLE_EQ(elco[1][2], 0.5);
  EXPECT_DOUBLE_EQ(tesco[0][1], 2.0);

  meth = 2;
  cfode(&meth, &elco[0][0], &tesco[0][0]);
  // BDF of order q: l_0 = 1 / (1 + 1/2 + ... + 1/q), and the error-test
  // constants (q+1)/l_0 and (q+2)/l_0.
  double harmonic = 0.0;
  for (int q = 1; q <= 5; ++q) {
    harmonic += 1.0 / q;
    EXPECT_NEAR(elco[q - 1][0], 1.0 / harmonic, 1e-15) << "BDF order " << q;
    EXPECT_NEAR(tesco[q - 1][1], (q + 1) * harmonic, 1e-13);
    EXPECT_NEAR(tesco[q - 1][2], (q + 2) * harmonic, 1e-13);
  }
  EXPECT_DOUBLE_EQ(elco[1][0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(elco[1][2], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(tesco[0][1], 2.0);
  EXPECT_DOUBLE_EQ(tesco[0][2], 3.0);
}

// Solutions at the end of the reference problems, at tolerance 1e-10.
TEST(OdeSolver, ReferenceProblemsReachTheirReferenceSolutions) {
  for (const OdeProblem &p : tvk::test::ReferenceProblems()) {
    SCOPED_TRACE(p.name + std::string(" against ") + p.source);
    OdeTestModel m(p.n, p.rhs);
    m.Configure(p.tEnd / 10, 1e-10, p.tEnd);
    ASSERT_EQ(m.Init(0.0, p.y0), 1);
    ASSERT_EQ(m.Run(p.tEnd), 1);
    ASSERT_FALSE(m.rows.empty());
    EXPECT_EQ(m.rows.back().t, p.tEnd);
    // The relaxation oscillation of vdp1000 amplifies the local errors at
    // its fast jumps; the others stay within a small multiple of the
    // tolerance.
    const double tol = p.name == "vdp1000" ? 1e-6 : 2e-8;
    for (int i = 0; i < p.n; ++i)
      EXPECT_NEAR(m.states()[i], p.reference[i], tol * (1.0 + std::fabs(p.reference[i]))) << i;
  }
}

TEST(OdeSolver, LinearSystemFollowsItsExactSolutionAtEveryRow) {
  OdeTestModel m(3, tvk::test::LinearStiff);
  m.Configure(0.05, 1e-8, 5.0);
  ASSERT_EQ(m.Init(0.0, {1.0, 1.0, 1.0}), 1);
  ASSERT_EQ(m.Run(5.0), 1);
  ASSERT_EQ(m.rows.size(), 101u);
  for (const auto &row : m.rows) {
    const std::vector<double> exact = tvk::test::LinearStiffExact(row.t);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(row.y[i], exact[i], 2e-7) << "t=" << row.t;
  }
}

// Step and Jacobian counts and the switch time at each print time, as the
// published LSODA code gives them (through scipy's odeint), under the
// conditions in which this solver's own additions stay inactive: tolerances
// of at most 1e-10, no events, no maximum step, and the same print grid.
struct LsodaTrace {
  const char *name;
  void (*rhs)(double, const double *, double *);
  std::vector<double> y0;
  double printInterval;
  std::vector<int> nst, nje;
  double switchTime;  // NaN: no switch
  int method;         // method at the end
};

TEST(OdeSolver, StepsJacobiansAndSwitchesMatchLsoda) {
  const double none = std::nan("");
  // Produced with scipy 1.10.1 (Debian python3-scipy), eps = 2**-52:
  //   t = np.arange(0, K+1) * P * (1 + 10*eps)
  //   y, info = odeint(f, y0, t, rtol=1e-10, atol=1e-10, full_output=1, mxstep=10**8)
  //   info['nst'], info['nje'], info['tsw'][-1], info['mused'][-1]
  const LsodaTrace traces[] = {
      // Van der Pol, mu = 1000, P = 100, K = 8: switches to BDF at once.
      {"vdp1000",
       tvk::test::VanDerPol<1000>,
       {2.0, 0.0},
       100.0,
       {105, 115, 142, 168, 191, 247, 306, 538},
       {8, 8, 14, 18, 21, 35, 44, 88},
       0.006328243224605834,
       2},
      // Robertson, P = 1, K = 10.
      {"robertson",
       tvk::test::Robertson,
       {1.0, 0.0, 0.0},
       1.0,
       {99, 120, 133, 144, 154, 175, 185, 194, 203, 209},
       {6, 9, 9, 11, 11, 14, 16, 17, 18, 19},
       0.007818928305020966,
       2},
      // Van der Pol, mu = 1, P = 1, K = 20: stays on Adams, no Jacobian.
      {"vdp1",
       tvk::test::VanDerPol<1>,
       {2.0, 0.0},
       1.0,
       {67,  91,  139, 183, 205, 254, 303, 330, 362, 425,
        463, 497, 554, 608, 634, 672, 721, 749, 780, 844},
       std::vector<int>(20, 0),
       none,
       1},
  };
  for (const LsodaTrace &tr : traces) {
    SCOPED_TRACE(tr.name);
    OdeTestModel m(static_cast<int>(tr.y0.size()), tr.rhs);
    const double tEnd = tr.nst.size() * tr.printInterval;
    m.Configure(tr.printInterval, 1e-10, tEnd);
    const tvk::ode::Status before = tvk::ode::GetStatus();
    std::vector<int64_t> nst, nje;
    m.onRow = [&](double) {
      nst.push_back(AcceptedSteps(m.system));
      nje.push_back(m.system->runStats->jacobianEvaluations);
    };
    ASSERT_EQ(m.Init(0.0, tr.y0), 1);
    ASSERT_EQ(m.Run(tEnd), 1);
    ASSERT_EQ(nst.size(), tr.nst.size() + 1);
    for (size_t k = 0; k < tr.nst.size(); ++k) {
      EXPECT_EQ(nst[k + 1], tr.nst[k]) << "row " << k + 1;
      EXPECT_EQ(nje[k + 1], tr.nje[k]) << "row " << k + 1;
    }
    const tvk::ode::Status after = tvk::ode::GetStatus();
    EXPECT_EQ(after.method, tr.method);
    if (std::isnan(tr.switchTime)) {
      EXPECT_EQ(after.switches, before.switches);
    } else {
      EXPECT_EQ(after.switches, before.switches + 1);
      EXPECT_NEAR(after.switchTime, tr.switchTime, 1e-12 * tr.switchTime);
    }
  }
}

// The tests below drive lsoda directly on a small model.
struct DirectCall {
  explicit DirectCall(OdeTestModel &m) : model(m), n(m.system->numUnknowns) {
    rtol.assign(n, 1e-6);
    atol.assign(n, 1e-6);
    out.assign(n, 0.0);
    acor.assign(n, 0.0);
    ewt.assign(n, 0.0);
    savf.assign(n, 0.0);
    zero.assign(n, 1);
    matrix = GetSparseMatrixPtr(n, n, 0);
  }
  ~DirectCall() { FreeSparseMatrix(matrix); }
  int Call(int istate, double *t, double tout, int itol = 2) {
    const double tStop = 1e30, tEnd = 1e30;
    int iflag = 1, disc = 0, cont = 0;
    double interval = 1.0, hmax = 0.0, contTime = 0.0, minStep = 1e30, maxStep = -1e30;
    int64_t adams[12] = {}, bdf[5] = {};
    int steps = 0;
    lsoda(model.system, matrix, &n, model.system->states, t, &tout, &tStop, &tEnd, &itol,
          rtol.data(), atol.data(), &istate, model.system->explicitWork, out.data(), acor.data(),
          ewt.data(), savf.data(), adams, bdf, &steps, &minStep, &maxStep, &iflag, &interval, &disc,
          &hmax, zero.data(), 0, &cont, &contTime);
    return istate;
  }
  OdeTestModel &model;
  int n;
  std::vector<double> rtol, atol, out, acor, ewt, savf;
  std::vector<int> zero;
  SparseMatrix *matrix;
};

TEST(OdeSolver, InputErrorsAreReportedAndRefused) {
  tvk::test::PrintCapture text;
  OdeTestModel m(2, tvk::test::Oscillator);
  m.Configure(1.0, 1e-6, 10.0);
  DirectCall c(m);
  m.system->states[0] = 1.0;
  double t = 0.0;
  EXPECT_EQ(c.Call(4, &t, 1.0), -3);
  EXPECT_NE(text.text().find("Illegal value of istate 4"), std::string::npos);
  EXPECT_EQ(c.Call(1, &t, 1.0, 1), -3);  // a scalar absolute tolerance is refused
  EXPECT_NE(text.text().find("Illegal itol=1"), std::string::npos);
  EXPECT_EQ(c.Call(1, &t, 1.0, 3), -3);
  c.rtol[1] = -1e-6;
  EXPECT_EQ(c.Call(1, &t, 1.0), -3);
  EXPECT_NE(text.text().find("Illegal rtol(1)=-1e-06"), std::string::npos);
  c.rtol[1] = 1e-6;
  c.atol[0] = -1.0;
  EXPECT_EQ(c.Call(1, &t, 1.0), -3);
  EXPECT_NE(text.text().find("Illegal atol(0)=-1"), std::string::npos);
  // The sixth consecutive input error adds the infinite-loop message.
  EXPECT_EQ(c.Call(1, &t, 1.0), -3);
  EXPECT_NE(text.text().find("Repeated occurrences of illegal input"), std::string::npos);
  EXPECT_EQ(t, 0.0);
}

TEST(OdeSolver, FreshStartsWithToutEqualToTStopAtTheFifthCall) {
  tvk::test::PrintCapture text;
  OdeTestModel m(2, tvk::test::Oscillator);
  m.Configure(1.0, 1e-6, 10.0);
  DirectCall c(m);
  m.system->states[0] = 1.0;
  double t = 0.5;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.Call(1, &t, 0.5), 1);
  EXPECT_EQ(m.evaluations, 0);
  EXPECT_EQ(c.Call(1, &t, 0.5), -3);
  EXPECT_NE(text.text().find("Repeated calls with istate=1 and t=0.5"), std::string::npos);
  EXPECT_NE(text.text().find("Apparent infinite loop. Aborting run."), std::string::npos);
  // A proper call resets the count.
  EXPECT_EQ(c.Call(1, &t, 1.0), 2);
  EXPECT_EQ(t, 1.0);
  EXPECT_NEAR(m.system->states[0], std::cos(0.5), 1e-5);  // started at t = 0.5
}

TEST(OdeSolver, TooMuchAccuracyAtTheStart) {
  tvk::test::PrintCapture text;
  OdeTestModel m(2, tvk::test::Oscillator);
  m.Configure(1.0, 1e-6, 10.0);
  DirectCall c(m);
  c.rtol.assign(2, 1e-20);
  c.atol.assign(2, 1e-20);
  m.system->states[0] = 1.0;
  double t = 0.0;
  EXPECT_EQ(c.Call(1, &t, 1.0), -3);
  EXPECT_NE(text.text().find("At start of problem too much accuracy is requested."),
            std::string::npos);
}

TEST(OdeSolver, TooMuchAccuracyOnceTheSolutionHasGrown) {
  // y' = 1e9 from 0 with a purely absolute tolerance of 1e-6: once
  // uround |y| / 1e-6 exceeds 0.01, i.e. y > 0.01 * 1e-6 / uround =
  // 4.5036e7 (t > 0.045036), the accuracy cannot be met. The run ends there
  // with istate -2 and the solution at the reached time.
  tvk::test::PrintCapture text;
  OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 1e9; });
  m.Configure(1.0, 1e-6, 1.0);
  DirectCall c(m);
  c.rtol.assign(1, 0.0);
  m.system->states[0] = 0.0;
  double t = 0.0;
  EXPECT_EQ(c.Call(1, &t, 1.0), -2);
  const double limit = 0.01 * 1e-6 / kEps / 1e9;
  EXPECT_GT(t, limit);
  EXPECT_LT(t, 1.0);
  EXPECT_NEAR(m.system->states[0], 1e9 * t, 1e-12 * 1e9 * t);  // exact for a ramp
  char expected[80];
  std::snprintf(expected, sizeof expected, "\n\nAt t=%g, too much accuracy has been requested\n\n",
                t);
  EXPECT_NE(text.text().find(expected), std::string::npos) << text.text();
}

TEST(OdeSolver, NonPositiveErrorWeightIsFatal) {
  tvk::test::PrintCapture text;
  OdeTestModel m(2, tvk::test::Oscillator);
  const double rtol[2] = {0.0, 0.0}, atol[2] = {1e-6, 0.0}, y[2] = {1.0, 0.0};
  double ewt[2];
  try {
    ewset(2, 2, rtol, atol, y, ewt, 0);
    ADD_FAILURE() << "no fatal exit";
  } catch (const tvk::FatalExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(text.text().find("Error detected in ewset at time"), std::string::npos);
  EXPECT_NE(text.text().find("Illegal value of ewt(1)="), std::string::npos);
  EXPECT_NE(text.text().find("0.00000000000000e+00"), std::string::npos);
  // The tightening limits tolerances above 1e-10 and keeps smaller ones.
  const double r2[2] = {1e-3, 1e-12}, a2[2] = {1e-3, 1e-12}, y2[2] = {2.0, 2.0};
  ewset(2, 2, r2, a2, y2, ewt, 1);
  EXPECT_DOUBLE_EQ(ewt[0], 1.0 / (1e-10 + 2.0 * 1e-10));
  EXPECT_DOUBLE_EQ(ewt[1], 1.0 / (1e-12 + 2.0 * 1e-12));
}

TEST(OdeSolver, NormsAndInterpolation) {
  const double zero[3] = {0, 0, 0}, w[3] = {1, 2, 1};
  int index = 0;
  EXPECT_EQ(myvmnorm(3, zero, w, &index), 0.0);
  EXPECT_EQ(index, 1);
  const double v[3] = {1.0, -0.5, 1.0};  // weighted: 1, 1, 1
  EXPECT_EQ(myvmnorm(3, v, w, &index), 1.0);
  EXPECT_EQ(index, 1);
  const double v2[3] = {0.1, -3.0, 2.0};
  EXPECT_EQ(vmnorm(3, v2, w), 6.0);
  EXPECT_EQ(myvmnorm(3, v2, w, &index), 6.0);
  EXPECT_EQ(index, 2);
  // fnorm of the column-major [[1, -2], [3, 4]] with weights (1, 2):
  // rows: 1*(1/1 + 2/2) = 2, 2*(3/1 + 4/2) = 10.
  const double a[4] = {1, 3, -2, 4}, w2[2] = {1, 2};
  EXPECT_EQ(fnorm(2, a, w2), 10.0);

  // A history of order 2 for y = 1 + 2s + 3s^2 (s = (t - tn)/h).
  tvk::ode::STODA.nq = 2;
  tvk::ode::STODA.tn = 1.0;
  tvk::ode::STODA.h = 0.5;
  const double yh[3] = {1.0, 2.0, 3.0};
  double out = 0.0;
  int flag = 5, k = 0;
  double t = 1.0;
  intdy(1, &t, &k, yh, &out, &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(out, 1.0);
  t = 0.5;  // s = -1
  intdy(1, &t, &k, yh, &out, &flag);
  EXPECT_EQ(out, 1.0 - 2.0 + 3.0);
  k = 1;  // dy/dt at s = -1: (2 + 6s)/h
  intdy(1, &t, &k, yh, &out, &flag);
  EXPECT_EQ(out, (2.0 - 6.0) / 0.5);
  tvk::test::PrintCapture text;
  k = 3;
  intdy(1, &t, &k, yh, &out, &flag);
  EXPECT_EQ(flag, -1);
  EXPECT_NE(text.text().find("Illegal value of k (3) in function intdy"), std::string::npos);
}

TEST(OdeSolver, HistoryOperationsPredictRetractAndRescale) {
  // Prediction moves the history of a cubic one step forward; retraction
  // undoes it exactly for these values; rescaling multiplies block j by rh^j.
  tvk::ode::STODA.nq = 3;
  double yh[4] = {1.0, 1.0, 1.0, 1.0};  // y(s) = 1 + s + s^2 + s^3
  PredictStartingValues(1, yh);
  EXPECT_EQ(yh[0], 4.0);  // y(1)
  EXPECT_EQ(yh[1], 6.0);  // y'(1) = 1 + 2 + 3
  EXPECT_EQ(yh[2], 4.0);  // y''(1)/2 = 1 + 3
  EXPECT_EQ(yh[3], 1.0);
  CorrectYHAfterStepFailure(1, yh);
  for (double b : yh) EXPECT_EQ(b, 1.0);
  CorrectYHForStepChange(1, 0.5, yh);
  EXPECT_EQ(yh[0], 1.0);
  EXPECT_EQ(yh[1], 0.5);
  EXPECT_EQ(yh[2], 0.25);
  EXPECT_EQ(yh[3], 0.125);
}

TEST(OdeSolver, FirstStepUsesTheMaximumStepWhenSmaller) {
  // A zero derivative at the start: the computed first step would be
  // sqrt(tol) * max(|t|, |tout|) = 1e-3; the maximum step of 1e-4 wins, and
  // no later step exceeds it.
  OdeTestModel m(1, [](double t, const double *, double *dy) { dy[0] = t; });
  std::vector<double> times;
  m.submodels.push_back(
      [&times](double t, const double *, double *, int *) { times.push_back(t); });
  m.Configure(1.0, 1e-6, 1.0, 1e-4);
  ASSERT_EQ(m.Init(0.0, {0.0}), 1);
  times.clear();
  ASSERT_EQ(m.Run(1.0), 1);
  EXPECT_NEAR(m.states()[0], 0.5, 1e-6);
  // The restart evaluation and the solver's first evaluation at t0, then the
  // first corrector evaluation at t0 + h.
  ASSERT_GE(times.size(), 3u);
  EXPECT_EQ(times[2], 1e-4);
  EXPECT_LE(m.system->runStats->maxStepUsed, 1e-4);
}

TEST(OdeSolver, ZeroMaximumStepMeansNoLimit) {
  OdeTestModel m(1, [](double t, const double *, double *dy) { dy[0] = t; });
  m.Configure(10.0, 1e-6, 10.0, 0.0);
  ASSERT_EQ(m.Init(0.0, {0.0}), 1);
  ASSERT_EQ(m.Run(10.0), 1);
  EXPECT_NEAR(m.states()[0], 50.0, 1e-6 * 50);
  EXPECT_GT(m.system->runStats->maxStepUsed, 1.0);
  EXPECT_LT(AcceptedSteps(m.system), 100);
}

TEST(OdeSolver, WorkAreasGrowWithALargerSystem) {
  // A small system first, then a larger one through the Newton corrector
  // and minimal discontinuity handling: the library's buffers must follow.
  for (int n : {2, 40}) {
    SCOPED_TRACE(n);
    OdeTestModel m(n, [n](double, const double *y, double *dy) {
      for (int i = 0; i < n; ++i) dy[i] = -1000.0 * (i + 1) * y[i];
    });
    m.Configure(0.1, 1e-8, 1.0);
    m.system->runParams->minDisHandling = 1;
    ASSERT_EQ(m.Init(0.0, std::vector<double>(n, 1.0)), 1);
    ASSERT_EQ(m.Run(1.0), 1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(m.states()[i], 0.0, 1e-7);
    EXPECT_GT(m.system->runStats->jacobianEvaluations, 0);
  }
}

TEST(OdeSolver, LargeSystemsStayOnAdamsNearAKnownEvent) {
  // Steps of the current size left before the next known event time: 10.
  OdeTestModel m(1, Decay);
  m.Configure(1.0, 1e-6, 100.0);
  SetTimeAtLastStep(0.0);
  m.system->discontinuityHandling->futureTime = 1.0;
  tvk::ode::STODA.tn = 0.0;
  tvk::ode::STODA.h = 0.1;
  EXPECT_EQ(DontSwitchToBDF(100), 1);  // 100 > 3.5 * 1.5 * 10
  EXPECT_EQ(DontSwitchToBDF(30), 0);
  tvk::ode::STODA.tn = 1.0;  // at the event: no steps left
  EXPECT_EQ(DontSwitchToBDF(1), 1);
}

TEST(OdeSolver, StepAtTheMaximumStepNeverSwitchesToBdf) {
  // The stiff linear system stays inside the Adams stability region with
  // steps of 1e-4; the switch test is not run while h is the maximum step.
  OdeTestModel m(3, tvk::test::LinearStiff);
  m.Configure(0.1, 1e-8, 0.5, 1e-4);
  ASSERT_EQ(m.Init(0.0, {1.0, 1.0, 1.0}), 1);
  ASSERT_EQ(m.Run(0.5), 1);
  for (int64_t c : m.system->runStats->bdfSteps) EXPECT_EQ(c, 0);
  EXPECT_EQ(m.system->runStats->jacobianEvaluations, 0);
  const std::vector<double> exact = tvk::test::LinearStiffExact(0.5);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.states()[i], exact[i], 1e-7);
}

TEST(OdeSolver, SparseIterationMatrixSolvesLikeTheDenseOne) {
  const OdeProblem hires = tvk::test::ReferenceProblems()[2];
  ASSERT_EQ(hires.name, "hires");
  std::vector<double> finals[2];
  for (int sparse : {0, 1}) {
    SCOPED_TRACE(sparse);
    setusesparse_(&sparse);
    OdeTestModel m(hires.n, hires.rhs);
    m.Configure(hires.tEnd / 10, 1e-10, hires.tEnd);
    ASSERT_EQ(m.Init(0.0, hires.y0), 1);
    EXPECT_EQ(m.work()->iterationMatrix->sparse, sparse);
    ASSERT_EQ(m.Run(hires.tEnd), 1);
    for (int i = 0; i < hires.n; ++i)
      EXPECT_NEAR(m.states()[i], hires.reference[i], 2e-8 * (1.0 + hires.reference[i]));
    finals[sparse].assign(m.states(), m.states() + hires.n);
  }
  int dense = 0;
  setusesparse_(&dense);
  for (int i = 0; i < hires.n; ++i) EXPECT_NEAR(finals[0][i], finals[1][i], 1e-12);
}

TEST(OdeSolver, DisabledStateGetsNoJacobianColumn) {
  // Four decoupled decays y_i' = -(i+1) y_i; state 2 disabled. Each enabled
  // column costs one partial evaluation; the disabled one costs none and
  // leaves 1 on its diagonal of I - h el0 J.
  OdeTestModel m(4, [](double, const double *y, double *dy) {
    for (int i = 0; i < 4; ++i) dy[i] = -(i + 1.0) * y[i];
  });
  m.dependency = {{true, false, false, false},
                  {false, true, false, false},
                  {false, false, true, false},
                  {false, false, false, true}};
  m.Configure(1.0, 1e-6, 1.0);
  const int disable = 0;
  enableState_(&m.system->states[2], &disable);
  tvk::ode::ResetJacobianMode();
  SparseMatrix *a = GetSparseMatrixPtr(4, 4, 0);
  double y[4] = {1, 1, 1, 1}, savf[4], ewt[4] = {1, 1, 1, 1};
  int flag = 1;
  m.system->derivativeFunction(m.system, savf, y, 0.0, &flag);
  const int n = 4;
  const double tn = 0.0, uround = kEps, srur = std::sqrt(kEps), el0 = 1.0, h = 0.01;
  double pdnorm = 0.0;
  int ierpj = -1;
  m.columnEvaluations = 0;
  jaclu(m.system, a, &n, y, savf, ewt, &tn, &uround, &srur, &el0, &h, &pdnorm, &ierpj);
  EXPECT_EQ(ierpj, 0);
  EXPECT_EQ(m.columnEvaluations, 3);
  for (int i = 0; i < 4; ++i) {
    const double expected = i == 2 ? 1.0 : 1.0 + h * (i + 1.0);
    EXPECT_NEAR(a->dense[i * 4 + i], expected, 1e-7) << i;
  }
  EXPECT_NEAR(pdnorm, 4.0, 1e-6);  // the largest |J_ii| of the enabled states
  FreeSparseMatrix(a);
}

// The choice between the model's per-column function and a full evaluation
// per Jacobian column holds for one run only: two runs of one system in one
// process (the template's end of run between them), the integrator
// optimisation switched between them; the second run's iteration matrices
// follow its own setting. Four stiff decoupled decays y_i' = -1000 (i+1) y_i
// force the Newton corrector, whose exact solution checks the matrices.
TEST(OdeSolver, EachRunChoosesColumnsOrFullEvaluationsAnew) {
  const int n = 4;
  const struct {
    bool first, second;  // optimisation disabled in the first and second run
  } cases[] = {{false, true}, {true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    tvk::ResetAdjacentStatics();
    OdeTestModel m(n, [](double, const double *y, double *dy) {
      for (int i = 0; i < n; ++i) dy[i] = -1000.0 * (i + 1) * y[i];
    });
    m.dependency = {{true, false, false, false},
                    {false, true, false, false},
                    {false, false, true, false},
                    {false, false, false, true}};
    for (const bool disabled : {c.first, c.second}) {
      tvk::ResetAdjacentStatics();
      if (disabled) disableintopt_();
      m.Configure(0.01, 1e-8, 0.1);
      ASSERT_EQ(m.Init(0.0, std::vector<double>(n, 1.0)), 1);
      m.evaluations = m.columnEvaluations = 0;
      const int64_t jacobians = m.system->runStats->jacobianEvaluations;
      ASSERT_EQ(m.Run(0.1), 1);
      const int64_t newJacobians = m.system->runStats->jacobianEvaluations - jacobians;
      ASSERT_GT(newJacobians, 0);
      if (disabled)
        EXPECT_EQ(m.columnEvaluations, 0);
      else
        EXPECT_EQ(m.columnEvaluations, n * newJacobians);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(m.states()[i], 0.0, 1e-7) << i;
      // The template's end of run.
      IntegrateEnd(m.system, 0.1, 0.1);
      TvkCallAtEnd(0);
    }
  }
  tvk::ResetAdjacentStatics();
}

// Corrector iterations with a state whose derivative has been exactly 0
// since the restart: it keeps its value until the derivative first becomes
// non-zero, and is corrected normally from then on. The expected values are
// the corrector formulas y = yh0 + l0 (h f - yh1) (Adams) and
// y = yh0 + l0 acor with P (acor' - acor) = h f - yh1 - acor (BDF).
TEST(OdeSolver, CorrectorFreezesAStateWhoseDerivativeStayedZero) {
  tvk::ode::StepRecord saved = tvk::ode::STODA;
  tvk::ode::STODA.h = 0.5;
  tvk::ode::STODA.el[0] = 1.0;
  const int n = 2;
  // yh block 0 and block 1 (h y').
  const double yh[4] = {1.0, 2.0, 0.1, 0.3};
  const double ewt[2] = {1.0, 1.0};
  {
    SCOPED_TRACE("functional iteration");
    double y[2], acor[2] = {0.0, 0.0};
    int frozen[2] = {1, 1};
    double savf[2] = {0.4, 0.0};
    EXPECT_DOUBLE_EQ(DoAFunctionalIteration(n, y, yh, savf, ewt, acor, frozen), 0.1);
    EXPECT_DOUBLE_EQ(y[0], 1.0 + (0.5 * 0.4 - 0.1));
    EXPECT_EQ(y[1], 2.0);  // frozen: not moved by its history's 0.3
    EXPECT_EQ(frozen[0], 0);
    EXPECT_EQ(frozen[1], 1);
    double savf2[2] = {0.4, 0.2};  // the derivative becomes non-zero
    DoAFunctionalIteration(n, y, yh, savf2, ewt, acor, frozen);
    EXPECT_DOUBLE_EQ(y[1], 2.0 + (0.5 * 0.2 - 0.3));
    EXPECT_EQ(frozen[1], 0);
    double savf3[2] = {0.4, 0.0};  // back to 0: corrected normally now
    EXPECT_DOUBLE_EQ(DoAFunctionalIteration(n, y, yh, savf3, ewt, acor, frozen), 0.1);
    EXPECT_DOUBLE_EQ(y[1], 2.0 - 0.3);
  }
  {
    SCOPED_TRACE("Newton iteration");
    // Iteration matrix of y0' = 0, y1' = y0 - 1: P = I - h l0 J with
    // J = [[0, 0], [1, 0]], so the solve carries a change of y0 into y1.
    OdeTestModel m(2, [](double, const double *y, double *dy) {
      dy[0] = 0.0;
      dy[1] = y[0] - 1.0;
    });
    m.Configure(1.0, 1e-6, 1.0);
    tvk::ode::ResetJacobianMode();
    SparseMatrix *p = GetSparseMatrixPtr(2, 2, 0);
    double y[2] = {1.0, 2.0}, savf0[2] = {0.0, 0.0};
    const double tn = 0.0, uround = kEps, srur = std::sqrt(kEps), el0 = 1.0, h = 0.5;
    double pdnorm = 0.0;
    int ierpj = -1;
    jaclu(m.system, p, &n, y, savf0, ewt, &tn, &uround, &srur, &el0, &h, &pdnorm, &ierpj);
    ASSERT_EQ(ierpj, 0);
    double acor[2] = {0.0, 0.0};
    int frozen[2] = {1, 1};
    const double savf[2] = {0.4, 0.0};
    // Right-hand side r0 = h f0 - yh1_0 = 0.1; solution (r0, h l0 r0).
    const double r0 = 0.5 * 0.4 - 0.1;
    // With the weight 4 on y1 its solved change 0.05 dominates the norm.
    const double ewtNewton[2] = {1.0, 4.0};
    EXPECT_NEAR(DoANewtonIteration(n, y, yh, savf, ewtNewton, acor, p, frozen), 4.0 * 0.5 * r0,
                1e-9)
        << "the change of the frozen state counts in the norm";
    EXPECT_NEAR(y[0], 1.0 + r0, 1e-9);
    EXPECT_EQ(y[1], 2.0);  // its solved change is dropped
    EXPECT_EQ(acor[1], 0.0);
    EXPECT_EQ(frozen[1], 1);
    const double savf2[2] = {0.4, 0.2};
    DoANewtonIteration(n, y, yh, savf2, ewt, acor, p, frozen);
    EXPECT_EQ(frozen[1], 0);
    EXPECT_NE(y[1], 2.0);
    FreeSparseMatrix(p);
  }
  tvk::ode::STODA = saved;
}

}  // namespace
