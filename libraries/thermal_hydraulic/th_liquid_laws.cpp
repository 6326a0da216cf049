// Liquid property laws by node.
//
// Each law: the user-defined fluid function (is_userd 1), the node hook, the
// point hook, the node cache, the liquid value (Bode-type law, polynomial,
// DIN law, table or expression) with its lower limit, then the mixture with
// gas and vapour of the fluid's cavitation model.
#include <cmath>

#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/th_bode.h"
#include "libraries/thermal_hydraulic/th_cavitation.h"
#include "libraries/thermal_hydraulic/th_cavitation2.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "libraries/thermal_hydraulic/th_laws_internal.h"
#include "libraries/thermal_hydraulic/th_splines.h"
#include "libraries/thermal_hydraulic/th_user.h"
#include "runtime/parameters/expression_objects.h"

namespace {

using tvk::th::kBulkModulusError;
using tvk::th::kGammaError;
using tvk::th::kPatm;
using tvk::th::kSpecificHeatError;
using tvk::th::kT0K;
using tvk::th::LowerLimited;

const char kLamError[] = "\nThermal conductivity should be greater than zero.\n";
const char kGammaWarning[] =
    "\nThe specific heat ratio gamma is between 0 and 1. It should be greater than one "
    "according to the second principle of thermodynamics.\n";
const char kDiffusivityError[] =
    "\nThermal diffusivity is not defined: the product of specific heat and density is zero.\n";

// Offsets of a law from its definition point.
struct Offsets {
  // Pressure difference in Pa (ObjectValue divides the node's pressure by 100000 to get bar) and
  // temperature difference in degC. Both are zero at the definition point, where each polynomial
  // below reduces to its constant term.
  double dp, dT;
};
// Definition point of the volume polynomial, and so of density, bulk modulus and expansion; the
// viscosity and conductivity polynomials use it too.
Offsets EosOffsets(const thh_node *n) { return {*n->p - n->fluid->p0eos, *n->t - n->fluid->t0eos}; }
// The specific heat polynomial has a definition point of its own, so these offsets can differ from
// those of the density at the same node.
Offsets CpOffsets(const thh_node *n) {
  return {*n->p - n->fluid->p0cporcs, *n->t - n->fluid->t0cporcs};
}
// Definition point of the enthalpy and entropy polynomials.
Offsets HsOffsets(const thh_node *n) { return {*n->p - n->fluid->p0, *n->t - n->fluid->t0}; }

// The degree is stored as a double and compared exactly: 2.0 selects the short polynomials, and
// any other value the long ones.
bool ShortSet(const th_fluid *f) { return f->degree == 2.0; }

// Specific volume as a polynomial in nested form. The short set stops at second order; the long
// set is quadratic in dT and cubic in dp. With vs0 = 0.001, vsp = -5e-13, dp = 1e7 and the other
// terms zero, the volume is 0.000995, a density of about 1005.
double Volume(const th_fluid *f, Offsets o) {
  const double dp = o.dp, dT = o.dT;
  if (ShortSet(f))
    return f->vs0 + dT * (f->vst + dT * f->vst2) + dp * (f->vsp + f->vspt * dT + f->vsp2 * dp);
  return f->vs0 + dT * (f->vst + dT * f->vst2) +
         dp * (f->vsp + dT * (f->vspt + dT * f->vspt2) +
               dp * (f->vsp2 + dT * (f->vsp2t + dT * f->vsp2t2) +
                     dp * (f->vsp3 + dT * (f->vsp3t + dT * f->vsp3t2))));
}

// Exact derivative of Volume with respect to pressure, term by term and with the same choice of
// short or long set. BulkModulusLaw relies on the two agreeing, so a term added to Volume has to
// be added here as well.
double VolumeDp(const th_fluid *f, Offsets o) {
  const double dp = o.dp, dT = o.dT;
  if (ShortSet(f)) return f->vsp + f->vspt * dT + 2.0 * f->vsp2 * dp;
  return f->vsp + dT * (f->vspt + dT * f->vspt2) +
         dp * (2.0 * (f->vsp2 + dT * (f->vsp2t + dT * f->vsp2t2)) +
               3.0 * dp * (f->vsp3 + dT * (f->vsp3t + dT * f->vsp3t2)));
}

// Exact derivative of Volume with respect to temperature, used by ExpansionLaw. PolynomialEntropy
// contains the integral of this expression over dp, so the three have to change together.
double VolumeDt(const th_fluid *f, Offsets o) {
  const double dp = o.dp, dT = o.dT;
  if (ShortSet(f)) return f->vst + 2.0 * f->vst2 * dT + f->vspt * dp;
  return (f->vst + 2.0 * f->vst2 * dT) +
         dp * ((f->vspt + 2.0 * f->vspt2 * dT) +
               dp * ((f->vsp2t + 2.0 * f->vsp2t2 * dT) + dp * (f->vsp3t + 2.0 * f->vsp3t2 * dT)));
}

// The value of a viscosity or conductivity object at (T degC, p bar).
double ObjectValue(thh_node *n, int handle, const char *text, const char *what) {
  // The object takes temperature first, then pressure in bar: a node at 5e6 Pa is looked up at 50.
  double arguments[2] = {*n->t, *n->p / 100000.0};
  double value = 0.0;
  // An infinite or NaN result is refused like a failed evaluation, since it would otherwise spread
  // through the mixture laws into the node's properties.
  if (streval_(&handle, arguments, &value) != 1 || !std::isfinite(value)) {
    tvkfprintf(stderr,
               "\nThe %s table or expression '%s' gives no value at T = %g degC and P = %g barA.\n",
               what, text ? text : "", arguments[0], arguments[1]);
    // The message names the submodel when the node carries one, and falls back to the fluid index.
    if (n->name[0])
      tvkfprintf(stderr, "Error in submodel %s instance %d\n", n->name, n->instance);
    else
      tvkfprintf(stderr, "\nError in Thermal-Hydraulic Fluid %d\n", n->fi);
    TvkExit(1);
  }
  return value;
}

// Re-evaluates the vapour-pressure laws before the first model mixes.
void BeforeMixing(thh_node *n, int scavtype) {
  // Model 2 shares its case label with model 3 in the callers, but nothing is re-evaluated for it.
  if (scavtype == 3) thh_reset_pvap_(n->t, &n->fi);
}

// The polynomial gives L, the decimal logarithm of mu / mu0, not the viscosity itself.
double PolynomialViscosity(const th_fluid *f, Offsets o) {
  const double dp = o.dp, dT = o.dT;
  double L;
  if (ShortSet(f)) {
    L = f->mup * dp + dT * (f->mut + f->mut2 * dT);
  } else {
    // Coefficients of dp, dp^2 and dp^3, each a cubic in dT; the pure temperature terms are added
    // separately in L.
    const double c1 = f->mup + dT * (f->mupt + dT * (f->mupt2 + dT * f->mupt3));
    const double c2 = f->mup2 + dT * (f->mup2t + dT * (f->mup2t2 + dT * f->mup2t3));
    const double c3 = f->mup3 + dT * (f->mup3t + dT * (f->mup3t2 + dT * f->mup3t3));
    L = dp * (c1 + dp * (c2 + dp * c3)) + dT * (f->mut + dT * (f->mut2 + dT * f->mut3));
  }
  // The factor is ln 10, so this is mu0 times 10^L: L = 0 gives mu0 and L = -1 a tenth of it. The
  // exponential cannot turn negative, so the result keeps the sign of mu0.
  return f->mu0 * std::exp(L * 2.302585092994046);
}

// Quadratic in dT at the reference pressure. The short set adds one pressure term, the long set
// goes up to dp^4, with coefficients linear in dT.
double PolynomialCp(const th_fluid *f, Offsets o) {
  const double dp = o.dp, dT = o.dT;
  const double base = f->cp0 + dT * (f->cpt + dT * f->cpt2);
  if (ShortSet(f)) return base + dp * (f->cpp + f->cppt * dT);
  return base + dp * ((f->cpp + f->cppt * dT) +
                      dp * ((f->cpp2 + f->cpp2t * dT) +
                            dp * ((f->cpp3 + f->cpp3t * dT) + dp * (f->cpp4 + f->cpp4t * dT))));
}

double PolynomialConductivity(const th_fluid *f, Offsets o) {
  const double dp = o.dp, dT = o.dT;
  const double base = f->lam0 + dT * (f->lamt + dT * f->lamt2);
  // In the short set the conductivity depends on temperature alone.
  if (ShortSet(f)) return base;
  return base + dp * ((f->lamp + dT * (f->lampt + dT * f->lampt2)) +
                      dp * ((f->lamp2 + dT * (f->lamp2t + dT * f->lamp2t2)) +
                            dp * (f->lamp3 + dT * (f->lamp3t + dT * f->lamp3t2))));
}

// There is no constant term: the enthalpy is zero at p0 and t0, and EnthalpyLaw adds the fluid's
// offset when asked. The short set still keeps the dp^3 term, but without its temperature
// dependence.
double PolynomialEnthalpy(const th_fluid *f, Offsets o) {
  const double dp = o.dp, dT = o.dT;
  const double temperature = dT * (f->ht + dT * (f->ht2 + dT * f->ht3));
  const double first = f->hp + dT * (f->hpt + dT * f->hpt2);
  if (ShortSet(f)) return temperature + dp * (first + dp * (f->hp2 + dp * f->hp3));
  return temperature + dp * (first + dp * ((f->hp2 + dT * (f->hp2t + dT * f->hp2t2)) +
                                           dp * ((f->hp3 + dT * (f->hp3t + dT * f->hp3t2)) +
                                                 dp * (f->hp4 + dT * (f->hp4t + dT * f->hp4t2)))));
}

// Entropy relative to p0 and t0: the integral of cp / T over temperature minus the integral of
// dv/dT over pressure. TK is the absolute temperature of the node and has to be positive for the
// logarithm.
double PolynomialEntropy(const th_fluid *f, Offsets o, double TK) {
  const double dp = o.dp, dT = o.dT;
  const double T0K = f->t0 + kT0K;
  // Closed integral of (cp0 + cpt dT + cpt2 dT^2) / T from T0K to TK. At TK = T0K both the
  // logarithm and dT vanish, so the result is zero.
  const double s0 = (f->cp0 - f->cpt * T0K + f->cpt2 * T0K * T0K) * std::log(TK / T0K) +
                    dT * (f->cpt - f->cpt2 * T0K + f->cpt2 * dT / 2.0);
  // First pressure term of the integral of VolumeDt; the higher powers of dp follow with their
  // divisors 2, 3 and 4.
  const double first = s0 - dp * (f->vst + 2.0 * f->vst2 * dT);
  // The short volume law has no p^2 T term, so no p^3 term here.
  if (ShortSet(f)) return first - dp * dp * f->vspt / 2.0;
  const double dp2 = dp * dp, dp3 = dp2 * dp;
  return first - dp2 * (f->vspt + 2.0 * f->vspt2 * dT) / 2.0 -
         dp3 * (f->vsp2t + 2.0 * f->vsp2t2 * dT) / 3.0 -
         dp3 * dp * (f->vsp3t + 2.0 * f->vsp3t2 * dT) / 4.0;
}

}  // namespace

namespace tvk::th {

// The liquid-only density; `rangeChecked` when the calling law has just
// checked the node's point.
double LiquidDensity(thh_node *n, bool rangeChecked) {
  const th_fluid *f = n->fluid;
  // User-defined fluids are settled before the cache and the built-in laws. With is_userd above 1
  // the node hook goes before the point hook, which is given model 0 to ask for the liquid value;
  // with neither hook the run ends.
  if (f->is_userd > 0) {
    int fi = n->fi, liquidOnly = 0;
    if (f->is_userd == 1) return tfuserdrho_(n->p, n->t, &fi);
    if (f->userdnode_rho) return f->userdnode_rho(n);
    if (f->userd_rho) return f->userd_rho(n->p, n->t, &fi, &liquidOnly);
    tvkfprintf(stderr,
               "\nThe user-defined thermal-hydraulic fluid %d has no density function:"
               " its liquid density is not defined.\n",
               n->fi);
    if (n->name[0]) tvkfprintf(stderr, "Error in submodel %s instance %d\n", n->name, n->instance);
    TvkExit(1);
  }
  // A cached value is returned without a range check.
  if (n->rholiq_ok) return n->rholiq;
  if (f->bdftype > 0) return tfbdrhonode_(n);
  if (!rangeChecked) thcheckptnode_(n);
  // The polynomial describes volume, so density is the inverse, taken after LimitedVolume has
  // handled the volume.
  return 1.0 / LimitedVolume(n, Volume(f, EosOffsets(n)));
}

double DensityLaw(thh_node *n, int scavtype) {
  const th_fluid *f = n->fluid;
  // The hooks take the fluid index by address; they get a local copy, so the node's own index
  // cannot be changed through it.
  int fi = n->fi;
  if (f->is_userd == 1) return tfuserdrho_(n->p, n->t, &fi);
  if (f->userdnode_rho) return f->userdnode_rho(n);
  if (f->userd_rho) return f->userd_rho(n->p, n->t, &fi, &scavtype);
  // The cached density belongs to the fluid's own cavitation model. A liquid-only call on a fluid
  // with model 2, for instance, passes 0, does not match and is evaluated anew.
  if (n->rho_ok && scavtype == f->scavtype) return n->rho;
  // LiquidDensity returns the Bode-type value before it reaches its own range check, so the check
  // is made here; the polynomial path makes it there.
  if (f->bdftype > 0) thcheckptnode_(n);
  const double liquid = tfrholiqonlynode_(n);
  switch (scavtype) {
    case 0:
      return liquid;
    case 2:
    case 3:
      BeforeMixing(n, scavtype);
      return tfrhocavnode_(n, liquid);
    default:
      return rbtfrhocavnode_(n, liquid);
  }
}

double BulkModulusLaw(thh_node *n, int scavtype) {
  th_fluid *f = n->fluid;
  int fi = n->fi;
  if (f->userdnode_bm) return f->userdnode_bm(n);
  if (f->userd_bm) return f->userd_bm(n->p, n->t, &fi, &scavtype);
  thcheckptnode_(n);
  double liquid = 0.0, K = 0.0;
  if (f->bdftype > 0) {
    K = tfbdbmnode_(n);
    // The density is needed only for mixing, so the liquid-only variant of a Bode-type law skips
    // it.
    liquid = scavtype > 0 ? LiquidDensity(n, true) : 0.0;
  } else {
    liquid = LiquidDensity(n, true);
    // Compressibility is -(1/v) dv/dp. With a density of 1000 and dv/dp = -5e-13 it is 5e-10, so K
    // is 2e9 Pa.
    const double compressibility = -liquid * VolumeDp(f, EosOffsets(n));
    // A volume that does not shrink with pressure gives K = 0 instead of a negative or infinite
    // modulus, and LowerLimited deals with that value next.
    K = compressibility > 0.0 ? 1.0 / compressibility : 0.0;
  }
  // The limit acts on the liquid value, before gas and vapour are mixed in.
  K = LowerLimited(n, K, &n->fluid->bm2_branch, kBulkModulusError);
  switch (scavtype) {
    case 0:
      return K;
    case 2:
    case 3:
      BeforeMixing(n, scavtype);
      return tfbmcavnode_(n, liquid, K);
    default:
      return rbtfbmcavnode_(n, liquid, K);
  }
}

double ExpansionLaw(thh_node *n, int scavtype) {
  const th_fluid *f = n->fluid;
  int fi = n->fi;
  if (f->is_userd == 1) return tfuserdalpha_(n->p, n->t, &fi);
  if (f->userdnode_alpha) return f->userdnode_alpha(n);
  if (f->userd_alpha) return f->userd_alpha(n->p, n->t, &fi);
  thcheckptnode_(n);
  double liquid = 0.0, alpha = 0.0;
  if (f->bdftype > 0) {
    alpha = tfbdalphanode_(n);
    liquid = scavtype > 0 ? LiquidDensity(n, true) : 0.0;
  } else {
    liquid = LiquidDensity(n, true);
    // Expansion is (1/v) dv/dT: density 1000 and dv/dT = 7e-7 give 7e-4 per degree. No lower limit
    // is applied, as a liquid may contract on heating, like water below 4 degC.
    alpha = liquid * VolumeDt(f, EosOffsets(n));
  }
  switch (scavtype) {
    case 0:
      return alpha;
    case 2:
    case 3:
      BeforeMixing(n, scavtype);
      return tfalphacavnode_(n, liquid, alpha);
    default:
      return rbtfalphacavnode_(n, liquid, alpha);
  }
}

double EnthalpyLaw(thh_node *n, int scavtype, bool withOffset) {
  const th_fluid *f = n->fluid;
  int fi = n->fi;
  if (f->is_userd == 1) return tfuserdh_(n->p, n->t, &fi);
  if (f->userdnode_h) return f->userdnode_h(n);
  if (f->userd_h) return f->userd_h(n->p, n->t, &fi);
  // The cached enthalpy includes the offset and the fluid's own model, so it serves only a call
  // that wants both.
  if (n->h_ok && withOffset && scavtype == f->scavtype) return n->h;
  double h;
  if (f->bdftype > 0) {
    h = tfbdhnode_(n);
  } else {
    thcheckptnode_(n);
    h = PolynomialEnthalpy(f, HsOffsets(n));
  }
  // The offset goes on the liquid value before mixing, so the mixture law receives an enthalpy
  // that already contains it.
  if (withOffset) h += n->fluid->hoffset;
  switch (scavtype) {
    case 0:
      return h;
    case 2:
    case 3:
      BeforeMixing(n, scavtype);
      return tfhcavnode_(n, h);
    default:
      return rbtfhcavnode_(n, h);
  }
}

double EntropyLaw(thh_node *n, int scavtype, bool withOffset) {
  const th_fluid *f = n->fluid;
  int fi = n->fi;
  if (f->is_userd == 1) return tfuserds_(n->p, n->t, &fi);
  if (f->userdnode_s) return f->userdnode_s(n);
  if (f->userd_s) return f->userd_s(n->p, n->t, &fi);
  double s;
  if (f->bdftype > 0) {
    s = tfbdsnode_(n);
  } else {
    thcheckptnode_(n);
    s = PolynomialEntropy(f, HsOffsets(n), *n->t + kT0K);
  }
  // Added before mixing, as for the enthalpy; unlike the enthalpy, the entropy has no node cache
  // to consult.
  if (withOffset) s += n->fluid->soffset;
  switch (scavtype) {
    case 0:
      return s;
    case 2:
    case 3:
      BeforeMixing(n, scavtype);
      return tfscavnode_(n, s);
    default:
      return rbtfscavnode_(n, s);
  }
}

}  // namespace tvk::th

using namespace tvk::th;

extern "C" {

double tfrholiqonlynode_(thh_node *n) { return LiquidDensity(n, false); }

double tfrhonode_(thh_node *n) { return DensityLaw(n, n->fluid->scavtype); }

double tfvsnode_(thh_node *n) { return 1.0 / tfrhonode_(n); }

double tfmunode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  int fi = n->fi, scavtype = f->scavtype;
  if (f->is_userd == 1) return tfuserdmu_(n->p, n->t, &fi);
  if (f->userdnode_mu) return f->userdnode_mu(n);
  if (f->userd_mu) return f->userd_mu(n->p, n->t, &fi, &scavtype);
  // No model needs comparing here: this law always uses the fluid's own.
  if (n->mu_ok) return n->mu;
  thcheckptnode_(n);
  double mu;
  if (f->viscdata == 3) {
    const double TK = *n->t + kT0K;
    // DIN law: log10(log10(nu + dinc)) = dina - dinb log10(TK), solved for nu in cSt.
    const double nu = std::pow(10.0, std::pow(10.0, f->dina) * std::pow(TK, -f->dinb)) - f->dinc;
    // The density is taken at atmospheric pressure and the node's temperature, so the liquid
    // viscosity of this law does not vary with pressure. For nu = 46 and a density of 850, mu is
    // 46e-6 * 850 = 0.0391 Pa s.
    double p = kPatm;
    mu = nu * 1e-6 * tfrholiqonlypti_(&p, n->t, &fi);
  } else if (f->viscdata == 2) {
    // Converts cP to Pa s: 40 becomes 0.04.
    mu = ObjectValue(n, f->visc_ind, f->visc_str, "viscosity") / 1000.0;
    // For cSt the division above is only half the conversion: 46 cSt gives 0.046, and times 850 /
    // 1000 this is 0.0391 Pa s.
    if (f->visctype == 2) mu = mu * tfrholiqonlynode_(n) / 1000.0;
  } else {
    mu = PolynomialViscosity(f, EosOffsets(n));
  }
  // Leaves before the liquid density is evaluated, which only the mixture laws need.
  if (scavtype == 0) return mu;
  const double liquid = tfrholiqonlynode_(n);
  switch (scavtype) {
    case 2:
    case 3:
      BeforeMixing(n, scavtype);
      return tfmucavnode_(n, liquid, mu);
    default:
      return rbtfmucavnode_(n, liquid, mu);
  }
}

double tfnunode_(thh_node *n) {
  if (n->nu_ok) return n->nu;
  // Both factors include the fluid's cavitation model, so this is the kinematic viscosity of the
  // mixture.
  return tfmunode_(n) / tfrhonode_(n);
}

double tfcpnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  int fi = n->fi;
  if (f->is_userd == 1) return tfuserdcp_(n->p, n->t, &fi);
  if (f->userdnode_cp) return f->userdnode_cp(n);
  if (f->userd_cp) return f->userd_cp(n->p, n->t, &fi);
  thcheckptnode_(n);
  double cp;
  if (f->bdftype > 0) {
    cp = tfbdcpnode_(n);
  } else {
    cp = PolynomialCp(f, CpOffsets(n));
    // Only the polynomial goes through the lower limit; the Bode-type value is mixed as it comes.
    cp = LowerLimited(n, cp, &n->fluid->cp_branch, kSpecificHeatError);
  }
  const int scavtype = n->fluid->scavtype;
  switch (scavtype) {
    case 0:
      return cp;
    case 2:
    case 3:
      BeforeMixing(n, scavtype);
      return tfcpcavnode_(n, cp);
    default:
      return rbtfcpcavnode_(n, cp);
  }
}

double tflamnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  int fi = n->fi;
  if (f->is_userd == 1) return tfuserdlam_(n->p, n->t, &fi);
  if (f->userdnode_lam) return f->userdnode_lam(n);
  if (f->userd_lam) return f->userd_lam(n->p, n->t, &fi);
  thcheckptnode_(n);
  double lambda;
  if (f->lamdata == 2) {
    // An object's value is used as given once ObjectValue has found it finite; the lower limit
    // below is for the polynomial.
    lambda = ObjectValue(n, f->lam_ind, f->lam_str, "thermal conductivity");
  } else {
    lambda = PolynomialConductivity(f, EosOffsets(n));
    lambda = LowerLimited(n, lambda, &n->fluid->lam_branch, kLamError);
  }
  const int scavtype = n->fluid->scavtype;
  switch (scavtype) {
    case 0:
      return lambda;
    case 2:
    case 3:
      BeforeMixing(n, scavtype);
      return tflamcavnode_(n, lambda);
    default:
      return rbtflamcavnode_(n, lambda);
  }
}

// Bulk modulus with the cavitation model but without the gas mass transfer term that tfbmnode_
// adds.
double tfbm2node_(thh_node *n) { return BulkModulusLaw(n, n->fluid->scavtype); }
double tfbmliqonlynode_(thh_node *n) { return BulkModulusLaw(n, 0); }

double tfbmnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  int fi = n->fi, scavtype = f->scavtype;
  // A hook's modulus is returned as the final value: no mass transfer term is added to it.
  if (f->userdnode_bm) return f->userdnode_bm(n);
  if (f->userd_bm) return f->userd_bm(n->p, n->t, &fi, &scavtype);
  const double K = tfbm2node_(n);
  const double C = tfgasmtransfernode_(n);
  // The mass transfer acts as an extra compressibility, and compressibilities add: K = 1e9 and C =
  // 1e-9 give 5e8. With C = 0 K is returned unchanged, without the rounding of a double inversion.
  return C == 0.0 ? K : 1.0 / (1.0 / K + C);
}

double tfalphanode_(thh_node *n) { return ExpansionLaw(n, n->fluid->scavtype); }
double tfalphaliqonlynode_(thh_node *n) { return ExpansionLaw(n, 0); }
double tfhnode_(thh_node *n) { return EnthalpyLaw(n, n->fluid->scavtype, true); }
double tfhliqonlynode_(thh_node *n) { return EnthalpyLaw(n, 0, true); }
double tfsnode_(thh_node *n) { return EntropyLaw(n, n->fluid->scavtype, true); }
double tfsliqonlynode_(thh_node *n) { return EntropyLaw(n, 0, true); }

// Heat capacity ratio for the bulk modulus supplied by the caller, which decides whether the mass
// transfer term is in it.
double tfcompgamma_(thh_node *n, double *bulk_modulus) {
  double gamma;
  // The Bode-type laws give gamma directly for pure liquid, and the supplied modulus is then not
  // used; with a cavitation model the general formula applies.
  if (n->fluid->bdftype > 0 && n->fluid->scavtype == 0) {
    gamma = tfbdgammanode_(n);
  } else {
    const double cp = tfcpnode_(n);
    const double alpha = tfalphanode_(n);
    const double rho = tfrhonode_(n);
    const double TK = *n->t + kT0K;
    // This is cv, from cp - cv = alpha^2 K T / rho. With cp = 2000, alpha = 7e-4, K = 1.5e9, TK =
    // 300 and rho = 850 the difference is about 259, so gamma is 2000 / 1741 = 1.149.
    const double denominator = cp - alpha * alpha * *bulk_modulus * TK / rho;
    gamma = cp / denominator;
    if (!(denominator != 0.0) || !std::isfinite(gamma)) {
      display_error_and_exit(n, kGammaError);
      return 0.0;
    }
  }
  // With tests switched off, both the warning and the lower limit are skipped.
  if (!get_no_test()) {
    th_fluid *f = n->fluid;
    // Shown once per fluid: the flag is set only when the warning has been printed. Zero and
    // negative values give no warning and are left to LowerLimited.
    if (!f->gamma_shown && isprint_() && gamma > 0.0 && gamma < 1.0) {
      display_warning(n, kGammaWarning);
      tvkfprintf(stderr, "This warning will not be displayed again\n");
      f->gamma_shown = 1;
    }
    gamma = LowerLimited(n, gamma, &n->fluid->gamma_branch, kGammaError);
  }
  return gamma;
}

double tfgammanode_(thh_node *n) {
  if (n->fluid->userdnode_gamma) return n->fluid->userdnode_gamma(n);
  double K = tfbm2node_(n);
  return tfcompgamma_(n, &K);
}

double tfbms2node_(thh_node *n) {
  if (n->fluid->userdnode_bms) return n->fluid->userdnode_bms(n);
  double K = tfbm2node_(n);
  // The isentropic modulus is gamma times the isothermal one, with the same K in both factors.
  return tfcompgamma_(n, &K) * K;
}

double tfbmsnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->userdnode_bms) return f->userdnode_bms(n);
  // Cases where gamma is computed from the laws instead of read from the spline. The gas content
  // is looked at only with a cavitation model, and -1 means the fluid has no spline.
  const bool direct =
      f->aeropt == 2 || f->aeropt == 3 || (f->scavtype > 0 && *n->xg < 1e-7) || f->gamma_ind == -1;
  double K = tfbmnode_(n);
  if (direct) return tfcompgamma_(n, &K) * K;
  return tfgammasplnode_(n) * K;
}

double tfalpha2node_(thh_node *n) {
  const double lambda = tflamnode_(n);
  const double denominator = tfcpnode_(n) * tfrhonode_(n);
  // Thermal diffusivity in m2/s: 0.13 / (1900 * 850) is about 8e-8.
  const double alpha2 = lambda / denominator;
  if (!(denominator != 0.0) || !std::isfinite(alpha2)) {
    display_error_and_exit(n, kDiffusivityError);
    return 0.0;
  }
  return alpha2;
}

double tfrho0_(int *fi) {
  // Reference point of the three functions from here on: atmospheric pressure and 20 degC.
  double p = kPatm, T = 20.0;
  return tfrhopti_(&p, &T, fi);
}

double tfnu0_(int *fi) {
  double p = kPatm, T = 20.0;
  return tfnupti_(&p, &T, fi);
}

double tfbm0_(int *fi) {
  double p = kPatm, T = 20.0;
  // Liquid only, unlike the density and viscosity above, so free gas at atmospheric pressure does
  // not lower this modulus.
  return tfbmliqonlypti_(&p, &T, fi);
}

double thambt_(void) {
  InitGlobalThhPropsIfNecessary();
  th_fluid_props *props = Registry();
  // -1 means that no fluid has been chosen yet. The index left by thcheckfluid_ is kept in the
  // registry, so later calls use the same fluid.
  if (props->ambt_index == -1) {
    int index = -1;
    thcheckfluid_(&index);
    props->ambt_index = index;
  }
  return CheckedFluid(props->ambt_index)->ambt;
}

}  // extern "C"
