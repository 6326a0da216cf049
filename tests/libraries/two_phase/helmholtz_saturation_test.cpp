// Saturation tables, saturation solvers and state inversions of the
// Helmholtz fluids on catalogue instances whose saturation curves are built
// from the tables: the tables' listed rows, phase equilibrium between the
// rows, published saturation values, equations of one fluid, inversions
// against the equation, the phase hint, the critical marker and the glide.
#include <functional>
#include <map>
#include <set>

#include "runtime/kernel/discontinuity.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/helm_mixture.h"
#include "libraries/two_phase/helmholtz/helm_sat_tables.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "libraries/two_phase/tpf_saturation_setup.h"
#include "runtime/tables/cubic_spline.h"

namespace tvktest {
namespace {

class HelmholtzSaturation : public HelmholtzTest {
 protected:
  static double Pressure(double rho, double T, int block) {
    int rank = B(block).eos_rank;
    return B(block).eos_code == 6 ? helmholtz_pressure_mix_(&rho, &T, &rank, &block)
                                  : helmholtz_pressure_(&rho, &T, &rank, &block);
  }
  static double U(double rho, double T, int block) {
    int rank = B(block).eos_rank;
    return B(block).eos_code == 6 ? helmholtz_u_mix_(&rho, &T, &rank, &block)
                                  : helmholtz_u_(&rho, &T, &rank, &block);
  }
  // The residual internal energy x u_v + (1 - x) u_l of a state of density
  // rho inside the dome at T, on the saturated densities of the curves.
  static double DomeEnergy(double T, double rho, int block) {
    int slot = B(block).eos_rank;
    double rhoV, rhoL, p;
    helmholtz_sat1_t_opt_(&T, &rho, &rhoV, &rhoL, &p, &slot, &block);
    const double x = (rhoV / rho) * (rhoL - rho) / (rhoL - rhoV);
    return x * U(rhoV, T, block) + (1 - x) * U(rhoL, T, block);
  }
  static double R(int block) { return static_cast<double>(B(block).R_spec); }
  static double M(int block) { return static_cast<double>(B(block).molar_mass); }
  struct Sat {
    double rhoV, rhoL, p;
  };
  static Sat At(double T, int block) {
    int slot = B(block).eos_rank;
    Sat s;
    helmholtz_sat3_t_(&T, &s.rhoV, &s.rhoL, &s.p, &slot, &block);
    return s;
  }
  // The saturation temperature at p, refined on the equation from the
  // T(p) curve (secant on the saturation pressure).
  static double TAt(double p, int block) {
    int slot = B(block).eos_rank;
    double rhoV, rhoL, T;
    helmholtz_sat3_p_opt_(&p, &rhoV, &rhoL, &T, &slot, &block);
    double T1 = T * (1 + 1e-5);
    double f0 = At(T, block).p - p, f1 = At(T1, block).p - p;
    for (int i = 0; i < 30 && f1 != f0; ++i) {
      const double T2 = T1 - f1 * (T1 - T) / (f1 - f0);
      T = T1;
      f0 = f1;
      T1 = T2;
      f1 = At(T1, block).p - p;
      if (std::fabs(T1 - T) < 1e-13 * T1) break;
    }
    return T1;
  }
};

// The answers of the table lookup.
TEST_F(HelmholtzSaturation, TableLookup) {
  int rows = -1;
  const double *table = nullptr;
  double Tc = 0, pc = 0, rhoc = 0;
  int slot = 46;
  EXPECT_EQ(helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc), 0);
  EXPECT_EQ(rows, 374);
  EXPECT_EQ(Tc, 209.48);
  EXPECT_EQ(pc, 5525);
  EXPECT_EQ(rhoc, 10.85);
  EXPECT_EQ(table[0], 116);
  EXPECT_EQ(table[5 * 373], 209.25);
  for (int s : {0, 1}) {
    slot = s;
    helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc);
    EXPECT_EQ(rhoc, 15.6173762) << s;
  }
  for (int s : {47, 56, -1, 36, 38}) {  // no slot, or a slot without an equation
    slot = s;
    rows = -1;
    EXPECT_EQ(helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc), 2) << s;
    EXPECT_EQ(rows, 0);
  }
  int mixture = 4;
  rows = -1;
  EXPECT_EQ(helmholtz_sat_data_mix_(&mixture, &rows, &table, &Tc, &pc, &rhoc), 2);
  EXPECT_EQ(rows, 0);
  mixture = 0;
  EXPECT_EQ(helmholtz_sat_data_mix_(&mixture, &rows, &table, &Tc, &pc, &rhoc), 0);
  EXPECT_EQ(rows, 289);
  EXPECT_EQ(Tc, 344.49);
}

// The rows the library lists: water's first and last, R410A's first. The
// R410A pressures are printed to the pascal; water's last row lies 0.1 K
// below the critical point, where its listed volumes differ from the
// converged equilibrium by 2-3e-6 (the pressure agrees to 1e-8).
TEST_F(HelmholtzSaturation, ListedRows) {
  auto row = [](bool mixture, int number, int i) {
    int rows;
    const double *table;
    double Tc, pc, rhoc;
    if (mixture)
      helmholtz_sat_data_mix_(&number, &rows, &table, &Tc, &pc, &rhoc);
    else
      helmholtz_sat_data_(&number, &rows, &table, &Tc, &pc, &rhoc);
    return table + 5 * (i < 0 ? rows + i : i);
  };
  auto near = [](const double *got, const double *want, double pTol, double vTol) {
    EXPECT_EQ(got[0], want[0]);
    EXPECT_NEAR(got[1] / want[1], 1, pTol);
    EXPECT_NEAR(got[2] / want[2], 1, pTol);
    EXPECT_NEAR(got[3] / want[3], 1, vTol);
    EXPECT_NEAR(got[4] / want[4], 1, vTol);
  };
  const double waterFirst[] = {273.5, 629.457360719, 629.457360719, 0.00100061550786,
                               200.421624767};
  const double waterLast[] = {647, 22037459.3914, 22037459.3914, 0.00279031961844,
                              0.00347815792002};
  const double r410First[] = {200, 29163, 29008, 0.000706139358007, 0.774243196532};
  near(row(false, 11, 0), waterFirst, 1e-6, 1e-6);
  near(row(false, 11, -1), waterLast, 1e-6, 4e-6);
  near(row(true, 0, 0), r410First, 0.5 / 29008, 1e-6);
}

// Between the table temperatures the corrected saturated states have equal
// pressures and Gibbs energies, to 1e-8 of R T. One correction from the
// splines' start reaches that from the fifth interval of a table (in the
// first ones the natural end of the splines leaves starts one correction
// cannot mend) up to 0.98 T_c (up to 0.99 T_c within 3e-8); and at low
// reduced pressures only to the precision of the liquid's pressure in
// double arithmetic (about 1e-13 rho_L R T: a vapour pressure of 1e-4 Pa is
// known to 1e-4 at best).
TEST_F(HelmholtzSaturation, PhaseEquilibriumBetweenTableRows) {
  int checked = 0;
  for (int slot = 0; slot < 47; ++slot) {
    int block = Bound(slot);
    if (block < 0 || B(block).n_comp > 1) continue;
    int rows;
    const double *table;
    double Tc, pc, rhoc;
    helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc);
    for (int i = 4; i + 1 < rows; i += 5) {
      double T = (table[5 * i] + table[5 * i + 5]) / 2;
      if (T > 0.98 * B(block).T_c) break;
      const Sat s = At(T, block);
      const double RT = R(block) * T;
      const double pV = Pressure(s.rhoV, T, block), pL = Pressure(s.rhoL, T, block);
      double rV = s.rhoV, rL = s.rhoL;
      const double gV = helmholtz_g_(&rV, &T, &slot, &block) + RT * std::log(s.rhoV);
      const double gL = helmholtz_g_(&rL, &T, &slot, &block) + RT * std::log(s.rhoL);
      const double tolerance = 1e-8 + 2e-13 * s.rhoL * RT / s.p;
      EXPECT_NEAR(pV / pL, 1, tolerance) << "slot " << slot << " T " << T;
      EXPECT_NEAR((gV - gL) / RT, 0, tolerance) << "slot " << slot << " T " << T;
      ++checked;
    }
  }
  EXPECT_GT(checked, 3000);
}

// Published saturation values (check_values.json): p and the saturated
// densities at T, T at p; per mol of the source's molar mass, to one unit
// of the last printed digit or 2e-6 relative; values the source took from
// an ancillary equation to 0.5 %. States from 2 K above the start of the
// slot's table to 0.98 T_c.
TEST_F(HelmholtzSaturation, PublishedSaturationValues) {
  std::map<int, int> block;
  int compared = 0;
  for (const PublishedSaturation &row : ReadPublishedSaturation()) {
    int slot = row.slot;
    const std::string &quantity = row.quantity, &phase = row.phase;
    const double p = row.p, value = row.value, step = row.step;
    const bool ancillary = row.ancillary;
    double T = row.T;
    if (!block.count(slot)) block[slot] = Bound(slot);
    const int b = block[slot];
    if (b < 0) continue;
    if (T == 0) T = TAt(p, b);
    // Inside the range where one correction from the splines is good to
    // 1e-8 (see PhaseEquilibriumBetweenTableRows); a value printed as 0
    // says nothing.
    int rows;
    const double *table;
    double Tc, pc, rhoc;
    helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc);
    if (T < table[0] + 2 || T > 0.98 * B(b).T_c || value == 0) continue;
    const Sat s = At(T, b);
    double got = 0;
    if (quantity == "p") got = s.p;
    if (quantity == "T") got = T;
    if (quantity == "rho") got = (phase == "liquid" ? s.rhoL : s.rhoV) / M(b);
    const double tolerance =
        ancillary ? 5e-3 * std::fabs(value) : std::max(step, 2e-6 * std::fabs(value));
    EXPECT_NEAR(got, value, tolerance)
        << "slot " << slot << " " << quantity << " " << phase << " T " << T << " p " << p;
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

// Equations of one fluid give the same saturation pressures.
TEST_F(HelmholtzSaturation, EquationsOfOneFluidAgree) {
  for (const auto &g : kOneFluidGroups) {
    std::vector<int> blocks;
    for (int slot : g.slots) blocks.push_back(Bound(slot));
    for (double tr : {0.75, 0.85, 0.95}) {
      const double T = tr * B(blocks[0]).T_c;
      const double p0 = At(T, blocks[0]).p;
      for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_NEAR(At(T, blocks[i]).p / p0, 1, g.tolerance)
            << "slots " << g.slots[0] << "/" << g.slots[i] << " at T/Tc " << tr;
    }
  }
}

// v(p, T) gives back p on both sides close to the saturation temperature
// and supercritically, liquids denser than the saturated liquid; T(p, rho)
// gives back the temperature that made p.
TEST_F(HelmholtzSaturation, InversionsReturnTheirState) {
  for (int slot : {3, 11, 13, 37, 41, 45, 22}) {
    int block = Bound(slot);
    const tpf_props_block &b = B(block);
    for (double tr : {0.6, 0.85}) {
      double p = At(tr * b.T_c, block).p;
      const double Ts = TAt(p, block);
      for (double dT : {-0.1, -0.01, 0.01, 0.1}) {
        double T = Ts + dT;
        int passes = 0;
        const double v = helmholtz_pt_to_v_(&p, &T, &slot, &passes, &block);
        SCOPED_TRACE(testing::Message() << "slot " << slot << " p " << p << " T " << T);
        EXPECT_NEAR(Pressure(1 / v, T, block) / p, 1, 1e-10);
        EXPECT_LT(passes, 51);
        const Sat s = At(T, block);
        if (dT < 0) {
          EXPECT_GT(1 / v, s.rhoL);
        } else {
          EXPECT_LT(1 / v, s.rhoV);
        }
        double rho = 1 / v, start = T * 1.1;
        int flag = 0;
        EXPECT_NEAR(helmholtz_prho_to_t_(&p, &rho, &start, &flag, &passes, &slot, &block) / T, 1,
                    1e-9);
        EXPECT_NEAR(helmholtz_temp_(&p, &rho, &start, &passes, &slot, &block) / T, 1, 1e-12);
      }
    }
    for (double tr : {1.05, 1.5})
      for (double pr : {0.5, 1.0, 3.0}) {
        double T = tr * b.T_c, p = pr * 1000 * b.p_c;
        int passes = 0;
        const double v = helmholtz_pt_to_v_(&p, &T, &slot, &passes, &block);
        EXPECT_NEAR(Pressure(1 / v, T, block) / p, 1, 1e-10) << slot << " " << tr << " " << pr;
      }
    // A density between the saturated densities: the saturation temperature
    // without a pass.
    double T = 0.8 * b.T_c;
    const Sat s = At(T, block);
    double rho = std::sqrt(s.rhoV * s.rhoL), p = s.p, start = 0;
    int flag = 0, passes = -1;
    const double Tsat = helmholtz_prho_to_t_(&p, &rho, &start, &flag, &passes, &slot, &block);
    EXPECT_EQ(passes, 0);
    EXPECT_NEAR(Tsat / T, 1, 1e-6);
    // ... and its pressure from (rho, T) is the saturation pressure.
    double pSat = 0;
    EXPECT_NEAR(helmholtz_trho_to_p_(&rho, &T, &pSat, &slot, &block) / s.p, 1, 1e-6);
    EXPECT_EQ(pSat, helmholtz_trho_to_p_(&rho, &T, &pSat, &slot, &block));
  }
}

// The temperature Newton limits every step to half the current
// temperature: a dilute gas state (where one free step would do) takes at
// least six passes from a tenth of its temperature (1.5^6 > 10) and four
// from ten times it, and still returns it.
TEST_F(HelmholtzSaturation, TemperatureStepsAreLimitedToHalfTheTemperature) {
  int slot = 11, block = Bound(slot);
  double T = 600, rho = 0.1, p = Pressure(rho, T, block);
  for (auto [start, fewest] : {std::pair{60.0, 6}, std::pair{6000.0, 4}}) {
    int passes = 0;
    EXPECT_NEAR(helmholtz_temp_(&p, &rho, &start, &passes, &slot, &block) / T, 1, 1e-12) << start;
    EXPECT_GE(passes, fewest) << start;
    EXPECT_LT(passes, 21) << start;
  }
}

// The phase hint of the (p, T) inversion: the warning and the requests to
// locate a discontinuity as the kernel sees them.
TEST_F(HelmholtzSaturation, PhaseHint) {
  int slot = 3, block = Bound(slot);
  if (!system_->discontinuityHandling) CreateDiscontinuityHandling(system_);
  const double Tsat = 0.8 * B(block).T_c;
  const double pSat = At(Tsat, block).p;
  const double pc = 1000 * B(block).p_c;
  struct Case {
    const char *name;
    int firstCall, oldFlag, hint;
    double p, T;
    int hintAfter, warning;
    bool request;
  } cases[] = {
      {"no hint", 0, 2, -1, pSat, Tsat + 1, -1, 0, false},
      {"first call takes the phase", 1, 2, 0, pSat, Tsat + 1, 1, 0, false},
      {"old flag 0 below p_c warns", 0, 0, 0, pSat, Tsat + 1, 1, 1, false},
      {"old flag 0 above p_c is silent", 0, 0, 1, 1.5 * pc, 0.9 * B(block).T_c, 0, 0, false},
      {"old flag 1 keeps the hint", 0, 1, 0, pSat, Tsat + 1, 0, 0, false},
      {"old flag 2 keeps the hint and asks to locate", 0, 2, 0, pSat, Tsat + 1, 0, 0, true},
      {"agreeing hint", 0, 2, 1, pSat, Tsat + 1, 1, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearCaptured();
    system_->firstCall = c.firstCall;
    int flag = c.oldFlag;
    disini_(&flag);
    int hint = c.hint, warning = -1;
    double p = c.p, T = c.T;
    const double v = helmholtz_pt_to_v2_(&p, &T, &hint, &warning, &slot, &block);
    EXPECT_EQ(hint, c.hintAfter);
    EXPECT_EQ(warning, c.warning);
    EXPECT_EQ(Err(), c.warning ? "\nWarning: saturation curve crossed  " : "");
    EXPECT_EQ(getnfg_() == 3, c.request) << getnfg_();
    // The density follows the phase found, whatever the hint.
    EXPECT_NEAR(Pressure(1 / v, T, block) / p, 1, 1e-10);
  }
}

// Above the critical point the saturation functions answer with the
// critical marker.
TEST_F(HelmholtzSaturation, CriticalMarker) {
  int slot = 11, block = Bound(slot);
  const tpf_props_block &b = B(block);
  const double rhoc = b.rho_c * M(block), pc = 1000 * b.p_c;
  double rhoV, rhoL, p, T = b.T_c + 1, x = 0.5, rho = 300;
  helmholtz_sat3_t_(&T, &rhoV, &rhoL, &p, &slot, &block);
  EXPECT_EQ(rhoL, -1);
  EXPECT_EQ(rhoV, rhoc);
  EXPECT_EQ(p, pc);
  helmholtz_sat1_t_(&T, &rho, &rhoV, &rhoL, &p, &slot, &block);
  EXPECT_EQ(rhoL, -1);
  helmholtz_sat2_t_(&T, &x, &rhoV, &rhoL, &p, &slot, &block);
  EXPECT_EQ(rhoL, -1);
  T = b.T_c;  // the spline functions take T_c itself as critical
  helmholtz_sat1_t_opt_(&T, &rho, &rhoV, &rhoL, &p, &slot, &block);
  EXPECT_EQ(rhoL, -1);
  helmholtz_sat3_t_(&T, &rhoV, &rhoL, &p, &slot, &block);
  EXPECT_GT(rhoL, 0);  // ... the others keep the spline branch
  for (double f : {1.0, 1000.0}) {
    p = f * pc;
    helmholtz_sat3_p_opt_(&p, &rhoV, &rhoL, &T, &slot, &block);
    EXPECT_EQ(rhoL, -1);
    EXPECT_EQ(T, b.T_c);
    helmholtz_sat1_p_opt_(&p, &rho, &rhoV, &rhoL, &T, &slot, &block);
    EXPECT_EQ(rhoL, -1);
    double h = 1e5;
    helmholtz_sat4_p_opt_(&p, &h, &rhoV, &rhoL, &T, &slot, &block);
    EXPECT_EQ(rhoL, -1);
  }
  T = b.T_c + 1;
  double out = 1;
  helmholtz_sat1_t_dpdv_(&T, &rho, &out, &slot, &block);
  EXPECT_EQ(out, 0);
}

// A blend with a temperature glide: x = 0 and 1 give the bubble and dew
// pressures, a state inside the band between them gives a / (p - b(T)),
// and the saturation at p of a state on the mean line returns its T.
TEST_F(HelmholtzSaturation, GlideBlends) {
  for (int mixture : {0, 1}) {
    // R410A and R407C with their mixture equations.
    const int number = mixture == 0 ? 26 : 25;
    int block = BoundBlock(number, 2);
    ASSERT_EQ(B(block).eos_code, 6);
    int rank = mixture;
    const double T = 0.8 * B(block).T_c;
    double rhoV, rhoL, p, x = 0;
    double TT = T;
    helmholtz_sat2_t_mix_(&TT, &x, &rhoV, &rhoL, &p, &rank, &block);
    const double bubble = p;
    x = 1;
    helmholtz_sat2_t_mix_(&TT, &x, &rhoV, &rhoL, &p, &rank, &block);
    const double dew = p;
    EXPECT_GT(bubble, dew);
    EXPECT_NEAR(bubble / Pressure(rhoL, T, block), 1, 1e-9);
    EXPECT_NEAR(dew / Pressure(rhoV, T, block), 1, 1e-9);
    // Inside the band: the mean line.
    double pm = (bubble + dew) / 2;
    int hint = 0, warning = 0;
    const double v = helmholtz_pt_to_v2_(&pm, &TT, &hint, &warning, &rank, &block);
    const tvk::helm::BlockView view = tvk::helm::ReadBlock(block);
    const double a = tvk::helm::Spline(view, tvk::helm::kMeanAOfT, T);
    const double b = tvk::helm::Spline(view, tvk::helm::kMeanBOfT, T);
    EXPECT_DOUBLE_EQ(v, a / (pm - b));
    EXPECT_EQ(hint, 0);
    // The saturation temperature of that state at pm is T.
    double rho = 1 / v, Tfound;
    helmholtz_sat1_p_opt_(&pm, &rho, &rhoV, &rhoL, &Tfound, &rank, &block);
    EXPECT_NEAR(Tfound, T, 1e-9);
    double quality = 0.3, Tq;
    helmholtz_sat2_p_opt_(&pm, &quality, &rhoV, &rhoL, &Tq, &rank, &block);
    const double rhoQ = rhoL * rhoV / (rhoV + quality * (rhoL - rhoV));
    EXPECT_NEAR(tvk::helm::Spline(view, tvk::helm::kMeanAOfT, Tq) * rhoQ +
                    tvk::helm::Spline(view, tvk::helm::kMeanBOfT, Tq),
                pm, 1e-6 * pm);
  }
}

// Every listed row of a pure slot is a converged phase equilibrium of the
// library's own equation (the rows come from the independent Python
// implementation): a Newton step towards equal pressures and equal areas
// from the listed densities moves them by less than 1e-9 below 0.99 T_c;
// the vapour's step at low reduced pressure only to the precision of the
// liquid's pressure in double arithmetic (see above).
TEST_F(HelmholtzSaturation, PureRowsAreConvergedOnTheLibraryEquation) {
  int checked = 0;
  for (int slot = 0; slot < 47; ++slot) {
    const int block = BlockOf(slot);
    if (block < 0 || B(block).n_comp > 1) continue;
    int rows;
    const double *table;
    double Tc, pc, rhoc;
    ASSERT_EQ(helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc), 0) << slot;
    const tvk::helm::EosAt eos = tvk::helm::EosOf(slot, block, "test");
    for (int i = 0; i < rows; ++i) {
      const double *r = table + 5 * i;
      const double T = r[0];
      if (T > 0.99 * Tc) break;
      double rhoV = 1 / r[4], rhoL = 1 / r[3];
      tvk::sat::CorrectSaturatedDensities(eos, T, rhoV, rhoL);
      const double noise = 2e-13 * R(block) * T / (r[3] * r[1]);
      EXPECT_NEAR(rhoV * r[4], 1, 1e-9 + noise) << "slot " << slot << " T " << T;
      EXPECT_NEAR(rhoL * r[3], 1, 1e-9) << "slot " << slot << " T " << T;
      ++checked;
    }
  }
  EXPECT_GT(checked, 15000);
}

// Binding sets up the saturation curves of every catalogue variant of a
// Helmholtz equation (eos code 3) or mixture (6) from its table, silently.
// A pure fluid's nodes below 0.99 T_c, refined on its own equation, are
// phase equilibria: equal pressures to 1e-9 and equal Gibbs energies to
// 1e-9 of R T, within 1e-9 of the listed densities (the vapour at low
// reduced pressure only to the precision of the liquid's pressure in
// double arithmetic, see above). A blend's nodes carry its equation's
// pressures at the listed densities.
TEST_F(HelmholtzSaturation, EveryCatalogueVariantBindsToItsTable) {
  const auto variants = tpftest::VariantsWithCode({3, 6});
  ASSERT_GE(variants.size(), 45u);
  int pureNodes = 0, blendNodes = 0;
  for (const auto &[number, variant] : variants) {
    ClearCaptured();
    int block = BoundBlock(number, variant);
    const tpf_props_block &b = B(block);
    SCOPED_TRACE(testing::Message() << b.name << " variant " << variant);
    EXPECT_EQ(Err(), "");
    for (int c = 0; c < 10; ++c) ASSERT_GE(b.sat_spline[c], 0) << c;
    const tvk::helm::BlockView view = tvk::helm::ReadBlock(block);
    int rank = b.eos_rank, rows = 0;
    const double *table = nullptr;
    double Tc, pc, rhoc;
    ASSERT_EQ(b.eos_code == 6 ? helmholtz_sat_data_mix_(&rank, &rows, &table, &Tc, &pc, &rhoc)
                              : helmholtz_sat_data_(&rank, &rows, &table, &Tc, &pc, &rhoc),
              0);
    ASSERT_GT(rows, 10);
    // The critical point closes the curves.
    EXPECT_EQ(tvk::helm::Spline(view, tvk::helm::kPLiquidOfT, Tc), 1000 * pc);
    for (int i = 0; i < rows; ++i) {
      const double *r = table + 5 * i;
      double T = r[0];
      if (b.n_comp > 1) {
        const double bubble = Pressure(1 / r[3], T, block), dew = Pressure(1 / r[4], T, block);
        EXPECT_NEAR(tvk::helm::Spline(view, tvk::helm::kPLiquidOfT, T) / bubble, 1, 1e-12) << T;
        EXPECT_NEAR(tvk::helm::Spline(view, tvk::helm::kPVapourOfT, T) / dew, 1, 1e-12) << T;
        ++blendNodes;
        continue;
      }
      if (T > 0.99 * Tc) break;
      double rhoV = tvk::helm::Spline(view, tvk::helm::kRhoVapourOfT, T);
      double rhoL = tvk::helm::Spline(view, tvk::helm::kRhoLiquidOfT, T);
      const double p = tvk::helm::Spline(view, tvk::helm::kPLiquidOfT, T);
      const double RT = R(block) * T, pL = Pressure(rhoL, T, block);
      const double noise = 2e-13 * rhoL * RT / p;
      EXPECT_NEAR(p / pL, 1, 1e-12) << T;
      EXPECT_NEAR(Pressure(rhoV, T, block) / pL, 1, 1e-9 + noise) << T;
      const double gV = helmholtz_g_(&rhoV, &T, &rank, &block) + RT * std::log(rhoV);
      const double gL = helmholtz_g_(&rhoL, &T, &rank, &block) + RT * std::log(rhoL);
      EXPECT_NEAR((gV - gL) / RT, 0, 1e-9 + noise) << T;
      EXPECT_NEAR(rhoL * r[3], 1, 1e-9) << T;
      EXPECT_NEAR(rhoV * r[4], 1, 1e-9 + noise) << T;
      ++pureNodes;
    }
  }
  EXPECT_GT(pureNodes, 15000);
  EXPECT_GT(blendNodes, 3000);
}

// A pure block at T: the spline forms pass through the saturated states
// that binding refined from the listed rows at the table temperatures;
// between them the corrected forms give the corrected densities and the
// saturation pressure at every quality.
TEST_F(HelmholtzSaturation, SaturationAtTemperatureOfPureBlocks) {
  for (int slot : {3, 11, 37}) {
    int k = BoundInstanceOf(slot), block = F(k).first_block;
    int rows;
    const double *table;
    double Tc, pc, rhoc;
    helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc);
    for (int i : {rows / 3, 2 * rows / 3}) {
      const double *r = table + 5 * i;
      double T = r[0], rhoV, rhoL, p, x = 0.3, rho = 100;
      SCOPED_TRACE(testing::Message() << "slot " << slot << " T " << T);
      Sat node{1 / r[4], 1 / r[3], 0};
      ASSERT_EQ(tpf_fluidprops_refine_sat_init_(&T, &node.rhoV, &node.rhoL, &node.p, &k), 0);
      helmholtz_sat3_t_opt_(&T, &rhoV, &rhoL, &p, &slot, &block);
      EXPECT_NEAR(p / node.p, 1, 1e-12);
      EXPECT_NEAR(rhoV / node.rhoV, 1, 1e-12);
      EXPECT_NEAR(rhoL / node.rhoL, 1, 1e-12);
      helmholtz_sat2_t_opt_(&T, &x, &rhoV, &rhoL, &p, &slot, &block);
      EXPECT_NEAR(p / node.p, 1, 1e-12);
      helmholtz_sat1_t_opt_(&T, &rho, &rhoV, &rhoL, &p, &slot, &block);
      EXPECT_NEAR(p / node.p, 1, 1e-12);
      EXPECT_NEAR(rhoL / node.rhoL, 1, 1e-12);

      T = (r[0] + r[5]) / 2;
      const Sat s = At(T, block);
      for (double q : {0.0, 0.25, 1.0}) {
        x = q;
        helmholtz_sat2_t_(&T, &x, &rhoV, &rhoL, &p, &slot, &block);
        EXPECT_EQ(rhoV, s.rhoV);
        EXPECT_EQ(rhoL, s.rhoL);
        EXPECT_NEAR(p / s.p, 1, 1e-9) << q;
        // The state of that quality.
        rho = 1 / (q / s.rhoV + (1 - q) / s.rhoL);
        double p1;
        helmholtz_sat1_t_(&T, &rho, &rhoV, &rhoL, &p1, &slot, &block);
        EXPECT_EQ(rhoL, s.rhoL);
        EXPECT_NEAR(p1 / p, 1, 1e-12) << q;
      }
    }
  }
}

// Central difference of f at x with step h.
static double Slope(const std::function<double(double)> &f, double x, double h) {
  return (f(x + h) - f(x - h)) / (2 * h);
}

// Two-phase derivatives of a pure block: the slope of the saturation
// pressure is Clausius-Clapeyron's (h_v - h_l) / (T (v_v - v_l)) with the
// equation's enthalpies; du/dT of a state of fixed density inside the dome
// is the derivative of x u_v + (1 - x) u_l along the saturated states of
// the curves.
TEST_F(HelmholtzSaturation, TwoPhaseDerivativesOfPureBlocks) {
  for (int slot : {3, 11, 45}) {
    int block = Bound(slot);
    for (double tr : {0.6, 0.8, 0.95}) {
      double T = tr * B(block).T_c;
      SCOPED_TRACE(testing::Message() << "slot " << slot << " T " << T);
      const Sat s = At(T, block);
      double rV = s.rhoV, rL = s.rhoL;
      const double dh = helmholtz_h_(&rV, &T, &slot, &block) - helmholtz_h_(&rL, &T, &slot, &block);
      double rho = std::sqrt(s.rhoV * s.rhoL), slope;
      helmholtz_sat1_t_dpdt_(&T, &rho, &slope, &slot, &block);
      EXPECT_NEAR(slope * T * (1 / s.rhoV - 1 / s.rhoL) / dh, 1, 2e-5);
      double dudt;
      helmholtz_sat1_t_dudt_(&T, &rho, &dudt, &slot, &block);
      auto u = [&](double t) { return DomeEnergy(t, rho, block); };
      EXPECT_NEAR(dudt / Slope(u, T, 1e-3), 1, 1e-6);
    }
  }
}

// A block of a predefined mixture (eos code 6, R410A and R407C): the
// two-phase derivatives on the mean line against differences of the
// saturation functions (dv/dT at constant p against the band volume of the
// (p, T) inversion); the inversions return their states on both sides of
// the glide and supercritically; the saturation at (p, h) returns the
// temperature of a mean-line state of that enthalpy.
class HelmholtzMixtureSaturation : public HelmholtzSaturation {
 protected:
  int Mixture(int mixture) {
    const int number = mixture == 0 ? 26 : 25;
    int block = BoundBlock(number, 2);
    EXPECT_EQ(B(block).eos_code, 6);
    EXPECT_EQ(B(block).eos_rank, mixture);
    return block;
  }
};

TEST_F(HelmholtzMixtureSaturation, TwoPhaseDerivatives) {
  for (int mixture : {0, 1}) {
    int block = Mixture(mixture), rank = mixture;
    double T = 0.8 * B(block).T_c, rhoV, rhoL, p;
    helmholtz_sat3_t_opt_(&T, &rhoV, &rhoL, &p, &rank, &block);
    double rho = std::sqrt(rhoV * rhoL);
    auto meanLine = [&](double t, double r) {
      double v, l, pm;
      helmholtz_sat1_t_opt_(&t, &r, &v, &l, &pm, &rank, &block);
      return pm;
    };
    double dpdt, dpdv, dvdt, dudt;
    helmholtz_sat1_t_dpdt_(&T, &rho, &dpdt, &rank, &block);
    helmholtz_sat1_t_dpdv_(&T, &rho, &dpdv, &rank, &block);
    helmholtz_sat1_t_dvdt_(&T, &rho, &dvdt, &rank, &block);
    helmholtz_sat1_t_dudt_mix_(&T, &rho, &dudt, &rank, &block);
    SCOPED_TRACE(testing::Message() << "mixture " << mixture);
    EXPECT_NEAR(dpdt / Slope([&](double t) { return meanLine(t, rho); }, T, 1e-3), 1, 1e-6);
    EXPECT_NEAR(dpdv / Slope([&](double v) { return meanLine(T, 1 / v); }, 1 / rho, 1e-6 / rho), 1,
                1e-6);
    double pm = meanLine(T, rho);
    auto bandVolume = [&](double t) {
      int hint = -1, warning;
      return helmholtz_pt_to_v2_(&pm, &t, &hint, &warning, &rank, &block);
    };
    EXPECT_NEAR(bandVolume(T) * rho, 1, 1e-12);
    // v = a / (p - b) changes fast with T (p - b is a small part of p):
    // a short step.
    EXPECT_NEAR(dvdt / Slope(bandVolume, T, 1e-6), 1, 1e-6);
    auto u = [&](double t) { return DomeEnergy(t, rho, block); };
    EXPECT_NEAR(dudt / Slope(u, T, 1e-3), 1, 1e-6);
  }
}

TEST_F(HelmholtzMixtureSaturation, Inversions) {
  for (int mixture : {0, 1}) {
    int block = Mixture(mixture), rank = mixture;
    const tvk::helm::BlockView view = tvk::helm::ReadBlock(block);
    using tvk::helm::Spline;
    SCOPED_TRACE(testing::Message() << "mixture " << mixture);
    for (double tr : {0.6, 0.85}) {
      double T = tr * view.T_c, pSat;
      // The pressure at (rho, T): inside the glide the mean line, outside
      // the equation; the saturation pressure is the bubble pressure at T.
      const double rV = Spline(view, tvk::helm::kRhoVapourOfT, T);
      const double rL = Spline(view, tvk::helm::kRhoLiquidOfT, T);
      double rho = std::sqrt(rV * rL);
      double got = helmholtz_trho_to_p_mix_(&rho, &T, &pSat, &rank, &block);
      double vv, ll, pm;
      helmholtz_sat1_t_opt_(&T, &rho, &vv, &ll, &pm, &rank, &block);
      EXPECT_EQ(got, pm);
      EXPECT_EQ(pSat, pm);
      // ... and T(p, rho) of that state is T, without a pass.
      double start = 0;
      int flag = 0, passes = -1;
      EXPECT_NEAR(helmholtz_prho_to_t_mix_(&pm, &rho, &start, &flag, &passes, &rank, &block) / T, 1,
                  1e-9);
      EXPECT_EQ(passes, 0);
      rho = 1.05 * rL;
      got = helmholtz_trho_to_p_mix_(&rho, &T, &pSat, &rank, &block);
      EXPECT_EQ(got, helmholtz_pressure_mix_(&rho, &T, &rank, &block));
      EXPECT_NEAR(Spline(view, tvk::helm::kTLiquidOfP, pSat) / T, 1, 1e-12);

      // v(p, T) 0.1 K and 0.01 K beside the bubble (liquid) and dew
      // (vapour) temperatures at the bubble pressure of T.
      double p = Spline(view, tvk::helm::kPLiquidOfT, T);
      const double Tb = Spline(view, tvk::helm::kTLiquidOfP, p);
      const double Td = Spline(view, tvk::helm::kTVapourOfP, p);
      for (double dT : {-0.1, -0.01, 0.01, 0.1}) {
        double t = dT < 0 ? Tb + dT : Td + dT;
        int count = 0;
        const double v = helmholtz_pt_to_v_(&p, &t, &rank, &count, &block);
        SCOPED_TRACE(testing::Message() << "p " << p << " T " << t);
        EXPECT_NEAR(Pressure(1 / v, t, block) / p, 1, 1e-10);
        EXPECT_LT(count, 51);
        if (dT < 0)
          EXPECT_GT(1 / v, Spline(view, tvk::helm::kRhoLiquidOfT, t));
        else
          EXPECT_LT(1 / v, Spline(view, tvk::helm::kRhoVapourOfT, t));
        double r = 1 / v, from = 1.1 * t;
        int useStart = 1;
        EXPECT_NEAR(helmholtz_prho_to_t_mix_(&p, &r, &from, &useStart, &count, &rank, &block) / t,
                    1, 1e-9);
        EXPECT_NEAR(helmholtz_temp_mix_(&p, &r, &from, &count, &rank, &block) / t, 1, 1e-12);
      }
    }
    for (double tr : {1.05, 1.5})
      for (double pr : {0.5, 1.0, 3.0}) {
        double T = tr * view.T_c, p = pr * 1000 * view.p_c, pSat;
        int count = 0;
        const double v = helmholtz_pt_to_v_(&p, &T, &rank, &count, &block);
        EXPECT_NEAR(Pressure(1 / v, T, block) / p, 1, 1e-10) << tr << " " << pr;
        double rho = 1 / v;
        EXPECT_EQ(helmholtz_trho_to_p_mix_(&rho, &T, &pSat, &rank, &block),
                  Pressure(rho, T, block));
        EXPECT_EQ(pSat, 1000 * view.p_c);
      }
  }
}

TEST_F(HelmholtzMixtureSaturation, SaturationAtPressureAndEnthalpy) {
  for (int mixture : {0, 1}) {
    int block = Mixture(mixture), rank = mixture;
    const tvk::helm::BlockView view = tvk::helm::ReadBlock(block);
    using tvk::helm::Spline;
    SCOPED_TRACE(testing::Message() << "mixture " << mixture);
    int cp = view.cp_rank;
    auto enthalpy = [&](double rho, double t) {
      return cpexp_helmholtz_u_mix_id_(&t, &cp, &block) + helmholtz_h_mix_(&rho, &t, &rank, &block);
    };
    for (double tr : {0.7, 0.9}) {
      const double T = tr * view.T_c;
      const double rV = Spline(view, tvk::helm::kRhoVapourOfT, T);
      const double rL = Spline(view, tvk::helm::kRhoLiquidOfT, T);
      for (double x : {0.2, 0.7}) {
        // A state of quality x on the mean line at T and its enthalpy.
        double rho = 1 / (x / rV + (1 - x) / rL);
        double p =
            rho * Spline(view, tvk::helm::kMeanAOfT, T) + Spline(view, tvk::helm::kMeanBOfT, T);
        double h = x * enthalpy(rV, T) + (1 - x) * enthalpy(rL, T), Tfound, rhoV, rhoL;
        helmholtz_sat4_p_opt_mix_(&p, &h, &rhoV, &rhoL, &Tfound, &rank, &block);
        EXPECT_NEAR(Tfound, T, 1e-8) << x;
        EXPECT_EQ(rhoV, Spline(view, tvk::helm::kRhoVapourOfT, Tfound));
        // Enthalpies outside the dome give the bubble and dew temperatures:
        // where the bubble and dew curves p(T) take the pressure p.
        double low = h - 1e6, high = h + 1e6;
        helmholtz_sat4_p_opt_mix_(&p, &low, &rhoV, &rhoL, &Tfound, &rank, &block);
        EXPECT_NEAR(Spline(view, tvk::helm::kPLiquidOfT, Tfound) / p, 1, 1e-12);
        EXPECT_NEAR(Tfound, Spline(view, tvk::helm::kTLiquidOfP, p), 1e-3);
        helmholtz_sat4_p_opt_mix_(&p, &high, &rhoV, &rhoL, &Tfound, &rank, &block);
        EXPECT_NEAR(Spline(view, tvk::helm::kPVapourOfT, Tfound) / p, 1, 1e-12);
        EXPECT_NEAR(Tfound, Spline(view, tvk::helm::kTVapourOfP, p), 1e-3);
      }
    }
  }
  // A pure block: the saturation temperature at p whatever the enthalpy.
  int slot = 3, block = Bound(slot);
  double p = At(300, block).p, rhoV, rhoL, T0, T;
  helmholtz_sat3_p_opt_(&p, &rhoV, &rhoL, &T0, &slot, &block);
  for (double h : {-1e6, 0.0, 3e5, 1e7}) {
    helmholtz_sat4_p_opt_(&p, &h, &rhoV, &rhoL, &T, &slot, &block);
    EXPECT_EQ(T, T0) << h;
  }
}

// At a table temperature of a glide block the saturation at T with a
// density outside the dome gives the equation's bubble or dew pressure
// (the curves pass through the equation's pressures at the listed
// densities); inside, the mean-line pressure with the densities of the
// curves at that pressure.
TEST_F(HelmholtzMixtureSaturation, SaturationAtTemperature) {
  for (int mixture : {0, 1}) {
    int block = Mixture(mixture), rank = mixture, rows;
    const double *table;
    double Tc, pc, rhoc;
    helmholtz_sat_data_mix_(&rank, &rows, &table, &Tc, &pc, &rhoc);
    const double *r = table + 5 * (rows / 2);
    double T = r[0], rhoV, rhoL, p, rho = 1.1 / r[3];
    helmholtz_sat1_t_mix_(&T, &rho, &rhoV, &rhoL, &p, &rank, &block);
    double listed = 1 / r[3];
    EXPECT_NEAR(p / Pressure(listed, T, block), 1, 1e-12);
    rho = 0.9 / r[4];
    helmholtz_sat1_t_mix_(&T, &rho, &rhoV, &rhoL, &p, &rank, &block);
    listed = 1 / r[4];
    EXPECT_NEAR(p / Pressure(listed, T, block), 1, 1e-12);
    rho = 1 / std::sqrt(r[3] * r[4]);
    helmholtz_sat1_t_mix_(&T, &rho, &rhoV, &rhoL, &p, &rank, &block);
    const tvk::helm::BlockView view = tvk::helm::ReadBlock(block);
    EXPECT_EQ(rhoV, tvk::helm::Spline(view, tvk::helm::kRhoVapourOfP, p));
    EXPECT_EQ(rhoL, tvk::helm::Spline(view, tvk::helm::kRhoLiquidOfP, p));
    EXPECT_GT(p, Pressure(1 / r[4], T, block));
    EXPECT_LT(p, Pressure(1 / r[3], T, block));
  }
}

// Every catalogue mixture has at most three components, each a loaded
// Helmholtz slot.
TEST_F(HelmholtzSaturation, CatalogueMixtures) {
  int found = 0;
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    const int n = int(tpf::kFluidInfo[row][0]);
    for (int v = 0; v < tpf::kVariantCount[row]; ++v) {
      const double *p = &tpf::kFluidInfo[row][2 * n + 4 + 19 * v];
      if (int(p[0]) != 6) continue;
      int block = F(Create(row + 1, v + 1, ++tag_)).first_block;
      const tvk::helm::BlockView view = tvk::helm::ReadBlock(block);
      EXPECT_GE(view.n_comp, 2);
      EXPECT_LE(view.n_comp, 3);
      long double total = 0;
      for (int i = 0; i < view.n_comp; ++i) {
        const int slot = view.comp_slot[i];
        ASSERT_TRUE(slot >= 0 && slot < 47) << row;
        EXPECT_GT(Store().n_terms[slot], 0) << row << " component " << i;
        EXPECT_EQ(Store().base_change[slot], 2) << row;
        total += view.comp_frac[i];
      }
      EXPECT_NEAR(double(total), 1, 1e-12);
      ++found;
    }
  }
  EXPECT_EQ(found, 4);
}

}  // namespace
}  // namespace tvktest
