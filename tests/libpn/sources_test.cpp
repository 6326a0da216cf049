// The pressure sources check their temperature only.
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

class Sources : public PneumaticsTest {};

TEST_F(Sources, ANonPositiveTemperatureStopsTheRun) {
  struct Case {
    void (*entry)(int *, double *, double *);
    const char *name;
  };
  for (const Case &c : {Case{pncs001in_, "PNCS001"}, Case{pnas001in_, "PNAS001"}}) {
    for (double T : {0.0, -5.0}) {
      ClearCaptured();
      int instance = 2;
      double temperature = T, pressure = 1e5;
      EXPECT_EQ(ExitCodeOf([&] { c.entry(&instance, &temperature, &pressure); }), 1);
      EXPECT_EQ(Err(), std::string("\nTemperature must be > 0\nFatal error in ") + c.name +
                           " instance 2.\nTerminating the program.\n");
    }
    ClearCaptured();
    int instance = 1;
    double temperature = 293.15, pressure = -5e4;  // any gauge pressure
    EXPECT_EQ(ExitCodeOf([&] { c.entry(&instance, &temperature, &pressure); }), -1);
    EXPECT_EQ(Err(), "");
  }
}

}  // namespace
