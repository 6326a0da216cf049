// Records of the pneumatic gas library: the per-system gas registry and its
// gas records, the per-system record of the cubic equation-of-state solver,
// and the outside records of the liquid species a gas may carry.
//
// Every record lives in a property slot of the system record and is released
// through the at-end registry. A gas record owns its coefficient arrays; all
// of them are sized when the gas is registered, so evaluating a property
// never allocates.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tvk::pneumatics {

// Length of the name texts of a gas record (512 characters and the end).
constexpr int kGasTextSize = 513;
// Universal gas constant of the library, J/(mol K).
constexpr double kUniversalGasConstant = 8.3145;
// Standard atmosphere of the library, Pa: the default atmospheric pressure
// and the pressure at which mixture properties are tabulated and a gas is
// fixed as perfect.
constexpr double kStandardAtmosphere = 101300.0;
// The molar masses of real gases (kg/mol): from atomic hydrogen (1.008
// g/mol) to the heaviest vapours used in practice, with margin.
constexpr double kMinMolarMass = 1e-3;
constexpr double kMaxMolarMass = 1.0;

// Equation-of-state kinds.
enum EosKind : int {
  kPerfectGas = 0,
  kVanDerWaals = 1,
  kRedlichKwong = 2,
  kSoaveRedlichKwong = 3,
  kPengRobinson = 4,
  kUserDefinedEos = 99,
  kTwoPhaseFluid = 101
};

// Cubic equation-of-state coefficients {a, b, m, Tc} in mass units.
struct EosCoefficients {
  double a = 0.0;
  double b = 0.0;
  double m = 0.0;
  double Tc = 0.0;
};

// Legacy transport law: {mu0 or lambda0, c1, c2, c3, T0}.
struct LegacyTransportLaw {
  double base = 0.0;
  double c1 = 0.0;
  double c2 = 0.0;
  double c3 = 0.0;
  double T0 = 0.0;
};

// One cp/h/s coefficient set {a1..a7, b1, b2} (dimensionless, divided by r)
// and one transport set {A, B, C, D}.
using CphsSet = std::array<double, 9>;
using TransportSet = std::array<double, 4>;

// The last exponent of a constant transport law and its exponential.
struct ExpMemo {
  double exponent = 0.0;
  double value = 1.0;
};

// What the orifice flow of a gas computes from its mean reciprocal isentropic
// exponent K and the logarithm of the smoothing ratio alone, for the last
// such pair (compared as bit patterns): the critical pressure ratio rc and its logarithm, and at rc
// and at the smoothing ratio the difference exp(2 K ln x) - exp((K + 1) ln x)
// of the flow parameter, and exp(-K ln rc) of the volume in the throat.
struct OrificeMemo {
  bool filled = false;
  std::uint64_t K = 0;
  std::uint64_t lnLambda = 0;
  double critical = 0.0;
  double lnCritical = 0.0;
  double criticalTerms = 0.0;
  double criticalExpansion = 0.0;
  double lambdaTerms = 0.0;
};

// The last flows of the fixed restriction through a gas (sagfix_), each
// keyed on the bit patterns of all its inputs and of the module's smoothing
// ratio: a valve whose pressures and temperatures did not move since an
// earlier call (most of them while the integrator builds its Jacobian one
// state at a time) gets the outputs computed then. Direct-mapped by a hash
// of the inputs; emptied whenever the gas's laws are registered again.
struct RestrictionMemoEntry {
  bool filled = false;
  std::array<std::uint64_t, 8> key{};
  double enthalpyFlow = 0.0;
  double massFlow = 0.0;
  double flowParameter = 0.0;
  double velocity = 0.0;
  int regime = 0;
};
inline constexpr int kRestrictionMemoBits = 5;
using RestrictionMemo = std::array<RestrictionMemoEntry, size_t(1) << kRestrictionMemoBits>;

// The cp/h/s law of a gas where it is one constant cp (a1 = a2 = a4..a7 =
// 0, the same nonzero a3), as a perfect gas registers it: from cp_from up
// the range search can only find sets with that a3 (and from caloric_from
// up, sets that also share b1 and b2), so cp (and h and s) need no search
// there. Unbounded below when every set agrees, +inf when none applies.
// Filled by the cp/h/s registration and wherever its bounds are set.
//
// The lower ends where the reduced forms hold follow from these (see
// WithLowerEnds): from cp_lower up cp/r is a3, from s_lower up s/r is a3 ln
// T + b2 wherever that logarithmic term is not zero, and from h_lower up h/r
// is T a3 + b1, each below +inf.
struct ConstantCphs {
  double cp_from = HUGE_VAL;
  double caloric_from = HUGE_VAL;
  double a3 = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double cp_lower = HUGE_VAL;
  double h_lower = HUGE_VAL;
  double s_lower = HUGE_VAL;
};

// What the cp/r form of one cp/h/s set can skip, found from its
// coefficients once. `full`: a set with nonzero a1 and a2 and a term in T
// to T^4, whose form skips nothing (every term is computed at every T).
// For a set without the terms in 1/T^2 and 1/T (a1 = a2 = 0) the head a1/T^2
// + a2/T + a3 is (a1 + a2) + a3 from `from` up, the least T whose square is
// a positive number (where the divisions would give a1 and a2 themselves);
// `from` is +inf for any other set. tail_free: the set has no terms in T to
// T^4 (a4..a7 = 0). Filled by the cp/h/s registration for the first
// kCpHeads sets of a gas.
struct CpHead {
  double from = HUGE_VAL;
  double head = 0.0;
  bool tail_free = false;
  bool full = false;
};
inline constexpr std::size_t kCpHeads = 6;

// A NASA transport law (law 1) where it is one constant exp(D) (A = B = C
// = 0 in every set found from `from` up, with the same D): its value in SI
// units, the form's exp(D) times the unit factor. +inf when the law is not
// constant there. Filled by the law's registration.
// `lower` merges `from` with the least T whose square is a positive number.
struct ConstantTransportLaw {
  double from = HUGE_VAL;
  double value = 0.0;
  double lower = HUGE_VAL;
};

struct GasProp {
  std::array<char, kGasTextSize> name{};
  std::array<char, kGasTextSize> submodel{};
  int instance = -1;
  int legacy_layout = 1;
  double molar_mass = 0.0;  // kg/mol
  double r = 0.0;           // J/(kg K)
  double eos_tmin = 0.0;
  double eos_tmax = 0.0;
  EosCoefficients eos_coeff;
  // cp/h/s: ncphs sets, ncphs - 1 boundaries; sets 0 and ncphs - 1
  // extrapolate below and above the registered ranges.
  int ncphs = 0;
  std::vector<double> cphs_bounds;
  std::vector<CphsSet> cphs_sets;
  // Conductivity and viscosity: law 1 NASA ranges, 0 legacy law.
  int lambda_law = 0;
  int nlambda = 0;
  std::vector<double> lambda_bounds;
  std::vector<TransportSet> lambda_sets;
  LegacyTransportLaw lambda_legacy;
  int mu_law = 0;
  int nmu = 0;
  std::vector<double> mu_bounds;
  std::vector<TransportSet> mu_sets;
  LegacyTransportLaw mu_legacy;
  int psat_expression = -1;
  int def_kind = 0;
  int eos_kind = kPerfectGas;
  int defined = 0;
  int tpf_instance = 0;
  int user_defined = 0;
  double omega = 0.0;
  int liquid_guard = 0;
  int species_record = 0;
  int has_liquid = 0;
  // Values computed once from constants of the gas's laws (see above).
  ExpMemo mu_memo;
  ExpMemo lambda_memo;
  ExpMemo mu_legacy_power;  // 10^c1 of the legacy viscosity law, for the last c1
  ConstantCphs constant_cphs;
  std::array<CpHead, kCpHeads> cp_heads;
  ConstantTransportLaw constant_mu;
  ConstantTransportLaw constant_lambda;
  OrificeMemo orifice_memo;
  RestrictionMemo restriction_memo;
  // Mixing-rule factors of a mixture of n components (n x n), else empty.
  std::vector<double> mix_phi_weight;
  std::vector<double> mix_mass_ratio;
};

// Outside records of the liquid species carried with a gas (linked to the
// registry by sag2compcnum_struct_ / sag2compmixt_struct_; owned outside).
struct SpeciesRecord {
  double gas_fraction;         // mass fraction of the gas phase
  double *liquid_fractions;    // mass fraction of each liquid slot
  int *liquid_present;         // 1 = the liquid of the slot is present
  EosCoefficients *eos_coeff;  // cubic coefficients used while evaluated with a liquid
};

struct CompositionRecord {
  int liquid_enabled;  // read by the conductivity only
  int *fluid_index;    // thermal-hydraulic fluid index per slot
  int slot;            // the slot of this gas
  double *h_offset;    // enthalpy datum offset of the liquid per slot
  double *s_offset;    // entropy datum offset of the liquid per slot
};

// Registry root of one system (property slot "PN_Gas_Props"). Slot k - 1 of
// `gases` holds gas index k; `size` mirrors gases.size().
struct GasRegistry {
  std::vector<GasProp> gases;
  void *compcnum = nullptr;  // SpeciesRecord array
  void *compmixt = nullptr;  // CompositionRecord array, by gas index - 1
  int size = 0;
  int low_warnings = 0;
  int high_warnings = 0;
  int first_defined = 0;
};

// Record of the cubic solver of one system (property slot
// "PN_Real_Gas_Props"): the registry's array, the species link and the
// one-entry cache of the solver.
struct RealGasRecord {
  GasProp *gases = nullptr;
  void *compcnum = nullptr;
  double v_cached = 0.0;
  double p_cached = -100.0;
  double T_cached = -100.0;
  int gas_cached = -100;
};

// Options of the cubic solver, one block for the loaded library.
struct RealGasOptions {
  int is_init = 0;
  int cache_disabled = 0;
  double eps = 0.0;
};

// The current system's registry, created when absent.
GasRegistry &Registry();
// The current system's registry, or null when none was created.
GasRegistry *RegistryIfAny();
// The record of a gas index that the caller has already checked.
inline GasProp &GasAt(GasRegistry &registry, int index) {
  return registry.gases[size_t(index - 1)];
}
// The current system's real-gas record (null before the first gas).
RealGasRecord *RealGasRecordIfAny();
RealGasOptions &RealGasOpts();

}  // namespace tvk::pneumatics
