// Scalar root finder for the property libraries: finds x with f(x) = 0 in a
// bracket on which f changes sign, to a relative bracket width of 1000
// machine epsilons (near 0, to one machine epsilon of the starting bracket's
// width), combining quadratic interpolation, secant steps and bisection.
#pragma once

extern "C" {
typedef double (*NlsolvFunction)(const double *x);

// Evaluates f at both ends and checks the arguments. *x: the starting
// estimate on entry, the root on return; *ok = 1 on success, 0 on failure.
void nlsolv_(const double *xl, double *x, const double *xr, NlsolvFunction f, const int *maxit,
             int *ok);
// As nlsolv_, with fl = f(xl) and fr = f(xr) given; the caller guarantees
// xl < xr and that fl and fr do not have the same sign.
void nlsolvb_(const double *xl, double *x, const double *xr, const double *fl, const double *fr,
              NlsolvFunction f, const int *maxit, int *ok);
// The iteration on the ordered bracket [a, b].
void nlsolv_controller(double *x, double a, double b, double fa, double fb, NlsolvFunction f,
                       int maxit, int *ok);
}
