// The legacy single perfect gas (constant cp, cv and mu, for submodels
// without gas indexes) with its perfect-gas functions, and the reference
// atmospheric pressure of the pneumatic submodels. Both are module data of
// the loaded library, shared by every system.
#include <cmath>

#include "libpn/gas_internal.h"

namespace {

using tvk::pneumatics::kStandardAtmosphere;

// Zero means not set, which pnchkgas_ uses to tell missing data from wrong data.
struct LegacyGas {
  double cp = 0.0;
  double cv = 0.0;
  double mu = 0.0;
};

LegacyGas legacy;
// Changed by sagsatp_ and read by saggatp_, while getatp_ returns the standard constant
// regardless.
double gpatm_ref = kStandardAtmosphere;

void PrintObsolete(const char *name, const char *replacement) {
  tvkfprintf(stderr, "\n");
  tvkfprintf(stderr, " The utility %s is now considered obsolete,\n", name);
  tvkfprintf(stderr, " please use %s instead\n", replacement);
  tvkfprintf(stderr, "\n");
}

[[noreturn]] void WrongGasData(const char *text) {
  tvkfprintf(stderr, "%s", text);
  TvkExit(1);
}

}  // namespace

namespace tvk::pneumatics {
// Module data survives the system that set it, so without this reset the old values would carry
// over.
void ResetModuleData() {
  legacy = LegacyGas{};
  gpatm_ref = kStandardAtmosphere;
  ResetRestrictionSettings();
  ResetRealGasOptions();
}
}  // namespace tvk::pneumatics

// The sign test comes first, so that cv is known to be positive when gamma is computed by
// division.
extern "C" void pnchkgas_(void) {
  if (legacy.cp <= 0.0 || legacy.cv <= 0.0) {
    // Exactly zero in either value is reported as missing data, while a negative value with no
    // zero is reported as wrong data.
    if (legacy.cp == 0.0 || legacy.cv == 0.0) {
      tvkfprintf(stderr, "\nGas data not set, GAS DATA submodel PNGD01 should");
      tvkfprintf(stderr, "\nbe included in your circuit, and at least two");
      WrongGasData("\nparameters of cp, cv, r and gamma should be set.");
    }
    WrongGasData("\nWrong gas data, cv and cp should be greater than zero ");
  }
  if (legacy.cp / legacy.cv <= 1.0)
    WrongGasData("\nWrong gas data, cp/cv=gamma should be greater than one ");
  if (legacy.cp - legacy.cv <= 0.0)
    WrongGasData("\nWrong gas data, cp-cv=r should be greater than zero ");
  if (legacy.mu <= 0.0) WrongGasData("\nWrong gas data, mu should be greater than zero ");
}

// Completes the gas from whatever pair is given (0 = not given). cv is
// completed from the cp argument, not from the cp just completed.
extern "C" void pnsetgas2_(double *cp, double *cv, double *gamma, double *r, double *mu) {
  const double g = *gamma;
  const double R = *r;
  // A nonzero cp is taken as given, even a negative one, which pnchkgas_ then rejects. Otherwise
  // gamma takes precedence over r: cv = 718 and gamma = 1.4 give cp = 1005.2. If no pair is
  // complete, the earlier stored value remains.
  if (*cp != 0.0) {
    legacy.cp = *cp;
  } else if (*cv > 0.0) {
    if (g > 0.0) {
      legacy.cp = *cv * g;
    } else if (R > 0.0) {
      legacy.cp = *cv + R;
    }
  } else if (g > 1.0 && R > 0.0) {
    legacy.cp = g * R / (g - 1.0);
  }
  // With only gamma = 1.4 and r = 287 given, cp became 1004.5 above and cv becomes 287 / 0.4 =
  // 717.5 here.
  if (*cv != 0.0) {
    legacy.cv = *cv;
  } else if (*cp > 0.0) {
    if (g > 0.0) {
      legacy.cv = *cp / g;
    } else if (R > 0.0) {
      legacy.cv = *cp - R;
    }
  } else if (g > 1.0 && R > 0.0) {
    legacy.cv = R / (g - 1.0);
  }
  legacy.mu = *mu;
  pnchkgas_();
}

// Only positive arguments replace stored values, so a partial update is possible. The check
// applies to the merged set.
extern "C" void pnsetcpv2_(double *cp, double *cv, double *mu) {
  if (*cp > 0.0) legacy.cp = *cp;
  if (*cv > 0.0) legacy.cv = *cv;
  if (*mu > 0.0) legacy.mu = *mu;
  pnchkgas_();
}

extern "C" void pnsetgas_(double *cp, double *cv, double *gamma, double *r) {
  PrintObsolete("pnsetgas", "pnsetgas2");
  double mu = 0.0;
  pnsetgas2_(cp, cv, gamma, r, &mu);
}

// The zero mu leaves the stored viscosity in place, so a positive one must have been set before or
// the check ends the run.
extern "C" void pnsetcpv_(double *cp, double *cv) {
  PrintObsolete("pnsetcpv", "pnsetcpv2");
  double mu = 0.0;
  pnsetcpv2_(cp, cv, &mu);
}

extern "C" double pngetcp_(void) { return legacy.cp; }
extern "C" double pngetcv_(void) { return legacy.cv; }
extern "C" double pngetmu_(void) { return legacy.mu; }

// A zero cv ends the run in pnchkgas_ before the division is reached.
extern "C" double pngetg_(void) {
  if (legacy.cv == 0.0) pnchkgas_();
  return legacy.cp / legacy.cv;
}

extern "C" double pngetr_(void) { return legacy.cp - legacy.cv; }

// Critical pressure ratio of a perfect gas, about 0.528 for gamma = 1.4. A gamma of 1 would divide
// by zero in the exponent, hence the check before it.
extern "C" double pngetpc_(void) {
  const double gamma = pngetg_();
  if (gamma <= 1.0) pnchkgas_();
  return std::pow(2.0 / (gamma + 1.0), gamma / (gamma - 1.0));
}

// A negative ratio is set to zero in the caller's variable too, as its fractional power would be
// NaN. The absolute value keeps the root real for ratios above 1, where the difference changes
// sign.
extern "C" double pngetcm_(double *pr) {
  if (*pr < 0.0) *pr = 0.0;
  const double gamma = pngetg_();
  const double r = pngetr_();
  return std::sqrt(2.0 * gamma / ((gamma - 1.0) * r)) *
         std::sqrt(std::fabs(std::pow(*pr, 2.0 / gamma) - std::pow(*pr, (gamma + 1.0) / gamma)));
}

// Scales the flow parameter at the threshold linearly to zero at ratio 1. With a threshold of 0.9,
// a ratio of 0.95 gives half the threshold value.
extern "C" double pngetlcm_(double *prl, double *pr) {
  if (*prl == 1.0) {
    tvkfprintf(stderr,
               "\nThe threshold pressure ratio of the linear flow parameter must differ from 1 "
               "(it divides by the ratio minus 1).\n");
    TvkExit(1);
  }
  return pngetcm_(prl) * (*pr - 1.0) / (*prl - 1.0);
}

// The temperature floor prevents a division by zero and a negative density from a non-positive
// temperature.
extern "C" double pngetrho_(double *p, double *T) {
  const double t = *T <= 1e-5 ? 1e-5 : *T;
  return *p / (pngetr_() * t);
}

extern "C" void sagsatp_(double *p) { gpatm_ref = *p; }
extern "C" void pn2setatp_(double *p) { sagsatp_(p); }
extern "C" double saggatp_(void) { return gpatm_ref; }
extern "C" double pn2getatp_(void) { return saggatp_(); }
extern "C" double getatp_(void) { return kStandardAtmosphere; }
