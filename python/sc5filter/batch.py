"""Batch conversion of many SuperCalc 5 files on a Dask cluster.

    python3 -m sc5filter.batch -t csv -t xlsx -o out/ archive/
    python3 -m sc5filter.batch --scheduler tcp://head:8786 -t jsonl -o /data/out '/data/in/**/*.sc5'

Each input is read and converted on a worker exactly as `sc5view -t FORMAT
-o DIR/` converts it (the same conversion and the same planner, compiled
into this package, so the batch takes and refuses every option as sc5view
does), its outputs written under a temporary name and renamed into place
once complete.  Inputs are folders (walked for *.sc5 in any case), glob
patterns (** reaches into subfolders) or files, and with --list a file
naming one input a line; links are followed once, a folder reached again
(a loop) left out.  A link named as an input (*.sc5) that leads nowhere or
to itself, and a folder that cannot be read, are failed inputs with their
reason.  Outputs keep the inputs' folders below the output
folder, relative to the folder given or to the inputs' common folder.
Two inputs whose outputs would take the same names are found before any
work: the first keeps them, the other is refused, naming both.

A bad file is recorded and the batch goes on.  The manifest (JSON lines,
MANIFEST.jsonl in the output folder unless --manifest says otherwise) has a
line per input: input, size, mtime, sha256, sheets, cells, status
("converted", "truncated", "failed", "skipped"), error, seconds, and its
outputs, each with its format, path, size, sha256 and the options it was
made with.  A later run decides per output: an input is skipped only when
every output this run asks for is there as recorded (where its outputs go,
at its size, and read again to its SHA-256), made from the same input
(size, modification time and SHA-256) with the same options; otherwise
only the outputs missing or not as recorded are made, and the latter are
said.  Each run names its temporary files by its own id (.sc5-ID-XXXXXX)
and removes only those its workers left.  Ctrl-C ends the run with one
line, and the next run reads every record it left and goes on.

Without --scheduler (or DASK_SCHEDULER_ADDRESS) a LocalCluster of worker
processes runs here: --workers of them, by default one for each CPU this
process may use (its affinity mask within its CPU quota, as sc5view counts
them for -j).  On many
machines: start `dask scheduler` on one, `dask worker tcp://HEAD:8786
--nthreads 1` on each (with this package installed and the inputs and
outputs on a shared file system), and point --scheduler at the scheduler
(or --scheduler-file at the file `dask scheduler --scheduler-file` wrote).
A worker that dies has its work given to another one, --retries times.
Installed, the batch is also the command sc5filter-batch.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import os
import re
import sys
import time
import uuid
from typing import Any, Callable, Iterable, Optional

from . import _manifest, _sc5filter
from ._ctrl_c import CtrlC
from ._dispatch import MissingPackage, convert_all, failed, need_dask, start_worker_server
from ._inputs import Input, find
from ._manifest import Journal, ManifestError, Record
from ._tasks import Item

# The options of a conversion as sc5view takes them, with their defaults:
# the compiled half's option table, one thread a conversion (a worker a core).
CONVERSION_OPTIONS: dict[str, Any] = {
    option["keyword"]: option["default"] for option in _sc5filter.OPTIONS
    if option["keyword"] != "threads"}
THREADS_HELP = "threads for one file's conversion (1 by default: a worker a core)"


def temporaries_of(run_id: str) -> re.Pattern[str]:
    """The names of the temporary files a run's conversions write beside
    their outputs: the project's prefix, the run's id, mkstemp's six
    characters."""
    return re.compile(rf"\.sc5-{re.escape(run_id)}-[A-Za-z0-9]{{6}}")


Report = Callable[[Record, dict[str, int]], None]


class Interrupted(KeyboardInterrupt):
    """Ctrl-C stopped a run; `counts` says what it did first.  Every record
    is in the manifest, and the next run goes on from there."""

    def __init__(self, counts: dict[str, Any]):
        super().__init__()
        self.counts = counts


def check(formats: Iterable[str], output: str, options: dict[str, Any]) -> None:
    """Raises ValueError with sc5view's message when sc5view would refuse
    to convert to one of the formats with these options (its usage errors)."""
    for fmt in formats:
        if fmt not in _sc5filter.FORMATS:
            raise ValueError(f"unknown format {fmt!r} (one of {', '.join(_sc5filter.FORMATS)})")
        problem = _sc5filter.plan(fmt, os.fsencode(output), options)
        if problem is not None:
            raise ValueError(problem)


def _stem(path: str) -> str:
    return os.path.splitext(os.path.basename(path))[0]


def _identity(path: str, known: Optional[Record]) -> Optional[tuple[int, int, str]]:
    """(size, mtime, SHA-256) of an input, hashed only when its size and
    time are those of the record (else it changed anyway); None when it
    cannot be read."""
    try:
        info = os.stat(path)
        if known is None or (known.get("size"), known.get("mtime")) != (info.st_size,
                                                                          info.st_mtime_ns):
            return (info.st_size, info.st_mtime_ns, "")
        return (info.st_size, info.st_mtime_ns, _manifest.sha256(path))
    except OSError:
        return None


def _sweep(folders: Iterable[str], run_id: str) -> int:
    """Removes the temporary files this run's conversions left in the
    folders (by a worker that died while writing); how many.  Those of
    another run, which may be writing them now, are not this run's."""
    swept = 0
    own = temporaries_of(run_id)
    for folder in folders:
        try:
            with os.scandir(folder) as listing:
                for entry in listing:
                    if own.fullmatch(entry.name) and entry.is_file(follow_symlinks=False):
                        os.unlink(entry.path)
                        swept += 1
        except OSError:
            continue
    return swept


def run(sources: Iterable[str], output: str, formats: Iterable[str] = ("csv",), *,
        lists: Iterable[str] = (), scheduler: Optional[str] = None,
        scheduler_file: Optional[str] = None, workers: Optional[int] = None, retries: int = 3, manifest: Optional[str] = None,
        module: Optional[str] = None, threads: int = 1, report: Optional[Report] = None,
        started: Optional[Callable[[Optional[str]], None]] = None,
        **options: Any) -> dict[str, Any]:
    """Converts every input to every format; returns the counts by status,
    with "inputs", "workers" (of the cluster, 0 when every input was made
    before), "swept" (temporary files removed) and "seconds".  options: sc5view's
    conversion options by their Python names (CONVERSION_OPTIONS).
    The cluster is the scheduler at `scheduler` or named in `scheduler_file`
    (as `dask scheduler --scheduler-file` writes it), else a LocalCluster.
    An earlier output found not as recorded is made again, and the record
    says why under "mismatch"; "mismatched" counts them.
    `report` is told of each input as it is recorded, `started` of the
    dashboard's address (or None) once the cluster is up.  Ctrl-C raises
    Interrupted once the manifest holds every record."""
    unknown = set(options) - set(CONVERSION_OPTIONS)
    if unknown:
        raise TypeError(f"unknown conversion options: {', '.join(sorted(unknown))}")
    conversion = dict(CONVERSION_OPTIONS, **options)
    sheets = conversion["sheets"]  # a list, or one number or text ("1,3")
    sheets = [sheets] if isinstance(sheets, (str, int)) else sheets
    conversion["sheets"] = [str(s) for s in sheets]
    formats = list(dict.fromkeys(formats))
    check(formats, output, dict(conversion, threads=threads))
    module = os.path.abspath(module) if module else None
    if not scheduler_file:
        scheduler = scheduler or os.environ.get("DASK_SCHEDULER_ADDRESS") or None
    clock = time.monotonic()
    run_id = uuid.uuid4().hex[:16]  # names its tasks and its temporary files
    root = os.path.abspath(output)
    manifest = manifest or os.path.join(root, "MANIFEST.jsonl")
    need_dask()
    earlier = _manifest.read(manifest)
    if not scheduler and not scheduler_file:
        start_worker_server()
    inputs = find(sources, lists)
    journal = Journal(manifest, earlier)
    counts: dict[str, Any] = dict.fromkeys(_manifest.STATUSES, 0)
    counts.update(inputs=len(inputs), workers=0, mismatched=0)
    carried: dict[str, list[Record]] = {}
    # Why an earlier output of an input is made again: not as recorded.
    mismatched: dict[str, list[str]] = {}

    def record(entry: Record) -> None:
        kept = carried.get(entry["input"])
        if kept:
            entry = dict(entry, outputs=kept + entry["outputs"])
        if entry["input"] in mismatched:
            entry = dict(entry, mismatch=mismatched[entry["input"]])
            counts["mismatched"] += 1
        journal.add(entry)
        counts[entry["status"]] += 1
        if report is not None:
            report(entry, counts)

    # Whose outputs a folder's names are: the input that owns them keeps them
    # (the first of a stem; a stem before a further sheet's or page's suffix).
    folders: dict[str, str] = {}
    for found in inputs:
        folders[found.path] = os.path.normpath(os.path.join(root, found.folder))
    # What could not be read while looking for inputs failed already.
    refused: dict[str, str] = {found.path: found.error for found in inputs
                               if found.error is not None}
    readable = [found for found in inputs if found.error is None]
    owners = _sc5filter.name_owners(
        [os.fsencode(os.path.join(folders[found.path], _stem(found.path))) for found in readable],
        formats)
    refused.update({
        found.path: f"{found.path}: its outputs would take the names of those of "
                    f"{readable[owner].path}"
        for found, owner in zip(readable, owners) if owner >= 0})

    # What each input still needs: the formats whose outputs are not there
    # as recorded, made from it as it is with these options.
    def needs(found: Input) -> tuple[Input, Optional[tuple[int, int, str]], list[str],
                                     list[Record]]:
        known = earlier.get(found.path)
        identity = _identity(found.path, known)
        wanted = []
        for fmt in formats:
            made, mismatch = _manifest.outputs_made(known, identity, fmt, conversion,
                                                    folders[found.path], _stem(found.path),
                                                    _sc5filter.FORMATS[fmt])
            if made is None:
                wanted.append(fmt)
            if mismatch is not None:
                mismatched.setdefault(found.path, []).append(mismatch)
        # The outputs an earlier run made of it as it is, in formats not made
        # again now, stay its outputs.
        kept = [o for o in known["outputs"] if o.get("format") not in wanted] \
            if known is not None and _manifest.same_input(known, identity) else []
        return found, identity, wanted, kept

    pending: list[tuple[Item, int]] = []
    interrupted = False
    with CtrlC() as ctrl_c:
        try:
            with concurrent.futures.ThreadPoolExecutor(min(32, _sc5filter.usable_cpus())) as pool:
                planned = list(pool.map(needs, [i for i in readable if i.path not in refused]))
            for path, message in refused.items():
                record(failed(path, message))
            for found, identity, wanted, kept in planned:
                if not wanted:
                    kept_record = {k: v for k, v in earlier[found.path].items()
                                   if k != "mismatch"}
                    record(dict(kept_record, status="skipped", seconds=0.0))
                    continue
                carried[found.path] = kept
                pending.append(((found.path, folders[found.path], wanted),
                                identity[0] if identity is not None else 0))
            ctrl_c.check()
            if pending:
                counts["workers"] = convert_all(
                    pending, scheduler=scheduler, scheduler_file=scheduler_file,
                    workers=workers,
                    options=dict(conversion, threads=threads), module=module, retries=retries,
                    run_id=run_id,
                    record=record, started=started, ctrl_c=ctrl_c)
        except KeyboardInterrupt:
            interrupted = True
        finally:
            counts["swept"] = _sweep(set(folders.values()), run_id)
            journal.finish()
            counts["seconds"] = round(time.monotonic() - clock, 3)
    if interrupted:
        counts["left"] = len(inputs) - sum(counts[s] for s in _manifest.STATUSES)
        raise Interrupted(counts)
    return counts


class _Progress:
    """A line on a terminal that says how far the run is, redrawn at most
    five times a second, and cleared before any other line is written."""

    def __init__(self, stream: Any):
        self.stream = stream
        self.started = time.monotonic()
        self.drawn = 0.0
        self.shown = False

    def update(self, counts: dict[str, int]) -> None:
        now = time.monotonic()
        if now - self.drawn < 0.2:
            return
        self.drawn = now
        self.stream.write(f"\r{self.line(counts, now - self.started)}\x1b[K")
        self.stream.flush()
        self.shown = True

    @staticmethod
    def line(counts: dict[str, int], seconds: float) -> str:
        """The progress line: files done of all, percent, failures, the rate
        of the files converted so far and the time left at that rate (those
        made before, skipped, cost nothing and are left out of the rate)."""
        done = sum(counts[s] for s in _manifest.STATUSES)
        total = counts["inputs"]
        worked = done - counts["skipped"]
        rate = worked / max(seconds, 1e-9)
        failed = counts["failed"] + counts["truncated"]
        percent = 100 * done // total if total else 100
        if done >= total:
            left = "0 s left"
        elif worked == 0:
            left = "time left unknown"
        else:
            seconds_left = round((total - done) / rate)
            left = (f"{seconds_left // 3600}:{seconds_left // 60 % 60:02d}:"
                    f"{seconds_left % 60:02d} left" if seconds_left >= 3600 else
                    f"{seconds_left // 60}:{seconds_left % 60:02d} left" if seconds_left >= 60
                    else f"{seconds_left} s left")
        return (f"sc5filter.batch: {done} of {total} files ({percent}%)"
                f"{f', {failed} failed' if failed else ''}, {rate:.1f} files/s, {left}")

    def clear(self) -> None:
        if self.shown:
            self.stream.write("\r\x1b[K")
            self.stream.flush()
            self.shown = False


def terminal_safe(text: str) -> str:
    """The text as a terminal may be shown it: a file name's bytes that are
    no UTF-8 (held as surrogates) and every control written \\xHH."""
    try:
        data = text.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:  # a surrogate no file name's byte gave
        data = text.encode("utf-8", "surrogatepass")
    return _sc5filter.terminal_safe(data)


def _add_conversion_options(parser: argparse.ArgumentParser) -> None:
    """The conversion's options, each from its row of the option table:
    checked by the conversion's planner, which refuses what sc5view
    refuses in sc5view's words."""
    for option in _sc5filter.OPTIONS:
        names = [option["short"], option["name"]] if option["short"] else [option["name"]]
        keyword, kind = option["keyword"], option["kind"]
        text = option["help"].replace("%", "%%")  # argparse formats its help with %
        default = option["default"]
        if keyword == "threads":
            text, default = THREADS_HELP, 1
        if kind == "flag":
            parser.add_argument(*names, dest=keyword, action="store_true", help=text)
        elif kind == "list":
            parser.add_argument(*names, dest=keyword, action="append", default=[], help=text)
        else:
            parser.add_argument(*names, dest=keyword, default=default, help=text,
                                type=int if kind == "number" else str)


def _program() -> str:
    """The batch's name in its messages: the console command's when run as
    it, else how the module is run."""
    command = os.path.basename(sys.argv[0]) if sys.argv and sys.argv[0] else ""
    return command if command == "sc5filter-batch" else "python3 -m sc5filter.batch"


def main(argv: Optional[list[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog=_program(),
        description="Convert many SuperCalc 5 files on a Dask cluster, as sc5view -o DIR/ would.")
    parser.add_argument("inputs", nargs="*", help="folders, glob patterns or files")
    parser.add_argument("-t", "--to", action="append", dest="formats",
                        choices=list(_sc5filter.FORMATS),
                        help="output format (repeatable; csv by default)")
    parser.add_argument("-o", "--output", required=True, help="output folder")
    parser.add_argument("--list", action="append", default=[],
                        help="a file naming one input a line")
    _add_conversion_options(parser)
    parser.add_argument("--scheduler",
                        help="address of a Dask scheduler (tcp://HOST:8786; else "
                             "DASK_SCHEDULER_ADDRESS, else a LocalCluster here)")
    parser.add_argument("--scheduler-file",
                        help="the file `dask scheduler --scheduler-file` wrote, naming the "
                             "scheduler (instead of --scheduler)")
    parser.add_argument("--version", action="version",
                        version=f"%(prog)s {_sc5filter.__version__}")
    parser.add_argument("--workers", type=int,
                        help="worker processes of the LocalCluster (as many as this process "
                             "may use CPUs by default)")
    parser.add_argument("--retries", type=int, default=3,
                        help="times a task whose worker died is given again (3)")
    parser.add_argument("--manifest", help="manifest file (OUTPUT/MANIFEST.jsonl by default)")
    parser.add_argument("--module", help="the filter module to load")
    parser.add_argument("-q", "--quiet", action="store_true",
                        help="no progress line, no line per failed file")
    # "--sheet 1 3" is two sheets, as sc5view takes it.
    args = parser.parse_args(_sc5filter.continue_lists(sys.argv[1:] if argv is None else argv))
    if not args.inputs and not args.list:
        parser.error("no inputs given")
    if args.workers is not None and args.workers < 1:
        parser.error("--workers takes a number from 1")
    if args.retries < 0:
        parser.error("--retries takes a number from 0")
    if args.scheduler and args.scheduler_file:
        parser.error("--scheduler and --scheduler-file name the scheduler twice: give one")
    options = {keyword: getattr(args, keyword) for keyword in CONVERSION_OPTIONS}
    if options["delimiter"] == "\\t":  # as earlier runs recorded it in the manifest
        options["delimiter"] = "\t"
    formats = args.formats or ["csv"]
    try:  # what sc5view refuses is a usage error here too
        check(formats, args.output, dict(options, threads=args.threads))
    except ValueError as refused:
        parser.error(str(refused))

    progress = _Progress(sys.stderr) if sys.stderr.isatty() and not args.quiet else None

    def say(line: str) -> None:
        if progress is not None:
            progress.clear()
        print(f"sc5filter.batch: {terminal_safe(line)}", file=sys.stderr, flush=True)

    def report(entry: Record, counts: dict[str, int]) -> None:
        if not args.quiet:
            for mismatch in entry.get("mismatch", ()):
                say(f"{mismatch}: made again")
        if entry["status"] in ("failed", "truncated") and not args.quiet:
            say(entry["error"])
        if progress is not None:
            progress.update(counts)

    def started(dashboard: Optional[str]) -> None:
        if dashboard is not None and not args.quiet:
            say(f"dashboard at {dashboard}")

    try:
        counts = run(args.inputs, args.output, formats, lists=args.list,
                     scheduler=args.scheduler, scheduler_file=args.scheduler_file,
                     workers=args.workers, retries=args.retries,
                     manifest=args.manifest, module=args.module, threads=args.threads,
                     report=report, started=started, **options)
    except (ManifestError, MissingPackage) as refused:
        say(str(refused))
        return 1
    except Interrupted as stop:
        c = stop.counts
        say(f"interrupted: {c['converted']} converted, {c['truncated']} truncated, "
            f"{c['failed']} failed, {c['skipped']} skipped, {c['left']} left to the next run")
        return 130
    except KeyboardInterrupt:  # before the run began its manifest
        say("interrupted before any input was converted")
        return 130
    if progress is not None:
        progress.clear()
    on = f" on {counts['workers']} workers" if counts["workers"] else ""
    again = (f", {counts['mismatched']} made again (not as recorded)" if counts["mismatched"]
             else "")
    print(f"sc5filter.batch: {counts['converted']} converted, {counts['truncated']} truncated, "
          f"{counts['failed']} failed, {counts['skipped']} skipped{again} in "
          f"{counts['seconds']} s{on}", file=sys.stderr)
    return 1 if counts["failed"] or counts["truncated"] else 0


if __name__ == "__main__":
    sys.exit(main())
