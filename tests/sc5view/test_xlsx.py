"""XLSX output read back with openpyxl: values, types, number formats,
alignment, column widths and sheet names; every cell of the examples, with
every number the double the file stores."""

import csv
import datetime
import io
import json
import os
import pty
import re
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import unittest
import zipfile

import openpyxl
from openpyxl.utils.datetime import from_excel

SC5VIEW = os.environ["SC5VIEW"]
SC5MAKE = os.environ["SC5MAKE"]
EXAMPLES = os.environ["EXAMPLES"]
GENERATE = os.environ.get("GENERATE", "")
ZIP_SAMPLE = os.environ.get("ZIP_SAMPLE", "")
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


def run(*args, **kwargs):
    return subprocess.run([SC5VIEW, *args], capture_output=True, **kwargs)


def unzip_test(path):
    """unzip -t's verdict on a file: its exit status and last line."""
    result = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
    return result.returncode, result.stdout.strip().splitlines()[-1]


def parts(data, drop_dimension=False):
    """A zip file's entries in order, each with its bytes (checked by zipfile)."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        assert z.testzip() is None
        out = [(i.filename, z.read(i)) for i in z.infolist()]
    if drop_dimension:  # only a file can have the range filled in
        out = [(n, re.sub(rb'<dimension ref="[A-Z0-9:]*" */>', b"", b)) for n, b in out]
    return out


class Outputs(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_file_a_pipe_and_a_fifo_hold_the_same_workbook(self):
        source = os.path.join(EXAMPLES, "quarters.sc5")
        path = os.path.join(self.dir, "q.xlsx")
        self.assertEqual(run("-o", path, source).returncode, 0)
        with open(path, "rb") as f:
            in_file = f.read()
        piped = run("-t", "xlsx", source)
        self.assertEqual((piped.returncode, piped.stderr), (0, b""))
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        got = []

        def drain():
            with open(fifo, "rb") as f:
                got.append(f.read())

        reader = threading.Thread(target=drain)
        reader.start()
        self.assertEqual(run("-t", "xlsx", "-o", fifo, source).returncode, 0)
        reader.join(10)
        self.assertEqual(got, [piped.stdout])
        self.assertEqual(run("-t", "xlsx", "-o", "-", source).stdout, piped.stdout)

        # Each reads back whole, with every part alike but the sheets' range,
        # which only a file has; a stream's sheets have data descriptors.
        copy = os.path.join(self.dir, "piped.xlsx")
        with open(copy, "wb") as f:
            f.write(piped.stdout)
        for name in (path, copy):
            self.assertEqual(unzip_test(name)[0], 0, name)
            self.assertEqual(openpyxl.load_workbook(name).sheetnames, ["Sheet1", "Sheet2", "Sheet3"])
        self.assertEqual(parts(in_file, drop_dimension=True), parts(piped.stdout))
        self.assertIn(b'<dimension ref="A1:C4"', dict(parts(in_file))["xl/worksheets/sheet1.xml"])
        described = lambda data: {i.filename: bool(i.flag_bits & 8)
                                  for i in zipfile.ZipFile(io.BytesIO(data)).infolist()}
        self.assertEqual(set(described(in_file).values()), {False})
        self.assertTrue(described(piped.stdout)["xl/worksheets/sheet2.xml"])
        if shutil.which("file"):
            for name in (path, copy):
                kind = subprocess.run(["file", "-b", name], capture_output=True, text=True).stdout
                self.assertIn("Excel 2007", kind, name)

    @unittest.skipUnless(shutil.which("file"), "file is not installed")
    def test_file_takes_every_workbook_for_a_workbook_small_or_large_in_a_file_or_a_pipe(self):
        # A sheet of 2000 rows deflates to far more than the few kilobytes
        # within which the type sniffer looks for each next entry.
        description = os.path.join(self.dir, "large.txt")
        with open(description, "w") as f:
            f.write("file 2000 8\nsheet\n")
            for row in range(1, 2001):
                f.write(f"row {row}\n" + "".join(f"{c} number {row * 7919 + i}\n"
                                                 for i, c in enumerate("ABCDEFGH")))
        large = os.path.join(self.dir, "large.sc5")
        subprocess.run([SC5MAKE, description, large], check=True)
        sources = [large] + sorted(os.path.join(EXAMPLES, n) for n in os.listdir(EXAMPLES)
                                   if n.endswith(".sc5"))
        for source in sources:
            path = os.path.join(self.dir, "out.xlsx")
            self.assertEqual(run("-o", path, source).returncode, 0)
            if source == large:
                self.assertGreater(os.path.getsize(path), 60000)
            piped = os.path.join(self.dir, "piped.xlsx")
            with open(piped, "wb") as f:
                f.write(run("-t", "xlsx", source).stdout)
            for name in (path, piped):
                with self.subTest(source=os.path.basename(source), output=os.path.basename(name)):
                    kind = subprocess.run(["file", "-b", "--mime-type", name], capture_output=True,
                                          text=True).stdout.strip()
                    self.assertEqual(
                        kind, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")
                    self.assertEqual(openpyxl.load_workbook(name).sheetnames[0], "Sheet1")

    def test_a_streamed_sheet_announces_zip64_in_its_local_header(self):
        # On a pipe a sheet's sizes come after it in a descriptor, and may
        # pass 4 GiB: its local header says ZIP64 (sizes 0xFFFFFFFF, a ZIP64
        # extra field with zero sizes) and the descriptor holds 64-bit
        # sizes.  In a file the sizes are in the header, with no ZIP64.
        source = os.path.join(EXAMPLES, "quarters.sc5")
        piped = run("-t", "xlsx", source).stdout
        path = os.path.join(self.dir, "q.xlsx")
        self.assertEqual(run("-o", path, source).returncode, 0)
        with open(path, "rb") as f:
            in_file = f.read()

        def local_header(data, name):
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                info = z.getinfo(name)
            at = info.header_offset
            version, flags, _, _, _, crc, compressed, length, name_length, extra_length = \
                struct.unpack_from("<HHHHHIIIHH", data, at + 4)
            extra = data[at + 30 + name_length:at + 30 + name_length + extra_length]
            end = at + 30 + name_length + extra_length + info.compress_size
            return (version, flags, crc, compressed, length, extra), info, data[end:end + 24]

        (version, flags, crc, compressed, length, extra), info, after = \
            local_header(piped, "xl/worksheets/sheet1.xml")
        self.assertEqual((version, flags & 8, crc, compressed, length), (45, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF))
        self.assertEqual(extra, struct.pack("<HHQQ", 1, 16, 0, 0))
        self.assertEqual(after, struct.pack("<IIQQ", 0x08074B50, info.CRC, info.compress_size,
                                            info.file_size))
        (version, flags, _, compressed, _, extra), _, _ = local_header(in_file, "xl/worksheets/sheet1.xml")
        self.assertEqual((version, flags & 8, extra), (20, 0, b""))
        self.assertNotEqual(compressed, 0)
        if shutil.which("bsdtar"):  # a reader that takes the stream in order
            listed = subprocess.run(["bsdtar", "-tf", "-"], input=piped, capture_output=True)
            self.assertEqual(listed.returncode, 0, listed.stderr)
            self.assertIn(b"xl/worksheets/sheet1.xml", listed.stdout)

    def test_each_sheets_range_is_its_own(self):
        # A sheet after a wider one, and an empty one after that: each
        # sheet's range is that of its own cells, on one thread and on
        # several (where each sheet is written apart).
        description = os.path.join(self.dir, "ranges.txt")
        with open(description, "w") as f:
            f.write("file 6 3\nsheet\nrow 1\nA label \"wide\"\nrow 9\nD number 4\n"
                    "sheet\nrow 2\nB number 2\nsheet\n")
        source = os.path.join(self.dir, "ranges.sc5")
        subprocess.run([SC5MAKE, description, source], check=True)
        for threads in ("1", "4"):
            path = os.path.join(self.dir, f"ranges{threads}.xlsx")
            self.assertEqual(run("-q", "--threads", threads, "-o", path, source).returncode, 0)
            with open(path, "rb") as f:
                sheets = dict(parts(f.read()))
            ranges = [re.search(rb'<dimension ref="([A-Z0-9:]*)"', sheets[f"xl/worksheets/sheet{n}.xml"])[1]
                      for n in (1, 2, 3)]
            self.assertEqual(ranges, [b"A1:D9", b"B2", b"A1"], threads)

    @unittest.skipUnless(GENERATE, "the file generator is not built")
    def test_the_same_bytes_whatever_the_threads(self):
        source = os.path.join(self.dir, "ledger.sc5")
        subprocess.run([GENERATE, "dense", "60000", "3", source], check=True)
        outputs = set()
        for threads in ("1", "2", "3", "4", "7"):
            path = os.path.join(self.dir, f"t{threads}.xlsx")
            self.assertEqual(run("-q", "--threads", threads, "-o", path, source).returncode, 0)
            with open(path, "rb") as f:
                outputs.add(f.read())
            outputs.add(("pipe", run("-q", "--threads", threads, "-t", "xlsx", source).stdout))
        self.assertEqual(len(outputs), 2)  # one file's bytes, one stream's

    def test_the_creation_time_is_the_inputs_and_the_output_reproducible(self):
        source = os.path.join(EXAMPLES, "budget.sc5")
        env = dict(os.environ, SOURCE_DATE_EPOCH="567993600")
        first, again = (run("-t", "xlsx", source, env=env).stdout for _ in range(2))
        self.assertEqual(first, again)
        core = dict(parts(first))["docProps/core.xml"].decode()
        self.assertIn("<dcterms:created xsi:type=\"dcterms:W3CDTF\">1988-01-01T00:00:00Z<", core)

    def test_small_compression_is_smaller_and_the_same_workbook(self):
        source = os.path.join(EXAMPLES, "wide.sc5")
        fast = run("-t", "xlsx", source).stdout
        small = run("-t", "xlsx", "--compression", "small", source)
        self.assertEqual(small.returncode, 0, small.stderr)
        self.assertLess(len(small.stdout), len(fast))
        self.assertEqual(parts(small.stdout), parts(fast))
        wrong = run("-t", "csv", "--compression", "small", source)
        self.assertEqual((wrong.returncode, wrong.stderr.decode().splitlines()[0]),
                         (2, "sc5view: --compression does nothing for csv output"))

    def test_a_terminal_is_not_sent_a_workbook(self):
        main, secondary = pty.openpty()
        try:
            result = subprocess.run([SC5VIEW, "-t", "xlsx", os.path.join(EXAMPLES, "budget.sc5")],
                                    stdout=secondary, stderr=subprocess.PIPE)
        finally:
            os.close(secondary)
            os.close(main)
        self.assertEqual(result.returncode, 2)
        self.assertIn("xlsx output is binary", result.stderr.decode())


@unittest.skipUnless(ZIP_SAMPLE, "zip_sample is not built")
class Zip64(unittest.TestCase):
    """The zip writer's ZIP64 records, as readers take them: written where a
    size or offset passes the limit (lowered here, as a file past 4 GiB has
    them on every later entry), and for an entry past 4 GiB."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def sample(self, name, *args):
        """zip_sample's file, written to a file and through a pipe."""
        path = os.path.join(self.dir, name)
        subprocess.run([ZIP_SAMPLE, *args, path], check=True)
        piped = path + ".piped"
        with open(piped, "wb") as f:
            subprocess.run([ZIP_SAMPLE, *args, "-"], stdout=f, check=True)
        return path, piped

    def test_records_past_the_limit(self):
        text = "".join(f"line {i}\n" for i in range(1000)).encode()
        for path in self.sample("small.zip", "--limit", "100"):
            with self.subTest(os.path.basename(path)):
                with open(path, "rb") as f:
                    data = f.read()
                self.assertIn(b"PK\x06\x06", data)  # the ZIP64 end of the directory
                self.assertIn(b"PK\x06\x07", data)  # and its locator
                self.assertEqual(unzip_test(path)[0], 0)
                with zipfile.ZipFile(path) as z:
                    self.assertEqual([(i.filename, z.read(i)) for i in z.infolist()],
                                     [("whole.txt", text), ("pieces.txt", text)])
                    self.assertTrue(all(i.extra.startswith(b"\x01\x00") for i in z.infolist()))

    @unittest.skipUnless(os.environ.get("SC5_LARGE_OUTPUTS"), "large outputs are tested in one build")
    def test_an_entry_past_4_gib(self):
        size = 4_400_000_000
        path, piped = self.sample("zeros.zip", "--zeros", str(size))
        # unzip checks the stream while zipfile reads the file, at once.
        checking = subprocess.Popen(["unzip", "-t", piped], stdout=subprocess.PIPE, text=True)
        with zipfile.ZipFile(path) as z:
            info = z.getinfo("zeros.bin")
            self.assertEqual(info.file_size, size)
            read = 0
            with z.open(info) as f:  # the CRC is checked at the end
                while chunk := f.read(1 << 24):
                    read += len(chunk)
                    self.assertFalse(chunk.strip(b"\0"))
            self.assertEqual(read, size)
        out, _ = checking.communicate()
        self.assertEqual(checking.returncode, 0, out)
        self.assertIn("zeros.bin", out)


def leftovers(directory):
    return [n for n in os.listdir(directory) if n.startswith(".sc5-")]


class Limits(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    @unittest.skipUnless(GENERATE, "the file generator is not built")
    def test_a_workbook_holds_few_descriptors_whatever_its_sheets(self):
        inputs = os.path.join(self.dir, "in")
        os.mkdir(inputs)
        full = os.path.join(inputs, "full0.sc5")
        subprocess.run([GENERATE, "dense", "25500", "255", full], check=True)
        description = os.path.join(self.dir, "empty.txt")
        with open(description, "w") as f:
            f.write("file 10 3\nsheet\nrow 1\nA label \"only\"\n" + "sheet\n" * 254)
        empty = os.path.join(inputs, "empty0.sc5")
        subprocess.run([SC5MAKE, description, empty], check=True)
        for i in range(1, 8):
            shutil.copy(full, os.path.join(inputs, f"full{i}.sc5"))
            shutil.copy(empty, os.path.join(inputs, f"empty{i}.sc5"))
        out = os.path.join(self.dir, "out")
        limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        for kind in ("full", "empty"):
            with self.subTest(kind):
                names = sorted(n for n in os.listdir(inputs) if n.startswith(kind))
                result = subprocess.run([SC5VIEW, "-q", "-t", "xlsx", "-j", "8", "-o", out + "/"] +
                                        [os.path.join(inputs, n) for n in names],
                                        capture_output=True, preexec_fn=limit)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                for name in names:
                    with zipfile.ZipFile(os.path.join(out, name[:-4] + ".xlsx")) as z:
                        sheets = [n for n in z.namelist() if n.startswith("xl/worksheets/")]
                        self.assertEqual(len(sheets), 255, name)
                        self.assertIsNone(z.testzip())
                self.assertEqual(leftovers(out), [])

    def test_a_failed_write_leaves_nothing_behind_and_says_so_once(self):
        source = os.path.join(EXAMPLES, "wide.sc5")
        for what in ("standard output", "-o /dev/full"):
            with self.subTest(what), open("/dev/full", "wb") as full:
                args = ["-t", "xlsx"] + (["-o", "/dev/full"] if what.startswith("-o") else [])
                result = subprocess.run([SC5VIEW, *args, source], stdout=full, stderr=subprocess.PIPE)
                lines = result.stderr.decode().splitlines()
                self.assertEqual((result.returncode, len(lines)), (1, 1), lines)
                self.assertIn("No space left on device", lines[0])
        # A file that cannot grow past a few kilobytes: the first pieces are
        # written, a later one fails, and the temporary file goes.
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        path = os.path.join(self.dir, "wide.xlsx")
        result = subprocess.run([SC5VIEW, "-o", path, source], capture_output=True,
                                preexec_fn=small_files)
        lines = result.stderr.decode().splitlines()
        self.assertEqual((result.returncode, len(lines)), (1, 1), lines)
        self.assertIn("File too large", lines[0])
        self.assertEqual(os.listdir(self.dir), [])


# The strptime pattern of each workbook date and time format.
PATTERNS = {"dd\\-mmm\\-yyyy": "%d-%b-%Y", "mm/dd/yy": "%m/%d/%y", "dd.mm.yy": "%d.%m.%y",
            "yy\\-mm\\-dd": "%y-%m-%d", "mmm\\ yyyy": "%b %Y", "yyyy\\-mm\\-dd": "%Y-%m-%d",
            "hh:mm": "%H:%M", "hh:mm:ss": "%H:%M:%S"}
SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
SSCONVERT = shutil.which("ssconvert")


def csv_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


# Texts that read as the workbook's own escapes (_xHHHH_, and the shorter
# ones LibreOffice decodes too), beside the control characters written as
# such escapes: each must read back as the file stores it.
ESCAPE_TEXTS = ["_x0041_", "_x005F_", "a\x01b\rc", "_x0041_x0042_", "p_x00e9_q", "_x0041__x0042_",
                "_x12_ _x1F_ _xffff_", "_X0041_ _x00041_ a_b"]


class Escapes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.dir = cls.tmp.name
        description = f"file {len(ESCAPE_TEXTS)} 1\nsheet\n" + "".join(
            f'row {n}\nA label "{text}"\n' for n, text in enumerate(ESCAPE_TEXTS, start=1))
        with open(os.path.join(d, "escapes.txt"), "w", newline="") as f:
            f.write(description)
        cls.source = os.path.join(d, "escapes.sc5")
        subprocess.run([SC5MAKE, os.path.join(d, "escapes.txt"), cls.source], check=True)
        cls.book = os.path.join(d, "escapes.xlsx")
        subprocess.run([SC5VIEW, "-q", "-o", cls.book, cls.source], check=True)
        stored = stored_cells(cls.source)
        assert [stored[(1, n, 1)]["value"] for n in range(1, len(ESCAPE_TEXTS) + 1)] == ESCAPE_TEXTS

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_openpyxl_decodes_each_text_to_the_stored_one(self):
        # openpyxl hands over a cell's text as the XML holds it; its own
        # unescape decodes the escapes as a workbook reader does.
        from openpyxl.utils.escape import unescape
        book = openpyxl.load_workbook(self.book, read_only=True)
        try:
            read = [unescape(row[0].value) for row in book.worksheets[0].iter_rows()]
        finally:
            book.close()
        self.assertEqual(read, ESCAPE_TEXTS)

    @unittest.skipUnless(SOFFICE, "LibreOffice is not installed")
    def test_libreoffice_shows_each_text_as_stored(self):
        out = os.path.join(self.dir, "libreoffice")
        subprocess.run([SOFFICE, f"-env:UserInstallation=file://{self.dir}/profile", "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,"
                        "false,false,-1", "--outdir", out, self.book], check=True, capture_output=True)
        with open(os.path.join(out, "escapes-Sheet1.csv"), newline="", encoding="utf-8") as f:
            self.assertEqual([row[0] for row in csv.reader(f)], ESCAPE_TEXTS)


@unittest.skipUnless(GENERATE, "the file generator is not built")
class Readers(unittest.TestCase):
    """LibreOffice and Gnumeric open each workbook and save its sheets as
    CSV, as shown: every cell's text is sc5view's CSV text, but where a
    format shows differently there.  Dates and times show in the file's
    styles, not ISO 8601 (read back as that date or time); Gnumeric writes
    a minus sign as U+2212, and a general number as it fits the column (the
    stored value to the digits shown)."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.dir = cls.tmp.name
        sources = [os.path.join(EXAMPLES, n) for n in ("budget.sc5", "quarters.sc5", "wide.sc5")]
        classes = os.path.join(d, "classes.sc5")
        subprocess.run([SC5MAKE, os.path.join(HERE, "display_classes.txt"), classes], check=True)
        ledger = os.path.join(d, "ledger.sc5")
        subprocess.run([GENERATE, "dense", "200000", "2", ledger], check=True)
        cls.books = {}
        for source in sources + [classes, ledger]:
            stem = os.path.basename(source)[:-4]
            book = os.path.join(d, stem + ".xlsx")
            subprocess.run([SC5VIEW, "-q", "-o", book, source], check=True)
            texts = os.path.join(d, "csv", stem)
            subprocess.run([SC5VIEW, "-q", "-t", "csv", "-o", texts + "/", source], check=True)
            workbook = openpyxl.load_workbook(book, read_only=True)
            formats = {(n, c.row, c.column): c.number_format
                       for n, sheet in enumerate(workbook.worksheets, start=1)
                       for row in sheet.iter_rows() for c in row if c.value is not None}
            workbook.close()
            cls.books[stem] = (book, stored_cells(source), formats, len(formats) and max(k[0] for k in formats))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def expected(self, stem, sheet):
        """sc5view's CSV of a sheet, by (row, column) from 1."""
        name = stem + (".csv" if sheet == 1 else f".sheet{sheet}.csv")
        rows = csv_rows(os.path.join(self.dir, "csv", stem, name))
        return {(r, c): text for r, row in enumerate(rows, start=1)
                for c, text in enumerate(row, start=1) if text != ""}

    def compare(self, reader, shown_sheets):
        """Each workbook's sheets as the reader saved them against sc5view's
        CSV; returns the cells compared."""
        compared = 0
        for stem, (book, cells, formats, sheets) in self.books.items():
            for sheet in range(1, sheets + 1):
                with self.subTest(reader=reader, book=stem, sheet=sheet):
                    rows = csv_rows(shown_sheets(stem, sheet))
                    shown = {(r, c): text for r, row in enumerate(rows, start=1)
                             for c, text in enumerate(row, start=1) if text != ""}
                    expected = self.expected(stem, sheet)
                    self.assertEqual(set(shown), set(expected))
                    found = []
                    for key, want in expected.items():
                        cell, got = cells[(sheet, *key)], shown[key]
                        compared += 1
                        if reader == "Gnumeric":
                            got = got.replace("\u2212", "-")
                        if cell["kind"] in ("date", "time"):
                            pattern = PATTERNS[formats[(sheet, *key)]]
                            seen = datetime.datetime.strptime(got, pattern)
                            value = from_excel(cell["value"])
                            if isinstance(value, datetime.time):
                                ok = seen.time() == value
                            else:
                                ok = seen.strftime(pattern) == value.strftime(pattern)
                        elif reader == "Gnumeric" and cell.get("format") == "general":
                            digits = len(got.split(".")[1]) if "." in got else 0
                            ok = abs(float(got) - cell["value"]) <= 0.5 * 10 ** -digits * (1 + 1e-9)
                        else:
                            ok = got == want
                        if not ok and len(found) < 5:
                            found.append((key, want, got))
                    self.assertEqual(found, [])
        return compared

    @unittest.skipUnless(SOFFICE, "LibreOffice is not installed")
    def test_libreoffice_shows_what_sc5view_writes(self):
        out = os.path.join(self.dir, "libreoffice")
        # One start for every workbook, with a profile of its own; every
        # sheet to a file (FILE-SheetN.csv), texts as shown, UTF-8.
        books = [book for book, *_ in self.books.values()]
        subprocess.run([SOFFICE, f"-env:UserInstallation=file://{self.dir}/profile", "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,"
                        "false,false,-1", "--outdir", out, *books], check=True, capture_output=True)
        compared = self.compare("LibreOffice",
                                lambda stem, sheet: os.path.join(out, f"{stem}-Sheet{sheet}.csv"))
        self.assertGreater(compared, 180000)

    @unittest.skipUnless(SSCONVERT, "Gnumeric's ssconvert is not installed")
    def test_gnumeric_shows_what_sc5view_writes(self):
        out = os.path.join(self.dir, "gnumeric")
        os.mkdir(out)
        for stem, (book, *_) in self.books.items():
            subprocess.run([SSCONVERT, "-S", "-T", "Gnumeric_stf:stf_assistant", "-O",
                            "format=preserve separator=,", book, os.path.join(out, stem + "-%n.csv")],
                           check=True, capture_output=True)
        compared = self.compare("Gnumeric",
                                lambda stem, sheet: os.path.join(out, f"{stem}-{sheet - 1}.csv"))
        self.assertGreater(compared, 180000)


if __name__ == "__main__":
    unittest.main()
