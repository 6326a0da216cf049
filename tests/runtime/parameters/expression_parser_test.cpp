// Expression language: values of a table of expressions (precedence,
// functions, numbers), simplification, error messages and the forest.
#include "tests/runtime/parameters/params_fixture.h"
#include "runtime/parameters/expression_internal.h"

#include <cmath>

namespace {

using tvktest::ParamsTest;

constexpr double kPi = 3.141592653589793;

// One row of a value table: the text to parse and the number it must give. The precedence table
// compares almost exactly, the function table within 1e-12.
struct ValueCase {
  const char *text;
  double expected;
};

// Arguments of the value tables: a=2, b=1, c=3, d=1, x=0.5, y=-0.25.
const std::vector<std::string> kNames = {"a", "b", "c", "d", "x", "y"};
// Matched to kNames by position, so both lists must keep the same length and order. The expected
// numbers of the precedence table are worked out from these values; changing one means working
// them out again.
const std::vector<double> kValues = {2, 1, 3, 1, 0.5, -0.25};

class ExpressionValues : public ParamsTest {};

TEST_F(ExpressionValues, PrecedenceAndAssociativity) {
  // Each case is chosen so that another grouping gives another value.
  const ValueCase cases[] = {
      {"2+3*4", 14},
      {"2^3^2", 512},
      {"2**3**2", 512},
      {"-2^2", -4},
      {"8/4/2", 1},
      {"a-b-c", -2},
      {"a/b*c", 6},
      {"-a*c", -6},
      {"-a+c", 1},
      {"a<b&&b<c||d", 1},                     // ((a<b)&&(b<c))||d; (a<b)&&((b<c)||d) would be 0
      {"a==c>b", 0},                          // a==(c>b) is 2==1; (a==c)>b would be 0>1, also 0
      {"b==c>a", 1},                          // b==(c>a) is 1==1; (b==c)>a would be 0
      {"!a+b", 0},                            // !(a+b) = !(3); (!a)+b would be 1
      {"!(a-2*b)+c", 0},                      // !(0+c)
      {"a*-b+c", 1},                          // a*(-b)+c
      {"a^-b/c", std::pow(2.0, -1.0 / 3.0)},  // a^(-(b/c))
      {"a^-b*c", 1.5},                        // (a^(-b))*c
      {"a^-b^c", std::pow(2.0, -1.0)},        // a^(-(b^c))
      {"+a", 2},
      {"--a", 2},
      {"a- -b", 3},
      {"(a>b)*x", 0.5},
      {"a>b>c", 0},    // (a>b)>c
      {"a||b&&0", 1},  // a||(b&&0)
      {"x*1e2", 50},
      {"1d3", 1000},
      {"1.5D3", 1500},
      {"2.5E-3", 0.0025},
      {".5+5.", 5.5},
      {"1e+2", 100},
      {"PI", kPi},
  };
  for (const ValueCase &c : cases) {
    // The text is streamed into the failure message, since the line number is the same for every
    // row of the table.
    EXPECT_DOUBLE_EQ(Value(c.text, kNames, kValues), c.expected) << c.text;
  }
  // "!" binds like "==" and takes the whole sum: !x-x is 0 == (x - x).
  EXPECT_DOUBLE_EQ(Value("!x-x", kNames, kValues), 1.0);
  EXPECT_EQ(Err(), "");
}

TEST_F(ExpressionValues, EveryBuiltInFunction) {
  // The hyperbolic rows have short exact results at ln 2: sinh is (2 - 1/2)/2 = 0.75, cosh is (2 +
  // 1/2)/2 = 1.25 and tanh is 0.75/1.25 = 0.6. The inverse functions must lead back to ln 2.
  const double ln2 = std::log(2.0);
  // Some rows pin down a convention. round(-2.5) is -2, so halves go up, where std::round would
  // give -3. sign(-3,0) is 3, so a zero second argument counts as positive. lsqrta(0.005,0.01) is
  // 0.05, which is 0.005/sqrt(0.01) and not sqrt(0.005), about 0.0707.
  const ValueCase cases[] = {
      {"sin(pi/6)", 0.5},
      {"cos(0)", 1},
      {"tan(pi/4)", 1},
      {"asin(1)", kPi / 2},
      {"acos(0)", kPi / 2},
      {"atan(1)", kPi / 4},
      {"atan2(1,-1)", 3 * kPi / 4},
      {"abs(-3)", 3},
      {"fabs(-0.5)", 0.5},
      {"sqrt(16)", 4},
      {"exp(0)", 1},
      {"log(exp(2))", 2},
      {"log10(1000)", 3},
      {"max(1,4,2)", 4},
      {"min(3,-1,2)", -1},
      {"sinh(log(2))", 0.75},
      {"cosh(log(2))", 1.25},
      {"tanh(log(2))", 0.6},
      {"asinh(0.75)", ln2},
      {"acosh(1.25)", ln2},
      {"atanh(0.6)", ln2},
      {"sign(-3,0)", 3},
      {"sign(3,-1)", -3},
      {"lsqrta(0.25,0.01)", 0.5},
      {"lsqrta(0.005,0.01)", 0.05},
      {"lsqrta(-0.25,0.01)", -0.5},
      {"mod(7,3)", 1},
      {"mod(-1,3)", 2},
      {"mod(7.5,2)", 1.5},
      {"floor(-2.5)", -3},
      {"ceil(-2.5)", -2},
      {"round(2.5)", 3},
      {"round(-2.5)", -2},
      {"smin(1,5)", 1},
      {"smax(1,5)", 5},
      {"sabs(0,0.1)", 0.05},
      {"sabs(-2,0.1)", 2},
  };
  for (const ValueCase &c : cases) {
    // Folded at parse time (constant arguments) ...
    EXPECT_NEAR(Value(c.text), c.expected, 1e-12) << c.text;
    // ... and evaluated from arguments: the same function applied to x.
    std::string text = c.text;
    // Finds the first argument of the outer call by plain text search. This works only while no
    // first argument in the table holds a comma of its own, as a nested max(1,2) would.
    const size_t open = text.find('('), comma = text.find(',');
    // Without a comma the argument ends at the last bracket, not the first: for "log(exp(2))" the
    // first ")" would cut the inner text to "exp(2".
    const size_t end = comma == std::string::npos ? text.rfind(')') : comma;
    const std::string inner = text.substr(open + 1, end - open - 1);
    // Puts x in place of the first argument and keeps the others: "atan2(1,-1)" has its bracket at
    // 5 and its comma at 7, so the inner text is "1" and the result is "atan2(x,-1)".
    const std::string withArgument = text.substr(0, open + 1) + "x" + text.substr(end);
    // The inner text is an expression too, such as "pi/6", so it is evaluated by itself first and
    // its result becomes the value of x.
    EXPECT_NEAR(Value(withArgument, {"x"}, {Value(inner)}), c.expected, 1e-12) << withArgument;
  }
  EXPECT_EQ(Err(), "");
}

TEST_F(ExpressionValues, NamesAndGlobalParameters) {
  EXPECT_DOUBLE_EQ(Value("SIN(x)+Sin(X)", {"x"}, {kPi / 2}), 2.0);
  EXPECT_DOUBLE_EQ(Value("pi", {"pi"}, {7.0}), kPi);  // the constant hides the argument
  // "a" stands first in the list, yet "ab" must be read as one name: 2 + 1*10 = 12. Taking "a"
  // first would leave a stray "b".
  EXPECT_DOUBLE_EQ(Value("ab+a*10", {"a", "ab"}, {1, 2}), 12);
  EXPECT_DOUBLE_EQ(Value("max(x1y)", {"x1y"}, {3}), 3);
  EXPECT_DOUBLE_EQ(Value("sinh(x)-sin(x)", {"x"}, {0}), 0);  // "sin" is not taken for "sinh"

  // Names of the real and integer global parameters become constants: a
  // later change does not reach an expression parsed before it.
  SetGlobalParamReadFile(1);  // no file to read in this test
  ChangeOrAddRealGlobalParamValue("gain", 4.0, 1);
  const int h = Parse("gain*x", {"x"});
  ASSERT_GE(h, 0);
  ChangeOrAddRealGlobalParamValue("gain", 5.0, 0);
  const double three = 3;
  // 4*3 = 12 shows that the value of gain was fixed when the text was parsed; a lookup at
  // evaluation would give 5*3 = 15.
  EXPECT_DOUBLE_EQ(EvaluateExpression(h, &three), 12.0);
  EXPECT_DOUBLE_EQ(Value("GAIN"), 5.0);
  // With the "pi" case above, this settles the order in which a name is looked up: built-in
  // constant, then argument, then global parameter.
  EXPECT_DOUBLE_EQ(Value("gain", {"gain"}, {1.0}), 1.0);  // an argument hides a parameter
}

TEST_F(ExpressionValues, CallerNamesAreNeverEdited) {
  char name[] = " a b ";
  char *names[] = {name};
  // The name " a b " matches "ab", so its blanks are ignored. The buffer is compared afterwards
  // because the blanks must not be removed in the caller's memory.
  const int h = CheckExpression("ab*2", 1, names);
  ASSERT_GE(h, 0);
  EXPECT_STREQ(name, " a b ");
  const double v = 4;
  EXPECT_DOUBLE_EQ(EvaluateExpression(h, &v), 8);
  // A literal passed as a name is fine as well.
  const char *literal[] = {"t"};
  // The cast is valid only as long as the parser does not write to the names: writing to a string
  // literal is undefined behaviour.
  EXPECT_GE(CheckExpression("t", 1, const_cast<char **>(literal)), 0);
}

// ---------------------------------------------------------------- messages

struct ErrorCase {
  const char *text;
  const char *message;  // the whole standard-error output
};

class ExpressionErrors : public ParamsTest {};

// Builds the full output of an error that marks a place in the text. The column counts from 0
// within the shown text, which may be just the unread rest of the expression and has its blanks
// removed: "a $ b" is shown as "a$b", and column 1 puts the caret under "$".
std::string Caret(const std::string &msg, const std::string &shown, int column) {
  return "\n\n" + msg + "\n" + shown + "\n" + std::string(size_t(column), ' ') + "^\n\n";
}

TEST_F(ExpressionErrors, RefusedTextsAndTheirMessages) {
  const std::string unable = "\nUnable to deal with function arguments.\n";
  const struct {
    // Strings that own their text, because Caret returns temporaries; a const char * into one
    // would dangle once the table is built.
    std::string text, message;
  } cases[] = {
      {"a+", Caret("Cannot add arithmetic operation", "+", 0)},
      {"*a", Caret("Cannot add arithmetic operation", "*a", 0)},
      {"a+*b", Caret("Cannot add arithmetic operation", "*b", 0)},
      {"a&&!b", Caret("Cannot add arithmetic operation", "!b", 0)},
      {"a-", Caret("Cannot add arithmetic operation", "-", 0)},
      {"a\tb", Caret("Illegal character in string", "a\tb", 1)},
      {"a $ b", Caret("Illegal character in string", "a$b", 1)},
      {"a)+(b", Caret("String contains an unmatched right bracket", "a)+(b", 1)},
      {"((a)", "\n\nString has missing right brackets\n((a)\n\n"},
      {"sin x", Caret("Cannot extract a valid token from the string", "sinx", 0)},
      {"a=b", Caret("Cannot extract a valid token from the string", "=b", 0)},
      {"a&b", Caret("Cannot extract a valid token from the string", "&b", 0)},
      {"a|b", Caret("Cannot extract a valid token from the string", "|b", 0)},
      {"a b", Caret("Cannot extract a valid token from the string", "ab", 0)},
      {"2a", Caret("Missing operator or function", "a", 0)},
      {"(a)sin(b)", Caret("Missing operator", "sin(b)", 0)},
      {"(a)(b)", Caret("Unable to add string", "(b)", 0)},
      {"1e1234", Caret("Missing operator or function", "4", 0)},
      {"1.2.3", Caret("Missing operator or function", ".3", 0)},
      {"a,b", Caret("Character `,' not valid in this string", ",b", 0)},
      {"sin(a,b)", Caret("Character `,' not valid in this string", ",b", 0)},
      {"atan2(a,b,c)", Caret("Too many arguments for function.", "a,b,c", 0)},
      {"atan2(abc)", unable},
      {"max(a,b,)", unable},
      {"max(a)", Caret("Error in function arguments", "a", 0)},
      {"max(ab)", Caret("Error in function arguments", "ab", 0)},
      {"2*-1e-3", Caret("Cannot extract a valid token from the string", "1e", 0)},
      {"a*-(b+c)", Caret("Cannot add arithmetic operation", "-", 0)},
      {"a*-sin(x)", Caret("Cannot extract a valid token from the string", "sin", 0)},
      {"()", ""},
      {"", "\n\nThere is no string.\n\n"},
      {"   ", Caret("String contains only blank characters", "   ", 0)},
  };
  // "ab" is left out on purpose: "a b" and "max(ab)" must fail on an unknown name. "abc" is
  // present, so atan2(abc) fails for its missing second argument and not for its name.
  const std::vector<std::string> names = {"a", "b", "c", "abc", "x"};
  for (const auto &c : cases) {
    ClearCaptured();
    // The handle is checked as well as the text, since a refusal may print nothing: "()" gives -1
    // with no message.
    EXPECT_EQ(Parse(c.text, names), -1) << c.text;
    EXPECT_EQ(Err(), c.message) << c.text;
  }
  // The same refusals are silent with the quiet parse flag, except the
  // messages that never carry a caret.
  ClearCaptured();
  // The third argument switches the check of the argument names on, the fourth makes the parse
  // quiet.
  EXPECT_EQ(Parse("a+", names, 1, 1), -1);
  EXPECT_EQ(Parse("(a)(b)", names, 1, 1), -1);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(Parse("(a", names, 1, 1), -1);
  EXPECT_EQ(Err(), "\n\nString has missing right brackets\n(a\n\n");
}

TEST_F(ExpressionErrors, ArgumentNamesAreChecked) {
  const struct {
    const char *name, *message;
  } cases[] = {
      {"", "\n\nNull token detected.\n\n"},
      {"   ", "\n\nToken contains only blanks.\n\n"},
      {"2x", "\n\nToken 2x does not start with a letter\n\n"},
      {"a-b", "\n\nIllegal character in token\na-b\n ^\n\n"},
  };
  for (const auto &c : cases) {
    ClearCaptured();
    // The expression "1" uses neither name, and the bad one comes after a good one, so the refusal
    // can come only from a check that goes through the whole list.
    EXPECT_EQ(Parse("1", {"ok", c.name}), -1) << c.name;
    EXPECT_EQ(Err(), c.message) << c.name;
    // Without the check the same names are accepted.
    EXPECT_GE(Parse("ok", {"ok", c.name}, 0), 0) << c.name;
  }
  ClearCaptured();
  EXPECT_EQ(CheckExpression("1", 1, nullptr), -1);
  EXPECT_EQ(Err(), "\n\nNull token detected.\n\n");
}

TEST_F(ExpressionErrors, FoldingErrorsFollowTheQuietLevel) {
  ClearCaptured();
  EXPECT_EQ(Parse("4/0"), -1);
  EXPECT_EQ(Err(), "Attempt to divide by zero.\n");

  int level = 1;
  ASSERT_EQ(expsetquieteval_(&level), 1);
  ClearCaptured();
  // At level 1 a constant division by zero no longer refuses the text: a valid handle comes back,
  // evaluation gives the substitute 1e30, and the message is still printed.
  const int h = Parse("4/0");
  ASSERT_GE(h, 0);
  double v = 0;
  EXPECT_EQ(expeval_(&h, nullptr, &v), 1);
  EXPECT_EQ(v, 1e30);
  EXPECT_EQ(Err(), "Attempt to divide by zero.\n");

  level = 2;
  ASSERT_EQ(expsetquieteval_(&level), 1);
  ClearCaptured();
  // Level 2 accepts the text as level 1 does, but prints nothing.
  EXPECT_GE(Parse("-4/0+log(0)"), 0);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(expgetquieteval_(), 2);

  level = 3;
  // A level outside 0 to 2 returns 0 and leaves the level set before, here 2, in force.
  EXPECT_EQ(expsetquieteval_(&level), 0);
  EXPECT_EQ(Err(), "Call to expsetquieteval requires flag value in range [0,2].\n");
  EXPECT_EQ(expgetquieteval_(), 2);

  // The level lasts from call to call. The table below needs level 0, the one at which a constant
  // outside a function's domain makes the parse fail.
  level = 0;
  expsetquieteval_(&level);
  const struct {
    const char *text, *message;
  } domain[] = {
      {"sqrt(-4)", "Attempt to compute sqrt(-4.000000).\n"},
      {"log(0)", "Attempt to compute log(0.000000).\n"},
      {"log10(-1)", "Attempt to compute log10(-1.000000).\n"},
      {"asin(2)", "Attempt to compute asin(2.000000).\n"},
      {"acos(-3)", "Attempt to compute acos(-3.000000).\n"},
      {"atanh(1)", "Attempt to compute atanh(1.000000).\n"},
  };
  for (const auto &c : domain) {
    ClearCaptured();
    EXPECT_EQ(Parse(c.text), -1) << c.text;
    EXPECT_EQ(Err(), c.message);
  }
  // Division by zero of an argument is met at evaluation only.
  EXPECT_GE(Parse("x/0", {"x"}), 0);
}

// ---------------------------------------------------------------- trees

class ExpressionTrees : public ParamsTest {
 protected:
  // Gives a borrowed pointer to the tree of a handle, or null when the handle has no entry. The
  // forest entry owns the tree, so the pointer must not be used after the entry is released.
  static const BinaryTree *Root(int handle) {
    const ForestEntry *e = tvkexpr::EntryOf(handle);
    return e ? e->root.get() : nullptr;
  }
};

TEST_F(ExpressionTrees, SimplificationRules) {
  const std::vector<std::string> names = {"x", "a", "b"};
  const BinaryTree *t = Root(Parse("x*1+0", names));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, TK_ARGUMENT);
  EXPECT_EQ(t->index, 0);

  const struct {
    const char *text;
    double constant;
  } toConstant[] = {
      {"2+3*4", 14}, {"x-x", 0}, {"(a+b)/(b+a)", 1},       {"0*x", 0},
      {"x*0", 0},    {"0/x", 0}, {"max(a,b)-max(b,a)", 0}, {"sin(x)/sin(x)", 1},
  };
  // (a+b)/(b+a) and max(a,b)-max(b,a) reduce only if trees are compared without regard to the
  // order of commuting operands. 0/x becomes 0 whatever x is, so x = 0 no longer meets a division.
  for (const auto &c : toConstant) {
    t = Root(Parse(c.text, names));
    ASSERT_NE(t, nullptr) << c.text;
    EXPECT_EQ(t->kind, TK_CONSTANT) << c.text;
    EXPECT_EQ(t->value, c.constant) << c.text;
  }
  // Not equal trees are kept: a-b-(b-a) stays a subtraction.
  t = Root(Parse("(a-b)-(b-a)", names));
  // Subtraction does not commute: with a=2 and b=1 the value is 1 - (-1) = 2, so folding this to 0
  // would be wrong.
  EXPECT_EQ(t->kind, TK_MINUS);
  // max(a,b,c) is a chain whose single-argument end is removed.
  t = Root(Parse("max(a,b,x)", names));
  // The expected shape is max(a, max(b, x)). The kinds are asserted first because the lines below
  // follow the child pointers. The indexes are positions in names: b is 2, x is 0.
  ASSERT_EQ(t->kind, TK_FUNCTION);
  ASSERT_EQ(t->right->kind, TK_FUNCTION);
  EXPECT_EQ(t->right->left->index, 2);  // b
  EXPECT_EQ(t->right->right->kind, TK_ARGUMENT);
  EXPECT_EQ(t->right->right->index, 0);
}

TEST_F(ExpressionTrees, HandlesAreReusedAndChecked) {
  const int h0 = Parse("1");
  const int h1 = Parse("2");
  ASSERT_EQ(h0, 0);
  ASSERT_EQ(h1, 1);
  ASSERT_EQ(expfree_(&h0), 1);
  EXPECT_EQ(expfree_(&h0), 1);  // releasing a free entry again is harmless
  // The new expression takes the freed place 0 and not the next new one, 2. A handle kept after
  // its release may therefore come to mean another expression.
  EXPECT_EQ(Parse("3"), 0);
  EXPECT_DOUBLE_EQ(EvaluateExpression(0, nullptr), 3);

  ClearCaptured();
  const int bad = 7;
  EXPECT_EQ(expfree_(&bad), 0);
  EXPECT_EQ(Err(),
            "Call to expfree with invalid index 7\nNo binary tree created with this index\n");
  ClearCaptured();
  double v = -5;
  EXPECT_EQ(expeval_(&bad, nullptr, &v), 0);
  // A refused evaluation leaves the caller's result untouched, so the returned 0 is the only sign
  // of failure.
  EXPECT_EQ(v, -5);
  EXPECT_EQ(Err(),
            "Call to expeval with invalid index 7\nNo binary tree created with this index\n");
  ClearCaptured();
  // EvaluateExpression returns the value itself and has no status to report, so an invalid handle
  // ends the program with code 1, where expeval_ returns 0.
  TVK_EXPECT_EXIT_CODE(EvaluateExpression(-1, nullptr), 1);
  EXPECT_EQ(Err(),
            "Call to EvaluateExpression with invalid index -1\n"
            "No binary tree created with this index\nTerminating Program\n");

  // A released handle is no longer evaluated.
  ClearCaptured();
  expfree_(&h1);
  EXPECT_EQ(expeval_(&h1, nullptr, &v), 0);
  EXPECT_NE(Err().find("invalid index 1"), std::string::npos);

  ClearCaptured();
  BeQuiet();
  EXPECT_EQ(Err(), "BeQuiet is now obsolete\n");
}

TEST_F(ExpressionTrees, TheEndOfTheRunReleasesTheForest) {
  ASSERT_EQ(Parse("1"), 0);
  ASSERT_EQ(Parse("2"), 1);
  // Runs what was registered for the end of the run, including the release of the forest; handle 0
  // is invalid afterwards.
  TvkCallAtEnd(0);
  double v = 0;
  const int h = 0;
  ClearCaptured();
  EXPECT_EQ(expeval_(&h, nullptr, &v), 0);
  // The next parse starts a new array (and registers its release again).
  EXPECT_EQ(Parse("5"), 0);
  EXPECT_DOUBLE_EQ(EvaluateExpression(0, nullptr), 5);
}

TEST_F(ExpressionTrees, FoldedModuloEndsForHugeOperands) {
  // The folding keeps the exact repeated subtraction where it is short and
  // gives the remainder where the subtraction would never end.
  EXPECT_DOUBLE_EQ(Value("mod(10.3,0.1)"), tvkexpr::FoldMod(10.3, 0.1));
  double l = 10.3;
  while (l >= 0.1) l -= 0.1;
  // Compared exactly, because each of the hundred or so subtractions of 0.1 rounds, and the
  // folding must end on the same bits as the loop.
  EXPECT_EQ(tvkexpr::FoldMod(10.3, 0.1), l);
  // Near 1e300 neighbouring doubles lie much further apart than 7, so subtracting 7 changes
  // nothing and a plain loop would not end.
  EXPECT_EQ(Value("mod(1e300,7)"), std::fmod(1e300, 7.0));
  // std::fmod keeps the sign of the dividend; adding the divisor once brings the result into the
  // range from 0 to 7, just as mod(-1,3) is -1 + 3 = 2.
  EXPECT_EQ(Value("mod(-1e300,7)"), std::fmod(-1e300, 7.0) + 7.0);
  EXPECT_TRUE(std::isnan(tvkexpr::FoldMod(HUGE_VAL, 7.0)));
  // A divisor of zero or less gives the dividend back: subtracting it would never bring the value
  // down.
  EXPECT_EQ(tvkexpr::FoldMod(5.0, 0.0), 5.0);
  EXPECT_EQ(tvkexpr::FoldMod(5.0, -2.0), 5.0);
}

}  // namespace

namespace {

// Depth counts operators as well as brackets: a long chain of "+x" has no brackets but still adds
// a tree level for each operator. Lengths of 1500 stay under the limit of 2000; the others are far
// beyond it.
TEST_F(ExpressionErrors, DeeplyNestedTextsAreRefusedWithoutExhaustingTheStack) {
  const std::string tooDeep = "\n\nExpression nested more than 2000 levels deep.\n\n";
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {std::string(1500, '(') + "x" + std::string(1500, ')'), true},
      {std::string(100000, '(') + "x" + std::string(100000, ')'), false},
      {"x" +
           [] {
             std::string s;
             for (int i = 0; i < 1500; ++i) s += "+x";
             return s;
           }(),
       true},
      {"x" +
           [] {
             std::string s;
             for (int i = 0; i < 200000; ++i) s += "+x";
             return s;
           }(),
       false},
      {"x" +
           [] {
             std::string s;
             // Powers group from the right, so this chain nests on the other side than the "+x"
             // one.
             for (int i = 0; i < 200000; ++i) s += "^x";
             return s;
           }(),
       false},
  };
  for (const auto &c : cases) {
    ClearCaptured();
    const int h = Parse(c.text, {"x"});
    if (c.accepted) {
      // Reports the length only, as the text itself can have 400001 characters.
      EXPECT_GE(h, 0) << c.text.size();
      EXPECT_EQ(Err(), "");
    } else {
      EXPECT_EQ(h, -1) << c.text.size();
      EXPECT_EQ(Err(), tooDeep) << c.text.size();
    }
  }
  const double x = 1;
  const int h = Parse(
      [] {
        std::string s = "x";
        for (int i = 0; i < 1500; ++i) s += "+x";
        return s;
      }(),
      {"x"});
  // The first x and the 1500 added ones, each 1, make 1501: a chain below the limit is evaluated
  // in full, not just accepted.
  EXPECT_EQ(EvaluateExpression(h, &x), 1501);
}

}  // namespace
