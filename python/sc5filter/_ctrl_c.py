"""Ctrl-C answered at the batch's own moments.  A KeyboardInterrupt raised
wherever the signal lands can break off Dask's client in the middle of a
call, and its loop thread then prints tracebacks or fails the close; so
while a run lasts, the signal only marks that it was asked for, and the
run stops where it looks."""

from __future__ import annotations

import signal
import threading
from typing import Any


class CtrlC:
    """While entered (on the main thread), SIGINT sets `asked`; `check`
    raises KeyboardInterrupt once it has.  Elsewhere the signal is not this
    thread's, and `check` never raises."""

    def __init__(self) -> None:
        self.asked = False
        self._previous: Any = None

    def _mark(self, signum: int, frame: Any) -> None:
        # Only an assignment: the signal may land while this thread holds a lock.
        self.asked = True

    def check(self) -> None:
        if self.asked:
            raise KeyboardInterrupt

    def __enter__(self) -> "CtrlC":
        if threading.current_thread() is threading.main_thread():
            self._previous = signal.signal(signal.SIGINT, self._mark)
        return self

    def __exit__(self, *exc: Any) -> None:
        if self._previous is not None:
            signal.signal(signal.SIGINT, self._previous)
            self._previous = None
