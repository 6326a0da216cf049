// Contact shapes and collisions through the handle interface: shape
// construction and its refusals, handles, motion and copies, and overlap
// results against closed forms (rectangles, a right-angled vertex, a disc
// on a flat, two discs), the pairing rules and the faults the library
// guards against.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/contact/contact.h"
#include "libraries/planar/contact/contact_geometry.h"
#include "tests/common/named_pipe.h"
#include "tests/common/planted_link.h"
#include "tests/libraries/planar/planar_fixture.h"

namespace {

using namespace tvk::contact;
using planartest::ExitCodeOf;
using planartest::InOrder;
constexpr double kPi = std::numbers::pi;

// A polygon: x, y and fillet radius per vertex.
struct Vertex {
  double x, y, r = 0.0;
};
using Polygon = std::vector<Vertex>;

Polygon Rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
// A square of the given side centred at the origin, every vertex rounded.
Polygon RoundedSquare(double side, double radius) {
  const double h = side / 2;
  return {{-h, -h, radius}, {h, -h, radius}, {h, h, radius}, {-h, h, radius}};
}
// A disc of radius R: a square of side 2R (1 + 1e-9) rounded by R.
Polygon Disc(double R) { return RoundedSquare(2 * R * (1 + 1e-9), R); }

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Contact : public tvktest::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(1, 1, 1);
    ClearCaptured();
  }

  // A shape of one or more contours placed at (dx, dy, angle) each.
  static int Shape(const std::vector<Polygon> &contours, double dx = 0, double dy = 0,
                   double angle = 0, const char *trace = nullptr) {
    std::vector<double> x, y, r, px, py, pa;
    std::vector<int> counts;
    for (const Polygon &p : contours) {
      for (const Vertex &v : p) {
        x.push_back(v.x);
        y.push_back(v.y);
        r.push_back(v.r);
      }
      counts.push_back(int(p.size()));
      px.push_back(dx);
      py.push_back(dy);
      pa.push_back(angle);
    }
    return tvk_contour_new_(x.data(), y.data(), r.data(), counts.data(), int(contours.size()),
                            px.data(), py.data(), pa.data(), trace);
  }
  static int Shape(const Polygon &p, double dx = 0, double dy = 0, double angle = 0) {
    return Shape(std::vector<Polygon>{p}, dx, dy, angle);
  }

  struct Result {
    int count;
    double pen1[2], pen2[2], area1, area2, length, position[2];
  };
  static Result Update(int collision) {
    Result r{};
    r.count = collisionUpdate_(&collision);
    collisionGetDisformation_(&collision, r.pen1, r.pen2);
    collisionGetContactArea_(&collision, &r.area1, &r.area2);
    r.length = collisionGetContactLength_(&collision);
    r.position[0] = r.position[1] = 1e300;
    collisionGetContactPosition_(&collision, r.position);
    return r;
  }
  static int Collide(int a, int b) { return tvk_colli_new_(&a, &b); }
};

// ---------------------------------------------------------------------------
// Construction.

TEST_F(Contact, UnitSquareGivesFourSegmentsFromTheClosingOne) {
  const int h = Shape(Rectangle(0, 0, 1, 1));
  const ContactShape &s = *ShapeOfHandle(h);
  ASSERT_EQ(s.count, 4);
  const double expected[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    const ContactSegment &seg = *s.elements[size_t(i)].segment;
    EXPECT_EQ(seg.A->x, expected[i][0]);
    EXPECT_EQ(seg.A->y, expected[i][1]);
    EXPECT_EQ(seg.B->x, expected[i][2]);
    EXPECT_EQ(seg.B->y, expected[i][3]);
    EXPECT_EQ(seg.s0, double(i));
  }
  EXPECT_EQ(s.contour.perimeter[0], 4.0);
}

TEST_F(Contact, RoundedSquareStartsWithTheCornerAtItsLastPoint) {
  Polygon square = Rectangle(0, 0, 1, 1);
  for (Vertex &v : square) v.r = 0.1;
  const ContactShape &s = *ShapeOfHandle(Shape(square));
  ASSERT_EQ(s.count, 8);
  EXPECT_EQ(s.elements[0].kind, kCornerKind);
  EXPECT_NEAR(s.elements[0].corner->O->x, 0.1, 1e-15);
  EXPECT_NEAR(s.elements[0].corner->O->y, 0.9, 1e-15);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(s.elements[size_t(i)].kind, i % 2 == 0 ? kCornerKind : kSegmentKind);
  EXPECT_NEAR(s.contour.perimeter[0], 4 * 0.8 + 4 * 0.1 * std::sqrt(2.0), 1e-14);
}

TEST_F(Contact, RepeatedPointDropsTheZeroLengthSegment) {
  const ContactShape &s = *ShapeOfHandle(Shape(Polygon{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(s.count, 4);
}

TEST_F(Contact, TraceOfASmallShapeMatchesItsFixture) {
  const std::string path = Path("trace.txt");
  Polygon square = Rectangle(0, 0, 2, 2);
  square[1].r = 0.5;
  ASSERT_GE(Shape(std::vector<Polygon>{square}, 0, 0, 0, path.c_str()), 0);
  // The fixture is written by hand: the square's vertex (2, 0) rounded by
  // 0.5 gives the arc from (1.5, 0) to (2, 0.5) about (1.5, 0.5).
  EXPECT_EQ(ReadText(path), ReadText(std::string(TVK_SOURCE_DIR) +
                                     "/tests/libraries/planar/fixtures/contact_trace.txt"));
}

TEST_F(Contact, ATraceIsAppendedToItsFileAndANamedPipeOrALinkInItsPlaceIsRefused) {
  const std::string path = Path("trace.txt");
  Polygon square = Rectangle(0, 0, 2, 2);
  square[1].r = 0.5;
  ASSERT_GE(Shape(std::vector<Polygon>{square}, 0, 0, 0, path.c_str()), 0);
  ASSERT_GE(Shape(std::vector<Polygon>{square}, 0, 0, 0, path.c_str()), 0);
  const std::string one =
      ReadText(std::string(TVK_SOURCE_DIR) + "/tests/libraries/planar/fixtures/contact_trace.txt");
  EXPECT_EQ(ReadText(path), one + one);
  // A trace far larger than a pipe holds: nobody reads the pipe, so writing
  // it there would wait for ever.
  Polygon many;
  for (int i = 0; i < 2000; ++i)
    many.push_back({std::cos(2 * kPi * i / 2000), std::sin(2 * kPi * i / 2000)});
  tvktest::NamedPipe pipe(Path("pipe.txt"));
  ASSERT_TRUE(pipe.made());
  ClearCaptured();
  EXPECT_TRUE(pipe.ReturnsWithoutReader([&] {
    EXPECT_EQ(ExitCodeOf([&] { Shape(std::vector<Polygon>{many}, 0, 0, 0, pipe.path().c_str()); }),
              1);
  }));
  EXPECT_EQ(Err(), "\nFile '" + pipe.path() + "' is not a regular file: it is not written.\n" +
                       "\nUnable to open '" + pipe.path() + "' for writing.\n");
  // A symbolic link is not followed: nothing is appended where it points,
  // nothing made there.
  for (const auto kind : {tvktest::PlantedLink::kToAFile, tvktest::PlantedLink::kDangling}) {
    tvktest::PlantedLink link(Path("linked.txt"), kind);
    SCOPED_TRACE(link.label());
    ASSERT_TRUE(link.made());
    ClearCaptured();
    EXPECT_EQ(
        ExitCodeOf([&] { Shape(std::vector<Polygon>{square}, 0, 0, 0, link.path().c_str()); }), 1);
    EXPECT_EQ(Err(), "\nFile '" + link.path() + "' is not a regular file: it is not written.\n" +
                         "\nUnable to open '" + link.path() + "' for writing.\n");
    EXPECT_TRUE(link.Untouched());
  }
}

TEST_F(Contact, UnusableInputIsRefusedWithAMessage) {
  const double nan = std::nan("");
  struct Case {
    const char *what;
    std::vector<Polygon> contours;
    double dy;
    const char *message;
  };
  const std::vector<Case> cases = {
      {"no contour", {}, 0, "\nContact shape: no contour given.\n"},
      {"one point", {Polygon{{0, 0}}}, 0, "contour 1 has 1 point(s); at least 2 are needed."},
      {"empty second contour", {Rectangle(0, 0, 1, 1), Polygon{}}, 0, "contour 2 has 0 point(s)"},
      {"not a number", {Polygon{{0, 0}, {nan, 0}, {1, 1}}}, 0, "point 2 is not finite."},
      {"infinite placement", {Rectangle(0, 0, 1, 1)}, INFINITY, "placement of contour 1"},
      {"negative radius",
       {Polygon{{0, 0}, {1, 0, -0.1}, {1, 1}}},
       0,
       "negative radius -0.1 at point 2."},
      {"no outline",
       {Polygon{{0, 0}, {0, 0}}},
       0,
       "the outline has 0 element(s); at least 2 are needed."},
      {"radius that does not fit",
       {Polygon{{0, 0}, {1, 0, 0.9}, {1, 0.1}}},
       0,
       "Impossible to find an arc of circle with a radius 0.9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClearCaptured();
    EXPECT_EQ(Shape(c.contours, 0, c.dy), -1);
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
  }
}

TEST_F(Contact, HandlesCountUpSkipFailuresAndRestartAfterTheEndOfTheRun) {
  EXPECT_EQ(Shape(Rectangle(0, 0, 1, 1)), 0);
  EXPECT_EQ(Shape(Rectangle(0, 0, 2, 1)), 1);
  EXPECT_EQ(Shape(Polygon{{0, 0}}), -1);
  EXPECT_EQ(Shape(Rectangle(0, 0, 3, 1)), 2);
  EXPECT_EQ(Collide(0, 1), 0);
  EXPECT_EQ(Collide(1, 2), 1);
  TvkCallAtEnd(0);
  EXPECT_EQ(ShapeOfHandle(0), nullptr);
  EXPECT_EQ(Shape(Rectangle(0, 0, 1, 1)), 0);
  EXPECT_EQ(Shape(Rectangle(0, 0, 1, 1)), 1);
  EXPECT_EQ(Collide(0, 1), 0);
}

TEST_F(Contact, ShapesFromTableFiles) {
  WriteFile("square.tab", "# Table format: XY\n0\t0\t0\n1\t0\t0.1\n1\t1\t0\n0\t1\t0\n");
  WriteFile("two_columns.tab", "0 0\n1 0\n1 1\n");
  const std::string square = Path("square.tab"), bad = Path("two_columns.tab");
  const char *files[] = {square.c_str(), square.c_str()};
  double dx[] = {0, 5}, dy[] = {0, 0}, angle[] = {0, 0};
  const int h = tvk_contour_file_new_(files, 2, dx, dy, angle, nullptr);
  ASSERT_EQ(h, 0) << Err();
  EXPECT_EQ(shapeNumElements_(const_cast<int *>(&h)), 10);
  EXPECT_EQ(ShapeOfHandle(h)->contour.count, 2);
  const char *badFiles[] = {bad.c_str()};
  EXPECT_EQ(tvk_contour_file_new_(badFiles, 1, dx, dy, angle, nullptr), -1);
}

// ---------------------------------------------------------------------------
// Handles and copies.

TEST_F(Contact, BadHandlesEndTheRunNamingTheEntryPoint) {
  int shape = Shape(Rectangle(0, 0, 1, 1));
  int other = Shape(Rectangle(0, 0, 1, 1));
  int collision = Collide(shape, other);
  int bad = 7, negative = -1;
  double v[2] = {0, 0}, a = 0, b = 0;
  struct Case {
    const char *entry;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"tvk_colli_new_", [&] { tvk_colli_new_(&shape, &bad); }},
      {"collisionGetDisformation_", [&] { collisionGetDisformation_(&bad, v, v); }},
      {"collisionGetContactPosition_", [&] { collisionGetContactPosition_(&negative, v); }},
      {"collisionGetContactArea_", [&] { collisionGetContactArea_(&bad, &a, &b); }},
      {"collisionGetContactLength_", [&] { collisionGetContactLength_(&bad); }},
      {"collisionGetCoverPos_", [&] { collisionGetCoverPos_(&bad, v); }},
      {"shapeMove_", [&] { shapeMove_(&bad, 1, 1, 0); }},
      {"shapeMoveBack_", [&] { shapeMoveBack_(&negative, 1, 1, 0); }},
      {"shapeNumElements_", [&] { shapeNumElements_(&bad); }},
      {"shapeCopy_", [&] { shapeCopy_(&shape, &bad); }},
      {"shapeCopyFast_", [&] { shapeCopyFast_(&bad, &shape); }},
      {"shapePointsLst_", [&] { shapePointsLst_(&bad); }},
      {"shapeGetCoverDiam_", [&] { shapeGetCoverDiam_(&bad); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    ClearCaptured();
    EXPECT_EQ(ExitCodeOf(c.call), 1);
    EXPECT_NE(Err().find(std::string(c.entry) + ": "), std::string::npos) << Err();
    EXPECT_NE(Err().find(" is not the handle of a contact "), std::string::npos) << Err();
  }
  ClearCaptured();
  EXPECT_EQ(collisionUpdate_(&bad), -1);
  EXPECT_EQ(Err(), "\n\nCall to collision_Shape with invalid index 7\n");
  EXPECT_GE(collisionUpdate_(&collision), 0);
}

TEST_F(Contact, CopiesBetweenShapesOfDifferentStructureEndTheRun) {
  int square = Shape(Rectangle(0, 0, 1, 1));
  int triangle = Shape(Polygon{{0, 0}, {1, 0}, {0, 1}});
  Polygon rounded = Rectangle(0, 0, 1, 1);
  rounded[2].r = 0.1;
  int roundedSquare = Shape(rounded);
  int same = Shape(Rectangle(2, 2, 4, 3));
  for (int *other : {&triangle, &roundedSquare}) {
    ClearCaptured();
    EXPECT_EQ(ExitCodeOf([&] { shapeCopy_(&square, other); }), 1);
    EXPECT_EQ(ExitCodeOf([&] { shapeCopyFast_(other, &square); }), 1);
    EXPECT_NE(Err().find("different structure"), std::string::npos) << Err();
  }
  EXPECT_EQ(shapeCopy_(&square, &same), 4);
  EXPECT_EQ(ShapeOfHandle(square)->elements[1].segment->A->x, 2.0);
  EXPECT_EQ(*ShapeOfHandle(square)->box->xmax, 4.0);
}

// ---------------------------------------------------------------------------
// Motion.

TEST_F(Contact, MoveTurnsAboutTheOriginThenTranslatesAndMoveBackUndoesIt) {
  int h = Shape(Polygon{{1, 0}, {2, 0}, {1, 1}});
  shapeMove_(&h, 3.0, 4.0, kPi / 2);
  const ContactShape &s = *ShapeOfHandle(h);
  const ContactPoint *first = s.elements[1].segment->A;  // the point (1, 0)
  EXPECT_NEAR(first->x, 3.0, 1e-15);
  EXPECT_NEAR(first->y, 5.0, 1e-15);

  std::mt19937 generator(2);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  Polygon rounded = RoundedSquare(2.0, 0.4);
  int r = Shape(rounded);
  // End points and centres (the arcs' extreme holders are re-chosen, not
  // moved back).
  auto defining = [&] {
    std::vector<ContactPoint> points;
    for (const ContactBasicShape &e : ShapeOfHandle(r)->elements) {
      points.push_back(*getA_bshape(&e));
      points.push_back(*getB_bshape(&e));
      if (e.kind == kCornerKind) points.push_back(*e.corner->O);
    }
    return points;
  };
  const std::vector<ContactPoint> before = defining();
  for (int trial = 0; trial < 10; ++trial) {
    const double dx = u(generator), dy = u(generator), angle = trial == 0 ? 0.0 : u(generator);
    shapeMove_(&r, dx, dy, angle);
    shapeMoveBack_(&r, dx, dy, angle);
  }
  const std::vector<ContactPoint> after = defining();
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(after[i].x, before[i].x, 1e-13);
    EXPECT_NEAR(after[i].y, before[i].y, 1e-13);
  }
}

TEST_F(Contact, CoverDiameterAndCoverPosition) {
  int wide = Shape(Rectangle(0, 0, 2, 1)), square = Shape(Rectangle(0, 0, 1, 1));
  EXPECT_EQ(shapeGetCoverDiam_(&wide), 1.0);
  EXPECT_EQ(shapeGetCoverDiam_(&square), 1.0);
  int b1 = Shape(Rectangle(3, 0, 4, 1)), b2 = Shape(Rectangle(0, 0.5, 1, 2));
  int collision = Collide(b1, b2);
  double gap[2] = {9, 9};
  EXPECT_EQ(collisionGetCoverPos_(&collision, gap), -1);
  EXPECT_EQ(gap[0], -2.0);
  EXPECT_EQ(gap[1], -0.5);
  int overlap = Collide(wide, square);
  gap[0] = gap[1] = 9;
  EXPECT_EQ(collisionGetCoverPos_(&overlap, gap), 1);
  EXPECT_EQ(gap[0], 9.0);
}

TEST_F(Contact, PointListIsPrinted) {
  int h = Shape(Polygon{{0, 0}, {2, 0}, {0, 1}});
  ClearCaptured();
  EXPECT_EQ(shapePointsLst_(&h), 3);
  EXPECT_EQ(Out(), "\n************\nA(0, 1)-B(0, 0) \nA(0, 0)-B(2, 0) \nA(2, 0)-B(0, 1) \n");
}

// ---------------------------------------------------------------------------
// Overlaps against closed forms.

TEST_F(Contact, NewCollisionHasZeroResultsAndKeepsThePosition) {
  const Result r = Update(Collide(Shape(Rectangle(0, 0, 1, 1)), Shape(Rectangle(5, 5, 6, 6))));
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.area1, 0.0);
  EXPECT_EQ(r.area2, 0.0);
  EXPECT_EQ(r.length, 0.0);
  EXPECT_EQ(r.pen1[0], 0.0);
  EXPECT_EQ(r.position[0], 1e300) << "equal zero areas leave the position";
}

TEST_F(Contact, RectangleIntoRectangle) {
  for (double depth : {0.01, 0.25, 0.9}) {
    SCOPED_TRACE(depth);
    const int block = Shape(Rectangle(-1, 0, 1, 2), 0.0, -depth);
    const int plate = Shape(Rectangle(-5, -1, 5, 0));
    const Result r = Update(Collide(block, plate));
    EXPECT_EQ(r.count, 2);
    EXPECT_NEAR(r.area1, 2 * depth, 1e-14);
    EXPECT_EQ(r.area2, 0.0);
    EXPECT_EQ(r.length, 2.0);
    EXPECT_NEAR(r.pen1[0], 0.0, 1e-15);
    EXPECT_NEAR(r.pen1[1], 2 * depth, 1e-14) << "pushes the block up";
    EXPECT_EQ(r.pen2[0], 0.0);
    EXPECT_EQ(r.pen2[1], 0.0);
    EXPECT_NEAR(r.position[0], 0.0, 1e-15);
    EXPECT_NEAR(r.position[1], 0.0, 1e-15);
  }
}

TEST_F(Contact, RightAngledVertexAtDepth) {
  // A square turned by 45 degrees with its lower vertex delta below the
  // plate's surface: a triangle of base 2 delta and height delta.
  for (double delta : {0.001, 0.05, 0.3}) {
    SCOPED_TRACE(delta);
    const int diamond = Shape(Rectangle(-1, -1, 1, 1), 0.0, std::sqrt(2.0) - delta, kPi / 4);
    const int plate = Shape(Rectangle(-5, -1, 5, 0));
    const Result r = Update(Collide(diamond, plate));
    EXPECT_EQ(r.count, 2);
    EXPECT_NEAR(r.area1 + r.area2, delta * delta, 1e-13);
    EXPECT_NEAR(r.length, 2 * delta, 1e-13);
    EXPECT_NEAR(r.position[0], 0.0, 1e-13);
  }
}

// Area of the circular segment of depth d of a circle of radius R.
double Segment(double R, double d) {
  return R * R * std::acos((R - d) / R) - (R - d) * std::sqrt(2 * R * d - d * d);
}

// The arcs of Disc(R) sit e = R 1e-9 off its centre, joined by segments of
// length 2e: its part below a line at depth D <= R under its lowest point
// is a circular segment of depth D split by a strip 2e wide.
double DiscBelow(double R, double D) {
  const double e = R * (1 + 1e-9) - R;
  return Segment(R, D) + 2 * e * D;
}

TEST_F(Contact, DiscOnAFlat) {
  const double R = 0.4;
  for (double depth : {1e-4, 0.01, 0.1, 0.5, 0.9}) {
    SCOPED_TRACE(depth);
    const double d = depth * R;
    const int disc = Shape(Disc(R), 0.3, R - d);
    const int plate = Shape(Rectangle(-5, -1, 5, 0));
    const Result r = Update(Collide(disc, plate));
    EXPECT_EQ(r.count, 2);
    const double D = d + (R * (1 + 1e-9) - R);  // below the lowest point
    // The chord crosses the two lower arcs, 2e apart.
    const double e = R * (1 + 1e-9) - R;
    EXPECT_NEAR(r.length / (2 * std::sqrt(2 * R * D - D * D) + 2 * e), 1.0, 1e-9);
    EXPECT_NEAR((r.area1 + r.area2) / DiscBelow(R, D), 1.0, 1e-9);
    EXPECT_NEAR(r.position[0], 0.3, 1e-12);
    EXPECT_NEAR(r.position[1], 0.0, 1e-12);
  }
}

// Area of the lens of two circles of radii R1, R2 whose centres are D apart:
// the segments of each circle beyond the common chord.
struct Lens {
  double a, half, segment1, segment2;
};
Lens LensOf(double R1, double R2, double D) {
  Lens l{};
  l.a = (D * D + R1 * R1 - R2 * R2) / (2 * D);
  l.half = std::sqrt(R1 * R1 - l.a * l.a);
  l.segment1 = Segment(R1, R1 - l.a);
  l.segment2 = Segment(R2, R2 - (D - l.a));
  return l;
}

TEST_F(Contact, TwoDiscs) {
  struct Case {
    double R1, R2, d;
  };
  for (const Case &c : {Case{1.0, 0.6, 1.55}, Case{0.5, 0.5, 0.9}, Case{0.3, 0.8, 1.05}}) {
    SCOPED_TRACE(c.d);
    // Disc 1 at (-0.2, 0.1), disc 2 along the direction (cos 0.3, sin 0.3).
    const double ux = std::cos(0.3), uy = std::sin(0.3);
    const int d1 = Shape(Disc(c.R1), -0.2, 0.1);
    const int d2 = Shape(Disc(c.R2), -0.2 + c.d * ux, 0.1 + c.d * uy);
    const Result r = Update(Collide(d1, d2));
    EXPECT_EQ(r.count, 2);
    const Lens l = LensOf(c.R1, c.R2, c.d);
    EXPECT_NEAR(r.length, 2 * l.half, 5e-8);
    // The outlines are the discs up to their arcs' offsets of 1e-9 R,
    // which move these shallow lenses by some 1e-7 of their areas (the
    // exact arcs: the next test).
    EXPECT_NEAR(r.area1 / l.segment1, 1.0, 2e-7);
    EXPECT_NEAR(r.area2 / l.segment2, 1.0, 2e-7);
    EXPECT_NEAR(r.position[0], -0.2 + l.a * ux, 5e-8);
    EXPECT_NEAR(r.position[1], 0.1 + l.a * uy, 5e-8);
  }
}

TEST_F(Contact, TwoDiscsAlongTheDiagonalMeetOnOneArcEach) {
  // Along (1, 1) the lens lies on the upper right arc of disc 1 and the
  // lower left arc of disc 2, whose centres are (e1 + e2) sqrt 2 nearer
  // than the discs' centres: the pieces are exact circular segments.
  struct Case {
    double R1, R2, d;
  };
  for (const Case &c :
       {Case{1.0, 0.6, 1.55}, Case{0.5, 0.5, 0.9}, Case{0.3, 0.8, 1.05}, Case{0.5, 0.5, 0.999}}) {
    SCOPED_TRACE(c.d);
    const double u = std::sqrt(0.5);
    const int d1 = Shape(Disc(c.R1), -0.2, 0.1);
    const int d2 = Shape(Disc(c.R2), -0.2 + c.d * u, 0.1 + c.d * u);
    const Result r = Update(Collide(d1, d2));
    ASSERT_EQ(r.count, 2);
    const double e1 = c.R1 * (1 + 1e-9) - c.R1, e2 = c.R2 * (1 + 1e-9) - c.R2;
    const Lens l = LensOf(c.R1, c.R2, c.d - std::sqrt(2.0) * (e1 + e2));
    EXPECT_NEAR(r.area1 / l.segment1, 1.0, 1e-9);
    EXPECT_NEAR(r.area2 / l.segment2, 1.0, 1e-9);
    EXPECT_NEAR(r.length / (2 * l.half), 1.0, 1e-9);
    // Both push disc 1 away from disc 2.
    EXPECT_LT(r.pen1[0], 0.0);
    EXPECT_LT(r.pen2[0], 0.0);
    EXPECT_NEAR(r.pen1[0] + r.pen2[0], -(l.segment1 + l.segment2) * u, 1e-9);
    EXPECT_NEAR(r.pen1[1] + r.pen2[1], -(l.segment1 + l.segment2) * u, 1e-9);
  }
}

TEST_F(Contact, SquareSweptIntoABlockIsPushedOutAtEveryDepth) {
  // The unit square against the block [-5, 5] x [-5, h]: the overlap is h,
  // and the square is pushed up, out of the block, by h.
  const int square = Shape(Rectangle(0, 0, 1, 1));
  for (int step = 0; step <= 99; ++step) {
    const double h = step / 100.0;
    SCOPED_TRACE(h);
    const Result r = Update(Collide(square, Shape(Rectangle(-5, -5, 5, h))));
    ASSERT_EQ(r.count, 2);
    EXPECT_NEAR(r.area1 + r.area2, h, 1e-9 * h);
    EXPECT_NEAR(r.pen1[0] + r.pen2[0], 0.0, 1e-15);
    EXPECT_NEAR(r.pen1[1] + r.pen2[1], h, 1e-9 * h);
    if (h > 0) {
      EXPECT_GT(r.pen1[1], 0.0) << "pushed out of the block";
    }
    EXPECT_GE(r.pen2[1], 0.0);
    EXPECT_NEAR(r.length, 1.0, 1e-15);
  }
}

TEST_F(Contact, OverlapsOfStraightAndRoundedOutlinesWithAFlat) {
  // Shapes pressed into the block [-5, 5] x [-5, 0]; the exact part of each
  // below y = 0 from its geometry.
  const double r = 0.3, e1 = 1 * (1 + 1e-9) - 1;
  const double root2 = std::sqrt(2.0);
  struct Case {
    const char *what;
    Polygon shape;
    double dx, dy, angle;
    double exact;
  };
  std::vector<Case> cases = {
      // A diamond of area 2 whose upper half-diagonal 0.5 stays out.
      {"diamond", Polygon{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}, 0, -0.5, 0, 2 - 0.25},
      // The unit disc centred on the edge: its lower half, pi / 2, and the
      // strips of the offsets e.
      {"disc on the edge", Disc(1), 0, 0, 0, kPi / 2 + 4 * e1 + 2 * e1 * e1},
  };
  // A square of side 2 rounded by r, its bottom D below the edge: the two
  // lower arcs make a circular segment of radius r split by the flat 1.4.
  for (double D : {0.01, 0.2, 0.45, 1.0, 1.6}) {
    const double exact =
        D <= r ? 1.4 * D + Segment(r, D) : 1.4 * D + kPi * r * r / 2 + 2 * r * (D - r);
    cases.push_back({"rounded square", RoundedSquare(2, r), 0.2, 1 - D, 0, exact});
  }
  // The same square turned by 45 degrees: first a circular segment of its
  // lowest arc, then the wedge of its sharp vertex (at sqrt 2 below the
  // centre) less the fillet's cut-off r^2 (1 - pi / 4).
  const double lowest = root2 * (1 - r) + r;
  for (double D : {0.02, 0.08, 0.3, 0.9}) {
    const double H = D - lowest + root2;  // the edge above the sharp vertex
    const double exact =
        D <= r * (1 - std::sqrt(0.5)) ? Segment(r, D) : H * H - r * r * (1 - kPi / 4);
    cases.push_back(
        {"turned rounded square", RoundedSquare(2, r), -0.1, lowest - D, kPi / 4, exact});
  }
  const int block = Shape(Rectangle(-5, -5, 5, 0));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.exact);
    const Result res = Update(Collide(Shape(c.shape, c.dx, c.dy, c.angle), block));
    ASSERT_EQ(res.count, 2);
    EXPECT_NEAR((res.area1 + res.area2) / c.exact, 1.0, 1e-9);
    EXPECT_NEAR(res.pen1[0] + res.pen2[0], 0.0, 1e-9 * c.exact);
    EXPECT_NEAR((res.pen1[1] + res.pen2[1]) / c.exact, 1.0, 1e-9) << "pushed up, out of the block";
  }
}

TEST_F(Contact, ShapeWhollyInsideAnotherGivesNoContact) {
  const Result r = Update(Collide(Shape(RoundedSquare(0.5, 0.1)), Shape(Rectangle(-1, -1, 1, 1))));
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.area1 + r.area2, 0.0);
}

TEST_F(Contact, EqualDiscsPressedSymmetricallyGetTheirContactPosition) {
  const int d1 = Shape(Disc(0.5), -0.45, 0.0), d2 = Shape(Disc(0.5), 0.45, 0.0);
  const Result r = Update(Collide(d1, d2));
  ASSERT_EQ(r.count, 2);
  EXPECT_NEAR(r.area1, r.area2, 1e-15);
  EXPECT_NEAR(r.position[0], 0.0, 1e-15);
  EXPECT_NEAR(r.position[1], 0.0, 1e-15);
}

TEST_F(Contact, CommonRigidMotionKeepsAreasAndTurnsPenetrations) {
  Polygon star;
  for (int k = 0; k < 10; ++k) {
    const double rho = k % 2 == 0 ? 1.0 : 0.6, t = 2 * kPi * k / 10;
    star.push_back({rho * std::cos(t), rho * std::sin(t), 0.05});
  }
  const int a = Shape(star), b = Shape(RoundedSquare(1.2, 0.3), 0.9, 0.35, 0.2);
  const int collision = Collide(a, b);
  const Result before = Update(collision);
  ASSERT_GT(before.count, 0);
  std::mt19937 generator(4);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int trial = 0; trial < 5; ++trial) {
    const double dx = u(generator), dy = u(generator), angle = u(generator);
    int ha = a, hb = b;
    shapeMove_(&ha, dx, dy, angle);
    shapeMove_(&hb, dx, dy, angle);
    const Result after = Update(collision);
    ASSERT_EQ(after.count, before.count);
    EXPECT_NEAR(after.area1, before.area1, 1e-12);
    EXPECT_NEAR(after.area2, before.area2, 1e-12);
    EXPECT_NEAR(after.length, before.length, 1e-12);
    const double c = std::cos(angle), s = std::sin(angle);
    EXPECT_NEAR(after.pen1[0], c * before.pen1[0] - s * before.pen1[1], 1e-12);
    EXPECT_NEAR(after.pen1[1], s * before.pen1[0] + c * before.pen1[1], 1e-12);
    EXPECT_NEAR(after.pen2[0], c * before.pen2[0] - s * before.pen2[1], 1e-12);
    EXPECT_NEAR(after.pen2[1], s * before.pen2[0] + c * before.pen2[1], 1e-12);
    shapeMoveBack_(&ha, dx, dy, angle);
    shapeMoveBack_(&hb, dx, dy, angle);
  }
}

// ---------------------------------------------------------------------------
// Overlaps of random polygons against a clipping reference.

struct XY {
  double x, y;
};
using Points = std::vector<XY>;

double Cross(XY o, XY a, XY b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The vertices of a polygon placed as the library places a contour.
Points Placed(const Polygon &p, double dx, double dy, double angle) {
  Points out;
  const double c = std::cos(angle), s = std::sin(angle);
  for (const Vertex &v : p) out.push_back({dx + v.x * c - v.y * s, dy + v.x * s + v.y * c});
  return out;
}

double ShoelaceArea(const Points &p) {
  double sum = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const XY &a = p[i], &b = p[(i + 1) % p.size()];
    sum += a.x * b.y - a.y * b.x;
  }
  return sum / 2;
}

// Sutherland-Hodgman: the subject polygon clipped by each edge's half-plane
// of a convex polygon; the area of the result is the area of the overlap
// (a concave subject leaves edges of zero area along the clip's edges).
double ClippedArea(Points subject, Points clip) {
  if (ShoelaceArea(clip) < 0) std::reverse(clip.begin(), clip.end());
  for (size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
    const XY a = clip[i], b = clip[(i + 1) % clip.size()];
    Points out;
    for (size_t j = 0; j < subject.size(); ++j) {
      const XY s = subject[j], e = subject[(j + 1) % subject.size()];
      const double ds = Cross(a, b, s), de = Cross(a, b, e);
      if (ds >= 0) out.push_back(s);
      if ((ds >= 0) != (de >= 0)) {
        const double t = ds / (ds - de);
        out.push_back({s.x + t * (e.x - s.x), s.y + t * (e.y - s.y)});
      }
    }
    subject = out;
  }
  return subject.size() < 3 ? 0.0 : std::fabs(ShoelaceArea(subject));
}

// A convex polygon: 3 to 8 points on an ellipse, counter-clockwise.
Polygon RandomConvex(std::mt19937 &g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = 3 + int(u(g) * 6);
  std::vector<double> angles;
  for (int k = 0; k < n; ++k) angles.push_back(2 * kPi * u(g));
  std::sort(angles.begin(), angles.end());
  const double a = 0.5 + 0.6 * u(g), b = a * (0.4 + 0.6 * u(g));
  Polygon p;
  for (double t : angles) p.push_back({a * std::cos(t), b * std::sin(t)});
  return p;
}

// A star-shaped polygon of 5 to 12 vertices, counter-clockwise: concave.
Polygon RandomStar(std::mt19937 &g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = 5 + int(u(g) * 8);
  Polygon p;
  for (int k = 0; k < n; ++k) {
    const double t = 2 * kPi * (k + 0.1 + 0.8 * u(g)) / n, rho = 0.35 + 0.75 * u(g);
    p.push_back({rho * std::cos(t), rho * std::sin(t)});
  }
  return p;
}

TEST_F(Contact, RandomPolygonPairsAgainstClipping) {
  // A star and a convex polygon at random poses, either first, either
  // given clockwise: the overlap the library reports (area1 + area2)
  // against Sutherland-Hodgman; for two crossings the penetration pushes
  // the first shape out of the second: moving it along the penetration
  // lowers the clipped overlap at the rate of the chord's length.
  std::mt19937 g(61);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int cases[2] = {0, 0};  // two crossings, four or more
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    Polygon star = RandomStar(g), convex = RandomConvex(g);
    const double a1 = 2 * kPi * u(g), a2 = 2 * kPi * u(g);
    const double dist = 0.2 + 1.6 * u(g), dir = 2 * kPi * u(g);
    const double x2 = dist * std::cos(dir), y2 = dist * std::sin(dir);
    const bool starFirst = trial % 2 == 0;
    if (trial % 4 == 1) std::reverse(star.begin(), star.end());
    if (trial % 4 == 3) std::reverse(convex.begin(), convex.end());
    const Points starAt = Placed(star, 0, 0, a1), convexAt = Placed(convex, x2, y2, a2);
    const int hs = Shape(star, 0, 0, a1), hc = Shape(convex, x2, y2, a2);
    ASSERT_GE(hs, 0);
    ASSERT_GE(hc, 0);
    const Result r = Update(starFirst ? Collide(hs, hc) : Collide(hc, hs));
    if (r.count <= 0) continue;
    ++cases[r.count == 2 ? 0 : 1];
    const double exact = ClippedArea(starAt, convexAt);
    EXPECT_NEAR(r.area1 + r.area2, exact, 1e-9 * exact + 1e-15)
        << "crossings " << r.count << ", ratio " << (r.area1 + r.area2) / exact;
    if (r.count != 2 || exact < 1e-6) continue;
    const double nx = (r.pen1[0] + r.pen2[0]) / exact, ny = (r.pen1[1] + r.pen2[1]) / exact;
    EXPECT_NEAR(std::hypot(nx, ny), 1.0, 1e-9);
    const double h = 1e-6;
    auto moved = [&](double step) {
      const Points &first = starFirst ? starAt : convexAt;
      Points shifted;
      for (const XY &p : first) shifted.push_back({p.x + step * nx, p.y + step * ny});
      return starFirst ? ClippedArea(shifted, convexAt) : ClippedArea(starAt, shifted);
    };
    const double rate = (moved(h) - moved(-h)) / (2 * h);
    EXPECT_NEAR(rate / r.length, -1.0, 1e-5) << "the overlap shrinks along the penetration";
  }
  EXPECT_GT(cases[0], 100);
  EXPECT_GT(cases[1], 30);
}

// ---------------------------------------------------------------------------
// Pairing of the crossings.

// The overlap computation of two shapes built directly, with the
// collision's storage.
struct Direct {
  Direct(const ContactShape *a, const ContactShape *b)
      : s1(a),
        s2(b),
        list(2 * size_t(a->count) * size_t(b->count) + 1),
        pairs1(size_t(a->count) * size_t(b->count)),
        pairs2(pairs1.size()) {}
  int Update() {
    return contact_disformation_shape(s1, s2, list.data(), pairs1.data(), pairs2.data(), &results);
  }
  const ContactShape *s1, *s2;
  std::vector<ContactIntersection> list;
  std::vector<int> pairs1, pairs2;
  ContactResults results;
};

TEST_F(Contact, FourCrossingsPairThePiecesInsideTheOtherShape) {
  // A bar through a square crosses its sides at (+-1, +-0.1): the bar's
  // pieces inside the square are its long sides there (chords of 2), and
  // the overlap is the bar's middle, 2 x 0.2, with no net push.
  const int bar = Shape(Rectangle(-2, -0.1, 2, 0.1)), square = Shape(Rectangle(-1, -1, 1, 1));
  const Result r = Update(Collide(bar, square));
  EXPECT_EQ(r.count, 4);
  EXPECT_NEAR(r.length, 4.0, 1e-15);
  EXPECT_NEAR(r.area1 + r.area2, 2 * 0.2, 1e-14);
  EXPECT_NEAR(r.pen1[0] + r.pen2[0], 0.0, 1e-15);
  EXPECT_NEAR(r.pen1[1] + r.pen2[1], 0.0, 1e-15);
  EXPECT_NEAR(r.position[0], 0.0, 1e-15);
  EXPECT_NEAR(r.position[1], 0.0, 1e-15);
}

TEST_F(Contact, TwoSeparateOverlapsAddUp) {
  // A body with two feet pressed into a flat: two overlaps, each between a
  // foot's piece and the flat, 0.3 x 0.1 and 0.5 x 0.1, and the contact
  // position at their area-weighted centre.
  const int body =
      Shape(Polygon{{0, 0}, {0.3, 0}, {0.3, 0.5}, {1.0, 0.5}, {1.0, 0}, {1.5, 0}, {1.5, 1}, {0, 1}},
            0, -0.1);
  const Result r = Update(Collide(body, Shape(Rectangle(-5, -5, 5, 0))));
  ASSERT_EQ(r.count, 4);
  EXPECT_NEAR(r.area1 + r.area2, 0.08, 1e-15);
  EXPECT_NEAR(r.length, 0.8, 1e-15);
  EXPECT_NEAR(r.pen1[0], 0.0, 1e-15);
  EXPECT_NEAR(r.pen1[1], 0.08, 1e-15);
  EXPECT_NEAR(r.position[0], (0.03 * 0.15 + 0.05 * 1.25) / 0.08, 1e-14);
  EXPECT_NEAR(r.position[1], 0.0, 1e-15);
}

TEST_F(Contact, EqualPairingsKeepTheFirst) {
  // Two bars across each other cross at (+-0.5, +-0.5): both pairings have
  // chords of 1 and 1.
  Direct d(ShapeOfHandle(Shape(Rectangle(-2, -0.5, 2, 0.5))),
           ShapeOfHandle(Shape(Rectangle(-0.5, -2, 0.5, 2))));
  ASSERT_EQ(d.Update(), 4);
  EXPECT_EQ(d.results.length, 2.0);
  EXPECT_EQ(d.results.chord.A, &d.list[2].point) << "last chord of the pairing (0,1), (2,3)";
  EXPECT_EQ(d.results.chord.B, &d.list[3].point);
}

TEST_F(Contact, OddCrossingCountKeepsThePreviousResults) {
  // The triangle's vertex lies exactly on the square's lower side, where
  // its crossing is not counted: three crossings.
  const int square = Shape(Rectangle(0, 0, 2, 2));
  const int triangle = Shape(Polygon{{1, 0}, {3, 1.5}, {1, -1}}, 0.0, 0.0);
  const int collision = Collide(square, triangle);
  int t = triangle;
  shapeMove_(&t, 0.0, 0.5, 0.0);  // first a regular overlap
  const Result good = Update(collision);
  ASSERT_EQ(good.count, 4);
  shapeMoveBack_(&t, 0.0, 0.5, 0.0);
  const Result odd = Update(collision);
  EXPECT_EQ(odd.count, -3);
  EXPECT_EQ(odd.area1, good.area1);
  EXPECT_EQ(odd.length, good.length);
  EXPECT_EQ(odd.pen1[1], good.pen1[1]);
}

TEST_F(Contact, CrossingsAtOnePointGiveATinyDiagonalChord) {
  // The lower vertex of a diamond touches the plate's surface exactly: both
  // sides cross there.
  Direct d(ShapeOfHandle(Shape(Polygon{{0, 0}, {1, 1}, {0, 2}, {-1, 1}})),
           ShapeOfHandle(Shape(Rectangle(-5, -1, 5, 0))));
  ASSERT_EQ(d.Update(), 2);
  EXPECT_NEAR(d.results.chord.length, 1e-10 * std::sqrt(2.0), 1e-24);
  EXPECT_NEAR(d.results.chord.nx, -1 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(d.results.chord.ny, 1 / std::sqrt(2.0), 1e-6);
}

TEST_F(Contact, TwoContourShapeTouchedAtTheEndOfOneContourGivesThatContoursArea) {
  // The first contour's top-left corner is cut off by the plate's edge
  // x - y = -0.8: the crossings lie on its last and first elements, and the
  // piece between them must not take in the second contour.
  const int twoSquares = Shape(std::vector<Polygon>{Rectangle(0, 0, 1, 1), Rectangle(5, 0, 6, 1)});
  // A plate turned by 45 degrees whose lower edge lies on that line.
  const int plate =
      Shape(Rectangle(-3, -1, 3, 1), -1 / std::sqrt(2.0), 0.8 + 1 / std::sqrt(2.0), kPi / 4);
  const Result r = Update(Collide(twoSquares, plate));
  ASSERT_EQ(r.count, 2);
  EXPECT_NEAR(r.area1 + r.area2, 0.5 * 0.2 * 0.2, 1e-14);
  EXPECT_NEAR(r.length, 0.2 * std::sqrt(2.0), 1e-14);
}

// ---------------------------------------------------------------------------
// Faults guarded against.

// A zigzag of 2k strokes across the unit square between heights lo and hi;
// the closing stroke crosses it too.
Polygon Comb(int k, double lo, double hi, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  Polygon p;
  for (int i = 0; i < 2 * k; ++i)
    p.push_back({i % 2 == 0 ? 0.0 : 1.0, lo + (hi - lo) * (i + 0.5 + jitter(generator)) / (2 * k)});
  return p;
}

TEST_F(Contact, EveryElementPairCrossingFitsTheCrossingList) {
  // Every stroke of one comb crosses every stroke of the other: N1 N2
  // crossings, and the pairing writes one record more.
  for (int k : {2, 4, 8}) {
    SCOPED_TRACE(k);
    int across = Shape(Comb(k, 0.3, 0.7, 1));
    // The same comb turned upright: strokes from y = 0 to 1, x in [0.3, 0.7].
    const int down = Shape(Comb(k, 0.3, 0.7, 2), 1.0, 0.0, kPi / 2);
    const int n = shapeNumElements_(&across);
    ASSERT_EQ(n, 2 * k);
    const Result r = Update(Collide(across, down));
    EXPECT_EQ(r.count, n * n) << "all pairs cross";
  }
}

TEST_F(Contact, CopiedWorkingShapeAtAngleZeroFindsItsContact) {
  // A rounded square built at angle 0 (its arcs' extreme holders set only
  // for the extremes they reach) and a working copy: after one evaluation
  // at a turned pose, an evaluation at angle 0 must still find the contact
  // of a wedge pressed into its upper right arc.
  int reference = Shape(RoundedSquare(2.0, 0.3));
  int working = Shape(RoundedSquare(2.0, 0.3));
  // The wedge's lower left vertex at (0.89, 0.89), inside the arc about
  // (0.7, 0.7) (whose farthest point along the diagonal is at 0.912).
  const int wedge = Shape(Rectangle(-0.5, -0.5, 0.5, 0.5), 1.39, 1.39);
  const int collision = Collide(working, wedge);
  // Evaluation at a turned pose, away from the wedge.
  shapeCopyFast_(&working, &reference);
  shapeMove_(&working, -3.0, 0.0, 0.3);
  EXPECT_EQ(collisionUpdate_(const_cast<int *>(&collision)), 0);
  // Evaluation at angle 0.
  shapeCopyFast_(&working, &reference);
  shapeMove_(&working, 0.0, 0.0, 0.0);
  const Result r = Update(collision);
  EXPECT_EQ(r.count, 2);
  EXPECT_GT(r.area1 + r.area2, 0.0);
}

TEST_F(Contact, NonFinitePoseNeitherCrashesNorOverruns) {
  int a = Shape(RoundedSquare(1.0, 0.2)), b = Shape(RoundedSquare(1.0, 0.2), 0.5, 0.0);
  const int collision = Collide(a, b);
  shapeMove_(&a, std::nan(""), 0.0, 0.3);
  const int count = collisionUpdate_(const_cast<int *>(&collision));
  EXPECT_LE(std::abs(count), 2 * 8 * 8);
  shapeMove_(&b, INFINITY, -INFINITY, INFINITY);
  EXPECT_LE(std::abs(collisionUpdate_(const_cast<int *>(&collision))), 2 * 8 * 8);
}

}  // namespace
