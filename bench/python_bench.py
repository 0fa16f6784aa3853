"""The Python package's speed, measured side by side in one run:

1. sc5filter.read_sheet on one generated file (1 M cells unless --cells)
   against the pair a user would otherwise run, `sc5view -t csv` into a
   file and pandas.read_csv of it; medians of interleaved rounds.
2. sc5filter.batch converting a folder of generated files (200 unless
   --files) to CSV on a LocalCluster of 1, 2 and 4 worker processes.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(action):
    started = time.perf_counter()
    action()
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the build directory (sc5view, bench/generate)")
    parser.add_argument("--cells", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--file-cells", type=int, default=50_000)
    parser.add_argument("--workers", default="1,2,4")
    args = parser.parse_args()

    import pandas

    import sc5filter
    from sc5filter import batch

    sc5view = os.path.join(args.build, "sc5view")
    generate = os.path.join(args.build, "bench", "generate")
    print(f"machine: {os.cpu_count()} cores, load {os.getloadavg()[0]:.2f}")
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "ledger.sc5")
        subprocess.run([generate, "dense", str(args.cells), path], check=True)
        cells = sc5filter.open(path).info["cells"]
        csv = os.path.join(d, "ledger.csv")

        def pair():
            subprocess.run([sc5view, "-q", "-t", "csv", "-o", csv, path], check=True)
            pandas.read_csv(csv, header=None, low_memory=False)

        ours, theirs = [], []
        for _ in range(args.rounds):
            ours.append(timed(lambda: sc5filter.read_sheet(path)))
            theirs.append(timed(pair))
        a, b = statistics.median(ours), statistics.median(theirs)
        print(f"read_sheet, {cells} stored cells ({args.cells} asked): {a:.3f} s, "
              f"{cells / a / 1e6:.2f} M cells/s")
        print(f"sc5view -t csv + pandas.read_csv: {b:.3f} s, {cells / b / 1e6:.2f} M cells/s")
        print(f"ratio: read_sheet is {b / a:.2f}x the pair")

        folder = os.path.join(d, "archive")
        os.makedirs(folder)
        first = os.path.join(folder, "f0000.sc5")
        subprocess.run([generate, "dense", str(args.file_cells), first], check=True)
        with open(first, "rb") as f:
            data = f.read()
        for i in range(1, args.files):  # equal files: the throughput is the batch's
            with open(os.path.join(folder, f"f{i:04d}.sc5"), "wb") as f:
                f.write(data)
        per_file = sc5filter.open(first).info["cells"]
        base = None
        for workers in [int(w) for w in args.workers.split(",")]:
            out = os.path.join(d, f"out{workers}")
            started = time.perf_counter()
            counts = batch.run([folder], out, ["csv"], workers=workers)
            seconds = time.perf_counter() - started
            assert counts["converted"] == args.files, counts
            base = base or seconds
            print(f"batch, {args.files} files of {per_file} cells to CSV, {workers} workers: "
                  f"{seconds:.2f} s with cluster start ({counts['seconds']:.2f} s in run), "
                  f"{args.files / seconds:.1f} files/s, {args.files * per_file / seconds / 1e6:.2f} "
                  f"M cells/s, {base / seconds:.2f}x one worker")
    return 0


if __name__ == "__main__":
    sys.exit(main())
