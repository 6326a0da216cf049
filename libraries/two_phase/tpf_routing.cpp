// Property routing by model code: each request of a fluid instance goes to
// the equation of state its first block names, with the state in the
// model's own variable; the caloric properties add the ideal-gas part and
// the instance's datums; cp, the speed of sound, f, g and dp/drho are formed
// from the routed quantities. Nothing is cached here.
#include "libraries/two_phase/tpf_routing.h"

#include <cmath>

#include "libraries/two_phase/cpexp.h"
#include "libraries/two_phase/helmholtz/helm_mixture.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/ideal_gas_models.h"
#include "libraries/two_phase/tpf_model_entries.h"

namespace tpf {
namespace {

using DensityModel = double (*)(double *, double *, int *, int *);  // rho, T, rank, block
using BlockModel = double (*)(double *, double *, int *);           // rho, T, block
using VolumeModel = double (*)(double *, double *, int *);          // v, T, rank

constexpr int kModelQuantities = 10;  // the members of Model, in order

constexpr DensityModel kMbwr[kModelQuantities] = {
    mbwrx_pressure_, mbwrx_dpdv_, mbwrx_dpdt_, mbwrx_dudv_, mbwrx_dudt_,
    mbwrx_u_,        mbwrx_h_,    mbwrx_s_,    mbwrx_f_,    mbwrx_intpdv_};
constexpr DensityModel kHelmholtz[kModelQuantities] = {
    helmholtz_pressure_, helmholtz_dpdv_, helmholtz_dpdt_, helmholtz_dudv_, helmholtz_dudt_,
    helmholtz_u_,        helmholtz_h_,    helmholtz_s_,    helmholtz_f_,    helmholtz_intpdv_};
constexpr DensityModel kMixture[kModelQuantities] = {
    helmholtz_pressure_mix_, helmholtz_dpdv_mix_, helmholtz_dpdt_mix_, helmholtz_dudv_mix_,
    helmholtz_dudt_mix_,     helmholtz_u_mix_,    helmholtz_h_mix_,    helmholtz_s_mix_,
    helmholtz_f_mix_,        helmholtz_intpdv_mix_};
constexpr BlockModel kPengRobinson[kModelQuantities] = {
    peng_robinson_pressure_, peng_robinson_dpdv_, peng_robinson_dpdt_, peng_robinson_dudv_,
    peng_robinson_dudt_,     peng_robinson_u_,    peng_robinson_h_,    peng_robinson_s_,
    peng_robinson_f_,        peng_robinson_intpdv_};
// The simple fluid has neither a Helmholtz energy nor a pressure integral.
constexpr VolumeModel kSimple[kModelQuantities] = {
    tpf_simple_p_, tpf_simple_dpdv_, tpf_simple_dpdt_, tpf_simple_dudv_, tpf_simple_dudt_,
    tpf_simple_u_, tpf_simple_h_,    tpf_simple_s_,    nullptr,          nullptr};

}  // namespace

Routed Route(int instance, const char *entry) {
  tpf_iconesp_struct *r = tpf_get_iconesp_struct_();
  // One lookup of the registry; a bad index is reported by the checked access.
  if (!r || instance < 1 || instance >= int(r->fluids.size())) Instance(instance, entry);
  tpf_fluid_record &f = r->fluids[size_t(instance)];
  // The first block exists for every instance the registry holds.
  const int b = f.first_block;
  return {f, r->props[size_t(b)], b};
}

double ModelAt(Model which, const tpf_props_block &b, int block, double state, bool volume,
               double T) {
  const int q = static_cast<int>(which);
  int rank = b.eos_rank;
  switch (b.eos_code) {
    case kEosMbwr:
    case kEosHelmholtz:
    case kEosMixture: {
      double rho = volume ? 1.0 / state : state;
      const DensityModel *table =
          b.eos_code == kEosMbwr ? kMbwr : b.eos_code == kEosHelmholtz ? kHelmholtz : kMixture;
      return table[q](&rho, &T, &rank, &block);
    }
    case kEosPengRobinson: {
      double rho = volume ? 1.0 / state : state;
      return kPengRobinson[q](&rho, &T, &block);
    }
    case kEosSimple: {
      if (!kSimple[q]) return 0.0;
      double v = volume ? state : 1.0 / state;
      return kSimple[q](&v, &T, &rank);
    }
    default:
      return 0.0;
  }
}

double IdealOf(Ideal which, const tpf_props_block &b, int block, double rho, double T) {
  int rank = b.cp_rank;
  if (b.eos_code == kEosMixture) {
    switch (which) {
      case Ideal::Cv: return cpexp_helmholtz_cv_mix_id_(&T, &rank, &block);
      case Ideal::U: return cpexp_helmholtz_u_mix_id_(&T, &rank, &block);
      case Ideal::S: return cpexp_helmholtz_s_mix_id_(rho, T, &rank, &block);
    }
  }
  switch (b.cp_code) {
    case kCpYounglove:
      return which == Ideal::Cv  ? young_cv_(&T, &rank, &block)
             : which == Ideal::U ? young_u_(&T, &rank, &block)
                                 : young_s_(&rho, &T, &rank, &block);
    case kCpJanaf:
      return which == Ideal::Cv  ? janaf_cv_(&T, &rank, &block)
             : which == Ideal::U ? janaf_u_(&T, &rank, &block)
                                 : janaf_s_(&rho, &T, &rank, &block);
    case kCpPolynomial:
      return which == Ideal::Cv  ? cppoly_cv_(&T, &rank, &block)
             : which == Ideal::U ? cppoly_u_(&T, &rank, &block)
                                 : cppoly_s_(&rho, &T, &rank, &block);
    default:
      // The cp expression, with the equation's gas constant.
      return which == Ideal::Cv  ? EquationIdealCv(T, rank, block)
             : which == Ideal::U ? EquationIdealU(T, rank, block)
                                 : EquationIdealS(rho, T, rank, block);
  }
}

double IdealAt(Ideal which, const tpf_props_block &b, int block, double rho, double T) {
  return HasIdealPart(b) ? IdealOf(which, b, block, rho, T) : 0.0;
}

}  // namespace tpf

namespace {
using tpf::Ideal;
using tpf::Model;

// One routed quantity of the model alone.
double Plain(Model which, double state, bool volume, double T, int instance, const char *entry) {
  const tpf::Routed r = tpf::Route(instance, entry);
  return tpf::ModelAt(which, r.block, r.index, state, volume, T);
}

// A caloric property: datum + (ideal part + model part).
double Caloric(Model which, double state, bool volume, double T, int instance,
               const char *entry) {
  const tpf::Routed r = tpf::Route(instance, entry);
  const bool needsRho = which == Model::S;
  const double rho = needsRho ? (volume ? 1.0 / state : state) : 0.0;
  switch (which) {
    case Model::DuDt:
      return tpf::IdealAt(Ideal::Cv, r.block, r.index, rho, T) +
             tpf::ModelAt(which, r.block, r.index, state, volume, T);
    case Model::S:
      return r.fluid.s_datum + (tpf::IdealAt(Ideal::S, r.block, r.index, rho, T) +
                                tpf::ModelAt(which, r.block, r.index, state, volume, T));
    default:  // U, H: both add the ideal-gas internal energy
      return r.fluid.u_datum + (tpf::IdealAt(Ideal::U, r.block, r.index, rho, T) +
                                tpf::ModelAt(which, r.block, r.index, state, volume, T));
  }
}

// cp = cv - (dp/dT) ((dp/dT) T) / (dp/dv), from values already evaluated.
double Cp(double dpdT, double dpdv, double cv, double T) {
  return cv - dpdT * (dpdT * T) / dpdv;
}

// Reduced quotient a / (R T) of a block's quantity, in extended precision.
double PerRT(long double a, const tpf_props_block &b, double T) {
  return static_cast<double>(a / (b.R_spec * static_cast<long double>(T)));
}
}  // namespace

extern "C" {

// Volume form (v, T, instance).
double tpf_p_(double *v, double *T, int *k) { return Plain(Model::P, *v, true, *T, *k, "tpf_p_"); }
double tpf_dpdv_(double *v, double *T, int *k) {
  return Plain(Model::DpDv, *v, true, *T, *k, "tpf_dpdv_");
}
double tpf_dpdt_(double *v, double *T, int *k) {
  return Plain(Model::DpDt, *v, true, *T, *k, "tpf_dpdt_");
}
double tpf_dudv_(double *v, double *T, int *k) {
  return Plain(Model::DuDv, *v, true, *T, *k, "tpf_dudv_");
}
double tpf_dudt_(double *v, double *T, int *k) {
  return Caloric(Model::DuDt, *v, true, *T, *k, "tpf_dudt_");
}
double tpf_cv_(double *v, double *T, int *k) {
  return Caloric(Model::DuDt, *v, true, *T, *k, "tpf_cv_");
}
double tpf_u_(double *v, double *T, int *k) { return Caloric(Model::U, *v, true, *T, *k, "tpf_u_"); }
double tpf_h_(double *v, double *T, int *k) { return Caloric(Model::H, *v, true, *T, *k, "tpf_h_"); }
double tpf_s_(double *v, double *T, int *k) { return Caloric(Model::S, *v, true, *T, *k, "tpf_s_"); }
double tpf_dpdrho_(double *v, double *T, int *k) {
  const double dpdv = Plain(Model::DpDv, *v, true, *T, *k, "tpf_dpdrho_");
  return *v * (-dpdv * *v);
}
double tpf_cp_(double *v, double *T, int *k) {
  const double dpdT = Plain(Model::DpDt, *v, true, *T, *k, "tpf_cp_");
  const double dpdv = Plain(Model::DpDv, *v, true, *T, *k, "tpf_cp_");
  const double cv = Caloric(Model::DuDt, *v, true, *T, *k, "tpf_cp_");
  return Cp(dpdT, dpdv, cv, *T);
}
double tpf_sound_(double *v, double *T, int *k) {
  const double dpdv = Plain(Model::DpDv, *v, true, *T, *k, "tpf_sound_");
  const double dpdT = Plain(Model::DpDt, *v, true, *T, *k, "tpf_sound_");
  const double cv = Caloric(Model::DuDt, *v, true, *T, *k, "tpf_sound_");
  const double cp = Cp(dpdT, dpdv, cv, *T);
  return *v * std::sqrt(-dpdv * cp / cv);
}
double tpf_f_(double *v, double *T, int *k) {
  return Caloric(Model::U, *v, true, *T, *k, "tpf_f_") -
         *T * Caloric(Model::S, *v, true, *T, *k, "tpf_f_");
}
double tpf_g_(double *v, double *T, int *k) {
  return Caloric(Model::H, *v, true, *T, *k, "tpf_g_") -
         *T * Caloric(Model::S, *v, true, *T, *k, "tpf_g_");
}

// Density form (rho, T, instance).
double tpf_p_2_(double *rho, double *T, int *k) {
  return Plain(Model::P, *rho, false, *T, *k, "tpf_p_2_");
}
double tpf_dpdv_2_(double *rho, double *T, int *k) {
  return Plain(Model::DpDv, *rho, false, *T, *k, "tpf_dpdv_2_");
}
double tpf_dpdt_2_(double *rho, double *T, int *k) {
  return Plain(Model::DpDt, *rho, false, *T, *k, "tpf_dpdt_2_");
}
double tpf_dudv_2_(double *rho, double *T, int *k) {
  return Plain(Model::DuDv, *rho, false, *T, *k, "tpf_dudv_2_");
}
double tpf_dudt_2_(double *rho, double *T, int *k) {
  return Caloric(Model::DuDt, *rho, false, *T, *k, "tpf_dudt_2_");
}
double tpf_u_2_(double *rho, double *T, int *k) {
  return Caloric(Model::U, *rho, false, *T, *k, "tpf_u_2_");
}
double tpf_h_2_(double *rho, double *T, int *k) {
  return Caloric(Model::H, *rho, false, *T, *k, "tpf_h_2_");
}
double tpf_s_2_(double *rho, double *T, int *k) {
  return Caloric(Model::S, *rho, false, *T, *k, "tpf_s_2_");
}
double tpf_dpdrho_2_(double *rho, double *T, int *k) {
  const double dpdv = Plain(Model::DpDv, *rho, false, *T, *k, "tpf_dpdrho_2_");
  return -dpdv / (*rho * *rho);
}
double tpf_intpdv_(double *rho, double *T, int *k) {
  return Plain(Model::IntPdv, *rho, false, *T, *k, "tpf_intpdv_");
}

// Block form (rho, T, block).
double tpf_fres_(double *rho, double *T, int *block) {
  const tpf_props_block &b = tpf::Block(*block, "tpf_fres_");
  return PerRT(tpf::ModelAt(Model::F, b, *block, *rho, false, *T), b, *T);
}
double tpf_z_(double *rho, double *T, int *block) {
  const tpf_props_block &b = tpf::Block(*block, "tpf_z_");
  const long double p = tpf::ModelAt(Model::P, b, *block, *rho, false, *T);
  return PerRT(p / static_cast<long double>(*rho), b, *T);
}
double tpf_cv_ideal_(double *T, int *block) {
  // Whatever the equation: the block's heat-capacity model.
  const tpf_props_block &b = tpf::Block(*block, "tpf_cv_ideal_");
  return tpf::IdealOf(Ideal::Cv, b, *block, 0.0, *T);
}

}  // extern "C"
