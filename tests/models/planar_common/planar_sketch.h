// The sketch of a planar test model: the variable slots and table offsets
// of its submodel instances, as the generated tables (planar_<name>_sketch.inc)
// give them to the generated code of planar_model.h.
#pragma once

#include <vector>

#include "runtime/kernel/kernel.h"
#include "template/generated_support.h"

namespace planarmodel {

// Slots of the twelve variables of one planar port.
struct Port {
  int angle, x, y, omega, vx, vy, alpha, ax, ay, torque, fx, fy;
};
struct Kinematic {
  int angle, x, y, omega, vx, vy, alpha, ax, ay;
};
struct GravitySketch {
  int slot = -1, rp = 0, ip = 0, tp = 0, is = 0;
};
struct GroundSketch {
  int instance, is;
  Kinematic port;
  int depth;
};
struct BodySketch {
  int instance, n1, n2, sp, rp, ip, tp, rs, is;
  struct {
    int angle, omega, alpha, x, y, vx, vy, power1, power2, depth;
  } slot;
  struct {
    int angle, omega, x, y, vx, vy;
  } unknown;
  std::vector<Port> ports;  // side 1, then side 2
};
struct PivotSketch {
  int instance, rp, is;
  Port port1, port2;  // port 1's forces are the two implicit variables
  int unknownX, unknownY;
  int outputs[5];  // relative angle, velocity, acceleration, damper and spring power
};
struct SliderSketch {
  int instance, rp, is;
  Port port1, port2;
  int lineForce, reaction1, reaction2, unknown1, unknown2;
  // Length, its velocity and acceleration, damper and spring power, then
  // the 1-D side's displacement, velocity and acceleration.
  int outputs[8];
};
// The test contact element between a body port (1) and a ground port (2).
struct ContactSketch {
  int instance, rp, ip, rs, is;
  Port port1, port2;
  int outputs[3];  // contact state, overlap area, normal force
};
struct ZeroSketch {
  int instance, torque, fx, fy;
};
struct ForceSketch {
  int instance, slot;
};
struct Sketch {
  int assemblyIp = -1;
  GravitySketch gravity;
  std::vector<GroundSketch> grounds;
  std::vector<BodySketch> bodies;
  std::vector<PivotSketch> pivots;
  std::vector<SliderSketch> sliders;
  std::vector<ContactSketch> contacts;
  std::vector<ZeroSketch> zeros;
  std::vector<ForceSketch> forces;
};

// Unit factors of the generated expressions (these decimal literals).
constexpr double K30 = 0.10471975511966;
constexpr double K180 = 0.0174532925199433;

}  // namespace planarmodel
