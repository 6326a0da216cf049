// Gas content, gas and vapour densities, and the polynomial adaptation.
#include "libraries/thermal_hydraulic/th_gas.h"

#include <cmath>

#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/th_cavitation.h"
#include "libraries/thermal_hydraulic/th_cavitation2.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "runtime/parameters/expression.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_register.h"
#include "libraries/thermal_hydraulic/th_user.h"

namespace {

using tvk::th::kPatm;
using tvk::th::kT0K;

// Polynomial in (p - p0)^i (T - T0)^j, i, j = 0..3.
using Coefficients = double[4][4];

// Both arguments must lie in 0..3; k above n gives 0.
double Binomial(int n, int k) {
  static const double table[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
  return table[n][k];
}

// The Taylor re-expansion of the polynomial about (dp, dT).
void Reexpand(const Coefficients c, double dp, double dT, Coefficients out) {
  for (int k = 0; k < 4; ++k)
    for (int l = 0; l < 4; ++l) {
      // Coefficient (k, l) collects the contributions of the terms of equal or higher powers. With
      // c[0][0] = 1, c[1][0] = 2 and dp = 3, the new constant is 1 + 2 * 3 = 7 and the slope stays
      // 2. A zero shift returns the input, since pow(0, 0) is 1.
      double sum = 0.0;
      for (int i = k; i < 4; ++i)
        for (int j = l; j < 4; ++j)
          sum +=
              Binomial(i, k) * Binomial(j, l) * c[i][j] * std::pow(dp, i - k) * std::pow(dT, j - l);
      out[k][l] = sum;
    }
}

// Ties a pair of exponents to the record field holding that coefficient, so that Adapt reads and
// writes through the same table. The constant term has no entry and is passed separately.
struct Term {
  int i, j;
  double th_fluid::*field;
};

// Moves the polynomial of the terms from one definition point to another;
// the terms outside the short law are read as 0 unless `full`. Every term
// field is written; returns the new constant term.
template <size_t N, class ShortTerm>
double Adapt(th_fluid *f, const Term (&terms)[N], bool full, ShortTerm isShort, double c00,
             const double *from, const double *to) {
  Coefficients c = {}, moved = {};
  c[0][0] = c00;
  for (const Term &t : terms)
    if (full || isShort(t)) c[t.i][t.j] = f->*t.field;
  // The shift is new minus old, because p - old equals (p - new) + (new - old). The old
  // coefficients have been gathered in c by now, so the fields can be overwritten.
  Reexpand(c, to[0] - from[0], to[1] - from[1], moved);
  for (const Term &t : terms) f->*t.field = moved[t.i][t.j];
  return moved[0][0];
}

// The 15 terms besides the constant of a polynomial of degree 3 in both variables.
const Term kViscosityTerms[] = {
    {1, 0, &th_fluid::mup},    {1, 1, &th_fluid::mupt},   {0, 1, &th_fluid::mut},
    {0, 2, &th_fluid::mut2},   {2, 0, &th_fluid::mup2},   {2, 1, &th_fluid::mup2t},
    {2, 2, &th_fluid::mup2t2}, {1, 2, &th_fluid::mupt2},  {3, 0, &th_fluid::mup3},
    {3, 1, &th_fluid::mup3t},  {3, 2, &th_fluid::mup3t2}, {0, 3, &th_fluid::mut3},
    {1, 3, &th_fluid::mupt3},  {2, 3, &th_fluid::mup2t3}, {3, 3, &th_fluid::mup3t3}};

// There are no terms in the cube of the temperature. A shift never raises a power, so those
// coefficients stay 0 and nothing is lost by not storing them.
const Term kConductivityTerms[] = {
    {0, 1, &th_fluid::lamt},    {0, 2, &th_fluid::lamt2},  {1, 0, &th_fluid::lamp},
    {1, 1, &th_fluid::lampt},   {2, 0, &th_fluid::lamp2},  {2, 1, &th_fluid::lamp2t},
    {2, 2, &th_fluid::lamp2t2}, {1, 2, &th_fluid::lampt2}, {3, 0, &th_fluid::lamp3},
    {3, 1, &th_fluid::lamp3t},  {3, 2, &th_fluid::lamp3t2}};

}  // namespace

extern "C" {

double tfrhogas_(thh_node *n) {
  if (n->rhogas_ok) return n->rhogas;
  const th_fluid *f = n->fluid;
  const double p = *n->p;
  // Scales rhoair from kPatm and 0 degC: at kPatm and 273.15 degC the result is half of rhoair.
  // For scavtype 2 and above the law applies up to the saturation pressure, unless aeropt is 3.
  if (f->aeropt == 3 || (f->scavtype >= 2 && p <= tfpsat_(n)))
    return f->rhoair * kT0K / (*n->t + kT0K) * std::pow(tvk::th::GasPressure(p) / kPatm, f->rgamma);
  if (f->scavtype == 1) return rbtfrhoair_(n);
  // A nonzero filler: tfvoidcontentnode_ divides by this density before it knows whether its
  // pressure region uses it.
  return 1.0;
}

double tfrhogaspti_(double *p, double *T, int *fi) {
  return tvk::th::OnTemporaryNode(tfrhogas_, p, T, fi);
}

double tfrhovap_(thh_node *n) {
  if (n->rhovap_ok) return n->rhovap;
  const th_fluid *f = n->fluid;
  // Must come before pvaph is read below, since this model's vapour pressures follow the node
  // temperature.
  if (f->scavtype == 3) thh_reset_pvap_(n->t, &n->fi);
  const double p = *n->p;
  // rhovap refers to pvaph and 0 degC, so at that point the law returns it unchanged.
  if (f->aeropt == 3 || (f->scavtype >= 2 && p <= f->pvaph))
    return f->rhovap * kT0K / (*n->t + kT0K) *
           std::pow(tvk::th::GasPressure(p) / f->pvaph, f->rgamma);
  if (f->scavtype == 1) return rbtfrhovapor_(n);
  return 1.0;
}

double tfrhovappti_(double *p, double *T, int *fi) {
  return tvk::th::OnTemporaryNode(tfrhovap_, p, T, fi);
}

double tfhgas_(thh_node *n) {
  const th_fluid *f = n->fluid;
  return f->cpair * (*n->t - f->tref) + f->href;
}

double tfhvapcavnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  double hv = f->href + f->cpvap * (*n->t - f->tref);
  if (f->scavtype != 3) return hv;
  const double TK = *n->t + kT0K;
  // For scavtype 3 the enthalpy also depends on pressure. The correction is proportional to the
  // slope of the vapour-pressure law and vanishes at p = pref.
  const double L = TK * TK * tfdpvaphdt(n);
  const double p = tvk::th::GasPressure(*n->p);
  // The power form divides by gamma - 1, so gamma 1 needs the logarithmic form. GasPressure keeps
  // the logarithm finite at zero pressure.
  if (f->gamma != 1.0) {
    const double u = 1.0 - f->rgamma;
    const double o = L / (f->rhovap * kT0K * std::pow(f->pvaph, u)) / (f->gamma - 1.0);
    hv -= o * (std::pow(p, u) - std::pow(f->pref, u));
  } else {
    hv -= L / (f->rhovap * kT0K) * std::log(p / tvk::th::GasPressure(f->pref));
  }
  return hv;
}

double tfgetxmgas_(int *fi) { return tvk::th::CheckedFluid(*fi)->xmair; }

double tfgetxgas_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->aeropt == 1) return f->xair;
  if (f->scavtype == 0) return 0.0;
  if (f->scavtype == 1) return rbtfgetxgas_(n);
  const double xg = *n->xg;
  // Weights the two parts with rhoref and rhoair. For xg = 0.001, rhoref = 800 and rhoair = 1 this
  // is 0.8 / (0.8 + 0.999) = 0.445; 0 and 1 map to themselves.
  return xg * f->rhoref / (xg * f->rhoref + (1.0 - xg) * f->rhoair);
}

double tfvoidcontentnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->userdnode_voidcontent) return f->userdnode_voidcontent(n);
  if (f->scavtype == 0) return 0.0;
  if (f->scavtype == 1) return rbtfvoidcontentcavnode_(n);
  if (f->scavtype == 3) thh_reset_pvap_(n->t, &n->fi);
  const double p = *n->p, xg = *n->xg, xu = *n->xu;
  const double rl = tfrholiqonlynode_(n);
  const double vg = 1.0 / tfrhogas_(n), vv = 1.0 / tfrhovap_(n);
  const double phi = tfphivap_(n);
  // Here the undissolved fraction xu supplies the gas volume, with no regard to the saturation
  // pressure. With xu = xg = 0.001, vg = 1, rl = 1000 and phi = 0 the result is 0.001 / 0.001999,
  // about 0.5.
  if (f->aeropt == 3)
    return (xu * vg + (1.0 - xg) * phi * vv) /
           (xu * vg + (1.0 - xg) * ((1.0 - phi) / rl + phi * vv));
  const double psat = tfpsat_(n);
  // The regions are tested from high to low pressure: no void from psat up, released gas between
  // pvaph and psat, gas with partly vaporised liquid between pvapl and pvaph, and no liquid at or
  // below pvapl.
  if (p >= psat) return 0.0;
  if (p >= f->pvaph) {
    const double gas = xg * tftheta_(n) * vg;
    return gas / (gas + (1.0 - xg) / rl);
  }
  if (p > f->pvapl)
    return (xg * vg + (1.0 - xg) * phi * vv) /
           (xg * vg + (1.0 - xg) * (phi * vv + (1.0 - phi) / rl));
  return 1.0;
}

double tfvoidcontentid_(double *id) {
  return tfvoidcontentnode_(tvk::th::NodeOfId(id, "tfvoidcontentid_"));
}

double tfdxunode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->userdnode_dxu) return f->userdnode_dxu(n);
  const double xueq = tfxueq_(n), xu = *n->xu, xg = *n->xg, p = *n->p;
  const double d = xueq - xu;
  if (f->dyn_opt == 1) {
    if (p < f->pvaph && d != 0.0) {
      // Fast release of what the vapour leaves no room for.
      const double g = (1.0 - tfphivap_(n)) * (1.0 - xg);
      if (xg - xu > g) return (xg - g - xu) * 10000.0;
    }
    // Below equilibrium xu rises with the time constant aeratau; above it xu falls with disstau.
    if (d > 0.0) return d / f->aeratau;
    if (d < 0.0) return d / f->disstau;
    return 0.0;
  }
  // The order is fixed by the expressions: p and psat in bar, xu, its equilibrium value, then the
  // temperature in degC.
  const double arguments[5] = {p / 100000.0, tfpsat_(n) / 100000.0, xu, xueq, *n->t};
  const int handle = d >= 0.0 ? f->dynaera_ind : f->dyndiss_ind;
  double value = 0.0;
  // A failed or non-finite evaluation ends the run, so that no such rate is returned as a
  // derivative.
  if (expeval_(&handle, arguments, &value) != 1 || !std::isfinite(value)) {
    const char *text = d >= 0.0 ? f->dynaera_str : f->dyndiss_str;
    tvkfprintf(stderr,
               "\nThe %s dynamics expression '%s' of thermal-hydraulic fluid # %d gives no value "
               "at p = %g barA, T = %g degC.\n",
               d >= 0.0 ? "aeration" : "dissolution", text ? text : "", n->fi, arguments[0],
               arguments[4]);
    tvkfprintf(stderr, "Terminating the program.\n");
    TvkExit(1);
  }
  return value;
}

double tfdxuid_(double *id) { return tfdxunode_(tvk::th::NodeOfId(id, "tfdxuid_")); }

// Returns the density rate divided by the density, that is -rho times the rate of the specific
// volume caused by dxg and dxu. Each region differentiates its own volume formula at constant
// pressure and temperature.
double tfdrhodx_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->scavtype == 0 || f->aeropt == 1 || n->kind == 2) return 0.0;
  const double rho = tfrhonode_(n);
  if (f->scavtype == 1) return -rho * rbtfdrhodx_(n);
  if (f->scavtype == 3) thh_reset_pvap_(n->t, &n->fi);
  // A node without rate pointers counts as having constant gas fractions.
  const double dxg = n->dxg ? *n->dxg : 0.0, dxu = n->dxu ? *n->dxu : 0.0;
  const double p = *n->p, xg = *n->xg;
  const double rl = tfrholiqonlynode_(n), rg = tfrhogas_(n), rv = tfrhovap_(n);
  const double phi = tfphivap_(n);
  if (f->aeropt == 2) {
    const double psat = tfpsat_(n);
    if (p >= psat) return rho * dxg / rl;
    // The gas volume goes with xg * theta and theta itself depends on xg, hence the two terms of
    // the product rule.
    if (p >= f->pvaph) return -rho * dxg * ((tftheta_(n) + xg * tfdthetadxg_(n)) / rg - 1.0 / rl);
    if (p > f->pvapl) return -rho * dxg * (1.0 / rg - (1.0 - phi) / rl - phi / rv);
    return -rho * dxg * (1.0 / rg - 1.0 / rv);
  }
  return -rho * (dxu / rg - dxg * ((1.0 - phi) / rl + phi / rv));
}

double tfdrhodxid_(double *id) { return tfdrhodx_(tvk::th::NodeOfId(id, "tfdrhodxid_")); }

// Added gas displaces the same mass of liquid and vapour, so the rate is dxg times the enthalpy
// difference. With hg = 300, hv = 2500, hl = 100 and phi = 0.25 the factor is 300 - 625 - 75 =
// -400. dxu plays no part.
double tfdhdx_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->scavtype == 0 || f->aeropt == 1 || n->kind == 2) return 0.0;
  if (f->scavtype == 1) return rbtfdhdx_(n);
  const double hg = tfhgas_(n);
  if (f->scavtype == 3) thh_reset_pvap_(n->t, &n->fi);
  const double dxg = n->dxg ? *n->dxg : 0.0, p = *n->p;
  const double hl = tfhliqonlynode_(n);
  if (p >= f->pvaph) return dxg * (hg - hl);
  const double hv = tfhvapcavnode_(n);
  if (p >= f->pvapl) {
    const double phi = tfphivap_(n);
    return dxg * (hg - phi * hv - (1.0 - phi) * hl);
  }
  return dxg * (hg - hv);
}

double tfdhdxid_(double *id) { return tfdhdx_(tvk::th::NodeOfId(id, "tfdhdxid_")); }

void adapt_viscosity_polycoeffs_to_new_definition_point_(int *fi, double *old_point,
                                                         double *new_point) {
  th_fluid *f = tvk::th::CheckedFluid(*fi);
  // The short law is log10(mu / mu0) = mup dp + mut dT + mut2 dT^2.
  auto isShort = [](const Term &t) { return (t.i == 1 && t.j == 0) || (t.i == 0 && t.j <= 2); };
  // The polynomial describes log10 of the viscosity while mu0 is stored plain, so mu0 must be
  // positive and is converted on the way in and out. With mu0 = 0.1, mut = -0.01 and a move of 50
  // degC, the other terms being 0, the exponent goes from -1 to -1.5 and mu0 becomes 0.0316.
  const double log10mu0 = Adapt(f, kViscosityTerms, f->degree == 20.0, isShort, std::log10(f->mu0),
                                old_point, new_point);
  f->mu0 = std::pow(10.0, log10mu0);
}

void adapt_thermalcond_polycoeffs_to_new_definition_point_(int *fi, double *old_point,
                                                           double *new_point) {
  th_fluid *f = tvk::th::CheckedFluid(*fi);
  // The short law has no pressure terms.
  auto isShort = [](const Term &t) { return t.i == 0; };
  // lam0 enters as it is, without a logarithm. Under the short law a change of the definition
  // pressure alone leaves the coefficients as they were, and the pressure fields are set to 0.
  f->lam0 = Adapt(f, kConductivityTerms, f->degree == 20.0, isShort, f->lam0, old_point, new_point);
}

}  // extern "C"
