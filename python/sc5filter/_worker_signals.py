"""Imported by the processes the batch's own LocalCluster runs on: the
server its workers are forked from, and each worker as it starts (a Dask
preload).  Ctrl-C at the terminal reaches the whole process group, and it
is the batch's to answer: its workers let it pass, and so do workers
forked again later to replace one that died."""

import signal
from typing import Any

signal.signal(signal.SIGINT, signal.SIG_IGN)


def dask_setup(worker: Any) -> None:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
