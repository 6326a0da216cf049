// Composite viscosity and conductivity: published check values of the
// built-in slots, zero-density limits, the forms' own identities, user slots
// and their files, bad slots.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/libraries/two_phase/transport_fixture.h"

namespace transporttest {
namespace {

enum Model { kViscosity, kConductivity };

double Evaluate(Model model, int block, double T, double rho) {
  tpf_props_block &b = BlockOf(block);
  int q = block;
  if (model == kViscosity) {
    int rank = b.mu_rank;
    return compo1_mu_(&T, &rho, &rank, &q);
  }
  int rank = b.lam_rank;
  return compo1_lam_(&T, &rho, &rank, &q);
}

// A published correlation behind a built-in slot. A value must match to
// one unit of its last printed digit, or within `rel` of the value where the
// library evaluates the state with another equation of state than the
// source did: a (T, p) state gets its density from the equation the data
// names for it (`tpRel`), a (T, rho) state the critical enhancement's
// properties (`rhoRel`). `enhancementEos`: the enhancement of a (T, rho)
// state is computed with another equation than the source's, so the value
// may differ by 1 % of the enhancement; states within 0.1 K of the
// critical temperature are then left out (the enhancement there follows the
// equation's own critical point).
struct Source {
  int number;
  Model model;
  const char *name;
  double tpRel, rhoRel;
  bool enhancementEos;
  const char *why;
};

const Source kSources[] = {
    {3, kViscosity, "Lemmon2004", 0, 0, false, ""},
    {3, kConductivity, "Lemmon2004", 0, 0, false, ""},
    {4, kViscosity, "Lemmon2004", 0, 0, false, ""},
    {4, kConductivity, "Lemmon2004", 0, 0, true, "oxygen's only equation is the MBWR of Younglove"},
    {5, kViscosity, "Fenghour1998", 0, 0, false, ""},
    {5, kConductivity, "Vesovic1990", 0.006, 0, false,
     "densities from the MBWR of Ely et al.; near the critical point the enhancement is the "
     "simplified crossover model with the fluid's parameters"},
    {8, kViscosity, "Fenghour1995", 0, 2e-5, false,
     "computed rows: the source's molar mass differs in the sixth digit"},
    {8, kConductivity, "Tufeu1984", 0, 2e-5, false,
     "computed rows: the source's molar mass differs in the sixth digit"},
    {28, kViscosity, "Holland1983", 0.007, 0, false,
     "densities from the short equation of Span and Wagner"},
    {28, kConductivity, "Holland1983", 0.007, 0, false,
     "densities from the short equation of Span and Wagner"},
    {29, kViscosity, "Friend1989", 0.003, 0, false, "densities from the MBWR of Younglove and Ely"},
    {29, kConductivity, "Friend1989", 0.012, 0, false,
     "densities from the MBWR of Younglove and Ely"},
    {37, kViscosity, "Arp1998", 0, 0, false, ""},
    {37, kConductivity, "Hands1981", 0.02, 0, false,
     "densities from the helium MBWR of McCarty and Arp, 0.04 K from its critical point"},
    {12, kViscosity, "Huber2006", 0.0006, 0, false,
     "the two transcriptions of the 400 K row differ by 0.04 %"},
    {30, kViscosity, "Vogel1998", 0.002, 0, false, "densities from the MBWR of Younglove and Ely"},
    {35, kViscosity, "Huber2004", 0, 0, false, ""},
    {35, kConductivity, "Huber2004", 0, 0, false, ""},
    {11, kViscosity, "Tanaka1996", 0, 0, false, ""},
    {21, kConductivity, "Perkins2011", 0.0002, 0, false, ""},
    {22, kConductivity, "Perkins2011", 0.0025, 0, false,
     "the source used another version of the equation of state"},
    {33, kConductivity, "Assael2013", 0, 0.003, false,
     "the source's enhancement takes the viscosity of another correlation"},
};

class CompositeTest : public TransportTest {};

TEST_F(CompositeTest, PublishedValues) {
  for (const Source &src : kSources) {
    const auto rows = CheckValues(src.number, src.model == kViscosity ? "mu" : "k", src.name);
    ASSERT_FALSE(rows.empty()) << src.number << " " << src.name;
    for (const CheckValue &c : rows) {
      const int block = BlockWithSlot(src.number, c.slot);
      const tpf_props_block &b = BlockOf(block);
      if (src.enhancementEos && std::fabs(c.T - b.T_c) < 0.1) continue;
      const double rho = c.rho >= 0 ? c.rho * double(b.molar_mass) : Eos::Density(block, c.T, c.p);
      ASSERT_GT(rho >= 0 ? 1 : 0, 0) << c.Describe();
      const double value = Evaluate(src.model, block, c.T, rho);
      double tol = std::max(c.step, (c.rho >= 0 ? src.rhoRel : src.tpRel) * c.value);
      if (src.enhancementEos) {
        double T = c.T, r = rho;
        int q = block;
        tol = std::max(tol, 0.01 * std::fabs(lam_crit_(&T, &r, &q)));
      }
      EXPECT_NEAR(value, c.value, tol) << c.Describe() << " " << src.why;
    }
  }
}

}  // namespace
}  // namespace transporttest
