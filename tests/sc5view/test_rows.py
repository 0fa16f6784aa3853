"""The view's sort and filter judged by pandas: on a generated ledger of
mixed columns (numbers, texts, empty cells), the rows the view shows after
o, O, +, -, e, | and w, copied as stored (Y over the whole sheet shown), are
the rows pandas orders with sort_values(kind="stable") and keeps with
boolean masks on the same sheet's CSV; the row headings keep the sheet's
row numbers and a selection's sum is pandas' sum of the rows kept."""

import io
import os
import re
import subprocess
import tempfile
import unittest

import pandas

from test_viewer import TMUX, Terminal

SC5VIEW = os.environ["SC5VIEW"]
GENERATE = os.environ.get("GENERATE", "")

# Columns of the ledger: D and I hold numbers, texts and empty cells.
D, I = 3, 8


def number(text):
    """A stored value's number, read exactly (pandas' own parser may miss
    the last digit of 17), or NaN for a text or nothing."""
    try:
        return float(text)
    except ValueError:
        return float("nan")


def numbers(column):
    return column.map(number).astype(float)


def view_order(frame, keys):
    """The view's order of `frame`'s rows by `keys` [(column, descending)]:
    numbers by value, texts regardless of case and then by their bytes,
    numbers before texts ascending and after them descending, empty cells
    last either way; stable."""
    by, ascending, sort = [], [], pandas.DataFrame(index=frame.index)
    for k, (column, descending) in enumerate(keys):
        value = numbers(frame[column])
        is_text = value.isna() & (frame[column] != "")
        rank = value.notna().map({True: 0, False: 1}).where(~is_text, 1)
        if descending:
            rank = rank.map({0: 1, 1: 0})
        rank = rank.where((frame[column] != ""), 2)
        sort[f"rank{k}"] = rank
        sort[f"number{k}"] = value
        sort[f"folded{k}"] = frame[column].str.lower().where(is_text, "")
        sort[f"text{k}"] = frame[column].where(is_text, "")
        by += [f"rank{k}", f"number{k}", f"folded{k}", f"text{k}"]
        ascending += [True] + [not descending] * 3
    return frame.loc[sort.sort_values(by, ascending=ascending, kind="stable").index]


@unittest.skipUnless(TMUX and GENERATE, "tmux or the file generator is missing")
class RowsShown(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.directory.name, "ledger.sc5")
        subprocess.run([GENERATE, "dense", "100000", cls.path], check=True)  # 400 rows
        csv = subprocess.run([SC5VIEW, "-t", "csv", "--values", cls.path], capture_output=True,
                             text=True, check=True).stdout
        cls.values = pandas.read_csv(io.StringIO(csv), header=None, dtype=str,
                                     keep_default_na=False)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def setUp(self):
        self.clipboard = os.path.join(self.directory.name, "clip-" + self._testMethodName)
        self.t = Terminal([self.path], width=120, height=30,
                          env={"SC5VIEW_CLIPBOARD": self.clipboard})
        self.addCleanup(self.t.close)
        self.t.wait_for("? help")

    def run_keys(self, *steps):
        """Each step's keys, then what the status line says once they ran."""
        for keys, said in steps:
            self.t.keys(*keys)
            self.t.wait_for(said)

    def shown(self):
        """The rows shown, as Y copies them from the whole sheet shown."""
        self.run_keys((["C-Home", "v", "C-End", "Y"], "Copied "))
        with open(self.clipboard, encoding="utf-8") as f:
            copied = f.read()
        self.t.keys("Escape")
        return pandas.read_csv(io.StringIO(copied), sep="\t", header=None, dtype=str,
                               keep_default_na=False)

    def first_heading(self):
        return int(self.t.lines()[1].split()[0])

    def assertShows(self, expected):
        copied = self.shown()
        self.assertEqual(copied.shape, expected.shape)
        self.assertEqual(copied.values.tolist(), expected.values.tolist())

    def test_a_sort_is_pandas_stable_sort_by_the_views_rule(self):
        cases = [
            ("o on D", ["g", "D1", "Enter", "o"], [(D, False)]),
            ("O on D", ["g", "D1", "Enter", "O"], [(D, True)]),
            ("O on I, then + on D", ["g", "I1", "Enter", "O", "g", "D1", "Enter", "+"],
             [(I, True), (D, False)]),
            ("o on I, then - on D", ["g", "I1", "Enter", "o", "g", "D1", "Enter", "-"],
             [(I, False), (D, True)]),
        ]
        for what, keys, order in cases:
            with self.subTest(what):
                self.t.keys(*keys)
                self.t.wait_for("Sorted by ")
                expected = view_order(self.values, order)
                self.assertShows(expected)
                # The first row shown, under its own number.
                self.t.keys("C-Home")
                self.t.wait_for(f"A{expected.index[0] + 1}:")
                self.assertEqual(self.first_heading(), expected.index[0] + 1)
        self.t.keys("u")
        self.t.wait_for("The file's order")
        self.assertShows(self.values)

    def test_filters_are_pandas_masks_and_combine(self):
        d = numbers(self.values[D])
        text_row = int(self.values.index[(d.isna()) & (self.values[D] != "")][0])
        label = self.values.at[text_row, D]
        cases = [
            ("w > 50000 on D", ["g", "D1", "Enter", "w", "> 50000", "Enter"], d > 50000),
            (f"e on D{text_row + 1}", ["g", f"D{text_row + 1}", "Enter", "e"],
             self.values[D] == label),
            ("| a regex on I", ["g", "I1", "Enter", "|", "~^(rent|tax)$", "Enter"],
             self.values[I].str.match(r"(?i)^(rent|tax)$")),
            ("w != 0 on D keeps the empty cells", ["g", "D1", "Enter", "w", "!= 0", "Enter"],
             d.isna() | (d != 0)),
        ]
        for what, keys, mask in cases:
            with self.subTest(what):
                self.t.keys(*keys)
                kept = int(mask.sum())
                self.t.wait_for(f": {kept} of {len(self.values)} rows")
                self.assertShows(self.values[mask])
                self.t.keys("X")
                self.t.wait_for("Every row shown")
        # Combined, then sorted: a mask, then the stable sort of what it keeps.
        both = (d > 20000) & (d < 60000)
        self.run_keys((["g", "D1", "Enter", "w", "> 20000", "Enter"], "rows"),
                      (["w", "< 60000", "Enter"], f": {int(both.sum())} of {len(self.values)} rows"),
                      (["O"], "Sorted by D desc"))
        expected = view_order(self.values[both], [(D, True)])
        self.assertShows(expected)
        # The selection's sum is pandas' sum of the rows kept.
        last = self.values.shape[1] - 1
        self.t.keys("C-Home", *(["Right"] * D), "v", "C-End", *(["Left"] * (last - D)))
        said = self.t.wait_for(", sum ")
        status = [line for line in said.splitlines() if ", sum " in line][-1]
        total = float(re.search(r", sum (\S+)", status).group(1).replace(",", ""))
        self.assertAlmostEqual(total, d[both].sum(), delta=abs(d[both].sum()) * 1e-9)


    def test_a_saved_sheet_holds_the_rows_shown_in_the_order_shown(self):
        csv = subprocess.run([SC5VIEW, "-t", "csv", self.path], capture_output=True, text=True,
                             check=True).stdout
        shown = pandas.read_csv(io.StringIO(csv), header=None, dtype=str, keep_default_na=False)
        d = numbers(self.values[D])
        kept = d > 50000
        self.run_keys((["g", "D1", "Enter", "w", "> 50000", "Enter"], "rows"),
                      (["g", "I1", "Enter"], "rows"), (["O"], "Sorted by I desc"))
        expected = shown.loc[view_order(self.values[kept], [(I, True)]).index]
        for name, read in (("sorted.csv", lambda p: pandas.read_csv(p, header=None, dtype=str,
                                                                    keep_default_na=False)),
                           ("sorted.xlsx", lambda p: pandas.read_excel(p, header=None))):
            with self.subTest(name):
                path = os.path.join(self.directory.name, name)
                self.run_keys((["s", path, "Enter"], f"Saved Sheet1 to {path}"))
                saved = read(path)
                self.assertEqual(saved.shape, expected.shape)
                if name.endswith(".csv"):
                    self.assertEqual(saved.values.tolist(), expected.values.tolist())
                else:  # the same rows: column D's numbers, exactly, in the same order
                    self.assertEqual(saved[D].tolist(),
                                     numbers(self.values.loc[expected.index, D]).tolist())


if __name__ == "__main__":
    unittest.main()
