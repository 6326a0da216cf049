// Closed-form motion of the two slope test models (slopeode, slopedae).
//
// Each mass m on an incline of angle theta is pulled back by a spring of
// rate k whose far end follows the square-wave anchor a(t):
//   m x'' = m g sin(theta) - F0 - Fext - k (x - a(t)).
// Between two switches of the anchor the motion is a harmonic oscillation
// about x_e = a + (m g sin(theta) - F0 - Fext) / k with w = sqrt(k / m); the
// position and the velocity are continuous across a switch. The parameter
// values are those of the models' .data files.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace slopetruth {

constexpr double kGravity = 9.81;

// Anchor: 0.5 Hz, 25 % pulse of 0.05 m after a 0.5 s delay, from t = 0.
constexpr double kPeriod = 2.0;
constexpr double kPulse = 0.5;  // 25 % of the period
constexpr double kDelay = 0.5;
constexpr double kLow = 0.0;
constexpr double kHigh = 0.05;

// The anchor's position at t, with its delay (the models' .data: 0.5 s;
// a host may set another).
inline double Anchor(double t, double delay = kDelay) {
  if (t < delay) return kLow;
  const double phase = std::fmod(t - delay, kPeriod);
  return phase < kPulse ? kHigh : kLow;
}

// Switching times of the anchor up to tEnd.
inline std::vector<double> Switches(double tEnd, double delay = kDelay) {
  std::vector<double> times;
  for (double start = delay; start <= tEnd; start += kPeriod) {
    times.push_back(start);
    if (start + kPulse <= tEnd) times.push_back(start + kPulse);
  }
  return times;
}

// Rate of a helical compression spring from its geometry (textbook formula
// k = G d^4 / (8 D^3 n)), all in SI units.
inline double HelicalRate(double shearModulus, double coilDiameter, double wireDiameter,
                          int activeCoils) {
  return shearModulus * std::pow(wireDiameter, 4) / (8.0 * std::pow(coilDiameter, 3) * activeCoils);
}

struct Oscillator {
  double mass;
  double angleDegrees;
  double rate;
  double preloadForce;
  double externalForce;
  double x0;
  double v0;
};

// Mass 1: 2 kg at 30 degrees, 200 N/m, 5 N preload, 1.5 N external force.
inline Oscillator Mass1() { return {2.0, 30.0, 200.0, 5.0, 1.5, 0.0, 0.0}; }
// Mass 2: 5 kg at 10 degrees, spring of 80 GPa, 20 mm coil, 2 mm wire,
// 10 coils; no preload, no external force; starts at 0.1 m/s.
inline Oscillator Mass2() {
  return {5.0, 10.0, HelicalRate(80e9, 0.020, 0.002, 10), 0.0, 0.0, 0.0, 0.1};
}

struct State {
  double x;
  double v;
};

// Position and velocity at time t (t >= 0), propagated switch by switch.
inline State Motion(const Oscillator &o, double t, double delay = kDelay) {
  const double pi = std::acos(-1.0);
  const double w = std::sqrt(o.rate / o.mass);
  const double offset = (o.mass * kGravity * std::sin(o.angleDegrees * pi / 180.0) -
                         o.preloadForce - o.externalForce) /
                        o.rate;
  State s{o.x0, o.v0};
  double from = 0.0;
  auto advance = [&](double to) {
    const double xe = Anchor(from, delay) + offset;
    const double dt = to - from;
    const double c = std::cos(w * dt);
    const double sn = std::sin(w * dt);
    s = {xe + (s.x - xe) * c + s.v / w * sn, -(s.x - xe) * w * sn + s.v * c};
    from = to;
  };
  for (double switchTime : Switches(t, delay)) {
    if (switchTime >= t) break;
    advance(switchTime);
  }
  advance(t);
  return s;
}

// Slots of the two masses in the models' variable array.
constexpr int kVelocity1 = 8;
constexpr int kDisplacement1 = 9;
constexpr int kVelocity2 = 20;
constexpr int kDisplacement2 = 21;

struct Deviation {
  double position = 0.0;
  double velocity = 0.0;
};

// Largest deviation of results rows (the time, then the variables) from the
// motion of both masses, positions and velocities apart.
inline Deviation CompareRows(const std::vector<std::vector<double>> &rows) {
  Deviation worst;
  for (const auto &row : rows) {
    const State s1 = Motion(Mass1(), row[0]);
    const State s2 = Motion(Mass2(), row[0]);
    worst.position = std::max({worst.position, std::fabs(row[1 + kDisplacement1] - s1.x),
                               std::fabs(row[1 + kDisplacement2] - s2.x)});
    worst.velocity = std::max({worst.velocity, std::fabs(row[1 + kVelocity1] - s1.v),
                               std::fabs(row[1 + kVelocity2] - s2.v)});
  }
  return worst;
}

}  // namespace slopetruth
