// The ten saturation curves of a Helmholtz block (eos code 3 or 6) over its
// built-in saturation table closed by the table's critical point, built the
// way the two-phase core's saturation set-up builds them: natural cubic
// splines with extrapolation, a blend's pressures recomputed from its
// tabulated densities, a pure fluid's rows taken as listed (they are
// converged phase equilibria), and the mean line p = a rho + b through
// both saturated states. Binding a catalogue instance does not build the
// curves yet; the tests and the bench of the saturation solvers use this.
#pragma once
#include <vector>

#include "libraries/two_phase/helmholtz/helm_mixture.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/tpf_registry.h"
#include "tables/cubic_spline.h"

namespace tvktest {

inline int NaturalSpline(int n, const double *x, const double *y) {
  int natural = 1, extrapolate = 1;
  double unused = 0;
  return splinit_(&n, const_cast<double *>(x), const_cast<double *>(y), &natural, &unused,
                  &natural, &unused, &extrapolate, &extrapolate);
}

// Builds the curves of `block`; false when its model has no table or a
// spline cannot be built.
inline bool BuildHelmholtzSatCurves(int block) {
  tpf_props_block &b = *tpf_get_first_props_(block);
  int rank = b.eos_rank, rows = 0;
  const double *table = nullptr;
  double Tc = 0, pc = 0, rhoc = 0;
  const int status = b.eos_code == 6
                         ? helmholtz_sat_data_mix_(&rank, &rows, &table, &Tc, &pc, &rhoc)
                         : helmholtz_sat_data_(&rank, &rows, &table, &Tc, &pc, &rhoc);
  if (status != 0 || rows < 2) return false;
  auto pressure = [&](double rho, double T) {
    return b.eos_code == 6 ? helmholtz_pressure_mix_(&rho, &T, &rank, &block)
                           : helmholtz_pressure_(&rho, &T, &rank, &block);
  };
  const size_t n = size_t(rows) + 1;
  std::vector<double> T(n), pl(n), pv(n), rl(n), rv(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    const double *r = table + 5 * i;
    T[i] = r[0];
    rl[i] = 1 / r[3];
    rv[i] = 1 / r[4];
    pl[i] = r[1];
    pv[i] = r[2];
    if (b.n_comp > 1) {
      pl[i] = pressure(rl[i], T[i]);
      pv[i] = pressure(rv[i], T[i]);
    }
  }
  T[n - 1] = Tc;
  pl[n - 1] = pv[n - 1] = 1000 * pc;
  rl[n - 1] = rv[n - 1] = rhoc * static_cast<double>(b.molar_mass);
  const double *x[8] = {T.data(), T.data(), pl.data(), pv.data(),
                        T.data(), T.data(), pl.data(), pv.data()};
  const double *y[8] = {pl.data(), pv.data(), T.data(), T.data(),
                        rl.data(), rv.data(), rl.data(), rv.data()};
  for (int c = 0; c < 8; ++c) b.sat_spline[c] = NaturalSpline(int(n), x[c], y[c]);
  std::vector<double> a(n), m(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    a[i] = (pl[i] - pv[i]) / (rl[i] - rv[i]);
    m[i] = pv[i] - a[i] * rv[i];
  }
  a[n - 1] = a[n - 2];
  m[n - 1] = getspl_(&b.sat_spline[0], &T[n - 1]);
  b.sat_spline[8] = NaturalSpline(int(n), T.data(), a.data());
  b.sat_spline[9] = NaturalSpline(int(n), T.data(), m.data());
  for (int c = 0; c < 10; ++c)
    if (b.sat_spline[c] < 0) return false;
  return true;
}

}  // namespace tvktest
