// The thermal-hydraulic fluid record, its registry in the property slot
// "THH_Fluid", index and range checks, message printing and the field
// accessors.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/property_slot.h"
#include "libraries/thermal_hydraulic/th_cavitation2.h"
#include "libraries/thermal_hydraulic/th_internal.h"

namespace {

// The single access point of the registry: InitGlobalThhPropsIfNecessary creates the root record
// in this slot's cell, Registry() looks it up again, and ReInitThhFluidProps releases it and nulls
// the cell. Fluids are numbered from 1, so fluid n sits at records[n - 1].
tvk::PropertySlot fluidSlot{"THH_Fluid", "InitGlobalThhPropsIfNecessary"};

// The record array grows to exactly the highest index; the element type is
// plain data, so a reallocation moves the records bit for bit.
th_fluid *Grow(th_fluid *records, int oldCount, int newCount) {
  // On the first creation records is null and realloc acts as malloc.
  void *grown = std::realloc(records, sizeof(th_fluid) * size_t(newCount));
  if (!grown) MemoryError("CreateThFluidProp");
  auto *array = static_cast<th_fluid *>(grown);
  // The gaps must read as undefined. With oldCount 2 and newCount 5, records 3 to 5 are zeroed;
  // the caller then marks 5 as defined, while 3 and 4 keep defined == 0 and are refused by the
  // index checks.
  std::memset(array + oldCount, 0, sizeof(th_fluid) * size_t(newCount - oldCount));
  return array;
}

void FreeOwnedText(char **field) {
  std::free(*field);
  *field = nullptr;
}

// The record becomes the owner of text, which must come from malloc because clearThFluid frees it
// later. Setting the pointer already held must not free it, hence the comparison.
void TakeText(char **field, char *text) {
  if (*field != text) std::free(*field);
  *field = text;
}

}  // namespace

namespace tvk::th {

th_fluid_props *Registry() { return tvk::FindRecord<th_fluid_props>(fluidSlot); }

th_fluid *DefinedFluid(int index) {
  th_fluid_props *props = Registry();
  if (!props || !props->records || index < 1 || index > props->count) return nullptr;
  th_fluid *fluid = &props->records[index - 1];
  return fluid->defined == 1 ? fluid : nullptr;
}

// The quick lookup serves valid indices; anything else goes to thcheckfluid_, which either ends
// the run or replaces -1. It writes to this function's own copy of index, so the caller learns the
// replaced value through resolved.
th_fluid *CheckedFluid(int index, int *resolved) {
  if (th_fluid *fluid = DefinedFluid(index)) {
    if (resolved) *resolved = index;
    return fluid;
  }
  thcheckfluid_(&index);
  if (resolved) *resolved = index;
  return &Registry()->records[index - 1];
}

void RetrievalError(const char *function, int index, bool withPoint) {
  tvkfprintf(stderr, "Error in %s.\n", function);
  tvkfprintf(stderr,
             withPoint ? "Impossible to retrieve thermal-hydraulic fluid # %d.\n"
                       : "Impossible to retrieve thermal-hydraulic fluid # %d\n",
             index);
  tvkfprintf(stderr, "Please check your input value.\n");
}

// Prints directly instead of using display_error_or_warning, which returns silently while no_test
// is set; this function must not return.
void DensityError(const thh_node *node) {
  tvkfprintf(stderr, "\ndensity should be greater than zero.\n");
  if (node && node->name[0])
    tvkfprintf(stderr, "Error in submodel %s instance %d\n", node->name, node->instance);
  else
    tvkfprintf(stderr, "\nError in Thermal-Hydraulic Fluid %d\n", node ? node->fi : 0);
  TvkExit(1);
}

bool AcceptedViscosityKind(int visctype, int index) {
  if (visctype == 1 || visctype == 2) return true;
  tvkfprintf(stderr,
             "\nThe viscosity kind %d of thermal-hydraulic fluid # %d is unknown;"
             "\nexpected 1 (dynamic viscosity in cP) or 2 (kinematic viscosity in cSt).\n",
             visctype, index);
  return false;
}

// The branch flag lives in the fluid record, so it carries over from one call to the next and is
// shared by the nodes of that fluid. A volume that is zero, negative or NaN fails the quick test
// and goes through llimit_.
double LimitedVolume(thh_node *node, double v) {
  int32_t *branch = &node->fluid->rholiq_branch;
  if (*branch == 0 && v > 0.0) return v;
  const double zero = 0.0;
  int flag = *branch;
  v = llimit_(&v, &zero, &flag);
  *branch = flag;
  if (flag == -1) DensityError(node);
  return v;
}

double LowerLimited(thh_node *node, double value, int32_t *branch, const char *error) {
  // A positive value on the open branch is what llimit_ would return, with
  // nothing to report.
  if (*branch == 0 && value > 0.0) return value;
  const double zero = 0.0;
  int flag = *branch;
  const double limited = llimit_(&value, &zero, &flag);
  *branch = flag;
  // While no_test is set this call returns, and the caller then receives the limited value.
  if (flag == -1) display_error_and_exit(node, error);
  return limited;
}

// The registry must exist and the index must already be created, since neither pointer is tested
// here.
ReferenceEvaluation::ReferenceEvaluation(int index) : index_(index) {
  th_fluid_props *props = Registry();
  props->no_test = 1;
  props->no_pvap_reset = 1;
  DefinedFluid(index)->init_rhoref = 1;
}

// Looks the registry and the record up again by index, because the array may have moved or been
// released during the scope. The two registry flags go to 0 and not to their earlier values, so an
// inner scope also ends the effect of an outer one.
ReferenceEvaluation::~ReferenceEvaluation() {
  if (th_fluid_props *props = Registry()) {
    props->no_test = 0;
    props->no_pvap_reset = 0;
  }
  if (th_fluid *fluid = DefinedFluid(index_); fluid && clearInitRhoref_) fluid->init_rhoref = 0;
}

// Scopes can be nested, as each one puts back the value it found. Without a registry the saved
// value is 0 and both set_no_test calls change nothing.
NoTestScope::NoTestScope() : saved_(get_no_test()) { set_no_test(1); }
NoTestScope::~NoTestScope() { set_no_test(saved_); }

void CopyText(char **field, const char *text, const char *where) {
  if (SetCStr(field, text ? text : "") != 0) MemoryError(where);
}

}  // namespace tvk::th

using tvk::th::Registry;

extern "C" {

void InitGlobalThhPropsIfNecessary(void) {
  tvk::FindOrCreateRunRecord<th_fluid_props>(
      tvk::SlotCell(fluidSlot, GetGlobalSystem()),
      [] {
        auto *root = tvk::ZeroedRecord<th_fluid_props>(fluidSlot.allocWhere);
        // The remaining fields start at zero: count 0 and lowest_index 0 mean that no fluid has
        // been created yet.
        root->ambt_index = -1;
        return root;
      },
      ReInitThhFluidProps);
}

th_fluid *thCreateFluidProp(int index) {
  InitGlobalThhPropsIfNecessary();
  th_fluid_props *props = Registry();
  if (index < 1) {
    tvkfprintf(stderr, "\nThermoFluid %d not set. You should define", index);
    tvkfprintf(stderr, "\nthis fluid in a TH FLUID submodel TFFDx.\n");
    TvkExit(1);
  }
  // Fluids may be created in any order. After fluid 4, creating 2 finds a zeroed record and fills
  // it, whereas creating 4 a second time ends the run.
  if (props->count < index) {
    // Record pointers obtained before this line may dangle afterwards; keep the index and look the
    // record up again.
    props->records = Grow(props->records, props->count, index);
    props->count = index;
  } else if (props->records[index - 1].defined) {
    tvkfprintf(stderr, "\nThe same index of fluid (%d) is defined in several TFFDx submodels",
               index);
    tvkfprintf(stderr, "\nThis should not happen.\n");
    TvkExit(1);
  }
  th_fluid *fluid = &props->records[index - 1];
  fluid->defined = 1;
  fluid->psat = tvk::th::kDefaultPsat;
  fluid->solubility_opt = 1;
  fluid->dyn_opt = 1;
  fluid->thh_mode = 1;
  fluid->bdftype = 0;
  fluid->aeropt = 1;
  fluid->gamma_ind = -1;
  fluid->visc_ind = -1;
  fluid->lam_ind = -1;
  fluid->isentropic_temp_ind = -1;
  fluid->dynaera_ind = -1;
  fluid->dyndiss_ind = -1;
  // No vapour-pressure law is installed yet (0 would name an existing
  // expression object).
  fluid->pvaph2T = -1;
  fluid->pvapl2T = -1;
  // 0 stands for no fluid yet. Creating 5 and then 2 gives 5 and then 2, the value that index -1
  // resolves to.
  if (props->lowest_index == 0 || props->lowest_index > index) props->lowest_index = index;
  // The array may have moved: the nodes and the second cavitation model
  // hold its address.
  tfcheckfluidpointers();
  return setThFluidPtr(props->records);
}

// Unlike DefinedFluid, this does not test defined, so a gap in the array yields its zeroed record.
th_fluid *tfgetfluid_(int *index) {
  th_fluid_props *props = Registry();
  if (!props || !props->records || *index < 1 || *index > props->count) return nullptr;
  return &props->records[*index - 1];
}

void thcheckfluid_(int *index) {
  InitGlobalThhPropsIfNecessary();
  th_fluid_props *props = Registry();
  // This test precedes the -1 case, so lowest_index is read once at least one fluid has set it.
  if (props->count == 0) {
    tvkfprintf(stderr, "\nThermoFluid Data not set, TH FLUID submodel");
    tvkfprintf(stderr, "\nTFFDx should be included in your circuit.\n");
    TvkExit(1);
  }
  if (*index == -1) {
    *index = props->lowest_index;
    return;
  }
  if (*index >= 1 && *index <= props->count && props->records[*index - 1].defined) return;
  tvkfprintf(stderr, "\nThermoFluid %d not set. You should define", *index);
  tvkfprintf(stderr, "\nthis fluid in a TH FLUID submodel TFFDx.\n");
  TvkExit(1);
}

// Answers without ending the run or creating the registry. Once fluids exist, an index below 1
// gives 1, while an index above count or a gap gives 0.
int thcheckind_(int *index) {
  th_fluid_props *props = Registry();
  if (!props || !props->records || props->count == 0) return 0;
  if (*index < 1) return 1;
  if (*index > props->count) return 0;
  return props->records[*index - 1].defined ? 1 : 0;
}

int thcheckptnode_(thh_node *node) {
  th_fluid_props *props = Registry();
  if (!props || props->no_test) return 0;
  th_fluid *f = node->fluid;
  // The node holds a pointer, so the clamp to absolute zero changes the temperature variable it
  // points to.
  if (*node->t < -273.15) *node->t = -273.15;
  const double p = *node->p, T = *node->t;
  int result = 0;
  // A limit counts until its warning has been shown; later violations of the same limit give 0.
  if (!f->pmin_shown && p < f->pmin) result = 1;
  if (!f->pmax_shown && p > f->pmax) result = 1;
  if (!f->tmin_shown && T < f->tmin) result = 1;
  if (!f->tmax_shown && T > f->tmax) result = 1;
  if (result == 0) return 0;
  // When getofg_() is not 0, no warning is printed and no flag is set, so the same violation is
  // reported again by the next call.
  if (getofg_() == 0) {
    if (!f->pmin_shown && p < f->pmin) {
      display_warning(node, "\nMinimum pressure has been reached\n");
      f->pmin_shown = 1;
    } else if (!f->pmax_shown && p > f->pmax) {
      display_warning(node, "\nMaximum pressure has been reached\n");
      f->pmax_shown = 1;
    }
    if (!f->tmin_shown && T < f->tmin) {
      display_warning(node, "\nMinimum temperature has been reached\n");
      f->tmin_shown = 1;
    } else if (!f->tmax_shown && T > f->tmax) {
      display_warning(node, "\nMaximum temperature has been reached\n");
      f->tmax_shown = 1;
    }
    tvkfprintf(stderr, "This warning will not be displayed again\n");
  }
  disloc_(&result);
  return result;
}

// The shown flags belong to the fluid record, so a warning given here also silences the one for
// the nodes of that fluid.
int thcheckpt_(double *p, double *T, int *index) {
  thh_node node;
  tfnodepti_(&node, p, T, index);
  return thcheckptnode_(&node);
}

int SetCStr(char **dst, const char *src) {
  if (*dst == src) return 0;
  const size_t length = std::strlen(src);
  // Room is judged by the length of the present text. "abcdef" is overwritten in place by "abc",
  // but a following "abcd" allocates anew. memmove is needed because src may point into the old
  // text.
  if (*dst && std::strlen(*dst) >= length) {
    std::memmove(*dst, src, length + 1);
    return 0;
  }
  char *copy = static_cast<char *>(std::malloc(length + 1));
  // On failure the old text stays in place and owned by *dst, and the caller gets -1.
  if (!copy) return -1;
  std::memcpy(copy, src, length + 1);
  std::free(*dst);
  *dst = copy;
  return 0;
}

th_fluid_props *get_thh_props(void) { return Registry(); }

int get_no_test(void) {
  th_fluid_props *props = get_thh_props();
  return props ? props->no_test : 0;
}

// Returns value even when there is no registry to store it in.
int set_no_test(int value) {
  if (th_fluid_props *props = get_thh_props()) props->no_test = value;
  return value;
}

void display_error_or_warning(thh_node *node, int is_warning, const char *text) {
  // This also silences errors, so display_error_and_exit can return and its callers need a usable
  // value to go on with.
  if (get_no_test()) return;
  tvkfprintf(stderr, "%s", text);
  const char *kind = is_warning ? "Warning" : "Error";
  if (node && node->name[0])
    tvkfprintf(stderr, "%s in %s instance %d\n", kind, node->name, node->instance);
  else if (node && node->fi == 203)
    tvkfprintf(stderr, "\n%s in liquid water of Environmental Moist Air\n", kind);
  else
    tvkfprintf(stderr, "\n%s in Thermal Hydraulic fluid %d\n", kind, node ? node->fi : 0);
  if (!is_warning) TvkExit(1);
}

void display_warning(thh_node *node, const char *text) { display_error_or_warning(node, 1, text); }

void display_error_and_exit(thh_node *node, const char *text) {
  display_error_or_warning(node, 0, text);
}

int tfgetaeropt_(int *index) { return tvk::th::CheckedFluid(*index)->aeropt; }

// The pointers are nulled as they are freed, so clearing a record twice does no harm. The record
// itself and its defined flag stay.
void clearThFluid(th_fluid *fluid) {
  FreeOwnedText(&fluid->visc_str);
  FreeOwnedText(&fluid->lam_str);
  FreeOwnedText(&fluid->pvaph2T_str);
  FreeOwnedText(&fluid->pvapl2T_str);
  FreeOwnedText(&fluid->dynaera_str);
  FreeOwnedText(&fluid->dyndiss_str);
}

void ReInitThhFluidProps(int, void *slot) {
  void **cell = static_cast<void **>(slot);
  auto *props = static_cast<th_fluid_props *>(*cell);
  if (!props) return;
  // The end hooks may still read the registry; it is released after them,
  // also when one of them ends the run.
  struct Release {
    void **cell;
    th_fluid_props *props;
    ~Release() {
      if (props->records) {
        for (int i = 0; i < props->count; ++i) clearThFluid(&props->records[i]);
        std::free(props->records);
      }
      std::free(props);
      *cell = nullptr;
    }
  } release{cell, props};
  if (props->records) {
    for (int i = 1; i <= props->count; ++i) {
      // The record is fetched afresh on each pass, so a hook that makes the array move leaves no
      // stale pointer here.
      th_fluid *fluid = &props->records[i - 1];
      if (fluid->defined == 1 && fluid->has_end_hook && fluid->end_hook) {
        // The hook receives a copy and cannot disturb the loop counter.
        int index = i;
        fluid->end_hook(&index);
      }
    }
  }
}

// Yields a getter and a setter per listed field, for example tf_get_gamma_ from a field gamma. The
// setters store the value without any range check.
#define TH_FLUID_DEFINE_ACCESSORS(type, field)                     \
  type tf_get_##field##_(th_fluid *fluid) { return fluid->field; } \
  void tf_set_##field##_(th_fluid *fluid, type value) { fluid->field = value; }
#define TH_FLUID_DEFINE_DOUBLE(field) TH_FLUID_DEFINE_ACCESSORS(double, field)
#define TH_FLUID_DEFINE_INT(field) TH_FLUID_DEFINE_ACCESSORS(int, field)
TH_FLUID_DOUBLE_FIELDS(TH_FLUID_DEFINE_DOUBLE)
TH_FLUID_INT_FIELDS(TH_FLUID_DEFINE_INT)
#undef TH_FLUID_DEFINE_DOUBLE
#undef TH_FLUID_DEFINE_INT
#undef TH_FLUID_DEFINE_ACCESSORS

char *tf_get_name_(th_fluid *fluid) { return fluid->name; }
void tf_set_name_(th_fluid *fluid, const char *text) {
  // A longer name is cut at TH_FLUID_NAME_LENGTH characters. strncpy then writes no terminator, so
  // the next line adds it, and the field needs one byte more than that length.
  std::strncpy(fluid->name, text ? text : "", TH_FLUID_NAME_LENGTH);
  fluid->name[TH_FLUID_NAME_LENGTH] = '\0';
}

// The setter hands the heap text over to the record; the getter lends the record's own pointer,
// which holds until the next set or the release of the registry.
#define TH_FLUID_DEFINE_TEXT(getter, setter, field)      \
  char *getter(th_fluid *fluid) { return fluid->field; } \
  void setter(th_fluid *fluid, char *text) { TakeText(&fluid->field, text); }
TH_FLUID_DEFINE_TEXT(tf_get_visc_str_, tf_set_visc_str_, visc_str)
TH_FLUID_DEFINE_TEXT(tf_get_lam_str_, tf_set_lam_str_, lam_str)
TH_FLUID_DEFINE_TEXT(tf_get_pvaph2T_str, tf_set_pvaph2T_str_, pvaph2T_str)
TH_FLUID_DEFINE_TEXT(tf_get_pvapl2T_str, tf_set_pvapl2T_str_, pvapl2T_str)
TH_FLUID_DEFINE_TEXT(tf_get_dynaera_str_, tf_set_dynaera_str_, dynaera_str)
TH_FLUID_DEFINE_TEXT(tf_get_dyndiss_str_, tf_set_dyndiss_str_, dyndiss_str)
#undef TH_FLUID_DEFINE_TEXT

}  // extern "C"
