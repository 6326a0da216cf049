// Isentropic-temperature, gamma and pressure-density splines: tabulated
// once at set-up so that an evaluation costs one spline look-up.
#include "libraries/thermal_hydraulic/th_splines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/th_cavitation.h"
#include "libraries/thermal_hydraulic/th_cavitation2.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "libraries/thermal_hydraulic/th_register.h"
#include "libraries/thermal_hydraulic/th_user.h"
#include "runtime/solvers/nlsolv.h"
#include "runtime/tables/cubic_spline.h"
#include "runtime/tables/ndspline.h"

namespace {

using tvk::th::kPatm;
using tvk::th::kT0K;

// The target of the root refinement: its node points at these variables
// only, never at a fluid's or a submodel's.
struct Target {
  thh_node node;
  double p = 0.0, T = 0.0, xg = 0.0, xu = 0.0;
  double entropy = 0.0;
} TARGET;

// The cells of the current table that have no isentropic temperature in
// the interval searched: the three coordinates of each.
std::vector<std::array<double, 3>> clampedCells;

double Residual(const double *T) {
  TARGET.T = *T;
  return TARGET.entropy - tfsnode_(&TARGET.node);
}

// The isentropic temperatures are sought over the fluid's temperature
// range and this far beyond it: the widest bracket of the refinement, as far
// as it evaluates the laws from a first guess at an end of the range.
constexpr double kBeyondRange = 10.0;

// The root in [a, b] of the residual, which changes sign from fa to fb:
// the root finder from x, bisection where it does not converge.
double Solve(double a, double b, double fa, double fb, double x) {
  const int maxit = 1000;
  int ok = 0;
  nlsolvb_(&a, &x, &b, &fa, &fb, Residual, &maxit, &ok);
  if (ok) return x;
  for (int i = 0; i < 200 && b - a > 1e-9; ++i) {
    double m = 0.5 * (a + b);
    const double fm = refine_T_iso_s(&m);
    if ((fm < 0.0) == (fa < 0.0)) {
      a = m;
      fa = fm;
    } else {
      b = m;
    }
  }
  return 0.5 * (a + b);
}

bool ChangesSign(double fa, double fb) {
  return (fa <= 0.0 && fb >= 0.0) || (fa >= 0.0 && fb <= 0.0);
}

// The temperature in [lo, hi] at which the target node has the target
// entropy, from a first guess: the crossing nearest the guess. The residual
// is sampled outward from the guess (held in [lo, hi]) on both sides, each
// gap twice the last from 0.05 K, until it changes sign between two
// neighbouring samples, so that no temperature outside [lo, hi] is
// evaluated, a first guess far off costs a few samples, and an entropy that
// turns back (where a grid state starts to vaporise) does not hide the
// crossing next to the guess. A cell with no crossing in [lo, hi] takes the
// end its residual points to (the nearest temperature searched) and is
// recorded.
double Refine(double guess, double lo, double hi, const std::array<double, 3> &cell) {
  double g = std::isnan(guess) ? 0.5 * (lo + hi) : std::clamp(guess, lo, hi);
  const double fg = refine_T_iso_s(&g);
  if (fg == 0.0) return g;
  double left = g, fleft = fg, right = g, fright = fg;
  for (double gap = 0.05; left > lo || right < hi; gap *= 2.0) {
    if (right < hi) {
      double b = std::min(hi, right + gap);
      const double fb = refine_T_iso_s(&b);
      if (ChangesSign(fright, fb)) return Solve(right, b, fright, fb, 0.5 * (right + b));
      right = b;
      fright = fb;
    }
    if (left > lo) {
      double a = std::max(lo, left - gap);
      const double fa = refine_T_iso_s(&a);
      if (ChangesSign(fa, fleft)) return Solve(a, left, fa, fleft, 0.5 * (a + left));
      left = a;
      fleft = fa;
    }
  }
  clampedCells.push_back(cell);
  // The entropy rises with the temperature: a residual above 0 at both
  // ends asks for a temperature above the interval.
  if (fleft > 0.0 && fright > 0.0) return hi;
  if (fleft < 0.0 && fright < 0.0) return lo;
  return g;
}

// The first guess of an isentropic end temperature from the integral of
// the isentropic slope dT/dp / T over the path.
double FirstGuess(double Tstart, double integral) {
  if (integral > 100.0) integral = 100.0;
  return (Tstart + kT0K) * std::exp(integral) - kT0K;
}

// The slope d ln T / dp at constant entropy of the target node's state.
double IsentropicSlope(thh_node *n, bool cavitating) {
  const double rho = tfrhonode_(n), alpha = tfalphanode_(n), cp = tfcpnode_(n);
  if (!cavitating) return alpha / (rho * cp);
  return (alpha / rho - tftscav_(n)) / cp;
}

bool StrictlyIncreasing(const std::vector<double> &axis) {
  for (size_t i = 0; i < axis.size(); ++i) {
    if (!std::isfinite(axis[i])) return false;
    if (i > 0 && !(axis[i] > axis[i - 1])) return false;
  }
  return true;
}

// Every axis finite and strictly increasing, else a message naming the
// table; then the warning for cells whose first guess was kept.
bool UsableAxes(const std::vector<const std::vector<double> *> &axes, const char *table, int fi) {
  for (const std::vector<double> *axis : axes) {
    if (StrictlyIncreasing(*axis)) continue;
    tvkfprintf(stderr,
               "\nThe %s table of thermal-hydraulic fluid %d has a pressure or temperature axis "
               "that is not finite and strictly increasing (check the pressure and temperature "
               "ranges and the vapour pressures).\n",
               table, fi);
    return false;
  }
  return true;
}

// One warning naming the cells of the table just built that took an end of
// the interval searched (at most 20 named, with the count of the others).
void ReportClampedCells(const char *table, const char *coordinates, int fi, double lo, double hi) {
  if (clampedCells.empty()) {
    return;
  }
  tvkfprintf(stderr,
             "\nWarning: in the %s table of thermal-hydraulic fluid %d, %d cells have no "
             "temperature of their start's entropy from %g to %g degC (the fluid's temperature "
             "range and %g K beyond) and take the nearest end of that interval; the cells (%s):",
             table, fi, int(clampedCells.size()), lo, hi, kBeyondRange, coordinates);
  const size_t named = std::min<size_t>(clampedCells.size(), 20);
  for (size_t i = 0; i < named; ++i)
    tvkfprintf(stderr, "%s (%g, %g, %g)", i ? "," : "", clampedCells[i][0], clampedCells[i][1],
               clampedCells[i][2]);
  if (named < clampedCells.size())
    tvkfprintf(stderr, " and %d more", int(clampedCells.size() - named));
  tvkfprintf(stderr, ".\n");
  clampedCells.clear();
}

int BuildSpline(int dimension, std::vector<std::vector<double>> &axes,
                std::vector<double> &values) {
  std::vector<int> sizes;
  std::vector<double *> pointers;
  for (std::vector<double> &axis : axes) {
    sizes.push_back(int(axis.size()));
    pointers.push_back(axis.data());
  }
  std::vector<int> indicators(size_t(2 * dimension), 1), modes(size_t(2 * dimension), 1);
  std::vector<double> ends(size_t(2 * dimension), 0.0);
  int disc = 0;
  return splinitnd_(&dimension, sizes.data(), pointers.data(), values.data(), indicators.data(),
                    ends.data(), modes.data(), &disc);
}

std::vector<double> Linear(double from, double to, int count) {
  std::vector<double> axis(static_cast<size_t>(count));
  const double step = (to - from) / (count - 1);
  for (int i = 0; i < count; ++i) axis[size_t(i)] = from + step * i;
  return axis;
}

// Points crowding towards `top` from `bottom`: point count - m is
// top - (r^m - 1) bottom, r = (top / bottom)^(1 / count), m = 1..count.
void CrowdTowards(std::vector<double> &axis, int count, double top, double bottom) {
  const double r = std::pow(top / bottom, 1.0 / count);
  for (int m = 1; m <= count; ++m) axis[size_t(count - m)] = top - (std::pow(r, m) - 1.0) * bottom;
}

// Sets up the target node on the builder's variables.
void FillTarget(double p, double T, int fi, double xg, double xu) {
  TARGET.p = p;
  TARGET.T = T;
  TARGET.xg = xg;
  TARGET.xu = xu;
  tfnodeptix_(&TARGET.node, &TARGET.p, &TARGET.T, &fi, &TARGET.xg, &TARGET.xu);
}

// The gas-fraction key of the third axis of a node table for aeropt 3: the
// undissolved share of the total gas.
double UndissolvedShare(double xg, double xu) { return xg > 0.0 ? xu / xg : 0.0; }

}  // namespace

extern "C" {

double refine_T_iso_s(const double *T) { return Residual(T); }

int tfcreate_isentropic_temp_(int *fi) {
  int index = *fi;
  th_fluid *f = tvk::th::CheckedFluid(index, &index);
  double p0 = kPatm, T0 = 0.0;
  thh_node local;
  double lp = p0, lT = T0;
  tfnodepti_(&local, &lp, &lT, &index);
  FillTarget(p0, T0, index, *local.xg, *local.xu);
  if (f->scavtype == 3) thh_reset_pvap_(&T0, &index);
  constexpr int kCount = 20;
  const std::vector<double> temperatures = Linear(f->tmin + 0.01, f->tmax - 0.01, kCount);
  const double lo = f->tmin - kBeyondRange, hi = f->tmax + kBeyondRange;
  // With vapour pressures that follow the temperature the pressure axis
  // starts above the high vapour pressure of every temperature of the axis
  // and of the interval searched: a grid state that vaporises would put the
  // table's steepest change (liquid to vapour) between two of its knots,
  // where the spline rings far into the liquid's cells, and would turn its
  // entropy back next to the isentropic temperature.
  double pvaph = f->pvaph;
  if (f->scavtype == 3) {
    tvk::th::NoTestScope silent;
    std::vector<double> sampled = temperatures;
    sampled.push_back(lo);
    sampled.push_back(hi);
    for (double T : sampled) {
      thh_reset_pvap_(&T, &index);
      if (tvk::th::CheckedFluid(index)->pvaph > pvaph) pvaph = tvk::th::CheckedFluid(index)->pvaph;
    }
    thh_reset_pvap_(&T0, &index);
  }
  std::vector<std::vector<double>> axes = {
      Linear(pvaph + 1.0, f->pmax - 1.0, kCount), {}, temperatures};
  axes[1] = axes[0];
  if (!UsableAxes({&axes[0], &axes[2]}, "isentropic temperature", index)) return 2;
  const double dp = axes[0][1] - axes[0][0];
  std::vector<double> values(size_t(kCount * kCount * kCount));
  {
    tvk::th::NoTestScope silent;
    clampedCells.clear();
    for (int k = 0; k < kCount; ++k)
      for (int j = 0; j < kCount; ++j)
        for (int i = 0; i < kCount; ++i) {
          const double pi = axes[0][size_t(i)], pj = axes[1][size_t(j)], Tk = axes[2][size_t(k)];
          double &cell = values[size_t(i + kCount * (j + kCount * k))];
          if (i == j) {
            cell = Tk;
            continue;
          }
          const int N = int(std::floor(std::fabs(pi - pj) / dp));
          const double S = (pi - pj) / (N + 1);
          double sum = 0.0;
          lT = Tk;
          for (int l = 0; l <= N + 1; ++l) {
            lp = pj + l * S;
            const double weight = (l == 0 || l == N + 1) ? 0.5 : 1.0;
            sum += weight * IsentropicSlope(&local, false);
          }
          lp = pj;
          lT = Tk;
          TARGET.entropy = tfsnode_(&local);
          TARGET.p = pi;
          cell = Refine(FirstGuess(Tk, S * sum), lo, hi, {pi, pj, Tk});
        }
  }
  ReportClampedCells("isentropic temperature",
                     "end pressure in Pa, start pressure in Pa, start temperature in degC", index,
                     lo, hi);
  const int handle = BuildSpline(3, axes, values);
  if (handle == -1) {
    tvkfprintf(stderr,
               "Error while creating spline for isentropic temperature for Thermal Hydraulic fluid "
               "index %d\n",
               index);
    tvkfprintf(stderr, "Check pressure ranges.\n");
    return 2;
  }
  tvk::th::CheckedFluid(index)->isentropic_temp_ind = handle;
  return 0;
}

int tfcreate_isentropic_temp_node_(thh_node *node) {
  const th_fluid *f = node->fluid;
  if (f->is_userd == 1 || f->is_userd == 2 || (f->is_userd == 3 && f->userdnode_ts)) return 0;
  const int fi = node->fi;
  // Gas-fraction axes: for aeropt 3 the third axis is the undissolved share
  // of the total gas, so one axis serves every total gas fraction.
  std::vector<double> xgAxis, xuAxis;
  if (f->aeropt == 1) {
    xgAxis = {*node->xg};
    xuAxis = {0.0};
  } else {
    xgAxis = Linear(0.0, 0.001, 10);
    xuAxis = f->aeropt == 3 ? Linear(0.0, 1.0, 5) : std::vector<double>{*node->xu};
  }
  const bool cavitating = f->scavtype >= 1;
  double pu = f->pmax - 1.0;
  std::vector<double> pressures;
  if (f->scavtype == 0) {
    pressures = Linear(f->pvaph + 1.0, pu, 20);
  } else {
    if (f->scavtype == 3) {
      double middle = ((f->tmin + 0.01) + (f->tmax - 0.01)) / 2.0;
      int index = fi;
      thh_reset_pvap_(&middle, &index);
    }
    const double b = 0.75 * f->pvapl;
    if (!(pu > f->pvaph)) pu = f->pvaph + 100.0;
    pressures.assign(40, 0.0);
    CrowdTowards(pressures, 20, f->pvaph, b);
    const double r2 = std::pow(pu / f->pvaph, 1.0 / 19.0);
    for (int m = 0; m < 20; ++m) pressures[size_t(20 + m)] = f->pvaph * std::pow(r2, m);
  }
  const bool global = f->inittemp == 1;
  const double pStart = global ? f->pref : node->pinit;
  const double TStart = global ? f->ambt : *node->t;
  const int count = int(pressures.size());
  int ks = count;
  if (pStart < pu) {
    ks = 0;
    while (ks < count && pressures[size_t(ks)] < pStart) ++ks;
    if (ks < count) pressures[size_t(ks)] = pStart;
  }
  if (!UsableAxes({&pressures}, "isentropic temperature", fi)) return 2;
  const double nodeXg = *node->xg, nodeXu = *node->xu;
  const double lo = f->tmin - kBeyondRange, hi = f->tmax + kBeyondRange;
  std::vector<double> values(size_t(count) * xgAxis.size() * xuAxis.size());
  {
    tvk::th::NoTestScope silent;
    clampedCells.clear();
    for (int i = 0; i < count; ++i) {
      std::vector<double> path;
      double sign = 1.0;
      if (i < ks) {
        for (int k = i; k < ks; ++k) path.push_back(pressures[size_t(k)]);
        path.push_back(pStart);
        sign = -1.0;
      } else {
        path.push_back(pStart);
        for (int k = ks; k <= i; ++k) path.push_back(pressures[size_t(k)]);
      }
      for (size_t ix = 0; ix < xgAxis.size(); ++ix)
        for (size_t iy = 0; iy < xuAxis.size(); ++iy) {
          const double x = f->aeropt == 1 ? nodeXg : xgAxis[ix];
          const double y = f->aeropt == 1 ? nodeXu : f->aeropt == 3 ? xuAxis[iy] * x : xuAxis[iy];
          // The target entropy: the start state with this cell's gas.
          FillTarget(pStart, TStart, fi, x, y);
          TARGET.entropy = tfsnode_(&TARGET.node);
          double &cell = values[size_t(i) + size_t(count) * (ix + xgAxis.size() * iy)];
          if (pressures[size_t(i)] == pStart) {
            cell = TStart;
            continue;
          }
          double integral = 0.0;
          const size_t last = path.size() - 1;
          for (size_t l = 0; l <= last; ++l) {
            const double left = l == 0 ? path[l] : path[l - 1];
            const double right = l == last ? path[l] : path[l + 1];
            TARGET.p = path[l];
            TARGET.T = TStart;
            const bool inCavitation =
                cavitating && TARGET.p > f->pvapl && TARGET.p < tfpsat_(&TARGET.node);
            integral += 0.5 * (right - left) * IsentropicSlope(&TARGET.node, inCavitation);
          }
          // The path runs up the pressures, so the weights are positive;
          // the sign makes it an integral towards the end pressure.
          integral *= sign;
          TARGET.p = pressures[size_t(i)];
          TARGET.T = TStart;
          cell = Refine(FirstGuess(TStart, integral), lo, hi, {pressures[size_t(i)], x, y});
        }
    }
  }
  ReportClampedCells("isentropic temperature",
                     "pressure in Pa, total gas fraction, undissolved gas fraction", fi, lo, hi);
  std::vector<std::vector<double>> axes = {pressures, xgAxis, xuAxis};
  const int handle = BuildSpline(3, axes, values);
  if (handle == -1) {
    tvkfprintf(stderr, "Error while creating spline for isentropic temperature\n");
    tvkfprintf(stderr, "Check pressure ranges.\n");
    return 2;
  }
  node->isentropic_temp_ind = handle;
  return 0;
}

double tftspti_(double *p_end, double *p_start, double *T_start, int *fi) {
  int index = *fi;
  th_fluid *f = tvk::th::CheckedFluid(index, &index);
  if (f->isentropic_temp_ind == -1 && tfcreate_isentropic_temp_(&index) != 0) {
    tvkfprintf(stderr,
               "\nNo isentropic temperature table for thermal-hydraulic fluid %d.\nTerminating "
               "the program.\n",
               index);
    TvkExit(1);
  }
  int handle = tvk::th::CheckedFluid(index)->isentropic_temp_ind;
  double point[3] = {*p_end, *p_start, *T_start}, T = 0.0;
  spleval_(&handle, point, &T);
  return T;
}

double tftsnode_(thh_node *node) {
  const th_fluid *f = node->fluid;
  if (f->userdnode_ts) return f->userdnode_ts(node);
  if (node->isentropic_temp_ind == -1) tfcreate_isentropic_temp_node_(node);
  if (node->isentropic_temp_ind == -1) {
    tvkfprintf(stderr,
               "\nThermal-hydraulic fluid %d has no isentropic temperature table for this node "
               "(a user-defined fluid needs its own isentropic temperature function).\n",
               node->fi);
    if (node->name[0]) tvkfprintf(stderr, "Error in %s instance %d\n", node->name, node->instance);
    tvkfprintf(stderr, "Terminating the program.\n");
    TvkExit(1);
  }
  const double xg = *node->xg, xu = *node->xu;
  double point[3] = {*node->p, xg, f->aeropt == 3 ? UndissolvedShare(xg, xu) : xu}, T = 0.0;
  spleval_(&node->isentropic_temp_ind, point, &T);
  return T;
}

double tftscav_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->scavtype == 0) return 0.0;
  if (f->scavtype == 1) return rbtftscav_(n);
  if (f->scavtype == 3) thh_reset_pvap_(n->t, &n->fi);
  const double p = *n->p, xg = *n->xg;
  const bool vaporising = p > f->pvapl && p < f->pvaph;
  if (f->aeropt == 3 || vaporising) {
    if (!vaporising) return 0.0;
    return (1.0 - xg) * (tfsvapcav_(n) - tfsliqonlynode_(n)) * tfdphivapdp_(n);
  }
  if (p >= tfpsat_(n)) return 0.0;
  if (p < f->pvaph) return 0.0;
  const double pg = tvk::th::GasPressure(p);
  const double I = f->gamma == 1.0
                       ? std::log(pg / tvk::th::GasPressure(f->p0eos))
                       : (std::pow(pg, 1.0 - f->rgamma) - std::pow(f->p0eos, 1.0 - f->rgamma)) /
                             (1.0 - f->rgamma);
  return xg * (-std::pow(kPatm, f->rgamma) / (f->rhoair * kT0K)) * I * tfdthetadp_(n);
}

int tfcreate_gamma_spline_(int *fi) {
  int index = *fi;
  th_fluid *f = tvk::th::CheckedFluid(index, &index);
  if (f->aeropt == 2 || f->aeropt == 3) {
    f->gamma_ind = -1;
    return 0;
  }
  tvk::th::NoTestScope silent;
  f->gamma_ind = -1;
  const double pu = f->pmax - 1.0;
  std::vector<double> pressures(50, 0.0);
  if (f->scavtype == 0) {
    pressures = Linear(10000.0, pu, 50);
  } else {
    if (f->scavtype == 3) {
      double middle = ((f->tmin + 0.01) + (f->tmax - 0.01)) / 2.0;
      thh_reset_pvap_(&middle, &index);
      f = tvk::th::CheckedFluid(index);
    }
    const double pvaph = f->pvaph, psat = f->psat;
    CrowdTowards(pressures, 15, pvaph, 0.75 * f->pvapl);
    if (psat < pu) {
      const double mid = (pvaph + psat) / 2.0;
      const double q = std::pow(mid / pvaph, 0.1);
      for (int m = 0; m <= 10; ++m) pressures[size_t(15 + m)] = pvaph * std::pow(q, m);
      for (int k = 26; k <= 34; ++k) pressures[size_t(k)] = 2.0 * mid - pressures[size_t(50 - k)];
      pressures[35] = psat;
      for (int k = 36; k <= 39; ++k) pressures[size_t(k)] = 2.0 * psat - pressures[size_t(70 - k)];
      const double r = std::pow(pu / pressures[39], 0.1);
      for (int k = 40; k < 50; ++k) pressures[size_t(k)] = pressures[39] * std::pow(r, k - 39);
    } else {
      const double r = std::pow(pu / pvaph, 1.0 / 34.0);
      for (int m = 0; m < 35; ++m) pressures[size_t(15 + m)] = pvaph * std::pow(r, m);
    }
  }
  std::vector<double> temperatures = Linear(f->tmin + 0.01, f->tmax - 0.01, 50);
  if (!UsableAxes({&pressures, &temperatures}, "specific heat ratio", index)) return 2;
  std::vector<double> values(50 * 50);
  const double xmair = f->xmair;
  for (int j = 0; j < 50; ++j)
    for (int i = 0; i < 50; ++i) {
      thh_node node;
      double p = pressures[size_t(i)], T = temperatures[size_t(j)], xg = xmair, xu = 0.0;
      tfnodeptix_(&node, &p, &T, &index, &xg, &xu);
      double K = tfbmnode_(&node);
      values[size_t(i + 50 * j)] = tfcompgamma_(&node, &K);
    }
  std::vector<std::vector<double>> axes = {pressures, temperatures};
  const int handle = BuildSpline(2, axes, values);
  if (handle == -1) {
    tvkfprintf(stderr, "Error while creating spline for specific heat ratio (gamma)\n");
    tvkfprintf(stderr, "Check pressure ranges.\n");
    return 2;
  }
  tvk::th::CheckedFluid(index)->gamma_ind = handle;
  return 0;
}

double tfgammasplnode_(thh_node *node) {
  int handle = node->fluid->gamma_ind;
  double point[2] = {*node->p, *node->t}, gamma = 0.0;
  spleval_(&handle, point, &gamma);
  return gamma;
}

int tf_create_iso_patrho_(double *p, double *T, int *fi) {
  int index = *fi;
  const th_fluid *f = tvk::th::CheckedFluid(index, &index);
  auto refuse = [&]() {
    tvkfprintf(stderr, "\nError while creating spline rho = f(p)");
    tvkfprintf(stderr, "\nError in fluid instance %d.\n", index);
    TvkExit(1);
  };
  if (f->thh_mode == 1) {
    tvkfprintf(stderr, "\nImpossible to create a spline p = f(rho) in full energy balance mode");
    tvkfprintf(stderr, "\nError in thermal hydraulic fluid %d.\n", index);
    TvkExit(1);
  }
  double refP = f->inittemp == 2 ? *p : f->p0eos;
  double refT = f->inittemp == 2 ? *T : f->ambt;
  if (f->scavtype == 3) {
    thh_reset_pvap_(&refT, &index);
    f = tvk::th::CheckedFluid(index);
  }
  const double psat = f->psat, pvaph = f->pvaph;
  const double pu = psat > 5e8 ? psat + 100.0 : 5e8;
  std::vector<double> pressures(5000);
  CrowdTowards(pressures, 1500, pvaph, pvaph / 2.0);
  const double q = std::pow(psat / pvaph, 1.0 / 2000.0);
  for (int m = 0; m < 2000; ++m) pressures[size_t(1500 + m)] = pvaph * std::pow(q, m);
  for (int m = 0; m < 1500; ++m) pressures[size_t(3500 + m)] = psat + m * (pu - psat) / 1500.0;
  if (!UsableAxes({&pressures}, "pressure-density", index)) refuse();
  std::vector<double> densities, kept;
  const int mode = f->thh_mode;
  for (double point : pressures) {
    double pp = point;
    double TT = mode == 2 ? tftspti_(&pp, &refP, &refT, &index) : refT;
    const double rho = tfrhopti_(&pp, &TT, &index);
    if (!densities.empty() && !(rho > densities.back())) break;
    if (rho > 10000.0) break;
    densities.push_back(rho);
    kept.push_back(point);
  }
  int n = int(densities.size()), natural = 1, extrapolate = 1;
  double slope = 0.0;
  const int handle = splinit_(&n, densities.data(), kept.data(), &natural, &slope, &natural, &slope,
                              &extrapolate, &extrapolate);
  if (handle == -1) refuse();
  return handle;
}

}  // extern "C"
