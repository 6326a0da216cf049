// The contact library's geometry: points, straight segments, corner arcs
// (the arc of a radius tangent to the two segments meeting at a polygon
// vertex), the basic shape wrapping one of them with its leaf bounding box,
// contours, bounding-box trees, and the contact shapes (one or more closed
// outlines) with the overlap computation of two shapes.
//
// All coordinates are doubles in one plane; angles are radians, counter-
// clockwise positive. Boxes do not store coordinates: their bounds point at
// coordinates of the points of the outline, so they follow every motion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tvk::contact {

struct ContactPoint {
  double x = 0.0, y = 0.0;
};

struct ContactSegment {
  ContactPoint *A = nullptr, *B = nullptr;
  double length = 0.0;
  double nx = 0.0, ny = 0.0;  // left normal of A->B, unit when length != 0
  double c = 0.0;             // nx x + ny y + c = 0 on the line
  double s0 = 0.0;            // abscissa of A along the contour
};

struct ContactCorner {
  ContactPoint *A = nullptr, *B = nullptr, *O = nullptr, *E = nullptr;
  int orientation = 0;  // -1 counter-clockwise from A to B, +1 clockwise
  double R = 0.0;
  double angleA = 0.0, angleB = 0.0;
  // The circular segment between the whole arc and its chord A->B, signed
  // as the arc turns (counter-clockwise positive); a rigid motion keeps it.
  double segment = 0.0;
  double s0 = 0.0;
};

struct ContactBox {
  double *xmin = nullptr, *xmax = nullptr, *ymin = nullptr, *ymax = nullptr;
  int index = -1;  // element index of a leaf, -1 for an inner node
  ContactBox *left = nullptr, *right = nullptr;
};

enum { kCornerKind = 0, kSegmentKind = 1 };

struct ContactBasicShape {
  int kind = kSegmentKind;
  ContactSegment *segment = nullptr;
  ContactCorner *corner = nullptr;
  ContactBox *box = nullptr;
};

struct ContactContour {
  std::vector<int> first, last;
  std::vector<double> perimeter;
  std::vector<int> orientation;  // +1 counter-clockwise, -1 clockwise
  int count = 0;
};

// One crossing of two outlines.
struct ContactIntersection {
  ContactPoint point;
  double s = 0.0;  // abscissa along the first shape's contours
  int elem1 = 0, elem2 = 0;
  // Set by the pairing: the abscissa along the second shape's contours, and
  // the sine of the angle at which the first outline crosses the second,
  // positive where it enters the second shape.
  double s2 = 0.0;
  double entry = 0.0;
};

// ---------------------------------------------------------------------------
// Boxes and box trees.

double *MAXP(double *p, double *q);
double *MINP(double *p, double *q);
void update_box(ContactBox *box, double *xmin, double *xmax, double *ymin, double *ymax);
ContactBox *union_update_box(ContactBox *node, ContactBox *b1, ContactBox *b2);
// Builds the tree over the n leaves at nodes[0 .. n-1] (n >= 2); the inner
// nodes are taken from nodes[n ..], which must hold 2n - 1 entries in all.
// n becomes 2 (leaf count) - 1; the root is nodes[n - 1].
ContactBox *rec_union_box(ContactBox **nodes, int *n);
ContactBox *rec_update_box(ContactBox *node);
// 1 when the boxes overlap (within 2e-8), else -1..-4: b1 entirely at
// larger x, smaller x, larger y, smaller y.
int is_inter_box(const ContactBox *b1, const ContactBox *b2);
void rec_inter_box(const ContactBox *b1, const ContactBox *b2, int *pairs1, int *pairs2, int *n);

// ---------------------------------------------------------------------------
// Points.

double dist_point(const ContactPoint *p, const ContactPoint *q);
void disp_point(ContactPoint *p, double dx, double dy, double angle, double cosv, double sinv);
int sign_angle_point(const ContactPoint *o, const ContactPoint *a, const ContactPoint *p);
int sign_angle_point2(const ContactPoint *o, const ContactPoint *a, const ContactPoint *p);
int cmp_pointInter(const ContactIntersection *i, const ContactIntersection *j);

// ---------------------------------------------------------------------------
// Segments.

void ini_seg(ContactSegment *seg, ContactPoint *a, ContactPoint *b);
ContactSegment *update_seg(ContactSegment *seg, int full);
void copy_seg(ContactSegment *dst, const ContactSegment *src);
bool is_in_seg(const ContactSegment *seg, const ContactPoint *p);
bool is_in_seg2(const ContactSegment *seg, const ContactPoint *p);
void box_update_seg(ContactBox *box, ContactSegment *seg);
void disp_seg(ContactSegment *seg, double dx, double dy, double angle, double cosv, double sinv);
double absdist_seg(const ContactSegment *seg, const ContactPoint *p, int withOffset);
int intersect_seg_seg(const ContactSegment *s1, const ContactSegment *s2, ContactIntersection *list,
                      int *n);
// The signed area of the triangle (chord.A, p, q): the part of the area
// enclosed by a boundary piece and its chord that the straight piece p->q
// contributes (Green's theorem about a point of the chord, on which the
// chord itself contributes nothing); positive counter-clockwise.
double projection_line(const ContactPoint *p, const ContactPoint *q, const ContactSegment *chord);

// ---------------------------------------------------------------------------
// Corners. A corner takes its four points from `points` (next free slot at
// *used); it returns false when no arc of the radius fits (with the two
// messages), the corner then being unusable.

bool ini_corner(ContactCorner *corner, ContactSegment *s1, ContactSegment *s2, double R,
                ContactPoint *points, size_t *used);
int inversemat6(double a1, double b1, double c1, double a2, double b2, double c2, double R,
                double out[6]);
int inversemat2(double ax, double ay, double px, double py, double bx, double by, double R,
                double out[6]);
int inversemat4(const ContactSegment *seg, double px, double py, double R, char letter,
                double out[6]);
bool is_in_cor(const ContactCorner *corner, const ContactPoint *p);
int quadrant(double angle);
void box_update_corner(ContactBox *box, ContactCorner *corner);
void disp_corner(ContactCorner *corner, double dx, double dy, double angle, double cosv,
                 double sinv);
double absdist_corner(const ContactCorner *corner, const ContactPoint *p, int withOffset);
int intersect_sub_cor_line(const ContactCorner *corner, double a, double b, double c,
                           ContactPoint *out1, ContactPoint *out2);
int intersect_cor_seg(const ContactCorner *corner, const ContactSegment *seg,
                      ContactIntersection *list, int *n);
int intersect_cor_cor(const ContactCorner *c1, const ContactCorner *c2, ContactIntersection *list,
                      int *n);
// The same for the arc of the corner from p to q: the triangle and the
// circular segment between the arc and its chord p->q, R^2 (phi - sin phi)
// / 2 with phi the signed angle the arc turns through (under a half turn).
double projection_line_cor(const ContactPoint *p, const ContactPoint *q,
                           const ContactSegment *chord, const ContactCorner *corner);
void copy_cor(ContactCorner *dst, const ContactCorner *src);
void copyFast_cor(ContactCorner *dst, const ContactCorner *src);

// ---------------------------------------------------------------------------
// Basic shapes.

void ini_box_bshape(ContactBasicShape *bs, ContactBox *box, int index);
ContactPoint *getA_bshape(const ContactBasicShape *bs);
ContactPoint *getB_bshape(const ContactBasicShape *bs);
// The unit tangent of the element at p, in its direction of travel.
void tangent_bshape(const ContactBasicShape *bs, const ContactPoint *p, double t[2]);
void disp_bshape(ContactBasicShape *bs, double angle);
// Re-chooses the bounds of the element's leaf box.
void box_update_bshape(ContactBasicShape *bs);
int intersection_bshape(const ContactBasicShape *e1, const ContactBasicShape *e2,
                        ContactIntersection *list, int *n);
double absdist_bshape(const ContactBasicShape *bs, const ContactPoint *p);
double projection_bshape(const ContactBasicShape *bs, const ContactPoint *p, const ContactPoint *q,
                         const ContactSegment *chord);
// The same for the whole element, from A to B (a corner's circular segment
// as its construction found it).
double projection_whole_bshape(const ContactBasicShape *bs, const ContactSegment *chord);
void copy_bshape(ContactBasicShape *dst, const ContactBasicShape *src);
void copyFast_bshape(ContactBasicShape *dst, const ContactBasicShape *src);
void write_bshape(FILE *file, const ContactBasicShape *bs);

int get_index_contour(const ContactContour *contour, int e);
double get_perimeter_contour(const ContactContour *contour, int e);
// +1 when the contour holding element e runs counter-clockwise, -1 when it
// runs clockwise (the sign of its enclosed area).
int get_orientation_contour(const ContactContour *contour, int e);

// ---------------------------------------------------------------------------
// Shapes. Every storage of a shape is sized once at construction: moves,
// copies and overlap computations allocate nothing.

struct ContactShape {
  int count = 0;                            // elements
  std::vector<ContactBasicShape> elements;  // in contour order
  ContactBox *box = nullptr;                // root of the tree
  ContactContour contour;
  std::vector<ContactPoint *> points;  // distinct points of the elements
  int npoints = 0;
  // Storage the pointers above point into.
  std::vector<ContactPoint> pointStore;
  std::vector<ContactSegment> segmentStore;
  std::vector<ContactCorner> cornerStore;
  std::vector<ContactBox> boxStore;  // 2 count - 1 nodes, leaves first
  uint64_t signature = 0;            // structure (counts, kinds, contours)
};

// Null (with a message) for input that is refused or an outline that cannot
// be built; fatal for a trace file that cannot be written.
ContactShape *ini_shape_from_data(const double *x, const double *y, const double *radius,
                                  const int *npoints, int ncontours, const double *dx,
                                  const double *dy, const double *angle, const char *trace);
ContactShape *ini_shape(const char *const *files, int nfiles, const double *dx, const double *dy,
                        const double *angle, const char *trace);
void tvkContactFreeShape(ContactShape *shape);
void disp_shape(ContactShape *shape, double dx, double dy, double angle, double cosv, double sinv);
void dispBack_shape(ContactShape *shape, double dx, double dy, double angle, double cosv,
                    double sinv);
// Both end the run when the shapes differ in structure; both leave the
// destination's boxes valid.
int copy_shape(ContactShape *dst, const ContactShape *src);
int copyFast_shape(ContactShape *dst, const ContactShape *src);
// Re-chooses the bounds of every box of the shape.
void refresh_boxes_shape(ContactShape *shape);
// The crossings of the given element pairs, sorted by abscissa; an odd
// count is made negative. n must be 0 on entry.
void intersect_pairs(const ContactShape *s1, const ContactShape *s2, ContactIntersection *list,
                     int *n, const int *pairs1, const int *pairs2, int np);
// n must be 0 on entry; list needs 2 N1 N2 + 1 records, the pair arrays
// N1 N2 entries.
void intersect_shape(const ContactShape *s1, const ContactShape *s2, ContactIntersection *list,
                     int *n, int *pairs1, int *pairs2);
// The signed area enclosed by the boundary piece from p (on element ip)
// forward to q (on element iq) and the chord back from q to p, positive
// when that loop runs counter-clockwise; 0 for a chord of length 0. With
// ip = iq the piece is the part of the element between p and q, or, when
// `around` is set, the whole contour from p round to q.
double projection_shape(const ContactShape *shape, const ContactPoint *p, const ContactPoint *q,
                        int ip, int iq, bool around, const ContactSegment *chord);

// The results of an overlap computation. The overlap of the two shapes is
// area1 + area2: area1 is enclosed by the pieces of the first outline that
// lie inside the second shape and their chords, area2 by the pieces of the
// second outline inside the first and theirs (where the overlap is not
// bounded by one piece of each between the same two crossings, the polygon
// of the chords is shared between the two). pen1 and pen2 are the pieces'
// areas times their chords' normals, all pointing out of the second shape
// into the first; mom1 and mom2 the areas times the chords' midpoints;
// length the total length of the first outline's chords, chord the last
// of them.
struct ContactResults {
  double pen1[2] = {0, 0}, pen2[2] = {0, 0};
  double mom1[2] = {0, 0}, mom2[2] = {0, 0};
  double area1 = 0.0, area2 = 0.0, length = 0.0;
  ContactSegment chord;
};

// The crossings of the two outlines and the results of their pairing;
// returns the crossing count (results untouched when it is not positive).
int contact_disformation_shape(const ContactShape *s1, const ContactShape *s2,
                               ContactIntersection *list, int *pairs1, int *pairs2,
                               ContactResults *results);
// The results of n crossings sorted along the first outline (the list has
// room for one more): per contour of the first shape, the crossings are
// paired so that the piece between each pair lies inside the second shape.
int pair_crossings(const ContactShape *s1, const ContactShape *s2, ContactIntersection *list, int n,
                   ContactResults *results);

// The shape behind a handle of the interface, or null.
ContactShape *ShapeOfHandle(int handle);

}  // namespace tvk::contact
