// Predefined Helmholtz mixtures (eos code 6): the departure functions of the
// component pairs with the TPF_mix cache, the seven mixture totals (the
// reduced residual energy and its scaled derivatives) and the mixture
// properties built on them.
#include <cmath>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/helmholtz/helm_mixture.h"
#include "libraries/two_phase/helmholtz/helm_saturation.h"

namespace tvk::helm {

// Departure functions N delta^d tau^t exp(-delta^l): per row n, then N, t,
// d, l of the n terms.
extern const double exces_info[6][81] = {
    {8,   -0.0072955, 0.078035, 0.61007, 0.64246, 0.014965, -0.34049, 0.085658, -0.064429,
     4.5, 0.57,       1.9,      1.2,     0.5,     2.6,      11.4,     4.5,      2,
     5,   1,          3,        9,       2,       3,        6,        1,        1,
     2,   2,          2,        3,       3,       3},
    {4, 0.22909, 0.094074, 0.00039876, 0.021133, 1.9, 0.25, 0.07, 2.0, 1, 3, 8, 1, 1, 1, 1, 2},
    {4, -0.013073, 0.018259, 8.1299e-06, 0.0078496, 7.4, 0.35, 10.0, 5.3, 1, 3, 11, 2, 1, 1, 2, 3},
    {10,
     2.5574776844118,
     -7.9846357136353,
     4.7859131465806,
     -0.73265392369587,
     1.3805471345312,
     0.28349603476365,
     -0.49087385940425,
     -0.10291888921447,
     0.11836314681968,
     5.5527385721943e-05,
     1.0,
     1.55,
     1.7,
     0.25,
     1.35,
     0.0,
     1.25,
     0.0,
     0.7,
     5.4,
     1,
     1,
     1,
     2,
     2,
     3,
     3,
     4,
     4,
     4,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
    {0},
    {0},
};
// Departure row and weight F of each pair index (pair (i, j): i + j - 1).
extern const int32_t compo[4][6] = {
    {0, 0, 0, 0, 0, 0}, {0, 2, 1, 0, 0, 0}, {2, 1, 2, 0, 0, 0}, {3, 0, 0, 0, 0, 0}};
// A weight of 0 cancels a pair's departure term. Mixture 2 names rows 2, 1 and 2 in compo, but its
// weights are all 0, so only its component sums count.
extern const int32_t fij[4][6] = {
    {1, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};

namespace {

tvk::PropertySlot gMix{"TPF_mix", "InitGlobalTPFMix"};

// The record is looked up on every call, and the caller's name is used only to report that it is
// absent.
TPF_mix &Mix(const char *function) {
  auto *r = tvk::FindRecord<TPF_mix>(gMix);
  if (!r) [[unlikely]]
    RecordMissing(function, "TPF_mix");
  return *r;
}

[[noreturn]] void BadRow(int row, const char *function) {
  tvkfprintf(stderr, "%s: departure function %d is outside 0-5.\n", function, row);
  TvkExit(1);
}

// The row must already be checked, since it indexes the table directly. Rows 4 and 5 hold 0 terms,
// so their departure is an empty sum.
int Terms(int row) { return static_cast<int>(exces_info[row][0]); }

}  // namespace

// A zero-filled key would match argument 0 in row 0, so all keys are set to -1 after the record is
// cleared.
void ResetMix(TPF_mix &r) {
  r = TPF_mix{};
  r.delta_key = r.tau_key = r.exp_key = {-1.0, -1};
  for (auto &k : r.sum_key) k = {-1.0, -1.0, -1};
}

namespace mix {

// x^e of every term's exponent in column `column` (1 N, 2 t, 3 d, 4 l).
void Powers(double x, int row, int column, TPF_mix_key &key, double *exponents,
            long double *powers) {
  TPF_mix &m = Mix("Helmholtz departure function");
  const int n = Terms(row);
  // The count is set before the key test because the last user of the record may have left the
  // count of another row.
  m.n = n;
  if (key.key == x && key.row == row) return;
  // x must be positive: the logarithm of 0 is -infinity, and an exponent of 0 times that gives
  // NaN.
  const double lx = std::log(x);
  for (int k = 0; k < n; ++k) {
    // The columns are n entries long, so their position depends on the row. In row 1, with n = 4,
    // the first d is at 1 + 2 * 4 = 9.
    exponents[k] = exces_info[row][1 + (column - 1) * n + k];
    powers[k] = std::exp(exponents[k] * lx);
  }
  key = {x, row};
}

void term1_(double delta, int row) {
  TPF_mix &m = Mix("term1_");
  Powers(delta, row, 3, m.delta_key, m.d_exp, m.delta_pow);
}
void term2_(double tau, int row) {
  TPF_mix &m = Mix("term2_");
  Powers(tau, row, 2, m.tau_key, m.t_exp, m.tau_pow);
}
// Both delta^d and delta^l depend on delta, so this power has its own key; sharing one would leave
// the second array stale.
void term3_(double delta, int row) {
  TPF_mix &m = Mix("term3_");
  Powers(delta, row, 4, m.exp_key, m.l_exp, m.exp_pow);
}

}  // namespace mix

// Fills the single terms as well as their sum, because the derivatives reuse each term with a
// different factor. The sum and its key are stored last, under index 0.
void Departure(const double *deltaP, const double *tauP, const int *rowP) {
  const double delta = *deltaP, tau = *tauP;
  const int row = *rowP;
  if (static_cast<unsigned>(row) > 5u) BadRow(row, "Ae_");
  TPF_mix &m = Mix("Ae_");
  m.n = Terms(row);
  TPF_mix_sum_key &key = m.sum_key[0];
  if (key.tau == tau && key.delta == delta && key.row == row) return;
  mix::term1_(delta, row);
  mix::term2_(tau, row);
  mix::term3_(delta, row);
  const int n = m.n;
  long double sum = 0;
  for (int k = 0; k < n; ++k) {
    m.coef[k] = exces_info[row][1 + k];
    long double f = m.coef[k] * m.delta_pow[k] * m.tau_pow[k];
    // l = 0 marks a term without the exponential. Since delta^0 is 1, applying it anyway would
    // scale the term by exp(-1), about 0.368.
    if (m.l_exp[k] != 0) f *= std::exp(-static_cast<double>(m.exp_pow[k]));
    m.term[k] = f;
    sum += f;
  }
  m.sum[0] = sum;
  key = {tau, delta, row};
}

// Gives derivatives already multiplied by the matching powers of delta and tau. Each term is its
// stored value times a polynomial in d, t, l and E. The order must be 1 to 6: with another value
// no case applies and the factor stays 0.
double DepartureDerivative(int order, const double *deltaP, const double *tauP, const int *rowP,
                           const char *function) {
  const double delta = *deltaP, tau = *tauP;
  const int row = *rowP;
  if (static_cast<unsigned>(row) > 5u) BadRow(row, function);
  TPF_mix &m = Mix(function);
  m.n = Terms(row);
  TPF_mix_sum_key &key = m.sum_key[order];
  if (key.tau == tau && key.delta == delta && key.row == row)
    return static_cast<double>(m.sum[order]);
  Departure(deltaP, tauP, rowP);
  // Departure may return from its cache without refreshing delta^l, which E needs. If the key
  // still matches, this call costs almost nothing.
  mix::term3_(delta, row);
  const int n = m.n;
  long double sum = 0;
  for (int k = 0; k < n; ++k) {
    const long double d = m.d_exp[k], t = m.t_exp[k], l = m.l_exp[k];
    // E is what the factor exp(-delta^l) contributes to the logarithmic derivative. It is 0 for l
    // = 0, so those terms need no special case here.
    const long double E = l * m.exp_pow[k];
    long double f = 0;
    switch (order) {
      case 1:
        // With d = 2, l = 1 and delta = 0.5, E is 0.5 and the factor 1.5.
        f = d - E;
        break;
      case 2:
        f = t;
        break;
      case 3:
        // The last part comes from differentiating E itself, as delta dE/ddelta = l E. The same
        // numbers give 1.5 * 0.5 - 0.5 = 0.25.
        f = (d - E) * (d - 1 - E) - l * E;
        break;
      case 4:
        f = t * (t - 1);
        break;
      case 5:
        f = t * (d - E);
        break;
      case 6:
        // The third derivative expanded in powers of E; for d = 2, l = 1 and E = 0.5 it is 0 - 3 +
        // 1.5 - 0.125 = -1.625.
        f = d * (d - 1) * (d - 2) + E * (-3 * d * d + 6 * d - 3 * d * l + 3 * l - l * l - 2) +
            E * E * (3 * d + 3 * l - 3) - E * E * E;
        break;
    }
    sum += m.term[k] * f;
  }
  // The cache keeps the long double sum, and both return paths round it to double, so a repeated
  // call gives the same value.
  m.sum[order] = sum;
  key = {tau, delta, row};
  return static_cast<double>(sum);
}

namespace {

[[noreturn]] void BadMixture(int mixture, const char *function) {
  tvkfprintf(stderr, "%s: Helmholtz mixture %d is outside 0-3.\n", function, mixture);
  TvkExit(1);
}

}  // namespace

// Adds the components' own sums, weighted by mole or mass share as stored in comp_frac, to the
// weighted pair departures. Every component is evaluated at the mixture's common delta and tau.
// With one component there are no pairs and D stays 0.
double MixtureTotal(int order, double rho, double T, int mixture, const BlockView &b,
                    const char *function) {
  if (static_cast<unsigned>(mixture) > 3u) BadMixture(mixture, function);
  const int n = b.n_comp;
  if (n < 1 || n > 3) {
    tvkfprintf(stderr, "%s: a Helmholtz mixture of %d components (1-3).\n", function, n);
    TvkExit(1);
  }
  const TPF_helm &store = Store(function);
  double delta = rho * b.v_red, tau = b.T_red / T;
  // The component sums are plain derivatives and need these powers of delta and tau; the departure
  // values already contain them and must not be scaled again.
  const double scale[7] = {
      1, delta, tau, delta * delta, tau * tau, delta * tau, delta * delta * delta};
  double D = 0;
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j) {
      // For three components the pairs (0, 1), (0, 2) and (1, 2) map to 0, 1 and 2.
      const int pair = i + j - 1;
      int row = compo[mixture][pair];
      const double w = static_cast<double>(b.comp_frac[i] * b.comp_frac[j]);
      double v;
      // Order 0 is the departure itself, which has no case in DepartureDerivative, so it is read
      // from the sum that Departure leaves in the record.
      if (order == 0) {
        Departure(&delta, &tau, &row);
        v = static_cast<double>(Mix(function).sum[0]);
      } else {
        v = DepartureDerivative(order, &delta, &tau, &row, function);
      }
      D += w * v * static_cast<double>(fij[mixture][pair]);
    }
  double P = 0;
  for (int i = 0; i < n; ++i) {
    int slot = b.comp_slot[i];
    CheckSlotRange(slot, function);
    const long double xs = b.comp_frac[i] * static_cast<long double>(scale[order]);
    P = static_cast<double>(P + xs * kTermSums[order](&delta, &tau, &slot));
    // The Gaussian sums are added only for components whose equation has form 2.
    if (store.eos_form[slot] == 2)
      P = static_cast<double>(P + xs * kGaussSums[order](&delta, &tau, &slot));
  }
  return P + D;
}

// Turns the scaled totals into properties with R and T. The last argument is unused, which is why
// the inner calls can pass -1.
double MixturePropertyAt(Property which, double rho, double T, int mixture, const BlockView &b,
                         const char *function, int) {
  auto total = [&](int order) { return MixtureTotal(order, rho, T, mixture, b, function); };
  const long double R = b.R_spec, r = rho;
  switch (which) {
    case Property::Pressure:
      // The 1 is the ideal-gas part: a total of -0.3 leaves 70 % of r R T.
      return static_cast<double>(r * R * T * (1 + total(1)));
    case Property::DpDt: {
      const long double ad = total(1), adt = total(5);
      return static_cast<double>(r * R * (1 + ad - adt));
    }
    case Property::DpDv: {
      const long double ad = total(1), add = total(3);
      // From dp/dv = -r^2 dp/drho, with the scaled derivatives used directly. If both totals are 0
      // this is the ideal-gas slope -r^2 R T.
      return static_cast<double>(-r * r * R * T * (1 + 2 * ad + add));
    }
    case Property::D2pDv2: {
      const long double ad = total(1), add = total(3), addd = total(6);
      return static_cast<double>(r * r * r * R * T * (2 + 6 * ad + 6 * add + addd));
    }
    case Property::U:
      return static_cast<double>(R * T * total(2));
    case Property::F:
      return static_cast<double>(R * T * total(0));
    case Property::Cv:
    case Property::DuDt:
      return static_cast<double>(-R * total(4));
    case Property::H:
      // Built as u + p / rho, so the density must not be 0.
      return MixturePropertyAt(Property::U, rho, T, mixture, b, function, -1) +
             MixturePropertyAt(Property::Pressure, rho, T, mixture, b, function, -1) / rho;
    case Property::S: {
      const long double at = total(2), a = total(0);
      return static_cast<double>(R * (at - a));
    }
    case Property::IntPdv: {
      const long double a = total(0);
      // The integral at constant T, up to a constant. The ideal-gas part gives ln(r), so r must be
      // positive.
      return static_cast<double>(-R * T * (std::log(r) + a));
    }
    case Property::DuDv:
      return static_cast<double>(-r * R * T * total(5));
    case Property::G: {
      const long double a = total(0), ad = total(1);
      return static_cast<double>(R * T * (a + ad));
    }
    case Property::DAdrho:
      // Dividing by r turns the scaled derivative back into one with respect to density.
      return static_cast<double>(R * T * total(1) / r);
  }
  return 0;
}

}  // namespace tvk::helm

using namespace tvk::helm;

extern "C" TPF_mix *InitGlobalTPFMix(void) {
  TPF_mix *r = tvk::InitRecord<TPF_mix, gMix>();
  ResetMix(*r);
  return r;
}

extern "C" TPF_mix *start_mix_(void) {
  return tvk::StartRecord<TPF_mix, gMix, FreeTPF_MIX, InitGlobalTPFMix>();
}

// Clears the values and restores the -1 keys but does not release the record; null is ignored.
extern "C" void FreeTPF_MIX(int, void *record) {
  if (record) ResetMix(*static_cast<TPF_mix *>(record));
}

extern "C" void Ae_(double *delta, double *tau, int *row) { Departure(delta, tau, row); }

// The number given with each name selects both the case in DepartureDerivative and the cache
// entry, so the two must stay in step.
#define TVK_DEPARTURE(name, order)                               \
  extern "C" double name(double *delta, double *tau, int *row) { \
    return DepartureDerivative(order, delta, tau, row, #name);   \
  }
TVK_DEPARTURE(dAe_drho_, 1)
TVK_DEPARTURE(dAe_dt_, 2)
TVK_DEPARTURE(d2Ae_drho2_, 3)
TVK_DEPARTURE(d2Ae_dt2_, 4)
TVK_DEPARTURE(d2Ae_dtdrho_, 5)
TVK_DEPARTURE(d3Ae_drho3_, 6)
#undef TVK_DEPARTURE

#define TVK_MIX_TOTAL(name, order)                                            \
  extern "C" double name(double *rho, double *T, int *mixture, int *block) {  \
    return MixtureTotal(order, *rho, *T, *mixture, ReadBlock(*block), #name); \
  }
TVK_MIX_TOTAL(A_mix_, 0)
TVK_MIX_TOTAL(dA_drho_mix_, 1)
TVK_MIX_TOTAL(dA_dt_mix_, 2)
TVK_MIX_TOTAL(d2A_drho2_mix_, 3)
TVK_MIX_TOTAL(d2A_dt2_mix_, 4)
TVK_MIX_TOTAL(d2A_dtdrho_mix_, 5)
TVK_MIX_TOTAL(d3A_drho3_mix_, 6)
#undef TVK_MIX_TOTAL

#define TVK_MIX_PROPERTY(name, which)                                                       \
  extern "C" double name(double *rho, double *T, int *mixture, int *block) {                \
    return MixturePropertyAt(Property::which, *rho, *T, *mixture, ReadBlock(*block), #name, \
                             *block);                                                       \
  }
TVK_MIX_PROPERTY(helmholtz_pressure_mix_, Pressure)
TVK_MIX_PROPERTY(helmholtz_dpdt_mix_, DpDt)
TVK_MIX_PROPERTY(helmholtz_dpdv_mix_, DpDv)
TVK_MIX_PROPERTY(helmholtz_d2pdv2_mix_, D2pDv2)
TVK_MIX_PROPERTY(helmholtz_u_mix_, U)
TVK_MIX_PROPERTY(helmholtz_f_mix_, F)
TVK_MIX_PROPERTY(helmholtz_cv_mix_, Cv)
TVK_MIX_PROPERTY(helmholtz_h_mix_, H)
TVK_MIX_PROPERTY(helmholtz_s_mix_, S)
TVK_MIX_PROPERTY(helmholtz_intpdv_mix_, IntPdv)
TVK_MIX_PROPERTY(helmholtz_dudt_mix_, DuDt)
TVK_MIX_PROPERTY(helmholtz_dudv_mix_, DuDv)
#undef TVK_MIX_PROPERTY
