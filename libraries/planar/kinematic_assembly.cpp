// Kinematic assembly of a planar mechanism at initialisation: the joints'
// constraint equations are solved for the positions and angles of all
// bodies by a Newton iteration, velocities consistent with the joints are
// computed when some velocity states are locked, and the results are
// written back into the bodies' variables.
#include "libraries/planar/kinematic_assembly.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/planar.h"

namespace tvk::planar {
namespace {

// Row j of the junction table starts at 9 * j and holds the junction type, the numbers of bodies a
// and b, then x, y and angle of a's port and of b's port. All nine are doubles, so readers convert
// the first three back with int().
constexpr int kRowSize = 9;

// Callers print the particular reason first; this adds the general message and ends the process,
// so code after a call can rely on the condition that was checked.
[[noreturn]] void CannotAssemble() {
  tvkfprintf(stderr, "The planar assembly cannot be built.\n");
  TvkExit(1);
}

// Equations of one junction row.
int RowEquations(int type) {
  // A type that falls to the default keeps its row in the table but adds no equation. Counting and
  // filling both ask this function, which keeps the matrix height in step with the rows written.
  switch (type) {
    case kRevolute:
    case kTranslational:
      return 2;
    case kTranslationRevolute:
      return 1;
    default:
      return 0;
  }
}

// x, y, angle of body k (the ground and unnumbered sides are at rest at
// the origin).
void BodyCoordinates(const PLMSystem &record, int k, double *x, double *y, double *angle) {
  // Bodies are numbered from 1, so body k owns elements 3k-3 to 3k-1: body 2 reads positions[3],
  // [4] and [5].
  if (k <= 0) {
    *x = *y = *angle = 0.0;
    return;
  }
  const double *p = &record.positions[size_t(3 * k - 3)];
  *x = p[0];
  *y = p[1];
  *angle = p[2];
}

// The excess is equations minus unknowns, found by counting alone: 7 equations on 2 bodies (6
// unknowns) give 1. The process ends here, so the solvers go on only with m <= n.
void RedundantConstraints(int excess, const char *kind) {
  if (excess == 1)
    tvkfprintf(stderr, "There is 1 redundant %s constraint.\n", kind);
  else
    tvkfprintf(stderr, "There are %d redundant %s constraints.\n", excess, kind);
  tvkfprintf(stderr, "Please release some degrees of freedom.\n");
  TvkExit(1);
}

// Dense work arrays of one solve, allocated once per call.
struct SolveWork {
  // Matrices are stored by columns: element (row, column) of the m by n Jacobian is at row + m *
  // column.
  std::vector<double> jacobian, transposed, product, inverse, rhs, solution, scratch;
  void Allocate(int m, int n) {
    const size_t sm = size_t(m), sn = size_t(n), big = std::max(sm, sn);
    jacobian.assign(sm * sn, 0.0);
    transposed.assign(sn * sm, 0.0);
    product.assign(sm * sm, 0.0);
    // The inverse is n by n on the direct path and m by m on the minimum-norm path, so it gets the
    // larger size for both.
    inverse.assign(big * big, 0.0);
    rhs.assign(sm, 0.0);
    solution.assign(sn, 0.0);
    scratch.assign(sm, 0.0);
  }
};

// solution = J^-1 rhs when m = n, else the minimum-norm solution
// J^T (J J^T)^-1 rhs. A singular matrix gives a zero solution.
void SolveConstraintRows(SolveWork &w, int m, int n) {
  // With fewer equations than unknowns many solutions fit. The minimum-norm one changes the
  // coordinates as little as possible, so a Newton step stays close to where the user placed the
  // bodies.
  if (m == n) {
    matinv_(w.jacobian.data(), &n, w.inverse.data());
    matvect_(w.inverse.data(), w.rhs.data(), w.solution.data(), &n, &n);
    return;
  }
  // Sizes along this path: the transpose is n by m, the product and its inverse m by m, scratch
  // has m elements and the solution n.
  mattransposecpy_(w.jacobian.data(), &m, &n, w.transposed.data());
  matmul_(w.jacobian.data(), w.transposed.data(), w.product.data(), &m, &n, &m);
  matinv_(w.product.data(), &m, w.inverse.data());
  matvect_(w.inverse.data(), w.rhs.data(), w.scratch.data(), &m, &m);
  matvect_(w.transposed.data(), w.scratch.data(), w.solution.data(), &n, &m);
}

}  // namespace

// The residual is the port point on body b minus the port point on body a, both turned into global
// axes. With all angles 0, a at x = 0 with ua = 1 and b at x = 3 with ub = -1, phi[0] is 3 - 1 - 0
// - 1 = 1, the gap still to close. da and db are its derivatives by x, y and angle of each body
// and must be changed together with phi.
void drevolute(const JunctionCoordinates &q, double phi[2], double da[2][3], double db[2][3]) {
  const double ca = std::cos(q.thetaA), sa = std::sin(q.thetaA);
  const double cb = std::cos(q.thetaB), sb = std::sin(q.thetaB);
  phi[0] = q.xb + q.ub * cb - q.vb * sb - q.xa - q.ua * ca + q.va * sa;
  phi[1] = q.yb + q.ub * sb + q.vb * cb - q.ya - q.ua * sa - q.va * ca;
  da[0][0] = -1.0;
  da[0][1] = 0.0;
  da[0][2] = q.ua * sa + q.va * ca;
  db[0][0] = 1.0;
  db[0][1] = 0.0;
  db[0][2] = -q.ub * sb - q.vb * cb;
  da[1][0] = 0.0;
  da[1][1] = -1.0;
  da[1][2] = -q.ua * ca + q.va * sa;
  db[1][0] = 0.0;
  db[1][1] = 1.0;
  db[1][2] = q.ub * cb - q.vb * sb;
}

// One equation keeps b's point on the line through a's point in direction thetaA + phiA. The
// residual is the signed distance from that line, negated: with all angles 0, va = vb = 0 and dY =
// 2 it is -2. The line belongs to body a, so swapping the sides changes the constraint.
void trans_rev(const JunctionCoordinates &q, double phi[1], double da[1][3], double db[1][3]) {
  const double alpha = q.thetaA + q.phiA;
  const double beta = alpha - q.thetaB;
  const double dX = q.xb - q.xa, dY = q.yb - q.ya;
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  const double cb = std::cos(beta), sb = std::sin(beta);
  // The terms of a's own point depend only on phiA, which is fixed in the body, so they drop out
  // of the angle derivative below.
  phi[0] = -q.ua * std::sin(q.phiA) + q.va * std::cos(q.phiA) + dX * sa - dY * ca + q.ub * sb -
           q.vb * cb;
  da[0][0] = -sa;
  da[0][1] = ca;
  da[0][2] = dX * ca + dY * sa + q.ub * cb + q.vb * sb;
  db[0][0] = sa;
  db[0][1] = -ca;
  db[0][2] = -q.ub * cb - q.vb * sb;
}

void dtranslation(const JunctionCoordinates &q, double phi[2], double da[2][3], double db[2][3]) {
  // The first equation makes the two port directions equal. The difference is not reduced by full
  // turns, so port angles one turn apart count as an error of 2 pi, not as parallel.
  phi[0] = q.thetaA + q.phiA - q.thetaB - q.phiB;
  da[0][0] = da[0][1] = 0.0;
  da[0][2] = 1.0;
  db[0][0] = db[0][1] = 0.0;
  db[0][2] = -1.0;
  // The second equation is the point-on-line condition, written straight into row 1 of the three
  // arrays.
  trans_rev(q, &phi[1], &da[1], &db[1]);
}

// Pairs the ports that share a link index, then splices sensors out, so that a junction's port
// leads directly to a solid. GenerateMatrix follows these links and must run afterwards.
void LinkPorts(PLMSystem &record) {
  auto &nodes = record.submodels;
  for (const auto &node : nodes)
    for (const auto &port : node->ports)
      if (port->linkIndex < 0) {
        tvkfprintf(stderr,
                   "\nPort %d of %s instance %d has no link index: the variable it shares with "
                   "the connected port was not found.\n",
                   port->number, node->name.c_str(), node->instance);
        CannotAssemble();
      }
  for (size_t i = 0; i < nodes.size(); ++i)
    for (const auto &port : nodes[i]->ports) {
      // Links are set on both ends at once, so a port paired from an earlier submodel is done.
      if (port->linked) continue;
      PLMPort *partner = nullptr;
      // The search starts at the next submodel, so two ports of one submodel are not paired with
      // each other. The first free match wins; if three ports share an index, the third stays
      // without a partner.
      for (size_t j = i + 1; j < nodes.size() && !partner; ++j)
        for (const auto &other : nodes[j]->ports)
          if (!other->linked && other->linkIndex == port->linkIndex) {
            partner = other.get();
            break;
          }
      if (partner) {
        port->linked = partner;
        partner->linked = port.get();
      }
    }
  // A sensor between two ports steps out of the chain.
  for (const auto &node : nodes) {
    // The neighbours are linked to each other while the sensor's own ports keep their links.
    // Sensors in series work too: for P, S1, S2, Q the first splice joins P to S2 and the second
    // joins P to Q. A neighbour whose opposite side is open ends up with a null link.
    if (node->kind != kSensor || node->ports.size() < 2) continue;
    PLMPort *toP = node->ports[0]->linked;
    PLMPort *toQ = node->ports[1]->linked;
    if (toP) toP->linked = toQ;
    if (toQ) toQ->linked = toP;
  }
}

// Reads the junction table and count, so it gives the right number only after GenerateMatrix has
// filled them.
int JunctionEquationCount(const PLMSystem &record) {
  int count = 0;
  for (int j = 0; j < record.junctionCount; ++j)
    count += RowEquations(int(record.junctionTable[size_t(kRowSize * j)]));
  return count;
}

namespace {

// The solid at the other end of a junction's port, or an ended run.
const PLMPort &SolidPartner(const PLMSubmodel &junction, size_t portIndex) {
  const PLMPort *partner =
      portIndex < junction.ports.size() ? junction.ports[portIndex]->linked : nullptr;
  // Number 0 is the ground and is accepted; a negative number means the solid was not numbered and
  // could not be placed in the table.
  if (!partner || !partner->owner || partner->owner->kind != kSolid ||
      partner->owner->bodyNumber < 0) {
    tvkfprintf(stderr,
               "\nThe planar junction %s instance %d is not connected to a solid at its "
               "port %d.\n",
               junction.name.c_str(), junction.instance, int(portIndex) + 1);
    CannotAssemble();
  }
  return *partner;
}

// Jacks and contacts get no table row, so their ports are not required to lead to solids either.
bool Counted(const PLMSubmodel &node) {
  return node.kind == kJunction && node.junctionType != kJack && node.junctionType != kContact;
}

// GenerateMatrix reads through these six pointers and MatrixToSub later writes through them, so
// one that is null has to stop the run here.
void CheckBodyVariables(const PLMSubmodel &body) {
  if (body.x && body.y && body.angle && body.xVelocity && body.yVelocity && body.angularVelocity)
    return;
  tvkfprintf(stderr,
             "\nThe planar body %s instance %d did not declare its position and "
             "velocity variables.\n",
             body.name.c_str(), body.instance);
  CannotAssemble();
}

}  // namespace

// Turns the linked submodels into flat arrays for the solver: body numbers first, then one table
// row per counted junction, then the start values and the locked states.
void GenerateMatrix(PLMSystem &record) {
  // Numbering starts at 1 because 0 stands for the ground, which has no unknowns. Solids that
  // already have a number of 0 or more keep it.
  int next = 1;
  for (const auto &node : record.submodels)
    if (node->kind == kSolid && node->bodyNumber < 0) node->bodyNumber = next++;
  int junctions = 0;
  int bodies = 0;
  for (const auto &node : record.submodels) {
    if (Counted(*node)) ++junctions;
    if (node->kind == kSolid && node->bodyNumber > 0) ++bodies;
  }
  // The counts in the record are written only at the end of this function, so this return leaves
  // them as they were.
  if (junctions == 0 || bodies == 0) return;

  try {
    record.junctionTable.assign(size_t(kRowSize) * size_t(junctions), 0.0);
    record.positions.assign(3 * size_t(bodies), 0.0);
    record.velocities.assign(3 * size_t(bodies), 0.0);
    // The locked lists are sized for the extreme case of every coordinate being locked; the counts
    // tell how much of them is used.
    record.lockedPositions.assign(3 * size_t(bodies), 0.0);
    record.lockedVelocities.assign(3 * size_t(bodies), 0.0);
    record.junctions.assign(size_t(junctions), nullptr);
  } catch (const std::bad_alloc &) {
    MemoryError("GenerateMatrix");
  }

  int row = 0;
  for (const auto &node : record.submodels) {
    if (!Counted(*node)) continue;
    // The solid at the first port becomes side b and the one at the second port side a. This
    // matters for trans_rev, which takes its line from side a.
    const PLMPort &b = SolidPartner(*node, 0);
    const PLMPort &a = SolidPartner(*node, 1);
    double *r = &record.junctionTable[size_t(kRowSize * row)];
    r[0] = node->junctionType;
    r[1] = a.owner->bodyNumber;
    r[2] = b.owner->bodyNumber;
    r[3] = a.x;
    r[4] = a.y;
    r[5] = a.angle;
    r[6] = b.x;
    r[7] = b.y;
    r[8] = b.angle;
    record.junctions[size_t(row)] = node.get();
    if (a.owner->bodyNumber == 0 && b.owner->bodyNumber == 0)
      tvkfprintf(stderr,
                 "The planar junction %s instance %d seems to be connected to ground at both "
                 "ends.\nThis can lead to numerical problems.\n",
                 node->name.c_str(), node->instance);
    ++row;
  }

  int lockedPositions = 0;
  int lockedVelocities = 0;
  for (const auto &node : record.submodels) {
    if (node->kind != kSolid || node->bodyNumber <= 0) continue;
    CheckBodyVariables(*node);
    const size_t base = 3 * size_t(node->bodyNumber - 1);
    const double *position[3] = {node->x, node->y, node->angle};
    const double *velocity[3] = {node->xVelocity, node->yVelocity, node->angularVelocity};
    for (size_t c = 0; c < 3; ++c) {
      record.positions[base + c] = *position[c];
      record.velocities[base + c] = *velocity[c];
    }
    // State order: x, y, angle, x velocity, y velocity, angular velocity.
    for (size_t s = 0; s < 6; ++s) {
      // A locked state is stored as its index in the position or velocity array. For body 2 (base
      // 3) a locked angle, s = 2, gives 5, and a locked y velocity, s = 4, gives 3 + 4 - 3 = 4.
      if (!IsStateLocked(node->stateIndexes[s])) continue;
      if (s < 3)
        record.lockedPositions[size_t(lockedPositions++)] = double(base + s);
      else
        record.lockedVelocities[size_t(lockedVelocities++)] = double(base + s - 3);
    }
  }
  record.junctionCount = junctions;
  record.bodyCount = bodies;
  record.lockedPositionCount = lockedPositions;
  record.lockedVelocityCount = lockedVelocities;
}

// Fills the residuals and the column-stored Jacobian at the current positions. Junction equations
// come first in table order; the locked coordinates take the last rows.
void const_phi(const PLMSystem &record, const double *lockedValues, double *phi, double *jacobian,
               int m, int lockedCount) {
  const size_t rows = size_t(m);
  std::fill(phi, phi + rows, 0.0);
  std::fill(jacobian, jacobian + rows * 3 * size_t(record.bodyCount), 0.0);
  // Ground columns are dropped because the ground is not an unknown. With 5 rows, row 0, body 2
  // and column 1 (y) land at 0 + 5 * (6 - 3 + 1) = 20.
  auto put = [&](int row, int body, int column, double value) {
    if (body > 0) jacobian[size_t(row) + rows * size_t(3 * body - 3 + column)] = value;
  };
  int row = 0;
  for (int j = 0; j < record.junctionCount; ++j) {
    const double *r = &record.junctionTable[size_t(kRowSize * j)];
    const int type = int(r[0]);
    const int a = int(r[1]);
    const int b = int(r[2]);
    const int equations = RowEquations(type);
    if ((a <= 0 && b <= 0) || equations == 0) continue;
    JunctionCoordinates q{};
    BodyCoordinates(record, a, &q.xa, &q.ya, &q.thetaA);
    BodyCoordinates(record, b, &q.xb, &q.yb, &q.thetaB);
    q.ua = r[3];
    q.va = r[4];
    q.phiA = r[5];
    q.ub = r[6];
    q.vb = r[7];
    q.phiB = r[8];
    double values[2], da[2][3], db[2][3];
    if (type == kRevolute)
      drevolute(q, values, da, db);
    else if (type == kTranslational)
      dtranslation(q, values, da, db);
    else
      trans_rev(q, values, da, db);
    for (int e = 0; e < equations; ++e) {
      phi[row + e] = values[e];
      for (int c = 0; c < 3; ++c) {
        put(row + e, a, c, da[e][c]);
        put(row + e, b, c, db[e][c]);
      }
    }
    row += equations;
  }
  // Cinematique_Init passes null because it needs only the junction part and adds its own locked
  // rows.
  if (!lockedValues) return;
  for (int j = 0; j < lockedCount; ++j) {
    const size_t k = size_t(record.lockedPositions[size_t(j)]);
    // With m = 8 and two locked coordinates these are rows 6 and 7. Each equation holds the
    // coordinate at its given value, and its derivative is a single 1 in that coordinate's column.
    const int lockedRow = m - lockedCount + j;
    phi[lockedRow] = record.positions[k] - lockedValues[j];
    jacobian[size_t(lockedRow) + rows * k] = 1.0;
  }
}

// Moves record.positions until the constraints hold. The counter and norm are also inputs: the
// caller starts them at 1 and 1.0 and judges success by the norm left behind.
void plm_Newton_Raphson(PLMSystem &record, const double *lockedValues, int *counter, double *norm,
                        int m, int n, int lockedCount) {
  if (n < m) RedundantConstraints(m - n, "geometric");
  SolveWork w;
  std::vector<double> phi;
  try {
    phi.assign(size_t(m), 0.0);
    w.Allocate(m, n);
  } catch (const std::bad_alloc &) {
    tvkfprintf(stderr, "Memory allocation failure in Newton_Raphson.\n");
    TvkExit(1);
  }
  // A norm that is not a number counts as not converged.
  while (!(*norm <= kAssemblyTolerance) && *counter <= kMaxNewtonSteps) {
    const_phi(record, lockedValues, phi.data(), w.jacobian.data(), m, lockedCount);
    *norm = vectnorm_(phi.data(), &m) / (vectnorm_(record.positions.data(), &n) + 1.0);
    // The residual length is divided by the length of the position vector plus 1, which keeps the
    // divisor nonzero when all positions are 0: 0.002 against 3 gives 0.0005. Leaving before the
    // solve keeps exactly the positions that were tested.
    if (*norm <= kAssemblyTolerance) break;
    for (int i = 0; i < m; ++i) w.rhs[size_t(i)] = -phi[size_t(i)];
    SolveConstraintRows(w, m, n);
    // Counts corrections, so a mechanism that already fits its joints leaves the counter at its
    // start value of 1.
    ++*counter;
    for (int i = 0; i < n; ++i) record.positions[size_t(i)] += w.solution[size_t(i)];
  }
}

// Solves J v = rhs for all velocities at once. The Jacobian depends on the positions, so they must
// be assembled before this call.
void Cinematique_Init(PLMSystem &record, const double *lockedValues, int mv, int n,
                      int lockedCount) {
  if (mv > n) RedundantConstraints(mv - n, "kinematic");
  SolveWork w;
  std::vector<double> phi;
  try {
    phi.assign(size_t(mv), 0.0);
    w.Allocate(mv, n);
  } catch (const std::bad_alloc &) {
    MemoryError("Cinematique_Init");
  }
  const_phi(record, nullptr, phi.data(), w.jacobian.data(), mv, 0);
  for (int j = 0; j < lockedCount; ++j) {
    const size_t k = size_t(record.lockedVelocities[size_t(j)]);
    const int row = mv - lockedCount + j;
    w.jacobian[size_t(row) + size_t(mv) * k] = 1.0;
    // The junction rows keep the zero set by Allocate, since a joint's residual must not change
    // with time; only the locked rows ask for a given velocity.
    w.rhs[size_t(row)] = lockedValues[j];
  }
  SolveConstraintRows(w, mv, n);
  // Velocities that were not locked are replaced as well; their start values play no part in the
  // solution.
  for (int i = 0; i < n; ++i) record.velocities[size_t(i)] = w.solution[size_t(i)];
}

// Writes the solved state back and carries each body's frame point along with the body.
void MatrixToSub(PLMSystem &record) {
  for (const auto &node : record.submodels) {
    if (node->kind != kSolid || node->bodyNumber <= 0) continue;
    const size_t base = 3 * size_t(node->bodyNumber - 1);
    const double x = record.positions[base];
    const double y = record.positions[base + 1];
    const double angle = record.positions[base + 2];
    // The turn and the offsets need the old angle and position, so they are taken before the
    // variables are overwritten. A frame point at (1, 0) on a body that goes from (0, 0) to (2, 3)
    // with a quarter turn ends at (2, 4).
    const double turn = angle - *node->angle;
    const double c = std::cos(turn), s = std::sin(turn);
    const double fx = node->frameX - *node->x;
    const double fy = node->frameY - *node->y;
    node->frameX = x + c * fx - s * fy;
    node->frameY = y + s * fx + c * fy;
    *node->x = x;
    *node->y = y;
    *node->angle = angle;
    *node->xVelocity = record.velocities[base];
    *node->yVelocity = record.velocities[base + 1];
    *node->angularVelocity = record.velocities[base + 2];
  }
}

// Replaces each contour, given in the body's axes, by its global coordinates. The result
// overwrites the input, so a second call would turn and shift the points again. Contours of two
// points or fewer are left alone.
void ComputeContourCoordinates(PLMSystem &record) {
  for (const auto &node : record.submodels) {
    if (node->kind != kSolid || node->contourX.size() <= 2 || !node->angle) continue;
    const double c = std::cos(*node->angle), s = std::sin(*node->angle);
    for (size_t i = 0; i < node->contourX.size(); ++i) {
      const double x = node->contourX[i], y = node->contourY[i];
      node->contourX[i] = node->frameX + x * c - y * s;
      node->contourY[i] = node->frameY + x * s + y * c;
    }
  }
}

}  // namespace tvk::planar

using namespace tvk::planar;

// Runs the whole assembly in a fixed order: link, tabulate, solve positions, solve velocities,
// write back, place contours. Each step reads what the one before left in the record.
extern "C" void StartAssembly(void) {
  PLMSystem &record = *GetPLMSystem();
  LinkPorts(record);
  GenerateMatrix(record);
  // With nothing to solve, the bodies stay where they are, but their contours still have to be
  // placed.
  if (record.junctionCount == 0 || record.bodyCount == 0) {
    ComputeContourCoordinates(record);
    return;
  }
  std::vector<double> lockedPositions, lockedVelocities;
  try {
    // The values to hold are copied now because the Newton steps change record.positions, the
    // array they come from.
    for (int j = 0; j < record.lockedPositionCount; ++j)
      lockedPositions.push_back(record.positions[size_t(record.lockedPositions[size_t(j)])]);
    for (int j = 0; j < record.lockedVelocityCount; ++j)
      lockedVelocities.push_back(record.velocities[size_t(record.lockedVelocities[size_t(j)])]);
  } catch (const std::bad_alloc &) {
    MemoryError("StartAssembly");
  }
  // Two bodies, two pivots and one locked angle give 4 equations, m = 5 and n = 6, so one freedom
  // is left to the minimum-norm solution.
  const int equations = JunctionEquationCount(record);
  const int m = equations + record.lockedPositionCount;
  const int mv = equations + record.lockedVelocityCount;
  const int n = 3 * record.bodyCount;
  int counter = 1;
  double norm = 1.0;
  plm_Newton_Raphson(record, lockedPositions.data(), &counter, &norm, m, n,
                     record.lockedPositionCount);
  // Written as a negated comparison so that a norm that is not a number also ends the run, before
  // anything is written back to the bodies.
  if (!(norm <= kAssemblyTolerance)) {
    tvkfprintf(stderr,
               "The assembly process failed. Please check initial conditions.\nThe "
               "assembly norm is %e",
               norm);
    TvkExit(1);
  }
  tvkfprintf(stdout, "The assembly has converged in %d iterations with a precision of %e.\n",
             counter, norm);
  // Without locked velocities the start values read by GenerateMatrix go back to the bodies
  // unchanged.
  if (record.lockedVelocityCount != 0)
    Cinematique_Init(record, lockedVelocities.data(), mv, n, record.lockedVelocityCount);
  // The contours are placed from the frame point and angle that this call updates, so the order of
  // the two calls matters.
  MatrixToSub(record);
  ComputeContourCoordinates(record);
}
