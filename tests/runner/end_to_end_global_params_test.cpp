// Global-parameter sets with faults, run end to end under both runners on
// the gpecho test model, which writes every parameter value it receives
// into its results: a value that cannot be evaluated (a division by zero, a
// power that is not a real number, a value that is not finite) is refused
// where it is defined and no substitute reaches the model; two names of one
// kind in one file of a set (the model's own or the master set) that differ
// only in case make the file unread and end the run; a NUL byte in a data
// file line is refused naming the line; a batch run reads the set of its
// own number (<model>_.tvkgp.3, or the legacy .gp.3), never the plain one.
// Every refused run ends at set-up with status 1 and its messages, and
// writes nothing: the results file of an earlier run is kept unchanged, and
// a first run leaves none. The controls run and the model receives the
// values they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/interfaces/run_support.h"

namespace {

// Data file lines of the model: r1 .. r6, n, s, x (values at the start).
constexpr int kVariables = 9;
const std::vector<std::string> kDefaultData = {"1", "2", "3", "4", "5", "6", "7", "text", "0"};

struct Entry {
  int type;  // 1 real, 2 integer, 3 text
  std::string name, value;
};

std::string Escaped(const std::string &text) {
  std::string s;
  for (const char c : text) s += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return s;
}

std::string Xml(const std::vector<Entry> &entries) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_PARAMS_LIST>\n";
  for (const Entry &e : entries)
    s += "<PARAMETER><TYPE>" + std::to_string(e.type) + "</TYPE><VARNAME>" + e.name +
         "</VARNAME><VALUE>" + Escaped(e.value) + "</VALUE></PARAMETER>\n";
  return s + "</GLOBAL_PARAMS_LIST>\n";
}

struct Case {
  const char *label;
  std::string setSuffix;                          // "_.tvkgp" or "_.gp"
  std::string set;                                // the set file's content
  std::vector<std::pair<int, std::string>> data;  // data file lines replaced
  int exitStatus;
  std::vector<std::string> messages;  // in the output, in this order
  std::vector<double> received = {};  // controls: r1 .. r6, n, length of s
  // More files beside the model: path in its folder, content.
  std::vector<std::pair<std::string, std::string>> more = {};
  bool fresh = false;    // no results file of an earlier run
  std::string sim = {};  // the run settings, when not the model's own
  // A batch run of this number (its data file <model>_.data.<batch>, its
  // results file <model>_.results.<batch>); empty: the plain run.
  std::string batch = {};
};

struct Outcome {
  e2e::RunOutcome run;
  bool resultsExist = false;
  bool previousKept = false;
  e2e::ResultsFile results;
};

const std::string kEarlier = "results of an earlier run\n";

Outcome RunCase(const Case &c, const char *runner) {
  e2e::ModelDirectory dir("gpecho");
  dir.Write(c.setSuffix, c.set);
  std::vector<std::string> data = kDefaultData;
  for (const auto &[line, value] : c.data) data[size_t(line)] = value;
  std::string text;
  for (const std::string &line : data) text += line + "\n";
  const std::string batch = c.batch.empty() ? "" : "." + c.batch;
  // A batch's parameter file and variable list: copies of the plain ones.
  for (const char *suffix : {"_.param", "_.vl"})
    if (!batch.empty()) dir.Write(suffix + batch, e2e::ReadText(dir.File(suffix)));
  dir.Write("_.data" + batch, text);
  if (!c.sim.empty()) dir.Write("_.sim", c.sim);
  for (const auto &[path, content] : c.more) {
    const std::filesystem::path file = std::filesystem::path(dir.Path()) / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  const std::string results = "_.results" + batch;
  if (!c.fresh) dir.Write(results, kEarlier);
  Outcome o;
  std::vector<std::string> arguments = {dir.ModelPath()};
  if (!batch.empty()) arguments.insert(arguments.end(), {"-batch", c.batch});
  o.run = e2e::RunRunner(arguments, dir.Path(), runner);
  o.resultsExist = std::filesystem::exists(dir.File(results));
  o.previousKept = !c.fresh && e2e::ReadText(dir.File(results)) == kEarlier;
  if (o.resultsExist && !o.previousKept) o.results = e2e::ReadResults(dir.File(results));
  return o;
}

// The line that refuses data file line `line` (from 1) of parameter `name`.
std::string Refused(
    int line, const std::string &name, const std::string &value,
    const std::string &why = "it is neither a number nor an expression of global parameters.") {
  return "Parameter ECHO_1." + name + " (line " + std::to_string(line) + " of gpecho_.data: \"" +
         value + "\"): " + why;
}

std::string NotDefined(const std::string &name, const std::string &value, const std::string &why) {
  return "Global parameter '" + name + "' of './gpecho_.tvkgp' is not defined: its value '" +
         value + "' " + why;
}

// The line that refuses a file of a set for two names that differ only in
// case.
std::string CasePair(const std::string &earlier, const std::string &later,
                     const std::string &file) {
  return "Global parameters '" + earlier + "' and '" + later + "' in '" + file +
         "' differ only in case, and names are matched without regard to case: the file is not "
         "read.";
}

// The runner's lines after an initialisation that failed on that line.
std::vector<std::string> EndedAtInitialisation(const std::string &line) {
  return {line, "Initialization of model failed", "Last error reported: " + line};
}

std::vector<Case> Cases() {
  const std::string cannot = "cannot be evaluated.";
  const std::string divide = "Expression evaluation error : attempt to divide by zero.";
  std::string doubling;  // t0 of 40 characters, each next one twice the one before
  std::vector<Entry> texts = {{3, "t0", std::string(40, 'x')}};
  for (int i = 1; i <= 16; ++i)
    texts.push_back({3, "t" + std::to_string(i),
                     "${t" + std::to_string(i - 1) + "}${t" + std::to_string(i - 1) + "}"});
  return {
      // A division by zero through a global, in a global or in the data file.
      {"b = a/0, data b",
       "_.tvkgp",
       Xml({{1, "a", "1"}, {1, "b", "a/0"}}),
       {{0, "b"}},
       1,
       {divide, NotDefined("b", "a/0", cannot), Refused(1, "r1", "b")}},
      {"data a/0",
       "_.tvkgp",
       Xml({{1, "a", "1"}}),
       {{2, "a/0"}},
       1,
       {divide, Refused(3, "r3", "a/0")}},
      {"half/zero as in tossvik's mass",
       "_.tvkgp",
       Xml({{1, "half", "10"}, {1, "zero", "0"}}),
       {{5, "half/zero"}},
       1,
       {divide, Refused(6, "r6", "half/zero")}},
      // Powers that are not real numbers.
      {"data (a-2)^0.5",
       "_.tvkgp",
       Xml({{1, "a", "1"}}),
       {{0, "(a-2)^0.5"}},
       1,
       {"unable to raise -1.000000 to power 0.500000", Refused(1, "r1", "(a-2)^0.5")}},
      {"m = -8, data m^(1/3) and a global of it",
       "_.tvkgp",
       Xml({{1, "m", "-8"}, {1, "c", "m^(1/3)"}, {1, "d", "c+1"}}),
       {{1, "d"}},
       1,
       {"unable to raise -8.000000 to power 0.333333", NotDefined("c", "m^(1/3)", cannot),
        "Unable to evaluate expression 'c+1'", Refused(2, "r2", "d")}},
      {"integer data m^(1/3)",
       "_.tvkgp",
       Xml({{1, "m", "-8"}}),
       {{6, "m^(1/3)"}},
       1,
       {"unable to raise -8.000000 to power 0.333333", Refused(7, "n", "m^(1/3)")}},
      // Globals that are not finite are not passed on.
      {"globals that are not finite",
       "_.tvkgp",
       Xml({{1, "b", "(0-8)^(1/3)"},
            {1, "c", "max(b, 1)"},
            {1, "d", "(b>0)+(b<=0)"},
            {1, "e", "exp(1000)"},
            {1, "f", "1e999"},
            {2, "g", "1e308*10"},
            {1, "h", "-exp(1000)"},
            {1, "k", "(e>0)+(f>0)+(g>0)+(h<0)"}}),
       {{0, "c"}},
       1,
       {NotDefined("b", "(0-8)^(1/3)", "is nan, not a finite number."),
        "Unable to evaluate expression 'max(b, 1)'", "Unable to evaluate expression '(b>0)+(b<=0)'",
        NotDefined("e", "exp(1000)", "is inf, not a finite number."),
        NotDefined("f", "1e999", "is inf, not a finite number."),
        NotDefined("g", "1e308*10", "is inf, not a finite number."),
        NotDefined("h", "-exp(1000)", "is -inf, not a finite number."),
        "Unable to evaluate expression '(e>0)+(f>0)+(g>0)+(h<0)'", Refused(1, "r1", "c")}},
      // Names that differ only in case.
      {"a and A",
       "_.tvkgp",
       Xml({{1, "a", "1"}, {1, "A", "2"}, {1, "Ab", "A*10"}}),
       {{0, "A"}, {1, "Ab"}},
       1,
       {CasePair("a", "A", "./gpecho_.tvkgp"), Refused(1, "r1", "A"),
        // The pair ended the run, not the value that named the file's A.
        "Last error reported: " + CasePair("a", "A", "./gpecho_.tvkgp")}},
      {"texts dir and Dir",
       "_.tvkgp",
       Xml({{3, "dir", "/one"}, {1, "k", "2"}, {3, "Dir", "/other"}}),
       {{0, "k"}, {7, "DIR"}},
       1,
       {"Global parameters 'dir' and 'Dir' in './gpecho_.tvkgp' differ only in case",
        Refused(1, "r1", "k"),
        "Last error reported: " + CasePair("dir", "Dir", "./gpecho_.tvkgp")}},
      {"legacy set with x and X",
       "_.gp",
       "# integer parameters\n# real parameters\nx X 1 0 9 1 m\nX X 2 0 9 1 m\n",
       {{0, "x"}},
       1,
       {"Global parameters 'x' and 'X' in './gpecho_.gp' differ only in case",
        Refused(1, "r1", "x"), "Last error reported: " + CasePair("x", "X", "./gpecho_.gp")}},
      // Such a pair ends the run before the model is initialised, also when
      // no value of the data file is refused: the values of the other sets
      // (and the literal texts) would reach the model in its place.
      {.label = "texts dir and Dir, data text DIR",
       .setSuffix = "_.tvkgp",
       .set = Xml({{3, "dir", "/x"}, {3, "Dir", "/y"}}),
       .data = {{7, "DIR"}},
       .exitStatus = 1,
       .messages = EndedAtInitialisation(CasePair("dir", "Dir", "./gpecho_.tvkgp")),
       .fresh = true},
      {.label = "master set with a and A, own set with a and c",
       .setSuffix = "_.tvkgp",
       .set = Xml({{1, "a", "20"}, {1, "c", "200"}}),
       .data = {{0, "a"}, {1, "c"}},
       .exitStatus = 1,
       .messages = EndedAtInitialisation(CasePair("a", "A", "master/plant_.tvkgp")),
       .more = {{"gpecho_.master", "master/plant_\n"},
                {"master/plant_.tvkgp", Xml({{1, "a", "10"}, {1, "A", "11"}, {1, "c", "100"}})}},
       .fresh = true},
      // A master set with a pair and no set of the model's own: the line
      // that says the own set is not there (a normal line) comes after the
      // pair's, which is still the one reported.
      {.label = "master set with a and A, no own set",
       .setSuffix = "_.notaset",
       .set = "",
       .data = {},
       .exitStatus = 1,
       .messages = {CasePair("a", "A", "master/plant_.tvkgp"),
                    "####### ReadGlobalParamFile: Failed to read global parameters",
                    "Initialization of model failed",
                    "Last error reported: " + CasePair("a", "A", "master/plant_.tvkgp")},
       .more = {{"gpecho_.master", "master/plant_\n"},
                {"master/plant_.tvkgp", Xml({{1, "a", "10"}, {1, "A", "11"}})}},
       .fresh = true},
      {.label = "legacy .gp2 with texts d and D",
       .setSuffix = "_.gp",
       .set = "# integer parameters\n# real parameters\nx X 1 0 9 1 m\n",
       .data = {{0, "x"}, {7, "d"}},
       .exitStatus = 1,
       .messages = EndedAtInitialisation(CasePair("d", "D", "./gpecho_.gp2")),
       .more = {{"gpecho_.gp2",
                 "# integer parameters\n# real parameters\n# text parameters\nd D /x /x\n"
                 "D D /y /y\n"}}},
      {.label = "a and A, no value names them, fixed-step run",
       .setSuffix = "_.tvkgp",
       .set = Xml({{1, "a", "1"}, {1, "A", "2"}}),
       .data = {},
       .exitStatus = 1,
       .messages = EndedAtInitialisation(CasePair("a", "A", "./gpecho_.tvkgp")),
       .fresh = true,
       .sim = "0 0.1 0.05 1 1e-08 0.001 4 0\n0 2 0 0 104 0 0 0 0 0\n"},
      // A NUL byte in a data file line.
      {"NUL in a real",
       "_.tvkgp",
       Xml({}),
       {{3, std::string("12\0"
                        "34",
                        5)}},
       1,
       {Refused(4, "r4", "12<NUL>34", "a value cannot hold a NUL byte.")}},
      {"NUL in a text",
       "_.tvkgp",
       Xml({}),
       {{7, std::string("ab\0", 3)}},
       1,
       {Refused(8, "s", "ab<NUL>", "a value cannot hold a NUL byte.")}},
      // Controls: they read as they always did.
      {"expressions of globals",
       "_.tvkgp",
       Xml({{1, "a", "1.5"},
            {1, "b", "2*a"},
            {2, "i", "7/2"},
            {1, "c", "max(b, 1)"},
            {1, "d", "(b>0)+(b<=0)"},
            {1, "z", "0"},
            {3, "dir", "data"},
            {3, "path", "${DIR}/x"},
            {1, "a", "99"},        // defined twice: the first stays
            {3, "A", "a text"}}),  // a text and a number may differ in case
       {{0, "a"},
        {1, "b"},
        {2, "c"},
        {3, "d"},
        {4, "b/a+1/(z+1)"},
        {5, "i"},
        {6, "i*2"},
        {7, "path"}},
       0,
       {},
       {1.5, 3, 3, 1, 3, 3.5, 7, 6}},
      {"legacy set",
       "_.gp",
       "# integer parameters\nn N 4 0 9 1\n# real parameters\nx X n/8 0 1 0 m\n",
       {{0, "x"}, {6, "n+1"}},
       0,
       {},
       {0.5, 2, 3, 4, 5, 6, 5, 4}},
      {"a literal division by zero is refused as before",
       "_.tvkgp",
       Xml({}),
       {{0, "10/0"}},
       1,
       {"Attempt to divide by zero.", Refused(1, "r1", "10/0")}},
      // Names of two kinds, or of two files, that differ only in case are
      // kept apart; the master set is read first.
      {.label = "a text M and a number m",
       .setSuffix = "_.tvkgp",
       .set = Xml({{3, "M", "/models"}, {1, "m", "2.5"}}),
       .data = {{0, "m"}, {1, "M*2"}, {7, "M"}},
       .exitStatus = 0,
       .messages = {},
       .received = {2.5, 5, 3, 4, 5, 6, 7, 7},
       .fresh = true},
      {.label = "master set and own set",
       .setSuffix = "_.tvkgp",
       .set = Xml({{1, "a", "20"}, {1, "c", "200"}, {1, "b", "7"}, {3, "dir", "/own"}}),
       .data = {{0, "a"}, {1, "c"}, {2, "b"}, {7, "dir"}},
       .exitStatus = 0,
       .messages = {},
       .received = {10, 100, 7, 4, 5, 6, 7, 9},
       .more = {{"gpecho_.master", "master/plant_\n"},
                {"master/plant_.tvkgp",
                 Xml({{1, "a", "10"}, {1, "c", "100"}, {3, "DIR", "/master/x"}})}}},
      {.label = "x in .gp and X in .gp2",
       .setSuffix = "_.gp",
       .set = "# integer parameters\n# real parameters\nx X 1 0 9 1 m\n",
       .data = {{0, "X"}, {1, "x"}},
       .exitStatus = 0,
       .messages = {},
       .received = {1, 1, 3, 4, 5, 6, 7, 4},
       .more = {{"gpecho_.gp2", "# integer parameters\n# real parameters\nX X 2 0 9 1 m\n"}}},
      // A batch reads the set of its own number, not the plain one.
      {.label = "batch 3 with its own set",
       .setSuffix = "_.tvkgp.3",
       .set = Xml({{1, "a", "1.5"}, {2, "i", "4"}}),
       .data = {{0, "a"}, {6, "i"}},
       .exitStatus = 0,
       .messages = {},
       .received = {1.5, 2, 3, 4, 5, 6, 4, 4},
       .batch = "3"},
      {.label = "batch 3 with its own legacy set",
       .setSuffix = "_.gp.3",
       .set = "# integer parameters\nn N 4 0 9 1\n# real parameters\nx X n/8 0 1 0 m\n",
       .data = {{0, "x"}, {6, "n+1"}},
       .exitStatus = 0,
       .messages = {},
       .received = {0.5, 2, 3, 4, 5, 6, 5, 4},
       .batch = "3"},
      {.label = "batch 3 with the plain set only",
       .setSuffix = "_.tvkgp",
       .set = Xml({{1, "a", "1.5"}}),
       .data = {{0, "a"}},
       .exitStatus = 1,
       .messages = {"Parameter ECHO_1.r1 (line 1 of gpecho_.data.3: \"a\"): it is neither a number "
                    "nor an expression of global parameters."},
       .received = {},
       .batch = "3"},
      // A text whose references grow past the length limit is left as it
      // is, with the message that says so.
      {"text past the length limit",
       "_.tvkgp",
       Xml(texts),
       {{7, "t16"}},
       0,
       {"Text global parameters: '${t14}${t14}' grows past 1048576 characters when its "
        "references are substituted: it is left as it is."},
       {1, 2, 3, 4, 5, 6, 7, 12}},
  };
}

TEST(GlobalParameterSets, FaultsRefusedAndControlsReadUnderBothRunners) {
  const std::vector<Case> cases = Cases();
  const char *const runners[] = {"OXTALRunner", "OXTALRunner64"};
  std::vector<std::pair<const Case *, const char *>> runs;
  for (const Case &c : cases)
    for (const char *runner : runners) runs.emplace_back(&c, runner);
  std::vector<Outcome> outcomes(runs.size());
  constexpr size_t kParallel = 4;
  for (size_t first = 0; first < runs.size(); first += kParallel) {
    std::vector<std::thread> threads;
    for (size_t i = first; i < std::min(runs.size(), first + kParallel); ++i)
      threads.emplace_back([&, i] { outcomes[i] = RunCase(*runs[i].first, runs[i].second); });
    for (std::thread &t : threads) t.join();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case &c = *runs[i].first;
    const Outcome &o = outcomes[i];
    SCOPED_TRACE(std::string(runs[i].second) + ": " + c.label);
    const std::string text = o.run.out + o.run.err;
    EXPECT_EQ(o.run.exitStatus, c.exitStatus) << text;
    size_t at = 0;
    for (const std::string &message : c.messages) {
      const size_t found = text.find(message, at);
      EXPECT_NE(found, std::string::npos) << "missing (in order): " << message << "\n" << text;
      if (found != std::string::npos) at = found + message.size();
    }
    // No substitute value of a failed evaluation.
    EXPECT_EQ(text.find("1e+30"), std::string::npos) << text;
    if (c.exitStatus != 0) {
      if (c.fresh)
        EXPECT_FALSE(o.resultsExist) << "a refused first run made a results file";
      else
        EXPECT_TRUE(o.previousKept) << "a refused run wrote its results";
      continue;
    }
    ASSERT_TRUE(o.resultsExist) << text;
    EXPECT_EQ(text.find("Unable to evaluate"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unable to interpret"), std::string::npos) << text;
    EXPECT_EQ(text.find("is not defined"), std::string::npos) << text;
    ASSERT_FALSE(o.previousKept) << text;
    ASSERT_TRUE(o.results.ok);
    ASSERT_GE(o.results.records.size(), 2u);
    for (const std::vector<double> &record : o.results.records) {
      ASSERT_EQ(record.size(), size_t(1 + kVariables));
      for (size_t v = 0; v < c.received.size(); ++v)
        EXPECT_NEAR(record[1 + v], c.received[v], 1e-12 * std::fabs(c.received[v]))
            << "variable " << v;
    }
  }
}

}  // namespace
