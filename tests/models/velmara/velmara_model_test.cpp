// The velmara model code linked into the test program (its generated code
// and the implicit template), set up on the example's side files through
// the exports as the runner does, then its residual and Jacobian columns
// called directly:
//   * the chains that the generator derives from the step table are those
//     of the model's design table (48 columns);
//   * each Jres column equals the column of the full residual at the same
//     perturbed point: rows outside the chain bit for bit unchanged (and
//     unchanged by the full residual too, so no dependence is missed), the
//     chain's rows equal; v is bit for bit as before;
//   * columns out of range only count an evaluation;
//   * the flag protocol: a perturbation call runs the linearisation step
//     191 times and never resdis; a normal call runs resdis once per call
//     step;
//   * a disabled state's row is -yprime; a short data file is refused with
//     a message naming the file.
#include "tests/models/velmara/velmara_model_fixture.h"

#include "runtime/solvers/linearise_dae.h"
#include "runtime/solvers/sparse_matrix.h"
#include "tests/common/residual_counter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
// Counters of the two calls of the flag protocol (the test links with
// --wrap for both).
void __real_DPerturbIfNecessary(int *ires);
void __real_resdis(int *ires, int *flag, int *refFlag, const char *name, int instance,
                   int *stepDownReported);
int g_perturbCalls = 0;
int g_resdisCalls = 0;
void __wrap_DPerturbIfNecessary(int *ires) {
  ++g_perturbCalls;
  __real_DPerturbIfNecessary(ires);
}
void __wrap_resdis(int *ires, int *flag, int *refFlag, const char *name, int instance,
                   int *stepDownReported) {
  ++g_resdisCalls;
  __real_resdis(ires, flag, refFlag, name, instance, stepDownReported);
}
}

namespace {

using velmaratest::kUnknowns;
using velmaratest::kVariables;
using velmaratest::VelmaraModel;

// The chain summary the generator derives, against the design table.
struct ChainSummary {
  const char *rerun;
  int expressions;
  const char *rows;
};
const ChainSummary kGenerated[] = {
#define VELMARA_CHAIN_SUMMARY
#include "models/velmara/velmara_generated.inc"
#undef VELMARA_CHAIN_SUMMARY
};

TEST(VelmaraChains, AreThoseOfTheDesignTable) {
  const std::string p1 =
      "PLMDBOD0 1, PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4, PLMDBOD0 3, PLMPIV00 6, "
      "PLMTRA10 1, PLMPIV00 2";
  const std::string p2 =
      "PLMDBOD0 2, PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3, PLMDBOD0 3, PLMPIV00 6, "
      "PLMTRA10 1, PLMPIV00 2";
  const std::string c12 =
      "PLMDBOD0 1, PLMDBOD0 2, PLMPIV00 1, PLMPIV00 3, PNJ0002 1, PLMTRA10 1 "
      "macros (2), PLMDBOD0 3, PLMPIV00 6, PLMTRA10 1, PLMPIV00 2";
  const std::string c14 =
      "PNJ0002 1, PLMTRA10 1 macros (2), PLMDBOD0 3, PLMPIV00 6, PLMTRA10 1, "
      "PLMPIV00 2";
  const std::string c30 =
      "PNSV341 1, PNJ0002 1, PLMTRA10 1 macros (2), PLMDBOD0 3, PLMPIV00 6, "
      "PLMTRA10 1, PLMPIV00 2";
  struct Row {
    std::string rerun;
    int expressions;
    std::string rows;
  };
  // Columns 0 to 47 as the design table lists them.
  const std::vector<Row> design = {
      {"PLMDBOD0 1 port functions (10), " + p1, 14, "0-5, 12-17, 24-29, 34-37, 40-41, 44-47"},
      {"PLMDBOD0 1 port functions (4), " + p1, 16, "0-5, 12-17, 24-29, 34-37, 40-41, 44-47"},
      {"PLMDBOD0 1 port functions (2), PLMDBOD0 1, PLMPIV00 1, PLMPIV00 6", 1, "0-5, 36-37, 46-47"},
      {"PLMDBOD0 1 port functions (2), PLMDBOD0 1, PLMPIV00 1, PLMPIV00 6", 1, "0-5, 36-37, 46-47"},
      {"PLMDBOD0 1 port functions (2), PLMDBOD0 1, PLMPIV00 1, PLMPIV00 6", 1, "0-5, 36-37, 46-47"},
      {"PLMDBOD0 1 port functions (2), PLMDBOD0 1, PLMPIV00 1, PLMPIV00 6", 1, "0-5, 36-37, 46-47"},
      {"PLMDBOD0 2 port functions (10), " + p2, 14, "6-23, 34-39, 42-45"},
      {"PLMDBOD0 2 port functions (4), " + p2, 16, "6-23, 34-39, 42-45"},
      {"PLMDBOD0 2 port functions (2), PLMDBOD0 2, PLMPIV00 3, PLMPIV00 2", 1, "6-11, 42-45"},
      {"PLMDBOD0 2 port functions (2), PLMDBOD0 2, PLMPIV00 3, PLMPIV00 2", 1, "6-11, 42-45"},
      {"PLMDBOD0 2 port functions (2), PLMDBOD0 2, PLMPIV00 3, PLMPIV00 2", 1, "6-11, 42-45"},
      {"PLMDBOD0 2 port functions (2), PLMDBOD0 2, PLMPIV00 3, PLMPIV00 2", 1, "6-11, 42-45"},
      {"PLMDBOD0 3 port functions (15), " + c12, 15, "0-17, 30-31, 34-37, 42-47"},
      {"PLMDBOD0 3 port functions (6), " + c12, 15, "0-17, 30-31, 34-37, 42-47"},
      {"PLMDBOD0 3 port functions (3), " + c14, 9, "12-17, 30-31, 34-37, 44-45"},
      {"PLMDBOD0 3 port functions (3), " + c14, 9, "12-17, 30-31, 34-37, 44-45"},
      {"PLMDBOD0 3 port functions (3), " + c14, 6, "12-17, 30-31, 34-37, 44-45"},
      {"PLMDBOD0 3 port functions (3), " + c14, 6, "12-17, 30-31, 34-37, 44-45"},
      {"PLMDBOD0 4 port functions (20), SPR000A 1, PLMDBOD0 2, PLMDBOD0 4, PLMPIV00 5, PLMDBOD0 5, "
       "PLMPIV00 1, PLMPIV00 3, PLMPIV00 4, PLMPIV00 2",
       31, "6-11, 18-29, 38-47"},
      {"PLMDBOD0 4 port functions (8), SPR000A 1, PLMDBOD0 2, PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3, "
       "PLMPIV00 2",
       21, "6-11, 18-23, 38-39, 42-45"},
      {"PLMDBOD0 4 port functions (4), PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3", 8,
       "18-23, 38-39, 42-43"},
      {"PLMDBOD0 4 port functions (4), SPR000A 1, PLMDBOD0 4, PLMPIV00 5, PLMDBOD0 5, PLMPIV00 1, "
       "PLMPIV00 3, PLMPIV00 4",
       18, "18-29, 38-43, 46-47"},
      {"PLMDBOD0 4 port functions (4), PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3", 8,
       "18-23, 38-39, 42-43"},
      {"PLMDBOD0 4 port functions (4), SPR000A 1, PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3", 8,
       "18-23, 38-39, 42-43"},
      {"PLMDBOD0 5 port functions (20), SPR000A 1, PLMDBOD0 1, PLMDBOD0 4, PLMPIV00 5, PLMDBOD0 5, "
       "PLMPIV00 1, PLMPIV00 3, PLMPIV00 4, PLMPIV00 6",
       31, "0-5, 18-29, 36-43, 46-47"},
      {"PLMDBOD0 5 port functions (8), SPR000A 1, PLMDBOD0 1, PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4, "
       "PLMPIV00 6",
       21, "0-5, 24-29, 36-37, 40-41, 46-47"},
      {"PLMDBOD0 5 port functions (4), PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4", 8,
       "24-29, 40-41, 46-47"},
      {"PLMDBOD0 5 port functions (4), SPR000A 1, PLMDBOD0 4, PLMPIV00 5, PLMDBOD0 5, PLMPIV00 1, "
       "PLMPIV00 3, PLMPIV00 4",
       18, "18-29, 38-43, 46-47"},
      {"PLMDBOD0 5 port functions (4), PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4", 8,
       "24-29, 40-41, 46-47"},
      {"PLMDBOD0 5 port functions (4), SPR000A 1, PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4", 8,
       "24-29, 40-41, 46-47"},
      {c30, 5, "12-17, 30-37, 44-45"},
      {c30, 5, "12-17, 30-37, 44-45"},
      {c30, 5, "12-17, 30-37, 44-45"},
      {c30, 5, "12-17, 30-37, 44-45"},
      {"PLMTRA10 1 macros (2), PLMDBOD0 3, PLMPIV00 6, PLMTRA10 1, PLMPIV00 2", 6,
       "12-17, 34-37, 44-45"},
      {"PLMTRA10 1 macros (2), PLMDBOD0 3, PLMPIV00 6, PLMTRA10 1, PLMPIV00 2", 6,
       "12-17, 34-37, 44-45"},
      {"PLMDBOD0 1, PLMPIV00 1, PLMDBOD0 3, PLMPIV00 6, PLMTRA10 1, PLMPIV00 2", 5,
       "0-5, 12-17, 34-37, 44-47"},
      {"PLMDBOD0 1, PLMPIV00 1, PLMDBOD0 3, PLMPIV00 6, PLMTRA10 1, PLMPIV00 2", 5,
       "0-5, 12-17, 34-37, 44-47"},
      {"PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3", 7, "18-23, 38-39, 42-43"},
      {"PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3", 7, "18-23, 38-39, 42-43"},
      {"PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4", 7, "24-29, 40-41, 46-47"},
      {"PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4", 7, "24-29, 40-41, 46-47"},
      {"PLMDBOD0 2, PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3, PLMPIV00 2", 8,
       "6-11, 18-23, 38-39, 42-45"},
      {"PLMDBOD0 2, PLMDBOD0 4, PLMPIV00 5, PLMPIV00 3, PLMPIV00 2", 8,
       "6-11, 18-23, 38-39, 42-45"},
      {"PLMDBOD0 2, PLMPIV00 3, PLMDBOD0 3, PLMPIV00 6, PLMTRA10 1, PLMPIV00 2", 5,
       "6-17, 34-37, 42-45"},
      {"PLMDBOD0 2, PLMPIV00 3, PLMDBOD0 3, PLMPIV00 6, PLMTRA10 1, PLMPIV00 2", 5,
       "6-17, 34-37, 42-45"},
      {"PLMDBOD0 1, PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4, PLMPIV00 6", 8,
       "0-5, 24-29, 36-37, 40-41, 46-47"},
      {"PLMDBOD0 1, PLMDBOD0 5, PLMPIV00 1, PLMPIV00 4, PLMPIV00 6", 8,
       "0-5, 24-29, 36-37, 40-41, 46-47"},
  };
  ASSERT_EQ(design.size(), size_t(kUnknowns));
  ASSERT_EQ(std::size(kGenerated), size_t(kUnknowns));
  for (int c = 0; c < kUnknowns; ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    EXPECT_EQ(kGenerated[c].rerun, design[size_t(c)].rerun);
    EXPECT_EQ(kGenerated[c].expressions, design[size_t(c)].expressions);
    EXPECT_EQ(kGenerated[c].rows, design[size_t(c)].rows);
  }
}

TEST_F(VelmaraModel, EachJacobianColumnEqualsTheFullResidualAtThePerturbedPoint) {
  ASSERT_EQ(Init(), 0) << velmaratest::Printed();
  GlobalSystem *sys = GetGlobalSystem();
  ASSERT_NE(sys, nullptr);
  ASSERT_NE(sys->residualColumnFunction, nullptr);
  std::vector<double> y(sys->states, sys->states + kUnknowns);
  std::vector<double> yp(sys->derivatives, sys->derivatives + kUnknowns);
  const double cj = 250.0;  // iteration-matrix coefficient of the solver
  for (int j = 0; j < kUnknowns; ++j) {
    SCOPED_TRACE("column " + std::to_string(j));
    const std::vector<double> unperturbed = Residual(sys, y, yp);
    const std::vector<double> vBefore(sys->variables, sys->variables + kVariables);
    const double del = 1e-7 * std::max(1.0, std::abs(y[size_t(j)]));
    std::vector<double> yj = y, ypj = yp;
    yj[size_t(j)] += del;
    ypj[size_t(j)] += cj * del;
    std::vector<double> column = unperturbed;
    sys->residualColumnFunction(sys, 0.0, yj.data(), ypj.data(), column.data(), j);
    ASSERT_EQ(std::memcmp(vBefore.data(), sys->variables, sizeof(double) * kVariables), 0);
    const std::vector<double> full = Residual(sys, yj, ypj);
    int rewritten = 0;
    for (int i = 0; i < kUnknowns; ++i) {
      if (std::memcmp(&column[size_t(i)], &unperturbed[size_t(i)], sizeof(double)) == 0) {
        // Outside the chain: the full residual must not depend on it.
        EXPECT_EQ(full[size_t(i)], unperturbed[size_t(i)]) << "row " << i;
      } else {
        ++rewritten;
        EXPECT_NEAR(column[size_t(i)], full[size_t(i)],
                    1e-9 * std::max(1.0, std::abs(full[size_t(i)])))
            << "row " << i;
      }
    }
    // The own row of a differential state always changes with yprime.
    if (j < 34) {
      EXPECT_GT(rewritten, 0);
    }
  }
}

TEST_F(VelmaraModel, ColumnsOutOfRangeOnlyCountAnEvaluation) {
  ASSERT_EQ(Init(), 0) << velmaratest::Printed();
  GlobalSystem *sys = GetGlobalSystem();
  std::vector<double> y(sys->states, sys->states + kUnknowns);
  std::vector<double> yp(sys->derivatives, sys->derivatives + kUnknowns);
  const std::vector<double> delta = Residual(sys, y, yp);
  const std::vector<double> vBefore(sys->variables, sys->variables + kVariables);
  for (int column : {48, -1, 1 << 30}) {
    std::vector<double> out = delta;
    const int64_t before = sys->runStats->functionEvaluations;
    sys->residualColumnFunction(sys, 0.0, y.data(), yp.data(), out.data(), column);
    EXPECT_EQ(sys->runStats->functionEvaluations, before + 1);
    EXPECT_EQ(std::memcmp(out.data(), delta.data(), sizeof(double) * kUnknowns), 0) << column;
    EXPECT_EQ(std::memcmp(vBefore.data(), sys->variables, sizeof(double) * kVariables), 0);
  }
}

TEST_F(VelmaraModel, TheFlagProtocolRunsAroundEveryStep) {
  ASSERT_EQ(Init(), 0) << velmaratest::Printed();
  GlobalSystem *sys = GetGlobalSystem();
  std::vector<double> y(sys->states, sys->states + kUnknowns);
  std::vector<double> yp(sys->derivatives, sys->derivatives + kUnknowns);
  const struct { int ires, perturb, resdis; } cases[] = {{5, 191, 0}, {1, 0, 96}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ires);
    g_perturbCalls = g_resdisCalls = 0;
    Residual(sys, y, yp, c.ires);
    EXPECT_EQ(g_perturbCalls, c.perturb);
    EXPECT_EQ(g_resdisCalls, c.resdis);
  }
}

TEST_F(VelmaraModel, ADisabledStateHasTheRowMinusItsDerivative) {
  ASSERT_EQ(Init(), 0) << velmaratest::Printed();
  GlobalSystem *sys = GetGlobalSystem();
  std::vector<double> y(sys->states, sys->states + kUnknowns);
  std::vector<double> yp(sys->derivatives, sys->derivatives + kUnknowns);
  for (int k = 0; k < kUnknowns; ++k) yp[size_t(k)] = 0.5 + k;
  // The slider's x velocity (state 16): its derivative is the start
  // acceleration, far from yprime.
  const std::vector<double> enabled = Residual(sys, y, yp);
  const int off = 0, on = 1;
  ASSERT_EQ(enableState_(&sys->states[16], &off), 1);
  const std::vector<double> disabled = Residual(sys, y, yp);
  enableState_(&sys->states[16], &on);
  EXPECT_NE(enabled[16], -yp[16]);
  EXPECT_EQ(disabled[16], -yp[16]);
  for (int k = 0; k < kUnknowns; ++k) {
    if (k == 16) continue;
    EXPECT_EQ(disabled[size_t(k)], enabled[size_t(k)]) << k;
  }
}

TEST_F(VelmaraModel, AShortDataFileIsRefusedWithItsName) {
  const std::string data = Base() + ".data";
  std::vector<std::string> lines;
  {
    std::ifstream in(data);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 305u);
  lines.pop_back();
  {
    std::ofstream out(data, std::ios::trunc);
    for (const std::string &line : lines) out << line << "\n";
  }
  EXPECT_EQ(Init(), 1);
  const std::string &printed = velmaratest::Printed();
  EXPECT_NE(printed.find("Error occured while reading " + data), std::string::npos) << printed;
}

// The linearisation over all unknowns (E: derivative columns, A: value
// columns) taken from the per-column function against the same taken from
// full residuals (integrator optimisation disabled): bit for bit the same
// matrices, at the consistent start and at a point away from it, with every
// state enabled and with one disabled (whose rows only the full residual
// clears: there every evaluation is a full one).
TEST_F(VelmaraModel, LinearisationFromColumnsIsThatOfFullResiduals) {
  ASSERT_EQ(Init(), 0) << velmaratest::Printed();
  GlobalSystem *sys = GetGlobalSystem();
  using Counts = tvktest::ResidualCounts;
  Counts::Install(sys);
  const std::vector<double> y0(sys->states, sys->states + kUnknowns);
  const std::vector<double> yp0(sys->derivatives, sys->derivatives + kUnknowns);
  struct Case {
    const char *name;
    double shift;  // added to every unknown and derivative
    int disabled;  // a disabled state, or -1
  };
  const Case cases[] = {
      {"consistent start", 0.0, -1}, {"moved", 1e-3, -1}, {"state 16 disabled", 0.0, 16}};
  using Compute =
      int (*)(GlobalSystem *, int, int, double, double *, double *, int, SparseMatrix *);
  const struct {
    const char *name;
    Compute compute;
  } matrices[] = {{"E", DComputeE}, {"A", DComputeA}};
  for (const Case &c : cases) {
    for (const auto &m : matrices) {
      SCOPED_TRACE(std::string(c.name) + ", " + m.name);
      std::vector<double> y = y0, yp = yp0;
      for (int k = 0; k < kUnknowns; ++k) {
        y[size_t(k)] += c.shift * (k + 1);
        yp[size_t(k)] += c.shift * (k + 1);
      }
      const int off = 0, on = 1;
      if (c.disabled >= 0) {
        ASSERT_EQ(enableState_(&sys->states[c.disabled], &off), 1);
      }
      SparseMatrix *byColumns = GetSparseMatrixPtr(kUnknowns, kUnknowns, 0);
      SparseMatrix *byFull = GetSparseMatrixPtr(kUnknowns, kUnknowns, 0);
      Counts::Reset();
      ASSERT_EQ(m.compute(sys, kUnknowns, kUnknowns, 0.0, y.data(), yp.data(), 1, byColumns), 1);
      const int columnRunFull = Counts::full, columnRunColumns = Counts::columns;
      disableintopt_();
      Counts::Reset();
      ASSERT_EQ(m.compute(sys, kUnknowns, kUnknowns, 0.0, y.data(), yp.data(), 1, byFull), 1);
      tvk::ResetAdjacentStatics();
      if (c.disabled >= 0) enableState_(&sys->states[c.disabled], &on);
      // Two evaluations per step: five steps for a non-zero column, three
      // for one that stays zero.
      EXPECT_EQ(Counts::columns, 0);
      EXPECT_GE(Counts::full, 6 * kUnknowns);
      if (c.disabled < 0) {
        EXPECT_EQ(columnRunFull, 1);
        EXPECT_EQ(columnRunColumns, Counts::full);
      } else {
        EXPECT_EQ(columnRunFull, Counts::full);
        EXPECT_EQ(columnRunColumns, 0);
      }
      int differing = 0;
      for (int k = 0; k < kUnknowns * kUnknowns; ++k)
        if (std::memcmp(&byColumns->dense[k], &byFull->dense[k], sizeof(double)) != 0) ++differing;
      EXPECT_EQ(differing, 0);
      FreeSparseMatrix(byColumns);
      FreeSparseMatrix(byFull);
    }
  }
  Counts::Remove(sys);
}

}  // namespace
