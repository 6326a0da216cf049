// Registration of a fluid from characteristic data and the shared settings.
#include "libraries/thermal_hydraulic/th_register.h"

#include <cmath>
#include <cstdio>

#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/th_bode.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "libraries/thermal_hydraulic/th_laws_internal.h"
#include "libraries/thermal_hydraulic/th_user.h"
#include "runtime/parameters/expression.h"

namespace tvk::th {

// Evaluates the fluid at kPatm and 0 degC, so the record must already be defined and hold its
// volume law and gas data. For models 0, 2 and 3 the liquid-only density gives rhoref, and xmair
// turns the gas volume fraction into a mass fraction: with xair 0.01, rhoair 1.2 and rhoref 850,
// 0.012 / (841.5 + 0.012) is about 1.43e-5. Both callers hold a ReferenceEvaluation around the
// call.
void ComputeReferenceDensity(int index) {
  double p = kPatm, T = 0.0;
  th_fluid *fluid = DefinedFluid(index);
  const int scavtype = fluid->scavtype;
  if (scavtype == 0 || scavtype == 2 || scavtype == 3) {
    const double rhoref = tfrholiqonlypti_(&p, &T, &index);
    // The record is looked up again after the law has run, so the writes do not depend on a
    // pointer taken before it.
    fluid = DefinedFluid(index);
    fluid->rhoref = rhoref;
    fluid->xmair = fluid->xair * fluid->rhoair /
                   ((1.0 - fluid->xair) * fluid->rhoref + fluid->xair * fluid->rhoair);
  } else {
    // The second cavitation model stores the reference density itself
    // while init_rhoref is raised.
    (void)tfrhopti_(&p, &T, &index);
  }
}

// The tests form one chain, so the message names the first rule that fails. They are written as
// negated comparisons because a NaN makes a comparison false and is thus refused too. xair is a
// fraction here and is turned back into percent for the message. psat belongs to neither caller's
// input, so the vapour pressures are compared with the value the record already holds.
bool CheckGasData(const th_fluid *f, int index) {
  const char *reason = nullptr;
  if (!(f->gamma >= 1.0))
    reason = "the polytropic index gamma must be at least 1";
  else if (f->gamma == 1.0 && !(f->pref > 0.0))
    reason = "with gamma 1 the reference pressure must be positive";
  else if (!(f->rhoair > 0.0))
    reason = "the gas density must be positive";
  else if (!(f->mvap > 0.0))
    reason = "the vapour molar mass must be positive";
  else if (!(f->pvapl >= 0.0 && f->pvapl < f->pvaph && f->pvaph <= f->psat))
    reason = "the vapour pressures must satisfy 0 <= pvapl < pvaph <= psat";
  else if (!(f->xair >= 0.0 && f->xair < 1.0))
    reason = "the gas volume content must lie in [0, 100) %";
  else if (f->solubility_opt == 2 && !(f->solubility > 0.0 && f->rhoref > 0.0))
    reason = "a solubility law needs a positive solubility and reference density";
  if (!reason) return true;
  tvkfprintf(stderr,
             "\nThe gas and vapour data of thermal-hydraulic fluid # %d are refused: %s (gamma = "
             "%g, rhoair = %g, mvap = %g, pvapl = %g Pa, pvaph = %g Pa, psat = %g Pa, xair = %g "
             "%%).\n",
             index, reason, f->gamma, f->rhoair, f->mvap, f->pvapl, f->pvaph, f->psat,
             f->xair * 100.0);
  return false;
}

}  // namespace tvk::th

namespace {

using tvk::th::CheckedFluid;
using tvk::th::kGasConstant;
using tvk::th::kT0K;

// Ideal gas density p M / (R T) at the high vapour pressure; the factor 0.001 takes mvap from
// g/mol to kg/mol. With pvaph 1000 Pa, mvap 200, R 8.314 and 273.15 K this gives 200 / 2271, about
// 0.088 kg/m3. pvaph and mvap must be set first.
double VapourDensityAtReference(const th_fluid *f) {
  return f->pvaph * (f->mvap * 0.001) / (kGasConstant * kT0K);
}

bool IsCavitationModel(int scavtype) { return scavtype >= 0 && scavtype <= 3; }

// Prints the message and leaves the consequence to the caller: RegisterThFluidProp_ ends the
// program, initializeCavitationAerationModel_ returns 2.
void ScavtypeRefusal(int scavtype, int index) {
  tvkfprintf(stderr,
             "\nThe cavitation and aeration model %d of thermal-hydraulic fluid # %d is unknown;"
             "\nexpected 0 (none), 1 (diesel cavitation), 2 or 3 (gas and vapour cavitation).\n",
             scavtype, index);
}

// The enthalpy coefficients that make dh/dp = v - T dv/dT for the volume
// law, and the temperature part from the heat capacity at the definition
// point. The degree-2 volume law has no p^2 T term, so neither has h.
void DeriveEnthalpyCoefficients(th_fluid *f) {
  // K is the definition temperature in kelvin. With t the distance from it, T is t + K, so v = vs0
  // + vst t + vst2 t^2 gives v - T dv/dT = (vs0 - vst K) - 2 K vst2 t - vst2 t^2. These three
  // parts become hp, hpt and hpt2. With vs0 1e-3, vst 7e-7 and K 273.15, hp is about 8.09e-4.
  const double K = f->t0eos + kT0K;
  f->ht = f->cp0;
  // Integrating cp0 + cpt t + cpt2 t^2 over t brings in the divisors 2 and 3.
  f->ht2 = f->cpt / 2.0;
  f->ht3 = f->cpt2 / 3.0;
  f->hp = f->vs0 - f->vst * K;
  // The volume terms in p, p^2 and p^3 integrate to p^2/2, p^3/3 and p^4/4, hence the divisors of
  // hp2, hp3 and hp4; the mixed terms below follow the same pattern.
  f->hp2 = (f->vsp - f->vspt * K) / 2.0;
  const double vsp2t = f->degree == 2.0 ? 0.0 : f->vsp2t;
  f->hp3 = (f->vsp2 - vsp2t * K) / 3.0;
  f->hp4 = (f->vsp3 - f->vsp3t * K) / 4.0;
  f->hpt = -2.0 * K * f->vst2;
  f->hp2t = -2.0 * K * f->vspt2 / 2.0;
  f->hp3t = -2.0 * K * f->vsp2t2 / 3.0;
  f->hp4t = -2.0 * K * f->vsp3t2 / 4.0;
  f->hpt2 = -f->vst2;
  f->hp2t2 = f->vspt2 / -2.0;
  f->hp3t2 = f->vsp2t2 / -3.0;
  f->hp4t2 = f->vsp3t2 / -4.0;
}

// The record of a setting function, or null after the retrieval message.
th_fluid *SettingFluid(const char *function, int index, bool withPoint = false) {
  // On null the message has already been printed, so a caller just returns 2 without touching a
  // record.
  th_fluid *fluid = tvk::th::DefinedFluid(index);
  if (!fluid) tvk::th::RetrievalError(function, index, withPoint);
  return fluid;
}

// Falls smoothly from 1 at x = 0 to 0 at x = 1, with its first four derivatives zero at both ends.
// At x = 0.5 the bracket is 16 and y^5 is 1/32, which gives 0.5. x is not clamped: below 0 the
// value exceeds 1, and above 1 it is negative.
double Poly9(double x) {
  const double y = 1.0 - x;
  const double y2 = y * y;
  return (1.0 + x * (5.0 + x * (15.0 + x * (35.0 + x * 70.0)))) * y2 * y2 * y;
}
// The lower-order step from 1 to 0, with first and second derivatives zero at both ends. At x =
// 0.5 the bracket is 4 and y^3 is 1/8, again 0.5.
double Poly7(double x) {
  const double y = 1.0 - x;
  return (1.0 + x * (3.0 + x * (6.0 + x * (-28.0 + x * 56.0)))) * y * y * y;
}

}  // namespace

extern "C" {

// Reads a vector of 71 doubles: 0 and 1 are general, 2 to 58 hold the polynomial laws and 59 to 70
// the gas and vapour data. A degree of 200 skips the polynomial block, and with it the enthalpy
// coefficients and the reference density. Refused data end the program here rather than returning
// a code.
int RegisterThFluidProp_(double *data, const char *name, int index, int scavtype) {
  if (!IsCavitationModel(scavtype)) {
    ScavtypeRefusal(scavtype, index);
    TvkExit(1);
  }
  // The record has to be created before CheckedFluid can look it up.
  thCreateFluidProp(index);
  th_fluid *f = CheckedFluid(index);
  tf_set_name_(f, name);
  f->scavtype = scavtype;
  f->ambt = data[0];
  f->degree = data[1];
  const bool polynomial = f->degree != 200.0;
  if (polynomial && f->degree != 2.0 && f->degree != 20.0) {
    tvkfprintf(stderr, "\nThe file parameter in submodel TFFDx instance %d", index);
    tvkfprintf(stderr, "\nis not a fluid characteristic file.\n");
    TvkExit(1);
  }
  if (polynomial) {
    // One definition point serves the general, volume and heat capacity laws;
    // registerDefinitionPointEos_ and registerDefinitionPointCporcs_ can move them apart later.
    f->p0 = f->p0eos = f->p0cporcs = data[2];
    f->t0 = f->t0eos = f->t0cporcs = data[3];
    f->vs0 = data[4];
    f->mu0 = data[5];
    f->cp0 = data[6];
    f->lam0 = data[7];
    f->pmin = data[8];
    f->pmax = data[9];
    f->tmin = data[10];
    f->tmax = data[11];
    double *volume[] = {&f->vst, &f->vst2, &f->vsp, &f->vspt, &f->vsp2};
    // The volume, heat capacity and conductivity coefficients come relative to their base value
    // and are stored multiplied by it, so vs0, cp0 and lam0 must be read first. With vs0 1.2e-3,
    // an entry of 7e-4 is stored as 8.4e-7. The viscosity coefficients are stored as they come.
    for (int i = 0; i < 5; ++i) *volume[i] = data[12 + i] * f->vs0;
    f->mut = data[17];
    f->mut2 = data[18];
    f->mup = data[19];
    f->cpt = data[20] * f->cp0;
    f->cpt2 = data[21] * f->cp0;
    f->cppt = data[22] * f->cp0;
    f->cpp = data[23] * f->cp0;
    f->lamt = data[24] * f->lam0;
    f->lamt2 = data[25] * f->lam0;
    // The order of this pointer list is the order of the data vector (26 to 31); moving an entry
    // would load a coefficient into the wrong term. The same holds for the other lists.
    double *volume2[] = {&f->vsp2t, &f->vsp2t2, &f->vspt2, &f->vsp3, &f->vsp3t, &f->vsp3t2};
    for (int i = 0; i < 6; ++i) *volume2[i] = data[26 + i] * f->vs0;
    f->mupt = data[32];
    double *viscosity[] = {&f->mup2,   &f->mup2t, &f->mup2t2, &f->mupt2,  &f->mup3,  &f->mup3t,
                           &f->mup3t2, &f->mut3,  &f->mupt3,  &f->mup2t3, &f->mup3t3};
    for (int i = 0; i < 11; ++i) *viscosity[i] = data[33 + i];
    double *conductivity[] = {&f->lamp,   &f->lampt, &f->lamp2,  &f->lamp2t, &f->lamp2t2,
                              &f->lampt2, &f->lamp3, &f->lamp3t, &f->lamp3t2};
    for (int i = 0; i < 9; ++i) *conductivity[i] = data[44 + i] * f->lam0;
    double *heat[] = {&f->cpp2, &f->cpp2t, &f->cpp3, &f->cpp3t, &f->cpp4, &f->cpp4t};
    for (int i = 0; i < 6; ++i) *heat[i] = data[53 + i] * f->cp0;
  }
  // The data give the gas content in percent; the record keeps a fraction.
  f->xair = data[59] * 0.01;
  f->gamma = data[60];
  f->rgamma = 1.0 / f->gamma;
  f->muair = data[61];
  f->pvaph = data[62];
  f->pvapl = data[63];
  f->muvap = data[64];
  f->mvap = data[65];
  f->rhoair = data[66];
  f->cpair = data[67];
  f->cpvap = data[68];
  f->lambdaair = data[69];
  f->lambdavap = data[70];
  // Needs pvaph and mvap from the lines above.
  f->rhovap = VapourDensityAtReference(f);
  // Model 0 skips this check, so its gas data are stored unchecked.
  if (scavtype > 0 && !tvk::th::CheckGasData(f, index)) TvkExit(1);
  if (polynomial) {
    // Needs t0eos and the scaled volume and heat capacity coefficients, hence its place after the
    // whole vector has been read.
    DeriveEnthalpyCoefficients(f);
    tvk::th::ReferenceEvaluation reference(index);
    tvk::th::ComputeReferenceDensity(index);
  }
  return tfcheckfluidpointers();
}

// Fluid indices start at 1 while the returned records are addressed from 0, hence index - 1. The
// value 1 also makes tfcreate_isentropic_temp_node_ return without building a table.
double tfsetuserd_(int index) {
  thCreateFluidProp(index)[index - 1].is_userd = 1;
  return 0.0;
}

void registerFluidName_(const char *name, int *index) { tf_set_name_(CheckedFluid(*index), name); }

void registerDefinitionPointEos_(double *point, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->p0 = f->p0eos = point[0];
  f->t0 = f->t0eos = point[1];
}

// Moves the heat capacity point alone; p0, t0 and the volume law's point stay as they are.
void registerDefinitionPointCporcs_(double *point, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->p0cporcs = point[0];
  f->t0cporcs = point[1];
}

// The order is pmin, pmax, tmin, tmax. The spline builders take their axes from these bounds when
// they run, so a later change does not reach a table already built.
void registerBoundaries_(double *bounds, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->pmin = bounds[0];
  f->pmax = bounds[1];
  f->tmin = bounds[2];
  f->tmax = bounds[3];
}

// Must come before the two offset functions, which evaluate the laws at pref and tref. pref must
// also be positive when gamma is 1, or CheckGasData refuses the gas data.
void setReferenceState_(double *pref, double *tref, double *href, double *sref, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->pref = *pref;
  f->tref = *tref;
  f->href = *href;
  f->sref = *sref;
}

// Reads seven values from law and three from cp.
void registerBodeThermodynamicProp_(double *law, int *cporcs, double *cp, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->rhob = law[0];
  f->alph = law[1];
  f->A = law[2];
  f->B1 = law[3];
  f->B2 = law[4];
  f->B3 = law[5];
  f->B4 = law[6];
  f->cporcs = *cporcs;
  f->cporcs00 = cp[0];
  f->cporcs0t = cp[1];
  f->cporcs0t2 = cp[2];
}

// Takes 16 absolute coefficients. mupt sits at position 4 here, directly after mup, and the
// remaining eleven follow in the order of the list.
void registerPolynomialViscosity_(double *c, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->mu0 = c[0];
  f->mut = c[1];
  f->mut2 = c[2];
  f->mup = c[3];
  f->mupt = c[4];
  double *rest[] = {&f->mup2,   &f->mup2t, &f->mup2t2, &f->mupt2,  &f->mup3,  &f->mup3t,
                    &f->mup3t2, &f->mut3,  &f->mupt3,  &f->mup2t3, &f->mup3t3};
  for (int i = 0; i < 11; ++i) *rest[i] = c[5 + i];
}

// Takes 12 values: the base conductivity, then eleven coefficients relative to it, which are
// stored multiplied by c[0].
void registerPolynomialThermalConductivity_(double *c, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->lam0 = c[0];
  double *rest[] = {&f->lamt,    &f->lamt2,  &f->lamp,  &f->lampt,  &f->lamp2,  &f->lamp2t,
                    &f->lamp2t2, &f->lampt2, &f->lamp3, &f->lamp3t, &f->lamp3t2};
  for (int i = 0; i < 11; ++i) *rest[i] = c[0] * c[1 + i];
}

int registerViscosityAsFilenameOrExpression_(int *visctype, const char *text, int *index) {
  th_fluid *f = CheckedFluid(*index);
  // An unknown kind is refused before the record is changed.
  if (!tvk::th::AcceptedViscosityKind(*visctype, *index)) return 2;
  f->visctype = *visctype;
  // viscdata records where the viscosity comes from: 2 for a file or expression, 3 for the DIN
  // law.
  f->viscdata = 2;
  tvk::th::CopyText(&f->visc_str, text, "registerFilenameOrExpressionAsViscosity");
  f->visc_ind = tvk::th::CreateViscosityObject(f->visc_str, f->visctype);
  return f->visc_ind == -1 ? 2 : 0;
}

int registerThermalConductivityAsFilenameOrExpression_(const char *text, int *index) {
  th_fluid *f = CheckedFluid(*index);
  f->lamdata = 2;
  tvk::th::CopyText(&f->lam_str, text, "registerThermalConductivityAsFilenameOrExpression");
  f->lam_ind = tvk::th::CreateConductivityObject(f->lam_str);
  return f->lam_ind == -1 ? 2 : 0;
}

// Fits log10(log10(nu + c)) = dina - dinb log10(T), with nu in mm2/s and T in kelvin, through two
// points. For 46 mm2/s at 40 degC, 6.8 mm2/s at 100 degC and c 0.7, the double logarithms are
// 0.2225 and -0.0580, so dinb is about 3.68 and dina about 9.42.
int initializeDINViscosity_(double *T1, double *nu1, double *T2, double *nu2, double *c,
                            int *index) {
  th_fluid *f = CheckedFluid(*index);
  const double w1 = *nu1 * 1e6 + *c, w2 = *nu2 * 1e6 + *c;
  // The shifted viscosity must exceed 1 because the inner logarithm has to be positive for the
  // outer one. Equal temperatures would make the slope divide by zero. NaN input fails these
  // comparisons, and a refusal comes before the first write.
  const bool ok = *T1 != *T2 && *T1 > -273.15 && *T2 > -273.15 && w1 > 1.0 && w2 > 1.0 &&
                  std::isfinite(w1) && std::isfinite(w2);
  if (!ok) {
    tvkfprintf(stderr,
               "\nThe DIN viscosity data of thermal-hydraulic fluid # %d are refused:"
               "\nthe two temperatures must differ and lie above -273.15 degC, and each"
               "\nviscosity in mm2/s plus the shift must exceed 1"
               " (T1 = %g degC, nu1 = %g m2/s, T2 = %g degC, nu2 = %g m2/s, c = %g).\n",
               *index, *T1, *nu1, *T2, *nu2, *c);
    return 2;
  }
  f->viscdata = 3;
  f->dinc = *c;
  const double a = std::log10(std::log10(*c + *nu1 * 1e6));
  const double b = std::log10(std::log10(*nu2 * 1e6 + *c));
  const double l1 = std::log10(*T1 + 273.15);
  const double l2 = std::log10(*T2 + 273.15);
  f->dinb = (a - b) / (l2 - l1);
  f->dina = a + l1 * f->dinb;
  return 0;
}

int initializeTHH2Parameters_(double *ambt, int *thh_mode, int *inittemp, int *index) {
  // An undefined fluid is passed over silently here, since tfsetmode_ reports it and returns 2.
  if (th_fluid *f = tvk::th::DefinedFluid(*index)) f->ambt = *ambt;
  const int mode = tfsetmode_(index, thh_mode);
  if (mode == 2) return 2;
  // Runs after tfsetmode_ because its warning depends on the stored thh_mode. The result is the
  // more serious of the two codes.
  const int init = tfsetinittemp_(index, inittemp);
  if (init == 2) return 2;
  return mode > init ? mode : init;
}

int tfsetmode_(int *index, int *thh_mode) {
  th_fluid *f = SettingFluid("tfsetmode", *index);
  if (!f) return 2;
  if (*thh_mode >= 1 && *thh_mode <= 3) {
    f->thh_mode = *thh_mode;
    return 0;
  }
  tvkfprintf(stderr, "Error in tfsetmode.\n");
  tvkfprintf(stderr,
             "Wrong value used to set thh_mode in th_fluid structure of thermal-hydraulic fluid "
             "# %d.\n",
             *index);
  tvkfprintf(stderr, "Please check your input value, expected value is between 1 and 3.\n");
  return 2;
}

int tfsetinittemp_(int *index, int *inittemp) {
  th_fluid *f = SettingFluid("tfsetinittemp", *index);
  if (!f) return 2;
  if (*inittemp != 1 && *inittemp != 2) {
    tvkfprintf(stderr, "Error in tfsetinittemp.\n");
    tvkfprintf(stderr,
               "Wrong value used to set inittemp in th_fluid structure of thermal-hydraulic "
               "fluid # %d.\n",
               *index);
    tvkfprintf(stderr, "Please check your input value, expected value is 1 or 2.\n");
    return 2;
  }
  f->inittemp = *inittemp;
  // The value is already stored at this point. The warning, code 1, is for a global initial
  // temperature (1) outside thh_mode 1 when initnec_ returns 0.
  if (initnec_() || f->thh_mode == 1 || *inittemp != 1) return 0;
  tvkfprintf(stderr,
             "You tried to use a global initialization of temperature \nconcurrently with a "
             "'continuation run' or a run with 'use old final values'.\nThis could be "
             "contradictory with the results of your initial run.\n");
  tvkfprintf(stderr, "Prefer local temperature initialization instead.\n");
  return 1;
}

// Replaces the gas and vapour data in one step, then updates what depends on them: the reference
// density, the vapour pressure laws of model 3 and the aeration settings. The result is the
// highest code of the last two steps.
int initializeCavitationAerationModel_(int *scavtype, double *xair, double *gamma, double *muair,
                                       double *pvaph, double *pvapl, double *muvap, double *mvap,
                                       double *rhoair, double *cpair, double *cpvap,
                                       double *lambdaair, double *lambdavap, const char *pvaph2T,
                                       const char *pvapl2T, int *aeropt, double *aeratau,
                                       double *disstau, int *index) {
  th_fluid *f = CheckedFluid(*index);
  if (!IsCavitationModel(*scavtype)) {
    ScavtypeRefusal(*scavtype, *index);
    return 2;
  }
  // The data are checked on a copy; a refusal leaves the record as it was.
  th_fluid candidate = *f;
  candidate.scavtype = *scavtype;
  // Without a cavitation model the gas content is forced to 0, whatever was passed in.
  candidate.xair = *scavtype != 0 ? *xair * 0.01 : 0.0;
  candidate.gamma = *gamma;
  candidate.rgamma = 1.0 / candidate.gamma;
  candidate.muair = *muair;
  candidate.pvaph = *pvaph;
  candidate.pvapl = *pvapl;
  candidate.muvap = *muvap;
  candidate.mvap = *mvap;
  candidate.rhoair = *rhoair;
  candidate.cpair = *cpair;
  candidate.cpvap = *cpvap;
  candidate.lambdaair = *lambdaair;
  candidate.lambdavap = *lambdavap;
  candidate.rhovap = VapourDensityAtReference(&candidate);
  if (*scavtype > 0 && !tvk::th::CheckGasData(&candidate, *index)) return 2;
  *f = candidate;
  {
    // Needs the new record in place, since the density laws read scavtype, xair and rhoair from
    // it.
    tvk::th::ReferenceEvaluation reference(*index);
    tvk::th::ComputeReferenceDensity(*index);
  }
  int result = 0;
  if (*scavtype == 3) result = thh_set_pvap_laws_(pvaph2T, pvapl2T, index);
  // Comes after the new record is stored because it tests the new scavtype. A code of 2 from this
  // call or the one above therefore leaves the new gas data in place.
  const int dynamics = tfsetaerdyn_(aeropt, aeratau, disstau, index);
  return dynamics > result ? dynamics : result;
}

// Checks the range, then the option against the cavitation model, then the time constants, and
// stores the three values together once they have passed. The time constants must be positive even
// for option 1.
int tfsetaerdyn_(int *aeropt, double *aeratau, double *disstau, int *index) {
  th_fluid *f = SettingFluid("tfsetaerdyn", *index);
  if (!f) return 2;
  int option = *aeropt;
  if (option < 1 || option > 3) {
    tvkfprintf(stderr, "Error in tfsetaerdyn.\n");
    tvkfprintf(stderr,
               "The value %d of aeration/dissolution is unknown; expected 1 (constant gas "
               "content), 2 (gas transport) or 3 (gas transport and dynamics).\nPlease check "
               "your input values for thermal-hydraulic fluid # %d.\n",
               option, *index);
    return 2;
  }
  if (f->scavtype == 0 && option > 1) {
    tvkfprintf(stderr,
               "The value of aeration/dissolution is currently set to \"%s\" for "
               "thermal-hydraulic fluid # %d.\n",
               option == 2 ? "gas transport" : "gas transport and dynamics", *index);
    tvkfprintf(stderr,
               "This is not compatible with the current cavitation and aeration model "
               "(\"none\").\nThe value of aeration/dissolution has been reset to \"constant gas "
               "content\" ");
    // This case is corrected rather than refused: with model 0 and option 3, option 1 is stored
    // and the result is 0 if the time constants are positive.
    option = 1;
  }
  if (option == 3 && f->scavtype == 1) {
    tvkfprintf(stderr, "Error in tfsetaerdyn.\n");
    tvkfprintf(stderr,
               "It is not possible to select gas transport and dynamics with diesel "
               "cavitation\nThere is no dissolved air with diesel cavitation option, thus no "
               "dynamics could be considered.\nPlease check your input values for "
               "thermal-hydraulic fluid # %d.\n",
               *index);
    return 2;
  }
  if (*aeratau > 0.0 && *disstau > 0.0) {
    f->aeropt = option;
    f->aeratau = *aeratau;
    f->disstau = *disstau;
    return 0;
  }
  tvkfprintf(stderr, "Error in tfsetaerdyn.\n");
  tvkfprintf(stderr,
             "The aeration and cavitation time constants must be positive.\nPlease check your "
             "input values for thermal-hydraulic fluid # %d.\n",
             *index);
  return 2;
}

int tfsetsolubility_(int *solubility_opt, double *solubility, int *index) {
  th_fluid *f = SettingFluid("tfsetsolubility", *index);
  if (!f) return 2;
  // The solubility law is kept for model 2 with gas transport; otherwise the option silently
  // becomes 1. Since this reads scavtype and aeropt, the model and tfsetaerdyn_ must be set first.
  const int option = (f->scavtype == 2 && f->aeropt > 1) ? *solubility_opt : 1;
  // tfpsat_ divides by a factor built from the solubility and by rhoref, so both must be positive
  // before option 2 is stored.
  if (option == 2 && !(*solubility > 0.0 && f->rhoref > 0.0)) {
    tvkfprintf(stderr, "Error in tfsetsolubility.\n");
    tvkfprintf(stderr,
               "A solubility law needs a positive solubility (%g) and reference density (%g) for "
               "thermal-hydraulic fluid # %d.\n",
               *solubility, f->rhoref, *index);
    return 2;
  }
  f->solubility = *solubility;
  f->solubility_opt = option;
  return 0;
}

int tfsetdynaeradiss_(int *dyn_opt, const char *aeration, const char *dissolution, int *index) {
  th_fluid *f = SettingFluid("tfsetdynaeradiss", *index, true);
  if (!f) return 2;
  // User laws apply to models 2 and 3 with gas dynamics (aeropt 3). Other cases fall back to
  // dyn_opt 1 and count as success, without looking at the expressions.
  if (*dyn_opt != 2 || f->scavtype < 2 || f->aeropt != 3) {
    f->dyn_opt = 1;
    return 0;
  }
  f->dyn_opt = 2;
  // These are the variable names the two expressions may use; their number must match the 5 passed
  // to CheckExpression.
  static const char *const names[] = {"p", "psat", "xu", "xueq", "T"};
  struct Law {
    char **text;
    int32_t *handle;
    const char *source;
  } laws[] = {{&f->dynaera_str, &f->dynaera_ind, aeration},
              {&f->dyndiss_str, &f->dyndiss_ind, dissolution}};
  // Aeration is handled first, and an expression that cannot be interpreted ends the loop, so a
  // bad aeration law leaves the dissolution law unread.
  for (Law &law : laws) {
    tvk::th::CopyText(law.text, law.source, "tfsetdynaeradiss_");
    *law.handle = CheckExpression(*law.text, 5, const_cast<char **>(names));
    if (*law.handle == -1) {
      tvkfprintf(stderr, "Cannot interpret expression '%s' for thermal-hydraulic fluid # %d.\n",
                 *law.text, *index);
      return 2;
    }
    const int off = 0;
    int handle = *law.handle;
    exphandledisc_(&handle, &off);
  }
  return 0;
}

// The offset is what must be added to the law's value at pref and tref to give href: if the law
// gives 5000 and href is 0, it is -5000. It is a snapshot, to be computed again when the reference
// state or the law changes.
void compute_enthalpy_offset_for_liquid_(int *index) {
  th_fluid *f = CheckedFluid(*index);
  double p = f->pref, T = f->tref;
  thh_node node;
  tfnodepti_(&node, &p, &T, index);
  const double h = tvk::th::EnthalpyLaw(&node, 0, false);
  CheckedFluid(*index)->hoffset = CheckedFluid(*index)->href - h;
}

// Same scheme as the enthalpy offset, with the entropy law and sref.
void compute_entropy_offset_for_liquid_(int *index) {
  th_fluid *f = CheckedFluid(*index);
  double p = f->pref, T = f->tref;
  thh_node node;
  tfnodepti_(&node, &p, &T, index);
  const double s = tvk::th::EntropyLaw(&node, 0, false);
  CheckedFluid(*index)->soffset = CheckedFluid(*index)->sref - s;
}

double tfhoffsetnode_(thh_node *node) { return node->fluid->hoffset; }
double tfhoffsetid_(double *id) { return tfhoffsetnode_(tvk::th::NodeOfId(id, "tfhoffsetid_")); }

// With solubility option 2 the saturation pressure follows the node's gas mass fraction; otherwise
// it is the fluid's constant psat. k is the gas mass dissolved per liquid mass and pascal. With
// solubility 0.09, rhoair 1.2, rhoref 850 and 101325 Pa, k is about 1.254e-9, so xg 1e-4 gives
// about 79750 Pa above pvaph. With xg 0 the result is pvaph.
double tfpsat_(thh_node *node) {
  const th_fluid *f = node->fluid;
  if (f->solubility_opt != 2) return f->psat;
  const double xg = *node->xg;
  // Pure gas would divide by zero below, so it takes the cap directly.
  if (xg >= 1.0) return tvk::th::kPsatCap;
  const double k = f->solubility * f->rhoair / (f->rhoref * tvk::th::kPatm);
  const double psat = xg / ((1.0 - xg) * k) + f->pvaph;
  return psat < tvk::th::kPsatCap ? psat : tvk::th::kPsatCap;
}

double tfpsatid_(double *id) { return tfpsat_(tvk::th::NodeOfId(id, "tfpsatid_")); }

double tfpolyorder9_(double *x) { return Poly9(*x); }
// Derivative of the order 9 step, -630 x^4 (1 - x)^4; at x = 0.5 it is -630 / 256, about -2.46.
double tfderivpolyorder9_(double *x) {
  const double y = *x * (1.0 - *x);
  const double y2 = y * y;
  return -630.0 * y2 * y2;
}
double tfpolyorder7_(double *x) { return Poly7(*x); }
// Derivative of the order 7 step. Since x (1 - x) is at most 0.25, the bracket is at most 49 - 57
// = -8, so the step does not rise anywhere; at x = 0.5 the slope is -1.
double tfderivpolyorder7_(double *x) {
  const double y = *x * (1.0 - *x);
  return 2.0 * y * y * (196.0 * y - 57.0);
}

}  // extern "C"
