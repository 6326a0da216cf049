// The pneumatic test model (tests/models/pn_jack: a jack fed by a
// servo-valve pushing a mass) run end to end under the real OXTALRunner;
// the binary results file is read back and its rows are checked against the
// chamber's own relations: the perfect-gas mass of the chamber, the
// polytropic law of the chamber state and the mass balance of the flows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/interfaces/run_support.h"

namespace {

constexpr int kNumVariables = 47;
constexpr double kR = 287.0, kAtmosphere = 101300.0, kPolytropic = 1.2;
// Columns of a record (the time first, then the variables).
enum Column {
  kMassFlowA = 1 + 1,
  kTemperature = 1 + 2,
  kGaugePressure = 1 + 3,
  kDisplacement = 1 + 5,
  kPiston = 1 + 8,
  kVolume = 1 + 9,
  kGasMass = 1 + 10,
  kCurrent = 1 + 24,
  kSpool = 1 + 25,
};

class PneumaticModelRun : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TVK", TVK_SOURCE_DIR, 1); }
};

TEST_F(PneumaticModelRun, RowsFollowTheChamberRelations) {
  e2e::ModelDirectory model("pn_jack");
  // Rows every millisecond, so that the integrated flow follows the valve.
  model.Write("_.sim", "0 2 0.001 1 1e-07 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n");
  const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path());
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const e2e::ResultsFile results = e2e::ReadResults(model.File("_.results"));
  ASSERT_TRUE(results.ok);
  ASSERT_EQ(results.variableField, kNumVariables);
  ASSERT_EQ(results.recordCount, 2001);
  const auto &rows = results.records;
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_NEAR(rows[i][0], 0.001 * double(i), 1e-9);

  const auto &first = rows.front();
  const double invariant0 = first[kTemperature] / std::pow(first[kGaugePressure] + kAtmosphere,
                                                           (kPolytropic - 1.0) / kPolytropic);
  double inflow = 0.0, largestMass = 0.0, largestImbalance = 0.0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto &r = rows[i];
    const double p = r[kGaugePressure] + kAtmosphere;
    const double T = r[kTemperature];
    // Gas mass of the chamber: p V / (r T), in g from cm**3.
    EXPECT_NEAR(r[kGasMass], p * r[kVolume] * 1e-6 / (kR * T) * 1e3, 1e-9 * r[kGasMass]) << i;
    // Polytropic chamber: T / p^((n-1)/n) stays what it was at the start.
    EXPECT_NEAR(T / std::pow(p, (kPolytropic - 1.0) / kPolytropic), invariant0, 1e-4 * invariant0)
        << i;
    // Mass balance (no leakage): the gas mass changes by the integrated flow.
    if (i > 0) inflow += 0.5 * (rows[i - 1][kMassFlowA] + r[kMassFlowA]) * 0.001;
    largestMass = std::max(largestMass, r[kGasMass]);
    largestImbalance =
        std::max(largestImbalance, std::fabs(r[kGasMass] - first[kGasMass] - inflow));
  }
  EXPECT_LT(largestImbalance, 0.01 * largestMass);
  // The run did something: the valve opened and filled the chamber, and the
  // load moved up the slope (the piston extended).
  double highest = 0.0, longest = 0.0;
  for (const auto &r : rows) {
    highest = std::max(highest, r[kGaugePressure]);
    longest = std::max(longest, r[kPiston]);
  }
  EXPECT_GT(highest, 2e5);
  EXPECT_GT(longest, 0.02);
  EXPECT_EQ(rows[500][kCurrent], 12.0);
  EXPECT_NEAR(rows[1000][kSpool], 1.0, 1e-9) << "the spool on its upper stop";
}

TEST_F(PneumaticModelRun, AnUndefinedGasIndexFailsTheInitialisation) {
  e2e::ModelDirectory model("pn_jack");
  model.SetDataLine(8, "2");  // PNGD00 defines gas 2; the valve and the jack use gas 1
  const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path());
  EXPECT_EQ(run.exitStatus, 1);
  const std::string all = run.out + run.err;
  EXPECT_NE(all.find("Pneumatic gas with index 1 is not set."), std::string::npos) << all;
  EXPECT_NE(all.find("Fatal error in PNSV341 instance 1."), std::string::npos) << all;
}

// Predefined semi-perfect air against gas 1 built from air's components in
// the pre-initialisation: the same pressures and temperatures, to the runs'
// own accuracy. The two gases' properties differ in their last bits, so the
// runs' steps part and each keeps its own global error of the tolerance 1e-7
// (the pressures differ by 7e-7 of the largest here, by 1.1e-6 where the C
// library's exp and pow round otherwise, on a CPU without FMA); nitrogen in
// place of air differs by 6e-3 of it and 1.1 K.
TEST_F(PneumaticModelRun, AirFromItsComponentsRunsLikePredefinedAir) {
  std::vector<std::vector<double>> rows[2];
  for (int variant = 0; variant < 2; ++variant) {
    e2e::ModelDirectory model("pn_jack");
    model.SetDataLine(9, "2");   // PNGD00: predefined air
    model.SetDataLine(10, "2");  // semi perfect
    if (variant == 1)
      std::filesystem::copy_file(std::string(TVK_BIN_DIR) + "/pn_jack_mix_.dll",
                                 model.File("_.dll"),
                                 std::filesystem::copy_options::overwrite_existing);
    const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const e2e::ResultsFile results = e2e::ReadResults(model.File("_.results"));
    ASSERT_TRUE(results.ok);
    rows[variant] = results.records;
  }
  ASSERT_EQ(rows[0].size(), rows[1].size());
  double largest = 0.0, worstPressure = 0.0, worstTemperature = 0.0;
  for (size_t i = 0; i < rows[0].size(); ++i) {
    largest = std::max(largest, rows[0][i][kGaugePressure] + kAtmosphere);
    worstPressure =
        std::max(worstPressure, std::fabs(rows[0][i][kGaugePressure] - rows[1][i][kGaugePressure]));
    worstTemperature =
        std::max(worstTemperature, std::fabs(rows[0][i][kTemperature] - rows[1][i][kTemperature]));
  }
  EXPECT_LT(worstPressure, 1e-5 * largest) << worstPressure;
  EXPECT_LT(worstTemperature, 1e-3) << worstTemperature;  // K
}

}  // namespace
