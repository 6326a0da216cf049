// Zero force and torque sources (F000, T000) and the square-wave source
// SQW00.
#include <algorithm>
#include <cmath>

#include "runtime/kernel/kernel.h"
#include "template/submodels/general_submodels.h"
#include "template/submodels/submodel_checks.h"

// The outputs of F000 and T000 are fixed variables: their values come from
// the parameter data file; there is nothing to check or compute.
extern "C" void f000in_(int *, double *) {}

extern "C" void t000in_(int *, double *) {}

extern "C" void sqw00in_(int *n, double *rp, double *rs, int *) {
  tvk::submodels::InitChecks checks;
  const double frequency = rp[0];
  const double pulseRatio = rp[1];
  const double phaseDelay = rp[4];
  if (!(frequency > 0.0))
    checks.Fatal("\nSquare wave frequency must be strictly positive.", "frequency", frequency);
  if (!(phaseDelay >= 0.0))
    checks.Fatal("\nPhase delay must be positive.", "phase_delay", phaseDelay);
  if (!(pulseRatio > 0.0)) {
    checks.Fatal("\nPulse ratio must be strictly positive.", "pulse_ratio", pulseRatio);
  } else if (!(pulseRatio < 100.0)) {
    checks.Fatal("\nPulse ratio must be strictly lower than 100.", "pulse_ratio", pulseRatio);
  }
  if (!checks.HasFatal()) {
    // The shorter of the two levels must move the switching time forward at
    // the latest time of the run, or the switching would stay at one time.
    const double period = 1.0 / frequency;
    const double shorter = period * std::min(pulseRatio, 100.0 - pulseRatio) / 100.0;
    const double latest =
        std::max(std::fabs(getstarttime_()), std::fabs(getfinaltime_())) + phaseDelay;
    if (!(latest + shorter > latest))
      checks.Fatal("\nSquare wave period too short: a switching time would not move the time.",
                   "frequency", frequency);
  }
  checks.Finish("SQW00", *n);
  rs[0] = 1.0 / frequency;
}

extern "C" void sqw00_(int *, double *output, double *rp, double *rs, int *is, int *flag,
                       double *t) {
  const double period = rs[0];
  const double ratio = rp[1];
  const double low = rp[2];
  const double high = rp[3];
  const double delay = rp[4];
  double &nextSwitch = rs[1];
  int &level = is[0];
  if (firstc_()) {
    const double start = getstarttime_();
    const double elapsed = (*t - start) - delay;
    if (elapsed < 0.0) {
      level = 0;
      nextSwitch = start + delay;
    } else {
      const double k = std::trunc(elapsed / period);
      const double rest = elapsed - k * period;
      if (rest >= 0.0 && rest < period * ratio / 100.0) {
        level = 1;
        nextSwitch = period * ratio / 100.0 + k * period + start + delay;
      } else {
        level = 0;
        nextSwitch = period + k * period + start + delay;
      }
    }
  }
  if (*flag == 0 && *t >= nextSwitch) {
    nextSwitch += level == 1 ? period * (100.0 - ratio) / 100.0 : period * ratio / 100.0;
    level = level == 1 ? 0 : 1;
  }
  *output = level == 1 ? high : low;
  if (*t >= nextSwitch) distim_(&nextSwitch);
}
