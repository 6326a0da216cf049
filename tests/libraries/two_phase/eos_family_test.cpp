// The saturation, inversion and point functions that the Peng-Robinson and
// MBWR equations share, run on every rank and slot that a catalogue
// instance uses, with the saturation curves of the built-in tables: the
// curves plus one correction are a phase equilibrium of the equation, the
// inversions return states of the equation, the phase hint protocol, the
// critical marker; binding every variant (and the simple fluid) to a phase
// equilibrium.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/libraries/two_phase/eos_other_fixture.h"
#include "libraries/two_phase/tpf_saturation_setup.h"

namespace tvktest {
namespace {

// One equation of a block, the entry points chosen by its code.
struct Eos {
  int code, rank, block;
  bool pr() const { return code == 5; }
  double P(double rho, double T) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_pressure_(&rho, &T, &b) : mbwrx_pressure_(&rho, &T, &r, &b);
  }
  double Fres(double rho, double T) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_f_(&rho, &T, &b) : mbwrx_f_(&rho, &T, &r, &b);
  }
  // Gibbs energy less its ideal-gas function of T alone.
  double G(double rho, double T) const {
    return Fres(rho, T) + P(rho, T) / rho +
           double(tpf_get_first_props_(block)->R_spec) * T * std::log(rho);
  }
  void Sat1(double T, double V, double *vV, double *vL, double *p, double *x) const {
    int r = rank, b = block;
    pr() ? peng_robinson_sat_t_(&T, &V, vV, vL, p, x, &r, &b)
         : mbwrx_sat_t_(&T, &V, vV, vL, p, x, &r, &b);
  }
  void Sat2(double T, double x, double *vV, double *vL, double *p) const {
    int r = rank, b = block;
    pr() ? peng_robinson_sat2_t_(&T, &x, vV, vL, p, &r, &b)
         : mbwrx_sat2_t_(&T, &x, vV, vL, p, &r, &b);
  }
  void Sat3(double T, double *vV, double *vL, double *p) const {
    int r = rank, b = block;
    pr() ? peng_robinson_sat3_t_(&T, vV, vL, p, &r, &b) : mbwrx_sat3_t_(&T, vV, vL, p, &r, &b);
  }
  double SatProps(double p, double *vV, double *vL, double *T) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_sat_props_(&p, vV, vL, T, &r, &b)
                : mbwrx_sat_props_(&p, vV, vL, T, &r, &b);
  }
  double SatProps2(double p, double *vV, double *vL, double *dvV, double *dvL, double *T) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_sat_props2_(&p, vV, vL, dvV, dvL, T, &r, &b)
                : mbwrx_sat_props2_(&p, vV, vL, dvV, dvL, T, &r, &b);
  }
  double SatPropsDensity(double p, double *rV, double *rL, double *T) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_sat_props_2_(&p, rV, rL, T, &r, &b)
                : mbwrx_sat_props_2_(&p, rV, rL, T, &r, &b);
  }
  void SatOpt(double p, double *vV, double *vL, double *T) const {
    int r = rank, b = block;
    pr() ? peng_robinson_sat3_opt_(&p, vV, vL, T, &r, &b) : mbwrx_sat3_opt_(&p, vV, vL, T, &r, &b);
  }
  double VtToP(double *pSat, double V, double T) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_vt_to_p_(pSat, &V, &T, &r, &b)
                : mbwrx_vt_to_p_(pSat, &V, &T, &r, &b);
  }
  double PtToV(double p, double T, int *passes) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_pt_to_v_(&p, &T, &r, passes, &b)
                : mbwrx_pt_to_v_(&p, &T, &r, passes, &b);
  }
  double PtToV2(double p, double T, int *flag, int *crossed) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_pt_to_v2_(&p, &T, flag, crossed, &r, &b)
                : mbwr_pt_to_v_(&p, &T, flag, crossed, &r, &b);
  }
  double PvToT(double p, double rho, double T, int mode, int *passes) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_pv_to_t_(&p, &rho, &T, &mode, passes, &r, &b)
                : mbwrx_pv_to_t_(&p, &rho, &T, &mode, passes, &r, &b);
  }
  double Temp(double p, double rho, double T, int *passes) const {
    int r = rank, b = block;
    return pr() ? peng_robinson_temp_(&p, &rho, &T, passes, &b)
                : mbwrx_temp_(&p, &rho, &T, passes, &r, &b);
  }
  const char *warning() const {
    return pr() ? "\nWarning: saturation curve crossed ! "
                : "\nWarning: saturation curve crossed  ";
  }
};

struct Case {
  int code, rank;
};
std::string Name(const ::testing::TestParamInfo<Case> &info) {
  return std::string(info.param.code == 5 ? "PengRobinson" : "Mbwr") +
         std::to_string(info.param.rank);
}

class EosFamily : public EosOtherTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    EosOtherTest::SetUp();
    block_ = Bound(GetParam().code, GetParam().rank);
    ASSERT_GE(block_, 0) << "no instance with saturation curves";
    eos_ = {GetParam().code, GetParam().rank, block_};
  }
  const tpf_props_block &b() const { return B(block_); }
  // The table's first temperature.
  double FirstT() const {
    int r = GetParam().rank, rows = 0;
    const double *table = nullptr;
    double Tc, pc, rhoc;
    GetParam().code == 5 ? peng_robinson_sat_data_(&r, &rows, &table, &Tc, &pc, &rhoc)
                         : mbwr_sat_data_(&r, &rows, &table, &Tc, &pc, &rhoc);
    return table[0];
  }
  // A temperature a fraction f of the way from the table's first to 0.98 T_c.
  double Inside(double f) const { return FirstT() + f * (0.98 * b().T_c - FirstT()); }
  // Temperatures from the table's first row up to 0.98 T_c.
  std::vector<double> Temperatures() const {
    std::vector<double> T;
    for (int i = 0; i <= 8; ++i) T.push_back(Inside(i / 8.0) + (i % 2) * 0.123);
    T.back() = 0.98 * b().T_c;
    return T;
  }
  int block_ = -1;
  Eos eos_{};
};

// The curves' volumes after one correction: equal pressures and Gibbs
// energies to 1e-8 up to 0.98 T_c, 1e-6 at 0.99 T_c (the curves' start
// values are poorer next to the critical point, where the table ends). The
// liquid's pressure is sensitive to its volume in the last digits (a stiff
// liquid at a pressure of pascals), so the pressures are compared on the
// scale of the liquid's rho dp/drho times 1e-13 as well.
TEST_P(EosFamily, CurvesPlusOneCorrectionAreAPhaseEquilibrium) {
  std::vector<double> temperatures = Temperatures();
  temperatures.push_back(0.99 * b().T_c);
  for (double T : temperatures) {
    SCOPED_TRACE(T);
    const double tolerance = T < 0.985 * b().T_c ? 1e-8 : 1e-6;
    double vV, vL, p;
    eos_.Sat3(T, &vV, &vL, &p);
    ASSERT_GT(vL, 0);
    ASSERT_GT(vV, vL);
    const double pV = eos_.P(1 / vV, T), pL = eos_.P(1 / vL, T);
    const double rt = Rs(block_) * T;
    const double stiff = (eos_.P(1.000001 / vL, T) - pL) / 1e-6;
    EXPECT_LE(std::fabs(pV - pL), tolerance * p + 1e-13 * std::fabs(stiff)) << pV << " " << pL;
    EXPECT_LE(std::fabs(eos_.G(1 / vV, T) - eos_.G(1 / vL, T)), tolerance * rt);
    EXPECT_LE(std::fabs(p - 0.5 * (pV + pL)), tolerance * p + 1e-13 * std::fabs(stiff));
  }
}

// The quality of a state between the saturated volumes, the pressure of a
// state of given quality, and the pressures at the saturated volumes.
TEST_P(EosFamily, QualityAndPressureAtT) {
  const double T = Inside(0.7);
  double vV, vL, p3;
  eos_.Sat3(T, &vV, &vL, &p3);
  for (double x : {0.0, 0.25, 1.0}) {
    SCOPED_TRACE(x);
    const double V = vL + x * (vV - vL);
    double v1V, v1L, p1, x1 = -7, v2V, v2L, p2;
    eos_.Sat1(T, V, &v1V, &v1L, &p1, &x1);
    eos_.Sat2(T, x, &v2V, &v2L, &p2);
    EXPECT_NEAR(x1, x, 1e-6);
    const double pV = eos_.P(1 / v1V, T), pL = eos_.P(1 / v1L, T);
    EXPECT_NEAR(p1, pL + x1 * (pV - pL), 1e-12 * p1);
    EXPECT_NEAR(p2 / p3, 1, 1e-8);
    EXPECT_NEAR(v2V / vV, 1, 1e-6);
    EXPECT_NEAR(v2L / vL, 1, 1e-6);
  }
}

// At and above T_c the saturation functions at T answer with the critical
// marker (x left as it was).
TEST_P(EosFamily, CriticalMarkerAtAndAboveTc) {
  const double vc = 1 / (b().rho_c * M(block_)), pc = 1000 * b().p_c;
  for (double T : {b().T_c, b().T_c + 1}) {
    SCOPED_TRACE(T);
    double vV = 0, vL = 0, p = 0, x = 0.5;
    eos_.Sat1(T, vc, &vV, &vL, &p, &x);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(vL, -1);
    EXPECT_EQ(p, pc);
    EXPECT_NEAR(vV, vc, 1e-15 * vc);
    eos_.Sat2(T, 0.5, &vV, &vL, &p);
    EXPECT_EQ(vL, -1);
    eos_.Sat3(T, &vV, &vL, &p);
    EXPECT_EQ(vL, -1);
    EXPECT_EQ(p, pc);
  }
}

// Saturation at p from the curves: T, volumes and slopes; at and above p_c
// the critical marker, slope 0 and the derivative outputs untouched.
TEST_P(EosFamily, SaturationAtPressure) {
  const double T = Inside(0.6);
  double vV, vL, p;
  eos_.Sat3(T, &vV, &vL, &p);
  double sV, sL, Ts, dvV, dvL;
  const double slope = eos_.SatProps2(p, &sV, &sL, &dvV, &dvL, &Ts);
  EXPECT_NEAR(Ts / T, 1, 1e-6);
  EXPECT_NEAR(sV / vV, 1, 1e-5);
  EXPECT_NEAR(sL / vL, 1, 1e-5);
  // Clausius-Clapeyron on the equation: dp/dT = (s_V - s_L) / (v_V - v_L)
  // from the saturation pressures 0.1 K apart.
  double a, c, pPlus, pMinus;
  eos_.Sat3(T + 0.05, &a, &c, &pPlus);
  eos_.Sat3(T - 0.05, &a, &c, &pMinus);
  EXPECT_NEAR(slope / ((pPlus - pMinus) / 0.1), 1, 2e-4);
  // dv/dp of each saturated volume against the volumes 0.1 % apart in p.
  double vV2, vL2, T2;
  eos_.SatOpt(p * 1.001, &vV2, &vL2, &T2);
  EXPECT_NEAR(dvV / ((vV2 - sV) / (0.001 * p)), 1, 2e-3);
  EXPECT_NEAR(dvL / ((vL2 - sL) / (0.001 * p)), 1, 2e-3);
  double rV, rL, T3;
  EXPECT_EQ(eos_.SatPropsDensity(p, &rV, &rL, &T3), slope);
  EXPECT_NEAR(rV * sV, 1, 1e-15);
  EXPECT_NEAR(rL * sL, 1, 1e-15);
  EXPECT_EQ(T3, Ts);

  const double pc = 1000 * b().p_c, rhoc = b().rho_c * M(block_);
  for (double q : {pc, 2 * pc}) {
    dvV = dvL = 42;
    EXPECT_EQ(eos_.SatProps2(q, &sV, &sL, &dvV, &dvL, &Ts), 0);
    EXPECT_EQ(Ts, b().T_c);
    EXPECT_EQ(sL, -1);
    EXPECT_NEAR(sV * rhoc, 1, 1e-15);
    EXPECT_EQ(dvV, 42);
    EXPECT_EQ(dvL, 42);
    EXPECT_EQ(eos_.SatPropsDensity(q, &rV, &rL, &T3), 0);
    EXPECT_EQ(rL, -1);
    EXPECT_EQ(rV, rhoc);
  }
}

// Pressure of a (v, T) state: the saturation pressure inside the dome
// (edges included), the equation's outside and above T_c.
TEST_P(EosFamily, PressureOfAState) {
  const double T = Inside(0.5);
  double pSat = 0;
  double vV, vL, p;
  eos_.Sat3(T, &vV, &vL, &p);
  const double inside = eos_.VtToP(&pSat, 0.5 * (vV + vL), T);
  EXPECT_EQ(inside, pSat);
  EXPECT_NEAR(pSat / p, 1, 1e-6);
  // The curves' volumes at the refined pressure bound the dome.
  int curve = B(block_).sat_spline[kSatRhoLiquidOfP];
  const double edge = 1 / getspl_(&curve, &pSat);
  EXPECT_EQ(eos_.VtToP(&pSat, edge, T), pSat);
  const double outside = 0.999 * edge;
  EXPECT_EQ(eos_.VtToP(&pSat, outside, T), eos_.P(1 / outside, T));
  const double Tsuper = b().T_c * 1.1, vGas = 3 * vV;
  EXPECT_EQ(eos_.VtToP(&pSat, vGas, Tsuper), eos_.P(1 / vGas, Tsuper));
  EXPECT_EQ(pSat, 1000 * b().p_c);
}

// The volume of a (p, T) state on either side of the saturation curve and
// above the critical point solves the equation there, on the side asked:
// below the saturated liquid's volume at T, above the saturated vapour's.
TEST_P(EosFamily, VolumeOfAState) {
  const double Tc = b().T_c, pc = 1000 * b().p_c, Ts = Inside(0.6);
  double vV, vL, p;
  eos_.Sat3(Ts, &vV, &vL, &p);
  struct State {
    double p, T;
    int side;  // 0 liquid, 1 vapour, -1 supercritical
  } states[] = {{p, Ts - 2, 0},
                {p, Ts + 2, 1},
                {2 * pc, 0.9 * Tc, 0},
                {2 * pc, 1.3 * Tc, -1},
                {0.5 * pc, 1.5 * Tc, -1}};
  for (const State &s : states) {
    SCOPED_TRACE(s.T);
    int passes = -1;
    const double v = eos_.PtToV(s.p, s.T, &passes);
    EXPECT_GT(passes, 0);
    EXPECT_LT(passes, 51);
    EXPECT_NEAR(eos_.P(1 / v, s.T) / s.p, 1, 1e-11);
    if (s.side < 0) continue;
    double sV, sL, sp;
    eos_.Sat3(s.T, &sV, &sL, &sp);
    if (s.side == 0) {
      EXPECT_LE(v, sL);
    } else {
      EXPECT_GE(v, sV);
    }
  }
}

// The phase hint of the (p, T) inversion as the kernel sees it.
TEST_P(EosFamily, PhaseHint) {
  const double Tc = b().T_c, pc = 1000 * b().p_c;
  double vV, vL, pSat;
  const double Tsat = Inside(0.7);
  eos_.Sat3(Tsat, &vV, &vL, &pSat);
  struct HintCase {
    const char *name;
    int firstCall, oldFlag, hint;
    double p, T;
    int hintAfter, crossed;
    bool request;
  } cases[] = {
      {"no tracking", 0, 2, -1, pSat, Tsat + 1, -1, 0, false},
      {"first call takes the side", 1, 2, 0, pSat, Tsat + 1, 1, 0, false},
      {"initialisation below p_c warns", 0, 0, 0, pSat, Tsat + 1, 1, 1, false},
      {"initialisation above p_c is silent", 0, 0, 1, 1.5 * pc, 0.9 * Tc, 0, 0, false},
      {"normal call keeps the hint", 0, 1, 0, pSat, Tsat + 1, 0, 0, false},
      {"detection pass asks to locate", 0, 2, 0, pSat, Tsat + 1, 0, 0, true},
      {"agreeing hint", 0, 2, 1, pSat, Tsat + 1, 1, 0, false},
  };
  for (const HintCase &c : cases) {
    SCOPED_TRACE(c.name);
    ClearCaptured();
    system_->firstCall = c.firstCall;
    int flag = c.oldFlag;
    disini_(&flag);
    int hint = c.hint, crossed = -1;
    const double v = eos_.PtToV2(c.p, c.T, &hint, &crossed);
    EXPECT_EQ(hint, c.hintAfter);
    EXPECT_EQ(crossed, c.crossed);
    EXPECT_EQ(Err(), c.crossed ? eos_.warning() : "");
    EXPECT_EQ(getnfg_() == 3, c.request) << getnfg_();
    EXPECT_NEAR(eos_.P(1 / v, c.T) / c.p, 1, 1e-10);
  }
}

// Temperature of a (p, rho) state: inside the dome the saturation
// temperature without a pass; outside Newton from the guess (mode 1) or
// from the saturation temperature; the plain Newton to 1e-13.
TEST_P(EosFamily, TemperatureOfAState) {
  const double T = Inside(0.6);
  double vV, vL, p;
  eos_.Sat3(T, &vV, &vL, &p);
  double sV, sL, Ts;
  eos_.SatOpt(p, &sV, &sL, &Ts);
  int passes = -1;
  EXPECT_EQ(eos_.PvToT(p, 2 / (sV + sL), 0.5 * T, 1, &passes), Ts);
  EXPECT_EQ(passes, 0);
  // A compressed liquid 20 K below and a gas 30 % above T.
  struct State {
    double rho, T;
  } states[] = {{1.002 / vL, T}, {0.5 / vV, 1.3 * T}};
  for (const State &s : states) {
    const double pState = eos_.P(s.rho, s.T);
    for (int mode : {1, 0}) {
      SCOPED_TRACE(mode);
      const double result = eos_.PvToT(pState, s.rho, 0.9 * s.T, mode, &passes);
      EXPECT_GT(passes, 0);
      EXPECT_LE(passes, 21);
      EXPECT_NEAR(result / s.T, 1, 1e-9);
    }
    const double t = eos_.Temp(pState, s.rho, 1.2 * s.T, &passes);
    EXPECT_NEAR(t / s.T, 1, 1e-12);
    EXPECT_LE(passes, 21);
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int rank = 0; rank < 13; ++rank) cases.push_back({5, rank});
  for (int slot = 0; slot < 14; ++slot) cases.push_back({1, slot});
  // Only those with a creatable variant and a table.
  std::vector<Case> usable;
  for (const Case &c : cases) {
    int r = c.rank, rows = 0;
    const double *t;
    double a, b2, d;
    const int status = c.code == 5 ? peng_robinson_sat_data_(&r, &rows, &t, &a, &b2, &d)
                                   : mbwr_sat_data_(&r, &rows, &t, &a, &b2, &d);
    if (status == 0 && EosOtherTest::VariantOf(c.code, c.rank).first != 0) usable.push_back(c);
  }
  return usable;
}

INSTANTIATE_TEST_SUITE_P(Models, EosFamily, ::testing::ValuesIn(Cases()), Name);

// Binding of every catalogue variant of the Peng-Robinson (code 5) and
// MBWR (1) equations, and of the simple fluid, is silent, and the bound
// instance's saturated states at T (through the core's routing) are phase
// equilibria: equal pressures and equal Gibbs energies h - T s of the
// routed properties, to 1e-8 (of p and of R T) at the table's
// temperatures below 0.98 T_c (300-550 K for the simple fluid). The
// liquid's pressure is rounded on the scale of its rho dp/drho.
class EosBinding : public EosOtherTest {};
TEST_F(EosBinding, EveryVariantBindsSilentlyToAPhaseEquilibrium) {
  auto variants = tpftest::VariantsWithCode({1, 5});
  ASSERT_GE(variants.size(), 20u);
  variants.push_back({0, 0});  // the simple fluid
  int nodes = 0;
  for (const auto &[number, variant] : variants) {
    SCOPED_TRACE(testing::Message() << "catalogue " << number << " variant " << variant);
    ClearCaptured();
    int k = number == 0 ? SimpleFluidInstance(++tag_) : -1;
    if (number != 0) {
      int row = number - 1, state = 1, flag = 0, library = 0;
      double aux = 0, T0 = 300;
      k = Create(number, variant, ++tag_);
      ASSERT_EQ(tpf_load_init2_(&row, &k, &aux, &T0, &state, &flag, &library), 0);
    }
    EXPECT_EQ(Err(), "");
    const tpf_props_block &b = B(F(k).first_block);
    std::vector<double> temperatures;
    if (number == 0) {
      temperatures = {300, 372.7768610301699, 450, 550};
    } else {
      int block = F(k).first_block, rows = 0;
      const double *table = nullptr;
      double Tc, pc, rhoc;
      if (tpf_fluidprops_sat_data_(&block, &rows, &table, &Tc, &pc, &rhoc) != 0)
        continue;  // no table
      for (int c = 0; c < 10; ++c) EXPECT_GE(b.sat_spline[c], 0) << c;
      for (int i = 0; i < rows; i += std::max(1, rows / 12))
        if (table[5 * i] < 0.98 * Tc) temperatures.push_back(table[5 * i]);
    }
    for (double T : temperatures) {
      double rhoV, rhoL, p;
      tpf_sat3_t_(&T, &rhoV, &rhoL, &p, &k);
      ASSERT_GT(rhoL, rhoV) << T;
      double vV = 1 / rhoV, vL = 1 / rhoL, vStiff = vL / 1.000001;
      const double pV = tpf_p_(&vV, &T, &k), pL = tpf_p_(&vL, &T, &k);
      const double stiff = (tpf_p_(&vStiff, &T, &k) - pL) / 1e-6;
      const double gV = tpf_h_(&vV, &T, &k) - T * tpf_s_(&vV, &T, &k);
      const double gL = tpf_h_(&vL, &T, &k) - T * tpf_s_(&vL, &T, &k);
      EXPECT_LE(std::fabs(pV - pL), 1e-8 * p + 1e-13 * std::fabs(stiff)) << T;
      EXPECT_LE(std::fabs(gV - gL), 1e-8 * double(b.R_spec) * T) << T;
      ++nodes;
    }
  }
  EXPECT_GT(nodes, 200);
}

}  // namespace
}  // namespace tvktest
