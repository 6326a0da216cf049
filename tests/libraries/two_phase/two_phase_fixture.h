// Fixture of the two-phase library tests: a current system record with the
// family globals started, message capture, and helpers that create fluid
// instances of the built-in catalogue.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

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

// Creatable catalogue variants (catalogue number and variant, both 1-based)
// whose equation-of-state code is one of `codes`; `pureOnly` keeps the
// single-component rows.
inline std::vector<std::pair<int, int>> VariantsWithCode(std::initializer_list<int> codes,
                                                         bool pureOnly = false) {
  std::vector<std::pair<int, int>> out;
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    const int n = int(tpf::kFluidInfo[row][0]);
    if (pureOnly && n != 1) continue;
    for (int v = 0; v < tpf::kVariantCount[row]; ++v) {
      const int code = int(tpf::kFluidInfo[row][2 * n + 4 + 19 * v]);
      for (int c : codes)
        if (code == c && tpf::kVariantAvailable[row][v]) out.push_back({row + 1, v + 1});
    }
  }
  return out;
}

}  // namespace tpftest
