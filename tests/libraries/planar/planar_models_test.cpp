// The planar test models run end to end under the real OXTALRunner in a
// temporary folder; the binary results file is read back and compared with
// independent truth: pendulum periods (small-angle formula and complete
// elliptic integral), conservation of energy and momentum, the decay of a
// joint gap under the Baumgarte term, and the closed-form kinematics of a
// slider-crank. Bad input ends the run with its message and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/interfaces/run_support.h"

namespace {

constexpr double K30 = 0.10471975511966;     // rev/min -> rad/s
constexpr double K180 = 0.0174532925199433;  // degree -> rad
constexpr double kPi = 3.141592653589793;

// A copy of a planar test model in a temporary folder, with its variables
// found by their saved-variable titles and its data lines by their names.
class PlanarModel {
 public:
  explicit PlanarModel(const std::string &name) : name_(name), dir_(name) {
    std::istringstream ssf(e2e::ReadText(dir_.File("_.ssf")));
    for (std::string line; std::getline(ssf, line);) {
      const size_t start = line.find(' ') + 1, end = line.rfind(" [");
      titles_.push_back(line.substr(start, end - start));
    }
    std::istringstream param(e2e::ReadText(dir_.File("_.param")));
    for (std::string line; std::getline(param, line);)
      paths_.push_back(line.substr(line.find("Data_Path=") + 10));
  }

  // Column of a variable in a results row (the time is column 0).
  size_t Column(const std::string &title) const {
    const auto found = std::find(titles_.begin(), titles_.end(), title);
    EXPECT_NE(found, titles_.end()) << title;
    return 1 + size_t(found - titles_.begin());
  }
  void SetData(const std::string &path, const std::string &value) const {
    const auto found = std::find(paths_.begin(), paths_.end(), path);
    ASSERT_NE(found, paths_.end()) << path;
    dir_.SetDataLine(int(found - paths_.begin()), value);
  }
  void SetRun(double finalTime, double printInterval, double tolerance = 1e-9) const {
    std::ostringstream sim;
    sim.precision(17);
    sim << "0 " << finalTime << ' ' << printInterval << " 1 " << tolerance
        << " 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n";
    dir_.Write("_.sim", sim.str());
  }
  void SetData(const std::string &path, double value) const {
    std::ostringstream text;
    text.precision(17);
    text << value;
    SetData(path, text.str());
  }
  // Replaces the saved-variable title `from` by `to` (the line keeps its
  // place, so its variable keeps its index).
  void RenameTitle(const std::string &from, const std::string &to) const {
    std::string text = e2e::ReadText(dir_.File("_.ssf"));
    const size_t at = text.find(" " + from + " [");
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at + 1, from.size(), to);
    dir_.Write("_.ssf", text);
  }
  const e2e::ModelDirectory &Dir() const { return dir_; }

  e2e::RunOutcome Run() const { return e2e::RunRunner({dir_.ModelPath()}, dir_.Path()); }
  std::vector<std::vector<double>> Rows() const {
    const e2e::ResultsFile results = e2e::ReadResults(dir_.File("_.results"));
    EXPECT_TRUE(results.ok);
    EXPECT_EQ(results.variableField, int(titles_.size()));
    return results.records;
  }
  // A run that ends normally and locates every discontinuity it meets.
  std::vector<std::vector<double>> RunToTheEnd() const {
    const e2e::RunOutcome run = Run();
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find("could not be located"), std::string::npos)
        << run.out << run.err;
    return Rows();
  }

 private:
  std::string name_;
  e2e::ModelDirectory dir_;
  std::vector<std::string> titles_;
  std::vector<std::string> paths_;
};

// Values of a body's variables in a row (angle in rad, angular velocity in
// rad/s).
struct BodyState {
  double angle, omega, x, y, vx, vy;
};
BodyState Body(const PlanarModel &model, const std::vector<double> &row, int instance) {
  const std::string prefix = "PLMDBOD0 instance " + std::to_string(instance) + " ";
  auto value = [&](const char *title) { return row[model.Column(prefix + title)]; };
  return {value("angle") * K180,
          value("angular velocity") * K30,
          value("x position of the centre of gravity"),
          value("y position of the centre of gravity"),
          value("x velocity of the centre of gravity"),
          value("y velocity of the centre of gravity")};
}

// ---------------------------------------------------------------------------
// Pendulum: mass 2, inertia 0.1 about the centre of gravity, which lies 0.5
// from the pivot; g = 9.81.

constexpr double kMass = 2.0, kInertia = 0.1, kArm = 0.5, kGravity = 9.81;
constexpr double kPivotInertia = kInertia + kMass * kArm * kArm;

// Complete elliptic integral of the first kind K(k) by the arithmetic-
// geometric mean: K = pi / (2 AGM(1, sqrt(1 - k^2))).
double EllipticK(double k) {
  double a = 1.0, b = std::sqrt(1.0 - k * k);
  for (int i = 0; i < 40; ++i) {
    const double next = 0.5 * (a + b);
    b = std::sqrt(a * b);
    a = next;
  }
  return kPi / (2.0 * a);
}

// Period from the zero crossings of the swing angle (linear interpolation
// between rows): twice the mean time between successive crossings.
double MeasuredPeriod(const std::vector<std::vector<double>> &rows, size_t angleColumn) {
  std::vector<double> crossings;
  for (size_t i = 1; i < rows.size(); ++i) {
    const double a = rows[i - 1][angleColumn] + 90.0, b = rows[i][angleColumn] + 90.0;
    if ((a < 0.0) != (b < 0.0))
      crossings.push_back(rows[i - 1][0] + (0.0 - a) / (b - a) * (rows[i][0] - rows[i - 1][0]));
  }
  EXPECT_GE(crossings.size(), 3u);
  if (crossings.size() < 2) return 0.0;
  return 2.0 * (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

double PendulumEnergy(const BodyState &s) {
  return 0.5 * kInertia * s.omega * s.omega + 0.5 * kMass * (s.vx * s.vx + s.vy * s.vy) +
         kMass * kGravity * s.y;
}

TEST(PlanarPendulum, PeriodsFollowTheSmallAngleFormulaAndTheEllipticIntegral) {
  struct Case {
    double amplitude;  // degree from the vertical
    double period;
    double tolerance;  // relative
  };
  const double scale = std::sqrt(kPivotInertia / (kMass * kGravity * kArm));
  const std::vector<Case> cases = {
      // 1 degree: the small-angle period differs from the exact one by 2e-5.
      {1.0, 2.0 * kPi * scale, 5e-5},
      {120.0, 4.0 * scale * EllipticK(std::sin(60.0 * K180)), 1e-6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.amplitude);
    PlanarModel model("planar_pendulum");
    model.SetRun(4.0, 0.001);
    std::ostringstream angle;
    angle.precision(17);
    angle << -90.0 + c.amplitude;
    model.SetData("PLMDBOD0_1.angle", angle.str());
    const auto rows = model.RunToTheEnd();
    ASSERT_GE(rows.size(), 4001u);
    const double period = MeasuredPeriod(rows, model.Column("PLMDBOD0 instance 1 angle"));
    EXPECT_NEAR(period / c.period, 1.0, c.tolerance) << period << " against " << c.period;
  }
}

TEST(PlanarPendulum, EnergyIsConservedWithoutDamping) {
  PlanarModel model("planar_pendulum");
  model.SetData("PLMDBOD0_1.angle", "10");  // 100 degrees from the vertical
  const auto rows = model.RunToTheEnd();
  ASSERT_GT(rows.size(), 100u);
  const double start = PendulumEnergy(Body(model, rows[0], 1));
  double worst = 0.0;
  for (const auto &row : rows)
    worst = std::max(worst, std::fabs(PendulumEnergy(Body(model, row, 1)) - start));
  EXPECT_LT(worst, 1e-6 * kMass * kGravity * kArm);
  // The pivot stays closed: the port point is at the origin.
  const size_t x = model.Column("PLMDBOD0 instance 1 absolute x position at port 1");
  const size_t y = model.Column("PLMDBOD0 instance 1 absolute y position at port 1");
  for (const auto &row : rows) ASSERT_LT(std::hypot(row[x], row[y]), 1e-8) << row[0];
}

TEST(PlanarPendulum, InjectedPivotOffsetDecaysUnderTheBaumgarteTerm) {
  // The ground port moved by e0 without an assembly: the gap e = x1 - x2
  // obeys e'' + 10 e' + 25 e = 0 from e(0) = e0, e'(0) = 0.
  const double e0 = 0.01;
  PlanarModel model("planar_pendulum");
  model.SetRun(2.0, 0.01);
  model.SetData("PLMEMB01_1.x", "0.01");
  model.SetData("PLMASSEMBLY_1.perform_kinematic_assembly", "2");
  model.SetData("PLMDBOD0_1.angle", "-90");
  const e2e::RunOutcome run = model.Run();
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("The assembly has converged"), std::string::npos);
  const auto rows = model.Rows();
  ASSERT_EQ(rows.size(), 201u);
  const size_t x = model.Column("PLMDBOD0 instance 1 absolute x position at port 1");
  const size_t y = model.Column("PLMDBOD0 instance 1 absolute y position at port 1");
  double worst = 0.0;
  for (const auto &row : rows) {
    const double t = row[0];
    const double expected = e0 * (1.0 + 5.0 * t) * std::exp(-5.0 * t);
    worst = std::max(worst, std::fabs((e0 - row[x]) - expected));
    ASSERT_LT(std::fabs(row[y]), 1e-9) << t;
  }
  EXPECT_LT(worst, 1e-6 * e0);
  EXPECT_NEAR(e0 - rows[0][x], e0, 1e-15);
}

// Double pendulum (arms of 1 and 0.8, started at rest 90 and 120 degrees
// from the vertical): a chaotic motion whose energy stays constant and whose
// joints stay closed.
TEST(PlanarDoublePendulum, EnergyIsConservedAndTheJointsStayClosed) {
  PlanarModel model("planar_double_pendulum");
  const auto rows = model.RunToTheEnd();
  ASSERT_EQ(rows.size(), 401u);
  const double mass[2] = {1.0, 0.6}, inertia[2] = {1.0 / 12.0, 0.6 * 0.64 / 12.0};
  auto energy = [&](const std::vector<double> &row) {
    double e = 0.0;
    for (int b = 0; b < 2; ++b) {
      const BodyState s = Body(model, row, b + 1);
      e += 0.5 * inertia[b] * s.omega * s.omega + 0.5 * mass[b] * (s.vx * s.vx + s.vy * s.vy) +
           mass[b] * kGravity * s.y;
    }
    return e;
  };
  const double start = energy(rows[0]);
  EXPECT_NEAR(start, 0.6 * kGravity * 0.4 * 0.5, 1e-12) << "the lower centre 0.2 above the pivot";
  const size_t kneeX = model.Column("PLMDBOD0 instance 1 absolute x position at port 2");
  const size_t elbowX = model.Column("PLMDBOD0 instance 2 absolute x position at port 1");
  double worst = 0.0;
  for (const auto &row : rows) {
    worst = std::max(worst, std::fabs(energy(row) - start));
    ASSERT_NEAR(row[kneeX], row[elbowX], 1e-8) << row[0];
  }
  EXPECT_LT(worst, 1e-6 * (1.0 + 0.6) * kGravity * 1.8);
}

// ---------------------------------------------------------------------------
// Slider-crank: crank r = 0.3 about the origin, rod L = 1, slider on the
// x axis, no gravity; rod and slider start off their joints.

constexpr double kCrank = 0.3, kRod = 1.0;
const double kCrankAngle = 30.0;  // degree, as in the data file

double SliderPosition(double crankAngle) {
  const double s = std::sin(crankAngle);
  return kCrank * std::cos(crankAngle) + std::sqrt(kRod * kRod - kCrank * kCrank * s * s);
}

double KineticEnergy(const PlanarModel &model, const std::vector<double> &row) {
  const double mass[3] = {1.0, 0.5, 2.0}, inertia[3] = {0.01, 0.05, 0.01};
  double energy = 0.0;
  for (int b = 0; b < 3; ++b) {
    const BodyState s = Body(model, row, b + 1);
    energy += 0.5 * inertia[b] * s.omega * s.omega + 0.5 * mass[b] * (s.vx * s.vx + s.vy * s.vy);
  }
  return energy;
}

// Crank angle and angular velocity locked (the first two of 18 states).
const char kCrankLocked[] = "1 1 0 0 0 0  0 0 0 0 0 0  0 0 0 0 0 0\n";

TEST(PlanarSliderCrank, AssemblyFromAPerturbedStartClosesEveryJoint) {
  struct Case {
    const char *what;
    const char *lock;
  };
  for (const Case &c : {Case{"crank locked (plain inverse)", kCrankLocked},
                        Case{"nothing locked (minimum-norm steps)", nullptr}}) {
    SCOPED_TRACE(c.what);
    PlanarModel model("planar_slider_crank");
    model.SetRun(0.01, 0.01);
    if (c.lock) model.Dir().Write("_.lock", c.lock);
    const e2e::RunOutcome run = model.Run();
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("The assembly has converged in "), std::string::npos) << run.out;
    const auto rows = model.Rows();
    ASSERT_FALSE(rows.empty());
    const BodyState crank = Body(model, rows[0], 1), slider = Body(model, rows[0], 3);
    if (c.lock) {
      EXPECT_NEAR(crank.angle, kCrankAngle * K180, 1e-15);
    }
    EXPECT_NEAR(slider.x, SliderPosition(crank.angle), 1e-12);
    EXPECT_NEAR(slider.y, 0.0, 1e-14);
    EXPECT_NEAR(slider.angle, 0.0, 1e-14);
  }
}

TEST(PlanarSliderCrank, LockedCrankVelocityGivesVelocitiesThatSatisfyTheJoints) {
  PlanarModel model("planar_slider_crank");
  model.SetRun(0.01, 0.01);
  model.Dir().Write("_.lock", kCrankLocked);
  const auto rows = model.RunToTheEnd();
  ASSERT_FALSE(rows.empty());
  const auto &row = rows[0];
  EXPECT_NEAR(Body(model, row, 1).omega, 60.0 * K30, 1e-12);
  // J v = 0: the two port points of each pivot move together ...
  struct Pin {
    int body1, port1, body2, port2;
  };
  auto port = [&](int body, int port, const char *what) {
    return row[model.Column("PLMDBOD0 instance " + std::to_string(body) + " absolute " + what +
                            " at port " + std::to_string(port))];
  };
  for (const Pin &p : {Pin{1, 2, 2, 1}, Pin{2, 2, 3, 1}}) {
    EXPECT_NEAR(port(p.body1, p.port1, "x velocity"), port(p.body2, p.port2, "x velocity"), 1e-12);
    EXPECT_NEAR(port(p.body1, p.port1, "y velocity"), port(p.body2, p.port2, "y velocity"), 1e-12);
  }
  EXPECT_NEAR(port(1, 1, "x velocity"), 0.0, 1e-12) << "the crank turns about the origin";
  EXPECT_NEAR(port(1, 1, "y velocity"), 0.0, 1e-12);
  // ... and the slider keeps its angle and its line.
  EXPECT_NEAR(Body(model, row, 3).omega, 0.0, 1e-12);
  EXPECT_NEAR(Body(model, row, 3).vy, 0.0, 1e-12);
}

TEST(PlanarSliderCrank, SliderFollowsTheClosedFormAndEnergyIsConserved) {
  PlanarModel model("planar_slider_crank");
  model.Dir().Write("_.lock", kCrankLocked);
  const auto rows = model.RunToTheEnd();
  ASSERT_EQ(rows.size(), 401u);
  const double start = KineticEnergy(model, rows[0]);
  double position = 0.0, energy = 0.0;
  for (const auto &row : rows) {
    const BodyState crank = Body(model, row, 1), slider = Body(model, row, 3);
    position = std::max(position, std::fabs(slider.x - SliderPosition(crank.angle)));
    energy = std::max(energy, std::fabs(KineticEnergy(model, row) - start));
  }
  EXPECT_LT(position, 1e-7);
  EXPECT_LT(energy, 5e-6 * start);
  EXPECT_GT(Body(model, rows.back(), 1).angle, 2.0 * kPi) << "the crank went round";
}

// ---------------------------------------------------------------------------
// Two free bodies joined by a pivot with a rotary spring and damper, no
// gravity: linear and angular momentum stay constant.

TEST(PlanarTwoBodies, LinearAndAngularMomentumAreConstant) {
  PlanarModel model("planar_two_bodies");
  const auto rows = model.RunToTheEnd();
  ASSERT_EQ(rows.size(), 301u);
  const double mass[2] = {1.5, 0.75}, inertia[2] = {0.2, 0.1};
  auto momentum = [&](const std::vector<double> &row) {
    std::vector<double> m(3, 0.0);
    for (int b = 0; b < 2; ++b) {
      const BodyState s = Body(model, row, b + 1);
      m[0] += mass[b] * s.vx;
      m[1] += mass[b] * s.vy;
      m[2] += inertia[b] * s.omega + mass[b] * (s.x * s.vy - s.y * s.vx);
    }
    return m;
  };
  const std::vector<double> start = momentum(rows[0]);
  EXPECT_NEAR(start[0], 1.5 * 0.3 + 0.75 * 0.3, 1e-14);
  EXPECT_NEAR(start[1], 1.5 * -0.2 + 0.75 * -0.7, 1e-14);
  double relative = 0.0;
  for (const auto &row : rows) {
    const std::vector<double> m = momentum(row);
    EXPECT_NEAR(m[0], start[0], 1e-9) << row[0];
    EXPECT_NEAR(m[1], start[1], 1e-9) << row[0];
    EXPECT_NEAR(m[2], start[2], 1e-7) << row[0];
    relative =
        std::max(relative, std::fabs(row[model.Column("PLMPIV00 instance 1 relative angle")]));
  }
  EXPECT_GT(relative, 10.0) << "the bodies turn against each other";
}

// ---------------------------------------------------------------------------
// Contact: a body moving down at v0 = 1 m/s (no gravity) meets a plate that
// is the ground, through the test contact element (the contact library's
// recipe, force k (area1 + area2) on the chord normal and a damper c at the
// contact position); a vertical slide keeps the body upright.

struct Impact {
  double start;     // time of the first touch
  double duration;  // of the contact
  double rebound;   // velocity after the contact
  double deepest;   // largest penetration seen in the rows
};

// Contact of a body whose centre is `touch` above the plate when it first
// touches; before and after the contact it moves freely, so the times come
// from its straight-line motion.
Impact MeasureImpact(const PlanarModel &model, const std::vector<std::vector<double>> &rows,
                     double y0, double touch) {
  const size_t y = model.Column("PLMDBOD0 instance 1 y position of the centre of gravity");
  const size_t vy = model.Column("PLMDBOD0 instance 1 y velocity of the centre of gravity");
  Impact impact{};
  impact.start = y0 - touch;  // at 1 m/s
  const std::vector<double> &last = rows.back();
  impact.rebound = last[vy];
  impact.duration = last[0] - (last[y] - touch) / last[vy] - impact.start;
  for (const auto &row : rows) impact.deepest = std::max(impact.deepest, touch - row[y]);
  return impact;
}

TEST(PlanarContact, FlatBlockReboundsAsADampedSpring) {
  // Block of width 0.2 and mass 1 on k = 1e5: k w = 2e4, w = 141.4 rad/s.
  const double k = 1e5, width = 0.2, mass = 1.0;
  const double omega = std::sqrt(k * width / mass);
  for (double zeta : {0.0, 0.1, 0.3}) {
    SCOPED_TRACE(zeta);
    PlanarModel model("planar_contact");
    const double c = 2 * zeta * std::sqrt(k * width * mass);
    std::ostringstream damping;
    damping.precision(17);
    damping << c;
    model.SetData("PLMCONTACT_1.damping", damping.str());
    const e2e::RunOutcome run = model.Run();
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    // The assembly closes the slide only; the contact junction takes no part.
    EXPECT_NE(run.out.find("The assembly has converged in 1 iterations"), std::string::npos)
        << run.out;
    const auto rows = model.Rows();
    ASSERT_EQ(rows[0][model.Column("PLMDBOD0 instance 1 y position of the centre of gravity")],
              0.06);
    const Impact impact = MeasureImpact(model, rows, 0.06, 0.05);
    const double damped = std::sqrt(1 - zeta * zeta);
    EXPECT_NEAR(impact.rebound, std::exp(-zeta * kPi / damped), 1e-6);
    EXPECT_NEAR(impact.duration * omega * damped / kPi, 1.0, 1e-6);
  }
}

// Integral of the segment area of a circle of radius R from depth 0 to d
// (Simpson's rule on 2000 intervals).
double SegmentIntegral(double R, double d) {
  auto area = [R](double h) {
    return R * R * std::acos((R - h) / R) - (R - h) * std::sqrt(2 * R * h - h * h);
  };
  const int n = 2000;
  double sum = area(0.0) + area(d);
  for (int i = 1; i < n; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * area(d * i / n);
  return sum * d / (3.0 * n);
}

TEST(PlanarContact, DiscReboundsAfterTheHertzContactTime) {
  // Disc of radius 0.1 whose stiffness stores the kinetic energy at a
  // depth of 0.001 (0.01 R): 1/2 m v0^2 = k integral of the segment area.
  const double R = 0.1, depth = 0.001;
  const double k = 0.5 / SegmentIntegral(R, depth);
  PlanarModel model("planar_contact");
  model.SetRun(0.01, 1e-6);
  std::ostringstream stiffness;
  stiffness.precision(17);
  stiffness << k;
  model.SetData("PLMCONTACT_1.stiffness", stiffness.str());
  model.SetData("PLMCONTACT_1.shape", "2");
  model.SetData("PLMDBOD0_1.y", "0.105");
  const auto rows = model.RunToTheEnd();
  const Impact impact = MeasureImpact(model, rows, 0.105, R);
  EXPECT_NEAR(impact.rebound, 1.0, 1e-6);
  EXPECT_NEAR(impact.deepest / depth, 1.0, 1e-5);
  EXPECT_NEAR(impact.duration / (2.9432 * depth), 1.0, 0.005);
}

// ---------------------------------------------------------------------------
// Contact under gravity: the body falls onto the plate and bounces; the
// vertical slide keeps it upright. Between contacts its centre keeps the
// energy height E = y + vy^2 / (2 g); each contact changes E as the contact
// law says. A step of the solver may carry the body from above the plate to
// wholly inside it, where the outlines no longer cross: the contact must be
// located all the same.

// Energy heights of the flights (the rows out of contact), in order; the
// first and last rows of each flight and their spread.
struct Flight {
  double first, last, spread;
};
std::vector<Flight> Flights(const PlanarModel &model, const std::vector<std::vector<double>> &rows,
                            double g) {
  const size_t y = model.Column("PLMDBOD0 instance 1 y position of the centre of gravity");
  const size_t vy = model.Column("PLMDBOD0 instance 1 y velocity of the centre of gravity");
  const size_t state = model.Column("PLMCONTACT instance 1 contact state");
  std::vector<Flight> flights;
  bool flying = false;
  double low = 0.0, high = 0.0;
  for (const auto &row : rows) {
    if (row[state] != 0.0) {
      flying = false;
      continue;
    }
    const double e = row[y] + row[vy] * row[vy] / (2 * g);
    if (!flying) {
      flights.push_back({e, e, 0.0});
      low = high = e;
    }
    flying = true;
    low = std::min(low, e);
    high = std::max(high, e);
    flights.back().last = e;
    flights.back().spread = high - low;
  }
  return flights;
}

// The flat block (width w, mass m) entering the plate at speed v under
// gravity g: its depth p obeys m p'' = m g - k w p - c p' until it is back
// at 0, a damped oscillation about the static depth, solved in closed form.
struct BlockContact {
  double exitSpeed;  // upwards, when the depth is back at 0
  double duration;   // infinite: the block stays on the plate
  double deepest;
};
BlockContact SolveBlockContact(double v, double k, double w, double c, double m, double g) {
  const double omega = std::sqrt(k * w / m), zeta = c / (2 * std::sqrt(k * w * m));
  const double wd = omega * std::sqrt(1 - zeta * zeta), sigma = zeta * omega;
  const double rest = m * g / (k * w);
  const double A = -rest, B = (v + sigma * A) / wd;
  auto depth = [&](double t) {
    return rest + std::exp(-sigma * t) * (A * std::cos(wd * t) + B * std::sin(wd * t));
  };
  auto rate = [&](double t) {
    return std::exp(-sigma * t) *
           ((wd * B - sigma * A) * std::cos(wd * t) - (wd * A + sigma * B) * std::sin(wd * t));
  };
  // Deepest where the rate first changes sign, within half a period.
  double a = 0.0, b = kPi / wd;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (a + b);
    (rate(mid) > 0.0 ? a : b) = mid;
  }
  BlockContact contact{0.0, INFINITY, depth(a)};
  // The depth is positive up to its first zero, in the second half period;
  // a block that does not come back to 0 there stays on the plate.
  double lo = a, hi = a;
  while (depth(hi) > 0.0 && hi < a + kPi / wd) hi += 0.01 * kPi / wd;
  if (depth(hi) > 0.0) return contact;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (depth(mid) > 0.0 ? lo : hi) = mid;
  }
  contact.exitSpeed = -rate(hi);
  contact.duration = hi;
  return contact;
}

TEST(PlanarContact, BlockUnderGravityBouncesAsItsContactLawSays) {
  // Block of width 0.2 and height 0.1, mass 1, on k = 1e5 (k w = 2e4): it
  // touches with its centre at 0.05. The run of the issue first (from 0.1 at
  // rest, g = 9.81, no damping, 2 s), then at tolerance 1e-6, from 0.06 at
  // 1 m/s down, with g = 1, and with a damping ratio of 0.1.
  const double k = 1e5, width = 0.2, mass = 1.0, touch = 0.05;
  struct Case {
    const char *what;
    double tolerance, y0, vy0, g, zeta;
    double heightError;  // per contact, relative to the first height above the touch
  };
  const Case cases[] = {
      {"the issue's run", 1e-9, 0.1, 0.0, 9.81, 0.0, 2e-6},
      {"tolerance 1e-6", 1e-6, 0.1, 0.0, 9.81, 0.0, 2e-4},
      {"thrown down", 1e-9, 0.06, -1.0, 9.81, 0.0, 2e-6},
      {"g = 1", 1e-9, 0.1, 0.0, 1.0, 0.0, 2e-6},
      {"damped", 1e-9, 0.1, 0.0, 9.81, 0.1, 2e-6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const double damping = 2 * c.zeta * std::sqrt(k * width * mass);
    PlanarModel model("planar_contact");
    model.SetRun(2.0, 0.001, c.tolerance);
    model.SetData("GRAV0_1.gravity", c.g);
    model.SetData("PLMDBOD0_1.y", c.y0);
    model.SetData("PLMDBOD0_1.vy", c.vy0);
    model.SetData("PLMCONTACT_1.damping", damping);
    const auto rows = model.RunToTheEnd();
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows.back()[0], 2.0);

    // The contact law's rebound: the energy height after a contact entered
    // from the energy height e.
    auto contact = [&](double e) {
      return SolveBlockContact(std::sqrt(2 * c.g * (e - touch)), k, width, damping, mass, c.g);
    };
    auto rebound = [&](const BlockContact &b) {
      return touch + b.exitSpeed * b.exitSpeed / (2 * c.g);
    };
    // The flights up to 2 s by the law, and the deepest point of the
    // contacts.
    const double e0 = c.y0 + c.vy0 * c.vy0 / (2 * c.g);
    std::vector<double> heights = {e0};
    double t = (c.vy0 + std::sqrt(c.vy0 * c.vy0 + 2 * c.g * (c.y0 - touch))) / c.g;  // first touch
    double deepest = 0.0;
    for (;;) {
      const BlockContact b = contact(heights.back());
      deepest = std::max(deepest, b.deepest);
      t += b.duration;
      if (t >= 2.0) break;
      heights.push_back(rebound(b));
      t += 2 * b.exitSpeed / c.g;
      if (t >= 2.0) break;
    }

    // The block stays on or above the plate: its centre never lower than
    // the deepest point of the contacts (rows every millisecond come within
    // 2e-5 of it).
    const size_t y = model.Column("PLMDBOD0 instance 1 y position of the centre of gravity");
    double lowest = rows[0][y];
    for (const auto &row : rows) lowest = std::min(lowest, row[y]);
    EXPECT_GE(lowest, touch - deepest - 1e-6);
    EXPECT_LE(lowest, touch - deepest + 2e-5);

    // It bounces as often as the law says; each flight keeps its energy
    // height, and each contact changes it as the law says (the solver's own
    // dissipation, some 1e-7 of the height per contact at tolerance 1e-9,
    // adds up over the run).
    const std::vector<Flight> flights = Flights(model, rows, c.g);
    EXPECT_GE(flights.size(), 3u);
    if (flights.size() != heights.size()) {
      ADD_FAILURE() << flights.size() << " flights, " << heights.size() << " by the law";
      continue;
    }
    EXPECT_NEAR(flights[0].first, e0, 1e-12);
    const double scale = c.heightError * (e0 - touch);
    for (size_t i = 0; i < flights.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_LE(flights[i].spread, scale);
      EXPECT_NEAR(flights[i].first, heights[i], double(i) * scale);
      if (i > 0) {
        EXPECT_NEAR(flights[i].first, rebound(contact(flights[i - 1].last)), scale);
      }
    }
  }
}

// Depth of the disc (radius R, mass m, on k) whose contact stores the energy
// of a fall from `gap` above the plate: k integral of the segment area to
// the depth d equals m g (gap + d), by bisection.
double DiscDeepest(double R, double k, double m, double g, double gap) {
  double lo = 0.0, hi = R;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    (k * SegmentIntegral(R, mid) < m * g * (gap + mid) ? lo : hi) = mid;
  }
  return lo;
}

TEST(PlanarContact, DiscBouncesForLongWithoutSinkingAndComesToRestOnItsWeight) {
  // Disc of radius 0.1, mass 1, on k = 1e5, dropped from 0.2 above the plate
  // under g = 9.81. Undamped it bounces for 20 s (some fifty bounces), its
  // energy height staying that of the drop and its depth the one that
  // stores that energy; with a damper it comes to rest where the contact
  // carries its weight.
  const double R = 0.1, k = 1e5, mass = 1.0, g = 9.81, y0 = 0.3;
  auto segment = [R](double d) {
    return R * R * std::acos((R - d) / R) - (R - d) * std::sqrt(2 * R * d - d * d);
  };
  for (const double damping : {0.0, 20.0}) {
    SCOPED_TRACE(damping);
    PlanarModel model("planar_contact");
    model.SetRun(20.0, 0.01);
    model.SetData("GRAV0_1.gravity", g);
    model.SetData("PLMCONTACT_1.shape", "2");
    model.SetData("PLMCONTACT_1.damping", damping);
    model.SetData("PLMDBOD0_1.y", y0);
    model.SetData("PLMDBOD0_1.vy", 0.0);
    const auto rows = model.RunToTheEnd();
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows.back()[0], 20.0);
    const size_t y = model.Column("PLMDBOD0 instance 1 y position of the centre of gravity");
    double lowest = y0;
    for (const auto &row : rows) lowest = std::min(lowest, row[y]);
    const double deepest = DiscDeepest(R, k, mass, g, y0 - R);
    EXPECT_GE(lowest, R - deepest - 1e-6);
    const std::vector<Flight> flights = Flights(model, rows, g);
    if (damping == 0.0) {
      EXPECT_LE(lowest, R - deepest + 1e-3);
      EXPECT_GE(flights.size(), 45u);
      // No contact gives or takes more than the solver's own error, some
      // 2e-7 of the height at tolerance 1e-9.
      EXPECT_NEAR(flights[0].first, y0, 1e-12);
      for (size_t i = 1; i < flights.size(); ++i)
        EXPECT_NEAR(flights[i].first, flights[i - 1].last, 1e-6 * (y0 - R)) << i;
      continue;
    }
    // Each rebound lower than the one before; at rest the contact carries
    // the weight, at the depth where k times the segment area is m g.
    EXPECT_GE(flights.size(), 3u);
    for (size_t i = 1; i < flights.size(); ++i) EXPECT_LT(flights[i].first, flights[i - 1].first);
    const auto &last = rows.back();
    EXPECT_EQ(last[model.Column("PLMCONTACT instance 1 contact state")], 1.0);
    EXPECT_NEAR(last[model.Column("PLMCONTACT instance 1 normal force")], mass * g, 1e-6);
    double lo = 0.0, hi = R;
    for (int i = 0; i < 60; ++i) {
      const double mid = 0.5 * (lo + hi);
      (k * segment(mid) < mass * g ? lo : hi) = mid;
    }
    EXPECT_NEAR(last[y], R - lo, 1e-8);
  }
}

// ---------------------------------------------------------------------------
// Bad input: the run ends with exit status 1 and the messages.

TEST(PlanarModels, BadInputEndsTheRunWithItsMessages) {
  struct Case {
    const char *what;
    const char *model;
    std::function<void(const PlanarModel &)> change;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"body mass",
       "planar_pendulum",
       [](const PlanarModel &m) { m.SetData("PLMDBOD0_1.mass", "0"); },
       {"\nmass must be strictly positive.\n", "\nFatal error in PLMDBOD0 instance 1.\n",
        "Terminating the program.\n"}},
      {"pivot stiffness",
       "planar_pendulum",
       [](const PlanarModel &m) { m.SetData("PLMPIV00_1.spring_stiffness", "-1"); },
       {"\nspring stiffness must be positive.\n", "\nFatal error in PLMPIV00 instance 1.\n"}},
      {"slider damping",
       "planar_slider_crank",
       [](const PlanarModel &m) { m.SetData("PLMTRA10_1.damping_coefficient", "-0.5"); },
       {"\ndamping coefficient must be positive.\n", "\nFatal error in PLMTRA10 instance 1.\n"}},
      {"assembly option",
       "planar_pendulum",
       [](const PlanarModel &m) { m.SetData("PLMASSEMBLY_1.window_auto_open_mode", "3"); },
       {"\nwindow auto open mode must be in range [1..2].\n",
        "\nFatal error in PLMASSEMBLY instance 1.\n"}},
      {"missing saved-variable title",
       "planar_pendulum",
       [](const PlanarModel &m) {
         m.RenameTitle("PLMDBOD0 instance 1 absolute x acceleration at port 1",
                       "PLMDBOD0 instance 1 x acceleration of port 1");
       },
       {"Unable to find rank of variable ' PLMDBOD0 instance 1 absolute x acceleration at "
        "port 1 '",
        "\nPort 1 of PLMDBOD0 instance 1 has no link index",
        "The planar assembly cannot be built.\n"}},
      {"unlinked junction",
       "planar_pendulum",
       [](const PlanarModel &m) {
         // The body's port 1 now links through its y acceleration, which no
         // joint shares.
         m.RenameTitle("PLMDBOD0 instance 1 absolute x acceleration at port 1",
                       "PLMDBOD0 instance 1 x acceleration of port 1");
         m.RenameTitle("PLMDBOD0 instance 1 absolute y acceleration at port 1",
                       "PLMDBOD0 instance 1 absolute x acceleration at port 1");
       },
       {"\nThe planar junction PLMPIV00 instance 1 is not connected to a solid at its port 2.\n",
        "The planar assembly cannot be built.\n"}},
      {"assembly out of reach",
       "planar_slider_crank",
       [](const PlanarModel &m) {
         // A rod of 0.1 cannot join the slider line to the crank end, which
         // the lock keeps 0.15 above it.
         m.SetData("PLMDBOD0_2.port_x_1", "-0.05");
         m.SetData("PLMDBOD0_2.port_x_2", "0.05");
         m.Dir().Write("_.lock", kCrankLocked);
       },
       {"The assembly process failed. Please check initial conditions.\nThe assembly norm is "}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PlanarModel model(c.model);
    c.change(model);
    const e2e::RunOutcome run = model.Run();
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    const std::string all = run.out + run.err;
    size_t at = 0;
    for (const std::string &message : c.messages) {
      const size_t found = all.find(message, at);
      EXPECT_NE(found, std::string::npos) << message << "\nin:\n" << all;
      if (found != std::string::npos) at = found + message.size();
    }
  }
}

}  // namespace
