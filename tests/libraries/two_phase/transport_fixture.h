// Fixture of the transport tests: a system with the two-phase library
// started, fluid instances of the catalogue whose transport models ask the
// core for their state properties, densities at (T, p) from the instance's
// Helmholtz equation (helmholtz_core.h), and the published check values.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/libraries/two_phase/helmholtz_core.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"

namespace transporttest {

class TransportTest : public tvktest::HelmholtzTest {
 protected:
  // First block of a new instance of catalogue number `number` (1-based).
  int NewBlock(int number, int variant = 1) { return FirstBlock(Create(number, variant, ++tag_)); }
  // First block of an instance of `number` whose equation is Helmholtz
  // slot `slot` (any variant when slot < 0).
  int BlockWithSlot(int number, int slot) {
    if (slot < 0) return NewBlock(number);
    const auto [found, variant] = VariantOf(slot);
    EXPECT_EQ(found, number) << "slot " << slot;
    return NewBlock(number, variant);
  }
};

// The crossover enhancement's parameters of a usual fluid, for a block
// whose fluid has none.
inline void SetCrossoverParameters(tpf_props_block &b) {
  b.crit_nu = 0.63;
  b.crit_gamma = 1.239;
  b.crit_nu_gamma = 0.63 / 1.239;
  b.crit_RD = 1.03;
  b.crit_xi0 = 1.94e-10;
  b.crit_inv_Gamma = 1 / 0.0496;
  b.crit_qD = 2e9;
  b.crit_Tref = 1.5 * b.T_c;
}

// One published check value (extract_transport_check_values.py).
struct CheckValue {
  int number;
  std::string quantity, source, kind;
  double T, rho, p, value, step;
  int slot;
  std::string Describe() const {
    std::ostringstream s;
    s << "fluid " << number << " " << quantity << " " << source << " " << kind << " T " << T
      << (rho >= 0 ? " rho " : " p ") << (rho >= 0 ? rho : p);
    return s.str();
  }
};

inline std::vector<CheckValue> CheckValues(int number, const std::string &quantity,
                                           const std::string &source) {
  std::ifstream in(std::string(TVK_SOURCE_DIR) +
                   "/tests/libraries/two_phase/data/transport_check_values.txt");
  std::vector<CheckValue> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    CheckValue c;
    w >> c.number >> c.quantity >> c.source >> c.kind >> c.T >> c.rho >> c.p >> c.value >> c.step >>
        c.slot;
    if (c.number == number && c.quantity == quantity && c.source == source) out.push_back(c);
  }
  return out;
}

}  // namespace transporttest
