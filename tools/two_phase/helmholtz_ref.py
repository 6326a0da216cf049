#!/usr/bin/env python3
"""Independent implementation of the Helmholtz equations of state in Python.

Two forms of the same equations, both read from the rows of eos_info that
helmholtz_eos_info.py builds (the data the library loads):

* mpmath (MP): every term is evaluated as written, N tau^t delta^d
  exp(-delta^l) and N delta^d tau^t exp(-eta (delta - eps)^a - beta (tau -
  gamma)^b), and every derivative is taken by mpmath's numerical
  differentiation at 40 digits, term by term; nothing of the library's
  factor formulas or chain rules is used. This is the truth the library's
  sums, residual function and properties are tested against.
* numpy (double precision, vectorised over the terms): the same sums from
  closed-form factors, for timing comparisons in the benchmarks.

Command line:
    python3 tools/two_phase/helmholtz_ref.py reference [--out FILE]
        writes the reference values the C++ tests read (default
        tests/libraries/two_phase/data/helmholtz_reference.txt)
"""
import argparse
import math
import os
import sys

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import helmholtz_eos_info as eos  # noqa: E402
from fluids_common import DEFAULT_DATA, REPO  # noqa: E402

DEFAULT_REFERENCE = os.path.join(REPO, "tests", "libraries", "two_phase", "data",
                                 "helmholtz_reference.txt")
DIGITS = 40

# (order in delta, order in tau) of the ten sums, in the library's order.
ALPHA_ORDERS = [(0, 0), (1, 0), (0, 1), (2, 0), (0, 2), (1, 1), (3, 0), (0, 3), (1, 2), (2, 1)]
ALPHA_NAMES = ["a", "a_d", "a_t", "a_dd", "a_tt", "a_dt", "a_ddd", "a_ttt", "a_dtt", "a_tdd"]
# (order in rho, order in T) of A and its six derivatives, in the library's order.
ENERGY_ORDERS = [(0, 0), (0, 1), (1, 0), (0, 2), (2, 0), (1, 1), (3, 0)]
ENERGY_NAMES = ["A", "A_T", "A_rho", "A_TT", "A_rhorho", "A_Trho", "A_rhorhorho"]


class Equation:
    """One slot, parsed from its eos_info row like the library's loader."""

    def __init__(self, row):
        P, Q = int(row[1]), int(row[2])
        K = P + Q
        self.form = int(row[0])
        self.P, self.Q = P, Q
        col = lambda c, j: row[3 + c * K + j]
        self.terms = [(col(0, j), col(1, j), col(2, j), col(3, j)) for j in range(P)]
        self.gauss = []
        for j in range(Q):
            g = [col(c, P + j) for c in range(4)]
            g += [row[3 + 4 * K + c * Q + j] for c in range(5)]
            self.gauss.append(tuple(g))
        tail = 4 * P + 9 * Q
        self.has_powers = int(row[3 + tail])
        self.base_change = int(row[4 + tail])
        self.shape = None
        if self.base_change > 2:
            s = row[5 + tail:25 + tail]
            self.shape = {"G": int(s[0]), "P": list(s[1:10]) + [0.0] * 11,
                          "acentric": s[10:12], "theta": s[12:15], "phi": s[15:18], "zc": s[18:20]}

    def empty(self):
        return self.base_change == 0


def load_equations(data_dir=DEFAULT_DATA):
    rows, _, _ = eos.build_table(data_dir)
    return [Equation(r) for r in rows]


# ---- mpmath: terms and exact derivatives ------------------------------------

def _mpf(x):
    return mp.mpf(x) if not isinstance(x, mp.mpf) else x


def term_functions(eq):
    """One callable f(delta, tau) per term (polynomial/exponential first)."""
    fs = []
    for (N, t, d, l) in eq.terms:
        N, t, d, l = map(_mpf, (N, t, d, l))
        if l == 0:
            fs.append(lambda D, T, N=N, t=t, d=d: N * T ** t * D ** d)
        else:
            fs.append(lambda D, T, N=N, t=t, d=d, l=l: N * T ** t * D ** d * mp.exp(-D ** l))
    for (N, t, d, a, b, eta, beta, gam, eps) in eq.gauss:
        N, t, d, a, b, eta, beta, gam, eps = map(_mpf, (N, t, d, a, b, eta, beta, gam, eps))
        fs.append(lambda D, T, N=N, t=t, d=d, a=a, b=b, eta=eta, beta=beta, gam=gam, eps=eps:
                  N * D ** d * T ** t * mp.exp(-eta * (D - eps) ** a - beta * (T - gam) ** b))
    return fs


def _derivs(fs, x, y, orders):
    """(sum, sum of absolute values) of each partial derivative over the terms."""
    out = []
    for order in orders:
        vals = [mp.diff(f, (x, y), order) for f in fs]
        out.append((mp.fsum(vals), mp.fsum(abs(v) for v in vals)))
    return out


def alpha_derivatives(eq, delta, tau, gaussian=True):
    """The ten sums of the library at (delta, tau): [(value, scale)]."""
    with mp.workdps(DIGITS):
        fs = term_functions(eq)
        if not gaussian:
            fs = fs[:eq.P]
        return _derivs(fs, _mpf(delta), _mpf(tau), ALPHA_ORDERS)


class Mapping:
    """How (rho, T) become (delta, tau): base-change types 1-4.

    type 2: T_red (K), v_red (m3/kg); types 3, 4: K (T_red of the reference
    equation), m = 1/(rho_red,ref M) and the slot's shape coefficients."""

    def __init__(self, eq, type_, T_red=None, v_red=None, K=None, m=None):
        self.eq, self.type = eq, type_
        self.T_red, self.v_red, self.K, self.m = T_red, v_red, K, m

    def __call__(self, rho, T):
        if self.type == 1:
            return rho, T
        if self.type == 2:
            return rho * _mpf(self.v_red), _mpf(self.T_red) / T
        P = [_mpf(p) for p in self.eq.shape["P"]]
        G = self.eq.shape["G"]
        a, b = P[G - 3], P[G - 2]
        K, m = _mpf(self.K), _mpf(self.m)
        if self.type == 3:
            C = 1 / (P[2] + P[3] * mp.log(T))
            return m * rho * (a + b * mp.log(T)), K / (P[1] * T * C)
        c = P[G - 1]
        D = P[2] + P[3] * mp.log(T) + P[4] * T + P[5] * rho
        F = 1 / (P[0] + P[1] * T)
        return m * rho * (a + b * mp.log(T) + c * T), K * F * D


def energy_derivatives(eq, mapping, rho, T, form):
    """A = T alpha_r and its six derivatives at (rho, T): [(value, scale)]."""
    with mp.workdps(DIGITS):
        fs = term_functions(eq)
        if form != 2:
            fs = fs[:eq.P]
        gs = [lambda r, t, f=f: t * f(*mapping(r, t)) for f in fs]
        return _derivs(gs, _mpf(rho), _mpf(T), ENERGY_ORDERS)


def residual_pressure_state(eq, mapping, rho, T, R, form):
    """p - rho R T (Pa) from d(T alpha)/d rho: R rho^2 A_rho."""
    with mp.workdps(DIGITS):
        fs = term_functions(eq)
        if form != 2:
            fs = fs[:eq.P]
        A = lambda r: T * mp.fsum(f(*mapping(r, _mpf(T))) for f in fs)
        return _mpf(R) * _mpf(rho) ** 2 * mp.diff(A, _mpf(rho))


# ---- predefined mixtures ----------------------------------------------------

# Departure rows (N, t, d, l per term) and the pair tables of the library.
EXCES = [
    [(-0.0072955, 4.5, 2, 1), (0.078035, 0.57, 5, 1), (0.61007, 1.9, 1, 2), (0.64246, 1.2, 3, 2),
     (0.014965, 0.5, 9, 2), (-0.34049, 2.6, 2, 3), (0.085658, 11.4, 3, 3), (-0.064429, 4.5, 6, 3)],
    [(0.22909, 1.9, 1, 1), (0.094074, 0.25, 3, 1), (0.00039876, 0.07, 8, 1), (0.021133, 2.0, 1, 2)],
    [(-0.013073, 7.4, 1, 1), (0.018259, 0.35, 3, 1), (8.1299e-06, 10.0, 11, 2), (0.0078496, 5.3, 2, 3)],
    [(2.5574776844118, 1.0, 1, 0), (-7.9846357136353, 1.55, 1, 0), (4.7859131465806, 1.7, 1, 0),
     (-0.73265392369587, 0.25, 2, 0), (1.3805471345312, 1.35, 2, 0), (0.28349603476365, 0.0, 3, 0),
     (-0.49087385940425, 1.25, 3, 0), (-0.10291888921447, 0.0, 4, 0), (0.11836314681968, 0.7, 4, 0),
     (5.5527385721943e-05, 5.4, 4, 0)],
    [], [],
]
COMPO = [[0, 0, 0], [0, 2, 1], [2, 1, 2], [3, 0, 0]]
FIJ = [[1, 0, 0], [1, 1, 1], [0, 0, 0], [1, 0, 0]]
# Components (Helmholtz slots) and mole fractions of the four mixtures.
MIXTURES = [
    ([41, 17], [0.302385, 0.697615]),
    ([41, 17, 3], [0.179559, 0.381109, 0.439332]),
    ([17, 21, 37], [0.223042, 0.0731982, 0.70376]),
    ([6, 3, 37], [0.140416, 0.100943, 0.758641]),
]
# (order in delta, order in tau) of the seven scaled sums.
SCALED_ORDERS = [(0, 0), (1, 0), (0, 1), (2, 0), (0, 2), (1, 1), (3, 0)]


def departure_functions(row):
    fs = []
    for (N, t, d, l) in EXCES[row]:
        N, t, d, l = map(_mpf, (N, t, d, l))
        if l == 0:
            fs.append(lambda D, T, N=N, t=t, d=d: N * D ** d * T ** t)
        else:
            fs.append(lambda D, T, N=N, t=t, d=d, l=l: N * D ** d * T ** t * mp.exp(-D ** l))
    return fs


def _scaled(fs, delta, tau):
    """delta^a tau^b times each partial derivative: [(value, scale)]."""
    out = []
    for (a, b) in SCALED_ORDERS:
        factor = delta ** a * tau ** b
        vals = [factor * mp.diff(f, (delta, tau), (a, b)) for f in fs]
        out.append((mp.fsum(vals), mp.fsum(abs(v) for v in vals)))
    return out


def departure_derivatives(row, delta, tau):
    with mp.workdps(DIGITS):
        return _scaled(departure_functions(row), _mpf(delta), _mpf(tau))


def mixture_totals(eqs, mixture, delta, tau):
    """The seven totals of a mixture at (delta, tau): [(value, scale)]."""
    slots, x = MIXTURES[mixture]
    with mp.workdps(DIGITS):
        fs = []
        for slot, xi in zip(slots, x):
            fs += [lambda D, T, f=f, w=_mpf(xi): w * f(D, T) for f in term_functions(eqs[slot])]
        n = len(slots)
        for i in range(n - 1):
            for j in range(i + 1, n):
                pair = i + j - 1
                w = _mpf(x[i]) * _mpf(x[j]) * FIJ[mixture][pair]
                if w:
                    fs += [lambda D, T, f=f, w=w: w * f(D, T)
                           for f in departure_functions(COMPO[mixture][pair])]
        return _scaled(fs, _mpf(delta), _mpf(tau))


# ---- numpy: double-precision sums -------------------------------------------

class NumpyEquation:
    """The ten sums in double precision, vectorised over the terms."""

    def __init__(self, eq):
        import numpy as np
        self.np = np
        self.n = np.array([t[0] for t in eq.terms])
        self.t = np.array([t[1] for t in eq.terms])
        self.d = np.array([t[2] for t in eq.terms])
        self.l = np.array([t[3] for t in eq.terms])
        g = np.array(eq.gauss) if eq.gauss else np.zeros((0, 9))
        self.g = [g[:, i] for i in range(9)]

    def sums(self, delta, tau):
        np = self.np
        n, t, d, l = self.n, self.t, self.d, self.l
        e = np.where(l == 0, 1.0, np.exp(-delta ** l))
        H = n * tau ** t * delta ** d * e
        D1 = d / delta - l * delta ** (l - 1)
        D2 = -d / delta ** 2 - l * (l - 1) * delta ** (l - 2)
        D3 = 2 * d / delta ** 3 - l * (l - 1) * (l - 2) * delta ** (l - 3)
        T1, T2, T3 = t / tau, t * (t - 1) / tau ** 2, t * (t - 1) * (t - 2) / tau ** 3
        N, gt, gd, a, b, eta, beta, gam, eps = self.g
        G = N * delta ** gd * tau ** gt * np.exp(-eta * (delta - eps) ** a - beta * (tau - gam) ** b)
        E1 = gd / delta - a * eta * (delta - eps) ** (a - 1)
        E2 = -gd / delta ** 2 - a * (a - 1) * eta * (delta - eps) ** (a - 2)
        E3 = 2 * gd / delta ** 3 - a * (a - 1) * (a - 2) * eta * (delta - eps) ** (a - 3)
        U1 = gt / tau - b * beta * (tau - gam) ** (b - 1)
        U2 = -gt / tau ** 2 - b * (b - 1) * beta * (tau - gam) ** (b - 2)
        U3 = 2 * gt / tau ** 3 - b * (b - 1) * (b - 2) * beta * (tau - gam) ** (b - 3)
        # Full logarithmic derivatives: poly terms (D, T), Gaussian (E + ..., U + ...).
        pd, pdd, pddd = D1, D1 ** 2 + D2, D3 + 3 * D2 * D1 + D1 ** 3
        ptt, pttt = T2 + 0 * T1, T3
        gdd, gddd = E1 ** 2 + E2, E3 + 3 * E2 * E1 + E1 ** 3
        gtt, gttt = U1 ** 2 + U2, U3 + 3 * U2 * U1 + U1 ** 3
        s = lambda x, y: float(np.sum(x)) + float(np.sum(y))
        return [s(H, G), s(H * pd, G * E1), s(H * T1, G * U1), s(H * pdd, G * gdd),
                s(H * ptt, G * gtt), s(H * T1 * pd, G * U1 * E1), s(H * pddd, G * gddd),
                s(H * pttt, G * gttt), s(H * ptt * pd, G * gtt * E1), s(H * T1 * pdd, G * U1 * gdd)]


# ---- reference file -----------------------------------------------------------

ALPHA_STATES = [(0.05, 0.9), (1.0, 1.0), (2.4, 1.6), (0.6, 0.55)]


def slot_json(data_dir, slot):
    import json
    with open(os.path.join(data_dir, "helmholtz", "slot_%02d.json" % slot)) as f:
        return json.load(f)


def catalogue_molar_mass(data_dir, row):
    import json
    with open(os.path.join(data_dir, "catalogue_general.json")) as f:
        for r in json.load(f):
            if r["row"] == row:
                return r["molar_mass_g_per_mol"]
    raise KeyError(row)


def energy_cases(eqs, data_dir):
    """(name, slot, equation, form, type, T_red, v_red, K, rho_red_ref, M, states)."""
    s3 = slot_json(data_dir, 3)
    M3 = s3["molar_mass_g_per_mol"]
    Tr3, rr3 = s3["reducing"]["T_K"], s3["reducing"]["rho_mol_per_l"]
    s37 = slot_json(data_dir, 37)
    M37 = s37["molar_mass_g_per_mol"]
    Tr37, rr37 = s37["reducing"]["T_K"], s37["reducing"]["rho_mol_per_l"]
    M22 = catalogue_molar_mass(data_dir, 16)  # R236ea
    # User slots of the tests: 47 = slot 3 with type 1, 48 = slot 22 with type 3.
    t1 = Equation(list(eos.build_table(data_dir)[0][3]))
    t1.base_change = 1
    t3 = Equation(list(eos.build_table(data_dir)[0][22]))
    t3.base_change = 3
    cases = [
        ("type2", 3, eqs[3], 1, 2, Tr3, 1.0 / (rr3 * M3), 0, 0, 0,
         [(5.0, 300.0), (1200.0, 280.0), (515.0, 374.5), (50.0, 450.0)]),
        ("type2_gaussian", 37, eqs[37], 2, 2, Tr37, 1.0 / (rr37 * M37), 0, 0, 0,
         [(6.0, 300.0), (1150.0, 290.0), (489.0, 383.0), (80.0, 450.0)]),
        ("type2_form1_on_gaussian", 37, eqs[37], 1, 2, Tr37, 1.0 / (rr37 * M37), 0, 0, 0,
         [(489.0, 383.0)]),
        ("type4", 22, eqs[22], 1, 4, 0, 0, Tr3, rr3, M22,
         [(5.0, 300.0), (1400.0, 280.0), (560.0, 412.0), (60.0, 450.0)]),
        ("type1", 47, t1, 1, 1, 0, 0, 0, 0, 0, [(0.05, 0.9), (1.1, 1.05), (2.4, 1.6)]),
        ("type3", 48, t3, 1, 3, 0, 0, Tr3, rr3, M22,
         [(5.0, 300.0), (1400.0, 280.0), (560.0, 412.0)]),
    ]
    return cases


def _fmt(x):
    return mp.nstr(x, 20, min_fixed=-1, max_fixed=-1) if isinstance(x, mp.mpf) else repr(float(x))


def write_reference(path, data_dir=DEFAULT_DATA):
    eqs = load_equations(data_dir)
    lines = [
        "# Exact derivatives of the Helmholtz equations (mpmath, %d digits, term by term)," % DIGITS,
        "# with the sum of the absolute values of the term contributions as scale.",
        "# Command: python3 tools/two_phase/helmholtz_ref.py reference",
        "# alpha slot delta tau  then value scale for: " + " ".join(ALPHA_NAMES),
        "# energy case slot form type rho T T_red v_red K rho_red_ref M  then value scale for: "
        + " ".join(ENERGY_NAMES),
        "# departure row delta tau, mixture number delta tau (components and fractions: MIXTURES)",
        "#   then value scale for: the value and delta a_d, tau a_t, delta^2 a_dd, tau^2 a_tt,",
        "#   delta tau a_dt, delta^3 a_ddd",
    ]
    for slot, eq in enumerate(eqs):
        if eq.empty():
            continue
        for (delta, tau) in ALPHA_STATES:
            vals = alpha_derivatives(eq, delta, tau, gaussian=False)
            fields = ["alpha", str(slot), repr(delta), repr(tau)]
            for v, s in vals:
                fields += [_fmt(v), _fmt(s)]
            lines.append(" ".join(fields))
        if eq.Q:
            for (delta, tau) in ALPHA_STATES:
                with mp.workdps(DIGITS):
                    fs = term_functions(eq)[eq.P:]
                    vals = _derivs(fs, _mpf(delta), _mpf(tau), ALPHA_ORDERS)
                fields = ["gauss", str(slot), repr(delta), repr(tau)]
                for v, s in vals:
                    fields += [_fmt(v), _fmt(s)]
                lines.append(" ".join(fields))
    for (name, slot, eq, form, type_, Tr, vr, K, rr, M, states) in energy_cases(eqs, data_dir):
        m = 1 / (_mpf(rr) * _mpf(M)) if rr else 0
        mapping = Mapping(eq, type_, T_red=Tr, v_red=vr, K=K, m=m)
        for (rho, T) in states:
            vals = energy_derivatives(eq, mapping, rho, T, form)
            fields = ["energy", name, str(slot), str(form), str(type_), repr(rho), repr(T),
                      repr(Tr), repr(vr), repr(K), repr(rr), repr(M)]
            for v, s in vals:
                fields += [_fmt(v), _fmt(s)]
            lines.append(" ".join(fields))
    for row in range(6):
        for (delta, tau) in ALPHA_STATES:
            fields = ["departure", str(row), repr(delta), repr(tau)]
            for v, sc in departure_derivatives(row, delta, tau):
                fields += [_fmt(v), _fmt(sc)]
            lines.append(" ".join(fields))
    for mixture in range(4):
        for (delta, tau) in ALPHA_STATES:
            fields = ["mixture", str(mixture), repr(delta), repr(tau)]
            for v, sc in mixture_totals(eqs, mixture, delta, tau):
                fields += [_fmt(v), _fmt(sc)]
            lines.append(" ".join(fields))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    r = sub.add_parser("reference", help="write the reference values of the C++ tests")
    r.add_argument("--out", default=DEFAULT_REFERENCE)
    r.add_argument("--data", default=DEFAULT_DATA)
    args = ap.parse_args(argv)
    if args.command == "reference":
        print("wrote", write_reference(args.out, args.data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
