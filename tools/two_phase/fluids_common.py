"""What the fluid-table generators share: the repository and data folders,
the header and number format of a generated file, its atomic write, and the
command line that runs a module's generate() and turns its data errors into
an exit status."""
import argparse
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
# The published data beside the repository: <root>/../shared/data/fluids.
DEFAULT_DATA = os.path.join(os.path.dirname(REPO), "shared", "data", "fluids")
DEFAULT_OUT = os.path.join(REPO, "libraries", "two_phase", "generated")


def file_digests(data_dir, names):
    """[(name, SHA-256 hex digest)] of the files named relative to data_dir."""
    out = []
    for name in names:
        with open(os.path.join(data_dir, name), "rb") as f:
            out.append((name, hashlib.sha256(f.read()).hexdigest()))
    return out


def provenance(command, inputs, notes=()):
    """The header lines after a generated file's title: the command, the
    inputs with their digests ([(path, digest)]) and the notes."""
    out = ["// Command: %s" % command, "// Inputs (SHA-256):"]
    out += ["//   %s %s" % (digest, path) for path, digest in inputs]
    out += ["// Note: %s" % n for n in notes]
    return out


def cpp_number(x):
    """x as the shortest literal that reads back exactly, without a trailing
    ".0"; zero of either sign as 0."""
    if x == 0.0:
        return "0"
    s = repr(float(x))
    return s[:-2] if s.endswith(".0") else s


def write_generated(out_dir, name, text):
    """Writes text as out_dir/name through a .tmp file replaced in one step;
    returns the path written."""
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, name)
    with open(path + ".tmp", "w", encoding="ascii") as f:
        f.write(text)
    os.replace(path + ".tmp", path)
    return path


def run_generator(prog, description, generate, argv=None, exits=(), jobs=False, helps=False):
    """Command line of a generator module: --data, --out (and --jobs), then
    generate(data, out[, jobs=]) and one "wrote <path>" line per file.

    exits: (exception types, exit status) pairs, tried in order; a match is
    reported as "<prog>: <message>" on stderr, anything else propagates.
    helps: describe --data and --out in the usage text."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--data", default=DEFAULT_DATA,
                    help="folder of the published fluid data" if helps else None)
    ap.add_argument("--out", default=DEFAULT_OUT,
                    help="folder of the generated C++ files" if helps else None)
    if jobs:
        ap.add_argument("--jobs", type=int, default=3)
    args = ap.parse_args(argv)
    extra = {"jobs": args.jobs} if jobs else {}
    try:
        for p in generate(args.data, args.out, **extra):
            print("wrote", p)
    except Exception as e:
        for types, status in exits:
            if isinstance(e, types):
                print("%s: %s" % (prog, e), file=sys.stderr)
                return status
        raise
    return 0
