"""Batch conversion on Dask, as sc5view converts, never losing work: a
LocalCluster of worker processes converts a folder exactly as sc5view does
and records every bad file; the manifest keeps the SHA-256 of each input
and output and the options; resume decides per output (another format,
other options, a deleted output, a changed input); Ctrl-C ends with one
line and the next run goes on; a worker killed mid-run loses nothing and
does nothing twice; hostile inputs (link loops, outputs that would
collide, temporaries left behind) are handled; workers come from the CPUs
this process may use; a dask scheduler with dask workers takes the same
batch, named by --scheduler or DASK_SCHEDULER_ADDRESS."""

import filecmp
import hashlib
import importlib.util
import json
import os
import pathlib
import pty
import re
import shutil
import signal
import subprocess
import sys
import time

import pytest

from conftest import generate
from sc5filter import _tasks, batch

SC5VIEW = os.environ["SC5VIEW"]
EXAMPLES = os.environ["EXAMPLES"]
BATCH = [sys.executable, "-m", "sc5filter.batch"]


@pytest.fixture
def archive(tmp_path):
    """A folder of good files in two subfolders, with bad ones mixed in."""
    good, bad = [], {}
    for folder in ("2019", "2020/q1"):
        os.makedirs(tmp_path / "in" / folder)
    for i, size in enumerate((3000, 9000, 15000)):
        good.append(pathlib.Path(generate(tmp_path / "in" / "2019" / f"ledger{i}.sc5", size, 2)))
    for name in ("budget.sc5", "quarters.sc5"):
        shutil.copy(os.path.join(EXAMPLES, name), tmp_path / "in" / "2020" / "q1" / name)
        good.append(tmp_path / "in" / "2020" / "q1" / name)
    (tmp_path / "in" / "2019" / "notes.SC5").write_bytes(b"not a spreadsheet")
    bad["notes.SC5"] = "not a SuperCalc 5 file"
    whole = (tmp_path / "in" / "2019" / "ledger0.sc5").read_bytes()
    (tmp_path / "in" / "2020" / "cut.sc5").write_bytes(whole[: len(whole) // 2])
    bad["cut.sc5"] = "truncated inside sheet"
    return tmp_path, good, bad


@pytest.fixture
def many(tmp_path):
    """Enough small files for a run to be caught in the middle."""
    folder = tmp_path / "in"
    os.makedirs(folder)
    first = generate(folder / "f000.sc5", 40000)
    for i in range(1, 400):
        shutil.copy(first, folder / f"f{i:03d}.sc5")
    return folder


def manifest_of(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return {os.path.basename(r["input"]): r for r in map(json.loads, f)}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def stamps(folder):
    """Every file below a folder by its inode and time."""
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            try:
                info = os.stat(os.path.join(top, name))
            except FileNotFoundError:
                continue  # a temporary file put in place meanwhile
            found[os.path.join(top, name)] = (info.st_ino, info.st_mtime_ns)
    return found


def same_as_sc5view(top, good, formats, *flags, out="out"):
    """Each good input's outputs are byte for byte those of sc5view (run
    once for each folder and format)."""
    expected_top = top / f"sc5view-{'-'.join(flags)}"
    by_folder = {}
    for path in good:
        by_folder.setdefault(os.path.relpath(os.path.dirname(path), top / "in"), []).append(path)
    for relative, paths in by_folder.items():
        expected = expected_top / relative
        os.makedirs(expected, exist_ok=True)
        for fmt in formats:
            subprocess.run([SC5VIEW, "-q", "-t", fmt, *flags, "-o", f"{expected}/",
                            *map(str, paths)], check=True)
        names = sorted(os.listdir(expected))
        for path in paths:
            stem = os.path.splitext(os.path.basename(path))[0]
            mine = [n for n in names if n.startswith(stem + ".")]
            assert mine
            match, mismatch, errors = filecmp.cmpfiles(expected, top / out / relative, mine,
                                                       shallow=False)
            assert (mismatch, errors) == ([], []), path


def test_a_local_cluster_converts_as_sc5view_and_keeps_fixity(archive):
    tmp_path, good, bad = archive
    out = tmp_path / "out"
    formats = ["csv", "xlsx", "jsonl"]
    counts = batch.run([str(tmp_path / "in")], str(out), formats, workers=2)
    assert (counts["converted"], counts["truncated"], counts["failed"]) == (len(good), 1, 1)
    assert counts["workers"] == 2
    records = manifest_of(out / "MANIFEST.jsonl")
    assert set(records) == {p.name for p in good} | set(bad)
    for path in good:
        record = records[path.name]
        assert record["status"] == "converted" and record["error"] is None
        assert (record["size"], record["sha256"]) == (path.stat().st_size, digest(path))
        assert record["cells"] > 0
        assert {o["format"] for o in record["outputs"]} == set(formats)
        for output in record["outputs"]:
            assert (output["size"], output["sha256"]) == (os.path.getsize(output["path"]),
                                                          digest(output["path"]))
            assert output["options"] == batch.CONVERSION_OPTIONS
    for name, error in bad.items():
        assert error in records[name]["error"]
    # A cut file's outputs hold what it holds, as sc5view leaves them.
    assert records["cut.sc5"]["status"] == "truncated" and records["cut.sc5"]["outputs"]
    assert records["notes.SC5"]["status"] == "failed" and not records["notes.SC5"]["outputs"]
    same_as_sc5view(tmp_path, good, formats)
    assert sorted(os.listdir(out)) == ["2019", "2020", "MANIFEST.jsonl"]

    # Nothing to do again but the bad file, which is tried again, and is still bad.
    again = batch.run([str(tmp_path / "in")], str(out), formats, workers=2)
    assert (again["skipped"], again["converted"], again["failed"]) == (len(good) + 1, 0, 1)
    os.unlink(tmp_path / "in" / "2019" / "notes.SC5")
    third = batch.run([str(tmp_path / "in")], str(out), formats, workers=2)
    assert (third["skipped"], third["workers"]) == (len(good) + 1, 0)  # no cluster started


def test_resume_decides_per_output(archive):
    tmp_path, good, bad = archive
    out = tmp_path / "out"
    source = [str(tmp_path / "in")]
    batch.run(source, str(out), ["csv"], workers=2)
    before = stamps(out)

    # Another format: made for every input; the CSV outputs stay as they are.
    second = batch.run(source, str(out), ["jsonl"], workers=2)
    assert (second["converted"], second["skipped"]) == (len(good), 0)
    records = manifest_of(out / "MANIFEST.jsonl")
    assert {o["format"] for o in records["budget.sc5"]["outputs"]} == {"csv", "jsonl"}
    assert all(stamps(out)[p] == s for p, s in before.items() if p.endswith(".csv"))
    same_as_sc5view(tmp_path, good, ["jsonl"])

    # Other options: the same format made again, with them.
    third = batch.run(source, str(out), ["csv"], workers=2, raw=True)
    assert (third["converted"], third["skipped"]) == (len(good), 0)
    same_as_sc5view(tmp_path, good, ["csv"], "--raw")
    assert all(o["options"]["raw"] for o in manifest_of(out / "MANIFEST.jsonl")["budget.sc5"]
               ["outputs"] if o["format"] == "csv")
    both = batch.run(source, str(out), ["csv", "jsonl"], workers=2, raw=True)
    assert (both["converted"], both["skipped"]) == (len(good), 0)  # JSON Lines was not raw
    assert batch.run(source, str(out), ["csv", "jsonl"], workers=2, raw=True)["skipped"] \
        == len(good) + 1

    # A deleted output, and an input changed at the same size and time: only those.
    deleted = out / "2020" / "q1" / "quarters.jsonl"
    os.unlink(deleted)
    changed = good[0]
    info = changed.stat()
    data = bytearray(changed.read_bytes())
    where = data.index(b"Stock")
    data[where:where + 5] = b"Stick"
    changed.write_bytes(bytes(data))
    os.utime(changed, ns=(info.st_atime_ns, info.st_mtime_ns))
    before = stamps(out)
    fourth = batch.run(source, str(out), ["csv", "jsonl"], workers=2, raw=True)
    assert (fourth["converted"], fourth["skipped"]) == (2, len(good) - 1)
    after = stamps(out)
    remade = {p for p in after if before.get(p) != after[p]}
    stem = str(out / "2019" / "ledger0")
    assert remade == {str(deleted), str(out / "MANIFEST.jsonl")} | {
        p for p in after if p.startswith(stem + ".")}
    assert manifest_of(out / "MANIFEST.jsonl")["ledger0.sc5"]["sha256"] == digest(changed)
    same_as_sc5view(tmp_path, good, ["csv", "jsonl"], "--raw")


def processes():
    """(pid, parent, command line) of every process."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    yield int(entry), parent, f.read()
            except OSError:
                continue


def workers_of(pid):
    """The worker processes of a batch process's own cluster: forked by
    the server process it started."""
    every = list(processes())
    servers = {p for p, parent, command in every if parent == pid and b"forkserver" in command}
    return [p for p, parent, _ in every if parent in servers]


def cpu_seconds(pid):
    """The CPU time a process has used."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for(condition, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.05)


def test_ctrl_c_ends_with_one_line_and_the_next_run_goes_on(many, tmp_path):
    out = tmp_path / "out"
    run = subprocess.Popen(BATCH + ["-t", "csv", "--workers", "2", "-o", str(out), str(many)],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           start_new_session=True)
    partial = out / "MANIFEST.jsonl.partial"
    wait_for(lambda: partial.exists() and partial.stat().st_size > 0)
    os.killpg(run.pid, signal.SIGINT)  # as the terminal sends it, to the whole group
    _, err = run.communicate(timeout=60)
    assert run.returncode == 130
    lines = err.splitlines()
    assert len(lines) == 1 and lines[0].startswith("sc5filter.batch: interrupted: "), err
    assert "left to the next run" in lines[0]
    first = manifest_of(out / "MANIFEST.jsonl")
    assert 0 < len(first) < 400
    assert not [n for n in os.listdir(out) if n.startswith(".sc5-") or "MANIFEST.jsonl." in n]
    before = stamps(out)
    recorded = [o["path"] for r in first.values() for o in r["outputs"]]
    assert len(recorded) == len(first)

    again = subprocess.run(BATCH + ["-t", "csv", "--workers", "2", "-o", str(out), str(many)],
                           capture_output=True, text=True, timeout=300)
    assert again.returncode == 0, again.stderr
    converted = int(re.search(r"(\d+) converted", again.stderr)[1])
    skipped = int(re.search(r"(\d+) skipped", again.stderr)[1])
    assert (converted, skipped) == (400 - len(first), len(first))
    # What the first run recorded is not done again.
    assert all(stamps(out)[p] == before[p] for p in recorded)
    same_as_sc5view(tmp_path, [many / n for n in sorted(os.listdir(many))], ["csv"])


def test_the_next_run_reads_every_manifest_a_run_leaves(archive):
    tmp_path, good, bad = archive
    out = tmp_path / "out"
    batch.run([str(tmp_path / "in")], str(out), ["csv"], workers=1)
    lines = (out / "MANIFEST.jsonl").read_text().splitlines()
    # As a run stopped at each point leaves them: some lines in the partial
    # file of an earlier version, some in the partial file with its last
    # line cut, the rest in a new manifest not yet renamed.
    os.unlink(out / "MANIFEST.jsonl")
    (out / "MANIFEST.jsonl.partial.new").write_text("\n".join(lines[:2]) + "\n")
    (out / "MANIFEST.jsonl.partial").write_text("\n".join(lines[2:4]) + "\n" + lines[4][:40])
    (out / "MANIFEST.jsonl.new").write_text("\n".join(lines[4:]) + "\n")
    again = batch.run([str(tmp_path / "in")], str(out), ["csv"], workers=1)
    assert (again["converted"], again["skipped"]) == (0, len(good) + 1)

    assert sorted(os.listdir(out)) == ["2019", "2020", "MANIFEST.jsonl"]
    assert len(manifest_of(out / "MANIFEST.jsonl")) == len(good) + len(bad)


def test_a_worker_killed_mid_run_loses_nothing_and_does_nothing_twice(many, tmp_path):
    out = tmp_path / "out"
    run = subprocess.Popen(BATCH + ["-t", "csv", "-t", "jsonl", "--workers", "2", "--retries", "2",
                                    "-o", str(out), str(many)],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Killed once it has been converting a while.
    wait_for(lambda: any(cpu_seconds(w) > 0.4 for w in workers_of(run.pid)))
    os.kill(max(workers_of(run.pid), key=cpu_seconds), signal.SIGKILL)
    at_kill = stamps(out)
    _, err = run.communicate(timeout=300)
    assert run.returncode == 0, err
    assert "400 converted, 0 truncated, 0 failed" in err
    records = manifest_of(out / "MANIFEST.jsonl")
    assert len(records) == 400 and all(r["status"] == "converted" for r in records.values())
    # What was done before the kill was not done again: only what the killed
    # worker did since it last told the scheduler (an event covers about
    # EVENT_SECONDS of work) and the input it was converting at that moment,
    # of which it may have put an output in place before it died untold.
    after = stamps(out)
    again = {os.path.splitext(os.path.basename(p))[0] for p, s in at_kill.items()
             if not os.path.basename(p).startswith((".sc5-", "MANIFEST.jsonl")) and after[p] != s}
    redone = sorted(records[name + ".sc5"]["seconds"] for name in again)
    assert len(again) <= _tasks.EVENT_INPUTS + 1, again
    assert sum(redone[:-1]) <= 2 * _tasks.EVENT_SECONDS, (again, redone)
    # The killed worker's temporary files are swept.
    assert not [p for p in after if os.path.basename(p).startswith(".sc5-")]
    same_as_sc5view(tmp_path, [many / n for n in sorted(os.listdir(many))], ["csv", "jsonl"])


def test_links_loops_and_colliding_outputs(tmp_path):
    top = tmp_path / "in"
    os.makedirs(top / "a")
    shutil.copy(os.path.join(EXAMPLES, "budget.sc5"), top / "a" / "budget.sc5")
    shutil.copy(os.path.join(EXAMPLES, "quarters.sc5"), top / "a" / "budget.SC5")
    os.symlink("..", top / "a" / "loop")  # back up to the top, again and again
    elsewhere = tmp_path / "elsewhere"
    os.makedirs(elsewhere)
    shutil.copy(os.path.join(EXAMPLES, "wide.sc5"), elsewhere / "wide.sc5")
    os.symlink(elsewhere, top / "linked")
    out = tmp_path / "out"
    for sources in ([str(top / "**" / "*.sc5"), str(top / "**" / "*.SC5")], [str(top)]):
        shutil.rmtree(out, ignore_errors=True)
        started = time.monotonic()
        counts = batch.run(sources, str(out), ["csv"], workers=1)
        assert time.monotonic() - started < 60
        assert (counts["converted"], counts["failed"]) == (2, 1), sources
        records = manifest_of(out / "MANIFEST.jsonl")
        # The first of the two names found keeps the outputs; the other is
        # refused, naming both, and nothing is written over.
        (owner,) = [n for n in ("budget.sc5", "budget.SC5") if records[n]["status"] == "converted"]
        other = "budget.SC5" if owner == "budget.sc5" else "budget.sc5"
        refused = records[other]
        assert refused["status"] == "failed" and not refused["outputs"]
        assert refused["error"] == (f"{top}/a/{other}: its outputs would take the names of "
                                    f"those of {top}/a/{owner}")
        same_as_sc5view(tmp_path, [top / "a" / owner], ["csv"])
        # The linked folder is walked as any other, once.
        assert records["wide.sc5"]["input"] == str(top / "linked" / "wide.sc5")
        assert os.path.exists(out / "linked" / "wide.csv")



def test_a_file_name_that_is_not_utf8(tmp_path):
    # Linux names are bytes: one that is no UTF-8 converts, and its
    # messages and manifest name it as Python holds it (surrogates).
    top = tmp_path / "in"
    os.makedirs(top)
    name = os.fsdecode(b"caf\xe9.sc5")
    shutil.copy(os.path.join(EXAMPLES, "budget.sc5"), top / name)
    (top / os.fsdecode(b"bad\xff.sc5")).write_bytes(b"not a spreadsheet")
    counts = batch.run([str(top)], str(tmp_path / "out"), ["csv", "xlsx"], workers=1)
    assert (counts["converted"], counts["failed"]) == (1, 1)
    records = manifest_of(tmp_path / "out" / "MANIFEST.jsonl")
    assert records[name]["status"] == "converted"
    assert os.fsdecode(b"bad\xff.sc5: not a SuperCalc 5 file") in records[os.fsdecode(b"bad\xff.sc5")]["error"]
    same_as_sc5view(tmp_path, [top / name], ["csv", "xlsx"])


def test_an_input_named_as_another_inputs_further_sheet_gives_way(tmp_path):
    # q.sheet2.csv is the second sheet of q.sc5 in CSV: q.sheet2.sc5 is refused,
    # and q.sc5's sheets are as sc5view writes them.
    folder = tmp_path / "in"
    os.makedirs(folder)
    shutil.copy(os.path.join(EXAMPLES, "quarters.sc5"), folder / "q.sc5")
    shutil.copy(os.path.join(EXAMPLES, "budget.sc5"), folder / "q.sheet2.sc5")
    out = tmp_path / "out"
    counts = batch.run([str(folder)], str(out), ["csv", "json"], workers=1)
    assert (counts["converted"], counts["failed"]) == (1, 1)
    records = manifest_of(out / "MANIFEST.jsonl")
    assert records["q.sheet2.sc5"]["error"] == (f"{folder}/q.sheet2.sc5: its outputs would take "
                                                f"the names of those of {folder}/q.sc5")
    same_as_sc5view(tmp_path, [folder / "q.sc5"], ["csv", "json"])

def test_a_run_sweeps_its_own_temporaries_and_nothing_else(archive, monkeypatch):
    tmp_path, good, bad = archive
    out = tmp_path / "out"
    os.makedirs(out / "2020" / "q1")
    os.makedirs(out / "2019")
    run_id = "0123456789abcdef"
    monkeypatch.setattr(batch.uuid, "uuid4", lambda: __import__("uuid").UUID(run_id * 2))
    # Left by this run's workers (as one that died leaves them).
    left = [out / "2020" / "q1" / f".sc5-{run_id}-Ab12Cd", out / "2019" / f".sc5-{run_id}-zzzzzz"]
    kept = [out / "2020" / "q1" / ".sc5-fedcba9876543210-Ab12Cd",  # another run's, writing now
            out / "2020" / "q1" / ".sc5-Ab12Cd",  # sc5view's, or an earlier version's
            out / "2020" / "q1" / f".sc5-{run_id}-short", out / "2020" / "q1" / "mine.sc5-Ab12Cd",
            out / f".sc5-{run_id}-Ab12Cd"]  # not an output folder of this run
    for path in left + kept:
        path.write_bytes(b"partial")
    counts = batch.run([str(tmp_path / "in")], str(out), ["csv"], workers=1)
    assert counts["swept"] == 2
    assert [p.exists() for p in left + kept] == [False] * len(left) + [True] * len(kept)


def test_workers_come_from_the_cpus_this_process_may_use(tmp_path):
    source = os.path.join(EXAMPLES, "budget.sc5")
    for taskset, workers, expected in ((["taskset", "-c", "0"], [], 1),
                                       ([], ["--workers", "3"], 3)):
        out = tmp_path / f"out{expected}"
        result = subprocess.run(taskset + BATCH + ["-o", str(out), *workers, source],
                                capture_output=True, text=True, timeout=120)
        assert result.returncode == 0, result.stderr
        assert result.stderr.strip().endswith(f"on {expected} workers"), result.stderr


def test_a_progress_line_on_a_terminal_and_the_dashboard_when_up(archive):
    tmp_path, good, bad = archive
    leader, follower = pty.openpty()
    result = subprocess.run(BATCH + ["-t", "csv", "--workers", "1", "-o", str(tmp_path / "out"),
                                     str(tmp_path / "in")],
                            stderr=follower, stdout=subprocess.DEVNULL, timeout=120)
    os.close(follower)
    said = b""
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:
            break
        if not chunk:
            break
        said += chunk
    os.close(leader)
    text = said.decode()
    assert result.returncode == 1  # the bad files
    # How far, how fast and how long still, at the rate of the files converted.
    assert re.search(r"\rsc5filter\.batch: \d+ of 7 files \(\d+%\)(, \d+ failed)?, "
                     r"\d+\.\d files/s, (\d+ s left|[\d:]+ left|time left unknown)", text), text
    assert text.rstrip().splitlines()[-1].endswith("on 1 workers")
    has_dashboard = importlib.util.find_spec("bokeh") is not None
    assert ("sc5filter.batch: dashboard at http://" in text) == has_dashboard
    # Not on a pipe.
    piped = subprocess.run(BATCH + ["-t", "jsonl", "--workers", "1", "-o", str(tmp_path / "out"),
                                    str(tmp_path / "in")], capture_output=True, text=True)
    assert "\r" not in piped.stderr


def test_a_scheduler_and_workers_of_their_own(archive, scheduler, scheduler_file):
    tmp_path, good, bad = archive
    for number, how in enumerate((["--scheduler", scheduler], [],
                                  ["--scheduler-file", str(scheduler_file)])):
        out = tmp_path / f"out{number}"
        # Named by the environment only when not on the command line.
        environment = dict(os.environ, DASK_SCHEDULER_ADDRESS=scheduler) if number < 2 else {
            k: v for k, v in os.environ.items() if k != "DASK_SCHEDULER_ADDRESS"}
        result = subprocess.run(BATCH + how + ["-t", "csv", "-o", str(out), str(tmp_path / "in")],
                                capture_output=True, text=True, timeout=120, env=environment)
        assert result.returncode == 1, result.stderr  # the bad files
        assert f"{len(good)} converted, 1 truncated, 1 failed" in result.stderr
        assert result.stderr.rstrip().endswith("on 2 workers")
        same_as_sc5view(tmp_path, good, ["csv"], out=out.name)


def test_every_conversion_option_of_sc5view(archive):
    tmp_path, good, bad = archive
    for options, flags, formats in [
            (dict(delimiter=";", bom=True, safe_csv=True), ["--delimiter", ";", "--bom", "--safe-csv"],
             ["csv"]),
            (dict(columns="B:C", sheets=["2"]), ["--columns", "B:C", "--sheet", "2"], ["tsv"]),
            (dict(width=40), ["--width", "40"], ["grid"]),
            (dict(values=True, date_format="%d.%m.%Y"), ["--values", "--date-format", "%d.%m.%Y"],
             ["json"])]:
        out = f"out-{'-'.join(flags)}"
        counts = batch.run([str(tmp_path / "in")], str(tmp_path / out), formats, workers=1,
                           **options)
        assert counts["converted"] >= 2, (options, counts)
        converted = [p for p in good
                     if manifest_of(tmp_path / out / "MANIFEST.jsonl")[p.name]["status"]
                     == "converted"]
        same_as_sc5view(tmp_path, converted, formats, *flags, out=out)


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


def test_resume_reads_every_output_again_and_makes_again_what_is_not_as_recorded(archive):
    tmp_path, good, bad = archive
    out = tmp_path / "out"
    command = BATCH + ["-t", "csv", "-t", "jsonl", "--workers", "1", "-o", str(out),
                       str(tmp_path / "in")]
    subprocess.run(command, capture_output=True, check=False, timeout=120)
    q1 = out / "2020" / "q1"
    # One byte changed at the same size and time; a recorded hash zeroed; a
    # recorded path that names another input's output, which is as it was.
    flipped = out / "2019" / "ledger1.csv"
    info = flipped.stat()
    data = bytearray(flipped.read_bytes())
    data[len(data) // 2] ^= 0x01
    flipped.write_bytes(bytes(data))
    os.utime(flipped, ns=(info.st_atime_ns, info.st_mtime_ns))
    lines = (out / "MANIFEST.jsonl").read_text().splitlines()
    edited = []
    for line in lines:
        record = json.loads(line)
        for output in record["outputs"]:
            if record["input"].endswith("budget.sc5") and output["format"] == "jsonl":
                output["sha256"] = "0" * 64
            if record["input"].endswith("quarters.sc5") and output["format"] == "csv":
                output["path"] = str(q1 / "budget.csv")
        edited.append(json.dumps(record))
    (out / "MANIFEST.jsonl").write_text("\n".join(edited) + "\n")
    before = stamps(out)

    again = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert again.returncode == 1, again.stderr  # the bad files, as before
    said = [line for line in again.stderr.splitlines() if line.endswith(": made again")]
    assert sorted(said) == sorted([
        f"sc5filter.batch: {flipped}: its SHA-256 is not the one recorded: made again",
        f"sc5filter.batch: {q1 / 'budget.jsonl'}: its SHA-256 is not the one recorded: made again",
        f"sc5filter.batch: {q1 / 'budget.csv'}: not where the outputs of "
        f"{tmp_path / 'in' / '2020' / 'q1' / 'quarters.sc5'} go: made again"]), again.stderr
    # The cut file is skipped with the good ones.
    assert f"{len(good) + 1 - 3} skipped, 3 made again (not as recorded)" in again.stderr
    after = stamps(out)
    remade = {p for p in after if before.get(p) != after[p]}
    # Each of the three inputs' outputs in that format (all its sheets), and only those.
    again_made = {(str(out / "2019" / "ledger1."), ".csv"), (str(q1 / "budget."), ".jsonl"),
                  (str(q1 / "quarters."), ".csv")}
    assert remade == {str(out / "MANIFEST.jsonl")} | {
        p for p in after for stem, ext in again_made if p.startswith(stem) and p.endswith(ext)}
    # Each is as sc5view makes it again, and the manifest holds the hashes
    # the files have; the next run finds them so.
    same_as_sc5view(tmp_path, good, ["csv", "jsonl"])
    for record in manifest_of(out / "MANIFEST.jsonl").values():
        for output in record["outputs"]:
            assert output["sha256"] == digest(output["path"])
    third = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert "made again" not in third.stderr
    assert f"{len(good) + 1} skipped" in third.stderr


@pytest.mark.parametrize("name", ["MANIFEST.jsonl", "MANIFEST.jsonl.partial", "MANIFEST.jsonl.new"])
def test_a_manifest_that_is_not_a_file_ends_the_run_with_one_line(tmp_path, name):
    out = tmp_path / "out"
    os.makedirs(out / name)
    result = subprocess.run(BATCH + ["-o", str(out), os.path.join(EXAMPLES, "budget.sc5")],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 1
    assert result.stderr.splitlines() == [
        f"sc5filter.batch: {out / name}: cannot use it as the manifest: Is a directory"]
    assert sorted(os.listdir(out)) == [name]  # nothing converted, nothing left


def test_every_input_found_is_accounted_for(tmp_path):
    top = tmp_path / "in"
    os.makedirs(top / "sub")
    shutil.copy(os.path.join(EXAMPLES, "budget.sc5"), top / "sub" / "budget.sc5")
    os.symlink("nowhere.sc5", top / "sub" / "gone.sc5")
    os.symlink("self.SC5", top / "sub" / "self.SC5")
    os.symlink("nowhere.txt", top / "sub" / "notes.txt")  # not named as an input
    os.makedirs(top / "locked")
    shutil.copy(os.path.join(EXAMPLES, "quarters.sc5"), top / "locked" / "quarters.sc5")
    os.chmod(top / "locked", 0)
    # Root reads any folder: without the capabilities to, it is refused as
    # any user is.
    drop = ["setpriv", "--inh-caps=-dac_override,-dac_read_search",
            "--bounding-set=-dac_override,-dac_read_search"] if os.geteuid() == 0 else []
    if drop and shutil.which("setpriv") is None:
        pytest.skip("setpriv is needed to read as a user does")
    reasons = {
        top / "sub" / "gone.sc5": "a link that cannot be followed: No such file or directory",
        top / "sub" / "self.SC5": "a link that cannot be followed: Too many levels of symbolic "
                                  "links",
        top / "locked": "cannot read this folder: Permission denied"}
    try:
        for sources in ([str(top)], [str(top / "**" / "*.sc5"), str(top / "**" / "*.SC5")]):
            out = tmp_path / f"out{len(sources)}"
            result = subprocess.run(drop + BATCH + ["--workers", "1", "-o", str(out), *sources],
                                    capture_output=True, text=True, timeout=120)
            assert result.returncode == 1, result.stderr
            for path, reason in reasons.items():
                assert f"sc5filter.batch: {path}: {reason}" in result.stderr.splitlines()
            assert "1 converted, 0 truncated, 3 failed" in result.stderr
            with open(out / "MANIFEST.jsonl") as f:
                records = {r["input"]: r for r in map(json.loads, f)}
            assert set(records) == {str(p) for p in reasons} | {str(top / "sub" / "budget.sc5")}
            for path, reason in reasons.items():
                assert (records[str(path)]["status"], records[str(path)]["error"]) == (
                    "failed", f"{path}: {reason}")
    finally:
        os.chmod(top / "locked", 0o755)


def test_without_dask_one_line_names_what_to_install(tmp_path):
    # -S leaves the system's packages, Dask among them, off the path.
    result = subprocess.run([sys.executable, "-S", "-m", "sc5filter.batch", "-o",
                             str(tmp_path / "out"), os.path.join(EXAMPLES, "budget.sc5")],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 1
    assert result.stderr.splitlines() == [
        f"sc5filter.batch: the batch runs on Dask, and {sys.executable} has no 'dask' package: "
        f"install python3-dask and python3-distributed, or pip install 'sc5filter[batch]'"]
    assert not os.path.exists(tmp_path / "out")


def test_version():
    result = subprocess.run(BATCH + ["--version"], capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stdout) == (
        0, f"python3 -m sc5filter.batch {batch._sc5filter.__version__}\n")
