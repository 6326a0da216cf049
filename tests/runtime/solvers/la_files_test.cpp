// Linear-analysis result files: the matrices written for linear implicit
// and explicit models read back (explicit files with the library's own
// reader) and compared with the known matrices, the file names and their
// numbers, failures, the in-memory linearisation and the storage threshold.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime/solvers/la_test_models.h"
#include "runtime/tables/other_readers.h"
#include "tests/common/named_pipe.h"
#include "tests/common/planted_link.h"

namespace {
using namespace latest;

using ResultFileTest = LaFixture;

// Three unknowns (two states, one algebraic variable with a regular block
// once state 1 is fixed), a computed and a fixed control, two observers.
const Mat kE(3, 3, {2.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 3.0});
const Mat kA(3, 3, {-1.0, 2.0, 0.5, 0.3, -4.0, 1.0, 1.0, 1.0, -1.0});
const Mat kB(3, 2, {1.0, 0.0, 0.0, 2.0, 0.5, -1.0});
const Mat kC(2, 3, {1.0, 0.0, 2.0, 0.0, 1.0, 0.0});
const Mat kD(2, 2, {0.0, 1.0, 3.0, 0.0});
const Mat kF(2, 3, {0.5, 0.0, 0.0, 0.0, 0.0, -1.0});

TEST_F(ResultFileTest, ImplicitModelFileHoldsTheExplicitFormOfItsFreeStates) {
  ImplicitModel model = ImplicitModel::Linear(kE, kA, kB, kC, kD, kF);
  model.produced = {0.7, std::nan("")};
  MakeImplicit(model, 2);
  Request(model.layout, 2, 1, {1});
  std::vector<double> y = {0.3, -2.0, 0.4}, yp = {0.1, 0.0, 0.2};
  DDoLinearAnalysis(system_, 3, 1.5, y.data(), yp.data());
  EXPECT_EQ(islinearization_(), 0);
  EXPECT_EQ(Err(), "");

  // Expected: the free states 0 and 2, x' = E^-1 A x + E^-1 B u, and the
  // outputs with x' substituted.
  const std::vector<int> free = {0, 2}, controls = {0, 1}, observers = {0, 1};
  const Mat Es = Pick(kE, free, free);
  const Mat A = Solve(Es, Pick(kA, free, free)), B = Solve(Es, Pick(kB, free, controls));
  const Mat Fs = Pick(kF, observers, free);
  const Mat C = Add(Pick(kC, observers, free), Mul(Fs, A)), D = Add(kD, Mul(Fs, B));
  ImplicitFile f;
  ASSERT_TRUE(ReadImplicitFile(Path("pump.jac0"), &f)) << ReadText(Path("pump.jac0"));
  EXPECT_EQ(f.s, 2);
  EXPECT_EQ(f.nu, 2);
  EXPECT_EQ(f.nz, 2);
  EXPECT_EQ(f.t, 1.5);
  EXPECT_EQ(f.index, 0);
  ExpectNear(f.A, A, 1e-6, "A");
  ExpectNear(f.B, B, 1e-6, "B");
  ExpectNear(f.C, C, 1e-6, "C");
  ExpectNear(f.D, D, 1e-6, "D");
  EXPECT_EQ(f.states, (std::vector<double>{0.3, 0.4}));
  const std::string text = ReadText(Path("pump.jac0"));
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "2 2 2      1.50000000000000e+00\n");
  EXPECT_NE(
      text.find(
          "\nIndex of nilpotency is 0\n     3.00000000000000e-01\n     4.00000000000000e-01\n"),
      std::string::npos)
      << text;

  // The in-memory linearisation gives the same matrices.
  SparseMatrix *mA = GetSparseMatrixPtr(2, 2, 0), *mB = GetSparseMatrixPtr(2, 2, 0);
  SparseMatrix *mC = GetSparseMatrixPtr(2, 2, 0), *mD = GetSparseMatrixPtr(2, 2, 0);
  ClearCaptured();
  ASSERT_EQ(DDoLinearAnalysisOnDemand(system_, 3, 1.5, y.data(), yp.data(), mA, mB, mC, mD), 1);
  EXPECT_EQ(Out(), "Index of nilpotency is 0\n");
  EXPECT_EQ(islinearization_(), 0);
  ExpectNear(FromContainer(mA), A, 1e-6, "on demand A");
  ExpectNear(FromContainer(mB), B, 1e-6, "on demand B");
  ExpectNear(FromContainer(mC), C, 1e-6, "on demand C");
  ExpectNear(FromContainer(mD), D, 1e-6, "on demand D");
  for (SparseMatrix *m : {mA, mB, mC, mD}) FreeSparseMatrix(m);
  EXPECT_FALSE(std::filesystem::exists(Path("pump.jac1")));
}

TEST_F(ResultFileTest, ImplicitModelOfIndexOneWritesItsInputDerivativeMatrices) {
  // x1' = -x1 + x2 + u, 0 = x2 - 2 x1 - u; z = x2 + x1'.
  const Mat E(2, 2, {1.0, 0.0, 0.0, 0.0}), A(2, 2, {-1.0, 1.0, -2.0, 1.0}), B(2, 1, {1.0, -1.0});
  const Mat C(1, 2, {0.0, 1.0}), D(1, 1, {0.0}), F(1, 2, {1.0, 0.0});
  ImplicitModel model = ImplicitModel::Linear(E, A, B, C, D, F);
  model.produced = {0.5};
  MakeImplicit(model, 1);
  Request(model.layout, 1, 1, {});
  std::vector<double> y = {1.0, 2.5}, yp = {2.0, 4.0};
  DDoLinearAnalysis(system_, 2, 0.25, y.data(), yp.data());
  ImplicitFile f;
  ASSERT_TRUE(ReadImplicitFile(Path("pump.jac0"), &f)) << ReadText(Path("pump.jac0"));
  EXPECT_EQ(f.index, 1);
  ASSERT_EQ(f.extra.size(), 2u);  // B1, D1
  // On every consistent point (x2 = 2 x1 + u) the file's explicit form gives
  // the DAE's derivatives and output.
  for (const auto &[x1, u, du] :
       std::vector<std::array<double, 3>>{{1.0, 0.5, 0.0}, {-0.3, 2.0, 1.5}, {0.7, -1.0, -4.0}}) {
    const double x2 = 2.0 * x1 + u, x1p = -x1 + x2 + u, x2p = 2.0 * x1p + du;
    EXPECT_NEAR(f.A(0, 0) * x1 + f.A(0, 1) * x2 + f.B(0, 0) * u + f.extra[0](0, 0) * du, x1p, 1e-6);
    EXPECT_NEAR(f.A(1, 0) * x1 + f.A(1, 1) * x2 + f.B(1, 0) * u + f.extra[0](1, 0) * du, x2p, 1e-6);
    EXPECT_NEAR(f.C(0, 0) * x1 + f.C(0, 1) * x2 + f.D(0, 0) * u + f.extra[1](0, 0) * du, x2 + x1p,
                1e-6);
  }
  EXPECT_EQ(f.states, (std::vector<double>{1.0, 2.5}));
}

TEST_F(ResultFileTest, FileNamesNumbersAndFailures) {
  // x' = -x, plus an algebraic row that a flag can empty (0 = 0).
  bool degenerate = false;
  ImplicitModel model;
  model.layout = {2, 0, 0};
  model.equations = [&degenerate](const double *y, const double *yp, const double *, double *g,
                                  double *) {
    g[0] = -y[0] - yp[0];
    g[1] = degenerate ? 0.0 : y[1] - y[0];
  };
  MakeImplicit(model, 1);
  Request(model.layout, 1, 1, {});
  std::vector<double> y = {1.0, 1.0}, yp = {-1.0, 0.0};
  DDoLinearAnalysis(system_, 2, 0.5, y.data(), yp.data());
  DDoLinearAnalysis(system_, 2, 1.0, y.data(), yp.data());
  EXPECT_TRUE(std::filesystem::exists(Path("pump.jac0")));
  EXPECT_TRUE(std::filesystem::exists(Path("pump.jac1")));
  // A file that cannot be opened uses up its number.
  std::filesystem::create_directory(Path("pump.jac2"));
  DDoLinearAnalysis(system_, 2, 1.5, y.data(), yp.data());
  EXPECT_EQ(Err(), "\n\nUnable to open file for linear analysis results.\n\n");
  DDoLinearAnalysis(system_, 2, 2.0, y.data(), yp.data());
  ImplicitFile f;
  ASSERT_TRUE(ReadImplicitFile(Path("pump.jac3"), &f));
  EXPECT_EQ(f.t, 2.0);
  // A failed elimination leaves no file with its number.
  degenerate = true;
  ClearCaptured();
  DDoLinearAnalysis(system_, 2, 2.5, y.data(), yp.data());
  EXPECT_FALSE(std::filesystem::exists(Path("pump.jac4")));
  EXPECT_EQ(Err(),
            "\n\nUnable to complete linearization.\n\n\nWas not able to reduce implicit system.\n"
            "Linearization at time 2.500000e+00 unsuccessful\n");
  EXPECT_EQ(islinearization_(), 0);
  degenerate = false;
  DDoLinearAnalysis(system_, 2, 3.0, y.data(), yp.data());
  EXPECT_TRUE(std::filesystem::exists(Path("pump.jac5")));
  // The explicit writer keeps its own numbers; the end of the run sets both
  // back, and a batch run appends its extension.
  system_->derivativeFunction = [](GlobalSystem *, double *dy, double *yy, double, int *) {
    dy[0] = -yy[0];
    dy[1] = 0.0;
  };
  LDoLinearAnalysis(system_, 2, 3.5, y.data());
  EXPECT_NE(ReadText(Path("pump.jac0")).find("3.50000000000000e+00"), std::string::npos);
  TvkCallAtEnd(0);
  ConstructFileNames(system_, Path("pump").c_str(), "7");
  DDoLinearAnalysis(system_, 2, 4.0, y.data(), yp.data());
  ASSERT_TRUE(ReadImplicitFile(Path("pump.jac0.7"), &f));
  EXPECT_EQ(f.t, 4.0);
  EXPECT_EQ(f.index, 1);
}

TEST_F(ResultFileTest, AllUnknownsFixedGivesTheFeedThroughOnly) {
  ImplicitModel model = ImplicitModel::Linear(kE, kA, kB, kC, kD, kF);
  model.produced = {0.7, std::nan("")};
  MakeImplicit(model, 2);
  Request(model.layout, 2, 1, {0, 1, 2});
  std::vector<double> y = {0.3, -2.0, 0.4}, yp = {0.1, 0.0, 0.2};
  DDoLinearAnalysis(system_, 3, 1.0, y.data(), yp.data());
  ImplicitFile f;
  ASSERT_TRUE(ReadImplicitFile(Path("pump.jac0"), &f)) << ReadText(Path("pump.jac0"));
  EXPECT_EQ(f.s, 0);
  EXPECT_EQ(f.index, 0);
  ExpectNear(f.D, kD, 1e-6, "D");
  EXPECT_TRUE(f.states.empty());
  const std::string text = ReadText(Path("pump.jac0"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;  // header, 2 rows of D, marker
}

TEST_F(ResultFileTest, FiftyStatesAreDenseFiftyOneSparseWithTheSameLayout) {
  for (int n : {50, 51}) {
    // x_i' = -(i + 1) x_i + x_{i+1} (a chain), observed through the sum of
    // the first two states.
    Mat E(n, n), A(n, n);
    for (int i = 0; i < n; ++i) {
      E(i, i) = 1.0;
      A(i, i) = -(i + 1.0);
      if (i + 1 < n) A(i, i + 1) = 1.0;
    }
    Mat C(1, n);
    C(0, 0) = C(0, 1) = 1.0;
    ImplicitModel model = ImplicitModel::Linear(E, A, Mat(n, 0), C, Mat(1, 0), Mat(1, n));
    MakeImplicit(model, n);
    Request(model.layout, n, 0, {});
    std::vector<double> y(n, 1.0), yp(n, 0.0);
    DDoLinearAnalysis(system_, n, 0.0, y.data(), yp.data());
    ImplicitFile f;
    ASSERT_TRUE(ReadImplicitFile(Path("pump.jac0"), &f));
    EXPECT_EQ(f.s, n);
    ExpectNear(f.A, A, 1e-6, "A " + std::to_string(n));
    ExpectNear(f.C, C, 1e-6, "C " + std::to_string(n));
    // Elements that are not stored are written as zeros.
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (j != i && j != i + 1) {
          EXPECT_EQ(f.A(i, j), 0.0) << n;
        }
      }
    }
    EXPECT_EQ(f.states.size(), static_cast<size_t>(n));
    std::filesystem::remove(Path("pump.jac0"));
    TvkCallAtEnd(0);
  }
}

// Explicit models.
const Mat kOA(3, 3, {-1.0, 2.0, 0.0, 0.5, -3.0, 1.0, 0.0, 1.0, -2.0});
const Mat kOB(3, 2, {1.0, 0.0, 0.0, -1.0, 2.0, 0.5});
const Mat kOC(2, 3, {1.0, 1.0, 0.0, 0.0, 0.0, 4.0});
const Mat kOD(2, 2, {0.0, 2.0, 1.0, 0.0});

TEST_F(ResultFileTest, ExplicitModelFileIsReadBackByTheLinearModelReader) {
  ExplicitModel model = ExplicitModel::Linear(kOA, kOB, kOC, kOD);
  model.produced = {0.7, std::nan("")};
  MakeExplicit(model);
  Request(model.layout, 3, 0, {1});
  std::vector<double> y = {0.3, -2.0, 1.0};
  LDoLinearAnalysis(system_, 3, 0.75, y.data());
  EXPECT_EQ(islinearization_(), 0);
  const std::string path = Path("pump.jac0");
  const std::string text = ReadText(path);
  EXPECT_EQ(text.find("nilpotency"), std::string::npos);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "2 2 2      7.50000000000000e-01\n");
  int n = 0, m = 0, l = 0;
  double *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *states = nullptr;
  ASSERT_EQ(tvkreadjac_(path.c_str(), &n, &m, &l, &A, &B, &C, &D, &states), 1) << Err();
  ASSERT_EQ(n, 2);
  ASSERT_EQ(m, 2);
  ASSERT_EQ(l, 2);
  const std::vector<int> free = {0, 2}, all2 = {0, 1};
  ExpectNear(Mat(2, 2, std::vector<double>(A, A + 4)), Pick(kOA, free, free), 1e-7, "A");
  ExpectNear(Mat(2, 2, std::vector<double>(B, B + 4)), Pick(kOB, free, all2), 1e-7, "B");
  ExpectNear(Mat(2, 2, std::vector<double>(C, C + 4)), Pick(kOC, all2, free), 1e-7, "C");
  ExpectNear(Mat(2, 2, std::vector<double>(D, D + 4)), kOD, 1e-7, "D");
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(states[0], 0.3);
  EXPECT_EQ(states[1], 1.0);
  for (double *p : {A, B, C, D, states}) std::free(p);
}

TEST_F(ResultFileTest, ExplicitModelFileWithoutControlsOrObservers) {
  ExplicitModel model = ExplicitModel::Linear(kOA, Mat(3, 0), Mat(0, 3), Mat(0, 0));
  MakeExplicit(model);
  Request(model.layout, 3, 0, {});
  std::vector<double> y = {1.0, 2.0, 3.0};
  LDoLinearAnalysis(system_, 3, 2.0, y.data());
  std::istringstream in(ReadText(Path("pump.jac0")));
  int s = -1, nu = -1, nz = -1;
  double t = 0.0;
  in >> s >> nu >> nz >> t;
  EXPECT_EQ(s, 3);
  EXPECT_EQ(nu + nz, 0);
  EXPECT_EQ(t, 2.0);
  Mat A(3, 3);
  for (auto &v : A.v) in >> v;
  ExpectNear(A, kOA, 1e-7, "A");
  std::vector<double> states(3);
  for (auto &v : states) in >> v;
  EXPECT_EQ(states, y);
  double extra;
  EXPECT_FALSE(in >> extra);
}
// A named pipe in the place of a result file is not waited on (there is no
// reader): it is refused as a file that cannot be opened, its number is used
// up and the pipe stays as it is. So is a symbolic link, which is not
// followed.
class ResultFilePipeTest : public LaFixture {
 protected:
  // `analyse` runs one analysis at the time it is given.
  template <class Analyse>
  void ExpectANamedPipeIsRefused(const std::string &pipePath, const std::string &nextPath,
                                 Analyse analyse) {
    {
      tvktest::NamedPipe pipe(pipePath);
      ASSERT_TRUE(pipe.made());
      ClearCaptured();
      EXPECT_TRUE(pipe.ReturnsWithoutReader([&] { analyse(0.5); }));
      EXPECT_EQ(Err(), "\nFile '" + pipePath + "' is not a regular file: it is not written.\n" +
                           "\n\nUnable to open file for linear analysis results.\n\n");
      EXPECT_EQ(islinearization_(), 0);
      struct stat st;
      ASSERT_EQ(::lstat(pipePath.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    ClearCaptured();
    analyse(1.0);
    EXPECT_EQ(Err(), "");
    std::istringstream in(ReadText(nextPath));
    int s = -1, nu = -1, nz = -1;
    double t = 0.0;
    in >> s >> nu >> nz >> t;
    EXPECT_EQ(t, 1.0) << nextPath;
  }

  // A symbolic link in the place of the next result files (to a file
  // elsewhere, then dangling) is refused in the same way: nothing is
  // written where it points, nor made there.
  template <class Analyse>
  void ExpectLinksAreNotFollowed(const std::string (&linkPaths)[2], Analyse analyse) {
    const tvktest::PlantedLink::Kind kinds[2] = {tvktest::PlantedLink::kToAFile,
                                                 tvktest::PlantedLink::kDangling};
    for (int i = 0; i < 2; ++i) {
      tvktest::PlantedLink link(linkPaths[i], kinds[i]);
      SCOPED_TRACE(link.label());
      ASSERT_TRUE(link.made());
      ClearCaptured();
      analyse(2.0);
      EXPECT_EQ(Err(), "\nFile '" + link.path() + "' is not a regular file: it is not written.\n" +
                           "\n\nUnable to open file for linear analysis results.\n\n");
      EXPECT_TRUE(link.Untouched());
    }
  }
};

TEST_F(ResultFilePipeTest, ImplicitModel) {
  ImplicitModel model = ImplicitModel::Linear(kE, kA, kB, kC, kD, kF);
  MakeImplicit(model, 2);
  Request(model.layout, 2, 1, {1});
  std::vector<double> y = {0.3, -2.0, 0.4}, yp = {0.1, 0.0, 0.2};
  auto analyse = [&](double t) { DDoLinearAnalysis(system_, 3, t, y.data(), yp.data()); };
  ExpectANamedPipeIsRefused(Path("pump.jac0"), Path("pump.jac1"), analyse);
  ExpectLinksAreNotFollowed({Path("pump.jac2"), Path("pump.jac3")}, analyse);
}

TEST_F(ResultFilePipeTest, ExplicitModelOfABatchRun) {
  ExplicitModel model = ExplicitModel::Linear(kOA, kOB, kOC, kOD);
  MakeExplicit(model, "7");
  Request(model.layout, 3, 0, {1});
  std::vector<double> y = {0.3, -2.0, 1.0};
  auto analyse = [&](double t) { LDoLinearAnalysis(system_, 3, t, y.data()); };
  ExpectANamedPipeIsRefused(Path("pump.jac0.7"), Path("pump.jac1.7"), analyse);
  ExpectLinksAreNotFollowed({Path("pump.jac2.7"), Path("pump.jac3.7")}, analyse);
}

}  // namespace
