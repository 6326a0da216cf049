// General submodels every model library carries: the gravity setting GRAV0
// and the library-wide gravity value, the zero sources F000 and T000, the
// square-wave source SQW00, the linear spring SPR000A with the helical-spring
// rate, and the helpers end stops and second-order lag that submodels of
// other libraries build on. Every argument is passed by address (the
// submodel calling convention of generated code).
#pragma once

extern "C" {
// Gravity value of the library (m/s/s), 9.80665 until GRAV0 sets it.
double getgravity_(void);
void setgravity_(double *g);

void grav0in_(int *n, double *rp, int *ip, char **tp, int *is);
void grav0_(int *n, double *gravity, double *rp, int *ip, char **tp, int *is, double *t);

void f000in_(int *n, double *force);
void t000in_(int *n, double *torque);

void sqw00in_(int *n, double *rp, double *rs, int *is);
void sqw00_(int *n, double *output, double *rp, double *rs, int *is, int *flag, double *t);

// The two trailing addresses are accepted and not read.
void spr000ain_(int *n, double *rp, int *ip, double *rs, int *is, void *reserved1, void *reserved2);
void spr000a_(int *n, double *v1, double *x1, double *v2, double *x2, double *deflection,
              double *rate, int *activityFlag, double *activity, double *power, int *energyFlag,
              double *energy, double *rp, int *ip, double *rs, int *is);
// Rate of a helical compression spring: S d^4 / (8 D^3 n).
double helicspring_(double *shearModulus, double *springDiameter, double *wireDiameter,
                    int *activeCoils);

// End stops: state 1 on the upper stop, -1 on the lower stop, 0 free.
int endst2_(double *x, double *xdot, double *v, double *a, double *lower, double *upper,
            int *state);
int endstrc_(double *x, double *xdot, double *v, double *a, double *lower, double *upper,
             double *threshold, double *restitution, int *state);
// x'' + 2 zeta w x' + w^2 x = w^2 k u as two first-order equations.
void sndlag_(double *u, double *x, double *xdot, double *v, double *vdot, double *k, double *w,
             double *zeta);
}
