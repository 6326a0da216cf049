// Global-parameter store of a model: the lazy read of the model's own and
// master sets, values as expressions of earlier parameters, text references,
// and a parameter data file whose values are expressions of the parameters.
#include "tests/runtime/parameters/params_fixture.h"
#include "runtime/parameters/global_params_internal.h"
#include "runtime/parameters/gp_library.h"
#include "tests/runtime/parameters/test_util.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

class GlobalParams : public tvktest::ParamsTest {
 protected:
  void SetUp() override {
    ParamsTest::SetUp();
    ConstructFileNames(system_, Path("m_").c_str(), nullptr);
    SetGlobalParamReadFile(0);
  }

  // An XML set of (type, name, value) entries.
  static std::string Xml(const std::vector<std::tuple<int, std::string, std::string>> &entries) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_PARAMS_LIST>\n";
    for (const auto &[type, name, value] : entries)
      s += "<PARAMETER><TYPE>" + std::to_string(type) + "</TYPE><VARNAME>" + name +
           "</VARNAME><VALUE>" + value + "</VALUE></PARAMETER>\n";
    return s + "</GLOBAL_PARAMS_LIST>\n";
  }

  static std::vector<std::pair<std::string, double>> Numeric() {
    // The values first: the names alone are not read while a name array
    // exists (a direct change made one).
    int m = 0;
    double *values = GetGlobalParamValues(&m);
    int n = 0;
    char **names = GetGlobalParamTokens(&n);
    EXPECT_EQ(n, m);
    std::vector<std::pair<std::string, double>> r;
    for (int i = 0; i < n; ++i) r.emplace_back(names[i], values[i]);
    return r;
  }

  static std::string Text(const char *text) {
    char *s = GetTextGlobalParam(text);
    std::string r = s ? s : "<null>";
    std::free(s);
    return r;
  }

  using Numbers = std::vector<std::pair<std::string, double>>;
};

TEST_F(GlobalParams, ValuesAreExpressionsOfEarlierParameters) {
  WriteFile("m_.tvkgp", Xml({{1, "a", "1.5"},
                             {1, "b", "2*a"},
                             {2, "half", "7/2"},
                             {1, "c", "b+1+half"},
                             {3, "s", "text"},
                             {1, "a", "99"},   // defined twice: the first stays
                             {1, "s", "5"},    // the name is a text parameter
                             {7, "odd", "1"},  // unknown type: ignored
                             {0, "none", "1"}}));
  EXPECT_EQ(Numeric(), (Numbers{{"a", 1.5}, {"b", 3}, {"half", 3.5}, {"c", 7.5}}));
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(GetNumberOfIntAndRealTokensInGlobalParameters(), 4);
  double v = 0;
  ASSERT_EQ(GetRealExpressionValue("c*2-A", &v), 1);  // names without regard to case
  EXPECT_EQ(v, 13.5);
  int n = 0;
  char **texts = GetTextGlobalParamTokens(&n);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(texts[0], "s");
}

TEST_F(GlobalParams, AReferenceToALaterParameterSkipsTheEntry) {
  WriteFile("m_.tvkgp", Xml({{1, "b", "2*a"}, {1, "a", "1"}, {1, "c", "a+"}}));
  EXPECT_EQ(Numeric(), (Numbers{{"a", 1}}));
  const std::string err = Err();
  EXPECT_NE(err.find("\nUnable to evaluate expression '2*a'\n\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\nUnable to evaluate expression 'a+'\n\n"), std::string::npos) << err;
}

TEST_F(GlobalParams, MasterSetComesFirstAndDirectChangesStay) {
  tvktest::TempDir master;
  tvktest::WriteFile(master.file("plant_.tvkgp.4"), Xml({{1, "k", "10"}, {1, "g", "9.81"}}));
  WriteFile("m_.tvkgp", Xml({{1, "k", "20"}, {1, "m", "k*2"}, {1, "p", "3"}}));
  ASSERT_NE(DeclareMasterGPsToBeRead((master.path() + "/plant_").c_str(), "4"), nullptr);
  // A value set before the first query is kept: the files skip the name.
  ASSERT_EQ(ChangeOrAddRealGlobalParamValue("p", -1, 1), 1);
  EXPECT_EQ(Numeric(), (Numbers{{"p", -1}, {"k", 10}, {"g", 9.81}, {"m", 20}}));

  // Cleared, the store reads the model's own set alone the next time.
  ClearGPs();
  EXPECT_EQ(Numeric(), (Numbers{{"k", 20}, {"m", 40}, {"p", 3}}));
}

TEST_F(GlobalParams, MasterPathWithBackslashesAndAnEnvironmentVariable) {
  tvktest::TempDir master;
  tvktest::WriteFile(master.file("plant_.tvkgp"), Xml({{1, "k", "10"}}));
  setenv("TVK_TEST_MASTER", master.path().c_str(), 1);
  DeclareMasterGPsToBeRead("%TVK_TEST_MASTER%\\plant_", "");
  EXPECT_EQ(Numeric(), (Numbers{{"k", 10}}));
  unsetenv("TVK_TEST_MASTER");
}

TEST_F(GlobalParams, TextReferences) {
  WriteFile("m_.tvkgp", Xml({{3, "dir", "/base"},
                             {3, "path", "${dir}/data"},
                             {3, "PATH2", "${DIR}/more"},
                             {3, "self", "a${self}b"},
                             {3, "alias", "dir"},
                             {3, "both", "${dir}:${path}"}}));
  int n = 0;
  char **values = GetTextGlobalParamValues(&n);
  ASSERT_EQ(n, 6);
  EXPECT_STREQ(values[1], "/base/data");
  EXPECT_STREQ(values[2], "/base/more");
  EXPECT_STREQ(values[3], "a${self}b");  // refers to itself: left as written
  EXPECT_STREQ(values[4], "/base");      // a whole name takes that parameter's value
  EXPECT_STREQ(values[5], "/base:/base/data");

  EXPECT_EQ(Text("Dir"), "/base");
  EXPECT_EQ(Text("${path}/x"), "/base/data/x");
  EXPECT_EQ(Text("${nosuch}/x"), "${nosuch}/x");
  EXPECT_EQ(Text("${self}"), "${self}");
  EXPECT_EQ(Text("plain"), "plain");
  EXPECT_EQ(GetTextGlobalParam(nullptr), nullptr);
  EXPECT_EQ(Err(), "");
}

TEST_F(GlobalParams, CyclesBetweenTextValuesAreReported) {
  SetGlobalParamReadFile(1);
  ChangeOrAddTextGlobalParamValue("a", "x${b}", 1);
  ChangeOrAddTextGlobalParamValue("b", "${a}y", 1);  // stored unexpanded
  ChangeOrAddTextGlobalParamValue("c", "${d}", 1);
  ChangeOrAddTextGlobalParamValue("d", "${C}", 1);
  ClearCaptured();
  // A cycle that brings the text back.
  EXPECT_EQ(Text("<${c}>"), "<${c}>");
  EXPECT_EQ(Err(),
            "\nCyclic references between text global parameters: '<${c}>' is left as it is.\n");
  // One that makes it grow a little at each pass: it ends at the limit of
  // passes.
  ClearCaptured();
  EXPECT_EQ(Text("<${a}>"), "<${a}>");
  EXPECT_EQ(Err(),
            "\nText global parameters: '<${a}>' needs more than 4096 references substituted "
            "(they may refer to each other in a cycle): it is left as it is.\n");
}

// The expansion of text references spelled out plainly: each pass replaces
// the first place of the first name of the list (not referring to itself)
// whose "${name}" occurs in any case; a text met again, more than 4096
// passes or more than 2^20 characters leave the text as it was. Then a
// text that is a whole name takes that parameter's (expanded) value.
struct PlainExpansion {
  const std::vector<std::string> &names, &values;
  bool cyclic = false;

  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
  static std::string Lowered(std::string s) {
    for (char &c : s) c = Lower(c);
    return s;
  }

  std::string Replace(const std::string &text) {
    std::string s = text;
    std::set<std::string> seen{s};
    for (size_t passes = 1;; ++passes) {
      bool replaced = false;
      const std::string lowered = Lowered(s);
      for (size_t j = 0; j < names.size() && !replaced; ++j) {
        const std::string ref = "${" + names[j] + "}";
        if (values[j].find(ref) != std::string::npos) continue;
        const size_t pos = lowered.find(Lowered(ref));
        if (pos == std::string::npos) continue;
        s.replace(pos, ref.size(), values[j]);
        replaced = true;
      }
      if (!replaced) return s;
      if (!seen.insert(s).second || passes > 4096 || s.size() > (size_t(1) << 20)) {
        cyclic = true;
        return text;
      }
    }
  }

  std::string Evaluate(const std::string &text, int depth) {
    const std::string s = Replace(text);
    for (size_t i = 0; i < names.size(); ++i)
      if (Lowered(s) == Lowered(names[i])) return depth == 1 ? s : Evaluate(values[i], 1);
    return s;
  }
};

TEST_F(GlobalParams, TextReferencesExpandAsThePlainPassesDo) {
  // Random lists and texts over a small alphabet, so that names overlap,
  // differ in case, hold braces or "${", refer to themselves and to each
  // other in chains and cycles.
  std::mt19937 random(20261216);
  auto word = [&](const std::string &letters, int longest) {
    std::string w(size_t(random() % (longest + 1)), ' ');
    for (char &c : w) c = letters[random() % letters.size()];
    return w;
  };
  int expanded = 0, cycles = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    // A "wild" list has names with "$" and "}" and names equal but for case,
    // literal pieces with "$" and values that refer to any name: references
    // made of pieces, overlapping and cycling, most of which grow to the
    // limits and so make the case slow; one list in forty is wild. In the
    // others, the names differ in more than case (each ends in its own
    // digit) and a value refers only to the names after it.
    const bool wild = trial % 40 == 20;
    const std::string letters = wild ? "aAbB${}x" : "aAbB{}x";
    const int count = 1 + int(random() % 4);
    std::vector<std::string> names, values;
    for (int j = 0; j < count; ++j)
      names.push_back(!wild               ? word("aAbB{x", 2) + char('0' + j)
                      : random() % 4 != 0 ? word(letters, 2)
                                          : word(letters, 3) + "}");
    // Texts of literal pieces and references to the names from `from` on.
    auto text = [&](size_t from) {
      std::string t;
      for (int k = int(random() % 5); k > 0; --k)
        t += from < names.size() && random() % 2
                 ? "${" + names[from + random() % (names.size() - from)] + "}"
                 : word(letters, 2);
      if (random() % 3 == 0 && !t.empty()) {
        const size_t i = random() % t.size();
        t[i] = char(std::toupper(static_cast<unsigned char>(t[i])));
      }
      return t;
    };
    for (int j = 0; j < count; ++j) values.push_back(text(wild ? 0 : size_t(j) + 1));
    std::vector<char *> rawNames, rawValues;
    for (std::string &n : names) rawNames.push_back(n.data());
    for (std::string &v : values) rawValues.push_back(v.data());
    for (int k = 0; k < 3; ++k) {
      const std::string t = k == 0 ? names[random() % names.size()] : text(0);
      PlainExpansion plain{names, values};
      const std::string expected = plain.Evaluate(t, 0);
      ClearCaptured();
      const std::string got = tvkgp::EvaluateText(t, rawNames.data(), rawValues.data(), count, 0);
      ASSERT_EQ(got, expected) << "text '" << t << "', trial " << trial;
      ASSERT_EQ(Err().find("is left as it is") != std::string::npos, plain.cyclic)
          << "text '" << t << "', trial " << trial;
      expanded += got != t;
      cycles += plain.cyclic;
    }
  }
  // The cases reached both outcomes often.
  EXPECT_GT(expanded, 4000);
  EXPECT_GE(cycles, 8);
}

TEST_F(GlobalParams, LongExpansionsUpToTheLengthLimit) {
  // 200 names before the ones referred to. 4000 references to a text of 250
  // characters make 1,000,000 characters; 3600 to one of 300 pass 2^20
  // characters (at the 3,494th of them), which leaves the text as written.
  std::vector<std::tuple<int, std::string, std::string>> entries;
  for (int i = 0; i < 200; ++i) entries.emplace_back(3, "n" + std::to_string(i), "v");
  entries.emplace_back(3, "a", std::string(250, 'x'));
  entries.emplace_back(3, "d", std::string(300, 'x'));
  std::string toA, toD;
  for (int i = 0; i < 4000; ++i) toA += "${a}";
  for (int i = 0; i < 3600; ++i) toD += i == 1800 ? "$$${D}" : "${d}";
  entries.emplace_back(3, "b", toA);
  entries.emplace_back(3, "c", toD);
  WriteFile("m_.tvkgp", Xml(entries));
  int n = 0;
  char **values = GetTextGlobalParamValues(&n);
  ASSERT_EQ(n, 204);
  EXPECT_EQ(std::string(values[202]), std::string(1000000, 'x'));
  EXPECT_EQ(std::string(values[203]), toD);
  EXPECT_EQ(Err(), "\nText global parameters: '" + toD +
                       "' grows past 1048576 characters when its references are substituted: it "
                       "is left as it is.\n");
}

// Each of the three limits of an expansion says which it is.
TEST_F(GlobalParams, TheLimitsOfAnExpansionAreNamed) {
  std::vector<std::tuple<int, std::string, std::string>> entries = {{3, "a", "x"}};
  std::string passes;  // 4097 references of one character each: short, but past the passes
  for (int i = 0; i < 4097; ++i) passes += "${a}";
  entries.emplace_back(3, "b", passes);
  // Doubling from 40 characters: t15 would have 1,310,720.
  entries.emplace_back(3, "t0", std::string(40, 'x'));
  for (int i = 1; i <= 15; ++i)
    entries.emplace_back(3, "t" + std::to_string(i),
                         "${t" + std::to_string(i - 1) + "}${t" + std::to_string(i - 1) + "}");
  WriteFile("m_.tvkgp", Xml(entries));
  int n = 0;
  char **values = GetTextGlobalParamValues(&n);
  ASSERT_EQ(n, 18);
  EXPECT_EQ(std::string(values[1]), passes);
  EXPECT_EQ(std::string(values[16]), std::string(40 << 14, 'x'));
  EXPECT_STREQ(values[17], "${t14}${t14}");
  EXPECT_EQ(Err(), "\nText global parameters: '" + passes +
                       "' needs more than 4096 references substituted (they may refer to each "
                       "other in a cycle): it is left as it is.\n"
                       "\nText global parameters: '${t14}${t14}' grows past 1048576 characters "
                       "when its references are substituted: it is left as it is.\n");
}

TEST_F(GlobalParams, Utf8ValuesAreStoredInLatin1) {
  WriteFile("m_.tvkgp", Xml({{3, "city", "Z\xC3\xBCrich \xE2\x82\xAC"}}));
  EXPECT_EQ(Text("city"), "Z\xFCrich ?");
}

TEST_F(GlobalParams, LegacyFilesAndTheRunExtension) {
  ConstructFileNames(system_, Path("m_").c_str(), "3");
  WriteFile("m_.gp.3", "# integer parameters\nn N 4 0 9 1\n# real parameters\nx X n/8 0 1 0 m\n");
  WriteFile("m_.gp2.3",
            "# integer parameters\n# real parameters\ny Y x*2 0 1 0 m Data_Path=S_1.y\n");
  WriteFile("m_.tvkgp", Xml({{1, "wrong", "1"}}));  // another run's set
  EXPECT_EQ(Numeric(), (Numbers{{"n", 4}, {"x", 0.5}, {"y", 1}}));
}

TEST_F(GlobalParams, MissingOrMalformedSetsLeaveTheStoreEmpty) {
  EXPECT_EQ(Numeric(), Numbers{});
  const std::string line = "####### ReadGlobalParamFile: Failed to read global parameters for '" +
                           dir_ + "' / 'm' ('')\n";
  EXPECT_EQ(Err(), line);
  double v = 0;
  ASSERT_EQ(GetRealExpressionValue("2+3", &v), 1);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(Err(), line);  // read once only

  ClearGPs();
  ClearCaptured();
  WriteFile("m_.tvkgp", Xml({{1, "a", "1"}, {1, "b", "2"}}) + "<broken");
  testing::internal::CaptureStderr();  // the XML reader prints on the process's stderr
  EXPECT_EQ(Numeric(), Numbers{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "junk after document element at line 6\n");
  EXPECT_EQ(Err(), line);
}

TEST_F(GlobalParams, HiddenEntriesAreSkipped) {
  WriteFile("m_.tvkgp",
            "<GLOBAL_PARAMS_LIST><PARAMETER><TYPE>1</TYPE><VARNAME>zz__HIDDEN_1</VARNAME>"
            "<TITLE>q8Zr1</TITLE></PARAMETER><PARAMETER><TYPE>1</TYPE><VARNAME>a</VARNAME>"
            "<VALUE>2</VALUE></PARAMETER></GLOBAL_PARAMS_LIST>");
  EXPECT_EQ(Numeric(), (Numbers{{"a", 2}}));
  EXPECT_EQ(Err(),
            "\nGlobal parameter 'zz__HIDDEN_1' is enciphered and cannot be read here: it is "
            "skipped\n\n");
  char message[TVK_GP_MESSAGE_SIZE] = "x";
  EXPECT_EQ(TvkAddGlobalParam(system_, "b", "a*", 1, message), 0);
  EXPECT_STREQ(message, "Unable to evaluate expression 'a*'\n");
  EXPECT_EQ(TvkAddGlobalParam(system_, "t", "v", 3, message), 1);
  EXPECT_STREQ(message, "");
}

TEST_F(GlobalParams, DataFileValuesAreExpressionsOfGlobalParameters) {
  WriteFile("m_.tvkgp", Xml({{1, "stroke", "0.05"},
                             {2, "teeth", "12"},
                             {1, "area", "pi*0.008^2"},
                             {3, "fluid", "oil"},
                             {3, "table", "${fluid}_viscosity.txt"}}));
  ModelParamInfo entries[5] = {
      {0, 1, 0, -1, 0, 0},  // integer
      {1, 1, 0, -1, 0, 0},  // real
      {1, 1, 1, -1, 0, 0},  // real
      {2, 1, 0, -1, 0, 0},  // text
      {2, 1, 1, -1, 0, 0},  // text
  };
  int ints[1] = {0};
  double reals[2] = {0, 0};
  char *texts[2] = {strdup("a"), strdup("b")};
  char name[] = "JACK instance 1";
  char *names[] = {name};
  ModelData data{
      entries,         5, ints,  1, reals, 2, texts, 2, system_->variables, 1, system_->states, 1,
      system_->extras, 0, names, 1};
  WriteFile("m_.data", "teeth/5\nstroke*2+area\n1e-3*teeth\ntable\nFLUID\n");
  char error[TVK_PARAM_ERROR_TEXT_SIZE] = "";
  EXPECT_EQ(LoadParameterFromFile(GetDataFileName(), &data, error), 1) << error;
  EXPECT_EQ(ints[0], 2);  // 12/5 truncated
  EXPECT_DOUBLE_EQ(reals[0], 0.1 + 3.141592653589793 * 0.008 * 0.008);
  EXPECT_DOUBLE_EQ(reals[1], 0.012);
  EXPECT_STREQ(texts[0], "oil_viscosity.txt");
  EXPECT_STREQ(texts[1], "oil");
  std::free(texts[0]);
  std::free(texts[1]);
}

// Values read from a set file are evaluated without substitute values: a
// division by zero, a power that is not a real number, a function outside
// its domain or a value that is not finite leave the parameter undefined
// with a line naming it and its file, and a parameter that names it is
// refused in turn (no max(x, 1) or comparison turns it into a number).
TEST_F(GlobalParams, ValuesThatCannotBeEvaluatedLeaveTheParameterUndefined) {
  ValidateRuntype(8);  // as in a run: the files are read outside a printing call
  ClearIsPrinting(system_);
  WriteFile("m_.tvkgp", Xml({{1, "a", "1"},
                             {1, "m", "-8"},
                             {1, "b", "a/0"},
                             {1, "c", "m^(1/3)"},
                             {1, "p", "(a-2)^0.5"},
                             {1, "q", "sqrt(a-2)"},
                             {1, "n", "(0-8)^(1/3)"},
                             {1, "e", "exp(1000)"},
                             {2, "f", "1e999"},
                             {1, "g", "-1e308*10"},
                             {1, "h", "max(n, 1)"},
                             {1, "k", "(e&gt;0)+(e&lt;=0)"},
                             {1, "z", "0"},
                             {1, "r", "a/(z+1)+m^(1/3*3)"}}));
  EXPECT_EQ(Numeric(), (Numbers{{"a", 1}, {"m", -8}, {"z", 0}, {"r", -7}}));
  const std::string file = "' of '" + dir_ + "/m_.tvkgp' is not defined: its value '";
  const std::string list = "Expression variables values :\na = 1.000000\nm = -8.000000\n";
  EXPECT_EQ(Err(),
            "\n\nExpression evaluation error : attempt to divide by zero.\n" + list +
                "\nGlobal parameter 'b" + file +
                "a/0' cannot be evaluated.\n\n"
                "\n\nExpression evaluation error : unable to raise -8.000000 to power 0.333333\n" +
                list + "\nGlobal parameter 'c" + file +
                "m^(1/3)' cannot be evaluated.\n\n"
                "\n\nExpression evaluation error : unable to raise -1.000000 to power 0.500000\n" +
                list + "\nGlobal parameter 'p" + file +
                "(a-2)^0.5' cannot be evaluated.\n\n"
                "\n\nExpression evaluation error : unable to compute sqrt(-1.000000)\n" +
                list + "\nGlobal parameter 'q" + file +
                "sqrt(a-2)' cannot be evaluated.\n\n"
                "\nGlobal parameter 'n" +
                file +
                "(0-8)^(1/3)' is nan, not a finite number.\n\n"
                "\nGlobal parameter 'e" +
                file +
                "exp(1000)' is inf, not a finite number.\n\n"
                "\nGlobal parameter 'f" +
                file +
                "1e999' is inf, not a finite number.\n\n"
                "\nGlobal parameter 'g" +
                file +
                "-1e308*10' is -inf, not a finite number.\n\n"
                "\n\nCannot extract a valid token from the string\nn\n^\n\n"
                "\nUnable to evaluate expression 'max(n, 1)'\n\n"
                "\n\nCannot extract a valid token from the string\ne>0\n^\n\n"
                "\nUnable to evaluate expression '(e>0)+(e<=0)'\n\n");

  // Values of the data file: the same evaluation.
  ClearCaptured();
  double v = 5;
  EXPECT_EQ(GetRealExpressionValue("a/0", &v), 0);
  EXPECT_EQ(GetRealExpressionValue("2*(m^(1/3))", &v), 0);
  EXPECT_EQ(GetRealExpressionValue("1/(a-1)", &v), 0);
  EXPECT_NE(Err().find("attempt to divide by zero"), std::string::npos);
  EXPECT_EQ(GetRealExpressionValue("b", &v), 0);  // not defined
  ASSERT_EQ(GetRealExpressionValue("a/(z+1)+r", &v), 1);
  EXPECT_EQ(v, -6);

  // An entry added directly is refused the same way, without a file to name.
  char message[TVK_GP_MESSAGE_SIZE];
  EXPECT_EQ(TvkAddGlobalParam(system_, "s", "a/z", 1, message), 0);
  EXPECT_STREQ(message,
               "Global parameter 's' is not defined: its value 'a/z' cannot be evaluated.\n");
  EXPECT_EQ(TvkAddGlobalParam(system_, "t", "a/z", 3, message), 1);  // a text is not evaluated
  EXPECT_STREQ(message, "");
}

// An expression evaluated during a run keeps its substitute values: only a
// printing call reports them.
TEST_F(GlobalParams, ExpressionsOfARunKeepTheirSubstitutes) {
  SetGlobalParamReadFile(1);
  ValidateRuntype(8);  // run flags, outside a printing call
  ClearIsPrinting(system_);
  ChangeOrAddRealGlobalParamValue("zero", 0, 1);
  char x[] = "x";
  char *names[] = {x};
  const int h = CheckExpression("x/zero", 1, names);
  ASSERT_GE(h, 0);
  const double args[] = {2};
  double v = 0;
  EXPECT_EQ(expeval_(&h, args, &v), 1);
  EXPECT_EQ(v, 1e30);
  expfree_(&h);
}

// Names are matched without regard to case, so two entries of one file
// whose names differ only in case leave the file unread, with one line
// naming both; the other file of a legacy set is read.
TEST_F(GlobalParams, NamesOfOneFileThatDifferOnlyInCase) {
  WriteFile("m_.tvkgp", Xml({{1, "k", "1"}, {1, "a", "1"}, {1, "A", "2"}, {1, "Ab", "A*10"}}));
  EXPECT_EQ(Numeric(), Numbers{});
  EXPECT_EQ(Err(), "\nGlobal parameters 'a' and 'A' in '" + dir_ +
                       "/m_.tvkgp' differ only in case, and names are matched without regard "
                       "to case: the file is not read.\n");

  ClearGPs();
  ClearCaptured();
  WriteFile("m_.tvkgp", Xml({{3, "dir", "/one"}, {1, "k", "1"}, {3, "DIR", "/two"}}));
  EXPECT_EQ(Text("Dir"), "Dir");
  EXPECT_EQ(Numeric(), Numbers{});
  EXPECT_EQ(Err(), "\nGlobal parameters 'dir' and 'DIR' in '" + dir_ +
                       "/m_.tvkgp' differ only in case, and names are matched without regard "
                       "to case: the file is not read.\n");

  // What still reads: a number and a text whose names differ in case (they
  // are never matched against each other), a name defined twice (the first
  // stays), and the same name in other cases in the master set (it hides the
  // model's as an equal name does).
  ClearGPs();
  ClearCaptured();
  tvktest::TempDir master;
  tvktest::WriteFile(master.file("plant_.tvkgp"), Xml({{1, "K", "10"}}));
  ASSERT_NE(DeclareMasterGPsToBeRead((master.path() + "/plant_").c_str(), ""), nullptr);
  WriteFile("m_.tvkgp", Xml({{1, "a", "1"}, {3, "A", "text"}, {1, "a", "2"}, {1, "k", "a+1"}}));
  EXPECT_EQ(Numeric(), (Numbers{{"K", 10}, {"a", 1}, {"k", 2}}));
  EXPECT_EQ(Text("A"), "text");
  double v = 0;
  ASSERT_EQ(GetRealExpressionValue("k", &v), 1);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(Err(), "");

  // A legacy set: the file with the pair is not read, the other one is.
  ClearGPs();
  ClearCaptured();
  std::remove(Path("m_.tvkgp").c_str());
  WriteFile("m_.gp",
            "# integer parameters\nn N 4 0 9 1\n# real parameters\nx X 1 0 1 0 m\n"
            "X X 2 0 1 0 m\n");
  WriteFile("m_.gp2", "# integer parameters\n# real parameters\ny Y 3 0 1 0 m\n");
  EXPECT_EQ(Numeric(), (Numbers{{"y", 3}}));
  EXPECT_EQ(Err(), "\nGlobal parameters 'x' and 'X' in '" + dir_ +
                       "/m_.gp' differ only in case, and names are matched without regard to "
                       "case: the file is not read.\n");
}

size_t Occurrences(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A file refused for such a pair ends a run at its initialisation: the
// template asks NoGlobalParamSetRefused, which reads the sets when no query
// has (after the model's Input, which may declare a master set) and answers
// until the store is emptied. Pairs count within one file and one kind.
TEST_F(GlobalParams, AFileRefusedForACasePairIsReportedToTheRun) {
  const std::string legacyHead = "# integer parameters\n# real parameters\n";
  struct Row {
    const char *label;
    std::vector<std::pair<std::string, std::string>> files;  // of the model's own set
    std::string master;                                      // the master set's XML file
    bool refused;
  };
  const std::vector<Row> rows = {
      {"numbers a and A", {{"m_.tvkgp", Xml({{1, "a", "1"}, {1, "A", "2"}})}}, "", true},
      {"texts dir and DIR", {{"m_.tvkgp", Xml({{3, "dir", "/x"}, {3, "DIR", "/y"}})}}, "", true},
      {"integer n and real N", {{"m_.tvkgp", Xml({{2, "n", "1"}, {1, "N", "2"}})}}, "", true},
      {".gp with x and X", {{"m_.gp", legacyHead + "x X 1 0 9 1 m\nX X 2 0 9 1 m\n"}}, "", true},
      {".gp2 with texts d and D",
       {{"m_.gp", legacyHead},
        {"m_.gp2", legacyHead + "# text parameters\nd D /x /x\nD D /y /y\n"}},
       "",
       true},
      {"master set with a and A",
       {{"m_.tvkgp", Xml({{1, "b", "1"}})}},
       Xml({{1, "a", "1"}, {1, "A", "2"}}),
       true},
      // Controls.
      {"text M and number m", {{"m_.tvkgp", Xml({{3, "M", "/x"}, {1, "m", "2"}})}}, "", false},
      {"a defined twice", {{"m_.tvkgp", Xml({{1, "a", "1"}, {1, "a", "2"}})}}, "", false},
      {"x in .gp and X in .gp2",
       {{"m_.gp", legacyHead + "x X 1 0 9 1 m\n"}, {"m_.gp2", legacyHead + "X X 2 0 9 1 m\n"}},
       "",
       false},
      {"a in the master set and A in the own",
       {{"m_.tvkgp", Xml({{1, "A", "2"}})}},
       Xml({{1, "a", "1"}}),
       false},
      {"no set", {}, "", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    ClearGPs();
    ClearCaptured();
    for (const char *name : {"m_.tvkgp", "m_.gp", "m_.gp2"}) std::remove(Path(name).c_str());
    for (const auto &[name, content] : row.files) WriteFile(name, content);
    tvktest::TempDir master;
    if (!row.master.empty()) {
      tvktest::WriteFile(master.file("plant_.tvkgp"), row.master);
      DeclareMasterGPsToBeRead((master.path() + "/plant_").c_str(), "");
    }
    ASSERT_EQ(system_->globalParams->readFlag, 0);
    EXPECT_EQ(tvk::NoGlobalParamSetRefused(), !row.refused);
    EXPECT_EQ(system_->globalParams->readFlag, 1) << "the sets were not read";
    const size_t lines = Occurrences(Err(), "differ only in case");
    EXPECT_EQ(lines, row.refused ? 1u : 0u) << Err();
    // Asked again, the answer stands and nothing is read again.
    EXPECT_EQ(tvk::NoGlobalParamSetRefused(), !row.refused);
    EXPECT_EQ(Occurrences(Err(), "differ only in case"), lines);
  }

  // Refused by a query that read the sets first; emptied, the store reads
  // the set as it is now.
  ClearGPs();
  ClearCaptured();
  std::remove(Path("m_.gp").c_str());
  std::remove(Path("m_.gp2").c_str());
  WriteFile("m_.tvkgp", Xml({{1, "a", "1"}, {1, "A", "2"}}));
  double v = 0;
  EXPECT_EQ(GetRealExpressionValue("a", &v), 0);
  EXPECT_FALSE(tvk::NoGlobalParamSetRefused());
  WriteFile("m_.tvkgp", Xml({{1, "a", "1"}, {1, "b", "2"}}));
  EXPECT_FALSE(tvk::NoGlobalParamSetRefused());
  ClearGPs();
  EXPECT_TRUE(tvk::NoGlobalParamSetRefused());
  ASSERT_EQ(GetRealExpressionValue("A+b", &v), 1);
  EXPECT_EQ(v, 3);
}

// A large set reads with the values of its entries: plain numbers, names
// that differ from each other in more than case, and a chain in which each
// value names the one before (the reading is linear in the set; its speed
// is measured by bench_global_params).
TEST_F(GlobalParams, LargeSetsReadWithTheirValues) {
  constexpr int kFlat = 10000, kChain = 2000;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_PARAMS_LIST>\n";
  auto add = [&](int type, const std::string &name, const std::string &value) {
    xml += "<PARAMETER><TYPE>" + std::to_string(type) + "</TYPE><VARNAME>" + name +
           "</VARNAME><VALUE>" + value + "</VALUE></PARAMETER>\n";
  };
  for (int i = 0; i < kFlat; ++i)
    add(i % 3 == 2 ? 2 : 1, (i % 2 ? "Flat_" : "flat") + std::to_string(i),
        std::to_string(i) + ".5");
  for (int i = 0; i < kChain; ++i)
    add(1, "c" + std::to_string(i),
        i == 0 ? std::string("FLAT_1*2")
               : "C" + std::to_string(i - 1) + "+flat" + std::to_string(i % 2 ? i - 1 : i));
  WriteFile("m_.tvkgp", xml + "</GLOBAL_PARAMS_LIST>\n");
  const Numbers read = Numeric();
  ASSERT_EQ(read.size(), size_t(kFlat + kChain));
  double chain = 0;
  for (int i = 0; i < kFlat; ++i) {
    ASSERT_EQ(read[size_t(i)].second, i + 0.5) << read[size_t(i)].first;
  }
  for (int i = 0; i < kChain; ++i) {
    const int k = i % 2 ? i - 1 : i;
    chain = i == 0 ? 3 : chain + k + 0.5;
    ASSERT_EQ(read[size_t(kFlat + i)], std::make_pair("c" + std::to_string(i), chain));
  }
  double v = 0;
  ASSERT_EQ(GetRealExpressionValue("C1999-FLAT_9999", &v), 1);
  EXPECT_EQ(v, chain - 9999.5);
  EXPECT_EQ(Err(), "");
}

}  // namespace
