// The geometry elements of the contact outlines: points, segments, corner
// arcs and the basic shape that wraps one of them, with their crossings,
// their leaf boxes and the area between a boundary piece and a chord.
#include <cmath>
#include <numbers>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/contact/contact_geometry.h"

namespace tvk::contact {

namespace {

constexpr double kPi = std::numbers::pi;
// An absolute slack on dot products, so it is in units of length squared and does not scale with
// the size of the outline.
constexpr double kDotTolerance = 1e-15;

double Dot(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }

// Sign of a value: 1, -1, or 0 for zero and for a value that is not a number.
int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// phi - sin phi without the loss of digits of the difference for small
// angles: below 0.5 rad its Taylor series, whose first term left out is
// under 1e-18 of the sum.
double PhiMinusSin(double phi) {
  if (std::fabs(phi) >= 0.5) return phi - std::sin(phi);
  const double p2 = phi * phi;
  double sum = 1.0 / 1307674368000.0;  // 1/15!
  // Horner's scheme from 1/13! down to 1/5!; the signs alternate through the repeated subtraction.
  // For phi = 0.1 the result is 0.001 * (1/6 - 0.01 * 0.00833) = 1.6658e-4.
  for (double factorial : {6227020800.0, 39916800.0, 362880.0, 5040.0, 120.0})
    sum = 1.0 / factorial - p2 * sum;
  return phi * p2 * (1.0 / 6.0 - p2 * sum);
}

// The circular segment between the corner's arc from p to q and its chord:
// the arc turns through phi about O (a corner turns through less than a
// half turn), the segment is R^2 (phi - sin phi) / 2, signed as phi.
double ArcSegment(const ContactCorner *corner, const ContactPoint *p, const ContactPoint *q) {
  const ContactPoint *o = corner->O;
  const double ux = p->x - o->x, uy = p->y - o->y, vx = q->x - o->x, vy = q->y - o->y;
  // atan2 of cross and dot product gives the signed turn without normalising the two radii. With R
  // = 2 and a counter-clockwise quarter turn the segment is 4 * (1.5708 - 1) / 2 = 1.1416;
  // swapping p and q flips its sign.
  const double phi = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  return corner->R * corner->R * PhiMinusSin(phi) / 2.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Points.

double dist_point(const ContactPoint *p, const ContactPoint *q) {
  return std::sqrt((p->x - q->x) * (p->x - q->x) + (p->y - q->y) * (p->y - q->y));
}

// Turns the point about the origin, then shifts it. `angle` only selects the branch; the turn
// itself comes from cosv and sinv, so the caller must keep the three consistent. With cosv = 0 and
// sinv = 1 the point (1, 0) goes to (0, -1) before the shift.
void disp_point(ContactPoint *p, double dx, double dy, double angle, double cosv, double sinv) {
  if (angle != 0.0) {
    // Both old coordinates are saved first, because p->x is overwritten before the new y is
    // computed from it.
    const double x = p->x, y = p->y;
    p->x = dx + x * cosv + y * sinv;
    p->y = dy - x * sinv + y * cosv;
  } else {
    p->x += dx;
    p->y += dy;
  }
}

namespace {

// 0 for d = 0, h = 0 or h = d, else the sign of the cross product d x h;
// `onLine` gives the result when that cross product is exactly 0.
template <typename OnLine>
int SignAngle(const ContactPoint *o, const ContactPoint *a, const ContactPoint *p, OnLine onLine) {
  const double dx = a->x - o->x, dy = a->y - o->y;
  const double hx = p->x - o->x, hy = p->y - o->y;
  // These comparisons are exact: a point that differs from `a` by one rounding step goes on to the
  // cross product.
  if ((dx == 0.0 && dy == 0.0) || (hx == 0.0 && hy == 0.0) || (hx == dx && hy == dy)) return 0;
  const double cross = dx * hy - dy * hx;
  if (cross == 0.0) return onLine(Dot(dx, dy, hx, hy));
  return Sign(cross);
}

}  // namespace

// On the line through o and a, a point ahead of o gives 1 and one behind it gives -1. With o = (0,
// 0) and a = (1, 0), p = (2, 0) gives 1, p = (-1, 0) gives -1 and p = a gives 0. is_in_cor relies
// on this to reject the direction opposite to an arc's end.
int sign_angle_point(const ContactPoint *o, const ContactPoint *a, const ContactPoint *p) {
  return SignAngle(o, a, p, [](double dot) { return Sign(dot); });
}

// Any point on the line gives 0, ahead or behind, so the result tells only the side.
// intersect_seg_seg multiplies two such results to see whether two ends lie on opposite sides.
int sign_angle_point2(const ContactPoint *o, const ContactPoint *a, const ContactPoint *p) {
  return SignAngle(o, a, p, [](double) { return 0; });
}

// Three-way order by the position s; positions within 1e-15 of each other compare as equal.
int cmp_pointInter(const ContactIntersection *i, const ContactIntersection *j) {
  const double d = i->s - j->s;
  if (d > 1e-15) return 1;
  if (d < -1e-15) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// Segments.

void ini_seg(ContactSegment *seg, ContactPoint *a, ContactPoint *b) {
  // The segment keeps the pointers and not copies, so the points must outlive it, and moving them
  // leaves the derived fields stale until update_seg runs.
  seg->A = a;
  seg->B = b;
  // The length has to be set before update_seg, which divides by it.
  seg->length = dist_point(a, b);
  seg->s0 = 0.0;
  update_seg(seg, 1);
}

// Rebuilds the line nx x + ny y + c = 0 from the end points. The normal is A to B turned a quarter
// turn left, so the expression is the signed distance, positive on the left: A = (0, 0), B = (2,
// 0) gives n = (0, 1), c = 0. `length` is read and not recomputed, which suits rigid motions;
// after any other change of the ends the caller must set it first.
ContactSegment *update_seg(ContactSegment *seg, int full) {
  if (full == 1) {
    seg->nx = -(seg->B->y - seg->A->y);
    seg->ny = seg->B->x - seg->A->x;
    if (seg->length != 0.0) {
      seg->nx /= seg->length;
      seg->ny /= seg->length;
    }
  }
  // After a pure shift the normal still holds and this constant alone changes, which is why full =
  // 0 is enough there.
  seg->c = -(seg->nx * seg->A->x + seg->ny * seg->A->y);
  return seg;
}

// Copies the coordinates into the points dst already owns and leaves its pointers alone, so dst->A
// and dst->B must be set beforehand.
void copy_seg(ContactSegment *dst, const ContactSegment *src) {
  *dst->A = *src->A;
  *dst->B = *src->B;
  dst->length = src->length;
  dst->nx = src->nx;
  dst->ny = src->ny;
  dst->c = src->c;
  dst->s0 = src->s0;
}

// Tests only that p projects between the two ends, both included within the tolerance. The
// distance of p from the line is not looked at, so callers pass points that lie on it or want just
// the projection.
bool is_in_seg(const ContactSegment *seg, const ContactPoint *p) {
  const double dx = seg->B->x - seg->A->x, dy = seg->B->y - seg->A->y;
  return Dot(p->x - seg->A->x, p->y - seg->A->y, dx, dy) >= -kDotTolerance &&
         Dot(seg->B->x - p->x, seg->B->y - p->y, dx, dy) >= -kDotTolerance;
}

// Half-open and without tolerance: A counts, B does not. Where one segment's B is the next one's
// A, a crossing at the joint is thus counted for one of them.
bool is_in_seg2(const ContactSegment *seg, const ContactPoint *p) {
  const double dx = seg->B->x - seg->A->x, dy = seg->B->y - seg->A->y;
  return Dot(p->x - seg->A->x, p->y - seg->A->y, dx, dy) >= 0.0 &&
         Dot(seg->B->x - p->x, seg->B->y - p->y, dx, dy) > 0.0;
}

// The box receives addresses of coordinates, not values, so its bounds follow the points when they
// shift. After a rotation another end may be the extreme one and this has to run again.
void box_update_seg(ContactBox *box, ContactSegment *seg) {
  update_box(box, MINP(&seg->A->x, &seg->B->x), MAXP(&seg->A->x, &seg->B->x),
             MINP(&seg->A->y, &seg->B->y), MAXP(&seg->A->y, &seg->B->y));
}

// Moves the end points themselves. After ini_corner a tangent point is shared by a segment and its
// corner, so calling this and disp_corner on such neighbours would move it twice.
void disp_seg(ContactSegment *seg, double dx, double dy, double angle, double cosv, double sinv) {
  disp_point(seg->A, dx, dy, angle, cosv, sinv);
  disp_point(seg->B, dx, dy, angle, cosv, sinv);
  update_seg(seg, angle != 0.0);
}

double absdist_seg(const ContactSegment *seg, const ContactPoint *p, int withOffset) {
  return dist_point(seg->A, p) + (withOffset ? seg->s0 : 0.0);
}

// The two arguments are not treated alike. The ends of s2 must lie strictly on opposite sides of
// s1, while an end of s1 may lie exactly on the line of s2. Swapping them changes the answer for
// touching segments.
int intersect_seg_seg(const ContactSegment *s1, const ContactSegment *s2, ContactIntersection *list,
                      int *n) {
  if (sign_angle_point2(s1->A, s1->B, s2->A) * sign_angle_point2(s1->A, s1->B, s2->B) >= 0)
    return 0;
  const int other = sign_angle_point2(s2->A, s2->B, s1->A) * sign_angle_point2(s2->A, s2->B, s1->B);
  if (other != -1 && other != 0) return 0;
  const double d1x = s1->B->x - s1->A->x, d1y = s1->B->y - s1->A->y;
  const double d2x = s2->B->x - s2->A->x, d2y = s2->B->y - s2->A->y;
  const double det = d1x * d2y - d1y * d2x;
  if (det == 0.0) return 0;
  // Fraction along s1 by Cramer's rule. For (0,0)-(2,0) and (1,-1)-(1,1), det = 4 and t = 2 / 4 =
  // 0.5, giving the point (1, 0).
  const double t = ((s2->A->x - s1->A->x) * d2y - (s2->A->y - s1->A->y) * d2x) / det;
  // Only the point is written; the other fields of the entry stay as they were.
  ContactPoint &p = list[*n].point;
  p.x = s1->A->x + t * d1x;
  p.y = s1->A->y + t * d1y;
  ++*n;
  return 1;
}

// Signed area of the triangle chord->A, p, q, positive when counter-clockwise. Summed along a
// chain of pieces, these triangles give the area between the chain and the chord, since a chord
// starting at the origin of the triangles adds nothing itself.
double projection_line(const ContactPoint *p, const ContactPoint *q, const ContactSegment *chord) {
  const ContactPoint *o = chord->A;
  return ((p->x - o->x) * (q->y - o->y) - (p->y - o->y) * (q->x - o->x)) / 2.0;
}

// ---------------------------------------------------------------------------
// Corners.

int inversemat6(double a1, double b1, double c1, double a2, double b2, double c2, double R,
                double out[6]) {
  const double det = a1 * b2 - b1 * a2;
  if (a1 * a1 + b1 * b1 == 0.0) {
    tvkfprintf(stderr,
               "ERROR in inversemat6. Wrong definition of the first line equation. The "
               "normal vector to the line is zero.\n");
    TvkExit(1);
  }
  if (det == 0.0) {
    tvkfprintf(stderr,
               "ERROR in inversemat6. Impossible to define an unique circle with a fixed "
               "radius tangeant to 2 lines when these 2 lines are parallel.\n");
    TvkExit(1);
  }
  if (det * (a2 * a2 + b2 * b2) == 0.0) {
    tvkfprintf(stderr,
               "ERROR in inversemat6. Wrong definition of the second line equation. The "
               "normal vector to the line is zero.\n");
    TvkExit(1);
  }
  // The centre at signed distance R from both lines.
  const double ox = ((R - c1) * b2 - b1 * (R - c2)) / det;
  const double oy = (a1 * (R - c2) - (R - c1) * a2) / det;
  // Going back from the centre by R along each normal lands on the tangent points; dividing by the
  // squared norm allows normals that are not of unit length.
  const double n1 = R / (a1 * a1 + b1 * b1), n2 = R / (a2 * a2 + b2 * b2);
  out[0] = ox - n1 * a1;
  out[1] = oy - n1 * b1;
  out[2] = ox;
  out[3] = oy;
  out[4] = ox - n2 * a2;
  out[5] = oy - n2 * b2;
  return 1;
}

// Circle of radius |R| through A and B. Of the two mirrored centres, a positive R takes the one to
// the left of A to B. It is accepted only if it is farther from P than its mirror image, so P must
// lie on the other side of AB; otherwise the result is 0 and `out` is untouched.
int inversemat2(double ax, double ay, double px, double py, double bx, double by, double R,
                double out[6]) {
  if (ax == bx && ay == by) {
    tvkfprintf(stderr, "ERROR in inversemat2. Points A and B must be different.\n");
    TvkExit(1);
  }
  const double L = std::hypot(bx - ax, by - ay);
  // Not a number when |R| is under half the distance AB, as no such circle exists.
  const double h = std::sqrt(R * R - L * L / 4.0);
  const double mx = 0.5 * (ax + bx), my = 0.5 * (ay + by);
  const double ux = -(by - ay) / L, uy = (bx - ax) / L;
  const double sign = R < 0.0 ? -1.0 : 1.0;
  const double cx = mx + sign * h * ux, cy = my + sign * h * uy;
  const double mirrorX = mx - sign * h * ux, mirrorY = my - sign * h * uy;
  // Written as a negated `>` so that a centre that is not a number also ends here, as does a P at
  // equal distance from both centres.
  if (!(std::hypot(cx - px, cy - py) > std::hypot(mirrorX - px, mirrorY - py))) return 0;
  out[0] = ax;
  out[1] = ay;
  out[2] = cx;
  out[3] = cy;
  out[4] = bx;
  out[5] = by;
  return 1;
}

// Circle through P and tangent to the line of seg, its centre on the side chosen by the sign of R.
// With normal (0, 1), c = 0, P = (0, 2) and R = 5: k = 3, X0 = (0, 5), t = 4, and the candidate
// centres are (-4, 5) and (4, 5).
int inversemat4(const ContactSegment *seg, double px, double py, double R, char letter,
                double out[6]) {
  const double a = seg->nx, b = seg->ny, c = seg->c;
  const double nn = a * a + b * b;
  if (nn == 0.0) {
    tvkfprintf(stderr,
               "ERROR in inversemat4. Wrong definition of the line equation. The normal "
               "vector to the line is zero.\n");
    TvkExit(1);
  }
  // Centres X on a x + b y + c = R with |X - P| = |R|: X = X0 + t (-b, a),
  // X0 the point of that line nearest to P.
  const double k = (R - c - a * px - b * py) / nn;
  const double x0 = px + k * a, y0 = py + k * b;
  const double discriminant = R * R - k * k * nn;
  // P is farther than |R| from the line of centres. Unlike a zero normal this is reported to the
  // caller as 0, with `out` unwritten.
  if (discriminant < 0.0) {
    tvkfprintf(stderr, "ERROR in inversemat4.\n");
    return 0;
  }
  const double t = std::sqrt(discriminant / nn);
  ContactPoint centre{x0 - t * b, y0 + t * a};
  // The first centre is kept if it projects onto the segment; otherwise the second is taken
  // without the same test.
  if (!is_in_seg(seg, &centre)) centre = {x0 + t * b, y0 - t * a};
  const double d = (a * centre.x + b * centre.y + c) / nn;
  const double tx = centre.x - d * a, ty = centre.y - d * b;
  // `letter` sets which end of the arc P is, so that the order of first point, centre, last point
  // matches the travel along the outline.
  const bool pointFirst = letter == 'A';
  out[0] = pointFirst ? px : tx;
  out[1] = pointFirst ? py : ty;
  out[2] = centre.x;
  out[3] = centre.y;
  out[4] = pointFirst ? tx : px;
  out[5] = pointFirst ? ty : py;
  return 1;
}

// Rounds the joint of s1 and s2 with an arc and shortens both segments to it. A nonzero radius
// takes O, A, B and then E from `points` at *used, so four free entries are needed and the array
// must not move afterwards. A failed call has still used three. For (0,0)-(4,0), (4,0)-(4,4) and R
// = 1: O = (3, 1), A = (3, 0), B = (4, 1).
bool ini_corner(ContactCorner *corner, ContactSegment *s1, ContactSegment *s2, double R,
                ContactPoint *points, size_t *used) {
  *corner = ContactCorner{};
  corner->R = R;
  // A sharp corner: the segments stay as they are, no points are used and the corner's pointers
  // stay null.
  if (R == 0.0) return true;
  double out[6];
  // With +R the centre lies left of both segments, which fits a left turn. The tangent points must
  // fall on the segments themselves, as the solver knows only the infinite lines.
  int solved = inversemat6(s1->nx, s1->ny, s1->c, s2->nx, s2->ny, s2->c, R, out);
  ContactPoint *O = &points[(*used)++];
  ContactPoint *A = &points[(*used)++];
  ContactPoint *B = &points[(*used)++];
  *A = {out[0], out[1]};
  *O = {out[2], out[3]};
  *B = {out[4], out[5]};
  bool inA = is_in_seg(s1, A), inB = is_in_seg(s2, B);
  if (inA && inB) {
    corner->orientation = -1;
  } else {
    // The right turn: -R puts the centre on the other side, while corner->R keeps the value passed
    // in.
    solved = inversemat6(s1->nx, s1->ny, s1->c, s2->nx, s2->ny, s2->c, -R, out);
    *A = {out[0], out[1]};
    *O = {out[2], out[3]};
    *B = {out[4], out[5]};
    inA = is_in_seg(s1, A);
    inB = is_in_seg(s2, B);
    if (!(inA && inB)) {
      tvkfprintf(stderr, "\nERROR in ini_corner: no solution found %d %d %d.\n", int(inA), int(inB),
                 solved);
      tvkfprintf(stderr,
                 "\nImpossible to find an arc of circle with a radius %g tangeant to the "
                 "segments (%g,%g)-(%g,%g) and (%g,%g)-(%g,%g) \n",
                 R, s1->A->x, s1->A->y, s1->B->x, s1->B->y, s2->A->x, s2->A->y, s2->B->x, s2->B->y);
      return false;
    }
    corner->orientation = 1;
  }
  corner->A = A;
  corner->B = B;
  corner->O = O;
  corner->angleA = std::atan2(A->y - O->y, A->x - O->x);
  corner->angleB = std::atan2(B->y - O->y, B->x - O->x);
  // atan2 jumps at pi, so one angle is unwound to make the pair run the way the arc turns. A
  // counter-clockwise arc from 3 pi/4 to -3 pi/4 gets angleB = 5 pi/4.
  if (corner->angleB - corner->angleA < 0.0 && corner->orientation == -1)
    corner->angleB += 2.0 * kPi;
  if (corner->angleA - corner->angleB < 0.0 && corner->orientation == 1)
    corner->angleA += 2.0 * kPi;
  // Rigid motion does not change this area, so it is computed once and reused by
  // projection_whole_bshape.
  corner->segment = ArcSegment(corner, A, B);
  corner->s0 = 0.0;
  // A spare point for box_update_corner, which stores extremes of the arc that are not at its ends
  // here.
  corner->E = &points[(*used)++];
  *corner->E = {0.0, 0.0};
  // The segments now end and start at the tangent points.
  s2->A = B;
  s1->B = A;
  // The lengths come before update_seg, which would otherwise divide the new normals by the old
  // lengths.
  s1->length = dist_point(s1->A, s1->B);
  s2->length = dist_point(s2->A, s2->B);
  update_seg(s1, 1);
  update_seg(s2, 1);
  return true;
}

// Tests the direction from O only, so p is expected to be on the circle already. A is included and
// B excluded, as in is_in_seg2, and the test holds because the arc is shorter than a half turn.
bool is_in_cor(const ContactCorner *corner, const ContactPoint *p) {
  if (corner->orientation == -1)
    return sign_angle_point(corner->O, corner->A, p) >= 0 &&
           sign_angle_point(corner->O, corner->B, p) < 0;
  return sign_angle_point(corner->O, corner->A, p) <= 0 &&
         sign_angle_point(corner->O, corner->B, p) > 0;
}

int quadrant(double angle) {
  // Reduces the angle to [-pi, pi), so angles unwound by ini_corner or grown by rotations are
  // fine: 5 pi/4 becomes -3 pi/4, quadrant 2.
  const double x = angle - 2.0 * kPi * std::floor((angle + kPi) / (2.0 * kPi));
  if (x > 0.0 && x <= kPi / 2.0) return 0;
  if ((x > kPi / 2.0 && x <= kPi) || x == -kPi) return 1;
  if (x > -kPi && x <= -kPi / 2.0) return 2;
  if (x > -kPi / 2.0 && x <= 0.0) return 3;
  // Reached when the angle is not a number.
  return -1;
}

// Starts from the box of the two ends, then widens it where the arc passes the rightmost, top,
// leftmost or bottom point of its circle. Comparing quadrants is enough only because the arc is
// under a half turn. For the same reason it passes at most one extreme in x and one in y, so the
// single point E can hold both.
void box_update_corner(ContactBox *box, ContactCorner *corner) {
  const int qA = quadrant(corner->angleA), qB = quadrant(corner->angleB);
  // Direction of travel: clockwise from A to B, or counter-clockwise (then
  // the arc from B to A is the clockwise one).
  const int from = corner->orientation == -1 ? qB : qA;
  const int to = corner->orientation == -1 ? qA : qB;
  auto in = [](int q, int a, int b) { return q == a || q == b; };
  ContactPoint *A = corner->A, *B = corner->B, *O = corner->O, *E = corner->E;
  double *xmin = MINP(&A->x, &B->x), *xmax = MAXP(&A->x, &B->x);
  double *ymin = MINP(&A->y, &B->y), *ymax = MAXP(&A->y, &B->y);
  // Clockwise travel from the upper to the lower half passes angle 0, the rightmost point.
  if (in(from, 0, 1) && in(to, 2, 3)) {
    E->x = O->x + corner->R;
    xmax = &E->x;
  }
  // Here the arc passes the top. A clockwise arc from 3 pi/4 to pi/4 with R = 1 has ends 0.707
  // above O, but its box must reach 1.
  if (in(from, 1, 2) && in(to, 3, 0)) {
    E->y = O->y + corner->R;
    ymax = &E->y;
  }
  if (in(from, 2, 3) && in(to, 0, 1)) {
    E->x = O->x - corner->R;
    xmin = &E->x;
  }
  if (in(from, 3, 0) && in(to, 1, 2)) {
    E->y = O->y - corner->R;
    ymin = &E->y;
  }
  update_box(box, xmin, xmax, ymin, ymax);
}

// E moves too, because box bounds may point into it; after a rotation box_update_corner must still
// choose the extremes again. The stored angles agree with the moved points when sinv is minus the
// sine of `angle`.
void disp_corner(ContactCorner *corner, double dx, double dy, double angle, double cosv,
                 double sinv) {
  for (ContactPoint *p : {corner->A, corner->B, corner->O, corner->E})
    disp_point(p, dx, dy, angle, cosv, sinv);
  corner->angleA += angle;
  corner->angleB += angle;
}

// Straight distance from A, not arc length. It still grows steadily along an arc under a half
// turn, so the order of points on the arc is kept.
double absdist_corner(const ContactCorner *corner, const ContactPoint *p, int withOffset) {
  return dist_point(corner->A, p) + (withOffset ? corner->s0 : 0.0);
}

// Crosses the corner's full circle with the line a x + b y + c = 0; the caller checks the arc. A
// tangent line counts as no crossing, and the outputs are then untouched. For O = (0, 0), R = 5
// and y - 3 = 0: D = 64, u = 4 and -4, w = 3.
int intersect_sub_cor_line(const ContactCorner *corner, double a, double b, double c,
                           ContactPoint *out1, ContactPoint *out2) {
  const double ox = corner->O->x, oy = corner->O->y, R = corner->R;
  // Dividing by the larger coefficient keeps |m| at most 1 and avoids a division by zero for lines
  // parallel to an axis.
  const bool alongX = std::fabs(b) > std::fabs(a);
  // Concentric circles give no radical line: no crossing.
  if (!alongX && a == 0.0) return 0;
  // Solve for the coordinate u (x when alongX, else y); the other one is
  // w = -m u - k.
  const double m = alongX ? a / b : b / a;
  const double k = alongX ? c / b : c / a;
  const double ou = alongX ? ox : oy, ow = alongX ? oy : ox;
  const double A2 = 1.0 + m * m;
  const double V = -2.0 * ou + 2.0 * m * (ow + k);
  const double C = (ow + k) * (ow + k) + ou * ou - R * R;
  const double D = V * V - 4.0 * A2 * C;
  // The negated form also rejects a D that is not a number.
  if (!(D > 0.0)) return 0;
  const double u1 = (-V + std::sqrt(D)) / (2.0 * A2), u2 = (-V - std::sqrt(D)) / (2.0 * A2);
  const double w1 = -m * u1 - k, w2 = -m * u2 - k;
  if (alongX) {
    *out1 = {u1, w1};
    *out2 = {u2, w2};
  } else {
    *out1 = {w1, u1};
    *out2 = {w2, u2};
  }
  return 2;
}

namespace {

// Keeps the candidates at list[n], list[n + 1] that pass `keep`, packed
// from list[n]; returns how many.
template <typename Keep>
int KeepCandidates(ContactIntersection *list, int *n, Keep keep) {
  // Both are tested before anything is moved, since the second may overwrite the first.
  const bool first = keep(&list[*n].point), second = keep(&list[*n + 1].point);
  if (first && second) {
    *n += 2;
    return 2;
  }
  if (second) list[*n].point = list[*n + 1].point;
  if (first || second) {
    *n += 1;
    return 1;
  }
  return 0;
}

}  // namespace

// The two circle crossings are written straight into the list as scratch, so there must be room
// for two entries past *n even when none is kept.
int intersect_cor_seg(const ContactCorner *corner, const ContactSegment *seg,
                      ContactIntersection *list, int *n) {
  if (intersect_sub_cor_line(corner, seg->nx, seg->ny, seg->c, &list[*n].point,
                             &list[*n + 1].point) == 0)
    return 0;
  return KeepCandidates(
      list, n, [&](const ContactPoint *p) { return is_in_cor(corner, p) && is_in_seg2(seg, p); });
}

int intersect_cor_cor(const ContactCorner *c1, const ContactCorner *c2, ContactIntersection *list,
                      int *n) {
  const ContactPoint *o1 = c1->O, *o2 = c2->O;
  // Subtracting the two circle equations leaves the line through their common points. Centres (0,
  // 0) and (6, 0) with both radii 5 give -12 x + 36 = 0, so x = 3, and the circle then gives y = 4
  // and -4.
  const double a = 2.0 * (o1->x - o2->x), b = 2.0 * (o1->y - o2->y);
  const double c = (o2->x * o2->x + o2->y * o2->y) - (o1->x * o1->x + o1->y * o1->y) +
                   c1->R * c1->R - c2->R * c2->R;
  if (intersect_sub_cor_line(c2, a, b, c, &list[*n].point, &list[*n + 1].point) == 0) return 0;
  return KeepCandidates(
      list, n, [&](const ContactPoint *p) { return is_in_cor(c1, p) && is_in_cor(c2, p); });
}

// The triangle covers the straight step from p to q, and the signed circular segment adds or
// removes what lies between that step and the arc.
double projection_line_cor(const ContactPoint *p, const ContactPoint *q,
                           const ContactSegment *chord, const ContactCorner *corner) {
  return projection_line(p, q, chord) + ArcSegment(corner, p, q);
}

// Like copy_seg, it writes through dst's own four point pointers, which must be set. E is included
// as the box may refer to it.
void copy_cor(ContactCorner *dst, const ContactCorner *src) {
  *dst->A = *src->A;
  *dst->B = *src->B;
  *dst->O = *src->O;
  *dst->E = *src->E;
  dst->orientation = src->orientation;
  dst->R = src->R;
  dst->angleA = src->angleA;
  dst->angleB = src->angleB;
  dst->segment = src->segment;
  dst->s0 = src->s0;
}

void copyFast_cor(ContactCorner *dst, const ContactCorner *src) {
  dst->angleA = src->angleA;
  dst->angleB = src->angleB;
}

// ---------------------------------------------------------------------------
// Basic shapes.

void ini_box_bshape(ContactBasicShape *bs, ContactBox *box, int index) {
  *box = ContactBox{};
  box->index = index;
  // The box must be attached before the update, which reaches it through bs->box.
  bs->box = box;
  box_update_bshape(bs);
}

// Any kind other than a segment is handled as a corner.
void box_update_bshape(ContactBasicShape *bs) {
  if (bs->kind == kSegmentKind)
    box_update_seg(bs->box, bs->segment);
  else
    box_update_corner(bs->box, bs->corner);
}

// Returns the live end point, so a write through it changes the outline.
ContactPoint *getA_bshape(const ContactBasicShape *bs) {
  return bs->kind == kSegmentKind ? bs->segment->A : bs->corner->A;
}

ContactPoint *getB_bshape(const ContactBasicShape *bs) {
  return bs->kind == kSegmentKind ? bs->segment->B : bs->corner->B;
}

// Refreshes the derived values only; the points must have been moved already. A pure shift needs
// just the segment's constant, as box bounds are pointers to coordinates and corner angles do not
// change.
void disp_bshape(ContactBasicShape *bs, double angle) {
  if (bs->kind == kSegmentKind) {
    if (angle != 0.0) {
      box_update_seg(bs->box, bs->segment);
      update_seg(bs->segment, 1);
    } else {
      update_seg(bs->segment, 0);
    }
  } else if (angle != 0.0) {
    bs->corner->angleA += angle;
    bs->corner->angleB += angle;
    box_update_corner(bs->box, bs->corner);
  }
}

// The order of two segments is passed on and matters for touching ends. Mixed pairs are swapped so
// that the corner comes first. A result of -1 means an unknown kind, as opposed to 0 for no
// crossing.
int intersection_bshape(const ContactBasicShape *e1, const ContactBasicShape *e2,
                        ContactIntersection *list, int *n) {
  if (e1->kind == kSegmentKind && e2->kind == kSegmentKind)
    return intersect_seg_seg(e1->segment, e2->segment, list, n);
  if (e1->kind == kCornerKind && e2->kind == kCornerKind)
    return intersect_cor_cor(e1->corner, e2->corner, list, n);
  if (e1->kind == kCornerKind && e2->kind == kSegmentKind)
    return intersect_cor_seg(e1->corner, e2->segment, list, n);
  if (e1->kind == kSegmentKind && e2->kind == kCornerKind)
    return intersect_cor_seg(e2->corner, e1->segment, list, n);
  return -1;
}

// Unit direction of travel at p; p matters only on a corner. On a counter-clockwise arc the radius
// (1, 0) gives (0, 1). A zero-length piece, or p at the centre, gives (0, 0) instead of a division
// by zero.
void tangent_bshape(const ContactBasicShape *bs, const ContactPoint *p, double t[2]) {
  double x = 0.0, y = 0.0;
  if (bs->kind == kSegmentKind) {
    x = bs->segment->B->x - bs->segment->A->x;
    y = bs->segment->B->y - bs->segment->A->y;
  } else {
    // Square to the radius, turning as the arc turns.
    const ContactCorner *c = bs->corner;
    const double rx = p->x - c->O->x, ry = p->y - c->O->y;
    x = c->orientation == -1 ? -ry : ry;
    y = c->orientation == -1 ? rx : -rx;
  }
  const double norm = std::hypot(x, y);
  t[0] = norm > 0.0 ? x / norm : 0.0;
  t[1] = norm > 0.0 ? y / norm : 0.0;
}

double absdist_bshape(const ContactBasicShape *bs, const ContactPoint *p) {
  return bs->kind == kSegmentKind ? absdist_seg(bs->segment, p, 1)
                                  : absdist_corner(bs->corner, p, 1);
}

double projection_bshape(const ContactBasicShape *bs, const ContactPoint *p, const ContactPoint *q,
                         const ContactSegment *chord) {
  return bs->kind == kSegmentKind ? projection_line(p, q, chord)
                                  : projection_line_cor(p, q, chord, bs->corner);
}

// Same area as projection_bshape from A to B, but with the stored segment area in place of a new
// atan2.
double projection_whole_bshape(const ContactBasicShape *bs, const ContactSegment *chord) {
  if (bs->kind == kSegmentKind) return projection_line(bs->segment->A, bs->segment->B, chord);
  const ContactCorner *corner = bs->corner;
  return projection_line(corner->A, corner->B, chord) + corner->segment;
}

// The box is not copied. dst must already have storage for a piece of the source's kind.
void copy_bshape(ContactBasicShape *dst, const ContactBasicShape *src) {
  dst->kind = src->kind;
  if (src->kind == kSegmentKind)
    copy_seg(dst->segment, src->segment);
  else
    copy_cor(dst->corner, src->corner);
}

// A segment source leaves dst untouched, and `kind` is not written, so dst must already hold a
// corner.
void copyFast_bshape(ContactBasicShape *dst, const ContactBasicShape *src) {
  if (src->kind == kCornerKind) copy_cor(dst->corner, src->corner);
}

// The bounds are read through the box's pointers, so ini_box_bshape must have run first; %g rounds
// the values to six significant digits.
void write_bshape(FILE *file, const ContactBasicShape *bs) {
  const ContactBox *box = bs->box;
  auto point = [&](const char *tag, const ContactPoint *p) {
    std::fprintf(file, "                <%s> %g, %g </%s>\n", tag, p->x, p->y, tag);
  };
  auto bounds = [&] {
    std::fprintf(file, "                <BOX> %g, %g, %g, %g </BOX>\n", *box->xmin, *box->xmax,
                 *box->ymin, *box->ymax);
  };
  if (bs->kind == kCornerKind) {
    const ContactCorner *c = bs->corner;
    std::fprintf(file, "            <CORNER>\n");
    point("A", c->A);
    point("B", c->B);
    point("O", c->O);
    std::fprintf(file, "                <R> %g </R>\n", c->R);
    std::fprintf(file, "                <ANGLES> %g, %g </ANGLES>\n", c->angleA, c->angleB);
    bounds();
    std::fprintf(file, "            </CORNER>\n");
  } else {
    std::fprintf(file, "            <SEGMENT>\n");
    point("A", bs->segment->A);
    point("B", bs->segment->B);
    bounds();
    std::fprintf(file, "            </SEGMENT>\n");
  }
}

// ---------------------------------------------------------------------------
// Contours.

int get_index_contour(const ContactContour *contour, int e) {
  // Both ends of a range belong to the contour. With ranges 0-3 and 4-9, element 5 gives 1; an
  // element in no range gives -1.
  for (int k = 0; k < contour->count; ++k)
    if (contour->first[size_t(k)] <= e && e <= contour->last[size_t(k)]) return k;
  return -1;
}

double get_perimeter_contour(const ContactContour *contour, int e) {
  const int k = get_index_contour(contour, e);
  return k < 0 ? 0.0 : contour->perimeter[size_t(k)];
}

int get_orientation_contour(const ContactContour *contour, int e) {
  const int k = get_index_contour(contour, e);
  // `orientation` may be shorter than the list of contours; a missing entry, like an unknown
  // element, counts as 1.
  return k < 0 || size_t(k) >= contour->orientation.size() ? 1 : contour->orientation[size_t(k)];
}

}  // namespace tvk::contact
