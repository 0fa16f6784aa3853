"""sc5view's text outputs judged by the programs data users read them with:
pandas and csvkit take every CSV and TSV with the sheet's true shape, one
stream holds one sheet, numbers keep their precision, and --safe-csv keeps
formula-like labels as text."""

import datetime
import io
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import pandas

SC5VIEW = os.environ["SC5VIEW"]
SC5MAKE = os.environ["SC5MAKE"]
EXAMPLES = os.environ["EXAMPLES"]
SHAPES = {  # rows up to the last stored cell, the columns each sheet announces
    ("budget.sc5", 1): (12, 5), ("quarters.sc5", 1): (4, 4), ("quarters.sc5", 2): (3, 3),
    ("quarters.sc5", 3): (2, 4),
}


def run(*args):
    return subprocess.run([SC5VIEW, *args], capture_output=True)


def make(directory, description):
    text = os.path.join(directory, "made.txt")
    with open(text, "w") as f:
        f.write(description)
    path = os.path.join(directory, "made.sc5")
    subprocess.run([SC5MAKE, text, path], check=True)
    return path


class Shape(unittest.TestCase):
    def test_pandas_reads_every_sheet_with_its_true_shape(self):
        for (name, sheet), (rows, columns) in SHAPES.items():
            for fmt, separator in (("csv", ","), ("tsv", "\t")):
                with self.subTest(name=name, sheet=sheet, format=fmt):
                    result = run("-t", fmt, "--sheet", str(sheet), os.path.join(EXAMPLES, name))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    text = result.stdout.decode()
                    frame = pandas.read_csv(io.StringIO(text), header=None, sep=separator,
                                            skip_blank_lines=False, quoting=3 if fmt == "tsv" else 0)
                    self.assertEqual(frame.shape, (rows, columns))
                    with_header = pandas.read_csv(io.StringIO(text), sep=separator,
                                                  skip_blank_lines=False,
                                                  quoting=3 if fmt == "tsv" else 0)
                    self.assertEqual(with_header.shape, (rows - 1, columns))

    @unittest.skipUnless(shutil.which("csvstat"), "csvkit is not installed")
    def test_csvkit_reads_every_example_clean(self):
        for name in ("budget.sc5", "quarters.sc5", "wide.sc5"):
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "sheet.csv")
                result = run("-o", path, os.path.join(EXAMPLES, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                stat = subprocess.run(["csvstat", "--count", path], capture_output=True)
                self.assertEqual(stat.returncode, 0, stat.stderr)
                self.assertEqual(stat.stderr, b"")


class Streams(unittest.TestCase):
    def test_one_stream_holds_one_document(self):
        quarters = os.path.join(EXAMPLES, "quarters.sc5")
        budget = os.path.join(EXAMPLES, "budget.sc5")
        cases = [  # arguments, exit status, what standard error says
            (["-t", "csv", quarters], 0, "has 3 sheets; sheet 1 was written"),
            (["-t", "csv", "--sheet", "1", "--sheet", "2", quarters], 2, "use -o DIR/"),
            (["-t", "tsv", "--sheet", "2", "--sheet", "3", quarters], 2, "use -o DIR/"),
            (["-t", "csv", quarters, budget], 2, "use -o DIR/"),
            (["-t", "json", quarters, budget], 2, "use -o DIR/"),
            (["-t", "html", quarters, budget], 2, "use -o DIR/"),
            (["-t", "grid", quarters, budget], 0, ""),
            (["--list-sheets", quarters, budget], 0, ""),
        ]
        for args, status, said in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(said, result.stderr.decode())


GENERATE = os.environ.get("GENERATE", "")


def shown_number(text, fmt):
    """The number a shown text stands for."""
    plain = text.replace("$", "").replace(",", "")
    value = float(plain.rstrip("%"))
    return value / 100 if fmt == "percent" else value


class Values(unittest.TestCase):
    @unittest.skipUnless(GENERATE, "the file generator is not built")
    def test_shown_numbers_equal_the_stored_ones_to_their_declared_decimals(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "ledger.sc5")
            subprocess.run([GENERATE, "dense", "50000", path], check=True, capture_output=True)
            lines = run("-t", "jsonl", path).stdout.decode().splitlines()
            frame = pandas.read_json(io.StringIO("\n".join(lines)), lines=True)
        self.assertEqual(len(frame), len(lines))
        checked = 0
        for line in lines:
            for cell in json.loads(line)["cells"]:
                if cell["kind"] != "number":
                    continue
                value, fmt = cell["value"], cell["format"]
                shown = shown_number(cell["text"], fmt)
                if fmt == "general":
                    tolerance = abs(value) * 1e-14
                elif fmt == "scientific":
                    tolerance = abs(value) * 0.5 * 10 ** -cell["decimals"]
                else:
                    tolerance = 0.5 * 10 ** -cell["decimals"] / (100 if fmt == "percent" else 1)
                self.assertLessEqual(abs(shown - value), tolerance * 1.000001 + 1e-300, cell)
                checked += 1
        self.assertGreater(checked, 30000)

    def test_general_numbers_keep_fifteen_digits_outside_the_grid(self):
        with tempfile.TemporaryDirectory() as d:
            path = make(d, "file 2 4\nsheet\nrow 1\nA number 1234567890123\n"
                           "B number 0.30000000000000004\nC number 1e-7\nD number 1.5e17\n")
            csv = run("-t", "csv", path).stdout.decode()
        self.assertEqual(csv, "1234567890123,0.3,1E-07,1.5E+17\r\n")

    def test_every_strftime_field_is_right_for_every_date(self):
        """Dates from 1 March 1900 on, every field strftime derives, against
        Python's own datetime (and %s counted in UTC, as sc5view counts it)."""
        fields = "%a %A %b %B %d %e %j %m %y %Y %C %U %W %V %G %g %u %w %D %F %s"
        serials = list(range(61, 80_000, 97)) + [36525, 36526, 36585, 36586, 40000]
        description = "file %d 2\nsheet\n" % len(serials) + "".join(
            f"row {i + 1}\nA date {serial} fmt=0x72 code\nB number {serial}.75 fmt=0x77 code\n"
            for i, serial in enumerate(serials))
        with tempfile.TemporaryDirectory() as d:
            path = make(d, description)
            result = run("-t", "csv", "--date-format", fields, "--time-format", "%H:%M %p", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), len(serials))
        epoch = datetime.date(1970, 1, 1)
        for serial, line in zip(serials, lines):
            day = datetime.date(1900, 3, 1) + datetime.timedelta(days=serial - 61)
            seconds = (day - epoch).days * 86400
            expected = day.strftime(fields.replace("%s", str(seconds))) + ",18:00 PM"
            self.assertEqual(line, expected, serial)

    def test_safe_csv_keeps_formula_like_labels_as_text(self):
        with tempfile.TemporaryDirectory() as d:
            path = make(d, 'file 1 5\nsheet\nrow 1\nA label "=SUM(A1:A3)"\nB label "+1"\n'
                           'C label "-2"\nD label "@x"\nE number -2\n')
            plain = run("-t", "csv", path).stdout.decode()
            safe = run("-t", "csv", "--safe-csv", path).stdout.decode()
        self.assertEqual(plain, "=SUM(A1:A3),+1,-2,@x,-2\r\n")
        self.assertEqual(safe, "'=SUM(A1:A3),'+1,'-2,'@x,-2\r\n")  # the number stays a number


if __name__ == "__main__":
    unittest.main()
