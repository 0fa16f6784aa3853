"""ODS output judged by the programs that read it: LibreOffice's shown
texts against sc5view's CSV, Gnumeric's ssconvert, pandas' odf reader
against read_sheet (numbers to the bit), the type as `file` sees it, every
part well-formed XML, and the same bytes whatever the output and threads."""

import csv
import datetime
import glob
import io
import json
import math
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import unittest
import xml.dom.minidom
import zipfile

SC5VIEW = os.environ["SC5VIEW"]
SC5MAKE = os.environ["SC5MAKE"]
EXAMPLES = os.environ["EXAMPLES"]
GENERATE = os.environ.get("GENERATE", "")
HERE = os.path.dirname(__file__)
MIME_TYPE = "application/vnd.oasis.opendocument.spreadsheet"

# Texts a paragraph must keep as written (spaces at its ends and in runs,
# markup), cells after gaps of rows and columns, a sheet that starts low
# and one without cells.
TRICKY = '''file 30 8
sheet
column B 20
row 3
C label "  two leading"
E label "trailing  "
row 4
A label "a   b & <c> ""q"""
H number 0.1
row 9
B number -0.000123456789 fmt=0x13 code
D number 1e300
row 10
A number 3.14159265358979
B number 1e15
C number 12345678901234567
D number -2.5e-10
sheet
sheet
row 2
B label "x"
'''

# The date patterns the data styles show, as strftime writes them.
DATE_PATTERNS = ("%d-%b-%Y", "%m/%d/%y", "%d.%m.%y", "%y-%m-%d", "%b %Y", "%Y-%m-%d")


def run(*args, **kwargs):
    return subprocess.run([SC5VIEW, *args], capture_output=True, **kwargs)


def jsonl_cells(source):
    """Every cell sc5view's JSON Lines holds, by (sheet, row, column), 1-based."""
    out = run("-t", "jsonl", source, check=True).stdout
    cells = {}
    for line in out.splitlines():
        record = json.loads(line)
        for cell in record["cells"]:
            cells[(record["sheet"], cell["row"], cell["column"])] = cell
    return cells


def csv_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def bits(number):
    return struct.pack("<d", float(number))


def same_date(shown, iso):
    """Whether a date shown in one of the data styles' patterns is the ISO
    date (a two-digit year by its last two digits, a month-year by its
    month)."""
    want = datetime.date.fromisoformat(iso)
    for pattern in DATE_PATTERNS:
        try:
            got = datetime.datetime.strptime(shown, pattern).date()
        except ValueError:
            continue
        if "%y" in pattern:
            return (got.year % 100, got.month, got.day) == (want.year % 100, want.month, want.day)
        if "%d" not in pattern:
            return (got.year, got.month) == (want.year, want.month)
        return got == want
    return False


class Fixtures:
    """The inputs, converted once for every test: the examples, the display
    classes and the tricky texts and gaps."""

    tmp = None

    @classmethod
    def make(cls):
        if cls.tmp is not None:
            return
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.tmp.name
        cls.sources = sorted(glob.glob(os.path.join(EXAMPLES, "*.sc5")))
        classes = os.path.join(d, "classes.sc5")
        subprocess.run([SC5MAKE, os.path.join(HERE, "display_classes.txt"), classes], check=True)
        description = os.path.join(d, "tricky.txt")
        with open(description, "w") as f:
            f.write(TRICKY)
        tricky = os.path.join(d, "tricky.sc5")
        subprocess.run([SC5MAKE, description, tricky], check=True)
        cls.sources += [classes, tricky]
        cls.ods = {}
        for source in cls.sources:
            name = os.path.splitext(os.path.basename(source))[0]
            out = os.path.join(d, name + ".ods")
            result = run("-q", "-o", out, source)
            assert result.returncode == 0, result.stderr
            cls.ods[source] = out


def setUpModule():
    Fixtures.make()


def tearDownModule():
    Fixtures.tmp.cleanup()


@unittest.skipUnless(shutil.which("soffice"), "LibreOffice is not installed")
class LibreOffice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One run converts every sheet of every file (the last field of the
        # filter's options, -1) with the texts as shown.
        cls.out = os.path.join(Fixtures.tmp.name, "lo")
        profile = "file://" + os.path.join(Fixtures.tmp.name, "profile")
        result = subprocess.run(
            ["soffice", "--headless", f"-env:UserInstallation={profile}", "--convert-to",
             "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
             "--outdir", cls.out, *Fixtures.ods.values()],
            capture_output=True, timeout=120)
        assert result.returncode == 0, result.stderr

    def test_shown_texts_are_the_csvs(self):
        """Every cell LibreOffice shows is the text sc5view's CSV has, but
        dates, which CSV writes in ISO 8601 and the spreadsheet in the
        sheet's date format (the same date), times shown to the minute,
        which CSV writes to the second, and general numbers in E notation,
        which the reader's own general format writes otherwise."""
        general_differing = []
        for source in Fixtures.sources:
            name = os.path.splitext(os.path.basename(source))[0]
            cells = jsonl_cells(source)
            csv_dir = os.path.join(Fixtures.tmp.name, "csv", name)
            self.assertEqual(run("-q", "-t", "csv", "-o", csv_dir + "/", source).returncode, 0)
            sheets = sorted({sheet for sheet, _, _ in cells} | {1})
            for sheet in sheets:
                with self.subTest(file=name, sheet=sheet):
                    ours = csv_rows(os.path.join(csv_dir, name + ("" if sheet == 1 else f".sheet{sheet}")
                                                 + ".csv"))
                    theirs = csv_rows(os.path.join(self.out, f"{name}-Sheet{sheet}.csv"))
                    compared = 0
                    for (s, row, column), cell in cells.items():
                        if s != sheet or cell["kind"] == "empty":
                            continue
                        shown = theirs[row - 1][column - 1]
                        written = ours[row - 1][column - 1]
                        if cell["kind"] == "date":
                            self.assertTrue(same_date(shown, written), (cell["ref"], shown, written))
                        elif cell.get("format") == "general" and shown != written:
                            # The reader's own general format: 1E+15 in
                            # full, a three-digit exponent; the same number.
                            self.assertTrue(math.isclose(float(shown), float(written), rel_tol=1e-15),
                                            (cell["ref"], shown, written))
                            general_differing.append(cell["ref"])
                        elif cell["kind"] == "time":
                            self.assertTrue(written.startswith(shown) and len(shown) >= 5,
                                            (cell["ref"], shown, written))
                        else:
                            self.assertEqual(shown, written, cell["ref"])
                        compared += 1
                    # Nothing shown where nothing is stored.
                    stored = {(r, c) for (s, r, c) in cells if s == sheet}
                    for r, line in enumerate(theirs, start=1):
                        for c, text in enumerate(line, start=1):
                            if (r, c) not in stored:
                                self.assertEqual(text, "", (r, c))
                    self.assertEqual(compared, sum(1 for (s, _, _), c in cells.items()
                                                   if s == sheet and c["kind"] != "empty"))
        self.assertEqual(sorted(general_differing), ["B10", "C10"])

    def test_the_tricky_texts_keep_their_spaces(self):
        rows = csv_rows(os.path.join(self.out, "tricky-Sheet1.csv"))
        self.assertEqual(rows[2][2], "  two leading")
        self.assertEqual(rows[2][4], "trailing  ")
        self.assertEqual(rows[3][0], 'a   b & <c> "q"')
        self.assertEqual(rows[8][3], "1E+300")
        # The empty sheet is there, and the sheet after it.
        self.assertEqual(csv_rows(os.path.join(self.out, "tricky-Sheet3.csv"))[1][1], "x")


@unittest.skipUnless(shutil.which("ssconvert"), "Gnumeric's ssconvert is not installed")
class Gnumeric(unittest.TestCase):
    def test_ssconvert_reads_every_cell(self):
        """ssconvert reads each file without a complaint, and its CSV of the
        values (of the range the cells take) has every text and every
        number (to the 15 significant digits it writes)."""
        for source, ods in Fixtures.ods.items():
            name = os.path.splitext(os.path.basename(source))[0]
            cells = jsonl_cells(source)
            out = os.path.join(Fixtures.tmp.name, "gnumeric", name + ".csv")
            os.makedirs(os.path.dirname(out), exist_ok=True)
            with self.subTest(name):
                result = subprocess.run(["ssconvert", "-S", "-T", "Gnumeric_stf:stf_csv", ods, out + ".%n"], capture_output=True)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                sheets = sorted({sheet for sheet, _, _ in cells} | {1})
                for sheet in sheets:
                    rows = csv_rows(f"{out}.{sheet - 1}")
                    taken = [(r, c) for (s, r, c), cell in cells.items()
                             if s == sheet and cell["kind"] != "empty"]
                    if not taken:
                        self.assertEqual(rows, [[]])
                        continue
                    top, left = min(r for r, _ in taken), min(c for _, c in taken)
                    for (s, row, column), cell in cells.items():
                        if s != sheet or cell["kind"] == "empty":
                            continue
                        got = rows[row - top][column - left]
                        if cell["kind"] == "number":
                            self.assertTrue(math.isclose(float(got), cell["value"], rel_tol=1e-14),
                                            (cell["ref"], got))
                        elif cell["kind"] == "text":
                            self.assertEqual(got, cell["value"], cell["ref"])
                        elif cell["kind"] not in ("date", "time"):
                            self.assertEqual(got, cell["text"], cell["ref"])


class Pandas(unittest.TestCase):
    def test_read_excel_gives_read_sheets_values(self):
        """pandas' odf reader gives read_sheet's frame: texts, dates, times,
        and every number the double stored; where read_sheet has NaN for a
        special value, the spreadsheet has its marker."""
        import pandas
        import sc5filter
        compared = 0
        for source, ods in Fixtures.ods.items():
            with self.subTest(os.path.basename(source)):
                ours = sc5filter.read_sheet(source, sheet_name=None)
                theirs = pandas.read_excel(ods, engine="odf", sheet_name=None, header=None)
                self.assertEqual(list(theirs), list(ours))
                for name, frame in ours.items():
                    other = theirs[name]
                    specials = frame.attrs.get("specials", {})
                    for i, row in enumerate(frame.index):
                        for j, column in enumerate(frame.columns):
                            want = frame.iat[i, j]
                            got = self.at(other, row - 1, j)
                            ref = f"{column}{row}"
                            if ref in specials:
                                self.assertEqual(got, specials[ref], ref)
                            elif isinstance(want, float) and math.isnan(want):
                                self.assertTrue(got is None or (isinstance(got, float) and math.isnan(got)),
                                                (ref, got))
                                continue
                            elif isinstance(want, float):
                                self.assertEqual(bits(got), bits(want), (ref, got, want))
                            else:
                                self.assertEqual(got, want, ref)
                            compared += 1
                    # read_excel's frame is no larger than the cells take.
                    self.assertTrue(other.shape[0] <= frame.shape[0] and other.shape[1] <= frame.shape[1])
        self.assertGreater(compared, 250)

    @staticmethod
    def at(frame, i, j):
        if i < 0 or j < 0 or i >= frame.shape[0] or j >= frame.shape[1]:
            return None
        return frame.iat[i, j]


def parts(data):
    """A zip file's entries in order, each with its bytes (checked by zipfile)."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        assert z.testzip() is None
        return [(i.filename, z.read(i)) for i in z.infolist()]


class Package(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_the_type_comes_first_stored_and_file_knows_it(self):
        source = os.path.join(EXAMPLES, "quarters.sc5")
        piped = os.path.join(self.dir, "piped.ods")
        with open(piped, "wb") as f:
            f.write(run("-t", "ods", source, check=True).stdout)
        for path in (Fixtures.ods[source], piped):
            with self.subTest(path), zipfile.ZipFile(path) as z:
                first = z.infolist()[0]
                self.assertEqual((first.filename, first.compress_type, first.extra, first.flag_bits),
                                 ("mimetype", zipfile.ZIP_STORED, b"", 0))
                self.assertEqual(z.read(first), MIME_TYPE.encode())
                with open(path, "rb") as f:
                    head = f.read(30 + 8 + len(MIME_TYPE))
                self.assertEqual(head[30:], b"mimetype" + MIME_TYPE.encode())
                self.assertEqual(sorted(z.namelist()), ["META-INF/manifest.xml", "content.xml",
                                                        "meta.xml", "mimetype", "styles.xml"])
                if shutil.which("file"):
                    kind = subprocess.run(["file", "-b", "--mime-type", path], capture_output=True,
                                          text=True).stdout.strip()
                    self.assertEqual(kind, MIME_TYPE)

    def test_every_part_is_well_formed_xml(self):
        # No schema for the format is packaged to validate against; each
        # part is at least XML a parser takes whole.
        for source, ods in Fixtures.ods.items():
            with open(ods, "rb") as f:
                for name, data in parts(f.read()):
                    if name.endswith(".xml"):
                        with self.subTest(file=os.path.basename(ods), part=name):
                            xml.dom.minidom.parseString(data)

    def test_a_file_a_pipe_a_fifo_and_a_folder_hold_the_same_parts(self):
        source = os.path.join(EXAMPLES, "quarters.sc5")
        with open(Fixtures.ods[source], "rb") as f:
            in_file = f.read()
        piped = run("-t", "ods", source)
        self.assertEqual((piped.returncode, piped.stderr), (0, b""))
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        got = []

        def drain():
            with open(fifo, "rb") as f:
                got.append(f.read())

        reader = threading.Thread(target=drain)
        reader.start()
        self.assertEqual(run("-t", "ods", "-o", fifo, source).returncode, 0)
        reader.join(10)
        self.assertEqual(got, [piped.stdout])
        folder = os.path.join(self.dir, "out")
        self.assertEqual(run("-q", "-t", "ods", "-o", folder + "/", source).returncode, 0)
        with open(os.path.join(folder, "quarters.ods"), "rb") as f:
            self.assertEqual(f.read(), in_file)
        self.assertEqual(parts(in_file), parts(piped.stdout))

    @unittest.skipUnless(GENERATE, "the file generator is not built")
    def test_the_same_bytes_whatever_the_threads(self):
        # A dense ledger of three sheets, and a sparse one, whose runs start
        # in rows and gaps alike.
        for kind, args in (("dense", ["60000", "3"]), ("sparse", ["60000"])):
            with self.subTest(kind):
                source = os.path.join(self.dir, f"{kind}.sc5")
                subprocess.run([GENERATE, kind, *args, source], check=True)
                outputs = set()
                for threads in ("1", "2", "4", "7"):
                    path = os.path.join(self.dir, f"{kind}{threads}.ods")
                    self.assertEqual(run("-q", "--threads", threads, "-o", path, source).returncode, 0)
                    with open(path, "rb") as f:
                        outputs.add(f.read())
                    outputs.add(("pipe", run("-q", "--threads", threads, "-t", "ods", source).stdout))
                self.assertEqual(len(outputs), 2)  # one file's bytes, one stream's
                with open(path, "rb") as f:
                    content = dict(parts(f.read()))["content.xml"]
                xml.dom.minidom.parseString(content)
                if kind == "sparse":
                    self.assertIn(b"table:number-columns-repeated=", content)

    def test_the_creation_time_is_the_inputs_and_the_output_reproducible(self):
        source = os.path.join(EXAMPLES, "budget.sc5")
        env = dict(os.environ, SOURCE_DATE_EPOCH="567993600")
        first, again = (run("-t", "ods", source, env=env).stdout for _ in range(2))
        self.assertEqual(first, again)
        meta = dict(parts(first))["meta.xml"].decode()
        self.assertIn("<meta:creation-date>1988-01-01T00:00:00Z</meta:creation-date>", meta)

    def test_column_widths_and_alignment_are_styles(self):
        with open(Fixtures.ods[os.path.join(EXAMPLES, "budget.sc5")], "rb") as f:
            got = dict(parts(f.read()))
        content, styles = got["content.xml"].decode(), got["styles.xml"].decode()
        columns = content[content.index("<table:table "):content.index("<table:table-row")]
        self.assertEqual(columns.count("<table:table-column "), 5)
        for width in (14, 12, 8, 10):
            self.assertIn(f'table:style-name="co{width}"', columns)
        # The repeating label fills its cell, the currency shows its symbol.
        self.assertIn('style:repeat-content="true"', styles)
        self.assertIn("<number:currency-symbol>$</number:currency-symbol>", styles)


if __name__ == "__main__":
    unittest.main()
