// The steps of the kinematic assembly (StartAssembly runs them in order).
// Constraint vectors and Jacobians are stored column by column: element
// (row i, column j) of an m x n matrix at index i + m j; the coordinates of
// body k (1-based) are x, y, angle at 3k-3, 3k-2, 3k-1.
#pragma once

#include "libraries/planar/assembly_system.h"

namespace tvk::planar {

// Convergence limit of the Newton iteration on the scaled norm of the
// constraint vector, and its step limit.
constexpr double kAssemblyTolerance = 1e-15;
constexpr int kMaxNewtonSteps = 149;

// Coordinates of one junction: the bodies of sides a and b (x, y, angle)
// and the local port data of both sides (u, v, phi).
struct JunctionCoordinates {
  double xa, ya, thetaA, xb, yb, thetaB;
  double ua, va, phiA, ub, vb, phiB;
};

// Constraint functions of the three junction types: the rows' values and
// their derivatives with respect to (Xa, Ya, thetaA) and (Xb, Yb, thetaB).
// The translation-revolute junction has one row.
void drevolute(const JunctionCoordinates &q, double phi[2], double da[2][3], double db[2][3]);
void dtranslation(const JunctionCoordinates &q, double phi[2], double da[2][3], double db[2][3]);
void trans_rev(const JunctionCoordinates &q, double phi[1], double da[1][3], double db[1][3]);

// Connects the ports that share a link index; sensors step out of the
// chain. A port without link index ends the run.
void LinkPorts(PLMSystem &record);
// Numbers the bodies and builds the junction table and coordinate arrays.
// A counted junction whose ports do not both lead to solids ends the run.
void GenerateMatrix(PLMSystem &record);
// Number of constraint rows of the junction table (without locked rows).
int JunctionEquationCount(const PLMSystem &record);
// The constraint vector phi (m) and Jacobian (m x n, n = 3 bodies) at the
// current positions; with locked values, the last lockedCount rows hold the
// locked coordinates.
void const_phi(const PLMSystem &record, const double *lockedValues, double *phi, double *jacobian,
               int m, int lockedCount);
// Newton iteration on the positions.
void plm_Newton_Raphson(PLMSystem &record, const double *lockedValues, int *counter, double *norm,
                        int m, int n, int lockedCount);
// Velocities consistent with the junctions and the locked velocities.
void Cinematique_Init(PLMSystem &record, const double *lockedValues, int mv, int n,
                      int lockedCount);
// Writes positions and velocities back into the bodies' variables.
void MatrixToSub(PLMSystem &record);
// Turns every contour of more than two points into absolute coordinates.
void ComputeContourCoordinates(PLMSystem &record);

}  // namespace tvk::planar
