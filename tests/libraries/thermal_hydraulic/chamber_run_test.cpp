// A chamber of water with a prescribed volume under the real OXTALRunner:
// the pressure follows from the bulk modulus, and the mass rho(p, T) V read
// back from the results file stays at its initial value.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "interfaces/run_support.h"

namespace {

// Columns of a results record: the time, then the model's variables.
enum { kTime, kP, kT, kV, kVdot, kRho, kK, kMass, kNode, kS, kXg };

class ChamberRun : public ::testing::Test {
 protected:
  ChamberRun() : model_("th_chamber") {
    std::filesystem::copy_file(
        std::string(TVK_SOURCE_DIR) + "/libraries/thermal_hydraulic/data/water_characteristic.data",
        model_.Path() + "/water_characteristic.data");
  }
  e2e::ResultsFile Run() {
    outcome_ = e2e::RunRunner({model_.ModelPath()}, model_.Path());
    return e2e::ReadResults(model_.File("_.results"));
  }
  e2e::ModelDirectory model_;
  e2e::RunOutcome outcome_;
};

TEST_F(ChamberRun, KeepsTheMassOfWaterWhileTheVolumeChanges) {
  const e2e::ResultsFile results = Run();
  ASSERT_EQ(outcome_.exitStatus, 0) << outcome_.out << outcome_.err;
  ASSERT_TRUE(results.ok);
  ASSERT_EQ(results.records.size(), 101u);
  const std::vector<double> &first = results.records.front();
  const double m0 = first[kRho] * first[kV];
  double pmin = first[kP], pmax = first[kP], worst = 0.0;
  for (const std::vector<double> &r : results.records) {
    pmin = std::min(pmin, r[kP]);
    pmax = std::max(pmax, r[kP]);
    worst = std::max(worst, std::fabs(r[kRho] * r[kV] - m0) / m0);
    EXPECT_EQ(r[kT], 30.0);
    // The algebraic row, as the solver interpolates it at the print time.
    EXPECT_NEAR(r[kMass], r[kRho] * r[kV], 1e-7 * m0);
  }
  // 0.8 % of volume either way against a bulk modulus of about 2.3 GPa,
  // inside the data's validity range (no range warning).
  EXPECT_GT(pmax - pmin, 3e7);
  EXPECT_GT(pmin, 1e6);
  EXPECT_LT(pmax, 5e7);
  EXPECT_EQ(outcome_.out.find("has been reached"), std::string::npos) << outcome_.out;
  // The run's tolerance is 1e-8: the mass stays at its start to that.
  EXPECT_LT(worst, 1e-8);
}

TEST_F(ChamberRun, ACharacteristicFileOfTheWrongLengthEndsTheRun) {
  std::ofstream(model_.Path() + "/short.data") << "# Table format: 0D\n1\n2\n3\n";
  model_.SetDataLine(0, "short.data");
  Run();
  EXPECT_EQ(outcome_.exitStatus, 1);
  EXPECT_NE(outcome_.out.find("does not hold 71 values"), std::string::npos) << outcome_.out;
}

}  // namespace
