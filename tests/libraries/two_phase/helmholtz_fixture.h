// Fixture of the Helmholtz tests: a system record with the Helmholtz
// records started and the store loaded, and the reference values of the
// independent Python implementation (tools/two_phase/helmholtz_ref.py).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/kernel/discontinuity.h"
#include "libraries/two_phase/generated/helmholtz_eos_info.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"
#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace tvktest {

class HelmholtzTest : public tpftest::TwoPhaseTest {
 protected:
  void SetUp() override {
    TwoPhaseTest::SetUp();
    init_eos_();
    init_cp_info_();
    ClearCaptured();
  }
  // The catalogue number (1-based) and variant whose equation is Helmholtz
  // slot `slot` (eos code 3), or {0, 0} when no creatable variant uses it.
  static std::pair<int, int> VariantOf(int slot) { return tpftest::VariantOf(3, slot); }
  // A fluid instance evaluated with slot `slot`; returns its first block
  // (-1 when no creatable variant uses the slot).
  int BlockOf(int slot) {
    const auto [number, variant] = VariantOf(slot);
    if (number == 0) return -1;
    return F(Create(number, variant, ++tag_)).first_block;
  }
  // A bound instance of catalogue number `number` (1-based) and variant:
  // binding sets up the saturation curves of its table.
  int BoundInstance(int number, int variant) {
    int k = Create(number, variant, ++tag_), row = number - 1, state = 1, flag = 0, library = 0;
    double aux = 0, T = 300;
    EXPECT_EQ(tpf_load_init2_(&row, &k, &aux, &T, &state, &flag, &library), 0)
        << number << "/" << variant;
    return k;
  }
  int BoundBlock(int number, int variant) { return F(BoundInstance(number, variant)).first_block; }
  // The bound instance of the variant using slot `slot` (eos code 3), or 0.
  int BoundInstanceOf(int slot) {
    const auto [number, variant] = VariantOf(slot);
    return number == 0 ? 0 : BoundInstance(number, variant);
  }
  // Its first block, or -1.
  int Bound(int slot) {
    const int k = BoundInstanceOf(slot);
    return k == 0 ? -1 : F(k).first_block;
  }
  int tag_ = 100;
  TPF_helm &Store() { return *tpf_get_helm_(); }
  TPF_h1 &H1() { return *start_h1_(); }
  // Fills user slot `to` with the row of slot `from`, changing what `edit`
  // changes in the row (positions of the eos_info layout).
  template <class Edit>
  void FillUserSlot(int to, int from, Edit edit) {
    double row[tvk::helm::kEosRowLength];
    for (int i = 0; i < tvk::helm::kEosRowLength; ++i) row[i] = tvk::helm::eos_info[from][i];
    edit(row);
    tvk::helm::LoadSlot(Store(), to, row);
  }
  // Position of the precomputed-power flag (and, after it, the base-change
  // type) in a row.
  static int FlagPosition(const double *row) { return 3 + 4 * int(row[1]) + 9 * int(row[2]); }
};

// The fixture of the flashes: a discontinuity record whose old flag is 0,
// so that results may be memorised (not a normal evaluation).
class FlashTest : public HelmholtzTest {
 protected:
  void SetUp() override {
    HelmholtzTest::SetUp();
    if (!system_->discontinuityHandling) CreateDiscontinuityHandling(system_);
    GetFlagAddresses(&oldFlag_, &newFlag_);
    *oldFlag_ = 0;
  }
  int *oldFlag_ = nullptr, *newFlag_ = nullptr;
};

// Slots holding equations of one fluid, and how closely they agree.
struct OneFluidGroup {
  std::vector<int> slots;
  double tolerance;
};
inline const OneFluidGroup kOneFluidGroups[] = {
    {{3, 4, 5}, 0.005}, {{12, 13, 45}, 0.005}, {{6, 7}, 0.005}, {{25, 26}, 0.005},
    {{19, 41}, 0.005},  {{31, 43}, 0.005},     {{22, 44}, 0.02}};

// The published saturation values of the Helmholtz slots (the lines "sat"
// of data/helmholtz_check_values.txt): p or T, or a phase's density (mol/l
// of the source's molar mass), at T (T 0: at p); to one unit of the last
// digit printed (step); whether the source took it from an ancillary
// equation.
struct PublishedSaturation {
  int slot;
  std::string quantity, phase;
  double T, p, value, step;
  bool ancillary;
};
inline std::vector<PublishedSaturation> ReadPublishedSaturation() {
  std::ifstream in(std::string(TVK_SOURCE_DIR) +
                   "/tests/libraries/two_phase/data/helmholtz_check_values.txt");
  std::vector<PublishedSaturation> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind != "sat") continue;
    PublishedSaturation row;
    int ancillary;
    double Msource;
    words >> row.slot >> row.quantity >> row.phase >> row.T >> row.p >> row.value >> row.step >>
        ancillary >> Msource;
    row.ancillary = ancillary != 0;
    rows.push_back(row);
  }
  return rows;
}

// One line of the reference file, split into its words.
struct ReferenceLine {
  std::string kind;
  std::vector<std::string> words;
  double Number(size_t i) const { return std::stod(words.at(i)); }
};

inline std::vector<ReferenceLine> ReadReference(const std::string &kind) {
  std::ifstream in(std::string(TVK_SOURCE_DIR) +
                   "/tests/libraries/two_phase/data/helmholtz_reference.txt");
  std::vector<ReferenceLine> lines;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    ReferenceLine line;
    words >> line.kind;
    if (line.kind != kind) continue;
    for (std::string w; words >> w;) line.words.push_back(w);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tvktest
