#!/usr/bin/env python3
"""Reference values of the property routing from python3-iapws.

Writes routing_reference.inc beside this script:

- ammonia: the equation of Tillner-Roth, Harms-Watzenberg and Baehr (1993),
  which the catalogue's ammonia (slot 10, cp row 9) uses, evaluated with
  python3-iapws's implementation of its residual and ideal-gas parts
  (NH3._phir, NH3._phi0), with the catalogue's molar mass 17.03052 g/mol,
  R = 8.314471 J/(mol K) and reducing state (405.4 K, 13.21177715431239
  mol/l): p, cv, cp, w at single-phase (rho, T) states (densities from
  iapws at the listed (p, T)), and saturated states at T (equal pressure
  and Gibbs energy, Newton in double precision on iapws's functions);
- water: IAPWS-95 (python3-iapws IAPWS95, its own constants), a different
  equation from the catalogue water's (GERG-2008): rho, cp, w at (p, T) and
  the saturated state at T; the test compares within the uncertainty of
  the GERG-2008 water equation;
- water by the catalogue's own equation, evaluated independently: the
  terms of helmholtz/slot_11.json differentiated by mpmath (40 digits),
  with the catalogue's constants (M 18.01528 g/mol, R 8.314472 J/(mol K),
  reducing state 647.096 K, 17.87371609 mol/l) and the ideal-gas part of
  cp row 10 (IAPWS-95's, through python3-iapws's IAPWS95._phi0): rho, cp, w
  at the same (p, T) and saturated states (equal pressure and Gibbs
  energy, Newton in mpmath).

Run with Debian's Python:
    /usr/bin/python3 tests/libraries/two_phase/routing_reference.py
"""
import json
import math
import os
import sys

import mpmath as mp
from iapws import IAPWS95
from iapws.ammonia import NH3

HERE = os.path.dirname(os.path.abspath(__file__))
# The published data beside the repository: <root>/../shared/data/fluids.
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DATA = (sys.argv[1] if len(sys.argv) > 1 else
        os.path.normpath(os.path.join(REPO_ROOT, "..", "shared", "data", "fluids")))
mp.mp.dps = 40

# The catalogue's ammonia (row 7, variant 1).
M_NH3 = 17.03052
R_NH3 = 8.314471
T_RED = 405.4
RHO_RED = 13.21177715431239 * M_NH3  # kg/m3
RS = 1000.0 * R_NH3 / M_NH3  # J/(kg K)

nh3 = NH3()


def derivatives(rho, T):
    tau, delta = T_RED / T, rho / RHO_RED
    r = nh3._phir(tau, delta)
    i = nh3._phi0(tau, delta)
    return tau, delta, r, i


def nh3_state(rho, T):
    tau, d, r, i = derivatives(rho, T)
    p = rho * RS * T * (1 + d * r["fird"])
    cv = -RS * tau ** 2 * (i["fiott"] + r["firtt"])
    num = (1 + d * r["fird"] - d * tau * r["firdt"]) ** 2
    den = 1 + 2 * d * r["fird"] + d * d * r["firdd"]
    cp = cv + RS * num / den
    w = math.sqrt(RS * T * (den - num / (tau ** 2 * (i["fiott"] + r["firtt"]))))
    return p, cv, cp, w


def nh3_pressure(rho, T):
    tau, d, r, _ = derivatives(rho, T)
    return rho * RS * T * (1 + d * r["fird"]), RS * T * (1 + 2 * d * r["fird"] + d * d * r["firdd"])


def nh3_gibbs_res(rho, T):
    # g / (R T) up to a function of T: ln(delta) + phi_r + delta phi_r,d + 1
    tau, d, r, _ = derivatives(rho, T)
    return math.log(d) + r["fir"] + d * r["fird"]


def nh3_saturation(T, rhoL, rhoV):
    """Equal pressure and Gibbs energy by Newton on (rhoL, rhoV)."""
    for _ in range(100):
        pL, dpL = nh3_pressure(rhoL, T)
        pV, dpV = nh3_pressure(rhoV, T)
        # dg/drho at constant T = (dp/drho) / rho
        gL, gV = nh3_gibbs_res(rhoL, T), nh3_gibbs_res(rhoV, T)
        f1, f2 = pL - pV, (gL - gV) * RS * T
        a, b = dpL, -dpV
        c, e = dpL / rhoL, -dpV / rhoV
        det = a * e - b * c
        dL = (f1 * e - b * f2) / det
        dV = (a * f2 - c * f1) / det
        rhoL -= dL
        rhoV -= dV
        if abs(dL / rhoL) < 1e-15 and abs(dV / rhoV) < 1e-15:
            break
    # The vapour's pressure: the liquid's carries the rounding of 1 + delta
    # phi_r,delta, which nearly cancels.
    p = nh3_pressure(rhoV, T)[0]
    assert abs(p / nh3_pressure(rhoL, T)[0] - 1) < 1e-9, (T, p, nh3_pressure(rhoL, T)[0])
    return p, rhoL, rhoV


# The catalogue's water (row 5, variant 1: slot 11, cp row 10).
M_W = 18.01528
R_W = 8.314472
RS_W = 1000.0 * R_W / M_W
T_RED_W = 647.096
RHO_RED_W = 17.87371609 * M_W
R_CP10 = 8.3143713575874  # the gas constant of cp row 10 (IAPWS-95's)
with open(os.path.join(DATA, "helmholtz", "slot_11.json")) as f:
    WATER_TERMS = [(mp.mpf(t["N"]), mp.mpf(t["t"]), mp.mpf(t["d"]), mp.mpf(t["l"]))
                   for t in json.load(f)["terms"]]
iapws95 = IAPWS95()


def water_phir(delta, tau):
    return mp.fsum(N * tau ** t * delta ** d * (mp.exp(-delta ** l) if l else 1)
                   for N, t, d, l in WATER_TERMS)


def water_parts(rho, T):
    """(p, dp/drho, g/(R T) + const, cp, w) of the catalogue's water at (rho, T)."""
    rho, T = mp.mpf(rho), mp.mpf(T)
    delta, tau = rho / RHO_RED_W, T_RED_W / T
    f = water_phir
    pd = mp.diff(f, (delta, tau), (1, 0))
    pdd = mp.diff(f, (delta, tau), (2, 0))
    pdt = mp.diff(f, (delta, tau), (1, 1))
    ptt = mp.diff(f, (delta, tau), (0, 2))
    p = rho * RS_W * T * (1 + delta * pd)
    dpdrho = RS_W * T * (1 + 2 * delta * pd + delta ** 2 * pdd)
    g = mp.log(delta) + f(delta, tau) + delta * pd
    # Ideal part: cp0 = R_cp10 (1 - tau_i^2 phi0_tautau) of IAPWS-95, whose
    # tau_i = 647.096 / T; cv0 with the equation's gas constant.
    tau_i = 647.096 / float(T)
    cp0 = R_CP10 * (1 - tau_i ** 2 * iapws95._phi0(tau_i, 1.0)["fiott"])
    cv = (mp.mpf(cp0) - R_W) * 1000 / M_W - RS_W * tau ** 2 * ptt
    num = (1 + delta * pd - delta * tau * pdt) ** 2
    den = 1 + 2 * delta * pd + delta ** 2 * pdd
    cp = cv + RS_W * num / den
    w = mp.sqrt(cp / cv * RS_W * T * den)
    return p, dpdrho, g, cp, w


def water_cv0(T):
    tau_i = 647.096 / float(T)
    cp0 = R_CP10 * (1 - tau_i ** 2 * iapws95._phi0(tau_i, 1.0)["fiott"])
    return (mp.mpf(cp0) - R_W) * 1000 / M_W


def water_energy_entropy(rho, T):
    """u and s of the catalogue's water up to constants: the ideal part
    integrated from 273.16 K, the residual part from the equation."""
    rho, T = mp.mpf(rho), mp.mpf(T)
    delta, tau = rho / RHO_RED_W, T_RED_W / T
    ft = mp.diff(water_phir, (delta, tau), (0, 1))
    u0 = mp.quad(water_cv0, [273.16, T])
    s0 = mp.quad(lambda t: water_cv0(t) / t, [273.16, T]) - RS_W * mp.log(rho)
    return u0 + RS_W * T * tau * ft, s0 + RS_W * (tau * ft - water_phir(delta, tau))


def water_density(p, T, rho):
    for _ in range(60):
        P, dP, _, _, _ = water_parts(rho, T)
        step = (P - p) / dP
        rho -= step
        if abs(step) < mp.mpf(10) ** -30 * rho:
            break
    return rho


def water_saturation(T, rhoL, rhoV):
    rhoL, rhoV = mp.mpf(rhoL), mp.mpf(rhoV)
    for _ in range(60):
        pL, dL, gL, _, _ = water_parts(rhoL, T)
        pV, dV, gV, _, _ = water_parts(rhoV, T)
        f1, f2 = pL - pV, (gL - gV) * RS_W * T
        a, b, c, e = dL, -dV, dL / rhoL, -dV / rhoV
        det = a * e - b * c
        sL, sV = (f1 * e - b * f2) / det, (a * f2 - c * f1) / det
        rhoL, rhoV = rhoL - sL, rhoV - sV
        if abs(sL) < mp.mpf(10) ** -28 * rhoL and abs(sV) < mp.mpf(10) ** -28 * rhoV:
            break
    return water_parts(rhoV, T)[0], rhoL, rhoV


def main():
    lines = ["// Generated by tests/libraries/two_phase/routing_reference.py (see there)."]
    # Ammonia single-phase states: (p MPa, T K) as iapws places them.
    lines.append("// Ammonia at (rho kg/m3, T K): p (Pa), cv, cp (J/(kg K)), w (m/s).")
    lines.append("constexpr RoutingReference kAmmonia[] = {")
    for P, T, phase in [(1.0, 220.0, "liquid"), (5.0, 300.0, "liquid"), (20.0, 380.0, "liquid"),
                        (0.1, 260.0, "vapour"), (1.0, 350.0, "vapour"), (5.0, 400.0, "vapour"),
                        (15.0, 420.0, "supercritical"), (50.0, 500.0, "supercritical"),
                        (5.0, 600.0, "supercritical")]:
        rho = NH3(P=P, T=T).rho
        p, cv, cp, w = nh3_state(rho, T)
        lines.append("    {%r, %r, %r, %r, %r, %r, \"%s\"}," % (rho, T, p, cv, cp, w, phase))
    lines.append("};")
    lines.append("// Ammonia saturated states: T (K), p (Pa), rho_l, rho_v (kg/m3).")
    lines.append("constexpr SaturationReference kAmmoniaSaturation[] = {")
    for T in [200.0, 250.0, 300.0, 350.0, 395.0]:
        p, rl, rv = nh3_saturation(T, NH3._Liquid_Density(T), NH3._Vapor_Density(T))
        lines.append("    {%r, %r, %r, %r}," % (T, p, rl, rv))
    lines.append("};")
    # Water, IAPWS-95.
    lines.append("// Water (IAPWS-95) at (p Pa, T K): rho (kg/m3), cp (J/(kg K)), w (m/s).")
    lines.append("constexpr WaterReference kWater[] = {")
    for P, T, phase in [(0.1, 300.0, "liquid"), (10.0, 400.0, "liquid"), (20.0, 550.0, "liquid"),
                        (0.1, 400.0, "vapour"), (5.0, 600.0, "vapour"),
                        (30.0, 700.0, "supercritical"), (50.0, 900.0, "supercritical")]:
        s = IAPWS95(P=P, T=T)
        lines.append("    {%r, %r, %r, %r, %r, \"%s\"}," % (P * 1e6, T, s.rho, s.cp * 1000.0,
                                                       s.w, phase))
    lines.append("};")
    lines.append("// Water (IAPWS-95) saturated states: T (K), p (Pa), rho_l, rho_v (kg/m3).")
    lines.append("constexpr SaturationReference kWaterSaturation[] = {")
    saturated = []
    for T in [280.0, 373.15, 450.0, 550.0, 620.0]:
        liquid, vapour = IAPWS95(T=T, x=0), IAPWS95(T=T, x=1)
        saturated.append((T, liquid.rho, vapour.rho))
        lines.append("    {%r, %r, %r, %r}," % (T, liquid.P * 1e6, liquid.rho, vapour.rho))
    lines.append("};")
    lines.append("// Water by the catalogue's equation (slot 11), evaluated independently,")
    lines.append("// at the (p, T) of kWater: rho (kg/m3), cp (J/(kg K)), w (m/s).")
    lines.append("constexpr WaterReference kWaterSlot[] = {")
    for P, T, phase in [(0.1, 300.0, "liquid"), (10.0, 400.0, "liquid"), (20.0, 550.0, "liquid"),
                        (0.1, 400.0, "vapour"), (5.0, 600.0, "vapour"),
                        (30.0, 700.0, "supercritical"), (50.0, 900.0, "supercritical")]:
        rho = water_density(mp.mpf(P) * 10 ** 6, T, mp.mpf(IAPWS95(P=P, T=T).rho))
        _, _, _, cp, w = water_parts(rho, T)
        lines.append("    {%r, %r, %r, %r, %r, \"%s\"}," % (P * 1e6, T, float(rho), float(cp),
                                                         float(w), phase))
    lines.append("};")
    lines.append("// Water by the catalogue's equation (slot 11), saturated states.")
    lines.append("constexpr SaturationReference kWaterSlotSaturation[] = {")
    for T, rl, rv in saturated:
        p, rL, rV = water_saturation(T, rl, rv)
        lines.append("    {%r, %r, %r, %r}," % (T, float(p), float(rL), float(rV)))
    lines.append("};")
    # The saturated liquid at 100 C with h = 0.612 J/kg, s = 0 for the
    # saturated liquid at 273.16 K.
    ends = []
    for T in (273.16, 373.15):
        p, rL, rV = water_saturation(T, IAPWS95(T=T, x=0).rho, IAPWS95(T=T, x=1).rho)
        u, s = water_energy_entropy(rL, T)
        ends.append((u + p / rL, s))
    lines.append("// Water by the catalogue's equation: h (J/kg) and s (J/(kg K)) of the")
    lines.append("// saturated liquid at 373.15 K when the one at 273.16 K has 0.612 and 0.")
    lines.append("constexpr double kWaterSlotLiquidAt100C[2] = {%r, %r};" % (
        float(0.612 + ends[1][0] - ends[0][0]), float(ends[1][1] - ends[0][1])))
    with open(os.path.join(HERE, "routing_reference.inc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
