"""End-to-end tests of sc5view: every format against expected outputs, the
error lines and exit codes, standard input, column ranges and sheets,
parallel conversion, and the outputs it refuses to write."""

import csv
import io
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

SC5VIEW = os.environ["SC5VIEW"]
SC5MAKE = os.environ["SC5MAKE"]
EXAMPLES = os.environ["EXAMPLES"]
EXPECTED = os.path.join(os.path.dirname(__file__), "expected")


def run(*args, stdin=None):
    return subprocess.run([SC5VIEW, *args], input=stdin, capture_output=True)


def example(name):
    return os.path.join(EXAMPLES, name)


def make(directory, name, description):
    """Builds a SuperCalc 5 file from a description with sc5make."""
    text = os.path.join(directory, name + ".txt")
    with open(text, "w") as f:
        f.write(description)
    path = os.path.join(directory, name + ".sc5")
    subprocess.run([SC5MAKE, text, path], check=True)
    return path


class Formats(unittest.TestCase):
    def test_csv_stream_holds_the_first_sheet_in_its_true_shape(self):
        # Every row has the sheet's four announced columns; the other sheets
        # are named on standard error.
        result = run("-t", "csv", example("quarters.sc5"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(
            result.stdout.decode(),
            "Q1 1988,Units,Revenue,\r\nNorth,1200,\"18,450.50\",\r\nSouth,960,\"14,720.00\",\r\n"
            "Total,2160,\"33,170.50\",\r\n")
        self.assertEqual(result.stderr.decode(),
                         f"sc5view: {example('quarters.sc5')}: has 3 sheets; sheet 1 was written "
                         "(--sheet N for sheet N, -o DIR/ for a file per sheet)\n")

    def test_csv_quoting_empty_cells_and_raw_values(self):
        with tempfile.TemporaryDirectory() as d:
            path = make(d, "quotes", 'file 5 4\nsheet\nrow 1\nA label "say ""hi"""\nC label "a,b"\n'
                                     'row 3\nB number 0.1 fmt=0x01\nD number 1e21\n')
            shown = run("-t", "csv", path)
            raw = run("-t", "csv", "--raw", path)
        # An empty row inside the sheet is a row of empty fields.
        self.assertEqual(shown.stdout.decode(), '"say ""hi""",,"a,b",\r\n,,,\r\n,0.10,,1E+21\r\n')
        self.assertEqual(raw.stdout.decode(), '"say ""hi""",,"a,b",\r\n,,,\r\n,0.1,,1e+21\r\n')
        rows = list(csv.reader(io.StringIO(shown.stdout.decode())))
        self.assertEqual(rows[0], ['say "hi"', "", "a,b", ""])

    def test_values_give_plain_numbers_with_dates_as_dates(self):
        with tempfile.TemporaryDirectory() as d:
            source = os.path.join(d, "classes.sc5")
            subprocess.run([SC5MAKE, os.path.join(os.path.dirname(__file__), "display_classes.txt"),
                            source], check=True)
            column = lambda *options: [row[1] for row in csv.reader(io.StringIO(
                run("-t", "csv", *options, source).stdout.decode()))][:18]
            values, raw = column("--values"), column("--raw")
            dotted = column("--values", "--date-format", "%d.%m.%Y", "--time-format", "%H.%M")
            marked = column("--missing", "NA")
            refused = [run("-t", "csv", *options, source)
                       for options in (["--raw", "--date-format", "%d.%m.%Y"], ["--raw", "--values"])]
        # currency, separators, percent and scientific as the numbers stored
        self.assertEqual(values[5:9], ["-1234.5678", "1234567.891", "0.125", "0.000123"])
        self.assertEqual(values[5:9], raw[5:9])
        self.assertEqual(values[9:16], ["1990-01-01"] * 5 + ["18:00:00", "12:00:00"])
        self.assertEqual(raw[9:16], ["32874"] * 5 + ["0.75", "0.5"])  # serials
        self.assertEqual(dotted[9:16], ["01.01.1990"] * 5 + ["18.00", "12.00"])
        # An error and an infinity hold no value: an empty field, or the marker.
        self.assertEqual(values[16:18], ["", ""])
        self.assertEqual(marked[16:18], ["NA", "NA"])
        self.assertEqual(raw[16:18], ["#ERR", "#INF"])
        for result in refused:
            self.assertEqual(result.returncode, 2)
        self.assertTrue(refused[0].stderr.startswith(
            b"sc5view: --date-format does nothing with --raw, which writes dates and times as "
            b"serials; --values writes plain numbers with dates and times as dates\n"))
        self.assertTrue(refused[1].stderr.startswith(b"sc5view: --raw and --values cannot be used together"))

    def test_tsv_quotes_only_the_fields_that_need_it(self):
        with tempfile.TemporaryDirectory() as d:
            path = make(d, "tabs", 'file 2 4\nsheet\nrow 1\nA label "a\tb"\nB label "say ""hi"""\n'
                                   'C label "plain, with a comma"\nD number 1.5\n')
            tsv = run("-t", "tsv", path).stdout.decode()
        self.assertEqual(tsv, '"a\tb"\t"say ""hi"""\tplain, with a comma\t1.5\n')
        self.assertEqual(next(csv.reader(io.StringIO(tsv), dialect="excel-tab")),
                         ["a\tb", 'say "hi"', "plain, with a comma", "1.5"])

    def test_tsv_delimiter_and_bom(self):
        tsv = run("-t", "tsv", "--sheet", "2", example("quarters.sc5")).stdout
        self.assertEqual(tsv.decode().splitlines()[1], "North\t1315\t20,211.25")
        semicolon = run("-t", "csv", "--delimiter", ";", "--bom", "--sheet", "1", example("quarters.sc5")).stdout
        self.assertTrue(semicolon.startswith(b"\xef\xbb\xbfQ1 1988;Units;Revenue;\r\n"))

    def test_json_document(self):
        result = run("-t", "json", example("budget.sc5"))
        self.assertEqual(result.returncode, 0, result.stderr)
        doc = json.loads(result.stdout)
        self.assertEqual(doc["format"], "SuperCalc 5")
        sheet = doc["sheets"][0]
        self.assertEqual([c["heading"] for c in sheet["columns"]], ["A", "B", "C", "D", "E"])
        self.assertEqual(sheet["columns"][1]["width"], 12)
        cells = {c["ref"]: c for c in sheet["cells"]}
        self.assertEqual(len(cells), 48)
        self.assertEqual(cells["B4"]["value"], 650)
        self.assertEqual(cells["B4"]["text"], "$650.00")
        self.assertEqual((cells["B4"]["format"], cells["B4"]["decimals"], cells["B4"]["thousands"]),
                         ("currency", 2, True))
        self.assertEqual((cells["E4"]["kind"], cells["E4"]["text"]), ("date", "1987-02-01"))
        self.assertEqual((cells["E8"]["kind"], cells["E8"]["value"], cells["E8"]["text"]), ("error", None, "#ERR"))
        self.assertEqual(cells["A2"]["align"], "repeat")
        self.assertEqual(cells["A1"]["align"], "center")
        self.assertEqual((cells["C12"]["text"], cells["C12"]["row"], cells["C12"]["column"]),
                         ("1.5 (revised)", 12, 3))

    def test_json_names_every_kind_as_python_and_the_view_do(self):
        with tempfile.TemporaryDirectory() as d:
            source = os.path.join(d, "classes.sc5")
            subprocess.run([SC5MAKE, os.path.join(os.path.dirname(__file__), "display_classes.txt"),
                            source], check=True)
            lines = run("-t", "jsonl", source).stdout.decode().splitlines()
        cells = {c["ref"]: c for line in lines for c in json.loads(line)["cells"]}
        kinds = {ref: (c["kind"], c.get("format")) for ref, c in cells.items() if ref[0] == "B"}
        self.assertEqual(kinds["B1"], ("number", "general"))
        self.assertEqual(kinds["B10"], ("date", "date"))
        # A time of day is a time, not a date: its own kind, with the format "time".
        self.assertEqual((kinds["B15"], cells["B15"]["value"], cells["B15"]["text"]),
                         (("time", "time"), 0.75, "18:00:00"))
        self.assertEqual(kinds["B16"], ("time", "time"))
        self.assertEqual((kinds["B17"], kinds["B18"]), (("error", None), ("infinity", None)))
        self.assertEqual(kinds["B19"], ("text", None))

    def test_html_shows_a_number_too_wide_for_its_column_as_the_grid_does(self):
        # Clipped, 1234567890123 read 123456789012 and $123,456,789.13 read
        # $123,456,789.1: another number.  Shown as the grid shows it
        # (shortened to leave a space before the next column, # across that
        # room where even that does not fit), the whole number in the title.
        with tempfile.TemporaryDirectory() as d:
            path = make(d, "wide_numbers", "file 2 6\nsheet\ncolumn A 12\ncolumn B 14\ncolumn C 9\n"
                        "column D 9\ncolumn E 5\ncolumn F 3\nrow 1\nA number 1234567890123\n"
                        "B number 123456789.125 fmt=0x20\nC number 0.30000000000000004\n"
                        "D number 0.3333333333333333\nE number 123456789\nF number 123456789\n")
            page = run("-t", "html", path).stdout.decode()
            grid = run("--no-view", path).stdout.decode().splitlines()[2]
        row = re.search(r"<tr><th>1</th>(.*)</tr>", page).group(1)
        cells = re.findall(r'<td class="r"(?: title="([^"]*)")?>([^<]*)</td>', row)
        self.assertEqual(cells, [
            ("1234567890123", "1.23457E+12"), ("$123,456,789.13", "#############"),
            ("", "0.3"), ("0.333333333333333", "0.333333"), ("123456789", "####"),
            ("123456789", "##")])
        self.assertEqual(grid.split(), ["1"] + [shown for _, shown in cells])

    def test_html_keeps_widths_and_titles_clipped_texts(self):
        page = run("-t", "html", example("budget.sc5")).stdout.decode()
        # Wider than its column, and no room to its left: over the empty
        # column to its right, as far as the grid shows it there.
        self.assertIn('<td class="r" colspan="2" title="1.5 (revised)">1.5 (revised)       </td>',
                      page)
        self.assertIn("thead th{position:sticky;top:0", page)
        self.assertIn("tbody th{position:sticky;left:0", page)

    def test_html_in_one_pass_writes_what_measuring_first_writes(self):
        # A file is written in one pass, its layout from each sheet's
        # announced columns; the second sheet stores a cell past them (D),
        # so the page is begun again with every sheet measured.  Standard
        # output measures each sheet first: the bytes are the same, and the
        # extra column heads the second table only.
        with tempfile.TemporaryDirectory() as d:
            source = make(d, "extra", "file 4 3\nsheet\nrow 1\nA label \"one\"\nB number 1\n"
                          "sheet\nrow 1\nA label \"two\"\nrow 3\nD number 4\n"
                          "sheet\nrow 2\nC label \"three\"\n")
            plain = make(d, "plain", "file 4 3\nsheet\nrow 1\nA label \"one\"\n"
                         "sheet\nrow 3\nC number 4\n")
            # A text in the last announced column, wider than it, before a
            # cell past them: it spans the columns known by then either way.
            running = make(d, "running", "file 4 3\nsheet\nrow 1\nC label \"a long label\"\n"
                           "row 3\nD number 4\n")
            for path in (source, plain, running):
                for threads in ("1", "4"):
                    out = os.path.join(d, "out.html")
                    result = run("-t", "html", "--threads", threads, "-o", out, path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), run("-t", "html", path).stdout, path)
                    self.assertEqual(sorted(os.listdir(d)), sorted(
                        ["extra.txt", "extra.sc5", "plain.txt", "plain.sc5", "running.txt",
                         "running.sc5", "out.html"]))
            page = run("-t", "html", source).stdout.decode()
            self.assertEqual(page.count("<th>D</th>"), 1)
            self.assertIn("<tr><th>3</th><td colspan=\"3\"></td><td class=\"r\">4</td></tr>", page)

    @unittest.skipUnless(os.environ.get("GENERATE"), "the file generator is not built")
    def test_html_to_a_pipe_measures_first_when_the_spill_cannot_be_written(self):
        # Each sheet's table (over 1 MiB, the part held in memory) waits in
        # a temporary file that a file size limit stops at 64 KiB: the
        # sheets are measured first instead, as with no temporary file.
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
        with tempfile.TemporaryDirectory() as d:
            big = os.path.join(d, "big.sc5")
            subprocess.run([os.environ["GENERATE"], "dense", "100000", "2", big], check=True)
            measured = subprocess.run([SC5VIEW, "-t", "html", big], capture_output=True,
                                      env=dict(os.environ, TMPDIR=os.path.join(d, "none")))
            self.assertEqual(measured.returncode, 0, measured.stderr)
            self.assertEqual(run("-t", "html", big).stdout, measured.stdout)
            for threads in ("1", "4"):
                with self.subTest(threads=threads):
                    limited = subprocess.run([SC5VIEW, "-t", "html", "--threads", threads, big],
                                             capture_output=True, preexec_fn=small_files)
                    self.assertEqual((limited.returncode, limited.stderr), (0, b""))
                    self.assertEqual(limited.stdout, measured.stdout)

    @unittest.skipUnless(os.environ.get("GENERATE"), "the file generator is not built")
    def test_html_pages_are_put_in_place_all_or_none(self):
        with tempfile.TemporaryDirectory() as d:
            big = os.path.join(d, "big.sc5")
            subprocess.run([os.environ["GENERATE"], "dense", "150000", big], check=True)
            out = os.path.join(d, "out")
            os.makedirs(os.path.join(out, "big.page3.html"))  # the third page cannot be written
            result = run("-t", "html", "-o", out + "/", big)
            self.assertEqual(result.returncode, 1)
            self.assertIn("big.page3.html", result.stderr.decode())
            self.assertEqual(os.listdir(out), ["big.page3.html"])
            # Standard output has no place for further pages: one page.
            self.assertNotIn(b"next page", run("-t", "html", big).stdout)

    def test_json_lines_hold_a_row_each_with_the_same_cell_objects(self):
        lines = run("-t", "jsonl", example("quarters.sc5")).stdout.decode().splitlines()
        document = json.loads(run("-t", "json", example("quarters.sc5")).stdout)
        rows = [json.loads(line) for line in lines]
        self.assertEqual([(r["sheet"], r["row"]) for r in rows[:5]],
                         [(1, 1), (1, 2), (1, 3), (1, 4), (2, 1)])
        self.assertEqual([c for r in rows for c in r["cells"]],
                         [c for s in document["sheets"] for c in s["cells"]])

    def test_json_lines_of_several_files_share_one_stream(self):
        inputs = [example("budget.sc5"), example("quarters.sc5")]
        result = run("-t", "jsonl", *inputs)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = [json.loads(line) for line in result.stdout.decode().splitlines()]
        self.assertEqual(list(rows[0])[:4], ["file", "sheet", "row", "cells"])
        alone = [run("-t", "jsonl", path).stdout.decode().splitlines() for path in inputs]
        self.assertEqual(result.stdout.decode().splitlines(), alone[0] + alone[1])
        first = len(alone[0])
        self.assertEqual([(r["file"], r["sheet"], r["row"]) for r in rows[first - 1:first + 2]],
                         [("budget.sc5", 1, 12), ("quarters.sc5", 1, 1), ("quarters.sc5", 1, 2)])
        # A name that is not UTF-8 is still valid UTF-8 in the field.
        with tempfile.TemporaryDirectory() as d:
            name = os.path.join(d.encode(), b"caf\xe9.sc5")
            shutil.copy(example("quarters.sc5"), name)
            line = subprocess.run([SC5VIEW, "-t", "jsonl", name], capture_output=True).stdout
        self.assertEqual(json.loads(line.splitlines()[0])["file"], "caf\ufffd.sc5")
        # JSON is one document of one file: several inputs need a directory.
        self.assertEqual(run("-t", "json", *inputs).returncode, 2)

    def test_utf8_formats_are_always_valid_utf8(self):
        with tempfile.TemporaryDirectory() as d:
            name = os.path.join(d.encode(), b"caf\xe9.sc5")  # a Latin-1 file name
            shutil.copy(example("budget.sc5"), name)
            doc = json.loads(subprocess.run([SC5VIEW, "-t", "json", name],
                                            capture_output=True).stdout)
            self.assertEqual(doc["file"], "caf\ufffd.sc5")
            page = subprocess.run([SC5VIEW, "-t", "html", name], capture_output=True).stdout
            self.assertIn("caf\ufffd.sc5", page.decode("utf-8"))
        for fmt in ("json", "jsonl", "html", "xlsx"):
            with self.subTest(fmt):
                result = run("-t", fmt, "--encoding", "raw", "-o", "/dev/null", example("budget.sc5"))
                self.assertEqual(result.returncode, 2)
                self.assertIn("always UTF-8", result.stderr.decode())

    def test_grid_as_a_spreadsheet_shows_it(self):
        result = run(example("budget.sc5"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(EXPECTED, "budget.grid"), "rb") as f:
            self.assertEqual(result.stdout, f.read())

    def test_grid_of_several_files_puts_a_blank_line_between_them(self):
        inputs = [example("quarters.sc5"), example("budget.sc5"), example("wide.sc5")]
        alone = [run("--no-view", path).stdout for path in inputs]
        together = run("--no-view", *inputs)
        self.assertEqual(together.returncode, 0, together.stderr)
        # As between the sheets of one file: one blank line.
        self.assertEqual(together.stdout, b"\n".join(alone))
        self.assertIn(b" 2 (not yet reported)\n\nbudget.sc5: Sheet1\n", together.stdout)
        # A file that fails is no part of the stream: no blank line for it.
        with tempfile.TemporaryDirectory() as d:
            bad = os.path.join(d, "bad.sc5")
            with open(bad, "wb") as f:
                f.write(b"not a spreadsheet at all")
            result = run("--no-view", bad, inputs[1], bad, inputs[2])
        self.assertEqual(result.stdout, alone[1] + b"\n" + alone[2])

    def test_grid_in_column_bands_of_a_width(self):
        result = run("--width", "40", example("budget.sc5"))
        self.assertEqual(result.returncode, 0, result.stderr)
        text = result.stdout.decode()
        self.assertTrue(all(len(line) <= 40 for line in text.splitlines()), text)
        self.assertIn("budget.sc5: Sheet1 (columns A:B)\n", text)
        self.assertIn("budget.sc5: Sheet1 (columns C:E)\n", text)
        self.assertIn("\n 4 Rent              $650.00\n", text)
        self.assertIn("\n 4     $650.00  37.79%  02/01/87\n", text)
        # Each band is the whole grid's columns, cut where the band begins.
        whole = run("--no-view", example("budget.sc5")).stdout.decode().splitlines()
        bands = text.split("\n\n")
        self.assertEqual(len(bands), 2)
        band = bands[0].splitlines()
        end = len(band[3])  # row 2's repeating label fills columns A and B
        self.assertEqual(band[2:], [line[:end].rstrip() for line in whole[2:]])

    def test_html_page(self):
        page = run("-t", "html", example("quarters.sc5")).stdout.decode()
        self.assertTrue(page.startswith("<!DOCTYPE html>"))
        self.assertEqual(page.count("<table "), 3)
        self.assertEqual(page.count("<section>"), 3)
        # The file's widths in characters, with each cell's padding and border.
        self.assertIn('<col style="width:calc(10ch + 9px)">', page)
        self.assertIn('<table style="width:calc(51ch + 45px)">', page)
        self.assertIn('<td class="r">18,450.50</td>', page)
        # Every view shows the columns each sheet announces: A:D, A:C, A:D.
        self.assertEqual(page.count("<th>C</th>"), 3)
        self.assertEqual(page.count("<th>D</th>"), 2)

    def test_every_view_and_the_list_agree_on_a_sheets_columns(self):
        quarters = example("quarters.sc5")
        listed = run("--list-sheets", "--sheet", "3", quarters).stdout.decode()
        self.assertEqual(listed, f"{quarters}: sheet 3: 4 columns (A:D), 2 rows, 2 cells\n")
        narrowed = run("--list-sheets", "--sheet", "1", "--columns", "B:C", quarters).stdout.decode()
        self.assertEqual(narrowed, f"{quarters}: sheet 1: 2 columns (B:C), 4 rows, 8 cells\n")
        grid = run("--sheet", "3", quarters).stdout.decode().splitlines()[1].split()
        document = json.loads(run("-t", "json", "--sheet", "3", quarters).stdout)
        html = run("-t", "html", "--sheet", "3", quarters).stdout.decode()
        csv_row = run("-t", "csv", "--sheet", "3", quarters).stdout.decode().splitlines()[0]
        self.assertEqual(grid, ["A", "B", "C", "D"])
        self.assertEqual([c["heading"] for c in document["sheets"][0]["columns"]], ["A", "B", "C", "D"])
        self.assertEqual(html.count("<th>D</th>"), 1)
        self.assertEqual(csv_row.count(","), 3)

    def test_info_names_its_items_and_describes_files(self):
        lines = run("--info").stdout.decode().splitlines()
        self.assertEqual([line.split(":")[0] for line in lines],
                         ["module", "position record", "reading state", "file types read", "built",
                          "marker", "reserved"])
        self.assertEqual(lines[1], "position record: 20 bytes (item 1)")
        self.assertEqual(lines[5], "marker: 0x53433546 (item 12)")
        described = run("--info", example("quarters.sc5")).stdout.decode().splitlines()[7:]
        self.assertEqual(described[0], f"{example('quarters.sc5')}: SuperCalc 5, 3 sheets; "
                                       "date serial 61 is 1 March 1900 (Julian Day 2415080)")
        self.assertEqual(len(described), 4)

    def test_format_follows_the_output_extension(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "q.json")
            self.assertEqual(run("-o", out, example("quarters.sc5")).returncode, 0)
            with open(out) as f:
                self.assertEqual(len(json.load(f)["sheets"]), 3)

    def test_encodings(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "e.sc5")
            src = make(d, "e", 'file 2 1\nsheet\nrow 1\nA label "x"\n')
            data = bytearray(open(src, "rb").read())
            data[data.index(b"x")] = 0x82  # é in code pages 437 and 850, a control in Latin-1
            open(path, "wb").write(data)
            self.assertEqual(run("-t", "csv", path).stdout, "é\r\n".encode())
            self.assertEqual(run("-t", "csv", "--encoding", "latin1", path).stdout, "\u0082\r\n".encode())
            self.assertEqual(run("-t", "csv", "--encoding", "raw", path).stdout, b"\x82\r\n")


class Selection(unittest.TestCase):
    def test_columns_and_sheets(self):
        result = run("-t", "csv", "--columns", "B:C", "--sheet", "1", example("quarters.sc5"))
        self.assertEqual(result.stdout.decode().splitlines(), ["Units,Revenue", "1200,\"18,450.50\"",
                                                               "960,\"14,720.00\"", "2160,\"33,170.50\""])
        result = run("-t", "csv", "--sheet", "3", example("quarters.sc5"))
        self.assertEqual(result.stdout.decode(), "Q3 1988,,,\r\n(not yet reported),,,\r\n")

    def test_sheets_by_number_or_by_name(self):
        quarters = example("quarters.sc5")
        second = run("-t", "csv", "--sheet", "2", quarters)
        self.assertEqual(second.returncode, 0, second.stderr)
        for name in ("Sheet2", "sheet2", "SHEET2"):
            with self.subTest(name):
                self.assertEqual(run("-t", "csv", "--sheet", name, quarters).stdout, second.stdout)
        # In the order asked, each once, however the list is written.
        for asked in (["--sheet", "Sheet3", "--sheet", "1"], ["--sheet", "3,1"],
                      ["--sheet", "3", "sheet1"], ["--sheet=3", "1", "3"], ["--sheet", "3,1,3"]):
            with self.subTest(asked):
                both = run("-t", "json", *asked, quarters)
                self.assertEqual(both.returncode, 0, both.stderr)
                self.assertEqual([s["name"] for s in json.loads(both.stdout)["sheets"]],
                                 ["Sheet3", "Sheet1"])
        listed = run("--list-sheets", "--sheet", "3,1", quarters).stdout.decode().splitlines()
        self.assertEqual([line.split(": ")[1] for line in listed], ["sheet 3", "sheet 1"])
        described = json.loads(run("--list-sheets", "-t", "jsonl", "--sheet", "3,1", quarters).stdout)
        self.assertEqual([sheet["number"] for sheet in described["sheets"]], [3, 1])
        grid = run("--no-view", "--sheet", "2", "1", quarters)
        self.assertEqual(grid.returncode, 0, grid.stderr)
        self.assertLess(grid.stdout.index(b": Sheet2"), grid.stdout.index(b": Sheet1"))
        # A word after the list that is no sheet is a file; -- makes any word one.
        self.assertEqual(run("-t", "jsonl", "--sheet", "1", "--", "3", quarters).stderr,
                         b"sc5view: 3: cannot open: No such file or directory\n")
        missing = run("-t", "csv", "--sheet", "Sheet9", quarters)
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"has no sheet 9 (it has 3)", missing.stderr)
        for wrong in ("Q1", "Sheet0", "0", "256", "Sheet 2"):
            with self.subTest(wrong):
                refused = run("-t", "csv", "--sheet", wrong, quarters)
                self.assertEqual(refused.returncode, 2)
                self.assertTrue(refused.stderr.decode().startswith(
                    "sc5view: --sheet: not a sheet's number (1 to 255) or name (Sheet1 to Sheet255): "
                    + wrong + "\n"), refused.stderr)

    def test_columns_narrow_json_and_an_empty_range_is_said(self):
        budget = example("budget.sc5")
        document = json.loads(run("-t", "json", "--columns", "B:C", budget).stdout)
        self.assertEqual([c["heading"] for c in document["sheets"][0]["columns"]], ["B", "C"])
        self.assertEqual({c["ref"][0] for c in document["sheets"][0]["cells"]}, {"B", "C"})
        # Columns past those the sheet has: every format writes its empty
        # frame (the grid once crashed here), exit 0, and says why.
        note = f"sc5view: {budget}: sheet 1 has no cells in columns F:G\n"
        expected = {"grid": b"budget.sc5: Sheet1\n(no cells)\n", "csv": b"",
                    "json": b'{"file":"budget.sc5","format":"SuperCalc 5","sheets":[\n'
                            b'{"index":1,"name":"Sheet1","columns":[],"cells":[]}\n]}\n'}
        for fmt, output in expected.items():
            with self.subTest(fmt):
                result = run("--no-view", "-t", fmt, "--columns", "F:G", budget)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (0, output, note))
        self.assertEqual(run("-t", "csv", "--columns", "A:B", budget).stderr, b"")

    def test_missing_sheet_is_an_error(self):
        result = run("-t", "csv", "--sheet", "4", example("quarters.sc5"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"has no sheet 4 (it has 3)", result.stderr)

    def test_list_sheets(self):
        out = run("--list-sheets", example("quarters.sc5")).stdout.decode().splitlines()
        self.assertEqual(out[1], example("quarters.sc5") + ": sheet 2: 3 columns (A:C), 3 rows, 9 cells")

    def test_list_sheets_and_info_write_to_the_output_given(self):
        inputs = [example("budget.sc5"), example("quarters.sc5")]
        with tempfile.TemporaryDirectory() as d:
            listing = os.path.join(d, "sheets.txt")
            result = run("--list-sheets", "-o", listing, *inputs)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
            with open(listing, "rb") as f:
                self.assertEqual(f.read(), run("--list-sheets", *inputs).stdout)
            info = run("--info", "-o", listing, inputs[0])
            self.assertEqual((info.returncode, info.stdout), (0, b""))
            with open(listing, "rb") as f:
                self.assertEqual(f.read(), run("--info", inputs[0]).stdout)
            into = run("--list-sheets", "-o", d + "/", *inputs)
            self.assertEqual(into.returncode, 2)
            self.assertTrue(into.stderr.startswith(
                b"sc5view: --list-sheets writes one listing: -o FILE, or standard output\n"))
            copy = os.path.join(d, "copy.sc5")
            shutil.copy(inputs[0], copy)
            over = run("--list-sheets", "-o", copy, copy)
            self.assertEqual((over.returncode, over.stderr.decode()),
                             (1, f"sc5view: {copy}: refusing to write over an input\n"))
            with open(copy, "rb") as f, open(inputs[0], "rb") as g:
                self.assertEqual(f.read(), g.read())

    def test_files_larger_than_the_read_buffer(self):
        # Over a mebibyte: the host file refills its buffer in the middle of
        # records; standard input holds the whole file in memory instead.
        lines = ["file 3000 27", "sheet"]
        for r in range(1, 2001):
            lines.append(f"row {r}")
            lines += [f'{chr(65 + c)} number {r * 100 + c + 0.25}' for c in range(26)]
            lines.append(f'AA label "row {r} {"x" * 80}"')
        with tempfile.TemporaryDirectory() as d:
            path = make(d, "big", "\n".join(lines) + "\n")
            self.assertGreater(os.path.getsize(path), 1 << 20)
            from_file = run("-t", "csv", "--raw", path)
            with open(path, "rb") as f:
                from_pipe = run("-t", "csv", "--raw", "-", stdin=f.read())
        self.assertEqual(from_file.returncode, 0, from_file.stderr)
        self.assertEqual(from_file.stdout, from_pipe.stdout)
        rows = from_file.stdout.decode().split("\r\n")
        fields = rows[1999].split(",")
        self.assertEqual((fields[0], fields[25], fields[26]), ("200000.25", "200025.25", "row 2000 " + "x" * 80))

    def test_standard_input(self):
        with open(example("budget.sc5"), "rb") as f:
            piped = run("-t", "csv", "-", stdin=f.read())
        self.assertEqual(piped.returncode, 0)
        self.assertEqual(piped.stdout, run("-t", "csv", example("budget.sc5")).stdout)


class Errors(unittest.TestCase):
    def test_bad_inputs_get_one_line_and_the_others_still_convert(self):
        with tempfile.TemporaryDirectory() as d:
            bad = os.path.join(d, "bad.sc5")
            with open(bad, "wb") as f:
                f.write(b"not a spreadsheet at all")
            missing = os.path.join(d, "missing.sc5")
            out = os.path.join(d, "out")
            result = run("-t", "csv", "-o", out + "/", bad, example("quarters.sc5"), missing)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode().splitlines(),
                             [f"sc5view: {bad}: not a SuperCalc 5 file",
                              f"sc5view: {missing}: cannot open: No such file or directory"])
            self.assertEqual(sorted(os.listdir(out)), ["quarters.csv", "quarters.sheet2.csv", "quarters.sheet3.csv"])

    def test_a_missing_module_names_every_place_looked_at(self):
        with tempfile.TemporaryDirectory() as d:
            alone = os.path.join(d, "bin", "sc5view")
            os.mkdir(os.path.dirname(alone))
            shutil.copy(SC5VIEW, alone)
            env = dict(os.environ, SC5FILTER_MODULE=os.path.join(d, "nowhere.so"))
            result = subprocess.run([alone, example("budget.sc5")], capture_output=True, env=env)
            # An install (scripts/demo, or the Debian package in the multiarch
            # directory) is among the last places looked at.
            installed = [place for place in os.environ.get("SC5_INSTALLED_MODULE", "").split(os.pathsep)
                         if os.path.exists(place)]
            if installed:
                self.assertEqual(result.returncode, 0, result.stderr)
                info = subprocess.run([alone, "--info"], capture_output=True, env=env, text=True)
                self.assertIn(f"module: {installed[0]} (", info.stdout)
                return
            self.assertEqual(result.returncode, 1)
            message = result.stderr.decode()
            self.assertTrue(message.startswith("sc5view: cannot load the filter module; looked in:"), message)
            for place in (os.path.join(d, "nowhere.so"), os.path.join(d, "bin", "libsc5filter.so"),
                          os.path.join(d, "lib", "sc5filter", "libsc5filter.so")):
                self.assertIn(place + " (not found)", message)
            explicit = subprocess.run([alone, "--module", SC5VIEW, example("budget.sc5")], capture_output=True)
            self.assertEqual(explicit.returncode, 1)
            self.assertIn(SC5VIEW + " (", explicit.stderr.decode())

    def test_usage_errors_exit_2(self):
        for args in (["--to", "pdf", example("budget.sc5")], ["--columns", "9:Z", example("budget.sc5")],
                     ["--no-such-option"], [], ["-o", "x.csv", example("budget.sc5"), example("wide.sc5")]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 2)

    def test_usage_messages_are_plain_words_with_the_usage_line(self):
        budget = example("budget.sc5")
        cases = [  # arguments, what the first line says
            ([], "sc5view: no input file given"),
            (["-t", "json", "--delimiter", ";", budget], "sc5view: --delimiter does nothing for json output"),
            (["-t", "xlsx", "--raw", "-o", "x.xlsx", budget], "sc5view: --raw does nothing for xlsx output"),
            (["-t", "html", "--safe-csv", budget], "sc5view: --safe-csv does nothing for html output"),
            (["-t", "csv", "--delimiter", '"', budget], "sc5view: --delimiter cannot be a quote"),
            (["-t", "csv", "--delimiter", "\n", budget], "sc5view: --delimiter cannot be a quote"),
            (["-", "-"], "sc5view: standard input (-) can be read only once"),
            (["--no-such-option"], "sc5view: "),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                result = run(*args)
                lines = result.stderr.decode().splitlines()
                self.assertEqual(result.returncode, 2)
                self.assertTrue(lines[0].startswith(said), lines)
                self.assertEqual(lines[1:], ["usage: sc5view [OPTIONS] FILE...",
                                             "Try 'sc5view --help' for more information."])

    def test_an_output_name_must_agree_with_its_format(self):
        budget = example("budget.sc5")
        with tempfile.TemporaryDirectory() as d:
            refused = [  # arguments, the message
                (["-o", "newdir"], "-o {d}/newdir: no extension names its format; -o {d}/newdir/ "
                                   "for a directory, or -t FORMAT for a file"),
                (["-o", "x.unknownext"], "-o {d}/x.unknownext: .unknownext names no format (.txt .csv "
                                         ".tsv .tab .json .jsonl .ndjson .html .htm .xlsx .ods); "
                                         "-t FORMAT chooses one"),
                (["-o", "x.xlsx", "-t", "csv"], "-o {d}/x.xlsx names xlsx output, not csv (-t csv)"),
                (["-o", "x.csv", "-t", "tsv"], "-o {d}/x.csv names csv output, not tsv (-t tsv)"),
            ]
            for args, said in refused:
                with self.subTest(args=args):
                    args = [os.path.join(d, a) if a.startswith(("x.", "new")) else a for a in args]
                    result = run(*args, budget)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.decode().splitlines()[0],
                                     "sc5view: " + said.format(d=d))
                    self.assertEqual(os.listdir(d), [])
            # The same names with -t where the extension agrees or names no format.
            for args, fmt in ((["-o", "x.TAB", "-t", "tsv"], "tsv"), (["-o", "X.Json"], "json"),
                              (["-o", "plain", "-t", "csv"], "csv"), (["-o", "x.dat", "-t", "jsonl"], "jsonl")):
                with self.subTest(args=args):
                    path = os.path.join(d, args[1])
                    self.assertEqual(run(args[0], path, *args[2:], budget).returncode, 0)
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), run("-t", fmt, budget).stdout)
        # A device takes any format, the grid without -t, a workbook too.
        self.assertEqual(run("-o", "/dev/null", budget).returncode, 0)
        xlsx = run("-t", "xlsx", "-o", "/dev/stdout", budget)
        self.assertEqual((xlsx.returncode, xlsx.stderr), (0, b""))
        self.assertEqual(xlsx.stdout, run("-t", "xlsx", budget).stdout)

    def test_names_in_any_case_and_a_tab_delimiter(self):
        budget = example("budget.sc5")
        self.assertEqual(run("--to", "CSV", "--encoding", "CP437", budget).stdout,
                         run("-t", "csv", budget).stdout)
        tsv = run("-t", "csv", "--delimiter", "\\t", budget).stdout
        self.assertTrue(tsv.startswith(b"Budget 1987\t\t\t\t\r\n"), tsv[:40])

    def test_a_failed_output_directory_gives_the_real_cause(self):
        with tempfile.TemporaryDirectory() as d:
            blocker = os.path.join(d, "file")
            open(blocker, "w").close()
            result = run("-t", "csv", "-o", os.path.join(blocker, "sub") + "/", example("budget.sc5"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot make the directory: Not a directory", result.stderr.decode())

    def test_never_writes_over_an_input(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "budget.csv")
            with open(example("budget.sc5"), "rb") as f:
                original = f.read()
            with open(path, "wb") as f:
                f.write(original)
            result = run("-t", "csv", "-o", path, path)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"refusing to write over an input", result.stderr)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), original)

    def test_inputs_of_one_name_never_overwrite_each_other(self):
        with tempfile.TemporaryDirectory() as d:
            other = os.path.join(d, "elsewhere")
            os.mkdir(other)
            twin = os.path.join(other, "budget.sc5")
            with open(example("quarters.sc5"), "rb") as src, open(twin, "wb") as dst:
                dst.write(src.read())
            out = os.path.join(d, "out")
            result = run("-t", "json", "-j", "2", "-o", out + "/", example("budget.sc5"), twin)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(), f"sc5view: {twin}: its outputs would take the names of "
                                                     f"those of {example('budget.sc5')}\n")
            with open(os.path.join(out, "budget.json")) as f:
                self.assertEqual(json.load(f)["sheets"][0]["cells"][0]["value"], "Budget 1987")

    def test_an_input_named_as_another_inputs_further_sheet_or_page_is_refused(self):
        # q.sheet2.csv is the second sheet of q.sc5 (three sheets) in CSV,
        # q.page2.html would be its second HTML page: an input of that stem
        # gives way, whatever the order.  Other formats and other numbers
        # take no names of q's.
        cases = [("csv", "q.sheet2", True), ("tsv", "q.sheet3", True), ("html", "q.page2", True),
                 ("json", "q.sheet2", False), ("csv", "q.page2", False), ("csv", "q.sheet1", False),
                 ("csv", "q.sheet02", False), ("html", "q.sheet2", False)]
        for fmt, stem, refused in cases:
            with self.subTest(fmt=fmt, stem=stem), tempfile.TemporaryDirectory() as d:
                first = os.path.join(d, "q.sc5")
                second = os.path.join(d, stem + ".sc5")
                shutil.copy(example("quarters.sc5"), first)
                shutil.copy(example("budget.sc5"), second)
                out = os.path.join(d, "out") + "/"
                result = run("-t", fmt, "-o", out, second, first)
                self.assertEqual(result.returncode, 1 if refused else 0, result.stderr)
                if refused:
                    self.assertEqual(result.stderr.decode(), f"sc5view: {second}: its outputs would "
                                                             f"take the names of those of {first}\n")
                else:
                    self.assertEqual(result.stderr, b"")
                for sheet in ("2", "3") if fmt in ("csv", "tsv") else ():
                    alone = run("-t", fmt, "--sheet", sheet, "-o", "-", first).stdout
                    with open(os.path.join(out, f"q.sheet{sheet}.{fmt}"), "rb") as f:
                        self.assertEqual(f.read(), alone)

    def test_unwritable_output_is_reported_with_its_path(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "no", "such", "dir", "x.csv")
            result = run("-o", out, example("budget.sc5"))
            self.assertEqual(result.returncode, 1)
            self.assertIn(out.encode(), result.stderr)

    def test_truncated_file_converts_what_it_holds(self):
        with tempfile.TemporaryDirectory() as d:
            with open(example("budget.sc5"), "rb") as f:
                data = f.read()
            path = os.path.join(d, "cut.sc5")
            with open(path, "wb") as f:
                f.write(data[: len(data) // 2])
            result = run("-t", "csv", path)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(result.stderr.decode(), f"sc5view: {path}: truncated inside sheet 1; "
                                                     "what it holds was converted\n")
            self.assertTrue(result.stdout.startswith(b"Budget 1987,,,,\r\n"))
            self.assertLess(len(result.stdout), len(run("-t", "csv", example("budget.sc5")).stdout))


class Parallel(unittest.TestCase):
    def test_parallel_conversion_gives_the_same_files_as_serial(self):
        inputs = [example(n) for n in ("budget.sc5", "quarters.sc5", "wide.sc5")]
        with tempfile.TemporaryDirectory() as d:
            for fmt in ("json", "csv", "html"):
                serial, parallel = os.path.join(d, fmt + "-serial"), os.path.join(d, fmt + "-parallel")
                self.assertEqual(run("-t", fmt, "-o", serial + "/", *inputs).returncode, 0)
                self.assertEqual(run("-t", fmt, "-j", "3", "-o", parallel + "/", *inputs).returncode, 0)
                names = sorted(os.listdir(serial))
                self.assertEqual(names, sorted(os.listdir(parallel)))
                self.assertGreaterEqual(len(names), 3)
                for name in names:
                    with open(os.path.join(serial, name), "rb") as a, open(os.path.join(parallel, name), "rb") as b:
                        self.assertEqual(a.read(), b.read(), name)
                self.assertFalse([n for n in os.listdir(parallel) if ".tmp-" in n])

    def test_sheets_side_by_side_give_the_files_one_reader_gives(self):
        # -o DIR/ on four threads reads each sheet of a file on a reader of
        # its own from the directory's offset; on one thread one reader
        # reads on from sheet to sheet.  Their files and messages are the
        # same for a plain file, one whose directory names the sheets out of
        # their order in the file (a reader from an offset then reads
        # another sheet than reading on does, and is not kept), and one cut
        # short inside its third sheet.
        sheets = "".join(
            f"sheet\nrow 1\nA label \"sheet {n}\"\nB number {n}.5\nrow {n + 2}\nC number {n * 7}\n"
            for n in range(1, 5))
        with tempfile.TemporaryDirectory() as d:
            plain = make(d, "plain", "file 9 4\n" + sheets)
            with open(plain, "rb") as f:
                data = bytearray(f.read())
            # The directory: the record of type 33 after the global part.
            at = 12
            while data[at] != 33:
                length = data[at + 1]
                header = 2
                if length >= 0x80:
                    length, header = (length - 0x80) * 256 + data[at + 2], 3
                at += header + length
            body = at + 2
            second, third = data[body + 4:body + 8], data[body + 8:body + 12]
            data[body + 4:body + 8], data[body + 8:body + 12] = third, second
            swapped = os.path.join(d, "swapped.sc5")
            with open(swapped, "wb") as f:
                f.write(data)
            with open(plain, "rb") as f:
                whole = f.read()
            cut = os.path.join(d, "cut.sc5")
            third_start = int.from_bytes(whole[body + 8:body + 12], "little")
            with open(cut, "wb") as f:
                f.write(whole[:third_start + 12])
            for path in (plain, swapped, cut):
                results = {}
                for threads in ("1", "4"):
                    out = os.path.join(d, "out" + threads)
                    done = run("-t", "csv", "--threads", threads, "-o", out + "/", path)
                    files = {}
                    for name in sorted(os.listdir(out)):
                        with open(os.path.join(out, name), "rb") as f:
                            files[name] = f.read()
                    results[threads] = (done.returncode, done.stderr, files)
                    shutil.rmtree(out)
                self.assertEqual(results["1"], results["4"], path)
                self.assertEqual(len(results["4"][2]), 4, path)
            self.assertIn(b"truncated inside sheet 3", results["4"][1])


if __name__ == "__main__":
    unittest.main()
