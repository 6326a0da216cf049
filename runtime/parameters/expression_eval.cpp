// Evaluation of expression trees with branch locking and discontinuity
// reporting, and the integer evaluation of unit exponents.
#include "runtime/parameters/expression_internal.h"
#include "runtime/parameters/kernel_deps.h"

#include <cmath>

namespace tvkexpr {

namespace {

// Computes the value of an expression tree recursively: Eval evaluates the operands and passes
// them to the helper for the node's kind. An EvalContext carries the argument values, the mode
// flags and two caller-owned flags for errors and crossings. Branching nodes store their chosen
// state in the tree itself, so evaluating writes to the tree and a locked evaluation depends on
// earlier ones. EvaluateExpression and expeval_ also hand a seen crossing to the kernel, while
// EvaluateTree leaves that to its caller. Unit exponents take a separate integer walk.
struct EvalContext {
  const double *values;
  int *ok;
  int *disc;
  int quiet;
  int handleDisc;
  int mode;      // the kernel's old flag: 0 while branches are free
  bool reading;  // a value read from a file: no substitute values

  // A division by zero or a power that is not a finite number is an error
  // in a printing call (while no crossing was seen in it) and wherever a
  // value is read; elsewhere its substitute value is used silently.
  bool ArithmeticError() const { return reading || (*disc == 0 && isprint_()); }

  // Not the opposite of Unlocked: with handleDisc 0 and a nonzero mode neither holds, so
  // comparisons choose afresh while the domain-checked functions keep their state.
  bool Locked() const { return handleDisc == 1 && mode != 0; }
  bool Unlocked() const { return mode == 0; }  // for the domain-checked functions
  // Error only clears and Crossing only sets, so callers must start with *ok = 1 and *disc = 0.
  void Error() const { *ok = 0; }
  void Crossing() const { *disc = 1; }
};

bool True(double v) { return v != 0.0; }  // NaN counts as true

double Eval(BinaryTree *n, const EvalContext &c);

// The branch state of a node: the one chosen from the current values, or
// while branches are locked the one held since it was first chosen.
int LockedChoice(BinaryTree *n, int chosen, const EvalContext &c) {
  // The first evaluation chooses even in locked mode, since there is no state to hold yet. Later
  // locked calls ignore `chosen`: x > 3 first seen at x = 5 stays 1 at x = 2.
  if (!c.Locked() || !n->branchSet) {
    n->branch = chosen;
    n->branchSet = 1;
  }
  return n->branch;
}

// Comparison and logical nodes: the state chosen from the values, the value
// given by the state, and whether the current values ask for another state.
double EvalLogical(BinaryTree *n, double l, double r, const EvalContext &c) {
  int chosen = 0;
  switch (n->kind) {
    case TK_GT:
      chosen = l > r;
      break;
    case TK_GE:
      chosen = l >= r;
      break;
    case TK_LT:
      chosen = l < r;
      break;
    case TK_LE:
      chosen = l <= r;
      break;
    case TK_EQ:
    case TK_NE:
      // Three states instead of two, so that a passage from below to above is noticed even if no
      // evaluation hits equality.
      chosen = l < r ? -1 : l > r ? 1 : 0;
      break;
    case TK_AND:
      chosen = True(l) && True(r);
      break;
    case TK_OR:
      chosen = True(l) || True(r);
      break;
    default:
      break;
  }
  const int s = LockedChoice(n, chosen, c);
  bool crossing = false;
  switch (n->kind) {
    case TK_GT:
      crossing = s == 1 ? l <= r : l > r;
      break;
    case TK_GE:
      crossing = s == 1 ? l < r : l >= r;
      break;
    case TK_LT:
      crossing = s == 1 ? l >= r : l < r;
      break;
    case TK_LE:
      crossing = s == 1 ? l > r : l <= r;
      break;
    case TK_EQ:
    case TK_NE:
      // A held -1 means l was below r. Moving from 1 and 2 to 3 and 2 satisfies l >= r and reports
      // the crossing, though equality was never seen.
      crossing = s == 0 ? l != r : s == -1 ? l >= r : l <= r;
      break;
    case TK_AND:
      crossing = s == 1 ? (l == 0 || r == 0) : (True(l) && True(r));
      break;
    case TK_OR:
      crossing = s == 1 ? (l == 0 && r == 0) : (True(l) || True(r));
      break;
    default:
      break;
  }
  if (crossing && c.Locked()) c.Crossing();
  if (n->kind == TK_EQ) return s == 0 ? 1.0 : 0.0;
  if (n->kind == TK_NE) return s == 0 ? 0.0 : 1.0;
  return s;
}

double EvalArithmetic(BinaryTree *n, double l, double r, const EvalContext &c) {
  switch (n->kind) {
    case TK_PLUS:
      return l + r;
    case TK_MINUS:
      return l - r;
    case TK_TIMES:
      return l * r;
    case TK_DIVIDE:
      if (r != 0.0) return l / r;
      if (c.ArithmeticError()) {
        c.Error();
        if (c.quiet < 2)
          tvkfprintf(stderr, "\n\nExpression evaluation error : attempt to divide by zero.\n");
      }
      // The sign follows the numerator: 5/0 gives 1e30, while -5/0 and 0/0 give -1e30. A reported
      // error returns this value too.
      return l > 0 ? kHuge : -kHuge;
    case TK_POWER: {
      if (r == 0.0 && l != 0.0) return 1.0;
      const double v = std::pow(l, r);
      // In a silent call 0^-2 becomes 1e30, and (-8)^0.5, for which pow gives NaN, becomes 0.
      if (std::isfinite(v)) return v;
      if (c.ArithmeticError()) {
        c.Error();
        if (c.quiet < 2)
          tvkfprintf(stderr, "\n\nExpression evaluation error : unable to raise %lf to power %lf\n",
                     l, r);
      }
      return (l == 0.0 && r < 0) ? kHuge : 0.0;
    }
    default:
      return 0.0;
  }
}

// Sets the state of a domain-checked function: in unlocked mode (or when no
// state was chosen yet) to `state`, reporting the domain error when asked.
void DomainState(BinaryTree *n, int state, bool error, double x, const EvalContext &c) {
  // Errors belong to unlocked mode; in locked mode the same input is a possible crossing, which
  // the caller tests against the state left here.
  if (c.Unlocked()) {
    if (error) {
      c.Error();
      if (c.quiet < 2)
        tvkfprintf(stderr, "\n\nExpression evaluation error : unable to compute %s(%lf)\n",
                   kFunctionNames[n->index], x);
    }
    n->branch = state;
    n->branchSet = 1;
  } else if (!n->branchSet) {
    n->branch = state;
    n->branchSet = 1;
  }
}

void DomainCrossing(bool crossing, const EvalContext &c) {
  // Must follow DomainState, which in unlocked mode has just updated the state, so a mismatch
  // means a held one. handleDisc is not consulted here, unlike in the comparison nodes.
  if (crossing && c.quiet < 2) c.Crossing();
}

// Here a comes from the left child and x from the right. Both are evaluated first, so errors and
// crossings inside an operand count even when max or min drops its value.
double EvalFunction(BinaryTree *n, const EvalContext &c) {
  const double x = Eval(n->right.get(), c);
  const double a = n->left ? Eval(n->left.get(), c) : 0.0;
  switch (n->index) {
    case F_SIN:
      return std::sin(x);
    case F_COS:
      return std::cos(x);
    case F_TAN:
      return std::tan(x);
    case F_ATAN:
      return std::atan(x);
    case F_EXP:
      return std::exp(x);
    case F_SINH:
      return std::sinh(x);
    case F_COSH:
      return std::cosh(x);
    case F_TANH:
      return std::tanh(x);
    case F_ASINH:
      return std::asinh(x);
    case F_ATAN2:
      return std::atan2(a, x);
    case F_ASIN:
    case F_ACOS: {
      auto f = [&](double v) { return n->index == F_ASIN ? std::asin(v) : std::acos(v); };
      // Outside [-1, 1] the argument is clamped, so the value has no jump at the edge: asin(1.2)
      // returns asin(1). Unlocked this is an error; with state 0 held it is a crossing.
      if (x < -1) {
        DomainState(n, -1, true, x, c);
        DomainCrossing(n->branch != -1, c);
        return f(-1.0);
      }
      if (x > 1) {
        DomainState(n, 1, true, x, c);
        DomainCrossing(n->branch != 1, c);
        return f(1.0);
      }
      DomainState(n, 0, false, x, c);
      return f(x);
    }
    case F_SQRT:
      if (x >= 0) {
        DomainState(n, 1, false, x, c);
        return std::sqrt(x);
      }
      // Below zero the root is mirrored, x = -4 giving -2, which keeps the function continuous
      // through 0.
      DomainState(n, -1, true, x, c);
      DomainCrossing(n->branch == 1, c);
      return -std::sqrt(-x);
    case F_LOG:
    case F_LOG10:
      if (x > 0) {
        DomainState(n, 1, false, x, c);
        return n->index == F_LOG ? std::log(x) : std::log10(x);
      }
      DomainState(n, -1, true, x, c);
      DomainCrossing(n->branch == 1, c);
      return -kHuge;
    case F_ACOSH:
      if (x < 1) {
        DomainState(n, -1, true, x, c);
        DomainCrossing(n->branch != -1, c);
        return 0.0;
      }
      DomainState(n, 0, false, x, c);
      return std::acosh(x);
    case F_ATANH:
      if (x <= -1) {
        DomainState(n, -1, true, x, c);
        DomainCrossing(n->branch != -1, c);
        return -kHuge;
      }
      if (x >= 1) {
        DomainState(n, 1, true, x, c);
        DomainCrossing(n->branch != 1, c);
        return kHuge;
      }
      DomainState(n, 0, false, x, c);
      return std::atanh(x);
    case F_ABS:
    case F_FABS: {
      // A held branch is extended past its range: with 1 held, x = -0.5 returns -0.5 rather than
      // 0.5 and reports a crossing, so the value has no kink until the branch is chosen anew.
      const int s = LockedChoice(n, x >= 0 ? 1 : 0, c);
      if (c.Locked() && (s == 1 ? x < 0 : x >= 0)) c.Crossing();
      return s == 1 ? x : -x;
    }
    case F_SIGN: {
      const int s = LockedChoice(n, x >= 0 ? 1 : 0, c);
      if (c.Locked() && (s == 1 ? x < 0 : x >= 0)) c.Crossing();
      return s == 1 ? std::fabs(a) : -std::fabs(a);
    }
    case F_MAX:
    case F_MIN: {
      if (!n->left) return x;
      // State 1 means a >= x for both functions. Held by max from a = 4 and x = 3, it still
      // selects a when a drops to 2, returning 2 and reporting a crossing.
      const int s = LockedChoice(n, a >= x ? 1 : -1, c);
      if (c.Locked() && (s == 1 ? x > a : a >= x)) c.Crossing();
      if (n->index == F_MAX) return s == 1 ? a : x;
      return s == 1 ? x : a;
    }
    case F_LSQRTA: {
      const int hd = n->branchSet ? c.handleDisc : 0;  // the first call chooses the branch
      int branch = n->branch;
      const double v = lsqrtadh_(&a, &x, &branch, &hd);
      n->branch = branch;
      n->branchSet = 1;
      return v;
    }
    case F_MOD: {
      if (x < 1e-6 && isprint_()) {
        c.Error();
        if (c.quiet < 2)
          tvkfprintf(stderr, "\n\nExpression evaluation error : too small or negative modulo %f\n",
                     x);
        return a;
      }
      double turns = n->branch;
      // The first call starts from the whole periods in a: a = 7 and x = 3 give 2. The x > 0 test
      // keeps a zero modulus out of the division.
      if (!n->branchSet && x > 0) turns = std::trunc(a / x);
      const double zero = 0.0;
      const double v = modulodh_(&a, &zero, &zero, &x, &turns, &c.handleDisc);
      n->branch = ClampToInt(std::trunc(turns));
      n->branchSet = 1;
      return v;
    }
    case F_FLOOR:
    case F_CEIL:
    case F_ROUND: {
      const double y = n->index == F_FLOOR  ? std::floor(x)
                       : n->index == F_CEIL ? std::ceil(x)
                                            : tvkround_(&x);
      // floor(2.9) holds 2; a locked call at 3.1 still returns 2 and reports the crossing, and the
      // next unlocked call stores 3.
      if (!c.Locked() || !n->branchSet) {
        n->branch = ClampToInt(y);
        n->value = y;  // the integer in full, also beyond the int range
        n->branchSet = 1;
      } else if (y != n->value) {
        c.Crossing();
      }
      return n->value;
    }
    case F_SMIN:
    case F_SMAX: {
      const double w = 1e-6 * (std::fabs(x) + 1.0);
      return n->index == F_SMIN ? sulimit_(&a, &x, &w) : sllimit_(&a, &x, &w);
    }
    case F_SABS: {
      return sabs_(&a, &x);
    }
    default:
      tvkfprintf(stderr, "\nEvaluateTree : function index %d not defined.", n->index);
      tvkfprintf(stderr, "\nTerminating program.\n");
      // No return follows, so this relies on TvkExit not coming back.
      TvkExit(1);
  }
}

double Eval(BinaryTree *n, const EvalContext &c) {
  switch (n->kind) {
    case TK_CONSTANT:
      return n->value;
    case TK_ARGUMENT:
      return c.values[n->index];
    case TK_FUNCTION:
      return EvalFunction(n, c);
    case TK_PLUS:
    case TK_MINUS:
    case TK_TIMES:
    case TK_DIVIDE:
    case TK_POWER: {
      const double l = Eval(n->left.get(), c);
      const double r = Eval(n->right.get(), c);
      return EvalArithmetic(n, l, r, c);
    }
    case TK_GT:
    case TK_GE:
    case TK_LT:
    case TK_LE:
    case TK_EQ:
    case TK_NE:
    case TK_AND:
    case TK_OR: {
      // There is no short-circuit for the logical kinds: a division in the right operand runs, and
      // can raise its error, even when the left one already decides the result.
      const double l = Eval(n->left.get(), c);
      const double r = Eval(n->right.get(), c);
      return EvalLogical(n, l, r, c);
    }
    default:
      tvkfprintf(stderr, "\nEvaluateTree : tree type %d not defined.", n->kind);
      tvkfprintf(stderr, "\nTerminating program.\n");
      TvkExit(1);
  }
}

// Exponents of a unit expression: "*" adds, "/" subtracts, "^" multiplies by
// the power. A constant counts by its value as a power only; as a factor
// (2*m) it has no dimension. False when an exponent leaves the int range
// (m**2**40): such a unit has no dimension to compare.
bool UnitPowers(const BinaryTree *n, const int *values, int &out, bool asPower = false) {
  int l = 0, r = 0;
  switch (n->kind) {
    case TK_ARGUMENT:
      out = values[n->index];
      return true;
    case TK_CONSTANT:
      out = asPower ? ClampToInt(n->value) : 0;
      return true;
    case TK_TIMES:
    case TK_DIVIDE:
    case TK_POWER:
      if (!UnitPowers(n->left.get(), values, l) ||
          !UnitPowers(n->right.get(), values, r, n->kind == TK_POWER))
        return false;
      // The builtins return true on overflow, hence the negation. For a^2/b with exponents 3 and 1
      // the result is 3*2 - 1 = 5.
      return !(n->kind == TK_TIMES    ? __builtin_add_overflow(l, r, &out)
               : n->kind == TK_DIVIDE ? __builtin_sub_overflow(l, r, &out)
                                      : __builtin_mul_overflow(l, r, &out));
    default:
      tvkfprintf(stderr, "\nLocalEvaluateUnitPowers : tree type %d not defined.", n->kind);
      out = 0;
      return false;
  }
}

}  // namespace

double EvaluateEntry(BinaryTree *root, const double *values, int *ok, int *disc, int quiet,
                     int handleDisc, bool reading) {
  // Reading forces mode 0, so branches are chosen from the values at hand whatever mode the kernel
  // is in.
  EvalContext c{values, ok, disc, quiet, handleDisc, reading ? 0 : getofg_(), reading};
  return Eval(root, c);
}

// Runs after the whole tree is evaluated, so several crossings in one tree reach the kernel as one
// call.
void PassDiscontinuity(int disc) {
  if (disc) {
    const int locate = 1;
    disloc_(&locate);
  }
}

}  // namespace tvkexpr

using namespace tvkexpr;

extern "C" {

double EvaluateTree(BinaryTree *node, const double *values, int *ok, int *discontinuity,
                    int quietLevel, int handleDisc) {
  return EvaluateEntry(node, values, ok, discontinuity, quietLevel, handleDisc);
}

// Returns no status: ok is dropped, so an arithmetic error shows only in its message and the
// substitute value. An invalid handle ends the program.
double EvaluateExpression(int handle, const double *variableValues) {
  Forest &forest = CurrentForest();
  ForestEntry *e = EntryIn(forest, handle);
  if (!e) {
    ReportInvalid("EvaluateExpression", handle);
    tvkfprintf(stderr, "Terminating Program\n");
    TvkExit(1);
  }
  int ok = 1, disc = 0;
  const double v =
      EvaluateEntry(e->root.get(), variableValues, &ok, &disc, forest.quietLevel, e->handleDisc);
  PassDiscontinuity(disc);
  return v;
}

int expeval_(const int *handle, const double *variableValues, double *value) {
  const int h = handle ? *handle : -1;
  Forest &forest = CurrentForest();
  ForestEntry *e = EntryIn(forest, h);
  if (!e) {
    ReportInvalid("expeval", h);
    return 0;
  }
  int ok = 1, disc = 0;
  const int quiet = forest.quietLevel;
  const double v = EvaluateEntry(e->root.get(), variableValues, &ok, &disc, quiet, e->handleDisc);
  // Stored after an error as well, when it may rest on substitute values; the return value tells
  // the two cases apart.
  if (value) *value = v;
  if (!ok && quiet < 2) ShowTokensAndValues(*e, variableValues);
  PassDiscontinuity(disc);
  return ok;
}

int exphandledisc_(const int *handle, const int *flag) {
  const int h = handle ? *handle : -1;
  ForestEntry *e = EntryOf(h);
  if (!e) {
    ReportInvalid("exphandledisc", h);
    return 0;
  }
  const int f = flag ? *flag : -1;
  if (f != 0 && f != 1) {
    tvkfprintf(stderr, "Call to exphandledisc with invalid argument\n");
    tvkfprintf(stderr, "handle_disc flag must be 1 or 0 and is %d.\n", f);
    return 0;
  }
  // States already held in the tree are not reset; the flag takes effect from the next evaluation.
  e->handleDisc = f;
  return 1;
}

int EvaluateUnitPowers(int handle, const int *values, int *result) {
  ForestEntry *e = EntryOf(handle);
  if (!e) {
    ReportInvalid("EvaluateUnitPowers", handle);
    return 0;
  }
  int out = 0;
  const bool ok = UnitPowers(e->root.get(), values, out);
  // An overflow gives result 0 and return value 0, a dimensionless unit gives result 0 and return
  // value 1, so callers must look at the return value.
  if (result) *result = ok ? out : 0;
  return ok ? 1 : 0;
}

}  // extern "C"
