// Younglove, JANAF and polynomial ideal-gas heat capacities.
#include "libraries/two_phase/ideal_gas_models.h"

#include <cmath>
#include <cstdlib>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/property_slot.h"
#include "libraries/two_phase/tpf_registry.h"
#include "runtime/tables/grid_readers.h"

namespace {
// These slots are passed as reference template arguments to Global, InitRecord and StartRecord, so
// they must stay namespace-scope objects. The records behind them hold the user counts and the
// working values. The coefficient tables below are plain statics that outlive a reset of the
// records.
tvk::PropertySlot gYoung2{"TPF_young2", "InitGlobalTPFYoung2"};
tvk::PropertySlot gJanaf{"TPF_janaf", "InitGlobalTPFJanaf"};
tvk::PropertySlot gCppoly{"TPF_cppolynom", "InitGlobalTPFCppolynom"};

// Each model keeps the gas constant its coefficients go with: kRYoung in the young_ functions,
// kRPoly in the cppoly_ functions and in janaf_R. Merging them would shift the results.
constexpr double kRYoung = 8.31434;
constexpr double kRPoly = 8.314472;
constexpr double kCalorie = 4.18386;  // turns the polynomial rows into J/(mol K)
// Factors from integrating powers of T: the integral of T^n brings 1/(n+1).
constexpr double inv2 = 0.5, inv3 = 1.0 / 3.0, inv4 = 0.25, inv5 = 0.2;

// Younglove rows G1..G11 (0-5 built in, 6-15 user slots) and their R.
double GP[16][11] = {
    {-4981.998537119, 230.2477799952, -3.455653235107, 3.521876773671, -4.354202160244e-05,
     1.346353450132e-08, 1.620598259591e-11, 1.031468515726, 2239.18105, 0, 0},
    {-1804475.0507, 77426.666393, -1324.1658754, 15.438149595, -0.051479005257, 0.00010809172196,
     -6.5501783437e-08, -6.7490056171, 3000.0, 0, 0},
    {-735.2104011573, 34.2239980412, -0.5576482845676, 3.504042283088, -1.73390185081e-05,
     1.746508497665e-08, -3.568920335443e-12, 1.005387228088, 3353.4061, 0, 0},
    {17027919.006, -472697.24737, 4730.1406581, -17.231723278, 0.058491344291, 8.9440351886e-06,
     -1.8274599197e-08, -19.283021962, 3000.0, 0, 0},
    {0, 0, 0, 27.89465, 0.09134686, 0.0002079961, -2.317613e-07, 0, 1.0, 0, 0},
    {3125245.0099, -114152.53638, 1497.165072, -5.4041204338, 0.039215452897, -2.1738913926e-05,
     4.8274541303e-09, 3.1907016349, 1500.0, 0, 0},
};
// Multiplies the dimensionless Younglove sum. Entry 4 is 1.0 because its row already yields J/(mol
// K), its constant term being 27.89 where the other rows are in units of R. The R subtracted to
// get from cp to cv is kRYoung for every row, not this entry.
double R[16] = {kRYoung, kRYoung, kRYoung, kRYoung, 1.0,     kRYoung, kRYoung, kRYoung,
                kRYoung, kRYoung, kRYoung, kRYoung, kRYoung, kRYoung, kRYoung, kRYoung};

// JANAF rows: upper range a1..a7, then lower range a1..a7 (row 0 built in).
double J[11][14] = {
    {11.788997, 0.010127942, -4.3242826e-06, 8.2543702e-10, -5.7605133e-14, 0, 0, -0.21952401,
     0.048986991, -5.350135e-05, 2.9784889e-08, -6.739354e-12, 0, 0},
};
// Lower bound, switching temperature, upper bound (K).
double Val[11][3] = {{200.0, 1000.0, 5000.0}};

// Polynomial rows c0..c9 (0-3 built in).
double coeff[14][10] = {
    {-0.018580286, 0.2931799, -1.8620331, 6.0353692, -10.333258, 8.3262807, -0.88087448, 6.7733019,
     0.033797, 57.169691},
    {0.018179878, -0.3016446, 2.0866085, -7.8604085, 17.767326, -25.167153, 22.506716, 3.9238899,
     -93.706246, 50.098606},
    {-0.010329927, 0.17820817, -1.2673711, 4.7650136, -10.006349, 11.047641, -4.4090603, 7.5098073,
     -0.04941502, 55.757923},
    {0, 0, 0, 0.212862739, -1.461110427, 3.491114156, -1.892070361, 8.240191205, 0, 0},
};

// Finds the record of a family and starts the family on first use, so callers need no explicit
// start. The start functions return an int, not the record, hence the second lookup; `start` must
// leave the record findable under the same slot.
template <class Record, tvk::PropertySlot &family, int (*start)()>
Record &Global() {
  if (Record *r = tvk::FindRecord<Record>(family)) return *r;
  start();
  return *tvk::FindRecord<Record>(family);
}
TPF_young2 &Young() { return Global<TPF_young2, gYoung2, start_young2_>(); }
TPF_janaf &Janaf() { return Global<TPF_janaf, gJanaf, start_janaf_>(); }
TPF_cppolynom &Poly() { return Global<TPF_cppolynom, gCppoly, start_cppolynomial_>(); }

// Next user slot of a model: first + count while below the table size.
int AddUser(int32_t &count, int first, int size, const char *message) {
  // For Younglove (first 6, size 16) counts 0 to 9 give slots 6 to 15; at count 10 the candidate
  // is 16, the count stays at 10 and -1 is returned.
  const int candidate = count + first;
  if (candidate < size) {
    ++count;
    return candidate;
  }
  tvkfprintf(stderr, message, int(count));
  return -1;
}

// Reads `needed` values of a user coefficient file into `row` (surplus
// values are not copied). 0, or -1 after the model's message.
int ReadUserRow(const char *file, int needed, double *row, const char *unreadable,
                const char *tooFew) {
  // The table reader hands over a heap array that is freed here on every path. `row` is written
  // only after both checks pass, so a failed read leaves it untouched. `tooFew` must take the
  // count, the file name and the needed number, in that order.
  int count = 0;
  double *values = nullptr;
  rtable0d_(file, &count, &values);
  if (count < 0 || !values) {
    std::free(values);
    tvkfprintf(stderr, "%s", unreadable);
    return -1;
  }
  if (count < needed) {
    std::free(values);
    tvkfprintf(stderr, tooFew, count, file, needed);
    return -1;
  }
  for (int i = 0; i < needed; ++i) row[i] = values[i];
  std::free(values);
  return 0;
}

// A user-init slot must be a user row of its table.
bool UserSlot(int slot, int first, int size, const char *entry) {
  // Keeps a user file from overwriting a built-in row. Unlike CheckSlot it only reports and
  // returns false, so the init entry can return -1 and the run goes on.
  if (slot >= first && slot < size) return true;
  tvkfprintf(stderr, "%s: slot %d is not a user slot (%d to %d).\n", entry, slot, first, size - 1);
  return false;
}

// Guards the table indexing in the property functions, which have no error return: a bad slot ends
// the run with exit code 1.
void CheckSlot(int slot, int size, const char *entry) {
  if (slot >= 0 && slot < size) return;
  tvkfprintf(stderr, "%s: slot %d does not exist (0 to %d).\n", entry, slot, size - 1);
  TvkExit(1);
}

// In g/mol, so 1000 / M turns a molar value into one per kilogram: 8.314472 J/(mol K) at M = 18
// gives about 461.9 J/(kg K).
double MolarMass(int block, const char *entry) {
  return double(tpf::Block(block, entry).molar_mass_gen);
}

// At exactly the switching temperature the upper set applies. The lower and upper bounds in Val
// are not consulted, so outside them the nearer polynomial is extrapolated.
const double *JanafSet(double T, int slot) { return T < Val[slot][1] ? &J[slot][7] : &J[slot][0]; }

// The polynomials run in t = T/1000, held at 6 from above: 300 K gives 0.3 and 7000 K gives 6.
// There is no lower limit.
double PolyT(double T) {
  const double t = T / 1000.0;
  return t > 6.0 ? 6.0 : t;
}
}  // namespace

// Only the built-in slot gets its gas constant here. User slots stay at 0 until janaf_init_ runs,
// and janaf_s_ would take the logarithm of 0 with them.
TPF_janaf::TPF_janaf() : janaf_count(0), janaf_R{} { janaf_R[0] = kRPoly; }

// The working copy is scaled to joules while `coeff` keeps the unscaled rows, so a row can be
// initialised again without being scaled twice.
TPF_cppolynom::TPF_cppolynom() : cppoly_count(0), cppoly_coef{} {
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 10; ++k) cppoly_coef[r][k] = kCalorie * coeff[r][k];
}

extern "C" {

TPF_young2 *InitGlobalTPFYoung2(void) { return tvk::InitRecord<TPF_young2, gYoung2>(); }
TPF_janaf *InitGlobalTPFJanaf(void) { return tvk::InitRecord<TPF_janaf, gJanaf>(); }
TPF_cppolynom *InitGlobalTPFCppolynom(void) { return tvk::InitRecord<TPF_cppolynom, gCppoly>(); }

// The user rows in GP and R stay as they are, but numbering starts again at slot 6, so a new user
// fluid overwrites them through young_user_init_.
void FreeTPF_YOUNG2(int, void *record) {
  if (record) static_cast<TPF_young2 *>(record)->young_count = 0;
}
// Counts and user working values back to 0; the built-in rows keep theirs.
void FreeTPF_JANAF(int, void *record) {
  // Assigning a fresh record runs the constructor, which restores the built-in values along with
  // the zeros.
  if (record) *static_cast<TPF_janaf *>(record) = TPF_janaf{};
}
void FreeTPF_CPPOLYNOM(int, void *record) {
  if (record) *static_cast<TPF_cppolynom *>(record) = TPF_cppolynom{};
}

int start_young2_(void) {
  tvk::StartRecord<TPF_young2, gYoung2, FreeTPF_YOUNG2>();
  return 0;
}
int start_janaf_(void) {
  tvk::StartRecord<TPF_janaf, gJanaf, FreeTPF_JANAF>();
  return 0;
}
int start_cppolynomial_(void) {
  tvk::StartRecord<TPF_cppolynom, gCppoly, FreeTPF_CPPOLYNOM>();
  return 0;
}

int young_add_user_fluid_(void) {
  return AddUser(Young().young_count, 6, 16,
                 "\nReaching the maximum number of TPF Young user fluids (%d).\n");
}
int janaf_add_user_fluid_(void) {
  return AddUser(Janaf().janaf_count, 1, 11,
                 "\nReaching the maximum number of TPF JANAF user fluids (%d).\n");
}
int cppoly_add_user_fluid_(void) {
  return AddUser(Poly().cppoly_count, 4, 14,
                 "\nReaching the maximum number of TPF CP polynomial user fluids (%d).\n");
}

// The evaluation reads GP and R directly, so no further init step follows, unlike for the other
// two models. The row goes through a local buffer, so a failed read keeps the slot's former
// coefficients. `Ry` scales the whole sum: pass 1 for coefficients already in J/(mol K).
int young_user_init_(int *slot, double *Ry, void *, const char *file) {
  if (!UserSlot(*slot, 6, 16, "young_user_init_")) return -1;
  double row[11];
  if (ReadUserRow(file, 11, row, "\nUnable to read user TPF Younglove coefficients.\n",
                  "Not enough coefficients (%d) read in %s.\n%d coefficients are needed.\n ") != 0)
    return -1;
  for (int i = 0; i < 11; ++i) GP[*slot][i] = row[i];
  R[*slot] = *Ry;
  return 0;
}

// The file holds the seven upper-range coefficients first, then the seven lower-range ones. The
// arguments come as lower, upper, switch, but Val stores lower, switch, upper.
int janaf_user_init_(int *slot, double *lower, double *upper, double *switchT, void *,
                     const char *file) {
  if (!UserSlot(*slot, 1, 11, "janaf_user_init_")) return -1;
  double row[14];
  if (ReadUserRow(file, 14, row, "\nUnable to read user TPF Janaf coefficients.\n",
                  "Not enough coefficients (%d) read in %s.\n%d coefficients are needed.\n ") != 0)
    return -1;
  for (int i = 0; i < 14; ++i) J[*slot][i] = row[i];
  Val[*slot][0] = *lower;
  Val[*slot][1] = *switchT;
  Val[*slot][2] = *upper;
  // Sets the slot's gas constant in the record, which janaf_s_ needs.
  janaf_init_(slot);
  return 0;
}

// File values are stored unscaled and must be in the calorie units of the built-in rows, since
// cppoly_init_ multiplies all ten by kCalorie. Without that call the property functions would
// still see the old working row.
int cppoly_user_init_(int *slot, void *, const char *file) {
  if (!UserSlot(*slot, 4, 14, "cppoly_user_init_")) return -1;
  double row[10];
  if (ReadUserRow(file, 10, row, "\nUnable to read user TPF CP polynomial coefficients.\n",
                  "Not enough coefficients (%d) read in %s.\n%d coefficients are needed.\n ") != 0)
    return -1;
  for (int i = 0; i < 10; ++i) coeff[*slot][i] = row[i];
  cppoly_init_(slot);
  return 0;
}

void janaf_init_(int *slot) {
  CheckSlot(*slot, 11, "janaf_init_");
  Janaf().janaf_R[*slot] = kRPoly;
}

void cppoly_init_(int *slot) {
  CheckSlot(*slot, 14, "cppoly_init_");
  for (int k = 0; k < 10; ++k) Poly().cppoly_coef[*slot][k] = kCalorie * coeff[*slot][k];
}

// The sum is cp/R: powers of T from -3 to 3 plus a vibrational term in x = G[8]/T. Subtracting
// kRYoung gives cv. G[8] must not be 0 even when G[7] is, or the last term becomes 0/0; that is
// why row 4 holds 1.0 there.
double young_cv_(double *T, int *slot, int *block) {
  CheckSlot(*slot, 16, "young_cv_");
  const double *G = GP[*slot];
  const double t = *T, x = G[8] / t;
  const double ex = std::exp(x), d = std::expm1(x);
  const double sum = G[0] / (t * t * t) + G[1] / (t * t) + G[2] / t + G[3] + G[4] * t +
                     G[5] * t * t + G[6] * t * t * t + G[7] * x * x * ex / (d * d);
  return 1000.0 * (R[*slot] * sum - kRYoung) / MolarMass(*block, "young_cv_");
}

// The term-by-term integral of young_cv_ over T. The vibrational term integrates to G[7] G[8] /
// (e^x - 1). G[9] is the integration constant and, being inside the sum, is multiplied by R[slot].
double young_u_(double *T, int *slot, int *block) {
  CheckSlot(*slot, 16, "young_u_");
  const double *G = GP[*slot];
  const double t = *T, x = G[8] / t;
  const double sum = G[9] + G[7] * G[8] / std::expm1(x) - G[0] * inv2 / (t * t) - G[1] / t +
                     G[2] * std::log(t) + G[3] * t + G[4] * t * t * inv2 + G[5] * t * t * t * inv3 +
                     G[6] * t * t * t * t * inv4;
  return 1000.0 * (R[*slot] * sum - kRYoung * t) / MolarMass(*block, "young_u_");
}

// Integrates cp/T and subtracts R ln p, where p = 1000 R rho T / M is the ideal-gas pressure in
// Pa: rho = 1 kg/m3, T = 300 K and M = 28 give about 89082 Pa. G[10] is added outside the
// conversion, so it is in J/(kg K), unlike G[9]. Density and temperature must be positive.
double young_s_(double *rho, double *T, int *slot, int *block) {
  CheckSlot(*slot, 16, "young_s_");
  const double *G = GP[*slot];
  const double t = *T, x = G[8] / t;
  const double M = MolarMass(*block, "young_s_");
  // Forming 1 - e^-x through expm1 keeps its digits when x is small, at high T.
  const double one = -std::expm1(-x);  // 1 - e^-x
  const double sum = G[7] * (x / one - std::log(one) - x) - G[0] * inv3 / (t * t * t) -
                     G[1] * inv2 / (t * t) - G[2] / t + G[3] * std::log(t) + G[4] * t +
                     G[5] * t * t * inv2 + G[6] * t * t * t * inv3;
  return G[10] +
         1000.0 * (R[*slot] * sum - kRYoung * std::log(1000.0 * kRYoung * *rho * t / M)) / M;
}

// Row 0 at 300 K uses the lower set and gives cp/R of about 10.41, or roughly 86.6 J/(mol K)
// before division by the molar mass. The gas constant here is the block's R_eos, not janaf_R.
double janaf_cp_(double T, int slot, int block) {
  CheckSlot(slot, 11, "janaf_cp_");
  const tpf_props_block &b = tpf::Block(block, "janaf_cp_");
  const double *a = JanafSet(T, slot);
  return 1000.0 * double(b.R_eos / b.molar_mass_gen) *
         (a[0] + a[1] * T + a[2] * T * T + a[3] * T * T * T + a[4] * T * T * T * T);
}

double janaf_cv_(double *T, int *slot, int *block) {
  CheckSlot(*slot, 11, "janaf_cv_");
  const tpf_props_block &b = tpf::Block(*block, "janaf_cv_");
  const double t = *T;
  const double *a = JanafSet(t, *slot);
  // Taking 1 from a[0] is cp/R - 1 = cv/R.
  return 1000.0 * double(b.R_eos / b.molar_mass_gen) *
         ((a[0] - 1.0) + a[1] * t + a[2] * t * t + a[3] * t * t * t + a[4] * t * t * t * t);
}

// The integral of janaf_cp_ over T, written as a mean heat capacity times T. a[5] is the
// integration constant of the chosen range, in kelvins because it is multiplied by R.
double janaf_h_(double T, int slot, int block) {
  CheckSlot(slot, 11, "janaf_h_");
  const tpf_props_block &b = tpf::Block(block, "janaf_h_");
  const double *a = JanafSet(T, slot);
  return 1000.0 * double(b.R_eos / b.molar_mass_gen) *
         ((a[0] + a[1] * T * inv2 + a[2] * T * T * inv3 + a[3] * T * T * T * inv4 +
           a[4] * T * T * T * T * inv5) *
              T +
          a[5]);
}

// The enthalpy less R T: the same integral with a[0] - 1 and the same constant a[5], so the two
// functions must change together.
double janaf_u_(double *T, int *slot, int *block) {
  CheckSlot(*slot, 11, "janaf_u_");
  const tpf_props_block &b = tpf::Block(*block, "janaf_u_");
  const double t = *T;
  const double *a = JanafSet(t, *slot);
  return 1000.0 * double(b.R_eos / b.molar_mass_gen) *
         (((a[0] - 1.0) + a[1] * t * inv2 + a[2] * t * t * inv3 + a[3] * t * t * t * inv4 +
           a[4] * t * t * t * t * inv5) *
              t +
          a[5]);
}

// The integral of cp/T with the constant a[6], less the logarithm of the ideal-gas pressure in Pa.
// That pressure is formed with the slot's janaf_R, while the factor in front uses the block's
// R_eos.
double janaf_s_(double *rho, double *T, int *slot, int *block) {
  CheckSlot(*slot, 11, "janaf_s_");
  const tpf_props_block &b = tpf::Block(*block, "janaf_s_");
  const double t = *T;
  const double *a = JanafSet(t, *slot);
  const double M = double(b.molar_mass_gen);
  return 1000.0 * double(b.R_eos / b.molar_mass_gen) *
         (a[0] * std::log(t) + a[1] * t + a[2] * t * t * inv2 + a[3] * t * t * t * inv3 +
          a[4] * t * t * t * t * inv4 + a[6] -
          std::log(1000.0 * Janaf().janaf_R[*slot] * *rho * t / M));
}

double cppoly_cv_(double *T, int *slot, int *block) {
  CheckSlot(*slot, 14, "cppoly_cv_");
  const double *c = Poly().cppoly_coef[*slot];
  const double t = PolyT(*T);
  // Horner's scheme: c[0] belongs to t^7 and c[7] is the constant term. c[8] and c[9] are the
  // integration constants of enthalpy and entropy and take no part here.
  double cp = c[0];
  for (int k = 1; k < 8; ++k) cp = cp * t + c[k];
  const double M = MolarMass(*block, "cppoly_cv_");
  return 1000.0 * cp / M - 1000.0 * kRPoly / M;
}

double cppoly_h_(double T, int slot, int block) {
  CheckSlot(slot, 14, "cppoly_h_");
  const double *c = Poly().cppoly_coef[slot];
  const double t = PolyT(T);
  // The integral runs over t, and dT = 1000 dt, which is the inner factor 1000 in the return; the
  // outer one converts from grams to kilograms. The term of c[0] becomes t^8 / 8 and that of c[7]
  // becomes t.
  double sum = c[8];
  for (int k = 0; k < 8; ++k) sum += c[k] * std::pow(t, 8 - k) / (8 - k);
  return 1000.0 * (1000.0 * sum) / MolarMass(block, "cppoly_h_");
}

// u = h - R T; the slot check happens inside cppoly_h_.
double cppoly_u_(double *T, int *slot, int *block) {
  return cppoly_h_(*T, *slot, *block) - 1000.0 * kRPoly * *T / MolarMass(*block, "cppoly_u_");
}

double cppoly_s_(double *rho, double *T, int *slot, int *block) {
  CheckSlot(*slot, 14, "cppoly_s_");
  const double *c = Poly().cppoly_coef[*slot];
  const double t = PolyT(*T);
  const double M = MolarMass(*block, "cppoly_s_");
  // cp/T dT equals cp/t dt, so no factor 1000 arises from the scaled temperature. The constant
  // term c[7] integrates to a logarithm and is kept out of the loop, where its divisor 7 - k would
  // be 0.
  double sum = c[7] * std::log(t) + c[9];
  for (int k = 0; k < 7; ++k) sum += c[k] * std::pow(t, 7 - k) / (7 - k);
  return 1000.0 * (sum - kRPoly * std::log(1000.0 * kRPoly * *rho * *T / M)) / M;
}

// f = u - T s. The parameters are by value, so their addresses can be handed to the pointer-taking
// functions without touching the caller's variables.
double cppoly_f_(double rho, double T, int slot, int block) {
  return cppoly_u_(&T, &slot, &block) - T * cppoly_s_(&rho, &T, &slot, &block);
}

// g = h - T s, which exceeds cppoly_f_ by R T / M since both share the same entropy.
double cppoly_g_(double rho, double T, int slot, int block) {
  return cppoly_h_(T, slot, block) - T * cppoly_s_(&rho, &T, &slot, &block);
}

}  // extern "C"
