// Viscosity by extended corresponding states: the state of a fluid is
// mapped onto a reference fluid with a Helmholtz equation of state (the
// conformal state has the same reduced residual Helmholtz energy and
// compressibility factor); the reference fluid's viscosity excess at the
// conformal state is scaled and a Chapman-Enskog dilute term added.
// Mixtures of up to three components are one fluid whose ratios follow from
// the components' by mixing rules with binary coefficients.
#include <cmath>

#include "runtime/kernel/messages.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/transport/ecs_internal.h"

namespace tvk::transport {
namespace {

// Evaluates the viscosity of a pure fluid or mixture from a reference fluid's excess viscosity at
// a matching state. Control enters at mu_ecs_, which builds the state once and branches on the
// component count; both branches call Map, which settles for critical ratios or runs the Newton
// solver tpf_conformal_td_. A mixture treats its components one by one, and a component without a
// viscosity model of its own goes through ScaledExcess, a nested mapping onto its own reference.
// The blocks follow a fixed layout: the viscosity reference of block q is q + 2 and component i is
// q + 4 + 4 i. The helpers in namespace ecs serve the conductivity model too.
constexpr int kRows = 32;

// Shape-factor correction psi = c0 + c1 rho_red + c2 rho_red^2 by rank.
const double data_ecs[kRows][3] = {
    {1.0272423, -0.0198493, 0},
    {0.795399, 0.0542658, 0},
    {1.0, 0, 0},
    {0.942765, 0.0144281, 0},
    {0.824547, 0.0640641, 0},
    {1.12216, -0.0273101, 0},
    {1.10195, -0.0294253, 0},
    {1.1529, -0.044154, 0},
    {0.59792, 0.282925, -0.0459644},
    {1.1998, -0.18137, 0.03851},
    {},
    {},
    {},
    {},
    {1.02599432, -0.0101642107, 0},
    {0.83, 0, 0},
    {1.14551, -0.0183121, -0.00549599},
    {0.390825, 0.626718, -0.138975},
    {},
    {},
    {0.41931, 0.428236, -0.0731587},
    {1.0, 0, 0},
};

// Binary coefficients, element (i, j) at 3 j + i; only rows 10 and 11 hold
// values.
struct Binary {
  // Each coefficient k acts as a factor (1 - k), so 0 leaves the plain combining rule. eps and
  // sigma enter the dilute term in etamix_, feta and heta the excess in MixtureViscosity.
  double eps[9], sigma[9], feta[9], heta[9];
};
// Fills elements 1 and 3, which are (1, 0) and (0, 1). Both must hold the same value because the
// double sums visit each pair in both orders.
constexpr Binary Pair01(double e, double s, double f, double h) {
  return {{0, e, 0, e, 0, 0, 0, 0, 0},
          {0, s, 0, s, 0, 0, 0, 0, 0},
          {0, f, 0, f, 0, 0, 0, 0, 0},
          {0, h, 0, h, 0, 0, 0, 0, 0}};
}
constexpr Binary Pairs02And12(double e02, double s02, double f02, double h02, double e12,
                              double s12, double f12, double h12) {
  // Pair 0-2 sits at elements 2 and 6, pair 1-2 at 5 and 7; pair 0-1 stays 0.
  return {{0, 0, e02, 0, 0, e12, e02, e12, 0},
          {0, 0, s02, 0, 0, s12, s02, s12, 0},
          {0, 0, f02, 0, 0, f12, f02, f12, 0},
          {0, 0, h02, 0, 0, h12, h02, h12, 0}};
}
// Ranks with an empty row mix with all coefficients 0, that is, by the plain combining rules.
const Binary kBinary[kRows] = {
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    Pair01(0.0038, -0.0045, -0.0829, -0.0106),
    Pairs02And12(0.0038, -0.0045, -0.0829, -0.0106, -0.4678, 0.0437, -0.0645, -0.0305),
};

// Must run before the rank is used, since data_ecs and kBinary are indexed with it directly.
void CheckRank(int rank, const char *entry) { CheckSlot(rank, kRows, entry); }

// Multiplies the density handed to the reference fluid, not the temperature. Rank 8 at twice the
// critical density gives 0.59792 + 2 (0.282925 - 2 * 0.0459644) = 0.9799; rank 2 gives 1 at every
// density.
double Psi(int rank, double rhoRed) {
  const double *c = data_ecs[rank];
  return c[0] + rhoRed * (c[1] + rhoRed * c[2]);
}

double MuB(double T, double rhom, int block) {
  const tpf_props_block &b = BlockAt(block, "compo1_muB_");
  double t = T, r = rhom;
  // The rank is the one stored in the block evaluated, not the corresponding-states rank of the
  // caller.
  int rank = b.mu_rank, q = block;
  return compo1_muB_(&t, &r, &rank, &q);
}

// Scaled excess of one fluid (the ECS viscosity without its dilute term).
double ScaledExcess(double T, double rhoMass, int rank, int q) {
  const char *entry = "mu_ecs_mix_";
  CheckRank(rank, entry);
  const int ref = q + 2;
  const ecs::Scaled x = ecs::ScaleOnReference(T, rhoMass, q, ref, entry);
  const double psi = Psi(rank, x.rhoRed);
  // With f2 = 4, equal molar masses and h2 = 8 the scale is 2 * 0.25 = 0.5.
  const double scale =
      double(std::sqrt(x.f2 * x.s.fluid->molar_mass / x.Mref)) * std::pow(x.h2, -2.0 / 3.0);
  return MuB(T / x.f2, x.s.rho * x.m.h * psi, ref) * scale;
}

double PureViscosity(const ecs::State &s, int rank) {
  const char *entry = "mu_ecs_";
  const tpf_props_block &fluid = *s.fluid;
  const int ref = s.q + 2;
  const ecs::Mapping m = ecs::Map(s, fluid, ref);
  const ecs::LennardJones lj = ecs::ParametersOf(s.q, ref, entry);
  const double psi = Psi(rank, s.rho / fluid.rho_c);
  // s.rho * m.h is the conformal density; psi then shifts it to make up for the difference in
  // shape between the two fluids.
  const double excess = MuB(m.T0, s.rho * m.h * psi, ref);
  // DiluteMicro returns micropascal seconds, whereas the excess is in Pa s.
  const double eta0 = ecs::DiluteMicro(s.T, fluid.molar_mass, lj) * 1e-6;
  const long double Mref = BlockAt(ref, entry).molar_mass;
  const double F = double(std::sqrt(m.f * fluid.molar_mass / Mref)) * std::pow(m.h, -2.0 / 3.0);
  return excess * F + eta0;
}

double MixtureViscosity(const ecs::State &s, int rank) {
  const char *entry = "mu_ecs_";
  const tpf_props_block &mix = *s.fluid;
  // The local arrays below hold three entries, so n_comp must not exceed 3.
  const int n = mix.n_comp, ref = s.q + 2;
  const ecs::Mapping m = ecs::Map(s, mix, ref);
  double T = s.T, dilute;
  {
    int r = rank, q = s.q;
    // Computed ahead of the excess because the zero-density return below needs it.
    dilute = etamix_(&T, &r, &q);
  }
  const double etaX = MuB(m.T0, m.rho0, ref);
  // No excess at the reference state (zero density): the mixing rules would
  // divide 0 by 0; the dilute value is the limit.
  if (!(etaX != 0)) return dilute;
  const long double Mref = BlockAt(ref, entry).molar_mass;
  double f[3], h[3];
  long double Mp[3];
  for (int i = 0; i < n; ++i) {
    // The component's ratios against the reference fluid; its state is the
    // conformal state of the mapping (T f_i/f, rho h/h_i).
    const ecs::ComponentMapping ci = ecs::MapComponent(s, m, i, entry);
    const tpf_props_block &comp = *ci.fluid;
    f[i] = ci.f;
    h[i] = ci.h;
    double eta;
    // A component that is its own viscosity reference is evaluated directly. Any other is scaled
    // from its own reference, and ScaledExcess wants mass density: mol/l times g/mol gives kg/m3.
    if (comp.mu_ref == comp.row) {
      eta = MuB(ci.T0, ci.rho0, ci.block);
    } else {
      eta = ScaledExcess(ci.T0, double(ci.rho0 * comp.molar_mass), comp.mu_rank, ci.block);
    }
    // Inverts the scaling law eta/etaX = sqrt(f M/Mref) h^(-2/3) for the molar mass that would
    // reproduce the component's excess. With eta = etaX, f = 4 and h = 8 the ratio is 4 / 2 = 2,
    // so Mp is 4 Mref.
    const long double ratio =
        (long double)(eta / etaX) / std::sqrt(f[i]) * std::pow(h[i], 2.0 / 3.0);
    Mp[i] = Mref * ratio * ratio;
  }
  const Binary &k = kBinary[rank];
  long double S = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Harmonic mean: 20 and 60 give 2 * 20 * 60 / 80 = 30.
      const long double Mij = 2 * Mp[i] * Mp[j] / (Mp[i] + Mp[j]);
      const double fij = std::sqrt(f[i] * f[j]) * (1 - k.feta[3 * j + i]);
      const double cr = std::cbrt(h[i]) + std::cbrt(h[j]);
      // Cube of the mean cube root: h of 1 and 8 gives (1 + 2)^3 / 8 = 3.375 before the binary
      // factor.
      const double hij = cr * cr * cr / 8 * (1 - k.heta[3 * j + i]);
      S += ecs::Fraction(mix, i) * ecs::Fraction(mix, j) * std::sqrt(fij * Mij) *
           std::pow(hij, 4.0 / 3.0);
    }
  }
  // For a single component S is sqrt(f Mp) h^(4/3), so F reduces to sqrt(f Mp/Mref) h^(-2/3), the
  // factor used for a pure fluid.
  const double F = double(S / (m.h * m.h * std::sqrt(Mref)));
  return dilute + etaX * F;
}

}  // namespace

namespace ecs {

State MakeState(double T, double rhoMass, int q, const char *entry) {
  const tpf_props_block &b = BlockAt(q, entry);
  // Starts from the ideal-gas values, residual energy 0 and Z = 1, which stay in place at zero
  // density. The state keeps a pointer to the block, not a copy.
  State s{T, rhoMass / double(b.molar_mass), rhoMass, q, &b, 0.0, 1.0};
  if (rhoMass != 0) {  // zero density: the ideal-gas limit
    double t = T, r = rhoMass;
    int block = q;
    s.fres = Core().fres(&r, &t, &block);
    s.Z = Core().z(&r, &t, &block);
  }
  return s;
}

Mapping Map(const State &s, const tpf_props_block &fluid, int target) {
  const tpf_props_block &B = BlockAt(target, "tpf_conformal_td_");
  double T0 = s.T * B.T_c / fluid.T_c;
  double rho0 = s.rho * B.rho_c / fluid.rho_c;
  const double R = double(s.fluid->R_eos);
  // Zero density takes this branch when the target's critical pressure and density are positive,
  // since Z is 1 and rho0 is 0. That keeps the division rho0 / s.rho below from becoming 0 / 0.
  if (s.Z > 0.3 && 1.1 * B.p_c > s.Z * R * T0 * rho0 && rho0 < B.rho_c)
    return {T0, rho0, fluid.T_c / B.T_c, B.rho_c / fluid.rho_c};  // the critical ratios
  double fres = s.fres, Z = s.Z;
  int b = target;
  // Overwrites rho0 and T0 only on convergence, and its return value carries no status.
  tpf_conformal_td_(&rho0, &T0, &fres, &Z, &b);
  return {T0, rho0, s.T / T0, rho0 / s.rho};
}

ComponentMapping MapComponent(const State &s, const Mapping &m, int i, const char *entry) {
  const int c = ComponentBlock(s.q, i);
  const tpf_props_block &comp = BlockAt(c, entry);
  // Solves for the mixture's own Z and residual energy on the component's equation. Dividing the
  // ratios then cancels the mixture state: m.f / mi.f equals the component's T0 over the
  // reference's T0.
  const Mapping mi = Map(s, *s.fluid, c);
  return {c, &comp, mi.T0, mi.rho0, m.f / mi.f, m.h / mi.h};
}

Scaled ScaleOnReference(double T, double rhoMass, int q, int ref, const char *entry) {
  const State s = MakeState(T, rhoMass, q, entry);
  const tpf_props_block &fluid = *s.fluid;
  const Mapping m = Map(s, fluid, ref);
  // Picks the block whose equation of state describes the fluid. If that is q itself and Map takes
  // the critical ratios, mH.f and mH.h are 1 and f2, h2 equal m.f, m.h.
  const int H = fluid.comp_row[0] == fluid.row ? q : q + 1;
  const Mapping mH = Map(s, fluid, H);
  const double f2 = m.f / mH.f, h2 = m.h / mH.h;
  return {s, m, f2, h2, s.rho * m.h / (h2 * fluid.rho_c), BlockAt(ref, entry).molar_mass};
}

LennardJones ParametersOf(int block, int reference, const char *entry) {
  const tpf_props_block &b = BlockAt(block, entry);
  if (b.mu_param[0] != 0 || b.mu_param[1] != 0) return {b.mu_param[0], b.mu_param[1]};
  if (reference != block) {
    const tpf_props_block &r = BlockAt(reference, entry);
    // The row test stops a fluid from being derived from itself. A reference with 8 times the
    // critical density doubles sigma; a critical temperature 1.5 times the reference's raises
    // eps/k by 1.5.
    if (r.row != b.row && (r.mu_param[0] != 0 || r.mu_param[1] != 0) && b.T_c > 0 && b.rho_c > 0)
      return {r.mu_param[0] * std::cbrt(r.rho_c / b.rho_c), r.mu_param[1] * b.T_c / r.T_c};
  }
  tvkfprintf(stderr,
             "%s: %s (block %d) has no Lennard-Jones parameters and none can be derived from "
             "a reference fluid.\n",
             entry, b.name[0] ? b.name : "the fluid", block);
  // No value is returned after this call, so the function relies on it not coming back.
  TvkExit(1);
}

LennardJones ComponentParameters(int q, int i, const char *entry) {
  const int c = ComponentBlock(q, i);
  const tpf_props_block &b = BlockAt(c, entry);
  // A component with its own viscosity model passes itself as reference, which rules out
  // derivation: it must carry its own parameters.
  return ParametersOf(c, b.mu_ref == b.row ? c : c + 2, entry);
}

long &ConformalPasses() {
  static long passes = 0;
  return passes;
}

double DiluteMicro(double T, long double M, const LennardJones &lj) {
  double Ts = T / lj.epsilon;
  // With M = 40, T = 250 and sigma = 0.5 this is 0.026692 * 100 / 0.25 = 10.68, divided by the
  // collision integral at the reduced temperature.
  return 0.026692 * std::sqrt(double(M) * T) / (lj.sigma * lj.sigma) / omega3_(&Ts);
}

}  // namespace ecs
}  // namespace tvk::transport

using namespace tvk::transport;

extern "C" {

// Newton iteration in tau = T_red / T0 and delta = rho0 / rho_red for two conditions: the residual
// energy equals fres, and delta times its density derivative equals Z - 1. On entry rho0 and T0
// hold the start values.
double tpf_conformal_td_(double *rho0, double *T0, double *fres, double *Z, int *block) {
  const tpf_props_block &B = BlockAt(*block, "tpf_conformal_td_");
  int slot = B.eos_rank;
  const TPF_helm *store = tpf_get_helm_();
  // Only equation form 2 has the second group of terms; a missing store or a slot out of range
  // counts as not having it.
  const bool gauss = store && slot >= 0 && slot < tvk::helm::kSlots && store->eos_form[slot] == 2;
  const double Tr = B.T_red, rhor = B.rho_red;
  double tau = Tr / *T0, delta = *rho0 / rhor;
  const double target = *fres, Zt = *Z;
  using Sum = double (*)(double *, double *, int *);
  // Captures delta and tau by reference, so each call sees the current iterate.
  auto value = [&](Sum polynomial, Sum bell) {
    double v = polynomial(&delta, &tau, &slot);
    if (gauss) v += bell(&delta, &tau, &slot);
    return v;
  };
  bool converged = false;
  long &passes = ecs::ConformalPasses();
  for (int pass = 1; pass <= 50 && !converged; ++pass) {
    ++passes;
    const double a = value(a0_h1_, a0_h2_);
    const double ad = value(da0_drho0_h1_, da0_drho0_h2_);
    const double add = value(d2a0_drho02_h1_, d2a0_drho02_h2_);
    const double G = delta * ad, I = delta * delta * add;
    // The sum is the reduced slope of pressure with density.
    if (1 + 2 * G + I < 0) {
      // The pressure of the reference fluid falls with the density here.
      if (rhor * delta > B.rho_c) {
        // Above the critical density, move to denser states; otherwise raise the temperature, as a
        // smaller tau means a larger T0. Either step uses up one of the 50 passes.
        delta *= 1.04;
      } else {
        tau *= 0.96;
      }
      continue;
    }
    const double F1 = target - a, F2 = (Zt - 1) - G;
    if (std::fabs(F1) + std::fabs(F2) < 1e-7) {
      converged = true;
      break;
    }
    const double at = value(da0_dt0_h1_, da0_dt0_h2_);
    const double adt = value(d2a0_dt0drho0_h1_, d2a0_dt0drho0_h2_);
    // Derivatives of the energy (first row) and of G = delta * ad (second row) by tau and delta;
    // J22 has two terms from the product rule.
    const double J11 = at, J12 = ad, J21 = delta * adt, J22 = ad + delta * add;
    const double det = J11 * J22 - J21 * J12;
    double dtau, ddelta;
    // A nearly singular matrix would give useless steps, so both variables are nudged by 5 percent
    // instead.
    if (std::fabs(det) < 1e-16) {
      dtau = 0.05 * tau;
      ddelta = -0.05 * delta;
    } else {
      dtau = (J22 * F1 - J12 * F2) / det;
      ddelta = (J11 * F2 - J21 * F1) / det;
    }
    // Limits the change to 20 percent, which keeps tau and delta positive: tau = 1 with dtau =
    // -0.5 becomes 0.8.
    tau += std::copysign(std::fmin(std::fabs(dtau), 0.2 * tau), dtau < 0 ? -1.0 : 1.0);
    delta += std::copysign(std::fmin(std::fabs(ddelta), 0.2 * delta), ddelta < 0 ? -1.0 : 1.0);
    // Tests the unlimited step, so a step cut to 20 percent does not pass for a small one.
    if (std::fabs(dtau) + std::fabs(ddelta) < 1e-12) converged = true;
  }
  // A solve that does not settle leaves the start values (the mapping then
  // gives the critical ratios).
  if (converged) {
    *T0 = Tr / tau;
    *rho0 = rhor * delta;
  }
  return 0.0;
}

double omegas_(int l, int s, double Tstar) {
  if (l == 1 && s == 1)
    return 1.06036 * std::pow(Tstar, -0.1561) + 0.193 * std::exp(-0.47635 * Tstar) +
           1.03587 * std::exp(-1.52996 * Tstar) + 1.76474 * std::exp(-3.89411 * Tstar);
  return 1.16145 * std::pow(Tstar, -0.14874) + 0.52487 * std::exp(-0.7732 * Tstar) +
         2.16178 * std::exp(-2.43787 * Tstar);
}

// Sets up one linear equation per component with right-hand side 1, solves them, and sums the
// solutions weighted by mole fraction. With one component the matrix is x / E, the solution E / x,
// and the result that component's own eta.
double etamix_(double *T, int *rank, int *block) {
  const char *entry = "etamix_";
  CheckRank(*rank, entry);
  const tpf_props_block &mix = BlockAt(*block, entry);
  const int n = mix.n_comp;
  const double t = *T;
  const Binary &k = kBinary[*rank];
  double M[3], sigma[3], eps[3];
  for (int i = 0; i < n; ++i) {
    const ecs::LennardJones lj = ecs::ComponentParameters(*block, i, entry);
    M[i] = double(BlockAt(ecs::ComponentBlock(*block, i), entry).molar_mass);
    sigma[i] = lj.sigma;
    eps[i] = lj.epsilon;
  }
  double A[3][4] = {}, E[3] = {};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      long double sum = 0;
      for (int kk = 0; kk < n; ++kk) {
        const double Mik = 2 * M[i] * M[kk] / (M[i] + M[kk]);
        const double epsik = std::sqrt(eps[i] * eps[kk]) * (1 - k.eps[3 * kk + i]);
        const double sigmaik = (1 - k.sigma[3 * kk + i]) * (sigma[i] + sigma[kk]) / 2;
        const double Ts = t / epsik;
        const double S = std::sqrt(Mik * t) / (sigmaik * sigmaik);
        const double D = 0.3203 * S / omegas_(1, 1, Ts);
        const double Ek = 0.026692 * S / omegas_(2, 2, Ts);
        // The pair of a component with itself gives its pure viscosity from this fit, kept to
        // normalise the sum at the end.
        if (i == kk) E[i] = Ek;
        const double dij = i == j, djk = j == kk;
        sum += double(mix.comp_frac[kk]) * Mik * Mik *
               ((M[j] / (M[kk] * D)) * (dij - djk) + (dij + djk) / (2 * Ek));
      }
      A[i][j] = double(sum) / (M[i] * M[j]);
    }
    // The right-hand side sits in column n, directly after the coefficients.
    A[i][n] = 1;
  }
  // Gauss-Jordan elimination without pivoting.
  for (int i = 0; i < n; ++i) {
    // Column i is skipped so that the pivot stays intact while the row is divided; it must not be
    // zero.
    for (int c = i + 1; c <= n; ++c) A[i][c] /= A[i][i];
    A[i][i] = 1;
    for (int r = 0; r < n; ++r) {
      if (r == i) continue;
      for (int c = i + 1; c <= n; ++c) A[r][c] -= A[r][i] * A[i][c];
      // Cleared only after the loop, which still needs the old factor.
      A[r][i] = 0;
    }
  }
  long double result = 0;
  for (int i = 0; i < n; ++i) {
    const int c = ecs::ComponentBlock(*block, i);
    const tpf_props_block &comp = BlockAt(c, entry);
    double eta;
    if (comp.mu_ref == comp.row) {
      int r = comp.mu_rank, b = c;
      double tt = t;
      eta = chapman_enskog1_(&tt, &r, &b);
    } else {
      eta = ecs::DiluteMicro(t, comp.molar_mass, {sigma[i], eps[i]}) * 1e-6;
    }
    // E is in micropascal seconds and so is the solution, so the units cancel and the result is in
    // Pa s like eta. The quotient eta / E carries the component's own dilute model into the
    // mixture.
    result += double(mix.comp_frac[i]) * A[i][n] * eta / E[i];
  }
  return double(result);
}

// Returns the excess alone, with rho as mass density.
double mu_ecs_mix_(double *T, double *rho, int *rank, int *block) {
  return ScaledExcess(*T, *rho, *rank, *block);
}

double mu_ecs_(double *T, double *rho, int *rank, int *block) {
  // Done here because PureViscosity and MixtureViscosity index the tables without a check of their
  // own.
  CheckRank(*rank, "mu_ecs_");
  const ecs::State s = ecs::MakeState(*T, *rho, *block, "mu_ecs_");
  return s.fluid->n_comp > 1 ? MixtureViscosity(s, *rank) : PureViscosity(s, *rank);
}
}
