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
    ({"where": ["C > 1000", "A ~ ^R"], "sort": "C,-A"}, "ods", None),
    ({"where": "C>1000"}, "csv", None),
    ({"where": ["1 > 2"]}, "csv", "--where: not a condition: \"1 > 2\" (a column then a comparison, "
                                  "as in C > 1000, or B ~regex)"),
    ({"where": ["C >"]}, "csv", "--where: nothing to compare with after >"),
    ({"where": ["A ~ ("]}, "csv",
     "--where: not a regular expression: missing closing parenthesis at 2"),
    ({"where": ["A = 1"], "columns": "B:C"}, "csv", "--where: column A is not among --columns B:C"),
    ({"sort": "B,,"}, "csv",
     "--sort: not a sort key: \"\" (a column, or -column for descending, as in C,-B)"),
    ({"sort": "-IW"}, "csv",
     "--sort: not a sort key: \"-IW\" (a column, or -column for descending, as in C,-B)"),
    ({"sort": "D", "columns": "A:C"}, "csv", "--sort: column D is not among --columns A:C"),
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
        for one in value if isinstance(value, list) else [value]:
            words += [name] if one is True else [name, str(one)]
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


@pytest.fixture(scope="module")
def regions(tmp_path_factory):
    """A header, then 300 rows: an id, a region in mixed case, whole
    numbers with ties and gaps, amounts with errors, dates."""
    import random

    chance = random.Random(39)
    lines = ["file 301 5", "sheet", "row 1", 'A label "Id"', 'B label "Region"',
             'C label "Units"', 'D label "Amount"', 'E label "Day"']
    for row in range(2, 302):
        lines += [f"row {row}", f'A label "r{row:03}"',
                  f'B label "{chance.choice(["North", "north", "NORTH", "South", "east", "West"])}"']
        if chance.random() > 0.1:
            lines.append(f"C number {chance.randrange(20)}")
        lines.append("D error" if chance.random() < 0.05
                     else f"D number {chance.randrange(-5000, 5000) / 100}")
        lines.append(f"E date {31800 + chance.randrange(60)} fmt=0x72 code")
    return build(tmp_path_factory.mktemp("regions"), "regions.sc5", "\n".join(lines) + "\n")


def frame_of(text: str) -> pandas.DataFrame:
    return pandas.read_csv(io.StringIO(text), parse_dates=["Day"])


def sorted_by(frame: pandas.DataFrame, keys: str) -> pandas.DataFrame:
    """pandas' stable sort by the keys as --sort reads them: texts by their
    case-folded form, then by their bytes; empty cells last."""
    by, ascending = [], []
    names = dict(zip("ABCDE", frame.columns))
    frame = frame.copy()
    for key in keys.split(","):
        name = names[key.lstrip("-")]
        if frame[name].dtype == object:
            frame[name + " folded"] = frame[name].str.casefold()
            by.append(name + " folded")
            ascending.append(not key.startswith("-"))
        by.append(name)
        ascending.append(not key.startswith("-"))
    return frame.sort_values(by, ascending=ascending, kind="stable", na_position="last")


SORTS = ["C", "-C", "B", "-B", "C,-B", "-B,C", "D", "-D", "E,-C", "-E,B,D"]


@pytest.mark.parametrize("keys", SORTS)
def test_sort_gives_the_rows_of_pandas_stable_sort(regions, keys):
    whole = frame_of(csv_of("--values", regions))
    got = frame_of(csv_of("--values", "--sort", keys, "--header-row", "1", regions))
    assert got["Id"].tolist() == sorted_by(whole, keys)["Id"].tolist()


FILTERS = [
    (["C > 10"], lambda f: f.Units > 10),
    (["C >= 10", "C < 15"], lambda f: (f.Units >= 10) & (f.Units < 15)),
    (["C != 3"], lambda f: f.Units != 3),  # empty cells are not 3
    (["C = 0"], lambda f: f.Units == 0),
    (["D <= -10.5"], lambda f: f.Amount <= -10.5),
    (["E <= 1987-02-10"], lambda f: f.Day <= pandas.Timestamp("1987-02-10")),
    (["B = north"], lambda f: f.Region.str.casefold() == "north"),
    (["B ~ ^(?:no|we)"], lambda f: f.Region.str.contains("^(?:no|we)", case=False)),
    (["B != south", "C > 5", "D > 0"],
     lambda f: (f.Region.str.casefold() != "south") & (f.Units > 5) & (f.Amount > 0)),
]


@pytest.mark.parametrize("where, mask", FILTERS, ids=[" & ".join(f[0]) for f in FILTERS])
def test_where_gives_the_rows_of_pandas_boolean_mask(regions, where, mask):
    whole = frame_of(csv_of("--values", regions))
    words = [w for condition in where for w in ("--where", condition)]
    got = frame_of(csv_of("--values", *words, "--header-row", "1", regions))
    expected = whole[mask(whole)]
    assert len(expected) > 0
    assert got["Id"].tolist() == expected["Id"].tolist()
    # Sorted too: the same rows in pandas' order.
    got = frame_of(csv_of("--values", *words, "--sort", "-C,B", "--header-row", "1", regions))
    assert got["Id"].tolist() == sorted_by(expected, "-C,B")["Id"].tolist()


def ids_in(fmt: str, path: str) -> list[str]:
    """The first column of every row of the output of `fmt` in `path`."""
    if fmt in ("csv", "tsv"):
        with open(path, newline="") as f:
            return [row[0] for row in csv.reader(f, delimiter="," if fmt == "csv" else "\t")]
    if fmt == "xlsx":
        return [row[0] for row in openpyxl.load_workbook(path).active.iter_rows(values_only=True)]
    if fmt == "ods":
        frame = pandas.read_excel(path, engine="odf", header=None, dtype=str)
        return frame[0].tolist()
    if fmt in ("json", "jsonl"):
        with open(path) as f:
            cells = (json.load(f)["sheets"][0]["cells"] if fmt == "json"
                     else [c for line in f for c in json.loads(line)["cells"]])
        first = sorted((c["row"], c["value"]) for c in cells if c["column"] == 1)
        assert [row for row, _ in first] == list(range(1, len(first) + 1))
        return [value for _, value in first]
    raise AssertionError(fmt)


@pytest.mark.parametrize("fmt", ["tsv", "json", "jsonl", "xlsx", "ods"])
def test_every_format_holds_the_rows_csv_holds(regions, fmt, tmp_path):
    options = ["--where", "C > 4", "--where", "B ~ h", "--sort", "-C,B", "--header-row", "1"]
    assert sc5view("-o", str(tmp_path / "r.csv"), *options, regions).returncode == 0
    done = sc5view("-o", str(tmp_path / f"r.{fmt}"), *options, regions)
    assert done.returncode == 0, done.stderr
    expected = ids_in("csv", str(tmp_path / "r.csv"))
    assert len(expected) > 20 and expected[0] == "Id"
    assert ids_in(fmt, str(tmp_path / f"r.{fmt}")) == expected


def test_the_grid_and_html_hold_the_rows_csv_holds(regions):
    options = ["--where", "C > 15", "--sort", "D", "--header-row", "1"]
    expected = [row[0] for row in csv_rows(csv_of(*options, regions))]
    grid = sc5view("-t", "grid", *options, regions).stdout.decode().splitlines()
    assert [line.split()[1] for line in grid[2:]] == expected
    html = sc5view("-t", "html", *options, regions).stdout.decode()
    import re
    assert re.findall(r">(r\d{3}|Id)<", html) == expected


def test_standard_input_and_every_sheet_of_a_file_are_sorted_alike(regions, tmp_path):
    # Standard input is read by position on the one reader it has; a file
    # on a reader of its own.
    options = ["--sort", "-D,B", "--where", "C < 12", "--header-row", "1"]
    with open(regions, "rb") as f:
        piped = subprocess.run([SC5VIEW, "-q", "-t", "csv", *options, "-"], stdin=f,
                               capture_output=True)
    assert piped.returncode == 0 and piped.stdout.decode() == csv_of(*options, regions)
    # Each sheet of a file of three, sorted in one output as on its own:
    # the reading goes on past each sorted sheet to the next.
    quarters = os.path.join(EXAMPLES, "quarters.sc5")
    whole = json.loads(sc5view("-t", "json", "--sort", "-B", quarters).stdout)
    for sheet in whole["sheets"]:
        alone = json.loads(sc5view("-t", "json", "--sort", "-B", "--sheet", str(sheet["index"]),
                                   quarters).stdout)
        assert alone["sheets"] == [sheet]
    first = [c["value"] for c in whole["sheets"][0]["cells"] if c["column"] == 1]
    # Descending, the text heading "Units" before the numbers.
    assert first == ["Q1 1988", "Total", "North", "South"]


def test_the_python_conversion_takes_the_same_rows_by_keyword(regions, tmp_path):
    # What a worker of the batch runs: the options by their keywords.
    options = {"sort": "-C,B", "where": ["C > 4", "B ~ h"], "header_row": 1, "rows": "1:250",
               "missing": "NA"}
    done, messages, _ = _sc5filter.convert(regions, f"{tmp_path}/", "csv",
                                           os.environ["SC5MODULE"], options)
    assert done and messages == []
    written = (tmp_path / "regions.csv").read_bytes().decode()
    assert written == csv_of("--sort", "-C,B", "--where", "C > 4", "--where", "B ~ h",
                             "--header-row", "1", "--rows", "1:250", "--missing", "NA", regions)
    assert "NA" in written and len(written.splitlines()) > 20
