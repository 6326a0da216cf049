// Closed-form motion of the pushspring test model: a mass m on a level
// spring of rate k, released from x0 with v0, pushed by a constant force P
// from t_p on:
//   m x'' = P H(t - t_p) - k x.
// On each side of t_p the motion is a harmonic oscillation about the
// equilibrium (0, then P / k) with w = sqrt(k / m); position and velocity
// are continuous at t_p. The values are those of pushspring_.data.
#pragma once

#include <cmath>

namespace pushtruth {

constexpr double kMass = 2.0;
constexpr double kRate = 800.0;
constexpr double kPush = 30.0;
constexpr double kPushTime = 1.25;
constexpr double kX0 = 0.05;
constexpr double kV0 = 0.5;

// Slots of the mass's velocity and displacement in the variable array.
constexpr int kVelocity = 4;
constexpr int kDisplacement = 5;

struct State {
  double x;
  double v;
};

// Position and velocity at time t >= 0.
inline State Motion(double t) {
  const double w = std::sqrt(kRate / kMass);
  auto swing = [w](State s, double equilibrium, double dt) {
    const double c = std::cos(w * dt);
    const double sn = std::sin(w * dt);
    return State{equilibrium + (s.x - equilibrium) * c + s.v / w * sn,
                 -(s.x - equilibrium) * w * sn + s.v * c};
  };
  const State start{kX0, kV0};
  if (t <= kPushTime) return swing(start, 0.0, t);
  return swing(swing(start, 0.0, kPushTime), kPush / kRate, t - kPushTime);
}

}  // namespace pushtruth
