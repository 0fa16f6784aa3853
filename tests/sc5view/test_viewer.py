"""The interactive view driven through a real terminal: tmux runs sc5view,
send-keys moves, jumps, changes sheet, selects, searches, copies, saves and
resizes, and capture-pane shows what a user would see.  Totals, copies and
saved files are held against what pandas and openpyxl read of the same
cells."""

import io
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import uuid

import openpyxl
import pandas

SC5VIEW = os.environ["SC5VIEW"]
EXAMPLES = os.environ["EXAMPLES"]
GENERATE = os.environ.get("GENERATE", "")
TMUX = shutil.which("tmux")


def example(name):
    return os.path.join(EXAMPLES, name)


class Terminal:
    """sc5view in a detached tmux session of its own server."""

    def __init__(self, args, width=100, height=20, env=None, status=False):
        self.socket = "sc5view-test-" + uuid.uuid4().hex[:8]
        command = " ".join(["exec", SC5VIEW] + [f"'{a}'" for a in args])
        if status:  # the shell stays, to tell how sc5view ended and the terminal's modes
            # (outlasting a typed Ctrl-\ as an interactive shell does).
            command = ("ulimit -c 0; trap : QUIT; " + command[len("exec "):] + "; echo status=$?; stty -a | "
                       "tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)' | xargs echo modes:")
        environment = dict(os.environ, **(env or {}))
        subprocess.run([TMUX, "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x",
                        str(width), "-y", str(height), "sh", "-c", command + "; sleep 30"],
                       check=True, env=environment)

    def tmux(self, *args):
        return subprocess.run([TMUX, "-L", self.socket, *args], capture_output=True, text=True)

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else [])).stdout

    def lines(self):
        return self.screen().splitlines()

    def wait_for(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if text in screen:
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} not on the screen:\n{screen}")
            time.sleep(0.05)

    def wait_gone(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        while text in self.screen():
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} still on the screen:\n{self.screen()}")
            time.sleep(0.05)

    def status(self):
        return [line for line in self.lines() if line.strip()][-1]

    def process(self):
        """The pid of sc5view, the pane's shell's child."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").stdout.strip()
        children = subprocess.run(["ps", "-o", "pid=", "--ppid", shell], capture_output=True,
                                  text=True).stdout.split()
        return int(children[0]) if children else int(shell)

    def close(self):
        self.tmux("kill-server")


@unittest.skipUnless(TMUX, "tmux is not installed")
class Viewer(unittest.TestCase):
    def start(self, *args, **kwargs):
        terminal = Terminal(list(args), **kwargs)
        self.addCleanup(terminal.close)
        return terminal

    def test_a_file_on_a_terminal_opens_the_view_as_the_sheet_showed(self):
        t = self.start(example("budget.sc5"))
        screen = t.wait_for("? help")
        lines = screen.splitlines()
        self.assertRegex(lines[0], r"^\s+A\s+B\s+C\s+D\s+E")
        self.assertIn(" 4 Rent              $650.00     $650.00  37.79%  02/01/87", screen)
        self.assertIn("12 Rate of change   2.89E-04 1.5 (revised)", screen)
        self.assertIn('Sheet1/1 A1: text "Budget 1987", center', t.status())
        t.keys("Down", "Down", "Down", "Right", "Right")
        t.wait_for("Sheet1/1 C4: number 650 shown \"$650.00\", currency 2 decimals")
        t.keys("End")
        t.wait_for('Sheet1/1 E4: date 31809 shown "02/01/87"')
        t.keys("q")
        t.wait_gone("? help")

    def test_keys_move_jump_and_change_sheet(self):
        t = self.start(example("quarters.sc5"))
        t.wait_for("? help")
        cases = [  # keys, what the status line then says
            (["C-End"], "Sheet1/3 C4: number 33170.5"),
            (["C-Home"], "Sheet1/3 A1: text \"Q1 1988\""),
            (["g", "B700", "Enter"], "Sheet1/3 B700: empty"),
            (["PageUp"], "Sheet1/3 B683: empty"),
            (["g", "zz9", "Enter"], "Not a cell: zz9"),
            (["Tab"], "Sheet2/3 A1: text \"Q2 1988\""),
            (["]"], "Sheet3/3 A1: text \"Q3 1988\""),
            (["]"], "Sheet3 is the last sheet"),
            (["BTab"], "Sheet2/3 A1"),
            (["["], "Sheet1/3 A1"),
        ]
        for keys, said in cases:
            with self.subTest(keys=keys):
                t.keys(*keys)
                t.wait_for(said)
        self.assertIn("Sheet1", t.screen())
        self.assertIn("Sheet3", t.screen())  # the sheet bar names every sheet

    def test_hostile_names_and_texts_reach_the_terminal_escaped(self):
        # A name and a text that would set the terminal's title and clear
        # its screen: the status line shows their bytes as \\xHH, the grid
        # shows ? in the cell, and the title stays the terminal's own.
        hostile = b"\x1b]0;OWNED\x07\x1b[2J\x9b"
        shown = "\\x1b]0;OWNED\\x07\\x1b[2J\\x9b"
        with tempfile.TemporaryDirectory() as d:
            description = os.path.join(d, "cells.txt")
            with open(description, "wb") as f:
                f.write(b'file 2 2\nsheet\nrow 1\nA label "' + hostile + b'"\n')
            path = os.fsdecode(os.path.join(os.fsencode(d), hostile + b".sc5"))
            subprocess.run([os.environ["SC5MAKE"], description, path], check=True)
            bad = os.fsdecode(os.path.join(os.fsencode(d), hostile + b".txt"))
            shutil.copy(description, bad)
            for args, said in [(["--encoding", "raw", path], f'text "{shown}"'),
                               ([bad], f"{shown}.txt: not a SuperCalc 5 file")]:
                with self.subTest(args=args):
                    t = self.start(*args, status=True)
                    screen = t.wait_for(said)
                    if bad in args:
                        t.wait_for("status=1")
                    else:
                        self.assertIn("?]0;OWNED??[2J?", screen)
                    title = t.tmux("display-message", "-p", "#{pane_title}").stdout.strip()
                    self.assertNotEqual(title, "OWNED")

    def test_find_goes_to_each_match_and_says_when_there_is_none(self):
        t = self.start(example("quarters.sc5"))
        t.wait_for("? help")
        t.keys("/", "south", "Enter")
        t.wait_for('Sheet1/3 A3: text "South"')
        t.keys("/", "nowhere", "Enter")
        t.wait_for('"nowhere" is not in Sheet1')
        t.keys("/", "Escape")
        t.keys("?")
        t.wait_for("sc5view: keys")
        t.keys("x")
        t.wait_for("Sheet1/3 A3")

    def test_the_screen_follows_a_resize(self):
        t = self.start(example("wide.sc5"), width=100, height=20)
        t.wait_for("? help")
        self.assertEqual(len(t.lines()), 20)
        t.tmux("resize-window", "-x", "50", "-y", "10")
        deadline = time.monotonic() + 10
        while len(t.lines()) != 10 or "Sheet1" not in t.lines()[-2]:
            self.assertLess(time.monotonic(), deadline, t.screen())
            time.sleep(0.05)
        self.assertTrue(all(len(line) <= 50 for line in t.lines()))

    def test_colours_only_without_no_color(self):
        coloured = self.start(example("budget.sc5"), env={"TERM": "xterm-256color"})
        coloured.wait_for("? help")
        plain = self.start(example("budget.sc5"), env={"TERM": "xterm-256color", "NO_COLOR": "1"})
        plain.wait_for("? help")
        colour = re.compile(r"\x1b\[[0-9;]*(3|4)[0-7]m")
        self.assertRegex(coloured.screen(colours=True), colour)
        self.assertNotRegex(plain.screen(colours=True), colour)

    @unittest.skipUnless(GENERATE, "the file generator is not built")
    def test_any_screen_of_a_large_file_is_the_grids_rows(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "big.sc5")
            subprocess.run([GENERATE, "dense", "400000", path], check=True)
            grid = subprocess.run([SC5VIEW, "--no-view", path], capture_output=True, text=True,
                                  check=True).stdout.split("\n")[2:]
            grid_rows = {int(line.split()[0]): line for line in grid if line.strip()}
            gutter = len(grid[0]) - len(grid[0].lstrip()) + len(grid[0].split()[0]) + 1
            t = self.start(path, width=120, height=30)
            t.wait_for("? help")
            for jump in ("1500", "20", "1601", "333", "C-End", "1"):
                with self.subTest(jump=jump):
                    if jump == "C-End":
                        t.keys("C-End", "Home")  # the last row, seen from column A
                    else:
                        t.keys("g", f"A{jump}", "Enter")
                    t.wait_for(f"A{jump}:" if jump != "C-End" else f"A{max(grid_rows)}:")
                    compared = 0
                    for line in t.lines()[1:-2]:
                        if not line.strip():
                            continue
                        number = int(line.split()[0])
                        shown = line[line.index(str(number)) + len(str(number)) + 1:].rstrip()
                        expected = grid_rows.get(number, "")[gutter:][:len(shown)].rstrip()
                        self.assertEqual(shown[:len(expected)], expected, number)
                        compared += len(expected) > 20
                    self.assertGreater(compared, 20)

    def status_sum(self, t):
        """The sum the status line gives for the selection, as a number."""
        said = t.wait_for(", sum ")
        status = [line for line in said.splitlines() if ", sum " in line][-1]
        text = re.search(r", sum (\S+)", status).group(1)
        return float(text.replace("$", "").replace(",", "").rstrip("%"))

    def sheet_values(self, path, sheet=1):
        """The sheet's cells as stored, as pandas reads sc5view's CSV of them."""
        csv = subprocess.run([SC5VIEW, "-t", "csv", "--values", "--sheet", str(sheet), path],
                             capture_output=True, text=True, check=True).stdout
        return pandas.read_csv(io.StringIO(csv), header=None, dtype=str, keep_default_na=False)

    @unittest.skipUnless(GENERATE, "the file generator is not built")
    def test_range_totals_are_the_sums_pandas_makes_of_the_same_cells(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "ledger.sc5")
            subprocess.run([GENERATE, "dense", "30000", path], check=True)  # 120 rows
            values = self.sheet_values(path)
            t = self.start(path, width=120, height=30)
            t.wait_for("? help")
            # C5:H60, by Shift and the arrows; the numbers' formats differ: general.
            t.keys("g", "C5", "Enter")
            t.keys(*(["S-Down"] * 55), *(["S-Right"] * 5))
            t.wait_for("C5:H60: ")
            cells = values.iloc[4:60, 2:8].apply(pandas.to_numeric, errors="coerce")
            self.assertAlmostEqual(self.status_sum(t), cells.sum().sum(),
                                   delta=abs(cells.sum().sum()) * 1e-9)
            numbers = int(cells.notna().sum().sum())
            self.assertIn(f"{numbers} numbers", t.status())
        # Cells that share one format: the sum in it (budget's currency column).
        t = self.start(example("budget.sc5"), width=100)
        t.wait_for("? help")
        t.keys("g", "B4", "Enter", "v", "g", "B8", "Enter")
        values = self.sheet_values(example("budget.sc5"))
        planned = pandas.to_numeric(values.iloc[3:8, 1]).sum()
        t.wait_for(f"sum ${planned:,.2f}")
        self.assertIn(f"max ${650:,.2f}", t.status())

    def test_copy_goes_to_the_terminal_and_the_clipboard_file(self):
        with tempfile.TemporaryDirectory() as d:
            clipboard = os.path.join(d, "clip")
            t = self.start(example("budget.sc5"), env={"SC5VIEW_CLIPBOARD": clipboard})
            t.wait_for("? help")

            def copied(keys, said):
                t.keys(*keys)
                t.wait_for(said)
                with open(clipboard, encoding="utf-8") as f:
                    return f.read()

            # tmux takes a clipboard sent by OSC 52 into its paste buffer.
            t.tmux("set-option", "-g", "set-clipboard", "on")
            self.assertEqual(copied(["g", "C4", "Enter", "y"], 'Copied "$650.00"'), "$650.00")
            self.assertEqual(t.tmux("show-buffer").stdout, "$650.00")
            self.assertEqual(copied(["Y"], 'Copied "650"'), "650")
            tsv = copied(["g", "A4", "Enter", "S-Down", "S-Down", "S-Right", "S-Right", "Y"],
                         "Copied A4:C6 as TSV")
            copied_cells = pandas.read_csv(io.StringIO(tsv), sep="\t", header=None, dtype=str)
            values = self.sheet_values(example("budget.sc5"))
            self.assertEqual(copied_cells.values.tolist(), values.iloc[3:6, 0:3].values.tolist())

    def test_a_saved_sheet_and_range_read_back_with_pandas_and_openpyxl(self):
        with tempfile.TemporaryDirectory() as d:
            t = self.start(example("quarters.sc5"))
            t.wait_for("? help")
            sheet = os.path.join(d, "q1.csv")
            t.keys("s", sheet, "Enter")
            t.wait_for("Saved Sheet1 to")
            expected = subprocess.run([SC5VIEW, "-t", "csv", "--sheet", "1",
                                       example("quarters.sc5")], capture_output=True,
                                      check=True).stdout
            with open(sheet, "rb") as f:
                self.assertEqual(f.read(), expected)  # the command line's bytes
            self.assertEqual(pandas.read_csv(sheet, header=None).shape, (4, 4))
            book = os.path.join(d, "part.xlsx")
            t.keys("Tab", "g", "A2", "Enter", "S-Down", "S-Right", "s", book, "Enter")
            t.wait_for("Saved A2:B3 to")
            cells = [[c.value for c in row] for row in openpyxl.load_workbook(book).active.rows]
            self.assertEqual(cells, [["North", 1315], ["South", 1022]])
            self.assertEqual([n for n in os.listdir(d) if n.startswith(".sc5-")], [])

    def test_a_regular_expression_search_wraps_around_the_sheet_both_ways(self):
        t = self.start(example("quarters.sc5"))
        t.wait_for("? help")
        t.keys("/", "~^(north|south)$", "Enter")
        t.wait_for('Sheet1/3 A2: text "North"')
        t.keys("n")
        t.wait_for('Sheet1/3 A3: text "South"')
        t.keys("n")
        t.wait_for('Went on from the top: "~^(north|south)$" at A2')
        t.keys("N")
        t.wait_for('Went on from the end: "~^(north|south)$" at A3')
        t.keys("g", "B1", "Enter", "\\", "~^s", "Enter")
        t.wait_for('"~^s" is not in column B')

    def test_the_status_line_fits_80_columns_and_keeps_the_hint(self):
        t = self.start(example("budget.sc5"), width=80, height=24)
        t.wait_for("? help")
        for keys, said in [
                (["g", "C4", "Enter"], 'C4: number 650 shown "$650.00", currency 2'),
                (["S-Down", "S-Right"], "C4:D5: 4 cells, 4 numbers, sum 1086.9015"),
                (["Escape", "g", "A1", "Enter"], 'A1: text "Budget 1987", center'),
        ]:
            with self.subTest(keys=keys):
                t.keys(*keys)
                t.wait_for(said)
                status = t.lines()[-1]
                self.assertLessEqual(len(status), 80)
                self.assertTrue(status.rstrip().endswith("? help  q quit"), status)
                self.assertEqual(t.lines()[-2].split(), ["Sheet1"])
        with tempfile.TemporaryDirectory() as d:
            # A cut file says so in 80 columns, and on quitting, and ends with 1.
            with open(example("quarters.sc5"), "rb") as f:
                data = f.read()
            cut = os.path.join(d, "cut.sc5")
            with open(cut, "wb") as f:
                f.write(data[:len(data) - 40])
            t = self.start(cut, width=80, height=24, status=True)
            screen = t.wait_for("[truncated inside sheet 3]")
            self.assertIn("Sheet1   Sheet2   Sheet3", screen)  # every sheet from the start
            self.assertTrue(t.lines()[-1].rstrip().endswith("? help  q quit"))
            t.keys("q")
            screen = t.wait_for("status=1")
            self.assertIn(f"sc5view: {cut}: truncated inside sheet 3", screen)

    def test_a_file_changed_on_disk_is_read_again_and_ends_with_1(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "f.sc5")
            shutil.copy(example("quarters.sc5"), path)
            t = self.start(path, status=True)
            t.wait_for('Sheet1/3 A1: text "Q1 1988"')
            shutil.copy(example("budget.sc5"), path)
            t.wait_for("[changed on disk, read again]")
            t.keys("Down")
            t.wait_for('Sheet1/1 A2: text "="')
            t.keys("q")
            t.wait_for("status=1")

    def test_signals_give_the_terminal_back_with_their_own_status(self):
        # Sent by another process, typed (Ctrl-\ quits), or an abort or a
        # fault, which end the process from its own thread.
        cases = [(signal.SIGTERM, 143), (signal.SIGINT, 130), (signal.SIGHUP, 129),
                 (signal.SIGQUIT, 131), ("C-\\", 131), (signal.SIGABRT, 134),
                 (signal.SIGSEGV, 139)]
        # The program's own handlers are under test: in a sanitizer build the
        # sanitizer's runtime would take the fault signals before them.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "handle_segv=0",
                                      "handle_sigbus=0", "handle_sigfpe=0", "handle_sigill=0"]))
        for sent, status in cases:
            with self.subTest(signal=sent):
                t = self.start(example("budget.sc5"), status=True, env={"ASAN_OPTIONS": asan})
                t.wait_for("? help")
                if isinstance(sent, str):
                    t.keys(sent)
                else:
                    os.kill(t.process(), sent)
                screen = t.wait_for("modes:")
                self.assertIn(f"status={status}\n", screen)
                self.assertNotIn("? help", screen)
                # The terminal as it was: the alternate screen left, the
                # cursor shown, lines and echo as the shell had them.
                shown = t.tmux("display-message", "-p", "#{alternate_on} #{cursor_flag}")
                self.assertEqual(shown.stdout.split(), ["0", "1"])
                self.assertIn("modes: isig icanon echo", screen)

    def test_the_grid_on_a_terminal_is_as_wide_as_the_terminal(self):
        t = self.start("--no-view", example("budget.sc5"), width=40, height=40, status=True)
        screen = t.wait_for("(columns C:E)")
        self.assertIn("budget.sc5: Sheet1 (columns A:B)", screen)
        self.assertTrue(all(len(line) <= 40 for line in screen.splitlines()))


class NotAView(unittest.TestCase):
    def test_options_that_choose_the_view_or_the_grid(self):
        budget = example("budget.sc5")
        cases = [  # arguments, exit status, what standard error says
            (["--view", budget], 2, "--view needs a terminal"),
            (["--view", "-t", "csv", budget], 2, "cannot be used with -t"),
            (["--view", budget, budget], 2, "one file at a time"),
            (["--view", "--no-view", budget], 2, "cannot be used together"),
            (["--no-view", budget], 0, ""),
        ]
        for args, status, said in cases:
            with self.subTest(args=args):
                result = subprocess.run([SC5VIEW, *args], capture_output=True, text=True)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(said, result.stderr)


if __name__ == "__main__":
    unittest.main()
