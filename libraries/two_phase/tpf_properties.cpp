// The thermodynamic properties of a fluid instance by the model code of its
// first block (volume, density and block forms): the caloric properties add
// the ideal-gas part and the instance's datums; cp, the speed of sound, f,
// g and dp/drho are formed from the routed quantities.
#include <cmath>

#include "libraries/two_phase/tpf_routing.h"

namespace {
using tpf::Ideal;
using tpf::Model;

// One routed quantity of the model alone.
double Plain(Model which, double state, bool volume, double T, int instance, const char *entry) {
  const tpf::Routed r = tpf::Route(instance, entry);
  return tpf::ModelAt(which, r.block, r.index, state, volume, T);
}

// A caloric property: datum + (ideal part + model part).
double Caloric(Model which, double state, bool volume, double T, int instance, const char *entry) {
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
double Cp(double dpdT, double dpdv, double cv, double T) { return cv - dpdT * (dpdT * T) / dpdv; }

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
double tpf_u_(double *v, double *T, int *k) {
  return Caloric(Model::U, *v, true, *T, *k, "tpf_u_");
}
double tpf_h_(double *v, double *T, int *k) {
  return Caloric(Model::H, *v, true, *T, *k, "tpf_h_");
}
double tpf_s_(double *v, double *T, int *k) {
  return Caloric(Model::S, *v, true, *T, *k, "tpf_s_");
}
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
