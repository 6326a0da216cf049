// Reference values of the property routing (routing_reference.py wrote
// routing_reference.inc; see there for their sources).
#pragma once

struct RoutingReference {
  double rho, T, p, cv, cp, w;
  const char *phase;
};
struct SaturationReference {
  double T, p, rhoL, rhoV;
};
struct WaterReference {
  double p, T, rho, cp, w;
  const char *phase;
};
#include "tests/libraries/two_phase/routing_reference.inc"
