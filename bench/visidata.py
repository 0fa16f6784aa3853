#!/usr/bin/env python3
"""The view against visidata, as a user meets them: both run in tmux at
200x50 on the same sheet (the view on the SuperCalc 5 file, visidata on its
CSV from `sc5view -t csv`), side by side in one run, in interleaved rounds.

For each task (open the file, then: the frequency table of column A, a
sort by column A up and down, a filter of the rows whose column A matches
a regular expression, the statistics of every column, and a session of
all of them in one process), each program is started afresh in its own
tmux session and timed from its start to the opened screen, from the
command's first key to the screen showing its result (for the session,
through all its commands), and from its start to that screen (the whole
task). A screen is recognised by its exact text: a first, untimed pass
learns the screen each step ends on by waiting until the pane has not
changed for a while; the timed rounds poll `tmux capture-pane` until the
pane shows exactly that (--show prints the status line of each screen
learned, to check that they are the results). Peak memory is each
process's VmHWM, read before it is ended.

visidata runs with `-N` (no .visidatarc, no plugins), `--header=0` (the
sheet's first row is data in both) and HOME a temporary folder, so no
configuration or history of the user's takes part.

    bench/visidata.py [--build build] [--rounds 5] [--tasks sort,...] [--file FILE.sc5]...

Without --file it measures two generated ledgers: 2 M cells on 8 000 rows
of 250 columns (`generate dense 2000000`) and one filling all 32 768 rows
of 256 columns (`generate filled`).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 200, 50
PATTERN = "Fuel"

# Each task: its name, then per program the steps after opening, a step
# being the tmux send-keys argument lists sent together; the program is
# waited for after each step.  Column A is the cursor's when a file opens.
TASKS = [
    ("frequency", {"view": [[["F"]]], "vd": [[["F"]]]}),
    ("sort ascending", {"view": [[["o"]]], "vd": [[["["]]]}),
    ("sort descending", {"view": [[["O"]]], "vd": [[["]"]]]}),
    (
        "filter /Fuel/",
        {
            "view": [[["|"], ["-l", PATTERN], ["Enter"]]],
            # Select the matching rows, then open a sheet of them.
            "vd": [[["|"], ["-l", PATTERN], ["Enter"]], [['"']]],
        },
    ),
    ("statistics (I)", {"view": [[["I"]]], "vd": [[["I"]]]}),
    # One process through all of them, back to the sheet after each table:
    # its peak memory is a session's.
    (
        "session",
        {
            "view": [[["F"]], [["Escape"]], [["I"]], [["Escape"]], [["o"]],
                     [["|"], ["-l", PATTERN], ["Enter"]]],
            "vd": [[["F"]], [["q"]], [["I"]], [["q"]], [["["]],
                   [["|"], ["-l", PATTERN], ["Enter"]], [['"']]],
        },
    ),
]


class Tmux:
    def __init__(self):
        self.socket = f"sc5bench-{os.getpid()}"

    def run(self, *args, capture=False):
        result = subprocess.run(
            ["tmux", "-L", self.socket, *args],
            check=True,
            stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
            text=True,
        )
        return result.stdout if capture else None

    def start(self, session, command):
        self.run(
            "new-session", "-d", "-s", session, "-x", str(WIDTH), "-y", str(HEIGHT), command
        )

    def pane(self, session):
        return self.run("capture-pane", "-p", "-t", session, capture=True)

    def pid(self, session):
        return int(self.run("display-message", "-p", "-t", session, "#{pane_pid}", capture=True))

    def keys(self, session, step):
        for args in step:
            self.run("send-keys", "-t", session, *args)

    def end(self, session):
        self.run("kill-session", "-t", session)

    def close(self):
        subprocess.run(
            ["tmux", "-L", self.socket, "kill-server"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )


def peak_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def settle(tmux, session, quiet_for, timeout=300.0):
    """The pane once it has not changed for quiet_for seconds."""
    last = tmux.pane(session)
    since = time.monotonic()
    start = since
    while True:
        time.sleep(0.02)
        now_pane = tmux.pane(session)
        now = time.monotonic()
        if now_pane != last:
            last, since = now_pane, now
        elif now - since >= quiet_for:
            return last
        if now - start > timeout:
            raise SystemExit(f"{session}: the screen did not settle in {timeout:.0f} s")


def wait_for(tmux, session, screen, timeout=300.0):
    """Polls until the pane is exactly screen; the moment it was seen."""
    start = time.monotonic()
    while True:
        pane = tmux.pane(session)
        now = time.monotonic()
        if pane == screen:
            return now
        if now - start > timeout:
            sys.stderr.write(f"{session}: expected screen\n{screen}\nlast seen\n{pane}\n")
            raise SystemExit(f"{session}: the expected screen did not come in {timeout:.0f} s")


def learn(tmux, name, command, steps, quiet_for, show):
    """The screens a program ends each step on: the opened one first."""
    session = f"learn-{name}"
    tmux.start(session, command)
    screens = [settle(tmux, session, quiet_for)]
    for step in steps:
        tmux.keys(session, step)
        screens.append(settle(tmux, session, quiet_for))
    tmux.end(session)
    if show:
        for screen in screens:
            print(f"  {name}: " + " ".join(screen.splitlines()[-1].split()))
    for before, after in zip(screens, screens[1:]):
        if before == after:
            raise SystemExit(f"{name}: a step left the screen as it was (is the key bound?)")
    return screens


def timed(tmux, name, command, steps, screens):
    """Seconds to open, from the command's first key to its result, from
    the start to the result; and the process's peak memory in MB."""
    session = f"run-{name}"
    start = time.monotonic()
    tmux.start(session, command)
    opened = wait_for(tmux, session, screens[0])
    pressed = time.monotonic()
    seen = opened
    for step, screen in zip(steps, screens[1:]):
        tmux.keys(session, step)
        seen = wait_for(tmux, session, screen)
    peak = peak_mb(tmux.pid(session))
    tmux.end(session)
    return opened - start, seen - pressed, seen - start, peak


def measure(tmux, sheet, work, sc5view, rounds, quiet_for, show):
    csv = os.path.join(work, "sheet.csv")
    with open(csv, "wb") as out:
        subprocess.run([sc5view, "-q", "-t", "csv", sheet], stdout=out, check=True)
    home = os.path.join(work, "home")
    shutil.rmtree(home, ignore_errors=True)
    os.mkdir(home)
    commands = {
        "view": f"exec {sc5view} {sheet}",
        "vd": f"exec env HOME={home} vd -N --header=0 {csv}",
    }
    print(
        f"{os.path.basename(sheet)}: {os.path.getsize(sheet) / 1e6:.1f} MB, "
        f"its CSV {os.path.getsize(csv) / 1e6:.1f} MB; tmux at {WIDTH}x{HEIGHT}, "
        f"{rounds} interleaved rounds, medians"
    )
    screens = {}
    for task, steps in TASKS:
        for program in ("view", "vd"):
            screens[task, program] = learn(
                tmux, program, commands[program], steps[program], quiet_for, show
            )
    results = {key: [] for key in screens}
    for round_ in range(rounds):
        for task, steps in TASKS:
            order = ("view", "vd") if round_ % 2 == 0 else ("vd", "view")
            for program in order:
                results[task, program].append(
                    timed(tmux, program, commands[program], steps[program], screens[task, program])
                )
    print(f"{'task':<18} {'':>5} {'open s':>8} {'command s':>10} {'whole s':>8} {'peak MB':>8}")
    ratios = []
    peaks = []
    for task, _ in TASKS:
        medians = {}
        for program in ("view", "vd"):
            runs = results[task, program]
            medians[program] = [statistics.median(run[i] for run in runs) for i in range(3)]
            peak = max(run[3] for run in runs)
            if program == "view":
                peaks.append(peak)
            print(
                f"{task:<18} {program:>5} {medians[program][0]:8.3f} "
                f"{medians[program][1]:10.3f} {medians[program][2]:8.3f} {peak:8.1f}"
            )
        ratios.append(
            (task, medians["vd"][1] / medians["view"][1], medians["vd"][2] / medians["view"][2])
        )
    print("visidata's time over the view's (targets: command at least 1, whole task at least 5):")
    for task, command, whole in ratios:
        print(f"  {task:<18} command {command:6.1f}x   whole task {whole:6.1f}x")
    print(f"the view's peak memory: {max(peaks):.1f} MB at most (target: under 40 MB)\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument(
        "--file",
        action="append",
        help="a SuperCalc 5 file to measure (repeatable; by default the two generated ledgers)",
    )
    parser.add_argument(
        "--tasks",
        help="only the tasks whose names begin with these, comma-separated "
        "(frequency,sort,filter,statistics,session)",
    )
    parser.add_argument(
        "--settle",
        type=float,
        default=2.0,
        help="seconds a screen must stay unchanged to be taken as a step's result",
    )
    parser.add_argument(
        "--show", action="store_true", help="print the status line of each screen learned"
    )
    args = parser.parse_args()
    for tool, package in (("tmux", "tmux"), ("vd", "visidata")):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is not installed (apt-get install {package})")
    if args.tasks:
        wanted = args.tasks.split(",")
        TASKS[:] = [task for task in TASKS if any(task[0].startswith(w) for w in wanted)]
        if not TASKS:
            raise SystemExit(f"no task begins with {args.tasks}")
    build = os.path.abspath(args.build)
    sc5view = os.path.join(build, "sc5view")
    work = tempfile.mkdtemp(prefix="sc5bench-")
    tmux = Tmux()
    try:
        sheets = [os.path.abspath(f) for f in args.file or []]
        if not sheets:
            generate = os.path.join(build, "bench", "generate")
            sheets = [os.path.join(work, "ledger-2m.sc5"), os.path.join(work, "filled.sc5")]
            subprocess.run([generate, "dense", "2000000", sheets[0]], check=True)
            subprocess.run([generate, "filled", sheets[1]], check=True)
        for sheet in sheets:
            measure(tmux, sheet, work, sc5view, args.rounds, args.settle, args.show)
    finally:
        tmux.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
