// The built-in catalogue and the property-block fill: the rows the library
// defines in full, the structural table of every row and variant, the
// variant rule, the derived constants, user fluids and FINT_.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace {
using tpftest::TwoPhaseTest;

// Rows 0, 5 and 23 as the library defines them, position by position.
const std::vector<double> kRow0 = {
    1,       0,      1,     2.01594, 8.31434,  -0.219,     1,      0,          0,      0,
    8.31434, 13.8,   7.042, 38.21,   32.938,   1283.77,    15.556, 32.938,     15.556, 13.8,
    400,     121000, 44,    9,       0,        3,          0,      0,          0,      8.31434,
    13.8,    7.042,  38.21, 32.938,  1283.77,  15.6173762, 32.938, 15.6173762, 13.8,   400,
    121000,  44,     9,     0,       2,        0,          0,      13.8,       400,    121000,
    66.94,   2.827,  59.7,  -1,      2,        0,          0,      13.8,       400,    121000,
    66.94,   0.63,   1.239, 1.03,    1.94e-10, 0.0496,     2e9,    49.407,     1,      3,
    10000,   12220,  0.7,   0.13,    0.48,     0.35,       0.7,    0.18,       0.38,   0.79};
// Water has one component and two variants. The molar mass stands at position 3, the first variant
// at positions 6 to 24 (code 3, rank 11, ending in 9, 10 for cp) and the second at 25 to 43 (code
// 5, rank 5). Viscosity follows at 44 as 4, 0, 5 and conductivity at 54 as 5, 0, 5, the same
// triples as in kTable.
const std::vector<double> kRow5 = {
    1,           5,       1,           18.01528,    8.314472,  0.3443,      3,       11,
    0,           0,       8.314472,    273.16,      0.61166,   55.497,      647.096, 22064,
    17.87371609, 647.096, 17.87371609, 273.16,      1350,      1000000,     73.96,   9,
    10,          5,       5,           0.3443,      0.0043451, 8.314472,    273.16,  0.61166,
    55.497,      647.096, 22064,       14.18212762, 647.096,   14.18212762, 273.16,  2000,
    1000000,     73.96,   9,           10,          4,         0,           5,       251.165,
    1350,        1000000, 73.96,       0.2641,      809.1,     647.09,      5,       0,
    5,           251.165, 1350,        1000000,     73.96,     0.63,        1.239,   1.03,
    1.94e-10,    0.0496,  2e9,         970.644,     2,         3,           150000,  25580,
    0.8,         0.1,     0.76,        0.72,        0.8,       0.13,        0.66,    1.0037};
// With three components everything after the first entry shifts. Positions 1 to 3 hold the
// component rows, 4 to 6 their fractions, which add up to 1, and the molar mass moves from
// position 3 to 7. In general it stands at 1 + 2n for n components.
const std::vector<double> kRow23 = {3,
                                    12,
                                    11,
                                    14,
                                    0.0382639950410712,
                                    0.357816784026318,
                                    0.603919220932611,
                                    97.6038,
                                    8.314472,
                                    0.293,
                                    3,
                                    32,
                                    0,
                                    0,
                                    8.314472,
                                    200,
                                    22.65,
                                    14.21,
                                    345.27,
                                    3734.8,
                                    4.94,
                                    345.27,
                                    4.94,
                                    200,
                                    500,
                                    50000,
                                    14.21,
                                    9,
                                    31,
                                    5,
                                    10,
                                    2,
                                    200,
                                    500,
                                    50000,
                                    14.21,
                                    0,
                                    0,
                                    -1,
                                    6,
                                    7,
                                    2,
                                    200,
                                    500,
                                    50000,
                                    14.21,
                                    0.63,
                                    1.239,
                                    1.03,
                                    1.94e-10,
                                    0.0496,
                                    1893496891,
                                    516.8248,
                                    2,
                                    11,
                                    20000,
                                    3500,
                                    0.8,
                                    0.1,
                                    0.76,
                                    1.2394,
                                    0.8,
                                    0.13,
                                    0.66,
                                    1.2087};

// The comparison is exact, since both sides are the same decimal literals and no arithmetic lies
// between them.
TEST(Catalogue, RowsDefinedInFullMatchPositionByPosition) {
  const struct {
    int row;
    const std::vector<double> *values;
  } rows[] = {{0, &kRow0}, {5, &kRow5}, {23, &kRow23}};
  for (const auto &r : rows) {
    for (int i = 0; i < tpf::kFluidInfoLength; ++i) {
      // Positions past the end of the listed values must be zero, so a stray number in the tail of
      // a row fails too.
      const double expected = i < int(r.values->size()) ? (*r.values)[size_t(i)] : 0.0;
      EXPECT_EQ(tpf::kFluidInfo[r.row][i], expected) << "row " << r.row << " position " << i;
    }
  }
  // User rows start out all zero. ASSERT stops at the first wrong entry instead of reporting a
  // whole row.
  for (int r = tpf::kFirstUserRow; r < tpf::kCatalogueRows; ++r)
    for (int i = 0; i < tpf::kFluidInfoLength; ++i) ASSERT_EQ(tpf::kFluidInfo[r][i], 0.0);
}

// The structural table: components, variants code/rank (cp rank), viscosity
// code/rank/reference, conductivity code/rank/reference, surface tension.
struct Variant {
  // cp is the row of the ideal-gas table, which a filled block carries as cp_rank. It need not
  // equal rank: variant 2 of row 5 has equation rank 5 and cp 10.
  int code, rank, cp;
};
// Expected values for one catalogue row. Variants are numbered from 1 by their order in the
// vector, so inserting one in the middle renumbers those behind it.
struct RowTable {
  const char *name;
  std::vector<int> components;  // empty: pure, itself
  std::vector<Variant> variants;
  // The third entry of mu and lam is the row of the reference fluid. A row that names itself there
  // gets no extra block for it.
  int mu[3], lam[3], sig[2];
};
// The index is the row counted from 0, while Create takes the number counted from 1: water is row
// 5 and number 6. Component and reference entries are rows, so R404A's 12, 11, 14 mean R134A, R125
// and R143A. Moving a line breaks these links and the row numbers written out in Rule.
const RowTable kTable[41] = {
    {"PH2", {}, {{1, 0, 0}, {3, 0, 0}}, {2, 0, 0}, {2, 0, 0}, {1, 3}},
    {"H2", {}, {{1, 1, 1}, {5, 1, 47}, {3, 1, 1}}, {2, 1, 1}, {2, 1, 1}, {1, 15}},
    {"N2",
     {},
     {{1, 7, 11}, {3, 12, 11}, {3, 45, 53}, {5, 6, 49}, {3, 13, 11}},
     {1, 6, 2},
     {1, 6, 2},
     {1, 5}},
    {"O2", {}, {{1, 5, 7}, {5, 4, 48}, {3, 8, 7}}, {1, 3, 3}, {1, 3, 3}, {1, 2}},
    {"CO2", {}, {{1, 4, 5}, {3, 6, 6}, {3, 7, 6}}, {1, 2, 4}, {1, 2, 4}, {1, 1}},
    {"H2O", {}, {{3, 11, 10}, {5, 5, 10}}, {4, 0, 5}, {5, 0, 5}, {2, 3}},
    {"H2O2", {}, {{3, 38, 37}, {5, 12, 37}}, {5, 15, 2}, {6, 11, 2}, {1, 4}},
    {"NH3", {}, {{3, 10, 9}}, {1, 5, 7}, {1, 5, 7}, {2, 9}},
    {"R22", {}, {{3, 16, 14}}, {5, 0, 12}, {6, 0, 12}, {1, 10}},
    {"R32", {}, {{3, 17, 15}, {5, 8, 15}}, {5, 1, 29}, {1, 9, 9}, {1, 12}},
    {"R123", {}, {{1, 8, 16}, {3, 18, 16}}, {1, 9, 10}, {1, 10, 10}, {1, 14}},
    {"R125", {}, {{3, 19, 17}, {3, 41, 40}, {5, 9, 40}}, {1, 10, 11}, {1, 11, 11}, {1, 8}},
    {"R134A",
     {},
     {{1, 3, 3}, {3, 3, 4}, {3, 4, 4}, {5, 3, 4}, {3, 5, 3}},
     {1, 1, 12},
     {1, 1, 12},
     {1, 0}},
    {"R13B1", {}, {{5, 0, 18}}, {5, 2, 12}, {6, 2, 12}, {1, 16}},
    {"R143A", {}, {{3, 20, 19}}, {5, 3, 12}, {6, 3, 12}, {2, 10}},
    {"R152A", {}, {{1, 9, 20}, {3, 21, 20}}, {5, 4, 29}, {1, 12, 15}, {1, 6}},
    {"R236EA", {12}, {{3, 22, 21}, {3, 44, 52}}, {5, 5, 12}, {6, 4, 12}, {2, 4}},
    {"R236FA", {}, {{1, 10, 22}, {3, 23, 22}}, {5, 6, 12}, {6, 5, 12}, {2, 5}},
    {"R245FA", {}, {{3, 24, 23}}, {5, 7, 12}, {1, 13, 18}, {2, 6}},
    {"R1233ZD", {}, {{3, 39, 38}}, {5, 16, 12}, {1, 21, 19}, {1, 19}},
    {"R1234YF", {}, {{3, 31, 30}, {3, 43, 46}}, {5, 9, 12}, {1, 18, 20}, {1, 7}},
    {"R1234ZE", {}, {{3, 37, 36}}, {5, 14, 12}, {1, 20, 21}, {1, 18}},
    {"NOVEC649", {}, {{3, 40, 39}}, {5, 17, 12}, {6, 12, 12}, {1, 20}},
    {"R404A", {12, 11, 14}, {{3, 32, 31}}, {5, 10, 2}, {6, 7, 2}, {2, 11}},
    {"R407C", {11, 9, 12}, {{3, 33, 32}, {6, 1, 42}}, {5, 11, 2}, {6, 8, 2}, {1, 17}},
    {"R410A", {11, 9}, {{3, 34, 33}, {6, 0, 41}}, {5, 12, 2}, {6, 9, 2}, {1, 9}},
    {"R507A", {11, 14}, {{3, 35, 34}}, {5, 13, 2}, {6, 10, 2}, {2, 12}},
    {"C2H4", {}, {{3, 15, 13}}, {1, 8, 27}, {1, 8, 27}, {1, 13}},
    {"CH4", {}, {{1, 6, 8}, {3, 9, 8}}, {1, 4, 28}, {1, 4, 28}, {2, 0}},
    // Propane's third variant: the library names its own ideal part (row 55).
    {"C3H8", {}, {{1, 11, 24}, {3, 25, 25}, {3, 26, 55}}, {1, 11, 29}, {1, 14, 29}, {2, 2}},
    {"C4H10", {}, {{1, 12, 26}, {3, 27, 26}}, {1, 12, 30}, {1, 15, 30}, {2, 1}},
    {"C5H10", {}, {{3, 42, 45}}, {5, 20, 29}, {6, 15, 29}, {1, 21}},
    {"C7H16", {}, {{3, 28, 27}}, {1, 13, 32}, {1, 16, 32}, {2, 16}},
    {"C8H18", {}, {{3, 29, 28}, {5, 10, 51}}, {5, 8, 34}, {6, 6, 34}, {2, 15}},
    {"C12H26", {}, {{3, 30, 29}, {5, 11, 29}}, {1, 14, 34}, {1, 17, 34}, {2, 14}},
    {"C2H6O", {}, {{3, 14, 12}, {5, 7, 50}}, {1, 7, 35}, {1, 7, 35}, {1, 11}},
    {"HE", {}, {{1, 2, 2}, {5, 2, 2}, {3, 2, 2}}, {1, 0, 36}, {1, 0, 36}, {2, 8}},
    {"KR", {}, {{3, 46, 54}}, {5, 21, 2}, {6, 16, 2}, {1, 22}},
    {"XE", {}, {{1, 13, 35}, {3, 36, 35}}, {1, 15, 38}, {1, 19, 38}, {2, 13}},
    {"", {9, 15, 21}, {{6, 2, 43}}, {5, 18, 12}, {6, 13, 12}, {99, 0}},
    {"", {4, 12, 21}, {{6, 3, 44}}, {5, 19, 12}, {6, 14, 12}, {99, 0}},
};

// The variant rule, as the library defines it.
int Rule(int child, int parent, bool reference) {
  const size_t count = kTable[child].variants.size();
  // With one variant there is nothing to choose, whatever the parent is.
  if (count == 1) return 1;
  // A fluid whose two variants start with code 1 is used in its second one. R152A has 1/9 and
  // 3/21, so 3/21 is taken.
  if (kTable[child].variants[0].code == 1 && count == 2) return 2;
  // These rows are named because the test above misses them: CO2 and propane have three variants
  // and R134A five, and R125 does not start with code 1.
  if (child == 4 || child == 11 || child == 12 || child == 29) return 2;
  // This has to come before the plain nitrogen case below. As reference of row 6 nitrogen gives 3,
  // and in the other order it would give 2.
  if (reference && parent == 6) return 3;
  if (child == 2) return 2;
  // The remaining fluids use their first variant, for instance R32, whose two variants start with
  // code 3.
  return 1;
}

// Checks block `b` as filled from row `row`, variant `variant`, and its
// children; marks every block it accounts for.
void CheckBlock(int row, int variant, int b, int first, int tag, int owner,
                std::vector<bool> &used) {
  // Traces nest with the recursion, so a failure in a child block also shows the blocks that led
  // to it.
  SCOPED_TRACE(::testing::Message() << "row " << row << " variant " << variant << " block " << b);
  // The bound is checked before used is written, because b - first is its index and it has sixteen
  // entries. A failed ASSERT leaves only this call; the caller goes on with its other children.
  ASSERT_LT(b, first + 16);
  used[size_t(b - first)] = true;
  const RowTable &t = kTable[row];
  const tpf_props_block &blk = *tpf_get_first_props_(b);
  EXPECT_STREQ(blk.name, t.name);
  EXPECT_EQ(blk.row, row);
  EXPECT_EQ(blk.tag, tag);
  // Children carry the tag and owner of the top block, which is why both are passed down
  // unchanged.
  EXPECT_EQ(blk.owner, owner);
  const Variant &v = t.variants[size_t(variant - 1)];
  EXPECT_EQ(blk.eos_code, v.code);
  EXPECT_EQ(blk.eos_rank, v.rank);
  // The expected cp code is 9 for every catalogue block; the fluids differ in cp_rank alone.
  EXPECT_EQ(blk.cp_code, 9);
  EXPECT_EQ(blk.cp_rank, v.cp);
  EXPECT_EQ(blk.mu_code, t.mu[0]);
  EXPECT_EQ(blk.mu_rank, t.mu[1]);
  EXPECT_EQ(blk.mu_ref, t.mu[2]);
  EXPECT_EQ(blk.lam_code, t.lam[0]);
  EXPECT_EQ(blk.lam_rank, t.lam[1]);
  EXPECT_EQ(blk.lam_ref, t.lam[2]);
  EXPECT_EQ(blk.sig_code, t.sig[0]);
  EXPECT_EQ(blk.sig_rank, t.sig[1]);
  // A pure fluid is stored as a blend of one, itself. The comparison with row further down then
  // keeps it from being followed into itself without end.
  const std::vector<int> comps = t.components.empty() ? std::vector<int>{row} : t.components;
  ASSERT_EQ(blk.n_comp, int(comps.size()));
  long double sum = 0;
  for (size_t i = 0; i < comps.size(); ++i) {
    EXPECT_EQ(blk.comp_row[i], comps[i]);
    sum += blk.comp_frac[i];
    if (comps[i] != row) {
      // A single foreign component sits in the next block, as R134A does for R236EA. Several
      // components sit four blocks apart: R404A at block b has them at b + 4, b + 8 and b + 12,
      // which leaves each one room for its own references at + 2 and + 3.
      const int child = comps.size() == 1 ? b + 1 : b + 4 * int(i + 1);
      CheckBlock(comps[i], Rule(comps[i], row, false), child, first, tag, owner, used);
    }
  }
  EXPECT_NEAR(double(sum), 1.0, 1e-12);
  // Reference fluids are filled as full blocks, viscosity at + 2 and conductivity at + 3, and are
  // followed with the reference flag set, which matters for nitrogen under row 6. The same row
  // named for both is filled twice.
  if (t.mu[2] != row) CheckBlock(t.mu[2], Rule(t.mu[2], row, true), b + 2, first, tag, owner, used);
  if (t.lam[2] != row)
    CheckBlock(t.lam[2], Rule(t.lam[2], row, true), b + 3, first, tag, owner, used);
  // Derived constants.
  EXPECT_NEAR(double(blk.R_spec), double(1000.0L * blk.R_eos / blk.molar_mass), 1e-9);
  // rho_red is a molar density, so it takes the molar mass to turn it into the inverse of the
  // specific volume v_red.
  EXPECT_NEAR(blk.v_red * double(blk.molar_mass) * blk.rho_red, 1.0, 1e-14);
  EXPECT_GT(blk.T_c, 0.0);
  EXPECT_GT(blk.p_c, 0.0);
  EXPECT_GT(blk.rho_c, 0.0);
  EXPECT_GT(blk.T_max_eos, blk.T_min_eos);
}

// For each available variant a second instance is created first, then the one under test.
// CheckBlock walks the tree of blocks and marks those it expects; what stays unmarked must be
// zero.
TEST_F(TwoPhaseTest, EveryAvailableRowAndVariantFollowsTheStructuralTable) {
  std::vector<unsigned char> sentinel(sizeof(tpf_props_block) * 16);
  int checked = 0;
  for (int row = 0; row < 41; ++row) {
    for (int v = 1; v <= int(kTable[row].variants.size()); ++v) {
      // The counts must agree before v - 1 is used as an index into the library's own table.
      ASSERT_EQ(tpf::kVariantCount[row], int(kTable[row].variants.size()));
      if (!tpf::kVariantAvailable[row][v - 1]) continue;
      // A sentinel instance before the one under test.
      const int s = Create(1, 1, 99);
      // The copy is taken before the second Create, so a write outside that instance's own sixteen
      // blocks shows as a difference in the bytes.
      std::memcpy(sentinel.data(), tpf_get_first_props_(F(s).first_block), sentinel.size());
      // The tag differs from row to row and from the sentinel's 99, so a block left over from
      // another fill would not pass as this one's.
      const int k = Create(row + 1, v, 40 + row);
      const int first = F(k).first_block;
      std::vector<bool> used(16, false);
      CheckBlock(row, v, first, first, 40 + row, k, used);
      EXPECT_STREQ(F(k).name, kTable[row].name);
      // Blocks without a role stay zero-filled; the sentinel is untouched.
      const tpf_props_block zero{};
      // The unused blocks are compared as raw bytes, which covers every field without naming it.
      for (int j = 0; j < 16; ++j) {
        if (!used[size_t(j)]) {
          EXPECT_EQ(std::memcmp(tpf_get_first_props_(first + j), &zero, sizeof zero), 0)
              << "row " << row << " block " << j;
        }
      }
      EXPECT_EQ(
          std::memcmp(sentinel.data(), tpf_get_first_props_(F(s).first_block), sentinel.size()), 0);
      ++checked;
    }
  }
  // Guards against a table of availability flags that skips nearly everything. kTable lists 78
  // variants; five belong to rows 6, 13 and 38, which the next test expects to be unavailable,
  // leaving 73.
  EXPECT_GT(checked, 60);
}

TEST_F(TwoPhaseTest, UnavailableVariantsAreThoseWithoutEquationOrIdealPart) {
  // H2O2 has neither equation nor ideal-gas part, R13B1 no ideal-gas part
  // (nor triple point and limits), xenon neither its MBWR equation nor the
  // ideal-gas part published with it.
  for (int row = 0; row < 41; ++row)
    for (int v = 0; v < tpf::kVariantCount[row]; ++v) {
      // Availability is expected per row here: all variants of these three rows are missing and
      // all others present. A row that gains its data has to be taken out of this line.
      const bool missing = row == 6 || row == 13 || row == 38;
      EXPECT_EQ(tpf::kVariantAvailable[row][v], missing ? 0 : 1) << row << " " << v;
      if (tpf::kVariantAvailable[row][v]) {
        const int cp = kTable[row].variants[size_t(v)].cp;
        // An available variant must point to an ideal-gas row that is really filled, otherwise its
        // heat capacity would come from an empty row.
        EXPECT_TRUE(tpf::kCpRowFilled[cp]) << "row " << row << " cp " << cp;
      }
    }
}

// Follows one blend block by block with the offsets written out, independently of the recursion in
// CheckBlock, so an error shared by that walk and the fill would still show.
TEST_F(TwoPhaseTest, R404AFillsItsComponentsAndReferenceFluids) {
  const int k = Create(24, 1, 5);
  const int b = F(k).first_block;
  EXPECT_STREQ(F(k).name, "R404A");
  EXPECT_EQ(B(b).eos_code, 3);
  EXPECT_EQ(B(b).eos_rank, 32);
  // Components in +4, +8, +12; the top block's references N2 (second
  // variant) in +2, +3; R143A's reference R134A (second variant) in +14, +15.
  const struct {
    // Offset from the top block, then the row, equation code and rank expected there. Offset 12
    // holds R143A (row 14), and its references follow at 12 + 2 and 12 + 3.
    int offset, row, code, rank;
  } expect[] = {{4, 12, 3, 3}, {8, 11, 3, 41}, {12, 14, 3, 20}, {2, 2, 3, 12},
                {3, 2, 3, 12}, {14, 12, 3, 3}, {15, 12, 3, 3}};
  for (const auto &e : expect) {
    SCOPED_TRACE(e.offset);
    EXPECT_EQ(B(b + e.offset).row, e.row);
    EXPECT_EQ(B(b + e.offset).eos_code, e.code);
    EXPECT_EQ(B(b + e.offset).eos_rank, e.rank);
  }
  // R134A and R125 are their own references: their +2, +3 stay empty.
  for (int offset : {1, 5, 6, 7, 9, 10, 11, 13}) EXPECT_EQ(B(b + offset).eos_code, 0) << offset;
}

// Calls the library's rule directly with child row, parent row and the reference flag, then looks
// at two filled instances that depend on it.
TEST_F(TwoPhaseTest, VariantRuleEdgeCases) {
  const tpf::CatalogueView &c = tpf::BuiltinCatalogue();
  EXPECT_EQ(tpf::ChildVariant(c, 2, 6, true), 3);   // H2O2's N2: third variant
  EXPECT_EQ(tpf::ChildVariant(c, 2, 6, false), 2);  // as a component: second
  // Only the flag differs from the case before, which shows that the parent alone does not select
  // the third variant.
  EXPECT_EQ(tpf::ChildVariant(c, 2, 23, true), 2);
  // Row 15 under the blend in row 39 takes 3/21, its second variant, because its first one has
  // code 1.
  EXPECT_EQ(tpf::ChildVariant(c, 15, 39, false), 2);  // R152A: MBWR first, two variants
  // R32 also has two variants, but the first has code 3, so the first is kept.
  EXPECT_EQ(tpf::ChildVariant(c, 9, 24, false), 1);
  EXPECT_EQ(tpf::ChildVariant(c, 34, 33, true), 1);
  // R407C in its second variant is the mixture model.
  const int k = Create(25, 2);
  EXPECT_EQ(B(F(k).first_block).eos_code, 6);
  EXPECT_EQ(B(F(k).first_block).eos_rank, 1);
  // R32: viscosity reference C3H8 in its second variant; conductivity: itself.
  const int r32 = Create(10);
  const int b = F(r32).first_block;
  // Rank 25 is propane's second variant; its first has rank 11 and its third 26.
  EXPECT_EQ(B(b + 2).row, 29);
  EXPECT_EQ(B(b + 2).eos_rank, 25);
  // Row 0 is also the number of a real fluid, so the row alone does not show an empty block. The
  // equation code 0 on the next line does.
  EXPECT_EQ(B(b + 3).row, 0);
  EXPECT_EQ(B(b + 3).eos_code, 0);
}

// The second variant of water uses its own section of the row, so these constants also show that
// the fill picked the right section.
TEST_F(TwoPhaseTest, PengRobinsonConstantsOfWater) {
  const int k = Create(6, 2);
  const tpf_props_block &b = B(F(k).first_block);
  const double w = 0.3443;
  // With w = 0.3443 this is 0.37464 + 0.53100 - 0.03200 = 0.87364.
  EXPECT_DOUBLE_EQ(b.pr_kappa, 0.37464 + 1.54226 * w - 0.26992 * w * w);
  // The row gives this constant per mole at position 28; the block keeps it per mass, hence the
  // division by the molar mass.
  EXPECT_DOUBLE_EQ(b.pr_c, 0.0043451 / 18.01528);
  // The gas constant per mass is 8314.472 / 18.01528, about 461.52 J/(kg K). The factor 1000
  // beside 22064 below turns kPa into Pa, so both constants come out in SI units.
  const double Rs = 1000.0 * 8.314472 / 18.01528;
  EXPECT_NEAR(b.pr_a, 0.45724 * Rs * Rs * 647.096 * 647.096 / (1000.0 * 22064), 1e-9);
  EXPECT_NEAR(b.pr_b, 0.0778 * Rs * 647.096 / (1000.0 * 22064), 1e-15);
  // 14.18212762 is the second variant's reducing density. The first variant's 17.87371609 would
  // give about 1/322 instead of about 1/255.5, so a mix-up of the sections fails here.
  EXPECT_NEAR(b.v_red, 1.0 / (18.01528 * 14.18212762), 1e-15);
}

// The cases cover the forms of the factor: rising with temperature, falling with it, and constant.
// For number 5 at 300 K it is 0.00070793 + 0.00039582 = 0.00110375. Numbers 13 and 4 share the
// constant 0.00132.
TEST_F(TwoPhaseTest, ConductivityFactor) {
  const struct {
    int number;
    double T, expected;
  } cases[] = {{5, 300, 0.00070793 + 300 * 1.3194e-6},
               {21, 250, 0.00115},
               {30, 400, 0.0010398 + 400 * 5.4024e-7},
               {17, 300, 0.00170267 - 300 * 4.91063e-7},
               {13, 300, 0.00132},
               {4, 123, 0.00132}};
  for (const auto &c : cases) {
    // FINT_ takes the index of a property block, not of the instance, so the first block is looked
    // up.
    int b = F(Create(c.number)).first_block;
    double T = c.T;
    EXPECT_DOUBLE_EQ(FINT_(&T, &b), c.expected) << c.number;
  }
}

// A crafted catalogue shows the averages and the refusals of fills that
// would leave the instance's blocks.
struct Crafted {
  // The arrays have the shape of the built-in catalogue and start at zero, so a row that is not
  // set up has no variants and a test fills in only what it needs.
  double info[41][137] = {};
  char names[41][100] = {};
  int count[41] = {};
  unsigned char available[41][5] = {};
  // The view refers to the arrays of this object, so the object has to outlive each use of the
  // view.
  tpf::CatalogueView View() const { return {info, names, count, available}; }
  // A pure row with one variant; mu_ref given.
  void Pure(int r, double M, double R, int muRef, double Tc = 300, double pc = 4000,
            double rhoc = 5) {
    count[r] = 1;
    available[r][0] = 1;
    std::snprintf(names[r], 100, "F%d", r);
    double *p = info[r];
    // Same layout as the built-in rows with one component: the molar mass at position 3, the only
    // variant from position 6 on, and the cp pair 9, 4 at positions 23 and 24.
    const double v[] = {1,  double(r), 1,  M,    R,  0.2,  3,   3,   0,     0,  R, 200, 1,
                        15, Tc,        pc, rhoc, Tc, rhoc, 200, 500, 50000, 15, 9, 4};
    std::copy(std::begin(v), std::end(v), p);
    // The 25 values above end at position 24, so viscosity starts at 25 and conductivity ten
    // places later at 35. With two components both move up by two.
    p[25] = 5;
    p[26] = 1;
    p[27] = muRef;
    p[35] = 6;
    p[36] = 1;
    // The conductivity reference is the row itself, so only the viscosity reference adds blocks.
    p[37] = r;
    p[46] = 1.0;  // Gamma
    p[42] = 0.63;
    p[43] = 1.239;
  }
};

// The expected averages are weighted with the fractions: 0.25 * 40 + 0.75 * 80 = 70 for the molar
// mass and 0.25 * 8 + 0.75 * 9 = 8.75 for R. Two components with different values make a swapped
// pair of fractions visible.
TEST_F(TwoPhaseTest, AveragesAreFormedFromTheFilledComponents) {
  Crafted c;
  c.Pure(1, 40.0, 8.0, 1);
  c.Pure(2, 80.0, 9.0, 2);
  // Row 0: blend of rows 1 and 2 (0.25, 0.75), molar mass, R and R_eos -1.
  c.count[0] = 1;
  c.available[0][0] = 1;
  // The -1 at positions 5, 6 and 12 asks for the average of the components in place of a given
  // molar mass, R and R_eos.
  const double v[] = {2, 1,  2,   0.25, 0.75, -1,  -1, 0.3, 6,   0,     0,  0, -1, 200,
                      1, 15, 310, 4100, 5,    310, 5,  200, 500, 50000, 15, 9, 41};
  std::copy(std::begin(v), std::end(v), c.info[0]);
  // With two components the viscosity section starts at 27, so its reference stands at 29 and that
  // of conductivity at 39. Both name row 0 to keep extra blocks out of the picture.
  c.info[0][27] = 5;
  c.info[0][29] = 0;  // mu_ref itself
  c.info[0][39] = 0;  // lam_ref itself
  c.info[0][48] = 1.0;
  const int k = Create(13);
  // FillBlock is called directly because Create offers no place for a crafted catalogue. The
  // instance supplies the owner, and the result is read from block 0 on.
  tpf::FillBlock(c.View(), 0, 1, 3, k, 0, 0);
  const tpf_props_block &b = B(0);
  EXPECT_EQ(double(b.molar_mass), 0.25 * 40 + 0.75 * 80);
  EXPECT_EQ(double(b.molar_mass_gen), 70.0);
  EXPECT_EQ(double(b.R_gen), 0.25 * 8 + 0.75 * 9);
  EXPECT_EQ(double(b.R_eos), 0.25 * 8 + 0.75 * 9);
  // The averages must be formed before the values derived from them: 1000 * 8.75 / 70 = 125.
  // Working with the -1 entries would give 1000 here.
  EXPECT_NEAR(double(b.R_spec), 1000.0 * 8.75 / 70.0, 1e-12);
  EXPECT_NEAR(b.v_red, 1.0 / (70.0 * 5.0), 1e-16);
  EXPECT_NEAR(b.pr_b, 0.0778 * (1000.0 * 8.75 / 70.0) * 310 / (1000.0 * 4100), 1e-15);
  // The components lie four blocks apart, as in the built-in blends.
  EXPECT_EQ(B(4).row, 1);
  EXPECT_EQ(B(8).row, 2);
}

// Two layouts that do not fit the sixteen blocks or their spacing: a chain of references that is
// too long, and a blend inside a blend. Both must end the run with code 1 and a message.
TEST_F(TwoPhaseTest, FillsThatWouldLeaveTheInstanceBlocksAreRefused) {
  Crafted c;
  // A chain of viscosity references 1 -> 2 -> ... -> 9: each one two blocks on.
  for (int r = 1; r <= 9; ++r) c.Pure(r, 30.0, 8.3, r < 9 ? r + 1 : r);
  const int k = Create(13);
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(tpf::FillBlock(c.View(), 1, 1, 3, k, 0, 0), 1);
  EXPECT_NE(Err().find("past the sixteen blocks of its fluid instance"), std::string::npos)
      << Err();
  // A blend whose component is a blend.
  Crafted d;
  // Row 3 is the one pure fluid. Row 1 is a blend of rows 2 and 3, and row 2 is itself a blend,
  // which is what has to be refused.
  d.Pure(3, 30.0, 8.3, 3);
  d.count[1] = d.count[2] = 1;
  std::snprintf(d.names[1], 100, "F1");
  std::snprintf(d.names[2], 100, "F2");
  d.available[1][0] = d.available[2][0] = 1;
  // The molar mass and gas constants are given as positive numbers, so no averages are requested
  // and the nested blend is the only unusual thing about this row.
  const double blend2[] = {2, 2,  3,   0.5,  0.5, 40,  8.3, 0.2, 6,   0,     0,  0, 8.3, 200,
                           1, 15, 300, 4000, 5,   300, 5,   200, 500, 50000, 15, 9, 41};
  std::copy(std::begin(blend2), std::end(blend2), d.info[1]);
  d.info[1][29] = 1;
  d.info[1][39] = 1;
  d.info[1][48] = 1;
  const double inner[] = {2, 3,  3,   0.5,  0.5, 30,  8.3, 0.2, 6,   0,     0,  0, 8.3, 200,
                          1, 15, 300, 4000, 5,   300, 5,   200, 500, 50000, 15, 9, 41};
  std::copy(std::begin(inner), std::end(inner), d.info[2]);
  d.info[2][29] = 2;
  d.info[2][39] = 2;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(tpf::FillBlock(d.View(), 1, 1, 3, k, 0, 0), 1);
  // The message names the inner blend and its row, not the outer one being filled, so the reader
  // sees which component is at fault.
  EXPECT_NE(Err().find("the blend F2 (row 2) cannot be a component"), std::string::npos) << Err();
}

// The ten user rows are handed out in order, 41 to 50, and the eleventh request ends the run. The
// captured text is compared as a whole, so nothing else may be printed.
TEST_F(TwoPhaseTest, UserFluidRowsAndBlocks) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(tpf_add_user_fluid_(), 41 + i);
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(tpf_add_user_fluid_(), 1);
  EXPECT_EQ(Err(),
            "Maximum number of TPF user fluids (10) has been reached.\nTerminating program.\n");
}

TEST_F(TwoPhaseTest, UserBlockFilledFromUserDataBecomesTheInstanceBlock) {
  EXPECT_EQ(tpf_add_user_fluid_(), 41);
  int block = 41, eos = 1;
  // The values go in by position and in the caller's units. Indices 0 and 5 to 7 are the molar
  // mass, critical pressure in Pa, critical temperature and critical density in kg/m3, the four
  // that are broken one at a time below. The last ten count from 1 to 10 so that a shifted
  // argument shows.
  double v[39] = {18.0, 0.08314, 611.0, 273.16, 999.8, 22.064e6, 647.1, 322.0, 1e8,  1300,
                  1200, 1e8,     270,   1200,   1100,  1e8,      271,   1201,  1101, 0.26,
                  800,  -1,      0.63,  1.239,  1.03,  1.9e-10,  0.05,  2e9,   970,  1,
                  2,    3,       4,     5,      6,     7,        8,     9,     10};
  double *a = v;
  // Each value is passed by its own pointer, 39 in a row, so one left out or doubled moves all
  // that follow.
  init_props_user_(&block, &eos, a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7, a + 8, a + 9,
                   a + 10, a + 11, a + 12, a + 13, a + 14, a + 15, a + 16, a + 17, a + 18, a + 19,
                   a + 20, a + 21, a + 22, a + 23, a + 24, a + 25, a + 26, a + 27, a + 28, a + 29,
                   a + 30, a + 31, a + 32, a + 33, a + 34, a + 35, a + 36, a + 37, a + 38);
  // An instance in between gives the user fluid a first block behind other data, and its row is
  // checked again after the fill.
  const int sentinel = Create(13);
  // Number 42 is user row 41, since numbers count from 1. The tag and owner are set by this step,
  // while the properties come from init_props_user_.
  const int k = Create(42, 1, 77);
  const tpf_props_block &b = B(F(k).first_block);
  EXPECT_EQ(b.tag, 77);
  EXPECT_EQ(b.owner, k);
  EXPECT_EQ(b.row, 41);
  EXPECT_EQ(b.eos_code, 1);
  EXPECT_EQ(b.eos_rank, -1);
  // The gas constant is scaled by 100 on the way in: 0.08314 becomes 8.314.
  EXPECT_NEAR(double(b.R_eos), 8.314, 1e-12);
  // Blocks keep pressures in kPa and densities per mole, so 22.064e6 Pa becomes 22064, 611 Pa
  // becomes 0.611, and 322 kg/m3 is divided by the molar mass 18.
  EXPECT_DOUBLE_EQ(b.p_c, 22064.0);
  EXPECT_DOUBLE_EQ(b.rho_c, 322.0 / 18.0);
  EXPECT_DOUBLE_EQ(b.p_t, 0.611);
  EXPECT_EQ(b.T_min_eos, 273.16);
  EXPECT_EQ(b.T_red, -1.0);
  // The reducing density of -1 goes through the same formula as a real one, 1 / (18 * -1), so the
  // result is negative and is no usable volume.
  EXPECT_DOUBLE_EQ(b.v_red, -1.0 / 18.0);
  // A user fluid is its own viscosity reference, and -1 in the second component place marks it as
  // unused.
  EXPECT_EQ(b.mu_ref, 41);
  EXPECT_EQ(b.comp_row[1], -1);
  EXPECT_DOUBLE_EQ(b.crit_inv_Gamma, 1.0 / 0.05);
  // The tenth extra value is the last argument of the call, so finding it here confirms the order
  // of the whole tail.
  EXPECT_EQ(b.transport_extra[9], 10.0);
  const double R = double(b.R_eos);
  EXPECT_NEAR(b.pr_a, 0.45724 * R * R * 647.1 * 647.1 / (1000.0 * 18.0 * 18.0 * 22064.0), 1e-12);
  EXPECT_NEAR(b.pr_b, 0.0778 * R * 647.1 / (22064.0 * 18.0), 1e-15);
  EXPECT_EQ(B(F(sentinel).first_block).row, 12);
  // A non-positive molar mass or critical value is refused.
  const struct {
    // Position in the value list, the bad value, and the part of the message that must name it.
    // The message shows the number in the caller's units, Pa and kg/m3, not in those of the block.
    int index;
    double value;
    const char *text;
  } bad[] = {{0, 0.0, "M 0 g/mol"},
             {5, -1.0, "p_c -1 Pa"},
             {6, 0.0, "T_c 0 K"},
             {7, -3.0, "rho_c -3 kg/m3"}};
  for (const auto &c : bad) {
    double w[39];
    // Each case starts from a fresh copy of the good values, so exactly one entry is wrong and the
    // message can only be about that one.
    std::copy(std::begin(v), std::end(v), w);
    w[c.index] = c.value;
    double *p = w;
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(
        init_props_user_(&block, &eos, p, p + 1, p + 2, p + 3, p + 4, p + 5, p + 6, p + 7, p + 8,
                         p + 9, p + 10, p + 11, p + 12, p + 13, p + 14, p + 15, p + 16, p + 17,
                         p + 18, p + 19, p + 20, p + 21, p + 22, p + 23, p + 24, p + 25, p + 26,
                         p + 27, p + 28, p + 29, p + 30, p + 31, p + 32, p + 33, p + 34, p + 35,
                         p + 36, p + 37, p + 38),
        1);
    EXPECT_NE(Err().find(c.text), std::string::npos) << Err();
  }
}

// The refusal must come before a user row is counted. After four refused calls the next
// tpf_add_user_fluid_ still returns 41, the first user row.
TEST_F(TwoPhaseTest, UserFluidCodesOtherThanMbwrAndSimpleFluidAreRefused) {
  for (int code : {0, 3, 5, 6}) {
    // The other codes stay the same throughout, so only the equation code differs between the
    // calls, and the message has to quote it.
    int eos = code, cp = 9, mu = 1, lam = 1, sig = 1;
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(tpf_set_user_fluid_(nullptr, &eos, &cp, &mu, &lam, &sig), 1);
    EXPECT_NE(Err().find("tpf_set_user_fluid_: equation-of-state code " + std::to_string(code)),
              std::string::npos);
  }
  // Nothing was counted.
  EXPECT_EQ(tpf_add_user_fluid_(), 41);
}
}  // namespace
