// Fixture of the Peng-Robinson, MBWR and simple-fluid tests: catalogue
// instances of a given equation-of-state code and rank with the saturation
// curves of their built-in tables, numerical derivatives, and the lines of
// the independent implementation's reference file.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/kernel/discontinuity.h"
#include "libraries/two_phase/models/mbwr.h"
#include "libraries/two_phase/models/peng_robinson.h"
#include "tests/libraries/two_phase/two_phase_fixture.h"
#include "runtime/tables/cubic_spline.h"

namespace tvktest {

class EosOtherTest : public tpftest::TwoPhaseTest {
 public:
  static std::pair<int, int> VariantOf(int code, int rank) {
    return tpftest::VariantOf(code, rank);
  }

 protected:
  void SetUp() override {
    TwoPhaseTest::SetUp();
    if (!system_->discontinuityHandling) CreateDiscontinuityHandling(system_);
  }

  // The first block of a new instance of that variant (-1 when none).
  int BlockOf(int code, int rank) {
    const auto [number, variant] = VariantOf(code, rank);
    if (number == 0) return -1;
    return F(Create(number, variant, ++tag_)).first_block;
  }
  int tag_ = 100;

  // The first block of a bound instance of that variant (-1 when none):
  // binding sets up the saturation curves of its built-in table (code 5:
  // Peng-Robinson, 1: MBWR), refined on the equation.
  int Bound(int code, int rank) {
    const auto [number, variant] = VariantOf(code, rank);
    if (number == 0) return -1;
    int k = Create(number, variant, ++tag_), row = number - 1, state = 1, flag = 0, library = 0;
    double aux = 0, T = 300;
    if (tpf_load_init2_(&row, &k, &aux, &T, &state, &flag, &library) != 0) return -1;
    return F(k).first_block;
  }
  static double M(int block) { return static_cast<double>(B(block).molar_mass); }
  static double Rs(int block) { return static_cast<double>(B(block).R_spec); }

  // Derivative of f at x: central differences with the relative steps h
  // and h/2, extrapolated (Richardson; error of order h^4).
  static double Diff(const std::function<double(double)> &f, double x, double h = 1e-5) {
    const double d = h * std::fabs(x);
    const double wide = (f(x + d) - f(x - d)) / (2 * d);
    const double narrow = (f(x + d / 2) - f(x - d / 2)) / d;
    return (4 * narrow - wide) / 3;
  }
};

// The lines of tests/libraries/two_phase/data/eos_other_reference.txt
// beginning with `kind`: the words before the colon, then the values.
struct ReferenceRow {
  std::vector<std::string> key;
  std::vector<double> values;
};
inline std::vector<ReferenceRow> ReferenceRows(const std::string &kind) {
  std::ifstream in(std::string(TVK_SOURCE_DIR) +
                   "/tests/libraries/two_phase/data/eos_other_reference.txt");
  std::vector<ReferenceRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (line.rfind(kind + " ", 0) != 0 || colon == std::string::npos) continue;
    ReferenceRow r;
    std::istringstream key(line.substr(kind.size(), colon - kind.size())),
        values(line.substr(colon + 1));
    for (std::string w; key >> w;) r.key.push_back(w);
    for (double v; values >> v;) r.values.push_back(v);
    rows.push_back(r);
  }
  return rows;
}

}  // namespace tvktest
