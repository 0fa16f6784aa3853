"""What the compiled half is handed: a file's path, or bytes in memory
written once into a memory file that every reader of the workbook opens by
its path, as it opens any file."""

from __future__ import annotations

import io
import os
import weakref
from typing import IO, Optional, Union

Source = Union[str, bytes, "os.PathLike[str]", bytearray, memoryview, IO[bytes]]

# File offsets of the format are signed 32-bit: nothing larger is one.
LARGEST_INPUT = 0x7FFF_FFFF
TOO_LARGE = "too large for a SuperCalc 5 file"
_CHUNK = 1 << 20


class TooLarge(Exception):
    """A source past LARGEST_INPUT, found before its bytes were copied."""


class MemoryFile:
    """Bytes in a file that lives in memory only, named by a path of this
    process (/proc/self/fd/N) while the object lives."""

    def __init__(self) -> None:
        self.fd = os.memfd_create("sc5filter", os.MFD_CLOEXEC)
        self.size = 0
        self._closer = weakref.finalize(self, os.close, self.fd)

    @property
    def path(self) -> str:
        return f"/proc/self/fd/{self.fd}"

    def write(self, data: Union[bytes, memoryview]) -> None:
        view = memoryview(data)
        while view.nbytes:
            written = os.write(self.fd, view)
            view = view[written:]
            self.size += written

    def read(self) -> bytes:
        """Every byte, as one bytes object (to pickle them)."""
        return os.pread(self.fd, self.size, 0)


def fs_path(source: Union[str, "os.PathLike[str]"]) -> bytes:
    """A path as the system takes it; a NUL in it raises ValueError, as
    open() raises it, instead of naming the file before the NUL."""
    path = os.fsencode(source)
    if b"\0" in path:
        raise ValueError("embedded null byte")
    return path


def _bytes_view(source: Union[bytes, bytearray, memoryview]) -> memoryview:
    view = memoryview(source)
    if not view.contiguous:
        view = memoryview(view.tobytes())
    return view.cast("B") if view.format != "B" or view.ndim != 1 else view


def _remaining(stream: IO[bytes]) -> Optional[int]:
    """The bytes left to read in a file object, when it can tell without
    reading them; else None."""
    try:
        if not stream.seekable():
            return None
        here = stream.tell()
        try:
            end = os.fstat(stream.fileno()).st_size
        except (AttributeError, OSError, io.UnsupportedOperation):
            end = stream.seek(0, io.SEEK_END)
            stream.seek(here)
        return max(0, end - here)
    except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
        return None


def in_memory(source: Union[bytes, bytearray, memoryview, IO[bytes]]) -> MemoryFile:
    """The source's bytes in a memory file: copied once, and refused with
    TooLarge before any copy when they are past the format's reach (a
    stream that cannot tell its size is refused once it passes it)."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        view = _bytes_view(source)
        if view.nbytes > LARGEST_INPUT:
            raise TooLarge()
        memory = MemoryFile()
        memory.write(view)
        return memory
    remaining = _remaining(source)
    if remaining is not None and remaining > LARGEST_INPUT:
        raise TooLarge()
    memory = MemoryFile()
    if isinstance(source, io.BytesIO):
        # getvalue() shares the bytes the stream was made of, where
        # getbuffer() would copy them.
        here = source.tell()
        memory.write(memoryview(source.getvalue())[here:])
        source.seek(0, io.SEEK_END)
        return memory
    while True:
        chunk = source.read(_CHUNK)
        if not chunk:
            return memory
        if not isinstance(chunk, (bytes, bytearray, memoryview)):
            raise TypeError("a binary file is needed, not a text file")
        memory.write(chunk)
        if memory.size > LARGEST_INPUT:
            raise TooLarge()
