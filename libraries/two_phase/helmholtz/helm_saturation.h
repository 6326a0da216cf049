// Saturation solvers and inversions of the Helmholtz fluids, block-level
// forms shared by the pure-fluid and mixture entry points.
#pragma once
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

namespace tvk::helm {

// The ten saturation splines of a block, in the order of its handles.
enum SatCurve {
  kPLiquidOfT = 0,
  kPVapourOfT,
  kTLiquidOfP,
  kTVapourOfP,
  kRhoLiquidOfT,
  kRhoVapourOfT,
  kRhoLiquidOfP,
  kRhoVapourOfP,
  kMeanAOfT,
  kMeanBOfT,
};
double Spline(const BlockView &b, SatCurve c, double x);
double SplineSlope(const BlockView &b, SatCurve c, double x);
double TemperatureOfP(const BlockView &b, bool vapour, double p);

// Above the critical point: vapour density rho_c M, liquid density -1.
void CriticalMarker(const BlockView &b, double *rhoV, double *rhoL);
double CriticalPressure(const BlockView &b);  // Pa

// Mixture properties (eos code 6) on a block view; `mixture` is its number.
double MixturePropertyAt(Property which, double rho, double T, int mixture, const BlockView &b,
                         const char *function, int block);

// The equation of a block at (rho, T): the slot's pure-fluid functions, or
// the mixture functions for a block of eos code 6 (slot = mixture number).
struct EosAt {
  int slot;
  BlockView view;
  const char *function;
  bool mixture;
  double Pressure(double rho, double T) const;
  double DpDv(double rho, double T) const;
  double D2pDv2(double rho, double T) const;
  double IntPdv(double rho, double T) const;
  double DpDt(double rho, double T) const;
  double eval(Property which, double rho, double T) const;
};
EosAt EosOf(int slot, int block, const char *function);

enum class Sat { T1, T1Opt, T2, T2Opt, T3, T3Opt, P1Opt, P2Opt, P3Opt, DpDv, DpDt, DvDt, DuDt };
// Saturation at T; `in` is the state's density (T1) or vapour fraction (T2).
void SatAtT(Sat which, const EosAt &eos, double T, double in, double *rhoV, double *rhoL,
            double *p);
// Saturation at p from the splines; `in` is the density (P1) or fraction (P2).
void SatAtP(Sat which, const BlockView &b, double p, double in, double *rhoV, double *rhoL,
            double *T);
// Saturation at p for a state of specific enthalpy h (u0 of the block's cp
// expression plus the residual enthalpy of the equation).
void SatAtPH(const EosAt &eos, double p, double h, double *rhoV, double *rhoL, double *T);
// Two-phase derivatives of a state of density rho on the mean line at T.
double TwoPhaseDerivative(Sat which, const EosAt &eos, double T, double rho);

}  // namespace tvk::helm
