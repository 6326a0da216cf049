// Critical enhancement of the thermal conductivity: the simplified
// crossover model with the parameters of the property block, or, for
// ammonia, R123, methane and helium, a fluid-specific correlation. The
// callers cap it at their background conductivity.
//
// lam_crit_ reads the state's derivatives from the core's functions by
// specific volume, lam_crit_2_ from those by density and takes the
// viscosity from a component state; the two also differ, as they always
// have, in the exponent nu/gamma (quotient of the two fields against the
// stored ratio), in the Boltzmann constant (R / 6.0221367e23 against
// R 1.6605401866749387e-24) and in the scaling of the viscosity
// (micropascal seconds with the factor rho 1e9 against pascal seconds with
// rho 1e3).
#include <cmath>

#include "libraries/two_phase/transport/transport_internal.h"

namespace tvk::transport {
namespace {

constexpr double kInvPi = 0.3183098861837907;

// Where the state's properties come from: the functions by volume
// (lam_crit_) or by density with a component state (lam_crit_2_).
struct Source {
  int instance;
  bool byDensity;
  int component;
  bool ByDensity() const { return byDensity; }

  double DpDrho(double T, double rhoMass) const {
    int i = instance;
    double t = T, r = rhoMass, v = 1 / rhoMass;
    return ByDensity() ? Core().dpdrho2(&r, &t, &i) : Core().dpdrho(&v, &t, &i);
  }
  double DpDT(double T, double rhoMass) const {
    int i = instance;
    double t = T, r = rhoMass, v = 1 / rhoMass;
    return ByDensity() ? Core().dpdt2(&r, &t, &i) : Core().dpdt(&v, &t, &i);
  }
  // Viscosity in Pa s.
  double Viscosity(double T, double rhoMass) const {
    double t = T, r = rhoMass, v = 1 / rhoMass, p = 1e6, q = 1.0;
    int i = instance, c = component;
    return ByDensity() ? Core().mu1p(&r, &t, &c) : Core().mu(&p, &v, &t, &q, &i);
  }
};

double Crossover(const tpf_props_block &b, double T, double rhoMass, const Source &src) {
  if (!(rhoMass > 0)) return 0;  // the limit at zero density
  const long double M = b.molar_mass_gen;
  const double Mk = double(0.001L * M);
  const double rho = rhoMass / double(M);
  int instance = src.instance;
  double t = T, v = 1 / rhoMass, r = rhoMass, Tref = b.crit_Tref;
  // (dp/drho)_T at T and at the reference temperature.
  const double dpdrho = src.ByDensity() ? -Core().dpdv2(&r, &t, &instance) / (rhoMass * rhoMass)
                                        : src.DpDrho(T, rhoMass);
  const double dpdrhoRef = src.DpDrho(Tref, rhoMass);
  const double dchi = 1 / dpdrho - (Tref / T) / dpdrhoRef;  // exactly 0 at T = T_ref
  if (!(dchi > 0)) return 0;
  const double dchiStar = dchi * b.p_c * rho / (b.rho_c * b.rho_c * Mk);
  const double nuGamma = src.ByDensity() ? b.crit_nu_gamma : b.crit_nu / b.crit_gamma;
  const double xi = b.crit_xi0 * std::pow(dchiStar * b.crit_inv_Gamma, nuGamma);
  const double cv = Core().cv(&v, &t, &instance) * Mk;
  const double cp = Core().cp(&v, &t, &instance) * Mk;
  const double qx = b.crit_qD * xi;
  const double omega = 2 * kInvPi * ((cp - cv) / cp * std::atan(qx) + cv / cp * qx);
  const double y = qx * b.rho_c / rho;
  const double omega0 = 2 * kInvPi * (1 - std::exp(-1 / (1 / qx + y * y / 3)));
  const double eta = src.Viscosity(T, rhoMass);
  if (src.ByDensity()) {
    const long double k = b.R_eos * 1.6605401866749387e-24L;
    return double((rho * 1e3) * cp * b.crit_RD * k * T * kInvPi / (6 * eta * xi) *
                  (omega - omega0));
  }
  const long double k = b.R_eos / 6.0221367e23L;
  return double((rho * 1e9) * cp * b.crit_RD * k * T * kInvPi / (6 * eta * 1e6 * xi) *
                (omega - omega0));
}

double Ammonia(const tpf_props_block &b, double T, double rhoMass) {
  const double rho = rhoMass / double(b.molar_mass_gen);
  const double t = std::fabs(T - 405.4) / 405.4;
  const double tp = (T > 404.4 && T < 406.5 && (rho < 9.6 || rho > 18.0)) ? 0.002 : t;
  const double a = (1.6 * t + 2.6) * 1e-5;
  const double bb = (2.18 - 0.12 / std::exp(17.8 * t)) * 1e5;
  double A, C;
  if (tp == 0) {
    A = 100;
    C = -100;
  } else {
    const double B = (1.656792e-23 * T * T * bb * bb * 4.23e-9 / std::pow(tp, 1.24) *
                      (1 + 1.429 * std::sqrt(t))) /
                     (a * 18.84954 * (1.34e-10 / std::pow(tp, 0.63)) * (1 + std::sqrt(t)));
    A = B * std::exp(-36 * t * t);
    C = 16.5 * std::log(tp) + 143.35;
  }
  if (rho / b.rho_c < 0.6) {
    const double s = rhoMass / 141;
    return A * C * C / (C * C + 84.6 * 84.6) * s * s;
  }
  const double d = rhoMass - 225.6;
  return A * C * C / (C * C + d * d);
}

double R123(const tpf_props_block &b, double T, double rhoMass) {
  const double rho = rhoMass / double(b.molar_mass_gen);
  const double x = 456.831 / T - 1, y = rho / 3.596417 - 1;
  return 0.00486742 * std::exp(-100 * x * x * x * x - 7.08535 * y * y);
}

double Methane(const tpf_props_block &b, double T, double rhoMass, const Source &src) {
  if (!(rhoMass > 0)) return 0;  // the limit at zero density
  const double M = double(b.molar_mass_gen), Mk = 0.001 * M;
  const double rho = rhoMass / M;
  double PT = 0.001 * src.DpDT(T, rhoMass);
  double Prho = Mk * src.DpDrho(T, rhoMass);
  const double eta = 1e6 * src.Viscosity(T, rhoMass);
  const double tau = b.T_c / T, delta = rho / b.rho_c;
  PT = std::fabs(rho) > 1e-12 ? PT / (8.31451 * rho) : 1.0;
  Prho /= 8.31451 * T;
  const double dT = (b.T_c - T) / b.T_c, dr = (b.rho_c - rho) / b.rho_c;
  double X = 0.28631 * delta * tau / Prho;
  if (X < 0) X = 1e5;
  return 0.001 * (91.855 / eta) / (tau * tau) * PT * PT * std::pow(X, 0.4681) *
         std::exp(-(2.646 * std::sqrt(std::fabs(dT)) + 2.678 * dr * dr));
}

double Helium(const tpf_props_block &b, double T, double rhoMass, const Source &src) {
  if (T < 3.5 || T > 12) return 0;
  const double a = 0.392, bb = 2.8461, c = 0.27156, beta = 0.3554, gamma = 1.1743, delta = 4.304,
               rhoc = 69.158, Tc = 5.18992, pc = 227460;
  const double M = double(b.molar_mass_gen), Mk = 0.001 * M;
  const double rho = rhoMass / M;
  if (!(rho > 0)) return 0;
  const double Prho = Mk * src.DpDrho(T, rhoMass);
  double K = 0.001 / (Prho * rho);
  const double dr = std::fabs(rhoMass - rhoc) / rhoc, dT = std::fabs(T - Tc) / Tc;
  const double r2 = 25 * dT * dT + 16 * dr * dr;
  if (r2 < 1) {
    const double x = std::pow(dT / dr, 1 / beta);
    const double y = (x + a) / a;
    const double z = std::pow(y, 2 * beta);
    const double w = std::pow(1 + c * z, (gamma - 1) / (2 * beta));
    const double h1 = bb * y * w;
    const double g = bb * w / a + (bb * c / a) * z * w * (gamma - 1) / (1 + c * z);
    const double q = (delta * h1 - x * g / beta) * std::pow(dr, delta - 1);
    const double Ks = (rhoc / rhoMass) * (rhoc / rhoMass) / (q * pc);
    K = r2 * K + (1 - r2) * Ks;
  }
  const double PT = src.DpDT(T, rhoMass);
  const double eta = src.Viscosity(T, rhoMass);
  double lambda = 0;
  if (K >= 0) {
    lambda = T * T * std::sqrt(K) / (rhoMass * eta) * PT * PT *
             std::exp(-18.66 * dT * dT - 4.25 * dr * dr * dr * dr);
  }
  return lambda * 1.2924514424609265e-16;
}

double Enhancement(double T, double rhoMass, int block, const int *component, const char *entry) {
  const tpf_props_block &b = BlockAt(block, entry);
  const Source src{b.owner, component != nullptr, component ? *component : 0};
  if (b.crit_nu > 0) return Crossover(b, T, rhoMass, src);
  switch (b.comp_row[0]) {
    case 7:
      return Ammonia(b, T, rhoMass);
    case 10:
      return R123(b, T, rhoMass);
    case 28:
      return Methane(b, T, rhoMass, src);
    case 36:
      return Helium(b, T, rhoMass, src);
    default:
      return 0;  // krypton and every fluid without a correlation
  }
}

}  // namespace
}  // namespace tvk::transport

using namespace tvk::transport;

extern "C" {
double lam_crit_(double *T, double *rho, int *block) {
  return Enhancement(*T, *rho, *block, nullptr, "lam_crit_");
}

double lam_crit_2_(double *T, double *rho, int *block, int *component) {
  return Enhancement(*T, *rho, *block, component, "lam_crit_2_");
}
}
