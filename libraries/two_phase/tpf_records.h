// Records of the two-phase fluid library: the property block of one fluid
// (or mixture component), the fluid instance, the component state cache and
// the fluid registry that owns them. The registry lives in the property slot
// "TPF_iconesp" of the current system record. A C or C++ submodel reaches
// them through the accessors of tpf_services.h (tpf_get_iconesp_struct_,
// tpf_get_first_fluid_, tpf_get_first_props_, tpf_get_first_cnum_,
// tpf_get_current_cnum_); what it may write: the registry's four flags, an
// instance's init_p, init_rho, init_mass and init_volume, a component's
// impose_init_rho and impose_init_mass. Each record holds these fields in
// this order and nothing else, as a C compiler lays them out; the library
// keeps its own data beyond the registry's fields (and outside the other
// records).
//
// Units as stored: pressures in kPa, densities in mol/l, temperatures in K,
// molar masses in g/mol; the query functions convert when they hand values
// out. Instance k (1-based) owns blocks 16 (k - 1) .. 16 (k - 1) + 15;
// relative to its first block b: b the fluid, b + 1 its single component
// (the reference fluid of a corresponding-states equation), b + 2 and b + 3
// the viscosity and conductivity reference fluids, b + 4 + 4 i mixture
// component i (i = 0..2) with its own + 1 .. + 3 blocks.
#ifndef TPF_RECORDS_H
#define TPF_RECORDS_H
#include <stdint.h>

// Extended-precision fields of the blocks.
typedef long double tpf_ext;

typedef struct tpf_props_block tpf_props_block;
typedef struct tpf_fluid_record tpf_fluid_record;
typedef struct tpf_cnum_record tpf_cnum_record;
typedef struct tpf_iconesp_struct tpf_iconesp_struct;

#ifdef __cplusplus
constexpr int kTpfBlocksPerInstance = 16;
constexpr int kTpfMaxComponents = 10;
constexpr int kTpfSatSplines = 10;
#endif

// Saturation spline handles of a top block, in this order (pressures in Pa,
// densities in kg/m3).
enum TpfSatSpline {
  kSatPLiquidOfT = 0,  // liquid p(T)
  kSatPVapourOfT,      // vapour p(T)
  kSatTLiquidOfP,      // liquid T(p)
  kSatTVapourOfP,      // vapour T(p)
  kSatRhoLiquidOfT,    // liquid rho(T)
  kSatRhoVapourOfT,    // vapour rho(T)
  kSatRhoLiquidOfP,    // liquid rho(p)
  kSatRhoVapourOfP,    // vapour rho(p)
  kSatMeanAOfT,        // mean line a(T)
  kSatMeanBOfT,        // mean line b(T)
};

struct tpf_props_block {
  char name[100];
  int32_t tag;                 // the caller's fluid index given at creation
  int32_t owner;               // fluid instance that owns the block
  int32_t row;                 // 0-based catalogue row (user blocks: their user row 41..50)
  int32_t eos_code, eos_rank;  // 1 MBWR, 2 simple fluid, 3 Helmholtz, 5 Peng-Robinson, 6 mixture
  int32_t cp_code, cp_rank;
  int32_t mu_code, mu_rank;
  int32_t lam_code, lam_rank;
  int32_t sig_code, sig_rank;
  tpf_ext molar_mass;                 // g/mol, with the equation of state
  tpf_ext molar_mass_gen;             // g/mol, general part of the row
  tpf_ext R_eos;                      // J/(mol K) of the equation-of-state variant
  tpf_ext R_spec;                     // J/(kg K) = 1000 R_eos / molar_mass
  tpf_ext R_gen;                      // J/(mol K), general part
  double omega_eos;                   // acentric factor of the variant (Peng-Robinson)
  double pr_a, pr_b, pr_c, pr_kappa;  // Peng-Robinson constants (SI per kg)
  double omega;                       // acentric factor, general part
  double T_t, p_t, rho_t;             // triple point (K, kPa, mol/l)
  double T_c, p_c, rho_c;             // critical point (K, kPa, mol/l)
  double T_red, rho_red;              // reducing state of the equation (K, mol/l)
  double v_red;                       // 1 / (molar_mass rho_red), m3/kg
  int32_t n_comp;
  int32_t comp_row[10];  // kTpfMaxComponents
  tpf_ext comp_frac[10];
  int32_t mu_ref, lam_ref;  // catalogue rows of the transport reference fluids
  double p_max_eos, T_min_eos, T_max_eos, rho_max_eos;  // kPa, K, K, mol/l
  double mu_limits[4];   // pmax (kPa), Tmin, Tmax (K), rhomax (mol/l)
  double lam_limits[4];  // same order
  double mu_param[3];    // Lennard-Jones size (nm), energy (K), third coefficient
  double crit_nu, crit_gamma, crit_RD, crit_xi0, crit_inv_Gamma, crit_qD, crit_Tref;
  double crit_nu_gamma;
  double transport_extra[10];
  int32_t sat_spline[10];  // kTpfSatSplines, in the order of TpfSatSpline
};

struct tpf_fluid_record {
  char name[100];
  int32_t submodel_instance;
  double init_T;
  double init_aux;
  double init_p;
  double init_rho;
  double init_volume;
  double init_mass;
  double p_max, T_max, v_min, rho_max;  // validity domain (Pa, K, m3/kg, kg/m3)
  double p_crit, T_crit, v_crit;        // Pa, K, m3/kg
  double p_triple, T_triple, v_triple;
  double u_datum;  // J/kg
  double s_datum;  // J/(kg K)
  int32_t validity_mode;
  int32_t initial_state_given;
  int32_t binding_flag;
  int32_t fluid_tag;
  int32_t first_block;
  int32_t catalogue_row;
};

struct tpf_cnum_record {
  double T, v, p, rho;
  double rho_vap, rho_liq;
  double cp, cp_liq, cp_vap;
  double dpdT_vap, dpdv_vap, dpdT_liq, dpdv_liq;
  double mu, mu_key_T, mu_key_rho;
  double mu2_b, mu2_a, mu2_key_T;
  double lam, lam_key_T, lam_key_rho;
  double lam2_b, lam2_a, lam2_key_T;
  double dpdT, dpdv, dudv, dudT;
  double cv_vap, cv_liq;
  double T_sat, dpdT_sat;
  double v_vap, v_liq;
  double u_vap, u_liq;
  double x;
  double h;
  double T_start;
  double isen_T, isen_rho;
  int32_t impose_init_rho;
  int32_t impose_init_mass;
  int32_t start_from_T;
  int32_t fluid;
  int32_t phase;
  int32_t validity_mode;
  int32_t warning_given;
};

// The fluid registry: its flags (locate_flag -1 at creation, the others
// 0), its three arrays (none before the first instance) and their counts.
// The arrays grow one record (or one instance's sixteen blocks) at a time;
// an address read from them stays valid until the next instance creation
// or component append.
struct tpf_iconesp_struct {
  int32_t locate_flag;
  int32_t initial_state_flag;
  int32_t limit_reset_level;
  int32_t previous_T_flag;
  struct tpf_fluid_record *fluids;  // [0] exists and is never used
  struct tpf_cnum_record *components;
  struct tpf_props_block *props;  // sixteen per instance
  int32_t fluid_count;            // the highest instance index
  int32_t component_count;
  int32_t current_component;
};

#endif
