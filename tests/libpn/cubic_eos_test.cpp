// Cubic equations of state: the solver's worked numbers, the root it picks,
// its cache and series branch; the residual properties and derivatives
// checked against thermodynamic identities by finite differences; the
// coefficient derivatives against re-solved volumes; nitrogen densities
// against its reference equation of state.
#include "libpn/gas_internal.h"
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

class CubicEos : public PneumaticsTest {
 protected:
  static double V(double p, double T, int gas = 1) {
    double v = 0.0;
    return v_pti_(&v, &p, &T, &gas);
  }
  // Pressure of the cubic forms at (v, T).
  static double Pressure(const GasProp &g, double v, double T) {
    const double a = g.eos_coeff.a, b = g.eos_coeff.b, r = g.r;
    const double s = std::sqrt(T / g.eos_coeff.Tc);
    const double alpha = std::pow(1.0 + g.eos_coeff.m * (1.0 - s), 2.0);
    switch (g.eos_kind) {
      case 1:
        return r * T / (v - b) - a / (v * v);
      case 2:
        return r * T / (v - b) - a / std::sqrt(T) / (v * (v + b));
      case 3:
        return r * T / (v - b) - a * alpha / (v * (v + b));
      default:
        return r * T / (v - b) - a * alpha / (v * v + 2 * b * v - b * b);
    }
  }
  // One gas of each cubic kind, with coefficients of nitrogen-like size.
  void RegisterEachKind() {
    for (int kind = 1; kind <= 4; ++kind)
      RegisterGas(kind, {double(kind), 0.0280134, 126.192, 3.3958e6, 0.0372, 100.0, 2000.0});
  }
};

TEST_F(CubicEos, VanDerWaalsWorkedExample) {
  RegisterCubicGas(1, 1, 287.0, 150.0, 0.0013);
  double p = 5e6, T = 250.0;
  int gas = 1;
  double v = V(p, T);
  EXPECT_NEAR(v, 0.0136632, 1e-7);
  EXPECT_NEAR(Pressure(Gas(1), v, T), p, 1e-6 * p);
  EXPECT_NEAR(dvdp_t_(&v, &p, &T, &gas), -2.8425e-9, 1e-13);
  EXPECT_NEAR(dpdt_v_(&v, &p, &T, &gas), 23214.0, 0.5);
  EXPECT_NEAR(ures_(&v, &p, &T, &gas), -150.0 / v, 1e-9);
  EXPECT_NEAR(ures_(&v, &p, &T, &gas), -10978.4, 0.1);
}

TEST_F(CubicEos, PengRobinsonWorkedExample) {
  RegisterCubicGas(1, 4, 287.0, 170.0, 0.0008, 0.75, 133.0);
  double p = 1e5, T = 300.0;
  int gas = 1;
  double v = V(p, T);
  EXPECT_NEAR(v, 0.861034, 1e-6);
  EXPECT_NEAR(Cpres_(&v, &p, &T, &gas), 2.0828, 1e-4);
}

TEST_F(CubicEos, TheLargestRootIsTakenInTheThreeRootRegion) {
  // Van der Waals below its critical temperature, at a pressure where the
  // cubic has three positive roots.
  RegisterCubicGas(1, 1, 287.0, 150.0, 0.0013);
  const double Tc = 8.0 * 150.0 / (27.0 * 287.0 * 0.0013);
  const double T = 0.9 * Tc, p = 0.6 * 150.0 / (27.0 * 0.0013 * 0.0013);
  const double v = V(p, T);
  // Every root of r T v^2 ... : scan the pressure curve for sign changes.
  std::vector<double> roots;
  const GasProp &g = Gas(1);
  double previous = Pressure(g, 0.0013 * 1.0001, T) - p;
  for (double x = 0.0013 * 1.0001; x < 1.0; x *= 1.0005) {
    const double f = Pressure(g, x, T) - p;
    if ((f > 0) != (previous > 0)) roots.push_back(x);
    previous = f;
  }
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_NEAR(v, roots.back(), 0.001 * v);
  EXPECT_GT(v, 2.0 * roots.front());
}

TEST_F(CubicEos, TheSeriesBranchAgreesWithCardanoAndSatisfiesTheCubicBetter) {
  // A nearly perfect gas: P tiny against Q, u below the threshold.
  RegisterCubicGas(1, 2, 287.0, 1e-3, 1e-7);
  double p = 1e5, T = 1000.0;
  const double series = V(p, T);
  EXPECT_LT(std::fabs(Pressure(Gas(1), series, T) / p - 1.0), 1e-13);
  tvk::pneumatics::RealGasOpts().eps = 0.0;  // force the Cardano form
  rg2_disableCache_();
  const double cardano = V(p, T);
  EXPECT_NEAR(series, cardano, 1e-9 * series);
  EXPECT_LE(std::fabs(Pressure(Gas(1), series, T) - p),
            std::fabs(Pressure(Gas(1), cardano, T) - p));
  EXPECT_EQ(tvk::pneumatics::CubeRoot(-8.0), -2.0);
  EXPECT_EQ(tvk::pneumatics::CubeRoot(0.0), 0.0);
}

TEST_F(CubicEos, TheCacheServesARepeatedStateOfTheSameGas) {
  RegisterCubicGas(1, 4, 287.0, 170.0, 0.0008, 0.75, 133.0);
  RegisterCubicGas(2, 4, 287.0, 170.0, 0.0008, 0.75, 133.0);
  const double first = V(1e5, 300.0);
  tvk::pneumatics::RealGasRecord *cache = tvk::pneumatics::RealGasRecordIfAny();
  cache->v_cached = 42.0;  // marks what the cache returns
  EXPECT_EQ(V(1e5, 300.0), 42.0);
  EXPECT_EQ(V(1e5, 300.0, 2), first) << "another gas solves again";
  cache->v_cached = 42.0;
  rg2_disableCache_();
  EXPECT_EQ(V(1e5, 300.0, 2), first) << "after disabling, every call solves";
}

TEST_F(CubicEos, DerivativesAndResidualsObeyTheThermodynamicIdentities) {
  RegisterEachKind();
  rg2_disableCache_();
  for (int gas = 1; gas <= 4; ++gas) {
    for (const auto &[p0, T0] :
         {std::pair{5e6, 300.0}, std::pair{2e7, 180.0}, std::pair{1e5, 1000.0}}) {
      double p = p0, T = T0;
      int g = gas;
      double v = V(p, T, gas);
      const std::string where = "kind " + std::to_string(gas) + " at " + std::to_string(p0);
      EXPECT_NEAR(Pressure(Gas(gas), v, T) / p, 1.0, 1e-10) << where;
      // (dv/dp)_T and (dv/dT)_p against re-solved volumes.
      const double dp = p * 1e-6, dT = T * 1e-6;
      const double dvdp = (V(p + dp, T, gas) - V(p - dp, T, gas)) / (2 * dp);
      const double dvdT = (V(p, T + dT, gas) - V(p, T - dT, gas)) / (2 * dT);
      EXPECT_NEAR(sagdvdp_t_(&p, &T, &g), dvdp, 1e-6 * std::fabs(dvdp)) << where;
      EXPECT_NEAR(sagdvdt_p_(&p, &T, &g), dvdT, 1e-6 * std::fabs(dvdT)) << where;
      EXPECT_NEAR(sagdpdt_v_(&p, &T, &g), -dvdT / dvdp, 1e-5 * std::fabs(dvdT / dvdp)) << where;
      // h(p, T) and s(p, T): dh/dT|p = cp, ds/dT|p = cp/T, dh/dp|T = v - T dv/dT.
      auto h = [&](double pp, double TT) { return sagh_(&pp, &TT, &g); };
      auto s = [&](double pp, double TT) { return sags_(&pp, &TT, &g); };
      const double cp = sagpc_(&p, &T, &g);
      EXPECT_NEAR((h(p, T + dT) - h(p, T - dT)) / (2 * dT), cp, 1e-5 * cp) << where;
      EXPECT_NEAR((s(p, T + dT) - s(p, T - dT)) / (2 * dT), cp / T, 1e-5 * cp / T) << where;
      const double dhdp = (h(p + dp, T) - h(p - dp, T)) / (2 * dp);
      EXPECT_NEAR(sagdhdp_t_(&p, &T, &g), dhdp, 1e-5 * std::fabs(v) + 1e-5 * std::fabs(dhdp))
          << where;
      // ds/dp|T = -dv/dT|p (Maxwell).
      EXPECT_NEAR((s(p + dp, T) - s(p - dp, T)) / (2 * dp), -dvdT, 1e-5 * std::fabs(dvdT)) << where;
      // cv = cp - T (dv/dT)^2 / (-dv/dp), and the speed of sound.
      const double cv = cp - T * dvdT * dvdT / -dvdp;
      EXPECT_NEAR(sagvc_(&p, &T, &g), cv, 1e-6 * cv) << where;
      EXPECT_NEAR(sagnosc_(&p, &T, &g), std::sqrt(-cp / cv * v * v / dvdp),
                  1e-6 * std::sqrt(-v * v / dvdp))
          << where;
      EXPECT_NEAR(sagZ_(&p, &T, &g), p * v / (Gas(gas).r * T), 1e-14) << where;
    }
  }
}

TEST_F(CubicEos, ResidualsVanishAtLowDensity) {
  RegisterEachKind();
  for (int gas = 1; gas <= 4; ++gas) {
    double p = 1.0, T = 1000.0;
    int g = gas;
    double v = V(p, T, gas);
    const double r = Gas(gas).r;
    EXPECT_NEAR(hres_(&v, &p, &T, &g), 0.0, 1e-4 * r * T) << gas;
    EXPECT_NEAR(sres_(&v, &p, &T, &g), 0.0, 1e-4 * r) << gas;
    EXPECT_NEAR(Cpres_(&v, &p, &T, &g), 0.0, 1e-4 * r) << gas;
  }
}

TEST_F(CubicEos, CoefficientDerivativesAgreeWithFiniteDifferences) {
  RegisterEachKind();
  rg2_disableCache_();
  double p = 5e6, T = 250.0;
  for (int gas = 1; gas <= 4; ++gas) {
    int g = gas;
    GasProp &record = Gas(gas);
    double v = V(p, T, gas);
    const std::string kind = "kind " + std::to_string(gas);
    // Volume and residual enthalpy with one coefficient moved.
    auto with = [&](double *coefficient, double value, auto property) {
      const double saved = *coefficient;
      *coefficient = value;
      double vv = V(p, T, gas);
      const double result = property(vv);
      *coefficient = saved;
      return result;
    };
    auto volume = [](double vv) { return vv; };
    struct Coefficient {
      const char *name;
      double *value;
      double (*dv)(double *, double *, double *, int *);
      double (*dh)(double *, double *, double *, int *);
    };
    const Coefficient coefficients[] = {{"a", &record.eos_coeff.a, dvda_, dhresda_},
                                        {"b", &record.eos_coeff.b, dvdb_, dhresdb_},
                                        {"r", &record.r, dvdr_, dhresdr_}};
    for (const Coefficient &c : coefficients) {
      const double x = *c.value, step = x * 1e-6;
      const double dv =
          (with(c.value, x + step, volume) - with(c.value, x - step, volume)) / (2 * step);
      EXPECT_NEAR(c.dv(&v, &p, &T, &g), dv, 1e-5 * std::fabs(dv)) << kind << " dv/d" << c.name;
      // The residual enthalpy at constant v and T.
      auto hres = [&](double value) {
        const double saved = *c.value;
        *c.value = value;
        double vv = v;
        const double h = hres_(&vv, &p, &T, &g);
        *c.value = saved;
        return h;
      };
      const double dh = (hres(x + step) - hres(x - step)) / (2 * step);
      EXPECT_NEAR(c.dh(&v, &p, &T, &g), dh, 1e-5 * std::fabs(dh) + 1e-12)
          << kind << " dh/d" << c.name;
    }
    if (gas == 3) {
      EXPECT_NEAR(dhresdr_(&v, &p, &T, &g), record.eos_coeff.b * T / (v - record.eos_coeff.b),
                  1e-12);
    }
  }
}

TEST_F(CubicEos, NitrogenDensitiesAreCloseToTheReferenceEquation) {
  // Span et al. (2000) reference equation of nitrogen, evaluated by
  //   python3 tests/libpn/nitrogen_reference.py shared/data/fluids/helmholtz/slot_45.json
  // 300 K: 56.3445 kg/m3 at 5 MPa, 212.5372 kg/m3 at 20 MPa.
  const double reference[][2] = {{5e6, 56.3445}, {20e6, 212.5372}};
  for (int kind = 2; kind <= 4; ++kind) {
    RegisterGas(kind, {double(kind), 0.0280134, 126.192, 3.3958e6, 0.0372, 100.0, 2000.0});
    for (const auto &row : reference) {
      double p = row[0], T = 300.0;
      int gas = kind;
      EXPECT_NEAR(sagohr_(&p, &T, &gas), row[1], 0.03 * row[1]) << "kind " << kind << " at " << p;
    }
  }
}

TEST_F(CubicEos, TheMeanIsentropicExponentUsesTheIsentropicEndState) {
  RegisterGas(1, {4, 0.0280134, 126.192, 3.3958e6, 0.0372, 100.0, 2000.0});
  double p = 1e7, T = 200.0, x = 0.3;
  int gas = 1;
  // The isentropic end state found independently: s(x p, T2) = s(p, T).
  const double s0 = sags_(&p, &T, &gas);
  double p2 = x * p, lo = 50.0, hi = T;
  for (int i = 0; i < 200; ++i) {
    double mid = 0.5 * (lo + hi);
    (sags_(&p2, &mid, &gas) > s0 ? hi : lo) = mid;
  }
  double T2 = 0.5 * (lo + hi);
  EXPECT_LT(T2, T) << "an expansion cools";
  const double expected = 0.5 * (sagsammag_(&p, &T, &gas) + sagsammag_(&p2, &T2, &gas));
  // The local isentropic law approximates the end temperature to first order.
  EXPECT_NEAR(saggs_(&x, &p, &T, &gas), expected, 0.02 * expected);
}

}  // namespace
