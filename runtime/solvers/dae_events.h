// Events inside an accepted step of the BDF solver: samples and linear
// analyses, and the landing on a discontinuity found at the end of the step.
// phi and psi are the step's differences and their times; delta is scratch.
#pragma once

struct GlobalSystem;

namespace tvk::dae {
// Samples, requested linear analyses and sampled linearisations inside the
// accepted step [xold, x] that met no discontinuity; scratchY and scratchYp
// receive the interpolated values.
void AfterStep(GlobalSystem *system, double xold, double x, int n, int kold, const double *phi,
               const double *psi, double *delta, double *scratchY, double *scratchYp, double *tout);
// Cut the accepted step [xold, x] at the discontinuity reported with r: the
// values just before it go to yDisc, ypDisc at *tDiscOut (also kept in
// tdiscBefore), those just after it to y, yp at tdisc.
void Land(GlobalSystem *system, int r, double xold, double x, double *y, double *yp, int n,
          int kold, const double *phi, const double *psi, double *delta, double *tDiscOut,
          double *yDisc, double *ypDisc, double *tout, double &tdiscBefore, double &tdisc);
}  // namespace tvk::dae
