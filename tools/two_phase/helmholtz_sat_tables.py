#!/usr/bin/env python3
"""The saturation tables of the Helmholtz slots and predefined mixtures.

One table per Helmholtz slot (0-46) and per predefined mixture (0-3): rows of
(T in K, bubble pressure in Pa, dew pressure in Pa, saturated liquid volume,
saturated vapour volume in m3/kg) at the listed temperatures, closed by the
listed critical point (T_c in K, p_c in kPa, rho_c in mol/l) kept beside it.

Pure slots: converged phase equilibrium of the slot's equation (equal
pressure and Gibbs energy of both phases to 1e-12 relative to p and R T),
solved in double precision from the lowest temperature upwards and again
with mpmath (40 digits) near the critical point or wherever double precision
does not reach the tolerance. The equation is evaluated with the reducing
state, gas constant and molar mass of the catalogue variant that uses the
slot (the property block the library evaluates it with).

Blends with a temperature glide (mixtures 0-3, and the pseudo-pure blend
slots 33 and 34 of the same blends as mixtures 1 and 0): bubble and dew
pressures from the published multi-fluid mixture model of the blend
(mixtures_source.json, helmholtz_glide.py); the liquid density at the
bubble pressure and the vapour density at the dew pressure from the block's
own equation. A table stops at the first row where either has no solution
(noted). Blend slots 32 and 35 have no published pair data: their bubble and
dew pressures are the equation's own phase equilibrium (noted).

Writes libraries/two_phase/generated/helmholtz_sat_tables.cpp. Called by
the main fluids generator (generate()); command line of its own:

    python3 tools/two_phase/helmholtz_sat_tables.py [--data DIR] [--out DIR]
            [--slots 3,11] [--jobs N]

A row the equation cannot solve is a data error (exit status 2).
"""
import math
import os
import sys

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import helmholtz_eos_info as eos  # noqa: E402
import helmholtz_glide as glide  # noqa: E402
import helmholtz_ref as ref  # noqa: E402
from fluids_common import (DEFAULT_DATA, DEFAULT_OUT, file_digests, provenance,  # noqa: E402
                           run_generator, write_generated)
from fluids_common import cpp_number as _num  # noqa: E402

OUTPUT_NAME = "helmholtz_sat_tables.cpp"
COMMAND = "python3 tools/two_phase/helmholtz_sat_tables.py"
TOLERANCE = 1e-12
MP_DIGITS = 40

# Listed tables: slot -> (name, rows, first T, last T, steps, T_c (K), p_c (kPa),
# rho_c (mol/l)). Several steps: the coarse step first, the finer ones next to
# the critical point.
PURE_TABLES = {
    0: ("data_PH2", 192, 13.8, 32.9, [0.1], 32.938, 1283.77, 15.6173762),
    1: ("data_H2", 190, 14, 32.9, [0.1], 33.19, 1315, 15.6173762),
    2: ("data_He", 302, 2.18, 5.19, [0.01], 5.1953, 227.46, 17.399),
    3: ("data_R134a_h01", 407, 170, 373, [0.5], 374.21, 4059.28, 5.017053),
    4: ("data_R134a_sh01", 407, 170, 373, [0.5], 374.18, 4056.3, 4.9788302),
    5: ("data_r134a", 409, 170, 374, [0.5], 374.179, 4056, 5.0308),
    6: ("data_CO2", 350, 216.75, 304, [0.25], 304.1282, 7377.3, 10.624858),
    7: ("data_co2", 175, 217, 304, [0.5], 304.21, 7384.325, 10.6),
    8: ("data_O2", 201, 54.5, 154.5, [0.5], 154.581, 5043, 13.63),
    9: ("data_CH4", 200, 91, 190.5, [0.5], 190.53, 4597.97, 10.15),
    10: ("data_NH3", 420, 195.5, 405, [0.5], 405.4, 11333, 13.2117771543124),
    11: ("data_H2O", 748, 273.5, 647, [0.5], 647.096, 22064, 17.87371609),
    12: ("data_N2", 125, 64, 126, [0.5], 126.192, 3395.8, 11.1839),
    13: ("data_n2", 252, 63.25, 126, [0.25], 126.26, 3399.08, 13.3630620956),
    14: ("data_ETHANOL", 528, 250.3, 513.8, [0.5], 513.9, 6154.4, 5.991),
    15: ("data_ETHYLENE", 357, 104, 282, [0.5], 282.35, 5042, 7.6367006),
    16: ("data_R22", 507, 116, 369, [0.5], 369.28, 4988.5, 6.013716),
    17: ("data_R32", 430, 136.5, 351, [0.5], 351.255, 5782, 8.1500846),
    18: ("data_R123", 582, 166, 456.5, [0.5], 456.831, 3661.8, 3.596417),
    19: ("data_R125", 333, 173, 339, [0.5], 339.165, 3629, 4.7324657),
    20: ("data_R143A", 369, 161.5, 345.5, [0.5], 345.857, 3761, 5.12845),
    21: ("data_R152a", 462, 155.8, 386.3, [0.5], 386.411, 4516.75, 5.57145),
    22: ("data_R236ea", 341, 242, 412, [0.5], 412.44, 3501.98, 3.70302),
    23: ("data_R236FA", 437, 180, 398, [0.5], 398.07, 3200, 3.626),
    24: ("data_R245fa", 512, 171.5, 427, [0.5], 427.16, 3651, 3.85),
    25: ("data_PROPANE", 569, 85.5, 369.5, [0.5], 369.825, 4247.09, 4.9551406693),
    26: ("data_R290", 569, 85.8, 369.8, [0.5], 369.85, 4247.66, 5),
    27: ("data_r600a", 588, 114, 407.5, [0.5], 407.85, 3640, 3.86),
    28: ("data_HEPTANE", 715, 183, 540, [0.5], 540.13, 2736, 2.315323),
    29: ("data_Iso_Octane_h02", 756, 166, 543.5, [0.5], 544, 2572, 2.12),
    30: ("data_DODECANE", 789, 264, 658, [0.5], 658.1, 1817, 1.33),
    31: ("data_1234yf", 511, 240, 367.5, [0.25], 367.85, 3382, 4.191438242),
    32: ("data_R404A", 291, 200, 345, [0.5], 345.27, 3734.8, 4.94),
    33: ("data_R407C", 319, 200.15, 358.9, [0.5, 0.25], 359.345, 4631.7, 5.26),
    34: ("data_R410a", 289, 200, 344, [0.5], 344.494, 4901.2, 6.324),
    35: ("data_R507A", 288, 200, 343.5, [0.5], 343.765, 3704.9, 4.964),
    36: ("data_XENON", 125, 170, 286.8, [1, 0.1], 289.74, 5821, 11),
    37: ("data_R1234ze", 729, 200, 382, [0.25], 382.513, 3634.9, 4.29),
    38: ("data_H2O2", 911, 272.94, 727.94, [0.5], 727.983243473, 16201.745194, 13.6184747145),
    39: ("data_R1233zd", 972, 195.95, 438.7, [0.25], 438.75, 3572.6, 3.67),
    40: ("data_Novec649", 1108, 165, 441.75, [0.25], 441.81, 1869, 1.92),
    41: ("data_r125", 637, 180, 339, [0.25], 339.165, 3629, 4.7324657),
    42: ("data_C5H10", 1327, 180, 511.5, [0.25], 511.72, 4571.2, 3.82),
    43: ("data_R1234yf", 552, 230, 367.75, [0.25], 367.85, 3382, 4.17),
    44: ("data_R236ea_h2", 341, 242, 412, [0.5], 412.44, 3420, 3.71616644),
    45: ("data_n2_H2", 126, 63.5, 126, [0.5], 126.192, 3395.8, 11.1839),
    46: ("data_KRYPTON", 374, 116, 209.25, [0.25], 209.48, 5525, 10.85),
}
MIXTURE_TABLES = {
    0: ("data_R410A_mix", 289, 200, 344, [0.5], 344.49, 4901.2, 6.325237719),
    1: ("data_R407C_mix", 319, 200, 359, [0.5], 359.29, 4639.4, 6.325237719),
    2: ("data_R444A_mix", 876, 160, 374.21, [0.25, 0.03, 0.01], 374.5967, 4237.6, 4.726380532),
    3: ("data_R445A_mix", 833, 200, 377.6, [0.25, 0.05], 378.2, 4593.05, 4.555722443),
}


# Helmholtz slots of the components of the four mixtures (the variants the
# catalogue gives its component blocks).
MIXTURE_SLOTS = {0: [41, 17], 1: [41, 17, 3], 2: [17, 21, 37], 3: [6, 3, 37]}
# Blend slots whose bubble and dew pressures come from a mixture's model.
GLIDE_FROM_MIXTURE = {33: 1, 34: 0}


class DataError(Exception):
    """A table the data or the equation cannot give."""


def temperatures(rows, first, last, steps, name=""):
    """The listed temperatures: with one step an even grid; with several,
    the coarse steps first and the finer ones next to the critical point,
    each step count chosen so that the row count and both ends hold (the
    finest step taking as few rows as the ends allow)."""
    span = last - first
    if len(steps) == 1:
        n = round(span / steps[0])
        if n + 1 != rows or abs(n * steps[0] - span) > 1e-9:
            raise DataError("%s: %d rows do not fit %g to %g by %g" % (name, rows, first, last, steps[0]))
        counts = [n]
    else:
        counts = _step_counts(rows - 1, span, steps, name)
    ts, k = [first], 0
    for step, count in zip(steps, counts):
        for _ in range(count):
            k += 1
            ts.append(ts[-1] + step)
    ts = [round(t, 10) for t in ts]
    if len(ts) != rows or abs(ts[-1] - last) > 1e-9:
        raise DataError("%s: the grid ends at %r, not %r" % (name, ts[-1], last))
    ts[-1] = last
    return ts


def _step_counts(intervals, span, steps, name):
    """Counts of each step (coarse to fine) summing to `intervals` intervals
    and `span` K; among the solutions the one with the fewest fine steps."""
    best = None
    if len(steps) == 2:
        a, b = steps
        for nb in range(intervals + 1):
            na = intervals - nb
            if abs(na * a + nb * b - span) < 1e-7:
                best = [na, nb]
                break
    elif len(steps) == 3:
        a, b, c = steps
        for nc in range(intervals + 1):
            for nb in range(intervals - nc + 1):
                na = intervals - nb - nc
                if abs(na * a + nb * b + nc * c - span) < 1e-7:
                    best = [na, nb, nc]
                    break
            if best:
                break
    if best is None:
        raise DataError("%s: no split of %d intervals into steps %r covers %g K"
                        % (name, intervals, steps, span))
    return best


# ---- the equation of a property block ------------------------------------------

class BlockEquation:
    """A slot evaluated as the library evaluates it on its property block:
    A(rho, T) = T alpha(delta, tau) with the block's base change; rho in
    kg/m3. Types 2 (scaling) and 4 (general corresponding states)."""

    def __init__(self, eq, block):
        self.eq = eq
        self.type = eq.base_change
        self.block = block
        self.R = 1000.0 * block["R"] / block["M"]  # J/(kg K)
        if self.type == 2:
            self.sigma = 1.0 / (block["rho_red"] * block["M"])
            self.T_red = block["T_red"]
        elif self.type == 4:
            self.K = block["ref_T_red"]
            self.m = 1.0 / (block["ref_rho_red"] * block["M"])
        else:
            raise DataError("base-change type %d has no table" % self.type)

    def alphas(self, delta, tau, lib):
        """alpha, a_d, a_t, a_dd, a_tt, a_dt."""
        exp, log = lib.exp, lib.log
        a = ad = at = add = att = adt = 0
        ld, lt = log(delta), log(tau)
        for (N, t, d, l) in self.eq.terms:
            if l == 0:
                H = N * exp(t * lt + d * ld)
                E, El = 0, 0
            else:
                dl = exp(l * ld)
                H = N * exp(t * lt + d * ld - dl)
                E, El = l * dl, l * l * dl
            D1 = (d - E) / delta
            D2 = ((d - E) * (d - 1 - E) - El) / (delta * delta)
            a += H
            ad += H * D1
            at += H * t / tau
            add += H * D2
            att += H * t * (t - 1) / (tau * tau)
            adt += H * D1 * t / tau
        for (N, t, d, ea, eb, eta, beta, gam, eps) in self.eq.gauss:
            x, y = delta - eps, tau - gam
            G = N * exp(t * lt + d * ld - eta * x ** ea - beta * y ** eb)
            D1 = d / delta - ea * eta * x ** (ea - 1)
            D2 = -d / (delta * delta) - (ea * (ea - 1) * eta * x ** (ea - 2) if ea != 1 else 0)
            T1 = t / tau - eb * beta * y ** (eb - 1)
            T2 = -t / (tau * tau) - (eb * (eb - 1) * beta * y ** (eb - 2) if eb != 1 else 0)
            a += G
            ad += G * D1
            at += G * T1
            add += G * (D2 + D1 * D1)
            att += G * (T2 + T1 * T1)
            adt += G * D1 * T1
        return a, ad, at, add, att, adt

    def energy(self, rho, T, lib):
        """A, A_rho, A_rhorho at (rho, T)."""
        if self.type == 2:
            s = self.sigma
            a, ad, _, add, _, _ = self.alphas(rho * s, self.T_red / T, lib)
            return T * a, T * s * ad, T * s * s * add
        P = self.eq.shape["P"]
        G = self.eq.shape["G"]
        lnT = lib.log(T)
        shape = P[G - 3] + P[G - 2] * lnT + P[G - 1] * T
        D = P[2] + P[3] * lnT + P[4] * T + P[5] * rho
        F = 1 / (P[0] + P[1] * T)
        delta, tau = self.m * rho * shape, self.K * F * D
        d_rho, t_rho = self.m * shape, self.K * F * P[5]
        a, ad, at, add, att, adt = self.alphas(delta, tau, lib)
        return (T * a, T * (at * t_rho + ad * d_rho),
                T * (att * t_rho * t_rho + 2 * adt * t_rho * d_rho + add * d_rho * d_rho))

    def jk(self, rho, T, lib):
        """J = p/(R T), K = g/(R T) up to a function of T, and their rho-derivatives."""
        A, A1, A2 = self.energy(rho, T, lib)
        J = rho + rho * rho * A1 / T
        K = lib.log(rho) + (A + rho * A1) / T
        J1 = 1 + (2 * rho * A1 + rho * rho * A2) / T
        K1 = 1 / rho + (2 * A1 + rho * A2) / T
        return J, K, J1, K1

    def pressure(self, rho, T, lib=math):
        return self.R * T * self.jk(rho, T, lib)[0]


class _Lib:
    exp = staticmethod(math.exp)
    log = staticmethod(math.log)


class _MpLib:
    exp = staticmethod(mp.exp)
    log = staticmethod(mp.log)


def equilibrium(be, T, rho_l, rho_v, lib, tol, passes=60):
    """Newton on equal J and K at T from (rho_l, rho_v); returns (rho_l,
    rho_v, converged)."""
    for _ in range(passes):
        Jl, Kl, Jl1, Kl1 = be.jk(rho_l, T, lib)
        Jv, Kv, Jv1, Kv1 = be.jk(rho_v, T, lib)
        F1, F2 = Jv - Jl, Kv - Kl
        if abs(F1) <= tol * abs(Jl) and abs(F2) <= tol:
            return rho_l, rho_v, True
        det = -Jv1 * Kl1 + Jl1 * Kv1
        if det == 0:
            return rho_l, rho_v, False
        # [Jv1 -Jl1; Kv1 -Kl1] [dv; dl] = -[F1; F2]
        dv = (-F1 * -Kl1 - (-Jl1) * -F2) / det
        dl = (Jv1 * -F2 - Kv1 * -F1) / det
        lam = 1
        while lam > 1e-6:
            nl, nv = rho_l + lam * dl, rho_v + lam * dv
            if nl > 0 and nv > 0 and nv < nl:
                break
            lam /= 2
        rho_l, rho_v = rho_l + lam * dl, rho_v + lam * dv
    Jl, Kl, _, _ = be.jk(rho_l, T, lib)
    Jv, Kv, _, _ = be.jk(rho_v, T, lib)
    return rho_l, rho_v, abs(Jv - Jl) <= tol * abs(Jl) and abs(Kv - Kl) <= tol


def first_guess(be, T, rho_liquid):
    """Liquid density with p near 0 from a liquid-like start, and the ideal
    vapour of equal Gibbs energy."""
    rho = rho_liquid
    for _ in range(50):
        J, K, J1, _ = be.jk(rho, T, _Lib)
        if J1 <= 0:
            rho *= 1.05
            continue
        step = -J / J1
        rho = max(rho + step, 0.5 * rho)
        if abs(step) < 1e-12 * rho:
            break
    _, K, _, _ = be.jk(rho, T, _Lib)
    return rho, math.exp(K)


def pure_row(be, T, rho_l, rho_v, name):
    """One row (T, p, p, v_l, v_v) from start densities: Newton in double
    precision, then polished with mpmath (in double precision the liquid
    pressure is a difference of large numbers, good to about 1e-11 at low
    temperatures, and the Jacobian vanishes at the critical point).
    Returns (row, rho_l, rho_v)."""
    l, v, _ = equilibrium(be, T, rho_l, rho_v, _Lib, TOLERANCE)
    with mp.workdps(MP_DIGITS):
        lm, vm, ok = equilibrium(be, mp.mpf(T), mp.mpf(l), mp.mpf(v), _MpLib, mp.mpf(10) ** -22)
        if ok and vm < lm * (1 - mp.mpf(10) ** -9):
            l, v = float(lm), float(vm)
            p = float(be.R * T * be.jk(lm, mp.mpf(T), _MpLib)[0])
        else:
            ok = False
    if not ok:
        raise DataError("%s: no phase equilibrium at %r K (the equation's critical point lies "
                        "below it, or the iteration failed)" % (name, T))
    return (T, p, p, 1.0 / l, 1.0 / v), l, v


def pure_table(be, temps, rho_liquid_start, name):
    """Rows (T, p, p, v_l, v_v) of a pure slot along temps."""
    rows = []
    rho_l, rho_v = first_guess(be, temps[0], rho_liquid_start)
    history = []
    for T in temps:
        if len(history) >= 2:  # extrapolate along the curve
            (T1, l1, v1), (T2, l2, v2) = history[-2], history[-1]
            f = (T - T2) / (T2 - T1)
            rho_l, rho_v = l2 + f * (l2 - l1), v2 * (v2 / v1) ** f
        row, rho_l, rho_v = pure_row(be, T, rho_l, rho_v, name)
        rows.append(row)
        history.append((T, rho_l, rho_v))
    return rows


# ---- property blocks of the catalogue -----------------------------------------

def catalogue_blocks(data_dir):
    """Per Helmholtz slot the block data of the catalogue variant that uses it:
    dict(R, M, T_red, rho_red, rho_t, n_comp) and, for a corresponding-states
    slot, the reducing state of its reference block (ref_T_red, ref_rho_red)."""
    import gen_two_phase_data as cat
    data = cat.Data(data_dir)
    cp_filled = cat.build_cp_info(data)[1]
    info, status = cat.build_catalogue(data, cp_filled)
    variants = {}  # (code, rank) -> block dict
    for row, entry in enumerate(cat.CATALOGUE):
        r = info[row]
        n = int(r[0])
        for v in range(len(entry[2])):
            p = 2 * n + 4 + 19 * v
            code, rank = int(r[p]), int(r[p + 1])
            block = dict(row=row, variant=v + 1, available=bool(status[row][v]), n_comp=n,
                         comp_rows=[int(c) for c in r[1:1 + n]], comp_frac=list(r[1 + n:1 + 2 * n]),
                         M=r[2 * n + 1], R=r[p + 4],
                         T_t=r[p + 5], rho_t=r[p + 7], T_c=r[p + 8], p_c=r[p + 9], rho_c=r[p + 10],
                         T_red=r[p + 11], rho_red=r[p + 12])
            variants.setdefault((code, rank), block)
    blocks = {}
    for slot in range(eos.BUILTIN_SLOTS):
        b = variants.get((3, slot))  # also a variant refused for want of an ideal-gas part
        if b is None:
            continue
        if slot == 22:  # the reference fluid: R134a on the equation of slot 3
            ref_block = variants[(3, 3)]
            b = dict(b, ref_T_red=ref_block["T_red"], ref_rho_red=ref_block["rho_red"])
        blocks[slot] = b
    mixtures = {rank: variants[(6, rank)] for rank in range(4) if (6, rank) in variants}
    return blocks, mixtures, variants


def slot_table(args):
    """The rows of one pure slot (for a worker process)."""
    slot, block, data_dir = args
    eqs = ref.load_equations(data_dir)
    name, rows, first, last, steps, Tc, pc, rhoc = PURE_TABLES[slot]
    ts = temperatures(rows, first, last, steps, name)
    be = BlockEquation(eqs[slot], block)
    rho_start = (block["rho_t"] if block["rho_t"] > 0 else 3 * rhoc) * block["M"]
    return slot, pure_table(be, ts, rho_start, name)


def slot_table_or_error(args):
    try:
        return slot_table(args)
    except DataError as e:
        return args[0], e


# ---- blends with a temperature glide ---------------------------------------------

def _component_psat(eqs, blocks, slots, T):
    out = []
    for s in slots:
        b = blocks[s]
        be = BlockEquation(eqs[s], b)
        out.append(pure_table(be, [T], b["rho_t"] * b["M"], "component slot %d" % s)[0][1])
    return out


def _mass_density(be, p, T, rho):
    """Density (kg/m3) of a pure-fluid block equation at (p, T) from rho."""
    for _ in range(100):
        J, _, J1, _ = be.jk(rho, T, _Lib)
        if not J1 > 0:
            return None
        step = (p / (be.R * T) - J) / J1
        step = max(min(step, 0.5 * rho), -0.5 * rho)
        rho += step
        if abs(step) < 1e-14 * rho:
            return rho
    return None


def glide_table(args, limit=None):
    """Rows of a blend table: bubble and dew pressures of the published
    mixture model, the densities of the block's own equation at them
    (the first `limit` rows only when given). Returns (key, kind, rows,
    notes)."""
    key, kind, data_dir = args
    eqs = ref.load_equations(data_dir)
    blocks, mixtures, _ = catalogue_blocks(data_dir)
    import json
    with open(os.path.join(data_dir, glide.MIXTURE_SOURCE)) as f:
        source = json.load(f)
    if kind == "mixture":
        mixture, block = key, mixtures[key]
        spec = MIXTURE_TABLES[key]
    else:
        mixture, block = GLIDE_FROM_MIXTURE[key], blocks[key]
        spec = PURE_TABLES[key]
    name, rows, first, last, steps = spec[:5]
    temps = temperatures(rows, first, last, steps, name)[:limit]
    slots = MIXTURE_SLOTS[mixture]
    for slot, row in zip(slots, block["comp_rows"]):
        if blocks[slot]["row"] != row:
            raise DataError("%s: component slot %d is not catalogue row %d" % (name, slot, row))
    z = block["comp_frac"]
    components = [(eqs[s], blocks[s]["T_red"], blocks[s]["rho_red"]) for s in slots]
    model = glide.published_model(source, components, slots, block["R"])
    start = glide.raoult_start(model, z, temps[0], _component_psat(eqs, blocks, slots, temps[0]))
    curve, stop = glide.glide_curve(model, z, temps, start)
    notes = []
    M = block["M"]
    if kind == "mixture":
        pairs = {}
        for i in range(len(slots)):
            for j in range(i + 1, len(slots)):
                pair = i + j - 1
                pairs[(i, j)] = dict(F=ref.FIJ[key][pair], terms=ref.EXCES[ref.COMPO[key][pair]])
        own = glide.BlockMixture(components, pairs, block["R"], block["T_red"], block["rho_red"])
        liquid = lambda p, T, r: own.density(p, T, z, r)
        vapour = liquid
        scale = 1.0  # mol/l
    else:
        be = BlockEquation(eqs[key], block)
        liquid = lambda p, T, r: _mass_density(be, p, T, r * M)
        vapour = liquid
        scale = 1.0 / M  # kg/m3 -> mol/l
    out = []
    for (T, pb, pd, rl, rv) in curve:
        # The curves over the pressure (T(p), rho(p)) need rising pressures:
        # past the bubble curve's highest pressure (a blend's critical point
        # can lie beyond it) the table ends.
        if out and not (pb > out[-1][1] and pd > out[-1][2]):
            stop = "the %s pressure of the mixture model stops rising at %r K" % (
                "bubble" if not pb > out[-1][1] else "dew", T)
            break
        dl, dv = liquid(pb, T, rl), vapour(pd, T, rv)
        if dl is None or dv is None or not dv * scale < dl * scale * (1 - 1e-9):
            stop = "the block's equation has no separate liquid and vapour at %r K" % T
            break
        dl, dv = dl * scale, dv * scale
        out.append((T, pb, pd, 1.0 / (dl * M), 1.0 / (dv * M)))
    if stop:
        notes.append("%s: %s; the table ends at %r K after %d of %d rows" % (
            name, stop, out[-1][0] if out else first, len(out), rows))
    return key, kind, out, notes


def glide_table_or_error(args):
    try:
        return glide_table(args)
    except (DataError, glide.DataError) as e:
        return args[0], args[1], e, []


# ---- output -----------------------------------------------------------------

def _inputs(data_dir):
    names = ["helmholtz/slot_%02d.json" % s for s in range(eos.BUILTIN_SLOTS)]
    return file_digests(data_dir, names + ["catalogue_general.json", "mixtures_source.json"])


def render(pure, mixture, notes, inputs, command):
    out = ["// Generated file, do not edit. Saturation tables of the Helmholtz slots and",
           "// of the predefined mixtures: rows of (T K, bubble p Pa, dew p Pa, liquid v m3/kg,",
           "// vapour v m3/kg) and the critical point that closes each table."]
    out += provenance(command, inputs, notes)
    out += ['#include "libraries/two_phase/helmholtz/helm_sat_tables.h"', "", "namespace tvk::helm {",
            "namespace {"]

    def table(name, rows):  # noqa: E306
        if not rows:
            return
        out.append("const double %s[%d][5] = {" % (name, len(rows)))
        for r in rows:
            out.append("    {%s}," % ", ".join(_num(v) for v in r))
        out.append("};")

    for specs, tables in ((PURE_TABLES, pure), (MIXTURE_TABLES, mixture)):
        for key in sorted(specs):
            table(specs[key][0], tables.get(key))
    out.append("}  // namespace")
    out.append("")

    def index(cname, specs, tables):
        out.append("extern const SatTable %s[%d] = {" % (cname, len(specs)))
        for key in sorted(specs):
            name, _, _, _, _, Tc, pc, rhoc = specs[key]
            rows = tables.get(key)
            if rows:
                out.append('    {"%s", %d, &%s[0][0], %s, %s, %s},' % (name, len(rows), name, _num(Tc), _num(pc),
                                                                      _num(rhoc)))
            else:
                out.append('    {"%s", 0, nullptr, %s, %s, %s},' % (name, _num(Tc), _num(pc), _num(rhoc)))
        out.append("};")

    index("kPureSatTables", PURE_TABLES, pure)
    index("kMixtureSatTables", MIXTURE_TABLES, mixture)
    out.append("}  // namespace tvk::helm")
    return "\n".join(out) + "\n"


def build_tables(data_dir, slots=None, mixtures=None, jobs=3):
    """(pure, mixture, notes): rows of every table that can be made."""
    blocks, _, _ = catalogue_blocks(data_dir)
    eqs = ref.load_equations(data_dir)
    notes, pure, mixture = [], {}, {}
    work, glide_work = [], []
    for slot in sorted(PURE_TABLES):
        if slots is not None and slot not in slots:
            continue
        if eqs[slot].empty():
            notes.append("%s (slot %d): no equation, no table" % (PURE_TABLES[slot][0], slot))
            continue
        block = blocks.get(slot)
        if block is None:
            raise DataError("slot %d: no catalogue variant uses it" % slot)
        if slot in GLIDE_FROM_MIXTURE:
            glide_work.append((slot, "slot", data_dir))
            continue
        if block["n_comp"] > 1:
            notes.append("%s (slot %d): no published bubble and dew pressures: bubble = dew, the "
                         "equation's own phase equilibrium" % (PURE_TABLES[slot][0], slot))
        work.append((slot, block, data_dir))
    for key in sorted(MIXTURE_TABLES):
        if mixtures is None or key in mixtures:
            glide_work.append((key, "mixture", data_dir))
    tasks = [(slot_table_or_error, w) for w in work] + [(glide_table_or_error, w) for w in glide_work]
    if jobs > 1 and len(tasks) > 1:
        from multiprocessing import Pool
        with Pool(jobs) as pool:
            results = pool.map(_run, tasks)
    else:
        results = [_run(t) for t in tasks]
    errors = []
    for r in results:
        if len(r) == 2:
            slot, rows = r
            if isinstance(rows, Exception):
                errors.append(str(rows))
            else:
                pure[slot] = rows
        else:
            key, kind, rows, more = r
            if isinstance(rows, Exception):
                errors.append(str(rows))
                continue
            (mixture if kind == "mixture" else pure)[key] = rows
            notes += more
    if errors:
        raise DataError("; ".join(errors))
    for slot in sorted(pure):
        name, _, _, _, _, Tc, pc, rhoc = PURE_TABLES[slot]
        if blocks[slot]["n_comp"] > 1:
            continue
        be = BlockEquation(eqs[slot], blocks[slot])
        T, p, rho = critical_point(be, Tc, rhoc * blocks[slot]["M"])
        rho_molar = rho / blocks[slot]["M"]
        if abs(T / Tc - 1) > 1e-4 or abs(p / (1000 * pc) - 1) > 1e-3 or abs(rho_molar / rhoc - 1) > 2e-3:
            notes.append("%s (slot %d): listed critical point %g K, %g kPa, %g mol/l; the equation's "
                         "own %.6g K, %.6g kPa, %.6g mol/l" % (name, slot, Tc, pc, rhoc, T, p / 1000,
                                                              rho_molar))
    return pure, mixture, notes


def _run(task):
    function, args = task
    return function(args)


def critical_point(be, T0, rho0):
    """(T, p, rho) where dp/drho = d2p/drho2 = 0, from the listed point."""
    with mp.workdps(MP_DIGITS):
        def pressure(rho, T):
            return be.R * T * be.jk(rho, T, _MpLib)[0]

        def equations(rho, T):
            return (mp.diff(lambda r: pressure(r, T), rho, 1) / (be.R * T),
                    mp.diff(lambda r: pressure(r, T), rho, 2) * rho / (be.R * T))
        rho, T = mp.findroot(equations, (mp.mpf(rho0), mp.mpf(T0)))
        return float(T), float(pressure(rho, T)), float(rho)


def generate(data_dir=DEFAULT_DATA, out_dir=DEFAULT_OUT, command=None, jobs=3):
    pure, mixture, notes = build_tables(data_dir, jobs=jobs)
    text = render(pure, mixture, notes, _inputs(data_dir), command or COMMAND)
    return [write_generated(out_dir, OUTPUT_NAME, text)]


def main(argv=None):
    return run_generator("helmholtz_sat_tables", __doc__.split("\n")[0], generate, argv,
                         jobs=True, exits=[(DataError, 2)])


if __name__ == "__main__":
    sys.exit(main())
