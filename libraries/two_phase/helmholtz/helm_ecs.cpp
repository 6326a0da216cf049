// Base changes by extended corresponding states (types 3 and 4): the
// conformal reduced variables of the reference equation and their
// derivatives in T and rho, the shape factors f and h, and the TPF_ecs cache.
#include <cmath>
#include <cstring>

#include "runtime/kernel/atend.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

namespace tvk::helm {
namespace {

// Maps a fluid's (rho, T) to the reduced variables delta0 and tau0 at which a reference equation
// is evaluated, together with the derivatives that the chain rule needs. The shared record
// remembers the last result of each mapping under its T, rho and slot, so several properties asked
// for at one state compute it once. The extern entries check the slot, look for a hit, and on a
// miss read the reference fluid, compute, and store. start_ecs_ or InitGlobalTPFEcs has to provide
// the record before that.
tvk::PropertySlot gEcs{"TPF_ecs", "InitGlobalTPFEcs"};

// Compares for exact equality: the smallest change in T or rho is a miss. The block is not part of
// the key, so a slot has to keep the same reference fluid while its key stands.
bool Hit(const TPF_ecs_key &k, double T, double rho, int slot) {
  return k.T == T && k.rho == rho && k.slot == slot;
}

// Density coefficients a, b, c of a slot: P[G-3], P[G-2], P[G-1].
struct DensityCoefs {
  double a, b, c;
};
DensityCoefs Density(const TPF_helm &s, int slot) {
  const int G = s.n_shape[slot];
  const double *P = s.shape_coef[slot];
  // An index outside the array reads as 0, so short coefficient sets work: G = 2 gives a = 0, b =
  // P[0], c = P[1].
  auto at = [&](int i) { return i >= 0 && i < kShapeCoefs ? P[i] : 0.0; };
  return {at(G - 3), at(G - 2), at(G - 1)};
}

// tau0 = K D / (P[0] + P[1] T) and delta0 = m rho (a + b ln T + c T). The rest are exact
// derivatives by the product rule, with F' = -P[1] F^2, F'' = 2 P[1]^2 F^3 and F''' = -6 P[1]^3
// F^4. T must be positive and P[0] + P[1] T not zero.
void GeneralMapping(double rho, double T, double out[16], int slot, double K, long double m) {
  const TPF_helm &s = Store("base_change_general_");
  const double *P = s.shape_coef[slot];
  const DensityCoefs dc = Density(s, slot);
  const double lnT = std::log(T);
  const double D = P[2] + P[3] * lnT + P[4] * T + P[5] * rho;
  const double F = 1 / (P[0] + P[1] * T);
  const double Dt = P[3] / T + P[4];
  const double F2 = F * F, F3 = F2 * F, F4 = F3 * F;
  const double shape = dc.a + dc.b * lnT + dc.c * T;
  const double slope = dc.b / T + dc.c;
  out[0] = static_cast<double>(m * rho * shape);  // delta0
  out[1] = K * F * D;                             // tau0
  out[2] = K * F * (Dt - P[1] * F * D);           // dtau/dT
  out[3] = static_cast<double>(m * rho * slope);  // ddelta/dT
  out[4] = K * F * P[5];                          // dtau/drho
  out[5] = static_cast<double>(m * shape);        // ddelta/drho
  out[6] = K * (-F * P[3] / (T * T) - 2 * P[1] * F2 * Dt + 2 * P[1] * P[1] * F3 * D);
  out[7] = static_cast<double>(-m * rho * dc.b / (T * T));  // d2delta/dT2
  out[8] = -K * P[1] * P[5] * F2;                           // d2tau/dTdrho
  out[9] = static_cast<double>(m * slope);                  // d2delta/dTdrho
  out[10] = K * (2 * F * P[3] / (T * T * T) + 3 * P[1] * P[3] * F2 / (T * T) +
                 6 * P[1] * P[1] * F3 * Dt - 6 * P[1] * P[1] * P[1] * F4 * D);
  out[11] = static_cast<double>(2 * m * rho * dc.b / (T * T * T));  // d3delta/dT3
  out[12] = 2 * K * P[1] * P[1] * P[5] * F3;                        // d3tau/dT2drho
  out[13] = static_cast<double>(-m * dc.b / (T * T));               // d3delta/dT2drho
  out[14] = out[12];
  out[15] = out[13];
}

// Here tau0 = K / T0 with T0 = P[1] T / (P[2] + P[3] ln T), free of rho, so the rho derivatives of
// tau are left out. That shifts the order against GeneralMapping: out[4] is ddelta/drho here but
// dtau/drho there. The coefficient c is not used.
void EcsMapping(double rho, double T, double out[12], int slot, double K, long double m) {
  const TPF_helm &s = Store("base_change_ecs_");
  const double *P = s.shape_coef[slot];
  const DensityCoefs dc = Density(s, slot);
  const double lnT = std::log(T);
  const double C = 1 / (P[2] + P[3] * lnT);
  const double T0 = P[1] * T * C;
  // These three follow from dC/dT = -P[3] C^2 / T; the derivatives of tau0 below then come from
  // the quotient rule on K / T0.
  const double T0d = P[1] * C * (1 - P[3] * C);
  const double T0dd = (P[1] * P[3] * C * C / T) * (2 * P[3] * C - 1);
  const double T0ddd = (P[1] * P[3] * C * C / (T * T)) * (1 - 6 * P[3] * P[3] * C * C);
  const double shape = dc.a + dc.b * lnT;
  out[0] = static_cast<double>(m * rho * shape);
  out[1] = K / T0;
  out[2] = -K * T0d / (T0 * T0);
  out[3] = static_cast<double>(m * rho * dc.b / T);
  out[4] = static_cast<double>(m * shape);
  out[5] = -K * (T0 * T0dd - 2 * T0d * T0d) / (T0 * T0 * T0);
  out[6] = static_cast<double>(-m * rho * dc.b / (T * T));
  out[7] = static_cast<double>(m * dc.b / T);
  out[8] = -K * (T0 * T0 * T0ddd - 6 * T0 * T0d * T0dd + 6 * T0d * T0d * T0d) / (T0 * T0 * T0 * T0);
  out[9] = static_cast<double>(2 * m * rho * dc.b / (T * T * T));
  out[10] = static_cast<double>(-m * dc.b / (T * T));
  out[11] = out[10];
}

// K and m of the reference fluid of block q (its next block).
struct Reference {
  double K;
  long double m;
};
Reference ReferenceOf(int slot, int block, const char *function) {
  BlockView b = ReadBlock(block);
  ReadReference(b);
  // Written as !(x > 0) so that a NaN takes this branch together with zero and negative values.
  if (!(b.ref_T_red > 0) || !(b.ref_rho_red > 0) || !(b.molar_mass > 0))
    ReferenceWithoutReducingState(slot, block, function);
  // m turns rho in kg/m3 into a reduced density, using the fluid's own molar mass. With a
  // reference density of 10 and M = 20, m = 1 / 200 and rho = 100 gives 0.5 before the shape
  // factor.
  return {b.ref_T_red, 1.0L / (b.ref_rho_red * b.molar_mass)};
}

void Copy(double *const *dst, const double *src, int n) {
  for (int i = 0; i < n; ++i) *dst[i] = src[i];
}

}  // namespace

// Zeroed keys would match T = 0, rho = 0 in slot 0 and return empty results; -1 matches no real
// state or slot.
void ResetEcs(TPF_ecs &r) {
  r = TPF_ecs{};
  r.ecs_key = r.general_key = r.base_key = r.fj_key = r.hj_key = {-1.0, -1.0, -1};
}

// Does not create the record: without one, RecordMissing is called with the name of the asking
// function.
TPF_ecs &Ecs(const char *function) {
  auto *r = tvk::FindRecord<TPF_ecs>(gEcs);
  if (!r) [[unlikely]]
    RecordMissing(function, "TPF_ecs");
  return *r;
}

// K and m are used on a miss but not compared on a hit. The key is written after the results, so
// it describes what ecs_out holds.
void BaseChangeEcs(double rho, double T, double out[12], int slot, double K, long double m) {
  TPF_ecs &e = Ecs("base_change_ecs_");
  if (!Hit(e.ecs_key, T, rho, slot)) {
    EcsMapping(rho, T, e.ecs_out, slot, K, m);
    e.ecs_key = {T, rho, slot};
  }
  // The size is taken from the member because out is a pointer here, whose sizeof would be that of
  // an address.
  std::memcpy(out, e.ecs_out, sizeof e.ecs_out);
}

void BaseChangeGeneral(double rho, double T, double out[16], int slot, double K, long double m) {
  TPF_ecs &e = Ecs("base_change_general_");
  if (!Hit(e.general_key, T, rho, slot)) {
    GeneralMapping(rho, T, e.general_out, slot, K, m);
    e.general_key = {T, rho, slot};
  }
  std::memcpy(out, e.general_out, sizeof e.general_out);
}

}  // namespace tvk::helm

using namespace tvk::helm;

extern "C" TPF_ecs *InitGlobalTPFEcs(void) {
  TPF_ecs *r = tvk::InitRecord<TPF_ecs, gEcs>();
  ResetEcs(*r);
  return r;
}

namespace {
// Drops the returned pointer, as the reset function passed to StartRecord returns nothing.
void ResetEcsAtEnd(int code, void *record) { FreeTPF_ECS(code, record); }
}  // namespace

extern "C" int start_ecs_(void) {
  // InitGlobalTPFEcs is passed as the creator because it also sets the keys to -1.
  tvk::StartRecord<TPF_ecs, gEcs, ResetEcsAtEnd, InitGlobalTPFEcs>();
  return 0;
}

// Resets the contents without releasing memory and hands the same pointer back; null passes
// through.
extern "C" TPF_ecs *FreeTPF_ECS(int, void *record) {
  auto *r = static_cast<TPF_ecs *>(record);
  if (r) ResetEcs(*r);
  return r;
}

extern "C" void base_change_ecs_(double *rho, double *T, double *o1, double *o2, double *o3,
                                 double *o4, double *o5, double *o6, double *o7, double *o8,
                                 double *o9, double *o10, double *o11, double *o12, int *slot,
                                 int *block) {
  CheckSlotRange(*slot, "base_change_ecs_");
  TPF_ecs &e = Ecs("base_change_ecs_");
  double out[12];
  // Looking here before calling BaseChangeEcs, which tests the key again, saves reading the two
  // blocks on a hit.
  if (Hit(e.ecs_key, *T, *rho, *slot))
    std::memcpy(out, e.ecs_out, sizeof out);
  else {
    const Reference r = ReferenceOf(*slot, *block, "base_change_ecs_");
    BaseChangeEcs(*rho, *T, out, *slot, r.K, r.m);
  }
  double *const dst[] = {o1, o2, o3, o4, o5, o6, o7, o8, o9, o10, o11, o12};
  Copy(dst, out, 12);
}

extern "C" void base_change_general_(double *rho, double *T, double *o1, double *o2, double *o3,
                                     double *o4, double *o5, double *o6, double *o7, double *o8,
                                     double *o9, double *o10, double *o11, double *o12, double *o13,
                                     double *o14, double *o15, double *o16, int *slot, int *block) {
  CheckSlotRange(*slot, "base_change_general_");
  TPF_ecs &e = Ecs("base_change_general_");
  double out[16];
  if (Hit(e.general_key, *T, *rho, *slot))
    std::memcpy(out, e.general_out, sizeof out);
  else {
    const Reference r = ReferenceOf(*slot, *block, "base_change_general_");
    BaseChangeGeneral(*rho, *T, out, *slot, r.K, r.m);
  }
  double *const dst[] = {o1, o2, o3, o4, o5, o6, o7, o8, o9, o10, o11, o12, o13, o14, o15, o16};
  Copy(dst, out, 16);
}

extern "C" void base_ecs_(double *rho, double *T, double *delta0, double *tau0, int *slot,
                          int *block) {
  CheckSlotRange(*slot, "base_ecs_");
  TPF_ecs &e = Ecs("base_ecs_");
  // Has its own key and two cached values. A miss runs the full general mapping but leaves
  // general_key and general_out untouched.
  if (!Hit(e.base_key, *T, *rho, *slot)) {
    const Reference r = ReferenceOf(*slot, *block, "base_ecs_");
    double out[16];
    GeneralMapping(*rho, *T, out, *slot, r.K, r.m);
    e.base_out[0] = out[0];
    e.base_out[1] = out[1];
    e.base_key = {*T, *rho, *slot};
  }
  *delta0 = e.base_out[0];
  *tau0 = e.base_out[1];
}

extern "C" void FJ_(double *rho, double *T, double *f, double *df_dT, double *d2f_dT2,
                    double *df_drho, double *zero1, double *zero2, int *slot, int *block) {
  CheckSlotRange(*slot, "FJ_");
  TPF_ecs &e = Ecs("FJ_");
  if (!Hit(e.fj_key, *T, *rho, *slot)) {
    const TPF_helm &s = Store("FJ_");
    BlockView b = ReadBlock(*block);
    ReadReference(b);
    const double *a = s.theta_coef[*slot];
    const double w = s.acentric[*slot][1] - s.acentric[*slot][0];
    const double ratio = b.T_c / b.ref_T_c;
    const long double rhocM = b.rho_c * b.molar_mass;
    const double Tr = *T / b.T_c;
    // f is linear in rho and has no mixed term. At T = T_c the logarithm is 0, so with rho = 0 the
    // result is ratio (1 + w a[0]).
    e.fj_out[0] =
        ratio * static_cast<double>(1 + w * (a[0] + a[1] * std::log(Tr)) + a[2] * *rho / rhocM);
    e.fj_out[1] = ratio * w * a[1] / *T;
    e.fj_out[2] = -ratio * w * a[1] / (*T * *T);
    e.fj_out[3] = ratio * static_cast<double>(a[2] / rhocM);
    // The second rho derivative and the mixed one vanish for this form of f.
    e.fj_out[4] = e.fj_out[5] = 0;
    e.fj_key = {*T, *rho, *slot};
  }
  *f = e.fj_out[0];
  *df_dT = e.fj_out[1];
  *d2f_dT2 = e.fj_out[2];
  *df_drho = e.fj_out[3];
  *zero1 = e.fj_out[4];
  *zero2 = e.fj_out[5];
}

extern "C" void HJ_(double *rho, double *T, double *h, double *dh_dT, double *d2h_dT2,
                    double *zero1, double *zero2, double *zero3, int *slot, int *block) {
  CheckSlotRange(*slot, "HJ_");
  TPF_ecs &e = Ecs("HJ_");
  // rho is part of the key although h does not depend on it, so a new density recomputes the same
  // values.
  if (!Hit(e.hj_key, *T, *rho, *slot)) {
    const TPF_helm &s = Store("HJ_");
    BlockView b = ReadBlock(*block);
    ReadReference(b);
    const double *c = s.phi_coef[*slot];
    const double w = s.acentric[*slot][1] - s.acentric[*slot][0];
    const double zratio = s.zc[*slot][0] / s.zc[*slot][1];
    const double ratio = b.ref_rho_c / b.rho_c;
    const double Tr = *T / b.T_c;
    // ratio is inverted against FJ_, reference over fluid, because h scales volumes. The three
    // zeros below are the rho derivatives.
    e.hj_out[0] = ratio * ((1 + w * (c[0] + c[1] * std::log(Tr))) * zratio + c[2] * Tr);
    e.hj_out[1] = ratio * (w * c[1] * zratio / *T + c[2] / b.T_c);
    e.hj_out[2] = -ratio * w * c[1] * zratio / (*T * *T);
    e.hj_out[3] = e.hj_out[4] = e.hj_out[5] = 0;
    e.hj_key = {*T, *rho, *slot};
  }
  *h = e.hj_out[0];
  *dh_dT = e.hj_out[1];
  *d2h_dT2 = e.hj_out[2];
  *zero1 = e.hj_out[3];
  *zero2 = e.hj_out[4];
  *zero3 = e.hj_out[5];
}
