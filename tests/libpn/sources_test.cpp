// The pressure sources check their temperature (above 0 K) and their
// pressure (a finite gauge pressure of a physical size).
#include <cmath>

#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

// Calls the two pressure source entries with good and bad port values and compares the exit code
// and the error text with a table of cases. Each entry in turn runs through the whole table, and
// the captured output is cleared before each call so that a message belongs to one case alone.
// Rejected values must end the run with code 1.
class Sources : public PneumaticsTest {};

TEST_F(Sources, BadTemperaturesAndPressuresStopTheRun) {
  struct Entry {
    void (*entry)(int *, double *, double *);
    const char *name;
  };
  const double nan = std::nan(""), inf = HUGE_VAL;
  const struct Case {
    double temperature, pressure;
    // The text expected ahead of the closing lines, which the loop appends because they depend on
    // the entry's name.
    const char *message;  // empty: accepted
  } cases[] = {
      {0.0, 1e5, "\nTemperature must be > 0\nParameter temperature_at_port_1 = 0.\n"},
      {-5.0, 1e5, "\nTemperature must be > 0\nParameter temperature_at_port_1 = -5.\n"},
      {nan, 1e5, "\nTemperature must be > 0\nParameter temperature_at_port_1 = nan.\n"},
      {293.15, nan,
       "\nPressure must be a finite number within +/-1e10 Pa (gauge)\nParameter "
       "gauge_pressure_at_port_1 = nan.\n"},
      {293.15, 1e300,
       "\nPressure must be a finite number within +/-1e10 Pa (gauge)\n"
       "Parameter gauge_pressure_at_port_1 = 1e+300.\n"},
      {293.15, -inf,
       "\nPressure must be a finite number within +/-1e10 Pa (gauge)\nParameter "
       "gauge_pressure_at_port_1 = -inf.\n"},
      {293.15, -5e4, ""},  // any gauge pressure of a physical size
      {293.15, 1e10, ""},
  };
  for (const Entry &e : {Entry{pncs001in_, "PNCS001"}, Entry{pnas001in_, "PNAS001"}}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(e.name) + " " + std::to_string(c.temperature) + " " +
                   std::to_string(c.pressure));
      ClearCaptured();
      int instance = 2;
      // The entries take non-const pointers, so each call gets its own copies and the table stays
      // unchanged.
      double temperature = c.temperature, pressure = c.pressure;
      const int code = ExitCodeOf([&] { e.entry(&instance, &temperature, &pressure); });
      // ExitCodeOf gives -1 when the callable returns without ending the run. The 1e10 case lands
      // here, so the limit itself is accepted.
      if (!*c.message) {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(Err(), "");
        continue;
      }
      EXPECT_EQ(code, 1);
      EXPECT_EQ(Err(), std::string(c.message) + "\nFatal error in " + e.name +
                           " instance 2.\nTerminating the program.\n");
    }
  }
}

}  // namespace
