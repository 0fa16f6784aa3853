"""The batch's manifest: a JSON line per input with the fixity an archive
keeps (the SHA-256 of the input and of each output), what each output was
made with, and the files a run may leave behind so that the next run reads
them all and goes on where the last one stopped.

While a run goes, each record is appended to MANIFEST.jsonl.partial as it
comes; at the end every record (this run's over the earlier ones) is
written to MANIFEST.jsonl.new, synced, and renamed to MANIFEST.jsonl, and
only then the partial file removed.  A run stopped at any point leaves
records in one of these files, and every one of them is read back."""

from __future__ import annotations

import hashlib
import json
import os
from typing import Any, Optional

Record = dict[str, Any]

# A record's statuses; "skipped" inputs were made in an earlier run.
STATUSES = ("converted", "truncated", "failed", "skipped")


def sha256(path: str) -> str:
    with open(path, "rb") as f:
        digest = hashlib.sha256()
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
        return digest.hexdigest()


def left_by_a_run(manifest: str) -> list[str]:
    """The files a run may leave, the oldest records first: the manifest,
    a new one not yet renamed, the partial file of an earlier version of
    the batch, and the partial file."""
    return [manifest, manifest + ".new", manifest + ".partial.new", manifest + ".partial"]


class ManifestError(Exception):
    """A manifest, or a file a run leaves beside it, that cannot be read or
    written (a folder, say); the message names it and why."""


def _refused(path: str, error: OSError) -> ManifestError:
    return ManifestError(f"{path}: cannot use it as the manifest: {error.strerror or error}")


def read(manifest: str) -> dict[str, Record]:
    """The latest record of every input in the files a run leaves; a line
    cut short by a stop is passed over.  Raises ManifestError when one of
    them is there but cannot be read."""
    records: dict[str, Record] = {}
    for path in left_by_a_run(manifest):
        try:
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                for line in f:
                    try:
                        record = json.loads(line)
                    except ValueError:
                        continue
                    if isinstance(record, dict) and isinstance(record.get("input"), str):
                        records[record["input"]] = record
        except FileNotFoundError:
            pass
        except OSError as error:
            raise _refused(path, error) from None
    return records


def same_input(record: Optional[Record], identity: Optional[tuple[int, int, str]]) -> bool:
    """Whether a record's outputs were made of this very input: its size,
    modification time and SHA-256 alike, in a run that made them."""
    return (record is not None and identity is not None
            and record.get("status") in ("converted", "truncated", "skipped")
            and (record.get("size"), record.get("mtime"), record.get("sha256")) == identity)


def outputs_made(record: Optional[Record], identity: Optional[tuple[int, int, str]], fmt: str,
                 options: dict[str, Any], directory: str, stem: str,
                 extensions: tuple[str, ...]) -> tuple[Optional[list[Record]], Optional[str]]:
    """The outputs in `fmt` that an earlier run made of this very input
    (size, modification time and SHA-256 alike) with these options, when
    every one of them is still there as recorded, else None; and, when
    an output recorded is not as the record says, why.

    Each output is read again and its SHA-256 compared with the record's:
    a byte changed at the same size and time is found, as is a record
    edited (its hash, or a path that is not where this input's outputs go,
    DIRECTORY/STEM.* with one of the format's extensions)."""
    if not same_input(record, identity):
        return None, None
    assert record is not None
    made = [o for o in record.get("outputs", ()) if isinstance(o, dict) and o.get("format") == fmt]
    if not made or any(o.get("options") != options for o in made):
        return None, None
    for output in made:
        path = output.get("path")
        if not isinstance(path, str):
            return None, f"{record['input']}: an output of it in {fmt} has no path recorded"
        name = os.path.basename(path)
        if (os.path.dirname(path) != directory or not name.startswith(stem + ".")
                or not name.endswith(extensions)):
            return None, f"{path}: not where the outputs of {record['input']} go"
        try:
            info = os.stat(path)
            if info.st_size != output.get("size"):
                return None, f"{path}: {info.st_size} bytes, not the {output.get('size')} recorded"
            if sha256(path) != output.get("sha256"):
                return None, f"{path}: its SHA-256 is not the one recorded"
        except FileNotFoundError:
            return None, f"{path}: no longer there"
        except OSError as error:
            return None, f"{path}: cannot read it: {error.strerror or error}"
    return made, None


class Journal:
    """The records of one run: appended as they come, then merged into the
    manifest with those of earlier runs."""

    def __init__(self, manifest: str, earlier: dict[str, Record]):
        self.manifest = manifest
        self.records = dict(earlier)
        try:
            os.makedirs(os.path.dirname(os.path.abspath(manifest)) or ".", exist_ok=True)
            self._partial = open(manifest + ".partial", "a", encoding="utf-8",
                                 errors="surrogateescape")
        except OSError as error:
            raise _refused(error.filename or manifest, error) from None

    def add(self, record: Record) -> None:
        self.records[record["input"]] = record
        self._partial.write(json.dumps(record, ensure_ascii=False) + "\n")
        self._partial.flush()

    def finish(self) -> None:
        """Writes every record to the manifest, in the inputs' order."""
        self._partial.close()
        new = self.manifest + ".new"
        with open(new, "w", encoding="utf-8", errors="surrogateescape") as f:
            for name in sorted(self.records):
                f.write(json.dumps(self.records[name], ensure_ascii=False) + "\n")
            f.flush()
            os.fsync(f.fileno())
        os.replace(new, self.manifest)
        for leftover in left_by_a_run(self.manifest)[1:]:
            try:
                os.unlink(leftover)
            except FileNotFoundError:
                pass

