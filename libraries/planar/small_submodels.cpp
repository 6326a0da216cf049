// The small planar submodels: the ground PLMEMB01 (a fixed port at a given
// absolute position and angle), the zero source PLMZER00 and the
// planar-to-1-D converter PLMTO1D0 (whose equations the generated code
// evaluates), and the assembly switch PLMASSEMBLY, which asks for the
// kinematic assembly at initialisation and runs it in the assembly pass.
#include "runtime/kernel/kernel.h"
#include "libraries/planar/planar.h"
#include "libraries/planar/units.h"
#include "template/submodels/submodel_checks.h"

using namespace tvk::planar;

extern "C" void plmemb01in_(int *instance, int *is, double *angle, double *x, double *y,
                            double *angularVelocity, double *xVelocity, double *yVelocity,
                            double *angularAcceleration, double *xAcceleration,
                            double *yAcceleration, double *depth) {
  for (double *output :
       {angularVelocity, xVelocity, yVelocity, angularAcceleration, xAcceleration, yAcceleration})
    *output = 0.0;
  is[0] = GetVarIndex(depth);
  SetGround("PLMEMB01", *instance);
  SetSolidResIndexes("PLMEMB01", *instance, GetVarIndex(x), GetVarIndex(y), is[0],
                     GetVarIndex(angle));
  // The ground stays at the origin in the assembly: its port's local data
  // are the absolute position and angle.
  SetPlanarPort("PLMEMB01", *instance, xAcceleration, *x, GetVarIndex(x), *y, GetVarIndex(y),
                *angle * kPi / 180.0);
}

extern "C" void plmzer00in_(int *, double *, double *, double *) {}

extern "C" void plmto1d0in_(int *) {}

extern "C" void plmassemblyin_(int *instance, int *ip) {
  tvk::submodels::InitChecks checks;
  if (ip[0] < 1 || ip[0] > 2) checks.Fatal("\nwindow auto open enabled must be in range [1..2].\n");
  if (ip[1] < 1 || ip[1] > 2) checks.Fatal("\nwindow auto open mode must be in range [1..2].\n");
  if (ip[2] < 1 || ip[2] > 2)
    checks.Fatal("\nperform kinematic assembly must be in range [1..2].\n");
  checks.Finish("PLMASSEMBLY", *instance);
  if (ip[2] == 1 && initnec_() != 0) {
    const int necessary = 1;
    SetAssemblyNecessary_(&necessary);
  }
}

extern "C" void plmassembly_(int *, int *) {
  if (ConstructionLevel_() == 2) StartAssembly();
}
