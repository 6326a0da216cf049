// The residual Helmholtz function A(rho, T) = T alpha_r(delta, tau) of a
// slot and its partial derivatives, for the four base changes, and the
// pure-fluid properties built on it.
#include <cmath>

#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

namespace tvk::helm {
namespace {

// Evaluates the residual energy A = T alpha_r and its derivatives in rho and T, then builds
// pressure, energies, entropy and heat capacity from them. EnergyAt picks the base change, which
// turns (rho, T) into (delta, tau), and Type1, Type2 or Type34 applies the matching chain rule to
// sums taken at that point. PropertyAt reads form and type from the slot and combines the
// derivatives with R_spec. The enumerators index kTermSums and kGaussSums, so their order has to
// follow those tables.
enum Sum { kA, kAd, kAt, kAdd, kAtt, kAdt, kAddd, kAttt, kAdtt, kAtdd };

// alpha and its derivatives at one (delta, tau): the polynomial and
// exponential terms, plus the Gaussian terms for form 2.
struct Alpha {
  double delta, tau;
  int slot, form;
  // Runs the term sums anew on each call and keeps nothing, which is why the chain rules store a
  // value that they use twice.
  double operator()(Sum s) {
    double v = kTermSums[s](&delta, &tau, &slot);
    if (form == 2) v += kGaussSums[s](&delta, &tau, &slot);
    return v;
  }
};

// The base-change variables and derivatives of types 3 and 4 (tau_rho and
// tau_Trho are 0 for type 3).
struct Mapped {
  double delta, tau, tau_T, delta_T, tau_rho, delta_rho, tau_TT, delta_TT, tau_Trho, delta_Trho;
};

// Takes the view by value because ReadReference writes the reference constants into it.
Mapped Map(int type, double rho, double T, int slot, BlockView b, const char *function, int block) {
  ReadReference(b);
  if (!(b.ref_T_red > 0) || !(b.ref_rho_red > 0) || !(b.molar_mass > 0))
    ReferenceWithoutReducingState(slot, block, function);
  const double K = b.ref_T_red;
  const long double m = 1.0L / (b.ref_rho_red * b.molar_mass);
  if (type == 3) {
    double o[12];
    BaseChangeEcs(rho, T, o, slot, K, m);
    // Type 3 has no tau_rho or tau_Trho, so zeros fill their places and o[4] and o[7] are the
    // delta derivatives, unlike in the 16-value order below.
    return {o[0], o[1], o[2], o[3], 0.0, o[4], o[5], o[6], 0.0, o[7]};
  }
  double o[16];
  BaseChangeGeneral(rho, T, o, slot, K, m);
  return {o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9]};
}

// Here delta is rho and tau is T itself, so the product rule on T alpha is enough: A_TT = 2
// alpha_t + T alpha_tt.
double Type1(Energy which, Alpha a, double T) {
  switch (which) {
    case Energy::A:
      return T * a(kA);
    case Energy::A_T:
      return a(kA) + T * a(kAt);
    case Energy::A_rho:
      return T * a(kAd);
    case Energy::A_TT:
      return 2 * a(kAt) + T * a(kAtt);
    case Energy::A_rhorho:
      return T * a(kAdd);
    case Energy::A_Trho:
      return a(kAd) + T * a(kAdt);
    case Energy::A_rhorhorho:
      return T * a(kAddd);
  }
  return 0;
}

// With tau = T_red / T, dtau/dT = -tau / T, and the first-order terms of A_TT cancel. For T_red =
// 600 and T = 300, tau = 2 and A_TT = (4 / 300) alpha_tt. A rho derivative brings one factor sigma
// = v_red.
double Type2(Energy which, Alpha a, double T, double sigma) {
  const double tau = a.tau;
  switch (which) {
    case Energy::A:
      return T * a(kA);
    case Energy::A_T:
      return a(kA) - tau * a(kAt);
    case Energy::A_rho:
      return T * sigma * a(kAd);
    case Energy::A_TT:
      return (tau * tau / T) * a(kAtt);
    case Energy::A_rhorho:
      return T * sigma * sigma * a(kAdd);
    case Energy::A_Trho:
      return sigma * (a(kAd) - tau * a(kAdt));
    case Energy::A_rhorhorho:
      return T * sigma * sigma * sigma * a(kAddd);
  }
  return 0;
}

// The full chain rule with the mapped derivatives. When tau does not depend on rho, the shorter
// branches give the same value and skip term sums that would be multiplied by 0.
double Type34(Energy which, Alpha a, double T, const Mapped &m, bool tauDependsOnRho) {
  switch (which) {
    case Energy::A:
      return T * a(kA);
    case Energy::A_T:
      return a(kA) + T * (a(kAt) * m.tau_T + a(kAd) * m.delta_T);
    case Energy::A_rho: {
      const double gRho =
          tauDependsOnRho ? a(kAt) * m.tau_rho + a(kAd) * m.delta_rho : a(kAd) * m.delta_rho;
      return T * gRho;
    }
    case Energy::A_TT: {
      const double at = a(kAt), ad = a(kAd);
      const double gT = at * m.tau_T + ad * m.delta_T;
      return 2 * gT + T * (a(kAtt) * m.tau_T * m.tau_T + 2 * a(kAdt) * m.tau_T * m.delta_T +
                           a(kAdd) * m.delta_T * m.delta_T + at * m.tau_TT + ad * m.delta_TT);
    }
    // No second rho derivatives of delta or tau appear here or in the third derivative, as both
    // mappings are linear in rho.
    case Energy::A_rhorho:
      if (!tauDependsOnRho) return T * a(kAdd) * m.delta_rho * m.delta_rho;
      return T * (a(kAtt) * m.tau_rho * m.tau_rho + 2 * a(kAdt) * m.tau_rho * m.delta_rho +
                  a(kAdd) * m.delta_rho * m.delta_rho);
    case Energy::A_Trho: {
      const double at = a(kAt), ad = a(kAd);
      if (!tauDependsOnRho)
        return ad * m.delta_rho + T * (a(kAdt) * m.tau_T * m.delta_rho +
                                       a(kAdd) * m.delta_T * m.delta_rho + ad * m.delta_Trho);
      const double gRho = at * m.tau_rho + ad * m.delta_rho;
      return gRho + T * (a(kAtt) * m.tau_T * m.tau_rho +
                         a(kAdt) * (m.tau_T * m.delta_rho + m.delta_T * m.tau_rho) +
                         a(kAdd) * m.delta_T * m.delta_rho + at * m.tau_Trho + ad * m.delta_Trho);
    }
    case Energy::A_rhorhorho: {
      const double dr = m.delta_rho;
      if (!tauDependsOnRho) return T * a(kAddd) * dr * dr * dr;
      const double tr = m.tau_rho;
      return T * (a(kAttt) * tr * tr * tr + 3 * a(kAdtt) * tr * tr * dr +
                  3 * a(kAtdd) * tr * dr * dr + a(kAddd) * dr * dr * dr);
    }
  }
  return 0;
}

}  // namespace

// The type comes from the caller while the slot stores its own; both must lie in 1 to 4, so an
// empty slot is caught even when the caller passes a valid type.
double EnergyAt(Energy which, double rho, double T, int form, int type, int slot,
                const BlockView &b, const char *function, int block) {
  CheckSlotRange(slot, function);
  const int stored = Store(function).base_change[slot];
  if (type < 1 || type > 4 || stored < 1 || stored > 4) [[unlikely]]
    SlotWithoutEquation(slot, function);
  switch (type) {
    case 1:
      return Type1(which, Alpha{rho, T, slot, form}, T);
    case 2:
      return Type2(which, Alpha{rho * b.v_red, b.T_red / T, slot, form}, T, b.v_red);
    default: {
      const Mapped m = Map(type, rho, T, slot, b, function, block);
      return Type34(which, Alpha{m.delta, m.tau, slot, form}, T, m, type == 4);
    }
  }
}

// Pressure and its derivatives include the ideal-gas part, while U, F, S and Cv are residual and
// need an ideal part added. The arithmetic runs in long double and is rounded once on return,
// except in H.
double PropertyAt(Property which, double rho, double T, int slot, const BlockView &b,
                  const char *function, int block) {
  CheckSlotRange(slot, function);
  const TPF_helm &s = Store(function);
  const int form = s.eos_form[slot], type = s.base_change[slot];
  auto E = [&](Energy e) { return EnergyAt(e, rho, T, form, type, slot, b, function, block); };
  const long double R = b.R_spec;
  const long double r = rho;
  switch (which) {
    case Property::Pressure:
      // p = R rho (T + rho A_rho), so A_rho = 0 leaves the ideal-gas law R rho T.
      return static_cast<double>(R * r * (T + r * E(Energy::A_rho)));
    case Property::DpDt:
      return static_cast<double>(R * r * (1 + r * E(Energy::A_Trho)));
    case Property::DpDv: {
      const long double a1 = E(Energy::A_rho), a2 = E(Energy::A_rhorho);
      // dp/dv = -rho^2 dp/drho, since v = 1 / rho; the second derivative below applies that rule
      // twice.
      return static_cast<double>(-R * r * r * (T + r * (2 * a1 + r * a2)));
    }
    case Property::D2pDv2: {
      const long double a1 = E(Energy::A_rho), a2 = E(Energy::A_rhorho);
      const long double a3 = E(Energy::A_rhorhorho);
      return static_cast<double>(R * r * r * r * (2 * T + r * (6 * a1 + 6 * r * a2 + r * r * a3)));
    }
    case Property::U: {
      const long double a0 = E(Energy::A), aT = E(Energy::A_T);
      return static_cast<double>(R * (a0 - T * aT));
    }
    case Property::F:
      return static_cast<double>(R * E(Energy::A));
    case Property::Cv:
    case Property::DuDt:
      return static_cast<double>(-R * T * E(Energy::A_TT));
    case Property::H:
      // Residual u plus the full p / rho, so R T is already in it: the ideal part to add is u, not
      // h. rho must not be 0.
      return PropertyAt(Property::U, rho, T, slot, b, function, block) +
             PropertyAt(Property::Pressure, rho, T, slot, b, function, block) / rho;
    case Property::S:
      return static_cast<double>(-R * E(Energy::A_T));
    case Property::G: {
      const long double a0 = E(Energy::A), a1 = E(Energy::A_rho);
      // Residual terms alone, without the R T that H carries, so H - T S equals this plus R T.
      return static_cast<double>(R * (a0 + r * a1));
    }
    case Property::DAdrho:
      return static_cast<double>(R * E(Energy::A_rho));
    case Property::IntPdv: {
      const long double a0 = E(Energy::A);
      // The integral of p dv at constant T, known up to a function of T, so it is meaningful as a
      // difference between two densities on one isotherm.
      return static_cast<double>(R * (-T * std::log(r) - a0));
    }
    case Property::DuDv: {
      const long double aTr = E(Energy::A_Trho), a1 = E(Energy::A_rho);
      // The same as T dp/dT - p, in which the ideal-gas parts cancel; A_Trho = A_rho = 0 gives 0.
      return static_cast<double>(R * r * r * (T * aTr - a1));
    }
  }
  return 0;
}

}  // namespace tvk::helm

using namespace tvk::helm;

// #name passes the entry's own name on to the error messages. These entries take form and type
// from the caller, whereas the property entries further down read them from the slot.
#define TVK_HELM_ENERGY(name, which)                                                               \
  extern "C" double name(double *rho, double *T, int form, int type, int *slot, int *block) {      \
    return EnergyAt(Energy::which, *rho, *T, form, type, *slot, ReadBlock(*block), #name, *block); \
  }
// The t in these names is T: dA_dt_ is dA/dT at constant rho, not a derivative in tau.
TVK_HELM_ENERGY(A_, A)
TVK_HELM_ENERGY(dA_dt_, A_T)
TVK_HELM_ENERGY(dA_drho_, A_rho)
TVK_HELM_ENERGY(d2A_dt2_, A_TT)
TVK_HELM_ENERGY(d2A_drho2_, A_rhorho)
TVK_HELM_ENERGY(d2A_dtdrho_, A_Trho)
TVK_HELM_ENERGY(d3A_drho3_, A_rhorhorho)
#undef TVK_HELM_ENERGY

#define TVK_HELM_PROPERTY(name, which)                                                     \
  extern "C" double name(double *rho, double *T, int *slot, int *block) {                  \
    return PropertyAt(Property::which, *rho, *T, *slot, ReadBlock(*block), #name, *block); \
  }
TVK_HELM_PROPERTY(helmholtz_pressure_, Pressure)
TVK_HELM_PROPERTY(helmholtz_dpdt_, DpDt)
TVK_HELM_PROPERTY(helmholtz_dpdv_, DpDv)
TVK_HELM_PROPERTY(helmholtz_d2pdv2_, D2pDv2)
TVK_HELM_PROPERTY(helmholtz_u_, U)
TVK_HELM_PROPERTY(helmholtz_f_, F)
TVK_HELM_PROPERTY(helmholtz_cv_, Cv)
TVK_HELM_PROPERTY(helmholtz_h_, H)
TVK_HELM_PROPERTY(helmholtz_s_, S)
TVK_HELM_PROPERTY(helmholtz_g_, G)
TVK_HELM_PROPERTY(helmholtz_dAdrho_, DAdrho)
TVK_HELM_PROPERTY(helmholtz_intpdv_, IntPdv)
TVK_HELM_PROPERTY(helmholtz_dudv_, DuDv)
TVK_HELM_PROPERTY(helmholtz_dudt_, DuDt)
#undef TVK_HELM_PROPERTY
