// The handle interface of the contact library: shapes and collisions in
// two module-wide arrays, released at the end of the run.
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/contact/contact.h"
#include "libraries/planar/contact/contact_geometry.h"

using namespace tvk::contact;

namespace {

// Maps integer handles to shapes and collisions and passes the calls on to the geometry routines.
// A caller creates two shapes, then a collision sized for them, and calls collisionUpdate_ after
// moving the shapes. That call stores the contact results, which the area, length, position and
// disformation getters read back without recomputing. collisionGetCoverPos_ instead compares the
// root boxes as they stand at the call. A bad handle ends the run in the getters and moves, while
// collisionUpdate_ reports it and returns -1.
struct ContactCollision {
  // Room for every crossing (two per element pair) and the wrap copy of
  // the first one; the pair arrays hold every element pair.
  std::vector<ContactIntersection> intersections;
  std::vector<int> pairs1, pairs2;
  int count = 0;
  int shape1 = -1, shape2 = -1;
  ContactResults results;
  bool used() const { return !intersections.empty(); }
};

// An empty pointer marks a free slot. Shapes live outside the array, so their addresses survive
// its growth; num_shape has to stay equal to the array's size.
std::vector<std::unique_ptr<ContactShape>> shape_array;
int num_shape = 0;
// Collisions are held by value, so a reference to one is invalid once a new slot makes the array
// reallocate.
std::vector<ContactCollision> collision_array;
int num_collision = 0;

// The two int parameters only match the callback type that FreeSlot registers. Resetting the count
// makes the range checks refuse old handles afterwards.
void FreeAllShapeStruct(int, int) {
  shape_array.clear();
  shape_array.shrink_to_fit();
  num_shape = 0;
}

void FreeAllCollisionStruct(int, int) {
  collision_array.clear();
  collision_array.shrink_to_fit();
  num_collision = 0;
}

// A null handle pointer counts as -1. The range test must precede the slot test, which indexes the
// array.
ContactShape &Shape(const char *entry, const int *handle) {
  const int h = handle ? *handle : -1;
  if (h < 0 || h >= num_shape || !shape_array[size_t(h)]) {
    tvkfprintf(stderr, "\n%s: %d is not the handle of a contact shape.\n", entry, h);
    TvkExit(1);
  }
  return *shape_array[size_t(h)];
}

ContactCollision &Collision(const char *entry, const int *handle) {
  const int h = handle ? *handle : -1;
  if (h < 0 || h >= num_collision || !collision_array[size_t(h)].used()) {
    tvkfprintf(stderr, "\n%s: %d is not the handle of a contact collision.\n", entry, h);
    TvkExit(1);
  }
  return collision_array[size_t(h)];
}

// The highest free slot, or a new one at the end; the first slot of an
// array registers its release at the end of the run.
template <typename Slots, typename IsFree>
int FreeSlot(Slots &slots, int *count, void (*release)(int, int), const char *where,
             IsFree isFree) {
  // With five slots of which 1 and 3 are free, the search returns 3.
  for (int i = *count - 1; i >= 0; --i)
    if (isFree(slots[size_t(i)])) return i;
  try {
    slots.emplace_back();
  } catch (const std::bad_alloc &) {
    *count = 0;
    MemoryError(where);
  }
  if (*count == 0) TvkInstallAtEnd(release, 0);
  return (*count)++;
}

template <typename Build>
int NewShape(Build build) {
  const int slot = FreeSlot(shape_array, &num_shape, FreeAllShapeStruct, "InitShapeStructure",
                            [](const std::unique_ptr<ContactShape> &s) { return !s; });
  ContactShape *shape = build();
  if (!shape) {
    // A failed build drops the slot if it is the last one; a free slot further down stays empty
    // for the next shape.
    if (num_shape == slot + 1) {
      shape_array.pop_back();
      --num_shape;
    }
    return -1;
  }
  shape_array[size_t(slot)].reset(shape);
  return slot;
}

// size_t count of a product of element counts, or an ended run.
size_t Product(size_t a, size_t b, size_t factor, size_t extra) {
  size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_mul_overflow(product, factor, &product) ||
      __builtin_add_overflow(product, extra, &product))
    MemoryError("tvk_colli_new_");
  return product;
}

// Bounds of a shape's root box.
struct Bounds {
  double xmin, xmax, ymin, ymax;
};
// The box holds pointers to its limits, so this copies their values at the moment of the call.
Bounds RootBounds(const ContactShape &shape) {
  const ContactBox *b = shape.box;
  return {*b->xmin, *b->xmax, *b->ymin, *b->ymax};
}

// Of two candidate gaps, the smaller in absolute value (the first on a tie).
double Smaller(double first, double second) {
  return std::fabs(second) < std::fabs(first) ? second : first;
}

void MoveShape(const char *entry, int *handle, double dx, double dy, double angle, bool back) {
  ContactShape &shape = Shape(entry, handle);
  const double c = angle != 0.0 ? std::cos(angle) : 1.0;
  // The sine is passed negated, and dispBack_shape negates it and the angle again for the reverse
  // turn. It also turns the translation: for a quarter turn with dx = 1 and dy = 0 the way back
  // translates by about (0, 1).
  const double s = angle != 0.0 ? -std::sin(angle) : 0.0;
  if (back)
    dispBack_shape(&shape, dx, dy, angle, c, s);
  else
    disp_shape(&shape, dx, dy, angle, c, s);
}

}  // namespace

ContactShape *tvk::contact::ShapeOfHandle(int handle) {
  return handle >= 0 && handle < num_shape ? shape_array[size_t(handle)].get() : nullptr;
}

// The coordinates and radii of all contours follow one another, while npoints, dx, dy and angle
// have one entry per contour. With npoints of 4 and 3, the second contour starts at index 4.
extern "C" int tvk_contour_new_(double *x, double *y, double *radius, int *npoints, int ncontours,
                                double *dx, double *dy, double *angle, const char *trace) {
  return NewShape(
      [&] { return ini_shape_from_data(x, y, radius, npoints, ncontours, dx, dy, angle, trace); });
}

extern "C" int tvk_contour_file_new_(const char **files, int nfiles, double *dx, double *dy,
                                     double *angle, const char *trace) {
  // Each file supplies one contour as three columns: x, y and radius. A table with another column
  // count gives no shape, hence the handle -1.
  return NewShape([&] { return ini_shape(files, nfiles, dx, dy, angle, trace); });
}

extern "C" int tvk_colli_new_(int *shape1, int *shape2) {
  const size_t n1 = size_t(Shape("tvk_colli_new_", shape1).count);
  const size_t n2 = size_t(Shape("tvk_colli_new_", shape2).count);
  // Shapes of 4 and 6 elements need 2 * 24 + 1 = 49 records. The extra one also keeps the array
  // from being empty, which is how used() recognises a taken slot.
  const size_t crossings = Product(n1, n2, 2, 1);
  const size_t pairs = Product(n1, n2, 1, 0);
  const int slot = FreeSlot(collision_array, &num_collision, FreeAllCollisionStruct,
                            "tvk_colli_new_", [](const ContactCollision &c) { return !c.used(); });
  ContactCollision &c = collision_array[size_t(slot)];
  try {
    c.intersections.assign(crossings, ContactIntersection{});
    c.pairs1.assign(pairs, 0);
    c.pairs2.assign(pairs, 0);
  } catch (const std::bad_alloc &) {
    MemoryError("tvk_colli_new_");
  }
  c.count = 0;
  // Handles are kept rather than pointers, so each update looks the shapes up again and sees their
  // latest position.
  c.shape1 = *shape1;
  c.shape2 = *shape2;
  c.results = ContactResults{};
  return slot;
}

extern "C" int collisionUpdate_(int *collision) {
  const int h = collision ? *collision : -1;
  if (h < 0 || h >= num_collision || !collision_array[size_t(h)].used()) {
    tvkfprintf(stderr, "\n\nCall to collision_Shape with invalid index %d\n", h);
    return -1;
  }
  ContactCollision &c = collision_array[size_t(h)];
  ContactShape &s1 = Shape("collisionUpdate_", &c.shape1);
  ContactShape &s2 = Shape("collisionUpdate_", &c.shape2);
  // An odd number of crossings comes back negated, for example -3, and no crossings as 0. The
  // results are rewritten only for a positive count, so callers should test it before reading
  // them.
  c.count = contact_disformation_shape(&s1, &s2, c.intersections.data(), c.pairs1.data(),
                                       c.pairs2.data(), &c.results);
  return c.count;
}

extern "C" void collisionGetDisformation_(int *collision, double pen1[2], double pen2[2]) {
  const ContactResults &r = Collision("collisionGetDisformation_", collision).results;
  // These are sums of piece area times chord normal, so they grow with the overlap area and are
  // not plain distances.
  pen1[0] = r.pen1[0];
  pen1[1] = r.pen1[1];
  pen2[0] = r.pen2[0];
  pen2[1] = r.pen2[1];
}

extern "C" void collisionGetContactPosition_(int *collision, double pos[2]) {
  const ContactResults &r = Collision("collisionGetContactPosition_", collision).results;
  // Equal positive areas (two equal discs pressed symmetrically) take the
  // first shape's moment; equal zero areas leave the position.
  const double *moment = nullptr;
  double area = 0.0;
  if (r.area1 > r.area2 || (r.area1 == r.area2 && r.area1 > 0.0)) {
    moment = r.mom1;
    area = r.area1;
  } else if (r.area2 > r.area1) {
    moment = r.mom2;
    area = r.area2;
  }
  if (!moment) return;
  // An area of 2 with moment (6, 4) gives the position (3, 2).
  pos[0] = moment[0] / area;
  pos[1] = moment[1] / area;
}

extern "C" void collisionGetContactArea_(int *collision, double *area1, double *area2) {
  const ContactResults &r = Collision("collisionGetContactArea_", collision).results;
  *area1 = r.area1;
  *area2 = r.area2;
}

extern "C" double collisionGetContactLength_(int *collision) {
  // Adds up the chords of the first outline's pieces only.
  return Collision("collisionGetContactLength_", collision).results.length;
}

extern "C" int collisionGetCoverPos_(int *collision, double gap[2]) {
  const ContactCollision &c = Collision("collisionGetCoverPos_", collision);
  const ContactShape &s1 = Shape("collisionGetCoverPos_", &c.shape1);
  const ContactShape &s2 = Shape("collisionGetCoverPos_", &c.shape2);
  const int code = is_inter_box(s1.box, s2.box);
  const Bounds b1 = RootBounds(s1), b2 = RootBounds(s2);
  switch (code) {
    case -1:
    case -2:
      // The gap is the shift of the first shape that makes the facing sides meet: b1 starting at x
      // = 5 and b2 ending at x = 3 give -2 for code -1.
      gap[0] = code == -1 ? b2.xmax - b1.xmin : b2.xmin - b1.xmax;
      // On the other axis the shorter shift wins: y ranges 0 to 4 and 3 to 10 offer 10 and -1, so
      // -1 is stored.
      gap[1] = Smaller(b2.ymax - b1.ymin, b2.ymin - b1.ymax);
      break;
    case -3:
    case -4:
      gap[1] = code == -3 ? b2.ymax - b1.ymin : b2.ymin - b1.ymax;
      gap[0] = Smaller(b2.xmax - b1.xmin, b2.xmin - b1.xmax);
      break;
    // Other codes leave gap untouched, so the caller must check the returned code first.
    default:
      break;
  }
  return code;
}

extern "C" void shapeMove_(int *shape, double dx, double dy, double angle) {
  MoveShape("shapeMove_", shape, dx, dy, angle, false);
}

extern "C" void shapeMoveBack_(int *shape, double dx, double dy, double angle) {
  MoveShape("shapeMoveBack_", shape, dx, dy, angle, true);
}

extern "C" int shapeNumElements_(int *shape) { return Shape("shapeNumElements_", shape).count; }

// Both shapes need the same structure, because points and elements are copied index by index into
// existing storage; a mismatch ends the run.
extern "C" int shapeCopy_(int *dst, int *src) {
  ContactShape &to = Shape("shapeCopy_", dst);
  return copy_shape(&to, &Shape("shapeCopy_", src));
}

extern "C" int shapeCopyFast_(int *dst, int *src) {
  ContactShape &to = Shape("shapeCopyFast_", dst);
  return copyFast_shape(&to, &Shape("shapeCopyFast_", src));
}

extern "C" int shapePointsLst_(int *shape) {
  const ContactShape &s = Shape("shapePointsLst_", shape);
  tvkprintf("\n************\n");
  for (const ContactBasicShape &e : s.elements) {
    // Only the end points are printed, so a corner's E and O do not appear.
    const ContactPoint *a = getA_bshape(&e), *b = getB_bshape(&e);
    tvkprintf("A(%g, %g)-B(%g, %g) \n", a->x, a->y, b->x, b->y);
  }
  return s.count;
}

extern "C" double shapeGetCoverDiam_(int *shape) {
  const Bounds b = RootBounds(Shape("shapeGetCoverDiam_", shape));
  const double width = b.xmax - b.xmin, height = b.ymax - b.ymin;
  // A box 3 wide and 5 high gives 3.
  return height >= width ? width : height;
}
