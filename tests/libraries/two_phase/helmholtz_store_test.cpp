// The coefficient table eos_info and its loader into the TPF_helm store: the
// rows the library carries as its own constants, the load of every field
// and the lifetime of the store.
#include <cstring>
#include <memory>

#include "tests/libraries/two_phase/helmholtz_fixture.h"

namespace tvktest {
namespace {

using tvk::helm::eos_info;

// Fields follow the order in which a row stores its columns. The table lists whole terms, while a
// row of eos_info keeps all N first, then all t, d and l. An l of 0 marks a term without an
// exponential factor.
struct Term {
  double N, t, d, l;
};

// The 21 terms of the R134a equation of slot 3, as the library lists them.
const Term kSlot3[] = {
    {0.05586817, -0.5, 2, 0}, {0.498223, 0, 1, 0},       {0.02458698, 0, 3, 0},
    {0.0008570145, 0, 6, 0},  {0.0004788584, 1.5, 6, 0}, {-1.800808, 1.5, 1, 0},
    {0.2671641, 2, 1, 0},     {-0.04781652, 2, 2, 0},    {0.01423987, 1, 5, 1},
    {0.3324062, 3, 2, 1},     {-0.007485907, 5, 2, 1},   {0.0001017263, 1, 4, 2},
    {-0.5184567, 5, 1, 2},    {-0.08692288, 5, 4, 2},    {0.2057144, 6, 1, 2},
    {-0.005000457, 10, 2, 2}, {0.0004603262, 10, 4, 2},  {-0.003497836, 10, 1, 3},
    {0.006995038, 18, 5, 3},  {-0.01452184, 22, 3, 3},   {-0.0001285458, 50, 10, 4},
};

class HelmholtzStore : public HelmholtzTest {};

TEST_F(HelmholtzStore, Slot3HoldsTheListedEquation) {
  const double *row = eos_info[3];
  // Form, number of polynomial/exponential terms and number of Gaussian terms. They are asserted
  // because every offset below is computed from 21 and 0; with other counts the loop would compare
  // unrelated columns.
  ASSERT_EQ(row[0], 1);
  ASSERT_EQ(row[1], 21);
  ASSERT_EQ(row[2], 0);
  // After three header values come four columns of 21. The last term, j = 20, has its N at 23, t
  // at 44, d at 65 and l at 86, so the next free position is 87.
  for (int j = 0; j < 21; ++j) {
    EXPECT_EQ(row[3 + j], kSlot3[j].N) << j;
    EXPECT_EQ(row[3 + 21 + j], kSlot3[j].t) << j;
    EXPECT_EQ(row[3 + 42 + j], kSlot3[j].d) << j;
    EXPECT_EQ(row[3 + 63 + j], kSlot3[j].l) << j;
  }
  EXPECT_EQ(row[87], 1);  // precomputed powers
  EXPECT_EQ(row[88], 2);  // scaling
}

// The first 87 values, header and terms, must stay identical to slot 3: a change to one row has to
// be made in the other as well. The rows part at position 88, where the type is 4 instead of 2.
TEST_F(HelmholtzStore, Slot22IsTheCorrespondingStatesRowOnSlot3) {
  const double *row = eos_info[22];
  for (int i = 0; i < 87; ++i) EXPECT_EQ(row[i], eos_info[3][i]) << i;
  EXPECT_EQ(row[87], 1);
  EXPECT_EQ(row[88], 4);
  // Position 89 onward holds the count G, nine shape coefficients, two acentric factors, three
  // theta, three phi and two Zc values: 1 + 9 + 2 + 3 + 3 + 2 = 20, ending at 108.
  const double expected[] = {9,  // shape count G
                             0,
                             0.9073077296091552,
                             1.1299345910583711,
                             -0.027510693607199994,
                             0,
                             2.021890554811638e-05,
                             1.3335253534183662,
                             0.0058408830310998725,
                             6.415508345992224e-05,
                             0.32668,
                             0.3794,  // acentric factors
                             -0.67786992,
                             -0.52182651,
                             0.0113833347,  // theta
                             1.42369159,
                             0.0870214752,
                             0.0195298641,  // phi
                             0.259147,
                             0.25855194856021185};  // Zc
  for (int i = 0; i < 20; ++i) EXPECT_EQ(row[89 + i], expected[i]) << i;
  // The rest of the fixed-length row has to be zero.
  for (int i = 109; i < tvk::helm::kEosRowLength; ++i) EXPECT_EQ(row[i], 0) << i;
}

TEST_F(HelmholtzStore, GaussianRowsOfSlots29And41) {
  // (N, t, d, a, b, eta, beta, gamma, epsilon) of slot 29, as listed.
  const double g29[4][9] = {{1.96648, 0.88, 1, 2, 2, 0.75, 0.59, 1.44, 0.66},
                            {-0.465082, 1.1, 1, 2, 2, 1.13, 1.45, 0.68, 0.9},
                            {-0.409398, 2.75, 3, 2, 2, 0.87, 0.5, 0.51, 0.54},
                            {0.0232131, 1, 3, 2, 2, 4.7, 10.52, 0.8, 0.18}};
  const TPF_helm &s = Store();
  ASSERT_EQ(s.n_gauss[29], 4);
  ASSERT_EQ(s.eos_form[29], 2);
  for (int j = 0; j < 4; ++j) {
    // Gathers one term from nine separate arrays of the store, in the column order of g29. Exact
    // comparison works because the values are only copied, not computed.
    const double got[9] = {s.g_coef[29][j],      s.g_t_exp[29][j],   s.g_d_exp[29][j],
                           s.g_delta_pow[29][j], s.g_tau_pow[29][j], s.g_eta[29][j],
                           s.g_beta[29][j],      s.g_gamma[29][j],   s.g_epsilon[29][j]};
    for (int c = 0; c < 9; ++c) EXPECT_EQ(got[c], g29[j][c]) << j << " " << c;
  }
  // Slot 41: exp(-delta^a - tau^b) terms stored as Gaussian terms.
  const double a41[] = {2, 3, 3}, b41[] = {1.7, 7, 6};
  ASSERT_EQ(s.n_gauss[41], 3);
  for (int j = 0; j < 3; ++j) {
    // With eta = beta = 1 and gamma = epsilon = 0 the shifts vanish and the general Gaussian
    // factor reduces to exp(-delta^a - tau^b), so these terms need no evaluation code of their
    // own.
    EXPECT_EQ(s.g_delta_pow[41][j], a41[j]);
    EXPECT_EQ(s.g_tau_pow[41][j], b41[j]);
    EXPECT_EQ(s.g_eta[41][j], 1);
    EXPECT_EQ(s.g_beta[41][j], 1);
    EXPECT_EQ(s.g_gamma[41][j], 0);
    EXPECT_EQ(s.g_epsilon[41][j], 0);
  }
}

TEST_F(HelmholtzStore, LoaderPlacesEveryColumn) {
  // A made-up row of 2 + 2 terms with distinct values in every column.
  double row[tvk::helm::kEosRowLength] = {};
  // N, t and d hold the two polynomial terms first, then the two Gaussian ones. The fourth column
  // is shared: l for the first two, a for the others. The flag therefore sits at 3 + 4 * 2 + 9 * 2
  // = 29.
  const double values[] = {
      2,   2,   2,   11,  12,  13,  14,                  // N
      21,  22,  23,  24,                                 // t
      31,  32,  33,  34,                                 // d
      1,   2,   43,  44,                                 // l, then a
      51,  52,  61,  62,  71,  72,  81,  82,   91,  92,  // b eta beta gamma eps
      0,   3,   5,                                       // flag, type 3, G = 5
      100, 101, 102, 103, 104, 105, 106, 107,  108, 0.1,
      0.2, 1.1, 1.2, 1.3, 2.1, 2.2, 2.3, 0.27, 0.28};
  std::memcpy(row, values, sizeof values);
  TPF_helm &s = Store();
  // Slot 50 is empty among the built-in rows, so the loaded values cannot be mistaken for library
  // data.
  tvk::helm::LoadSlot(s, 50, row);
  EXPECT_EQ(s.eos_form[50], 2);
  EXPECT_EQ(s.n_terms[50], 2);
  EXPECT_EQ(s.n_gauss[50], 2);
  EXPECT_EQ(s.has_powers[50], 0);
  EXPECT_EQ(s.base_change[50], 3);
  // Checking the second entry of each pair exposes a wrong column start: coef must end at 12 and
  // g_coef at 14, although both come from the same N column.
  EXPECT_EQ(s.coef[50][1], 12);
  EXPECT_EQ(s.t_exp[50][1], 22);
  EXPECT_EQ(s.d_exp[50][1], 32);
  EXPECT_EQ(s.l_exp[50][1], 2);
  EXPECT_EQ(s.g_coef[50][1], 14);
  EXPECT_EQ(s.g_t_exp[50][1], 24);
  EXPECT_EQ(s.g_d_exp[50][1], 34);
  EXPECT_EQ(s.g_delta_pow[50][1], 44);
  EXPECT_EQ(s.g_tau_pow[50][1], 52);
  EXPECT_EQ(s.g_eta[50][1], 62);
  EXPECT_EQ(s.g_beta[50][1], 72);
  EXPECT_EQ(s.g_gamma[50][1], 82);
  EXPECT_EQ(s.g_epsilon[50][1], 92);
  EXPECT_EQ(s.n_shape[50], 5);
  EXPECT_EQ(s.shape_coef[50][0], 100);
  // All nine shape values are copied even though G is 5. Entry 9 must stay 0; a copy one too long
  // would put the acentric factor 0.1 there.
  EXPECT_EQ(s.shape_coef[50][8], 108);
  EXPECT_EQ(s.shape_coef[50][9], 0);
  EXPECT_EQ(s.acentric[50][1], 0.2);
  EXPECT_EQ(s.theta_coef[50][2], 1.3);
  EXPECT_EQ(s.phi_coef[50][0], 2.1);
  EXPECT_EQ(s.zc[50][1], 0.28);
}

TEST_F(HelmholtzStore, FlagsTypesAndShapeDataOfTheBuiltInSlots) {
  const TPF_helm &s = Store();
  for (int slot = 0; slot < tvk::helm::kSlots; ++slot) {
    SCOPED_TRACE(slot);
    // Slots 36, 38 and 47 upward carry no equation, and their type of 0 tells them apart from the
    // filled ones.
    const bool empty = slot >= 47 || slot == 36 || slot == 38;
    if (empty) {
      EXPECT_EQ(s.base_change[slot], 0);
      EXPECT_EQ(s.n_terms[slot], 0);
      continue;
    }
    // Slot 45 has terms but no precomputed powers.
    EXPECT_EQ(s.has_powers[slot], slot == 45 ? 0 : 1);
    EXPECT_EQ(s.base_change[slot], slot == 22 ? 4 : 2);
    EXPECT_EQ(s.eos_form[slot], s.n_gauss[slot] > 0 ? 2 : 1);
    if (slot != 22) {
      EXPECT_EQ(s.n_shape[slot], 0);
      for (double v : s.shape_coef[slot]) EXPECT_EQ(v, 0);
      for (double v : s.zc[slot]) EXPECT_EQ(v, 0);
    }
  }
  EXPECT_EQ(s.n_shape[22], 9);
  EXPECT_EQ(s.shape_coef[22][1], 0.9073077296091552);
  EXPECT_EQ(s.zc[22][1], 0.25855194856021185);
}

TEST_F(HelmholtzStore, LoadingTwiceChangesNothing) {
  // The snapshot must be taken before the second load, which writes into the same record.
  // Comparing whole records also covers fields that no other test names, and would show a loader
  // that adds to old values.
  auto before = std::make_unique<TPF_helm>(Store());
  init_eos_();
  EXPECT_EQ(std::memcmp(before.get(), &Store(), sizeof(TPF_helm)), 0);
}

TEST_F(HelmholtzStore, EndOfRunEmptiesTheStoreAndKeepsIt) {
  TPF_helm *store = tpf_get_helm_();
  TvkCallAtEnd(0);
  // Asserted first, because the comparison below reads through the old pointer.
  ASSERT_EQ(tpf_get_helm_(), store);
  const TPF_helm zero{};
  EXPECT_EQ(std::memcmp(store, &zero, sizeof zero), 0);
  // Starting again keeps the record; a new load fills it again.
  start_h_();
  EXPECT_EQ(tpf_get_helm_(), store);
  init_eos_();
  EXPECT_EQ(store->n_terms[3], 21);
}

TEST_F(HelmholtzStore, FunctionsNeedTheStartedLibrary) {
  // Replaces the fixture's system with one on which the start routine has not been called.
  ReleaseSystem();
  MakeSystem(1, 1, 1);
  double delta = 1, tau = 1;
  int slot = 3;
  TVK_EXPECT_EXIT_CODE(a0_h1_(&delta, &tau, &slot), 1);
  EXPECT_NE(Err().find("a0_h1_: the record TPF_h1 does not exist"), std::string::npos) << Err();
  // The failed call must not have created the store as a side effect.
  EXPECT_EQ(tpf_get_helm_(), nullptr);
}

}  // namespace
}  // namespace tvktest
