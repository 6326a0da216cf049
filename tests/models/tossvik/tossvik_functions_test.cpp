// The derivative function and the per-column derivative function of the
// tossvik model, linked with the explicit template and driven through its
// exports on the example data set (examples/tossvik). The model is run to a
// time of interest, then both functions are called directly on the state the
// solver reached.
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/runstats.h"
#include "tests/template/model_harness.h"

namespace tmpltest {
namespace {

constexpr int kStates = 6;
constexpr int kVariables = 48;

class TossvikFunctions : public ModelTest {
 protected:
  TossvikFunctions() : ModelTest("tossvik", "examples/tossvik") {}

  // The example's run settings up to time `until`.
  void RunTo(double until) {
    SetUpModel();
    Options options;
    options.maxTimeStep = 0.01;
    options.tolerance = 1e-6;
    ASSERT_EQ(Init(options), 0) << host_.Err();
    ASSERT_EQ(OXTALdoAStep2(until, 0, 0, nullptr, nullptr), 0) << host_.Err();
    sys_ = GetGlobalSystem();
    y_.assign(sys_->states, sys_->states + kStates);
    t_ = sys_->time;
  }

  // The full derivative function at y (a normal call, mode 1); it also
  // leaves the variables at y, as the integrators do before the columns.
  std::vector<double> Full(const std::vector<double> &y) {
    std::vector<double> dot(kStates, 0.0), state = y;
    int mode = 1;
    tvkModelDescriptor.derivative(sys_, dot.data(), state.data(), t_, &mode);
    return dot;
  }

  // One column at y with y[column] moved by h, the derivatives at y passed
  // in (or the given starting values).
  std::vector<double> Column(int column, double h, std::vector<double> dot) {
    std::vector<double> state = y_;
    if (column >= 0 && column < kStates) state[size_t(column)] += h;
    tvkModelDescriptor.derivativeColumn(sys_, dot.data(), state.data(), t_, column);
    return dot;
  }

  // A perturbation of the size the linearisation and the ODE solver use.
  double Step(int column) const { return 1e-7 * std::max(1.0, std::fabs(y_[size_t(column)])); }

  GlobalSystem *sys_ = nullptr;
  std::vector<double> y_;
  double t_ = 0.0;
};

// Each column equals the difference column of the full function: the
// re-run entries see exactly what a full evaluation at the perturbed state
// sees, and every entry that the column leaves alone does not depend on the
// perturbed state. Checked while the load rests on its cushion (0.3 s) and
// while it climbs (0.6 s: valve open, chamber filling, spool on its stop).
class TossvikColumns : public TossvikFunctions, public ::testing::WithParamInterface<double> {};

TEST_P(TossvikColumns, EqualDifferenceColumnsOfTheFullFunction) {
  RunTo(GetParam());
  for (int j = 0; j < kStates; ++j) {
    SCOPED_TRACE(j);
    const double h = Step(j);
    const std::vector<double> f0 = Full(y_);
    const std::vector<double> column = Column(j, h, f0);
    std::vector<double> perturbed = y_;
    perturbed[size_t(j)] += h;
    const std::vector<double> full = Full(perturbed);
    bool moved = false;
    for (int i = 0; i < kStates; ++i) {
      EXPECT_EQ((column[size_t(i)] - f0[size_t(i)]) / h, (full[size_t(i)] - f0[size_t(i)]) / h)
          << "row " << i;
      moved = moved || column[size_t(i)] != f0[size_t(i)];
    }
    // Every state moves some derivative, except the spool velocity: at both
    // times the spool sits on an end stop, which holds both of its
    // derivatives whatever the velocity.
    EXPECT_EQ(moved, j != 5);
  }
}

INSTANTIATE_TEST_SUITE_P(RestingAndClimbing, TossvikColumns, ::testing::Values(0.3, 0.6));

// What a column rewrites: the derivatives downstream of its state, nothing
// else (entries passed in hold a marker); a column outside 0-5 only counts
// an evaluation. No column runs the discontinuity protocol (the kernel's
// flags keep what they held), and every variable is bit for bit what it was,
// the perturbed state's own variable included.
TEST_F(TossvikFunctions, AColumnRewritesOnlyItsChainAndRestoresTheVariables) {
  RunTo(0.6);
  Full(y_);
  constexpr double kMarker = -1234.5;
  struct Case {
    int column;
    bool rewrites[kStates];
  };
  const Case cases[] = {
      {0, {true, true, true, true, true, true}},
      {1, {true, true, true, true, true, true}},
      {2, {true, true, true, true, false, false}},  // the valve reads no mass state
      {3, {true, true, true, true, false, false}},
      {4, {true, true, true, true, true, true}},
      {5, {true, true, true, true, true, true}},
      {-1, {}},
      {6, {}},
      {1000, {}},
  };
  int *oldflag = nullptr, *newflag = nullptr;
  GetFlagAddresses(&oldflag, &newflag);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.column);
    double before[kVariables];
    std::memcpy(before, sys_->variables, sizeof before);
    *oldflag = 2;
    *newflag = 3;
    const int64_t evaluations = sys_->runStats->functionEvaluations;
    const double h = c.column >= 0 && c.column < kStates ? Step(c.column) : 0.0;
    const std::vector<double> dot = Column(c.column, h, std::vector<double>(kStates, kMarker));
    for (int i = 0; i < kStates; ++i)
      EXPECT_EQ(dot[size_t(i)] != kMarker, c.rewrites[i]) << "row " << i;
    EXPECT_EQ(std::memcmp(before, sys_->variables, sizeof before), 0);
    EXPECT_EQ(sys_->runStats->functionEvaluations, evaluations + 1);
    EXPECT_EQ(*oldflag, 2);
    EXPECT_EQ(*newflag, 3);
  }
}

// A disabled (locked) state: the full function multiplies its derivative
// out, the column function does not.
TEST_F(TossvikFunctions, ALockedStateGetsAZeroDerivativeOnlyFromTheFullFunction) {
  RunTo(0.6);
  const std::vector<double> free = Full(y_);
  ASSERT_NE(free[2], 0.0) << "the load accelerates at 0.6 s";
  const int off = 0;
  ASSERT_EQ(enableState_(&sys_->states[2], &off), 1);
  const std::vector<double> locked = Full(y_);
  EXPECT_EQ(locked[2], 0.0);
  for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(locked[size_t(i)], free[size_t(i)]) << "row " << i;
  const std::vector<double> column = Column(3, Step(3), locked);
  EXPECT_NE(column[2], 0.0);
  const int on = 1;
  enableState_(&sys_->states[2], &on);
}

}  // namespace
}  // namespace tmpltest
