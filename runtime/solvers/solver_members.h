// Work areas of the integrators held by the system record, and the accessors
// of their next output time used by the state backup.
#pragma once

// The DAE driver's work area and its accessors.
#include "runtime/solvers/dae_member.h"
// The ODE driver's work area (ExplicitSolverMember, GetTout, SetTout).
#include "runtime/solvers/ode_driver.h"
// The fixed-step record (FixedStepSolverMember and its free).
#include "runtime/solvers/fixed_step.h"
