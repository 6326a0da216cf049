// Fluids defined by user code, vapour-pressure laws of temperature and the
// reader of a file name or expression line.
#include "libraries/thermal_hydraulic/th_user.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_cavitation.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "libraries/thermal_hydraulic/th_laws_internal.h"
#include "runtime/parameters/expression_objects.h"

namespace {

using tvk::th::CheckedFluid;
using tvk::th::kPatm;

// The defaults every fluid defined by hooks starts from.
void SetUserDefaults(th_fluid *f, int is_userd, int scavtype) {
  // The value 2.0 also acts as a switch: cavitationparam_ zeroes its outputs when a fluid has a
  // density hook and this degree. thhpusercav_ replaces it with 20.0, which turns the real
  // calculation on.
  f->degree = 2.0;
  f->is_userd = is_userd;
  f->scavtype = scavtype;
  f->thh_mode = 1;
  f->inittemp = 1;
  f->aeropt = 1;
  f->aeratau = 0.001;
  f->disstau = 0.1;
  f->rhoref = 1000.0;
  f->xmair = 1e-5;
  // Pressures in the record are in Pa, so this is 2500 barA, the same as pmax. It is the ceiling
  // for the pvaph law until thh_reset_psat_ lowers it.
  f->psat = 2.5e8;
  // This pair stands in for a missing law in thh_reset_pvap_, so it has to keep pvapl below pvaph:
  // 0.4 barA against 0.5 barA.
  f->pvaph = 50000.0;
  f->pvapl = 40000.0;
  f->ambt = 20.0;
  f->tmin = 0.0;
  f->tmax = 100.0;
  f->pmax = 2.5e8;
  f->p0 = f->p0eos = f->p0cporcs = f->pref = kPatm;
  f->tref = 20.0;
  f->href = 0.0;
  f->sref = 0.0;
  f->rhoair = 1.2;
  f->rhovap = 1.2;
  f->cpair = 1004.0;
  f->cpvap = 1850.0;
  f->gamma = 1.4;
  f->lambdaair = 0.026;
  f->lambdavap = 0.017;
  f->solubility_opt = 1;
  f->solubility = 0.09;
}

// One law of temperature [degC] giving a pressure [barA].
int CreateVapourPressureLaw(char *text) {
  // A text that does not fit gets the same -1 that thh_reset_pvap_ reads as "no law for this
  // pressure", so no handle is created for it.
  if (!tvk::th::TableFitsLaw(text, 1, "T", false)) return -1;
  static const char *const names[] = {"T"};
  int dimension = 1, count = 1, interpolation = 3, disc = 0;
  int boundary[2] = {1, 1};
  int extrapolation[2] = {1, 1};
  double ends[2] = {0.0, 0.0};
  static const char *const units[] = {"barA", "degC"};
  return strinitu_(text, &dimension, const_cast<char **>(names), &count, &interpolation, boundary,
                   extrapolation, ends, &disc, const_cast<char **>(units));
}

// A result that is not finite counts as a failure even if streval_ reports success. The value
// returned is still in barA; thh_reset_pvap_ converts it to Pa.
double EvaluateVapourPressure(int handle, double T, const char *which, int index) {
  double argument = T, value = 0.0;
  if (streval_(&handle, &argument, &value) != 1 || !std::isfinite(value)) {
    // While the laws are sampled outside the integration (the tables built
    // at set-up) a law without a value is no error: the sample is NaN.
    if (get_no_test() != 0) return std::nan("");
    tvkfprintf(stderr,
               "Error while evaluating the %s law of the fluid with thermal hydraulic index %d "
               "at T = %f degC.\nTerminating the program.\n",
               which, index, T);
    TvkExit(1);
  }
  return value;
}

}  // namespace

namespace tvk::th {

// The line is consumed up to its newline even when it is too long, so the next read starts on a
// fresh line. An empty line gives an empty string, while null means the end of the file or an
// overlong line.
char *ReadPlainLine(FILE *file) {
  constexpr size_t kMaxLine = 2047;
  std::string line;
  int c = 0;
  bool any = false, tooLong = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    // One character above the limit is let in to leave room for a carriage return. A line of 2047
    // characters ending in CR LF is held as 2048 and shrinks back to 2047 below; 2048 real
    // characters are stored too, but fail the size test.
    if (line.size() <= kMaxLine)
      line.push_back(char(c));
    else
      tooLong = true;
  }
  if (!any) return nullptr;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (tooLong || line.size() > kMaxLine) {
    tvkfprintf(stderr,
               "\nA line of more than %zu characters cannot be a name, a file name or an "
               "expression.\n",
               kMaxLine);
    return nullptr;
  }
  char *copy = static_cast<char *>(std::malloc(line.size() + 1));
  if (!copy) MemoryError("GetFileNameFromText");
  std::memcpy(copy, line.c_str(), line.size() + 1);
  return copy;
}

}  // namespace tvk::th

extern "C" {

double tfuserdrho_(double *, double *, int *) { return 1.0; }
double tfuserdbm_(double *, double *, int *) { return 1.0; }
double tfuserdalpha_(double *, double *, int *) { return 1.0; }
double tfuserdmu_(double *, double *, int *) { return 1.0; }
double tfuserdlam_(double *, double *, int *) { return 1.0; }
double tfuserdcp_(double *, double *, int *) { return 1.0; }
double tfuserdh_(double *, double *, int *) { return 1.0; }
double tfuserds_(double *, double *, int *) { return 1.0; }

th_fluid *thhpuserd_(int index, thh_point_hook_cav rho, thh_point_hook spare1,
                     thh_point_hook spare2, thh_point_hook_cav mu, thh_point_hook cp,
                     thh_point_hook lam, thh_point_hook_cav bm, thh_point_hook alpha,
                     thh_point_hook h) {
  // The entry has to be created before CheckedFluid looks it up and the hooks are stored in it.
  thCreateFluidProp(index);
  th_fluid *f = CheckedFluid(index);
  f->userd_rho = rho;
  f->userd_spare1 = spare1;
  f->userd_spare2 = spare2;
  f->userd_mu = mu;
  f->userd_cp = cp;
  f->userd_lam = lam;
  f->userd_bm = bm;
  f->userd_alpha = alpha;
  f->userd_h = h;
  // The defaults overwrite gas and vapour data such as pvaph, gamma and degree, so thhpusercav_
  // has to be called after this function, not before it.
  SetUserDefaults(f, 2, 2);
  return f;
}

th_fluid *thhpuserd2_(int index, thh_point_hook_cav rho, thh_point_hook_cav mu, thh_point_hook cp,
                      thh_point_hook lam, thh_point_hook_cav bm, thh_point_hook alpha,
                      thh_point_hook h) {
  return thhpuserd_(index, rho, nullptr, nullptr, mu, cp, lam, bm, alpha, h);
}

th_fluid *thhpuserdnode_(int index, thh_node_hook rho, thh_node_hook mu, thh_node_hook cp,
                         thh_node_hook lam, thh_node_hook bm, thh_node_hook alpha, thh_node_hook h,
                         thh_node_hook s, thh_node_hook bms, thh_node_hook gamma,
                         thh_node_hook voidcontent) {
  thCreateFluidProp(index);
  th_fluid *f = CheckedFluid(index);
  f->userdnode_rho = rho;
  f->userdnode_mu = mu;
  f->userdnode_cp = cp;
  f->userdnode_lam = lam;
  f->userdnode_bm = bm;
  f->userdnode_alpha = alpha;
  f->userdnode_h = h;
  f->userdnode_s = s;
  f->userdnode_bms = bms;
  f->userdnode_gamma = gamma;
  f->userdnode_voidcontent = voidcontent;
  // Unlike the point-hook fluids, which start with model 2, a node-hook fluid starts without a
  // cavitation model until thhpusercav_ selects one.
  SetUserDefaults(f, 3, 0);
  return f;
}

// Replaces the gas and vapour defaults of a fluid, then derives the rest in a fixed order: vapour
// density from pvaph and mvap, reference density from an evaluation of the fluid, and last the air
// mass fraction, which needs that density.
th_fluid *thhpusercav_(thh_usercav data) {
  const int index = data.index;
  th_fluid *f = CheckedFluid(index);
  // The model number is tested before anything is written to the record.
  if (data.scavtype < 0 || data.scavtype > 3) {
    tvkfprintf(stderr,
               "\nThe cavitation and aeration model %d of thermal-hydraulic fluid # %d is unknown;"
               "\nexpected 0 (none), 1 (diesel cavitation), 2 or 3 (gas and vapour cavitation).\n",
               data.scavtype, index);
    TvkExit(1);
  }
  f->scavtype = data.scavtype;
  f->ambt = data.ambt;
  f->pvaph = data.pvaph;
  f->pvapl = data.pvapl;
  f->mvap = data.mvap;
  f->muair = data.muair;
  f->muvap = data.muvap;
  f->xair = data.xair / 100.0;
  f->gamma = data.gamma;
  // Stored once because cavitationparam_ uses it as the exponent of its pressure ratios; gamma 1.4
  // gives about 0.714.
  f->rgamma = 1.0 / f->gamma;
  f->rhoair = data.rhoair;
  f->degree = 20.0;
  // Ideal gas law at 0 degC, with 0.001 turning g/mol into kg/mol. For pvaph 50000 Pa and mvap 18
  // this is 50000 * 0.018 / (8.314 * 273.15), about 0.40 kg/m3.
  f->rhovap = f->pvaph * (f->mvap * 0.001) / (tvk::th::kGasConstant * tvk::th::kT0K);
  f->cpair = 1004.0;
  f->cpvap = 1850.0;
  f->lambdaair = 0.026;
  f->lambdavap = 0.017;
  f->solubility_opt = 1;
  f->solubility = 0.09;
  if (f->scavtype > 0 && !tvk::th::CheckGasData(f, index)) TvkExit(1);
  f->rhoref = 0.0;
  {
    // The inner block ends the lifetime of this object before the mass fraction is computed. The
    // reference state is kPatm and 0 degC.
    tvk::th::ReferenceEvaluation reference(index);
    reference.KeepInitRhoref();
    double p = kPatm, T = 0.0;
    int fi = index;
    (void)tfrhopti_(&p, &T, &fi);
    // Only the second cavitation model stores the reference density while
    // init_rhoref is raised; for any other model (or a fluid whose density
    // comes from a hook) it is the liquid-only density at the same state.
    f = CheckedFluid(index);
    if (f->init_rhoref) {
      f->rhoref = tfrholiqonlypti_(&p, &T, &fi);
      f = CheckedFluid(index);
      f->init_rhoref = 0;
    }
  }
  f = CheckedFluid(index);
  // Turns the air volume fraction into a mass fraction. With xair 0.09, rhoair 1.2 and rhoref 870
  // it is 0.108 / (0.108 + 791.7), about 1.4e-4.
  f->xmair = f->xair * f->rhoair / (f->xair * f->rhoair + (1.0 - f->xair) * f->rhoref);
  return f;
}

// Returns 0 on success and 2 if either law cannot be loaded. The laws are built from the fluid's
// own copies of the texts, not from the caller's strings.
int thh_set_pvap_laws_(const char *pvaph, const char *pvapl, int *index) {
  th_fluid *f = CheckedFluid(*index);
  tvk::th::CopyText(&f->pvaph2T_str, pvaph, "thh_set_pvap_laws_");
  tvk::th::CopyText(&f->pvapl2T_str, pvapl, "thh_set_pvap_laws_");
  int result = 0;
  // The remembered pressures belong to the previous laws; without this, a call at the same
  // temperature would bring them back.
  f->pvap_key_set = 0;
  f->pvaph2T = CreateVapourPressureLaw(f->pvaph2T_str);
  if (f->pvaph2T == -1) {
    tvkfprintf(stderr, "Error while loading pvaph2T string\n");
    result = 2;
  }
  // The second law is tried even if the first failed, so that one run reports both errors.
  f->pvapl2T = CreateVapourPressureLaw(f->pvapl2T_str);
  if (f->pvapl2T == -1) {
    tvkfprintf(stderr, "Error while loading pvapl2T string\n");
    result = 2;
  }
  if (result != 0) return result;
  // The vapour density below is defined at 0 degC, so pvaph is first brought to that temperature.
  // If no_pvap_reset is 1 the call changes nothing, and the density comes from the pvaph already
  // stored.
  double T = 0.0;
  result = thh_reset_pvap_(&T, index);
  if (result == 0) {
    f = CheckedFluid(*index);
    f->rhovap = f->pvaph * (f->mvap * 0.001) / (tvk::th::kGasConstant * tvk::th::kT0K);
  }
  return result;
}

// Brings pvaph and pvapl to temperature T. Every return gives 0, since a failed check goes to
// TvkExit instead of an error code.
int thh_reset_pvap_(double *T, int *index) {
  th_fluid_props *props = tvk::th::Registry();
  if (props && props->no_pvap_reset == 1) return 0;
  th_fluid *f = CheckedFluid(*index);
  if (f->pvaph2T == -1 && f->pvapl2T == -1) return 0;
  const bool noTest = get_no_test() != 0;
  // The laws at the temperature of their last evaluation: the same values,
  // already checked (or not to be checked now).
  if (f->pvap_key_set && f->pvap_key_T == *T && (f->pvap_key_checked || noTest)) {
    // The values are copied back because the record's pvaph and pvapl may have been overwritten
    // since, for example by thhpusercav_.
    f->pvaph = f->pvap_key_h;
    f->pvapl = f->pvap_key_l;
    return 0;
  }
  // Both pressures are compared in barA. A side without a law uses its stored constant, so 50000
  // Pa enters as 0.5.
  const double vh =
      f->pvaph2T == -1 ? f->pvaph / 1e5 : EvaluateVapourPressure(f->pvaph2T, *T, "pvaph", *index);
  const double vl =
      f->pvapl2T == -1 ? f->pvapl / 1e5 : EvaluateVapourPressure(f->pvapl2T, *T, "pvapl", *index);
  if (!noTest) {
    if (vl >= vh || vl < 0.0) {
      tvkfprintf(stderr,
                 "Error in vapor pressure definition for fluid with thermal hydraulic index %d\n",
                 *index);
      tvkfprintf(stderr,
                 "Expressions or databases given for pvapl and pvaph should guarantee 0 <= pvapl "
                 "<= pvaph for every temperature reachable in the system\n");
      tvkfprintf(stderr, "Though, for T = %f degC, pvapl = %f barA and pvaph = %f barA.\n", *T, vl,
                 vh);
      tvkfprintf(stderr, "Terminating the program.\n");
      TvkExit(1);
    }
    if (vh > f->psat / 1e5) {
      tvkfprintf(stderr,
                 "Error in vapor/saturation pressure definition for fluid with thermal hydraulic "
                 "index %d\n",
                 *index);
      tvkfprintf(stderr,
                 "Expression or database given for pvaph should guarantee pvaph <= psat for every "
                 "temperature reachable in the system\n");
      tvkfprintf(stderr,
                 "Though, for T = %f degC, pvaph (%f barA) is greater than psat (%f barA).\n", *T,
                 vh, f->psat / 1e5);
      tvkfprintf(stderr, "Terminating the program.\n");
      TvkExit(1);
    }
  }
  f->pvaph = vh * 1e5;
  f->pvapl = vl * 1e5;
  f->pvap_key_set = 1;
  // Values taken while tests are off may be NaN or out of order. Marking them unchecked forces a
  // new evaluation, with the checks, at the same temperature once tests are on again.
  f->pvap_key_checked = noTest ? 0 : 1;
  f->pvap_key_T = *T;
  f->pvap_key_h = f->pvaph;
  f->pvap_key_l = f->pvapl;
  return 0;
}

void thh_reset_psat_(double *psat, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->psat = *psat;
  f->pvap_key_set = 0;  // the laws are checked against psat
}

// Expands environment variables in the line and then looks for the file, first as given and then
// one directory up. If neither exists the text is returned as it stands, which lets an expression
// pass through.
char *GetFileNameFromText(FILE *file) {
  char *line = tvk::th::ReadPlainLine(file);
  if (!line) return nullptr;
  char *expanded = nullptr;
  CheckEnvVar(line, &expanded);
  std::string name = expanded ? expanded : line;
  std::free(expanded);
  std::free(line);
  std::error_code error;
  // The error_code overload does not throw on a file system error; text that cannot be looked up
  // simply counts as not found.
  if (!std::filesystem::exists(name, error)) {
    const std::string parent = "../" + name;
    if (std::filesystem::exists(parent, error)) name = parent;
  }
  char *copy = static_cast<char *>(std::malloc(name.size() + 4));
  if (!copy) MemoryError("GetFileNameFromText");
  std::memcpy(copy, name.c_str(), name.size() + 1);
  return copy;
}

void cavitationparam_(thh_node *node, double *rho, double *theta, double *dthetadp, double *phivap,
                      double *dphivapdp, double *rhoref, double *rhovap, double *liquid_ratio,
                      double *gas_ratio, double *vapour_ratio, double *mixture_density) {
  tvk::th::GuardPressure(node);
  th_fluid *f = node->fluid;
  // For these fluids every output is set to zero, so the caller never reads uninitialised values.
  if (f->userd_rho && f->degree == 2.0) {
    for (double *out : {theta, dthetadp, phivap, dphivapdp, rhoref, rhovap, liquid_ratio, gas_ratio,
                        vapour_ratio, mixture_density})
      *out = 0.0;
    return;
  }
  // The pressures must match the node's temperature before theta, phivap and the vapour ratio are
  // computed from the record.
  if (f->scavtype == 3) thh_reset_pvap_(node->t, &node->fi);
  *theta = tftheta_(node);
  *phivap = tfphivap_(node);
  *dthetadp = tfdthetadp_(node);
  *dphivapdp = tfdphivapdp_(node);
  f = node->fluid;
  *rhoref = f->rhoref;
  *rhovap = f->rhovap;
  // The ratios scale volumes from 0 degC and a reference pressure to the node's state by T / T0
  // and (p_ref / p)^(1/gamma). At 0 degC and half of kPatm, with xair 0.09 and gamma 1.4, the gas
  // ratio is 0.09 * 2^0.714, about 0.148. The vapour ratio applies the same scaling to the whole
  // liquid mass taken as vapour, with pvaph as reference pressure.
  const double TK = *node->t + tvk::th::kT0K;
  const double p = tvk::th::GasPressure(*node->p);
  *liquid_ratio = f->rhoref * (1.0 - f->xair) / *rho;
  *gas_ratio = f->xair * TK / tvk::th::kT0K * std::pow(kPatm / p, f->rgamma);
  *vapour_ratio = TK * ((1.0 - f->xair) * f->rhoref / f->rhovap) / tvk::th::kT0K *
                  std::pow(f->pvaph / p, f->rgamma);
  *mixture_density = (1.0 - f->xair) * f->rhoref + f->xair * f->rhoair;
}

}  // extern "C"
