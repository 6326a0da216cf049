// PLMCONTACT: a planar contact element of the test models only (the
// library offers the contact computation, no contact submodel). It joins a
// body port (port 1) and a ground port (port 2): a block or a disc fixed on
// the body meets a plate whose top surface is the ground port's x axis.
//
// Per evaluation it follows the contact library's recipe: restore each
// working shape from its reference, move it to its port's pose (the port
// angle turned from degrees into radians), update the collision and read
// the results. The normal force is k (area1 + area2) on the chord normal
// plus a damper c on the normal relative velocity at the contact position.
// The contact is the body's depth below the plate's surface (for a body
// upright over the plate), not negative, or a crossing of the outlines:
// the depth holds when a step ends with the body wholly in the plate or
// past it, where the outlines no longer cross. The contact state changes
// only while discontinuities are unlocked, and a change during a step is
// reported for location. In the contact state without a crossing (until
// the end of a contact is located, or wholly in the plate) the force acts
// on the overlap with the half-plane below the surface (the flat bottom of
// the block or the segment of the disc, continued below zero out of
// contact), along the surface's normal, so that it stays smooth within a
// step.
//
// Real parameters: k, c, block width, block height, disc radius, plate
// width, plate thickness. Integer parameter: 1 block, 2 disc. Integer
// store: the five handles (reference and working shape of each side, the
// collision) and the contact state. Real store: the last force direction
// and contact position.
#pragma once

extern "C" {
void plmcontactin_(int *instance, double *rp, int *ip, double *rs, int *is);
// Nine quantities and torque, x force and y force of each port, then the
// contact state, overlap area and normal force outputs.
void plmcontact_(int *instance, double *angle1, double *x1, double *y1, double *angularVelocity1,
                 double *xVelocity1, double *yVelocity1, double *angularAcceleration1,
                 double *xAcceleration1, double *yAcceleration1, double *torque1, double *xForce1,
                 double *yForce1, double *angle2, double *x2, double *y2, double *angularVelocity2,
                 double *xVelocity2, double *yVelocity2, double *angularAcceleration2,
                 double *xAcceleration2, double *yAcceleration2, double *torque2, double *xForce2,
                 double *yForce2, double *state, double *area, double *force, double *rp, int *ip,
                 double *rs, int *is);
}
