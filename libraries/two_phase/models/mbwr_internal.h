// Evaluation of the MBWR equation shared by its pressure family, energies,
// saturation and inversions. x is the molar density (mol/l), T the
// temperature; pressures inside are in Pa (1e5 times bar).
//
// The 15 temperature functions a_1..a_15 (a_1 = R T with R in bar l/(mol K))
// enter the pressure as
//   p = 1e5 [sum_{n=1..9} a_n x^n + F sum_{n=10..15} a_n x^(2n-17)],
//   F = exp(c33 x^2), c33 = -gamma (index 33 of the slot), c32 = 1/gamma.
// Every member works on the coefficient vector K of 15 values: K[0..5] the
// exponential part's a_10..a_15 times a common scale s, K[6..14] a_9..a_1,
// and e = F/s. The vector built from the T-derivatives of the a_n gives the
// same sums' T-derivatives.
#pragma once
#include "libraries/two_phase/tpf_records.h"

namespace tvk::eos2::mbwr {

constexpr int kSlots = 24;
constexpr int kSlotLength = 34;
constexpr int kFirstUserSlot = 14;

// The slot's 34 values; a slot outside 0-23 or without an equation (a user
// slot never filled, a built-in slot without published coefficients) ends
// the run with a message naming `function`.
const double *Slot(int slot, const char *function);
// Whether the slot holds an equation.
bool HoldsEquation(int slot);

// a_1..a_15 at T (order 0) or their first or second T-derivatives, in
// a[0..14]; Rb is the gas constant in bar l/(mol K).
void TemperatureFunctions(const double *c, double Rb, double T, int order, double a[15]);
// K from a[0..14] with the scale s on the exponential part.
void Vector(const double a[15], double s, double K[15]);

// p (Pa) and its derivatives with respect to x up to `order` (at most 3)
// into P[0..order].
void PressureAndDerivatives(double x, double e, const double *K, double c33, int order, double *P);
// The molar residual Helmholtz energy sum A (bar l/mol) without the
// logarithm: sum_{n=2..9} a_n x^(n-1)/(n-1) plus the exponential part's
// closed-form integral (e0 = 1/s).
double HelmholtzSum(double x, double e0, double e, const double *K, double c32);

// The block's molar mass and gas constants, the slot and the molar density.
struct State {
  const tpf_props_block &block;
  const double *c;
  double M;   // g/mol
  double Rb;  // bar l/(mol K)
  double x;   // mol/l
  double F;   // exp(c33 x^2)
  double c32() const { return c[32]; }
  double c33() const { return c[33]; }
};
State StateOf(double rho, int slot, int block, const char *function);
// The same with the exponential factor F given by the caller.
State StateWithFactor(double rho, int slot, int block, double F, const char *function);

// dp/dv and the higher volume derivatives from the x-derivatives P[1..3].
inline double DpDvOf(double M, double x, const double *P) { return -M * x * x * P[1]; }
inline double D2pDv2Of(double M, double x, const double *P) {
  return M * M * x * x * x * (2 * P[1] + x * P[2]);
}
inline double D3pDv3Of(double M, double x, const double *P) {
  return -M * M * M * x * x * x * x * (6 * P[1] + 6 * x * P[2] + x * x * P[3]);
}

}  // namespace tvk::eos2::mbwr
