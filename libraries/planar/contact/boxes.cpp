// Bounding boxes of the contact outlines and the binary box trees over the
// elements of a shape; two trees walked together give the element pairs
// whose boxes overlap.
#include "libraries/planar/contact/contact_geometry.h"

namespace tvk::contact {

namespace {
constexpr double kBoxTolerance = 1e-8;
}

double *MAXP(double *p, double *q) { return *p > *q ? p : q; }
double *MINP(double *p, double *q) { return *p < *q ? p : q; }

void update_box(ContactBox *box, double *xmin, double *xmax, double *ymin, double *ymax) {
  box->xmin = xmin;
  box->xmax = xmax;
  box->ymin = ymin;
  box->ymax = ymax;
}

ContactBox *union_update_box(ContactBox *node, ContactBox *b1, ContactBox *b2) {
  update_box(node, MINP(b1->xmin, b2->xmin), MAXP(b1->xmax, b2->xmax), MINP(b1->ymin, b2->ymin),
             MAXP(b1->ymax, b2->ymax));
  return node;
}

namespace {

// The next free node becomes the union of a and b.
void Append(ContactBox **nodes, int *n, ContactBox *a, ContactBox *b) {
  ContactBox *node = nodes[*n];
  node->index = -1;
  node->left = a;
  node->right = b;
  union_update_box(node, a, b);
  ++*n;
}

}  // namespace

ContactBox *rec_union_box(ContactBox **nodes, int *n) {
  int start = 0;
  int end = *n;
  // First level: pairs of leaves; an odd last leaf joins the first node of
  // this level.
  const int firstLevel = (end - start + 1) / 2;
  for (int i = 0; i < firstLevel; ++i)
    Append(nodes, n, nodes[start + 2 * i], nodes[start + 2 * i + 1]);
  start = end + (end - start) % 2;
  end = *n - 1;
  // Further levels: an unpaired last node is carried to the next level.
  while (end - start > 0) {
    const int d = end - start;
    const int unions = d / 2 + d % 2;
    for (int i = 0; i < unions; ++i)
      Append(nodes, n, nodes[start + 2 * i], nodes[start + 2 * i + 1]);
    start = end + d % 2;
    end = *n - 1;
  }
  return nodes[*n - 1];
}

ContactBox *rec_update_box(ContactBox *node) {
  if (!node->left) return node;
  rec_update_box(node->right);
  rec_update_box(node->left);
  return union_update_box(node, node->left, node->right);
}

int is_inter_box(const ContactBox *b1, const ContactBox *b2) {
  const double e = kBoxTolerance;
  if (*b1->xmin - e > *b2->xmax + e) return -1;
  if (*b2->xmin - e > *b1->xmax + e) return -2;
  if (*b1->ymin - e > *b2->ymax + e) return -3;
  if (*b2->ymin - e > *b1->ymax + e) return -4;
  return 1;
}

void rec_inter_box(const ContactBox *b1, const ContactBox *b2, int *pairs1, int *pairs2, int *n) {
  if (is_inter_box(b1, b2) != 1) return;
  const bool leaf1 = !b1->left, leaf2 = !b2->left;
  if (!leaf1 && !leaf2) {
    rec_inter_box(b1->left, b2->left, pairs1, pairs2, n);
    rec_inter_box(b1->left, b2->right, pairs1, pairs2, n);
    rec_inter_box(b1->right, b2->left, pairs1, pairs2, n);
    rec_inter_box(b1->right, b2->right, pairs1, pairs2, n);
  } else if (leaf1 && !leaf2) {
    rec_inter_box(b1, b2->left, pairs1, pairs2, n);
    rec_inter_box(b1, b2->right, pairs1, pairs2, n);
  } else if (!leaf1 && leaf2) {
    rec_inter_box(b1->left, b2, pairs1, pairs2, n);
    rec_inter_box(b1->right, b2, pairs1, pairs2, n);
  } else {
    pairs1[*n] = b1->index;
    pairs2[*n] = b2->index;
    ++*n;
  }
}

}  // namespace tvk::contact
