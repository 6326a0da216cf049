// Properties of two-phase states computed directly from the Helmholtz
// equations (the density at (T, p) of a published state, the
// compressibility factor on a reference), and a guard that puts another
// table of core functions in place for a test's constructed states (used by
// the transport tests and the transport benchmark).
#pragma once
#include <cmath>

#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/tpf_services.h"
#include "libraries/two_phase/transport/transport_internal.h"

namespace transporttest {

using tvk::transport::CoreFunctions;

// The first block of an instance.
inline int FirstBlock(int instance) { return tpf_get_first_fluid_()[instance].first_block; }
inline tpf_props_block &PropsOf(int block) { return *tpf_get_first_props_(block); }

// Properties of the state of a Helmholtz block from its equation: residual
// Helmholtz energy, pressure and derivatives (SI, per kg).
struct Eos {
  static double P(int block, double rho, double T) {
    int slot = PropsOf(block).eos_rank, b = block;
    return helmholtz_pressure_(&rho, &T, &slot, &b);
  }
  static double DpDv(int block, double rho, double T) {
    int slot = PropsOf(block).eos_rank, b = block;
    return helmholtz_dpdv_(&rho, &T, &slot, &b);
  }
  static double DpDrho(int block, double rho, double T) {
    return -DpDv(block, rho, T) / (rho * rho);
  }
  static double DpDT(int block, double rho, double T) {
    int slot = PropsOf(block).eos_rank, b = block;
    return helmholtz_dpdt_(&rho, &T, &slot, &b);
  }
  static double F(int block, double rho, double T) {
    int slot = PropsOf(block).eos_rank, b = block;
    return helmholtz_f_(&rho, &T, &slot, &b);
  }
  static double Cv(int block, double rho, double T) {
    int slot = PropsOf(block).eos_rank, b = block;
    return helmholtz_cv_(&rho, &T, &slot, &b) + tpf_cv_ideal_(&T, &b);
  }
  static double Cp(int block, double rho, double T) {
    const double dpdt = DpDT(block, rho, T);
    return Cv(block, rho, T) + T * dpdt * dpdt / (rho * rho * DpDrho(block, rho, T));
  }
  static double Rs(int block) { return double(PropsOf(block).R_spec); }
  static double Z(int block, double rho, double T) {
    return P(block, rho, T) / (rho * Rs(block) * T);
  }

  // Newton on p(rho) = p from `rho`, steps limited to 20 %; 0 when it does
  // not settle on a mechanically stable root.
  static double Newton(int block, double T, double p, double rho) {
    for (int pass = 0; pass < 200 && rho > 0; ++pass) {
      const double d = DpDrho(block, rho, T);
      if (!(d > 0)) return 0;
      double step = (P(block, rho, T) - p) / d;
      if (std::fabs(step) > 0.2 * rho) step = std::copysign(0.2 * rho, step);
      rho -= step;
      if (std::fabs(step) < 1e-14 * rho) return DpDrho(block, rho, T) > 0 ? rho : 0;
    }
    return 0;
  }

  // Density (kg/m3) at (T, p): below the critical temperature of the
  // equation's saturation table, Newton from the saturated liquid when p is
  // at or above the saturation pressure, else from the saturated vapour;
  // above it, from the ideal gas. 0 when that fails.
  static double Density(int block, double T, double p) {
    int slot = PropsOf(block).eos_rank, rows = 0;
    const double *table = nullptr;
    double Tc = 0, pc = 0, rhoc = 0;
    helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc);
    if (rows > 1 && T < table[5 * (rows - 1)]) {
      int i = 0;
      while (i + 2 < rows && table[5 * (i + 1)] < T) ++i;
      const double *a = table + 5 * i, *c = a + 5;
      const double w = (T - a[0]) / (c[0] - a[0]);
      auto at = [&](int k) { return a[k] + w * (c[k] - a[k]); };
      const double psat = std::exp(std::log(a[1]) + w * (std::log(c[1]) - std::log(a[1])));
      return p >= psat ? Newton(block, T, p, 1 / at(3)) : Newton(block, T, p, 1 / at(4));
    }
    const double gas = Newton(block, T, p, p / (Rs(block) * T));
    if (gas > 0) return gas;
    const tpf_props_block &b = PropsOf(block);
    return Newton(block, T, p, b.rho_t * double(b.molar_mass));
  }
};

// Puts a table of core functions in place for the life of the object.
class CoreOverride {
 public:
  explicit CoreOverride(const CoreFunctions &table) : saved_(tvk::transport::Core()) {
    tvk::transport::Core() = table;
  }
  ~CoreOverride() { tvk::transport::Core() = saved_; }
  CoreOverride(const CoreOverride &) = delete;
  CoreOverride &operator=(const CoreOverride &) = delete;

 private:
  CoreFunctions saved_;
};

}  // namespace transporttest
