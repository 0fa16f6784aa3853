"""Batch conversion of many SuperCalc 5 files on a Dask cluster.

    python3 -m sc5filter.batch -t csv -t xlsx -o out/ archive/
    python3 -m sc5filter.batch --scheduler tcp://head:8786 -t jsonl -o /data/out '/data/in/**/*.sc5'

Each input file is one task, read and converted on one worker exactly as
`sc5view -t FORMAT -o DIR/` converts it (the same conversion, compiled into
this package), its outputs written under a temporary name and renamed into
place once complete.  Inputs are directories (walked for *.sc5 in any
case), glob patterns (** reaches into subdirectories) or files, and with
--list a file naming one input per line.  Outputs keep the inputs' folders
below the output directory, relative to the directory given or to the
inputs' common folder.

A bad file is recorded and the batch goes on.  The manifest (JSON lines,
MANIFEST.jsonl in the output directory unless --manifest says otherwise)
holds one line per input: input, size, mtime, sheets, cells, outputs,
status ("converted", "truncated", "failed", "skipped"), error, seconds.  It
grows in MANIFEST.jsonl.partial while the batch runs and takes its name at
the end; a later run skips every input already converted with the same
size and modification time, so an interrupted archive resumes where it
stopped.

Without --scheduler a LocalCluster of worker processes runs on this machine
(--workers, one per core by default).  On many machines: start `dask
scheduler` on one, `dask worker tcp://HEAD:8786 --nthreads 1` on each (with
this package installed and the inputs and outputs on a shared file
system), and point --scheduler at the scheduler.  Workers run one task per
process thread; one thread a process is best, since workbooks are packed
one at a time in a process.
"""

from __future__ import annotations

import argparse
import glob
import json
import os
import re
import sys
import time
from typing import Iterable, Optional

from . import _sc5filter

# Inputs a later run need not convert again (skipped ones were converted before).
STATUS_DONE = ("converted", "truncated", "skipped")


def find_inputs(sources: Iterable[str], lists: Iterable[str] = ()) -> list:
    """(absolute path, folder relative to its root) for every input named."""
    found = []
    for source in sources:
        if os.path.isdir(source):
            for folder, directories, files in os.walk(source):
                directories.sort()
                for name in sorted(files):
                    if name.lower().endswith(".sc5"):
                        path = os.path.join(folder, name)
                        found.append((path, os.path.relpath(folder, source)))
        else:
            matches = sorted(glob.glob(source, recursive=True)) if glob.has_magic(source) else [source]
            found.extend((path, None) for path in matches if not os.path.isdir(path))
    for listing in lists:
        with open(listing, encoding="utf-8", errors="surrogateescape") as f:
            found.extend((line.rstrip("\n"), None) for line in f if line.strip())
    loose = [path for path, folder in found if folder is None]
    root = os.path.commonpath([os.path.dirname(os.path.abspath(p)) for p in loose]) if loose else ""
    # Absolute, so that workers elsewhere and later runs name them alike.
    return [(os.path.abspath(path), folder if folder is not None
             else os.path.relpath(os.path.dirname(os.path.abspath(path)), root))
            for path, folder in found]


def _outputs(directory: str, stem: str, formats: Iterable[str]) -> list:
    """The files a conversion of `stem` put in `directory`: NAME.ext and the
    further sheets and pages, NAME.sheetN.ext and NAME.pageN.ext."""
    wanted = "|".join(re.escape(_sc5filter.FORMATS[f][0]) for f in formats)
    pattern = re.compile(re.escape(stem) + r"(\.(sheet|page)\d+)?(" + wanted + ")")
    try:
        names = os.listdir(directory)
    except OSError:
        return []
    return sorted(os.path.join(directory, n) for n in names if pattern.fullmatch(n))


def convert_one(path: str, output: str, formats: list, options: dict) -> dict:
    """Converts one input (on a worker) and describes what came of it."""
    import warnings

    from ._workbook import NotSuperCalc5Error, _module_path, open as open_workbook

    started = time.monotonic()
    record = {"input": path, "size": None, "mtime": None, "sheets": None, "cells": None,
              "outputs": [], "status": "failed", "error": None}
    try:
        info = os.stat(path)
        record["size"], record["mtime"] = info.st_size, info.st_mtime_ns
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # a cut file is reported by its conversion
            book = open_workbook(path, options.get("encoding", "cp437"), module=options.get("module"),
                                 strict=False)
        record["sheets"], record["cells"] = len(book.sheets), book.info["cells"]
        os.makedirs(output, exist_ok=True)
        errors = []
        for fmt in formats:
            ok, said = _sc5filter.convert(path, output, fmt, _module_path(options.get("module")),
                                          _request(options))
            if not ok:
                errors += [message for message in said if message not in errors]
        record["outputs"] = _outputs(output, os.path.splitext(os.path.basename(path))[0], formats)
        record["error"] = "; ".join(errors) or None
        # A cut file's outputs hold what it holds, as sc5view leaves them.
        record["status"] = ("converted" if not errors
                            else "truncated" if book.truncated_sheet is not None else "failed")
    except NotSuperCalc5Error as refused:
        record["error"] = str(refused)
    except Exception as error:  # any other failure is this file's, never the batch's
        record["error"] = f"{type(error).__name__}: {error}"
    record["seconds"] = round(time.monotonic() - started, 6)
    return record


def _request(options: dict) -> dict:
    """The conversion's own options (those sc5view takes) of a batch's options."""
    return {key: value for key, value in options.items() if key != "module"}


def check(formats: Iterable[str], output: str, options: dict) -> None:
    """Raises ValueError with sc5view's message when sc5view would refuse
    to convert to one of the formats with these options (its usage errors)."""
    for fmt in formats:
        if fmt not in _sc5filter.FORMATS:
            raise ValueError(f"unknown format {fmt!r} (one of {', '.join(_sc5filter.FORMATS)})")
        problem = _sc5filter.plan(fmt, output, _request(options))
        if problem is not None:
            raise ValueError(problem)


def _done(manifests: Iterable[str]) -> dict:
    """Inputs already converted, by path, from earlier manifests."""
    done = {}
    for manifest in manifests:
        try:
            with open(manifest, encoding="utf-8", errors="surrogateescape") as f:
                for line in f:
                    try:
                        record = json.loads(line)
                    except ValueError:
                        continue  # a line cut by an interruption
                    if record.get("status") in STATUS_DONE:
                        done[record["input"]] = record
                    else:
                        done.pop(record.get("input"), None)
        except FileNotFoundError:
            pass
    return done


def run(sources: Iterable[str], output: str, formats: Iterable[str] = ("csv",), *,
        lists: Iterable[str] = (), scheduler: Optional[str] = None, workers: Optional[int] = None,
        manifest: Optional[str] = None, raw: bool = False, values: bool = False,
        encoding: str = "cp437",
        date_format: str = "", time_format: str = "", sheets: Iterable[str] = (),
        module: Optional[str] = None, in_flight: int = 0, report=None) -> dict:
    """Converts every input to every format; returns the counts by status."""
    from dask.distributed import Client, LocalCluster, as_completed

    formats = list(formats)
    options = {"raw": raw, "values": values, "encoding": encoding, "date_format": date_format,
               "time_format": time_format, "sheets": [str(s) for s in sheets],
               "module": os.path.abspath(module) if module else None}
    check(formats, output, options)
    manifest = manifest or os.path.join(output, "MANIFEST.jsonl")
    partial = manifest + ".partial"
    os.makedirs(os.path.dirname(os.path.abspath(manifest)), exist_ok=True)
    done = _done([manifest, partial])
    counts = {"converted": 0, "truncated": 0, "failed": 0, "skipped": 0}
    started = time.monotonic()
    with open(partial + ".new", "w", encoding="utf-8", errors="surrogateescape") as log:
        def record(entry):
            log.write(json.dumps(entry, ensure_ascii=False) + "\n")
            log.flush()
            counts[entry["status"]] += 1
            if report:
                report(entry, counts)

        pending = []
        for path, folder in find_inputs(sources, lists):
            previous = done.get(path)
            try:
                info = os.stat(path)
                same = previous is not None and previous["size"] == info.st_size \
                    and previous["mtime"] == info.st_mtime_ns
            except OSError:
                same = False
            if same:
                record(dict(previous, status="skipped", seconds=0.0))
            else:
                pending.append((path, os.path.normpath(os.path.join(os.path.abspath(output), folder))))
        if pending:
            cluster = None
            if scheduler:
                client = Client(scheduler)
            else:
                cluster = LocalCluster(n_workers=workers or os.cpu_count() or 1,
                                       threads_per_worker=1, processes=True,
                                       dashboard_address=None)
                client = Client(cluster)
            try:
                # A bounded number of tasks in flight, so that a million
                # inputs never sit on the scheduler at once.
                limit = in_flight or max(64, 8 * len(client.nthreads()))
                queue = iter(pending)
                futures = as_completed()
                submitted = {}

                def submit():
                    for path, folder in queue:
                        future = client.submit(convert_one, path, folder, formats, options,
                                               pure=False)
                        submitted[future] = path
                        futures.add(future)
                        return True
                    return False

                for _ in range(limit):
                    if not submit():
                        break
                for future in futures:
                    path = submitted.pop(future)
                    try:
                        entry = future.result()
                    except Exception as error:  # a worker lost with the task
                        entry = {"input": path, "size": None, "mtime": None, "sheets": None,
                                 "cells": None, "outputs": [], "status": "failed",
                                 "error": f"{type(error).__name__}: {error}", "seconds": None}
                    record(entry)
                    submit()
            finally:
                client.close()
                if cluster is not None:
                    cluster.close()
    os.replace(partial + ".new", partial)
    os.replace(partial, manifest)
    counts["seconds"] = round(time.monotonic() - started, 3)
    return counts


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m sc5filter.batch",
        description="Convert many SuperCalc 5 files on a Dask cluster, as sc5view -o DIR/ would.")
    parser.add_argument("inputs", nargs="*", help="directories, glob patterns or files")
    parser.add_argument("-t", "--to", action="append", dest="formats",
                        choices=list(_sc5filter.FORMATS), help="output format (repeatable; csv by default)")
    parser.add_argument("-o", "--output", required=True, help="output directory")
    parser.add_argument("--list", action="append", default=[], help="a file naming one input per line")
    parser.add_argument("--scheduler", help="address of a Dask scheduler (tcp://HOST:8786)")
    parser.add_argument("--workers", type=int, help="worker processes of the local cluster")
    parser.add_argument("--manifest", help="manifest file (OUTPUT/MANIFEST.jsonl by default)")
    parser.add_argument("--sheet", action="append", default=[], dest="sheets",
                        help="only this sheet: its number from 1 or its name, Sheet2 (repeatable)")
    parser.add_argument("--raw", action="store_true", help="values as stored (dates as serials)")
    parser.add_argument("--values", action="store_true",
                        help="numbers as stored, dates and times as dates")
    parser.add_argument("--encoding", default="cp437", choices=list(_sc5filter.ENCODINGS))
    parser.add_argument("--date-format", default="", help="strftime pattern for dates")
    parser.add_argument("--time-format", default="", help="strftime pattern for times of day")
    parser.add_argument("--module", help="the filter module to load")
    parser.add_argument("-q", "--quiet", action="store_true", help="no line per failed file")
    args = parser.parse_args(argv)
    if not args.inputs and not args.list:
        parser.error("no inputs given")
    try:  # what sc5view refuses is a usage error here too
        check(args.formats or ["csv"], args.output,
              {"raw": args.raw, "values": args.values, "encoding": args.encoding,
               "date_format": args.date_format,
               "time_format": args.time_format, "sheets": args.sheets})
    except ValueError as refused:
        parser.error(str(refused))

    def report(entry, counts):
        if entry["status"] in ("failed", "truncated") and not args.quiet:
            print(f"sc5filter.batch: {entry['error']}", file=sys.stderr)

    counts = run(args.inputs, args.output, args.formats or ["csv"], lists=args.list,
                 scheduler=args.scheduler, workers=args.workers, manifest=args.manifest,
                 raw=args.raw, values=args.values, encoding=args.encoding,
                 date_format=args.date_format,
                 time_format=args.time_format, sheets=args.sheets, module=args.module,
                 report=report)
    print(f"sc5filter.batch: {counts['converted']} converted, {counts['truncated']} truncated, "
          f"{counts['failed']} failed, {counts['skipped']} skipped in {counts['seconds']} s",
          file=sys.stderr)
    return 1 if counts["failed"] or counts["truncated"] else 0


if __name__ == "__main__":
    sys.exit(main())
