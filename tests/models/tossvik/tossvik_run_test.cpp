// The tossvik model library run end to end on the example data set
// (examples/tossvik: a 20 kg load lifted up a 30 degree slope by a 32 mm
// cylinder through a servo-valve) by the real OXTALRunner and
// OXTALRunner64; the binary results file is read back and checked against
// the closed forms of the example's design: the two steady states, the
// chamber's polytropic and perfect-gas relations, the valve's balances, the
// jack's geometry, gravity and the square wave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/interfaces/run_support.h"

namespace {

constexpr int kVariables = 48;
constexpr double kAtmosphere = 101300.0, kR = 287.0, kGravity = 9.81, kMass = 20.0;
constexpr double kPi = 3.141592653589793;
// Piston area of the 32 mm bore, and the dead volume (m**2, m**3).
constexpr double kPistonArea = kPi * 0.032 * 0.032 / 4.0, kDeadVolume = 5e-6;
// Closed forms of the design: the steady state with the valve open (spool on
// its upper stop, chamber at the supply pressure, jack force = slope
// component of the weight) and with the valve vented (piston on its lower
// cushion, 1e6 N/m, against the preload 50 N and the load 98.1 N).
const double kYss = (600000.0 * kPistonArea - 50.0 - kMass * kGravity * 0.5) / 3000.0;
constexpr double kXr = (50.0 + 98.1) / (3000.0 + 1e6);
constexpr double kOpen = 0.5, kClose = 2.5;  // valve current switches

// Columns of a record: the time, then v[0] .. v[47].
constexpr size_t Col(int slot) { return size_t(1 + slot); }
enum Slot {
  kEnthalpyA = 0,
  kMassFlowA = 1,
  kTemperature = 2,
  kPressure = 3,
  kVelocity = 4,
  kDisplacement = 5,
  kAcceleration = 6,
  kForce = 7,
  kPiston = 8,
  kVolume = 9,
  kGasMass = 10,
  kEnthalpyP = 12,
  kMassFlowP = 13,
  kEnthalpyT = 18,
  kMassFlowT = 19,
  kEnthalpyB = 22,
  kMassFlowB = 23,
  kCurrent = 24,
  kSpool = 25,
  kGravitySlot = 45,
};

std::string Sim(double final, int runType, double fixedStep = 1e-5, int order = 4) {
  char text[160];
  std::snprintf(text, sizeof text, "0 %.17g 0.01 0.01 1e-06 %.17g %d 0\n0 1 0 0 %d 0 0 0 0 0\n",
                final, fixedStep, order, runType);
  return text;
}

// Run-type bits of the .sim file: 8 dynamic run, 32 fixed step, 64 the
// Runge-Kutta methods (without it Adams-Bashforth).
constexpr int kDynamic = 8, kFixedStep = 32, kRungeKutta = 64;

class TossvikRun : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TVK", TVK_SOURCE_DIR, 1); }

  // Runs the model with the given run settings (the example's own when
  // empty) and reads its results file.
  static std::vector<std::vector<double>> Run(const std::string &sim,
                                              const std::string &runner = "OXTALRunner",
                                              std::string *resultsBytes = nullptr) {
    e2e::ModelDirectory model("tossvik", "examples/tossvik");
    if (!sim.empty()) model.Write("_.sim", sim);
    const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path(), runner);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    const e2e::ResultsFile results = e2e::ReadResults(model.File("_.results"));
    EXPECT_TRUE(results.ok);
    EXPECT_EQ(results.variableField, kVariables);
    if (resultsBytes) *resultsBytes = e2e::ReadText(model.File("_.results"));
    return results.records;
  }
};

bool Within(double t, double from, double to) { return t >= from - 1e-9 && t <= to + 1e-9; }
bool NearSwitch(double t) { return std::fabs(t - kOpen) < 1e-9 || std::fabs(t - kClose) < 1e-9; }

// Relations every row must satisfy, whatever the integrator.
void ExpectRowRelations(const std::vector<std::vector<double>> &rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto &r = rows[i];
    ASSERT_EQ(r.size(), size_t(1 + kVariables));
    const double t = r[0], p = r[Col(kPressure)] + kAtmosphere, T = r[Col(kTemperature)];
    // Polytropic chamber (n = 1.2, no leakage): T = T0 (p / p0)^((n-1)/n)
    // holds in the continuous equations; the integrator keeps it to well
    // within its tolerance.
    EXPECT_NEAR(T, 293.15 * std::pow(p / kAtmosphere, 1.0 / 6.0), 1e-4 * T);
    // Gas mass of the chamber p V / (r T), g from cm**3: algebraic.
    EXPECT_NEAR(r[Col(kGasMass)], p * r[Col(kVolume)] * 1e-6 / (kR * T) * 1e3,
                1e-12 * r[Col(kGasMass)]);
    // Jack geometry: piston displacement y = -x (the load starts at x = 0
    // with the piston fully in) and the chamber volume Ap y + V0 (cm**3).
    EXPECT_NEAR(r[Col(kPiston)], -r[Col(kDisplacement)], 1e-15);
    EXPECT_NEAR(r[Col(kVolume)], (kPistonArea * r[Col(kPiston)] + kDeadVolume) * 1e6, 1e-9);
    // MAS001: a = (m g sin(30 degrees) - F) / m.
    EXPECT_NEAR(r[Col(kAcceleration)], (kMass * kGravity * 0.5 - r[Col(kForce)]) / kMass, 1e-9);
    // The valve's port flows balance (mass and enthalpy).
    const double massFlows[] = {r[Col(kMassFlowA)], r[Col(kMassFlowP)], r[Col(kMassFlowT)],
                                r[Col(kMassFlowB)]};
    const double enthalpyFlows[] = {r[Col(kEnthalpyA)], r[Col(kEnthalpyP)], r[Col(kEnthalpyT)],
                                    r[Col(kEnthalpyB)]};
    double massSum = 0, massScale = 1e-12, enthalpySum = 0, enthalpyScale = 1e-12;
    for (double q : massFlows) massSum += q, massScale += std::fabs(q);
    for (double h : enthalpyFlows) enthalpySum += h, enthalpyScale += std::fabs(h);
    EXPECT_LE(std::fabs(massSum), 1e-12 * massScale);
    EXPECT_LE(std::fabs(enthalpySum), 1e-12 * enthalpyScale);
    // Gravity set by GRAV0 (9.81, not the 9.80665 default).
    EXPECT_EQ(r[Col(kGravitySlot)], kGravity);
    // The square wave: +12 mA while the valve is open, -12 mA otherwise.
    if (!NearSwitch(t)) {
      EXPECT_EQ(r[Col(kCurrent)], t > kOpen && t < kClose ? 12.0 : -12.0) << t;
    }
  }
}

// The example run: 0-4 s to a normal end, 401 rows of the time and 48
// variables on the print grid, the rows on the design's closed forms.
// OXTALRunner64 writes the same results file byte for byte.
TEST_F(TossvikRun, VariableStepRunFollowsTheClosedFormsUnderBothRunners) {
  std::string bytes32, bytes64;
  const auto rows = Run("", "OXTALRunner", &bytes32);
  const auto rows64 = Run("", "OXTALRunner64", &bytes64);
  EXPECT_EQ(bytes64, bytes32);
  EXPECT_EQ(rows64.size(), rows.size());
  ASSERT_EQ(rows.size(), 401u);
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_NEAR(rows[i][0], 0.01 * double(i), 1e-9);
  ExpectRowRelations(rows);

  for (const auto &r : rows) {
    const double t = r[0];
    SCOPED_TRACE(t);
    const double x = r[Col(kDisplacement)];
    if (Within(t, 2.2, 2.5)) {
      EXPECT_NEAR(x, -kYss, 1e-6);
      EXPECT_NEAR(r[Col(kPressure)], 600000.0, 5.0);
      EXPECT_NEAR(r[Col(kForce)], kMass * kGravity * 0.5, 1e-2);
    }
    if (Within(t, 0.3, 0.5) || Within(t, 3.5, 4.0)) {
      EXPECT_NEAR(x, kXr, 1e-6);
    }
    if (Within(t, 0.3, 0.5) || Within(t, 2.2, 2.5) || Within(t, 3.5, 4.0)) {
      EXPECT_NEAR(r[Col(kVelocity)], 0.0, 1e-4);
      EXPECT_NEAR(r[Col(kAcceleration)], 0.0, 1e-2);
    }
    // The spool sits on its stops between the switches' transients.
    if (Within(t, 0.55, 2.5)) {
      EXPECT_NEAR(r[Col(kSpool)], 1.0, 1e-9);
    }
    if (Within(t, 0.05, 0.5) || Within(t, 2.55, 4.0)) {
      EXPECT_NEAR(r[Col(kSpool)], -1.0, 1e-9);
    }
  }
  // The load moves up the slope (x falling, velocity negative) in the first
  // 0.3 s after the valve opens.
  for (size_t i = 51; i <= 80; ++i) {
    EXPECT_LT(rows[i][Col(kVelocity)], 0.0) << rows[i][0];
    EXPECT_LT(rows[i][Col(kDisplacement)], rows[i - 1][Col(kDisplacement)]) << rows[i][0];
  }
}

// Largest deviation of a slot from the variable-step run at the print times
// where both runs are accurate: away from the 60 ms after each valve switch,
// where the spool slams onto its stop and the chamber pressure changes at
// up to 1e7 Pa/s.
double Deviation(const std::vector<std::vector<double>> &rows,
                 const std::vector<std::vector<double>> &reference, int slot) {
  double largest = 0.0;
  for (size_t i = 0; i < rows.size() && i < reference.size(); ++i) {
    const double t = rows[i][0];
    if (Within(t, kOpen, kOpen + 0.06) || Within(t, kClose, kClose + 0.06)) continue;
    largest = std::max(largest, std::fabs(rows[i][Col(slot)] - reference[i][Col(slot)]));
  }
  return largest;
}

// A fixed-step run counts its steps from the start and writes its row at
// the step that ends at each print time (not a step after it).
void ExpectPrintGrid(const std::vector<std::vector<double>> &rows, double step) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_NEAR(rows[i][0], 0.01 * double(i), 1e-3 * step) << i;
}

// The example's Runge-Kutta run of order 4 at its fixed step 1e-5 s over the
// whole 4 s: a normal end, a row per print time, the row relations, and the
// states of the variable-step run within a few times its tolerance (1e-6,
// mixed): the load's position within 1e-5 m, its velocity within 1e-4 m/s,
// the chamber pressure within 1e-4 of the absolute pressure (70 Pa at the
// supply).
TEST_F(TossvikRun, RungeKuttaFixedStepRunAgreesWithTheVariableStepRun) {
  const auto reference = Run("");
  const auto rows = Run(Sim(4.0, kDynamic + kFixedStep + kRungeKutta, 1e-5, 4));
  ASSERT_EQ(rows.size(), 401u);
  ExpectPrintGrid(rows, 1e-5);
  ExpectRowRelations(rows);
  EXPECT_LT(Deviation(rows, reference, kDisplacement), 1e-5);
  EXPECT_LT(Deviation(rows, reference, kVelocity), 1e-4);
  EXPECT_LT(Deviation(rows, reference, kPressure), 1e-4 * (600000.0 + kAtmosphere));
  EXPECT_NEAR(rows[240][Col(kDisplacement)], -kYss, 1e-5);
  EXPECT_NEAR(rows[400][Col(kDisplacement)], kXr, 1e-5);
}

// Every other fixed-step method over 0-0.6 s (the load settles on its
// cushion, then the valve opens) at a step where it is stable. The stiffness
// comes from the restriction near equal pressures and from the spool's end
// stop. Explicit Euler (both families) and the Runge-Kutta methods of orders
// 2 and 3 are stable at the example's 1e-5 s, and the Runge-Kutta methods
// hold the spool exactly on its stop. At 1e-5 s the Adams-Bashforth methods
// of orders 2 to 4 leave the spool chattering on its stop after it lands;
// their stability regions are smaller (order 4 the smallest), so they run at
// 5e-6 (AB2), 2e-6 (AB3) and 1e-6 s (AB4), where what is left of the chatter
// (below 0.3 1/s in the spool velocity) moves nothing else. Each run ends
// normally with a row per print time, rests at x_r before the valve opens
// and has the load where the variable-step run has it at 0.6 s.
TEST_F(TossvikRun, OtherFixedStepMethodsRunAtTheirStableSteps) {
  const auto reference = Run(Sim(0.6, kDynamic));
  ASSERT_EQ(reference.size(), 61u);
  struct Case {
    const char *name;
    int runType;
    int order;
    double step;
  };
  const Case cases[] = {
      {"RK1", kDynamic + kFixedStep + kRungeKutta, 1, 1e-5},
      {"RK2", kDynamic + kFixedStep + kRungeKutta, 2, 1e-5},
      {"RK3", kDynamic + kFixedStep + kRungeKutta, 3, 1e-5},
      {"AB1", kDynamic + kFixedStep, 1, 1e-5},
      {"AB2", kDynamic + kFixedStep, 2, 5e-6},
      {"AB3", kDynamic + kFixedStep, 3, 2e-6},
      {"AB4", kDynamic + kFixedStep, 4, 1e-6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = Run(Sim(0.6, c.runType, c.step, c.order));
    ASSERT_EQ(rows.size(), 61u);
    ExpectPrintGrid(rows, c.step);
    for (size_t i = 30; i <= 50; ++i) EXPECT_NEAR(rows[i][Col(kDisplacement)], kXr, 1e-6) << i;
    EXPECT_NEAR(rows[60][Col(kDisplacement)], reference[60][Col(kDisplacement)], 1e-5);
    EXPECT_NEAR(rows[60][Col(kVelocity)], reference[60][Col(kVelocity)], 1e-3);
    EXPECT_LT(Deviation(rows, reference, kPressure), 1e-2 * (600000.0 + kAtmosphere));
    EXPECT_NEAR(rows[60][Col(kSpool)], 1.0, 1e-5);  // on its stop, within the chatter
  }
}

// The Runge-Kutta runs close the valve when the square wave switches back
// and vent the chamber. A shorter cycle than the example's (the square wave
// at 1.25 Hz from 0.05 s: the valve opens at 0.05 s and closes at 0.45 s)
// keeps the runs short; the load is lifted to its open steady state by
// 0.45 s and the vented chamber has settled by 0.8 s. The truth is the
// design's closed forms: the spool on its upper stop while the current is
// +12 mA and on its lower stop from 50 ms after it turns -12 mA, the chamber
// at the supply pressure before the valve closes, and after venting the
// chamber at 0 gauge and 293.15 K (the polytropic relation back at
// atmospheric pressure) with the load resting at x_r. The midpoint method
// (order 2 of the default coefficient set) used to stick just short of the
// spool's upper stop at every one of these steps and never closed the valve.
TEST_F(TossvikRun, RungeKuttaRunsCloseTheValveAndVentTheChamber) {
  constexpr int kFrequencyLine = 50, kDelayLine = 54;  // SQW00's lines in the data file
  constexpr double kOn = 0.05, kOff = 0.45, kEnd = 0.8;
  struct Case {
    int order;
    double step;
  };
  // Order 1 (Euler, no stages) is left out: at these steps its error alone
  // keeps the vented chamber 0.5 K off.
  const Case cases[] = {{2, 2e-5}, {2, 1e-5}, {2, 5e-6}, {3, 2e-5}, {4, 2e-5}};
  for (const Case &c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.order) + ", h = " + std::to_string(c.step));
    e2e::ModelDirectory model("tossvik", "examples/tossvik");
    model.SetDataLine(kFrequencyLine, "1.25");
    model.SetDataLine(kDelayLine, "0.05");
    model.Write("_.sim", Sim(kEnd, kDynamic + kFixedStep + kRungeKutta, c.step, c.order));
    const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const e2e::ResultsFile results = e2e::ReadResults(model.File("_.results"));
    ASSERT_TRUE(results.ok);
    const auto &rows = results.records;
    ASSERT_EQ(rows.size(), 81u);
    for (const auto &r : rows) {
      const double t = r[0];
      SCOPED_TRACE(t);
      if (t > kOn + 1e-9 && t < kOff - 1e-9) {
        EXPECT_EQ(r[Col(kCurrent)], 12.0);
        if (t > kOn + 0.05) {
          EXPECT_EQ(r[Col(kSpool)], 1.0);
        }
      }
      if (t > kOff + 1e-9) {
        EXPECT_EQ(r[Col(kCurrent)], -12.0);
        if (t > kOff + 0.05) {
          EXPECT_EQ(r[Col(kSpool)], -1.0);
        }
      }
    }
    EXPECT_NEAR(rows[44][Col(kPressure)], 600000.0, 1000.0);
    const auto &last = rows.back();
    EXPECT_NEAR(last[Col(kPressure)], 0.0, 10.0);
    EXPECT_NEAR(last[Col(kTemperature)], 293.15, 1e-2);
    EXPECT_NEAR(last[Col(kDisplacement)], kXr, 1e-6);
  }
}

// Bad input ends the run under the runner with exit code 1 and the
// message of the runner's data-file reader (which reads the file before the
// model does) or of the submodel that checks the value.
TEST_F(TossvikRun, BadInputEndsTheRunWithItsMessage) {
  struct Case {
    const char *what;
    int line;           // 0-based line of the data file to change
    const char *value;  // nullptr: the line is dropped (the file one line short)
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"data file one line short",
       82,
       nullptr,
       {"Unable to read parameter information", "Failed to read simulation data"}},
      {"mass 0", 60, "0", {"Mass must be positive", "Fatal error in MAS001 instance 1."}},
      {"rod as wide as the bore",
       2,
       "32",
       {"Rod diameter must be less than piston diameter.", "Fatal error in PNJ0002 instance 1."}},
      {"valve with three positions",
       39,
       "3",
       {"number of positions must be in range [1..2].", "Fatal error in PNSV341 instance 1."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    e2e::ModelDirectory model("tossvik", "examples/tossvik");
    if (c.value) {
      model.SetDataLine(c.line, c.value);
    } else {
      std::string data = e2e::ReadText(model.File("_.data"));
      data.erase(data.rfind('\n', data.size() - 2) + 1);
      model.Write("_.data", data);
    }
    const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path());
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    const std::string all = run.out + run.err;
    for (const std::string &m : c.messages) EXPECT_NE(all.find(m), std::string::npos) << all;
  }
}

}  // namespace
