// The temperature of a state from its pressure and density, for every
// creatable catalogue variant: random dense-liquid, vapour and supercritical
// (above the critical pressure, from 0.95 T_c up) states inside the fluid's
// declared temperature range, turned into
// (p, rho) by the equation of state, come back to their temperature within
// 1e-6 K (from the saturation temperature, and from a start at the far end
// of the range), or the status says that the inversion failed. A root the
// equation has outside the range (where it is extrapolated) is no answer.
// The temperature search without a two-phase test (tpf_temp_), and the
// component evaluations that call it, find a vapour below the
// triple-point pressure from the saturation temperature at p, which lies
// far below the range there, and from any start that is no temperature of
// the range. A glide blend's state inside its band at p is a mixture
// through every entry, also where its band temperature lies below the
// triple point.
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

// A blend's bubble (x 0) and dew (x 1) curves as its saturation queries
// at T give them: the pressure and saturated density at T, and the
// temperature of a pressure on them by bisection (the pressures rise with
// T), from half the lowest temperature of the range to the critical one.
struct BandCurves {
  int instance;
  const tpf_props_block &block;
  double Pressure(double T, double x, double &rho) const {
    double rV, rL, p;
    int k = instance;
    tpf_sat2_t_(&T, &x, &rV, &rL, &p, &k);
    rho = x > 0.5 ? rV : rL;
    return p;
  }
  double TemperatureOf(double p, double x) const {
    double a = 0.5 * std::min(block.T_t, block.T_min_eos), c = block.T_c, r;
    for (int i = 0; i < 200 && c - a > 1e-12 * c; ++i) {
      const double m = 0.5 * (a + c);
      (Pressure(m, x, r) < p ? a : c) = m;
    }
    return 0.5 * (a + c);
  }
};

// The glide blends of the catalogue: number and variant.
struct Blend {
  int number, variant;
};
std::vector<Blend> GlideBlends() {
  std::vector<Blend> blends;
  for (int row = 0; row < tpf::kBuiltinRows; ++row)
    for (int variant = 1; variant <= tpf::kVariantCount[row]; ++variant)
      if (tpf::kVariantAvailable[row][variant - 1] && int(tpf::kFluidInfo[row][0]) > 1)
        blends.push_back({row + 1, variant});
  return blends;
}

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

// Vapours below the triple-point pressure of every creatable variant, from
// the lowest temperature of its range to its maximum, at pressures from
// 0.9 to 1e-4 of the triple point's, and the states that came back at other
// temperatures (helium at 16 Pa and 6.355e-6 kg/m3, 1211.95 K, at 131.57 K;
// at 5.64 Pa and 1500 K at 131.50 K; CO2's second equation at 48.71 Pa and
// 1.1768e-3 kg/m3, 219.10 K, at 20.37 K): tpf_temp_ started from each
// saturation temperature at p the library gives (tpf_dpdtsat_2_,
// tpf_dpdtsat_, tpf_sat1_p_), from no number and from temperatures below
// and above the range, and the older component recomputation (tpf_pseudo_,
// which starts its search from T_sat) and the component evaluation with no
// last temperature, give the vapour's temperature: the equation's pressure
// there p to 1e-9, the temperature the state's within 1e-6 K + 1e-9 T.
// Only vapours: a state colder than the saturation temperature at p of its
// equation is none. A blend's curves, extrapolated below its triple point,
// put its vapours between their saturated volumes at p, which the older
// recomputation took for a mixture at their saturation temperature (R407C's
// vapour at 1916 Pa and 236.4 K at 170.8 K, blend 40/1's at 0.017 Pa and
// 169 K at 75.4 K): it gives the vapour's temperature, marked a vapour (x
// above 1), where the blend's whole band at p lies below its triple
// point (p below its dew pressure there; between that and its bubble
// pressure the band reaches above the triple point: a dome, which the older
// recomputation takes as above the triple point).
TEST_F(InversionRange, AVapourBelowTheTriplePointPressureFromAnyStart) {
  struct State {
    int number, variant;
    double p, rho;  // rho 0: the vapour at (p, T)
    double T;       // 0: the temperature of (p, rho)
  };
  std::vector<State> states = {{37, 1, 16.0, 6.355e-6, 0},  {37, 2, 16.0, 6.355e-6, 0},
                               {37, 3, 16.0, 6.355e-6, 0},  {37, 1, 5.64, 0, 1500},
                               {37, 2, 5.64, 0, 1500},      {37, 3, 5.64, 0, 1500},
                               {5, 2, 48.71, 1.1768e-3, 0}, {40, 1, 0.017, 0, 169}};
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    for (int variant = 1; variant <= tpf::kVariantCount[row]; ++variant) {
      if (!tpf::kVariantAvailable[row][variant - 1]) continue;
      const int k = BoundInstance(row + 1, variant);
      const tpf_fluid_record &f = F(k);
      const tpf_props_block &b = B(f.first_block);
      const double lo = std::min(b.T_t, b.T_min_eos) * 1.001, hi = 0.999 * f.T_max;
      for (int i = 0; i < 12; ++i)
        for (double ratio : {0.9, 1e-1, 1e-2, 1e-3, 1e-4})
          states.push_back(
              {row + 1, variant, ratio * f.p_triple, 0, lo * std::pow(hi / lo, i / 11.0)});
    }
  }
  std::vector<std::string> failures;
  int checked = 0, lastNumber = 0, lastVariant = 0, k = 0, component = 0;
  double pDewTriple = 0;  // a blend's dew pressure at its triple point
  for (const State &st : states) {
    if (st.number != lastNumber || st.variant != lastVariant) {
      k = BoundInstance(st.number, st.variant);
      component = tpf_cnum_(&k);
      lastNumber = st.number;
      lastVariant = st.variant;
      double Tt = B(F(k).first_block).T_t, one = 1, rV, rL;
      tpf_sat2_t_(&Tt, &one, &rV, &rL, &pDewTriple, &k);
    }
    const tpf_fluid_record &f = F(k);
    const tpf_props_block &b = B(f.first_block);
    const double R = double(b.R_spec);
    double p = st.p, rho = st.rho, T = st.T;
    // The vapour's density at (p, T), or its temperature at (p, rho), by
    // Newton steps from the ideal gas's, each held within a factor 2.
    auto held = [](double next, double x) { return std::min(std::max(next, x / 2), 2 * x); };
    if (rho == 0) {
      rho = p / (R * T);
      for (int pass = 0; pass < 200; ++pass) {
        const double next =
            held(rho - (tpf_p_2_(&rho, &T, &k) - p) / tpf_dpdrho_2_(&rho, &T, &k), rho);
        const bool done = std::fabs(next - rho) <= 1e-15 * rho;
        rho = next;
        if (done) break;
      }
    } else {
      T = p / (rho * R);
      for (int pass = 0; pass < 200; ++pass) {
        const double next = held(T - (tpf_p_2_(&rho, &T, &k) - p) / tpf_dpdt_2_(&rho, &T, &k), T);
        const bool done = std::fabs(next - T) <= 1e-15 * T;
        T = next;
        if (done) break;
      }
    }
    // A vapour of the range: the pressure its own, mechanically stable, and
    // below T_c lighter than the saturated vapour at T and below its
    // pressure (the equation's, whose triple point is not always the listed
    // one, or a blend's dew and bubble pressures): not a vapour colder than
    // the saturation temperature at p, which is no single-phase state.
    if (!(std::fabs(tpf_p_2_(&rho, &T, &k) / p - 1) <= 1e-12) || !(tpf_dpdrho_2_(&rho, &T, &k) > 0))
      continue;
    if (T < b.T_c) {
      double zero = 0, one = 1, rV, rL, pL, pV, r;
      tpf_sat2_t_(&T, &zero, &r, &rL, &pL, &k);
      tpf_sat2_t_(&T, &one, &rV, &r, &pV, &k);
      if (b.n_comp <= 1) tpf_sat3_t_(&T, &rV, &rL, &pV, &k), pL = pV;
      if (!(rho < rV && p < std::min(pL, pV))) continue;
    }
    double rhoV, rhoL, TSat2, vV, vL, TSat, TSat1, x;
    tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &TSat2, &k);
    tpf_dpdtsat_(&p, &vV, &vL, &TSat, &k);
    tpf_sat1_p_(&p, &rho, &rhoV, &rhoL, &TSat1, &x, &k);
    const double lowest = std::min(b.T_t, b.T_min_eos);
    auto judge = [&](const char *how, double start, double got) {
      ++checked;
      double t = got;
      const double pGot = tpf_p_2_(&rho, &t, &k);
      if (std::fabs(pGot / p - 1) <= 1e-9 && std::fabs(got - T) <= 1e-6 + 1e-9 * T) return;
      char line[400];
      std::snprintf(line, sizeof line,
                    "%d/%d at %.6g Pa and %.6g kg/m3 (%.10g K): %s %.6g K gives %.10g K (%.6g Pa)",
                    st.number, st.variant, p, rho, T, how, start, got, pGot);
      failures.push_back(line);
    };
    for (const auto &[how, start] :
         {std::pair<const char *, double>{"tpf_temp_ from T_sat of tpf_dpdtsat_2_", TSat2},
          {"tpf_temp_ from T_sat of tpf_dpdtsat_", TSat},
          {"tpf_temp_ from T_sat of tpf_sat1_p_", TSat1},
          {"tpf_temp_ from", std::nan("")},
          {"tpf_temp_ from", 0.5 * lowest},
          {"tpf_temp_ from", 2 * f.T_max}}) {
      double pp = p, rr = rho, t = start;
      judge(how, start, tpf_temp_(&pp, &rr, &t, &k));
    }
    tpf_cnum_record &c = tpf_get_first_cnum_()[component];
    if (b.n_comp <= 1 || p < pDewTriple) {
      c.T_start = -1000;
      c.p = p;
      c.v = 1 / rho;
      tpf_pseudo_(component);
      judge("tpf_pseudo_ from T_sat", TSat, c.T);
      if (!(c.x > 1)) {
        char line[200];
        std::snprintf(line, sizeof line, "%d/%d at %.6g Pa and %.6g kg/m3: tpf_pseudo_ x %.6g",
                      st.number, st.variant, p, rho, c.x);
        failures.push_back(line);
      }
    }
    c.T_start = -1000;
    double pp = p, rr = rho, t, h, xx, rV, rL, Ts, dudT, cp;
    int phase;
    c.rho = -1000;
    tpf_thermo_3_(&component, &pp, &rr, &t, &h, &xx, &rV, &rL, &Ts, &dudT, &cp, &phase);
    judge("tpf_thermo_3_ from T_sat", TSat2, t);
  }
  std::printf("%d temperatures of vapours below the triple-point pressure\n", checked);
  std::string all;
  for (size_t i = 0; i < failures.size() && i < 60; ++i) all += "\n  " + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << checked
                                << " temperatures another:" << all;
  EXPECT_GT(checked, 20000);
}

// The older component recomputation (tpf_pseudo_) of a blend with a glide
// takes its saturation temperature at p from tpf_dpdtsat_: the mean of the
// bubble and dew temperatures, with the curves' saturated volumes at that
// mean. A state outside the band between the bubble and dew curves at p is
// single-phase all the same: a vapour lighter than the dew vapour at p (its
// temperature above the dew temperature), a liquid denser than the bubble
// liquid. Such a vapour denser than the saturated vapour at the mean
// temperature came back as a mixture there (R407C at 17,242 Pa and 217-257
// K at 202.18 K; blend 41/1 at 65,643 Pa and 244-420 K at 222.39 K, at
// 56,143 Pa and 415.43 K at 219.17 K). The table: those rows, and for every
// blend variant pressures from its dew pressure at the triple point to where
// its dew temperature is 0.99 T_c, vapours from 0.05 K above the dew
// temperature to the maximum and liquids from 0.05 K below the bubble
// temperature to the lowest of the range, each state by the equation at (p,
// T). tpf_pseudo_ gives the state's temperature (the equation's pressure
// there p to 1e-9, T within 1e-6 K + 1e-9 T), its enthalpy (to 0.01 J/kg +
// 1e-9 |h|) and the phase marker outside [0, 1] (above 1 for a vapour, below
// 0 for a liquid). A state inside the band at p (denser than the dew vapour
// there, lighter than the saturated liquid at the mean temperature, at or
// above the triple point) keeps the mean-temperature recipe: the mixture at
// that temperature, its quality by the volumes at the mean.
TEST_F(InversionRange, AGlideBlendsStateOutsideItsBandAtPIsSinglePhase) {
  struct Row {
    int number, variant;
    double p, T;
  };
  std::vector<Row> fixed = {{41, 1, 56143, 415.43}};
  for (int variant : {1, 2})
    for (double T = 217; T <= 257; T += 5) fixed.push_back({25, variant, 17242, T});
  for (double T = 244; T <= 420; T += 22) fixed.push_back({41, 1, 65643, T});
  const std::vector<Blend> blends = GlideBlends();
  ASSERT_GE(blends.size(), 8u);

  std::vector<std::string> failures;
  int vapours = 0, liquids = 0, mixtures = 0;
  for (const Blend &bl : blends) {
    const int k = BoundInstance(bl.number, bl.variant);
    int kk = k;
    const int component = tpf_cnum_(&kk);
    const tpf_fluid_record &f = F(k);
    const tpf_props_block &b = B(f.first_block);
    ASSERT_GT(b.n_comp, 1) << bl.number << "/" << bl.variant;
    const double lowest = std::min(b.T_t, b.T_min_eos);
    const BandCurves band{kk, b};
    auto curve = [&](double T, double x, double &rho) { return band.Pressure(T, x, rho); };
    auto temperatureOf = [&](double p, double x) { return band.TemperatureOf(p, x); };
    // The state at (p, T) on the equation: Newton steps in rho from `rho`,
    // each held within a factor 2; 0 where they find no stable state of p.
    auto stateAt = [&](double p, double T, double rho) {
      for (int pass = 0; pass < 200; ++pass) {
        const double next = std::min(
            std::max(rho - (tpf_p_2_(&rho, &T, &kk) - p) / tpf_dpdrho_2_(&rho, &T, &kk), rho / 2),
            2 * rho);
        const bool done = std::fabs(next - rho) <= 1e-15 * rho;
        rho = next;
        if (done) break;
      }
      const bool found =
          std::fabs(tpf_p_2_(&rho, &T, &kk) / p - 1) <= 1e-12 && tpf_dpdrho_2_(&rho, &T, &kk) > 0;
      return found ? rho : 0.0;
    };
    std::vector<std::pair<double, double>> states;  // (p, T)
    for (const Row &r : fixed)
      if (r.number == bl.number && r.variant == bl.variant) states.push_back({r.p, r.T});
    double rho;
    const double pLow = curve(b.T_t, 1, rho), pHigh = curve(0.99 * b.T_c, 1, rho);
    for (int i = 0; i < 10; ++i) {
      const double p = pLow * std::pow(pHigh / pLow, (i + 0.5) / 10);
      const double TDew = temperatureOf(p, 1), TBubble = temperatureOf(p, 0);
      for (double d : {0.05, 0.3, 1.0, 3.0, 10.0, 30.0, 100.0, 300.0})
        if (TDew + d < f.T_max) states.push_back({p, TDew + d});
      states.push_back({p, 0.999 * f.T_max});
      for (double d : {0.05, 0.3, 1.0, 3.0, 10.0, 30.0, 100.0})
        if (TBubble - d > lowest) states.push_back({p, TBubble - d});
      // Inside the band (denser than the dew vapour at p, lighter than the
      // saturated liquid at the mean temperature), the mean-temperature
      // mixture.
      double pp = p, vV, vL, TSat, rhoDew;
      tpf_dpdtsat_(&pp, &vV, &vL, &TSat, &kk);
      if (TSat < b.T_t) continue;  // no mixture below the triple point
      curve(TDew, 1, rhoDew);
      for (double share : {0.1, 0.5, 0.9, 0.999}) {
        tpf_cnum_record &c = tpf_get_first_cnum_()[component];
        c.T_start = -1000;
        c.p = p;
        c.v = vL + share * (1 / rhoDew - vL);
        const double xq = (c.v - vL) / (vV - vL);
        tpf_pseudo_(component);
        ++mixtures;
        if (!(c.T == TSat && std::fabs(c.x - xq) <= 1e-12)) {
          char line[300];
          std::snprintf(line, sizeof line,
                        "%d/%d at %.8g Pa inside the band, x %.6g: T %.10g K (T_sat %.10g), x %.6g",
                        bl.number, bl.variant, p, xq, c.T, TSat, c.x);
          failures.push_back(line);
        }
      }
    }
    for (const auto &[p, T] : states) {
      const double TDew = temperatureOf(p, 1), TBubble = temperatureOf(p, 0);
      double rhoDew, rhoBubble, rhoSat;
      curve(TDew, 1, rhoDew);
      curve(TBubble, 0, rhoBubble);
      const bool vapour = T > TDew;
      if (!vapour && !(T < TBubble)) continue;
      double start;
      if (vapour) {
        start = p / (double(b.R_spec) * T);
      } else {
        curve(T, 0, rhoSat);
        start = 1.02 * rhoSat;
      }
      const double r = stateAt(p, T, start);
      // Outside the band at p: lighter than the dew vapour, denser than the
      // bubble liquid.
      if (!(vapour ? r > 0 && r < rhoDew : r > rhoBubble)) continue;
      ++(vapour ? vapours : liquids);
      tpf_cnum_record &c = tpf_get_first_cnum_()[component];
      c.T_start = -1000;
      c.p = p;
      c.v = 1 / r;
      tpf_pseudo_(component);
      double rr = r, t = c.T, TT = T;
      const double pGot = tpf_p_2_(&rr, &t, &kk), h = tpf_h_2_(&rr, &TT, &kk);
      const bool marked = vapour ? c.x > 1 : c.x < 0;
      if (std::fabs(pGot / p - 1) <= 1e-9 && std::fabs(c.T - T) <= 1e-6 + 1e-9 * T &&
          std::fabs(c.h - h) <= 0.01 + 1e-9 * std::fabs(h) && marked)
        continue;
      char line[400];
      std::snprintf(line, sizeof line,
                    "%d/%d %s at %.8g Pa and %.8g K (%.8g kg/m3, dew %.6g K, bubble %.6g K): "
                    "T %.10g K (%.8g Pa), x %.6g, h %.8g J/kg (%.8g)",
                    bl.number, bl.variant, vapour ? "vapour" : "liquid", p, T, r, TDew, TBubble,
                    c.T, pGot, c.x, c.h, h);
      failures.push_back(line);
    }
  }
  std::printf("%d vapours and %d liquids outside the band at p, %d mixtures inside\n", vapours,
              liquids, mixtures);
  std::string all;
  for (size_t i = 0; i < failures.size() && i < 60; ++i) all += "\n  " + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << vapours + liquids + mixtures
                                << " states another:" << all;
  EXPECT_GT(vapours, 400);
  EXPECT_GT(liquids, 200);
}
// A glide blend's state inside its band at p (between the bubble and dew
// curves, which bound it: every density between the bubble liquid's and
// the dew vapour's at p is a mixture) comes back from the older
// recomputation (tpf_pseudo_) as a mixture. Pressures of three regions per
// blend variant: where the triple-point temperature lies inside the band
// (there the mean of the bubble and dew temperatures may lie below the
// triple point while the state's own temperature lies above it), across
// the range, and next to the critical point, and the states; at
// each, densities across the band, from next to the dew vapour to next to
// the bubble liquid (the densest lie beyond the saturated liquid at the
// mean temperature). Between the mean's saturated volumes, with the mean
// in the range, the mixture at the mean temperature stays (controls).
// Every other state inside the band as the component evaluation
// (tpf_pseudo_2_) takes it (its saturated densities at p, its temperature
// below the critical one) is the mixture at that temperature, checked
// against the curves and the equation directly: its temperature within
// the band at p (bubble and dew temperatures by bisection on the curves,
// to 1e-6 K), its quality the lever rule of its phases (1e-9) and within
// [0, 1], its enthalpy between the equation's enthalpies of the bubble
// liquid and the dew vapour at p; the component evaluation gives the same
// mixture (T to 1e-6 K + 1e-9 T, h to 0.01 J/kg + 1e-9 |h|), also where
// that temperature lies below the triple point, where the state is
// reported out of the domain (locate flag 0: the warning is given). The
// band states the component evaluation takes as single-phase next to the
// critical point come back as it gives them, p by the equation at (rho, T)
// to 1e-9.
TEST_F(InversionRange, AGlideBlendsStateInsideItsBandAtPIsAMixture) {
  const std::vector<Blend> blends = GlideBlends();
  ASSERT_GE(blends.size(), 8u);
  std::vector<std::string> failures;
  enum Region { kTripleWindow, kAcross, kNearCritical };
  const char *const regionName[] = {"triple-point window", "across the range",
                                    "next to the critical point"};
  int mixtures[3] = {0, 0, 0}, meanBelowTriple = 0, denserThanMeanLiquid = 0, singlePhase = 0,
      meanMixtures = 0, belowTriple = 0;
  for (const Blend &bl : blends) {
    const int k = BoundInstance(bl.number, bl.variant);
    int kk = k;
    const int component = tpf_cnum_(&kk);
    const tpf_props_block &b = B(F(k).first_block);
    const BandCurves band{kk, b};
    tpf_get_iconesp_struct_()->locate_flag = 0;  // a state out of the domain: its warning
    double rho;
    // Pressures, each with its densities across the band or one density.
    struct AtP {
      Region region;
      double p, rho = 0;
    };
    std::vector<AtP> pressures;
    // The states: blend 41/1 with the mean below the triple point
    // and denser than the mean's saturated liquid, blend 40/1 with the mean
    // below the triple point.
    if (bl.number == 41 && bl.variant == 1) {
      pressures.push_back({kTripleWindow, 44371.91602, 350.2847825});
      pressures.push_back({kAcross, 171048.03, 1307.1795});
    }
    if (bl.number == 40 && bl.variant == 1) pressures.push_back({kTripleWindow, 459.5, 300});
    // The triple point inside the band: from the dew pressure at T_t to
    // the bubble pressure there.
    const double pDewTriple = band.Pressure(b.T_t, 1, rho),
                 pBubbleTriple = band.Pressure(b.T_t, 0, rho);
    for (int i = 0; i < 6; ++i)
      pressures.push_back(
          {kTripleWindow, pDewTriple * std::pow(pBubbleTriple / pDewTriple, (i + 0.5) / 6)});
    const double pHigh = band.Pressure(0.97 * b.T_c, 0, rho);
    for (int i = 0; i < 5; ++i)
      pressures.push_back(
          {kAcross, pBubbleTriple * std::pow(pHigh / pBubbleTriple, (i + 0.5) / 5)});
    for (double share : {0.975, 0.985, 0.99})
      pressures.push_back({kNearCritical, band.Pressure(share * b.T_c, 0, rho)});
    for (const auto &[region, p, rhoFixed] : pressures) {
      const double TDew = band.TemperatureOf(p, 1), TBubble = band.TemperatureOf(p, 0);
      double rhoDew, rhoBubble;
      band.Pressure(TDew, 1, rhoDew);
      band.Pressure(TBubble, 0, rhoBubble);
      double TD = TDew, TB = TBubble;
      const double hDew = tpf_h_2_(&rhoDew, &TD, &kk), hBubble = tpf_h_2_(&rhoBubble, &TB, &kk);
      double pp = p, vV, vL, TMean;
      tpf_dpdtsat_(&pp, &vV, &vL, &TMean, &kk);
      std::vector<double> densities;
      for (double s : {0.03, 0.1, 0.3, 0.5, 0.7, 0.9, 0.97, 0.99, 0.997})
        densities.push_back(rhoDew * std::pow(rhoBubble / rhoDew, s));
      if (rhoFixed > 0) densities = {rhoFixed};
      for (const double r : densities) {
        tpf_cnum_record &c = tpf_get_first_cnum_()[component];
        c.T_start = -1000;
        c.p = p;
        c.rho = r;
        c.v = 1 / r;
        tpf_pseudo_2_(component);
        const tpf_cnum_record two = c;
        c.T_start = -1000;
        c.warning_given = 0;
        c.validity_mode = 0;
        tpf_pseudo_(component);
        const tpf_cnum_record older = c;
        double rr = r, T = older.T;
        const double pGot = tpf_p_2_(&rr, &T, &kk);
        const bool sameState = std::fabs(older.T - two.T) <= 1e-6 + 1e-9 * two.T &&
                               std::fabs(older.h - two.h) <= 0.01 + 1e-9 * std::fabs(two.h);
        // The mean-temperature mixture: the mean in the range, the volume
        // between the mean's saturated volumes, inside the band as the
        // component evaluation takes it (its saturated densities at p).
        const double xMean = (1 / r - vL) / (vV - vL);
        const bool meanRecipe = TMean >= b.T_t * (1 - 1e-9) && xMean >= 0 && xMean <= 1 &&
                                two.rho_vap < r && r < two.rho_liq;
        // Inside the band, with the state's own band temperature below the
        // critical one (the component evaluation's saturated states at p).
        const bool band = two.rho_vap < r && r < two.rho_liq && two.T_sat < b.T_c;
        bool right;
        if (meanRecipe) {
          ++meanMixtures;
          right = older.T == TMean && std::fabs(older.x - xMean) <= 1e-12;
        } else if (band) {
          const double hLow = std::min(hDew, hBubble), hHigh = std::max(hDew, hBubble);
          const double x = two.rho_vap * (two.rho_liq - r) / (r * (two.rho_liq - two.rho_vap));
          right = std::fabs(older.T - two.T_sat) <= 1e-6 + 1e-9 * two.T_sat &&
                  std::fabs(older.x - x) <= 1e-9 && older.x >= 0 && older.x <= 1 &&
                  older.T >= TBubble - 1e-6 && older.T <= TDew + 1e-6 && older.h >= hLow &&
                  older.h <= hHigh;
          right = right && two.phase == 1 && sameState;
          if (two.T_sat >= b.T_t * (1 - 1e-9)) {
            ++mixtures[region];
            if (TMean < b.T_t) ++meanBelowTriple;
            if (r > 1 / vL) ++denserThanMeanLiquid;
            right = right && older.T >= b.T_t * (1 - 1e-9);
          } else {
            // Below the triple point: reported by the validity test.
            ++belowTriple;
            right = right && older.T < b.T_t && older.warning_given == 1;
          }
        } else {
          ++singlePhase;
          right = sameState && std::fabs(pGot / p - 1) <= 1e-9;
        }
        if (right) continue;
        char line[500];
        std::snprintf(line, sizeof line,
                      "%d/%d %s at %.10g Pa, %.10g kg/m3 (bubble %.8g K, dew %.8g K, mean %.8g K): "
                      "T %.10g K, x %.6g, h %.8g J/kg (equation's p %.6g Pa); the component "
                      "evaluation: T %.10g K, x %.6g, h %.8g J/kg, phase %d",
                      bl.number, bl.variant, regionName[region], p, r, TBubble, TDew, TMean,
                      older.T, older.x, older.h, pGot, two.T, two.x, two.h, two.phase);
        failures.push_back(line);
      }
    }
  }
  std::printf(
      "mixtures at the state's own temperature: %d in the triple-point windows (%d with "
      "the mean below the triple point), %d across the range, %d next to the critical "
      "point (%d denser than the mean's saturated liquid); %d at the mean temperature; "
      "%d below the triple point; %d single-phase band states\n",
      mixtures[kTripleWindow], meanBelowTriple, mixtures[kAcross], mixtures[kNearCritical],
      denserThanMeanLiquid, meanMixtures, belowTriple, singlePhase);
  std::string all;
  for (size_t i = 0; i < failures.size() && i < 60; ++i) all += "\n  " + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " states another:" << all;
  EXPECT_GT(meanBelowTriple, 20);
  EXPECT_GT(denserThanMeanLiquid, 20);
  EXPECT_GT(mixtures[kNearCritical], 20);
}

// A glide blend's state inside its band at p whose own band temperature
// (tpf_sat1_p_'s at its density) lies below the triple point has one answer
// through every entry: the mixture at that temperature, reported out of the
// domain. Every blend variant, at pressures from a fifth of the dew
// pressure at the triple point (the whole band below it) up to the bubble
// pressure there, densities across the band, and beside it a vapour and a
// liquid of the same pressure:
// - the component evaluation (tpf_thermo_3_) of a fresh record and from a
//   last temperature next to the triple point, midway to the critical one
//   and next to the maximum: a band state is the mixture at tpf_sat1_p_'s
//   temperature (to 1e-6 K + 1e-9 T), its quality the lever rule of
//   tpf_sat1_p_'s phases (1e-9), its enthalpy x u_V + (1 - x) u_L + p / rho
//   with the phases' energies from the forward functions (0.01 J/kg + 1e-9
//   |h|); any other state single-phase on the equation (its pressure at
//   the returned T and rho p to 1e-9); with the locate flag 0 every state
//   at or below the triple-point temperature denser than the vapour at p
//   prints its warning;
// - tpf_pv_to_t_ gives a band state's temperature as the component
//   evaluation does, and so does tpf_pseudo_ with its quality and enthalpy,
//   but where it keeps its mixture at the mean of the bubble and dew
//   temperatures (the mean in the range, the volume between the mean's
//   saturated volumes);
// - the p-h and p-s flashes, cold and from the memory of the last state,
//   given the y of that mixture (x y_V + (1 - x) y_L, the phases' values
//   from the forward functions) give it back (T to 1e-6 K + 1e-9 T, v to
//   1e-6) and report it (where it comes back at or below the triple-point
//   temperature), never ending the run; given the vapour's, the vapour the
//   component evaluation gives.
TEST_F(InversionRange, AGlideBlendsBandStateBelowTheTriplePointIsOneMixtureThroughEveryEntry) {
  const std::vector<Blend> blends = GlideBlends();
  ASSERT_GE(blends.size(), 8u);
  std::vector<std::string> failures;
  int bandStates = 0, wholeBandBelow = 0, otherStates = 0, flashed = 0, meanMixtures = 0;
  auto fail = [&](const char *format, auto... values) {
    char line[600];
    std::snprintf(line, sizeof line, format, values...);
    failures.push_back(line);
  };
  for (const Blend &bl : blends) {
    int k = BoundInstance(bl.number, bl.variant);
    int component = tpf_cnum_(&k);
    const tpf_fluid_record &f = F(k);
    const tpf_props_block &b = B(f.first_block);
    const double Tt = b.T_t, R = double(b.R_spec);
    const BandCurves band{k, b};
    tpf_get_iconesp_struct_()->locate_flag = 0;
    // The p-h (which 0) or p-s flash of (p, y) from the memory given, a
    // first call or not; the code of the fatal exit it ended in, or -1.
    auto flash = [&](int which, double p, double y, double *memory, bool first, double &v,
                     double &T) {
      system_->firstCall = first ? 1 : 0;
      ClearCaptured();
      const int ended = tvktest::ExitCodeOf([&] {
        if (which == 0)
          tpf_ph_to_tv_(&p, &y, &v, &T, memory, &k);
        else
          tpf_ps_to_tv_(&p, &y, &v, &T, memory, &k);
      });
      system_->firstCall = 0;
      ++flashed;
      return ended;
    };
    double rho;
    const double pDewTriple = band.Pressure(Tt, 1, rho), pBubbleTriple = band.Pressure(Tt, 0, rho);
    std::vector<double> pressures;
    for (double share : {0.2, 0.3, 0.45, 0.65, 0.9}) pressures.push_back(share * pDewTriple);
    for (int i = 0; i < 4; ++i)
      pressures.push_back(pDewTriple * std::pow(pBubbleTriple / pDewTriple, (i + 0.5) / 4));
    const double starts[] = {-1000, Tt + 1, 0.5 * (Tt + b.T_c), f.T_max - 1};
    const char *const startName[] = {"a fresh record", "a last T next to T_t",
                                     "a last T midway to T_c", "a last T next to T_max"};
    for (const double p : pressures) {
      const double TDew = band.TemperatureOf(p, 1), TBubble = band.TemperatureOf(p, 0);
      double rhoDew, rhoBubble;
      band.Pressure(TDew, 1, rhoDew);
      band.Pressure(TBubble, 0, rhoBubble);
      std::vector<double> densities;
      for (double s : {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98})
        densities.push_back(rhoDew * std::pow(rhoBubble / rhoDew, s));
      // A vapour (from its ideal-gas density at 1.2 T_t) and a liquid.
      densities.push_back(p / (R * 1.2 * Tt));
      densities.push_back(1.02 * rhoBubble);
      double memoryH[4] = {0, 0, 0, 0}, memoryS[4] = {0, 0, 0, 0};
      for (const double r : densities) {
        double pp = p, rr = r, sV, sL, sT, sx;
        tpf_sat1_p_(&pp, &rr, &sV, &sL, &sT, &sx, &k);
        const bool inBand = sV < r && r < sL;
        if (inBand && !(sT < Tt)) continue;  // above the triple point: the test above
        ++(inBand ? bandStates : otherStates);
        if (inBand && TDew < Tt) ++wholeBandBelow;
        // The component evaluation from each start.
        double answerT = 0, answerX = 0, answerH = 0;
        for (int s = 0; s < 4; ++s) {
          tpf_cnum_record &c = tpf_get_first_cnum_()[component];
          c.p = c.rho = -1000;
          c.T_start = starts[s];
          c.warning_given = 0;
          c.validity_mode = 0;
          ClearCaptured();
          double P = p, RR = r, T, h, x, rV, rL, Ts, dudT, cp;
          int phase = -1;
          tpf_thermo_3_(&component, &P, &RR, &T, &h, &x, &rV, &rL, &Ts, &dudT, &cp, &phase);
          const tpf_cnum_record &after = tpf_get_first_cnum_()[component];
          bool right;
          if (inBand) {
            double t = sT, a = sV, l = sL;
            const double uV = tpf_u_2_(&a, &t, &k), uL = tpf_u_2_(&l, &t, &k);
            const double hMix = sx * uV + (1 - sx) * uL + p / r;
            right = phase == 1 && std::fabs(T - sT) <= 1e-6 + 1e-9 * sT &&
                    std::fabs(x - sx) <= 1e-9 &&
                    std::fabs(h - hMix) <= 0.01 + 1e-9 * std::fabs(hMix);
          } else {
            double t = T;
            right = phase != 1 && std::fabs(tpf_p_2_(&RR, &t, &k) / p - 1) <= 1e-9;
          }
          const bool outOfDomain = T <= f.T_triple && r >= rV;
          const bool reported =
              after.warning_given == 1 && Err().find("\nMin = ") != std::string::npos;
          if (outOfDomain && !reported) right = false;
          if (s == 0) {
            answerT = T, answerX = x, answerH = h;
          } else if (!(std::fabs(T - answerT) <= 1e-6 + 1e-9 * answerT)) {
            right = false;
          }
          if (!right)
            fail(
                "%d/%d at %.10g Pa and %.10g kg/m3 (%s; band temperature %.8g K, T_t %.6g K), "
                "component evaluation from %s: phase %d, T %.10g K, x %.8g, h %.8g J/kg%s",
                bl.number, bl.variant, p, r, inBand ? "band" : "outside the band", sT, Tt,
                startName[s], phase, T, x, h, outOfDomain && !reported ? ", not reported" : "");
        }
        if (!inBand) {
          // The vapour through both flashes: the state the component
          // evaluation gives.
          if (r > rhoDew) continue;
          for (int which = 0; which < 2; ++which) {
            double t = answerT, rr2 = r;
            double y = which == 0 ? tpf_h_2_(&rr2, &t, &k) : tpf_s_2_(&rr2, &t, &k), v = 0, T = 0;
            double cold[4] = {0, 0, 0, 0};
            const int ended = flash(which, p, y, cold, true, v, T);
            if (ended != -1 || !(std::fabs(T - answerT) <= 1e-6 + 1e-9 * answerT) ||
                !(std::fabs(v * r - 1) <= 1e-6))
              fail(
                  "%d/%d vapour at %.10g Pa and %.10g kg/m3 (%.8g K), %s flash: T %.10g K, v "
                  "%.8g m3/kg%s%s",
                  bl.number, bl.variant, p, r, answerT, which == 0 ? "p-h" : "p-s", T, v,
                  ended != -1 ? ", ended the run: " : "", ended != -1 ? Err().c_str() : "");
          }
          continue;
        }
        // The older recomputation and tpf_pv_to_t_. Where the mean of the
        // bubble and dew temperatures at p lies in the range and the volume
        // between the mean's saturated volumes, the older recomputation
        // keeps its mixture at the mean (the test above), here above the
        // triple point.
        double vMeanV, vMeanL, TMean;
        tpf_dpdtsat_(&pp, &vMeanV, &vMeanL, &TMean, &k);
        const double xMean = (1 / r - vMeanL) / (vMeanV - vMeanL);
        const bool meanRecipe = TMean >= Tt * (1 - 1e-9) && xMean >= 0 && xMean <= 1;
        tpf_cnum_record &c = tpf_get_first_cnum_()[component];
        c.p = p;
        c.rho = r;
        c.v = 1 / r;
        c.T_start = -1000;
        c.warning_given = 0;
        tpf_pseudo_(component);
        const tpf_cnum_record older = c;
        double P = p, RR = r, start = 300;
        int zero = 0, status = -1;
        const double TBack = tpf_pv_to_t_(&P, &RR, &start, &zero, &status, &k);
        const bool olderRight =
            meanRecipe ? older.T == TMean && std::fabs(older.x - xMean) <= 1e-12
                       : std::fabs(older.T - answerT) <= 1e-6 + 1e-9 * answerT &&
                             std::fabs(older.x - answerX) <= 1e-9 &&
                             std::fabs(older.h - answerH) <= 0.01 + 1e-9 * std::fabs(answerH);
        if (meanRecipe) ++meanMixtures;
        if (!(olderRight && std::fabs(TBack - answerT) <= 1e-6 + 1e-9 * answerT))
          fail(
              "%d/%d at %.10g Pa and %.10g kg/m3: the component evaluation's mixture at %.10g K "
              "(x %.8g, h %.8g J/kg); tpf_pseudo_ %.10g K (x %.8g, h %.8g J/kg), tpf_pv_to_t_ "
              "%.10g K",
              bl.number, bl.variant, p, r, answerT, answerX, answerH, older.T, older.x, older.h,
              TBack);
        // Both flashes given that mixture's enthalpy and entropy, cold and
        // from the memory of the last state flashed.
        double t = sT, a = sV, l = sL;
        const double h = sx * tpf_h_2_(&a, &t, &k) + (1 - sx) * tpf_h_2_(&l, &t, &k);
        const double sy = sx * tpf_s_2_(&a, &t, &k) + (1 - sx) * tpf_s_2_(&l, &t, &k);
        for (int which = 0; which < 2; ++which) {
          for (int warm = 0; warm < 2; ++warm) {
            double cold[4] = {0, 0, 0, 0}, *memory = warm ? (which ? memoryS : memoryH) : cold;
            double v = 0, T = 0;
            tpf::Registry().Binding(k).flash_warning_given = 0;
            const int ended = flash(which, p, which == 0 ? h : sy, memory, !warm, v, T);
            // Reported where its temperature is at most the triple point's
            // (a band temperature a rounding below it may come back a
            // rounding above).
            const bool reported = T > f.T_triple || Err().find("\nMin = ") != std::string::npos;
            if (ended == -1 && std::fabs(T - answerT) <= 1e-6 + 1e-9 * answerT &&
                std::fabs(v * r - 1) <= 1e-6 && reported)
              continue;
            fail(
                "%d/%d at %.10g Pa and %.10g kg/m3, the mixture at %.10g K (whole band below "
                "T_t: %s), %s flash %s: T %.10g K, v %.10g m3/kg (%.10g)%s%s",
                bl.number, bl.variant, p, r, answerT, TDew < Tt ? "yes" : "no",
                which == 0 ? "p-h" : "p-s", warm ? "from the last memory" : "cold", T, v, 1 / r,
                ended == -1 && !reported ? ", not reported" : "",
                ended != -1 ? (", ended the run: " + Err()).c_str() : "");
          }
        }
      }
    }
  }
  std::printf(
      "%d band states below the triple point (%d with the whole band below it, %d "
      "the older recomputation's at the mean temperature), %d states beside the band; "
      "%d flashes\n",
      bandStates, wholeBandBelow, meanMixtures, otherStates, flashed);
  std::string all;
  for (size_t i = 0; i < failures.size() && i < 60; ++i) all += "\n  " + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " calls another:" << all;
  EXPECT_GT(bandStates, 200);
  EXPECT_GT(wholeBandBelow, 100);
}

// A flash's mixture below the triple point is reported as the component
// evaluation's validity test reports a state there: with the default
// registry (locate flag -1) silently; with the locate flag 0 the first one
// of each instance prints the minimum-temperature lines, once in a run; a
// second run says it again. Blend 41/1, where the whole band lies below
// the triple point (at 0.45 of the dew pressure there) and where it reaches
// above it (midway to the bubble pressure there, a dense mixture).
TEST_F(InversionRange, AFlashSaysOncePerInstanceAndRunThatItsMixtureLiesBelowTheTriplePoint) {
  // The p-h flash of a band mixture of instance k at p (its density a share
  // of the way from the dew vapour's to the bubble liquid's): whether it
  // came back at the mixture's temperature, below the triple point.
  auto flashMixture = [&](int k, double p, double share) {
    const tpf_props_block &b = B(F(k).first_block);
    const BandCurves band{k, b};
    double rhoDew, rhoBubble;
    band.Pressure(band.TemperatureOf(p, 1), 1, rhoDew);
    band.Pressure(band.TemperatureOf(p, 0), 0, rhoBubble);
    double pp = p, r = rhoDew * std::pow(rhoBubble / rhoDew, share), rV, rL, T, x;
    tpf_sat1_p_(&pp, &r, &rV, &rL, &T, &x, &k);
    double t = T;
    double h = x * tpf_h_2_(&rV, &t, &k) + (1 - x) * tpf_h_2_(&rL, &t, &k),
           memory[4] = {0, 0, 0, 0};
    double v = 0, TBack = 0;
    system_->firstCall = 1;
    ClearCaptured();
    const int ended = tvktest::ExitCodeOf([&] { tpf_ph_to_tv_(&pp, &h, &v, &TBack, memory, &k); });
    system_->firstCall = 0;
    return ended == -1 && T < b.T_t && std::fabs(TBack - T) <= 1e-6 && std::fabs(v * r - 1) <= 1e-6;
  };
  auto said = [] { return Err().find("exceeds the validity domain\nMin = 216.59 K\n"); };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    const int k = BoundInstance(41, 1), other = BoundInstance(41, 1);
    const tpf_props_block &b = B(F(k).first_block);
    const BandCurves band{k, b};
    double rho;
    const double pDewTriple = band.Pressure(b.T_t, 1, rho);
    const double pWhole = 0.45 * pDewTriple,
                 pAcross = std::sqrt(pDewTriple * band.Pressure(b.T_t, 0, rho));
    EXPECT_EQ(tpf_get_iconesp_struct_()->locate_flag, -1);
    EXPECT_TRUE(flashMixture(k, pWhole, 0.5));
    EXPECT_EQ(said(), std::string::npos) << Err();
    tpf_get_iconesp_struct_()->locate_flag = 0;
    EXPECT_TRUE(flashMixture(k, pWhole, 0.3));
    EXPECT_NE(said(), std::string::npos) << Err();
    EXPECT_NE(Err().find("\nThe temperature ("), std::string::npos) << Err();
    EXPECT_TRUE(flashMixture(k, pAcross, 0.97));
    EXPECT_EQ(Err(), "");
    EXPECT_TRUE(flashMixture(other, pAcross, 0.97));
    EXPECT_NE(said(), std::string::npos) << Err();
    EXPECT_TRUE(flashMixture(other, pWhole, 0.7));
    EXPECT_EQ(Err(), "");
    EndRun();
    tpf_common_start_();
    init_eos_();
    init_cp_info_();
  }
}

}  // namespace
