// Fixture of the kernel run-service tests: a current system record of a
// given size whose instantiation line is already cleared from the captured
// output.
#pragma once
#include "tests/runtime/kernel/kernel_fixture.h"

namespace tvktest {
template <int States, int Variables, int Unknowns>
class SystemTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(States, Variables, Unknowns);
    ClearCaptured();
  }
};
}  // namespace tvktest
