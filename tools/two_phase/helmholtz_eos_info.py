#!/usr/bin/env python3
"""The Helmholtz coefficient table `eos_info`: 57 rows of 296 values.

Reads the published equation files (shared/data/fluids/helmholtz/slot_NN.json)
and writes libraries/two_phase/generated/helmholtz_eos_info.h, a constexpr
C++ table in the row layout the run-time loader reads:

    0 form, 1 P, 2 Q (K = P + Q),
    3 .. 2+K      coefficient N of every term (P polynomial/exponential, then Q Gaussian)
    3+K .. 2+2K   exponent t
    3+2K .. 2+3K  exponent d
    3+3K .. 2+4K  exponent l (Gaussian: exponent a of delta - epsilon)
    3+4K+cQ+j     Gaussian columns b, eta, beta, gamma, epsilon (c = 0..4)
    3+4P+9Q       precomputed-power flag, 4+4P+9Q base-change type,
    5+4P+9Q ...   (types 3 and 4) shape count G, nine shape coefficients,
                  two acentric factors, three temperature and three density
                  shape-factor coefficients, two critical compressibility factors.

The module is called by the main fluids generator (generate()) and has a
command line of its own:

    python3 tools/two_phase/helmholtz_eos_info.py [--data DIR] [--out DIR]

Bad data is refused with a message naming slot and field (exit status 2).
"""
import hashlib
import json
import math
import os
import sys

from fluids_common import (DEFAULT_DATA, DEFAULT_OUT, cpp_number, provenance, run_generator,
                           write_generated)

SLOTS = 57
BUILTIN_SLOTS = 47
ROW_LENGTH = 296
MAX_P = 50
MAX_Q = 10
OUTPUT_NAME = "helmholtz_eos_info.h"

# Slot catalogue of the library: (fluid, form, P, Q, base-change type,
# precomputed powers).
CATALOGUE = {
    0: ("parahydrogen", 1, 50, 0, 2, 1), 1: ("hydrogen", 1, 50, 0, 2, 1),
    2: ("helium", 1, 50, 0, 2, 1), 3: ("R134a", 1, 21, 0, 2, 1),
    4: ("R134a", 1, 12, 0, 2, 1), 5: ("R134a", 1, 50, 0, 2, 1),
    6: ("carbon dioxide", 1, 12, 0, 2, 1), 7: ("carbon dioxide", 1, 50, 0, 2, 1),
    8: ("oxygen", 1, 50, 0, 2, 1), 9: ("methane", 1, 50, 0, 2, 1),
    10: ("ammonia", 1, 21, 0, 2, 1), 11: ("water", 1, 16, 0, 2, 1),
    12: ("nitrogen", 1, 24, 0, 2, 1), 13: ("nitrogen", 1, 50, 0, 2, 1),
    14: ("ethanol", 1, 23, 0, 2, 1), 15: ("ethylene", 1, 12, 0, 2, 1),
    16: ("R22", 1, 22, 0, 2, 1), 17: ("R32", 1, 19, 0, 2, 1),
    18: ("R123", 1, 50, 0, 2, 1), 19: ("R125", 1, 18, 0, 2, 1),
    20: ("R143a", 1, 17, 0, 2, 1), 21: ("R152a", 1, 50, 0, 2, 1),
    22: ("R236ea", 1, 21, 0, 4, 1), 23: ("R236fa", 1, 50, 0, 2, 1),
    24: ("R245fa", 1, 12, 0, 2, 1), 25: ("propane", 1, 19, 0, 2, 1),
    26: ("propane", 1, 50, 0, 2, 1), 27: ("isobutane", 1, 50, 0, 2, 1),
    28: ("heptane", 1, 12, 0, 2, 1), 29: ("isooctane", 2, 10, 4, 2, 1),
    30: ("dodecane", 1, 12, 0, 2, 1), 31: ("R1234yf", 1, 17, 0, 2, 1),
    32: ("R404A", 1, 22, 0, 2, 1), 33: ("R407C", 1, 21, 0, 2, 1),
    34: ("R410A", 1, 21, 0, 2, 1), 35: ("R507A", 1, 22, 0, 2, 1),
    36: ("xenon", 1, 50, 0, 2, 1), 37: ("R1234ze", 2, 10, 6, 2, 1),
    38: ("hydrogen peroxide", 1, 12, 0, 2, 1), 39: ("R1233zd", 2, 10, 5, 2, 1),
    40: ("Novec 649", 2, 10, 7, 2, 1), 41: ("R125", 2, 15, 3, 2, 1),
    42: ("cyclopentane", 2, 10, 4, 2, 1), 43: ("R1234yf", 2, 10, 5, 2, 1),
    44: ("R236ea", 2, 10, 5, 2, 1), 45: ("nitrogen", 2, 32, 4, 2, 0),
    46: ("krypton", 1, 12, 0, 2, 1),
}

# Built-in constants of the library that are not published data: the
# corresponding-states row of slot 22 (R236ea on the R134a equation of slot 3).
SLOT22_SOURCE_SLOT = 3
SLOT22_SHAPE = {
    "G": 9,
    "P": [0.0, 0.9073077296091552, 1.1299345910583711, -0.027510693607199994, 0.0,
          2.021890554811638e-05, 1.3335253534183662, 0.0058408830310998725,
          6.415508345992224e-05],
    "acentric": [0.32668, 0.3794],
    "theta": [-0.67786992, -0.52182651, 0.0113833347],
    "phi": [1.42369159, 0.0870214752, 0.0195298641],
    "zc": [0.259147, 0.25855194856021185],
}
# The library's own Gaussian terms of slot 29 (the fourth eta is 4.7 in the
# library; the published equation has 4.73).
SLOT29_GAUSSIAN = [
    (1.96648, 0.88, 1, 2, 2, 0.75, 0.59, 1.44, 0.66),
    (-0.465082, 1.1, 1, 2, 2, 1.13, 1.45, 0.68, 0.9),
    (-0.409398, 2.75, 3, 2, 2, 0.87, 0.5, 0.51, 0.54),
    (0.0232131, 1, 3, 2, 2, 4.7, 10.52, 0.8, 0.18),
]
GAUSS_KEYS = ("N", "t", "d", "a", "b", "eta", "beta", "gamma", "epsilon")


class DataError(Exception):
    """A slot whose data the table cannot hold."""


def _finite(slot, field, value):
    if not isinstance(value, (int, float)) or isinstance(value, bool) or not math.isfinite(value):
        raise DataError("slot %d: %s = %r is not a finite number" % (slot, field, value))
    return float(value)


def _whole(x):
    return float(x).is_integer()


def read_slot_file(data_dir, slot):
    path = os.path.join(data_dir, "helmholtz", "slot_%02d.json" % slot)
    with open(path, "rb") as f:
        raw = f.read()
    return path, raw, json.loads(raw.decode("utf-8"))


def slot_equation(slot, files):
    """(terms, gaussian, shape) of a slot; terms as (N, t, d, l) tuples,
    Gaussian terms as 9-tuples in GAUSS_KEYS order; None for a missing slot."""
    data = files[slot]
    status = data.get("status")
    if status == "missing":
        return None
    if slot == 22:
        terms, gauss, _ = slot_equation(SLOT22_SOURCE_SLOT, files)
        return terms, gauss, SLOT22_SHAPE
    if status not in ("sourced", "derived", "given"):
        raise DataError("slot %d: status %r is not usable" % (slot, status))
    terms = []
    for i, t in enumerate(data.get("terms", [])):
        terms.append(tuple(_finite(slot, "terms[%d].%s" % (i, k), t[k]) for k in ("N", "t", "d", "l")))
    gauss = []
    for i, g in enumerate(data.get("gaussian", [])):
        gauss.append(tuple(_finite(slot, "gaussian[%d].%s" % (i, k), g[k]) for k in GAUSS_KEYS))
    if slot == 29:
        if len(gauss) != len(SLOT29_GAUSSIAN):
            raise DataError("slot 29: %d Gaussian terms, the library has 4" % len(gauss))
        gauss = [tuple(float(v) for v in g) for g in SLOT29_GAUSSIAN]
    return terms, gauss, None


def validate(slot, terms, gauss, base_change, has_powers, shape):
    P, Q = len(terms), len(gauss)
    if P > MAX_P:
        raise DataError("slot %d: P = %d polynomial/exponential terms, at most %d" % (slot, P, MAX_P))
    if Q > MAX_Q:
        raise DataError("slot %d: Q = %d Gaussian terms, at most %d" % (slot, Q, MAX_Q))
    if has_powers:
        for i, (_, _, _, l) in enumerate(terms):
            if not (_whole(l) and 0 <= l <= 6):
                raise DataError("slot %d: terms[%d].l = %r is not a whole number 0-6 "
                                "(precomputed powers)" % (slot, i, l))
    for i, g in enumerate(gauss):
        a, b, eps, gam = g[3], g[4], g[8], g[7]
        if not _whole(a) and eps != 0.0:
            raise DataError("slot %d: gaussian[%d].a = %r is fractional and its base "
                            "delta - %r can be negative" % (slot, i, a, eps))
        if not _whole(b) and gam != 0.0:
            raise DataError("slot %d: gaussian[%d].b = %r is fractional and its base "
                            "tau - %r can be negative" % (slot, i, b, gam))
        if g[2] == 0.0:
            raise DataError("slot %d: gaussian[%d].d = 0 gives a delta-independent term "
                            "that does not vanish at delta = 0" % (slot, i))
    # At delta = 0 the residual energy must vanish for every tau: the terms
    # without a power of delta must cancel exponent by exponent.
    by_t = {}
    for (N, t, d, _) in terms:
        if d == 0.0:
            by_t.setdefault(t, []).append(N)
    for t, ns in sorted(by_t.items()):
        if abs(math.fsum(ns)) > 1e-12 * math.fsum(abs(n) for n in ns):
            raise DataError("slot %d: terms with d = 0 and t = %r do not cancel at delta = 0 "
                            "(sum of N = %r)" % (slot, t, math.fsum(ns)))
    if base_change in (3, 4):
        G = shape["G"]
        if base_change == 4 and G != 9:
            raise DataError("slot %d: shape count G = %r, a type-4 slot needs exactly 9 "
                            "(density and temperature coefficients would alias)" % (slot, G))
        if not (_whole(G) and 3 <= G <= 9):
            raise DataError("slot %d: shape count G = %r is outside 3-9" % (slot, G))
    elif base_change not in (1, 2):
        raise DataError("slot %d: base-change type %r is not 1-4" % (slot, base_change))


def build_row(slot, terms, gauss, base_change, has_powers, shape=None):
    """The 296 values of one slot (validated)."""
    validate(slot, terms, gauss, base_change, has_powers, shape)
    P, Q = len(terms), len(gauss)
    form = 2 if Q > 0 else 1
    row = [float(form), float(P), float(Q)]
    for c in range(4):  # N, t, d, l (a)
        row += [t[c] for t in terms] + [g[c] for g in gauss]
    for c in (4, 5, 6, 7, 8):  # b, eta, beta, gamma, epsilon
        row += [g[c] for g in gauss]
    row += [float(has_powers), float(base_change)]
    if base_change > 2:
        row += [float(shape["G"])] + [float(v) for v in shape["P"][:9]]
        row += [float(v) for v in shape["acentric"] + shape["theta"] + shape["phi"] + shape["zc"]]
    if len(row) > ROW_LENGTH:
        raise DataError("slot %d: the row needs %d values, past the %d of the table"
                        % (slot, len(row), ROW_LENGTH))
    return row + [0.0] * (ROW_LENGTH - len(row))


def build_table(data_dir):
    """(rows, notes, inputs): 57 rows, remarks on the data, [(path, sha256)]."""
    files, inputs = {}, []
    for slot in range(BUILTIN_SLOTS):
        path, raw, data = read_slot_file(data_dir, slot)
        if data.get("slot") != slot:
            raise DataError("slot %d: file %s names slot %r" % (slot, path, data.get("slot")))
        files[slot] = data
        inputs.append((os.path.relpath(path, data_dir), hashlib.sha256(raw).hexdigest()))
    rows, notes = [], []
    for slot in range(SLOTS):
        if slot >= BUILTIN_SLOTS:
            rows.append([0.0] * ROW_LENGTH)
            continue
        fluid, form, P, Q, base_change, has_powers = CATALOGUE[slot]
        eq = slot_equation(slot, files)
        if eq is None:
            notes.append("slot %d (%s): no published equation; the row is empty and the slot "
                         "is refused at use" % (slot, fluid))
            rows.append([0.0] * ROW_LENGTH)
            continue
        terms, gauss, shape = eq
        if (len(terms), len(gauss)) != (P, Q):
            notes.append("slot %d (%s): the published equation has %d + %d terms, the slot "
                         "catalogue %d + %d; the published equation is used"
                         % (slot, fluid, len(terms), len(gauss), P, Q))
        row = build_row(slot, terms, gauss, base_change, has_powers, shape)
        if int(row[0]) != form:
            raise DataError("slot %d: form %d, the catalogue has %d" % (slot, int(row[0]), form))
        rows.append(row)
    notes.append("slot 29 (isooctane): fourth Gaussian eta 4.7 as the library carries it "
                 "(published 4.73)")
    return rows, notes, inputs


def render(rows, notes, inputs, command):
    out = []
    out.append("// Generated file, do not edit. Helmholtz coefficient table eos_info:")
    out.append("// one row of %d values per equation slot (0-%d built in, %d-%d user slots)."
               % (ROW_LENGTH, BUILTIN_SLOTS - 1, BUILTIN_SLOTS, SLOTS - 1))
    out += provenance(command, inputs, notes)
    out.append("#pragma once")
    out.append("")
    out.append("namespace tvk::helm {")
    out.append("inline constexpr int kEosSlots = %d;" % SLOTS)
    out.append("inline constexpr int kEosRowLength = %d;" % ROW_LENGTH)
    out.append("inline constexpr double eos_info[%d][%d] = {" % (SLOTS, ROW_LENGTH))
    for slot, row in enumerate(rows):
        last = ROW_LENGTH
        while last > 0 and row[last - 1] == 0.0:
            last -= 1
        out.append("    // slot %d%s" % (slot, " (%s)" % CATALOGUE[slot][0] if slot in CATALOGUE else ""))
        out.append("    {")
        values = [cpp_number(v) for v in row[:last]]
        line = "       "
        for v in values:
            if len(line) + len(v) + 2 > 98:
                out.append(line.rstrip())
                line = "       "
            line += " " + v + ","
        if values:
            out.append(line.rstrip())
        out.append("    },")
    out.append("};")
    out.append("}  // namespace tvk::helm")
    return "\n".join(out) + "\n"


def generate(data_dir=DEFAULT_DATA, out_dir=DEFAULT_OUT, command=None):
    """Writes the table into out_dir; returns the paths written."""
    rows, notes, inputs = build_table(data_dir)
    if command is None:
        command = "python3 tools/two_phase/helmholtz_eos_info.py"
    text = render(rows, notes, inputs, command)
    return [write_generated(out_dir, OUTPUT_NAME, text)]


def main(argv=None):
    return run_generator("helmholtz_eos_info", __doc__.split("\n")[0], generate, argv, helps=True,
                         exits=[(DataError, 2), (OSError, 1)])


if __name__ == "__main__":
    sys.exit(main())
