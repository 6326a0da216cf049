// PNGD00, the gas definition submodel: at pre-initialisation it builds one
// gas from a predefined gas's data files, from user files or from the
// constants of a user-defined perfect gas, registers it under its gas index
// and freezes a predefined gas used as a perfect gas at its reference
// point. Also the freezing itself (sag_set_as_perfect_at_).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "libpn/gas_internal.h"

namespace tvk::pneumatics {
namespace {

// Stays below kGasTextSize - 1, so a text that passes this limit fits the fixed buffers without
// being cut.
constexpr int kMaxText = kGasTextSize - 2;  // 511 characters
// Upper temperature of laws built from constants, high enough that their validity domain has no
// practical end.
constexpr double kUnboundedTemperature = 1e15;

// The law records come from malloc, so they must be released with free and not with delete.
struct FreeDeleter {
  void operator()(double *p) const { std::free(p); }
};
using Record = std::unique_ptr<double, FreeDeleter>;

// Status of the gas definition: 0 success, 1 warning, 2 fatal; a combined
// status is the largest.
class Status {
 public:
  // Taking the maximum makes the order of checks irrelevant: a later success or warning cannot
  // lower a fatal status.
  void Join(int status) { value_ = std::max(value_, status); }
  void Fatal(const char *text) {
    tvkfprintf(stderr, "%s", text);
    Join(2);
  }
  int Value() const { return value_; }

 private:
  int value_ = 0;
};

// The four range checks shared by pre-initialisation and initialisation.
void CheckRanges(const int *ip, Status &status) {
  // Entry i describes ip[i], so the order of this table must follow the integer parameters.
  static const struct {
    int last;
    const char *message, *parameter;
  } kRanges[] = {
      {100, "\ngas type index must be in range [1..100].\n", "gas_type_index"},
      {35, "\nfluid definition must be in range [1..35].\n", "fluid_definition"},
      {6, "\nproperties definition must be in range [1..6].\n", "properties_definition"},
      {6, "\nsetting properties through must be in range [1..6].\n", "setting_properties_through"}};
  // The loop goes on after a failure, so one run reports each parameter that is out of range.
  for (int i = 0; i < 4; ++i) {
    if (ip[i] >= 1 && ip[i] <= kRanges[i].last) continue;
    status.Fatal(kRanges[i].message);
    tvkfprintf(stderr, "Parameter %s = %d.\n", kRanges[i].parameter, ip[i]);
  }
}

// A text parameter as used (null counts as empty); longer than 511
// characters is refused.
const char *Text(char **tp, int index, const char *what, Status &status) {
  // A missing text gives "", while null is returned only for a text that is too long. Callers can
  // thus tell an empty text from a refused one.
  const char *text = tp && tp[index] ? tp[index] : "";
  if (std::strlen(text) > size_t(kMaxText)) {
    tvkfprintf(stderr, "\nThe %s (text parameter %d) is longer than %d characters.\n", what,
               index + 1, kMaxText);
    status.Join(2);
    return nullptr;
  }
  return text;
}

void FatalExit(int instance) {
  tvkfprintf(stderr, "\nFatal error in %s instance %d.\n", "PNGD00", instance);
  tvkfprintf(stderr, "Terminating the program.\n");
  TvkExit(1);
}

// The constants of a user-defined perfect gas completed from the pair the
// setting names; false after a message when they give no usable gas.
bool CompletePerfectGas(int setting, double cp, double cv, double gamma, double r, double *cpOut,
                        double *rOut) {
  // The cases differ in which inputs they trust. Setting 1 with gamma = 1.4 and r = 287 gives cp =
  // 287 * 1.4 / 0.4 = 1004.5. Setting 3 inverts this: 0.4 * 1004.5 / 1.4 = 287. Setting 5 uses cp
  // and r as given.
  switch (setting) {
    case 1:
      cp = r * gamma / (gamma - 1.0);
      break;
    case 2:
      r = cp - cv;
      break;
    case 3:
      r = (gamma - 1.0) * cp / gamma;
      break;
    case 4:
      cp = gamma * cv;
      r = (gamma - 1.0) * cp / gamma;
      break;
    case 5:
      break;
    // After CheckRanges only setting 6 arrives here, which takes r and cv.
    default:
      cp = r + cv;
      break;
  }
  *cpOut = cp;
  *rOut = r;
  // The parameters each setting takes the constants from.
  static const char *const kGiven[] = {"r and cv",     "r and gamma",  "cp and cv",
                                       "cp and gamma", "cv and gamma", "cp and r"};
  // Entry 0 belongs to the default case, the others to the setting of the same number.
  const char *given = kGiven[setting >= 1 && setting <= 5 ? setting : 0];
  // The finite test catches the divisions by zero that gamma = 1 or gamma = 0 can cause above. The
  // condition is a negated conjunction so that NaN fails too. Requiring cp > r is the same as
  // requiring a positive cv.
  if (!(std::isfinite(cp) && std::isfinite(r) && r > 0.0 && cp > r)) {
    tvkfprintf(stderr,
               "\nThe gas constants give r = %g J/kg/K and cp = %g J/kg/K: a perfect gas needs "
               "cp > r > 0.\n",
               r, cp);
    tvkfprintf(stderr, "Parameters %s.\n", given);
    return false;
  }
  // Molar mass is the universal constant divided by r, so the largest molar mass sets the lowest r
  // and the smallest sets the highest. For r = 287 it is about 29 g/mol.
  if (!(r >= kUniversalGasConstant / kMaxMolarMass && r <= kUniversalGasConstant / kMinMolarMass)) {
    tvkfprintf(
        stderr,
        "\nThe gas constants give r = %g J/kg/K, a molar mass of %g g/mol: a gas has a molar mass "
        "between %g and %g g/mol.\n",
        r, kUniversalGasConstant / r * 1000.0, kMinMolarMass * 1000.0, kMaxMolarMass * 1000.0);
    tvkfprintf(stderr, "Parameters %s.\n", given);
    return false;
  }
  return true;
}

// A molar mass (kg/mol) within the bounds of real gases.
bool PhysicalMolarMass(double molarMass) {
  // Both limits are accepted, and NaN fails the comparisons and is refused.
  if (molarMass >= kMinMolarMass && molarMass <= kMaxMolarMass) return true;
  tvkfprintf(stderr, "\nThe molar mass (%g g/mol) must lie between %g and %g g/mol.\n",
             molarMass * 1000.0, kMinMolarMass * 1000.0, kMaxMolarMass * 1000.0);
  tvkfprintf(stderr, "Parameter molar_mass.\n");
  return false;
}

// The text is used as the printf format with the value as its one argument, so it must contain
// exactly one floating-point conversion.
bool Positive(double value, const char *text, const char *parameter) {
  if (value > 0.0 && std::isfinite(value)) return true;
  tvkfprintf(stderr, text, value);
  tvkfprintf(stderr, "Parameter %s.\n", parameter);
  return false;
}

}  // namespace
}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

// Works in stages: check the parameters, collect the names and constants, build the four law
// records, register them, and freeze the gas if required. Each stage gathers its errors into one
// status, and a status of 2 returns before anything is registered. The result is 0, 1 for a
// warning or 2 for a fatal error.
extern "C" int preinit_pngd00_(int *inst, double *rp, int *ip, char **tp) {
  Status status;
  CheckRanges(ip, status);
  // The choices below assume values within range, so nothing is derived from ip until this check
  // has passed.
  if (status.Value() == 2) return 2;

  // Copies in SI: viscosity in Pa s, molar mass in kg/mol.
  const double cp = rp[0], cv = rp[1], gamma = rp[2], r = rp[3];
  // Scaled into a local copy, leaving rp untouched, because pngd00in_ later converts the same
  // entries in place.
  const double mu = rp[4] * 0.001;
  const double lambda = rp[5];
  const double molarMass = rp[6] * 0.001;
  const double freezeTemperature = rp[7];
  const int fluid = ip[1];
  const int properties = ip[2];
  const int setting = ip[3];
  const bool userDefined = fluid == 1;
  const bool perfectConstants = userDefined && properties == 1;

  const char *suffix = properties == 1   ? " (perfect)"
                       : properties == 2 ? " (semi perfect)"
                                         : " (real)";
  // Definitions 1 and 2 share the perfect-gas equation of state and differ only in their cp law.
  // Definitions 3 to 6 map to kinds 1 to 4.
  const int kind = properties <= 2 ? kPerfectGas : properties - 2;

  std::string baseName;
  char eosPath[kGasTextSize] = "", cphsPath[kGasTextSize] = "";
  char muPath[kGasTextSize] = "", lambdaPath[kGasTextSize] = "";
  double completedCp = 0.0, completedR = 0.0, M = 0.0;
  if (userDefined) {
    // A refused name leaves baseName empty, but the fatal status stops the function before the gas
    // is registered.
    if (const char *name = Text(tp, 4, "gas name", status)) baseName = name;
    if (perfectConstants) {
      // All three checks run even if the first one fails, so the user sees the faults of the
      // constants together.
      if (!CompletePerfectGas(setting, cp, cv, gamma, r, &completedCp, &completedR)) status.Join(2);
      if (!Positive(mu, "\nThe viscosity (%g Pa.s) must be greater than zero.\n", "viscosity"))
        status.Join(2);
      if (!Positive(lambda, "\nThe thermal conductivity (%g W/m/K) must be greater than zero.\n",
                    "thermal_conductivity"))
        status.Join(2);
      // After a failed completion this value has no meaning, but the fatal status returns before M
      // is used.
      M = kUniversalGasConstant / completedR;
    } else {
      M = molarMass;
      // The raw parameter is tested so that the message shows the user's g/mol. The range test is
      // an alternative branch, so a non-positive mass gives one message, not two. Real gases skip
      // both tests, as M is not used for them.
      if (properties == 2 &&
          !Positive(rp[6], "\nThe molar mass (%g g/mol) must be greater than zero.\n",
                    "molar_mass"))
        status.Join(2);
      else if (properties == 2 && !PhysicalMolarMass(molarMass))
        status.Join(2);
      const char *paths[4] = {nullptr, Text(tp, 1, "cp, h and s file name", status),
                              Text(tp, 2, "viscosity file name", status),
                              Text(tp, 3, "conductivity file name", status)};
      // Only a real gas needs this file. For a semi-perfect gas the path stays null and the
      // equation of state is built from M.
      if (properties >= 3) paths[0] = Text(tp, 0, "equation of state file name", status);
      char *targets[4] = {eosPath, cphsPath, muPath, lambdaPath};
      for (int i = 0; i < 4; ++i)
        if (paths[i]) std::snprintf(targets[i], kGasTextSize, "%s", paths[i]);
    }
  } else {
    char display[kGasTextSize] = "";
    int type = fluid;
    // Fills in the display name and the four file paths of the predefined gas, and its return code
    // joins the status like any other check.
    status.Join(
        pn2GetPredefinedGasCharacteristics_(&type, display, eosPath, cphsPath, muPath, lambdaPath));
    baseName = std::string("predefined ") + display;
  }
  // The registered name: base name and suffix, at most 511 characters.
  const std::string gasName = baseName + suffix;
  // The suffix can push an accepted base name over the limit, so the length is tested again on the
  // full name.
  if (gasName.size() > size_t(kMaxText)) {
    tvkfprintf(stderr, "\nThe gas name with its suffix is longer than %d characters.\n", kMaxText);
    status.Join(2);
  }
  if (status.Value() == 2) return 2;

  // The four law records, every file attempted so that each failure is
  // reported.
  double *raw = nullptr;
  Record eos, cphs, muRecord, lambdaRecord;
  // A predefined gas reads its equation of state from file even when it is used as a perfect gas.
  // Only user-defined perfect and semi-perfect gases build it from the molar mass.
  if (!userDefined || properties >= 3) {
    const int read = pn2readeos_(eosPath, &raw);
    // raw is reused for each record, so ownership passes to its holder at once and the early
    // returns below free what was read.
    eos.reset(raw);
    if (read != 0)
      tvkfprintf(stderr, "\nError while reading file for equation of state coefficients\n");
    status.Join(read);
    // The first entry of the record holds the kind. The submodel's choice overrides the file's,
    // which lets one predefined file serve as perfect or real.
    eos.get()[0] = kind;
  } else {
    double zero = 0.0, unbounded = kUnboundedTemperature;
    pn2CreateEosFromConstant_(&M, &zero, &unbounded, &raw);
    eos.reset(raw);
  }
  double zero = 0.0, unbounded = kUnboundedTemperature;
  // Constant cp, viscosity and conductivity apply only to a user-defined perfect gas. A predefined
  // perfect gas reads its files here and becomes constant through the freeze below.
  if (perfectConstants) {
    // The creation functions take addresses of non-const doubles, hence these modifiable copies.
    double cpValue = completedCp, rValue = completedR, muValue = mu, lambdaValue = lambda;
    pn2CreateCphsFromConstant_(&cpValue, &rValue, &zero, &unbounded, &raw);
    cphs.reset(raw);
    pn2CreateMuFromConstant_(&muValue, &zero, &unbounded, &raw);
    muRecord.reset(raw);
    pn2CreateLambdaFromConstant_(&lambdaValue, &zero, &unbounded, &raw);
    lambdaRecord.reset(raw);
  } else {
    int read = pn2readcphs_(cphsPath, &raw);
    cphs.reset(raw);
    if (read != 0)
      tvkfprintf(stderr,
                 "\nError while reading file for specific heat (cp), specific enthalpy (h) and "
                 "specific entropy (s) coefficients\n");
    status.Join(read);
    read = pn2readmu_(muPath, &raw);
    muRecord.reset(raw);
    if (read != 0)
      tvkfprintf(stderr, "\nError while reading file for absolute viscosity (mu) coefficients\n");
    status.Join(read);
    read = pn2readlambda_(lambdaPath, &raw);
    lambdaRecord.reset(raw);
    if (read != 0)
      tvkfprintf(stderr,
                 "\nError while reading file for thermal conductivity (lambda) coefficients\n");
    status.Join(read);
  }
  // Nothing has been registered at this point, so a failed read leaves no partly defined gas
  // behind.
  if (status.Value() == 2) return 2;

  // The holders free the four records when this function returns.
  pn2RegisterGenericGasProp_(eos.get(), cphs.get(), muRecord.get(), lambdaRecord.get(),
                             gasName.c_str(), &ip[0], "PNGD00", inst);
  // The freeze needs the registered laws, because it evaluates them at standard pressure and the
  // given temperature before replacing them. A temperature outside their domain yields 1, so the
  // submodel then reports a warning.
  if (!userDefined && properties == 1) {
    double p = kStandardAtmosphere, T = freezeTemperature;
    status.Join(pn2SetGasAsPerfectAt_(&p, &T, &ip[0]));
  }
  return status.Value();
}

// Only status 2 ends the run. After a warning the gas stays registered and the simulation goes on.
extern "C" void pngd00prein_(int *inst, double *rp, int *ip, char **tp) {
  const int status = preinit_pngd00_(inst, rp, ip, tp);
  if (status == 2) FatalExit(*inst);
  if (status == 1) tvkfprintf(stderr, "\nWarning in %s instance %d.\n", "PNGD00", *inst);
}

// Converts viscosity and molar mass in the caller's array, for example 0.018 to 0.000018. It must
// run once per instance and after pre-initialisation, since each further call would scale the
// values again.
extern "C" void pngd00in_(int *inst, double *rp, int *ip, char **) {
  Status status;
  CheckRanges(ip, status);
  if (status.Value() == 2) FatalExit(*inst);
  rp[4] *= 0.001;
  rp[6] *= 0.001;
}

extern "C" void pngd00_(int *, double *, int *, char **) {}

// Evaluates cp, mu and lambda from the current laws at p and T, then registers constant laws with
// these values under the same index. Returns 1 if the temperature lies outside any checked domain,
// else 0. The gas is replaced in both cases.
extern "C" int sag_set_as_perfect_at_(double *p, double *T, int *index) {
  GasProp &gas = GasOf(index);
  int result = 0;
  const double t = *T;
  double Tmin = 0.0, Tmax = 0.0, Tmid = 0.0;
  // The domain is read while the original cp law is still in place, as the replacement has an
  // unbounded one.
  get_cphs_validity_domain_(&Tmin, &Tmax, &Tmid, index);
  const double cp = sagpc_(p, T, index);
  if (t < Tmin || t > Tmax) {
    result = 1;
    tvkfprintf(stderr,
               "\nOperating temperature (%.4f K) is outside the validity domain for cp (%.3f - "
               "%.3f K)\n",
               t, Tmin, Tmax);
    tvkfprintf(stderr,
               "\nresulting constant specific heat (cp = %.4f J/kg/K) might be irrelevant.\n", cp);
  }
  // A transport law frozen outside its validity domain warns the same way.
  auto warnTransport = [&](const std::vector<double> &bounds, int count, const char *what,
                           const char *valueLine, double value) {
    double upper = 0.0;
    // If no upper bound can be obtained, the law is not checked. This test must come first,
    // because bounds[0] and upper are used only after it succeeds.
    if (!TransportUpperBound(bounds, count, &upper) || (t >= bounds[0] && t <= upper)) return;
    result = 1;
    tvkfprintf(
        stderr,
        "\nOperating temperature (%.4f K) is outside the validity domain for %s (%.3f - %.3f K)\n",
        t, what, bounds[0], upper);
    tvkfprintf(stderr, valueLine, value);
  };
  const double mu = sagum_(p, T, index);
  warnTransport(gas.mu_bounds, gas.nmu, "mu",
                "\nresulting constant absolute viscosity (mu = %.4e Pa.s) might be irrelevant.\n",
                mu);
  const double lambda = sagmal_(p, T, index);
  warnTransport(
      gas.lambda_bounds, gas.nlambda, "lam",
      "\nresulting constant thermal conductivity (lam = %.4f W/m/K) might be irrelevant.\n",
      lambda);
  // Read before the laws are replaced, because both the molar mass and the scaled cp below depend
  // on it.
  const double r = gas.r;
  // The second entry is the molar mass: r = 287 gives about 0.029 kg/mol.
  double eos[7] = {0.0, kUniversalGasConstant / r, 0.0, 0.0, 0.0, 0.0, kUnboundedTemperature};
  // The cp coefficient is stored relative to r, so cp = 1004.5 with r = 287 becomes 3.5. The other
  // coefficients are zero, which removes the temperature dependence.
  double cphs[12] = {1.0, 0.0, kUnboundedTemperature, 0.0, 0.0, cp / r, 0.0, 0.0, 0.0, 0.0,
                     0.0, 0.0};
  // The constant term is the logarithm of the scaled viscosity: 1.8e-5 Pa s gives ln(180), about
  // 5.19. The conductivity below follows the same pattern with 1e4, so 0.026 gives ln(260), about
  // 5.56.
  double muRecord[7] = {1.0, 0.0, kUnboundedTemperature, 0.0, 0.0, 0.0, std::log(mu * 1e7)};
  double lambdaRecord[7] = {1.0, 0.0, kUnboundedTemperature, 0.0, 0.0, 0.0, std::log(lambda * 1e4)};
  int extremeValue = 0;
  // The registrations come last, since evaluating any property after the first of them would mix
  // old and new laws.
  sag_register_eos_(eos, index);
  sag_register_cphs_(cphs, &extremeValue, index);
  sag_register_mu_(muRecord, index);
  sag_register_lambda_(lambdaRecord, index);
  return result;
}

extern "C" int pn2SetGasAsPerfectAt_(double *p, double *T, int *index) {
  return sag_set_as_perfect_at_(p, T, index);
}
