#!/usr/bin/env python3
"""Runs the commands of README.md's section "Running a model" that run a
model, with the runners of a build tree on fresh copies of the example
folders, so that the README and the runners cannot drift apart.

    readme_commands.py <bin folder> <source root> sessions <runner>
    readme_commands.py <bin folder> <source root> synopsis

The section's indented code blocks that name <dir> (after its synopsis) are
sessions: their lines run one by one, in order, under bash in one fresh
copy of an example folder, with <dir> replaced by the copy, <model> by the
model's name and OXTALRunner by <runner>, so that each session runs under
both runners. A block that names one example model runs only on that
model's copy; the others run on each example. The section's other lines
that run a model on <dir> (the synopsis at its top) run as written, each in
a fresh copy (with its "# or <path>" alternative too); a batch run there
first gets the per-batch files the way the README's batch session makes
them.

A runner line is one that starts with a runner, or with a runner named
after the model (<dir>/<model>_.exe). After each runner line: exit status
0; the results file exists (<model>_.results, .results.N after -batch N,
and the file a "# results in <file>" comment names is that one); read with
the function read_results that the section gives for the results file's
layout, it holds one record per print interval of the run settings in
effect from the start of the first run of the copy to the final time (a
comment "<n> records" gives their number), and the layout accounts for the
file's length. A "sed -i" line must change the file it edits. Any other
line must end with status 0.

The gas data: each example has a session that edits its .data; its last
run reads the predefined gas's files (PNGD00 warns that the operating
temperature lies outside their range), and the same run without TVK ends
with exit status 1, naming the variable and the four files.

The commands call the runners by name: the section must first say where
they are and how to put their folder on PATH by its full path (the build
tree's build/release/bin, an installation's <prefix>/bin), as the runs
here have the tested build tree's bin folder on PATH.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

MODELS = ("tossvik", "velmara")
RUNNERS = ("OXTALRunner", "OXTALRunner64")
GAS_FILES = ("air_eos.data", "air_cp_h_s.data", "air_mu.data", "air_lambda.data")


# What the section must say before its commands call the runners by name.
PATH_LINES = ('export PATH="$PWD/build/release/bin:$PATH"', "<prefix>/bin")


def section_text(readme):
    """The text of the section "Running a model", its lines joined by blanks."""
    with open(readme) as f:
        lines = f.read().split("\n")
    start = lines.index("## Running a model") if "## Running a model" in lines else len(lines)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return " ".join(lines[start + 1:end])


def section_blocks(readme):
    """The indented code blocks of the section "Running a model", each a
    list of lines (indentation removed), in document order."""
    with open(readme) as f:
        lines = f.read().split("\n")
    try:
        start = lines.index("## Running a model")
    except ValueError:
        sys.exit("README.md has no section \"## Running a model\"")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    blocks, block = [], []
    for line in lines[start + 1:end] + [""]:
        if line.startswith("    "):
            block.append(line[4:])
        elif block:
            blocks.append(block)
            block = []
    return blocks


def runner_of(line):
    words = line.split()
    if not words:
        return None
    return words[0] if words[0] in RUNNERS or words[0].endswith("_.exe") else None


def with_runner(command, runner):
    """The command with the runner OXTALRunner replaced by runner."""
    return re.sub(r"\bOXTALRunner\b(?!64)", runner, command) if runner else command


def results_reader(blocks):
    """The code block of the section that defines read_results(path) ->
    (indexes, records) for the results file's layout."""
    code = next(("\n".join(b) for b in blocks if any(l.startswith("def read_results(") for l in b)), None)
    if code is None:
        sys.exit("README.md's section \"Running a model\" gives no read_results for the results file")
    return code


# Runs the README's reader on one file in a process of its own, with a
# memory limit and a time limit (a wrong layout may read a huge record
# count), and prints the number of indexes, the record widths and the times.
READER_MAIN = """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
indexes, records = read_results(sys.argv[1])
print(json.dumps([len(indexes), sorted({len(r) for r in records}), [r[0] for r in records]]))
"""


def command_and_comment(line):
    """The command of a line and its trailing comment (after "  # ")."""
    m = re.match(r"^(.*?)\s+#\s(.*)$", line)
    return (m.group(1), m.group(2)) if m else (line.rstrip(), "")


def batch_of(command):
    m = re.search(r"(?:^|\s)-batch\s+(\S+)", command)
    return m.group(1) if m else None


def read_sim(folder, model, batch):
    path = os.path.join(folder, "%s_.sim" % model)
    if batch and os.path.exists(path + "." + batch):
        path += "." + batch
    with open(path) as f:
        values = f.read().split()
    return float(values[0]), float(values[1]), float(values[2])


def read_times(reader, path, variables):
    """The record times of a results file, read with the README's reader;
    its layout must account for the file's length (variables: the model's
    variable count, for the full record after a saved subset)."""
    try:
        done = subprocess.run([sys.executable, "-c", reader + "\n" + READER_MAIN, path], timeout=120,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    except subprocess.TimeoutExpired:
        raise AssertionError("%s: the README's read_results takes more than 2 minutes" % path)
    if done.returncode != 0:
        raise AssertionError("%s: the README's read_results fails:\n%s" % (path, done.stderr[-2000:]))
    saved, widths, times = json.loads(done.stdout)
    width = 1 + saved
    if widths not in ([], [width]):
        raise AssertionError("%s: the README's records are %s doubles, not %d" % (path, widths, width))
    subset = saved < variables
    expected = (8 + (4 * saved if subset else 0) + 8 * width * len(times)
                + (8 * (1 + variables) if subset else 0))
    size = os.path.getsize(path)
    if size != expected:
        raise AssertionError("%s: read as the README says, %d records of %d doubles make %d bytes; the file has %d"
                             % (path, len(times), width, expected, size))
    return times


def variable_count(folder, model):
    """The model's variable count: the lines of its .ssf (one a variable)."""
    with open(os.path.join(folder, "%s_.ssf" % model)) as f:
        return sum(1 for line in f if line.strip())


class Session:
    def __init__(self, bin_dir, source, model, label, reader):
        self.bin_dir, self.source, self.model, self.label = bin_dir, source, model, label
        self.reader = reader
        self.output = ""
        self.work = tempfile.mkdtemp(prefix="tvk_readme_")
        self.dir = os.path.join(self.work, model)
        os.mkdir(self.dir)
        for suffix in ("sim", "param", "data", "vl", "ssf"):
            shutil.copy(os.path.join(source, "examples", model, "%s_.%s" % (model, suffix)), self.dir)
        shutil.copy(os.path.join(bin_dir, model + "_.dll"), self.dir)
        self.start = read_sim(self.dir, model, None)[0]
        self.env = dict(os.environ, TVK=source, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        self.failures = []

    # The session's folder goes with it, also when a run raises (a timeout).
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def expand(self, text):
        return text.replace("<dir>", self.dir).replace("<model>", self.model)

    def fail(self, line, why):
        self.failures.append("%s, %s: %s\n    %s" % (self.label, self.model, why, line))

    def edited_file(self, command):
        """The file a "sed -i" line edits, or None."""
        words = command.split()
        return self.expand(words[-1]) if len(words) > 2 and words[:2] == ["sed", "-i"] else None

    def run(self, line, runner=None, env=None):
        """Runs one README line (with OXTALRunner replaced by runner) and
        checks what it must leave behind; with env, only runs it there and
        returns (status, output)."""
        command, comment = command_and_comment(line)
        command = with_runner(command, runner)
        edited = self.edited_file(command)
        before = open(edited, "rb").read() if edited and os.path.isfile(edited) else None
        done = subprocess.run(["bash", "-c", self.expand(command)], cwd=self.work, env=env or self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        if env is not None:
            return done.returncode, done.stdout
        self.output = done.stdout
        if done.returncode != 0:
            self.fail(command, "exit status %d\n%s" % (done.returncode, done.stdout[-3000:]))
            return False
        if edited and before is not None and open(edited, "rb").read() == before:
            self.fail(command, "the command changes nothing in %s" % os.path.basename(edited))
        if runner_of(command):
            self.check_results(command, comment)
        return True

    def check_gas_data(self, line, runner):
        """After a session that edits the .data: its last run read the gas
        data files, and without TVK it ends with status 1 naming them."""
        if "validity domain" not in self.output:
            self.fail(line, "the run read no gas data file (no warning on their temperature range)")
        env = dict(self.env)
        env.pop("TVK", None)
        status, output = self.run(line, runner, env)
        if status != 1:
            self.fail(line, "without TVK: exit status %d, 1 expected\n%s" % (status, output[-3000:]))
        missing = [name for name in ("TVK",) + GAS_FILES if name not in output]
        if missing:
            self.fail(line, "without TVK the run does not name %s\n%s" % (", ".join(missing), output[-3000:]))

    def check_results(self, command, comment):
        batch = batch_of(command)
        name = "%s_.results" % self.model + ("." + batch if batch else "")
        m = re.search(r"results in (\S+)", comment)
        if m and self.expand(m.group(1)) != name:
            self.fail(command, "the README says the results are in %s, the run writes %s" % (m.group(1), name))
        path = os.path.join(self.dir, name)
        if not os.path.isfile(path):
            self.fail(command, "no results file %s" % name)
            return
        try:
            times = read_times(self.reader, path, variable_count(self.dir, self.model))
        except AssertionError as e:
            self.fail(command, str(e))
            return
        _, final, interval = read_sim(self.dir, self.model, batch)
        expected = int(round((final - self.start) / interval)) + 1
        m = re.search(r"(\d+) records", comment)
        if m and int(m.group(1)) != expected:
            self.fail(command, "the README says %s records, the run settings give %d" % (m.group(1), expected))
        if len(times) != expected:
            self.fail(command, "%d records in %s, %d expected from %g s to %g s every %g s"
                      % (len(times), name, expected, self.start, final, interval))
            return
        worst = max(abs(t - (self.start + k * interval)) for k, t in enumerate(times))
        if worst > 1e-6 * interval * expected:
            self.fail(command, "record times of %s are off the print grid by %g s" % (name, worst))


def named_model(block):
    """The one example model a block names, or None."""
    named = {m for m in MODELS for line in block if re.search(r"\b%s\b" % m, line)}
    return named.pop() if len(named) == 1 else None


def model_lines(block):
    return any("<dir>" in line for line in block)


def main(argv):
    if len(argv) < 3 or argv[2] not in ("sessions", "synopsis") or (argv[2] == "sessions" and len(argv) < 4):
        sys.exit(__doc__)
    bin_dir, source, mode = argv[0], argv[1], argv[2]
    blocks = section_blocks(os.path.join(source, "README.md"))
    if not blocks:
        sys.exit("README.md's section \"Running a model\" has no code block")
    synopsis, sessions = blocks[0], [b for b in blocks[1:] if model_lines(b)]
    reader = results_reader(blocks)
    failures, runs = [], 0
    text = section_text(os.path.join(source, "README.md"))
    for said in PATH_LINES:
        if said not in text:
            failures.append("README.md's section \"Running a model\" does not say where the runners "
                            "are before calling them by name (%s)" % said)
    if mode == "sessions":
        runner = argv[3]
        for model in MODELS:
            gas_data = False
            for block in sessions:
                if named_model(block) not in (None, model):
                    continue
                with Session(bin_dir, source, model, "session under %s" % runner, reader) as s:
                    ok = True
                    for line in block:
                        runs += bool(runner_of(line))
                        ok = s.run(line, runner)
                        if not ok:
                            break
                    edits_data = any(re.match(r"sed -i .*<dir>/%s_\.data$" % model, l) for l in block)
                    if ok and edits_data:
                        gas_data = True
                        s.check_gas_data([l for l in block if runner_of(l)][-1], runner)
                    failures += s.failures
            if not gas_data:
                failures.append("%s: no session of the README runs %s with the gas data files" % (runner, model))
    else:
        written = {command_and_comment(line)[0].split("#")[0].strip()
                   for b in sessions for line in b if runner_of(line)}
        for line in synopsis:
            command, comment = command_and_comment(line)
            if not runner_of(command) or "<dir>" not in command:
                continue
            alternatives = [command]
            m = re.match(r"or (\S+)", comment)
            if m and "<dir>" in m.group(1):
                alternatives.append(command.replace(command.split()[-1], m.group(1)))
            for model in MODELS:
                for k, form in enumerate(alternatives):
                    if k == 0 and form in written:
                        continue  # a session runs it
                    with Session(bin_dir, source, model, "synopsis", reader) as s:
                        batch = batch_of(form)
                        ready = True
                        if batch:
                            maker = next((b for b in sessions if any(batch_of(x) for x in b if runner_of(x))), None)
                            if maker is None:
                                s.fail(form, "no session of the README says how to make the files of a batch run")
                                ready = False
                            else:
                                for prep in maker:
                                    if runner_of(prep):
                                        break
                                    ready = ready and s.run(prep.replace(".3", "." + batch))
                        if ready:
                            runs += 1
                            s.run(form + ("  # " + comment if k == 0 and comment else ""))
                        failures += s.failures
    for f in failures:
        print("FAILED " + f)
    print("%d runs of the README's commands, %d failures" % (runs, len(failures)))
    if runs == 0:
        print("FAILED: no command of the README ran a model")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
