#!/usr/bin/python3
"""The committed saturation tables are what the generator makes of the
current data: their inputs' SHA-256, and sampled rows recomputed from the
committed neighbours (the whole regeneration takes minutes:
python3 tools/two_phase/helmholtz_sat_tables.py). Skipped (status 77) in a
tree without the published data folder ../shared/data beside it."""
import hashlib
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(REPO, "tools"))
from check_generated import PUBLISHED_DATA, SKIPPED  # noqa: E402

if not os.path.isdir(PUBLISHED_DATA):
    print("skipped: no published data folder %s beside the source tree" % PUBLISHED_DATA)
    sys.exit(SKIPPED)
sys.path.insert(0, os.path.join(REPO, "tools", "two_phase"))
import helmholtz_eos_info as eos  # noqa: E402
import helmholtz_ref as ref  # noqa: E402
import helmholtz_sat_tables as st  # noqa: E402

GENERATED = os.path.join(REPO, "libraries", "two_phase", "generated", st.OUTPUT_NAME)


def committed():
    with open(GENERATED) as f:
        text = f.read()
    tables = {}
    for m in re.finditer(r"const double (\w+)\[(\d+)\]\[5\] = \{(.*?)\n\};", text, re.S):
        rows = [[float(v) for v in r.split(",")] for r in re.findall(r"\{([^{}]*)\}", m.group(3))]
        assert len(rows) == int(m.group(2))
        tables[m.group(1)] = rows
    return text, tables


class SaturationTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text, cls.tables = committed()
        cls.blocks, cls.mixtures, _ = st.catalogue_blocks(eos.DEFAULT_DATA)
        cls.eqs = ref.load_equations(eos.DEFAULT_DATA)

    def test_inputs_are_the_current_data(self):
        for path, digest in st._inputs(eos.DEFAULT_DATA):
            self.assertIn("//   %s %s" % (digest, path), self.text, path)

    def test_text_is_the_rendering_of_its_rows(self):
        # Header, number format and index as render() writes them: the
        # committed file rendered again from its own rows and notes.
        command = re.search(r"^// Command: (.*)$", self.text, re.M).group(1)
        notes = re.findall(r"^// Note: (.*)$", self.text, re.M)
        inputs = [(p, d) for d, p in re.findall(r"^//   ([0-9a-f]{64}) (.*)$", self.text, re.M)]
        pure, mixture = ({k: self.tables[v[0]] for k, v in specs.items() if v[0] in self.tables}
                         for specs in (st.PURE_TABLES, st.MIXTURE_TABLES))
        self.assertEqual(st.render(pure, mixture, notes, inputs, command), self.text)

    def test_grids(self):
        for specs in (st.PURE_TABLES, st.MIXTURE_TABLES):
            for key, (name, rows, first, last, steps, *_rest) in specs.items():
                if name not in self.tables:
                    continue
                ts = [r[0] for r in self.tables[name]]
                self.assertEqual(ts, st.temperatures(rows, first, last, steps, name)[:len(ts)], name)

    def test_pure_rows_recomputed(self):
        for slot in (0, 3, 11, 22, 29, 37, 41, 45):
            name = st.PURE_TABLES[slot][0]
            rows = self.tables[name]
            be = st.BlockEquation(self.eqs[slot], self.blocks[slot])
            for i in (1, len(rows) // 2, len(rows) - 1):
                before = rows[i - 1]
                row, _, _ = st.pure_row(be, rows[i][0], 1 / before[3], 1 / before[4], name)
                self.assertEqual(len(row), 5)
                for got, want in zip(row, rows[i]):
                    self.assertAlmostEqual(got / want, 1, delta=1e-12, msg="%s row %d" % (name, i))

    def test_pressures_rise_to_the_critical_point(self):
        # The saturation curves over the pressure (T(p), rho(p)) need both
        # pressure columns rising, up to the closing critical point.
        closing = {m.group(1): 1000 * float(m.group(2)) for m in re.finditer(
            r'\{"(\w+)", \d+, &\w+\[0\]\[0\], [-\d.e+]+, ([-\d.e+]+), [-\d.e+]+\}', self.text)}
        self.assertEqual(set(closing), set(self.tables))
        for name, rows in self.tables.items():
            for column in (1, 2):
                p = [r[column] for r in rows] + [closing[name]]
                at = [r[0] for r in rows] + ["the critical point"]
                falls = [at[i + 1] for i in range(len(p) - 1) if not p[i + 1] > p[i]]
                self.assertEqual(falls, [], "%s column %d" % (name, column))

    def test_glide_rows_recomputed(self):
        for key, kind in ((0, "mixture"), (2, "mixture"), (34, "slot")):
            got = st.glide_table((key, kind, eos.DEFAULT_DATA), limit=3)[2]
            name = (st.MIXTURE_TABLES if kind == "mixture" else st.PURE_TABLES)[key][0]
            self.assertEqual(len(got), 3, name)
            for g, w in zip(got, self.tables[name][:3]):
                for a, b in zip(g, w):
                    self.assertAlmostEqual(a / b, 1, delta=1e-9, msg=name)


if __name__ == "__main__":
    unittest.main()
