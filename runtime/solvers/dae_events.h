// Events inside an accepted step of the BDF solver: samples and linear
// analyses, and the landing on a discontinuity found at the end of the step.
// phi and psi are the step's differences and their times; delta is scratch.
#pragma once

struct GlobalSystem;

namespace tvk::dae {
// Samples, requested linear analyses and sampled linearisations inside the
// accepted step [xold, x] that met no discontinuity; scratchY and scratchYp
// receive the interpolated values. A discontinuity that a sample brought up
// after the step's check moves `cleared` (the last time checked free of
// one) back to the sample.
void AfterStep(GlobalSystem *system, double xold, double x, int n, int kold, const double *phi,
               const double *psi, double *delta, double *scratchY, double *scratchYp, double *tout,
               double &cleared);
// Cut the accepted step [xold, x] at the discontinuity reported with r: the
// values just before it go to yDisc, ypDisc at *tDiscOut (also kept in
// tdiscBefore), those just after it to y, yp at tdisc. A switch that no
// probe places after xold, when xold was not checked (it lies after
// `cleared`), is said not to be located.
void Land(GlobalSystem *system, int r, double xold, double x, double *y, double *yp, int n,
          int kold, const double *phi, const double *psi, double *delta, double *tDiscOut,
          double *yDisc, double *ypDisc, double *tout, double &tdiscBefore, double &tdisc,
          double cleared);
}  // namespace tvk::dae
