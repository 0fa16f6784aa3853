"""The interactive view driven through a real terminal: tmux runs sc5view,
send-keys moves, jumps, changes sheet, searches and resizes, and
capture-pane shows what a user would see."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

SC5VIEW = os.environ["SC5VIEW"]
EXAMPLES = os.environ["EXAMPLES"]
GENERATE = os.environ.get("GENERATE", "")
TMUX = shutil.which("tmux")


def example(name):
    return os.path.join(EXAMPLES, name)


class Terminal:
    """sc5view in a detached tmux session of its own server."""

    def __init__(self, args, width=100, height=20, env=None):
        self.socket = "sc5view-test-" + uuid.uuid4().hex[:8]
        command = " ".join(["exec", SC5VIEW] + [f"'{a}'" for a in args])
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
