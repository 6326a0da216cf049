// The velmara gripper example as its design fixes it (examples/velmara/
// DESIGN.md, section 5), independently of our code: the rows of a results
// file read back, and the two equilibria the gripper rests in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmaradesign {

using Rows = std::vector<std::vector<double>>;

// v[s] of a results row (the time is column 0).
struct Row {
  const std::vector<double> &r;
  double operator[](int slot) const { return r[size_t(slot) + 1]; }
  double t() const { return r[0]; }
};

// The row whose time is nearest to t.
inline const std::vector<double> &RowAt(const Rows &rows, double t) {
  return *std::min_element(rows.begin(), rows.end(), [t](const auto &a, const auto &b) {
    return std::abs(a[0] - t) < std::abs(b[0] - t);
  });
}

// Gripper closed on the supply pressure (valve open, at rest).
inline void ExpectClosed(const Row &v) {
  SCOPED_TRACE(v.t());
  EXPECT_NEAR(v[314], 8.9490e-3, 1e-6);           // piston
  EXPECT_NEAR(v[189], 8.9261, 5e-5);              // lower jaw, degree
  EXPECT_NEAR(v[270], -8.9261, 5e-5);             // upper jaw
  EXPECT_NEAR(v[263] - v[182], 21.381e-3, 1e-6);  // tip gap
  EXPECT_NEAR(v[381], 67.889, 5e-4);              // spring force
}

// Gripper open, the slider resting on the lower cushion (valve closed).
inline void ExpectOpen(const Row &v) {
  SCOPED_TRACE(v.t());
  EXPECT_NEAR(v[314], -3.583e-5, 5e-9);
  EXPECT_NEAR(v[263] - v[182], 40.08e-3, 5e-6);
}

}  // namespace velmaradesign
