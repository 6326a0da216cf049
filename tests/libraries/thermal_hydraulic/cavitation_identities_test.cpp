// The first cavitation model against its own thermodynamic identities, by
// central differences of its enthalpy and entropy: cp = (dh/dT)_p,
// T (ds/dT)_p = (dh/dT)_p and (ds/dp)_T = -alpha / rho, with the vapour
// pressures fixed and following the temperature, for several gas
// contents and polytropic indexes.
#include <string>

#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::Derivative;
using thtest::Fluid;
using thtest::FluidTest;

// A liquid whose own laws obey the identities: v = vs0 + vst dT + vsp dp
// and a constant cp (degree 2, every other coefficient 0). Then
// h = cp dT + (vs0 - vst T0K) dp + vsp dp^2 / 2 and s = cp ln(T/T0) - vst dp.
std::array<double, 71> ConsistentLiquid(double gamma) {
  std::array<double, 71> d{};
  d[0] = 20.0;       // ambt
  d[1] = 2.0;        // degree
  d[2] = 2e5;        // p0
  d[3] = 30.0;       // t0
  d[4] = 1.02e-3;    // vs0
  d[5] = 1e-3;       // mu0
  d[6] = 4000.0;     // cp0
  d[7] = 0.6;        // lam0
  d[8] = 1e2;        // pmin
  d[9] = 3e7;        // pmax
  d[10] = 0.0;       // tmin
  d[11] = 100.0;     // tmax
  d[12] = 4.1e-4;    // vst / vs0
  d[14] = -4.6e-10;  // vsp / vs0
  d[59] = 2.7;       // xair, %
  d[60] = gamma;
  d[61] = 1.8e-5;  // muair
  d[62] = 3100.0;  // pvaph
  d[63] = 1900.0;  // pvapl
  d[64] = 9.7e-6;  // muvap
  d[65] = 18.0;    // mvap
  d[66] = 1.27;    // rhoair
  d[67] = 1007.0;  // cpair
  d[68] = 1870.0;  // cpvap
  d[69] = 0.0257;
  d[70] = 0.0183;
  return d;
}

enum Region { kDissolved, kRelease, kVaporisation, kVapour };

struct Identities {
  double cp, dhdT, TdsdT, dsdp, alphaOverRho;
};

// The three sides of the identities at (p, T) with the node's gas fractions
// (xg < 0: the fluid's own).
Identities At(int fi, double p, double T, double xg, double xu) {
  auto node = [&](double pp, double tt, auto law) {
    thh_node n;
    double P = pp, t = tt, g = xg, u = xu;
    tfnodeptix_(&n, &P, &t, &fi, xg < 0 ? nullptr : &g, xg < 0 ? nullptr : &u);
    return law(&n);
  };
  auto h = [](thh_node *n) { return tfhnode_(n); };
  auto s = [](thh_node *n) { return tfsnode_(n); };
  Identities i;
  i.cp = node(p, T, [](thh_node *n) { return tfcpnode_(n); });
  const double dT = 1e-3, dp = 1e-5 * p;
  i.dhdT = Derivative([&](double t) { return node(p, t, h); }, T, dT);
  i.TdsdT = (T + 273.15) * Derivative([&](double t) { return node(p, t, s); }, T, dT);
  i.dsdp = Derivative([&](double x) { return node(x, T, s); }, p, dp);
  i.alphaOverRho = node(p, T, [](thh_node *n) { return tfalphanode_(n) / tfrhonode_(n); });
  return i;
}

class CavitationIdentities : public FluidTest {
 protected:
  // The fluid with the vapour pressures fixed (scavtype 2) or laws of T
  // (scavtype 3, exponential laws), gas saturation pressure 4e5 Pa.
  void SetUp() override {
    FluidTest::SetUp();
    InitDiscontinuityHandling(GetGlobalSystem());
  }
  void Register(int scavtype, double gamma) {
    std::array<double, 71> data = ConsistentLiquid(1.4);
    RegisterThFluidProp_(data.data(), "consistent", 1, scavtype);
    int one = 1;
    double psat = 4e5;
    thh_reset_psat_(&psat, &one);
    if (scavtype == 3)
      ASSERT_EQ(
          thh_set_pvap_laws_("0.031 * exp(0.05 * (T - 25))", "0.019 * exp(0.05 * (T - 25))", &one),
          0);
    if (gamma == 1.0) {
      // gamma 1 takes its gas terms from a positive reference pressure.
      double pref = 101300.0, tref = 20.0, zero = 0.0;
      setReferenceState_(&pref, &tref, &zero, &zero, &one);
      Fluid(1)->gamma = Fluid(1)->rgamma = 1.0;
    }
  }
  // A pressure inside a region at T (the vapour pressures of T).
  static double PressureIn(Region region, double T) {
    thh_node n;
    double p = 1e5, t = T;
    int fi = 1;
    tfnodepti_(&n, &p, &t, &fi);
    tfrhonode_(&n);  // the vapour pressures at T
    const th_fluid *f = Fluid(1);
    switch (region) {
      case kDissolved:
        return 6e5;
      case kRelease:
        return f->pvaph + 0.37 * (4e5 - f->pvaph);
      case kVaporisation:
        return f->pvapl + 0.61 * (f->pvaph - f->pvapl);
      default:
        return 0.43 * f->pvapl;
    }
  }
};

// In the release and vaporisation regions the undissolved gas ratio and the
// vapour fraction move with the pressure (and, with vapour pressures that
// follow the temperature, with the temperature); the model gives those
// smoothing laws no entropy or heat of their own, so there only the
// identities in which they stay fixed hold.
bool Holds(int identity, Region region, int scavtype) {
  if (region == kDissolved || region == kVapour) return true;
  if (identity == 2) return false;  // (ds/dp)_T: the fractions move with p
  if (scavtype == 2) return true;   // fixed vapour pressures: fixed fractions in T
  // theta follows pvaph(T) in the release region (h does not see it, s does).
  return region == kRelease && identity == 0;
}

TEST_F(CavitationIdentities, HoldInEveryRegionWhereTheFractionsStayFixed) {
  const char *names[] = {"dissolved", "release", "vaporisation", "vapour"};
  for (int scavtype : {2, 3})
    for (double gamma : {1.4, 1.0})
      for (double xg : {-1.0, 3e-4, 0.0}) {
        TvkCallAtEnd(0);
        Register(scavtype, gamma);
        Fluid(1)->aeropt = xg < 0.0 ? 1 : 2;
        for (double T : {12.0, 47.0})
          for (Region region : {kDissolved, kRelease, kVaporisation, kVapour}) {
            const double p = PressureIn(region, T);
            const Identities i = At(1, p, T, xg, xg < 0 ? 0.0 : xg);
            SCOPED_TRACE(std::string(names[region]) + " scavtype " + std::to_string(scavtype) +
                         " gamma " + std::to_string(gamma) + " xg " + std::to_string(xg) + " T " +
                         std::to_string(T) + " p " + std::to_string(p));
            if (Holds(0, region, scavtype)) EXPECT_NEAR(i.cp, i.dhdT, 1e-6 * std::fabs(i.dhdT));
            if (Holds(1, region, scavtype)) EXPECT_NEAR(i.TdsdT, i.dhdT, 1e-6 * std::fabs(i.dhdT));
            if (Holds(2, region, scavtype))
              EXPECT_NEAR(i.dsdp, -i.alphaOverRho, 1e-6 * std::fabs(i.alphaOverRho));
          }
      }
}

TEST_F(CavitationIdentities, WaterEverythingVaporised) {
  // The water data set at 500 Pa and 10 degC, below its low vapour pressure.
  ASSERT_TRUE(thtest::RegisterWater(2));
  const Identities i = At(1, 500.0, 10.0, -1.0, 0.0);
  EXPECT_NEAR(i.dsdp, -i.alphaOverRho, 1e-6 * std::fabs(i.alphaOverRho));
  EXPECT_NEAR(i.TdsdT, i.dhdT, 1e-6 * std::fabs(i.dhdT));
  EXPECT_NEAR(i.cp, i.dhdT, 1e-6 * std::fabs(i.dhdT));
}

}  // namespace
