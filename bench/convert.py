#!/usr/bin/env python3
"""sc5view's conversions measured side by side in one run, as ratios.

On generated ledgers of each size (1 M and 7.5 M cells unless told), in
interleaved rounds (the median of each is taken, so that a disturbance of
the machine touches every program alike), pinned to CORES cores from the
first (or from FIRST_CORE):

- the floor (bench/floor_csv: the cell records parsed straight into CSV),
  the bare loop of 512-byte seeks and reads over the file, and the module
  alone (bench/module_bench, on the same generated file in memory);
- sc5view -t csv, csv on one thread, tsv, json, jsonl, html and xlsx (the
  default, fast, and --compression small), each to /dev/null with its peak
  memory, and html with its pages to a file against csv to a file; with
  --baseline DIR, that build's csv on one thread too.

It prints cells a second and the ratios the conversion is judged by: CSV
against the floor and the module alone, the other formats against CSV, one
thread against the baseline's; XLSX's small setting against the default,
with both workbooks' sizes; how the cost a cell changes from the
smallest size to the largest; a file of SHEETS sheets of the largest size
to -o DIR/ and to a workbook against the same cells in one sheet (what
converting one sheet at a time costs); the default against --threads 1
pinned to one core; a batch of files with -j 4 against -j 1 --threads 1;
the highest peak memory; where valgrind is installed, the module's
instructions a stored cell; and where wks2csv (libwps-tools) or ssconvert
(gnumeric) is installed, each against sc5view on a Lotus worksheet of the
same cells (bench/wk1.py), at the smallest size, and ssconvert's
worksheet to a workbook against sc5view's XLSX.

usage: bench/convert.py BUILD_DIR [--cells N,N] [--rounds R] [--cores C] [--first-core F] [--sheets S]
                        [--baseline DIR] [--batch-files F] [--batch-cells N]
                        [--no-instructions] [--no-peers]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wk1  # noqa: E402


class Into:
    """A command writing into `directory`, which is emptied before each run
    (outside the time taken)."""

    def __init__(self, directory, command):
        self.directory = directory
        self.command = command


def run(command, cores):
    """Seconds and peak kilobytes of one run, its output discarded.  The peak
    is GNU time's: the program's own, apart from this script's."""
    if isinstance(command, Into):
        shutil.rmtree(command.directory, ignore_errors=True)
        os.mkdir(command.directory)
        command = command.command
    if cores:
        command = ["taskset", "-c", cores] + command
    with tempfile.NamedTemporaryFile("r") as measured:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", measured.name] + command,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"{' '.join(command)} failed ({done.returncode}): {done.stderr}")
        return seconds, int(measured.read().split()[-1])


def interleaved(programs, rounds, cores):
    """Median seconds and highest peak kilobytes of each program."""
    times = {name: [] for name in programs}
    peaks = {name: 0 for name in programs}
    for _ in range(rounds):
        for name, command in programs.items():
            seconds, kb = run(command, cores)
            times[name].append(seconds)
            peaks[name] = max(peaks[name], kb)
    return {name: statistics.median(t) for name, t in times.items()}, peaks


def module_alone(build, cells, rounds, cores):
    """The module's stored cells a second over the generated file in memory."""
    command = [os.path.join(build, "bench", "module_bench"),
               f"--benchmark_filter=moduleAlone/{cells}$",
               f"--benchmark_repetitions={rounds}", "--benchmark_report_aggregates_only=true"]
    if cores:
        command = ["taskset", "-c", cores] + command
    out = subprocess.run(command, capture_output=True, text=True, check=True,
                         env=dict(os.environ, SC5_BENCH_CELLS=str(cells))).stdout
    median = [line for line in out.splitlines() if "_median" in line]
    found = re.search(r"cells/s=([\d.]+)([kMG]?)/s", median[0] if median else out)
    scale = {"": 1, "k": 1e3, "M": 1e6, "G": 1e9}[found.group(2)]
    return float(found.group(1)) * scale


def module_instructions(build, cells, stored):
    """Instructions a stored cell inside the module's read entry, by callgrind."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        "--toggle-collect=FxStreamRead", os.path.join(build, "bench", "module_bench"),
                        f"--benchmark_filter=moduleAlone/{cells}$", "--benchmark_min_time=0"],
                       capture_output=True, check=True, env=dict(os.environ, SC5_BENCH_CELLS=str(cells)))
        with open(out) as f:
            total = re.search(r"^summary: (\d+)", f.read(), re.M)
        return int(total.group(1)) / stored


def conversions(sc5view, file, work, baseline):
    """The conversions measured, each to where it would go."""
    out = {
        "csv": [sc5view, "-q", "-t", "csv", "-o", "/dev/null", file],
        "csv 1 thread": [sc5view, "-q", "-t", "csv", "--threads", "1", "-o", "/dev/null", file],
        "tsv": [sc5view, "-q", "-t", "tsv", "-o", "/dev/null", file],
        "json": [sc5view, "-q", "-t", "json", "-o", "/dev/null", file],
        "jsonl": [sc5view, "-q", "-t", "jsonl", "-o", "/dev/null", file],
        # To /dev/null as the text formats go (one document, its rows
        # waiting in a spill until the columns are known), and to a file
        # with its pages, against CSV to a file: the disk's part apart.
        "html": [sc5view, "-q", "-t", "html", "-o", "/dev/null", file],
        "csv to a file": [sc5view, "-q", "-t", "csv", "-o", os.path.join(work, "out.csv"), file],
        "html pages": [sc5view, "-q", "-t", "html", "-o", os.path.join(work, "out.html"), file],
        # The workbook to /dev/null too, so that none pays for a file's
        # pages; the sizes are taken from a run of each to a file.
        "xlsx": [sc5view, "-q", "-t", "xlsx", "-o", "/dev/null", file],
        "xlsx small": [sc5view, "-q", "-t", "xlsx", "--compression", "small", "-o", "/dev/null", file],
    }
    if baseline:
        out["baseline 1 thread"] = [os.path.join(baseline, "sc5view"), "-q", "-t", "csv",
                                    "--threads", "1", "-o", "/dev/null", file]
    return out


def written(sc5view, file, work, name, *args):
    """A conversion written once to a file, to measure its size."""
    path = os.path.join(work, name)
    subprocess.run([sc5view, "-q", *args, "-o", path, file], check=True)
    return path


def load():
    return os.getloadavg()[0]


def stored_cells(build, file):
    floor = subprocess.run([os.path.join(build, "bench", "floor_csv"), file],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(floor.stderr.split()[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--cells", default="1000000,7500000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cores", type=int, default=min(4, len(os.sched_getaffinity(0))))
    parser.add_argument("--first-core", type=int, default=0,
                        help="the first of the cores pinned to (others may be busy)")
    parser.add_argument("--sheets", type=int, default=4)
    parser.add_argument("--baseline", help="another build's directory, for its csv on one thread")
    parser.add_argument("--batch-files", type=int, default=64)
    parser.add_argument("--batch-cells", type=int, default=200000)
    parser.add_argument("--no-instructions", action="store_true")
    parser.add_argument("--no-peers", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    sc5view = os.path.join(build, "sc5view")
    generate = os.path.join(build, "bench", "generate")
    sizes = [int(n) for n in args.cells.split(",")]
    allowed = len(os.sched_getaffinity(0))
    pinned = shutil.which("taskset") and args.cores < allowed
    cores = f"{args.first_core}-{args.first_core + args.cores - 1}" if pinned else ""

    print(f"{os.cpu_count()} cores ({allowed} allowed), pinned to {cores or 'all'}; {args.rounds} "
          f"interleaved rounds, medians; load {load():.2f} at the start")
    work = tempfile.mkdtemp(prefix="sc5bench-")
    peak_all = 0
    per_cell = {}
    fixed = {}
    try:
        # What a run costs whatever its size (starting, loading the module,
        # threads), from a ledger of 1 000 cells, so that the cost a cell can
        # also be told apart from it.
        tiny = os.path.join(work, "tiny.sc5")
        subprocess.run([generate, "dense", "1000", tiny], check=True)
        fixed, _ = interleaved(conversions(sc5view, tiny, work, baseline), args.rounds, cores)
        for cells in sizes:
            file = os.path.join(work, f"ledger-{cells}.sc5")
            subprocess.run([generate, "dense", str(cells), file], check=True)
            stored = stored_cells(build, file)
            programs = {
                "floor": [os.path.join(build, "bench", "floor_csv"), file],
                "bare read": [os.path.join(build, "bench", "bare_read"), file],
                **conversions(sc5view, file, work, baseline),
            }
            medians, peaks = interleaved(programs, args.rounds, cores)
            alone = module_alone(build, cells, args.rounds, cores)
            size_mb = os.path.getsize(file) / 1e6
            print(f"\n{cells} cells ({stored} stored), {size_mb:.1f} MB, load {load():.2f}")
            print(f"  {'':18} {'seconds':>8} {'M cells/s':>10} {'peak MB':>8}")
            print(f"  {'module alone':18} {stored / alone:8.3f} {alone / 1e6:10.2f} {'':>8}")
            for name, seconds in medians.items():
                print(f"  {name:18} {seconds:8.3f} {stored / seconds / 1e6:10.2f} {peaks[name] / 1024:8.1f}")
            csv = medians["csv"]
            print(f"  csv: {medians['floor'] / csv:.2f}x the floor, {stored / alone / csv:.2f}x the module alone, "
                  f"{medians['bare read'] / csv:.2f}x the bare read loop")
            print("  as multiples of the csv time: " + ", ".join(
                f"{name} {medians[name] / csv:.2f}" for name in ("tsv", "json", "jsonl", "html", "xlsx")))
            print(f"  to files: html with its pages {medians['html pages'] / medians['csv to a file']:.2f}x "
                  f"the time of csv to a file")
            books = {name: os.path.getsize(written(sc5view, file, work, name, *args))
                     for name, args in (("out.xlsx", []), ("small.xlsx", ["--compression", "small"]))}
            csv_size = os.path.getsize(written(sc5view, file, work, "out.csv"))
            print(f"  xlsx --compression small: {medians['xlsx small'] / medians['xlsx']:.2f}x the "
                  f"time of the default (fast), {books['small.xlsx'] / books['out.xlsx']:.2f}x its size; "
                  f"sizes {books['out.xlsx'] / 1e6:.1f} MB and {books['small.xlsx'] / 1e6:.1f} MB "
                  f"(the CSV {csv_size / 1e6:.1f} MB)")
            one = medians["csv 1 thread"]
            line = f"  one thread: {medians['floor'] / one:.2f}x the floor"
            if baseline:
                line += f", {medians['baseline 1 thread'] / one:.2f}x the baseline's one thread"
            print(line)
            peak_all = max([peak_all] + [peaks[n] for n in programs
                                         if n not in ("floor", "bare read", "baseline 1 thread")])
            per_cell[cells] = {name: (seconds / stored, (seconds - fixed.get(name, 0)) / stored)
                               for name, seconds in medians.items()}
            if cells != sizes[-1]:
                os.remove(file)

        if len(sizes) > 1:
            low, high = sizes[0], sizes[-1]
            names = ("csv", "csv 1 thread", "tsv", "json", "jsonl", "html", "xlsx", "xlsx small")
            changes = ", ".join(f"{name} {per_cell[high][name][0] / per_cell[low][name][0]:.2f}" for name in names)
            net = ", ".join(f"{name} {per_cell[high][name][1] / per_cell[low][name][1]:.2f}" for name in names)
            print(f"\ncost a cell at {high} against {low}: {changes}")
            print("  less each program's fixed cost (" +
                  ", ".join(f"{name} {fixed[name] * 1000:.0f} ms" for name in names) + f"): {net}")

        # The same cells in SHEETS sheets and in one: sheets side by side
        # against one sheet after another.
        cells = sizes[-1]
        one_sheet = os.path.join(work, f"ledger-{cells}.sc5")
        several = os.path.join(work, f"sheets-{cells}.sc5")
        subprocess.run([generate, "dense", str(cells), str(args.sheets), several], check=True)
        directory = os.path.join(work, "sheets")
        medians, peaks = interleaved({
            "one sheet -o DIR/": Into(directory, [sc5view, "-q", "-t", "csv", "-o", directory + "/", one_sheet]),
            f"{args.sheets} sheets -o DIR/": Into(directory, [sc5view, "-q", "-t", "csv", "-o", directory + "/",
                                                              several]),
            "one sheet xlsx": [sc5view, "-q", "-t", "xlsx", "-o", os.path.join(work, "one.xlsx"), one_sheet],
            f"{args.sheets} sheets xlsx": [sc5view, "-q", "-t", "xlsx", "-o", os.path.join(work, "sheets.xlsx"), several],
        }, args.rounds, cores)
        print(f"\n{cells} cells in {args.sheets} sheets and in one, load {load():.2f}: " + ", ".join(
            f"{name} {seconds:.3f} s ({peaks[name] / 1024:.1f} MB)" for name, seconds in medians.items()))
        print(f"  side by side: -o DIR/ {medians['one sheet -o DIR/'] / medians[f'{args.sheets} sheets -o DIR/']:.2f}x, "
              f"xlsx {medians['one sheet xlsx'] / medians[f'{args.sheets} sheets xlsx']:.2f}x one sheet at a time")
        peak_all = max([peak_all] + list(peaks.values()))
        os.remove(several)

        # One allowed core: the default must not lose to one thread.
        medians, _ = interleaved({
            "default": [sc5view, "-q", "-t", "csv", "-o", "/dev/null", one_sheet],
            "--threads 1": [sc5view, "-q", "-t", "csv", "--threads", "1", "-o", "/dev/null", one_sheet],
        }, args.rounds, str(args.first_core))
        print(f"\npinned to one core ({cells} cells to csv), load {load():.2f}: default {medians['default']:.3f} s, "
              f"--threads 1 {medians['--threads 1']:.3f} s: the default {medians['--threads 1'] / medians['default']:.2f}x")
        os.remove(one_sheet)
        print(f"highest peak memory of sc5view: {peak_all / 1024:.1f} MB")

        batch = os.path.join(work, "batch")
        os.mkdir(batch)
        one = os.path.join(batch, "one.sc5")
        subprocess.run([generate, "dense", str(args.batch_cells), one], check=True)
        inputs = []
        for i in range(args.batch_files):
            inputs.append(os.path.join(batch, f"f{i:03}.sc5"))
            shutil.copyfile(one, inputs[-1])
        os.remove(one)
        outputs = os.path.join(work, "outputs")

        def batch_command(jobs, threads):
            extra = ["--threads", str(threads)] if threads else []
            return Into(outputs, [sc5view, "-q", "-t", "csv", "-j", str(jobs)] + extra + ["-o", outputs + "/"] + inputs)

        medians, peaks = interleaved({
            "-j 1": batch_command(1, 0),
            "-j 1 --threads 1": batch_command(1, 1),
            "-j 4": batch_command(4, 0),
        }, args.rounds, cores)
        print(f"\nbatch of {args.batch_files} files of {args.batch_cells} cells to CSV, load {load():.2f}: "
              + ", ".join(f"{name} {seconds:.3f} s ({peaks[name] / 1024:.1f} MB)" for name, seconds in medians.items()))
        print(f"  -j 4 is {medians['-j 1'] / medians['-j 4']:.2f}x -j 1 and "
              f"{medians['-j 1 --threads 1'] / medians['-j 4']:.2f}x -j 1 --threads 1")

        cells = sizes[0]
        file = os.path.join(work, "ledger.sc5")
        subprocess.run([generate, "dense", str(cells), file], check=True)
        stored = stored_cells(build, file)
        if not args.no_instructions and shutil.which("valgrind"):
            print(f"\nthe module's instructions a stored cell ({cells} cells, callgrind): "
                  f"{module_instructions(build, cells, stored):.0f}")

        peers = {name: path for name, path in (("wks2csv", shutil.which("wks2csv")),
                                               ("ssconvert", shutil.which("ssconvert"))) if path}
        if args.no_peers or not peers:
            print("peer converters: " + ("not asked for" if args.no_peers else
                                         "neither wks2csv (libwps-tools) nor ssconvert (gnumeric) installed"))
        else:
            worksheet = os.path.join(work, "ledger.wk1")
            wk1.write(sc5view, file, worksheet)
            programs = {"sc5view csv": [sc5view, "-q", "-t", "csv", "-o", os.path.join(work, "ours.csv"), file],
                        "sc5view xlsx": [sc5view, "-q", "-o", os.path.join(work, "ours.xlsx"), file]}
            if "wks2csv" in peers:
                programs["wks2csv"] = ["sh", "-c", '"$0" "$1" > "$2"', peers["wks2csv"], worksheet,
                                       os.path.join(work, "wks2csv.csv")]
            if "ssconvert" in peers:
                programs["ssconvert"] = [peers["ssconvert"], worksheet, os.path.join(work, "ssconvert.csv")]
                programs["ssconvert xlsx"] = [peers["ssconvert"], worksheet,
                                              os.path.join(work, "ssconvert.xlsx")]
            medians, peaks = interleaved(programs, max(1, min(args.rounds, 3)), cores)
            ours = medians["sc5view csv"]
            print(f"\npeers on a worksheet of the same {stored} cells, load {load():.2f}: " + ", ".join(
                f"{name} {seconds:.3f} s ({peaks[name] / 1024:.1f} MB)" for name, seconds in medians.items()))
            print("  sc5view csv is " + ", ".join(
                f"{medians[name] / ours:.0f}x {name}" for name in peers))
            if "ssconvert" in peers:
                print(f"  sc5view xlsx is {medians['ssconvert xlsx'] / medians['sc5view xlsx']:.0f}x "
                      "ssconvert's worksheet to a workbook")
        print(f"load {load():.2f} at the end")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
