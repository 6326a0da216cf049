// The temperature of a state from its pressure and density, for every
// creatable catalogue variant: random dense-liquid, vapour and supercritical
// (above the critical pressure, from 0.95 T_c up) states inside the fluid's
// declared temperature range, turned into
// (p, rho) by the equation of state, come back to their temperature within
// 1e-6 K (from the saturation temperature, and from a start at the far end
// of the range), or the status says that the inversion failed. A root the
// equation has outside the range (where it is extrapolated) is no answer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/libraries/two_phase/helmholtz_fixture.h"

namespace {

class InversionRange : public tvktest::HelmholtzTest {
 protected:
  // The temperature at (p, rho) and the status.
  struct Back {
    double T;
    int status;
  };
  static Back FromPressure(double p, double rho, double start, int startSwitch, int k) {
    Back b{0, -1};
    b.T = tpf_pv_to_t_(&p, &rho, &start, &startSwitch, &b.status, &k);
    return b;
  }
};

enum Kind { kLiquid, kVapour, kSupercritical };
const char *const kKindName[] = {"dense liquid", "vapour", "above the critical pressure"};

TEST_F(InversionRange, RandomStatesComeBackToTheirTemperatureOrSayTheyFailed) {
  std::mt19937 random(20261215);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::string> failures;
  int states = 0, reported = 0;
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    for (int variant = 1; variant <= tpf::kVariantCount[row]; ++variant) {
      if (!tpf::kVariantAvailable[row][variant - 1]) continue;
      char label[160];
      std::snprintf(label, sizeof label, "%s (catalogue %d) variant %d",
                    tpf::kFluidName[row][0] ? tpf::kFluidName[row] : "unnamed blend", row + 1,
                    variant);
      int k = BoundInstance(row + 1, variant);
      const tpf_fluid_record &f = F(k);
      const tpf_props_block &b = B(f.first_block);
      const double lo = std::max(b.T_t, b.T_min_eos), hi = f.T_max, Tc = b.T_c;
      const double rhoMax = f.rho_max, rhoC = 1 / f.v_crit;
      for (Kind kind : {kLiquid, kVapour, kSupercritical}) {
        for (int n = 0, tries = 0; n < 6 && tries < 200; ++tries) {
          double T, rho;
          if (kind == kLiquid) {
            T = lo + (0.95 * Tc - lo) * unit(random);
            double x = 0, rhoV, rhoL, pSat;
            tpf_sat2_t_(&T, &x, &rhoV, &rhoL, &pSat, &k);
            rho = rhoL * (1 + std::pow(10.0, -4 + 2.7 * unit(random)));
          } else if (kind == kVapour) {
            T = lo + (std::min(hi, 1.5 * Tc) - lo) * unit(random);
            double x = 1, rhoV, rhoL, pSat;
            tpf_sat2_t_(&T, &x, &rhoV, &rhoL, &pSat, &k);
            rho =
                T < Tc ? rhoV * (0.02 + 0.96 * unit(random)) : rhoC * (0.02 + 0.48 * unit(random));
          } else {
            // Above the critical pressure: from just below T_c (a compressed
            // liquid) to the top of the range.
            T = 0.95 * Tc + (hi - 0.95 * Tc) * unit(random);
            rho = rhoC * (0.1 + 2.4 * unit(random));
          }
          double p = tpf_p_2_(&rho, &T, &k);
          if (!std::isfinite(p) || !(p > 0) || p >= f.p_max || rho >= rhoMax) continue;
          if (kind == kSupercritical && p < f.p_crit) continue;
          ++n;
          for (int startSwitch : {0, 1}) {
            // From the saturation temperature, or from the far end of the range.
            const double start = T - lo > hi - T ? lo : hi;
            const Back back = FromPressure(p, rho, start, startSwitch, k);
            ++states;
            if (back.status != 0) {
              ++reported;
              continue;
            }
            if (std::fabs(back.T - T) <= 1e-6) continue;
            char line[400];
            std::snprintf(line, sizeof line,
                          "%s, %s at %.10g K and %.10g kg/m3 (%.6g Pa), start switch %d: %.10g K",
                          label, kKindName[kind], T, rho, p, startSwitch, back.T);
            failures.push_back(line);
          }
        }
      }
    }
  }
  std::printf("%d inversions, %d reported as failed\n", states, reported);
  std::string all;
  for (const std::string &f : failures) all += "\n  " + f;
  EXPECT_TRUE(failures.empty()) << failures.size()
                                << " wrong temperatures reported as found:" << all;
  // A state inside the range has its root there: the search finds it.
  EXPECT_EQ(reported, 0);
}

// A dense liquid whose extrapolated equation gives its pressure again
// outside the range (R236fa: 562 K for 199.5 K), from the critical
// temperature with either start switch.
TEST_F(InversionRange, ARootOutsideTheRangeIsNoAnswer) {
  int k = BoundInstance(18, 2);
  double rho = 1674.893802, T = 199.5353568;
  const double p = tpf_p_2_(&rho, &T, &k);
  ASSERT_GT(p, F(k).p_crit);
  for (int startSwitch : {0, 1}) {
    const Back back = FromPressure(p, rho, F(k).T_crit, startSwitch, k);
    EXPECT_EQ(back.status, 0) << startSwitch;
    EXPECT_NEAR(back.T, T, 1e-6) << startSwitch;
  }
}

// A stretched liquid (hydrogen at 14.5 K and 75 kg/m3, inside the dome at
// its temperature) has a negative pressure on the equation: no single-phase
// state of the range has that pressure and density, and the status says so.
TEST_F(InversionRange, AStretchedLiquidsNegativePressureIsReported) {
  for (int variant : {1, 3}) {  // MBWR, Helmholtz
    SCOPED_TRACE(variant);
    int k = BoundInstance(2, variant);
    double rho = 75, T = 14.5;
    const double p = tpf_p_2_(&rho, &T, &k);
    ASSERT_LT(p, 0);
    for (int startSwitch : {0, 1}) {
      const Back back = FromPressure(p, rho, T, startSwitch, k);
      EXPECT_EQ(back.status, 1) << startSwitch << ": " << back.T << " K";
    }
  }
}

// Where no temperature of the range gives the pressure (one above what the
// dense liquid reaches at the range's top), the status says so and a number
// comes back all the same.
TEST_F(InversionRange, NoRootInTheRangeIsReported) {
  int k = BoundInstance(18, 2);  // R236fa
  const tpf_props_block &b = B(F(k).first_block);
  double rho = 1674.893802, Tmax = F(k).T_max;
  const double p = 1.5 * tpf_p_2_(&rho, &Tmax, &k);
  const double lo = std::min(b.T_min_eos, b.T_t);
  for (int i = 0; i <= 100; ++i) {
    double T = lo + (Tmax - lo) * i / 100;
    ASSERT_LT(tpf_p_2_(&rho, &T, &k), p) << "the state must be out of reach at " << T << " K";
  }
  for (int startSwitch : {0, 1}) {
    const Back back = FromPressure(p, rho, 300.0, startSwitch, k);
    EXPECT_EQ(back.status, 1) << startSwitch;
    EXPECT_TRUE(std::isfinite(back.T)) << startSwitch;
  }
}

}  // namespace
