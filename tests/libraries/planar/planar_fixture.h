// Fixture of the planar library tests: the kernel tests' fixture (captured
// text, a current system record, a temporary directory) with the run flags
// of a dynamic run and helpers to build a small mechanism through the
// declaration functions of the assembly system.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/assembly_system.h"
#include "libraries/planar/planar.h"
#include "tests/runtime/kernel/kernel_fixture.h"

namespace planartest {

using tvktest::ExitCodeOf;

// The messages appear in this order in the text.
inline ::testing::AssertionResult InOrder(const std::string &text,
                                          const std::vector<std::string> &messages) {
  size_t at = 0;
  for (const std::string &message : messages) {
    const size_t found = text.find(message, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing (in order) '" << message << "' in:\n"
                                           << text;
    at = found + message.size();
  }
  return ::testing::AssertionSuccess();
}

class PlanarTest : public tvktest::KernelTest {
 protected:
  // A system of `bodies` bodies (six states each: x, y, angle, x velocity,
  // y velocity, angular velocity) and `variables` further variables.
  void MakePlanarSystem(int bodies, int variables = 0) {
    const int states = 6 * bodies;
    MakeSystem(states, states + variables, states);
    ValidateRuntype(TVK_RUN_DYNAMIC);
    ClearCaptured();
  }

  // Body variables of body k (1-based) in the variable array.
  double *BodyVariables(int k) { return &system_->variables[6 * (k - 1)]; }
  double &X(int k) { return BodyVariables(k)[0]; }
  double &Y(int k) { return BodyVariables(k)[1]; }
  double &Angle(int k) { return BodyVariables(k)[2]; }
  double &Vx(int k) { return BodyVariables(k)[3]; }
  double &Vy(int k) { return BodyVariables(k)[4]; }
  double &Omega(int k) { return BodyVariables(k)[5]; }
  void Lock(int k, int coordinate) { system_->lockedStateFlags[6 * (k - 1) + coordinate] = 1; }

  // Declares body k ("BODY" instance k) at a pose (angle in radians).
  void AddBody(int k, double x, double y, double angle, double vx = 0.0, double vy = 0.0,
               double omega = 0.0) {
    double *b = BodyVariables(k);
    b[0] = x;
    b[1] = y;
    b[2] = angle;
    b[3] = vx;
    b[4] = vy;
    b[5] = omega;
    SetSolid("BODY", k);
    SetSolidCOG("BODY", k, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    const int s = 6 * (k - 1);
    SetSolidStateIndexes("BODY", k, s, s + 1, s + 2, s + 3, s + 4, s + 5);
  }
  static void AddBodyPort(int k, int link, double u, double v, double phi = 0.0) {
    SetPlanarPortWithIndex("BODY", k, link, u, -1, v, -1, phi);
  }
  static void AddGround(int instance, int link, double x, double y, double phi = 0.0) {
    SetGround("GROUND", instance);
    SetPlanarPortWithIndex("GROUND", instance, link, x, -1, y, -1, phi);
  }
  static void AddJoint(int instance, int type, int link1, int link2) {
    SetJunction("JOINT", instance, type);
    SetPlanarPortWithIndex("JOINT", instance, link1, 0.0, -1, 0.0, -1, 0.0);
    SetPlanarPortWithIndex("JOINT", instance, link2, 0.0, -1, 0.0, -1, 0.0);
  }

  static tvk::planar::PLMSystem &Record() { return *tvk::planar::GetPLMSystem(); }
};

}  // namespace planartest
