// Response-surface models: a quadratic form in (1, x1..xF) or a polynomial of
// order K in the factors, one coefficient block per response.
#include "runtime/tables/response_surface.h"

#include <cstdlib>
#include <limits>
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"

namespace tvk::tables {
namespace {

// Keeps fitted models in rsm_list and evaluates them and their first and second derivatives by
// handle, the handle being the index in that list. rsminit_ copies the caller's blocks into a
// ResponseSurface and, for the polynomial form, tabulates the exponents of each monomial. An
// evaluation passes Checked, then BuildInput fills the record's work vector for the wanted
// derivative order, and ForResponses applies Value, FirstDerivative or SecondDerivative to one
// response or to all. The derivative sums pair that vector with the coefficients by position
// alone, so both must come from the same WalkMonomials order. rsmfree_ empties a slot for reuse,
// and FreeAllRSM drops the whole list at the end of the run.
constexpr int kMaxRsmTerms = 1 << 22;

struct ResponseSurface {
  int type = -1;
  int factors = 0;
  int responses = 0;
  std::vector<std::string> factorNames, responseNames;
  std::vector<double> coefficients;  // responses x R x C
  // False marks a free slot, which Checked refuses and rsminit_ may fill again.
  bool inUse = false;
  std::vector<double> input;  // R: the work vector of the last evaluation
  // A block has R rows and C columns: F+1 by F+1 for the quadratic form, one row per monomial and
  // a single column for the polynomial form.
  int R = 0;
  int C = 0;
  int order = 0;              // K of the polynomial form
  std::vector<int> power;     // F x R: exponent of factor f+1 in monomial m
  std::vector<int> sequence;  // K: work sequence of the monomial walk
  int handle = 0;

  // A quadratic type without factors has a 1 x 1 block and also counts as polynomial; its only
  // monomial is the constant, so both forms give the same value.
  bool Polynomial() const { return C == 1; }
  const double *Block(int r) const {
    return coefficients.data() + static_cast<std::size_t>(r) * R * C;
  }
  int Power(int f, int m) const { return power[static_cast<std::size_t>(f) * R + m]; }
};

std::vector<ResponseSurface> rsm_list;
bool registered = false;

// Clearing the flag lets a later rsminit_ install this release again.
void FreeAllRSM(int, int) {
  std::vector<ResponseSurface>().swap(rsm_list);
  registered = false;
}

// Walks the non-decreasing sequences of length L over 0..F in lexicographic
// order; calls visit(sequence) for each.
template <class Visit>
void WalkMonomials(std::vector<int> &seq, int L, int F, Visit visit) {
  for (int i = 0; i < L; ++i) seq[i] = 0;
  for (;;) {
    visit();
    // The rightmost entry below F is raised and the entries after it are set to the same value,
    // which keeps the sequence non-decreasing: with F = 2, 0 2 2 is followed by 1 1 1. When every
    // entry is F the walk ends. A length of 0 still gives one visit, the constant monomial.
    int p = L - 1;
    while (p >= 0 && seq[p] == F) --p;
    if (p < 0) return;
    ++seq[p];
    for (int q = p + 1; q < L; ++q) seq[q] = seq[p];
  }
}

// Fills the input vector for derivative order d.
void BuildInput(ResponseSurface &s, const double *x, int d) {
  if (!s.Polynomial()) {
    s.input[0] = 1.0;
    for (int f = 0; f < s.factors; ++f) s.input[f + 1] = x[f];
    return;
  }
  // Each differentiation lowers the degree by one, so the vector then needs only the monomials of
  // degree up to K - d. They fill the front of input, which is sized for d = 0.
  const int L = s.order - d;
  int m = 0;
  WalkMonomials(s.sequence, L, s.factors, [&] {
    // A 0 in the sequence stands for the factor 1, so sequences of one fixed length cover all
    // lower degrees too: 0 1 2 gives x1 * x2.
    double product = 1.0;
    for (int i = 0; i < L; ++i)
      if (s.sequence[i] > 0) product *= x[s.sequence[i] - 1];
    s.input[m++] = product;
  });
}

// Expects input built with d = 0. The quadratic form is v'Bv over the full block, which need not
// be symmetric.
double Value(const ResponseSurface &s, int r) {
  const double *c = s.Block(r);
  const double *v = s.input.data();
  double y = 0.0;
  if (s.Polynomial()) {
    for (int m = 0; m < s.R; ++m) y += c[m] * v[m];
    return y;
  }
  for (int i = 0; i < s.R; ++i) {
    double t = 0.0;
    for (int j = 0; j < s.C; ++j) t += c[i * s.C + j] * v[j];
    y += t * v[i];
  }
  return y;
}

// Expects input built with d = 1. For the quadratic form, row and column k+1 are added because the
// block may be asymmetric: with rows (2, 3) and (0, 4) and x = 5, the result is 3 * 1 + 8 * 5 =
// 43, the slope of 2 + 3x + 4x^2.
double FirstDerivative(const ResponseSurface &s, int r, int k) {
  const double *c = s.Block(r);
  const double *v = s.input.data();
  double y = 0.0;
  if (s.Polynomial()) {
    // Taking one factor k out of the monomials that contain it leaves the monomials of degree up
    // to K - 1 in the same walk order, so i advances only on those. With one factor and K = 3, the
    // powers 1, 2, 3 meet the inputs 1, x, x^2.
    int i = 0;
    for (int m = 0; m < s.R; ++m) {
      const int p = s.Power(k, m);
      if (p > 0) y += v[i++] * c[m] * p;
    }
    return y;
  }
  for (int i = 0; i < s.R; ++i) y += (c[(k + 1) * s.C + i] + c[i * s.C + k + 1]) * v[i];
  return y;
}

// The quadratic form has constant second derivatives and reads no input; for k = l the sum is
// twice the diagonal entry. The polynomial form expects input built with d = 2 and pairs it with
// the monomials that survive both differentiations, in walk order.
double SecondDerivative(const ResponseSurface &s, int r, int k, int l) {
  const double *c = s.Block(r);
  if (!s.Polynomial()) return c[(k + 1) * s.C + l + 1] + c[(l + 1) * s.C + k + 1];
  const double *v = s.input.data();
  double y = 0.0;
  int i = 0;
  for (int m = 0; m < s.R; ++m) {
    const int pk = s.Power(k, m);
    if (k != l) {
      const int pl = s.Power(l, m);
      if (pk * pl != 0) y += v[i++] * c[m] * pk * pl;
    } else if (pk > 1) {
      y += v[i++] * c[m] * pk * (pk - 1);
    }
  }
  return y;
}

// Checks of the evaluation functions; null after the message.
ResponseSurface *Checked(const char *fn, int handle, int response) {
  if (handle < 0 || handle >= static_cast<int>(rsm_list.size()) || !rsm_list[handle].inUse) {
    tvkfprintf(stderr, "\n\nCall to %s with invalid index %d\n", fn, handle);
    return nullptr;
  }
  ResponseSurface &s = rsm_list[handle];
  // Responses count from 1, and -1 selects all of them.
  if (response != -1 && (response < 1 || response > s.responses)) {
    tvkfprintf(stderr, "\n\nCall to %s with invalid response index %d\n", fn, response);
    return nullptr;
  }
  return &s;
}

// Calls f(r, out) for the selected response or for all, advancing out by
// stride per response.
template <class F>
void ForResponses(const ResponseSurface &s, int response, double *out, int stride, F f) {
  // A single response is written at out itself, not at its position among all responses.
  if (response != -1) {
    f(response - 1, out);
    return;
  }
  for (int r = 0; r < s.responses; ++r) f(r, out + static_cast<std::size_t>(r) * stride);
}

}  // namespace

bool RsmBlockShape(int type, int factorCount, int *rows, int *columns) {
  if (type < 0 || factorCount < 0) return false;
  if (type <= 2) {
    // This bounds a quadratic block to 2048 x 2048 entries, the same number as kMaxRsmTerms.
    if (factorCount + 1 > 2048) return false;
    *rows = *columns = factorCount + 1;
    return true;
  }
  // The count leaves out the constant term, hence the added row: two factors and order 3 give 9 +
  // 1 = 10 rows.
  const int T = rsmGetNewInputDim(factorCount, type);
  if (T < 0 || T + 1 > kMaxRsmTerms) return false;
  *rows = T + 1;
  *columns = 1;
  return true;
}

}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

int rsmGetNewInputDim(int F, int K) {
  if (F < 0 || K <= 0) return 0;
  // binomial(F + K, K) - 1, built over the smaller of F and K (the loop stays
  // short for a huge order or factor count): with a the larger one,
  // C(a + i, i) = C(a + i - 1, i - 1) (a + i) / i.
  const unsigned long long a = static_cast<unsigned long long>(std::max(F, K));
  const unsigned long long b = static_cast<unsigned long long>(std::min(F, K));
  unsigned long long c = 1;
  for (unsigned long long i = 1; i <= b; ++i) {
    const unsigned long long factor = a + i;
    if (c > std::numeric_limits<unsigned long long>::max() / factor) return -1;
    // The division is exact because c stays a binomial coefficient at each step: for F = 2, K = 3
    // it runs 1, 4, 10. As a >= i, each step at least doubles c, so the limit below ends the loop
    // within 31 steps.
    c = c * factor / i;
    if (c > 2147483647ULL) return -1;
  }
  return static_cast<int>(c - 1);
}

int rsminit_(int *type, int *factorCount, int *responseCount, double ***blocks, char **factorNames,
             char **responseNames) {
  int R = 0, C = 0;
  // The block pointers and their R row pointers are checked for null; that each row holds C values
  // is left to the caller.
  bool ok = type && factorCount && responseCount && blocks && *responseCount >= 1 &&
            RsmBlockShape(*type, *factorCount, &R, &C);
  for (int r = 0; ok && r < *responseCount; ++r) {
    ok = blocks[r] != nullptr;
    for (int i = 0; ok && i < R; ++i) ok = blocks[r][i] != nullptr;
  }
  if (!ok) {
    tvkfprintf(stderr, "\nUnable to initialize response surface.\n");
    return -1;
  }
  // The lowest free slot is taken before the list grows, so the handle of a freed model can come
  // back for a new one.
  int handle = 0;
  while (handle < static_cast<int>(rsm_list.size()) && rsm_list[handle].inUse) ++handle;
  try {
    // The record is filled aside and moved into the list last, so a failed allocation leaves no
    // half-built model in use.
    ResponseSurface s;
    s.type = *type;
    s.factors = *factorCount;
    s.responses = *responseCount;
    s.R = R;
    s.C = C;
    s.order = C == 1 ? *type : 0;
    s.input.assign(static_cast<std::size_t>(R), 0.0);
    // The values are copied, so the caller keeps its blocks and may release them afterwards.
    s.coefficients.resize(static_cast<std::size_t>(s.responses) * R * C);
    for (int r = 0; r < s.responses; ++r)
      for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j)
          s.coefficients[(static_cast<std::size_t>(r) * R + i) * C + j] = blocks[r][i][j];
    if (factorNames)
      for (int f = 0; f < s.factors; ++f)
        s.factorNames.emplace_back(factorNames[f] ? factorNames[f] : "");
    if (responseNames)
      for (int r = 0; r < s.responses; ++r)
        s.responseNames.emplace_back(responseNames[r] ? responseNames[r] : "");
    if (s.Polynomial()) {
      s.power.assign(static_cast<std::size_t>(s.factors) * R, 0);
      s.sequence.assign(static_cast<std::size_t>(s.order), 0);
      int m = 0;
      // This walk fixes the meaning of coefficient m: its exponents are counted from the m-th
      // sequence, and the evaluations rely on the same order.
      WalkMonomials(s.sequence, s.order, s.factors, [&] {
        for (int i = 0; i < s.order; ++i)
          if (s.sequence[i] > 0) ++s.power[static_cast<std::size_t>(s.sequence[i] - 1) * R + m];
        ++m;
      });
    }
    s.inUse = true;
    s.handle = handle;
    if (!registered) {
      TvkInstallAtEnd(FreeAllRSM, 0);
      registered = true;
    }
    if (handle == static_cast<int>(rsm_list.size()))
      rsm_list.push_back(std::move(s));
    else
      rsm_list[handle] = std::move(s);
  } catch (const std::bad_alloc &) {
    MemoryError("CreateRsmSpace");
  }
  return handle;
}

int rsmeval_(int *handle, int *response, double *x, double *out) {
  ResponseSurface *s = Checked("rsmeval", *handle, *response);
  if (!s) return 0;
  BuildInput(*s, x, 0);
  ForResponses(*s, *response, out, 1, [&](int r, double *o) { *o = Value(*s, r); });
  return 1;
}

int rsmevald_(int *handle, int *response, int *axis, double *x, double *out) {
  ResponseSurface *s = Checked("rsmevald", *handle, *response);
  if (!s) return 0;
  if (*axis < 1 || *axis > s->factors) {
    tvkfprintf(stderr, "\n\nCall to rsmevald with invalid axis direction %d\n", *axis);
    return 0;
  }
  BuildInput(*s, x, 1);
  ForResponses(*s, *response, out, 1,
               [&](int r, double *o) { *o = FirstDerivative(*s, r, *axis - 1); });
  return 1;
}

int rsmevald2_(int *handle, int *response, int *axes, double *x, double *out) {
  ResponseSurface *s = Checked("rsmevald2", *handle, *response);
  if (!s) return 0;
  if (axes[0] < 1 || axes[0] > s->factors) {
    tvkfprintf(stderr, "\n\nCall to rsmevald2 with invalid first axis direction %d\n", axes[0]);
    return 0;
  }
  if (axes[1] < 1 || axes[1] > s->factors) {
    tvkfprintf(stderr, "\n\nCall to rsmevald2 with invalid second axis direction %d\n", axes[1]);
    return 0;
  }
  // The quadratic second derivative does not depend on x, so the vector is needed only for the
  // polynomial form.
  if (s->Polynomial()) BuildInput(*s, x, 2);
  ForResponses(*s, *response, out, 1,
               [&](int r, double *o) { *o = SecondDerivative(*s, r, axes[0] - 1, axes[1] - 1); });
  return 1;
}

int rsmevalalld_(int *handle, int *response, double *x, double *out) {
  ResponseSurface *s = Checked("rsmevalalld", *handle, *response);
  if (!s) return 0;
  BuildInput(*s, x, 1);
  // The derivatives by all factors lie together per response: with 3 factors, the second response
  // starts at out[3].
  ForResponses(*s, *response, out, s->factors, [&](int r, double *o) {
    for (int k = 0; k < s->factors; ++k) o[k] = FirstDerivative(*s, r, k);
  });
  return 1;
}

int rsmevalalld2_(int *handle, int *response, double *x, double *out) {
  ResponseSurface *s = Checked("rsmevalalld2", *handle, *response);
  if (!s) return 0;
  if (s->Polynomial()) BuildInput(*s, x, 2);
  const int F = s->factors;
  // Only the pairs with l >= k are written, as the matrix is symmetric: 3 factors give 6 values
  // per response, in the order 11, 12, 13, 22, 23, 33.
  ForResponses(*s, *response, out, F * (F + 1) / 2, [&](int r, double *o) {
    int i = 0;
    for (int k = 0; k < F; ++k)
      for (int l = k; l < F; ++l) o[i++] = SecondDerivative(*s, r, k, l);
  });
  return 1;
}

void rsmfree_(int *handle) {
  if (*handle < 0 || *handle >= static_cast<int>(rsm_list.size())) {
    tvkfprintf(stderr, "\n\nCall to rsmfree with invalid index %d\n", *handle);
    return;
  }
  // The slot stays in the list, since removing it would shift the handles of the models behind it.
  // Freeing a slot that is already free does nothing.
  ResponseSurface &s = rsm_list[*handle];
  if (!s.inUse) return;
  ResponseSurface freed;
  freed.handle = *handle;
  s = std::move(freed);
}

void rsmfreelist_(int *type, int *factorCount, int *responseCount, double ***blocks) {
  if (!blocks) return;
  int R = 0, C = 0;
  // The number of rows is not stored with the blocks, so type and factor count must be the ones
  // the blocks were allocated for.
  const bool shaped = RsmBlockShape(*type, *factorCount, &R, &C);
  for (int r = 0; r < *responseCount; ++r) {
    if (!blocks[r]) continue;
    if (shaped)
      for (int i = 0; i < R; ++i) std::free(blocks[r][i]);
    std::free(blocks[r]);
  }
  std::free(blocks);
}

}  // extern "C"
