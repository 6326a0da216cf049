/*
 * Releases the solver work areas held by the system record and gives access to tout in the
 * explicit one. A freed pointer is set to null, which the tests before each later use rely on.
 */
#include "solvers/solver_members.h"

#include <cstdlib>

#include "kernel/global_system.h"

extern "C" void FreeExplicitSolverMember(GlobalSystem *system) {
  if (!system || !system->solverMember) return;
  std::free(system->solverMember);
  system->solverMember = nullptr;
}

extern "C" void FreeFixedStepSolverMember(GlobalSystem *system) {
  if (!system || !system->fixedStepMember) return;
  std::free(system->fixedStepMember);
  system->fixedStepMember = nullptr;
}

extern "C" double GetTout(GlobalSystem *system) {
  // Without an explicit work area this fixed value is returned.
  if (!system || !system->solverMember) return 1e-30;
  return static_cast<ExplicitSolverMember *>(system->solverMember)->tout;
}

extern "C" void SetTout(GlobalSystem *system, double t) {
  if (system && system->solverMember)
    static_cast<ExplicitSolverMember *>(system->solverMember)->tout = t;
}
