"""The rows a conversion writes (--header-row, --rows) and the plain data
--values writes (--missing): what each front end takes and refuses, the
rows each format holds, judged with pandas, csvkit and openpyxl."""

import csv
import io
import json
import os
import subprocess

import openpyxl
import pandas
import pytest

from conftest import build, generate
from sc5filter import _sc5filter

SC5VIEW = os.environ["SC5VIEW"]
EXAMPLES = os.environ["EXAMPLES"]


def sc5view(*arguments: str) -> subprocess.CompletedProcess:
    return subprocess.run([SC5VIEW, "-q", *arguments], capture_output=True)


def csv_of(*arguments: str) -> str:
    done = sc5view("-t", "csv", *arguments)
    assert done.returncode == 0, done.stderr
    return done.stdout.decode()


def csv_rows(text: str) -> list[list[str]]:
    return list(csv.reader(io.StringIO(text)))


@pytest.fixture(scope="module")
def no_values(tmp_path_factory):
    """A number, an error, an infinity, a NaN and a fill in one column."""
    return build(tmp_path_factory.mktemp("no_values"), "no_values.sc5", """\
file 7 2
sheet
row 1
A label "Name"
B label "Amount"
row 2
A label "one"
B number 1.5
row 3
A label "two"
B error
row 4
A label "three"
B infinity
row 5
A label "four"
B number nan
row 6
A repeat "-"
B repeat "-"
row 7
A label "five"
B number -2
""")


# What each request asks, and what the planner says of it (None: taken).
# Every front end is the one planner, so sc5view says the same.
PLANS = [
    ({"rows": "5:900"}, "csv", None),
    ({"rows": "5:"}, "csv", None),
    ({"rows": "1:32768"}, "xlsx", None),
    ({"rows": "0:3"}, "csv", "--rows: not a range of rows 1 to 32768, as 5:900 or 5: (to the end): 0:3"),
    ({"rows": "3:2"}, "csv", "--rows: the range ends before it begins: 3:2"),
    ({"rows": ":5"}, "csv", "--rows: not a range of rows 1 to 32768, as 5:900 or 5: (to the end): :5"),
    ({"rows": "5"}, "csv", "--rows: not a range of rows 1 to 32768, as 5:900 or 5: (to the end): 5"),
    ({"rows": "2:32769"}, "csv",
     "--rows: not a range of rows 1 to 32768, as 5:900 or 5: (to the end): 2:32769"),
    ({"rows": "1:x"}, "csv", "--rows: not a range of rows 1 to 32768, as 5:900 or 5: (to the end): 1:x"),
    ({"header_row": 3, "rows": "1:3"}, "csv",
     "--rows 1:3 ends above --header-row 3: no row would follow the header"),
    ({"header_row": 3, "rows": "1:4"}, "json", None),
    ({"header_row": 32769}, "csv", "--header-row: Value 32769 not in range 1 to 32768"),
    ({"missing": "NA"}, "tsv", None),
    ({"missing": "NA", "values": True}, "csv", None),
    ({"missing": "NA"}, "xlsx", "--missing does nothing for xlsx output"),
    ({"missing": "NA"}, "json", "--missing does nothing for json output"),
    ({"missing": "NA", "raw": True}, "csv",
     "--raw and --missing cannot be used together (--missing writes --values)"),
]


@pytest.mark.parametrize("options, fmt, said", PLANS, ids=[str(p[0]) for p in PLANS])
def test_rows_and_missing_are_taken_and_refused_by_the_planner_and_sc5view(
        options, fmt, said, tmp_path):
    assert _sc5filter.plan(fmt, str(tmp_path / "out"), options) == said
    words = []
    for keyword, value in options.items():
        name = "--" + keyword.replace("_", "-")
        words += [name] if value is True else [name, str(value)]
    done = sc5view("-t", fmt, *words, "-o", f"{tmp_path}/out/",
                   os.path.join(EXAMPLES, "budget.sc5"))
    if said is None:
        assert done.returncode == 0, done.stderr
    else:
        assert done.returncode == 2
        assert done.stderr.decode().splitlines()[0] == "sc5view: " + said


def test_values_writes_no_text_for_cells_without_a_value(no_values):
    assert csv_rows(csv_of("--values", no_values)) == [
        ["Name", "Amount"], ["one", "1.5"], ["two", ""], ["three", ""], ["four", ""], ["", ""],
        ["five", "-2"]]
    assert csv_rows(csv_of("--missing", "NA", no_values))[1:] == [
        ["one", "1.5"], ["two", "NA"], ["three", "NA"], ["four", "NA"], ["NA", "NA"],
        ["five", "-2"]]
    # As shown, without --values, the markers stay what the sheet shows.
    shown = csv_rows(csv_of(no_values))
    assert [row[1] for row in shown[2:6]] == ["#ERR", "#INF", "#NAN", "-"]
    frame = pandas.read_csv(io.StringIO(csv_of("--values", no_values)))
    assert frame["Amount"].dtype.kind == "f"
    assert frame["Amount"].isna().tolist() == [False, True, True, True, True, False]
    tsv = sc5view("-t", "tsv", "--missing", "?", no_values).stdout.decode()
    assert tsv.splitlines()[2] == "two\t?"


def numeric_columns(jsonl: str, header: bool) -> tuple[set[int], set[int]]:
    """The columns (from 0) whose written cells below the header are all
    numbers, or cells without a value, with at least one number: what a
    reader of plain data should type as numbers; and the columns that hold
    no value below the header, which readers type as they like."""
    kinds: dict[int, set[str]] = {}
    for line in jsonl.splitlines():
        row = json.loads(line)
        if header and row["row"] == 1:
            continue
        for cell in row["cells"]:
            kind = cell["kind"]
            if kind == "text" and cell["align"] == "repeat":
                kind = "none"
            if kind in ("error", "infinity", "nan"):
                kind = "none"
            kinds.setdefault(cell["column"] - 1, set()).add(kind)
    numeric = {column for column, seen in kinds.items()
               if "number" in seen and seen <= {"number", "none"}}
    return numeric, {column for column, seen in kinds.items() if seen <= {"none"}}


# Each example's sheets with the rows of their data, and the generated
# ledger without a header.
TABLES = [
    ("budget.sc5", ["--header-row", "3", "--rows", "3:10"], True),
    ("budget.sc5", ["--header-row", "3"], True),
    ("quarters.sc5", ["--sheet", "1", "--header-row", "1"], True),
    ("quarters.sc5", ["--sheet", "2", "--header-row", "1"], True),
    ("wide.sc5", ["--header-row", "1"], True),
    ("ledger", [], False),
]


@pytest.fixture(scope="module")
def ledger(tmp_path_factory):
    return generate(tmp_path_factory.mktemp("ledger") / "ledger.sc5", 25000)


@pytest.mark.parametrize("name, options, header", TABLES, ids=[" ".join([t[0], *t[1]]) for t in TABLES])
def test_pandas_and_csvstat_type_every_numeric_column_as_numbers(name, options, header, ledger,
                                                                 tmp_path):
    path = ledger if name == "ledger" else os.path.join(EXAMPLES, name)
    jsonl = sc5view("-t", "jsonl", *options, path).stdout.decode()
    numeric, valueless = numeric_columns(jsonl, header)
    text = csv_of("--values", *options, path)
    frame = pandas.read_csv(io.StringIO(text), header=0 if header else None)
    held = {i for i, column in enumerate(frame.columns) if frame[column].notna().any()}
    assert not held & valueless
    typed = {i for i, column in enumerate(frame.columns) if frame[column].dtype.kind in "if"}
    assert typed & held == numeric
    (tmp_path / "t.csv").write_text(text)
    stat = subprocess.run(["csvstat", "--csv", *([] if header else ["-H"]), str(tmp_path / "t.csv")],
                          capture_output=True, text=True, check=True)
    types = {int(row["column_id"]) - 1 for row in csv.DictReader(io.StringIO(stat.stdout))
             if row["type"] == "Number"}
    assert types & held == numeric
    if name != "ledger":
        assert numeric, "the example has numeric columns"


def test_header_row_and_rows_write_the_rows_pandas_picks(tmp_path):
    budget = os.path.join(EXAMPLES, "budget.sc5")
    whole = pandas.read_csv(io.StringIO(csv_of("--values", budget)), header=None, dtype=str,
                            keep_default_na=False, skip_blank_lines=False)
    for header, rows, picked in [(3, None, [2] + list(range(3, len(whole)))),
                                 (None, "5:8", [4, 5, 6, 7]),
                                 (3, "5:8", [2, 4, 5, 6, 7]),
                                 (3, "1:5", [2, 3, 4]),  # rows above the header are left out
                                 (5, "5:6", [4, 5])]:
        options = (["--header-row", str(header)] if header else []) + (
            ["--rows", rows] if rows else [])
        got = pandas.read_csv(io.StringIO(csv_of("--values", *options, budget)), header=None,
                              dtype=str, keep_default_na=False, skip_blank_lines=False)
        expected = whole.iloc[picked].reset_index(drop=True)
        pandas.testing.assert_frame_equal(got, expected, check_names=False, obj=str(options))
        # The workbook holds the same rows, numbered from 1.
        out = tmp_path / "b.xlsx"
        assert sc5view(*options, "-o", str(out), budget).returncode == 0
        sheet = openpyxl.load_workbook(out).active
        csv_shown = csv_rows(csv_of(*options, budget))
        first_cells = [sheet.cell(row=r, column=1).value or "" for r in range(1, sheet.max_row + 1)]
        assert first_cells == [row[0] for row in csv_shown], options


def test_rows_past_the_sheet_write_nothing_and_every_sheet_is_cut_alike(tmp_path):
    quarters = os.path.join(EXAMPLES, "quarters.sc5")
    assert csv_of("--rows", "100:200", quarters) == ""
    document = json.loads(sc5view("-t", "json", "--rows", "2:3", quarters).stdout)
    for sheet in document["sheets"]:
        assert {cell["row"] for cell in sheet["cells"]} <= {1, 2}
    assert document["sheets"][0]["cells"][0]["ref"] == "A1"
    assert document["sheets"][0]["cells"][0]["value"] == "North"
