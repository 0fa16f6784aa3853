"""mypy (Debian's) is clean on the package, which ships py.typed, and on a
user's code written against it; and that code's mistakes are caught, so
the package's types are real ones and not Any."""

import os
import shutil
import subprocess
import textwrap

import pytest

import sc5filter

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..", "python")
CONFIG = os.path.join(SOURCE, "pyproject.toml")
PACKAGE = os.path.dirname(sc5filter.__file__)

pytestmark = pytest.mark.skipif(shutil.which("mypy") is None, reason="mypy is not installed")

USER = """\
import pandas
import sc5filter
import sc5filter.dask

with sc5filter.open("budget.sc5") as book:
    for sheet in book.sheets:
        print(sheet.number, sheet.name, sheet.shape)
        for row in sheet.rows():
            print([cell.value for cell in row if cell.kind != "empty"])
    first: sc5filter.Sheet = book.sheet("Sheet1")

frame: pandas.DataFrame = sc5filter.read_sheet("budget.sc5", header=2, usecols="A:C")
frames = sc5filter.read_sheets(open("quarters.sc5", "rb"), header=0)
every = sc5filter.read_sheet(b"...", sheet_name=None)
cells = sc5filter.dask.read_sheets("archive/**/*.sc5")
"""


@pytest.fixture(scope="module")
def cache(tmp_path_factory):
    """One cache for the checks: pandas, numpy and dask are read once."""
    return tmp_path_factory.mktemp("mypy-cache")


def mypy(*arguments, cwd, cache):
    return subprocess.run(["mypy", "--config-file", CONFIG, "--cache-dir", str(cache), *arguments],
                          capture_output=True, text=True, cwd=cwd,
                          env=dict(os.environ, MYPYPATH=os.path.dirname(PACKAGE)))


def test_the_package_is_clean(tmp_path, cache):
    checked = mypy(PACKAGE, cwd=tmp_path, cache=cache)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert os.path.exists(os.path.join(PACKAGE, "py.typed"))


def test_a_user_s_code_is_clean_and_its_mistakes_are_caught(tmp_path, cache):
    (tmp_path / "user.py").write_text(USER)
    checked = mypy("user.py", cwd=tmp_path, cache=cache)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    (tmp_path / "wrong.py").write_text(textwrap.dedent("""\
        import sc5filter

        with sc5filter.open("budget.sc5") as book:
            rows: str = book.sheets[0].nrows
            book.sheet(1.5)
            sc5filter.read_sheet("budget.sc5", sheet_name=None).columns
    """))
    wrong = mypy("wrong.py", cwd=tmp_path, cache=cache)
    assert wrong.returncode == 1
    found = [line for line in wrong.stdout.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in found] == ["4", "5", "6"], wrong.stdout
