/*
 * Steps a double to its neighbour, keeps process-wide switches that solvers and submodels set and
 * query, and reports parameter values outside their range. The stepping rests on machine constants
 * measured once, on first use, and kept from then on. The switches are plain globals with no
 * locking and do not belong to a particular system, so ResetAdjacentStatics has to clear them
 * between models run in one process. ChangeState is where state values are overwritten, and it
 * records that in a flag which stays set until it is cleared.
 */
#include "runtime/kernel/adjacent.h"

#include <cmath>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/run_flags.h"

namespace {
// Stays 1 until the constants below are measured; nextnum and KernelMachineEpsilon test it before
// using them.
int init = 1;
double epsadd = 0.0;
double oneplus = 0.0;
double epsub = 0.0;
double oneminus = 0.0;
int force_changes = 0;
int states_changed = 0;
int perturb_call = 0;
int DISABLE_I_O = 0;
int FIRST_CALL_OF_STEP = 0;

// Added to the scaled magnitude so that the first guess differs from it even at zero, where
// scaling alone would give zero again.
const double kMinNormal = 0x1p-1022;

// Each intermediate result is stored so that it is rounded to double.
void ComputeMachineConstants() {
  volatile double e = 1.0;
  volatile double sum = 1.0 + e;
  // Ends with e at 2^-53, where 1 + e ties and rounds to the even 1.0, so doubling it gives epsadd
  // = 2^-52.
  while (sum > 1.0) {
    e = e / 2.0;
    sum = 1.0 + e;
  }
  epsadd = e * 2.0;
  oneplus = 1.0 + epsadd;
  e = 1.0;
  volatile double diff = 1.0 - e;
  // Doubles just below 1 are spaced twice as finely, so this loop ends at 2^-54 and epsub is
  // 2^-53.
  while (diff < 1.0) {
    e = e / 2.0;
    diff = 1.0 - e;
  }
  epsub = e * 2.0;
  oneminus = 1.0 - epsub;
  init = 0;
}

// Needs g different from a. It stops when the midpoint rounds onto one of the two ends.
double Bisect(double a, double g) {
  // Narrows g towards a while a representable value lies strictly between.
  for (;;) {
    volatile double m = (a + g) / 2.0;
    if ((a < m && m < g) || (g < m && m < a))
      g = m;
    else
      return g;
  }
}
}  // namespace

namespace tvk {
double KernelMachineEpsilon() {
  if (init) ComputeMachineConstants();
  return epsadd;
}

void ResetAdjacentStatics() {
  // The machine constants are left alone, since they are the same for every run.
  force_changes = states_changed = perturb_call = DISABLE_I_O = FIRST_CALL_OF_STEP = 0;
}
}  // namespace tvk

extern "C" double nextnum(double x, double y) {
  if (init) ComputeMachineConstants();
  if (std::isnan(x)) return x;
  if (std::isinf(x)) {  // only the way back to the finite range exists
    // With y equal to x, negative infinity moves up to the largest negative finite value, while
    // positive infinity has nothing larger and stays.
    const bool towardsZero = x > 0.0 ? y < x : y >= x;
    return towardsZero ? std::copysign(0x1.fffffffffffffp1023, x) : x;
  }
  double sign;
  double a;
  bool away;
  if (x > 0.0) {
    sign = 1.0;
    a = x;
    // The search works on the magnitude, so "away" means away from zero. Equality counts as
    // upwards: away from zero here, towards zero for a negative x.
    away = y >= x;
  } else if (x < 0.0) {
    sign = -1.0;
    a = -x;
    away = y < x;
  } else {
    a = 0.0;
    away = true;
    sign = y >= 0.0 ? 1.0 : -1.0;
  }
  volatile double g;
  if (away) {
    // For x = 0 and y = 1 this gives 2^-1022, which Bisect halves down to 2^-1074, the smallest
    // positive double.
    g = a * oneplus + kMinNormal;
    // Widens the step until rounding no longer returns a itself, which Bisect could not move away
    // from.
    for (int k = 2; g == a; ++k) g = a * (k * epsadd + 1.0) + k * kMinNormal;
  } else {
    g = a * oneminus - kMinNormal;
    for (int k = 2; g == a; ++k) g = a * (1.0 - k * epsub) - k * kMinNormal;
  }
  return sign * Bisect(a, g);
}

extern "C" void ChangeState(double *state, double value) {
  if (!state) return;
  // Unless forced, a change is dropped when even a fifth of it would round away. From 1.0 to 1.0 +
  // 2^-52, the fifth is lost, so the state keeps 1.0 and the flag is not raised.
  if (force_changes == 0) {
    const double old = *state;
    volatile double moved = old + (value - old) / 5.0;
    if (moved == old) return;
  }
  *state = value;
  states_changed = 1;
}

extern "C" void EnableForce(void) { force_changes = 1; }
extern "C" void DisableForce(void) { force_changes = 0; }
extern "C" void ClearStatesChanged(void) { states_changed = 0; }
extern "C" int AreStatesChanged(void) { return states_changed; }
extern "C" void SetPerturbationCall(void) { perturb_call = 1; }
extern "C" void ClearPerturbationCall(void) { perturb_call = 0; }
extern "C" int PerturbationCall(void) { return perturb_call; }

extern "C" int isvisible_(void) {
  // This test comes first, so it overrides the three conditions that would otherwise make the
  // result 1.
  if (staborcs_()) return 0;
  return isprint_() || perturb_call || isVisibilityEnforced_() ? 1 : 0;
}

extern "C" void disableintopt_(void) { DISABLE_I_O = 1; }
extern "C" int IsIntOptDisabled(void) { return DISABLE_I_O; }
extern "C" void SetFirstCallOfStep(void) { FIRST_CALL_OF_STEP = 1; }
extern "C" void ClearFirstCallOfStep(void) { FIRST_CALL_OF_STEP = 0; }
extern "C" int firstcallofstep_(void) { return FIRST_CALL_OF_STEP; }

extern "C" void checkvalue(double value, double min, double max, const char *name, int instance,
                           const char *text, int fatal) {
  // Both limits are themselves accepted: with a range of 0 to 5, a value of 5 prints nothing.
  // Unless fatal is positive, the run continues after the message.
  if (min > value || value > max) {
    tvkfprintf(stderr, "\nSubmodel %s instance %d\n%s\nValue is %g\n\n", name ? name : "", instance,
               text ? text : "", value);
    if (fatal > 0) {
      tvkfprintf(stderr, "Terminating program\n\n");
      TvkExit(1);
    }
  }
}
