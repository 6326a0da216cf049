#!/usr/bin/python3
"""Extracts the published (and the few computed) single-phase check values of
the transport correlations from the fluid data (check_values.json) into
transport_check_values.txt beside this script, in SI units, for the C++
tests:

    /usr/bin/python3 tests/libraries/two_phase/data/extract_transport_check_values.py [DATA_DIR]

One line per value:
  NUMBER QUANTITY SOURCE KIND T RHO P VALUE STEP SLOT
    NUMBER   1-based catalogue number of the fluid
    QUANTITY mu (Pa s) or k (W/(m K))
    SOURCE   the correlation's short name (below)
    KIND     published or computed
    T        K
    RHO      molar density (mol/l) of the state, -1 when the state is given
             at (T, P)
    P        Pa, -1 when the state is given at (T, RHO)
    VALUE    the value in SI units
    STEP     one unit of the last digit the source printed (SI units); for
             computed rows 1e-8 of the value
    SLOT     Helmholtz slot of the equation of state to evaluate the state
             with (the density of a (T, P) state, and the properties the
             critical enhancement needs): the source's own where the data
             names it (an MBWR equation as its exact Helmholtz rewriting),
             else the closest equation of the fluid in the library
Saturation rows are left out.
"""
import json
import os
import sys
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
# The published data beside the repository: <root>/../shared/data/fluids.
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))))
DATA = (sys.argv[1] if len(sys.argv) > 1 else
        os.path.normpath(os.path.join(REPO_ROOT, "..", "shared", "data", "fluids")))

# MBWR slot -> the Helmholtz slot holding its exact rewriting.
MBWR_TO_HELM = {0: 0, 1: 1, 2: 2, 3: 5, 4: 7, 5: 8, 6: 9, 7: 13, 8: 18, 9: 21, 10: 23, 11: 26,
                12: 27}

# correlation -> (catalogue number, short name, Helmholtz slot for (T, p) states)
CORRELATIONS = {
    "nitrogen viscosity: Lemmon (2004)": (3, "Lemmon2004", 45),
    "nitrogen thermal conductivity: Lemmon (2004)": (3, "Lemmon2004", 45),
    "oxygen viscosity: Lemmon (2004)": (4, "Lemmon2004", 8),
    "oxygen thermal conductivity: Lemmon (2004)": (4, "Lemmon2004", 8),
    "carbon dioxide viscosity: Fenghour (1998)": (5, "Fenghour1998", 6),
    "carbon dioxide viscosity: Vesovic (1990)": (5, "Vesovic1990", 7),
    "carbon dioxide thermal conductivity: Vesovic (1990)": (5, "Vesovic1990", 7),
    "water viscosity: IAPWS 2008": (6, "IAPWS2008", 11),
    "water thermal conductivity: IAPWS 2011": (6, "IAPWS2011", 11),
    "ammonia viscosity: Fenghour (1995)": (8, "Fenghour1995", 10),
    "ammonia viscosity: Fenghour et al. (1995)": (8, "Fenghour1995", 10),
    "ammonia thermal conductivity: Tufeu et al. (1984)": (8, "Tufeu1984", 10),
    "R123 viscosity: Tanaka (1996)": (11, "Tanaka1996", 18),
    "R123 thermal conductivity: Tanaka (1996)": (11, "Tanaka1996", 18),
    "R125 viscosity: Huber (2006)": (12, "Huber2006", 41),
    "R143a viscosity: Huber (2018)": (15, "Huber2018", 20),
    "R143a thermal conductivity: Huber (2018)": (15, "Huber2018", 20),
    "R152a thermal conductivity: Krauss (1996)": (16, "Krauss1996", 21),
    "R236ea viscosity: Huber (2018)": (17, "Huber2018", 44),
    "R236ea thermal conductivity: Huber (2018)": (17, "Huber2018", 44),
    "R236fa viscosity: Huber (2018)": (18, "Huber2018", 23),
    "R236fa thermal conductivity: Huber (2018)": (18, "Huber2018", 23),
    "R245fa thermal conductivity: Perkins (2016)": (19, "Perkins2016", 24),
    "R1233zd(E) thermal conductivity: Perkins (2017)": (20, "Perkins2017", 39),
    "R1234yf viscosity: Huber (2016)": (21, "Huber2016", 43),
    "R1234yf thermal conductivity: Perkins (2011)": (21, "Perkins2011", 43),
    "R1234ze(E) thermal conductivity: Perkins (2011)": (22, "Perkins2011", 37),
    "R32 viscosity: Velliadou (2022)": (10, "Velliadou2022", 17),
    "ethylene viscosity: Holland (1983)": (28, "Holland1983", 15),
    "ethylene thermal conductivity: Holland (1983)": (28, "Holland1983", 15),
    "methane viscosity: Friend (1989)": (29, "Friend1989", 9),
    "methane thermal conductivity: Friend (1989)": (29, "Friend1989", 9),
    "propane viscosity: Vogel (1998)": (30, "Vogel1998", 26),
    "n-heptane thermal conductivity: Assael (2013)": (33, "Assael2013", 28),
    "isooctane viscosity: Huber (2018)": (34, "Huber2018", 29),
    "isooctane thermal conductivity: Huber (2018)": (34, "Huber2018", 29),
    "n-dodecane viscosity: Huber (2004)": (35, "Huber2004", 30),
    "n-dodecane thermal conductivity: Huber (2004)": (35, "Huber2004", 30),
    "helium viscosity: From Arp, NIST, 1998": (37, "Arp1998", 2),
    "helium thermal conductivity: Hands (1981)": (37, "Hands1981", 2),
    "krypton viscosity: Huber (2018)": (38, "Huber2018", 46),
    "krypton thermal conductivity: Huber (2018)": (38, "Huber2018", 46),
    "parahydrogen thermal conductivity: Assael (2011)": (1, "Assael2011", 0),
    "hydrogen (normal) thermal conductivity: Assael (2011)": (2, "Assael2011", 1),
    "hydrogen (normal) viscosity: Muzny (2013)": (2, "Muzny2013", 1),
}

# Unit -> factor to SI.
UNITS = {"uPa s": 1e-6, "mPa s": 1e-3, "Pa s": 1.0, "uP": 1e-7, "mW/(m K)": 1e-3, "W/(m K)": 1.0}


def step_of(printed, factor):
    d = Decimal(printed).as_tuple()
    return float(Decimal(1).scaleb(d.exponent)) * factor


def main():
    with open(os.path.join(DATA, "check_values.json")) as f:
        rows = json.load(f)
    lines = [
        "# Check values of the transport correlations (shared/data/fluids/check_values.json), SI units.",
        "# Command: /usr/bin/python3 tests/libraries/two_phase/data/extract_transport_check_values.py",
    ]
    for r in rows:
        key = r.get("correlation")
        if key not in CORRELATIONS or r["quantity"] not in ("mu", "k"):
            continue
        if r.get("phase") != "single phase":
            continue
        number, source, slot = CORRELATIONS[key]
        factor = UNITS[r["unit"]]
        if r.get("kind") == "computed":
            value = r["value"] * factor
            step = abs(value) * 1e-8
        else:
            value = float(r["value_as_printed"]) * factor
            step = step_of(r["value_as_printed"], factor)
        rho, p = -1.0, -1.0
        if r.get("rho_mol_per_l") is not None:
            rho = float(r["rho_mol_per_l"])
        elif r.get("p_MPa") is not None:
            p = float(r["p_MPa"]) * 1e6
        else:
            continue
        slot_used = slot
        origin = r.get("state_from_slot")
        if origin:
            kind, n = origin.split()
            slot_used = int(n) if kind == "helmholtz" else MBWR_TO_HELM[int(n)]
        lines.append("%d %s %s %s %r %r %r %r %r %d" % (
            number, r["quantity"], source, r.get("kind", "published"), float(r["T_K"]), rho, p,
            value, step, slot_used))
    with open(os.path.join(HERE, "transport_check_values.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
