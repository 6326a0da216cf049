// The kernel test fixture with a current system record, plus the table
// fixtures folder, a temporary folder and the discontinuity flags that the
// interpolation families read.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace tables_test {

inline std::string Fixture(const char *name) {
  return std::string(TVK_SOURCE_DIR) + "/tests/runtime/tables/fixtures/" + name;
}

// The first n elements of an array handed out by a reader, which is released.
template <class T>
std::vector<T> Take(T *p, int n) {
  std::vector<T> v(p, p + (n > 0 ? n : 0));
  std::free(p);
  return v;
}

class TablesTest : public tvktest::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(0, 0, 0);
    InitDiscontinuityHandling(system_);
    system_->firstCall = 0;
    ClearOutput();
  }

  // Writes a file into the temporary folder; returns its path.
  std::string Write(const std::string &name, const std::string &text) {
    WriteFile(name, text);
    return Path(name);
  }
  static void ClearOutput() { ClearCaptured(); }

  DiscontinuityHandling &Disc() { return *system_->discontinuityHandling; }
  // Discontinuities unlocked (old flag 0): intervals follow the point.
  void Unlocked() { Disc().oldFlag = 0; }
  // A normal locked call (old flag 1).
  void Locked() {
    Disc().oldFlag = 1;
    Disc().newFlag = 0;
  }
  // The detection pass of a step from t0 to t1 (old and new flag 2).
  void Detecting(double t0 = 0.0, double t1 = 0.0) {
    Disc().oldFlag = 2;
    Disc().newFlag = 2;
    Disc().timeAtLastStep = t0;
    Disc().timeAtThisStep = t1;
  }
  int NewFlag() { return Disc().newFlag; }
};

}  // namespace tables_test
