// Hostile values in the parameter data of the two example models, run end
// to end under the real OXTALRunner in temporary folders: every run ends at
// set-up with exit status 1 and a message naming the parameter, and the
// results file of the previous run stays byte for byte. Among the rows are
// values that once made a run loop for ever (a square-wave frequency that
// cannot move the time, a chamber below 0 K, a supply pressure of 1e300 Pa,
// a gas constant of 1e300) and values that once ended "normally" with
// results that are not numbers. The runs go in parallel threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/interfaces/run_support.h"

namespace {

struct Case {
  const char *model;                  // velmara or tossvik (their examples/ folders)
  const char *parameter;              // Data_Path in the parameter file
  const char *value;                  // the text put on its line of the data file
  std::vector<std::string> messages;  // in the output, in this order
};

// The line (from 0) of a parameter in the model's parameter file.
int LineOf(const e2e::ModelDirectory &dir, const std::string &parameter) {
  std::istringstream in(e2e::ReadText(dir.File("_.param")));
  int i = 0;
  for (std::string line; std::getline(in, line); ++i)
    if (line.size() > parameter.size() + 10 &&
        line.compare(line.size() - parameter.size() - 10, std::string::npos,
                     "Data_Path=" + parameter) == 0)
      return i;
  return -1;
}

struct Outcome {
  int line = -1;
  e2e::RunOutcome run;
  bool previousKept = false;
  double seconds = 0.0;
};

Outcome RunCase(const Case &c) {
  Outcome outcome;
  e2e::ModelDirectory dir(c.model, std::string("examples/") + c.model);
  for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
    std::filesystem::permissions(dir.File(suffix), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  outcome.line = LineOf(dir, c.parameter);
  if (outcome.line < 0) return outcome;
  dir.SetDataLine(outcome.line, c.value);
  const std::string previous = "results of an earlier run\n";
  dir.Write("_.results", previous);
  const auto start = std::chrono::steady_clock::now();
  outcome.run = e2e::RunRunner({dir.ModelPath()}, dir.Path());
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.previousKept = e2e::ReadText(dir.File("_.results")) == previous;
  return outcome;
}

TEST(HostileParameters, EndAtSetUpNamingTheParameter) {
  setenv("TVK", TVK_SOURCE_DIR, 1);  // the gas data files are found through it
  const std::string real = "a real value must be a finite number.";
  const std::string integer =
      "an integer value must be a number between -2147483648 and 2147483647.";
  const std::vector<Case> cases = {
      // velmara: square-wave source, jack, pressure source, body, valve.
      {"velmara",
       "SQW00_1.frequency",
       "1e300",
       {"Square wave period too short", "Parameter frequency = 1e+300.", "Fatal error in SQW00"}},
      {"velmara",
       "SQW00_1.frequency",
       "1e400-1e400",
       {"Parameter SQW00_1.frequency = nan (line", real}},
      {"velmara",
       "SQW00_1.frequency",
       "-1",
       {"Square wave frequency must be strictly positive.", "Parameter frequency = -1."}},
      {"velmara",
       "PNJ0002_1.chamber_temperature",
       "-1",
       {"Chamber temperature must be > 0.", "Parameter chamber_temperature = -1.",
        "Fatal error in PNJ0002"}},
      {"velmara",
       "PNCS001_1.gauge_pressure_at_port_1",
       "1e400-1e400",
       {"Parameter PNCS001_1.gauge_pressure_at_port_1 = nan (line", real}},
      {"velmara",
       "PLMDBOD0_1.mass",
       "1e300",
       {"mass must not exceed 1e30 kg.", "Parameter mass = 1"}},
      {"velmara",
       "PLMDBOD0_1.mass",
       "0",
       {"mass must be strictly positive.", "Parameter mass = 0."}},
      {"velmara",
       "PNSV341_1.number_of_positions",
       "1e400",
       {"Parameter PNSV341_1.number_of_positions = inf", integer}},
      {"velmara",
       "PNJ0002_1.gas_index",
       "0.5",  // an integer takes the value truncated: 0
       {"gas type index must be in range [1..99].", "Parameter gas_index = 0."}},
      // tossvik: pressure source, gas definition, valve opening, mass,
      // gravity, jack.
      {"tossvik",
       "PNCS001_1.gauge_pressure_at_port_1",
       "1e300",
       {"Pressure must be a finite number within +/-1e10 Pa (gauge)",
        "Parameter gauge_pressure_at_port_1 = 1", "Fatal error in PNCS001"}},
      {"tossvik",
       "PNGD00_1.r",
       "1e300",
       {"a gas has a molar mass between 1 and 1000 g/mol", "Parameters r and gamma."}},
      {"tossvik", "PNGD00_1.r", "0", {"a perfect gas needs cp > r > 0", "Parameters r and gamma."}},
      {"tossvik",
       "PNGD00_1.gas_type_index",
       "1e300",
       {"Parameter PNGD00_1.gas_type_index = 1", integer}},
      {"tossvik",
       "PNSV341_1.opening_B_to_T",
       "1e400",
       {"The opening of path B->T is not a finite number at x = -1.",
        "Parameter opening_B_to_T = inf."}},
      {"tossvik",
       "SQW00_1.frequency",
       "1e400-1e400",
       {"Parameter SQW00_1.frequency = nan (line", real}},
      {"tossvik", "MAS001_1.mass", "1e400", {"Parameter MAS001_1.mass = inf (line", real}},
      {"tossvik", "MAS001_1.mass", "-1", {"Mass must be positive", "Parameter mass = -1."}},
      {"tossvik",
       "GRAV0_1.gravity",
       "1e300",
       {"The value of gravity must not exceed 1e6 m/s/s.", "Parameter gravity = 1"}},
      {"tossvik",
       "PNJ0002_1.chamber_temperature",
       "0",
       {"Chamber temperature must be > 0.", "Parameter chamber_temperature = 0."}},
      {"tossvik",
       "PNJ0002_1.dead_volume",
       "1e400",
       {"Parameter PNJ0002_1.dead_volume = inf (line", real}},
  };
  std::vector<Outcome> outcomes(cases.size());
  // Four runs at a time.
  constexpr size_t kParallel = 4;
  for (size_t first = 0; first < cases.size(); first += kParallel) {
    std::vector<std::thread> threads;
    for (size_t i = first; i < std::min(cases.size(), first + kParallel); ++i)
      threads.emplace_back([&, i] { outcomes[i] = RunCase(cases[i]); });
    for (std::thread &t : threads) t.join();
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    const Outcome &o = outcomes[i];
    SCOPED_TRACE(std::string(c.model) + " " + c.parameter + " = " + c.value);
    ASSERT_GE(o.line, 0) << "no such parameter";
    const std::string text = o.run.out + o.run.err;
    EXPECT_EQ(o.run.exitStatus, 1) << text;
    size_t at = 0;
    for (const std::string &message : c.messages) {
      const size_t found = text.find(message, at);
      EXPECT_NE(found, std::string::npos) << "missing (in order): " << message << "\n" << text;
      if (found != std::string::npos) at = found + message.size();
    }
    EXPECT_EQ(text.find("terminated normally"), std::string::npos) << text;
    EXPECT_TRUE(o.previousKept);
  }
}

}  // namespace
