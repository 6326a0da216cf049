// The contact library's building blocks: box trees, corner construction,
// arc boxes against densely sampled arcs, and the crossings of lines, arcs
// and segments checked on both curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/contact/contact_geometry.h"

namespace {

using namespace tvk::contact;
constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------------------
// Boxes and trees.

struct BoxData {
  // Holds the numbers themselves. A ContactBox only points at its bounds, so these must outlive
  // every box built on them.
  double xmin, xmax, ymin, ymax;
};

// Leaf boxes over given bounds, with room for the tree's inner nodes.
struct Forest {
  // A binary tree over n leaves needs n - 1 inner nodes, hence 2n - 1 boxes. At least one bound is
  // required, as the size would wrap around for an empty list. Boxes point into `data` and nodes
  // into `store`, so neither may grow afterwards and a Forest is not to be copied.
  explicit Forest(const std::vector<BoxData> &bounds) : data(bounds), store(2 * bounds.size() - 1) {
    for (size_t i = 0; i < store.size(); ++i) nodes.push_back(&store[i]);
    for (size_t i = 0; i < data.size(); ++i) {
      BoxData &d = data[i];
      // The bounds are taken from the member copy, not from the constructor's argument, which may
      // be a temporary.
      update_box(&store[i], &d.xmin, &d.xmax, &d.ymin, &d.ymax);
      store[i].index = int(i);
    }
    // On entry n is the number of leaves, on return the number of nodes in the finished tree.
    int n = int(data.size());
    root = rec_union_box(nodes.data(), &n);
    built = n;
  }
  std::vector<BoxData> data;
  std::vector<ContactBox> store;
  std::vector<ContactBox *> nodes;
  ContactBox *root = nullptr;
  int built = 0;
};

// Collects the leaf indexes from left to right. A missing left child marks a leaf; an inner node
// is taken to have both children.
void Leaves(const ContactBox *node, std::vector<int> &out) {
  if (!node->left) {
    out.push_back(node->index);
    return;
  }
  Leaves(node->left, out);
  Leaves(node->right, out);
}

// The comparison is of addresses, not values, because the bounds of a box are pointers. On a tie
// the choice of the second argument decides whose coordinate the result refers to.
TEST(ContactBoxes, MaxAndMinPointersPreferTheSecondOnTies) {
  double a = 1.0, b = 1.0, c = 2.0;
  EXPECT_EQ(MAXP(&a, &b), &b);
  EXPECT_EQ(MINP(&a, &b), &b);
  EXPECT_EQ(MAXP(&c, &a), &c);
  EXPECT_EQ(MINP(&c, &a), &a);
}

// The shapes are those of a queue whose two front nodes are joined and put at the back. For five
// leaves: 2 3 4 (01), then 4 (01) (23), then (23) (4(01)), and these two become the children of
// the root.
TEST(ContactBoxes, TreesOfThreeAndFiveLeavesHaveTheirShape) {
  std::vector<BoxData> bounds(5);
  for (int i = 0; i < 5; ++i) bounds[size_t(i)] = {double(i), i + 0.5, 0.0, 1.0};
  {
    Forest f({bounds.begin(), bounds.begin() + 3});
    EXPECT_EQ(f.built, 5);
    EXPECT_EQ(f.root->left->index, 2);
    EXPECT_EQ(f.root->right->left->index, 0);
    EXPECT_EQ(f.root->right->right->index, 1);
  }
  {
    Forest f(bounds);
    EXPECT_EQ(f.built, 9);
    const ContactBox *l = f.root->left, *r = f.root->right;
    EXPECT_EQ(l->left->index, 2);
    EXPECT_EQ(l->right->index, 3);
    EXPECT_EQ(r->left->index, 4);
    EXPECT_EQ(r->right->left->index, 0);
    EXPECT_EQ(r->right->right->index, 1);
    EXPECT_EQ(*f.root->xmin, 0.0);
    EXPECT_EQ(*f.root->xmax, 4.5);
  }
}

TEST(ContactBoxes, EveryTreeHoldsEachLeafOnceUnderARootCoveringAll) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  // The range takes in odd and even counts, powers of two and their neighbours, where the pairing
  // of nodes leaves different remainders.
  for (int leaves = 2; leaves <= 130; ++leaves) {
    std::vector<BoxData> bounds;
    for (int i = 0; i < leaves; ++i) {
      const double x = u(generator), y = u(generator);
      bounds.push_back({x, x + 1.0, y, y + 0.5});
    }
    Forest f(bounds);
    ASSERT_EQ(f.built, 2 * leaves - 1) << leaves;
    std::vector<int> found;
    Leaves(f.root, found);
    std::sort(found.begin(), found.end());
    // Together with the count, the sorted list matching 0, 1, 2 and so on proves that no leaf is
    // missing or held twice.
    ASSERT_EQ(found.size(), size_t(leaves));
    for (int i = 0; i < leaves; ++i) ASSERT_EQ(found[size_t(i)], i);
    for (const BoxData &b : bounds) {
      ASSERT_LE(*f.root->xmin, b.xmin);
      ASSERT_GE(*f.root->xmax, b.xmax);
      ASSERT_LE(*f.root->ymin, b.ymin);
      ASSERT_GE(*f.root->ymax, b.ymax);
    }
  }
}

// Code 1 means overlap, a negative code the side on which the boxes are apart: -1 and -2 for the
// first box at larger or smaller x, -3 and -4 for larger or smaller y. Gaps below the margin still
// count as overlap.
TEST(ContactBoxes, OverlapAndSeparationCodes) {
  struct Case {
    BoxData b1, b2;
    int code;
  };
  const std::vector<Case> cases = {
      {{0, 1, 0, 1}, {1 + 1.5e-8, 2, 0, 1}, 1},  // less than 2e-8 apart
      {{0, 1, 0, 1}, {1 + 3e-8, 2, 0, 1}, -2},   // b1 at smaller x
      {{3, 4, 0, 1}, {0, 1, 0.5, 2}, -1},       {{0, 1, 5, 6}, {0, 1, 0, 1}, -3},
      {{0, 1, 0, 1}, {0, 1, 5, 6}, -4},         {{0, 2, 0, 2}, {1, 3, 1, 3}, 1},
  };
  for (const Case &c : cases) {
    BoxData b1 = c.b1, b2 = c.b2;
    ContactBox x, y;
    update_box(&x, &b1.xmin, &b1.xmax, &b1.ymin, &b1.ymax);
    update_box(&y, &b2.xmin, &b2.xmax, &b2.ymin, &b2.ymax);
    EXPECT_EQ(is_inter_box(&x, &y), c.code);
  }
}

// The tree search may skip whole branches but must find exactly the pairs that testing each leaf
// against each other leaf finds. The two forests grow to 59 and 41 leaves, so their depths differ.
TEST(ContactBoxes, OverlappingLeafPairsEqualTheBruteForceSet) {
  std::mt19937 generator(9);
  std::uniform_real_distribution<double> u(0.0, 10.0), size(0.1, 2.0);
  for (int trial = 0; trial < 20; ++trial) {
    auto make = [&](int n) {
      std::vector<BoxData> b;
      for (int i = 0; i < n; ++i) {
        const double x = u(generator), y = u(generator);
        b.push_back({x, x + size(generator), y, y + size(generator)});
      }
      return b;
    };
    Forest f1(make(2 + trial * 3)), f2(make(3 + trial * 2));
    const size_t n1 = f1.data.size(), n2 = f2.data.size();
    // Room for the worst case, in which every leaf of one tree meets every leaf of the other.
    std::vector<int> p1(n1 * n2), p2(n1 * n2);
    int n = 0;
    rec_inter_box(f1.root, f2.root, p1.data(), p2.data(), &n);
    std::set<std::pair<int, int>> found, expected;
    for (int i = 0; i < n; ++i) found.insert({p1[size_t(i)], p2[size_t(i)]});
    // A set drops duplicates, so equal sizes mean that no pair was reported twice.
    EXPECT_EQ(found.size(), size_t(n)) << "each pair once";
    for (size_t i = 0; i < n1; ++i)
      for (size_t j = 0; j < n2; ++j)
        if (is_inter_box(&f1.store[i], &f2.store[j]) == 1) expected.insert({int(i), int(j)});
    EXPECT_EQ(found, expected);
  }
}

// ---------------------------------------------------------------------------
// Corners.

// Two segments meeting at a vertex, with room for a corner's points.
struct Turn {
  // The vertex is stored twice so that each segment has an end of its own. The vector has its full
  // size of eight from the start, as the segments and the corner hold pointers into it; four
  // places remain for the corner.
  Turn(ContactPoint a, ContactPoint v, ContactPoint b) : points(8) {
    points[0] = a;
    points[1] = v;
    points[2] = v;
    points[3] = b;
    ini_seg(&s1, &points[0], &points[1]);
    ini_seg(&s2, &points[2], &points[3]);
  }
  // Besides filling the corner this changes both segments, cutting them back to the tangent
  // points. `used` passes on how many of the points are taken.
  bool Round(double R) { return ini_corner(&corner, &s1, &s2, R, points.data(), &used); }
  std::vector<ContactPoint> points;
  size_t used = 4;
  ContactSegment s1, s2;
  ContactCorner corner;
};

// The path turns left at (1, 0). With R = 0.2 the tangent points lie 0.2 before and after the
// vertex, which shortens both segments from 1 to 0.8.
TEST(ContactCorners, SquareCornerGetsItsTangentArc) {
  Turn t({0, 0}, {1, 0}, {1, 1});
  ASSERT_TRUE(t.Round(0.2));
  const ContactCorner &c = t.corner;
  EXPECT_NEAR(c.O->x, 0.8, 1e-15);
  EXPECT_NEAR(c.O->y, 0.2, 1e-15);
  EXPECT_NEAR(c.A->x, 0.8, 1e-15);
  EXPECT_NEAR(c.A->y, 0.0, 1e-15);
  EXPECT_NEAR(c.B->x, 1.0, 1e-15);
  EXPECT_NEAR(c.B->y, 0.2, 1e-15);
  EXPECT_EQ(c.orientation, -1);
  EXPECT_NEAR(c.angleA, -kPi / 2, 1e-15);
  EXPECT_NEAR(c.angleB, 0.0, 1e-15);
  EXPECT_EQ(t.s1.B, c.A) << "the incoming segment ends at A";
  EXPECT_EQ(t.s2.A, c.B) << "the outgoing segment starts at B";
  EXPECT_NEAR(t.s1.length, 0.8, 1e-15);
  EXPECT_NEAR(t.s2.length, 0.8, 1e-15);
  // Arc and segment hold their A end but not their B end. A joint therefore belongs to one piece
  // only: A to the arc, and B to the outgoing segment that starts there.
  EXPECT_TRUE(is_in_cor(&c, c.A));
  EXPECT_FALSE(is_in_cor(&c, c.B));
  EXPECT_TRUE(is_in_seg2(&t.s1, t.s1.A));
  EXPECT_FALSE(is_in_seg2(&t.s1, t.s1.B));
}

// Swapping the ends keeps the centre but reverses the direction, so the angle now falls from A to
// B and the orientation is +1.
TEST(ContactCorners, ConcaveTurnIsBuiltClockwise) {
  Turn t({1, 1}, {1, 0}, {0, 0});  // the same turn walked backwards
  ASSERT_TRUE(t.Round(0.2));
  EXPECT_EQ(t.corner.orientation, 1);
  EXPECT_GE(t.corner.angleA, t.corner.angleB);
  EXPECT_NEAR(t.corner.O->x, 0.8, 1e-15);
  EXPECT_NEAR(t.corner.O->y, 0.2, 1e-15);
}

TEST(ContactCorners, RadiusTooLargeForTheSegmentsIsRefused) {
  // Swallows the message printed on refusal. The checks in between are EXPECT, not ASSERT, so that
  // the normal output function is put back even after a failure.
  tvkInstallFprintf([](FILE *, const char *, va_list) { return 0; });
  // At a right angle the tangent points lie R from the vertex. R = 0.5 does not fit on the first
  // segment, which is only 0.1 long.
  Turn t({0.9, 0}, {1, 0}, {1, 1});
  EXPECT_FALSE(t.Round(0.5));
  tvkInstallFprintf(vfprintf);
}

// A corner of radius R around O from angle a to angle b.
struct Arc {
  // Fills the corner directly, without ini_corner, so that angles outside [-pi, pi] and any
  // orientation can be given. The corner points into `points`, which has its final size before the
  // first address is taken.
  Arc(double ox, double oy, double R, double a, double b, int orientation) : points(4) {
    points[0] = {ox + R * std::cos(a), oy + R * std::sin(a)};
    points[1] = {ox + R * std::cos(b), oy + R * std::sin(b)};
    points[2] = {ox, oy};
    corner.A = &points[0];
    corner.B = &points[1];
    corner.O = &points[2];
    corner.E = &points[3];
    corner.R = R;
    corner.angleA = a;
    corner.angleB = b;
    corner.orientation = orientation;
    box_update_corner(&box, &corner);
  }
  std::vector<ContactPoint> points;
  ContactCorner corner;
  ContactBox box;
};

TEST(ContactCorners, ArcBoxesEqualTheExtremesOfTheSampledArc) {
  std::mt19937 generator(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // Records which pairs of start and end quadrant the random arcs reached, so that the test can
  // tell whether it covered all of them.
  std::set<std::pair<int, int>> quadrantPairs[2];
  for (int trial = 0; trial < 1500; ++trial) {
    const int orientation = trial % 2 == 0 ? -1 : 1;
    const double start = -kPi + 2 * kPi * u(generator);
    // Spans run from 0.02 to pi - 0.02, keeping clear of the empty arc and the half turn.
    const double span = 0.02 + (kPi - 0.04) * u(generator);
    // Counter-clockwise arcs have angleB >= angleA, clockwise ones the
    // reverse; angles may lie outside [-pi, pi] as after rotations.
    const double a = start + (trial % 3 - 1) * 2 * kPi;
    const double b = orientation == -1 ? a + span : a - span;
    const Arc arc(u(generator), u(generator), 0.1 + u(generator), a, b, orientation);
    quadrantPairs[orientation == -1 ? 0 : 1].insert({quadrant(a), quadrant(b)});
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    // Samples are at most pi / 4000 = 7.9e-4 rad apart, so an extreme can be missed by half of
    // that, which costs about 8e-8 R. The tolerance of 1e-6 R leaves room for it.
    const int samples = 4000;
    for (int i = 0; i <= samples; ++i) {
      const double t = a + (b - a) * i / samples;
      const double x = arc.points[2].x + arc.corner.R * std::cos(t);
      const double y = arc.points[2].y + arc.corner.R * std::sin(t);
      xmin = std::min(xmin, x), xmax = std::max(xmax, x);
      ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
    const double tolerance = 1e-6 * arc.corner.R;
    ASSERT_NEAR(*arc.box.xmin, xmin, tolerance) << trial;
    ASSERT_NEAR(*arc.box.xmax, xmax, tolerance) << trial;
    ASSERT_NEAR(*arc.box.ymin, ymin, tolerance) << trial;
    ASSERT_NEAR(*arc.box.ymax, ymax, tolerance) << trial;
  }
  // Every pair of quadrants an arc below a half turn can join, both ways.
  EXPECT_EQ(quadrantPairs[0].size(), 12u);
  // From each of four start quadrants an arc below a half turn ends in the same quadrant, the next
  // or the one after: 4 * 3 = 12.
  EXPECT_EQ(quadrantPairs[1].size(), 12u);
}

// A quadrant includes its upper limit but not its lower one: 0 covers angles above 0 up to and
// including pi/2, and the angle 0 itself falls in 3. Whole turns are removed first, so -pi and pi
// agree, and NaN gets -1.
TEST(ContactCorners, QuadrantsOfAngles) {
  EXPECT_EQ(quadrant(0.0), 3);
  EXPECT_EQ(quadrant(kPi / 2), 0);
  EXPECT_EQ(quadrant(kPi), 1);
  EXPECT_EQ(quadrant(-kPi), 1);
  EXPECT_EQ(quadrant(-kPi / 2), 2);
  EXPECT_EQ(quadrant(2 * kPi + 0.1), 0);
  EXPECT_EQ(quadrant(std::nan("")), -1);
}

// ---------------------------------------------------------------------------
// Crossings.

double DistanceToLine(const ContactSegment &s, const ContactPoint &p) {
  // The cross product of the segment's direction with the vector to p, divided by the length. It
  // measures to the infinite line, so it does not show whether p lies between the ends; A and B
  // must differ.
  const double dx = s.B->x - s.A->x, dy = s.B->y - s.A->y;
  return std::fabs(dx * (p.y - s.A->y) - dy * (p.x - s.A->x)) / std::hypot(dx, dy);
}

TEST(ContactCrossings, ArcAndSegmentCrossingsLieOnBothCurves) {
  // Quarter arc of radius 1 about the origin from 0 to pi/2 (counter-
  // clockwise); horizontal segments at height h from x0 to x1.
  struct Case {
    double h, x0, x1;
    int count;
  };
  // At h = 0.5 the circle is met at x = 0.866 and -0.866, that is at 30 and 150 degrees, and only
  // the first is in the quarter. At h = -0.5 both angles are negative and none counts.
  const std::vector<Case> cases = {
      {0.5, -2.0, 2.0, 1},   // one crossing inside the sector
      {0.5, 0.0, 0.5, 0},    // segment ends before the arc
      {1.0, -2.0, 2.0, 0},   // tangent at the top (pi/2, the B end)
      {1.5, -2.0, 2.0, 0},   // above the circle
      {-0.5, -2.0, 2.0, 0},  // crossings outside the sector
  };
  const Arc arc(0.0, 0.0, 1.0, 0.0, kPi / 2, -1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.h);
    std::vector<ContactPoint> p = {{c.x0, c.h}, {c.x1, c.h}};
    ContactSegment seg;
    ini_seg(&seg, &p[0], &p[1]);
    std::vector<ContactIntersection> list(3);
    int n = 0;
    EXPECT_EQ(intersect_cor_seg(&arc.corner, &seg, list.data(), &n), c.count);
    EXPECT_EQ(n, c.count);
    for (int i = 0; i < n; ++i) {
      const ContactPoint &q = list[size_t(i)].point;
      EXPECT_NEAR(std::hypot(q.x, q.y), 1.0, 1e-12);
      EXPECT_NEAR(DistanceToLine(seg, q), 0.0, 1e-12);
    }
  }
  // A chord of the arc: two crossings.
  const Arc wide(0.0, 0.0, 1.0, -kPi / 2, kPi / 2, -1);
  // The line x = 0.6 meets the unit circle at y = 0.8 and -0.8, both within the right half that
  // this arc covers.
  std::vector<ContactPoint> p = {{0.6, -2.0}, {0.6, 2.0}};
  ContactSegment seg;
  ini_seg(&seg, &p[0], &p[1]);
  std::vector<ContactIntersection> list(3);
  int n = 0;
  EXPECT_EQ(intersect_cor_seg(&wide.corner, &seg, list.data(), &n), 2);
  // The checks leave the order of the two crossings open: one must have the magnitude 0.8 and the
  // other the opposite sign.
  EXPECT_NEAR(std::fabs(list[0].point.y), 0.8, 1e-12);
  EXPECT_NEAR(list[0].point.y, -list[1].point.y, 1e-12);
}

TEST(ContactCrossings, TwoArcsCrossOnBothCircles) {
  std::mt19937 generator(23);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int total = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const Arc a(u(generator), u(generator), 0.5 + 0.5 * std::fabs(u(generator)), kPi * u(generator),
                kPi * u(generator) + 3.0, -1);
    const Arc b(u(generator), u(generator), 0.5 + 0.5 * std::fabs(u(generator)), kPi * u(generator),
                kPi * u(generator) - 3.0, 1);
    std::vector<ContactIntersection> list(3);
    int n = 0;
    const int found = intersect_cor_cor(&a.corner, &b.corner, list.data(), &n);
    ASSERT_EQ(found, n);
    total += n;
    for (int i = 0; i < n; ++i) {
      const ContactPoint &q = list[size_t(i)].point;
      ASSERT_NEAR(std::hypot(q.x - a.points[2].x, q.y - a.points[2].y), a.corner.R, 1e-12);
      ASSERT_NEAR(std::hypot(q.x - b.points[2].x, q.y - b.points[2].y), b.corner.R, 1e-12);
      // Being on both circles is not enough; the point must also lie in the angular range of each
      // arc.
      ASSERT_TRUE(is_in_cor(&a.corner, &q));
      ASSERT_TRUE(is_in_cor(&b.corner, &q));
    }
  }
  // Guards against a test that passes because no arcs met: the loop above checks nothing for a
  // pair without crossings.
  EXPECT_GT(total, 150);
}

TEST(ContactCrossings, ConcentricAndTangentCirclesDoNotCross) {
  const Arc a(0.0, 0.0, 1.0, -3.0, 3.0, -1);
  const Arc concentric(0.0, 0.0, 0.5, -3.0, 3.0, -1);
  // The centres are 1.5 apart, the sum of the radii, so the circles touch at (1, 0). That point is
  // inside both angular ranges, so it is the tangency that makes the count zero.
  const Arc tangent(1.5, 0.0, 0.5, 0.0, 6.0, -1);
  std::vector<ContactIntersection> list(3);
  int n = 0;
  EXPECT_EQ(intersect_cor_cor(&a.corner, &concentric.corner, list.data(), &n), 0);
  EXPECT_EQ(intersect_cor_cor(&a.corner, &a.corner, list.data(), &n), 0) << "the same circle";
  EXPECT_EQ(intersect_cor_cor(&a.corner, &tangent.corner, list.data(), &n), 0);
  EXPECT_EQ(n, 0);
  ContactPoint o1, o2;
  EXPECT_EQ(intersect_sub_cor_line(&a.corner, 0.0, 0.0, 1.0, &o1, &o2), 0);
}

TEST(ContactCrossings, SegmentCrossings) {
  struct Case {
    ContactPoint a1, b1, a2, b2;
    int count;
  };
  // The last two cases are the same pair with the arguments exchanged, yet the counts are 1 and 0.
  // The order of the segments matters when an end of one lies on the other.
  const std::vector<Case> cases = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},  {{0, 0}, {2, 0}, {0, 1}, {2, 1}, 0},  // parallel
      {{0, 0}, {1, 0}, {2, -1}, {2, 1}, 0},  // s1 ends before s2's line
      {{0, 0}, {1, 0}, {1, -1}, {1, 1}, 1},  // s1's end on s2 counts
      {{1, -1}, {1, 1}, {0, 0}, {1, 0}, 0},  // s2's end on s1 does not
  };
  for (const Case &c : cases) {
    std::vector<ContactPoint> p = {c.a1, c.b1, c.a2, c.b2};
    ContactSegment s1, s2;
    ini_seg(&s1, &p[0], &p[1]);
    ini_seg(&s2, &p[2], &p[3]);
    std::vector<ContactIntersection> list(2);
    int n = 0;
    EXPECT_EQ(intersect_seg_seg(&s1, &s2, list.data(), &n), c.count);
    // Where one crossing is found it must lie on both lines; the cases without one have no point
    // to check.
    if (n == 1) {
      EXPECT_NEAR(DistanceToLine(s1, list[0].point), 0.0, 1e-12);
      EXPECT_NEAR(DistanceToLine(s2, list[0].point), 0.0, 1e-12);
    }
  }
}

TEST(ContactCrossings, AreaBetweenAnArcAndItsChordIsTheCircularSegment) {
  // The area between an arc of radius R and its chord, R^2 (theta -
  // sin theta) / 2, positive counter-clockwise, negative clockwise; from
  // 1e-4 rad, where the two terms nearly cancel, to nearly half a turn.
  for (double theta : {1e-4, 0.05, 0.2, 0.6, 1.5, 3.0}) {
    for (int orientation : {-1, 1}) {
      const double R = 0.7;
      // The arc is symmetric about angle zero and runs from a to -a, upwards for orientation -1
      // and downwards for +1, so both directions cover the same points.
      const double a = orientation == -1 ? -theta / 2 : theta / 2;
      const Arc arc(0.3, -0.2, R, a, -a, orientation);
      ContactPoint p = arc.points[0], q = arc.points[1];
      ContactSegment chord;
      ini_seg(&chord, &p, &q);
      // In long double, so that the difference keeps its digits at 1e-4.
      const long double t = theta;
      const double exact = double(-orientation * R * R * (t - std::sin(t)) / 2);
      // Compared as a ratio, because at 1e-4 rad the area is only about 4e-14 and an absolute
      // tolerance of 1e-10 would accept even zero.
      EXPECT_NEAR(projection_line_cor(&p, &q, &chord, &arc.corner) / exact, 1.0, 1e-10)
          << theta << " " << orientation;
    }
  }
}

}  // namespace
