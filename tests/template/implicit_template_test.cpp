// What the implicit variant of the template does differently: no fixed-step
// path, and the residual functions of a differential-algebraic model.
#include <cmath>
#include <cstring>
#include <string>

#include "tests/template/model_harness.h"
#include "template/model_descriptor.h"

namespace tmpltest {
namespace {

class ImplicitTemplate : public ModelTest {
 protected:
  ImplicitTemplate() : ModelTest("slopedae") {}
};

// Each refusal says why in one line of its own, naming the run types the
// model has, before the caller's verdict.
TEST_F(ImplicitTemplate, HasNoFixedStepPath) {
  SetUpModel();
  const std::string why =
      "TVKSetUpFixedStepSolver2> The model is implicit and has no fixed-step methods (run types "
      "with 32, such as 40 and 104): it runs with the variable-step DAE solver, run type 8 "
      "(dynamic), 4 (stabilizing) or 12 (both), plus 1 for a continuation run, 2 to start from "
      "the old final values, 16 to hold the inputs.\n";
  EXPECT_EQ(TVKSetUpFixedStepSolver2(0.0, 0, 0, 40, 1, 2, 0.01, 0.1), 1);
  EXPECT_EQ(TVKSetUpFixedStepSolver2(-5.0, 3, 3, 104, 0, 0, 0.0, 0.0), 1);
  EXPECT_EQ(TVKSetUpFixedStepSolver(0.0, 0, 0, 1, 2, 0.01, 0.1), 1);
  EXPECT_EQ(host_.Err(), why + why + why);
  EXPECT_EQ(GetGlobalSystem()->runFlags, nullptr) << "nothing was set up";
}

TEST_F(ImplicitTemplate, SpringForcesAreConsistentImplicitUnknowns) {
  SetUpModel();
  ASSERT_EQ(Init(), 0) << host_.Err();
  ASSERT_EQ(OXTALdoAStep2(4.0, 0, 0, nullptr, nullptr), 0);
  const double k2 = slopetruth::HelicalRate(80e9, 0.02, 0.002, 10);
  // The solver satisfies the algebraic rows to about its tolerance (1e-8).
  for (const auto &row : host_.rows) {
    const double anchor = row[1 + 1];
    const double f1 = 5.0 + 200.0 * (row[1 + kDisplacement1] - anchor);
    const double f2 = k2 * (row[1 + kDisplacement2] - anchor);
    ASSERT_NEAR(row[1 + 7], f1, 1e-6 * (1.0 + std::fabs(f1))) << row[0];
    ASSERT_NEAR(row[1 + 19], f2, 1e-6 * (1.0 + std::fabs(f2))) << row[0];
  }
}

// The per-column residual function rewrites exactly the rows that depend on
// the perturbed unknown (and on its derivative, which the solver perturbs
// with it), with the values of a full evaluation, and leaves the variables
// as it found them.
TEST_F(ImplicitTemplate, ResidualColumnsMatchTheFullResidualFunction) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  GlobalSystem *system = GetGlobalSystem();
  const int n = system->numUnknowns;
  const double t = system->time;
  const std::vector<double> y(system->states, system->states + n);
  const std::vector<double> yp(system->derivatives, system->derivatives + n);
  auto evaluate = [&](const std::vector<double> &at, const std::vector<double> &slopes) {
    std::vector<double> delta(static_cast<size_t>(n));
    int flag = 1;
    system->residualFunction(system, t, at.data(), slopes.data(), delta.data(), &flag);
    return delta;
  };
  const std::vector<double> base = evaluate(y, yp);
  for (int column = -1; column <= n; ++column) {
    SCOPED_TRACE(column);
    std::vector<double> perturbed = y;
    std::vector<double> perturbedSlopes = yp;
    const bool inside = column >= 0 && column < n;
    if (inside) {
      const double del = 1e-3 * (1.0 + std::fabs(y[size_t(column)]));
      perturbed[size_t(column)] += del;
      perturbedSlopes[size_t(column)] += 250.0 * del;  // the iteration-matrix coefficient
    }
    const std::vector<double> full = evaluate(perturbed, perturbedSlopes);
    evaluate(y, yp);
    const std::vector<double> variables(system->variables, system->variables + kNumVariables);
    const int64_t evaluations = system->runStats->functionEvaluations;
    std::vector<double> delta = base;
    system->residualColumnFunction(system, t, perturbed.data(), perturbedSlopes.data(),
                                   delta.data(), column);
    EXPECT_EQ(system->runStats->functionEvaluations, evaluations + 1);
    EXPECT_EQ(delta, inside ? full : base);
    EXPECT_EQ(std::memcmp(variables.data(), system->variables, sizeof(double) * kNumVariables), 0);
    if (inside) {
      EXPECT_NE(full, base) << "every unknown reaches some row";
    }
  }
}

}  // namespace
}  // namespace tmpltest
