"""The installed package finds the filter module wherever sc5view finds
it: beside the sc5view on PATH (and in its ../lib/sc5filter), then in the
installations' folders, Debian's multiarch one among them; and says every
place it looked when there is none."""

import os
import shutil
import subprocess
import sys
import sysconfig

import pytest

import sc5filter
from sc5filter import _module

SC5VIEW = os.environ["SC5VIEW"]
SC5MODULE = os.environ["SC5MODULE"]
EXAMPLES = os.environ["EXAMPLES"]


@pytest.fixture
def installed(tmp_path):
    """The package as an installed one has it: without a module beside it."""
    package = tmp_path / "site" / "sc5filter"
    shutil.copytree(os.path.dirname(sc5filter.__file__), package,
                    ignore=shutil.ignore_patterns("libsc5filter.so", "__pycache__"))
    return tmp_path


def run_installed(site, path):
    environment = {key: value for key, value in os.environ.items() if key != "SC5FILTER_MODULE"}
    environment.update(PYTHONPATH=str(site), PATH=path)
    return subprocess.run(
        [sys.executable, "-c", "import sc5filter\n"
         f"book = sc5filter.open({os.path.join(EXAMPLES, 'budget.sc5')!r})\n"
         "print(book.info['module'])"], env=environment, capture_output=True, text=True)


@pytest.mark.parametrize("layout", ["bin/libsc5filter.so", "lib/sc5filter/libsc5filter.so"])
def test_the_module_beside_the_sc5view_on_path(installed, layout):
    prefix = installed / "prefix"
    os.makedirs(prefix / "bin")
    shutil.copy(SC5VIEW, prefix / "bin" / "sc5view")
    os.makedirs(os.path.dirname(prefix / layout), exist_ok=True)
    shutil.copy(SC5MODULE, prefix / layout)
    found = run_installed(installed / "site", f"{prefix / 'bin'}:/usr/bin:/bin")
    assert found.returncode == 0, found.stderr
    assert found.stdout.strip() == str(prefix / layout)
    # sc5view itself loads the same module from there.
    info = subprocess.run([str(prefix / "bin" / "sc5view"), "--info"], capture_output=True,
                          text=True, env={"PATH": "/usr/bin:/bin"})
    assert str(prefix / layout) in info.stdout


def test_the_installations_folders_debian_s_first(tmp_path):
    triplet = sysconfig.get_config_var("MULTIARCH")
    places = _module.candidates(str(tmp_path))
    folders = [p for p in places if p.startswith(str(tmp_path))]
    assert folders[:2] == [f"{tmp_path}/usr/lib/{triplet}/sc5filter/libsc5filter.so",
                           f"{tmp_path}/usr/lib/sc5filter/libsc5filter.so"]
    assert f"{tmp_path}/usr/local/lib/sc5filter/libsc5filter.so" in folders


def test_debian_s_module_is_found_and_no_module_names_every_place(installed):
    # With no sc5view on PATH: the module the Debian package installs, when
    # it is installed here, else an ImportError naming where it would be.
    triplet = sysconfig.get_config_var("MULTIARCH")
    debian = f"/usr/lib/{triplet}/sc5filter/libsc5filter.so"
    found = run_installed(installed / "site", "/usr/bin:/bin")
    if os.path.exists(debian):
        assert found.returncode == 0, found.stderr
        assert found.stdout.strip() == debian
        return
    if any(os.path.exists(p) for p in _module.candidates()):
        pytest.skip("a module is installed elsewhere on this machine")
    assert found.returncode != 0
    assert "ImportError: cannot load the filter module; looked in:" in found.stderr
    assert f"{debian} (not found)" in found.stderr
