// A gas backed by the two-phase library, over a test double of that
// library's property functions: a perfect gas per fluid instance with the
// instance's own gas constant (the run-time library's property entries are
// replaced by these in this program; the fluid registry, the catalogue and
// the set-up of a bound instance are the library's own). The gas must equal
// the same perfect gas registered with constant properties.
#include <cmath>

#include "libraries/two_phase/tpf_records.h"
#include "libraries/two_phase/tpf_registry.h"
#include "libraries/two_phase/tpf_services.h"
#include "tests/libpn/pneumatics_fixture.h"

namespace {

constexpr double kCvOverR = 2.5;
constexpr double kMu = 1.7e-5, kLambda = 0.025;

struct Datum {
  double T = 0.0, p = 1.0, h = 0.0, s = 0.0;
  int mode = 0, instance = 0, calls = 0;
};
// One datum serves all instances and the last registration wins, so h and s are meaningful only
// for the gas registered last. With the default T = 0 the entropy formula would divide by zero.
Datum datum;

double R(int instance) {
  // Instances count from 1 and property blocks from 0, so instance 1 reads block 0 and instance 2
  // reads block kTpfBlocksPerInstance.
  return double(tpf_get_first_props_(kTpfBlocksPerInstance * (instance - 1))->R_spec);
}
double Cv(int instance) { return kCvOverR * R(instance); }
double Cp(int instance) { return Cv(instance) + R(instance); }

}  // namespace

extern "C" {
void tpf_thermoref_(double *T, double *p, double *h, double *s, int *mode, int *instance) {
  // The right-hand side is evaluated before the assignment, so the call count carries over while
  // the other fields are replaced.
  datum = {*T, *p, *h, *s, *mode, *instance, datum.calls + 1};
}
int tpf_fluidprops_common_init_(int *, int *, double *, double *, double *, double *, double *) {
  return 0;
}
double tpf_pt_to_v_(double *p, double *T, int *hint, int *, int *instance) {
  // A failed expectation inside a double is reported in whichever test is running, which checks
  // the hint the pneumatic library passes.
  EXPECT_EQ(*hint, -1);
  return R(*instance) * *T / *p;
}
double tpf_dpdv_(double *v, double *T, int *instance) { return -R(*instance) * *T / (*v * *v); }
double tpf_dpdt_(double *v, double *, int *instance) { return R(*instance) / *v; }
// For finite v the second term is zero: p = rho R T gives dp/drho = R T at any density.
double tpf_dpdrho_(double *v, double *T, int *instance) { return R(*instance) * *T + 0.0 * *v; }
double tpf_dpdv_2_(double *rho, double *T, int *instance) {
  // The derivative is still with respect to v, only expressed in density: with v = 1/rho, -R T /
  // v^2 becomes -R T rho^2.
  return -R(*instance) * *T * *rho * *rho;
}
double tpf_dpdt_2_(double *rho, double *, int *instance) { return R(*instance) * *rho; }
double tpf_dpdrho_2_(double *, double *T, int *instance) { return R(*instance) * *T; }
double tpf_cv_(double *, double *, int *instance) { return Cv(*instance); }
double tpf_cv_ideal_(double *, int *block) {
  // The argument is already a block index, so the conversion from an instance number in R() must
  // not be applied here.
  return kCvOverR * double(tpf_get_first_props_(*block)->R_spec);
}
double tpf_cp_(double *, double *, int *instance) { return Cp(*instance); }
double tpf_h_(double *, double *T, int *instance) {
  return Cp(*instance) * (*T - datum.T) + datum.h;
}
double tpf_s_(double *v, double *T, int *instance) {
  // The entropy datum is given in T and p, so the pressure is first recovered from v. At the datum
  // both logarithms vanish and the result is exactly the reference entropy.
  const double p = R(*instance) * *T / *v;
  return Cp(*instance) * std::log(*T / datum.T) - R(*instance) * std::log(p / datum.p) + datum.s;
}
double tpf_sound_(double *, double *T, int *instance) {
  return std::sqrt(Cp(*instance) / Cv(*instance) * R(*instance) * *T);
}
double tpf_mu_(double *, double *, double *, double *quality, int *) {
  // The gas side has to ask for pure vapour, quality 1.
  EXPECT_EQ(*quality, 1.0);
  return kMu;
}
double tpf_lambda_(double *, double *, double *, double *, int *) { return kLambda; }
double tpf_mu_1p_(double *, double *, int *) { return kMu; }
double tpfmu1p_(double *, double *, int *) { return kMu; }
void tpfmu2p_(double *, double *, double *, double *muVapour, double *muLiquid, int *) {
  *muVapour = *muLiquid = kMu;
}
void tpf_sat1_t_(double *, double *, double *, double *, double *, double *, int *) {}
double tpf_fres_(double *, double *, int *) { return 0.0; }
double tpf_z_(double *, double *, int *) { return 1.0; }
}

namespace {

using namespace pntest;

class TwoPhaseGas : public PneumaticsTest {
 protected:
  void SetUp() override {
    PneumaticsTest::SetUp();
    // Clears the datum and its call counter, so that a test counts only its own registrations.
    datum = {};
  }
  // Ethylene is catalogue number 28 (row 27); its first variant is a
  // Helmholtz equation, whose saturation curves the binding builds.
  int fluid = 28;
  double reference[4] = {25.0, 1e5, 5000.0, 300.0};  // degC, Pa, J/kg, J/(kg K)
};

TEST_F(TwoPhaseGas, EqualsTheSamePerfectGasRegisteredFromConstants) {
  int index = 2, mode = 1;
  sagrpgtpf_("ethylene", &index, &fluid, &mode, reference, 1);
  EXPECT_EQ(fluid, 28) << "the caller's fluid number stays 1-based";
  const GasProp &g = Gas(2);
  EXPECT_EQ(g.eos_kind, 101);
  EXPECT_STREQ(g.submodel.data(), "PNRGD05");
  EXPECT_EQ(g.instance, -1);
  const int instance = g.tpf_instance;
  EXPECT_EQ(tpf_get_iconesp_struct_()->fluids[size_t(instance)].submodel_instance, 0)
      << "no instance passed";
  // The tag is 100 plus the gas index: gas 2 is bound under 102.
  EXPECT_EQ(tpf_get_iconesp_struct_()->fluids[size_t(instance)].fluid_tag, 102);
  EXPECT_EQ(datum.calls, 1);
  EXPECT_EQ(datum.T, 298.15) << "degrees Celsius converted once";
  EXPECT_EQ(datum.mode, 1);
  EXPECT_EQ(datum.instance, instance);
  const double r = R(instance);
  EXPECT_EQ(g.r, r);
  EXPECT_NE(Out().find("\nEoS validity domain for real gas 2: [Tmin ="), std::string::npos)
      << Out();

  // Gas 1 takes its constants from the bound instance, so this has to follow the two-phase
  // registration.
  sagrpgp_(Cp(instance), Cv(instance), kMu, kLambda, "perfect", 1);
  for (const auto &[p0, T0] : {std::pair{1e5, 300.0}, std::pair{8e5, 450.0}}) {
    double p = p0, T = T0;
    int tp = 2, pg = 1;
    auto same = [&](double (*f)(double *, double *, int *), const char *what) {
      const double a = f(&p, &T, &tp), b = f(&p, &T, &pg);
      // The absolute term is needed for dh/dp, which is zero for a perfect gas and would leave the
      // relative tolerance at zero.
      EXPECT_NEAR(a, b, 1e-12 * std::fabs(b) + 1e-15) << what << " at " << p0;
    };
    same(sagohr_, "density");
    same(sagpc_, "cp");
    same(sagvc_, "cv");
    same(sagnosc_, "speed of sound");
    same(sagdvdt_p_, "dv/dT");
    same(sagdvdp_t_, "dv/dp");
    same(sagdpdt_v_, "dp/dT");
    same(sagdhdp_t_, "dh/dp");
    same(sagum_, "viscosity");
    same(sagmal_, "conductivity");
    // h and s from the datum.
    double Tref = 298.15, pref = 1e5;
    // The two gases may count enthalpy from different zeros, so gas 1 enters as a difference from
    // the reference state, and the registered 5000 J/kg is taken off gas 2.
    EXPECT_NEAR(sagh_(&p, &T, &tp) - 5000.0, sagh_(&p, &T, &pg) - sagh_(&pref, &Tref, &pg), 1e-9);
    EXPECT_NEAR(sags_(&p, &T, &tp) - 300.0, sags_(&p, &T, &pg) - sags_(&pref, &Tref, &pg), 1e-9);
  }
}

TEST_F(TwoPhaseGas, ThePublicFormReadsTheModeBeforeAnyOtherValue) {
  int modes[2] = {2, 3};
  int index = 4;
  // The function gets the address of the second element. That element is 3, not 1, so the mode is
  // taken from the element before it, 2; the caller's storage must therefore be readable there.
  pn2RegisterTPFGasProp_("ethylene", &index, &fluid, &modes[1], reference);
  EXPECT_EQ(datum.mode, 2) << "the element before a mode other than 1";
  // With 1 at the address itself, that value is used, although the element before still holds 2.
  modes[1] = 1;
  index = 5;
  pn2RegisterTPFGasProp_("ethylene", &index, &fluid, &modes[1], reference);
  EXPECT_EQ(datum.mode, 1);
  // A long name is cut, never overflows.
  const std::string name(700, 'n');
  index = 6;
  pn2RegisterTPFGasProp_(name.c_str(), &index, &fluid, &modes[1], reference);
  // Of the 700 characters the first 512 are kept.
  EXPECT_EQ(std::string(Gas(6).name.data()), name.substr(0, 512));
}

TEST_F(TwoPhaseGas, ATakenFluidIndexStopsTheRun) {
  // A two-phase fluid bound under tag 103 before gas 3 maps its index there.
  int number = 28, tag = 103;
  double value3 = 0.0, value4 = 273.15;
  int initial = 1;
  // This must succeed first, since it is what occupies the tag that gas 3 needs, 100 + 3.
  ASSERT_GT(tpf_load_init_(&number, &tag, &value3, &value4, &initial), 0);
  int index = 3, mode = 1;
  EXPECT_EQ(ExitCodeOf([&] { sagrpgtpf_("ethylene", &index, &fluid, &mode, reference, 1); }), 1);
  EXPECT_NE(Err().find("\nFatal error while trying creating the ethylene gas (TPF fluid "
                       "properties).\nTerminating the "
                       "program.\n"),
            std::string::npos)
      << Err();
}

TEST_F(TwoPhaseGas, IsRefusedAsASpeciesOfAMixture) {
  int index = 2, mode = 1;
  sagrpgtpf_("ethylene", &index, &fluid, &mode, reference, 1);
  DefinePerfectGas(1);
  // Gas 1 is a valid perfect gas, so the refusal can only name the second species.
  std::vector<int> species = {1, 2};
  std::vector<double> fractions = {0.5, 0.5};
  int n = 2, mixture = 3;
  EXPECT_EQ(ExitCodeOf([&] {
              pn2CreateMixtureProp2_(fractions.data(), species.data(), nullptr, &n, &mixture);
            }),
            1);
  EXPECT_NE(
      Err().find("\nUnacceptable equation of state (TPF properties) for specie #2 with index 2.\n"),
      std::string::npos);
}

}  // namespace
