#!/usr/bin/env python3
"""Independent implementation of the Peng-Robinson and MBWR equations of
state in mpmath, for the saturation-table generator (eos_other_tables.py) and
for the reference values of the tests.

Written from the equations themselves, not from the library's code:
- Peng-Robinson per unit mass with a volume translation c (v = 1/rho + c);
  residual energies by their closed forms, saturation by equal fugacities
  on the roots of the cubic (no spline, no start value);
- MBWR: the pressure from its 15 temperature functions, the residual
  Helmholtz energy by the closed-form integral of the exponential terms
  written term by term (sum over k of A_k k!/gamma^(k+1) [1 - F sum_j
  (gamma y)^j / j!]) or, with quad=True, by numerical quadrature of
  (p - x R T)/x^2; derivatives by mpmath's numerical differentiation.

Command line (writes the reference file of the tests):

    /usr/bin/python3 tools/two_phase/eos_other_ref.py reference \
        > tests/libraries/two_phase/data/eos_other_reference.txt
"""
import json
import os
import sys

import mpmath as mp

from fluids_common import DEFAULT_DATA

mp.mp.dps = 40

SQRT2 = mp.sqrt(2)


def F(x):
    return mp.mpf(x) if not isinstance(x, str) else mp.mpf(x)


class PengRobinson:
    """Constants as the property block holds them: R (J/(mol K)), M (g/mol),
    T_c (K), p_c (kPa), omega, volume translation c (l/mol)."""

    def __init__(self, Tc, pc, omega, c_l_per_mol, R, M):
        self.M = F(M)
        self.Rs = 1000 * F(R) / self.M
        rs = float(self.Rs)  # the block's double values
        self.Tc = F(Tc)
        self.a = F(0.45724 * rs * rs * float(Tc) * float(Tc) / (1000.0 * float(pc)))
        self.b = F(0.0778 * rs * float(Tc) / (1000.0 * float(pc)))
        self.c = F(float(c_l_per_mol) / float(M))
        om = float(omega)
        self.kappa = F(0.37464 + 1.54226 * om - 0.26992 * om * om)

    def alpha(self, T):
        return (1 + self.kappa * (1 - mp.sqrt(F(T) / self.Tc))) ** 2

    def p_v(self, v, T):
        """Pressure at the translated volume v."""
        T = F(T)
        return self.Rs * T / (v - self.b) - self.a * self.alpha(T) / (v * v + 2 * self.b * v - self.b ** 2)

    def pressure(self, rho, T):
        return self.p_v(1 / F(rho) + self.c, T)

    def log_term(self, v):
        b = self.b
        return mp.log((v + (1 - SQRT2) * b) / (v + (1 + SQRT2) * b)) / (2 * SQRT2 * b)

    def u(self, rho, T):
        T = F(T)
        al = lambda t: self.alpha(t)
        d1 = mp.diff(al, T)
        return self.a * (al(T) - T * d1) * self.log_term(1 / F(rho) + self.c)

    def s(self, rho, T):
        """Residual entropy against the ideal gas at the same density."""
        rho, T = F(rho), F(T)
        v = 1 / rho + self.c
        return self.Rs * mp.log((v - self.b) * rho) - self.a * mp.diff(self.alpha, T) * self.log_term(v)

    def saturation(self, T):
        """(p, liquid 1/rho, vapour 1/rho) by equal fugacities on the cubic's
        outer roots; None at or above the equation's critical point."""
        T = F(T)
        a, b, RT = self.a * self.alpha(T), self.b, self.Rs * T
        # dp/dv = 0: RT D^2 = 2 a (v + b)(v - b)^2 with D = v^2 + 2bv - b^2.
        coef = [RT, 4 * b * RT - 2 * a, 2 * b * b * RT + 2 * a * b, -4 * b ** 3 * RT + 2 * a * b * b,
                b ** 4 * RT - 2 * a * b ** 3]
        ext = sorted(mp.re(r) for r in mp.polyroots(coef, maxsteps=400, extraprec=400)
                     if abs(mp.im(r)) < mp.mpf(10) ** -25 and mp.re(r) > b)
        if len(ext) < 2:
            return None
        pmin, pmax = max(self.p_v(ext[0], T), mp.mpf(10) ** -60), self.p_v(ext[1], T)
        if not pmax > pmin:
            return None

        def volumes(P):
            cf = [P, P * b - RT, -3 * P * b * b - 2 * b * RT + a, P * b ** 3 + RT * b * b - a * b]
            r = sorted(mp.re(x) for x in mp.polyroots(cf, maxsteps=400, extraprec=400)
                       if abs(mp.im(x)) < mp.mpf(10) ** -25 and mp.re(x) > b)
            return r[0], r[-1]

        def area(P):  # integral of p dv between the roots minus P (vv - vl)
            vl, vv = volumes(P)
            I = lambda v: RT * mp.log(v - b) - a * self.log_term(v)
            return I(vv) - I(vl) - P * (vv - vl)

        lo, hi = pmin * (1 + mp.mpf(10) ** -30), pmax * (1 - mp.mpf(10) ** -30)
        P = mp.findroot(area, (lo, hi), solver="anderson")
        vl, vv = volumes(P)
        return P, vl - self.c, vv - self.c


# b_(k+1) belongs to a_n and multiplies T^e.
MBWR_TERMS = [(0, 2, 1), (1, 2, 0.5), (2, 2, 0), (3, 2, -1), (4, 2, -2), (5, 3, 1), (6, 3, 0),
              (7, 3, -1), (8, 3, -2), (9, 4, 1), (10, 4, 0), (11, 4, -1), (12, 5, 0), (13, 6, -1),
              (14, 6, -2), (15, 7, -1), (16, 8, -1), (17, 8, -2), (18, 9, -2), (19, 10, -2),
              (20, 10, -3), (21, 11, -2), (22, 11, -4), (23, 12, -2), (24, 12, -3), (25, 13, -2),
              (26, 13, -4), (27, 14, -2), (28, 14, -3), (29, 15, -2), (30, 15, -3), (31, 15, -4)]


class Mbwr:
    """b1..b32, -gamma (index 33 of the slot), R (J/(mol K)), M (g/mol)."""

    def __init__(self, b, minus_gamma, R, M, Rs=None):
        self.b = [F(v) for v in b]
        self.c33 = F(minus_gamma)
        self.gamma = -self.c33
        self.R = F(R)
        self.M = F(M)
        self.Rb = self.R / 100
        self.Rs = F(Rs) if Rs is not None else 1000 * self.R / self.M

    def a(self, T):
        T = F(T)
        a = [mp.mpf(0)] * 16
        a[1] = self.Rb * T
        for k, n, e in MBWR_TERMS:
            a[n] += self.b[k] * T ** F(e)
        return a

    def p_bar(self, x, T):
        x = F(x)
        a = self.a(T)
        Fx = mp.exp(self.c33 * x * x)
        return sum(a[n] * x ** n for n in range(1, 10)) + Fx * sum(a[n] * x ** (2 * n - 17) for n in range(10, 16))

    def pressure(self, rho, T):
        return 1e5 * self.p_bar(F(rho) / self.M, T)

    def A(self, x, T, quad=False):
        """Molar residual Helmholtz energy (bar l/mol)."""
        x, T = F(x), F(T)
        if quad:
            RbT = self.Rb * T
            return mp.quad(lambda t: (self.p_bar(t, T) - t * RbT) / (t * t), [0, x])
        a = self.a(T)
        poly = sum(a[n] * x ** (n - 1) / (n - 1) for n in range(2, 10))
        y, g = x * x, self.gamma
        Fx = mp.exp(-g * y)
        E = 0
        for k in range(6):
            tail = sum((g * y) ** j / mp.factorial(j) for j in range(k + 1))
            E += a[10 + k] * mp.factorial(k) / g ** (k + 1) * (1 - Fx * tail)
        return poly + E / 2

    def f(self, rho, T, quad=False):  # J/kg
        return 1e5 * self.A(F(rho) / self.M, T, quad) / self.M

    def mu(self, rho, T):
        """Residual f + p/rho + R_s T ln rho: equal in both saturated phases."""
        rho = F(rho)
        return self.f(rho, T) + self.pressure(rho, T) / rho + self.Rs * F(T) * mp.log(rho)

    def equilibrium(self, T, rho_l, rho_v):
        """Saturated (p, rho_l, rho_v) by Newton from the given densities."""
        T = F(T)

        def eqs(rl, rv):
            return [(self.pressure(rl, T) - self.pressure(rv, T)) / (self.Rs * T * rl),
                    (self.mu(rl, T) - self.mu(rv, T)) / (self.Rs * T)]
        rl, rv = F(rho_l), F(rho_v)
        for _ in range(5):
            rl, rv = mp.findroot(eqs, (rl, rv), tol=mp.mpf(10) ** -60, verify=False)
            if max(abs(e) for e in eqs(rl, rv)) < mp.mpf(10) ** -30:
                break
        return self.pressure(rl, T), rl, rv


def load_mbwr(slot, data_dir=DEFAULT_DATA):
    with open(os.path.join(data_dir, "mbwr", "slot_%02d.json" % slot)) as f:
        d = json.load(f)
    return d


def _fmt(x):
    return mp.nstr(x, 25, strip_zeros=False)


def reference(out=sys.stdout):
    """Reference values of the tests: one line per value."""
    out.write("# Reference values of the Peng-Robinson and MBWR tests, from the\n"
              "# independent mpmath implementation tools/two_phase/eos_other_ref.py (40 digits):\n"
              "#   /usr/bin/python3 tools/two_phase/eos_other_ref.py reference\n"
              "# pr_sat <Tc> <pc kPa> <omega> <c l/mol> <R> <M> <T>: p vl vv\n"
              "# mbwr <slot> <R> <M> <rho> <T>: p f_quad\n")
    # Peng-Robinson saturation of the telling rows' constants and of water.
    for args, temps in (((340.15, 3970.0, 0.170367, -0.0039768, 8.314472, 148.91), ("105.5", "339.0")),
                        ((5.1953, 227.46, -0.382, -0.005886, 8.314472, 4.002602), ("2.2",)),
                        ((126.192, 3395.8, 0.0372, -0.004032, 8.31451, 28.01348), ("63.2", "126.0")),
                        ((647.096, 22064.0, 0.3443, 0.0043451, 8.314472, 18.01528), ("300", "500", "640"))):
        pr = PengRobinson(*args)
        for T in temps:
            p, vl, vv = pr.saturation(T)
            out.write("pr_sat %s %s: %s %s %s\n" % (" ".join(repr(a) for a in args), T, _fmt(p), _fmt(vl), _fmt(vv)))
    # MBWR pressure and residual Helmholtz energy by quadrature.
    for slot, R, M, states in ((0, 8.31434, 2.01594, (("40", "30"), ("1", "100"), ("70", "20"))),
                               (3, 8.314471, 102.032, (("1300", "250"), ("20", "350"), ("500", "400")))):
        d = load_mbwr(slot)
        m = Mbwr(d["b"], d["minus_gamma_listed"], R, M)
        for rho, T in states:
            out.write("mbwr %d %r %r %s %s: %s %s\n" % (slot, R, M, rho, T, _fmt(m.pressure(rho, T)),
                                                        _fmt(m.f(rho, T, quad=True))))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "reference":
        reference()
    else:
        print(__doc__)
