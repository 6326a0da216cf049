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
#include "libraries/two_phase/tpf_services.h"
#include "tests/runtime/kernel/kernel_fixture.h"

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
  // A bound instance of the simple water-like fluid: the model binding
  // gives a block of no known catalogue row (here R134a's block moved to
  // row 46, beyond the declared user rows).
  int SimpleFluidInstance(int tag = 1) {
    int k = Create(13, 2, tag), row = 12, state = 1, flag = 0, library = 0;
    B(F(k).first_block).row = 45;
    double aux = 0, T = 300;
    EXPECT_EQ(tpf_load_init2_(&row, &k, &aux, &T, &state, &flag, &library), 0);
    EXPECT_EQ(B(F(k).first_block).eos_code, 2);
    return k;
  }
  static tpf_props_block &B(int block) { return *tpf_get_first_props_(block); }
  static tpf_fluid_record &F(int instance) { return tpf_get_first_fluid_()[instance]; }
  // End of run, as the template does, keeping the system.
  static void EndRun() { TvkCallAtEnd(0); }
};

// Creatable catalogue variants (catalogue number and variant, both 1-based)
// whose equation-of-state code is one of `codes` and, when `rank` is not
// -1, whose rank is `rank`; `pureOnly` keeps the single-component rows.
inline std::vector<std::pair<int, int>> VariantsWithCode(std::initializer_list<int> codes,
                                                         bool pureOnly = false, int rank = -1) {
  std::vector<std::pair<int, int>> out;
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    const int n = int(tpf::kFluidInfo[row][0]);
    if (pureOnly && n != 1) continue;
    for (int v = 0; v < tpf::kVariantCount[row]; ++v) {
      const double *variant = &tpf::kFluidInfo[row][2 * n + 4 + 19 * v];
      if (!tpf::kVariantAvailable[row][v] || (rank != -1 && int(variant[1]) != rank)) continue;
      for (int c : codes)
        if (int(variant[0]) == c) out.push_back({row + 1, v + 1});
    }
  }
  return out;
}

// The first creatable variant with equation-of-state code `code` and rank
// `rank` (catalogue number and variant, both 1-based), or {0, 0}.
inline std::pair<int, int> VariantOf(int code, int rank) {
  const auto found = VariantsWithCode({code}, false, rank);
  return found.empty() ? std::pair<int, int>{0, 0} : found.front();
}

}  // namespace tpftest
