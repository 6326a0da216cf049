// Round trips of the flashes and inversions over every creatable catalogue
// variant: states (v, T) sampled in every region (compressed liquid,
// vapour, above the critical pressure, beside the saturation lines, around
// the critical point, at the triple point, inside the dome, and vapour below
// the triple-point pressure; denser next to the triple point, below its
// temperature where the equation reaches there, inside the dome next to the
// saturation lines, beside them by pressure, liquids up to the maximum
// density, blends above their critical temperature), their p, h and s taken
// from the library's own forward functions (tpf_p_, tpf_h_, tpf_s_; inside
// the dome the saturated states at T, for a blend the state tpf_sat2_t_
// gives at T and x), and each of these must give the state back:
// - the p-h and p-s flashes, cold (a first call), warm from the memory of
//   the variant's previous row (another region: a far memory), from the
//   range's densest, coldest state and from a hot, light one, and from a
//   memory beside the state, then again from the memory that call left;
// - tpf_rhopti_ for a state inside the dome (its density and temperature at
//   p and x), tpf_pt_to_v_ and tpf_pv_to_t_ for a single-phase one (its
//   volume at p and T, its temperature at p and rho);
// - tpf_dhis_comp_ from the state of the same entropy at 1.25 p, 4 p and
//   0.8 p, warm from the end state its last change left, cold and warm
//   again: its end state is the row's state and its result the enthalpy
//   change to it.
// A single-phase state comes back within 1e-6 K + 1e-9 T and 1e-6 of its
// volume (the Newton iterations stop at steps of 1e-14); a state inside the
// dome within 1e-6 K and a quality of 1e-5. The table's first rows are fixed
// states that came back as other states (liquids flashed to hundreds of
// kelvins away or to the minimum volume, glide blends at their mean
// temperature, vapours below the triple point flashed into a dome that does
// not exist there, a vapour given the liquid's volume, a vapour flashed again
// after a mixture and given the mixture its memory held, a cold liquid
// whose isotherms turn back below its pressure taken for no state of the
// range); the others are drawn at random, the same every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/libraries/two_phase/equation_coexistence.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "tests/libraries/two_phase/worst_value.h"

namespace {

enum Region {
  kLiquid,
  kVapour,
  kAboveCritical,
  kBesideLiquid,
  kBesideVapour,
  kNearCritical,
  kTripleLiquid,
  kTripleVapour,
  kDome,
  kBelowTriple,
  kOtherPressure,
  kTripleDome,
  kJustBelowTriple,
  kDomeEdge,
  kBubbleSide,
  kDewSide,
  kBlendAboveCritical,
  kBelowTripleTemperature,
  kDenseLiquid,
  kBandLiquid,
  kBandVapour,
  kBandDome,
  kAtPressure,
  kRegions
};
const char *const kRegionName[] = {"compressed liquid",
                                   "vapour",
                                   "above the critical pressure",
                                   "liquid beside the bubble line",
                                   "vapour beside the dew line",
                                   "near the critical point",
                                   "liquid at the triple point",
                                   "vapour at the triple point",
                                   "inside the dome",
                                   "vapour below the triple-point pressure",
                                   "its h, s and T at another pressure",
                                   "inside the dome next to the triple point",
                                   "vapour just below the triple-point pressure",
                                   "inside the dome next to a saturation line",
                                   "liquid just above the bubble pressure",
                                   "vapour just below the dew pressure",
                                   "blend above its critical temperature",
                                   "below the triple-point temperature",
                                   "liquid up to the maximum density",
                                   "liquid next to the critical point",
                                   "vapour next to the critical point",
                                   "inside the dome next to the critical point",
                                   "the stable state at its p and T"};

bool InDome(Region region) {
  return region == kDome || region == kTripleDome || region == kDomeEdge || region == kBandDome;
}
// The regions next to the critical point, where a pure fluid's states are
// judged by its equation's own equilibrium.
bool InBand(Region region) {
  return region == kBandLiquid || region == kBandVapour || region == kBandDome;
}

// One row: a state of catalogue number `number` (1-based) and `variant`
// at temperature T, given by its density (single phase), its quality x
// (inside the dome) or, for a vapour, its pressure p (rho 0); a row at its
// pressure is the stable state at p and T, a row of temperature 0 the
// state of p and rho, and a blend's row inside the dome with p given the
// mixture of that pressure at T. A row at another pressure (fixed rows
// only) asks at the pressure p for the h, s and T of the state given by its
// density or quality, where the fluid's range may have no state: each call
// gives a state with that pressure and value, or ends the run where no
// state of the range has them.
struct Row {
  int number, variant;
  Region region;
  double T, rho, x, p;
};

// The variant of catalogue number `number` with equation-of-state code
// `code` (the first such), or 0.
int VariantWithCode(int number, int code) {
  for (const auto &[n, v] : tpftest::VariantsWithCode({code}))
    if (n == number) return v;
  return 0;
}

// Fixed rows: the states reported as coming back as other states.
std::vector<Row> FixedRows() {
  const int co2Mbwr = VariantWithCode(5, 1);
  const int heliumHelmholtz = VariantWithCode(37, 3);
  return {
      {2, 1, kLiquid, 13.86196896, 77.41250445, 0, 0},     // H2 MBWR: p-s to 153 K
      {18, 1, kLiquid, 181.0395574, 1716.750152, 0, 0},    // R236fa MBWR: p-s to 249 K
      {10, 2, kLiquid, 140.6418198, 1204.755351, 0, 0},    // R32 PR: at v_min
      {35, 2, kLiquid, 266.067036, 688.0794841, 0, 0},     // C12H26 PR: p-s to 624 K
      {41, 1, kDome, 218.0606254, 0, 0.665, 0},            // R445A: at the mean temperature
      {5, co2Mbwr, kBelowTriple, 227.422, 0, 0, 36886.5},  // CO2 MBWR: into a dome
      {5, co2Mbwr, kBelowTriple, 281.57, 0, 0, 36886.5},
      {37, heliumHelmholtz, kBelowTriple, 2.28564, 0, 0, 1138},
      {37, 2, kBelowTriple, 2.198, 0, 0, 590},    // helium PR
      {36, 2, kVapour, 163.0818, 1.73e-8, 0, 0},  // C2H6O PR: the liquid's volume
      // R134a: a vapour, a mixture, the same vapour again; the repeated
      // input took the memory's mixture.
      {13, 2, kVapour, 330, 20, 0, 0},
      {13, 2, kDome, 300, 0, 0.5, 0},
      {13, 2, kVapour, 330, 20, 0, 0},
      // CO2 at 1864 K (whose isotherms turn back below 4.6e8 Pa) at 5.2e8
      // Pa, hydrogen's liquid at 16.2 K at 8.2e7 Pa: a state with another
      // pressure.
      {5, 3, kOtherPressure, 1863.965703, 622.8222006, 0, 516418062.8},
      {2, 1, kOtherPressure, 16.20329569, 97.67206820, 0, 81991601.33},
      // R236ea's first equation (up to 412 K, 0.44 K below its critical
      // point) at 3.4e6 Pa, whose saturation temperature is 412.16 K: the
      // flashes gave a mixture at 412.16 K.
      {17, 1, kOtherPressure, 387.6645172, 0, 0.6085, 3396814.867},
      // R236ea's second equation (down to 170 K, its curves from the triple
      // point at 243 K): a vapour at 1345 Pa, whose saturation temperature
      // the curves put at 199 K (206 K), given that temperature as a
      // mixture by tpf_pv_to_t_.
      {17, 2, kBelowTriple, 347.9933889, 0, 0, 1344.830723},
      // R445A above its critical temperature (370.67 K), inside the band its
      // curves extrapolate beyond it: flashed to a mixture at 372.24 K
      // whose pressure by the equation is 3.2e-3 of p off.
      {41, 1, kAboveCritical, 371.8360502, 309.4195203, 0, 0},
      {41, 1, kAboveCritical, 372.9805783, 586.7855232, 0, 0},
      // Hydrogen's MBWR liquid at 5.4e7 and 1.05e8 Pa, whose isotherms turn
      // back below that pressure up to 14.23 and 23.5 K: the flashes found
      // no state of the range.
      {2, 1, kDenseLiquid, 14.23503224, 102.5497439, 0, 0},
      {2, 1, kDenseLiquid, 23.59216151, 108.750281, 0, 0},
      // R125's second equation 0.03 K above its critical temperature, below
      // its critical pressure, where the saturated state at p is not the
      // equation's (at 339.11 K, whose saturation pressure is 3.613e6 Pa, not
      // 3.620e6): tpf_pv_to_t_ gave that temperature, as a mixture.
      {12, 2, kNearCritical, 339.19920081429592, 573.30421582512793, 0, 0},
      // Hydrogen's second equation at 1.9e8 Pa, whose isobar has a liquid
      // density from 32 K, next to the critical temperature, where a
      // density is searched from the last one found: the search's cold end
      // keeps the density it was found with.
      {2, 2, kAboveCritical, 291.78256861019776, 72.242579957061977, 0, 0},
      // A vapour below the triple-point pressure, which the component
      // evaluation took for a mixture at 2.725 K (the saturation at p solved
      // on the equation without a lower bound).
      {1, 1, kBelowTriple, 0, 6.819951639e-05, 0, 9.10515788},
      // tpf_pt_to_v_ next to the critical point: C7H16's liquid and
      // parahydrogen's vapour ended the run, R134a's Peng-Robinson vapour
      // came back as the liquid (0.1 % below the saturation pressure).
      {33, 1, kAtPressure, 540.128292, 0, 0, 2735273.93},
      {1, 2, kAtPressure, 32.934706, 0, 0, 1283141.745},
      {13, 4, kAtPressure, 373.08737, 0, 0, 3968609.691},
      // The equation's mixtures next to the critical point: R1234ze's ended
      // the run, C8H18's Peng-Robinson one came back at 541.4039 K.
      {22, 1, kBandDome, 382.392039, 0, 0.2, 0},
      {34, 2, kBandDome, 541.6248, 0, 0.8, 0},
      // Blends' mixtures next to the critical point, at T and p.
      {40, 1, kBandDome, 371.5409745, 0, 0, 3957713.969},
      {25, 1, kBandDome, 357.3397629, 0, 0, 4491163.457},
      {26, 1, kBandDome, 342.7060534, 0, 0, 4718929.255},
      // Hydrogen's third equation at 32.954 K, above its own critical
      // temperature (32.94 K, the curves' 33.19 K): the mixture of its
      // saturated states at T flashed at p.
      {2, 3, kOtherPressure, 32.95435068, 0, 0.774, 1286558.914},
      // Hydrogen's MBWR equation's mixtures in the last 0.05 % below its
      // critical temperature (32.938 K), whose isotherms turn down for good
      // from 110 kg/m3, far below the range's maximum density, 210 kg/m3:
      // its equilibrium there was not found, and the flashes ended the run.
      {2, 1, kBandDome, 32.9276, 0, 0.5, 0},
      {2, 1, kBandDome, 32.9310, 0, 0.5, 0},
      {2, 1, kBandDome, 32.9340, 0, 0.2, 0},
      {2, 1, kBandDome, 32.9360, 0, 0.5, 0},
      {2, 1, kBandDome, 32.9370, 0, 0.8, 0},
      {2, 1, kBandDome, 32.93734, 0, 0.5, 0},
  };
}

using FlashRoundTrip = tvktest::FlashTest;

// The state of a row: volume, temperature, pressure, enthalpy, entropy; for
// a state inside the dome also the saturated volumes at T.
struct State {
  double v, T, p, h, s, vV, vL, x;
  bool dome;
};

using tpftest::VapourDensity;

// The temperature at which the equation gives p at the density rho: Newton
// passes on the isochore from the ideal gas's, each held within a factor 2.
double TemperatureOf(double p, double rho, int k, double R) {
  double T = p / (rho * R);
  for (int pass = 0; pass < 200; ++pass) {
    double r = rho, t = T;
    const double next =
        std::min(std::max(T - (tpf_p_2_(&r, &t, &k) - p) / tpf_dpdt_2_(&r, &t, &k), T / 2), 2 * T);
    const bool done = std::fabs(next - T) <= 1e-15 * T;
    T = next;
    if (done) break;
  }
  return T;
}

// The state of a row; next to the critical point a pure fluid's mixture is
// that of its equation's equilibrium at T (`truth`).
State StateOf(const Row &row, int k, double R, bool glide,
              const tpftest::EquationCoexistence &truth) {
  State st{0, row.T, 0,
           0, 0,     0,
           0, 0,     InDome(row.region) || (row.region == kOtherPressure && row.x > 0)};
  double T = row.T;
  if (st.dome) {
    double x = row.x, rhoV, rhoL, p;
    if (glide && row.p > 0) {
      // The quality whose mixture has the pressure p (which falls with x).
      double lo = 0, hi = 1;
      for (int pass = 0; pass < 60; ++pass) {
        x = 0.5 * (lo + hi);
        tpf_sat2_t_(&T, &x, &rhoV, &rhoL, &p, &k);
        (p > row.p ? lo : hi) = x;
      }
    }
    if (glide) {
      tpf_sat2_t_(&T, &x, &rhoV, &rhoL, &p, &k);
    } else if (row.region == kBandDome) {
      const tpftest::Coexistence c = truth.AtT(T);
      rhoV = c.rhoV;
      rhoL = c.rhoL;
      p = c.p;
    } else {
      tpf_sat3_t_(&T, &rhoV, &rhoL, &p, &k);
    }
    st.p = p;
    st.x = x;
    st.vV = 1 / rhoV;
    st.vL = 1 / rhoL;
    st.v = st.vL + x * (st.vV - st.vL);
    st.h = x * tpf_h_2_(&rhoV, &T, &k) + (1 - x) * tpf_h_2_(&rhoL, &T, &k);
    st.s = x * tpf_s_2_(&rhoV, &T, &k) + (1 - x) * tpf_s_2_(&rhoL, &T, &k);
    return st;
  }
  double rho = row.rho > 0                 ? row.rho
               : row.region == kAtPressure ? truth.StableDensity(row.p, T)
                                           : VapourDensity(row.p, T, k, R);
  st.v = 1 / rho;
  st.p = tpf_p_(&st.v, &T, &k);
  st.h = tpf_h_(&st.v, &T, &k);
  st.s = tpf_s_(&st.v, &T, &k);
  return st;
}

// Random rows of one variant: `perRegion` states in each region, inside the
// fluid's declared range (below its maximum pressure, density and
// temperature), mechanically stable and, for a blend, outside its two-phase
// band at their pressure (liquids colder than the bubble temperature,
// vapours hotter than the dew one) or inside it (the dome). `skipped`
// counts the blend states drawn next to the critical point, set aside.
// Density of a liquid at (p, T) on the equation: Newton passes from the
// saturated liquid's density, each change held within 1 %.
double LiquidDensity(double p, double T, int k, double rhoL) {
  double rho = rhoL;
  for (int pass = 0; pass < 200; ++pass) {
    double t = T;
    const double g = tpf_p_2_(&rho, &t, &k) - p, dpdrho = tpf_dpdrho_2_(&rho, &t, &k);
    double next = rho - g / dpdrho;
    if (!(dpdrho > 0) || !std::isfinite(next)) next = g > 0 ? rho * 0.99 : rho * 1.01;
    next = std::min(std::max(next, rho * 0.99), rho * 1.01);
    const bool done = std::fabs(next - rho) <= 1e-15 * rho;
    rho = next;
    if (done) break;
  }
  return rho;
}

// The first regions' states are drawn from `random`, the later ones (next
// to the triple point and the saturation lines, blends above their critical
// temperature) from `denser`, so that each keeps its draws.
std::vector<Row> RandomRows(int number, int variant, int k, const tpf_fluid_record &f,
                            const tpf_props_block &b, const tpftest::EquationCoexistence &truth,
                            std::mt19937 &random, std::mt19937 &denser, std::mt19937 &band,
                            int perRegion, int denserPerRegion, int bandPerRegion, int &skipped) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const bool glide = b.n_comp > 1;
  const double lo = std::max(b.T_t, b.T_min_eos), Tc = b.T_c, rhoC = 1 / f.v_crit;
  const double lowest = std::min(b.T_t, b.T_min_eos);
  const double R = double(b.R_spec);
  // Saturated densities and pressures at T (bubble and dew pressures of a
  // blend); from 0.95 T_c a pure fluid's equation's own equilibrium (none,
  // all 0, above its critical temperature).
  struct Sat {
    double rhoV, rhoL, pL, pV;
  };
  auto satAt = [&](double T) {
    Sat s{0, 0, 0, 0};
    if (!glide && T >= 0.95 * Tc) {
      const tpftest::Coexistence c = truth.AtT(T);
      if (c.found) s = {c.rhoV, c.rhoL, c.p, c.p};
      return s;
    }
    double zero = 0, one = 1, t = T, r;
    tpf_sat2_t_(&t, &zero, &r, &s.rhoL, &s.pL, &k);
    tpf_sat2_t_(&t, &one, &s.rhoV, &r, &s.pV, &k);
    if (!glide) tpf_sat3_t_(&t, &s.rhoV, &s.rhoL, &s.pV, &k), s.pL = s.pV;
    return s;
  };
  // A blend's mean line between its bubble and dew pressures at T.
  auto lineInside = [&](double T) {
    const Sat s = satAt(T);
    double t = T, x0 = 1e-9, x1 = 1 - 1e-9, r1, r2, p0, p1;
    tpf_sat2_t_(&t, &x0, &r1, &r2, &p0, &k);
    tpf_sat2_t_(&t, &x1, &r1, &r2, &p1, &k);
    const double tol = 1e-6 * std::max(s.pL, s.pV);
    return std::min(s.pL, s.pV) - tol <= std::min(p0, p1) &&
           std::max(p0, p1) <= std::max(s.pL, s.pV) + tol;
  };
  // Next to its critical point, from the lowest temperature above 0.9 T_c
  // where its mean line leaves the bubble and dew pressures, a blend's
  // two-phase model and its equation part: its states there (at or above
  // that temperature, or that bubble pressure) are set aside.
  double TAside = HUGE_VAL, pAside = HUGE_VAL;
  if (glide) {
    for (int i = 0; i <= 400; ++i) {
      const double T = 0.9 * Tc + 0.1 * Tc * i / 400.0;
      if (T < Tc && lineInside(T)) continue;
      TAside = T;
      pAside = T < Tc ? std::max(satAt(T).pL, satAt(T).pV) : f.p_crit;
      break;
    }
  }
  double pBandTop = 0;
  if (glide) {
    const Sat s = satAt(Tc * (1 - 1e-9));
    pBandTop = std::max(s.pL, s.pV);
  }
  std::vector<Row> rows;
  for (int region = 0; region < kRegions; ++region) {
    if (region == kOtherPressure || (region == kBlendAboveCritical && !glide) ||
        (region == kBelowTripleTemperature && !(lowest < lo)))
      continue;
    if (region == kAtPressure) continue;
    const bool inBand = InBand(Region(region));
    std::mt19937 &draw = inBand ? band : region < kOtherPressure ? random : denser;
    const int want = inBand ? bandPerRegion : region < kOtherPressure ? perRegion : denserPerRegion;
    for (int n = 0, tries = 0; n < want && tries < 10 * want; ++tries) {
      Row row{number, variant, Region(region), 0, 0, 0, 0};
      double &T = row.T, &rho = row.rho;
      const double u = unit(draw), w = unit(draw);
      switch (region) {
        case kLiquid:
          T = lo + (0.95 * Tc - lo) * u;
          rho = satAt(T).rhoL * (1 + std::pow(10.0, -4 + 2.7 * w));
          break;
        case kVapour:
          T = lo + (std::min(f.T_max, 1.5 * Tc) - lo) * u;
          rho = T < Tc ? satAt(T).rhoV * (0.02 + 0.96 * w) : rhoC * (0.02 + 0.48 * w);
          break;
        case kAboveCritical:
          T = 0.95 * Tc + (0.999 * f.T_max - 0.95 * Tc) * u;
          rho = rhoC * (0.1 + 2.4 * w);
          break;
        case kBesideLiquid:
          T = lo + (0.9 * Tc - lo) * u;
          rho = satAt(T).rhoL * (1 + std::pow(10.0, -6 + 2 * w));
          break;
        case kBesideVapour:
          T = lo + (0.9 * Tc - lo) * u;
          rho = satAt(T).rhoV * (1 - std::pow(10.0, -6 + 2 * w));
          break;
        case kNearCritical:
          T = Tc * (0.98 + 0.04 * u);
          rho = rhoC * (0.7 + 0.6 * w);
          break;
        case kTripleLiquid:
          T = lo + 0.5 * u;
          rho = satAt(T).rhoL * (1 + std::pow(10.0, -5 + 3 * w));
          break;
        case kTripleVapour:
          T = lo + 0.5 * u;
          rho = satAt(T).rhoV * (0.1 + 0.89 * w);
          break;
        case kDome:
          T = lo + (0.97 * Tc - lo) * u;
          row.x = 0.02 + 0.96 * w;
          rho = 0;
          break;
        case kBelowTriple:
          T = lo + (std::min(f.T_max, 2 * Tc) - lo) * u;
          row.p = 0.9 * f.p_triple * std::pow(10.0, -3 * w);
          rho = VapourDensity(row.p, T, k, R);
          break;
        case kTripleDome:
          T = lo + std::pow(10.0, -4 + 3.5 * u);
          row.x = 1e-4 + (1 - 2e-4) * w;
          rho = 0;
          break;
        case kJustBelowTriple:
          T = std::min(lo + std::pow(10.0, -3 + 4 * u), f.T_max);
          row.p = f.p_triple * (1 - std::pow(10.0, -7 + 6 * w));
          rho = VapourDensity(row.p, T, k, R);
          break;
        case kDomeEdge:
          T = lo + (0.97 * Tc - lo) * u;
          row.x = w < 0.5 ? std::pow(10.0, -5 + 6 * w) : 1 - std::pow(10.0, -5 + 6 * (w - 0.5));
          rho = 0;
          break;
        case kBubbleSide: {
          T = lo + (0.95 * Tc - lo) * u;
          const Sat s = satAt(T);
          rho =
              LiquidDensity(std::max(s.pL, s.pV) * (1 + std::pow(10.0, -8 + 6 * w)), T, k, s.rhoL);
          break;
        }
        case kDewSide: {
          T = lo + (0.95 * Tc - lo) * u;
          const Sat s = satAt(T);
          rho = VapourDensity(std::min(s.pL, s.pV) * (1 - std::pow(10.0, -8 + 6 * w)), T, k, R);
          break;
        }
        case kBelowTripleTemperature:
          // The equation's range below the triple point, where the curves
          // are extrapolated: a liquid or a vapour.
          T = lowest + (lo - lowest) * u;
          rho = w < 0.5 ? satAt(T).rhoL * (1 + std::pow(10.0, -6 + 8 * w))
                        : satAt(T).rhoV * std::pow(10.0, -3 * (w - 0.5));
          break;
        case kDenseLiquid:
          T = lowest + (0.95 * Tc - lowest) * u;
          rho = satAt(T).rhoL + (f.rho_max - satAt(T).rhoL) * w;
          break;
        case kBlendAboveCritical:
          T = std::min(Tc * (1 + std::pow(10.0, -4 + 3.7 * u)), 0.999 * f.T_max);
          rho = rhoC * (0.02 + 2.5 * w);
          break;
        case kBandLiquid:
        case kBandVapour:
        case kBandDome: {
          // From 0.95 T_c to T_c: half the draws evenly, half closer in
          // (T_c - T down to 2e-5 T_c; closer, the equilibrium and the
          // densities at p and T are not determined to 1e-6 of themselves
          // in double precision).
          const double gap = u < 0.5 ? 0.05 * 2 * u : 0.05 * std::pow(10.0, -3.4 * (2 * u - 1));
          T = Tc * (1 - std::max(gap, 2e-5));
          if (!(T < f.T_max)) continue;
          const Sat s = satAt(T);
          const bool dome = glide ? lineInside(T) : s.rhoL > 0;
          if (region == kBandDome) {
            if (!dome) {
              ++skipped;
              continue;
            }
            row.x = 0.02 + 0.96 * w;
            rho = 0;
          } else if (region == kBandLiquid) {
            rho = (dome ? s.rhoL : rhoC) * (1 + std::pow(10.0, -6 + 5.5 * w));
          } else {
            rho = (dome ? s.rhoV : rhoC) * (1 - std::pow(10.0, -6 + 5.7 * w));
          }
          break;
        }
      }
      if (InDome(Region(region))) {
        if (glide && ((T >= TAside && !inBand) || !lineInside(T))) {
          ++skipped;
          continue;
        }
        rows.push_back(row);
        ++n;
        continue;
      }
      double t = T, v = 1 / rho;
      const double p = tpf_p_(&v, &t, &k);
      if (!std::isfinite(p) || !(p > 0) || p >= f.p_max || rho >= f.rho_max || T > f.T_max)
        continue;
      // Mechanically stable (not the middle of a loop of an isotherm).
      if (!(tpf_dpdv_(&v, &t, &k) < 0)) continue;
      // Above its critical temperature, a blend's curves extrapolate its
      // band beyond it: (p, rho) there is also a mixture of its model.
      if (region == kBlendAboveCritical ? p >= pAside && p <= pBandTop
                                        : T >= TAside || p >= pAside) {
        ++skipped;
        continue;
      }
      // A pure fluid's equation may have its own critical point above T_c:
      // a state inside its dome there is no single-phase state either.
      if (T < Tc || (!glide && T * 0.95 < Tc && satAt(T).rhoL > 0)) {
        // Single phase: outside the dome at T, on the side the region says.
        const Sat s = satAt(T);
        const bool liquid = rho > s.rhoL && p > std::max(s.pL, s.pV);
        const bool vapour = rho < s.rhoV && p < std::min(s.pL, s.pV);
        if (!liquid && !vapour) continue;
        if ((region == kLiquid || region == kBesideLiquid || region == kTripleLiquid ||
             region == kBubbleSide) &&
            !liquid)
          continue;
        if ((region == kDewSide || region == kJustBelowTriple) && !vapour) continue;
      }
      rows.push_back(row);
      ++n;
    }
  }
  return rows;
}

// Whether some state of a pure fluid's range has the pressure p and the
// temperature y (which 2), or the enthalpy (0) or entropy (1) y: its stable
// state at (p, y), or along the isobar, from the lowest temperature to the
// maximum in 400 steps in ln T, the stable state at each temperature (the
// root of p on the isotherm's stable branch, up to the range's maximum
// density); h and s rise with T along it (across the equation's dome at p
// its mixtures fill the step), so a value between two neighbouring states'
// is some state's.
bool StateExists(const tpftest::EquationCoexistence &truth, const tpf_props_block &b,
                 const tpf_fluid_record &f, int k, double p, int which, double y) {
  if (which == 2) return y <= f.T_max && truth.StableDensity(p, y) > 0;
  const double lo = std::min(b.T_t, b.T_min_eos), hi = f.T_max;
  double last = std::nan("");
  for (int i = 0; i <= 400; ++i) {
    double T = lo * std::pow(hi / lo, i / 400.0), rho = truth.StableDensity(p, T);
    const double value =
        rho > 0 ? (which == 0 ? tpf_h_2_(&rho, &T, &k) : tpf_s_2_(&rho, &T, &k)) : std::nan("");
    if ((last <= y && y <= value) || (value <= y && y <= last)) return true;
    last = value;
  }
  return false;
}

// How one call ended against the row's state.
struct Check {
  const char *what;
  double dT, dv;  // |T' - T|, and |v' - v| relative to the volume (the dome's gap)
  bool ok;
};

// The isentropic changes the table checks at least (90,402 of them when
// written; the others have no start of the row's entropy in the range).
constexpr int kIsentropicFloor = 85000;

TEST_F(FlashRoundTrip, EveryVariantAndRegionComesBack) {
  std::mt19937 random(20261217), denser(20261218), band(20261219);
  std::vector<Row> table = FixedRows();
  // The random rows, variant by variant after the fixed ones.
  int skipped = 0, variants = 0;
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    for (int variant = 1; variant <= tpf::kVariantCount[row]; ++variant) {
      if (!tpf::kVariantAvailable[row][variant - 1]) continue;
      ++variants;
      const int k = BoundInstance(row + 1, variant);
      const std::vector<Row> rows =
          RandomRows(row + 1, variant, k, F(k), B(F(k).first_block),
                     tpftest::EquationCoexistence(k), random, denser, band, 10, 6, 6, skipped);
      table.insert(table.end(), rows.begin(), rows.end());
    }
  }
  std::printf(
      "%zu rows over %d variants; %d draws of blend states next to the critical point, "
      "where the mean line leaves the bubble and dew pressures, set aside\n",
      table.size(), variants, skipped);

  struct Worst {
    tpftest::Worst T, v;
  };
  Worst worstPH, worstPS;
  std::vector<std::string> failures;
  std::map<std::string, int> failedCalls, failedRegions;
  int cases = 0, noStart = 0, otherStart = 0, otherRoot = 0, otherState = 0, isentropic = 0,
      otherTemperature = 0, mixtureTemperature = 0;
  int lastNumber = 0, lastVariant = 0, k = 0, c1 = 0, c2 = 0, c3 = 0;
  double farPH[4], farPS[4];
  for (Row row : table) {
    // One instance per variant, kept while its rows follow one another.
    if (row.number != lastNumber || row.variant != lastVariant) {
      k = BoundInstance(row.number, row.variant);
      c1 = tpf_cnum_(&k);
      c2 = tpf_cnum_(&k);
      c3 = tpf_cnum_(&k);
      lastNumber = row.number;
      lastVariant = row.variant;
      for (double *m : {farPH, farPS}) m[0] = m[1] = m[2] = m[3] = 0;
    }
    const tpf_props_block &b = B(F(k).first_block);
    const bool glide = b.n_comp > 1;
    const tpftest::EquationCoexistence truth(k);
    if (row.T == 0) row.T = TemperatureOf(row.p, row.rho, k, double(b.R_spec));
    const State st = StateOf(row, k, double(b.R_spec), glide, truth);
    // The saturated densities and pressure at T a judgement takes: from
    // 0.95 T_c a pure fluid's equation's own equilibrium (none above its
    // critical temperature), else those tpf_sat3_t_ gives below T_c.
    auto saturatedAt = [&](double T, double &rhoV, double &rhoL, double &pSat) {
      rhoV = rhoL = pSat = 0;
      if (!glide && T >= 0.95 * b.T_c) {
        const tpftest::Coexistence c = truth.AtT(T);
        if (c.found) rhoV = c.rhoV, rhoL = c.rhoL, pSat = c.p;
      } else if (T < b.T_c) {
        tpf_sat3_t_(&T, &rhoV, &rhoL, &pSat, &k);
      }
    };
    char label[300];
    std::snprintf(label, sizeof label,
                  "%s (%d/%d), %s, T = %.10g K, rho = %.10g kg/m3, x = %.4g, p = %.10g Pa",
                  tpf::kFluidName[row.number - 1][0] ? tpf::kFluidName[row.number - 1] : "blend",
                  row.number, row.variant, kRegionName[row.region], row.T, 1 / st.v, row.x,
                  row.region == kOtherPressure ? row.p : st.p);
    auto judge = [&](Check c, Worst *worst) {
      ++cases;
      if (worst) {
        worst->T.Take(c.dT, row.T);
        worst->v.Take(c.dv, row.T);
      }
      if (c.ok) return;
      ++failedCalls[c.what];
      ++failedRegions[kRegionName[row.region]];
      char line[500];
      std::snprintf(line, sizeof line, "%s: %s off by %.3g K and %.3g of the volume", label, c.what,
                    c.dT, c.dv);
      failures.push_back(line);
    };
    // Runs a call; a run it ends is a failure of its own, with the message.
    auto survives = [&](const std::string &what, auto call) {
      ClearCaptured();
      if (tvktest::ExitCodeOf(call) == -1) return true;
      ++cases;
      ++failedCalls[what];
      ++failedRegions[kRegionName[row.region]];
      failures.push_back(std::string(label) + ": " + what + " ended the run: " + Err());
      return false;
    };
    if (row.region == kOtherPressure) {
      // (v, T) has the pressure and the value (the enthalpy, the entropy or
      // the temperature T given) by the forward functions: on the equation
      // mechanically stable, or inside the dome at T by the lever rule; and
      // inside the range (a volume at (p, T) up to 1.5 times its maximum
      // density).
      const double p = row.p, R = double(b.R_spec);
      auto holds = [&](double v, double T, int which, double y) {
        const double vMin = which == 2 ? F(k).v_min / 1.5 : F(k).v_min;
        if (!(v > vMin) || !(T <= F(k).T_max) || !(T > 0)) return false;
        double pv = tpf_p_(&v, &T, &k), yv = which == 0 ? tpf_h_(&v, &T, &k) : tpf_s_(&v, &T, &k);
        double pScale = -v * tpf_dpdv_(&v, &T, &k);
        double rhoV = 0, rhoL = 0, pSat = 0;
        if (!glide) saturatedAt(T, rhoV, rhoL, pSat);
        if (rhoL > rhoV && rhoV > 0 && v > 1 / rhoL && v < 1 / rhoV) {
          const double x = (v - 1 / rhoL) / (1 / rhoV - 1 / rhoL);
          pv = pSat;
          pScale = 0;
          yv = which == 0 ? x * tpf_h_2_(&rhoV, &T, &k) + (1 - x) * tpf_h_2_(&rhoL, &T, &k)
                          : x * tpf_s_2_(&rhoV, &T, &k) + (1 - x) * tpf_s_2_(&rhoL, &T, &k);
        } else if (!(pScale > 0)) {
          return false;
        }
        const double yScale = which == 0 ? R * T : which == 1 ? R : T;
        return std::fabs(pv - p) <= 1e-9 * (p + pScale) &&
               (which == 2 || std::fabs(yv - y) <= 1e-9 * std::max(std::fabs(y), yScale));
      };
      const std::string at = " at another pressure";
      for (int which : {0, 1, 2}) {
        const double y = which == 0 ? st.h : which == 1 ? st.s : st.T;
        double pp = p, yy = y, v = 0, T = st.T, memory[4] = {0, 0, 0, 0};
        int hint = -1, crossed = 0;
        const char *what[] = {"p-h flash", "p-s flash", "tpf_pt_to_v_"};
        system_->firstCall = 1;
        ClearCaptured();
        const bool ended = tvktest::ExitCodeOf([&] {
                             if (which == 0) tpf_ph_to_tv_(&pp, &yy, &v, &T, memory, &k);
                             if (which == 1) tpf_ps_to_tv_(&pp, &yy, &v, &T, memory, &k);
                             if (which == 2) v = tpf_pt_to_v_(&pp, &T, &hint, &crossed, &k);
                           }) != -1;
        system_->firstCall = 0;
        const bool named = Err().rfind(which == 0   ? "tpf_ph_to_tv_: "
                                       : which == 1 ? "tpf_ps_to_tv_: "
                                                    : "tpf_pt_to_v_: ",
                                       0) == 0;
        // A run ended only where no state of the range has p and y.
        const bool none = ended && named && !glide && !StateExists(truth, b, F(k), k, p, which, y);
        judge(Check{(what[which] + at).c_str(), 0, 0, ended ? none : holds(v, T, which, y)},
              nullptr);
      }
      continue;
    }
    // The state (v, T) against the row's.
    auto against = [&](const char *what, double v, double T) {
      const double dT = std::fabs(T - st.T);
      if (st.dome) {
        const double dv = std::fabs(v - st.v) / (st.vV - st.vL);
        return Check{what, dT, dv, dT <= 1e-6 && dv <= 1e-5};
      }
      const double dv = std::fabs(v - st.v) / st.v;
      return Check{what, dT, dv, dT <= 1e-6 + 1e-9 * st.T && dv <= 1e-6};
    };
    // A blend's states next to its critical point: its two-phase model and
    // its equation part there, and (p, y) may belong to two stable states
    // of the equation, or to a mixture of its model and a state of its
    // equation outside the model's band at its temperature (R445A's at 4.08e6
    // Pa: a mixture at 370.60 K, a single-phase state at 371.48 K, above
    // T_c); either one is the answer when the forward functions give p and
    // y back at it. A pure fluid's state is the stable one of its equation.
    // The enthalpy of the state taken (the row's when it came back), or NaN.
    auto another = [&](Check &c, bool entropy, double y, double v, double T) {
      const double p = st.p;
      if (c.ok) return st.h;
      if (!glide || !(std::fabs(row.T / b.T_c - 1) <= 0.02)) return std::nan("");
      if (st.dome && T < b.T_c) {
        double x0 = 0, x1 = 1, rhoV, rhoL, r, pb;
        tpf_sat2_t_(&T, &x0, &r, &rhoL, &pb, &k);
        tpf_sat2_t_(&T, &x1, &rhoV, &r, &pb, &k);
        if (rhoV < 1 / v && 1 / v < rhoL) return std::nan("");
      }
      double pv = tpf_p_(&v, &T, &k), dpdv = tpf_dpdv_(&v, &T, &k);
      double yv = entropy ? tpf_s_(&v, &T, &k) : tpf_h_(&v, &T, &k);
      const double yScale = entropy ? double(b.R_spec) : double(b.R_spec) * T;
      if (dpdv < 0 && std::fabs(pv - p) <= 1e-9 * (-v * dpdv) &&
          std::fabs(yv - y) <= 1e-9 * yScale) {
        ++otherState;
        c.ok = true;
        return tpf_h_(&v, &T, &k);
      }
      return std::nan("");
    };
    for (bool entropy : {false, true}) {
      double p = st.p, y = entropy ? st.s : st.h, v = 0, T = 0;
      auto flash = [&](double *memory) {
        v = T = std::nan("");
        if (entropy)
          tpf_ps_to_tv_(&p, &y, &v, &T, memory, &k);
        else
          tpf_ph_to_tv_(&p, &y, &v, &T, memory, &k);
      };
      Worst *worst = entropy ? &worstPS : &worstPH;
      const char *name = entropy ? "p-s flash" : "p-h flash";
      double cold[4] = {0, 0, 0, 0}, near[4] = {st.v * (1 + 1e-3), st.T * (1 + 1e-4), 0, 0};
      // Memories at the ends of the range: its densest, coldest state and a
      // light one next to its maximum temperature.
      const double lowest = std::max(b.T_t, b.T_min_eos);
      double dense[4] = {F(k).v_min * 1.02, lowest * 1.001, 0, 0},
             hot[4] = {50 * F(k).v_crit, 0.98 * F(k).T_max, 0, 0};
      struct Start {
        const char *how;
        double *memory;
        int first;
      };
      for (const Start &start :
           {Start{" cold", cold, 1},
            Start{" from the previous row's memory", entropy ? farPS : farPH, 0},
            Start{" from a memory beside the state", near, 0},
            Start{" again from the memory it left", near, 0},
            Start{" from the densest, coldest memory", dense, 0},
            Start{" from a hot, light memory", hot, 0}}) {
        const std::string what = std::string(name) + start.how;
        system_->firstCall = start.first;
        if (survives(what, [&] { flash(start.memory); })) {
          Check c = against(what.c_str(), v, T);
          another(c, entropy, y, v, T);
          judge(c, worst);
        }
      }
    }
    system_->firstCall = 0;
    if (st.dome) {
      double p = st.p, x = st.x, rho = 0, T = 0;
      int status = -1;
      if (survives("tpf_rhopti_", [&] { tpf_rhopti_(&p, &x, &rho, &T, &status, &k); }))
        judge(against("tpf_rhopti_", 1 / rho, T), nullptr);
      // The component evaluation at (p, rho): the mixture at T of quality x.
      double pc = p, rhoc = 1 / st.v, h, xc, rV, rL, Ts, dudT, cp;
      int phase = -1;
      if (survives("tpf_thermo_3_", [&] {
            tpf_thermo_3_(&c3, &pc, &rhoc, &T, &h, &xc, &rV, &rL, &Ts, &dudT, &cp, &phase);
          })) {
        Check c = against("tpf_thermo_3_", st.v, T);
        c.ok = c.ok && phase == 1 && std::fabs(xc - st.x) <= 1e-5;
        judge(c, nullptr);
      }
    } else {
      double p = st.p, T = st.T;
      int hint = -1, crossed = 0;
      double v = 0;
      if (survives("tpf_pt_to_v_", [&] { v = tpf_pt_to_v_(&p, &T, &hint, &crossed, &k); })) {
        Check c = against("tpf_pt_to_v_", v, st.T);
        // Next to a blend's critical point its equation's isotherms have a
        // loop (their critical point is not the curves'): p and T do not
        // tell apart the states of its two stable branches, and either one
        // is the answer. A pure fluid's is the stable one.
        double pv = tpf_p_(&v, &T, &k), dpdv = tpf_dpdv_(&v, &T, &k);
        if (!c.ok && glide && std::fabs(st.T / b.T_c - 1) <= 0.02 && dpdv < 0 &&
            std::fabs(pv - p) <= 1e-9 * (-v * dpdv)) {
          ++otherRoot;
          c.ok = true;
        }
        judge(c, nullptr);
      }
      // tpf_pv_to_t_ from the saturation temperature at p, and the
      // component evaluation at (p, rho): the row's T, or another
      // temperature of the equation at (p, rho) in the range, mechanically
      // stable and outside the dome there (liquid water colder than its
      // density maximum has two). Or a mixture of p and rho: the liquid
      // water lighter than the saturated liquid at p (next to its density
      // maximum), a blend's state above its critical temperature whose (p,
      // rho) its model also puts in the band its curves extrapolate there.
      // A failure said (the status 1 of tpf_pv_to_t_) is a failure: the
      // row's state exists.
      double rho = 1 / st.v;
      // Whether t is the temperature of a mixture of p and rho.
      auto mixtureAt = [&](double t) {
        double rhoV = 0, rhoL = 0, pSat = 0;
        saturatedAt(t, rhoV, rhoL, pSat);
        if (!(rhoV < rho && rho < rhoL)) return false;
        double x = (1 / rho - 1 / rhoL) / (1 / rhoV - 1 / rhoL), pMixture = pSat, r1, r2;
        if (glide) tpf_sat2_t_(&t, &x, &r1, &r2, &pMixture, &k);
        return std::fabs(pMixture - p) <= 1e-6 * p;
      };
      // A single-phase temperature: the row's, or another of the equation
      // at (p, rho) in the range, stable and outside the dome there.
      auto temperature = [&](const char *what, double t) {
        Check c = against(what, st.v, t);
        double pt = tpf_p_2_(&rho, &t, &k), slope = tpf_dpdrho_2_(&rho, &t, &k);
        double rhoV = 0, rhoL = 0, pSat = 0;
        saturatedAt(t, rhoV, rhoL, pSat);
        if (!c.ok && slope > 0 && std::fabs(pt - p) <= 1e-9 * (p + rho * slope) &&
            t >= std::fmin(b.T_min_eos, b.T_t) && t <= F(k).T_max && !(rhoV < rho && rho < rhoL)) {
          ++otherTemperature;
          c.ok = true;
        }
        return c;
      };
      double t = 0, start = st.T;
      int fromStart = 0, status = 0;
      if (survives("tpf_pv_to_t_",
                   [&] { t = tpf_pv_to_t_(&p, &rho, &start, &fromStart, &status, &k); })) {
        Check c = temperature("tpf_pv_to_t_", t);
        if (!c.ok && mixtureAt(t)) ++mixtureTemperature, c.ok = true;
        if (status != 0) c.ok = false;
        judge(c, nullptr);
      }
      double pc = p, rhoc = rho, h, x, rV, rL, Ts, dudT, cp;
      int phase = -1;
      if (survives("tpf_thermo_3_", [&] {
            tpf_thermo_3_(&c3, &pc, &rhoc, &t, &h, &x, &rV, &rL, &Ts, &dudT, &cp, &phase);
          })) {
        // A mixture (phase 1) only where the state is one too.
        Check c = temperature("tpf_thermo_3_", t);
        if (phase == 1) c.ok = mixtureAt(t);
        if (phase == 1 && c.ok) ++mixtureTemperature;
        judge(c, nullptr);
      }
    }
    // The isentropic expansion from the state of the same entropy at 1.25 p
    // and at 4 p, and the compression from 0.8 p, where that state lies
    // inside the fluid's range: warm from the end state the last change of
    // the variant left (another state), cold, and warm again.
    for (const double ratio : {1.25, 4.0, 0.8}) {
      double p1 = ratio * st.p, s = st.s, v1 = 0, T1 = 0, memory[4] = {0, 0, 0, 0};
      system_->firstCall = 1;
      if (!(p1 < F(k).p_max) ||
          tvktest::ExitCodeOf([&] { tpf_ps_to_tv_(&p1, &s, &v1, &T1, memory, &k); }) != -1) {
        ++noStart;
        continue;
      }
      double rho1 = 1 / v1, p2 = st.p, rho2 = 1 / st.v, h1 = 0;
      {
        // The component's own state there (its temperature search is not
        // the flash's): where it is another state, the change starts from
        // another entropy.
        double TT, x, rV, rL, Ts;
        int mode;
        tpf_thermo_2_(&c1, &p1, &rho1, &TT, &h1, &x, &rV, &rL, &Ts, &mode);
        // Its entropy, as the isentropic change takes it.
        double s1 = tpf_s_2_(&rho1, &TT, &k);
        if (tpf_get_first_cnum_()[c1].phase == 1)
          s1 = x * tpf_s_2_(&rV, &Ts, &k) + (1 - x) * tpf_s_2_(&rL, &Ts, &k);
        if (!(std::fabs(TT - T1) <= 1e-6 + 1e-9 * T1) ||
            !(std::fabs(s1 - s) <= 1e-7 * double(b.R_spec))) {
          ++otherStart;
          continue;
        }
      }
      char how[80];
      for (int first : {0, 1, 0}) {
        system_->firstCall = first;
        std::snprintf(how, sizeof how, "tpf_dhis_comp_ from %g p %s", ratio,
                      first ? "cold" : "warm");
        const std::string what = how;
        double dh = 0;
        if (!survives(what, [&] { dh = tpf_dhis_comp_(&p1, &p2, &rho1, &rho2, &c1, &c2); }))
          continue;
        const tpf_cnum_record &c = tpf_get_first_cnum_()[c1];
        Check end = against(what.c_str(), 1 / c.isen_rho, c.isen_T);
        // The enthalpy of a single-phase end state that came back is its
        // own: the start's entropy differs from the row's by up to 1e-7 R,
        // and so may the end state, by up to 1e-8 K.
        double vEnd = 1 / c.isen_rho, TEnd = c.isen_T;
        const double hEnd =
            end.ok && !st.dome ? tpf_h_(&vEnd, &TEnd, &k) : another(end, true, st.s, vEnd, TEnd);
        const double scale = std::max(std::fabs(hEnd - h1), 1.0);
        if (!(std::fabs(dh - (hEnd - h1)) <= 1e-6 * scale)) end.ok = false;
        judge(end, nullptr);
        ++isentropic;
      }
    }
  }
  system_->firstCall = 0;
  std::printf(
      "%d cases, %zu failed; %d isentropic changes checked, none for %d starts without a state of "
      "their entropy at 1.25 p, 4 p or 0.8 p in the range, and %d where the component's state "
      "there is another; %d volumes at (p, T) and %d flashed states of a blend next to its "
      "critical point on the other branch of its equation's loop; %d temperatures at (p, rho) "
      "another of the equation's, %d a mixture of p and rho\n",
      cases, failures.size(), isentropic, noStart, otherStart, otherRoot, otherState,
      otherTemperature, mixtureTemperature);
  for (const auto &[what, n] : failedCalls) std::printf("  %5d %s\n", n, what.c_str());
  for (const auto &[where, n] : failedRegions) std::printf("  %5d %s\n", n, where.c_str());
  std::printf("worst p-h flash: %.3g K at %.4g K, %.3g of the volume at %.4g K\n", worstPH.T.value,
              worstPH.T.T, worstPH.v.value, worstPH.v.T);
  std::printf("worst p-s flash: %.3g K at %.4g K, %.3g of the volume at %.4g K\n", worstPS.T.value,
              worstPS.T.T, worstPS.v.value, worstPS.v.T);
  std::string all;
  for (size_t i = 0; i < failures.size() && i < 60; ++i) all += "\n  " + failures[i];
  // The isentropic changes skipped (no start of the row's entropy in the
  // range, or a component state there that is another) leave this many.
  EXPECT_GE(isentropic, kIsentropicFloor);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases
                                << " cases come back as another state:" << all;
}

}  // namespace
