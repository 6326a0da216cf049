// Younglove thermal conductivity: a dilute part from a dilute-gas viscosity
// with a modified Eucken correction, plus a dense-fluid term rational in the
// molar density. Slot 0 is built in, slots 1-10 belong to user fluids.
#include <algorithm>
#include <cmath>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/transport/transport_internal.h"

namespace tvk::transport {
namespace {

constexpr int kSlots = 11;
constexpr double kR = 8.31434;

// Tables by slot, shared by every system of the process: validity limits
// {Tmin (K), Tmax (K), pmax (kPa), rhomax (mol/l)} (stored, not read),
// Lennard-Jones {sigma (nm), eps/k (K)}, Eucken factor {G1, G2} and the
// dense-fluid coefficients E1..E8.
double lam_lim[kSlots][4] = {{113.55, 600.0, 35000.0, 12.89}};
double LJ[kSlots][2] = {{0.509217, 418.0}};
double Gt[kSlots][2] = {{1.449797353, -0.1685643887}};
double Et[kSlots][8] = {{0.004307008989, -1.509010974, 469.3712392, -0.0003554280979, 0.1841552874,
                         -38.92338766, -0.09354624917, 7.11433059}};

}  // namespace
}  // namespace tvk::transport

using namespace tvk::transport;

extern "C" {

int young_lam_add_user_fluid_(void) {
  return AddUserSlot(
      YoungLam().count, 1, kSlots - 1,
      "\nReaching the maximum number of TPF Younglove thermal conductivity user fluids (%d).\n");
}

int young_lam_user_init_(int *slot, double *Tmin, double *Tmax, double *pmax, double *rhomax,
                         void *, double *sigma, double *epsilon, const char *file) {
  if (!CheckUserSlot(*slot, 1, kSlots - 1, "young_lam_user_init_")) return -1;
  if (!(*sigma > 0 && *epsilon > 0)) {
    tvkfprintf(stderr,
               "young_lam_user_init_: slot %d: sigma (%g nm) and eps/k (%g K) must be "
               "positive.\n",
               *slot, *sigma, *epsilon);
    return -1;
  }
  // The file is read and checked before anything is written, so that a
  // refused set-up leaves the slot as it was.
  double values[10];
  if (ReadCoefficients(file, 10, values,
                       "\nUnable to read user TPF Younglove lambda coefficients.\n",
                       "\nNeed 10 coefficient for TPF Younglove lambda.\n") != 0)
    return -1;
  const int s = *slot;
  lam_lim[s][0] = *Tmin;
  lam_lim[s][1] = *Tmax;
  lam_lim[s][2] = *pmax;
  lam_lim[s][3] = *rhomax;
  LJ[s][0] = *sigma;
  LJ[s][1] = *epsilon;
  std::copy(values, values + 2, Gt[s]);
  std::copy(values + 2, values + 10, Et[s]);
  return 0;
}

double young_lam_(double *T, double *rho, int *slot, int *block) {
  const int s = *slot;
  CheckSlot(s, kSlots, "young_lam_");
  const double t = *T;
  const long double M = BlockAt(*block, "young_lam_").molar_mass_gen;
  double eta0, c;
  if (s == 0) {
    // The built-in slot takes the dilute viscosity of composite slot 7 and
    // the ideal-gas heat capacity of Younglove row 3.
    int compositeSlot = 7, youngloveRow = 3;
    eta0 = chapman_enskog1_(T, &compositeSlot, block);
    c = young_cv_(T, &youngloveRow, block);
  } else {
    // A user fluid: its own Lennard-Jones gas and its block's ideal-gas part.
    // A slot never set up has no gas (eps/k 0) and would divide by zero.
    if (!(LJ[s][1] > 0)) {
      tvkfprintf(stderr, "young_lam_: user slot %d has not been set up.\n", s);
      TvkExit(1);
    }
    eta0 = LennardJonesViscosity(t, M, LJ[s][0], LJ[s][1]);
    c = tpf_cv_ideal_(T, block);
  }
  const double Rp = double(kR / M * 1000);
  const double Ts = t / LJ[s][1];
  const double lambda0 = eta0 * (3.75 * Rp + (c + Rp - 2.5 * Rp) * (Gt[s][0] + Gt[s][1] / Ts));
  const double *E = Et[s];
  const double u = 1 / t;
  const double A = E[0] + u * (E[1] + u * E[2]);
  const double B = E[3] + u * (E[4] + u * E[5]);
  const double C = E[6] + u * E[7];
  const double rhom = double(*rho * 0.001 / M * 1000);
  return rhom * (A + B * rhom) / (1 + C * rhom) + lambda0;
}
}
