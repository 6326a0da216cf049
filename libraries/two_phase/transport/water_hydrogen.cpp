// Fixed transport correlations that need no user data: water viscosity
// (the 1985 formulation without critical enhancement) and conductivity (the
// formulation for industrial use), slot 0; hydrogen viscosity and
// conductivity, slot 0 parahydrogen and slot 1 normal hydrogen; and one more
// hydrogen conductivity correlation, H2_lam_.
#include <cmath>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/transport/transport_internal.h"
#include "runtime/tables/cubic_spline.h"

namespace tvk::transport {
namespace {

// Water viscosity: rows of {H0..H3, then the 19 coefficients H_ij in the
// order of kViscosityPairs}; reducing rows {T* (K), rho* (kg/m3), eta*
// (Pa s)}. Only row 0 is filled.
double data_mu_[11][23] = {
    {1,         0.978197,  0.579829,   -0.202354,  0.5132047,  0.3205656,   -0.7782567,  0.1885447,
     0.2151778, 0.7317883, 1.241044,   1.476783,   -0.2818107, -1.070786,   -1.263184,   0.1778064,
     0.460504,  0.2340379, -0.4924179, -0.0417661, 0.1600435,  -0.01578386, -0.003629481},
};
double Red_mu_[12][3] = {{647.226, 317.763, 5.5071e-5}};
// Pair k holds the powers of (1/Tb - 1) and (rb - 1) that multiply H[4 + k], so the order must
// follow the data row. For example, k = 4 is {0, 1} and belongs to H[8] = 0.2151778.
const int kViscosityPairs[19][2] = {{0, 0}, {1, 0}, {4, 0}, {5, 0}, {0, 1}, {1, 1}, {2, 1},
                                    {3, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}, {2, 3},
                                    {3, 3}, {0, 4}, {3, 4}, {1, 5}, {3, 6}};

// Water conductivity: rows of {a0..a3, b0..b2, B1, B2, d1..d4, C1..C6};
// reducing rows {T* (K), rho* (kg/m3), lambda* (W/(m K))}.
double data_lam_[11][19] = {
    {0.0102811, 0.0299621, 0.0156146, -0.00422464, -0.39707, 0.400302, 1.06, -0.171587, 2.39219,
     0.0701309, 0.011852, 0.00169937, -1.02, 0.642857, -4.11717, -6.17937, 0.00308976, 0.0822994,
     10.0932},
};
// These reducing values differ slightly from those of the viscosity (647.26 against 647.226 K,
// 317.7 against 317.763 kg/m3). Each belongs to its own coefficient set, so the two rows cannot be
// merged.
double Red_lam_[12][3] = {{647.26, 317.7, 1.0}};

// Hydrogen conductivity tables over 70, 80, ..., 410 K (W/(m K)): h0 matches
// normal hydrogen (after its factor in rtherm_), h1 parahydrogen.
constexpr int kSplinePoints = 35;
// The last entry, 0.238 at 410 K, is repeated as the start of the straight line in TableValues;
// change both together.
const double kH0[kSplinePoints] = {
    0.0505, 0.0568, 0.0632, 0.0695, 0.0763, 0.0829, 0.0896, 0.0962, 0.1026, 0.1092, 0.1157, 0.122,
    0.1282, 0.1342, 0.1401, 0.1458, 0.1514, 0.1569, 0.1622, 0.1674, 0.1725, 0.1774, 0.1823, 0.187,
    0.1917, 0.1962, 0.2012, 0.2061, 0.211,  0.2158, 0.2203, 0.225,  0.2295, 0.234,  0.238};
// As with kH0, the last entry (0.237) is repeated in TableValues.
const double kH1[kSplinePoints] = {
    0.0529, 0.0617, 0.0714, 0.0816, 0.0924, 0.1028, 0.1125, 0.1213, 0.1294, 0.1365, 0.1427, 0.1482,
    0.153,  0.1574, 0.1614, 0.1651, 0.1687, 0.1723, 0.1758, 0.1793, 0.1828, 0.1863, 0.1899, 0.1935,
    0.1972, 0.201,  0.2048, 0.2088, 0.2129, 0.2169, 0.2208, 0.2249, 0.229,  0.233,  0.237};

// The hydrogen functions serve slot 0 (parahydrogen) and slot 1 (normal
// hydrogen) only.
void CheckHydrogenSlot(int slot, const char *entry) {
  // The run ends here, whereas the water functions return 0 for a foreign slot. exc_visc_ uses the
  // slot directly as a row index, so nothing but 0 or 1 may get through.
  if (slot == 0 || slot == 1) [[likely]]
    return;
  tvkfprintf(stderr,
             "%s: hydrogen correlation slot %d does not exist (0 parahydrogen, 1 normal "
             "hydrogen).\n",
             entry, slot);
  TvkExit(1);
}

// Fits one spline to each table and keeps the two handles in the running system's record. Callers
// test r.built first, so the fit is made once per record.
void BuildSplines(TPF_speclam &r) {
  double x[kSplinePoints], y0[kSplinePoints], y1[kSplinePoints];
  for (int i = 0; i < kSplinePoints; ++i) {
    // The grid runs from 70 K to 70 + 10 * 34 = 410 K, the temperature at which TableValues
    // changes to straight lines.
    x[i] = 70.0 + 10.0 * i;
    y0[i] = kH0[i];
    y1[i] = kH1[i];
  }
  int n = kSplinePoints, natural = 1, straight = 1;
  double slope = 0;
  r.h0 = splinit_(&n, x, y0, &natural, &slope, &natural, &slope, &straight, &straight);
  r.h1 = splinit_(&n, x, y1, &natural, &slope, &natural, &slope, &straight, &straight);
  if (r.h0 < 0 || r.h1 < 0) {
    tvkfprintf(stderr, "\nUnable to initialize parahydrogen fluid data.");
    tvkfprintf(stderr, "\nTerminating the program.");
    TvkExit(1);
  }
  // Set only after both handles have been checked, so a record marked built has two usable
  // splines.
  r.built = 1;
}

// The two tables at T: from the splines below 410 K, on straight lines from
// 410 K on.
void TableValues(double T, double &s0, double &s1) {
  // At 410 K the lines give 0.238 and 0.237, the last table entries, so there is no jump. At 510 K
  // they give 0.283 and 0.277.
  if (T >= 410) {
    s0 = 0.238 + 0.00045 * (T - 410);
    s1 = 0.237 + 0.0004 * (T - 410);
    return;
  }
  TPF_speclam &r = SpecLam();
  // Building on first use makes a prior call to spec_lam_init_ optional.
  if (!r.built) BuildSplines(r);
  double t = T;
  s0 = getspl_(&r.h0, &t);
  s1 = getspl_(&r.h1, &t);
}

// Density part of the conductivity, shared by rexces_ and rtherm_ with their own constants. It is
// 0 at zero density, since exp(0) - 1 and c * rhom both vanish. The fractional power needs rhom to
// be non-negative.
double DensityTerms(double T, double rhom, double tempCoefficient, double a, double c) {
  return (std::exp(2.1 * std::pow(rhom, 0.36)) - 1) * (a + tempCoefficient * T) + c * rhom;
}

}  // namespace
}  // namespace tvk::transport

using namespace tvk::transport;

extern "C" {

double poly_mu_(double *T, double *rho, int *slot) {
  if (*slot != 0) return 0;
  const double *H = data_mu_[0];
  const double Tb = *T / Red_mu_[0][0], rb = *rho / Red_mu_[0][1];
  const double eta0 = std::sqrt(Tb) / (H[0] + H[1] / Tb + H[2] / (Tb * Tb) + H[3] / (Tb * Tb * Tb));
  const double x = 1 / Tb - 1, y = rb - 1;
  double S = 0;
  // At the reducing temperature or density x or y is 0; std::pow(0, 0) is 1, so the terms with a
  // zero exponent survive there.
  for (int k = 0; k < 19; ++k)
    S += H[4 + k] * std::pow(x, kViscosityPairs[k][0]) * std::pow(y, kViscosityPairs[k][1]);
  // At zero density the exponential is 1 and only the dilute part eta0 is left.
  return Red_mu_[0][2] * eta0 * std::exp(rb * S);
}

// Adds a part in temperature alone (L0), one in density alone (L1) and one in both (L2), each in
// reduced variables. A slot other than 0 gives 0 without a message.
double poly_lam_(double *T, double *rho, int *slot) {
  if (*slot != 0) return 0;
  const double *c = data_lam_[0];
  const double a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3], b0 = c[4], b1 = c[5], b2 = c[6],
               B1 = c[7], B2 = c[8], d1 = c[9], d2 = c[10], d3 = c[11], d4 = c[12], C1 = c[13],
               C2 = c[14], C3 = c[15], C4 = c[16], C5 = c[17], C6 = c[18];
  const double Tb = *T / Red_lam_[0][0], rb = *rho / Red_lam_[0][1];
  const double L0 = std::sqrt(Tb) * (a0 + Tb * (a1 + Tb * (a2 + Tb * a3)));
  const double L1 = b0 + b1 * rb + b2 * std::exp(B1 * (rb + B2) * (rb + B2));
  // C4 is positive and keeps dT above 0 at Tb = 1, where the divisions below would otherwise fail.
  const double dT = std::fabs(Tb - 1) + C4;
  const double dT06 = std::pow(dT, 0.6);
  const double Q = 2 + C5 / dT06;
  // The two branches meet at Tb = 1: there dT is C4 = 0.00308976, and both 1 / dT and C6 / dT^0.6
  // come to about 324.
  const double S = Tb >= 1 ? 1 / dT : C6 / dT06;
  // The last term, exp(C2 Tb^1.5 + C3 / rb^5), tends to 0 with the density.
  const double last = rb > 0 ? d4 * std::exp(C2 * std::pow(Tb, 1.5) + C3 / std::pow(rb, 5)) : 0.0;
  const double L2 =
      (d1 / std::pow(Tb, 10) + d2) * std::pow(rb, 1.8) * std::exp(C1 * (1 - std::pow(rb, 2.8))) +
      d3 * S * std::pow(rb, Q) * std::exp((Q / (1 + Q)) * (1 - std::pow(rb, 1 + Q))) + last;
  return Red_lam_[0][2] * (L0 + L1 + L2);
}

double dil_visc_(double *T, int *slot) {
  CheckHydrogenSlot(*slot, "dil_visc_");
  // The polynomial runs in T^(-1/3), nested from the highest power inward. Both slots share it,
  // and the result is in micropascal seconds, which spec_mu_ converts.
  const double a = 1 / std::cbrt(*T);
  const double P = -2.775671778154e-5 +
                   a * (0.001347359367871 +
                        a * (-0.02773173035271 +
                             a * (0.3175128582601 +
                                  a * (-2.16362638763 +
                                       a * (9.12981271473 +
                                            a * (-23.08233586574 +
                                                 a * (31.85762039455 + a * -18.41091042788)))))));
  return 100 * std::pow(*T, 5.0 / 3.0) * P;
}

double exc_visc_(double *T, double *rhom, int *slot) {
  CheckHydrogenSlot(*slot, "exc_visc_");
  static const double j[2][8] = {
      {0.311, -10.99981128, -381.3005056, 1.099399458, 8.987269839, 18.95876508, 1231.422148,
       59.50473265},
      {0.0705565, -13.24266117873, 21.84151514282, -1157.010275059, 191.1147702539, 18.95048470537,
       -3186.427506942, 97718.27164811},
  };
  const double *c = j[*slot];
  // rhom is in mol/l and rg in g/cm3: 10 mol/l becomes 0.020159.
  const double t = *T, rg = *rhom * 2.0159 / 1000, rc = c[0];
  const double th = std::sqrt(rg) * (rg - rc) / rc;
  const double A = c[1] + c[4] / t;
  const double r01 = std::pow(rg, 0.1);
  // exp(A) is the value of the first exponential at zero density, so subtracting it makes the
  // excess viscosity vanish there.
  return 0.1 * (std::exp(A + c[2] * r01 + c[3] * r01 / std::pow(t, 1.5) +
                         th * (c[5] + c[6] / t + c[7] / (t * t))) -
                std::exp(A));
}

double exvdil_visc_(double *T, double *rhom, int *slot) {
  CheckHydrogenSlot(*slot, "exvdil_visc_");
  const double rg = *rhom * 2.0159 / 1000;
  const double c = rg / 0.07, d = std::pow(c, 1.5);
  const double F = std::exp(1.2038168465343888 * d - 6e-6 * std::exp(127.2 * rg));
  // At rg = 0.07, d is 1 and E is practically 10; at zero density E is 10 - 17.63 = -7.63. The
  // factor rg in the result still takes the whole term to 0 with the density.
  const double E = 7.2 * d * (d * d * d - 1) + 10 - 17.63 / std::exp(58.75 * d * d);
  return 0.1 * 320.3454676930223 * rg * F * std::exp(E / *T);
}

double visc_res2_(double *T, double *rho, int *slot) {
  CheckHydrogenSlot(*slot, "visc_res2_");
  double rhom = *rho / 2.01594;
  if (*T > 100) {
    // Above 100 K the residual is the one at 100 K.
    double t = 100;
    // At this fixed temperature the density limit and the offset added to the dense branch are
    // constants, the same for both slots.
    if (rhom > 27) return exc_visc_(&t, &rhom, slot) + 4.228342552335426;
    return exvdil_visc_(&t, &rhom, slot);
  }
  // The density limit between the two correlations falls as temperature rises: 44.592 mol/l at 20
  // K, 26.96 at 100 K.
  double rL = 49 - 0.2204 * *T;
  if (rhom <= rL) return exvdil_visc_(T, &rhom, slot);
  // Above the limit only the change of exc_visc_ since rL is added to the value at rL. At rhom =
  // rL the two exc_visc_ terms cancel, so the branches join without a step.
  return exvdil_visc_(T, &rL, slot) + exc_visc_(T, &rhom, slot) - exc_visc_(T, &rL, slot);
}

double spec_mu_(double *T, double *rho, int *slot) {
  CheckHydrogenSlot(*slot, "spec_mu_");
  return (dil_visc_(T, slot) + visc_res2_(T, rho, slot)) * 1e-6;
}

void spec_lam_init_(int *slot) {
  // A foreign slot is ignored here, while the evaluating functions end the run for it.
  if (*slot != 0 && *slot != 1) return;
  // One pair of splines per run serves both slots.
  TPF_speclam &r = SpecLam();
  if (!r.built) BuildSplines(r);
}

// Each slot has its own polynomial in T^(-1/3). The result is in mW/(m K); spec_lam_ divides by
// 1000.
double dil_thc_(double *T, int *slot) {
  CheckHydrogenSlot(*slot, "dil_thc_");
  const double b = 1 / std::cbrt(*T);
  double P;
  if (*slot == 0) {
    P = -0.06700700939493 +
        b * (1.335625725585 +
             b * (-10.16429439989 +
                  b * (32.9954994538 +
                       b * (-4.946317819761 +
                            b * (-293.6280009103 +
                                 b * (911.5082518407 +
                                      b * (-1182.164836398 + b * 587.8519061667)))))));
  } else {
    P = -0.004151329567713 +
        b * (0.1862174225555 +
             b * (-3.496015882144 +
                  b * (35.82606387927 +
                       b * (-218.0476742603 +
                            b * (810.7962151418 +
                                 b * (-1804.414920315 +
                                      b * (2205.896464748 + b * -1138.916031293)))))));
  }
  return 100 * std::pow(*T, 5.0 / 3.0) * P;
}

double rcrit_(double *T, double *rhom, int *slot) {
  CheckHydrogenSlot(*slot, "rcrit_");
  // The absolute value keeps the power 1.5 real below 32.938 K.
  const double g = 0.138 * (*rhom - 15.556 - 0.008229 * std::pow(std::fabs(*T - 32.938), 1.5));
  const double value = (6.35363 - 0.05863 * *T) / std::exp(g * g);
  // The amplitude turns negative above about 108.37 K, and the term is then cut to 0.
  return value < 0 ? 0.0 : value;
}

double crith2_(double *T, double *rhom, int *slot) {
  CheckHydrogenSlot(*slot, "crith2_");
  const double t = *T;
  // The upper limit lies just below the zero of the amplitude, so the term stays positive inside
  // the range. Written as a negation, the test also returns 0 for a NaN temperature.
  if (!(t > 77 && t < 108.35658)) return 0;
  const double g = 0.138 * (*rhom - 15.556 + 0.008229 * std::pow(t - 32.938, 1.5));
  return (0.00635363 - 5.863e-5 * t) / std::exp(g * g);
}

double rexces_(double *T, double *rhom, int *slot) {
  CheckHydrogenSlot(*slot, "rexces_");
  return DensityTerms(*T, *rhom, 1.0664e-8, 3.8611e-5, 0.0015843);
}

double excsh2_(double *T, double *rhom, int *slot) {
  CheckHydrogenSlot(*slot, "excsh2_");
  // Above 80 K the simpler density terms take over; both forms return W/(m K).
  if (*T > 80) return rexces_(T, rhom, slot);
  const double t = *T, r = *rhom;
  const double A = 7.750113657427 / t - 14.43670778633;
  // Density factor theta rhom^0.5, as in the excess viscosity.
  const double X = (r - 15.556) / 15.556 * std::sqrt(r);
  const double r01 = std::pow(r, 0.1);
  const double l = A + 10.15887358687 * r01 - 37.76977405391 * r01 / std::pow(t, 1.5) +
                   X * (0.00049517952436514 + 0.007015931751234 / t - 0.3043737455575 / (t * t));
  // As in exc_visc_, subtracting exp(A) makes the excess 0 at zero density.
  return l < 3000 ? 0.1 * (std::exp(l) - std::exp(A)) : 0.0;
}

double rtherm_(double *T, double *rhom, int *slot) {
  CheckHydrogenSlot(*slot, "rtherm_");
  double s0, s1;
  TableValues(*T, s0, s1);
  // Parahydrogen takes the h1 table, normal hydrogen the h0 table times its
  // factor.
  const double dilute = *slot == 0 ? s1 : s0 * (0.971516 + 7.0588e-5 * *T);
  // All three parts are in W/(m K). The critical part contributes only between 77 and 108.35658 K.
  return DensityTerms(*T, *rhom, 1.066433014e-7, 3.861103193e-5, 0.001584312604) + dilute +
         crith2_(T, rhom, slot);
}

double spec_lam_(double *T, double *rho, int *slot) {
  CheckHydrogenSlot(*slot, "spec_lam_");
  double rhom = *rho / 2.01594;
  const double t = *T;
  double low = 0;
  if (t <= 90) {
    // dil_thc_ and rcrit_ give mW/(m K) but excsh2_ gives W/(m K), hence the factor 1000 before
    // the common division.
    low = (dil_thc_(T, slot) + 1000 * excsh2_(T, &rhom, slot) + rcrit_(T, &rhom, slot)) / 1000;
    // Returning here keeps rtherm_ from being asked for a temperature below its tables, which
    // start at 70 K.
    if (t < 70) return low;
  }
  const double high = rtherm_(T, &rhom, slot);
  if (t > 90) return high;
  // Linear blend from 70 to 90 K: at 75 K, e is 0.25, so the result is three quarters low and one
  // quarter high. The weights reach 0 and 1 at the ends, which avoids steps.
  const double e = (t - 70) / 20;
  return (1 - e) * low + e * high;
}

double H2_lam_(double *v, double *T) {
  // Takes the reciprocal of its first argument, unlike spec_lam_, which takes a density: v = 0.02
  // gives r = 0.05. v must not be 0.
  const double r = 0.001 / *v, t = *T;
  auto low = [&] {
    const double s = 0.1 * t - 17;
    // s * s exceeds 248 below about 12.5 K; the absolute value keeps the square root real there.
    return std::exp(r * (r * (32.088694 - 910.140989 / (t - 9)) +
                         0.98853111 * (39.6 - 2 * std::sqrt(std::fabs(248 - s * s))))) *
           0.001 *
           (0.0583629089 + 0.00430131695 * t + 4.4964625e-5 * t * t - 1.36311512e-7 * t * t * t);
  };
  auto high = [&] {
    const double q = r / 0.03143, q285 = std::pow(q, 2.85);
    // The log10(q) term makes f proportional to q at low density, so f fades out and the
    // temperature term in the return remains.
    const double f = std::pow(10.0, q * 0.74612 * q285 / (q285 + 20) + std::log10(q) - 7);
    return (f / 0.00252512) * 4.184 + 3.383e-5 * std::pow(t, 0.72872);
  };
  double value;
  if (t < 150) {
    value = low();
  } else if (t > 250) {
    value = high();
  } else {
    // Between 150 and 250 K both forms are evaluated and mixed; at 175 K, w is 0.25. Outside that
    // range only one of the lambdas runs.
    const double w = (t - 150) * 0.01;
    value = w * high() + (1 - w) * low();
  }
  // The factor 100 applies to both forms and to the blend, so neither lambda's value is in the
  // returned unit by itself.
  return value * 100;
}
}
