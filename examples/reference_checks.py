"""What the examples' reference scripts share: the checks of a reference run
against closed forms, the comparison of a model library's results file with
the reference run, and the verdict.

The scripts import it from the folder above their own (examples/), so that
each still runs as `python3 examples/<example>/<script>.py` from anywhere.
"""
import sys

import numpy as np


def closed_form_checks(checks):
    """Prints the (value, allowed, what) rows; the failures among them."""
    fails = []
    print("\n   checks against the closed forms (value, allowed):")
    for value, allowed, what in checks:
        print("   %-95s %.3e  %.0e" % (what, value, allowed))
        if not value <= allowed:
            fails.append("%s: %.3e, allowed %.0e" % (what, value, allowed))
    return fails


def read_results(path):
    """(times, values) of a binary results file that saves every variable."""
    with open(path, "rb") as f:
        data = f.read()
    count, nvars = np.frombuffer(data[:8], dtype="<i4")
    if nvars <= 0:
        sys.exit("%s saves only some variables; the comparison needs all of them" % path)
    table = np.frombuffer(data[8:], dtype="<f8")
    width = nvars + 1
    if len(table) != count * width:
        sys.exit("%s: %d records of %d doubles announced, %d doubles found" % (path, count, width, len(table)))
    table = table.reshape(count, width)
    return table[:, 0], table[:, 1:]


def compare_results(times, values, rows, compared, chamber, width, decimals):
    """The failures of a results file's (times, values) against the reference
    run's rows (t, states, ...), printed one line a comparison.

    compared: (results column, function of the reference states, allowed
    difference, what); chamber: (results column of the chamber temperature,
    of its gauge pressure, the polytropic law T(pg), allowed difference), the
    model's own temperature against its own pressure. The lines name the
    compared quantity in `width` characters and the time with `decimals`
    decimals.
    """
    if len(times) != len(rows) or not np.allclose(times, [r[0] for r in rows], rtol=0, atol=1e-9):
        return ["the results file's times are not those of the reference run (%d records, %d expected)"
                % (len(times), len(rows))]
    line = "   %%-%ds largest difference %%.3e at %%%d.%df s (allowed %%.0e)" % (width, decimals + 3, decimals)
    fail = "%%s differs from the reference run by %%.3e at %%.%df s (allowed %%.0e)" % decimals
    fails = []
    for column, of, allowed, what in compared:
        diff = np.abs(values[:, column] - np.array([of(r[1]) for r in rows]))
        worst = int(np.argmax(diff))
        print(line % (what, diff[worst], times[worst], allowed))
        if not diff[worst] <= allowed:
            fails.append(fail % (what, diff[worst], times[worst], allowed))
    temperature, pressure, law, allowed = chamber
    worst = np.max(np.abs(values[:, temperature] - law(values[:, pressure])))
    print("   %-*s largest difference %.3e (allowed %.0e)" % (width, "model's T against its own pg, K", worst, allowed))
    if not worst <= allowed:
        fails.append("the model's chamber temperature is off the polytropic law by %.3e K" % worst)
    return fails


def verdict(fails):
    """Prints the result and each failure; the exit status."""
    print("\nresult: %s" % ("all checks passed" if not fails else "FAILED"))
    for f in fails:
        print("   - " + f)
    return 1 if fails else 0
