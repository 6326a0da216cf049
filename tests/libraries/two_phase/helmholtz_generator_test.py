#!/usr/bin/env python3
"""The generator of eos_info refuses data the table cannot hold, naming slot
and field (that the committed table is what it writes: generated.* tests)."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(REPO, "tools", "two_phase"))
import helmholtz_eos_info as eos  # noqa: E402

SHAPE9 = {"G": 9, "P": [0, 0.9, 1.1, -0.03, 0, 2e-5, 1.3, 0.006, 6e-5],
          "acentric": [0.3, 0.4], "theta": [0.1, 0.2, 0.3], "phi": [0.4, 0.5, 0.6],
          "zc": [0.26, 0.27]}


def poly(n, l=0.0):
    return [(0.1 * (i + 1), 1.0 + i, 1.0 + i % 5, l) for i in range(n)]


def gauss(n, a=2.0, b=2.0, eps=0.5, gamma=1.1, d=1.0):
    return [(0.01, 1.0, d, a, b, 1.0, 1.0, gamma, eps) for _ in range(n)]


class Refusals(unittest.TestCase):
    def refused(self, words, *args, **kw):
        with self.assertRaises(eos.DataError) as ctx:
            eos.build_row(*args, **kw)
        for w in words:
            self.assertIn(w, str(ctx.exception))

    def test_accepted_limits(self):
        self.assertEqual(len(eos.build_row(60, poly(50), [], 2, 1)), eos.ROW_LENGTH)
        self.assertEqual(len(eos.build_row(60, poly(30), gauss(10), 2, 0)), eos.ROW_LENGTH)
        self.assertEqual(len(eos.build_row(60, poly(10), gauss(5), 4, 1, SHAPE9)), eos.ROW_LENGTH)

    def test_term_counts_and_row_length(self):
        self.refused(["slot 7", "P = 51"], 7, poly(51), [], 2, 1)
        self.refused(["slot 7", "Q = 11"], 7, poly(3), gauss(11), 2, 1)
        self.refused(["slot 8", "past the 296"], 8, poly(50), gauss(10), 4, 0, SHAPE9)

    def test_exponent_of_the_exponential(self):
        self.refused(["slot 9", "terms[0].l", "whole number 0-6"], 9, poly(2, l=2.5), [], 2, 1)
        self.refused(["slot 9", "terms[0].l"], 9, poly(2, l=7.0), [], 2, 1)
        eos.build_row(9, poly(2, l=2.5), [], 2, 0)  # the general path takes any l

    def test_shape_count(self):
        shape = dict(SHAPE9, G=8)
        self.refused(["slot 5", "G = 8", "exactly 9"], 5, poly(3), [], 4, 1, shape)
        self.refused(["slot 5", "G = 10", "outside 3-9"], 5, poly(3), [], 3, 1, dict(SHAPE9, G=10))
        self.refused(["slot 5", "G = 2"], 5, poly(3), [], 3, 1, dict(SHAPE9, G=2))
        eos.build_row(5, poly(3), [], 3, 1, dict(SHAPE9, G=5))

    def test_fractional_gaussian_exponent_on_a_signed_base(self):
        self.refused(["slot 4", "gaussian[0].a"], 4, poly(2), gauss(1, a=2.5, eps=0.5), 2, 1)
        self.refused(["slot 4", "gaussian[0].b"], 4, poly(2), gauss(1, b=1.7, gamma=1.1), 2, 1)
        eos.build_row(4, poly(2), gauss(1, a=3.0, b=1.7, eps=0.0, gamma=0.0), 2, 1)

    def test_delta_independent_terms_must_cancel(self):
        terms = poly(2) + [(0.5, 3.0, 0.0, 2.0), (-0.5, 3.0, 0.0, 0.0)]
        eos.build_row(3, terms, [], 2, 1)
        bad = poly(2) + [(0.5, 3.0, 0.0, 2.0), (-0.4, 3.0, 0.0, 0.0)]
        self.refused(["slot 3", "d = 0", "t = 3.0"], 3, bad, [], 2, 1)
        self.refused(["slot 3", "gaussian[0].d = 0"], 3, poly(2), gauss(1, d=0.0), 2, 1)

    def test_unknown_base_change(self):
        self.refused(["slot 2", "base-change type 5"], 2, poly(2), [], 5, 1)


if __name__ == "__main__":
    unittest.main()
