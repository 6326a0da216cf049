// A chamber of water with a prescribed volume under the real OXTALRunner:
// the pressure follows from the bulk modulus, and the mass rho(p, T) V read
// back from the results file stays at its initial value.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/interfaces/run_support.h"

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

TEST_F(ChamberRun, DissolvedAirReleasedAndVapourFormedKeepTheMass) {
  model_.SetDataLine(1, "2");    // gas and vapour cavitation
  model_.SetDataLine(5, "0.3");  // the volume grows by up to 30 %
  model_.SetDataLine(6, "0.5");  // and back within the second
  model_.SetDataLine(7, "2e4");  // from 0.2 bar
  // Where vapour starts to form the compressibility grows forty-fold within
  // 20 Pa: the run limits its step to follow it.
  model_.Write("_.sim", "0 1 0.01 0.0001 1e-08 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n");
  const e2e::ResultsFile results = Run();
  ASSERT_EQ(outcome_.exitStatus, 0) << outcome_.out << outcome_.err;
  ASSERT_TRUE(results.ok);
  ASSERT_EQ(results.records.size(), 101u);
  const std::vector<double> &first = results.records.front();
  const double m0 = first[kRho] * first[kV];
  double pmin = first[kP], rhomin = first[kRho], worst = 0.0;
  for (const std::vector<double> &r : results.records) {
    pmin = std::min(pmin, r[kP]);
    rhomin = std::min(rhomin, r[kRho]);
    worst = std::max(worst, std::fabs(r[kRho] * r[kV] - m0) / m0);
    EXPECT_EQ(r[kXg], first[kXg]);  // constant gas content
  }
  // Below the gas saturation pressure (2.5e8 Pa) all along, and below the
  // high vapour pressure of water at 20 degC (2339 Pa): vapour forms.
  EXPECT_LT(pmin, 2339.0);
  EXPECT_GT(pmin, 873.0);
  EXPECT_LT(rhomin, 0.8 * first[kRho]);
  EXPECT_LT(worst, 1e-8);
}

TEST_F(ChamberRun, AnIsentropicRunKeepsItsEntropy) {
  model_.SetDataLine(2, "2");  // temperature computed along the isentrope
  const e2e::ResultsFile results = Run();
  ASSERT_EQ(outcome_.exitStatus, 0) << outcome_.out << outcome_.err;
  ASSERT_TRUE(results.ok);
  const double s0 = results.records.front()[kS];
  double Tmax = -1e9, Tmin = 1e9, worst = 0.0;
  for (const std::vector<double> &r : results.records) {
    Tmax = std::max(Tmax, r[kT]);
    Tmin = std::min(Tmin, r[kT]);
    worst = std::max(worst, std::fabs(r[kS] - s0));
  }
  // Compression heats and expansion cools the water (by about 0.1 K here).
  EXPECT_GT(Tmax, 30.05);
  EXPECT_LT(Tmin, 29.95);
  EXPECT_LT(worst, 1e-3);  // J/kg/K: the node table's interpolation
}

TEST_F(ChamberRun, ASlaveRunUsesTheMastersFluid) {
  for (const char *batch : {"", "3"}) {
    SCOPED_TRACE(std::string("batch ") + batch);
    std::vector<std::string> arguments = {model_.ModelPath()};
    if (batch[0]) arguments = {model_.ModelPath(), "-batch", batch};
    const std::string results =
        model_.File(batch[0] ? std::string("_.results.") + batch : "_.results");
    model_.SetDataLine(9, "1");
    // A batch run reads its side files with the batch extension.
    auto copySideFiles = [&] {
      if (!batch[0]) return;
      for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
        std::filesystem::copy_file(model_.File(suffix),
                                   model_.File(std::string(suffix) + "." + batch),
                                   std::filesystem::copy_options::overwrite_existing);
    };
    copySideFiles();
    outcome_ = e2e::RunRunner(arguments, model_.Path());
    ASSERT_EQ(outcome_.exitStatus, 0) << outcome_.out << outcome_.err;
    const e2e::ResultsFile master = e2e::ReadResults(results);
    const std::string file =
        model_.Path() + "/th_chamber_.thhdp" + (batch[0] ? std::string(".") + batch : "");
    ASSERT_TRUE(std::filesystem::exists(file)) << outcome_.out;
    // The slave has no characteristic file: its fluid comes from the master.
    std::filesystem::remove(model_.Path() + "/water_characteristic.data");
    model_.SetDataLine(9, "2");
    copySideFiles();
    outcome_ = e2e::RunRunner(arguments, model_.Path());
    ASSERT_EQ(outcome_.exitStatus, 0) << outcome_.out << outcome_.err;
    const e2e::ResultsFile slave = e2e::ReadResults(results);
    ASSERT_EQ(slave.records.size(), master.records.size());
    for (size_t r = 0; r < master.records.size(); ++r)
      for (int column : {kP, kRho, kK, kS})
        EXPECT_NEAR(slave.records[r][size_t(column)], master.records[r][size_t(column)],
                    1e-9 * std::fabs(master.records[r][size_t(column)]) + 1e-9);
    std::filesystem::copy_file(
        std::string(TVK_SOURCE_DIR) + "/libraries/thermal_hydraulic/data/water_characteristic.data",
        model_.Path() + "/water_characteristic.data");
  }
}

TEST_F(ChamberRun, ACharacteristicFileOfTheWrongLengthEndsTheRun) {
  std::ofstream(model_.Path() + "/short.data") << "# Table format: 0D\n1\n2\n3\n";
  model_.SetDataLine(0, "short.data");
  Run();
  EXPECT_EQ(outcome_.exitStatus, 1);
  EXPECT_NE(outcome_.out.find("does not hold 71 values"), std::string::npos) << outcome_.out;
}

}  // namespace
