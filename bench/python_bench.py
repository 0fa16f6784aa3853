"""The Python package's speed, measured side by side in one run:

1. sc5filter.read_sheet on one generated file (1 M cells unless --cells)
   against the pair a user would otherwise run, `sc5view -t csv` into a
   file and pandas.read_csv of it, and against pandas.read_csv alone of
   that CSV (made once); medians of interleaved rounds.
1b. The archive readers over --archive-files copies of a generated file
   (64 of 200 000 cells): sc5filter.dask.read_sheets (the long shape) and
   sc5filter.dask.read_sheet (the wide frames), each computed on threads,
   and the long shape's partitions computed apart (without their joining),
   against a loop of sc5filter.read_sheet over the same files; medians of
   interleaved rounds.
2. sc5filter.batch converting a folder of generated files to CSV on a
   LocalCluster of --workers processes against `sc5view -j WORKERS` on the
   same folder, as files a second (the cluster's start included), at three
   scales: --files files of --file-cells cells (1 000 of 50 000),
   --small-files of --small-cells (64 of 200 000) and --many-files of
   --many-cells (10 000 of 2 000, where the cluster's start is paid once
   for many small files); and the first folder again on a cluster that is
   already running (a `dask scheduler` and --workers `dask worker`
   processes of one thread, started before the rounds).  Each batch runs in
   a process of its own, as `python3 -m sc5filter.batch` does, and its time
   is taken apart: Python with its imports and exit, planning with loading
   Dask and starting the scheduler (or connecting to it), the conversions'
   own seconds (per worker), and all but the conversions.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build
"""

import argparse
import contextlib
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def timed(action):
    started = time.perf_counter()
    action()
    return time.perf_counter() - started


def archive(folder, generate, files, cells):
    """`files` copies of one generated file: the throughput is the batch's."""
    os.makedirs(folder)
    first = os.path.join(folder, "f0000.sc5")
    subprocess.run([generate, "dense", str(cells), first], check=True)
    for i in range(1, files):
        shutil.copy(first, os.path.join(folder, f"f{i:04d}.sc5"))
    return first


# One batch run in a process of its own, as `python3 -m sc5filter.batch`
# runs: its seconds from the start of the process, and the parts.
DRIVER = """
import json, sys, time
began = time.perf_counter()
from sc5filter import batch
if __name__ == "__main__":
    ran = time.perf_counter()
    up, work = [], []
    counts = batch.run([sys.argv[1]], sys.argv[2], ["csv"], workers=int(sys.argv[3]),
                       scheduler=sys.argv[4] or None,
                       started=lambda dashboard: up.append(time.perf_counter()),
                       report=lambda entry, counts: work.append(entry["seconds"] or 0.0))
    ended = time.perf_counter()
    assert counts["failed"] == 0 and counts["converted"] == len(work), counts
    print(json.dumps({"imported": ran - began, "up": up[0] - ran, "work": sum(work),
                      "run": ended - ran}))
"""


def batch_round(folder, out, workers, scheduler):
    """One batch run: (seconds of the whole process, the parts)."""
    shutil.rmtree(out, ignore_errors=True)
    began = time.perf_counter()
    done = subprocess.run([sys.executable, "-c", DRIVER, folder, out, str(workers), scheduler or ""],
                          capture_output=True, text=True, check=True)
    seconds = time.perf_counter() - began
    return seconds, json.loads(done.stdout.splitlines()[-1])


def sc5view_round(sc5view, folder, out, workers):
    shutil.rmtree(out, ignore_errors=True)
    inputs = sorted(os.path.join(folder, n) for n in os.listdir(folder))
    return timed(lambda: subprocess.run([sc5view, "-q", "-j", str(workers), "-t", "csv",
                                         "-o", out + "/", *inputs], check=True))


@contextlib.contextmanager
def running_cluster(d, workers):
    """A `dask scheduler` and `workers` `dask worker` processes of one
    thread on 127.0.0.1, up before the rounds begin; its address."""
    from dask.distributed import Client

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    address = f"tcp://127.0.0.1:{port}"
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = [subprocess.Popen(["dask", "scheduler", "--host", "127.0.0.1", "--port", str(port),
                                 "--no-dashboard"], **quiet)]
    try:
        started += [subprocess.Popen(["dask", "worker", address, "--nthreads", "1",
                                      "--no-dashboard", "--local-directory",
                                      os.path.join(d, "workers")], **quiet)
                    for _ in range(workers)]
        deadline = time.monotonic() + 60
        while True:
            try:
                with Client(address, timeout=5) as client:
                    if len(client.nthreads()) == workers:
                        break
            except OSError:
                pass
            if time.monotonic() > deadline:
                raise RuntimeError("the cluster's workers did not come up")
            time.sleep(0.5)
        yield address
    finally:
        for process in reversed(started):
            process.terminate()
        for process in started:
            process.wait(timeout=30)


def compare_batch(sc5view, generate, d, label, files, cells, workers, rounds, scheduler=None,
                  keep=False):
    folder = os.path.join(d, label)
    if not os.path.exists(folder):
        archive(folder, generate, files, cells)
    first = os.path.join(folder, sorted(os.listdir(folder))[0])
    import sc5filter

    per_file = sc5filter.open(first).info["cells"]
    ours, theirs = [], []
    out = os.path.join(d, label + "-out")
    for _ in range(rounds):
        ours.append(batch_round(folder, out, workers, scheduler))
        theirs.append(sc5view_round(sc5view, folder, out, workers))
    shutil.rmtree(out, ignore_errors=True)
    if not keep:
        shutil.rmtree(folder)
    seconds, parts = sorted(ours, key=lambda r: r[0])[len(ours) // 2]  # the median round
    view = statistics.median(theirs)
    a_worker = parts["work"] / workers
    where = "on a running cluster of" if scheduler else "on a LocalCluster of"
    print(f"batch, {files} files of {per_file} cells to CSV, {where} {workers} workers: {seconds:.2f} s "
          f"({files / seconds:.1f} files/s); sc5view -j {workers}: {view:.2f} s "
          f"({files / view:.1f} files/s); ratio {view / seconds:.2f}x sc5view's files/s "
          f"(rounds: batch {', '.join(f'{r[0]:.2f}' for r in ours)}; sc5view "
          f"{', '.join(f'{t:.2f}' for t in theirs)})")
    print(f"  the batch's process: Python, its imports and exit {seconds - parts['run']:.2f} s; "
          f"the run {parts['run']:.2f} s, of which planning, loading Dask and "
          f"{'connecting to' if scheduler else 'starting'} the "
          f"scheduler {parts['up']:.2f} s (the workers join after); conversions "
          f"{a_worker:.2f} s a worker ({1000 * parts['work'] / files:.1f} ms a file); all but "
          f"the conversions {seconds - a_worker:.2f} s; sc5view "
          f"{1000 * view * workers / files:.1f} ms a file a thread")


def compare_readers(generate, d, files, cells, rounds):
    """The archive readers on threads against a loop of read_sheet."""
    import dask

    import sc5filter
    import sc5filter.dask

    folder = os.path.join(d, "readers")
    archive(folder, generate, files, cells)
    paths = sorted(os.path.join(folder, n) for n in os.listdir(folder))
    per_file = sc5filter.open(paths[0]).info["cells"]

    def loop():
        for path in paths:
            sc5filter.read_sheet(path)

    def long():
        sc5filter.dask.read_sheets(folder).compute(scheduler="threads")

    def wide():
        sc5filter.dask.read_sheet(folder).compute(scheduler="threads")

    def long_parts():
        # The partitions alone, without Dask's joining them into one frame.
        dask.compute(*sc5filter.dask.read_sheets(folder).to_delayed(), scheduler="threads")

    readers = [("read_sheets (long)", long), ("read_sheets, its partitions alone", long_parts)]
    if hasattr(sc5filter.dask, "read_sheet"):
        readers.append(("read_sheet (wide)", wide))
    times = {label: [] for label, _ in readers}
    looped = []
    with dask.config.set(num_workers=len(os.sched_getaffinity(0))):
        for _ in range(rounds):
            looped.append(timed(loop))
            for label, action in readers:
                times[label].append(timed(action))
    base = statistics.median(looped)
    print(f"archive of {files} files of {per_file} cells: a loop of read_sheet {base:.3f} s")
    for label, seconds in times.items():
        a = statistics.median(seconds)
        print(f"  sc5filter.dask.{label} on threads: {a:.3f} s, {a / base:.2f}x the loop")
    shutil.rmtree(folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the build directory (sc5view, bench/generate)")
    parser.add_argument("--cells", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--file-cells", type=int, default=50_000)
    parser.add_argument("--small-files", type=int, default=64)
    parser.add_argument("--small-cells", type=int, default=200_000)
    parser.add_argument("--many-files", type=int, default=10_000)
    parser.add_argument("--many-cells", type=int, default=2_000)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--archive-files", type=int, default=64)
    parser.add_argument("--archive-cells", type=int, default=200_000)
    parser.add_argument("--readers-only", action="store_true",
                        help="only the readers (1 and 1b), not the batch")
    parser.add_argument("--batch-rounds", type=int, default=3)
    args = parser.parse_args()

    import pandas

    import sc5filter

    sc5view = os.path.join(args.build, "sc5view")
    generate = os.path.join(args.build, "bench", "generate")
    print(f"machine: {os.cpu_count()} cores, {len(os.sched_getaffinity(0))} usable, "
          f"load {os.getloadavg()[0]:.2f}")
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "ledger.sc5")
        subprocess.run([generate, "dense", str(args.cells), path], check=True)
        cells = sc5filter.open(path).info["cells"]
        csv = os.path.join(d, "ledger.csv")

        def pair():
            subprocess.run([sc5view, "-q", "-t", "csv", "-o", csv, path], check=True)
            pandas.read_csv(csv, header=None, low_memory=False)

        subprocess.run([sc5view, "-q", "-t", "csv", "-o", csv, path], check=True)
        ours, theirs, csv_only = [], [], []
        for _ in range(args.rounds):
            ours.append(timed(lambda: sc5filter.read_sheet(path)))
            theirs.append(timed(pair))
            csv_only.append(timed(lambda: pandas.read_csv(csv, header=None, low_memory=False)))
        a, b, c = (statistics.median(t) for t in (ours, theirs, csv_only))
        print(f"read_sheet, {cells} stored cells ({args.cells} asked): {a:.3f} s, "
              f"{cells / a / 1e6:.2f} M cells/s")
        print(f"sc5view -t csv + pandas.read_csv: {b:.3f} s, {cells / b / 1e6:.2f} M cells/s")
        print(f"pandas.read_csv of that CSV alone: {c:.3f} s, {cells / c / 1e6:.2f} M cells/s")
        print(f"ratio: read_sheet is {b / a:.2f}x the pair; its time is {a / c:.2f}x "
              f"pandas.read_csv's")
        os.unlink(path)
        os.unlink(csv)

        compare_readers(generate, d, args.archive_files, args.archive_cells, args.rounds)
        if args.readers_only:
            return 0

        with running_cluster(d, args.workers) as scheduler:
            compare_batch(sc5view, generate, d, "archive", args.files, args.file_cells,
                          args.workers, args.batch_rounds, scheduler=scheduler, keep=True)
        compare_batch(sc5view, generate, d, "archive", args.files, args.file_cells,
                      args.workers, args.batch_rounds)
        compare_batch(sc5view, generate, d, "small", args.small_files, args.small_cells,
                      args.workers, args.batch_rounds)
        compare_batch(sc5view, generate, d, "many", args.many_files, args.many_cells,
                      args.workers, args.batch_rounds)
        print(f"machine after: load {os.getloadavg()[0]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
