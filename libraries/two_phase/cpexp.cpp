// Ideal-gas part from the cp expression: the sum of power, Planck-Einstein,
// cosh and sinh terms in tau = T / T_red, and its closed-form integrals.
#include "libraries/two_phase/cpexp.h"

#include <cmath>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/property_slot.h"
#include "libraries/two_phase/tpf_catalogue_data.h"
#include "libraries/two_phase/tpf_registry.h"

namespace {
// Computes ideal-gas properties from rows of cp coefficients kept in one shared record, which
// init_cp_info_ has to fill first because an unloaded row ends the run. The pure-fluid entries
// check the row, add up the cp terms or their integrals in tau, and scale the molar result to one
// kilogram with the block's molar mass. The mixture entries visit the component blocks, integrate
// the cp of each component from a common T0, and combine the integrals into a reduced Helmholtz
// energy and its derivatives, from which cv, h, u and s follow.
tvk::PropertySlot gCpexp{"TPF_cpexp", "InitGlobalTPFCpexp"};

constexpr int kPure = 1;
constexpr int kMixture = 2;

const TPF_cpexp &Store() {
  if (const TPF_cpexp *s = tvk::FindRecord<TPF_cpexp>(gCpexp)) return *s;
  start_cpexp_();
  return *tvk::FindRecord<TPF_cpexp>(gCpexp);
}

// The store after a check that `rank` is a loaded row of the given kind.
const TPF_cpexp &Row(int rank, int kind, const char *entry) {
  const TPF_cpexp &s = Store();
  if (rank < 0 || rank >= tpf::kCpRows || s.cpx_kind[rank] != kind) {
    tvkfprintf(stderr, "%s: cp row %d is not a loaded %s row.\n", entry, rank,
               kind == kPure ? "pure-fluid" : "ideal-mixture");
    TvkExit(1);
  }
  return s;
}

// ln cosh x and ln sinh x (x > 0) without overflow.
double LogCosh(double x) {
  // cosh is even, so |x| serves both signs: ln cosh x = a + ln(1 + e^-2a) - ln 2. For x = 1000
  // cosh itself would overflow, while this gives 1000 - 0.693 = 999.307.
  const double a = std::fabs(x);
  return a + std::log1p(std::exp(-2.0 * a)) - M_LN2;
}
double LogSinh(double x) { return x + std::log1p(-std::exp(-2.0 * x)) - M_LN2; }
// ln(e^x - 1), x > 0.
double LogExpm1(double x) { return x + std::log1p(-std::exp(-x)); }

// The cp sum S(T) of a pure row (cp0 = R_r S).
double CpSum(const TPF_cpexp &s, int r, double T) {
  const double tau = T / s.cpx_T_red[r];
  double sum = 0.0;
  for (int i = 0; i < s.cpx_n_pow[r]; ++i) {
    const double t = s.cpx_pow_exp[r][i];
    sum += t == 0.0 ? s.cpx_pow_coef[r][i] : s.cpx_pow_coef[r][i] * std::pow(tau, t);
  }
  for (int j = 0; j < s.cpx_n_pe[r]; ++j) {
    const double y = s.cpx_pe_theta[r][j] / tau;
    // The Planck-Einstein term y^2 e^y / (e^y - 1)^2, rewritten with e^-y. At low T y is large and
    // e^y would end in inf / inf; here em goes to 0 and d to 1, so the term fades to 0.
    const double em = std::exp(-y);
    const double d = -std::expm1(-y);
    sum += s.cpx_pe_coef[r][j] * y * y * em / (d * d);
  }
  for (int k = 0; k < s.cpx_n_cosh[r]; ++k) {
    const double n = s.cpx_cosh_pair[r][2 * k], th = s.cpx_cosh_pair[r][2 * k + 1];
    // Three exponents per term: tau in front, tau inside cosh, and cosh itself. With -2, -1, -2
    // the term is n / (tau cosh(theta / tau))^2, the case that EnthalpySum and EntropySum
    // integrate without reading these exponents.
    const double *e = &s.cpx_cosh_exp[r][3 * k];
    sum += n * std::pow(tau, e[0]) * std::pow(std::cosh(th * std::pow(tau, e[1])), e[2]);
  }
  for (int l = 0; l < s.cpx_n_sinh[r]; ++l) {
    const double n = s.cpx_sinh_pair[r][2 * l], th = s.cpx_sinh_pair[r][2 * l + 1];
    const double *e = &s.cpx_sinh_exp[r][3 * l];
    sum += n * std::pow(tau, e[0]) * std::pow(std::sinh(th * std::pow(tau, e[1])), e[2]);
  }
  return sum;
}

// H: h = 1000 (R_r / M) T_red H.
double EnthalpySum(const TPF_cpexp &s, int r, double T) {
  const double tau = T / s.cpx_T_red[r];
  double sum = 0.0;
  for (int i = 0; i < s.cpx_n_pow[r]; ++i) {
    const double c = s.cpx_pow_coef[r][i], t = s.cpx_pow_exp[r][i];
    // The integral c tau^(t+1) / (t+1) would divide by zero at t = -1, where it is c ln tau
    // instead. For t = 2 and tau = 3 the term is 27 c / 3 = 9 c.
    sum += t == -1.0 ? c * std::log(tau) : c * std::pow(tau, t + 1.0) / (t + 1.0);
  }
  for (int j = 0; j < s.cpx_n_pe[r]; ++j) {
    const double th = s.cpx_pe_theta[r][j];
    // Equals theta + theta / (e^y - 1) times the coefficient with y = theta / tau, so a constant
    // remains as T falls to 0. It shifts the enthalpy zero but not differences or cp.
    sum += s.cpx_pe_coef[r][j] * th / -std::expm1(-th / tau);
  }
  for (int k = 0; k < s.cpx_n_cosh[r]; ++k) {
    const double n = s.cpx_cosh_pair[r][2 * k], th = s.cpx_cosh_pair[r][2 * k + 1];
    sum += -(n / th) * std::tanh(th / tau);
  }
  for (int l = 0; l < s.cpx_n_sinh[r]; ++l) {
    const double n = s.cpx_sinh_pair[r][2 * l], th = s.cpx_sinh_pair[r][2 * l + 1];
    sum += (n / th) / std::tanh(th / tau);
  }
  return sum;
}

// Sigma: the temperature part of s / R_r.
double EntropySum(const TPF_cpexp &s, int r, double T) {
  const double tau = T / s.cpx_T_red[r];
  double sum = 0.0;
  for (int i = 0; i < s.cpx_n_pow[r]; ++i) {
    const double c = s.cpx_pow_coef[r][i], t = s.cpx_pow_exp[r][i];
    // Entropy integrates S / tau, which lowers the power by one, so the logarithm belongs to t = 0
    // here and not to t = -1 as in EnthalpySum.
    sum += t == 0.0 ? c * std::log(tau) : (c / t) * std::pow(tau, t);
  }
  for (int j = 0; j < s.cpx_n_pe[r]; ++j) {
    const double y = s.cpx_pe_theta[r][j] / tau;
    const double d = -std::expm1(-y);  // 1 - e^-y
    sum += -s.cpx_pe_coef[r][j] * (std::log(d) - y * std::exp(-y) / d);
  }
  for (int k = 0; k < s.cpx_n_cosh[r]; ++k) {
    const double n = s.cpx_cosh_pair[r][2 * k], th = s.cpx_cosh_pair[r][2 * k + 1];
    // Integrating n / (tau^3 cosh^2(theta / tau)) by parts leaves a tanh part and a ln cosh part;
    // LogCosh keeps the second finite at low T.
    sum += -(n / (th * tau)) * std::tanh(th / tau) + (n / (th * th)) * LogCosh(th / tau);
  }
  for (int l = 0; l < s.cpx_n_sinh[r]; ++l) {
    const double n = s.cpx_sinh_pair[r][2 * l], th = s.cpx_sinh_pair[r][2 * l + 1];
    sum += (n / (th * tau)) / std::tanh(th / tau) - (n / (th * th)) * LogSinh(th / tau);
  }
  return sum;
}

struct Gas {
  double M;   // g/mol
  double R;   // J/(mol K)
  double Rs;  // R_spec, J/(kg K)
};

// The row's general molar mass and gas constant (molar_mass_gen, R_gen),
// or with `equation` those of the block's equation of state (molar_mass,
// R_eos).
Gas GasOf(int block, const char *entry, bool equation = false) {
  const tpf_props_block &b = tpf::Block(block, entry);
  if (equation) return {double(b.molar_mass), double(b.R_eos), double(b.R_spec)};
  return {double(b.molar_mass_gen), double(b.R_gen), double(b.R_spec)};
}

// cv = cp - R per mole, then per kg. The cp part keeps the row's cpx_R, the subtracted constant is
// the block's. With S = 2.5, both constants 8.314 and M = 4, cv = 1000 (20.785 - 8.314) / 4 =
// 3117.75.
double PureCv(double T, int r, const Gas &g, const char *entry) {
  const TPF_cpexp &s = Row(r, kPure, entry);
  return 1000.0 * (s.cpx_R[r] * CpSum(s, r, T) - g.R) / g.M;
}

double PureH(double T, int r, const Gas &g, const char *entry) {
  const TPF_cpexp &s = Row(r, kPure, entry);
  return 1000.0 * (s.cpx_R[r] / g.M) * s.cpx_T_red[r] * EnthalpySum(s, r, T);
}

// The logarithm's argument is the ideal-gas pressure in Pa, so the density term is -R ln p
// relative to 1 Pa; rho and T must be positive. R = 8.314, M = 28, rho = 1.2 and T = 300 give
// about 106900 Pa.
double PureS(double rho, double T, int r, const Gas &g, const char *entry) {
  const TPF_cpexp &s = Row(r, kPure, entry);
  return 1000.0 *
         (s.cpx_R[r] * EntropySum(s, r, T) - g.R * std::log(1000.0 * g.R * rho * T / g.M)) / g.M;
}

// Takes off p v = R T with the same constant that PureCv subtracts, which keeps du/dT equal to cv.
double PureU(double T, int r, const Gas &g, const char *entry) {
  return PureH(T, r, g, entry) - 1000.0 * g.R * T / g.M;
}

// One component of an ideal mixture.
struct MixTerm {
  double x, c, I, J, cp;
};

// Sums f over the components of mixture block `block` with mixture row m.
template <class F>
double MixSum(double T, int m, int block, const char *entry, F f) {
  const TPF_cpexp &s = Row(m, kMixture, entry);
  const tpf_props_block &b = tpf::Block(block, entry);
  const double T0 = s.cpx_mix_T0[m];
  double sum = 0.0;
  // Components sit in every fourth block after the mixture: block 0 has them in 4, 8 and 12. The
  // bound of 3 matches the reference values loaded per mixture row, and n_comp = 0 leaves the sum
  // at 0.
  for (int k = 0; k < b.n_comp && k < 3; ++k) {
    int bk = block + 4 + 4 * k;
    int rk = tpf::Block(bk, entry).cp_rank;
    MixTerm t{double(b.comp_frac[k]), s.cpx_mix_ref[m][k], int_cp_(T, T0, &rk, &bk),
              int_cpt_(T, T0, &rk, &bk), 0.0};
    double TT = T;
    t.cp = cpexp_helmholtz_cp_mix_id_(&TT, &rk, &bk);
    sum += f(t);
  }
  return sum;
}
}  // namespace

extern "C" {

TPF_cpexp *InitGlobalTPFCpexp(void) { return tvk::InitRecord<TPF_cpexp, gCpexp>(); }

// Clears the record in place and keeps its storage. cpx_kind becomes 0 too, so Row rejects the
// rows until init_cp_info_ has run again.
void FreeTPF_Cpexp(int, void *record) {
  if (record) *static_cast<TPF_cpexp *>(record) = TPF_cpexp{};
}

int start_cpexp_(void) {
  tvk::StartRecord<TPF_cpexp, gCpexp, FreeTPF_Cpexp>();
  return 0;
}

TPF_cpexp *tpf_get_cpexp_(void) {
  start_cpexp_();
  return tvk::FindRecord<TPF_cpexp>(gCpexp);
}

void init_cp_info_(void) {
  TPF_cpexp &s = *tpf_get_cpexp_();
  for (int r = 0; r < tpf::kCpRows; ++r) {
    const double *row = tpf::kCpInfo[r];
    if (!tpf::kCpRowFilled[r]) {
      s.cpx_kind[r] = 0;
      continue;
    }
    // A negative first number marks a mixture row, followed by T0 and three reference values; in a
    // pure row the same place holds T_red.
    if (row[0] < 0.0) {
      s.cpx_mix_T0[r] = row[1];
      for (int k = 0; k < 3; ++k) s.cpx_mix_ref[r][k] = row[2 + k];
      s.cpx_kind[r] = kMixture;
      continue;
    }
    s.cpx_T_red[r] = row[0];
    s.cpx_R[r] = row[1];
    const int np = int(row[2]), ne = int(row[3]), nc = int(row[4]), ns = int(row[5]);
    s.cpx_n_pow[r] = np;
    s.cpx_n_pe[r] = ne;
    s.cpx_n_cosh[r] = nc;
    s.cpx_n_sinh[r] = ns;
    // The order of the loops below is the table layout: coefficients first, then exponents and
    // thetas. With np = 1, ne = 2 and no cosh or sinh terms, index 6 is the power coefficient, 7
    // and 8 the Planck-Einstein ones, 9 the exponent, 10 and 11 the thetas.
    int at = 6;
    for (int i = 0; i < np; ++i) s.cpx_pow_coef[r][i] = row[at++];
    for (int j = 0; j < ne; ++j) s.cpx_pe_coef[r][j] = row[at++];
    // Terms take two numbers here and three exponents below, so the 40 columns limit nc and ns to
    // 13.
    for (int k = 0; k < 2 * nc; ++k) s.cpx_cosh_pair[r][k] = row[at++];
    for (int l = 0; l < 2 * ns; ++l) s.cpx_sinh_pair[r][l] = row[at++];
    for (int i = 0; i < np; ++i) s.cpx_pow_exp[r][i] = row[at++];
    for (int j = 0; j < ne; ++j) s.cpx_pe_theta[r][j] = row[at++];
    for (int k = 0; k < 3 * nc; ++k) s.cpx_cosh_exp[r][k] = row[at++];
    for (int l = 0; l < 3 * ns; ++l) s.cpx_sinh_exp[r][l] = row[at++];
    s.cpx_kind[r] = kPure;
  }
}

double cpexp_helmholtz_cv_(double *T, int *rank, int *block) {
  const char *entry = "cpexp_helmholtz_cv_";
  return PureCv(*T, *rank, GasOf(*block, entry), entry);
}

double cpexp_helmholtz_h_(double T, int rank, int block) {
  const char *entry = "cpexp_helmholtz_h_";
  return PureH(T, rank, GasOf(block, entry), entry);
}

double cpexp_helmholtz_u_(double *T, int *rank, int *block) {
  const char *entry = "cpexp_helmholtz_u_";
  return PureU(*T, *rank, GasOf(*block, entry), entry);
}

double cpexp_helmholtz_s_(double *rho, double *T, int *rank, int *block) {
  const char *entry = "cpexp_helmholtz_s_";
  return PureS(*rho, *T, *rank, GasOf(*block, entry), entry);
}

double cpexp_helmholtz_f_(double rho, double T, int rank, int block) {
  const char *entry = "cpexp_helmholtz_f_";
  const Gas g = GasOf(block, entry);
  return PureU(T, rank, g, entry) - T * PureS(rho, T, rank, g, entry);
}

double cpexp_helmholtz_g_(double rho, double T, int rank, int block) {
  const char *entry = "cpexp_helmholtz_g_";
  const Gas g = GasOf(block, entry);
  return PureH(T, rank, g, entry) - T * PureS(rho, T, rank, g, entry);
}

// Stays molar and uses the row's own gas constant, as MixSum needs it; Block is called just to
// check the index.
double cpexp_helmholtz_cp_mix_id_(double *T, int *rank, int *block) {
  const TPF_cpexp &s = Row(*rank, kPure, "cpexp_helmholtz_cp_mix_id_");
  tpf::Block(*block, "cpexp_helmholtz_cp_mix_id_");
  return s.cpx_R[*rank] * CpSum(s, *rank, *T);
}

double int_cp_(double T, double T0, int *rank, int *block) {
  const int r = *rank;
  const TPF_cpexp &s = Row(r, kPure, "int_cp_");
  tpf::Block(*block, "int_cp_");
  const double Tr = s.cpx_T_red[r];
  double sum = 0.0;
  for (int i = 0; i < s.cpx_n_pow[r]; ++i) {
    const double c = s.cpx_pow_coef[r][i], t = s.cpx_pow_exp[r][i];
    if (t == -1.0)
      sum += c * Tr * std::log(T / T0);
    else
      sum += c * (std::pow(T, t + 1.0) - std::pow(T0, t + 1.0)) / ((t + 1.0) * std::pow(Tr, t));
  }
  // m theta / 2 (coth(theta / 2T) - coth(theta / 2T0)).
  for (int j = 0; j < s.cpx_n_pe[r]; ++j) {
    const double th = s.cpx_pe_theta[r][j];
    // Follows from theta / (e^y - 1) = theta / 2 (coth(y / 2) - 1); the constant -theta / 2
    // cancels between T and T0.
    sum += s.cpx_pe_coef[r][j] * 0.5 * th *
           (1.0 / std::tanh(0.5 * th / T) - 1.0 / std::tanh(0.5 * th / T0));
  }
  return s.cpx_R[r] * sum;
}

double int_cpt_(double T, double T0, int *rank, int *block) {
  const int r = *rank;
  const TPF_cpexp &s = Row(r, kPure, "int_cpt_");
  tpf::Block(*block, "int_cpt_");
  const double Tr = s.cpx_T_red[r];
  double sum = 0.0;
  for (int i = 0; i < s.cpx_n_pow[r]; ++i) {
    const double c = s.cpx_pow_coef[r][i], t = s.cpx_pow_exp[r][i];
    if (t == 0.0)
      sum += c * std::log(T / T0);
    else
      sum += c * (std::pow(T, t) - std::pow(T0, t)) / (t * std::pow(Tr, t));
  }
  for (int j = 0; j < s.cpx_n_pe[r]; ++j) {
    const double th = s.cpx_pe_theta[r][j];
    const double x = th / T, x0 = th / T0;
    // Both ln(e^x - 1) and x / (1 - e^-x) contain a linear x, which cancels between them. LogExpm1
    // keeps the logarithm finite for large x.
    sum += s.cpx_pe_coef[r][j] *
           (LogExpm1(x0) - LogExpm1(x) + x / -std::expm1(-x) - x0 / -std::expm1(-x0));
  }
  return s.cpx_R[r] * sum;
}

double A0_(double rho, double T, int *rank, int *block) {
  const char *entry = "A0_";
  const TPF_cpexp &s = Row(*rank, kMixture, entry);
  const Gas g = GasOf(*block, entry);
  const double T0 = s.cpx_mix_T0[*rank];
  return MixSum(T, *rank, *block, entry, [&](const MixTerm &t) {
    // Without this return 0 times ln 0 would be NaN and spoil the whole sum.
    if (t.x == 0.0) return 0.0;  // x ln x -> 0
    return t.x * (std::log(t.x) + std::log(rho * T / (g.M * t.c * T0)) - 1.0 + t.I / (g.R * T) -
                  t.J / g.R);
  });
}

double dA0_dt_(double T, int *rank, int *block) {
  const Gas g = GasOf(*block, "dA0_dt_");
  return MixSum(T, *rank, *block, "dA0_dt_",
                [&](const MixTerm &t) { return t.x * (t.I / (g.R * T) - 1.0); });
}

// The second derivative in the same scaled form, equal to -cv / R: a component with cp = 3.5 R
// contributes 1 - 3.5 = -2.5 times its fraction.
double d2A0_dt2_(double T, int *rank, int *block) {
  const Gas g = GasOf(*block, "d2A0_dt2_");
  return MixSum(T, *rank, *block, "d2A0_dt2_",
                [&](const MixTerm &t) { return t.x * (1.0 - t.cp / g.R); });
}

// The row is checked here first so that a wrong rank is reported under this entry's name and not
// under d2A0_dt2_.
double cpexp_helmholtz_cv_mix_id_(double *T, int *rank, int *block) {
  Row(*rank, kMixture, "cpexp_helmholtz_cv_mix_id_");
  return -GasOf(*block, "cpexp_helmholtz_cv_mix_id_").Rs * d2A0_dt2_(*T, rank, block);
}

// Uses h / (R T) = u / (R T) + 1. At T0 the integrals are 0, and fractions that add up to 1 give
// -1 + 1 = 0, so h is zero there.
double cpexp_helmholtz_h_mix_id_(double *T, int *rank, int *block) {
  Row(*rank, kMixture, "cpexp_helmholtz_h_mix_id_");
  const double Rs = GasOf(*block, "cpexp_helmholtz_h_mix_id_").Rs;
  return (dA0_dt_(*T, rank, block) + 1.0) * *T * Rs;
}

double cpexp_helmholtz_u_mix_id_(double *T, int *rank, int *block) {
  Row(*rank, kMixture, "cpexp_helmholtz_u_mix_id_");
  const double Rs = GasOf(*block, "cpexp_helmholtz_u_mix_id_").Rs;
  return cpexp_helmholtz_h_mix_id_(T, rank, block) - Rs * *T;
}

// Density reaches s through A0_ alone, since the scaled temperature derivative does not depend on
// it.
double cpexp_helmholtz_s_mix_id_(double rho, double T, int *rank, int *block) {
  Row(*rank, kMixture, "cpexp_helmholtz_s_mix_id_");
  const double Rs = GasOf(*block, "cpexp_helmholtz_s_mix_id_").Rs;
  return (dA0_dt_(T, rank, block) - A0_(rho, T, rank, block)) * Rs;
}

}  // extern "C"

namespace tpf {
// Swaps just the constant subtracted from cp and the molar mass; the cp sum still uses cpx_R.
// Errors carry the name of the matching cpexp_ entry.
double EquationIdealCv(double T, int rank, int block) {
  const char *entry = "cpexp_helmholtz_cv_";
  return PureCv(T, rank, GasOf(block, entry, true), entry);
}
double EquationIdealU(double T, int rank, int block) {
  const char *entry = "cpexp_helmholtz_u_";
  return PureU(T, rank, GasOf(block, entry, true), entry);
}
double EquationIdealS(double rho, double T, int rank, int block) {
  const char *entry = "cpexp_helmholtz_s_";
  return PureS(rho, T, rank, GasOf(block, entry, true), entry);
}
}  // namespace tpf
