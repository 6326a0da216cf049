"""What the fluid-table generators share: the repository and data folders,
the atomic write of a generated file, and the command line that runs a
module's generate() and turns its data errors into an exit status."""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
DEFAULT_DATA = os.path.join(os.path.dirname(REPO), "shared", "data", "fluids")
if not os.path.isdir(DEFAULT_DATA):
    DEFAULT_DATA = "/work/shared/data/fluids"
DEFAULT_OUT = os.path.join(REPO, "libraries", "two_phase", "generated")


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
