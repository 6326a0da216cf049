// Test problems of the ODE solver with their right-hand sides, Jacobian
// sparsity and independent reference solutions. Shared by the tests and by
// the benchmark in bench/ode.
#pragma once
#include <cmath>
#include <string>
#include <vector>

namespace tvk::test {

struct OdeProblem {
  std::string name;
  int n;
  std::vector<double> y0;
  double tEnd;
  void (*rhs)(double t, const double *y, double *dy);
  // Reference solution at tEnd and where it comes from.
  std::vector<double> reference;
  const char *source;
  bool stiff;
};

// Van der Pol oscillator y1' = y2, y2' = mu (1 - y1^2) y2 - y1, y(0) = (2, 0).
template <int Mu>
void VanDerPol(double, const double *y, double *dy) {
  dy[0] = y[1];
  dy[1] = Mu * (1.0 - y[0] * y[0]) * y[1] - y[0];
}

// Robertson's chemical kinetics written as an ODE (y3' = 3e7 y2^2).
inline void Robertson(double, const double *y, double *dy) {
  dy[0] = -0.04 * y[0] + 1e4 * y[1] * y[2];
  dy[2] = 3e7 * (y[1] * y[1]);
  dy[1] = -dy[0] - dy[2];
}

// HIRES: high irradiance responses of photomorphogenesis (8 species).
inline void Hires(double, const double *y, double *dy) {
  dy[0] = -1.71 * y[0] + 0.43 * y[1] + 8.32 * y[2] + 0.0007;
  dy[1] = 1.71 * y[0] - 8.75 * y[1];
  dy[2] = -10.03 * y[2] + 0.43 * y[3] + 0.035 * y[4];
  dy[3] = 8.32 * y[1] + 1.71 * y[2] - 1.12 * y[3];
  dy[4] = -1.745 * y[4] + 0.43 * y[5] + 0.43 * y[6];
  dy[5] = -280.0 * y[5] * y[7] + 0.69 * y[3] + 1.71 * y[4] - 0.43 * y[5] + 0.69 * y[6];
  dy[6] = 280.0 * y[5] * y[7] - 1.81 * y[6];
  dy[7] = -dy[6];
}

// A linear system with a known solution: y1' = -y1 + y2, y2' = -1000 y2,
// y3' = y2 - 0.5 y3 (eigenvalues -1, -1000, -0.5).
inline void LinearStiff(double, const double *y, double *dy) {
  dy[0] = -y[0] + y[1];
  dy[1] = -1000.0 * y[1];
  dy[2] = y[1] - 0.5 * y[2];
}
// Its exact solution from y(0) = (1, 1, 1).
inline std::vector<double> LinearStiffExact(double t) {
  const double e2 = std::exp(-1000.0 * t);
  const double a = 1.0 / 999.0;  // y1 = (1 + a) e^-t - a e^-1000t
  const double b = 1.0 / 999.5;  // y3 = (1 + b) e^-t/2 - b e^-1000t
  return {(1.0 + a) * std::exp(-t) - a * e2, e2, (1.0 + b) * std::exp(-0.5 * t) - b * e2};
}

// Harmonic oscillator y1' = y2, y2' = -y1: y = (cos t, -sin t) from (1, 0).
inline void Oscillator(double, const double *y, double *dy) {
  dy[0] = y[1];
  dy[1] = -y[0];
}

inline std::vector<OdeProblem> ReferenceProblems() {
  return {
      // Computed with scipy 1.10.1 (Debian python3-scipy):
      //   solve_ivp(vdp, (0, 3000), [2, 0], method='Radau', rtol=1e-12, atol=1e-12)
      {"vdp1000",
       2,
       {2.0, 0.0},
       3000.0,
       VanDerPol<1000>,
       {-1.5106069367597081, 0.0011783800006995903},
       "scipy Radau, rtol=atol=1e-12",
       true},
      // Computed with scipy 1.10.1:
      //   solve_ivp(rob, (0, 40), [1, 0, 0], method='Radau', rtol=1e-13, atol=1e-16)
      {"robertson",
       3,
       {1.0, 0.0, 0.0},
       40.0,
       Robertson,
       {0.7158270687194569, 9.185534764559799e-06, 0.28416374574577835},
       "scipy Radau, rtol=1e-13, atol=1e-16",
       true},
      // Published reference at t = 321.8122 (Test Set for IVP Solvers,
      // Mazzia and Magherini, problem HIRES).
      {"hires",
       8,
       {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0057},
       321.8122,
       Hires,
       {0.7371312573325668e-3, 0.1442485726316185e-3, 0.5888729740967575e-4, 0.1175651343283149e-2,
        0.2386356198831331e-2, 0.6238968252742796e-2, 0.2849998395185769e-2, 0.2850001604814231e-2},
       "Test Set for IVP Solvers",
       true},
      {"linear", 3, {1.0, 1.0, 1.0}, 10.0, LinearStiff, LinearStiffExact(10.0), "analytic", true},
      // Computed with scipy 1.10.1:
      //   solve_ivp(vdp, (0, 20), [2, 0], method='DOP853', rtol=1e-13, atol=1e-13)
      {"vdp1",
       2,
       {2.0, 0.0},
       20.0,
       VanDerPol<1>,
       {2.0081497621749387, -0.04250887527313864},
       "scipy DOP853, rtol=atol=1e-13",
       false},
  };
}

}  // namespace tvk::test
