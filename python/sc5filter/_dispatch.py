"""Where the batch's conversions run: on the Dask cluster, in tasks of a
few inputs, a bounded number in flight."""

from __future__ import annotations

import logging
import os
import queue
import urllib.request
from typing import Any, Callable, Iterable, Optional

from . import _sc5filter
from ._ctrl_c import CtrlC
from ._manifest import Record
from ._tasks import Item, convert_items, described_again, told as told_before

# Work of about this many input bytes makes one task, of at most so many
# inputs: each task costs a few milliseconds of the client's, the
# scheduler's and its worker's time (submitting it, its result, its topic
# read, the worker idle until the scheduler sends the next one), which a
# task of some 20 inputs of 700 kB, or 256 small ones, makes small beside
# its conversions.
TASK_BYTES = 16 << 20
TASK_INPUTS = 256


def _chunks(items: list[tuple[Item, int]], workers: int) -> Iterable[list[Item]]:
    """Items grouped into tasks of at most TASK_BYTES of input, and of at
    most a share of what is left for each worker, so that the tasks shrink
    towards the end and the workers finish together."""
    left = sum(size for _, size in items)
    chunk: list[Item] = []
    size = 0
    for item, bytes_ in items:
        chunk.append(item)
        size += bytes_
        if size >= min(TASK_BYTES, left // (2 * workers)) or len(chunk) >= TASK_INPUTS:
            yield chunk
            left -= size
            chunk, size = [], 0
    if chunk:
        yield chunk


class MissingPackage(ImportError):
    """A package the batch needs is not installed for this Python; the
    message names it and how to install it."""


def need_dask() -> None:
    """Raises MissingPackage unless Dask and its distributed scheduler can
    be imported here (the batch runs on them)."""
    import importlib.util
    import sys

    for name in ("dask", "distributed"):
        try:
            found = importlib.util.find_spec(name) is not None
        except (ImportError, ValueError):
            found = False
        if not found:
            raise MissingPackage(
                f"the batch runs on Dask, and {sys.executable} has no {name!r} package: "
                f"install python3-dask and python3-distributed, or "
                f"pip install 'sc5filter[batch]'", name=name)


def start_worker_server() -> None:
    """Starts the process the LocalCluster's workers are forked from now,
    so that it loads Dask while this process plans the run and starts the
    cluster, rather than after."""
    import multiprocessing
    import multiprocessing.forkserver

    _quiet_distributed()  # in the server and its workers too
    context = multiprocessing.get_context("forkserver")
    # Ctrl-C let pass first, before the long part: loading Dask.
    context.set_forkserver_preload(["sc5filter._worker_signals", "distributed",
                                    "sc5filter._tasks"])
    multiprocessing.forkserver.ensure_running()


def _quiet_distributed() -> None:
    """Dask's own messages are not the batch's: its workers' and its
    cluster's complaints, a worker lost and replaced, stay unsaid."""
    os.environ.setdefault("DASK_LOGGING__DISTRIBUTED", "error")
    for name in ("distributed", "asyncio", "tornado"):
        logging.getLogger(name).setLevel(logging.CRITICAL)


class Cluster:
    """The client of the cluster a run uses: the scheduler named (by its
    address or the file a scheduler wrote), or a
    LocalCluster of `workers` processes, one thread each, whose workers
    leave Ctrl-C to the batch."""

    def __init__(self, scheduler: Optional[str], workers: Optional[int],
                 scheduler_file: Optional[str] = None):
        import dask
        from dask.distributed import Client, LocalCluster

        self.cluster = None
        if scheduler or scheduler_file:
            self.client = Client(scheduler, scheduler_file=scheduler_file)
            self.count = self.workers()
            return
        self.count = workers or _sc5filter.usable_cpus()
        # A task lost with its worker fails at once: the batch gives it again
        # itself, as it does on any scheduler.  Workers are forked from a
        # server process that has Dask loaded already, so they start and
        # stop in a fraction of the time.  The cluster starts with its
        # scheduler only and the workers are asked for after: they join as
        # each is up, and one that dies while it starts holds nothing up.
        # The settings hold while the cluster lives: workers start after.
        self.settings = dask.config.set({
            "distributed.scheduler.allowed-failures": 0,
            "distributed.worker.multiprocessing-method": "forkserver"})
        self.cluster = LocalCluster(n_workers=0, threads_per_worker=1, processes=True,
                                    dashboard_address=":0", preload=["sc5filter._worker_signals"])
        self.client = Client(self.cluster)
        self.cluster.scale(self.count)

    def workers(self) -> int:
        """The workers up now."""
        return len(self.client.nthreads())

    def dashboard(self) -> Optional[str]:
        """The dashboard's address when it is up: the scheduler has bokeh
        (without it the address answers with a page that asks for it)."""
        try:
            if not self.client.run_on_scheduler(
                    lambda: __import__("importlib.util").util.find_spec("bokeh") is not None):
                return None
        except Exception:  # a scheduler that cannot say has no dashboard to show
            return None
        link = self.client.dashboard_link
        try:
            with urllib.request.urlopen(link, timeout=2) as answer:
                return link if answer.status == 200 else None
        except (OSError, ValueError):
            return None

    def close(self) -> None:
        self.client.close()
        if self.cluster is not None:
            self.cluster.close()
            self.settings.__exit__(None, None, None)


def failed(path: str, error: str) -> Record:
    """The record of an input that could not be converted."""
    return {"input": path, "size": None, "mtime": None, "sha256": None, "cells": None,
            "outputs": [], "status": "failed", "error": error, "seconds": None}


def convert_all(pending: list[tuple[Item, int]], *, scheduler: Optional[str],
                scheduler_file: Optional[str] = None, workers: Optional[int], options: dict[str, Any], module: Optional[str],
                retries: int, run_id: str, record: Callable[[Record], None],
                started: Optional[Callable[[Optional[str]], None]], ctrl_c: CtrlC) -> int:
    """Converts every pending item on the cluster, recording each; returns
    the workers of the cluster (asked of a LocalCluster, found on a
    scheduler).  Once `ctrl_c` is asked, raises KeyboardInterrupt when what
    was done is recorded."""
    _quiet_distributed()
    cluster = None
    try:
        cluster = Cluster(scheduler, workers, scheduler_file)
        ctrl_c.check()
        if started is not None:
            started(cluster.dashboard())
        _on_the_cluster(cluster.client, cluster.count, pending, options, module, retries, run_id,
                        record, ctrl_c)
        return cluster.count
    finally:
        if cluster is not None:
            cluster.close()


def _on_the_cluster(client: Any, workers: int, pending: list[tuple[Item, int]],
                    options: dict[str, Any], module: Optional[str], retries: int, run_id: str,
                    record: Callable[[Record], None], ctrl_c: CtrlC) -> None:
    """Runs the pending items in tasks, a bounded number in flight, so that
    a million inputs never sit on the scheduler at once.  A task lost with
    its worker is submitted again, up to `retries` times, and does again
    only what was not done; when it is given up, or Ctrl-C stops the run,
    the inputs its workers did are recorded from what they told the
    scheduler."""
    chunks = iter(enumerate(_chunks(pending, max(1, workers))))
    limit = max(16, 4 * workers)
    # Futures as they finish, told by Dask from a thread of its own.
    finished: queue.SimpleQueue[Any] = queue.SimpleQueue()
    submitted: dict[Any, tuple[int, list[Item], int]] = {}
    made_with = {key: value for key, value in options.items() if key != "threads"}

    def topic(number: int) -> str:
        return f"sc5filter-batch-{run_id}-{number}"

    def submit(number: int, items: list[Item], attempt: int) -> None:
        future = client.submit(convert_items, items, options, module, topic(number), run_id,
                               pure=False, key=f"{topic(number)}-{attempt}")
        submitted[future] = (number, items, attempt)
        future.add_done_callback(finished.put)

    def submit_next() -> None:
        for number, items in chunks:
            submit(number, items, 0)
            return

    def told(number: int) -> dict[int, Record]:
        """The records the workers of a task told the scheduler of."""
        try:
            return {index: described_again(marked, made_with)
                    for index, marked in told_before(client.get_events(topic(number))).items()}
        except Exception:  # a scheduler gone takes them with it
            return {}

    try:
        for _ in range(limit):
            submit_next()
        while submitted:
            # Woken a few times a second to see whether Ctrl-C was asked.
            try:
                future = finished.get(timeout=0.1)
            except queue.Empty:
                ctrl_c.check()
                continue
            ctrl_c.check()
            number, items, attempt = submitted.pop(future)
            try:
                records = future.result()
            except Exception as error:  # the task's workers died, or the cluster went
                if attempt < retries:
                    submit(number, items, attempt + 1)
                    continue
                recovered = told(number)
                records = [recovered.get(i) or failed(path, f"{path}: {type(error).__name__}: "
                                                             f"{error}")
                           for i, (path, _, _) in enumerate(items)]
            for entry in records:
                record(entry)
            submit_next()
    except KeyboardInterrupt:
        for number, _, _ in submitted.values():
            for entry in told(number).values():
                record(entry)
        raise
