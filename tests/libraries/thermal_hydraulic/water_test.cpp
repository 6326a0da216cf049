// Water through the library against IAPWS-95: the characteristic data and
// the Bode-type law of the data set, within the deviations their files state.
#include <string>

#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::FluidTest;

// The stated deviation, with room for the last digits of a different
// evaluation order.
double Within(double stated) { return stated * (1.0 + 1e-9) + 1e-300; }

// The stated deviations come from the data file itself, so a refitted file moves the limits along
// with it. Each key is asserted first because stated.at would throw on a missing one.
TEST_F(FluidTest, CharacteristicWaterWithinItsStatedFitErrors) {
  ASSERT_TRUE(thtest::RegisterWater());
  const auto stated = thtest::StatedErrors(thtest::DataFile("water_characteristic.data"));
  for (const char *key : {"rho", "KT", "cp", "mu", "lam", "gamma", "c", "alpha", "dh", "ds"})
    ASSERT_EQ(stated.count(key), 1u) << key;
  int fi = 1;
  // The laws take pointers, so the lambda hands over the addresses of its own copies of p and T,
  // and the reference row stays untouched.
  auto at = [&](double (*law)(double *, double *, int *), double p, double T) {
    return law(&p, &T, &fi);
  };
  // Enthalpy and entropy are compared as differences from this state, 101300 Pa and 20 degC, so
  // the library's own zero point drops out.
  const double h0 = at(tfhpti_, 101300.0, 20.0), s0 = at(tfspti_, 101300.0, 20.0);
  int rows = 0;
  for (const thtest::ReferenceRow &r : thtest::ReadReference()) {
    // Rows above 5e7 Pa are left out before counting, so the count at the end covers compared rows
    // only.
    if (r.p > 5e7) continue;
    ++rows;
    SCOPED_TRACE("T = " + std::to_string(r.T) + " degC, p = " + std::to_string(r.p) + " Pa");
    auto relative = [](double value, double truth) { return std::fabs(value - truth) / truth; };
    EXPECT_LE(relative(at(tfrhopti_, r.p, r.T), r.rho), Within(stated.at("rho")));
    EXPECT_LE(relative(at(tfbm2pti_, r.p, r.T), r.KT), Within(stated.at("KT")));
    EXPECT_LE(relative(at(tfcppti_, r.p, r.T), r.cp), Within(stated.at("cp")));
    EXPECT_LE(relative(at(tfmupti_, r.p, r.T), r.mu), Within(stated.at("mu")));
    EXPECT_LE(relative(at(tflampti_, r.p, r.T), r.lambda), Within(stated.at("lam")));
    EXPECT_LE(relative(at(tfgammapti_, r.p, r.T), r.cp / r.cv), Within(stated.at("gamma")));
    EXPECT_LE(relative(at(tfcspti_, r.p, r.T), r.c), Within(stated.at("c")));
    // Alpha, dh and ds are held to absolute deviations: a relative one would divide by values that
    // can be zero, as dh and ds are at their base state.
    EXPECT_LE(std::fabs(at(tfalphapti_, r.p, r.T) - r.alpha), Within(stated.at("alpha")));
    EXPECT_LE(std::fabs(at(tfhpti_, r.p, r.T) - h0 - r.dh), Within(stated.at("dh")));
    EXPECT_LE(std::fabs(at(tfspti_, r.p, r.T) - s0 - r.ds), Within(stated.at("ds")));
  }
  // The fixed count keeps the test from passing on an empty or shortened reference table.
  EXPECT_EQ(rows, 77);
}

// The coefficients are read from the keyed data file and registered directly, so the file's
// numbers and the law's evaluation are tested together.
TEST_F(FluidTest, BodeWaterWithinItsStatedFitErrors) {
  const auto keyed = thtest::ReadKeyed(thtest::DataFile("water_bode.data"));
  std::vector<double> point = keyed.at("point"), law = keyed.at("law"), cp = keyed.at("cp");
  ASSERT_EQ(point.size(), 6u);
  ASSERT_EQ(law.size(), 7u);
  ASSERT_EQ(cp.size(), 3u);
  thCreateFluidProp(1);
  // The flag cporcs goes with the fifth array: 1 here with the cp coefficients, 0 further down
  // with the sound coefficients.
  int one = 1, cporcs = 1, visctype = 1, viscdata = 0, lamdata = 0, bdftype = 2;
  ASSERT_EQ(RegisterThFluidBdProp_(&one, "water", point.data(), law.data(), cp.data(), &cporcs,
                                   &visctype, &viscdata, "", &lamdata, "", &bdftype),
            0);
  auto at = [&](double (*law)(double *, double *, int *), double p, double T) {
    return law(&p, &T, &one);
  };
  int rows = 0;
  for (const thtest::ReferenceRow &r : thtest::ReadReference()) {
    // point[4] and point[5] bound the temperature, both ends included; rows outside are not
    // compared.
    if (r.T < point[4] || r.T > point[5]) continue;
    ++rows;
    SCOPED_TRACE("T = " + std::to_string(r.T) + " degC, p = " + std::to_string(r.p) + " Pa");
    EXPECT_LE(std::fabs(at(tfrhopti_, r.p, r.T) - r.rho) / r.rho, Within(keyed.at("error rho")[0]));
    EXPECT_LE(std::fabs(at(tfbm2pti_, r.p, r.T) - r.KT) / r.KT, Within(keyed.at("error KT")[0]));
    EXPECT_LE(std::fabs(at(tfalphapti_, r.p, r.T) - r.alpha), Within(keyed.at("error alpha")[0]));
    EXPECT_LE(std::fabs(at(tfcppti_, r.p, r.T) - r.cp) / r.cp, Within(keyed.at("error cp")[0]));
  }
  EXPECT_EQ(rows, 63);
  // The speed-of-sound form registers too (its compressibility exceeds
  // 1 / c^2 over the range) and gives back the speed of sound at p0.
  std::vector<double> sound = keyed.at("sound");
  thCreateFluidProp(2);
  int two = 2;
  cporcs = 0;
  ASSERT_EQ(RegisterThFluidBdProp_(&two, "water", point.data(), law.data(), sound.data(), &cporcs,
                                   &visctype, &viscdata, "", &lamdata, "", &bdftype),
            0);
  for (const thtest::ReferenceRow &r : thtest::ReadReference()) {
    // The pressure is compared exactly, so only rows that read as the same double as point[0] take
    // part.
    if (r.p != point[0] || r.T < point[4] || r.T > point[5]) continue;
    double p = r.p, T = r.T;
    EXPECT_LE(std::fabs(tfcspti_(&p, &T, &two) - r.c) / r.c, Within(keyed.at("error sound")[0]));
  }
}

}  // namespace
