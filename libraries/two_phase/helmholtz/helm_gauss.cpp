// Gaussian bell-shaped terms N delta^d tau^t exp(-eta (delta - epsilon)^a
// - beta (tau - gamma)^b) of a slot: the TPF_h2 cache, the term values, the
// logarithmic derivative factors and the ten sums. The third factors are
// exact for every exponent: 2 d / delta^3 - a (a-1)(a-2) eta (delta -
// epsilon)^(a-3); a power whose multiplier is 0 is not evaluated.
#include <cmath>

#include "runtime/kernel/atend.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

namespace tvk::helm {
namespace {

// Evaluates the Gaussian terms of a slot and sums them into the energy contribution and its delta
// and tau derivatives. A sum entry first compares its own key. On a miss it has Gk_ fill the term
// values and the term functions fill the logarithmic factors, then combines them term by term. All
// results live in one shared TPF_h2 record, where a key of exact arguments and slot guards each
// stage. The keys must be reset before the first query.
tvk::PropertySlot gH2{"TPF_h2", "InitGlobalTPFHelm2"};

// m x^e, 0 without evaluating the power when m is 0.
inline double Scaled(double m, double x, double e) { return m == 0 ? 0.0 : m * std::pow(x, e); }

// A logarithmic factor of order 1-3 in delta (or tau) for every term.
template <int Order, bool InDelta>
void GaussFactor(double x, int slot, double *out, TPF_h2_key &key) {
  // One key covers all slots, so going from slot 3 to slot 4 and back recomputes, although each
  // slot has its own row of values.
  if (key.key == x && key.slot == slot) return;
  const TPF_helm &s = Store("Gaussian terms");
  const int n = s.n_gauss[slot];
  const double *d = InDelta ? s.g_d_exp[slot] : s.g_t_exp[slot];
  const double *a = InDelta ? s.g_delta_pow[slot] : s.g_tau_pow[slot];
  const double *w = InDelta ? s.g_eta[slot] : s.g_beta[slot];
  const double *c = InDelta ? s.g_epsilon[slot] : s.g_gamma[slot];
  for (int i = 0; i < n; ++i) {
    const double ai = a[i];
    // This is the derivative of ln(term). With d = 1, a = 2, w = 20, c = 1 and x = 1.1 it gives
    // 0.909 - 4 = -3.091.
    if constexpr (Order == 1) out[i] = d[i] / x - Scaled(ai * w[i], x - c[i], ai - 1);
    if constexpr (Order == 2)
      out[i] = -d[i] / (x * x) - Scaled(ai * (ai - 1) * w[i], x - c[i], ai - 2);
    // For a = 2 the multiplier is 0 and the exponent -1. At x = c the power would be infinite and
    // 0 times it NaN, which Scaled avoids.
    if constexpr (Order == 3)
      out[i] = 2 * d[i] / (x * x * x) - Scaled(ai * (ai - 1) * (ai - 2) * w[i], x - c[i], ai - 3);
  }
  key = {x, slot};
}

// The values index both gauss_sum and gauss_sum_key, so their order and count must fit those
// arrays.
enum Sum { kA, kAd, kAt, kAdd, kAtt, kAdt, kAddd, kAttt, kAdtt, kAtdd };

template <Sum S>
double GaussSum(const double *deltaP, const double *tauP, const int *slotP, const char *function) {
  const double delta = *deltaP, tau = *tauP;
  const int slot = *slotP;
  CheckSlotRange(slot, function);
  TPF_h2 &h = H2(function);
  TPF_h2_sum_key &key = h.gauss_sum_key[S];
  if (key.tau == tau && key.delta == delta && key.slot == slot) return h.gauss_sum[S];
  // Gk_ and the factor calls below write into the rows of this slot that the loop reads, so they
  // must come first.
  Gk_(delta, tau, slot);
  // A second or third derivative also needs the lower factors: kAtdd asks for D1, D2 and T1, but
  // not T2.
  constexpr bool d1 = S == kAd || S == kAdd || S == kAdt || S == kAddd || S == kAdtt || S == kAtdd;
  constexpr bool d2 = S == kAdd || S == kAddd || S == kAtdd;
  constexpr bool t1 = S == kAt || S == kAtt || S == kAdt || S == kAttt || S == kAdtt || S == kAtdd;
  constexpr bool t2 = S == kAtt || S == kAttt || S == kAdtt;
  if constexpr (d1) term1_d_(delta, slot);
  if constexpr (d2) term2_d_(delta, slot);
  if constexpr (t1) term1_t_(tau, slot);
  if constexpr (t2) term2_t_(tau, slot);
  if constexpr (S == kAddd) term3_d_(delta, slot);
  if constexpr (S == kAttt) term3_t_(tau, slot);
  const int n = Store(function).n_gauss[slot];
  const double *G = h.gauss_val[slot];
  const double *D1 = h.gauss_d1[slot], *D2 = h.gauss_d2[slot], *D3 = h.gauss_d3[slot];
  const double *T1 = h.gauss_t1[slot], *T2 = h.gauss_t2[slot], *T3 = h.gauss_t3[slot];
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    // Exactly one branch is compiled for each of the ten sums, so f is always set.
    double f;
    if constexpr (S == kA) f = 1;
    if constexpr (S == kAd) f = D1[i];
    if constexpr (S == kAt) f = T1[i];
    // Since G' = G D1, differentiating again gives G (D2 + D1^2). With D1 = 2 and D2 = -3 the
    // factor is 1.
    if constexpr (S == kAdd) f = D2[i] + D1[i] * D1[i];
    if constexpr (S == kAtt) f = T2[i] + T1[i] * T1[i];
    if constexpr (S == kAdt) f = T1[i] * D1[i];
    // The same rule applied once more; D1 = 2, D2 = -3 and D3 = 1 give 1 - 18 + 8 = -9.
    if constexpr (S == kAddd) f = D3[i] + 3 * D2[i] * D1[i] + D1[i] * D1[i] * D1[i];
    if constexpr (S == kAttt) f = T3[i] + 3 * T2[i] * T1[i] + T1[i] * T1[i] * T1[i];
    if constexpr (S == kAdtt) f = (T2[i] + T1[i] * T1[i]) * D1[i];
    if constexpr (S == kAtdd) f = T1[i] * (D2[i] + D1[i] * D1[i]);
    sum += G[i] * f;
  }
  h.gauss_sum[S] = sum;
  key = {tau, delta, slot};
  return sum;
}

}  // namespace

// Zero-filled keys would match argument 0 in slot 0 and pass off empty rows as computed, hence the
// -1 marks. Gk_ depends on two arguments, so its tau has a separate mark.
void ResetH2(TPF_h2 &r) {
  r = TPF_h2{};
  r.gauss_key_tau = -1.0;
  for (auto &k : r.gauss_key) k = {-1.0, -1};
  for (auto &k : r.gauss_key3) k = {-1.0, -1};
  for (auto &k : r.gauss_sum_key) k = {-1.0, -1.0, -1};
}

TPF_h2 &H2(const char *function) {
  auto *r = tvk::FindRecord<TPF_h2>(gH2);
  if (!r) [[unlikely]]
    RecordMissing(function, "TPF_h2");
  return *r;
}

void term3_d_(double delta, int slot) {
  CheckSlotRange(slot, "term3_d_");
  TPF_h2 &h = H2("term3_d_");
  // The third factors have their own pair of keys, 0 for delta and 1 for tau, apart from the
  // gauss_key entries of the lower orders.
  GaussFactor<3, true>(delta, slot, h.gauss_d3[slot], h.gauss_key3[0]);
}

void term3_t_(double tau, int slot) {
  CheckSlotRange(slot, "term3_t_");
  TPF_h2 &h = H2("term3_t_");
  GaussFactor<3, false>(tau, slot, h.gauss_t3[slot], h.gauss_key3[1]);
}

}  // namespace tvk::helm

using namespace tvk::helm;

extern "C" TPF_h2 *InitGlobalTPFHelm2(void) {
  TPF_h2 *r = tvk::InitRecord<TPF_h2, gH2>();
  ResetH2(*r);
  return r;
}

extern "C" int start_h2_(void) {
  tvk::StartRecord<TPF_h2, gH2, FreeTPF_H2, InitGlobalTPFHelm2>();
  return 0;
}

// Only the contents are reset; the memory is not released here. A null record is accepted.
extern "C" void FreeTPF_H2(int, void *record) {
  if (record) ResetH2(*static_cast<TPF_h2 *>(record));
}

// Both powers go into one exponential through the logarithms, so delta and tau must be positive:
// at delta = 0 a term with d = 0 becomes 0 times -infinity, which is NaN.
extern "C" int Gk_(double delta, double tau, int slot) {
  CheckSlotRange(slot, "Gk_");
  TPF_h2 &h = H2("Gk_");
  if (h.gauss_key[0].key == delta && h.gauss_key_tau == tau && h.gauss_key[0].slot == slot)
    return slot;
  const TPF_helm &s = Store("Gk_");
  const int n = s.n_gauss[slot];
  const double lt = std::log(tau), ld = std::log(delta);
  for (int i = 0; i < n; ++i)
    h.gauss_val[slot][i] =
        s.g_coef[slot][i] *
        std::exp(s.g_t_exp[slot][i] * lt + s.g_d_exp[slot][i] * ld -
                 s.g_eta[slot][i] * std::pow(delta - s.g_epsilon[slot][i], s.g_delta_pow[slot][i]) -
                 s.g_beta[slot][i] * std::pow(tau - s.g_gamma[slot][i], s.g_tau_pow[slot][i]));
  h.gauss_key[0] = {delta, slot};
  h.gauss_key_tau = tau;
  return slot;
}

namespace {
// A factor entry point: D1, D2 (delta) or T1, T2 (tau), with its key.
template <int Order, bool InDelta>
int FactorEntry(double x, int slot, const char *function) {
  CheckSlotRange(slot, function);
  TPF_h2 &h = H2(function);
  double(&values)[57][10] =
      InDelta ? (Order == 1 ? h.gauss_d1 : h.gauss_d2) : (Order == 1 ? h.gauss_t1 : h.gauss_t2);
  // Key 0 belongs to Gk_; D1, D2, T1 and T2 take keys 1, 2, 3 and 4. Two factors sharing a key
  // would each take the other's arguments as proof that their own row is current.
  GaussFactor<Order, InDelta>(x, slot, values[slot], h.gauss_key[(InDelta ? 0 : 2) + Order]);
  return slot;
}
}  // namespace

extern "C" int term1_d_(double delta, int slot) {
  return FactorEntry<1, true>(delta, slot, "term1_d_");
}
extern "C" int term2_d_(double delta, int slot) {
  return FactorEntry<2, true>(delta, slot, "term2_d_");
}
extern "C" int term1_t_(double tau, int slot) {
  return FactorEntry<1, false>(tau, slot, "term1_t_");
}
extern "C" int term2_t_(double tau, int slot) {
  return FactorEntry<2, false>(tau, slot, "term2_t_");
}

// The entry's own name is passed on as text, so slot and record errors are reported under the
// function that was called.
#define TVK_GAUSS_SUM(name, which)                                \
  extern "C" double name(double *delta, double *tau, int *slot) { \
    return GaussSum<which>(delta, tau, slot, #name);              \
  }
TVK_GAUSS_SUM(a0_h2_, kA)
TVK_GAUSS_SUM(da0_drho0_h2_, kAd)
TVK_GAUSS_SUM(da0_dt0_h2_, kAt)
TVK_GAUSS_SUM(d2a0_drho02_h2_, kAdd)
TVK_GAUSS_SUM(d2a0_dt02_h2_, kAtt)
TVK_GAUSS_SUM(d2a0_dt0drho0_h2_, kAdt)
TVK_GAUSS_SUM(d3a0_drho03_h2_, kAddd)
TVK_GAUSS_SUM(d3a0_dt03_h2_, kAttt)
TVK_GAUSS_SUM(d3a0_drho0dt02_h2_, kAdtt)
TVK_GAUSS_SUM(d3a0_dt0drho02_h2_, kAtdd)
#undef TVK_GAUSS_SUM
