// What the explicit variant of the template does differently: the library's
// own variable array, the input-change signal of real parameters, the
// derivative functions, and the fixed-step path.
#include <cmath>
#include <cstring>

#include "tests/template/model_harness.h"
#include "template/model_descriptor.h"

namespace tmpltest {
namespace {

class ExplicitTemplate : public ModelTest {
 protected:
  ExplicitTemplate() : ModelTest("slopeode") {}
};

TEST_F(ExplicitTemplate, TheRecordBorrowsTheLibrarysVariableArray) {
  SetUpModel();
  GlobalSystem *system = GetGlobalSystem();
  EXPECT_EQ(system->variables, tvkModelDescriptor.staticVariables);
  EXPECT_EQ(tvkModelDescriptor.modelData->variables, tvkModelDescriptor.staticVariables);
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(OXTALdoAStep2(0.2, 0, 0, nullptr, nullptr), 0);
  const double last = system->variables[kDisplacement1];
  EXPECT_NE(last, 0.0);
  ASSERT_EQ(Terminate(), 0);
  TVKSignalModelUnload();
  // Deleting the record leaves the array with the library.
  EXPECT_EQ(tvkModelDescriptor.staticVariables[kDisplacement1], last);
}

TEST_F(ExplicitTemplate, ARealParameterSetByTheHostSignalsAnInputChange) {
  SetUpModel();
  const DiscontinuityHandling *handling = GetGlobalSystem()->discontinuityHandling;
  EXPECT_EQ(TVKSetParam_double(4, 1.0), -4) << "a text entry";
  EXPECT_EQ(TVKSetParam_double(99, 1.0), -3);
  EXPECT_EQ(handling->inputsChanged, 0);
  EXPECT_EQ(TVKSetParam_double(0, 9.7), 1);
  EXPECT_EQ(handling->inputsChanged, 1);
  EXPECT_EQ(tvkModelDescriptor.modelData->entries[0].status, 2);
}

TEST_F(ExplicitTemplate, AnOutputTimeEqualToTheCurrentTimeIsNotBackwards) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(TVKOutputs(0.0, 0, nullptr), 1);
  EXPECT_EQ(host_.Err().find("backwards"), std::string::npos);
  EXPECT_EQ(TVKOutputs(-1.0, 0, nullptr), 0);
  EXPECT_NE(host_.Err().find("trying to integrate backwards\n"), std::string::npos);
}

// The per-column derivative function recomputes exactly what the full
// function gives for a perturbed state, and leaves the variables alone.
TEST_F(ExplicitTemplate, DerivativeColumnsMatchTheFullDerivativeFunction) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  GlobalSystem *system = GetGlobalSystem();
  const double t = system->time;
  const std::vector<double> y(system->states, system->states + 4);
  std::vector<double> base(4);
  int flag = 1;
  system->derivativeFunction(system, base.data(), const_cast<double *>(y.data()), t, &flag);
  for (int column = -1; column <= 4; ++column) {
    SCOPED_TRACE(column);
    std::vector<double> perturbed = y;
    if (column >= 0 && column < 4)
      perturbed[size_t(column)] += 1e-3 * (1.0 + std::fabs(y[size_t(column)]));
    std::vector<double> full(4);
    flag = 1;
    system->derivativeFunction(system, full.data(), perturbed.data(), t, &flag);
    // Back to the unperturbed evaluation, as the solver leaves it.
    std::vector<double> again(4);
    flag = 1;
    system->derivativeFunction(system, again.data(), const_cast<double *>(y.data()), t, &flag);
    const std::vector<double> variables(system->variables, system->variables + kNumVariables);
    const int64_t evaluations = system->runStats->functionEvaluations;
    std::vector<double> columnValues = base;
    system->derivativeColumnFunction(system, columnValues.data(), perturbed.data(), t, column);
    EXPECT_EQ(system->runStats->functionEvaluations, evaluations + 1);
    EXPECT_EQ(columnValues, column >= 0 && column < 4 ? full : base);
    EXPECT_EQ(std::memcmp(variables.data(), system->variables, sizeof(double) * kNumVariables), 0);
  }
}

struct FixedStepCase {
  int integratorType;  // 1 Adams-Bashforth, other Runge-Kutta
  int order;
  int solverCode;
  double positionTolerance;
};

// Fixed steps of 1/4096 s land exactly on the switching times of the anchor
// (multiples of 0.5 s) and divide the print interval 1/64 s. The bounds are
// about twice the errors of the methods on this model: the jumps of the
// anchor cost the Adams-Bashforth methods (which carry derivatives across a
// jump) and the fourth-order Runge-Kutta method (whose last stage reaches the
// switching time) an error of the order of the step; forward Euler (order 1
// of both) lets the undamped oscillations grow.
TEST_F(ExplicitTemplate, EveryFixedStepMethodFollowsTheClosedFormMotion) {
  const double step = 1.0 / 4096.0;
  const double printInterval = 1.0 / 64.0;
  const std::vector<FixedStepCase> cases = {
      {1, 1, 101, 3e-2}, {1, 2, 102, 6e-4}, {1, 3, 103, 5e-4}, {1, 4, 104, 5e-4},
      {2, 1, 201, 3e-2}, {2, 2, 202, 5e-5}, {2, 3, 203, 1e-7}, {0, 4, 204, 1.5e-4},
  };
  for (const FixedStepCase &c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.integratorType) + " order " + std::to_string(c.order));
    StartAfresh();
    SetUpModel();
    ASSERT_EQ(
        TVKSetUpFixedStepSolver2(0.0, 0, 0, 8, c.integratorType, c.order, step, printInterval), 0)
        << host_.Err();
    GlobalSystem *system = GetGlobalSystem();
    EXPECT_EQ(system->runFlags->fixedStepSolver, c.solverCode);
    EXPECT_EQ(system->runParams->monitorMode, 2);
    EXPECT_EQ(system->time, 0.0);
    EXPECT_TRUE(host_.rows.empty()) << "the set-up sends no row";
    ASSERT_EQ(OXTALdoAStep2(4.0, 0, 0, nullptr, nullptr), 0) << host_.Err();
    ASSERT_EQ(host_.rows.size(), 257u);
    for (size_t i = 0; i < host_.rows.size(); ++i)
      ASSERT_EQ(host_.rows[i][0], printInterval * double(i));
    EXPECT_EQ(host_.Out().find("Fixed step integration"), std::string::npos);
    const Deviation deviation = CompareWithTruth(host_.rows);
    EXPECT_LT(deviation.position, c.positionTolerance);
    ASSERT_EQ(Terminate(), 0);
  }
}

TEST_F(ExplicitTemplate, FixedStepSetUpChecksTheCountsFirst) {
  SetUpModel();
  GlobalSystem *system = GetGlobalSystem();
  EXPECT_EQ(TVKSetUpFixedStepSolver2(0.0, 1, 0, 8, 1, 2, 0.01, 0.1), 1);
  EXPECT_NE(host_.Err().find("Expected numinputs = 0, got 1 - exit!"), std::string::npos);
  EXPECT_EQ(system->runParams->fixedStep, 0.0) << "nothing set";
  EXPECT_EQ(system->runParams->monitorMode, 0);
  EXPECT_EQ(TVKSetUpFixedStepSolver(0.0, 0, 1, 1, 2, 0.01, 0.1), 2);
  EXPECT_NE(host_.Err().find("Expected numoutputs = 0, got 1 - exit!"), std::string::npos);
}

TEST_F(ExplicitTemplate, FixedStepPrintIntervalZeroSwitchesResultsOff) {
  SetUpModel();
  GlobalSystem *system = GetGlobalSystem();
  system->runParams->printInterval = 0.25;
  ASSERT_EQ(TVKSetUpFixedStepSolver2(0.0, 0, 0, 8, 2, 4, 0.01, 0.0), 0) << host_.Err();
  EXPECT_EQ(system->runParams->printInterval, 0.25);
  EXPECT_EQ(system->runParams->resultsOff, 1);
  EXPECT_EQ(system->runParams->fixedStep, 0.01);
  EXPECT_EQ(system->runParams->fixedStepOrder, 4);
}

TEST_F(ExplicitTemplate, FixedStepIntervalsShorterThanTheStepAreCarriedOver) {
  SetUpModel();
  ASSERT_EQ(TVKSetUpFixedStepSolver2(0.0, 0, 0, 8, 2, 4, 0.01, 0.005), 0) << host_.Err();
  GlobalSystem *system = GetGlobalSystem();
  EXPECT_EQ(OXTALdoAStep2(0.005, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(system->time, 0.0) << "no step fits into 0.005 s";
  EXPECT_EQ(OXTALdoAStep2(0.025, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(system->time, 0.025) << "two steps of 0.0125 s";
  EXPECT_EQ(OXTALdoAStep2(0.025, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(system->time, 0.025);
}

// A fixed-step run takes one step size: the one its interval was divided
// into, which its warning names and its print interval is rounded to (the
// .sim step was taken instead, and every row came a step late), or the .sim
// step itself when the interval is a whole number of its steps up to
// rounding. Rows come at the print times of that step, the last at the
// final time; an interval shorter than the step that ends at the run's final
// time is taken in one step (nothing was integrated and no row written).
TEST_F(ExplicitTemplate, AFixedStepRunTakesTheStepItsIntervalIsDividedInto) {
  struct Case {
    double tOut, step, interval;
    double taken, rowInterval;
    size_t rows;
    const char *warning;  // the step the warning names, or none
  };
  const Case cases[] = {
      {0.05, 0.003, 0.003, 0.003125, 0.003125, 17, "0.003125"},
      {0.3, 0.003, 0.003, 0.003, 0.003, 101, nullptr},
      {0.30000000000000004, 1e-5, 0.1, 1e-5, 0.1, 4, nullptr},
      {1e-6, 0.01, 0.01, 1e-6, 0.01, 2, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tOut << " in steps of " << c.step);
    StartAfresh();
    SetUpModel();
    TVKSetFinalTime(c.tOut);
    ASSERT_EQ(TVKSetUpFixedStepSolver2(0.0, 0, 0, 8, 2, 4, c.step, c.interval), 0) << host_.Err();
    ASSERT_EQ(OXTALdoAStep2(c.tOut, 0, 0, nullptr, nullptr), 0) << host_.Err();
    EXPECT_EQ(getfixedtimestep_(), c.taken);
    EXPECT_EQ(GetGlobalSystem()->time, c.tOut);
    ASSERT_EQ(host_.rows.size(), c.rows);
    for (size_t i = 0; i + 1 < host_.rows.size(); ++i)
      EXPECT_NEAR(host_.rows[i][0], double(i) * c.rowInterval, 4e-16 * c.tOut) << i;
    EXPECT_EQ(host_.rows.back()[0], c.tOut);
    const std::string out = host_.Out();
    if (c.warning) {
      EXPECT_NE(out.find(std::string("   The step size (") + c.warning +
                         ") is not an integer submultiple\n"),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(out.find("Fixed step integration"), std::string::npos) << out;
    }
    ASSERT_EQ(Terminate(), 0);
  }
}

TEST_F(ExplicitTemplate, FixedStepSetUpErrorsReturnTheExitCode) {
  SetDataLine(0, "-1");
  SetUpModel();
  EXPECT_EQ(TVKSetUpFixedStepSolver2(0.0, 0, 0, 8, 1, 2, 0.01, 0.1), 1);
  EXPECT_NE(host_.Err().find("\nFatal error in GRAV0 instance 1.\n"), std::string::npos);
  EXPECT_EQ(TVKSetUpFixedStepSolver2(0.0, 0, 0, 1, 1, 2, 0.01, 0.1), 1) << "run type refused";
  EXPECT_NE(host_.Err().find("\nThe runtype option is not valid\n"), std::string::npos);
}

}  // namespace
}  // namespace tmpltest
