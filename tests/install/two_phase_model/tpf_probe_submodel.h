// TPFPROBE: a user's own two-phase submodel. At its initialisation it
// creates and binds an instance of a catalogue fluid and a component state
// record; at each evaluation it takes the fluid's state at a pressure and a
// temperature, evaluates the component at that pressure and density, then
// recomputes it by the older recomputation and reads the component back.
#pragma once

extern "C" {
// rp: pressure (Pa); ip: catalogue number (1-based) and equation variant.
void tpfprobein_(int *n, double *rp, int *ip);
// Outputs: density at (p, T); the component's temperature, then after the
// older recomputation its temperature, quality, enthalpy, and the equation's
// pressure at the density and that temperature.
void tpfprobe_(int *n, double *T, double *rho, double *TComponent, double *TOlder, double *xOlder,
               double *hOlder, double *pOlder, double *rp);
}
