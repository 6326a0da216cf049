#!/usr/bin/python3
"""Checks that every committed generated file is what its generator writes.

Usage (from anywhere):

    /usr/bin/python3 tools/check_generated.py [--full] [NAME ...]
    /usr/bin/python3 tools/check_generated.py --list

Each output NAME of OUTPUTS below runs its generator (the script of
tools/<library>/, with its own default data folder ../shared/data beside
the source tree) into a fresh temporary folder and compares what it writes
with the committed files; an output folder must also hold the same set of
files. Without NAME every output is checked. --list prints the names, one a
line (the test suite adds one test per name, label "generated").

How a file is compared: line by line, each line split into its numbers
(decimal literals standing alone: not a digit of a name, a version or a
digest, nor a number with a C suffix such as 2.5f) and the text around
them. The text, the line count and the count of numbers on each line must
be the same exactly, so a changed comment, unit, name or digest and a
missing or added row or value all fail. Two numbers match when they are the
same literal or when they differ by at most the output's relative
tolerance of the larger of the two (a literal of more than 17 significant
digits, or one that is not finite as a double, only as the same literal).
A tolerance may instead be relative to the largest value of the number's
column ("by column", for a table whose rows are lines of numbers only):
there a value next to zero that is the difference of two large ones (an
enthalpy from a reference state) is as exact as the large ones. The
tolerances are set per output (per file where its files differ) in OUTPUTS,
each with its reason: far above what another CPU's vector kernels of
numpy, another BLAS or the C library's variants of exp and log change in
the generators' results (those differ from machine to machine in their
last bits, and a fit or an iterative solve can amplify that), and far below
what the data mean to the models that read them.

The two saturation-table files of the two-phase library take minutes to
regenerate. Without --full their check reruns the generator's own steps on a
sample: of the Helmholtz and mixture tables the first two rows of each and
the whole of the smallest pure one, of the Peng-Robinson tables (whose rows
are independent) the first, middle and last rows, of the MBWR table the
first two rows; the rows must match within the output's tolerance, the
temperatures of the grid exactly, and the whole text must be the rendering
of its committed rows with the digests of the current data. --full runs the
whole generator for them too. (On a CPU without FMA, whose C library's exp
and pow differ in their last bits, --full finds the blend table of R407C
three rows longer: the density iteration of the blends' tables stops at
1e-14 of the density, which next to the critical point is below what the
rounding lets it reach, so that where a table ends depends on the CPU.)

Most generators read the published gas and fluid data of ../shared/data
beside the source tree. In a tree without that folder their outputs are
skipped, each named with the folder it lacks (a folder that is there but
misses a file still fails).

Exit status: 0 when every file matches, 1 when one differs or a generator
fails, 2 on a usage error, 77 when every output asked for was skipped. A
difference names the file, its first differing line and the command that
regenerates it.
"""
import collections
import fnmatch
import math
import os
import re
import subprocess
import sys
import tempfile

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TWO_PHASE = os.path.join(SOURCE_ROOT, "tools", "two_phase")
TWO_PHASE_OUT = "libraries/two_phase/generated"
PUBLISHED_DATA = os.path.join(os.path.dirname(SOURCE_ROOT), "shared", "data")
SKIPPED = 77

# How close a generated number must come to the committed one: relative to
# the larger of the two, or (by_column) to the largest value of its column.
Tolerance = collections.namedtuple("Tolerance", "relative by_column", defaults=[False])

# Values computed directly from the data (sums, products, the C library's
# functions, mpmath rounded to double, text copied from the data): another
# machine changes them in the last bit or two (1e-16), a long sum or a short
# pure-Python iteration a little more. 1e-9 is far above that and far below
# the tolerances the models are solved to (1e-6 and coarser).
DATA = Tolerance(1e-9)
# ln(mu) and ln(lambda) of the gases without a published transport fit,
# least squares in A ln T + B/T + C/T^2 + D over 400 temperatures of a
# range: the matrix's condition number is up to 5.4e8 (1000-6000 K), so two
# correct solves (numpy's log kernels and the BLAS differ between machines)
# may part by up to 5.4e8 x 1.1e-16 = 6e-8 in a coefficient; seen: 2e-11.
# 1e-7 moves ln(mu) by 1.2e-6 at most (the terms' sizes add up to 12 at
# most), 30 times below the smallest of the fits' own deviations from their
# laws (3.6e-5, air's fit of the Sutherland law; stated in each file).
GAS_TRANSPORT_FIT = Tolerance(1e-7)
# IAPWS-95 states of the python3-iapws package: the density from (T, p) is
# an iterative solve (scipy's fsolve, stopping at a relative step of
# 1.49e-8), the rest its derivatives, evaluated with numpy's exp and log.
# Seen between numpy's vector kernels and BLAS: 3.6e-10 (a bulk modulus).
# 1e-7 is above fsolve's own stop and ten times below the uncertainty of
# IAPWS-95 itself (1e-6 in the liquid's density at best). By column: the
# enthalpy and entropy columns are differences from the state at 101300 Pa
# and 20 degC, and pass next to zero there.
IAPWS_STATES = Tolerance(1e-7, by_column=True)
# Least-squares laws of the water data fitted to those states: the
# polynomial fits of the characteristic vector (condition numbers up to
# 6.5e4) and the Levenberg-Marquardt fit of the Bode law, which stops where
# its finite-difference Jacobian finds no smaller sum of squares, so that
# its coefficients are set only to about 1e-6 along the fit's flat
# directions. Seen: 2.6e-8 (characteristic) and 1.4e-6 (Bode); with every
# state perturbed at random by 1e-10 of its value (the states of two
# machines differ by less than 1e-12 but for one in 16, up to 3.6e-10) 2.6e-7
# and 3.6e-7. 1e-5 is 80 times below the smallest of the laws' own deviations
# from IAPWS-95 (8.5e-4, stated in each file).
IAPWS_FITS = Tolerance(1e-5)
# name: (generator and arguments, {OUT} the temporary folder, a last
# argument ">file" the file its standard output goes to; what it writes:
# [(committed path, name in the temporary folder)] or ("folder", committed
# folder, pattern); the quick check of a slow output; the tolerance, or
# [(file name pattern, tolerance)] of which the first that matches holds).
OUTPUTS = {
    "two_phase.tpf_catalogue_data": (
        ["tools/two_phase/gen_two_phase_data.py", "--fast", "--out", "{OUT}"],
        [(TWO_PHASE_OUT + "/tpf_catalogue_data.cpp", "tpf_catalogue_data.cpp")], None, DATA),
    "two_phase.helmholtz_eos_info": (
        ["tools/two_phase/helmholtz_eos_info.py", "--out", "{OUT}"],
        [(TWO_PHASE_OUT + "/helmholtz_eos_info.h", "helmholtz_eos_info.h")], None, DATA),
    "two_phase.mbwr_info": (
        ["tools/two_phase/mbwr_info.py", "--out", "{OUT}"],
        [(TWO_PHASE_OUT + "/mbwr_info.cpp", "mbwr_info.cpp")], None, DATA),
    "two_phase.helmholtz_sat_tables": (
        ["tools/two_phase/helmholtz_sat_tables.py", "--out", "{OUT}", "--jobs", "3"],
        [(TWO_PHASE_OUT + "/helmholtz_sat_tables.cpp", "helmholtz_sat_tables.cpp")], "sat_tables_sample", DATA),
    "two_phase.eos_other_tables": (
        ["tools/two_phase/eos_other_tables.py", "--out", "{OUT}", "--jobs", "3"],
        [(TWO_PHASE_OUT + "/eos_other_tables.cpp", "eos_other_tables.cpp")], "eos_other_sample", DATA),
    "two_phase.helmholtz_reference": (
        ["tools/two_phase/helmholtz_ref.py", "reference", "--out", "{OUT}/helmholtz_reference.txt"],
        [("tests/libraries/two_phase/data/helmholtz_reference.txt", "helmholtz_reference.txt")], None, DATA),
    "two_phase.eos_other_reference": (
        ["tools/two_phase/eos_other_ref.py", "reference", ">{OUT}/eos_other_reference.txt"],
        [("tests/libraries/two_phase/data/eos_other_reference.txt", "eos_other_reference.txt")], None, DATA),
    "pneumatics.nasa_properties": (
        ["tools/pneumatics/generate_gas_data.py", os.path.join(PUBLISHED_DATA, "gases"), "{OUT}"],
        ("folder", "libpn/data/nasa_properties", "*.data"), None,
        [("*_mu.data", GAS_TRANSPORT_FIT), ("*_lambda.data", GAS_TRANSPORT_FIT), ("*", DATA)]),
    "thermal_hydraulic.water_data": (
        ["tools/thermal_hydraulic/water_data.py", "{OUT}"],
        ("folder", "libraries/thermal_hydraulic/data", "*"), None,
        [("water_reference.data", IAPWS_STATES), ("water_characteristic.data", IAPWS_FITS),
         ("water_bode.data", IAPWS_FITS), ("*", DATA)]),
    "velmara.velmara_generated": (
        ["tools/velmara/generate_velmara.py", "{OUT}/velmara_generated.inc"],
        [("models/velmara/velmara_generated.inc", "velmara_generated.inc")], None, DATA),
}

# The outputs whose generators read nothing of the published data.
WITHOUT_PUBLISHED_DATA = {"thermal_hydraulic.water_data", "velmara.velmara_generated"}


class Mismatch(Exception):
    """A committed file that is not what its generator writes."""


def command_line(name):
    """The generator's command that rewrites the committed files (its
    default data and output folders)."""
    args, kept = OUTPUTS[name][0], []
    for i, a in enumerate(args):
        if a.startswith(">"):
            kept.append("> " + OUTPUTS[name][1][0][0])
        elif not ("{OUT}" in a or os.path.isabs(a) or (a == "--out" and "{OUT}" in args[i + 1])):
            kept.append(a)
    return " ".join(["/usr/bin/python3"] + kept)


# A decimal literal standing alone (not part of a name, a version, a digest
# or a literal with a suffix).
NUMBER = re.compile(r"(?<![\w.+-])[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?(?![\w.])")
# A double has at most 17 significant digits; longer is no value of one.
DOUBLE_DIGITS = 17


def within(a, b, tolerance, scale=0.0):
    """Whether the numbers a and b differ by at most the relative tolerance
    of the larger of them (or of scale, when that is larger)."""
    return abs(a - b) <= tolerance.relative * max(abs(a), abs(b), scale)


def _value(literal):
    """The double of a literal, None where only the literal itself can match."""
    digits = re.split("[eE]", literal)[0].lstrip("+-").replace(".", "").lstrip("0")
    value = float(literal)
    return value if len(digits) <= DOUBLE_DIGITS and math.isfinite(value) else None


def _is_row(text):
    """Whether a line's text around its numbers is blanks only."""
    return not "".join(text).strip()


def _column_scales(lines):
    """{(numbers on the line, column): largest magnitude} of the lines of
    numbers only."""
    scales = {}
    for line in lines:
        numbers = NUMBER.findall(line)
        if numbers and _is_row(NUMBER.split(line)):
            for column, literal in enumerate(numbers):
                value = _value(literal)
                if value is not None:
                    key = (len(numbers), column)
                    scales[key] = max(scales.get(key, 0.0), abs(value))
    return scales


def first_difference(committed, written, tolerance):
    """None when the text `written` matches `committed` (see the module's
    description), else where and how they first differ."""
    ours, theirs = committed.split("\n"), written.split("\n")
    scales = _column_scales(ours) if tolerance.by_column else {}
    for line, (a, b) in enumerate(zip(ours, theirs), 1):
        if a == b:
            continue
        text = NUMBER.split(a)
        numbers_a, numbers_b = NUMBER.findall(a), NUMBER.findall(b)
        if text != NUMBER.split(b):
            return "line %d, in its text" % line
        row = _is_row(text)
        for column, (x, y) in enumerate(zip(numbers_a, numbers_b)):
            if x == y:
                continue
            u, v = _value(x), _value(y)
            scale = scales.get((len(numbers_a), column), 0.0) if row else 0.0
            if u is None or v is None or not within(u, v, tolerance, scale):
                apart = "" if u is None or v is None else " (%.1e apart, relative to %s)" % (
                    abs(u - v) / max(abs(u), abs(v), scale), "the column's largest value" if scale > max(
                        abs(u), abs(v)) else "the larger")
                return "line %d, number %d: %s in the file, %s from the generator%s; the tolerance is %g%s" % (
                    line, column + 1, x, y, apart, tolerance.relative, " by column" if tolerance.by_column else "")
    if len(ours) != len(theirs):
        return "line %d (one file ends there)" % (min(len(ours), len(theirs)) + 1)
    return None


def tolerance_of(name, path):
    """The tolerance of a file of an output."""
    tolerance = OUTPUTS[name][3]
    if isinstance(tolerance, Tolerance):
        return tolerance
    return next(t for pattern, t in tolerance if fnmatch.fnmatch(os.path.basename(path), pattern))


def compare(name, committed, written):
    """Raises Mismatch where the generator's file `written` does not match
    the committed one."""
    with open(committed, "rb") as fc, open(written, "rb") as fw:
        ours, theirs = (f.read().decode("utf-8", "surrogateescape") for f in (fc, fw))
    where = first_difference(ours, theirs, tolerance_of(name, committed))
    if where:
        raise Mismatch("%s differs from what the generator writes, from %s" % (
            os.path.relpath(committed, SOURCE_ROOT), where))


def pairs(files, out):
    """[(committed path, written path)] of an output's files."""
    if isinstance(files, list):
        return [(os.path.join(SOURCE_ROOT, c), os.path.join(out, w)) for c, w in files]
    _, folder, pattern = files
    folder = os.path.join(SOURCE_ROOT, folder)
    committed = sorted(f for f in os.listdir(folder) if fnmatch.fnmatch(f, pattern))
    written = sorted(f for f in os.listdir(out) if fnmatch.fnmatch(f, pattern))
    if committed != written:
        raise Mismatch("%s: the generator writes %s, the folder holds %s" % (
            folder, sorted(set(written) - set(committed)) or "no further files",
            sorted(set(committed) - set(written)) or "no further files"))
    return [(os.path.join(folder, f), os.path.join(out, f)) for f in committed]


def regenerate(name):
    """Runs the generator into a temporary folder and compares every file."""
    args, files = OUTPUTS[name][:2]
    with tempfile.TemporaryDirectory(prefix="tvk_generated_") as out:
        argv = [sys.executable, os.path.join(SOURCE_ROOT, args[0])] + [a.replace("{OUT}", out) for a in args[1:]]
        stdout = None
        if argv[-1].startswith(">"):
            stdout = open(argv.pop()[1:], "wb")
        with stdout or open(os.devnull, "wb") as sink:
            run = subprocess.run(argv, cwd=SOURCE_ROOT, stdout=sink, stderr=subprocess.PIPE)
        if run.returncode != 0:
            raise Mismatch("the generator failed (exit status %d):\n%s" % (
                run.returncode, run.stderr.decode(errors="replace")))
        for committed, written in pairs(files, out):
            if not os.path.exists(written):
                raise Mismatch("the generator wrote no %s" % os.path.basename(written))
            compare(name, committed, written)
        return len(pairs(files, out))


# ---- quick checks of the slow saturation tables ---------------------------------

def _two_phase_modules():
    if TWO_PHASE not in sys.path:
        sys.path.insert(0, TWO_PHASE)
    import fluids_common
    return fluids_common


def _committed_tables(path):
    """(text, {table name: rows}) of a committed saturation-table file."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    tables = {}
    for m in re.finditer(r"const double (\w+)\[(\d+)\]\[5\] = \{(.*?)\n\};", text, re.S):
        rows = [tuple(float(v) for v in r.split(",")) for r in re.findall(r"\{([^{}]*)\}", m.group(3))]
        if len(rows) != int(m.group(2)):
            raise Mismatch("%s: table %s holds %d rows, declares %s" % (path, m.group(1), len(rows), m.group(2)))
        tables[m.group(1)] = rows
    return text, tables


def _same_rows(what, got, committed, tolerance, whole=False):
    """got: the first rows of the committed table (all of them when whole),
    each value within the tolerance."""
    for i, (g, c) in enumerate(zip(got, committed)):
        if len(g) != len(c) or not all(within(x, y, tolerance) for x, y in zip(g, c)):
            raise Mismatch("%s row %d: the generator gives %r, the file holds %r; the tolerance is %g" % (
                what, i + 1, tuple(g), c, tolerance.relative))
    if len(got) > len(committed) or (whole and len(got) != len(committed)):
        raise Mismatch("%s: the generator gives %d rows, the file holds %d" % (what, len(got), len(committed)))


def sat_tables_sample(committed, tolerance):
    common = _two_phase_modules()
    import helmholtz_ref as ref
    import helmholtz_sat_tables as st
    data = common.DEFAULT_DATA
    text, tables = _committed_tables(committed)
    # The text: the rendering of its rows with the digests of the current data.
    notes = re.findall(r"^// Note: (.*)$", text, re.M)
    pure, mixture = ({k: tables[v[0]] for k, v in specs.items() if v[0] in tables}
                     for specs in (st.PURE_TABLES, st.MIXTURE_TABLES))
    if st.render(pure, mixture, notes, st._inputs(data), st.COMMAND) != text:
        raise Mismatch("the file is not the rendering of its rows with the digests of the current data")
    blocks, _, _ = st.catalogue_blocks(data)
    eqs = ref.load_equations(data)
    whole = min((k for k in pure if k not in st.GLIDE_FROM_MIXTURE and blocks[k]["n_comp"] == 1),
                key=lambda k: st.PURE_TABLES[k][1])
    for specs, kind, made in ((st.PURE_TABLES, "slot", pure), (st.MIXTURE_TABLES, "mixture", mixture)):
        for key in sorted(made):
            name, rows, first, last, steps, *_ = specs[key]
            temps = st.temperatures(rows, first, last, steps, name)
            if [r[0] for r in made[key]] != temps[:len(made[key])]:
                raise Mismatch("%s: the temperatures are not the listed grid" % name)
            if kind == "mixture" or key in st.GLIDE_FROM_MIXTURE:
                got = st.glide_table((key, kind, data), limit=2)[2]
            else:
                block = blocks[key]
                rho_c = specs[key][7]
                be = st.BlockEquation(eqs[key], block)
                start = (block["rho_t"] if block["rho_t"] > 0 else 3 * rho_c) * block["M"]
                got = st.pure_table(be, temps if key == whole else temps[:2], start, name)
            _same_rows(name, got, made[key], tolerance, whole=key == whole)
    return "%d tables (%s whole)" % (len(pure) + len(mixture), st.PURE_TABLES[whole][0])


def eos_other_sample(committed, tolerance):
    common = _two_phase_modules()
    import eos_other_tables as eo
    import gen_two_phase_data as cat
    data_dir = common.DEFAULT_DATA
    text, tables = _committed_tables(committed)
    pr = {rank: tables[spec[0]] for rank, spec in eo.PR_TABLES.items() if spec[0] in tables}
    mbwr = tables.get("data_r152a", [])
    inputs = common.file_digests(data_dir, ["catalogue_general.json", "mbwr/slot_09.json"])
    if eo.render(pr, mbwr, inputs, eo.COMMAND) != text:
        raise Mismatch("the file is not the rendering of its rows with the digests of the current data")
    data = cat.Data(data_dir)
    for rank, rows in sorted(pr.items()):
        name, count, first, last, step = eo.PR_TABLES[rank][:5]
        temps = eo.grid(count, first, last, step, name)
        if [r[0] for r in rows] != temps:
            raise Mismatch("%s: the temperatures are not the listed grid" % name)
        constants = eo.pr_constants(data, rank)
        if constants is None:
            raise Mismatch("%s: the file holds a table, the data no constants" % name)
        for i in sorted({0, len(temps) // 2, len(temps) - 1}):
            _same_rows("%s (row %d)" % (name, i + 1), eo.pr_table((rank, constants, [temps[i]]))[1], [rows[i]],
                       tolerance)
    _same_rows("data_r152a", eo.mbwr_table(data, limit=2), mbwr, tolerance)
    return "%d tables" % (len(pr) + 1)


def check(name, full):
    _, files, quick, tolerance = OUTPUTS[name]
    if quick and not full:
        return globals()[quick](os.path.join(SOURCE_ROOT, files[0][0]), tolerance) + " sampled"
    return "%d files" % regenerate(name)


def main(argv):
    full = "--full" in argv
    names = [a for a in argv if a != "--full"]
    if names == ["--list"]:
        print("\n".join(OUTPUTS))
        return 0
    unknown = [n for n in names if n not in OUTPUTS]
    if unknown or any(n.startswith("-") for n in names):
        sys.stderr.write("check_generated: unknown output %s; the outputs: %s\n" % (
            " ".join(unknown) or " ".join(names), " ".join(OUTPUTS)))
        return 2
    status, skipped, asked = 0, 0, names or list(OUTPUTS)
    for name in asked:
        if name not in WITHOUT_PUBLISHED_DATA and not os.path.isdir(PUBLISHED_DATA):
            print("%s: skipped: no published data folder %s beside the source tree" % (name, PUBLISHED_DATA))
            skipped += 1
            continue
        try:
            print("%s: matches (%s)" % (name, check(name, full)))
        except Mismatch as e:
            print("%s: %s\nregenerate with: %s" % (name, e, command_line(name)))
            status = 1
    return SKIPPED if status == 0 and skipped == len(asked) else status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
