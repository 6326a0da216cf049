// Pieces of the explicit template that generated code and the fixed-step
// path reach by name.
#pragma once

extern "C" {
struct GlobalSystem;
// The co-simulation sample time: the output time of the current integration
// request (1e30 after set-up). The generated derivative function hands it to
// sdistim_ first in every evaluation.
double *TvkCosimulationSampleTime(void);

// Fixed-step set-up: 0 on success, 1 or 2 on an input or output count
// mismatch.
int tvkSetUpFixedStepSolver2(GlobalSystem *system, double tStart, int nInputs, int nOutputs,
                             int runType, int integratorType, int order, double fixedStep,
                             double printInterval);
int tvkSetUpFixedStepSolver(GlobalSystem *system, double tStart, int nInputs, int nOutputs,
                            int integratorType, int order, double fixedStep, double printInterval);
// Integrates the current system with the fixed-step method to tOut. The
// model's time is then tOut, or the end of the fixed step after which an
// interrupt stopped it (the state is that step's), or stays where it was for
// an interval shorter than the step (carried into the next call).
void TVKDoAFixedStep(double tOut);
}

namespace tvk::tmpl {
// Ends the run (a fatal exit named after `entry`) when the generated code
// has no derivative functions: implicit code built with this template.
void RequireDerivativeCode(const GlobalSystem *system, const char *entry);
// The two assembly evaluations of an explicit model at time t.
void RunExplicitAssembly(GlobalSystem *system, double t);
// Fixed-step method chosen at set-up: 1 Adams-Bashforth, any other value
// Runge-Kutta.
void SetFixedStepIntegratorType(int type);
int FixedStepIntegratorType();
}  // namespace tvk::tmpl
