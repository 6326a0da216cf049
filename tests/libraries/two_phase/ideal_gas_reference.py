#!/usr/bin/env python3
"""Reference ideal-gas heat capacities of the catalogue's cp rows.

Writes ideal_gas_reference.inc beside this script: one line per (cp row, T)
with the molar cp0 in J/(mol K) of an independent source:
- NIST-JANAF (N2 29.125 and 32.697, CO2 37.221 and 54.308 J/(mol K) at 300
  and 1000 K);
- python3-iapws (IAPWS-95 water, the ammonia equation of Baehr and
  Tillner-Roth), another implementation of the same published parts;
- monatomic gases: cp0 = 5/2 R exactly;
- published check values of zero-density cp (check_values.json);
- the ideal part published with another equation of the same fluid, read
  from that equation's slot file in its own layout;
- normal hydrogen's rows (no equation file of their own): NIST-JANAF H2 and
  the published ideal part of ideal_gas_extra.json (Leachman et al. 2009),
  also at low temperatures, where rotation is frozen;
- where the fluid has no other source: the slot file of the row's own
  equation evaluated in the file's layout (T_red form), which checks the
  row's layout and that the row belongs to the fluid.

Run with Debian's Python (python3-iapws):
    /usr/bin/python3 tests/libraries/two_phase/ideal_gas_reference.py [DATA_DIR]
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The published data beside the repository: <root>/../shared/data/fluids.
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DATA = (sys.argv[1] if len(sys.argv) > 1 else
        os.path.normpath(os.path.join(REPO_ROOT, "..", "shared", "data", "fluids")))


def slot(kind, s):
    with open(os.path.join(DATA, kind, "slot_%02d.json" % s)) as f:
        return json.load(f)


def cp0_of_file(kind, s, T):
    d = slot(kind, s)
    ig = d["ideal_gas_cp0_over_R"]
    tau = T / ig["T_red_K"]
    S = sum(c * tau ** t for c, t in ig["power"])
    for m, th in ig["planck_einstein"]:
        x = th / T
        S += m * x * x * math.exp(x) / (math.exp(x) - 1) ** 2
    for n, th in ig["cosh"]:
        x = th / T
        S += n * x * x / math.cosh(x) ** 2
    for n, th in ig["sinh"]:
        x = th / T
        S += n * x * x / math.sinh(x) ** 2
    return d["gas_constant_J_per_mol_K"] * S


def file_tmax(kind, s):
    d = slot(kind, s)
    lim = d.get("limits_source") or {}
    return lim.get("Tmax_K") or 1000.0


def iapws_water(T):
    from iapws.iapws95 import IAPWS95
    w = IAPWS95(T=T, P=0.0001)
    return w._prop0(w.rho, T).cp * w.M


def iapws_ammonia(T):
    from iapws.ammonia import NH3
    n = NH3(T=T, P=0.0001)
    return n._prop0(n.rho, T).cp * n.M


JANAF = {"N2": {300: 29.125, 1000: 32.697}, "CO2": {300: 37.221, 1000: 54.308},
         "H2": {300: 28.849, 500: 29.260, 1000: 30.205}}


def normal_hydrogen(T):
    with open(os.path.join(DATA, "ideal_gas_extra.json")) as f:
        form = json.load(f)["normal_hydrogen"]
    s = 2.5
    for a, u in zip(form["a"], form["u_K"]):
        x = u / T
        s += a * x * x * math.exp(-x) / (1.0 - math.exp(-x)) ** 2
    return form["R_J_per_mol_K"] * s


# Normal hydrogen's cp rows: temperatures of the published ideal part.
NORMAL_H2_ROWS = (1, 47)
NORMAL_H2_T = (14.0, 20.0, 50.0, 100.0, 200.0, 400.0, 700.0, 1000.0)

# cp row -> (fluid, row's own file, reference)
#   reference: ("file", kind, slot) another equation's part; ("janaf", species);
#   ("monatomic", R); ("iapws", function); ("own",) the row's own file.
ROWS = {
    0: ("parahydrogen", ("mbwr", 0), ("own",)),
    2: ("helium", ("mbwr", 2), ("monatomic", 8.31434)),
    3: ("R134a", ("mbwr", 3), ("file", "helmholtz", 3)),
    4: ("R134a", ("helmholtz", 3), ("file", "mbwr", 3)),
    5: ("CO2", ("mbwr", 4), ("janaf", "CO2")),
    6: ("CO2", ("helmholtz", 6), ("janaf", "CO2")),
    7: ("oxygen", ("mbwr", 5), ("own",)),
    8: ("methane", ("mbwr", 6), ("own",)),
    9: ("ammonia", ("helmholtz", 10), ("iapws", iapws_ammonia)),
    10: ("water", ("helmholtz", 11), ("iapws", iapws_water)),
    11: ("N2", ("mbwr", 7), ("janaf", "N2")),
    12: ("ethanol", ("helmholtz", 14), ("own",)),
    13: ("ethylene", ("helmholtz", 15), ("own",)),
    14: ("R22", ("helmholtz", 16), ("own",)),
    15: ("R32", ("helmholtz", 17), ("own",)),
    16: ("R123", ("mbwr", 8), ("own",)),
    17: ("R125", ("helmholtz", 19), ("file", "helmholtz", 41)),
    19: ("R143a", ("helmholtz", 20), ("own",)),
    20: ("R152a", ("mbwr", 9), ("own",)),
    21: ("R236ea", ("helmholtz", 44), ("own",)),
    22: ("R236fa", ("mbwr", 10), ("own",)),
    23: ("R245fa", ("helmholtz", 24), ("own",)),
    24: ("propane", ("mbwr", 11), ("file", "helmholtz", 25)),
    25: ("propane", ("helmholtz", 25), ("file", "mbwr", 11)),
    26: ("isobutane", ("mbwr", 12), ("own",)),
    27: ("n-heptane", ("helmholtz", 28), ("own",)),
    28: ("isooctane", ("helmholtz", 29), ("own",)),
    29: ("n-dodecane", ("helmholtz", 30), ("own",)),
    30: ("R1234yf", ("helmholtz", 31), ("file", "helmholtz", 43)),
    31: ("R404A", ("helmholtz", 32), ("own",)),
    32: ("R407C", ("helmholtz", 33), ("own",)),
    33: ("R410A", ("helmholtz", 34), ("own",)),
    34: ("R507A", ("helmholtz", 35), ("own",)),
    36: ("R1234ze(E)", ("helmholtz", 37), ("own",)),
    38: ("R1233zd(E)", ("helmholtz", 39), ("own",)),
    39: ("Novec 649", ("helmholtz", 40), ("own",)),
    40: ("R125", ("helmholtz", 41), ("file", "helmholtz", 19)),
    45: ("cyclopentane", ("helmholtz", 42), ("own",)),
    46: ("R1234yf", ("helmholtz", 43), ("file", "helmholtz", 31)),
    48: ("oxygen", ("mbwr", 5), ("own",)),
    49: ("N2", ("helmholtz", 45), ("janaf", "N2")),
    50: ("ethanol", ("helmholtz", 14), ("own",)),
    51: ("isooctane", ("helmholtz", 29), ("own",)),
    52: ("R236ea", ("helmholtz", 44), ("own",)),
    53: ("N2", ("helmholtz", 45), ("janaf", "N2")),
    54: ("krypton", ("helmholtz", 46), ("monatomic", 8.314472)),
    55: ("propane", ("mbwr", 11), ("file", "helmholtz", 25)),
}

# Published zero-density cp of check_values.json: (cp row, slot) pairs.
CHECK_ROWS = {"helmholtz 15": 13, "helmholtz 28": 27, "helmholtz 32": 31, "helmholtz 33": 32,
              "helmholtz 34": 33, "helmholtz 35": 34, "helmholtz 37": 36}


def main():
    lines = []
    for row in NORMAL_H2_ROWS:
        for T in sorted(JANAF["H2"]):
            lines.append('{%d, %.1f, %.17g, "normal hydrogen: NIST-JANAF H2"},' % (row, T, JANAF["H2"][T]))
        for T in NORMAL_H2_T:
            lines.append('{%d, %.1f, %.17g, "normal hydrogen: published ideal part"},' % (
                row, T, normal_hydrogen(T)))
    for row, (fluid, own, ref) in sorted(ROWS.items()):
        tmax = file_tmax(*own)
        if ref[0] == "file":
            tmax = min(tmax, file_tmax(ref[1], ref[2]))
        for T in (300.0, 500.0, 1000.0):
            if T > tmax:
                continue
            if ref[0] == "janaf":
                if int(T) not in JANAF[ref[1]]:
                    continue
                value, source = JANAF[ref[1]][int(T)], "NIST-JANAF %s" % ref[1]
            elif ref[0] == "monatomic":
                value, source = 2.5 * ref[1], "monatomic 5/2 R"
            elif ref[0] == "iapws":
                value, source = ref[1](T), "python3-iapws"
            elif ref[0] == "file":
                value, source = cp0_of_file(ref[1], ref[2], T), "%s slot %d" % (ref[1], ref[2])
            else:
                value, source = cp0_of_file(*own, T), "own equation %s slot %d" % own
            lines.append('{%d, %.1f, %.17g, "%s: %s"},' % (row, T, value, fluid, source))
    with open(os.path.join(DATA, "check_values.json")) as f:
        checks = json.load(f)
    for c in checks:
        if c.get("slot") in CHECK_ROWS and c.get("quantity") in ("cp", "cp0") and (
                c.get("quantity") == "cp0" or c.get("rho_mol_per_l") == 0 or c.get("rho_kg_per_m3") == 0):
            s = slot("helmholtz", int(c["slot"].split()[1]))
            value = c["value"]
            if c["unit"].startswith("kJ/(kg"):
                value *= s["molar_mass_g_per_mol"] if s.get("molar_mass_g_per_mol") else 1.0
            elif not c["unit"].startswith("J/(mol"):
                continue
            lines.append('{%d, %.1f, %.17g, "%s: published %s"},' % (
                CHECK_ROWS[c["slot"]], c["T_K"], value, c["fluid"], c["table"]))
    with open(os.path.join(HERE, "ideal_gas_reference.inc"), "w") as f:
        f.write("// Generated by tests/libraries/two_phase/ideal_gas_reference.py (see there).\n")
        f.write("// cp row, T (K), cp0 (J/(mol K)), source\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
