// The second cavitation model (scavtype 1): free gas of constant amount and
// vapour between the two vapour pressures, the liquid-vapour mixture weighted
// by the vapour mass fraction; and its property slot.
#include "libraries/thermal_hydraulic/th_cavitation2.h"

#include <cmath>
#include <cstdlib>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/property_slot.h"
#include "libraries/thermal_hydraulic/th_cavitation.h"
#include "libraries/thermal_hydraulic/th_gas.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"

namespace {

using tvk::th::GasPressure;
using tvk::th::GuardPressure;
using tvk::th::kPatm;
using tvk::th::kT0K;

// The cell holding the address of the fluid records, for one run.
tvk::PropertySlot rbSlot{"THH_RB_Props", "InitGlobalRbThhPropsIfNecessary"};

constexpr double kAirDensity = 1.293;  // kg/m3 at 101300 Pa and 273.15 K

enum Region { kLiquid, kMixed, kVapour };

// Both limits belong to the outer regions: p equal to pvaph counts as liquid and p equal to pvapl
// as vapour, so phi is needed only strictly between them.
Region RegionOf(const thh_node *n) {
  const double p = *n->p;
  if (p >= n->fluid->pvaph) return kLiquid;
  if (p > n->fluid->pvapl) return kMixed;
  return kVapour;
}

// Temperature [K] to which the vapour density is referred.
double VapourTemperature(const th_fluid *f) {
  // The shift from kT0K is tiny: pvaph equal to kPatm gives exactly kT0K, and d = -50000 Pa gives
  // about -0.007 K.
  const double d = f->pvaph - kPatm;
  return kT0K + d * (1.41e-7 - 1.98e-16 * d);
}

// The gas pressure term (p^(1 - 1/gamma) - pref^(1 - 1/gamma)) / (1 - 1/gamma),
// ln(p / pref) for gamma 1.
double PressureIntegral(const th_fluid *f, double p) {
  const double pg = GasPressure(p);
  // With gamma 1 the exponent u is 0 and the power form would be 0/0; the logarithm is its limit.
  // Either way the term vanishes at p = pref.
  if (f->gamma == 1.0) return std::log(pg / GasPressure(f->pref));
  const double u = 1.0 - f->rgamma;
  return (std::pow(pg, u) - std::pow(f->pref, u)) / u;
}

// The state the mixing rules read (pressure already guarded).
struct State {
  const th_fluid *f;
  // TK is in kelvin while the node's t is in degC. xg is the gas share by mass, xa the share by
  // volume at reference conditions.
  double p, TK, xg, xa;
  Region region;
  double phi, ra, rv, m;
};

// Turns a vapour share by volume into one by mass; 0 and 1 map to themselves. With phi 0.5, rl 850
// and rv 1 the result is 0.5 / 425.5, about 0.0012.
double MassFraction(double phi, double rl, double rv) {
  return phi * rv / (phi * rv + (1.0 - phi) * rl);
}

State StateOf(thh_node *n, double rl) {
  // The guard comes first because the region, phi and both densities below are all taken from the
  // node's pressure.
  GuardPressure(n);
  State s;
  s.f = n->fluid;
  s.p = *n->p;
  s.TK = *n->t + kT0K;
  s.xg = *n->xg;
  s.xa = rbtfgetxgas_(n);
  s.region = RegionOf(n);
  s.phi = tfphivap_(n);
  s.ra = rbtfrhoair_(n);
  s.rv = rbtfrhovapor_(n);
  s.m = MassFraction(s.phi, rl, s.rv);
  return s;
}

// dm/dp and dm/dT of the vapour mass fraction.
void MassFractionSlopes(thh_node *n, double rl, double rv, double a, double b, double *dmdp,
                        double *dmdT) {
  // Differentiates m = phi rv / D. The relative density slopes enter as 1 / (gamma p) for vapour
  // and 1 / Kl for liquid, or as -b and -a over temperature. The temperature slope holds phi
  // constant.
  const double phi = tfphivap_(n);
  const double D = (1.0 - phi) * rl + phi * rv;
  const double Kl = tfbmliqonlynode_(n);
  const double p = GasPressure(*n->p);
  *dmdp = rv * rl *
          (tfdphivapdp_(n) + phi * (1.0 - phi) * (1.0 / (n->fluid->gamma * p) - 1.0 / Kl)) /
          (D * D);
  *dmdT = phi * (1.0 - phi) * rv * rl * (a - b) / (D * D);
}

// The gas share of a volume-weighted mix with the liquid-vapour value.
double WithGas(const State &s, double liquidVapour, double gas, double g) {
  if (!(s.xa > 0.0)) return liquidVapour;
  // xa * kAirDensity / ra is the reference gas volume expanded to the present state, and (1 - xa)
  // * g the same for the rest, so r is the present gas share by volume. With xa 0.01, ra half of
  // kAirDensity and g 1, r is 0.02 / 1.01, about 0.0198.
  double r = s.xa * kAirDensity / s.ra;
  r = r / (r + (1.0 - s.xa) * g);
  return r * gas + (1.0 - r) * liquidVapour;
}

// A property mixed by volume: the liquid-vapour value by region (the
// vapour share by the vapour fraction), then the free gas's share.
double VolumeMix(const State &s, double rl, double liquid, double vapour, double gas) {
  // The last argument to WithGas is rhoref over the present density of the gas-free part, the
  // factor by which that part has grown since the reference state.
  const double rhoref = s.f->rhoref;
  switch (s.region) {
    case kLiquid:
      return WithGas(s, liquid, gas, rhoref / rl);
    case kMixed:
      return WithGas(s, (1.0 - s.phi) * liquid + s.phi * vapour, gas,
                     rhoref / ((1.0 - s.phi) * rl + s.phi * s.rv));
    default:
      return WithGas(s, vapour, gas, rhoref / s.rv);
  }
}

// The text in where is used as a format and must hold one integer conversion for fi; what is
// printed literally.
[[noreturn]] void LimitError(int fi, const char *where, const char *what) {
  tvkfprintf(stderr, where, fi);
  tvkfprintf(stderr, "%s", what);
  TvkExit(1);
}

// A positive value with branch 0 skips llimit_; other values, NaN included, go through it. The
// branch lives in the fluid record and carries over to the next call. The callers here discard the
// result, so for them this is a check that can end the run.
double Limited(thh_node *n, double value, int32_t *branch, const char *where, const char *what) {
  if (*branch == 0 && value > 0.0) return value;
  const double zero = 0.0;
  int flag = *branch;
  const double limited = llimit_(&value, &zero, &flag);
  *branch = flag;
  if (flag == -1) LimitError(n->fi, where, what);
  return limited;
}

// The result is already multiplied by xg, so callers add it unweighted, unlike VapourEntropy,
// which is per kilogram of vapour.
double EntropyOfGas(const State &s) {
  const th_fluid *f = s.f;
  return s.xg * (f->cpair * std::log(s.TK / (f->tref + kT0K)) + f->sref) -
         s.xg * std::pow(kPatm, f->rgamma) / (kAirDensity * kT0K) * PressureIntegral(f, s.p);
}

double VapourEnthalpy(const th_fluid *f, double T) { return f->href + f->cpvap * (T - f->tref); }

// The factor before PressureIntegral comes from the density law in rbtfrhovapor_ with temperature
// cancelled out; a change to one law must be carried into the other. At tref and pref the result
// is sref.
double VapourEntropy(const th_fluid *f, double p, double TK) {
  return f->sref + f->cpvap * std::log(TK / (f->tref + kT0K)) -
         std::pow(f->pvaph, f->rgamma) / (f->rhovap * VapourTemperature(f)) *
             PressureIntegral(f, p);
}

}  // namespace

extern "C" {

double rbtfrhoair_(thh_node *n) {
  // A density already held by the node wins over the law; a computed one is returned but not
  // stored. With gamma 1, 0 degC and twice kPatm the law gives 2.586 kg/m3.
  if (n->rhogas_ok) return n->rhogas;
  return kAirDensity * kT0K / (*n->t + kT0K) *
         std::pow(GasPressure(*n->p) / kPatm, n->fluid->rgamma);
}

double rbtfrhovapor_(thh_node *n) {
  if (n->rhovap_ok) return n->rhovap;
  const th_fluid *f = n->fluid;
  // The law is anchored so that it returns rhovap at pvaph and VapourTemperature.
  return f->rhovap * VapourTemperature(f) / (*n->t + kT0K) *
         std::pow(GasPressure(*n->p) / f->pvaph, f->rgamma);
}

double rbtfgetxgas_(thh_node *n) {
  const th_fluid *f = n->fluid;
  // With aeropt 1 the fluid's xair applies and the node's xg is ignored. Otherwise xg is converted
  // from mass to volume: xg 0.0001 with rhoref 850 gives 0.085 / 1.378, about 0.062.
  if (f->aeropt == 1) return f->xair;
  const double xg = *n->xg;
  return xg * f->rhoref / (xg * f->rhoref + (1.0 - xg) * kAirDensity);
}

double rbtfrhocavnode_(thh_node *n, double rl) {
  const State s = StateOf(n, rl);
  const double rlv = s.region == kLiquid  ? rl
                     : s.region == kMixed ? (1.0 - s.phi) * rl + s.phi * s.rv
                                          : s.rv;
  th_fluid *f = n->fluid;
  // Runs once per request: the flag is cleared and the present gas-free density becomes the
  // reference. This must precede the gas mixing below, which divides by it. xmair is xair
  // converted to mass: xair 0.01 with 850 kg/m3 gives about 1.5e-5. The other functions here read
  // both values without setting them.
  if (f->init_rhoref) {
    f->init_rhoref = 0;
    f->rhoref = rlv;
    f->xmair = f->xair * kAirDensity / (f->xair * kAirDensity + rlv * (1.0 - f->xair));
  }
  double rho = rlv;
  if (s.xa > 0.0) {
    double u = s.xa * kAirDensity / s.ra;
    u = u / (u + (1.0 - s.xa) * f->rhoref / rlv);
    rho = s.ra * u + (1.0 - u) * rlv;
  }
  Limited(n, rho, &f->rhocav_branch, "\nError in thermal hydraulic fluid %d\n",
          "\ndensity should be greater than zero.\n");
  return rho;
}

double rbtfbmcavnode_(thh_node *n, double rl, double Kl) {
  const State s = StateOf(n, rl);
  const double xm = s.f->xmair, gp = s.f->gamma * GasPressure(s.p);
  const double w = s.region == kLiquid ? 0.0 : s.region == kMixed ? s.m : 1.0;
  // V is the specific volume of the mixture and W its decrease per pascal at fixed composition, so
  // V / W is the bulk modulus. Gas and vapour have modulus gamma p. Evaporation is left out here;
  // rbtfgasmtransfernode_ gives that part.
  const double V = (1.0 - xm) * ((1.0 - w) / rl + w / s.rv) + xm / s.ra;
  const double W = (1.0 - xm) * ((1.0 - w) / (rl * Kl) + w / (s.rv * gp)) + xm / (s.ra * gp);
  return V / W;
}

double rbtfmucavnode_(thh_node *n, double rl, double mul) {
  const State s = StateOf(n, rl);
  const double mu = VolumeMix(s, rl, mul, s.f->muvap, s.f->muair);
  Limited(n, mu, &n->fluid->mucav_branch, "\nError in thermal hydraulic fluid %d\n",
          "\nabsolute viscosity should be greater than zero.\n");
  return mu;
}

double rbtflamcavnode_(thh_node *n, double laml) {
  // Only the conductivity is passed in, so the liquid density needed for the volume shares is
  // evaluated here.
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  const double lam = VolumeMix(s, rl, laml, s.f->lambdavap, s.f->lambdaair);
  Limited(n, lam, &n->fluid->lam_branch, "\nError in ThermoFluid %d\n",
          "\nthermal conductivity should be greater than zero");
  return lam;
}

double rbtfalphacavnode_(thh_node *n, double rl, double al) {
  const State s = StateOf(n, rl);
  const double inverse = 1.0 / s.TK;
  switch (s.region) {
    case kLiquid:
      return WithGas(s, al, inverse, s.f->rhoref / rl);
    case kMixed: {
      // v and u are masses per unit of mixed volume, so the liquid and vapour coefficients are
      // weighted by mass before the gas is added by volume.
      const double v = (1.0 - s.phi) * rl, u = s.phi * s.rv;
      return WithGas(s, (v * al + u * inverse) / (v + u), inverse, s.f->rhoref / (v + u));
    }
    default:
      // Gas and vapour both expand with 1 / TK, so their shares no longer matter.
      return inverse;
  }
}

double rbtfcpcavnode_(thh_node *n, double cpl) {
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  const th_fluid *f = s.f;
  double cp;
  // Weighting is by mass: gas takes xg, and vapour takes m of the remainder. With xg 0.1 and m 0.5
  // the liquid, gas and vapour shares are 0.45, 0.1 and 0.45. rbtfhcavnode_ and rbtfscavnode_ use
  // the same shares.
  switch (s.region) {
    case kLiquid:
      cp = (1.0 - s.xg) * cpl + s.xg * f->cpair;
      break;
    case kMixed:
      cp = (1.0 - s.m) * (1.0 - s.xg) * cpl + s.xg * f->cpair + s.m * (1.0 - s.xg) * f->cpvap;
      break;
    default:
      cp = s.xg * f->cpair + (1.0 - s.xg) * f->cpvap;
      break;
  }
  Limited(n, cp, &n->fluid->cp_branch, "\nError in ThermoFluid %d\n",
          "\nspecific heat should be greater than zero\n");
  return cp;
}

double rbtfhcavnode_(thh_node *n, double hl) {
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  const double hg = tfhgas_(n), hv = VapourEnthalpy(s.f, *n->t);
  switch (s.region) {
    case kLiquid:
      return (1.0 - s.xg) * hl + s.xg * hg;
    case kMixed:
      return (1.0 - s.xg) * (1.0 - s.m) * hl + s.xg * hg + s.m * (1.0 - s.xg) * hv;
    default:
      return s.xg * hg + (1.0 - s.xg) * hv;
  }
}

double rbtfscavnode_(thh_node *n, double sl) {
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  const double Sg = EntropyOfGas(s), sv = VapourEntropy(s.f, s.p, s.TK);
  switch (s.region) {
    case kLiquid:
      return (1.0 - s.xg) * sl + Sg;
    case kMixed:
      return (1.0 - s.m) * (1.0 - s.xg) * sl + Sg + s.m * (1.0 - s.xg) * sv;
    default:
      return Sg + (1.0 - s.xg) * sv;
  }
}

double rbtfvoidcontentcavnode_(thh_node *n) {
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  const double d = s.xa * kAirDensity / s.ra;
  switch (s.region) {
    case kLiquid:
      return d / (d + (1.0 - s.xa) * s.f->rhoref / rl);
    case kMixed: {
      const double c = (1.0 - s.xa) * s.f->rhoref / (s.phi * s.rv + (1.0 - s.phi) * rl);
      // Free gas d and the vapour part of c count as void. With d 0.02, c 0.99 and phi 0.5 this is
      // 0.515 / 1.01, about 0.51.
      return (d + s.phi * c) / (d + c);
    }
    default:
      return 1.0;
  }
}

double rbtfgasmtransfernode_(thh_node *n) {
  if (RegionOf(n) != kMixed) return 0.0;
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  const double xm = s.f->xmair;
  double dmdp = 0.0, dmdT = 0.0;
  MassFractionSlopes(n, rl, s.rv, tfalphaliqonlynode_(n), 1.0 / s.TK, &dmdp, &dmdT);
  const double v = (1.0 - xm) * ((1.0 - s.m) / rl + s.m / s.rv) + xm / s.ra;
  // This is -(dv/dp) / v from the change of m alone, so a vapour share that falls with rising
  // pressure gives a positive compressibility.
  return (1.0 - xm) * dmdp * (1.0 / rl - 1.0 / s.rv) / v;
}

double rbtftscav_(thh_node *n) {
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  double dmdp = 0.0, dmdT = 0.0;
  MassFractionSlopes(n, rl, s.rv, tfalphaliqonlynode_(n), 1.0 / s.TK, &dmdp, &dmdT);
  // Entropy step from liquid to vapour times the vapour mass formed per pascal, for the gas-free
  // share of the mass.
  return (1.0 - s.xg) * (VapourEntropy(s.f, s.p, s.TK) - tfsliqonlynode_(n)) * dmdp;
}

double rbtfdrhodx_(thh_node *n) {
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  // A node without a dxg address counts as having constant gas content, which makes the result 0.
  const double rate = n->dxg ? *n->dxg : 0.0;
  switch (s.region) {
    case kLiquid:
      // The differences are of specific volumes, not densities: gas replaces the same mass of
      // liquid, of vapour or of their mixture.
      return rate * (1.0 / s.ra - 1.0 / rl);
    case kMixed:
      return rate * (1.0 / s.ra - (1.0 - s.m) / rl - s.m / s.rv);
    default:
      return rate * (1.0 / s.ra - 1.0 / s.rv);
  }
}

double rbtfdhdx_(thh_node *n) {
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  const double rate = n->dxg ? *n->dxg : 0.0;
  const double hg = tfhgas_(n), hl = tfhliqonlynode_(n), hv = VapourEnthalpy(s.f, *n->t);
  // Gas enthalpy replaces that of the gas-free part, weighted by m in the mixed region.
  switch (s.region) {
    case kLiquid:
      return rate * (hg - hl);
    case kMixed:
      return rate * (hg - (1.0 - s.m) * hl - s.m * hv);
    default:
      return rate * (hg - hv);
  }
}

void rbtfaddcav_(thh_node *n, double *o1, double *o2, double *o3) {
  // Outside the mixed region the three outputs are left untouched, so the caller must have set
  // them beforehand.
  if (RegionOf(n) != kMixed) return;
  const double rl = tfrholiqonlynode_(n);
  const State s = StateOf(n, rl);
  const double al = tfalphaliqonlynode_(n);
  double dmdp = 0.0, dmdT = 0.0;
  MassFractionSlopes(n, rl, s.rv, al, 1.0 / s.TK, &dmdp, &dmdT);
  // f is the heat of evaporation per kilogram of mixture; o2 and o3 are its rates over pressure
  // and temperature. o1 is TK times the thermal expansion of the specific volume, summed over
  // liquid, vapour and gas.
  const double f = (1.0 - s.xg) * (VapourEnthalpy(s.f, *n->t) - tfhliqonlynode_(n));
  *o2 = f * dmdp;
  *o3 = f * dmdT;
  *o1 = s.TK * ((1.0 - s.xg) * (1.0 - s.m) * al / rl + (1.0 - s.xg) * s.m / (s.TK * s.rv) +
                s.xg * std::pow(kPatm / GasPressure(s.p), s.f->rgamma) / (kT0K * kAirDensity));
}

// The vapour mass fraction's slopes, for tests and callers of the model.
void rbtfdmassphivap_(thh_node *n, double rl, double rv, double a, double b, double *dmdp,
                      double *dmdT) {
  MassFractionSlopes(n, rl, rv, a, b, dmdp, dmdT);
}

// The RHO form serves properties whose node function takes the liquid density besides the liquid
// value; the plain form serves those with a single liquid argument.
TH_CAVITATION_POINT(rbtf, rho)
TH_CAVITATION_POINT(rbtf, lam)
TH_CAVITATION_POINT(rbtf, cp)
TH_CAVITATION_POINT(rbtf, h)
TH_CAVITATION_POINT(rbtf, s)
TH_CAVITATION_POINT_RHO(rbtf, bm)
TH_CAVITATION_POINT_RHO(rbtf, mu)
TH_CAVITATION_POINT_RHO(rbtf, alpha)

void InitGlobalRbThhPropsIfNecessary(void) {
  // The record is one zeroed pointer, so the fluid address reads as null until setThFluidPtr
  // stores one.
  tvk::FindOrCreateRunRecord<th_fluid *>(
      tvk::SlotCell(rbSlot, GetGlobalSystem()),
      [] { return tvk::ZeroedRecord<th_fluid *>(rbSlot.allocWhere); }, ReInitRbThhFluidProps);
}

void ReInitRbThhFluidProps(int, void *slot) {
  void **cell = static_cast<void **>(slot);
  // Frees the record that slot points to without following the fluid address inside it. Clearing
  // the pointer makes a second call harmless.
  std::free(*cell);
  *cell = nullptr;
}

th_fluid *setThFluidPtr(th_fluid *records) {
  InitGlobalRbThhPropsIfNecessary();
  // The address is stored only if the record is found; the argument is returned either way.
  if (th_fluid **cell = tvk::FindRecord<th_fluid *>(rbSlot)) *cell = records;
  return records;
}

}  // extern "C"
