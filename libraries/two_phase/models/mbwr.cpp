// MBWR equation of state: slot checks, temperature functions, the pressure
// and its derivatives with respect to v and T, the user slot rule and the
// built-in saturation tables.
#include <cmath>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/models/eos_tables.h"
#include "libraries/two_phase/models/mbwr.h"
#include "libraries/two_phase/models/mbwr_internal.h"
#include "libraries/two_phase/tpf_registry.h"

namespace tvk::eos2::mbwr {

// Evaluates the MBWR pressure and its v and T derivatives for one coefficient row and property
// block. An entry builds a State (checked row, block constants, molar density x, exponential
// factor F). PressureDerivative then turns the row into the temperature functions a_1..a_15,
// reorders them into K, sums the series in x and converts x-derivatives to v-derivatives. A row
// counts as filled when its element 32 is positive. No state is changed here; the shared mbwr_info
// table is only read.
bool HoldsEquation(int slot) { return mbwr_info[slot][32] > 0; }

const double *Slot(int slot, const char *function) {
  if (slot < 0 || slot >= kSlots) {
    tvkfprintf(stderr, "%s: MBWR slot %d is outside 0-23.\n", function, slot);
    TvkExit(1);
  }
  // Tested after the range check, because HoldsEquation indexes mbwr_info with the slot.
  if (!HoldsEquation(slot)) {
    tvkfprintf(stderr, "%s: MBWR slot %d holds no equation of state.\n", function, slot);
    TvkExit(1);
  }
  return mbwr_info[slot];
}

namespace {
// b_(k+1) belongs to a_n and multiplies T^(e2/2).
struct Term {
  // e2 is twice the exponent, so that half powers of T stay integers.
  signed char k, n, e2;
};
// For example {3, 2, -2} adds b_4 / T to a_2. No term has n = 1, as a_1 is the ideal-gas part and
// is set separately.
constexpr Term kTerms[32] = {{0, 2, 2},    {1, 2, 1},    {2, 2, 0},    {3, 2, -2},   {4, 2, -4},
                             {5, 3, 2},    {6, 3, 0},    {7, 3, -2},   {8, 3, -4},   {9, 4, 2},
                             {10, 4, 0},   {11, 4, -2},  {12, 5, 0},   {13, 6, -2},  {14, 6, -4},
                             {15, 7, -2},  {16, 8, -2},  {17, 8, -4},  {18, 9, -4},  {19, 10, -4},
                             {20, 10, -6}, {21, 11, -4}, {22, 11, -8}, {23, 12, -4}, {24, 12, -6},
                             {25, 13, -4}, {26, 13, -8}, {27, 14, -4}, {28, 14, -6}, {29, 15, -4},
                             {30, 15, -6}, {31, 15, -8}};
}  // namespace

// Fills a[n-1] with a_n or its first or second T-derivative (order 0, 1, 2). T must be positive.
// Differentiating T^e gives the factor e or e(e - 1) and lowers the index by 2 per order: {1, 2,
// 1} at order 1 gives 0.5 b_2 T^(-1/2), read from half[11]. The lowest index, e2 = -8 at order 2,
// is exactly 0.
void TemperatureFunctions(const double *c, double Rb, double T, int order, double a[15]) {
  // T^(j/2) for j = -12 .. 2, at index j + 12.
  double half[15];
  const double root = std::sqrt(T), inverse = 1 / T;
  half[12] = 1;
  half[13] = root;
  half[14] = T;
  half[11] = 1 / root;
  // Runs downwards since each power comes from the one two places higher: half[10] = half[12] / T.
  for (int j = 10; j >= 0; --j) half[j] = half[j + 2] * inverse;
  for (int n = 0; n < 15; ++n) a[n] = 0;
  for (const Term &t : kTerms) {
    const double e = 0.5 * t.e2;
    const double factor = order == 0 ? 1 : order == 1 ? e : e * (e - 1);
    if (factor != 0) a[t.n - 1] += factor * c[t.k] * half[t.e2 - 2 * order + 12];
  }
  a[0] = order == 0 ? Rb * T : order == 1 ? Rb : 0;
}

// Puts a_10..a_15 in K[0..5], scaled by s, and a_9..a_1 in K[6..14], so that a_n = K[15 - n] for
// the polynomial part. The pressure sums rely on this layout.
void Vector(const double a[15], double s, double K[15]) {
  for (int i = 0; i < 6; ++i) K[i] = s * a[9 + i];
  for (int i = 6; i < 15; ++i) K[i] = a[14 - i];
}

// Writes P[0] to P[order], the pressure and its derivatives in x, and leaves higher entries
// untouched. The derivatives hold only if e varies with x as exp(c33 x^2).
void PressureAndDerivatives(double x, double e, const double *K, double c33, int order, double *P) {
  P[0] = mbwrx_sat_pressure_(x, e, K);
  if (order < 1) return;
  // Powers x^0 .. x^13.
  double xp[14];
  xp[0] = 1;
  for (int j = 1; j < 14; ++j) xp[j] = xp[j - 1] * x;
  // Polynomial part sum a_n x^n (a_n = K[15 - n]) and the exponential sum
  // S = sum K[i] x^m (m = 2i + 3), each with derivatives up to the third.
  double poly[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
  for (int n = 1; n <= 9; ++n) {
    const double a = K[15 - n];
    poly[1] += n * a * xp[n - 1];
    if (n >= 2) poly[2] += n * (n - 1) * a * xp[n - 2];
    if (n >= 3) poly[3] += n * (n - 1) * (n - 2) * a * xp[n - 3];
  }
  for (int i = 0; i < 6; ++i) {
    const int m = 2 * i + 3;
    S[0] += K[i] * xp[m];
    S[1] += m * K[i] * xp[m - 1];
    S[2] += m * (m - 1) * K[i] * xp[m - 2];
    S[3] += m * (m - 1) * (m - 2) * K[i] * xp[m - 3];
  }
  // Derivatives of e S with e proportional to exp(c33 x^2).
  const double c = c33, cx = c * x;
  // Product rule with F' = 2 c x F; the higher orders below use the binomial weights 1, 2, 1 and
  // 1, 3, 3, 1 in the same way.
  const double G1 = e * (S[1] + 2 * cx * S[0]);
  P[1] = 1e5 * (poly[1] + G1);
  if (order < 2) return;
  const double f2 = 2 * c + 4 * cx * cx;  // F''/F
  const double G2 = e * (S[2] + 4 * cx * S[1] + f2 * S[0]);
  P[2] = 1e5 * (poly[2] + G2);
  if (order < 3) return;
  const double f3 = 12 * c * cx + 8 * cx * cx * cx;  // F'''/F
  const double G3 = e * (S[3] + 6 * cx * S[2] + 3 * f2 * S[1] + f3 * S[0]);
  P[3] = 1e5 * (poly[3] + G3);
}

// Integral from 0 to x of the series without its a_1 term, divided by x^2 and without the 1e5
// factor. e0 and e are the exponential factor at zero density and at x, which must fall as
// exp(-x^2 / c32).
double HelmholtzSum(double x, double e0, double e, const double *K, double c32) {
  double poly = 0, power = 1;
  for (int n = 2; n <= 9; ++n) {
    power *= x;
    poly += K[15 - n] * power / (n - 1);
  }
  const double y = x * x;
  double X = 0, S = 0;
  // Repeated integration by parts, from the highest power down. With only K[0] and K[1] set, S
  // ends as K[0] + c32 K[1] + K[1] y, and X as the same sum at y = 0.
  for (int k = 5; k >= 1; --k) {
    // S needs the carry from the previous pass, which the next line overwrites.
    const double Xold = X;
    X = (K[k] + Xold) * k * c32;
    S = (S + K[k] + Xold) * y;
  }
  X += K[0];
  S += X;
  return poly + (X * e0 - S * e) * c32 / 2;
}

State StateWithFactor(double rho, int slot, int block, double F, const char *function) {
  const double *c = Slot(slot, function);
  const tpf_props_block &b = tpf::Block(block, function);
  const double x = static_cast<double>(rho / b.molar_mass);
  // R_eos / 100 pairs with the 1e5 of the pressure sums: the ideal term becomes 1000 R_eos T x,
  // with x in mol/l and the result in Pa.
  return {b, c, static_cast<double>(b.molar_mass), static_cast<double>(b.R_eos / 100), x, F};
}

State StateOf(double rho, int slot, int block, const char *function) {
  // The factor 0 is only provisional, as the exponent needs the c33 and x of the finished state.
  State s = StateWithFactor(rho, slot, block, 0, function);
  s.F = std::exp(s.c33() * s.x * s.x);
  return s;
}

}  // namespace tvk::eos2::mbwr

namespace {
using namespace tvk::eos2::mbwr;

// The pressure's x-derivatives up to `order` at the state, from the
// temperature functions of the given T-derivative order.
void Sums(const State &s, double T, int tOrder, int order, double *P) {
  double a[15], K[15];
  // F depends on density alone, so T-derivatives of the a_n give the T-derivative of the whole
  // pressure.
  TemperatureFunctions(s.c, s.Rb, T, tOrder, a);
  Vector(a, 1, K);
  PressureAndDerivatives(s.x, s.F, K, s.c33(), order, P);
}

// The derivative of p of order tOrder in T and vOrder (0-3) in v at the state.
double PressureDerivative(const State &s, double T, int tOrder, int vOrder) {
  // Only P[0] to P[vOrder] get filled. As v = 1 / (M x), a higher v-derivative also needs the
  // lower x-derivatives.
  double P[4];
  Sums(s, T, tOrder, vOrder, P);
  switch (vOrder) {
    case 0:
      return P[0];
    case 1:
      return DpDvOf(s.M, s.x, P);
    case 2:
      return D2pDv2Of(s.M, s.x, P);
    default:
      return D3pDv3Of(s.M, s.x, P);
  }
}
}  // namespace

extern "C" {

// Two Horner sums: a_9 down to a_1 in x, and a_15 down to a_10 in x^2. The outer factors restore
// the lowest powers, x for a_1 and x^3 for a_10.
double mbwrx_sat_pressure_(double x, double e, const double *K) {
  const double y = x * x;
  double poly = K[6];
  for (int i = 7; i < 15; ++i) poly = poly * x + K[i];
  double ex = K[5];
  for (int i = 4; i >= 0; --i) ex = ex * y + K[i];
  return 1e5 * x * (poly + e * y * ex);
}

double mbwrx_pressure_(double *rho, double *T, int *slot, int *block) {
  return PressureDerivative(StateOf(*rho, *slot, *block, "mbwrx_pressure_"), *T, 0, 0);
}

// The derivative is with respect to specific volume, though the state is given by density.
double mbwrx_dpdv_(double *rho, double *T, int *slot, int *block) {
  return PressureDerivative(StateOf(*rho, *slot, *block, "mbwrx_dpdv_"), *T, 0, 1);
}

double mbwrx_dpdt_(double *rho, double *T, int *slot, int *block) {
  return PressureDerivative(StateOf(*rho, *slot, *block, "mbwrx_dpdt_"), *T, 1, 0);
}

double mbwrx_d2pdv2_(double *rho, double *T, int *slot, int *block) {
  return PressureDerivative(StateOf(*rho, *slot, *block, "mbwrx_d2pdv2_"), *T, 0, 2);
}

double mbwrx_d3pdv3_(double *rho, double *T, int *slot, int *block) {
  return PressureDerivative(StateOf(*rho, *slot, *block, "mbwrx_d3pdv3_"), *T, 0, 3);
}

double mbwrx_d2pdtdv_(double *rho, double *T, int *slot, int *block) {
  return PressureDerivative(StateOf(*rho, *slot, *block, "mbwrx_d2pdtdv_"), *T, 1, 1);
}

double mbwrx_d3pdv2dt_(double *rho, double *T, int *slot, int *block) {
  return PressureDerivative(StateOf(*rho, *slot, *block, "mbwrx_d3pdv2dt_"), *T, 1, 2);
}

double mbwrx_d2pdt2_(double *rho, double *T, int *slot, int *block) {
  return PressureDerivative(StateOf(*rho, *slot, *block, "mbwrx_d2pdt2_"), *T, 2, 0);
}

// Uses the caller's exponential factor instead of computing it, so F must belong to this same
// density and slot.
double mbwrx_pil_pressure_(double *rho, double *T, int *slot, int *block, double *F) {
  const State s = StateWithFactor(*rho, *slot, *block, *F, "mbwrx_pil_pressure_");
  return PressureDerivative(s, *T, 0, 0);
}

// Takes specific volume, unlike the other two entries with a given factor, which take density.
double mbwrx_pil_dpdv_(double *v, double *T, int *slot, int *block, double *F) {
  const State s = StateWithFactor(1 / *v, *slot, *block, *F, "mbwrx_pil_dpdv_");
  return PressureDerivative(s, *T, 0, 1);
}

double mbwrx_pil_dpdt_(double *rho, double *T, int *slot, int *block, double *F) {
  const State s = StateWithFactor(*rho, *slot, *block, *F, "mbwrx_pil_dpdt_");
  return PressureDerivative(s, *T, 1, 0);
}

// Maps user fluid k = 1..10 to slots 14..23, behind the built-in slots 0..13. For k = 11 the slot
// would be 24, so it reports the limit of 10 and returns -1.
int mbwrx_add_user_fluid_(int k) {
  if (k < 1) {  // no user fluid of its own would map onto a built-in slot
    tvkfprintf(stderr, "\nmbwrx_add_user_fluid: user fluid count %d is not positive.\n", k);
    return -1;
  }
  if (k + 13 > 23) {
    tvkfprintf(stderr, "\nReaching the maximum number of TPF MBWR user fluids (%d).\n", k - 1);
    return -1;
  }
  return k + 13;
}

// Does not go through Slot, so a slot without a table (13, user slots, out of range) gives 2 and
// zero rows instead of a fatal exit.
int mbwr_sat_data_(int *slot, int *rows, const double **table, double *Tc, double *pc,
                   double *rhoc) {
  return tvk::eos2::HandOut(tvk::eos2::MbwrTable(*slot), rows, table, Tc, pc, rhoc);
}

}  // extern "C"
