#!/usr/bin/python3
"""Extracts the published check values of the Helmholtz equations from the
fluid data (check_values.json) into helmholtz_check_values.txt beside this
script, in SI units, for the C++ tests:

    /usr/bin/python3 tests/libraries/two_phase/data/extract_check_values.py [DATA_DIR]

Lines (K, Pa, mol/l, J/(mol K), m/s; 0 where not given). The source's
published values are per its own molar mass M (given on each line): mass
densities and specific heat capacities are turned into molar values with it,
so that a test can evaluate the equation with its own block's molar mass.
  single SLOT QUANTITY T RHO P RHO_START VALUE STEP M
    a single-phase state at (T, RHO) or, when RHO is -1, at (T, P)
    (RHO_START: the published density of the same state, the start of the
    density solve); RHO 0 is the ideal-gas state; QUANTITY one of p rho cv
    cp w; STEP one unit of the last printed digit
  critical SLOT T P RHO_MOLAR
    the critical point the source of a slot's equation gives (K, Pa, mol/l)
  sat SLOT QUANTITY PHASE T P VALUE STEP ANCILLARY M
    a saturation value at T (or at P): QUANTITY p (at T), T (at P), rho
    (PHASE liquid or vapour, at T or P); ANCILLARY 1 when the source table
    took it from an ancillary equation rather than the equation's own phase
    equilibrium
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The published data beside the repository: <root>/../shared/data/fluids.
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))))
DATA = (sys.argv[1] if len(sys.argv) > 1 else
        os.path.normpath(os.path.join(REPO_ROOT, "..", "shared", "data", "fluids")))
OUT = os.path.join(HERE, "helmholtz_check_values.txt")


def helmholtz_slot(row):
    for s in [row["slot"]] + row.get("same_equation_slots", []):
        if s.startswith("helmholtz "):
            return int(s.split()[1])
    return None


def molar_mass(slot, fluid_row_M):
    with open(os.path.join(DATA, "helmholtz", "slot_%02d.json" % slot)) as f:
        M = json.load(f).get("molar_mass_g_per_mol")
    return M or fluid_row_M


def main():
    with open(os.path.join(DATA, "check_values.json")) as f:
        rows = json.load(f)
    with open(os.path.join(DATA, "catalogue_general.json")) as f:
        general = {r["name"].lower(): r["molar_mass_g_per_mol"] for r in json.load(f)
                   if r.get("molar_mass_g_per_mol")}
    names = {"parahydrogen": "ph2", "nitrogen": "n2", "oxygen": "o2", "methane": "ch4",
             "propane": "c3h8", "isobutane": "c4h10", "r134a": "r134a", "r123": "r123",
             "r152a": "r152a"}
    out = []
    rho_of = {}
    eos_rows = [r for r in rows if r.get("correlation") is None and helmholtz_slot(r) is not None
                and r["kind"] == "published"]
    for r in eos_rows:
        if r["phase"] == "single phase" and r["quantity"] == "rho" and r.get("p_MPa") is not None:
            rho_of[(helmholtz_slot(r), r["T_K"], r["p_MPa"])] = r
    for r in eos_rows:
        slot = helmholtz_slot(r)
        q, unit = r["quantity"], r["unit"]
        M = molar_mass(slot, general.get(names.get(r["fluid"].lower(), r["fluid"].lower())))
        # SI, densities in mol/l and heat capacities per mol (of the source's M).
        factor = {"MPa": 1e6, "kPa": 1e3, "m/s": 1.0, "K": 1.0, "mol/dm3": 1.0,
                  "J/(mol K)": 1.0, "kJ/(kmol K)": 1.0}.get(unit)
        if unit == "kg/m3":
            factor = 1.0 / M
        if unit == "kJ/(kg K)":
            factor = M
        if factor is None or not M:
            continue
        value = r["value"] * factor
        step = 10.0 ** (-r["decimals_as_transcribed"]) * factor
        T = r.get("T_K") or 0.0
        p = (r.get("p_MPa") or 0.0) * 1e6
        rho = r["rho_mol_per_l"] if r.get("rho_mol_per_l") is not None else -1.0
        if r["phase"] == "single phase" and q in ("p", "rho", "cv", "cp", "w"):
            start = 0.0
            if rho < 0 and (slot, r.get("T_K"), r.get("p_MPa")) in rho_of:
                ref = rho_of[(slot, r.get("T_K"), r.get("p_MPa"))]
                start = ref["value"] / (M if ref["unit"] == "kg/m3" else 1.0)
            if rho < 0 and not start:
                continue
            out.append("single %d %s %r %r %r %r %r %r %r" % (slot, q, T, rho, p, start, value, step, M))
        elif r["phase"] in ("saturation", "saturated liquid", "saturated vapour") and q in ("p", "T", "rho"):
            phase = {"saturated liquid": "liquid", "saturated vapour": "vapour"}.get(r["phase"], "-")
            ancillary = 1 if "ancillary" in (r.get("note") or "").lower() else 0
            if q == "T" and unit == "degC":
                continue
            out.append("sat %d %s %s %r %r %r %r %d %r" % (slot, q, phase, T, p, value, step, ancillary,
                                                          M))
    for slot in range(47):
        with open(os.path.join(DATA, "helmholtz", "slot_%02d.json" % slot)) as f:
            c = json.load(f).get("critical_source")
        if c:
            out.append("critical %d %r %r %r" % (slot, c["T_K"], c["p_kPa"] * 1000, c["rho_mol_per_l"]))
    with open(OUT, "w") as f:
        f.write("# Published check values of the Helmholtz equations (shared/data/fluids/"
                "check_values.json), in SI units.\n")
        f.write("# Command: /usr/bin/python3 tests/libraries/two_phase/data/extract_check_values.py\n")
        f.write("\n".join(out) + "\n")
    print("wrote %d lines to %s" % (len(out), OUT))


if __name__ == "__main__":
    main()
