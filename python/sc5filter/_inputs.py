"""Finding the inputs of many files: folders (walked for *.sc5 in any
case), glob patterns (** reaching into subfolders) and files, each with
the folder its outputs keep.  Links are followed once: a folder reached a
second time (a link loop, or two links to one folder) is left out, known
by its device and inode, and a linked subfolder is walked as any other."""

from __future__ import annotations

import fnmatch
import glob
import os
from typing import Iterable, Iterator, NamedTuple


class Input(NamedTuple):
    path: str    # absolute
    folder: str  # relative: where under the output folder its outputs go


def _walk(top: str, depth: int = -1) -> Iterator[tuple[tuple[str, ...], list[str]]]:
    """(names of the folders from top, files there) for top and every
    folder below it, in order, each folder once whatever links lead to it;
    no deeper than `depth` folders below top unless it is negative."""
    try:
        info = os.stat(top)
    except OSError:
        return
    seen = {(info.st_dev, info.st_ino)}
    stack: list[tuple[str, tuple[str, ...]]] = [(top, ())]
    while stack:
        folder, parts = stack.pop()
        try:
            with os.scandir(folder) as listing:
                entries = sorted(listing, key=lambda e: e.name)
        except OSError:
            continue  # unreadable: nothing of it is an input
        files, folders = [], []
        for entry in entries:
            try:
                if entry.is_dir():  # through a link too
                    if 0 <= depth <= len(parts):
                        continue
                    target = entry.stat()
                    key = (target.st_dev, target.st_ino)
                    if key not in seen:
                        seen.add(key)
                        folders.append(entry.name)
                elif entry.is_file():
                    files.append(entry.name)
            except OSError:
                continue  # a link to nowhere
        yield parts, files
        for name in reversed(folders):
            stack.append((os.path.join(folder, name), parts + (name,)))


def _matches(pattern: tuple[str, ...], names: tuple[str, ...]) -> bool:
    """Whether the path names match the pattern's parts as glob matches them:
    "**" any number of folders, a name beginning with "." only a part that
    does."""
    if not pattern:
        return not names
    head, rest = pattern[0], pattern[1:]
    if head == "**":
        if _matches(rest, names):
            return True
        return bool(names) and not names[0].startswith(".") and _matches(pattern, names[1:])
    if not names or (names[0].startswith(".") and not head.startswith(".")):
        return False
    return fnmatch.fnmatchcase(names[0], head) and _matches(rest, names[1:])


def _glob(pattern: str) -> list[str]:
    """The files a glob pattern names, as glob.glob(recursive=True) finds
    them, but through each folder once."""
    parts = pattern.split(os.sep)
    fixed = 0
    while fixed < len(parts) - 1 and not glob.has_magic(parts[fixed]):
        fixed += 1
    root = os.sep.join(parts[:fixed]) or ("/" if pattern.startswith(os.sep) else ".")
    wanted = tuple(p for p in parts[fixed:] if p)
    depth = -1 if "**" in wanted else len(wanted) - 1
    found = []
    for folders, files in _walk(root, depth):
        for name in files:
            if _matches(wanted, folders + (name,)):
                found.append(os.path.join(root, *folders, name) if root != "." else
                             os.path.join(*folders, name))
    return found


def find(sources: Iterable[str], lists: Iterable[str] = ()) -> list[Input]:
    """Every input the sources and the lists (files naming one input a
    line) name, each once.  A folder's inputs keep their folders below it;
    the others (patterns, files, lists) theirs below the folder they share."""
    found: list[tuple[str, str | None]] = []
    for source in sources:
        if os.path.isdir(source):
            for folders, files in _walk(source):
                found.extend((os.path.join(source, *folders, name), os.path.join(".", *folders))
                             for name in files if name.lower().endswith(".sc5"))
        elif glob.has_magic(source):
            found.extend((path, None) for path in _glob(source))
        else:
            found.append((source, None))
    for listing in lists:
        with open(listing, encoding="utf-8", errors="surrogateescape") as f:
            found.extend((line.rstrip("\n"), None) for line in f if line.strip())
    loose = [os.path.dirname(os.path.abspath(p)) for p, folder in found if folder is None]
    root = os.path.commonpath(loose) if loose else ""
    inputs, taken = [], set()
    for path, folder in found:
        # Absolute, so that workers elsewhere and later runs name them alike.
        absolute = os.path.abspath(path)
        if absolute in taken:
            continue
        taken.add(absolute)
        if folder is None:
            folder = os.path.relpath(os.path.dirname(absolute), root)
        inputs.append(Input(absolute, os.path.normpath(folder)))
    return inputs
