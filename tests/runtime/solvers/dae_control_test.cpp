// The DAE driver's control paths: stabilizing run, consistent restarts,
// interrupts, failures and their messages, and the solver's input checks.
#include <cmath>
#include <limits>
#include <memory>

#include "tests/runtime/solvers/dae_fixture.h"

namespace {
using namespace daetest;

// y' = A y + b with a stable A: the steady state is y = -A^-1 b.
Model StableLinear() {
  Model m;
  m.nstates = m.n = 3;
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -2 * y[0] + y[1] + 1 - yp[0];
    g[1] = y[0] - 3 * y[1] + y[2] + 2 - yp[1];
    g[2] = y[1] - 4 * y[2] + 3 - yp[2];
  };
  return m;
}

TEST_F(DaeTest, StabilizingRunEndsAtTheSteadyState) {
  for (int options : {0, 4}) {  // plain and cautious search
    Model m = StableLinear();
    RunOptions o;
    o.stabilizing = 1;
    o.dynamic = 0;
    o.stabilizingOptions = options;
    Setup(m, {5.0, -3.0, 7.0}, o);
    tvk::dae::ResetModuleState();
    tvk::dae::ResetConsistentStartState();
    ASSERT_EQ(Init(), 1);
    // y = -A^-1 b for A = [-2 1 0; 1 -3 1; 0 1 -4], b = (1, 2, 3): by
    // elimination y1 = 2 y0 - 1, y2 = (y0 + 1) / 2, y0 = 11/9.
    const double y0 = Y(0), y1 = Y(1), y2 = Y(2);
    EXPECT_NEAR(-2 * y0 + y1 + 1, 0.0, 5e-7) << options;      // within half the tolerance
    EXPECT_NEAR(y0 - 3 * y1 + y2 + 2, 0.0, 5e-7) << options;  // within half the tolerance
    EXPECT_NEAR(y1 - 4 * y2 + 3, 0.0, 5e-7) << options;       // within half the tolerance
    EXPECT_NEAR(y0, 11.0 / 9.0, 1e-7);
    EXPECT_NEAR(y1, 13.0 / 9.0, 1e-7);
    EXPECT_NEAR(y2, 10.0 / 9.0, 1e-7);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(YP(i), 0.0, 1e-7) << i;
    EXPECT_EQ(isstabrun_(), 0);  // the search ends the stabilizing run
    // Not a dynamic run: the step request returns at once.
    const std::size_t rows = Rows().size();
    EXPECT_EQ(Step(1.0), 1);
    EXPECT_EQ(Rows().size(), rows);
  }
}

TEST_F(DaeTest, TrivialRestartOnlyCompletesTheDerivatives) {
  Model m = StableLinear();
  RunOptions o;
  Setup(m, {1.0, 1.0, 1.0}, o);
  Init();
  // The model's variables do not change between the three restart
  // evaluations: the restart adds the residual to each derivative.
  system_->derivatives[0] = 0.0;
  const long before = m.evaluations;
  int status = -1, failed = 0;
  int64_t disc = 0, bdf[5] = {0, 0, 0, 0, 0};
  auto *w = static_cast<ImplicitSolverMember *>(system_->solverMember);
  int n = 3, ns = 3;
  double t = 0.0, uround = d1mach(), span = 1.0;
  myaini(system_, w->iterationMatrix, &ns, &t, system_->states, system_->derivatives, &n, w->rwork,
         Iwork(), &uround, w->relTol, w->absTol, &span, bdf, isc_.data(), &failed, &disc, 0,
         &status, 0, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(m.evaluations - before, 4);  // three restart evaluations and the closing one
  EXPECT_DOUBLE_EQ(YP(0), -2 * Y(0) + Y(1) + 1);
}

TEST_F(DaeTest, RowsAtPrintTimesAndAnEmptyRequest) {
  Model m = StableLinear();
  RunOptions o;
  o.tFinal = 0.5;
  o.printInterval = 0.1;
  Setup(m, {0.0, 0.0, 0.0}, o);
  Init();
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].t, 0.0);
  const long before = m.evaluations;
  EXPECT_EQ(Step(0.0), 1);  // nothing to integrate: only the restart search
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_LE(m.evaluations - before, 4);
  ASSERT_EQ(Step(0.5), 1);
  ASSERT_EQ(Rows().size(), 6u);
  const double interval = 0.1 * (1 + 10 * std::numeric_limits<double>::epsilon());
  for (std::size_t k = 1; k + 1 < Rows().size(); ++k)
    EXPECT_NEAR(Rows()[k].t, k * interval, 1e-15) << k;
  EXPECT_EQ(Rows().back().t, 0.5);  // the last print time is cut to the final time
  EXPECT_EQ(DGetTout(nullptr), 1e-30);
}

// y' = -y with an algebraic companion z = 2 y: y = exp(-(t - t0)).
Model DecayWithCompanion() {
  Model m;
  m.nstates = 1;
  m.n = 2;
  m.isConstraint = {0, 1};
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -y[0] - yp[0];
    g[1] = y[1] - 2 * y[0];
  };
  return m;
}

// A run that starts late (a continuation starts at the stored end time) has
// its rows one print interval apart from its start on. From these start
// times the first output time, t0 + interval rounded, was taken for one of
// another interval and moved back onto t0: the solver was asked for its own
// start time and then continued a problem it had never started ("At t=0 and
// step size h=0 the step is unacceptably small").
TEST_F(DaeTest, RunStartingLateHasItsRowsOneIntervalApart) {
  const double interval = 0.002 * (1 + 10 * std::numeric_limits<double>::epsilon());
  for (double t0 : {8.0, 9.0, 10.0, 12.0, 15.0, 35.2}) {
    SCOPED_TRACE(t0);
    Model m = DecayWithCompanion();
    ASSERT_EQ(RunOver(m, {1.0, 2.0}, t0, t0 + 0.02, 0.002, 1e-8), 1) << Err();
    ASSERT_EQ(Rows().size(), 11u);
    for (std::size_t k = 0; k < Rows().size(); ++k) {
      const Row &row = Rows()[k];
      EXPECT_NEAR(row.t, k + 1 < Rows().size() ? t0 + k * interval : t0 + 0.02, 1e-13 * t0) << k;
      EXPECT_NEAR(row.y[0], std::exp(-(row.t - t0)), 1e-6) << k;
      EXPECT_NEAR(row.y[1], 2 * row.y[0], 1e-9) << k;
    }
  }
}

// A final time a few roundings after the start, at whatever start: the run
// writes its start row and one row at the final time, with the state of the
// start (nothing moves in that span). The solver answers a request closer
// to its start than its resolution without a step, and one within its
// rounding margin of the stop time at the stop time: the first was written
// as a row at the start time, call after call until the run gave up, the
// second got no row at all. From -1, runs of 10.5 and 100 intervals of 1e-6
// keep their final row too. From 0, a few roundings are a few times
// 4.9e-324 s: spans below about 1e-306 s stopped the run (the first step was
// no normal number), 1e-300 s ran.
TEST_F(DaeTest, AFinalTimeAFewRoundingsAfterTheStartGetsItsRow) {
  struct Case {
    double t0, tFinal, interval;
  };
  const double ulp7 = std::nextafter(7.0, 8.0) - 7.0, ulp1e6 = std::nextafter(1e6, 2e6) - 1e6;
  const double tiny = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {7.0, 7.0 + ulp7, 0.01},
      {7.0, 7.0 + 4 * ulp7, 0.01},
      {7.0, 7.0 + 40 * ulp7, 0.1},
      {7.0, 7.0 + 400 * ulp7, 0.1},
      {1e6, 1e6 + 2 * ulp1e6, 0.1},
      {-1.0, std::nextafter(-1.0, 0.0), 0.01},
      {-1.0, -0.9999895, 1e-6},
      {-1.0, -0.9999, 1e-6},
      {0.0, tiny, 0.01},
      {0.0, 3 * tiny, 0.01},
      {0.0, 1e-310, 0.01},
      {0.0, 1e-306, 0.01},
      {0.0, 1e-300, 0.01},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.t0 << " to " << c.tFinal);
    Model m = DecayWithCompanion();
    ASSERT_EQ(RunOver(m, {1.0, 2.0}, c.t0, c.tFinal, c.interval, 1e-8), 1) << Err();
    const double intervals = std::fmax(1.0, std::ceil((c.tFinal - c.t0) / c.interval - 1e-6));
    const std::size_t expected = static_cast<std::size_t>(intervals) + 1;
    ASSERT_EQ(Rows().size(), expected);
    EXPECT_EQ(Rows().front().t, c.t0);
    EXPECT_EQ(Rows().back().t, c.tFinal);
    for (std::size_t k = 1; k < Rows().size(); ++k) {
      EXPECT_GT(Rows()[k].t, Rows()[k - 1].t) << k;
      EXPECT_NEAR(Rows()[k].y[0], std::exp(-(Rows()[k].t - c.t0)), 1e-6) << k;
    }
  }
}

// An output time on the current time (as a restored state backup may leave
// it) is answered at once; the solver, which has not started the problem
// then, starts it at the next call instead of continuing it.
TEST_F(DaeTest, OutputAtTheCurrentTimeLeavesTheProblemToStart) {
  Model m = DecayWithCompanion();
  RunOptions o;
  o.tFinal = 0.5;
  o.tolerance = 1e-8;
  Setup(m, {1.0, 2.0}, o);
  Init();
  DSetTout(system_, 0.0);
  ASSERT_EQ(Step(0.5), 1) << Err();
  EXPECT_EQ(Err().find("Error detected in DASSL"), std::string::npos) << Err();
  std::vector<Row> later;
  for (const Row &row : Rows())
    if (row.t > 0.0) later.push_back(row);
  ASSERT_EQ(later.size(), 5u);
  const double interval = 0.1 * (1 + 10 * std::numeric_limits<double>::epsilon());
  for (std::size_t k = 0; k < later.size(); ++k) {
    EXPECT_NEAR(later[k].t, k + 1 < later.size() ? (k + 1) * interval : 0.5, 1e-15) << k;
    EXPECT_NEAR(later[k].y[0], std::exp(-later[k].t), 1e-6) << k;
  }
}

TEST_F(DaeTest, InterruptStopsAndTheNextCallContinues) {
  Model m = StableLinear();
  RunOptions o;
  o.tFinal = 2.0;
  o.tolerance = 1e-8;
  Setup(m, {0.0, 0.0, 0.0}, o);
  Init();
  ASSERT_EQ(Step(2.0), 1);
  const std::vector<double> whole = {Y(0), Y(1), Y(2)};
  Rows().clear();
  Setup(m, {0.0, 0.0, 0.0}, o);
  tvk::dae::ResetSolverState();
  Init();
  RowCallback() = [this](double t) {
    if (t > 0.45) system_->interruptRequested = 1;
  };
  ASSERT_EQ(Step(2.0), 1);
  const double reached = Rows().back().t;
  EXPECT_GT(reached, 0.45);
  EXPECT_LT(reached, 0.75);
  RowCallback() = nullptr;
  system_->interruptRequested = 0;
  system_->time = reached;
  ASSERT_EQ(Step(2.0, 0), 1);
  EXPECT_NEAR(Rows().back().t, 2.0, 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Y(i), whole[i], 1e-6) << i;
}

// y' = -y from 1 at print interval 1 ms, with no maximum step: the solver's
// steps grow to pass many print times each. A stop at the first evaluation
// of the step that passes a time: the rows are those of the run without the
// stop, bit for bit, up to the last print time the step passed (from the
// step's interpolation, as that run writes them); the print time after
// them lies beyond the step. The request ends there: the model's time, its
// unknowns and variables are those of the last row. The next request goes
// on with the solver's history and writes the rest of that run's rows, bit
// for bit.
TEST_F(DaeTest, AStopInAStepWritesTheRowsOfThePrintTimesItPassed) {
  Model m;
  m.nstates = m.n = 1;
  double stopAfter = 0.0;
  m.residual = [this, &stopAfter](double t, const double *y, const double *yp, double *g,
                                  int *flag) {
    g[0] = -y[0] - yp[0];
    if (stopAfter > 0.0 && t > stopAfter && *flag == 1 && !isconstartrun_())
      system_->interruptRequested = 1;
  };
  RunOptions o;
  o.tFinal = 2.0;
  o.printInterval = 1e-3;
  o.tolerance = 1e-8;
  Setup(m, {1.0}, o);
  tvk::dae::ResetSolverState();
  Init();
  ASSERT_EQ(Step(2.0), 1);
  const std::vector<Row> whole = Rows();
  ASSERT_EQ(whole.size(), 2001u);
  for (const double after : {0.2, 0.5531, 1.3}) {
    SCOPED_TRACE(::testing::Message() << "stop after " << after);
    Rows().clear();
    stopAfter = 0.0;
    Setup(m, {1.0}, o);
    tvk::dae::ResetSolverState();
    Init();
    stopAfter = after;
    ASSERT_EQ(Step(2.0), 1);
    ASSERT_TRUE(system_->interruptRequested);
    const double stepEnd = static_cast<ImplicitSolverMember *>(system_->solverMember)->rwork[3];
    ASSERT_GT(stepEnd, after);
    const std::vector<Row> rows = Rows();
    ASSERT_LT(rows.size(), whole.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].t, whole[k].t) << "row " << k;
      ASSERT_EQ(rows[k].y[0], whole[k].y[0]) << "row " << k;
    }
    EXPECT_LE(rows.back().t, stepEnd);
    EXPECT_GT(whole[rows.size()].t, stepEnd) << "a print time the last step passed has no row";
    // The step passed several print times after the one the stop came
    // after (a step that passed one would not show the fault).
    EXPECT_GE(rows.back().t - after, 2e-3);
    const double reached = tvk::dae::TimeReached(system_);
    EXPECT_EQ(reached, rows.back().t);
    EXPECT_EQ(Y(0), rows.back().y[0]);
    EXPECT_EQ(YP(0), rows.back().yp[0]);
    EXPECT_EQ(system_->variables[0], rows.back().y[0]);
    EXPECT_NEAR(Y(0), std::exp(-reached), 1e-7);

    // The next request, with the solver's history.
    stopAfter = 0.0;
    system_->interruptRequested = 0;
    system_->time = reached;
    ASSERT_EQ(Step(2.0, 0), 1);
    ASSERT_EQ(Rows().size(), whole.size());
    for (std::size_t k = rows.size(); k < whole.size(); ++k) {
      ASSERT_EQ(Rows()[k].t, whole[k].t) << "row " << k;
      ASSERT_EQ(Rows()[k].y[0], whole[k].y[0]) << "row " << k;
    }
  }
}

TEST_F(DaeTest, FailingModelEndsWithTheSolverDiagnosis) {
  // From the row at 0.3 on, every evaluation gives an invalid number: the
  // corrector never converges and the step shrinks until it is too small.
  static bool broken = false;
  broken = false;
  Model m;
  m.nstates = m.n = 2;
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    const double bad = broken ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    g[0] = -y[0] - yp[0] + bad;
    g[1] = -2 * y[1] - yp[1];
  };
  RunOptions o;
  Setup(m, {1.0, 1.0}, o);
  Init();
  RowCallback() = [](double t) {
    if (t > 0.25) broken = true;
  };
  EXPECT_EQ(Step(1.0), 0);
  EXPECT_NE(Err().find("\n\nError detected in DASSL\n\n"), std::string::npos) << Err();
  EXPECT_NE(Err().find("Did not complete the solution\n"), std::string::npos);
  // It ends with a step too small for the time or the corrector giving up.
  const bool small = Err().find(" unacceptably small.\n\n") != std::string::npos;
  const bool conv =
      Err().find("the corrector has failed to converge repeatedly") != std::string::npos;
  EXPECT_TRUE(small || conv) << Err();
  EXPECT_LT(Rows().back().t, 0.35);
}

// Direct calls of the solver with bad inputs.
class SolverInputTest : public DaeTest {
 protected:
  struct Call {
    int neq = 2;
    double t = 0.0, tout = 1.0;
    int info[15] = {};
    std::vector<double> rtol{1e-6, 1e-6}, atol{1e-6, 1e-6};
    std::vector<double> rwork = std::vector<double>(40, 0.0);
    int lrw = 40 + 9 * 2 + 4;
    std::vector<int> iwork = std::vector<int>(2 + 21, 0);
    int liw = 23;
    int idid = 0;
  };
  int Invoke(Call &c) {
    double y[2] = {1.0, 1.0}, yp[2] = {0.0, 0.0}, yd[2], ypd[2], td = 0, mn = 1e30, mx = -1e30;
    int64_t bdf[5] = {};
    int isc[2] = {0, 0};
    std::unique_ptr<SparseMatrix, void (*)(SparseMatrix *)> matrix(GetSparseMatrixPtr(2, 2, 0),
                                                                   FreeSparseMatrix);
    SparseMatrix *pd = matrix.get();
    ddassl(system_, pd, &c.neq, &c.t, y, yp, &c.tout, c.info, c.rtol.data(), c.atol.data(), &c.idid,
           c.rwork.data(), &c.lrw, c.iwork.data(), &c.liw, &mn, &mx, bdf, isc, &td, yd, ypd);
    return c.idid;
  }
};

TEST_F(SolverInputTest, IllegalInputsAreRefusedWithTheirMessage) {
  Model m = StableLinear();
  m.n = m.nstates = 2;
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -y[0] - yp[0];
    g[1] = -y[1] - yp[1];
  };
  Setup(m, {1.0, 1.0}, RunOptions{});
  struct Case {
    std::function<void(Call &)> spoil;
    const char *message;
  };
  const std::vector<Case> cases = {
      {[](Call &c) { c.info[1] = 2; }, "\n\nSome element of the info vector is 0\n\n"},
      {[](Call &c) { c.info[0] = 3; }, "\n\nSome element of the info vector is 0\n\n"},
      {[](Call &c) { c.neq = 0; }, "\n\nIllegal value of neq 0\n\n"},
      {[](Call &c) {
         c.info[8] = 1;
         c.iwork[2] = 6;
       },
       "\n\nIllegal value of maximum order 6\n\n"},
      {[](Call &c) { c.lrw = 10; }, "\n\nNot enough real storage space\n\n"},
      {[](Call &c) { c.liw = 20; }, "\n\nNot enough integer storage space\n\n"},
      {[](Call &c) {
         c.info[6] = 1;
         c.rwork[1] = -1.0;
       },
       "\n\nThe value of hmax (-1) is -ve\n\n"},
      {[](Call &c) { c.rtol[1] = -1; }, "Value of rtol -ve\n\n"},
      {[](Call &c) { c.atol[0] = -1; }, "Value of atol -ve\n\n"},
      {[](Call &c) { c.rtol[0] = c.atol[0] = 0; }, "Values of rtol and atol zero\n\n"},
      {[](Call &c) { c.tout = -1.0; }, "\n\nThe value of tout=-1 is less than t=0\n\n"},
      {[](Call &c) {
         c.info[3] = 1;
         c.rwork[0] = -0.5;
       },
       "\n\nThe value of info[3]=1 and tstop=-0.5 is less than t=0\n\n"},
  };
  for (const Case &k : cases) {
    Call c;
    k.spoil(c);
    CapturedText() = {};
    EXPECT_EQ(Invoke(c), -33) << k.message;
    EXPECT_EQ(c.info[0], -1);
    EXPECT_NE(Err().find(k.message), std::string::npos) << Err();
  }
  // A second call without correcting the input ends the run.
  Call c;
  c.info[1] = 2;
  Invoke(c);
  TVK_EXPECT_EXIT_CODE(Invoke(c), 1);
  EXPECT_NE(Err().find("\n\nRepeated illegal input values.\n"), std::string::npos);
  // A call after an unhandled failure ends the run with the last idid.
  Call f;
  f.info[0] = -1;
  f.idid = -7;
  TVK_EXPECT_EXIT_CODE(Invoke(f), 1);
  EXPECT_NE(Err().find("The last step terminated with idid = -7\n"), std::string::npos);
  // tout equal to t: nothing moves.
  Call z;
  z.tout = 0.0;
  EXPECT_EQ(Invoke(z), 3);
  EXPECT_EQ(z.t, 0.0);
}
}  // namespace
