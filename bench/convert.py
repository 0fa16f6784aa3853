#!/usr/bin/env python3
"""sc5view's conversions measured side by side in one run, as ratios.

On generated ledgers of each size (1 M and 7.5 M cells unless told), in
interleaved rounds (the median of each is taken, so that a disturbance of
the machine touches every program alike), pinned to the first CORES cores:

- the floor (bench/floor_csv: the cell records parsed straight into CSV),
  the bare loop of 512-byte seeks and reads over the file, and the module
  alone (bench/module_bench, on the same generated file in memory);
- sc5view -t csv, csv on one thread, json, html and xlsx, each with its
  peak memory.

It prints cells a second and the ratios the conversion is judged by: CSV
against the floor and the bare read loop, JSON, HTML and XLSX against CSV;
how the cost a cell changes from the smallest size to the largest; the
highest peak memory; a batch of files converted with -j 4 against -j 1;
and, where valgrind is installed, the module's instructions a stored cell
(its output routines counting, callbacks included).

usage: bench/convert.py BUILD_DIR [--cells N,N] [--rounds R] [--cores C]
                        [--batch-files F] [--batch-cells N] [--no-instructions]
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


def run(command, cores):
    """Seconds and peak kilobytes of one run, its output discarded.  The peak
    is GNU time's: the program's own, apart from this script's."""
    if cores:
        command = ["taskset", "-c", f"0-{cores - 1}"] + command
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
        command = ["taskset", "-c", f"0-{cores - 1}"] + command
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


def conversions(sc5view, file, work):
    """The conversions measured, each to where it would go."""
    return {
        "csv": [sc5view, "-q", "-t", "csv", "-o", "/dev/null", file],
        "csv 1 thread": [sc5view, "-q", "-t", "csv", "--threads", "1", "-o", "/dev/null", file],
        "json": [sc5view, "-q", "-t", "json", "-o", "/dev/null", file],
        "html": [sc5view, "-q", "-t", "html", "-o", os.path.join(work, "out.html"), file],
        "xlsx": [sc5view, "-q", "-t", "xlsx", "-o", os.path.join(work, "out.xlsx"), file],
    }


def load():
    return os.getloadavg()[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--cells", default="1000000,7500000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cores", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--batch-files", type=int, default=64)
    parser.add_argument("--batch-cells", type=int, default=200000)
    parser.add_argument("--no-instructions", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    sc5view = os.path.join(build, "sc5view")
    generate = os.path.join(build, "bench", "generate")
    sizes = [int(n) for n in args.cells.split(",")]
    cores = args.cores if shutil.which("taskset") and args.cores < (os.cpu_count() or 1) else 0

    print(f"{os.cpu_count()} cores, pinned to {cores or 'all'}; {args.rounds} interleaved rounds, "
          f"medians; load {load():.2f} at the start")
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
        fixed, _ = interleaved(conversions(sc5view, tiny, work), args.rounds, cores)
        for cells in sizes:
            file = os.path.join(work, f"ledger-{cells}.sc5")
            subprocess.run([generate, "dense", str(cells), file], check=True)
            floor = subprocess.run([os.path.join(build, "bench", "floor_csv"), file],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
            stored = int(floor.stderr.split()[0])
            programs = {
                "floor": [os.path.join(build, "bench", "floor_csv"), file],
                "bare read": [os.path.join(build, "bench", "bare_read"), file],
                **conversions(sc5view, file, work),
            }
            medians, peaks = interleaved(programs, args.rounds, cores)
            alone = module_alone(build, cells, args.rounds, cores)
            size_mb = os.path.getsize(file) / 1e6
            print(f"\n{cells} cells ({stored} stored), {size_mb:.1f} MB, load {load():.2f}")
            print(f"  {'':14} {'seconds':>8} {'M cells/s':>10} {'peak MB':>8}")
            print(f"  {'module alone':14} {stored / alone:8.3f} {alone / 1e6:10.2f} {'':>8}")
            for name, seconds in medians.items():
                print(f"  {name:14} {seconds:8.3f} {stored / seconds / 1e6:10.2f} {peaks[name] / 1024:8.1f}")
            csv = medians["csv"]
            print(f"  csv: {medians['floor'] / csv:.2f}x the floor, {medians['bare read'] / csv:.2f}x the bare read loop; "
                  f"one thread {medians['floor'] / medians['csv 1 thread']:.2f}x the floor")
            print(f"  json {medians['json'] / csv:.2f}x, html {medians['html'] / csv:.2f}x, "
                  f"xlsx {medians['xlsx'] / csv:.2f}x the csv time")
            peak_all = max([peak_all] + [peaks[n] for n in programs if n not in ("floor", "bare read")])
            per_cell[cells] = {name: (seconds / stored, (seconds - fixed.get(name, 0)) / stored)
                               for name, seconds in medians.items()}
            os.remove(file)

        if len(sizes) > 1:
            low, high = sizes[0], sizes[-1]
            names = ("csv", "csv 1 thread", "json", "html", "xlsx")
            changes = ", ".join(f"{name} {per_cell[high][name][0] / per_cell[low][name][0]:.2f}" for name in names)
            net = ", ".join(f"{name} {per_cell[high][name][1] / per_cell[low][name][1]:.2f}" for name in names)
            print(f"\ncost a cell at {high} against {low}: {changes}")
            print("  less each program's fixed cost (" +
                  ", ".join(f"{name} {fixed[name] * 1000:.0f} ms" for name in names) + f"): {net}")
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
            return ["sh", "-c", f'rm -rf "$0" && mkdir "$0" && exec "$@"', outputs,
                    sc5view, "-q", "-t", "csv", "-j", str(jobs)] + extra + ["-o", outputs + "/"] + inputs

        medians, peaks = interleaved({
            "-j 1": batch_command(1, 0),
            "-j 1 --threads 1": batch_command(1, 1),
            "-j 4": batch_command(4, 0),
        }, args.rounds, cores)
        print(f"\nbatch of {args.batch_files} files of {args.batch_cells} cells to CSV, load {load():.2f}: "
              + ", ".join(f"{name} {seconds:.3f} s ({peaks[name] / 1024:.1f} MB)" for name, seconds in medians.items()))
        print(f"  -j 4 is {medians['-j 1'] / medians['-j 4']:.2f}x -j 1 and "
              f"{medians['-j 1 --threads 1'] / medians['-j 4']:.2f}x -j 1 --threads 1")

        if not args.no_instructions and shutil.which("valgrind"):
            cells = sizes[0]
            file = os.path.join(work, "ledger.sc5")
            subprocess.run([generate, "dense", str(cells), file], check=True)
            floor = subprocess.run([os.path.join(build, "bench", "floor_csv"), file],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
            stored = int(floor.stderr.split()[0])
            print(f"\nthe module's instructions a stored cell ({cells} cells, callgrind): "
                  f"{module_instructions(build, cells, stored):.0f}")
        print("peer converters: none installed here, so not measured")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
