#!/usr/bin/env python3
"""The MBWR coefficient table `mbwr_info`: 24 slots of 34 values.

Reads the published MBWR equations (shared/data/fluids/mbwr/slot_NN.json)
and writes libraries/two_phase/generated/mbwr_info.cpp: per slot b1..b32
(pressure in bar, molar density in mol/l, T in K), then 1/gamma and -gamma
as the library lists them (index 33 is -1/index 32). Slots 0-13 are built
in; a slot whose equation is not published (xenon, slot 13) stays zero and
is refused at use; the user slots 14-23 start at zero.

Called by the main fluids generator (generate()); command line of its own:

    python3 tools/two_phase/mbwr_info.py [--data DIR] [--out DIR]

Bad data is refused with a message naming the slot (exit status 2).
"""
import hashlib
import json
import os
import sys

from fluids_common import (DEFAULT_DATA, DEFAULT_OUT, cpp_number, provenance, run_generator,
                           write_generated)

SLOTS = 24
BUILTIN_SLOTS = 14
SLOT_LENGTH = 34
OUTPUT_NAME = "mbwr_info.cpp"

# The library lists slot 0 in full (slot 1 holds the same values).
LISTED_SLOT0 = [
    0.0004675528393416, 0.04289274251454, -0.5164085596504, 2.961790279801, -30.27194968412,
    1.908100320379e-05, -0.001339776859288, 0.3056473115421, 51.61197159532, 1.999981550224e-07,
    0.0002896367059356, -0.02257803939041, -2.287392761826e-06, 2.446261478645e-05,
    -0.001718181601119, -5.465142603459e-07, 4.051941401315e-09, 1.157595123961e-06,
    -1.269162728389e-08, -49.83023605519, -160.6676092098, -0.192679918531, 9.319894638928,
    -0.0003222596554434, 0.001206839307669, -3.84158819747e-07, -4.036157453608e-05,
    -1.250868123513e-10, 1.976107321888e-09, -2.411883474011e-13, -4.127551498251e-13,
    8.91797288361e-12, 243.90243937232646, -0.004099999994151192]


class DataError(Exception):
    pass


def build_table(data_dir):
    """(rows, notes, inputs): 24 rows of 34 values, remarks, [(path, sha256)]."""
    rows, notes, inputs = [], [], []
    for slot in range(SLOTS):
        if slot >= BUILTIN_SLOTS:
            rows.append([0.0] * SLOT_LENGTH)
            continue
        path = os.path.join(data_dir, "mbwr", "slot_%02d.json" % slot)
        with open(path, "rb") as f:
            raw = f.read()
        inputs.append((os.path.relpath(path, data_dir), hashlib.sha256(raw).hexdigest()))
        data = json.loads(raw)
        if data.get("slot") != slot:
            raise DataError("slot %d: file %s names slot %r" % (slot, path, data.get("slot")))
        if data.get("status") == "missing":
            notes.append("slot %d (%s): no published equation; the slot is empty and refused at use"
                         % (slot, data.get("fluid")))
            rows.append([0.0] * SLOT_LENGTH)
            continue
        b = [float(v) for v in data["b"]]
        if len(b) != 32:
            raise DataError("slot %d: %d coefficients, 32 expected" % (slot, len(b)))
        inv, minus = float(data["one_over_gamma_listed"]), float(data["minus_gamma_listed"])
        if not inv > 0 or minus != -1.0 / inv:
            raise DataError("slot %d: -gamma %r is not -1/(1/gamma) of %r" % (slot, minus, inv))
        row = b + [inv, minus]
        if slot in (0, 1) and row != LISTED_SLOT0:
            raise DataError("slot %d: the coefficients differ from the listed slot 0" % slot)
        rows.append(row)
    return rows, notes, inputs


def render(rows, notes, inputs, command):
    out = ["// Generated file, do not edit. MBWR coefficient table mbwr_info: per slot",
           "// b1..b32 (bar, mol/l, K), 1/gamma, -gamma; slots 0-%d built in, %d-%d user slots."
           % (BUILTIN_SLOTS - 1, BUILTIN_SLOTS, SLOTS - 1)]
    out += provenance(command, inputs, notes)
    out += ['#include "libraries/two_phase/models/mbwr.h"', "",
            "double mbwr_info[%d][%d] = {" % (SLOTS, SLOT_LENGTH)]
    for slot, row in enumerate(rows):
        if not any(row):
            out.append("    {},  // slot %d" % slot)
            continue
        out.append("    {  // slot %d" % slot)
        line = "       "
        for v in (cpp_number(v) for v in row):
            if len(line) + len(v) + 2 > 98:
                out.append(line.rstrip())
                line = "       "
            line += " " + v + ","
        out.append(line.rstrip())
        out.append("    },")
    out.append("};")
    return "\n".join(out) + "\n"


def generate(data_dir=DEFAULT_DATA, out_dir=DEFAULT_OUT, command=None):
    """Writes the table into out_dir; returns the paths written."""
    rows, notes, inputs = build_table(data_dir)
    text = render(rows, notes, inputs, command or "python3 tools/two_phase/mbwr_info.py")
    return [write_generated(out_dir, OUTPUT_NAME, text)]


def main(argv=None):
    return run_generator("mbwr_info", __doc__.split("\n")[0], generate, argv, helps=True,
                         exits=[((DataError, KeyError, ValueError), 2), (OSError, 1)])


if __name__ == "__main__":
    sys.exit(main())
