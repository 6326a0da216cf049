// Symbolic first and second derivatives of expression trees, cached in the
// forest entry and evaluated like the expression itself.
#include "runtime/parameters/expression_internal.h"
#include "runtime/parameters/kernel_deps.h"

namespace tvkexpr {

namespace {

constexpr double kLn10 = 2.302585092994046;

TreePtr C(double v) { return MakeConstant(v); }
// Each node has a single owner, so an operand used again in a derivative must be copied; moving it
// would tear it out of the expression that is still evaluated.
TreePtr Cp(const TreePtr &t) { return CopyTree(t.get()); }
TreePtr Op(int kind, TreePtr l, TreePtr r) {
  return MakeOperator(kind, std::move(l), std::move(r));
}
// A one-argument function keeps its argument on the right and leaves the left child empty;
// FunctionDerivative relies on this layout.
TreePtr Fn(int index, TreePtr arg) { return MakeFunction(index, nullptr, std::move(arg)); }

// Declared ahead because Diff and FunctionDerivative call each other.
TreePtr Diff(const BinaryTree *n, int k, int quiet);
TreePtr D(const TreePtr &t, int k, int quiet) { return Diff(t.get(), k, quiet); }

// u^2 as a fresh tree.
TreePtr Square(const TreePtr &u) { return Op(TK_POWER, Cp(u), C(2)); }

// The sign of u as the value of "abs" and "sign" see it: 1 for u >= 0,
// else -1.
TreePtr Sgn(const TreePtr &u) {
  // Relies on a comparison having the value 1 or 0: u = -3 gives 2 * 0 - 1 = -1, and u = 0 gives 2
  // * 1 - 1 = 1.
  return Op(TK_MINUS, Op(TK_TIMES, C(2), Op(TK_GE, Cp(u), C(0))), C(1));
}

// Applies the chain rule to a function node. The names u and b both refer to the right child, and
// a is the left one, which can be empty. The node is only read; the result is built from copies
// and new nodes.
TreePtr FunctionDerivative(const BinaryTree *n, int k, int quiet) {
  const TreePtr &u = n->right;  // argument of a one-argument function, or b
  const TreePtr &a = n->left;
  const TreePtr &b = n->right;
  auto du = [&] { return D(u, k, quiet); };
  switch (n->index) {
    case F_SIN:
      return Op(TK_TIMES, du(), Fn(F_COS, Cp(u)));
    case F_COS:
      return Op(TK_TIMES, Op(TK_TIMES, C(-1), du()), Fn(F_SIN, Cp(u)));
    case F_TAN:
      return Op(TK_DIVIDE, du(), Op(TK_TIMES, Fn(F_COS, Cp(u)), Fn(F_COS, Cp(u))));
    case F_ASIN:
      return Op(TK_DIVIDE, du(), Fn(F_SQRT, Op(TK_MINUS, C(1), Square(u))));
    case F_ACOS:
      return Op(TK_TIMES, C(-1), Op(TK_DIVIDE, du(), Fn(F_SQRT, Op(TK_MINUS, C(1), Square(u)))));
    case F_ATAN:
      return Op(TK_DIVIDE, du(), Op(TK_PLUS, C(1), Square(u)));
    case F_ATAN2:
      // (b a' - a b') / (a^2 + b^2): defined wherever the angle is, b = 0
      // included, and the same on both sides of the branch cut.
      return Op(
          TK_DIVIDE,
          Op(TK_MINUS, Op(TK_TIMES, Cp(b), D(a, k, quiet)), Op(TK_TIMES, Cp(a), D(b, k, quiet))),
          Op(TK_PLUS, Square(a), Square(b)));
    case F_ABS:
    case F_FABS:
    case F_SABS: {
      // F_SABS takes its value from the first argument, so the second one does not enter the
      // derivative.
      const TreePtr &v = n->index == F_SABS ? a : u;
      return Op(TK_TIMES, D(v, k, quiet), Sgn(v));
    }
    case F_SQRT:
      return Op(TK_DIVIDE, du(), Op(TK_TIMES, Fn(F_SQRT, Cp(u)), C(2)));
    case F_EXP:
      return Op(TK_TIMES, du(), Fn(F_EXP, Cp(u)));
    case F_LOG:
      return Op(TK_DIVIDE, du(), Cp(u));
    case F_LOG10:
      return Op(TK_DIVIDE, du(), Op(TK_TIMES, Cp(u), C(kLn10)));
    case F_MAX:
    case F_SMAX:
    case F_MIN:
    case F_SMIN: {
      if (!a) return du();  // a single-argument max or min stands for its argument
      const bool isMax = n->index == F_MAX || n->index == F_SMAX;
      // Exactly one of the two comparisons is 1, so one slope is selected and the other multiplied
      // by 0. On a tie a = b, max takes a' and min takes b'; keeping the pairs complementary
      // prevents a tie from adding both slopes or dropping both.
      return Op(TK_PLUS, Op(TK_TIMES, D(a, k, quiet), Op(isMax ? TK_GE : TK_LT, Cp(a), Cp(b))),
                Op(TK_TIMES, D(b, k, quiet), Op(isMax ? TK_LT : TK_GE, Cp(a), Cp(b))));
    }
    case F_SINH:
      return Op(TK_TIMES, du(), Fn(F_COSH, Cp(u)));
    case F_COSH:
      return Op(TK_TIMES, du(), Fn(F_SINH, Cp(u)));
    case F_TANH:
      return Op(TK_TIMES, du(), Op(TK_MINUS, C(1), Op(TK_POWER, Fn(F_TANH, Cp(u)), C(2))));
    case F_ASINH:
      // Subtracting -1 gives the u^2 + 1 under the root.
      return Op(TK_DIVIDE, du(), Fn(F_SQRT, Op(TK_MINUS, Square(u), C(-1))));
    case F_ACOSH:
      return Op(TK_DIVIDE, du(), Fn(F_SQRT, Op(TK_MINUS, Square(u), C(1))));
    case F_ATANH:
      return Op(TK_DIVIDE, du(), Op(TK_MINUS, C(1), Square(u)));
    case F_SIGN:
      // sign(a, b) is |a| or -|a|: a' sgn(a) sgn(b), both signs counting 0
      // as positive, as the value does.
      return Op(TK_TIMES, D(a, k, quiet), Op(TK_TIMES, Sgn(a), Sgn(b)));
    // Builds the value itself as a sum of three pieces, each multiplied by its range test, and
    // lets Diff differentiate that. The tests have derivative 0, so only the slopes of the pieces
    // remain. For b = 4 the middle piece is a / 2, valid for |a| <= 4.
    case F_LSQRTA: {
      // Piecewise form of the linearised square root.
      TreePtr below = Op(TK_TIMES, Op(TK_LT, Cp(a), Op(TK_TIMES, C(-1), Cp(b))),
                         Op(TK_TIMES, C(-1), Fn(F_SQRT, Op(TK_TIMES, C(-1), Cp(a)))));
      TreePtr inside =
          Op(TK_TIMES, Op(TK_LE, Fn(F_ABS, Cp(a)), Cp(b)), Op(TK_DIVIDE, Cp(a), Fn(F_SQRT, Cp(b))));
      TreePtr above = Op(TK_TIMES, Op(TK_GT, Cp(a), Cp(b)), Fn(F_SQRT, Cp(a)));
      TreePtr temp =
          Op(TK_PLUS, std::move(below), Op(TK_PLUS, std::move(inside), std::move(above)));
      // The temporary tree can be dropped on return because Diff takes copies of what it keeps.
      return Diff(temp.get(), k, quiet);
    }
    case F_MOD: {
      // mod(a, b) is a - floor(a / b) b for b > 0 and a otherwise, so its
      // derivative is a' - (b > 0) floor(a / b) b'. The quotient takes 1 in
      // place of a modulus that is not positive, so that it never divides
      // by zero where the factor (b > 0) drops it anyway.
      TreePtr divisor =
          Op(TK_PLUS, Cp(b), Op(TK_TIMES, Op(TK_LE, Cp(b), C(0)), Op(TK_MINUS, C(1), Cp(b))));
      // For a = 7, b = 3 the divisor stays 3 and turns is floor(7 / 3) = 2, which gives a' - 2 b'.
      // For b = -2 the divisor becomes -2 + 1 * (1 + 2) = 1, and turns is 0.
      TreePtr turns = Op(TK_TIMES, Op(TK_GT, Cp(b), C(0)),
                         Fn(F_FLOOR, Op(TK_DIVIDE, Cp(a), std::move(divisor))));
      return Op(TK_MINUS, D(a, k, quiet), Op(TK_TIMES, std::move(turns), D(b, k, quiet)));
    }
    // These are constant between their jumps; the jumps themselves also get slope 0.
    case F_FLOOR:
    case F_CEIL:
    case F_ROUND:
      return C(0);
    default:
      tvkfprintf(stderr, "GetFunctionDerivative : Function type not implemented yet (index=%d).\n",
                 n->index);
      return C(0);
  }
}

// Returns a new tree for the derivative by argument k, counted from 0, and leaves the source tree
// as it is. An empty child counts as the constant 0, so callers get a tree in every case.
TreePtr Diff(const BinaryTree *n, int k, int quiet) {
  if (!n) return C(0);
  const TreePtr &u = n->left;
  const TreePtr &v = n->right;
  switch (n->kind) {
    case TK_ARGUMENT:
      return C(n->index == k ? 1.0 : 0.0);
    case TK_CONSTANT:
    // Comparisons and logical operators are piecewise constant, so their slope is 0 even where
    // their value switches.
    case TK_GT:
    case TK_GE:
    case TK_LT:
    case TK_LE:
    case TK_EQ:
    case TK_NE:
    case TK_AND:
    case TK_OR:
      return C(0);
    case TK_PLUS:
    case TK_MINUS:
      return Op(n->kind, D(u, k, quiet), D(v, k, quiet));
    case TK_TIMES:
      return Op(TK_PLUS, Op(TK_TIMES, D(u, k, quiet), Cp(v)), Op(TK_TIMES, Cp(u), D(v, k, quiet)));
    case TK_DIVIDE:
      return Op(
          TK_DIVIDE,
          Op(TK_MINUS, Op(TK_TIMES, Cp(v), D(u, k, quiet)), Op(TK_TIMES, Cp(u), D(v, k, quiet))),
          Op(TK_POWER, Cp(v), C(2)));
    case TK_POWER: {
      TreePtr dv = D(v, k, quiet);
      // The exponent's derivative is simplified first so that one which reduces to zero is
      // recognised as a constant below.
      SimplifyTree(dv, quiet);
      // An exponent that does not depend on argument k uses v u' u^(v-1), which needs no logarithm
      // and so also works for a negative base: x^2 at x = -3 gives 2 * 1 * (-3)^1 = -6.
      if (dv->kind == TK_CONSTANT && dv->value == 0.0)
        return Op(TK_TIMES, Op(TK_TIMES, Cp(v), D(u, k, quiet)),
                  Op(TK_POWER, Cp(u), Op(TK_MINUS, Cp(v), C(1))));
      // The general case is (v' ln u + v u' / u) u^v; for x^x this is (ln x + 1) x^x.
      return Op(TK_TIMES,
                Op(TK_PLUS, Op(TK_TIMES, std::move(dv), Fn(F_LOG, Cp(u))),
                   Op(TK_DIVIDE, Op(TK_TIMES, Cp(v), D(u, k, quiet)), Cp(u))),
                Op(TK_POWER, Cp(u), Cp(v)));
    }
    case TK_FUNCTION:
      return FunctionDerivative(n, k, quiet);
    default:
      tvkfprintf(stderr, "DifferentiateBinaryTree : tree type (%d) not handled yet.\n", n->kind);
      return C(0);
  }
}

// Evaluates a derivative tree of an entry and lists the values after an error.
int EvaluateDerivative(ForestEntry &e, BinaryTree *tree, bool simplifyError, const double *values,
                       double *value) {
  int ok = 1, disc = 0;
  const int quiet = CurrentForest().quietLevel;
  const double v = EvaluateEntry(tree, values, &ok, &disc, quiet, e.handleDisc);
  if (value) *value = v;
  // A failed simplification lists the values too, but the returned status comes from the
  // evaluation alone.
  if ((!ok || simplifyError) && quiet < 2) ShowTokensAndValues(e, values);
  PassDiscontinuity(disc);
  return ok;
}

}  // namespace

}  // namespace tvkexpr

using namespace tvkexpr;

extern "C" {

BinaryTree *DifferentiateBinaryTree(BinaryTree *tree, int argument, BinaryTree * /*parent*/,
                                    int quietLevel) {
  // The caller owns the returned tree. The argument number is passed on unshifted, so 0 means the
  // first argument here, unlike in expevald_ and expevald2_.
  return Diff(tree, argument, quietLevel).release();
}

int expevald_(const int *handle, const int *argument, const double *variableValues, double *value) {
  const int h = handle ? *handle : -1;
  ForestEntry *e = EntryOf(h);
  if (!e) {
    ReportInvalid("expevald", h);
    return 0;
  }
  const int k = argument ? *argument : 0;
  // A null argument pointer was read as 0 and is refused here as well.
  if (k < 1 || k > e->argumentCount) {
    tvkfprintf(stderr, "Call to expevald with invalid derivation index %d\n", k);
    return 0;
  }
  const int quiet = CurrentForest().quietLevel;
  if (e->firstDerivatives.empty())
    e->firstDerivatives.resize(static_cast<size_t>(e->argumentCount));
  TreePtr &tree = e->firstDerivatives[static_cast<size_t>(k - 1)];
  bool simplifyError = false;
  // The tree for each argument is built and simplified on its first request and then kept in the
  // entry, so later calls only evaluate it. A simplification error is therefore reported on that
  // first call only.
  if (!tree) {
    tree = Diff(e->root.get(), k - 1, quiet);
    if (!SimplifyTree(tree, quiet)) {
      simplifyError = true;
      if (quiet < 2) tvkfprintf(stderr, "expevald: erorr during expression simplification.\n");
    }
  }
  return EvaluateDerivative(*e, tree.get(), simplifyError, variableValues, value);
}

int expevald2_(const int *handle, const int *arguments, const double *variableValues,
               double *value) {
  const int h = handle ? *handle : -1;
  ForestEntry *e = EntryOf(h);
  if (!e) {
    ReportInvalid("expevald2", h);
    return 0;
  }
  const int n = e->argumentCount;
  const int i = arguments ? arguments[0] : 0, j = arguments ? arguments[1] : 0;
  if (i < 1 || i > n || j < 1 || j > n) {
    tvkfprintf(stderr, "Call to expevald2 with invalid derivation indexes (%d and %d)\n", i, j);
    return 0;
  }
  // The order of differentiation is taken not to matter, so (2,1) and (1,2) are sorted to the same
  // pair and share one cached tree.
  const int lo = i < j ? i : j, hi = i < j ? j : i;
  const int quiet = CurrentForest().quietLevel;
  if (e->secondDerivatives.empty())
    e->secondDerivatives.resize(static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2);
  // Index into the upper triangle stored row by row. For n = 3 the pairs (1,1), (1,2), (1,3),
  // (2,2), (2,3), (3,3) take slots 0 to 5; (2,3) gives 3 + 3 - 1 - 1 = 4. The size set above and
  // this formula must change together.
  TreePtr &tree =
      e->secondDerivatives[static_cast<size_t>((lo - 1) * n + hi - lo * (lo - 1) / 2 - 1)];
  bool simplifyError = false;
  if (!tree) {
    // The first derivative is simplified before it is differentiated again, since product and
    // quotient rules copy their operands and would multiply any needless terms.
    TreePtr first = Diff(e->root.get(), lo - 1, quiet);
    simplifyError = !SimplifyTree(first, quiet);
    tree = Diff(first.get(), hi - 1, quiet);
    // SimplifyTree stands on the left of the || so that it runs even when the first simplification
    // failed.
    simplifyError = !SimplifyTree(tree, quiet) || simplifyError;
  }
  return EvaluateDerivative(*e, tree.get(), simplifyError, variableValues, value);
}

int DifferExpression(const char *text, int numVariables, char **variableNames,
                     const int *numDifferentiations, const int *arguments) {
  const int handle = ParseExpression(text, numVariables, variableNames, 1, 0);
  if (handle < 0) return -1;
  ForestEntry *e = EntryOf(handle);
  const int count = numDifferentiations ? *numDifferentiations : 0;
  // All indexes are checked before any differentiation, and a bad one releases the freshly parsed
  // entry, since the caller gets no handle with which to free it.
  for (int p = 0; p < count; ++p) {
    const int k = arguments[p];
    if (k < 1 || k > e->argumentCount) {
      tvkfprintf(stderr, "The derivation index %d is %d and is out of range [1,%d]", p + 1, k,
                 e->argumentCount);
      ReleaseEntry(*e);
      return -1;
    }
  }
  // Each pass differentiates the previous result, so arguments 1, 1 applied to x^3 give its second
  // derivative. The new tree is complete before the assignment frees the old root. The handle then
  // stands for the derivative and takes the same argument values; a count of 0 leaves the
  // expression itself.
  for (int p = 0; p < count; ++p) e->root = Diff(e->root.get(), arguments[p] - 1, 0);
  return handle;
}

}  // extern "C"
