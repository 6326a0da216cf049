// A gas that carries a liquid species: its properties mix the gas values with
// those of a thermal-hydraulic liquid. The liquid's property functions are
// test doubles here (they replace the run-time library's own in this
// program) with simple closed forms, and they record the state they are
// asked at: pressure in Pa absolute, temperature in degrees Celsius.
#include "tests/libpn/pneumatics_fixture.h"

namespace {

// State and fluid index of the latest call to a liquid function, with a running count, so that a
// test can also prove that no call was made.
struct LiquidCall {
  double p = 0.0;
  double T = 0.0;
  int fluid = 0;
  int calls = 0;
};
LiquidCall lastCall;

// Returns 0 so that each double can log its call and add its own closed form in a single
// expression.
double Record(const double *p, const double *T, const int *fluid) {
  // The right-hand side is built before the assignment, so the old count is still there to be
  // incremented.
  lastCall = {*p, *T, *fluid, lastCall.calls + 1};
  return 0.0;
}

constexpr double kVolume = 1e-3, kAlpha = 2e-4, kBulk = 1.5e9, kMu = 1e-3, kCp = 4180.0,
                 kLambda = 0.6;

}  // namespace

extern "C" {
double tfvspti_(double *p, double *T, int *f) { return Record(p, T, f) + kVolume; }
double tfalphapti_(double *p, double *T, int *f) { return Record(p, T, f) + kAlpha; }
double tfbmpti_(double *p, double *T, int *f) { return Record(p, T, f) + kBulk; }
double tfmupti_(double *p, double *T, int *f) { return Record(p, T, f) + kMu; }
double tfcppti_(double *p, double *T, int *f) { return Record(p, T, f) + kCp; }
double tflampti_(double *p, double *T, int *f) { return Record(p, T, f) + kLambda; }
// Enthalpy counts from 0 degrees Celsius and the entropy below from 273.15 K, so both are zero at
// the same state.
double tfhpti_(double *p, double *T, int *f) { return Record(p, T, f) + kCp * *T; }
double tfspti_(double *p, double *T, int *f) {
  return Record(p, T, f) + kCp * std::log((*T + 273.15) / 273.15);
}
}

namespace {

using namespace pntest;
using tvk::pneumatics::CompositionRecord;
using tvk::pneumatics::SpeciesRecord;

class LiquidSpecies : public PneumaticsTest {
 protected:
  // The base set-up runs first, then the records are linked by address: tests change present[0] or
  // composition.liquid_enabled afterwards and expect the next property call to see it. The arrays
  // and records must therefore live as long as the fixture.
  void SetUp() override {
    PneumaticsTest::SetUp();
    DefinePerfectGas(1);  // r = 287, cp = 1005
    // The gas mass fraction 0.9 and the single liquid fraction 0.1 add up to 1. The null pointer
    // leaves out the cubic coefficients, which a perfect gas does not need.
    species = {0.9, fractions, present, nullptr};
    composition = {1, fluids, 0, hOffset, sOffset};
    sag2compcnum_struct_(&species);
    sag2compmixt_struct_(&composition);
    Gas(1).has_liquid = 1;
    Gas(1).species_record = 0;
    lastCall = {};
  }
  double fractions[1] = {0.1};
  int present[1] = {1};
  int fluids[1] = {3};
  double hOffset[1] = {100.0};
  double sOffset[1] = {5.0};
  SpeciesRecord species{};
  CompositionRecord composition{};
  double p = 3e5, T = 320.0;
  int gas = 1;
};

TEST_F(LiquidSpecies, DensityMixesTheSpecificVolumes) {
  const double rhoGas = p / (287.0 * T);
  // Volumes add by mass, not densities: 0.9 * 0.306133 + 0.1 * 0.001 = 0.27562 m3/kg, so about
  // 3.628 kg/m3.
  EXPECT_NEAR(sagohr_(&p, &T, &gas), 1.0 / (0.9 / rhoGas + 0.1 * kVolume), 1e-12);
  EXPECT_EQ(lastCall.p, p) << "pressure passed in Pa absolute";
  EXPECT_NEAR(lastCall.T, T - 273.15, 1e-12);
  EXPECT_EQ(lastCall.fluid, 3);
}

TEST_F(LiquidSpecies, CaloricPropertiesMixByMassFraction) {
  const double Tc = T - 273.15;
  EXPECT_NEAR(sagpc_(&p, &T, &gas), 0.9 * 1005.0 + 0.1 * kCp, 1e-9);
  // The offset is subtracted from the liquid's enthalpy before weighting: 0.9 * 1005 * 320 + 0.1 *
  // (4180 * 46.85 - 100) = 309013.3 J/kg. The entropy offset works the same way.
  EXPECT_NEAR(sagh_(&p, &T, &gas), 0.9 * 1005.0 * T + 0.1 * (kCp * Tc - 100.0), 1e-7);
  const double sGas = 1005.0 * std::log(T) - 287.0 * std::log(p);
  EXPECT_NEAR(sags_(&p, &T, &gas), 0.9 * sGas + 0.1 * (kCp * std::log(T / 273.15) - 5.0), 1e-8);
}

TEST_F(LiquidSpecies, DerivativesAddTheLiquidsExpansionAndCompressibility) {
  const double v = 287.0 * T / p;
  // The liquid's volume changes by v * alpha per kelvin and by -v / bulk per pascal, each weighted
  // by its mass fraction.
  const double dvdT = 0.9 * v / T + 0.1 * kVolume * kAlpha;
  const double dvdp = 0.9 * -v / p - 0.1 * kVolume / kBulk;
  EXPECT_NEAR(sagdvdt_p_(&p, &T, &gas), dvdT, 1e-15);
  EXPECT_NEAR(sagdvdp_t_(&p, &T, &gas), dvdp, 1e-18);
  EXPECT_NEAR(sagdpdt_v_(&p, &T, &gas), -dvdT / dvdp, 1e-9);
  // dh/dp at constant T is v - T dv/dT, which vanishes for the perfect gas, so only the liquid's
  // share is left. T is in kelvin here: alpha * T = 0.064.
  EXPECT_NEAR(sagdhdp_t_(&p, &T, &gas), 0.1 * (1.0 - kAlpha * T) * kVolume, 1e-15);
  // With a liquid a perfect gas is no longer perfect for cv.
  const double cp = 0.9 * 1005.0 + 0.1 * kCp;
  // The general relation cp - cv = T (dv/dT)(dp/dT) replaces cp - r.
  EXPECT_NEAR(sagvc_(&p, &T, &gas), cp - T * dvdT * (-dvdT / dvdp), 1e-9);
  EXPECT_EQ(Gas(1).has_liquid, 1) << "the flag cleared for gas-only parts is restored";
}

TEST_F(LiquidSpecies, TransportPropertiesGoThroughTheGuard) {
  // has_liquid alone, set in SetUp, does not make viscosity and conductivity mix; this flag is
  // needed too.
  Gas(1).liquid_guard = 1;
  EXPECT_NEAR(sagum_(&p, &T, &gas), 0.9 * 1.8e-5 + 0.1 * kMu, 1e-15);
  EXPECT_NEAR(sagmal_(&p, &T, &gas), 0.9 * 0.026 + 0.1 * kLambda, 1e-12);
  EXPECT_EQ(Gas(1).liquid_guard, 1);
  composition.liquid_enabled = 0;
  EXPECT_NEAR(sagmal_(&p, &T, &gas), 0.026, 1e-12) << "conductivity only with the liquid enabled";
  // Without the guard the transport laws are the gas's own.
  Gas(1).liquid_guard = 0;
  EXPECT_NEAR(sagum_(&p, &T, &gas), 1.8e-5, 1e-15);
}

TEST_F(LiquidSpecies, AnAbsentLiquidLeavesTheGasValues) {
  // The fraction 0.1 stays in the record, but the gas then counts as whole: the density is not
  // scaled by 0.9, and cv is back to 1005 - 287.
  present[0] = 0;
  lastCall = {};
  EXPECT_NEAR(sagohr_(&p, &T, &gas), p / (287.0 * T), 1e-12);
  EXPECT_NEAR(sagpc_(&p, &T, &gas), 1005.0, 1e-9);
  EXPECT_NEAR(sagvc_(&p, &T, &gas), 718.0, 1e-9);
  EXPECT_EQ(lastCall.calls, 0);
}

TEST_F(LiquidSpecies, ACubicGasTakesItsSpeciesCoefficientsWithTheGuard) {
  RegisterCubicGas(2, 4, 287.0, 170.0, 0.0008, 0.75, 133.0);
  // With a and b almost zero the cubic equation reduces to v = r T / p = 0.861, which differs from
  // the gas's own 0.861034 by more than the tolerance of 1e-6.
  tvk::pneumatics::EosCoefficients perfectLike{1e-9, 1e-12, 0.0, 133.0};
  SpeciesRecord cubicSpecies{1.0, fractions, present, &perfectLike};
  rg2compcnum_struct_(&cubicSpecies);
  double pp = 1e5, TT = 300.0, v = 0.0;
  int index = 2;
  const double own = v_pti_(&v, &pp, &TT, &index);
  EXPECT_NEAR(own, 0.861034, 1e-6);
  // Same pressure and temperature as the call before, so a volume cached from the gas's own
  // coefficients would show up as a wrong result.
  Gas(2).liquid_guard = 1;
  EXPECT_NEAR(v_pti_(&v, &pp, &TT, &index), 287.0 * TT / pp, 1e-6)
      << "species coefficients, no cache";
}

TEST_F(LiquidSpecies, MissingRecordsAreRefused) {
  // Unlinking the composition alone is enough for a refusal; the species record from SetUp is
  // still linked.
  sag2compmixt_struct_(nullptr);
  EXPECT_EQ(ExitCodeOf([&] { sagohr_(&p, &T, &gas); }), 1);
  EXPECT_NE(Err().find("no species and composition records are linked"), std::string::npos);
}

}  // namespace
