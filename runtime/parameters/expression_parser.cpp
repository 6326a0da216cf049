// Parser of the expression language: tokens, numbers, operator precedence,
// function arguments, caret error messages.
#include "runtime/parameters/expression_internal.h"
#include "runtime/parameters/global_params.h"
#include "runtime/parameters/global_params_internal.h"
#include "runtime/parameters/kernel_deps.h"
#include "runtime/parameters/name_index.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace tvkexpr {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// pos must not exceed text.size(): the subtraction is unsigned and would wrap to a huge length,
// letting the loop read past the end.
bool StartsWithNoCase(const std::string &text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (LowerAscii(text[pos + i]) != LowerAscii(word[i])) return false;
  return true;
}

// A whole name at pos: equal without regard to case and not followed by a
// letter, a digit or "_".
bool NameAt(const std::string &text, size_t pos, std::string_view name) {
  // An empty name is turned down, since it would otherwise match at each position with length
  // zero. With the name "pi", the text "pi*2" matches and "pix" does not.
  if (name.empty() || !StartsWithNoCase(text, pos, name)) return false;
  const size_t end = pos + name.size();
  return end == text.size() || !IsNameCharacter(text[end]);
}

// Binding strength used by AddArithOp: a higher number binds tighter, and operators with the same
// number group from the left, except TK_POWER. Kinds not listed, such as arguments and functions,
// get 7.
int Level(int kind) {
  switch (kind) {
    case TK_OR:
      return 0;
    case TK_AND:
      return 1;
    case TK_EQ:
    case TK_NE:
      return 2;
    case TK_GT:
    case TK_GE:
    case TK_LT:
    case TK_LE:
      return 3;
    case TK_PLUS:
    case TK_MINUS:
      return 4;
    case TK_TIMES:
    case TK_DIVIDE:
      return 5;
    case TK_POWER:
      return 6;
    default:
      return 7;
  }
}

// length is the number of characters to skip in the text. Depending on kind, index holds an
// argument or function number and value holds a constant.
struct Token {
  int kind = TK_INVALID;
  size_t length = 0;
  int index = -1;
  double value = 0.0;
};

// BuildTree reads one bracket level from left to right and calls itself on the text inside
// brackets, directly or through FillArguments. The tree grows along its right edge: AddArithOp
// places an operator with an empty right child, and the next operand fills the place that
// RightMost finds. The text has to arrive without blanks and with matched brackets, which
// BuildParsedTree sees to.
class Parser {
 public:
  Parser(const NameIndex &names, bool quiet) : names_(names), quiet_(quiet) {}

  // The width given to %*s prints column blanks before the caret, so column 3 puts it under the
  // fourth character. quiet_ silences these messages; texts printed directly with tvkfprintf, such
  // as the depth error, still appear.
  void Caret(const char *message, const std::string &shown, size_t column) const {
    if (quiet_) return;
    tvkfprintf(stderr, "\n\n%s\n%s\n", message, shown.c_str());
    tvkfprintf(stderr, "%*s^\n\n", static_cast<int>(column), "");
  }

  TreePtr BuildTree(std::string text);

 private:
  bool NextToken(const std::string &t, size_t p, Token &tok);
  bool GlobalParameterAt(const std::string &t, size_t p, Token &tok);
  bool AddArithOp(TreePtr &root, int op) const;
  bool DealWithFunArgs(const std::string &content, BinaryTree &function);
  bool FillArguments(const std::string &content, BinaryTree &function);

  // Held by reference, so the caller's index has to outlive the parser.
  const NameIndex &names_;
  bool quiet_;
};

// The node reached from the root by right children; null when that path is
// deeper than a tree may be.
BinaryTree *RightMost(BinaryTree *node) {
  // A node without a right child is returned itself. An operator just placed by AddArithOp is
  // therefore what callers find while its right operand is still due.
  for (int depth = 1; node->right; ++depth) {
    if (depth > kMaxDepth) return nullptr;
    node = node->right.get();
  }
  return node;
}

void TooDeep() {
  tvkfprintf(stderr, "\n\nExpression nested more than %d levels deep.\n\n", kMaxDepth);
}

// Length of the number at p (0 when there is none) and its value.
size_t IsConstant(const std::string &t, size_t p, double &value) {
  size_t i = p;
  size_t intDigits = 0, fracDigits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++intDigits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++fracDigits;
  }
  // Digits may be missing on one side of the point, as in "5." or ".5", but not on both.
  if (intDigits == 0 && fracDigits == 0) return 0;
  // At most three exponent digits are taken, so "1e1234" yields 1e123 and leaves "4" as the next
  // token, which BuildTree then refuses for want of an operator. An exponent letter without
  // digits, as in "2e", rejects the whole number.
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < t.size() && IsDigit(t[j]) && expDigits < 3) ++j, ++expDigits;
    if (expDigits == 0) return 0;
    i = j;
  }
  std::string number = t.substr(p, i - p);
  // strtod does not know the Fortran exponent letter d, so "1.5d3" is rewritten to "1.5e3" and
  // gives 1500.
  for (char &c : number)
    if (c == 'd' || c == 'D') c = 'e';
  value = std::strtod(number.c_str(), nullptr);
  return i - p;
}

// The name becomes a constant with the value held at parse time, so a later change of the
// parameter does not reach trees already built. tok is written after the checks have passed, which
// lets NextToken go on to try a number.
bool Parser::GlobalParameterAt(const std::string &t, size_t p, Token &tok) {
  int count = 0;
  GetGlobalParamTokens(&count);  // the store reads its files on first use
  TVKGlobalParams *store = tvkgp::CurrentStore();
  if (!store || count <= 0) return false;
  size_t length = 0;
  const int i = tvkgp::NumericNames(*store).At(t, p, &length);
  if (i < 0) return false;
  int valueCount = 0;
  const double *values = GetGlobalParamValues(&valueCount);
  if (!values || i >= valueCount) return false;
  tok.kind = TK_CONSTANT;
  tok.length = length;
  tok.value = values[i];
  return true;
}

// The first rule that fits wins: operators, functions, comma, pi, arguments, global parameters,
// numbers. Hence pi hides an argument of that name, and an argument hides a global parameter of
// the same name. p must lie below t.size(), which the loop in BuildTree ensures.
bool Parser::NextToken(const std::string &t, size_t p, Token &tok) {
  struct Op {
    std::string_view text;
    int kind;
  };
  // Longer spellings have to stand before their own prefixes: with "*" ahead of "**", the text
  // "a**b" would be read as two products. The same holds for ">=" before ">" and "!=" before "!".
  static constexpr Op ops[] = {{"(", TK_OPEN},   {")", TK_CLOSE}, {"+", TK_PLUS},  {"-", TK_MINUS},
                               {"**", TK_POWER}, {"^", TK_POWER}, {"*", TK_TIMES}, {"/", TK_DIVIDE},
                               {">=", TK_GE},    {"<=", TK_LE},   {"==", TK_EQ},   {"!=", TK_NE},
                               {"&&", TK_AND},   {"||", TK_OR},   {">", TK_GT},    {"<", TK_LT},
                               {"!", TK_NOT}};
  tok = Token{};
  for (const Op &op : ops) {
    const size_t n = op.text.size();
    if (t.compare(p, n, op.text) == 0) {
      tok.kind = op.kind;
      tok.length = n;
      return true;
    }
  }
  const size_t rest = t.size() - p;
  for (int f = 0; f < F_COUNT; ++f) {
    const std::string_view name = kFunctionNames[f];
    // The bracket must follow at once, so "sin" alone can still be an argument name and "atan2("
    // is not taken for "atan". The size test guarantees that the character after the name exists.
    if (name.size() < rest && StartsWithNoCase(t, p, name) && t[p + name.size()] == '(') {
      tok.kind = TK_FUNCTION;
      tok.length = name.size();
      tok.index = f;
      return true;
    }
  }
  if (t[p] == ',') {
    tok.kind = TK_COMMA;
    tok.length = 1;
    return true;
  }
  if (NameAt(t, p, "pi")) {
    tok.kind = TK_CONSTANT;
    tok.length = 2;
    tok.value = kPi;
    return true;
  }
  if (const int a = names_.At(t, p, &tok.length); a >= 0) {
    tok.kind = TK_ARGUMENT;
    tok.index = a;
    return true;
  }
  if (GlobalParameterAt(t, p, tok)) return true;
  if (const size_t n = IsConstant(t, p, tok.value)) {
    tok.kind = TK_CONSTANT;
    tok.length = n;
    return true;
  }
  Caret("Cannot extract a valid token from the string", t.substr(p), 0);
  tok.kind = TK_INVALID;
  return false;
}

// Puts a binary operator into the tree by walking down the right edge past operators that bind
// looser. For "a+b*c" the walk passes "+" and wraps b, giving a+(b*c); for "a-b-c" it stops at the
// root, giving (a-b)-c. root must not be null.
bool Parser::AddArithOp(TreePtr &root, int op) const {
  BinaryTree *last = RightMost(root.get());
  // An unbracketed operator at the end of the right edge still waits for its operand, so input
  // like "a+*b" is refused here.
  if (!last || (IsOperatorKind(last->kind) && !last->bracketed)) return false;
  // No operator binds looser than TK_OR, so the whole tree so far becomes its left operand.
  if (op == TK_OR) {
    root = MakeOperator(TK_OR, std::move(root), nullptr);
    return true;
  }
  TreePtr *place = &root;
  for (;;) {
    BinaryTree *n = place->get();
    // A bracketed subtree is one operand and stops the walk, which keeps (a+b)*c intact. A power
    // passes an earlier power, so powers group from the right: 2^3^2 is 2^(3^2), that is 512.
    const bool passes = IsOperatorKind(n->kind) && !n->bracketed &&
                        (Level(n->kind) < Level(op) || (op == TK_POWER && n->kind == TK_POWER));
    if (!passes) break;
    if (!n->left) return false;
    place = &n->right;
  }
  TreePtr node = MakeOperator(op, std::move(*place), nullptr);
  *place = std::move(node);
  return true;
}

// Commas inside nested brackets are skipped: for "max(a,b),c" the result is 8, the position of the
// second comma.
size_t TopLevelComma(const std::string &s) {
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(')
      ++depth;
    else if (s[i] == ')')
      --depth;
    else if (s[i] == ',' && depth == 0)
      return i;
  }
  return std::string::npos;
}

bool Parser::DealWithFunArgs(const std::string &content, BinaryTree &function) {
  // One-argument functions do not come this way: BuildTree treats their bracket like an ordinary
  // bracketed operand.
  if (function.argumentKind != 2 && function.argumentKind != -1) {
    tvkfprintf(stderr,
               "\n\nA function may have 2 arguments or a variable number of arguments only.\n\n");
    tvkfprintf(stderr, "Scanning \"%s\"\n\n", content.c_str());
    return false;
  }
  // The shortest content accepted has three characters, as in "a,b".
  if (content.size() <= 2) {
    Caret("Error in function arguments", content, 0);
    return false;
  }
  return FillArguments(content, function);
}

// Stores the arguments as children of function, which has exactly two places. A variable number of
// arguments is therefore chained to the right: max(a,b,c) becomes max(a, max(b, max(c))), and
// SimplifyTree later removes the innermost one-argument call. Each argument adds a level and so
// counts towards kMaxDepth.
bool Parser::FillArguments(const std::string &content, BinaryTree &function) {
  auto unable = [] {
    tvkfprintf(stderr, "\nUnable to deal with function arguments.\n");
    return false;
  };
  const size_t comma = TopLevelComma(content);
  const std::string first = content.substr(0, comma);
  if (first.empty()) return unable();
  if (function.argumentKind == 2) {
    if (comma == std::string::npos) return unable();
    const std::string second = content.substr(comma + 1);
    // This looks for a third argument at the top level; commas of a nested call, as in
    // "atan2(y,max(a,b))", are allowed.
    if (TopLevelComma(second) != std::string::npos) {
      Caret("Too many arguments for function.", content, 0);
      return false;
    }
    if (second.empty()) return unable();
    TreePtr a = BuildTree(first);
    if (!a) return false;
    TreePtr b = BuildTree(second);
    if (!b) return false;
    function.left = std::move(a);
    function.right = std::move(b);
    return true;
  }
  TreePtr a = BuildTree(first);
  if (!a) return false;
  if (comma == std::string::npos) {
    function.right = std::move(a);  // a single argument stands on the right
    return true;
  }
  const std::string rest = content.substr(comma + 1);
  if (rest.empty()) return unable();
  // The link carries the same function index, so it also has a variable argument count and the
  // recursive call takes this same path for the remaining arguments.
  TreePtr chain = MakeFunction(function.index, nullptr, nullptr);
  if (!FillArguments(rest, *chain)) return false;
  function.left = std::move(a);
  function.right = std::move(chain);
  return true;
}

// Every operator has both operands and every function its argument.
bool IsComplete(const BinaryTree *n) {
  // A function needs its right child while its left may be empty, because a single argument is
  // kept on the right.
  if (!n) return false;
  if (IsOperatorKind(n->kind))
    return n->left && n->right && IsComplete(n->left.get()) && IsComplete(n->right.get());
  if (n->kind == TK_FUNCTION)
    return n->right && IsComplete(n->right.get()) && (!n->left || IsComplete(n->left.get()));
  return n->kind == TK_ARGUMENT || n->kind == TK_CONSTANT;
}

// Returns null on failure, in some cases without a message. The text is taken by value because the
// handling of a minus sign inserts brackets into it while it is being read.
TreePtr Parser::BuildTree(std::string t) {
  TreePtr root;
  BinaryTree *pending = nullptr;  // function waiting for its bracket
  int previous = 0;               // kind of the last token (2 after a bracket)
  size_t p = 0;
  auto refuse = [&](const char *message) {
    Caret(message, t.substr(p), 0);
    return TreePtr();
  };
  auto tooDeep = [] {
    TooDeep();
    return TreePtr();
  };
  while (p < t.size()) {
    // Chains such as a^b^c^d grow down the right edge, so the depth is tested before each token
    // and not just at the end.
    if (root && !RightMost(root.get())) return tooDeep();
    Token tok;
    if (!NextToken(t, p, tok)) return nullptr;
    const bool last = p + tok.length >= t.size();
    switch (tok.kind) {
      case TK_FUNCTION: {
        TreePtr node = MakeFunction(tok.index, nullptr, nullptr);
        pending = node.get();
        if (!root) {
          root = std::move(node);
        } else {
          BinaryTree *rm = RightMost(root.get());
          if (!rm) return tooDeep();
          // The node found has no right child, so an operator here is one waiting for its operand.
          // Text such as "2sin(x)" finds the constant 2 instead and is refused.
          if (!IsOperatorKind(rm->kind)) return refuse("Missing operator");
          rm->right = std::move(node);
        }
        previous = TK_FUNCTION;
        break;
      }
      case TK_ARGUMENT:
      case TK_CONSTANT: {
        TreePtr node = tok.kind == TK_ARGUMENT ? MakeArgument(tok.index) : MakeConstant(tok.value);
        if (!root) {
          root = std::move(node);
        } else {
          BinaryTree *rm = RightMost(root.get());
          if (!rm) return tooDeep();
          if (!IsOperatorKind(rm->kind) && rm->kind != TK_FUNCTION)
            return refuse("Missing operator or function");
          rm->right = std::move(node);
        }
        previous = tok.kind;
        break;
      }
      case TK_OPEN: {
        size_t close = p;
        // Counting depth finds the bracket that closes this one: in "(a+(b))" the first ")" brings
        // the count from 2 to 1 and the second ends the search.
        for (int depth = 0; close < t.size(); ++close) {
          if (t[close] == '(')
            ++depth;
          else if (t[close] == ')' && --depth == 0)
            break;
        }
        if (close >= t.size()) return nullptr;  // cannot happen: brackets were checked
        const std::string content = t.substr(p + 1, close - p - 1);
        if (pending && pending->argumentKind != 1) {
          if (!DealWithFunArgs(content, *pending)) return nullptr;
          pending = nullptr;
          previous = TK_OPEN;
        } else {
          if (content.empty()) return nullptr;
          TreePtr sub = BuildTree(content);
          if (!sub) return nullptr;
          // The mark makes AddArithOp treat the subtree as a single operand, whatever operators it
          // contains.
          sub->bracketed = 1;
          if (!root) {
            root = std::move(sub);
          } else {
            BinaryTree *rm = RightMost(root.get());
            if (!rm) return tooDeep();
            if (!IsOperatorKind(rm->kind) && rm->kind != TK_FUNCTION)
              return refuse("Unable to add string");
            rm->right = std::move(sub);
          }
          pending = nullptr;
          // A closed bracket counts as an operand, so a minus that follows is read as a
          // subtraction and not as a sign.
          previous = TK_ARGUMENT;
        }
        // The whole bracket group is skipped at once, so the loop does not meet the closing
        // bracket of a matched pair.
        tok.length = close + 1 - p;
        break;
      }
      case TK_MINUS:
        if (last) return refuse("Cannot add arithmetic operation");
        // A leading minus becomes a product with -1 whose right side is still open. Since a power
        // binds tighter, "-2^2" is read as -1*(2^2) and gives -4.
        if (!root) {
          root = MakeOperator(TK_TIMES, MakeConstant(-1.0), nullptr);
        } else if (previous != TK_ARGUMENT && previous != TK_CONSTANT && previous != TK_OPEN) {
          // A minus after an operator: bracket it with the run that follows.
          size_t end = p + 1;
          while (end < t.size() &&
                 (IsAlpha(t[end]) || IsDigit(t[end]) || std::strchr(".e^_/", t[end])))
            ++end;
          // The closing bracket goes in first, because inserting at p would shift end by one.
          // "2*-x+1" becomes "2*(-x)+1", the run having stopped at "+".
          t.insert(end, 1, ')');
          t.insert(p, 1, '(');
          continue;  // read again at the inserted "("
        } else if (!AddArithOp(root, TK_MINUS)) {
          return refuse("Cannot add arithmetic operation");
        }
        previous = TK_MINUS;
        break;
      case TK_NOT:
        // Negation is written as 0 == operand and is accepted just at the start of the text or of
        // a bracket. With the level of TK_EQ, "!a&&b" means (0==a)&&b, while "a&&!b" is refused
        // and has to be written "a&&(!b)".
        if (last || root) return refuse("Cannot add arithmetic operation");
        root = MakeOperator(TK_EQ, MakeConstant(0.0), nullptr);
        previous = TK_NOT;
        break;
      case TK_PLUS:
        if (last) return refuse("Cannot add arithmetic operation");
        // A plus at the start has no effect and leaves no node; after another operator, as in
        // "a*+b", AddArithOp refuses it.
        if (root && !AddArithOp(root, TK_PLUS)) return refuse("Cannot add arithmetic operation");
        if (root) previous = TK_PLUS;
        break;
      case TK_COMMA:
        return refuse("Character `,' not valid in this string");
      case TK_CLOSE:
      case TK_INVALID:
        return nullptr;
      default:  // the other binary operators
        if (!root || last || !AddArithOp(root, tok.kind))
          return refuse("Cannot add arithmetic operation");
        previous = tok.kind;
        break;
    }
    p += tok.length;
  }
  if (!root) return nullptr;
  // TreeDepth does not recurse, so it has to come before IsComplete, which does and relies on the
  // bounded depth.
  if (TreeDepth(root.get()) > kMaxDepth) return tooDeep();
  if (!IsComplete(root.get())) return nullptr;
  root->previousKind = previous;
  return root;
}

bool IsLegalCharacter(char c) {
  // strchr also finds the terminating zero of its string, hence the separate test for '\0'. A
  // single "&" or "|" passes here but is refused by NextToken, which knows them just in pairs.
  return IsAlpha(c) || IsDigit(c) || (c != '\0' && std::strchr("!&()*+,-./<=>^_|", c));
}

// Checks one argument name, working on the given copy.
bool TokenOK(const char *given, std::string &name, bool quiet) {
  if (!given || !*given) {
    tvkfprintf(stderr, "\n\nNull token detected.\n\n");
    return false;
  }
  name = given;
  // Blanks are dropped as they are from the expression, so the name "my var" is stored, and
  // matched, as "myvar".
  std::erase(name, ' ');
  if (name.empty()) {
    tvkfprintf(stderr, "\n\nToken contains only blanks.\n\n");
    return false;
  }
  if (!IsAlpha(name[0])) {
    tvkfprintf(stderr, "\n\nToken %s does not start with a letter\n\n", name.c_str());
    return false;
  }
  for (size_t i = 1; i < name.size(); ++i) {
    if (!IsNameCharacter(name[i])) {
      if (!quiet) {
        tvkfprintf(stderr, "\n\n%s\n%s\n", "Illegal character in token", name.c_str());
        tvkfprintf(stderr, "%*s^\n\n", static_cast<int>(i), "");
      }
      return false;
    }
  }
  return true;
}

TreePtr BuildParsedTree(const char *text, const NameIndex &names, bool quiet) {
  if (!text || !*text) {
    tvkfprintf(stderr, "\n\nThere is no string.\n\n");
    return nullptr;
  }
  Parser parser(names, quiet);
  std::string copy = text;
  // Blanks do not separate tokens: "1 2" is read as the number 12.
  std::erase(copy, ' ');
  if (copy.empty()) {
    parser.Caret("String contains only blank characters", text, 0);
    return nullptr;
  }
  for (size_t i = 0; i < copy.size(); ++i) {
    if (!IsLegalCharacter(copy[i])) {
      parser.Caret("Illegal character in string", copy, i);
      return nullptr;
    }
  }
  // BuildTree relies on both results of this pass: matched brackets let its search for the closing
  // one succeed, and the nesting limit bounds its recursion.
  int depth = 0, deepest = 0;
  for (size_t i = 0; i < copy.size(); ++i) {
    if (copy[i] == '(') {
      deepest = std::max(deepest, ++depth);
    } else if (copy[i] == ')' && --depth < 0) {
      parser.Caret("String contains an unmatched right bracket", copy, i);
      return nullptr;
    }
  }
  if (depth > 0) {
    tvkfprintf(stderr, "\n\nString has missing right brackets\n%s\n\n", copy.c_str());
    return nullptr;
  }
  if (deepest > kMaxDepth) {
    TooDeep();
    return nullptr;
  }
  TreePtr root = parser.BuildTree(copy);
  if (!root) return nullptr;
  // This level belongs to the forest and is separate from the quiet argument. At level 0 a
  // constant part such as 1/0 makes the parse fail; at levels 1 and 2 the tree is kept with the
  // substitute value from folding.
  const int quietLevel = CurrentForest().quietLevel;
  if (!SimplifyTree(root, quietLevel) && quietLevel == 0) return nullptr;
  return root;
}

// Returns the handle of the stored tree, or -1 on failure, in which case nothing is stored.
// Argument numbers in the tree follow the order of variableNames.
int Parse(const char *text, int numVariables, char **variableNames, int checkNames,
          int quietParse) {
  const bool quiet = quietParse != 0;
  std::vector<std::string> names;
  NameIndex index;
  for (int i = 0; i < numVariables; ++i) {
    const char *given = variableNames ? variableNames[i] : nullptr;
    std::string name;
    if (checkNames) {
      if (!TokenOK(given, name, quiet)) return -1;
    } else {
      // Unchecked names are taken as given, blanks included, and a null pointer becomes an empty
      // name.
      name = given ? given : "";
    }
    index.Add(name.c_str());
    names.push_back(std::move(name));
  }
  TreePtr root = BuildParsedTree(text, index, quiet);
  if (!root) return -1;
  return StoreInForest(std::move(root), names);
}

}  // namespace

// The tree goes to the caller, who owns it, and gets no handle in the forest.
TreePtr ParseTree(const char *text, const NameIndex &names, bool quiet) {
  try {
    return BuildParsedTree(text, names, quiet);
  } catch (const std::bad_alloc &) {
    // No value is returned after this call, so MemoryError must not come back.
    MemoryError("CheckExpression");
  }
}

int ParseExpression(const char *text, int numVariables, char **variableNames, int checkNames,
                    int quietParse) {
  try {
    return Parse(text, numVariables, variableNames, checkNames, quietParse);
  } catch (const std::bad_alloc &) {
    MemoryError("CheckExpression");
  }
}

}  // namespace tvkexpr

extern "C" {

// The system argument is ignored; the tree goes to the forest that CurrentForest picks.
int CheckExpressionAndTokensQuietly(struct GlobalSystem * /*system*/, const char *text,
                                    int numVariables, char **variableNames, int checkNames,
                                    int quietParse) {
  return tvkexpr::ParseExpression(text, numVariables, variableNames, checkNames, quietParse);
}

int CheckExpression(const char *text, int numVariables, char **variableNames) {
  return tvkexpr::ParseExpression(text, numVariables, variableNames, 1, 0);
}

int CheckExpressionAndTokens(const char *text, int numVariables, char **variableNames,
                             int checkNames) {
  return tvkexpr::ParseExpression(text, numVariables, variableNames, checkNames, 0);
}

int CheckExpressionQuietly(struct GlobalSystem * /*system*/, const char *text, int numVariables,
                           char **variableNames, int quietParse) {
  return tvkexpr::ParseExpression(text, numVariables, variableNames, 1, quietParse);
}

}  // extern "C"
