#!/usr/bin/env python3
"""Density of nitrogen from the reference equation of state of Span et al.
(J. Phys. Chem. Ref. Data 29 (2000) 1361), residual Helmholtz terms as
transcribed in shared/data/fluids/helmholtz/slot_45.json.

Checks itself against the published saturated-vapour state at 80 K
(p = 0.13687 MPa, rho = 0.21737 mol/dm3) and prints the densities the cubic
equation-of-state tests compare with:

    python3 tests/libpn/nitrogen_reference.py /work/shared/data/fluids/helmholtz/slot_45.json
"""
import json
import sys

import mpmath as mp

mp.mp.dps = 40
slot = json.load(open(sys.argv[1]))
R = mp.mpf(slot["gas_constant_J_per_mol_K"])
M = mp.mpf(slot["molar_mass_g_per_mol"]) / 1000
Tr = mp.mpf(slot["reducing"]["T_K"])
rhor = mp.mpf(slot["reducing"]["rho_mol_per_l"]) * 1000  # mol/m3


def alpha_r(delta, tau):
    a = mp.mpf(0)
    for t in slot["terms"]:
        term = t["N"] * delta ** t["d"] * tau ** mp.mpf(t["t"])
        if t["l"]:
            term *= mp.e ** (-delta ** t["l"])
        a += term
    for g in slot["gaussian"]:
        a += (g["N"] * delta ** g["d"] * tau ** mp.mpf(g["t"]) *
              mp.e ** (-g["eta"] * (delta - g["epsilon"]) ** g["a"] - g["beta"] * (tau - g["gamma"]) ** g["b"]))
    return a


def pressure(rho, T):  # rho in mol/m3
    delta, tau = rho / rhor, Tr / T
    d_ar = mp.diff(lambda d: alpha_r(d, tau), delta)
    return rho * R * T * (1 + delta * d_ar)


def density(p, T, guess):
    return mp.findroot(lambda r: pressure(r, T) - p, guess)


check = density(mp.mpf("0.13687e6"), 80, mp.mpf("217.37"))
print("saturated vapour at 80 K: %.5f mol/dm3 (published 0.21737)" % (check / 1000))
for p_mpa in (5, 20):
    p = mp.mpf(p_mpa) * 10**6
    rho = density(p, 300, p / (R * 300))
    print("T = 300 K, p = %d MPa: rho = %.4f kg/m3" % (p_mpa, rho * M))
