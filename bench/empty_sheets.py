#!/usr/bin/env python3
"""Declared-full, empty sheets: a file of 255 sheets (4.9 KB) whose only
cell, an empty label at IV32768, stands after 8.4 M empty positions a
sheet, converted in every format against the module alone reading it
(module_bench's emptySheets, one iteration), side by side in interleaved
rounds on one core: medians and each format's ratio to the module alone.
With --before OTHER_BUILD, that build's conversions run in the same rounds
too, marked "(before)", for a change measured against what it changes.

usage: bench/empty_sheets.py BUILD_DIR [--rounds R] [--core C] [--before OTHER_BUILD]"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

FORMATS = ["grid", "csv", "tsv", "json", "jsonl", "html", "xlsx"]


def seconds(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--core", default="0")
    parser.add_argument("--before")
    args = parser.parse_args()
    work = tempfile.mkdtemp()
    try:
        source = os.path.join(work, "empty255.sc5")
        subprocess.run([os.path.join(args.build, "bench", "generate"), "empty", "255", source],
                       check=True)
        pin = ["taskset", "-c", args.core]
        programs = {"module alone": pin + [os.path.join(args.build, "bench", "module_bench"),
                                           "--benchmark_filter=^emptySheets$",
                                           "--benchmark_min_time=0"]}
        builds = [("", args.build)] + ([(" (before)", args.before)] if args.before else [])
        for fmt in FORMATS:
            for mark, build in builds:
                programs[fmt + mark] = pin + [os.path.join(build, "sc5view"), "-q", "-t", fmt,
                                              "--threads", "1", "-o",
                                              os.path.join(work, "out." + fmt), source]
        times = {name: [] for name in programs}
        for _ in range(args.rounds):
            for name, command in programs.items():
                times[name].append(seconds(command))
        module = statistics.median(times["module alone"])
        print(f"{'':23} {'median s':>9} {'x module':>9}")
        for name, taken in times.items():
            median = statistics.median(taken)
            print(f"{name:23} {median:9.2f} {median / module:9.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
