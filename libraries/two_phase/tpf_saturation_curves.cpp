// The ten saturation curves of a block from N saturated states by increasing
// temperature, the last the critical point: natural cubic splines continued
// by straight lines, in the order of TpfSatSpline, and the mean line
// p = a(T) rho + b(T) through both saturated states.
#include <vector>

#include "runtime/kernel/messages.h"
#include "libraries/two_phase/tpf_registry.h"
#include "runtime/tables/cubic_spline.h"

namespace {
// A natural cubic spline continued by straight lines at both ends; the
// handle, or -1 after the spline registry's own message.
int NaturalSpline(int n, const double *x, const double *y) {
  int count = n, natural = 1, extrapolate = 1;
  double unused = 0.0;
  return splinit_(&count, const_cast<double *>(x), const_cast<double *>(y), &natural, &unused,
                  &natural, &unused, &extrapolate, &extrapolate);
}
}  // namespace

extern "C" int tpf_fluidprops_common_init_(int *block, int *n, double *T, double *pLiquid,
                                           double *pVapour, double *rhoLiquid, double *rhoVapour) {
  tpf_props_block &b = tpf::Block(*block, "tpf_fluidprops_common_init_");
  const int N = *n;
  const struct {
    const double *x, *y;
    const char *word;
  } curves[8] = {
      {T, pLiquid, "P(T) liquid"},           {T, pVapour, "P(T) vapor"},
      {pLiquid, T, "T(P) liquid"},           {pVapour, T, "T(P) vapor"},
      {T, rhoLiquid, "rho(T) liquid"},       {T, rhoVapour, "rho(T) vapor"},
      {pLiquid, rhoLiquid, "rho(P) liquid"}, {pVapour, rhoVapour, "rho(P) vapor"},
  };
  bool failed = false;
  for (int i = 0; i < 8; ++i) {
    b.sat_spline[i] = N > 0 ? NaturalSpline(N, curves[i].x, curves[i].y) : -1;
    if (b.sat_spline[i] < 0) {
      tvkfprintf(stderr, "\nUnable to create %s saturation curve.", curves[i].word);
      failed = true;
    }
  }
  if (failed) return -1;
  // The mean line through both saturated states of each point; at the
  // critical point the slope of the point before and the pressure there.
  std::vector<double> a(static_cast<size_t>(N)), c(static_cast<size_t>(N));
  for (int i = 0; i + 1 < N; ++i) {
    a[size_t(i)] = (pLiquid[i] - pVapour[i]) / (rhoLiquid[i] - rhoVapour[i]);
    c[size_t(i)] = pVapour[i] - a[size_t(i)] * rhoVapour[i];
  }
  a[size_t(N - 1)] = N > 1 ? a[size_t(N - 2)] : 0.0;
  double Tc = T[N - 1];
  c[size_t(N - 1)] = getspl_(&b.sat_spline[0], &Tc);
  b.sat_spline[8] = NaturalSpline(N, T, a.data());
  if (b.sat_spline[8] < 0) {
    tvkfprintf(stderr, "\nUnable to create a_T_Pv_Sat(T) mean saturation curve.");
    return -1;
  }
  b.sat_spline[9] = NaturalSpline(N, T, c.data());
  if (b.sat_spline[9] < 0) {
    tvkfprintf(stderr, "\nUnable to create b_T_Pv_Sat(T) mean saturation curve.");
    return -1;
  }
  return 0;
}
