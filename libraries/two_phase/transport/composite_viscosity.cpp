// Composite viscosity: a dilute-gas term from kinetic theory, an
// initial-density term (second viscosity virial coefficient) and a residual
// term of temperature and molar density, each chosen by slot. Slots 0-15
// are built in (0 HE, 1 R134A, 2 CO2, 3 O2, 4 CH4, 5 NH3, 6 N2, 7 C2H6O,
// 8 C2H4, 9 R123, 10 R125, 11 C3H8, 12 C4H10, 13 C7H16, 14 C12H26, 15 XE),
// 16-25 belong to user fluids.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/kernel/messages.h"
#include "libraries/two_phase/transport/transport_internal.h"
#include "runtime/tables/grid_readers.h"

namespace tvk::transport {
namespace {

// Computes a pure fluid's viscosity in Pa s as eta0 (1 + B rhom) plus a residual, with rhom in
// mol/l. compo1_mu_ turns mass density into molar density, chapman_enskog1_ supplies eta0 through
// one of three collision integrals, InitialDensity supplies B, and visc_res1_ supplies the
// residual from a built-in formula or a user term. The slot picks the coefficient rows, while the
// block supplies the molar mass and the molecular parameters in mu_param. A user slot has to go
// through comp_mu_user_init_ before it is evaluated, since its table rows start as zeros.
constexpr int kSlots = 26;
// Also the dividing line in visc_res1_: lower slots go to the switch in BuiltinResidual, the ten
// from here on to the registered user term.
constexpr int kFirstUser = 16;

// Coefficient tables by slot, shared by every system of the process; user
// rows are written by comp_mu_user_init_.
// Collision-integral form: 1 omega1_, 2 omega2_, anything else omega3_.
int omega_type_[kSlots] = {3, 1, 1, 1, 2, 1, 1, 1, 3, 3, 3, 1, 1, 3, 1, 2};
// Coefficients of a quartic in ln(T / mu_param[1]), lowest power first. An empty row belongs to a
// slot that does not reach omega1_ through chapman_enskog1_; slot 7 has form 1 but returns its own
// polynomial before the form is looked at.
double b_omega1_[kSlots][5] = {
    {},
    {0.355404, -0.464337, 0.0257353, 0, 0},
    {0.235156, -0.491266, 0.05211155, 0.05347906, -0.01537102},
    {0.431, -0.4623, 0.08406, 0.005341, -0.00331},
    {},
    {4.9931822, -0.61122364, 0, 0.18535124, -0.11160946},
    {0.431, -0.4623, 0.08406, 0.005341, -0.00331},
    {},
    {},
    {},
    {},
    {0.25104574, -0.47271238, 0, 0.060836515, 0},
    {0.53583008, -0.4562963, 0.049911282, 0, 0},
    {},
    {0.382987, -0.56105, 0.0313962, 0, 0},
};
// Nine coefficients for rising powers of the cube root of the reduced temperature, filled for the
// two built-in slots of form 2, which are 4 and 15.
double b_omega2_[kSlots][9] = {
    {},
    {},
    {},
    {},
    {-3.0328138281, 16.918880086, -37.189364917, 41.288861858, -24.61592114, 8.9488430959,
     -1.8739245042, 0.2096610139, -0.009657043707},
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
    {128.829355170398, -824.923907889772, 2218.37801659791, -3223.99202732053, 2718.40030222947,
     -1324.88234523685, 356.464839471621, -40.0927287567597, 0},
};
// Initial-density form: 1 init_visc1_, 2 init_visc2_, anything else none.
int init_yorn_[kSlots] = {0, 2, 0, 0, 0, 1, 0, 2, 0, 0, 2, 2, 2, 0, 2, 0};
// The fourth value is 2471.0125 in slots 1 and 14, 2471.01251 in 7, 10, 11, 12.
double init_dens1_[kSlots][13] = {
    {},
    {-19.572881, 219.73999, -1015.3226, 2471.0125, -3375.1717, 2491.6597, -787.26086, 14.085455,
     -0.34664158, 0, 0, 0, 0},
    {},
    {},
    {},
    {-1.7999496, 46.692621, -534.60794, 3360.4074, -13019.164, 33414.23, -58711.743, 71426.686,
     -59834.012, 33652.741, -12027.35, 2434.8205, -208.07957},
    {},
    {-19.572881, 219.73999, -1015.3226, 2471.01251, -3375.1717, 2491.6597, -787.26086, 14.085455,
     -0.34664158, 0, 0, 0, 0},
    {},
    {},
    {-19.572881, 219.73999, -1015.3226, 2471.01251, -3375.1717, 2491.6597, -787.26086, 14.085455,
     -0.34664158, 0, 0, 0, 0},
    {-19.572881, 219.73999, -1015.3226, 2471.01251, -3375.1717, 2491.6597, -787.26086, 14.085455,
     -0.34664158, 0, 0, 0, 0},
    {-19.572881, 219.73999, -1015.3226, 2471.01251, -3375.1717, 2491.6597, -787.26086, 14.085455,
     -0.34664158, 0, 0, 0, 0},
    {},
    {-19.572881, 219.73999, -1015.3226, 2471.0125, -3375.1717, 2491.6597, -787.26086, 14.085455,
     -0.34664158, 0, 0, 0, 0},
};
// {reducing temperature (K), scale (l/mol)} of the initial-density form.
double init_dens1_red_[kSlots][2] = {
    {1, 1},
    {299.363, 0.0620984},
    {1, 1},
    {1, 1},
    {1, 1},
    {386.0, 0.015570557},
    {1, 1},
    {362.6, 0.0559816},
    {1, 1},
    {1, 1},
    {237.077, 0.0863974},
    {263.88, 0.0741445},
    {307.55, 0.0603345},
    {1, 1},
    {522.592, 0.2397238},
};

// Close-packed term K (delta/(delta0 - delta) - delta/delta0).
double ClosePacked(double K, double delta, double delta0) {
  // Equals K delta^2 / (delta0 (delta0 - delta)): subtracting delta / delta0 removes the linear
  // part, so the term starts at second order and leaves the linear one to the initial-density
  // form. With K = 1, delta = 1, delta0 = 3 it gives 1/2 - 1/3 = 1/6. It grows without bound as
  // delta nears delta0, so delta has to stay below it.
  return K * (delta / (delta0 - delta) - delta / delta0);
}

// Helium, the whole viscosity (micropascal seconds).
double Helium(double T, double rhom) {
  // The constant is ln 300, so the temperature dependence of E, B, C and D is frozen above 300 K
  // without a jump there.
  const double Z = T <= 300.0 ? std::log(T) : 5.7037825;
  // From mol/l to g/cm3, the density unit of the B, C and D polynomials.
  const double rhog = rhom * 4.0026 / 1000.0;
  const double E = 1.00347841 - 0.135311743 / Z + 1.20654649 * Z - 0.149564551 * Z * Z +
                   0.0125208416 * Z * Z * Z;
  const double B =
      87.6799309 - 47.5295259 / Z - 42.0741589 * Z + 8.33128289 * Z * Z - 0.589252385 * Z * Z * Z;
  const double C =
      -904.870586 + 547.309267 / Z + 431.404928 * Z - 81.4504854 * Z * Z + 5.37008433 * Z * Z * Z;
  const double D =
      3331.0863 - 1684.39324 / Z - 1632.19172 * Z + 308.804413 * Z * Z - 20.2936367 * Z * Z * Z;
  const double e0 = std::exp(E);
  // The cap keeps exp(q) finite when the cubic in density runs far outside its range.
  const double q = std::min(B * rhog + C * rhog * rhog + D * rhog * rhog * rhog, 100.0);
  if (T <= 100.0) return e0 * std::exp(q) / 10.0;
  // Above 100 K a separate dilute-gas fit h replaces e0, while e0 exp(q) - e0 still supplies the
  // density part.
  double h = 196.0 * std::pow(T, 0.71938) * std::exp(12.451 / T - 295.67 / (T * T) - 4.1249);
  // Blends the two dilute-gas values between 100 and 110 K. At 105 K the weight is 0.5; at 100 K
  // it is 0, so h equals e0 and the result meets the branch above.
  if (T < 110.0) h = e0 + (h - e0) * (T - 100.0) / 10.0;
  // The sum is in micropoise; dividing by 10 gives micropascal seconds.
  return (e0 * std::exp(q) + h - e0) / 10.0;
}

// Ethylene, the whole viscosity (micropascal seconds).
double Ethylene(double T, double rhom) {
  static const double G[9] = {-3509822.5018, 2500840.6184,  -583655.40744,
                              4554.9146583,  22881.683403,  -4731.8682077,
                              450.22249258,  -21.490688088, 0.41649263233};
  const double rhog = rhom * 28.054 / 1000.0;
  const double theta = (rhog - 0.221) / 0.221;
  double eta0 = 0;
  // The exponents run from -1 at i = 1 through 0 at i = 4 to 5/3 at i = 9.
  for (int i = 1; i <= 9; ++i) eta0 += G[i - 1] * std::pow(T, (i - 4) / 3.0);
  const double j1 = -4.8544486732, j2 = 13.033585236, j3 = 27808.928908, j4 = -1824.1971308,
               j5 = 1.5913024509, j6 = -205.13573927, j7 = -39478.454708;
  // The -1 makes the dense-fluid part vanish at zero density, where both the 0.1 power and the
  // square root are 0, so only eta0 remains.
  const double de =
      std::exp(j1 + j4 / T) * (std::exp(std::pow(rhog, 0.1) * (j2 + j3 / std::pow(T, 1.5)) +
                                        theta * std::sqrt(rhog) * (j5 + j6 / T + j7 / (T * T))) -
                               1.0);
  return (eta0 + de) / 10.0;
}

// Built-in residual correlations (micropascal seconds).
double BuiltinResidual(double T, double rhom, int slot) {
  // Slots 0 and 8 return the whole viscosity here, which is why chapman_enskog1_ returns 0 for
  // them; the two places have to change together. Cases with a factor 1000 hold a correlation in
  // millipascal seconds, so that every case leaves in micropascal seconds.
  switch (slot) {
    case 0:
      return Helium(T, rhom);
    case 1: {
      const double Tr = T * 0.0026722963042142113;
      const double delta = rhom * 0.19931986878454128;
      const double delta0 =
          3.16369563558749 / (1 - 0.0890173375206413 * Tr + 0.100035294666835 * Tr * Tr);
      // Subtracting 1 / delta0 makes the free-volume term zero at zero density. ClosePacked does
      // not fit here because the numerators are 1, not delta.
      return 1000.0 * (delta * (delta * (-0.00351593274583689 * delta +
                                         0.000356029548982822 * std::pow(Tr, -6.0) +
                                         0.00211101816245159 * std::pow(Tr, -2.0) +
                                         0.0139601414830897 * std::pow(Tr, -0.5) -
                                         0.00456435019673489 * Tr * Tr) -
                                0.0206900719208074) +
                       0.214763319539703 * (1 / (delta0 - delta) - 1 / delta0));
    }
    case 2: {
      const double Ts = T / 251.196;
      const double r = rhom * 44.00982299249192;
      const double r2 = r * r, r6 = r2 * r2 * r2;
      return 0.004071119 * r + 7.198037e-5 * r2 + 2.411697e-17 * r6 / (Ts * Ts * Ts) +
             (2.971072e-23 - 1.627888e-23 / Ts) * r6 * r2;
    }
    case 3: {
      const double tau = 154.581 / T;
      const double d = rhom * 0.07336757153338225;
      return 17.67 * std::pow(tau, 0.05) * d + 0.4042 * std::pow(d, 5) +
             0.0001077 * std::pow(tau, 2.1) * std::pow(d, 12) +
             0.351 * std::pow(d, 8) * std::exp(-d) - 13.67 * std::sqrt(tau) * d * std::exp(-d * d);
    }
    case 4: {
      const double tau = 190.551 / T;
      const double d = rhom / 10.139;
      return 12.149 * d *
             (0.41250137 - 0.14390912 * tau +
              d * (0.10366993 + tau * (0.40287464 - 0.24903524 * std::sqrt(tau)) +
                   d * (0.06575776 * tau * tau - 0.12953131 +
                        d * (0.02566628 - 0.03716526 * tau)))) /
             (1 + d * (0.03533815 * tau - 0.38798341));
    }
    case 5: {
      // The residual starts at rhom squared, because the linear density term of this slot comes
      // from init_visc1_.
      const double g = 386.0 / T, g2 = g * g;
      return rhom * rhom *
             (g2 * (0.219664285 - 0.083651107 * g2) + rhom * (0.0017366936 - 0.0064250359 * g) +
              rhom * rhom * g2 * (0.000167668649 - 0.000149710093 * g + 0.000077012274 * g2));
    }
    case 6: {
      const double tau = 126.192 / T;
      const double d = rhom / 11.1839;
      return 10.72 * std::pow(tau, 0.1) * d * d +
             0.03989 * std::pow(tau, 0.25) * std::pow(d, 10) * std::exp(-d) +
             0.001208 * std::pow(tau, 3.2) * std::pow(d, 12) * std::exp(-d) -
             7.402 * std::pow(tau, 0.9) * d * d * std::exp(-d * d) +
             4.62 * std::pow(tau, 0.3) * d * std::exp(-d * d * d);
    }
    case 7: {
      const double Tr = T / 513.9;
      const double d = rhom * 0.1669170422300117;
      const double delta0 = -3.38264465 + 12.7568864 * std::sqrt(Tr);
      return 1000.0 *
             ((d * d / (Tr * Tr)) * (Tr * Tr * (0.131194057 - 0.0805700894 * d) +
                                     Tr * (0.153811778 * d - 0.382240694) - 0.110578307 * d) +
              ClosePacked(23.7222995, d, delta0));
    }
    case 8:
      return Ethylene(T, rhom);
    case 9: {
      const double r = rhom * 152.9309912665699;
      // The constant and the pole term cancel at zero density: 322295.1 / 1828.263 = 176.2849.
      // Rounding either number would leave a false residual in the dilute gas.
      return -176.2849 - 0.02226484 * r + 5.550623e-5 * r * T +
             r * (-0.1009812 + 6.161902e-5 * r - 8.84048e-8 * r * r) - 322295.1 / (r - 1828.263);
    }
    case 10: {
      const double Tr = T / 339.173;
      const double d = rhom * 0.2092487968194183;
      const double delta0 = 3.03379692 + 0.299246403 * std::sqrt(Tr);
      return 1000.0 * ((d * d / (Tr * Tr)) * (0.0056774484 - 0.00509666198 * Tr * d) +
                       ClosePacked(0.141256365, d, delta0));
    }
    case 11: {
      const double Tr = T / 369.82, m = 1 / Tr;
      const double d = rhom * 0.2;
      const double delta0 = 2.50053938863 + 2.15175430074 * std::sqrt(Tr);
      const double P3 = -9.59407868475 + 21.0726986598 * m - 14.3971968187 * m * m;
      const double P2 = 58.9491587759 - 129.7400331 * m + 76.6280419971 * m * m;
      const double P1 = -105.773052525 + 205.319740877 * m - 129.21093261 * m * m;
      const double P0 = 35.9873030195 - 180.512188564 * m + 87.7124888223 * m * m;
      return d * d * (P0 + d * (P1 + d * (P2 + d * P3))) + ClosePacked(1616.88405374, d, delta0);
    }
    case 12: {
      const double Tr = T / 407.817;
      const double d = rhom * 0.2590673575129534;
      const double d2 = d * d, d3 = d2 * d;
      const double delta0 = 2.33859774637 + 2.35255150838 * std::sqrt(Tr);
      return (d2 / (Tr * Tr)) *
                 (Tr * Tr *
                      (103.511763411 - 210.649894193 * d + 112.58036092 * d2 - 18.19097459 * d3) +
                  Tr * (-312.670896234 + 386.269696509 * d - 223.242033154 * d2 +
                        36.0438957232 * d3) +
                  (145.253750239 - 214.963015527 * d + 119.114788598 * d2 - 21.396018405 * d3)) +
             ClosePacked(1940.3760699, d, delta0);
    }
    case 13: {
      // theta is the relative distance from the density 2.315 mol/l. As in Ethylene, the final -
      // exp(A) brings the residual to zero at zero density.
      const double theta = (rhom - 2.315) / 2.315;
      const double A = 3387.5906558 / T - 17.168627495994;
      return std::exp(A + (16.943704644 - 54960.940794 * std::pow(T, -1.5)) * std::pow(rhom, 0.1) +
                      theta * std::sqrt(rhom) *
                          (163.37738185 / T - 0.24749641622 + 46932.568528 / (T * T))) -
             std::exp(A);
    }
    case 14: {
      const double Tr = T / 658.1;
      const double d = rhom / 1.33;
      const double delta0 = 2.32661 + 2.23089 * std::sqrt(Tr);
      return 1000.0 *
             (d * d * (0.00827816 * d - 0.0471703 + (0.0298429 - 0.0134156 * d) / Tr) / Tr +
              ClosePacked(0.503109, d, delta0));
    }
    case 15: {
      const double Ts = T / 26.32847824613;
      const double theta = (rhom - 5.3593311454524) / 5.3593311454524;
      const double A = 50.05660460723 / T - 10.78336030151;
      const double l = 2.984837805288 - std::log(Ts);
      // This slot has no initial-density form, so its term linear in density, a parabola in ln Ts,
      // is part of the residual.
      return (0.7680595585412170 - 0.585958377425158 * l * l) * rhom +
             std::exp(A +
                      (11.1406641168716 - 779.716643301403 * std::pow(T, -1.5)) *
                          std::pow(rhom, 0.1) +
                      theta * std::sqrt(rhom) *
                          (10.7552268985402 / T + 0.0615104211699 + 70.1937254720167 / (T * T))) -
             std::exp(A);
    }
  }
  return 0;
}

// Returns B in l/mol, so that B times a density in mol/l is a pure number. A result of 0 reduces
// compo1_mu_ to eta0 plus the residual.
double InitialDensity(double T, int slot) {
  switch (init_yorn_[slot]) {
    case 1:
      return init_visc1_(T, slot);
    case 2:
      return init_visc2_(T, slot);
    default:
      return 0;
  }
}

long double MolarMass(int block, const char *entry) { return BlockAt(block, entry).molar_mass; }

}  // namespace
}  // namespace tvk::transport

using namespace tvk::transport;

extern "C" {

int comp_mu_add_user_fluid_(void) {
  return AddUserSlot(
      CompMu().user_count, kFirstUser, kSlots - 1,
      "\nReaching the maximum number of TPF Composite viscosity user fluids (%d).\n");
}

// Does nothing, as the tables are initialised statically; comp_mu_user_init_ still calls it as its
// last step.
void compo1_mu_init_(int *) {}

// Takes the temperature in kelvin and reduces it by mu_param[1] itself. At T = mu_param[1] the
// logarithm is 0 and the result is exp(b[0]), for slot 3 exp(0.431) = 1.54.
double omega1_(double T, int slot, int block) {
  CheckSlot(slot, kSlots, "omega1_");
  const double *b = b_omega1_[slot];
  const double x = std::log(T / BlockAt(block, "omega1_").mu_param[1]);
  return std::exp(b[0] + x * (b[1] + x * (b[2] + x * (b[3] + x * b[4]))));
}

// The series gives the reciprocal of the integral: 1 / omega is the sum of b[i] Ts^((i - 3) / 3),
// evaluated by Horner's rule in the cube root and then inverted through Ts / sum.
double omega2_(double T, int slot, int block) {
  CheckSlot(slot, kSlots, "omega2_");
  const double *b = b_omega2_[slot];
  const double Ts = T / BlockAt(block, "omega2_").mu_param[1];
  const double c = std::cbrt(Ts);
  double sum = b[8];
  for (int i = 7; i >= 0; --i) sum = sum * c + b[i];
  return Ts / sum;
}

// Unlike omega1_ and omega2_ it expects a temperature already reduced by mu_param[1], and takes it
// by pointer. At Ts = 1 it gives about 1.59.
double omega3_(double *Tstar) {
  const double Ts = *Tstar;
  return 1.16145 * std::pow(Ts, -0.14874) + 0.52487 * std::exp(-0.7732 * Ts) +
         2.16178 * std::exp(-2.43787 * Ts);
}

// Returns the zero-density viscosity in Pa s. For slots without a formula of their own it is a
// prefactor times sqrt(T) over omega sigma^2, with mu_param holding sigma, the reducing
// temperature and the prefactor in that order.
double chapman_enskog1_(double *T, int *slot, int *block) {
  const int s = *slot;
  CheckSlot(s, kSlots, "chapman_enskog1_");
  const double t = *T;
  switch (s) {
    case 0:
    case 8:
      return 0;  // the residual correlation carries the whole viscosity
    case 7:
      // At 300 K this is 10.4514 - 1.0312 - 0.5852 = 8.835 micropascal seconds.
      return 1e-6 * (0.0348379 * t - 1.03116 - 6.50264e-6 * t * t);
    case 9:
      return 1e-6 * (0.05099859 * t - 2.273638 - 2.402786e-5 * t * t);
    default:
      break;
  }
  const tpf_props_block &b = BlockAt(*block, "chapman_enskog1_");
  const double sigma = b.mu_param[0];
  double omega;
  switch (omega_type_[s]) {
    case 1:
      omega = omega1_(t, s, *block);
      break;
    case 2:
      omega = omega2_(t, s, *block);
      break;
    default: {
      double Ts = t / b.mu_param[1];
      omega = omega3_(&Ts);
    }
  }
  const double denominator = omega * sigma * sigma;
  // Slot 13 uses a fixed prefactor and ignores mu_param[2].
  if (s == 13) return 1e-6 * 0.26718615 * std::sqrt(t) / denominator;
  // For slot 15 the numerator has no sqrt(T), and mu_param[2] is in micropascal units.
  if (s == 15) return 1e-6 * b.mu_param[2] / denominator;
  // There is no 1e-6 here, so mu_param[2] must already carry the scaling to Pa s.
  return b.mu_param[2] * std::sqrt(t) / denominator;
}

// A polynomial of degree 12 in sqrt(Tred / T). Its large terms nearly cancel: for slot 5 at 386 K,
// coefficients of up to 71426 sum to -1.179, and B is -0.01836 l/mol. The table digits therefore
// matter.
double init_visc1_(double T, int slot) {
  CheckSlot(slot, kSlots, "init_visc1_");
  const double *b = init_dens1_[slot];
  const double s = std::sqrt(init_dens1_red_[slot][0] / T);
  double sum = b[12];
  for (int i = 11; i >= 0; --i) sum = sum * s + b[i];
  return init_dens1_red_[slot][1] * sum;
}

// For slot 1 at its reducing temperature all powers are 1, the nine coefficients sum to -1.177 and
// B is -0.0731 l/mol. At 1 mol/l that lowers the dilute-gas part by about 7 percent.
double init_visc2_(double T, int slot) {
  CheckSlot(slot, kSlots, "init_visc2_");
  const double *b = init_dens1_[slot];
  const double x = init_dens1_red_[slot][0] / T;
  const double d = std::sqrt(std::sqrt(x));
  // b0 + b1 d + ... + b6 d^6 + b7 x^2.5 + b8 x^5.5, with x^2.5 = x d^6 and
  // x^5.5 = x^4 d^6.
  const double tail = b[6] + x * (b[7] + x * x * x * b[8]);
  const double sum =
      b[0] + d * (b[1] + d * (b[2] + d * (b[3] + d * (b[4] + d * (b[5] + d * tail)))));
  return init_dens1_red_[slot][1] * sum;
}

// The factor 1e-6 applies to user terms too, so an expression or callback has to return
// micropascal seconds.
double visc_res1_(double T, double rhom, int slot) {
  CheckSlot(slot, kSlots, "visc_res1_");
  if (slot < kFirstUser) return 1e-6 * BuiltinResidual(T, rhom, slot);
  // The order has to match the variable names "temp" and "rho" that comp_mu_user_init_ registers;
  // the density is molar.
  double values[2] = {T, rhom};
  return 1e-6 * EvaluateUserTerm(CompMu().user[slot], values, "visc_res1_", slot);
}

// Takes a mass density; dividing by the block's molar mass has to yield mol/l, the unit used by
// the initial-density scales and the residuals.
double compo1_mu_(double *T, double *rho, int *slot, int *block) {
  CheckSlot(*slot, kSlots, "compo1_mu_");
  const double rhom = *rho / double(MolarMass(*block, "compo1_mu_"));
  const double eta0 = chapman_enskog1_(T, slot, block);
  return eta0 * (1 + InitialDensity(*T, *slot) * rhom) + visc_res1_(*T, rhom, *slot);
}

double viscosity1_(double *T, double *rho, int *slot, int *block) {
  return compo1_mu_(T, rho, slot, block);
}

// Gives compo1_mu_ without the bare eta0, from a density that is already molar. For slots 0 and 8
// eta0 is 0, so the result is the whole viscosity.
double compo1_muB_(double *T, double *rhom, int *slot, int *block) {
  CheckSlot(*slot, kSlots, "compo1_muB_");
  const double eta0 = chapman_enskog1_(T, slot, block);
  return eta0 * InitialDensity(*T, *slot) * *rhom + visc_res1_(*T, *rhom, *slot);
}

// Fills one user slot from the caller's files or callback and returns 0, or -1 on a refused slot,
// an unreadable coefficient file or a failed expression. The unnamed arguments are ignored.
int comp_mu_user_init_(int *slot, void *, void *, void *, void *, void *, int *initForm,
                       double *Tred, double *scale, int *omegaForm, void *, void *, void *,
                       const char *omegaFile, const char *initFile, const char *expressionFile,
                       TpfTransportCallback callback, int *callbackArgument) {
  const char *entry = "comp_mu_user_init_";
  if (!CheckUserSlot(*slot, kFirstUser, kSlots - 1, entry)) return -1;
  const int s = *slot;
  // Every file is read and checked before anything is written, so that a
  // refused set-up leaves the slot as it was.
  const int omegaCount = *omegaForm == 1 ? 5 : *omegaForm == 2 ? 9 : 0;
  double omegaValues[9] = {};
  if (omegaCount && ReadCoefficients(omegaFile, omegaCount, omegaValues,
                                     "\nUnable to read user TPF composite MU coefficients.\n") != 0)
    return -1;
  // Forms other than 1 and 2 need no coefficients, so the count is 0 and the file name is not
  // used.
  const int initCount = *initForm == 1 ? 13 : *initForm == 2 ? 9 : 0;
  double initValues[13] = {};
  if (initCount &&
      ReadCoefficients(initFile, initCount, initValues,
                       "\nUnable to read user TPF composite MU dependency coefficients.\n") != 0)
    return -1;
  TpfUserTerm term;
  // An expression file takes precedence; the callback is stored only when no file is given.
  if (Given(expressionFile)) {
    static const char *const names[2] = {"temp", "rho"};
    const char *failure = "\nUnable to initialize expression for fluid residual viscosity.\n";
    term.handle = ReadUserExpression(expressionFile, 2, names, failure, failure);
    if (term.handle < 0) return -1;
  } else {
    term.callback = callback;
    // A null argument pointer is stored as -1.
    term.argument = callbackArgument ? *callbackArgument : -1;
  }

  // From here on nothing can be refused. Only the row of the chosen form is overwritten; a row
  // left by an earlier set-up in the other form is not read, because omega_type_ selects the
  // table.
  omega_type_[s] = *omegaForm;
  if (*omegaForm == 1) std::copy(omegaValues, omegaValues + 5, b_omega1_[s]);
  if (*omegaForm == 2) std::copy(omegaValues, omegaValues + 9, b_omega2_[s]);
  init_yorn_[s] = *initForm;
  std::copy(initValues, initValues + initCount, init_dens1_[s]);
  // Both pointers are read even when initForm selects no initial-density term, so they must be
  // valid in every call that gets this far.
  init_dens1_red_[s][0] = *Tred;
  init_dens1_red_[s][1] = *scale;
  CompMu().user[s] = term;
  compo1_mu_init_(slot);
  return 0;
}
}
