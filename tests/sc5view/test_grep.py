"""sc5view grep judged by two other readings of the same files: Python's
re over `sc5view -t jsonl` (every option, each a table of cases), and
ripgrep over the CSV exports (which rows hold a match); its walk of
folders, exit status, colour, and cut and foreign files."""

import json
import os
import pty
import re
import shutil
import subprocess
import tempfile
import unittest

SC5VIEW = os.environ["SC5VIEW"]
SC5MAKE = os.environ["SC5MAKE"]
EXAMPLES = os.environ["EXAMPLES"]
CLASSES = os.path.join(os.path.dirname(__file__), "display_classes.txt")

WORDS = """file 20 5
sheet
column A 20
row 1
A label "North"
B label "north-east"
C label "Northern"
D label "nonorth"
row 2
A label "the north wind"
B label "NORTH"
C label "a.b and a+b"
D label "snorth north"
row 3
A label "axb"
B number 1200
C number 18450.5 fmt=0x50 code
row 4
A number 0.125 fmt=0x27
B date 32874 fmt=0x79 code
C error
sheet
row 2
B label "north again"
C number -3.5
"""

LINE = re.compile(r"^(.*):Sheet(\d+)!([A-Z]+)(\d+):(.*)$")


def grep(*args, env=None):
    return subprocess.run([SC5VIEW, "grep", *args], capture_output=True, env=env)


def cells_of(path):
    """Every stored cell of `path` as sc5view -t jsonl gives it, values as
    the digits written; none for a file sc5view does not read."""
    result = subprocess.run([SC5VIEW, "-t", "jsonl", path], capture_output=True)
    cells = []
    for line in result.stdout.decode().splitlines():
        row = json.loads(line, parse_float=str, parse_int=str)
        for cell in row["cells"]:
            cells.append(dict(cell, sheet=int(row["sheet"])))
    return cells


def judged(files, pattern, options):
    """What grep should write and its status, worked out with Python's re
    over each file's JSON Lines."""
    flags = re.IGNORECASE if "-i" in options else 0
    source = re.escape(pattern) if "-F" in options else pattern
    if "-w" in options:
        source = rf"(?<!\w)(?:{source})(?!\w)"
    regex = re.compile(source, flags)
    most = int(options[options.index("-m") + 1]) if "-m" in options else None
    lines, anything = [], False
    for path in files:
        selected = []
        for cell in cells_of(path):
            searched = cell["text"]
            if "--value" in options and cell["value"] is not None:
                searched = cell["value"]
            if (regex.search(searched) is not None) != ("-v" in options):
                if most is not None and len(selected) == most:
                    break
                selected.append(cell)
        if "-l" in options:
            lines += [path] if selected else []
            anything |= bool(selected)
        elif "-L" in options:
            lines += [] if selected else [path]
            anything |= not selected
        elif "-c" in options:
            lines.append(f"{path}:{len(selected)}")
            anything |= bool(selected)
        elif "--json" in options:
            lines += [json.dumps({"file": path, "sheet": c["sheet"], "name": f"Sheet{c['sheet']}",
                                  "cell": c["ref"], "kind": c["kind"], "value": c["value"],
                                  "text": c["text"]}) for c in selected]
            anything |= bool(selected)
        else:
            lines += [f"{path}:Sheet{c['sheet']}!{c['ref']}:{c['text']}" for c in selected]
            anything |= bool(selected)
    return lines, 0 if anything else 1


def normalised_json(lines):
    """JSON Lines records with every value as the text it was written as."""
    return [json.loads(line, parse_float=str, parse_int=str) for line in lines]


class Fixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        top = os.path.join(cls.dir, "archive")
        os.makedirs(os.path.join(top, "b", "inner"))
        os.makedirs(os.path.join(top, "a"))
        cls.make(os.path.join(top, "words.sc5"), WORDS)
        with open(CLASSES) as f:
            cls.make(os.path.join(top, "a", "classes.SC5"), f.read())
        shutil.copy(os.path.join(EXAMPLES, "quarters.sc5"), os.path.join(top, "b", "quarters.sc5"))
        shutil.copy(os.path.join(EXAMPLES, "budget.sc5"),
                    os.path.join(top, "b", "inner", "budget.sc5"))
        # Not walked: no .sc5 name; a loop back to the top; a second way into a.
        with open(os.path.join(top, "notes.txt"), "w") as f:
            f.write("North\n")
        os.symlink("..", os.path.join(top, "b", "inner", "up"))
        os.symlink(os.path.join(top, "a"), os.path.join(top, "c"))
        cls.top = top
        # In the walk's order: a folder's files, then its folders by name.
        cls.files = [os.path.join(top, "words.sc5"), os.path.join(top, "a", "classes.SC5"),
                     os.path.join(top, "b", "quarters.sc5"),
                     os.path.join(top, "b", "inner", "budget.sc5")]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    @classmethod
    def make(cls, path, description):
        text = path + ".txt"
        with open(text, "w") as f:
            f.write(description)
        subprocess.run([SC5MAKE, text, path], check=True)
        os.remove(text)


class AgainstPythonRe(Fixture):
    CASES = [
        ([], "North"),
        ([], "a.b"),
        ([], r"^\$\d+\.\d\d$"),
        ([], "1990-01-01"),
        (["-i"], "north"),
        (["-i"], "NORTH-E"),
        (["-F"], "a.b"),
        (["-F"], "a+b"),
        (["-F", "-i"], "NORTH"),
        (["-w"], "north"),
        (["-w", "-i"], "north"),
        (["-w"], "a.b"),
        (["-w", "-F"], "a+b"),
        (["-v"], "o"),
        (["-v", "-i"], "[a-z]"),
        (["-c"], "[0-9]"),
        (["-c", "-v"], "."),
        (["-l"], "Total"),
        (["-l", "-i"], "north"),
        (["-L"], "Total"),
        (["-L", "-v"], "."),
        (["-m", "2"], "[0-9]"),
        (["-m", "1", "-c"], "e"),
        (["-m", "0"], "."),
        (["--value"], "^1200$"),
        (["--value"], r"^18450\.5$"),
        (["--value"], "^32874$"),
        (["--value", "-v"], r"\."),
        (["--json"], "Revenue|north"),
        (["--json", "--value"], "^0.125$"),
        (["--json", "-i", "-w"], "err|north"),
        ([], "zzz"),
    ]
    NOTHING = [([], "zzz"), (["-m", "0"], "."), (["-c", "-v"], ".")]

    def test_each_option_agrees_with_python_re(self):
        for options, pattern in self.CASES:
            with self.subTest(options=options, pattern=pattern):
                result = grep(*options, "--", pattern, self.top)
                want, status = judged(self.files, pattern, options)
                # Every case but these selects something, so that each compares lines.
                self.assertEqual(status == 1, (options, pattern) in self.NOTHING)
                got = result.stdout.decode().splitlines()
                if "--json" in options:
                    self.assertEqual(normalised_json(got), normalised_json(want))
                else:
                    self.assertEqual(got, want)
                self.assertEqual(result.returncode, status, result.stderr)

    def test_unordered_holds_the_same_lines(self):
        ordered = grep("-j", "4", "e", self.top)
        unordered = grep("-j", "4", "--unordered", "e", self.top)
        self.assertEqual(sorted(ordered.stdout.splitlines()), sorted(unordered.stdout.splitlines()))
        self.assertGreater(len(ordered.stdout.splitlines()), 10)

    def test_files_named_are_searched_in_the_order_given(self):
        files = list(reversed(self.files))
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                result = grep("-j", jobs, "-c", ".", *files)
                self.assertEqual([line.rsplit(":", 1)[0] for line in
                                  result.stdout.decode().splitlines()], files)

    def test_files_with_more_lines_than_are_held_come_out_whole_and_in_order(self):
        # Each file's lines are well past what a file waiting its turn holds
        # (256 KiB), so that the files after the first wait with lines held.
        rows = "".join(f'row {r}\n' + "".join(f'{c} label "cell {c}{r} of a long archive"\n'
                                              for c in "ABCDEFGH") for r in range(1, 1501))
        path = os.path.join(self.dir, "long.sc5")
        if not os.path.exists(path):
            self.make(path, "file 1500 8\nsheet\n" + rows)
        files = [path] * 4
        one = grep("-j", "1", "cell", *files)
        four = grep("-j", "4", "cell", *files)
        self.assertEqual(len(one.stdout.splitlines()), 4 * 1500 * 8)
        self.assertGreater(len(one.stdout) // 4, 2 * 256 * 1024)
        self.assertEqual(four.stdout, one.stdout)

    def test_many_files_come_out_in_order_past_the_held_window(self):
        # More files than the threads' window ahead of the first, each with
        # lines of its own, so that some are held and some wait.
        files = [self.files[i % len(self.files)] for i in range(60)]
        result = grep("-j", "4", "e", *files)
        want, _ = judged(files, "e", [])
        self.assertEqual(result.stdout.decode().splitlines(), want)


class AgainstRipgrep(Fixture):
    """ripgrep over the CSV exports: a row of an export holds a match
    exactly where grep finds a matching cell in that row."""

    CASES = [([], "North"), (["-i"], "north"), (["-w", "-i"], "north"), ([], "450"),
             ([], "%"), (["-F"], "1987-02"), (["-F"], "a.b"), ([], "[0-9]{3}"), (["-i"], "total")]

    def test_rows_with_matches_agree(self):
        exports = os.path.join(self.dir, "csv")
        subprocess.run([SC5VIEW, "-q", "-t", "csv", "-o", exports + "/", *self.files],
                       check=True, capture_output=True)
        stems = {os.path.splitext(os.path.basename(f))[0]: f for f in self.files}
        for options, pattern in self.CASES:
            with self.subTest(options=options, pattern=pattern):
                rg = subprocess.run(["rg", "-n", "--no-heading", "--with-filename", *options,
                                     "--", pattern, exports], capture_output=True)
                self.assertIn(rg.returncode, (0, 1), rg.stderr)
                by_rg = set()
                for line in rg.stdout.decode().splitlines():
                    path, number, _ = line.split(":", 2)
                    name = os.path.basename(path)[:-len(".csv")]
                    stem, _, sheet = name.partition(".sheet")
                    by_rg.add((stems[stem], int(sheet or 1), int(number)))
                result = grep(*options, "--", pattern, *self.files)
                by_grep = set()
                for line in result.stdout.decode().splitlines():
                    match = LINE.match(line)
                    by_grep.add((match[1], int(match[2]), int(match[4])))
                self.assertEqual(by_grep, by_rg)
                self.assertTrue(by_grep or pattern == "zzz")


class Status(Fixture):
    def test_exit_status_and_error_lines(self):
        missing = os.path.join(self.dir, "missing.sc5")
        foreign = os.path.join(self.dir, "foreign.sc5")
        with open(foreign, "w") as f:
            f.write("North, but not a spreadsheet\n")
        words = self.files[0]
        cases = [
            ("match", ["North", words], 0, ""),
            ("no match", ["zzz", words], 1, ""),
            ("a missing file is an error even beside a match", ["North", words, missing], 2,
             f"sc5view grep: {missing}: cannot open: No such file or directory\n"),
            ("-q answers 0 at a match whatever else failed", ["-q", "North", missing, words], 0,
             None),
            ("-q without a match", ["-q", "zzz", words], 1, ""),
            ("a foreign file is passed over with a line", ["North", foreign], 1,
             f"sc5view grep: {foreign}: not a SuperCalc 5 file; passed over\n"),
            ("a pattern that does not compile", ["(", words], 2,
             "sc5view grep: not a regular expression: missing closing parenthesis\n"),
            ("a pattern that backtracks without end", ["(a+)+$", self.long_a()], 2, None),
            ("an unknown option", ["--nothing", "x", words], 2, None),
        ]
        for what, args, status, stderr in cases:
            with self.subTest(what):
                result = grep(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                if stderr is not None:
                    self.assertEqual(result.stderr.decode(), stderr)
                if "-q" in args:
                    self.assertEqual(result.stdout, b"")

    def long_a(self):
        path = os.path.join(self.dir, "aaaa.sc5")
        if not os.path.exists(path):
            self.make(path, 'file 2 2\nsheet\nrow 1\nA label "' + "a" * 40 + 'b"\n')
        return path

    def test_cut_file_is_searched_as_far_as_it_reads(self):
        cut = os.path.join(self.dir, "cut.sc5")
        with open(os.path.join(EXAMPLES, "quarters.sc5"), "rb") as f:
            whole = f.read()
        with open(cut, "wb") as f:
            f.write(whole[:400])
        result = grep("North", cut)
        # Sheet 2's row 2 is cut inside its label: the label reads as blanks.
        self.assertEqual(result.stdout.decode(), f"{cut}:Sheet1!A2:North\n")
        self.assertEqual(result.stderr.decode(),
                         f"sc5view grep: {cut}: cut short inside sheet 2; searched as far as it "
                         "reads\n")
        self.assertEqual(result.returncode, 0)

    def test_colour_on_a_terminal_unless_no_color(self):
        def on_terminal(*args, **env):
            leader, follower = pty.openpty()
            process = subprocess.Popen([SC5VIEW, "grep", *args], stdout=follower,
                                       stderr=subprocess.DEVNULL,
                                       env={**os.environ, "TERM": "xterm", **env})
            os.close(follower)
            out = b""
            while True:
                try:
                    chunk = os.read(leader, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                out += chunk
            process.wait()
            os.close(leader)
            return out
        words = self.files[0]
        coloured = on_terminal("Nor", words)
        self.assertIn(b"\x1b[01;31mNor\x1b[m", coloured)
        plain = on_terminal("Nor", words, NO_COLOR="1")
        self.assertNotIn(b"\x1b[", plain)
        self.assertIn(f"{words}:Sheet1!A1:North".encode(), plain)
        self.assertNotIn(b"\x1b[", grep("Nor", words).stdout)  # not a terminal
        self.assertIn(b"\x1b[", grep("--color=always", "Nor", words).stdout)


if __name__ == "__main__":
    unittest.main()
