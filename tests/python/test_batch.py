"""Batch conversion on Dask: a local cluster of two worker processes
converts every good file of a folder exactly as sc5view does, records
every bad one with its error, and a second run skips what is done; a
scheduler and two workers started as separate processes take the same
batch through the remote path."""

import filecmp
import json
import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import time

import pytest

from sc5filter import batch

SC5VIEW = os.environ["SC5VIEW"]
GENERATE = os.environ["GENERATE"]
EXAMPLES = os.environ["EXAMPLES"]


@pytest.fixture
def archive(tmp_path):
    """A folder of good files in two subfolders, with bad ones mixed in."""
    good, bad = [], {}
    for folder in ("2019", "2020/q1"):
        os.makedirs(tmp_path / "in" / folder)
    for i, size in enumerate((3000, 9000, 15000)):
        path = tmp_path / "in" / "2019" / f"ledger{i}.sc5"
        subprocess.run([GENERATE, "dense", str(size), "2", str(path)], check=True)
        good.append(path)
    for name in ("budget.sc5", "quarters.sc5"):
        shutil.copy(os.path.join(EXAMPLES, name), tmp_path / "in" / "2020" / "q1" / name)
        good.append(tmp_path / "in" / "2020" / "q1" / name)
    (tmp_path / "in" / "2019" / "notes.SC5").write_bytes(b"not a spreadsheet")
    bad["notes.SC5"] = "not a SuperCalc 5 file"
    whole = (tmp_path / "in" / "2019" / "ledger0.sc5").read_bytes()
    (tmp_path / "in" / "2020" / "cut.sc5").write_bytes(whole[: len(whole) // 2])
    bad["cut.sc5"] = "truncated inside sheet"
    return tmp_path, good, bad


def manifest_of(path):
    with open(path) as f:
        return {os.path.basename(r["input"]): r for r in map(json.loads, f)}


def same_as_sc5view(tmp_path, good, formats):
    for path in good:
        relative = os.path.relpath(os.path.dirname(path), tmp_path / "in")
        for fmt in formats:
            expected = tmp_path / "sc5view" / relative
            os.makedirs(expected, exist_ok=True)
            subprocess.run([SC5VIEW, "-q", "-t", fmt, "-o", str(expected) + "/", str(path)], check=True)
        names = sorted(os.listdir(expected))
        stem = os.path.splitext(path.name)[0]
        mine = [n for n in names if n.startswith(stem + ".")]
        assert mine
        match, mismatch, errors = filecmp.cmpfiles(expected, tmp_path / "out" / relative, mine,
                                                   shallow=False)
        assert (mismatch, errors) == ([], []), path


def test_a_local_cluster_converts_records_and_resumes(archive):
    tmp_path, good, bad = archive
    out = tmp_path / "out"
    counts = batch.run([str(tmp_path / "in")], str(out), ["csv", "xlsx", "jsonl"], workers=2)
    assert (counts["converted"], counts["truncated"], counts["failed"]) == (len(good), 1, 1)
    records = manifest_of(out / "MANIFEST.jsonl")
    assert set(records) == {p.name for p in good} | set(bad)
    for path in good:
        record = records[path.name]
        assert record["status"] == "converted" and record["error"] is None
        assert record["size"] == path.stat().st_size and record["sheets"] >= 1
        assert all(os.path.exists(o) for o in record["outputs"])
    for name, error in bad.items():
        assert error in records[name]["error"]
    assert records["cut.sc5"]["status"] == "truncated"
    assert records["notes.SC5"]["status"] == "failed"
    same_as_sc5view(tmp_path, good, ["csv", "xlsx", "jsonl"])
    assert not os.path.exists(str(out / "MANIFEST.jsonl") + ".partial")

    # A second run skips every converted file, and converts one that changed.
    os.utime(good[0], ns=(0, 0))
    again = batch.run([str(tmp_path / "in")], str(out), ["csv", "xlsx", "jsonl"], workers=2)
    assert (again["skipped"], again["converted"]) == (len(good), 1)
    records = manifest_of(out / "MANIFEST.jsonl")
    assert records[good[0].name]["status"] == "converted"
    assert records[good[1].name]["status"] == "skipped"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_a_scheduler_and_workers_in_their_own_processes(archive):
    tmp_path, good, bad = archive
    port = free_port()
    environment = dict(os.environ)
    started = [subprocess.Popen(["dask", "scheduler", "--host", "127.0.0.1", "--port", str(port),
                                 "--no-dashboard"], env=environment, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)]
    try:
        for _ in range(2):
            started.append(subprocess.Popen(
                ["dask", "worker", f"tcp://127.0.0.1:{port}", "--nthreads", "1", "--no-dashboard",
                 "--local-directory", str(tmp_path / "workers")],
                env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        from dask.distributed import Client

        deadline = time.monotonic() + 60
        while True:
            try:
                with Client(f"tcp://127.0.0.1:{port}", timeout=5) as client:
                    if len(client.nthreads()) == 2:
                        break
            except OSError:
                pass
            assert time.monotonic() < deadline, "the workers did not come up"
            time.sleep(0.5)
        result = subprocess.run(
            [sys.executable, "-m", "sc5filter.batch", "--scheduler", f"tcp://127.0.0.1:{port}",
             "-t", "csv", "-o", str(tmp_path / "out"), str(tmp_path / "in")],
            capture_output=True, text=True, timeout=120)
        assert result.returncode == 1, result.stderr  # the bad files
        assert f"{len(good)} converted, 1 truncated, 1 failed" in result.stderr
        same_as_sc5view(tmp_path, good, ["csv"])
    finally:
        for process in reversed(started):
            process.terminate()
        for process in started:
            process.wait(timeout=30)


def test_the_batch_accepts_and_refuses_what_sc5view_does(tmp_path):
    # A text with byte 0x82, which "raw" would copy into the output unchanged.
    source = tmp_path / "e.sc5"
    data = bytearray((pathlib.Path(EXAMPLES) / "budget.sc5").read_bytes())
    data[data.index(b"Rent")] = 0x82
    source.write_bytes(bytes(data))
    cases = [  # format, batch options, the same as sc5view options
        ("json", {"encoding": "raw"}, ["--encoding", "raw"]),
        ("jsonl", {"encoding": "raw"}, ["--encoding", "raw"]),
        ("html", {"encoding": "raw"}, ["--encoding", "raw"]),
        ("xlsx", {"raw": True}, ["--raw"]),
        ("xlsx", {"date_format": "%d.%m.%Y"}, ["--date-format", "%d.%m.%Y"]),
        ("csv", {"encoding": "raw"}, ["--encoding", "raw"]),
        ("json", {"raw": True, "time_format": "%H.%M"}, ["--raw", "--time-format", "%H.%M"]),
        ("csv", {"sheets": ["Q1"]}, ["--sheet", "Q1"]),
        ("csv", {"sheets": ["Sheet1"]}, ["--sheet", "Sheet1"]),
    ]
    for fmt, options, flags in cases:
        out = tmp_path / f"out-{fmt}-{len(flags)}"
        sc5view = subprocess.run([SC5VIEW, "-q", "-t", fmt, *flags, "-o", f"{out}/", str(source)],
                                 capture_output=True, text=True)
        said = sc5view.stderr.splitlines()[0].removeprefix("sc5view: ") if sc5view.stderr else None
        if sc5view.returncode == 2:
            with pytest.raises(ValueError, match=re.escape(said)):
                batch.run([str(source)], str(out) + "-batch", [fmt], **options)
            cli = [sys.executable, "-m", "sc5filter.batch", "-t", fmt, "-o", str(out) + "-cli"]
            cli += [flag.replace("_", "-") for flag in flags]
            refused = subprocess.run(cli + [str(source)], capture_output=True, text=True)
            assert refused.returncode == 2 and said in refused.stderr, (fmt, flags, refused.stderr)
            assert not os.path.exists(str(out) + "-cli")  # refused before anything is written
        else:
            assert sc5view.returncode == 0, sc5view.stderr
            batch.check([fmt], str(out), options)  # accepted alike
    # The bypass that was: raw bytes into a document that must be UTF-8.
    refused = subprocess.run([sys.executable, "-m", "sc5filter.batch", "-t", "json", "--encoding",
                              "raw", "-o", str(tmp_path / "bypass"), str(source)],
                             capture_output=True, text=True)
    assert refused.returncode == 2
    assert "--encoding raw cannot be used with json, which is always UTF-8" in refused.stderr
    assert "converted" not in refused.stderr
