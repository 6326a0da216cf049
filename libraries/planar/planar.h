// Planar mechanics: the planar submodels (rigid body PLMDBOD0 with its port
// functions, joints PLMPIV00 and PLMTRA10, ground PLMEMB01, zero source
// PLMZER00, planar-to-1-D PLMTO1D0, assembly switch PLMASSEMBLY), the
// declaration functions of the planar assembly system, the kinematic
// assembly, the Baumgarte term and the dense matrix helpers.
//
// Every submodel entry follows the calling convention of generated code:
// the address of the instance number first, every argument by address,
// parameter arrays (rp, ip, tp) and stores (rs, is) last. Optional outputs
// whose pointer is null are not written.
//
// Interface units of the planar ports: angles in degrees, angular
// velocities in rev/min, angular accelerations in units of
// 0.00174532925199433 rad/s^2.
#pragma once

extern "C" {

// ---------------------------------------------------------------------------
// PLMDBOD0: rigid body with N1 ports on side 1 and N2 on side 2.

// The six state pointers are, in order: angle, angular velocity, x, y,
// x velocity, y velocity (initial values in the system's state array);
// then the depth variable and four pointers that are not read.
void plmdbod0in_(int *instance, int *n1, int *n2, double *rp, int *ip, char **tp, double *rs,
                 int *is, double *angle, double *angularVelocity, double *x, double *y,
                 double *xVelocity, double *yVelocity, double *depth, double *unused1,
                 double *unused2, double *unused3, double *unused4);

// Side arrays hold one double per port of the side. Outputs: side-1
// angular, x and y accelerations, side-2 x and y accelerations, the body's
// six state derivatives, its angular acceleration and the two powers.
void plmdbod0_(int *instance, int *n1, int *n2,
               // side 1
               double *angle1, double *x1, double *y1, double *xVelocity1, double *yVelocity1,
               double *angularAcceleration1, double *xAcceleration1, double *yAcceleration1,
               double *torque1, double *xForce1, double *yForce1,
               // side 2
               double *angle2, double *x2, double *y2, double *xVelocity2, double *yVelocity2,
               double *xAcceleration2, double *yAcceleration2, double *torque2, double *xForce2,
               double *yForce2,
               // body
               double *angle, double *angleDot, double *angularVelocity, double *angularVelocityDot,
               double *angularAcceleration, double *x, double *xDot, double *y, double *yDot,
               double *xVelocity, double *xVelocityDot, double *yVelocity, double *yVelocityDot,
               double *power1, double *power2,
               // power request group, activity request group
               double *powerRequest, double *requestedPower1, double *powerUnused,
               double *requestedPower2, double *activityRequest, double *activity1,
               double *activityUnused, double *activity2,
               // tables
               double *rp, int *ip, char **tp, double *rs, int *is);

// Port functions: the absolute angle (degree), position and velocity of
// port k (0-based within its side) from the body state. The instance and
// the last argument are not read.
double plmdbod0_theta1_(int *instance, int *n1, int *n2, int *k, double *angle, double *rp, int *ip,
                        char **tp, double *rs, int *is, int *unused);
double plmdbod0_xa1_(int *instance, int *n1, int *n2, int *k, double *angle, double *x, double *rp,
                     int *ip, char **tp, double *rs, int *is, int *unused);
double plmdbod0_ya1_(int *instance, int *n1, int *n2, int *k, double *angle, double *y, double *rp,
                     int *ip, char **tp, double *rs, int *is, int *unused);
double plmdbod0_vx1_(int *instance, int *n1, int *n2, int *k, double *angle,
                     double *angularVelocity, double *xVelocity, double *rp, int *ip, char **tp,
                     double *rs, int *is, int *unused);
double plmdbod0_vy1_(int *instance, int *n1, int *n2, int *k, double *angle,
                     double *angularVelocity, double *yVelocity, double *rp, int *ip, char **tp,
                     double *rs, int *is, int *unused);
double plmdbod0_theta2_(int *instance, int *n1, int *n2, int *k, double *angle, double *rp, int *ip,
                        char **tp, double *rs, int *is, int *unused);
double plmdbod0_xa2_(int *instance, int *n1, int *n2, int *k, double *angle, double *x, double *rp,
                     int *ip, char **tp, double *rs, int *is, int *unused);
double plmdbod0_ya2_(int *instance, int *n1, int *n2, int *k, double *angle, double *y, double *rp,
                     int *ip, char **tp, double *rs, int *is, int *unused);
double plmdbod0_vx2_(int *instance, int *n1, int *n2, int *k, double *angle,
                     double *angularVelocity, double *xVelocity, double *rp, int *ip, char **tp,
                     double *rs, int *is, int *unused);
double plmdbod0_vy2_(int *instance, int *n1, int *n2, int *k, double *angle,
                     double *angularVelocity, double *yVelocity, double *rp, int *ip, char **tp,
                     double *rs, int *is, int *unused);

// ---------------------------------------------------------------------------
// Joints. Port quantities, nine per port: angle, x, y, angular velocity,
// x velocity, y velocity, angular acceleration, x acceleration,
// y acceleration.

// The two force pointers are the initial values of the joint's implicit
// variables; they and the four trailing pointers are not read.
void plmpiv00in_(int *instance, double *rp, int *is, double *xForce, double *yForce,
                 double *unused1, double *unused2, double *unused3, double *unused4);
void plmpiv00_(int *instance, double *xForce, double *xResidual, double *yForce, double *yResidual,
               // port 1
               double *angle1, double *x1, double *y1, double *angularVelocity1, double *xVelocity1,
               double *yVelocity1, double *angularAcceleration1, double *xAcceleration1,
               double *yAcceleration1,
               // port 2
               double *angle2, double *x2, double *y2, double *angularVelocity2, double *xVelocity2,
               double *yVelocity2, double *angularAcceleration2, double *xAcceleration2,
               double *yAcceleration2,
               // outputs
               double *relativeAngle, double *relativeAngularVelocity,
               double *relativeAngularAcceleration, double *damperPower, double *springPower,
               // power request group, activity request group
               double *powerRequest, double *requestedDamperPower, double *powerUnused,
               double *requestedSpringPower, double *activityRequest, double *damperActivity,
               double *activityUnused, double *springActivity,
               // tables
               double *rp, int *is);

void plmtra10in_(int *instance, double *rp, int *is, double *reaction1, double *reaction2,
                 double *unused1, double *unused2, double *unused3, double *unused4);
void plmtra10_(int *instance, double *xForce1, double *yForce1,
               // port 1
               double *angle1, double *x1, double *y1, double *angularVelocity1, double *xVelocity1,
               double *yVelocity1, double *angularAcceleration1, double *xAcceleration1,
               double *yAcceleration1,
               // force of the 1-D side along the joint line
               double *lineForce,
               // port 2
               double *angle2, double *x2, double *y2, double *angularVelocity2, double *xVelocity2,
               double *yVelocity2, double *angularAcceleration2, double *xAcceleration2,
               double *yAcceleration2,
               // implicit variables and their residual rows
               double *reaction1, double *lineResidual, double *reaction2, double *angleResidual,
               // outputs
               double *length, double *lengthVelocity, double *lengthAcceleration,
               double *damperPower, double *springPower,
               // power request group, activity request group
               double *powerRequest, double *requestedDamperPower, double *powerUnused,
               double *requestedSpringPower, double *activityRequest, double *damperActivity,
               double *activityUnused, double *springActivity,
               // tables
               double *rp, int *is);
// The x (macro0) and y (macro1) component of the joint force at port 1.
double plmtra10_macro0_(int *instance, double *angle1, double *x1, double *y1, double *xVelocity1,
                        double *yVelocity1, double *lineForce, double *angle2, double *x2,
                        double *y2, double *xVelocity2, double *yVelocity2, double *reaction1,
                        double *reaction2, double *rp, int *is);
double plmtra10_macro1_(int *instance, double *angle1, double *x1, double *y1, double *xVelocity1,
                        double *yVelocity1, double *lineForce, double *angle2, double *x2,
                        double *y2, double *xVelocity2, double *yVelocity2, double *reaction1,
                        double *reaction2, double *rp, int *is);

// ---------------------------------------------------------------------------
// Ground, zero source, planar-to-1-D, assembly switch.

void plmemb01in_(int *instance, int *is, double *angle, double *x, double *y,
                 double *angularVelocity, double *xVelocity, double *yVelocity,
                 double *angularAcceleration, double *xAcceleration, double *yAcceleration,
                 double *depth);
void plmzer00in_(int *instance, double *torque, double *xForce, double *yForce);
void plmto1d0in_(int *instance);
void plmassemblyin_(int *instance, int *ip);
void plmassembly_(int *instance, int *ip);

// ---------------------------------------------------------------------------
// Declaration functions of the planar assembly system (called by the planar
// submodels) and the kinematic assembly.

void SetSolid(const char *name, int instance);
void SetGround(const char *name, int instance);
void SetJunction(const char *name, int instance, int type);
void SetSensor(const char *name, int instance, double *variableA, double *variableB);
void SetSolidCOG(const char *name, int instance, double *x, double *y, double *angle,
                 double *xVelocity, double *yVelocity, double *angularVelocity);
void SetSolidStateIndexes(const char *name, int instance, int x, int y, int angle, int xVelocity,
                          int yVelocity, int angularVelocity);
void SetSolidResIndexes(const char *name, int instance, int x, int y, int depth, int angle);
void SetSolidDepth(const char *name, int instance, double *depth);
void SetSolidLocalFrame(const char *name, int instance, double x, double y);
void SetPlanarPortWithIndex(const char *name, int instance, int linkIndex, double x,
                            int secondIndex, double y, int thirdIndex, double angle);
void SetPlanarPort(const char *name, int instance, double *linkVariable, double x, int secondIndex,
                   double y, int thirdIndex, double angle);
void SetSolidContour(const char *name, int instance, const char *fileName);
void SetJackInfo(const char *name, int instance, double a, double b, double c);
void SetContactInfo(const char *name, int instance, int workingShape1, int workingShape2,
                    int referenceShape1, int referenceShape2, int collision);
void StartAssembly(void);

// ---------------------------------------------------------------------------
// Baumgarte term: acceleration + 2 alpha velocity + beta^2 position.
void BaumgardeStab_(double *alpha, double *beta, double *positionError, double *velocityError,
                    double *accelerationError, double *result);

// Dense matrix helpers. Matrices are stored column by column: element
// (i, j) of an m x n matrix at index i + m j.
void printmat_(double *a, int *m, int *n);
void printsqmat_(double *a, int *n);
void matamul_(double *a, double *b, double *c, int *m, int *k, int *p);
void matmul_(double *a, double *b, double *c, int *m, int *k, int *p);
void matvect_(double *a, double *x, double *y, int *m, int *n);
void mattransvect_(double *a, double *x, double *y, int *m, int *n);
void crossproduct_(double *a, double *b, double *c);
double vectnorm_(double *x, int *n);
void normalvect_(double *a, double *b, double *c);
int matinv_(double *a, int *n, double *b);
void matsum_(double *a, double *b, int *m, int *n, double *c);
void matsub_(double *a, double *b, int *m, int *n, double *c);
void matasum_(double *a, double *b, double *alpha, int *m, int *n, double *c);
int matread_(const char *fileName, int *m, int *n, double *a);
int mattranspose_(double *a, int *m, int *n);
int mattransposecpy_(double *a, int *m, int *n, double *b);
int containzero_(double *x, int *n);
void arraymult_(double *a, double *b, int *n, double *c);
void arraydiv_(double *a, double *b, int *n, double *c);
}
