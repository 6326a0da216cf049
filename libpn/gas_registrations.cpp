// Other ways of registering a gas, for submodels that define their gas
// themselves: a perfect gas of constant properties, a polynomial gas, a real
// gas from critical data with 7-coefficient cp/h/s ranges, new cp/h/s ranges
// on an existing gas, a vapour-pressure expression, a user-defined gas and
// the user-defined property functions (all 1.0 in this library).
//
// Each registration checks what would make the gas meaningless (division by
// zero, empty temperature domains) and ends the run with
// "Error in pneumatic data of gas <index>." and a line naming the value.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "libpn/gas_internal.h"
#include "runtime/parameters/expression_objects.h"

namespace tvk::pneumatics {

// "Error in pneumatic data of gas %d." and the line naming the value; exit 1.
void BadGasData(int index, const char *format, ...) {
  tvkfprintf(stderr, "\nError in pneumatic data of gas %d.\n", index);
  va_list args;
  va_start(args, format);
  tvkvfprintf(stderr, format, args);
  va_end(args);
  TvkExit(1);
}

namespace {

constexpr double kUnbounded = 1e15;

void CheckTemperatureDomain(int index, double lower, double upper, const char *what) {
  if (!(lower < upper))
    BadGasData(index,
               "\nThe lower temperature of %s (%g K) should be below the upper one (%g K).\n", what,
               lower, upper);
}

// Legacy transport laws of constant or polynomial form with their bounds.
void SetLegacyTransport(GasProp &gas, const LegacyTransportLaw &mu,
                        const LegacyTransportLaw &lambda, double Tlo, double Thi) {
  gas.mu_law = 0;
  gas.lambda_law = 0;
  gas.nmu = 3;
  gas.nlambda = 3;
  gas.mu_legacy = mu;
  gas.lambda_legacy = lambda;
  gas.mu_bounds = {Tlo, Thi};
  gas.lambda_bounds = {Tlo, Thi};
}

// Two cp/h/s ranges in the two-boundary legacy layout: boundaries (first,
// middle, last), a set each.
void RegisterTwoRanges(int index, double first, double middle, double last, const double *lower,
                       const double *upper, int mode) {
  double record[2 + 2 + 18];  // n, the three boundaries, two sets
  record[0] = 2;
  record[1] = first;
  record[2] = middle;
  record[3] = last;
  for (int i = 0; i < 9; ++i) {
    record[4 + i] = lower[i];
    record[13 + i] = upper[i];
  }
  sag_register_cphs_(record, &mode, &index);
}

// The two 7-coefficient ranges of a JANAF record (temperatures T1, T3, T2 at
// [2], [3], [4]; the upper range at [5..11], the lower at [12..18]),
// registered as (T1, T2, T3), lower range first, with linear extrapolation.
void RegisterJanaf(int index, double *janaf) {
  double lower[9], upper[9];
  cast_janaf_coeff_(janaf + 12, lower);
  cast_janaf_coeff_(janaf + 5, upper);
  RegisterTwoRanges(index, janaf[2], janaf[4], janaf[3], lower, upper, 1);
}

void CheckJanafTemperatures(int index, const double *janaf) {
  if (!(janaf[2] < janaf[4] && janaf[4] < janaf[3]))
    BadGasData(index,
               "\nThe temperatures of the cp, h and s ranges should satisfy T1 < T2 < T3 (T1 = %g "
               "K, T2 = %g K, "
               "T3 = %g K).\n",
               janaf[2], janaf[4], janaf[3]);
}

void ResetEvaluationLinks(GasProp &gas) {
  gas.omega = 0.0;
  gas.liquid_guard = 0;
  gas.species_record = 0;
}

}  // namespace
}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

extern "C" void sagrpgp_(double cp, double cv, double mu, double lambda, const char *name,
                         int index) {
  if (!(cv > 0.0))
    BadGasData(index,
               "\nSpecific heat at constant volume should be greater than zero (cv = %g J/kg/K).\n",
               cv);
  if (!(cp > cv))
    BadGasData(index,
               "\nSpecific heat at constant pressure should be greater than cv (cp = %g, cv = %g "
               "J/kg/K).\n",
               cp, cv);
  sagcgp_(index, nullptr, nullptr);
  GasProp &gas = GasOf(&index);
  SetGasName(gas, name);
  const double r = cp - cv;
  gas.r = r;
  gas.restriction_memo = RestrictionMemo{};
  gas.molar_mass = kUniversalGasConstant / r;
  double set[9] = {0.0, 0.0, cp / r, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  RegisterTwoRanges(index, 100.0, 10.0, 1000.0, set, set, 0);
  if (mu <= 0.0) {
    tvkfprintf(stderr, "\nError in pneumatic data of gas %d.\n", index);
    tvkfprintf(stderr, "\nAbsolute viscosity should be greater than zero.");
    TvkExit(1);
  }
  SetLegacyTransport(gas, {mu, 0.0, 0.0, 0.0, 300.0}, {lambda, 1.0, 0.0, 0.0, 300.0}, 100.0,
                     1000.0);
  gas.psat_expression = -1;
  gas.def_kind = 1;
  gas.eos_kind = kPerfectGas;
  gas.eos_tmin = 100.0;
  gas.eos_tmax = 1000.0;
  ResetEvaluationLinks(gas);
}

extern "C" void pn2RegisterPerfectGasProp_(double cp, double cv, double mu, double lambda,
                                           int index) {
  char name[kGasTextSize];
  std::snprintf(name, sizeof name, "gas with index = %d", index);
  sagrpgp_(cp, cv, mu, lambda, name, index);
}

// The cp/h/s domain, the equation-of-state domain and the bounds of the
// (constant) transport laws all follow [Tmin, Tmax].
extern "C" void sagrpgp3_(double cp, double cv, double mu, double lambda, double Tmin, double Tmax,
                          int index) {
  CheckTemperatureDomain(index, Tmin, Tmax, "the validity domain");
  pn2RegisterPerfectGasProp_(cp, cv, mu, lambda, index);
  GasProp &gas = GasOf(&index);
  gas.eos_tmin = Tmin;
  gas.eos_tmax = Tmax;
  gas.cphs_bounds = {Tmin, Tmax, Tmax};
  gas.constant_cphs = ConstantLaw(gas);
  gas.restriction_memo = RestrictionMemo{};
  gas.mu_bounds = {Tmin, Tmax};
  gas.lambda_bounds = {Tmin, Tmax};
}

extern "C" GasProp *sagrrgp_(const char *name, double *real, double *janaf, double *transport,
                             int *kind, int *index) {
  const double M = real[0], Tc = real[1], pc = real[2];
  if (!(M > 0.0))
    BadGasData(*index, "\nThe molar mass should be greater than zero (M = %g kg/mol).\n", M);
  if (*kind < 0 || *kind > 4)
    BadGasData(*index, "\nThe equation of state %d is not one of the kinds 0 to 4.\n", *kind);
  if (*kind >= 1 && !(Tc > 0.0 && pc > 0.0))
    BadGasData(*index,
               "\nThe critical temperature and pressure should be greater than zero (Tc = %g K, pc "
               "= %g Pa).\n",
               Tc, pc);
  CheckJanafTemperatures(*index, janaf);
  if (!(transport[5] > 0.0))
    BadGasData(*index, "\nAbsolute viscosity should be greater than zero (mu0 = %g Pa.s).\n",
               transport[5]);
  sagcgp_(*index, nullptr, nullptr);
  {
    GasProp &gas = GasOf(index);
    SetGasName(gas, name);
    gas.eos_kind = *kind;
    gas.molar_mass = M;
    gas.r = kUniversalGasConstant / M;
    gas.restriction_memo = RestrictionMemo{};
  }
  double eos[7] = {double(*kind), M, Tc, pc, real[3], real[4], real[5]};
  sag_register_eos_(eos, index);
  tvkprintf("\nEoS validity domain for real gas %d: [Tmin = %6.0f K ; Tmax = %6.0f K]\n", *index,
            real[4], real[5]);
  RegisterJanaf(*index, janaf);
  GasProp &gas = GasOf(index);
  const double T0 = transport[2];
  SetLegacyTransport(gas, {transport[5], transport[12], transport[13], transport[14], T0},
                     {transport[6], transport[15], transport[16], transport[17], T0}, transport[7],
                     transport[8]);
  gas.psat_expression = -1;
  gas.def_kind = 0;
  return rg2comp_struct_(get_gas_struct_());
}

extern "C" GasProp *pn2RegisterRealGasProp_(const char *name, double *real, double *janaf,
                                            double *transport, int *kind, int *index) {
  if (*kind < 0 || *kind > 4) {
    tvkfprintf(stderr, "Non recognized index of equation of state (%d) for gas %s", *kind,
               name ? name : "");
    tvkfprintf(stderr, "Terminating the program.\n");
    TvkExit(1);
  }
  return sagrrgp_(name, real, janaf, transport, kind, index);
}

// cp = f (c0 + c1 (T - T0) + c2 (T - T0)^2), with h(T0) = f c0 T0.
extern "C" void sagrgp_(double *record, const char *name, int index) {
  const double T0 = record[2], f = record[3], r = record[4];
  const double Tlo = record[7], Thi = record[8];
  const double c0 = record[9], c1 = record[10], c2 = record[11];
  if (!(r > 0.0))
    BadGasData(index, "\nThe gas constant should be greater than zero (r = %g J/kg/K).\n", r);
  CheckTemperatureDomain(index, Tlo, Thi, "the polynomial laws");
  sagcgp_(index, nullptr, nullptr);
  GasProp &gas = GasOf(&index);
  SetGasName(gas, name);
  gas.r = r;
  gas.restriction_memo = RestrictionMemo{};
  gas.molar_mass = kUniversalGasConstant / r;
  if (record[5] <= 0.0) {
    tvkfprintf(stderr, "\nError in pneumatic data of gas %d.\n", index);
    tvkfprintf(stderr, "\nAbsolute viscosity should be greater than zero.");
    TvkExit(1);
  }
  SetLegacyTransport(gas, {record[5], record[12], record[13], record[14], T0},
                     {record[6], record[15], record[16], record[17], T0}, Tlo, Thi);
  double set[9] = {};
  set[2] = f * (c0 - c1 * T0 + c2 * T0 * T0) / r;
  set[3] = f * (c1 - 2.0 * c2 * T0) / r;
  set[4] = f * c2 / r;
  set[7] = f * c0 * T0 / r - (set[2] * T0 + set[3] * T0 * T0 / 2.0 + set[4] * T0 * T0 * T0 / 3.0);
  RegisterTwoRanges(index, Tlo, 10.0, Thi, set, set, 1);
  gas.def_kind = 2;
  gas.eos_kind = kPerfectGas;
  gas.psat_expression = -1;
  gas.eos_tmin = 0.0;
  gas.eos_tmax = kUnbounded;
  ResetEvaluationLinks(gas);
}

extern "C" void pn2RegisterGasProp_(double *record, const char *name, int index) {
  sagrgp_(record, name, index);
}

extern "C" void sagrjf_(double *janaf, int index) {
  sagck_(&index);
  CheckJanafTemperatures(index, janaf);
  RegisterJanaf(index, janaf);
  GasProp &gas = GasOf(&index);
  gas.def_kind = 3;
  ResetEvaluationLinks(gas);
}

extern "C" int sagrpavp_(const char *text, int *index) {
  sagck_(index);
  char argument[] = "T";
  char *names[] = {argument};
  const int handle = InterpretExpression(text, 1, names, 1, 1);
  GasOf(index).psat_expression = handle;
  if (handle == -1) {
    tvkfprintf(stderr, "\nWarning: Did not manage to read file %s.\n", text);
    return 0;
  }
  return 1;
}

extern "C" void sagsetuserd_(int index) {
  sagcgp_(index, nullptr, nullptr);
  GasOf(&index).user_defined = 1;
}

// Only for a gas whose properties are user-defined: otherwise its
// derivatives would call each other without end.
extern "C" void sagseteosuserd_(int index) {
  sagck_(&index);
  GasProp &gas = GasOf(&index);
  if (gas.user_defined != 1) {
    tvkfprintf(
        stderr,
        "\nA user-defined equation of state needs user-defined properties: gas %d (%s) has none.\n",
        index, gas.name.data());
    TvkExit(1);
  }
  gas.eos_kind = kUserDefinedEos;
}

// The library's user-defined property functions.
extern "C" double tpuserdrho_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserdmu_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserdcp_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserdcv_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserdlam_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserdh_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserds_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserdr_(int *) { return 1.0; }
extern "C" double tpuserddrhodp_t_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserddrhodt_p_(double *, double *, int *) { return 1.0; }
extern "C" double tpuserddhdp_t_(double *, double *, int *) { return 1.0; }
