"""XLSX output read back with openpyxl: values, types, number formats,
alignment, column widths and sheet names; every cell of the examples, with
every number the double the file stores."""

import datetime
import json
import os
import struct
import subprocess
import tempfile
import unittest

import openpyxl
from openpyxl.utils.datetime import from_excel

SC5VIEW = os.environ["SC5VIEW"]
SC5MAKE = os.environ["SC5MAKE"]
EXAMPLES = os.environ["EXAMPLES"]
HERE = os.path.dirname(__file__)

# The workbook format and alignment of each display, as sc5view's JSON
# names them.
NUMBER_ALIGN = {"left": "left", "center": "center"}  # others: right
TEXT_ALIGN = {"right": "right", "center": "center", "repeat": "fill"}  # others: left


def workbook_format(cell):
    decimals = "." + "0" * cell["decimals"] if cell.get("decimals") else ""
    return {
        "general": "General",
        "fixed": ("#,##0" if cell.get("thousands") else "0") + decimals,
        "currency": '"$"#,##0' + decimals,
        "percent": "0" + decimals + "%",
        "scientific": "0" + decimals + "E+00",
    }.get(cell.get("format"))


def stored_cells(source):
    """Every cell sc5view's JSON Lines holds, by (sheet, row, column), 1-based."""
    out = subprocess.run([SC5VIEW, "-t", "jsonl", source], capture_output=True, check=True).stdout
    cells = {}
    for line in out.splitlines():
        record = json.loads(line)
        for cell in record["cells"]:
            cells[(record["sheet"], cell["row"], cell["column"])] = cell
    return cells


def bits(number):
    return struct.pack("<d", float(number))


def mismatches(workbook, cells):
    """What openpyxl reads in the workbook against the stored cells: the cells
    it read, the numbers that differ from their stored doubles, and a few
    differences described."""
    book = openpyxl.load_workbook(workbook, read_only=True)
    read, numbers_differing, found = 0, 0, []
    try:
        for sheet_number, sheet in enumerate(book.worksheets, start=1):
            for row in sheet.iter_rows():
                for got in row:
                    if got.value is None:
                        continue
                    read += 1
                    key = (sheet_number, got.row, got.column)
                    cell = cells.get(key)
                    if cell is None:
                        found.append((key, "no such cell stored", got.value))
                        continue
                    kind = cell["kind"]
                    if kind == "number":
                        expected = (bits(cell["value"]), "n", workbook_format(cell),
                                    NUMBER_ALIGN.get(cell["align"], "right"))
                        actual = (bits(got.value), got.data_type, got.number_format,
                                  got.alignment.horizontal)
                        numbers_differing += expected[0] != actual[0]
                    elif kind in ("date", "time"):
                        expected = (from_excel(cell["value"]), "d",
                                    NUMBER_ALIGN.get(cell["align"], "right"))
                        actual = (got.value, got.data_type, got.alignment.horizontal)
                    elif kind == "text":
                        expected = (cell["value"], "s", "General", TEXT_ALIGN.get(cell["align"], "left"))
                        actual = (got.value, got.data_type, got.number_format, got.alignment.horizontal)
                    else:  # special values, by their markers
                        expected = (cell["text"], "s", "General", NUMBER_ALIGN.get(cell["align"], "right"))
                        actual = (got.value, got.data_type, got.number_format, got.alignment.horizontal)
                    if actual != expected and len(found) < 5:
                        found.append((key, expected, actual))
    finally:
        book.close()
    return read, numbers_differing, found


def convert(source, directory, *args):
    out = os.path.join(directory, os.path.basename(source) + ".xlsx")
    result = subprocess.run([SC5VIEW, "-o", out, *args, source], capture_output=True)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode())
    return openpyxl.load_workbook(out)


class Workbook(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_display_class(self):
        source = os.path.join(self.dir, "classes.sc5")
        subprocess.run([SC5MAKE, os.path.join(HERE, "display_classes.txt"), source], check=True)
        ws = convert(source, self.dir)["Sheet1"]
        jan1990 = datetime.datetime(1990, 1, 1)
        expected = {
            1: (1234.5678, "n", "General", "right"),
            2: (1234.5678, "n", "0.00", "right"),
            3: (1234.5678, "n", "0", "right"),
            4: (1234.5678, "n", "0E+00", "right"),
            5: (1234.5678, "n", "General", "left"),
            6: (-1234.5678, "n", '"$"#,##0.00', "right"),
            7: (1234567.891, "n", "#,##0.00", "right"),
            8: (0.125, "n", "0.00%", "right"),
            9: (0.000123, "n", "0.000E+00", "right"),
            10: (jan1990, "d", "dd\\-mmm\\-yyyy", "right"),
            11: (jan1990, "d", "mm/dd/yy", "right"),
            12: (jan1990, "d", "dd.mm.yy", "right"),
            13: (jan1990, "d", "yy\\-mm\\-dd", "right"),
            14: (jan1990, "d", "mmm\\ yyyy", "right"),
            15: (datetime.time(18, 0), "d", "hh:mm:ss", "right"),
            16: (datetime.time(12, 0), "d", "hh:mm", "right"),
            17: ("#ERR", "s", "General", "right"),
            18: ("#INF", "s", "General", "right"),
            19: ("*-", "s", "General", "fill"),
            20: ("centred", "s", "General", "center"),
        }
        for row, (value, kind, number_format, align) in expected.items():
            with self.subTest(row=row, what=ws.cell(row, 1).value):
                cell = ws.cell(row, 2)
                self.assertEqual((cell.value, cell.data_type, cell.number_format, cell.alignment.horizontal),
                                 (value, kind, number_format, align))
        self.assertEqual(ws.cell(20, 1).alignment.horizontal, "right")
        self.assertIsNone(ws.cell(21, 2).value)
        self.assertAlmostEqual(ws.column_dimensions["A"].width, 18, delta=1)
        self.assertAlmostEqual(ws.column_dimensions["B"].width, 14, delta=1)

    def test_budget_example(self):
        ws = convert(os.path.join(EXAMPLES, "budget.sc5"), self.dir)["Sheet1"]
        self.assertEqual(ws["A1"].value, "Budget 1987")
        self.assertEqual(ws["A2"].alignment.horizontal, "fill")
        self.assertEqual((ws["B4"].value, ws["B4"].number_format), (650, '"$"#,##0.00'))
        self.assertEqual(ws["E4"].value, datetime.datetime(1987, 2, 1))
        self.assertIsNone(ws["E10"].value)
        self.assertEqual([round(ws.column_dimensions[c].width) for c in "ABCDE"], [15, 13, 13, 9, 11])

    def test_sheets_in_order(self):
        wb = convert(os.path.join(EXAMPLES, "quarters.sc5"), self.dir)
        self.assertEqual(wb.sheetnames, ["Sheet1", "Sheet2", "Sheet3"])
        self.assertEqual([wb[n]["A1"].value for n in wb.sheetnames], ["Q1 1988", "Q2 1988", "Q3 1988"])
        self.assertEqual(wb["Sheet2"]["C2"].value, 20211.25)
        self.assertEqual(wb["Sheet2"]["C2"].number_format, "#,##0.00")
        only = convert(os.path.join(EXAMPLES, "quarters.sc5"), self.dir, "--sheet", "3")
        self.assertEqual(only.sheetnames, ["Sheet3"])

    def test_every_cell_of_the_examples(self):
        sources = [os.path.join(EXAMPLES, name) for name in sorted(os.listdir(EXAMPLES))
                   if name.endswith(".sc5")]
        classes = os.path.join(self.dir, "classes.sc5")
        subprocess.run([SC5MAKE, os.path.join(HERE, "display_classes.txt"), classes], check=True)
        for source in sources + [classes]:
            with self.subTest(os.path.basename(source)):
                out = os.path.join(self.dir, "out.xlsx")
                subprocess.run([SC5VIEW, "-q", "-o", out, source], check=True)
                cells = stored_cells(source)
                read, differing, found = mismatches(out, cells)
                self.assertEqual(found, [])
                self.assertEqual(differing, 0)
                self.assertEqual(read, sum(1 for c in cells.values()
                                           if c["kind"] != "text" or c["value"] != ""))

    def test_refused_input_and_unwritable_output(self):
        bad = os.path.join(self.dir, "bad.sc5")
        with open(bad, "wb") as f:
            f.write(b"SuperCalc90a")
        result = subprocess.run([SC5VIEW, "-o", os.path.join(self.dir, "bad.xlsx"), bad], capture_output=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), f"sc5view: {bad}: not a SuperCalc 5 file\n")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "bad.xlsx")))
        target = os.path.join(self.dir, "missing", "out.xlsx")
        result = subprocess.run([SC5VIEW, "-o", target, os.path.join(EXAMPLES, "budget.sc5")], capture_output=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn(target, result.stderr.decode())


if __name__ == "__main__":
    unittest.main()
