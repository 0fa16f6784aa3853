"""--list-sheets and --info as data (-t json, -t jsonl): each field
against what another reading gives (the file's bytes, hashlib, the JSON
Lines export, the description the file was built from), read by jq, and
made into a catalogue by pandas' json_normalize."""

import hashlib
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
CLASSES = os.path.join(os.path.dirname(__file__), "display_classes.txt")
KINDS = ["text", "number", "date", "time", "error", "infinity", "nan"]


def run(*args):
    return subprocess.run([SC5VIEW, *args], capture_output=True)


def example(name):
    return os.path.join(EXAMPLES, name)


def exported_sheets(path):
    """Each sheet's stored cells by kind and the last row and column that
    hold one, from sc5view -t jsonl."""
    sheets = {}
    for line in run("-t", "jsonl", path).stdout.decode().splitlines():
        row = json.loads(line)
        sheet = sheets.setdefault(row["sheet"], {"kinds": dict.fromkeys(KINDS, 0), "row": 0,
                                                 "column": 0})
        for cell in row["cells"]:
            sheet["kinds"][cell["kind"]] += 1
            sheet["row"] = max(sheet["row"], cell["row"])
            sheet["column"] = max(sheet["column"], cell["column"])
    return sheets


class Describe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        cls.classes = os.path.join(cls.dir, "classes.sc5")
        subprocess.run([SC5MAKE, CLASSES, cls.classes], check=True)
        cls.files = [example("budget.sc5"), example("quarters.sc5"), example("wide.sc5"),
                     cls.classes]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def describe(self, *args):
        result = run("--list-sheets", "-t", "jsonl", *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [json.loads(line) for line in result.stdout.decode().splitlines()]

    def test_each_field_agrees_with_another_reading(self):
        for record, path in zip(self.describe(*self.files), self.files):
            with self.subTest(path=path):
                with open(path, "rb") as f:
                    data = f.read()
                self.assertEqual(record["file"], path)
                self.assertEqual(record["size"], len(data))
                self.assertEqual(record["sha256"], hashlib.sha256(data).hexdigest())
                self.assertEqual(record["format"], "SuperCalc 5")
                self.assertFalse(record["cut"])
                exported = exported_sheets(path)
                self.assertEqual(record["sheet_count"], len(record["sheets"]))
                for sheet in record["sheets"]:
                    held = exported.get(sheet["number"], {"kinds": dict.fromkeys(KINDS, 0),
                                                          "row": 0, "column": 0})
                    self.assertEqual(sheet["name"], f"Sheet{sheet['number']}")
                    self.assertEqual({k: sheet["cells"][k] for k in KINDS}, held["kinds"])
                    self.assertEqual(sheet["cells"]["total"], sum(held["kinds"].values()))
                    self.assertEqual(sheet["last_row"] or 0, held["row"])
                    self.assertEqual(sheet["last_column"] or 0, held["column"])
                    self.assertEqual(sheet["code_page"], "cp437")

    def test_declared_sizes_are_the_layouts(self):
        # quarters.txt: "file 10 4" for every sheet, "dimensions 6 3" for sheet 2;
        # display_classes.txt: "file 40 3".
        cases = [(example("quarters.sc5"), [(10, 4, "D"), (6, 3, "C"), (10, 4, "D")]),
                 (self.classes, [(40, 3, "C")])]
        for path, want in cases:
            with self.subTest(path=path):
                sheets = self.describe(path)[0]["sheets"]
                self.assertEqual([(s["declared_last_row"], s["declared_last_column"],
                                   s["declared_last_column_name"]) for s in sheets], want)

    def test_sheets_chosen_encoding_and_info(self):
        record = self.describe("--sheet", "2", "--encoding", "cp850", example("quarters.sc5"))[0]
        self.assertEqual(record["sheet_count"], 3)
        self.assertEqual([(s["number"], s["code_page"]) for s in record["sheets"]], [(2, "cp850")])
        info = json.loads(run("--info", "-t", "json", example("budget.sc5")).stdout)
        self.assertEqual((info["date_serial_61"], info["date_base_julian_day"]),
                         ("1900-03-01", 2415080))
        module = json.loads(run("--info", "-t", "json").stdout)
        self.assertTrue(any(line.startswith("module: ") for line in module["module"]))

    def test_cut_file_says_so(self):
        cut = os.path.join(self.dir, "cut.sc5")
        with open(example("quarters.sc5"), "rb") as f:
            data = f.read()[:400]
        with open(cut, "wb") as f:
            f.write(data)
        result = run("--list-sheets", "-t", "jsonl", cut)
        record = json.loads(result.stdout)
        self.assertEqual((record["cut"], record["cut_in_sheet"], record["size"]), (True, 2, 400))
        self.assertEqual(record["sha256"], hashlib.sha256(data).hexdigest())
        self.assertNotEqual(result.returncode, 0)

    def test_json_is_one_indented_document_and_refuses_several_files(self):
        one = run("--list-sheets", "-t", "json", example("quarters.sc5"))
        self.assertEqual(json.loads(one.stdout), self.describe(example("quarters.sc5"))[0])
        self.assertIn(b'\n  "sheets": [\n', one.stdout)
        several = run("--list-sheets", "-t", "json", *self.files)
        self.assertEqual(several.returncode, 2)
        self.assertIn(b"-t jsonl", several.stderr)

    def test_jq_reads_them(self):
        listing = run("--list-sheets", "-t", "jsonl", *self.files).stdout
        jq = subprocess.run(["jq", "-r", '.file as $f | .sheets[] | "\\($f) \\(.name) \\(.cells.total)"'],
                            input=listing, capture_output=True, check=True)
        self.assertEqual(jq.stdout.decode().splitlines()[:4],
                         [f"{example('budget.sc5')} Sheet1 48",
                          f"{example('quarters.sc5')} Sheet1 12",
                          f"{example('quarters.sc5')} Sheet2 9",
                          f"{example('quarters.sc5')} Sheet3 2"])
        indented = run("--info", "-t", "json", example("wide.sc5")).stdout
        jq = subprocess.run(["jq", ".sheets[0].last_column_name"], input=indented,
                            capture_output=True, check=True)
        self.assertEqual(jq.stdout, b'"AN"\n')

    def test_json_normalize_makes_a_catalogue(self):
        records = self.describe(*self.files)
        catalogue = pandas.json_normalize(records, record_path="sheets",
                                          meta=["file", "size", "sha256", "sheet_count", "cut"])
        self.assertEqual(len(catalogue), sum(r["sheet_count"] for r in records))
        self.assertEqual(list(catalogue["file"]), [r["file"] for r in records
                                                   for _ in r["sheets"]])
        self.assertEqual(catalogue.groupby("file")["cells.total"].sum().to_dict(),
                         {r["file"]: sum(s["cells"]["total"] for s in r["sheets"])
                          for r in records})
        self.assertEqual(int(catalogue.loc[catalogue["file"] == self.classes, "cells.date"].iloc[0]),
                         5)
        self.assertTrue(all(len(h) == 64 for h in catalogue["sha256"]))


if __name__ == "__main__":
    unittest.main()
