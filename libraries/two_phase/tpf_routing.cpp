// Property routing by model code: a request goes to the equation of state
// the block names, with the state in the model's own variable, and to the
// block's ideal-gas model. Nothing is cached here.
#include "libraries/two_phase/tpf_routing.h"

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
    helmholtz_pressure_mix_, helmholtz_dpdv_mix_,  helmholtz_dpdt_mix_, helmholtz_dudv_mix_,
    helmholtz_dudt_mix_,     helmholtz_u_mix_,     helmholtz_h_mix_,    helmholtz_s_mix_,
    helmholtz_f_mix_,        helmholtz_intpdv_mix_};
constexpr BlockModel kPengRobinson[kModelQuantities] = {
    peng_robinson_pressure_, peng_robinson_dpdv_,  peng_robinson_dpdt_, peng_robinson_dudv_,
    peng_robinson_dudt_,     peng_robinson_u_,     peng_robinson_h_,    peng_robinson_s_,
    peng_robinson_f_,        peng_robinson_intpdv_};
// The simple fluid has neither a Helmholtz energy nor a pressure integral.
constexpr VolumeModel kSimple[kModelQuantities] = {
    tpf_simple_p_, tpf_simple_dpdv_, tpf_simple_dpdt_, tpf_simple_dudv_, tpf_simple_dudt_,
    tpf_simple_u_, tpf_simple_h_,    tpf_simple_s_,    nullptr,          nullptr};

}  // namespace

Routed Route(int instance, const char *entry) {
  RegistryStore *r = static_cast<RegistryStore *>(tpf_get_iconesp_struct_());
  // One lookup of the registry; a bad index is reported by the checked access.
  if (!r || instance < 1 || instance >= int(r->fluid_store.size())) Instance(instance, entry);
  tpf_fluid_record &f = r->fluid_store[size_t(instance)];
  // The first block exists for every instance the registry holds.
  const int b = f.first_block;
  return {f, r->props_store[size_t(b)], b, instance};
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
      const DensityModel *table = b.eos_code == kEosMbwr        ? kMbwr
                                  : b.eos_code == kEosHelmholtz ? kHelmholtz
                                                                : kMixture;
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
      case Ideal::Cv:
        return cpexp_helmholtz_cv_mix_id_(&T, &rank, &block);
      case Ideal::U:
        return cpexp_helmholtz_u_mix_id_(&T, &rank, &block);
      case Ideal::S:
        return cpexp_helmholtz_s_mix_id_(rho, T, &rank, &block);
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
