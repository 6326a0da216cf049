// A gas backed by the two-phase library, on the library itself (no test
// doubles): nitrogen and R134a registered as pneumatic gases, their
// properties through the pneumatic functions checked against published
// tables (the equations' own papers), published transport values and the
// thermodynamic identities that tie the pneumatic functions together.
#include <cmath>
#include <vector>

#include "libraries/two_phase/tpf_records.h"
#include "libraries/two_phase/tpf_services.h"
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

// Catalogue numbers (1-based) and equation variants.
constexpr int kNitrogen = 3;
constexpr int kNitrogenMbwr = 1;  // Younglove (1982), 32-term MBWR
constexpr int kNitrogenSpan = 3;  // Span et al. (2000), reference equation
constexpr int kR134a = 13;
constexpr int kR134aTillnerRoth = 2;  // Tillner-Roth & Baehr (1994)

// Molar masses (g/mol) and molar gas constants of the equations' papers.
constexpr double kMN2Span = 28.01348, kRN2Span = 8.31451;
constexpr double kMN2Younglove = 28.0134;
constexpr double kMR134a = 102.032, kRR134a = 8.314471;

// One published single-phase state: T (K), p (MPa) and the tabulated values
// with the number of decimals printed (a tolerance of one unit there).
struct Tabulated {
  double value;
  int decimals;
  double Tolerance() const { return std::pow(10.0, -decimals); }
};
struct Row {
  double T, pMPa;
  Tabulated rho, h, s, cv, cp, w;
};

// Span et al. (2000), J. Phys. Chem. Ref. Data 29, 1361, single-phase
// table p. 1410: rho mol/dm3, h J/mol, s J/(mol K), cv, cp J/(mol K), w m/s.
// The vapour and the states above the critical pressure.
const Row kSpanRows[] = {
    {80, 0.1, {0.15633, 5}, {2245.4, 1}, {152.7, 2}, {21.48, 2}, {31.15, 2}, {178.3, 1}},
    {1000, 2.0, {0.23889, 5}, {30172, 0}, {203.24, 2}, {24.4, 2}, {32.75, 2}, {635.5, 1}},
    {350, 20.0, {6.3552, 4}, {9579.5, 1}, {150.07, 2}, {21.64, 2}, {34.19, 2}, {449.7, 1}},
    {1000, 50.0, {5.1051, 4}, {31241, 0}, {176.14, 2}, {24.79, 2}, {33.68, 2}, {748.9, 1}},
    {100, 100.0, {31.793, 3}, {9.22, 2}, {81.024, 3}, {31.89, 2}, {47.93, 2}, {1208, 0}},
    {70, 10.0, {30.605, 3}, {-3617.7, 1}, {72.168, 3}, {32.34, 2}, {54.75, 2}, {989.6, 1}},
};

// Younglove (1982), J. Phys. Chem. Ref. Data 11, Suppl. 1, nitrogen,
// Appendix I, single phase: rho kg/m3, h J/mol, cp J/(mol K), w m/s (s and
// cv unused here).
const Row kYoungloveRows[] = {
    {240, 0.02, {0.2808, 4}, {6975, 0}, {}, {}, {29.11, 2}, {315.8, 1}},
    {300, 0.101325, {1.138, 3}, {8716, 0}, {}, {}, {29.15, 2}, {353.2, 1}},
    {260, 0.3, {3.895, 3}, {7533, 0}, {}, {}, {29.29, 2}, {328.9, 1}},
    {900, 0.6, {2.241, 3}, {26880, -1}, {}, {}, {32.05, 2}, {602.1, 1}},
    {350, 0.8, {7.693, 3}, {10140, -1}, {}, {}, {29.4, 2}, {383.0, 1}},
    {120, 2.0, {79.35, 2}, {2581, 0}, {}, {}, {57.29, 2}, {190.2, 1}},
    {800, 5.0, {20.65, 2}, {23760, -1}, {}, {}, {31.6, 2}, {580.9, 1}},
    {370, 40.0, {293.2, 1}, {10160, -1}, {}, {}, {35.41, 2}, {551.9, 1}},
    {1000, 60.0, {166.3, 1}, {31470, -1}, {}, {}, {33.76, 2}, {774.3, 1}},
};

// Tillner-Roth & Baehr (1994), J. Phys. Chem. Ref. Data 23, 657, Table 9:
// rho kg/m3, h kJ/kg, s, cv, cp kJ/(kg K), w m/s, with the IIR reference
// (h = 200 kJ/kg, s = 1 kJ/(kg K) for the saturated liquid at 0 degC).
// The vapour and the supercritical states.
const Row kTillnerRothRows[] = {
    {325, 0.02, {0.75738, 5}, {449.09, 2}, {2.1106, 4}, {0.8, 4}, {0.8828, 4}, {170.45, 2}},
    {460, 0.06, {1.6045, 4}, {582.87, 2}, {2.3634, 4}, {1.0172, 4}, {1.0998, 4}, {200.83, 2}},
    {265, 0.2, {9.9171, 4}, {394.26, 2}, {1.7396, 4}, {0.7324, 4}, {0.8523, 4}, {147.61, 2}},
    {345, 2.0, {102.38, 2}, {434.73, 2}, {1.7164, 4}, {0.9701, 4}, {1.4224, 4}, {131.78, 2}},
    {460, 5.0, {169.51, 2}, {549.57, 2}, {1.9474, 4}, {1.076, 4}, {1.3429, 4}, {169.93, 2}},
    {460, 20.0, {767.68, 2}, {475.99, 2}, {1.7125, 4}, {1.1073, 4}, {1.6079, 4}, {281.2, 2}},
};

// Property functions of the pneumatic library by value.
using Fn = double (*)(double *, double *, int *);
double At(Fn f, double p, double T, int gas) { return f(&p, &T, &gas); }
double V(double p, double T, int gas) { return 1.0 / At(sagohr_, p, T, gas); }

class TwoPhaseGasReal : public PneumaticsTest {
 protected:
  // Registers catalogue fluid `number` (variant `variant`) as gas `index`
  // with the reference state {T degC, p Pa, h J/kg, s J/(kg K)} of `mode`.
  void Register(int index, int number, int variant, int mode, std::vector<double> reference) {
    int i = index, fluid = number, m = mode;
    sagrpgtpf_("gas", &i, &fluid, &m, reference.data(), variant);
    ASSERT_EQ(Gas(index).eos_kind, 101);
  }
};

// The published tables of the equations, through the pneumatic functions at
// (p, T); h and s with the paper's reference state given at registration
// (one tabulated state in degrees Celsius, or the IIR convention).
TEST_F(TwoPhaseGasReal, NitrogenMatchesTheReferenceEquationsTable) {
  const double M = kMN2Span;
  const Row &datum = kSpanRows[2];
  Register(2, kNitrogen, kNitrogenSpan, 1,
           {datum.T - 273.15, datum.pMPa * 1e6, datum.h.value / M * 1e3, datum.s.value / M * 1e3});
  EXPECT_NEAR(Gas(2).r, kRN2Span / M * 1e3, 1e-9 * Gas(2).r);
  // The validity domain of the equation: triple point to 2000 K.
  EXPECT_NEAR(Gas(2).eos_tmin, 63.151, 1e-3);
  EXPECT_NEAR(Gas(2).eos_tmax, 2000.0, 1e-9);
  EXPECT_NE(
      Out().find("\nEoS validity domain for real gas 2: [Tmin =     63 K ; Tmax =   2000 K]\n"),
      std::string::npos)
      << Out();
  for (const Row &r : kSpanRows) {
    SCOPED_TRACE(::testing::Message() << r.T << " K, " << r.pMPa << " MPa");
    const double p = r.pMPa * 1e6;
    const double hTol = r.h.Tolerance() + datum.h.Tolerance();
    const double sTol = r.s.Tolerance() + datum.s.Tolerance();
    EXPECT_NEAR(At(sagohr_, p, r.T, 2) / M, r.rho.value, r.rho.Tolerance());
    EXPECT_NEAR(At(sagh_, p, r.T, 2) * M / 1e3, r.h.value, hTol);
    EXPECT_NEAR(At(sags_, p, r.T, 2) * M / 1e3, r.s.value, sTol);
    EXPECT_NEAR(At(sagvc_, p, r.T, 2) * M / 1e3, r.cv.value, r.cv.Tolerance());
    EXPECT_NEAR(At(sagpc_, p, r.T, 2) * M / 1e3, r.cp.value, r.cp.Tolerance());
    EXPECT_NEAR(At(sagnosc_, p, r.T, 2), r.w.value, r.w.Tolerance());
  }
}

TEST_F(TwoPhaseGasReal, R134aVapourMatchesItsTableWithTheIirReference) {
  // Mode 2: the saturated liquid at the reference temperature (0 degC).
  Register(3, kR134a, kR134aTillnerRoth, 2, {0.0, 0.0, 200e3, 1e3});
  EXPECT_NEAR(Gas(3).r, kRR134a / kMR134a * 1e3, 1e-6 * Gas(3).r);
  EXPECT_NEAR(Gas(3).eos_tmin, 169.85, 1e-3);
  EXPECT_NEAR(Gas(3).eos_tmax, 455.0, 1e-9);
  for (const Row &r : kTillnerRothRows) {
    SCOPED_TRACE(::testing::Message() << r.T << " K, " << r.pMPa << " MPa");
    const double p = r.pMPa * 1e6;
    EXPECT_NEAR(At(sagohr_, p, r.T, 3), r.rho.value, r.rho.Tolerance());
    EXPECT_NEAR(At(sagh_, p, r.T, 3) / 1e3, r.h.value, r.h.Tolerance());
    EXPECT_NEAR(At(sags_, p, r.T, 3) / 1e3, r.s.value, r.s.Tolerance());
    EXPECT_NEAR(At(sagvc_, p, r.T, 3) / 1e3, r.cv.value, r.cv.Tolerance());
    EXPECT_NEAR(At(sagpc_, p, r.T, 3) / 1e3, r.cp.value, r.cp.Tolerance());
    EXPECT_NEAR(At(sagnosc_, p, r.T, 3), r.w.value, r.w.Tolerance());
  }
}

// The public registration takes the catalogue's first variant: nitrogen's
// MBWR equation, against its own table (h as differences from one state).
TEST_F(TwoPhaseGasReal, ThePublicFormGivesNitrogensMbwrEquation) {
  int modes[2] = {0, 1}, index = 4, fluid = kNitrogen;
  std::vector<double> reference = {25.0, 1e5, 0.0, 0.0};
  pn2RegisterTPFGasProp_("nitrogen", &index, &fluid, &modes[1], reference.data());
  ASSERT_EQ(Gas(4).eos_kind, 101);
  EXPECT_EQ(fluid, kNitrogen);
  const double M = kMN2Younglove;
  const Row &base = kYoungloveRows[1];
  const double h0 = At(sagh_, base.pMPa * 1e6, base.T, 4);
  for (const Row &r : kYoungloveRows) {
    SCOPED_TRACE(::testing::Message() << r.T << " K, " << r.pMPa << " MPa");
    const double p = r.pMPa * 1e6;
    EXPECT_NEAR(At(sagohr_, p, r.T, 4), r.rho.value, r.rho.Tolerance());
    EXPECT_NEAR((At(sagh_, p, r.T, 4) - h0) * M / 1e3, r.h.value - base.h.value,
                r.h.Tolerance() + base.h.Tolerance());
    EXPECT_NEAR(At(sagpc_, p, r.T, 4) * M / 1e3, r.cp.value, r.cp.Tolerance());
    EXPECT_NEAR(At(sagnosc_, p, r.T, 4), r.w.value, r.w.Tolerance());
  }
}

// Lemmon & Jacobsen (2004), Int. J. Thermophys. 25, 21, Table V: viscosity
// and conductivity of nitrogen at (T, rho). The pressure of each state comes
// from the fluid's equation; rho 0 is the dilute gas, taken at 1 Pa.
TEST_F(TwoPhaseGasReal, NitrogenTransportMatchesLemmonAndJacobsen) {
  Register(2, kNitrogen, kNitrogenSpan, 1, {25.0, 1e5, 0.0, 0.0});
  struct State {
    double T, rhoMol;   // K, mol/dm3
    double mu, lambda;  // uPa s, mW/(m K)
    double muTol, lambdaTol;
  };
  const State states[] = {
      {100, 0, 6.90349, 9.27749, 1e-5, 1e-5},  {300, 0, 17.8771, 25.9361, 1e-4, 1e-4},
      {100, 25, 79.7418, 103.834, 1e-4, 1e-3}, {200, 10, 21.081, 36.0099, 1e-3, 1e-4},
      {300, 5, 20.743, 32.7694, 1e-3, 1e-4},
  };
  int instance = Gas(2).tpf_instance;
  for (const State &st : states) {
    SCOPED_TRACE(::testing::Message() << st.T << " K, " << st.rhoMol << " mol/dm3");
    double T = st.T, rho = st.rhoMol * kMN2Span;
    const double p = st.rhoMol == 0 ? 1.0 : tpf_p_2_(&rho, &T, &instance);
    if (st.rhoMol != 0) {
      EXPECT_NEAR(At(sagohr_, p, T, 2), rho, 1e-9 * rho);
    }
    EXPECT_NEAR(At(sagum_, p, T, 2) * 1e6, st.mu, st.muTol);
    EXPECT_NEAR(At(sagmal_, p, T, 2) * 1e3, st.lambda, st.lambdaTol);
    EXPECT_NEAR(At(sagun_, p, T, 2), At(sagum_, p, T, 2) / At(sagohr_, p, T, 2), 1e-15);
  }
}

// Identities between the pneumatic functions at states off the tables, by
// central differences of the density and enthalpy and by quadrature of cp.
struct IdentityCase {
  const char *name;
  int number, variant;
  double p, T;
};

class Identities : public TwoPhaseGasReal, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(Identities, HoldBetweenThePneumaticFunctions) {
  const IdentityCase &c = GetParam();
  Register(2, c.number, c.variant, 1, {25.0, 1e5, 0.0, 0.0});
  const double p = c.p, T = c.T, v = V(p, T, 2);
  // The inversion p -> v is exact to round-off: small steps keep the
  // truncation error of the differences near 1e-10.
  const double dT = 1e-5 * T, dp = 1e-5 * p;
  const double dvdT = (V(p, T + dT, 2) - V(p, T - dT, 2)) / (2 * dT);
  const double dvdp = (V(p + dp, T, 2) - V(p - dp, T, 2)) / (2 * dp);
  const double cp = At(sagpc_, p, T, 2), cv = At(sagvc_, p, T, 2);
  // Derivatives the pneumatic library exposes.
  EXPECT_NEAR(At(sagdvdt_p_, p, T, 2), dvdT, 1e-6 * std::fabs(dvdT));
  EXPECT_NEAR(At(sagdvdp_t_, p, T, 2), dvdp, 1e-6 * std::fabs(dvdp));
  EXPECT_NEAR(At(sagdpdt_v_, p, T, 2), -dvdT / dvdp, 1e-6 * std::fabs(dvdT / dvdp));
  EXPECT_NEAR(At(sagdhdp_t_, p, T, 2), v - T * dvdT, 1e-6 * v);
  const double dhdp = (At(sagh_, p + dp, T, 2) - At(sagh_, p - dp, T, 2)) / (2 * dp);
  EXPECT_NEAR(dhdp, v - T * dvdT, 1e-5 * v);
  // cp - cv = -T (dv/dT)_p^2 / (dv/dp)_T; gamma; w^2 = -gamma v^2 / (dv/dp)_T.
  EXPECT_NEAR(cp - cv, -T * dvdT * dvdT / dvdp, 1e-6 * (cp - cv));
  EXPECT_NEAR(At(sagg_, p, T, 2), cp / cv, 1e-12);
  EXPECT_NEAR(At(sagnosc_, p, T, 2), v * std::sqrt(-cp / cv / dvdp), 1e-6 * At(sagnosc_, p, T, 2));
  EXPECT_NEAR(At(sagZ_, p, T, 2), p * v / (Gas(2).r * T), 1e-12);
  // cp = (dh/dT)_p; h and s differences at constant p are the integrals
  // of cp and cp/T (5-point Gauss-Legendre on ten panels).
  const double dhdT = (At(sagh_, p, T + dT, 2) - At(sagh_, p, T - dT, 2)) / (2 * dT);
  EXPECT_NEAR(dhdT, cp, 1e-5 * cp);
  const double x[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                       0.9061798459386640};
  const double w[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                       0.2369268850561891, 0.2369268850561891};
  const double T1 = T, T2 = T + 80.0, panel = (T2 - T1) / 10;
  double dh = 0.0, ds = 0.0;
  for (int k = 0; k < 10; ++k)
    for (int j = 0; j < 5; ++j) {
      const double t = T1 + panel * (k + 0.5 + 0.5 * x[j]);
      const double cpt = At(sagpc_, p, t, 2);
      dh += 0.5 * panel * w[j] * cpt;
      ds += 0.5 * panel * w[j] * cpt / t;
    }
  EXPECT_NEAR(At(sagh_, p, T2, 2) - At(sagh_, p, T1, 2), dh, 1e-8 * dh);
  EXPECT_NEAR(At(sags_, p, T2, 2) - At(sags_, p, T1, 2), ds, 1e-8 * ds);
  // Entropy along an isotherm: (ds/dp)_T = -(dv/dT)_p.
  const double dsdp = (At(sags_, p + dp, T, 2) - At(sags_, p - dp, T, 2)) / (2 * dp);
  EXPECT_NEAR(dsdp, -dvdT, 1e-5 * std::fabs(dvdT));
}

INSTANTIATE_TEST_SUITE_P(
    Gases, Identities,
    ::testing::Values(IdentityCase{"NitrogenGas", kNitrogen, kNitrogenSpan, 1e5, 300},
                      IdentityCase{"NitrogenDense", kNitrogen, kNitrogenSpan, 2e7, 200},
                      IdentityCase{"NitrogenMbwr", kNitrogen, kNitrogenMbwr, 5e6, 250},
                      IdentityCase{"R134aVapour", kR134a, kR134aTillnerRoth, 2e5, 280},
                      IdentityCase{"R134aNearSaturation", kR134a, kR134aTillnerRoth, 1e6, 320}),
    [](const auto &info) { return std::string(info.param.name); });

// At low pressure the gas is the ideal gas of the paper's gas constant and
// molar mass: Z = 1, cp - cv = R, h independent of p (to 1e-6 cp T), s falls by R ln(p2/p1).
TEST_F(TwoPhaseGasReal, TheLowPressureLimitIsTheIdealGas) {
  struct Case {
    int number, variant;
    double R;  // J/(kg K), from the paper's R and M
    double T;
  };
  const Case cases[] = {{kNitrogen, kNitrogenSpan, kRN2Span / kMN2Span * 1e3, 300},
                        {kR134a, kR134aTillnerRoth, kRR134a / kMR134a * 1e3, 300}};
  int index = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.number);
    Register(index, c.number, c.variant, 1, {25.0, 1e5, 0.0, 0.0});
    const double p1 = 1.0, p2 = 10.0, T = c.T;
    EXPECT_NEAR(At(sagohr_, p1, T, index), p1 / (c.R * T), 1e-6 * p1 / (c.R * T));
    EXPECT_NEAR(At(sagZ_, p1, T, index), 1.0, 1e-6);
    EXPECT_NEAR(At(sagpc_, p1, T, index) - At(sagvc_, p1, T, index), c.R, 1e-5 * c.R);
    const double cpT = At(sagpc_, p1, T, index) * T;
    EXPECT_NEAR(At(sagh_, p2, T, index), At(sagh_, p1, T, index), 1e-6 * cpT);
    EXPECT_NEAR(At(sags_, p1, T, index) - At(sags_, p2, T, index), c.R * std::log(p2 / p1),
                1e-5 * c.R);
    // Speed of sound of the ideal gas: sqrt(gamma R T).
    const double gamma = At(sagpc_, p1, T, index) / At(sagvc_, p1, T, index);
    EXPECT_NEAR(At(sagnosc_, p1, T, index), std::sqrt(gamma * c.R * T),
                1e-5 * std::sqrt(gamma * c.R * T));
    ++index;
  }
  // Two gases side by side keep their own instances.
  EXPECT_NE(Gas(2).tpf_instance, Gas(3).tpf_instance);
  EXPECT_LT(At(sagohr_, 1e5, 300, 2), At(sagohr_, 1e5, 300, 3));
}

}  // namespace
