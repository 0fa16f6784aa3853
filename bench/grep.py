"""sc5view grep over an archive of generated files against the route
without it: every file converted to CSV into a folder (sc5view -j 4 -t csv
-o DIR/), then ripgrep over the folder.  Each with a pattern that matches
(a ledger label, in about one cell in forty) and one that matches
nothing; interleaved rounds, pinned to the cores given, medians.

Usage: python3 bench/grep.py BUILD [--files N] [--cells N] [--rounds N]
[--cores 0-3]"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

MATCH, MISS = "Rent", "Qzxv"


def load():
    return os.getloadavg()[0]


def timed(command, cores):
    command = ["taskset", "-c", cores, *command] if shutil.which("taskset") else command
    start = time.perf_counter()
    subprocess.run(command, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--cells", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cores", default="0-3")
    args = parser.parse_args()
    sc5view = os.path.join(args.build, "sc5view")
    generate = os.path.join(args.build, "bench", "generate")
    work = tempfile.mkdtemp(prefix="sc5grep-bench.")
    try:
        archive = os.path.join(work, "archive")
        os.makedirs(archive)
        files = []
        for i in range(args.files):
            path = os.path.join(archive, f"ledger{i:04d}.sc5")
            # A cell count of each file's own, so that the files differ.
            subprocess.run([generate, "dense", str(args.cells + i % 97), path], check=True)
            files.append(path)
        exports = os.path.join(work, "csv")
        shell = (f"rm -rf {exports} && {sc5view} -q -j 4 -t csv -o {exports}/ {archive}/*.sc5 "
                 f"&& rg -c -- {{}} {exports}")
        programs = {
            "grep match": [sc5view, "grep", MATCH, archive],
            "grep miss": [sc5view, "grep", MISS, archive],
            "csv+rg match": ["sh", "-c", shell.format(MATCH)],
            "csv+rg miss": ["sh", "-c", shell.format(MISS)],
        }
        found = subprocess.run([sc5view, "grep", "-c", MATCH, archive], capture_output=True)
        cells = sum(int(line.rsplit(b":", 1)[1]) for line in found.stdout.splitlines())
        missed = subprocess.run([sc5view, "grep", MISS, archive], capture_output=True)
        assert missed.returncode == 1 and cells > 0
        print(f"{args.files} files of {args.cells}+ cells, {cells} cells match {MATCH!r}; "
              f"{args.rounds} interleaved rounds on cores {args.cores}, medians; "
              f"load {load():.2f} at the start")
        times = {name: [] for name in programs}
        for name, command in programs.items():  # one round unmeasured, to warm the cache
            timed(command, args.cores)
        for _ in range(args.rounds):
            for name, command in programs.items():
                times[name].append(timed(command, args.cores))
        medians = {name: statistics.median(t) for name, t in times.items()}
        for name, seconds in medians.items():
            print(f"  {name:13s} {seconds:.3f} s  (min {min(times[name]):.3f}, "
                  f"max {max(times[name]):.3f})")
        print(f"  grep is {medians['csv+rg match'] / medians['grep match']:.2f}x faster than "
              f"csv+rg on a match, {medians['csv+rg miss'] / medians['grep miss']:.2f}x on a miss; "
              f"a miss costs {medians['grep miss'] / medians['grep match']:.2f}x a match")
        print(f"  load {load():.2f} at the end")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
