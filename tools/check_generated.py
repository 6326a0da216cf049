#!/usr/bin/python3
"""Checks that every committed generated file is what its generator writes.

Usage (from anywhere):

    /usr/bin/python3 tools/check_generated.py [--full] [NAME ...]
    /usr/bin/python3 tools/check_generated.py --list

Each output NAME of OUTPUTS below runs its generator (the script of
tools/<library>/, with its own default data folder ../shared/data beside
the source tree) into a fresh temporary folder and compares what it writes
with the committed files byte for byte; an output folder must also hold the
same set of files. Without NAME every output is checked. --list prints the
names, one a line (the test suite adds one test per name, label
"generated").

The two saturation-table files of the two-phase library take minutes to
regenerate. Without --full their check reruns the generator's own steps on a
sample: of the Helmholtz and mixture tables the first two rows of each and
the whole of the smallest pure one, of the Peng-Robinson tables (whose rows
are independent) the first, middle and last rows, of the MBWR table the
first two rows; and the whole text must be the rendering of its committed
rows with the digests of the current data. All must match exactly. --full
runs the whole generator for them too.

Most generators read the published gas and fluid data of ../shared/data
beside the source tree. In a tree without that folder their outputs are
skipped, each named with the folder it lacks (a folder that is there but
misses a file still fails).

Exit status: 0 when every file matches, 1 when one differs or a generator
fails, 2 on a usage error, 77 when every output asked for was skipped. A
difference names the file, its first differing line and the command that
regenerates it.
"""
import filecmp
import fnmatch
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

# name: (generator and arguments, {OUT} the temporary folder, a last
# argument ">file" the file its standard output goes to; what it writes:
# [(committed path, name in the temporary folder)] or ("folder", committed
# folder, pattern); the quick check of a slow output).
OUTPUTS = {
    "two_phase.tpf_catalogue_data": (
        ["tools/two_phase/gen_two_phase_data.py", "--fast", "--out", "{OUT}"],
        [(TWO_PHASE_OUT + "/tpf_catalogue_data.cpp", "tpf_catalogue_data.cpp")], None),
    "two_phase.helmholtz_eos_info": (
        ["tools/two_phase/helmholtz_eos_info.py", "--out", "{OUT}"],
        [(TWO_PHASE_OUT + "/helmholtz_eos_info.h", "helmholtz_eos_info.h")], None),
    "two_phase.mbwr_info": (
        ["tools/two_phase/mbwr_info.py", "--out", "{OUT}"],
        [(TWO_PHASE_OUT + "/mbwr_info.cpp", "mbwr_info.cpp")], None),
    "two_phase.helmholtz_sat_tables": (
        ["tools/two_phase/helmholtz_sat_tables.py", "--out", "{OUT}", "--jobs", "3"],
        [(TWO_PHASE_OUT + "/helmholtz_sat_tables.cpp", "helmholtz_sat_tables.cpp")], "sat_tables_sample"),
    "two_phase.eos_other_tables": (
        ["tools/two_phase/eos_other_tables.py", "--out", "{OUT}", "--jobs", "3"],
        [(TWO_PHASE_OUT + "/eos_other_tables.cpp", "eos_other_tables.cpp")], "eos_other_sample"),
    "two_phase.helmholtz_reference": (
        ["tools/two_phase/helmholtz_ref.py", "reference", "--out", "{OUT}/helmholtz_reference.txt"],
        [("tests/libraries/two_phase/data/helmholtz_reference.txt", "helmholtz_reference.txt")], None),
    "two_phase.eos_other_reference": (
        ["tools/two_phase/eos_other_ref.py", "reference", ">{OUT}/eos_other_reference.txt"],
        [("tests/libraries/two_phase/data/eos_other_reference.txt", "eos_other_reference.txt")], None),
    "pneumatics.nasa_properties": (
        ["tools/pneumatics/generate_gas_data.py", os.path.join(PUBLISHED_DATA, "gases"), "{OUT}"],
        ("folder", "libpn/data/nasa_properties", "*.data"), None),
    "thermal_hydraulic.water_data": (
        ["tools/thermal_hydraulic/water_data.py", "{OUT}"],
        ("folder", "libraries/thermal_hydraulic/data", "*"), None),
    "velmara.velmara_generated": (
        ["tools/velmara/generate_velmara.py", "{OUT}/velmara_generated.inc"],
        [("models/velmara/velmara_generated.inc", "velmara_generated.inc")], None),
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


def first_difference(a, b):
    """'line N' of the first line where the texts of files a and b differ."""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        la, lb = fa.read().split(b"\n"), fb.read().split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return "line %d" % (i + 1)
    return "line %d (one file ends there)" % (min(len(la), len(lb)) + 1)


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
    args, files, _ = OUTPUTS[name]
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
            if not filecmp.cmp(committed, written, shallow=False):
                raise Mismatch("%s differs from what the generator writes, from %s" % (
                    os.path.relpath(committed, SOURCE_ROOT), first_difference(committed, written)))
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


def _same_rows(what, got, committed, whole=False):
    """got: the first rows of the committed table (all of them when whole)."""
    for i, (g, c) in enumerate(zip(got, committed)):
        if tuple(g) != tuple(c):
            raise Mismatch("%s row %d: the generator gives %r, the file holds %r" % (what, i + 1, tuple(g), c))
    if len(got) > len(committed) or (whole and len(got) != len(committed)):
        raise Mismatch("%s: the generator gives %d rows, the file holds %d" % (what, len(got), len(committed)))


def sat_tables_sample(committed):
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
            _same_rows(name, got, made[key], whole=key == whole)
    return "%d tables (%s whole)" % (len(pure) + len(mixture), st.PURE_TABLES[whole][0])


def eos_other_sample(committed):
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
            _same_rows("%s (row %d)" % (name, i + 1), eo.pr_table((rank, constants, [temps[i]]))[1], [rows[i]])
    _same_rows("data_r152a", eo.mbwr_table(data, limit=2), mbwr)
    return "%d tables" % (len(pr) + 1)


def check(name, full):
    args, files, quick = OUTPUTS[name]
    if quick and not full:
        return globals()[quick](os.path.join(SOURCE_ROOT, files[0][0])) + " sampled"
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
