"""Fixtures shared by the Python package's suites: files built from a
description with sc5make, generated ledgers, and a Dask scheduler with
workers in processes of their own."""

import os
import socket
import subprocess
import time

import pytest

SC5MAKE = os.environ["SC5MAKE"]
GENERATE = os.environ["GENERATE"]


def build(directory, name, description):
    """A SuperCalc 5 file built by sc5make from `description`."""
    text = os.path.join(directory, name + ".txt")
    with open(text, "w") as f:
        f.write(description)
    path = os.path.join(directory, name)
    subprocess.run([SC5MAKE, text, path], check=True, capture_output=True)
    os.unlink(text)
    return path


def generate(path, cells, sheets=1, shape="dense"):
    arguments = [GENERATE, shape, str(cells)] + ([str(sheets)] if shape == "dense" else [])
    subprocess.run(arguments + [str(path)], check=True, capture_output=True)
    return str(path)


@pytest.fixture(scope="session")
def dates_file(tmp_path_factory):
    """Dates inside and past the nanosecond range of pandas, past the year
    9999, with a time of day, and mixed with a text."""
    return build(tmp_path_factory.mktemp("dates"), "dates.sc5", """\
file 6 3
sheet
column A 12
row 1
A date 31809 fmt=0x72 code
B date 2958465 fmt=0x72 code
C date 31809 fmt=0x72 code
row 2
A date 31810 fmt=0x72 code
B date 110000 fmt=0x72 code
C label "x"
row 3
A date 31811.5 fmt=0x72 code
B date 3000000 fmt=0x72 code
C date 2958465 fmt=0x72 code
row 4
B date 99999999 fmt=0x72 code
""")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scheduler_file_of(tmp_path_factory):
    return tmp_path_factory.getbasetemp() / "scheduler.json"


@pytest.fixture(scope="session")
def scheduler_file(scheduler, tmp_path_factory):
    """The file the scheduler of `scheduler` wrote, naming it."""
    return scheduler_file_of(tmp_path_factory)


@pytest.fixture(scope="session")
def scheduler(tmp_path_factory):
    """A `dask scheduler` and two `dask worker` processes of one thread
    each on 127.0.0.1, started as a user starts them; their address."""
    from dask.distributed import Client

    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    local = tmp_path_factory.mktemp("workers")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = [subprocess.Popen(["dask", "scheduler", "--host", "127.0.0.1", "--port", str(port),
                                 "--no-dashboard", "--scheduler-file",
                                 str(scheduler_file_of(tmp_path_factory))], **quiet)]
    try:
        for _ in range(2):
            started.append(subprocess.Popen(
                ["dask", "worker", address, "--nthreads", "1", "--no-dashboard",
                 "--local-directory", str(local)], **quiet))
        deadline = time.monotonic() + 60
        while True:
            try:
                with Client(address, timeout=5) as client:
                    if len(client.nthreads()) == 2:
                        break
            except OSError:
                pass
            assert time.monotonic() < deadline, "the workers did not come up"
            time.sleep(0.5)
        yield address
    finally:
        for process in reversed(started):
            process.terminate()
        for process in started:
            process.wait(timeout=30)
