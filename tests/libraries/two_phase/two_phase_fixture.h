// Fixture of the two-phase library tests: a current system record with the
// family globals started, message capture, and helpers that create fluid
// instances of the built-in catalogue.
#pragma once
#include <string>

#include "libraries/two_phase/cpexp.h"
#include "libraries/two_phase/tpf_catalogue_data.h"
#include "libraries/two_phase/tpf_registry.h"
#include "runtime/kernel/kernel_fixture.h"

namespace tpftest {

class TwoPhaseTest : public tvktest::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(0, 0, 0);
    tpf_common_start_();
    ClearCaptured();
  }

  // Creates an instance of catalogue number `number` (1-based).
  int Create(int number, int variant = 1, int tag = 1, int submodel = 7) {
    return tpftvk_props_init_2_(&number, &tag, &variant, &submodel);
  }
  static tpf_props_block &B(int block) { return *tpf_get_first_props_(block); }
  static tpf_fluid_record &F(int instance) { return tpf_get_first_fluid_()[instance]; }
  // End of run, as the template does, keeping the system.
  static void EndRun() { TvkCallAtEnd(0); }
};

}  // namespace tpftest
