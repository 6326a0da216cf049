// Precomputed powers of the polynomial and exponential terms. For every
// built-in slot with the precomputed-power flag a plan is made once from its
// exponent vectors in eos_info: each distinct power is formed once, whole
// powers by products of earlier ones, fractional powers from one common root
// of the argument (square roots for halves, quarters and eighths) times whole
// powers, the rest by exp(e ln x) with ln x taken once; exp(-delta^l) takes
// one exponential per distinct l. Products are formed in extended precision.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/generated/helmholtz_eos_info.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

namespace tvk::helm {
namespace {

// Turns lists of exponents into a flat list of arithmetic steps and replays that list for a given
// argument. The planner gives each step operands that are indices of earlier steps, so plan order
// is also evaluation order. BuildPlan maps each exponent to the step holding its value, and
// RunPlan evaluates the steps in one forward pass and copies the values to the caller's rows.
// Plans of the built-in slots are made together on the first PlansFor call and only read
// afterwards; the puiss_ functions write their results into the H1 record.
bool Whole(double e) { return std::nearbyint(e) == e; }

// The tolerance is absolute below 1 and relative above it, so a rounded exponent still counts:
// 1.3333333333 times 3 misses 4 by 1e-10, within the allowed 4e-9.
bool NearWhole(double v) {
  return std::fabs(v - std::nearbyint(v)) <= 1e-9 * std::fmax(1.0, std::fabs(v));
}

// Builds one plan for one argument. The maps and the three slots remember the step index of a
// value already formed, so a repeated exponent adds no step.
class Planner {
 public:
  explicit Planner(int granularity) : g_(granularity) {}

  int Add(PowOp op, int a = 0, int b = 0, double e = 0) {
    // RunPlan keeps its values in an array of kMaxPlanSteps entries, so a longer plan has to stop
    // here, before it could overrun that array.
    if (plan_.steps.size() >= size_t(kMaxPlanSteps)) {
      tvkfprintf(stderr, "Helmholtz power plan: more than %d steps.\n", kMaxPlanSteps);
      TvkExit(1);
    }
    // Only ExpLn steps read the shared logarithm; Root takes its own in extended precision.
    // RunPlan skips the log call while this stays false.
    if (op == PowOp::ExpLn) plan_.needsLog = true;
    plan_.steps.push_back({op, uint16_t(a), uint16_t(b), e});
    return int(plan_.steps.size()) - 1;
  }

  int Zero() {
    return Memo(zero_, [&] { return Add(PowOp::Zero); });
  }
  int One() {
    return Memo(one_, [&] { return Add(PowOp::One); });
  }

  // b^n for a whole n >= 1 by squaring and one more factor, b the argument
  // (Int) or the root x^(1/g) (Frac); `first` forms b itself.
  template <class First>
  int Chain(std::map<long, int> &memo, long n, First first) {
    // Each intermediate power is remembered too. For n = 13 the recursion goes 12, 6, 3, 2, 1 and
    // adds five products (2, 3, 6, 12, 13); a later request for 6 costs nothing.
    auto it = memo.find(n);
    if (it != memo.end()) return it->second;
    int k;
    if (n == 1) {
      k = first();
    } else if (n % 2 == 0) {
      const int h = Chain(memo, n / 2, first);
      k = Add(PowOp::Mul, h, h);
    } else {
      const int m = Chain(memo, n - 1, first);
      k = Add(PowOp::Mul, m, Chain(memo, 1, first));
    }
    return memo[n] = k;
  }
  int Int(long n) {
    return Chain(ints_, n, [&] { return Add(PowOp::Arg); });
  }
  int Frac(int j) {
    return Chain(fracs_, j, [&] { return Root(); });
  }

  // x^e.
  int Power(double e) {
    // The lookup is by exact value. A negative exponent goes through its positive twin, so x^-2
    // and x^2 share the same products.
    auto it = powers_.find(e);
    if (it != powers_.end()) return it->second;
    int k;
    if (e == 0)
      k = One();
    else if (e < 0)
      k = Add(PowOp::Recip, Power(-e));
    else if (Whole(e) && e <= 1024)
      k = Int(long(e));
    else if (g_ > 1 && NearWhole(e * g_)) {
      // Splits the exponent into a whole part and a count of roots: e = 2.75 with g_ = 4 gives
      // total 11, n = 2, j = 3, that is x^2 times the cube of x^(1/4). Rounding is needed because
      // e * g_ may fall just below the whole number.
      const long total = std::lround(e * g_);
      const long n = total / g_;
      const int j = int(total - n * g_);
      k = n > 0 ? Add(PowOp::Mul, Int(n), Frac(j)) : Frac(j);
    } else
      k = Add(PowOp::ExpLn, 0, 0, e);
    return powers_[e] = k;
  }

  // exp(-x^e), 1 for e = 0.
  int ExpNeg(double e) {
    // An l of 0 marks a term without an exponential factor, hence 1 and not the exp(-1) that the
    // formula would give.
    if (e == 0) return One();
    auto it = expNeg_.find(e);
    if (it != expNeg_.end()) return it->second;
    return expNeg_[e] = Add(PowOp::ExpNeg, Power(e));
  }

  // Moves the steps out, so it has to be the last use of the planner.
  PowerPlan Take() { return std::move(plan_); }
  PowerPlan &plan() { return plan_; }

 private:
  template <class F>
  int Memo(int &slot, F make) {
    if (slot < 0) slot = make();
    return slot;
  }

  int Root() {
    if (root_ >= 0) return root_;
    // A single set bit identifies a power of two. For g_ = 8 the loop below adds three square
    // roots, starting from the same argument step that the whole powers use.
    if ((g_ & (g_ - 1)) == 0) {  // 2, 4, 8 ...: square roots
      int k = Int(1);
      for (int h = g_; h > 1; h /= 2) k = Add(PowOp::Sqrt, k);
      root_ = k;
    } else
      root_ = Add(PowOp::Root, 0, 0, double(g_));
    return root_;
  }

  int g_;
  PowerPlan plan_;
  int zero_ = -1, one_ = -1, root_ = -1;
  std::map<long, int> ints_;
  std::map<long, int> fracs_;
  std::map<double, int> powers_;
  std::map<double, int> expNeg_;
};

// The smallest g (2-100) that makes every fractional exponent a multiple of
// 1/g; 0 when there is none.
int Granularity(const std::vector<double> &fractional) {
  // A result of 0 closes the root branch in Power, whose fractional exponents then become ExpLn
  // steps.
  if (fractional.empty()) return 0;
  // For 0.5, 0.75 and 1.25 the search rejects 2 and 3, since 0.75 and 0.5 fail there, and returns
  // 4.
  for (int g = 2; g <= 100; ++g) {
    bool all = true;
    for (double e : fractional)
      if (!NearWhole(e * g)) {
        all = false;
        break;
      }
    if (all) return g;
  }
  return 0;
}

}  // namespace

PowerPlan BuildPlan(const std::vector<std::vector<double>> &exponents,
                    const std::vector<bool> &expNegRows,
                    const std::vector<std::vector<double>> &multipliers) {
  // A missing or empty multiplier row means that each entry counts. An entry with multiplier 0 is
  // left out of the root search and gets a Zero step, so its power is not formed at all.
  auto used = [&](size_t r, size_t i) {
    return multipliers.size() <= r || multipliers[r].empty() || multipliers[r][i] != 0;
  };
  std::vector<double> fractional;
  for (size_t r = 0; r < exponents.size(); ++r)
    for (size_t i = 0; i < exponents[r].size(); ++i)
      if (used(r, i) && !Whole(exponents[r][i])) fractional.push_back(std::fabs(exponents[r][i]));
  Planner p(Granularity(fractional));
  std::vector<std::vector<uint16_t>> rows(exponents.size());
  for (size_t r = 0; r < exponents.size(); ++r)
    for (size_t i = 0; i < exponents[r].size(); ++i) {
      const double e = exponents[r][i];
      int k;
      if (!used(r, i))
        k = p.Zero();
      else if (r < expNegRows.size() && expNegRows[r])
        k = p.ExpNeg(e);
      else
        k = p.Power(e);
      rows[r].push_back(uint16_t(k));
    }
  PowerPlan plan = p.Take();
  plan.rows = std::move(rows);
  return plan;
}

// The caller supplies one output row per plan row, each at least as long as that row. A plan
// without rows writes nothing.
void RunPlan(const PowerPlan &plan, double x, long double *const out[]) {
  long double v[kMaxPlanSteps];
  const double lnx = plan.needsLog ? std::log(x) : 0.0;
  const size_t n = plan.steps.size();
  for (size_t k = 0; k < n; ++k) {
    const PowStep &s = plan.steps[k];
    switch (s.op) {
      case PowOp::Zero:
        v[k] = 0.0L;
        break;
      case PowOp::One:
        v[k] = 1.0L;
        break;
      case PowOp::Arg:
        v[k] = x;
        break;
      case PowOp::Mul:
        v[k] = v[s.a] * v[s.b];
        break;
      case PowOp::Recip:
        v[k] = 1.0L / v[s.a];
        break;
      case PowOp::Sqrt:
        v[k] = std::sqrt(v[s.a]);
        break;
      case PowOp::Root:
        v[k] = std::exp(std::log(static_cast<long double>(x)) / s.e);
        break;
      case PowOp::ExpLn:
        v[k] = std::exp(s.e * lnx);
        break;
      case PowOp::ExpNeg:
        v[k] = std::exp(-static_cast<double>(v[s.a]));
        break;
    }
  }
  // Copied as bytes: an extended-precision load and store through the FPU
  // costs several times a plain 16-byte move.
  for (size_t r = 0; r < plan.rows.size(); ++r) {
    long double *row = out[r];
    const std::vector<uint16_t> &idx = plan.rows[r];
    for (size_t i = 0; i < idx.size(); ++i) std::memcpy(row + i, v + idx[i], sizeof(long double));
  }
}

namespace {

SlotPlans MakeSlotPlans(const double *row) {
  SlotPlans plans;
  // With P = 2 and Q = 1, K is 3: t starts at 6, d at 9, l at 12, and the flag sits at 20. The Q
  // terms follow the P terms within each block and are not planned here.
  const int P = int(row[1]), Q = int(row[2]), K = P + Q;
  if (int(row[3 + 4 * P + 9 * Q]) == 0 || P == 0) return plans;
  std::vector<double> t(row + 3 + K, row + 3 + K + P);
  std::vector<double> d(row + 3 + 2 * K, row + 3 + 2 * K + P);
  std::vector<double> l(row + 3 + 3 * K, row + 3 + 3 * K + P);
  plans.tau = BuildPlan({t}, {false}, {});
  plans.delta = BuildPlan({d, l}, {false, true}, {});
  // Plans the powers delta^(l-k) that go with the k-th derivative of delta^l. The multiplier
  // l(l-1)...(l-k+1) only decides whether a power is needed and is not applied to it: for l = 2
  // and k = 3 it is 2*1*0 = 0, so a Zero step replaces delta^-1.
  for (int k = 1; k <= 3; ++k) {
    std::vector<double> e(static_cast<size_t>(P)), m(static_cast<size_t>(P));
    for (int i = 0; i < P; ++i) {
      e[size_t(i)] = l[size_t(i)] - k;
      double mult = 1;
      for (int j = 0; j < k; ++j) mult *= l[size_t(i)] - j;
      m[size_t(i)] = mult;
    }
    plans.factor[k - 1] = BuildPlan({e}, {false}, {m});
  }
  plans.ready = true;
  return plans;
}

struct BuiltinPlans {
  SlotPlans slot[kBuiltinSlots];
  BuiltinPlans() {
    for (int s = 0; s < kBuiltinSlots; ++s) slot[s] = MakeSlotPlans(eos_info[s]);
  }
};

const BuiltinPlans &Builtin() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const BuiltinPlans plans;
  return plans;
}

}  // namespace

const SlotPlans *PlansFor(int slot) {
  // The unsigned cast turns a negative slot into a large number, so one comparison covers both
  // ends. On null the puiss_ functions return with the record untouched.
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kBuiltinSlots)) return nullptr;
  const SlotPlans &p = Builtin().slot[slot];
  return p.ready ? &p : nullptr;
}

namespace pure {

void puiss_Hk_t_(double tau, int slot) {
  const SlotPlans *p = PlansFor(slot);
  if (!p) return;
  long double *const out[] = {H1("puiss_Hk_t_").power[0]};
  RunPlan(p->tau, tau, out);
}

void puiss_Hk_d_(double delta, int slot) {
  const SlotPlans *p = PlansFor(slot);
  if (!p) return;
  TPF_h1 &h = H1("puiss_Hk_d_");
  // The order has to match the {d, l} rows in MakeSlotPlans: delta^d first, exp(-delta^l) second.
  long double *const out[] = {h.power[1], h.power[2]};
  RunPlan(p->delta, delta, out);
}

namespace {
void Factor(int k, double delta, int slot, const char *function) {
  const SlotPlans *p = PlansFor(slot);
  if (!p) return;
  // k runs from 0 to 2 here, so rows 3 to 5 receive delta^(l-1), delta^(l-2) and delta^(l-3).
  long double *const out[] = {H1(function).power[3 + k]};
  RunPlan(p->factor[k], delta, out);
}
}  // namespace

void puiss_term1_(double delta, int slot) { Factor(0, delta, slot, "puiss_term1_"); }
void puiss_term2_(double delta, int slot) { Factor(1, delta, slot, "puiss_term2_"); }
void puiss_term3_(double delta, int slot) { Factor(2, delta, slot, "puiss_term3_"); }

}  // namespace pure
}  // namespace tvk::helm
