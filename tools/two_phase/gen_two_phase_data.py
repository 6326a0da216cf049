#!/usr/bin/env python3
"""Writes the built-in data of the two-phase fluid library as compiled tables.

Usage:
    gen_two_phase_data.py [--data DIR] [--out DIR] [--fast]

DIR of --data: the published fluid data (shared/data/fluids; found next to
the source tree when not given). --out: where the generated C++ files go
(default libraries/two_phase/generated of this source tree).

Every table is written by one function of TABLES below, which returns the
text of one generated file; other generator modules add their own entries
to TABLES (see register_table). Only the standard library is used, so the
output depends on nothing but the data folder.

Rules for values the published data lacks (the catalogue layout needs them):
- mole fractions of a blend from its mass composition and the component
  molar masses;
- a Helmholtz variant takes the critical point that its saturation table
  closes on, its equation's reducing state, gas constant and limits; an
  MBWR variant the critical point of its equation, reducing = critical;
  a Peng-Robinson variant the critical temperature and pressure of its rank
  (PR_RANKS: its saturation table's rows lie below them), the fluid's
  acentric factor and volume translation 0 unless PR_RANKS gives them (water:
  0.0043451 l/mol, as listed), the equation's own critical density
  1/(0.307401 R T_c / p_c - c), reducing = critical;
- minimum temperature = the triple point; maximum density = the triple-point
  liquid density where the source gives no maximum density;
- critical-enhancement reference temperature = 1.5 T_c where the source gives
  none, the universal nu 0.63, gamma 1.239 and R_D 1.03 where it lacks them;
  -1 in all seven enhancement fields where the fluid has none;
- transport domains = the equation-of-state limits of the first variant;
  the ten further transport values are 0;
- the viscosity parameters (Lennard-Jones sigma, eps/k and the dilute-gas
  coefficient of the composite viscosity): transport_catalogue.py; R32 and
  R1234yf, whose general part has none, take the Lennard-Jones values of
  their extended corresponding-states transport from lennard_jones_extra.json;
- the two unnamed blends take mole-fraction averages of their components
  (molar mass, gas constant, acentric factor, molar volumes) and Kay's rule
  for the pseudo-critical point;
- the cp rows of the ideal-gas parts: the part published with the variant's
  equation; a row with Planck-Einstein or hyperbolic terms is written with
  T_red = 1 (power coefficients c T_red^-t, temperatures unreduced,
  hyperbolic coefficients n theta^2);
- water's row takes the IAPWS-95 ideal-gas part (the data's GERG water ideal
  part lacks its hyperbolic terms); R236ea's first variant (an equation
  without an ideal part of its own) takes the one published with its other
  equation; propane's third variant, which named n-heptane's row 27, gets
  propane's own part in the free row 55;
- normal hydrogen's rows: row 1 (the form of 17 power terms, T_red 1,
  exponents -7 to 5 in steps of 0.75) fitted to the published ideal part of
  ideal_gas_extra.json over the temperatures of the variants that name it,
  the largest deviation written beside the row (cp_fit.py); row 47 (its
  Peng-Robinson variant) that published part itself;
- a variant without equation or ideal-gas part (H2O2, R13B1, xenon) is
  marked unavailable; creating it ends the run.
"""
import argparse
import json
import os
import sys

import cp_fit
import transport_catalogue

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))

N_ROWS = 51
N_BUILTIN = 41
ROW_LEN = 137
CP_ROWS = 64
CP_LEN = 40

# ---------------------------------------------------------------------------
# Structure of the built-in catalogue: name, components (row, fraction;
# fraction by mass when marked 'mass'), variants (eos code, rank, cp rank),
# viscosity (code, rank, ref), conductivity (code, rank, ref), surface
# tension (code, rank).
# ---------------------------------------------------------------------------
PURE = None
CATALOGUE = [
    ("PH2", PURE, [(1, 0, 0), (3, 0, 0)], (2, 0, 0), (2, 0, 0), (1, 3)),
    ("H2", PURE, [(1, 1, 1), (5, 1, 47), (3, 1, 1)], (2, 1, 1), (2, 1, 1), (1, 15)),
    ("N2", PURE, [(1, 7, 11), (3, 12, 11), (3, 45, 53), (5, 6, 49), (3, 13, 11)], (1, 6, 2), (1, 6, 2), (1, 5)),
    ("O2", PURE, [(1, 5, 7), (5, 4, 48), (3, 8, 7)], (1, 3, 3), (1, 3, 3), (1, 2)),
    ("CO2", PURE, [(1, 4, 5), (3, 6, 6), (3, 7, 6)], (1, 2, 4), (1, 2, 4), (1, 1)),
    ("H2O", PURE, [(3, 11, 10), (5, 5, 10)], (4, 0, 5), (5, 0, 5), (2, 3)),
    ("H2O2", PURE, [(3, 38, 37), (5, 12, 37)], (5, 15, 2), (6, 11, 2), (1, 4)),
    ("NH3", PURE, [(3, 10, 9)], (1, 5, 7), (1, 5, 7), (2, 9)),
    ("R22", PURE, [(3, 16, 14)], (5, 0, 12), (6, 0, 12), (1, 10)),
    ("R32", PURE, [(3, 17, 15), (5, 8, 15)], (5, 1, 29), (1, 9, 9), (1, 12)),
    ("R123", PURE, [(1, 8, 16), (3, 18, 16)], (1, 9, 10), (1, 10, 10), (1, 14)),
    ("R125", PURE, [(3, 19, 17), (3, 41, 40), (5, 9, 40)], (1, 10, 11), (1, 11, 11), (1, 8)),
    ("R134A", PURE, [(1, 3, 3), (3, 3, 4), (3, 4, 4), (5, 3, 4), (3, 5, 3)], (1, 1, 12), (1, 1, 12), (1, 0)),
    ("R13B1", PURE, [(5, 0, 18)], (5, 2, 12), (6, 2, 12), (1, 16)),
    ("R143A", PURE, [(3, 20, 19)], (5, 3, 12), (6, 3, 12), (2, 10)),
    ("R152A", PURE, [(1, 9, 20), (3, 21, 20)], (5, 4, 29), (1, 12, 15), (1, 6)),
    ("R236EA", [(12, 1.0, "mole")], [(3, 22, 21), (3, 44, 52)], (5, 5, 12), (6, 4, 12), (2, 4)),
    ("R236FA", PURE, [(1, 10, 22), (3, 23, 22)], (5, 6, 12), (6, 5, 12), (2, 5)),
    ("R245FA", PURE, [(3, 24, 23)], (5, 7, 12), (1, 13, 18), (2, 6)),
    ("R1233ZD", PURE, [(3, 39, 38)], (5, 16, 12), (1, 21, 19), (1, 19)),
    ("R1234YF", PURE, [(3, 31, 30), (3, 43, 46)], (5, 9, 12), (1, 18, 20), (1, 7)),
    ("R1234ZE", PURE, [(3, 37, 36)], (5, 14, 12), (1, 20, 21), (1, 18)),
    ("NOVEC649", PURE, [(3, 40, 39)], (5, 17, 12), (6, 12, 12), (1, 20)),
    ("R404A", [(12, 0.04, "mass"), (11, 0.44, "mass"), (14, 0.52, "mass")], [(3, 32, 31)], (5, 10, 2), (6, 7, 2), (2, 11)),
    ("R407C", [(11, 0.25, "mass"), (9, 0.23, "mass"), (12, 0.52, "mass")], [(3, 33, 32), (6, 1, 42)], (5, 11, 2), (6, 8, 2), (1, 17)),
    ("R410A", [(11, 0.5, "mass"), (9, 0.5, "mass")], [(3, 34, 33), (6, 0, 41)], (5, 12, 2), (6, 9, 2), (1, 9)),
    ("R507A", [(11, 0.5, "mass"), (14, 0.5, "mass")], [(3, 35, 34)], (5, 13, 2), (6, 10, 2), (2, 12)),
    ("C2H4", PURE, [(3, 15, 13)], (1, 8, 27), (1, 8, 27), (1, 13)),
    ("CH4", PURE, [(1, 6, 8), (3, 9, 8)], (1, 4, 28), (1, 4, 28), (2, 0)),
    ("C3H8", PURE, [(1, 11, 24), (3, 25, 25), (3, 26, 55)], (1, 11, 29), (1, 14, 29), (2, 2)),
    ("C4H10", PURE, [(1, 12, 26), (3, 27, 26)], (1, 12, 30), (1, 15, 30), (2, 1)),
    ("C5H10", PURE, [(3, 42, 45)], (5, 20, 29), (6, 15, 29), (1, 21)),
    ("C7H16", PURE, [(3, 28, 27)], (1, 13, 32), (1, 16, 32), (2, 16)),
    ("C8H18", PURE, [(3, 29, 28), (5, 10, 51)], (5, 8, 34), (6, 6, 34), (2, 15)),
    ("C12H26", PURE, [(3, 30, 29), (5, 11, 29)], (1, 14, 34), (1, 17, 34), (2, 14)),
    ("C2H6O", PURE, [(3, 14, 12), (5, 7, 50)], (1, 7, 35), (1, 7, 35), (1, 11)),
    ("HE", PURE, [(1, 2, 2), (5, 2, 2), (3, 2, 2)], (1, 0, 36), (1, 0, 36), (2, 8)),
    ("KR", PURE, [(3, 46, 54)], (5, 21, 2), (6, 16, 2), (1, 22)),
    ("XE", PURE, [(1, 13, 35), (3, 36, 35)], (1, 15, 38), (1, 19, 38), (2, 13)),
    ("", [(9, 0.12, "mass"), (15, 0.05, "mass"), (21, 0.83, "mass")], [(6, 2, 43)], (5, 18, 12), (6, 13, 12), (99, 0)),
    ("", [(4, 0.06, "mass"), (12, 0.10, "mass"), (21, 0.84, "mass")], [(6, 3, 44)], (5, 19, 12), (6, 14, 12), (99, 0)),
]

# Rows given in full by the library's definition (they win over the data).
LISTED_ROWS = {
    0: [1, 0, 1, 2.01594, 8.31434, -0.219,
        1, 0, 0, 0, 8.31434, 13.8, 7.042, 38.21, 32.938, 1283.77, 15.556, 32.938, 15.556, 13.8, 400, 121000, 44, 9, 0,
        3, 0, 0, 0, 8.31434, 13.8, 7.042, 38.21, 32.938, 1283.77, 15.6173762, 32.938, 15.6173762, 13.8, 400, 121000, 44, 9, 0,
        2, 0, 0, 13.8, 400, 121000, 66.94, 2.827, 59.7, -1, 2, 0, 0, 13.8, 400, 121000, 66.94, 0.63, 1.239, 1.03,
        1.94e-10, 0.0496, 2e9, 49.407, 1, 3, 10000, 12220, 0.7, 0.13, 0.48, 0.35, 0.7, 0.18, 0.38, 0.79],
    5: [1, 5, 1, 18.01528, 8.314472, 0.3443,
        3, 11, 0, 0, 8.314472, 273.16, 0.61166, 55.497, 647.096, 22064, 17.87371609, 647.096, 17.87371609, 273.16, 1350,
        1000000, 73.96, 9, 10,
        5, 5, 0.3443, 0.0043451, 8.314472, 273.16, 0.61166, 55.497, 647.096, 22064, 14.18212762, 647.096, 14.18212762,
        273.16, 2000, 1000000, 73.96, 9, 10,
        4, 0, 5, 251.165, 1350, 1000000, 73.96, 0.2641, 809.1, 647.09, 5, 0, 5, 251.165, 1350, 1000000, 73.96, 0.63,
        1.239, 1.03, 1.94e-10, 0.0496, 2e9, 970.644, 2, 3, 150000, 25580, 0.8, 0.1, 0.76, 0.72, 0.8, 0.13, 0.66,
        1.0037],
    23: [3, 12, 11, 14, 0.0382639950410712, 0.357816784026318, 0.603919220932611, 97.6038, 8.314472, 0.293,
         3, 32, 0, 0, 8.314472, 200, 22.65, 14.21, 345.27, 3734.8, 4.94, 345.27, 4.94, 200, 500, 50000, 14.21, 9, 31,
         5, 10, 2, 200, 500, 50000, 14.21, 0, 0, -1, 6, 7, 2, 200, 500, 50000, 14.21, 0.63, 1.239, 1.03, 1.94e-10,
         0.0496, 1893496891, 516.8248, 2, 11, 20000, 3500, 0.8, 0.1, 0.76, 1.2394, 0.8, 0.13, 0.66, 1.2087],
}

# cp rows the library defines itself.
LISTED_CP_ROWS = {
    2: dict(T_red=1.0, R=8.31434, power=[(2.5, 0.0)]),
    4: dict(T_red=374.18, R=8.314471, power=[(-0.629789, 0.0), (7.292937, 0.5), (5.154411, 0.75)]),
    5: dict(T_red=1.0, R=8.31434, power=[(3.5, 0.0)], pe=[(2.0, 960.11), (1.0, 1932.0), (1.0, 3380.2)]),
    27: dict(T_red=1.0, R=8.31451, power=[(4.0, 0.0)], cosh=[(30.4707 * 836.195 * 836.195, 836.195)],
             sinh=[(13.7266 * 169.789 * 169.789, 169.789), (43.5561 * 1760.46 * 1760.46, 1760.46)]),
}
MIX_CP_ROWS = {
    41: (273.15, [10.99652493, 20.28405886]),
    42: (273.15, [20.28405886, 10.99652493, 12.69013643]),
    43: (273.15, [20.28405886, 14.52079783, 10.87430384]),
    44: (273.15, [21.07326096, 12.69013643, 10.87430384]),
}

# IAPWS-95 ideal-gas part of water (cp0/R = 1 + n3 + sum of Planck-Einstein
# terms n_i with theta_i = gamma_i T_c), R = 0.46151805 kJ/(kg K) x M.
IAPWS95_WATER = dict(
    R=0.46151805 * 18.015268, Tc=647.096, n3=3.00632,
    n=[0.012436, 0.97315, 1.27950, 0.96956, 0.24873],
    gamma=[1.28728967, 3.53734222, 7.74073708, 9.24437796, 27.5075105])

# Where each cp row's ideal-gas part comes from: ('helmholtz'|'mbwr', slot),
# 'listed', 'mix', 'iapws95', 'normal_hydrogen' (the published part of
# ideal_gas_extra.json), 'normal_hydrogen_fit' (the power form fitted to it),
# or None (no published part: row left empty).
CP_SOURCES = {
    0: ("mbwr", 0), 1: "normal_hydrogen_fit", 2: "listed", 3: ("mbwr", 3), 4: "listed", 5: "listed", 6: ("helmholtz", 6),
    7: ("mbwr", 5), 8: ("mbwr", 6), 9: ("helmholtz", 10), 10: "iapws95", 11: ("mbwr", 7),
    12: ("helmholtz", 14), 13: ("helmholtz", 15), 14: ("helmholtz", 16), 15: ("helmholtz", 17),
    16: ("mbwr", 8), 17: ("helmholtz", 19), 18: None, 19: ("helmholtz", 20), 20: ("mbwr", 9),
    21: ("helmholtz", 44), 22: ("mbwr", 10), 23: ("helmholtz", 24), 24: ("mbwr", 11), 25: ("helmholtz", 25),
    26: ("mbwr", 12), 27: "listed", 28: ("helmholtz", 29), 29: ("helmholtz", 30), 30: ("helmholtz", 31),
    31: ("helmholtz", 32), 32: ("helmholtz", 33), 33: ("helmholtz", 34), 34: ("helmholtz", 35), 35: None,
    36: ("helmholtz", 37), 37: None, 38: ("helmholtz", 39), 39: ("helmholtz", 40), 40: ("helmholtz", 41),
    41: "mix", 42: "mix", 43: "mix", 44: "mix", 45: ("helmholtz", 42), 46: ("helmholtz", 43),
    47: "normal_hydrogen",
    48: ("mbwr", 5), 49: ("helmholtz", 45), 50: ("helmholtz", 14), 51: ("helmholtz", 29),
    52: ("helmholtz", 44), 53: ("helmholtz", 45), 54: ("helmholtz", 46), 55: ("mbwr", 11),
}

# The Helmholtz slot that holds the 50-term rewriting of each MBWR slot.
MBWR_TO_HELM = {0: 0, 1: 1, 2: 2, 3: 5, 4: 7, 5: 8, 6: 9, 7: 13, 8: 18, 9: 21, 10: 23, 11: 26, 12: 27, 13: 36}

PR_ZC = 0.307401  # critical compressibility of the Peng-Robinson equation
WATER_PR_SHIFT = 0.0043451

# Peng-Robinson ranks: (T_c K, p_c kPa, acentric factor, volume translation
# l/mol, R J/(mol K), M g/mol), None where the fluid's general part gives
# the value (translation: 0). T_c and p_c are the equation's: the critical
# point of the rank's saturation table, except ranks 0 and 2, whose listed
# table rows (T, p, both volumes) fix all six constants (each row then agrees
# to 1e-6; their tables list p_c 3972 and 227.61 kPa). Rank 6's translation
# is the one that gives the listed rows' volumes. Rank 5 (water) is listed in
# full with its catalogue row; rank 12 (hydrogen peroxide) has no data.
PR_RANKS = {
    0: (340.15, 3970.0, 0.170367, -0.0039768, 8.314472, 148.91),
    1: (33.19, 1315.0, None, None, None, None),
    2: (5.1953, 227.46, -0.382, -0.005886, 8.314472, None),
    3: (374.21, 4059.28, None, None, None, None),
    4: (154.581, 5043.0, None, None, None, None),
    5: (647.096, 22064.0, 0.3443, WATER_PR_SHIFT, 8.314472, 18.01528),
    6: (126.192, 3395.8, None, -0.004032, None, None),
    7: (513.9, 6148.0, None, None, None, None),
    8: (351.255, 5782.0, None, None, None, None),
    9: (339.173, 3617.7, None, None, None, None),
    10: (543.8, 2560.0, None, None, None, None),
    11: (658.1, 1817.0, None, None, None, None),
}


class Data:
    def __init__(self, folder):
        self.folder = folder
        with open(os.path.join(folder, "catalogue_general.json")) as f:
            self.general = {r["row"]: r for r in json.load(f)}
        self.helm = {}
        self.mbwr = {}
        for kind, store, count in (("helmholtz", self.helm, 47), ("mbwr", self.mbwr, 14)):
            for s in range(count):
                with open(os.path.join(folder, kind, "slot_%02d.json" % s)) as f:
                    store[s] = json.load(f)
        with open(os.path.join(folder, "mixtures_source.json")) as f:
            self.mixtures = json.load(f)
        with open(os.path.join(folder, "ideal_gas_extra.json")) as f:
            self.ideal_gas_extra = json.load(f)
        with open(os.path.join(folder, "lennard_jones_extra.json")) as f:
            self.lennard_jones_extra = json.load(f)["fluids"]

    def slot(self, kind, s):
        return (self.helm if kind == "helmholtz" else self.mbwr)[s]


# Rows whose general part has no Lennard-Jones values: the key of the values
# of their extended corresponding-states transport in lennard_jones_extra.json.
LENNARD_JONES_EXTRA = {9: "R32", 20: "R1234yf"}


# ---------------------------------------------------------------------------
# General part of each built-in row
# ---------------------------------------------------------------------------
def general_part(data, row):
    """Molar mass, R, acentric, critical, triple, limits, LJ, enhancement."""
    g = data.general.get(row, {})
    if g.get("status") == "missing" and row == 33:  # isooctane: its equation's file
        h = data.helm[29]
        c = h["table_critical_point_listed"]
        lim = h["limits_source"]
        return dict(M=h["molar_mass_g_per_mol"], R=h["gas_constant_J_per_mol_K"], omega=h.get("acentric", 0.0) or 0.0,
                    crit=(c["T_K"], c["p_kPa"], c["rho_mol_per_l"]),
                    triple=(lim["Tmin_K"], 0.0, lim["rhomax_mol_per_l"]),
                    Tmax=lim["Tmax_K"], pmax=lim["pmax_kPa"], lj=None, enh=None)
    if g.get("status") == "missing":
        return None
    c, t = g["critical"], g["triple_liquid"]
    lj = g.get("lennard_jones") or data.lennard_jones_extra.get(LENNARD_JONES_EXTRA.get(row))
    return dict(M=g["molar_mass_g_per_mol"], R=g["gas_constant_J_per_mol_K"], omega=g["acentric"],
                crit=(c["T_K"], c["p_kPa"], c["rho_mol_per_l"]), triple=(t["T_K"], t["p_kPa"], t["rho_mol_per_l"]),
                Tmax=g["T_max_K"], pmax=g["p_max_kPa"], lj=lj,
                enh=g.get("conductivity_critical_enhancement"))


def mole_fractions(data, comps):
    if comps[0][2] == "mole":
        return [x for _, x, _ in comps]
    moles = [w / general_part(data, r)["M"] for r, w, _ in comps]
    total = sum(moles)
    return [m / total for m in moles]


def blend_general(data, comps, x):
    """Mole-fraction averages and Kay's rule for an unnamed blend."""
    parts = [general_part(data, r) for r, _, _ in comps]
    avg = lambda f: sum(xi * f(p) for xi, p in zip(x, parts))
    v_c = avg(lambda p: 1.0 / p["crit"][2])
    v_t = avg(lambda p: 1.0 / p["triple"][2])
    return dict(M=avg(lambda p: p["M"]), R=avg(lambda p: p["R"]), omega=avg(lambda p: p["omega"]),
                crit=(avg(lambda p: p["crit"][0]), avg(lambda p: p["crit"][1]), 1.0 / v_c),
                triple=(max(p["triple"][0] for p in parts), avg(lambda p: p["triple"][1]), 1.0 / v_t),
                Tmax=min(p["Tmax"] for p in parts), pmax=min(p["pmax"] for p in parts), lj=None, enh=None)


# ---------------------------------------------------------------------------
# Variant blocks (19 values) and availability
# ---------------------------------------------------------------------------
def variant_block(data, row, gen, code, rank, cp, cp_filled):
    """The 19 values of one variant and whether it can be used."""
    T_t, p_t, rho_t = gen["triple"] if gen else (0.0, 0.0, 0.0)
    omega, shift = 0.0, 0.0
    R = gen["R"] if gen else 0.0
    available = gen is not None and cp_filled
    if code == 3:
        h = data.helm[rank]
        if h["status"] == "missing":
            available = False
        c = h.get("table_critical_point_listed") or {}
        crit = (c.get("T_K", 0.0), c.get("p_kPa", 0.0), c.get("rho_mol_per_l", 0.0))
        red = h.get("reducing")
        red = (red["T_K"], red["rho_mol_per_l"]) if red else (crit[0], crit[2])
        R = h.get("gas_constant_J_per_mol_K") or R
        if h.get("triple_liquid_source"):
            t = h["triple_liquid_source"]
            T_t, p_t, rho_t = t["T_K"], t["p_kPa"], t["rho_mol_per_l"]
        lim = h.get("limits_source") or {}
        T_min = lim.get("Tmin_K", lim.get("Ttriple_K", T_t))
        T_max = lim.get("Tmax_K", gen["Tmax"] if gen else 0.0)
        p_max = lim.get("pmax_kPa", gen["pmax"] if gen else 0.0)
        rho_max = lim.get("rhomax_mol_per_l", rho_t)
    elif code == 1:
        m = data.mbwr[rank]
        if m["status"] == "missing":
            available = False
            crit, red = (0.0, 0.0, 0.0), (0.0, 0.0)
            T_min = T_max = p_max = rho_max = 0.0
        else:
            sc = m["source_critical"]
            listed = data.helm[MBWR_TO_HELM[rank]]["table_critical_point_listed"]
            pick = lambda key: sc[key] if sc.get(key) is not None else listed[key]
            crit = (pick("T_K"), listed["p_kPa"], pick("rho_mol_per_l"))
            red = (crit[0], crit[2])
            R = m["gas_constant_J_per_mol_K"]
            lim = m["limits_source"]
            if lim.get("Tmin_K") is not None:
                T_t = lim["Tmin_K"]
            T_min, T_max, p_max, rho_max = T_t, lim["Tmax_K"], lim["pmax_kPa"], lim["rhomax_mol_per_l"]
    elif code == 5:
        if gen and rank in PR_RANKS:
            Tc, pc, omega, shift, R_pr, _ = PR_RANKS[rank]
            omega = gen["omega"] if omega is None else omega
            shift = shift or 0.0
            R = R_pr or R
            rho_c = 1.0 / (PR_ZC * R * Tc / pc - shift)
            crit, red = (Tc, pc, rho_c), (Tc, rho_c)
            T_min, T_max, p_max, rho_max = T_t, gen["Tmax"], gen["pmax"], rho_t
        else:
            crit, red = (0.0, 0.0, 0.0), (0.0, 0.0)
            T_min = T_max = p_max = rho_max = 0.0
    elif code == 6:
        crit = gen["crit"]
        red = (crit[0], crit[2])
        for key, value in data.mixtures["computed_blend_reducing_states"].items():
            if key.startswith("mixture %d " % rank):
                red = (value["T_red_K"], value["rho_red_mol_per_l"])
        T_min, T_max, p_max, rho_max = T_t, gen["Tmax"], gen["pmax"], rho_t
    else:
        raise ValueError("unknown eos code %d" % code)
    block = [code, rank, omega, shift, R, T_t, p_t, rho_t, crit[0], crit[1], crit[2], red[0], red[1],
             T_min, T_max, p_max, rho_max, 9, cp]
    return block, available


def transport_part(row, gen, first_block, mu, lam, sig):
    limits = [first_block[13], first_block[14], first_block[15], first_block[16]]
    mu_param = transport_catalogue.viscosity_parameters(row, gen)
    enh = gen.get("enh") if gen else None
    if enh:
        t_ref = enh["T_ref_K"] if enh.get("T_ref_K") is not None else 1.5 * gen["crit"][0]
        universal = dict(nu=0.63, gamma=1.239, R_D=1.03)
        pick = lambda k: enh[k] if enh.get(k) is not None else universal[k]
        enh_values = [pick("nu"), pick("gamma"), pick("R_D"), enh["xi0_m"], enh["Gamma"], enh["qD_per_m"], t_ref]
    else:
        enh_values = [-1] * 7
    return (list(mu) + limits + mu_param + list(lam) + limits + enh_values + list(sig) + [0] * 10)


def build_catalogue(data, cp_filled):
    """fluid_info rows (51 x 137) and the availability of each variant."""
    info = [[0.0] * ROW_LEN for _ in range(N_ROWS)]
    status = [[0] * 5 for _ in range(N_BUILTIN)]
    for row, (name, comps, variants, mu, lam, sig) in enumerate(CATALOGUE):
        if comps is None:
            comps = [(row, 1.0, "mole")]
        x = mole_fractions(data, comps)
        gen = general_part(data, row)
        if gen is None and row in (39, 40):
            gen = blend_general(data, comps, x)
        n = len(comps)
        values = [n] + [c[0] for c in comps] + x
        values += [gen["M"], gen["R"], gen["omega"]] if gen else [0.0, 0.0, 0.0]
        blocks = []
        for v, (code, rank, cp) in enumerate(variants):
            block, ok = variant_block(data, row, gen, code, rank, cp, cp_filled[cp])
            blocks.append(block)
            status[row][v] = 1 if ok else 0
            values += block
        values += transport_part(row, gen, blocks[0], mu, lam, sig)
        if row in LISTED_ROWS:
            values = list(LISTED_ROWS[row])
        assert len(values) <= ROW_LEN, (row, len(values))
        info[row][:len(values)] = [float(v) for v in values]
    return info, status


# ---------------------------------------------------------------------------
# cp rows
# ---------------------------------------------------------------------------
def cp_terms_from_file(ig):
    """Converts a file's cp0/R part to the library layout (see module text)."""
    T_red = ig["T_red_K"]
    power = [(c, t) for c, t in ig["power"]]
    pe = [(m, th) for m, th in ig["planck_einstein"]]
    cosh = [(n * th * th, th) for n, th in ig["cosh"]]
    sinh = [(n * th * th, th) for n, th in ig["sinh"]]
    if pe or cosh or sinh:
        power = [(c * T_red ** (-t), t) for c, t in power]
        T_red = 1.0
    return dict(T_red=T_red, power=power, pe=pe, cosh=cosh, sinh=sinh)


def cp_row_values(terms):
    power, pe = terms.get("power", []), terms.get("pe", [])
    cosh, sinh = terms.get("cosh", []), terms.get("sinh", [])
    v = [terms["T_red"], terms["R"], len(power), len(pe), len(cosh), len(sinh)]
    v += [c for c, _ in power] + [m for m, _ in pe]
    for n, th in cosh + sinh:
        v += [n, th]
    v += [t for _, t in power] + [th for _, th in pe]
    v += [-2.0, -1.0, -2.0] * (len(cosh) + len(sinh))
    assert len(v) <= CP_LEN
    return v


# Normal hydrogen's fitted row: the library's form (T_red 1, R_r 8.31434,
# 17 power terms), fitted from the lowest temperature of the variants that
# name the row (the MBWR variant's 13.8033 K, 0.15 K below the published
# part's range, where cp0/R is 2.5 to 1e-13) to 1000 K.
NORMAL_H2_R_ROW = 8.31434
NORMAL_H2_EXPONENTS = [-7.0 + 0.75 * i for i in range(17)]


def normal_hydrogen_rows(data):
    """cp terms of rows 1 (fitted) and 47 (published), and row 1's note."""
    form = data.ideal_gas_extra["normal_hydrogen"]
    R = form["R_J_per_mol_K"]
    T_low = min(form["valid_K"][0], data.mbwr[1]["limits_source"]["Tmin_K"])
    T_high = form["valid_K"][1]
    target = lambda T: cp_fit.planck_einstein_cp0_over_r(form, T) * R / NORMAL_H2_R_ROW
    c, (worst, at) = cp_fit.fit_power_form(target, NORMAL_H2_EXPONENTS, T_low, T_high)
    fitted = dict(T_red=1.0, R=NORMAL_H2_R_ROW, power=list(zip(c, NORMAL_H2_EXPONENTS)))
    published = dict(T_red=1.0, R=R, power=[(2.5, 0.0)], pe=list(zip(form["a"], form["u_K"])))
    note = ("normal hydrogen: fitted to %s from %g to %g K; largest deviation %.2e of cp0 (at %.4g K)"
            % (form["source"].split(":")[0], T_low, T_high, worst, at))
    return fitted, published, note


def build_cp_info(data):
    """cp rows, which of them are filled, and notes to print beside rows."""
    rows = [[0.0] * CP_LEN for _ in range(CP_ROWS)]
    filled = [False] * CP_ROWS
    notes = {}
    normal_h2 = None
    for r, source in CP_SOURCES.items():
        if source is None:
            continue
        if source in ("normal_hydrogen_fit", "normal_hydrogen"):
            if normal_h2 is None:
                normal_h2 = normal_hydrogen_rows(data)
            fitted, published, note = normal_h2
            if source == "normal_hydrogen_fit":
                values = cp_row_values(fitted)
                notes[r] = note
            else:
                values = cp_row_values(published)
        elif source == "mix":
            T0, refs = MIX_CP_ROWS[r]
            values = [-1.0, T0] + refs
        elif source == "listed":
            values = cp_row_values(LISTED_CP_ROWS[r])
        elif source == "iapws95":
            w = IAPWS95_WATER
            values = cp_row_values(dict(T_red=1.0, R=w["R"], power=[(1.0 + w["n3"], 0.0)],
                                        pe=[(n, g * w["Tc"]) for n, g in zip(w["n"], w["gamma"])]))
        else:
            f = data.slot(*source)
            terms = cp_terms_from_file(f["ideal_gas_cp0_over_R"])
            terms["R"] = f["gas_constant_J_per_mol_K"]
            values = cp_row_values(terms)
        rows[r][:len(values)] = [float(v) for v in values]
        filled[r] = True
    return rows, filled, notes


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------
HEADER = ("// Generated by tools/two_phase/gen_two_phase_data.py from the published fluid data;\n"
          "// do not edit. Regenerate with that script.\n")


def fmt(x):
    if x == int(x) and abs(x) < 1e9:
        return "%d" % int(x)
    return repr(float(x))


def emit_rows(name, ctype, rows, per_line=8, notes=None):
    out = ["extern const %s %s[%d][%d] = {" % (ctype, name, len(rows), len(rows[0]))]
    for i, row in enumerate(rows):
        note = (notes or {}).get(i)
        out.append("    {  // %d%s" % (i, ": " + note if note else ""))
        for k in range(0, len(row), per_line):
            out.append("        " + ", ".join(fmt(v) for v in row[k:k + per_line]) + ",")
        out.append("    },")
    out.append("};")
    return "\n".join(out)


def table_catalogue(data):
    cp_rows, cp_filled, cp_notes = build_cp_info(data)
    info, status = build_catalogue(data, cp_filled)
    names = [CATALOGUE[r][0] if r < N_BUILTIN else "" for r in range(N_ROWS)]
    counts = [len(c[2]) for c in CATALOGUE]
    text = [HEADER, '#include "libraries/two_phase/tpf_catalogue_data.h"\n', "namespace tpf {"]
    text.append("extern const char kFluidName[%d][100] = {\n%s\n};" % (
        N_ROWS, "\n".join('    "%s",' % n for n in names)))
    text.append("extern const int kVariantCount[%d] = {%s};" % (N_BUILTIN, ", ".join(map(str, counts))))
    text.append("// 1: the variant can be created; 0: its equation or ideal-gas part is not available.")
    text.append(emit_rows("kVariantAvailable", "unsigned char", status, per_line=5))
    text.append(emit_rows("kFluidInfo", "double", info))
    text.append(emit_rows("kCpInfo", "double", cp_rows, notes=cp_notes))
    text.append("extern const unsigned char kCpRowFilled[%d] = {%s};" % (
        CP_ROWS, ", ".join("1" if f else "0" for f in cp_filled)))
    text.append("}  // namespace tpf\n")
    return "\n".join(text)


TABLES = [("tpf_catalogue_data.cpp", table_catalogue)]

# Generator modules beside this script that write their own files: each has
# generate(data_dir, out_dir). A module not present yet is skipped. The slow
# ones (minutes: phase equilibria along every saturation table) are left out
# with --fast; they check their own output with sampled rows.
MODULES = ["helmholtz_eos_info", "mbwr_info"]
SLOW_MODULES = ["helmholtz_sat_tables", "eos_other_tables"]


def register_table(file_name, function):
    """For generator modules: adds one generated file (function(data) -> text)."""
    TABLES.append((file_name, function))


def default_data_dir():
    """The published data beside the repository: <root>/../shared/data/fluids."""
    return os.path.join(os.path.dirname(SOURCE_ROOT), "shared", "data", "fluids")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--data", default=None)
    ap.add_argument("--out", default=os.path.join(SOURCE_ROOT, "libraries", "two_phase", "generated"))
    ap.add_argument("--fast", action="store_true", help="leave out the slow generator modules")
    args = ap.parse_args(argv)
    folder = args.data or default_data_dir()
    if not os.path.isdir(folder):
        sys.stderr.write("gen_two_phase_data: no published fluid data folder %s (give --data)\n" % folder)
        return 2
    data = Data(folder)
    os.makedirs(args.out, exist_ok=True)
    for file_name, function in TABLES:
        with open(os.path.join(args.out, file_name), "w") as f:
            f.write(function(data))
    sys.path.insert(0, HERE)
    for name in MODULES + ([] if args.fast else SLOW_MODULES):
        if os.path.exists(os.path.join(HERE, name + ".py")):
            __import__(name).generate(data.folder, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
