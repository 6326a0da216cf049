// Inside the Helmholtz library: the per-system records, slot checks, the
// precomputed-power plans and the block-free forms of the base changes, the
// residual function and the properties (the entry points read the property
// blocks and call these).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/kernel/property_slot.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"

namespace tvk::helm {

// ---- Per-system records ----------------------------------------------------

// The records of the running system; a missing one ends the run with a
// message naming the function (the library has not been started).
TPF_helm &Store(const char *function);
TPF_h1 &H1(const char *function);
TPF_h2 &H2(const char *function);
TPF_ecs &Ecs(const char *function);

[[noreturn]] void RecordMissing(const char *function, const char *record);

// Resets of each record to its initial state.
void ResetH1(TPF_h1 &r);
void ResetH2(TPF_h2 &r);
void ResetEcs(TPF_ecs &r);

// ---- Slot checks -------------------------------------------------------------

[[noreturn]] void SlotOutOfRange(int slot, const char *function);
// A slot outside 0-56 ends the run with a message naming the function.
inline void CheckSlotRange(int slot, const char *function) {
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kSlots)) [[unlikely]]
    SlotOutOfRange(slot, function);
}
// A slot without an equation (base-change type not 1-4) ends the run.
[[noreturn]] void SlotWithoutEquation(int slot, const char *function);
// A corresponding-states slot whose reference block has no reducing state.
[[noreturn]] void ReferenceWithoutReducingState(int slot, int block, const char *function);

// Loads one slot of the store from a row in the eos_info layout.
void LoadSlot(TPF_helm &store, int slot, const double *row);

// ---- Precomputed powers ------------------------------------------------------

// One step of a power plan: the value of step k from the argument x and
// earlier steps.
enum class PowOp : uint8_t {
  Zero,    // 0
  One,     // 1
  Arg,     // x
  Mul,     // v[a] v[b] (extended precision)
  Recip,   // 1 / v[a]
  Sqrt,    // sqrt(v[a])
  Root,    // x^(1/e) in extended precision
  ExpLn,   // exp(e ln x), double precision
  ExpNeg,  // exp(-v[a]), double precision
};
struct PowStep {
  PowOp op;
  uint16_t a;
  uint16_t b;
  double e;
};
inline constexpr int kMaxPlanSteps = 256;
struct PowerPlan {
  std::vector<PowStep> steps;
  bool needsLog = false;                    // ln x is computed once per call
  std::vector<std::vector<uint16_t>> rows;  // per output row, the step of each term
  bool empty() const { return steps.empty(); }
};
// Plans of one slot: tau^t (row 0); delta^d and exp(-delta^l) (rows 1, 2);
// delta^(l-1), delta^(l-2), delta^(l-3) (rows 3, 4, 5).
struct SlotPlans {
  bool ready = false;
  PowerPlan tau;
  PowerPlan delta;
  PowerPlan factor[3];
};
// Builds the plan that forms x^e for every exponent of each row. A row of
// kind ExpNeg forms exp(-x^e) (1 for e = 0); a row with multipliers forms 0
// where the multiplier is 0.
PowerPlan BuildPlan(const std::vector<std::vector<double>> &exponents,
                    const std::vector<bool> &expNegRows,
                    const std::vector<std::vector<double>> &multipliers);
// Runs a plan at x and writes its rows into out[row][term].
void RunPlan(const PowerPlan &plan, double x, long double *const out[]);
// The plans of the built-in slots with precomputed powers (from eos_info,
// built once); null for any other slot.
const SlotPlans *PlansFor(int slot);

// The ten sums of the polynomial/exponential terms and of the Gaussian
// terms, in their common order: alpha, a_d, a_t, a_dd, a_tt, a_dt, a_ddd,
// a_ttt, a_dtt, a_tdd.
using SumFunction = double (*)(double *, double *, int *);
inline constexpr SumFunction kTermSums[10] = {a0_h1_,
                                              da0_drho0_h1_,
                                              da0_dt0_h1_,
                                              d2a0_drho02_h1_,
                                              d2a0_dt02_h1_,
                                              d2a0_dt0drho0_h1_,
                                              d3a0_drho03_h1_,
                                              d3a0_dt03_h1_,
                                              d3a0_drho0dt02_h1_,
                                              d3a0_dt0drho02_h1_};
inline constexpr SumFunction kGaussSums[10] = {a0_h2_,
                                               da0_drho0_h2_,
                                               da0_dt0_h2_,
                                               d2a0_drho02_h2_,
                                               d2a0_dt02_h2_,
                                               d2a0_dt0drho0_h2_,
                                               d3a0_drho03_h2_,
                                               d3a0_dt03_h2_,
                                               d3a0_drho0dt02_h2_,
                                               d3a0_dt0drho02_h2_};

// The term operations of the pure-fluid terms (slot and reals by value).
namespace pure {
void puiss_Hk_t_(double tau, int slot);
void puiss_Hk_d_(double delta, int slot);
void puiss_term1_(double delta, int slot);
void puiss_term2_(double delta, int slot);
void puiss_term3_(double delta, int slot);
void Hk_(double delta, double tau, int slot);
void term1_(double delta, int slot);
void term2_(double delta, int slot);
void term3_(double delta, int slot);
}  // namespace pure

// Third logarithmic derivatives of the Gaussian terms (exact form).
void term3_d_(double delta, int slot);
void term3_t_(double tau, int slot);

// ---- Block-free forms --------------------------------------------------------

// What the Helmholtz functions read of a property block q and of the next
// block q + 1 (reference fluid of a corresponding-states slot).
struct BlockView {
  double T_red = 0;                    // reducing temperature (K)
  double v_red = 0;                    // reducing specific volume 1/(rho_red M) (m3/kg)
  long double R_spec = 0;              // specific gas constant (J/(kg K))
  long double molar_mass = 0;          // g/mol
  double T_c = 0, p_c = 0, rho_c = 0;  // K, kPa, mol/l
  double T_t = 0, p_t = 0, rho_t = 0;
  double T_max = 0, p_max = 0, rho_max = 0;
  double ref_T_red = 0, ref_rho_red = 0;  // block q + 1: K, mol/l
  double ref_T_c = 0, ref_rho_c = 0;
  int index = -1;  // the block q itself
  int eos_code = 0, eos_rank = -1, cp_rank = 0;
  int n_comp = 1;  // 2 or 3: a blend with a temperature glide
  int sat_spline[10] = {};
  long double comp_frac[3] = {};    // mole fractions of a mixture's components
  int comp_slot[3] = {-1, -1, -1};  // their Helmholtz slots (blocks q + 4, q + 8, q + 12)
  bool Glide() const { return n_comp >= 2; }
};
// The view of block q (checked); for a mixture (eos code 6) also its
// components' slots and fractions.
BlockView ReadBlock(int block);
// Fills the reference fields from block q + 1 (checked); nothing for a view
// that was not read from a block.
void ReadReference(BlockView &b);

// Base changes: outputs in the order of base_change_ecs_ (12) and
// base_change_general_ (16); K = T_red of the reference, m = 1/(rho_red,ref M).
void BaseChangeEcs(double rho, double T, double out[12], int slot, double K, long double m);
void BaseChangeGeneral(double rho, double T, double out[16], int slot, double K, long double m);

// A and its derivatives; block is the property block the view was read
// from (-1 when there is none), named in messages.
enum class Energy : uint8_t { A, A_T, A_rho, A_TT, A_rhorho, A_Trho, A_rhorhorho };
double EnergyAt(Energy which, double rho, double T, int form, int type, int slot,
                const BlockView &b, const char *function, int block = -1);

// Properties of a slot on a block view (residual caloric parts).
enum class Property : uint8_t {
  Pressure,
  DpDt,
  DpDv,
  D2pDv2,
  U,
  F,
  Cv,
  H,
  S,
  G,
  DAdrho,
  IntPdv,
  DuDv,
  DuDt
};
double PropertyAt(Property which, double rho, double T, int slot, const BlockView &b,
                  const char *function, int block = -1);

}  // namespace tvk::helm
