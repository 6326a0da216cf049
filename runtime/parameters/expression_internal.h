// Internals of the expression language shared by the parser, the simplifier,
// the evaluator and the differentiator.
#ifndef TVK_PARAMETERS_EXPRESSION_INTERNAL_H
#define TVK_PARAMETERS_EXPRESSION_INTERNAL_H

#include "runtime/parameters/expression.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TVKGlobalParams;

namespace tvkexpr {
class NameIndex;
}

struct BinaryTree {
  int32_t kind = TK_INVALID;
  int32_t previousKind = 0;   // while parsing: kind of the last token read
  int32_t index = -1;         // function-table position or argument position
  double value = 0.0;         // constant value; floor/ceil/round: the chosen integer
  int32_t argumentKind = -1;  // functions: 1, 2 or -1 (variadic)
  int32_t bracketed = 0;
  int32_t branch = 0;     // branch state during evaluation
  int32_t branchSet = 0;  // 1 once a branch state was chosen
  std::unique_ptr<BinaryTree> left;
  std::unique_ptr<BinaryTree> right;

  BinaryTree() = default;
  BinaryTree(const BinaryTree &) = delete;
  BinaryTree &operator=(const BinaryTree &) = delete;
  ~BinaryTree();  // releases the subtree without recursion
};

using TreePtr = std::unique_ptr<BinaryTree>;

struct ForestEntry {
  int32_t argumentCount = 0;
  std::vector<std::string> argumentNames;
  int32_t handleDisc = 1;
  TreePtr root;                            // absent: the entry is free
  std::vector<TreePtr> firstDerivatives;   // empty until the first request
  std::vector<TreePtr> secondDerivatives;  // upper triangle, row by row
};

// The forest of one system. It lives in the system's "BINARYTREE" property
// slot, which the kernel releases with free(): the record itself is a plain
// calloc'd struct; its entries are released at the end of the run.
struct Forest {
  int32_t count;
  std::vector<ForestEntry> *entries;
  int32_t quietLevel;
};

namespace tvkexpr {

// Function table.
enum FunctionIndex {
  F_SIN = 0,
  F_COS,
  F_TAN,
  F_ASIN,
  F_ACOS,
  F_ATAN,
  F_ATAN2,
  F_ABS,
  F_FABS,
  F_SQRT,
  F_EXP,
  F_LOG,
  F_LOG10,
  F_MAX,
  F_MIN,
  F_SINH,
  F_COSH,
  F_TANH,
  F_ASINH,
  F_ACOSH,
  F_ATANH,
  F_SIGN,
  F_LSQRTA,
  F_MOD,
  F_FLOOR,
  F_CEIL,
  F_ROUND,
  F_SMIN,
  F_SMAX,
  F_SABS,
  F_COUNT
};
extern const char *const kFunctionNames[F_COUNT];
extern const int kFunctionArgs[F_COUNT];

constexpr double kPi = 3.141592653589793;
// Deepest tree (and bracket nesting) a text may give: parsing, evaluation
// and differentiation walk trees recursively.
constexpr int kMaxDepth = 2000;
constexpr double kHuge = 1e30;

inline bool IsOperatorKind(int kind) {
  return (kind >= TK_PLUS && kind <= TK_POWER) || (kind >= TK_GT && kind <= TK_NOT);
}

// Forest of the current system (created on first use).
Forest &CurrentForest();
// Releases the forest entries of the system that owns the store.
void ReleaseForestOf(const ::TVKGlobalParams *store);
// The entry of a handle when the handle names an expression in use, in the
// given forest or in the current system's.
ForestEntry *EntryIn(Forest &forest, int handle);
ForestEntry *EntryOf(int handle);

// Node construction and copies.
TreePtr MakeConstant(double v);
TreePtr MakeArgument(int index);
TreePtr MakeOperator(int kind, TreePtr left, TreePtr right);
TreePtr MakeFunction(int index, TreePtr left, TreePtr right);
TreePtr CopyTree(const BinaryTree *tree);
bool CompareTree(const BinaryTree *a, const BinaryTree *b);

// Simplification (constant folding and algebraic rules); false after an error.
bool SimplifyTree(TreePtr &tree, int quietLevel);

// Stores a parsed tree in a free or new entry; returns the handle.
int StoreInForest(TreePtr root, const std::vector<std::string> &names);
void ReleaseEntry(ForestEntry &entry);

// Folding of "mod" with constant operands.
double FoldMod(double l, double r);

// Evaluates a tree with the kernel's current discontinuity mode. A value
// read from a file (`reading`: a global parameter or a value of the
// parameter data file) is evaluated as at initialisation, and a division by
// zero or a power that is not a finite number is an error there as in a
// printing call, instead of giving its substitute value silently.
double EvaluateEntry(BinaryTree *root, const double *values, int *ok, int *disc, int quiet,
                     int handleDisc, bool reading = false);
// Hands a discontinuity seen during an evaluation to the kernel.
void PassDiscontinuity(int disc);
// Parses a text into a new forest entry (the common worker of CheckExpression*).
int ParseExpression(const char *text, int numVariables, char **variableNames, int checkNames,
                    int quietParse);
// Parses a text into a simplified tree whose argument nodes index `names`
// (which the tree does not copy), with the messages of a parse; null when
// the text is not a valid expression.
TreePtr ParseTree(const char *text, const NameIndex &names, bool quiet);

// "Call to <function> with invalid index <handle>" and its second line.
void ReportInvalid(const char *function, int handle);

// Lists the argument values of an entry after an evaluation error.
void ShowTokensAndValues(const ForestEntry &entry, const double *values);
void ShowTokensAndValues(const char *const *names, int count, const double *values);

// Depth of a tree, counted without recursion.
int TreeDepth(const BinaryTree *tree);

// Clamps a double into the range of a 32-bit int (NaN gives 0).
int32_t ClampToInt(double v);

}  // namespace tvkexpr

#endif
