// The warnings of the integrators for discontinuities that a detection
// evaluation reported and that could not be located, read back from the
// text they printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tvk::test {

// Where each warned discontinuity lies: (the last time the model was found
// without one, the start of the step that no probe could get behind), in the
// order printed.
struct UnlocatedWarning {
  double cleared, start;
};

inline std::vector<UnlocatedWarning> UnlocatedWarnings(const std::string &text) {
  static const std::string head =
      "\nWarning: a discontinuity could not be located: it lies between\nt=";
  static const std::string middle = ", the last time the model was found without one, and t=";
  std::vector<UnlocatedWarning> found;
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const char *p = text.c_str() + at + head.size();
    char *end = nullptr;
    UnlocatedWarning w{};
    w.cleared = std::strtod(p, &end);
    if (text.compare(size_t(end - text.c_str()), middle.size(), middle) != 0) break;
    w.start = std::strtod(end + middle.size(), nullptr);
    found.push_back(w);
  }
  return found;
}

// Discontinuities that samples at the given times brought up after the
// check of their step: those of one step are landed on at the next step,
// which no probe gets behind, and said there from the first sample time of
// that step on. Every sample but one at the end (no step after it) lies in
// a bracket, and every bracket starts at a sample.
inline void ExpectLateSamplesSaid(const std::string &text, const std::vector<double> &samples) {
  const std::vector<UnlocatedWarning> warnings = UnlocatedWarnings(text);
  ASSERT_FALSE(warnings.empty()) << text;
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(warnings[0].cleared, samples[0]) << text;
  size_t covered = 0;
  for (double ts : samples) {
    bool in = false;
    for (const UnlocatedWarning &w : warnings) in |= w.cleared <= ts && ts < w.start;
    covered += in;
  }
  EXPECT_GE(covered + 1, samples.size()) << text;
  for (const UnlocatedWarning &w : warnings) {
    bool atSample = false;
    for (double ts : samples) atSample |= w.cleared == ts;
    EXPECT_TRUE(atSample) << w.cleared << "\n" << text;
  }
}

}  // namespace tvk::test
