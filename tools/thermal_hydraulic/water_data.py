#!/usr/bin/python3
"""Writes the water data set of the thermal-hydraulic fluid library.

Usage: /usr/bin/python3 tools/thermal_hydraulic/water_data.py [output folder]
(default: libraries/thermal_hydraulic/data beside this repository's tools/).

Needs the Debian packages python3-iapws and python3-numpy. Every property of
liquid water comes from IAPWS-95 (Wagner and Pruss 2002) with the IAPWS
formulations for the viscosity (2008) and the thermal conductivity (2011) as
implemented by python3-iapws; the air data come from the air equation of state
of Lemmon et al. (2000) with the transport of Lemmon and Jacobsen (2004) in
the same package, the dissolved air from the IAPWS Guideline on Henry's
constants (2004).

Five files:
  water_characteristic.data  the 71-value characteristic vector (a 0D table):
      degree-20 polynomial fits of v, log10 mu, cp and lambda about
      101300 Pa and 20 degC, valid 5-95 degC and 1e5-5e7 Pa;
  water_bode.data            Bode-type coefficients (law type 2) fitted to the
      liquid density over 20-80 degC and 1e5-1e8 Pa, with a heat-capacity and a
      speed-of-sound polynomial at 1e5 Pa;
  water_reference.data       the IAPWS-95 reference table on a T x p grid;
  water_pvaph.expr           the IAPWS-IF97 saturation pressure of water
      (region 4 equation) as an expression of T [degC] in barA, the high
      vapour-pressure law of a fluid whose vapour pressures follow T;
  water_pvapl.data           a 1D table of half that saturation pressure
      against T, its low vapour-pressure law.
Each file states the largest deviations of the library's laws from IAPWS-95
on the reference grid, computed here with the laws written out in Python.
"""

import math
import os
import sys

import numpy as np
from iapws import IAPWS95
from iapws._iapws import _Henry
from iapws.humidAir import Air
from iapws.iapws97 import _PSat_T
import iapws

COMMAND = "/usr/bin/python3 tools/thermal_hydraulic/water_data.py"
T0K = 273.15
P0, T0 = 101300.0, 20.0  # definition point of the characteristic data
PMIN, PMAX, TMIN, TMAX = 1e5, 5e7, 5.0, 95.0
BODE_P0, BODE_T0 = 1e5, 20.0
BODE_PMIN, BODE_PMAX, BODE_TMIN, BODE_TMAX = 1e5, 1e8, 20.0, 80.0

REF_T = [5.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 95.0]
REF_P = [1e5, 1e6, 5e6, 1e7, 2e7, 3e7, 5e7, 7.5e7, 1e8]
ISENTROPIC_START = 1e5  # Pa: start pressure of the isentropic end temperatures

_cache = {}


def water(p, T):
    """IAPWS-95 state of liquid water at p [Pa], T [degC], cached."""
    key = (p, T)
    if key not in _cache:
        _cache[key] = IAPWS95(T=T + T0K, P=p / 1e6)
    return _cache[key]


def props(p, T):
    w = water(p, T)
    return {
        "v": 1.0 / w.rho, "rho": w.rho, "cp": w.cp * 1e3, "cv": w.cv * 1e3, "mu": w.mu,
        "lam": w.k, "alpha": w.alfav, "KT": 1e6 / w.kappa, "c": w.w, "h": w.h * 1e3,
        "s": w.s * 1e3,
    }


def lstsq_fit(samples, monomials, target, value0):
    """Least squares of target - value0 in monomials dp^i dT^j (scaled)."""
    sp, st = 1e7, 10.0
    rows, rhs = [], []
    for (p, T), y in zip(samples, target):
        dp, dT = (p - P0) / sp, (T - T0) / st
        rows.append([dp ** i * dT ** j for i, j in monomials])
        rhs.append((y - value0) / value0)
    coef, *_ = np.linalg.lstsq(np.array(rows), np.array(rhs), rcond=None)
    # back to unscaled monomials, relative to value0
    return {m: c / (sp ** m[0] * st ** m[1]) for m, c in zip(monomials, coef)}


# ---------------------------------------------------------------------------
# Characteristic vector

V_TERMS = [(0, 1), (0, 2), (1, 0), (1, 1), (2, 0), (2, 1), (2, 2), (1, 2), (3, 0), (3, 1), (3, 2)]
MU_TERMS = [(1, 0), (1, 1), (0, 1), (0, 2), (2, 0), (2, 1), (2, 2), (1, 2), (3, 0), (3, 1),
            (3, 2), (0, 3), (1, 3), (2, 3), (3, 3)]
CP_TERMS = [(0, 1), (0, 2), (1, 0), (1, 1), (2, 0), (2, 1), (3, 0), (3, 1), (4, 0), (4, 1)]
LAM_TERMS = [(0, 1), (0, 2), (1, 0), (1, 1), (2, 0), (2, 1), (2, 2), (1, 2), (3, 0), (3, 1),
             (3, 2)]


def fit_volume(samples, pr, ref):
    """v - vs0 in V_TERMS by least squares on v and (weighted 0.1) on dv/dp
    and dv/dT, which the bulk modulus and the expansion coefficient are."""
    sp, st, w = 1e7, 10.0, 0.1
    rows, rhs = [], []
    for (p, T), q in zip(samples, pr):
        dp, dT = (p - P0) / sp, (T - T0) / st
        rows.append([dp ** i * dT ** j for i, j in V_TERMS])
        rhs.append((q["v"] - ref["v"]) / ref["v"])
        dvdp = -q["v"] / q["KT"] * sp / ref["v"]
        scale = abs(dvdp) / w
        rows.append([(i * dp ** (i - 1) * dT ** j if i > 0 else 0.0) / scale for i, j in V_TERMS])
        rhs.append(dvdp / scale)
        dvdt = q["alpha"] * q["v"] * st / ref["v"]
        scale = 3e-4 * st / w
        rows.append([(j * dp ** i * dT ** (j - 1) if j > 0 else 0.0) / scale for i, j in V_TERMS])
        rhs.append(dvdt / scale)
    coef, *_ = np.linalg.lstsq(np.array(rows), np.array(rhs), rcond=None)
    return {m: c / (sp ** m[0] * st ** m[1]) for m, c in zip(V_TERMS, coef)}


def fit_characteristic():
    temps = [5.0 + 5.0 * k for k in range(19)]
    pres = [PMIN + (PMAX - PMIN) * k / 10 for k in range(11)] + [P0]
    samples = [(p, T) for T in temps for p in pres]
    pr = [props(p, T) for p, T in samples]
    ref = props(P0, T0)
    v = fit_volume(samples, pr, ref)
    # log10(mu / mu0) directly (not relative)
    sp, st = 1e7, 10.0
    rows = [[((p - P0) / sp) ** i * ((T - T0) / st) ** j for i, j in MU_TERMS] for p, T in samples]
    rhs = [math.log10(q["mu"] / ref["mu"]) for q in pr]
    coef, *_ = np.linalg.lstsq(np.array(rows), np.array(rhs), rcond=None)
    mu = {m: c / (sp ** m[0] * st ** m[1]) for m, c in zip(MU_TERMS, coef)}
    cp = lstsq_fit(samples, CP_TERMS, [q["cp"] for q in pr], ref["cp"])
    lam = lstsq_fit(samples, LAM_TERMS, [q["lam"] for q in pr], ref["lam"])
    return ref, v, mu, cp, lam


def air_and_vapour():
    """The gas and vapour entries with their sources."""
    sat20 = IAPWS95(T=T0 + T0K, x=1)
    sat5 = IAPWS95(T=TMIN + T0K, x=0)
    ref_air = Air(T=T0K, P=P0 / 1e6)
    air20 = Air(T=T0 + T0K, P=P0 / 1e6)
    # Air dissolved in water at 20 degC under 1 atm of moist air: mole
    # fractions x_i = y_i p_air / kH_i (IAPWS Henry's constants), the gas
    # volume at (101300 Pa, 0 degC) over gas plus liquid volume.
    composition = {"N2": 0.7812, "O2": 0.2096, "Ar": 0.0092}
    p_air = 0.101325 - sat20.P  # MPa
    x = sum(y * p_air / _Henry(T0 + T0K, gas) for gas, y in composition.items())
    n_gas = x / (1.0 - x)  # mol gas per mol water
    gas_volume = n_gas * 8.314462618 * T0K / P0
    water_volume = sat20.M * 1e-3 / water(P0, T0).rho
    xair = 100.0 * gas_volume / (gas_volume + water_volume)
    entries = [
        ("xair", xair, "%", "air dissolved at 20 degC under 1 atm of moist air, IAPWS Guideline "
         "on Henry's constants (2004), dry air N2 0.7812, O2 0.2096, Ar 0.0092 (Lemmon et al. "
         "2000); volume at 101300 Pa, 0 degC"),
        ("gamma", ref_air.cp / ref_air.cv, "", "cp/cv of air at 101300 Pa, 0 degC, Lemmon et "
         "al. (2000)"),
        ("muair", air20.mu, "Pa s", "air at 101300 Pa, 20 degC, Lemmon and Jacobsen (2004)"),
        ("pvaph", sat20.P * 1e6, "Pa", "saturation pressure of water at 20 degC, IAPWS-95"),
        ("pvapl", sat5.P * 1e6, "Pa", "saturation pressure at 5 degC, the lowest temperature "
         "of validity, IAPWS-95 (modelling choice: below it the liquid is taken as vapour)"),
        ("muvap", sat20.mu, "Pa s", "saturated vapour at 20 degC, IAPWS 2008 viscosity"),
        ("mvap", sat20.M, "g/mol", "molar mass of water, IAPWS-95"),
        ("rhoair", ref_air.rho, "kg/m3", "air at 101300 Pa, 0 degC, Lemmon et al. (2000)"),
        ("cpair", air20.cp * 1e3, "J/kg/K", "air at 101300 Pa, 20 degC, Lemmon et al. (2000)"),
        ("cpvap", sat20.cp * 1e3, "J/kg/K", "saturated vapour at 20 degC, IAPWS-95"),
        ("lambdaair", air20.k, "W/m/K", "air at 101300 Pa, 20 degC, Lemmon and Jacobsen "
         "(2004)"),
        ("lambdavap", sat20.k, "W/m/K", "saturated vapour at 20 degC, IAPWS 2011 thermal "
         "conductivity"),
    ]
    return entries


class Characteristic:
    """The polynomial laws of the library on the characteristic data."""

    def __init__(self, ref, v, mu, cp, lam):
        self.vs0, self.mu0, self.cp0, self.lam0 = ref["v"], ref["mu"], ref["cp"], ref["lam"]
        self.v = {m: c * self.vs0 for m, c in v.items()}
        self.mu = mu
        self.cp = {m: c * self.cp0 for m, c in cp.items()}
        self.lam = {m: c * self.lam0 for m, c in lam.items()}

    def volume(self, p, T):
        dp, dT = p - P0, T - T0
        return self.vs0 + sum(c * dp ** i * dT ** j for (i, j), c in self.v.items())

    def dvdp(self, p, T):
        dp, dT = p - P0, T - T0
        return sum(i * c * dp ** (i - 1) * dT ** j for (i, j), c in self.v.items() if i > 0)

    def dvdt(self, p, T):
        dp, dT = p - P0, T - T0
        return sum(j * c * dp ** i * dT ** (j - 1) for (i, j), c in self.v.items() if j > 0)

    def heat(self, p, T):
        dp, dT = p - P0, T - T0
        return self.cp0 + sum(c * dp ** i * dT ** j for (i, j), c in self.cp.items())

    def viscosity(self, p, T):
        dp, dT = p - P0, T - T0
        return self.mu0 * 10.0 ** sum(c * dp ** i * dT ** j for (i, j), c in self.mu.items())

    def conductivity(self, p, T):
        dp, dT = p - P0, T - T0
        return self.lam0 + sum(c * dp ** i * dT ** j for (i, j), c in self.lam.items())

    def enthalpy(self, p, T):
        """cp at P0 integrated in T, then v - T dv/dT integrated in p."""
        dT = T - T0
        c1, c2 = self.cp.get((0, 1), 0.0), self.cp.get((0, 2), 0.0)
        h = dT * (self.cp0 + dT * (c1 / 2 + dT * c2 / 3))
        K = T0 + T0K
        # coefficient of dp^(i+1) dT^m: ((1 - m) a_im - K (m + 1) a_i,m+1) / (i + 1)
        a = dict(self.v)
        a[(0, 0)] = self.vs0
        dp = p - P0
        for i in range(4):
            for m in range(3):
                coef = ((1 - m) * a.get((i, m), 0.0) - K * (m + 1) * a.get((i, m + 1), 0.0)) / (i + 1)
                h += coef * dp ** (i + 1) * dT ** m
        return h

    def entropy(self, p, T):
        dT = T - T0
        T0abs = T0 + T0K
        c1, c2 = self.cp.get((0, 1), 0.0), self.cp.get((0, 2), 0.0)
        s = (self.cp0 - c1 * T0abs + c2 * T0abs ** 2) * math.log((T + T0K) / T0abs) + dT * (
            c1 - c2 * T0abs + c2 * dT / 2)
        # minus the integral of dv/dT over p
        dp = p - P0
        s -= sum(j * c * dp ** (i + 1) / (i + 1) * dT ** (j - 1)
                 for (i, j), c in self.v.items() if j > 0)
        return s


def isentropic_end(law_entropy, p_start, T_start, p_end):
    """T_end with s(p_end, T_end) = s(p_start, T_start), by bisection."""
    target = law_entropy(p_start, T_start)
    lo, hi = T_start - 20.0, T_start + 20.0
    f = lambda T: law_entropy(p_end, T) - target
    flo, fhi = f(lo), f(hi)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        fm = f(mid)
        if (fm < 0) == (flo < 0):
            lo, flo = mid, fm
        else:
            hi, fhi = mid, fm
        if hi - lo < 1e-12:
            break
    return 0.5 * (lo + hi)


def iapws_isentropic_end(p_start, T_start, p_end):
    s = water(p_start, T_start).s
    w = IAPWS95(P=p_end / 1e6, s=s)
    return w.T - T0K


# ---------------------------------------------------------------------------
# Bode-type law

TAU0, TAUS = 323.15, 30.0  # B(T) handled as a cubic in (TK - TAU0) / TAUS


class Bode:
    def __init__(self, rhob, alph, A, bq):
        self.rhob, self.alph, self.A, self.bq = rhob, alph, A, list(bq)

    def B(self, T):
        t = (T + T0K - TAU0) / TAUS
        return self.bq[0] + t * (self.bq[1] + t * (self.bq[2] + t * self.bq[3]))

    def Bp(self, T):
        t = (T + T0K - TAU0) / TAUS
        return (self.bq[1] + t * (2 * self.bq[2] + 3 * self.bq[3] * t)) / TAUS

    def N(self, T):
        return self.rhob * (1 - self.alph * (T + T0K))

    def rho(self, p, T):
        return self.N(T) / (1 - self.A * math.log1p((p - BODE_P0) / self.B(T)))

    def drhodp(self, p, T):
        x, B = p - BODE_P0, self.B(T)
        L = 1 - self.A * math.log1p(x / B)
        return self.A * self.N(T) / ((B + x) * L * L)

    def drhodt(self, p, T):
        x, B = p - BODE_P0, self.B(T)
        L = 1 - self.A * math.log1p(x / B)
        return (-self.rhob * self.alph - self.N(T) * self.A * x * self.Bp(T) / (B * (B + x)) / L) / L

    def tk_coefficients(self):
        """B1..B4 of B = B1 + B2 TK + B3 TK^2 + B4 TK^3."""
        # t = (TK - TAU0) / TAUS = a TK + b
        a, b = 1 / TAUS, -TAU0 / TAUS
        q = self.bq
        # expand q0 + q1 t + q2 t^2 + q3 t^3
        B = [0.0, 0.0, 0.0, 0.0]
        for k, c in enumerate(q):
            # (a TK + b)^k
            for r in range(k + 1):
                B[r] += c * math.comb(k, r) * a ** r * b ** (k - r)
        return B


def fit_bode():
    temps = [BODE_TMIN + 5.0 * k for k in range(13)]
    pres = [BODE_PMIN + (BODE_PMAX - BODE_PMIN) * k / 10 for k in range(11)]
    samples = [(p, T) for T in temps for p in pres]
    rho = np.array([props(p, T)["rho"] for p, T in samples])
    KT = np.array([props(p, T)["KT"] for p, T in samples])
    # first guesses: N linear in T at BODE_P0, B = A K_T at BODE_P0
    r0 = np.array([props(BODE_P0, T)["rho"] for T in temps])
    slope, intercept = np.polyfit(np.array(temps) + T0K, r0, 1)
    rhob, alph, A = intercept, -slope / intercept, 0.09
    tt = (np.array(temps) + T0K - TAU0) / TAUS
    bq = np.polyfit(tt, A * np.array([props(BODE_P0, T)["KT"] for T in temps]), 3)[::-1]
    x = np.array([rhob, alph * 1e4, A * 10, bq[0] / 1e8, bq[1] / 1e8, bq[2] / 1e8, bq[3] / 1e8])

    def law(x):
        return Bode(x[0], x[1] * 1e-4, x[2] / 10, [c * 1e8 for c in x[3:]])

    K0 = [props(BODE_P0, T)["KT"] for T in temps]

    def residuals(x):
        b = law(x)
        r1 = [(b.rho(p, T) - r) / r for (p, T), r in zip(samples, rho)]
        r2 = [(b.rho(p, T) / b.drhodp(p, T) - k) / k for (p, T), k in zip(samples, KT)]
        # The bulk modulus at p0 weighs more: with the speed of sound there
        # it gives the heat capacity.
        r3 = [(b.rho(BODE_P0, T) / b.drhodp(BODE_P0, T) - k) / k for T, k in zip(temps, K0)]
        return np.array(r1 + [0.05 * e for e in r2] + [0.5 * e for e in r3])

    lam = 1e-3
    r = residuals(x)
    for _ in range(200):
        J = np.empty((len(r), len(x)))
        for k in range(len(x)):
            h = 1e-7 * max(abs(x[k]), 1e-3)
            xp = x.copy()
            xp[k] += h
            J[:, k] = (residuals(xp) - r) / h
        g = J.T @ r
        H = J.T @ J
        step = np.linalg.solve(H + lam * np.diag(np.diag(H)), -g)
        rn = residuals(x + step)
        if rn @ rn < r @ r:
            x, r = x + step, rn
            lam = max(lam / 10, 1e-12)
            if np.max(np.abs(step)) < 1e-13 * max(1.0, np.max(np.abs(x))):
                break
        else:
            lam *= 10
            if lam > 1e12:
                break
    b = law(x)
    # heat capacity and speed of sound at BODE_P0, quadratic in T - BODE_T0
    ts = [BODE_TMIN + 2.5 * k for k in range(25)]
    dts = np.array(ts) - BODE_T0
    cp = np.polyfit(dts, [props(BODE_P0, T)["cp"] for T in ts], 2)[::-1]
    c = np.polyfit(dts, [props(BODE_P0, T)["c"] for T in ts], 2)[::-1]
    return b, cp, c


def bode_cp(b, cpq, p, T):
    """The library's cp of the polynomial form: cp at BODE_P0 plus the
    pressure correction -TK F(p - p0), F the integral from p0 of d2v/dT2,
    v = L / N (closed form)."""
    dT = T - BODE_T0
    cp0 = cpq[0] + dT * (cpq[1] + dT * cpq[2])
    TK = T + T0K
    A, B, N, Nt = b.A, b.B(T), b.N(T), -b.rhob * b.alph
    t = (TK - TAU0) / TAUS
    Bp = b.Bp(T)
    Bpp = (2 * b.bq[2] + 6 * b.bq[3] * t) / TAUS ** 2
    X = p - BODE_P0
    ln = math.log1p(X / B)
    I0 = X * (1 + A) - A * (B + X) * ln
    I1 = A * Bp * (X / B - ln)
    I2 = A * Bpp * (X / B - ln) - A * Bp * Bp * X * X / (B * B * (B + X))
    F = I2 / N - 2 * Nt * I1 / N ** 2 + 2 * Nt * Nt * I0 / N ** 3
    return cp0 - TK * F


# ---------------------------------------------------------------------------
# Vapour-pressure laws

IF97_N = [0.11670521452767e4, -0.72421316703206e6, -0.17073846940092e2, 0.12020824702470e5,
          -0.32325550322333e7, 0.14915108613530e2, -0.48232657361591e4, 0.40511340542057e6,
          -0.23855557567849, 0.65017534844798e3]


def if97_expression():
    """The IF97 saturation pressure p(T) [barA] as an expression of T [degC]:
    p = 10 (2C / (-B + sqrt(B^2 - 4AC)))^4 MPa-to-bar, theta = TK + n9 / (TK - n10),
    A = theta^2 + n1 theta + n2, B = n3 theta^2 + n4 theta + n5,
    C = n6 theta^2 + n7 theta + n8."""
    n = ["%.14e" % c for c in IF97_N]
    th = "((T + 273.15) + (%s) / ((T + 273.15) - (%s)))" % (n[8], n[9])
    A = "(%s^2 + (%s) * %s + (%s))" % (th, n[0], th, n[1])
    B = "((%s) * %s^2 + (%s) * %s + (%s))" % (n[2], th, n[3], th, n[4])
    C = "((%s) * %s^2 + (%s) * %s + (%s))" % (n[5], th, n[6], th, n[7])
    return "10 * (2 * %s / (-%s + sqrt(%s^2 - 4 * %s * %s)))^4" % (C, B, B, A, C)


def if97_check(T):
    """The expression above evaluated in Python, to check it."""
    n = IF97_N
    TK = T + T0K
    th = TK + n[8] / (TK - n[9])
    A = th * th + n[0] * th + n[1]
    B = n[2] * th * th + n[3] * th + n[4]
    C = n[5] * th * th + n[6] * th + n[7]
    return 10 * (2 * C / (-B + math.sqrt(B * B - 4 * A * C))) ** 4


# ---------------------------------------------------------------------------
# Output

def fmt(x):
    return "%.17g" % x


def max_rel(pairs):
    return max(abs(a - b) / abs(b) for a, b in pairs)


def max_abs(pairs):
    return max(abs(a - b) for a, b in pairs)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "libraries", "thermal_hydraulic", "data")
    os.makedirs(out, exist_ok=True)

    ref, v, mu, cp, lam = fit_characteristic()
    law = Characteristic(ref, v, mu, cp, lam)
    gas = air_and_vapour()

    # The characteristic vector (relative coefficients as the file holds them).
    vector = [0.0] * 71
    vector[0], vector[1], vector[2], vector[3] = T0, 20.0, P0, T0
    vector[4:8] = [ref["v"], ref["mu"], ref["cp"], ref["lam"]]
    vector[8:12] = [PMIN, PMAX, TMIN, TMAX]
    vector[12:17] = [v[(0, 1)], v[(0, 2)], v[(1, 0)], v[(1, 1)], v[(2, 0)]]
    vector[17:20] = [mu[(0, 1)], mu[(0, 2)], mu[(1, 0)]]
    vector[20:24] = [cp[(0, 1)], cp[(0, 2)], cp[(1, 1)], cp[(1, 0)]]
    vector[24:26] = [lam[(0, 1)], lam[(0, 2)]]
    vector[26:32] = [v[(2, 1)], v[(2, 2)], v[(1, 2)], v[(3, 0)], v[(3, 1)], v[(3, 2)]]
    vector[32] = mu[(1, 1)]
    vector[33:44] = [mu[m] for m in [(2, 0), (2, 1), (2, 2), (1, 2), (3, 0), (3, 1), (3, 2),
                                     (0, 3), (1, 3), (2, 3), (3, 3)]]
    vector[44:53] = [lam[m] for m in [(1, 0), (1, 1), (2, 0), (2, 1), (2, 2), (1, 2), (3, 0),
                                      (3, 1), (3, 2)]]
    vector[53:59] = [cp[m] for m in [(2, 0), (2, 1), (3, 0), (3, 1), (4, 0), (4, 1)]]
    vector[59:71] = [e[1] for e in gas]
    names = (["ambt", "degree", "p0", "t0", "vs0", "mu0", "cp0", "lam0", "pmin", "pmax", "tmin",
              "tmax", "vst/vs0", "vst2/vs0", "vsp/vs0", "vspt/vs0", "vsp2/vs0", "mut", "mut2",
              "mup", "cpt/cp0", "cpt2/cp0", "cppt/cp0", "cpp/cp0", "lamt/lam0", "lamt2/lam0",
              "vsp2t/vs0", "vsp2t2/vs0", "vspt2/vs0", "vsp3/vs0", "vsp3t/vs0", "vsp3t2/vs0",
              "mupt"] +
             ["mup2", "mup2t", "mup2t2", "mupt2", "mup3", "mup3t", "mup3t2", "mut3", "mupt3",
              "mup2t3", "mup3t3"] +
             [n + "/lam0" for n in ["lamp", "lampt", "lamp2", "lamp2t", "lamp2t2", "lampt2",
                                    "lamp3", "lamp3t", "lamp3t2"]] +
             [n + "/cp0" for n in ["cpp2", "cpp2t", "cpp3", "cpp3t", "cpp4", "cpp4t"]] +
             [e[0] for e in gas])

    grid = [(p, T) for T in REF_T for p in REF_P]
    char_grid = [(p, T) for p, T in grid if p <= PMAX]
    bode_grid = [(p, T) for p, T in grid if BODE_TMIN <= T <= BODE_TMAX]

    def law_props(p, T):
        rho = 1 / law.volume(p, T)
        K = -1 / (rho * law.dvdp(p, T))
        a = rho * law.dvdt(p, T)
        c_p = law.heat(p, T)
        gam = c_p / (c_p - a * a * K * (T + T0K) / rho)
        return {"rho": rho, "KT": K, "alpha": a, "cp": c_p, "mu": law.viscosity(p, T),
                "lam": law.conductivity(p, T), "gamma": gam, "c": math.sqrt(gam * K / rho)}

    char_err = {}
    for key in ["rho", "KT", "alpha", "cp", "mu", "lam", "c"]:
        if key == "alpha":
            char_err[key] = max_abs([(law_props(p, T)[key], props(p, T)[key]) for p, T in char_grid])
        else:
            char_err[key] = max_rel([(law_props(p, T)[key], props(p, T)[key]) for p, T in char_grid])
    char_err["gamma"] = max_rel([(law_props(p, T)["gamma"], props(p, T)["cp"] / props(p, T)["cv"])
                                 for p, T in char_grid])
    h0, s0 = law.enthalpy(P0, T0), law.entropy(P0, T0)
    ih0, is0 = props(P0, T0)["h"], props(P0, T0)["s"]
    char_err["dh"] = max_abs([(law.enthalpy(p, T) - h0, props(p, T)["h"] - ih0) for p, T in char_grid])
    char_err["ds"] = max_abs([(law.entropy(p, T) - s0, props(p, T)["s"] - is0) for p, T in char_grid])
    char_err["Tend"] = max_abs([(isentropic_end(law.entropy, ISENTROPIC_START, T, p),
                                 iapws_isentropic_end(ISENTROPIC_START, T, p)) for p, T in char_grid])

    with open(os.path.join(out, "water_characteristic.data"), "w") as f:
        f.write("# Table format: 0D\n")
        f.write("# Characteristic data of liquid water for the thermal-hydraulic fluids: the\n")
        f.write("# 71 values in the order of the fluid registration, format 20, definition\n")
        f.write("# point 101300 Pa and 20 degC, valid 5-95 degC and 1e5-5e7 Pa.\n")
        f.write("# Written by: %s (iapws %s, numpy %s)\n" % (COMMAND, iapws.__version__, np.__version__))
        f.write("# Least-squares fits to IAPWS-95 (v with dv/dp and dv/dT weighted 0.1, cp),\n")
        f.write("# IAPWS 2008 (log10 mu) and IAPWS 2011 (lambda) on 19 x 12 points of\n")
        f.write("# 5-95 degC, 1e5-5e7 Pa. Largest deviations\n")
        f.write("# of the library's laws from IAPWS-95 on the reference grid of\n")
        f.write("# water_reference.data (p <= 5e7 Pa), relative unless a unit is given:\n")
        for key in ["rho", "KT", "cp", "mu", "lam", "gamma", "c"]:
            f.write("#   error %s %s\n" % (key, fmt(char_err[key])))
        f.write("#   error alpha %s 1/K\n" % fmt(char_err["alpha"]))
        f.write("#   error dh %s J/kg (h(p, T) - h(101300 Pa, 20 degC))\n" % fmt(char_err["dh"]))
        f.write("#   error ds %s J/kg/K (s(p, T) - s(101300 Pa, 20 degC))\n" % fmt(char_err["ds"]))
        f.write("#   error Tend %s K (isentropic end temperature from 1e5 Pa)\n" % fmt(char_err["Tend"]))
        f.write("# Gas and vapour entries and their sources:\n")
        for name, value, unit, source in gas:
            f.write("#   %s = %s %s: %s\n" % (name, fmt(value), unit, source))
        for value, name in zip(vector, names):
            f.write("%s %s\n" % (fmt(value), name))

    bode, cpq, cq = fit_bode()
    B = bode.tk_coefficients()

    def bode_props(p, T):
        rho = bode.rho(p, T)
        return {"rho": rho, "KT": rho / bode.drhodp(p, T), "alpha": -bode.drhodt(p, T) / rho}

    bode_err = {
        "rho": max_rel([(bode_props(p, T)["rho"], props(p, T)["rho"]) for p, T in bode_grid]),
        "KT": max_rel([(bode_props(p, T)["KT"], props(p, T)["KT"]) for p, T in bode_grid]),
        "alpha": max_abs([(bode_props(p, T)["alpha"], props(p, T)["alpha"]) for p, T in bode_grid]),
        "cp": max_rel([(bode_cp(bode, cpq, p, T), props(p, T)["cp"]) for p, T in bode_grid]),
    }
    ts = [BODE_TMIN + 2.5 * k for k in range(25)]
    sound_err = max_rel([(cq[0] + (T - BODE_T0) * (cq[1] + (T - BODE_T0) * cq[2]),
                          props(BODE_P0, T)["c"]) for T in ts])
    with open(os.path.join(out, "water_bode.data"), "w") as f:
        f.write("# Bode-type law (type 2) of liquid water for the thermal-hydraulic fluids:\n")
        f.write("# rho = rhob (1 - alph TK) / (1 - A ln(1 + (p - p0) / B)), B = B1 + B2 TK +\n")
        f.write("# B3 TK^2 + B4 TK^3, fitted by least squares to the IAPWS-95 density and\n")
        f.write("# isothermal bulk modulus (weighted 0.05; 0.5 at p0) on 13 x 11 points of\n")
        f.write("# 20-80 degC, 1e5-1e8 Pa. Heat capacity and speed of sound: quadratic\n")
        f.write("# least-squares fits in T - T0 to IAPWS-95 at p0 on 25 points of 20-80 degC.\n")
        f.write("# Written by: %s (iapws %s, numpy %s)\n" % (COMMAND, iapws.__version__, np.__version__))
        f.write("# Largest deviations from IAPWS-95 on the reference grid of\n")
        f.write("# water_reference.data (20-80 degC, 1e5-1e8 Pa), relative unless a unit is given:\n")
        f.write("#   error rho %s\n" % fmt(bode_err["rho"]))
        f.write("#   error KT %s\n" % fmt(bode_err["KT"]))
        f.write("#   error alpha %s 1/K\n" % fmt(bode_err["alpha"]))
        f.write("#   error cp %s (heat-capacity form)\n" % fmt(bode_err["cp"]))
        f.write("#   error sound %s (speed of sound at p0)\n" % fmt(sound_err))
        f.write("# Lines: a key and its values.\n")
        f.write("point %s\n" % " ".join(fmt(x) for x in [BODE_P0, BODE_T0, BODE_PMIN, BODE_PMAX,
                                                           BODE_TMIN, BODE_TMAX]))
        f.write("law %s\n" % " ".join(fmt(x) for x in [bode.rhob, bode.alph, bode.A] + B))
        f.write("cp %s\n" % " ".join(fmt(x) for x in cpq))
        f.write("sound %s\n" % " ".join(fmt(x) for x in cq))
        for key in ["rho", "KT", "alpha", "cp"]:
            f.write("error %s %s\n" % (key, fmt(bode_err[key])))
        f.write("error sound %s\n" % fmt(sound_err))

    expression = if97_expression()
    for T in [0.0, 20.0, 50.0, 100.0]:
        assert abs(if97_check(T) - 10 * _PSat_T(T + T0K)) < 1e-12 * 10 * _PSat_T(T + T0K)
    with open(os.path.join(out, "water_pvaph.expr"), "w") as f:
        f.write(expression + "\n")
    with open(os.path.join(out, "water_pvapl.data"), "w") as f:
        f.write("# Table format: 1D\n")
        f.write("# table_unit = barA\n")
        f.write("# axis1_unit = degC\n")
        f.write("# Half the saturation pressure of water (IAPWS-IF97 region 4 equation) against\n")
        f.write("# the temperature: a low vapour-pressure law (modelling choice).\n")
        f.write("# Written by: %s (iapws %s, numpy %s)\n" % (COMMAND, iapws.__version__, np.__version__))
        for k in range(41):
            T = 2.5 * k
            f.write("%s %s\n" % (fmt(T), fmt(5.0 * _PSat_T(T + T0K))))

    with open(os.path.join(out, "water_reference.data"), "w") as f:
        f.write("# IAPWS-95 properties of liquid water (viscosity IAPWS 2008, conductivity\n")
        f.write("# IAPWS 2011) on a grid of temperatures and pressures.\n")
        f.write("# Written by: %s (iapws %s, numpy %s)\n" % (COMMAND, iapws.__version__, np.__version__))
        f.write("# Columns: T [degC], p [Pa], rho [kg/m3], cp, cv [J/kg/K], mu [Pa s],\n")
        f.write("# lambda [W/m/K], alpha [1/K], KT [Pa], c [m/s], dh = h(p, T) - h(101300 Pa,\n")
        f.write("# 20 degC) [J/kg], ds likewise [J/kg/K], Tend [degC]: the temperature after an\n")
        f.write("# isentropic change from (1e5 Pa, T) to p.\n")
        for p, T in grid:
            q = props(p, T)
            row = [T, p, q["rho"], q["cp"], q["cv"], q["mu"], q["lam"], q["alpha"], q["KT"], q["c"],
                   q["h"] - ih0, q["s"] - is0, iapws_isentropic_end(ISENTROPIC_START, T, p)]
            f.write(" ".join(fmt(x) for x in row) + "\n")


if __name__ == "__main__":
    main()
