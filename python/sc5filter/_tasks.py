"""The batch's work on a worker: a few inputs converted one after another,
each as `sc5view -t FORMAT -o DIR/` converts it, and described for the
manifest with the fixity of its input and outputs.

A worker that dies takes its task with it, and the scheduler gives the
task to another worker.  So that an input is not converted twice, the
inputs done are told to the scheduler as events under the task's own
topic, an event for those done in about EVENT_SECONDS (a scheduler event
a small file would cost as much as its conversion); a task given again
reads its topic first and describes the inputs done before from their
outputs instead of converting them again.  A worker that dies loses at
most the inputs done since its last event, which are converted again."""

from __future__ import annotations

import concurrent.futures
import json
import os
import time
from typing import Any, Optional

from . import _sc5filter
from ._manifest import Record, sha256
from ._module import module_path

# One item of a task: input, output folder, formats.
Item = tuple[str, str, list[str]]
# The inputs done are told to the scheduler once this much time has passed
# since it was last told, or once this many are untold.
EVENT_SECONDS = 0.02
EVENT_INPUTS = 32


def _made(directory: str, stem: str, fmt: str,
          sheets: Optional[list[int]]) -> dict[str, tuple[int, int]]:
    """The files a conversion of `stem` to `fmt` makes in `directory`, by
    inode and time (an output put in place is a new inode): the first
    output, each further sheet's (those of `sheets`, else from the second
    on as far as they go) and each one's further pages, named as the
    compiled half names them."""
    base = os.path.join(directory, stem)
    found = {}

    def stamp(sheet: int, page: int) -> bool:
        path = _sc5filter.output_path(os.fsencode(base), fmt, sheet, page)
        if path is None:
            return False
        try:
            info = os.lstat(path)
        except OSError:
            return False
        found[path] = (info.st_ino, info.st_mtime_ns)
        return True

    def pages(sheet: int) -> bool:
        if not stamp(sheet, 1):
            return False
        page = 2
        while stamp(sheet, page):
            page += 1
        return True

    pages(1)  # the output of a format that keeps every sheet in it
    if sheets is not None:
        for sheet in sheets:
            pages(sheet)
    else:
        sheet = 2
        while pages(sheet):
            sheet += 1
    return found


_HASHING: Optional[concurrent.futures.ThreadPoolExecutor] = None


def _hash(path: str) -> concurrent.futures.Future[str]:
    """The SHA-256 of a file, taken on a thread of its own while the next
    conversion runs (both leave the interpreter lock)."""
    global _HASHING
    if _HASHING is None:
        _HASHING = concurrent.futures.ThreadPoolExecutor(2, thread_name_prefix="sc5filter-hash")
    return _HASHING.submit(sha256, path)


def _output(path: str, fmt: str, options: dict[str, Any]) -> Record:
    """An output as the manifest keeps it; its SHA-256 comes (see _hashed)."""
    return {"format": fmt, "path": path, "size": os.stat(path).st_size, "sha256": _hash(path),
            "options": options}


def _hashed(record: Record) -> Record:
    """The record with its outputs' SHA-256 taken; failed if one cannot be."""
    try:
        for output in record["outputs"]:
            if isinstance(output["sha256"], concurrent.futures.Future):
                output["sha256"] = output["sha256"].result()
    except OSError as error:
        record["status"], record["error"] = "failed", f"{type(error).__name__}: {error}"
        record["outputs"] = [o for o in record["outputs"] if isinstance(o["sha256"], str)]
    return record


def _sheet_numbers(options: dict[str, Any]) -> Optional[list[int]]:
    """The numbers (from 1) of the sheets --sheet picks, or None for all."""
    picked = _sc5filter.sheet_list([str(s) for s in options.get("sheets", ())])
    return [index + 1 for index in picked] if picked else None


def convert_one(path: str, directory: str, formats: list[str], options: dict[str, Any],
                module: Optional[str], run_id: str = "") -> Record:
    """Converts one input to each format and describes what came of it;
    a bad file is described, never raised.  A conversion that fails yet put
    its outputs in place read a file cut short: its outputs hold what the
    file holds, as sc5view leaves them, and it is "truncated"."""
    started = time.monotonic()
    # Threads change how fast, never what: the outputs' options leave them out.
    made_with = {key: value for key, value in options.items() if key != "threads"}
    record: Record = {"input": path, "size": None, "mtime": None, "sha256": None, "cells": None,
                      "outputs": [], "status": "failed", "error": None}
    try:
        info = os.stat(path)
        record["size"], record["mtime"] = info.st_size, info.st_mtime_ns
        digest = _hash(path)
        os.makedirs(directory, exist_ok=True)
        stem = os.path.splitext(os.path.basename(path))[0]
        sheets = _sheet_numbers(options)
        errors: list[str] = []
        cut = False
        for fmt in formats:
            before = _made(directory, stem, fmt, sheets)
            ok, said, cells = _sc5filter.convert(os.fsencode(path), os.fsencode(directory), fmt,
                                                 module_path(module), options, run_id)
            errors += [message for message in said if message not in errors]
            made = [p for p, stamp in sorted(_made(directory, stem, fmt, sheets).items())
                    if before.get(p) != stamp]
            if ok or made:
                cut = cut or not ok
                record["cells"] = cells
                record["outputs"] += [_output(p, fmt, made_with) for p in made]
        record["error"] = "; ".join(errors) or None
        record["status"] = "converted" if not errors else "truncated" if cut else "failed"
        record["sha256"] = digest.result()
    except Exception as error:  # any failure is this file's, never the batch's
        record["error"] = f"{type(error).__name__}: {error}"
    record["seconds"] = round(time.monotonic() - started, 6)
    return record


def described_again(marked: Record, options: dict[str, Any]) -> Record:
    """The record of an input an earlier run of the task converted, from
    what it told the scheduler and its outputs as they are."""
    record = dict(marked)
    try:
        record["outputs"] = [_output(o["path"], o["format"], options) for o in marked["outputs"]]
    except OSError as error:
        record["status"], record["error"] = "failed", f"{type(error).__name__}: {error}"
        record["outputs"] = []
    return _hashed(record)


def _worker_and_client() -> tuple[Any, Any]:
    """The dask worker running this task and its client, or Nones when it
    runs elsewhere."""
    try:
        from distributed import get_client, get_worker

        return get_worker(), get_client()
    except (ImportError, ValueError):
        return None, None


def told(events: Any) -> dict[int, Record]:
    """The inputs of a task done before, by index, from the events of its
    topic (each a JSON list of [index, record]))."""
    return {index: marked for _, batch in events for index, marked in json.loads(batch)}


def convert_items(items: list[Item], options: dict[str, Any], module: Optional[str],
                  topic: Optional[str], run_id: str = "") -> list[Record]:
    """Converts each item, telling the scheduler of those done under
    `topic` when on a worker; the items an earlier run of this task did
    (given again by the batch, or by the scheduler when its worker died)
    are described, not done again.  The outputs' temporary files carry the
    run's id in their names."""
    worker, client = _worker_and_client() if topic is not None else (None, None)
    done: dict[int, Record] = told(client.get_events(topic)) if client is not None else {}
    records = []
    untold: list[tuple[int, Record]] = []
    last_told = time.monotonic()
    for index, (path, directory, formats) in enumerate(items):
        if index in done:
            made_with = {key: value for key, value in options.items() if key != "threads"}
            records.append(described_again(done[index], made_with))
            continue
        record = convert_one(path, directory, formats, options, module, run_id)
        records.append(record)
        if worker is None:
            continue
        # What is needed to describe it again: its outputs' paths.
        untold.append((index, dict(record, outputs=[{"format": o["format"], "path": o["path"]}
                                                    for o in record["outputs"]])))
        now = time.monotonic()
        if (now - last_told >= EVENT_SECONDS or len(untold) >= EVENT_INPUTS
                or index == len(items) - 1):
            # As JSON, whose \u escapes carry a file name's surrogates (bytes
            # of no UTF-8), which the scheduler's own encoding refuses.
            worker.log_event(topic, json.dumps(untold))
            untold, last_told = [], now
    return [_hashed(record) for record in records]
