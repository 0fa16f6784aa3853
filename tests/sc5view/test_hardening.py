"""sc5view on hostile inputs and in a faulty environment: inputs of every
kind in flat memory, files past the format's reach, truncated files, the
outputs it writes (special files, links, modes, failures, long names, all
or nothing), signals, write errors and module loading."""

import concurrent.futures
import contextlib
import fcntl
import os
import random
import resource
import select
import shutil
import signal
import stat
import subprocess
import tempfile
import termios
import threading
import time
import unittest

SC5VIEW = os.environ["SC5VIEW"]
EXAMPLES = os.environ["EXAMPLES"]
MODULE = os.environ["SC5MODULE"]
GENERATE = os.environ.get("GENERATE", "")
# A shared library that is no filter module.
NOT_A_MODULE = next(p for p in ("/lib/x86_64-linux-gnu/libdl.so.2", "/usr/lib/libdl.so.2",
                                     "/lib64/libdl.so.2", "/lib/libdl.so.2") if os.path.exists(p))


def example(name):
    return os.path.join(EXAMPLES, name)


def run(*args, **kwargs):
    return subprocess.run([SC5VIEW, *args], capture_output=True, **kwargs)


def leftovers(directory):
    """Temporary files sc5view left in a directory."""
    return [n for n in os.listdir(directory) if n.startswith(".sc5-")]


BUDGET_CSV = subprocess.run([SC5VIEW, "-t", "csv", example("budget.sc5")], capture_output=True,
                            check=True).stdout


class Inputs(unittest.TestCase):
    def test_every_kind_of_input_converts_alike(self):
        with tempfile.TemporaryDirectory() as d:
            fifo = os.path.join(d, "fifo")
            os.mkfifo(fifo)

            def feed():
                with open(fifo, "wb") as f, open(example("budget.sc5"), "rb") as src:
                    f.write(src.read())

            with open(example("budget.sc5"), "rb") as f:
                data = f.read()
            def from_file():
                with open(example("budget.sc5"), "rb") as f:
                    return run("-t", "csv", "-", stdin=f)

            cases = [
                ("a file", lambda: run("-t", "csv", example("budget.sc5"))),
                ("standard input from a file", from_file),
                ("standard input from a pipe", lambda: run("-t", "csv", "-", input=data)),
                ("a FIFO", lambda: (threading.Thread(target=feed).start(),
                                    run("-t", "csv", fifo))[1]),
            ]
            for what, convert in cases:
                with self.subTest(what):
                    result = convert()
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, BUDGET_CSV)

    def test_what_cannot_be_supercalc_5_is_refused_before_it_is_copied(self):
        """Junk is judged by its first 12 bytes: an endless pipe or device is
        not copied up to 2 GiB first (that took 31-82 s)."""
        with tempfile.TemporaryDirectory() as d:
            zeros = os.path.join(d, "zeros.sc5")
            with open(zeros, "wb") as f:
                f.truncate(3 * 2**30)
            fifo = os.path.join(d, "fifo")
            os.mkfifo(fifo)

            def endless(open_end):
                """Writes junk until the reader goes; the bytes it got rid of."""
                sent = [0]

                def feed():
                    chunk = b"\x00junk" * 8192
                    with open_end() as f:
                        try:
                            while True:
                                f.write(chunk)
                                f.flush()
                                sent[0] += len(chunk)
                        except BrokenPipeError:
                            pass

                feeder = threading.Thread(target=feed)
                feeder.start()
                return feeder, sent

            cases = [
                ("/dev/zero", "/dev/zero", None),
                ("/dev/urandom", "/dev/urandom", None),
                ("a 3 GiB file without the signature", zeros, None),
                ("an endless pipe", "-", "pipe"),
                ("an endless FIFO", fifo, "fifo"),
            ]
            for what, path, feeder_kind in cases:
                with self.subTest(what):
                    stdin, feeder = None, None
                    if feeder_kind == "pipe":
                        read_end, write_end = os.pipe()
                        feeder, sent = endless(lambda: os.fdopen(write_end, "wb"))
                        stdin = read_end
                    elif feeder_kind == "fifo":
                        feeder, sent = endless(lambda: open(fifo, "wb"))
                    started = time.monotonic()
                    result = run("-t", "csv", path, stdin=stdin, timeout=60)
                    elapsed = time.monotonic() - started
                    if stdin is not None:
                        os.close(stdin)
                    if feeder is not None:
                        feeder.join(10)
                        # What was read: the signature's worth, and what the pipe held.
                        self.assertLess(sent[0], 2**20)
                    self.assertEqual(result.returncode, 1)
                    name = "(standard input)" if path == "-" else path
                    self.assertEqual(result.stderr.decode(),
                                     f"sc5view: {name}: not a SuperCalc 5 file\n")
                    self.assertLess(elapsed, 5)

    def test_files_past_the_formats_reach_are_refused_at_once(self):
        for size in (2**31, 5 * 2**30):
            with self.subTest(size=size), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "huge.sc5")
                with open(path, "wb") as f:
                    f.write(b"SuperCalc90b\x02\x04\x01\x00\x01\x00")
                    f.truncate(size)
                started = time.monotonic()
                result = run("-t", "csv", path, timeout=30)
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 f"sc5view: {path}: too large for a SuperCalc 5 file\n")

    def test_every_prefix_of_a_file_is_refused_or_reported_as_truncated(self):
        with open(example("budget.sc5"), "rb") as f:
            data = f.read()
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "cut.sc5")
            for length in range(len(data)):
                with open(path, "wb") as f:
                    f.write(data[:length])
                result = run("-t", "csv", path)
                line = result.stderr.decode()
                self.assertEqual(result.returncode, 1, (length, line))
                self.assertIn(line, (f"sc5view: {path}: not a SuperCalc 5 file\n",
                                     f"sc5view: {path}: truncated inside sheet 1; "
                                     "what it holds was converted\n"), length)
        whole = run("-t", "csv", example("budget.sc5"))
        self.assertEqual((whole.returncode, whole.stderr), (0, b""))


class Outputs(unittest.TestCase):
    def test_a_failed_conversion_leaves_nothing_behind(self):
        for fmt in ("xlsx", "csv", "json", "html"):
            with self.subTest(fmt), tempfile.TemporaryDirectory() as d:
                result = run("-t", fmt, "-o", os.path.join(d, "q." + fmt), "--sheet", "9",
                             example("quarters.sc5"))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(os.listdir(d), [])

    def test_special_targets_are_written_as_unix_tools_write_them(self):
        with tempfile.TemporaryDirectory() as d:
            # A FIFO gets the bytes directly.
            fifo = os.path.join(d, "fifo")
            os.mkfifo(fifo)
            got = []

            def drain():
                with open(fifo, "rb") as f:
                    got.append(f.read())

            reader = threading.Thread(target=drain)
            reader.start()
            result = run("-t", "csv", "-o", fifo, example("budget.sc5"))
            reader.join(10)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(got, [BUDGET_CSV])
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
            # A device stays a device.
            result = run("-t", "csv", "-o", "/dev/null", example("budget.sc5"))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
            # /dev/stdout is standard output.
            result = run("-t", "csv", "-o", "/dev/stdout", example("budget.sc5"))
            self.assertEqual((result.returncode, result.stdout), (0, BUDGET_CSV))
            # A symlink stays a link; its target gets the output.
            target = os.path.join(d, "target.csv")
            link = os.path.join(d, "link.csv")
            open(target, "w").close()
            os.symlink("target.csv", link)
            result = run("-o", link, example("budget.sc5"))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(os.path.islink(link))
            with open(target, "rb") as f:
                self.assertEqual(f.read(), BUDGET_CSV)
            self.assertEqual(leftovers(d), [])

    def test_descriptors_named_as_files_are_written_directly(self):
        """/dev/fd/N and /proc/self/fd/N are links to what the descriptor
        holds, for a pipe no path at all: written to as they stand."""
        with tempfile.TemporaryDirectory() as d:
            for name in ("/dev/fd/{}", "/proc/self/fd/{}"):
                with self.subTest(name, to="a pipe"):
                    read_end, write_end = os.pipe()
                    got = []
                    reader = threading.Thread(
                        target=lambda: got.append(os.fdopen(read_end, "rb").read()))
                    reader.start()
                    result = subprocess.run(
                        [SC5VIEW, "-t", "csv", "-o", name.format(write_end), example("budget.sc5")],
                        capture_output=True, pass_fds=(write_end,))
                    os.close(write_end)
                    reader.join(10)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(got, [BUDGET_CSV])
                with self.subTest(name, to="a file, from where it stands"):
                    path = os.path.join(d, "through-a-descriptor.csv")
                    with open(path, "wb") as f:
                        f.write(b"kept\n")
                        f.flush()
                        result = subprocess.run(
                            [SC5VIEW, "-t", "csv", "-o", name.format(f.fileno()),
                             example("budget.sc5")], capture_output=True, pass_fds=(f.fileno(),))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), b"kept\n" + BUDGET_CSV)
                    self.assertEqual(leftovers(d), [])
            # Process substitution, as a shell user writes it.
            target = os.path.join(d, "substituted.csv")
            result = subprocess.run(
                ["bash", "-c", '"$0" -t csv -o >(cat > "$1") "$2" && wait $!', SC5VIEW, target,
                 example("budget.sc5")], capture_output=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), BUDGET_CSV)
            # A descriptor not open for writing is a failure, not a new file.
            with open(os.devnull, "rb") as f:
                for fd, how in ((f.fileno(), "read only"), (63, "not open")):
                    with self.subTest(how):
                        result = subprocess.run(
                            [SC5VIEW, "-t", "csv", "-o", f"/dev/fd/{fd}", example("budget.sc5")],
                            capture_output=True, pass_fds=(f.fileno(),))
                        self.assertEqual(result.returncode, 1)
                        self.assertEqual(result.stderr.decode(),
                                         f"sc5view: /dev/fd/{fd}: cannot write: "
                                         "Bad file descriptor\n")

    def test_a_replaced_output_keeps_its_mode(self):
        with tempfile.TemporaryDirectory() as d:
            for fmt in ("csv", "xlsx"):
                path = os.path.join(d, "kept." + fmt)
                open(path, "w").close()
                os.chmod(path, 0o600)
                result = run("-o", path, example("budget.sc5"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600, fmt)

    def test_outputs_of_one_input_are_all_or_nothing(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "quarters.sheet2.csv"))  # the second sheet cannot be written
            result = run("-t", "csv", "-o", d + "/", example("quarters.sc5"))
            self.assertEqual(result.returncode, 1)
            self.assertEqual(sorted(os.listdir(d)), ["quarters.sheet2.csv"])

    @unittest.skipUnless(GENERATE, "needs the benchmark generator")
    def test_many_outputs_of_one_input_hold_few_files_open(self):
        # 16 descriptors: a few for the program, never one for every page or sheet.
        limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (16, 16))
        cases = [
            ("HTML pages", ["dense", "900000"], "html", 17),
            ("CSV sheets", ["dense", "6000", "40"], "csv", 40),
        ]
        for what, shape, to, outputs in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "many.sc5")
                subprocess.run([GENERATE, *shape, path], check=True, capture_output=True)
                out = os.path.join(d, "out")
                os.mkdir(out)
                result = subprocess.run([SC5VIEW, "-q", "-t", to, "-o", out + "/", path],
                                        capture_output=True, preexec_fn=limit)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(os.listdir(out)), outputs)
                self.assertEqual(leftovers(out), [])

    def test_workbooks_of_empty_sheets_give_back_every_descriptor(self):
        """The workbook library keeps a file open for each worksheet until it
        copies the sheet's rows out: an empty sheet's file was never closed."""
        limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        with tempfile.TemporaryDirectory() as d:
            description = os.path.join(d, "empty.txt")
            with open(description, "w") as f:
                f.write("file 10 4\nsheet\nrow 1\nA number 1\n" + "sheet\n" * 20)
            inputs = [os.path.join(d, f"empty{i}.sc5") for i in range(8)]
            subprocess.run([os.environ["SC5MAKE"], description, inputs[0]], check=True)
            for other in inputs[1:]:
                shutil.copy(inputs[0], other)
            out = os.path.join(d, "out")
            result = subprocess.run([SC5VIEW, "-q", "-t", "xlsx", "-o", out + "/", *inputs],
                                    capture_output=True, preexec_fn=limit)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(len(os.listdir(out)), len(inputs))

    def test_any_name_the_file_system_takes_works(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "n" * 251 + ".csv")
            result = run("-o", path, example("budget.sc5"))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(os.path.exists(path))

    def test_write_errors_end_the_output_with_one_line_and_exit_1(self):
        cases = [
            ("csv", ["-t", "csv", example("budget.sc5")]),
            ("grid", [example("wide.sc5")]),
            ("--list-sheets", ["--list-sheets", example("quarters.sc5")]),
            ("--info", ["--info"]),
        ]
        for what, args in cases:
            with self.subTest(what), open("/dev/full", "wb") as full:
                result = subprocess.run([SC5VIEW, *args], stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("No space left on device", lines[0])

    def test_a_module_is_loaded_from_the_path_named_and_info_says_why(self):
        with tempfile.TemporaryDirectory() as d:
            d = os.path.realpath(d)
            os.symlink(MODULE, os.path.join(d, "libsc5filter.so"))
            # A library of that name on the library path, which is not the module.
            decoy = os.path.join(d, "decoy")
            os.mkdir(decoy)
            shutil.copy(NOT_A_MODULE, os.path.join(decoy, "libsc5filter.so"))
            cases = [
                ("--module NAME", ["--module", "libsc5filter.so"], {}, "as given"),
                ("SC5FILTER_MODULE=NAME", [], {"SC5FILTER_MODULE": "libsc5filter.so"},
                 "from SC5FILTER_MODULE"),
                ("SC5FILTER_MODULE=./NAME", [], {"SC5FILTER_MODULE": "./libsc5filter.so"},
                 "from SC5FILTER_MODULE"),
            ]
            for what, args, env, why in cases:
                with self.subTest(what):
                    result = run(*args, "--info", cwd=d,
                                 env={**os.environ, "LD_LIBRARY_PATH": decoy, **env})
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout.decode().splitlines()[0],
                                     f"module: {d}/libsc5filter.so ({why})")
            # A module named that cannot be loaded is said, with the one taken instead.
            result = run("--info", cwd=d, env={**os.environ, "SC5FILTER_MODULE": "nowhere.so"})
            self.assertEqual(result.returncode, 0, result.stderr)
            first = result.stdout.decode().splitlines()[0]
            self.assertTrue(first.endswith(f"; not {d}/nowhere.so from SC5FILTER_MODULE: "
                                           "not found)"), first)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root to make a set-user-id program")
    def test_a_privileged_process_ignores_the_module_variable(self):
        with tempfile.TemporaryDirectory() as d:
            os.chmod(d, 0o755)
            program = os.path.join(d, "sc5view")
            shutil.copy(SC5VIEW, program)
            shutil.copy(MODULE, os.path.join(d, "libsc5filter.so"))
            named = os.path.join(d, "named")
            os.mkdir(named)
            shutil.copy(MODULE, os.path.join(named, "libsc5filter.so"))
            env = {**os.environ, "SC5FILTER_MODULE": os.path.join(named, "libsc5filter.so")}
            nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
            for mode, why in ((0o755, f"{named}/libsc5filter.so (from SC5FILTER_MODULE)"),
                              (0o4755, f"{d}/libsc5filter.so (beside the executable)")):
                with self.subTest(oct(mode)):
                    os.chmod(program, mode)
                    result = subprocess.run([*nobody, program, "--info"], capture_output=True,
                                            env=env, cwd=d)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout.decode().splitlines()[0], f"module: {why}")


# A name that would set a terminal's title and clear its screen, with a
# one-byte CSI and a byte of no UTF-8 sequence.
HOSTILE = b"\x1b]0;OWNED\x07\x1b[2J\x9b\xff"
HOSTILE_SHOWN = b"\\x1b]0;OWNED\\x07\\x1b[2J\\x9b\\xff"


def terminal_faults(data, raw_letters=False):
    """The characters of `data` a terminal would act on (controls but the
    line end, DEL, C1 in either form) or could not read as UTF-8; bytes
    from 0xA0 up of no UTF-8 sequence are let be with `raw_letters`."""
    faults = []
    for at, ch in enumerate(data.decode("utf-8", "surrogateescape")):
        code = ord(ch)
        if (code < 0x20 and ch != "\n") or 0x7F <= code <= 0x9F or 0xDC80 <= code <= 0xDC9F \
                or (0xDCA0 <= code <= 0xDCFF and not raw_letters):
            faults.append((at, hex(code)))
    return faults


class TerminalText(unittest.TestCase):
    """Every name and cell text sc5view prints reaches the terminal with
    its controls written \\xHH (in the grid's cells, ?), never raw."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.dir = os.fsencode(self.tmp.name)

    def test_hostile_names_are_shown_escaped_on_every_path(self):
        good = os.path.join(self.dir, HOSTILE + b".sc5")
        shutil.copy(example("budget.sc5"), good)
        bad = os.path.join(self.dir, HOSTILE + b".not")
        with open(bad, "wb") as f:
            f.write(b"not a spreadsheet")
        missing = os.path.join(self.dir, HOSTILE + b"-missing", b"out.csv")
        cases = [  # what, arguments, the stream that names the file
            ("an input that is refused", [bad], "stderr"),
            ("an output that cannot be written", ["-t", "csv", "-o", missing, good], "stderr"),
            ("--list-sheets", ["--list-sheets", good], "stdout"),
            ("--info", ["--info", good], "stdout"),
            ("the grid's title", ["-t", "grid", good], "stdout"),
            ("an unknown option", [b"--" + HOSTILE, good], "stderr"),
            ("grep's lines", ["grep", "Budget", good], "stdout"),
            ("grep -l", ["grep", "-l", "Budget", good], "stdout"),
            ("grep on a refused input", ["grep", "x", bad], "stderr"),
        ]
        for what, args, stream in cases:
            with self.subTest(what):
                result = subprocess.run([SC5VIEW, *args], capture_output=True)
                out = getattr(result, stream)
                self.assertIn(HOSTILE_SHOWN, out)
                self.assertEqual(terminal_faults(result.stdout), [])
                self.assertEqual(terminal_faults(result.stderr), [])

    def test_cell_texts_show_no_control_in_the_grid_whatever_the_encoding(self):
        description = os.path.join(self.dir, b"cells.txt")
        with open(description, "wb") as f:
            f.write(b'file 3 2\nsheet\nrow 1\nA label "' + HOSTILE + b'"\nB label "del\x7f"\n'
                    b'row 2\nA label "csi\x9b' + b'2J"\nB label "caf\xe9"\n')
        path = os.path.join(self.dir, b"cells.sc5")
        subprocess.run([os.environ["SC5MAKE"], description, path], check=True)
        for encoding in ("cp437", "cp850", "latin1", "raw"):
            with self.subTest(encoding):
                result = subprocess.run([SC5VIEW, "-t", "grid", "--encoding", encoding, path],
                                        capture_output=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"]0;OWNED", result.stdout)
                self.assertEqual(terminal_faults(result.stdout, raw_letters=encoding == "raw"), [])
                # grep's lines show the text, its controls written \\xHH.
                found = subprocess.run([SC5VIEW, "grep", "--encoding", encoding, "OWNED", path],
                                       capture_output=True)
                self.assertIn(b"\\x1b]0;OWNED", found.stdout)
                self.assertEqual(terminal_faults(found.stdout), [])


class Views(unittest.TestCase):
    def test_views_cost_what_they_show_not_the_declared_grid(self):
        """One label at IV32768, every column 254 wide: 84 bytes that once made
        76 MB of HTML and 17 s of grid work."""
        with tempfile.TemporaryDirectory() as d:
            description = os.path.join(d, "far.txt")
            with open(description, "w") as f:
                f.write('file 32768 256\nsheet\ndefaults 254 1 0\nrow 32768\nIV label "x"\n')
            path = os.path.join(d, "far.sc5")
            subprocess.run([os.environ["SC5MAKE"], description, path], check=True)
            cases = [
                # format, most bytes it may write, the line that stands for the empty rows
                ("grid", 140_000, "rows 1-32767 are empty"),
                ("html", 20_000, 'colspan="256">rows 1-32767 are empty</td>'),
            ]
            for fmt, most, marker in cases:
                with self.subTest(fmt):
                    result = run("-t", fmt, path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertLess(len(result.stdout), most)
                    self.assertIn(marker, result.stdout.decode())
                    self.assertIn("32768", result.stdout.decode())

    def test_short_runs_of_empty_rows_are_shown_row_by_row(self):
        result = run(example("budget.sc5"))
        self.assertNotIn("are empty", result.stdout.decode())
        self.assertIn("\n11\n", result.stdout.decode())


def can_make_immutable():
    """chattr +i works here (as root, on a file system that keeps the flag)."""
    if shutil.which("chattr") is None or os.geteuid() != 0:
        return False
    with tempfile.TemporaryDirectory() as d:
        probe = os.path.join(d, "probe")
        open(probe, "w").close()
        if subprocess.run(["chattr", "+i", probe], capture_output=True).returncode != 0:
            return False
        subprocess.run(["chattr", "-i", probe], check=True)
        return True


IMMUTABLE = can_make_immutable()

# Fails the first rename to a name ending in $FAIL_RENAME_TO with EIO, and
# with $FAIL_LINK set every link() with EPERM, as a file system without
# links does.
FAULTS_SOURCE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
static int ends_with(const char *path, const char *suffix) {
  size_t n = strlen(path), m = strlen(suffix);
  return m > 0 && n >= m && strcmp(path + n - m, suffix) == 0;
}
int rename(const char *from, const char *to) {
  static int failed;
  const char *suffix = getenv("FAIL_RENAME_TO");
  if (suffix != NULL && ends_with(to, suffix) && !failed++) { errno = EIO; return -1; }
  return ((int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename"))(from, to);
}
int link(const char *from, const char *to) {
  if (getenv("FAIL_LINK") != NULL) { errno = EPERM; return -1; }
  return ((int (*)(const char *, const char *))dlsym(RTLD_NEXT, "link"))(from, to);
}
"""


class Commits(unittest.TestCase):
    """One input's outputs are put in place all or nothing, and an earlier,
    longer run's extra pages and sheets go in the same commit."""

    @contextlib.contextmanager
    def scratch(self):
        """A temporary directory whose blocked files are freed before it goes."""
        self.unblock = []
        with tempfile.TemporaryDirectory() as d:
            try:
                yield d
            finally:
                for undo in reversed(self.unblock):
                    undo()

    def block(self, path, d):
        """Makes `path` impossible to replace: immutable where chattr works,
        else a link into a read-only folder."""
        if IMMUTABLE:
            subprocess.run(["chattr", "+i", path], check=True)
            self.unblock.append(lambda: subprocess.run(["chattr", "-i", path], check=True))
            return
        locked = tempfile.mkdtemp(dir=d)
        moved = os.path.join(locked, os.path.basename(path))
        os.rename(path, moved)
        os.symlink(moved, path)
        os.chmod(locked, 0o555)
        self.unblock.append(lambda: os.chmod(locked, 0o755))

    def contents(self, directory):
        found = {}
        for name in os.listdir(directory):
            path = os.path.join(directory, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    found[name] = f.read()
        return found

    def earlier(self, directory, *names):
        for name in names:
            with open(os.path.join(directory, name), "w") as f:
                f.write(f"earlier {name}\n")

    def test_an_output_that_cannot_be_replaced_leaves_every_output_as_it_was(self):
        with self.scratch() as d:
            for name in ("a.sc5", "b.sc5"):
                shutil.copy(example("quarters.sc5"), os.path.join(d, name))
            sheets = ["quarters.csv", "quarters.sheet2.csv", "quarters.sheet3.csv"]
            cases = [
                # what, the names there before, the one blocked, the run
                ("the last of three sheets", sheets, "quarters.sheet3.csv",
                 ["-t", "csv", "-o", "{out}/", example("quarters.sc5")]),
                ("the first of three sheets", sheets, "quarters.csv",
                 ["-t", "csv", "-o", "{out}/", example("quarters.sc5")]),
                ("one input's sheet with -j 2", ["a.csv", "a.sheet2.csv", "a.sheet3.csv"],
                 "a.sheet2.csv", ["-j", "2", "-t", "csv", "-o", "{out}/",
                                  os.path.join(d, "a.sc5"), os.path.join(d, "b.sc5")]),
            ]
            if GENERATE:
                pages = ["out.html"] + [f"out.page{n}.html" for n in range(2, 9)]
                paged = os.path.join(d, "paged.sc5")
                subprocess.run([GENERATE, "dense", "390000", paged], check=True)
                cases.append(("page 5 of 8 HTML pages", pages, "out.page5.html",
                              ["-t", "html", "-o", "{out}/out.html", paged]))
            for what, before, blocked, args in cases:
                with self.subTest(what):
                    out = tempfile.mkdtemp(dir=d)
                    self.earlier(out, *before)
                    was = self.contents(out)
                    self.block(os.path.join(out, blocked), d)
                    result = run(*(a.replace("{out}", out) for a in args))
                    self.assertEqual(result.returncode, 1)
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith(f"sc5view: {out}/{blocked}: "), lines)
                    now = self.contents(out)
                    self.assertEqual({n: now[n] for n in before}, was)
                    self.assertEqual(leftovers(out), [])
                    if "b.sc5" in args[-1]:
                        # The other input's outputs are its own, and new.
                        self.assertEqual(now["b.sheet2.csv"], run(
                            "-t", "csv", "--sheet", "2", example("quarters.sc5")).stdout)

    @unittest.skipUnless(shutil.which("cc"), "no C compiler for the fault library")
    def test_a_rename_that_fails_midway_is_undone_from_the_files_kept_aside(self):
        with self.scratch() as d:
            source = os.path.join(d, "faults.c")
            with open(source, "w") as f:
                f.write(FAULTS_SOURCE)
            faults = os.path.join(d, "faults.so")
            subprocess.run(["cc", "-shared", "-fPIC", "-o", faults, source, "-ldl"], check=True)
            names = ["quarters.csv", "quarters.sheet2.csv", "quarters.sheet3.csv"]
            # The middle sheet fails, whichever end is put in place first.
            for what, extra in [("kept as second links", {}),
                                ("renamed aside, the file system holding no links",
                                 {"FAIL_LINK": "1"})]:
                with self.subTest(what):
                    out = tempfile.mkdtemp(dir=d)
                    self.earlier(out, *names)
                    was = self.contents(out)
                    env = {**os.environ, **extra, "LD_PRELOAD": faults,
                           "FAIL_RENAME_TO": "/quarters.sheet2.csv",
                           "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") +
                           ":verify_asan_link_order=0"}
                    result = run("-t", "csv", "-o", out + "/", example("quarters.sc5"), env=env)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(),
                                     f"sc5view: {out}/quarters.sheet2.csv: cannot write: Input/output "
                                     "error; no output of this input was changed\n")
                    self.assertEqual(self.contents(out), was)
                    # Without the fault the same run replaces all three.
                    result = run("-t", "csv", "-o", out + "/", example("quarters.sc5"))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(sorted(self.contents(out)), names)
                    self.assertNotEqual(self.contents(out)["quarters.sheet2.csv"],
                                        was["quarters.sheet2.csv"])

    def test_an_earlier_longer_runs_pages_and_sheets_are_removed(self):
        with self.scratch() as d:
            unrelated = ["out.page9.txt", "out.pageX.html", "out.page02.html", "out2.html",
                         "quarters.sheet9.txt", "quarters.sheetX.csv", "quarters.sheet0.csv",
                         "notes.csv"]
            cases = [
                ("CSV sheets", ["quarters.csv"] + [f"quarters.sheet{n}.csv" for n in range(2, 40)],
                 ["-t", "csv", "-o", "{out}/", example("quarters.sc5")],
                 ["quarters.csv", "quarters.sheet2.csv", "quarters.sheet3.csv"]),
                ("HTML pages", ["out.html"] + [f"out.page{n}.html" for n in range(2, 9)],
                 ["-t", "html", "-o", "{out}/out.html", example("budget.sc5")], ["out.html"]),
                ("HTML pages in a directory", ["budget.html", "budget.page2.html"],
                 ["-t", "html", "-o", "{out}/", example("budget.sc5")], ["budget.html"]),
                ("a selected sheet: only sheets the input lacks",
                 ["quarters.csv", "quarters.sheet3.csv", "quarters.sheet4.csv",
                  "quarters.sheet5.csv"],
                 ["-t", "csv", "--sheet", "2", "-o", "{out}/", example("quarters.sc5")],
                 ["quarters.csv", "quarters.sheet2.csv", "quarters.sheet3.csv"]),
                # An earlier run's set ends at the first name free.
                ("past a gap", ["out.html", "out.page2.html", "out.page4.html"],
                 ["-t", "html", "-o", "{out}/out.html", example("budget.sc5")],
                 ["out.html", "out.page4.html"]),
            ]
            for what, before, args, after in cases:
                with self.subTest(what):
                    out = tempfile.mkdtemp(dir=d)
                    self.earlier(out, *before, *unrelated)
                    os.mkdir(os.path.join(out, before[-1] + ".d"))
                    result = run(*(a.replace("{out}", out) for a in args))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(sorted(os.listdir(out)),
                                     sorted(after + unrelated + [before[-1] + ".d"]))

    @unittest.skipUnless(IMMUTABLE, "needs chattr +i: a link in its place is no earlier page")
    def test_an_earlier_page_that_cannot_be_removed_fails_the_commit(self):
        with self.scratch() as d:
            out = os.path.join(d, "out")
            os.mkdir(out)
            self.earlier(out, "out.html", "out.page2.html", "out.page3.html")
            was = self.contents(out)
            self.block(os.path.join(out, "out.page3.html"), d)
            result = run("-t", "html", "-o", out + "/out.html", example("budget.sc5"))
            self.assertEqual(result.returncode, 1)
            self.assertTrue(result.stderr.decode().startswith(
                f"sc5view: {out}/out.page3.html: "), result.stderr)
            self.assertEqual(self.contents(out), was)
            self.assertEqual(leftovers(out), [])


@unittest.skipUnless(GENERATE, "the file generator is not built")
class Signals(unittest.TestCase):
    SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def generate(self, d, name, *shape):
        path = os.path.join(d, name)
        subprocess.run([GENERATE, *shape, path], check=True, capture_output=True)
        return path

    def test_signals_remove_every_temporary_file(self):
        with tempfile.TemporaryDirectory() as d:
            big = self.generate(d, "big.sc5", "dense", "3000000")
            for sig in self.SIGNALS:
                with self.subTest(sig.name):
                    out = os.path.join(d, "out")
                    os.makedirs(out, exist_ok=True)
                    process = subprocess.Popen([SC5VIEW, "-t", "html", "-o", out + "/", big],
                                               stderr=subprocess.PIPE)
                    deadline = time.monotonic() + 20
                    while not leftovers(out) and time.monotonic() < deadline:
                        time.sleep(0.01)
                    self.assertTrue(leftovers(out), "no temporary file appeared")
                    process.send_signal(sig)
                    _, error = process.communicate(timeout=20)
                    # A death by the signal itself, as the parent sees it.
                    self.assertEqual(process.returncode, -sig, error)
                    self.assertEqual(os.listdir(out), [])

    def test_a_signal_at_any_moment_leaves_no_temporary_file(self):
        """Hundreds of runs, each signalled at a random moment of its life:
        while temporary files are made, written, renamed into place."""
        runs = int(os.environ.get("SC5_SIGNAL_RUNS", "300"))
        with tempfile.TemporaryDirectory() as d:
            paged = self.generate(d, "paged.sc5", "dense", "120000")  # 3 HTML pages
            sheets = self.generate(d, "sheets.sc5", "dense", "30000", "12")
            many = []
            for i in range(6):
                many.append(os.path.join(d, f"input{i}.sc5"))
                os.link(paged if i % 2 == 0 else sheets, many[-1])
            shapes = [
                ("one file's HTML pages", ["-t", "html", "-o", "{out}/out.html", paged]),
                ("one file's CSV sheets", ["-t", "csv", "-o", "{out}/", sheets]),
                ("-j 4 to HTML", ["-j", "4", "-t", "html", "-o", "{out}/", *many]),
                ("-j 4 to XLSX", ["-j", "4", "-t", "xlsx", "-o", "{out}/", *many]),
            ]

            def command(shape, out):
                return [SC5VIEW, "-q", *(a.replace("{out}", out) for a in shape[1])]

            # How long each runs untouched, so that the signals fall all over its life.
            lasting = {}
            for shape in shapes:
                out = tempfile.mkdtemp(dir=d)
                started = time.monotonic()
                subprocess.run(command(shape, out), check=True, capture_output=True)
                lasting[shape[0]] = time.monotonic() - started

            randomness = random.Random(int(os.environ.get("SC5_SIGNAL_SEED", "29")))
            plan = [(shapes[i % len(shapes)], randomness.choice(self.SIGNALS),
                     randomness.uniform(0, lasting[shapes[i % len(shapes)][0]]))
                    for i in range(runs)]

            def one(shape, sig, delay):
                out = tempfile.mkdtemp(dir=d)
                process = subprocess.Popen(command(shape, out), stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                time.sleep(delay)
                process.send_signal(sig)
                _, error = process.communicate(timeout=60)
                return shape[0], sig, delay, process.returncode, error, leftovers(out)

            workers = min(8, len(os.sched_getaffinity(0)))
            with concurrent.futures.ThreadPoolExecutor(workers) as pool:
                results = list(pool.map(lambda p: one(*p), plan))
            left = [(what, sig.name, delay, files)
                    for what, sig, delay, _, _, files in results if files]
            self.assertEqual(left, [], f"temporary files left in {len(left)} of {runs} runs")
            interrupted = 0
            for what, sig, delay, code, error, _ in results:
                # Finished before the signal came, or ended by it.
                self.assertIn(code, (0, -sig), (what, sig.name, delay, error))
                interrupted += code == -sig
            # Many runs were caught in their work, not after it.  How many
            # depends on the load (the untouched runs that set the delays may
            # have run slower or faster than these), so the bar is a quarter.
            self.assertGreater(interrupted, runs // 4, (interrupted, lasting))

    def test_a_shell_loop_stops_at_ctrl_c(self):
        with tempfile.TemporaryDirectory() as d:
            big = self.generate(d, "big.sc5", "dense", "3000000")
            out = os.path.join(d, "out")
            os.mkdir(out)
            done = os.path.join(d, "done")
            loop = ('for i in 1 2 3 4 5 6 7 8; do "$0" -q -t html -o "$1/" "$2"; '
                    'echo "$i" >> "$3"; done')
            # Ctrl-C signals the terminal's whole foreground group: the shell and sc5view.
            shell = subprocess.Popen(["bash", "-c", loop, SC5VIEW, out, big, done],
                                     start_new_session=True, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 20
            while not leftovers(out) and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(leftovers(out), "no temporary file appeared")
            os.killpg(shell.pid, signal.SIGINT)
            _, error = shell.communicate(timeout=60)
            self.assertEqual(shell.returncode, -signal.SIGINT, error)
            self.assertFalse(os.path.exists(done), "the loop went on after Ctrl-C")
            self.assertEqual(os.listdir(out), [])

    def test_the_view_gives_the_terminal_back_and_ends_by_the_signal(self):
        master, slave = os.openpty()

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        process = subprocess.Popen([SC5VIEW, example("budget.sc5")], stdin=slave, stdout=slave,
                                   stderr=slave, preexec_fn=controlling_terminal,
                                   env={**os.environ, "TERM": "xterm"})
        shown = b""
        try:
            while b"help" not in shown:
                ready, _, _ = select.select([master], [], [], 10)
                self.assertTrue(ready, shown)
                shown += os.read(master, 65536)
            os.write(master, b"\x03")  # Ctrl-C from the keyboard
            self.assertEqual(process.wait(timeout=10), -signal.SIGINT)
            after = b""
            while select.select([master], [], [], 0.5)[0]:
                try:
                    after += os.read(master, 65536)
                except OSError:
                    break
            self.assertIn(b"\x1b[?1049l", after)  # the screen is the shell's again
            modes = termios.tcgetattr(slave)[3]
            self.assertTrue(modes & termios.ECHO and modes & termios.ICANON)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(master)
            os.close(slave)


if __name__ == "__main__":
    unittest.main()
