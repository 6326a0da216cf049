// What the viscosity and conductivity by extended corresponding states
// share: the mapping of a state onto a reference fluid, the Lennard-Jones
// parameters of a fluid and the mixture blocks.
#pragma once
#include "libraries/two_phase/transport/transport_internal.h"

namespace tvk::transport::ecs {

// The state (T in K, rho molar density in mol/l) of the fluid of block q:
// its block, its residual Helmholtz energy and compressibility factor (from
// the fluid's own equation of state, block q).
struct State {
  double T;
  double rho;      // mol/l
  double rhoMass;  // kg/m3
  int q;
  const tpf_props_block *fluid;
  double fres;
  double Z;
};
State MakeState(double T, double rhoMass, int q, const char *entry);

// The mapping of a state onto block `target`: the conformal state (T0,
// rho0) and the ratios f = T / T0, h = rho0 / rho. `fluid` supplies the
// critical data that place the start values (T Tc(target)/Tc, rho
// rhoc(target)/rhoc); the state supplies Z, the residual Helmholtz energy
// and the gas constant. Critical ratios (the start values) when Z > 0.3,
// Z R T0 rho0 < 1.1 pc(target) and rho0 < rhoc(target); otherwise the
// conformal state solver.
struct Mapping {
  double T0, rho0, f, h;
};
Mapping Map(const State &s, const tpf_props_block &fluid, int target);

// Component i of the mixture of state s (block s.q) whose mapping onto the
// reference fluid is m: its block, the component's conformal state (T0,
// rho0) from the mixture state, and its ratios against the reference,
// f = m.f / f_i and h = m.h / h_i.
struct ComponentMapping {
  int block;
  const tpf_props_block *fluid;
  double T0, rho0, f, h;
};
ComponentMapping MapComponent(const State &s, const Mapping &m, int i, const char *entry);

// The state of the fluid of block q (its own single fluid, not a mixture)
// mapped on the reference fluid in block `ref` and on the block H that
// holds its equation (q, or q + 1 when its first component is another
// fluid): the ratios f, h against the reference, f2 = f / f_H and
// h2 = h / h_H, the reduced density rho h / (h2 rho_c) of the shape factor,
// and the reference's molar mass.
struct Scaled {
  State s;
  Mapping m;
  double f2, h2, rhoRed;
  long double Mref;
};
Scaled ScaleOnReference(double T, double rhoMass, int q, int ref, const char *entry);

// Lennard-Jones parameters {sigma (nm), eps/k (K)} of block `block`: its
// own when either is nonzero, else derived from the reference fluid in
// block `reference` (eps/k scaled with the critical temperatures, sigma
// with the cube root of the critical densities); a fluid for which neither
// exists ends the run with a message naming `entry`.
struct LennardJones {
  double sigma, epsilon;
};
LennardJones ParametersOf(int block, int reference, const char *entry);

// Lennard-Jones parameters of mixture component i of the mixture in block
// q (its block q + 4 + 4 i, derived from its viscosity reference when it has
// none).
LennardJones ComponentParameters(int q, int i, const char *entry);

// Block of mixture component i.
inline int ComponentBlock(int q, int i) { return q + 4 + 4 * i; }

// Mole fraction of component i (extended precision).
inline long double Fraction(const tpf_props_block &b, int i) { return b.comp_frac[i]; }

// Number of passes the conformal state solver has made in this process (a
// measure for the benchmark).
long &ConformalPasses();

// Dilute Chapman-Enskog viscosity in micropascal seconds.
double DiluteMicro(double T, long double M, const LennardJones &lj);

}  // namespace tvk::transport::ecs
