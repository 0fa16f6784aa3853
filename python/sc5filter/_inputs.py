"""Finding the inputs of many files: folders (walked for *.sc5 in any
case), glob patterns (** reaching into subfolders) and files, each with
the folder its outputs keep.  Links are followed once: a folder reached a
second time (a link loop, or two links to one folder) is left out, known
by its device and inode, and a linked subfolder is walked as any other.

Nothing found is passed over in silence: a link named as an input that
leads nowhere or to itself, and a folder that cannot be read, are inputs
that failed, with the reason."""

from __future__ import annotations

import fnmatch
import glob
import os
from typing import Iterable, Iterator, NamedTuple, Optional


class Input(NamedTuple):
    path: str    # absolute
    folder: str  # relative: where under the output folder its outputs go
    error: Optional[str] = None  # why it cannot be read, found while looking for inputs


# (names of the folders from the top, files there, problems there): a
# problem is (name, reason), "" naming the folder itself.
Walked = tuple[tuple[str, ...], list[str], list[tuple[str, str]]]


def _why(error: OSError) -> str:
    return error.strerror or str(error)


def _walk(top: str, depth: int = -1) -> Iterator[Walked]:
    """(names of the folders from top, files there, problems there) for
    top and every folder below it, in order, each folder once whatever
    links lead to it; no deeper than `depth` folders below top unless it is
    negative.  The problems are the links there that lead nowhere or to
    themselves, and the folder itself when it cannot be read."""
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
        except OSError as error:
            yield parts, [], [("", f"cannot read this folder: {_why(error)}")]
            continue
        files, folders, problems = [], [], []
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
                elif entry.is_symlink():
                    os.stat(entry.path)  # a link to nowhere raises here
            except OSError as error:
                if entry.is_symlink():
                    problems.append((entry.name, f"a link that cannot be followed: "
                                                 f"{_why(error)}"))
                else:
                    problems.append((entry.name, f"cannot read it: {_why(error)}"))
        yield parts, files, problems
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


def _could_hold(pattern: tuple[str, ...], names: tuple[str, ...]) -> bool:
    """Whether a folder of these names could hold files the pattern names."""
    for index, name in enumerate(names):
        if index >= len(pattern) - 1:
            return False
        if pattern[index] == "**":
            return True
        if not fnmatch.fnmatchcase(name, pattern[index]):
            return False
    return True


def _glob(pattern: str) -> list[tuple[str, Optional[str]]]:
    """The files a glob pattern names, as glob.glob(recursive=True) finds
    them, but through each folder once; each with why it cannot be read when
    it is a link that cannot be followed or a folder that could hold
    them but cannot be read (None for the others)."""
    parts = pattern.split(os.sep)
    fixed = 0
    while fixed < len(parts) - 1 and not glob.has_magic(parts[fixed]):
        fixed += 1
    root = os.sep.join(parts[:fixed]) or ("/" if pattern.startswith(os.sep) else ".")
    wanted = tuple(p for p in parts[fixed:] if p)
    depth = -1 if "**" in wanted else len(wanted) - 1
    found: list[tuple[str, Optional[str]]] = []

    def path(names: tuple[str, ...]) -> str:
        return os.path.join(root, *names) if root != "." else os.path.join(*names)

    for folders, files, problems in _walk(root, depth):
        for name in files:
            if _matches(wanted, folders + (name,)):
                found.append((path(folders + (name,)), None))
        for name, reason in problems:
            if (_could_hold(wanted, folders) if name == "" else
                    _matches(wanted, folders + (name,))):
                found.append((path(folders + ((name,) if name else ())) or root, reason))
    return found


def find(sources: Iterable[str], lists: Iterable[str] = ()) -> list[Input]:
    """Every input the sources and the lists (files naming one input a
    line) name, each once.  A folder's inputs keep their folders below it;
    the others (patterns, files, lists) theirs below the folder they share."""
    # (path, its folder below the output folder or None, why it cannot be read)
    found: list[tuple[str, Optional[str], Optional[str]]] = []
    for source in sources:
        if os.path.isdir(source):
            for folders, files, problems in _walk(source):
                relative = os.path.join(".", *folders)
                found.extend((os.path.join(source, *folders, name), relative, None)
                             for name in files if name.lower().endswith(".sc5"))
                # A folder that cannot be read may hold inputs; a link is
                # one when it is named as one.
                found.extend((os.path.join(source, *folders, name), relative, reason)
                             for name, reason in problems
                             if name == "" or name.lower().endswith(".sc5"))
        elif glob.has_magic(source):
            found.extend((path, None, reason) for path, reason in _glob(source))
        else:
            found.append((source, None, None))
    for listing in lists:
        with open(listing, encoding="utf-8", errors="surrogateescape") as f:
            found.extend((line.rstrip("\n"), None, None) for line in f if line.strip())
    loose = [os.path.dirname(os.path.abspath(p)) for p, folder, _ in found if folder is None]
    root = os.path.commonpath(loose) if loose else ""
    inputs, taken = [], set()
    for path, folder, reason in found:
        # Absolute, so that workers elsewhere and later runs name them alike.
        absolute = os.path.abspath(path)
        if absolute in taken:
            continue
        taken.add(absolute)
        if folder is None:
            folder = os.path.relpath(os.path.dirname(absolute), root)
        inputs.append(Input(absolute, os.path.normpath(folder),
                            f"{absolute}: {reason}" if reason is not None else None))
    return inputs
