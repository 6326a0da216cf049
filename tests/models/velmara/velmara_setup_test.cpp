// Run modes and the life cycle of the velmara model code linked into the
// test program:
//   * with held inputs GRAV0 and SQW00 see the start time while the
//     discontinuity record gets the solver's time;
//   * a submodel that leaves its discontinuity flag out of range ends the
//     run with code 1 (a test double around SQW00's evaluation entry, linked
//     with --wrap, raises it; no real submodel of the model does);
//   * a continuation run hands every unknown, differential and implicit,
//     its stored final value, in the order of the unknowns;
//   * termination zeroes every private store that the initialisation
//     entries received.
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/interfaces/run_support.h"
#include "libpn/pneumatics.h"
#include "libraries/planar/planar.h"
#include "template/submodels/general_submodels.h"
#include "tests/models/velmara/velmara_model_fixture.h"

namespace {

// What the test double around SQW00's evaluation entry does after the
// real entry has run.
enum class FlagFault { kNone, kFlagNine, kKernelFlagZero };
FlagFault g_flagFault = FlagFault::kNone;

// ChangeState calls while recording is on.
struct StateChange {
  double *state;
  double value;
};
bool g_recordChanges = false;
std::vector<StateChange> g_changes;

// The private stores as the initialisation entries receive them, with the
// sizes of the model's element table for each submodel type.
struct Store {
  std::string instance;
  double *reals;
  int numReals;
  int *ints;
  int numInts;
};
std::vector<Store> g_stores;
void RecordStore(const char *type, const int *inst, double *reals, int numReals, int *ints,
                 int numInts) {
  g_stores.push_back(
      {std::string(type) + " " + std::to_string(*inst), reals, numReals, ints, numInts});
}

}  // namespace

extern "C" {
decltype(sqw00_) __real_sqw00_;
void __wrap_sqw00_(int *n, double *output, double *rp, double *rs, int *is, int *flag, double *t) {
  __real_sqw00_(n, output, rp, rs, is, flag, t);
  if (g_flagFault == FlagFault::kFlagNine) {
    *flag = 9;
  } else if (g_flagFault == FlagFault::kKernelFlagZero) {
    int *oldFlag = nullptr, *newFlag = nullptr;
    GetFlagAddresses(&oldFlag, &newFlag);
    *newFlag = 0;
  }
}

decltype(ChangeState) __real_ChangeState;
void __wrap_ChangeState(double *state, double value) {
  if (g_recordChanges) g_changes.push_back({state, value});
  __real_ChangeState(state, value);
}

decltype(plmdbod0in_) __real_plmdbod0in_;
void __wrap_plmdbod0in_(int *n, int *n1, int *n2, double *rp, int *ip, char **tp, double *rs,
                        int *is, double *a, double *w, double *x, double *y, double *vx, double *vy,
                        double *depth, double *u1, double *u2, double *u3, double *u4) {
  RecordStore("PLMDBOD0", n, rs, 10, is, 9);
  __real_plmdbod0in_(n, n1, n2, rp, ip, tp, rs, is, a, w, x, y, vx, vy, depth, u1, u2, u3, u4);
}
decltype(plmpiv00in_) __real_plmpiv00in_;
void __wrap_plmpiv00in_(int *n, double *rp, int *is, double *fx, double *fy, double *u1, double *u2,
                        double *u3, double *u4) {
  RecordStore("PLMPIV00", n, nullptr, 0, is, 2);
  __real_plmpiv00in_(n, rp, is, fx, fy, u1, u2, u3, u4);
}
decltype(plmtra10in_) __real_plmtra10in_;
void __wrap_plmtra10in_(int *n, double *rp, int *is, double *r1, double *r2, double *u1, double *u2,
                        double *u3, double *u4) {
  RecordStore("PLMTRA10", n, nullptr, 0, is, 2);
  __real_plmtra10in_(n, rp, is, r1, r2, u1, u2, u3, u4);
}
decltype(plmemb01in_) __real_plmemb01in_;
void __wrap_plmemb01in_(int *n, int *is, double *a, double *x, double *y, double *w, double *vx,
                        double *vy, double *aa, double *ax, double *ay, double *depth) {
  RecordStore("PLMEMB01", n, nullptr, 0, is, 1);
  __real_plmemb01in_(n, is, a, x, y, w, vx, vy, aa, ax, ay, depth);
}
decltype(pnj0002in_) __real_pnj0002in_;
void __wrap_pnj0002in_(int *n, double *rp, int *ip, double *rs, int *is, double *T0, double *p0) {
  RecordStore("PNJ0002", n, rs, 7, is, 6);
  __real_pnj0002in_(n, rp, ip, rs, is, T0, p0);
}
decltype(pnsv341in_) __real_pnsv341in_;
void __wrap_pnsv341in_(int *n, double *rp, int *ip, char **tp, double *rs, int *is, double *x0,
                       double *w0) {
  RecordStore("PNSV341", n, rs, 25, is, 14);
  __real_pnsv341in_(n, rp, ip, tp, rs, is, x0, w0);
}
decltype(grav0in_) __real_grav0in_;
void __wrap_grav0in_(int *n, double *rp, int *ip, char **tp, int *is) {
  RecordStore("GRAV0", n, nullptr, 0, is, 1);
  __real_grav0in_(n, rp, ip, tp, is);
}
decltype(sqw00in_) __real_sqw00in_;
void __wrap_sqw00in_(int *n, double *rp, double *rs, int *is) {
  RecordStore("SQW00", n, rs, 2, is, 2);
  __real_sqw00in_(n, rp, rs, is);
}
decltype(spr000ain_) __real_spr000ain_;
void __wrap_spr000ain_(int *n, double *rp, int *ip, double *rs, int *is, void *r1, void *r2) {
  RecordStore("SPR000A", n, rs, 2, is, 4);
  __real_spr000ain_(n, rp, ip, rs, is, r1, r2);
}
}

namespace {

using velmaratest::kUnknowns;
using velmaratest::Printed;
using velmaratest::VelmaraModel;

// Slots of the 48 unknowns in the variable array, in the unknowns' order.
constexpr int kUnknownSlots[kUnknowns] = {
    24,  25,  27,  28,  29,  30,  92,  93,  95,  96,  97,  98,  143, 144, 146, 147,
    148, 149, 189, 190, 192, 193, 194, 195, 270, 271, 273, 274, 275, 276, 312, 313,
    331, 332, 303, 302, 14,  13,  239, 238, 210, 209, 113, 112, 62,  61,  45,  44};

constexpr int kGravitySlot = 351;
constexpr int kCommandSlot = 330;

// Gravity against time from a table, so that the time GRAV0 sees shows in
// its output: g(t) = 9.81 - 0.1 t.
double Gravity(double t) { return 9.81 - 0.1 * t; }

struct HeldInputsCase {
  const char *name;
  int runFlags;
  double gravity;  // what GRAV0 writes at the evaluation at 0.5 s
  double command;  // what SQW00 writes then
};

void PrintTo(const HeldInputsCase &c, std::ostream *os) { *os << c.name; }

class VelmaraHeldInputs : public VelmaraModel,
                          public ::testing::WithParamInterface<HeldInputsCase> {};

// The run starts at 0.1 s; the square wave (period 1 s, 50 %, delay 0.2 s)
// is low until 0.3 s. An initialisation evaluation at 0.5 s lets SQW00
// switch when the time it sees has passed its switching time.
TEST_P(VelmaraHeldInputs, GravityAndSquareWaveSeeTheTimeOfTheirMode) {
  const HeldInputsCase &c = GetParam();
  const std::string table = Dir() + "/gravity.tab";
  std::ofstream(table) << "# Table format: 1D\n0 9.81\n2 9.61\n";
  SetDataLine(260, "2");  // GRAV0 setting type: table against time
  SetDataLine(263, table);
  ASSERT_EQ(Init(0.1, c.runFlags), 0) << Printed();
  GlobalSystem *sys = GetGlobalSystem();
  ASSERT_EQ(holdinputs_(), c.runFlags & TVK_RUN_HOLD_INPUTS ? 1 : 0);
  std::vector<double> y(sys->states, sys->states + kUnknowns);
  std::vector<double> yp(sys->derivatives, sys->derivatives + kUnknowns);
  Residual(sys, y, yp, 0, 0.5);
  EXPECT_NEAR(sys->variables[kGravitySlot], c.gravity, 1e-12);
  EXPECT_EQ(sys->variables[kCommandSlot], c.command);
  EXPECT_EQ(sys->discontinuityHandling->timeAtThisStep, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Modes, VelmaraHeldInputs,
                         ::testing::Values(HeldInputsCase{"held", 8 + TVK_RUN_HOLD_INPUTS,
                                                          Gravity(0.1), -12.0},
                                           HeldInputsCase{"free", 8, Gravity(0.5), 12.0}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FlagCase {
  const char *name;
  FlagFault fault;
  const char *message;
};

void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.name; }

class VelmaraFlagOutOfRange : public VelmaraModel,
                              public ::testing::WithParamInterface<FlagCase> {};

TEST_P(VelmaraFlagOutOfRange, EndsTheRunWithCodeOne) {
  const FlagCase &c = GetParam();
  ASSERT_EQ(Init(), 0) << Printed();
  g_flagFault = c.fault;
  const int code = OXTALdoAStep2(0.1, 0, 0, nullptr, nullptr);
  g_flagFault = FlagFault::kNone;
  EXPECT_EQ(code, 1);
  EXPECT_NE(Printed().find(c.message), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("Terminating program\n"), std::string::npos) << Printed();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VelmaraFlagOutOfRange,
    ::testing::Values(FlagCase{"FlagNine", FlagFault::kFlagNine,
                               "Submodel has set discontinuity flag to incorrect value 9\n"},
                      FlagCase{"KernelFlagBelowTheMode", FlagFault::kKernelFlagZero,
                               "Submodel has set discontinuity flag to incorrect value 0\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A run to 0.45 s (the jaws moving, the joints loaded), then a continuation
// on its results file: the set-up hands each unknown the value stored for
// its variable in the last row, bit for bit, in the order of the unknowns.
TEST_F(VelmaraModel, AContinuationRunStartsEveryUnknownFromItsStoredValue) {
  ASSERT_EQ(Init(), 0) << Printed();
  ASSERT_EQ(OXTALdoAStep2(0.45, 0, 0, nullptr, nullptr), 0) << Printed();
  ASSERT_EQ(OXTALTerminate(), 0);
  TVKSignalModelUnload();
  const e2e::ResultsFile first = e2e::ReadResults(Base() + ".results");
  ASSERT_TRUE(first.ok);
  ASSERT_FALSE(first.records.empty());
  const std::vector<double> &last = first.records.back();
  ASSERT_GT(last[0], 0.44);

  g_changes.clear();
  g_recordChanges = true;
  const int code = Init(0.0, 8 + TVK_RUN_CONTINUATION);
  g_recordChanges = false;
  ASSERT_EQ(code, 0) << Printed();
  ASSERT_EQ(isconrun_(), 1);
  GlobalSystem *sys = GetGlobalSystem();
  EXPECT_EQ(sys->time, last[0]);
  // The first run of 48 changes in the order of the unknowns is the
  // restoring one (the assembly's initialisation evaluations come after it).
  auto inOrder = [&](size_t from) {
    for (int k = 0; k < kUnknowns; ++k)
      if (g_changes[from + size_t(k)].state != &sys->states[k]) return false;
    return true;
  };
  size_t at = 0;
  while (at + kUnknowns <= g_changes.size() && !inOrder(at)) ++at;
  ASSERT_LE(at + kUnknowns, g_changes.size()) << "no change of all unknowns in order";
  int implicitMoved = 0;
  for (int k = 0; k < kUnknowns; ++k) {
    SCOPED_TRACE("unknown " + std::to_string(k));
    const StateChange &change = g_changes[at + size_t(k)];
    const double stored = last[size_t(kUnknownSlots[k]) + 1];
    EXPECT_EQ(std::memcmp(&change.value, &stored, sizeof(double)), 0)
        << change.value << " != " << stored;
    if (k >= 34 && stored != 0.0) ++implicitMoved;
  }
  // The data file starts the reactions at 0: the stored ones are not.
  EXPECT_EQ(implicitMoved, kUnknowns - 34);
}

// After a short run every store holds values; termination zeroes each one.
TEST_F(VelmaraModel, TerminationZeroesEveryStore) {
  g_stores.clear();
  ASSERT_EQ(Init(), 0) << Printed();
  // Twenty instances keep stores: five bodies, six pivots, the slide, the
  // three grounds, the jack, the valve, gravity, the square wave, the
  // spring.
  ASSERT_EQ(g_stores.size(), 20u);
  ASSERT_EQ(OXTALdoAStep2(0.25, 0, 0, nullptr, nullptr), 0) << Printed();
  auto nonZero = [](const Store &s) {
    int n = 0;
    for (int i = 0; i < s.numReals; ++i) n += s.reals[i] != 0.0;
    for (int i = 0; i < s.numInts; ++i) n += s.ints[i] != 0;
    return n;
  };
  int filled = 0;
  for (const Store &s : g_stores) filled += nonZero(s) > 0;
  EXPECT_GE(filled, 10);
  ASSERT_EQ(OXTALTerminate(), 0);
  for (const Store &s : g_stores) EXPECT_EQ(nonZero(s), 0) << s.instance;
  TVKSignalModelUnload();
}

}  // namespace
