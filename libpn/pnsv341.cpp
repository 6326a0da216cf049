// PNSV341, four-port pneumatic servo-valve (ports P, T, B, A): the spool
// follows the input current through a second-order lag with end stops; six
// paths (P->A, B->T, P->B, A->T, P->T, A->B) open by a fraction of their
// maximum area given as an expression of the spool position "x" or a table
// file, and each passes the flow of a fixed restriction between its ports.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "libpn/gas_internal.h"
#include "runtime/parameters/expression_objects.h"
#include "template/submodels/general_submodels.h"
#include "template/submodels/submodel_checks.h"

namespace {

// Initialisation checks the orifice data, turns each path's opening text into an expression handle
// kept in is, and converts units. On each later call the current drives the spool through the lag
// and the end stops, the spool position gives the open area of each path, and pn2rcqfix_ computes
// the path flows from the port states. These flows sit in rs as enthalpy and mass pairs and are
// finally summed with signs into the four port flows. A handle of -1 marks a path that stays
// closed.
constexpr int kPaths = 6;
// The order of the paths is shared with kPathEnds, the rp pairs, the opening texts and the sums in
// pnsv341_, so changing it in one place means changing it in all of them.
constexpr const char *kPathNames[kPaths] = {"P->A", "B->T", "P->B", "A->T", "P->T", "A->B"};

// Real parameters and stores.
enum Param { kRatedCurrent = 12, kFrequency = 13, kDamping = 14 };
// Layout of rs: 0 to 5 hold the maximum areas in m**2, 6 the atmosphere, 7 to 18 an enthalpy and
// mass flow pair per path, and 19 to 24 the flow parameters.
enum RealStore { kAtmosphere = 6, kFirstFlow = 7, kFirstFlowParameter = 19 };
// Handles take is[2] to is[7] and flow regimes is[8] to is[13], one per path.
enum IntStore { kStopState = 0, kFirstHandle = 2, kFirstRegime = 8 };
enum IntParam { kGas = 0, kPositions = 1 };

// Port indexes of the path ends (side 1, side 2): 0 P, 1 T, 2 B, 3 A.
constexpr int kPathEnds[kPaths][2] = {{0, 3}, {2, 1}, {0, 2}, {3, 1}, {0, 1}, {3, 2}};

// This compares text, not value: a zero spelled another way, such as "0.000", is still parsed as
// an expression and simply evaluates to zero.
bool NeverOpens(const char *text) {
  return std::strcmp(text, "0") == 0 || std::strcmp(text, "0.") == 0 ||
         std::strcmp(text, "0.0") == 0;
}

// The parameter name of path j's data: "P_to_A" for "P->A".
std::string PathParameter(int j) {
  std::string name = kPathNames[j];
  return name.replace(name.find("->"), 2, "_to_");
}

// An orifice value within [lowest, 1e6]: outside it the run stops at once,
// the parameter named. A value that is not a number, which every range
// comparison lets through, stops it too.
void CheckOrifice(double value, double lowest, const char *quantity, int j, const char *parameter,
                  int instance) {
  char text[112];
  if (std::isnan(value)) {
    std::snprintf(text, sizeof text, "\n%s %s unsuitable\n", quantity, kPathNames[j]);
    tvk::submodels::InitChecks checks;
    checks.Fatal(text, parameter, value);
    checks.Finish("PNSV341", instance);
  }
  std::snprintf(text, sizeof text, "%s %s unsuitable\nParameter %s", quantity, kPathNames[j],
                parameter);
  checkvalue(value, lowest, 1e6, "PNSV341", instance, text, 1);
}

// The opening of a path must be a finite fraction over the spool's travel:
// it is sampled at eleven points spread evenly from stop to stop.
void CheckOpeningIsFinite(int handle, int j, double lower, tvk::submodels::InitChecks &checks) {
  // With two positions x runs from -1 to 1 in steps of 0.2, with one position from 0 to 1 in steps
  // of 0.1. The first bad sample ends the loop, so a path gives at most one message.
  for (int k = 0; k <= 10; ++k) {
    double x = lower + (1.0 - lower) * k / 10.0;
    double fraction = 0.0;
    if (!streval_(&handle, &x, &fraction)) return;  // reported at the first evaluation
    if (!std::isfinite(fraction)) {
      char text[96];
      std::snprintf(text, sizeof text,
                    "\nThe opening of path %s is not a finite number at x = %g.\n", kPathNames[j],
                    x);
      checks.Fatal(text, ("opening_" + PathParameter(j)).c_str(), fraction);
      return;
    }
  }
}

}  // namespace

extern "C" void pnsv341in_(int *inst, double *rp, int *ip, char **tp, double *rs, int *is,
                           double *x0, double *) {
  tvk::submodels::InitChecks checks;
  int level = 0;
  if (!pn2_valid_gas_(&ip[kGas], &level)) checks.FatalSilent();
  for (int j = 0; j < kPaths; ++j) {
    const std::string path = PathParameter(j);
    // rp holds an area and a flow coefficient for each path in turn. A zero area is accepted, but
    // the coefficient must stay above zero because the flow velocity is divided by it.
    CheckOrifice(rp[2 * j], 0.0, "Orifice area", j, ("max_area_" + path).c_str(), *inst);
    CheckOrifice(rp[2 * j + 1], 1e-30, "Flow coefficient", j, ("flow_coefficient_" + path).c_str(),
                 *inst);
  }
  if (!(rp[kRatedCurrent] > 0.0)) {
    tvkfprintf(stderr, "\nValve rated current should be strictly positive.\n");
    tvkfprintf(stderr, "Value is %g [mA].\n", rp[kRatedCurrent]);
    tvkfprintf(stderr, "Parameter rated_current.\n");
    checks.FatalSilent();
  }
  if (!(rp[kFrequency] > 0.0)) {
    tvkfprintf(stderr, "\nValve natural frequency should be strictly positive.\n");
    tvkfprintf(stderr, "Value is %g [Hz].\n", rp[kFrequency]);
    tvkfprintf(stderr, "Parameter natural_frequency.\n");
    checks.FatalSilent();
  }
  if (!(rp[kDamping] >= 0.0)) {
    tvkfprintf(stderr, "\nValve damping ratio should be positive.\n");
    tvkfprintf(stderr, "Value is %g.\n", rp[kDamping]);
    tvkfprintf(stderr, "Parameter damping_ratio.\n");
    checks.FatalSilent();
  }
  const bool onePosition = ip[kPositions] == 1;
  const double lower = onePosition ? 0.0 : -1.0;
  // An initial position out of range is moved to the nearer limit with a warning and does not stop
  // the run: with one position, -0.3 becomes 0 and 1.4 becomes 1.
  if (!(lower <= *x0 && *x0 <= 1.0)) {
    tvkfprintf(stderr, "%s",
               onePosition
                   ? "Initial value of fractional spool position should be in range [0; 1].\n"
                   : "Initial value of fractional spool position should be in range [-1; 1].\n");
    tvkfprintf(stderr, "Value is %g.\n", *x0);
    *x0 = *x0 < lower ? lower : 1.0;
    tvkfprintf(stderr, "Resetting value to %g.\n", *x0);
    checks.Warning("");
  }
  for (int j = 0; j < kPaths; ++j) {
    // A missing text means a closed path. The const_cast does no harm because NeverOpens catches
    // this literal before strinitu_ could receive it.
    char *opening = tp[j] ? tp[j] : const_cast<char *>("0");
    if (NeverOpens(opening)) {
      is[kFirstHandle + j] = -1;
      continue;
    }
    int dimension = 1;
    char name[] = "x";
    char *names[] = {name};
    int arguments = 1;
    int interpolation = 2;
    int boundary[2] = {1, 1};
    int extrapolation[2] = {0, 0};
    double endValues[2] = {0.0, 0.0};
    int disc = 1;
    char none1[] = "null", none2[] = "null";
    char *units[] = {none1, none2};
    is[kFirstHandle + j] = strinitu_(opening, &dimension, names, &arguments, &interpolation,
                                     boundary, extrapolation, endValues, &disc, units);
    // The parser's failure value is also the mark of a closed path, so a failure must be made
    // fatal here; otherwise an unreadable expression would pass for a path that never opens.
    if (is[kFirstHandle + j] == -1) {
      tvkfprintf(stderr, "\nCannot interpret expression %s\n", opening);
      checks.FatalSilent();
    } else {
      CheckOpeningIsFinite(is[kFirstHandle + j], j, lower, checks);
    }
  }
  if (ip[kGas] < 1 || ip[kGas] > 99)
    checks.Fatal("\ngas type index must be in range [1..99].\n", "gas_index", ip[kGas]);
  if (ip[kPositions] < 1 || ip[kPositions] > 2)
    checks.Fatal("\nnumber of positions must be in range [1..2].\n", "number_of_positions",
                 ip[kPositions]);
  // This comes before the unit conversion, so the checks and messages above see the values as
  // entered.
  checks.Finish("PNSV341", *inst);

  for (int j = 0; j < kPaths; ++j) {
    rp[2 * j] *= 1e-6;
    rs[j] = rp[2 * j];
  }
  rp[kRatedCurrent] *= 0.001;
  // From Hz to rad/s: 50 Hz becomes 314.16.
  rp[kFrequency] *= 6.28318530717959;
  rs[kAtmosphere] = pn2getatp_();
}

extern "C" void pnsv341_(int *inst, double *hP, double *qP, double *TP, double *pP, double *hT,
                         double *qT, double *TT, double *pT, double *hB, double *qB, double *TB,
                         double *pB, double *hA, double *qA, double *TA, double *pA,
                         double *current, double *x, double *dxdt, double *w, double *dwdt,
                         double *cm0, double *vel0, double *area0, double *cm1, double *vel1,
                         double *area1, double *cm2, double *vel2, double *area2, double *cm3,
                         double *vel3, double *area3, double *cm4, double *vel4, double *area4,
                         double *cm5, double *vel5, double *area5, double *rp, int *ip, char **,
                         double *rs, int *is, int *) {
  const double pa = rs[kAtmosphere];
  // The order P, T, B, A must match the port indexes in kPathEnds.
  double pressure[4] = {*pP + pa, *pT + pa, *pB + pa, *pA + pa};
  double *temperature[4] = {TP, TT, TB, TA};
  double *flowParameter[kPaths] = {cm0, cm1, cm2, cm3, cm4, cm5};
  double *velocity[kPaths] = {vel0, vel1, vel2, vel3, vel4, vel5};
  double *area[kPaths] = {area0, area1, area2, area3, area4, area5};

  // The rated current is stored in A and the input is in mA, hence the factor: 10 mA at a rating
  // of 20 mA gives 10 / (0.02 * 1000) = 0.5.
  double u = *current / (rp[kRatedCurrent] * 1000.0);
  double gain = 1.0;
  sndlag_(&u, x, dxdt, w, dwdt, &gain, &rp[kFrequency], &rp[kDamping]);
  double lower = ip[kPositions] == 1 ? 0.0 : -1.0;
  double upper = 1.0;
  // The stops act on the derivatives that sndlag_ has just set, so this call has to follow it.
  endst2_(x, dxdt, w, dwdt, &lower, &upper, &is[kStopState]);

  double fraction[kPaths];
  double opened[kPaths];
  for (int j = 0; j < kPaths; ++j) {
    fraction[j] = 0.0;
    int &handle = is[kFirstHandle + j];
    if (handle != -1 && !streval_(&handle, x, &fraction[j])) {
      tvkfprintf(stderr,
                 "\nThe opening of path %s cannot be evaluated (unreadable file or undefined "
                 "expression) at spool position x = %g.\n",
                 kPathNames[j], *x);
      tvkfprintf(stderr, "\nFatal error in %s instance %d.\n", "PNSV341", *inst);
      tvkfprintf(stderr, "Terminating the program.\n");
      TvkExit(1);
    }
    // A zero or negative opening closes the path; 0.4 of 5e-6 m**2 gives 2e-6 m**2.
    opened[j] = fraction[j] > 0.0 ? rs[j] * fraction[j] : 0.0;
    *area[j] = opened[j];
  }
  for (int j = 0; j < kPaths; ++j) {
    const int side1 = kPathEnds[j][0];
    const int side2 = kPathEnds[j][1];
    // Flows and velocity come back positive from side 2 into side 1. The velocity is then negated
    // so that it is positive in the direction of the path's arrow, while the stored flows keep
    // their sign.
    pn2rcqfix_(&rs[kFirstFlow + 2 * j], &rs[kFirstFlow + 2 * j + 1], temperature[side1],
               &pressure[side1], temperature[side2], &pressure[side2], &opened[j], &rp[2 * j + 1],
               &ip[kGas], &rs[kFirstFlowParameter + j], velocity[j], &is[kFirstRegime + j]);
    *velocity[j] = -*velocity[j];
  }
  // Path flows as stored: positive into the first-named port.
  const double *flow = &rs[kFirstFlow];
  // A path counts with plus at its first port and minus at its second, so the four results add up
  // to zero. With 2 units flowing P->A and 2 flowing B->T, PA = BT = -2, which gives P = -2, A =
  // 2, B = -2 and T = 2. Component 0 is enthalpy, 1 is mass.
  auto combine = [&](int component, double *P, double *T, double *B, double *A) {
    const double PA = flow[0 + component], BT = flow[2 + component], PB = flow[4 + component];
    const double AT = flow[6 + component], PT = flow[8 + component], AB = flow[10 + component];
    *P = PA + PB + PT;
    *T = -BT - AT - PT;
    *B = BT - PB - AB;
    *A = AT - PA + AB;
  };
  combine(0, hP, hT, hB, hA);
  combine(1, qP, qT, qB, qA);
  for (int j = 0; j < kPaths; ++j) {
    // The flow parameter depends on the pressures and not on the area, so a closed path would
    // still show a value unless it were cleared.
    if (fraction[j] <= 0.0) rs[kFirstFlowParameter + j] = 0.0;
    *flowParameter[j] = rs[kFirstFlowParameter + j];
  }
  *qP /= 0.001;
  *qT /= 0.001;
  *qB /= 0.001;
  *qA /= 0.001;
  for (int j = 0; j < kPaths; ++j) *area[j] /= 1e-6;
}
