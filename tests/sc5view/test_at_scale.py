"""A generated ledger converted to every format with default options and
loaded by the programs its users read it with: pandas (CSV, TSV, JSON
Lines), csvkit, openpyxl, Python's json and headless Chromium each see the
sheet's true shape, and no shown value differs from the stored one beyond
its format's declared decimals.

SC5_SCALE_CELLS sets the ledger's size (200 000 cells unless set)."""

import csv
import io
import json
import math
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import pandas

from test_browser import CHROMIUM, rendered
from test_readers import GENERATE, SC5VIEW, shown_number

CELLS = int(os.environ.get("SC5_SCALE_CELLS", "200000"))
# A date shown by the text formats in ISO 8601, a time of day as %H:%M:%S.
DATE = re.compile(r"\d{4}-\d{2}-\d{2}$")
TIME = re.compile(r"\d{2}:\d{2}:\d{2}$")


def tolerance(cell):
    fmt, value = cell["format"], cell["value"]
    if fmt == "general":
        return abs(value) * 1e-14
    if fmt == "scientific":
        return abs(value) * 0.5 * 10 ** -cell["decimals"]
    return 0.5 * 10 ** -cell["decimals"] / (100 if fmt == "percent" else 1)


@unittest.skipUnless(GENERATE, "the file generator is not built")
class AtScale(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        d = cls.directory.name
        cls.input = os.path.join(d, "ledger.sc5")
        subprocess.run([GENERATE, "dense", str(CELLS), cls.input], check=True,
                       capture_output=True)
        listed = subprocess.run([SC5VIEW, "--list-sheets", cls.input], capture_output=True,
                                text=True, check=True).stdout
        columns, rows = re.search(r"(\d+) columns .*?, (\d+) rows", listed).groups()
        cls.shape = (int(rows), int(columns))
        # The reference: every stored cell with its value as stored and its format.
        cls.cells = {}
        raw = subprocess.run([SC5VIEW, "-t", "jsonl", cls.input], capture_output=True,
                             check=True).stdout
        for line in raw.splitlines():
            for cell in json.loads(line)["cells"]:
                cls.cells[(cell["row"], cell["column"])] = cell
        cls.outputs = os.path.join(d, "out")
        subprocess.run([SC5VIEW, "-o", cls.outputs + "/", "-t", "csv", cls.input], check=True)
        for fmt in ("tsv", "json", "jsonl", "html", "xlsx"):
            subprocess.run([SC5VIEW, "-o", cls.outputs + "/", "-t", fmt, cls.input], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def output(self, extension):
        return os.path.join(self.outputs, "ledger." + extension)

    def assert_shown(self, row, column, shown):
        """A shown text or value stands for the stored cell at row, column (from 1)."""
        cell = self.cells.get((row, column))
        if cell is None:
            self.assertIn(shown, ("", None), (row, column))
            return
        if cell["kind"] == "text":
            self.assertEqual(shown, cell["value"], cell)
        elif cell["kind"] == "number":
            if isinstance(shown, str):
                shown = shown_number(shown, cell["format"])
            self.assertLessEqual(abs(shown - cell["value"]),
                                 tolerance(cell) * 1.000001 + 1e-300, cell)
        elif cell["kind"] in ("date", "time") and isinstance(shown, str):
            self.assertTrue(DATE.match(shown) or TIME.match(shown), cell)

    def test_pandas_and_csvkit_read_the_text_formats(self):
        for extension, separator in (("csv", ","), ("tsv", "\t")):
            with self.subTest(extension):
                frame = pandas.read_csv(self.output(extension), header=None, sep=separator,
                                        dtype=str, keep_default_na=False,
                                        skip_blank_lines=False,
                                        quoting=csv.QUOTE_NONE if extension == "tsv" else 0)
                self.assertEqual(frame.shape, self.shape)
                for row, values in enumerate(frame.itertuples(index=False), start=1):
                    for column, shown in enumerate(values, start=1):
                        self.assert_shown(row, column, shown)
        if shutil.which("csvstat"):
            stat = subprocess.run(["csvstat", "--count", self.output("csv")],
                                  capture_output=True, text=True)
            self.assertEqual((stat.returncode, stat.stderr), (0, ""))
            self.assertEqual(int(stat.stdout.split()[-1]), self.shape[0] - 1)

    def test_json_and_json_lines_hold_every_cell(self):
        with open(self.output("json")) as f:
            document = json.load(f)
        cells = [c for s in document["sheets"] for c in s["cells"]]
        self.assertEqual(len(cells), len(self.cells))
        lines = pandas.read_json(self.output("jsonl"), lines=True)
        self.assertEqual(sum(len(c) for c in lines["cells"]), len(self.cells))
        for cell in cells:
            self.assertEqual(self.cells[(cell["row"], cell["column"])], cell)
            if cell["kind"] in ("text", "number"):
                self.assert_shown(cell["row"], cell["column"], cell["text"])

    def test_openpyxl_reads_every_cell_of_the_workbook(self):
        import openpyxl

        from test_xlsx import mismatches

        cells = {(1, row, column): cell for (row, column), cell in self.cells.items()}
        read, differing, found = mismatches(self.output("xlsx"), cells)
        self.assertEqual(found, [])
        self.assertEqual(differing, 0)  # every number the stored double, to the bit
        self.assertEqual(read, sum(1 for c in self.cells.values()
                                   if c["kind"] != "text" or c["value"] != ""))
        book = openpyxl.load_workbook(self.output("xlsx"), read_only=True)
        self.addCleanup(book.close)
        sheet = book.worksheets[0]
        self.assertEqual((sheet.max_row, sheet.max_column), self.shape)

    @unittest.skipUnless(CHROMIUM, "Chromium is not installed")
    def test_chromium_shows_every_page(self):
        texts, name, pages = [], "ledger.html", 0
        while name:
            with open(os.path.join(self.outputs, name)) as f:
                page = f.read()
            texts += [t for table in rendered(page) for t in table["texts"]]
            found = re.search(r'<a href="([^"]+)">next page</a>', page)
            name = found.group(1) if found else None
            pages += 1
        self.assertGreaterEqual(pages, math.ceil(len(texts) / 50000))
        shown = [c for c in self.cells.values() if c["text"] != ""]
        self.assertEqual(len(texts), len(shown))
        numbers = {c["text"] for c in shown if c["kind"] == "number" and c["format"] == "general"}
        self.assertTrue(numbers <= set(texts))


if __name__ == "__main__":
    unittest.main()
