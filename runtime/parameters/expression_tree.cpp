// Expression forest, tree nodes, constant folding and simplification.
#include "runtime/parameters/expression_internal.h"
#include "runtime/parameters/global_params.h"

#include "runtime/parameters/kernel_deps.h"
#include "runtime/kernel/property_slot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

// Children are moved to a list, so each node is destroyed after it has lost them and its own
// destructor returns at once. The depth of the call stack thus does not grow with the depth of the
// tree, which matters for trees refused as too deep.
BinaryTree::~BinaryTree() {
  if (!left && !right) return;
  std::vector<std::unique_ptr<BinaryTree>> pending;
  if (left) pending.push_back(std::move(left));
  if (right) pending.push_back(std::move(right));
  while (!pending.empty()) {
    std::unique_ptr<BinaryTree> n = std::move(pending.back());
    pending.pop_back();
    if (n->left) pending.push_back(std::move(n->left));
    if (n->right) pending.push_back(std::move(n->right));
  }
}

namespace tvkexpr {

// The position in this table is the function index kept in nodes and compared with the F_
// constants, so the names, kFunctionArgs and those constants must stay in the same order.
const char *const kFunctionNames[F_COUNT] = {
    "sin",   "cos",  "tan",    "asin", "acos",  "atan", "atan2", "abs",  "fabs",  "sqrt",
    "exp",   "log",  "log10",  "max",  "min",   "sinh", "cosh",  "tanh", "asinh", "acosh",
    "atanh", "sign", "lsqrta", "mod",  "floor", "ceil", "round", "smin", "smax",  "sabs"};
// The number of arguments for the name at the same position; -1 stands for a variable number, as
// for max and min.
const int kFunctionArgs[F_COUNT] = {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, -1, -1,
                                    1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2,  2};

namespace {

tvk::PropertySlot forestSlot{"BINARYTREE", "BuildTree"};

// Entries of every forest, keyed by the global-parameter store of the system
// that owns the forest. The store is deleted together with its system (the
// kernel calls DeleteTVKGlobalParams), which releases the entries even when
// the end-of-run release never ran.
std::map<const TVKGlobalParams *, std::unique_ptr<std::vector<ForestEntry>>> &EntryOwners() {
  // Each vector is held through a pointer because a Forest keeps its plain address; that address
  // must not move when other stores are added.
  static std::map<const TVKGlobalParams *, std::unique_ptr<std::vector<ForestEntry>>> owners;
  return owners;
}

// Forest used when no system is current (tools and tests without a model).
Forest &DetachedForest() {
  static std::vector<ForestEntry> entries;
  static Forest forest{0, &entries, 0};
  return forest;
}

// Gets the address of the forest it was installed with. It empties the vector but keeps it, and
// the zero count makes EntryIn refuse old handles; the next StoreInForest finds no entries and
// installs this callback again.
void DestroyAllBinaryTrees(int /*code*/, void *argument) {
  auto *forest = static_cast<Forest *>(argument);
  if (!forest || !forest->entries) return;
  for (ForestEntry &e : *forest->entries) ReleaseEntry(e);
  forest->entries->clear();
  forest->count = 0;
}

}  // namespace

// Created on first use: a new record is all zero, so its null entries pointer shows that the
// vector has still to be attached. Later calls return the same record for the same system.
Forest &CurrentForest() {
  GlobalSystem *system = GetGlobalSystem();
  void **cell = tvk::SlotCell(forestSlot, system);
  if (!cell) return DetachedForest();
  // Released with the system record.
  if (!*cell) *cell = tvk::ZeroedRecord<Forest>(forestSlot.allocWhere);
  auto *forest = static_cast<Forest *>(*cell);
  if (!forest->entries) {
    auto &owner = EntryOwners()[system->globalParams];
    if (!owner) owner = std::make_unique<std::vector<ForestEntry>>();
    forest->entries = owner.get();
  }
  return *forest;
}

ForestEntry *EntryOf(int handle) { return EntryIn(CurrentForest(), handle); }

// A handle in range is not enough: a released slot stays in the vector with a null root and also
// gives null.
ForestEntry *EntryIn(Forest &forest, int handle) {
  if (handle < 0 || handle >= forest.count) return nullptr;
  ForestEntry &e = (*forest.entries)[static_cast<size_t>(handle)];
  return e.root ? &e : nullptr;
}

// The Forest that used this vector keeps its old address, so neither it nor its end-of-run
// callback may be used after this call.
void ReleaseForestOf(const TVKGlobalParams *store) { EntryOwners().erase(store); }

// Counts nodes on the longest path: null gives 0, a single node 1, and a+b*c gives 3. The explicit
// list lets it measure trees too deep for recursion.
int TreeDepth(const BinaryTree *tree) {
  if (!tree) return 0;
  int deepest = 0;
  std::vector<std::pair<const BinaryTree *, int>> pending{{tree, 1}};
  while (!pending.empty()) {
    auto [n, d] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, d);
    if (n->left) pending.emplace_back(n->left.get(), d + 1);
    if (n->right) pending.emplace_back(n->right.get(), d + 1);
  }
  return deepest;
}

TreePtr MakeConstant(double v) {
  auto n = std::make_unique<BinaryTree>();
  n->kind = TK_CONSTANT;
  n->value = v;
  return n;
}

TreePtr MakeArgument(int index) {
  auto n = std::make_unique<BinaryTree>();
  n->kind = TK_ARGUMENT;
  n->index = index;
  return n;
}

// The right child may be null: the parser creates operators this way and fills in the operand once
// it is read.
TreePtr MakeOperator(int kind, TreePtr left, TreePtr right) {
  auto n = std::make_unique<BinaryTree>();
  n->kind = kind;
  n->left = std::move(left);
  n->right = std::move(right);
  return n;
}

TreePtr MakeFunction(int index, TreePtr left, TreePtr right) {
  auto n = std::make_unique<BinaryTree>();
  n->kind = TK_FUNCTION;
  n->index = index;
  n->argumentKind = kFunctionArgs[index];
  n->left = std::move(left);
  n->right = std::move(right);
  return n;
}

// Makes a deep copy that shares no nodes with the original. previousKind is not carried over, and
// value is copied just for constants.
TreePtr CopyTree(const BinaryTree *tree) {
  if (!tree) return nullptr;
  auto n = std::make_unique<BinaryTree>();
  n->kind = tree->kind;
  n->index = tree->index;
  n->value = tree->kind == TK_CONSTANT ? tree->value : 0.0;
  n->argumentKind = tree->argumentKind;
  n->bracketed = tree->bracketed;
  n->left = CopyTree(tree->left.get());
  n->right = CopyTree(tree->right.get());
  return n;
}

// Compares structure, not mathematical equality: a+b matches b+a, but (a+b)+c does not match
// a+(b+c). Brackets are ignored, and a NaN constant does not match even itself.
bool CompareTree(const BinaryTree *a, const BinaryTree *b) {
  if (!a || !b) return a == b;
  if (a->kind != b->kind) return false;
  if (a->kind == TK_CONSTANT) return a->value == b->value;
  if ((a->kind == TK_ARGUMENT || a->kind == TK_FUNCTION) && a->index != b->index) return false;
  if (CompareTree(a->left.get(), b->left.get()) && CompareTree(a->right.get(), b->right.get()))
    return true;
  const bool commutative = a->kind == TK_PLUS || a->kind == TK_TIMES ||
                           (a->kind == TK_FUNCTION && (a->index == F_MAX || a->index == F_MIN));
  return commutative && CompareTree(a->left.get(), b->right.get()) &&
         CompareTree(a->right.get(), b->left.get());
}

// Converting a double outside the integer range is undefined in C++, so the limits are tested
// first: 3e9 gives 2147483647. Values inside are cut towards zero, so -2.7 gives -2.
int32_t ClampToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double FoldMod(double l, double r) {
  // Written as a negation so that a NaN divisor also returns l unchanged, as zero and negative
  // ones do.
  if (!(r > 0)) return l;
  // Repeated subtraction as long as it ends in reasonable time; beyond that
  // (huge or infinite operands) the remainder computed directly.
  constexpr long kMaxSteps = 1L << 20;
  // Moves x by whole steps of r: 7 and 3 give 1, and -1 and 3 give 2. Both loops share one step
  // count.
  double x = l;
  long steps = 0;
  while (x >= r && steps < kMaxSteps) {
    x -= r;
    ++steps;
  }
  while (x < 0 && steps < kMaxSteps) {
    x += r;
    ++steps;
  }
  // Reaching the limit means that x may be unfinished, so it is dropped and the remainder computed
  // afresh from l. fmod keeps the sign of l, hence the correction that follows.
  if (steps < kMaxSteps) return x;
  double m = std::fmod(l, r);
  if (m < 0) m += r;
  return m;
}

namespace {

bool IsConst(const TreePtr &t) { return t && t->kind == TK_CONSTANT; }
bool IsConstValue(const TreePtr &t, double v) { return IsConst(t) && t->value == v; }

// Destroys both children, so their values must have been read beforehand.
void BecomeConstant(BinaryTree &n, double v) {
  n.kind = TK_CONSTANT;
  n.index = -1;
  n.argumentKind = -1;
  n.value = v;
  n.left.reset();
  n.right.reset();
}

// The child is detached before the assignment destroys the old node, which takes the other subtree
// with it. References to the old node are invalid afterwards.
void TakeChild(TreePtr &t, TreePtr BinaryTree::*which) {
  TreePtr child = std::move((*t).*which);
  t = std::move(child);
}

// Folds a node whose two children are constants; false when it does not fold.
bool FoldBinary(BinaryTree &n, int quiet, bool &ok) {
  // The return value tells whether the node was folded, while ok turns false on a division by
  // zero. Such a node is still folded, to a substitute value.
  const double l = n.left->value, r = n.right->value;
  double v = 0.0;
  switch (n.kind) {
    case TK_PLUS:
      v = l + r;
      break;
    case TK_MINUS:
      v = l - r;
      break;
    case TK_TIMES:
      v = l * r;
      break;
    case TK_DIVIDE:
      if (r == 0.0) {
        // The sign comes from the numerator alone: 1/0 gives kHuge, while -1/0 and 0/0 give
        // -kHuge.
        v = l > 0 ? kHuge : -kHuge;
        if (quiet < 2) tvkfprintf(stderr, "Attempt to divide by zero.\n");
        ok = false;
      } else {
        v = l / r;
      }
      break;
    case TK_POWER:
      v = std::pow(l, r);
      break;
    case TK_GT:
      v = l > r ? 1.0 : 0.0;
      break;
    case TK_GE:
      v = l >= r ? 1.0 : 0.0;
      break;
    case TK_LT:
      v = l < r ? 1.0 : 0.0;
      break;
    case TK_LE:
      v = l <= r ? 1.0 : 0.0;
      break;
    case TK_EQ:
      v = l == r ? 1.0 : 0.0;
      break;
    case TK_NE:
      v = l != r ? 1.0 : 0.0;
      break;
    case TK_AND:
      v = (l != 0 && r != 0) ? 1.0 : 0.0;
      break;
    case TK_OR:
      v = (l != 0 || r != 0) ? 1.0 : 0.0;
      break;
    case TK_FUNCTION:
      switch (n.index) {
        case F_ATAN2:
          v = std::atan2(l, r);
          break;
        case F_SIGN:
          // The size of l with the sign of r, where zero counts as positive: sign(-3,2) is 3 and
          // sign(3,-2) is -3.
          v = r >= 0 ? std::fabs(l) : -std::fabs(l);
          break;
        case F_LSQRTA:
          // A square root with a straight line around zero. With r = 4, l = 9 gives 3, l = 1 gives
          // 1/2 and l = -9 gives -3; at l = 4 both branches give 2, so the pieces meet.
          v = l >= r ? std::sqrt(l) : l < -r ? -std::sqrt(-l) : l / std::sqrt(r);
          break;
        case F_MOD:
          v = FoldMod(l, r);
          break;
        case F_MAX:
          v = l >= r ? l : r;
          break;
        case F_MIN:
          v = l <= r ? l : r;
          break;
        // smin, smax and sabs end here: they stay in the tree as calls, even with constant
        // arguments, and ok is left alone.
        default:
          return false;
      }
      break;
    default:
      return false;
  }
  BecomeConstant(n, v);
  return true;
}

// Folds a one-argument function of a constant; false when it does not fold.
bool FoldUnary(BinaryTree &n, int quiet, bool &ok) {
  const double x = n.right->value;
  const char *name = kFunctionNames[n.index];
  // Reports the bad argument below quiet level 2, marks the failure and hands back the substitute,
  // so the node still becomes a constant.
  auto domainError = [&](double substitute) {
    if (quiet < 2) tvkfprintf(stderr, "Attempt to compute %s(%lf).\n", name, x);
    ok = false;
    return substitute;
  };
  double v = 0.0;
  switch (n.index) {
    case F_SIN:
      v = std::sin(x);
      break;
    case F_COS:
      v = std::cos(x);
      break;
    case F_TAN:
      v = std::tan(x);
      break;
    case F_ATAN:
      v = std::atan(x);
      break;
    case F_EXP:
      v = std::exp(x);
      break;
    case F_SINH:
      v = std::sinh(x);
      break;
    case F_COSH:
      v = std::cosh(x);
      break;
    case F_TANH:
      v = std::tanh(x);
      break;
    case F_ASINH:
      v = std::asinh(x);
      break;
    case F_ACOSH:
      v = std::acosh(x);
      break;
    case F_FLOOR:
      v = std::floor(x);
      break;
    case F_CEIL:
      v = std::ceil(x);
      break;
    case F_ABS:
    case F_FABS:
      v = std::fabs(x);
      break;
    case F_ASIN:
    case F_ACOS: {
      double a = x;
      // The argument is moved to the nearest valid end: acos(2) is computed as acos(1) and gives
      // 0, with ok false.
      if (x > 1 || x < -1) a = domainError(x > 1 ? 1.0 : -1.0);
      v = n.index == F_ASIN ? std::asin(a) : std::acos(a);
      break;
    }
    case F_SQRT:
      v = x < 0 ? domainError(0.0) : std::sqrt(x);
      break;
    case F_LOG:
      v = x <= 0 ? domainError(-kHuge) : std::log(x);
      break;
    case F_LOG10:
      v = x <= 0 ? domainError(-kHuge) : std::log10(x);
      break;
    case F_ATANH:
      if (x >= 1)
        v = domainError(kHuge);
      else if (x <= -1)
        v = domainError(-kHuge);
      else
        v = std::atanh(x);
      break;
    case F_ROUND:
      v = tvkround_(&x);
      break;
    case F_MAX:
    // With a single constant argument, as at the end of a chained list, max and min are that
    // value.
    case F_MIN:
      v = x;
      break;
    default:
      if (quiet < 2)
        tvkfprintf(stderr, "LocalSimplifyTree : function not handled (index=%d).\n", n.index);
      return false;
  }
  BecomeConstant(n, v);
  return true;
}

}  // namespace

// Works from the leaves up, so x*(3-2) first becomes x*1 and then x. Both children are visited
// even if the left one fails, so errors on both sides are reported. After a failure below, the
// parent is left as it is and false is passed up.
bool SimplifyTree(TreePtr &t, int quiet) {
  if (!t) return true;
  const bool okLeft = SimplifyTree(t->left, quiet);
  const bool okRight = SimplifyTree(t->right, quiet);
  if (!okLeft || !okRight) return false;
  bool ok = true;
  // n refers to the node owned by t and is invalid once a branch below replaces t. The branches
  // exclude each other for that reason.
  BinaryTree &n = *t;
  if (IsConst(n.left) && IsConst(n.right)) {
    if (FoldBinary(n, quiet, ok)) return ok;
  } else if (n.kind == TK_FUNCTION && !n.left && IsConst(n.right)) {
    if (FoldUnary(n, quiet, ok)) return ok;
  }
  // Removes the one-argument call at the end of a chain: max(a, max(b, max(c))) becomes max(a,
  // max(b, c)).
  if (n.kind == TK_FUNCTION && (n.index == F_MAX || n.index == F_MIN) && !n.left) {
    TakeChild(t, &BinaryTree::right);
  } else if ((n.kind == TK_TIMES || n.kind == TK_DIVIDE || n.kind == TK_POWER) &&
             IsConstValue(n.right, 1.0)) {
    TakeChild(t, &BinaryTree::left);
  } else if (n.kind == TK_TIMES && IsConstValue(n.left, 1.0)) {
    TakeChild(t, &BinaryTree::right);
  } else if ((n.kind == TK_TIMES || n.kind == TK_DIVIDE) && IsConstValue(n.left, 0.0)) {
    TakeChild(t, &BinaryTree::left);
  } else if (n.kind == TK_TIMES && IsConstValue(n.right, 0.0)) {
    TakeChild(t, &BinaryTree::right);
  } else if (n.kind == TK_DIVIDE && CompareTree(n.left.get(), n.right.get())) {
    t = MakeConstant(1.0);
  } else if (n.kind == TK_PLUS && IsConstValue(n.right, 0.0)) {
    TakeChild(t, &BinaryTree::left);
  } else if (n.kind == TK_PLUS && IsConstValue(n.left, 0.0)) {
    TakeChild(t, &BinaryTree::right);
  } else if (n.kind == TK_MINUS && IsConstValue(n.right, 0.0)) {
    TakeChild(t, &BinaryTree::left);
  } else if (n.kind == TK_MINUS && CompareTree(n.left.get(), n.right.get())) {
    t = MakeConstant(0.0);
  }
  return ok;
}

// The slot itself stays in the vector, so the handles of other entries keep their meaning. The
// null root marks it as free for StoreInForest.
void ReleaseEntry(ForestEntry &entry) {
  entry.firstDerivatives.clear();
  entry.secondDerivatives.clear();
  entry.argumentNames.clear();
  entry.root.reset();
  entry.argumentCount = 0;
}

int StoreInForest(TreePtr root, const std::vector<std::string> &names) {
  Forest &forest = CurrentForest();
  std::vector<ForestEntry> &entries = *forest.entries;
  // The first released slot is used again, so a handle freed earlier can come to stand for a
  // different expression.
  size_t slot = 0;
  while (slot < entries.size() && entries[slot].root) ++slot;
  if (slot == entries.size()) {
    // The release callback is installed when the first entry arrives, once per filling of the
    // vector. The detached forest is left out, as it belongs to no system.
    if (entries.empty() && &forest != &DetachedForest())
      TvkInstallAtEndPtr(DestroyAllBinaryTrees, &forest);
    // Growth may move the entries, so pointers obtained from EntryOf or EntryIn do not survive
    // this call. count has to follow the vector size, because handles are checked against it.
    entries.emplace_back();
    forest.count = static_cast<int32_t>(entries.size());
  }
  ForestEntry &e = entries[slot];
  e.root = std::move(root);
  e.argumentCount = static_cast<int32_t>(names.size());
  e.argumentNames = names;
  // Derivatives belong to one particular tree, so none may remain from an earlier use of the slot.
  e.firstDerivatives.clear();
  e.secondDerivatives.clear();
  e.handleDisc = 1;
  return static_cast<int>(slot);
}

void ReportInvalid(const char *function, int handle) {
  tvkfprintf(stderr, "Call to %s with invalid index %d\n", function, handle);
  tvkfprintf(stderr, "No binary tree created with this index\n");
}

namespace {

// Serves both versions of ShowTokensAndValues, which differ just in how a name is fetched. A null
// values pointer prints zeros.
template <typename NameOf>
void ListValues(int count, NameOf name, const double *values) {
  tvkfprintf(stderr, "Expression variables values :\n");
  for (int i = 0; i < count; ++i)
    tvkfprintf(stderr, "%s = %lf\n", name(i), values ? values[i] : 0.0);
}

}  // namespace

void ShowTokensAndValues(const ForestEntry &entry, const double *values) {
  ListValues(
      entry.argumentCount,
      [&](int i) { return entry.argumentNames[static_cast<size_t>(i)].c_str(); }, values);
}

void ShowTokensAndValues(const char *const *names, int count, const double *values) {
  ListValues(
      count, [&](int i) { return names[i] ? names[i] : ""; }, values);
}

}  // namespace tvkexpr

using namespace tvkexpr;

extern "C" {

int expfree_(const int *handle) {
  Forest &forest = CurrentForest();
  // A null pointer is treated as handle -1 and so ends in the error branch. Just the range is
  // tested, so freeing an already released slot again also returns 1.
  const int h = handle ? *handle : -1;
  if (h < 0 || h >= forest.count) {
    tvkfprintf(stderr, "Call to expfree with invalid index %d\n", h);
    tvkfprintf(stderr, "No binary tree created with this index\n");
    return 0;
  }
  ReleaseEntry((*forest.entries)[static_cast<size_t>(h)]);
  return 1;
}

// Sets the level for the current forest alone. At 0, a constant part outside its domain makes
// parsing fail; at 1 the message remains but the tree is kept; at 2 the message goes as well. A
// value out of range leaves the old level in force.
int expsetquieteval_(const int *level) {
  if (!level || *level < 0 || *level > 2) {
    tvkfprintf(stderr, "Call to expsetquieteval requires flag value in range [0,2].\n");
    return 0;
  }
  CurrentForest().quietLevel = *level;
  return 1;
}

int expgetquieteval_(void) { return CurrentForest().quietLevel; }

void BeQuiet(void) { tvkfprintf(stderr, "BeQuiet is now obsolete\n"); }

// Meant for a tree the caller owns: a root still held by a forest entry would be deleted a second
// time on release. Null is allowed.
void FreeBinaryTree(BinaryTree *tree) { delete tree; }

}  // extern "C"
