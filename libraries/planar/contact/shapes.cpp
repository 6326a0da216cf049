// Contact shapes: outlines built from polygons whose vertices carry a
// fillet radius, their rigid motion and copies, and the overlap of two
// shapes (crossings of the outlines, overlap areas, penetration vectors,
// area moments and chord lengths).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/contact/contact_geometry.h"
#include "runtime/tables/other_readers.h"

namespace tvk::contact {

namespace {

// A trace file closed when the construction ends, however it ends.
struct TraceFile {
  FILE *file = nullptr;
  ~TraceFile() {
    if (file) std::fclose(file);
  }
  void Write(const char *text) const {
    if (file) std::fputs(text, file);
  }
};

// Refuses input that the construction cannot use; true when it is usable.
bool UsableInput(const double *x, const double *y, const double *radius, const int *npoints,
                 int ncontours, const double *dx, const double *dy, const double *angle) {
  if (ncontours <= 0 || !npoints || !x || !y || !radius || !dx || !dy || !angle) {
    tvkfprintf(stderr, "\nContact shape: no contour given.\n");
    return false;
  }
  long long total = 0;
  for (int k = 0; k < ncontours; ++k) {
    if (npoints[k] < 2) {
      tvkfprintf(stderr, "\nContact shape: contour %d has %d point(s); at least 2 are needed.\n",
                 k + 1, npoints[k]);
      return false;
    }
    if (!std::isfinite(dx[k]) || !std::isfinite(dy[k]) || !std::isfinite(angle[k])) {
      tvkfprintf(stderr, "\nContact shape: the placement of contour %d is not finite.\n", k + 1);
      return false;
    }
    total += npoints[k];
    if (total > (1 << 24)) {
      tvkfprintf(stderr, "\nContact shape: more than %d points.\n", 1 << 24);
      return false;
    }
  }
  for (long long m = 0; m < total; ++m) {
    if (!std::isfinite(x[m]) || !std::isfinite(y[m]) || !std::isfinite(radius[m])) {
      tvkfprintf(stderr, "\nContact shape: point %lld is not finite.\n", m + 1);
      return false;
    }
    if (radius[m] < 0.0) {
      tvkfprintf(stderr, "\nContact shape: negative radius %g at point %lld.\n", radius[m], m + 1);
      return false;
    }
  }
  return true;
}

// Structure of a shape: element count and kinds, point count and contours.
uint64_t Signature(const ContactShape &shape) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(uint64_t(shape.count));
  mix(uint64_t(shape.npoints));
  mix(uint64_t(shape.contour.count));
  for (const ContactBasicShape &e : shape.elements) mix(uint64_t(e.kind));
  for (int k = 0; k < shape.contour.count; ++k) {
    mix(uint64_t(shape.contour.first[size_t(k)]));
    mix(uint64_t(shape.contour.last[size_t(k)]));
  }
  return h;
}

// The sense of each contour: the sign of the area it encloses, by Green's
// theorem over its elements about its first point.
void SetOrientations(ContactShape &shape) {
  ContactContour &contour = shape.contour;
  contour.orientation.assign(size_t(contour.count), 1);
  for (int k = 0; k < contour.count; ++k) {
    const int first = contour.first[size_t(k)], last = contour.last[size_t(k)];
    if (first > last) continue;
    ContactSegment origin;
    origin.A = getA_bshape(&shape.elements[size_t(first)]);
    double area = 0.0;
    for (int i = first; i <= last; ++i)
      area += projection_whole_bshape(&shape.elements[size_t(i)], &origin);
    contour.orientation[size_t(k)] = area < 0.0 ? -1 : 1;
  }
}

// Collects the distinct points of the elements in element order: A and B of
// a segment, A, B, E and O of a corner.
void BuildPointList(ContactShape &shape) {
  std::vector<char> listed(shape.pointStore.size(), 0);
  auto add = [&](ContactPoint *p) {
    const size_t at = size_t(p - shape.pointStore.data());
    if (listed[at]) return;
    listed[at] = 1;
    shape.points.push_back(p);
  };
  for (const ContactBasicShape &e : shape.elements) {
    if (e.kind == kSegmentKind) {
      add(e.segment->A);
      add(e.segment->B);
    } else {
      add(e.corner->A);
      add(e.corner->B);
      add(e.corner->E);
      add(e.corner->O);
    }
  }
  shape.npoints = int(shape.points.size());
}

ContactShape *Build(const double *x, const double *y, const double *radius, const int *npoints,
                    int ncontours, const double *dx, const double *dy, const double *angle,
                    const char *trace) {
  if (!UsableInput(x, y, radius, npoints, ncontours, dx, dy, angle)) return nullptr;
  TraceFile traceFile;
  if (trace) {
    // Appended to only when it is a regular file: a named pipe in its place
    // is refused (a trace larger than the pipe would wait for a reader).
    traceFile.file = tvk::OpenAppendedSideFile(trace);
    if (!traceFile.file) {
      tvkfprintf(stderr, "\nUnable to open '%s' for writing.\n", trace);
      TvkExit(1);
    }
  }
  traceFile.Write("    <SHAPE>\n");
  size_t N = 0;
  for (int k = 0; k < ncontours; ++k) N += size_t(npoints[k]);

  auto shape = std::make_unique<ContactShape>();
  // Input points, then four per corner (O, A, B, E).
  shape->pointStore.resize(5 * N);
  shape->segmentStore.resize(N);
  shape->cornerStore.resize(N);
  shape->elements.reserve(2 * N);
  shape->contour.first.resize(size_t(ncontours));
  shape->contour.last.resize(size_t(ncontours));
  shape->contour.perimeter.resize(size_t(ncontours));
  shape->contour.count = ncontours;
  ContactPoint *points = shape->pointStore.data();
  ContactSegment *seg = shape->segmentStore.data();
  ContactCorner *cor = shape->cornerStore.data();
  size_t used = N;
  double S = 0.0;
  size_t l = 0;
  int built = 0;  // contours completed
  for (int k = 0; k < ncontours; ++k, ++built) {
    const size_t n = size_t(npoints[k]);
    double &perimeter = shape->contour.perimeter[size_t(k)];
    perimeter = 0.0;
    shape->contour.first[size_t(k)] = int(shape->elements.size());
    const double c = std::cos(angle[k]), s = std::sin(angle[k]);
    for (size_t m = l; m < l + n; ++m)
      points[m] = {dx[k] + x[m] * c - y[m] * s, dy[k] + x[m] * s + y[m] * c};
    ini_seg(&seg[l], &points[l + n - 1], &points[l]);
    for (size_t m = l; m + 1 < l + n; ++m) ini_seg(&seg[m + 1], &points[m], &points[m + 1]);
    bool fitted = ini_corner(&cor[l], &seg[l + n - 1], &seg[l], radius[l + n - 1], points, &used);
    for (size_t m = l; fitted && m + 1 < l + n; ++m)
      fitted = ini_corner(&cor[m + 1], &seg[m], &seg[m + 1], radius[m], points, &used);
    if (!fitted) break;
    for (size_t m = l; m < l + n; ++m) {
      if (cor[m].R != 0.0) {
        cor[m].s0 = S + perimeter;
        perimeter += dist_point(cor[m].A, cor[m].B);
        ContactBasicShape element;
        element.kind = kCornerKind;
        element.corner = &cor[m];
        shape->elements.push_back(element);
      }
      if (seg[m].length != 0.0) {
        seg[m].s0 = S + perimeter;
        perimeter += seg[m].length;
        ContactBasicShape element;
        element.kind = kSegmentKind;
        element.segment = &seg[m];
        shape->elements.push_back(element);
      }
    }
    shape->contour.last[size_t(k)] = int(shape->elements.size()) - 1;
    S += perimeter;
    l += n;
  }
  // Leaf boxes (box index = element index); the tree's inner nodes follow.
  shape->count = int(shape->elements.size());
  const size_t count = size_t(shape->count);
  shape->boxStore.resize(count > 0 ? 2 * count - 1 : 1);
  std::vector<ContactBox *> nodes(shape->boxStore.size());
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = &shape->boxStore[i];
  for (size_t i = 0; i < count; ++i) ini_box_bshape(&shape->elements[i], nodes[i], int(i));
  // The trace of the contours built, and of the start of one that failed.
  if (traceFile.file) {
    for (int k = 0; k < built; ++k) {
      traceFile.Write("    <SUBSHAPE>\n");
      for (int i = shape->contour.first[size_t(k)]; i <= shape->contour.last[size_t(k)]; ++i)
        write_bshape(traceFile.file, &shape->elements[size_t(i)]);
      traceFile.Write("        </SUBSHAPE>\n");
    }
    if (built < ncontours) traceFile.Write("    <SUBSHAPE>\n");
  }
  if (built < ncontours) return nullptr;
  if (shape->count < 2) {
    tvkfprintf(stderr, "\nContact shape: the outline has %d element(s); at least 2 are needed.\n",
               shape->count);
    return nullptr;
  }
  int leaves = shape->count;
  shape->box = rec_union_box(nodes.data(), &leaves);
  SetOrientations(*shape);
  BuildPointList(*shape);
  shape->signature = Signature(*shape);
  traceFile.Write("    </SHAPE>\n");
  return shape.release();
}

}  // namespace

ContactShape *ini_shape_from_data(const double *x, const double *y, const double *radius,
                                  const int *npoints, int ncontours, const double *dx,
                                  const double *dy, const double *angle, const char *trace) {
  try {
    return Build(x, y, radius, npoints, ncontours, dx, dy, angle, trace);
  } catch (const std::bad_alloc &) {
    MemoryError("ini_shape_from_data");
  }
}

ContactShape *ini_shape(const char *const *files, int nfiles, const double *dx, const double *dy,
                        const double *angle, const char *trace) {
  if (nfiles <= 0 || !files) {
    tvkfprintf(stderr, "\nContact shape: no contour given.\n");
    return nullptr;
  }
  std::vector<double> x, y, radius;
  std::vector<int> npoints;
  try {
    for (int j = 0; j < nfiles; ++j) {
      int rows = 0, columns = 0;
      double *data = nullptr;
      const int read = rtablexy_(files[j], &rows, &columns, &data, "\t", nullptr);
      std::unique_ptr<double, decltype(&std::free)> owned(data, &std::free);
      if (read < 1 || columns != 3 || !data) return nullptr;
      // Column after column: x, y, radius.
      x.insert(x.end(), data, data + rows);
      y.insert(y.end(), data + rows, data + 2 * rows);
      radius.insert(radius.end(), data + 2 * rows, data + 3 * rows);
      npoints.push_back(rows);
    }
  } catch (const std::bad_alloc &) {
    MemoryError("ini_shape");
  }
  return ini_shape_from_data(x.data(), y.data(), radius.data(), npoints.data(), nfiles, dx, dy,
                             angle, trace);
}

void tvkContactFreeShape(ContactShape *shape) { delete shape; }

void disp_shape(ContactShape *shape, double dx, double dy, double angle, double cosv, double sinv) {
  for (ContactPoint *p : shape->points) disp_point(p, dx, dy, angle, cosv, sinv);
  for (ContactBasicShape &e : shape->elements) disp_bshape(&e, angle);
  if (angle != 0.0) rec_update_box(shape->box);
}

void dispBack_shape(ContactShape *shape, double dx, double dy, double angle, double cosv,
                    double sinv) {
  for (ContactPoint *p : shape->points)
    disp_point(p, sinv * dy - cosv * dx, -dx * sinv - dy * cosv, -angle, cosv, -sinv);
  for (ContactBasicShape &e : shape->elements) disp_bshape(&e, -angle);
  if (-angle != 0.0) rec_update_box(shape->box);
}

void refresh_boxes_shape(ContactShape *shape) {
  for (ContactBasicShape &e : shape->elements) box_update_bshape(&e);
  rec_update_box(shape->box);
}

namespace {

void CheckSameStructure(const ContactShape *dst, const ContactShape *src) {
  if (dst->signature == src->signature && dst->count == src->count && dst->npoints == src->npoints)
    return;
  tvkfprintf(stderr,
             "\nContact shapes of different structure cannot be copied (%d and %d "
             "elements, %d and %d points).\n",
             dst->count, src->count, dst->npoints, src->npoints);
  TvkExit(1);
}

// The points, and the senses of the contours they give.
void CopyPoints(ContactShape *dst, const ContactShape *src) {
  for (int i = 0; i < src->npoints; ++i) *dst->points[size_t(i)] = *src->points[size_t(i)];
  dst->contour.orientation = src->contour.orientation;
}

}  // namespace

int copy_shape(ContactShape *dst, const ContactShape *src) {
  CheckSameStructure(dst, src);
  dst->count = src->count;
  dst->npoints = src->npoints;
  CopyPoints(dst, src);
  for (int i = 0; i < src->count; ++i)
    copy_bshape(&dst->elements[size_t(i)], &src->elements[size_t(i)]);
  refresh_boxes_shape(dst);
  return dst->count;
}

int copyFast_shape(ContactShape *dst, const ContactShape *src) {
  CheckSameStructure(dst, src);
  CopyPoints(dst, src);
  for (int i = 0; i < src->count; ++i)
    copyFast_bshape(&dst->elements[size_t(i)], &src->elements[size_t(i)]);
  refresh_boxes_shape(dst);
  return dst->count;
}

void intersect_pairs(const ContactShape *s1, const ContactShape *s2, ContactIntersection *list,
                     int *n, const int *pairs1, const int *pairs2, int np) {
  for (int r = 0; r < np; ++r) {
    const int before = *n;
    const ContactBasicShape &e1 = s1->elements[size_t(pairs1[r])];
    const int result = intersection_bshape(&e1, &s2->elements[size_t(pairs2[r])], list, n);
    if (result < 0) {
      tvkfprintf(stderr, "ERROR detected in intersect_shape, error %d \n", result);
      TvkExit(1);
    }
    for (int i = before; i < *n; ++i) {
      list[i].s = absdist_bshape(&e1, &list[i].point);
      list[i].elem1 = pairs1[r];
      list[i].elem2 = pairs2[r];
    }
  }
  if (*n > 0) {
    // Increasing abscissa (consistent with cmp_pointInter), then element
    // indexes: a strict order, also for abscissas that are not numbers.
    std::sort(list, list + *n, [](const ContactIntersection &a, const ContactIntersection &b) {
      const bool aNaN = std::isnan(a.s), bNaN = std::isnan(b.s);
      if (aNaN != bNaN) return bNaN;
      if (!aNaN && a.s != b.s) return a.s < b.s;
      if (a.elem1 != b.elem1) return a.elem1 < b.elem1;
      return a.elem2 < b.elem2;
    });
  }
  if (*n % 2 != 0) *n = -*n;
}

void intersect_shape(const ContactShape *s1, const ContactShape *s2, ContactIntersection *list,
                     int *n, int *pairs1, int *pairs2) {
  int np = 0;
  rec_inter_box(s1->box, s2->box, pairs1, pairs2, &np);
  intersect_pairs(s1, s2, list, n, pairs1, pairs2, np);
}

double projection_shape(const ContactShape *shape, const ContactPoint *p, const ContactPoint *q,
                        int ip, int iq, bool around, const ContactSegment *chord) {
  if (chord->length == 0.0) return 0.0;
  const auto &e = shape->elements;
  if (ip == iq && !around) return projection_bshape(&e[size_t(ip)], p, q, chord);
  double area = projection_bshape(&e[size_t(ip)], p, getB_bshape(&e[size_t(ip)]), chord) +
                projection_bshape(&e[size_t(iq)], getA_bshape(&e[size_t(iq)]), q, chord);
  // The elements strictly between, walking forward; within the contour
  // that holds both ends, else over the whole shape (one pass at most).
  int lo = 0, hi = shape->count - 1;
  const int k = get_index_contour(&shape->contour, ip);
  if (k >= 0 && k == get_index_contour(&shape->contour, iq)) {
    lo = shape->contour.first[size_t(k)];
    hi = shape->contour.last[size_t(k)];
  }
  const int span = hi - lo + 1;
  for (int i = ip + 1, steps = 0; steps < span; ++i, ++steps) {
    if (i > hi) i = lo;
    if (i == iq) break;
    area += projection_whole_bshape(&e[size_t(i)], chord);
  }
  return area;
}

int contact_disformation_shape(const ContactShape *s1, const ContactShape *s2,
                               ContactIntersection *list, int *pairs1, int *pairs2,
                               ContactResults *results) {
  int n = 0;
  intersect_shape(s1, s2, list, &n, pairs1, pairs2);
  return pair_crossings(s1, s2, list, n, results);
}

namespace {

double Cross(const ContactPoint &o, const ContactPoint &a, const ContactPoint &b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Two crossings this close (relative to the contour's perimeter) are one
// point: the piece between them is empty, not the whole contour.
bool SamePoint(const ContactPoint &a, const ContactPoint &b, double perimeter) {
  return dist_point(&a, &b) <= 1e-12 * perimeter;
}

// The overlap of two shapes from the pieces of their outlines between
// crossings. Each piece is traversed along its outline; a clockwise
// contour's pieces count with the opposite sign, so that every piece runs
// the way the overlap's boundary runs counter-clockwise.
class Overlap {
 public:
  Overlap(const ContactShape *s1, const ContactShape *s2, ContactIntersection *list, int n,
          ContactResults *results)
      : s1_(s1), s2_(s2), list_(list), n_(n), r_(results), origin_(list[0].point) {}

  // The first outline's piece from b forward to c, inside the second shape;
  // `wraps` when c comes before b along the contour. Then the second
  // outline's piece that starts at its end of this piece.
  void AddPiece(ContactIntersection &b, ContactIntersection &c, int bIndex, int cIndex,
                bool wraps) {
    const int o1 = get_orientation_contour(&s1_->contour, b.elem1);
    const bool empty = SamePoint(b.point, c.point, get_perimeter_contour(&s1_->contour, b.elem1));
    if (c.point.x == b.point.x && c.point.y == b.point.y) {
      c.point.x = b.point.x + 1e-10;
      c.point.y = b.point.y + 1e-10;
    }
    // The chord runs with the overlap's boundary, so its left normal points
    // out of the second shape.
    ContactSegment &chord = r_->chord;
    SetChord(&chord, o1 > 0 ? &b.point : &c.point, o1 > 0 ? &c.point : &b.point);
    r_->length += chord.length;
    if (!empty) {
      const double area = o1 * projection_shape(s1_, &b.point, &c.point, b.elem1, c.elem1,
                                                wraps && b.elem1 == c.elem1, &chord);
      Accumulate(area, chord, r_->pen1, r_->mom1, &r_->area1);
    }
    AddClosure(o1, b.point, c.point);
    // Where the first outline leaves the second shape the second outline
    // enters the first, when both run the same way; else where it enters.
    if (o1 == get_orientation_contour(&s2_->contour, c.elem2))
      AddSecondPiece(c, cIndex, bIndex);
    else
      AddSecondPiece(b, bIndex, cIndex);
  }

  // Shares the polygon of the chords (0 where each overlap is bounded by
  // one piece of each outline) between the two areas.
  void Finish() {
    r_->area1 += closure_ / 2;
    r_->area2 += closure_ / 2;
    for (int i = 0; i < 2; ++i) {
      r_->mom1[i] += closureMoment_[i] / 2;
      r_->mom2[i] += closureMoment_[i] / 2;
    }
  }

 private:
  static void SetChord(ContactSegment *chord, ContactPoint *a, ContactPoint *b) {
    chord->A = a;
    chord->B = b;
    chord->length = dist_point(a, b);
    chord->s0 = 0.0;
    update_seg(chord, 1);
  }

  static void Accumulate(double area, const ContactSegment &chord, double pen[2], double mom[2],
                         double *total) {
    *total += area;
    pen[0] += area * chord.nx;
    pen[1] += area * chord.ny;
    mom[0] += area * (chord.A->x + chord.B->x) / 2.0;
    mom[1] += area * (chord.A->y + chord.B->y) / 2.0;
  }

  // The triangle of the origin and a piece's chord, signed by the sense in
  // which the overlap's boundary runs the piece.
  void AddClosure(int sense, const ContactPoint &from, const ContactPoint &to) {
    const double area = sense * Cross(origin_, from, to) / 2.0;
    closure_ += area;
    closureMoment_[0] += area * (origin_.x + (from.x + to.x)) / 3.0;
    closureMoment_[1] += area * (origin_.y + (from.y + to.y)) / 3.0;
  }

  // The second outline's piece from crossing `start` forward to the next
  // crossing along it, `partner` preferred on a tie (the other end of the
  // first outline's piece).
  void AddSecondPiece(ContactIntersection &start, int startIndex, int partner) {
    const ContactContour &contour = s2_->contour;
    const int k = get_index_contour(&contour, start.elem2);
    if (k < 0) return;
    const int o2 = get_orientation_contour(&contour, start.elem2);
    const int first = contour.first[size_t(k)], last = contour.last[size_t(k)];
    const double perimeter = contour.perimeter[size_t(k)];
    int next = -1;
    double best = 0.0;
    for (int i = 0; i < n_; ++i) {
      if (i == startIndex || list_[i].elem2 < first || list_[i].elem2 > last) continue;
      double d = list_[i].s2 - start.s2;
      if (d < 0.0) d += perimeter;
      if (std::isnan(d)) continue;
      if (next < 0 || d < best || (d == best && i == partner)) {
        next = i;
        best = d;
      }
    }
    if (next < 0) return;
    ContactIntersection &end = list_[next];
    const bool wraps = end.s2 < start.s2;
    ContactSegment chord;
    // The normal points out of the second shape here too.
    SetChord(&chord, o2 > 0 ? &end.point : &start.point, o2 > 0 ? &start.point : &end.point);
    if (!SamePoint(start.point, end.point, perimeter)) {
      const double area =
          o2 * projection_shape(s2_, &start.point, &end.point, start.elem2, end.elem2,
                                wraps && start.elem2 == end.elem2, &chord);
      Accumulate(area, chord, r_->pen2, r_->mom2, &r_->area2);
    }
    AddClosure(o2, start.point, end.point);
  }

  const ContactShape *s1_, *s2_;
  ContactIntersection *list_;
  int n_;
  ContactResults *r_;
  const ContactPoint origin_;
  double closure_ = 0.0;
  double closureMoment_[2] = {0.0, 0.0};
};

}  // namespace

int pair_crossings(const ContactShape *s1, const ContactShape *s2, ContactIntersection *list, int n,
                   ContactResults *results) {
  if (n <= 0) return n;
  // How each crossing lies along the second outline and which way the
  // first outline crosses there.
  for (int i = 0; i < n; ++i) {
    ContactIntersection &x = list[i];
    const ContactBasicShape *e1 = &s1->elements[size_t(x.elem1)];
    const ContactBasicShape *e2 = &s2->elements[size_t(x.elem2)];
    x.s2 = absdist_bshape(e2, &x.point);
    double t1[2], t2[2];
    tangent_bshape(e1, &x.point, t1);
    tangent_bshape(e2, &x.point, t2);
    x.entry = get_orientation_contour(&s2->contour, x.elem2) * (t2[0] * t1[1] - t2[1] * t1[0]);
  }
  ContactResults &r = *results;
  r.pen1[0] = r.pen1[1] = r.pen2[0] = r.pen2[1] = 0.0;
  r.mom1[0] = r.mom1[1] = r.mom2[0] = r.mom2[1] = 0.0;
  r.area1 = r.area2 = r.length = 0.0;
  Overlap overlap(s1, s2, list, n, results);
  // The crossings of each contour of the first shape follow each other
  // along it and alternately enter and leave the second shape: pair each
  // with the next from those where the first outline enters (by the
  // crossings' angles together, so that one grazing crossing does not
  // decide; on a tie, from the contour's first crossing).
  for (int lo = 0; lo < n;) {
    const int k = get_index_contour(&s1->contour, list[lo].elem1);
    int hi = lo;
    while (hi + 1 < n && get_index_contour(&s1->contour, list[hi + 1].elem1) == k) ++hi;
    const int m = hi - lo + 1;
    double score = 0.0;
    for (int i = 0; i < m; ++i) score += i % 2 == 0 ? list[lo + i].entry : -list[lo + i].entry;
    const int offset = score < 0.0 ? 1 : 0;
    for (int i = offset; i + 1 < m + offset; i += 2) {
      const int b = lo + i;
      int c = b + 1;
      if (c > hi) {
        // Back to the contour's first crossing; the only contour crossed
        // keeps that crossing as it was in the record after the last.
        c = lo;
        if (lo == 0 && hi == n - 1) {
          list[n] = list[0];
          overlap.AddPiece(list[b], list[n], b, 0, true);
          continue;
        }
      }
      overlap.AddPiece(list[b], list[c], b, c, c < b);
    }
    lo = hi + 1;
  }
  overlap.Finish();
  return n;
}

}  // namespace tvk::contact
