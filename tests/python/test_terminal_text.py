"""The batch's messages reach a terminal as sc5view's do: a file name's
controls and bytes of no UTF-8 sequence written \\xHH, by the compiled
half's one rule."""

import os
import subprocess
import sys

import pytest

from sc5filter import _sc5filter, batch

BATCH = [sys.executable, "-m", "sc5filter.batch"]
# A name that would set a terminal's title, clear its screen and start a
# control sequence (C1 CSI, in UTF-8).
HOSTILE = b"\x1b]0;OWNED\x07\x1b[2J\xc2\x9b"
HOSTILE_SHOWN = b"\\x1b]0;OWNED\\x07\\x1b[2J\\xc2\\x9b"


def controls(data: bytes) -> list[str]:
    """What a terminal would act on: C0 but the line end, DEL, C1 in either
    form, and bytes of no UTF-8 sequence."""
    return [c for c in data.decode("utf-8", "surrogateescape")
            if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F or 0xDC80 <= ord(c) <= 0xDCFF]


@pytest.mark.parametrize("text, shown", [
    ("plain", "plain"),
    ("caf\u00e9", "caf\u00e9"),
    ("\x1b[2J\x7f\u009b", "\\x1b[2J\\x7f\\xc2\\x9b"),
    (os.fsdecode(b"name\x9b\xff"), "name\\x9b\\xff"),  # a file name's bytes, as Python holds them
    ("\ud800", "\\xed\\xa0\\x80"),  # a surrogate of no file name
])
def test_texts_are_made_safe_by_the_compiled_rule(text, shown):
    assert batch.terminal_safe(text) == shown
    assert _sc5filter.terminal_safe(shown.encode()) == shown


def test_a_failed_inputs_line_names_it_escaped(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    with open(os.path.join(os.fsencode(folder), HOSTILE + b".sc5"), "wb") as f:
        f.write(b"not a spreadsheet")
    result = subprocess.run(BATCH + ["-t", "csv", "--workers", "1", "-o", str(tmp_path / "out"),
                                     str(folder)], capture_output=True, timeout=120)
    assert result.returncode == 1, result.stderr
    assert HOSTILE_SHOWN + b".sc5" in result.stderr
    assert controls(result.stderr) == []
