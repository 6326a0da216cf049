// Automatic linear analysis: triggers, eigenvalues of linear test models
// against their analytic values, the LA lines and the footer of the
// performance-analyzer log.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/kernel/linear_analysis.h"
#include "runtime/kernel/linear_analysis_auto.h"
#include "tests/runtime/kernel/kernel_fixture.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {
using tvktest::KernelTest;

// Turns the magnitude of an eigenvalue into the frequency of an LA line: -4 gives 4 / (2 pi),
// about 0.637.
constexpr double kTwoPi = 6.283185307179586;

// A linear explicit model y' = M y, or (implicit) G = M y - E y'.
struct LinearModel {
  int n = 0;
  // Both hold n * n values, entry (r, c) at r * n + c. E may stay empty for an explicit model,
  // because only Residual reads it.
  std::vector<double> M, E;  // row-major n x n
  double At(const std::vector<double> &m, int r, int c) const {
    return m[static_cast<size_t>(r) * n + c];
  }
};
// The callbacks have no argument that carries the model, so they find it here. It must point to a
// living model whenever a linearisation runs. The models are locals of the tests, so TearDown
// resets the pointer.
LinearModel *current = nullptr;

void Derivatives(GlobalSystem *, double *dy, double *y, double, int *) {
  for (int r = 0; r < current->n; ++r) {
    dy[r] = 0.0;
    for (int c = 0; c < current->n; ++c) dy[r] += current->At(current->M, r, c) * y[c];
  }
}

// The residual is zero when y and yp satisfy the model. A row of zeros in E makes that equation an
// algebraic constraint, since no derivative enters it.
void Residual(GlobalSystem *, double, const double *y, const double *yp, double *g, int *) {
  for (int r = 0; r < current->n; ++r) {
    g[r] = 0.0;
    for (int c = 0; c < current->n; ++c)
      g[r] += current->At(current->M, r, c) * y[c] - current->At(current->E, r, c) * yp[c];
  }
}

// What Finish reads back from the log. The footer text is kept raw, from its opening tag to the
// end of the file, so tests can compare its exact layout.
struct Footer {
  std::vector<std::string> laLines;
  std::string footer;
  std::vector<std::vector<std::complex<double>>> eigenvalues;  // per job
};

// A typical test calls Start, then Linearise and ALA_PostProcessList, possibly several times, and
// then Finish, which closes the study and parses the log it wrote.
class AlaTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // Mode and period are requested before a study starts, so they are reset here lest values from
    // an earlier test carry over.
    tvk::ResetLinearAnalysisRequest();
  }
  void TearDown() override {
    // Closes the log when a test ended before Finish, for example at a failed assertion. This has
    // to come before the base TearDown, which deletes the record that holds the file pointer.
    if (system_ && system_->perfFile) {
      std::fclose(system_->perfFile);
      system_->perfFile = nullptr;
    }
    current = nullptr;
    KernelTest::TearDown();
  }

  void Start(LinearModel &model, bool implicit, int writeEigenvalues, double period, double t0,
             double tf) {
    current = &model;
    // An implicit model has no explicit states; all its n values are unknowns of the residual.
    MakeSystem(implicit ? 0 : model.n, model.n, model.n);
    system_->derivativeFunction = Derivatives;
    system_->residualFunction = Residual;
    system_->perfFile = std::fopen(Path("run.tvkperf").c_str(), "w");
    ASSERT_NE(system_->perfFile, nullptr);
    ALA_Setparam(1, writeEigenvalues, period);
    ALA_Init(t0, tf);
  }

  // Linearises at t (the model is linear: the operating point is arbitrary).
  void Linearise(int kind, double t) {
    // Kind 2 linearises the explicit form and kind 1 the implicit one, so it has to agree with the
    // flag given to Start.
    std::vector<double> y(current->n, 0.5), yp(current->n, 0.0);
    ALA_TriggerALinearAnalysis(kind, system_, current->n, t, y.data(), yp.data());
  }

  Footer Finish() {
    // The order matters: finalising writes the footer, closing flushes it to the disk, and only
    // then can the file be read. The pointer is set to null so that TearDown does not close the
    // file twice.
    ALA_Finalize();
    std::fclose(system_->perfFile);
    system_->perfFile = nullptr;
    std::ifstream in(Path("run.tvkperf"));
    Footer f;
    std::string line;
    bool inFooter = false;
    while (std::getline(in, line)) {
      if (line.rfind("LA;", 0) == 0) f.laLines.push_back(line);
      if (line == "   <footer>") inFooter = true;
      if (inFooter) f.footer += line + "\n";
      // The list is opened at the element's start tag, so that back() below has a list to append
      // to. An element without points leaves an empty list, which is how a job without eigenvalues
      // shows up.
      if (line.find("<eigenvalue t=") != std::string::npos) f.eigenvalues.emplace_back();
      double x, y;
      if (std::sscanf(line.c_str(), "            <point x=\"%le\" y=\"%le\"/>", &x, &y) == 2)
        f.eigenvalues.back().emplace_back(x, y);
    }
    return f;
  }

  static std::vector<double> LaValues(const std::string &line) {
    // The four fields are the time, the highest frequency of this linearisation, the highest
    // frequency so far in the run, and the damping ratio.
    std::vector<double> v(4);
    EXPECT_EQ(std::sscanf(line.c_str(), "LA;%le;%le;%le;%le", &v[0], &v[1], &v[2], &v[3]), 4)
        << line;
    return v;
  }

  static void ExpectSameEigenvalues(std::vector<std::complex<double>> got,
                                    std::vector<std::complex<double>> want,
                                    double tolerance = 1e-7) {
    // The order in which eigenvalues are found does not matter, so both lists are sorted by real
    // part and then by imaginary part: -3 - 4i comes before -3 + 4i.
    auto order = [](std::complex<double> a, std::complex<double> b) {
      return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
    };
    std::sort(got.begin(), got.end(), order);
    std::sort(want.begin(), want.end(), order);
    // Must be an assertion that stops, because the loop below indexes both lists with the size of
    // the first.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_LT(std::abs(got[i] - want[i]), tolerance) << i;
  }
};

TEST_F(AlaTest, InvalidModeEndsTheRun) {
  MakeSystem(1, 1, 1);
  TVK_EXPECT_EXIT_CODE(ALA_Setparam(2, 0, 1.0), 1);
  EXPECT_EQ(Err(), "Invalid value for Automatic Linear analysis mode in LASetParam\n");
  ALA_Setparam(1, 1, 0.5);
  EXPECT_EQ(ALA_IsActive(), 1);
  ALA_Setparam(0, 0, 0.1);
  EXPECT_EQ(ALA_IsActive(), 0);
}

TEST_F(AlaTest, InitialisationOfThePeriodicAndTheEveryStepMode) {
  MakeSystem(1, 1, 1);
  // The trigger limit is twice the number of periods in the run, but at least 100: 10 periods give
  // 20, raised to 100; 1000 give 2000; 200 give 400. The period 1e-11 selects the every-step mode
  // instead, where the -1 is not looked at.
  const struct {
    double period, t0, tf;
    int everyStep, maxTriggers;
  } cases[] = {{1.0, 0.0, 10.0, 0, 100},
               {0.01, 0.0, 10.0, 0, 2000},
               {0.5, 1.0, 101.0, 0, 400},
               {1e-11, 0.0, 10.0, 1, -1}};
  for (const auto &c : cases) {
    ALA_Setparam(1, 0, c.period);
    ClearCaptured();
    ALA_Init(c.t0, c.tf);
    EXPECT_EQ(Err(), "Automatic linearization is active and this will slow down the simulation.\n");
    EXPECT_EQ(ALA_IsFullAnalysisMode(), c.everyStep) << c.period;
    EXPECT_EQ(ALA_GetFinalTime(), c.tf);
    if (c.everyStep) {
      // Every step is linearised by the solver; no trigger fires.
      EXPECT_EQ(ALA_IsSamplingLinearization(c.tf), 0);
      // Twelve calls are more than the ten evaluations the trigger looks back on, so a full window
      // does not make it fire either.
      for (int k = 0; k < 12; ++k) EXPECT_EQ(ALA_IsJacTriggerALinearization(0.1 * k), 0) << k;
    } else {
      EXPECT_EQ(system_->alaStudy->maxTriggers, c.maxTriggers) << c.period;
      EXPECT_EQ(ALA_GetNextLATime(), c.t0 + c.period);
      EXPECT_EQ(ALA_IsSamplingLinearization(c.t0 + 0.5 * c.period), 0);
      EXPECT_EQ(ALA_IsSamplingLinearization(c.t0 + c.period), 1);
      EXPECT_EQ(ALA_IsSamplingLinearization(c.tf), 1);  // the final time always
      // Hibernation takes precedence even over the final time, which would otherwise always be
      // sampled.
      ALA_HibernateStart();
      EXPECT_EQ(ALA_IsSamplingLinearization(c.tf), 0);
      ALA_HibernateStop();
    }
  }
  // An inactive study says nothing at its start.
  ALA_Setparam(0, 0, 0.1);
  ClearCaptured();
  ALA_Init(0.0, 1.0);
  EXPECT_EQ(Err(), "");
}

TEST_F(AlaTest, JacobianTriggerFiresEarlyAndInBursts) {
  MakeSystem(1, 1, 1);
  ALA_Setparam(1, 0, 1.0);
  ALA_Init(0.0, 10.0);
  std::vector<int> fired;
  int count = 0;
  // Eleven evaluations spread over the run: every other one triggers.
  for (; count <= 10; ++count)
    if (ALA_IsJacTriggerALinearization(0.1 * (count + 1))) fired.push_back(count);
  EXPECT_EQ(fired, (std::vector<int>{0, 2, 4, 6, 8, 10}));
  // Evaluations crowded at t = 5: once the last ten span less than half the
  // mean interval, qualifying calls 1, 6, 7, 12, 13 ... trigger.
  fired.clear();
  // The count runs on from the first loop, so this one starts at 11 and the expected numbers below
  // are counts over both loops.
  for (; count < 40; ++count)
    if (ALA_IsJacTriggerALinearization(5.0)) fired.push_back(count);
  // Counts 11 to 20 are the first ten calls that all lie at t = 5, so 20 is the first to qualify.
  // The qualifying calls 6, 7, 12, 13, 18 and 19 are then the counts 25, 26, 31, 32, 37 and 38.
  EXPECT_EQ(fired, (std::vector<int>{20, 25, 26, 31, 32, 37, 38}));
  // Hibernation records the evaluation but never triggers.
  ALA_HibernateStart();
  for (int k = 0; k < 10; ++k) EXPECT_EQ(ALA_IsJacTriggerALinearization(5.0), 0);
  ALA_HibernateStop();
  // 11 spread, 29 crowded and 10 hibernating evaluations make 50.
  EXPECT_EQ(system_->alaStudy->jacobianCount, 50);
}

TEST_F(AlaTest, JacobianTriggersAreBoundedByTwiceThePeriods) {
  MakeSystem(1, 1, 1);
  ALA_Setparam(1, 0, 1.0);
  ALA_Init(0.0, 10.0);
  int triggers = 0;
  // Crowded calls trigger twice in every six, so 5000 of them would give well over 1600 triggers
  // without the limit.
  for (int k = 0; k < 5000; ++k) triggers += ALA_IsJacTriggerALinearization(5.0);
  EXPECT_EQ(triggers, 101);  // the limit of 100 is checked before each trigger
}

TEST_F(AlaTest, ExplicitModelEigenvaluesEulerStepFrequencyAndDamping) {
  // Eigenvalues -1 and -4; then a complex pair -3 +- 4i of a damped
  // oscillator y'' + 6 y' + 25 y = 0.
  LinearModel real{2, {-1.0, 0.0, 0.0, -4.0}, {}};
  Start(real, false, 1, 1.0, 0.0, 10.0);
  Linearise(2, 1.0);
  ALA_PostProcessList();
  // The second order equation is written as two first order ones. Its eigenvalues have the
  // magnitude sqrt(9 + 16) = 5 and the damping ratio 3 / 5 = 0.6. It has the same size as the
  // first model, so the system record can be kept and only the pointer changes.
  LinearModel oscillator{2, {0.0, 1.0, -25.0, -6.0}, {}};
  current = &oscillator;
  Linearise(2, 2.0);
  ALA_PostProcessList();
  const Footer f = Finish();

  ASSERT_EQ(f.laLines.size(), 2u);
  const auto first = LaValues(f.laLines[0]);
  EXPECT_EQ(first[0], 1.0);
  EXPECT_NEAR(first[1], 4.0 / kTwoPi, 1e-9);
  EXPECT_NEAR(first[2], 4.0 / kTwoPi, 1e-9);
  EXPECT_NEAR(first[3], 1.0, 1e-9);
  // The time is zero-padded to six digits before the point and has 14 after it, so the field has a
  // fixed width.
  EXPECT_EQ(f.laLines[0].substr(0, 29), "LA;000001.00000000000000e+00;");
  const auto second = LaValues(f.laLines[1]);
  EXPECT_NEAR(second[1], 5.0 / kTwoPi, 1e-9);
  EXPECT_NEAR(second[2], 5.0 / kTwoPi, 1e-9);  // the maximum so far
  EXPECT_NEAR(second[3], 0.6, 1e-9);

  ASSERT_EQ(f.eigenvalues.size(), 2u);
  ExpectSameEigenvalues(f.eigenvalues[0], {{-1.0, 0.0}, {-4.0, 0.0}});
  ExpectSameEigenvalues(f.eigenvalues[1], {{-3.0, 4.0}, {-3.0, -4.0}});
  // Smallest stable Euler step: min(2/4, 6/25).
  double euler = 0.0;
  // An eigenvalue allows an explicit Euler step of up to 2 |Re| / |lambda|^2: for -4 that is 8 /
  // 16 = 0.5, for -3 +- 4i it is 6 / 25 = 0.24. The smaller one counts for the whole run.
  ASSERT_EQ(std::sscanf(
                f.footer.c_str(),
                "   <footer>\n      <euler_step_computation>valid</euler_step_computation>\n      "
                "<max_euler_step>%le</max_euler_step>",
                &euler),
            1)
      << f.footer;
  EXPECT_NEAR(euler, 0.24, 1e-9);
  EXPECT_NE(
      f.footer.find("      <numerical_instability>no</numerical_instability>\n      "
                    "<number_of_la>2</number_of_la>\n"
                    "      <eigenvalues>\n         <eigenvalue t=\"000001.00000000000000e+00\">\n"),
      std::string::npos)
      << f.footer;
  const std::string tail = "         </eigenvalue>\n      </eigenvalues>\n   </footer>\n";
  // Without this check a shorter footer would make the unsigned difference below wrap round, and
  // substr would throw.
  ASSERT_GE(f.footer.size(), tail.size());
  EXPECT_EQ(f.footer.substr(f.footer.size() - tail.size()), tail);
  EXPECT_EQ(system_->alaStudy->jobs, nullptr);
}

TEST_F(AlaTest, ZeroEigenvalueIsANumericalInstabilityAndTheFooterIsSortedByTime) {
  LinearModel model{2, {0.0, 1.0, 0.0, -2.0}, {}};  // eigenvalues 0 and -2
  Start(model, false, 1, 1.0, 0.0, 10.0);
  // The later time is linearised first on purpose, so that a footer written in order of insertion
  // would fail the test.
  Linearise(2, 3.0);
  Linearise(2, 1.5);
  ALA_PostProcessList();
  const Footer f = Finish();
  // A zero eigenvalue is reported as an instability but sets no limit on the step, so the Euler
  // computation stays valid through -2.
  EXPECT_NE(f.footer.find("<numerical_instability>yes</numerical_instability>"), std::string::npos);
  EXPECT_NE(f.footer.find("<euler_step_computation>valid</euler_step_computation>"),
            std::string::npos);
  const size_t early = f.footer.find("t=\"000001.50000000000000e+00\"");
  const size_t late = f.footer.find("t=\"000003.00000000000000e+00\"");
  // Both positions are checked first: a missing late entry would be npos, the largest size_t, and
  // the order check would then pass by accident.
  ASSERT_NE(early, std::string::npos) << f.footer;
  ASSERT_NE(late, std::string::npos) << f.footer;
  EXPECT_LT(early, late);
  // The zero eigenvalue: frequency 2/(2 pi) comes from -2.
  EXPECT_NEAR(LaValues(f.laLines[0])[1], 2.0 / kTwoPi, 1e-9);
}

TEST_F(AlaTest, ImplicitModelIsReducedBeforeItsEigenvalues) {
  // x1' = -2 x1 + x2, 0 = x2 - x1: the reduced matrix [[-2, 1], [-2, 1]]
  // has the eigenvalues -1 (the dynamics) and 0 (the constraint).
  LinearModel model{2, {-2.0, 1.0, -1.0, 1.0}, {1.0, 0.0, 0.0, 0.0}};
  // Differentiating the constraint gives x2' = x1', so the second row of the reduced matrix
  // repeats the first. Trace -1 and determinant 0 then give the eigenvalues -1 and 0.
  Start(model, true, 1, 1.0, 0.0, 10.0);
  Linearise(1, 2.0);
  ALA_PostProcessList();
  const Footer f = Finish();
  ASSERT_EQ(f.eigenvalues.size(), 1u);
  ExpectSameEigenvalues(f.eigenvalues[0], {{-1.0, 0.0}, {0.0, 0.0}});
  // For an implicit model the Euler step is not_available, and the instability line is left out
  // altogether: the count follows directly.
  EXPECT_NE(
      f.footer.find(
          "   <footer>\n      <euler_step_computation>not_available</euler_step_computation>\n"
          "      <number_of_la>1</number_of_la>\n"),
      std::string::npos)
      << f.footer;
  const auto la = LaValues(f.laLines.at(0));
  EXPECT_NEAR(la[1], 1.0 / kTwoPi, 1e-9);
  EXPECT_NEAR(la[3], 1.0, 1e-9);
}

TEST_F(AlaTest, LargeModelsAreLinearisedSparse) {
  // Explicit: 60 decoupled states y_i' = -(i + 1) y_i; implicit: 55 unknowns
  // with E = I and the same diagonal.
  for (const int kind : {2, 1}) {
    const int n = kind == 2 ? 60 : 55;
    LinearModel model{n, std::vector<double>(static_cast<size_t>(n) * n, 0.0),
                      std::vector<double>(static_cast<size_t>(n) * n, 0.0)};
    std::vector<std::complex<double>> expected;
    for (int i = 0; i < n; ++i) {
      model.M[static_cast<size_t>(i) * n + i] = -(i + 1.0);
      model.E[static_cast<size_t>(i) * n + i] = 1.0;
      expected.emplace_back(-(i + 1.0), 0.0);
    }
    // Each pass gets a new system record, and making it releases the one before. Start also moves
    // the global pointer to this pass's model, since the earlier one has gone out of scope.
    Start(model, kind == 1, 1, 1.0, 0.0, 10.0);
    Linearise(kind, 0.5);
    ALA_PostProcessList();
    const Footer f = Finish();
    ASSERT_EQ(f.eigenvalues.size(), 1u) << kind;
    ExpectSameEigenvalues(f.eigenvalues[0], expected, 1e-5);
    EXPECT_NEAR(LaValues(f.laLines.at(0))[1], n / kTwoPi, 1e-6) << kind;
    if (kind == 2) {
      // The fastest eigenvalue is -60, so the step is 2 / 60 = 0.0333, printed as 3.333333 with
      // the exponent -02.
      EXPECT_NE(f.footer.find("<max_euler_step>000003.333333"), std::string::npos) << f.footer;
    }
  }
}

TEST_F(AlaTest, JobsWithoutUsableMatrixGetNoEigenvalues) {
  LinearModel model{2, {-1.0, 0.0, 0.0, -1.0}, {}};
  Start(model, false, 1, 1.0, 0.0, 10.0);
  // The jobs below are put in by hand and bypass the trigger, so the test sets the model kind
  // itself.
  system_->alaStudy->modelKind = 1;
  // A failed linearisation (no matrix) and a matrix holding a NaN.
  ALA_Job *failed = ALA_SetJob(1.0, nullptr, 0);
  ALA_ExecJob(failed);
  ALA_AddJobInList(failed);
  SparseMatrix *bad = GetSparseMatrixPtr(2, 2, 0);
  bad->dense[0] = std::nan("");
  ALA_Job *invalid = ALA_SetJob(2.0, bad, 1);
  ALA_ExecJob(invalid);
  ALA_AddJobInList(invalid);
  // The job was created with status 1; running it must lower that to 0 because a matrix with a NaN
  // has no usable eigenvalues.
  EXPECT_EQ(invalid->status, 0);
  EXPECT_NE(Err().find("No eigenvalues for the linearization at time 2.000000e+00"),
            std::string::npos)
      << Err();
  ALA_PostProcessList();
  const Footer f = Finish();
  // Failed jobs write no LA line, yet they count as linearisations and keep their own, empty
  // eigenvalue entries in the footer.
  EXPECT_TRUE(f.laLines.empty());
  EXPECT_NE(f.footer.find("<euler_step_computation>invalid</euler_step_computation>"),
            std::string::npos)
      << f.footer;
  EXPECT_NE(f.footer.find("<number_of_la>2</number_of_la>"), std::string::npos);
  ASSERT_EQ(f.eigenvalues.size(), 2u);
  EXPECT_TRUE(f.eigenvalues[0].empty());
  EXPECT_TRUE(f.eigenvalues[1].empty());
}

TEST_F(AlaTest, RejectedStepDropsTheLaterJobs) {
  LinearModel model{1, {-1.0}, {}};
  Start(model, false, 0, 1.0, 0.0, 10.0);
  // Only the times matter here, so the jobs carry no matrix and are never run.
  for (double t : {1.0, 2.0, 3.0, 4.0}) ALA_AddJobInList(ALA_SetJob(t, nullptr, 1));
  for (int k = 0; k < 4; ++k) ALA_SetNextLATime();  // next periodic time 5
  ASSERT_EQ(ALA_GetIndex(), 4);
  ALA_ClearJob_After_Time(2.5);
  // ALA_StatusOfList returns the number of jobs. Those at 3 and 4 lie after 2.5 and are dropped,
  // so the index goes from 4 back to 2 and the next periodic time from 5 back to 1 + 2 = 3.
  ASSERT_EQ(ALA_StatusOfList(system_->alaStudy->jobs), 2);
  EXPECT_EQ(system_->alaStudy->jobs->time, 1.0);
  EXPECT_EQ(system_->alaStudy->jobs->next->time, 2.0);
  EXPECT_EQ(ALA_GetIndex(), 2);
  EXPECT_EQ(ALA_GetNextLATime(), 3.0);
  // The first job is always kept.
  ALA_ClearJob_After_Time(0.5);
  EXPECT_EQ(ALA_StatusOfList(system_->alaStudy->jobs), 1);
  EXPECT_EQ(ALA_GetIndex(), 1);
  // Before any linearisation of its own and without eigenvalue output the
  // footer only counts.
  const Footer f = Finish();
  EXPECT_EQ(f.footer, "   <footer>\n      <number_of_la>1</number_of_la>\n   </footer>\n");
}
}  // namespace
