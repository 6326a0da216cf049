// Thermal conductivity by extended corresponding states: the conformal
// mapping of the viscosity model onto the conductivity reference fluid, the
// reference fluid's residual conductivity at the conformal state, scaled, a
// dilute term of a translational part (from the Lennard-Jones viscosity)
// and an internal part, and the critical enhancement, capped at the
// background. Mixtures mix the components' ratios with binary coefficients
// and their dilute parts by a Wassiljewa-type rule.
#include <algorithm>
#include <cmath>

#include "libraries/two_phase/transport/ecs_internal.h"

namespace tvk::transport {
namespace {

constexpr int kRows = 27;

// Shape-factor correction chi = a0 + a1 rho_red + a2 rho_red^2 +
// a3 rho_red^3 by rank.
const double data_ecs[kRows][4] = {
    {1.075, -0.038574, 0, 0},
    {1.29424, -0.0924549, 0, 0},
    {1.0, 0, 0, 0},
    {1.1779, -0.20541, 0.06487, -0.006473},
    {0.961712, 0.0337897, 0, 0},
    {1.16272, -0.0437246, 0, 0},
    {0.275926, 0.181172, 0, 0},
    {},
    {},
    {},
    {},
    {0.8, 0, 0, 0},
    {1.24968, -0.0411947, 0, 0},
    {},
    {},
    {1.01979, 0.00432795, 0, 0},
    {1.0, 0, 0, 0},
};

// Binary coefficients, element (i, j) at 3 j + i.
struct Binary {
  double f[9], h[9], lam[9];
};
constexpr Binary Pairs(double f01, double h01, double l01, double f12, double h12, double l12) {
  return {{0, f01, 0, f01, 0, f12, 0, f12, 0},
          {0, h01, 0, h01, 0, h12, 0, h12, 0},
          {0, l01, 0, l01, 0, l12, 0, l12, 0}};
}
const Binary kBinary[kRows] = {
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    Pairs(0, 0, 0, -0.15, 0.16, 0),
    Pairs(-0.15, 0.16, 0, -0.09, 0.1, 0.08),
    Pairs(-0.15, 0.16, 0, 0, 0, 0),
    Pairs(-0.15, 0.16, 0, 0, 0, 0),
};

double Chi(int rank, double rhoRed) {
  const double *a = data_ecs[rank];
  return a[0] + rhoRed * (a[1] + rhoRed * (a[2] + rhoRed * a[3]));
}

// Residual conductivity of the reference fluid in block `ref` at its
// conductivity rank, with the fluid's own block q as the block argument, as
// the model has always had it (of the built-in residuals only xenon's reads
// its block).
double Residual(double T, double rhom, int ref, int q) {
  double t = T, r = rhom;
  int rank = BlockAt(ref, "thc_res1_").lam_rank, b = q;
  return thc_res1_(&t, &r, &rank, &b);
}

// Ideal-gas cp (J/(mol K)) of block `block` and its internal part of the
// dilute conductivity with the dilute viscosity eta0 (micropascal seconds).
double InternalPart(double T, int block, long double M, double R, double eta0) {
  double t = T;
  int b = block;
  const double cp0 = tpf_cv_ideal_(&t, &b) * double(M) * 0.001 + R;
  return FINT_(&t, &b) * eta0 / double(M) * (cp0 - 2.5 * R);
}

double Enhanced(double background, double T, double rhoMass, int q, const int *component) {
  double t = T, r = rhoMass;
  int b = q;
  int c = component ? *component : 0;
  const double enhancement = component ? lam_crit_2_(&t, &r, &b, &c) : lam_crit_(&t, &r, &b);
  return background + CappedEnhancement(enhancement, background);
}

double ScaledResidual(double T, double rhoMass, int rank, int q) {
  const char *entry = "lam_ecs_mix_";
  CheckSlot(rank, kRows, entry);
  const int ref = q + 3;
  const ecs::Scaled x = ecs::ScaleOnReference(T, rhoMass, q, ref, entry);
  const double chi = Chi(rank, x.rhoRed);
  const double scale =
      double(std::sqrt(x.f2 / (x.s.fluid->molar_mass / x.Mref))) * std::pow(x.h2, -2.0 / 3.0);
  return Residual(T / x.f2, x.s.rho * x.m.h * chi, ref, q) * scale;
}

double Pure(const ecs::State &s, int rank, const char *entry) {
  const tpf_props_block &fluid = *s.fluid;
  const int ref = s.q + 3;
  const ecs::Mapping m = ecs::Map(s, fluid, ref);
  const ecs::LennardJones lj = ecs::ParametersOf(s.q, ref, entry);
  const double chi = Chi(rank, s.rho / fluid.rho_c);
  const double residual = Residual(m.T0, s.rho * m.h * chi, ref, s.q);
  const long double M = fluid.molar_mass, Mref = BlockAt(ref, entry).molar_mass;
  const double F = double(std::sqrt(m.f / (M / Mref))) * std::pow(m.h, -2.0 / 3.0);
  const double eta0 = ecs::DiluteMicro(s.T, M, lj);
  const double R = double(fluid.R_eos);
  const double translational = 0.015 * R * eta0 / (4 * double(M));
  const double internal = InternalPart(s.T, s.q, M, R, eta0);
  return residual * F + translational + internal;
}

double Mixture(const ecs::State &s, int rank, const char *entry) {
  const tpf_props_block &mix = *s.fluid;
  const int n = mix.n_comp, ref = s.q + 3;
  const ecs::Mapping m = ecs::Map(s, mix, ref);
  const double lambdaX = Residual(m.T0, m.rho0, ref, s.q);
  const long double Mref = BlockAt(ref, entry).molar_mass;
  const double R = double(mix.R_eos);
  double f[3], h[3], eta0[3], M[3], dilute[3];
  long double Mp[3];
  for (int i = 0; i < n; ++i) {
    const ecs::ComponentMapping ci = ecs::MapComponent(s, m, i, entry);
    const tpf_props_block &comp = *ci.fluid;
    f[i] = ci.f;
    h[i] = ci.h;
    M[i] = double(comp.molar_mass);
    eta0[i] = ecs::DiluteMicro(s.T, comp.molar_mass, ecs::ComponentParameters(s.q, i, entry));
    const double internal = InternalPart(s.T, ci.block, comp.molar_mass, R, eta0[i]);
    double translational, residual;
    if (comp.lam_ref == comp.row) {
      double t = s.T, ti = ci.T0, r = ci.rho0;
      int rk = comp.lam_rank, b = ci.block;
      translational = zero_dens_cal_(&t, &rk, &b) - internal;
      residual = thc_res1_(&ti, &r, &rk, &b);
    } else {
      translational = 0.015 * R * eta0[i] / (4 * M[i]);
      residual = ScaledResidual(ci.T0, double(ci.rho0 * comp.molar_mass), comp.lam_rank, ci.block);
    }
    // Keeps the equivalent molar mass finite.
    residual = std::max(residual, 1e-16);
    dilute[i] = internal + translational;
    const long double ratio =
        (long double)(lambdaX / residual) * std::sqrt(f[i]) / std::pow(h[i], 2.0 / 3.0);
    Mp[i] = Mref * ratio * ratio;
  }
  const Binary &k = kBinary[rank];
  long double S = 0, lambda0 = 0;
  for (int i = 0; i < n; ++i) {
    long double phiSum = 0;
    for (int j = 0; j < n; ++j) {
      const long double Mij = 2 * Mp[i] * Mp[j] / (Mp[i] + Mp[j]);
      const double fij = std::sqrt(f[i] * f[j]) * (1 - k.f[3 * j + i]);
      const double cr = std::cbrt(h[i]) + std::cbrt(h[j]);
      const double hij = cr * cr * cr / 8 * (1 - k.h[3 * j + i]);
      S += ecs::Fraction(mix, i) * ecs::Fraction(mix, j) * std::sqrt(fij / Mij) *
           std::pow(hij, 4.0 / 3.0);
      // (M_i/M_j)^(1/4) as the model has always had it (the kinetic-theory
      // rule has (M_j/M_i)^(1/4)).
      const double a = 1 + std::sqrt(eta0[i] / eta0[j]) * std::pow(M[i] / M[j], 0.25);
      const double phi = (1 - k.lam[3 * j + i]) * a * a / std::sqrt(8 * (1 + M[i] / M[j]));
      phiSum += ecs::Fraction(mix, j) * phi;
    }
    lambda0 += ecs::Fraction(mix, i) * dilute[i] / phiSum;
  }
  // No residual at the reference state (zero density): the mixing rules
  // would divide 0 by 0; the dilute value is the limit.
  if (!(lambdaX != 0)) return double(lambda0);
  const double F = double(S * std::sqrt(Mref) / (m.h * m.h));
  return lambdaX * F + double(lambda0);
}

double Conductivity(double T, double rhoMass, int rank, int q, const int *component,
                    const char *entry) {
  CheckSlot(rank, kRows, entry);
  const ecs::State s = ecs::MakeState(T, rhoMass, q, entry);
  const double background = s.fluid->n_comp > 1 ? Mixture(s, rank, entry) : Pure(s, rank, entry);
  return Enhanced(background, T, rhoMass, q, component);
}

}  // namespace
}  // namespace tvk::transport

using namespace tvk::transport;

extern "C" {
double lam_ecs_(double *T, double *rho, int *rank, int *block) {
  return Conductivity(*T, *rho, *rank, *block, nullptr, "lam_ecs_");
}

double lam_ecs_2_(int *component, double *T, double *rho, int *rank, int *block) {
  return Conductivity(*T, *rho, *rank, *block, component, "lam_ecs_2_");
}

double lam_ecs_mix_(double *T, double *rho, int *rank, int *block) {
  return ScaledResidual(*T, *rho, *rank, *block);
}
}
