#!/usr/bin/env python3
"""ODS against XLSX in one run, as ratios: on a generated ledger (7.5 M
cells unless told), in interleaved rounds (medians), pinned to CORES cores
from the first (or from FIRST_CORE): sc5view -t xlsx and -t ods, each to
/dev/null and to a file, with --compression small too, with the peak
memory of each and the sizes of the files.

usage: bench/ods.py BUILD_DIR [--cells N] [--rounds R] [--cores C] [--first-core F]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from convert import interleaved, load, stored_cells  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--cells", type=int, default=7_500_000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cores", type=int, default=min(4, len(os.sched_getaffinity(0))))
    parser.add_argument("--first-core", type=int, default=0)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    sc5view = os.path.join(build, "sc5view")
    allowed = len(os.sched_getaffinity(0))
    pinned = shutil.which("taskset") and args.cores < allowed
    cores = f"{args.first_core}-{args.first_core + args.cores - 1}" if pinned else ""
    print(f"{os.cpu_count()} cores ({allowed} allowed), pinned to {cores or 'all'}; {args.rounds} "
          f"interleaved rounds, medians; load {load():.2f} at the start")
    work = tempfile.mkdtemp(prefix="sc5bench-")
    try:
        file = os.path.join(work, "ledger.sc5")
        subprocess.run([os.path.join(build, "bench", "generate"), "dense", str(args.cells), file], check=True)
        stored = stored_cells(build, file)
        programs = {}
        for fmt in ("xlsx", "ods"):
            for setting in ("fast", "small"):
                for where in ("/dev/null", os.path.join(work, f"out-{setting}.{fmt}")):
                    name = f"{fmt} {setting}" + (" to a file" if where != "/dev/null" else "")
                    programs[name] = [sc5view, "-q", "-t", fmt, "--compression", setting, "-o", where, file]
        medians, peaks = interleaved(programs, args.rounds, cores)
        print(f"\n{args.cells} cells ({stored} stored), {os.path.getsize(file) / 1e6:.1f} MB, "
              f"load {load():.2f} at the end")
        print(f"  {'':26} {'seconds':>8} {'M cells/s':>10} {'peak MB':>8}")
        for name, seconds in medians.items():
            print(f"  {name:26} {seconds:8.3f} {stored / seconds / 1e6:10.2f} {peaks[name] / 1024:8.1f}")
        for setting in ("fast", "small"):
            for suffix in ("", " to a file"):
                ods, xlsx = medians[f"ods {setting}{suffix}"], medians[f"xlsx {setting}{suffix}"]
                print(f"  ods {setting}{suffix}: {ods / xlsx:.2f}x the xlsx time")
            sizes = {fmt: os.path.getsize(os.path.join(work, f"out-{setting}.{fmt}")) for fmt in ("xlsx", "ods")}
            print(f"  {setting}: ods {sizes['ods'] / 1e6:.1f} MB, xlsx {sizes['xlsx'] / 1e6:.1f} MB "
                  f"({sizes['ods'] / sizes['xlsx']:.2f}x)")
        print(f"  highest peak memory of ods: {max(peaks[n] for n in peaks if n.startswith('ods')) / 1024:.1f} MB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
