// Fixture of the expression, store and units tests: a current system record
// (released like the template does), captured messages, and helpers to parse
// and evaluate.
#ifndef TVK_TESTS_PARAMETERS_PARAMS_FIXTURE_H
#define TVK_TESTS_PARAMETERS_PARAMS_FIXTURE_H

#include "runtime/parameters/expression.h"
#include "runtime/parameters/global_params.h"
#include "tests/runtime/kernel/kernel_fixture.h"

#include <cmath>

#include <string>
#include <vector>

namespace tvktest {

class ParamsTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(1, 1, 1);
    SetGlobalParamReadFile(1);  // tests of the files clear it
  }

  // Parses with the given argument names; -1 on failure.
  static int Parse(const std::string &text, std::vector<std::string> names = {}, int checkNames = 1,
                   int quiet = 0) {
    std::vector<char *> raw;
    for (std::string &n : names) raw.push_back(n.data());
    return CheckExpressionAndTokensQuietly(nullptr, text.c_str(), static_cast<int>(raw.size()),
                                           raw.empty() ? nullptr : raw.data(), checkNames, quiet);
  }

  // Parses, evaluates once and releases; NaN when the parse fails.
  static double Value(const std::string &text, std::vector<std::string> names = {},
                      std::vector<double> values = {}) {
    const int h = Parse(text, std::move(names));
    if (h < 0) return std::nan("");
    double v = 0.0;
    expeval_(&h, values.data(), &v);
    expfree_(&h);
    return v;
  }

  DiscontinuityHandling &Disc() { return *system_->discontinuityHandling; }

  // Kernel discontinuity mode of the next evaluations.
  void InitialisationCall() {
    Disc().oldFlag = 0;
    Disc().newFlag = 0;
  }
  void NormalCall() {
    Disc().oldFlag = 1;
    Disc().newFlag = 0;
  }
  void DetectionCall() {
    Disc().oldFlag = 2;
    Disc().newFlag = 2;
  }
  bool LocateRequested() { return Disc().newFlag == 3; }
};

}  // namespace tvktest

#endif
