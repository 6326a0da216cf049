// Events through the ODE driver: timed and located switches, restarts that
// change states, samples, panic step reductions, minimal discontinuity
// handling and the limit on consecutive restarts, each checked against the
// exact solution of its model.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/runtime/solvers/ode_test_model.h"
#include "tests/runtime/solvers/unlocated_warnings.h"
#include "runtime/solvers/ode_driver.h"

namespace {

using tvk::test::OdeTestModel;

const double kEps = std::numeric_limits<double>::epsilon();

void Decay(double, const double *y, double *dy) { dy[0] = -y[0]; }

// Times of the branches-free evaluations after the start: the restarts.
std::vector<double> RestartTimes(const std::vector<std::pair<double, int>> &seen) {
  std::vector<double> times;
  for (size_t k = 1; k < seen.size(); ++k)
    if (seen[k].second == 0) times.push_back(seen[k].first);
  return times;
}

// y' = u, where a source switches u from 0 to 1 at the time T; it reports
// the event as timed (distim_) or as smooth timed (sdistim_), which a run to
// the final time treats as timed.
class SwitchedSource {
 public:
  SwitchedSource(double T, bool smooth) : T_(T), smooth_(smooth) {}
  void operator()(double t, const double *, double *dy, int *flag) {
    if (*flag == 0) on_ = t >= T_;  // branches free: from the current time
    if (smooth_)
      sdistim_(&T_);
    else
      distim_(&T_);
    dy[0] = on_ ? 1.0 : 0.0;
  }

 private:
  double T_;
  bool smooth_;
  bool on_ = false;
};

TEST(OdeEvents, TimedEventRestartsJustAfterItsTime) {
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth timed" : "timed");
    OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 0.0; });
    const double T = 0.35;
    m.submodels.push_back(SwitchedSource(T, smooth));
    std::vector<std::pair<double, int>> seen;
    m.submodels.push_back(
        [&](double t, const double *, double *, int *flag) { seen.emplace_back(t, *flag); });
    m.Configure(0.1, 1e-9, 1.0, 0.0, 1);  // with the discontinuity printout
    ASSERT_EQ(m.Init(0.0, {0.0}), 1);
    ASSERT_EQ(m.Run(1.0), 1);
    // One restart, at the double just above T.
    const std::vector<double> restarts = RestartTimes(seen);
    ASSERT_EQ(restarts.size(), 2u);  // the start of the request, then the event
    EXPECT_EQ(restarts[1], std::nextafter(T, 1.0));
    EXPECT_EQ(m.system->runStats->discontinuities, 2);
    // Rows: the print times, the row just before the event and the row at
    // the restart, all on y = max(0, t - T).
    bool before = false, after = false;
    for (const auto &row : m.rows) {
      EXPECT_NEAR(row.y[0], std::fmax(0.0, row.t - T), 1e-9) << "t=" << row.t;
      before |= row.t == T;
      after |= row.t == std::nextafter(T, 1.0);
    }
    EXPECT_TRUE(before);
    EXPECT_TRUE(after);
    EXPECT_NEAR(m.states()[0], 0.65, 1e-9);
  }
}

TEST(OdeEvents, TimedEventAtAPrintTime) {
  // The print time P gets its row from the state before the event; with the
  // printout a second row at P follows, then the restart row.
  OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 0.0; });
  const double interval = 0.25 * (1.0 + 10.0 * kEps);
  const double P = interval + interval;  // the second print time
  m.submodels.push_back(SwitchedSource(P, false));
  m.Configure(0.25, 1e-9, 1.0, 0.0, 1);
  ASSERT_EQ(m.Init(0.0, {0.0}), 1);
  ASSERT_EQ(m.Run(1.0), 1);
  std::vector<size_t> atP;
  for (size_t k = 0; k < m.rows.size(); ++k)
    if (m.rows[k].t == P) atP.push_back(k);
  ASSERT_EQ(atP.size(), 2u);
  EXPECT_EQ(m.rows[atP[0]].y[0], 0.0);
  EXPECT_EQ(m.rows[atP[1]].y[0], 0.0);
  ASSERT_GT(m.rows.size(), atP[1] + 1);
  EXPECT_EQ(m.rows[atP[1] + 1].t, std::nextafter(P, 1.0));
  EXPECT_NEAR(m.states()[0], 1.0 - P, 1e-9);
}

// A timed event a few roundings before a print time P (the summed output
// times drift a few roundings past a time the model names): P comes after
// the event, so its row holds the state after it, with the printout or
// without, and no row comes before a row written earlier. The state jumps
// from 0 to 1 at the event (the model changes it at the restart). The
// landing took every print time within its margin after the switch from
// the state before it (P's row held 0), and with the printout wrote the row
// just before the event after P's row.
TEST(OdeEvents, APrintTimeAFewRoundingsAfterAnEventHoldsTheStateAfterIt) {
  const double interval = 0.1 * (1.0 + 10.0 * kEps);  // the recorded interval
  double P = 0.0;
  for (int k = 0; k < 4; ++k) P += interval;  // the fourth print time, summed
  for (const int roundings : {1, 2, 5}) {
    for (const int printout : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << roundings << " roundings, printout " << printout);
      double T = P;
      for (int k = 0; k < roundings; ++k) T = std::nextafter(T, 0.0);
      ASSERT_LT(P - T, 1e-12 * P) << "within the margin of the output times";
      OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 0.0; });
      m.submodels.push_back([&m, T](double t, const double *, double *, int *flag) {
        if (*flag == 0 && t >= T) m.variables()[0] = 1.0;  // the jump, at the restart
        double event = T;
        distim_(&event);
      });
      m.Configure(0.1, 1e-9, 1.0, 0.0, printout);
      ASSERT_EQ(m.Init(0.0, {0.0}), 1);
      ASSERT_EQ(m.Run(1.0), 1);
      bool atP = false;
      for (size_t k = 0; k < m.rows.size(); ++k) {
        const double t = m.rows[k].t;
        if (k > 0) {
          EXPECT_GE(t, m.rows[k - 1].t) << "row " << k << " goes back in time";
        }
        EXPECT_EQ(m.rows[k].y[0], t > T ? 1.0 : 0.0) << "row " << k << " at t=" << t;
        atP |= t == P;
      }
      EXPECT_TRUE(atP) << "P's row";
      if (!printout) {
        EXPECT_EQ(m.rows.size(), 11u);  // the start and ten print times
      }
      EXPECT_EQ(m.states()[0], 1.0);
    }
  }
}

TEST(OdeEvents, LocatedSwitchLandsWithinUnitsInTheLastPlace) {
  // y' = +1 until y reaches 1, then -1: y = t, then 2 - t.
  OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 0.0; });
  bool up = true;
  std::vector<std::pair<double, int>> seen;
  m.submodels.push_back([&](double t, const double *y, double *dy, int *flag) {
    seen.emplace_back(t, *flag);
    if (*flag == 0) up = y[0] < 1.0;
    if (up && y[0] >= 1.0) {
      const int locate = 1;
      disloc_(&locate);
    }
    dy[0] = up ? 1.0 : -1.0;
  });
  m.Configure(0.25, 1e-9, 2.0);
  ASSERT_EQ(m.Init(0.0, {0.0}), 1);
  ASSERT_EQ(m.Run(2.0), 1);
  const std::vector<double> restarts = RestartTimes(seen);
  ASSERT_EQ(restarts.size(), 2u);
  EXPECT_NEAR(restarts[1], 1.0, 4 * kEps);
  for (const auto &row : m.rows)
    EXPECT_NEAR(row.y[0], row.t <= 1.0 ? row.t : 2.0 - row.t, 1e-9) << "t=" << row.t;
  EXPECT_NEAR(m.states()[0], 0.0, 1e-9);
  EXPECT_EQ(m.system->runStats->discontinuities, 2);
}

TEST(OdeEvents, BouncingBallRestartsWithTheChangedVelocity) {
  // h' = v, v' = -g; at h = 0 going down the velocity becomes -e v.
  const double g = 9.81, e = 0.8, h0 = 1.0;
  OdeTestModel m(2, [g](double, const double *y, double *dy) {
    dy[0] = y[1];
    dy[1] = -g;
  });
  m.submodels.push_back([&m, e](double, const double *y, double *, int *flag) {
    const bool falling = y[0] < 0.0 && y[1] < 0.0;
    if (*flag == 0 && falling) m.variables()[1] = -e * y[1];  // the bounce
    if (falling) {
      const int locate = 1;
      disloc_(&locate);
    }
  });
  std::vector<double> bounces;
  m.submodels.push_back([&bounces](double t, const double *, double *, int *flag) {
    if (*flag == 0) bounces.push_back(t);
  });
  const double tEnd = 2.5;
  m.Configure(0.05, 1e-10, tEnd);
  ASSERT_EQ(m.Init(0.0, {h0, 0.0}), 1);
  ASSERT_EQ(m.Run(tEnd), 1);
  // Impact times: t1 = sqrt(2 h0 / g), then every 2 e^k v1 / g.
  std::vector<double> impacts;
  const double v1 = std::sqrt(2.0 * g * h0);
  double t = v1 / g, v = v1;
  while (t < tEnd) {
    impacts.push_back(t);
    v *= e;
    t += 2.0 * v / g;
  }
  // bounces[0] and [1]: the initialisation and the start of the request.
  ASSERT_EQ(bounces.size(), impacts.size() + 2);
  for (size_t k = 0; k < impacts.size(); ++k) EXPECT_NEAR(bounces[k + 2], impacts[k], 1e-7);
  EXPECT_EQ(m.system->runStats->discontinuities, static_cast<int64_t>(impacts.size()) + 1);
  // Energy after the last bounce: v^2 + 2 g h = (e^k v1)^2.
  const double energy = m.states()[1] * m.states()[1] + 2.0 * g * m.states()[0];
  EXPECT_NEAR(energy, std::pow(std::pow(e, impacts.size()) * v1, 2), 1e-6);
}

TEST(OdeEvents, SampleAndHoldTakesItsSamplesAtTheSampleTimes) {
  // y' = -u, u = y sampled every Ts: y((k+1) Ts) = (1 - Ts) y(k Ts).
  const double Ts = 0.25;
  OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 0.0; });
  double held = 0.0, next = 0.0;
  std::vector<double> sampleTimes;
  m.submodels.push_back([&](double t, const double *y, double *dy, int *) {
    if (tvksample_(&next)) {
      held = y[0];
      sampleTimes.push_back(t);
      next += Ts;
    }
    distim_(&next);  // the held value changes at the next sample
    dy[0] = -held;
  });
  m.Configure(0.1, 1e-10, 1.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  ASSERT_EQ(m.Run(1.0), 1);
  ASSERT_GE(sampleTimes.size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(sampleTimes[k], k * Ts);
  for (const auto &row : m.rows) {
    const double k = std::floor(row.t / Ts * (1.0 - 1e-12));
    const double yk = std::pow(1.0 - Ts, k);
    EXPECT_NEAR(row.y[0], yk * (1.0 - (row.t - k * Ts)), 1e-9) << "t=" << row.t;
  }
  EXPECT_NEAR(m.states()[0], std::pow(1.0 - Ts, 4), 1e-9);
}

// A sampling submodel that announces no timed event: the solver steps over
// the sample times and takes each sample afterwards, on the interpolated
// state at the sample time, after the rows of the earlier print times.
// With y' = 1 from 0 the state at every time is the time itself.
struct UnannouncedSampler {
  double period;
  double next;
  std::vector<std::pair<double, double>> samples;  // (time, sampled state)
  std::vector<std::pair<char, double>> log;        // 'r' row, 's' sample
  explicit UnannouncedSampler(double Ts) : period(Ts), next(Ts) {}
  void operator()(double t, const double *y, double *, int *) {
    if (tvksample_(&next) && t == next) {
      samples.emplace_back(t, y[0]);
      log.emplace_back('s', t);
      next += period;
    }
  }
};

void Ramp(double, const double *, double *dy) { dy[0] = 1.0; }

TEST(OdeEvents, SampleInsideAStepIsTakenOnTheInterpolatedState) {
  OdeTestModel m(1, Ramp);
  UnannouncedSampler sampler(0.35);
  m.submodels.push_back(
      [&](double t, const double *y, double *dy, int *flag) { sampler(t, y, dy, flag); });
  m.onRow = [&](double t) { sampler.log.emplace_back('r', t); };
  m.Configure(0.1, 1e-8, 2.0);
  ASSERT_EQ(m.Init(0.0, {0.0}), 1);
  ASSERT_EQ(m.Run(2.0), 1);
  // The sample times the submodel asked for, each sampled once, on the
  // state at that time. Samples are taken up to the end of the solver's last
  // step, which may lie beyond the end of the request (here 2.1 when the
  // last step passes it).
  std::vector<double> expected;
  for (double ts = 0.35; ts <= 2.0; ts += 0.35) expected.push_back(ts);
  ASSERT_GE(sampler.samples.size(), expected.size());
  ASSERT_LE(sampler.samples.size(), expected.size() + 1);
  expected.push_back(expected.back() + 0.35);
  for (size_t k = 0; k < sampler.samples.size(); ++k) {
    EXPECT_EQ(sampler.samples[k].first, expected[k]);
    EXPECT_NEAR(sampler.samples[k].second, expected[k], 1e-12);
  }
  // The solver's steps outgrow the sample period, so samples fall inside
  // steps; still every row before a sample time comes before its sample,
  // and each print time has one row, the last one included (its row is
  // written before the sample at 2.1 in the same step).
  EXPECT_GT(m.system->runStats->maxStepUsed, 0.35);
  for (size_t i = 0; i < sampler.log.size(); ++i)
    for (size_t j = i + 1; j < sampler.log.size(); ++j)
      EXPECT_LE(sampler.log[i].second, sampler.log[j].second * (1.0 + 1e-12))
          << sampler.log[i].first << " at " << sampler.log[i].second << " before "
          << sampler.log[j].first << " at " << sampler.log[j].second;
  EXPECT_EQ(m.rows.size(), 21u);
  for (const auto &row : m.rows) EXPECT_NEAR(row.y[0], row.t, 1e-12);
}

TEST(OdeEvents, DiscontinuityAfterASampleIsReportedAsLateOnceAndSaidAtEachLanding) {
  tvk::test::PrintCapture text;
  OdeTestModel m(1, Ramp);
  UnannouncedSampler sampler(0.35);
  int stored = 0;
  m.submodels.push_back(
      [&](double t, const double *y, double *dy, int *flag) { sampler(t, y, dy, flag); });
  // A second submodel switches on the number of samples taken, which a
  // detection evaluation after the sample sees changed.
  m.submodels.push_back([&](double, const double *, double *, int *) {
    int taken = static_cast<int>(sampler.samples.size());
    disimp_(&taken, &stored);
  });
  m.Configure(0.1, 1e-8, 2.0);
  ASSERT_EQ(m.Init(0.0, {0.0}), 1);
  ASSERT_EQ(m.Run(2.0), 1);
  ASSERT_GE(sampler.samples.size(), 3u);
  EXPECT_EQ(sampler.samples[0].first, 0.35);
  const std::string &out = text.text();
  const std::string warning =
      "Be careful!\nA discontinuity has been registered too late.\n"
      "No discontinuities were registered in the step\n"
      "but one was registered after a sample was taken\nat time 0.35\n"
      "This message will only be printed once.\n";
  EXPECT_NE(out.find(warning), std::string::npos) << out;
  size_t count = 0;
  for (size_t at = out.find("Be careful!"); at != std::string::npos;
       at = out.find("Be careful!", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
  // The late switch is still handled: the solution stays on y = t.
  EXPECT_NEAR(m.states()[0], 2.0, 1e-9);
  // Each late switch is said where it is landed on.
  std::vector<double> times;
  for (const auto &sample : sampler.samples) times.push_back(sample.first);
  tvk::test::ExpectLateSamplesSaid(out, times);
}

TEST(OdeEvents, PanicRequestRetriesWithATenthOfTheStep) {
  OdeTestModel m(1, [](double, const double *y, double *dy) { dy[0] = -y[0]; });
  std::vector<std::pair<double, int>> seen;
  bool armed = true;
  double panicAt = 0.0;
  m.submodels.push_back([&](double t, const double *, double *, int *flag) {
    seen.emplace_back(t, *flag);
    if (armed && *flag == 2 && t > 0.5) {
      armed = false;
      panicAt = t;
      stepdn_();
    }
  });
  m.Configure(1.0, 1e-8, 2.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  ASSERT_EQ(m.Run(2.0), 1);
  EXPECT_NEAR(m.states()[0], std::exp(-2.0), 1e-7);
  // The last accepted step before the panic and the retry after it.
  size_t k = 0;
  while (!(seen[k].first == panicAt && seen[k].second == 2)) ++k;
  double told = 0.0;
  for (size_t j = 0; j < k; ++j)
    if (seen[j].second == 2) told = seen[j].first;
  ASSERT_LT(k + 1, seen.size());
  EXPECT_NEAR(seen[k + 1].first - told, (panicAt - told) / 10.0, 1e-12);
}

TEST(OdeEvents, RepeatedPanicsEndTheRunWithTheirMessage) {
  tvk::test::PrintCapture text;
  OdeTestModel m(1, [](double, const double *y, double *dy) { dy[0] = -y[0]; });
  // A panic at every second accepted point: each one comes one step after
  // the previous one, and the twentieth such panic ends the run.
  int detections = 0;
  m.submodels.push_back([&detections](double, const double *, double *, int *flag) {
    if (*flag == 2 && ++detections % 2 == 1) stepdn_();
  });
  m.Configure(1.0, 1e-8, 2.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  EXPECT_EQ(IntegrateStep(m.system, 0.0, 2.0), 0);
  EXPECT_NE(text.text().find("problem with panic step reductions."), std::string::npos);
  EXPECT_LE(detections, 2 * 21 + 1);
}

TEST(OdeEvents, TwentyConsecutiveRestartsAreFatal) {
  tvk::test::PrintCapture text;
  OdeTestModel m(1, [](double, const double *y, double *dy) { dy[0] = -y[0]; });
  m.submodels.push_back([](double, const double *, double *, int *) {
    const int locate = 1;
    disloc_(&locate);  // a switch in every step
  });
  m.Configure(1.0, 1e-8, 2.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  try {
    IntegrateStep(m.system, 0.0, 2.0);
    ADD_FAILURE() << "no fatal exit";
  } catch (const tvk::FatalExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(text.text().find("There have been 20 consecutive restarts."), std::string::npos);
  DisableForce();
}

TEST(OdeEvents, MinimalHandlingNoticesAStateChangedByTheModel) {
  // A sawtooth whose model resets y to 0 at a restart once y reaches 1 and
  // never requests a discontinuity. Only minimal discontinuity handling,
  // which runs the model with free branches on a copy of the states after
  // each step, notices the change: the step ends there and the driver
  // restarts (within one maximum step of the reset time).
  for (int minimal : {0, 1}) {
    SCOPED_TRACE(minimal);
    OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 1.0; });
    m.submodels.push_back([&m](double, const double *y, double *, int *flag) {
      if (*flag == 0 && y[0] >= 1.0) m.variables()[0] = 0.0;
    });
    m.Configure(0.1, 1e-9, 2.5, 0.05);
    m.system->runParams->minDisHandling = minimal;
    ASSERT_EQ(m.Init(0.0, {0.0}), 1);
    ASSERT_EQ(m.Run(2.5), 1);
    if (minimal) {
      EXPECT_EQ(m.system->runStats->discontinuities, 3);
      EXPECT_GE(m.states()[0], 0.5 - 2 * 0.05);
      EXPECT_LE(m.states()[0], 0.5);
    } else {
      EXPECT_EQ(m.system->runStats->discontinuities, 1);
      EXPECT_NEAR(m.states()[0], 2.5, 1e-9);
    }
  }
}

TEST(OdeEvents, SmoothEventContinuesTheSolverAcrossCommunicationSteps) {
  // A co-simulation host asks for steps of 0.1 with unchanged inputs (the
  // template clears the cold-start flag): a smooth timed event at 0.35 then
  // lets the solver continue its history instead of restarting it.
  OdeTestModel m(1, Decay);
  const double T = 0.35;
  m.submodels.push_back([T](double, const double *, double *, int *) {
    double t = T;
    sdistim_(&t);
  });
  std::vector<std::pair<double, int>> seen;
  m.submodels.push_back(
      [&](double t, const double *, double *, int *flag) { seen.emplace_back(t, *flag); });
  m.Configure(0.1, 1e-9, 1.0);
  ASSERT_EQ(m.Init(0.0, {1.0}), 1);
  double t = 0.0;
  size_t firstOfNext = 0;
  for (int k = 1; k <= 9; ++k) {
    m.system->coldStart = 0;
    const double tEnd = 0.1 * k;
    if (k == 5) firstOfNext = seen.size();
    ASSERT_EQ(IntegrateStep(m.system, t, tEnd), 1);
    t = tEnd;
    EXPECT_NEAR(m.states()[0], std::exp(-tEnd), 1e-7) << "t=" << tEnd;
  }
  // The request after the event starts without a restart evaluation.
  ASSERT_LT(firstOfNext, seen.size());
  EXPECT_NE(seen[firstOfNext].second, 0);
  // Nine requests: only the first starts the solver afresh; each later one
  // goes on with its history (the one after the event as well).
  EXPECT_EQ(m.system->runStats->discontinuities, 1);
}

// A co-simulation host's requests of 10 or 50 ms that go on with the
// solver's history, on y' = +1 until y reaches the threshold s, then -1
// (y = t, then 2 s - t). The solver's steps grow long on this line, and the
// one that passes the end of a request meets the switch: 0.1 ms after the
// end (s = 0.5001), the request ends at its end all the same, with y = t
// there, and the switch is met once, at its time, in the next request;
// before the end (s = 0.4901, 0.9 ms before an end), it is located and
// landed on inside the request as ever. After every request the state is
// that of its end, and every row that of its print time.
TEST(OdeEvents, ASwitchAfterTheEndOfAContinuedRequestIsMetOnceAtItsTime) {
  for (const double threshold : {0.5001, 0.4901}) {
    for (const int hundredths : {1, 5}) {
      SCOPED_TRACE("switch at " + std::to_string(threshold) + ", requests of " +
                   std::to_string(hundredths) + " hundredths");
      OdeTestModel m(1, [](double, const double *, double *dy) { dy[0] = 0.0; });
      bool up = true;
      std::vector<std::pair<double, int>> seen;
      m.submodels.push_back([&](double t, const double *y, double *dy, int *flag) {
        seen.emplace_back(t, *flag);
        if (*flag == 0) up = up && y[0] < threshold;  // once down, down for good
        if (up && y[0] >= threshold) {
          const int locate = 1;
          disloc_(&locate);
        }
        dy[0] = up ? 1.0 : -1.0;
      });
      const auto exact = [threshold](double t) { return t <= threshold ? t : 2.0 * threshold - t; };
      m.Configure(0.01, 1e-9, 1.0);
      ASSERT_EQ(m.Init(0.0, {0.0}), 1);
      for (int k = hundredths; k <= 100; k += hundredths) {
        const double tEnd = k / 100.0;
        m.system->coldStart = 0;
        ASSERT_EQ(m.Run(tEnd), 1);
        EXPECT_NEAR(m.states()[0], exact(tEnd), 1e-9) << "after the request to " << tEnd;
      }
      ASSERT_EQ(m.rows.size(), 101u);
      for (size_t k = 0; k < m.rows.size(); ++k) {
        EXPECT_NEAR(m.rows[k].t, 0.01 * double(k), 1e-12);
        EXPECT_NEAR(m.rows[k].y[0], exact(m.rows[k].t), 1e-9) << "row at " << m.rows[k].t;
      }
      // One restart at the switch (the others start requests).
      int atTheSwitch = 0;
      for (double t : RestartTimes(seen)) atTheSwitch += std::fabs(t - threshold) < 1e-9;
      EXPECT_EQ(atTheSwitch, 1);
    }
  }
}

}  // namespace
