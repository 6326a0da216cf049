// The first cavitation model: undissolved gas ratio, vapour fraction, their
// derivatives, and the region rules that mix a liquid value with gas and
// vapour.
#include "libraries/thermal_hydraulic/th_cavitation.h"

#include <cmath>

#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/th_cavitation2.h"
#include "libraries/thermal_hydraulic/th_gas.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "libraries/thermal_hydraulic/th_register.h"
#include "libraries/thermal_hydraulic/th_user.h"
#include "runtime/parameters/expression_objects.h"

namespace tvk::th {

// A fluid defined by point hooks has no gas or vapour of its own.
bool IsPointHookFluid(const th_fluid *f) { return f->userd_rho && f->degree == 2.0; }

// The zero is written through the node's pressure pointer, so the caller's value changes as well
// as the local view. Code that copies the pressure has to do so after this call; an exact zero
// also takes the branch.
void GuardPressure(thh_node *n) {
  if (*n->p <= 0.0) {
    *n->p = 0.0;
    stepdn_();
  }
}

// The temperature slope of a vapour-pressure law at T [degC], in Pa/K, or
// its second slope in Pa/K^2.
double VapourLawSlope(int handle, double T, int order, int index) {
  // The evaluator takes its argument by address, so the temperature is copied to a local. Order 1
  // asks for the first derivative; any other order asks for the second derivative, with respect to
  // that one argument twice.
  double argument = T, value = 0.0;
  int ok = 0;
  if (order == 1) {
    int first = 1;
    ok = strevald_(&handle, &first, &argument, &value);
  } else {
    int both[2] = {1, 1};
    ok = strevald2_(&handle, both, &argument, &value);
  }
  // A derivative that is infinite or NaN is treated like a failed evaluation, even if the
  // evaluator reported success.
  if (ok != 1 || !std::isfinite(value)) {
    // While the laws are sampled outside the integration (the tables built
    // at set-up) a law without a value is no error: the sample is NaN.
    if (get_no_test() != 0) return std::nan("");
    tvkfprintf(stderr,
               "Error while evaluating the temperature derivative of a vapour-pressure law of "
               "the fluid with thermal hydraulic index %d at T = %f degC.\nTerminating the "
               "program.\n",
               index, T);
    TvkExit(1);
  }
  // The laws give bar, the rest of the model works in Pa: a slope of 0.02 bar/K comes back as 2000
  // Pa/K. The same factor serves the second slope.
  return value * 100000.0;
}

}  // namespace tvk::th

namespace {

using tvk::th::GasPressure;
using tvk::th::GuardPressure;
using tvk::th::IsPointHookFluid;
using tvk::th::kPatm;
using tvk::th::kT0K;
using tvk::th::LowerLimited;

// Listed in order of falling pressure: all gas dissolved, gas coming out of solution, liquid
// turning to vapour, no liquid left.
enum Region { kDissolved, kRelease, kVaporisation, kVapour };

// The tests run from high to low pressure and each relies on the ones before it having failed.
// With psat 100000, pvaph 50000 and pvapl 40000 Pa, a pressure of exactly 50000 is still kRelease,
// while exactly 40000 is already kVapour.
Region RegionOf(thh_node *n, double psat) {
  const th_fluid *f = n->fluid;
  const double p = *n->p;
  if (p >= psat) return kDissolved;
  if (p >= f->pvaph) return kRelease;
  if (p > f->pvapl) return kVaporisation;
  return kVapour;
}

// The solubility option picks the smoothing polynomial. PolySlope has to choose by the same test,
// otherwise dtheta/dp would no longer be the slope of theta.
double Poly(const th_fluid *f, double x) {
  return f->solubility_opt == 1 ? tfpolyorder9_(&x) : tfpolyorder7_(&x);
}
double PolySlope(const th_fluid *f, double x) {
  return f->solubility_opt == 1 ? tfderivpolyorder9_(&x) : tfderivpolyorder7_(&x);
}

// The state every region rule reads: fractions, ratios and the gas and
// vapour densities of the node (the pressure already guarded).
struct Mixture {
  // Kept as a pointer to const; the branch fields that the lower limits need are therefore reached
  // through n->fluid instead.
  const th_fluid *f;
  // TK is in kelvin. xg is the total gas mass fraction; xu is the undissolved part as held by the
  // node, and replaces theta * xg in the formulas for aeropt 3.
  double p, TK, xg, xu;
  double psat;
  Region region;
  // theta is the share of the gas that is out of solution, phi the share of the non-gas mass that
  // is vapour. Both lie between the liquid value 0 and the full value 1 at the ends of their
  // pressure ranges.
  double theta, phi;
  double rg, rv;
};

Mixture MixtureOf(thh_node *n) {
  // Has to come first: the copy in m.p, the region, the fractions and the densities below all read
  // the node's pressure.
  GuardPressure(n);
  Mixture m;
  m.f = n->fluid;
  m.p = *n->p;
  m.TK = *n->t + kT0K;
  m.xg = *n->xg;
  m.xu = *n->xu;
  m.psat = tfpsat_(n);
  m.region = RegionOf(n, m.psat);
  m.theta = tftheta_(n);
  m.phi = tfphivap_(n);
  m.rg = tfrhogas_(n);
  m.rv = tfrhovap_(n);
  return m;
}

// The gas pressure term of the entropies: (p^u - pref^u) / u, u = 1 - 1/gamma,
// or ln(p / pref) for gamma 1.
double PressureTerm(const th_fluid *f, double p, double pref) {
  const double pg = GasPressure(p);
  if (f->gamma == 1.0) return std::log(pg / GasPressure(pref));
  const double u = 1.0 - f->rgamma;
  return (std::pow(pg, u) - std::pow(pref, u)) / u;
}

}  // namespace

extern "C" {

double tftheta_(thh_node *n) {
  th_fluid *f = n->fluid;
  // The zero is stored in the fluid itself, so later comparisons with pvaph put every guarded
  // pressure on the liquid side.
  if (IsPointHookFluid(f)) {
    f->pvaph = 0.0;
    return 0.0;
  }
  if (f->userdnode_theta) return f->userdnode_theta(n);
  const double psat = tfpsat_(n);
  // A ratio already held by the node takes precedence over the equilibrium curve below, but not
  // over the user hook above.
  if (n->theta_ok) return n->theta;
  const double p = *n->p;
  if (p >= psat) return 0.0;
  if (p <= f->pvaph) return 1.0;
  // The argument runs from 0 at pvaph to 1 at psat. For pvaph 50000, psat 100000 and p 75000 Pa it
  // is 0.5. The two returns above keep it strictly inside that range and the divisor positive.
  return Poly(f, (p - f->pvaph) / (psat - f->pvaph));
}

double tfthetaid_(double *id) { return tftheta_(tvk::th::NodeOfId(id, "tfthetaid_")); }

double tfthetapti_(double *p, double *T, int *fi) {
  return tvk::th::OnTemporaryNode(tftheta_, p, T, fi);
}

double tfdthetadp_(thh_node *n) {
  th_fluid *f = n->fluid;
  if (IsPointHookFluid(f)) {
    f->pvaph = 0.0;
    return 0.0;
  }
  if (f->userdnode_dthetadp) return f->userdnode_dthetadp(n);
  const double psat = tfpsat_(n), p = *n->p;
  // Theta is constant outside the open interval, so its slope is zero there. Passing the test also
  // implies psat > pvaph, which keeps the division below valid; a NaN pressure fails it and gives
  // 0.
  if (!(p > f->pvaph && p < psat)) return 0.0;
  return PolySlope(f, (p - f->pvaph) / (psat - f->pvaph)) / (psat - f->pvaph);
}

double tfdthetadpid_(double *id) { return tfdthetadp_(tvk::th::NodeOfId(id, "tfdthetadpid_")); }

double tfdthetadt_(thh_node *n) {
  th_fluid *f = n->fluid;
  if (IsPointHookFluid(f)) {
    f->pvaph = 0.0;
    return 0.0;
  }
  const double psat = tfpsat_(n), p = *n->p;
  // Only scavtype 3 has vapour pressures that vary with temperature; for the others the curve does
  // not move with T.
  if (f->scavtype != 3 || !(p > f->pvaph && p < psat)) return 0.0;
  const double width = psat - f->pvaph, dpvaph = tfdpvaphdt(n);
  // With the solubility law psat moves with pvaph (below its cap): then
  // only the distance to pvaph changes.
  const bool psatFollows = f->solubility_opt == 2 && psat < tvk::th::kPsatCap;
  // Take pvaph 50000, psat 100000, p 75000 Pa and a pvaph slope of 2000 Pa/K. If psat follows, the
  // width stays 50000 and dx is -0.04 per K; if psat stands still, the width shrinks too and dx is
  // -0.02 per K.
  const double dx = psatFollows ? -dpvaph / width : dpvaph * (p - psat) / (width * width);
  return PolySlope(f, (p - f->pvaph) / width) * dx;
}

double tfdthetadxg_(thh_node *n) {
  const th_fluid *f = n->fluid;
  const double xg = *n->xg, p = *n->p;
  if (f->solubility_opt != 2 || xg == 0.0) return 0.0;
  const double psat = tfpsat_(n);
  if (!(p > f->pvaph && p < psat)) return 0.0;
  // The derivative below rests on psat - pvaph = xg / ((1 - xg) k), whose slope in xg is 1 / ((1 -
  // xg)^2 k).
  const double k = f->solubility * f->rhoair / (f->rhoref * kPatm);
  const double m = (tvk::th::kPsatCap - f->pvaph) * k;
  // From this gas fraction on psat sits at its cap and no longer depends on xg. Setting xg / (1 -
  // xg) equal to m gives the limit: for m = 0.25 it is 0.2.
  if (xg >= m / (m + 1.0)) return 0.0;
  double x = (p - f->pvaph) / (psat - f->pvaph);
  return tfderivpolyorder7_(&x) * (-x) / ((1.0 - xg) * (1.0 - xg) * k * (psat - f->pvaph));
}

double tfphivap_(thh_node *n) {
  th_fluid *f = n->fluid;
  if (IsPointHookFluid(f)) {
    f->pvaph = f->pvapl = 0.0;
    return 0.0;
  }
  if (f->userdnode_phivap) return f->userdnode_phivap(n);
  const double p = *n->p;
  // Testing pvaph before pvapl also covers equal limits: one of the two returns is then taken and
  // the zero width is never divided by.
  if (p >= f->pvaph) return 0.0;
  if (p <= f->pvapl) return 1.0;
  double x = (p - f->pvapl) / (f->pvaph - f->pvapl);
  return tfpolyorder9_(&x);
}

double tfphipti_(double *p, double *T, int *fi) {
  return tvk::th::OnTemporaryNode(tfphivap_, p, T, fi);
}

double tfdphivapdp_(thh_node *n) {
  th_fluid *f = n->fluid;
  if (IsPointHookFluid(f)) {
    f->pvaph = f->pvapl = 0.0;
    return 0.0;
  }
  if (f->userdnode_dphivapdp) return f->userdnode_dphivapdp(n);
  const double p = *n->p;
  // Phi is flat at 0 and 1 outside the two vapour pressures, so only the open interval has a
  // slope; the division by the width is the chain rule for x.
  if (!(p > f->pvapl && p < f->pvaph)) return 0.0;
  double x = (p - f->pvapl) / (f->pvaph - f->pvapl);
  return tfderivpolyorder9_(&x) / (f->pvaph - f->pvapl);
}

// Returns dphi/dT and hands back dpvaph/dT through out, which is cleared first so that each early
// return leaves it defined.
double tfdphivapdt_(thh_node *n, double *out) {
  th_fluid *f = n->fluid;
  *out = 0.0;
  if (IsPointHookFluid(f)) {
    f->pvaph = f->pvapl = 0.0;
    return 0.0;
  }
  const double p = *n->p;
  if (f->scavtype != 3 || p >= f->pvaph) return 0.0;
  *out = tfdpvaphdt(n);
  // Fully vapour: phi no longer changes, yet out keeps the pvaph slope because the vapour's own
  // expansion still needs it.
  if (p <= f->pvapl) return 0.0;
  const double dl = tvk::th::VapourLawSlope(f->pvapl2T, *n->t, 1, n->fi);
  const double width = f->pvaph - f->pvapl;
  double x = (p - f->pvapl) / width;
  // Both ends of the interval move, each weighted by the distance to the other end. With pvapl
  // 40000, pvaph 50000, p 45000 Pa and slopes 1500 and 2000 Pa/K, x changes by -0.175 per K.
  return tfderivpolyorder9_(&x) *
         (-(dl * (f->pvaph - p) + *out * (p - f->pvapl)) / (width * width));
}

double tfdpvaphdt(thh_node *n) {
  const th_fluid *f = n->fluid;
  // Without a pvaph law, or at and above psat, the slope is zero, so callers can add their
  // temperature terms unconditionally.
  if (f->scavtype != 3 || f->pvaph2T == -1 || !(*n->p < tfpsat_(n))) return 0.0;
  return tvk::th::VapourLawSlope(f->pvaph2T, *n->t, 1, n->fi);
}

// Adds up the volume of one unit of mass and inverts it; rl is the liquid density found by the
// caller.
double tfrhocavnode_(thh_node *n, double rl) {
  const Mixture m = MixtureOf(n);
  double v;
  if (m.f->aeropt == 3) {
    v = (1.0 - m.xg) * ((1.0 - m.phi) / rl + m.phi / m.rv) + m.xu / m.rg;
  } else {
    switch (m.region) {
      case kDissolved:
        // Dissolved gas contributes mass but no volume, so the density comes out as rl / (1 - xg).
        v = (1.0 - m.xg) / rl;
        break;
      case kRelease:
        // Only the released share takes up space. With rl 1000, rg 1.2, xg 0.0001 and theta 0.5
        // the volume is 0.0009999 + 0.0000417, a density of about 960.
        v = (1.0 - m.xg) / rl + m.xg * m.theta / m.rg;
        break;
      case kVaporisation:
        v = (1.0 - m.xg) * ((1.0 - m.phi) / rl + m.phi / m.rv) + m.xg / m.rg;
        break;
      default:
        v = m.xg / m.rg + (1.0 - m.xg) / m.rv;
        break;
    }
  }
  return LowerLimited(n, 1.0 / v, &n->fluid->rhocav_branch,
                      "\ndensity should be greater than zero.\n");
}

double tfmucavnode_(thh_node *n, double rl, double mul) {
  const Mixture m = MixtureOf(n);
  const th_fluid *f = m.f;
  double mu;
  if (f->aeropt == 3) {
    const double rho = tfrhocavnode_(n, rl);
    // The density is the inverse of the mixture volume, so multiplying by it turns the sum of
    // volume times viscosity into a volume-weighted mean.
    mu = rho * ((1.0 - m.xg) * ((1.0 - m.phi) * mul / rl + m.phi * f->muvap / m.rv) +
                m.xu * f->muair / m.rg);
  } else {
    switch (m.region) {
      case kDissolved:
        mu = mul;
        break;
      case kRelease: {
        // a and b are the volumes of liquid and free gas per unit of mass; dissolved gas has no
        // weight in the viscosity.
        const double a = (1.0 - m.xg) / rl, b = m.theta * m.xg / m.rg;
        mu = (a * mul + b * f->muair) / (a + b);
        break;
      }
      case kVaporisation: {
        const double a = (1.0 - m.xg) * (1.0 - m.phi) / rl, b = m.xg / m.rg,
                     c = (1.0 - m.xg) * m.phi / m.rv;
        mu = (a * mul + b * f->muair + c * f->muvap) / (a + b + c);
        break;
      }
      default: {
        const double b = m.xg / m.rg, c = (1.0 - m.xg) / m.rv;
        mu = (b * f->muair + c * f->muvap) / (b + c);
        break;
      }
    }
  }
  return LowerLimited(n, mu, &n->fluid->mucav_branch,
                      "\nabsolute viscosity should be greater than zero.\n");
}

double tflamcavnode_(thh_node *n, double laml) {
  const Mixture m = MixtureOf(n);
  const th_fluid *f = m.f;
  // The caller passes only the liquid conductivity, so the liquid density needed for the volume
  // weights is fetched here.
  const double rl = tfrholiqonlynode_(n);
  double lam;
  if (f->aeropt == 3) {
    lam = tfrhocavnode_(n, rl) *
          ((1.0 - m.xg) * ((1.0 - m.phi) * laml / rl + m.phi * f->lambdavap / m.rv) +
           m.xu * f->lambdaair / m.rg);
  } else {
    switch (m.region) {
      case kDissolved:
        lam = laml;
        break;
      case kRelease:
        lam = tfrhocavnode_(n, rl) *
              ((1.0 - m.xg) * laml / rl + m.theta * m.xg * f->lambdaair / m.rg);
        break;
      case kVaporisation:
        lam = tfrhocavnode_(n, rl) *
              ((1.0 - m.xg) * ((1.0 - m.phi) * laml / rl + m.phi * f->lambdavap / m.rv) +
               m.xg * f->lambdaair / m.rg);
        break;
      default: {
        // No liquid is left, so the weights are gas and vapour volumes alone and neither rl nor
        // laml enters.
        const double b = m.xg / m.rg, c = (1.0 - m.xg) / m.rv;
        lam = (b * f->lambdaair + c * f->lambdavap) / (b + c);
        break;
      }
    }
  }
  return LowerLimited(n, lam, &n->fluid->lam_branch,
                      "\nThermal conductivity should be greater than zero");
}

double tfcpcavnode_(thh_node *n, double cpl) {
  const Mixture m = MixtureOf(n);
  const th_fluid *f = m.f;
  const double p = m.p;
  double cp, phi = m.phi;
  // Heat capacity is weighted by mass, so the gas counts in full whether dissolved or not. Theta
  // and psat play no part, and pvaph and pvapl alone separate the cases.
  if (p >= f->pvaph) {
    cp = (1.0 - m.xg) * cpl + m.xg * f->cpair;
  } else if (p > f->pvapl) {
    cp = (1.0 - phi) * (1.0 - m.xg) * cpl + m.xg * f->cpair + phi * (1.0 - m.xg) * f->cpvap;
  } else {
    // Set explicitly so that the correction below applies to the whole non-gas mass.
    phi = 1.0;
    cp = (1.0 - m.xg) * f->cpvap + m.xg * f->cpair;
  }
  if (f->scavtype == 3 && p < f->pvaph) {
    // Heat of the vapour-pressure law's temperature dependence.
    const double A = tfdpvaphdt(n);
    const double B = f->pvaph2T == -1 ? 0.0 : tvk::th::VapourLawSlope(f->pvaph2T, *n->t, 2, n->fi);
    const double E0 = m.TK / (f->rhovap * kT0K);
    double E, F, G, H;
    // The pressure term from the reference pressure of the vapour's
    // enthalpy, of which this is the temperature derivative.
    if (f->gamma != 1.0) {
      // The vapour volume varies as T pvaph^(1/gamma). Its second temperature derivative gives
      // three terms: F from the squared slope, G from the product with T, H from the curvature of
      // the law. E carries the common factor, T and the integral over pressure.
      const double u = 1.0 - f->rgamma;
      E = E0 / ((f->gamma - 1.0) * std::pow(f->pvaph, u)) *
          (std::pow(GasPressure(p), u) - std::pow(f->pref, u));
      F = m.TK * A * A / f->pvaph * (f->rgamma - 1.0);
      G = 2.0 * A;
      H = m.TK * B;
    } else {
      E = E0 * std::log(GasPressure(p) / GasPressure(f->pref));
      // For gamma 1 the squared-slope term vanishes, since rgamma - 1 is zero. F holds the
      // curvature term here and H is zero, so the sum F + G + H keeps the same meaning.
      F = B * m.TK;
      G = 2.0 * A;
      H = 0.0;
    }
    cp -= phi * (1.0 - m.xg) * E * (F + G + H);
  }
  // The lower limit and its branch field apply only to the other cavitation types; a corrected
  // value is returned as computed.
  if (f->scavtype == 3) return cp;
  return LowerLimited(n, cp, &n->fluid->cp_branch, "\nspecific heat should be greater than zero\n");
}

double tfbmcavnode_(thh_node *n, double rl, double Kl) {
  const Mixture m = MixtureOf(n);
  const th_fluid *f = m.f;
  // Gas and vapour share one stiffness, gamma times the pressure, so both soften as the pressure
  // falls.
  const double Kg = f->gamma * GasPressure(m.p);
  if (f->aeropt == 3) {
    const double V = (1.0 - m.xg) * ((1.0 - m.phi) / rl + m.phi / m.rv) + m.xu / m.rg;
    const double W =
        (1.0 - m.xg) * ((1.0 - m.phi) / (rl * Kl) + m.phi / (m.rv * Kg)) + m.xu / (m.rg * Kg);
    // Volumes in series: total volume over the sum of each volume divided by its modulus. One
    // percent of gas at 1.4e5 Pa in a liquid of 1.5e9 Pa already brings the mixture down to about
    // 1.4e7 Pa.
    return V / W;
  }
  switch (m.region) {
    case kDissolved:
      return Kl;
    case kRelease: {
      const double a = (1.0 - m.xg) / rl, b = m.theta * m.xg / m.rg;
      return (a + b) / (a / Kl + b / Kg);
    }
    case kVaporisation: {
      const double a = (1.0 - m.xg) * (1.0 - m.phi) / rl, b = m.xg / m.rg,
                   c = (1.0 - m.xg) * m.phi / m.rv;
      return (a + b + c) / (a / Kl + (b + c) / Kg);
    }
    default:
      return Kg;
  }
}

// Relative volume gained per Pa of pressure drop by gas release or vaporisation alone. Compression
// of the phases is left to the bulk modulus. The minus sign turns the slopes in p into a gain for
// falling pressure.
double tfgasmtransfernode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->is_userd == 1 || f->userdnode_bm || f->userd_rho || f->scavtype == 0) return 0.0;
  if (f->scavtype == 1) return rbtfgasmtransfernode_(n);
  // Comes before MixtureOf, which reads the fluid's pvaph and pvapl to settle the region and the
  // fractions.
  if (f->scavtype == 3) thh_reset_pvap_(n->t, &n->fi);
  const Mixture m = MixtureOf(n);
  const double rl = tfrholiqonlynode_(n);
  if (f->aeropt == 3) {
    const double dphi = tfdphivapdp_(n);
    return -(1.0 - m.xg) * dphi * (1.0 / m.rv - 1.0 / rl) /
           ((1.0 - m.xg) * ((1.0 - m.phi) / rl + m.phi / m.rv) + m.xu / m.rg);
  }
  switch (m.region) {
    case kRelease:
      return -m.xg * tfdthetadp_(n) / m.rg / ((1.0 - m.xg) / rl + m.theta * m.xg / m.rg);
    case kVaporisation:
      // Mass that vaporises leaves the liquid volume 1 / rl and takes the vapour volume 1 / rv,
      // hence the difference.
      return -(1.0 - m.xg) * tfdphivapdp_(n) * (1.0 / m.rv - 1.0 / rl) /
             ((1.0 - m.xg) * ((1.0 - m.phi) / rl + m.phi / m.rv) + m.xg / m.rg);
    default:
      return 0.0;
  }
}

double tfalphacavnode_(thh_node *n, double rl, double al) {
  const Mixture m = MixtureOf(n);
  const th_fluid *f = m.f;
  // Expansion of a gas whose volume is proportional to the absolute temperature.
  const double fT = 1.0 / m.TK;
  double dpvaphdt = 0.0;
  const double dphidT = tfdphivapdt_(n, &dpvaphdt);
  // Extra vapour expansion from a moving pvaph: the volume varies as pvaph^(1/gamma), so its
  // relative change is the relative slope of pvaph divided by gamma. It is zero when dpvaphdt is.
  const double w = dpvaphdt / (f->gamma * f->pvaph);
  if (f->aeropt == 3) {
    const double V = (1.0 - m.xg) * ((1.0 - m.phi) / rl + m.phi / m.rv) + m.xu / m.rg;
    return ((1.0 - m.xg) *
                (((1.0 - m.phi) * al - dphidT) / rl + (dphidT + m.phi * (w + fT)) / m.rv) +
            fT * m.xu / m.rg) /
           V;
  }
  switch (m.region) {
    case kDissolved:
      return al;
    case kRelease: {
      const double a = (1.0 - m.xg) / rl, b = m.xg / m.rg;
      // The free gas expands by theta / T, and warming also changes how much gas is free, which
      // adds dtheta/dT. The divisor is the mixture volume, making the result relative.
      return (a * al + (m.theta * fT + tfdthetadt_(n)) * b) / (a + m.theta * b);
    }
    case kVaporisation: {
      const double a = (1.0 - m.xg) / rl, b = m.xg / m.rg, c = (1.0 - m.xg) / m.rv;
      // dphidT appears twice with opposite signs: what the liquid loses in mass the vapour gains,
      // each at its own specific volume.
      return (((1.0 - m.phi) * al - dphidT) * a + b * fT + (dphidT + m.phi * (fT + w)) * c) /
             (b + (1.0 - m.phi) * a + m.phi * c);
    }
    default: {
      const double b = m.xg / m.rg, c = (1.0 - m.xg) / m.rv;
      return (b * fT + (fT + w) * c) / (b + c);
    }
  }
}

// Mass-weighted, so no densities and no theta are needed and the node's pressure is guarded
// directly instead of through MixtureOf.
double tfhcavnode_(thh_node *n, double hl) {
  GuardPressure(n);
  const th_fluid *f = n->fluid;
  const double p = *n->p, xg = *n->xg;
  const double hg = tfhgas_(n);
  if (p >= f->pvaph) return xg * hg + (1.0 - xg) * hl;
  // Evaluated only below pvaph, the one range in which vapour contributes.
  const double hv = tfhvapcavnode_(n);
  if (p > f->pvapl) {
    const double phi = tfphivap_(n);
    return xg * hg + (1.0 - phi) * (1.0 - xg) * hl + phi * (1.0 - xg) * hv;
  }
  return xg * hg + (1.0 - xg) * hv;
}

double tfscavnode_(thh_node *n, double sl) {
  const Mixture m = MixtureOf(n);
  const th_fluid *f = m.f;
  const double g = std::log(m.TK / (f->tref + kT0K));
  const double P = PressureTerm(f, m.p, f->pref);
  // The gas volume is R' T p^(-1/gamma), R' = 101300^(1/gamma) / (rhoair
  // 273.15); its entropy falls by R' P with the pressure.
  const double R = std::pow(kPatm, f->rgamma) / (f->rhoair * kT0K);
  // The temperature part counts all the gas, dissolved or free. The pressure part is subtracted
  // separately below and only for the free share: theta * xg during release, the whole of xg once
  // vapour forms, xu for aeropt 3.
  const double sg = (f->cpair * g + f->sref) * m.xg;
  if (f->aeropt == 3)
    return sg + (1.0 - m.xg) * ((1.0 - m.phi) * sl + m.phi * tfsvapcav_(n)) - m.xu * R * P;
  switch (m.region) {
    case kDissolved:
      return sg + (1.0 - m.xg) * sl;
    case kRelease:
      return sg + (1.0 - m.xg) * sl - m.theta * m.xg * R * P;
    case kVaporisation:
      return sg + (1.0 - m.xg) * (1.0 - m.phi) * sl - m.xg * R * P +
             m.phi * (1.0 - m.xg) * tfsvapcav_(n);
    default:
      return sg - m.xg * R * P + (1.0 - m.xg) * tfsvapcav_(n);
  }
}

// The vapour volume is T pvaph^(1/gamma) p^(-1/gamma) / (rhovap 273.15):
// its entropy falls with the pressure by the temperature derivative of
// that volume integrated over p, pvaph^(1/gamma) (plus, with pvaph a law of
// T, T d(pvaph^(1/gamma))/dT) times P / (rhovap 273.15).
double tfsvapcav_(thh_node *n) {
  const th_fluid *f = n->fluid;
  const double TK = *n->t + kT0K;
  const double P = PressureTerm(f, *n->p, f->pref);
  double sv = f->sref + f->cpvap * std::log(TK / (f->tref + kT0K)) -
              (std::pow(f->pvaph, f->rgamma) / (f->rhovap * kT0K)) * P;
  // Second half of the product rule for T pvaph^(1/gamma); the first half is already in the line
  // above. Without a pvaph law the slope is zero and the term drops out.
  if (f->scavtype == 3)
    sv -= (TK * f->rgamma * std::pow(f->pvaph, f->rgamma - 1.0) / (f->rhovap * kT0K)) *
          tfdpvaphdt(n) * P;
  return sv;
}

// The RHO form is used for viscosity, bulk modulus and expansion, whose node functions take the
// liquid density in addition to the liquid value of the property.
TH_CAVITATION_POINT(tf, rho)
TH_CAVITATION_POINT(tf, cp)
TH_CAVITATION_POINT(tf, lam)
TH_CAVITATION_POINT(tf, h)
TH_CAVITATION_POINT(tf, s)
TH_CAVITATION_POINT_RHO(tf, mu)
TH_CAVITATION_POINT_RHO(tf, bm)
TH_CAVITATION_POINT_RHO(tf, alpha)

}  // extern "C"
