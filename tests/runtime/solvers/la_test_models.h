// Test doubles for the linearisation tests: implicit and explicit models
// that keep their unknowns, control and observer variables in the variable
// array and evaluate like generated code (states copied in, submodels in
// order, the perturbation step after each while the flag is 5), a fixture
// with a circuit in a temporary directory, a reader of implicit-model
// result files and a small dense solver for the expected matrices.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "tests/runtime/kernel/kernel_fixture.h"
#include "runtime/solvers/eliminate_algebraic.h"
#include "runtime/solvers/la_files.h"
#include "runtime/solvers/linearise_dae.h"
#include "runtime/solvers/linearise_ode.h"
#include "runtime/solvers/sparse_matrix.h"

namespace latest {

// Row-major dense matrix.
struct Mat {
  int rows = 0, cols = 0;
  std::vector<double> v;
  Mat() = default;
  Mat(int r, int c, std::vector<double> values = {}) : rows(r), cols(c), v(std::move(values)) {
    if (v.empty()) v.assign(static_cast<size_t>(r) * c, 0.0);
  }
  double &operator()(int r, int c) { return v[static_cast<size_t>(r) * cols + c]; }
  double operator()(int r, int c) const { return v[static_cast<size_t>(r) * cols + c]; }
};

inline Mat Mul(const Mat &a, const Mat &b) {
  Mat c(a.rows, b.cols);
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < b.cols; ++j)
      for (int k = 0; k < a.cols; ++k) c(i, j) += a(i, k) * b(k, j);
  return c;
}
inline Mat Add(const Mat &a, const Mat &b) {
  Mat c = a;
  for (size_t k = 0; k < c.v.size(); ++k) c.v[k] += b.v[k];
  return c;
}

// a^-1 b by Gauss-Jordan elimination with partial pivoting.
inline Mat Solve(Mat a, Mat b) {
  const int n = a.rows;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int r = k + 1; r < n; ++r)
      if (std::fabs(a(r, k)) > std::fabs(a(p, k))) p = r;
    for (int c = 0; c < n; ++c) std::swap(a(k, c), a(p, c));
    for (int c = 0; c < b.cols; ++c) std::swap(b(k, c), b(p, c));
    const double d = a(k, k);
    for (int c = 0; c < n; ++c) a(k, c) /= d;
    for (int c = 0; c < b.cols; ++c) b(k, c) /= d;
    for (int r = 0; r < n; ++r) {
      if (r == k) continue;
      const double f = a(r, k);
      for (int c = 0; c < n; ++c) a(r, c) -= f * a(k, c);
      for (int c = 0; c < b.cols; ++c) b(r, c) -= f * b(k, c);
    }
  }
  return b;
}

// Rows and columns of m taken by index lists.
inline Mat Pick(const Mat &m, const std::vector<int> &rows, const std::vector<int> &cols) {
  Mat r(static_cast<int>(rows.size()), static_cast<int>(cols.size()));
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < cols.size(); ++j)
      r(static_cast<int>(i), static_cast<int>(j)) = m(rows[i], cols[j]);
  return r;
}

// Element (r, c) of a container of either kind.
inline double Element(const SparseMatrix *m, int r, int c) {
  return m->sparse ? GetMatValue(m, r, c) : m->dense[static_cast<size_t>(c) * m->nrows + r];
}

inline SparseMatrix *Container(const Mat &m, int sparse) {
  SparseMatrix *s = GetSparseMatrixPtr(m.cols, m.rows, sparse);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) {
      if (sparse)
        SetMatValue(s, r, c, m(r, c));
      else
        s->dense[static_cast<size_t>(c) * m.rows + r] = m(r, c);
    }
  return s;
}

inline Mat FromContainer(const SparseMatrix *m) {
  if (!m) return Mat();
  Mat r(m->nrows, m->ncols);
  for (int i = 0; i < m->nrows; ++i)
    for (int j = 0; j < m->ncols; ++j) r(i, j) = Element(m, i, j);
  return r;
}

inline void ExpectNear(const Mat &got, const Mat &want, double tol, const std::string &what) {
  ASSERT_EQ(got.rows, want.rows) << what;
  ASSERT_EQ(got.cols, want.cols) << what;
  for (int r = 0; r < got.rows; ++r)
    for (int c = 0; c < got.cols; ++c)
      EXPECT_NEAR(got(r, c), want(r, c), tol * (1.0 + std::fabs(want(r, c))))
          << what << " (" << r << "," << c << ")";
}

// Variables of a test model: the n unknowns, then the controls, the
// observers and a probe that an early submodel fills.
struct Layout {
  int n = 0, nu = 0, nz = 0;
  int Control(int k) const { return n + k; }
  int Observer(int k) const { return n + nu + k; }
  int Probe() const { return n + nu + nz; }
  int Variables() const { return n + nu + nz + 1; }
};

// One evaluation as a probe submodel before the producer of control 0 saw
// it, and the control as the model equations saw it.
struct Seen {
  int flag;
  double probe, control;
};

// An implicit model G(t, y, y', u) with observers z(y, y', u).
struct ImplicitModel {
  Layout layout;
  std::function<void(const double *y, const double *yp, const double *u, double *g, double *z)>
      equations;
  std::vector<double> produced;  // value a producer computes for each control; NaN: fixed control
  long evaluations = 0;
  std::vector<Seen> seen;
  bool recordY = false;
  std::vector<std::vector<double>> ySeen;  // the unknowns of every evaluation, when recordY

  // From matrices: G = A y - E y' + B u, z = C y + D u + F y'.
  static ImplicitModel Linear(const Mat &E, const Mat &A, const Mat &B, const Mat &C, const Mat &D,
                              const Mat &F) {
    ImplicitModel m;
    m.layout = {A.rows, B.cols, C.rows};
    m.equations = [=](const double *y, const double *yp, const double *u, double *g, double *z) {
      for (int r = 0; r < A.rows; ++r) {
        g[r] = 0.0;
        for (int c = 0; c < A.cols; ++c) g[r] += A(r, c) * y[c] - E(r, c) * yp[c];
        for (int c = 0; c < B.cols; ++c) g[r] += B(r, c) * u[c];
      }
      for (int r = 0; r < C.rows; ++r) {
        z[r] = 0.0;
        for (int c = 0; c < C.cols; ++c) z[r] += C(r, c) * y[c] + F(r, c) * yp[c];
        for (int c = 0; c < D.cols; ++c) z[r] += D(r, c) * u[c];
      }
    };
    return m;
  }
};

inline ImplicitModel *&CurrentImplicit() {
  static ImplicitModel *m = nullptr;
  return m;
}

inline void ImplicitResidual(GlobalSystem *s, double, const double *y, const double *yp, double *g,
                             int *ires) {
  ImplicitModel *m = CurrentImplicit();
  const Layout &L = m->layout;
  ++m->evaluations;
  if (m->recordY) m->ySeen.emplace_back(y, y + L.n);
  const int flagIn = *ires;
  for (int i = 0; i < L.n; ++i) s->variables[i] = y[i];
  if (*ires == 5) DPerturbIfNecessary(ires);
  // Probe submodel: reads control 0 before its producer.
  if (L.nu > 0) s->variables[L.Probe()] = s->variables[L.Control(0)];
  if (*ires == 5) DPerturbIfNecessary(ires);
  // Producer submodel of the controls that are not fixed.
  for (int k = 0; k < L.nu; ++k)
    if (!std::isnan(m->produced[k])) s->variables[L.Control(k)] = m->produced[k];
  if (*ires == 5) DPerturbIfNecessary(ires);
  // The equations and the observers.
  std::vector<double> u(L.nu), z(L.nz);
  for (int k = 0; k < L.nu; ++k) u[k] = s->variables[L.Control(k)];
  m->equations(y, yp, u.data(), g, z.data());
  for (int k = 0; k < L.nz; ++k) s->variables[L.Observer(k)] = z[k];
  if (*ires == 5) DPerturbIfNecessary(ires);
  if (L.nu > 0) m->seen.push_back({flagIn, s->variables[L.Probe()], u[0]});
}

// An explicit model y' = f(y, u) with observers z(y, u).
struct ExplicitModel {
  Layout layout;
  std::function<void(const double *y, const double *u, double *dy, double *z)> equations;
  std::vector<double> produced;
  long evaluations = 0;
  std::vector<Seen> seen;

  static ExplicitModel Linear(const Mat &A, const Mat &B, const Mat &C, const Mat &D) {
    ExplicitModel m;
    m.layout = {A.rows, B.cols, C.rows};
    m.equations = [=](const double *y, const double *u, double *dy, double *z) {
      for (int r = 0; r < A.rows; ++r) {
        dy[r] = 0.0;
        for (int c = 0; c < A.cols; ++c) dy[r] += A(r, c) * y[c];
        for (int c = 0; c < B.cols; ++c) dy[r] += B(r, c) * u[c];
      }
      for (int r = 0; r < C.rows; ++r) {
        z[r] = 0.0;
        for (int c = 0; c < C.cols; ++c) z[r] += C(r, c) * y[c];
        for (int c = 0; c < D.cols; ++c) z[r] += D(r, c) * u[c];
      }
    };
    return m;
  }
};

inline ExplicitModel *&CurrentExplicit() {
  static ExplicitModel *m = nullptr;
  return m;
}

inline void ExplicitDerivatives(GlobalSystem *s, double *dy, double *y, double, int *flag) {
  ExplicitModel *m = CurrentExplicit();
  const Layout &L = m->layout;
  ++m->evaluations;
  const int flagIn = *flag;
  for (int i = 0; i < L.n; ++i) s->variables[i] = y[i];
  if (*flag == 5) LPerturbIfNecessary(flag);
  if (L.nu > 0) s->variables[L.Probe()] = s->variables[L.Control(0)];
  if (*flag == 5) LPerturbIfNecessary(flag);
  for (int k = 0; k < L.nu; ++k)
    if (!std::isnan(m->produced[k])) s->variables[L.Control(k)] = m->produced[k];
  if (*flag == 5) LPerturbIfNecessary(flag);
  std::vector<double> u(L.nu), z(L.nz);
  for (int k = 0; k < L.nu; ++k) u[k] = s->variables[L.Control(k)];
  m->equations(y, u.data(), dy, z.data());
  for (int k = 0; k < L.nz; ++k) s->variables[L.Observer(k)] = z[k];
  if (*flag == 5) LPerturbIfNecessary(flag);
  if (L.nu > 0) m->seen.push_back({flagIn, s->variables[L.Probe()], u[0]});
}

// The matrices of an implicit-model result file.
struct ImplicitFile {
  int s = 0, nu = 0, nz = 0;
  double t = 0.0;
  Mat A, B, C, D;
  int index = -1;
  std::vector<Mat> extra;  // B1, D1, B2, ... in file order
  std::vector<double> states;
};

// Reads an implicit-model result file; the matrices after the marker line
// are Bk (s x nu) and, when there are observers, Dk (nz x nu), k = 1..index
// (at most 3).
inline bool ReadImplicitFile(const std::string &path, ImplicitFile *f) {
  std::ifstream in(path);
  std::string header;
  if (!std::getline(in, header)) return false;
  if (std::sscanf(header.c_str(), "%d %d %d %le", &f->s, &f->nu, &f->nz, &f->t) != 4) return false;
  auto readMat = [&](int rows, int cols) {
    Mat m(rows, cols);
    for (auto &x : m.v) in >> x;
    return m;
  };
  if (f->s > 0) f->A = readMat(f->s, f->s);
  if (f->s > 0 && f->nu > 0) f->B = readMat(f->s, f->nu);
  if (f->nz > 0 && f->s > 0) f->C = readMat(f->nz, f->s);
  if (f->nz > 0 && f->nu > 0) f->D = readMat(f->nz, f->nu);
  std::string line;
  std::getline(in, line);
  if (line.empty()) std::getline(in, line);
  if (std::sscanf(line.c_str(), "Index of nilpotency is %d", &f->index) != 1) return false;
  for (int k = 1; k <= f->index && k <= 3 && f->nu > 0; ++k) {
    f->extra.push_back(readMat(f->s, f->nu));
    if (f->nz > 0) f->extra.push_back(readMat(f->nz, f->nu));
  }
  double v;
  while (in >> v) f->states.push_back(v);
  return !in.bad();
}

inline std::string ReadText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A system for a model of `states` differential states and n unknowns with
// the given layout, named after the circuit "pump" in a temporary
// directory, and its linear-analysis request.
class LaFixture : public tvktest::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    tvk::ResetLinearAnalysisRequest();
    tvk::ResetDaePerturbation();
    tvk::ResetOdePerturbation();
  }
  void TearDown() override {
    CurrentImplicit() = nullptr;
    CurrentExplicit() = nullptr;
    KernelTest::TearDown();
    tvk::ResetLinearAnalysisRequest();
    tvk::ResetStorageChoice();
  }

  GlobalSystem *Make(int states, const Layout &L, const std::vector<double> &produced,
                     const char *extension = nullptr) {
    MakeSystem(states, L.Variables(), L.n);
    ConstructFileNames(system_, Path("pump").c_str(), extension);
    std::vector<int> fixed;
    for (int k = 0; k < L.nu; ++k) {
      system_->variables[L.Control(k)] = std::isnan(produced[k]) ? 0.25 * (k + 1) : produced[k];
      if (std::isnan(produced[k])) fixed.push_back(L.Control(k));
    }
    SetGlobalSystemFixed(system_, static_cast<int>(fixed.size()), fixed.data());
    return system_;
  }

  GlobalSystem *MakeImplicit(ImplicitModel &m, int states, const char *extension = nullptr) {
    if (m.produced.empty()) m.produced.assign(m.layout.nu, std::nan(""));
    CurrentImplicit() = &m;
    Make(states, m.layout, m.produced, extension);
    system_->residualFunction = ImplicitResidual;
    return system_;
  }

  GlobalSystem *MakeExplicit(ExplicitModel &m, const char *extension = nullptr) {
    if (m.produced.empty()) m.produced.assign(m.layout.nu, std::nan(""));
    CurrentExplicit() = &m;
    Make(m.layout.n, m.layout, m.produced, extension);
    system_->derivativeFunction = ExplicitDerivatives;
    return system_;
  }

  // Writes and reads the request: the times, the fixed unknowns, the
  // implicit variables, the controls and observers of the layout.
  void Request(const Layout &L, int explicitStates, int implicit, const std::vector<int> &fixed,
               const std::vector<double> &times = {1.0}, double start = 0.0) {
    std::ostringstream la;
    la << times.size() << "\n";
    for (double t : times) la << t << "\n";
    la << fixed.size() << " fixed states " << implicit << "\n";
    for (int i : fixed) la << i << " ";
    la << "\n" << L.nu << "\n";
    for (int k = 0; k < L.nu; ++k) la << L.Control(k) << " ";
    la << "\n" << L.nz << "\n";
    for (int k = 0; k < L.nz; ++k) la << L.Observer(k) << " ";
    la << "\n";
    WriteFile("pump.la", la.str());
    ASSERT_EQ(SetLADetails(GetLAFileName(), explicitStates, L.Variables(), start, 1e-6, 1e-6, 10.0),
              1)
        << Err();
  }
};

}  // namespace latest
