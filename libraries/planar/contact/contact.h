// The contact library: the overlap of two rigid planar outlines behind
// integer handles. A shape is one or more closed contours, each a polygon
// whose vertices carry a fillet radius; a collision is a pair of shapes with
// the results of their last overlap computation.
//
// A contact element keeps per body a reference shape and a working shape
// built from the same description, and a collision between the two working
// shapes. At each evaluation it restores each working shape from its
// reference (shapeCopyFast_), moves it to the body's pose (shapeMove_,
// angle in radians), updates the collision (collisionUpdate_) and, when the
// update returns a positive count, reads the penetration vectors, areas,
// contact position and length.
//
// The count says only whether the outlines cross, not whether the shapes
// overlap: it is 0 once one shape lies wholly inside the other, and a step
// of the integrator may end there, or past the other shape. So a contact
// element does not take its contact state (the branch it keeps while
// discontinuities are locked, and whose change it asks the solver to
// locate) from the count alone: it takes it from a measure of its own
// geometry that keeps its sign at any depth, such as the depth of its body
// below a surface, and uses the results read here while the count is
// positive.
//
// Handles are passed by address, doubles of motion by value. A handle that
// does not name a shape or collision ends the run with a message (exit 1),
// except in collisionUpdate_, which answers -1.
#pragma once

extern "C" {

// Shapes from point data: x, y, radius of all points, contour after
// contour; npoints per contour; per contour a placement (dx, dy, angle in
// radians, counter-clockwise); trace: a file to append a text trace to, or
// null. -1 when the input is refused or no outline fits.
int tvk_contour_new_(double *x, double *y, double *radius, int *npoints, int ncontours, double *dx,
                     double *dy, double *angle, const char *trace);
// Shapes from one 3-column table file (x, y, radius) per contour.
int tvk_contour_file_new_(const char **files, int nfiles, double *dx, double *dy, double *angle,
                          const char *trace);
int tvk_colli_new_(int *shape1, int *shape2);

// The number of crossings found: 0 none, a positive even number (all
// results recomputed), minus an odd number (results kept); -1 also for an
// invalid handle. Outlines that do not cross give 0, also when one shape
// lies wholly inside the other.
//
// The overlap of the two shapes is area1 + area2: area1 lies between the
// pieces of the first outline inside the second shape and their chords,
// area2 between the pieces of the second outline inside the first and
// theirs. Each penetration vector is its area times the chords' unit
// normals, which point out of the second shape into the first; the length
// is that of the first outline's chords.
int collisionUpdate_(int *collision);
void collisionGetDisformation_(int *collision, double pen1[2], double pen2[2]);
void collisionGetContactPosition_(int *collision, double pos[2]);
void collisionGetContactArea_(int *collision, double *area1, double *area2);
double collisionGetContactLength_(int *collision);
int collisionGetCoverPos_(int *collision, double gap[2]);

// Rotation by angle about the origin, then translation.
void shapeMove_(int *shape, double dx, double dy, double angle);
void shapeMoveBack_(int *shape, double dx, double dy, double angle);
int shapeNumElements_(int *shape);
int shapeCopy_(int *dst, int *src);
int shapeCopyFast_(int *dst, int *src);
int shapePointsLst_(int *shape);
double shapeGetCoverDiam_(int *shape);
}
