// Response-surface models against closed forms and finite differences.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "runtime/tables/tables.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using ResponseSurfaces = TablesTest;

// Coefficient blocks laid out as the reader hands them over.
struct Blocks {
  int rows, cols;
  // Indexed by response, row and column. The two vectors below hold only pointers into this
  // storage, which Get builds anew on each call.
  std::vector<std::vector<std::vector<double>>> data;
  std::vector<std::vector<double *>> rowPtrs;
  std::vector<double **> blockPtrs;
  Blocks(int responses, int r, int c)
      : rows(r),
        cols(c),
        data(responses, std::vector<std::vector<double>>(r, std::vector<double>(c))) {}
  // All of rowPtrs is sized first, and the pointer to a response's row table is taken only after
  // its last push_back, since growing the vector could move it. The result holds until the next
  // Get or until data is given new rows, so coefficients are set before Init.
  double ***Get() {
    rowPtrs.assign(data.size(), {});
    blockPtrs.clear();
    for (std::size_t k = 0; k < data.size(); ++k) {
      for (auto &row : data[k]) rowPtrs[k].push_back(row.data());
      blockPtrs.push_back(rowPtrs[k].data());
    }
    return blockPtrs.data();
  }
};

// Returns the handle of the new surface. The tests below use type 0 for a first-order surface, 2
// for a quadratic one, and 3 or 4 for a full polynomial of that order.
int Init(int type, int F, Blocks &b) {
  int responses = static_cast<int>(b.data.size());
  return rsminit_(&type, &F, &responses, b.Get(), nullptr, nullptr);
}

TEST_F(ResponseSurfaces, QuadraticFormOfOneFactor) {
  const double a = 1.5, bb = -0.5, c = 2.0;
  Blocks b(1, 2, 2);
  // The surface is the product (1, x) M (1, x), so the off-diagonal entry counts twice. At x = 3
  // this gives 1.5 - 3 + 18 = 16.5, with first derivative -1 + 12 = 11 and second derivative 4.
  b.data[0] = {{a, bb}, {bb, c}};
  // Responses and axes are counted from 1, while handles start at 0.
  int h = Init(2, 1, b), r = 1, axis = 1, axes[2] = {1, 1};
  ASSERT_EQ(h, 0);
  for (double x : {-2.0, 0.0, 0.7, 3.0}) {
    double out = 0;
    ASSERT_EQ(rsmeval_(&h, &r, &x, &out), 1);
    EXPECT_DOUBLE_EQ(out, a + 2 * bb * x + c * x * x);
    ASSERT_EQ(rsmevald_(&h, &r, &axis, &x, &out), 1);
    EXPECT_DOUBLE_EQ(out, 2 * bb + 2 * c * x);
    ASSERT_EQ(rsmevald2_(&h, &r, axes, &x, &out), 1);
    EXPECT_DOUBLE_EQ(out, 2 * c);
  }
}

TEST_F(ResponseSurfaces, FirstOrderSurface) {
  Blocks b(1, 3, 3);
  // Only the first row of the 3 x 3 block is filled: the constant, then one slope for each factor.
  // The value at (1.25, 4) is 0.5 + 2.5 - 12 = -9.
  b.data[0][0] = {0.5, 2.0, -3.0};
  int h = Init(0, 2, b), r = 1, axis = 2;
  double x[2] = {1.25, 4.0}, out = 0;
  ASSERT_EQ(rsmeval_(&h, &r, x, &out), 1);
  EXPECT_DOUBLE_EQ(out, 0.5 + 2.0 * 1.25 - 3.0 * 4.0);
  ASSERT_EQ(rsmevald_(&h, &r, &axis, x, &out), 1);
  EXPECT_DOUBLE_EQ(out, -3.0);
}

TEST_F(ResponseSurfaces, SingleMonomialsOfOrderThree) {
  struct Case {
    int monomial;
    std::function<double(double, double)> value, d1, d2, d11, d12;
  } cases[] = {
      {6, [](double x1, double) { return x1 * x1 * x1; },
       [](double x1, double) { return 3 * x1 * x1; }, [](double, double) { return 0.0; },
       [](double x1, double) { return 6 * x1; }, [](double, double) { return 0.0; }},
      {7, [](double x1, double x2) { return x1 * x1 * x2; },
       [](double x1, double x2) { return 2 * x1 * x2; }, [](double x1, double) { return x1 * x1; },
       [](double, double x2) { return 2 * x2; }, [](double x1, double) { return 2 * x1; }},
  };
  EXPECT_EQ(rsmGetNewInputDim(2, 3), 9);
  for (const Case &c : cases) {
    Blocks b(1, 10, 1);
    // A single coefficient of 1 among zeros isolates one monomial. The rows follow the index
    // sequences 000, 001, 002, 011, 012, 022, 111, 112, 122, 222, so row 6 is x1 cubed and row 7
    // is x1 squared times x2.
    b.data[0][c.monomial][0] = 1.0;
    int h = Init(3, 2, b), r = 1, a1 = 1, a2 = 2, a11[2] = {1, 1}, a12[2] = {1, 2};
    double x[2] = {1.7, -0.6}, out = 0;
    rsmeval_(&h, &r, x, &out);
    EXPECT_DOUBLE_EQ(out, c.value(x[0], x[1]));
    rsmevald_(&h, &r, &a1, x, &out);
    EXPECT_DOUBLE_EQ(out, c.d1(x[0], x[1]));
    rsmevald_(&h, &r, &a2, x, &out);
    EXPECT_DOUBLE_EQ(out, c.d2(x[0], x[1]));
    rsmevald2_(&h, &r, a11, x, &out);
    EXPECT_DOUBLE_EQ(out, c.d11(x[0], x[1]));
    rsmevald2_(&h, &r, a12, x, &out);
    EXPECT_DOUBLE_EQ(out, c.d12(x[0], x[1]));
    rsmfree_(&h);
  }
}

// Exponents of the monomials of degree at most K in F factors, in the order
// of the non-decreasing index sequences (0 for the constant), built by
// recursion.
void Sequences(int F, int K, int from, std::vector<int> &seq, std::vector<std::vector<int>> &out) {
  if (static_cast<int>(seq.size()) == K) {
    // Turns a full sequence into exponents: with three factors, (0, 0, 1, 3) becomes (1, 0, 1),
    // the monomial x1 * x3. The zeros fill up the lower degrees.
    std::vector<int> e(F, 0);
    for (int j : seq)
      if (j > 0) ++e[j - 1];
    out.push_back(e);
    return;
  }
  // Starting at the previous index keeps the sequence from decreasing, so each monomial comes up
  // once and in the order of the coefficient rows.
  for (int j = from; j <= F; ++j) {
    seq.push_back(j);
    Sequences(F, K, j, seq, out);
    seq.pop_back();
  }
}

TEST_F(ResponseSurfaces, FullPolynomialAgainstExponentForm) {
  const int F = 3, K = 4, responses = 2;
  std::vector<std::vector<int>> exps;
  std::vector<int> seq;
  Sequences(F, K, 0, seq, exps);
  const int R = static_cast<int>(exps.size());
  ASSERT_EQ(R, rsmGetNewInputDim(F, K) + 1);  // 35 terms
  // The fixed seed gives the same coefficients on every run, so a failure can be repeated.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(-1, 1);
  Blocks b(responses, R, 1);
  for (auto &block : b.data)
    for (auto &row : block) row[0] = dist(gen);
  int h = Init(K, F, b);
  ASSERT_GE(h, 0);
  const double x[F] = {0.8, -1.3, 0.45};
  // d^(dk+dl) of the polynomial of response r along factors k and l (or none).
  auto exact = [&](int r, int k, int l) {
    double sum = 0;
    for (int m = 0; m < R; ++m) {
      // A copy, because differentiation lowers the exponents and the next call needs the original
      // ones.
      std::vector<int> e = exps[m];
      double coef = b.data[r][m][0];
      for (int f : {k, l}) {
        if (f < 0) continue;
        // Applies the power rule once for each factor given: a cube derived twice along the same
        // factor gets 3 * 2 = 6 and exponent 1. An exponent of 0 makes the term vanish and is not
        // lowered further, which would bring in a negative power.
        coef *= e[f];
        if (e[f] > 0) --e[f];
      }
      double term = coef;
      for (int f = 0; f < F; ++f) term *= std::pow(x[f], e[f]);
      sum += term;
    }
    return sum;
  };
  // The index -1 asks for all responses at once. The results then come response by response: 3
  // first derivatives and 3 * 4 / 2 = 6 second derivatives for each.
  int all = -1;
  double values[responses], firsts[responses * F], seconds[responses * 6];
  double xv[F] = {x[0], x[1], x[2]};
  ASSERT_EQ(rsmeval_(&h, &all, xv, values), 1);
  ASSERT_EQ(rsmevalalld_(&h, &all, xv, firsts), 1);
  ASSERT_EQ(rsmevalalld2_(&h, &all, xv, seconds), 1);
  for (int r = 0; r < responses; ++r) {
    EXPECT_NEAR(values[r], exact(r, -1, -1), 1e-13);
    // Walks the packed second derivatives in the order (0,0), (0,1), (0,2), (1,1), (1,2), (2,2),
    // in step with the two loops below.
    int i = 0;
    for (int k = 0; k < F; ++k) {
      EXPECT_NEAR(firsts[r * F + k], exact(r, k, -1), 1e-13);
      for (int l = k; l < F; ++l, ++i)
        EXPECT_NEAR(seconds[r * 6 + i], exact(r, k, l), 1e-12) << k << l;
    }
  }
}

// The count is the binomial of F + K over K, less the constant. Order 0 leaves the constant alone
// and so gives 0.
TEST_F(ResponseSurfaces, InputDimension) {
  EXPECT_EQ(rsmGetNewInputDim(2, 3), 9);
  EXPECT_EQ(rsmGetNewInputDim(3, 2), 9);
  EXPECT_EQ(rsmGetNewInputDim(5, 1), 5);
  EXPECT_EQ(rsmGetNewInputDim(5, 0), 0);
  EXPECT_EQ(rsmGetNewInputDim(40, 40), -1);  // does not fit an int
}

TEST_F(ResponseSurfaces, HandlesAndArguments) {
  Blocks b(2, 2, 2);
  b.data[0] = {{1, 0}, {0, 0}};
  b.data[1] = {{2, 0}, {0, 0}};
  int h = Init(2, 1, b);
  double x = 0.5, out[2] = {-9, -9};
  // With two responses the valid indices are 1, 2 and -1 for all, so these values lie just outside
  // on each side.
  for (int bad : {0, -2, 3}) {
    ClearOutput();
    EXPECT_EQ(rsmeval_(&h, &bad, &x, out), 0);
    EXPECT_EQ(Err(),
              "\n\nCall to rsmeval with invalid response index " + std::to_string(bad) + "\n");
  }
  // A refused call must leave the output buffer as it was.
  EXPECT_EQ(out[0], -9);
  // The surface has one factor, so axis 2 is too high, and the pair {1, 0} is wrong only in its
  // second entry, which the message has to name.
  int all = -1, axis = 2, axes[2] = {1, 0};
  ASSERT_EQ(rsmeval_(&h, &all, &x, out), 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(rsmevald_(&h, &all, &axis, &x, out), 0);
  EXPECT_NE(Err().find("\n\nCall to rsmevald with invalid axis direction 2\n"), std::string::npos);
  EXPECT_EQ(rsmevald2_(&h, &all, axes, &x, out), 0);
  EXPECT_NE(Err().find("\n\nCall to rsmevald2 with invalid second axis direction 0\n"),
            std::string::npos);
  int nine = 9;
  EXPECT_EQ(rsmevalalld2_(&nine, &all, &x, out), 0);
  EXPECT_NE(Err().find("\n\nCall to rsmevalalld2 with invalid index 9\n"), std::string::npos);

  // A freed slot is reused and is no longer evaluated.
  int second = Init(2, 1, b);
  // The first surface still occupies slot 0, so the second gets the next handle. After the release
  // below, the last call must get 0 again.
  EXPECT_EQ(second, 1);
  rsmfree_(&h);
  rsmfree_(&h);  // a second release does nothing
  EXPECT_EQ(rsmeval_(&h, &all, &x, out), 0);
  EXPECT_EQ(Init(2, 1, b), 0);
}

TEST_F(ResponseSurfaces, FromAFile) {
  int F = 0, responses = 0, type = 0;
  double ***blocks = nullptr;
  ASSERT_EQ(rsmread_(Fixture("surface.rsm").c_str(), &F, &responses, nullptr, nullptr, &blocks,
                     nullptr, nullptr, &type),
            1);
  int h = rsminit_(&type, &F, &responses, blocks, nullptr, nullptr);
  // The blocks are released before the first evaluation, so the surface has to work from data of
  // its own.
  rsmfreelist_(&type, &F, &responses, blocks);
  ASSERT_GE(h, 0);
  int all = -1;
  double x[2] = {1, 2}, out[2];
  // At (1, 2) the first response adds up to 1 + 4 + 12 + 4 + 2 + 24 = 47.
  ASSERT_EQ(rsmeval_(&h, &all, x, out), 1);
  // 1 + 4 x1 + 6 x2 + 4 x1^2 + x1 x2 + 6 x2^2 and 2 x1
  EXPECT_DOUBLE_EQ(out[0], 47);
  EXPECT_DOUBLE_EQ(out[1], 2);
}

}  // namespace
}  // namespace tables_test
