"""The view's frequency table (F) and statistics of every column (I)
judged by pandas on the same sheet: value_counts of the texts sc5view's CSV
shows for the frequency table, and describe, median, std and nunique of
what read_sheet reads for the statistics, whose minimum and maximum must
show as the column shows the cells holding them."""

import csv
import io
import math
import os
import random
import re
import subprocess
import tempfile
import unittest

import pandas

import sc5filter

SC5VIEW = os.environ["SC5VIEW"]
SC5MAKE = os.environ["SC5MAKE"]
SC5MODULE = os.environ["SC5MODULE"]
TABLES_PRINT = os.environ["TABLES_PRINT"]


def description(rows=240, seed=39):
    """A sheet of every kind of column: A regions with case variants and
    gaps, B general numbers with repeats (and an error), C currency with an
    infinity and a text, D dates, E numbers beside texts that look like
    them, F a few cells only."""
    pick = random.Random(seed)
    lines = ["file 400 8", "sheet", "column C 12 0x20", "column D 10"]
    for r in range(1, rows + 1):
        lines.append(f"row {r}")
        if pick.random() < 0.9:
            lines.append(f'A label "{pick.choice(["North", "north", "South", "East", "West"])}"')
        if r == 17:
            lines.append("B error")
        else:
            lines.append(f"B number {pick.choice([1, 2, 2.5, -7, 10, 1000, 0.125, 3]) * pick.randint(1, 4)}")
        if r == 9:
            lines.append("C infinity")
        elif r == 30:
            lines.append('C label "n/a"')
        else:
            lines.append(f"C number {pick.randint(0, 500000) / 100}")
        lines.append(f"D date {31000 + pick.randint(0, 60)} fmt=0x72 code")
        if r % 3 == 0:
            lines.append(f'E label "{r % 7}"')
        else:
            lines.append(f"E number {r % 7}")
        if r % 50 == 0:
            lines.append(f"F number {r}")
    return "\n".join(lines) + "\n"


class Tables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.directory.name, "tables.sc5")
        text = os.path.join(cls.directory.name, "tables.txt")
        with open(text, "w") as out:
            out.write(description())
        subprocess.run([SC5MAKE, text, cls.path], check=True)
        cls.environment = dict(os.environ, SC5FILTER_MODULE=SC5MODULE)
        # The dates as the file's mm/dd/yy shows them (CSV's own are ISO).
        shown = subprocess.run([SC5VIEW, "--module", SC5MODULE, "-q", "-t", "csv",
                                "--date-format", "%m/%d/%y", cls.path],
                               check=True, capture_output=True, text=True).stdout
        cls.shown = pandas.read_csv(io.StringIO(shown), header=None, dtype=str,
                                    keep_default_na=False)
        cls.shown.columns = [chr(ord("A") + i) for i in range(len(cls.shown.columns))]
        cls.frame = sc5filter.read_sheet(cls.path, raw=True, module=SC5MODULE)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def printed(self, *args):
        out = subprocess.run([TABLES_PRINT, self.path, *args], check=True, capture_output=True,
                             text=True, env=self.environment).stdout
        return [line.split("\t") for line in out.splitlines()]

    def test_frequency_table_is_value_counts_of_the_shown_texts(self):
        rows = len(self.shown)
        for column in self.shown.columns:  # G and H hold nothing
            with self.subTest(column=column):
                counts = self.shown[column].value_counts(dropna=False)
                lines = self.printed("frequency", column)
                ours = {value: int(count) for value, count, _ in lines}
                self.assertEqual(len(ours), len(lines), "a value listed twice")
                self.assertEqual(ours, {value: int(count) for value, count in counts.items()})
                # By count, the most frequent first; percents of every row.
                listed = [int(count) for _, count, _ in lines]
                self.assertEqual(listed, sorted(listed, reverse=True))
                for _, count, percent in lines:
                    self.assertEqual(percent, f"{100 * int(count) / rows:.2f}%")

    def test_statistics_are_describe_median_std_and_nunique(self):
        frame = self.frame
        specials = frame.attrs.get("specials", {})
        printed = {line[0]: line for line in self.printed("statistics")}
        # Every column of the sheet; those past the last holding a cell,
        # which read_sheet leaves out, are empty.
        self.assertEqual(list(printed)[:len(frame.columns)], list(frame.columns))
        for column in list(printed)[len(frame.columns):]:
            self.assertEqual(printed[column][1:7], ["0", "0", "0", str(len(frame)), "0", "0"])
        for column in frame.columns:
            with self.subTest(column=column):
                values = list(frame[column])
                numbers = [float(v) for v in values
                           if isinstance(v, float) and not math.isnan(v)]
                texts = [v for v in values if isinstance(v, str)]
                markers = [m for ref, m in specials.items()
                           if re.fullmatch(column + r"\d+", ref)]
                line = printed[column]
                cells, count, ntexts, empty, errors, distinct = map(int, line[1:7])
                self.assertEqual(count, len(numbers))
                self.assertEqual(ntexts, len(texts))
                self.assertEqual(errors, len(markers))
                self.assertEqual(cells, len(numbers) + len(texts) + len(markers))
                self.assertEqual(empty, len(frame) - cells)
                self.assertEqual(distinct, pandas.Series(numbers, dtype=float).nunique()
                                 + pandas.Series(texts, dtype=object).nunique()
                                 + len(set(markers)))
                if not numbers:
                    self.assertEqual(line[7:13], [""] * 6)
                    continue
                series = pandas.Series(numbers, dtype=float)
                described = series.describe()
                low, high, total, mean, median, deviation = map(float, line[13:19])
                self.assertEqual(low, described["min"])
                self.assertEqual(high, described["max"])
                self.assertEqual(median, series.median())
                # The sum exact: the correctly rounded sum of the values.
                self.assertEqual(total, math.fsum(numbers))
                self.assertAlmostEqual(total, series.sum(), delta=1e-12 * abs(total) + 1e-12)
                self.assertAlmostEqual(mean, described["mean"], delta=1e-12 * abs(mean) + 1e-12)
                if len(numbers) > 1:
                    self.assertAlmostEqual(deviation, series.std(),
                                           delta=1e-12 * deviation + 1e-12)
                    self.assertAlmostEqual(deviation, described["std"],
                                           delta=1e-12 * deviation + 1e-12)
                else:
                    self.assertEqual(line[12], "")
                # The minimum and maximum as the column shows a cell holding them.
                for text, value in ((line[7], low), (line[8], high)):
                    rows = [i for i, v in enumerate(values)
                            if isinstance(v, float) and v == value]
                    self.assertIn(text, {self.shown[column][i] for i in rows})

    def test_a_date_column_shows_dates_and_its_deviation_in_days(self):
        line = {row[0]: row for row in self.printed("statistics")}["D"]
        low = self.shown["D"][list(self.frame["D"]).index(float(line[13]))]
        self.assertEqual(line[7], low)
        # The mean and median are dates; a sum of dates, and their deviation,
        # are numbers (of days).
        for text in (line[8], line[10], line[11]):
            self.assertRegex(text, r"^\d\d/\d\d/\d\d$")
        self.assertRegex(line[9], r"^\d+(\.\d+)?$")
        self.assertRegex(line[12], r"^\d+(\.\d+)?$")


if __name__ == "__main__":
    unittest.main()
