// The ODE driver on the explicit test model (slopeode, linked with the
// explicit template): a batch run from the start to the final time restarts
// the solver at every switch of the square-wave anchor, and the rows around
// each switch follow the discontinuity printout option, and a host's
// communication steps each start the solver afresh. The truth is the
// closed-form motion of the two masses and the anchor's switching times.
// (The interrupt flag on this model is covered by the template's tests.)
#include <cmath>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/runstats.h"
#include "tests/template/model_harness.h"

namespace tmpltest {
namespace {

class OdeModelRun : public ModelTest {
 protected:
  OdeModelRun() : ModelTest("slopeode") {}

  // Indexes of the rows whose time lies within 1e-12 of s (print times
  // are multiples of the recorded interval, a few units in the last place
  // above the round numbers).
  std::vector<size_t> RowsNear(double s) const {
    std::vector<size_t> rows;
    for (size_t i = 0; i < host_.rows.size(); ++i)
      if (std::fabs(host_.rows[i][0] - s) <= 1e-12) rows.push_back(i);
    return rows;
  }

  // The rows at the multiples of the print interval 0.01, start and end
  // included, and nothing else.
  void ExpectOneRowPerPrintTime() const {
    ASSERT_EQ(host_.rows.size(), 401u);
    for (size_t i = 0; i < host_.rows.size(); ++i)
      EXPECT_NEAR(host_.rows[i][0], 0.01 * double(i), 1e-9);
  }

  // Every row on the closed-form motion of both masses.
  void ExpectClosedFormMotion() const {
    const Deviation deviation = CompareWithTruth(host_.rows);
    EXPECT_LT(deviation.position, 2e-6);
    EXPECT_LT(deviation.velocity, 4e-5);
  }
};

constexpr double kFinalTime = 4.0;
constexpr int kAnchor = 1;  // anchor position (SQW00) in the variable array

TEST_F(OdeModelRun, BatchRunRestartsOnceAtEverySwitchOfTheAnchor) {
  SetUpModel();
  ASSERT_EQ(Init(), 0) << host_.Err();
  ASSERT_EQ(OXTALdoAStep2(kFinalTime, 0, 0, nullptr, nullptr), 0) << host_.Err();
  const std::vector<double> switches = slopetruth::Switches(kFinalTime);
  ASSERT_EQ(switches.size(), 4u);
  // The start of the request counts one, and every switch one more.
  EXPECT_EQ(GetGlobalSystem()->runStats->discontinuities, int64_t(switches.size()) + 1);
  // Without the printout: one row per print time, none added at a switch.
  ExpectOneRowPerPrintTime();
  for (double s : switches) EXPECT_EQ(RowsNear(s).size(), 1u) << "switch at " << s;
  ExpectClosedFormMotion();
  EXPECT_EQ(Terminate(), 0);
}

TEST_F(OdeModelRun, DiscontinuityPrintoutAddsTheRowsBeforeAndAfterEverySwitch) {
  SetUpModel();
  Options options;
  options.discontinuityPrintout = 1;
  ASSERT_EQ(Init(options), 0) << host_.Err();
  ASSERT_EQ(OXTALdoAStep2(kFinalTime, 0, 0, nullptr, nullptr), 0) << host_.Err();
  const std::vector<double> switches = slopetruth::Switches(kFinalTime);
  EXPECT_EQ(GetGlobalSystem()->runStats->discontinuities, int64_t(switches.size()) + 1);
  // The print rows; one more at the start of the request (the fresh start
  // prints its state); two at every switch: the last state before it and
  // the first state after it; and one before the end of the request, which
  // the model marks as a timed event of its own (the co-simulation sample
  // time), where the solver stops without a restart.
  EXPECT_EQ(host_.rows.size(), 401u + 1u + 2u * switches.size() + 1u);
  for (double s : switches) {
    SCOPED_TRACE(s);
    const std::vector<size_t> near = RowsNear(s);
    ASSERT_EQ(near.size(), 3u);
    const std::vector<double> &before = host_.rows[near[0]];
    const std::vector<double> &after = host_.rows[near[1]];
    // The last state before the switch is written at its time, the restart
    // happens at the first double after it; the print row follows.
    EXPECT_EQ(before[0], s);
    EXPECT_EQ(after[0], std::nextafter(s, 2.0 * s));
    EXPECT_GT(host_.rows[near[2]][0], after[0]);
    // The anchor holds its old level in the row before and its new level in
    // the row after.
    EXPECT_EQ(before[1 + kAnchor], slopetruth::Anchor(s - 1e-9));
    EXPECT_EQ(after[1 + kAnchor], slopetruth::Anchor(s));
    EXPECT_NE(before[1 + kAnchor], after[1 + kAnchor]);
  }
  const std::vector<size_t> end = RowsNear(kFinalTime);
  ASSERT_EQ(end.size(), 2u);
  EXPECT_EQ(host_.rows[end[0]][0], kFinalTime);
  EXPECT_EQ(host_.rows[end[1]][0], kFinalTime);
  // Times never go backwards, and every row follows the closed-form motion.
  for (size_t i = 1; i < host_.rows.size(); ++i)
    EXPECT_GE(host_.rows[i][0], host_.rows[i - 1][0]) << "row " << i;
  ExpectClosedFormMotion();
  EXPECT_EQ(Terminate(), 0);
}

// Communication steps of a host: every request is a run of its own (the
// template makes its end the final time), so each one starts the solver
// afresh and counts one discontinuity: the first at its start, every later
// one at the end of the request before it, which ends on a timed event and
// restarts there. The anchor switches fall on request ends; the next
// request starts after the switch.
TEST_F(OdeModelRun, CommunicationStepsStartAfreshAndKeepTheMotion) {
  SetUpModel();
  ASSERT_EQ(Init(), 0) << host_.Err();
  const double step = 0.25;
  const int requests = 16;
  for (int k = 1; k <= requests; ++k) {
    ASSERT_EQ(OXTALdoAStep2(k * step, 0, 0, nullptr, nullptr), 0) << "request " << k;
    EXPECT_EQ(GetGlobalSystem()->time, k * step);
  }
  EXPECT_EQ(GetGlobalSystem()->runStats->discontinuities, requests);
  ExpectOneRowPerPrintTime();
  ExpectClosedFormMotion();
  EXPECT_EQ(Terminate(), 0);
}

}  // namespace
}  // namespace tmpltest
