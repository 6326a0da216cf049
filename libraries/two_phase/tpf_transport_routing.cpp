// Viscosity, conductivity and surface tension of a fluid instance by the
// model codes of its first block. Every model takes density except the
// simple fluid, which takes specific volume; a code without a model gives
// 0. The pair forms serve two coexisting phases at one temperature.
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_services.h"

namespace {
using namespace tpf;

// The viscosity of the block's model at T and a state given as density or
// volume (`volume`).
double Viscosity(const tpf_props_block &b, int block, double T, double state, bool volume) {
  int rank = b.mu_rank;
  double rho = volume ? 1.0 / state : state;
  switch (b.mu_code) {
    case 1:
      return compo1_mu_(&T, &rho, &rank, &block);
    case 2:
      return spec_mu_(&T, &rho, &rank);
    case 3: {
      double v = volume ? state : 1.0 / state;
      return tpf_simple_mu_(&v, &T, &rank);
    }
    case 4:
      return poly_mu_(&T, &rho, &rank);
    case 5:
      return mu_ecs_(&T, &rho, &rank, &block);
    default:
      return 0.0;
  }
}

// The conductivity; `component` (a component state record, or null) goes to
// the models that take their critical enhancement from it.
double Conductivity(const tpf_props_block &b, int block, double T, double state, bool volume,
                    int *component) {
  int rank = b.lam_rank;
  double rho = volume ? 1.0 / state : state;
  switch (b.lam_code) {
    case 1:
      return component ? compo1_lam_2_(&T, &rho, &rank, &block, component)
                       : compo1_lam_(&T, &rho, &rank, &block);
    case 2:
      return spec_lam_(&T, &rho, &rank);
    case 3:
      return young_lam_(&T, &rho, &rank, &block);
    case 4: {
      double v = volume ? state : 1.0 / state;
      return tpf_simple_lam_(&v, &T, &rank);
    }
    case 5:
      return poly_lam_(&T, &rho, &rank);
    case 6:
      return component ? lam_ecs_2_(component, &T, &rho, &rank, &block)
                       : lam_ecs_(&T, &rho, &rank, &block);
    default:
      return 0.0;
  }
}
}  // namespace

extern "C" {

double tpf_mu_(double *, double *v, double *T, double *, int *instance) {
  const Routed r = Route(*instance, "tpf_mu_");
  return Viscosity(r.block, r.index, *T, *v, true);
}

double tpf_nu_(double *, double *v, double *T, double *, int *instance) {
  const Routed r = Route(*instance, "tpf_nu_");
  return Viscosity(r.block, r.index, *T, *v, true) * *v;
}

double tpfmu1p_(double *rho, double *T, int *instance) {
  const Routed r = Route(*instance, "tpfmu1p_");
  return Viscosity(r.block, r.index, *T, *rho, false);
}

// The viscosity pair forms evaluate the second state first.
void tpf_mu2p_(double *, double *T, double *vA, double *vB, double *muA, double *muB,
               int *instance) {
  const Routed r = Route(*instance, "tpf_mu2p_");
  *muB = Viscosity(r.block, r.index, *T, *vB, true);
  *muA = Viscosity(r.block, r.index, *T, *vA, true);
}

void tpfmu2p_(double *rhoA, double *rhoB, double *T, double *muA, double *muB, int *instance) {
  const Routed r = Route(*instance, "tpfmu2p_");
  *muB = Viscosity(r.block, r.index, *T, *rhoB, false);
  *muA = Viscosity(r.block, r.index, *T, *rhoA, false);
}

void tpf_nu2p_(double *, double *T, double *vA, double *vB, double *nuA, double *nuB,
               int *instance) {
  const Routed r = Route(*instance, "tpf_nu2p_");
  *nuB = Viscosity(r.block, r.index, *T, *vB, true) * *vB;
  *nuA = Viscosity(r.block, r.index, *T, *vA, true) * *vA;
}

double tpf_lambda_(double *, double *v, double *T, double *, int *instance) {
  const Routed r = Route(*instance, "tpf_lambda_");
  return Conductivity(r.block, r.index, *T, *v, true, nullptr);
}

double tpflam1p_(double *rho, double *T, int *instance, int *component) {
  const Routed r = Route(*instance, "tpflam1p_");
  return Conductivity(r.block, r.index, *T, *rho, false, component);
}

// The conductivity pair forms evaluate the first state first.
void tpf_lam2p_(double *, double *T, double *vA, double *vB, double *lamA, double *lamB,
                int *instance) {
  const Routed r = Route(*instance, "tpf_lam2p_");
  *lamA = Conductivity(r.block, r.index, *T, *vA, true, nullptr);
  *lamB = Conductivity(r.block, r.index, *T, *vB, true, nullptr);
}

void tpflam2p_(double *rhoA, double *rhoB, double *T, double *lamA, double *lamB, int *instance,
               int *component) {
  const Routed r = Route(*instance, "tpflam2p_");
  *lamA = Conductivity(r.block, r.index, *T, *rhoA, false, component);
  *lamB = Conductivity(r.block, r.index, *T, *rhoB, false, component);
}

double tpf_sigma_(double *, double *T, int *instance) {
  const Routed r = Route(*instance, "tpf_sigma_");
  int rank = r.block.sig_rank, block = r.index;
  switch (r.block.sig_code) {
    case 1:
      return sigma_0_(T, &rank, &block);
    case 2:
      return sigma_1_(T, &rank, &block);
    case 3:
      return tpf_simple_sigma_(T, &rank);
    default:
      return 0.0;
  }
}

}  // extern "C"
