#!/usr/bin/env python3
"""Runs an example model with a runner of the build tree on a fresh copy of
its folder, then the example's reference script on the results file.

    example_reference_check.py <bin folder> <source root> <runner> <example> <script> [<arguments>...]

<example> is the folder under examples/ (tossvik, velmara); <script> is
run with the given arguments and "--results <the run's results file>". The
exit status is the script's (1 when the run itself failed).
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    bin_dir, source, runner, example, script = argv[:5]
    extra = argv[5:]
    model = example  # the examples run here keep their model's name as their folder's
    with tempfile.TemporaryDirectory(prefix="tvk_example_") as work:
        for suffix in ("sim", "param", "data", "vl", "ssf"):
            shutil.copy(os.path.join(source, "examples", example, "%s_.%s" % (model, suffix)), work)
        shutil.copy(os.path.join(bin_dir, model + "_.dll"), work)
        env = dict(os.environ, TVK=source)
        run = subprocess.run([os.path.join(bin_dir, runner), os.path.join(work, model)], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        results = os.path.join(work, model + "_.results")
        if run.returncode != 0 or not os.path.isfile(results):
            print(run.stdout)
            print("%s %s ended with status %d" % (runner, model, run.returncode))
            return 1
        check = subprocess.run([sys.executable, os.path.join(source, script)] + extra + ["--results", results])
        return check.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
