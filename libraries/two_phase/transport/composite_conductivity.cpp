// Composite thermal conductivity: a dilute-gas term of temperature alone, a
// residual term of temperature and molar density and the critical
// enhancement, each term chosen by slot. Slots 0-21 are built in (0 HE,
// 1 R134A, 2 CO2, 3 O2, 4 CH4, 5 NH3, 6 N2, 7 C2H6O, 8 C2H4, 9 R32, 10 R123,
// 11 R125, 12 R152A, 13 R245FA, 14 C3H8, 15 C4H10, 16 C7H16, 17 C12H26,
// 18 R1234YF, 19 XE, 20 R1234ZE, 21 R1233ZD), 22-31 belong to user fluids.
#include <cmath>

#include "runtime/kernel/messages.h"
#include "libraries/two_phase/transport/transport_internal.h"
#include "runtime/parameters/expression.h"

namespace tvk::transport {
namespace {

// Bounds the slot check of the entries and sizes val_limit_. Raising it needs the dilute and
// residual arrays of the CompLam() record to hold as many slots.
constexpr int kSlots = 32;
// Slots from here to kSlots - 1, 22 to 31, take user terms. Dilute and Residual have a formula for
// each slot below it, so a new built-in fluid needs a case in both and moves this bound.
constexpr int kFirstUser = 22;

// Validity range of each slot {Tmin (K), Tmax (K), pmax (kPa), rhomax
// (mol/l)}; it only places the temperatures of compo1_lam_init_. Rows of the
// other built-in slots are empty. User rows are written by
// comp_lam_user_init_ and persist for the process.
double val_limit_[kSlots][4] = {
    {2.1768, 1500, 100000, 88.73},
    {},
    {},
    {},
    {},
    {},
    {55, 2000, 2200000, 53.15},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {195, 550, 100000, 11.5},
};

// sum over i of (B1_i + B2_i Tr) delta^i, i = 1..n, by nested products.
struct PolyRow {
  // Reducing temperature in K and reducing density in mol/l, the units in which PolyResidual
  // receives T and rhom.
  double Tc, rhoc;
  // Number of rows of B in use; a shorter fit, such as the one with n = 3, leaves the remaining
  // rows zero and unread.
  int n;
  // Row i belongs to the power i + 1 of delta: B[0] multiplies delta itself, so there is no
  // constant term.
  double B[5][2];
};
// The rows carry no slot number: PolyRowOf picks them by position, so a row inserted in the middle
// shifts the fluids after it unless the indexes there change too.
const PolyRow kPolyRows[] = {
    {351.255,
     8.1500846,
     5,
     {{0.0221878, -0.0215336},
      {0.283523, -0.169164},
      {-0.297237, 0.191614},
      {0.105727, -0.0665397},
      {-0.0123172, 0.00766378}}},
    {339.173,
     4.779,
     5,
     {{-0.0072941, 0.0110497},
      {0.0416339, -0.0289236},
      {-0.0311487, 0.0278399},
      {0.0112682, -0.01211},
      {-0.00138322, 0.00211196}}},
    {427.16,
     3.85,
     5,
     {{-0.007391, 0.00887221},
      {-0.195198, 0.173498},
      {0.289485, -0.23028},
      {-0.126956, 0.0892151},
      {0.0172567, -0.0093749}}},
    {369.85,
     5,
     5,
     {{-0.03695, 0.0482798},
      {0.148658, -0.135636},
      {-0.119986, 0.117588},
      {0.0412431, -0.0436911},
      {-0.00486905, 0.00616079}}},
    {407.85,
     3.86,
     5,
     {{-0.0411789, 0.0476346},
      {0.146805, -0.128445},
      {-0.11919, 0.107565},
      {0.0410226, -0.0385968},
      {-0.00488704, 0.00520901}}},
    {540.13,
     2.3153,
     5,
     {{0.0517785, -0.00772433},
      {-0.0924052, 0.0218899},
      {0.0511484, 0.00171725},
      {-0.00776896, -0.00791642},
      {0.000121637, 0.00183379}}},
    {658.1, 1.33, 3, {{0.0693347, -0.0280792}, {-0.0331695, 0.00173922}, {0.00676165, 0.00309558}}},
    {367.85,
     4.17,
     5,
     {{-0.0368219, 0.0397166},
      {0.0883226, -0.077239},
      {-0.0705909, 0.0664707},
      {0.0259026, -0.0249071},
      {-0.0032295, 0.00336228}}},
    {382.52,
     4.29,
     5,
     {{-0.0428296, 0.0434288},
      {0.0927099, -0.0605844},
      {-0.0702107, 0.0440187},
      {0.0249708, -0.0155082},
      {-0.00301838, 0.0021019}}},
};
// The row of kPolyRows of a slot, or null.
const PolyRow *PolyRowOf(int slot) {
  // Slots 9, 11, 13 to 18 and 20 share the polynomial form. Residual asks here first, so a slot
  // listed here never reaches the switch in Residual.
  switch (slot) {
    case 9:
      return &kPolyRows[0];
    case 11:
      return &kPolyRows[1];
    case 13:
      return &kPolyRows[2];
    case 14:
      return &kPolyRows[3];
    case 15:
      return &kPolyRows[4];
    case 16:
      return &kPolyRows[5];
    case 17:
      return &kPolyRows[6];
    case 18:
      return &kPolyRows[7];
    case 20:
      return &kPolyRows[8];
    default:
      return nullptr;
  }
}

// Runs from the highest power down, adding a coefficient and then multiplying by delta. With n = 3
// and b_i = B[i][0] + B[i][1] Tr this gives ((b2 delta + b1) delta + b0) delta, which is 0 at zero
// density.
double PolyResidual(const PolyRow &r, double T, double rhom) {
  const double Tr = T / r.Tc, delta = rhom / r.rhoc;
  double sum = 0;
  for (int i = r.n - 1; i >= 0; --i) sum = (sum + r.B[i][0] + r.B[i][1] * Tr) * delta;
  return sum;
}

// Dilute-gas conductivity in W/(m K). Each built-in slot returns from its own case, and the slot
// must have been checked by the caller because the user path indexes an array with it. The block
// matters only where a viscosity or heat capacity is fetched, in slots 3, 4 and 6.
double Dilute(double T, int slot, int block) {
  // Dilute-gas viscosity, computed only in the slots that call it. The local copies are there
  // because the entry takes addresses of non-const arguments.
  auto eta0 = [&] {
    double t = T;
    int s = slot, b = block;
    return chapman_enskog1_(&t, &s, &b);
  };
  switch (slot) {
    case 0: {
      const double d = 1 / T;
      return 0.0027870034 * std::pow(T, 0.7034007057) *
             std::exp(d * (3.739232544 - 26.20316969 * d + 59.82252246 * d * d -
                           49.26397634 * d * d * d));
    }
    case 1:
      // At 300 K this gives 0.0240295 - 0.0105248 = 0.0135047 W/(m K).
      return 8.00982e-5 * T - 0.0105248;
    case 2: {
      const double t = T / 100, s = 251.196 / T;
      // G is a polynomial in the inverse reduced temperature s with no fourth or fifth power; its
      // last term, s6 * s, is the seventh.
      const double s2 = s * s, s3 = s2 * s, s6 = s3 * s3;
      const double G = 0.4226159 + 0.6280115 * s - 0.5387661 * s2 + 0.6735941 * s3 -
                       0.4362677 * s6 + 0.2255388 * s6 * s;
      return 0.001 * 0.475598 * std::sqrt(T) *
             (1.4 + 0.4 * std::exp(-183.5 / T) *
                        (0.02387869 * t + 4.350794 - 10.33404 / t + 7.98159 / (t * t) -
                         1.940558 / (t * t * t))) /
             G;
    }
    case 3: {
      const double Tr = T / 154.581;
      // The factor 1e6 turns the viscosity from Pa s into micro-Pa s, and the sum is in mW/(m K),
      // hence the leading 0.001. Slot 6 is built the same way.
      return 0.001 * (1.036 * 1e6 * eta0() + 6.283 * std::pow(Tr, 0.9) - 4.262 * std::pow(Tr, 0.6));
    }
    case 4: {
      // Specific gas constant of methane in J/(kg K), so that viscosity times R comes out in W/(m
      // K).
      const double R = 518.2599048;
      const double f = 1.45885 - 0.4377162 / (T / 174);
      double t = T;
      // This is a slot of the heat-capacity model, fixed at 1 for methane; it is unrelated to the
      // conductivity slot 4.
      int younglove = 1, b = block;
      const double cv = young_cv_(&t, &younglove, &b);
      // cv / R + 1 is the ideal-gas cp / R. Taking off 2.5, the share of translation, leaves the
      // internal degrees of freedom, which f weights; 3.75 is the translational part.
      return eta0() * R * (3.75 + f * (cv / R + 1 - 2.5));
    }
    case 5: {
      const double T2 = T * T;
      return 0.03589 - 0.000175 * T + 4.551e-7 * T2 + 1.685e-10 * T2 * T - 4.828e-13 * T2 * T2;
    }
    case 6: {
      const double Tr = T / 126.192;
      return 0.001 * (1.511 * 1e6 * eta0() + 2.117 * Tr - 3.332 * std::pow(Tr, 0.7));
    }
    case 7: {
      const double Tr = T / 513.9;
      return 0.012312 - 0.0153612 * Tr + 0.0426611 * Tr * Tr;
    }
    case 8:
      return 0;  // the residual correlation carries the whole conductivity
    case 9: {
      const double Tr = T / 351.255;
      return 0.0106548 - 0.0194174 * Tr + 0.0254295 * Tr * Tr;
    }
    case 10:
      return 5.695e-5 * T - 0.00778;
    case 11: {
      const double Tr = T / 339.173;
      return 0.00488345 * Tr * Tr + 0.0168688 * Tr - 0.0046082;
    }
    case 12:
      return 0.001 * (0.0973283 * T - 14.942);
    case 13: {
      const double Tr = T / 427.16;
      return 0.0300728 - 0.102742 * Tr + 0.145703 * Tr * Tr - 0.0483106 * Tr * Tr * Tr;
    }
    case 14: {
      const double Tr = T / 369.85;
      return 0.0199374 * Tr * Tr + 0.00816371 * Tr - 0.00124778;
    }
    case 15: {
      const double Tr = T / 407.85;
      return 0.0215811 * Tr * Tr + 0.0106601 * Tr - 0.00237901;
    }
    case 16: {
      const double Tr = T / 540.13;
      const double num =
          -1.83367 +
          Tr * (16.2572 + Tr * (-39.0996 + Tr * (47.8594 + Tr * (15.1925 + Tr * -3.39115))));
      // The denominator has no real root (0.320871 squared is about 0.103, less than 4 * 0.250611
      // = 1.002), so the quotient stays finite at every temperature.
      return 0.001 * num / (0.250611 - 0.320871 * Tr + Tr * Tr);
    }
    case 17: {
      const double Tr = T / 658.1;
      return 0.00436343 - 0.0264054 * Tr + 0.0922394 * Tr * Tr - 0.0291756 * Tr * Tr * Tr;
    }
    case 18: {
      const double Tr = T / 367.85;
      return 0.000860643 * Tr * Tr + 0.0291098 * Tr - 0.0102778;
    }
    case 19: {
      // The polynomial runs in the cube root of T / 300, up to the sixth power, and is then
      // divided by the cube of c. At 300 K c is 1, P is about 0.001961 and the result about
      // 0.00552 W/(m K).
      const double c = std::cbrt(T / 300);
      const double P =
          0.015244231368 +
          c * (-0.0905313615496 +
               c * (0.220032138191832 +
                    c * (-0.278004805199205 +
                         c * (0.189554114709829 + c * (-0.0636328719931 + c * 0.00929951868906)))));
      return 2.813791123230685 * P / (T / 300);
    }
    case 20: {
      const double Tr = T / 382.52;
      return 0.000230348 * Tr * Tr + 0.0308929 * Tr - 0.0103589;
    }
    case 21:
      return 7.23675e-5 * T - 0.0110984;
  }
  // Only user slots arrive here, since slots 0 to 21 have all returned above. The term is the
  // expression or callback stored by comp_lam_user_init_ and sees the temperature alone.
  double t = T;
  return EvaluateUserTerm(CompLam().dilute[slot], &t, "zero_dens_cal_", slot);
}

// Ethylene, the whole conductivity (W/(m K)).
double Ethylene(double T, double rhom) {
  static const double G[9] = {-290342.3528,  468062.4952,   -189547.83215,
                              -4826.2235392, 22434.09372,   -6620.6354818,
                              899.37717078,  -60.559143718, 1.6370306422};
  // mol/l times g/mol over 1000 gives g/cm3, the density unit of this correlation.
  const double rhog = rhom * 28.054 / 1000.0;
  const double theta = (rhog - 0.221) / 0.221;
  double L0 = 0;
  // The exponents run from -1 (i = 1) to 5/3 (i = 9) in steps of a third. The divisor must stay
  // 3.0, as integer division would truncate them.
  for (int i = 1; i <= 9; ++i) L0 += G[i - 1] * std::pow(T, (i - 4) / 3.0);
  const double j1 = -13.04503323, j2 = 18.214616599, j3 = -9903.022496, j4 = 742.0521631,
               j5 = -0.30083271933, j6 = 96.456068829, j7 = 13502.56962;
  // At zero density both density factors vanish, the inner exponential is 1 and dL is 0, so L0
  // alone remains as the dilute value. L0 and dL are in mW/(m K).
  const double dL =
      std::exp(j1 + j4 / T) * (std::exp(std::pow(rhog, 0.1) * (j2 + j3 / std::pow(T, 1.5)) +
                                        theta * std::sqrt(rhog) * (j5 + j6 / T + j7 / (T * T))) -
                               1.0);
  return (L0 + dL) / 1000.0;
}

// Slots 10 and 21 (R123, R1233zd(E)): one form with their own reducing values.
double R123Form(double T, double rhom, double Tc, double rhoc) {
  // The reduced temperature is inverted here, Tc / T, unlike the T / Tc of the polynomial rows;
  // t15 below is its power 1.5.
  const double tau = Tc / T, delta = rhom / rhoc;
  const double st = std::sqrt(tau), t15 = tau * st, t2 = tau * tau;
  const double C4 = -0.023121 + 0.0341945 * st - 0.00757341 * t15;
  const double C3 = 0.136819 - 0.183291 * st + 0.0357146 * t15;
  const double C2 = -0.139928 + 0.16654 * st - 0.0162656 * t15;
  // C1 uses other powers of tau than C2 to C4: 1.5, 2 and, as t2 cubed, 6.
  const double C1 = 0.0642894 * t15 - 0.0530474 * t2 + 4.53522e-5 * t2 * t2 * t2;
  return delta * (C1 + delta * (C2 + delta * (C3 + delta * C4)));
}

// Xenon: background and its own critical enhancement (computed in CGS
// units); the enhancement tends to 0 with the density.
double Xenon(double T, double rhom, int block) {
  const double B1 = 2.64173335524e-4 +
                    4.73502202366e-5 * std::pow(std::log(T / 1525.9253243) + 0.6198732951154, 2);
  const double A = 222.4871694717 / T - 18.50657092152;
  const double theta = (rhom - 5.15587382303351) / 5.15587382303351;
  // The second exponential takes off the value of the first at zero density, so the background
  // starts from 0 and the dilute term is not counted twice.
  const double background =
      B1 * rhom +
      std::exp(A + (11.0124644286886 - 3621.41559218313 * std::pow(T, -1.5)) * std::pow(rhom, 0.1) +
               theta * std::sqrt(rhom) *
                   (0.00514892242754 + 16.2049998648212 / T - 11.4853001847611 / (T * T))) -
      std::exp(A);
  // Leaves before the enhancement, whose formula divides by quantities that vanish with the
  // density. Written as a negation, the test also catches a NaN.
  if (!(rhom > 0)) return background;

  const tpf_props_block &b = BlockAt(block, "thc_res1_");
  const double M = double(b.molar_mass);
  // The core functions want an instance, not a block, so the block's owner is used.
  int instance = b.owner;
  double rho = rhom * M, t = T;
  const double rhog = rho / 1000;
  const CoreFunctions &core = Core();
  // Conversion to CGS: 1 Pa is 10 dyn/cm2 and 1 kg/m3 is 0.001 g/cm3, so the density derivative
  // takes 10 * 1000 = 1e4 and the temperature derivative below only 10.
  const double Prho = 1e4 * core.dpdrho2(&rho, &t, &instance);
  const double PT = 10 * core.dpdt2(&rho, &t, &instance);
  double rv = 0, rl = 0, p = 0, x = 0;
  core.sat1t(&t, &rho, &rv, &rl, &p, &x, &instance);
  double eta;
  // True only strictly between the saturation densities. Above the critical point the liquid
  // density comes back as -1, so the single-phase branch is taken there.
  if (rv > 0 && rl > 0 && rv < rho && rho < rl) {
    double mv = 0, ml = 0;
    core.mu2p(&rv, &rl, &t, &mv, &ml, &instance);
    // The kinematic viscosities of vapour and liquid are weighted by the quality x, and the
    // mixture density turns the sum back into a dynamic viscosity.
    eta = rho * (x * mv / rv + (1 - x) * ml / rl);
  } else {
    eta = core.mu1pInstance(&rho, &t, &instance);
  }
  // Pa s to poise.
  const double etaP = 10 * eta;
  const double S1 = 1.7124 * std::sqrt(300 * rhog * 6.0225e23 * std::pow(3.669e-8, 5) / (M * T));
  const double S2 = std::sqrt(T * 1.38054e-16 * rhog * 6.0225e23 / M);
  // Prho stands under a square root in the denominator, so a zero or negative slope of pressure
  // with density, possible inside the two-phase dome, gives no enhancement instead of an infinity
  // or NaN.
  const double W = Prho > 0 ? 1.38054e-16 * T * T * PT * PT /
                                  (18.8495562 * etaP * S1 * S2 * std::sqrt(Prho * rhog))
                            : 0.0;
  // Relative distances from the critical point, which damp the enhancement: the exponential is 1
  // at the point itself and about 0.83 at the critical density with T 10 % off. The factor 1e-5
  // converts erg/(cm s K) to W/(m K).
  const double dr = (rhom - b.rho_c) / b.rho_c, dT = (T - b.T_c) / b.T_c;
  return background + 1e-5 * W * std::exp(-4.25 * dr * dr * dr * dr - 18.66 * dT * dT);
}

// Residual conductivity in W/(m K) at a density in mol/l. The polynomial rows are tried first,
// then the slots with their own formula; what is left over is a user slot, so the slot must be
// checked beforehand.
double Residual(double T, double rhom, int slot, int block) {
  if (const PolyRow *row = PolyRowOf(slot)) return PolyResidual(*row, T, rhom);
  switch (slot) {
    case 0: {
      const double x = std::cbrt(T), x3 = T;
      // The divisor is the reciprocal of the molar mass, 1 / 4.0026, so r is the density in kg/m3.
      // Slots 2 and 5 do the same: 1 mol/l of CO2 becomes about 44.01.
      const double r = rhom / 0.2498376;
      // r ln r tends to 0 with the density.
      const double rlnr = r > 0 ? r * std::log(r) : 0.0;
      return r *
             (1.86297053e-4 - 1.427549651e-4 * x + 3.290833592e-5 * x * x - 7.275964435e-7 * x3 +
              r * r * (-5.213335363e-8 + 4.492659933e-8 * x - 5.924416513e-9 * x * x) +
              rlnr * (7.087321137e-6 - 6.013335678e-6 * x + 8.067145814e-7 * x * x +
                      3.995125013e-7 / x3) +
              r * (-2.99050061466e-5 + 2.53733162271e-5 * x - 3.40393839209e-6 * x * x -
                   1.68574607754e-6 / x3));
    }
    case 1: {
      const double d = rhom / 5.049886;
      return 0.002055 * d * (1.836526 + 5.126143 * d - 1.436883 * d * d + 0.6261441 * d * d * d);
    }
    case 2: {
      const double r = rhom / 0.02272221;
      return 0.001 * r *
             (0.02447164 + 8.705605e-5 * r - 6.54795e-8 * r * r + 6.594919e-11 * r * r * r);
    }
    case 3: {
      const double tau = 154.581 / T, d = rhom / 13.63;
      // The factor exp(-d * d) holds back the fifth, seventh and tenth powers at high density; the
      // sum is in mW/(m K).
      return 0.001 * (15.31 * d + 8.898 * d * d * d - 0.7336 * std::pow(tau, 0.3) * std::pow(d, 4) +
                      (6.728 * std::pow(tau, 4.3) * std::pow(d, 5) -
                       4.374 * std::sqrt(tau) * std::pow(d, 7) -
                       0.4747 * std::pow(tau, 1.8) * std::pow(d, 10)) *
                          std::exp(-d * d));
    }
    case 4: {
      const double Tr = T / 190.551, tau = 1 / Tr, d = rhom / 10.139;
      double F = 1;
      // The correction applies only below both critical values. The guard also keeps th positive,
      // which the fractional powers need.
      if (Tr < 1 && d < 1) {
        const double th = 1 - Tr;
        const double L = -1.880284 * std::pow(std::cbrt(th), 1.062) -
                         2.8526531 * std::pow(th, 5.0 / 6.0) - 3.000648 * std::pow(th, 1.5) -
                         5.251169 * std::pow(th, 2.5) - 13.191869 * std::pow(th, 25.0 / 6.0) -
                         37.553961 * std::pow(th, 43.0 / 6.0);
        // Each term of L is negative, so F is above 1 and grows as the temperature falls; it tends
        // to 1 as Tr approaches 1, where it meets the value used above the critical temperature.
        F = std::exp(-L);
      }
      return 0.00629638 * (2.4149207 * d + 1.5554612 * d * d * F + 0.55166331 * d * d * d +
                           (0.073809553 * tau - 0.52837734) * std::pow(d, 4) +
                           (0.24465507 - 0.047613626 * tau) * std::pow(d, 5));
    }
    case 5: {
      const double r = rhom / 0.05871901;
      return r * (0.00016207 + r * (1.2038e-6 + r * (-2.3139e-9 + 3.2749e-12 * r)));
    }
    case 6: {
      const double tau = 126.192 / T, d = rhom / 11.1839;
      return 0.001 * (8.862 * d + 31.11 * std::pow(tau, 0.03) * d * d -
                      73.13 * std::pow(tau, 0.2) * d * d * d * std::exp(-d) +
                      (20.03 * std::pow(tau, 0.8) * std::pow(d, 4) -
                       0.7096 * std::pow(tau, 0.6) * std::pow(d, 8) +
                       0.2672 * std::pow(tau, 1.9) * std::pow(d, 10)) *
                          std::exp(-d * d));
    }
    case 7: {
      const double Tr = T / 513.9, d = rhom / 5.991;
      return d * (0.0266894 + d * (0.0414022 * Tr - 0.0482953 + d * (0.0172939 - 0.00977825 * Tr)));
    }
    case 8:
      return Ethylene(T, rhom);
    case 10:
      return R123Form(T, rhom, 456.831, 3.596417);
    case 12: {
      const double d = rhom / 5.57145;
      return 0.001115 *
             (9.1809 * d + 11.8577 * d * d - 5.4473 * d * d * d + 1.71379 * std::pow(d, 4));
    }
    case 19:
      return Xenon(T, rhom, block);
    case 21:
      return R123Form(T, rhom, 438.75, 3.6903789);
  }
  // A user residual term gets T in K and the density in mol/l, in the order of the names "temp"
  // and "rho" under which its expression is read.
  double values[2] = {T, rhom};
  return EvaluateUserTerm(CompLam().residual[slot], values, "thc_res1_", slot);
}

// Common path of the three full-conductivity entries; `entry` is the name handed to the checks. A
// null `component` selects the critical enhancement that uses no component record.
double Composite(double T, double rho, int slot, int block, const char *entry,
                 const int *component) {
  // Must come before Dilute and Residual, which index the user terms with the slot unchecked.
  CheckSlot(slot, kSlots, entry);
  // kg/m3 over g/mol is mol/l, the density unit of the residual term, while the enhancement below
  // still takes kg/m3.
  const double rhom = rho / double(BlockAt(block, entry).molar_mass);
  const double background = Dilute(T, slot, block) + Residual(T, rhom, slot, block);
  double t = T, r = rho;
  int b = block;
  int c = component ? *component : 0;
  const double enhancement = component ? lam_crit_2_(&t, &r, &b, &c) : lam_crit_(&t, &r, &b);
  return background + FiniteEnhancement(enhancement, background);
}

}  // namespace
}  // namespace tvk::transport

using namespace tvk::transport;

extern "C" {

int comp_lam_add_user_fluid_(void) {
  return AddUserSlot(CompLam().user_count, kFirstUser, kSlots - 1,
                     "\nReaching the maximum number of TPF user fluids (%d).\n");
}

double zero_dens_cal_(double *T, int *slot, int *block) {
  CheckSlot(*slot, kSlots, "zero_dens_cal_");
  return Dilute(*T, *slot, *block);
}

// Takes the density in mol/l, unlike the compo1_lam_ entries, which take kg/m3 and convert it
// themselves.
double thc_res1_(double *T, double *rhom, int *slot, int *block) {
  CheckSlot(*slot, kSlots, "thc_res1_");
  return Residual(*T, *rhom, *slot, *block);
}

double compo1_lam_(double *T, double *rho, int *slot, int *block) {
  return Composite(*T, *rho, *slot, *block, "compo1_lam_", nullptr);
}

// Gives the same value as compo1_lam_; only the name passed to the checks differs.
double thermalc_1_(double *T, double *rho, int *slot, int *block) {
  return Composite(*T, *rho, *slot, *block, "thermalc_1_", nullptr);
}

// A null component is accepted and gives the result of compo1_lam_.
double compo1_lam_2_(double *T, double *rho, int *slot, int *block, int *component) {
  return Composite(*T, *rho, *slot, *block, "compo1_lam_2_", component);
}

// Evaluates the dilute term at 51 temperatures over the slot's range and
// keeps nothing (the model does not use what it would prepare); an empty
// range (no row) is not evaluated.
int compo1_lam_init_(int *slot, int *block) {
  CheckSlot(*slot, kSlots, "compo1_lam_init_");
  const double Tmin = val_limit_[*slot][0], Tmax = val_limit_[*slot][1];
  if (!(Tmin > 0 && Tmax >= Tmin)) return 0;
  // Fifty steps make 51 points with both ends included: slot 6 goes from 55 to 2000 K in steps of
  // 38.9 K.
  const double step = (Tmax - Tmin) / 50;
  for (int i = 0; i <= 50; ++i) Dilute(Tmin + i * step, *slot, *block);
  return 0;
}

int comp_lam_user_init_(int *slot, double *Tmin, double *Tmax, double *pmax, double *rhomax,
                        int *check, const char *diluteFile, const char *residualFile,
                        TpfTransportCallback diluteCallback, TpfTransportCallback residualCallback,
                        int *callbackArgument) {
  // A null or zero `check` refuses the set-up with -1 before anything is looked at.
  if (!check || *check == 0) return -1;
  if (!CheckUserSlot(*slot, kFirstUser, kSlots - 1, "comp_lam_user_init_")) return -1;
  const int s = *slot;
  // Both callbacks share this argument, -1 when none is given.
  const int argument = callbackArgument ? *callbackArgument : -1;
  const char *readFailure = "\nUnable to initialize expression for fluid thermal conductivity.\n";
  // Both expressions are read and parsed before anything is written, so
  // that a refused set-up leaves the slot as it was.
  TpfUserTerm dilute, residual;
  // A file takes precedence: the callback is stored only when no file is given. The residual term
  // follows the same rule.
  if (Given(diluteFile)) {
    static const char *const names[1] = {"temp"};
    dilute.handle = ReadUserExpression(diluteFile, 1, names, nullptr, readFailure);
    if (dilute.handle < 0) return -1;
  } else {
    dilute.callback = diluteCallback;
    dilute.argument = argument;
  }
  if (Given(residualFile)) {
    static const char *const names[2] = {"temp", "rho"};
    residual.handle = ReadUserExpression(
        residualFile, 2, names, readFailure,
        "\nUnable to initialize expression for fluid thermal conductivity residual term.\n");
    if (residual.handle < 0) {
      // The dilute expression is already read but not yet stored in the record, so it has to be
      // released here or its handle would be lost.
      if (dilute.handle >= 0) expfree_(&dilute.handle);
      return -1;
    }
  } else {
    residual.callback = residualCallback;
    residual.argument = argument;
  }
  val_limit_[s][0] = *Tmin;
  val_limit_[s][1] = *Tmax;
  // The pressure comes in Pa and is stored in kPa like the built-in rows, 1e8 becoming 100000; the
  // density is stored as given, so it has to be in mol/l already.
  val_limit_[s][2] = *pmax / 1000;
  val_limit_[s][3] = *rhomax;
  TPF_complam &record = CompLam();
  record.dilute[s] = dilute;
  record.residual[s] = residual;
  return 0;
}
}
