// The built-in fluid catalogue: filling property blocks from catalogue rows
// and from user data, user-fluid declaration, rank getters and the
// conductivity factor of the corresponding-states conductivity model.
#include <cstdio>
#include <cstring>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/ideal_gas_models.h"
#include "libraries/two_phase/tpf_catalogue_data.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_registry.h"
#include "libraries/two_phase/tpf_routing.h"

namespace tpf {

namespace {
// Turns a fluid number into filled property blocks. init_prop_2_ makes a row of the number and
// either copies a declared user fluid's template block or calls FillBlock, which decodes the flat
// catalogue row and calls itself for components and transport reference fluids. User fluids take a
// row and model slots in tpf_set_user_fluid_ and their constants in init_props_user_, and both
// must be done before binding, since binding copies the template. The blocks, templates and
// instance records are shared through Registry(), the user-fluid count through FluidProps(). Input
// refused here ends the program instead of returning an error.
const char *DisplayName(const CatalogueView &c, int row) {
  return c.names[row][0] ? c.names[row] : "(blend)";
}

// The arguments are fixed, so each format must take entry name, fluid name, row and value in that
// order (%s, %s, %d, %d). It does not return, which lets the checks that call it go on without an
// else.
[[noreturn]] void Refuse(const char *format, const char *name, int row, int value) {
  tvkfprintf(stderr, format, "init_prop_2_", name, row, value);
  TvkExit(1);
}

// A child block of `block` must lie inside the instance's sixteen blocks.
void CheckChild(const CatalogueView &c, int parentRow, int child, int first) {
  // With first = 0 a third component sits at block 12 and its viscosity reference at 14; a further
  // viscosity reference of that one would need block 16 and is refused.
  if (child >= first + kTpfBlocksPerInstance)
    Refuse("%s: %s (row %d) needs block %d, past the sixteen blocks of its fluid instance.\n",
           DisplayName(c, parentRow), parentRow, child);
}

double PengRobinsonKappa(double omega) {
  return 0.37464 + 1.54226 * omega - 0.26992 * omega * omega;
}
}  // namespace

void RequireVariantAvailable(const CatalogueView &c, int row, int variant, const char *entry,
                             const char *name) {
  // Variants count from 1 but the table from 0. The variant is not range-checked here, so the
  // caller does that first, as FillBlock does.
  if (c.available[row][variant - 1]) return;
  tvkfprintf(stderr,
             "%s: %s variant %d is not available in this build: its equation of state or its "
             "ideal-gas part is not in the built-in data.\n",
             entry, name, variant);
  TvkExit(1);
}

const CatalogueView &BuiltinCatalogue() {
  static const CatalogueView view{kFluidInfo, kFluidName, kVariantCount, kVariantAvailable};
  return view;
}

// Picks the variant for a fluid used inside another one. The order of the tests matters: child 4
// with several variants gets 2 even as a reference of row 6, while child 2 with three variants
// gets 3 as a reference of row 6 but 2 as its component.
int ChildVariant(const CatalogueView &c, int child, int parent, bool reference) {
  const int count = child < kBuiltinRows ? c.variantCount[child] : 1;
  if (count == 1) return 1;
  // In a one-component row, element 6 is the equation-of-state code of the first variant (2 * 1 +
  // 4). A two-variant child whose first variant has code 1 therefore uses its second.
  if (c.info[child][6] == 1.0 && count == 2) return 2;
  if (child == 4 || child == 11 || child == 12 || child == 29) return 2;
  if (reference && parent == 6) return 3;
  if (child == 2) return 2;
  return 1;
}

void FillBlock(const CatalogueView &c, int row, int variant, int tag, int owner, int block,
               int first) {
  tpf_iconesp_struct &registry = Registry();
  // Must precede any use of the row as an index; the fixed name \"catalogue\" is passed because
  // DisplayName would itself index with the bad row.
  if (row < 0 || row >= kBuiltinRows)
    Refuse("%s: %s row %d is not a built-in fluid (%d).\n", "catalogue", row, row);
  if (variant < 1 || variant > c.variantCount[row])
    Refuse("%s: %s (row %d) has no equation-of-state variant %d.\n", DisplayName(c, row), row,
           variant);
  RequireVariantAvailable(c, row, variant, "init_prop_2_", DisplayName(c, row));
  const double *info = c.info[row];
  const int n = int(info[0]);
  if (n < 1 || n > 3)
    Refuse("%s: %s (row %d) has %d components (1 to 3).\n", DisplayName(c, row), row, n);
  // Components go to offsets 4, 8 and 12, so a blend needs the whole instance: three components
  // placed from offset 4 would reach offset 16.
  if (n > 1 && block != first)
    Refuse("%s: the blend %s (row %d) cannot be a component of block %d.\n", DisplayName(c, row),
           row, block);

  {
    tpf_props_block &b = registry.props[size_t(block)];
    // Wipes what a former fluid left in the block, so fields not assigned below hold their
    // defaults.
    b = tpf_props_block{};
    b.tag = tag;
    b.owner = owner;
    b.row = row;
    std::memcpy(b.name, c.names[row], sizeof b.name);
    b.name[sizeof b.name - 1] = '\0';
    b.n_comp = n;
  }
  // Components first (their blocks feed the averages below).
  for (int i = 0; i < n; ++i) {
    const int compRow = int(info[1 + i]);
    tpf_props_block &b = registry.props[size_t(block)];
    b.comp_row[i] = compRow;
    b.comp_frac[i] = info[1 + n + i];
    // A pure fluid names its own row as its component and gets no child block; without this test
    // the recursion would not end. A single component with another row goes to the next block.
    if (compRow != row) {
      const int child = n == 1 ? block + 1 : block + 4 * (i + 1);
      CheckChild(c, row, child, first);
      FillBlock(c, compRow, ChildVariant(c, compRow, row, false), tag, owner, child, first);
    }
  }
  const int V = c.variantCount[row];
  // A row holds n, n component rows, n fractions, molar mass, gas constant and acentric factor (2n
  // + 4 values), then one section per variant, then a single transport section. With n = 1 the
  // first variant starts at 6, and q lies past all V variants whichever one is chosen.
  const int p = 2 * n + 4 + kVariantLength * (variant - 1);
  const int q = 2 * n + 4 + kVariantLength * V;
  // Transport reference fluids.
  const int muRef = int(info[q + 2]);
  const int lamRef = int(info[q + 12]);
  // As with components, a fluid that is its own reference needs no extra block. Offset 2 holds the
  // viscosity reference and offset 3 the conductivity reference.
  if (muRef != row) {
    CheckChild(c, row, block + 2, first);
    FillBlock(c, muRef, ChildVariant(c, muRef, row, true), tag, owner, block + 2, first);
  }
  if (lamRef != row) {
    CheckChild(c, row, block + 3, first);
    FillBlock(c, lamRef, ChildVariant(c, lamRef, row, true), tag, owner, block + 3, first);
  }

  tpf_props_block &b = registry.props[size_t(block)];
  // -1 asks for the mole-fraction average of the components' blocks.
  auto average = [&](double value, tpf_ext tpf_props_block::*field) -> tpf_ext {
    // The marker is compared exactly. Two components of 52 and 120 g/mol at fractions 0.5 average
    // to 86. The sum reads child blocks, so -1 fits only a row whose components have blocks of
    // their own, already filled by the loop above.
    if (value != -1.0) return value;
    tpf_ext sum = 0;
    for (int i = 0; i < n; ++i) {
      const int child = n == 1 ? block + 1 : block + 4 * (i + 1);
      sum += b.comp_frac[i] * (registry.props[size_t(child)].*field);
    }
    return sum;
  };
  b.molar_mass_gen = average(info[2 * n + 1], &tpf_props_block::molar_mass_gen);
  b.R_gen = average(info[2 * n + 2], &tpf_props_block::R_gen);
  b.omega = info[2 * n + 3];
  b.eos_code = int(info[p]);
  b.eos_rank = int(info[p + 1]);
  b.molar_mass = average(info[2 * n + 1], &tpf_props_block::molar_mass);
  b.omega_eos = info[p + 2];
  b.R_eos = average(info[p + 4], &tpf_props_block::R_eos);
  b.T_t = info[p + 5];
  b.p_t = info[p + 6];
  b.rho_t = info[p + 7];
  b.T_c = info[p + 8];
  b.p_c = info[p + 9];
  b.rho_c = info[p + 10];
  b.T_red = info[p + 11];
  b.rho_red = info[p + 12];
  b.T_min_eos = info[p + 13];
  b.T_max_eos = info[p + 14];
  b.p_max_eos = info[p + 15];
  b.rho_max_eos = info[p + 16];
  b.cp_code = int(info[p + 17]);
  b.cp_rank = int(info[p + 18]);

  b.mu_code = int(info[q]);
  b.mu_rank = int(info[q + 1]);
  b.mu_ref = muRef;
  // The row lists Tmin, Tmax, pmax, rhomax, but the block keeps pmax first, hence the crossed
  // indices; the conductivity limits below follow the same pattern.
  b.mu_limits[0] = info[q + 5];  // pmax
  b.mu_limits[1] = info[q + 3];  // Tmin
  b.mu_limits[2] = info[q + 4];  // Tmax
  b.mu_limits[3] = info[q + 6];  // rhomax
  for (int i = 0; i < 3; ++i) b.mu_param[i] = info[q + 7 + i];
  b.lam_code = int(info[q + 10]);
  b.lam_rank = int(info[q + 11]);
  b.lam_ref = lamRef;
  b.lam_limits[0] = info[q + 15];
  b.lam_limits[1] = info[q + 13];
  b.lam_limits[2] = info[q + 14];
  b.lam_limits[3] = info[q + 16];
  b.crit_nu = info[q + 17];
  b.crit_gamma = info[q + 18];
  b.crit_RD = info[q + 19];
  b.crit_xi0 = info[q + 20];
  b.crit_inv_Gamma = 1.0 / info[q + 21];
  b.crit_qD = info[q + 22];
  b.crit_Tref = info[q + 23];
  b.crit_nu_gamma = b.crit_nu / b.crit_gamma;
  b.sig_code = int(info[q + 24]);
  b.sig_rank = int(info[q + 25]);
  for (int i = 0; i < 10; ++i) b.transport_extra[i] = info[q + 26 + i];

  // Derived constants, after the averages.
  b.pr_c = info[p + 3] / double(b.molar_mass);
  // From J/(mol K) and g/mol to J/(kg K): 8.314 and 18 give about 461.9. It uses the averaged
  // molar mass, because the raw catalogue value may be the -1 marker.
  b.R_spec = 1000.0L * b.R_eos / b.molar_mass;
  b.v_red = double(1.0L / (b.molar_mass * b.rho_red));
  const double Rs = double(b.R_spec);
  // The critical pressure is kept in kPa, so the factor 1000 brings it to Pa here and in the next
  // line.
  b.pr_a = 0.45724 * Rs * Rs * b.T_c * b.T_c / (1000.0 * b.p_c);
  b.pr_b = 0.0778 * Rs * b.T_c / (1000.0 * b.p_c);
  b.pr_kappa = PengRobinsonKappa(b.omega_eos);

  tpf_fluid_record &record = registry.fluids[size_t(owner)];
  // Each nested call writes its own name into the same record. The outermost call gets here last,
  // so the instance ends up with the name of the fluid that was asked for.
  std::memcpy(record.name, c.names[row], sizeof record.name);
  record.name[sizeof record.name - 1] = '\0';
}
}  // namespace tpf

using namespace tpf;

extern "C" {

void init_prop_2_(int *number, int *variant, int *tag, int *owner, int *block) {
  const char *entry = "init_prop_2_";
  tpf_fluid_record &record = Instance(*owner, entry);
  const int first = record.first_block;
  if (*block < first || *block >= first + kTpfBlocksPerInstance) {
    tvkfprintf(stderr, "%s: block %d is not one of the blocks of fluid instance %d.\n", entry,
               *block, *owner);
    TvkExit(1);
  }
  Block(*block, entry);
  // The instance's fluid changes: it keeps nothing of the former one.
  Registry().ForgetBinding(*owner);
  // Changes the caller's variable: number 7 comes back as row 6. A caller that passes the same
  // variable again must set it anew, or it selects the row before.
  --*number;
  const int row = *number;
  if (row >= kFirstUserRow && row < kFirstUserRow + kUserRows) {
    if (row - kFirstUserRow >= FluidProps().user_fluid_count) {
      tvkfprintf(stderr, "%s: user fluid row %d has not been declared.\n", entry, row);
      TvkExit(1);
    }
    tpf_props_block &b = Registry().props[size_t(*block)];
    // Copies the whole template, tag and owner included, so those two are set after it. Later
    // edits of the template reach this block only when it is bound again; the variant is not used
    // on this path.
    b = Registry().user_blocks[row - kFirstUserRow];
    b.tag = *tag;
    b.owner = *owner;
    record.name[0] = '\0';
    return;
  }
  FillBlock(BuiltinCatalogue(), row, *variant, *tag, *owner, *block, first);
}

int tpf_add_user_fluid_(void) {
  tpf_fluidprops_struct &fp = FluidProps();
  if (kFirstUserRow + fp.user_fluid_count > kFirstUserRow + kUserRows - 1) {
    tvkfprintf(stderr, "Maximum number of TPF user fluids (%d) has been reached.\n",
               fp.user_fluid_count);
    tvkfprintf(stderr, "Terminating program.\n");
    TvkExit(1);
  }
  // Returns the row before the count goes up: the first user fluid gets kFirstUserRow and leaves a
  // count of 1, which is what init_prop_2_ tests against.
  return kFirstUserRow + fp.user_fluid_count++;
}

int tpf_set_user_fluid_(void *, int *eosCode, int *cpCode, int *muCode, int *lamCode,
                        int *sigCode) {
  if (*eosCode != 1 && *eosCode != 2) {
    tvkfprintf(stderr,
               "tpf_set_user_fluid_: equation-of-state code %d cannot be given to a user fluid "
               "(1 MBWR, 2 simple fluid).\n",
               *eosCode);
    TvkExit(1);
  }
  const int k = tpf_add_user_fluid_();
  tpf_props_block &b = UserBlock(k, "tpf_set_user_fluid_");
  b.row = k;
  b.eos_code = *eosCode;
  b.cp_code = *cpCode;
  b.mu_code = *muCode;
  b.lam_code = *lamCode;
  b.sig_code = *sigCode;
  b.eos_rank = mbwrx_add_user_fluid_(FluidProps().user_fluid_count);
  // A heat-capacity code 1, 2 or 3 reserves the next user slot of the
  // Younglove, JANAF or polynomial model as the cp rank; the caller loads
  // that slot (its user-init entry) before binding.
  b.cp_rank = *cpCode == tpf::kCpYounglove    ? young_add_user_fluid_()
              : *cpCode == tpf::kCpJanaf      ? janaf_add_user_fluid_()
              : *cpCode == tpf::kCpPolynomial ? cppoly_add_user_fluid_()
                                              : 0;
  b.mu_rank = comp_mu_add_user_fluid_();
  // Only codes 1 and 3 reserve a conductivity slot; any other code leaves lam_rank as the template
  // holds it. The viscosity and surface-tension slots are requested whatever their codes.
  if (*lamCode == 1)
    b.lam_rank = comp_lam_add_user_fluid_();
  else if (*lamCode == 3)
    b.lam_rank = young_lam_add_user_fluid_();
  b.sig_rank = sigma_add_user_fluid_();
  return 1;
}

int tpf_set_simple_fluid_(int *instance, int *eosCode, int *cpCode, int *muCode, int *lamCode,
                          int *sigCode, int *rank) {
  // Looked up before the user fluid is declared, so that the instance is resolved before a user
  // row is used up.
  tpf_fluid_record &record = Instance(*instance, "tpf_set_simple_fluid_");
  const int result = tpf_set_user_fluid_(nullptr, eosCode, cpCode, muCode, lamCode, sigCode);
  if (result == 1) {
    tpf_props_block &b = Registry().props[size_t(record.first_block)];
    // The rank goes into the instance's first block, not into the user template. A later
    // init_prop_2_ on that block replaces it whole, these ranks included.
    b.eos_rank = b.cp_rank = b.mu_rank = b.lam_rank = b.sig_rank = *rank;
  }
  return result;
}

void init_props_user_(int *block, int *eosCode, double *M, double *c, double *pTriple,
                      double *TTriple, double *rhoTriple, double *pCrit, double *TCrit,
                      double *rhoCrit, double *pMax, double *TMax, double *rhoMax, double *muPMax,
                      double *muTMin, double *muTMax, double *muRhoMax, double *lamPMax,
                      double *lamTMin, double *lamTMax, double *lamRhoMax, double *muParam1,
                      double *muParam2, double *muParam3, double *nu, double *gamma, double *RD,
                      double *xi0, double *Gamma, double *qD, double *TRef, double *extra1,
                      double *extra2, double *extra3, double *extra4, double *extra5,
                      double *extra6, double *extra7, double *extra8, double *extra9,
                      double *extra10) {
  const char *entry = "init_props_user_";
  const int index = *block;
  // User rows lead to the template that init_prop_2_ copies; any other index is taken as a
  // property block and written directly.
  tpf_props_block &b = index >= kFirstUserRow && index < kFirstUserRow + kUserRows
                           ? UserBlock(index, entry)
                           : Block(index, entry);
  const double m = *M;
  // The negated comparisons refuse NaN as well as zero and negative values. Molar mass and
  // critical pressure are divisors further down.
  if (!(m > 0.0) || !(*pCrit > 0.0) || !(*TCrit > 0.0) || !(*rhoCrit > 0.0)) {
    tvkfprintf(stderr,
               "%s: block %d needs a positive molar mass and critical point (M %g g/mol, p_c %g "
               "Pa, T_c %g K, rho_c %g kg/m3).\n",
               entry, index, m, *pCrit, *TCrit, *rhoCrit);
    TvkExit(1);
  }
  b.row = index;
  b.eos_code = *eosCode;
  // Set to -1 whatever it was before; the cp, viscosity, conductivity and surface-tension codes
  // and ranks are not touched here.
  b.eos_rank = -1;
  b.molar_mass = b.molar_mass_gen = m;
  b.R_eos = b.R_gen = 100.0L * *c;
  b.R_spec = 1000.0L * b.R_eos / b.molar_mass;
  const bool catalogueRow = index >= 0 && index < kCatalogueRows;
  b.omega_eos = catalogueRow ? kFluidInfo[index][11] : 0.0;
  b.pr_c = catalogueRow ? kFluidInfo[index][12] / m : 0.0;
  b.omega = catalogueRow ? kFluidInfo[index][9] : 0.0;
  // Arguments come in Pa and kg/m3, the block keeps kPa and mol/L: 22.064e6 Pa becomes 22064, and
  // 322 kg/m3 at 18 g/mol becomes about 17.9.
  b.p_t = *pTriple / 1000.0;
  b.T_t = *TTriple;
  b.rho_t = *rhoTriple / m;
  b.p_c = *pCrit / 1000.0;
  b.T_c = *TCrit;
  b.rho_c = *rhoCrit / m;
  b.p_max_eos = *pMax / 1000.0;
  b.T_max_eos = *TMax;
  b.rho_max_eos = *rhoMax / m;
  b.T_min_eos = b.T_t;
  b.mu_limits[0] = *muPMax / 1000.0;
  b.mu_limits[1] = *muTMin;
  b.mu_limits[2] = *muTMax;
  b.mu_limits[3] = *muRhoMax / m;
  b.lam_limits[0] = *lamPMax / 1000.0;
  b.lam_limits[1] = *lamTMin;
  b.lam_limits[2] = *lamTMax;
  b.lam_limits[3] = *lamRhoMax / m;
  // No reducing point is given, so both values are -1, and v_red follows the same 1 / (M rho_red)
  // as in FillBlock, which makes it negative.
  b.T_red = b.rho_red = -1.0;
  b.v_red = -1.0 / m;
  b.n_comp = 1;
  // The fluid is its own single component and its own transport reference, so it needs no child
  // blocks.
  b.comp_row[0] = index;
  b.comp_row[1] = b.comp_row[2] = -1;
  b.comp_frac[0] = 1.0;
  b.comp_frac[1] = b.comp_frac[2] = 0.0;
  b.mu_ref = b.lam_ref = index;
  b.mu_param[0] = *muParam1;
  b.mu_param[1] = *muParam2;
  b.mu_param[2] = *muParam3;
  b.crit_nu = *nu;
  b.crit_gamma = *gamma;
  b.crit_RD = *RD;
  b.crit_xi0 = *xi0;
  b.crit_inv_Gamma = 1.0 / *Gamma;
  b.crit_qD = *qD;
  b.crit_Tref = *TRef;
  b.crit_nu_gamma = *nu / *gamma;
  const double *extra[10] = {extra1, extra2, extra3, extra4, extra5,
                             extra6, extra7, extra8, extra9, extra10};
  for (int i = 0; i < 10; ++i) b.transport_extra[i] = *extra[i];
  const double R = double(b.R_eos);
  b.pr_a = 0.45724 * R * R * b.T_c * b.T_c / (1000.0 * m * m * b.p_c);
  b.pr_b = 0.0778 * R * b.T_c / (b.p_c * m);
  b.pr_kappa = PengRobinsonKappa(b.omega_eos);
}

// This and the next four getters read the instance's first block, which holds the fluid itself;
// ranks of components or reference fluids are not seen here.
int tpf_p_rank_(int *instance) {
  return Registry().props[size_t(Instance(*instance, "tpf_p_rank_").first_block)].eos_rank;
}
int tpf_cp_rank_(int *instance) {
  return Registry().props[size_t(Instance(*instance, "tpf_cp_rank_").first_block)].cp_rank;
}
int tpf_mu_rank_(int *instance) {
  return Registry().props[size_t(Instance(*instance, "tpf_mu_rank_").first_block)].mu_rank;
}
int tpf_lam_rank_(int *instance) {
  return Registry().props[size_t(Instance(*instance, "tpf_lam_rank_").first_block)].lam_rank;
}
int tpf_sig_rank_(int *instance) {
  return Registry().props[size_t(Instance(*instance, "tpf_sig_rank_").first_block)].sig_rank;
}

double FINT_(double *T, int *block) {
  struct Factor {
    int row;
    // The slope b is listed before the constant a. Row 4 at 300 K gives 0.00070793 + 1.3194e-6 *
    // 300, about 0.0011038.
    double b, a;
  };
  static const Factor kFactors[] = {
      {4, 1.3194e-6, 0.00070793},   {8, 1.2636e-6, 0.00077817}, {9, 1.78134e-6, 0.000436654},
      {11, 6.63334e-7, 0.00118189}, {14, 1.3729e-6, 0.0010066}, {16, -4.91063e-7, 0.00170267},
      {17, 1.21255e-6, 0.00100946}, {20, 0.0, 0.00115},         {21, -3.28868e-7, 0.0016499},
      {29, 5.4024e-7, 0.0010398},
  };
  const int row = Block(*block, "FINT_").row;
  for (const Factor &f : kFactors)
    if (f.row == row) return f.a + f.b * *T;
  // Rows without an entry in the table get this constant, whatever the temperature.
  return 0.00132;
}

}  // extern "C"
