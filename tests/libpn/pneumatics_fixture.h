// Fixture of the pneumatic library tests: the kernel tests' fixture (a
// current system record, captured text, a temporary folder) with the
// library's module data reset, $TVK set to the source tree, and helpers that
// register gases.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "libpn/gas_props.h"
#include "libpn/gas_records.h"
#include "libpn/pneumatics.h"
#include "tests/runtime/kernel/kernel_fixture.h"

namespace pntest {

using tvk::pneumatics::GasProp;

// A gas record of the current registry.
inline GasProp &Gas(int index) { return get_gas_struct_()[index - 1]; }

using tvktest::ExitCodeOf;

class PneumaticsTest : public tvktest::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    setenv("TVK", TVK_SOURCE_DIR, 1);
    tvk::pneumatics::ResetModuleData();
    MakeSystem(1, 1, 1);
    ClearCaptured();
  }
  void TearDown() override {
    tvk::pneumatics::ResetModuleData();
    KernelTest::TearDown();
  }

  // After the first evaluation pass: no index check on property calls.
  void LeaveFirstPass() { system_->firstCall = 0; }

  // PNGD00 parameters of a user-defined perfect gas given by cp and cv.
  struct Pngd00 {
    std::vector<double> rp = {1005.0, 718.0, 1.4, 287.0, 0.018, 0.026, 28.97, 293.15};
    std::vector<int> ip = {1, 1, 1, 2};
    std::vector<std::string> texts = {"", "", "", "", "air"};
    std::vector<char *> tp;
    int instance = 1;
    char **Texts() {
      tp.clear();
      for (std::string &t : texts) tp.push_back(t.data());
      return tp.data();
    }
  };

  // Runs PNGD00's pre-initialisation; the exit code of a fatal exit, or -1.
  int Define(Pngd00 &d) {
    return ExitCodeOf([&] { pngd00prein_(&d.instance, d.rp.data(), d.ip.data(), d.Texts()); });
  }

  // A user-defined perfect gas of constant cp and cv (J/(kg K)), mu (Pa s)
  // and lambda (W/(m K)) under an index.
  void DefinePerfectGas(int index, double cp = 1005.0, double cv = 718.0, double mu = 1.8e-5,
                        double lambda = 0.026) {
    Pngd00 d;
    d.ip[0] = index;
    d.rp[0] = cp;
    d.rp[1] = cv;
    d.rp[4] = mu * 1000.0;
    d.rp[5] = lambda;
    ASSERT_EQ(Define(d), -1) << Err();
  }

  // A gas of one constant-cp range from an equation-of-state record {kind,
  // M, Tc, pc, omega, Tmin, Tmax}, through the one-call registration.
  void RegisterGas(int index, std::vector<double> eos, double cpOverR = 3.5, double mu = 1.8e-5,
                   double lambda = 0.026) {
    std::vector<double> cphs = {1, 1.0, 1e6, 0, 0, cpOverR, 0, 0, 0, 0, 0, 0};
    std::vector<double> muRecord = {1, 1.0, 1e6, 0, 0, 0, std::log(mu * 1e7)};
    std::vector<double> lambdaRecord = {1, 1.0, 1e6, 0, 0, 0, std::log(lambda * 1e4)};
    int instance = 1;
    sag_register_gas_prop_(eos.data(), cphs.data(), muRecord.data(), lambdaRecord.data(),
                           "test gas", &index, "TEST", &instance);
  }

  // A cubic gas given directly by its coefficients (mass units) and r.
  void RegisterCubicGas(int index, int kind, double r, double a, double b, double m = 0.0,
                        double Tc = 1.0, double cpOverR = 3.5) {
    RegisterGas(index, {double(kind), 8.3145 / r, 100.0, 1e6, 0.0, 1.0, 1e6}, cpOverR);
    GasProp &g = Gas(index);
    g.r = r;
    g.eos_coeff = {a, b, m, Tc};
  }
};

}  // namespace pntest
