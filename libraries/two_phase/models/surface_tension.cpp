// Surface tension: the power laws of code 1, the built-in correlations of
// code 2 and the user slots of both (the per-system record TPF_sigma keeps
// the count of user slots handed out and each user slot's expression or
// callback; the code-1 coefficient rows are process-wide).
#include "libraries/two_phase/models/surface_tension.h"

#include <cmath>
#include <cstring>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/property_slot.h"
#include "libraries/two_phase/tpf_registry.h"
#include "runtime/parameters/expression.h"
#include "runtime/tables/other_readers.h"

// Evaluates the surface tension of one slot at a temperature, by a two-coefficient power law in
// sigma_0_ or by a fixed formula, stored expression or callback in sigma_1_. A user fluid first
// takes a slot number from sigma_add_user_fluid_, then has it filled by sigma0_user_init_ or
// sigma1_user_init_, and is evaluated after that. The slot count, handles and callbacks live in
// the TPF_sigma record, reached through Record(); the power-law coefficients sit in this plain
// array, which FreeTPF_SIGMA leaves as it is.
double sigma0[34][2] = {
    {0.06016, 1.26},    {0.084497, 1.28},     {0.038612652, 1.228}, {0.005328, 1.065},
    {0.141031, 1.2222}, {0.029324108, 1.259}, {0.05906, 1.221},     {0.052, 1.197},
    {0.0526, 1.24},     {0.06443, 1.245},     {0.06123, 1.23},      {0.065, 1.26},
    {0.07216, 1.252},   {0.050195, 1.26},     {0.05602, 1.235},     {0.005369, 1.065},
    {0.05193, 1.26},    {0.064017, 1.2557},   {0.0568, 1.23},       {0, 1.26},
    {0.0375, 1.1},      {0.07205, 1.373},     {0.0447, 1.245},
};

namespace {

constexpr int kFirstUserSlot = 23;
constexpr int kLastUserSlot = 32;
constexpr int kLongestLine = 2054;
// Catalogue rows whose code-1 law has its own critical temperature.
constexpr int kR1234yfRow = 20;
constexpr int kH2O2Row = 6;

tvk::PropertySlot gSigma{"TPF_sigma", "InitGlobalTPFSigma"};

TPF_sigma &Record() {
  start_sigma_();
  return *tvk::FindRecord<TPF_sigma>(gSigma);
}

// Reports a bad slot and returns false, so that the init entries can hand -1 to their caller; the
// evaluators use BadSlot instead, which ends the program.
bool UserSlot(int slot, const char *function) {
  if (slot >= kFirstUserSlot && slot <= kLastUserSlot) return true;
  tvkfprintf(stderr, "\n%s: surface tension slot %d is not a user slot (23-32).\n", function, slot);
  return false;
}

[[noreturn]] void BadSlot(const char *function, int slot) {
  tvkfprintf(stderr, "%s: surface tension slot %d does not exist.\n", function, slot);
  TvkExit(1);
}

double UserValue(int slot, double T) {
  SigmaUserSlot &u = Record().users[slot];
  // The callback wins over an expression. It receives the address of the slot's own argument, so a
  // change it makes there lasts until the next call, while T is the address of a local copy.
  if (u.callback) return u.callback(&u.argument, &T);
  if (u.handle < 0) {
    tvkfprintf(stderr, "sigma_1_: surface tension slot %d has no expression and no callback.\n",
               slot);
    TvkExit(1);
  }
  return EvaluateExpression(u.handle, &T);
}

}  // namespace

extern "C" {

TPF_sigma *InitGlobalTPFSigma(void) { return tvk::InitRecord<TPF_sigma, gSigma>(); }

// End of run: the count and the reserved values back to 0, and the user
// slots emptied: the run's expressions are released with it, so a handle
// kept would name another run's expression.
void FreeTPF_SIGMA(int, void *record) {
  if (!record) return;
  TPF_sigma &r = *static_cast<TPF_sigma *>(record);
  r.user_count = 0;
  for (double &value : r.reserved) value = 0;
  for (SigmaUserSlot &u : r.users) u = SigmaUserSlot{};
}

int start_sigma_(void) {
  tvk::StartRecord<TPF_sigma, gSigma, FreeTPF_SIGMA>();
  return 0;
}

int sigma_add_user_fluid_(void) {
  TPF_sigma &r = Record();
  // The count doubles as the next free offset: the first call gives 23, the tenth 32, and the
  // eleventh fails with the count left at 10.
  const int slot = r.user_count + kFirstUserSlot;
  if (slot > kLastUserSlot) {
    tvkfprintf(stderr, "\nReaching the maximum number of TPF fluids (%d).\n", r.user_count);
    return -1;
  }
  ++r.user_count;
  return slot;
}

int sigma0_user_init_(int *slot, double coefficients[2]) {
  if (!UserSlot(*slot, "sigma0_user_init")) return -1;
  sigma0[*slot][0] = coefficients[0];
  sigma0[*slot][1] = coefficients[1];
  return 0;
}

int sigma1_user_init_(int *slot, const char *path, SigmaCallback callback, int *argument) {
  if (!UserSlot(*slot, "sigma1_user_init")) return -1;
  SigmaUserSlot &u = Record().users[*slot];
  if (!path || !*path) {
    // Without a path the slot becomes a callback slot. The handle goes to -1, so that a null
    // callback is caught in UserValue and does not evaluate an earlier expression.
    u.handle = -1;
    u.callback = callback;
    u.argument = argument ? *argument : -1;
    return 0;
  }
  // One character more than the longest line accepted, and its end.
  char line[kLongestLine + 3];
  int size = sizeof line;
  if (tpf_readsingleline(path, line, &size) != 0) {
    tvkfprintf(stderr, "\nUnable to initialize surface tension expression.\n");
    return -1;
  }
  // Line ends are stripped before the length test, so a line of exactly 2054 characters passes
  // with or without its newline.
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
    line[--length] = '\0';
  if (length > size_t(kLongestLine)) {
    tvkfprintf(stderr, "\nThe first line of %s is longer than %d characters.\n", path,
               kLongestLine);
    tvkfprintf(stderr, "\nUnable to initialize surface tension expression from %s.\n", path);
    return -1;
  }
  char name[] = "T";
  char *names[] = {name};
  const int handle = CheckExpression(line, 1, names);
  u.handle = handle;
  if (handle < 0) {
    tvkfprintf(stderr, "\nUnable to initialize surface tension expression from %s.\n", path);
    return -1;
  }
  // Cleared once the expression is accepted, because UserValue looks at the callback first and one
  // left here would hide the new expression.
  u.callback = nullptr;
  u.argument = -1;
  return 0;
}

double sigma_0_(double *T, int *slot, int *block) {
  if (*slot < 0 || *slot > 33) BadSlot("sigma_0_", *slot);
  const tpf_props_block &b = tpf::Block(*block, "sigma_0_");
  const double Tc = b.row == kR1234yfRow ? 395.37 : b.row == kH2O2Row ? 730.15 : b.T_c;
  // Written as a negated comparison so that a NaN temperature also gives 0. It keeps the base of
  // the power positive, since a negative base with a fractional exponent would give NaN.
  if (!(Tc > *T)) return 0;
  // Slot 20 at T = 0.9 Tc gives 0.0375 * 0.1^1.1, about 0.00298 N/m.
  return sigma0[*slot][0] * std::pow(1 - *T / Tc, sigma0[*slot][1]);
}

double sigma_1_(double *T, int *slot, int *block) {
  const int s = *slot;
  if (s < 0 || s > kLastUserSlot) BadSlot("sigma_1_", s);
  const double Tc = tpf::Block(*block, "sigma_1_").T_c;
  // From here on t below is not negative, as the fractional powers and square roots need. At T =
  // Tc a user slot is still evaluated, while the built-in formulas reach 0 by themselves.
  if (*T > Tc) return 0;
  if (s >= kFirstUserSlot) return UserValue(s, *T);
  const double t = 1 - *T / Tc;
  switch (s) {
    case 0:
      return std::pow(t, 1.25) * (0.0308936 + 0.0249105 * t - 0.0068276 * t * t);
    case 1:
      return (0.05756 - 0.009554 * t) * std::pow(t, 1.29);
    case 2:
    case 7:
      return (0.05666 - 0.005291 * t) * std::pow(t, 1.265);
    case 3:
      return (0.2358 - 0.147375 * t) * std::pow(t, 1.256);
    case 4:
      return (0.049561 + 0.055607 * std::sqrt(t) - 0.067899 * t) * std::pow(t, 1.26);
    case 5:
      return (0.047444 + 0.060396 * std::sqrt(t) - 0.080655 * t) * std::pow(t, 1.26);
    case 6:
      return (0.054784 + 0.050456 * std::sqrt(t) - 0.063002 * t) * std::pow(t, 1.26);
    case 8:
      return t * (0.000389057 + 0.00052141 * t - 0.000579737 * t * t);
    case 9:
      return (0.1219 + 0.04015 * t) * std::pow(t, 1.26);
    case 10:
      return (0.045672 + 0.080337 * std::sqrt(t) - 0.138843 * t) * std::pow(t, 1.26);
    case 11:
      return 0.06868 * std::pow(t, 1.3142) - 0.04576 * std::pow(t, 2.3084);
    case 12:
      return 0.06701 * std::pow(t, 1.3066) - 0.04297 * std::pow(t, 2.3145);
    case 13:
      return std::pow(t, 1.25) * (0.0491907 + 0.0132643 * t - 0.0104283 * t * t);
    case 14:
      return 0.0154 * std::pow(t, 4.18) + 0.048 * std::pow(t, 1.17);
    case 15: {
      // Its own reference temperature; above it the liquid has no surface.
      const double t8 = 1 - *T / 543.87;
      if (!(t8 > 0)) return 0;
      return 0.0476182 * std::pow(t8, 1.1914) + 5.992036e-17 * std::pow(t8, 2.1914);
    }
    case 16:
      return 0.07765 * std::pow(t, 1.319) - 0.02599 * std::pow(t, 1.6);
    default:  // slots 17-22: no correlation
      return 0;
  }
}

}  // extern "C"
