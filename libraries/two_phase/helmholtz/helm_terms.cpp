// Polynomial and exponential terms N tau^t delta^d exp(-delta^l) of a slot:
// the TPF_h1 cache, the term values, the delta factors and the ten sums.
#include <cmath>

#include "runtime/kernel/atend.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

namespace tvk::helm {
namespace {

// Evaluates the polynomial and exponential part of the reduced residual Helmholtz energy and its
// derivatives up to third order. An exported sum function enters TermSum, which returns its cached
// sum if the state is unchanged; otherwise it has Hk_ refresh the term values and term1_ to term3_
// the delta factors it needs, then adds up the products. These steps share one TPF_h1 record, in
// which each stage has its own key, so a change of tau alone leaves the delta factors valid. The
// record and the coefficient store must both exist beforehand.
tvk::PropertySlot gH1{"TPF_h1", "InitGlobalTPFHelm1"};

// Whole exponents 1-5 of the exponential are formed by multiplication on
// the general path.
double DeltaToL(double delta, double l, double lnDelta) {
  // A fractional l such as 2.5 fails the comparison and maps to 0, so it reaches the default
  // branch, as does a whole l of 6 or more.
  switch (static_cast<int>(l) == l ? static_cast<int>(l) : 0) {
    case 1:
      return delta;
    case 2:
      return delta * delta;
    case 3:
      return delta * delta * delta;
    case 4: {
      const double d2 = delta * delta;
      return d2 * d2;
    }
    case 5: {
      const double d2 = delta * delta;
      return d2 * d2 * delta;
    }
    default:
      return std::exp(l * lnDelta);
  }
}

bool UsesPowers(const TPF_helm &store, int slot) {
  // A slot without plans takes the general path even when its has_powers flag is set.
  return store.has_powers[slot] != 0 && PlansFor(slot) != nullptr;
}

}  // namespace

void ResetH1(TPF_h1 &r) {
  for (auto &row : r.term)
    for (auto &v : row) v = 0;
  for (auto &row : r.d1)
    for (auto &v : row) v = 0;
  for (auto &row : r.d2)
    for (auto &v : row) v = 0;
  for (auto &row : r.d3)
    for (auto &v : row) v = 0;
  for (auto &row : r.power)
    for (auto &v : row) v = 0;
  for (auto &v : r.sum) v = 0;
  // Slot -1 matches no real slot, so the next request recomputes. Zeroed keys would instead pass
  // for a valid result of slot 0 at tau = delta = 0.
  r.term_key = {-1.0, -1.0, -1};
  for (auto &k : r.factor_key) k = {-1.0, -1};
  for (auto &k : r.sum_key) k = {-1.0, -1.0, -1};
}

TPF_h1 &H1(const char *function) {
  auto *r = tvk::FindRecord<TPF_h1>(gH1);
  if (!r) [[unlikely]]
    RecordMissing(function, "TPF_h1");
  return *r;
}

namespace pure {

void Hk_(double delta, double tau, int slot) {
  TPF_h1 &h = H1("Hk_");
  const TPF_h1_key old = h.term_key;
  if (old.tau == tau && old.delta == delta && old.slot == slot) return;
  const TPF_helm &store = Store("Hk_");
  const int n = store.n_terms[slot];
  const double *N = store.coef[slot];
  long double *H = h.term[slot];
  if (UsesPowers(store, slot)) {
    // The power rows are shared by all slots, so a new slot refreshes both groups. Within one
    // slot, a step in delta at constant tau leaves the tau powers as they are.
    if (old.tau != tau || old.slot != slot) puiss_Hk_t_(tau, slot);
    if (old.delta != delta || old.slot != slot) puiss_Hk_d_(delta, slot);
    for (int k = 0; k < n; ++k)
      H[k] = static_cast<long double>(N[k]) * h.power[0][k] * h.power[1][k] * h.power[2][k];
  } else {
    const double *t = store.t_exp[slot], *d = store.d_exp[slot], *l = store.l_exp[slot];
    // The general path needs positive tau and delta, since it forms the powers from their
    // logarithms.
    const double lt = std::log(tau), ld = std::log(delta);
    for (int k = 0; k < n; ++k) {
      // l = 0 marks a term without the exponential. Sent through the other branch, delta^0 = 1
      // would wrongly scale it by exp(-1).
      if (l[k] == 0)
        H[k] = N[k] * std::exp(t[k] * lt + d[k] * ld);
      else
        H[k] = N[k] * std::exp(t[k] * lt + d[k] * ld - DeltaToL(delta, l[k], ld));
    }
  }
  h.term_key = {tau, delta, slot};
}

namespace {
// Brings the delta factors of order k (1-3) up to date.
template <int Order>
void DeltaFactors(double delta, int slot, const char *function) {
  TPF_h1 &h = H1(function);
  TPF_h1_delta_key &key = h.factor_key[Order - 1];
  if (key.delta == delta && key.slot == slot) return;
  const TPF_helm &store = Store(function);
  const int n = store.n_terms[slot];
  const double *d = store.d_exp[slot], *l = store.l_exp[slot];
  if (UsesPowers(store, slot)) {
    if constexpr (Order == 1) puiss_term1_(delta, slot);
    if constexpr (Order == 2) puiss_term2_(delta, slot);
    if constexpr (Order == 3) puiss_term3_(delta, slot);
    const long double inv = 1.0L / delta;
    // Orders 1 to 3 read rows 3 to 5, which hold delta^(l-1) to delta^(l-3).
    const long double *P = h.power[2 + Order];
    for (int k = 0; k < n; ++k) {
      const long double lk = l[k];
      if constexpr (Order == 1) h.d1[slot][k] = d[k] * inv - lk * P[k];
      if constexpr (Order == 2) h.d2[slot][k] = -d[k] * inv * inv - lk * (lk - 1) * P[k];
      if constexpr (Order == 3)
        h.d3[slot][k] =
            static_cast<double>(2 * d[k] * inv * inv * inv - lk * (lk - 1) * (lk - 2) * P[k]);
    }
  } else {
    const double inv = 1.0 / delta, ld = std::log(delta);
    for (int k = 0; k < n; ++k) {
      const double lk = l[k];
      double m = lk;
      if constexpr (Order >= 2) m *= lk - 1;
      if constexpr (Order >= 3) m *= lk - 2;
      // A zero multiplier skips the power, which could overflow for a small delta and turn the
      // product into NaN. With l = 2 and order 3, m = 2 * 1 * 0 = 0.
      const double power = m == 0 ? 0.0 : m * std::exp((lk - Order) * ld);
      if constexpr (Order == 1) h.d1[slot][k] = d[k] * inv - power;
      if constexpr (Order == 2) h.d2[slot][k] = -d[k] * (inv * inv) - power;
      if constexpr (Order == 3) h.d3[slot][k] = 2 * d[k] * (inv * inv * inv) - power;
    }
  }
  key = {delta, slot};
}
}  // namespace

void term1_(double delta, int slot) { DeltaFactors<1>(delta, slot, "term1_"); }
void term2_(double delta, int slot) { DeltaFactors<2>(delta, slot, "term2_"); }
void term3_(double delta, int slot) { DeltaFactors<3>(delta, slot, "term3_"); }

}  // namespace pure

namespace {

// The values index both sum and sum_key, so their order must match the layout of the record.
enum Sum { kA, kAd, kAt, kAdd, kAtt, kAdt, kAddd, kAttt, kAdtt, kAtdd };

// One of the ten sums at (delta, tau, slot), with its own cache.
template <Sum S>
double TermSum(const double *deltaP, const double *tauP, const int *slotP, const char *function) {
  const double delta = *deltaP, tau = *tauP;
  const int slot = *slotP;
  // Hk_ and the delta factor functions index by slot without checking it, so the check has to come
  // first.
  CheckSlotRange(slot, function);
  TPF_h1 &h = H1(function);
  TPF_h1_key &key = h.sum_key[S];
  if (key.tau == tau && key.delta == delta && key.slot == slot)
    return static_cast<double>(h.sum[S]);
  pure::Hk_(delta, tau, slot);
  // Pure tau derivatives need no delta factors; the third delta derivative needs all three orders.
  constexpr bool needD1 =
      S == kAd || S == kAdd || S == kAdt || S == kAddd || S == kAdtt || S == kAtdd;
  constexpr bool needD2 = S == kAdd || S == kAddd || S == kAtdd;
  if constexpr (needD1) pure::term1_(delta, slot);
  if constexpr (needD2) pure::term2_(delta, slot);
  if constexpr (S == kAddd) pure::term3_(delta, slot);
  const TPF_helm &store = Store(function);
  const int n = store.n_terms[slot];
  const double *t = store.t_exp[slot];
  const long double *H = h.term[slot];
  const long double *D1 = h.d1[slot], *D2 = h.d2[slot];
  const double *D3 = h.d3[slot];
  const long double it = 1.0L / tau;
  long double sum = 0;
  // Each f is the derivative of a term divided by the term itself. For delta^2 exp(-delta) at
  // delta = 0.5, D1 = 4 - 1 = 3, D2 = -8 and D3 = 32, so the second derivative gives 9 - 8 = 1 and
  // the third 32 - 72 + 27 = -13.
  for (int k = 0; k < n; ++k) {
    const long double tk = t[k];
    long double f;
    if constexpr (S == kA) f = 1;
    if constexpr (S == kAd) f = D1[k];
    if constexpr (S == kAt) f = tk * it;
    if constexpr (S == kAdd) f = D1[k] * D1[k] + D2[k];
    if constexpr (S == kAtt) f = tk * (tk - 1) * it * it;
    if constexpr (S == kAdt) f = tk * it * D1[k];
    if constexpr (S == kAddd) f = D3[k] + 3 * D2[k] * D1[k] + D1[k] * D1[k] * D1[k];
    if constexpr (S == kAttt) f = tk * (tk - 1) * (tk - 2) * it * it * it;
    if constexpr (S == kAdtt) f = tk * (tk - 1) * it * it * D1[k];
    if constexpr (S == kAtdd) f = tk * it * (D1[k] * D1[k] + D2[k]);
    sum += f * H[k];
  }
  h.sum[S] = sum;
  // The key is written last, once the sum it describes is stored.
  key = {tau, delta, slot};
  return static_cast<double>(sum);
}

}  // namespace
}  // namespace tvk::helm

using namespace tvk::helm;

// The reset gives the record its invalid keys before a caller can use it.
extern "C" TPF_h1 *InitGlobalTPFHelm1(void) {
  TPF_h1 *r = tvk::InitRecord<TPF_h1, gH1>();
  ResetH1(*r);
  return r;
}

extern "C" TPF_h1 *start_h1_(void) {
  return tvk::StartRecord<TPF_h1, gH1, FreeTPF_H1, InitGlobalTPFHelm1>();
}

// Invalidates the cached results but does not release the record; a null record is ignored.
extern "C" void FreeTPF_H1(int, void *record) {
  if (record) ResetH1(*static_cast<TPF_h1 *>(record));
}

// The stringized name lets error messages report the exported function that was called.
#define TVK_HELM_SUM(name, which)                                 \
  extern "C" double name(double *delta, double *tau, int *slot) { \
    return TermSum<which>(delta, tau, slot, #name);               \
  }
TVK_HELM_SUM(a0_h1_, kA)
TVK_HELM_SUM(da0_drho0_h1_, kAd)
TVK_HELM_SUM(da0_dt0_h1_, kAt)
TVK_HELM_SUM(d2a0_drho02_h1_, kAdd)
TVK_HELM_SUM(d2a0_dt02_h1_, kAtt)
TVK_HELM_SUM(d2a0_dt0drho0_h1_, kAdt)
TVK_HELM_SUM(d3a0_drho03_h1_, kAddd)
TVK_HELM_SUM(d3a0_dt03_h1_, kAttt)
TVK_HELM_SUM(d3a0_drho0dt02_h1_, kAdtt)
TVK_HELM_SUM(d3a0_dt0drho02_h1_, kAtdd)
#undef TVK_HELM_SUM
