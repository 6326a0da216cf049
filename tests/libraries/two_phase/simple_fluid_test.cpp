// The simple water-like fluid: its defining values, the thermodynamic
// identities (T ds = du + p dv, Clausius-Clapeyron) by finite differences in
// the liquid, the vapour and the dome, continuity at both saturated volumes,
// the inversions, transport values and the saturation constant's life.
#include <cmath>
#include <functional>

#include "libraries/two_phase/models/simple_fluid.h"
#include "runtime/kernel/global_system.h"
#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace tvktest {
namespace {

// The fluid's constants, as defined (independent of the library's own).
constexpr double T0 = 373.15, p0 = 101320, rho0 = 958.39, Bm = 2.2e9, aB = 1650220;
constexpr double Rg = 8.31434 / 0.018, L0 = 2.2567e6;
const double kC = (L0 / T0) / (Rg * T0 / p0 - 1 / rho0) * T0 * T0 / p0;

class SimpleFluid : public tpftest::TwoPhaseTest {
 protected:
  using Fn = double (*)(double *, double *, int *);
  static double Of(Fn f, double v, double T) {
    int rank = 0;
    return f(&v, &T, &rank);
  }
  struct Sat {
    double vV, vL, p;
  };
  // The family's record of the current system.
  static TPF_simplef &Record() {
    return *static_cast<TPF_simplef *>(
        GetGlobalSystem()->propertySlots[TvkGetPropertyIndex("TPF_simplef")]);
  }
  static Sat AtT(double T) {
    Sat s;
    int rank = 0;
    tpf_simple_satt_(&T, &s.vV, &s.vL, &s.p, &rank);
    return s;
  }
  // Central differences in v at constant T and in T at constant v.
  static double DV(Fn f, double v, double T) {
    const double h = 1e-6 * v;
    return (Of(f, v + h, T) - Of(f, v - h, T)) / (2 * h);
  }
  static double DT(Fn f, double v, double T) {
    const double h = 1e-4;
    return (Of(f, v, T + h) - Of(f, v, T - h)) / (2 * h);
  }
};

TEST_F(SimpleFluid, DefiningValues) {
  EXPECT_NEAR(kC, 4888.606, 5e-4);
  double p = p0, vV, vL, T;
  int rank = 0;
  const double slope = tpf_simple_satp_(&p, &vV, &vL, &T, &rank);
  EXPECT_DOUBLE_EQ(T, T0);
  EXPECT_DOUBLE_EQ(vV, 1.701153644668158);
  EXPECT_DOUBLE_EQ(vL, 1 / 958.39);
  EXPECT_DOUBLE_EQ(slope, kC * p0 / (T0 * T0));
  const Sat s = AtT(T0);
  EXPECT_DOUBLE_EQ(s.p, p0);
  EXPECT_NEAR(AtT(372.7768610301699).p, 1e5, 1e-9);
  // The record holds C from its creation.
  EXPECT_DOUBLE_EQ(Record().C, kC);
}

// At a saturated volume the state takes the law of that phase.
TEST_F(SimpleFluid, SaturatedVolumesTakeTheirPhasesLaw) {
  const double T = 350;
  const Sat s = AtT(T);
  EXPECT_DOUBLE_EQ(Of(tpf_simple_dpdv_, s.vL, T), -Bm / s.vL);
  EXPECT_DOUBLE_EQ(Of(tpf_simple_dpdv_, s.vV, T), -Rg * T / (s.vV * s.vV));
  EXPECT_DOUBLE_EQ(Of(tpf_simple_dudv_, s.vV, T), 0);
  EXPECT_DOUBLE_EQ(Of(tpf_simple_dudt_, s.vV, T), 1538.0922222222223);
  EXPECT_DOUBLE_EQ(Of(tpf_simple_dudt_, 10 * s.vV, 900), 1538.0922222222223);
}

struct State {
  const char *phase;
  double v, T;
};
const State kStates[] = {
    {"compressed liquid", 1.0 / 990, 330},
    {"liquid near saturation", 1.0 / 960, 370},
    {"dome", 0.05, 360},
    {"dome near the liquid", 0.00106, 380},
    {"vapour", 3.0, 400},
    {"superheated vapour", 0.5, 700},
};

// T ds = du + p dv at constant T and at constant v, and the derivative
// members against differences of the functions they differentiate. The
// liquid's du/dv member keeps its long-standing offset of p0.
TEST_F(SimpleFluid, ThermodynamicIdentities) {
  for (const State &s : kStates) {
    SCOPED_TRACE(s.phase);
    const double p = Of(tpf_simple_p_, s.v, s.T);
    const double dsdv = DV(tpf_simple_s_, s.v, s.T), dudv = DV(tpf_simple_u_, s.v, s.T);
    EXPECT_NEAR(s.T * dsdv, dudv + p, 1e-6 * (std::fabs(dudv) + std::fabs(p)));
    const double dsdt = DT(tpf_simple_s_, s.v, s.T), dudt = DT(tpf_simple_u_, s.v, s.T);
    EXPECT_NEAR(s.T * dsdt, dudt, 1e-6 * std::fabs(dudt));
    EXPECT_NEAR(Of(tpf_simple_dudt_, s.v, s.T), dudt, 1e-6 * std::fabs(dudt));
    EXPECT_NEAR(Of(tpf_simple_dpdt_, s.v, s.T), DT(tpf_simple_p_, s.v, s.T),
                1e-6 * std::fabs(Of(tpf_simple_dpdt_, s.v, s.T)));
    EXPECT_NEAR(Of(tpf_simple_dpdv_, s.v, s.T), DV(tpf_simple_p_, s.v, s.T),
                1e-6 * std::fabs(p / s.v) + 1e-12);
    EXPECT_NEAR(Of(tpf_simple_dpdrho_, s.v, s.T), -s.v * s.v * Of(tpf_simple_dpdv_, s.v, s.T),
                1e-12 * std::fabs(p));
    const double kept = Of(tpf_simple_dudv_, s.v, s.T);
    const bool liquid = s.v <= AtT(s.T).vL;
    EXPECT_NEAR(kept, dudv + (liquid ? p0 : 0), 1e-6 * (std::fabs(dudv) + p0));
    EXPECT_DOUBLE_EQ(Of(tpf_simple_h_, s.v, s.T), Of(tpf_simple_u_, s.v, s.T) + p * s.v);
  }
}

// Along the saturation line: dp/dT = (s_V - s_L) / (v_V - v_L)
// = (h_V - h_L) / (T (v_V - v_L)), equal Gibbs energies, and the slope of
// the saturation function at p.
TEST_F(SimpleFluid, ClausiusClapeyron) {
  for (double T : {300.0, 373.15, 450.0, 550.0}) {
    SCOPED_TRACE(T);
    const Sat s = AtT(T);
    const double slope = (AtT(T + 1e-3).p - AtT(T - 1e-3).p) / 2e-3;
    const double ds = Of(tpf_simple_s_, s.vV, T) - Of(tpf_simple_s_, s.vL, T);
    const double dh = Of(tpf_simple_h_, s.vV, T) - Of(tpf_simple_h_, s.vL, T);
    EXPECT_NEAR(ds / (s.vV - s.vL), slope, 1e-7 * slope);
    EXPECT_NEAR(dh / (T * (s.vV - s.vL)), slope, 1e-7 * slope);
    EXPECT_NEAR(dh - T * ds, 0, 1e-9 * dh);
    double p = s.p, vV, vL, Ts;
    int rank = 0;
    EXPECT_NEAR(tpf_simple_satp_(&p, &vV, &vL, &Ts, &rank), slope, 1e-7 * slope);
    EXPECT_NEAR(Ts, T, 1e-9 * T);
  }
}

// u, s, h and p join continuously at both saturated volumes.
TEST_F(SimpleFluid, ContinuousAtTheSaturatedVolumes) {
  const double T = 400;
  const Sat s = AtT(T);
  const Fn fns[] = {tpf_simple_p_, tpf_simple_u_, tpf_simple_s_, tpf_simple_h_};
  for (double edge : {s.vL, s.vV}) {
    for (Fn f : fns) {
      const double below = Of(f, edge * (1 - 1e-12), T), above = Of(f, edge * (1 + 1e-12), T);
      EXPECT_NEAR(below, above, 1e-6 * (std::fabs(below) + 1)) << edge;
    }
  }
  EXPECT_EQ(Of(tpf_simple_p_, 0.5 * (s.vL + s.vV), T), s.p);
  EXPECT_EQ(Of(tpf_simple_dpdv_, 0.5 * (s.vL + s.vV), T), 0);
}

// The inversions: T from (p, v) is the T at which the pressure is p; the
// volume at the saturation temperature is the liquid's.
TEST_F(SimpleFluid, Inversions) {
  int rank = 0, flag = 5, unused = 0;
  for (const State &s : kStates) {
    SCOPED_TRACE(s.phase);
    double p = Of(tpf_simple_p_, s.v, s.T), v = s.v, T = 0;
    const double t = tpf_simple_pv_(&p, &v, &T, &unused, &rank);
    EXPECT_EQ(t, T);
    EXPECT_NEAR(t, s.T, 1e-9 * s.T);
  }
  double p = 2e5, vV, vL, Ts;
  tpf_simple_satp_(&p, &vV, &vL, &Ts, &rank);
  double T = Ts;
  EXPECT_DOUBLE_EQ(tpf_simple_pt_(&p, &T, &unused, &flag, &rank), vL);
  EXPECT_EQ(flag, 0);
  T = Ts + 1;
  EXPECT_DOUBLE_EQ(tpf_simple_pt_(&p, &T, &unused, &flag, &rank), Rg * T / p);
  T = 0;
  double v = 0.5 * (vV + vL);
  EXPECT_EQ(tpf_simple_pv_(&p, &v, &T, &unused, &rank), Ts);
}

TEST_F(SimpleFluid, TransportAndPoints) {
  const double T = 380;
  const Sat s = AtT(T);
  const double vMid = s.vL + 0.25 * (s.vV - s.vL);
  EXPECT_EQ(Of(tpf_simple_mu_, s.vL, T), 2.819e-4);
  EXPECT_EQ(Of(tpf_simple_mu_, s.vV, T), 1.227e-5);
  EXPECT_NEAR(Of(tpf_simple_mu_, vMid, T), 0.75 * 2.819e-4 + 0.25 * 1.227e-5, 1e-18);
  EXPECT_EQ(Of(tpf_simple_lam_, 0.9 * s.vL, T), 0.679);
  EXPECT_EQ(Of(tpf_simple_lam_, 2 * s.vV, T), 0.025);
  EXPECT_NEAR(Of(tpf_simple_lam_, vMid, T), 0.75 * 0.679 + 0.25 * 0.025, 1e-15);
  double t = T;
  int rank = 0;
  EXPECT_EQ(tpf_simple_sigma_(&t, &rank), 0.05892);
  double p, v;
  tpf_simple_crit_(&p, &v, &t);
  EXPECT_EQ(p, 3e7);
  EXPECT_EQ(v, 0.002);
  EXPECT_EQ(t, 600);
  tpf_simple_trip_(&p, &v, &t);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(v, 0.001);
  EXPECT_EQ(t, 173.15);
  tpf_simple_max_(&p, &v, &t);
  EXPECT_EQ(p, 1e6);
  EXPECT_EQ(v, 1.0 / 1200);
  EXPECT_EQ(t, 1007);
}

// The end of the run clears C; calls after it (and before the next first
// evaluation) still use the right constant.
TEST_F(SimpleFluid, SaturationConstantAcrossTheEndOfARun) {
  const double before = AtT(350).p;
  system_->firstCall = 0;
  EndRun();
  EXPECT_EQ(Record().C, 0);
  FreeTPF_SIMPLEF(0, nullptr);
  EXPECT_DOUBLE_EQ(AtT(350).p, before);
  EXPECT_EQ(Record().C, kC);
}

}  // namespace
}  // namespace tvktest
