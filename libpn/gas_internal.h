// Helpers shared by the files of the gas library.
#pragma once

#include <cmath>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/property_slot.h"
#include "libpn/gas_props.h"
#include "libpn/gas_records.h"

namespace tvk::pneumatics {

void SetGasName(GasProp &gas, const char *name);
// "Error in pneumatic data of gas %d." and the line naming the value; exit 1.
[[noreturn]] void BadGasData(int index, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The current system's cell of a property slot, for a record the caller
// creates: no current system is fatal.
inline void **PropertySlotToFill(PropertySlot &slot) {
  void **cell = SlotCell(slot, TvkCurrentSystem());
  if (!cell) {
    tvkfprintf(stderr, "\nPneumatic gases need a system record: none is current.\n");
    TvkExit(1);
  }
  return cell;
}

// Property slot of the registry ("PN_Gas_Props").
extern PropertySlot gasRegistrySlot;

// The registry of a system, or null when it has none.
inline GasRegistry *RegistryOf(GlobalSystem *system) {
  return FindRecord<GasRegistry>(gasRegistrySlot, system);
}

// The record of a gas index of a system's registry. An index that does not
// designate a defined gas goes through sagck_, which resolves -1 and ends
// the run on anything else, so no record outside the registry is ever read.
inline GasProp &GasIn(GasRegistry *registry, int *gas) {
  if (!registry || *gas < 1 || *gas > registry->size || !GasAt(*registry, *gas).defined) {
    sagck_(gas);
    registry = RegistryIfAny();
  }
  return GasAt(*registry, *gas);
}

// A record whose properties are those of its laws alone: not user-defined,
// not a two-phase fluid, no liquid species carried, a perfect or
// semi-perfect equation of state.
inline bool PerfectLaws(const GasProp &g) {
  return g.user_defined != 1 && g.eos_kind == kPerfectGas && g.has_liquid != 1;
}

// The record of a gas index without the first-pass check.
inline GasProp &GasOf(int *gas) { return GasIn(RegistryOf(TvkCurrentSystem()), gas); }

// The record of a gas index for a property operation: on the first
// evaluation pass of a run (firstc_) the index is checked (and -1 resolved)
// by sagck_.
inline GasProp &CheckedGas(int *gas) {
  GlobalSystem *system = TvkCurrentSystem();
  if (system && system->firstCall) sagck_(gas);
  return GasIn(RegistryOf(system), gas);
}

// Ends the run for a record that the property evaluation cannot serve: a
// kind outside the known ones, or a user-defined equation of state on a gas
// whose properties are not user-defined (its derivatives would call each
// other without end).
[[noreturn]] void RefuseEosKind(const GasProp &gas, int index);

// sign(x) |x|^(1/3), with +1 as the sign of 0 (the cubic solver's root).
double CubeRoot(double x);

// The residual cv of a cubic gas at (v, T) in closed form; 0 for every
// other gas.
double ResidualCv(double v, double T, int *gas);

// c ln T. A zero coefficient at a positive finite T gives the zero the
// product would give (the sign of c times that of ln T) without the
// logarithm; every other case multiplies.
inline double TimesLog(double c, double T) {
  if (c == 0.0 && T > 0.0 && T < HUGE_VAL) return c * (T >= 1.0 ? 0.0 : -0.0);
  return c * std::log(T);
}

// c / d. A zero c over a positive d (infinity included) is that same signed
// zero, given without the division.
inline double Over(double c, double d) { return c == 0.0 && d > 0.0 ? c : c / d; }

// Reciprocals of the integration factors of the polynomial forms.
inline constexpr double kReciprocal[6] = {0.0, 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 5.0};

// The NASA forms of one cp/h/s set {a1..a7, b1, b2}: dimensionless cp/r, h/r
// in K, s/r, and d(cp/r)/dT. The terms in 1/T, 1/T^2 and ln T of a set
// without them (a constant cp, a 7-coefficient set) cost no division and no
// logarithm, and a set without the terms in T to T^4 (a constant cp) skips
// the polynomial, whose value at a finite T is then a signed zero that
// leaves a nonzero sum as it is: the values are those of the plain forms bit
// for bit.
inline bool NoTail(const double *c) {
  return c[3] == 0.0 && c[4] == 0.0 && c[5] == 0.0 && c[6] == 0.0;
}
inline bool NoPolynomialTail(const double *c, double T) { return NoTail(c) && std::isfinite(T); }

inline double CpOf(const double *c, double T) {
  const double head = Over(c[0], T * T) + Over(c[1], T) + c[2];
  if (head != 0.0 && NoPolynomialTail(c, T)) return head;
  return head + T * (c[3] + T * (c[4] + T * (c[5] + T * c[6])));
}

// The least positive T whose square is a positive number: from it up T > 0
// and T * T > 0 hold together, below it (0 and the smallest denormals) the
// square rounds to zero.
double LeastPositiveSquare();

// The head of cp/r of a set (CpHead), as its registration prepares it.
inline CpHead CpHeadOf(const double *c) {
  CpHead head;
  head.tail_free = NoTail(c);
  head.full = c[0] != 0.0 && c[1] != 0.0 && !head.tail_free;
  if (c[0] == 0.0 && c[1] == 0.0) {
    head.from = LeastPositiveSquare();
    head.head = c[0] + c[1] + c[2];
  }
  return head;
}

// The same cp/r with what the set skips found at registration (CpHead): a
// full set divides and takes the polynomial whatever T; from `from` up (T
// positive, finite or +inf, with a positive square) the head is the
// prepared sum and a finite T is one below +inf.
inline double CpOf(const double *c, const CpHead &h, double T) {
  if (h.full) [[likely]]
    return c[0] / (T * T) + c[1] / T + c[2] + T * (c[3] + T * (c[4] + T * (c[5] + T * c[6])));
  if (!(T >= h.from)) return CpOf(c, T);
  if (h.tail_free && h.head != 0.0 && T < HUGE_VAL) return h.head;
  return h.head + T * (c[3] + T * (c[4] + T * (c[5] + T * c[6])));
}

inline double DcpOf(const double *c, double T) {
  return -2.0 * c[0] / (T * T * T) - c[1] / (T * T) + c[3] +
         T * (2.0 * c[4] + T * (3.0 * c[5] + T * 4.0 * c[6]));
}

inline double HOf(const double *c, double T) {
  if (c[2] != 0.0 && NoPolynomialTail(c, T))
    return Over(-c[0], T) + TimesLog(c[1], T) + T * c[2] + c[7];
  return Over(-c[0], T) + TimesLog(c[1], T) +
         T * (c[2] + T * (c[3] * kReciprocal[2] +
                          T * (c[4] * kReciprocal[3] +
                               T * (c[5] * kReciprocal[4] + T * c[6] * kReciprocal[5])))) +
         c[7];
}

inline double SOf(const double *c, double T) {
  const double head = Over(-c[0] * kReciprocal[2], T * T) - Over(c[1], T) + TimesLog(c[2], T);
  if (head != 0.0 && NoPolynomialTail(c, T)) return head + c[8];
  return head +
         T * (c[3] + T * (c[4] * kReciprocal[2] +
                          T * (c[5] * kReciprocal[3] + T * c[6] * kReciprocal[4]))) +
         c[8];
}

// Where the cp/h/s law of a gas is one constant cp (its registered sets and
// bounds, and its lower ends).
ConstantCphs ConstantLaw(const GasProp &gas);

// cp of the temperature laws held at 1e-10 from below (cp <= 1e-10 gives
// 1e-10, as does cp = 1e-10 itself; a NaN stays): the form of one maximum
// instruction.
inline double CpFloor(double cp) { return 1e-10 > cp ? 1e-10 : cp; }

// A constant law with its lower ends (cp_lower, h_lower, s_lower) found from
// cp_from, caloric_from and a3.
ConstantCphs WithLowerEnds(ConstantCphs c);

// The same forms for a constant-cp law (ConstantCphs), which reduce to a3
// and b1, b2: at a positive finite T whose square is nonzero the terms in
// a1, a2 and the polynomial tail above are signed zeros, which leave a
// nonzero sum as it is, so these values are those of the forms bit for bit.
// False where that does not hold (T below where the law is constant or out
// of that domain, a zero T a3 or a3 ln T): the caller then takes the forms with the
// set of T. Each lower end merges the law's own with the least T of a
// positive square (and for h the least T of a nonzero T a3), all of them
// monotonic in a positive T, so that T > 0 and T * T > 0 (and T a3 != 0)
// hold exactly from it up.

inline bool ConstantCpOf(const ConstantCphs &c, double T, double *cp) {
  if (!(T >= c.cp_lower && T < HUGE_VAL)) return false;
  *cp = c.a3;
  return true;
}

inline bool ConstantHOf(const ConstantCphs &c, double T, double *h) {
  if (!(T >= c.h_lower && T < HUGE_VAL)) return false;
  *h = T * c.a3 + c.b1;
  return true;
}

inline bool ConstantSOf(const ConstantCphs &c, double T, double *s) {
  if (!(T >= c.s_lower && T < HUGE_VAL)) return false;
  const double logarithmic = c.a3 * std::log(T);
  if (logarithmic == 0.0) return false;
  *s = logarithmic + c.b2;
  return true;
}

// The transport form exp(A ln T + B/T + C/T^2 + D) of one set {A, B, C, D}
// (micropoise or microwatt/(cm K)). A set of a constant law (A = B = C = 0)
// at a positive finite T whose square does not underflow to zero sums three
// zeros and D, so its value is exp(D) exactly: that value is taken from the
// memo when D repeats.
inline double TransportOf(const double *c, double T) {
  return std::exp(c[0] * std::log(T) + c[1] / T + c[2] / (T * T) + c[3]);
}
inline double TransportOf(const double *c, double T, ExpMemo &memo) {
  if (c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0 && T > 0.0 && T < HUGE_VAL && T * T > 0.0) {
    if (c[3] != memo.exponent) memo = {c[3], std::exp(c[3])};
    return memo.value;
  }
  return TransportOf(c, T);
}

// The pressure-ratio part exp(2 K ln x) - exp((K + 1) ln x) of the orifice
// flow parameter at ratio x (ln x given) with mean reciprocal isentropic
// exponent K (sag_calc_cm_).
inline double OrificeTerms(double K, double lnx) {
  return std::exp(2.0 * K * lnx) - std::exp((K + 1.0) * lnx);
}

// Position of the set that applies at T: the first boundary strictly above
// T gives its position; none gives the last set.
inline int SetPosition(const std::vector<double> &bounds, int count, double T) {
  for (int k = 0; k <= count - 2; ++k)
    if (bounds[size_t(k)] > T) return k;
  return count - 1;
}

// The same position for a law of one or two ranges (three or four sets, the
// laws of the gas data files) without the loop.
inline int SmallSetPosition(const std::vector<double> &bounds, int count, double T) {
  const double *b = bounds.data();
  if (count == 4) [[likely]]
    return b[0] > T ? 0 : b[1] > T ? 1 : b[2] > T ? 2 : 3;
  if (count == 3) return b[0] > T ? 0 : b[1] > T ? 1 : 2;
  return SetPosition(bounds, count, T);
}

// The cp/h/s, viscosity and conductivity sets of a gas at T.
inline const double *CphsSetAt(const GasProp &gas, double T) {
  return gas.cphs_sets[size_t(SetPosition(gas.cphs_bounds, gas.ncphs, T))].data();
}
inline const double *MuSetAt(const GasProp &gas, double T) {
  return gas.mu_sets[size_t(SetPosition(gas.mu_bounds, gas.nmu, T))].data();
}
inline const double *LambdaSetAt(const GasProp &gas, double T) {
  return gas.lambda_sets[size_t(SetPosition(gas.lambda_bounds, gas.nlambda, T))].data();
}

// The upper end of a transport law's validity domain (bounds[count - 2]), or
// false when the law has no bounds.
inline bool TransportUpperBound(const std::vector<double> &bounds, int count, double *upper) {
  if (count < 2 || bounds.size() < size_t(count - 1)) return false;
  *upper = bounds[size_t(count - 2)];
  return true;
}

// Load-time values of the restriction's smoothing ratio and of the cubic
// solver's options (parts of ResetModuleData).
void ResetRestrictionSettings();
void ResetRealGasOptions();

// Temporarily clears a flag of a gas record and restores it on leaving.
class ClearedFlag {
 public:
  explicit ClearedFlag(int &flag) : flag_(flag), saved_(flag) { flag_ = 0; }
  ~ClearedFlag() { flag_ = saved_; }
  ClearedFlag(const ClearedFlag &) = delete;
  ClearedFlag &operator=(const ClearedFlag &) = delete;

 private:
  int &flag_;
  int saved_;
};

}  // namespace tvk::pneumatics
